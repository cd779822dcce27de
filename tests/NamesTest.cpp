// A name as the programs print it: nothing in it that a terminal takes for a
// command, everything else as it is.
#include <gtest/gtest.h>

#include <string>

#include "text/names.h"

namespace {

TEST(ShownName, ControlCharactersEscapedTheRestAsItIs) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"statue.ply", "statue.ply"},
        {"a b/c\\d.ply", "a b/c\\d.ply"}, // spaces, folders and backslashes as they are
        {"line\nbreak", "line\\nbreak"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"\033[31mred\033[0m", "\\x1b[31mred\\x1b[0m"},
        {"\033]0;title\a", "\\x1b]0;title\\x07"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        // UTF-8: letters of any script as they are; its C1 controls escaped
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x90\x87",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x90\x87"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        // bytes that are no character: a lone CSI, an overlong form, a
        // surrogate, a cut character, a value past U+10FFFF
        {"\x9b"
         "2J",
         "\\x9b2J"},
        {"\xc0\x8a", "\\xc0\\x8a"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"cut\xe6\x97", "cut\\xe6\\x97"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ShownName(c.name), c.shown) << c.shown;
    }
}

} // namespace

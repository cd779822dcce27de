// A name (of a file, a folder, a display) as the programs print it: a
// terminal must not take any of its bytes for a command. Header only, for
// every layer that prints one, the importer included.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The name with its control characters escaped: a newline as \n, a carriage
// return as \r, a tab as \t, every other one of C0, DEL, the C1 controls of
// UTF-8 (U+0080 to U+009F) and every byte that is no part of a well-formed
// UTF-8 character as \xHH (a lone 0x9b is a terminal's CSI). Everything else,
// letters of any script and backslashes included, as it is.
inline std::string ShownName(const std::string &name) {
    std::string shown;
    auto escape = [&shown](unsigned char b) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", b);
        shown += b == '\n' ? "\\n" : b == '\r' ? "\\r" : b == '\t' ? "\\t" : hex;
    };
    for (std::size_t at = 0; at < name.size();) {
        const auto b = static_cast<unsigned char>(name[at]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7f) {
                escape(b);
            } else {
                shown += static_cast<char>(b);
            }
            ++at;
            continue;
        }
        // A character of UTF-8: its length and least value, so that an
        // overlong form, a surrogate or a value past U+10FFFF is bytes.
        const std::size_t length = b >= 0xc2 && b <= 0xdf   ? 2
                                   : b >= 0xe0 && b <= 0xef ? 3
                                   : b >= 0xf0 && b <= 0xf4 ? 4
                                                            : 0;
        unsigned long code = length == 2 ? b & 0x1f : length == 3 ? b & 0x0f : b & 0x07;
        bool whole = length > 0 && at + length <= name.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[at + k]);
            whole = (next & 0xc0) == 0x80;
            code = code << 6 | (next & 0x3f);
        }
        const unsigned long least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        whole = whole && code >= least && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
        if (!whole) {
            escape(b);
            ++at;
        } else if (code <= 0x9f) {
            for (std::size_t k = 0; k < length; ++k) {
                escape(static_cast<unsigned char>(name[at + k]));
            }
            at += length;
        } else {
            shown.append(name, at, length);
            at += length;
        }
    }
    return shown;
}

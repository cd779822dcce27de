// The programs' own options read from the command line; everything else left
// for the toolkit in its order; --help written from the same table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/keys.h"
#include "controls/mouse.h"
#include "options/options.h"

namespace {

// What one reading left behind, copied out of the command line so that a test can look at it after
// the words are gone.
struct Read {
    bool ok;
    Options options;
    std::string error;
    std::string names;             // the value of --monitors, "(none)" without one
    std::vector<std::string> rest; // what the toolkit gets, argv[0] first
    bool terminated;               // argv[argc] is null
};

// Builds a command line as main gets it and runs TakeOptions on it with the table given. The words
// are taken by value because the reading works on pointers into them, and they must stay alive and
// unmoved until the results are copied.
Read ReadWith(const Option *table, int count, int program, std::vector<std::string> words) {
    // Has to come before the pointers are taken: an insertion moves the strings, and pointers into
    // them would no longer hold.
    words.insert(words.begin(), "prog");
    std::vector<char *> argv;
    for (std::string &w : words) {
        // Gives a pointer that can be written through, and for an empty word one to its closing
        // null, so "" arrives as a real, empty argument.
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    Read r;
    // Lowers argc and closes the gaps in argv as it takes words out, so what is left between 0 and
    // the new argc is the toolkit's.
    r.ok = TakeOptions(table, count, program, &argc, argv.data(), &r.options, &r.error);
    for (int i = 0; i < argc; ++i) {
        r.rest.push_back(argv[i]);
    }
    // Looked up with the lowered argc: the closing null must have moved down together with the
    // words.
    r.terminated = argv[argc] == nullptr;
    // The value points into the command line, which ends here.
    r.names = r.options.monitorNames != nullptr ? r.options.monitorNames : "(none)";
    // Cleared because the options outlive the words it points into; tests read names instead.
    r.options.monitorNames = nullptr;
    return r;
}

// The same reading with the programs' real table, for tests of the options themselves.
Read ReadReal(int program, std::vector<std::string> words) {
    return ReadWith(OptionTable, OptionCount, program, std::move(words));
}

// The strangers' lines as the program says them.
std::string StrangerText(int program, const Options &options) {
    std::string said;
    // One line for each stranger, with the program's name put in front here, so the tests can
    // compare the whole text at once, its order included.
    for (const std::string &line : StrangerLines(program, options)) {
        said += std::string(ProgramName(program)) + ": " + line + "\n";
    }
    return said;
}

// ReadOptions on the words: whether they are right, and what is wrong.
struct Whole {
    bool ok;
    std::string error;
    Options options;
};

// Goes through ReadOptions where ReadWith stops at TakeOptions: here strangers are errors, and
// options that need another option or exclude it are checked too. It builds the command line in
// the same way and with the same care for the words' lifetime.
Whole ReadWhole(int program, std::vector<std::string> words) {
    words.insert(words.begin(), "prog");
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    Whole w;
    w.ok = ReadOptions(program, &argc, argv.data(), &w.options, &w.error);
    w.options.snapshot = nullptr; // points into the command line, which ends here
    w.options.model = nullptr;
    return w;
}

// The value of --monitors may be left out: the next word is taken as the names unless it looks
// like an option, so "--monitors -display :3" has no names and leaves both other words.
// "--monitors=" is different from no value: it gives an empty string, not "(none)".
TEST(Options, TheProgramsOwnAreTakenTheRestGoesToTheToolkitInOrder) {
    const struct {
        const char *what;
        int program;
        std::vector<std::string> words;
        bool monitors, fullScreen;
        const char *names;
        std::vector<std::string> rest;
    } cases[] = {
        {"nothing", SingleWall, {}, false, false, "(none)", {"prog"}},
        {"toolkit only",
         SingleWall,
         {"-display", ":1", "-sync"},
         false,
         false,
         "(none)",
         {"prog", "-display", ":1", "-sync"}},
        {"--monitors alone", SingleWall, {"--monitors"}, true, false, "(none)", {"prog"}},
        {"its names as the next word",
         SingleWall,
         {"--monitors", "A,B,C,D,E,F", "-sync"},
         true,
         false,
         "A,B,C,D,E,F",
         {"prog", "-sync"}},
        {"its names after =",
         SingleWall,
         {"-display", ":2", "--monitors=A,B"},
         true,
         false,
         "A,B",
         {"prog", "-display", ":2"}},
        {"an empty value after =", SingleWall, {"--monitors="}, true, false, "", {"prog"}},
        {"a toolkit option is no name",
         SingleWall,
         {"--monitors", "-display", ":3"},
         true,
         false,
         "(none)",
         {"prog", "-display", ":3"}},
        {"--fullscreen is the cluster's",
         ClusterWall,
         {"--fullscreen", "-display", ":1", "--monitors"},
         true,
         true,
         "(none)",
         {"prog", "-display", ":1"}},
        {"--fullscreen to the single wall is left (and noted)",
         SingleWall,
         {"--fullscreen"},
         false,
         false,
         "(none)",
         {"prog", "--fullscreen"}},
        {"names that only begin like options (noted)",
         SingleWall,
         {"--monitorsX", "--fullscreenY"},
         false,
         false,
         "(none)",
         {"prog", "--monitorsX", "--fullscreenY"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = ReadReal(c.program, c.words);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.options.monitors, c.monitors);
        EXPECT_EQ(r.options.fullScreen, c.fullScreen);
        EXPECT_EQ(r.names, c.names);
        // Compared as a whole list, so a word lost, doubled or moved shows as well as one wrongly
        // taken.
        EXPECT_EQ(r.rest, c.rest);
        EXPECT_TRUE(r.terminated);
        EXPECT_FALSE(r.options.help || r.options.version);
    }
}

// TakeOptions does not fail on unknown words that look like options; it leaves them in place and
// notes them in the options for StrangerLines.
TEST(Options, WordsLikeOptionsThatAreNoneAreNotedOnceEach) {
    // --fulscreen comes twice and is to be said once. The value :1 belongs to -display, and "--"
    // is not said at all, while -x is said even after it.
    const Read r =
        ReadReal(SingleWall, {"--fulscreen", "-display", ":1", "--fullscreen", "--fulscreen", "--", "-x"});
    ASSERT_TRUE(r.ok);
    // Noting a word does not remove it: both copies of --fulscreen are still there for the
    // toolkit.
    EXPECT_EQ(r.rest, (std::vector<std::string>{"prog", "--fulscreen", "-display", ":1", "--fullscreen",
                                                "--fulscreen", "--", "-x"}));
    // The lines follow the first appearance of each word, and an option that only the other
    // program has is told apart from one that neither has.
    EXPECT_EQ(
        StrangerText(SingleWall, r.options),
        "tilewall: --fulscreen is not an option of tilewall; see tilewall --help\n"
        "tilewall: --fullscreen is not an option of tilewall (it is one of tilewall_cluster's); see tilewall "
        "--help\n"
        "tilewall: -x is not an option of tilewall; see tilewall --help\n");
    // The cluster's own --fullscreen is taken, so there is nothing left to note.
    EXPECT_EQ(StrangerText(ClusterWall, ReadReal(ClusterWall, {"--fullscreen", "--monitors=A"}).options), "");
}

// To tell a bare word from a value, the reading has to know which toolkit options take one:
// -display and -geometry do, -sync and -iconic do not. In "-display --grid 2x2 :1" the program's
// option and its value come out first, so :1 still counts as the display. In "-display -display
// y.ply" the second word is the value of the first, which leaves y.ply bare.
TEST(Options, ABareWordThatIsNoToolkitValueIsSaidAsAModelGivenWithoutModel) {
    const std::string single = "tilewall: ", cluster = "tilewall_cluster: ";
    const std::string meant = " is not an option; did you mean --model ";
    const struct {
        const char *what;
        int program;
        std::vector<std::string> words;
        std::string said;
    } cases[] = {
        {"a model's file", SingleWall, {"model.ply"}, single + "model.ply" + meant + "model.ply?\n"},
        {"the cluster's too",
         ClusterWall,
         {"--fullscreen", "statue.obj"},
         cluster + "statue.obj" + meant + "statue.obj?\n"},
        {"among toolkit options with no value",
         SingleWall,
         {"-sync", "a.stl", "-iconic", "b.off"},
         single + "a.stl" + meant + "a.stl?\n" + single + "b.off" + meant + "b.off?\n"},
        {"once each", SingleWall, {"m.ply", "-sync", "m.ply"}, single + "m.ply" + meant + "m.ply?\n"},
        {"the values of -display and -geometry",
         SingleWall,
         {"-display", ":1", "-geometry", "300x200+0+0", "x.glb"},
         single + "x.glb" + meant + "x.glb?\n"},
        {"-display's value past an option of the program",
         SingleWall,
         {"-display", "--grid", "2x2", ":1"},
         ""},
        {"-display as the value of -display",
         SingleWall,
         {"-display", "-display", "y.ply"},
         single + "y.ply" + meant + "y.ply?\n"},
        {"values of the program's own options",
         ClusterWall,
         {"--model", "m.ply", "--monitors", "A,B,C,D,E,F", "--grid", "3x2"},
         ""},
        {"an empty word", SingleWall, {""}, ""},
        {"a lone dash", SingleWall, {"-"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = ReadReal(c.program, c.words);
        ASSERT_TRUE(r.ok) << r.error;
        // An empty text in the table means that nothing may be said, so this also catches a value
        // wrongly taken for a model.
        EXPECT_EQ(StrangerText(c.program, r.options), c.said);
    }
}

// Both kinds of stranger share one list in the order of the command line. The known --grid 2x1
// between them is taken out and leaves no trace in it.
TEST(Options, BareWordsAndWordsLikeOptionsAreSaidInTheirOrder) {
    const Read r = ReadReal(SingleWall, {"one.ply", "--fulscreen", "--grid", "2x1", "two.ply"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.rest, (std::vector<std::string>{"prog", "one.ply", "--fulscreen", "two.ply"}));
    EXPECT_EQ(StrangerText(SingleWall, r.options),
              "tilewall: one.ply is not an option; did you mean --model one.ply?\n"
              "tilewall: --fulscreen is not an option of tilewall; see tilewall --help\n"
              "tilewall: two.ply is not an option; did you mean --model two.ply?\n");
}

// A near name is offered only if few edits lead to it, and the shorter the name, the fewer are
// allowed. Two neighbouring letters swapped count as one edit: --gird is one from --grid and gets
// the hint, --gdir is two away and gets only the help. In --textur-limt two missing letters are
// still near enough. --modelss is one edit from --models and two from --model, so the nearer one
// is named.
TEST(Options, AStrangerEndsTheReadingWithTheNearestOptionOrHelp) {
    const std::string single = "is not an option of tilewall; ", help = "see tilewall --help";
    const struct {
        const char *what;
        int program;
        std::vector<std::string> words;
        // Compared in full, so a second line that should not be there fails the case: for "--modle
        // x.ply" the word x.ply may not be said as well.
        std::string error; // the whole of it
    } cases[] = {
        {"a swap of two letters",
         SingleWall,
         {"--modle", "x.ply", "--snapshot", "o.png"},
         "--modle " + single + "did you mean --model?"},
        {"before what another option asks for",
         SingleWall,
         {"--modle", "x.ply", "--spin", "0"},
         "--modle " + single + "did you mean --model?"},
        {"with a value after =",
         ClusterWall,
         {"--tilesize=10x10"},
         "--tilesize=10x10 is not an option of tilewall_cluster; did you mean --tile-size?"},
        {"a letter missing",
         ClusterWall,
         {"--fulscreen"},
         "--fulscreen is not an option of tilewall_cluster; did you mean --fullscreen?"},
        {"a letter more: the nearer of two",
         SingleWall,
         {"--modelss", "d"},
         "--modelss " + single + "did you mean --models?"},
        {"one dash", SingleWall, {"-grid", "2x2"}, "-grid " + single + "did you mean --grid?"},
        {"nothing near", SingleWall, {"--zoomed", "2"}, "--zoomed " + single + help},
        {"two edits in a long name",
         SingleWall,
         {"--textur-limt", "64"},
         "--textur-limt " + single + "did you mean --texture-limit?"},
        {"two edits are too many in four letters", SingleWall, {"--gdir"}, "--gdir " + single + help},
        {"and in five", SingleWall, {"--lgith"}, "--lgith " + single + help},
        {"the other program's",
         SingleWall,
         {"--fullscreen"},
         "--fullscreen " + single.substr(0, single.size() - 2) + " (it is one of tilewall_cluster's); " +
             help},
        {"a toolkit word of another toolkit", SingleWall, {"-fn", "fixed"}, "-fn " + single + help},
        {"only dashes", SingleWall, {"---"}, "--- " + single + help},
        {"a bare word",
         ClusterWall,
         {"bunny.ply"},
         "bunny.ply is not an option; did you mean --model bunny.ply?"},
        {"even with --help", SingleWall, {"--help", "--hlep"}, "--hlep " + single + "did you mean --help?"},
        {"every one, a line each",
         SingleWall,
         {"--gird", "2x2", "m.ply"},
         "--gird " + single +
             "did you mean --grid?\ntilewall: m.ply is not an option; did you mean --model m.ply?"},
    };
    // The first line of an error has no program name in front, while each further one starts with
    // "tilewall: ". That is why the expected text of the last case has the name only in its
    // middle.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Whole w = ReadWhole(c.program, c.words);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.error, c.error);
    }
    // The toolkit's own words are none.
    const Whole toolkit =
        ReadWhole(SingleWall, {"-display", ":1", "-geometry", "10x10+0+0", "-sync", "-direct", "-indirect",
                               "-iconic", "-gldebug", "--grid", "1x1"});
    // -display and -geometry with their values, and the toolkit's flags, must pass next to a
    // program's option without being called strangers.
    EXPECT_TRUE(toolkit.ok) << toolkit.error;
    // A tool's own words after the wall's are left for it.
    std::vector<std::string> words = {"prog", "--grid", "2x1", "90", "--passes", "5"};
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    Options options;
    std::string error;
    EXPECT_TRUE(ReadOptionsAndOwnWords(SingleWall, &argc, argv.data(), &options, &error)) << error;
    // --grid and its value are gone, which leaves prog, 90, --passes and 5.
    EXPECT_EQ(argc, 4);
    EXPECT_EQ(options.grid.columns, 2);
}

// A name of another format's extension is warned of; one of none (a FIFO,
// a device) is not.
TEST(Options, ASnapshotNotNamedPngIsWarnedOfOnce) {
    // Only the end of the last part of the path counts, in capitals or not: dir.jpg/w.Png is a PNG
    // and a.b/fifo has no extension. Of several extensions the last one decides, so w.png.tmp is
    // warned of.
    const struct {
        const char *file;
        bool warned;
    } cases[] = {{"w.png", false},     {"W.PNG", false},  {"dir.jpg/w.Png", false}, {"x.jpg", true},
                 {"png", false},       {".png", false},   {"w.png.tmp", true},      {"w", false},
                 {"/dev/stdout", false}, {"a.b/fifo", false}, {"/tmp/x.JPEG", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const Whole w = ReadWhole(ClusterWall, {"--snapshot", c.file});
        ASSERT_TRUE(w.ok) << w.error;
        // A warning does not stop the reading; it is kept in the options, and the list must hold
        // this one line or be empty.
        EXPECT_EQ(w.options.warnings,
                  c.warned ? std::vector<std::string>{std::string(c.file) + ": the picture is written as PNG"}
                           : std::vector<std::string>{});
    }
    // Without --snapshot there is no file name to judge.
    EXPECT_TRUE(ReadWhole(SingleWall, {}).options.warnings.empty());
}

// Two values would leave it open which one is meant, and both ways of writing a value count as the
// same option. A flag has nothing to contradict, so it may be repeated.
TEST(Options, AnOptionWithAValueGivenTwiceIsWrong) {
    Read r = ReadReal(SingleWall, {"--monitors", "A,B", "--monitors=C"});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "--monitors is given twice");
    r = ReadReal(ClusterWall, {"--fullscreen", "--fullscreen", "--help", "--help"});
    EXPECT_TRUE(r.ok) << "a flag twice says the same as once";
}

// The first of the two wins and the other one stays unset. In the first command line --monitors
// stands right before --version, which must not be swallowed as its names.
TEST(Options, HelpOrVersionWhicheverComesFirst) {
    Read r = ReadReal(SingleWall, {"--monitors", "--version", "--help"});
    EXPECT_TRUE(r.options.version);
    EXPECT_FALSE(r.options.help);
    r = ReadReal(ClusterWall, {"-display", ":1", "--help", "--version"});
    EXPECT_TRUE(r.options.help);
    EXPECT_FALSE(r.options.version);
}

// A table of the test's own, for an option with a value that must be given.
bool Took = false;
std::string Given; // a copy: the value points into the command line
// Each entry ends in a function that stores the value; the string it returns is the error, and
// empty means taken. These functions capture nothing, so what they saw reaches the test through
// the two variables above.
const Option Table[] = {
    {"--grid", Value, "CxR", SingleWall, "columns and rows",
     [](Options *, const char *v) {
         Took = true;
         Given = v != nullptr ? v : "(none)";
         return std::string();
     }},
    {"--help", NoValue, nullptr, SingleWall, "help",
     [](Options *o, const char *) {
         o->help = true;
         return std::string();
     }},
};

// With a value that must be given, the next word is taken even if it begins with a dash, so -5x3
// reaches the entry, which may then judge it. An empty value after "=" counts as given; only the
// end of the command line means that none is there.
TEST(Options, AValueAsTheNextWordOrAfterEqualsAndWhatIsWrong) {
    const struct {
        std::vector<std::string> words;
        bool ok;
        const char *given; // or the error's text
    } cases[] = {
        {{"--grid", "4x3"}, true, "4x3"},
        {{"--grid=4x3"}, true, "4x3"},
        {{"--grid", "-5x3"}, true, "-5x3"}, // the next word, whatever it is
        {{"--grid="}, true, ""},
        {{"--grid"}, false, "--grid needs a value: --grid CxR"},
        {{"--help=yes"}, false, "--help takes no value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words[0]);
        // Reset for each case, or a value taken in an earlier one would hide that the function was
        // not called in this one.
        Took = false;
        const Read r = ReadWith(Table, 2, SingleWall, c.words);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_TRUE(Took);
            EXPECT_EQ(Given, c.given);
            EXPECT_EQ(r.rest, std::vector<std::string>{"prog"});
        } else {
            EXPECT_EQ(r.error, c.given);
        }
    }
}

// Uses the ends of the ranges where it can: 16 columns and 1 row, a bezel of 0 across and 8192
// down. Both must be accepted.
TEST(Options, GridTileSizeBezelAndAspect) {
    const Read r =
        ReadReal(ClusterWall, {"--grid", "16x1", "--tile-size=1920x1080", "--bezel", "0x8192", "--aspect"});
    ASSERT_TRUE(r.ok) << r.error;
    const Grid &g = r.options.grid;
    EXPECT_EQ(g.columns, 16);
    EXPECT_EQ(g.rows, 1);
    EXPECT_EQ(g.width, 1920);
    EXPECT_EQ(g.height, 1080);
    EXPECT_EQ(g.shapeWidth, 1920) << "the picture's shape is the given tile size";
    EXPECT_EQ(g.shapeHeight, 1080);
    EXPECT_EQ(g.bezelX, 0);
    EXPECT_EQ(g.bezelY, 8192);
    EXPECT_TRUE(g.aspect);
    // Kept apart from the numbers, so that a size given on the command line can be told from a
    // default with the same value.
    EXPECT_TRUE(r.options.tileSizeGiven && r.options.bezelGiven);

    const Read none = ReadReal(SingleWall, {});
    // Only the product is fixed here: six tiles without --grid, however they are arranged.
    EXPECT_EQ(none.options.grid.columns * none.options.grid.rows, 6);
    EXPECT_FALSE(none.options.grid.aspect || none.options.tileSizeGiven || none.options.bezelGiven);
}

// The whole word has to be two plain numbers with an x between them: no sign, no space, no third
// number. 4294967299 is 2^32 + 3 and would turn into an allowed 3 if it were cut to 32 bits, so
// the range must be checked before anything is narrowed. The next one is too long even for 64
// bits.
TEST(Options, WrongGridTileSizeAndBezelSayWhatIsAllowed) {
    const std::string grid = "--grid takes CxR, columns and rows from 1 to 16 each (such as 4x3), not ";
    const std::string size = "--tile-size takes WxH, a width and a height in pixels from 1 to 8192 each";
    const std::string bezel =
        "--bezel takes BXxBY, the pixels between two screens across and down, from 0 to "
        "8192 each (such as 40x30), not \"-1x0\"";
    const struct {
        std::vector<std::string> words;
        // Only a beginning, since some messages go on to quote the value; where the table has the
        // quoted value, that is checked too.
        std::string said; // the error's beginning
    } cases[] = {
        {{"--grid", "0x2"}, grid + "\"0x2\""},
        {{"--grid", "17x2"}, grid + "\"17x2\""},
        {{"--grid", "3"}, grid + "\"3\""},
        {{"--grid", "3x2x1"}, grid + "\"3x2x1\""},
        {{"--grid", "axb"}, grid + "\"axb\""},
        {{"--grid", "3x"}, grid + "\"3x\""},
        {{"--grid", "+3x2"}, grid + "\"+3x2\""},
        {{"--grid", " 3x2"}, grid + "\" 3x2\""},
        {{"--grid", "4294967299x2"}, grid + "\"4294967299x2\""},
        {{"--grid=99999999999999999999999x1"}, grid},
        {{"--grid="}, grid + "\"\""},
        {{"--grid"}, "--grid needs a value: --grid CxR"},
        {{"--tile-size", "0x250"}, size},
        {{"--tile-size", "-5x10"}, size},
        {{"--tile-size", "8193x1"}, size},
        {{"--bezel", "-1x0"}, bezel},
        {{"--grid", "2x2", "--grid", "3x3"}, "--grid is given twice"},
        {{"--aspect=yes"}, "--aspect takes no value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const Read r = ReadReal(SingleWall, c.words);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.rfind(c.said, 0), 0u) << r.error;
    }
}

// What an option needs is checked once the whole line is read, so --spin may stand before its
// --model. --help lifts that check: "--spin 20 --help" is right without a model. Numbers are plain
// decimals: 1e2 would be 100 and within the range, yet it is refused for its form.
TEST(Options, SpinAndSnapshotPassWantWhatTheyQualify) {
    const struct {
        std::vector<std::string> words;
        bool ok;
        // Without --spin the speed is 20, which the rows about snapshots show too. In refused rows
        // this column is not looked at.
        float spin;
        std::string said; // the error's beginning
    } cases[] = {
        {{"--model", "m.ply"}, true, 20, ""},
        {{"--model", "m.ply", "--spin", "-7.5"}, true, -7.5f, ""},
        {{"--spin=360", "--model", "m.ply"}, true, 360, ""},
        {{"--model", "m.ply", "--spin", "0"}, true, 0, ""},
        {{"--model", "m.ply", "--spin", "360.5"},
         false,
         0,
         "--spin takes degrees per second from -360 to 360"},
        {{"--model", "m.ply", "--spin", "1e2"}, false, 0, "--spin takes"},
        {{"--model", "m.ply", "--spin", "nan"}, false, 0, "--spin takes"},
        {{"--model", "m.ply", "--spin", "."}, false, 0, "--spin takes"},
        {{"--model", "m.ply", "--spin", "1.2.3"}, false, 0, "--spin takes"},
        {{"--spin", "20"}, false, 0, "--spin turns a model: give it with --model FILE (or --models DIR)"},
        {{"--spin", "20", "--help"}, true, 20, ""},
        {{"--snapshot", "w.png", "--snapshot-pass", "120"}, true, 20, ""},
        {{"--snapshot", "w.png", "--snapshot-pass", "-1"}, false, 0, "--snapshot-pass takes a whole number"},
        {{"--snapshot", "w.png", "--snapshot-pass", "1.5"}, false, 0, "--snapshot-pass takes a whole number"},
        {{"--snapshot", "w.png", "--snapshot-pass", ""}, false, 0, "--snapshot-pass takes a whole number"},
        {{"--snapshot", "w.png", "--snapshot-pass", "99999999999"}, false, 0, "--snapshot-pass takes"},
        {{"--snapshot-pass", "3"}, false, 0, "--snapshot-pass says which pass --snapshot FILE saves"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "prog");
        std::vector<char *> argv;
        for (std::string &w : words) {
            argv.push_back(&w[0]);
        }
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        Options options;
        std::string error;
        // The error is a string of its own, and the options are read here while the words still
        // live, so nothing needs to be cleared as in ReadWhole.
        EXPECT_EQ(ReadOptions(ClusterWall, &argc, argv.data(), &options, &error), c.ok) << error;
        if (c.ok) {
            // Compared exactly, which works because the values in the table, -7.5 among them, have
            // an exact float form.
            EXPECT_EQ(options.spin, c.spin);
        } else {
            EXPECT_EQ(error.rfind(c.said, 0), 0u) << error;
        }
    }
}

// --movie records a tour, alone: with --tour, not with --snapshot, to a
// name with one frame number at most; --fps and --movie-quality with it,
// the quality only for an MP4.
TEST(Options, AMovieWantsATourAndItsOwnOptionsWantIt) {
    const struct {
        std::vector<std::string> words;
        bool ok;
        // Rows that leave out --fps or --movie-quality expect the defaults 30 and 18; refused rows
        // hold zeros that are not looked at. With --help a --movie without a tour passes and keeps
        // the defaults.
        int fps, quality;
        std::string said; // the error's beginning
    } cases[] = {
        {{"--tour", "t.json", "--movie", "m.mp4"}, true, 30, 18, ""},
        {{"--tour", "t.json", "--movie", "m.mp4", "--fps", "1", "--movie-quality", "0"}, true, 1, 0, ""},
        {{"--tour", "t.json", "--movie=m.mp4", "--fps=120", "--movie-quality=51"}, true, 120, 51, ""},
        {{"--tour", "t.json", "--movie", "f%05d.png", "--fps", "24"}, true, 24, 18, ""},
        {{"--movie", "m.mp4"}, false, 0, 0, "--movie records a tour: give it with --tour FILE"},
        {{"--tour", "t.json", "--movie", "m.mp4", "--snapshot", "s.png"},
         false,
         0,
         0,
         "--movie records the tour and --snapshot one picture: give one of them"},
        {{"--tour", "t.json", "--movie", "m.mp4", "--fps", "0"},
         false,
         0,
         0,
         "--fps takes a whole number of frames a second from 1 to 120 (such as 30), not \"0\""},
        {{"--tour", "t.json", "--movie", "m.mp4", "--fps", "121"}, false, 0, 0, "--fps takes a whole number"},
        {{"--tour", "t.json", "--movie", "m.mp4", "--fps", "29.97"}, false, 0, 0, "--fps takes a whole number"},
        {{"--tour", "t.json", "--movie", "m.mp4", "--movie-quality", "52"},
         false,
         0,
         0,
         "--movie-quality takes a whole CRF from 0 (lossless) to 51 (the smallest), such as 18, not \"52\""},
        {{"--tour", "t.json", "--movie", "m.mp4", "--movie-quality", "-1"}, false, 0, 0, "--movie-quality takes"},
        {{"--tour", "t.json", "--fps", "10"},
         false,
         0,
         0,
         "--fps says how many frames a second --movie FILE records: give it with --movie FILE"},
        {{"--tour", "t.json", "--movie-quality", "10"},
         false,
         0,
         0,
         "--movie-quality says how well --movie FILE encodes: give it with --movie FILE"},
        {{"--tour", "t.json", "--movie", "f%d.png", "--movie-quality", "10"},
         false,
         0,
         0,
         "--movie-quality sets the H.264 encoder's quality, and a --movie FILE with %d is PNG pictures"},
        {{"--tour", "t.json", "--movie", "f%d-%d.png"}, false, 0, 0, "--movie f%d-%d.png: one %d (or %0Nd) at most"},
        {{"--tour", "t.json", "--movie", "50%.mp4"}, false, 0, 0, "--movie 50%.mp4: a \"%\" is taken only as %d"},
        {{"--movie", "m.mp4", "--help"}, true, 30, 18, ""},
    };
    // The rules are the same for both programs, so each row is read once as either. A name refused
    // for its "%" gives the text that ReadFramePattern writes, beginning with --movie and the
    // name.
    for (const auto &c : cases) {
        for (int program : {SingleWall, ClusterWall}) {
            SCOPED_TRACE(testing::PrintToString(c.words) + " " + ProgramName(program));
            Whole w = ReadWhole(program, c.words);
            EXPECT_EQ(w.ok, c.ok) << w.error;
            if (c.ok) {
                EXPECT_EQ(w.options.fps, c.fps);
                EXPECT_EQ(w.options.movieQuality, c.quality);
            } else {
                // A row with two possible complaints also fixes which one comes: only the one in
                // the table may begin the error.
                EXPECT_EQ(w.error.rfind(c.said, 0), 0u) << w.error;
            }
        }
    }
}

// A model is lit from the eye unless --light names another light, in both
// programs; --light wants a model to light.
TEST(Options, TheLightIsTheHeadsUnlessNamed) {
    // Here an empty said marks a row that must be read, so there is no separate column for it. The
    // light of a refused row is only a filler.
    const struct {
        std::vector<std::string> words;
        Light light;
        std::string said; // the error's beginning; "": read
    } cases[] = {
        {{"--model", "m.ply"}, Light::Head, ""},
        {{"--models", "d", "--console", "0"}, Light::Head, ""},
        {{"--model", "m.ply", "--light", "head"}, Light::Head, ""},
        {{"--model", "m.ply", "--light=white"}, Light::White, ""},
        {{"--light", "scene", "--model", "m.ply"}, Light::Scene, ""},
        {{"--model", "m.ply", "--light", "Head"}, Light::Head, "--light takes head, white or scene, not \"Head\""},
        {{"--model", "m.ply", "--light", ""}, Light::Head, "--light takes head, white or scene"},
        {{"--light", "head"}, Light::Head, "--light lights a model: give it with --model FILE (or --models DIR)"},
    };
    for (const int program : {SingleWall, ClusterWall}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.words) + " " + ProgramName(program));
            const Whole w = ReadWhole(program, c.words);
            // The names are matched letter for letter: "head" is taken while "Head" and an empty
            // value are refused, with the allowed names listed.
            EXPECT_EQ(w.ok, c.said.empty()) << w.error;
            if (c.said.empty()) {
                EXPECT_EQ(w.options.light, c.light);
            } else {
                EXPECT_EQ(w.error.rfind(c.said, 0), 0u) << w.error;
            }
        }
    }
}

// --up turns a model and wants one; --background is the wall's, with or without.
TEST(Options, UpAndBackground) {
    // --up needs a value, so the word after it is taken even with a dash in front, and "--up -y"
    // is not read as an option -y. A plus sign and the capital Z are refused.
    const struct {
        std::vector<std::string> words;
        bool ok;
        Up up;
        // Red, green and blue in one number, eight bits each with red on top: "#00ff80" gives
        // 0x00FF80. One # in front may be left out or given. 0x1234 has the right length of six
        // but an x that is no hex digit.
        std::uint32_t background;
        std::string said; // the error's beginning
    } cases[] = {
        {{}, true, Up::Y, 0xFFFFFF, ""},
        {{"--model", "m.ply", "--up", "z"}, true, Up::Z, 0xFFFFFF, ""},
        {{"--models", "d", "--console", "0", "--up=-x"}, true, Up::MinusX, 0xFFFFFF, ""},
        {{"--model", "m.ply", "--up", "-y"}, true, Up::MinusY, 0xFFFFFF, ""},
        {{"--model", "m.ply", "--up", "-z"}, true, Up::MinusZ, 0xFFFFFF, ""},
        {{"--model", "m.ply", "--up", "x"}, true, Up::X, 0xFFFFFF, ""},
        {{"--model", "m.ply", "--up", "y"}, true, Up::Y, 0xFFFFFF, ""},
        {{"--up", "z"},
         false,
         Up::Y,
         0,
         "--up stands a model up: give it with --model FILE (or --models DIR)"},
        {{"--model", "m.ply", "--up", "Z"}, false, Up::Y, 0, "--up takes the model's axis that points up"},
        {{"--model", "m.ply", "--up", "+z"}, false, Up::Y, 0, "--up takes"},
        {{"--model", "m.ply", "--up", ""}, false, Up::Y, 0, "--up takes"},
        {{"--model", "m.ply", "--up", "xy"}, false, Up::Y, 0, "--up takes"},
        {{"--background", "black"}, true, Up::Y, 0x000000, ""},
        {{"--background", "grey"}, true, Up::Y, 0x808080, ""},
        {{"--background", "white"}, true, Up::Y, 0xFFFFFF, ""},
        {{"--background", "1a2B3c"}, true, Up::Y, 0x1A2B3C, ""},
        {{"--background=#00ff80"}, true, Up::Y, 0x00FF80, ""},
        {{"--model", "m.ply", "--background", "#000000"}, true, Up::Y, 0x000000, ""},
        {{"--background", "gray"}, false, Up::Y, 0, "--background takes a colour: RRGGBB or #RRGGBB"},
        {{"--background", "12345"}, false, Up::Y, 0, "--background takes"},
        {{"--background", "1234567"}, false, Up::Y, 0, "--background takes"},
        {{"--background", "##123456"}, false, Up::Y, 0, "--background takes"},
        {{"--background", "0x1234"}, false, Up::Y, 0, "--background takes"},
        {{"--background", "12345g"}, false, Up::Y, 0, "--background takes"},
        {{"--background", "#"}, false, Up::Y, 0, "--background takes"},
        {{"--background", "Black"}, false, Up::Y, 0, "--background takes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        for (const int program : {SingleWall, ClusterWall}) {
            const Whole w = ReadWhole(program, c.words);
            EXPECT_EQ(w.ok, c.ok) << w.error;
            if (c.ok) {
                // Both are compared in each accepted row, so a row about the background also shows
                // that the axis stays at y without --up, and the other way round.
                EXPECT_EQ(w.options.up, c.up);
                EXPECT_EQ(w.options.background, c.background);
            } else {
                EXPECT_EQ(w.error.rfind(c.said, 0), 0u) << w.error;
            }
        }
    }
}

// The view's shape: a model's wall has the wall's, unless --stretch; the
// cubes' the square, until the console shows a model on their wall.
TEST(Options, AModelHasTheWallsShapeUnlessStretched) {
    // aspect is the shape the wall starts with, modelAspect the one it takes once a model is
    // shown. With --model both are true from the start. With --console and --models the wall
    // begins with the cubes, so aspect is false and modelAspect true. --stretch makes both false
    // and --aspect makes both true, which is why the two exclude each other.
    const struct {
        std::vector<std::string> words;
        bool ok, aspect, modelAspect;
        std::string said; // the error's beginning
    } cases[] = {
        {{}, true, false, true, ""},
        {{"--model", "m.ply"}, true, true, true, ""},
        {{"--model", "m.ply", "--stretch"}, true, false, false, ""},
        {{"--console", "0", "--models", "d"}, true, false, true, ""},
        {{"--console", "0", "--models", "d", "--stretch"}, true, false, false, ""},
        {{"--console", "0", "--models", "d", "--aspect"}, true, true, true, ""},
        {{"--stretch"},
         false,
         false,
         false,
         "--stretch stretches a model's view: give it with --model FILE (or --models DIR)"},
        {{"--console", "0", "--stretch"}, false, false, false, "--stretch stretches a model's view"},
        {{"--console", "0", "--models", "d", "--stretch", "--aspect"},
         false,
         false,
         false,
         "--stretch and --aspect"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const Whole w = ReadWhole(SingleWall, c.words);
        EXPECT_EQ(w.ok, c.ok) << w.error;
        if (c.ok) {
            EXPECT_EQ(w.options.grid.aspect, c.aspect);
            EXPECT_EQ(w.options.grid.modelAspect, c.modelAspect);
        } else {
            EXPECT_EQ(w.error.rfind(c.said, 0), 0u) << w.error;
        }
    }
}

// Help is built from the option table, the name the program is called by and a text about it. The
// usage is compared letter for letter, so an option added, moved or renamed in the table has to be
// changed here too.
TEST(Options, HelpListsEachProgramsOptionsAndEveryKey) {
    const std::string single = Help(SingleWall, "tilewall", "About.\n");
    // Continued lines are indented by 11 columns, and no option is parted from its value by a
    // line's end.
    EXPECT_EQ(single.rfind("usage: tilewall [--monitors [NAME1,...,NAMEn]] [--model FILE] [--spin DEGREES]\n"
                           "           [--light head|white|scene] [--up AXIS] [--background COLOUR]\n"
                           "           [--point-size N] [--detail PIXELS] [--texture-limit PIXELS]\n"
                           "           [--cache DIR] [--no-cache] [--cache-size SIZE] [--stretch]\n"
                           "           [--snapshot FILE] [--snapshot-pass N] [--console [ADDRESS:]PORT]\n"
                           "           [--models DIR] [--grid CxR] [--tile-size WxH] [--bezel BXxBY]\n"
                           "           [--aspect] [--room FILE] [--print-room] [--screen-width METRES]\n"
                           "           [--track SOURCE] [--stereo MODE] [--eye-separation METRES]\n"
                           "           [--views FILE] [--tour FILE] [--movie FILE] [--fps N]\n"
                           "           [--movie-quality CRF] [toolkit options",
                           0),
              0u)
        << single;
    // The text about the program follows the usage after one empty line, just as it was handed in.
    EXPECT_NE(single.find("\n       tilewall --help | --version\n\nAbout.\n"), std::string::npos);
    EXPECT_NE(single.find("\n  --monitors [NAME1,...,NAMEn]   each tile covers"), std::string::npos)
        << single;
    EXPECT_NE(single.find("\n  --version                      print the version"), std::string::npos);
    EXPECT_EQ(single.find("--fullscreen"), std::string::npos) << "not an option of the single wall";
    // The lists of keys and mouse actions must be in the help whole and unchanged.
    EXPECT_NE(single.find(KeyLines()), std::string::npos);
    EXPECT_NE(single.find(MouseLines()), std::string::npos);
    // Goes from one line end to the next; end - begin leaves out the line end itself, so a line
    // may fill 80 columns exactly.
    for (size_t begin = 0, end; (end = single.find('\n', begin)) != std::string::npos; begin = end + 1) {
        EXPECT_LE(end - begin, 80u) << single.substr(begin, end - begin);
    }

    // A longer name moves the breaks. Up to --fullscreen the first line has 50 columns; a space
    // and the 30 of --monitors with its names would make 81, one too many, so that option starts
    // the next line.
    const std::string cluster = Help(ClusterWall, "mpirun -n 6 tilewall_cluster", "");
    EXPECT_EQ(cluster.rfind("usage: mpirun -n 6 tilewall_cluster [--fullscreen]\n"
                            "           [--monitors [NAME1,...,NAMEn]] [--model FILE] [--spin DEGREES]\n",
                            0),
              0u)
        << cluster;
    EXPECT_NE(cluster.find("\n  --fullscreen                   make the window fill"), std::string::npos);
}

// The numbers are written out here on purpose of comparison: if a step or a limit changes, the
// text in the list changes with it and this test has to follow. The line ends in the searched
// texts make sure that nothing comes after the limit.
TEST(Keys, TheListSaysTheRulesOwnStepsAndLimits) {
    const std::string keys = KeyLines();
    EXPECT_NE(keys.find("  a         widen the field of view of the whole wall by 2 degrees, up to 178\n"),
              std::string::npos)
        << keys;
    EXPECT_NE(keys.find("  s         narrow it by 2 degrees, down to 3\n"), std::string::npos);
    EXPECT_NE(keys.find("  x         move the observer 0.5 to its right\n"), std::string::npos);
    EXPECT_NE(keys.find("  Escape    quit, exit status 0\n"), std::string::npos);
}

} // namespace

// A unit alone or with B counts in thousands, one with an i in steps of 1024: 64K is 64000 and
// 64Ki is 65536. A fraction needs digits on both sides of its point, so 1.G and .5G are refused,
// and so is 0.1, which leaves no whole byte. 99999999999T is about 10^23, far past the 1.8 * 10^19
// that 64 bits hold.
TEST(Options, CacheSizesInTheirUnitsAndTheCacheOptions) {
    const struct {
        const char *text;
        unsigned long long bytes; // 0: refused
    } sizes[] = {
        {"4096", 4096},
        {"500M", 500000000},
        {"500MB", 500000000},
        {"20G", 20000000000ull},
        {"1.5T", 1500000000000ull},
        {"64K", 64000},
        {"64Ki", 65536},
        {"64KiB", 65536},
        {"2GiB", 2147483648ull},
        {"1B", 1},
        {"0", 0},
        {"0.1", 0}, // less than a byte
        {"", 0},
        {"M", 0},
        {"-5G", 0},
        {"5g", 0},
        {"5 G", 0},
        {"1.G", 0},
        {".5G", 0},
        {"1.2.3G", 0},
        {"20E", 0},
        {"99999999999T", 0}, // past 64 bits
    };
    for (const auto &s : sizes) {
        // A value that no row expects: after a refusal it must still be there, which shows that
        // ReadSize writes its result only on success.
        unsigned long long bytes = 12345;
        EXPECT_EQ(ReadSize(s.text, &bytes), s.bytes != 0) << s.text;
        EXPECT_EQ(bytes, s.bytes != 0 ? s.bytes : 12345) << s.text;
    }
    for (const int program : {SingleWall, ClusterWall}) {
        // (The words live on here: the folder points into them.)
        std::string words[] = {"prog",   "--model",      "m.ply", "--cache",
                               "/tmp/c", "--cache-size", "1G",    "--no-cache"};
        // Eight words and the closing null; argc counts only the words.
        char *argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), words[4].data(),
                        words[5].data(), words[6].data(), words[7].data(), nullptr};
        int argc = 8;
        Options options;
        std::string error;
        // --cache and --no-cache may stand on one line: each is stored for itself, and neither
        // excludes the other here.
        EXPECT_TRUE(ReadOptions(program, &argc, argv, &options, &error)) << error;
        EXPECT_STREQ(options.cache, "/tmp/c");
        EXPECT_EQ(options.cacheSize, 1000000000ull);
        EXPECT_TRUE(options.noCache);
        // The defaults: no folder named, 20000000000 bytes (the same as 20G) and the cache in use.
        Whole w = ReadWhole(program, {"--model", "m.ply"});
        EXPECT_EQ(w.options.cache, nullptr);
        EXPECT_EQ(w.options.cacheSize, 20000000000ull);
        EXPECT_FALSE(w.options.noCache);
        // The value is refused for its form, although no model is given either.
        w = ReadWhole(program, {"--cache-size", "lots"});
        EXPECT_FALSE(w.ok);
        EXPECT_NE(w.error.find("--cache-size takes a size"), std::string::npos) << w.error;
    }
}

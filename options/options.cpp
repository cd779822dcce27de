// Reading the command line by the options table.
#include "options/options.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "picture/frame_name.h"

// Expects a single program's bit: a value with both bits set is not equal to ClusterWall and would
// get the single wall's name.
const char *ProgramName(int program) {
    return program == ClusterWall ? "tilewall_cluster" : "tilewall";
}

namespace {

// The option that the word names ("--name" or "--name=value"), and where its
// value after "=" begins (null without one).
const Option *FindOption(const Option *table, int count, int program, const char *word,
                         const char **afterEquals) {
    for (int k = 0; k < count; ++k) {
        const Option &option = table[k];
        const size_t length = std::strlen(option.name);
        if ((option.programs & program) == 0 || std::strncmp(word, option.name, length) != 0) {
            continue;
        }
        if (word[length] == '\0') {
            *afterEquals = nullptr;
            return &option;
        }
        if (word[length] == '=') {
            *afterEquals = word + length + 1;
            return &option;
        }
    }
    return nullptr;
}

// freeglut's options that take the next word as their value.
bool ToolkitTakesValue(const char *word) {
    return std::strcmp(word, "-display") == 0 || std::strcmp(word, "-geometry") == 0;
}

// The words that freeglut's glutInit takes out of the command line.
bool ToolkitWord(const std::string &word) {
    for (const char *own :
         {"-display", "-geometry", "-sync", "-direct", "-indirect", "-iconic", "-gldebug"}) {
        if (word == own) {
            return true;
        }
    }
    return false;
}

} // namespace

bool TakeOptions(const Option *table, int count, int program, int *argc, char **argv, Options *options,
                 std::string *error) {
    int kept = 1;
    std::vector<const Option *> given;
    // The toolkit reads what is left, so a value of its own is the next word
    // left to it, whatever options of the program come between.
    bool toolkitValue = false;
    // A bare word after a stranger like "--modle" is most likely its value,
    // not a word of its own to be said.
    bool strangerValue = false;
    for (int i = 1; i < *argc; ++i) {
        const char *value = nullptr;
        const Option *option = FindOption(table, count, program, argv[i], &value);
        if (option != nullptr) {
            strangerValue = false;
        } else {
            const std::string word = argv[i];
            const bool isValue = toolkitValue;
            toolkitValue = !isValue && ToolkitTakesValue(argv[i]);
            // "--word", or "-word" that is none of the toolkit's; a lone
            // "-" or "--" is neither.
            const bool likeOption =
                !isValue && word.size() > 1 && word[0] == '-' && word != "--" && !ToolkitWord(word);
            const bool bare = !isValue && !strangerValue && !word.empty() && word[0] != '-';
            strangerValue = likeOption && word.find('=') == std::string::npos;
            if ((likeOption || bare) && std::find(options->strangers.begin(), options->strangers.end(),
                                                  word) == options->strangers.end()) {
                options->strangers.push_back(word);
            }
            argv[kept++] = argv[i];
            continue;
        }
        if (option->kind != NoValue && std::find(given.begin(), given.end(), option) != given.end()) {
            *error = std::string(option->name) + " is given twice";
            return false;
        }
        given.push_back(option);
        const bool hasNext = i + 1 < *argc;
        if (option->kind == NoValue && value != nullptr) {
            *error = std::string(option->name) + " takes no value";
            return false;
        }
        if (option->kind == Value && value == nullptr) {
            if (!hasNext) {
                *error = std::string(option->name) + " needs a value: " + OptionUsage(*option);
                return false;
            }
            value = argv[++i];
        }
        if (option->kind == OptionalValue && value == nullptr && hasNext && argv[i + 1][0] != '-') {
            value = argv[++i];
        }
        const std::string wrong = option->take(options, value);
        if (!wrong.empty()) {
            *error = wrong;
            return false;
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return true;
}

namespace {

// The strangers refused, one line for each (StrangerLines), every line after
// the first beginning with the program's name, as the first will when said.
std::string StrangersRefused(int program, const Options &options) {
    const std::vector<std::string> said = StrangerLines(program, options);
    std::string error = said[0];
    for (std::size_t k = 1; k < said.size(); ++k) {
        error += std::string("\n") + ProgramName(program) + ": " + said[k];
    }
    return error;
}

// The options that qualify a model, which mean nothing without one.
const struct {
    bool Options::*given;
    const char *does;
} ModelOptions[] = {
    {&Options::spinGiven, "--spin turns a model"},
    {&Options::lightGiven, "--light lights a model"},
    {&Options::upGiven, "--up stands a model up"},
    {&Options::pointSizeGiven, "--point-size sizes a point cloud's points"},
    {&Options::detailGiven, "--detail sets the detail a model is drawn in"},
    {&Options::textureLimitGiven, "--texture-limit sizes a model's images"},
    {&Options::stretch, "--stretch stretches a model's view"},
};

// What an option asks of another that is not there, or of one that is; ""
// if nothing.
std::string Unqualified(const Options &options) {
    if (options.models != nullptr && options.consolePort < 0) {
        return "--models says which models the console may load: give it with --console [ADDRESS:]PORT";
    }
    const bool models = options.model != nullptr || options.models != nullptr;
    for (const auto &[given, does] : ModelOptions) {
        if (options.*given && !models) {
            return std::string(does) + ": give it with --model FILE (or --models DIR)";
        }
    }
    if (options.room != nullptr) {
        const struct {
            bool given;
            const char *name;
        } flat[] = {{options.gridGiven, "--grid"},
                    {options.tileSizeGiven, "--tile-size"},
                    {options.bezelGiven, "--bezel"},
                    {options.aspectGiven, "--aspect"},
                    {options.monitors, "--monitors"},
                    {options.printRoom, "--print-room"}};
        for (const auto &[given, name] : flat) {
            if (given) {
                return std::string("--room places the screens itself: give it without ") + name;
            }
        }
    } else {
        const struct {
            bool given;
            const char *does;
        } roomOnly[] = {{options.track != nullptr, "--track moves the head in a room"},
                        {options.stereoGiven, "--stereo shows a room's screens to two eyes"},
                        {options.eyeSeparationGiven, "--eye-separation places a room's two eyes"}};
        for (const auto &[given, does] : roomOnly) {
            if (given) {
                return std::string(does) + ": give it with --room FILE (tilewall --print-room writes the "
                                           "flat wall as one)";
            }
        }
    }
    if (options.printRoom && options.monitors) {
        // Their sizes and places are the display's, which it does not open.
        return "--print-room writes the wall of --grid, --tile-size and --bezel, not of --monitors: give "
               "the tile size, and \"monitor\": k to each screen of the room";
    }
    if (options.screenWidthGiven && !options.printRoom) {
        return "--screen-width sizes the screens of --print-room: give it with --print-room";
    }
    if (options.stretch && options.aspectGiven) {
        return "--stretch and --aspect ask for opposite shapes of the view: give one of them";
    }
    return "";
}

// The picture is always a PNG; a name whose extension says otherwise is
// kept, but whoever gave it hears so. A name without one (a FIFO, a
// device, /dev/stdout) says nothing of the format.
void WarnOfSnapshotName(Options *options) {
    const std::string file = options->snapshot;
    const std::size_t slash = file.rfind('/');
    const std::string last = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot != std::string::npos && dot > 0 && strcasecmp(last.c_str() + dot, ".png") != 0) {
        options->warnings.push_back(file + ": the picture is written as PNG");
    }
}

// What --movie and its options ask of the others; "" if nothing.
std::string MovieWrong(const Options &options) {
    if (options.movie == nullptr) {
        if (options.fpsGiven) {
            return "--fps says how many frames a second --movie FILE records: give it with --movie FILE";
        }
        if (options.movieQualityGiven) {
            return "--movie-quality says how well --movie FILE encodes: give it with --movie FILE";
        }
        return "";
    }
    if (options.tour == nullptr) {
        return "--movie records a tour: give it with --tour FILE";
    }
    if (options.snapshot != nullptr) {
        return "--movie records the tour and --snapshot one picture: give one of them";
    }
    bool sequence = false;
    std::string wrong;
    if (!ReadFramePattern(options.movie, &sequence, &wrong)) {
        return wrong;
    }
    if (sequence && options.movieQualityGiven) {
        return "--movie-quality sets the H.264 encoder's quality, and a --movie FILE with %d is PNG pictures: "
               "give one of them";
    }
    return "";
}

bool ReadCommandLine(int program, int *argc, char **argv, Options *options, std::string *error,
                     bool ownWords) {
    if (!TakeOptions(OptionTable, OptionCount, program, argc, argv, options, error)) {
        return false;
    }
    // A word that is no option ends the program before anything else is
    // checked: "--modle m.ply --spin 0" is a typo, not a --spin without a model.
    if (!options->strangers.empty() && !ownWords) {
        *error = StrangersRefused(program, *options);
        return false;
    }
    // --help and --version ask for nothing else.
    const bool running = !options->help && !options->version;
    if (const std::string wrong = running ? Unqualified(*options) : ""; !wrong.empty()) {
        *error = wrong;
        return false;
    }
    // A model is shown in the wall's true shape unless asked otherwise; the
    // cubes keep their square view until a model from the console takes their
    // place.
    options->grid.modelAspect = !options->stretch;
    if (options->model != nullptr && !options->stretch) {
        options->grid.aspect = true;
    }
    if (options->snapshotPassGiven && options->snapshot == nullptr && running) {
        *error = "--snapshot-pass says which pass --snapshot FILE saves: give it with --snapshot FILE";
        return false;
    }
    if (options->snapshot != nullptr && running) {
        WarnOfSnapshotName(options);
    }
    if (const std::string wrong = running ? MovieWrong(*options) : ""; !wrong.empty()) {
        *error = wrong;
        return false;
    }
    return true;
}

} // namespace

bool ReadOptions(int program, int *argc, char **argv, Options *options, std::string *error) {
    return ReadCommandLine(program, argc, argv, options, error, false);
}

bool ReadOptionsAndOwnWords(int program, int *argc, char **argv, Options *options, std::string *error) {
    return ReadCommandLine(program, argc, argv, options, error, true);
}

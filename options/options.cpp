// The options table of both executables, its reader and the --help it writes.
#include "options/options.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/keys.h"
#include "controls/mouse.h"
#include "view/view_state.h"
#include "text/names.h"

namespace {

// What a wrong value of a pair option says: what the option takes and what it got.
std::string Wrong(const char *option, const char *takes, const char *value) {
    return std::string(option) + " takes " + takes + ", not \"" + ShownName(value) + "\"";
}

} // namespace

bool ReadListen(const char *text, std::string *address, int *port) {
    std::string value = text, host = "127.0.0.1", digits = value;
    const std::size_t colon = value.rfind(':');
    if (colon != std::string::npos) {
        host = value.substr(0, colon);
        digits = value.substr(colon + 1);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
            in6_addr six{};
            if (inet_pton(AF_INET6, host.c_str(), &six) != 1) {
                return false;
            }
        } else {
            in_addr four{};
            if (inet_pton(AF_INET, host.c_str(), &four) != 1) {
                return false;
            }
        }
    }
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(digits) > 65535) {
        return false;
    }
    *address = host;
    *port = std::stoi(digits);
    return true;
}

const Option OptionTable[] = {
    {"--fullscreen", NoValue, nullptr, ClusterWall, "make the window fill its screen from the start",
     [](Options *o, const char *) {
         o->fullScreen = true;
         return std::string();
     }},
    {"--monitors", OptionalValue, "NAME1,...,NAMEn", SingleWall | ClusterWall,
     "each tile covers a monitor of the X screen",
     [](Options *o, const char *names) {
         o->monitors = true;
         o->monitorNames = names;
         return std::string();
     }},
    {"--model", Value, "FILE", SingleWall | ClusterWall, "show the 3-D model in FILE instead of the cubes",
     [](Options *o, const char *file) {
         o->model = file;
         return std::string();
     }},
    {"--spin", Value, "DEGREES", SingleWall | ClusterWall, "the model's turn per second, -360 to 360 (20)",
     [](Options *o, const char *value) {
         o->spinGiven = true;
         return ReadDegrees(value, -360, 360, &o->spin)
                    ? std::string()
                    : Wrong("--spin", "degrees per second from -360 to 360 (such as 20, -7.5 or 0)", value);
     }},
    {"--light", Value, "head|white|scene", SingleWall | ClusterWall,
     "the model's light: from the eye, white or gold",
     [](Options *o, const char *value) {
         o->lightGiven = true;
         const std::string light = value;
         o->light = light == "scene" ? Light::Scene : light == "white" ? Light::White : Light::Head;
         return light == "head" || light == "scene" || light == "white"
                    ? std::string()
                    : Wrong("--light", "head, white or scene", value);
     }},
    {"--up", Value, "AXIS", SingleWall | ClusterWall, "the model's up: y, -y, z, -z, x or -x (y)",
     [](Options *o, const char *value) {
         o->upGiven = true;
         return ReadUp(value, &o->up)
                    ? std::string()
                    : Wrong("--up", "the model's axis that points up: y, -y, z, -z, x or -x", value);
     }},
    {"--background", Value, "COLOUR", SingleWall | ClusterWall,
     "background: RRGGBB, black, white, grey (white)",
     [](Options *o, const char *value) {
         return ReadColour(value, &o->background)
                    ? std::string()
                    : Wrong(
                          "--background",
                          "a colour: RRGGBB or #RRGGBB in hexadecimal (such as 202020), black, white or grey",
                          value);
     }},
    {"--point-size", Value, "N", SingleWall | ClusterWall, "a point cloud's points, 1 to 16 pixels (1)",
     [](Options *o, const char *value) {
         o->pointSizeGiven = true;
         int size = 0, unused = 0;
         const std::string pair = std::string(value) + "x0";
         return ReadPair(pair.c_str(), 0, 16, &size, &unused) && value[0] != '\0' && size >= 1
                    ? (o->pointSize = size, std::string())
                    : Wrong("--point-size", "a whole number of pixels from 1 to 16 (such as 1 or 3)", value);
     }},
    {"--detail", Value, "PIXELS", SingleWall | ClusterWall, "a model's error, 0 to 64 pixels; 0: in full (1)",
     [](Options *o, const char *value) {
         o->detailGiven = true;
         return ReadDegrees(value, 0, 64, &o->detail)
                    ? std::string()
                    : Wrong("--detail", "pixels from 0 to 64 (such as 1, 0.5 or 0 for the full model)",
                            value);
     }},
    {"--texture-limit", Value, "PIXELS", SingleWall | ClusterWall,
     "an image's longest side, 64 to 16384 (8192)",
     [](Options *o, const char *value) {
         o->textureLimitGiven = true;
         int side = 0, unused = 0;
         const std::string pair = std::string(value) + "x0";
         return ReadPair(pair.c_str(), 0, 16384, &side, &unused) && value[0] != '\0' && side >= 64
                    ? (o->textureLimit = side, std::string())
                    : Wrong("--texture-limit",
                            "a whole number of pixels from 64 to 16384 (such as 8192 or 2048)", value);
     }},
    {"--stretch", NoValue, nullptr, SingleWall | ClusterWall, "a model's view square, not the wall's shape",
     [](Options *o, const char *) {
         o->stretch = true;
         return std::string();
     }},
    {"--snapshot", Value, "FILE", SingleWall | ClusterWall, "save the wall's picture as FILE (PNG), then end",
     [](Options *o, const char *file) {
         o->snapshot = file;
         return std::string();
     }},
    {"--snapshot-pass", Value, "N", SingleWall | ClusterWall,
     "with --snapshot: of the pass after N steps (0)",
     [](Options *o, const char *value) {
         o->snapshotPassGiven = true;
         int low = 0, high = 0;
         // A whole number: digits only, read as a pair's first half would be.
         const std::string pair = std::string(value) + "x0";
         return ReadPair(pair.c_str(), 0, 1000000000, &low, &high) && value[0] != '\0'
                    ? (o->snapshotPass = low, std::string())
                    : Wrong("--snapshot-pass", "a whole number of passes from 0 (such as 0 or 120)", value);
     }},
    {"--console", Value, "[ADDRESS:]PORT", SingleWall | ClusterWall,
     "serve the console there (port 0: any free one)",
     [](Options *o, const char *value) {
         return ReadListen(value, &o->consoleAddress, &o->consolePort)
                    ? std::string()
                    : Wrong("--console",
                            "[ADDRESS:]PORT, a port from 0 to 65535 after an optional numeric address "
                            "(such as 8080, 0.0.0.0:8080 or [::1]:8080)",
                            value);
     }},
    {"--models", Value, "DIR", SingleWall | ClusterWall, "the folder whose models the console loads",
     [](Options *o, const char *folder) {
         o->models = folder;
         return std::string();
     }},
    {"--grid", Value, "CxR", SingleWall | ClusterWall, "C columns by R rows of tiles (3x2)",
     [](Options *o, const char *value) {
         return ReadPair(value, 1, MaxGridSide, &o->grid.columns, &o->grid.rows)
                    ? std::string()
                    : Wrong("--grid", "CxR, columns and rows from 1 to 16 each (such as 4x3)", value);
     }},
    {"--tile-size", Value, "WxH", SingleWall | ClusterWall, "each tile's window W by H pixels (250x250)",
     [](Options *o, const char *value) {
         o->tileSizeGiven = true;
         const bool read = ReadPair(value, 1, MaxTilePixels, &o->grid.width, &o->grid.height);
         o->grid.shapeWidth = o->grid.width;
         o->grid.shapeHeight = o->grid.height;
         return read ? std::string()
                     : Wrong("--tile-size",
                             "WxH, a width and a height in pixels from 1 to 8192 each (such as 1920x1080)",
                             value);
     }},
    {"--bezel", Value, "BXxBY", SingleWall | ClusterWall, "screens' frames: BX across, BY down (0x0)",
     [](Options *o, const char *value) {
         o->bezelGiven = true;
         return ReadPair(value, 0, MaxTilePixels, &o->grid.bezelX, &o->grid.bezelY)
                    ? std::string()
                    : Wrong("--bezel",
                            "BXxBY, the pixels between two screens across and down, from 0 to 8192 each "
                            "(such as 40x30)",
                            value);
     }},
    {"--aspect", NoValue, nullptr, SingleWall | ClusterWall, "give the view the wall's shape, not a square",
     [](Options *o, const char *) {
         o->grid.aspect = true;
         o->aspectGiven = true;
         return std::string();
     }},
    {"--help", NoValue, nullptr, SingleWall | ClusterWall, "print this help and exit",
     [](Options *o, const char *) {
         o->help = !o->version;
         return std::string();
     }},
    {"--version", NoValue, nullptr, SingleWall | ClusterWall, "print the version and exit",
     [](Options *o, const char *) {
         o->version = !o->help;
         return std::string();
     }},
};
const int OptionCount = sizeof OptionTable / sizeof OptionTable[0];

const char *ProgramName(int program) {
    return program == ClusterWall ? "tilewall_cluster" : "tilewall";
}

namespace {

// The option that the word names ("--name" or "--name=value"), and where its
// value after "=" begins (null without one).
const Option *Find(const Option *table, int count, int program, const char *word, const char **afterEquals) {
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

// "--monitors [NAME1,...,NAME6]", as --help writes it.
std::string OptionUsage(const Option &option) {
    std::string text = option.name;
    if (option.kind == Value) {
        text += std::string(" ") + option.value;
    } else if (option.kind == OptionalValue) {
        text += std::string(" [") + option.value + "]";
    }
    return text;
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
        const Option *option = Find(table, count, program, argv[i], &value);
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

bool ReadPair(const char *text, int low, int high, int *a, int *b) {
    int numbers[2] = {0, 0};
    const char *c = text;
    for (int k = 0; k < 2; ++k) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        long number = 0;
        for (; *c >= '0' && *c <= '9'; ++c) {
            number = std::min(10 * number + (*c - '0'), static_cast<long>(high) + 1);
        }
        if (number < low || number > high || *c != (k == 0 ? 'x' : '\0')) {
            return false;
        }
        numbers[k] = static_cast<int>(number);
        ++c;
    }
    *a = numbers[0];
    *b = numbers[1];
    return true;
}

bool ReadDegrees(const char *text, double low, double high, float *degrees) {
    // Digits, one point at most, a sign before them: no exponent, no "inf" or "nan".
    const char *p = text;
    if (*p == '-' || *p == '+') {
        ++p;
    }
    int digits = 0, points = 0;
    for (const char *q = p; *q != '\0'; ++q) {
        if (*q >= '0' && *q <= '9') {
            ++digits;
        } else if (*q == '.' && points == 0) {
            ++points;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 32) {
        return false;
    }
    const double value = std::strtod(text, nullptr);
    if (!(value >= low && value <= high)) {
        return false;
    }
    *degrees = static_cast<float>(value);
    return true;
}

namespace {

bool Read(int program, int *argc, char **argv, Options *options, std::string *error, bool ownWords) {
    if (!TakeOptions(OptionTable, OptionCount, program, argc, argv, options, error)) {
        return false;
    }
    // A word that is no option ends the program before anything else is
    // checked: "--modle m.ply --spin 0" is a typo, not a --spin without a model.
    if (!options->strangers.empty() && !ownWords) {
        const std::vector<std::string> said = StrangerLines(program, *options);
        *error = said[0];
        for (std::size_t k = 1; k < said.size(); ++k) {
            *error += std::string("\n") + ProgramName(program) + ": " + said[k];
        }
        return false;
    }
    const bool running = !options->help && !options->version;
    if (options->spinGiven && options->model == nullptr && options->models == nullptr && running) {
        *error = "--spin turns a model: give it with --model FILE (or --models DIR)";
        return false;
    }
    if (options->models != nullptr && options->consolePort < 0 && running) {
        *error = "--models says which models the console may load: give it with --console [ADDRESS:]PORT";
        return false;
    }
    const bool models = options->model != nullptr || options->models != nullptr;
    if (options->lightGiven && !models && running) {
        *error = "--light lights a model: give it with --model FILE (or --models DIR)";
        return false;
    }
    if (options->upGiven && !models && running) {
        *error = "--up stands a model up: give it with --model FILE (or --models DIR)";
        return false;
    }
    if (options->pointSizeGiven && !models && running) {
        *error = "--point-size sizes a point cloud's points: give it with --model FILE (or --models DIR)";
        return false;
    }
    if (options->detailGiven && !models && running) {
        *error = "--detail sets the detail a model is drawn in: give it with --model FILE (or --models DIR)";
        return false;
    }
    if (options->textureLimitGiven && !models && running) {
        *error = "--texture-limit sizes a model's images: give it with --model FILE (or --models DIR)";
        return false;
    }
    if (options->stretch && !models && running) {
        *error = "--stretch stretches a model's view: give it with --model FILE (or --models DIR)";
        return false;
    }
    if (options->stretch && options->aspectGiven && running) {
        *error = "--stretch and --aspect ask for opposite shapes of the view: give one of them";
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
    // The picture is always a PNG; a name whose extension says otherwise is
    // kept, but whoever gave it hears so. A name without one (a FIFO, a
    // device, /dev/stdout) says nothing of the format.
    if (options->snapshot != nullptr && running) {
        const std::string file = options->snapshot;
        const std::size_t slash = file.rfind('/');
        const std::string last = slash == std::string::npos ? file : file.substr(slash + 1);
        const std::size_t dot = last.rfind('.');
        if (dot != std::string::npos && dot > 0 && strcasecmp(last.c_str() + dot, ".png") != 0) {
            options->warnings.push_back(file + ": the picture is written as PNG");
        }
    }
    return true;
}

} // namespace

bool ReadOptions(int program, int *argc, char **argv, Options *options, std::string *error) {
    return Read(program, argc, argv, options, error, false);
}

bool ReadOptionsAndOwnWords(int program, int *argc, char **argv, Options *options, std::string *error) {
    return Read(program, argc, argv, options, error, true);
}

std::string Help(int program, const char *command, const char *about) {
    std::vector<std::string> words = {std::string("usage: ") + command};
    std::string lines;
    for (const Option &option : OptionTable) {
        if ((option.programs & program) == 0) {
            continue;
        }
        const std::string spelled = OptionUsage(option);
        // --help and --version have a synopsis line of their own.
        if (std::strcmp(option.name, "--help") != 0 && std::strcmp(option.name, "--version") != 0) {
            words.push_back("[" + spelled + "]");
        }
        char line[256];
        std::snprintf(line, sizeof line, "  %-30s %s\n", spelled.c_str(), option.help);
        lines += line;
    }
    words.push_back("[toolkit options, such as -display NAME]");
    // Lines of at most 80 columns, the later ones indented under the first.
    std::string usage = words[0];
    size_t column = usage.size();
    for (size_t w = 1; w < words.size(); ++w) {
        if (column + 1 + words[w].size() > 80) {
            usage += "\n          ";
            column = 10;
        }
        usage += " " + words[w];
        column += 1 + words[w].size();
    }
    return usage + "\n" + "       " + ProgramName(program) + " --help | --version\n\n" + about +
           "\nOptions:\n" + lines + "\nKeys, in any of the wall's windows:\n" + KeyLines() +
           "Every character key but Escape prints \"Viewing angle\" and the field of view.\n" +
           "\nMouse, in any of the wall's windows:\n" + MouseLines();
}

namespace {

// The edits that turn a into b: a character put in, taken out, changed, or
// two neighbours swapped ("modle" is one from "model").
int Edits(const std::string &a, const std::string &b) {
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                d[i][j] = static_cast<int>(i + j);
                continue;
            }
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

} // namespace

std::string Nearest(int program, const std::string &word) {
    const std::size_t letters = word.find_first_not_of('-');
    const std::string typed = letters == std::string::npos ? "" : word.substr(letters);
    std::string nearest;
    int least = 0;
    for (const Option &option : OptionTable) {
        const std::string name = option.name + 2;
        const int edits = Edits(typed, name);
        // Near: at most two edits, and at most one for every three letters.
        if ((option.programs & program) != 0 && edits <= 2 && 3 * edits <= static_cast<int>(name.size()) &&
            (nearest.empty() || edits < least)) {
            nearest = option.name;
            least = edits;
        }
    }
    return nearest;
}

std::vector<std::string> StrangerLines(int program, const Options &options) {
    std::vector<std::string> said;
    for (const std::string &word : options.strangers) {
        if (word[0] != '-') {
            said.push_back(ShownName(word) + " is not an option; did you mean --model " + ShownName(word) + "?");
            continue;
        }
        const std::string name = word.substr(0, word.find('='));
        std::string other;
        for (const Option &option : OptionTable) {
            if (name == option.name && (option.programs & program) == 0) {
                other = std::string(" (it is one of ") + ProgramName(option.programs) + "'s)";
            }
        }
        const std::string nearest = other.empty() ? Nearest(program, name) : "";
        said.push_back(ShownName(word) + " is not an option of " + ProgramName(program) + other +
                       (nearest.empty() ? std::string("; see ") + ProgramName(program) + " --help"
                                        : "; did you mean " + nearest + "?"));
    }
    return said;
}

std::string Version(int program) {
    return std::string(ProgramName(program)) + " " + TILEWALL_VERSION + "\n";
}

// The options table of both executables, its reader and the --help it writes.
#include "options/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controls/keys.h"

const Option OptionTable[] = {
    {"--fullscreen", NoValue, nullptr, ClusterWall, "make the window fill its screen from the start",
     [](Options *o, const char *) { o->fullScreen = true; }},
    {"--monitors", OptionalValue, "NAME1,...,NAME6", SingleWall | ClusterWall,
     "each tile covers a monitor of the X screen",
     [](Options *o, const char *names) {
         o->monitors = true;
         o->monitorNames = names;
     }},
    {"--model", Value, "FILE", SingleWall | ClusterWall, "show the 3-D model in FILE instead of the cubes",
     [](Options *o, const char *file) { o->model = file; }},
    {"--help", NoValue, nullptr, SingleWall | ClusterWall, "print this help and exit",
     [](Options *o, const char *) { o->help = !o->version; }},
    {"--version", NoValue, nullptr, SingleWall | ClusterWall, "print the version and exit",
     [](Options *o, const char *) { o->version = !o->help; }},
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

// "--monitors [NAME1,...,NAME6]", as --help writes it.
std::string Spelled(const Option &option) {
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
    for (int i = 1; i < *argc; ++i) {
        const char *value = nullptr;
        const Option *option = Find(table, count, program, argv[i], &value);
        if (option == nullptr) {
            const std::string word = argv[i];
            if (word.rfind("--", 0) == 0 && word.size() > 2 &&
                std::find(options->strangers.begin(), options->strangers.end(), word) ==
                    options->strangers.end()) {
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
                *error = std::string(option->name) + " needs a value: " + Spelled(*option);
                return false;
            }
            value = argv[++i];
        }
        if (option->kind == OptionalValue && value == nullptr && hasNext && argv[i + 1][0] != '-') {
            value = argv[++i];
        }
        option->take(options, value);
    }
    *argc = kept;
    argv[kept] = nullptr;
    return true;
}

bool ReadOptions(int program, int *argc, char **argv, Options *options, std::string *error) {
    return TakeOptions(OptionTable, OptionCount, program, argc, argv, options, error);
}

std::string Help(int program, const char *command, const char *about) {
    std::vector<std::string> words = {std::string("usage: ") + command};
    std::string lines;
    for (const Option &option : OptionTable) {
        if ((option.programs & program) == 0) {
            continue;
        }
        const std::string spelled = Spelled(option);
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
           "Every character key but Escape prints \"Viewing angle\" and the field of view.\n";
}

std::string StrangersSaid(int program, const Options &options) {
    std::string said;
    for (const std::string &word : options.strangers) {
        const std::string name = word.substr(0, word.find('='));
        std::string other;
        for (const Option &option : OptionTable) {
            if (name == option.name && (option.programs & program) == 0) {
                other = std::string(" (it is one of ") + ProgramName(option.programs) + "'s)";
            }
        }
        said += std::string(ProgramName(program)) + ": " + word + " is not an option of " +
                ProgramName(program) + other + "; see " + ProgramName(program) + " --help\n";
    }
    return said;
}

std::string Version(int program) {
    return std::string(ProgramName(program)) + " " + TILEWALL_VERSION + "\n";
}

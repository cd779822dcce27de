// What the programs say of their options: --help, --version, and the
// nearest option to a word that is none.
#include "options/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controls/keys.h"
#include "controls/mouse.h"
#include "text/names.h"

namespace {

// The table as a range: its length is known only where it is written.
struct AllOptions {
    const Option *begin() const { return OptionTable; }
    const Option *end() const { return OptionTable + OptionCount; }
};

} // namespace

std::string OptionUsage(const Option &option) {
    std::string text = option.name;
    if (option.kind == Value) {
        text += std::string(" ") + option.value;
    } else if (option.kind == OptionalValue) {
        text += std::string(" [") + option.value + "]";
    }
    return text;
}

std::string Help(int program, const char *command, const char *about) {
    std::vector<std::string> words = {std::string("usage: ") + command};
    std::string lines;
    for (const Option &option : AllOptions()) {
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
    for (const Option &option : AllOptions()) {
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
            said.push_back(ShownName(word) + " is not an option; did you mean --model " + ShownName(word) +
                           "?");
            continue;
        }
        const std::string name = word.substr(0, word.find('='));
        std::string other;
        for (const Option &option : AllOptions()) {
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

// The words of text, as the importer's checks read them.
#include "model/head_words.h"

#include <algorithm>
#include <cctype>
#include <cstring>

std::string Lower(std::string s) {
    for (char &c : s) {
        // tolower takes an int that must be an unsigned char's value or EOF, so a negative char
        // has to be cast first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

std::vector<std::string> Words(const std::string &line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r\f\v", at)) != std::string::npos) {
        // A word that reaches the line's end finds no blank after it; min turns that npos into the
        // line's size.
        const std::size_t end = std::min(line.find_first_of(" \t\r\f\v", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// True can come with fewer than count words, when head ends in a blank, so callers check the size
// too.
bool HeadTokens(const std::string &head, std::size_t count,
                std::vector<std::pair<std::string, std::size_t>> *tokens) {
    for (std::size_t at = 0; at < head.size() && tokens->size() < count;) {
        const char c = head[at];
        if (c == '#') {
            // Stops on the newline itself, which the next round skips as a blank.
            at = head.find('\n', at);
            if (at == std::string::npos) {
                return false;
            }
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else {
            std::size_t end = at;
            while (end < head.size() && !std::isspace(static_cast<unsigned char>(head[end])) &&
                   head[end] != '#') {
                ++end;
            }
            tokens->emplace_back(head.substr(at, end - at), end);
            // "OFF 8 6" gives its three words but false, as the 6 may be the start of 60; with a
            // newline after it, true.
            if (end == head.size()) {
                return false;
            }
            at = end;
        }
    }
    return true;
}

bool IsText(const std::string &bytes) {
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 is text; a zero byte is not.
        if ((b < 0x20 && !std::isspace(b)) || b == 0x7f) {
            return false;
        }
    }
    return true;
}

bool StartsWithWord(const std::string &head, const char *word) {
    const std::size_t first = head.find_first_not_of(" \t\r\n\f\v");
    // A prefix is enough: "plyx" starts with "ply".
    return first != std::string::npos && head.compare(first, std::strlen(word), word) == 0;
}

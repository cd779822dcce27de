// Words of text as the importer's checks read them: a model file's first
// bytes, and the library's messages.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The text in lower case (ASCII letters only).
std::string Lower(std::string s);

// The line's words, between blanks.
std::vector<std::string> Words(const std::string &line);

// The first count words of head, each with where it ends, "#" comments to
// the ends of lines left out. False if head ends in a comment or in a word,
// which may go on past what was read (the words before it are given).
bool HeadTokens(const std::string &head, std::size_t count,
                std::vector<std::pair<std::string, std::size_t>> *tokens);

// Whether the bytes are text: no control characters but blanks.
bool IsText(const std::string &bytes);

// Whether the first word of head, after blanks, starts with word.
bool StartsWithWord(const std::string &head, const char *word);

// The program's JSON files (the room, the kept views, the tour): their text
// parsed with every fault named by the path of its value, the checks that
// their readers share, and numbers written to read back to the same bits.
// Pure.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

#include <nlohmann/json_fwd.hpp>

// Objects and arrays within each other, at most: a room needs four, and a
// file of brackets alone would otherwise take the parser gigabytes.
const std::size_t MostJsonNesting = 16;

// The value of a file's text. False, and why, for text that is no JSON
// ("not JSON, at byte 12 (line 1, column 12): ..."), a value nested deeper
// than MostJsonNesting, a number past the largest double ("near: not a finite
// number (1e999)") or a member given twice ("screens[1].place: given twice").
bool ParseJsonFile(const std::string &text, nlohmann::json *value, std::string *error);

// The path of an object's member, and of an array's item: "views[0]" and
// "angle" give "views[0].angle"; "" and "views" give "views".
std::string MemberPath(const std::string &path, const std::string &key);
std::string ItemPath(const std::string &path, std::size_t index);

// The shortest decimal text that reads back as v (for messages).
std::string ShortestNumber(double v);
// v with 17 significant digits; -0 as "-0.0", since "-0" is read as the integer 0.
std::string ExactNumber(double v);

// The checks of a parsed file's values: each that fails says what is wrong,
// "PATH: why", and returns false.
class JsonReader {
  public:
    explicit JsonReader(std::string *error) : error_(error) {}

    // The message; a path of "" (the file itself) gives the reason alone.
    bool Fail(const std::string &path, const std::string &why);

    // Only the known members in an object.
    bool Known(const nlohmann::json &object, const std::string &path, std::initializer_list<const char *> names);

    // A finite number (the parser makes no infinite ones, but a caller may).
    static bool Number(const nlohmann::json &value, double *out);

    // The array of an object's member, of at least one item (when nonEmpty)
    // and at most most: null, and why, for anything else.
    const nlohmann::json *List(const nlohmann::json &object, const std::string &name, bool nonEmpty,
                               std::size_t most);

    // A whole number from low to high.
    static bool Whole(const nlohmann::json &value, double low, double high, int *out);

  protected:
    std::string *error_;
};

// The program's JSON files, read with nlohmann-json.
//
// The parser's callback keeps the path of the value being read, so that what
// the parser itself refuses (a number too large for a double, which it will
// not make infinite) and a member given twice are named as the readers'
// checks after it name theirs.
#include "text/json_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <vector>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Thrown by the callback to stop the parser at the first value too deep.
struct TooDeep {
    std::string path;
};

// Where the callback is in the text: one frame per open object or array.
struct Frame {
    bool array = false;
    std::size_t index = 0;      // the array's values so far
    std::string key;            // the object's member being read
    std::set<std::string> keys; // the object's members so far
};

std::string PathOf(const std::vector<Frame> &frames) {
    std::string path;
    for (const Frame &f : frames) {
        if (f.array) {
            path = ItemPath(path, f.index);
        } else if (f.key.empty()) {
            break;
        } else {
            path = MemberPath(path, f.key);
        }
    }
    return path;
}

struct Tracker {
    std::vector<Frame> frames;
    std::string twice; // the first member given twice, by its path

    // A value is done in the innermost open container.
    void Done() {
        if (!frames.empty() && frames.back().array) {
            ++frames.back().index;
        }
    }

    bool operator()(int, json::parse_event_t event, json &parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            if (frames.size() >= MostJsonNesting) {
                throw TooDeep{PathOf(frames)};
            }
            frames.emplace_back();
            frames.back().array = event == json::parse_event_t::array_start;
            break;
        case json::parse_event_t::key: {
            Frame &f = frames.back();
            f.key = parsed.get<std::string>();
            if (!f.keys.insert(f.key).second && twice.empty()) {
                twice = PathOf(frames);
            }
            break;
        }
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            frames.pop_back();
            Done();
            break;
        case json::parse_event_t::value:
            Done();
            break;
        }
        return true;
    }
};

// Where the byte (counted from 1) is, as a text editor counts.
std::string LineAndColumn(const std::string &text, std::size_t byte) {
    std::size_t line = 1, start = 0; // the line's first byte, from 0
    for (std::size_t k = 0; k + 1 < byte && k < text.size(); ++k) {
        if (text[k] == '\n') {
            ++line, start = k + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(byte - start);
}

// The library's words after its own prefix ("[json.exception...] parse error at ...: ").
std::string Reason(const std::string &what) {
    const std::size_t at = what.find(": ");
    return at == std::string::npos ? what : what.substr(at + 2);
}

// What the parser last read may be bytes that are no UTF-8: shown as "?".
std::string Printable(std::string text) {
    for (char &c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) {
            c = '?';
        }
    }
    return text;
}

} // namespace

bool ParseJsonFile(const std::string &text, json *value, std::string *error) {
    Tracker tracker;
    try {
        *value = json::parse(text, std::ref(tracker));
    } catch (const TooDeep &deep) {
        *error = (deep.path.empty() ? "" : deep.path + ": ") + "nested deeper than " +
                 std::to_string(MostJsonNesting) + " objects and arrays";
        return false;
    } catch (const json::parse_error &e) {
        *error = "not JSON, at byte " + std::to_string(e.byte) + " (" + LineAndColumn(text, e.byte) +
                 "): " + Printable(Reason(e.what()));
        return false;
    } catch (const json::out_of_range &e) {
        // The one the parser throws: a number past the largest double.
        const std::string what = e.what();
        const std::size_t from = what.find('\''), to = what.rfind('\'');
        const std::string number = from != std::string::npos && to > from ? what.substr(from + 1, to - from - 1) : "";
        *error = PathOf(tracker.frames) + ": not a finite number" + (number.empty() ? "" : " (" + number + ")");
        return false;
    } catch (const json::exception &e) {
        *error = std::string("not JSON: ") + Reason(e.what());
        return false;
    }
    if (!tracker.twice.empty()) {
        *error = tracker.twice + ": given twice";
        return false;
    }
    return true;
}

std::string MemberPath(const std::string &path, const std::string &key) {
    return path.empty() ? key : path + "." + key;
}

std::string ItemPath(const std::string &path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

std::string ShortestNumber(double v) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

std::string ExactNumber(double v) {
    if (v == 0 && std::signbit(v)) {
        return "-0.0";
    }
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 17).ptr;
    return std::string(text, end);
}

bool JsonReader::Fail(const std::string &path, const std::string &why) {
    *error_ = path.empty() ? why : path + ": " + why;
    return false;
}

bool JsonReader::Known(const json &object, const std::string &path, std::initializer_list<const char *> names) {
    for (const auto &item : object.items()) {
        if (std::none_of(names.begin(), names.end(), [&](const char *n) { return item.key() == n; })) {
            return Fail(MemberPath(path, item.key()), "unknown field");
        }
    }
    return true;
}

const json *JsonReader::List(const json &object, const std::string &name, bool nonEmpty, std::size_t most) {
    if (!object.contains(name)) {
        Fail(name, "missing");
        return nullptr;
    }
    const json &list = object[name];
    if (!list.is_array()) {
        Fail(name, "not an array");
        return nullptr;
    }
    if (nonEmpty && list.empty()) {
        Fail(name, "none");
        return nullptr;
    }
    if (list.size() > most) {
        Fail(name, std::to_string(list.size()) + ", more than " + std::to_string(most));
        return nullptr;
    }
    return &list;
}

bool JsonReader::Number(const json &value, double *out) {
    if (!value.is_number()) {
        return false;
    }
    *out = value.get<double>();
    return std::isfinite(*out);
}

bool JsonReader::Whole(const json &value, double low, double high, int *out) {
    double v = 0;
    if (!Number(value, &v) || v < low || v > high || std::floor(v) != v) {
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

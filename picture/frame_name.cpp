// A movie's file name and its frames.
#include "picture/frame_name.h"

#include <cstdio>

#include "text/names.h"

// Checks a movie's file name, makes each frame's name from it and counts the frames. FrameName
// hands the pattern to snprintf as its format, so ReadFramePattern must first have accepted it and
// set *sequence to true.
bool ReadFramePattern(const std::string &name, bool *sequence, std::string *error) {
    int numbers = 0;
    for (std::size_t k = 0; k < name.size(); ++k) {
        if (name[k] != '%') {
            continue;
        }
        std::size_t end = k + 1;
        if (end + 1 < name.size() && name[end] == '0' && name[end + 1] >= '1' && name[end + 1] <= '9') {
            end += 2;
        }
        if (end >= name.size() || name[end] != 'd') {
            *error = "--movie " + ShownName(name) +
                     ": a \"%\" is taken only as %d or %0Nd (N from 1 to 9), the frame's number";
            return false;
        }
        if (++numbers > 1) {
            *error = "--movie " + ShownName(name) + ": one %d (or %0Nd) at most, the frame's number";
            return false;
        }
        // Goes on after the "d", so the same number is not read twice.
        k = end;
    }
    *sequence = numbers == 1;
    return true;
}

std::string FrameName(const std::string &pattern, long n) {
    // The pattern has been read: one number and nothing else for printf.
    const int length = std::snprintf(nullptr, 0, pattern.c_str(), static_cast<int>(n));
    // The first snprintf only measures; the extra byte holds the second's closing null, which
    // resize then drops.
    std::string name(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(name.data(), name.size(), pattern.c_str(), static_cast<int>(n));
    name.resize(static_cast<std::size_t>(length));
    return name;
}

long long MovieFrames(long long ms, int fps) {
    // Adding 999 rounds up: 1001 ms at 30 fps gives 31029 / 1000 = 31.
    return (ms * fps + 999) / 1000;
}

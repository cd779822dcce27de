// A head's path from a CSV file, and the pose at a time along it.
#include "track/track_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "text/names.h"
#include "view/saved_view.h"

namespace {

// The part of text from from up to, but not including, to, without blanks at its ends. A carriage
// return is dropped only at the end, which is where lines ending in CR LF leave one. A part that
// is all blanks gives an empty string, as neither loop passes the other's end.
std::string Trimmed(const std::string &text, std::size_t from, std::size_t to) {
    while (from < to && (text[from] == ' ' || text[from] == '\t')) {
        ++from;
    }
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t' || text[to - 1] == '\r')) {
        --to;
    }
    return text.substr(from, to - from);
}

// A field as a finite number: the whole of it, in the C locale's form
// whatever the process's locale is, a leading + allowed.
bool ReadNumber(const std::string &field, double *number, std::string *why) {
    if (field.empty()) {
        *why = "a field is empty";
        return false;
    }
    const char *begin = field.data(), *end = field.data() + field.size();
    // from_chars takes no leading plus, so it is stepped over here: "+1.5" reads as 1.5. A plus
    // alone or before another sign stays in place, so that "+", "+-5" and "++5" are refused below.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') {
        ++begin;
    }
    const auto [stop, fault] = std::from_chars(begin, end, *number);
    // Only when the whole field has a number's form: "1e999" is out of range, while "1e999x" is
    // told as no number by the next check.
    if (fault == std::errc::result_out_of_range && stop == end) {
        *why = "\"" + ShownName(field) + "\" is out of a number's range";
        return false;
    }
    // from_chars stops happily at the first character it cannot use, so "1.5m" would pass as 1.5
    // without the test of stop.
    if (fault != std::errc() || stop != end) {
        *why = "\"" + ShownName(field) + "\" is no number";
        return false;
    }
    // from_chars reads "inf" and "nan" as numbers; letting them in would upset the order of the
    // times and the scaling in Normalise.
    if (!std::isfinite(*number)) {
        *why = "\"" + ShownName(field) + "\" is no finite number";
        return false;
    }
    return true;
}

// q scaled to length 1; false for a zero one. Scaled by its largest part
// first, so that large parts do not overflow the sum of their squares.
bool Normalise(double q[4]) {
    // For (0, 0, 3, 4) the largest part is 4, which gives (0, 0, 0.75, 1) with a sum of squares of
    // 1.5625 and a length of 1.25, and so (0, 0, 0.6, 0.8). The parts must be finite, which
    // ReadNumber has seen to.
    double most = 0;
    for (int k = 0; k < 4; ++k) {
        most = std::max(most, std::fabs(q[k]));
    }
    if (most == 0) {
        return false;
    }
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
        q[k] /= most;
        sum += q[k] * q[k];
    }
    const double length = std::sqrt(sum);
    for (int k = 0; k < 4; ++k) {
        q[k] /= length;
    }
    return true;
}

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string *error, const std::string &why) {
    *error = why;
    return false;
}

} // namespace

bool ReadTrackPath(const std::string &text, TrackPath *path, std::string *error) {
    if (static_cast<long long>(text.size()) > MostTrackBytes) {
        return Fail(error, "the file is larger than 1 GiB, the most a path may be");
    }
    // Collected apart from *path, which is left untouched by any fault.
    TrackPath read;
    std::size_t fields = 0; // of every line: 4 or 8, once the first is read
    long firstLine = 0, lastLine = 0;
    std::string lastTime;
    long line = 0;
    // A newline at the very end starts no further line, as start then equals the size; a last line
    // without one is still read.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Blank lines and comments count too, so that the numbers in the messages are those an
        // editor shows.
        if (++line > MostTrackLines) {
            return Fail(error, "the file has more than " + std::to_string(MostTrackLines) +
                                   " lines, the most a path may have");
        }
        const std::string content = Trimmed(text, start, end);
        start = end + 1;
        if (content.empty() || content[0] == '#') {
            continue;
        }
        const std::string at = "line " + std::to_string(line) + ": ";
        std::vector<std::string> parts;
        // A field is added before the end is tested, so a trailing comma gives one more, empty
        // field: "1,2,3," has four, and ReadNumber then refuses the last.
        for (std::size_t from = 0;;) {
            const std::size_t comma = content.find(',', from);
            parts.push_back(Trimmed(content, from, comma == std::string::npos ? content.size() : comma));
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
        if (parts.size() != 4 && parts.size() != 8) {
            return Fail(error, at + std::to_string(parts.size()) + (parts.size() == 1 ? " field" : " fields") +
                                   "; a line is t,x,y,z or t,x,y,z,qw,qx,qy,qz");
        }
        // The first line with data settles whether the path has orientations. Mixing both kinds
        // would break PoseAt, which finds line i's orientation at 4 * i.
        if (fields == 0) {
            fields = parts.size();
            firstLine = line;
        } else if (parts.size() != fields) {
            return Fail(error, at + std::to_string(parts.size()) + " fields where line " +
                                   std::to_string(firstLine) + " has " + std::to_string(fields) +
                                   ": every line of a path has the same");
        }
        double values[8] = {};
        for (std::size_t k = 0; k < parts.size(); ++k) {
            std::string why;
            if (!ReadNumber(parts[k], &values[k], &why)) {
                return Fail(error, at + why);
            }
        }
        // Strictly later, as PoseAt searches the times as a sorted list and divides by the
        // difference of two neighbours. Equal times would make that 0.
        if (!read.times.empty() && !(values[0] > read.times.back())) {
            return Fail(error, at + "t " + parts[0] + " is not after line " + std::to_string(lastLine) + "'s " +
                                   lastTime + ": the times must increase");
        }
        // The three vectors run in step: pose i has its time at i, its position from 3 * i and, if
        // the path has them, its orientation from 4 * i.
        read.times.push_back(values[0]);
        read.positions.insert(read.positions.end(), values + 1, values + 4);
        if (fields == 8) {
            // Scaled in place, so that the parts stored below are already of length 1.
            if (!Normalise(values + 4)) {
                return Fail(error, at + "the orientation is a zero quaternion, which is no turn");
            }
            read.orientations.insert(read.orientations.end(), values + 4, values + 8);
        }
        lastLine = line;
        // Kept as the file wrote it, for the message about times out of order.
        lastTime = parts[0];
    }
    // Reached by an empty file and by one of only blank lines and comments.
    if (read.times.empty()) {
        return Fail(error, "no line gives a pose (t,x,y,z or t,x,y,z,qw,qx,qy,qz)");
    }
    *path = std::move(read);
    return true;
}

bool LoadTrackPath(const std::string &file, TrackPath *path, std::string *error) {
    const std::string cannot = "cannot read " + ShownName(file) + ": ";
    // Without waiting: a FIFO opened for reading would wait for a writer.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return Fail(error, cannot + std::strerror(errno));
    }
    struct stat about {};
    std::string why;
    // Asked of the open descriptor rather than the name, so the answer is about the very file that
    // is read below, even if the name is given to another meanwhile.
    if (fstat(fd, &about) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(about.st_mode)) {
        why = "it is a folder";
    } else if (!S_ISREG(about.st_mode)) {
        why = "it is no regular file";
    } else if (about.st_size > MostTrackBytes) {
        why = "it is larger than 1 GiB, the most a path may be";
    }
    std::string text;
    // Every fault from here on only sets why, so that the single close below serves success and
    // failure alike.
    if (why.empty()) {
        text.reserve(static_cast<std::size_t>(about.st_size));
        // Up to one byte past the most, so that a file that grew since is
        // refused as well.
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            // A signal interrupted the read before it gave anything; it is simply tried again.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                why = std::strerror(errno);
                break;
            }
            if (got == 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
            if (static_cast<long long>(text.size()) > MostTrackBytes) {
                why = "it is larger than 1 GiB, the most a path may be";
                break;
            }
        }
    }
    // The system's reason is already in why as text, so close may change errno without harm.
    close(fd);
    if (!why.empty()) {
        return Fail(error, cannot + why);
    }
    // The file was read but its contents are at fault, so the message has the file's name without
    // "cannot read"; why is empty at this point and is used again.
    if (!ReadTrackPath(text, path, &why)) {
        return Fail(error, ShownName(file) + ": " + why);
    }
    return true;
}

HeadPose PoseAt(const TrackPath &path, double t) {
    HeadPose pose;
    pose.turned = !path.orientations.empty();
    const std::size_t n = path.times.size();
    // An empty path gives HeadPose's defaults: the origin, no turn, and turned false.
    if (n == 0) {
        return pose;
    }
    auto take = [&path, &pose](std::size_t i) {
        std::copy_n(path.positions.begin() + 3 * i, 3, pose.position);
        if (pose.turned) {
            std::copy_n(path.orientations.begin() + 4 * i, 4, pose.orientation);
        }
    };
    // Before the first line (and for a time that is no number) the first
    // is held, after the last the last.
    if (!(t > path.times[0])) {
        take(0);
        return pose;
    }
    // Past this test t lies strictly between the first time and the last, so the search below
    // finds a next from 1 to n - 1 and last is never below 0. A path of one line has returned by
    // now.
    if (t >= path.times[n - 1]) {
        take(n - 1);
        return pose;
    }
    // The first time later than t. For times 0, 2, 6 and t 3, next is 2 and last 1, u is (3 - 2) /
    // (6 - 2) = 0.25, and an x going from 10 to 20 gives 12.5.
    const std::size_t next = std::upper_bound(path.times.begin(), path.times.end(), t) - path.times.begin();
    const std::size_t last = next - 1;
    // On a line's own time its pose is given exactly as stored, without going through the
    // interpolation's arithmetic.
    if (path.times[last] == t) {
        take(last);
        return pose;
    }
    const double u = (t - path.times[last]) / (path.times[next] - path.times[last]);
    for (int k = 0; k < 3; ++k) {
        const double from = path.positions[3 * last + k], to = path.positions[3 * next + k];
        pose.position[k] = from + u * (to - from);
    }
    // Without orientations the vector is empty and must not be indexed; the pose keeps its default
    // one.
    if (pose.turned) {
        Slerp(&path.orientations[4 * last], &path.orientations[4 * next], u, pose.orientation);
    }
    return pose;
}

// The room for the windows: /proc and /sys/fs/cgroup read as text.
#include "screen/memory.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Reduces kernel text files and one getrlimit call to a MachineMemory, then weighs the windows'
// pixels against the tightest figure in it. ReadMachineMemory does the reading; the parsers take
// text rather than paths, so they depend on nothing but their arguments. A file that cannot be
// opened reads as "", from which the parsers get NoLimit or an empty list, so a figure that cannot
// be read does not count against the windows. TooLargeFor works on the filled struct alone and
// puts its verdict into words.
std::string FileText(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : "";
}

// "1.5 GiB", "300 MiB".
std::string Bytes(std::uint64_t bytes) {
    char text[64];
    if (bytes >= (std::uint64_t(1) << 30)) {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    } else {
        std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
    }
    return text;
}

// A path and its parents beneath base, the deepest first: a parent's limit holds too.
void WithParents(const std::string &base, std::string path, const std::string &file,
                 std::vector<std::string> *files) {
    // "/a/b" gives the file in /a/b, then in /a; cutting "/a" at its slash leaves "" and ends the
    // loop. The path "/" adds nothing.
    while (!path.empty() && path != "/") {
        files->push_back(base + path + "/" + file);
        path = path.substr(0, path.rfind('/'));
    }
}

} // namespace

std::uint64_t KilobytesLine(const std::string &text, const std::string &name) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long kilobytes = 0;
        // The match must start the line and include the colon, so a longer name with the same
        // beginning does not count. "MemAvailable:  2048 kB" gives 2048 * 1024 = 2097152; a
        // matching line without a number is passed over.
        if (line.rfind(name + ":", 0) == 0 &&
            std::sscanf(line.c_str() + name.size() + 1, "%llu", &kilobytes) == 1) {
            return static_cast<std::uint64_t>(kilobytes) * 1024;
        }
    }
    return NoLimit;
}

std::vector<std::string> CgroupMemoryFiles(const std::string &cgroups, const std::string &root) {
    std::vector<std::string> files;
    std::istringstream lines(cgroups);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first two colons divide the line, so a path with colons of its own stays whole.
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        // The commas at both ends let ",memory," match a whole controller name wherever it stands:
        // "cpu,memory" becomes ",cpu,memory,". An empty list becomes ",,", which together with
        // hierarchy 0 marks the v2 line.
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first + 1, "0:") == 0 && controllers == ",,") {
            WithParents(root, path, "memory.max", &files);
            WithParents(root + "/unified", path, "memory.max", &files);
        } else if (controllers.find(",memory,") != std::string::npos) {
            WithParents(root + "/memory", path, "memory.limit_in_bytes", &files);
        }
    }
    return files;
}

std::uint64_t CgroupLimit(const std::string &text) {
    unsigned long long bytes = 0;
    // Text without a leading number, such as that of a file that could not be read, also ends here
    // as no limit.
    if (text.rfind("max", 0) == 0 || std::sscanf(text.c_str(), "%llu", &bytes) != 1 ||
        bytes >= (1ULL << 62)) {
        return NoLimit;
    }
    return bytes;
}

MachineMemory ReadMachineMemory() {
    MachineMemory room;
    room.available = KilobytesLine(FileText("/proc/meminfo"), "MemAvailable");
    for (const std::string &file : CgroupMemoryFiles(FileText("/proc/self/cgroup"), "/sys/fs/cgroup")) {
        const std::uint64_t limit = CgroupLimit(FileText(file));
        // Strictly less: of equal limits the first file read, the deepest in its hierarchy, is the
        // one named. cgroupFile stays empty when no file sets a limit.
        if (limit < room.cgroup) {
            room.cgroup = limit;
            room.cgroupFile = file;
        }
    }
    rlimit address{};
    if (getrlimit(RLIMIT_AS, &address) == 0 && address.rlim_cur != RLIM_INFINITY) {
        room.addressLimit = address.rlim_cur;
        const std::uint64_t used = KilobytesLine(FileText("/proc/self/status"), "VmSize");
        // An unknown VmSize must become 0. Kept as NoLimit it would exceed any address limit,
        // leave no room in TooLargeFor and refuse every window.
        room.addressUsed = used == NoLimit ? 0 : used;
    }
    return room;
}

std::string TooLargeFor(const std::vector<Monitor> &windows, const MachineMemory &room) {
    std::uint64_t pixels = 0;
    bool same = true;
    for (const Monitor &w : windows) {
        // Widened before multiplying, so that the product is not computed in int.
        pixels += static_cast<std::uint64_t>(w.width) * static_cast<std::uint64_t>(w.height);
        same = same && w.width == windows[0].width && w.height == windows[0].height;
    }
    // Six windows of 1920x1080 are 12441600 pixels, so 199065600 bytes, shown as "190 MiB".
    const std::uint64_t need = pixels * WindowBytesPerPixel;
    // The tightest of the three, and what to call it.
    std::uint64_t least = NoLimit;
    std::string limit;
    if (room.available < least) {
        least = room.available;
        limit = "the " + Bytes(least) + " this machine has available (MemAvailable in /proc/meminfo)";
    }
    if (room.cgroup < least) {
        least = room.cgroup;
        limit = "the " + Bytes(least) + " limit of this process's cgroup (" + room.cgroupFile + ")";
    }
    if (room.addressLimit != NoLimit) {
        // Use above the limit counts as nothing left; the unsigned subtraction would otherwise
        // wrap to a huge number.
        const std::uint64_t left =
            room.addressLimit > room.addressUsed ? room.addressLimit - room.addressUsed : 0;
        if (left < least) {
            least = left;
            limit = "the " + Bytes(left) + " left of this process's address space limit of " +
                    Bytes(room.addressLimit) + " (RLIMIT_AS, ulimit -v)";
        }
    }
    // Windows that need exactly the limit still fit. Past this point windows[0] exists, and limit
    // has been filled in, since need can only exceed a least that one of the branches above has
    // lowered.
    if (windows.empty() || need <= least) {
        return "";
    }
    std::string which;
    if (windows.size() == 1) {
        which = "a window of " + std::to_string(windows[0].width) + "x" + std::to_string(windows[0].height) +
                " pixels needs ";
    } else if (same) {
        which = std::to_string(windows.size()) + " windows of " + std::to_string(windows[0].width) + "x" +
                std::to_string(windows[0].height) + " pixels need ";
    } else {
        which =
            std::to_string(windows.size()) + " windows of " + std::to_string(pixels) + " pixels in all need ";
    }
    return which + Bytes(need) + " (" + std::to_string(WindowBytesPerPixel) +
           " bytes a pixel: colour and depth, front and back), more than " + limit;
}

// The room for the windows: the kernel's files read, and the limit that a
// wall passes named.
#include <gtest/gtest.h>

#include "screen/memory.h"

namespace {

TEST(MachineMemory, TheCgroupsLimitFilesForEitherVersionAndTheirParents) {
    // A version 2 line starting "0::" gives the file of its own folder first, then its parents' up
    // to but not including the root, and the same again under unified.
    EXPECT_EQ(CgroupMemoryFiles("0::/user.slice/a.scope\n", "/c"),
              (std::vector<std::string>{"/c/user.slice/a.scope/memory.max", "/c/user.slice/memory.max",
                                        "/c/unified/user.slice/a.scope/memory.max",
                                        "/c/unified/user.slice/memory.max"}));
    // A line that lists memory among its controllers decides alone: the cpu line and the "0::/"
    // one add no file.
    EXPECT_EQ(CgroupMemoryFiles("5:cpu,memory:/box\n1:cpu:/other\n0::/\n", "/c"),
              (std::vector<std::string>{"/c/memory/box/memory.limit_in_bytes"}));
    EXPECT_TRUE(CgroupMemoryFiles("", "/c").empty());
    EXPECT_EQ(CgroupLimit("max\n"), NoLimit);
    // This is 2^63 - 4096, the greatest signed 64-bit number rounded down to a page, so it must
    // not be read as a real limit.
    EXPECT_EQ(CgroupLimit("9223372036854771712\n"), NoLimit) << "cgroup v1's none";
    EXPECT_EQ(CgroupLimit("1073741824\n"), 1073741824u);
    EXPECT_EQ(CgroupLimit(""), NoLimit);
    EXPECT_EQ(KilobytesLine("MemTotal: 100 kB\nMemAvailable:    2048 kB\n", "MemAvailable"), 2048u * 1024);
    EXPECT_EQ(KilobytesLine("MemTotal: 100 kB\n", "MemAvailable"), NoLimit);
}

TEST(MachineMemory, TheTightestLimitIsNamed) {
    const std::vector<Monitor> four(4, Monitor{"", 0, 0, 1024, 1024}); // 64 MiB
    MachineMemory room;
    // A MachineMemory with nothing filled in refuses nothing.
    EXPECT_EQ(TooLargeFor(four, room), "");
    room.available = 64u << 20;
    EXPECT_EQ(TooLargeFor(four, room), "") << "exactly what there is";
    room.available = 63u << 20;
    EXPECT_EQ(TooLargeFor(four, room),
              "4 windows of 1024x1024 pixels need 64 MiB (16 bytes a pixel: colour and depth, "
              "front and back), more than the 63 MiB this machine has available "
              "(MemAvailable in /proc/meminfo)");
    // 32 MiB is below the 63 still set as available, so the cgroup is now the one named.
    room.cgroup = 32u << 20;
    room.cgroupFile = "/c/memory.max";
    EXPECT_NE(
        TooLargeFor(four, room).find("more than the 32 MiB limit of this process's cgroup (/c/memory.max)"),
        std::string::npos);
    room.addressLimit = 3ull << 30;
    room.addressUsed = (3ull << 30) - (16u << 20);
    EXPECT_NE(
        TooLargeFor(four, room).find("the 16 MiB left of this process's address space limit of 3.0 GiB"),
        std::string::npos);
    // More used than allowed must count as 0 left; an unsigned difference would wrap to a huge
    // number.
    room.addressUsed = 4ull << 30;
    EXPECT_NE(TooLargeFor(four, room).find("the 0 MiB left"), std::string::npos);
    // 1920 x 1080 + 1024 x 768 = 2073600 + 786432 = 2860032 pixels; unequal windows are told by
    // their sum.
    const std::vector<Monitor> mixed = {{"", 0, 0, 1920, 1080}, {"", 0, 0, 1024, 768}};
    EXPECT_EQ(TooLargeFor(mixed, room).rfind("2 windows of 2860032 pixels in all need", 0), 0u);
    // 8192 x 8192 pixels of 16 bytes are exactly 1 GiB.
    EXPECT_EQ(
        TooLargeFor({{"", 0, 0, 8192, 8192}}, room).rfind("a window of 8192x8192 pixels needs 1.0 GiB", 0),
        0u);
}

} // namespace

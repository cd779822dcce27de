// Whether the machine has room for a process's windows: each needs 16 bytes
// a pixel (colour and depth, front and back), against the memory the kernel
// says is available, the limit of the process's cgroup and its address
// space limit. Asked before any window opens: a renderer that runs out of
// memory while it makes a context crashes instead of failing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/monitors.h"

const std::uint64_t WindowBytesPerPixel = 16;

// What the machine can give, in bytes; NoLimit: no such limit.
const std::uint64_t NoLimit = UINT64_MAX;
struct MachineMemory {
    std::uint64_t available = NoLimit;    // MemAvailable
    std::uint64_t cgroup = NoLimit;       // the cgroup's limit
    std::string cgroupFile;               // where it was read
    std::uint64_t addressLimit = NoLimit; // RLIMIT_AS
    std::uint64_t addressUsed = 0;        // the address space in use now (VmSize)
};

// /proc/meminfo's MemAvailable, or /proc/self/status's VmSize, in bytes;
// NoLimit if the text has no such line.
std::uint64_t KilobytesLine(const std::string &text, const std::string &name);
// The memory controller's limit files of the process's cgroup, by the text
// of /proc/self/cgroup, beneath root (/sys/fs/cgroup): cgroup v2's
// memory.max (line "0::/PATH"), also where v1's controllers are mounted
// beside it, and v1's memory.limit_in_bytes (line "N:memory:/PATH").
std::vector<std::string> CgroupMemoryFiles(const std::string &cgroups, const std::string &root);
// A limit file's bytes; "max", or a v1 limit of 2^62 or more (its "none"), is NoLimit.
std::uint64_t CgroupLimit(const std::string &text);

// This machine's and this process's, from /proc, /sys/fs/cgroup and getrlimit.
MachineMemory ReadMachineMemory();

// What is wrong with windows at these places (their sizes) on a machine of
// this room, "" if they fit: what they need and the limit they pass.
std::string TooLargeFor(const std::vector<Monitor> &windows, const MachineMemory &room);

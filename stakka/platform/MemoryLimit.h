// How much memory this process may still take, for refusing a large allocation with a clear
// message before trying it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stakka {

// The bytes of memory this process may still allocate: the least of the memory the system reports
// available (MemAvailable of /proc/meminfo, which counts reclaimable caches), the room left under
// the memory limits of the process's control groups (cgroup v2 memory.max less memory.current,
// cgroup v1 memory.limit_in_bytes less memory.usage_in_bytes, each of its group and the groups
// above it) and the room left under its address-space and data-segment limits. None when nothing
// can be read.
std::optional<std::uint64_t> availableMemoryBytes();

// The room under the memory limits of the control groups that groups (the text of
// /proc/self/cgroup) names, found through mounts (the text of /proc/self/mountinfo); every path
// read is prefixed by root, so that a test can lay out a file system of its own. None when no
// group of the process has a limit.
std::optional<std::uint64_t> controlGroupRoom(const std::string& groups, const std::string& mounts,
                                              const std::string& root = "");

// Why bytes cannot be allocated against memoryFree bytes still free, as the end of a line that
// says what needs them: "1.7 GB, more than the 1.2 GB of memory this process may still take". None
// when they fit or when nothing is known (memoryFree none).
std::optional<std::string> memoryShortfall(std::uint64_t bytes,
                                           std::optional<std::uint64_t> memoryFree);

// Under a limit of the address space (RLIMIT_AS), lets every thread allocate from the arenas the
// process has rather than have the C library reserve 64 MB of address space for each thread's own
// arena (glibc), which counts against the limit though it holds nothing: 15 threads would take
// almost 1 GB of it. Without such a limit, or with another C library, does nothing.
void shareAllocatorArenasUnderAddressLimit();

// A byte count for people: "84 MB", "1.7 GB" (decimal units, two significant figures at most).
std::string byteCountText(std::uint64_t bytes);

}  // namespace stakka

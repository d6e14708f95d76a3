// How much memory this process may still take, for refusing a large allocation with a clear
// message before trying it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stakka {

// The bytes of memory this process may still allocate: the least of the memory the system reports
// available (MemAvailable of /proc/meminfo, which counts reclaimable caches), the room left under
// the process's control group's memory limit (cgroup v2 memory.max less memory.current), and the
// room left under its address-space and data-segment limits. None when nothing can be read.
std::optional<std::uint64_t> availableMemoryBytes();

// A byte count for people: "84 MB", "1.7 GB" (decimal units, two significant figures at most).
std::string byteCountText(std::uint64_t bytes);

}  // namespace stakka

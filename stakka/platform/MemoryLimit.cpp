// Linux: /proc/meminfo, the control group's memory files and the process's resource limits.
#include "stakka/platform/MemoryLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace stakka {

namespace {

// The first whole number of a file, or none.
std::optional<std::uint64_t> numberIn(const std::string& path) {
    std::ifstream file(path);
    std::uint64_t value = 0;
    if (file >> value) return value;
    return std::nullopt;
}

std::optional<std::uint64_t> systemAvailable() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit) {
        if (key == "MemAvailable:") return kilobytes * 1024;
    }
    return std::nullopt;
}

// Room under the cgroup v2 limit of this process's group; none without a limit.
std::optional<std::uint64_t> groupAvailable() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) != 0) continue;
        const std::string folder = "/sys/fs/cgroup" + line.substr(3);
        const auto limit = numberIn(folder + "/memory.max");  // "max" reads as none
        const auto used = numberIn(folder + "/memory.current");
        if (!limit || !used) return std::nullopt;
        return *limit > *used ? *limit - *used : 0;
    }
    return std::nullopt;
}

// Room under a resource limit, given how much of it is in use (in pages of /proc/self/statm).
std::optional<std::uint64_t> limitAvailable(int resource, std::uint64_t usedPages) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const long page = sysconf(_SC_PAGESIZE);
    const std::uint64_t used = usedPages * static_cast<std::uint64_t>(page > 0 ? page : 4096);
    return limit.rlim_cur > used ? static_cast<std::uint64_t>(limit.rlim_cur) - used : 0;
}

}  // namespace

std::optional<std::uint64_t> availableMemoryBytes() {
    std::optional<std::uint64_t> room = systemAvailable();
    const auto narrow = [&room](std::optional<std::uint64_t> other) {
        if (other) room = room ? std::min(*room, *other) : *other;
    };
    narrow(groupAvailable());
    // statm: total program size, resident, shared, text, library, data + stack (in pages).
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    std::uint64_t shared = 0;
    std::uint64_t text = 0;
    std::uint64_t library = 0;
    std::uint64_t data = 0;
    if (statm >> size >> resident >> shared >> text >> library >> data) {
        narrow(limitAvailable(RLIMIT_AS, size));
        narrow(limitAvailable(RLIMIT_DATA, data));
    }
    return room;
}

std::string byteCountText(std::uint64_t bytes) {
    static constexpr const char* UNITS[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Up a unit while the figure would round to 1000 or more.
    while (value >= 999.5 && unit + 1 < std::size(UNITS)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    if (unit == 0 || value >= 9.95) {
        std::snprintf(text, sizeof text, "%.0f %s", value, UNITS[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
    }
    return text;
}

}  // namespace stakka

// Linux: /proc/meminfo, the control groups' memory files and the process's resource limits.
#include "stakka/platform/MemoryLimit.h"

#include <sys/resource.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// A field of /proc/self/mountinfo with its octal escapes ("\\040" for a space) undone.
std::string unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// One mount of a control-group hierarchy that can limit memory.
struct GroupMount {
    bool unified = false;  // cgroup v2; otherwise a v1 hierarchy holding the memory controller
    std::string root;      // the folder of the hierarchy mounted there
    std::string point;     // where it is mounted
};

std::vector<GroupMount> groupMounts(const std::string& mounts) {
    std::vector<GroupMount> found;
    std::istringstream lines(mounts);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        // id, parent, device, root, mount point, options, optional fields, "-", type, source,
        // super options.
        const auto dash = std::find(words.begin(), words.end(), "-");
        if (dash - words.begin() < 6 || words.end() - dash < 4) continue;
        const std::string& type = *(dash + 1);
        bool memory = false;
        std::istringstream options(*(dash + 3));
        for (std::string option; std::getline(options, option, ',');) memory |= option == "memory";
        if (type == "cgroup2" || (type == "cgroup" && memory)) {
            found.push_back({type == "cgroup2", unescaped(words[3]), unescaped(words[4])});
        }
    }
    return found;
}

// Limits from 2^62 up are the kernel's way of saying none (v1 reads its "unlimited" as
// 9223372036854771712).
constexpr std::uint64_t NO_LIMIT = std::uint64_t{1} << 62;

// The room left in one group folder and every folder above it up to the mount point.
std::optional<std::uint64_t> roomInGroups(const std::string& folder, const std::string& point,
                                          bool unified) {
    const std::string limitName = unified ? "/memory.max" : "/memory.limit_in_bytes";
    const std::string usageName = unified ? "/memory.current" : "/memory.usage_in_bytes";
    std::optional<std::uint64_t> room;
    std::string at = folder;
    while (true) {
        const auto limit = numberIn(at + limitName);  // v2's "max" reads as none
        const auto used = numberIn(at + usageName);
        if (limit && *limit < NO_LIMIT) {
            const std::uint64_t left = used && *used < *limit ? *limit - *used : 0;
            room = room ? std::min(*room, left) : left;
        }
        if (at.size() <= point.size()) break;
        const auto slash = at.find_last_of('/');
        if (slash == std::string::npos || slash < point.size()) {
            at = point;
        } else {
            at.resize(slash);
        }
    }
    return room;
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

std::optional<std::uint64_t> controlGroupRoom(const std::string& groups, const std::string& mounts,
                                              const std::string& root) {
    std::optional<std::uint64_t> room;
    const std::vector<GroupMount> found = groupMounts(mounts);
    std::istringstream lines(groups);
    std::string line;
    while (std::getline(lines, line)) {
        // hierarchy:controllers:path; v2's hierarchy is 0 with no controllers named.
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        bool memory = false;
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) memory |= name == "memory";
        const bool unified = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!unified && !memory) continue;
        for (const GroupMount& mount : found) {
            if (mount.unified != unified) continue;
            // The group's folder under the mount; a group outside the mounted part of its
            // hierarchy (another namespace's view) is read at the mount point.
            std::string inside;
            if (path.compare(0, mount.root.size(), mount.root) == 0) {
                inside = path.substr(mount.root == "/" ? 1 : mount.root.size());
                if (!inside.empty() && inside.front() == '/') inside.erase(0, 1);
            }
            std::string point = root + mount.point;
            while (point.size() > 1 && point.back() == '/') point.pop_back();
            std::string folder = inside.empty() ? point : point + "/" + inside;
            while (folder.size() > point.size() && folder.back() == '/') folder.pop_back();
            if (const auto left = roomInGroups(folder, point, unified)) {
                room = room ? std::min(*room, *left) : *left;
            }
        }
    }
    return room;
}

std::optional<std::string> memoryShortfall(std::uint64_t bytes,
                                           std::optional<std::uint64_t> memoryFree) {
    if (!memoryFree || bytes <= *memoryFree) return std::nullopt;
    return byteCountText(bytes) + ", more than the " + byteCountText(*memoryFree) +
           " of memory this process may still take";
}

std::optional<std::uint64_t> availableMemoryBytes() {
    std::optional<std::uint64_t> room = systemAvailable();
    const auto narrow = [&room](std::optional<std::uint64_t> other) {
        if (other) room = room ? std::min(*room, *other) : *other;
    };
    const auto wholeFile = [](const char* path) {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    narrow(controlGroupRoom(wholeFile("/proc/self/cgroup"), wholeFile("/proc/self/mountinfo")));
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

void shareAllocatorArenasUnderAddressLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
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

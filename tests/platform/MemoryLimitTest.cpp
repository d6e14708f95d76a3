// The memory a process may still take, and byte counts as people read them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "stakka/platform/MemoryLimit.h"
#include "support/NamedCases.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

// Checks the room for memory first on the live process and then on control groups made up as text
// and files, where the exact figure is known. The made-up cases pass the group list, the mount
// list and a root folder to controlGroupRoom, so they do not depend on the machine's own groups.
// The last tests cover how a shortage and a byte count are worded.
TEST(MemoryLimitTest, ReportsSomeMemoryOnThisSystem) {
    const auto room = availableMemoryBytes();
    ASSERT_TRUE(room.has_value());
    EXPECT_GT(*room, std::uint64_t{1} << 20);
}

// In a child process whose address space may grow by only 64 MB more, the room reported is at
// most that.
TEST(MemoryLimitTest, AddressSpaceLimitNarrowsTheRoom) {
    // The limit is set in a child because it would otherwise bind the rest of the test program.
    // The first number in statm is the process's size in pages, so the limit is the present size
    // plus 64 MB. Exit code 2 means that the limit could not be set, 1 that the room was missing
    // or too large.
    EXPECT_EXIT(
        {
            std::ifstream statm("/proc/self/statm");
            std::uint64_t pages = 0;
            statm >> pages;
            const std::uint64_t size = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
            const std::uint64_t extra = std::uint64_t{64} << 20;
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = size + extra;
            if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
            const auto room = availableMemoryBytes();
            std::_Exit(room && *room <= extra ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Control groups laid out as files under a scratch folder: the text of /proc/self/cgroup and of
// /proc/self/mountinfo, and the memory files of each group folder.
struct GroupCase {
    const char* name;
    // Lines of hierarchy number, controllers and group path; the v2 line has number 0 and no
    // controllers.
    std::string groups;
    // In each line the fourth field is the group folder that is mounted and the fifth is where it
    // is mounted.
    std::string mounts;
    std::map<std::string, std::string> files;  // path under the scratch folder, content
    // Empty when no limit applies, which is different from a room of 0.
    std::optional<std::uint64_t> room;
};

const char* const V1_MOUNT =
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
const char* const V2_MOUNT =
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// 2^63 - 4096, the figure v1 shows for a group without a limit.
const char* const UNLIMITED_V1 = "9223372036854771712\n";

TEST(MemoryLimitTest, ControlGroupLimitsOfBothVersionsAndTheGroupsAbove) {
    // The room is limit less usage, 1000000 - 400000 = 600000 in the first case, and the smallest
    // along the path and across both versions counts: 900000 under v1 and 700000 - 200000 = 500000
    // under v2 give 500000. A usage of 9000 over a limit of 8000 gives 0, where an unsigned
    // difference would wrap round to a huge number. In the last case a limit file exists, but no
    // mount line leads to it, so it must not be read.
    const GroupCase cases[] = {
        {"v1 limit of the group itself",
         "4:memory:/jobs/a\n0::/\n",
         V1_MOUNT,
         {{"sys/fs/cgroup/memory/jobs/a/memory.limit_in_bytes", "1000000\n"},
          {"sys/fs/cgroup/memory/jobs/a/memory.usage_in_bytes", "400000\n"}},
         600000},
        {"v1 limit of the group above, the group's own unlimited",
         "4:memory:/jobs/a\n",
         V1_MOUNT,
         {{"sys/fs/cgroup/memory/jobs/a/memory.limit_in_bytes", UNLIMITED_V1},
          {"sys/fs/cgroup/memory/jobs/a/memory.usage_in_bytes", "100\n"},
          {"sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "5000\n"},
          {"sys/fs/cgroup/memory/jobs/memory.usage_in_bytes", "1000\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", UNLIMITED_V1}},
         4000},
        {"v1 memory beside another controller",
         "7:cpu,memory:/b\n",
         "40 36 0:36 / /sys/fs/cgroup/cpu,memory rw - cgroup cgroup rw,cpu,memory\n",
         {{"sys/fs/cgroup/cpu,memory/b/memory.limit_in_bytes", "8000\n"},
          {"sys/fs/cgroup/cpu,memory/b/memory.usage_in_bytes", "9000\n"}},
         0},
        {"v1 and v2 mounted together: the smaller room",
         "4:memory:/a\n0::/a\n",
         std::string(V1_MOUNT) + V2_MOUNT,
         {{"sys/fs/cgroup/memory/a/memory.limit_in_bytes", "900000\n"},
          {"sys/fs/cgroup/memory/a/memory.usage_in_bytes", "0\n"},
          {"sys/fs/cgroup/unified/a/memory.max", "700000\n"},
          {"sys/fs/cgroup/unified/a/memory.current", "200000\n"}},
         500000},
        {"v2 alone, the group without a limit, its parent with one",
         "0::/user/job\n",
         "30 20 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         {{"sys/fs/cgroup/user/job/memory.max", "max\n"},
          {"sys/fs/cgroup/user/job/memory.current", "10\n"},
          {"sys/fs/cgroup/user/memory.max", "3000\n"},
          {"sys/fs/cgroup/user/memory.current", "1000\n"}},
         2000},
        {"v1 group seen through a namespace: its folder is the mount point",
         "4:memory:/jobs/a\n",
         "40 36 0:36 /jobs/a /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
         {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "2000\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "500\n"}},
         1500},
        {"a mount point with a space, escaped",
         "4:memory:/\n",
         "40 36 0:36 / /sys/fs/cgroup/mem\\040ory rw - cgroup cgroup rw,memory\n",
         {{"sys/fs/cgroup/mem ory/memory.limit_in_bytes", "3000\n"},
          {"sys/fs/cgroup/mem ory/memory.usage_in_bytes", "1000\n"}},
         2000},
        {"no limit anywhere",
         "4:memory:/a\n0::/a\n",
         std::string(V1_MOUNT) + V2_MOUNT,
         {{"sys/fs/cgroup/memory/a/memory.limit_in_bytes", UNLIMITED_V1},
          {"sys/fs/cgroup/memory/a/memory.usage_in_bytes", "0\n"},
          {"sys/fs/cgroup/unified/a/memory.max", "max\n"}},
         std::nullopt},
        {"a memory group whose hierarchy is not mounted",
         "4:memory:/a\n",
         V2_MOUNT,
         {{"sys/fs/cgroup/memory/a/memory.limit_in_bytes", "10\n"}},
         std::nullopt},
    };
    for (const GroupCase& c : cases) {
        // A new folder for each case, so that no limit file of an earlier case is found.
        const testing::ScratchDirectory scratch;
        for (const auto& [path, text] : c.files) {
            // The paths in the table have no leading slash; with one, the join would drop the
            // scratch folder and point at the real system.
            const std::filesystem::path file = scratch.path / path;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << text;
        }
        // The scratch folder stands in for the root, so the mount points in the text are looked up
        // beneath it.
        EXPECT_EQ(controlGroupRoom(c.groups, c.mounts, scratch.path.string()), c.room) << c.name;
    }
}

TEST(MemoryLimitTest, ShortfallNamesBothFigures) {
    EXPECT_EQ(memoryShortfall(2'800'000'000, 1'400'000'000),
              "2.8 GB, more than the 1.4 GB of memory this process may still take");
    // A need equal to the room still fits, and with the room unknown no shortage is claimed.
    EXPECT_EQ(memoryShortfall(1000, 1000), std::nullopt);
    EXPECT_EQ(memoryShortfall(1000, std::nullopt), std::nullopt);
}

TEST(MemoryLimitTest, ByteCountsInDecimalUnits) {
    // Units step by 1000, with one decimal below ten and none from there on: 3932160 gives 3.9 MB
    // and 83886080 gives 84 MB. Rounding can carry over: 9999999 becomes 10 MB, not 10.0, and
    // 999999 becomes 1.0 MB, not 1000 kB.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},      {999, "999 bytes"},  {1000, "1.0 kB"},
        {3932160, "3.9 MB"}, {83886080, "84 MB"}, {1677721600, "1.7 GB"},
        {9999999, "10 MB"},  {999999, "1.0 MB"},  {123456789012, "123 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(byteCountText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace stakka

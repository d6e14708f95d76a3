// The memory a process may still take, and byte counts as people read them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "stakka/platform/MemoryLimit.h"
#include "support/NamedCases.h"

namespace stakka {
namespace {

TEST(MemoryLimitTest, ReportsSomeMemoryOnThisSystem) {
    const auto room = availableMemoryBytes();
    ASSERT_TRUE(room.has_value());
    EXPECT_GT(*room, std::uint64_t{1} << 20);
}

// In a child process whose address space may grow by only 64 MB more, the room reported is at
// most that.
TEST(MemoryLimitTest, AddressSpaceLimitNarrowsTheRoom) {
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

TEST(MemoryLimitTest, ByteCountsInDecimalUnits) {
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

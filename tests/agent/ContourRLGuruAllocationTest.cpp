// A decision allocates nothing once the player has warmed up: the well copies, the candidate list
// and the tie list are the player's own and reused. This program replaces the global operator new
// with a counting one to see it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "agent/ContourRLGuru.h"
#include "support/PlayerHarness.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Kept out of line, so that the compiler pairs every new with its delete rather than with the
// malloc and free inside them.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace stakka {
namespace {

TEST(ContourRLGuruAllocationTest, DecisionsAllocateNothingOnceWarm) {
    auto game = testing::seededGame(9);
    ContourRLGuru player(*game);
    player.seed(1);
    for (int i = 0; i < 500; ++i) player.respond();  // every piece type met, every buffer sized

    const long beforeProbe = allocations.load();
    void* probe = ::operator new(16);  // a call the compiler may not leave out
    const long probed = allocations.load() - beforeProbe;
    ::operator delete(probe);
    ASSERT_EQ(probed, 1) << "the counting operator new is not in use";

    const long before = allocations.load();
    for (int i = 0; i < 2000 && !player.isDeceased(); ++i) player.respond();
    EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
}  // namespace stakka

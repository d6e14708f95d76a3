// Storage of the candidate lists and the reachability search over them. The search goes step by
// step: the codes first reached in one step are the next step's to expand; on a large table each
// thread expands a block of them and marks what it reaches in one shared set of bits, so every
// code is expanded once and the set reached is the same on any number of threads.
#include "stakka/analysis/TransitionTable.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <stdexcept>
#include <utility>

#include "stakka/platform/ThreadTeam.h"

namespace stakka {

namespace {

// Both factors are widened before the product, so it is not computed in int.
std::size_t slotsOf(int codes, int types) {
    return static_cast<std::size_t>(codes) * static_cast<std::size_t>(types);
}

}  // namespace

// The allocator hands out room without running Placement's member initialisers, which would write
// every entry. The count goes into the deleter because deallocate must be given the same number as
// allocate, and at least one entry is taken even for an empty table.
TransitionTable::Storage TransitionTable::storage(std::size_t count) {
    return Storage(std::allocator<Placement>().allocate(std::max<std::size_t>(count, 1)),
                   Release{std::max<std::size_t>(count, 1)});
}

TransitionTable::TransitionTable(int codes, int types)
    : noCodes(std::max(codes, 1)),
      noTypes(std::max(types, 1)),
      first(slotsOf(noCodes, noTypes), 0),
      count(first.size(), 0),
      entries(storage(0)) {}

TransitionTable::TransitionTable(int codes, int types, std::vector<std::uint32_t> offsets,
                                 const std::vector<Placement>& placements)
    : noCodes(std::max(codes, 1)),
      noTypes(std::max(types, 1)),
      entries(storage(placements.size())) {
    const std::size_t slots = slotsOf(noCodes, noTypes);
    // The size is tested first, so front and back have elements to read. Ascending order keeps the
    // differences taken below from wrapping around.
    if (offsets.size() != slots + 1 || offsets.front() != 0 ||
        offsets.back() != placements.size() || !std::is_sorted(offsets.begin(), offsets.end())) {
        throw std::invalid_argument("the list offsets do not fit the transition table");
    }
    // The closing offset is dropped, since the end of a list is told by its count from here on.
    first.assign(offsets.begin(), offsets.end() - 1);
    count.resize(slots);
    for (std::size_t s = 0; s < slots; ++s) {
        const std::uint32_t length = offsets[s + 1] - offsets[s];
        if (length > 255) throw std::invalid_argument("a list too long for the transition table");
        count[s] = static_cast<std::uint8_t>(length);
    }
    stored = placements.size();
    listed = stored;
    std::uninitialized_copy(placements.begin(), placements.end(), entries.get());
    // This reads the entries through first and count, so it must come after all three are filled.
    checkNextCodes();
}

TransitionTable::TransitionTable(int codes, int types, int stride, std::vector<std::uint8_t> counts,
                                 Storage given)
    : noCodes(std::max(codes, 1)),
      noTypes(std::max(types, 1)),
      count(std::move(counts)),
      entries(std::move(given)) {
    const std::size_t slots = slotsOf(noCodes, noTypes);
    // A negative stride counts as no room, which then admits only lists of length 0.
    const auto room = static_cast<std::size_t>(std::max(stride, 0));
    if (count.size() != slots ||
        std::any_of(count.begin(), count.end(), [&](std::uint8_t n) { return n > room; })) {
        throw std::invalid_argument("the list lengths do not fit the transition table");
    }
    first.resize(slots);
    for (std::size_t s = 0; s < slots; ++s) {
        // With room for 40 placements per slot, list 3 starts at entry 120 whatever the lengths of
        // the lists before it.
        first[s] = static_cast<std::uint32_t>(s * room);
        listed += count[s];
    }
    stored = slots * room;
    checkNextCodes();
}

// Only listed entries are visited, as the room past a count may not have been written. The search
// relies on this check: it uses next as an index into its bit set without testing it again.
void TransitionTable::checkNextCodes() const {
    for (std::size_t s = 0; s < first.size(); ++s) {
        for (std::size_t i = first[s]; i < first[s] + count[s]; ++i) {
            if (entries[i].next >= static_cast<std::uint32_t>(noCodes)) {
                throw std::out_of_range("placement outside the transition table");
            }
        }
    }
}

void TransitionTable::add(int code, int type, Placement placement) {
    if (code < 0 || code >= noCodes || type < 0 || type >= noTypes ||
        placement.next >= static_cast<std::uint32_t>(noCodes)) {
        throw std::out_of_range("placement outside the transition table");
    }
    const std::size_t s = slot(code, type);
    if (count[s] == 255) throw std::out_of_range("a list too long for the transition table");
    const std::size_t at = first[s] + count[s];
    // The larger array is allocated before any member changes, so a failed allocation leaves the
    // table as it was. The new placement goes in at the end of its list, and everything behind it
    // moves up by one.
    Storage grown = storage(stored + 1);
    std::uninitialized_copy(entries.get(), entries.get() + at, grown.get());
    grown[at] = placement;
    std::uninitialized_copy(entries.get() + at, entries.get() + stored, grown.get() + at + 1);
    entries = std::move(grown);
    ++stored;
    ++listed;
    ++count[s];
    // The list of s keeps its offset, and only those behind it start one entry later.
    for (std::size_t later = s + 1; later < first.size(); ++later) {
        ++first[later];
    }
}

std::size_t TransitionTable::bytes() const {
    return first.capacity() * sizeof(std::uint32_t) + count.capacity() + stored * sizeof(Placement);
}

std::vector<int> TransitionTable::reachableFrom(int start, int threads) const {
    return reachableFrom(
        start, [](int, int, std::span<const Placement> candidates) { return candidates; }, threads);
}

std::vector<int> TransitionTable::reachableFrom(int start, const Playable& playable,
                                                int threads) const {
    if (start < 0 || start >= noCodes) {
        return {};
    }
    constexpr std::size_t SHARED_STEP = 256;  // codes in a step below which one thread expands it
    constexpr std::size_t CODES_PER_THREAD = 1 << 12;
    // Without a team the whole search runs on the calling thread as a single part.
    const std::unique_ptr<ThreadTeam> team =
        ThreadTeam::forWork(threads, static_cast<std::size_t>(noCodes), CODES_PER_THREAD);
    // One bit per code, rounded up to whole words: 100 codes take 2 words. The words start at
    // zero.
    std::vector<std::atomic<std::uint64_t>> seen((static_cast<std::size_t>(noCodes) + 63) / 64);
    // Most placements lead to codes seen long before: those are told by a plain load, so that
    // the threads do not fight over the lines of the set.
    const auto mark = [&seen](std::uint32_t code) {
        const std::uint64_t bit = std::uint64_t{1} << (code % 64);
        std::atomic<std::uint64_t>& word = seen[code / 64];
        if ((word.load(std::memory_order_relaxed) & bit) != 0) return false;
        // fetch_or returns the word as it was before, so of several threads that reach a code
        // together exactly one gets true and lists it. Relaxed order is enough because the atomic
        // operation alone decides this and the bit announces no other data.
        return (word.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
    };
    // The start is marked before the search, or a placement leading back to it would have it
    // expanded again.
    mark(static_cast<std::uint32_t>(start));
    std::vector<int> step{start};
    const int parts = team ? team->size() : 1;
    std::vector<std::vector<int>> found(static_cast<std::size_t>(parts));
    // Each part writes only its own list in found and reads a separate block of step, so the bit
    // set is the only thing the parts write in common.
    const auto expand = [&](int part, int of) {
        std::vector<int>& out = found[static_cast<std::size_t>(part)];
        out.clear();
        const std::size_t end = ThreadTeam::blockBegin(part + 1, of, step.size());
        for (std::size_t i = ThreadTeam::blockBegin(part, of, step.size()); i < end; ++i) {
            const int code = step[i];
            for (int type = 0; type < noTypes; ++type) {
                for (const Placement& placement : playable(code, type, candidates(code, type))) {
                    if (mark(placement.next)) out.push_back(static_cast<int>(placement.next));
                }
            }
        }
    };
    while (!step.empty()) {
        if (parts > 1 && step.size() >= SHARED_STEP) {
            team->run([&](int part) { expand(part, parts); });
        } else {
            expand(0, 1);
            // Lists left from an earlier shared step must go, or their codes would be gathered
            // below and expanded a second time.
            for (std::size_t p = 1; p < found.size(); ++p) found[p].clear();
        }
        step.clear();
        for (const std::vector<int>& part : found)
            step.insert(step.end(), part.begin(), part.end());
    }
    std::vector<int> reached;
    for (std::size_t word = 0; word < seen.size(); ++word) {
        // Clearing the lowest set bit each round yields the codes in ascending order without a
        // sort: bits 1 and 3 of word 2 give 129 and 131.
        for (std::uint64_t bits = seen[word].load(std::memory_order_relaxed); bits != 0;
             bits &= bits - 1) {
            reached.push_back(static_cast<int>(word * 64) + std::countr_zero(bits));
        }
    }
    return reached;
}

}  // namespace stakka

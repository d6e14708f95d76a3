// Misses are played one at a time on one simulation game; the result is published with a release
// store, so a reader that sees the entry marked known also sees its outcomes.
#include "stakka/vector/CandidateMasks.h"

#include <stdexcept>

namespace stakka {

// Works out which landings a board code and a piece allow and what each leads to, as a mask with
// one bit per action and an outcome for each set bit. The table for a width is built on the first
// call here and shared by its callers. Entries live in pages made by makePage, measure fills an
// entry by playing it, and packed has all of them filled and copies them into flat arrays. Pages
// and simulator have separate locks, while finished work is published through atomics.
template <int Width>
CandidateMasksOf<Width>& CandidateMasksOf<Width>::shared() {
    static CandidateMasksOf table;
    return table;
}

template <int Width>
typename CandidateMasksOf<Width>::Entry* CandidateMasksOf<Width>::makePage(
    std::atomic<Entry*>& slot) {
    std::lock_guard hold(pageLock);
    // Looks again under the lock, as another thread may have made the page while this one waited.
    if (Entry* made = slot.load(std::memory_order_acquire)) return made;
    // The owners' list may grow and move its pointers, but the arrays stay put, so published
    // addresses remain valid.
    pageOwners.push_back(std::make_unique<Entry[]>(PAGEENTRIES));
    slot.store(pageOwners.back().get(), std::memory_order_release);
    return pageOwners.back().get();
}

template <int Width>
void CandidateMasksOf<Width>::fill() {
    for (int code = 0; code < CODES; ++code)
        for (int type = 0; type < TYPES; ++type) at(code, type);
}

template <int Width>
const typename CandidateMasksOf<Width>::Packed& CandidateMasksOf<Width>::packed() {
    // Other callers wait for the first to finish; if it throws, the next call tries again from the
    // start.
    std::call_once(packOnce, [this] {
        fill();
        const auto count = static_cast<std::size_t>(CODES) * TYPES;
        packedTable.masks.resize(count);
        packedTable.outcomes.resize(count * ACTIONS + 1);
        for (std::size_t e = 0; e < count; ++e) {
            const Entry& entry = entryAt(e);
            const Mask mask = entry.mask.load(std::memory_order_acquire) & ~KNOWN;
            if (mask == 0)
                throw std::logic_error("a board and piece of the table with no candidate");
            packedTable.masks[e] = mask;
            for (std::size_t action = 0; action < ACTIONS; ++action) {
                const bool candidate = ((mask >> action) & 1u) != 0;
                // A real outcome equal to the mark could not be told from an action that is no
                // candidate.
                if (candidate && entry.outcomes[action] == Packed::NONE)
                    throw std::logic_error("a landing's outcome is the table's mark of none");
                packedTable.outcomes[e * ACTIONS + action] =
                    candidate ? entry.outcomes[action] : Packed::NONE;
            }
        }
    });
    return packedTable;
}

template <int Width>
typename CandidateMasksOf<Width>::Mask CandidateMasksOf<Width>::measure(Entry& entry, int code,
                                                                        int type) {
    std::lock_guard hold(simulatorLock);
    // A thread that waited for the lock may find the entry already measured.
    if (const Mask known = entry.mask.load(std::memory_order_acquire); (known & KNOWN) != 0)
        return known & ~KNOWN;
    if (!simulator) {
        simulator = std::make_unique<PlacementSimulator>(WIDTH);
        if (simulator->codes() != CODES || simulator->types() != TYPES)
            throw std::logic_error("the built game does not have the expected codes and pieces");
    }
    Mask mask = 0;
    for (const Placement& placement : simulator->candidates(code, type)) {
        const int action = GEOMETRY.action(placement.rot, placement.mov);
        // More rows would spill out of the outcome's row bits.
        if (placement.rows < 0 || placement.rows >= 1 << ROWBITS)
            throw std::logic_error("a landing removed more rows than an outcome holds");
        mask |= Mask{1} << action;
        // The next board's code sits in the low CODEBITS bits and the rows removed above it.
        entry.outcomes[static_cast<std::size_t>(action)] = static_cast<Outcome>(
            placement.next | static_cast<unsigned>(placement.rows) << CODEBITS);
    }
    // Comes after the outcomes, which readers may use once they see KNOWN; if anything throws
    // earlier, the entry stays unknown and can be measured again.
    entry.mask.store(mask | KNOWN, std::memory_order_release);
    return mask;
}

// The member bodies are in this source file, so a width not listed here would fail to link.
template class CandidateMasksOf<6>;
template class CandidateMasksOf<7>;
template class CandidateMasksOf<8>;
template class CandidateMasksOf<9>;
template class CandidateMasksOf<10>;

}  // namespace stakka

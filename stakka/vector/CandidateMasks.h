// The game as a table: for every board code (the bottom CODEDROWS rows, bit k = cell FIRSTCODED +
// k, the only cells a landing can leave filled) and piece type, which actions rot * WIDTH + column
// are candidates (the piece pushed to the left wall, turned rot times and shifted right column
// times reaches that column) and, for each, the board code the landing leaves and the rows the
// height limit removes. Each entry is played once through the engine, on first demand or when a
// batch fills the whole table, and then read without a lock from any thread. Every size follows
// from WIDTH: codes of 2 * WIDTH bits, 4 * WIDTH actions. One table per width of well (6 to 10
// columns, CandidateMasksOf<W>); CandidateMasks is that of the built well.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "stakka/analysis/PlacementSimulator.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/pieces/TwoSource.h"

namespace stakka {

template <int Width>
class CandidateMasksOf {
  public:
    static constexpr BoardGeometry GEOMETRY{Width};  // the well of this table
    static constexpr int WIDTH = GEOMETRY.width();
    static constexpr int HEIGHT = BoardGeometry::HEIGHT;
    static constexpr int CODEDROWS = BoardGeometry::CODEDROWS;  // rows a landing can leave filled
    static constexpr int CODEBITS = GEOMETRY.codeBits();        // bits of a board code
    static constexpr int CODES = static_cast<int>(GEOMETRY.codes());  // board codes
    static constexpr int TYPES = TwoSource::PIECETYPES;  // piece types of the small-piece set
    static constexpr int ROTATIONS = BoardGeometry::ROTATIONS;
    static constexpr int ACTIONS = GEOMETRY.actions();
    static constexpr int CELLS = GEOMETRY.cells();
    static constexpr int FIRSTCODED = GEOMETRY.firstCodedCell();  // cell of bit 0 of the code
    static constexpr int ROWBITS = 4;                             // bits of the rows of one landing

    // Bit a set when action a is a candidate; the top bit is the table's own mark.
    using Mask = std::conditional_t<(ACTIONS < 32), std::uint32_t, std::uint64_t>;
    // What a candidate does: the code it leaves in the low CODEBITS bits, the rows above them.
    using Outcome = std::conditional_t<(CODEBITS + ROWBITS <= 16), std::uint16_t, std::uint32_t>;
    static int nextOf(Outcome outcome) { return static_cast<int>(outcome & (CODES - 1)); }
    static int rowsOf(Outcome outcome) { return static_cast<int>(outcome >> CODEBITS); }

    // The candidates of one (code, type) and their outcomes, indexed by action (an entry for an
    // action that is not a candidate is 0).
    struct Candidates {
        Mask mask;
        const Outcome* outcomes;
    };

    // The table every game of the process shares.
    static CandidateMasksOf& shared();

    CandidateMasksOf() = default;
    CandidateMasksOf(const CandidateMasksOf&) = delete;
    CandidateMasksOf& operator=(const CandidateMasksOf&) = delete;

    // code must lie in 0 .. CODES - 1 and type in 0 .. TYPES - 1.
    Candidates at(int code, int type) {
        Entry& entry = entryAt(static_cast<std::size_t>(code * TYPES + type));
        const Mask mask = entry.mask.load(std::memory_order_acquire);
        return {(mask & KNOWN) != 0 ? mask & ~KNOWN : measure(entry, code, type),
                entry.outcomes.data()};
    }
    // Bit a is set when action a is a candidate. code and type as for at().
    Mask of(int code, int type) { return at(code, type).mask; }
    // Plays every entry that has not been played yet (all of them take some 50 ms here), so that
    // no later look-up waits for the engine.
    void fill();

    // The whole table in two plain arrays, for a loop over many games: masks[e] and the ACTIONS
    // outcomes from outcomes[e * ACTIONS] of entry e = code * TYPES + type, without the mark, and
    // NONE as the outcome of an action that is not a candidate (every entry has one). Made once,
    // from every entry played (fill()), on the first call from any thread. The outcomes hold one
    // more at the end, so that a four-byte read of the last stays inside.
    struct Packed {
        static constexpr Outcome NONE = std::numeric_limits<Outcome>::max();
        std::vector<Mask> masks;
        std::vector<Outcome> outcomes;
    };
    const Packed& packed();

    // Writes the ACTIONS bits of a mask as ACTIONS bytes of 0 or 1 (bool, or int8 as numpy's
    // masks).
    template <typename Byte>
    static void spread(Mask mask, Byte* cells) {
        spreadBits<ACTIONS>(mask, cells);
    }
    // Writes the board of a code, CELLS bytes of 0 or 1, row 0 at the top.
    template <typename Byte>
    static void board(int code, Byte* cells) {
        static_assert(sizeof(Byte) == 1);
        std::memset(cells, 0, FIRSTCODED);
        spreadBits<CODEBITS>(static_cast<std::uint64_t>(code), cells + FIRSTCODED);
    }

  private:
    static constexpr Mask KNOWN = Mask{1} << (8 * sizeof(Mask) - 1);  // an entry that was played
    static_assert(ACTIONS < 8 * static_cast<int>(sizeof(Mask)));

    // One cache line for the built width (three at ten columns): the mark and mask, then the
    // outcomes. The outcomes are
    // written before the mask is published with a release store and never again.
    struct alignas(64) Entry {
        std::atomic<Mask> mask{0};
        std::array<Outcome, ACTIONS> outcomes{};
    };

    Mask measure(Entry& entry, int code, int type);

    // For each byte value, eight bytes of 0 or 1, byte i holding bit i.
    static constexpr std::array<std::uint64_t, 256> BYTESOF = [] {
        std::array<std::uint64_t, 256> table{};
        for (std::size_t value = 0; value < table.size(); ++value)
            for (int bit = 0; bit < 8; ++bit)
                table[value] |= static_cast<std::uint64_t>((value >> bit) & 1u) << (8 * bit);
        return table;
    }();

    // Bits 0 .. Bits - 1 of value as Bits bytes.
    template <int Bits, typename Byte>
    static void spreadBits(std::uint64_t value, Byte* cells) {
        static_assert(sizeof(Byte) == 1);
        for (int part = 0; part < Bits / 8; ++part) {
            const std::uint64_t bytes = BYTESOF[(value >> (8 * part)) & 0xff];
            std::memcpy(cells + 8 * part, &bytes, 8);
        }
        if constexpr (Bits % 8 != 0) {
            const std::uint64_t bytes = BYTESOF[(value >> (Bits / 8 * 8)) & 0xff];
            std::memcpy(cells + Bits / 8 * 8, &bytes, Bits % 8);
        }
    }

    // The tables of 9 and 10 columns (250 MB and 1 GB whole) keep their entries in pages made on
    // first use, so that a process holds only the part its games meet; the others are one array.
    static constexpr bool PAGED = CODES > (1 << 16);
    static constexpr std::size_t PAGEENTRIES = 64;
    static constexpr std::size_t PAGES =
        (static_cast<std::size_t>(CODES) * TYPES + PAGEENTRIES - 1) / PAGEENTRIES;

    Entry& entryAt(std::size_t index) {
        if constexpr (PAGED) {
            std::atomic<Entry*>& slot = pages[index / PAGEENTRIES];
            Entry* page = slot.load(std::memory_order_acquire);
            if (page == nullptr) [[unlikely]]
                page = makePage(slot);
            return page[index % PAGEENTRIES];
        } else {
            return entries[index];
        }
    }
    // The page of a slot that holds none yet, made (or found made by another thread) under
    // pageLock and published with a release store.
    Entry* makePage(std::atomic<Entry*>& slot);

    std::unique_ptr<Entry[]> entries =
        PAGED ? nullptr : std::make_unique<Entry[]>(static_cast<std::size_t>(CODES) * TYPES);
    std::unique_ptr<std::atomic<Entry*>[]> pages =
        PAGED ? std::make_unique<std::atomic<Entry*>[]>(PAGES) : nullptr;
    std::mutex pageLock;                               // guards pageOwners
    std::vector<std::unique_ptr<Entry[]>> pageOwners;  // the pages made, in the order made
    std::once_flag packOnce;  // guards packedTable, written once and then only read
    Packed packedTable;
    std::mutex simulatorLock;                       // guards simulator
    std::unique_ptr<PlacementSimulator> simulator;  // built on the first miss
};

using CandidateMasks = CandidateMasksOf<ContourStakka::FULLWIDTH>;

extern template class CandidateMasksOf<6>;
extern template class CandidateMasksOf<7>;
extern template class CandidateMasksOf<8>;
extern template class CandidateMasksOf<9>;
extern template class CandidateMasksOf<10>;

}  // namespace stakka

// Which placements of a piece are candidates on a board: for every board code (the bottom two rows,
// bit k = cell 12 + k, the only cells a landing can leave filled) and piece type, a bit per action
// rot * width + column, set when the piece pushed to the left wall, turned rot times and shifted
// right column times reaches that column. Each entry is played once through the engine, on first
// demand, and then read without a lock from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "stakka/analysis/PlacementSimulator.h"

namespace stakka {

class CandidateMasks {
  public:
    static constexpr int CODES = 1 << 12;  // board codes
    static constexpr int TYPES = 5;        // piece types of the small-piece set
    static constexpr int ROTATIONS = 4;
    static constexpr int WIDTH = 6;
    static constexpr int ACTIONS = ROTATIONS * WIDTH;

    // The table every game of the process shares.
    static CandidateMasks& shared();

    CandidateMasks() = default;
    CandidateMasks(const CandidateMasks&) = delete;
    CandidateMasks& operator=(const CandidateMasks&) = delete;

    // Bit a is set when action a is a candidate. code and type must lie inside the game.
    std::uint32_t of(int code, int type) {
        const std::uint32_t entry =
            masks[static_cast<std::size_t>(code * TYPES + type)].load(std::memory_order_acquire);
        return (entry & KNOWN) != 0 ? entry & ~KNOWN : measure(code, type);
    }

    // Writes the ACTIONS bits of a mask as ACTIONS bools.
    static void spread(std::uint32_t mask, bool* cells) {
        for (int part = 0; part < ACTIONS / 8; ++part) {
            const std::uint64_t bytes = BYTESOF[(mask >> (8 * part)) & 0xff];
            std::memcpy(cells + 8 * part, &bytes, 8);
        }
    }

  private:
    static constexpr std::uint32_t KNOWN = 1u << 31;  // marks an entry that has been played

    std::uint32_t measure(int code, int type);

    // For each byte value, eight bytes of 0 or 1, byte i holding bit i.
    static constexpr std::array<std::uint64_t, 256> BYTESOF = [] {
        std::array<std::uint64_t, 256> table{};
        for (std::size_t value = 0; value < table.size(); ++value)
            for (int bit = 0; bit < 8; ++bit)
                table[value] |= static_cast<std::uint64_t>((value >> bit) & 1u) << (8 * bit);
        return table;
    }();
    static_assert(ACTIONS % 8 == 0);

    std::array<std::atomic<std::uint32_t>, static_cast<std::size_t>(CODES* TYPES)> masks{};
    std::mutex simulatorLock;                       // guards simulator
    std::unique_ptr<PlacementSimulator> simulator;  // built on the first miss
};

}  // namespace stakka

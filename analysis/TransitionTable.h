// The game as a decision process: for every board code (the bottom two rows, bit k = cell 12 + k)
// and every piece type, the list of placements the player may choose, each with the rows it
// removes and the board code it leaves. Lists keep the player's candidate order (rotation
// ascending, then column ascending), so "the first candidate" means the same as for the player.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace stakka {

// One candidate placement and its deterministic outcome.
struct Placement {
    std::int8_t rot = 0;     // quarter turns clockwise from rotation 0
    std::int8_t mov = 0;     // columns moved right from the left wall (the column reached)
    std::int8_t rows = 0;    // rows the height limit removed at this landing
    std::uint16_t next = 0;  // board code after the landing
    friend bool operator==(const Placement&, const Placement&) = default;
};

class TransitionTable {
  public:
    // An empty table over codes board codes and types piece types (both at least 1).
    TransitionTable(int codes, int types);

    int codes() const { return noCodes; }
    int types() const { return noTypes; }

    // Appends a candidate to the list of (code, type); its next code must lie inside the table.
    // Throws std::out_of_range for a code, type or next code outside the table.
    void add(int code, int type, Placement placement);
    // The candidates of (code, type) in insertion order; empty outside the table.
    std::span<const Placement> candidates(int code, int type) const;
    // Candidates over all codes and types.
    std::size_t size() const;

    // Which of the candidates of (code, type) a player may play: candidates itself or a part of it.
    using Playable = std::function<std::span<const Placement>(
        int code, int type, std::span<const Placement> candidates)>;

    // Board codes reachable from start by any sequence of pieces and playable placements, start
    // included, in ascending order. Empty for a start outside the table.
    std::vector<int> reachableFrom(int start, const Playable& playable) const;
    // The same with every candidate playable.
    std::vector<int> reachableFrom(int start) const;

  private:
    std::size_t slot(int code, int type) const;

    int noCodes;
    int noTypes;
    std::vector<std::vector<Placement>> lists;  // codes x types, code-major
};

}  // namespace stakka

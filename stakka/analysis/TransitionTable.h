// The game as a decision process: for every board code (the bottom two rows of a well `width`
// columns wide, bit k = cell (HEIGHT - 2) * width + k) and every piece type, the list of
// placements the player may choose, each with the rows it removes and the board code it leaves.
// Lists keep the player's candidate order (rotation ascending, then column ascending), so "the
// first candidate" means the same as for the player. The lists lie end to end in one array, so
// that a table of the widest well (2^20 codes, about 180 million placements) stays compact.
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
    std::uint32_t next = 0;  // board code after the landing
    friend bool operator==(const Placement&, const Placement&) = default;
};

class TransitionTable {
  public:
    // An empty table over codes board codes and types piece types (both at least 1).
    TransitionTable(int codes, int types);
    // A table given whole: the candidates of (code, type) are entries[begin[s]] to
    // entries[begin[s + 1] - 1], s = code * types + type. Throws std::invalid_argument unless
    // begin holds codes * types + 1 ascending offsets from 0 to entries.size(), and
    // std::out_of_range for a next code outside the table.
    TransitionTable(int codes, int types, std::vector<std::uint32_t> begin,
                    std::vector<Placement> entries);

    int codes() const { return noCodes; }
    int types() const { return noTypes; }

    // Appends a candidate to the list of (code, type); its next code must lie inside the table.
    // Throws std::out_of_range for a code, type or next code outside the table. Each call moves
    // the lists after (code, type): meant for small tables; a large one is given whole.
    void add(int code, int type, Placement placement);
    // The candidates of (code, type) in insertion order; empty outside the table.
    std::span<const Placement> candidates(int code, int type) const;
    // Candidates over all codes and types.
    std::size_t size() const { return entries.size(); }
    // Bytes of memory the lists take.
    std::size_t bytes() const;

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
    std::vector<std::uint32_t> begin;  // codes x types + 1 offsets into entries, code-major
    std::vector<Placement> entries;    // every list, one after the other
};

}  // namespace stakka

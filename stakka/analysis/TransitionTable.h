// The game as a decision process: for every board code (the bottom two rows of a well `width`
// columns wide, bit k = cell (HEIGHT - 2) * width + k) and every piece type, the list of
// placements the player may choose, each with the rows it removes and the board code it leaves.
// Lists keep the player's candidate order (rotation ascending, then column ascending), so "the
// first candidate" means the same as for the player. The lists lie in one array in slot order
// (s = code * types + type), each at its own offset: end to end in a table given whole, or each
// in a stretch of room for every rotation at every column in a table built by the threads of
// PlacementSimulator, which fill their stretches in place (the stretches are over 90% full).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
    // Room for placements, allocated and not written: a large table's storage is first written
    // by the threads that fill it. Placements are written into it before they are read.
    struct Release {
        std::size_t count = 0;
        void operator()(Placement* room) const {
            std::allocator<Placement>().deallocate(room, count);
        }
    };
    using Storage = std::unique_ptr<Placement[], Release>;
    static Storage storage(std::size_t count);

    // An empty table over codes board codes and types piece types (both at least 1).
    TransitionTable(int codes, int types);
    // A table given whole: the candidates of (code, type) are entries[begin[s]] to
    // entries[begin[s + 1] - 1], s = code * types + type. Throws std::invalid_argument unless
    // begin holds codes * types + 1 ascending offsets from 0 to entries.size(), and
    // std::out_of_range for a next code outside the table.
    TransitionTable(int codes, int types, std::vector<std::uint32_t> begin,
                    const std::vector<Placement>& entries);
    // A table whose list s is the first counts[s] of stride entries at s * stride of storage
    // (codes * types * stride entries, those past a count never read). Throws as above when
    // counts does not hold codes * types counts of at most stride, or a next code lies outside.
    TransitionTable(int codes, int types, int stride, std::vector<std::uint8_t> counts,
                    Storage storage);

    int codes() const { return noCodes; }
    int types() const { return noTypes; }

    // Appends a candidate to the list of (code, type); its next code must lie inside the table.
    // Throws std::out_of_range for a code, type or next code outside the table. Each call moves
    // the lists after (code, type): meant for small tables; a large one is given whole.
    void add(int code, int type, Placement placement);
    // The candidates of (code, type) in insertion order; empty outside the table. Inline: the
    // learners on the table ask for a list every landing.
    std::span<const Placement> candidates(int code, int type) const {
        if (code < 0 || code >= noCodes || type < 0 || type >= noTypes) return {};
        const std::size_t s = slot(code, type);
        return {entries.get() + first[s], count[s]};
    }
    // Candidates over all codes and types.
    std::size_t size() const { return listed; }
    // Bytes of memory the lists take.
    std::size_t bytes() const;

    // Which of the candidates of (code, type) a player may play: candidates itself or a part of
    // it, valid until the next call on the same thread (a shared search calls it from several
    // threads at once).
    using Playable = std::function<std::span<const Placement>(
        int code, int type, std::span<const Placement> candidates)>;

    // Board codes reachable from start by any sequence of pieces and playable placements, start
    // included, in ascending order. Empty for a start outside the table. On a large table the
    // search is shared by `threads` threads (0: one per processor); the answer is the same.
    std::vector<int> reachableFrom(int start, const Playable& playable, int threads = 1) const;
    // The same with every candidate playable.
    std::vector<int> reachableFrom(int start, int threads = 1) const;

  private:
    std::size_t slot(int code, int type) const {
        return static_cast<std::size_t>(code) * static_cast<std::size_t>(noTypes) +
               static_cast<std::size_t>(type);
    }
    void checkNextCodes() const;

    int noCodes;
    int noTypes;
    std::vector<std::uint32_t> first;  // per slot (code-major), its list's offset into entries
    std::vector<std::uint8_t> count;   // per slot, its list's length
    Storage entries;
    std::size_t stored = 0;  // entries held, lists and room
    std::size_t listed = 0;  // candidates over all lists
};

}  // namespace stakka

// Plays placements through the game engine, the way the player rates its candidates: a simulation
// game over a small-piece set, as wide as the well being studied, loaded with a board whose bottom
// two rows hold a board code and whose upper rows are empty (the only boards a landing can leave),
// and the rotation-0 piece of a type; the piece is pushed to the left wall, turned, shifted right
// and dropped until it lands. One simulator plays on one thread; build() runs one per thread.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "stakka/analysis/TransitionTable.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/pieces/TwoSource.h"

namespace stakka {

class PlacementSimulator {
  public:
    // What one placement did.
    struct Outcome {
        int column = 0;  // column the piece box reached (getXPos after the landing)
        int rows = 0;    // rows removed by the height limit (minus the reward / ROWPENALTY)
        int next = 0;    // board code after the landing
    };

    // A simulator of a well width columns wide. A width outside ContourStakka::MINFULLWIDTH to
    // MAXFULLWIDTH throws std::invalid_argument, with the engine's message naming the range.
    explicit PlacementSimulator(int width = ContourStakka::FULLWIDTH);
    PlacementSimulator(const PlacementSimulator&) = delete;
    PlacementSimulator& operator=(const PlacementSimulator&) = delete;

    int width() const { return geometry.width(); }
    int types() const { return noTypes; }
    int codes() const { return static_cast<int>(geometry.codes()); }
    // The most candidates one (code, type) can have: every rotation at every column.
    int mostCandidates() const { return BoardGeometry::ROTATIONS * geometry.width(); }

    // Plays one placement: rot quarter turns clockwise, mov moves right. Throws
    // std::out_of_range for a code or type outside the game, and std::logic_error when the
    // landing leaves a filled cell above the coded rows.
    Outcome play(int code, int type, int rot, int mov);
    // The player's candidates of (code, type): rotations 0 to 3, moves 0 to width - 1, in that
    // order, leaving out a try whose piece did not reach the column asked for.
    std::vector<Placement> candidates(int code, int type);
    // Every candidate of every board code and piece type, played on `threads` simulators of this
    // width at once (0: one per processor the machine has); the table is the same for every
    // thread count. Throws what play throws.
    TransitionTable build(int threads = 0);

    // The board of a code, width x height cells as the game lays them out.
    std::unique_ptr<bool[]> boardOf(int code) const;
    // The code of a board's bottom two rows; bit k is cell (height - 2) * width + k.
    int codeOf(std::span<const bool> board) const;

  private:
    static constexpr int FRESHGAMEEVERY = 9000;  // landings before the game's own counter ends it

    // The simulation game, fresh when `landings` more would take it past FRESHGAMEEVERY.
    ContourStakka& simulationGame(int landings);
    // play on the given game, its lock held or not, over cells holding the board to play on.
    Outcome playOn(ContourStakka& sim, std::span<bool> cells, int type, int rot, int mov);
    // Writes the candidates of (code, type) into out (mostCandidates() entries) and returns
    // their count.
    std::size_t fillCandidates(int code, int type, Placement* out);

    TwoSource source;
    const BoardGeometry geometry;                // after source, whose engine checks the width
    std::vector<const Tetromino*> rotationZero;  // per type, owned by source
    // The board the simulation game plays on, then the board of the code being listed; outlives
    // the game.
    std::unique_ptr<bool[]> scratch;
    std::unique_ptr<ContourStakka> game;
    int landingsOnGame = 0;
    int noTypes = 0;
};

}  // namespace stakka

// Plays placements through the game engine, the way the player rates its candidates: a simulation
// game over a small-piece set, loaded with a board whose bottom two rows hold a board code and
// whose upper rows are empty (the only boards a landing can leave), and the rotation-0 piece of a
// type; the piece is pushed to the left wall, turned, shifted right and dropped until it lands.
#pragma once

#include <memory>
#include <vector>

#include "stakka/game/ContourStakka.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/analysis/TransitionTable.h"

namespace stakka {

class PlacementSimulator {
  public:
    // What one placement did.
    struct Outcome {
        int column = 0;  // column the piece box reached (getXPos after the landing)
        int rows = 0;    // rows removed by the height limit (minus the reward / ROWPENALTY)
        int next = 0;    // board code after the landing
    };

    PlacementSimulator();
    PlacementSimulator(const PlacementSimulator&) = delete;
    PlacementSimulator& operator=(const PlacementSimulator&) = delete;

    int types() const { return noTypes; }
    int codes() const { return 1 << codedCells; }

    // Plays one placement: rot quarter turns clockwise, mov moves right. Throws
    // std::out_of_range for a code or type outside the game, and std::logic_error when the
    // landing leaves a filled cell above the coded rows.
    Outcome play(int code, int type, int rot, int mov);
    // The player's candidates of (code, type): rotations 0 to 3, moves 0 to width - 1, in that
    // order, leaving out a try whose piece did not reach the column asked for.
    std::vector<Placement> candidates(int code, int type);
    // Every candidate of every board code and piece type.
    TransitionTable build();

    // The board of a code, width x height cells as the game lays them out.
    std::unique_ptr<bool[]> boardOf(int code) const;
    // The code of a board's bottom two rows; bit k is cell (height - 2) * width + k.
    int codeOf(std::span<const bool> board) const;

  private:
    static constexpr int ROTATIONS = 4;
    static constexpr int FRESHGAMEEVERY = 9000;  // landings before the game's own counter ends it

    ContourStakka& simulationGame();

    TwoSource source;
    std::vector<const Tetromino*> rotationZero;  // per type, owned by source
    std::unique_ptr<bool[]> scratch;  // the board the simulation game plays on; outlives it
    std::unique_ptr<ContourStakka> game;
    int landingsOnGame = 0;
    int width = 0;
    int height = 0;
    int noTypes = 0;
    int codedCells = 0;  // cells of the bottom two rows
    int firstCoded = 0;  // index of the first of them
};

}  // namespace stakka

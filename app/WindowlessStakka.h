// The program's entry class: builds the one real game and the one learning player of the process
// and runs the fixed training script. The class is never instantiated; its state is the two fields.
#pragma once

#include <memory>
#include <span>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/game/StakkaGame.h"

namespace stakka {

class WindowlessStakka {
  public:
    WindowlessStakka() = delete;

    // Builds the game and the player, starts the player's thread, makes it active, trains 150
    // games with exploration and 50 without, and returns. Arguments are ignored. The player's
    // thread goes on playing and idling afterwards.
    static void main(std::span<char*> args);

    // Blocks while the player's thread lives, which is until the process is stopped from outside.
    static void awaitPlayer();

    // Set once by main and never cleared. The game is declared first so that it outlives the
    // player, which borrows it. The player is held as the learning player itself, whose thread
    // awaitPlayer joins; the training script uses it only through the player contract.
    static std::unique_ptr<StakkaGame> theGame;
    static std::unique_ptr<ContourRLGuru> thePlayer;
};

}  // namespace stakka

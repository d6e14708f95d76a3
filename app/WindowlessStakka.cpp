// The training script of the program: one game, one player, 150 games with exploration and 50
// without, all asked of the player through its contract.
#include "WindowlessStakka.h"

#include "stakka/agent/StakkaPlayer.h"
#include "stakka/game/ContourStakka.h"

namespace stakka {

std::unique_ptr<StakkaGame> WindowlessStakka::theGame;
std::unique_ptr<ContourRLGuru> WindowlessStakka::thePlayer;

void WindowlessStakka::main(std::span<char*> /*args*/) {
    theGame = std::make_unique<ContourStakka>();
    thePlayer = std::make_unique<ContourRLGuru>(*theGame);
    StakkaPlayer& player = *thePlayer;
    player.start();
    player.toggleActive();
    player.train(150);
    player.toggleExploring();
    player.train(50);
}

void WindowlessStakka::awaitPlayer() { thePlayer->join(); }

}  // namespace stakka

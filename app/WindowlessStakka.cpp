#include "stakka/app/WindowlessStakka.h"

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/platform/Thread.h"

namespace stakka {

std::unique_ptr<StakkaGame> WindowlessStakka::theGame;
std::unique_ptr<StakkaPlayer> WindowlessStakka::thePlayer;

void WindowlessStakka::main(std::span<char*> /*args*/) {
    theGame = std::make_unique<ContourStakka>();
    thePlayer = std::make_unique<ContourRLGuru>(*theGame);
    thePlayer->start();
    thePlayer->toggleActive();
    thePlayer->train(150);
    thePlayer->toggleExploring();
    thePlayer->train(50);
}

void WindowlessStakka::awaitPlayer() {
    if (auto* thread = dynamic_cast<Thread*>(thePlayer.get())) thread->join();
}

}  // namespace stakka

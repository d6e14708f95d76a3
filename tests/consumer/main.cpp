// Builds a game and a player from the installed headers and plays a few decisions on it.
#include <stakka/agent/ContourRLGuru.h>
#include <stakka/game/ContourStakka.h>

#include <cstdlib>
#include <iostream>

int main() {
    stakka::ContourStakka game;
    stakka::ContourRLGuru player(game);
    for (int i = 0; i < 100; ++i) player.respond();
    if (player.STATEACTIONSPACE != 491520 || game.getWidth() != 6) return EXIT_FAILURE;
    std::cout << "consumer: 100 decisions on a " << game.getWidth() << " x " << game.getHeight()
              << " well\n";
    return EXIT_SUCCESS;
}

// The training sample behind the profile-guided build: a short seeded training run, exploring
// games then greedy ones, played by the instrumented engine so that the compiler learns which
// paths a real run takes; landings on wider wells, so that the engine's general path, which
// they take, counts as run and is not optimised for size; and a game each of the sub-well player
// on wells of eight and ten columns, whose decisions take the player's wide-well path (the
// whole-well landings and the merge). It writes its score logs into the folder it is given.
//
//   stakka-profile-sample FOLDER
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "stakka/agent/TrainingRun.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/pieces/TwoSource.h"

namespace {

// Landings on a real game of every width beside the built one, through every rotation and column.
void landOnWiderWells() {
    for (int width = stakka::ContourStakka::FULLWIDTH + 1;
         width <= stakka::ContourStakka::MAXFULLWIDTH; ++width) {
        auto set = std::make_unique<stakka::TwoSource>();
        set->seed(static_cast<std::uint32_t>(width));
        stakka::ContourStakka game(std::move(set), width);
        for (int landing = 0; landing < 50000; ++landing) {
            if (game.isDead()) game.restartStakka();
            stakka::PlacementMoves::play(game, landing % 4, landing / 4 % width);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: stakka-profile-sample FOLDER\n";
        return 2;
    }
    stakka::TrainingRun::Settings settings;
    settings.seed = 1;
    settings.exploreGames = 16;
    settings.greedyGames = 4;
    settings.player.scoreLog = std::filesystem::path(argv[1]) / "profile-sample-scores.log";
    stakka::TrainingRun run(settings);
    const auto games = run.run();
    landOnWiderWells();
    std::size_t wideGames = 0;
    for (const int width : {8, 10}) {
        stakka::TrainingRun::Settings wide;
        wide.seed = 2;
        wide.width = width;
        wide.exploreGames = 1;
        wide.greedyGames = 0;
        wide.player.scoreLog = std::filesystem::path(argv[1]) /
                               ("profile-sample-scores-" + std::to_string(width) + ".log");
        stakka::TrainingRun wideRun(wide);
        wideGames += wideRun.run().size();
    }
    std::cout << "profile sample: " << games.size() << " games, " << wideGames
              << " on wider wells\n";
    return games.size() == 20 && wideGames == 2 ? 0 : 1;
}

// The training sample behind the profile-guided build: a short seeded training run, exploring
// games then greedy ones, played by the instrumented engine so that the compiler learns which
// paths a real run takes. It writes its score log into the folder it is given.
//
//   stakka-profile-sample FOLDER
#include <cstdio>
#include <filesystem>
#include <iostream>
#include "stakka/agent/TrainingRun.h"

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
    std::cout << "profile sample: " << games.size() << " games\n";
    return games.size() == 20 ? 0 : 1;
}

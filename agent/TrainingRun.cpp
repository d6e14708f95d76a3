// The seeded training script.
#include "stakka/agent/TrainingRun.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "stakka/agent/SettingDescriptor.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {

namespace {

const TrainingRun::Settings& checked(const TrainingRun::Settings& settings) {
    if (const auto problem = settings.problem()) throw std::invalid_argument(*problem);
    return settings;
}

}  // namespace

std::optional<std::string> TrainingRun::Settings::rangeProblem() const {
    for (const SettingDescriptor& setting : SettingDescriptor::all()) {
        if (!setting.allows(setting.get(*this))) return setting.refusal();
    }
    // Games are numbered through every phase, so all of them together must have a number.
    const long long total = static_cast<long long>(exploreGames) + greedyGames + evalGames;
    if (total > std::numeric_limits<int>::max())
        return "explore, greedy and eval games must be at most " +
               std::to_string(std::numeric_limits<int>::max()) + " in all";
    return std::nullopt;
}

std::optional<std::string> TrainingRun::Settings::problem() const {
    if (auto problem = rangeProblem()) return problem;
    constexpr int pieceTypes = TwoSource::XORBLOCK + 1;  // the small-piece set's five types
    return ContourRLGuru::tableProblem(width, player.codedWidth, pieceTypes);
}

// Distinct streams of one run's seed, so that the piece set and the player never share draws.
std::uint64_t TrainingRun::pieceSeed(std::uint64_t seed) {
    return RandomStream::childSeed(seed, "pieces");
}

std::uint64_t TrainingRun::playerSeed(std::uint64_t seed) {
    return RandomStream::childSeed(seed, "player");
}

TrainingRun::TrainingRun(const Settings& runSettings) : settings(checked(runSettings)) {
    auto pieces = std::make_unique<TwoSource>();
    pieces->seed(pieceSeed(settings.seed));
    realGame = std::make_unique<ContourStakka>(std::move(pieces), settings.width);
    PlayerSettings playerSettings = settings.player;
    playerSettings.seed = playerSeed(settings.seed);
    learner = std::make_unique<ContourRLGuru>(*realGame, playerSettings);
}

void TrainingRun::interrupt() {
    stopRequested = true;
    learner->interruptTraining();
}

void TrainingRun::play(int games) {
    // train(1) returns after one finished game, or mid-game once interrupt() has asked it to.
    for (int i = 0; i < games && !stopRequested; ++i) learner->train(1);
}

std::vector<GameRecord> TrainingRun::run(const ContourRLGuru::GameListener& listener) {
    std::vector<GameRecord> records;
    learner->setGameListener([&](const GameRecord& record) {
        records.push_back(record);
        if (listener) listener(record);
    });
    play(settings.exploreGames);
    if (learner->isExploring()) learner->toggleExploring();
    play(settings.greedyGames);
    if (learner->isLearning()) learner->toggleLearning();
    play(settings.evalGames);
    learner->setGameListener({});
    return records;
}

}  // namespace stakka

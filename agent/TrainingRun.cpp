// The seeded training script.
#include "stakka/agent/TrainingRun.h"

#include <array>
#include <stdexcept>

#include "stakka/pieces/TwoSource.h"

namespace stakka {

namespace {

// Distinct streams of one run's seed, so that the piece set and the player never share draws.
constexpr std::uint32_t PIECESTREAM = 1;
constexpr std::uint32_t PLAYERSTREAM = 2;

std::seed_seq sequenceOf(std::uint64_t seed, std::uint32_t stream) {
    return std::seed_seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                         stream};
}

const TrainingRun::Settings& checked(const TrainingRun::Settings& settings) {
    if (const auto problem = settings.problem()) throw std::invalid_argument(*problem);
    return settings;
}

}  // namespace

std::optional<std::string> TrainingRun::Settings::problem() const {
    if (exploreGames < 0) return "explore games must be a whole number of at least 0";
    if (greedyGames < 0) return "greedy games must be a whole number of at least 0";
    if (evalGames < 0) return "eval games must be a whole number of at least 0";
    return player.problem();
}

std::seed_seq TrainingRun::pieceSeeds(std::uint64_t seed) { return sequenceOf(seed, PIECESTREAM); }

std::uint64_t TrainingRun::playerSeed(std::uint64_t seed) {
    std::seed_seq sequence = sequenceOf(seed, PLAYERSTREAM);
    std::array<std::uint32_t, 2> words{};
    sequence.generate(words.begin(), words.end());
    return (static_cast<std::uint64_t>(words[1]) << 32) | words[0];
}

TrainingRun::TrainingRun(const Settings& runSettings) : settings(checked(runSettings)) {
    auto pieces = std::make_unique<TwoSource>();
    std::seed_seq sequence = pieceSeeds(settings.seed);
    pieces->seed(sequence);
    realGame = std::make_unique<ContourStakka>(std::move(pieces));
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

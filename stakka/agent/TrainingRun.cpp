// The seeded training script.
#include "stakka/agent/TrainingRun.h"

#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include "stakka/agent/ScoreLogFile.h"
#include "stakka/agent/SettingDescriptor.h"
#include "stakka/agent/ValueTableFile.h"
#include "stakka/pieces/TwoSource.h"
#include "stakka/platform/MemoryLimit.h"
#include "stakka/platform/NumberText.h"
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

std::optional<std::string> TrainingRun::Settings::evalWidthProblem() const {
    if (evalWidth > 0 && evalWidth < ContourStakka::MINFULLWIDTH)
        return "eval width must be 0 (the width itself) or 6 to " +
               std::to_string(ContourStakka::MAXFULLWIDTH) + ", not " + std::to_string(evalWidth);
    if (evalWidth > 0 && player.codedWidth > evalWidth)
        return "eval width must be at least the coded width, " + std::to_string(player.codedWidth) +
               ", not " + std::to_string(evalWidth);
    return std::nullopt;
}

std::optional<std::string> TrainingRun::Settings::problem() const {
    return problem(availableMemoryBytes());
}

std::optional<std::string> TrainingRun::Settings::learnerProblem() const {
    if (auto problem = learner.problem()) return problem;
    if (!learner.onTable()) return std::nullopt;
    const std::string name(LearnerSettings::learnerName(learner.learner));
    if (evalWidth != 0 && evalWidth != width)
        return "eval width " + std::to_string(evalWidth) + " is for the built player; " + name +
               " plays its evaluation games on its own well";
    if (learner.learner == LearnerSettings::Learner::playerTable) {
        if (player.codedWidth != width)
            return "player-table learns the whole well: its coded width must be the well's " +
                   std::to_string(width) + " columns, not " + std::to_string(player.codedWidth) +
                   " (--coded-width " + std::to_string(width) + ")";
        if (player.selection != PlayerSettings::Selection::greedy)
            return "player-table chooses by the greedy rule only, not softmax";
    }
    return std::nullopt;
}

std::optional<std::string> TrainingRun::Settings::problem(
    std::optional<std::uint64_t> memoryFree) const {
    if (auto problem = rangeProblem()) return problem;
    if (auto problem = evalWidthProblem()) return problem;
    if (auto problem = learnerProblem()) return problem;
    // The table learners other than the twin hold small tables of their own (the twin holds the
    // player's).
    if (learner.ownTable()) return std::nullopt;
    constexpr int pieceTypes = TwoSource::PIECETYPES;
    if (auto problem =
            ContourRLGuru::tableProblem(width, player.codedWidth, pieceTypes, memoryFree))
        return problem;
    // Evaluation games on another width are played by a second player holding a copy of the
    // trained table, both tables kept for the whole run.
    const auto bytes =
        static_cast<std::uint64_t>(ContourRLGuru::tableEntries(player.codedWidth, pieceTypes)) *
        sizeof(double);
    if (evaluatedWidth() == width) return std::nullopt;
    if (const auto shortfall = memoryShortfall(2 * bytes, memoryFree)) {
        return "eval width " + std::to_string(evalWidth) +
               " needs a second value table of coded width " + std::to_string(player.codedWidth) +
               ": the two need " + *shortfall;
    }
    return std::nullopt;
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
    if (settings.evaluatedWidth() != settings.width) {
        auto evalPieces = std::make_unique<TwoSource>();
        evalPieces->seed(RandomStream::childSeed(settings.seed, "eval pieces"));
        evalGame = std::make_unique<ContourStakka>(std::move(evalPieces), settings.evalWidth);
        // Its games go into the run's own score log, numbered on (run() writes them), not into a
        // section of its own that would read as another run.
        PlayerSettings evaluatorSettings = playerSettings;
        evaluatorSettings.scoreLog = "/dev/null";
        evaluator = std::make_unique<ContourRLGuru>(*evalGame, evaluatorSettings);
    }
}

std::string TrainingRun::encodedTable() const {
    return ValueTableFile::encode(learner->getValues());
}

void TrainingRun::interrupt() {
    stopRequested = true;
    learner->interruptTraining();
    if (evaluator) evaluator->interruptTraining();
}

void TrainingRun::play(ContourRLGuru& player, int games) {
    // train(1) returns after one finished game, or mid-game once interrupt() has asked it to.
    for (int i = 0; i < games && !stopRequested; ++i) player.train(1);
}

std::vector<GameRecord> TrainingRun::run(const ContourRLGuru::GameListener& listener) {
    std::vector<GameRecord> records;
    learner->setGameListener([&](const GameRecord& record) {
        records.push_back(record);
        if (listener) listener(record);
    });
    play(*learner, settings.exploreGames);
    if (learner->isExploring()) learner->toggleExploring();
    play(*learner, settings.greedyGames);
    if (learner->isLearning()) learner->toggleLearning();
    if (!evaluator) {
        play(*learner, settings.evalGames);
    } else if (!stopRequested) {
        // The trained table, frozen, on the other well; its games are numbered on from the
        // training's.
        const int before = static_cast<int>(records.size());
        evaluator->setValues(learner->getValues());
        if (evaluator->isExploring()) evaluator->toggleExploring();
        if (evaluator->isLearning()) evaluator->toggleLearning();
        const std::filesystem::path log = learner->scoreLogPath();
        evaluator->setGameListener([&](const GameRecord& record) {
            GameRecord numbered = record;
            numbered.number += before;
            // The line the player writes for a game, in the run's log.
            numbered.logged = ScoreLogFile::appendReporting(
                log, numberText(numbered.number) + "\t\t" + numberText(numbered.score) + "\n");
            records.push_back(numbered);
            if (listener) listener(numbered);
        });
        play(*evaluator, settings.evalGames);
        evaluator->setGameListener({});
    }
    learner->setGameListener({});
    return records;
}

}  // namespace stakka

// One seeded, self-contained training run: its own small-piece set, real game and learning player,
// all seeded from one 64-bit number, and the training script played on the calling thread:
// exploring games, then greedy games (exploring off), then evaluation games (learning off too).
// The player's own thread is never started, so the same seed and settings always give the same
// games and the same final value table, and runs on different threads share nothing mutable.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "stakka/agent/ContourRLGuru.h"
#include "stakka/agent/GameRecord.h"
#include "stakka/agent/LearnerSettings.h"
#include "stakka/agent/PlayerSettings.h"
#include "stakka/agent/SeedTraining.h"
#include "stakka/game/ContourStakka.h"

namespace stakka {

class TrainingRun final : public SeedTraining {
  public:
    struct Settings {
        PlayerSettings player;  // its seed is replaced by one derived from seed below
        // The learner and the settings of the learners on the transition table; TrainingRun
        // itself always plays the built player.
        LearnerSettings learner;
        std::uint64_t seed = 0;  // determines the piece draws, the table fill and every choice
        int width = ContourStakka::FULLWIDTH;  // columns of the well, 6 to 11
        int exploreGames = 150;                // games with exploring and learning on, >= 0
        int greedyGames = 50;                  // then with exploring off, >= 0
        int evalGames = 0;                     // then with learning off as well, >= 0
        // Columns of the well of the evaluation games, 6 to 11; 0: the run's own width. Another
        // width plays them on a well of its own, by a player of the same coded width that holds
        // the trained table, frozen (a table learned on 6 columns played on a wider well, say).
        int evalWidth = 0;

        // The width of the evaluation games' well.
        int evaluatedWidth() const { return evalWidth == 0 ? width : evalWidth; }
        // Whether the learner learns in the learning phases: the built player and its twin when
        // their table codes the whole well, the other table learners always.
        bool learns() const { return player.codedWidth == width || learner.ownTable(); }

        // The first setting outside its range (SettingDescriptor::all() in order), as one line;
        // none when all are valid.
        std::optional<std::string> rangeProblem() const;
        // An eval width of 1 to 5, or one narrower than the coded width; none when it fits.
        std::optional<std::string> evalWidthProblem() const;
        // Settings of the learner that cannot go together (LearnerSettings::problem), and those
        // a table learner cannot play: another eval width, or for player-table a coded width
        // other than the well's or the soft-max rule.
        std::optional<std::string> learnerProblem() const;
        // rangeProblem(), evalWidthProblem(), learnerProblem(), then a player that cannot be
        // built on the well: a coded width wider than it, or a value table larger than the
        // memory available (ContourRLGuru::tableProblem; two tables with another eval width).
        std::optional<std::string> problem() const;
        // problem() with the bytes of memory free given (none: not known).
        std::optional<std::string> problem(std::optional<std::uint64_t> memoryFree) const;
    };

    // Builds the seeded piece set, the game over it and the player. Invalid settings throw
    // std::invalid_argument.
    explicit TrainingRun(const Settings& settings);
    TrainingRun(const TrainingRun&) = delete;
    TrainingRun& operator=(const TrainingRun&) = delete;

    // Plays the script on the calling thread, one game at a time, reports every finished game to
    // the listener (if any, with the player's lock held) and returns the records of the games
    // finished by this call. After interrupt() it returns soon, within the game under way at the
    // latest (usually after the decision under way); an unfinished game is not recorded. Call it
    // once.
    std::vector<GameRecord> run(const ContourRLGuru::GameListener& listener = {});
    // Asks a running (or future) run() to stop. Safe from any thread, not from a signal handler.
    void interrupt() override;

    // SeedTraining: run(), the player's table, saved in the player's own file format as table.bin.
    std::vector<GameRecord> play(const GameListener& listener) override { return run(listener); }
    std::span<const double> values() const override { return learner->getValues(); }
    bool setValues(std::span<const double> values) override { return learner->setValues(values); }
    std::string tableName() const override { return TABLE_NAME; }
    std::string encodedTable() const override;
    static constexpr const char* TABLE_NAME = "table.bin";
    bool interrupted() const { return stopRequested.load(); }

    // For loading a table before run() and saving it after; not while run() plays.
    ContourRLGuru& player() { return *learner; }
    StakkaGame& game() { return *realGame; }
    const Settings& getSettings() const { return settings; }

    // The seeds derived from a run's seed for the piece set ("pieces") and for the player
    // ("player"), as RandomStream's child seeds.
    static std::uint64_t pieceSeed(std::uint64_t seed);
    static std::uint64_t playerSeed(std::uint64_t seed);

  private:
    // Plays games one at a time on the player so that an interruption between them is never lost.
    void play(ContourRLGuru& player, int games);

    const Settings settings;
    std::unique_ptr<ContourStakka> realGame;  // declared before the player, which borrows it
    std::unique_ptr<ContourRLGuru> learner;
    // The evaluation games' well and player when their width is not the run's; empty otherwise.
    std::unique_ptr<ContourStakka> evalGame;
    std::unique_ptr<ContourRLGuru> evaluator;
    std::atomic<bool> stopRequested{false};
};

}  // namespace stakka

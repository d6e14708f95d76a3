// The training script on the table: one game is 10000 choices, landings and updates.
#include "stakka/learn/TableTrainingRun.h"

#include <stdexcept>

#include "stakka/agent/ScoreLogFile.h"
#include "stakka/agent/ValueTableFile.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/learn/NpyFile.h"
#include "stakka/platform/Clock.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// Runs in the constructor's initialiser list for the first member, so an unfit setup throws before
// the piece stream is seeded. It hands back the same reference, which the member then copies.
const TrainingRun::Settings& checked(const TrainingRun::Settings& settings,
                                     const TransitionTable& table) {
    if (const auto problem = settings.problem()) throw std::invalid_argument(*problem);
    if (!settings.learner.onTable())
        throw std::invalid_argument("the built player plays on the engine, not on the table");
    // The board code takes two bits a column, so a table for width w has 4^w codes: 64 for 3
    // columns, 4096 for 6.
    if (table.codes() != 1 << (2 * settings.width))
        throw std::invalid_argument("the transition table is not of a well " +
                                    std::to_string(settings.width) + " columns wide");
    return settings;
}

// The twin is handled apart in three places: the log header's name and rates, the table's file
// name and its encoding.
bool isTwin(const TrainingRun::Settings& settings) {
    return settings.learner.learner == LearnerSettings::Learner::playerTable;
}

}  // namespace

TableTrainingRun::TableTrainingRun(const TrainingRun::Settings& runSettings,
                                   const TransitionTable& table,
                                   std::unique_ptr<TableLearner> tableLearner)
    : settings(checked(runSettings, table)),
      transitions(table),
      learner(std::move(tableLearner)),
      pieces{.draws = RandomStream(TrainingRun::pieceSeed(settings.seed)),
             .types = static_cast<std::uint32_t>(table.types())} {
    // The game draws the piece after the first when it is built, then moves it in and draws on.
    pieces.advance();
    // The first call only put draw 1 in next, with the initial 0 in current; this one makes draw 1
    // current and draws the second piece.
    pieces.advance();
}

// The learner moves the pieces on once a landing and this method once more. With 10000 landings a
// game places draws 1 to 10000, skips 10001, and the following game opens with 10002.
int TableTrainingRun::playGame() {
    const int score = learner->playGame(transitions, pieces, ContourStakka::TETROMINOLIMIT);
    // The restart moves the next piece in: the one the last landing left is never played.
    pieces.advance();
    return score;
}

// Reads headerMissed as the previous game left it, so play must call this before updating the
// flag.
std::string TableTrainingRun::logText(int number, int score) const {
    std::string text;
    if (number == 1 || headerMissed) {
        const bool twin = isTwin(settings);
        text += '\n';
        text += localDateTimeText();
        text += "\n\nExtendableContour\n";
        text += twin ? "ZanthSarsaPlayer" : LearnerSettings::learnerName(settings.learner.learner);
        text += "\nALPHA\t";
        text += numberText(twin ? settings.player.alpha : settings.learner.step);
        text += "\nGAMMA\t";
        text += numberText(twin ? settings.player.gamma : settings.learner.discount);
        text += "\nGame\t\tHeight\n\n";
    }
    text += numberText(number);
    text += "\t\t";
    text += numberText(score);
    text += '\n';
    return text;
}

// Plays the phases in order and returns the finished games, fewer than the total after an
// interrupt. The stop flag is tested only between games, so a game under way is completed, logged
// and reported.
std::vector<GameRecord> TableTrainingRun::play(const GameListener& listener) {
    std::vector<GameRecord> records;
    const int total = settings.exploreGames + settings.greedyGames + settings.evalGames;
    for (int game = 0; game < total && !stopRequested.load(std::memory_order_relaxed); ++game) {
        const bool exploring = game < settings.exploreGames;
        // Learning spans the first two phases. With 2 exploring, 3 greedy and 1 evaluation game,
        // games 0 and 1 explore and learn, 2 to 4 only learn, and 5 does neither.
        const bool learning = game < settings.exploreGames + settings.greedyGames;
        learner->startGame(
            exploring,
            exploring ? settings.learner.exploreChance(game, settings.exploreGames) : 0.0,
            learning);
        const int score = playGame();
        GameRecord record{.number = game + 1,
                          .phase = exploring  ? GameRecord::Phase::explore
                                   : learning ? GameRecord::Phase::greedy
                                              : GameRecord::Phase::eval,
                          .score = score};
        if (!settings.player.scoreLog.empty()) {
            const bool withHeader = record.number == 1 || headerMissed;
            record.logged = ScoreLogFile::appendReporting(settings.player.scoreLog,
                                                          logText(record.number, score));
            // Only a failed write that carried the header sets the flag. If game 1 fails, game 2
            // writes the header again; once that succeeds, a failure at game 3 loses just its own
            // line.
            headerMissed = !record.logged && withHeader;
        }
        records.push_back(record);
        if (listener) listener(record);
    }
    return records;
}

std::string TableTrainingRun::tableName() const {
    return isTwin(settings) ? TrainingRun::TABLE_NAME : NpyFile::TABLE_NAME;
}

// Must branch as tableName does, so that the name matches the format of the bytes.
std::string TableTrainingRun::encodedTable() const {
    if (isTwin(settings)) return ValueTableFile::encode(learner->values());
    return NpyFile::encode(learner->tableShape(), learner->values());
}

}  // namespace stakka

// The afterstate learners' choice and TD(lambda) update.
#include "stakka/learn/AfterstateLearner.h"

#include <cmath>
#include <limits>

namespace stakka {

// Members are initialised in the order the class declares them: visits takes its size from table,
// so table must stay declared before it.
AfterstateLearner::AfterstateLearner(const TransitionTable& transitionTable,
                                     const LearnerSettings& settings, std::uint64_t generatorSeed,
                                     double valueScale, bool tracksGain)
    : transitions(transitionTable),
      scale(valueScale),
      differential(tracksGain),
      lambda(settings.lambda),
      gainStep(settings.gainStep),
      greedyBackup(settings.backup == LearnerSettings::Backup::greedy),
      stepSize(settings),
      generator(generatorSeed),
      table(static_cast<std::size_t>(transitionTable.codes()), 0.0),
      visits(table.size(), 0) {
    // Values count only relative to each other in the average-cost learner: optimism is zero.
    StepSize::fill(table, settings.initial, generator, differential ? 0.0 : -1.0 / (1.0 - scale));
    // update trims the trace below MAXTRACE before it appends, so these buffers never need to
    // grow.
    traceCodes.reserve(MAXTRACE);
    traceWeights.reserve(MAXTRACE);
}

// The trace is emptied so that errors of the new game do not reach boards of the previous one. The
// values, visit counts and gain estimate carry over.
void AfterstateLearner::startGame(bool exploringGame, double exploreChance, bool learningGame) {
    exploring = exploringGame && exploreChance > 0.0;
    chance = exploreChance;
    learning = learningGame;
    traceCodes.clear();
    traceWeights.clear();
}

// Stores the board that the next update will change, so it must precede learn and endGame. The
// piece is not needed, as the candidates already carry their rows and next board; there must be at
// least one.
int AfterstateLearner::choose(std::uint32_t code, int, std::span<const Placement> candidates) {
    board = code;
    const Placement* const list = candidates.data();
    const double* const values = table.data();
    const std::size_t count = candidates.size();
    int choice = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        // With scale 0.9, removing 1 row and leaving a board worth 2 costs 2.8, so it loses to
        // removing none and leaving a board worth 3, at 2.7.
        const double cost = list[i].rows + scale * values[list[i].next];
        if (cost < best) {
            best = cost;
            choice = static_cast<int>(i);
        }
    }
    // Runs before the exploring draw, so the target is the least cost even when another candidate
    // is then played.
    if (learning && greedyBackup) update(best);
    if (exploring && generator.unitDouble() < chance) {
        const int greedyChoice = choice;
        choice = static_cast<int>(generator.below(static_cast<std::uint32_t>(count)));
        // The trace follows the greedy choices only.
        if (greedyBackup && list[choice].next != list[greedyChoice].next) {
            // The update above has already used this decision's error; from here on, later errors
            // no longer reach the boards before the departure.
            traceCodes.clear();
            traceWeights.clear();
        }
    }
    return choice;
}

void AfterstateLearner::update(double target) {
    double* const values = table.data();
    // Taken once, before any value changes, so every traced board and the gain move by the same
    // error.
    const double error = target - gainEstimate - values[board];
    if (lambda == 0.0) {
        values[board] += stepSize.after(visits[board]++) * error;
    } else {
        // Older boards fade by scale x lambda a decision; the trace is cut at its faint end.
        const double fade = scale * lambda;
        // Fading comes before the current board is added, so that board enters at full weight 1.
        // With scale 0.9 and lambda 0.8, the boards before it weigh 0.72, then 0.5184.
        for (double& weight : traceWeights) weight *= fade;
        std::size_t faint = 0;
        // All weights fade by the same factor, so the oldest are the smallest and the cut is
        // always a prefix. At most MAXTRACE - 1 boards remain, leaving room for the one appended
        // below.
        while (faint < traceWeights.size() &&
               (traceWeights[faint] < TRACECUT || traceWeights.size() - faint >= MAXTRACE))
            ++faint;
        if (faint > 0) {
            traceCodes.erase(traceCodes.begin(), traceCodes.begin() + static_cast<long>(faint));
            traceWeights.erase(traceWeights.begin(),
                               traceWeights.begin() + static_cast<long>(faint));
        }
        traceCodes.push_back(board);
        traceWeights.push_back(1.0);
        // Counted before the loop, so every traced board has at least one visit and the
        // subtraction there cannot wrap below zero.
        ++visits[board];
        // A board met twice is listed twice and its shares add up: weights 0.25 and 1 move it by
        // 1.25 steps.
        for (std::size_t i = 0; i < traceCodes.size(); ++i) {
            const std::uint32_t traced = traceCodes[i];
            values[traced] += stepSize.after(visits[traced] - 1) * error * traceWeights[i];
        }
    }
    if (differential) gainEstimate += gainStep * error;
}

// Under the greedy backup choose has already made this decision's update, so a second one here
// would count it twice.
void AfterstateLearner::learn(int rows, std::uint32_t next, int) {
    if (learning && !greedyBackup) update(rows + scale * table[next]);
}

void AfterstateLearner::endGame(int rows, std::uint32_t next) {
    // The game is cut off by its length, not ended by the play: the last landing is learned like
    // any other (the greedy backup learns at the decisions, of which the game has no more).
    if (learning && !greedyBackup) update(rows + scale * table[next]);
    traceCodes.clear();
    traceWeights.clear();
}

Policy AfterstateLearner::greedyPolicy() const {
    std::vector<double> scaled(table.size());
    // choose counts the value of the board left scale times, so the policy is built from values
    // scaled the same way.
    for (std::size_t i = 0; i < table.size(); ++i) scaled[i] = scale * table[i];
    return Policy::greedy(transitions, scaled);
}

std::vector<std::int64_t> AfterstateLearner::tableShape() const {
    return {static_cast<std::int64_t>(table.size())};
}

bool AfterstateLearner::setValues(std::span<const double> values) {
    if (values.size() != table.size()) return false;
    // Every value is checked before the table is replaced, so a refused call changes nothing.
    // Visit counts and the gain estimate stay as they are.
    for (const double value : values)
        if (!std::isfinite(value)) return false;
    table.assign(values.begin(), values.end());
    return true;
}

}  // namespace stakka

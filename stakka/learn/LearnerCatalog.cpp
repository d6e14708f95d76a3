// One switch over the learners' names.
#include "stakka/learn/LearnerCatalog.h"

#include <cmath>
#include <stdexcept>

#include "stakka/learn/ActionValueLearner.h"
#include "stakka/learn/AfterstateTd.h"
#include "stakka/learn/DifferentialTd.h"
#include "stakka/learn/ExpectedSarsa.h"
#include "stakka/learn/PlayerTwin.h"
#include "stakka/learn/QLearning.h"
#include "stakka/learn/TableTrainingRun.h"
#include "stakka/pieces/TwoSource.h"

namespace stakka {

namespace {

using Learner = LearnerSettings::Learner;

constexpr int PIECES = TwoSource::PIECETYPES;

// Spells a shape as Python writes a tuple, to match what a reader sees in NumPy: one extent keeps
// its comma, as in (4096,), and none gives ().
std::string shapeText(std::span<const std::int64_t> shape) {
    std::string text = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + (shape.size() == 1 ? ",)" : ")");
}

}  // namespace

std::unique_ptr<TableLearner> LearnerCatalog::make(const TrainingRun::Settings& settings,
                                                   const TransitionTable& table) {
    const std::uint64_t seed = TrainingRun::playerSeed(settings.seed);
    const LearnerSettings& learner = settings.learner;
    // Every table learner returns from its case. The built player breaks out, and a value outside
    // the enumeration matches nothing, so both end at the throw below.
    switch (learner.learner) {
        case Learner::player:
            break;
        case Learner::playerTable:
            // The twin is the one learner here built from the player's settings; the others take
            // the learner's.
            return std::make_unique<PlayerTwin>(table, settings.width, settings.player, seed);
        case Learner::qLearning:
            return std::make_unique<QLearning>(table, settings.width, learner, seed);
        case Learner::expectedSarsa:
            return std::make_unique<ExpectedSarsa>(table, settings.width, learner, seed);
        case Learner::afterstateTd:
            return std::make_unique<AfterstateTd>(table, learner, seed);
        case Learner::differentialTd:
            return std::make_unique<DifferentialTd>(table, learner, seed);
    }
    throw std::invalid_argument("the built player plays on the engine, not on the table");
}

std::unique_ptr<SeedTraining> LearnerCatalog::makeRun(const TrainingRun::Settings& settings,
                                                      const TransitionTable& table) {
    // The learner is made first and handed over to the run, so the built player's exception leaves
    // from here before a run exists.
    return std::make_unique<TableTrainingRun>(settings, table, make(settings, table));
}

std::vector<std::int64_t> LearnerCatalog::tableShape(LearnerSettings::Learner learner, int width) {
    // A board's code takes two bits a column: width 6 gives 1 << 12 = 4096 codes. The one is 64
    // bits wide so that the shift is not done in int.
    const std::int64_t codes = std::int64_t{1} << (2 * width);
    switch (learner) {
        case Learner::player:
        case Learner::playerTable:
            // One flat row of entries: at width 6 with 5 pieces, 4096 x 5 x 4 x 6 = 491520. The
            // built player shares this answer, although make() refuses it.
            return {codes * PIECES * 4 * width};
        case Learner::qLearning:
        case Learner::expectedSarsa:
            return {codes, PIECES, 4, width};
        case Learner::afterstateTd:
        case Learner::differentialTd:
            return {codes};
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::optional<std::string> LearnerCatalog::tableProblem(const TrainingRun::Settings& settings,
                                                        std::span<const std::int64_t> shape,
                                                        std::span<const double> values) {
    const std::string name(LearnerSettings::learnerName(settings.learner.learner));
    const std::vector<std::int64_t> expected = tableShape(settings.learner.learner, settings.width);
    // Both ends are given for both ranges, so shapes of different length compare unequal and
    // neither is read past its end.
    if (!std::equal(shape.begin(), shape.end(), expected.begin(), expected.end())) {
        return "a table of shape " + shapeText(shape) + ", not " + name + "'s " +
               shapeText(expected) + " on a well of " + std::to_string(settings.width) + " columns";
    }
    const bool actionValues = settings.learner.learner == Learner::qLearning ||
                              settings.learner.learner == Learner::expectedSarsa;
    // An infinity is refused for every learner, a NaN for all but the two action-value learners,
    // whose tables may hold it where no placement is.
    for (const double value : values) {
        // The action-value tables hold NaN where no placement is; the learner checks the rest.
        if (!std::isfinite(value) && !(actionValues && std::isnan(value)))
            return "the table holds values that are not finite numbers";
    }
    return std::nullopt;
}

Policy LearnerCatalog::greedyPolicy(const TrainingRun::Settings& settings,
                                    const TransitionTable& table, std::span<const double> values) {
    const std::vector<std::int64_t> shape = tableShape(settings.learner.learner, settings.width);
    // The shape comes from the settings themselves, so only the values can fail this check.
    if (const auto problem = tableProblem(settings, shape, values))
        throw std::invalid_argument(*problem);
    // A fresh learner serves only to carry the saved values: going through it gives the policy
    // that learner's own way of breaking ties.
    std::unique_ptr<TableLearner> learner = make(settings, table);
    // The second check, by the learner itself: tableProblem lets a NaN through anywhere in an
    // action-value table, and only the learner can tell whether a placement is there.
    if (!learner->setValues(values))
        throw std::invalid_argument(
            "the table holds values that are not finite numbers where "
            "placements are");
    return learner->greedyPolicy();
}

}  // namespace stakka

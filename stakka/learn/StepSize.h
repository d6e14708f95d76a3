// How a table learner starts and how far it steps. The step of a table entry after n visits: step /
// (1 + n / decay)^power, or step itself with a decay of 0. Each entry counts its own visits, so
// often-seen entries settle while rare ones still learn fast.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "stakka/agent/LearnerSettings.h"
#include "stakka/platform/RandomStream.h"

namespace stakka {

class StepSize {
  public:
    explicit StepSize(const LearnerSettings& settings)
        : step(settings.step), decay(settings.stepDecay), power(settings.stepPower) {}

    double after(std::uint32_t visits) const {
        if (decay == 0.0) return step;
        const double base = 1.0 + static_cast<double>(visits) / decay;
        if (power == 1.0) return step / base;
        return step * std::pow(base, -power);
    }

    // Fills a fresh table as the settings say: zero, a draw each in index order, or `optimistic`.
    static void fill(std::span<double> table, LearnerSettings::Initial initial,
                     RandomStream& generator, double optimistic) {
        switch (initial) {
            case LearnerSettings::Initial::zero:
                break;
            case LearnerSettings::Initial::random:
                for (double& value : table) value = generator.unitDouble();
                break;
            case LearnerSettings::Initial::optimistic:
                for (double& value : table) value = optimistic;
                break;
        }
    }

  private:
    double step;
    double decay;
    double power;
};

}  // namespace stakka

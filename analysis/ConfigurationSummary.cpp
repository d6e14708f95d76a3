// The phase intervals resample seeds exhaustively up to six seeds and 4000 times beyond; the
// per-game bands, computed for every game, resample 1000 times and use the normal interval from
// 200 seeds on, so that drawing stays quick for any number of seeds.
#include "stakka/analysis/ConfigurationSummary.h"

#include <algorithm>
#include <map>

namespace stakka {

namespace {

constexpr GameRecord::Phase PHASES[] = {GameRecord::Phase::explore, GameRecord::Phase::greedy,
                                        GameRecord::Phase::eval};

Bootstrap::Settings bandResampling() {
    Bootstrap::Settings settings;
    settings.exhaustiveUpTo = 5;
    settings.resamples = 1000;
    settings.normalFrom = 200;
    return settings;
}

std::optional<PhaseSummary> summarise(const Configuration& configuration, GameRecord::Phase phase) {
    PhaseSummary summary;
    summary.phase = phase;
    std::vector<double> seedMeans;
    bool anyGame = false;
    for (const SeedRun& seed : configuration.seeds) {
        double sum = 0.0;
        int games = 0;
        for (const GameRecord& game : seed.games) {
            if (game.phase != phase) {
                continue;
            }
            summary.firstGame = anyGame ? std::min(summary.firstGame, game.number) : game.number;
            summary.lastGame = anyGame ? std::max(summary.lastGame, game.number) : game.number;
            anyGame = true;
            sum += game.score;
            ++games;
        }
        if (games > 0) {
            seedMeans.push_back(sum / games);
        }
    }
    if (seedMeans.empty()) {
        return std::nullopt;
    }
    // Seeds come in the order they finished (scores.csv) or were named. The interval does not
    // depend on that order; summing the figures sorted keeps the mean's rounding from it too.
    std::sort(seedMeans.begin(), seedMeans.end());
    summary.seeds = static_cast<int>(seedMeans.size());
    double sum = 0.0;
    for (const double value : seedMeans) {
        sum += value;
    }
    summary.mean = sum / static_cast<double>(seedMeans.size());
    summary.interval = Bootstrap().meanInterval(seedMeans);
    const auto [lowest, highest] = std::minmax_element(seedMeans.begin(), seedMeans.end());
    summary.lowest = *lowest;
    summary.highest = *highest;
    return summary;
}

}  // namespace

ConfigurationSummary::ConfigurationSummary(const Configuration& configuration, int window) {
    for (const GameRecord::Phase phase : PHASES) {
        if (const auto summary = summarise(configuration, phase)) {
            phaseSummaries.push_back(*summary);
        }
    }
    const std::size_t span = static_cast<std::size_t>(std::max(window, 1));
    std::map<int, std::pair<GameRecord::Phase, std::vector<double>>> byGame;
    // Each seed's trailing window of scores, kept in one ring reused for every seed.
    std::vector<int> ring(span);
    for (const SeedRun& seed : configuration.seeds) {
        std::size_t held = 0;
        std::size_t next = 0;
        double sum = 0.0;
        std::optional<GameRecord::Phase> current;
        for (const GameRecord& game : seed.games) {
            if (current != game.phase) {
                held = 0;
                sum = 0.0;
                current = game.phase;
            }
            if (held == span) {
                sum -= ring[next];
            } else {
                ++held;
            }
            ring[next] = game.score;
            next = (next + 1) % span;
            sum += game.score;
            auto& entry =
                byGame.try_emplace(game.number, game.phase, std::vector<double>{}).first->second;
            entry.second.push_back(sum / static_cast<double>(held));
        }
    }
    const Bootstrap bootstrap(bandResampling());
    bands.reserve(byGame.size());
    for (auto& [number, entry] : byGame) {
        std::vector<double>& values = entry.second;
        std::sort(values.begin(), values.end());  // the sum independent of the seeds' order
        GameBand band;
        band.game = number;
        band.phase = entry.first;
        band.seeds = static_cast<int>(values.size());
        double total = 0.0;
        for (const double value : values) {
            total += value;
        }
        band.mean = total / static_cast<double>(values.size());
        band.band = bootstrap.meanInterval(values);
        bands.push_back(band);
    }
}

std::optional<PhaseSummary> ConfigurationSummary::phase(GameRecord::Phase which) const {
    for (const PhaseSummary& summary : phaseSummaries) {
        if (summary.phase == which) {
            return summary;
        }
    }
    return std::nullopt;
}

}  // namespace stakka

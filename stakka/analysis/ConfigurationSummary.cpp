// The phase intervals resample seeds 4000 times when the rule is the bootstrap; the per-game
// bands, computed for every game, resample 1000 times, so that drawing stays quick. Each phase
// and each game's band is summarised on its own, so a large configuration's are shared by a
// team of threads, each taking the next in turn and writing only its own result.
#include "stakka/analysis/ConfigurationSummary.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include "stakka/platform/ThreadTeam.h"

namespace stakka {

namespace {

constexpr GameRecord::Phase PHASES[] = {GameRecord::Phase::explore, GameRecord::Phase::greedy,
                                        GameRecord::Phase::eval};
constexpr std::size_t BAND_RESAMPLES = 1000;

std::optional<PhaseSummary> summarise(const Configuration& configuration, GameRecord::Phase phase,
                                      const IntervalRule& rule) {
    PhaseSummary summary;
    summary.name = GameRecord::phaseName(phase);
    summary.phase = phase;
    std::vector<double> seedMeans;
    bool anyGame = false;
    for (const SeedRun& seed : configuration.seeds) {
        double sum = 0.0;
        int games = 0;
        for (const GameRecord& game : seed.games) {
            if (game.phase != phase) continue;
            summary.firstGame = anyGame ? std::min(summary.firstGame, game.number) : game.number;
            summary.lastGame = anyGame ? std::max(summary.lastGame, game.number) : game.number;
            anyGame = true;
            sum += game.score;
            ++games;
        }
        if (games > 0) {
            seedMeans.push_back(sum / games);
            summary.perSeed.push_back({seed.seed, seedMeans.back()});
        }
    }
    if (seedMeans.empty()) return std::nullopt;
    summary.seeds = SampleSummary::of(seedMeans, rule);
    return summary;
}

std::optional<PhaseSummary> summariseExact(const Configuration& configuration,
                                           const IntervalRule& rule) {
    PhaseSummary summary;
    std::vector<double> scores;
    for (const SeedRun& seed : configuration.seeds) {
        if (seed.exactScore) {
            scores.push_back(*seed.exactScore);
            summary.perSeed.push_back({seed.seed, *seed.exactScore});
        }
    }
    if (scores.empty()) return std::nullopt;
    summary.name = ConfigurationSummary::EXACT;
    summary.seeds = SampleSummary::of(scores, rule);
    return summary;
}

// The exact curve: per number of games after which tables were scored, the seeds' exact scores.
std::vector<PhaseSummary> summariseCurve(const Configuration& configuration,
                                         const IntervalRule& rule) {
    std::map<int, std::pair<std::vector<double>, std::vector<SeedFigure>>> byGames;
    for (const SeedRun& seed : configuration.seeds) {
        for (const auto& [games, score] : seed.exactCurve) {
            auto& entry = byGames[games];
            entry.first.push_back(score);
            entry.second.push_back({seed.seed, score});
        }
    }
    std::vector<PhaseSummary> curve;
    for (auto& [games, entry] : byGames) {
        PhaseSummary summary;
        summary.name = ConfigurationSummary::EXACT_AFTER + std::to_string(games);
        summary.exactAfter = games;
        summary.seeds = SampleSummary::of(entry.first, rule);
        summary.perSeed = std::move(entry.second);
        curve.push_back(std::move(summary));
    }
    return curve;
}

// Each seed's moving means, phase by phase: value i of a phase's scores averages the scores
// [i - before, i + after] that lie inside the phase.
void movingMeans(const SeedRun& seed, std::size_t before, std::size_t after,
                 std::map<int, std::pair<GameRecord::Phase, std::vector<double>>>& byGame) {
    const auto& games = seed.games;
    for (std::size_t start = 0; start < games.size();) {
        std::size_t end = start;
        while (end < games.size() && games[end].phase == games[start].phase) ++end;
        // Prefix sums of the segment's scores (whole numbers, so exact in doubles).
        std::vector<double> prefix(end - start + 1, 0.0);
        for (std::size_t i = start; i < end; ++i) {
            prefix[i - start + 1] = prefix[i - start] + games[i].score;
        }
        const std::size_t length = end - start;
        for (std::size_t i = 0; i < length; ++i) {
            const std::size_t from = i >= before ? i - before : 0;
            const std::size_t to = std::min(i + after + 1, length);
            const GameRecord& game = games[start + i];
            auto& entry =
                byGame.try_emplace(game.number, game.phase, std::vector<double>{}).first->second;
            entry.second.push_back((prefix[to] - prefix[from]) / static_cast<double>(to - from));
        }
        start = end;
    }
}

}  // namespace

ConfigurationSummary::ConfigurationSummary(const Configuration& configuration,
                                           const Settings& settings) {
    const std::size_t span = static_cast<std::size_t>(std::max(settings.window, 1));
    const std::size_t before = settings.centred ? (span - 1) / 2 : span - 1;
    const std::size_t after = span - 1 - before;
    std::map<int, std::pair<GameRecord::Phase, std::vector<double>>> byGame;
    for (const SeedRun& seed : configuration.seeds) movingMeans(seed, before, after, byGame);
    std::vector<const std::pair<const int, std::pair<GameRecord::Phase, std::vector<double>>>*>
        games;
    games.reserve(byGame.size());
    for (const auto& entry : byGame) games.push_back(&entry);

    // Tasks 0 to 3 are the phases and the exact figures, the others the games' bands.
    constexpr std::size_t SUMMARIES = std::size(PHASES) + 1;
    const IntervalRule bandRule(settings.rule.method(), settings.rule.level(), BAND_RESAMPLES);
    std::vector<std::optional<PhaseSummary>> summaries(SUMMARIES);
    std::vector<GameBand> computed(games.size());
    const auto summariseTask = [&](std::size_t task) {
        if (task < std::size(PHASES)) {
            summaries[task] = summarise(configuration, PHASES[task], settings.rule);
        } else if (task == std::size(PHASES)) {
            summaries[task] = summariseExact(configuration, settings.rule);
        } else {
            const auto& [number, entry] = *games[task - SUMMARIES];
            const SampleSummary over = SampleSummary::of(entry.second, bandRule);
            computed[task - SUMMARIES] = GameBand{.game = number,
                                                  .phase = entry.first,
                                                  .seeds = over.count,
                                                  .mean = over.mean,
                                                  .band = over.interval};
        }
    };
    const std::size_t tasks = SUMMARIES + games.size();
    // The work, roughly: every seed's figure of every game, many times over for the bootstrap.
    const std::size_t draws =
        settings.rule.method() == IntervalRule::Method::bca ? BAND_RESAMPLES : 1;
    constexpr std::size_t DRAWS_PER_THREAD = std::size_t{1} << 24;
    const std::unique_ptr<ThreadTeam> team =
        ThreadTeam::forWork(0, tasks * configuration.seeds.size() * draws, DRAWS_PER_THREAD);
    std::atomic<std::size_t> next{0};
    ThreadTeam::share(team.get(), [&](int, int) {
        for (std::size_t task = next++; task < tasks; task = next++) summariseTask(task);
    });
    for (std::optional<PhaseSummary>& summary : summaries) {
        if (summary) phaseSummaries.push_back(std::move(*summary));
    }
    for (PhaseSummary& point : summariseCurve(configuration, settings.rule))
        phaseSummaries.push_back(std::move(point));
    bands = std::move(computed);
}

std::optional<PhaseSummary> ConfigurationSummary::phase(GameRecord::Phase which) const {
    for (const PhaseSummary& summary : phaseSummaries) {
        if (summary.phase == which) return summary;
    }
    return std::nullopt;
}

std::optional<PhaseSummary> ConfigurationSummary::exact() const {
    for (const PhaseSummary& summary : phaseSummaries) {
        if (!summary.phase && summary.exactAfter == 0) return summary;
    }
    return std::nullopt;
}

}  // namespace stakka

// One rule for a seed's folder name, both ways: the name is made from the seed and a name is read
// back only if making it again gives the same text.
#include "stakka/experiment/ResultsLayout.h"

#include <cmath>

#include "stakka/agent/SettingDescriptor.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

constexpr std::string_view SEED_PREFIX = "seed-";

// Compares against GameRecord::phaseName itself, so a name reads back only as scoresLine spells
// it. A phase missing from this list could be written but its rows would be refused on reading.
std::optional<GameRecord::Phase> phaseNamed(std::string_view name) {
    for (const auto phase :
         {GameRecord::Phase::explore, GameRecord::Phase::greedy, GameRecord::Phase::eval}) {
        if (GameRecord::phaseName(phase) == name) return phase;
    }
    return std::nullopt;
}

}  // namespace

std::string ResultsLayout::seedFolderName(std::uint64_t seed) {
    return std::string(SEED_PREFIX) + std::to_string(seed);
}

std::filesystem::path ResultsLayout::seedFolder(const std::filesystem::path& out,
                                                std::uint64_t seed) {
    return out / seedFolderName(seed);
}

std::optional<std::uint64_t> ResultsLayout::seedOf(std::string_view folderName) {
    if (!folderName.starts_with(SEED_PREFIX)) return std::nullopt;
    const auto seed = parseNumber<std::uint64_t>(folderName.substr(SEED_PREFIX.size()));
    // Making the name again refuses any other spelling the number parser might let through, so two
    // different folder names can't stand for one seed.
    if (!seed || seedFolderName(*seed) != folderName) return std::nullopt;
    return seed;
}

std::string ResultsLayout::scoresLine(const ScoresRow& row) {
    std::string line = std::to_string(row.seed);
    line += ',';
    line += std::to_string(row.game.number);
    line += ',';
    line += GameRecord::phaseName(row.game.phase);
    line += ',';
    line += std::to_string(row.game.score);
    line += '\n';
    return line;
}

// Adds no header line; a seed without games gives an empty string.
std::string ResultsLayout::scoresBlock(std::uint64_t seed, const std::vector<GameRecord>& games) {
    std::string block;
    for (const GameRecord& game : games) block += scoresLine({seed, game});
    return block;
}

std::optional<ResultsLayout::ScoresRow> ResultsLayout::scoresRow(std::string_view line) {
    std::string_view fields[4];
    std::size_t count = 0;
    // count is the index of the field being read, and the break skips its increment:
    // "7,1,greedy,40" leaves the loop with count 3, a line with one comma with count 1.
    for (std::size_t start = 0;; ++count) {
        const std::size_t comma = line.find(',', start);
        // Must come before the store below, since a fifth field would be written past the end of
        // the array.
        if (count == 4) return std::nullopt;
        fields[count] = line.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (comma == std::string_view::npos) break;
        // After a trailing comma start equals the line's length, which substr still accepts, so
        // the last field is empty rather than absent.
        start = comma + 1;
    }
    if (count != 3) return std::nullopt;
    const auto seed = parseNumber<std::uint64_t>(fields[0]);
    const auto game = parseNumber<int>(fields[1]);
    const auto phase = phaseNamed(fields[2]);
    const auto score = parseNumber<int>(fields[3]);
    if (!seed || !game || !phase || !score) return std::nullopt;
    return ScoresRow{*seed, GameRecord{.number = *game, .phase = *phase, .score = *score}};
}

std::string ResultsLayout::exactLine(const ExactRow& row) {
    return std::to_string(row.seed) + "," + std::to_string(row.game) + "," +
           SettingDescriptor::text(row.score) + "," + SettingDescriptor::text(row.scoreError) +
           "\n";
}

std::optional<ResultsLayout::ExactRow> ResultsLayout::exactRow(std::string_view line) {
    std::vector<std::string_view> fields;
    // Each pass cuts one field off the front of line; what is left after the last comma is the
    // final field.
    for (std::size_t comma; (comma = line.find(',')) != std::string_view::npos;) {
        fields.push_back(line.substr(0, comma));
        line.remove_prefix(comma + 1);
    }
    fields.push_back(line);
    // Each value is parsed only if the one before it was, so a wrong field count or a bad seed or
    // game also leaves score empty. The one test of score below therefore covers them all, and
    // guarantees that fields[3] exists.
    const auto seed = fields.size() == 4 ? parseNumber<std::uint64_t>(fields[0]) : std::nullopt;
    const auto game = seed ? parseNumber<int>(fields[1]) : std::nullopt;
    const auto score = game ? parseReal(fields[2]) : std::nullopt;
    if (!score || !std::isfinite(*score)) return std::nullopt;
    return ExactRow{*seed, *game, *score, parseReal(fields[3]).value_or(0.0)};
}

std::int64_t ResultsLayout::scriptGames(const TrainingRun::Settings& script) {
    // Widened before the first addition, so the whole sum is made in 64 bits.
    return static_cast<std::int64_t>(script.exploreGames) + script.greedyGames + script.evalGames;
}

GameRecord::Phase ResultsLayout::phaseOf(int number, const TrainingRun::Settings& script) {
    if (number <= script.exploreGames) return GameRecord::Phase::explore;
    // Subtracts rather than adding the two counts, whose sum could overflow an int. With 100
    // exploring and 20 greedy games, game 120 gives 20 and is greedy, game 121 gives 21 and is an
    // evaluation game, as is any number past the script's end.
    if (number - script.exploreGames <= script.greedyGames) return GameRecord::Phase::greedy;
    return GameRecord::Phase::eval;
}

}  // namespace stakka

// The results folder of `stakka train --out DIR` as every writer and reader of it names it:
//   DIR/scores.csv          "seed,game,phase,score", then one line per finished game
//   DIR/summary.csv         the summary of the phases, written at the end
//   DIR/.stakka-train.lock  held by the run that writes into the folder
//   DIR/seed-N/             one folder per seed, N as the seed's plain decimal (no sign, no
//                           leading zeros): run.json, the trainer's score log and table.bin
// and the script every seed plays there: games numbered from 1 through the exploring, the greedy
// and the evaluation games.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stakka/agent/GameRecord.h"
#include "stakka/agent/TrainingRun.h"

namespace stakka {

class ResultsLayout {
  public:
    static constexpr const char* SCORES = "scores.csv";
    static constexpr const char* RECORD = "run.json";
    // The trainer's own name of its score log, in each seed's folder.
    static constexpr const char* SCORE_LOG = "ExtendableContourZanthSarsaPlayerscores.log";
    // A seed's final table of the player, kept with --save-tables.
    static constexpr const char* TABLE = TrainingRun::TABLE_NAME;
    static constexpr const char* SUMMARY = "summary.csv";
    // The exact learning curves of --exact-every: "seed,game,score,score_error" lines.
    static constexpr const char* EXACT_CURVE = "exact.csv";
    static constexpr const char* LOCK = ".stakka-train.lock";
    // exact.csv's first line, without its line feed.
    static constexpr std::string_view EXACT_HEADER = "seed,game,score,score_error";
    // scores.csv's first line, without its line feed.
    static constexpr std::string_view SCORES_HEADER = "seed,game,phase,score";

    // "seed-N"
    static std::string seedFolderName(std::uint64_t seed);
    // out/seed-N
    static std::filesystem::path seedFolder(const std::filesystem::path& out, std::uint64_t seed);
    // The seed of a folder named as seedFolderName names it ("seed-7"); none for any other name
    // ("seed-007", "seed-7x", "seed-+7", "seed-").
    static std::optional<std::uint64_t> seedOf(std::string_view folderName);

    // One line of scores.csv.
    struct ScoresRow {
        std::uint64_t seed = 0;
        GameRecord game;
    };
    // "seed,game,phase,score" and its line feed.
    static std::string scoresLine(const ScoresRow& row);
    // The lines of one seed's games, in their order.
    static std::string scoresBlock(std::uint64_t seed, const std::vector<GameRecord>& games);
    // The row a line (without its line feed) spells: four fields, whole numbers in plain decimal
    // and a phase's name; none for any other line. Game numbers and scores are not checked.
    static std::optional<ScoresRow> scoresRow(std::string_view line);

    // One line of exact.csv: a seed's table after a game, scored exactly.
    struct ExactRow {
        std::uint64_t seed = 0;
        int game = 0;
        double score = 0.0;
        double scoreError = 0.0;
    };
    // "seed,game,score,score_error" and its line feed, the figures in the shortest text that reads
    // back as the same number.
    static std::string exactLine(const ExactRow& row);
    // The seed, game and score a line spells: four fields, whole numbers, then a finite score (the
    // bound after it is read when it is a number, else 0); none for any other line.
    static std::optional<ExactRow> exactRow(std::string_view line);

    // The games of the script in all: exploring, greedy and evaluation games.
    static std::int64_t scriptGames(const TrainingRun::Settings& script);
    // The phase the script plays game number (from 1) in.
    static GameRecord::Phase phaseOf(int number, const TrainingRun::Settings& script);
};

}  // namespace stakka

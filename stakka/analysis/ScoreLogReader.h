// Reads the trainer's score log: one header block per run (an empty line, the date, an empty line,
// the game and player labels, "ALPHA\t..", "GAMMA\t..", "Game\t\tHeight", an empty line) followed
// by one line "N\t\tSCORE" per finished game. A damaged log is read as far as it makes sense; every
// line that fits neither shape is reported with its line number and skipped. Lines are counted in
// 64 bits; quoted log text is shown with control characters escaped and cut to a readable length,
// and only the first MESSAGELIMIT messages are kept (the rest are counted).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace stakka {

struct GameScore {
    int game = 0;           // the game's number within its run, from 1
    int score = 0;          // rows removed in that game
    std::int64_t line = 0;  // line of the log it came from
};

struct ScoreRun {
    bool headerMissing = false;  // the run's games were not preceded by a header
    std::int64_t firstLine = 0;  // first line of its header, or of its first game without one
    std::string date;            // the header's date line; empty without a header
    std::string gameLabel;       // the header's game and player labels
    std::string playerLabel;
    std::vector<GameScore> games;  // in log order
};

struct LogMessage {
    std::int64_t line = 0;  // 1-based line of the log; 0 for the log as a whole
    std::string text;
};

struct ScoreLog {
    std::vector<ScoreRun> runs;
    std::vector<LogMessage> messages;   // in line order, at most ScoreLogReader::MESSAGELIMIT
    std::int64_t unlistedMessages = 0;  // messages beyond the limit, counted only
};

class ScoreLogReader {
  public:
    static constexpr std::size_t MESSAGELIMIT = 1000;

    // A last line without its line feed that reads as a game (a write cut short, "5\t\t20" for
    // "5\t\t2071") is reported and skipped. Lines longer than any of the log's are read only in
    // part, and at most a few lines that are not games are held at a time, so that any input is
    // read in bounded memory.
    static ScoreLog read(std::istream& in);
    // Reads a file; a file that cannot be opened gives no runs and one message.
    static ScoreLog readFile(const std::string& path);

    // Reads one line of at most limit characters (the rest of a longer line is read and dropped);
    // false at the end of the stream. terminated tells whether the line ended with a line feed,
    // cut whether characters were dropped.
    static bool readLine(std::istream& in, std::string& line, std::size_t limit, bool& terminated,
                         bool& cut);
};

}  // namespace stakka

// Line classification: a game line is two integers (the game's number and its score); the line
// "Game\t\tHeight" closes a header, whose five text lines before it are the date, the two labels
// and the ALPHA and GAMMA lines. Any other non-empty line waits in a pending list until a header
// closes (then it belongs to the header if it has the header's shape) or a game line comes (then
// it was damage). A game numbered no higher than its predecessor starts a run of its own.
#include "stakka/analysis/ScoreLogReader.h"

#include <algorithm>
#include <fstream>
#include <optional>

#include "stakka/analysis/TextFormat.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

constexpr std::size_t KEPT_LINE_LENGTH = 1000;
// A header is the five lines before "Game\t\tHeight": older lines that are not games are damage.
constexpr std::size_t HEADER_LINES = 5;

struct PendingLine {
    std::int64_t line;
    std::string text;
};

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string shown(const std::string& text) {
    std::string out(1, '"');
    out += printableText(text);
    out += '"';
    return out;
}

// The words of a line: runs of characters other than blanks (space, tab, and the other
// whitespace characters of the C locale).
std::vector<std::string> words(const std::string& text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && blank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !blank(text[i])) {
            ++i;
        }
        if (i > start) {
            out.emplace_back(text, start, i - start);
        }
    }
    return out;
}

std::optional<GameScore> gameLine(const std::string& text, std::int64_t line) {
    const auto parts = words(text);
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const auto game = parseNumber<int>(parts[0]);
    const auto score = parseNumber<int>(parts[1]);
    if (!game || !score || *game < 1) {
        return std::nullopt;
    }
    return GameScore{.game = *game, .score = *score, .line = line};
}

bool startsWithWord(const std::string& text, const std::string& word) {
    const auto parts = words(text);
    return !parts.empty() && parts[0] == word;
}

bool isHeadingLine(const std::string& text) {
    const auto parts = words(text);
    return parts.size() == 2 && parts[0] == "Game" && parts[1] == "Height";
}

class Reader {
  public:
    ScoreLog log;

    void line(std::int64_t number, std::string text, bool terminated) {
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (trimmed(text).empty()) {
            return;
        }
        if (isHeadingLine(text)) {
            header(number);
        } else if (const auto game = gameLine(text, number)) {
            if (terminated) {
                score(*game);
            } else {
                dropPending();
                say(number,
                    "skipped, the last line has no line feed (a write cut short): " + shown(text));
            }
        } else {
            // Only the start of a line is kept: enough for a header's labels and for a message.
            text.resize(std::min(text.size(), KEPT_LINE_LENGTH));
            if (pending.size() == HEADER_LINES) {
                say(pending.front().line, "skipped, neither a game line nor part of a header: " +
                                              shown(pending.front().text));
                pending.erase(pending.begin());
            }
            pending.push_back({number, std::move(text)});
        }
    }

    void finish() { dropPending(); }

  private:
    void say(std::int64_t number, std::string text) {
        if (log.messages.size() < ScoreLogReader::MESSAGELIMIT) {
            log.messages.push_back({number, std::move(text)});
        } else {
            ++log.unlistedMessages;
        }
    }

    void dropPending() {
        for (const auto& skipped : pending) {
            say(skipped.line,
                "skipped, neither a game line nor part of a header: " + shown(skipped.text));
        }
        pending.clear();
    }

    void header(std::int64_t number) {
        // The header proper is the last five pending lines ending with ALPHA and GAMMA lines.
        const std::size_t n = pending.size();
        const bool complete = n >= 5 && startsWithWord(pending[n - 2].text, "ALPHA") &&
                              startsWithWord(pending[n - 1].text, "GAMMA");
        ScoreRun run;
        if (complete) {
            run.firstLine = pending[n - 5].line;
            run.date = trimmed(pending[n - 5].text);
            run.gameLabel = trimmed(pending[n - 4].text);
            run.playerLabel = trimmed(pending[n - 3].text);
            pending.resize(n - 5);
            dropPending();
        } else {
            dropPending();
            run.firstLine = number;
            say(number,
                "header incomplete: \"Game\\t\\tHeight\" without the date, labels, ALPHA and "
                "GAMMA lines before it; read as the start of a run");
        }
        log.runs.push_back(std::move(run));
    }

    void score(const GameScore& game) {
        dropPending();
        if (log.runs.empty()) {
            say(game.line,
                "game line before any header; read as the start of a run without a header");
            startHeaderless(game.line);
        } else if (const auto& games = log.runs.back().games;
                   !games.empty() && game.game <= games.back().game) {
            say(game.line, "game " + std::to_string(game.game) + " after game " +
                               std::to_string(games.back().game) +
                               " without a header; read as the start of a run without a header");
            startHeaderless(game.line);
        } else {
            const int expected = games.empty() ? 1 : games.back().game + 1;
            if (game.game != expected) {
                say(game.line, "game " + std::to_string(game.game) + " where game " +
                                   std::to_string(expected) + " was expected; games are missing");
            }
        }
        log.runs.back().games.push_back(game);
    }

    void startHeaderless(std::int64_t number) {
        ScoreRun run;
        run.headerMissing = true;
        run.firstLine = number;
        log.runs.push_back(std::move(run));
    }

    std::vector<PendingLine> pending;
};

}  // namespace

bool ScoreLogReader::readLine(std::istream& in, std::string& line, std::size_t limit,
                              bool& terminated, bool& cut) {
    line.clear();
    terminated = false;
    cut = false;
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
        any = true;
        if (c == '\n') {
            terminated = true;
            return true;
        }
        if (line.size() < limit) {
            line += static_cast<char>(c);
        } else {
            cut = true;
        }
    }
    in.setstate(std::ios::eofbit);
    return any;
}

ScoreLog ScoreLogReader::read(std::istream& in) {
    Reader reader;
    std::int64_t number = 0;
    bool terminated = true;
    bool cut = false;
    // Longer than any line of a log, and than what a message quotes; the start of a longer line is
    // never a game.
    for (std::string text; readLine(in, text, 4 * KEPT_LINE_LENGTH, terminated, cut);) {
        if (cut) text.insert(0, "(cut) ");
        reader.line(++number, std::move(text), terminated);
    }
    reader.finish();
    return std::move(reader.log);
}

ScoreLog ScoreLogReader::readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        ScoreLog log;
        log.messages.push_back({0, "cannot open the score log " + path});
        return log;
    }
    return read(in);
}

}  // namespace stakka

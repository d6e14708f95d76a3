// libFuzzer target for the readers of training results: every input is read as a score log, as a
// scores.csv and as a run record, and what comes back must keep the readers' promises: game
// numbers from 1, messages within their limits and free of control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "stakka/analysis/ExperimentReader.h"
#include "stakka/analysis/ScoreLogReader.h"
#include "stakka/experiment/ResultsLayout.h"
#include "stakka/experiment/RunRecord.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void requirePrintable(const std::string& text) {
    require(text.size() < 1000);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        require(byte >= 0x20 && byte != 0x7f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(text);
        const stakka::ScoreLog log = stakka::ScoreLogReader::read(in);
        require(log.messages.size() <= stakka::ScoreLogReader::MESSAGELIMIT);
        for (const stakka::ScoreRun& run : log.runs) {
            for (const stakka::GameScore& game : run.games) {
                require(game.game >= 1 && game.line >= 1);
            }
        }
        for (const stakka::LogMessage& message : log.messages) {
            requirePrintable(message.text);
        }
    }
    {
        std::istringstream in(text);
        stakka::Experiment experiment;
        const auto rows =
            stakka::ExperimentReader::readScoresCsv(in, stakka::ResultsLayout::SCORES, experiment);
        require(experiment.messages.size() <=
                static_cast<std::size_t>(stakka::ExperimentReader::MESSAGELIMIT));
        for (const auto& row : rows) {
            require(row.game.number >= 1 && row.game.score >= 0);
        }
        for (const stakka::ReadMessage& message : experiment.messages) {
            requirePrintable(message.text);
        }
    }
    {
        std::string problem;
        const auto record = stakka::RunRecord::parse(text, problem);
        require(record.has_value() || !problem.empty());
    }
    return 0;
}

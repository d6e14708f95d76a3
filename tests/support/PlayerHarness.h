// Shared by the player tests: a real game over a seeded small-piece set, a seeded player over it,
// a scratch working directory for the files the player writes, and stream capture.
#pragma once

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agent/ContourRLGuru.h"
#include "game/ContourStakka.h"
#include "pieces/TwoSource.h"

namespace stakka::testing {

// Runs the test in a fresh directory of its own, so that score logs and tables never meet.
class ScratchDirectory {
  public:
    ScratchDirectory() : previous(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "stakka-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        std::filesystem::current_path(path);
    }
    ~ScratchDirectory() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::filesystem::path path;

  private:
    std::filesystem::path previous;
};

// Swaps a stream's buffer for a string buffer for the life of the object.
class StreamCapture {
  public:
    explicit StreamCapture(std::ostream& captured)
        : stream(captured), saved(captured.rdbuf(buffer.rdbuf())) {}
    ~StreamCapture() { stream.rdbuf(saved); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    std::string text() const { return buffer.str(); }

  private:
    std::ostringstream buffer;
    std::ostream& stream;
    std::streambuf* saved;
};

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::unique_ptr<ContourStakka> seededGame(std::uint32_t seed) {
    auto set = std::make_unique<TwoSource>();
    set->seed(seed);
    return std::make_unique<ContourStakka>(std::move(set));
}

// Player settings with the built defaults and a fixed seed.
inline PlayerSettings seededPlayer(std::uint64_t seed) {
    PlayerSettings settings;
    settings.seed = seed;
    return settings;
}

// The shared rotation-0 piece of a type, drawn from the set's own table.
inline const Tetromino& pieceOfType(TetrominoSet& set, int type) {
    for (;;) {
        const Tetromino& piece = set.newBlock();
        if (piece.tetType == type) return piece;
    }
}

// Lands the real game's pieces where they spawn until the game is over.
inline void playToTheEnd(StakkaGame& game) {
    while (!game.isDead()) game.move(StakkaGame::DOWN);
}

}  // namespace stakka::testing

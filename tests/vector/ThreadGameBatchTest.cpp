// Batches of games stepped across threads: the threads change nothing about the games, a game's
// last landing restarts it in the same step, and the candidate table is filled on first demand by
// whichever thread meets an entry first (the pytest suite holds it against the player).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "stakka/vector/GameBatch.h"

namespace stakka {
namespace {

// Everything a batch reports for one call, in plain vectors.
struct Record {
    explicit Record(int games)
        : board(static_cast<std::size_t>(games * GameEnv::CELLS)),
          code(static_cast<std::size_t>(games)),
          piece(static_cast<std::size_t>(games)),
          mask(static_cast<std::size_t>(games * GameEnv::ACTIONS)),
          rows(static_cast<std::size_t>(games)),
          reward(static_cast<std::size_t>(games)),
          truncated(static_cast<std::size_t>(games)),
          finalCode(static_cast<std::size_t>(games)),
          finalPiece(static_cast<std::size_t>(games)) {}

    GameBatch::Outputs outputs() {
        return {.board = board.get(),
                .code = code.data(),
                .piece = piece.data(),
                .mask = mask.get(),
                .rows = rows.data(),
                .reward = reward.data(),
                .truncated = truncated.get(),
                .finalCode = finalCode.data(),
                .finalPiece = finalPiece.data()};
    }
    bool operator==(const Record& other) const = default;

    // std::vector<bool> has no data(); these hold one bool per entry.
    struct Bools {
        explicit Bools(std::size_t n) : cells(n, 0) {}
        bool* get() { return reinterpret_cast<bool*>(cells.data()); }
        bool operator==(const Bools&) const = default;
        std::vector<unsigned char> cells;
    };
    Bools board;
    std::vector<std::int64_t> code, piece;
    Bools mask;
    std::vector<std::int64_t> rows;
    std::vector<double> reward;
    Bools truncated;
    std::vector<std::int64_t> finalCode, finalPiece;
};

// For game i at step s, the ((i + s) mod count)-th legal action of its mask.
std::vector<std::int64_t> varyingLegalActions(const Record& last, int games, int step) {
    std::vector<std::int64_t> actions(static_cast<std::size_t>(games));
    for (int i = 0; i < games; ++i) {
        std::vector<int> legal;
        for (int a = 0; a < GameEnv::ACTIONS; ++a)
            if (last.mask.cells[static_cast<std::size_t>(i * GameEnv::ACTIONS + a)] != 0)
                legal.push_back(a);
        actions[static_cast<std::size_t>(i)] =
            legal[static_cast<std::size_t>((i + step) % static_cast<int>(legal.size()))];
    }
    return actions;
}

std::vector<Record> play(int threads, int games, int steps) {
    GameBatch batch(games, threads);
    std::vector<Record> history;
    history.emplace_back(games);
    batch.reset(std::uint64_t{99}, history.back().outputs());
    for (int step = 0; step < steps; ++step) {
        const std::vector<std::int64_t> actions = varyingLegalActions(history.back(), games, step);
        EXPECT_EQ(batch.firstIllegal(actions.data()), -1);
        history.emplace_back(games);
        batch.step(actions.data(), history.back().outputs());
    }
    return history;
}

TEST(GameBatchTest, ThreadsDoNotChangeTheGames) {
    // Slices of equal and unequal sizes, and more threads asked for than there are games.
    struct Case {
        const char* name;
        int games;
        int threads;
        int steps;
    };
    for (const Case& c :
         {Case{"even slices", 48, 4, 400}, Case{"uneven slices", 37, 5, 150},
          Case{"more threads than games", 3, 8, 150}, Case{"one game", 1, 4, 150}}) {
        const std::vector<Record> one = play(1, c.games, c.steps);
        const std::vector<Record> many = play(c.threads, c.games, c.steps);
        ASSERT_EQ(one.size(), many.size()) << c.name;
        for (std::size_t step = 0; step < one.size(); ++step)
            ASSERT_TRUE(one[step] == many[step]) << c.name << ", step " << step;
    }
}

TEST(GameBatchTest, TheLastLandingRestartsTheGameInTheSameStep) {
    GameBatch batch(6, 3);
    Record record(6);
    batch.reset(std::uint64_t{1}, record.outputs());
    const std::vector<std::int64_t> leftWall(6, 0);  // rotation 0 at column 0: always legal
    for (int landing = 1; landing <= ContourStakka::TETROMINOLIMIT; ++landing) {
        batch.step(leftWall.data(), record.outputs());
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(record.truncated.cells[static_cast<std::size_t>(i)] != 0,
                      landing == ContourStakka::TETROMINOLIMIT);
        }
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(record.code[static_cast<std::size_t>(i)], 0) << "the new game's well is empty";
        EXPECT_GE(record.finalPiece[static_cast<std::size_t>(i)], 0);
        EXPECT_EQ(batch.game(i).landings(), 0);
    }
}

TEST(GameBatchTest, IllegalActionsAreFoundBeforeAnyGameMoves) {
    GameBatch batch(3, 2);
    Record record(3);
    batch.reset(std::uint64_t{2}, record.outputs());
    std::vector<std::int64_t> actions{0, 0, 0};
    EXPECT_EQ(batch.firstIllegal(actions.data()), -1);
    for (const std::int64_t bad : {std::int64_t{-1}, std::int64_t{GameEnv::ACTIONS}}) {
        actions[1] = bad;
        EXPECT_EQ(batch.firstIllegal(actions.data()), 1);
    }
}

}  // namespace
}  // namespace stakka

// The batch against the engine: every game of a batch is, step by step, the game a GameEnv with the
// same seed plays with the same actions (over millions of steps, through resets of all or chosen
// games with and without seeds, game ends in both autoreset modes, and actions that are not
// candidates, which play as GameEnv::playable says); bad calls are refused before any game moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "stakka/vector/GameBatch.h"
#include "stakka/vector/GameEnv.h"
#include "support/BatchOutputs.h"

namespace stakka {
namespace {

using testing::BatchOutputs;
using Autoreset = GameBatch::Autoreset;

// Game i of the batch beside an engine-backed GameEnv, checked after every call. With
// bindingOutputs the steps write what the Python binding asks for (no `restarted`, and no final
// code and piece in next-step mode), which the batch steps by loops of their own.
class TwinGames {
  public:
    // The batch and one GameEnv for each game get the same landing limit. Nothing is started here,
    // so reset must come before the first step. The envs vector begins as null pointers, which the
    // body fills.
    TwinGames(int games, Autoreset autoreset, int landings = GameBatch::LANDINGS,
              bool bindingOutputs = false)
        : mode(autoreset),
          binding(bindingOutputs),
          batch(games, 1, landings),
          envs(static_cast<std::size_t>(games)),
          out(envs.size()) {
        for (auto& env : envs) env = std::make_unique<GameEnv>(landings);
    }

    // Resets the games whose entry of which is true (all without which).
    void reset(const std::vector<std::optional<std::uint64_t>>& seeds,
               const std::vector<unsigned char>& which = {}) {
        // The entries are one byte each and hold 0 or 1, so they can be read as bools in place. An
        // empty list becomes a null pointer, which the batch takes as all games.
        const bool* chosen = which.empty() ? nullptr : reinterpret_cast<const bool*>(which.data());
        {
            // The inner block ends the call before the comparison. A batch refuses a second Call
            // on the same thread while one is alive, so no Call may outlive the method that made
            // it.
            const GameBatch::Call call(batch);
            batch.reset(call, seeds, chosen, out.outputs());
        }
        // Games left out of the reset are compared too: the batch must write their unchanged
        // observation along with the new ones.
        for (std::size_t i = 0; i < envs.size(); ++i) {
            // Without a seed the GameEnv goes on with its own seed stream, and the batch has to do
            // the same for that game.
            if (chosen == nullptr || chosen[i])
                envs[i]->reset(seeds.empty() ? std::nullopt : seeds[i]);
            expectObservation(i, "after a reset");
        }
    }

    // Steps the whole batch first, then replays each action on its GameEnv and compares. It needs
    // one action per game. A mismatch ends only the helper that found it, so callers check
    // HasFatalFailure after each step.
    void step(const std::vector<std::int64_t>& actions) {
        {
            const GameBatch::Call call(batch);
            GameBatch::Outputs written = out.outputs();
            if (binding) {
                // A null pointer tells the batch not to write that output. The vectors behind it
                // then keep old values, which is why stepEnv skips their checks in binding mode.
                written.restarted = nullptr;
                if (mode == Autoreset::NextStep) written.finalCode = written.finalPiece = nullptr;
            }
            batch.step(call, actions, written, mode);
        }
        // Counted before the comparisons, so failure messages number the steps from 1.
        ++steps;
        for (std::size_t i = 0; i < envs.size(); ++i) stepEnv(i, static_cast<int>(actions[i]));
    }

    std::size_t size() const { return envs.size(); }
    // Finished games summed over the batch, so that a test can prove its steps really reached the
    // ends it means to cover.
    long long games() const { return gameEnds; }

  private:
    // Takes one GameEnv through the step the batch has already made. The order matters: over() and
    // mask() are read before the env moves, since the batch judged the action against that earlier
    // state.
    void stepEnv(std::size_t i, int action) {
        GameEnv& env = *envs[i];
        const std::string where = "game " + std::to_string(i) + ", step " + std::to_string(steps);
        if (env.over()) {
            // NextStep: the step after the last landing starts the game again and plays nothing.
            ASSERT_EQ(mode, Autoreset::NextStep) << where;
            // Reset without a seed, so the next game comes from the env's own seed stream, as the
            // batch's restart must.
            env.reset();
            if (!binding) {
                ASSERT_TRUE(out.restarted[i]) << where;
            }
            // The action of a restarting step is dropped: no rows are cleared, and the illegal
            // flag stays off even if the action was no candidate.
            ASSERT_EQ(out.rows[i], 0) << where;
            ASSERT_FALSE(out.truncated[i] || out.illegal[i]) << where;
            expectObservation(i, where);
            return;
        }
        if (!binding) {
            ASSERT_FALSE(out.restarted[i]) << where;
        }
        const std::uint32_t mask = env.mask();
        // Bit a of the mask is set when action a is a candidate. With bit 5 clear, action 5 must
        // be reported as illegal.
        ASSERT_EQ(out.illegal[i] != 0, ((mask >> action) & 1u) == 0) << where;
        const GameEnv::Landing landing = env.step(GameEnv::playable(mask, action));
        ASSERT_EQ(out.rows[i], landing.rows) << where;
        // Each cleared row costs 100, so two rows give -200. These products are exact in a double,
        // and the -0.0 that zero rows produce compares equal to 0.0.
        ASSERT_EQ(out.reward[i], -100.0 * landing.rows) << where;
        ASSERT_EQ(out.truncated[i] != 0, landing.truncated) << where;
        // In same-step mode the finished game's code and piece appear only in the final outputs.
        // They are compared before env.reset() replaces them, and the observation check below then
        // sees the new game's start.
        if (landing.truncated && mode == Autoreset::SameStep) {
            ++gameEnds;
            ASSERT_EQ(out.finalCode[i], env.code()) << where;
            ASSERT_EQ(out.finalPiece[i], env.piece()) << where;
            env.reset();
        } else {
            // In next-step mode the env is left over, so the next call for this game takes the
            // restart branch above.
            gameEnds += landing.truncated ? 1 : 0;
            // Here -1 means no final state to report. In next-step mode that holds even on the
            // last landing, because the ordinary observation still shows the finished game.
            if (!binding || mode == Autoreset::SameStep) {
                ASSERT_EQ(out.finalCode[i], -1) << where;
                ASSERT_EQ(out.finalPiece[i], -1) << where;
            }
        }
        expectObservation(i, where);
    }

    // Compares the game's code, piece, mask and every cell with its GameEnv. It returns void, as
    // the ASSERT macros require, and a failure leaves only this function.
    void expectObservation(std::size_t i, const std::string& where) {
        const GameEnv& env = *envs[i];
        ASSERT_EQ(out.code[i], env.code()) << where;
        ASSERT_EQ(out.piece[i], env.piece()) << where;
        ASSERT_EQ(out.maskOf(i), env.mask()) << where;
        for (std::size_t cell = 0; cell < GameBatch::CELLS; ++cell)
            ASSERT_EQ(out.board[i * GameBatch::CELLS + cell] != 0, env.board()[cell])
                << where << ", cell " << cell;
    }

    const Autoreset mode;
    const bool binding;
    GameBatch batch;
    std::vector<std::unique_ptr<GameEnv>> envs;
    // Has to stay declared after envs: members are initialised in declaration order, and the
    // constructor sizes this one with envs.size().
    BatchOutputs out;
    long long steps = 0;
    long long gameEnds = 0;
};

// Any action of the space, so that about one in eight is not a candidate.
std::vector<std::int64_t> anyActions(std::mt19937_64& random, std::size_t games) {
    std::vector<std::int64_t> actions(games);
    // One draw per game, in game order, so a generator with a fixed seed gives the same actions on
    // every run. The remainder stays within the action space, so the batch never refuses the call.
    for (std::int64_t& action : actions)
        action = static_cast<std::int64_t>(random() % GameBatch::ACTIONS);
    return actions;
}

TEST(GameBatchTest, PlaysTheGamesOfGameEnvForTheSameSeedsAndActions) {
    // 32 games over 32,500 steps in each mode and set of outputs, four million steps in all: each
    // game ends three times, then the batch is reset with a seed for every other game (the others
    // continue their own seed streams), later every third game alone, and plays on.
    for (const auto& [mode, binding] :
         {std::pair{Autoreset::SameStep, false}, std::pair{Autoreset::NextStep, false},
          std::pair{Autoreset::SameStep, true}, std::pair{Autoreset::NextStep, true}}) {
        // Names the case in every failure reported until this pass of the loop ends.
        SCOPED_TRACE(::testing::Message()
                     << (mode == Autoreset::SameStep ? "same step" : "next step")
                     << (binding ? ", the binding's outputs" : ", every output"));
        TwinGames twins(32, mode, GameBatch::LANDINGS, binding);
        std::mt19937_64 random(5);
        std::vector<std::optional<std::uint64_t>> seeds(twins.size());
        // Seeds 1000 to 1031, except that game 3 then gets the largest 64-bit value, to cover the
        // end of the seed range.
        for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = 1000 + i;
        seeds[3] = std::numeric_limits<std::uint64_t>::max();
        twins.reset(seeds);
        for (int step = 0; step < 31000; ++step) {
            twins.step(anyActions(random, twins.size()));
            // An ASSERT inside step returns only from its helper. Without this check the loop
            // would go on and report follow-up failures for thousands of steps.
            if (::testing::Test::HasFatalFailure()) return;
        }
        // Agreement alone would not show that any game ended. The 31000 steps leave room for the
        // extra step that each restart takes in next-step mode.
        EXPECT_EQ(twins.games(), 3 * 32);
        // Even games get 0, 154, 308 and so on, which includes the seed 0. Odd games get none.
        for (std::size_t i = 0; i < seeds.size(); ++i)
            seeds[i] = i % 2 == 0 ? std::optional<std::uint64_t>(77 * i) : std::nullopt;
        twins.reset(seeds);
        for (int step = 0; step < 500; ++step) {
            twins.step(anyActions(random, twins.size()));
            if (::testing::Test::HasFatalFailure()) return;
        }
        std::vector<unsigned char> which(twins.size());
        // Chooses games 0, 3, 6 up to 30. The seeds are still those from above, so the even ones
        // among them start again from their seeds and the odd ones, such as 3 and 9, continue
        // their streams.
        for (std::size_t i = 0; i < which.size(); ++i) which[i] = i % 3 == 0;
        twins.reset(seeds, which);
        for (int step = 0; step < 1000; ++step) {
            twins.step(anyActions(random, twins.size()));
            if (::testing::Test::HasFatalFailure()) return;
        }
        twins.reset({});
        twins.step(anyActions(random, twins.size()));
    }
}

// The wide path against the portable one, byte for byte, over five million game steps a case: every
// set of outputs the batch has a loop of its own for and the flat observation, both autoreset
// modes, short games that a reset of chosen games staggers so that they end inside the blocks of
// the wide path, and actions of which about one in eight is not a candidate.
TEST(GameBatchTest, TheWidePathWritesWhatThePortablePathWrites) {
    if (!GameBatch::wideAvailable()) GTEST_SKIP() << "this processor has no 256-bit gathers";
    enum class Written { Every, Binding, Flat };
    // 2053 is 256 blocks of eight and five games over.
    constexpr int GAMES = 2053;  // blocks of eight and a shorter tail
    for (const auto& [stepMode, set] : {std::pair{Autoreset::SameStep, Written::Every},
                                        std::pair{Autoreset::NextStep, Written::Every},
                                        std::pair{Autoreset::SameStep, Written::Binding},
                                        std::pair{Autoreset::NextStep, Written::Binding},
                                        std::pair{Autoreset::SameStep, Written::Flat}}) {
        const Autoreset mode = stepMode;
        const Written written = set;
        SCOPED_TRACE(::testing::Message()
                     << (mode == Autoreset::SameStep ? "same step" : "next step") << ", outputs "
                     << static_cast<int>(written));
        GameBatch portable(GAMES, 1, 41);
        GameBatch wide(GAMES, 1, 41);
        BatchOutputs portableOut(GAMES);
        BatchOutputs wideOut(GAMES);
        // Both start with the same filler, so they stay equal in the cases that do not write them.
        // In the flat case a one-hot entry missed by one path would show as 7 against 0 or 1.
        std::vector<std::int8_t> portableFlat(GAMES * GameBatch::FLAT, 7);
        std::vector<std::int8_t> wideFlat(GAMES * GameBatch::FLAT, 7);
        const auto outputs = [&](BatchOutputs& out, std::vector<std::int8_t>& flat) {
            GameBatch::Outputs chosen = out.outputs();
            if (written != Written::Every) {
                // Same-step mode keeps the final code and piece here, since nothing else reports
                // how a game ended once it has restarted.
                chosen.restarted = nullptr;
                if (mode == Autoreset::NextStep) chosen.finalCode = chosen.finalPiece = nullptr;
            }
            // The flat rows take the place of board, code and piece. Mask, rows, reward and flags
            // are still written to the plain vectors.
            if (written == Written::Flat) {
                chosen.flat = flat.data();
                chosen.board = nullptr;
                chosen.code = chosen.piece = nullptr;
            }
            return chosen;
        };
        const GameBatch::Call portableCall(portable);
        const GameBatch::Call wideCall(wide);
        // Only this batch is switched. The other must have picked the wide path by itself, or the
        // test would compare the portable path with itself.
        portable.choose(portableCall, GameBatch::Path::Portable);
        ASSERT_EQ(portable.path(portableCall), GameBatch::Path::Portable);
        ASSERT_EQ(wide.path(wideCall), GameBatch::Path::Wide);
        std::vector<std::optional<std::uint64_t>> seeds(GAMES);
        for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = 40 + i;
        portable.reset(portableCall, seeds, nullptr, outputs(portableOut, portableFlat));
        wide.reset(wideCall, seeds, nullptr, outputs(wideOut, wideFlat));
        std::mt19937_64 random(11);
        std::vector<unsigned char> which(GAMES);
        for (int step = 0; step < 2500; ++step) {
            // Steps 5, 18, 31 and so on restart about one game in sixteen. The choice is drawn
            // once and given to both batches, so that they stay in step.
            if (step % 13 == 5) {
                for (unsigned char& chosen : which) chosen = random() % 16 == 0;
                const bool* chosen = reinterpret_cast<const bool*>(which.data());
                portable.reset(portableCall, {}, chosen, outputs(portableOut, portableFlat));
                wide.reset(wideCall, {}, chosen, outputs(wideOut, wideFlat));
            }
            const std::vector<std::int64_t> actions = anyActions(random, GAMES);
            portable.step(portableCall, actions, outputs(portableOut, portableFlat), mode);
            wide.step(wideCall, actions, outputs(wideOut, wideFlat), mode);
            ASSERT_TRUE(portableOut == wideOut) << "step " << step;
            ASSERT_EQ(portableFlat, wideFlat) << "step " << step;
        }
        // The outputs do not show the seed stream or the landing count. A difference there would
        // surface only in later games.
        for (int i = 0; i < GAMES; ++i) {
            ASSERT_EQ(portable.nextSeed(portableCall, i), wide.nextSeed(wideCall, i));
            ASSERT_EQ(portable.landings(portableCall, i), wide.landings(wideCall, i));
        }
    }
}

TEST(GameBatchTest, AShorterGameEndsAsAGameEnvOfTheSameLimitEnds) {
    // Games of 37 landings: the batch truncates each at its 37th landing and restarts it as the
    // mode says, exactly when a GameEnv made with that limit ends, ten times over in 400 steps.
    for (const Autoreset mode : {Autoreset::SameStep, Autoreset::NextStep}) {
        SCOPED_TRACE(mode == Autoreset::SameStep ? "same step" : "next step");
        TwinGames twins(8, mode, 37);
        std::mt19937_64 random(6);
        // All eight games share seed 9 and part ways only through their actions.
        twins.reset(std::vector<std::optional<std::uint64_t>>(8, 9));
        for (int step = 0; step < 400; ++step) {
            twins.step(anyActions(random, twins.size()));
            if (::testing::Test::HasFatalFailure()) return;
        }
        // In same-step mode the tenth end falls on step 370 and the eleventh would fall on 407. In
        // next-step mode each restart adds a step, which makes them 379 and 417.
        EXPECT_EQ(twins.games(), 8 * 10);
    }
    for (const int landings : {0, -1, GameBatch::LANDINGS + 1}) {
        EXPECT_THROW(GameBatch(1, 1, landings), std::invalid_argument) << landings;
        // The braces matter: with parentheses the statement would declare a new variable named
        // landings, made by the default constructor, and nothing would be thrown.
        EXPECT_THROW(GameEnv{landings}, std::invalid_argument) << landings;
    }
    GameEnv one(1);
    one.reset(3);
    EXPECT_TRUE(one.step(GameEnv::playable(one.mask(), 0)).truncated);
    EXPECT_TRUE(one.over());
}

TEST(GameBatchTest, AFlatObservationIsTheBoardThenTheOneHotPiece) {
    // Two batches of the same seeds and actions, one writing its observations as flat rows.
    constexpr std::size_t games = 16;
    GameBatch plain(games, 2), flat(games, 2);
    BatchOutputs out(games), flatOut(games);
    std::vector<std::int8_t> rows(games * GameBatch::FLAT, -1);
    GameBatch::Outputs flatOutputs = flatOut.outputs();
    flatOutputs.board = nullptr;
    flatOutputs.code = flatOutputs.piece = nullptr;
    flatOutputs.flat = rows.data();
    std::mt19937_64 random(8);
    for (int step = 0; step < 300; ++step) {
        // Both calls end with each pass of the loop, which lets the next pass open new ones.
        const GameBatch::Call plainCall(plain), flatCall(flat);
        if (step == 0) {
            plain.reset(plainCall, 40, out.outputs());
            flat.reset(flatCall, 40, flatOutputs);
        } else {
            const std::vector<std::int64_t> actions = anyActions(random, games);
            plain.step(plainCall, actions, out.outputs());
            flat.step(flatCall, actions, flatOutputs);
            ASSERT_EQ(out.reward, flatOut.reward) << "step " << step;
        }
        ASSERT_EQ(out.mask, flatOut.mask) << "step " << step;
        for (std::size_t i = 0; i < games; ++i) {
            const std::int8_t* row = rows.data() + i * GameBatch::FLAT;
            for (std::size_t cell = 0; cell < GameBatch::CELLS; ++cell)
                ASSERT_EQ(row[cell], out.board[i * GameBatch::CELLS + cell]) << "step " << step;
            // For piece 2, only the entry at CELLS + 2 is 1.
            for (int type = 0; type < GameBatch::TYPES; ++type)
                ASSERT_EQ(row[GameBatch::CELLS + type], type == out.piece[i] ? 1 : 0)
                    << "step " << step << ", game " << i;
        }
    }
}

TEST(GameBatchTest, BadCallsAreRefusedBeforeAnyGameMoves) {
    GameBatch batch(4, 2);
    BatchOutputs out(4);
    std::vector<std::int64_t> actions(4, 0);
    const GameBatch::Call call(batch);
    EXPECT_THROW(batch.step(call, actions, out.outputs()), std::invalid_argument) << "no reset";
    const std::vector<std::optional<std::uint64_t>> threeSeeds(3, 1);
    EXPECT_THROW(batch.reset(call, threeSeeds, nullptr, out.outputs()), std::invalid_argument);
    const bool some[] = {true, false, true, true};
    EXPECT_THROW(batch.reset(call, {}, some, out.outputs()), std::invalid_argument)
        << "the first reset starts every game";
    // The refused resets must not have marked the batch as started.
    EXPECT_FALSE(batch.started(call));
    batch.reset(call, std::nullopt, out.outputs());
    const BatchOutputs before = out;
    // The two values next to the valid range, and the smallest 64-bit one, whose low 32 bits are
    // zero: a check made after narrowing to int would accept it as action 0.
    for (const std::int64_t bad : {std::int64_t{-1}, std::int64_t{GameBatch::ACTIONS},
                                   std::numeric_limits<std::int64_t>::min()}) {
        // Games 0 and 1 come first and have valid actions, so a batch that checked while playing
        // would already have moved them.
        actions[2] = bad;
        try {
            batch.step(call, actions, out.outputs());
            ADD_FAILURE() << bad << " was played";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()),
                      "game 2: action " + std::to_string(bad) + " is outside 0..23");
        }
        EXPECT_TRUE(out == before) << "nothing was written";
        for (int i = 0; i < 4; ++i) EXPECT_EQ(batch.landings(call, i), 0);
    }
    EXPECT_THROW(batch.step(call, std::vector<std::int64_t>(5, 0), out.outputs()),
                 std::invalid_argument);
    GameBatch other(1, 1);
    EXPECT_THROW(other.started(call), std::logic_error) << "a call of another batch";
}

TEST(GameBatchTest, ASecondCallOnTheSameThreadIsRefused) {
    GameBatch batch(2, 1);
    const GameBatch::Call call(batch);
    // Braces again, because parentheses would declare a variable named batch instead of opening a
    // second call.
    EXPECT_THROW(GameBatch::Call{batch}, GameBatch::Busy);
}

TEST(GameBatchTest, EveryAcceptedGameCountFitsTheChunksOfAJob) {
    // 65535 * 256 games fill exactly 65535 chunks of 256, and one game more would need another
    // chunk of that size.
    for (const int games :
         {1, 255, 256, 257, 65535 * 256, 65535 * 256 + 1, 1048561, GameBatch::MAXGAMES}) {
        for (const int threads : {1, 15, 1024}) {
            const int chunks = GameBatch::chunkCount(games, threads);
            EXPECT_GE(chunks, 1) << games << " " << threads;
            // No chunk may be empty, so there are never more chunks than games.
            EXPECT_LE(chunks, std::min(games, StepPool::MAXCHUNKS)) << games << " " << threads;
        }
    }
    for (const int games : {0, -1, GameBatch::MAXGAMES + 1})
        EXPECT_THROW(GameBatch(games, 1), std::invalid_argument) << games;
}

TEST(GameBatchTest, AJobTooSmallToShareIsCutAsForOneThread) {
    // More threads must not cut a small batch into slices of a few games, which the wide step
    // cannot take eight at a time: 64 games on 15 threads were 24% slower than on one.
    for (const int games : {1, 64, 1024, GameBatch::GAMESPERTHREAD})
        EXPECT_EQ(GameBatch::chunkCount(games, 15), GameBatch::chunkCount(games, 1)) << games;
    // Above the threshold the work is shared, with at least one chunk for each of the 15 threads.
    EXPECT_GE(GameBatch::chunkCount(16384, 15), 15);
}

TEST(GameBatchTest, ABatchAboveAMillionGamesResetsAndSteps) {
    // One game more than the largest batch whose chunks used to fit a job.
    constexpr std::size_t games = 1048561;
    GameBatch batch(static_cast<int>(games), 2);
    BatchOutputs out(games);
    const GameBatch::Call call(batch);
    batch.reset(call, std::uint64_t{4}, out.outputs());
    batch.step(call, std::vector<std::int64_t>(games, 23), out.outputs());
    GameEnv last;
    // A single seed s gives game i the seed s + i, so the last game has 4 + 1048560 = 1048564.
    last.reset(std::uint64_t{4} + games - 1);
    const int played = GameEnv::playable(last.mask(), 23);
    // If playable had to replace action 23, the batch must have flagged it.
    EXPECT_TRUE(out.illegal[games - 1] != 0 || played == 23);
    last.step(played);
    EXPECT_EQ(out.code[games - 1], last.code());
    EXPECT_EQ(out.piece[games - 1], last.piece());
    EXPECT_EQ(batch.landings(call, static_cast<int>(games) - 1), 1);
}

TEST(GameBatchTest, ChosenGamesAreResetWithTheirOwnSeeds) {
    GameBatch batch(3, 2);
    const GameBatch::Call call(batch);
    BatchOutputs out(3);
    const std::vector<std::optional<std::uint64_t>> seeds{5, 6, 7};
    batch.reset(call, seeds, nullptr, out.outputs());
    const std::vector<std::int64_t> actions{3, 3, 3};
    for (int step = 0; step < 40; ++step) batch.step(call, actions, out.outputs());
    const std::int64_t kept = out.code[1];

    const std::array<bool, 3> which{true, false, true};
    // Game 1 has a seed but is not chosen, so its 9 must be ignored. Game 2 is chosen without a
    // seed and continues its own stream.
    const std::vector<std::optional<std::uint64_t>> again{9, 9, std::nullopt};
    batch.reset(call, again, which.data(), out.outputs());
    EXPECT_EQ(batch.landings(call, 0), 0);
    EXPECT_EQ(batch.landings(call, 1), 40) << "a game left out of the reset plays on";
    EXPECT_EQ(out.code[1], kept) << "and its observation is still written";
    EXPECT_EQ(batch.landings(call, 2), 0);

    GameEnv single;
    single.reset(std::uint64_t{9});
    EXPECT_EQ(out.piece[0], single.piece());
    EXPECT_THROW(
        batch.reset(call, std::vector<std::optional<std::uint64_t>>(2), nullptr, out.outputs()),
        std::invalid_argument);
}

TEST(GameBatchTest, ActionsThatAreNotCandidatesArePlayedAsGameEnvPlayableSays) {
    GameBatch batch(4, 2);
    const GameBatch::Call call(batch);
    BatchOutputs out(4);
    batch.reset(call, std::uint64_t{11}, out.outputs());
    std::array<GameEnv, 4> singles;
    for (std::uint64_t i = 0; i < singles.size(); ++i) singles[i].reset(11 + i);
    int clipped = 0;
    for (int step = 0; step < 300; ++step) {
        std::vector<std::int64_t> actions(4);
        // 7 and 24 share no factor, so each game runs through all 24 actions every 24 steps. At
        // step 1 the four games get 7, 12, 17 and 22.
        for (int i = 0; i < 4; ++i) actions[static_cast<std::size_t>(i)] = (7 * step + 5 * i) % 24;
        batch.step(call, actions, out.outputs());
        for (int i = 0; i < 4; ++i) {
            const auto at = static_cast<std::size_t>(i);
            GameEnv& single = singles[at];
            const int played = GameEnv::playable(single.mask(), static_cast<int>(actions[at]));
            // playable returns a candidate unchanged, so a changed action and the illegal flag
            // must go together.
            ASSERT_EQ(out.illegal[at] != 0, played != actions[at]) << "step " << step;
            clipped += played != actions[at];
            const GameEnv::Landing landing = single.step(played);
            ASSERT_EQ(out.code[at], single.code()) << "step " << step << ", game " << i;
            ASSERT_EQ(out.rows[at], landing.rows);
        }
    }
    EXPECT_GT(clipped, 10) << "the actions should include many that are not candidates";
}

TEST(GameBatchTest, NextStepLeavesAFinishedGameOverUntilTheStepAfter) {
    GameBatch batch(2, 1);
    const GameBatch::Call call(batch);
    BatchOutputs out(2);
    batch.reset(call, std::uint64_t{3}, out.outputs());
    GameEnv single;
    single.reset(std::uint64_t{3});
    const std::vector<std::int64_t> actions{0, 0};
    for (int landing = 1; landing <= GameBatch::LANDINGS; ++landing) {
        batch.step(call, actions, out.outputs(), GameBatch::Autoreset::NextStep);
        single.step(0);
        ASSERT_EQ(out.truncated[0] != 0, landing == GameBatch::LANDINGS);
        ASSERT_EQ(out.restarted[0], 0);
    }
    EXPECT_TRUE(batch.over(call, 0));
    EXPECT_EQ(out.code[0], single.code()) << "the observation is the finished game's last";
    EXPECT_EQ(out.finalCode[0], -1);

    // This step's actions are not played; the finished game only starts again.
    batch.step(call, actions, out.outputs(), GameBatch::Autoreset::NextStep);
    single.reset();
    EXPECT_EQ(out.restarted[0], 1);
    EXPECT_EQ(out.truncated[0], 0);
    EXPECT_EQ(out.rows[0], 0);
    EXPECT_EQ(out.reward[0], 0.0);
    EXPECT_EQ(batch.landings(call, 0), 0) << "restarted instead of played";
    EXPECT_EQ(out.piece[0], single.piece()) << "the next game of the game's own seed stream";
    batch.step(call, actions, out.outputs(), GameBatch::Autoreset::NextStep);
    EXPECT_EQ(out.restarted[0], 0);
    EXPECT_EQ(batch.landings(call, 0), 1);
}

}  // namespace
}  // namespace stakka

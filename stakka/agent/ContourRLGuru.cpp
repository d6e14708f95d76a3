// The learning player's decision cycle, state encoding, thread loop, training loop and files.
// One decision: findTransitions rates every placement on the simulation games, greedy (or
// softMax) picks one, makeMove plays it on the real game, learn corrects the previous move.
#include "stakka/agent/ContourRLGuru.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include "stakka/agent/SarsaRule.h"
#include "stakka/agent/ScoreLogFile.h"
#include "stakka/agent/ValueTableFile.h"
#include "stakka/game/BoardGeometry.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/game/PlacementMoves.h"
#include "stakka/platform/Clock.h"
#include "stakka/platform/MemoryLimit.h"
#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

static_assert(SarsaRule::TIE == ContourRLGuru::FLOATERR &&
                  SarsaRule::START == ContourRLGuru::MASSIVE,
              "the player chooses by the shared rule's constants");

constexpr int NARROWESTCODED = ContourStakka::MINFULLWIDTH;  // the built player's coded width
constexpr int WIDESTCODED = ContourStakka::MAXFULLWIDTH;     // the widest well a game is built with

// The simulation game for sub-wells: CONCEPTUALWIDTH columns (the built player's, with the
// built game's fast paths) or the coded width; and the one for the whole well.
std::unique_ptr<ContourStakka> subWellGame(StakkaGame& game, int codedWidth) {
    if (codedWidth == ContourStakka::CONCEPTUALWIDTH)
        return std::make_unique<ContourStakka>(game.getSource(), false);
    return std::make_unique<ContourStakka>(game.getSource(), true, codedWidth);
}

std::unique_ptr<ContourStakka> wholeWellGame(StakkaGame& game) {
    return std::make_unique<ContourStakka>(game.getSource(), true, game.getWidth());
}

// Copies a count of cells known at compile time, a whole number of 8-byte words or one half
// word more (see copyCells).
template <std::size_t Count>
[[gnu::always_inline]] inline void copyCellsOf(const bool* from, bool* to) {
    static_assert(Count % 8 == 0 || Count % 8 == 4, "whole words and at most one half word");
#pragma GCC unroll 5
    for (std::size_t i = 0; i + 8 <= Count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, 8);
        std::memcpy(to + i, &word, 8);
    }
    if constexpr (Count % 8 == 4) {
        std::uint32_t half;
        std::memcpy(&half, from + Count - 4, 4);
        std::memcpy(to + Count - 4, &half, 4);
    }
}

// Copies cells in 8-byte words, then the rest one by one. The game then reads single cells of the
// copy straight away, and a read that lies inside one earlier store is served from it at once,
// where the overlapping stores of a general memcpy can make it wait.
[[gnu::always_inline]] inline void copyCells(const bool* from, bool* to, std::size_t count) {
    if (count == 24) return copyCellsOf<24>(from, to);  // the built well, in a loop that unrolls
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, 8);
        std::memcpy(to + i, &word, 8);
    }
    for (; i < count; ++i) to[i] = from[i];
}

// The same cells in boxes of the same size.
bool sameCells(const Tetromino& a, const Tetromino& b) {
    if (a.tetArray.size() != b.tetArray.size()) return false;
    if (a.tetArray.size() == 4) {  // the built box: one comparison
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        std::memcpy(&first, a.tetArray.data(), sizeof first);
        std::memcpy(&second, b.tetArray.data(), sizeof second);
        return first == second;
    }
    for (std::size_t i = 0; i < a.tetArray.size(); ++i)
        if (a.tetArray[i] != b.tetArray[i]) return false;
    return true;
}

void printValuesLine(const ContourRLGuru::CandidateList& list) {
    std::string line;
    for (const auto& candidate : list) {
        line += '\t';
        line += numberText(candidate.value);
    }
    std::cout << line << '\n';
}

}  // namespace

namespace {

// The settings' coded width, refused (before anything is built) when a setting is out of its range
// or no player of that coded width fits the game.
int checkedCodedWidth(StakkaGame& game, const PlayerSettings& settings) {
    if (const auto problem = settings.problem()) throw std::invalid_argument(*problem);
    if (const auto problem = ContourRLGuru::tableProblem(game.getWidth(), settings.codedWidth,
                                                         game.getNoTetrominos()))
        throw std::invalid_argument(*problem);
    return settings.codedWidth;
}

// A table of that many entries, all 0.0; an allocation that fails is refused like a table too
// large for the memory available.
std::vector<double> valueTable(std::int32_t entries, int codedWidth) {
    try {
        return std::vector<double>(static_cast<std::size_t>(entries));
    } catch (const std::bad_alloc&) {
        throw std::invalid_argument(
            "the value table of coded width " + std::to_string(codedWidth) + " (" +
            byteCountText(static_cast<std::uint64_t>(entries) * sizeof(double)) +
            ") could not be allocated");
    }
}

}  // namespace

std::int64_t ContourRLGuru::tableEntries(int codedWidth, int pieceTypes) {
    return (std::int64_t{1} << (2 * codedWidth)) * pieceTypes * ORIENTATIONS * codedWidth;
}

std::optional<std::string> ContourRLGuru::tableProblem(int wellWidth, int codedWidth,
                                                       int pieceTypes) {
    return tableProblem(wellWidth, codedWidth, pieceTypes, availableMemoryBytes());
}

std::optional<std::string> ContourRLGuru::tableProblem(int wellWidth, int codedWidth,
                                                       int pieceTypes,
                                                       std::optional<std::uint64_t> memoryFree) {
    if (wellWidth < NARROWESTCODED || wellWidth > WIDESTCODED) {
        return "the learning player needs a well of " + std::to_string(NARROWESTCODED) + " to " +
               std::to_string(WIDESTCODED) + " columns, not " + std::to_string(wellWidth);
    }
    if (codedWidth < NARROWESTCODED || codedWidth > wellWidth) {
        return "coded width must be a whole number of at least 6 and at most the well's width of " +
               std::to_string(wellWidth) + " columns, not " + std::to_string(codedWidth);
    }
    const auto bytes =
        static_cast<std::uint64_t>(tableEntries(codedWidth, pieceTypes)) * sizeof(double);
    if (const auto shortfall = memoryShortfall(bytes, memoryFree))
        return "the value table of coded width " + std::to_string(codedWidth) + " needs " +
               *shortfall;
    return std::nullopt;
}

ContourRLGuru::ContourRLGuru(StakkaGame& game, const PlayerSettings& playerSettings)
    : theGame(game),
      realEngine(dynamic_cast<ContourStakka*>(&game)),
      virtualGame(subWellGame(game, checkedCodedWidth(game, playerSettings))),
      virtualFullGame(wholeWellGame(game)),
      settings(playerSettings),  // checked with the coded width, before virtualGame was built
      EGREEDY(settings.selection == PlayerSettings::Selection::greedy),
      SOFTMAX(settings.selection == PlayerSettings::Selection::softMax),
      GAMMA(settings.gamma),
      ALPHA(settings.alpha),
      EXPLOREODDS(settings.exploreOdds),
      WIDTH(game.getWidth()),
      REDUCEDWIDTH(virtualGame->getWidth()),
      HEIGHT(game.getHeight()),
      NUMTETROMINOS(game.getNoTetrominos()),
      ZANTHSPACE(static_cast<std::int32_t>(std::pow(2.0, 2 * REDUCEDWIDTH))),
      STATEACTIONSPACE(ZANTHSPACE * NUMTETROMINOS * ORIENTATIONS * REDUCEDWIDTH),
      STARTPOS(2 * REDUCEDWIDTH),
      REDUCEDFULL(WIDTH - REDUCEDWIDTH + 1),
      realBlocks(game.getBlocks()),
      V(valueTable(STATEACTIONSPACE, REDUCEDWIDTH)),
      randNo(settings.seed ? *settings.seed : RandomStream::entropySeed()),
      twins(static_cast<std::size_t>(NUMTETROMINOS * game.getSource().MAXROTATIONS)),
      playWholeWell(wholeWellPlayFor()) {
    setPriority(MINPRIORITY);
    flushPlayer();
    // Room for every placement of a piece, so that no list grows during play.
    const auto placements = static_cast<std::size_t>(REDUCEDFULL * ORIENTATIONS * REDUCEDWIDTH);
    candidates.reserve(placements);
    ties.resize(placements);
    listedIndex.resize(placements);
    merged.reserve(placements);
    const auto wholePlacements = static_cast<std::size_t>(ORIENTATIONS * WIDTH);
    wholeReward.resize(wholePlacements);
    wholeRewardOf.resize(wholePlacements);
    mergedAt.resize(wholePlacements);
    (void)virtualFullWell.view(realBlocks.size());
}

ContourRLGuru::~ContourRLGuru() { stopAndJoin(); }

// ---------------------------------------------------------------------------------------------
// Flags, thread and training

void ContourRLGuru::toggleActive() {
    active = !active;
    wake();
}

void ContourRLGuru::flushPlayer() {
    std::lock_guard hold(playerLock);
    for (double& value : V) value = uniformDouble();
}

void ContourRLGuru::run() {
    while (!stopRequested()) {
        if (decisionPossible()) {
            respond();
        } else {
            // toggleActive, train and revive wake the thread as soon as it may play again. The
            // timeout only covers a flag read while another thread's decision was under way.
            waitUntil([this] { return decisionPossible(); }, std::chrono::seconds(1));
        }
    }
}

void ContourRLGuru::train(int games) {
    if (deceased) revive();
    debug = false;
    active = false;
    training = true;
    observablePace = false;
    trainingInterrupted = false;

    for (int finished = 0; finished < games && !trainingInterrupted;) {
        respond();
        if (deceased) {
            revive();
            ++finished;
        }
    }

    training = false;
    trainingInterrupted = false;
    observablePace = true;
    active = true;
    wake();
}

void ContourRLGuru::siesta() { (void)sleepFor(std::chrono::milliseconds(AGENTMOVETIME)); }

// ---------------------------------------------------------------------------------------------
// Decision step, learning update and game end

void ContourRLGuru::respond() {
    std::lock_guard hold(playerLock);
    if (deceased) {
        // The game ended on the other thread's step and has not been revived: there is nothing to
        // play, and the caller's revive restarts the game.
        std::cout << "Race condition : Deceased in respond method\n";
        return;
    }
    if (!typePlayer) typePlayer = "ZanthSarsaPlayer";

    candidates.clear();
    const int previous = nextHashCode;
    findTransitions(candidates);
    if (WIDTH != REDUCEDWIDTH) {
        mergeSubWells(candidates, merged);
        candidates.swap(merged);
    }

    int choice = 0;
    if (EGREEDY) choice = greedy(candidates);
    if (SOFTMAX) choice = softMax(candidates);
    PosMovRot& chosen = candidates[static_cast<std::size_t>(choice)];

    nextHashCode = makeMove(theGame, chosen, MoveResult::stateActionIndex);
    if (debug) std::cout << "Rewarded : " << numberText(chosen.reward) << '\n';

    if (!initialised) {
        initialised = true;
    } else if (learning && WIDTH == REDUCEDWIDTH) {
        learn(previous, nextHashCode, actionReward);
    }
    actionReward = chosen.reward;
}

void ContourRLGuru::learn(int previous, int current, double reward) {
    std::lock_guard hold(playerLock);
    assert(previous >= 0 && previous < static_cast<int>(V.size()) &&
           "state-action index outside the table");
    assert(current >= 0 && current < static_cast<int>(V.size()) &&
           "state-action index outside the table");
    double next = V[static_cast<std::size_t>(current)];
    if (theGame.isDead()) next = 0.0;
    SarsaRule::update(V[static_cast<std::size_t>(previous)], next, reward, ALPHA, GAMMA);
}

void ContourRLGuru::revive() {
    std::lock_guard hold(playerLock);
    ++noOfGames;
    const int score = theGame.getScore();
    log(score);
    if (gameListener) {
        const GameRecord::Phase phase = !learning   ? GameRecord::Phase::eval
                                        : exploring ? GameRecord::Phase::explore
                                                    : GameRecord::Phase::greedy;
        gameListener(
            GameRecord{.number = noOfGames, .phase = phase, .score = score, .logged = lastLogged});
    }
    theGame.restartStakka();
    initialised = false;
    nextHashCode = 0;
    deceased = false;
    wake();
}

// ---------------------------------------------------------------------------------------------
// Placement enumeration and simulation

// Kept as one function, longer than the others: the enumeration, the twin rotations' copies and the
// deferred reads of the values share the loop's state (the locks held across it, the indices
// listed so far, each rotation's first record, the twin a rotation's first try finds), which
// pieces of it would have to hand each other on every placement of every decision. The comments
// below mark its parts.
void ContourRLGuru::findTransitions(CandidateList& list) {
    std::lock_guard hold(playerLock);
    // Every placement below is played on the simulation games; holding their locks for the whole
    // enumeration turns each game operation's locking into a re-entry. The whole-well game only
    // plays when a sub-well is not the whole well (adjustTransition), so only then is its lock
    // taken.
    ContourStakka& game = *virtualGame;
    std::lock_guard holdVirtual(game.getLock());
    const ContourStakka::Held held(game.getLock());
    const bool singleWell = REDUCEDWIDTH == WIDTH && virtualFullGame->getWidth() == WIDTH;
    std::unique_lock holdVirtualFull(virtualFullGame->getLock(), std::defer_lock);
    if (!singleWell) {
        holdVirtualFull.lock();
        if (++decisionNumber == 0) {  // after 2^32 decisions: every entry is stale again
            std::fill(wholeRewardOf.begin(), wholeRewardOf.end(), 0U);
            decisionNumber = 1;
        }
    }
    list.clear();
    int* const listed = listedIndex.data();  // room for every placement
    std::size_t listedCount = 0;
    const std::span<bool> copy = virtualWell.view(static_cast<std::size_t>(REDUCEDWIDTH * HEIGHT));
    const bool talk = debug;
    // The real game is not moved while the candidates are rated: its piece is the one to place.
    const Tetromino* const piece = theGame.getCurrentTetromino();
    if (talk) std::cout << "\nTetromino : " << numberText(piece->tetType) << "\n\n";
    // Every try is played on a fresh copy of the sub-well, the piece steered first: turned, then
    // moved right. A rotation whose turned piece has the cells of an earlier rotation's lands
    // exactly as that one does in every column (the turns come before the moves, and the moves and
    // the landing depend on the piece's cells alone), so once the first try of a rotation shows
    // such a twin, the rotation takes the earlier one's records (as its own rotation) and only
    // reads its own values. Which rotations are twins depends on the piece alone (its turns at the
    // spawn row meet no cell, and the pieces never change), so it is found once per piece and kept.
    // A try that the wall stopped short of its column repeats the placement at the column it
    // reached, so it is left out without landing, and so are the rotation's further tries, which
    // the same wall stops (at the spawn row the box meets no cell, only the walls).
    //
    // The values are read once every placement has been played. The table is far larger than the
    // processor's private caches, so a placement's entry is often a slow load; each placement only
    // starts fetching its entry, and the fetches overlap the playing of the next placements
    // instead of holding up each in turn.
    //
    // The state-action index (adjustHash) with the digits that stay the same added once:
    const int columnStep = ZANTHSPACE * NUMTETROMINOS;
    const int rotationStep = columnStep * REDUCEDWIDTH;
    const int typeDigit = ZANTHSPACE * piece->tetType;
    // The sizes the loop reads, as locals: the board's cells are bytes, which may alias any field,
    // so a field would be read again after every store to the board.
    const int columns = REDUCEDWIDTH;
    const int codeShift = STARTPOS;
    const auto codeMask = static_cast<std::uint64_t>(ZANTHSPACE - 1);
    TwinsOfPiece* const known = twinsOf(*piece);
    const bool twinsKnown = known != nullptr && known->piece == piece;
    for (int well = 0; well < REDUCEDFULL; ++well) {
        if (talk) std::cout << "wells : " << numberText(well) << '\n';
        // Every try of the sub-well starts from a copy of the same window of the real well.
        std::span<const bool> window = realBlocks;
        if (window.size() != copy.size()) {
            const std::span<bool> cells = subWellWindow.view(copy.size());
            copyWindow(cells, well, REDUCEDWIDTH);
            window = cells;
        }
        std::array<std::size_t, ORIENTATIONS + 1> firstOf{};  // each rotation's first record
        for (int rot = 0; rot < ORIENTATIONS; ++rot) {
            if (talk) std::cout << "rotations : " << numberText(rot) << '\n';
            firstOf[static_cast<std::size_t>(rot)] = list.size();
            const int rotationDigits = typeDigit + rotationStep * rot;
            int twin = twinsKnown ? known->twin[static_cast<std::size_t>(rot)] : -1;
            int mov = 0;
            for (; mov < columns && twin < 0; ++mov) {
                if (talk) std::cout << "moves : " << numberText(mov) << '\n';
                copyCells(window.data(), copy.data(), copy.size());
                game.setBlocks(copy);
                game.setCurrentTetromino(piece);
                PlacementMoves::steer(game, rot, mov, held);
                const int reached = game.getXPos();
                if (mov == 0 && !twinsKnown) {
                    turned[static_cast<std::size_t>(rot)] = game.getCurrentTetromino();
                    twin = earlierTwin(rot);
                    if (known != nullptr)
                        known->twin[static_cast<std::size_t>(rot)] = static_cast<std::int8_t>(twin);
                    if (twin >= 0) {
                        game.resetXPos();
                        break;
                    }
                }
                if (reached != mov) {
                    game.resetXPos();
                    if (talk) continue;
                    break;  // every further move of this rotation stops at the same wall
                }
                // Landed without place's record of the game's end: the player's flag follows the
                // real game alone, so that it never shows a simulation game's state.
                PlacementMoves::land(game, held);
                game.resetXPos();
                // rawHash, of the board as bits (cell i at bit i).
                const int code = static_cast<int>((game.getCells(held) >> codeShift) & codeMask);
                const int index = code + rotationDigits + columnStep * mov;
                assert(index == adjustHash(code, piece->tetType, mov, rot));
                assert(index >= 0 && index < static_cast<int>(V.size()) &&
                       "state-action index outside the table");
                __builtin_prefetch(&V[static_cast<std::size_t>(index)]);
                listed[listedCount++] = index;
                if (singleWell) {
                    list.emplace_back(0.0, static_cast<double>(game.getReward()), well, mov, rot);
                } else {
                    // adjustTransition: the record takes its column in the whole well, well 0, and
                    // the reward of the same placement there.
                    const int column = well + mov;
                    list.emplace_back(0.0, wholeWellReward(rot, column, piece), 0, column, rot);
                }
            }
            if (twin >= 0) {
                // The twin's records, turned the other way: the same columns, rewards (of the whole
                // well too) and board codes.
                if (talk) {
                    for (int m = mov + (mov == 0 && !twinsKnown ? 1 : 0); m < REDUCEDWIDTH; ++m)
                        std::cout << "moves : " << numberText(m) << '\n';
                }
                const int shift = rotationStep * (rot - twin);
                const std::size_t end = firstOf[static_cast<std::size_t>(twin) + 1];
                for (std::size_t i = firstOf[static_cast<std::size_t>(twin)]; i < end; ++i) {
                    PosMovRot record = list[i];
                    record.rot = rot;
                    const int index = listed[i] + shift;
                    __builtin_prefetch(&V[static_cast<std::size_t>(index)]);
                    listed[listedCount++] = index;
                    list.push_back(record);
                }
            }
            if (talk) std::cout << '\n';
        }
        if (talk) std::cout << '\n';
    }
    if (known != nullptr) known->piece = piece;
    PosMovRot* const records = list.data();
    for (std::size_t i = 0; i < listedCount; ++i)
        records[i].value = V[static_cast<std::size_t>(listed[i])];
    if (talk) {
        std::cout << "\nSpectrum of Values\n";
        printValuesLine(list);
    }
}

ContourRLGuru::TwinsOfPiece* ContourRLGuru::twinsOf(const Tetromino& piece) {
    const auto slot =
        static_cast<std::size_t>(piece.tetRot) * static_cast<std::size_t>(NUMTETROMINOS) +
        static_cast<std::size_t>(piece.tetType);
    if (piece.tetRot < 0 || piece.tetType < 0 || piece.tetType >= NUMTETROMINOS ||
        slot >= twins.size())
        return nullptr;
    TwinsOfPiece& entry = twins[slot];
    // A slot first met with another record than the one it knows (a piece the set replaced, or one
    // from outside its table) is found again and kept for the new record.
    if (entry.piece != &piece) entry.piece = nullptr;
    return &entry;
}

int ContourRLGuru::earlierTwin(int rot) const {
    assert(playerLock.heldByThisThread() && "needs the player's lock");
    const Tetromino* piece = turned[static_cast<std::size_t>(rot)];
    for (int earlier = 0; earlier < rot; ++earlier) {
        const Tetromino* other = turned[static_cast<std::size_t>(earlier)];
        if (piece != nullptr && other != nullptr && other->tetType == piece->tetType &&
            sameCells(*other, *piece)) {
            return earlier;
        }
    }
    return -1;
}

double ContourRLGuru::wholeWellReward(int rot, int column, const Tetromino* piece) {
    assert(column >= 0 && column < WIDTH && rot >= 0 && rot < ORIENTATIONS);
    const auto slot = static_cast<std::size_t>(BoardGeometry(WIDTH).action(rot, column));
    if (wholeRewardOf[slot] != decisionNumber) {
        wholeReward[slot] = (this->*playWholeWell)(rot, column, piece);
        wholeRewardOf[slot] = decisionNumber;
    }
    return wholeReward[slot];
}

template <int Width>
double ContourRLGuru::playOnWholeWell(int rot, int column, const Tetromino* piece) {
    assert(playerLock.heldByThisThread() && "needs the player's lock");
    assert(virtualFullGame->getLock().heldByThisThread() && "needs the whole-well game's lock");
    // adjustTransition's second record (well 0, the column in the whole well, the rotation),
    // played as fakeMove plays it: the game gets a copy of the whole real well and the real piece,
    // then the moves and the landing of makeMove. Only its reward is used.
    ContourStakka& game = *virtualFullGame;
    const std::span<bool> copy = virtualFullWell.view(realBlocks.size());
    if constexpr (Width == 0) {
        copyCells(realBlocks.data(), copy.data(), copy.size());
    } else {
        assert(copy.size() == static_cast<std::size_t>(Width) * 4);
        copyCellsOf<static_cast<std::size_t>(Width) * 4>(realBlocks.data(), copy.data());
    }
    const ContourStakka::Held held(game.getLock());
    game.setBlocks(copy);
    game.setCurrentTetromino(piece);
    PlacementMoves::steer(game, rot, column, held);
    // Landed as in findTransitions, without place's record of the game's end.
    if constexpr (Width == 0) {
        PlacementMoves::land(game, held);
    } else {
        // The landing compiled for the well's width.
        if (game.isConceptual() || !game.isDead()) game.dropInWidth<Width>(held);
    }
    game.resetXPos();
    return static_cast<double>(game.getReward());
}

ContourRLGuru::WholeWellPlay ContourRLGuru::wholeWellPlayFor() const {
    // The engine's landing with the width a constant serves the whole-well game of the widths
    // wider than the built one whose board has the engine's four rows.
    static_assert(ContourStakka::MAXFULLWIDTH == 11, "one case per width");
    const bool engineRows = realBlocks.size() == static_cast<std::size_t>(WIDTH) * 4 &&
                            virtualFullGame->getWidth() == WIDTH;
    switch (engineRows ? WIDTH : 0) {
        case 7:
            return &ContourRLGuru::playOnWholeWell<7>;
        case 8:
            return &ContourRLGuru::playOnWholeWell<8>;
        case 9:
            return &ContourRLGuru::playOnWholeWell<9>;
        case 10:
            return &ContourRLGuru::playOnWholeWell<10>;
        case 11:
            return &ContourRLGuru::playOnWholeWell<11>;
        default:
            return &ContourRLGuru::playOnWholeWell<0>;
    }
}

void ContourRLGuru::adjustTransition(StakkaGame& game, PosMovRot& placement) {
    std::lock_guard hold(playerLock);
    adjustTransitionOn(game, placement);
}

template <class Game>
void ContourRLGuru::adjustTransitionOn(Game& game, PosMovRot& placement) {
    assert(playerLock.heldByThisThread() && "adjustTransition without the player's lock");
    // A sub-well that starts at column 0 and is as wide as the whole well is the whole well: the
    // simulation that rated the placement has played exactly the landing that the whole-well game
    // would play, on the same cells with the same piece, and left its reward in the record.
    const bool playedOnTheWholeWell =
        placement.well == 0 && REDUCEDWIDTH == WIDTH && game.getWidth() == WIDTH;
    placement.mov = placement.mov + placement.well;
    placement.well = 0;
    if (playedOnTheWholeWell) return;
    PosMovRot whole(0.0, 0.0, 0, placement.mov, placement.rot);
    loadAndPlay(game, whole, MoveResult::stateActionIndex);
    placement.reward = whole.reward;
}

ContourRLGuru::WellCopy& ContourRLGuru::wellCopyFor(const StakkaGame& game) {
    assert(playerLock.heldByThisThread() && "needs the player's lock");
    if (&game == virtualGame.get()) return virtualWell;
    if (&game == virtualFullGame.get()) return virtualFullWell;
    return otherWell;
}

int ContourRLGuru::fakeMove(StakkaGame& game, PosMovRot& placement, MoveResult flag) {
    std::lock_guard hold(playerLock);
    return loadAndPlay(game, placement, flag);
}

template <class Game>
int ContourRLGuru::loadAndPlay(Game& game, PosMovRot& placement, MoveResult flag) {
    assert(playerLock.heldByThisThread() && "fakeMove without the player's lock");
    const std::span<bool> copy =
        wellCopyFor(game).view(static_cast<std::size_t>(game.getWidth() * HEIGHT));
    loadWell(game, copy, theGame.getCurrentTetromino(), placement.well);
    return playPlacement(game, placement, flag);
}

template <class Game>
void ContourRLGuru::loadWell(Game& game, std::span<bool> copy, const Tetromino* piece, int well) {
    assert(playerLock.heldByThisThread() && "needs the player's lock");
    assert(copy.size() == static_cast<std::size_t>(game.getWidth() * HEIGHT));
    if (well == 0 && copy.size() == realBlocks.size()) {
        copyCells(realBlocks.data(), copy.data(), copy.size());
    } else {
        copyWindow(copy, well, game.getWidth());
    }
    game.setBlocks(copy);
    game.setCurrentTetromino(piece);
}

void ContourRLGuru::copyWindow(std::span<bool> copy, int well, int n) const {
    assert(playerLock.heldByThisThread() && "needs the player's lock");
    if (n == NARROWESTCODED && well >= 0 && well + n <= WIDTH &&
        copy.size() == static_cast<std::size_t>(n * HEIGHT) && HEIGHT == 4) {
        // A sub-well of the built player inside the well: four rows of six cells each.
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r)
            std::memcpy(copy.data() + r * NARROWESTCODED, realBlocks.data() + r * WIDTH + well,
                        NARROWESTCODED);
        return;
    }
    const int columns = std::clamp(WIDTH - well, 0, n);
    for (int r = 0; r < HEIGHT; ++r) {
        bool* target = copy.data() + static_cast<std::ptrdiff_t>(r * n);
        if (columns > 0) {
            std::memcpy(target, realBlocks.data() + r * WIDTH + well,
                        static_cast<std::size_t>(columns));
        }
        std::fill(target + columns, target + n, false);
    }
}

int ContourRLGuru::makeMove(StakkaGame& game, PosMovRot& placement, MoveResult flag) {
    std::lock_guard hold(playerLock);
    if (realEngine != nullptr && &game == &theGame)
        return playPlacement(*realEngine, placement, flag);
    if (&game == virtualGame.get()) return playPlacement(*virtualGame, placement, flag);
    if (&game == virtualFullGame.get()) return playPlacement(*virtualFullGame, placement, flag);
    return playPlacement(game, placement, flag);
}

template <class Game>
int ContourRLGuru::playPlacement(Game& game, PosMovRot& placement, MoveResult flag) {
    assert(playerLock.heldByThisThread() && "makeMove without the player's lock");
    // The game's operations each take its lock; holding it across the placement makes every one
    // of them a cheap re-entry.
    std::lock_guard holdGame(game.getLock());
    if constexpr (std::is_same_v<Game, ContourStakka>) {
        return playHeld(game, placement, flag, ContourStakka::Held(game.getLock()));
    } else {
        return playHeld(game, placement, flag);
    }
}

template <class Game, class... Hold>
int ContourRLGuru::playHeld(Game& game, PosMovRot& placement, MoveResult flag,
                            const Hold&... hold) {
    int result = 0;
    PlacementMoves::steer(game, placement.rot, placement.mov, hold...);
    placeOn(game, hold...);
    if (game.isConceptual()) placement.mov = game.getXPos();
    game.resetXPos();
    if (game.getWidth() == REDUCEDWIDTH) {
        const int code = boardCode(game.getBlocks(hold...));
        const Tetromino* placed = virtualGame->getCurrentTetromino();
        const int type = placed != nullptr ? placed->tetType : 0;
        const int index = adjustHash(code, type, placement.mov, placement.rot);
        assert(index >= 0 && index < static_cast<int>(V.size()) &&
               "state-action index outside the table");
        placement.value = V[static_cast<std::size_t>(index)];
        result = flag == MoveResult::boardCode ? code : index;
    }
    placement.reward = static_cast<double>(game.getReward());
    return result;
}

void ContourRLGuru::place(StakkaGame& game) {
    std::lock_guard hold(playerLock);
    placeOn(game);
}

template <class Game, class... Hold>
void ContourRLGuru::placeOn(Game& game, const Hold&... hold) {
    assert(playerLock.heldByThisThread() && "place without the player's lock");
    PlacementMoves::land(game, hold...);
    deceased.store(game.isDead(), std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Action selection

int ContourRLGuru::uniformIndex(std::size_t bound) {
    assert(playerLock.heldByThisThread() && "needs the player's lock");
    return static_cast<int>(randNo.below(static_cast<std::uint32_t>(bound)));
}

double ContourRLGuru::uniformDouble() {
    assert(playerLock.heldByThisThread() && "needs the player's lock");
    return randNo.unitDouble();
}

int ContourRLGuru::greedy(CandidateList& list) {
    std::lock_guard hold(playerLock);
    if (ties.size() < list.size()) ties.resize(list.size());
    const PosMovRot* const records = list.data();
    return SarsaRule::choose(
        list.size(), [records](std::size_t i) { return records[i].value; }, ties.data(), exploring,
        EXPLOREODDS, [this](std::size_t bound) { return uniformIndex(bound); });
}

int ContourRLGuru::softMax(CandidateList& list) {
    std::lock_guard hold(playerLock);
    const int count = responseCount;
    responseCount = count + 1;
    if (count == RESPONSELIMIT) {
        if (temperature > TEMPLIMIT) {
            temperature = temperature - temperature * temperatureDecrease;
        } else {
            temperature = TEMPLIMIT;
        }
        responseCount = 0;
    }

    double low = static_cast<double>(MASSIVE);
    for (const auto& candidate : list) {
        if (low > candidate.value) low = candidate.value;
    }
    for (auto& candidate : list) candidate.value -= low;
    double high = -static_cast<double>(MASSIVE);
    for (const auto& candidate : list) {
        if (candidate.value > high) high = candidate.value;
    }
    for (auto& candidate : list) candidate.value /= high;
    for (auto& candidate : list) candidate.value /= temperature;
    for (auto& candidate : list) candidate.value = std::exp(candidate.value);
    double sum = 0.0;
    for (const auto& candidate : list) sum += candidate.value;
    for (auto& candidate : list) candidate.value /= sum;

    const double r = uniformDouble();
    int choice = 0;
    double cumulative = 0.0;
    for (std::size_t j = 0; j < list.size(); ++j) {
        const double next = cumulative + list[j].value;
        if (r >= cumulative && r < next) choice = static_cast<int>(j);
        cumulative = next;
    }
    if (debug) {
        std::cout << "Soft max Values : \n";
        printValuesLine(list);
    }
    return choice;
}

int ContourRLGuru::arbMove(const CandidateList& list) {
    std::lock_guard hold(playerLock);
    return uniformIndex(list.size());
}

ContourRLGuru::CandidateList ContourRLGuru::multiToSingle(CandidateList& list) {
    CandidateList result;
    std::vector<int> slots(static_cast<std::size_t>(ORIENTATIONS * WIDTH), 0);
    mergeCandidates(list, result, slots);
    return result;
}

void ContourRLGuru::mergeSubWells(CandidateList& list, CandidateList& result) {
    assert(playerLock.heldByThisThread() && "needs the player's lock");
    mergeCandidates(list, result, mergedAt);
}

void ContourRLGuru::mergeCandidates(CandidateList& list, CandidateList& result,
                                    std::span<int> slots) const {
    result.clear();
    if (debug) {
        std::cout << "Values before multiwell adjustment\n";
        printValuesLine(list);
    }
    // Each (mov, rot) pair has at most one record in the result, found through its slot (the
    // record's position + 1); a pair outside the well's placements is looked for in the result.
    const auto columns = static_cast<unsigned>(WIDTH);
    const auto inWell = [columns](const PosMovRot& record) {
        return static_cast<unsigned>(record.mov) < columns &&
               static_cast<unsigned>(record.rot) < static_cast<unsigned>(ORIENTATIONS);
    };
    const auto slotIndex = [geometry = BoardGeometry(WIDTH)](const PosMovRot& record) {
        return static_cast<std::size_t>(geometry.action(record.rot, record.mov));
    };
    // The new record of a pair met again: the larger value (the earlier one's when equal), reward
    // 0.0 (as it already holds), well 0, the same mov and rot.
    const auto mergeInto = [](PosMovRot& other, const PosMovRot& first) {
        if (first.value > other.value) other.value = first.value;
        other.reward = 0.0;
        other.well = 0;
    };
    for (const PosMovRot& first : list) {
        if (inWell(first)) [[likely]] {
            int& slot = slots[slotIndex(first)];
            if (slot != 0) {
                mergeInto(result[static_cast<std::size_t>(slot - 1)], first);
            } else {
                result.emplace_back(first.value, 0.0, first.well, first.mov, first.rot);
                slot = static_cast<int>(result.size());
            }
            continue;
        }
        PosMovRot* other = nullptr;
        for (PosMovRot& candidate : result) {
            if (candidate.mov == first.mov && candidate.rot == first.rot) other = &candidate;
        }
        if (other != nullptr) {
            mergeInto(*other, first);
        } else {
            result.emplace_back(first.value, 0.0, first.well, first.mov, first.rot);
        }
    }
    for (const PosMovRot& record : result) {
        if (inWell(record)) slots[slotIndex(record)] = 0;
    }
    list.clear();
    if (debug) {
        std::cout << "Values post multi well adjustment\n";
        printValuesLine(result);
    }
}

// ---------------------------------------------------------------------------------------------
// State encoding

int ContourRLGuru::rawHash(std::span<const bool> board) const { return boardCode(board); }

int ContourRLGuru::boardCodeOfAnyRegion(std::span<const bool> board) const {
    const auto end =
        std::min<std::size_t>(board.size(), static_cast<std::size_t>(STARTPOS + 2 * REDUCEDWIDTH));
    int code = 0;
    int weight = 1;
    for (auto i = static_cast<std::size_t>(STARTPOS); i < end; ++i) {
        code += static_cast<int>(board[i]) * weight;  // without a branch: cells are unpredictable
        weight *= 2;
    }
    return code;
}

int ContourRLGuru::mirrorHash(std::span<const bool> board) const {
    const auto cellAt = [&](int i) {
        return i < static_cast<int>(board.size()) && board[static_cast<std::size_t>(i)];
    };
    // The bottom row from weight 2^(2 x REDUCEDWIDTH - 1) down, then the row above it: with the
    // built sizes, weights 2048 to 64 and 32 to 1, the code of the left-right mirror image.
    int mirror = 0;
    int weight = 1 << (2 * REDUCEDWIDTH - 1);
    for (int i = STARTPOS + REDUCEDWIDTH; i < STARTPOS + 2 * REDUCEDWIDTH; ++i) {
        if (cellAt(i)) mirror += weight;
        weight /= 2;
    }
    for (int i = STARTPOS; i < STARTPOS + REDUCEDWIDTH; ++i) {
        if (cellAt(i)) mirror += weight;
        weight /= 2;
    }
    const int code = rawHash(board);
    return mirror < code ? mirror : code;
}

int ContourRLGuru::adjustHash(int code, int type, int position, int rotation) const {
    return code + ZANTHSPACE * (type + NUMTETROMINOS * (position + REDUCEDWIDTH * rotation));
}

std::vector<int> ContourRLGuru::getHeightWell(std::span<const bool> board) const {
    std::vector<int> h(static_cast<std::size_t>(REDUCEDWIDTH));
    for (int i = 0; i < REDUCEDWIDTH; ++i) {
        int j = 0;
        while (j < HEIGHT) {
            const auto cellIndex = static_cast<std::size_t>(j * REDUCEDWIDTH + i);
            if (cellIndex < board.size() && board[cellIndex]) break;
            ++j;
        }
        h[static_cast<std::size_t>(i)] = HEIGHT - j;
    }
    for (std::size_t i = 0; i + 1 < h.size(); ++i) {
        int d = h[i] - h[i + 1];
        if (std::abs(d) > MAXHEIGHTDIFF) d = (d / std::abs(d)) * MAXHEIGHTDIFF;
        h[i] = d + MAXHEIGHTDIFF;
    }
    return h;
}

int ContourRLGuru::getAverageHeight(std::span<const int> heights) const {
    const auto count = std::min<std::size_t>(heights.size(), static_cast<std::size_t>(WIDTH));
    int sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += heights[i];
    const int quotient = sum / WIDTH;
    return static_cast<int>(std::floor(static_cast<float>(quotient) + 0.5F));
}

// ---------------------------------------------------------------------------------------------
// Files and diagnostics

std::string ContourRLGuru::scoreLogName() const {
    std::lock_guard hold(playerLock);
    return typeGame + typePlayer.value_or("null") + "scores.log";
}

std::filesystem::path ContourRLGuru::scoreLogPath() const {
    return settings.scoreLog.empty() ? std::filesystem::path(scoreLogName()) : settings.scoreLog;
}

void ContourRLGuru::setGameListener(GameListener listener) {
    std::lock_guard hold(playerLock);
    gameListener = std::move(listener);
}

void ContourRLGuru::log(int score) {
    std::lock_guard hold(playerLock);
    const std::filesystem::path path = scoreLogPath();
    std::string text;
    const bool withHeader = noOfGames == 1 || headerMissed;
    if (withHeader) {
        text += '\n';
        text += localDateTimeText();
        text += "\n\n";
        text += typeGame;
        text += '\n';
        text += typePlayer.value_or("null");
        text += "\nALPHA\t";
        text += numberText(ALPHA);
        text += "\nGAMMA\t";
        text += numberText(GAMMA);
        text += "\nGame\t\tHeight\n\n";
    }
    text += numberText(noOfGames);
    text += "\t\t";
    text += numberText(score);
    text += '\n';

    lastLogged = ScoreLogFile::appendReporting(path, text);
    headerMissed = !lastLogged && withHeader;
}

void ContourRLGuru::dumpValues() {
    std::lock_guard hold(playerLock);
    if (REDUCEDWIDTH != 4) {
        std::cout << "Sorry, the values can't be logged unless the well is width 4\n";
        return;
    }
    std::ofstream file("debugMemory.log", std::ios::trunc);
    if (!file.is_open()) {
        std::cerr << "Missing Class\n";
        return;
    }
    for (int i = 0; i < NOHEIGHTTERMS; ++i) {
        for (int j = 0; j < NOHEIGHTTERMS; ++j) {
            for (int k = 0; k < NOHEIGHTTERMS; ++k) {
                const auto index = static_cast<std::size_t>(i * std::pow(NOHEIGHTTERMS, 0) +
                                                            j * std::pow(NOHEIGHTTERMS, 1) +
                                                            k * std::pow(NOHEIGHTTERMS, 2));
                // The table always holds STATEACTIONSPACE entries (load refuses any other
                // length); the test only keeps a short table from being read past its end.
                if (index >= V.size()) continue;
                file << numberText(i - MAXHEIGHTDIFF) << '\t' << numberText(j - MAXHEIGHTDIFF)
                     << '\t' << numberText(k - MAXHEIGHTDIFF) << " : " << numberText(V[index])
                     << '\n';
            }
        }
    }
}

void ContourRLGuru::printMind() {
    std::lock_guard hold(playerLock);
    std::string line;
    // Reads only the entries the table holds, which is STATEACTIONSPACE.
    for (const double value : V) {
        if (value != STARTINGVALUE) {
            line += ' ';
            line += numberText(value);
        }
    }
    std::cout << line << '\n';
}

void ContourRLGuru::save(const std::string& name) {
    // The lock keeps learn from changing the table while it is written, so the file holds the
    // table of one moment between two decisions.
    std::lock_guard hold(playerLock);
    std::cout << "writing " << name << '\n';
    if (!ValueTableFile::write(name, V)) std::cerr << "Missing Class\n";
}

bool ContourRLGuru::setValues(std::span<const double> values) {
    std::lock_guard hold(playerLock);
    if (values.size() != V.size()) return false;
    std::copy(values.begin(), values.end(), V.begin());
    return true;
}

void ContourRLGuru::load(const std::string& name) {
    // The lock keeps every decision off the table while it is replaced (the old one is freed).
    std::lock_guard hold(playerLock);
    std::cout << "reading" << name << '\n';
    // Every state-action index assumes a table of exactly STATEACTIONSPACE entries, so a file of
    // any other length is refused before anything is read from it or reserved for it.
    ValueTableFile::ReadResult result = ValueTableFile::read(name, V.size());
    switch (result.status) {
        case ValueTableFile::Status::ok:
            V.swap(result.values);
            break;
        case ValueTableFile::Status::missingClass:
            std::cerr << "Missing Class\n";
            break;
        case ValueTableFile::Status::ioError:
        case ValueTableFile::Status::wrongLength:
            std::cerr << "IO Exception thrown\n";
            break;
    }
}

}  // namespace stakka

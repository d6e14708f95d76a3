// The learning player. For every piece it plays each reachable placement on its own simulation
// games, rates it by the value-table entry of the resulting bottom two rows (with the piece type,
// column and rotation), picks one, plays it on the real game and corrects the value of its previous
// move by a one-step SARSA update. It is also a thread: run() plays whenever the player is active.
//
// Wells wider than the coded region: the table codes REDUCEDWIDTH columns (the settings' coded
// width, 6 as built). A real well of WIDTH columns is viewed as REDUCEDFULL = WIDTH - REDUCEDWIDTH
// + 1 overlapping sub-wells, one starting at each column from 0 to WIDTH - REDUCEDWIDTH. Every
// placement is played in every sub-well on the REDUCEDWIDTH-column simulation game (a copy of the
// real well's window) and rated by the entry of that sub-well's own board code: the code of the
// bottom two rows of the REDUCEDWIDTH-column board, bit k for cell 2 x REDUCEDWIDTH + k (the
// 12-bit code of the built player when REDUCEDWIDTH is 6). Its reward comes from the same
// placement played on the whole well (adjustTransition); multiToSingle keeps the best of its
// sub-wells' values, and no learning update is applied. With the coded width equal to the well's,
// there is one sub-well, the whole well, and the player learns as on the built game.
//
// Locking: one recursive player lock, playerLock, guards the value table, the generator, the
// per-game and per-run state and the decision's scratch lists; every field below says what guards
// it. Each public operation that touches that state takes the lock itself (a re-entry when it is
// already held, as within a decision), and the private helpers that rely on it assert that it is
// held. Decisions, game ends, score-log writes, save and load are therefore serialised. The
// control flags are atomic and read without the lock; the state-encoding functions are pure and
// take none. A game's lock is only ever taken after the player's, never the other way round.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stakka/agent/GameRecord.h"
#include "stakka/agent/PlayerSettings.h"
#include "stakka/agent/StakkaPlayer.h"
#include "stakka/game/ContourStakka.h"
#include "stakka/game/StakkaGame.h"
#include "stakka/platform/RandomStream.h"
#include "stakka/platform/RecursiveMutex.h"
#include "stakka/platform/Thread.h"

namespace stakka {

class ContourRLGuru final : public Thread, public StakkaPlayer {
  public:
    // One candidate placement of the current piece.
    struct PosMovRot {
        // The arguments come in the order value, reward, well, mov, rot.
        PosMovRot(double initialValue, double initialReward, std::int32_t subWell,
                  std::int32_t moves, std::int32_t turns)
            : value(initialValue), reward(initialReward), mov(moves), rot(turns), well(subWell) {}

        double value;       // value-table entry; selection may overwrite it with derived numbers
        double reward;      // reward the game reported for the placement
        std::int32_t mov;   // right moves from column 0, which is the column of the piece box
        std::int32_t rot;   // quarter turns clockwise from the orientation the piece appeared in
        std::int32_t well;  // real-well column at which the placement's sub-well starts
    };
    using CandidateList = std::vector<PosMovRot>;

    // Called for every finished game by revive, on the thread that calls revive, with the
    // player's lock held: it must not call back into the player.
    using GameListener = std::function<void(const GameRecord&)>;

    // Builds the player over the real game, which it borrows: the game must outlive the player.
    // The player takes the game's live board once and builds two simulation games over the
    // game's piece set. The thread is not started.
    //
    // Seeding: the settings' seed is applied to the player's generator before the value table is
    // filled, so the table and every choice of the player follow from it. The pieces come from the
    // game's piece set, which has drawn its first two pieces when the game was built: to fix them
    // too, seed the set before building the game over it (as TrainingRun does). Settings outside
    // their ranges (PlayerSettings::problem), a coded width wider than the game's well, a well
    // outside 6 to 11 columns and a value table larger than the memory available (tableProblem)
    // throw std::invalid_argument before the table is allocated.
    explicit ContourRLGuru(StakkaGame& game, const PlayerSettings& settings = {});
    // Entries of the value table of a coded width: 4^codedWidth board codes x NUMTETROMINOS x
    // ORIENTATIONS x codedWidth columns.
    static std::int64_t tableEntries(int codedWidth, int pieceTypes);
    // Why a player of this coded width cannot be built on a well of this width, as one line: a
    // coded width outside 6 to the well's width, or a table that needs more memory than this
    // process may take (availableMemoryBytes). None when it can be.
    static std::optional<std::string> tableProblem(int wellWidth, int codedWidth, int pieceTypes);
    // The same against the given bytes of memory still free (none: not known, no limit).
    static std::optional<std::string> tableProblem(int wellWidth, int codedWidth, int pieceTypes,
                                                   std::optional<std::uint64_t> memoryFree);
    ~ContourRLGuru() override;

    // StakkaPlayer
    // Until the player is destroyed: decides whenever active and the game is not over, and
    // otherwise sleeps until toggleActive, train or revive wakes it (or a second passes).
    void run() override;
    void toggleActive() override;
    void interruptTraining() override { trainingInterrupted = true; }
    void toggleDebug() override { debug = !debug; }
    void flushPlayer() override;
    void toggleObservablePace() override { observablePace = !observablePace; }
    void setObservablePace() override { observablePace = true; }
    void toggleExploring() override { exploring = !exploring; }
    void toggleLearning() override { learning = !learning; }
    void revive() override;
    // A step that begins with the game over prints the race line and returns at once.
    void respond() override;
    // A table whose length is not STATEACTIONSPACE is refused like a malformed file ("IO Exception
    // thrown"), since every state-action index assumes that length, and so is anything but a
    // regular file (a FIFO is refused without waiting on it); the count is checked before any
    // element is read. A refused file leaves the table as it was. Holds the player's lock
    // throughout, so it may be called while the player's thread or train is deciding; the next
    // decision reads the loaded table.
    void load(const std::string& name) override;
    // Writes to a temporary file beside the target, flushed to the disk, and renames it over the
    // target only after a complete write, so a failed save (or a crash) never destroys an
    // existing file; the replaced file's mode is kept. Holds the player's lock throughout, so the
    // file holds the table of one moment between decisions (which wait for the disk meanwhile).
    void save(const std::string& name) override;
    // Appends the game line (after the header block at the first game) to the settings' score
    // log, or to scoreLogName() in the working directory, in one write. A log that cannot be
    // opened, written or closed in full gets "Missing Class" on standard error and keeps none of
    // this call's text; the next game tries again, and a header that was lost so goes out with the
    // next line that is written. An unfinished last line left in the log (by a kill during a write,
    // say) is cut off first, with one line on standard error, so that no later text can complete
    // it.
    void log(int score) override;
    // Takes the lock for every decision and every game end (through respond and revive), not across
    // the whole loop, so that other threads may watch the player between decisions.
    void train(int games) override;
    void start() override { Thread::start(); }
    void printMind() override;
    // Reads only entries the table holds (it always holds STATEACTIONSPACE of them).
    void dumpValues() override;

    virtual bool getObservablePace() const { return observablePace; }

    // Decision cycle. Each of these takes the player's lock (a re-entry within respond).
    virtual void learn(int previous, int current, double reward);
    virtual void findTransitions(CandidateList& list);
    virtual void adjustTransition(StakkaGame& game, PosMovRot& placement);
    // What fakeMove and makeMove return: the placement's state-action index, or (the flag set)
    // the board code of the well after the landing. The player itself always asks for the index.
    enum class MoveResult : bool { stateActionIndex = false, boardCode = true };
    // Loads the game with a copy of the real well's window at placement.well and the real piece,
    // then plays the placement there (makeMove).
    virtual int fakeMove(StakkaGame& game, PosMovRot& placement, MoveResult flag);
    // Plays the placement on the game (PlacementMoves), writes its value (on a game of
    // REDUCEDWIDTH columns), reward and, on a simulation game, the column reached into the record.
    // Returns what flag asks for, or 0 on a game of another width.
    virtual int makeMove(StakkaGame& game, PosMovRot& placement, MoveResult flag);
    // Greedy choice with ties within FLOATERR of the running best and, while exploring, a
    // uniformly random candidate one time in EXPLOREODDS (16 as built). Returns 0 when no value
    // beats -MASSIVE.
    virtual int greedy(CandidateList& list);
    // Soft-max choice; leaves every candidate's selection probability in its value. The temperature
    // and the call counter change under the lock.
    virtual int softMax(CandidateList& list);
    virtual int arbMove(const CandidateList& list);
    // Merges the candidates of overlapping sub-wells into one per (mov, rot), at the best value.
    // Empties the input list. Touches no state of the player (only its argument) and takes no lock.
    virtual CandidateList multiToSingle(CandidateList& list);
    // Sleeps AGENTMOVETIME milliseconds; returns early and quietly when interrupted.
    virtual void siesta();
    // Drops the falling piece until it lands and records whether that game is over. Does nothing
    // on a finished real game, which would refuse every move.
    virtual void place(StakkaGame& game);

    // State encoding: pure functions of their arguments and the sizes set at construction; they
    // take no lock.
    // The code of a board of REDUCEDWIDTH columns: bit k is cell STARTPOS + k, for the
    // 2 x REDUCEDWIDTH cells of the bottom two rows (with the built sizes, cells 12 to 23, the last
    // cell of the well). Cells past the end of a shorter board count as empty.
    virtual int rawHash(std::span<const bool> board) const;
    // The smaller of the board code and the code of the left-right mirror image (of a board of
    // REDUCEDWIDTH columns).
    virtual int mirrorHash(std::span<const bool> board) const;
    // The state-action index: code + ZANTHSPACE * (type + NUMTETROMINOS * (position +
    // REDUCEDWIDTH * rotation)).
    virtual int adjustHash(int code, int type, int position, int rotation) const;
    // Clamped neighbouring height differences offset by MAXHEIGHTDIFF, then the height of the
    // rightmost column. Cells past the end of a shorter board count as empty.
    virtual std::vector<int> getHeightWell(std::span<const bool> board) const;
    // Mean of the first WIDTH heights, truncated; missing entries count as 0.
    virtual int getAverageHeight(std::span<const int> heights) const;

    // Read access for tests and tools. The fields are read under the player's lock, so another
    // thread may watch them while the player plays. The table views take no lock: use them only
    // while no decision, save or load runs (a load replaces the table and ends the view).
    std::span<const double> getValues() const { return V; }
    // Replaces the table with a copy of values, as load() does with a file's (no console line);
    // false, and the table left as it was, unless values holds exactly the table's length.
    bool setValues(std::span<const double> values);
    std::span<double> getValuesForTest() { return V; }
    bool isInitialised() const {
        std::lock_guard hold(playerLock);
        return initialised;
    }
    bool isActive() const { return active; }
    bool isTraining() const { return training; }
    // Whether the real game is over: the flag that the real game's moves set, read without the
    // lock (a decision in progress on another thread is seen before or after its move).
    bool isDeceased() const { return deceased; }
    bool isExploring() const { return exploring; }
    bool isLearning() const { return learning; }
    bool isDebug() const { return debug; }
    bool isTrainingInterrupted() const { return trainingInterrupted; }
    int getNoOfGames() const {
        std::lock_guard hold(playerLock);
        return noOfGames;
    }
    int getNextHashCode() const {
        std::lock_guard hold(playerLock);
        return nextHashCode;
    }
    double getActionReward() const {
        std::lock_guard hold(playerLock);
        return actionReward;
    }
    double getTemperature() const {
        std::lock_guard hold(playerLock);
        return temperature;
    }
    int getResponseCount() const {
        std::lock_guard hold(playerLock);
        return responseCount;
    }
    std::optional<std::string> getTypePlayer() const {
        std::lock_guard hold(playerLock);
        return typePlayer;
    }
    // The score log's file name: typeGame + typePlayer ("null" before the first decision) +
    // "scores.log".
    std::string scoreLogName() const;
    // The file log() appends to: the settings' score log, or scoreLogName().
    std::filesystem::path scoreLogPath() const;
    // Replaces the listener of finished games; an empty one reports nothing. Takes the lock.
    void setGameListener(GameListener listener);
    const PlayerSettings& getSettings() const { return settings; }

    static constexpr std::int8_t LEFT = StakkaGame::LEFT;
    static constexpr std::int8_t RIGHT = StakkaGame::RIGHT;
    static constexpr std::int8_t UP = StakkaGame::UP;
    static constexpr std::int8_t DOWN = StakkaGame::DOWN;
    static constexpr int AGENTMOVETIME = 50;      // milliseconds of siesta
    static constexpr int ORIENTATIONS = 4;        // rotations tried for every piece
    static constexpr int MASSIVE = 10000000;      // magnitude of the selection rules' start values
    static constexpr double STARTINGVALUE = 0.0;  // reference value of printMind
    static constexpr int MAXHEIGHTDIFF = 3;       // clamp of neighbouring height differences
    static constexpr int NOHEIGHTTERMS = 7;       // values a clamped difference takes
    static constexpr double FLOATERR = 1.0E-5;    // tie tolerance of the greedy rule
    static constexpr double TEMPLIMIT = 0.1;      // floor of the soft-max temperature
    static constexpr int RESPONSELIMIT = 10000;   // soft-max calls between temperature cuts

  private:
    // A reusable well copy lent to a simulation game by fakeMove.
    struct WellCopy {
        std::unique_ptr<bool[]> cells;
        std::size_t size = 0;
        std::span<bool> view(std::size_t cellCount) {
            if (size != cellCount) {
                cells = std::make_unique<bool[]>(cellCount);
                size = cellCount;
            }
            return {cells.get(), size};
        }
    };
    WellCopy& wellCopyFor(const StakkaGame& game);
    // fakeMove, makeMove, place and adjustTransition on a game of a known type: the player's own
    // simulation games as ContourStakka, any other game through the contract. The caller holds
    // the player's lock (they assert it).
    template <class Game>
    int loadAndPlay(Game& game, PosMovRot& placement, MoveResult flag);
    template <class Game>
    int playPlacement(Game& game, PosMovRot& placement, MoveResult flag);
    // playPlacement with the game's lock held; the engine's hold of it, where given, goes to its
    // operations (ContourStakka::Held).
    template <class Game, class... Hold>
    int playHeld(Game& game, PosMovRot& placement, MoveResult flag, const Hold&... hold);
    // Gives the game the copy, filled with the real well's window at column `well`, and the piece.
    template <class Game>
    [[gnu::always_inline]] inline void loadWell(Game& game, std::span<bool> copy,
                                                const Tetromino* piece, int well);
    // A hold of the game's lock, where given, goes to the landing (see ContourStakka::Held).
    template <class Game, class... Hold>
    [[gnu::always_inline]] inline void placeOn(Game& game, const Hold&... hold);
    template <class Game>
    void adjustTransitionOn(Game& game, PosMovRot& placement);
    // The whole-well reward of the placement (rot, column) in the current decision: its landing on
    // the whole-well game (adjustTransition) the first time the decision meets it, kept for the
    // records of the other sub-wells that hold the same placement. The caller holds the lock of
    // the whole-well game as well as the player's.
    inline double wholeWellReward(int rot, int column, const Tetromino* piece);
    // That landing: a copy of the whole real well given to the whole-well game, the piece steered
    // and landed there (makeMove); returns the landing's reward. Width is the well's, as a
    // constant for the engine's landing (0: any well, through the game's own dispatch).
    template <int Width>
    double playOnWholeWell(int rot, int column, const Tetromino* piece);
    using WholeWellPlay = double (ContourRLGuru::*)(int, int, const Tetromino*);
    WholeWellPlay wholeWellPlayFor() const;
    // Copies the window of n columns from column `well` of the real well, all rows, into copy;
    // columns past the real well's right wall are left empty.
    void copyWindow(std::span<bool> copy, int well, int n) const;
    // rawHash. The board of six columns (cells 12 to 23 coded) is read in the two words of eight
    // cells that the engine writes, cells 8 to 15 and 16 to 23, each turning its cells (bytes of 0
    // or 1) into bits by one multiplication.
    [[gnu::always_inline]] int boardCode(std::span<const bool> board) const {
        if (REDUCEDWIDTH == 6 && board.size() >= 24) {
            std::uint64_t low = 0;
            std::uint64_t high = 0;
            std::memcpy(&low, board.data() + 8, sizeof low);
            std::memcpy(&high, board.data() + 16, sizeof high);
            constexpr std::uint64_t gather = 0x0102040810204080ULL;  // byte k to bit 56 + k
            return static_cast<int>((low * gather) >> 60 | ((high * gather) >> 56) << 4);
        }
        return boardCodeOfAnyRegion(board);
    }
    int boardCodeOfAnyRegion(std::span<const bool> board) const;
    // multiToSingle into the given list (emptied first), with the scratch slots of the decision.
    void mergeSubWells(CandidateList& list, CandidateList& result);
    // The merge: slots holds ORIENTATIONS x WIDTH zeros on entry, and again on return.
    void mergeCandidates(CandidateList& list, CandidateList& result, std::span<int> slots) const;
    // Draws from the player's generator. The caller holds the lock.
    int uniformIndex(std::size_t bound);
    double uniformDouble();
    bool decisionPossible() const { return active && !deceased; }  // atomics only: no lock

    // Set once at construction. The games have locks of their own; the player moves the real
    // game and uses its simulation games only under playerLock.
    StakkaGame& theGame;  // the real game, borrowed
    // The real game as the engine type when it is one (null otherwise), so that the chosen
    // placement is played with the calls resolved at compile time. Set once at construction.
    ContourStakka* const realEngine;
    // The simulation games are held as the final engine type, so that the placements played on
    // them resolve every game operation at compile time.
    const std::unique_ptr<ContourStakka> virtualGame;      // simulation game for sub-wells
    const std::unique_ptr<ContourStakka> virtualFullGame;  // simulation game for the whole well

    const PlayerSettings settings;  // as given at construction

  public:
    // Set once at construction, from the settings and the game.
    const bool EGREEDY;                   // decide with the greedy rule
    const bool SOFTMAX;                   // decide with the soft-max rule (last word if both)
    const double GAMMA;                   // discount of the learning update
    const double ALPHA;                   // learning rate
    const std::int32_t EXPLOREODDS;       // one exploring choice in EXPLOREODDS is random
    const std::int32_t WIDTH;             // columns of the real well
    const std::int32_t REDUCEDWIDTH;      // columns of one sub-well, the coded region's width
    const std::int32_t HEIGHT;            // rows of the well
    const std::int32_t NUMTETROMINOS;     // piece types
    const std::int32_t ZANTHSPACE;        // board codes, 2^(2 x REDUCEDWIDTH): 2^12 as built
    const std::int32_t STATEACTIONSPACE;  // length of the value table
    const std::int32_t STARTPOS;          // first cell of the coded region
    const std::int32_t REDUCEDFULL;       // sub-well positions across the real well

  private:
    // Control flags: atomic, set by the toggles and train from any thread, read without the lock
    // (run() polls them between decisions). deceased is written within decisions, by the real
    // game's move only (and by place and by makeMove and fakeMove called from outside, on the
    // game they are given).
    std::atomic<bool> active{false};
    std::atomic<bool> trainingInterrupted{false};
    std::atomic<bool> training{false};
    std::atomic<bool> deceased{false};
    std::atomic<bool> observablePace{true};
    std::atomic<bool> exploring{true};
    std::atomic<bool> learning{true};
    std::atomic<bool> debug{false};
    // Set once at construction.
    const std::string typeGame = "ExtendableContour";
    const double temperatureDecrease = 0.05;  // fraction of the temperature taken off per cut
    // The real game's live board, taken once; its cells change with every move of the real game,
    // which the player makes under playerLock, and are read only under it.
    const std::span<bool> realBlocks;

    // Guarded by playerLock.
    int noOfGames = 0;
    bool headerMissed = false;  // the header block was due but did not reach the score log
    bool lastLogged = true;     // the last game's line reached the score log
    double actionReward = 0.0;
    int nextHashCode = 0;
    double temperature = 1.0;
    int responseCount = 0;
    std::optional<std::string> typePlayer;
    bool initialised = false;
    std::vector<double> V;  // the value table: the vector and every entry
    RandomStream randNo;
    GameListener gameListener;

    // The earliest rotation before rot whose turned piece has the same cells, or -1.
    int earlierTwin(int rot) const;
    // For a piece that spawns: each rotation's earlier twin (-1 for none), once they are known.
    struct TwinsOfPiece {
        const Tetromino* piece = nullptr;  // the piece they were found for; null while unknown
        std::array<std::int8_t, ORIENTATIONS> twin{};
    };
    // The entry for the piece's slot of the piece table, emptied when it was found for another
    // record; null for a piece outside the table.
    TwinsOfPiece* twinsOf(const Tetromino& piece);

    // The decision's scratch space, guarded by playerLock.
    CandidateList candidates;                             // reused by every decision
    CandidateList merged;                                 // the sub-wells' candidates merged
    std::array<const Tetromino*, ORIENTATIONS> turned{};  // each rotation's turned piece
    std::vector<TwinsOfPiece> twins;  // per (rotation, type) slot of the piece table
    std::vector<int> ties;         // greedy's tied candidates; room for a list of every placement
    std::vector<int> listedIndex;  // state-action index of each listed candidate, room for all
    // The whole-well reward of each (rotation, column) met in the current decision: the same
    // placement turns up in every sub-well that holds it, and its whole-well landing is played
    // once.
    std::vector<double> wholeReward;           // ORIENTATIONS x WIDTH
    std::vector<std::uint32_t> wholeRewardOf;  // the decision each entry belongs to
    std::uint32_t decisionNumber = 0;
    std::vector<int> mergedAt;  // for each (rotation, column), its merged record + 1, or 0
    WellCopy subWellWindow;     // the real well's window of the sub-well being rated
    WellCopy virtualWell;
    WellCopy virtualFullWell;           // sized at construction: the whole-well game's board
    const WholeWellPlay playWholeWell;  // playOnWholeWell for this well; set once at construction
    WellCopy otherWell;                 // for a game other than the two simulation games
    mutable RecursiveMutex playerLock;  // see the file comment
};

}  // namespace stakka

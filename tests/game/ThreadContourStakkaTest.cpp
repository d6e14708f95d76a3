// Which game operations take the game's lock: with another thread holding it, the locking
// operations wait for it and every other operation goes straight through.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "stakka/game/ContourStakka.h"
#include "stakka/pieces/TwoSource.h"

namespace stakka {
namespace {

using namespace std::chrono_literals;

// Holds a game's lock on a thread of its own until release().
class LockHolder {
  public:
    // Starts the thread and returns only when that thread has the lock, so a test can rely on it
    // being held from the next statement on.
    explicit LockHolder(RecursiveMutex& lock)
        : holder([this, &lock] {
              // The game's lock is taken before the signal is given and kept during the wait
              // below; waiting on the condition gives up gate only.
              std::lock_guard<RecursiveMutex> held(lock);
              locked.set_value();
              std::unique_lock<std::mutex> wait(gate);
              // The condition on done covers wake-ups without a notification, and also a release()
              // that ran before this thread began to wait.
              released.wait(wait, [this] { return done; });
          }) {
        locked.get_future().wait();
    }
    // The thread works through this object's address, so the object must not be copied.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { release(); }

    // Returns only after the thread has ended, which means the lock is free by then. A second
    // call, such as the one from the destructor, finds nothing left to join.
    void release() {
        {
            // gate must be given up before the join, because the waiting thread needs it back to
            // wake up and finish.
            std::lock_guard<std::mutex> open(gate);
            done = true;
        }
        released.notify_one();
        if (holder.joinable()) holder.join();
    }

  private:
    std::promise<void> locked;
    std::mutex gate;
    std::condition_variable released;
    bool done = false;
    std::thread holder;  // last: starts after the members it uses exist
};

class ThreadContourStakkaTest : public ::testing::Test {
  protected:
    ThreadContourStakkaTest() {
        auto set = std::make_unique<TwoSource>();
        set->seed(3);
        game = std::make_unique<ContourStakka>(std::move(set));
    }

    std::unique_ptr<ContourStakka> game;
};

// Starts each operation while another thread holds the lock, expects it to be stuck, then frees
// the lock and expects it to finish. The operations run in the listed order on one game.
TEST_F(ThreadContourStakkaTest, MotionLandingAndBoardAccessWaitForTheLock) {
    const std::pair<const char*, std::function<void()>> locking[] = {
        {"move", [this] { game->move(StakkaGame::RIGHT); }},
        {"rotate", [this] { game->rotate(true); }},
        {"getBlocks", [this] { (void)game->getBlocks(); }},
        {"nextPiece", [this] { game->nextPiece(); }},
        {"combine", [this] { game->combine(); }},
        {"reduce", [this] { game->reduce(); }},
    };
    for (const auto& [name, operation] : locking) {
        SCOPED_TRACE(name);
        LockHolder holder(game->getLock());
        // The explicit launch policy forces a new thread. A deferred call would not start at all,
        // and the wait below would report neither timeout nor ready.
        auto call = std::async(std::launch::async, operation);
        EXPECT_EQ(call.wait_for(30ms), std::future_status::timeout) << "did not wait for the lock";
        // Has to be called before the scope ends: call is destroyed before holder, and its
        // destructor waits for an operation that needs this lock.
        holder.release();
        EXPECT_EQ(call.wait_for(5s), std::future_status::ready);
    }
}

TEST_F(ThreadContourStakkaTest, EverythingElseRunsWhileAnotherThreadHoldsTheLock) {
    LockHolder holder(game->getLock());
    auto call = std::async(std::launch::async, [this] {
        (void)game->getXPos();
        (void)game->getReward();
        (void)game->isDead();
        (void)game->getHeightWell();
        (void)game->getCoveredHoles();
        (void)game->getResultingHeight();
        (void)game->getNoCoveredHoles();
        (void)game->getNoNewCoveredHoles();
        (void)game->getChangeHeight();
        game->setCurrentTetromino(game->getNextTetromino());
        game->resetXPos();
        game->resetYPos();
    });
    // An EXPECT and not an ASSERT: leaving here with the operation still stuck would destroy call
    // before the lock is released, and the test would hang.
    EXPECT_EQ(call.wait_for(5s), std::future_status::ready) << "an operation waited for the lock";
    holder.release();
    call.wait();
}

}  // namespace
}  // namespace stakka

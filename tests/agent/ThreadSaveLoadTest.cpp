// Saving and loading the value table while the player decides: on the training thread, then on
// the player's own thread as it plays the restarted game. Run under ThreadSanitizer in CI, which
// reports any access to the table that the player's lock does not order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "stakka/agent/ContourRLGuru.h"
#include "support/PlayerHarness.h"

namespace stakka {
namespace {

using testing::fileText;
using testing::ScratchDirectory;

// Points a standard stream's descriptor at a file for the life of the object. Unlike a swapped
// stream buffer, the descriptor may be written from several threads at once.
class DescriptorRedirect {
  public:
    DescriptorRedirect(std::FILE* redirected, const std::filesystem::path& file)
        : stream(redirected), fd(::fileno(redirected)), saved(::dup(fd)) {
        std::fflush(stream);
        std::cout.flush();
        const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(target, fd);
        ::close(target);
    }
    ~DescriptorRedirect() {
        std::cout.flush();
        std::fflush(stream);
        ::dup2(saved, fd);
        ::close(saved);
    }
    DescriptorRedirect(const DescriptorRedirect&) = delete;
    DescriptorRedirect& operator=(const DescriptorRedirect&) = delete;

  private:
    std::FILE* stream;
    int fd;
    int saved;
};

TEST(ThreadSaveLoadTest, SavesAndLoadsBesideTrainingAndThePlayersThread) {
    ScratchDirectory scratch;
    auto game = testing::seededGame(3);
    ContourRLGuru player(*game, testing::seededPlayer(5));
    std::atomic<bool> trainingDone{false};
    int rounds = 0;
    {
        const DescriptorRedirect out(stdout, scratch.path / "out.txt");
        const DescriptorRedirect err(stderr, scratch.path / "err.txt");
        player.start();
        std::thread trainer([&] {
            player.train(1);
            trainingDone = true;
        });
        // Until training is over and the player's thread has played on the restarted game for a
        // while: save, load what was saved, and load the other file, with a pause after each
        // round so that the deciding threads get the lock in between.
        for (; !trainingDone || rounds < 4; ++rounds) {
            const std::string name = rounds % 2 == 0 ? "even.bin" : "odd.bin";
            player.save(name);
            player.load(name);
            if (rounds > 0) player.load(rounds % 2 == 0 ? "odd.bin" : "even.bin");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        trainer.join();
    }
    EXPECT_EQ(player.getNoOfGames(), 1);
    EXPECT_GE(rounds, 4);
    // Every save and every load succeeded, and nothing else was reported.
    EXPECT_EQ(fileText(scratch.path / "err.txt"), "");
    for (const char* name : {"even.bin", "odd.bin"}) {
        EXPECT_EQ(std::filesystem::file_size(scratch.path / name), 3932187U) << name;
    }
}

}  // namespace
}  // namespace stakka

// Replacing a file whole: the two modes against a file that is there or not, what a failure
// leaves, and which leftover temporaries a later run may remove.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "stakka/platform/FileReplacement.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

namespace fs = std::filesystem;
using Mode = FileReplacement::Mode;

// Drives FileReplacement in a scratch folder of its own for each test and judges it by what is on
// disk afterwards: the target's text and the full set of names in the folder. Listing all names is
// what exposes a temporary left behind, which a look at the target alone would miss.
class FileReplacementTest : public ::testing::Test {
  protected:
    // The names in the scratch folder.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends.
    static void put(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    testing::ScratchDirectory scratch;
    // Initialised from scratch, so it must stay declared after it.
    const fs::path directory = scratch.path;
};

TEST_F(FileReplacementTest, EachModeAgainstAFileThatIsThereOrNot) {
    struct Case {
        const char* name;
        Mode mode;
        bool exists;
        std::errc error;  // std::errc() for success
        const char* content;
    };
    const Case cases[] = {
        {"replace a file", Mode::replace, true, std::errc(), "new"},
        {"replace where none is", Mode::replace, false, std::errc(), "new"},
        {"create where none is", Mode::create, false, std::errc(), "new"},
        {"create over a file", Mode::create, true, std::errc::file_exists, "old"},
    };
    for (const Case& c : cases) {
        const fs::path file = directory / "target";
        // Clears what the case before left; removing a file that is not there is no error.
        fs::remove(file);
        if (c.exists) put(file, "old");
        const std::error_code error = FileReplacement::write(file, "new", c.mode);
        // Only the numbers are compared, and success is 0 on both sides.
        EXPECT_EQ(error.value(), static_cast<int>(c.error)) << c.name << ": " << error.message();
        EXPECT_EQ(testing::fileText(file), c.content) << c.name;
        EXPECT_EQ(names(), std::set<std::string>{"target"}) << c.name << ": a temporary is left";
    }
}

TEST_F(FileReplacementTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const fs::path file = directory / "target";
    put(file, "old");
    {
        // The limit holds for this block only, so that the checks and the write after it run
        // without it. The 5000 bytes pass the 1000 allowed part of the way through.
        const testing::FileSizeLimit limit(1000);
        EXPECT_EQ(FileReplacement::write(file, std::string(5000, 'x')), std::errc::file_too_large);
    }
    EXPECT_EQ(testing::fileText(file), "old");
    EXPECT_EQ(names(), std::set<std::string>{"target"});
    // The target's parent folder does not exist, so there is nowhere to put the file.
    EXPECT_EQ(FileReplacement::write(directory / "absent" / "target", "new"),
              std::errc::no_such_file_or_directory);
}

TEST_F(FileReplacementTest, OnlyOldUnlockedTemporariesOfOurNamingAreStale) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    // The one name to be removed has 20 lowercase letters and digits between ".stakka-" and
    // ".partial". The rows near it differ by one thing each: 19 or 21 characters, a capital
    // letter, or a changed ending.
    struct Leftover {
        const char* name;
        bool old;
        bool stale;
    };
    // Only the exact naming: a user's .stakka-config, or a temporary of earlier versions' shorter
    // names, is never taken for one.
    const Leftover leftovers[] = {
        {".stakka-a1b2c3d4e5f6g7h8i9j0.partial", true, true},
        {".stakka-freshfreshfreshfresh.partial", false, false},
        {".stakka-lockedlockedlocked00.partial", true, false},
        {".stakka-a1b2c3d4e5f6g7h8i9j.partial", true, false},
        {".stakka-a1b2c3d4e5f6g7h8i9j0k.partial", true, false},
        {".stakka-A1b2c3d4e5f6g7h8i9j0.partial", true, false},
        {".stakka-a1b2c3d4e5f6g7h8i9j0.partiaL", true, false},
        {".stakka-config", true, false},
        {".stakka-a1B2c3", true, false},
        {"run.json", true, false},
    };
    for (const Leftover& leftover : leftovers) {
        put(directory / leftover.name, "x");
        // Set after the write, which would otherwise stamp the file with the present time.
        if (leftover.old) fs::last_write_time(directory / leftover.name, old);
    }
    // A writer at work holds a lock on its temporary file.
    const int writer =
        ::open((directory / ".stakka-lockedlockedlocked00.partial").c_str(), O_RDONLY);
    // A flock belongs to the open file description, so it also stands against a second open in
    // this same process. The descriptor must stay open until removeStale has returned, since
    // closing it gives up the lock.
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    fs::create_directory(directory / ".stakka-folderfolderfolder0.partial");
    fs::last_write_time(directory / ".stakka-folderfolderfolder0.partial", old);

    EXPECT_EQ(FileReplacement::removeStale(directory), 1u);
    ::close(writer);
    // A leftover must exist exactly when it is not stale, hence the test for inequality.
    for (const Leftover& leftover : leftovers) {
        EXPECT_NE(fs::exists(directory / leftover.name), leftover.stale) << leftover.name;
    }
    EXPECT_TRUE(fs::exists(directory / ".stakka-folderfolderfolder0.partial"));
    EXPECT_EQ(FileReplacement::removeStale(directory / "absent"), 0u);
}

}  // namespace
}  // namespace stakka

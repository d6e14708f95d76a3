// Tests of the value-table file codec against files from an outside writer
// (tests/data/object-stream) and against small streams edited byte by byte, one fault per case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stakka/agent/ValueTableFile.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchDirectory.h"

namespace stakka {
namespace {

namespace fs = std::filesystem;
using Status = ValueTableFile::Status;
using Bytes = std::vector<unsigned char>;

// The fixtures are read in place, while whatever a test writes goes into its own scratch
// directory.
const fs::path FIXTURES = fs::path(STAKKA_TEST_DATA) / "object-stream";
// Counted in elements, not bytes: a table of this length takes 27 + 8 * 491520 = 3932187 bytes on
// disk.
constexpr std::size_t FULL_TABLE_LENGTH = 491520;

// A file that does not exist comes back as an empty vector, not as an error.
Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    // Truncating matters because tests write streams of different lengths to one name. The stream
    // closes on return, so the bytes are in the file before the caller reads it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Tests compare these integers instead of the doubles: as doubles a NaN differs from itself, and
// -0.0 equals 0.0, so a lost sign would pass.
std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    bits.reserve(values.size());
    for (const double value : values) bits.push_back(std::bit_cast<std::uint64_t>(value));
    return bits;
}

std::vector<double> fromBits(const std::vector<std::uint64_t>& bits) {
    std::vector<double> values;
    for (const std::uint64_t raw : bits) values.push_back(std::bit_cast<double>(raw));
    return values;
}

// The bits column of a reference listing: lines "index text hex"; other lines are skipped.
std::vector<std::uint64_t> listedBits(const fs::path& path, const std::string& prefix) {
    std::ifstream in(path);
    std::vector<std::uint64_t> bits;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        // With a prefix, a line reads "prefix index text hex": the first word must match, and the
        // next one takes its place as the index.
        if (!prefix.empty()) {
            if (first != prefix) continue;
            fields >> first;
        }
        // A blank line leaves the word empty and a heading does not start with a digit. The cast
        // keeps isdigit defined for characters that are negative as plain char.
        if (first.empty() || !std::isdigit(static_cast<unsigned char>(first[0]))) continue;
        std::string text;
        std::string hex;
        fields >> text >> hex;
        // Throws if the third column is missing or not hexadecimal, so a broken listing line fails
        // the test instead of shortening the list.
        bits.push_back(std::stoull(hex, nullptr, 16));
    }
    return bits;
}

// GoogleTest builds a new fixture object for each test, so files left by one test do not show up
// in the listings of another.
class ValueTableFileTest : public ::testing::Test {
  protected:
    // The names in the scratch directory, to show that no temporary file was left behind.
    std::vector<std::string> entries(const fs::path& where) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(where)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order; sorting lets a listing be compared with a
        // literal vector.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay declared before dir: members are initialised in order of declaration, and dir
    // copies the path from here.
    testing::ScratchDirectory scratch;
    const fs::path dir = scratch.path;
};

// A valid stream of the two elements 1.0 and -2.5: the fixed prefix, count 2, 16 bytes.
Bytes twoElementStream() {
    // The edits further down rely on these offsets: class letter at 9, serial up to 17, flags at
    // 18, field count up to 20, end of annotation at 21, superclass at 22, count at 23 to 26,
    // elements from 27. The whole is 27 + 2 * 8 = 43 bytes.
    return {0xAC, 0xED, 0x00, 0x05, 0x75, 0x72, 0x00, 0x02, 0x5B, 0x44, 0x3E,
            0xA6, 0x8C, 0x14, 0xAB, 0x63, 0x5A, 0x1E, 0x02, 0x00, 0x00, 0x78,
            0x70, 0x00, 0x00, 0x00, 0x02, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

// Stores the count at offsets 23 to 26, highest byte first: 3 becomes 00 00 00 03. The stream must
// already hold 27 bytes.
void setCount(Bytes& bytes, std::uint32_t count) {
    for (int i = 0; i < 4; ++i) bytes[23 + i] = static_cast<unsigned char>(count >> (24 - 8 * i));
}

TEST_F(ValueTableFileTest, WriteThenReadRestoresEveryValueBitForBit) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(17);
    std::vector<double> values(FULL_TABLE_LENGTH);
    // Raw 64-bit patterns rather than random numbers: about one in 2048 has the exponent of an
    // infinity or NaN, some 240 in a full table, which a conversion through numbers could alter.
    for (double& value : values) value = std::bit_cast<double>(random());
    const fs::path file = dir / "table.bin";

    ASSERT_TRUE(ValueTableFile::write(file.string(), values));
    EXPECT_EQ(fs::file_size(file), 27 + 8 * FULL_TABLE_LENGTH);
    const Bytes bytes = readBytes(file);
    const Bytes start{0xAC, 0xED, 0x00, 0x05, 0x75, 0x72, 0x00, 0x02, 0x5B, 0x44};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin()));

    const auto result = ValueTableFile::read(file.string(), FULL_TABLE_LENGTH);
    ASSERT_EQ(result.status, Status::ok);
    EXPECT_EQ(bitsOf(result.values), bitsOf(values));

    // Writing again replaces the file as a whole.
    const std::vector<double> shorter{0.5, -0.0};
    ASSERT_TRUE(ValueTableFile::write(file.string(), shorter));
    EXPECT_EQ(bitsOf(ValueTableFile::read(file.string(), 2).values), bitsOf(shorter));
    EXPECT_EQ(entries(dir), std::vector<std::string>{"table.bin"});
}

TEST_F(ValueTableFileTest, FullTableLoadsAsListedAndResavesByteForByte) {
    const fs::path original = FIXTURES / "table-full.bin";
    const auto result = ValueTableFile::read(original.string(), FULL_TABLE_LENGTH);
    ASSERT_EQ(result.status, Status::ok);
    ASSERT_EQ(result.values.size(), FULL_TABLE_LENGTH);

    // The sum wraps modulo 2^64 and does not depend on the order of the elements, so the three
    // values at each end are compared by position as well.
    std::uint64_t checksum = 0;
    for (const std::uint64_t raw : bitsOf(result.values)) checksum += raw;
    EXPECT_EQ(checksum, 0xbcea333d82ed1008ULL);
    const std::vector<std::uint64_t> first = listedBits(FIXTURES / "table-full.sum.txt", "first");
    const std::vector<std::uint64_t> last = listedBits(FIXTURES / "table-full.sum.txt", "last");
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(last.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(result.values[i]), first[i]) << "element " << i;
        // The listing's last three values belong to indices 491517 to 491519.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(result.values[FULL_TABLE_LENGTH - 3 + i]), last[i])
            << "element " << FULL_TABLE_LENGTH - 3 + i;
    }

    // Equal bytes show that the header written here matches the outside writer's too, not just the
    // values.
    const fs::path copy = dir / "copy.bin";
    ASSERT_TRUE(ValueTableFile::write(copy.string(), result.values));
    EXPECT_TRUE(readBytes(copy) == readBytes(original))
        << "re-saved table differs from the original";
}

TEST_F(ValueTableFileTest, SpecialValuesDecodeAndEncodeBitForBit) {
    const std::vector<std::uint64_t> listed = listedBits(FIXTURES / "specials.txt", "");
    ASSERT_EQ(listed.size(), 9u);
    const auto result = ValueTableFile::read((FIXTURES / "specials.bin").string(), 9);
    ASSERT_EQ(result.status, Status::ok);
    EXPECT_EQ(bitsOf(result.values), listed);
    ASSERT_EQ(result.values.size(), 9u);
    // Both halves are needed: -0.0 == 0.0 holds for either zero, and signbit alone would accept
    // any negative number.
    EXPECT_TRUE(std::signbit(result.values[1]) && result.values[1] == 0.0);
    // The smallest positive subnormal shows that tiny values are not flushed to zero.
    EXPECT_EQ(result.values[5], std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(std::isnan(result.values[8]));

    const fs::path copy = dir / "specials.bin";
    // Encodes from the listed bits, not from the values just decoded, so a mistake shared by
    // reader and writer cannot cancel out.
    ASSERT_TRUE(ValueTableFile::write(copy.string(), fromBits(listed)));
    EXPECT_TRUE(readBytes(copy) == readBytes(FIXTURES / "specials.bin"));
}

struct FixtureCase {
    const char* file;
    std::size_t expected;  // the count the caller asks for
    Status status;
    // Number of values the result must hold: the count asked for when the status is ok, 0 on a
    // refusal.
    std::size_t length;
};

// The count must match exactly: a full table is refused when 9 values are asked for, just as 9 are
// when a full table is.
TEST_F(ValueTableFileTest, EveryFixtureGivesItsOutcome) {
    const FixtureCase cases[] = {
        {"table-full.bin", FULL_TABLE_LENGTH, Status::ok, FULL_TABLE_LENGTH},
        {"table-full.bin", 9, Status::wrongLength, 0},
        {"specials.bin", 9, Status::ok, 9},
        {"specials.bin", FULL_TABLE_LENGTH, Status::wrongLength, 0},
        {"empty.bin", 0, Status::ok, 0},
        {"empty.bin", FULL_TABLE_LENGTH, Status::wrongLength, 0},
        {"ints.bin", 3, Status::missingClass, 0},
        {"string.bin", FULL_TABLE_LENGTH, Status::ioError, 0},
        {"truncated.bin", FULL_TABLE_LENGTH, Status::ioError, 0},
        {"no-such-file.bin", FULL_TABLE_LENGTH, Status::ioError, 0},
        {"", FULL_TABLE_LENGTH, Status::ioError, 0},  // the fixture directory itself
    };
    for (const FixtureCase& c : cases) {
        const auto result = ValueTableFile::read((FIXTURES / c.file).string(), c.expected);
        EXPECT_EQ(result.status, c.status) << c.file;
        EXPECT_EQ(result.values.size(), c.length) << c.file;
    }
}

struct MalformedCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture; each edits the
    // stream it is given in place.
    void (*edit)(Bytes&);
    Status status;
};

// A broken header is an ioError, a sound header for another array class is missingClass, and a
// count other than the 2 asked for is wrongLength. The count is judged before the elements: count
// 3 over 16 bytes of data gives wrongLength, while count 2 over 15 bytes gives ioError.
TEST_F(ValueTableFileTest, EditedStreamsAreJudgedFieldByField) {
    const MalformedCase cases[] = {
        {"wrong magic", [](Bytes& b) { b[1] = 0xEE; }, Status::ioError},
        {"version 4", [](Bytes& b) { b[3] = 0x04; }, Status::ioError},
        {"string record", [](Bytes& b) { b[4] = 0x74; }, Status::ioError},
        {"descriptor by reference", [](Bytes& b) { b[5] = 0x71; }, Status::ioError},
        {"name length past the end", [](Bytes& b) { b[6] = b[7] = 0xFF; }, Status::ioError},
        {"wrong serial for [D", [](Bytes& b) { b[17] ^= 0x01; }, Status::ioError},
        {"flags not just serializable", [](Bytes& b) { b[18] = 0x03; }, Status::ioError},
        {"one field", [](Bytes& b) { b[20] = 0x01; }, Status::ioError},
        {"annotation not ended", [](Bytes& b) { b[21] = 0x77; }, Status::ioError},
        {"superclass present", [](Bytes& b) { b[22] = 0x72; }, Status::ioError},
        {"class [I", [](Bytes& b) { b[9] = 'I'; }, Status::missingClass},
        {"class [J", [](Bytes& b) { b[9] = 'J'; }, Status::missingClass},
        {"count 2^31-1", [](Bytes& b) { setCount(b, 0x7FFFFFFF); }, Status::wrongLength},
        {"count -1", [](Bytes& b) { setCount(b, 0xFFFFFFFF); }, Status::wrongLength},
        {"count -2^31", [](Bytes& b) { setCount(b, 0x80000000); }, Status::wrongLength},
        {"count one past the data", [](Bytes& b) { setCount(b, 3); }, Status::wrongLength},
        {"count below the data", [](Bytes& b) { setCount(b, 1); }, Status::wrongLength},
        {"last element cut short", [](Bytes& b) { b.pop_back(); }, Status::ioError},
        {"bytes after the last element",
         [](Bytes& b) {
             // The count alone says where the table ends, so two more bytes do not spoil it.
             b.insert(b.end(), {0x78, 0x00});
         },
         Status::ok},
    };
    const fs::path file = dir / "edited.bin";
    for (const MalformedCase& c : cases) {
        // Each case starts from a new valid stream, so the faults do not add up.
        Bytes bytes = twoElementStream();
        c.edit(bytes);
        writeBytes(file, bytes);
        const auto result = ValueTableFile::read(file.string(), 2);
        EXPECT_EQ(result.status, c.status) << c.name;
        // A refused read hands back no values, not even those that came before the fault.
        if (c.status != Status::ok) {
            EXPECT_TRUE(result.values.empty()) << c.name;
        }
    }
    // The unedited stream goes through the same steps and reads well, so the refusals above come
    // from the edits.
    writeBytes(file, twoElementStream());
    EXPECT_EQ(ValueTableFile::read(file.string(), 2).values, (std::vector<double>{1.0, -2.5}));
}

TEST_F(ValueTableFileTest, StreamCutOffAnywhereIsAnIoError) {
    const fs::path file = dir / "cut.bin";
    const Bytes doubles = twoElementStream();
    // Runs from 0 to 42 bytes, one short of the whole stream. From 27 on the count is complete and
    // correct, and only missing element bytes make the read fail.
    for (std::size_t length = 0; length < doubles.size(); ++length) {
        writeBytes(file, Bytes(doubles.begin(), doubles.begin() + static_cast<long>(length)));
        EXPECT_EQ(ValueTableFile::read(file.string(), 2).status, Status::ioError)
            << length << " bytes";
    }
    // An array of another class is only recognised once its descriptor is complete.
    const Bytes ints = readBytes(FIXTURES / "ints.bin");
    // The descriptor ends at offset 22, so lengths 0 to 22 all stop inside it.
    for (std::size_t length = 0; length < 23; ++length) {
        writeBytes(file, Bytes(ints.begin(), ints.begin() + static_cast<long>(length)));
        EXPECT_EQ(ValueTableFile::read(file.string(), 3).status, Status::ioError)
            << length << " bytes";
    }
}

TEST_F(ValueTableFileTest, FailedWriteLeavesNoTemporaryAndKeepsTheTarget) {
    const std::vector<double> good{0.25, 0.5};
    // Takes 27 + 8000 = 8027 bytes, well past the 4096 byte limit set below, and differs from the
    // good table in length and values.
    const std::vector<double> other(1000, 0.75);

    // The directory does not exist.
    EXPECT_FALSE(ValueTableFile::write((dir / "missing" / "table.bin").string(), other));
    // Also shows that the missing folder was not created along the way.
    EXPECT_TRUE(entries(dir).empty());

    // The target is a directory holding a good table.
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    ASSERT_TRUE(ValueTableFile::write((folder / "table.bin").string(), good));
    EXPECT_FALSE(ValueTableFile::write(folder.string(), other));
    EXPECT_TRUE(fs::is_directory(folder));
    // Both levels are listed, since a temporary could be left beside the target or inside it.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"folder"});
    EXPECT_EQ(entries(folder), std::vector<std::string>{"table.bin"});

    // The disk fills up in the middle of the elements: a file size limit makes the write fail.
    const fs::path target = folder / "table.bin";
    {
        // The limit falls inside element 508, which spans bytes 4091 to 4098, so the header and
        // many values fit before writing fails. The block ends the limit's lifetime before the
        // checks that follow.
        const testing::FileSizeLimit limit(4096);
        EXPECT_FALSE(ValueTableFile::write(target.string(), other));
    }
    EXPECT_EQ(entries(folder), std::vector<std::string>{"table.bin"});
    const auto kept = ValueTableFile::read(target.string(), 2);
    ASSERT_EQ(kept.status, Status::ok);
    EXPECT_EQ(kept.values, good);
}

// A stream whose count says 2^31-1 doubles, made as long as that claims by a sparse file of 17 GB
// that takes no room on the disk.
void writeSparseOversizeTable(const fs::path& path) {
    Bytes bytes = twoElementStream();
    // Keeps the header and count and drops the two elements.
    bytes.resize(27);
    setCount(bytes, 0x7FFFFFFF);
    writeBytes(path, bytes);
    // The length, 17179869203 bytes, agrees with the count, so comparing those two cannot refuse
    // the file; the count asked for has to. The product needs 64 bits, as it overflows an int.
    fs::resize_file(path, 27 + 8 * std::uint64_t{0x7FFFFFFF});
}

struct HostileCase {
    const char* name;
    // Creates the odd file inside the given directory, where needed, and returns the path to read.
    fs::path (*make)(const fs::path& dir);
    Status status;
};

TEST_F(ValueTableFileTest, OddFilesAreRefusedAtOnce) {
    const HostileCase cases[] = {
        {"sparse file claiming 2^31-1 doubles",
         [](const fs::path& d) {
             writeSparseOversizeTable(d / "sparse.bin");
             return d / "sparse.bin";
         },
         Status::wrongLength},
        {"FIFO with no writer",
         [](const fs::path& d) {
             const fs::path fifo = d / "fifo";
             // Opening a FIFO for reading normally blocks until a writer appears, which is what
             // the timeout below watches for.
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         },
         Status::ioError},
        {"character device", [](const fs::path&) { return fs::path("/dev/zero"); },
         Status::ioError},
        {"directory", [](const fs::path& d) { return d; }, Status::ioError},
        {"symbolic link to a full table",
         [](const fs::path& d) {
             // Links are followed: what counts is the kind of file at the other end.
             fs::create_symlink(FIXTURES / "table-full.bin", d / "link.bin");
             return d / "link.bin";
         },
         Status::ok},
    };
    for (const HostileCase& c : cases) {
        const fs::path file = c.make(dir);
        // A read that waits on the file is released by opening the FIFO for writing, and fails.
        auto reading = std::async(std::launch::async, [&file] {
            return ValueTableFile::read(file.string(), FULL_TABLE_LENGTH);
        });
        // The bound turns a read that hangs into a reported failure instead of stopping the whole
        // test program.
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the read waits on the file";
            // O_NONBLOCK keeps this open from blocking in turn when no reader is waiting. Closing
            // the writer at once gives the released reader an end of file.
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        // Waits for the read to finish, so the path the task captured by reference outlives its
        // use.
        const auto result = reading.get();
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.values.size(), c.status == Status::ok ? FULL_TABLE_LENGTH : 0) << c.name;
    }
}

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    // On failure the mode returned is 0, because the structure starts zeroed.
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // Drops the file type and keeps the permission, set-id and sticky bits.
    return status.st_mode & 07777;
}

TEST_F(ValueTableFileTest, ReplacedFileKeepsItsMode) {
    const std::vector<double> values{0.25, 0.5};
    // 0444 has no write bit, so an ordinary user could not open the old file for writing in place.
    // 0664 would lose its group write bit under the common umask 022 if the mode were merely
    // passed at creation.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}, mode_t{0664}}) {
        const fs::path file = dir / "table.bin";
        ASSERT_TRUE(ValueTableFile::write(file.string(), values));
        // chmod ignores the umask, so the file has exactly this mode before the second write, the
        // one being tested.
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(ValueTableFile::write(file.string(), std::vector<double>{1.0}));
        EXPECT_EQ(modeOf(file), mode) << std::oct << mode;
        EXPECT_EQ(ValueTableFile::read(file.string(), 1).values, std::vector<double>{1.0});
        // Without this the next round's first write would replace a file instead of creating one.
        fs::remove(file);
    }
    // A new file gets what the umask leaves of 0666, as any newly created file does.
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(ValueTableFile::write((dir / "new.bin").string(), values));
    ::umask(mask);
    // 0666 without the bits of 027 is 0640: the group loses write, others lose everything.
    EXPECT_EQ(modeOf(dir / "new.bin"), mode_t{0640});
}

TEST_F(ValueTableFileTest, LongestNameTheFolderTakesCanBeWritten) {
    const std::vector<double> values{0.25, 0.5};
    // 255 is the usual limit for a name on Linux file systems; there a temporary named after the
    // target plus a suffix would no longer fit.
    for (const std::size_t length : {std::size_t{241}, std::size_t{250}, std::size_t{255}}) {
        const std::string name(length, 'v');
        ASSERT_TRUE(ValueTableFile::write((dir / name).string(), values)) << length;
        EXPECT_EQ(ValueTableFile::read((dir / name).string(), 2).values, values) << length;
        EXPECT_EQ(entries(dir), std::vector<std::string>{name}) << length;
        fs::remove(dir / name);
    }
    // Without a folder in the name, the temporary file goes to the working directory.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const bool written = ValueTableFile::write("plain.bin", values);
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked.
    fs::current_path(previous);
    EXPECT_TRUE(written);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"plain.bin"});
}

}  // namespace
}  // namespace stakka

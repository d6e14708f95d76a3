// Encoding and decoding of the value-table file. The whole file is one block: a fixed 27-byte
// prefix (stream header, array record, "[D" descriptor, element count) and 8 bytes per element.
// Reading never trusts a count or a length field beyond the bytes actually left in the file.
#include "stakka/agent/ValueTableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "stakka/platform/FileReplacement.h"

namespace stakka {

namespace {

// read() compares the file's first bytes with this array, while encode() copies
// DOUBLE_ARRAY_PREFIX, which repeats them. The two must stay in step, or the program would refuse
// its own files; the same holds for the class name and serial number below.
constexpr std::array<unsigned char, 4> STREAM_HEADER{0xAC, 0xED, 0x00, 0x05};
constexpr unsigned char TC_ARRAY = 0x75;
constexpr unsigned char TC_CLASSDESC = 0x72;
constexpr unsigned char TC_ENDBLOCKDATA = 0x78;
constexpr unsigned char TC_NULL = 0x70;
constexpr unsigned char SC_SERIALIZABLE = 0x02;
constexpr std::string_view DOUBLE_ARRAY_CLASS = "[D";
constexpr std::uint64_t DOUBLE_ARRAY_SERIAL = 0x3EA68C14AB635A1EULL;

// Everything before the elements, for a file that this program writes.
constexpr std::array<unsigned char, 23> DOUBLE_ARRAY_PREFIX{0xAC,
                                                            0xED,
                                                            0x00,
                                                            0x05,
                                                            TC_ARRAY,
                                                            TC_CLASSDESC,
                                                            0x00,
                                                            0x02,
                                                            0x5B,
                                                            0x44,
                                                            0x3E,
                                                            0xA6,
                                                            0x8C,
                                                            0x14,
                                                            0xAB,
                                                            0x63,
                                                            0x5A,
                                                            0x1E,
                                                            SC_SERIALIZABLE,
                                                            0x00,
                                                            0x00,
                                                            TC_ENDBLOCKDATA,
                                                            TC_NULL};
// With the 23 prefix bytes, the count brings the fixed part to 27 bytes, so a table of 3 elements
// takes 27 + 3 * 8 = 51 bytes.
constexpr std::size_t COUNT_SIZE = 4;
constexpr std::size_t ELEMENT_SIZE = 8;

// Works by shifts, so the result does not depend on the host's byte order: the bytes 0x01 0x02
// give 1 * 256 + 2 = 258. A size above 8 would shift the leading bytes out of the value.
std::uint64_t loadBigEndian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Fills from the last byte backwards, the lowest 8 bits first; value bits beyond size bytes are
// dropped. The test i-- > 0 lets the unsigned index reach 0 and stop without wrapping into the
// loop body.
void storeBigEndian(unsigned char* bytes, std::uint64_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) {
        bytes[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

// A regular file read front to back, which knows how many bytes are left in it. It is opened
// without waiting (a FIFO would otherwise block the open until a writer appears) and refused
// unless it is a regular file.
class Input {
  public:
    explicit Input(const std::string& path)
        : fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {
        struct stat status {};
        // fstat runs only on a descriptor that opened. A refusal leaves fd at -1 and left at 0,
        // which is how isOpen() reports it, since the constructor does not throw.
        if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
            close();
            return;
        }
        // The size is taken once, at opening: bytes appended later are not read, and a file that
        // shrinks meanwhile shows up as an early end in bytes().
        left = static_cast<std::uint64_t>(status.st_size);
    }
    ~Input() { close(); }
    // A copy would own the same descriptor, and both destructors would close it.
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    bool isOpen() const { return fd >= 0; }
    std::uint64_t bytesLeft() const { return left; }

    // Reads exactly size bytes, or fails without reading past the end.
    bool bytes(void* out, std::size_t size) {
        // Checked before any reading, so a request that is too large consumes nothing.
        if (fd < 0 || size > left) return false;
        auto* target = static_cast<unsigned char*>(out);
        // read() may deliver fewer bytes than asked, so the loop continues from done. An
        // interrupted call is repeated; a result of 0 means the file ended before its recorded
        // size.
        for (std::size_t done = 0; done < size;) {
            const ssize_t got = ::read(fd, target + done, size - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        // Lowered only after a complete read. After a failure midway the file position has moved
        // but left has not, so the caller must abandon the input, as read() below does.
        left -= size;
        return true;
    }

    std::optional<std::uint64_t> bigEndian(std::size_t size) {
        // The buffer limits size to 8. An empty result marks a failed read, distinct from a stored
        // zero.
        std::array<unsigned char, 8> buffer{};
        if (!bytes(buffer.data(), size)) return std::nullopt;
        return loadBigEndian(buffer.data(), size);
    }

    // True when the next byte is the expected one.
    bool expect(unsigned char value) {
        // The byte is consumed even when it differs; there is no way to step back and try another
        // tag.
        const auto read = bigEndian(1);
        return read && *read == value;
    }

  private:
    void close() {
        if (fd >= 0) ::close(fd);
        // Makes a second call harmless: the destructor calls close() again after the constructor
        // has refused a file.
        fd = -1;
    }

    int fd;
    std::uint64_t left = 0;
};

ValueTableFile::ReadResult failure(ValueTableFile::Status status) { return {status, {}}; }

}  // namespace

namespace {

std::error_code writeTable(const std::string& path, std::span<const double> values,
                           FileReplacement::Mode mode) {
    // Tested before encoding because encode() does not check: a larger count would read back as
    // negative or lose its high bits in the 4-byte field.
    if (values.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::make_error_code(std::errc::value_too_large);
    }
    return FileReplacement::write(path, ValueTableFile::encode(values), mode);
}

}  // namespace

std::string ValueTableFile::encode(std::span<const double> values) {
    std::string bytes(DOUBLE_ARRAY_PREFIX.size() + COUNT_SIZE + ELEMENT_SIZE * values.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    std::memcpy(out, DOUBLE_ARRAY_PREFIX.data(), DOUBLE_ARRAY_PREFIX.size());
    out += DOUBLE_ARRAY_PREFIX.size();
    storeBigEndian(out, values.size(), COUNT_SIZE);
    out += COUNT_SIZE;
    for (const double value : values) {
        // The bit pattern is stored, not a converted number, so negative zero and NaN bits are
        // kept too.
        storeBigEndian(out, std::bit_cast<std::uint64_t>(value), ELEMENT_SIZE);
        out += ELEMENT_SIZE;
    }
    return bytes;
}

bool ValueTableFile::write(const std::string& path, std::span<const double> values) {
    // An error_code is true when it holds an error, hence the negation.
    return !writeTable(path, values, FileReplacement::Mode::replace);
}

std::error_code ValueTableFile::writeNew(const std::string& path, std::span<const double> values) {
    return writeTable(path, values, FileReplacement::Mode::create);
}

ValueTableFile::ReadResult ValueTableFile::read(const std::string& path,
                                                std::size_t expectedCount) {
    Input in(path);
    if (!in.isOpen()) return failure(Status::ioError);

    std::array<unsigned char, STREAM_HEADER.size()> header{};
    if (!in.bytes(header.data(), header.size()) || header != STREAM_HEADER) {
        return failure(Status::ioError);
    }
    if (!in.expect(TC_ARRAY) || !in.expect(TC_CLASSDESC)) return failure(Status::ioError);

    const auto nameLength = in.bigEndian(2);
    // Two bytes allow a length up to 65535; it is held against the bytes left before the string is
    // allocated.
    if (!nameLength || *nameLength > in.bytesLeft()) return failure(Status::ioError);
    std::string name(*nameLength, '\0');
    if (!in.bytes(name.data(), name.size())) return failure(Status::ioError);

    const auto serial = in.bigEndian(8);
    const auto flags = in.bigEndian(1);
    const auto fieldCount = in.bigEndian(2);
    // The three reads above are judged together here. An empty optional differs from any value, so
    // a missing flags or field count fails like a wrong one.
    if (!serial || flags != SC_SERIALIZABLE || fieldCount != 0u || !in.expect(TC_ENDBLOCKDATA) ||
        !in.expect(TC_NULL)) {
        return failure(Status::ioError);
    }
    // The name is judged only after the whole descriptor has been read, so a truncated file with
    // another class name gives ioError, not missingClass. The serial number follows, as it is the
    // one expected for this class only.
    if (name != DOUBLE_ARRAY_CLASS) return failure(Status::missingClass);
    if (*serial != DOUBLE_ARRAY_SERIAL) return failure(Status::ioError);

    const auto rawCount = in.bigEndian(COUNT_SIZE);
    if (!rawCount) return failure(Status::ioError);
    // Restores the sign: 0xFFFFFFFF becomes -1 and is reported as wrongLength.
    const auto count = static_cast<std::int32_t>(static_cast<std::uint32_t>(*rawCount));
    if (count < 0 || static_cast<std::uint64_t>(count) != expectedCount) {
        return failure(Status::wrongLength);
    }
    // Dividing avoids an overflowing product: with 20 bytes left, 20 / 8 = 2, so a count of 3 is
    // refused before the vector is allocated.
    if (static_cast<std::uint64_t>(count) > in.bytesLeft() / ELEMENT_SIZE) {
        return failure(Status::ioError);
    }

    std::vector<double> values(static_cast<std::size_t>(count));
    // Puts the raw file bytes straight into the vector; the doubles mean nothing until the loop
    // below has reordered each in place. An expected count of 0 passes with nothing read.
    if (!in.bytes(values.data(), values.size() * ELEMENT_SIZE)) return failure(Status::ioError);
    for (double& value : values) {
        std::array<unsigned char, ELEMENT_SIZE> raw{};
        std::memcpy(raw.data(), &value, raw.size());
        value = std::bit_cast<double>(loadBigEndian(raw.data(), raw.size()));
    }
    return {Status::ok, std::move(values)};
}

}  // namespace stakka

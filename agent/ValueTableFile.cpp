// Encoding and decoding of the value-table file. The whole file is one block: a fixed 27-byte
// prefix (stream header, array record, "[D" descriptor, element count) and 8 bytes per element.
// Reading never trusts a count or a length field beyond the bytes actually left in the file.
#include "agent/ValueTableFile.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace stakka {

namespace {

constexpr std::array<unsigned char, 4> STREAM_HEADER{0xAC, 0xED, 0x00, 0x05};
constexpr unsigned char TC_ARRAY = 0x75;
constexpr unsigned char TC_CLASSDESC = 0x72;
constexpr unsigned char TC_ENDBLOCKDATA = 0x78;
constexpr unsigned char TC_NULL = 0x70;
constexpr unsigned char SC_SERIALIZABLE = 0x02;
constexpr std::string_view DOUBLE_ARRAY_CLASS = "[D";
// The same eight bytes stand in DOUBLE_ARRAY_PREFIX after the class name; the two must stay in
// step, or read() refuses the files that write() makes.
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
// The 23-byte prefix and this count make 27 bytes, so a table of 3 doubles takes 27 + 3 * 8 = 51
// bytes.
constexpr std::size_t COUNT_SIZE = 4;
constexpr std::size_t ELEMENT_SIZE = 8;

// Each step moves the bytes so far up by eight bits and adds the next one, so 0x01 0x02 gives 258
// on a host of either byte order. The size must be at most 8, or the leading bytes are shifted
// out.
std::uint64_t loadBigEndian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Fills from the last byte to the first, because the low byte is taken off the value first: 258 in
// 4 bytes becomes 00 00 01 02. Higher bytes that do not fit are dropped silently, so the caller
// must check the range.
void storeBigEndian(unsigned char* bytes, std::uint64_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) {
        bytes[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

// A binary file read front to back, which knows how many bytes are left in it.
class Input {
  public:
    // Finds the length by seeking to the end and back. If that fails, the stream is marked failed,
    // so isOpen() is false just as for a file that did not open, and left stays 0.
    explicit Input(const std::string& path) : file(path, std::ios::binary) {
        if (!file) return;
        file.seekg(0, std::ios::end);
        const std::streamoff end = file.tellg();
        file.seekg(0, std::ios::beg);
        if (!file || end < 0) {
            file.setstate(std::ios::failbit);
            return;
        }
        left = static_cast<std::uint64_t>(end);
    }

    bool isOpen() const { return static_cast<bool>(file); }
    std::uint64_t bytesLeft() const { return left; }

    // Reads exactly size bytes, or fails without reading past the end.
    bool bytes(void* out, std::size_t size) {
        // A request for too much is refused before the stream is touched, so nothing is consumed.
        // The count left goes down only after a complete read.
        if (size > left) return false;
        file.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
        if (!file || static_cast<std::size_t>(file.gcount()) != size) return false;
        left -= size;
        return true;
    }

    // The size may be at most 8, the length of the buffer. An empty result means the bytes could
    // not be read, which keeps that case apart from a stored zero.
    std::optional<std::uint64_t> bigEndian(std::size_t size) {
        std::array<unsigned char, 8> buffer{};
        if (!bytes(buffer.data(), size)) return std::nullopt;
        return loadBigEndian(buffer.data(), size);
    }

    // True when the next byte is the expected one.
    bool expect(unsigned char value) {
        // The byte is consumed even when it does not match, so a caller cannot try a second value
        // on it.
        const auto read = bigEndian(1);
        return read && *read == value;
    }

  private:
    std::ifstream file;
    // Measured once at opening; if the file shrinks afterwards, the read itself comes up short and
    // bytes() fails.
    std::uint64_t left = 0;
};

ValueTableFile::ReadResult failure(ValueTableFile::Status status) { return {status, {}}; }

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Creates a file that did not exist before, beside the target, and returns it with its name.
FileHandle createTemporary(const std::string& target, std::string& name) {
    // Shared by every call in the process and atomic, so that threads saving at the same time get
    // different names; the process id separates programs.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        // The "x" makes fopen fail on an existing name instead of truncating a file that another
        // save may be using.
        FileHandle file(std::fopen(name.c_str(), "wbx"));
        if (file) return file;
        // Only a name already taken is worth another serial number; an error such as a missing
        // directory would come back each time.
        if (errno != EEXIST) break;
    }
    name.clear();
    return nullptr;
}

}  // namespace

bool ValueTableFile::write(const std::string& path, std::span<const double> values) {
    if (values.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }

    std::vector<unsigned char> bytes(DOUBLE_ARRAY_PREFIX.size() + COUNT_SIZE +
                                     ELEMENT_SIZE * values.size());
    std::memcpy(bytes.data(), DOUBLE_ARRAY_PREFIX.data(), DOUBLE_ARRAY_PREFIX.size());
    unsigned char* out = bytes.data() + DOUBLE_ARRAY_PREFIX.size();
    // The limit checked above keeps the count within the signed 32 bits that read() decodes.
    storeBigEndian(out, values.size(), COUNT_SIZE);
    out += COUNT_SIZE;
    for (const double value : values) {
        // Copies the bit pattern, so that negative zero and NaN are kept: 1.0 is stored as 3F F0
        // followed by six zero bytes.
        storeBigEndian(out, std::bit_cast<std::uint64_t>(value), ELEMENT_SIZE);
        out += ELEMENT_SIZE;
    }

    std::string temporary;
    FileHandle file = createTemporary(path, temporary);
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // The call stands before "&& written" so that it runs even after a short write; the same order
    // below makes sure the file is closed.
    written = std::fflush(file.get()) == 0 && written;
    // Closing can still report a write error, so its result counts. release() gives up ownership
    // first, or the handle would close the file a second time.
    written = std::fclose(file.release()) == 0 && written;
    written = written && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) std::remove(temporary.c_str());
    return written;
}

ValueTableFile::ReadResult ValueTableFile::read(const std::string& path) {
    Input in(path);
    if (!in.isOpen()) return failure(Status::ioError);

    std::array<unsigned char, STREAM_HEADER.size()> header{};
    if (!in.bytes(header.data(), header.size()) || header != STREAM_HEADER) {
        return failure(Status::ioError);
    }
    if (!in.expect(TC_ARRAY) || !in.expect(TC_CLASSDESC)) return failure(Status::ioError);

    const auto nameLength = in.bigEndian(2);
    // Checked before the string is allocated, so a length beyond the end of the file reserves
    // nothing.
    if (!nameLength || *nameLength > in.bytesLeft()) return failure(Status::ioError);
    std::string name(*nameLength, '\0');
    if (!in.bytes(name.data(), name.size())) return failure(Status::ioError);

    const auto serial = in.bigEndian(8);
    const auto flags = in.bigEndian(1);
    const auto fieldCount = in.bigEndian(2);
    // An empty optional is unequal to any value, so flags or a field count cut off by the end of
    // the file are refused here too. The serial needs its own test because it is dereferenced
    // below.
    if (!serial || flags != SC_SERIALIZABLE || fieldCount != 0u || !in.expect(TC_ENDBLOCKDATA) ||
        !in.expect(TC_NULL)) {
        return failure(Status::ioError);
    }
    // Tested only once the descriptor has proved complete, and before the serial, since the
    // expected serial belongs to "[D" alone.
    if (name != DOUBLE_ARRAY_CLASS) return failure(Status::missingClass);
    if (*serial != DOUBLE_ARRAY_SERIAL) return failure(Status::ioError);

    const auto rawCount = in.bigEndian(COUNT_SIZE);
    if (!rawCount) return failure(Status::ioError);
    // The narrowing brings back the sign: FF FF FF FF becomes -1 and is refused below.
    const auto count = static_cast<std::int32_t>(static_cast<std::uint32_t>(*rawCount));
    // Dividing the bytes left avoids a product that could overflow: with 24 bytes left a count of
    // 3 passes and 4 is refused.
    if (count < 0 || static_cast<std::uint64_t>(count) > in.bytesLeft() / ELEMENT_SIZE) {
        return failure(Status::ioError);
    }

    std::vector<double> values(static_cast<std::size_t>(count));
    // The raw file bytes go straight into the doubles' storage; they are not meaningful numbers
    // until the loop below has reordered each one in place.
    if (!in.bytes(values.data(), values.size() * ELEMENT_SIZE)) return failure(Status::ioError);
    for (double& value : values) {
        std::array<unsigned char, ELEMENT_SIZE> raw{};
        std::memcpy(raw.data(), &value, raw.size());
        value = std::bit_cast<double>(loadBigEndian(raw.data(), raw.size()));
    }
    return {Status::ok, std::move(values)};
}

}  // namespace stakka

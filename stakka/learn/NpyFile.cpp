// The .npy header is written in the one spelling numpy.save itself uses, and read back in any
// spelling of the same three keys.
#include "stakka/learn/NpyFile.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "stakka/platform/NumberText.h"

namespace stakka {

namespace {

// The length is given explicitly, and the hexadecimal escape ends at N, which is no hexadecimal
// digit.
constexpr std::string_view MAGIC("\x93NUMPY", 6);
constexpr std::size_t ALIGNMENT = 64;

void storeLittleEndian(char* out, std::uint64_t bits) {
    // Shifting the value instead of copying its memory gives the same bytes on a host of either
    // byte order: 1 becomes 01 and seven zero bytes.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
}

std::uint64_t loadLittleEndian(const char* in) {
    std::uint64_t bits = 0;
    // The cast to unsigned char comes before the widening: where char is signed, a byte of 0xff
    // would otherwise extend to all ones and spoil the higher bytes.
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return bits;
}

// The value of a key in the header's dictionary: the text after "'key':", blanks skipped.
std::optional<std::string_view> after(std::string_view header, std::string_view key) {
    // Starts as quotes only and has its middle overwritten, so descr becomes 'descr' and a bare
    // occurrence of the word does not match.
    std::string quoted(key.size() + 2, '\'');
    key.copy(quoted.data() + 1, key.size());
    std::size_t at = header.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    at = header.find(':', at + quoted.size());
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
    while (at < header.size() && header[at] == ' ') ++at;
    // The view runs to the end of the header, not of the value, so callers test how it starts. It
    // points into the caller's bytes and must not outlive them.
    return header.substr(at);
}

}  // namespace

std::string NpyFile::encode(std::span<const std::int64_t> shape, std::span<const double> values) {
    std::string dictionary = "{'descr': '<f8', 'fortran_order': False, 'shape': (";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) dictionary += ", ";
        dictionary += std::to_string(shape[i]);
    }
    // Without the comma Python would read (4096) as a number, not as a tuple.
    if (shape.size() == 1) dictionary += ',';
    dictionary += "), }";
    // Magic, two version bytes and two length bytes, then the header padded to the alignment.
    const std::size_t unpadded = MAGIC.size() + 4 + dictionary.size() + 1;
    // For the shape (4096,) the dictionary has 60 characters, so unpadded is 6 + 4 + 60 + 1 = 71,
    // the padding 57 and the data starts at 128. The outer remainder turns a padding of 64 into 0.
    const std::size_t padding = (ALIGNMENT - unpadded % ALIGNMENT) % ALIGNMENT;
    dictionary.append(padding, ' ');
    dictionary += '\n';
    const std::size_t start = MAGIC.size() + 4 + dictionary.size();
    // The zero fill matters: the minor version byte, just after the major one, is not written
    // below and stays 0.
    std::string bytes(start + 8 * values.size(), '\0');
    char* out = bytes.data();
    std::memcpy(out, MAGIC.data(), MAGIC.size());
    out[MAGIC.size()] = '\x01';  // version 1.0
    // The length counts the padding and the newline, low byte first: 118 for the example above,
    // which is 128 less the 10 bytes before the header.
    out[MAGIC.size() + 2] = static_cast<char>(dictionary.size() & 0xff);
    out[MAGIC.size() + 3] = static_cast<char>((dictionary.size() >> 8) & 0xff);
    std::memcpy(out + MAGIC.size() + 4, dictionary.data(), dictionary.size());
    out += start;
    for (const double value : values) {
        // The bits are taken as they are, so a NaN or a negative zero survives the round trip.
        storeLittleEndian(out, std::bit_cast<std::uint64_t>(value));
        out += 8;
    }
    return bytes;
}

std::optional<NpyFile::Array> NpyFile::decode(std::string_view bytes, std::string& problem) {
    // The size is tested first; it also guarantees the version and length bytes read below, up to
    // index 9.
    if (bytes.size() < MAGIC.size() + 4 || bytes.substr(0, MAGIC.size()) != MAGIC) {
        problem = "not a .npy file";
        return std::nullopt;
    }
    const auto major = static_cast<unsigned char>(bytes[6]);
    std::size_t length = 0;
    std::size_t headerStart = 0;
    if (major == 1) {
        length = static_cast<unsigned char>(bytes[8]) |
                 static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8;
        headerStart = 10;
    } else if (major == 2 || major == 3) {
        // These versions have a length of four bytes, two more than the first size test covers.
        if (bytes.size() < 12) {
            problem = "a .npy file cut short in its header";
            return std::nullopt;
        }
        for (int i = 0; i < 4; ++i)
            length |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[8 + i])) << (8 * i);
        headerStart = 12;
    } else {
        problem = "a .npy file of version " + std::to_string(major) + ", not 1 to 3";
        return std::nullopt;
    }
    // Must come before the cuts below: substr would quietly shorten a header that runs past the
    // end, and would throw for data starting beyond it.
    if (bytes.size() < headerStart + length) {
        problem = "a .npy file cut short in its header";
        return std::nullopt;
    }
    const std::string_view header = bytes.substr(headerStart, length);
    const auto descr = after(header, "descr");
    if (!descr || !(descr->starts_with("'<f8'") || descr->starts_with("'float64'"))) {
        problem = "a .npy file of another type than little-endian float64 ('<f8')";
        return std::nullopt;
    }
    const auto order = after(header, "fortran_order");
    if (!order || !order->starts_with("False")) {
        problem = "a .npy file in Fortran order (C order is read)";
        return std::nullopt;
    }
    const auto shapeText = after(header, "shape");
    if (!shapeText || !shapeText->starts_with("(")) {
        problem = "a .npy file without a shape";
        return std::nullopt;
    }
    Array array;
    // Starts at 1, so the empty shape () stands for a single value, and an extent of 0 for no data
    // at all.
    std::size_t count = 1;
    const std::size_t close = shapeText->find(')');
    std::string_view extents =
        shapeText->substr(1, close == std::string_view::npos ? 0 : close - 1);
    // Takes one item between commas a turn and leaves by the break after the last. Without a
    // closing bracket it is skipped, and the test after it reports the problem.
    while (close != std::string_view::npos) {
        const std::size_t comma = extents.find(',');
        std::string_view item = extents.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        // An empty item is passed over, which is what the comma at the end of (4096,) leaves, and
        // the inside of ().
        if (!item.empty()) {
            const auto extent = parseNumber<std::int64_t>(item);
            if (!extent || *extent < 0 || *extent > (std::int64_t{1} << 40) ||
                array.shape.size() >= 8) {
                problem = "a .npy file whose shape cannot be read";
                return std::nullopt;
            }
            array.shape.push_back(*extent);
            count *= static_cast<std::size_t>(*extent);
            if (count > (std::size_t{1} << 40)) {
                problem = "a .npy file whose shape cannot be read";
                return std::nullopt;
            }
        }
        if (comma == std::string_view::npos) break;
        extents.remove_prefix(comma + 1);
    }
    if (close == std::string_view::npos) {
        problem = "a .npy file whose shape cannot be read";
        return std::nullopt;
    }
    const std::string_view data = bytes.substr(headerStart + length);
    // Bytes left over are refused as well as missing ones: a shape of (2, 3) takes exactly 48.
    if (data.size() != 8 * count) {
        problem = "a .npy file whose data (" + std::to_string(data.size()) +
                  " bytes) is not its shape's " + std::to_string(8 * count) + " bytes";
        return std::nullopt;
    }
    // Room is made only once the data's length has matched, so a header that merely claims a large
    // shape allocates nothing for it.
    array.values.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        array.values[i] = std::bit_cast<double>(loadLittleEndian(data.data() + 8 * i));
    return array;
}

std::optional<NpyFile::Array> NpyFile::read(const std::filesystem::path& path,
                                            std::string& problem) {
    std::error_code error;
    // With the error code this overload does not throw; a missing path or a folder gives false and
    // the same message.
    if (!std::filesystem::is_regular_file(path, error)) {
        problem = "not a regular file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    // The parentheses around the first iterator keep the line from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without the end bit, so it is reported
    // here and not decoded as empty.
    if (!in.good() && !in.eof()) {
        problem = "cannot be read";
        return std::nullopt;
    }
    return decode(bytes, problem);
}

}  // namespace stakka

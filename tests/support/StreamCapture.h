// Stream capture for the tests that compare console text byte for byte: while a StreamCapture
// lives, what the code writes to the stream collects in a string buffer instead.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace stakka::testing {

// Swaps a stream's buffer for a string buffer for the life of the object.
class StreamCapture {
  public:
    explicit StreamCapture(std::ostream& captured)
        : stream(captured), saved(captured.rdbuf(buffer.rdbuf())) {}
    ~StreamCapture() { stream.rdbuf(saved); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string text() const { return buffer.str(); }

  private:
    std::ostringstream buffer;
    std::ostream& stream;
    std::streambuf* saved;
};

// The lines of a text, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace stakka::testing

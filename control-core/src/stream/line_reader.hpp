#pragma once
// Reads one line at a time from a file descriptor through a small buffer,
// never holding more than one maximal line.

#include <cstdint>
#include <string>

#include "stream/io_error.hpp"
#include "stream/segments.hpp"

namespace hy::control::stream {

struct BoundedLine {
    std::string text;           // the line with its line feed; empty when too large
    std::uint64_t consumed = 0;  // bytes taken from the file
    bool complete = false;       // a line feed was taken
    bool too_large = false;      // the line reached MAX_LINE + 1 bytes
};

class BoundedLineReader {
public:
    explicit BoundedLineReader(int fd) : fd_(fd) {}
    // A line of zero bytes consumed means the end of the file.
    IoResult<BoundedLine> next();

private:
    bool fill();

    int fd_;
    char buf_[READ_CHUNK];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    int error_ = 0;
};

}  // namespace hy::control::stream

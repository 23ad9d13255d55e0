#include "stream/line_reader.hpp"

#include <unistd.h>

#include <cstring>

namespace hy::control::stream {

bool BoundedLineReader::fill() {
    ssize_t n = ::read(fd_, buf_, sizeof buf_);
    if (n < 0) {
        error_ = errno;
        return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return n > 0;
}

IoResult<BoundedLine> BoundedLineReader::next() {
    constexpr std::uint64_t LIMIT = MAX_LINE + 1;
    BoundedLine line;
    for (;;) {
        if (pos_ == len_) {
            if (!fill()) {
                if (error_) return fail_errno(error_, "reading event segment");
                break;
            }
        }
        std::size_t avail = len_ - pos_;
        std::size_t room = static_cast<std::size_t>(LIMIT - line.consumed);
        std::size_t take = avail < room ? avail : room;
        const char* start = buf_ + pos_;
        const void* nl = std::memchr(start, '\n', take);
        if (nl) take = static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1;
        line.text.append(start, take);
        pos_ += take;
        line.consumed += take;
        if (nl) {
            line.complete = true;
            break;
        }
        if (line.consumed >= LIMIT) break;
    }
    if (line.consumed >= LIMIT) {
        line.too_large = true;
        line.text.clear();
        line.text.shrink_to_fit();
    }
    return line;
}

}  // namespace hy::control::stream

#include "meterra/line_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <zstd.h>

namespace meterra::adapter {

namespace {

constexpr std::size_t READ_CHUNK = 131072;

OpenError errno_error(int err) {
  std::error_code ec(err, std::generic_category());
  return OpenError{ec, ec.message()};
}

}  // namespace

Result<int, OpenError> open_regular_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno_error(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return errno_error(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return OpenError{std::make_error_code(std::errc::invalid_argument), "not a regular file"};
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Result<std::string, OpenError> read_small_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto fd = open_regular_file(path);
  if (!fd) return fd.error();
  std::string out;
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(*fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(*fd);
      return errno_error(err);
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
      ::close(*fd);
      return OpenError{std::make_error_code(std::errc::file_too_large), "file is larger than allowed"};
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(*fd);
  return out;
}

struct LineSource::Decoder {
  ZSTD_DStream* stream = nullptr;
  std::string input;
  ZSTD_inBuffer in{nullptr, 0, 0};
  bool input_eof = false;
  // Whether the last frame seen was complete; input ending inside one is an error.
  bool frame_done = true;
  ~Decoder() {
    if (stream) ZSTD_freeDStream(stream);
  }
};

LineSource::~LineSource() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<LineSource>, OpenError> LineSource::open(const std::filesystem::path& path, bool compressed,
                                                                LineLimits limits) {
  auto fd = open_regular_file(path);
  if (!fd) return fd.error();
  std::unique_ptr<LineSource> source(new LineSource());
  source->fd_ = *fd;
  source->limits_ = limits;
  source->buf_.resize(READ_CHUNK * 2);
  if (compressed) {
    auto decoder = std::make_unique<Decoder>();
    decoder->stream = ZSTD_createDStream();
    if (!decoder->stream) return OpenError{std::make_error_code(std::errc::not_enough_memory), "zstd: out of memory"};
    std::size_t init = ZSTD_initDStream(decoder->stream);
    if (ZSTD_isError(init)) return OpenError{std::make_error_code(std::errc::io_error), ZSTD_getErrorName(init)};
    decoder->input.resize(ZSTD_DStreamInSize());
    decoder->in = ZSTD_inBuffer{decoder->input.data(), 0, 0};
    struct stat st {};
    std::uint64_t size = ::fstat(*fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    std::uint64_t ratio_cap =
        size > UINT64_MAX / limits.inflate_ratio_cap ? UINT64_MAX : size * limits.inflate_ratio_cap;
    source->inflated_cap_ = std::max(limits.min_inflated_cap, ratio_cap);
    source->decoder_ = std::move(decoder);
  }
  return source;
}

bool LineSource::fill() {
  if (eof_ || error_) return false;
  // Keep room for one chunk after the pending bytes.
  if (begin_ > 0 && (buf_.size() - end_ < READ_CHUNK)) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buf_.size() - end_ < READ_CHUNK) buf_.resize(end_ + READ_CHUNK);
  if (!decoder_) {
    for (;;) {
      ssize_t n = ::read(fd_, buf_.data() + end_, READ_CHUNK);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = true;
        return false;
      }
      if (n == 0) {
        eof_ = true;
        return false;
      }
      end_ += static_cast<std::size_t>(n);
      return true;
    }
  }
  Decoder& d = *decoder_;
  for (;;) {
    if (d.in.pos == d.in.size && !d.input_eof) {
      ssize_t n;
      do {
        n = ::read(fd_, d.input.data(), d.input.size());
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        error_ = true;
        return false;
      }
      d.in = ZSTD_inBuffer{d.input.data(), static_cast<std::size_t>(n), 0};
      if (n == 0) d.input_eof = true;
    }
    ZSTD_outBuffer out{buf_.data() + end_, READ_CHUNK, 0};
    std::size_t consumed_before = d.in.pos;
    std::size_t rc = ZSTD_decompressStream(d.stream, &out, &d.in);
    if (ZSTD_isError(rc)) {
      error_ = true;
      return false;
    }
    if (d.in.pos != consumed_before || out.pos > 0) d.frame_done = rc == 0;
    inflated_ += out.pos;
    if (inflated_ > inflated_cap_) {
      error_ = true;
      return false;
    }
    end_ += out.pos;
    if (out.pos > 0) return true;
    if (d.input_eof && d.in.pos == d.in.size) {
      // A frame cut short leaves the decoder asking for more input.
      if (d.frame_done) eof_ = true;
      else error_ = true;
      return false;
    }
  }
}

LineStatus LineSource::next(std::string_view& line) {
  std::size_t scanned = begin_;
  for (;;) {
    const char* hit = static_cast<const char*>(std::memchr(buf_.data() + scanned, '\n', end_ - scanned));
    if (hit) {
      std::size_t stop = static_cast<std::size_t>(hit - buf_.data());
      if (skipping_) {
        skipping_ = false;
        begin_ = stop + 1;
        scanned = begin_;
        continue;
      }
      line = std::string_view(buf_.data() + begin_, stop - begin_);
      begin_ = stop + 1;
      return LineStatus::Line;
    }
    scanned = end_;
    if (end_ - begin_ > limits_.max_line_bytes) {
      // Drop what is held of the overlong line and read on to its end.
      if (!skipping_) ++long_lines_;
      skipping_ = true;
      begin_ = end_ = scanned = 0;
    }
    std::size_t held = end_ - begin_;
    if (!fill()) {
      if (error_) return LineStatus::Error;
      if (skipping_ || held == 0) {
        begin_ = end_;
        return LineStatus::End;
      }
      line = std::string_view(buf_.data() + begin_, end_ - begin_);
      begin_ = end_;
      return LineStatus::Line;
    }
    scanned = begin_ + held;
  }
}

}  // namespace meterra::adapter

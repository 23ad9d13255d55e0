#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "meterra/result.hpp"

namespace meterra::adapter {

// Why a file could not be opened; the code tells a missing file apart.
struct OpenError {
  std::error_code code;
  std::string message;
};

// Opens a file for reading only when it is a regular file: a FIFO, device
// or socket is refused without blocking, and the type is checked on the
// opened descriptor so a swap after the check cannot slip one in.
// Links are followed (callers that must not follow them list with
// symlink_status first). Returns the descriptor.
Result<int, OpenError> open_regular_file(const std::filesystem::path& path);

// Reads a whole small regular file, refusing one larger than `max_bytes`.
Result<std::string, OpenError> read_small_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

struct LineLimits {
  // A longer line is passed over whole; agents' records are far smaller.
  std::size_t max_line_bytes = std::size_t{16} << 20;
  // Decompressed output may not exceed the larger of these two, which
  // stops a small crafted file from inflating into gigabytes.
  std::uint64_t min_inflated_cap = std::uint64_t{256} << 20;
  std::uint64_t inflate_ratio_cap = 256;
};

enum class LineStatus { Line, End, Error };

// A buffered source of lines over one file, plain or zstd-compressed,
// read as a stream: memory stays within the buffer and one line.
class LineSource {
 public:
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // `compressed` selects zstd decoding of the file's bytes.
  static Result<std::unique_ptr<LineSource>, OpenError> open(const std::filesystem::path& path, bool compressed,
                                                             LineLimits limits = {});

  // The next line without its line feed; the view lives until the next
  // call. Error covers read failures, corrupt or over-large compressed
  // data; what came before it stays valid.
  LineStatus next(std::string_view& line);
  std::uint64_t long_lines_skipped() const { return long_lines_; }

 private:
  LineSource() = default;
  bool fill();  // appends decoded bytes; false at end or on error

  int fd_ = -1;
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  LineLimits limits_;
  std::string buf_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool error_ = false;
  bool skipping_ = false;
  std::uint64_t inflated_ = 0;
  std::uint64_t inflated_cap_ = 0;
  std::uint64_t long_lines_ = 0;
};

}  // namespace meterra::adapter

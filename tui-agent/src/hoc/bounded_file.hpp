#pragma once
// Reading outside files without letting them block or flood the reader:
// regular files only, never through a final symbolic link, opened without
// waiting (a FIFO cannot hang the caller), and capped in size.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace hoc {

inline constexpr std::size_t MAX_RECORD_FILE_BYTES = 4 * 1024 * 1024;

enum class FileReadFailure { NotFound, NotRegular, TooLarge, Io };

struct FileRead {
    std::optional<std::string> bytes;
    FileReadFailure failure = FileReadFailure::Io;
    std::string error;  // the system's text when reading failed
};

// The whole file when it is a regular file of at most `cap` bytes.
// `follow_links` lets a final symbolic link lead to the file.
FileRead read_regular_file(const std::filesystem::path& path, std::size_t cap, bool follow_links = false);

// At most the first `limit` bytes of a regular file (links followed).
std::optional<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t limit);

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace hoc

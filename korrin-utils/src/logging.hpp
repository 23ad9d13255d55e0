// The process's log file: one private rolling file per process under the
// per-user temporary folder, created with the first record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "log.hpp"
#include "result.hpp"

namespace korrin {

inline constexpr std::uint64_t LOG_ROLL_SIZE = 16ull * 1024 * 1024;

// Installs the file logger as the sink of every record; touches no file.
void configure_logger();

// One line of the log file for a record.
std::string format_log_line(const LogRecord& record, const std::string& thread_name);

// The appender alone, for a given file: opens it with the first record,
// rolls it at `roll_size` into "hy-loom.log.old.0", keeps both private.
class LazyRollingFileAppender {
public:
    LazyRollingFileAppender(std::filesystem::path path, std::uint64_t roll_size, bool is_client);
    ~LazyRollingFileAppender();
    Status append(const std::string& line);

private:
    Status open();
    std::filesystem::path path_;
    std::uint64_t roll_size_;
    bool is_client_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Started once by a session server: removes the log folders of client
// processes that have ended.
void spawn_client_log_reaper();

}  // namespace korrin

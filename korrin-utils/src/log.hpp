// The records the shared library hands to the process logger. The program
// entry installs the real sink; by default records go to spdlog.
#pragma once

#include <functional>
#include <source_location>
#include <string>

namespace korrin {

enum class LogLevel { Trace, Debug, Info, Warn, Error };

struct LogRecord {
    LogLevel level = LogLevel::Error;
    std::string target;
    std::string module_path;
    std::string file;
    unsigned line = 0;
    std::string message;
};

using LogSink = std::function<void(const LogRecord&)>;

// Replaces the sink; an empty sink restores the default. Returns the old one.
LogSink set_log_sink(LogSink sink);
// Logging switched off entirely drops every record.
void set_logging_enabled(bool on);
bool logging_enabled();

void log_record(LogRecord record);

void log_at(LogLevel level, std::string target, std::string message,
            std::source_location where = std::source_location::current());

}  // namespace korrin

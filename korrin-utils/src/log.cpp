#include "log.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>

namespace korrin {

namespace {

std::mutex g_mu;
LogSink g_sink;
std::atomic<bool> g_enabled{true};

spdlog::level::level_enum to_spdlog(LogLevel l) {
    switch (l) {
        case LogLevel::Trace: return spdlog::level::trace;
        case LogLevel::Debug: return spdlog::level::debug;
        case LogLevel::Info: return spdlog::level::info;
        case LogLevel::Warn: return spdlog::level::warn;
        case LogLevel::Error: return spdlog::level::err;
    }
    return spdlog::level::err;
}

}  // namespace

LogSink set_log_sink(LogSink sink) {
    std::lock_guard lock(g_mu);
    std::swap(g_sink, sink);
    return sink;
}

void set_logging_enabled(bool on) { g_enabled.store(on); }
bool logging_enabled() { return g_enabled.load(); }

void log_record(LogRecord record) {
    if (!logging_enabled()) return;
    LogSink sink;
    {
        std::lock_guard lock(g_mu);
        sink = g_sink;
    }
    if (sink) {
        sink(record);
        return;
    }
    spdlog::default_logger_raw()->log(
        spdlog::source_loc{record.file.c_str(), static_cast<int>(record.line), ""}, to_spdlog(record.level),
        "{}", record.message);
}

void log_at(LogLevel level, std::string target, std::string message, std::source_location where) {
    LogRecord r;
    r.level = level;
    r.module_path = target;
    r.target = std::move(target);
    r.file = where.file_name();
    r.line = where.line();
    r.message = std::move(message);
    log_record(std::move(r));
}

}  // namespace korrin

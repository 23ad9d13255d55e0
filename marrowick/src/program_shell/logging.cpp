#include "program_shell/logging.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "program_shell/ipc.hpp"

namespace marrowick::logging {

namespace {

// Appends to a file opened without following links, until the cap.
class CappedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit CappedFileSink(int fd) : fd_(fd) {}
  ~CappedFileSink() override { ::close(fd_); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (full_) return;
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    if (written_ + buf.size() > MAX_LOG_FILE) {
      static const char note[] = "[log truncated: size limit reached]\n";
      [[maybe_unused]] ssize_t n = ::write(fd_, note, sizeof note - 1);
      full_ = true;
      return;
    }
    ssize_t n = ::write(fd_, buf.data(), buf.size());
    if (n > 0) written_ += static_cast<std::size_t>(n);
  }
  void flush_() override {}

 private:
  int fd_;
  std::size_t written_ = 0;
  bool full_ = false;
};

// Warnings and errors go to the message bar; a repeat of the last one is dropped.
class MessageBarSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit MessageBarSink(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (msg.level != spdlog::level::warn && msg.level != spdlog::level::err) return;
    std::string text(msg.payload.data(), msg.payload.size());
    if (text == last_) return;
    last_ = text;
    display::Message m;
    m.kind = msg.level == spdlog::level::err ? display::Message::Kind::Error : display::Message::Kind::Warning;
    m.text = std::move(text);
    queue_->post(MessageEvent{std::move(m)});
  }
  void flush_() override {}

 private:
  std::shared_ptr<EventQueue> queue_;
  std::string last_;
};

}  // namespace

spdlog::level::level_enum to_spdlog(marrowick_config::LogLevel level) {
  using L = marrowick_config::LogLevel;
  switch (level) {
    case L::Off: return spdlog::level::off;
    case L::Error: return spdlog::level::err;
    case L::Warn: return spdlog::level::warn;
    case L::Info: return spdlog::level::info;
    case L::Debug: return spdlog::level::debug;
    case L::Trace: return spdlog::level::trace;
  }
  return spdlog::level::warn;
}

std::optional<std::filesystem::path> initialize(marrowick_config::LogLevel level, std::shared_ptr<EventQueue> queue) {
  std::vector<spdlog::sink_ptr> sinks;
  auto err = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  sinks.push_back(err);
  std::optional<std::filesystem::path> path = ipc::temp_dir() / ("Marrowick-" + std::to_string(getpid()) + ".log");
  int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    sinks.push_back(std::make_shared<CappedFileSink>(fd));
    setenv("MARROWICK_LOG", path->c_str(), 1);
  } else {
    path.reset();
  }
  if (queue) sinks.push_back(std::make_shared<MessageBarSink>(std::move(queue)));
  auto logger = std::make_shared<spdlog::logger>("marrowick", sinks.begin(), sinks.end());
  logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
  spdlog::set_default_logger(logger);
  set_level(level);
  return path;
}

void set_level(marrowick_config::LogLevel level) {
  spdlog::set_level(to_spdlog(level));
  spdlog::flush_on(spdlog::level::trace);
}

}  // namespace marrowick::logging

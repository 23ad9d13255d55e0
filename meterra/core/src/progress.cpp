#include "meterra/progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "meterra/logger.hpp"
#include "meterra/result.hpp"
#include "meterra/width.hpp"

namespace meterra {

namespace {

thread_local std::shared_ptr<UsageLoadProgress::Shared> controller;

constexpr std::string_view SPINNER[] = {"\u280B", "\u2819", "\u2839", "\u2838", "\u283C",
                                        "\u2834", "\u2826", "\u2827", "\u2807", "\u280F"};
constexpr std::string_view ELLIPSIS = "\u2026";
constexpr std::string_view RESET = "\x1b[0m";

// Decodes one UTF-8 character at `pos`; invalid bytes count as one
// replacement-width character.
char32_t decode(std::string_view s, std::size_t& pos) {
  unsigned char c = static_cast<unsigned char>(s[pos]);
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  bool truncated = extra > 0 && pos + std::size_t(extra) >= s.size();
  if (extra < 0 || truncated) {
    ++pos;
    return 0xFFFD;
  }
  char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
  for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + std::size_t(i)]) & 0x3F);
  pos += std::size_t(extra) + 1;
  return cp;
}

// Length of the escape sequence at `pos` (which holds ESC).
std::size_t escape_length(std::string_view s, std::size_t pos) {
  if (pos + 1 >= s.size() || s[pos + 1] != '[') return 1;
  std::size_t i = pos + 2;
  while (i < s.size()) {
    char c = s[i++];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) break;
  }
  return i - pos;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void write_stderr(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

void draw_frame(ProgressState& state) {
  auto text = progress_text(state);
  if (!text) return;
  std::size_t width = terminal_width();
  std::string fitted = fit_to_width(*text, width > 3 ? width - 3 : 0);
  std::string line = "\r\x1b[K\x1b[?25l\x1b[36m";
  line += SPINNER[state.frame % 10];
  line += "\x1b[39m ";
  line += fitted;
  ++state.frame;
  write_stderr(line);
  state.drawn = true;
}

}  // namespace

std::optional<std::string> progress_text(const ProgressState& state) {
  if (state.agents.empty()) return state.status;
  std::size_t done = 0;
  std::string pending;
  for (const auto& [label, s] : state.agents) {
    if (s != LoadProgressState::Loading) {
      ++done;
      continue;
    }
    if (!pending.empty()) pending += ", ";
    pending += label;
  }
  std::string text = "Loading usage logs (" + std::to_string(done) + "/" + std::to_string(state.agents.size()) + ")";
  if (!pending.empty()) text += " :: " + pending;
  if (state.status) text = *state.status + " :: " + text;
  return text;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == '\x1b') {
      pos += escape_length(text, pos);
      continue;
    }
    width += std::size_t(terminal::char_display_width(decode(text, pos)));
  }
  return width;
}

std::string fit_to_width(std::string_view text, std::size_t room) {
  if (display_width(text) <= room) return std::string(text);
  if (room == 0) return "";
  if (room == 1) return std::string(ELLIPSIS);
  std::string kept;
  std::size_t running = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == '\x1b') {
      std::size_t n = escape_length(text, pos);
      kept.append(text.substr(pos, n));
      pos += n;
      continue;
    }
    std::size_t start = pos;
    std::size_t w = std::size_t(terminal::char_display_width(decode(text, pos)));
    if (running + w >= room) break;
    running += w;
    kept.append(text.substr(start, pos - start));
  }
  if (text.find('\x1b') != std::string_view::npos && !ends_with(kept, RESET)) kept += RESET;
  kept += ELLIPSIS;
  return kept;
}

std::size_t terminal_width() {
  if (const char* columns = std::getenv("COLUMNS")) {
    if (auto v = parse_unsigned(columns); v && *v > 0) return static_cast<std::size_t>(*v);
  }
  for (int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col != 0 && ws.ws_row != 0) return ws.ws_col;
  }
  return 120;
}

UsageLoadProgress::UsageLoadProgress(bool enabled) : enabled_(enabled) {
  if (!enabled) return;
  if (controller) {
    shared_ = controller;
    return;
  }
  shared_ = std::make_shared<Shared>();
  stop_ = std::make_shared<StopSignal>();
  owner_ = true;
  try {
    drawer_ = std::thread([shared = shared_, stop = stop_] {
      while (true) {
        {
          std::lock_guard guard(shared->mutex);
          draw_frame(shared->state);
        }
        std::unique_lock lock(stop->mutex);
        if (!stop->running) return;
        stop->wake.wait_for(lock, std::chrono::milliseconds(80), [&] { return !stop->running; });
        if (!stop->running) return;
      }
    });
  } catch (const std::system_error&) {
    throw FatalError("failed to spawn thread");
  }
  controller = shared_;
}

UsageLoadProgress::~UsageLoadProgress() { stop(); }

void UsageLoadProgress::set_state(UsageLoadAgent agent, LoadProgressState state) {
  if (!shared_) return;
  std::lock_guard guard(shared_->mutex);
  for (auto& [label, s] : shared_->state.agents) {
    if (label == agent) {
      s = state;
      return;
    }
  }
  shared_->state.agents.emplace_back(std::string(agent), state);
}

void UsageLoadProgress::set_status(std::optional<std::string> status) {
  if (!shared_) return;
  std::lock_guard guard(shared_->mutex);
  shared_->state.status = std::move(status);
}

std::optional<std::string> UsageLoadProgress::current_text() const {
  if (!shared_) return std::nullopt;
  std::lock_guard guard(shared_->mutex);
  return progress_text(shared_->state);
}

void UsageLoadProgress::stop() {
  if (!enabled_ || !owner_ || stopped_) return;
  stopped_ = true;
  {
    std::lock_guard guard(stop_->mutex);
    stop_->running = false;
  }
  stop_->wake.notify_all();
  try {
    if (drawer_.joinable()) drawer_.join();
  } catch (const std::system_error& e) {
    throw FatalError(std::string("failed to join thread: ") + e.what());
  }
  {
    std::lock_guard guard(shared_->mutex);
    if (shared_->state.drawn) write_stderr("\r\x1b[K\x1b[?25h");
    shared_->state.status.reset();
  }
  controller.reset();
}

}  // namespace meterra

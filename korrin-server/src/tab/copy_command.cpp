#include "tab/copy_command.hpp"

#include <spdlog/spdlog.h>

#include <csignal>
#include <mutex>
#include <thread>

#include "platform/child_process.hpp"

namespace korrin::tab {

CopyCommand CopyCommand::from_command_line(std::string_view line) {
  CopyCommand c;
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t at = line.find(' ', start);
    pieces.emplace_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  if (line.empty()) return c;
  c.command = pieces.front();
  c.args.assign(pieces.begin() + 1, pieces.end());
  return c;
}

Status CopyCommand::run(const std::string& text, std::chrono::milliseconds limit) const {
  // A command that exits before reading its input must not end the server.
  static std::once_flag sigpipe_ignored;
  std::call_once(sigpipe_ignored, [] { std::signal(SIGPIPE, SIG_IGN); });
  hy::platform::ChildSpec child;
  child.program = command;
  child.args = args;
  child.stdin_data = text;
  child.timeout = limit;
  child.kill_grace = std::chrono::milliseconds(0);
  child.label = command;
  auto r = hy::platform::run_bounded(child);
  if (!r) return Err(Error::msg("couldn't spawn " + command + ": " + r.error().message));
  if (r->timed_out) {
    return Err(Error::msg("Copy operation timed out after " + std::to_string(limit.count() / 1000) + " seconds"));
  }
  return Ok();
}

void CopyCommand::set(std::string text, std::chrono::milliseconds limit) const {
  // The screen thread never waits for the command: a worker writes the text
  // and watches the child.
  CopyCommand self = *this;
  std::thread([self, text = std::move(text), limit] {
    if (auto r = self.run(text, limit); !r) spdlog::error("Clipboard failure: {}", r.error().debug());
  }).detach();
}

std::string ClipboardProvider::destination() const {
  if (std::holds_alternative<CopyCommand>(value)) return "Command";
  return std::get<Clipboard>(value) == Clipboard::Primary ? "Primary" : "System";
}

std::string encode_base64(std::string_view in) {
  static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += A[(v >> 18) & 63];
    out += A[(v >> 12) & 63];
    out += A[(v >> 6) & 63];
    out += A[v & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += A[(v >> 18) & 63];
    out += A[(v >> 12) & 63];
    out += i + 1 < in.size() ? A[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string osc52_sequence(std::string_view text) { return "\x1b]52;c;" + encode_base64(text) + "\x1b\\"; }

}  // namespace korrin::tab

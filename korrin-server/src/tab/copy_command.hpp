// Where a tab's copies go: the user's copy command, or an OSC 52 sequence
// written to the terminals of the tab's clients.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/options.hpp"
#include "result.hpp"

namespace korrin::tab {

struct CopyCommand {
  std::string command;
  std::vector<std::string> args;

  // Splits at every single blank; runs of blanks give empty arguments.
  static CopyCommand from_command_line(std::string_view line);
  // Hands the text to the command on a worker thread and returns at once.
  // The command is killed when it runs longer than `limit`.
  void set(std::string text, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  // The same, waiting for the command's end (used by the worker and tests).
  Status run(const std::string& text, std::chrono::milliseconds limit) const;
};

struct ClipboardProvider {
  std::variant<CopyCommand, Clipboard> value;
  // What plugins are told: "Command", "Primary" or "System".
  std::string destination() const;
};

// ESC ] 52 ; c ; base64 ESC \ — the selector is "c" for either clipboard.
std::string osc52_sequence(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace korrin::tab

#include "ui/loading_indication.hpp"

#include "ui/paint.hpp"

namespace korrin::panes {

LoadingIndication LoadingIndication::starting(std::string plugin_name) {
  LoadingIndication l;
  l.plugin_name = std::move(plugin_name);
  l.started_at = std::chrono::steady_clock::now();
  return l;
}

std::string LoadingIndication::text() const { return text_at(std::chrono::steady_clock::now()); }

std::string LoadingIndication::text_at(std::chrono::steady_clock::time_point now) const {
  using namespace std::chrono_literals;
  if (started_at && !error && (now < *started_at || now - *started_at <= 400ms)) return {};
  const auto& colors = terminal_emulator_colors;
  std::string out;
  if (!error) {
    out += "Loading ";
    out += colors ? ui::paint_bold(plugin_name, colors->exit_code_success.emphasis_0) : plugin_name;
    out += std::string(animation_offset, '.');
    out += ' ';
    return out;
  }
  auto label = [&](const std::string& text) {
    return colors ? ui::paint_bold(text, colors->exit_code_error.base) : ui::paint_bold(text, std::nullopt);
  };
  std::string message;
  for (char c : *error) {
    message += c;
    if (c == '\n') message += '\r';
  }
  out += "\n\r" + label("ERROR: ") + " " + message;
  out += "\n\r" + label("ERROR IN PLUGIN - check logs for more info");
  return out;
}

void LoadingIndication::merge(const LoadingIndication& newer) {
  std::optional<std::string> previous_error = error;
  auto colours = terminal_emulator_colors;
  *this = newer;
  terminal_emulator_colors = colours;
  if (!newer.override_previous_error && previous_error) error = previous_error;
}

}  // namespace korrin::panes

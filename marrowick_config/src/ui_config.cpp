#include "marrowick_config/ui_config.hpp"

#include <spdlog/spdlog.h>

namespace marrowick_config {

namespace {
vte_graphics::ansi::CursorStyle term_style(const ConfigCursorStyle& s) {
  vte_graphics::ansi::CursorStyle out{};
  switch (s.shape) {
    case CursorShape::Block: out.shape = vte_graphics::ansi::CursorShape::Block; break;
    case CursorShape::Underline: out.shape = vte_graphics::ansi::CursorShape::Underline; break;
    case CursorShape::Beam: out.shape = vte_graphics::ansi::CursorShape::Beam; break;
  }
  out.blinking = s.blinking == CursorBlinking::On || s.blinking == CursorBlinking::Always;
  return out;
}
}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> WindowConfig::dimensions() const {
  if (columns != 0 && lines != 0) return std::pair{columns, lines};
  if (columns == 0 && lines != 0) {
    spdlog::warn(
        "Both `lines` and `columns` must be non-zero for `window.dimensions` to take effect. Configured value of "
        "`columns` is 0 while that of `lines` is {}",
        lines);
  } else if (lines == 0 && columns != 0) {
    spdlog::warn(
        "Both `lines` and `columns` must be non-zero for `window.dimensions` to take effect. Configured value of "
        "`lines` is 0 while that of `columns` is {}",
        columns);
  }
  return std::nullopt;
}

marrowick_terminal::TermOptions UiConfig::term_options() const {
  marrowick_terminal::TermOptions o;
  o.semantic_escape_chars = selection.semantic_escape_chars;
  o.scrolling_history = scrolling.history;
  o.default_cursor_style = term_style(cursor.style);
  if (cursor.vi_mode_style) o.vi_mode_cursor_style = term_style(*cursor.vi_mode_style);
  o.kitty_keyboard = true;
  o.osc52 = terminal.osc52;
  return o;
}

marrowick_terminal::tty::Options UiConfig::pty_config() const {
  marrowick_terminal::tty::Options o;
  const auto& program = terminal.shell ? terminal.shell : shell;
  if (program) o.shell = marrowick_terminal::tty::Shell{program->program, program->args};
  o.working_directory = working_directory ? working_directory : general.working_directory;
  o.drain_on_exit = false;
  o.detach_on_close = marrowick_terminal::tty::detach_on_close_from_env();
  return o;
}

}  // namespace marrowick_config

namespace marrowick_config {

const std::string& url_hint_pattern() {
  static const std::string pattern =
      std::string("(ipfs:|ipns:|magnet:|mailto:|gemini://|gopher://|https://|http://|news:|file:|git://|ssh:|ftp://)") +
      "[^" + std::string(1, '\0') + "-\x1f\x7f-\xc2\x9f<>\"\\s{-}\\^\u27e8\u27e9`\\\\]+";
  return pattern;
}

Hint url_hint() {
  Hint h;
  h.regex = url_hint_pattern();
  h.hyperlinks = true;
  h.action = Program{"open", {}};
  h.post_processing = true;
  h.mouse = HintMouse{true, mods::NONE};
  KeyBinding b;
  b.trigger.key = Key::character("o");
  b.mods = mods::SHIFT | mods::CONTROL;
  b.action = Action::sub(ActionKind::Hint, "0");
  h.binding = b;
  return h;
}

}  // namespace marrowick_config

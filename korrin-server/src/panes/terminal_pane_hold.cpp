// Holding a pane whose command ended or has not started, completions that
// command-line callers wait for, frame colour overrides, layout transactions
// and snapshots of the pane's screen.
#include <algorithm>

#include "panes/row_text.hpp"
#include "panes/terminal_pane.hpp"
#include "text_util.hpp"

namespace korrin::panes {

namespace {

std::size_t text_width(std::string_view text) {
  std::size_t w = 0;
  for (char32_t c : utf8_decode(text)) w += character_width(c);
  return w;
}

std::string sgr_of(const CharacterStyles& s) {
  std::string out;
  s.write_sgr(out);
  return out;
}

std::string goto_cell(std::size_t row, std::size_t column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::size_t minus_or_zero(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

}  // namespace

void TerminalPane::hold(std::optional<int> exit_code, bool is_first_run, const RunCommand& command) {
  invoked_with_ = Run{command};
  held_ = HeldCommand{exit_code, is_first_run, command};
  if (notification_end_ && exit_code) apply_completion_rule(*exit_code);
  if (is_first_run) render_first_run_banner();
  grid_.should_render = true;
}

void TerminalPane::apply_completion_rule(int code) {
  auto& end = *notification_end_;
  end.exit_status = code;
  auto success_unless_failed = [&] {
    if (end.resolution != NotificationResolution::Failure) end.resolution = NotificationResolution::Success;
  };
  bool release = false;
  if (!end.unblock_condition) {
    if (code != 0) {
      end.resolution = NotificationResolution::Failure;
    } else {
      success_unless_failed();
    }
  } else {
    switch (*end.unblock_condition) {
      case UnblockCondition::OnExitSuccess:
        if (code == 0) {
          success_unless_failed();
          release = true;
        }
        break;
      case UnblockCondition::OnExitFailure:
        if (code != 0) {
          end.resolution = NotificationResolution::Failure;
          release = true;
        }
        break;
      case UnblockCondition::OnAnyExit:
        if (code != 0) {
          end.resolution = NotificationResolution::Failure;
        } else {
          success_unless_failed();
        }
        release = true;
        break;
    }
  }
  if (release) notification_end_.reset();  // dropping delivers it
}

std::unique_ptr<NotificationEnd> TerminalPane::attach_blocking_completion(std::unique_ptr<NotificationEnd> end) {
  if (!end) return end;
  if (notification_end_) return end;
  notification_end_ = std::move(end);
  if (held_ && held_->exit_code) apply_completion_rule(*held_->exit_code);
  return nullptr;
}

void TerminalPane::update_exit_status(int code) {
  if (notification_end_) apply_completion_rule(code);
}

void TerminalPane::take_held_and_reset() {
  held_.reset();
  grid_.reset_terminal_state();
  grid_.should_render = true;
  if (banner_) {
    grid_.reset_terminal_state();
    banner_.reset();
  }
}

std::optional<RunCommand> TerminalPane::rerun() {
  if (!held_) return std::nullopt;
  RunCommand command = std::move(held_->command);
  take_held_and_reset();
  return command;
}

void TerminalPane::render_first_run_banner() {
  std::size_t middle_row = get_content_rows() / 2;
  std::size_t middle_column = get_content_columns() / 2;
  CharacterStyles bold = CharacterStyles::reset_styles();
  bold.reset_attributes();
  bold.bold = AnsiCode::set();
  CharacterStyles controls = bold;
  controls.fg = to_ansi(style_.colors.text_unselected.emphasis_0);
  CharacterStyles command_colour = bold;
  command_colour.fg = to_ansi(style_.colors.text_unselected.emphasis_2);
  CharacterStyles reset = CharacterStyles::reset_styles();
  reset.reset_attributes();
  const std::string b = sgr_of(bold), c = sgr_of(controls), k = sgr_of(command_colour), r = sgr_of(reset);

  std::string first;
  if (held_) {
    std::string text = held_->command.display();
    std::size_t column = minus_or_zero(middle_column, (16 + text_width(text)) / 2);
    first = goto_cell(middle_row, column) + b + "Waiting to run: " + k + text + r;
  } else {
    first = "\x1b[?25l" + goto_cell(middle_row, minus_or_zero(middle_column, 9)) + b + "Waiting to start..." + r;
  }
  std::string second = goto_cell(middle_row + 2, minus_or_zero(middle_column, 23)) + b + "<" + c + "ENTER" + r + b +
                       "> run, <" + c + "ESC" + r + b + "> drop to shell, <" + c + "Ctrl-c" + r + b + "> exit";
  std::string banner = "\x1b[?25l" + r + first + second + r;
  banner_ = banner;
  parser_.advance(std::string_view(banner), grid_);
}

void TerminalPane::add_red_pane_frame_color_override(std::optional<std::string> text) {
  frame_color_override_ = FrameColorOverride{style_.colors.exit_code_error.base, std::move(text)};
}

void TerminalPane::add_highlight_pane_frame_color_override(std::optional<std::string> text) {
  frame_color_override_ = FrameColorOverride{style_.colors.frame_highlight.emphasis_0, std::move(text)};
}

std::optional<PaletteColor> TerminalPane::frame_color_override() const {
  if (!frame_color_override_) return std::nullopt;
  return frame_color_override_->color;
}

void TerminalPane::commit_layout_transaction() {
  in_layout_transaction_ = false;
  reflow_lines();
  frames_.clear();
  mark_all_changed();
}

std::optional<std::string> TerminalPane::serialize(std::optional<std::size_t> scrollback_lines) {
  std::vector<Row> rows;
  if (scrollback_lines) {
    std::size_t available = grid_.lines_above.size();
    std::size_t n = *scrollback_lines == 0 || *scrollback_lines > available ? available : *scrollback_lines;
    rows.insert(rows.end(), grid_.lines_above.end() - static_cast<std::ptrdiff_t>(n), grid_.lines_above.end());
  }
  rows.insert(rows.end(), grid_.viewport.begin(), grid_.viewport.end());
  return rows_to_vt(rows.begin(), rows.end());
}

}  // namespace korrin::panes

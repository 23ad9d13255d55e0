// Re-encoding the user's keys, pastes, mouse and focus for the modes the
// pane's program switched on, and the replies its terminal owes it.
#include "panes/legacy_key_encoder.hpp"
#include "panes/terminal_pane.hpp"

namespace korrin::panes {

namespace {

bool is_plain(const std::optional<KeyWithModifier>& key, BareKey::Kind kind) {
  return key && key->bare_key.kind == kind && key->key_modifiers.empty();
}

std::optional<AdjustedInput> write(std::string bytes) { return AdjustedInput{adjusted::WriteBytes{std::move(bytes)}}; }

// The final byte of a cursor key, for a key or for raw ESC [ x input.
std::optional<char> cursor_key_final(const std::optional<KeyWithModifier>& key, std::string_view raw) {
  if (raw.size() == 3 && raw[0] == '\x1b' && raw[1] == '[') {
    switch (raw[2]) {
      case 'D': case 'C': case 'A': case 'B': case 'H': case 'F': return raw[2];
      default: break;
    }
  }
  if (!key || !key->key_modifiers.empty()) return std::nullopt;
  switch (key->bare_key.kind) {
    case BareKey::Kind::Left: return 'D';
    case BareKey::Kind::Right: return 'C';
    case BareKey::Kind::Up: return 'A';
    case BareKey::Kind::Down: return 'B';
    case BareKey::Kind::Home: return 'H';
    case BareKey::Kind::End: return 'F';
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<AdjustedInput> TerminalPane::adjust_input_to_terminal(const std::optional<KeyWithModifier>& key,
                                                                    std::string_view raw, bool raw_is_kitty,
                                                                    std::optional<ClientId>) {
  grid_.reset_selection();
  grid_.should_render = true;

  if (!grid_.bracketed_paste && (raw == "\x1b[200~" || raw == "\x1b[201~")) return write("");

  if (held_) {
    enum class Choice { None, Rerun, Shell, Close } choice = Choice::None;
    if (is_plain(key, BareKey::Kind::Enter)) {
      choice = Choice::Rerun;
    } else if (is_plain(key, BareKey::Kind::Esc)) {
      choice = Choice::Shell;
    } else if (key && key->bare_key.kind == BareKey::Kind::Char && key->key_modifiers.contains(KeyModifier::Ctrl)) {
      choice = Choice::Close;
    } else if (raw.size() == 1) {
      switch (raw[0]) {
        case 3: choice = Choice::Close; break;
        case 10: case 13: case 32: choice = Choice::Rerun; break;
        case 27: choice = Choice::Shell; break;
        default: break;
      }
    }
    switch (choice) {
      case Choice::None: return std::nullopt;
      case Choice::Close: return AdjustedInput{adjusted::ClosePane{}};
      case Choice::Rerun: return leave_held_state(false);
      case Choice::Shell: return leave_held_state(true);
    }
  }

  if (grid_.kitty_keyboard) {
    if (raw_is_kitty || !key) return write(std::string(raw));
    auto encoded = key->serialize_kitty();
    if (!encoded) return std::nullopt;
    return write(*encoded);
  }

  if (grid_.newline_mode && (raw == "\r" || is_plain(key, BareKey::Kind::Enter))) return write("\r\n");
  if (grid_.cursor_key_mode) {
    if (auto final_char = cursor_key_final(key, raw)) return write(std::string("\x1bO") + *final_char);
  }
  if (!raw_is_kitty) return write(std::string(raw));
  if (!key) return std::nullopt;
  auto legacy = encode_legacy_key(*key);
  if (!legacy) return std::nullopt;
  return write(*legacy);
}

std::optional<AdjustedInput> TerminalPane::leave_held_state(bool drop_to_shell) {
  auto held = std::move(*held_);
  take_held_and_reset();
  if (drop_to_shell) {
    std::optional<std::string> cwd;
    if (held.command.cwd) cwd = held.command.cwd->lossy();
    return AdjustedInput{adjusted::DropToShell{std::move(cwd)}};
  }
  return AdjustedInput{adjusted::RerunCommand{std::move(held.command)}};
}

std::vector<std::string> TerminalPane::drain_messages_to_pty() {
  if (forward_paused_) return {};
  std::vector<std::string> out;
  auto& queue = grid_.pending_replies;
  while (!queue.empty()) {
    if (std::holds_alternative<HostQuery>(queue.front())) break;
    out.push_back(std::move(std::get<std::string>(queue.front())));
    queue.pop_front();
  }
  return out;
}

std::vector<HostQuery> TerminalPane::drain_forwarded_queries() {
  if (forward_paused_) return {};
  auto q = grid_.drain_forwarded_query();
  if (!q) return {};
  return {*q};
}

void TerminalPane::push_color_palette_dsr(bool light) {
  if (!grid_.theme_notifications) return;
  grid_.pending_replies.emplace_back(std::string("\x1b[?997;") + (light ? "2" : "1") + "n");
}

std::optional<std::string> TerminalPane::mouse_event(const MouseEvent& event, ClientId) {
  return grid_.mouse_event_signal(event);
}
std::optional<std::string> TerminalPane::mouse_left_click(const Position& p, bool held) {
  return grid_.mouse_left_click_signal(p, held);
}
std::optional<std::string> TerminalPane::mouse_left_click_release(const Position& p) {
  return grid_.mouse_left_click_release_signal(p);
}
std::optional<std::string> TerminalPane::mouse_right_click(const Position& p, bool held) {
  return grid_.mouse_right_click_signal(p, held);
}
std::optional<std::string> TerminalPane::mouse_right_click_release(const Position& p) {
  return grid_.mouse_right_click_release_signal(p);
}
std::optional<std::string> TerminalPane::mouse_middle_click(const Position& p, bool held) {
  return grid_.mouse_middle_click_signal(p, held);
}
std::optional<std::string> TerminalPane::mouse_middle_click_release(const Position& p) {
  return grid_.mouse_middle_click_release_signal(p);
}
std::optional<std::string> TerminalPane::mouse_scroll_up(const Position& p) { return grid_.mouse_scroll_up_signal(p); }
std::optional<std::string> TerminalPane::mouse_scroll_down(const Position& p) {
  return grid_.mouse_scroll_down_signal(p);
}

std::optional<std::string> TerminalPane::focus_event() {
  if (!grid_.focus_events) return std::nullopt;
  return std::string("\x1b[I");
}
std::optional<std::string> TerminalPane::unfocus_event() {
  if (!grid_.focus_events) return std::nullopt;
  return std::string("\x1b[O");
}

}  // namespace korrin::panes

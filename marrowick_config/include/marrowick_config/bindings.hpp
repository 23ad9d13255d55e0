#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marrowick_config/key.hpp"

namespace marrowick_config {

// A program with its arguments.
struct Program {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const Program&) const = default;
};

enum class ActionKind : std::uint8_t {
  Esc, Command, Hint, ViMotion, Vi, Search, Mouse,
  Paste, Copy, CopySelection, PasteSelection, IncreaseFontSize, DecreaseFontSize, ResetFontSize,
  ScrollPageUp, ScrollPageDown, ScrollHalfPageUp, ScrollHalfPageDown, ScrollLineUp, ScrollLineDown,
  ScrollToTop, ScrollToBottom, ClearHistory, Hide, HideOtherApplications, Minimize, Quit, ClearLogNotice,
  SpawnNewInstance, SelectNextTab, SelectPreviousTab, SelectTab1, SelectTab2, SelectTab3, SelectTab4,
  SelectTab5, SelectTab6, SelectTab7, SelectTab8, SelectTab9, SelectLastTab, CreateNewWindow, CreateNewTab,
  ToggleFullscreen, ToggleMaximized, ToggleSimpleFullscreen, ClearSelection, ToggleViMode, ReceiveChar,
  SearchForward, SearchBackward, None,
};
constexpr std::size_t PLAIN_ACTION_FIRST = static_cast<std::size_t>(ActionKind::Paste);

std::string_view action_kind_name(ActionKind k);

struct Action {
  ActionKind kind = ActionKind::None;
  // Esc: the bytes; ViMotion, Vi, Search, Mouse, Hint: the sub-action's name.
  std::string text;
  Program command;

  static Action plain(ActionKind k) { return {k, {}, {}}; }
  static Action esc(std::string bytes) { return {ActionKind::Esc, std::move(bytes), {}}; }
  static Action sub(ActionKind k, std::string name) { return {k, std::move(name), {}}; }
  bool operator==(const Action&) const = default;
  // "Esc(\"\\x1b[A\")", "ViMotion(Up)", "Paste".
  std::string debug() const;
};

using BindingMode = std::uint8_t;
namespace binding_mode {
constexpr BindingMode APP_CURSOR = 0x01;
constexpr BindingMode APP_KEYPAD = 0x02;
constexpr BindingMode ALT_SCREEN = 0x04;
constexpr BindingMode VI = 0x08;
constexpr BindingMode SEARCH = 0x10;
constexpr BindingMode DISAMBIGUATE_ESC_CODES = 0x20;
constexpr BindingMode REPORT_ALL_KEYS_AS_ESC = 0x40;
constexpr BindingMode ANY = 0x7f;
}  // namespace binding_mode

// What a key binding is triggered by: a key as the layout gives it (a
// character or a named key) at an optional location.
struct BindingKey {
  Key key;
  bool numpad = false;  // only keys on the numeric keypad
  bool operator==(const BindingKey&) const = default;
};

struct KeyBinding {
  BindingKey trigger;
  Mods mods = mods::NONE;
  BindingMode mode = 0;
  BindingMode not_mode = 0;
  Action action;
  bool operator==(const KeyBinding&) const = default;

  bool is_triggered_by(BindingMode current, Mods held, const BindingKey& input) const;
  // Two bindings conflict when one could fire whenever the other does.
  bool triggers_match(const KeyBinding& other) const;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

struct MouseBinding {
  MouseButton button = MouseButton::Left;
  Mods mods = mods::NONE;
  BindingMode mode = 0;
  BindingMode not_mode = 0;
  Action action;
  bool operator==(const MouseBinding&) const = default;
};

std::vector<KeyBinding> default_key_bindings();
std::vector<MouseBinding> default_mouse_bindings();

// The user's bindings replace the defaults they conflict with, then follow them.
template <class B>
std::vector<B> merge_bindings(std::vector<B> defaults, const std::vector<B>& user);

// Mode text "AppCursor|~Vi"; modifier text "Control|Shift". Errors carry the message text.
struct ModeWrapper {
  BindingMode mode = 0;
  BindingMode not_mode = 0;
};
std::optional<ModeWrapper> parse_mode(std::string_view text, std::string& error);
std::optional<Mods> parse_mods(std::string_view text, std::string& error);
std::optional<Action> parse_action(std::string_view text, std::string& error);

}  // namespace marrowick_config

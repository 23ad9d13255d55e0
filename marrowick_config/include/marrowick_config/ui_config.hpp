#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "marrowick_config/bindings.hpp"
#include "marrowick_config/color.hpp"
#include "marrowick_terminal/term.hpp"
#include "marrowick_terminal/tty.hpp"

namespace marrowick_config {

template <class T>
struct Delta {
  T x{};
  T y{};
  bool operator==(const Delta&) const = default;
};

struct General {
  std::vector<std::string> import;
  std::optional<std::string> working_directory;
  bool live_config_reload = true;
  bool ipc_socket = true;
  bool operator==(const General&) const = default;
};

struct Scrolling {
  std::uint32_t history = 10000;
  std::uint8_t multiplier = 3;
  bool operator==(const Scrolling&) const = default;
};

enum class CursorShape : std::uint8_t { Block, Underline, Beam };
enum class CursorBlinking : std::uint8_t { Never, Off, On, Always };
struct ConfigCursorStyle {
  CursorShape shape = CursorShape::Block;
  CursorBlinking blinking = CursorBlinking::Off;
  bool operator==(const ConfigCursorStyle&) const = default;
};
struct CursorConfig {
  ConfigCursorStyle style;
  std::optional<ConfigCursorStyle> vi_mode_style;
  bool unfocused_hollow = true;
  float thickness = 0.15f;
  std::uint64_t blink_interval = 750;
  std::uint8_t blink_timeout = 5;
  bool operator==(const CursorConfig&) const = default;
};

struct SelectionConfig {
  std::string semantic_escape_chars = ",│`|:\"' ()[]{}<>\t";
  bool save_to_clipboard = false;
  bool operator==(const SelectionConfig&) const = default;
};

struct FontDescription {
  std::string family = "Menlo";
  std::optional<std::string> style;
  bool operator==(const FontDescription&) const = default;
};
struct SecondaryFontDescription {
  std::optional<std::string> family;
  std::optional<std::string> style;
  bool operator==(const SecondaryFontDescription&) const = default;
};
struct Font {
  FontDescription normal;
  SecondaryFontDescription bold;
  SecondaryFontDescription italic;
  SecondaryFontDescription bold_italic;
  float size = 11.25f;  // points
  Delta<std::int8_t> offset;
  Delta<std::int8_t> glyph_offset;
  bool builtin_box_drawing = true;
  bool operator==(const Font&) const = default;

  FontDescription bold_face() const { return secondary(bold); }
  FontDescription italic_face() const { return secondary(italic); }
  FontDescription bold_italic_face() const { return secondary(bold_italic); }

 private:
  FontDescription secondary(const SecondaryFontDescription& d) const {
    return FontDescription{d.family.value_or(normal.family), d.style};
  }
};

enum class Decorations : std::uint8_t { Full, Transparent, Buttonless, None };
enum class StartupMode : std::uint8_t { Windowed, Maximized, Fullscreen, SimpleFullscreen };
enum class OptionAsAlt : std::uint8_t { OnlyLeft, OnlyRight, Both, None };
enum class WindowLevel : std::uint8_t { Normal, AlwaysOnTop };

struct Identity {
  std::string title = "Marrowick";
  std::string class_general = "Marrowick";
  std::string class_instance = "Marrowick";
  bool operator==(const Identity&) const = default;
};

struct WindowConfig {
  std::optional<Delta<std::int32_t>> position;
  Decorations decorations = Decorations::Full;
  StartupMode startup_mode = StartupMode::Windowed;
  bool dynamic_padding = false;
  bool dynamic_title = true;
  Identity identity;
  float opacity = 1.0f;
  bool blur = false;
  // Linux has no Option key: Alt is the Alt key, and it sends the escape prefix.
  OptionAsAlt option_as_alt = OptionAsAlt::Both;
  bool resize_increments = false;
  Delta<std::uint16_t> padding;
  std::uint32_t columns = 0;
  std::uint32_t lines = 0;
  WindowLevel level = WindowLevel::Normal;
  bool operator==(const WindowConfig&) const = default;

  // Both dimensions or nothing (one of them 0 is warned about).
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions() const;
};

enum class BellAnimation : std::uint8_t {
  Ease, EaseOut, EaseOutSine, EaseOutQuad, EaseOutCubic, EaseOutQuart, EaseOutQuint, EaseOutExpo, EaseOutCirc, Linear
};
struct BellConfig {
  BellAnimation animation = BellAnimation::Linear;
  std::optional<Program> command;
  Rgb color{0xff, 0xff, 0xff};
  std::uint16_t duration = 0;
  bool operator==(const BellConfig&) const = default;
};

struct MouseConfig {
  bool hide_when_typing = false;
  std::vector<MouseBinding> bindings = default_mouse_bindings();
  bool operator==(const MouseConfig&) const = default;
};

struct TerminalConfig {
  std::optional<Program> shell;
  marrowick_terminal::Osc52 osc52 = marrowick_terminal::Osc52::OnlyCopy;
  bool operator==(const TerminalConfig&) const = default;
};

enum class RendererPreference : std::uint8_t { Glsl3, Gles2, Gles2Pure };
enum class LogLevel : std::uint8_t { Off, Error, Warn, Info, Debug, Trace };
struct DebugConfig {
  LogLevel log_level = LogLevel::Warn;
  bool print_events = false;
  bool persistent_logging = false;
  bool render_timer = false;
  bool highlight_damage = false;
  bool ref_test = false;
  std::optional<RendererPreference> renderer;
  bool operator==(const DebugConfig&) const = default;
};

enum class HintInternalAction : std::uint8_t { Copy, Paste, Select, MoveViModeCursor };

struct HintMouse {
  bool enabled = false;
  Mods mods = mods::NONE;
  bool operator==(const HintMouse&) const = default;
};

// What one hint finds, what picking a match does, and what starts it.
struct Hint {
  std::optional<std::string> regex;
  bool hyperlinks = false;
  std::variant<HintInternalAction, Program> action = HintInternalAction::Copy;
  bool post_processing = false;
  bool persist = false;
  std::optional<HintMouse> mouse;
  // Trigger, modifiers and modes of the key that starts hint mode; its
  // action is filled in as this hint's place in the list.
  std::optional<KeyBinding> binding;
  bool operator==(const Hint&) const = default;
};

// The pattern of the built-in link hint.
const std::string& url_hint_pattern();
// The built-in link hint: URLs and hyperlinks, opened by Control+Shift+o.
Hint url_hint();

struct HintsConfig {
  std::string alphabet = "jfkdls;ahgurieowpq";
  std::vector<Hint> enabled = {url_hint()};
  bool operator==(const HintsConfig&) const = default;
};

struct KeyboardConfig {
  std::vector<KeyBinding> bindings = default_key_bindings();
  bool operator==(const KeyboardConfig&) const = default;
};

struct UiConfig {
  General general;
  std::map<std::string, std::string> env;
  Scrolling scrolling;
  CursorConfig cursor;
  SelectionConfig selection;
  Font font;
  WindowConfig window;
  MouseConfig mouse;
  DebugConfig debug;
  BellConfig bell;
  Colors colors;
  HintsConfig hints;
  TerminalConfig terminal;
  KeyboardConfig keyboard;
  std::optional<Program> shell;  // deprecated top-level forms
  std::optional<std::string> working_directory;
  std::optional<bool> live_config_reload_legacy;
  std::optional<bool> ipc_socket_legacy;
  std::vector<std::filesystem::path> config_paths;

  bool live_config_reload() const { return live_config_reload_legacy.value_or(general.live_config_reload); }
  bool ipc_socket() const { return ipc_socket_legacy.value_or(general.ipc_socket); }
  marrowick_terminal::TermOptions term_options() const;
  marrowick_terminal::tty::Options pty_config() const;
};

}  // namespace marrowick_config

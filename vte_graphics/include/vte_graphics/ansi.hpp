#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vte_graphics/color.hpp"
#include "vte_graphics/params.hpp"

namespace vte_graphics::ansi {

enum class NamedMode : std::uint16_t { Insert = 4, LineFeedNewLine = 20 };

struct Mode {
  std::uint16_t number = 0;
  bool named = false;
  static Mode from_raw(std::uint16_t n) { return Mode{n, n == 4 || n == 20}; }
};

enum class NamedPrivateMode : std::uint16_t {
  CursorKeys = 1,
  ColumnMode = 3,
  Origin = 6,
  LineWrap = 7,
  BlinkingCursor = 12,
  ShowCursor = 25,
  ReportMouseClicks = 1000,
  ReportCellMouseMotion = 1002,
  ReportAllMouseMotion = 1003,
  ReportFocusInOut = 1004,
  Utf8Mouse = 1005,
  SgrMouse = 1006,
  AlternateScroll = 1007,
  UrgencyHints = 1042,
  SwapScreenAndSetRestoreCursor = 1049,
  BracketedPaste = 2004,
  SyncUpdate = 2026,
};

struct PrivateMode {
  std::uint16_t number = 0;
  bool named = false;
  static PrivateMode from_raw(std::uint16_t n);
  static PrivateMode of(NamedPrivateMode m) { return {static_cast<std::uint16_t>(m), true}; }
  bool is(NamedPrivateMode m) const { return named && number == static_cast<std::uint16_t>(m); }
  std::string debug() const;
};

enum class ClearMode : std::uint8_t { Below = 0, Above = 1, All = 2, Saved = 3 };
enum class LineClearMode : std::uint8_t { Right = 0, Left = 1, All = 2 };
enum class TabulationClearMode : std::uint8_t { Current = 0, All = 1 };
enum class CursorShape : std::uint8_t { Block = 0, Underline = 1, Beam = 2, HollowBlock = 3, Hidden = 4 };

struct CursorStyle {
  CursorShape shape = CursorShape::Block;
  bool blinking = false;
  bool operator==(const CursorStyle&) const = default;
};

enum class CharsetIndex : std::uint8_t { G0 = 0, G1, G2, G3 };
enum class StandardCharset : std::uint8_t { Ascii = 0, SpecialCharacterAndLineDrawing = 1 };

// Kitty keyboard protocol flags: five bits.
namespace keyboard_modes {
constexpr std::uint8_t NO_MODE = 0;
constexpr std::uint8_t DISAMBIGUATE_ESC_CODES = 1;
constexpr std::uint8_t REPORT_EVENT_TYPES = 2;
constexpr std::uint8_t REPORT_ALTERNATE_KEYS = 4;
constexpr std::uint8_t REPORT_ALL_KEYS_AS_ESC = 8;
constexpr std::uint8_t REPORT_ASSOCIATED_TEXT = 16;
}  // namespace keyboard_modes
using KeyboardModes = std::uint8_t;
std::string keyboard_modes_text(KeyboardModes m);

enum class KeyboardModeApply : std::uint8_t { Replace = 0, Union = 1, Difference = 2 };

struct Hyperlink {
  std::optional<std::string> id;
  std::string uri;
  bool operator==(const Hyperlink&) const = default;
};

enum class AttrKind : std::uint8_t {
  Reset, Bold, Dim, Italic, Underline, DoubleUnderline, Undercurl, DottedUnderline, DashedUnderline,
  BlinkSlow, BlinkFast, Reverse, Hidden, Strike, CancelBold, CancelBoldDim, CancelItalic,
  CancelUnderline, CancelBlink, CancelReverse, CancelHidden, CancelStrike, Foreground, Background,
  UnderlineColor,
};

// One SGR attribute; `color` is used by Foreground, Background and
// UnderlineColor (absent only for UnderlineColor: remove it).
struct Attr {
  AttrKind kind = AttrKind::Reset;
  std::optional<Color> color;
  bool operator==(const Attr& o) const { return kind == o.kind && color == o.color; }
  std::string debug() const;
};

class Handler;
// Calls terminal_attribute once per attribute of the SGR parameters.
void attrs_from_sgr_parameters(Handler& handler, const Params& params);
// Same, collecting into a list (tests and tools).
std::vector<Attr> parse_sgr(const Params& params);

// The operations that escape sequences perform on a terminal. Every
// operation defaults to doing nothing.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual void input(char32_t) {}
  // A run of printable ASCII (0x20..0x7E), the same as one input() each.
  virtual void input_ascii(const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) input(s[i]);
  }
  virtual void goto_(std::int32_t /*line*/, std::size_t /*col*/) {}
  virtual void goto_line(std::int32_t) {}
  virtual void goto_col(std::size_t) {}
  virtual void insert_blank(std::size_t) {}
  virtual void move_up(std::size_t) {}
  virtual void move_down(std::size_t) {}
  virtual void identify_terminal(std::optional<char>) {}
  virtual void device_status(std::size_t) {}
  virtual void move_forward(std::size_t) {}
  virtual void move_backward(std::size_t) {}
  virtual void move_down_and_cr(std::size_t) {}
  virtual void move_up_and_cr(std::size_t) {}
  virtual void put_tab(std::uint16_t) {}
  virtual void backspace() {}
  virtual void carriage_return() {}
  virtual void linefeed() {}
  virtual void bell() {}
  virtual void substitute() {}
  virtual void newline() {}
  virtual void set_horizontal_tabstop() {}
  virtual void scroll_up(std::size_t) {}
  virtual void scroll_down(std::size_t) {}
  virtual void insert_blank_lines(std::size_t) {}
  virtual void delete_lines(std::size_t) {}
  virtual void erase_chars(std::size_t) {}
  virtual void delete_chars(std::size_t) {}
  virtual void move_backward_tabs(std::uint16_t) {}
  virtual void move_forward_tabs(std::uint16_t) {}
  virtual void save_cursor_position() {}
  virtual void restore_cursor_position() {}
  virtual void clear_line(LineClearMode) {}
  virtual void clear_screen(ClearMode) {}
  virtual void clear_tabs(TabulationClearMode) {}
  virtual void reset_state() {}
  virtual void reverse_index() {}
  virtual void terminal_attribute(const Attr&) {}
  virtual void set_mode(Mode) {}
  virtual void unset_mode(Mode) {}
  virtual void report_mode(Mode) {}
  virtual void set_private_mode(PrivateMode) {}
  virtual void unset_private_mode(PrivateMode) {}
  virtual void report_private_mode(PrivateMode) {}
  virtual void set_scrolling_region(std::size_t /*top*/, std::optional<std::size_t> /*bottom*/) {}
  virtual void set_keypad_application_mode() {}
  virtual void unset_keypad_application_mode() {}
  virtual void set_active_charset(CharsetIndex) {}
  virtual void configure_charset(CharsetIndex, StandardCharset) {}
  virtual void set_color(std::size_t, Rgb) {}
  virtual void dynamic_color_sequence(std::string /*prefix*/, std::size_t /*index*/, std::string_view /*terminator*/) {}
  virtual void reset_color(std::size_t) {}
  virtual void clipboard_store(std::uint8_t, std::span<const std::uint8_t>) {}
  virtual void clipboard_load(std::uint8_t, std::string_view /*terminator*/) {}
  virtual void decaln() {}
  virtual void push_title() {}
  virtual void pop_title() {}
  virtual void set_title(std::optional<std::string>) {}
  virtual void set_cursor_style(std::optional<CursorStyle>) {}
  virtual void set_cursor_shape(CursorShape) {}
  virtual void set_hyperlink(std::optional<Hyperlink>) {}
  virtual void text_area_size_pixels() {}
  virtual void text_area_size_chars() {}
  virtual void push_keyboard_mode(KeyboardModes) {}
  virtual void pop_keyboard_modes(std::uint16_t) {}
  virtual void set_keyboard_mode(KeyboardModes, KeyboardModeApply) {}
  virtual void report_keyboard_mode() {}
  virtual void osc_unhandled(std::span<const std::span<const std::uint8_t>> params, std::string_view terminator);
  virtual void dcs_hook(const Params&, std::span<const std::uint8_t> /*intermediates*/, bool /*ignore*/, char32_t) {}
  virtual void dcs_put(std::uint8_t) {}
  virtual void dcs_unhook() {}
  virtual void apc_start() {}
  virtual void apc_put(std::uint8_t) {}
  virtual void apc_end() {}
  virtual void graphics_attribute(std::uint16_t /*item*/, std::uint16_t /*action*/) {}
};

}  // namespace vte_graphics::ansi

// The terminal input parser: raw bytes from a terminal into keys, mouse
// reports, pastes, OSC replies and CSI reports. No I/O of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/keys.hpp"

namespace korrin::term_input {

// The kinds of key the parser knows; `Char` and `Function` carry a value.
enum class KeyKind : std::uint8_t {
    Char, Backspace, Tab, Enter, Escape, PageUp, PageDown, End, Home, LeftArrow, RightArrow, UpArrow, DownArrow,
    Insert, Delete, Function, ApplicationLeftArrow, ApplicationRightArrow, ApplicationUpArrow, ApplicationDownArrow,
    InternalPasteStart, InternalPasteEnd,
};

struct KeyCode {
    KeyKind kind = KeyKind::Char;
    char32_t ch = 0;        // for Char
    std::uint8_t f = 0;     // for Function
    static KeyCode character(char32_t c) { return {KeyKind::Char, c, 0}; }
    static KeyCode of(KeyKind k) { return {k, 0, 0}; }
    static KeyCode function(std::uint8_t n) { return {KeyKind::Function, 0, n}; }
    friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

namespace Modifiers {
inline constexpr std::uint16_t NONE = 0;
inline constexpr std::uint16_t SHIFT = 0x2;
inline constexpr std::uint16_t ALT = 0x4;
inline constexpr std::uint16_t CTRL = 0x8;
inline constexpr std::uint16_t SUPER = 0x10;
}  // namespace Modifiers

namespace MouseButtons {
inline constexpr std::uint8_t NONE = 0;
inline constexpr std::uint8_t LEFT = 0x2;
inline constexpr std::uint8_t RIGHT = 0x4;
inline constexpr std::uint8_t MIDDLE = 0x8;
inline constexpr std::uint8_t VERT_WHEEL = 0x10;
inline constexpr std::uint8_t HORZ_WHEEL = 0x20;
inline constexpr std::uint8_t WHEEL_POSITIVE = 0x40;
}  // namespace MouseButtons

struct KeyEvent {
    KeyCode key;
    std::uint16_t modifiers = Modifiers::NONE;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct MouseEvent {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t mouse_buttons = 0;
    std::uint16_t modifiers = 0;
    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

struct PasteEvent {
    std::string text;
    friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

struct OscEvent {
    std::string payload;
    friend bool operator==(const OscEvent&, const OscEvent&) = default;
};

struct DeviceControlReply {
    std::string intermediates;
    std::string params;
    std::uint8_t final_byte = 0;
    std::string raw;
    friend bool operator==(const DeviceControlReply&, const DeviceControlReply&) = default;
};

using InputEvent = std::variant<KeyEvent, MouseEvent, PasteEvent, OscEvent, DeviceControlReply>;

// The key map: a trie of known sequences.
class KeyMap;

class InputParser {
public:
    InputParser();
    ~InputParser();
    InputParser(InputParser&&) noexcept;
    InputParser& operator=(InputParser&&) noexcept;

    // Appends `bytes` and emits every event that can be decided. With
    // `maybe_more` unfinished sequences wait for the next call; without it
    // they are decided now.
    void parse(std::string_view bytes, const std::function<void(InputEvent)>& callback, bool maybe_more);
    // Emits a parked Escape as a plain key.
    void flush_parked_esc_if_held(const std::function<void(InputEvent)>& callback);
    // Bytes waiting for more input.
    std::size_t pending() const { return buf_.size(); }

private:
    enum class State { Normal, ParkedEscape, Pasting };
    void dispatch(const std::function<void(InputEvent)>& callback, KeyEvent event);
    void run(const std::function<void(InputEvent)>& callback, bool maybe_more);

    std::shared_ptr<const KeyMap> map_;
    std::string buf_;
    State state_ = State::Normal;
    std::size_t paste_offset_ = 0;
};

// The first character of `bytes` and its length, when one can be decoded.
std::optional<std::pair<char32_t, std::size_t>> decode_one_char(std::string_view bytes);
std::optional<std::pair<InputEvent, std::size_t>> parse_sgr_mouse(std::string_view bytes);
std::optional<std::pair<InputEvent, std::size_t>> parse_osc(std::string_view bytes);
std::optional<std::pair<InputEvent, std::size_t>> parse_csi_report(std::string_view bytes);

// A parsed key as the shared key type. `ctrl_j_bound` tells whether a line
// feed should read as Ctrl+j (the mode binds it).
KeyWithModifier cast_term_input_key(const KeyEvent& event, std::string_view raw_bytes, bool ctrl_j_bound = false);
// Every key of a complete byte string.
std::vector<KeyWithModifier> parse_keys(std::string_view bytes);

}  // namespace korrin::term_input

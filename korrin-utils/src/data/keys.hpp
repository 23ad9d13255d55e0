// A keystroke: one bare key and a set of modifiers, with its text form,
// equality that folds ASCII capitals into Shift, and a total ordering.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace korrin {

struct BareKey {
    enum class Kind : std::uint8_t {
        PageDown, PageUp, Left, Down, Up, Right, Home, End, Backspace, Delete, Insert,
        F, Char, Tab, Esc, Enter, CapsLock, ScrollLock, NumLock, PrintScreen, Pause, Menu,
    };
    Kind kind = Kind::Esc;
    std::uint8_t f = 0;   // for F
    char32_t ch = 0;      // for Char

    static BareKey of(Kind k) { return BareKey{k, 0, 0}; }
    static BareKey function(std::uint8_t n) { return BareKey{Kind::F, n, 0}; }
    static BareKey character(char32_t c) { return BareKey{Kind::Char, 0, c}; }

    // The name written into KDL ("PageDown", "left", "F5", "space", "a").
    std::string to_kdl() const;

    friend bool operator==(const BareKey& a, const BareKey& b) {
        return a.kind == b.kind && (a.kind != Kind::F || a.f == b.f) && (a.kind != Kind::Char || a.ch == b.ch);
    }
    friend std::strong_ordering operator<=>(const BareKey& a, const BareKey& b);
};

enum class KeyModifier : std::uint8_t { Ctrl, Alt, Shift, Super };

std::string_view to_string(KeyModifier m);

// An ordered set of modifiers, kept in enumeration order.
class KeyModifiers {
public:
    KeyModifiers() = default;
    KeyModifiers(std::initializer_list<KeyModifier> mods) {
        for (auto m : mods) insert(m);
    }
    void insert(KeyModifier m) { bits_ |= bit(m); }
    void erase(KeyModifier m) { bits_ &= static_cast<std::uint8_t>(~bit(m)); }
    bool contains(KeyModifier m) const { return (bits_ & bit(m)) != 0; }
    bool empty() const { return bits_ == 0; }
    std::vector<KeyModifier> list() const;
    std::uint8_t bits() const { return bits_; }

    friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
    // Lexicographic over the members in set order, the empty set first.
    friend std::strong_ordering operator<=>(const KeyModifiers& a, const KeyModifiers& b);

    // From the digits of a terminal modifier parameter; never fails.
    static KeyModifiers from_bytes(std::string_view bytes);

private:
    static std::uint8_t bit(KeyModifier m) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(m)); }
    std::uint8_t bits_ = 0;
};

struct KeyWithModifier {
    BareKey bare_key;
    KeyModifiers key_modifiers;

    KeyWithModifier() = default;
    explicit KeyWithModifier(BareKey k, KeyModifiers m = {}) : bare_key(k), key_modifiers(m) {}

    // Fails with "empty key", "unsupported key" or "unsupported modifier".
    static Result<KeyWithModifier, std::string> from_str(std::string_view text);
    static std::optional<KeyWithModifier> from_bytes_with_no_ending_byte(std::string_view key_bytes,
                                                                         std::string_view modifier_bytes);

    std::string to_kdl() const;
    KeyWithModifier with_ctrl_modifier() const;
    // Shift 0x02, Alt 0x04, Ctrl 0x08, Super 0x10.
    std::uint16_t to_term_input_modifiers() const;
    // The key as terminal input bytes through the registered encoder.
    std::optional<std::string> serialize_kitty() const;

    // Folds an ASCII capital into the lower-case letter with Shift.
    KeyWithModifier normalised() const;

    friend bool operator==(const KeyWithModifier& a, const KeyWithModifier& b);
    // The listing order: does not fold capitals.
    friend std::strong_ordering operator<=>(const KeyWithModifier& a, const KeyWithModifier& b);
};

// The terminal-input encoder that turns a key into the bytes a program would
// receive (kitty protocol flags 1, cursor keys normal, newline mode off). The
// client registers it; until then `serialize_kitty` gives nothing.
using KeyEncoder = std::function<std::optional<std::string>(const KeyWithModifier&, std::uint16_t modifiers)>;
void set_key_encoder(KeyEncoder encoder);

struct KeyWithModifierHash {
    std::size_t operator()(const KeyWithModifier& k) const;
};

}  // namespace korrin

template <>
struct std::hash<korrin::KeyWithModifier> : korrin::KeyWithModifierHash {};

#include "contract/key_conversion.hpp"

#include <array>
#include <string_view>

#include "contract/conversion_error.hpp"
#include "text_util.hpp"

namespace korrin::contract {

namespace {

constexpr std::array<BareKey::Kind, 11> FIRST_KEYS = {
    BareKey::Kind::PageDown, BareKey::Kind::PageUp, BareKey::Kind::Left,      BareKey::Kind::Down,
    BareKey::Kind::Up,       BareKey::Kind::Right,  BareKey::Kind::Home,      BareKey::Kind::End,
    BareKey::Kind::Backspace, BareKey::Kind::Delete, BareKey::Kind::Insert,
};
constexpr std::array<BareKey::Kind, 9> LAST_KEYS = {
    BareKey::Kind::Tab,        BareKey::Kind::Esc,         BareKey::Kind::Enter,
    BareKey::Kind::CapsLock,   BareKey::Kind::ScrollLock,  BareKey::Kind::NumLock,
    BareKey::Kind::PrintScreen, BareKey::Kind::Pause,      BareKey::Kind::Menu,
};
constexpr std::int32_t CHAR_KEY = 24;

}  // namespace

Result<InputMode> proto_i32_to_input_mode(std::int32_t n) {
    return enum_from_position<InputMode>(n, 14, "Invalid InputMode value: ");
}

Result<Direction> proto_i32_to_direction(std::int32_t n) {
    return enum_from_position<Direction>(n, 4, "Invalid Direction: ");
}

Result<HostTerminalThemeMode> proto_i32_to_host_theme(std::int32_t n) {
    if (n == 0) return HostTerminalThemeMode::Dark;
    if (n == 1) return HostTerminalThemeMode::Light;
    return Err(invalid_number("Unknown HostTerminalThemeIndication: ", n));
}

std::int32_t host_theme_to_proto_i32(HostTerminalThemeMode mode) {
    return mode == HostTerminalThemeMode::Dark ? 0 : 1;
}

Result<BareKey> bare_key_from_proto_i32(std::int32_t n) {
    if (n == 0) return Err(Error::msg("Unspecified bare key"));
    if (n >= 1 && n <= 11) return BareKey::of(FIRST_KEYS[std::size_t(n - 1)]);
    if (n >= 12 && n <= 23) return BareKey::function(static_cast<std::uint8_t>(n - 11));
    if (n >= 25 && n <= 33) return BareKey::of(LAST_KEYS[std::size_t(n - 25)]);
    return Err(invalid_number("Invalid BareKey value: ", n));
}

Result<KeyModifier> key_modifier_from_proto_i32(std::int32_t n) {
    if (n == 0) return Err(Error::msg("Unspecified key modifier"));
    if (n < 0 || n > 4) return Err(invalid_number("Invalid KeyModifier value: ", n));
    return static_cast<KeyModifier>(n - 1);
}

Result<KeyWithModifier> key_from_proto(const wire::KeyWithModifier& msg) {
    BareKey bare;
    if (msg.bare_key() == CHAR_KEY) {
        if (!msg.has_character()) return Err(Error::msg("Character key missing character data"));
        if (msg.character().empty()) return Err(Error::msg("Empty character string"));
        bare = BareKey::character(utf8_decode(msg.character()).front());
    } else {
        auto key = bare_key_from_proto_i32(msg.bare_key());
        if (!key) return Err(std::move(key).error());
        bare = *key;
    }
    KeyModifiers mods;
    for (const auto n : msg.key_modifiers()) {
        auto m = key_modifier_from_proto_i32(n);
        if (!m) return Err(std::move(m).error());
        mods.insert(*m);
    }
    return KeyWithModifier(bare, mods);
}

std::optional<wire::KeyWithModifier> key_to_proto(const KeyWithModifier& key) {
    wire::KeyWithModifier out;
    const auto& bare = key.bare_key;
    switch (bare.kind) {
        case BareKey::Kind::Char:
            out.set_bare_key(CHAR_KEY);
            out.set_character(utf8_encode(bare.ch));
            break;
        case BareKey::Kind::F:
            if (bare.f < 1 || bare.f > 12) return std::nullopt;
            out.set_bare_key(bare.f + 11);
            break;
        default: {
            for (std::size_t i = 0; i < FIRST_KEYS.size(); ++i) {
                if (FIRST_KEYS[i] == bare.kind) out.set_bare_key(std::int32_t(i) + 1);
            }
            for (std::size_t i = 0; i < LAST_KEYS.size(); ++i) {
                if (LAST_KEYS[i] == bare.kind) out.set_bare_key(std::int32_t(i) + 25);
            }
        }
    }
    for (const auto m : key.key_modifiers.list()) out.add_key_modifiers(enum_to_proto_i32(m));
    return out;
}

Result<std::string> bytes_from_proto_u32(const google::protobuf::RepeatedField<std::uint32_t>& list) {
    std::string out;
    out.reserve(std::size_t(list.size()));
    for (const auto n : list) {
        if (n > 255) return Err(invalid_number("Invalid byte value: ", n));
        out += static_cast<char>(n);
    }
    return out;
}

void bytes_to_proto_u32(std::string_view bytes, google::protobuf::RepeatedField<std::uint32_t>& out) {
    for (const unsigned char b : bytes) out.Add(b);
}

}  // namespace korrin::contract

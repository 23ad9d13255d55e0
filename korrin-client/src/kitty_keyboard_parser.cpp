#include "kitty_keyboard_parser.hpp"

#include "input/utf8_check.hpp"

#include <array>
#include <optional>

namespace korrin::client {

namespace {

using K = BareKey::Kind;


// An unsigned 32-bit decimal with an optional leading '+'.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

}  // namespace

std::optional<BareKey> kitty_key_code(std::string_view t) {
    struct Named {
        std::string_view text;
        BareKey key;
    };
    static const std::array<Named, 35> named{{
        {"9", BareKey::of(K::Tab)},           {"13", BareKey::of(K::Enter)},
        {"27", BareKey::of(K::Esc)},          {"127", BareKey::of(K::Backspace)},
        {"57358", BareKey::of(K::CapsLock)},  {"57359", BareKey::of(K::ScrollLock)},
        {"57360", BareKey::of(K::NumLock)},   {"57361", BareKey::of(K::PrintScreen)},
        {"57362", BareKey::of(K::Pause)},     {"57363", BareKey::of(K::Menu)},
        {"57409", BareKey::character('.')},   {"57410", BareKey::character('/')},
        {"57411", BareKey::character('*')},   {"57412", BareKey::character('-')},
        {"57413", BareKey::character('+')},   {"57414", BareKey::of(K::Enter)},
        {"57415", BareKey::character('=')},   {"57417", BareKey::of(K::Left)},
        {"57418", BareKey::of(K::Right)},     {"57419", BareKey::of(K::Up)},
        {"57420", BareKey::of(K::Down)},      {"57421", BareKey::of(K::PageUp)},
        {"57422", BareKey::of(K::PageDown)},  {"57423", BareKey::of(K::Home)},
        {"57424", BareKey::of(K::End)},       {"57425", BareKey::of(K::Insert)},
        {"57426", BareKey::of(K::Delete)},    {"57399", BareKey::character('0')},
        {"57400", BareKey::character('1')},   {"57401", BareKey::character('2')},
        {"57402", BareKey::character('3')},   {"57403", BareKey::character('4')},
        {"57404", BareKey::character('5')},   {"57405", BareKey::character('6')},
        {"57406", BareKey::character('7')},
    }};
    for (const auto& n : named) {
        if (n.text == t) return n.key;
    }
    if (t == "57407") return BareKey::character('8');
    if (t == "57408") return BareKey::character('9');
    auto code = parse_u32(t);
    if (!code || *code >= 0x110000 || (*code >= 0xD800 && *code <= 0xDFFF)) return std::nullopt;
    return BareKey::character(static_cast<char32_t>(*code));
}

std::optional<BareKey> kitty_tilde_key(std::string_view t) {
    static const std::array<std::pair<std::string_view, BareKey>, 18> table{{
        {"2", BareKey::of(K::Insert)},  {"3", BareKey::of(K::Delete)}, {"5", BareKey::of(K::PageUp)},
        {"6", BareKey::of(K::PageDown)}, {"7", BareKey::of(K::Home)},  {"8", BareKey::of(K::End)},
        {"11", BareKey::function(1)},   {"12", BareKey::function(2)},  {"13", BareKey::function(3)},
        {"14", BareKey::function(4)},   {"15", BareKey::function(5)},  {"17", BareKey::function(6)},
        {"18", BareKey::function(7)},   {"19", BareKey::function(8)},  {"20", BareKey::function(9)},
        {"21", BareKey::function(10)},  {"23", BareKey::function(11)}, {"24", BareKey::function(12)},
    }};
    for (const auto& [text, key] : table) {
        if (text == t) return key;
    }
    return std::nullopt;
}

void KittyKeyboardParser::reset() {
    key_code_bytes_.clear();
    modifier_bytes_.clear();
    sequence_bytes_.clear();
    state_ = KittyParseState::Ground;
}

KittyFeedResult KittyKeyboardParser::feed(std::string_view input) {
    KittyFeedResult result;
    std::size_t count = 0;
    auto finish = [&](std::optional<KeyWithModifier> key) -> bool {
        if (!key) {
            reset();
            result.status = KittyFeedStatus::NotKitty;
            return false;
        }
        result.keys.emplace_back(*key, std::move(sequence_bytes_));
        reset();
        result.consumed = count;
        return true;
    };
    auto decode_code = [&](std::optional<BareKey> (*lookup)(std::string_view)) -> std::optional<KeyWithModifier> {
        if (!is_valid_utf8(key_code_bytes_)) return std::nullopt;
        auto bare = lookup(key_code_bytes_);
        if (!bare) return std::nullopt;
        return KeyWithModifier(*bare, KeyModifiers::from_bytes(modifier_bytes_));
    };
    auto final_letter = [&](std::string_view key_text, std::string_view modifiers) -> std::optional<KeyWithModifier> {
        if (!is_valid_utf8(key_text)) return std::nullopt;
        return KeyWithModifier::from_bytes_with_no_ending_byte(key_text, modifiers);
    };
    for (char c : input) {
        const auto b = static_cast<unsigned char>(c);
        sequence_bytes_.push_back(c);
        ++count;
        // Real key reports are a few dozen bytes; a longer run is not one
        // and must not grow without end.
        if (sequence_bytes_.size() > MAX_SEQUENCE_BYTES) {
            reset();
            result.status = KittyFeedStatus::NotKitty;
            return result;
        }
        bool ok = true;
        switch (state_) {
            case KittyParseState::Ground:
                if (b == 0x1B) {
                    state_ = KittyParseState::GotEscape;
                } else {
                    ok = false;
                }
                break;
            case KittyParseState::GotEscape:
                if (b == '[') {
                    state_ = KittyParseState::InKeyCode;
                } else {
                    ok = false;
                }
                break;
            case KittyParseState::InKeyCode:
                if (b == ';') {
                    if (key_code_bytes_ == "1") key_code_bytes_.clear();
                    state_ = KittyParseState::InModifiers;
                } else if (b == 'u') {
                    state_ = KittyParseState::GotU;
                    if (!finish(decode_code(kitty_key_code))) return result;
                } else if (b == '~') {
                    state_ = KittyParseState::GotTilde;
                    if (!finish(decode_code(kitty_tilde_key))) return result;
                } else {
                    key_code_bytes_.push_back(c);
                    if (b >= 0x40 && b <= 0x7D) {
                        if (!finish(final_letter(key_code_bytes_, modifier_bytes_))) return result;
                    }
                }
                break;
            case KittyParseState::InModifiers:
                if (b == 'u') {
                    state_ = KittyParseState::GotU;
                    if (!finish(decode_code(kitty_key_code))) return result;
                } else if (b == '~') {
                    state_ = KittyParseState::GotTilde;
                    if (!finish(decode_code(kitty_tilde_key))) return result;
                } else if (b >= 0x40 && b <= 0x7D) {
                    const std::string letter(1, c);
                    if (!finish(final_letter(letter, modifier_bytes_))) return result;
                } else {
                    modifier_bytes_.push_back(c);
                }
                break;
            case KittyParseState::GotU:
            case KittyParseState::GotTilde:
                // Transient: a decode always leaves them.
                ok = false;
                break;
        }
        if (!ok) {
            reset();
            result.status = KittyFeedStatus::NotKitty;
            return result;
        }
    }
    result.status = state_ == KittyParseState::Ground ? KittyFeedStatus::Complete : KittyFeedStatus::Partial;
    return result;
}

}  // namespace korrin::client

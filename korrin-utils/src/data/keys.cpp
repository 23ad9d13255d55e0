#include "data/keys.hpp"

#include <array>
#include <mutex>

#include "number_text.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

struct KeyName {
    BareKey::Kind kind;
    std::string_view text;  // what the reader accepts, lower case
    std::string_view kdl;   // what the writer produces
};

constexpr std::array<KeyName, 20> KEY_NAMES = {{
    {BareKey::Kind::PageDown, "pagedown", "PageDown"},
    {BareKey::Kind::PageUp, "pageup", "PageUp"},
    {BareKey::Kind::Left, "left", "left"},
    {BareKey::Kind::Down, "down", "down"},
    {BareKey::Kind::Up, "up", "up"},
    {BareKey::Kind::Right, "right", "right"},
    {BareKey::Kind::Home, "home", "home"},
    {BareKey::Kind::End, "end", "end"},
    {BareKey::Kind::Backspace, "backspace", "backspace"},
    {BareKey::Kind::Delete, "delete", "delete"},
    {BareKey::Kind::Insert, "insert", "insert"},
    {BareKey::Kind::Tab, "tab", "tab"},
    {BareKey::Kind::Esc, "esc", "esc"},
    {BareKey::Kind::Enter, "enter", "enter"},
    {BareKey::Kind::CapsLock, "capslock", "capslock"},
    {BareKey::Kind::ScrollLock, "scrolllock", "scrolllock"},
    {BareKey::Kind::NumLock, "numlock", "numlock"},
    {BareKey::Kind::PrintScreen, "printscreen", "printscreen"},
    {BareKey::Kind::Pause, "pause", "pause"},
    {BareKey::Kind::Menu, "menu", "menu"},
}};

std::mutex g_encoder_mu;
KeyEncoder g_encoder;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::optional<BareKey> bare_key_from_word(std::string_view word) {
    std::string lower = ascii_lower(word);
    for (const auto& n : KEY_NAMES) {
        if (lower == n.text) return BareKey::of(n.kind);
    }
    if (lower == "space") return BareKey::character(U' ');
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
        auto n = parse_unsigned_strict(std::string_view(lower).substr(1), 12);
        if (n && *n >= 1 && *n <= 12 && lower[1] != '+') return BareKey::function(static_cast<std::uint8_t>(*n));
    }
    auto single = single_scalar(word);
    if (single) return BareKey::character(*single);
    return std::nullopt;
}

}  // namespace

std::string BareKey::to_kdl() const {
    if (kind == Kind::F) return "F" + std::to_string(f);
    if (kind == Kind::Char) return ch == U' ' ? "space" : utf8_encode(ch);
    for (const auto& n : KEY_NAMES) {
        if (n.kind == kind) return std::string(n.kdl);
    }
    return {};
}

std::strong_ordering operator<=>(const BareKey& a, const BareKey& b) {
    if (auto c = a.kind <=> b.kind; c != 0) return c;
    if (a.kind == BareKey::Kind::F) return a.f <=> b.f;
    if (a.kind == BareKey::Kind::Char) return static_cast<std::uint32_t>(a.ch) <=> static_cast<std::uint32_t>(b.ch);
    return std::strong_ordering::equal;
}

std::string_view to_string(KeyModifier m) {
    switch (m) {
        case KeyModifier::Ctrl: return "Ctrl";
        case KeyModifier::Alt: return "Alt";
        case KeyModifier::Shift: return "Shift";
        case KeyModifier::Super: return "Super";
    }
    return "";
}

std::vector<KeyModifier> KeyModifiers::list() const {
    std::vector<KeyModifier> out;
    for (auto m : {KeyModifier::Ctrl, KeyModifier::Alt, KeyModifier::Shift, KeyModifier::Super}) {
        if (contains(m)) out.push_back(m);
    }
    return out;
}

std::strong_ordering operator<=>(const KeyModifiers& a, const KeyModifiers& b) {
    auto la = a.list();
    auto lb = b.list();
    return std::lexicographical_compare_three_way(la.begin(), la.end(), lb.begin(), lb.end());
}

KeyModifiers KeyModifiers::from_bytes(std::string_view bytes) {
    KeyModifiers out;
    auto n = parse_unsigned_strict(bytes, 255);
    if (!n) return out;
    unsigned v = *n == 0 ? 0 : static_cast<unsigned>(*n - 1);
    if (v & 0x1) out.insert(KeyModifier::Shift);
    if (v & 0x2) out.insert(KeyModifier::Alt);
    if (v & 0x4) out.insert(KeyModifier::Ctrl);
    if (v & 0x8) out.insert(KeyModifier::Super);
    return out;
}

Result<KeyWithModifier, std::string> KeyWithModifier::from_str(std::string_view text) {
    if (text.size() == 7 && ascii_lower(text) == "backtab") {
        return KeyWithModifier(BareKey::of(BareKey::Kind::Tab), {KeyModifier::Shift});
    }
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_ascii_space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_ascii_space(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    if (words.empty()) return Err(std::string("empty key"));
    auto key = bare_key_from_word(words.back());
    if (!key) return Err(std::string("unsupported key"));
    KeyModifiers mods;
    for (std::size_t w = 0; w + 1 < words.size(); ++w) {
        std::string m = ascii_lower(words[w]);
        if (m == "ctrl") {
            mods.insert(KeyModifier::Ctrl);
        } else if (m == "alt") {
            mods.insert(KeyModifier::Alt);
        } else if (m == "shift") {
            mods.insert(KeyModifier::Shift);
        } else if (m == "super") {
            mods.insert(KeyModifier::Super);
        } else {
            return Err(std::string("unsupported modifier"));
        }
    }
    return KeyWithModifier(*key, mods);
}

std::optional<KeyWithModifier> KeyWithModifier::from_bytes_with_no_ending_byte(std::string_view key_bytes,
                                                                               std::string_view modifier_bytes) {
    if (!is_valid_utf8(key_bytes)) return std::nullopt;
    std::string_view letter = key_bytes;
    if (letter.size() == 2 && letter[0] == '1') letter = letter.substr(1);
    if (letter.size() != 1) return std::nullopt;
    std::optional<BareKey> key;
    switch (letter[0]) {
        case 'A': key = BareKey::of(BareKey::Kind::Up); break;
        case 'B': key = BareKey::of(BareKey::Kind::Down); break;
        case 'C': key = BareKey::of(BareKey::Kind::Right); break;
        case 'D': key = BareKey::of(BareKey::Kind::Left); break;
        case 'F': key = BareKey::of(BareKey::Kind::End); break;
        case 'H': key = BareKey::of(BareKey::Kind::Home); break;
        case 'P': key = BareKey::function(1); break;
        case 'Q': key = BareKey::function(2); break;
        case 'S': key = BareKey::function(4); break;
        default: return std::nullopt;
    }
    return KeyWithModifier(*key, KeyModifiers::from_bytes(modifier_bytes));
}

std::string KeyWithModifier::to_kdl() const {
    std::string out;
    for (auto m : key_modifiers.list()) {
        out += to_string(m);
        out += ' ';
    }
    return out + bare_key.to_kdl();
}

KeyWithModifier KeyWithModifier::with_ctrl_modifier() const {
    KeyWithModifier k = *this;
    k.key_modifiers.insert(KeyModifier::Ctrl);
    return k;
}

std::uint16_t KeyWithModifier::to_term_input_modifiers() const {
    std::uint16_t out = 0;
    if (key_modifiers.contains(KeyModifier::Shift)) out |= 0x02;
    if (key_modifiers.contains(KeyModifier::Alt)) out |= 0x04;
    if (key_modifiers.contains(KeyModifier::Ctrl)) out |= 0x08;
    if (key_modifiers.contains(KeyModifier::Super)) out |= 0x10;
    return out;
}

std::optional<std::string> KeyWithModifier::serialize_kitty() const {
    KeyEncoder encoder;
    {
        std::lock_guard lock(g_encoder_mu);
        encoder = g_encoder;
    }
    if (!encoder) return std::nullopt;
    return encoder(*this, to_term_input_modifiers());
}

void set_key_encoder(KeyEncoder encoder) {
    std::lock_guard lock(g_encoder_mu);
    g_encoder = std::move(encoder);
}

KeyWithModifier KeyWithModifier::normalised() const {
    KeyWithModifier k = *this;
    if (k.bare_key.kind == BareKey::Kind::Char && k.bare_key.ch >= U'A' && k.bare_key.ch <= U'Z') {
        k.bare_key.ch = k.bare_key.ch - U'A' + U'a';
        k.key_modifiers.insert(KeyModifier::Shift);
    }
    return k;
}

bool operator==(const KeyWithModifier& a, const KeyWithModifier& b) {
    auto na = a.normalised();
    auto nb = b.normalised();
    return na.bare_key == nb.bare_key && na.key_modifiers == nb.key_modifiers;
}

std::strong_ordering operator<=>(const KeyWithModifier& a, const KeyWithModifier& b) {
    if (auto c = a.bare_key <=> b.bare_key; c != 0) return c;
    return a.key_modifiers <=> b.key_modifiers;
}

std::size_t KeyWithModifierHash::operator()(const KeyWithModifier& k) const {
    auto n = k.normalised();
    std::size_t h = static_cast<std::size_t>(n.bare_key.kind);
    h = h * 31 + n.bare_key.f;
    h = h * 1000003 + static_cast<std::size_t>(n.bare_key.kind == BareKey::Kind::Char ? n.bare_key.ch : 0);
    return h * 17 + n.key_modifiers.bits();
}

}  // namespace korrin

#include "term_input.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace korrin::term_input {

namespace M = Modifiers;

namespace {
// Replies and reports longer than these are not waited for: what a host
// sends is short, and an unterminated sequence must not hold input forever.
constexpr std::size_t SGR_MOUSE_LIMIT = 64;
constexpr std::size_t OSC_LIMIT = 4096;
constexpr std::size_t CSI_REPORT_LIMIT = 256;
// A paste longer than this is handed on in pieces.
constexpr std::size_t PASTE_PIECE_LIMIT = 1024 * 1024;
}  // namespace

class KeyMap {
public:
    struct Node {
        unsigned char label = 0;
        std::optional<KeyEvent> value;
        std::vector<Node> children;  // sorted by label
    };

    struct Lookup {
        enum class Kind { NoMatch, Incomplete, Match, MatchWithLonger } kind = Kind::NoMatch;
        std::size_t length = 0;
        KeyEvent event;
    };

    void insert(std::string_view seq, KeyEvent event) {
        Node* node = &root_;
        for (unsigned char b : seq) {
            auto it = std::lower_bound(node->children.begin(), node->children.end(), b,
                                       [](const Node& n, unsigned char v) { return n.label < v; });
            if (it == node->children.end() || it->label != b) {
                Node child;
                child.label = b;
                it = node->children.insert(it, std::move(child));
            }
            node = &*it;
        }
        node->value = event;
    }

    Lookup lookup(std::string_view bytes, bool maybe_more) const { return lookup_at(root_, bytes, 0, maybe_more); }

private:
    static Lookup value_result(const Node& n, std::size_t depth, bool longer) {
        Lookup r;
        r.kind = longer ? Lookup::Kind::MatchWithLonger : Lookup::Kind::Match;
        r.length = depth;
        r.event = *n.value;
        return r;
    }

    static Lookup lookup_at(const Node& node, std::string_view rest, std::size_t depth, bool maybe_more) {
        if (rest.empty()) {
            if (node.children.empty()) {
                if (node.value) return value_result(node, depth, false);
                return Lookup{Lookup::Kind::Incomplete, 0, {}};
            }
            if (node.value) return value_result(node, depth, maybe_more);
            return Lookup{Lookup::Kind::Incomplete, 0, {}};
        }
        unsigned char b = static_cast<unsigned char>(rest.front());
        auto it = std::lower_bound(node.children.begin(), node.children.end(), b,
                                   [](const Node& n, unsigned char v) { return n.label < v; });
        if (it != node.children.end() && it->label == b) {
            Lookup inner = lookup_at(*it, rest.substr(1), depth + 1, maybe_more);
            if (inner.kind != Lookup::Kind::Incomplete) return inner;
            if (node.value) return value_result(node, depth, maybe_more);
            return inner;
        }
        if (depth == 0) return Lookup{Lookup::Kind::NoMatch, 0, {}};
        if (node.value) return value_result(node, depth, false);
        return Lookup{Lookup::Kind::Incomplete, 0, {}};
    }

    Node root_;
};

namespace {

struct Combo {
    const char* suffix;
    std::uint16_t mods;
};

constexpr std::array<Combo, 9> PLAIN = {{{"", M::NONE},
                                         {";1", M::NONE},
                                         {";2", M::SHIFT},
                                         {";3", M::ALT},
                                         {";4", M::ALT | M::SHIFT},
                                         {";5", M::CTRL},
                                         {";6", M::CTRL | M::SHIFT},
                                         {";7", M::CTRL | M::ALT},
                                         {";8", M::CTRL | M::ALT | M::SHIFT}}};
constexpr std::array<Combo, 8> META = {{{";9", M::ALT},
                                        {";10", M::ALT | M::SHIFT},
                                        {";11", M::ALT},
                                        {";12", M::ALT | M::SHIFT},
                                        {";13", M::CTRL | M::ALT},
                                        {";14", M::CTRL | M::ALT | M::SHIFT},
                                        {";15", M::CTRL | M::ALT},
                                        {";16", M::CTRL | M::ALT | M::SHIFT}}};

template <class F>
void for_all_combos(F f) {
    for (const auto& c : PLAIN) f(c);
    for (const auto& c : META) f(c);
}

const std::string ESC = "\x1b";

std::shared_ptr<const KeyMap> build_key_map() {
    auto map = std::make_shared<KeyMap>();
    auto key = [](KeyCode k, std::uint16_t m) { return KeyEvent{k, m}; };
    for (char l = 'A'; l <= 'Z'; ++l) {
        map->insert(std::string(1, static_cast<char>(l & 0x1f)), key(KeyCode::character(l - 'A' + 'a'), M::CTRL));
        map->insert(ESC + l, key(KeyCode::character(static_cast<char32_t>(l)), M::ALT));
    }
    for (int v = 0; v < 128; ++v) {
        for (const auto& c : PLAIN) {
            map->insert(ESC + "[" + std::to_string(v) + c.suffix + "u", key(KeyCode::character(static_cast<char32_t>(v)), c.mods));
            if (c.suffix[0] != '\0') {
                KeyCode k = KeyCode::character(static_cast<char32_t>(v));
                if (v == 8 || v == 127) k = KeyCode::of(KeyKind::Backspace);
                else if (v == 9) k = KeyCode::of(KeyKind::Tab);
                else if (v == 10 || v == 13) k = KeyCode::of(KeyKind::Enter);
                else if (v == 27) k = KeyCode::of(KeyKind::Escape);
                map->insert(ESC + "[27" + c.suffix + ";" + std::to_string(v) + "~", key(k, c.mods));
            }
        }
    }
    const std::array<std::pair<KeyKind, char>, 6> cursor = {{{KeyKind::UpArrow, 'A'},
                                                             {KeyKind::DownArrow, 'B'},
                                                             {KeyKind::RightArrow, 'C'},
                                                             {KeyKind::LeftArrow, 'D'},
                                                             {KeyKind::Home, 'H'},
                                                             {KeyKind::End, 'F'}}};
    for (auto [k, letter] : cursor) {
        map->insert(ESC + "[" + letter, key(KeyCode::of(k), M::NONE));
        for_all_combos([&](const Combo& c) { map->insert(ESC + "[1" + c.suffix + letter, key(KeyCode::of(k), c.mods)); });
    }
    const std::array<std::pair<KeyKind, char>, 4> lower = {{{KeyKind::UpArrow, 'a'},
                                                            {KeyKind::DownArrow, 'b'},
                                                            {KeyKind::RightArrow, 'c'},
                                                            {KeyKind::LeftArrow, 'd'}}};
    for (auto [k, letter] : lower) {
        map->insert(ESC + "[" + letter, key(KeyCode::of(k), M::SHIFT));
        map->insert(ESC + "O" + letter, key(KeyCode::of(k), M::CTRL));
    }
    const std::array<std::pair<KeyKind, char>, 4> app = {{{KeyKind::ApplicationUpArrow, 'A'},
                                                          {KeyKind::ApplicationDownArrow, 'B'},
                                                          {KeyKind::ApplicationRightArrow, 'C'},
                                                          {KeyKind::ApplicationLeftArrow, 'D'}}};
    for (auto [k, letter] : app) {
        map->insert(ESC + "O" + letter, key(KeyCode::of(k), M::NONE));
        for (const auto& c : PLAIN) map->insert(ESC + "O1" + c.suffix + letter, key(KeyCode::of(k), c.mods));
    }
    const char* pqrs = "PQRS";
    for (int n = 0; n < 4; ++n) {
        map->insert(ESC + "O" + pqrs[n], key(KeyCode::function(static_cast<std::uint8_t>(n + 1)), M::NONE));
    }
    for (int n = 0; n < 4; ++n) {
        for_all_combos([&](const Combo& c) {
            map->insert(ESC + "[1" + c.suffix + pqrs[n], key(KeyCode::function(static_cast<std::uint8_t>(n + 1)), c.mods));
        });
    }
    for (int n = 1; n <= 20; ++n) {
        int code = n <= 5 ? n + 10 : n <= 10 ? n + 11 : n <= 14 ? n + 12 : n <= 16 ? n + 13 : n + 14;
        for_all_combos([&](const Combo& c) {
            map->insert(ESC + "[" + std::to_string(code) + c.suffix + "~",
                        key(KeyCode::function(static_cast<std::uint8_t>(n)), c.mods));
        });
    }
    const std::array<std::pair<KeyKind, char>, 8> editing = {{{KeyKind::Insert, '2'},
                                                              {KeyKind::Delete, '3'},
                                                              {KeyKind::Home, '1'},
                                                              {KeyKind::End, '4'},
                                                              {KeyKind::PageUp, '5'},
                                                              {KeyKind::PageDown, '6'},
                                                              {KeyKind::Home, '7'},
                                                              {KeyKind::End, '8'}}};
    for (auto [k, digit] : editing) {
        map->insert(ESC + "[" + digit + "~", key(KeyCode::of(k), M::NONE));
        map->insert(ESC + "[" + digit + "$", key(KeyCode::of(k), M::SHIFT));
        map->insert(ESC + "[" + digit + "^", key(KeyCode::of(k), M::CTRL));
        map->insert(ESC + "[" + digit + "@", key(KeyCode::of(k), M::CTRL | M::SHIFT));
    }
    map->insert("\x7f", key(KeyCode::of(KeyKind::Backspace), M::NONE));
    map->insert("\x08", key(KeyCode::of(KeyKind::Backspace), M::NONE));
    map->insert(ESC, key(KeyCode::of(KeyKind::Escape), M::NONE));
    map->insert("\x09", key(KeyCode::of(KeyKind::Tab), M::NONE));
    map->insert(ESC + "[Z", key(KeyCode::of(KeyKind::Tab), M::SHIFT));
    map->insert("\x0d", key(KeyCode::of(KeyKind::Enter), M::NONE));
    map->insert("\x0a", key(KeyCode::of(KeyKind::Enter), M::NONE));
    map->insert(ESC + "[200~", key(KeyCode::of(KeyKind::InternalPasteStart), M::NONE));
    map->insert(ESC + "[201~", key(KeyCode::of(KeyKind::InternalPasteEnd), M::NONE));
    map->insert(ESC + "[", key(KeyCode::character('['), M::ALT));
    return map;
}

const std::shared_ptr<const KeyMap>& shared_key_map() {
    static const std::shared_ptr<const KeyMap> map = build_key_map();
    return map;
}

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

// Whether `bytes` may still become one character once more bytes arrive.
bool could_be_partial_char(std::string_view bytes) {
    std::size_t need = utf8_length(static_cast<unsigned char>(bytes.front()));
    if (need <= 1 || bytes.size() >= need) return false;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0xc0) != 0x80) return false;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = decode_one_char(bytes.substr(i));
        if (c) {
            out.append(bytes.substr(i, c->second));
            i += c->second;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::optional<long long> parse_int(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t start = (s.front() == '+' || s.front() == '-') ? 1 : 0;
    if (start == s.size()) return std::nullopt;
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data() + start, s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return s.front() == '-' ? -v : v;
}

}  // namespace

std::optional<std::pair<char32_t, std::size_t>> decode_one_char(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    unsigned char b0 = static_cast<unsigned char>(bytes[0]);
    std::size_t len = utf8_length(b0);
    if (len == 0 || bytes.size() < len) return std::nullopt;
    if (len == 1) return std::make_pair(static_cast<char32_t>(b0), std::size_t{1});
    char32_t cp = b0 & (0xff >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xc0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3f);
    }
    // Overlong forms, surrogates and values past the last code point.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff)) {
        return std::nullopt;
    }
    return std::make_pair(cp, len);
}

std::optional<std::pair<InputEvent, std::size_t>> parse_sgr_mouse(std::string_view bytes) {
    if (bytes.size() < 6 || bytes.substr(0, 3) != "\x1b[<") return std::nullopt;
    std::size_t end = std::string_view::npos;
    for (std::size_t i = 3; i < bytes.size() && i < SGR_MOUSE_LIMIT; ++i) {
        if (bytes[i] == 'M' || bytes[i] == 'm') {
            end = i;
            break;
        }
    }
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view body = bytes.substr(3, end - 3);
    std::array<std::string_view, 3> parts;
    for (int k = 0; k < 2; ++k) {
        auto semi = body.find(';');
        if (semi == std::string_view::npos) return std::nullopt;
        parts[static_cast<std::size_t>(k)] = body.substr(0, semi);
        body.remove_prefix(semi + 1);
    }
    parts[2] = body;
    auto b = parse_int(parts[0]), x = parse_int(parts[1]), y = parse_int(parts[2]);
    if (!b || !x || !y) return std::nullopt;
    const bool press = bytes[end] == 'M';
    const long long code = *b & 0x63;
    std::uint8_t buttons = 0;
    namespace MB = MouseButtons;
    switch (code) {
        case 0: buttons = press ? MB::LEFT : 0; break;
        case 1: buttons = press ? MB::MIDDLE : 0; break;
        case 2: buttons = press ? MB::RIGHT : 0; break;
        case 3: buttons = 0; break;
        case 32: if (!press) return std::nullopt; buttons = MB::LEFT; break;
        case 33: if (!press) return std::nullopt; buttons = MB::MIDDLE; break;
        case 34: if (!press) return std::nullopt; buttons = MB::RIGHT; break;
        case 35: buttons = 0; break;
        case 64: buttons = press ? (MB::VERT_WHEEL | MB::WHEEL_POSITIVE) : 0; break;
        case 65: buttons = press ? MB::VERT_WHEEL : 0; break;
        case 66: buttons = press ? (MB::HORZ_WHEEL | MB::WHEEL_POSITIVE) : 0; break;
        case 67: buttons = press ? MB::HORZ_WHEEL : 0; break;
        default: return std::nullopt;
    }
    std::uint16_t mods = 0;
    if (*b & 4) mods |= M::SHIFT;
    if (*b & 8) mods |= M::ALT;
    if (*b & 16) mods |= M::CTRL;
    MouseEvent e{static_cast<std::uint16_t>(*x & 0xffff), static_cast<std::uint16_t>(*y & 0xffff), buttons, mods};
    return std::make_pair(InputEvent{e}, end + 1);
}

std::optional<std::pair<InputEvent, std::size_t>> parse_osc(std::string_view bytes) {
    if (bytes.size() < 2 || bytes.substr(0, 2) != "\x1b]") return std::nullopt;
    for (std::size_t i = 2; i < bytes.size() && i < OSC_LIMIT; ++i) {
        if (bytes[i] == '\x07') return std::make_pair(InputEvent{OscEvent{std::string(bytes.substr(2, i - 2))}}, i + 1);
        if (bytes[i] == '\x1b') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\\') {
                return std::make_pair(InputEvent{OscEvent{std::string(bytes.substr(2, i - 2))}}, i + 2);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::pair<InputEvent, std::size_t>> parse_csi_report(std::string_view bytes) {
    if (bytes.size() < 3 || bytes.substr(0, 2) != "\x1b[") return std::nullopt;
    DeviceControlReply r;
    const std::size_t limit = std::min<std::size_t>(bytes.size(), CSI_REPORT_LIMIT);
    for (std::size_t i = 2; i < limit; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20 && b <= 0x2f) {
            r.intermediates += static_cast<char>(b);
        } else if (b >= 0x30 && b <= 0x3f) {
            r.params += static_cast<char>(b);
        } else {
            if (b != 'c' && b != 'n' && b != 't' && b != 'y') return std::nullopt;
            r.final_byte = b;
            r.raw = std::string(bytes.substr(0, i + 1));
            return std::make_pair(InputEvent{std::move(r)}, i + 1);
        }
    }
    return std::nullopt;
}

InputParser::InputParser() : map_(shared_key_map()) {}
InputParser::~InputParser() = default;
InputParser::InputParser(InputParser&&) noexcept = default;
InputParser& InputParser::operator=(InputParser&&) noexcept = default;

void InputParser::flush_parked_esc_if_held(const std::function<void(InputEvent)>& callback) {
    if (state_ != State::ParkedEscape) return;
    state_ = State::Normal;
    callback(KeyEvent{KeyCode::of(KeyKind::Escape), M::NONE});
}

void InputParser::dispatch(const std::function<void(InputEvent)>& callback, KeyEvent event) {
    const bool paste_start = event.key.kind == KeyKind::InternalPasteStart;
    if (state_ == State::Normal && paste_start) {
        state_ = State::Pasting;
        paste_offset_ = 0;
        return;
    }
    if (state_ == State::ParkedEscape) {
        if (paste_start) {
            callback(KeyEvent{KeyCode::of(KeyKind::Escape), M::NONE});
            state_ = State::Pasting;
            paste_offset_ = 0;
            return;
        }
        state_ = State::Normal;
        event.modifiers |= M::ALT;
    }
    callback(event);
}

void InputParser::parse(std::string_view bytes, const std::function<void(InputEvent)>& callback, bool maybe_more) {
    buf_.append(bytes);
    run(callback, maybe_more);
}

void InputParser::run(const std::function<void(InputEvent)>& callback, bool maybe_more) {
    using L = KeyMap::Lookup::Kind;
    static constexpr std::string_view PASTE_END = "\x1b[201~";
    while (!buf_.empty()) {
        if (state_ == State::Pasting) {
            std::size_t at = buf_.size() >= paste_offset_ + 6 ? buf_.find(PASTE_END, paste_offset_) : std::string::npos;
            if (at == std::string::npos) {
                if (buf_.size() > PASTE_PIECE_LIMIT) {
                    // Keep what could begin the terminator; hand on the rest.
                    std::size_t piece = buf_.size() - 5;
                    callback(PasteEvent{replace_invalid_utf8(std::string_view(buf_).substr(0, piece))});
                    buf_.erase(0, piece);
                }
                paste_offset_ = buf_.size() > 6 ? buf_.size() - 6 : 0;
                return;
            }
            callback(PasteEvent{replace_invalid_utf8(std::string_view(buf_).substr(0, at))});
            buf_.erase(0, at + PASTE_END.size());
            state_ = State::Normal;
            continue;
        }
        std::string_view view(buf_);
        if (view.front() == '\x1b') {
            auto found = parse_sgr_mouse(view);
            if (!found) found = parse_osc(view);
            if (!found && maybe_more &&
                ((view.size() >= 2 && view.size() < OSC_LIMIT && view.substr(0, 2) == "\x1b]") ||
                 (view.size() >= 3 && view.size() < SGR_MOUSE_LIMIT && view.substr(0, 3) == "\x1b[<"))) {
                flush_parked_esc_if_held(callback);
                return;
            }
            if (!found) found = parse_csi_report(view);
            if (!found && maybe_more && view.size() >= 3 && view.size() < CSI_REPORT_LIMIT &&
                view.substr(0, 3) == "\x1b[?") {
                flush_parked_esc_if_held(callback);
                return;
            }
            if (found) {
                flush_parked_esc_if_held(callback);
                buf_.erase(0, found->second);
                callback(std::move(found->first));
                continue;
            }
        }
        KeyMap::Lookup r = map_->lookup(view, maybe_more);
        if (r.kind == L::Match) {
            if (state_ == State::Normal && r.event.key.kind == KeyKind::Escape && r.event.modifiers == M::NONE &&
                r.length < buf_.size()) {
                buf_.erase(0, r.length);
                state_ = State::ParkedEscape;
                continue;
            }
            buf_.erase(0, r.length);
            dispatch(callback, r.event);
            continue;
        }
        if ((r.kind == L::MatchWithLonger || r.kind == L::Incomplete) && maybe_more && view.size() < CSI_REPORT_LIMIT) {
            // A complete CSI sequence nobody knows is dropped.
            if (view.size() >= 3 && view[1] == '[') {
                std::size_t i = 2;
                while (i < view.size() && i < 256 && static_cast<unsigned char>(view[i]) >= 0x20 &&
                       static_cast<unsigned char>(view[i]) <= 0x3f) {
                    ++i;
                }
                if (i < view.size() && i < 256 && static_cast<unsigned char>(view[i]) >= 0x40 &&
                    static_cast<unsigned char>(view[i]) <= 0x7e) {
                    buf_.erase(0, i + 1);
                    continue;
                }
            }
            return;
        }
        if (r.kind == L::MatchWithLonger) {
            buf_.erase(0, r.length);
            dispatch(callback, r.event);
            continue;
        }
        auto ch = decode_one_char(view);
        if (ch) {
            buf_.erase(0, ch->second);
            dispatch(callback, KeyEvent{KeyCode::character(ch->first), M::NONE});
            continue;
        }
        if (maybe_more && could_be_partial_char(view)) return;
        // A byte that starts no character: dropped, so that what follows is
        // still read.
        buf_.erase(0, 1);
    }
}

KeyWithModifier cast_term_input_key(const KeyEvent& event, std::string_view raw_bytes, bool ctrl_j_bound) {
    if (raw_bytes == "\x08") return KeyWithModifier(BareKey::character('h'), KeyModifiers{KeyModifier::Ctrl});
    if (raw_bytes == "\x0a" && ctrl_j_bound) {
        return KeyWithModifier(BareKey::character('j'), KeyModifiers{KeyModifier::Ctrl});
    }
    KeyModifiers mods;
    if (event.modifiers & M::CTRL) mods.insert(KeyModifier::Ctrl);
    if (event.modifiers & M::ALT) mods.insert(KeyModifier::Alt);
    if (event.modifiers & M::SHIFT) mods.insert(KeyModifier::Shift);
    using BK = BareKey::Kind;
    switch (event.key.kind) {
        case KeyKind::Char:
            if (event.key.ch == 0) return KeyWithModifier(BareKey::character(' '), KeyModifiers{KeyModifier::Ctrl});
            return KeyWithModifier(BareKey::character(event.key.ch), mods);
        case KeyKind::Backspace: return KeyWithModifier(BareKey::of(BK::Backspace), mods);
        case KeyKind::Tab: return KeyWithModifier(BareKey::of(BK::Tab), mods);
        case KeyKind::Enter: return KeyWithModifier(BareKey::of(BK::Enter), mods);
        case KeyKind::Escape: return KeyWithModifier(BareKey::of(BK::Esc), mods);
        case KeyKind::PageUp: return KeyWithModifier(BareKey::of(BK::PageUp), mods);
        case KeyKind::PageDown: return KeyWithModifier(BareKey::of(BK::PageDown), mods);
        case KeyKind::Home: return KeyWithModifier(BareKey::of(BK::Home), mods);
        case KeyKind::End: return KeyWithModifier(BareKey::of(BK::End), mods);
        case KeyKind::LeftArrow:
        case KeyKind::ApplicationLeftArrow: return KeyWithModifier(BareKey::of(BK::Left), mods);
        case KeyKind::RightArrow:
        case KeyKind::ApplicationRightArrow: return KeyWithModifier(BareKey::of(BK::Right), mods);
        case KeyKind::UpArrow:
        case KeyKind::ApplicationUpArrow: return KeyWithModifier(BareKey::of(BK::Up), mods);
        case KeyKind::DownArrow:
        case KeyKind::ApplicationDownArrow: return KeyWithModifier(BareKey::of(BK::Down), mods);
        case KeyKind::Insert: return KeyWithModifier(BareKey::of(BK::Insert), mods);
        case KeyKind::Delete: return KeyWithModifier(BareKey::of(BK::Delete), mods);
        case KeyKind::Function: return KeyWithModifier(BareKey::function(event.key.f), mods);
        case KeyKind::InternalPasteStart:
        case KeyKind::InternalPasteEnd: break;
    }
    return KeyWithModifier(BareKey::of(BK::Esc));
}

std::vector<KeyWithModifier> parse_keys(std::string_view bytes) {
    InputParser parser;
    std::vector<KeyWithModifier> keys;
    parser.parse(
        bytes,
        [&](InputEvent e) {
            if (auto* k = std::get_if<KeyEvent>(&e)) keys.push_back(cast_term_input_key(*k, bytes));
        },
        false);
    return keys;
}

}  // namespace korrin::term_input

#include "shared.hpp"

#include <utf8proc.h>

#include "consts.hpp"
#include "data/keys.hpp"
#include "envs.hpp"
#include "number_text.hpp"
#include "text_util.hpp"

namespace korrin {

std::u32string strip_escape_sequences(std::string_view text) {
    enum class State { Ground, Escape, EscIntermediate, Csi, String, StringEsc };
    std::u32string out;
    State st = State::Ground;
    bool osc = false;  // an operating-system command also ends at BEL
    for (char32_t c : utf8_decode(text)) {
        switch (st) {
            case State::Ground:
                if (c == 0x1b) {
                    st = State::Escape;
                } else if (c == 0x9b) {
                    st = State::Csi;
                } else if (c == 0x9d || c == 0x90 || c == 0x98 || c == 0x9e || c == 0x9f) {
                    st = State::String;
                    osc = c == 0x9d;
                } else {
                    out.push_back(c);
                }
                break;
            case State::Escape:
                if (c == '[') {
                    st = State::Csi;
                } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
                    st = State::String;
                    osc = c == ']';
                } else if (c >= 0x20 && c <= 0x2f) {
                    st = State::EscIntermediate;
                } else {
                    st = State::Ground;
                }
                break;
            case State::EscIntermediate:
                if (!(c >= 0x20 && c <= 0x2f)) st = State::Ground;
                break;
            case State::Csi:
                if (c >= 0x40 && c <= 0x7e) st = State::Ground;
                break;
            case State::String:
                if (c == 0x1b) {
                    st = State::StringEsc;
                } else if (c == 0x9c || (osc && c == 0x07)) {
                    st = State::Ground;
                }
                break;
            case State::StringEsc:
                st = c == '\\' ? State::Ground : State::String;
                break;
        }
    }
    return out;
}

std::size_t ansi_len(std::string_view text) {
    std::size_t width = 0;
    for (char32_t c : strip_escape_sequences(text)) {
        if (c < 32 || (c >= 127 && c <= 159)) continue;
        if (c < 127) {
            ++width;
            continue;
        }
        int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
        width += w > 0 ? static_cast<std::size_t>(w) : 0;
    }
    return width;
}

std::uint32_t version_number_of(std::string_view version) {
    if (auto dash = version.rfind('-'); dash != std::string_view::npos) version = version.substr(0, dash);
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        auto dot = version.find('.', start);
        fields.push_back(version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::uint64_t total = 0;
    std::uint64_t factor = 1;
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        auto n = parse_unsigned_strict(*it, UINT32_MAX);
        total += n.value_or(0) * factor;
        factor *= 100;
    }
    return static_cast<std::uint32_t>(total);
}

std::uint32_t version_number() { return version_number_of(VERSION); }

std::string clean_string_from_control_and_linebreak(std::string_view text) {
    std::string out;
    for (char32_t c : utf8_decode(text)) {
        if (c < 32 || (c >= 127 && c <= 159) || c == 0x2028 || c == 0x2029) continue;
        out += utf8_encode(c);
    }
    return out;
}

std::string make_terminal_title(std::string_view pane_title) {
    std::string title = clean_string_from_control_and_linebreak(pane_title);
    std::string prefix;
    if (auto name = get_session_name(); name.ok()) {
        std::string session = clean_string_from_control_and_linebreak(*name);
        prefix = title.empty() ? session : session + " | ";
    }
    return "\x1b]0;" + prefix + title + "\x07";
}

}  // namespace korrin

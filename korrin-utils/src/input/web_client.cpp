#include "input/web_client.hpp"

#include "data/style.hpp"
#include "kdl/kdl_util.hpp"
#include "kdl/style_kdl.hpp"

namespace korrin {

using hy::kdl::Node;

std::string_view to_kdl_text(CursorStyle s) {
    switch (s) {
        case CursorStyle::Block: return "block";
        case CursorStyle::Bar: return "bar";
        case CursorStyle::Underline: return "underline";
    }
    return "";
}

std::string_view to_kdl_text(CursorInactiveStyle s) {
    switch (s) {
        case CursorInactiveStyle::Outline: return "outline";
        case CursorInactiveStyle::Block: return "block";
        case CursorInactiveStyle::Bar: return "bar";
        case CursorInactiveStyle::Underline: return "underline";
        case CursorInactiveStyle::NoStyle: return "no_style";
    }
    return "";
}

std::optional<std::string>& WebClientTheme::get(std::string_view key) {
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
        if (KEYS[i] == key) return colors[i];
    }
    return colors[0];
}

ConfigResult<WebClientConfig> WebClientConfig::from_kdl(const Node& node) {
    WebClientConfig out;
    if (!node.children || node.children->empty()) return out;
    auto child = [&](std::string_view name) { return kdlu::first_child(node, name); };
    auto first_arg = [](const Node* n) { return n ? kdlu::first_argument(*n) : nullptr; };

    if (const auto* v = first_arg(child("font")); v && v->as_string()) out.font = *v->as_string();
    if (const Node* t = child("theme")) {
        if (!t->children) return Err(kdl_error_at("empty theme", *t));
        WebClientTheme theme;
        for (std::size_t i = 0; i < WebClientTheme::KEYS.size(); ++i) {
            if (kdlu::first_child(*t, WebClientTheme::KEYS[i]) == nullptr) continue;
            auto c = palette_color_from_kdl(WebClientTheme::KEYS[i], *t);
            if (!c) return Err(c.error());
            theme.colors[i] = c->as_rgb_str();
        }
        out.theme = theme;
    }
    if (const auto* v = first_arg(child("cursor_blink")); v && v->as_bool()) out.cursor_blink = *v->as_bool();
    if (const Node* n = child("cursor_inactive_style")) {
        const auto* v = kdlu::first_entry_value(*n);
        const std::string* s = v ? v->as_string() : nullptr;
        const CursorInactiveStyle all[] = {CursorInactiveStyle::Outline, CursorInactiveStyle::Block,
                                           CursorInactiveStyle::Bar, CursorInactiveStyle::Underline,
                                           CursorInactiveStyle::NoStyle};
        for (auto style : all) {
            if (s && *s == to_kdl_text(style)) out.cursor_inactive_style = style;
        }
        if (!out.cursor_inactive_style) {
            return Err(kdl_error_at("Must be 'block', 'bar', 'underline', 'outline' or 'no_style'", *n));
        }
    }
    if (const Node* n = child("cursor_style")) {
        const auto* v = kdlu::first_entry_value(*n);
        const std::string* s = v ? v->as_string() : nullptr;
        for (auto style : {CursorStyle::Block, CursorStyle::Bar, CursorStyle::Underline}) {
            if (s && *s == to_kdl_text(style)) out.cursor_style = style;
        }
        if (!out.cursor_style) return Err(kdl_error_at("Must be 'block', 'bar' or 'underline'", *n));
    }
    if (const auto* v = first_arg(child("mac_option_is_meta")); v && v->as_bool()) {
        out.mac_option_is_meta = *v->as_bool();
    }
    if (const auto* v = first_arg(child("base_url")); v && v->as_string()) out.base_url = *v->as_string();
    return out;
}

}  // namespace korrin

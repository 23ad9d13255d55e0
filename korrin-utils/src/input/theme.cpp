#include "input/theme.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fs_util.hpp"
#include "io_error.hpp"
#include "kdl/kdl_util.hpp"
#include "kdl/reader.hpp"
#include "kdl/style_kdl.hpp"
#include "text_util.hpp"

namespace korrin {

namespace fs = std::filesystem;
using hy::kdl::Node;

namespace {

using Row = std::array<int, 6>;

StyleDeclaration eight_bit_row(const Row& r) {
    auto c = [](int n) { return PaletteColor::eight_bit(static_cast<std::uint8_t>(n)); };
    return {c(r[0]), c(r[1]), c(r[2]), c(r[3]), c(r[4]), c(r[5])};
}

struct Component {
    std::string_view name;
    StyleDeclaration Styling::*field;  // null for frame_unselected
    Row defaults;
};

const std::array<Component, 14>& components() {
    static const std::array<Component, 14> table = {{
        {"text_unselected", &Styling::text_unselected, {252, 234, 250, 244, 240, 250}},
        {"text_selected", &Styling::text_selected, {16, 250, 16, 16, 240, 244}},
        {"ribbon_unselected", &Styling::ribbon_unselected, {250, 236, 252, 238, 244, 240}},
        {"ribbon_selected", &Styling::ribbon_selected, {16, 109, 16, 16, 240, 244}},
        {"table_title", &Styling::table_title, {250, 234, 244, 252, 250, 244}},
        {"table_cell_unselected", &Styling::table_cell_unselected, {252, 234, 250, 244, 240, 250}},
        {"table_cell_selected", &Styling::table_cell_selected, {252, 238, 244, 250, 240, 244}},
        {"list_unselected", &Styling::list_unselected, {252, 234, 250, 244, 240, 250}},
        {"list_selected", &Styling::list_selected, {16, 250, 16, 16, 240, 244}},
        {"frame_unselected", nullptr, {240, 234, 244, 240, 16, 240}},
        {"frame_selected", &Styling::frame_selected, {252, 234, 244, 252, 16, 240}},
        {"frame_highlight", &Styling::frame_highlight, {109, 234, 250, 252, 109, 109}},
        {"exit_code_success", &Styling::exit_code_success, {108, 234, 250, 16, 252, 240}},
        {"exit_code_error", &Styling::exit_code_error, {131, 234, 131, 244, 250, 240}},
    }};
    return table;
}

constexpr std::array<int, 10> DEFAULT_PLAYERS = {252, 250, 244, 240, 238, 236, 252, 250, 244, 240};
constexpr std::array<std::string_view, 11> LEGACY_NAMES = {"fg",      "bg",     "red",  "green", "yellow", "blue",
                                                           "magenta", "orange", "cyan", "black", "white"};

std::array<PaletteColor MultiplayerColors::*, 10> player_fields() {
    return {&MultiplayerColors::player_1, &MultiplayerColors::player_2, &MultiplayerColors::player_3,
            &MultiplayerColors::player_4, &MultiplayerColors::player_5, &MultiplayerColors::player_6,
            &MultiplayerColors::player_7, &MultiplayerColors::player_8, &MultiplayerColors::player_9,
            &MultiplayerColors::player_10};
}

void set_component(Styling& s, const Component& c, StyleDeclaration d) {
    if (c.field == nullptr) {
        s.frame_unselected = d;
    } else {
        s.*(c.field) = d;
    }
}

ConfigResult<std::optional<StyleDeclaration>> style_declaration_from_node(const Node& theme, std::string_view name) {
    const Node* n = kdlu::first_child(theme, name);
    if (n == nullptr) return std::optional<StyleDeclaration>{};
    if (!n->children) return Err(kdl_error_at("Missing colors for " + std::string(name), *n));
    StyleDeclaration d;
    struct Slot {
        const char* name;
        PaletteColor StyleDeclaration::*field;
    };
    const Slot slots[] = {{"base", &StyleDeclaration::base},           {"background", &StyleDeclaration::background},
                          {"emphasis_0", &StyleDeclaration::emphasis_0}, {"emphasis_1", &StyleDeclaration::emphasis_1},
                          {"emphasis_2", &StyleDeclaration::emphasis_2}, {"emphasis_3", &StyleDeclaration::emphasis_3}};
    for (const auto& slot : slots) {
        auto c = palette_color_from_kdl(slot.name, *n);
        if (!c) {
            // A missing or unreadable background is black rather than an error.
            if (std::string_view(slot.name) == "background") {
                d.*(slot.field) = PaletteColor::eight_bit(0);
                continue;
            }
            return Err(c.error());
        }
        d.*(slot.field) = *c;
    }
    return std::optional<StyleDeclaration>(d);
}

ConfigResult<Styling> legacy_styling(const Node& theme) {
    std::map<std::string_view, PaletteColor> p;
    for (auto name : LEGACY_NAMES) {
        auto c = palette_color_from_kdl(name, theme);
        if (!c) return Err(c.error());
        p[name] = *c;
    }
    auto e = [](int n) { return PaletteColor::eight_bit(static_cast<std::uint8_t>(n)); };
    auto row = [](PaletteColor a, PaletteColor b, PaletteColor c, PaletteColor d, PaletteColor f, PaletteColor g) {
        return StyleDeclaration{a, b, c, d, f, g};
    };
    Styling s;
    s.text_unselected = row(p["white"], p["black"], p["orange"], p["cyan"], p["green"], p["magenta"]);
    s.text_selected = row(p["white"], p["bg"], p["orange"], p["cyan"], p["green"], p["magenta"]);
    s.ribbon_unselected = row(p["black"], p["fg"], p["red"], p["white"], p["blue"], p["magenta"]);
    s.ribbon_selected = row(p["black"], p["green"], p["red"], p["orange"], p["magenta"], p["blue"]);
    s.table_title = row(p["green"], e(0), p["orange"], p["cyan"], p["green"], p["magenta"]);
    s.table_cell_unselected = row(p["white"], p["black"], p["orange"], p["cyan"], p["green"], p["magenta"]);
    s.table_cell_selected = row(p["white"], p["bg"], p["orange"], p["cyan"], p["green"], p["magenta"]);
    s.list_unselected = row(p["white"], p["black"], p["orange"], p["cyan"], p["green"], p["magenta"]);
    s.list_selected = row(p["white"], p["bg"], p["orange"], p["cyan"], p["green"], p["magenta"]);
    s.frame_unselected = row(e(240), e(234), e(244), e(240), e(16), e(240));
    s.frame_selected = row(p["green"], e(0), p["orange"], p["cyan"], p["magenta"], e(0));
    s.frame_highlight = row(p["orange"], e(0), p["magenta"], e(0), p["orange"], p["orange"]);
    s.exit_code_success = row(p["green"], e(0), p["cyan"], p["black"], p["magenta"], p["blue"]);
    s.exit_code_error = row(p["red"], e(0), p["yellow"], e(0), e(0), e(0));
    s.multiplayer_user_colors = {p["magenta"], p["blue"], e(0), p["yellow"], p["cyan"],
                                 e(0),         p["red"],  e(0), e(0),        e(0)};
    return s;
}

ConfigResult<Styling> component_styling(const Node& theme) {
    Styling s = default_styling();
    for (const auto& c : components()) {
        auto d = style_declaration_from_node(theme, c.name);
        if (!d) return Err(d.error());
        if (*d) set_component(s, c, **d);
    }
    const Node* players = kdlu::first_child(theme, "multiplayer_user_colors");
    if (players != nullptr) {
        auto fields = player_fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!players->children) {
                s.multiplayer_user_colors.*(fields[i]) = PaletteColor::eight_bit(0);
                continue;
            }
            auto c = palette_color_from_kdl("player_" + std::to_string(i + 1), *players);
            s.multiplayer_user_colors.*(fields[i]) =
                c ? *c : PaletteColor::eight_bit(static_cast<std::uint8_t>(DEFAULT_PLAYERS[i]));
        }
    }
    return s;
}

bool is_legacy(const Node& theme) {
    const auto& children = theme.child_nodes();
    if (children.empty()) return false;
    for (const auto& c : children) {
        if (std::find(LEGACY_NAMES.begin(), LEGACY_NAMES.end(), c.name) == LEGACY_NAMES.end()) return false;
    }
    return true;
}


}  // namespace

Styling default_styling() {
    Styling s;
    for (const auto& c : components()) set_component(s, c, eight_bit_row(c.defaults));
    auto fields = player_fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        s.multiplayer_user_colors.*(fields[i]) = PaletteColor::eight_bit(static_cast<std::uint8_t>(DEFAULT_PLAYERS[i]));
    }
    return s;
}

ConfigResult<Themes> Themes::from_kdl(const Node& node, bool loaded_from_file) {
    if (!node.children) return Err(kdl_error_at("no themes found", node));
    Themes out;
    for (const auto& theme : *node.children) {
        if (!theme.children) return Err(kdl_error_at("empty theme", theme));
        auto styling = is_legacy(theme) ? legacy_styling(theme) : component_styling(theme);
        if (!styling) return Err(styling.error());
        out.themes[theme.name] = Theme{*styling, loaded_from_file};
    }
    return out;
}

ConfigResult<Themes> Themes::from_string(std::string_view text) {
    auto doc = hy::kdl::read(text);
    if (!doc) {
        const auto& e = doc.error();
        return Err(ConfigError(KdlSyntaxError{e.message, e.span.offset, e.span.length, e.help,
                                              e.kind == hy::kdl::ErrorKind::MissingNodeTerminator}));
    }
    const Node* themes = kdlu::first_named(doc.value().nodes, "themes");
    if (themes == nullptr) return Err(ConfigError::new_kdl_error("No theme node found in file", 0, text.size()));
    return from_kdl(*themes, true);
}

ConfigResult<Themes> Themes::from_dir(const fs::path& dir) {
    Themes out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    auto io_fail = [&](const std::string& error, const fs::path& p) {
        return Err(ConfigError(IoPathError{error, p.string()}));
    };
    if (ec) return io_fail(ec.message() + " (os error " + std::to_string(ec.value()) + ")", dir);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return io_fail(ec.message(), dir);
        const fs::path p = it->path();
        if (p.extension() != ".kdl" || p.stem().empty()) continue;
        auto text = read_utf8_file(p);
        if (!text) return io_fail(text.error(), p);
        auto themes = from_string(*text);
        if (!themes) return Err(std::move(themes.error()).with_source(p.string(), *text));
        out = out.merge(std::move(*themes));
    }
    if (ec) return io_fail(ec.message(), dir);
    return out;
}

Themes Themes::merge(Themes other) const {
    Themes out = *this;
    for (auto& [name, theme] : other.themes) out.themes[name] = std::move(theme);
    return out;
}

const Theme* Themes::get_theme(std::string_view name) const {
    auto it = themes.find(std::string(name));
    return it == themes.end() ? nullptr : &it->second;
}

}  // namespace korrin

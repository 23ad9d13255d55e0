#include "program_shell/config_json.hpp"

#include <array>
#include <string_view>

namespace marrowick {

using nlohmann::ordered_json;
using namespace marrowick_config;

namespace {

ordered_json rgb(Rgb c) { return rgb_text(c); }
ordered_json opt_rgb(const std::optional<Rgb>& c) { return c ? ordered_json(rgb_text(*c)) : ordered_json(nullptr); }
ordered_json pair(const CellColorPair& p) {
  return ordered_json{{"foreground", cell_rgb_text(p.foreground)}, {"background", cell_rgb_text(p.background)}};
}
ordered_json eight(const EightColors& c) {
  ordered_json o = ordered_json::object();
  for (std::size_t i = 0; i < 8; ++i) o[std::string(EIGHT_COLOR_NAMES[i])] = rgb_text(c[i]);
  return o;
}
template <std::size_t N, class E>
std::string name(const std::array<std::string_view, N>& names, E v) {
  return std::string(names[static_cast<std::size_t>(v)]);
}
ordered_json program(const std::optional<Program>& p) {
  if (!p) return nullptr;
  return ordered_json{{"program", p->program}, {"args", p->args}};
}
ordered_json number(float v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }
ordered_json cursor_style(const ConfigCursorStyle& s) {
  static const std::array<std::string_view, 3> shapes{"Block", "Underline", "Beam"};
  static const std::array<std::string_view, 4> blinking{"Never", "Off", "On", "Always"};
  return ordered_json{{"shape", name(shapes, s.shape)}, {"blinking", name(blinking, s.blinking)}};
}

}  // namespace

ordered_json config_json(const UiConfig& c) {
  static const std::array<std::string_view, 4> decorations{"Full", "Transparent", "Buttonless", "None"};
  static const std::array<std::string_view, 4> startup{"Windowed", "Maximized", "Fullscreen", "SimpleFullscreen"};
  static const std::array<std::string_view, 4> option_as_alt{"OnlyLeft", "OnlyRight", "Both", "None"};
  static const std::array<std::string_view, 2> level{"Normal", "AlwaysOnTop"};
  static const std::array<std::string_view, 10> animations{"Ease", "EaseOut", "EaseOutSine", "EaseOutQuad",
                                                           "EaseOutCubic", "EaseOutQuart", "EaseOutQuint",
                                                           "EaseOutExpo", "EaseOutCirc", "Linear"};
  static const std::array<std::string_view, 6> log_levels{"Off", "Error", "Warn", "Info", "Debug", "Trace"};
  static const std::array<std::string_view, 3> renderers{"Glsl3", "Gles2", "Gles2Pure"};
  ordered_json o;
  o["general"] = {{"import", c.general.import},
                  {"working_directory", c.general.working_directory ? ordered_json(*c.general.working_directory)
                                                                    : ordered_json(nullptr)},
                  {"live_config_reload", c.general.live_config_reload},
                  {"ipc_socket", c.general.ipc_socket}};
  o["env"] = c.env;
  o["scrolling"] = {{"history", c.scrolling.history}, {"multiplier", c.scrolling.multiplier}};
  o["cursor"] = {{"style", cursor_style(c.cursor.style)},
                 {"vi_mode_style", c.cursor.vi_mode_style ? cursor_style(*c.cursor.vi_mode_style) : ordered_json(nullptr)},
                 {"blink_interval", c.cursor.blink_interval},
                 {"blink_timeout", c.cursor.blink_timeout},
                 {"unfocused_hollow", c.cursor.unfocused_hollow},
                 {"thickness", number(c.cursor.thickness)}};
  o["selection"] = {{"semantic_escape_chars", c.selection.semantic_escape_chars},
                    {"save_to_clipboard", c.selection.save_to_clipboard}};
  auto secondary = [](const SecondaryFontDescription& d) {
    return ordered_json{{"family", d.family ? ordered_json(*d.family) : ordered_json(nullptr)},
                        {"style", d.style ? ordered_json(*d.style) : ordered_json(nullptr)}};
  };
  o["font"] = {{"offset", {{"x", c.font.offset.x}, {"y", c.font.offset.y}}},
               {"glyph_offset", {{"x", c.font.glyph_offset.x}, {"y", c.font.glyph_offset.y}}},
               {"normal",
                {{"family", c.font.normal.family},
                 {"style", c.font.normal.style ? ordered_json(*c.font.normal.style) : ordered_json(nullptr)}}},
               {"bold", secondary(c.font.bold)},
               {"italic", secondary(c.font.italic)},
               {"bold_italic", secondary(c.font.bold_italic)},
               {"size", number(c.font.size)},
               {"builtin_box_drawing", c.font.builtin_box_drawing}};
  o["window"] = {
      {"position", c.window.position ? ordered_json{{"x", c.window.position->x}, {"y", c.window.position->y}}
                                     : ordered_json(nullptr)},
      {"decorations", name(decorations, c.window.decorations)},
      {"startup_mode", name(startup, c.window.startup_mode)},
      {"dynamic_padding", c.window.dynamic_padding},
      {"dynamic_title", c.window.dynamic_title},
      {"identity",
       {{"title", c.window.identity.title},
        {"class", {{"general", c.window.identity.class_general}, {"instance", c.window.identity.class_instance}}}}},
      {"opacity", number(c.window.opacity)},
      {"blur", c.window.blur},
      {"option_as_alt", name(option_as_alt, c.window.option_as_alt)},
      {"resize_increments", c.window.resize_increments},
      {"padding", {{"x", c.window.padding.x}, {"y", c.window.padding.y}}},
      {"dimensions", {{"columns", c.window.columns}, {"lines", c.window.lines}}},
      {"decorations_theme_variant", nullptr},
      {"level", name(level, c.window.level)}};
  o["mouse"] = {{"hide_when_typing", c.mouse.hide_when_typing}};
  o["debug"] = {{"log_level", name(log_levels, c.debug.log_level)},
                {"print_events", c.debug.print_events},
                {"persistent_logging", c.debug.persistent_logging},
                {"render_timer", c.debug.render_timer},
                {"highlight_damage", c.debug.highlight_damage},
                {"ref_test", c.debug.ref_test},
                {"renderer", c.debug.renderer ? ordered_json(name(renderers, *c.debug.renderer)) : ordered_json(nullptr)}};
  o["bell"] = {{"animation", name(animations, c.bell.animation)},
               {"duration", c.bell.duration},
               {"color", rgb(c.bell.color)},
               {"command", program(c.bell.command)}};
  ordered_json indexed = ordered_json::array();
  for (const auto& ic : c.colors.indexed_colors) indexed.push_back({{"index", ic.index}, {"color", rgb_text(ic.color)}});
  o["colors"] = {{"primary",
                  {{"foreground", rgb(c.colors.primary.foreground)},
                   {"background", rgb(c.colors.primary.background)},
                   {"bright_foreground", opt_rgb(c.colors.primary.bright_foreground)},
                   {"dim_foreground", opt_rgb(c.colors.primary.dim_foreground)}}},
                 {"cursor", pair(c.colors.cursor)},
                 {"vi_mode_cursor", pair(c.colors.vi_mode_cursor)},
                 {"selection", pair(c.colors.selection)},
                 {"normal", eight(c.colors.normal)},
                 {"bright", eight(c.colors.bright)},
                 {"dim", c.colors.dim ? eight(*c.colors.dim) : ordered_json(nullptr)},
                 {"indexed_colors", indexed},
                 {"search", {{"matches", pair(c.colors.search_matches)}, {"focused_match", pair(c.colors.search_focused_match)}}},
                 {"line_indicator",
                  {{"foreground", opt_rgb(c.colors.line_indicator.foreground)},
                   {"background", opt_rgb(c.colors.line_indicator.background)}}},
                 {"hints", {{"start", pair(c.colors.hints_start)}, {"end", pair(c.colors.hints_end)}}},
                 {"transparent_background_colors", c.colors.transparent_background_colors},
                 {"draw_bold_text_with_bright_colors", c.colors.draw_bold_text_with_bright_colors},
                 {"footer_bar",
                  {{"foreground", opt_rgb(c.colors.footer_bar.foreground)},
                   {"background", opt_rgb(c.colors.footer_bar.background)}}}};
  ordered_json enabled = ordered_json::array();
  static const std::array<std::string_view, 4> hint_actions{"Copy", "Paste", "Select", "MoveViModeCursor"};
  for (const auto& h : c.hints.enabled) {
    ordered_json hint{{"regex", h.regex ? ordered_json(*h.regex) : ordered_json(nullptr)}, {"hyperlinks", h.hyperlinks}};
    if (const auto* p = std::get_if<Program>(&h.action)) {
      // A program without arguments is written in its short form.
      hint["command"] = p->args.empty() ? ordered_json(p->program) : program(*p);
    } else {
      hint["action"] = name(hint_actions, std::get<marrowick_config::HintInternalAction>(h.action));
    }
    hint["post_processing"] = h.post_processing;
    hint["persist"] = h.persist;
    hint["mouse"] = h.mouse ? ordered_json{{"enabled", h.mouse->enabled}} : ordered_json(nullptr);
    enabled.push_back(std::move(hint));
  }
  o["hints"] = {{"alphabet", c.hints.alphabet}, {"enabled", std::move(enabled)}};
  static const std::array<std::string_view, 4> osc52{"Disabled", "OnlyCopy", "OnlyPaste", "CopyPaste"};
  o["terminal"] = {{"shell", program(c.terminal.shell)}, {"osc52", name(osc52, c.terminal.osc52)}};
  ordered_json bindings = ordered_json::array();
  for (const auto& b : c.keyboard.bindings) {
    std::string key = b.trigger.key.kind == Key::Kind::Named ? std::string(named_key_name(b.trigger.key.named))
                                                             : b.trigger.key.text;
    bindings.push_back({{"key", key}, {"mods", b.mods}, {"mode", b.mode}, {"not_mode", b.not_mode},
                        {"action", b.action.debug()}});
  }
  o["keyboard"] = {{"bindings", bindings}};
  o["shell"] = program(c.shell);
  o["import"] = nullptr;
  o["working_directory"] = c.working_directory ? ordered_json(*c.working_directory) : ordered_json(nullptr);
  o["live_config_reload"] = c.live_config_reload_legacy ? ordered_json(*c.live_config_reload_legacy) : ordered_json(nullptr);
  o["ipc_socket"] = c.ipc_socket_legacy ? ordered_json(*c.ipc_socket_legacy) : ordered_json(nullptr);
  return o;
}

}  // namespace marrowick

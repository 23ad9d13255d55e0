// Plugin highlights over a terminal pane's text and the hover cell that
// highlights reacting to the mouse follow.
#include <re2/re2.h>

#include "log.hpp"
#include "panes/terminal_pane.hpp"
#include "text_util.hpp"

namespace korrin::panes {

namespace {

struct Colours {
  std::optional<AnsiCode> foreground;
  std::optional<AnsiCode> background;
};

Colours resolve(const HighlightStyle& style, const StyleDeclaration& d) {
  using K = HighlightStyle::Kind;
  switch (style.kind) {
    case K::None: return {};
    case K::Emphasis0: return {to_ansi(d.emphasis_0), std::nullopt};
    case K::Emphasis1: return {to_ansi(d.emphasis_1), std::nullopt};
    case K::Emphasis2: return {to_ansi(d.emphasis_2), std::nullopt};
    case K::Emphasis3: return {to_ansi(d.emphasis_3), std::nullopt};
    case K::BackgroundEmphasis0: return {to_ansi(d.background), to_ansi(d.emphasis_0)};
    case K::BackgroundEmphasis1: return {to_ansi(d.background), to_ansi(d.emphasis_1)};
    case K::BackgroundEmphasis2: return {to_ansi(d.background), to_ansi(d.emphasis_2)};
    case K::BackgroundEmphasis3: return {to_ansi(d.background), to_ansi(d.emphasis_3)};
    case K::CustomRgb: {
      Colours c;
      if (style.fg_rgb) c.foreground = AnsiCode::rgb((*style.fg_rgb)[0], (*style.fg_rgb)[1], (*style.fg_rgb)[2]);
      if (style.bg_rgb) c.background = AnsiCode::rgb((*style.bg_rgb)[0], (*style.bg_rgb)[1], (*style.bg_rgb)[2]);
      return c;
    }
    case K::CustomIndex: {
      Colours c;
      if (style.fg_index) c.foreground = AnsiCode::indexed(*style.fg_index);
      if (style.bg_index) c.background = AnsiCode::indexed(*style.bg_index);
      return c;
    }
  }
  return {};
}

}  // namespace

void TerminalPane::set_plugin_regex_highlights(std::uint32_t plugin_id, const std::vector<RegexHighlight>& highlights,
                                               const StyleDeclaration& declaration) {
  std::vector<std::pair<std::string, CompiledHighlight>> compiled;
  for (const auto& h : highlights) {
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_shared<const RE2>(h.pattern, options);
    if (!re->ok()) {
      log_at(LogLevel::Warn, "korrin_server::panes::terminal_pane",
             "Plugin " + std::to_string(plugin_id) + " supplied invalid regex: " + debug_quote(h.pattern));
      continue;
    }
    Colours colours = resolve(h.style, declaration);
    CompiledHighlight c;
    c.regex = std::move(re);
    c.foreground = colours.foreground;
    c.background = colours.background;
    c.on_hover = h.on_hover;
    c.bold = h.bold;
    c.italic = h.italic;
    c.underline = h.underline;
    c.layer = h.layer;
    c.tooltip_text = h.tooltip_text;
    c.context = h.context;
    compiled.emplace_back(h.pattern, std::move(c));
  }
  // The grid appends new patterns and replaces an entry with the same
  // pattern and hover flag in place.
  grid_.set_plugin_highlights(plugin_id, std::move(compiled));
  grid_.should_render = true;
}

void TerminalPane::clear_plugin_highlights(std::uint32_t plugin_id) {
  if (grid_.plugin_highlights.erase(plugin_id) > 0) {
    grid_.output_buffer.update_all_lines();
    grid_.recompute_hover_tooltip();
  }
  grid_.should_render = true;
}

bool TerminalPane::set_hover_position(std::optional<Position> position) {
  if (position == grid_.hover_position) return false;
  bool hover_sensitive = false;
  for (const auto& [plugin, list] : grid_.plugin_highlights) {
    for (const auto& entry : list) hover_sensitive = hover_sensitive || entry.second.on_hover;
  }
  if (!hover_sensitive) {
    grid_.set_hover_position(position);
    return false;
  }
  auto dirty = [&](const std::optional<Position>& p) {
    if (p && p->line >= 0) grid_.mark_logical_line_dirty(static_cast<std::size_t>(p->line));
  };
  dirty(grid_.hover_position);
  dirty(position);
  grid_.set_hover_position(position);
  grid_.recompute_hover_tooltip();
  grid_.should_render = true;
  return true;
}

std::optional<PluginHighlightHit> TerminalPane::plugin_highlight_at(const Position& position) const {
  auto hit = grid_.plugin_highlight_at(position);
  if (!hit) return std::nullopt;
  return PluginHighlightHit{hit->plugin_id, hit->pattern, hit->text, hit->highlight->context};
}

}  // namespace korrin::panes

#include "ui/components.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>

#include "panes/marrowick_functions.hpp"
#include "panes/shared_types.hpp"
#include "shared.hpp"
#include "text_util.hpp"

namespace korrin::ui {

using panes::AnsiCode;
using panes::CharacterStyles;

namespace {

// A plain decimal with an optional leading "+".
std::optional<uint64_t> parse_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

std::string sgr(const CharacterStyles& s) { return s.to_sgr(); }

CharacterStyles base_style(const PaletteColor& fg) {
  CharacterStyles s = CharacterStyles::make_reset(false);
  s.fg = panes::to_ansi(fg);
  s.bold = AnsiCode::set();
  return s;
}

void goto_cell(size_t row, size_t column, std::string& out) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

const std::string RESET = "\x1b[m";

bool listed(const std::vector<std::vector<size_t>>& levels, size_t level, size_t position) {
  if (level >= levels.size()) return false;
  const auto& l = levels[level];
  return std::find(l.begin(), l.end(), position) != l.end();
}

}  // namespace

std::vector<std::vector<size_t>> parse_indices(std::string& param) {
  std::vector<std::vector<size_t>> levels;
  const size_t last = param.rfind('$');
  if (last == std::string::npos) return levels;
  const std::string head = param.substr(0, last + 1);
  param.erase(0, last + 1);
  for (std::string_view level : split(head, '$')) {
    std::vector<size_t> positions;
    for (std::string_view piece : split(level, ',')) {
      if (auto n = parse_number(piece)) positions.push_back(static_cast<size_t>(*n));
    }
    levels.push_back(std::move(positions));
  }
  return levels;
}

std::optional<std::string> parse_text(std::string_view bytes) {
  std::string raw;
  for (std::string_view piece : split(bytes, ',')) {
    auto n = parse_number(piece);
    if (!n || *n > 255) return std::nullopt;
    raw.push_back(static_cast<char>(*n));
  }
  return panes::lossy_utf8(raw);
}

std::optional<Text> parse_text_param(std::string_view param) {
  Text t;
  std::string rest(param);
  if (!rest.empty() && rest.front() == 'x') {
    t.selected = true;
    rest.erase(0, 1);
  }
  if (!rest.empty() && rest.front() == 'z') {
    t.opaque = true;
    rest.erase(0, 1);
  }
  t.indices = parse_indices(rest);
  auto decoded = parse_text(rest);
  if (!decoded) return std::nullopt;
  t.text = std::move(*decoded);
  return t;
}

std::vector<Text> parse_text_params(const std::vector<std::string>& params) {
  std::vector<Text> out;
  for (const auto& p : params)
    if (auto t = parse_text_param(p)) out.push_back(std::move(*t));
  return out;
}

std::vector<NestedListItem> parse_nested_list_items(const std::vector<std::string>& params) {
  std::vector<NestedListItem> out;
  for (const auto& p : params) {
    size_t level = 0;
    while (level < p.size() && p[level] == '|') ++level;
    if (level == p.size() && level > 0) continue;
    auto t = parse_text_param(std::string_view(p).substr(level));
    if (!t) continue;
    out.push_back(NestedListItem{std::move(*t), level});
  }
  return out;
}

std::pair<std::string, size_t> stringify_text(const Text& t, std::optional<size_t> left_padding,
                                              std::optional<size_t> width, const StyleDeclaration& declaration,
                                              const Styling& colors, CharacterStyles base) {
  std::string out;
  if (t.selected || t.opaque) base.bg = panes::to_ansi(declaration.background);
  out += sgr(base);
  const bool plain = t.indices.empty() && !t.selected && !t.opaque;
  const size_t pad = left_padding.value_or(0);
  size_t used = 0;
  size_t position = 0;
  for (char32_t c : utf8_decode(t.text)) {
    const size_t w = panes::character_width(c);
    if (width && used + pad + w > *width) break;
    if (plain) {
      panes::append_utf8(out, c);
    } else {
      if (t.selected || t.opaque) out += sgr(base);
      CharacterStyles cs = base;
      const PaletteColor* fg = &declaration.base;
      if (listed(t.indices, 6, position)) fg = &colors.exit_code_error.base;
      else if (listed(t.indices, 7, position)) fg = &colors.exit_code_success.base;
      else if (listed(t.indices, 3, position)) fg = &declaration.emphasis_3;
      else if (listed(t.indices, 2, position)) fg = &declaration.emphasis_2;
      else if (listed(t.indices, 1, position)) fg = &declaration.emphasis_1;
      else if (listed(t.indices, 0, position)) fg = &declaration.emphasis_0;
      cs.fg = panes::to_ansi(*fg);
      if (listed(t.indices, 5, position)) {
        cs.bold = AnsiCode::reset();
      } else if (listed(t.indices, 4, position)) {
        cs.fg = AnsiCode::reset();
        cs.dim = AnsiCode::set();
      } else {
        cs.bold = AnsiCode::set();
        cs.dim = AnsiCode::reset();
      }
      out += sgr(cs);
      panes::append_utf8(out, c);
      out += sgr(base);
    }
    used += w;
    ++position;
  }
  if (width) {
    const size_t taken = used + pad;
    if (taken < *width) {
      out.append(*width - taken, ' ');
      used += *width - taken;
    }
  }
  return {out, used};
}

std::string text(const Text& t, const Styling& colors, const std::optional<Coordinates>& at) {
  const StyleDeclaration& d = t.selected ? colors.text_selected : colors.text_unselected;
  std::string out;
  if (at) goto_cell(at->y, at->x, out);
  const CharacterStyles base = base_style(d.base);
  out += sgr(base);
  out += stringify_text(t, std::nullopt, at ? at->width : std::nullopt, d, colors, base).first;
  return out;
}

std::string ribbon(const Text& t, const Styling& colors, bool arrow_fonts, const std::optional<Coordinates>& at) {
  const StyleDeclaration& d = t.selected ? colors.ribbon_selected : colors.ribbon_unselected;
  const std::string glyph = arrow_fonts ? "\xee\x82\xb0" : "";
  const std::optional<size_t> padding = arrow_fonts ? std::optional<size_t>(4) : std::nullopt;
  std::string out;
  if (at) goto_cell(at->y, at->x, out);
  out += RESET;
  CharacterStyles arrow = CharacterStyles::make_reset(false);
  arrow.fg = panes::to_ansi(colors.text_unselected.background);
  arrow.bg = panes::to_ansi(d.background);
  arrow.bold = AnsiCode::set();
  out += sgr(arrow) + glyph;
  CharacterStyles text_style = CharacterStyles::make_reset(false);
  text_style.fg = panes::to_ansi(d.base);
  text_style.bg = panes::to_ansi(d.background);
  text_style.bold = AnsiCode::set();
  out += sgr(text_style) + " ";
  out += stringify_text(t, padding, at ? at->width : std::nullopt, d, colors, text_style).first;
  out += " ";
  CharacterStyles closing = CharacterStyles::make_reset(false);
  closing.fg = panes::to_ansi(d.background);
  closing.bg = panes::to_ansi(colors.text_unselected.background);
  closing.bold = AnsiCode::set();
  out += sgr(closing) + glyph + RESET;
  return out;
}

std::string nested_list(const std::vector<NestedListItem>& items, const Styling& colors,
                        const std::optional<Coordinates>& at) {
  size_t line_width = 0;
  if (at && at->width) {
    line_width = *at->width;
  } else {
    for (const auto& item : items)
      line_width = std::max(line_width, ansi_len(item.text.text) + 3 + 2 * item.indentation_level);
  }
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (at && at->height && i + 1 > *at->height) break;
    const auto& item = items[i];
    if (at) goto_cell(at->y + i, at->x, out);
    else if (i > 0) out += "\n\r";
    const StyleDeclaration& d = item.text.selected ? colors.list_selected : colors.list_unselected;
    CharacterStyles style = CharacterStyles::make_reset(false);
    style.fg = panes::to_ansi(d.base);
    if (item.text.selected || item.text.opaque) style.bg = panes::to_ansi(d.background);
    out += sgr(style);
    out.append(2 * item.indentation_level + 1, ' ');
    out += item.indentation_level % 2 == 0 ? "> " : "- ";
    CharacterStyles bold = style;
    bold.bold = AnsiCode::set();
    out += sgr(bold);
    const size_t padding = 2 * item.indentation_level + 3;
    auto [styled, used] = stringify_text(item.text, padding, at ? at->width : std::nullopt, d, colors, bold);
    out += styled;
    const size_t taken = used + padding;
    if (taken < line_width) out.append(line_width - taken, ' ');
    out += RESET;
  }
  return out;
}

std::string table(size_t columns, const std::vector<Text>& cells, const Styling& colors,
                  const std::optional<Coordinates>& at) {
  if (columns == 0) return {};
  const size_t rows = (cells.size() + columns - 1) / columns;
  std::vector<size_t> widths;
  size_t taken = 0;
  for (size_t c = 0; c < columns; ++c) {
    size_t w = 0;
    for (size_t k = c; k < cells.size(); k += columns) w = std::max(w, ansi_len(cells[k].text));
    if (at && at->width && taken + w + 1 > *at->width) break;
    widths.push_back(w);
    taken += w + 1;
  }
  std::string out;
  if (at) goto_cell(at->y, at->x, out);
  for (size_t r = 0; r < rows; ++r) {
    if (at && at->height && r + 1 > *at->height) break;
    for (size_t c = 0; c < widths.size(); ++c) {
      const size_t k = r * columns + c;
      if (k >= cells.size()) break;
      Text cell = cells[k];
      const size_t w = ansi_len(cell.text);
      if (w < widths[c]) cell.text.append(widths[c] - w, ' ');
      const StyleDeclaration& d =
          r == 0 ? colors.table_title : (cell.selected ? colors.table_cell_selected : colors.table_cell_unselected);
      CharacterStyles style = base_style(d.base);
      if (cell.selected || cell.opaque) style.bg = panes::to_ansi(d.background);
      out += sgr(style);
      out += stringify_text(cell, std::nullopt, std::nullopt, d, colors, style).first;
      const bool last = c + 1 == widths.size() || k + 1 >= cells.size() || (r + 1) * columns == k + 1;
      if (!last) out += " ";
      out += RESET;
    }
    if (at) goto_cell(at->y + r + 1, at->x, out);
    else out += "\n\r";
  }
  return out;
}

Result<std::string> render_ui_component(const panes::UiComponentRequest& request, const Style& style,
                                        bool arrow_fonts) {
  const Styling& colors = style.colors;
  const auto& at = request.coordinates;
  if (request.name == "text" || request.name == "ribbon") {
    auto texts = parse_text_params(request.items);
    if (texts.empty()) {
      return Err(Error::msg(request.name == "text" ? "text must have, well, text..." : "a ribbon must have text"));
    }
    return request.name == "text" ? text(texts.front(), colors, at) : ribbon(texts.front(), colors, arrow_fonts, at);
  }
  if (request.name == "table") {
    if (!request.columns) return Err(Error::msg("table must have columns"));
    if (!request.rows) return Err(Error::msg("table must have rows"));
    if (*request.columns == 0 && !request.items.empty()) return Err(Error::msg("table must have columns"));
    return table(*request.columns, parse_text_params(request.items), colors, at);
  }
  if (request.name == "nested_list") return nested_list(parse_nested_list_items(request.items), colors, at);
  return Err(Error::msg("Unknown component: " + request.name));
}

panes::UiComponentRenderer ui_component_renderer() {
  return [](const panes::UiComponentRequest& request, const Style& style, bool arrow_fonts) -> std::string {
    auto r = render_ui_component(request, style, arrow_fonts);
    if (!r) {
      spdlog::error("a non-fatal error occured: {}", r.error().debug());
      return {};
    }
    return std::move(*r);
  };
}

}  // namespace korrin::ui

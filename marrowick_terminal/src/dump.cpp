#include "marrowick_terminal/dump.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vte_graphics/parser.hpp"

namespace marrowick_terminal {
namespace {

std::string json_string(const std::string& s) { return nlohmann::json(s).dump(); }

std::string char_string(char32_t c) {
  std::string s;
  vte_graphics::append_utf8(s, c);
  return json_string(s);
}

std::string optional_color(const std::optional<Color>& c) { return c ? c->to_json() : "null"; }

std::string extra_to_json(const CellExtra& e) {
  std::string out = "{\"zerowidth\":[";
  for (std::size_t i = 0; i < e.zerowidth.size(); ++i) {
    if (i) out += ',';
    out += char_string(e.zerowidth[i]);
  }
  out += "],\"underline_color\":" + optional_color(e.underline_color) + ",\"hyperlink\":";
  if (e.hyperlink) {
    out += "{\"inner\":{\"id\":" + json_string(e.hyperlink->id()) + ",\"uri\":" + json_string(e.hyperlink->uri()) + "}}";
  } else {
    out += "null";
  }
  if (e.graphics) {
    out += ",\"graphics\":[";
    for (std::size_t i = 0; i < e.graphics->size(); ++i) {
      const auto& g = (*e.graphics)[i];
      if (i) out += ',';
      const auto& t = g.texture();
      out += fmt::format(
          "{{\"texture\":{},\"offset_x\":{},\"offset_y\":{},\"tex_width\":{},\"tex_height\":{},\"tex_cell_height\":{}}}",
          t ? t->id : 0, g.offset_x(), g.offset_y(), t ? t->width : 0, t ? t->height : 0, t ? t->cell_height : 0);
    }
    out += ']';
  }
  return out + '}';
}

std::string float_text(float v) {
  std::string s = fmt::format("{}", v);
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string cell_to_json(const Cell& cell) {
  return "{\"c\":" + char_string(cell.c) + ",\"fg\":" + cell.fg.to_json() + ",\"bg\":" + cell.bg.to_json() +
         ",\"flags\":" + json_string(flags_text(cell.flags)) + ",\"extra\":" +
         (cell.extra ? extra_to_json(*cell.extra) : std::string("null")) + "}";
}

std::string grid_to_json(const Grid& grid) {
  const Storage& raw = grid.raw();
  std::string out = "{\"raw\":{\"inner\":[";
  for (std::size_t r = 0; r < raw.inner().size(); ++r) {
    if (r) out += ',';
    const Row& row = raw.inner()[r];
    out += "{\"inner\":[";
    for (std::size_t c = 0; c < row.len(); ++c) {
      if (c) out += ',';
      out += cell_to_json(row[c]);
    }
    out += fmt::format("],\"occ\":{}}}", row.occ());
  }
  out += fmt::format("],\"zero\":{},\"visible_lines\":{},\"len\":{}}}", raw.zero(), raw.visible_lines(), raw.len());
  out += fmt::format(",\"columns\":{},\"lines\":{},\"display_offset\":{},\"max_scroll_limit\":{}}}", grid.columns(),
                     grid.screen_lines(), grid.display_offset(), grid.max_scroll_limit());
  return out;
}

std::string term_size_to_json(const TermSize& size) {
  return fmt::format("{{\"columns\":{},\"screen_lines\":{},\"cell_width\":{},\"cell_height\":{}}}", size.columns,
                     size.screen_lines, float_text(size.cell_width), float_text(size.cell_height));
}

Grid prepare_dump(const Grid& grid) {
  Grid copy = grid;
  copy.initialize_all();
  copy.truncate();
  return copy;
}

std::string config_to_json(const Grid& prepared) {
  return fmt::format("{{\"history_size\":{}}}", prepared.max_scroll_limit());
}

}  // namespace marrowick_terminal

// Device-control strings: sixel images and plugin UI components.
#include <re2/re2.h>
#include <spdlog/spdlog.h>

#include <charconv>

#include "panes/grid.hpp"
#include "panes/marrowick_functions.hpp"

namespace korrin::panes {

namespace {

// Unsigned decimal with an optional leading "+".
std::optional<size_t> parse_unsigned(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  size_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The text quoted and escaped, as it is shown in error messages.
std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(ch)));
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::vector<std::string> split_keep_empty(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

UiParseResult parse_ui_component(std::string_view bytes) {
  static const re2::RE2 COORDINATES(R"((\d*)/(\d*)/(\d*)/(\d*))");
  const std::vector<std::string> parts = split_keep_empty(lossy_utf8(bytes), ';');
  UiComponentRequest req;
  req.name = parts[0];
  size_t items_from = 1;
  if (parts.size() > 1) {
    std::string x, y, w, h;
    if (re2::RE2::PartialMatch(parts[1], COORDINATES, &x, &y, &w, &h)) {
      items_from = 2;
      auto px = parse_unsigned(x);
      if (!px) return {std::nullopt, "Failed to parse x coordinates for string: " + debug_quote(parts[1])};
      auto py = parse_unsigned(y);
      if (!py) return {std::nullopt, "Failed to parse y coordinates for string: " + debug_quote(parts[1])};
      req.coordinates = UiComponentRequest::Coordinates{*px, *py, parse_unsigned(w), parse_unsigned(h)};
    }
  }
  std::vector<std::string> items(parts.begin() + static_cast<std::ptrdiff_t>(std::min(items_from, parts.size())),
                                 parts.end());
  if (req.name == "text" || req.name == "ribbon") {
    if (items.empty()) {
      return {std::nullopt, req.name == "text" ? "text must have, well, text..." : "a ribbon must have text"};
    }
    items.resize(1);
  } else if (req.name == "table") {
    req.columns = items.empty() ? std::nullopt : parse_unsigned(items[0]);
    if (!req.columns) return {std::nullopt, "table must have columns"};
    req.rows = items.size() < 2 ? std::nullopt : parse_unsigned(items[1]);
    if (!req.rows) return {std::nullopt, "table must have rows"};
    items.erase(items.begin(), items.begin() + 2);
  } else if (req.name != "nested_list") {
    return {std::nullopt, "Unknown component: " + req.name};
  }
  req.items = std::move(items);
  return {std::move(req), {}};
}

void Grid::hook(const CsiParams& params, Bytes intermediates, uint8_t final_byte) {
  sixel_grid.decoder.reset();
  ui_component_bytes.reset();
  if (final_byte == 'z') {
    ui_component_bytes.emplace();
    return;
  }
  if (final_byte != 'q') return;
  const auto cs = sixel_grid.cell_size();
  if (!cs) return;
  std::optional<size_t> max_height;
  if (sixel_display_mode) max_height = cs->height * height_;
  sixel_grid.decoder.emplace(max_height);
  auto& dec = *sixel_grid.decoder;
  dec.handle_byte(0x1B);
  dec.handle_byte('P');
  for (uint8_t b : intermediates) dec.handle_byte(b);
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) dec.handle_byte(';');
    for (uint16_t v : params[i]) {
      for (char c : std::to_string(v)) dec.handle_byte(static_cast<uint8_t>(c));
    }
  }
  dec.handle_byte('q');
}

void Grid::put(uint8_t byte) {
  if (sixel_grid.decoder) {
    sixel_grid.decoder->handle_byte(byte);
    should_render = false;
    return;
  }
  if (!ui_component_bytes) return;
  if (ui_component_bytes->size() >= MAX_UI_COMPONENT_BYTES) {
    spdlog::error("UI component description longer than {} bytes, dropped", MAX_UI_COMPONENT_BYTES);
    ui_component_bytes.reset();
    return;
  }
  ui_component_bytes->push_back(byte);
}

void Grid::unhook() {
  if (sixel_grid.decoder) {
    finish_sixel();
  } else if (ui_component_bytes) {
    finish_ui_component();
  }
  should_render = true;
}

void Grid::finish_sixel() {
  SixelDecoder dec = std::move(*sixel_grid.decoder);
  sixel_grid.decoder.reset();
  const auto cs = sixel_grid.cell_size();
  if (!cs || !dec.started()) return;
  const size_t col = sixel_display_mode ? 0 : cursor.x;
  const size_t line = sixel_display_mode ? 0 : cursor.y;
  auto image = dec.finish();
  PixelRect rect{col * cs->width, static_cast<Line>((line + lines_above.size()) * cs->height),
                 image ? image->width : 0, image ? image->height : 0};
  sixel_grid.reap_covered(rect);
  if (!image) return;
  const size_t image_height = image->height;
  sixel_grid.place(rect, std::move(*image));
  if (!sixel_display_mode && cs->height > 0) {
    const size_t feeds = (image_height + cs->height - 1) / cs->height;
    for (size_t i = 0; i < feeds; ++i) add_canonical_line();
  }
  output_buffer.update_all_lines();
}

void Grid::finish_ui_component() {
  std::vector<uint8_t> bytes = std::move(*ui_component_bytes);
  ui_component_bytes.reset();
  auto parsed = parse_ui_component(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parsed.request) {
    spdlog::error("{}", parsed.error);
    return;
  }
  if (!ui_renderer) {
    spdlog::error("no renderer for UI component {}", parsed.request->name);
    return;
  }
  const std::string text = ui_renderer(*parsed.request, style, settings.arrow_fonts);
  VtParser parser;
  parser.advance(text, *this);
}

}  // namespace korrin::panes

// Operating-system commands: titles, palette and default colours, directory
// reports, hyperlinks, clipboard and notifications.
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "panes/grid.hpp"
#include "panes/marrowick_functions.hpp"

namespace korrin::panes {

namespace {

std::string_view as_text(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

std::string terminator_text(Terminator t) { return t == Terminator::Bel ? "\x07" : "\x1b\\"; }

// A palette index: 1 to 3 decimal digits, at most 255.
std::optional<uint8_t> palette_index(std::string_view s) {
  if (s.empty() || s.size() > 3) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 255) return std::nullopt;
  return static_cast<uint8_t>(v);
}

std::string join_valid_utf8(const std::vector<Bytes>& params, size_t from) {
  std::string out;
  bool first = true;
  for (size_t i = from; i < params.size(); ++i) {
    std::string_view p = as_text(params[i]);
    if (!is_valid_utf8(p)) continue;
    if (!first) out += ';';
    out += p;
    first = false;
  }
  return out;
}

// Cuts at a character boundary so a cut title stays valid UTF-8.
std::string cut_title(std::string s) {
  if (s.size() <= Grid::MAX_TITLE_BYTES) return s;
  size_t end = Grid::MAX_TITLE_BYTES;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}

std::string trim_whitespace(std::string s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::optional<AnsiCode> parse_colour_spec(std::string_view colour_text) {
  if (colour_text.size() > 1 && colour_text[0] == '#') return parse_legacy_color(colour_text.substr(1));
  if (colour_text.size() > 4 && colour_text.substr(0, 4) == "rgb:") return parse_rgb_color(colour_text.substr(4));
  return std::nullopt;
}

}  // namespace

void Grid::osc_dispatch(const std::vector<Bytes>& params, bool bell_terminated) {
  osc_command(params, bell_terminated);
  note_changes();
}

void Grid::osc_command(const std::vector<Bytes>& params, bool bell_terminated) {
  if (params.empty() || params[0].empty()) return;
  const Terminator t = bell_terminated ? Terminator::Bel : Terminator::St;
  const std::string_view cmd = as_text(params[0]);
  const bool has_p1 = params.size() > 1;
  const bool has_p2 = params.size() > 2;

  if (cmd == "0" || cmd == "2") {
    if (has_p1) title = cut_title(trim_whitespace(join_valid_utf8(params, 1)));
  } else if (cmd == "4") {
    if (has_p1) osc_palette(params, t);
  } else if (cmd == "7") {
    if (has_p1) {
      if (auto path = parse_osc7_path(as_text(params[1]))) cwd_report = std::move(*path);
    }
  } else if (cmd == "8") {
    if (has_p2) osc_hyperlink(params);
  } else if (cmd == "10" || cmd == "11") {
    if (has_p1) osc_dynamic_colours(params, t);
  } else if (cmd == "12" || cmd == "112") {
  } else if (cmd == "50") {
    if (has_p1) {
      std::string_view p1 = as_text(params[1]);
      if (p1.size() >= 13 && p1.substr(0, 12) == "CursorShape=") {
        switch (p1[12]) {
          case '0': cursor.shape = CursorShape::Block; break;
          case '1': cursor.shape = CursorShape::Beam; break;
          case '2': cursor.shape = CursorShape::Underscore; break;
          default: break;
        }
      }
    }
  } else if (cmd == "52") {
    if (has_p2) {
      std::string_view data = as_text(params[2]);
      if (data != "?") {
        auto decoded = decode_base64(data);
        if (decoded && is_valid_utf8(*decoded)) clipboard_update = std::move(*decoded);
      }
    }
  } else if (cmd == "99") {
    if (has_p1) {
      std::string payload = join_valid_utf8(params, 1);
      if (!payload.empty()) notifications.emplace_back(std::move(payload), terminator_text(t));
    }
  } else if (cmd == "104") {
    osc_palette_reset(params);
  } else if (cmd == "110") {
    pane_default_foreground.reset();
    output_buffer.update_all_lines();
  } else if (cmd == "111") {
    pane_default_background.reset();
    output_buffer.update_all_lines();
  } else if (settings.debug) {
    std::vector<std::vector<uint8_t>> lists;
    for (auto p : params) lists.emplace_back(p.begin(), p.end());
    spdlog::warn("Unhandled osc: {}", lists);
  }
}

void Grid::osc_palette(const std::vector<Bytes>& params, Terminator t) {
  for (size_t i = 1; i + 1 < params.size(); i += 2) {
    auto index = palette_index(as_text(params[i]));
    if (!index) continue;
    std::string_view colour_text = as_text(params[i + 1]);
    std::optional<AnsiCode> colour;
    if (!colour_text.empty() && colour_text[0] == '#') {
      colour = parse_legacy_color(colour_text.substr(1));
    } else if (colour_text.size() >= 4 && colour_text.substr(0, 4) == "rgb:") {
      colour = parse_rgb_color(colour_text.substr(4));
    }
    if (colour) {
      if (!palette_changes) palette_changes.emplace();
      (*palette_changes)[*index] = *colour;
    } else if (!colour_text.empty() && colour_text[0] == '?') {
      add_query(HostQuery{HostQuery::Kind::PaletteRegister, *index, t});
    }
  }
}

void Grid::osc_palette_reset(const std::vector<Bytes>& params) {
  if (params.size() == 1) {
    palette_changes.reset();
    return;
  }
  for (size_t i = 1; i < params.size(); ++i) {
    auto index = palette_index(as_text(params[i]));
    if (index && palette_changes) (*palette_changes)[*index].reset();
  }
}

void Grid::osc_dynamic_colours(const std::vector<Bytes>& params, Terminator t) {
  unsigned number = as_text(params[0]) == "10" ? 10 : 11;
  for (size_t i = 1; i < params.size(); ++i, ++number) {
    std::string_view colour_text = as_text(params[i]);
    if (colour_text == "?") {
      if (number > 11) continue;
      const auto& current = number == 10 ? pane_default_foreground : pane_default_background;
      if (current) {
        add_reply(fmt::format("\x1b]{};{}{}", number, osc_color_reply_body((*current)[0], (*current)[1], (*current)[2]),
                              terminator_text(t)));
      } else {
        add_query(HostQuery{number == 10 ? HostQuery::Kind::DefaultForeground : HostQuery::Kind::DefaultBackground, 0, t});
      }
      continue;
    }
    auto colour = parse_colour_spec(colour_text);
    if (!colour) continue;
    std::array<uint8_t, 3> rgb{colour->a, colour->b, colour->c};
    if (number == 10) pane_default_foreground = rgb;
    if (number == 11) pane_default_background = rgb;
    output_buffer.update_all_lines();
  }
}

void Grid::osc_hyperlink(const std::vector<Bytes>& params) {
  std::string_view p1 = as_text(params[1]);
  std::string_view uri = as_text(params[2]);
  spdlog::debug("dispatching osc8, params: {}, uri: {}", lossy_utf8(p1), lossy_utf8(uri));
  LinkMark mark;
  if (uri.empty()) {
    mark = LinkMark::close();
  } else if (is_valid_utf8(uri)) {
    std::optional<std::string> id;
    size_t start = 0;
    while (start <= p1.size()) {
      size_t colon = p1.find(':', start);
      std::string_view part = p1.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
      if (part.size() >= 3 && part.substr(0, 3) == "id=") {
        if (is_valid_utf8(part.substr(3))) id = std::string(part.substr(3));
        break;
      }
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    mark = LinkMark::open(link_handler->add(Link{std::string(uri), std::move(id)}));
  }
  cursor.pending_styles.update_link(mark);
}

void Grid::push_current_title_to_stack() {
  if (title_stack.size() > MAX_TITLE_STACK) title_stack.erase(title_stack.begin());
  if (!title) return;
  title_stack.push_back(*title);
  size_t total = 0;
  for (const auto& t : title_stack) total += t.size();
  size_t drop = 0;
  while (total > MAX_TITLE_STACK_BYTES && drop + 1 < title_stack.size()) total -= title_stack[drop++].size();
  title_stack.erase(title_stack.begin(), title_stack.begin() + static_cast<std::ptrdiff_t>(drop));
}

void Grid::pop_title_from_stack() {
  if (title_stack.empty()) return;
  title = std::move(title_stack.back());
  title_stack.pop_back();
}

}  // namespace korrin::panes

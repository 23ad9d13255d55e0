#include "output/output.hpp"

#include <spdlog/spdlog.h>

namespace korrin::output {

using panes::AnsiCode;
using panes::AnsiKind;
using panes::LinkMark;
using panes::LinkState;

Output::Output()
    : sixel_image_store(std::make_shared<panes::SixelImageStore>()),
      character_cell_size(std::make_shared<std::optional<panes::SizeInPixels>>()) {}

Output::Output(panes::SharedImageStore image_store, panes::SharedCellSize cell_size, bool styled_underlines_,
               bool osc8_hyperlinks_)
    : sixel_image_store(std::move(image_store)),
      character_cell_size(std::move(cell_size)),
      styled_underlines(styled_underlines_),
      osc8_hyperlinks(osc8_hyperlinks_) {
  if (!sixel_image_store) sixel_image_store = std::make_shared<panes::SixelImageStore>();
  if (!character_cell_size) character_cell_size = std::make_shared<std::optional<panes::SizeInPixels>>();
}

void Output::add_clients(const std::set<ClientId>& clients, std::shared_ptr<panes::LinkHandler> handler,
                         std::optional<FloatingPanesStack> stack) {
  link_handler = std::move(handler);
  floating_panes_stack = std::move(stack);
  for (ClientId c : clients) character_chunks[c] = {};
}

Status Output::add_character_chunks_to_client(ClientId client, std::vector<CharacterChunk> chunks,
                                              std::optional<size_t> z_index) {
  auto it = character_chunks.find(client);
  if (it == character_chunks.end()) return Ok();
  if (!floating_panes_stack) {
    for (auto& c : chunks) it->second.push_back(std::move(c));
    return Ok();
  }
  auto visible = floating_panes_stack->visible_character_chunks(std::move(chunks), z_index);
  if (!visible) {
    return Err(std::move(visible.error()).context("failed to add character chunks for client " +
                                                  std::to_string(client)));
  }
  for (auto& c : *visible) it->second.push_back(std::move(c));
  return Ok();
}

void Output::add_sixel_image_chunks_to_client(ClientId client, std::vector<SixelImageChunk> chunks,
                                              std::optional<size_t> z_index) {
  if (!character_cell_size || !character_cell_size->has_value()) return;
  const auto cell = **character_cell_size;
  if (floating_panes_stack) {
    chunks = floating_panes_stack->visible_sixel_image_chunks(std::move(chunks), z_index, cell.height, cell.width);
  }
  auto& list = sixel_chunks[client];
  for (auto& c : chunks) list.push_back(c);
}

bool Output::has_pending_output() const {
  for (const auto& [c, l] : pre_vte_instructions)
    if (!l.empty()) return true;
  for (const auto& [c, l] : post_vte_instructions)
    if (!l.empty()) return true;
  for (const auto& [c, l] : character_chunks)
    if (!l.empty()) return true;
  for (const auto& [c, l] : sixel_chunks)
    if (!l.empty()) return true;
  return false;
}

Result<std::map<ClientId, std::string>> Output::serialize() {
  auto r = serialize_all(std::nullopt, std::nullopt);
  if (!r) return Err(std::move(r.error()).context("failed to serialize output to clients"));
  return r;
}

Result<std::map<ClientId, std::string>> Output::serialize_with_size_constraints(Size client_size, Size screen_size) {
  auto r = serialize_all(client_size, screen_size);
  if (!r) return Err(std::move(r.error()).context("failed to serialize output to clients with size constraints"));
  return r;
}

Result<std::map<ClientId, std::string>> Output::serialize_all(std::optional<Size> constraint,
                                                              std::optional<Size> screen) {
  std::map<ClientId, std::string> result;
  auto chunks = std::move(character_chunks);
  character_chunks.clear();
  for (auto& [client, list] : chunks) {
    std::string out;
    if (auto pre = pre_vte_instructions.find(client); pre != pre_vte_instructions.end()) {
      for (const auto& s : pre->second) out += s;
      pre_vte_instructions.erase(pre);
    }
    if (constraint && screen && (screen->rows < constraint->rows || screen->cols < constraint->cols)) {
      // Clear what lies outside the screen's own area on a larger terminal.
      for (size_t i = 0; i < screen->rows; ++i) {
        out += "\x1b[" + std::to_string(i + 1) + ";" + std::to_string(screen->cols + 1) + "H\x1b[m\x1b[K";
      }
      out += "\x1b[" + std::to_string(screen->rows + 1) + ";1H\x1b[m\x1b[J";
    }
    auto images = sixel_chunks.find(client);
    auto body = serialize_chunks(list, images == sixel_chunks.end() ? nullptr : &images->second, link_handler.get(),
                                 sixel_image_store.get(), styled_underlines, osc8_hyperlinks, constraint);
    if (!body) return Err(std::move(body.error()));
    out += *body;
    if (auto post = post_vte_instructions.find(client); post != post_vte_instructions.end()) {
      for (const auto& s : post->second) out += s;
      post_vte_instructions.erase(post);
    }
    if (constraint && cursor_position &&
        (cursor_position->second >= constraint->rows || cursor_position->first >= constraint->cols)) {
      out += "\x1b[?25l";
    }
    result.emplace(client, std::move(out));
  }
  return result;
}

void vte_goto_instruction(size_t x, size_t y, std::string& out) {
  out += "\x1b[";
  out += std::to_string(y + 1);
  out += ';';
  out += std::to_string(x + 1);
  out += "H\x1b[m";
}

CharacterStyles unknown_styles(bool styled_underlines) {
  CharacterStyles s;
  s.styled_underlines = styled_underlines;
  return s;
}

namespace {

bool highlight_contains(const panes::HighlightSelection& h, Line row, size_t column) {
  auto [start, end] = h.selection.sorted();
  if (start.line < row && row < end.line) return true;
  if (start.line == end.line) return row == start.line && start.column <= column && column < end.column;
  if (row == start.line) return column >= start.column;
  if (row == end.line) return column < end.column;
  return false;
}

CharacterStyles styles_for_cell(const CharacterChunk& chunk, const TerminalCharacter& ch, size_t column) {
  CharacterStyles s = ch.styles.get();
  for (const auto& h : chunk.highlights) {
    if (!highlight_contains(h, static_cast<Line>(chunk.y), column)) continue;
    if (h.background) s.bg = *h.background;
    if (h.foreground) s.fg = *h.foreground;
    if (h.bold) s.bold = AnsiCode::set();
    if (h.italic) s.italic = AnsiCode::set();
    if (h.underline) s.underline = AnsiCode::underline();
    break;
  }
  if (s.fg.is_reset_or_absent() && chunk.default_foreground) s.fg = *chunk.default_foreground;
  if (s.bg.is_reset_or_absent() && chunk.default_background) s.bg = *chunk.default_background;
  return s;
}

void write_link(const LinkMark& mark, panes::LinkHandler& handler, std::string& out) {
  if (mark.state == LinkState::Close) {
    out += "\x1b]8;;\x1b\\";
    return;
  }
  if (mark.state != LinkState::Open) return;
  if (const panes::Link* link = handler.find(mark.key)) {
    out += "\x1b]8;id=";
    out += link->id.value_or("");
    out += ';';
    out += link->uri;
    out += "\x1b\\";
  } else if (handler.report_missing_once(mark.key)) {
    spdlog::warn("attempted to output osc8 link start, but id: {} was not found! (further occurrences of this id "
                 "are suppressed)",
                 mark.key);
  }
}

}  // namespace

void write_changed_styles(CharacterStyles& current, const CharacterStyles& next,
                          const panes::PaletteChanges* palette_overrides, panes::LinkHandler* link_handler,
                          bool osc8_hyperlinks, std::string& out) {
  if (next == current && !palette_overrides) return;
  CharacterStyles diff;
  if (next == CharacterStyles::reset_styles()) {
    const bool own = current.styled_underlines;
    current = CharacterStyles::make_reset(own);
    diff = current;
  } else {
    diff.styled_underlines = current.styled_underlines;
    auto pick = [](const AnsiCode& cur, const AnsiCode& nxt) { return nxt == cur ? AnsiCode{} : nxt; };
    diff.fg = pick(current.fg, next.fg);
    diff.bg = pick(current.bg, next.bg);
    diff.ul_color = pick(current.ul_color, next.ul_color);
    diff.strike = pick(current.strike, next.strike);
    diff.hidden = pick(current.hidden, next.hidden);
    diff.reverse = pick(current.reverse, next.reverse);
    diff.blink_slow = pick(current.blink_slow, next.blink_slow);
    diff.blink_fast = pick(current.blink_fast, next.blink_fast);
    diff.underline = pick(current.underline, next.underline);
    diff.bold = pick(current.bold, next.bold);
    diff.dim = pick(current.dim, next.dim);
    diff.italic = pick(current.italic, next.italic);
    const LinkMark& c = current.link;
    const LinkMark& n = next.link;
    if (c.state == LinkState::Absent) {
      diff.link = n;
    } else if ((c.state == LinkState::Close && n.state == LinkState::Close) ||
               (c.state == LinkState::Open && n.state == LinkState::Open && c.key == n.key)) {
      diff.link = LinkMark{};
    } else {
      diff.link = n;
    }
    const bool own = current.styled_underlines;
    current = next;
    current.styled_underlines = own;
    if (palette_overrides) {
      if (diff.fg.kind == AnsiKind::Indexed && (*palette_overrides)[diff.fg.a]) diff.fg = *(*palette_overrides)[diff.fg.a];
      if (diff.bg.kind == AnsiKind::Indexed && (*palette_overrides)[diff.bg.a]) diff.bg = *(*palette_overrides)[diff.bg.a];
    }
  }
  diff.write_sgr(out);
  if (osc8_hyperlinks && link_handler) write_link(diff.link, *link_handler, out);
}

namespace {

// Writes one chunk's characters from a fresh style state; stops at `limit`
// columns when given.
void write_characters(const CharacterChunk& chunk, std::optional<size_t> limit, panes::LinkHandler* link_handler,
                      bool styled_underlines, bool osc8_hyperlinks, std::string& out) {
  CharacterStyles current = unknown_styles(styled_underlines);
  const panes::PaletteChanges* overrides = chunk.palette_changes ? &*chunk.palette_changes : nullptr;
  size_t column = chunk.x;
  for (const auto& ch : chunk.characters) {
    if (limit && column + ch.width > *limit) break;
    CharacterStyles s = styles_for_cell(chunk, ch, column);
    write_changed_styles(current, s, overrides, link_handler, osc8_hyperlinks, out);
    panes::append_utf8(out, ch.character);
    column += ch.width;
  }
}

}  // namespace

Result<std::string> serialize_chunks(const std::vector<CharacterChunk>& chunks,
                                     const std::vector<SixelImageChunk>* images, panes::LinkHandler* link_handler,
                                     panes::SixelImageStore* image_store, bool styled_underlines,
                                     bool osc8_hyperlinks, std::optional<Size> size_constraint) {
  std::string out;
  std::optional<size_t> limit;
  if (size_constraint) limit = size_constraint->cols;
  for (const auto& chunk : chunks) {
    if (size_constraint && (chunk.y >= size_constraint->rows || chunk.x >= size_constraint->cols)) continue;
    vte_goto_instruction(chunk.x, chunk.y, out);
    write_characters(chunk, limit, link_handler, styled_underlines, osc8_hyperlinks, out);
  }
  if (images && image_store && image_store->size() > 0) {
    std::string image_text;
    for (const auto& img : *images) {
      if (size_constraint && (img.line >= size_constraint->rows || img.column >= size_constraint->cols)) continue;
      const panes::PixelRect rect{img.image_x, img.image_y, img.image_width, img.image_height};
      const std::string* encoded = image_store->serialised(img.image_id, rect);
      if (!encoded) continue;
      vte_goto_instruction(img.column, img.line, image_text);
      image_text += *encoded;
    }
    if (!image_text.empty()) {
      out += "\x1b[s";
      out += image_text;
      out += "\x1b[u";
    }
  }
  return out;
}

std::string serialize_rows(const std::vector<panes::Row>& rows, bool styled_underlines,
                           std::optional<Size> size_constraint) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (size_constraint && (i >= size_constraint->rows || size_constraint->cols == 0)) continue;
    CharacterChunk chunk;
    chunk.characters = rows[i].columns;
    chunk.y = i;
    out += "\n\r";
    std::optional<size_t> limit;
    if (size_constraint) limit = size_constraint->cols;
    write_characters(chunk, limit, nullptr, styled_underlines, false, out);
  }
  return out;
}

}  // namespace korrin::output

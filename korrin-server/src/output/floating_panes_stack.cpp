#include "output/floating_panes_stack.hpp"

#include <algorithm>

#include "panes/terminal_character.hpp"

namespace korrin::output {

using panes::CharacterChunk;
using panes::SixelImageChunk;
using panes::TerminalCharacter;

namespace {

size_t chunk_width(const CharacterChunk& chunk) {
  size_t w = 0;
  for (const auto& c : chunk.characters) w += c.width;
  return w;
}

std::string chunk_text(const CharacterChunk& chunk) {
  std::string s;
  for (const auto& c : chunk.characters) panes::append_utf8(s, c.character);
  return s;
}

std::string optional_debug(std::optional<size_t> v) {
  return v ? "Some(" + std::to_string(*v) + ")" : std::string("None");
}

std::string dimension_debug(const Dimension& d) {
  std::string rule = d.constraint.is_fixed() ? "Fixed(" + std::to_string(d.constraint.fixed) + ")"
                                             : "Percent(" + std::to_string(d.constraint.percent) + ")";
  return "Dimension { constraint: " + rule + ", inner: " + std::to_string(d.inner) + " }";
}

}  // namespace

std::string FloatingPanesStack::debug() const {
  std::string s = "FloatingPanesStack {\n    layers: [\n";
  for (const auto& g : layers) {
    s += "        PaneGeom { x: " + std::to_string(g.x) + ", y: " + std::to_string(g.y) +
         ", rows: " + dimension_debug(g.rows) + ", cols: " + dimension_debug(g.cols) +
         ", stacked: " + optional_debug(g.stacked) + ", is_pinned: " + (g.is_pinned ? "true" : "false") +
         " },\n";
  }
  s += "    ],\n}";
  return s;
}

std::vector<TerminalCharacter> drain_by_width(CharacterChunk& chunk, size_t width) {
  std::vector<TerminalCharacter> taken;
  size_t cells = 0;
  size_t i = 0;
  auto& chars = chunk.characters;
  std::vector<TerminalCharacter> remainder_prefix;
  while (i < chars.size() && cells < width) {
    const TerminalCharacter& c = chars[i];
    if (cells + c.width <= width) {
      taken.push_back(c);
      cells += c.width;
      ++i;
      continue;
    }
    // Straddles the boundary: neither side can show half of it.
    const size_t pad = c.width > 0 ? c.width - 1u : 0u;
    for (size_t k = 0; k < pad; ++k) {
      taken.push_back(TerminalCharacter::empty());
      remainder_prefix.push_back(TerminalCharacter::empty());
    }
    ++i;
    break;
  }
  chars.erase(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(i));
  chars.insert(chars.begin(), remainder_prefix.begin(), remainder_prefix.end());
  return taken;
}

Result<std::pair<std::vector<TerminalCharacter>, std::vector<TerminalCharacter>>> cut_middle_out(
    const CharacterChunk& chunk, size_t start, size_t end) {
  const auto& chars = chunk.characters;
  std::optional<std::vector<TerminalCharacter>> left, right;
  size_t total = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const size_t before = total;
    total += chars[i].width;
    if (!left && total >= start) {
      if (total == start) {
        left.emplace(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(i + 1));
      } else {
        left.emplace(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(i));
        for (size_t k = before; k < start; ++k) left->push_back(TerminalCharacter::empty());
      }
    }
    if (!right && total >= end) {
      right.emplace();
      for (size_t k = end; k < total; ++k) right->push_back(TerminalCharacter::empty());
      right->insert(right->end(), chars.begin() + static_cast<std::ptrdiff_t>(i + 1), chars.end());
      break;
    }
  }
  if (!left || !right) {
    return Err(Error::msg("failed to adjust middle segment (from " + std::to_string(start) + " to " +
                          std::to_string(end) + ") for wide chars: '" + chunk_text(chunk) + "'"));
  }
  return std::pair{std::move(*left), std::move(*right)};
}

Result<std::vector<CharacterChunk>> FloatingPanesStack::visible_character_chunks(std::vector<CharacterChunk> chunks,
                                                                                 std::optional<size_t> z_index) const {
  std::vector<CharacterChunk> result;
  std::vector<CharacterChunk>& work = chunks;
  const size_t first_layer = z_index.value_or(0);
  while (!work.empty()) {
    CharacterChunk chunk = std::move(work.back());
    work.pop_back();
    bool dropped = false;
    for (size_t k = first_layer; k < layers.size(); ++k) {
      const PaneGeom& g = layers[k];
      const size_t top = g.y;
      const size_t bottom = g.rows.inner > 0 ? g.y + g.rows.inner - 1 : g.y;
      const size_t left = g.x;
      const size_t right = g.cols.inner > 0 ? g.x + g.cols.inner - 1 : g.x;
      const size_t w = chunk_width(chunk);
      const size_t cl = chunk.x;
      const size_t cr = w > 0 ? cl + w - 1 : cl;
      if (top <= chunk.y && chunk.y <= bottom) {
        if (left <= cl && right >= cr) {
          chunk.characters.clear();
        } else if (left <= cl && cl <= right && right < cr) {
          drain_by_width(chunk, right + 1 - cl);
          chunk.x = right + 1;
        } else if (cl < left && left <= cr && cr <= right) {
          chunk.characters = drain_by_width(chunk, left - cl);
        } else if (cl < left && right < cr) {
          auto parts = cut_middle_out(chunk, left - cl, right + 1 - cl);
          if (!parts) {
            return Err(std::move(parts.error())
                           .context("failed to cut middle out of character chunk")
                           .context("failed to remove covered parts from floating panes: " + debug())
                           .context("failed to determine visible character chunks at z-index " +
                                    optional_debug(z_index)));
          }
          CharacterChunk left_part;
          left_part.characters = std::move(parts->first);
          left_part.x = chunk.x;
          left_part.y = chunk.y;
          left_part.highlights = chunk.highlights;
          left_part.palette_changes = chunk.palette_changes;
          left_part.default_foreground = chunk.default_foreground;
          left_part.default_background = chunk.default_background;
          work.push_back(std::move(left_part));
          chunk.characters = std::move(parts->second);
          chunk.x = right + 1;
        }
      }
      if (chunk.characters.empty()) {
        dropped = true;
        break;
      }
    }
    if (!dropped) result.push_back(std::move(chunk));
  }
  return result;
}

std::vector<SixelImageChunk> FloatingPanesStack::visible_sixel_image_chunks(std::vector<SixelImageChunk> chunks,
                                                                           std::optional<size_t> z_index,
                                                                           size_t cell_height,
                                                                           size_t cell_width) const {
  using I = long long;
  const I h = static_cast<I>(std::max<size_t>(cell_height, 1));
  const I w = static_cast<I>(std::max<size_t>(cell_width, 1));
  auto round_up = [](I v, I unit) { return (v + unit - 1) / unit * unit; };
  auto between = [](I lo, I v, I hi) { return lo <= v && v <= hi; };
  for (size_t k = z_index.value_or(0); k < layers.size(); ++k) {
    const PaneGeom& g = layers[k];
    const I rows = static_cast<I>(g.rows.inner), cols = static_cast<I>(g.cols.inner);
    const I pT = h * static_cast<I>(g.y);
    const I pB = h * (static_cast<I>(g.y) + std::max<I>(rows - 1, 0));
    const I pL = w * static_cast<I>(g.x);
    const I pR = w * (static_cast<I>(g.x) + std::max<I>(cols - 1, 0));
    const I pane_height = rows > 0 ? h * rows : h;
    std::vector<SixelImageChunk> next;
    for (const SixelImageChunk& c : chunks) {
      const I H = round_up(static_cast<I>(c.image_height), h);
      const I W = round_up(static_cast<I>(c.image_width), w);
      const I T = h * static_cast<I>(c.line);
      const I B = T + H;
      const I L = w * static_cast<I>(c.column);
      const I Rt = L + W;
      const bool vertically_inside = pT <= T && B <= pB;
      const bool left_inside = between(L, pL, Rt);
      const bool right_inside = between(L, pR, Rt);
      const bool overlaps_horizontally = left_inside || (pL <= L && Rt <= pR) || right_inside;
      if (vertically_inside && pL <= L && Rt <= pR) continue;
      const bool overlaps_vertically = between(T, pT, B) || vertically_inside || between(T, pB, B);
      auto piece = [&](I column, I line, I image_x, I image_y, I width, I height) {
        SixelImageChunk p = c;
        p.column = static_cast<size_t>(column);
        p.line = static_cast<size_t>(line);
        p.image_x = static_cast<size_t>(image_x);
        p.image_y = static_cast<Line>(image_y);
        p.image_width = static_cast<size_t>(std::max<I>(width, 0));
        p.image_height = static_cast<size_t>(std::max<I>(height, 0));
        next.push_back(p);
      };
      const size_t before = next.size();
      const I cx = static_cast<I>(c.column), cy = static_cast<I>(c.line);
      const I ix = static_cast<I>(c.image_x), iy = static_cast<I>(c.image_y);
      if (between(T, pT, B) && overlaps_horizontally) piece(cx, cy, ix, iy, W, pT - T);
      if (overlaps_horizontally && between(T, pB, B)) piece(cx, pB / h + 1, ix, iy + (pB - T) + h, W, H - (pB - T) - h);
      const I side_line = std::max(cy, pT / h);
      const I side_image_y = iy + std::max<I>(pT - T, 0);
      const I side_height = std::min(pT > T ? std::max<I>(H - (pT - T), 0) : H, pane_height);
      if (left_inside && overlaps_vertically) piece(cx, side_line, ix, side_image_y, W - (Rt - pL), side_height);
      if (right_inside && overlaps_vertically) {
        piece(pR / w + 1, side_line, ix + (pR - L) + w, side_image_y, W - (pR - L) - w, side_height);
      }
      if (next.size() == before) next.push_back(c);
    }
    chunks = std::move(next);
  }
  return chunks;
}

}  // namespace korrin::output

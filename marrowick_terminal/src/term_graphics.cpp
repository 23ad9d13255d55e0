// Inline images: the DCS entry points for sixel, placing decoded images on
// the grid, and the graphics attribute query.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "graphics_protocols.hpp"

namespace marrowick_terminal {

void Term::dcs_hook(const vte_graphics::Params& params, std::span<const std::uint8_t> intermediates, bool ignore,
                    char32_t action) {
  if (action == U'q' && intermediates.empty()) {
    auto palette = std::move(graphics_.sixel_shared_palette);
    graphics_.sixel_shared_palette.reset();
    protocols_->sixel_parser.emplace(params, std::move(palette));
    return;
  }
  spdlog::debug("[unhandled hook] params={}, ints: {}, ignore: {}, action: {}", params.to_string(),
                std::string(intermediates.begin(), intermediates.end()), ignore, static_cast<char>(action));
}

void Term::dcs_put(std::uint8_t byte) {
  auto& parser = protocols_->sixel_parser;
  if (!parser) {
    spdlog::debug("[unhandled put] byte={}", byte);
    return;
  }
  if (auto error = parser->put(byte)) {
    spdlog::warn("Failed to parse Sixel data: {}", graphics::sixel::error_text(*error));
    parser.reset();
  }
}

void Term::dcs_unhook() {
  auto& slot = protocols_->sixel_parser;
  if (!slot) {
    spdlog::debug("[unhandled dcs_unhook]");
    return;
  }
  graphics::sixel::Parser parser = std::move(*slot);
  slot.reset();
  auto result = std::move(parser).finish();
  if (auto* error = std::get_if<graphics::sixel::Error>(&result)) {
    spdlog::warn("Failed to parse Sixel data: {}", graphics::sixel::error_text(*error));
    return;
  }
  auto& [data, palette] = std::get<0>(result);
  insert_graphic(std::move(data), std::move(palette), graphics::SixelSource{}, true);
}

namespace {

bool block_opaque(const graphics::GraphicData& g, std::size_t x0, std::size_t y0, std::size_t cw, std::size_t ch) {
  if (g.color_type != graphics::ColorType::Rgba) return true;
  for (std::size_t y = y0; y < std::min(y0 + ch, g.height); ++y) {
    for (std::size_t x = x0; x < std::min(x0 + cw, g.width); ++x) {
      if (g.pixels[(y * g.width + x) * 4 + 3] != 255) return false;
    }
  }
  return true;
}

}  // namespace

std::shared_ptr<const graphics::TextureRef> Term::insert_graphic(graphics::GraphicData graphic,
                                                                 std::optional<std::vector<Rgb>> palette,
                                                                 graphics::GraphicSource source, bool move_cursor) {
  if (palette) {
    if (mode_ & mode::SIXEL_PRIV_PALETTE) {
      palette.reset();
    } else {
      graphics_.sixel_shared_palette = std::move(palette);
    }
  }
  if (graphic.width == 0 || graphic.height == 0 || graphic.width > graphics::sixel::MAX_SIZE ||
      graphic.height > graphics::sixel::MAX_SIZE) {
    return nullptr;
  }
  const graphics::GraphicId id = graphics_.next_id();
  graphic.id = id;
  const auto cw = static_cast<std::size_t>(graphics_.cell_width());
  const auto ch = static_cast<std::size_t>(graphics_.cell_height());
  if (cw == 0 || ch == 0) return nullptr;
  const std::size_t rows = (graphic.height + ch - 1) / ch;
  const std::size_t cells_per_row = (graphic.width + cw - 1) / cw;
  const bool display_mode = mode_ & mode::SIXEL_DISPLAY;
  const Column start_col = display_mode ? 0 : cursor().point.column;
  const Line start_line = display_mode ? 0 : cursor().point.line;
  const bool transparent = graphic.color_type == graphics::ColorType::Rgba && !graphic.is_opaque;

  std::vector<graphics::GraphicId> same_size;
  if (!transparent && start_col < columns()) {
    const Cell& start = (*grid_)[Point{start_line, start_col}];
    if (start.extra && start.extra->graphics) {
      for (const auto& piece : *start.extra->graphics) {
        const auto& t = piece.texture();
        if (t && t->width == graphic.width && t->height == graphic.height && t->cell_height == ch) {
          same_size.push_back(t->id);
        }
      }
    }
  }

  auto texture = std::make_shared<graphics::TextureRef>();
  texture->source = source;
  texture->texture_operations = graphics_.texture_operations();
  texture->id = id;
  texture->cell_height = ch;
  texture->width = static_cast<std::uint16_t>(graphic.width);
  texture->height = static_cast<std::uint16_t>(graphic.height);

  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t offset_y = r * ch;
    Line line = cursor().point.line;
    if (display_mode) {
      if (r >= screen_lines()) break;
      line = static_cast<Line>(r);
    }
    Row& row = (*grid_)[line];
    std::size_t done = 0;
    for (Column c = start_col; c < columns() && done < cells_per_row; ++c, ++done) {
      const std::size_t offset_x = (c - start_col) * cw;
      graphics::GraphicCell piece(texture, static_cast<std::uint16_t>(offset_x), static_cast<std::uint16_t>(offset_y));
      Cell& cell = row[c];
      std::vector<graphics::GraphicCell> list;
      if (cell.extra && cell.extra->graphics && !cell.extra->graphics->empty()) {
        // Pieces of a block no other cell shares are moved, so keeping them
        // queues no clearing of their texture blocks.
        std::vector<graphics::GraphicCell> old =
            cell.extra.use_count() == 1 ? std::move(*cell.extra->graphics) : *cell.extra->graphics;
        const bool all_same = !same_size.empty() && std::all_of(old.begin(), old.end(), [&](const auto& p) {
          return p.texture() && std::find(same_size.begin(), same_size.end(), p.texture()->id) != same_size.end();
        });
        bool replace = false;
        if (all_same) {
          replace = true;
        } else if (offset_x + cw >= graphic.width || offset_y + ch >= graphic.height) {
          replace = false;
        } else if (!transparent) {
          replace = true;
        } else {
          replace = block_opaque(graphic, offset_x, offset_y, cw, ch);
        }
        if (!replace) {
          list = std::move(old);
          while (list.size() >= MAX_GRAPHIC_PIECES) list.erase(list.begin());
        }
      }
      list.push_back(std::move(piece));
      Cell fresh = cursor().template_cell;
      fresh.flags |= flags::GRAPHICS;
      fresh.extra = fresh.extra ? std::make_shared<CellExtra>(*fresh.extra) : std::make_shared<CellExtra>();
      fresh.extra->graphics = std::move(list);
      cell = std::move(fresh);
    }
    damage_cell(line, 0, last_column());
    if (!display_mode && offset_y + ch < graphic.height) linefeed();
  }

  if (move_cursor) {
    if (mode_ & mode::SIXEL_CURSOR_TO_THE_RIGHT) {
      move_forward(cells_per_row);
    } else if (!display_mode) {
      linefeed();
      carriage_return();
    }
  }
  graphics_.queue_upload(std::move(graphic));
  return texture;
}

void Term::graphics_attribute(std::uint16_t pi, std::uint16_t pa) {
  std::string reply;
  switch (pi) {
    case 1:
      if (pa == 1 || pa == 4) reply = "\x1b[?1;0;1024S";
      else if (pa == 2 || pa == 3) reply = "\x1b[?1;3S";
      else reply = "\x1b[?1;2S";
      break;
    case 2:
      if (pa == 1) {
        auto f = std::make_shared<std::function<std::string(WindowSize)>>([](WindowSize s) {
          const auto w = std::min<std::uint16_t>(static_cast<std::uint16_t>(s.num_cols * s.cell_width), 4096);
          const auto h = std::min<std::uint16_t>(static_cast<std::uint16_t>(s.num_lines * s.cell_height), 4096);
          return fmt::format("\x1b[?2;0;{};{}S", w, h);
        });
        send(event::TextAreaSizeRequest{std::move(f)});
        return;
      }
      if (pa == 4) reply = "\x1b[?2;0;4096;4096S";
      else if (pa == 2 || pa == 3) reply = "\x1b[?2;3S";
      else reply = "\x1b[?2;2S";
      break;
    default: reply = fmt::format("\x1b[?{};1S", pi); break;
  }
  send(event::PtyWrite{std::move(reply)});
}

}  // namespace marrowick_terminal

// Kitty graphics commands arriving as APC strings: dispatch, placement,
// deletion from the grid and replies.
#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "graphics_protocols.hpp"

namespace marrowick_terminal {
namespace {

using namespace graphics::kitty;

}  // namespace

void Term::apc_start() { protocols_->kitty.apc.start(); }
void Term::apc_put(std::uint8_t byte) { protocols_->kitty.apc.put(byte); }

namespace {

void send_response(Term& term, std::uint8_t quiet, std::uint32_t id, const std::optional<std::string>& error) {
  if (id == 0) return;
  std::string reply;
  if (!error) {
    if (quiet != 0) return;
    reply = ok_response(id);
  } else {
    if (quiet == 2) return;
    reply = error_response(id, "EINVAL", *error);
  }
  spdlog::trace("[kitty] response: {}", reply);
  term.send(event::PtyWrite{std::move(reply)});
}

}  // namespace

std::optional<std::string> Term::place_kitty_image(std::uint32_t id, const KittyCommand& cmd) {
  const KittyImage* image = protocols_->kitty.get_image(id);
  if (!image) return "image id=" + std::to_string(id) + " not found in storage";
  auto prepared = prepare_placement(image->graphic, cmd, static_cast<std::size_t>(graphics_.cell_width()),
                                    static_cast<std::size_t>(graphics_.cell_height()));
  if (auto* e = std::get_if<std::string>(&prepared)) return *e;
  Pixels pixels = std::move(std::get<Pixels>(prepared));
  if (cmd.X != 0 || cmd.Y != 0) {
    if (std::size_t(cmd.X) + pixels.width > 4096 || std::size_t(cmd.Y) + pixels.height > 4096) {
      return std::string("pixel offsets exceed the maximum graphic dimensions");
    }
    pixels = apply_pixel_offsets(std::move(pixels), cmd.X, cmd.Y);
  }
  graphics::GraphicData data;
  data.width = pixels.width;
  data.height = pixels.height;
  data.color_type = graphics::ColorType::Rgba;
  data.pixels = std::move(pixels.rgba);
  data.is_opaque = false;
  const Point saved = cursor().point;
  auto texture = insert_graphic(std::move(data), std::nullopt, graphics::KittySource{id, cmd.p, cmd.z}, true);
  if (texture) protocols_->kitty.note_placed(texture);
  if (cmd.C == 1) cursor().point = saved;
  return std::nullopt;
}

void Term::kitty_delete(DeleteTarget target, const KittyCommand& cmd) {
  auto& state = protocols_->kitty;
  const Column x0 = cmd.x != 0 ? cmd.x - 1 : cursor().point.column;
  const Line y0 = cmd.y != 0 ? static_cast<Line>(cmd.y - 1) : cursor().point.line;
  const auto number_id = cmd.I != 0 ? state.resolve_number(cmd.I) : std::nullopt;
  const std::size_t kind = static_cast<std::size_t>(target) / 2;
  auto matches = [&](const graphics::KittySource& k, Point p) {
    switch (kind) {
      case 0: return true;
      case 1: return k.image_id == cmd.i && (cmd.p == 0 || k.placement_id == cmd.p);
      case 2: return number_id && k.image_id == *number_id;
      case 3: return p == cursor().point;
      case 4: return false;
      case 5: return k.placement_id == cmd.p && (cmd.i == 0 || k.image_id == cmd.i);
      case 6: return p.column == x0;
      case 7: return p.line == y0;
      case 8: return p.column == x0 && p.line == y0;
      case 9: return p.column == x0 && p.line == y0 && k.z_index == cmd.z;
      default: return k.z_index == cmd.z;
    }
  };
  std::set<graphics::GraphicId> doomed;
  // Nothing to strip while no kitty graphic lives on the grid: the scans of
  // a long history are skipped.
  const bool scan = state.any_placed();
  for (Line l = top_line(); scan && l <= bottom_line(); ++l) {
    const Row& row = (*grid_)[l];
    for (Column c = 0; c < columns(); ++c) {
      const Cell& cell = row[c];
      if (!cell.extra || !cell.extra->graphics) continue;
      for (const auto& piece : *cell.extra->graphics) {
        const auto& t = piece.texture();
        if (!t) continue;
        if (const auto* k = std::get_if<graphics::KittySource>(&t->source); k && matches(*k, {l, c})) doomed.insert(t->id);
      }
    }
  }
  if (!doomed.empty()) {
    for (Line l = top_line(); l <= bottom_line(); ++l) {
      Row& row = (*grid_)[l];
      bool touched = false;
      for (Column c = 0; c < columns(); ++c) {
        const Cell& peek = std::as_const(row)[c];
        if (!peek.extra || !peek.extra->graphics) continue;
        const auto& list = *peek.extra->graphics;
        const bool any = std::any_of(list.begin(), list.end(),
                                     [&](const auto& p) { return p.texture() && doomed.count(p.texture()->id); });
        if (!any) continue;
        Cell& cell = row.cells_raw()[c];
        // Edit an unshared block in place so the pieces kept queue nothing.
        auto extra = cell.extra.use_count() == 1 ? cell.extra : std::make_shared<CellExtra>(*cell.extra);
        auto& pieces = *extra->graphics;
        pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                    [&](const auto& p) { return p.texture() && doomed.count(p.texture()->id); }),
                     pieces.end());
        if (pieces.empty()) {
          extra->graphics.reset();
          cell.flags &= static_cast<Flags>(~flags::GRAPHICS);
        }
        cell.extra = std::move(extra);
        touched = true;
      }
      if (touched && l >= 0) damage_cell(l, 0, last_column());
    }
    graphics_.drop_pending_if([&](const auto& g) { return doomed.count(g.id) > 0; });
  }
  state.remove(target, cmd);
}

void Term::apc_end() {
  auto& state = protocols_->kitty;
  auto parsed = state.apc.finish();
  if (!parsed) return;
  KittyCommand cmd = std::move(*parsed);
  spdlog::debug("[kitty] command: action={}, id={}, fmt={}, medium={}, more={}, payload_len={}", action_name(cmd.action),
                cmd.i, format_name(cmd.format), medium_name(cmd.medium), cmd.more, cmd.payload.size());
  if (cmd.more) {
    auto bytes = decode_chunk_payload(cmd.medium != Medium::Direct, cmd.payload);
    if (!state.loading) {
      spdlog::trace("[kitty] starting chunked transfer, first chunk: {} decoded bytes", bytes.size());
      state.loading = KittyLoadingImage{std::move(cmd), std::move(bytes)};
    } else if (state.loading->data.size() + bytes.size() > MAX_PAYLOAD_BYTES) {
      spdlog::warn("[kitty] chunked transfer exceeds {} bytes; dropping it", MAX_PAYLOAD_BYTES);
      state.loading.reset();
    } else {
      state.loading->data.insert(state.loading->data.end(), bytes.begin(), bytes.end());
      spdlog::trace("[kitty] chunk appended, total decoded: {} bytes", state.loading->data.size());
    }
    return;
  }
  if (state.loading) {
    KittyLoadingImage loading = std::move(*state.loading);
    state.loading.reset();
    auto bytes = decode_chunk_payload(loading.command.medium != Medium::Direct, cmd.payload);
    loading.data.insert(loading.data.end(), bytes.begin(), bytes.end());
    cmd = finalize_chunked(std::move(loading));
  }
  const std::vector<std::uint8_t> payload = cmd.payload;
  switch (cmd.action) {
    case Action::Transmit:
    case Action::TransmitAndDisplay: {
      const std::uint32_t reply_id = cmd.action == Action::Transmit ? cmd.i : (cmd.i != 0 ? cmd.i : cmd.I);
      auto decoded = decode_payload(cmd, payload);
      if (auto* e = std::get_if<DecodeError>(&decoded)) {
        send_response(*this, cmd.quiet, reply_id, e->text);
        return;
      }
      const std::uint32_t id = state.resolve_or_assign_id(cmd);
      state.store_image(id, std::move(std::get<graphics::GraphicData>(decoded)));
      if (cmd.action == Action::Transmit) {
        spdlog::debug("[kitty] stored image id={}", id);
        send_response(*this, cmd.quiet, reply_id, std::nullopt);
        return;
      }
      spdlog::debug("[kitty] stored image id={}, placing on grid", id);
      send_response(*this, cmd.quiet, reply_id, place_kitty_image(id, cmd));
      return;
    }
    case Action::Query: {
      const std::uint32_t id = cmd.i > 1 ? cmd.i : 1;
      if (!payload.empty()) {
        auto decoded = decode_payload(cmd, payload);
        if (auto* e = std::get_if<DecodeError>(&decoded)) {
          std::string reply = error_response(id, "EINVAL", e->text);
          spdlog::trace("[kitty] query error response: {}", reply);
          send(event::PtyWrite{std::move(reply)});
          return;
        }
      }
      std::string reply = ok_response(id);
      spdlog::trace("[kitty] query response: {}", reply);
      send(event::PtyWrite{std::move(reply)});
      return;
    }
    case Action::Display: {
      std::optional<std::uint32_t> id;
      if (cmd.i != 0) {
        id = cmd.i;
      } else if (cmd.I != 0) {
        id = state.resolve_number(cmd.I);
      }
      if (!id) return;
      send_response(*this, cmd.quiet, cmd.i, place_kitty_image(*id, cmd));
      return;
    }
    case Action::Delete: {
      const DeleteTarget target = cmd.delete_target.value_or(DeleteTarget::All);
      spdlog::debug("[kitty] delete: {}, image_id={}, image_number={}", delete_target_name(target), cmd.i, cmd.I);
      kitty_delete(target, cmd);
      return;
    }
    case Action::TransmitFrame:
      send_response(*this, cmd.quiet, cmd.i, load_animation_frame(state, cmd, payload));
      return;
    case Action::AnimationControl: control_animation(state, cmd); return;
    case Action::ComposeFrames: send_response(*this, cmd.quiet, cmd.i, compose_frames(state, cmd)); return;
  }
}

const graphics::kitty::KittyState& Term::kitty_state() { return protocols_->kitty; }

}  // namespace marrowick_terminal

#include "screen_forwarding.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>

#include "panes/marrowick_functions.hpp"

namespace korrin::screen {

namespace {

std::string terminator(panes::Terminator t) { return t == panes::Terminator::Bel ? "\x07" : "\x1b\\"; }

std::string theme_reply(HostTerminalThemeMode mode) {
  return mode == HostTerminalThemeMode::Dark ? "\x1b[?997;1n" : "\x1b[?997;2n";
}

std::string channel(uint8_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(c) * 257u);
  return buf;
}

std::string color_answer(int number, const std::array<uint8_t, 3>& rgb, panes::Terminator t) {
  return "\x1b]" + std::to_string(number) + ";rgb:" + channel(rgb[0]) + "/" + channel(rgb[1]) + "/" +
         channel(rgb[2]) + terminator(t);
}

std::optional<std::array<uint8_t, 3>> parse_hash_colour(std::string_view text) {
  if (text.empty() || text.front() != '#') return std::nullopt;
  auto code = panes::parse_legacy_color(text.substr(1));
  if (!code || code->kind != panes::AnsiKind::Rgb) return std::nullopt;
  return std::array<uint8_t, 3>{code->a, code->b, code->c};
}

}  // namespace

std::string HostQueryForwarder::query_bytes(const HostQuery& q) {
  switch (q.kind) {
    case HostQuery::Kind::TextAreaPixelSize: return "\x1b[14t";
    case HostQuery::Kind::CharacterCellPixelSize: return "\x1b[16t";
    case HostQuery::Kind::DefaultForeground: return "\x1b]10;?" + terminator(q.terminator);
    case HostQuery::Kind::DefaultBackground: return "\x1b]11;?" + terminator(q.terminator);
    case HostQuery::Kind::PaletteRegister:
      return "\x1b]4;" + std::to_string(q.index) + ";?" + terminator(q.terminator);
    case HostQuery::Kind::ColorPaletteMode: return {};
  }
  return {};
}

std::optional<std::string> HostQueryForwarder::answer_from_state(
    const HostQuery& q, std::optional<HostTerminalThemeMode> theme_mode) const {
  switch (q.kind) {
    case HostQuery::Kind::TextAreaPixelSize:
      if (!pixel_dimensions_.text_area_size) return std::nullopt;
      return "\x1b[4;" + std::to_string(pixel_dimensions_.text_area_size->height) + ";" +
             std::to_string(pixel_dimensions_.text_area_size->width) + "t";
    case HostQuery::Kind::CharacterCellPixelSize:
      if (!pixel_dimensions_.character_cell_size) return std::nullopt;
      return "\x1b[6;" + std::to_string(pixel_dimensions_.character_cell_size->height) + ";" +
             std::to_string(pixel_dimensions_.character_cell_size->width) + "t";
    case HostQuery::Kind::DefaultForeground:
      if (!foreground_) return std::nullopt;
      return color_answer(10, *foreground_, q.terminator);
    case HostQuery::Kind::DefaultBackground:
      if (!background_) return std::nullopt;
      return color_answer(11, *background_, q.terminator);
    case HostQuery::Kind::PaletteRegister: {
      auto it = color_registers_.find(q.index);
      if (it == color_registers_.end()) return std::nullopt;
      return "\x1b]4;" + std::to_string(q.index) + ";" + it->second + terminator(q.terminator);
    }
    case HostQuery::Kind::ColorPaletteMode:
      if (!theme_mode) return std::nullopt;
      return theme_reply(*theme_mode);
  }
  return std::nullopt;
}

std::pair<uint32_t, std::string> HostQueryForwarder::dispatch(const Pending& p) {
  pending_[p.token] = {p.pane, p.query};
  in_flight_ = p.token;
  return {p.token, query_bytes(p.query)};
}

ForwardEffects HostQueryForwarder::on_query(PaneId pane, HostQuery query,
                                            std::optional<HostTerminalThemeMode> theme_mode) {
  ForwardEffects fx;
  if (query.kind == HostQuery::Kind::ColorPaletteMode) {
    if (pane.is_plugin()) return fx;
    if (theme_mode) {
      fx.resume = {pane, theme_reply(*theme_mode)};
    } else {
      spdlog::debug(
          "CSI ?996n received but host_terminal_theme_mode is unknown; dropping (the report carries only 1=dark and 2=light)");
      // The screen resumes the pane only when it is paused.
      fx.resume = {pane, std::string()};
    }
    return fx;
  }
  const uint32_t token = next_token_;
  next_token_ = next_token_ == UINT32_MAX ? 1 : next_token_ + 1;
  Pending p{pane, token, query};
  if (in_flight_) {
    queued_.push_back(p);
  } else {
    fx.dispatch = dispatch(p);
  }
  return fx;
}

ForwardEffects HostQueryForwarder::on_reply(uint32_t token, std::string reply) {
  ForwardEffects fx;
  fx.render = true;
  if (!in_flight_ || *in_flight_ != token) {
    spdlog::debug("Dropping stale forwarded reply (token={}, in-flight={}, len={} bytes)", token,
                  in_flight_ ? std::to_string(*in_flight_) : std::string("None"), reply.size());
    return fx;
  }
  auto it = pending_.find(token);
  if (it != pending_.end()) {
    auto [pane, query] = it->second;
    pending_.erase(it);
    if (pane.is_plugin()) {
      spdlog::warn("Discarding host reply for plugin pane (token={}); plugins do not forward CSI/OSC queries", token);
    } else if (!reply.empty()) {
      fx.resume = {pane, std::move(reply)};
    } else {
      fx.resume = {pane, answer_from_state(query, std::nullopt).value_or(std::string())};
    }
  }
  in_flight_.reset();
  if (!queued_.empty()) {
    Pending next = queued_.front();
    queued_.pop_front();
    fx.dispatch = dispatch(next);
  }
  return fx;
}

void HostQueryForwarder::record_pixel_dimensions(const PixelDimensions& d) {
  if (d.text_area_size) pixel_dimensions_.text_area_size = d.text_area_size;
  if (d.character_cell_size) pixel_dimensions_.character_cell_size = d.character_cell_size;
}

void HostQueryForwarder::record_foreground(std::string_view text) {
  if (auto c = parse_hash_colour(text)) foreground_ = c;
}

void HostQueryForwarder::record_background(std::string_view text) {
  if (auto c = parse_hash_colour(text)) background_ = c;
}

}  // namespace korrin::screen

// Carrying the terminal queries of panes to a client's host terminal, one at
// a time for the whole session, and answering from what clients reported
// when the host stays silent. The screen executes the effects.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "client_to_server_msg.hpp"
#include "data/pane_id.hpp"
#include "data/permissions.hpp"
#include "panes/grid.hpp"

namespace korrin::screen {

using panes::HostQuery;

// What the screen must do after the forwarder saw an event.
struct ForwardEffects {
  // Send the query to the host under this token and arm the 1-second timer.
  std::optional<std::pair<uint32_t, std::string>> dispatch;
  // Hand this reply (possibly empty) to the pane and let it run again.
  std::optional<std::pair<PaneId, std::string>> resume;
  bool render = false;
};

class HostQueryForwarder {
 public:
  ForwardEffects on_query(PaneId pane, HostQuery query, std::optional<HostTerminalThemeMode> theme_mode);
  ForwardEffects on_reply(uint32_t token, std::string reply);

  void record_pixel_dimensions(const PixelDimensions& dimensions);
  void record_foreground(std::string_view text);
  void record_background(std::string_view text);
  void record_color_register(uint8_t index, std::string text) { color_registers_[index] = std::move(text); }

  // The bytes the host terminal is asked.
  static std::string query_bytes(const HostQuery& query);
  // An answer from recorded state, none when the value is not known.
  std::optional<std::string> answer_from_state(const HostQuery& query,
                                               std::optional<HostTerminalThemeMode> theme_mode) const;

  std::optional<uint32_t> in_flight() const { return in_flight_; }
  size_t queued() const { return queued_.size(); }
  void set_next_token_for_tests(uint32_t t) { next_token_ = t; }
  const PixelDimensions& pixel_dimensions() const { return pixel_dimensions_; }
  const std::optional<std::array<uint8_t, 3>>& foreground() const { return foreground_; }
  const std::optional<std::array<uint8_t, 3>>& background() const { return background_; }
  const std::map<uint8_t, std::string>& color_registers() const { return color_registers_; }

 private:
  struct Pending {
    PaneId pane;
    uint32_t token;
    HostQuery query;
  };
  std::pair<uint32_t, std::string> dispatch(const Pending& p);

  uint32_t next_token_ = 1;
  std::optional<uint32_t> in_flight_;
  std::deque<Pending> queued_;
  std::map<uint32_t, std::pair<PaneId, HostQuery>> pending_;
  PixelDimensions pixel_dimensions_;
  std::optional<std::array<uint8_t, 3>> foreground_, background_;
  std::map<uint8_t, std::string> color_registers_;
};

}  // namespace korrin::screen

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vte_graphics/ansi.hpp"
#include "vte_graphics/parser.hpp"

namespace vte_graphics::ansi {

using SyncClock = std::chrono::steady_clock;

// State that outlives one parse call.
struct ProcessorState {
  std::optional<SyncClock::time_point> sync_deadline;
  std::optional<char32_t> preceding_char;
};

// Translates parser callbacks into Handler operations.
class Performer final : public Perform {
 public:
  Performer(ProcessorState& state, Handler& handler) : state_(state), handler_(handler) {}

  void print(char32_t c) override;
  void print_ascii(const std::uint8_t* s, std::size_t n) override;
  void execute(std::uint8_t byte) override;
  void hook(const Params& params, std::span<const std::uint8_t> intermediates, bool ignore, char32_t action) override;
  void put(std::uint8_t byte) override { handler_.dcs_put(byte); }
  void unhook() override { handler_.dcs_unhook(); }
  void osc_dispatch(std::span<const std::span<const std::uint8_t>> params, bool bell_terminated) override;
  void csi_dispatch(const Params& params, std::span<const std::uint8_t> intermediates, bool ignore,
                    char32_t action) override;
  void esc_dispatch(std::span<const std::uint8_t> intermediates, bool ignore, std::uint8_t byte) override;
  void apc_start() override { handler_.apc_start(); }
  void apc_put(std::uint8_t byte) override { handler_.apc_put(byte); }
  void apc_end() override { handler_.apc_end(); }
  bool terminated() override { return terminated_; }

 private:
  ProcessorState& state_;
  Handler& handler_;
  bool terminated_ = false;
};

// Feeds the shell's output to a Handler, holding back the bytes of a
// synchronized update until it ends.
class Processor {
 public:
  static constexpr std::size_t SYNC_BUFFER_CAPACITY = 0x200000;
  static constexpr std::size_t SYNC_BYTES_LIMIT = 0x1FFFFE;
  static constexpr std::chrono::milliseconds SYNC_UPDATE_TIMEOUT{150};

  Processor();

  void advance(Handler& handler, std::span<const std::uint8_t> bytes);
  std::optional<SyncClock::time_point> sync_timeout() const { return state_.sync_deadline; }
  void stop_sync(Handler& handler) { stop_sync_internal(handler, std::nullopt); }
  std::size_t sync_bytes_count() const { return sync_buffer_.size(); }

 private:
  std::size_t advance_sync(Handler& handler, std::span<const std::uint8_t> bytes);
  void stop_sync_internal(Handler& handler, std::optional<std::size_t> offset);

  ProcessorState state_;
  Parser parser_;
  std::vector<std::uint8_t> sync_buffer_;
};

}  // namespace vte_graphics::ansi

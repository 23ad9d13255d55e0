#pragma once
// One run of the terminal over arbitrary bytes: parser, state and graphics
// together, as the shell would drive them. Shared by the libFuzzer target
// and the corpus replay in the ordinary test suite.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "marrowick_terminal/dump.hpp"
#include "marrowick_terminal/term.hpp"
#include "vte_graphics/processor.hpp"

namespace marrowick_terminal::fuzz {

struct DiscardingListener : event::EventListener {
  void send_event(event::Event) override {}
};

// The first three bytes choose the screen size and the history; the rest is
// output from the shell, fed in two parts with a resize between them. Broken
// invariants stop the run hard so the fuzzer records the input.
inline void drive_terminal(std::span<const std::uint8_t> input) {
  if (input.size() < 3) return;
  const std::size_t lines = 1 + input[0] % 24, columns = 1 + input[1] % 80, history = input[2] * 4u;
  input = input.subspan(3);
  TermOptions options;
  options.scrolling_history = history;
  Term term(options, SizeInfo{lines, columns, 8.0f, 16.0f}, std::make_shared<DiscardingListener>());
  vte_graphics::ansi::Processor processor;
  const std::size_t half = input.size() / 2;
  processor.advance(term, input.first(half));
  (void)term.graphics().take_queues();
  term.resize(SizeInfo{1 + columns % 13, 1 + lines * 3 % 90, 8.0f, 16.0f});
  processor.advance(term, input.subspan(half));
  const Point cursor = term.grid().cursor.point;
  if (cursor.line < 0 || static_cast<std::size_t>(cursor.line) >= term.screen_lines() ||
      cursor.column >= term.columns() ||
      term.grid().total_lines() != term.screen_lines() + term.history_size()) {
    __builtin_trap();
  }
  (void)grid_to_json(term.grid());
  (void)term.graphics().take_queues();
}

}  // namespace marrowick_terminal::fuzz

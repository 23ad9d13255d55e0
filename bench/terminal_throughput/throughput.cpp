#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "marrowick_terminal/term.hpp"
#include "vte_graphics/processor.hpp"

namespace {

using namespace marrowick_terminal;

std::string ascii_text(std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += "The quick brown fox jumps over the lazy dog 0123456789\r\n";
  return out;
}

std::string styled_text(std::size_t bytes) {
  std::string out;
  int i = 0;
  while (out.size() < bytes) {
    out += "\x1b[" + std::to_string(31 + i % 7) + ";1mword\x1b[0m \x1b[38;2;10;20;30mcolour\x1b[m \xe4\xb8\xad\xe6\x96\x87\r\n";
    ++i;
  }
  return out;
}

void run(benchmark::State& state, const std::string& input) {
  TermOptions options;
  options.scrolling_history = 10000;
  Term term(options, SizeInfo{50, 200, 8.0f, 16.0f}, nullptr);
  vte_graphics::ansi::Processor processor;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  for (auto _ : state) processor.advance(term, bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Kitty deletes arriving while 10k lines of history hold no image: each must
// cost next to nothing, not a scan of the whole history.
void BM_KittyDeletesOverHistory(benchmark::State& state) {
  TermOptions options;
  options.scrolling_history = 10000;
  Term term(options, SizeInfo{50, 200, 8.0f, 16.0f}, nullptr);
  vte_graphics::ansi::Processor processor;
  const std::string fill = ascii_text(12000 * 56);
  processor.advance(term, {reinterpret_cast<const std::uint8_t*>(fill.data()), fill.size()});
  std::string deletes;
  for (int i = 0; i < 6500; ++i) deletes += "\x1b_Ga=d\x1b\\";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(deletes.data()), deletes.size());
  for (auto _ : state) processor.advance(term, bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * deletes.size()));
}

void BM_AsciiText(benchmark::State& state) { run(state, ascii_text(1 << 20)); }
void BM_StyledText(benchmark::State& state) { run(state, styled_text(1 << 20)); }

}  // namespace

BENCHMARK(BM_AsciiText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyledText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KittyDeletesOverHistory)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

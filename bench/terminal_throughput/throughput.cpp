// Feeds plain and styled text through the terminal core and, on the same
// 50x200 screen with the same streams, through libvterm with its screen
// layer; after the runs it prints bytes per second of each and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef HY_BENCH_VTERM
#include <vterm.h>
#endif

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

const std::string& ascii_stream() {
  static const std::string s = ascii_text(1 << 20);
  return s;
}
const std::string& styled_stream() {
  static const std::string s = styled_text(1 << 20);
  return s;
}

void BM_AsciiText(benchmark::State& state) { run(state, ascii_stream()); }
void BM_StyledText(benchmark::State& state) { run(state, styled_stream()); }

#ifdef HY_BENCH_VTERM
void run_vterm(benchmark::State& state, const std::string& input) {
  VTerm* vt = vterm_new(50, 200);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) vterm_input_write(vt, input.data(), input.size());
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
void BM_VtermAsciiText(benchmark::State& state) { run_vterm(state, ascii_stream()); }
void BM_VtermStyledText(benchmark::State& state) { run_vterm(state, styled_stream()); }
#endif

// Prints as usual and, at the end, the ratio of each stream's time in
// libvterm to its time here, from this one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        seconds_[r.benchmark_name()] = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::pair<const char*, const char*> pairs[] = {{"BM_AsciiText", "BM_VtermAsciiText"},
                                                         {"BM_StyledText", "BM_VtermStyledText"}};
    for (const auto& [ours, theirs] : pairs) {
      const auto a = seconds_.find(ours), b = seconds_.find(theirs);
      if (a == seconds_.end() || b == seconds_.end() || a->second <= 0) continue;
      std::printf("ratio %-14s libvterm/terminal: %6.2fx\n", ours + 3, b->second / a->second);
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

BENCHMARK(BM_AsciiText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyledText)->Unit(benchmark::kMillisecond);
#ifdef HY_BENCH_VTERM
BENCHMARK(BM_VtermAsciiText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtermStyledText)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_KittyDeletesOverHistory)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

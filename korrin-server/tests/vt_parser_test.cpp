#include <gtest/gtest.h>

#include "panes/vt_parser.hpp"

namespace korrin::panes {
namespace {

// Records every callback as text.
struct Recorder : VtPerformer {
  std::string log;
  void print(char32_t c) override { log += "p(" + std::to_string(static_cast<uint32_t>(c)) + ")"; }
  void execute(uint8_t b) override { log += "x(" + std::to_string(b) + ")"; }
  void esc_dispatch(Bytes i, uint8_t f) override {
    log += "esc(" + std::string(i.begin(), i.end()) + "," + static_cast<char>(f) + ")";
  }
  void csi_dispatch(const CsiParams& p, Bytes i, char32_t f) override {
    log += "csi(" + std::string(i.begin(), i.end()) + "," + p.to_string() + "," + static_cast<char>(f) + ")";
  }
  void osc_dispatch(const std::vector<Bytes>& params, bool bel) override {
    log += "osc(";
    for (auto p : params) log += "[" + std::string(p.begin(), p.end()) + "]";
    log += bel ? ",bel)" : ",st)";
  }
  void hook(const CsiParams& p, Bytes i, uint8_t f) override {
    log += "hook(" + std::string(i.begin(), i.end()) + "," + p.to_string() + "," + static_cast<char>(f) + ")";
  }
  void put(uint8_t b) override { log += static_cast<char>(b); }
  void unhook() override { log += "unhook"; }
};

std::string run(std::string_view bytes) {
  Recorder r;
  VtParser p;
  p.advance(bytes, r);
  return r.log;
}

TEST(VtParser, DispatchTable) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"a\n", "p(97)x(10)"},
      {"\x1b[1;2H", "csi(,[[1], [2]],H)"},
      {"\x1b[H", "csi(,[],H)"},
      {"\x1b[;5H", "csi(,[[0], [5]],H)"},
      {"\x1b[38:2::1:2:3m", "csi(,[[38, 2, 0, 1, 2, 3]],m)"},
      {"\x1b[?1049h", "csi(?,[[1049]],h)"},
      {"\x1b[2 q", "csi( ,[[2]],q)"},
      {"\x1b[?2026$p", "csi(?$,[[2026]],p)"},
      {"\x1b[99999m", "csi(,[[65535]],m)"},
      {"\x1b(0", "esc((,0)"},
      {"\x1b" "7", "esc(,7)"},
      {"\x1b]0;title\x07", "osc([0][title],bel)"},
      {"\x1b]8;;http://x\x1b\\", "osc([8][][http://x],st)"},
      {"\x1bPq#0!3~\x1b\\", "hook(,[],q)#0!3~unhook"},
      {"\x1bP1;2|ab\x1b\\", "hook(,[[1], [2]],|)abunhook"},
      {"\x1b[1\x0a" "A", "x(10)csi(,[[1]],A)"},
      {"\x1b[1\x18" "A", "x(24)p(65)"},
      {"\x1b_ignored\x1b\\b", "p(98)"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.input), c.expected) << c.input;
}

TEST(VtParser, ParameterAndIntermediateLimits) {
  std::string many = "\x1b[";
  for (int i = 1; i <= 40; ++i) many += std::to_string(i) + ";";
  many += "m";
  VtParser p;
  struct Count : Recorder {
    size_t values = 0, groups = 0;
    void csi_dispatch(const CsiParams& params, Bytes, char32_t) override {
      values = params.value_count();
      groups = params.size();
    }
  } counter;
  p.advance(many, counter);
  EXPECT_EQ(counter.values, 32u);
  EXPECT_EQ(counter.groups, 32u);
  // Only the first two intermediates are kept; a private marker after the
  // first one spoils the sequence.
  EXPECT_EQ(run("\x1b[?$%p"), "csi(?$,[],p)");
  EXPECT_EQ(run("\x1b[?>1p"), "");
  EXPECT_EQ(run("\x1b#$%8"), "esc(#$,8)");
}

TEST(VtParser, OscKeepsSixteenParametersAndJoinsTheRest) {
  std::string osc = "\x1b]";
  for (int i = 0; i < 18; ++i) osc += std::to_string(i) + ";";
  osc += "end\x07";
  std::string expected = "osc(";
  for (int i = 0; i < 15; ++i) expected += "[" + std::to_string(i) + "]";
  expected += "[151617end],bel)";
  EXPECT_EQ(run(osc), expected);
}

TEST(VtParser, OversizedOscIsDropped) {
  std::string osc = "\x1b]52;c;" + std::string(VtParser::MAX_OSC_BYTES + 10, 'A') + "\x07x";
  EXPECT_EQ(run(osc), "p(120)");
}

TEST(VtParser, Utf8DecodingAndReplacement) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"\xc3\xa9", "p(233)"},
      {"\xe4\xb8\xad", "p(20013)"},
      {"\xf0\x9f\x98\x80", "p(128512)"},
      {"\xff", "p(65533)"},
      {"\xc3" "a", "p(65533)p(97)"},
      {"\xe4\xb8\n", "p(65533)x(10)"},
      {"\xc0\xaf", "p(65533)p(65533)"},
      {"\xed\xa0\x80", "p(65533)p(65533)p(65533)"},
      {"\xe4\xb8\x1b[m", "p(65533)csi(,[],m)"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.input), c.expected) << c.input;
}

TEST(VtParser, SequencesSplitAcrossChunks) {
  Recorder r;
  VtParser p;
  for (char c : std::string("\x1b[12;3H\xe4\xb8\xad\x1b]2;t\x1b\\")) p.advance(std::string_view(&c, 1), r);
  EXPECT_EQ(r.log, "csi(,[[12], [3]],H)p(20013)osc([2][t],st)");
}

}  // namespace
}  // namespace korrin::panes

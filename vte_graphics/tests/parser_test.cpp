#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vte_graphics/parser.hpp"

namespace vte_graphics {
namespace {

// Records every callback as a line of text.
struct Recorder : Perform {
  std::vector<std::string> log;
  void print(char32_t c) override { log.push_back("print " + std::to_string(static_cast<std::uint32_t>(c))); }
  void execute(std::uint8_t b) override { log.push_back("execute " + std::to_string(b)); }
  void csi_dispatch(const Params& p, std::span<const std::uint8_t> ints, bool ignore, char32_t a) override {
    log.push_back("csi " + p.to_string() + " ints=" + std::string(ints.begin(), ints.end()) +
                  (ignore ? " ignore" : "") + " " + static_cast<char>(a));
  }
  void esc_dispatch(std::span<const std::uint8_t> ints, bool ignore, std::uint8_t b) override {
    log.push_back("esc ints=" + std::string(ints.begin(), ints.end()) + (ignore ? " ignore" : "") + " " +
                  static_cast<char>(b));
  }
  void osc_dispatch(std::span<const std::span<const std::uint8_t>> params, bool bell) override {
    std::string s = "osc";
    for (auto p : params) s += " [" + std::string(p.begin(), p.end()) + "]";
    log.push_back(s + (bell ? " bel" : " st"));
  }
  void hook(const Params& p, std::span<const std::uint8_t>, bool, char32_t a) override {
    log.push_back("hook " + p.to_string() + " " + static_cast<char>(a));
  }
  void put(std::uint8_t b) override { log.push_back(std::string("put ") + static_cast<char>(b)); }
  void unhook() override { log.push_back("unhook"); }
  void apc_start() override { log.push_back("apc_start"); }
  void apc_put(std::uint8_t b) override { log.push_back("apc_put " + std::to_string(b)); }
  void apc_end() override { log.push_back("apc_end"); }
};

std::vector<std::string> parse(const std::vector<std::string>& reads) {
  Parser parser;
  Recorder rec;
  for (const auto& r : reads) {
    parser.advance(rec, {reinterpret_cast<const std::uint8_t*>(r.data()), r.size()});
  }
  return rec.log;
}

struct Case {
  const char* name;
  std::vector<std::string> reads;
  std::vector<std::string> expected;
};

TEST(Parser, SequencesTable) {
  std::string many_params = "\x1b[";
  for (int i = 0; i < 32; ++i) many_params += (i ? ";" : "") + std::to_string(i);
  const std::string thirty_two = many_params + "m";
  const std::string thirty_three = many_params + ";1m";
  std::string twenty_params = "\x1b]";
  for (int i = 0; i < 20; ++i) twenty_params += std::to_string(i) + ";";
  twenty_params += "\x07";

  const std::vector<Case> cases = {
      {"private marker alone gives one group", {"\x1b[?h"}, {"csi [0] ints=? h"}},
      {"empty CSI gives one group", {"\x1b[m"}, {"csi [0] ints= m"}},
      {"colon group", {"\x1b[4:3m"}, {"csi [4:3] ints= m"}},
      {"semicolon groups", {"\x1b[38;5;1m"}, {"csi [38;5;1] ints= m"}},
      {"saturated parameter", {"\x1b[99999m"}, {"csi [65535] ints= m"}},
      {"three intermediates set ignore", {"\x1b(((B"}, {"esc ints=(( ignore B"}},
      {"private marker after digit is dropped", {"\x1b[1?mx"}, {"print 120"}},
      {"utf8 split across reads", {"\xe2\x82", "\xac"}, {"print 8364"}},
      {"cut sequence then ascii", {"\xe2\x82", "A"}, {"print 65533", "print 65"}},
      {"cut sequence by escape", {"\xe2\x82\x1b[m"}, {"print 65533", "csi [0] ints= m"}},
      {"lone C1 byte executes", {"\x85"}, {"execute 133"}},
      {"whole C1 character executes", {"\xc2\x85"}, {"execute 133"}},
      {"split C1 character prints", {"\xc2", "\x85"}, {"print 133"}},
      {"DEL prints in text", {"\x7f"}, {"print 127"}},
      {"DEL ignored in CSI", {"\x1b[1\x7fm"}, {"csi [1] ints= m"}},
      {"0x9C does not end OSC", {"\x1b]0;a\x9c" "b\x07"}, {"osc [0] [a\x9c" "b] bel"}},
      {"BEL is APC data", {"\x1b_G\x07\x1b\\"}, {"apc_start", "apc_put 71", "apc_put 7", "apc_end", "esc ints= \\"}},
      {"OSC with ST", {"\x1b]2;x\x1b\\"}, {"osc [2] [x] st", "esc ints= \\"}},
      {"OSC keeps 16 params", {twenty_params},
       {"osc [0] [1] [2] [3] [4] [5] [6] [7] [8] [9] [10] [11] [12] [13] [14] [15] bel"}},
      {"CAN abandons CSI", {"\x1b[1\x18m"}, {"execute 24", "print 109"}},
      {"DCS passthrough", {"\x1bPq#0\x1b\\"}, {"hook [0] q", "put #", "put 0", "unhook", "esc ints= \\"}},
      {"lone invalid byte becomes replacement", {"a\xff" "b"}, {"print 97", "print 65533", "print 98"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.reads), c.expected) << c.name;
  }
  const auto ok = parse({thirty_two});
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].find("ignore"), std::string::npos);
  const auto over = parse({thirty_three});
  ASSERT_EQ(over.size(), 1u);
  EXPECT_NE(over[0].find("ignore"), std::string::npos);
}

TEST(Parser, ParamsTextForm) {
  const auto log = parse({"\x1b[38:2:1:2:3;1m"});
  EXPECT_EQ(log, std::vector<std::string>{"csi [38:2:1:2:3;1] ints= m"});
}

}  // namespace
}  // namespace vte_graphics

#include <gtest/gtest.h>

#include <string>
#include <algorithm>
#include <vector>

#include "vte_graphics/processor.hpp"

namespace vte_graphics::ansi {
namespace {

// Records the Handler calls a test cares about as text.
struct Recorder : Handler {
  std::vector<std::string> log;
  void input(char32_t c) override { log.push_back("input " + std::string(1, static_cast<char>(c))); }
  void terminal_attribute(const Attr& a) override { log.push_back("attr " + a.debug()); }
  void goto_(std::int32_t l, std::size_t c) override { log.push_back("goto " + std::to_string(l) + "," + std::to_string(c)); }
  void move_up(std::size_t n) override { log.push_back("up " + std::to_string(n)); }
  void clear_screen(ClearMode m) override { log.push_back("clear_screen " + std::to_string(static_cast<int>(m))); }
  void clear_tabs(TabulationClearMode m) override { log.push_back("clear_tabs " + std::to_string(static_cast<int>(m))); }
  void set_scrolling_region(std::size_t t, std::optional<std::size_t> b) override {
    log.push_back("region " + std::to_string(t) + "," + (b ? std::to_string(*b) : "none"));
  }
  void identify_terminal(std::optional<char> i) override { log.push_back(std::string("identify ") + (i ? *i : '-')); }
  void set_cursor_style(std::optional<CursorStyle> s) override {
    log.push_back("cursor_style " + (s ? std::to_string(static_cast<int>(s->shape)) + (s->blinking ? "b" : "") : "none"));
  }
  void set_cursor_shape(CursorShape s) override { log.push_back("cursor_shape " + std::to_string(static_cast<int>(s))); }
  void set_keyboard_mode(KeyboardModes m, KeyboardModeApply a) override {
    log.push_back("kbd " + std::to_string(m) + "," + std::to_string(static_cast<int>(a)));
  }
  void set_title(std::optional<std::string> t) override { log.push_back("title " + t.value_or("<none>")); }
  void set_color(std::size_t i, Rgb c) override {
    log.push_back("color " + std::to_string(i) + "=" + std::to_string(c.r) + "/" + std::to_string(c.g) + "/" + std::to_string(c.b));
  }
  void dynamic_color_sequence(std::string p, std::size_t i, std::string_view) override {
    log.push_back("query " + p + "," + std::to_string(i));
  }
  void reset_color(std::size_t i) override { log.push_back("reset_color " + std::to_string(i)); }
  void set_hyperlink(std::optional<Hyperlink> h) override {
    log.push_back("link " + (h ? h->id.value_or("<noid>") + "|" + h->uri : std::string("none")));
  }
  void clipboard_store(std::uint8_t s, std::span<const std::uint8_t> d) override {
    log.push_back(std::string("store ") + static_cast<char>(s) + " " + std::string(d.begin(), d.end()));
  }
  void clipboard_load(std::uint8_t s, std::string_view) override { log.push_back(std::string("load ") + static_cast<char>(s)); }
  void osc_unhandled(std::span<const std::span<const std::uint8_t>>, std::string_view) override { log.push_back("osc_unhandled"); }
  void set_private_mode(PrivateMode m) override { log.push_back("set_private " + std::to_string(m.number)); }
  void unset_private_mode(PrivateMode m) override { log.push_back("unset_private " + std::to_string(m.number)); }
  void configure_charset(CharsetIndex i, StandardCharset c) override {
    log.push_back("charset " + std::to_string(static_cast<int>(i)) + "," + std::to_string(static_cast<int>(c)));
  }
  void decaln() override { log.push_back("decaln"); }
};

std::vector<std::string> run(const std::string& bytes) {
  Processor p;
  Recorder r;
  p.advance(r, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return r.log;
}

struct Case {
  std::string input;
  std::vector<std::string> log;
};

TEST(Dispatch, CsiEscOscTable) {
  const std::vector<Case> cases = {
      {"\x1b[0A\x1b[A", {"up 1", "up 1"}},
      {"\x1b[0J\x1b[5J\x1b[3K", {"clear_screen 0"}},
      {"\x1b[0g\x1b[g\x1b[3g", {"clear_tabs 0", "clear_tabs 0", "clear_tabs 1"}},
      {"\x1b[2;3H\x1b[;5H", {"goto 1,2", "goto 0,4"}},
      {"\x1b[3r\x1b[0;0r\x1b[1r", {"region 3,none", "region 1,none", "region 1,none"}},
      {"\x1b[>c\x1b[1c", {"identify >"}},
      {"\x1b[0 q\x1b[ q\x1b[5 q\x1b[7 q", {"cursor_style none", "cursor_style none", "cursor_style 2b"}},
      {"\x1b[=5;2u\x1b[=5;3u\x1b[=5u\x1b[=5;9u\x1b[=37u", {"kbd 5,1", "kbd 5,2", "kbd 5,0", "kbd 5,0", "kbd 5,0"}},
      {"x\x1b[3b", {"input x", "input x", "input x", "input x"}},
      {"\x1b[3b", {}},
      {"\x1b[?5W\x1b[?6W", {}},
      {"\x1b(0\x1b((0\x1b#8", {"charset 0,1", "decaln"}},
      {"\x1b]0;a;b\x1b\\\x1b]2\x1b\\\x1b]0;\x07", {"title a;b", "osc_unhandled", "title "}},
      {"\x1b]4;1;rgb:ff/00/00;2;?\x1b\\", {"color 1=255/0/0", "query 4;2,2"}},
      {"\x1b]4;300;red\x07", {"osc_unhandled"}},
      {"\x1b]12;?;?\x07", {"query 12,258", "osc_unhandled"}},
      {"\x1b]10;?;?\x07", {"query 10,256", "query 11,257"}},
      {"\x1b]8;;x\x07\x1b]8;;\x07\x1b]8;id=a:x=1;u;v\x07", {"link <noid>|x", "link none", "link a|u;v"}},
      {"\x1b]52;;?\x07\x1b]52;p;data\x07", {"load c", "store p data"}},
      {"\x1b]104;x\x07", {"osc_unhandled"}},
      {"\x1b]50;CursorShape=1\x07\x1b]50;CursorShape=3\x07", {"cursor_shape 2", "osc_unhandled"}},
      {"\x1b];x\x07", {}},
      {"\x1b]111\x07", {"reset_color 257"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.input), c.log) << c.input;
  EXPECT_EQ(run("\x1b]104\x07").size(), 256u);
}

TEST(Dispatch, SgrTable) {
  const std::vector<Case> cases = {
      {"\x1b[m\x1b[0m", {"attr Reset", "attr Reset"}},
      {"\x1b[4:0m\x1b[4:3m\x1b[4:9m", {"attr CancelUnderline", "attr Undercurl", "attr Underline"}},
      {"\x1b[38;5;300m\x1b[38;5m", {}},
      {"\x1b[38;2;1;2;3;1m", {"attr Foreground(Spec(Rgb { r: 1, g: 2, b: 3 }))", "attr Bold"}},
      {"\x1b[38;2;300;4m", {"attr Underline"}},
      {"\x1b[58;5;1m\x1b[59m", {"attr UnderlineColor(Indexed(1))", "attr UnderlineColor(None)"}},
      {"\x1b[38:5m", {}},
      {"\x1b[1;22;4;24m", {"attr Bold", "attr CancelBoldDim", "attr Underline", "attr CancelUnderline"}},
      {"\x1b[10m\x1b[26m\x1b[53m", {}},
      {"\x1b[38:2:10:20:30m\x1b[38:2::10:20:30m\x1b[38:2:0:10:20:30m",
       {"attr Foreground(Spec(Rgb { r: 10, g: 20, b: 30 }))", "attr Foreground(Spec(Rgb { r: 10, g: 20, b: 30 }))",
        "attr Foreground(Spec(Rgb { r: 10, g: 20, b: 30 }))"}},
      {"\x1b[38:5:9m\x1b[97;101m", {"attr Foreground(Indexed(9))", "attr Foreground(Named(BrightWhite))",
                                    "attr Background(Named(BrightRed))"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.input), c.log) << c.input;
}

TEST(Colors, XparseAndMath) {
  struct XCase {
    std::string colour_text;
    std::optional<Rgb> rgb;
  };
  const std::vector<XCase> cases = {
      {"#fff", Rgb{0xF0, 0xF0, 0xF0}}, {"#ffffff", Rgb{0xFF, 0xFF, 0xFF}}, {"#123456789", Rgb{0x12, 0x45, 0x78}},
      {"#1234", Rgb{0x10, 0x20, 0x34}}, {"#ab", std::nullopt}, {"#", std::nullopt}, {"#12", std::nullopt},
      {"rgb:f/8/0", Rgb{255, 136, 0}}, {"rgb:ffff/8080/0000", Rgb{255, 128, 0}}, {"rgb:0/0/0", Rgb{0, 0, 0}},
      {"rgb:1/2", std::nullopt}, {"RGB:1/2/3", std::nullopt}, {"rgb:fffff/0/0", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(xparse_color(c.colour_text), c.rgb) << c.colour_text;
  EXPECT_NEAR((Rgb{255, 255, 255}.contrast(Rgb{0, 0, 0})), 21.0, 1e-9);
  EXPECT_NEAR((Rgb{10, 200, 30}.contrast(Rgb{10, 200, 30})), 1.0, 1e-9);
  EXPECT_EQ((Rgb{200, 100, 50} * 1.5f), (Rgb{255, 150, 75}));
  EXPECT_EQ((Rgb{200, 100, 50} * 0.5f), (Rgb{100, 50, 25}));
  EXPECT_EQ((Rgb{200, 100, 50} * -1.0f), (Rgb{0, 0, 0}));
  EXPECT_EQ(Color::make_named(NamedColor::Foreground).to_json(), R"({"Named":"Foreground"})");
  EXPECT_EQ(Color::make_spec({1, 2, 3}).to_json(), R"({"Spec":{"r":1,"g":2,"b":3}})");
}

const std::string BSU = "\x1b[?2026h";
const std::string ESU = "\x1b[?2026l";

std::vector<std::string> feed_reads(Processor& p, Recorder& r, const std::vector<std::string>& reads) {
  for (const auto& s : reads) p.advance(r, {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  return r.log;
}

TEST(SyncUpdate, BuffersUntilEnd) {
  Processor p;
  Recorder r;
  feed_reads(p, r, {BSU + "ab"});
  EXPECT_EQ(r.log, (std::vector<std::string>{"set_private 2026"}));
  EXPECT_TRUE(p.sync_timeout());
  feed_reads(p, r, {"c" + ESU});
  EXPECT_EQ(r.log, (std::vector<std::string>{"set_private 2026", "input a", "input b", "input c", "unset_private 2026",
                                             "unset_private 2026"}));
  EXPECT_FALSE(p.sync_timeout());
}

TEST(SyncUpdate, SplitSequencesAndRestart) {
  Processor p;
  Recorder r;
  feed_reads(p, r, {BSU.substr(0, 4), BSU.substr(4) + "a" + ESU.substr(0, 3), ESU.substr(3)});
  EXPECT_FALSE(p.sync_timeout());
  EXPECT_EQ(r.log.back(), "unset_private 2026");
  EXPECT_NE(std::find(r.log.begin(), r.log.end(), "input a"), r.log.end());

  Processor q;
  Recorder s;
  feed_reads(q, s, {BSU + "a" + ESU + "b" + BSU + "c"});
  EXPECT_TRUE(q.sync_timeout());
  EXPECT_NE(std::find(s.log.begin(), s.log.end(), "input b"), s.log.end());
  EXPECT_EQ(std::find(s.log.begin(), s.log.end(), "input c"), s.log.end());
  q.stop_sync(s);
  EXPECT_NE(std::find(s.log.begin(), s.log.end(), "input c"), s.log.end());
  EXPECT_FALSE(q.sync_timeout());
}

TEST(SyncUpdate, BufferLimitFlushes) {
  Processor p;
  Recorder r;
  feed_reads(p, r, {BSU, std::string(2000000, 'x')});
  EXPECT_EQ(p.sync_bytes_count(), 2000000u);
  feed_reads(p, r, {std::string(100000, 'y')});
  EXPECT_FALSE(p.sync_timeout());
  EXPECT_EQ(p.sync_bytes_count(), 0u);
  EXPECT_EQ(r.log.size(), 1u + 2000000u + 1u + 100000u);
}

TEST(SyncUpdate, ExtendedSequencesNotSeenByScan) {
  Processor p;
  Recorder r;
  feed_reads(p, r, {"\x1b[?2026;25h" "a\x1b[?25;2026l"});
  EXPECT_TRUE(p.sync_timeout());
}

}  // namespace
}  // namespace vte_graphics::ansi

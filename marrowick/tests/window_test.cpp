#include <chrono>
#include <functional>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <xcb/xcb.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "program_shell/window_context.hpp"
#include "renderer/graphics_renderer.hpp"
#include "window/window.hpp"
#include "xvfb.hpp"

// Sanitizer builds: the font configuration library keeps its process-wide
// cache and the GL driver, loaded at run time, keeps allocations of its own.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libGLX_mesa.so\nleak:libGLX.so\nleak:libGL.so\nleak:swrast_dri.so\n"
         "leak:libLLVM\nleak:libglfw.so\nleak:libX11.so\nleak:glfwInit\nleak:glfwCreateWindow\n";
}

// The driver is built without frame pointers, so one of its allocations has
// a stack that no suppression can name (the slow unwinder that would name it
// makes these tests far too slow): leak checks stay off in this test program.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace marrowick {
namespace {

namespace mt = marrowick_terminal;
using Rgb = marrowick_config::Rgb;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto display = testing::Xvfb::start(xvfb_pid_);
    if (!display) GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", (":" + std::to_string(*display)).c_str(), 1);
    std::string error;
    spdlog::set_level(spdlog::level::warn);
    ASSERT_TRUE(window::init_windowing(error)) << error;
    glfw_ = true;
    loaded_.config.font.normal.family = "DejaVu Sans Mono";
    loaded_.config.font.size = 11.25f;
  }
  void TearDown() override {
    ctx_.reset();
    if (glfw_) window::terminate_windowing();
    testing::Xvfb::stop(xvfb_pid_);
  }

  void open(std::vector<std::string> command) {
    cli::WindowOptions options;
    options.terminal_options.command = std::move(command);
    auto ctx = WindowContext::create(1, loaded_, options, queue_);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WindowContext>>(ctx)) << std::get<std::string>(ctx);
    ctx_ = std::move(std::get<0>(ctx));
  }

  // Control+Shift+f starts a backward search.
  void bind_backward_search() {
    marrowick_config::KeyBinding search;
    search.trigger.key = marrowick_config::Key::character("f");
    search.mods = marrowick_config::mods::CONTROL | marrowick_config::mods::SHIFT;
    search.action = marrowick_config::Action::plain(marrowick_config::ActionKind::SearchBackward);
    loaded_.config.keyboard.bindings.push_back(search);
  }

  // Focuses the window, starts the search and types the text; gives the window id.
  std::string search_for(const std::string& text) {
    const std::string id = std::to_string(ctx_->display().window().x11_window());
    EXPECT_EQ(testing::run_program({"xdotool", "windowfocus", "--sync", id}), 0);
    EXPECT_EQ(testing::run_program({"xdotool", "key", "--window", id, "ctrl+shift+f"}), 0);
    EXPECT_EQ(testing::run_program({"xdotool", "type", "--window", id, text}), 0);
    return id;
  }

  std::string selected() {
    auto term = ctx_->terminal().lock();
    return term->selection_to_string().value_or("");
  }

  // Runs the window's loop until the check passes or ten seconds pass.
  bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      glfwWaitEventsTimeout(0.02);
      WindowRequests requests;
      ctx_->handle_window_events(requests);
      for (auto& ev : queue_->drain()) {
        if (auto* t = std::get_if<TerminalEvent>(&ev)) ctx_->handle_terminal_event(std::move(t->event));
      }
      ctx_->draw_if_needed(std::chrono::steady_clock::now());
      if (done()) return true;
    }
    return false;
  }

  void pump_for(std::chrono::milliseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    pump_until([&] { return std::chrono::steady_clock::now() >= end; });
  }

  std::string screen_text() {
    auto term = ctx_->terminal().lock();
    std::string out;
    for (std::size_t l = 0; l < term->screen_lines(); ++l) {
      out += term->line_to_string(static_cast<mt::Line>(l), 0, term->columns() - 1, false);
      out += "\n";
    }
    return out;
  }

  bool screen_contains(const std::string& needle) { return screen_text().find(needle) != std::string::npos; }

  // A pixel of the last captured frame, in window coordinates (y downwards).
  Rgb pixel(int x, int y) {
    const auto& s = ctx_->display().size();
    const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
    if (x < 0 || y < 0 || x >= w || y >= h) return {};
    const std::size_t i = (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
    return Rgb{frame_[i], frame_[i + 1], frame_[i + 2]};
  }

  // Draws a frame and keeps its pixels.
  void draw_now() {
    ctx_->display().capture = &frame_;
    ctx_->draw_if_needed(std::chrono::steady_clock::now(), true);
    ASSERT_FALSE(frame_.empty());
  }

  std::vector<std::uint8_t> frame_;

  pid_t xvfb_pid_ = -1;
  bool glfw_ = false;
  marrowick_config::Loaded loaded_;
  std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>();
  std::unique_ptr<WindowContext> ctx_;
};

TEST_F(WindowTest, GeometryFollowsTheFont) {
  open({"sh", "-c", "sleep 5"});
  const auto& s = ctx_->display().size();
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.height, 600);
  EXPECT_GE(s.cell_width, 1);
  EXPECT_EQ(s.columns, static_cast<std::size_t>(800 / s.cell_width));
  EXPECT_EQ(s.screen_lines, static_cast<std::size_t>(600 / s.cell_height));
  auto term = ctx_->terminal().lock();
  EXPECT_EQ(term->columns(), s.columns);
}

TEST_F(WindowTest, CellColoursReachThePixels) {
  struct Case {
    const char* name;
    const char* print;
    Rgb want;
  } cases[] = {
      {"normal red block", "\\033[31m\\342\\226\\210", {0xac, 0x42, 0x42}},
      {"dim white block", "\\033[2;38;2;255;255;255m\\342\\226\\210", {168, 168, 168}},
      {"palette override", "\\033]4;1;rgb:00/ff/00\\033\\\\\\033[31m\\342\\226\\210", {0, 255, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open({"sh", "-c", std::string("printf '\\033[?25l") + c.print + "\\033[0m\\nREADY'; sleep 10"});
    ASSERT_TRUE(pump_until([&] { return screen_contains("READY"); })) << screen_text();
    draw_now();
    const auto& s = ctx_->display().size();
    const int cw = static_cast<int>(s.cell_width), ch = static_cast<int>(s.cell_height);
    // Every corner of the first cell, and nothing beyond it.
    EXPECT_EQ(pixel(0, 0), c.want);
    EXPECT_EQ(pixel(cw - 1, 0), c.want);
    EXPECT_EQ(pixel(0, ch - 1), c.want);
    EXPECT_EQ(pixel(cw - 1, ch - 1), c.want);
    EXPECT_EQ(pixel(cw, 0), (Rgb{0x18, 0x18, 0x18}));
    EXPECT_EQ(pixel(0, ch), (Rgb{0x18, 0x18, 0x18}));
    ctx_.reset();
  }
}

TEST_F(WindowTest, UnderlineRunsAcrossCellsAndBoxLineFillsItsRow) {
  open({"sh", "-c", "printf '\\033[?25l\\033[4m          \\033[0m\\n\\342\\224\\200\\nREADY'; sleep 10"});
  ASSERT_TRUE(pump_until([&] { return screen_contains("READY"); })) << screen_text();
  draw_now();
  const auto& s = ctx_->display().size();
  const int cw = static_cast<int>(s.cell_width), ch = static_cast<int>(s.cell_height);
  const Rgb fg{0xd8, 0xd8, 0xd8};
  // Find the underline's row in the first cell, then it spans all ten cells.
  int row = -1;
  for (int y = 0; y < ch && row < 0; ++y) {
    if (pixel(0, y) == fg) row = y;
  }
  ASSERT_GE(row, 0);
  for (int x = 0; x < 10 * cw; x += 3) EXPECT_EQ(pixel(x, row), fg) << x;
  EXPECT_NE(pixel(10 * cw + 1, row), fg);
  // The box line: one row of the second line's cell, across the whole cell.
  int lit_rows = 0;
  for (int y = ch; y < 2 * ch; ++y) {
    if (pixel(0, y) == fg) {
      ++lit_rows;
      EXPECT_EQ(pixel(cw - 1, y), fg);
      EXPECT_EQ(y - ch, ch / 2);
    }
  }
  EXPECT_EQ(lit_rows, 1);
}

TEST_F(WindowTest, SixelImagesAreDrawnAsTextures) {
  // 20 x 12 pixels of pure red, then text below it.
  open({"sh", "-c", "printf '\\033[?25l\\033Pq#1;2;100;0;0#1!20~-!20~\\033\\\\\\nREADY'; sleep 10"});
  ASSERT_TRUE(pump_until([&] { return screen_contains("READY"); })) << screen_text();
  draw_now();
  EXPECT_EQ(pixel(0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(19, 11), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(21, 2), (Rgb{0x18, 0x18, 0x18}));
}

TEST_F(WindowTest, TextureStoreDropsUnshownImagesAndKeepsItsBudget) {
  open({"sh", "-c", "sleep 10"});
  ctx_->display().window().make_current();
  auto created = renderer::GraphicsRenderer::create(600 * 1024);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<renderer::GraphicsRenderer>>(created));
  auto& g = *std::get<0>(created);
  auto image = [](std::uint64_t id, std::size_t side) {
    mt::graphics::GraphicData d;
    d.id = id;
    d.width = d.height = side;
    d.pixels.assign(side * side * 4, 0x80);
    return d;
  };
  const auto& size = ctx_->display().size();
  mt::graphics::UpdateQueues q;
  q.pending.push_back(image(1, 4));
  q.pending.push_back(image(2, 4));
  q.remove_queue.push_back(1);
  g.apply(std::move(q), size);
  EXPECT_EQ(g.texture_count(), 1u);
  // Large images push the oldest out before the byte budget is passed.
  const std::size_t side = 256;  // 256 KiB each
  for (std::uint64_t id = 10; id < 13; ++id) {
    mt::graphics::UpdateQueues big;
    big.pending.push_back(image(id, side));
    g.apply(std::move(big), size);
    EXPECT_LE(g.texture_bytes(), 600u * 1024);
  }
  EXPECT_EQ(g.texture_count(), 2u);
}

TEST_F(WindowTest, TypedSearchSelectsTheMatchAndEscapeEndsIt) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not available";
  bind_backward_search();
  open({"sh", "-c", "printf 'alpha\\nbeta gamma\\nREADY'; sleep 10"});
  ASSERT_TRUE(pump_until([&] { return screen_contains("READY"); })) << screen_text();
  const std::size_t lines = ctx_->display().size().screen_lines;
  const std::string id = search_for("gam");
  EXPECT_TRUE(pump_until([&] { return selected() == "gam"; })) << selected();
  // The search bar takes a line from the terminal while it is open.
  EXPECT_EQ(ctx_->display().size().screen_lines, lines - 1);
  ASSERT_EQ(testing::run_program({"xdotool", "key", "--window", id, "Escape"}), 0);
  // Cancelling leaves the match selected and offers it as the primary selection.
  EXPECT_TRUE(pump_until([&] { return ctx_->display().size().screen_lines == lines; }));
  EXPECT_EQ(selected(), "gam");
  clipboard::Clipboard other = clipboard::Clipboard::from_environment();
  EXPECT_EQ(other.load(marrowick_terminal::ClipboardType::Selection), "gam");
}

TEST_F(WindowTest, SearchBeyondTheTypingLimitFollowsAfterAPause) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not available";
  bind_backward_search();
  loaded_.config.scrolling.history = 5000;
  // The only match lies 1500 lines up, beyond what a key press searches.
  open({"sh", "-c", "echo needle; seq 1 1500; printf READY; sleep 10"});
  ASSERT_TRUE(pump_until([&] { return screen_contains("READY"); })) << screen_text();
  search_for("needle");
  EXPECT_TRUE(pump_until([&] { return selected() == "needle"; })) << selected();
}

TEST_F(WindowTest, BlinkingCursorTogglesAndStopsAfterItsTimeout) {
  loaded_.config.cursor.style.blinking = marrowick_config::CursorBlinking::Always;
  loaded_.config.cursor.blink_interval = 50;
  loaded_.config.cursor.blink_timeout = 1;
  open({"sh", "-c", "sleep 10"});
  {
    auto term = ctx_->terminal().lock();
    term->set_focused(true);
  }
  bool seen_hidden = false, seen_shown = false;
  pump_until([&] {
    (ctx_->display().cursor_blink_hidden ? seen_hidden : seen_shown) = true;
    return seen_hidden && seen_shown;
  });
  EXPECT_TRUE(seen_hidden && seen_shown);
  pump_for(std::chrono::milliseconds(1300));
  EXPECT_FALSE(ctx_->display().cursor_blink_hidden);
}

TEST_F(WindowTest, MessageBarTakesTheBottomLines) {
  open({"sh", "-c", "sleep 10"});
  const std::size_t lines = ctx_->display().size().screen_lines;
  ctx_->set_message(display::Message{display::Message::Kind::Error, "Config error: something went wrong", ""});
  EXPECT_EQ(ctx_->display().size().screen_lines, lines - 1);
  {
    auto term = ctx_->terminal().lock();
    EXPECT_EQ(term->screen_lines(), lines - 1);
  }
  draw_now();
  const auto& s = ctx_->display().size();
  const int bar_y = static_cast<int>(s.padding_y + static_cast<float>(s.screen_lines) * s.cell_height);
  EXPECT_EQ(pixel(static_cast<int>(s.width) - 1, bar_y), (Rgb{0xac, 0x42, 0x42}));
  EXPECT_EQ(pixel(static_cast<int>(s.width) - 1, static_cast<int>(s.height) - 1), (Rgb{0xac, 0x42, 0x42}));
  EXPECT_NE(pixel(static_cast<int>(s.width) - 1, bar_y - 1), (Rgb{0xac, 0x42, 0x42}));
  ctx_->set_message(std::nullopt);
  EXPECT_EQ(ctx_->display().size().screen_lines, lines);
}

TEST_F(WindowTest, KeysReachTheShellEncoded) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not available";
  struct Case {
    const char* name;
    const char* setup;  // printed before reading
    const char* keys;
    const char* want;  // hex bytes the shell receives
  } cases[] = {
      {"kitty control a", "\\033[>1u", "ctrl+a", "1b 5b 39 37 3b 35 75"},
      {"shift up", "", "shift+Up", "1b 5b 31 3b 32 41"},
      {"plain text", "", "h", "68"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t count = (std::string(c.want).size() + 1) / 3;
    open({"sh", "-c",
          std::string("stty raw -echo; printf '") + c.setup + "READY\\r\\n'; dd bs=1 count=" + std::to_string(count) +
              " 2>/dev/null | od -An -tx1; sleep 10"});
    ASSERT_TRUE(pump_until([&] { return screen_contains("READY"); })) << screen_text();
    const std::string id = std::to_string(ctx_->display().window().x11_window());
    ASSERT_EQ(testing::run_program({"xdotool", "windowfocus", "--sync", id}), 0);
    ASSERT_EQ(testing::run_program({"xdotool", "key", "--window", id, c.keys}), 0);
    EXPECT_TRUE(pump_until([&] { return screen_contains(c.want); })) << screen_text();
    ctx_.reset();
  }
}

TEST_F(WindowTest, MouseClicksAndPastesReachTheShell) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not available";
  marrowick_config::KeyBinding paste;
  paste.trigger.key = marrowick_config::Key::character("p");
  paste.mods = marrowick_config::mods::CONTROL | marrowick_config::mods::SHIFT;
  paste.action = marrowick_config::Action::plain(marrowick_config::ActionKind::Paste);
  loaded_.config.keyboard.bindings.push_back(paste);
  struct Case {
    const char* name;
    const char* setup;
    std::vector<std::vector<std::string>> xdotool;  // the window id is appended to "--window"
    const char* want;
  } cases[] = {
      {"sgr click", "\033[?1000h\033[?1006h", {{"mousemove", "--window", "", "2", "2"}, {"click", "1"}},
       "1b 5b 3c 30 3b 31 3b 31 4d"},
      {"bracketed paste", "\033[?2004h", {{"key", "--window", "", "ctrl+shift+p"}},
       "1b 5b 32 30 30 7e 61 62 1b 5b 32 30 31 7e"},
      {"middle click pastes the primary selection", "\033[?2004h",
       {{"mousemove", "--window", "", "2", "2"}, {"click", "2"}}, "1b 5b 32 30 30 7e 73 1b 5b 32 30 31 7e"},
  };
  // Another program owns both selections.
  clipboard::Clipboard other = clipboard::Clipboard::from_environment();
  other.store(marrowick_terminal::ClipboardType::Clipboard, "a\x1b" "b");
  other.store(marrowick_terminal::ClipboardType::Selection, "s");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t count = (std::string(c.want).size() + 1) / 3;
    open({"sh", "-c",
          std::string("stty raw -echo; printf '") + c.setup + "READY\\r\\n'; dd bs=1 count=" +
              std::to_string(count) + " 2>/dev/null | od -An -tx1 -w32; sleep 10"});
    ASSERT_TRUE(pump_until([&] { return screen_contains("READY"); })) << screen_text();
    const std::string id = std::to_string(ctx_->display().window().x11_window());
    ASSERT_EQ(testing::run_program({"xdotool", "windowfocus", "--sync", id}), 0);
    for (auto args : c.xdotool) {
      for (auto& a : args) {
        if (a.empty()) a = id;
      }
      args.insert(args.begin(), "xdotool");
      ASSERT_EQ(testing::run_program(args), 0);
      pump_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(pump_until([&] { return screen_contains(c.want); })) << screen_text();
    ctx_.reset();
  }
}

TEST_F(WindowTest, WindowCarriesTheProgramIcon) {
  open({"sh", "-c", "sleep 10"});
  pump_for(std::chrono::milliseconds(50));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_ICON"), nullptr);
  ASSERT_NE(atom, nullptr);
  const auto window = static_cast<xcb_window_t>(ctx_->display().window().x11_window());
  auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1u << 20),
                                       nullptr);
  std::free(atom);
  ASSERT_NE(reply, nullptr);
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  const std::size_t count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
  // The property is a list of (width, height, width x height ARGB pixels).
  std::vector<std::uint32_t> sizes;
  std::uint32_t corner = 1, tile = 0;
  for (std::size_t i = 0; i + 2 <= count;) {
    const std::uint32_t w = v[i], h = v[i + 1];
    sizes.push_back(w);
    if (w == 64) {
      corner = v[i + 2];
      tile = v[i + 2 + 32 * 64 + 60];
    }
    i += 2 + static_cast<std::size_t>(w) * h;
  }
  std::free(reply);
  xcb_disconnect(c);
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 32, 64, 128}));
  EXPECT_EQ(corner >> 24, 0u) << "rounded corners are transparent";
  EXPECT_EQ(tile, 0xff1d1f21u);
}

TEST_F(WindowTest, ConfiguredHintCopiesThePickedMatch) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not available";
  marrowick_config::Hint digits;
  digits.regex = "[0-9]+";
  digits.action = marrowick_config::HintInternalAction::Copy;
  marrowick_config::KeyBinding binding;
  binding.trigger.key = marrowick_config::Key::character("h");
  binding.mods = marrowick_config::mods::CONTROL | marrowick_config::mods::SHIFT;
  digits.binding = binding;
  loaded_.config.hints.enabled.push_back(digits);
  loaded_.config.hints.alphabet = "jk";
  open({"sh", "-c", "printf 'ticket 4711 READY'; sleep 10"});
  ASSERT_TRUE(pump_until([&] { return screen_contains("READY"); })) << screen_text();
  const std::string id = std::to_string(ctx_->display().window().x11_window());
  ASSERT_EQ(testing::run_program({"xdotool", "windowfocus", "--sync", id}), 0);
  ASSERT_EQ(testing::run_program({"xdotool", "key", "--window", id, "ctrl+shift+h"}), 0);
  pump_for(std::chrono::milliseconds(100));
  // One match: it carries the first label.
  ASSERT_EQ(testing::run_program({"xdotool", "type", "--window", id, "j"}), 0);
  pump_for(std::chrono::milliseconds(200));
  clipboard::Clipboard other = clipboard::Clipboard::from_environment();
  EXPECT_EQ(other.load(marrowick_terminal::ClipboardType::Clipboard), "4711");
}

TEST_F(WindowTest, ViModeSearchMotionsFollowTheConfirmedSearch) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not available";
  open({"sh", "-c", "printf 'foo bar foo baz foo\\nREADY'; sleep 10"});
  ASSERT_TRUE(pump_until([&] { return screen_contains("READY"); })) << screen_text();
  const std::string id = std::to_string(ctx_->display().window().x11_window());
  auto keys = [&](std::vector<std::string> names) {
    for (const auto& k : names) {
      ASSERT_EQ(testing::run_program({"xdotool", "key", "--window", id, k}), 0);
      pump_for(std::chrono::milliseconds(60));
    }
  };
  auto vi_column = [&] {
    auto term = ctx_->terminal().lock();
    return term->vi_cursor().point.column;
  };
  ASSERT_EQ(testing::run_program({"xdotool", "windowfocus", "--sync", id}), 0);
  keys({"ctrl+shift+space", "slash", "f", "o", "o", "Return"});
  EXPECT_TRUE(pump_until([&] { return vi_column() == 0; })) << vi_column();
  keys({"n"});
  EXPECT_EQ(vi_column(), 8u);
  keys({"n"});
  EXPECT_EQ(vi_column(), 16u);
  keys({"N"});
  EXPECT_EQ(vi_column(), 8u);
}

TEST_F(WindowTest, ViModeShowsTheLineIndicatorTopRight) {
  open({"sh", "-c", "printf READY; sleep 10"});
  ASSERT_TRUE(pump_until([&] { return screen_contains("READY"); })) << screen_text();
  const auto& s = ctx_->display().size();
  const Rgb indicator = loaded_.config.colors.primary.foreground;
  // Share of the pixels of the top line's last eight cells in the indicator's background.
  auto share = [&] {
    std::size_t hits = 0, all = 0;
    const int x0 = static_cast<int>(s.padding_x + static_cast<float>(s.columns - 8) * s.cell_width);
    const int x1 = static_cast<int>(s.padding_x + static_cast<float>(s.columns) * s.cell_width);
    const int y0 = static_cast<int>(s.padding_y), y1 = static_cast<int>(s.padding_y + s.cell_height);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x, ++all) hits += pixel(x, y) == indicator;
    }
    return static_cast<double>(hits) / static_cast<double>(all);
  };
  draw_now();
  EXPECT_LT(share(), 0.1);
  {
    auto term = ctx_->terminal().lock();
    term->toggle_vi_mode();
  }
  draw_now();
  EXPECT_GT(share(), 0.5);
}

}  // namespace
}  // namespace marrowick

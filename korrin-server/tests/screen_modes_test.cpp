// Input modes per client and switching between a dark and a light theme.
#include <gtest/gtest.h>

#include "bus_recorder.hpp"
#include "screen.hpp"

using namespace korrin;
using namespace korrin::testing;
using korrin::screen::Screen;

namespace {

struct ModeSession {
  BusRecorder bus;
  Screen screen;
  tab::Tab* tab = nullptr;

  ModeSession() : screen(bus.senders, Size{24, 80}, settings(), ModeInfo{}) {
    auto index = screen.new_tab(std::nullopt, 1);
    EXPECT_TRUE(screen.apply_layout_to_tab(*index, TiledPaneLayout{}, {{1, std::nullopt}}, 1));
    EXPECT_TRUE(screen.add_client(1, false));
    screen.set_client_size(1, Size{24, 80});
    tab = screen.get_indexed_tab(*index);
  }
  static screen::ScreenSettings settings() {
    screen::ScreenSettings s;
    s.tab.default_shell = "/bin/sh";
    return s;
  }
  void with_themes() {
    Styling dark, light;
    dark.text_unselected.base = PaletteColor::rgb(200, 200, 200);
    light.text_unselected.base = PaletteColor::rgb(20, 20, 20);
    screen.dark_theme = dark;
    screen.light_theme = light;
  }
  std::string pty_written() {
    std::string out;
    for (auto& w : bus.pty_writes<pty_write_instr::Write>()) out += text_of(w.bytes);
    return out;
  }
};

}  // namespace

TEST(ScreenThemes, ManualSwitchesPinTheThemeAndTellProgramsThatAsked) {
  ModeSession s;
  auto refused = s.screen.switch_theme_manually(std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "Manual theme switching requires both `theme_dark` and `theme_light` to be configured.");

  s.with_themes();
  ASSERT_TRUE(s.tab->handle_pty_bytes(1, "\x1b[?2031h"));
  s.pty_written();
  ASSERT_TRUE(s.screen.switch_theme_manually(std::nullopt));  // nothing known yet: light
  EXPECT_EQ(s.screen.host_terminal_theme_mode, HostTerminalThemeMode::Light);
  EXPECT_TRUE(s.screen.theme_pinned);
  EXPECT_EQ(s.pty_written(), "\x1b[?997;2n");
  EXPECT_EQ(s.tab->mode_info().at(1).style.colors, *s.screen.light_theme);
  bool told = false;
  for (auto& u : s.bus.plugin_sent<plugin_instr::Update>())
    for (auto& [plugin, client, event] : u.events)
      told = told || std::holds_alternative<ev::HostTerminalThemeChanged>(event.value);
  EXPECT_TRUE(told);

  // Once pinned, the host terminal's reports change nothing.
  ASSERT_TRUE(s.screen.host_terminal_theme_changed(HostTerminalThemeMode::Dark));
  EXPECT_EQ(s.screen.host_terminal_theme_mode, HostTerminalThemeMode::Light);
  ASSERT_TRUE(s.screen.switch_theme_manually(std::nullopt));
  EXPECT_EQ(s.screen.host_terminal_theme_mode, HostTerminalThemeMode::Dark);
  EXPECT_EQ(s.pty_written(), "\x1b[?997;1n");
}

TEST(ScreenModes, LeavingScrollAndEnteringRenames) {
  ModeSession s;
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line\r\n";
  ASSERT_TRUE(s.tab->handle_pty_bytes(1, lines));
  ASSERT_TRUE(s.screen.change_mode(InputMode::Scroll, std::nullopt, 1));
  ASSERT_TRUE(s.tab->scroll_active_terminal_up(1));
  ASSERT_TRUE(s.tab->get_active_pane(1)->is_scrolled());
  ASSERT_TRUE(s.screen.change_mode(InputMode::Normal, std::nullopt, 1));
  EXPECT_FALSE(s.tab->get_active_pane(1)->is_scrolled());

  const std::string name = s.tab->name;
  ASSERT_TRUE(s.screen.change_mode(InputMode::RenameTab, InputMode::Normal, 1));
  EXPECT_EQ(s.tab->previous_name, name);
  EXPECT_EQ(s.tab->mode_info().at(1).mode, InputMode::RenameTab);
  EXPECT_EQ(s.tab->mode_info().at(1).base_mode, InputMode::Normal);
}

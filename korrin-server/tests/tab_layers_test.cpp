// A tab's two layers over recording thread senders: the pane cap, the
// floating layer's toggles, focus across fullscreen, and screen dumps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "bus_recorder.hpp"
#include "screen.hpp"
#include "tab/screen_dump.hpp"

using namespace korrin;
using namespace korrin::testing;
using korrin::screen::Screen;
using korrin::panes::Pane;

namespace {

screen::ScreenSettings settings(std::optional<size_t> max_panes = std::nullopt) {
  screen::ScreenSettings s;
  s.tab.default_shell = "/bin/sh";
  s.tab.max_panes = max_panes;
  return s;
}

constexpr ClientId CLIENT = 1;

struct TabFixture {
  BusRecorder bus;
  Screen screen;
  tab::Tab* tab = nullptr;

  explicit TabFixture(std::optional<size_t> max_panes = std::nullopt, Size size = Size{24, 80})
      : screen(bus.senders, size, settings(max_panes), ModeInfo{}) {
    auto index = screen.new_tab(std::nullopt, CLIENT);
    EXPECT_TRUE(index);
    EXPECT_TRUE(screen.apply_layout_to_tab(*index, TiledPaneLayout{}, {{1, std::nullopt}}, CLIENT));
    screen.set_client_size(CLIENT, size);
    tab = screen.get_indexed_tab(*index);
  }

  void open(std::uint32_t terminal, NewPanePlacement placement, bool focus = true) {
    tab::NewPaneRequest r;
    r.pid = PaneId::terminal(terminal);
    r.placement = std::move(placement);
    r.client_id = CLIENT;
    r.should_focus_pane = focus;
    ASSERT_TRUE(tab->new_pane(std::move(r)));
  }
  void split(std::uint32_t terminal, Direction d) { open(terminal, {NewPanePlacement::Tiled{d, std::nullopt}}); }
  void float_pane(std::uint32_t terminal) { open(terminal, {NewPanePlacement::Floating{}}); }
  std::vector<PaneId> closed() {
    std::vector<PaneId> ids;
    for (auto& c : bus.pty_sent<pty_instr::ClosePane>()) ids.push_back(c.pane_id);
    return ids;
  }
};

std::vector<PaneId> terminals(std::initializer_list<std::uint32_t> ids) {
  std::vector<PaneId> out;
  for (auto id : ids) out.push_back(PaneId::terminal(id));
  return out;
}

}  // namespace

TEST(TabPaneCap, CountsAndClosesSelectablePanesOnlySparingTheBars) {
  // Terminal 1 becomes a stand-in for a status bar: panes nobody can select
  // are chrome, never counted against the cap and never closed for room.
  TabFixture f(3);
  f.open(2, {});
  f.tab->set_pane_selectable(PaneId::terminal(1), false);
  f.open(4, {});
  f.open(7, {});
  EXPECT_TRUE(f.closed().empty());
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({1, 2, 4, 7}));
  f.open(8, {});
  EXPECT_EQ(f.closed(), terminals({7}));
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({1, 2, 4, 8}));
}

TEST(TabPaneCap, OneMeansEachNewPaneReplacesTheLast) {
  TabFixture f(1);
  f.open(2, {});
  EXPECT_EQ(f.closed(), terminals({1}));
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({2}));
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(2));
}

TEST(TabFloatingLayer, ToggleAsksForAFloatingTerminalThenShowsAndHidesIt) {
  TabFixture f;
  ASSERT_TRUE(f.tab->toggle_floating_panes(CLIENT, std::nullopt, std::nullopt));
  EXPECT_TRUE(f.tab->are_floating_panes_visible());
  auto spawns = f.bus.pty_sent<pty_instr::SpawnTerminal>();
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<NewPanePlacement::Floating>(spawns[0].placement.value));
  ASSERT_TRUE(std::holds_alternative<ClientTabIndexOrPaneId::ClientId>(spawns[0].target.target));
  EXPECT_EQ(std::get<ClientTabIndexOrPaneId::ClientId>(spawns[0].target.target).id, CLIENT);

  // The terminal arrives as a new pane with a floating placement.
  f.float_pane(2);
  EXPECT_EQ(f.tab->floating_panes().panes().size(), 1u);
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(2));
  EXPECT_EQ(f.tab->get_pane_with_id(PaneId::terminal(2))->get_content_offset(), panes::ContentOffset::framed());

  ASSERT_TRUE(f.tab->toggle_floating_panes(CLIENT, std::nullopt, std::nullopt));
  EXPECT_FALSE(f.tab->are_floating_panes_visible());
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(1));

  // Showing again keeps the floating pane and requests nothing new.
  ASSERT_TRUE(f.tab->toggle_floating_panes(CLIENT, std::nullopt, std::nullopt));
  EXPECT_TRUE(f.bus.pty_sent<pty_instr::SpawnTerminal>().empty());
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(2));

  // New panes without a preference join the layer the user sees.
  f.open(3, {});
  EXPECT_EQ(f.tab->floating_panes().panes().size(), 2u);
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({1}));
  EXPECT_EQ(f.tab->get_static_and_floating_pane_ids(), terminals({1, 2, 3}));
}

TEST(TabFloatingLayer, ClosingTheLastFloatingPaneHidesTheLayer) {
  TabFixture f;
  f.float_pane(2);
  ASSERT_TRUE(f.tab->are_floating_panes_visible());
  ASSERT_TRUE(f.tab->close_focused_pane(CLIENT));
  EXPECT_EQ(f.closed(), terminals({2}));
  EXPECT_FALSE(f.tab->are_floating_panes_visible());
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(1));
}

TEST(TabFloatingLayer, EmbeddingAndFloatingTheFocusedPane) {
  TabFixture f;
  // The only selectable tiled pane never floats.
  ASSERT_TRUE(f.tab->toggle_pane_embed_or_floating(CLIENT));
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({1}));
  ASSERT_TRUE(f.tab->toggle_pane_embed_or_floating_for_pane_id(PaneId::terminal(1), CLIENT));
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({1}));

  f.split(2, Direction::Right);
  ASSERT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(2));
  ASSERT_TRUE(f.tab->toggle_pane_embed_or_floating(CLIENT));
  EXPECT_TRUE(f.tab->are_floating_panes_visible());
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({1}));
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(2));

  ASSERT_TRUE(f.tab->toggle_pane_embed_or_floating(CLIENT));
  EXPECT_FALSE(f.tab->are_floating_panes_visible());
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({1, 2}));
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(2));

  // By id, a tiled pane moves into the hidden layer and waits there.
  ASSERT_TRUE(f.tab->toggle_pane_embed_or_floating_for_pane_id(PaneId::terminal(1), std::nullopt));
  EXPECT_FALSE(f.tab->are_floating_panes_visible());
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({2}));
  EXPECT_TRUE(f.tab->floating_panes().get_pane(PaneId::terminal(1)));
}

TEST(TabFocus, FullscreenFollowsFocusAndEdgesReportNoMove) {
  TabFixture f;
  auto moved = f.tab->move_focus_left(CLIENT);
  ASSERT_TRUE(moved);
  EXPECT_FALSE(*moved);  // one pane: the screen turns this into a tab switch

  f.split(2, Direction::Right);
  f.tab->toggle_active_pane_fullscreen(CLIENT);
  ASSERT_EQ(f.tab->tiled_panes().fullscreen_is_active(), PaneId::terminal(2));
  moved = f.tab->move_focus_left(CLIENT);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(*moved);
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(1));
  EXPECT_EQ(f.tab->tiled_panes().fullscreen_is_active(), PaneId::terminal(1));

  // Shown floating panes take the keyboard: fullscreen of a tiled pane waits.
  f.tab->toggle_pane_fullscreen(PaneId::terminal(1));
  f.float_pane(3);
  f.tab->toggle_active_pane_fullscreen(CLIENT);
  EXPECT_FALSE(f.tab->tiled_panes().fullscreen_is_active());
}

TEST(TabFocus, FocusingAPaneByIdPicksItsLayer) {
  TabFixture f;
  f.split(2, Direction::Right);
  f.float_pane(3);
  ASSERT_TRUE(f.tab->focus_pane_with_id(PaneId::terminal(1), false, false, CLIENT));
  EXPECT_FALSE(f.tab->are_floating_panes_visible());
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(1));
  ASSERT_TRUE(f.tab->focus_pane_with_id(PaneId::terminal(3), false, false, CLIENT));
  EXPECT_TRUE(f.tab->are_floating_panes_visible());
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(3));
  // An id nobody has is no error.
  EXPECT_TRUE(f.tab->focus_pane_with_id(PaneId::terminal(9), false, false, CLIENT));
}

TEST(TabNames, TypingUndoAndRenameById) {
  TabFixture f;
  Pane* pane = f.tab->get_pane_with_id(PaneId::terminal(1));
  pane->store_pane_name();
  ASSERT_TRUE(f.tab->update_active_pane_name("ab\x1b", CLIENT));
  ASSERT_TRUE(f.tab->update_active_pane_name("\x7f", CLIENT));
  EXPECT_EQ(pane->current_title(), "a");
  EXPECT_FALSE(f.tab->update_active_pane_name("\xff\xfe", CLIENT));
  ASSERT_TRUE(f.tab->undo_active_rename_pane(CLIENT));
  EXPECT_NE(pane->current_title(), "a");
  auto missing = f.tab->rename_pane("x", PaneId::terminal(9));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().display().find("failed to update name of active pane to 'x' for pane_id Terminal(9)"),
            std::string::npos);
}

TEST(TabDumps, DumpsAreReadableByTheirOwnerAlone) {
  char folder_template[] = "/tmp/tab-dump-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder_template));
  const std::filesystem::path folder = folder_template;
  auto mode_of = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
  };
  auto text_of_file = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  TabFixture f;
  ASSERT_TRUE(f.tab->handle_pty_bytes(1, "secret"));
  const auto chosen = folder / "screen.txt";
  ASSERT_TRUE(f.tab->dump_active_terminal_screen(chosen, CLIENT, true));
  EXPECT_EQ(mode_of(chosen), 0600u);
  EXPECT_NE(text_of_file(chosen).find("secret"), std::string::npos);

  // Without a path the dump goes to a fresh file of the temporary folder.
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved = old_tmp ? old_tmp : "";
  setenv("TMPDIR", folder.c_str(), 1);
  auto fresh = tab::write_dump_file("scrollback", std::nullopt);
  if (old_tmp) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->parent_path(), folder);
  EXPECT_EQ(fresh->extension(), ".dump");
  EXPECT_EQ(fresh->stem().string().size(), 36u);
  EXPECT_EQ(mode_of(*fresh), 0600u);
  EXPECT_EQ(text_of_file(*fresh), "scrollback");

  auto missing = f.tab->dump_terminal_screen(chosen, PaneId::terminal(9), false);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().display().find("pane Terminal(9) not found in tab " + std::to_string(f.tab->id)),
            std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(TabScroll, ScrollingBackDownReplaysHeldOutput) {
  TabFixture f(std::nullopt, Size{6, 20});
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line" + std::to_string(i) + "\r\n";
  ASSERT_TRUE(f.tab->handle_pty_bytes(1, lines));
  ASSERT_TRUE(f.tab->scroll_active_terminal_up(CLIENT));
  Pane* pane = f.tab->get_active_pane(CLIENT);
  ASSERT_TRUE(pane->is_scrolled());
  ASSERT_TRUE(f.tab->handle_pty_bytes(1, "held"));
  EXPECT_EQ(pane->dump_screen(false, CLIENT).find("held"), std::string::npos);
  ASSERT_TRUE(f.tab->scroll_active_terminal_down(CLIENT));
  EXPECT_FALSE(pane->is_scrolled());
  EXPECT_NE(pane->dump_screen(false, CLIENT).find("held"), std::string::npos);
}

TEST(TabClosing, FullscreenEndsAndHiddenPanesComeBackQuietly) {
  TabFixture f;
  f.split(2, Direction::Right);
  f.tab->toggle_active_pane_fullscreen(CLIENT);
  ASSERT_TRUE(f.tab->tiled_panes().fullscreen_is_active());
  f.bus.plugin_sent<plugin_instr::Update>();
  ASSERT_TRUE(f.tab->close_pane(PaneId::terminal(2), false));
  EXPECT_FALSE(f.tab->tiled_panes().fullscreen_is_active());
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({1}));
  EXPECT_EQ(f.bus.plugin_sent<plugin_instr::Update>().size(), 1u);  // PaneClosed

  // An editor pane in place of terminal 1 gives the place back on closing.
  ASSERT_TRUE(f.tab->suppress_pane_and_replace_with_pid(PaneId::terminal(1), PaneId::terminal(5), false, std::nullopt,
                                                        std::nullopt));
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({5}));
  ASSERT_TRUE(f.tab->close_pane(PaneId::terminal(5), false));
  EXPECT_EQ(f.tab->get_tiled_pane_ids(), terminals({1}));
  EXPECT_EQ(f.tab->get_active_pane_id(CLIENT), PaneId::terminal(1));
  EXPECT_TRUE(f.bus.plugin_sent<plugin_instr::Update>().empty());
}

// What a terminal pane writes to its program for keys, pastes, mouse events
// and focus changes under the modes the program switched on.
#include <gtest/gtest.h>

#include "pane_support.hpp"

namespace korrin::panes {
namespace {

using testing::geom;
using testing::terminal;

KeyWithModifier key(BareKey::Kind k, KeyModifiers m = {}) { return KeyWithModifier(BareKey::of(k), m); }
KeyWithModifier chr(char32_t c, KeyModifiers m = {}) { return KeyWithModifier(BareKey::character(c), m); }

std::optional<std::string> written(const std::optional<AdjustedInput>& a) {
  if (!a) return std::nullopt;
  if (auto* w = std::get_if<adjusted::WriteBytes>(&*a)) return w->bytes;
  return std::string("<not a write>");
}

struct KeyCase {
  const char* name;
  const char* modes;  // what the program wrote first
  std::optional<KeyWithModifier> key;
  std::string raw;
  bool raw_is_kitty;
  std::optional<std::string> expected;
};

TEST(TerminalPaneInput, KeysAndPastesFollowTheProgramsModes) {
  const std::vector<KeyCase> cases = {
      {"paste start dropped without bracketed paste", "", std::nullopt, "\x1b[200~", false, ""},
      {"paste end dropped without bracketed paste", "", std::nullopt, "\x1b[201~", false, ""},
      {"paste marker kept with bracketed paste", "\x1b[?2004h", std::nullopt, "\x1b[200~", false, "\x1b[200~"},
      {"cursor key in application mode", "\x1b[?1h", std::nullopt, "\x1b[A", false, "\x1bOA"},
      {"home key in application mode", "\x1b[?1h", key(BareKey::Kind::Home), "\x1b[H", false, "\x1bOH"},
      {"left key without raw bytes", "\x1b[?1h", key(BareKey::Kind::Left), "", true, "\x1bOD"},
      {"ctrl-up is not three bytes", "\x1b[?1h", std::nullopt, "\x1b[1;5A", false, "\x1b[1;5A"},
      {"cursor key in normal mode", "", std::nullopt, "\x1b[A", false, "\x1b[A"},
      {"carriage return in newline mode", "\x1b[20h", std::nullopt, "\r", false, "\r\n"},
      {"enter key in newline mode", "\x1b[20h", key(BareKey::Kind::Enter), "\r", false, "\r\n"},
      {"carriage return passes with kitty on", "\x1b[20h\x1b[>1u", std::nullopt, "\r", false, "\r"},
      {"kitty bytes pass to a kitty program", "\x1b[>1u", chr(U'a'), "\x1b[97u", true, "\x1b[97u"},
      {"plain bytes pass unchanged", "", chr(U'a'), "a", false, "a"},
      {"kitty bytes to a legacy program: ctrl-a", "", chr(U'a', {KeyModifier::Ctrl}), "\x1b[97;5u", true, "\x01"},
      {"kitty bytes to a legacy program: alt-x", "", chr(U'x', {KeyModifier::Alt}), "\x1b[120;3u", true, "\x1bx"},
      {"kitty bytes to a legacy program: up", "", key(BareKey::Kind::Up), "\x1b[A", true, "\x1b[A"},
      {"kitty bytes to a legacy program: F5", "", KeyWithModifier(BareKey::function(5)), "x", true, "\x1b[15~"},
      {"kitty bytes with no key send nothing", "", std::nullopt, "\x1b[97u", true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto pane = terminal(1, geom(0, 0, 40, 10));
    pane->handle_pty_bytes(c.modes);
    EXPECT_EQ(written(pane->adjust_input_to_terminal(c.key, c.raw, c.raw_is_kitty, 1)), c.expected) << c.name;
  }
}

TEST(TerminalPaneInput, InputClearsTheSelection) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  pane->handle_pty_bytes("hello world");
  pane->start_selection(Position{0, 0}, 1);
  pane->update_selection(Position{0, 4}, 1);
  pane->end_selection(Position{0, 4}, 1);
  ASSERT_TRUE(pane->get_selected_text(1));
  pane->adjust_input_to_terminal(std::nullopt, "x", false, 1);
  EXPECT_FALSE(pane->get_selected_text(1));
}

struct HeldCase {
  const char* name;
  std::optional<KeyWithModifier> key;
  std::string raw;
  enum { Nothing, Rerun, Shell, Close } expected;
};

TEST(TerminalPaneInput, HeldPaneReadsItsOwnKeys) {
  const std::vector<HeldCase> cases = {
      {"enter key", key(BareKey::Kind::Enter), "\r", HeldCase::Rerun},
      {"space", std::nullopt, " ", HeldCase::Rerun},
      {"raw line feed", std::nullopt, "\n", HeldCase::Rerun},
      {"raw carriage return", std::nullopt, "\r", HeldCase::Rerun},
      {"escape key", key(BareKey::Kind::Esc), "\x1b", HeldCase::Shell},
      {"raw escape", std::nullopt, "\x1b", HeldCase::Shell},
      {"ctrl-c key", chr(U'c', {KeyModifier::Ctrl}), "\x03", HeldCase::Close},
      {"ctrl-shift-c key", chr(U'c', {KeyModifier::Ctrl, KeyModifier::Shift}), "", HeldCase::Close},
      {"raw ctrl-c", std::nullopt, "\x03", HeldCase::Close},
      {"plain c", chr(U'c'), "c", HeldCase::Nothing},
      {"shifted enter", key(BareKey::Kind::Enter, {KeyModifier::Shift}), "", HeldCase::Nothing},
  };
  for (const auto& c : cases) {
    auto pane = terminal(1, geom(0, 0, 40, 10));
    pane->hold(1, false, testing::command("make", "/src"));
    auto result = pane->adjust_input_to_terminal(c.key, c.raw, false, 1);
    switch (c.expected) {
      case HeldCase::Nothing:
        EXPECT_FALSE(result) << c.name;
        EXPECT_TRUE(pane->is_held()) << c.name;
        break;
      case HeldCase::Close:
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(std::holds_alternative<adjusted::ClosePane>(*result)) << c.name;
        break;
      case HeldCase::Rerun: {
        ASSERT_TRUE(result) << c.name;
        auto* r = std::get_if<adjusted::RerunCommand>(&*result);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->command.command, PathValue("make")) << c.name;
        EXPECT_FALSE(pane->is_held()) << c.name;
        break;
      }
      case HeldCase::Shell: {
        ASSERT_TRUE(result) << c.name;
        auto* s = std::get_if<adjusted::DropToShell>(&*result);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->cwd, std::optional<std::string>("/src")) << c.name;
        EXPECT_FALSE(pane->is_held()) << c.name;
        break;
      }
    }
  }
}

enum class MouseOp { Left, LeftHeld, Right, RightHeld, Middle, LeftRelease, RightRelease, ScrollUp, ScrollDown };

struct MouseCase {
  const char* name;
  const char* modes;
  MouseOp op;
  Position at;  // content-relative, 0-based
  std::optional<std::string> expected;
};

std::optional<std::string> run(TerminalPane& pane, MouseOp op, Position p) {
  switch (op) {
    case MouseOp::Left: return pane.mouse_left_click(p, false);
    case MouseOp::LeftHeld: return pane.mouse_left_click(p, true);
    case MouseOp::Right: return pane.mouse_right_click(p, false);
    case MouseOp::RightHeld: return pane.mouse_right_click(p, true);
    case MouseOp::Middle: return pane.mouse_middle_click(p, false);
    case MouseOp::LeftRelease: return pane.mouse_left_click_release(p);
    case MouseOp::RightRelease: return pane.mouse_right_click_release(p);
    case MouseOp::ScrollUp: return pane.mouse_scroll_up(p);
    case MouseOp::ScrollDown: return pane.mouse_scroll_down(p);
  }
  return std::nullopt;
}

TEST(TerminalPaneInput, MouseReportsForEachTrackingAndEncoding) {
  const std::string sgr_normal = "\x1b[?1000h\x1b[?1006h";
  const std::string sgr_button = "\x1b[?1002h\x1b[?1006h";
  const std::vector<MouseCase> cases = {
      {"tracking off", "", MouseOp::Left, {2, 4}, std::nullopt},
      {"sgr left press", sgr_normal.c_str(), MouseOp::Left, {2, 4}, "\x1b[<0;5;3M"},
      {"sgr left drag under normal tracking", sgr_normal.c_str(), MouseOp::LeftHeld, {2, 4}, std::nullopt},
      {"sgr left drag under button tracking", sgr_button.c_str(), MouseOp::LeftHeld, {2, 4}, "\x1b[<32;5;3M"},
      {"sgr right press", sgr_normal.c_str(), MouseOp::Right, {0, 0}, "\x1b[<2;1;1M"},
      {"sgr right drag under button tracking", sgr_button.c_str(), MouseOp::RightHeld, {0, 0}, "\x1b[<34;1;1M"},
      {"sgr middle press", sgr_normal.c_str(), MouseOp::Middle, {0, 0}, "\x1b[<1;1;1M"},
      {"sgr left release", sgr_normal.c_str(), MouseOp::LeftRelease, {1, 1}, "\x1b[<0;2;2m"},
      {"sgr right release", sgr_normal.c_str(), MouseOp::RightRelease, {1, 1}, "\x1b[<2;2;2m"},
      {"sgr scroll up", sgr_normal.c_str(), MouseOp::ScrollUp, {1, 1}, "\x1b[<64;2;2M"},
      {"sgr scroll down", sgr_normal.c_str(), MouseOp::ScrollDown, {1, 1}, "\x1b[<65;2;2M"},
      {"default left press", "\x1b[?1000h", MouseOp::Left, {2, 4}, "\x1b[M %#"},
      {"default left drag under button tracking", "\x1b[?1002h", MouseOp::LeftHeld, {0, 0}, "\x1b[M@!!"},
      {"default release", "\x1b[?1000h", MouseOp::LeftRelease, {0, 0}, "\x1b[M#!!"},
      {"default scroll up", "\x1b[?1000h", MouseOp::ScrollUp, {0, 0}, "\x1b[M`!!"},
      {"default scroll down", "\x1b[?1000h", MouseOp::ScrollDown, {0, 0}, "\x1b[Ma!!"},
      {"default far column in two bytes", "\x1b[?1000h", MouseOp::Left, {0, 199}, "\x1b[M \xc3\xa8!"},
  };
  for (const auto& c : cases) {
    auto pane = terminal(1, geom(0, 0, 220, 10));
    pane->handle_pty_bytes(c.modes);
    EXPECT_EQ(run(*pane, c.op, c.at), c.expected) << c.name;
  }
}

TEST(TerminalPaneInput, GenericMouseEvents) {
  struct Case {
    const char* name;
    const char* modes;
    MouseEvent event;
    std::optional<std::string> expected;
  };
  auto ev = [](MouseEventType t, bool left, bool shift, bool ctrl) {
    MouseEvent e;
    e.event_type = t;
    e.left = left;
    e.shift = shift;
    e.ctrl = ctrl;
    e.position = Position{0, 0};
    return e;
  };
  const std::vector<Case> cases = {
      {"motion without buttons under button tracking", "\x1b[?1002h\x1b[?1006h",
       ev(MouseEventType::Motion, false, false, false), std::nullopt},
      {"motion without buttons under any-event tracking", "\x1b[?1003h\x1b[?1006h",
       ev(MouseEventType::Motion, false, false, false), "\x1b[<35;1;1M"},
      {"left drag with shift", "\x1b[?1002h\x1b[?1006h", ev(MouseEventType::Motion, true, true, false),
       "\x1b[<36;1;1M"},
      {"ctrl left release", "\x1b[?1000h\x1b[?1006h", ev(MouseEventType::Release, true, false, true),
       "\x1b[<16;1;1m"},
      {"default release has no modifier bits", "\x1b[?1000h", ev(MouseEventType::Release, true, false, true),
       "\x1b[M#!!"},
  };
  for (const auto& c : cases) {
    auto pane = terminal(1, geom(0, 0, 20, 5));
    pane->handle_pty_bytes(c.modes);
    EXPECT_EQ(pane->mouse_event(c.event, 1), c.expected) << c.name;
  }
}

TEST(TerminalPaneInput, FocusReportsOnlyWhenAskedFor) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  EXPECT_FALSE(pane->focus_event());
  EXPECT_FALSE(pane->unfocus_event());
  EXPECT_FALSE(pane->terminal_emulator_wants_mouse());
  pane->handle_pty_bytes("\x1b[?1004h\x1b[?1000h");
  EXPECT_EQ(pane->focus_event(), std::optional<std::string>("\x1b[I"));
  EXPECT_EQ(pane->unfocus_event(), std::optional<std::string>("\x1b[O"));
  EXPECT_TRUE(pane->terminal_emulator_wants_mouse());
}

TEST(TerminalPaneInput, RepliesWaitBehindAForwardedQuery) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  // a cursor report, a query for the host's default foreground, another report
  pane->handle_pty_bytes("\x1b[6n\x1b]10;?\x1b\\\x1b[6n");
  auto first = pane->drain_messages_to_pty();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], "\x1b[1;1R");
  EXPECT_TRUE(pane->drain_messages_to_pty().empty());  // the query is at the head

  auto queries = pane->drain_forwarded_queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].kind, HostQuery::Kind::DefaultForeground);
  pane->arm_forward_pause();
  EXPECT_TRUE(pane->drain_messages_to_pty().empty());
  EXPECT_TRUE(pane->drain_forwarded_queries().empty());
  EXPECT_TRUE(pane->clear_forward_pause());
  EXPECT_FALSE(pane->clear_forward_pause());
  EXPECT_EQ(pane->drain_messages_to_pty().size(), 1u);
}

TEST(TerminalPaneInput, PausedPaneHoldsRepliesQueuedBeforeAQuery) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  pane->arm_forward_pause();
  pane->handle_pty_bytes("\x1b[6n\x1b]10;?\x1b\\");
  EXPECT_TRUE(pane->drain_messages_to_pty().empty());
  EXPECT_TRUE(pane->is_forward_paused());
  pane->clear_forward_pause();
  EXPECT_EQ(pane->drain_messages_to_pty().size(), 1u);
}

TEST(TerminalPaneInput, ColourSchemeReportOnlyWhenEnabled) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  pane->push_color_palette_dsr(true);
  EXPECT_TRUE(pane->drain_messages_to_pty().empty());
  pane->handle_pty_bytes("\x1b[?2031h");
  pane->push_color_palette_dsr(true);
  pane->push_color_palette_dsr(false);
  auto replies = pane->drain_messages_to_pty();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], "\x1b[?997;2n");
  EXPECT_EQ(replies[1], "\x1b[?997;1n");
}

TEST(TerminalPaneInput, SideChannelsAreMovedOut) {
  auto pane = terminal(1, geom(0, 0, 20, 5));
  pane->handle_pty_bytes("\x1b]7;file:///tmp/work\x1b\\");
  EXPECT_TRUE(pane->drain_osc7_cwd());
  EXPECT_FALSE(pane->drain_osc7_cwd());
  EXPECT_FALSE(pane->drain_clipboard_update());
  EXPECT_TRUE(pane->drain_desktop_notifications().empty());
}

}  // namespace
}  // namespace korrin::panes

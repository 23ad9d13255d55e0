// A plugin pane's per-client renderings, replays, cursor, permission prompt
// and input.
#include <gtest/gtest.h>

#include "panes/plugin_pane.hpp"
#include "tiled_support.hpp"

namespace korrin::panes {
namespace {

struct Events : testing::RecordedMessages {
  std::vector<Event> events;
  Status send_plugin_event(std::uint32_t, std::optional<std::uint16_t>, const Event& e) override {
    events.push_back(e);
    return {};
  }
};

struct Fixture {
  std::shared_ptr<Events> events = std::make_shared<Events>();
  std::unique_ptr<PluginPane> pane;
  explicit Fixture(std::vector<ClientId> clients = {1, 2}, std::optional<Run> run = std::nullopt) {
    PluginPaneArgs args;
    args.pid = 4;
    args.geom = testing::geom(0, 0, 20, 6);
    args.title = "status";
    args.connected_clients = std::move(clients);
    args.invoked_with = std::move(run);
    args.messages = events;
    pane = std::make_unique<PluginPane>(std::move(args));
  }
  std::string line(ClientId c, std::size_t y) const {
    const Grid* g = pane->grid(c);
    if (!g || !g->viewport_row(y)) return {};
    std::string t = g->viewport_row(y)->text();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
};

KeyWithModifier chr(char32_t c) { return KeyWithModifier(BareKey::character(c)); }

TEST(PluginPane, EachRenderingReplacesThePreviousForItsClientOnly) {
  Fixture f;
  f.pane->handle_plugin_bytes(1, "hello");
  f.pane->handle_plugin_bytes(1, "hi");
  f.pane->handle_plugin_bytes(2, "other");
  EXPECT_EQ(f.line(1, 0), "hi");
  EXPECT_EQ(f.line(2, 0), "other");
  EXPECT_EQ(f.pane->pid(), PaneId::plugin(4));
  EXPECT_EQ(f.pane->plugin_runtime_id(), std::optional<std::uint32_t>(4));

  auto r = f.pane->render(1);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(*r);
  auto again = f.pane->render(1);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_FALSE(f.pane->render(std::nullopt).value());
}

TEST(PluginPane, ReplayAppliesEachSharedRenderingOnce) {
  Fixture f;
  auto frame = std::make_shared<const CachedPluginFrame>(CachedPluginFrame{"cached"});
  f.pane->replay_cached_plugin_frame(1, frame);
  EXPECT_EQ(f.line(1, 0), "cached");
  f.pane->handle_plugin_bytes(1, "direct");
  f.pane->replay_cached_plugin_frame(2, frame);
  f.pane->set_should_render(false);
  f.pane->replay_cached_plugin_frame(2, frame);
  EXPECT_FALSE(f.pane->should_render());
  f.pane->replay_cached_plugin_frame(1, frame);  // another rendering came in between
  EXPECT_EQ(f.line(1, 0), "cached");
  auto equal_bytes = std::make_shared<const CachedPluginFrame>(CachedPluginFrame{"cached"});
  f.pane->set_should_render(false);
  f.pane->replay_cached_plugin_frame(2, equal_bytes);
  EXPECT_TRUE(f.pane->should_render());
}

TEST(PluginPane, CursorInsideTheContentOnly) {
  Fixture f;
  f.pane->set_geom(testing::geom(0, 0, 10, 10));
  f.pane->set_borderless(false);
  f.pane->show_cursor(1, std::pair<std::size_t, std::size_t>{7, 7});
  EXPECT_EQ(f.pane->cursor_coordinates(1), (CursorCoordinates{8, 8, true}));
  f.pane->show_cursor(1, std::pair<std::size_t, std::size_t>{7, 8});
  EXPECT_FALSE(f.pane->cursor_coordinates(1));
  EXPECT_FALSE(f.pane->cursor_coordinates(std::nullopt));
}

TEST(PluginPane, PermissionPromptIsAnsweredOnlyByAUsersKeystroke) {
  Fixture f;
  PluginPermission request{"my-plugin", {PermissionType::RunCommands, PermissionType::RunCommands,
                                         PermissionType::OpenFiles}};
  f.pane->set_geom(testing::geom(0, 0, 60, 8));
  f.pane->request_permissions_from_user(request);
  EXPECT_NE(f.line(1, 2).find("1. Open files (eg. for editing)"), std::string::npos);
  EXPECT_NE(f.line(1, 3).find("2. Run commands"), std::string::npos);
  f.pane->handle_plugin_bytes(1, "plugin text");
  EXPECT_EQ(f.line(1, 0).rfind("Plugin my-plugin", 0), 0u);

  // bytes without a keystroke (a command-line write, a plugin) never answer
  EXPECT_FALSE(f.pane->adjust_input_to_terminal(std::nullopt, "y", false, 1));
  EXPECT_FALSE(f.pane->adjust_input_to_terminal(chr(U'y'), "y", false, std::nullopt));
  EXPECT_FALSE(f.pane->adjust_input_to_terminal(chr(U'x'), "x", false, 1));
  auto yes = f.pane->adjust_input_to_terminal(chr(U'y'), "y", false, 1);
  ASSERT_TRUE(yes);
  auto* answer = std::get_if<adjusted::PermissionAnswer>(&*yes);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, PermissionStatus::Granted);
  EXPECT_EQ(answer->permissions.size(), 3u);
  auto no = f.pane->adjust_input_to_terminal(chr(U'N'), "N", false, 2);
  ASSERT_TRUE(no);
  EXPECT_EQ(std::get<adjusted::PermissionAnswer>(*no).status, PermissionStatus::Denied);

  f.pane->set_geom(testing::geom(0, 0, 80, 5));
  f.pane->request_permissions_from_user(request);
  EXPECT_NE(f.line(1, 0).find("This plugin asks permission to: OpenFiles, RunCommands. Allow? (y/n)"),
            std::string::npos);
  f.pane->request_permissions_from_user(std::nullopt);
  auto key = f.pane->adjust_input_to_terminal(chr(U'y'), "y", false, 1);
  ASSERT_TRUE(key);
  EXPECT_TRUE(std::holds_alternative<adjusted::KeyToPlugin>(*key));
}

TEST(PluginPane, PastesBecomeOneEvent) {
  Fixture f;
  EXPECT_FALSE(f.pane->adjust_input_to_terminal(std::nullopt, "\x1b[200~", false, 1));
  EXPECT_FALSE(f.pane->adjust_input_to_terminal(std::nullopt, "abc", false, 1));
  EXPECT_FALSE(f.pane->adjust_input_to_terminal(std::nullopt, "def", false, 1));
  EXPECT_FALSE(f.pane->adjust_input_to_terminal(std::nullopt, "\x1b[201~", false, 1));
  ASSERT_EQ(f.events->events.size(), 1u);
  EXPECT_EQ(std::get<ev::PastedText>(f.events->events[0].value).text, "abcdef");

  f.pane->adjust_input_to_terminal(std::nullopt, "\x1b[200~", false, 1);
  f.pane->adjust_input_to_terminal(std::nullopt, "\xff", false, 1);
  f.pane->adjust_input_to_terminal(std::nullopt, "\x1b[201~", false, 1);
  EXPECT_EQ(f.events->events.size(), 1u);  // not UTF-8: dropped

  auto plain = f.pane->adjust_input_to_terminal(std::nullopt, "q", false, 1);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::get<adjusted::WriteBytes>(*plain).bytes, "q");
}

TEST(PluginPane, BarCanvasesTakeNoFocus) {
  RunPluginOrAlias plugin;
  RunPlugin run;
  run.configuration = PluginUserConfiguration::make({{"session_canvas", "true"}, {"session_canvas_kind", "status-bar"}});
  plugin.value = run;
  Fixture canvas({1}, korrin::Run{plugin});
  EXPECT_FALSE(canvas.pane->selectable());
  Fixture plain;
  EXPECT_TRUE(plain.pane->selectable());
}

TEST(PluginPane, NamesAndFixedAnswers) {
  Fixture f;
  EXPECT_EQ(f.pane->current_title(), "status");
  f.pane->update_name("x");
  f.pane->update_name("\x7f");
  f.pane->update_name("\x7f");
  EXPECT_FALSE(f.pane->custom_title());
  f.pane->rename("bar");
  EXPECT_EQ(f.pane->current_title(), "bar");
  EXPECT_EQ(f.pane->cursor_shape_csi(), "\x1b[0 q");
  EXPECT_FALSE(f.pane->is_held());
  EXPECT_TRUE(f.pane->drain_messages_to_pty().empty());
  auto end = std::make_unique<NotificationEnd>();
  EXPECT_TRUE(f.pane->attach_blocking_completion(std::move(end)));
}

}  // namespace
}  // namespace korrin::panes

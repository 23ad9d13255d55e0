// The server-to-client envelope: every kind survives conversion, encoding,
// decoding and conversion back; refusals carry their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/codec.hpp"
#include "contract/server_msg_conversion.hpp"

namespace korrin::contract {
namespace {

using S = ServerToClientMsg;

TEST(ContractServerConversion, EveryKindRoundTripsThroughTheWire) {
    ConnectToSession target;
    target.name = "work";
    target.tab_position = 2;
    target.pane_id = std::pair<std::uint32_t, bool>{7, true};
    target.cwd = std::filesystem::path("/tmp/x");
    target.expected_session_incarnation = "";
    LayoutMetadata meta;
    meta.tabs.push_back(TabMetadata{{PaneMetadata{"edit", true, false}, PaneMetadata{}}, "main"});
    meta.creation_time = "1";
    target.layout = LayoutInfo{LayoutInfo::File{"/l.kdl", meta}};

    const std::vector<S> messages = {
        S{S::Render{"hi"}},
        S{S::UnblockInputThread{}},
        S{S::Exit{ExitReason{ExitReason::Normal{}}}},
        S{S::Exit{ExitReason{ExitReason::KickedByHost{}}}},
        S{S::Exit{ExitReason{ExitReason::Error{""}}}},
        S{S::Exit{ExitReason{ExitReason::CustomExitStatus{-1}}}},
        S{S::Connected{}},
        S{S::Log{{"a", ""}}},
        S{S::LogError{{}}},
        S{S::SwitchSession{target}},
        S{S::SwitchSession{ConnectToSession{}}},
        S{S::UnblockCliPipeInput{"p"}},
        S{S::CliPipeOutput{"p", "out"}},
        S{S::QueryTerminalSize{}},
        S{S::StartWebServer{}},
        S{S::RenamedSession{"n"}},
        S{S::ConfigFileUpdated{}},
        S{S::PaneRenderUpdate{PaneId::terminal(5), {"a"}, std::nullopt, true}},
        S{S::PaneRenderUpdate{PaneId::plugin(0), {}, std::vector<std::string>{}, false}},
        S{S::SubscribedPaneClosed{PaneId::plugin(3)}},
        S{S::ForwardQueryToHost{7, "\x1b[c"}},
    };
    for (const auto& m : messages) {
        const auto body = encode(server_msg_to_proto(m));
        auto decoded = decode<wire::ServerToClientMsg>(body);
        ASSERT_TRUE(decoded.ok()) << m.debug();
        auto back = server_msg_from_proto(*decoded);
        ASSERT_TRUE(back.ok()) << m.debug() << ": " << back.error().display();
        EXPECT_EQ(back->debug(), m.debug());
    }
    auto layouts = {LayoutInfo{LayoutInfo::BuiltIn{"compact"}}, LayoutInfo{LayoutInfo::Url{"https://x/l.kdl"}},
                    LayoutInfo{LayoutInfo::Stringified{""}}, LayoutInfo{LayoutInfo::File{"/a", meta}}};
    for (const auto& l : layouts) {
        auto back = layout_info_from_proto(layout_info_to_proto(l));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, l);
    }
}

wire::ServerToClientMsg exit_msg(int reason, std::optional<std::string> payload) {
    wire::ServerToClientMsg m;
    m.mutable_exit_msg()->set_exit_reason(reason);
    if (payload) m.mutable_exit_msg()->set_payload(*payload);
    return m;
}

TEST(ContractServerConversion, ExitReasonsReadFromTheWire) {
    auto error = server_msg_from_proto(exit_msg(7, std::nullopt));
    ASSERT_TRUE(error.ok());
    EXPECT_EQ(std::get<ExitReason::Error>(std::get<S::Exit>(error->kind).exit_reason.kind).text, "Protobuf error");
    for (const auto& [payload, status] : std::vector<std::pair<std::optional<std::string>, int>>{
             {std::nullopt, 0}, {"-3", -3}, {"2147483647", 2147483647}}) {
        auto got = server_msg_from_proto(exit_msg(8, payload));
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(std::get<ExitReason::CustomExitStatus>(std::get<S::Exit>(got->kind).exit_reason.kind).status,
                  status);
    }
    auto detached = server_msg_from_proto(exit_msg(2, "ignored"));
    ASSERT_TRUE(detached.ok());
    EXPECT_TRUE(std::holds_alternative<ExitReason::NormalDetached>(std::get<S::Exit>(detached->kind).exit_reason.kind));
}

TEST(ContractServerConversion, RefusalsCarryTheirTexts) {
    wire::ServerToClientMsg empty_switch;
    empty_switch.mutable_switch_session_msg();
    wire::ServerToClientMsg bad_layout;
    bad_layout.mutable_switch_session_msg()->mutable_connect_to_session()->mutable_layout();
    wire::ServerToClientMsg no_pane;
    no_pane.mutable_pane_render_update_msg();
    wire::ServerToClientMsg empty_pane;
    empty_pane.mutable_subscribed_pane_closed_msg()->mutable_pane_id();

    const std::vector<std::pair<wire::ServerToClientMsg, std::string>> cases = {
        {wire::ServerToClientMsg{}, "Empty ServerToClientMsg message"},
        {exit_msg(0, std::nullopt), "Unspecified exit reason"},
        {exit_msg(10, std::nullopt), "Invalid exit_reason"},
        {exit_msg(-1, std::nullopt), "Invalid exit_reason"},
        {exit_msg(8, "abc"), "Invalid custom exit status: abc"},
        {exit_msg(8, "2147483648"), "Invalid custom exit status: 2147483648"},
        {empty_switch, "Missing connect_to_session"},
        {bad_layout, "LayoutInfo missing layout_type"},
        {no_pane, "Missing pane_id"},
        {empty_pane, "PaneId missing pane_type"},
    };
    for (const auto& [msg, text] : cases) {
        auto got = server_msg_from_proto(msg);
        ASSERT_FALSE(got.ok()) << text;
        EXPECT_EQ(got.error().display(), text);
    }
}

TEST(ContractServerConversion, ScrollbackWithoutTheFlagIsDropped) {
    wire::ServerToClientMsg m;
    auto* u = m.mutable_pane_render_update_msg();
    u->mutable_pane_id()->set_terminal(1);
    u->add_scrollback("x");
    auto got = server_msg_from_proto(m);
    ASSERT_TRUE(got.ok());
    EXPECT_FALSE(std::get<S::PaneRenderUpdate>(got->kind).scrollback.has_value());
}

}  // namespace
}  // namespace korrin::contract

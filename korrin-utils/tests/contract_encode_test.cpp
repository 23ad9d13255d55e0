// The session socket's messages must come out byte for byte as peers expect.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "contract.pb.h"
#include "contract/codec.hpp"

namespace korrin::contract {
namespace {

namespace kc = ::korrin::wire;

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct EncodeCase {
    const char* name;
    std::function<std::string()> encode_it;
    const char* expected_hex;
};

template <class M, class F>
std::function<std::string()> make(F fill) {
    return [fill] {
        M m;
        fill(m);
        return encode(m);
    };
}

std::vector<EncodeCase> client_cases() {
    using C = kc::ClientToServerMsg;
    return {
        {"empty envelope", make<C>([](C&) {}), ""},
        {"client exited", make<C>([](C& m) { m.mutable_client_exited_msg(); }), "5a 00"},
        {"kill session", make<C>([](C& m) { m.mutable_kill_session_msg(); }), "62 00"},
        {"connection status", make<C>([](C& m) { m.mutable_conn_status_msg(); }), "6a 00"},
        {"doctor routes text", make<C>([](C& m) { m.mutable_doctor_routes_msg(); }), "b2 01 00"},
        {"doctor routes json", make<C>([](C& m) { m.mutable_doctor_routes_msg()->set_json(true); }),
         "b2 01 02 08 01"},
        {"key raw bytes without modifiers",
         make<C>([](C& m) {
             auto* k = m.mutable_key_msg();
             k->mutable_key()->set_bare_key(26);
             for (int b : {27, 91, 65}) k->add_raw_bytes(b);
         }),
         "52 09 0a 02 08 1a 12 03 1b 5b 41"},
        {"attach with tab position zero",
         make<C>([](C& m) { m.mutable_attach_client_msg()->set_tab_position_to_focus(0); }),
         "42 02 10 00"},
        {"attach without tab position", make<C>([](C& m) { m.mutable_attach_client_msg(); }), "42 00"},
        {"empty pixel dimensions",
         make<C>([](C& m) { m.mutable_terminal_pixel_dimensions_msg()->mutable_pixel_dimensions(); }),
         "12 02 0a 00"},
    };
}

std::vector<EncodeCase> part_cases() {
    return {
        {"ctrl+a", make<kc::KeyWithModifier>([](auto& k) {
             k.set_bare_key(24);
             k.add_key_modifiers(1);
             k.set_character("a");
         }),
         "08 18 12 01 01 1a 01 61"},
        {"page down alone", make<kc::KeyWithModifier>([](auto& k) { k.set_bare_key(1); }), "08 01"},
        {"options with nothing set", make<kc::Options>([](auto&) {}), ""},
        {"assets with empty options",
         make<kc::CliAssets>([](auto& a) { a.mutable_configuration_options(); }), "22 00"},
        {"mouse mode false", make<kc::Options>([](auto& o) { o.set_mouse_mode(false); }), "48 00"},
        {"simplified ui", make<kc::Options>([](auto& o) { o.set_simplified_ui(true); }), "08 01"},
        {"copy on select", make<kc::Options>([](auto& o) { o.set_copy_on_select(true); }), "80 01 01"},
        {"auto lock", make<kc::Options>([](auto& o) { o.set_auto_lock_after_seconds(300); }),
         "80 03 ac 02"},
        {"ignore config false", make<kc::CliAssets>([](auto& a) { a.set_should_ignore_config(false); }), ""},
        {"ignore config true", make<kc::CliAssets>([](auto& a) { a.set_should_ignore_config(true); }),
         "18 01"},
        {"max panes zero", make<kc::CliAssets>([](auto& a) { a.set_max_panes(0); }), "48 00"},
        {"default layout info", make<kc::LayoutInfo>([](auto&) {}), ""},
        {"empty layout text", make<kc::LayoutInfo>([](auto& l) { l.set_layout_text(""); }), "22 00"},
        {"horizontal children",
         make<kc::TiledPaneLayout>([](auto& t) { t.set_children_split_direction(1); }), "08 01"},
        {"split size without member",
         make<kc::TiledPaneLayout>([](auto& t) { t.mutable_split_size(); }), "22 00"},
        {"borderless false", make<kc::TiledPaneLayout>([](auto& t) { t.set_borderless(false); }),
         "30 00"},
        {"external children index zero",
         make<kc::TiledPaneLayout>([](auto& t) { t.set_external_children_index(0); }), "50 00"},
        {"canvas materialized",
         make<kc::TiledPaneLayout>([](auto& t) { t.set_canvas_materialized(true); }), "88 01 01"},
        {"empty cwd run", make<kc::Run>([](auto& r) { r.set_cwd_path(""); }), "22 00"},
        {"map entry with empty value",
         make<kc::PluginUserConfiguration>([](auto& c) { c.add_configuration()->set_key("k"); }),
         "0a 03 0a 01 6b"},
        {"floating without coordinates",
         make<kc::NewPanePlacement>([](auto& p) { p.mutable_floating_coordinates(); }), "1a 00"},
        {"tiled without direction",
         make<kc::NewPanePlacement>([](auto& p) { p.set_tiled_direction(0); }), "10 00"},
        {"stacked without pane",
         make<kc::NewPanePlacement>([](auto& p) { p.mutable_stack_under_pane_id(); }), "2a 00"},
        {"fifty percent",
         make<kc::FloatingCoordinate>([](auto& c) { c.set_percent_size(50.0f); }),
         "15 00 00 48 42"},
        {"fixed size zero", make<kc::FloatingCoordinate>([](auto& c) { c.set_fixed_size(0); }), "08 00"},
        {"in place keeps borderless false",
         make<kc::NewPanePlacementInPlace>([](auto& p) {
             p.set_close_replaced_pane(false);
             p.set_borderless(false);
         }),
         "18 00"},
        {"keybind pipe plugin id zero",
         make<kc::KeybindPipeAction>([](auto& k) { k.set_plugin_id(0); }), "28 00"},
        {"field-less action", make<kc::Action>([](auto& a) { a.mutable_quit_action(); }), "0a 00"},
        {"field-less action with two-byte key",
         make<kc::Action>([](auto& a) { a.mutable_panels_next_action(); }), "fa 08 00"},
    };
}

std::vector<EncodeCase> server_cases() {
    using S = kc::ServerToClientMsg;
    return {
        {"render hi", make<S>([](S& m) { m.mutable_render_msg()->set_content("hi"); }),
         "0a 04 0a 02 68 69"},
        {"render empty", make<S>([](S& m) { m.mutable_render_msg(); }), "0a 00"},
        {"connected", make<S>([](S& m) { m.mutable_connected_msg(); }), "22 00"},
        {"exit normal", make<S>([](S& m) { m.mutable_exit_msg()->set_exit_reason(1); }), "1a 02 08 01"},
        {"exit custom status",
         make<S>([](S& m) {
             m.mutable_exit_msg()->set_exit_reason(8);
             m.mutable_exit_msg()->set_payload("-1");
         }),
         "1a 06 08 08 12 02 2d 31"},
        {"exit error empty",
         make<S>([](S& m) {
             m.mutable_exit_msg()->set_exit_reason(7);
             m.mutable_exit_msg()->set_payload("");
         }),
         "1a 04 08 07 12 00"},
        {"forward query",
         make<S>([](S& m) {
             auto* q = m.mutable_forward_query_to_host_msg();
             q->set_token(7);
             q->set_query_bytes("\x1b[c");
         }),
         "82 01 07 08 07 12 03 1b 5b 63"},
        {"closed terminal pane zero",
         make<S>([](S& m) { m.mutable_subscribed_pane_closed_msg()->mutable_pane_id()->set_terminal(0); }),
         "7a 04 0a 02 08 00"},
        {"closed plugin pane three",
         make<S>([](S& m) { m.mutable_subscribed_pane_closed_msg()->mutable_pane_id()->set_plugin(3); }),
         "7a 04 0a 02 10 03"},
        {"render update without scrollback",
         make<S>([](S& m) {
             auto* u = m.mutable_pane_render_update_msg();
             u->mutable_pane_id()->set_terminal(5);
             u->add_viewport("a");
         }),
         "72 07 0a 02 08 05 12 01 61"},
        {"render update with empty scrollback",
         make<S>([](S& m) {
             auto* u = m.mutable_pane_render_update_msg();
             u->mutable_pane_id()->set_terminal(5);
             u->add_viewport("a");
             u->set_has_scrollback(true);
         }),
         "72 09 0a 02 08 05 12 01 61 20 01"},
        {"switch session by name",
         make<S>([](S& m) { m.mutable_switch_session_msg()->mutable_connect_to_session()->set_name("s"); }),
         "3a 05 0a 03 0a 01 73"},
    };
}

class EncodeBytes : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeBytes, MatchesTheWire) {
    const auto& c = GetParam();
    EXPECT_EQ(hex(c.encode_it()), c.expected_hex) << c.name;
}

std::string case_name(const ::testing::TestParamInfo<EncodeCase>& info) {
    std::string out;
    for (const char* p = info.param.name; *p; ++p) out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(Client, EncodeBytes, ::testing::ValuesIn(client_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Parts, EncodeBytes, ::testing::ValuesIn(part_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Server, EncodeBytes, ::testing::ValuesIn(server_cases()), case_name);

}  // namespace
}  // namespace korrin::contract

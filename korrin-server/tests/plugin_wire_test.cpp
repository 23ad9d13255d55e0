// The bytes that cross a plugin's standard streams: framing, reading back,
// events in their wire form and plugin commands as the host decodes them.
#include <gtest/gtest.h>

#include "korrin_tile/wire.hpp"
#include "plugins/event_wire.hpp"
#include "plugins/host_commands.hpp"
#include "plugins/message_framing.hpp"
#include "plugins/plugin_timers.hpp"

#include <cmath>
#include <future>

namespace korrin::plugins {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PluginFraming, MessagesAreJsonArraysOfBytesWithALineEnd) {
    const std::pair<Bytes, std::string> cases[] = {
        {{}, "[]\r\n"},
        {{8, 1}, "[8,1]\r\n"},
        {{0, 9, 10, 99, 100, 255}, "[0,9,10,99,100,255]\r\n"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(frame_object(bytes), text);
        auto back = parse_byte_array(text, 64);
        ASSERT_TRUE(back.ok()) << text;
        EXPECT_EQ(*back, bytes);
    }
}

TEST(PluginFraming, ParsingRefusesAnythingButOneArrayOfBytes) {
    const char* bad[] = {"",     "x",      "[1,]",    "[256]", "[1] x", "[-1]", "[1 2]",
                         "[1,2", "prefix[1]", "[1.5]", "[,]"};
    for (const char* text : bad) EXPECT_FALSE(parse_byte_array(text, 64).ok()) << text;
    EXPECT_TRUE(parse_byte_array("  [ 1 , 2 ]\r\n", 64).ok());
    // The count is bounded before anything grows.
    std::string many = "[";
    for (int i = 0; i < 100; ++i) many += (i ? ",1" : "1");
    many += "]";
    EXPECT_FALSE(parse_byte_array(many, 99).ok());
    EXPECT_TRUE(parse_byte_array(many, 100).ok());
}

TEST(PluginFraming, OutputIsReadAsLossyTextWithCarriageReturnsAfterLineFeeds) {
    PluginPipe out(1024);
    ASSERT_TRUE(out.write_text("a\nb\xff" "c\xe2\x82"));
    EXPECT_EQ(wasi_read_string(out), "a\n\rb\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(out.size(), 0u);
}

TEST(PluginFraming, PipesRefuseWritesPastTheirCap) {
    PluginPipe pipe(10);
    EXPECT_TRUE(pipe.write_text("12345"));
    EXPECT_FALSE(pipe.write_text("123456"));
    std::uint8_t buf[3];
    EXPECT_EQ(pipe.read(buf), 3u);
    EXPECT_TRUE(pipe.write_text("12345678"));
    EXPECT_EQ(pipe.drain(), "4512345678");
}

TEST(PluginEventWire, EventsEncodeAsTheWireGives) {
    KeyWithModifier ctrl_a(BareKey::character(U'a'), KeyModifiers{KeyModifier::Ctrl});
    KeyWithModifier ctrl_alt_enter(BareKey::of(BareKey::Kind::Enter), KeyModifiers{KeyModifier::Ctrl, KeyModifier::Alt});
    const std::pair<Event, Bytes> cases[] = {
        {Event{ev::BeforeClose{}}, {0x08, 0x20}},
        {Event{ev::SystemClipboardFailure{}}, {0x08, 0x07}},
        {Event{ev::Timer{1.5}}, {0x08, 0x05, 0x3D, 0x00, 0x00, 0xC0, 0x3F}},
        {Event{ev::Visible{true}}, {0x08, 0x09, 0x48, 0x01}},
        {Event{ev::Key{ctrl_a}}, {0x08, 0x03, 0x2A, 0x04, 0x08, 0x00, 0x18, 0x61}},
        {Event{ev::Key{ctrl_alt_enter}}, {0x08, 0x03, 0x2A, 0x07, 0x08, 0x01, 0x10, 0x1F, 0x22, 0x01, 0x00}},
        {Event{ev::CustomMessage{"n", "p"}}, {0x08, 0x0A, 0x52, 0x06, 0x0A, 0x01, 'n', 0x12, 0x01, 'p'}},
    };
    for (const auto& [event, bytes] : cases) {
        auto encoded = encode_event(event);
        ASSERT_TRUE(encoded) << event.display();
        EXPECT_EQ(*encoded, bytes) << event.display();
    }
    ModeInfo mode;
    mode.mode = InputMode::Locked;
    auto encoded = encode_event(Event{ev::ModeUpdate{mode}});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->front(), 0x12);
}

TEST(PluginEventWire, KindNumbersFollowTheWireTable) {
    EXPECT_EQ(event_type_to_wire(EventType::BeforeClose), 32);
    EXPECT_EQ(event_type_to_wire(EventType::FailedToStartWebServer), 34);
    EXPECT_EQ(event_type_to_wire(EventType::PaneRenderReportWithAnsi), 43);
    EXPECT_EQ(event_type_to_wire(EventType::CommandChanged), 45);
    EXPECT_EQ(event_type_from_wire(43), EventType::PaneRenderReportWithAnsi);
    for (std::int64_t none : {33, 47, -1}) EXPECT_FALSE(event_type_from_wire(none)) << none;
}

Bytes command(std::int32_t name, std::uint32_t field, const korrin_tile::wire::Writer* payload) {
    korrin_tile::wire::Writer w;
    w.sint32(1, name);
    if (payload) w.message(field, *payload);
    return w.take();
}

Bytes subscribe_to(std::vector<std::uint64_t> kinds) {
    korrin_tile::wire::Writer list, payload;
    list.packed_uints(1, kinds);
    payload.message(1, list);
    return command(0, 2, &payload);
}

TEST(PluginHostCommands, SubscriptionsMapWireNumbersAndDropUnknownOnes) {
    const std::pair<std::vector<std::uint64_t>, std::set<EventType>> cases[] = {
        {{33, 47, static_cast<std::uint64_t>(-1)}, {}},
        {{43}, {EventType::PaneRenderReportWithAnsi}},
        {{0, 0, 1}, {EventType::ModeUpdate, EventType::TabUpdate}},
    };
    for (const auto& [kinds, expected] : cases) {
        PluginEnv env;
        EXPECT_EQ(run_plugin_command(env, subscribe_to(kinds)), CommandOutcome::Ran);
        EXPECT_EQ(env.subscriptions->events, expected);
    }
    PluginEnv env;
    run_plugin_command(env, subscribe_to({0, 1, 3}));
    korrin_tile::wire::Writer list, payload;
    list.packed_uints(1, {1});
    payload.message(1, list);
    EXPECT_EQ(run_plugin_command(env, command(1, 3, &payload)), CommandOutcome::Ran);
    EXPECT_EQ(env.subscriptions->events, (std::set<EventType>{EventType::ModeUpdate, EventType::Key}));
}

TEST(PluginHostCommands, PermissionsGateEveryoneButBuiltInPlugins) {
    korrin_tile::wire::Writer tab;
    tab.uint(1, 2);
    const Bytes switch_tab = command(11, 11, &tab);
    struct Case {
        bool builtin;
        std::optional<std::set<PermissionType>> granted;
        CommandOutcome outcome;
    };
    const Case cases[] = {
        {false, std::nullopt, CommandOutcome::Denied},
        {false, std::set<PermissionType>{}, CommandOutcome::Denied},
        {false, std::set<PermissionType>{PermissionType::ReadApplicationState}, CommandOutcome::Denied},
        {false, std::set<PermissionType>{PermissionType::ChangeApplicationState}, CommandOutcome::Ran},
        {true, std::nullopt, CommandOutcome::Ran},
    };
    for (const auto& c : cases) {
        PluginEnv env;
        env.is_builtin = c.builtin;
        env.permissions->granted = c.granted;
        EXPECT_EQ(run_plugin_command(env, switch_tab), c.outcome);
    }
    EXPECT_EQ(required_permission(11), PermissionType::ChangeApplicationState);
    EXPECT_EQ(required_permission(0), std::nullopt);
}

TEST(PluginHostCommands, MalformedOrUnknownCommandsAreRefusedWithoutHarm) {
    PluginEnv env;
    korrin_tile::wire::Writer wrong;
    wrong.uint(1, 1);
    const std::pair<Bytes, CommandOutcome> cases[] = {
        {{0x08}, CommandOutcome::Malformed},                    // truncated varint
        {{0x12, 0x05, 0x01}, CommandOutcome::Malformed},        // length past the end
        {command(200, 0, nullptr), CommandOutcome::Unsupported},  // no such command
        {command(0, 3, &wrong), CommandOutcome::Malformed},     // another command's payload
        {command(0, 0, nullptr), CommandOutcome::Ran},          // no payload: refused by the handler
    };
    for (const auto& [bytes, outcome] : cases) EXPECT_EQ(run_plugin_command(env, bytes), outcome);
    EXPECT_TRUE(env.subscriptions->events.empty());
}

TEST(PluginTimers, DelaysAreClampedAndPendingTimersBounded) {
    const std::pair<double, double> cases[] = {
        {1.5, 1.5}, {-3, 0}, {std::nan(""), 0}, {1e12, 86400}, {-INFINITY, 0}, {INFINITY, 86400}};
    for (auto [given, used] : cases) EXPECT_EQ(clamp_timer_seconds(given), used) << given;

    auto pending = std::make_shared<std::atomic<std::size_t>>(0);
    for (std::size_t i = 0; i < MAX_PENDING_TIMERS; ++i) ASSERT_TRUE(schedule_plugin_timer(3600, pending, {}));
    EXPECT_FALSE(schedule_plugin_timer(3600, pending, {}));

    auto fired = std::make_shared<std::promise<double>>();
    auto other = std::make_shared<std::atomic<std::size_t>>(0);
    ASSERT_TRUE(schedule_plugin_timer(0.01, other, [fired](double s) { fired->set_value(s); }));
    auto done = fired->get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(done.get(), 0.01);
    EXPECT_EQ(other->load(), 0u);
}

}  // namespace
}  // namespace korrin::plugins

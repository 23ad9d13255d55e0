#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "model/event.hpp"

using namespace hy::control;
using namespace hy::control::model;

TEST(Event, ReadsObjectAndArrayForms) {
    auto e = event_from_text(R"({"ts":"t","run_id":"r","kind":"k","message":"m","extra":[1,2]})");
    ASSERT_TRUE(e.ok()) << e.error().to_string();
    EXPECT_TRUE(e->payload.is_object() && e->payload.empty());
    EXPECT_EQ(e->cursor, 0u);
    auto a = event_from_text(R"(["t","r","k","m"])");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->kind, "k");
    auto six = event_from_text(R"(["t","r","k","m",{"a":1},9])");
    ASSERT_TRUE(six.ok());
    EXPECT_EQ(six->cursor, 9u);
    EXPECT_TRUE(event_from_text("{\"ts\":\"t\",\"run_id\":\"r\",\"kind\":\"k\",\"message\":\"m\"}  \n").ok());
}

TEST(Event, RefusesBadLines) {
    struct Case {
        const char* line;
        json::ReadErrorKind kind;
    };
    const Case cases[] = {
        {R"({"ts":"t","run_id":"r","kind":"k"})", json::ReadErrorKind::MissingField},
        {R"({"ts":"t","ts":"t","run_id":"r","kind":"k","message":"m"})", json::ReadErrorKind::DuplicateField},
        {R"({"ts":"t","run_id":"r","kind":"k","message":"m","cursor":-1})", json::ReadErrorKind::InvalidValue},
        {R"({"ts":"t","run_id":"r","kind":"k","message":"m","cursor":1.5})", json::ReadErrorKind::InvalidType},
        {R"({"ts":"t","run_id":"r","kind":"k","message":"m","cursor":"5"})", json::ReadErrorKind::InvalidType},
        {R"({"ts":"t","run_id":"r","kind":"k","message":"m","payload":null})", json::ReadErrorKind::InvalidType},
        {R"({"ts":5,"run_id":"r","kind":"k","message":"m"})", json::ReadErrorKind::InvalidType},
        {R"({"ts":"t","run_id":"r","kind":"k","message":"m"} {})", json::ReadErrorKind::TrailingCharacters},
        {R"(["t","r","k"])", json::ReadErrorKind::InvalidLength},
        {R"(["t","r","k","m",{},1,2])", json::ReadErrorKind::TrailingCharacters},
        {"\"line\"", json::ReadErrorKind::InvalidType},
        {"", json::ReadErrorKind::Syntax},
    };
    for (const auto& c : cases) {
        auto r = event_from_text(c.line);
        ASSERT_FALSE(r.ok()) << c.line;
        EXPECT_EQ(r.error().kind, c.kind) << c.line << ": " << r.error().to_string();
    }
    EXPECT_EQ(event_from_text("5").error().message, "invalid type: integer `5`, expected struct Event");
}

TEST(Event, WritesAllMembersWithSortedPayload) {
    auto e = event_from_text(R"({"ts":"t","run_id":"","kind":"k","message":"m","payload":{"b":{"d":1,"c":2},"a":1}})");
    ASSERT_TRUE(e.ok());
    e->cursor = 42;
    std::vector<Event> list{*e, Event{}};
    std::string out;
    json::Writer w(out);
    w.begin_object();
    write_events_member(w, list);
    w.end_object();
    EXPECT_EQ(out, R"({"events":[{"ts":"t","run_id":"","kind":"k","message":"m","payload":{"a":1,"b":{"c":2,"d":1}},"cursor":42},)"
                   R"({"ts":"","run_id":"","kind":"","message":"","payload":{},"cursor":0}]})");
}

TEST(SettlementBoard, CountsVerdictsAndEndedStates) {
    auto run = [](std::string state, std::optional<SettlementVerdict> v = {}, std::string liveness = "",
                  std::optional<std::int64_t> exit = {}) {
        RunStatus r;
        r.state = std::move(state);
        r.settlement_verdict = v;
        r.liveness = std::move(liveness);
        r.exit_code = exit;
        return r;
    };
    EXPECT_EQ(SettlementBoard::from_snapshots({}), SettlementBoard{});
    std::vector<RunStatus> one{run("running", SettlementVerdict::Invalid)};
    auto b1 = SettlementBoard::from_snapshots(one);
    EXPECT_EQ(b1.x, 1u);
    EXPECT_EQ(b1.invalid, 1u);
    EXPECT_EQ(b1.total_settled, 1u);

    std::vector<RunStatus> runs{
        run("settled"),                                  // unclassified
        run("stalled"),                                  // n
        run("running", {}, "", 3),                       // n
        run("running", {}, "terminal"),                  // n
        run("running"),                                  // unclassified
        run("killed_by_operator"),                       // n
        run("running", SettlementVerdict::Finalized),    // f
        run("running", SettlementVerdict::Failed),       // x
        run("completed", SettlementVerdict::NeedsAttention),  // n
    };
    auto b = SettlementBoard::from_snapshots(runs);
    EXPECT_EQ(b, (SettlementBoard{0, 1, 1, 5, 0, 2, 7}));

    std::string out;
    json::Writer w(out);
    w.begin_object();
    b.active = 4;
    write_settlement_counts_member(w, b);
    w.end_object();
    EXPECT_EQ(out, R"({"settlement_counts":{"scope":"retained_control_plane_snapshots","active":4,"f":1,"x":1,"n":5,)"
                   R"("invalid":0,"unclassified":2,"total_settled":7}})");
}

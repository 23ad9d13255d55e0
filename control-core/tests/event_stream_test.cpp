#include <gtest/gtest.h>

#include "home_support.hpp"
#include "stream/cursor.hpp"
#include "stream/segments.hpp"
#include "stream/stream_read.hpp"
#include "stream/tail.hpp"

using namespace hy::control;
using namespace hy::control::stream;
using hy::control::testing::TempHome;
using hy::control::testing::set_mtime;

namespace {

std::string header(const std::string& epoch, std::uint64_t gen) {
    return R"({"ts":"t","run_id":"","kind":"stream.segment","message":"","payload":{"schema":"halcyra.event-stream-segment.v1","epoch":")" +
           epoch + R"(","generation":)" + std::to_string(gen) + "}}\n";
}

std::string event(const std::string& id, const std::string& kind = "note") {
    return R"({"ts":"2024-05-01T10:00:00Z","run_id":")" + id + R"(","kind":")" + kind + R"(","message":"m"})" + "\n";
}

std::string events(int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += event("e" + std::to_string(i));
    return s;
}

std::vector<std::string> record_ids(const StreamBatch& b) {
    std::vector<std::string> ids;
    for (const auto& item : b.items) {
        if (const auto* r = std::get_if<StreamRecord>(&item)) ids.push_back(r->event.run_id);
    }
    return ids;
}

struct Log {
    TempHome home;
    EventStream stream{home.cp() / "events.jsonl"};
    fs::path active(std::string_view text) { return home.put("events.jsonl", text); }
    fs::path archived(const std::string& name, std::string_view text) {
        return home.put("events_archive/" + name, text);
    }
};

}  // namespace

TEST(StreamCursor, TextForms) {
    EXPECT_EQ(parse_cursor("120"), StreamCursor{CursorV1{120}});
    EXPECT_EQ(parse_cursor("+120"), StreamCursor{CursorV1{120}});
    EXPECT_EQ(parse_cursor(" v2:a1:3:120 "), (StreamCursor{CursorV2{"a1", 3, 120}}));
    for (const char* bad : {"v2::3:120", "v2:a b:3:120", "v2:a1:3:120:", "v2:a1:-3:120", "v3:a1:3:120", "-5", ""}) {
        EXPECT_FALSE(parse_cursor(bad)) << bad;
    }
    EXPECT_EQ(cursor_text(CursorV2{"a1", 3, 120}), "v2:a1:3:120");
    EXPECT_EQ(cursor_text(CursorV1{7}), "7");
}

TEST(EventSegments, HeaderRules) {
    Log log;
    auto p = log.active(header("", 0) + event("a"));
    auto opened = log.stream.open_active();
    ASSERT_TRUE(opened.ok() && *opened);
    ASSERT_TRUE((*opened)->segment);
    EXPECT_EQ((*opened)->segment->header_len, header("", 0).size());

    for (const char* bad_gen : {"-1", "2.0", "\"2\""}) {
        std::string h = header("e", 0);
        h.replace(h.find("\"generation\":0"), 14, std::string("\"generation\":") + bad_gen);
        log.active(h + event("a"));
        auto o = log.stream.open_active();
        ASSERT_TRUE(o.ok() && *o);
        EXPECT_FALSE((*o)->segment) << bad_gen;
    }

    // A header line of exactly the limit is accepted; one byte more is not.
    std::string base = header("e", 1);
    std::string pad(MAX_LINE - base.size(), ' ');
    std::string exact = base.substr(0, base.size() - 2) + pad + "}\n";
    ASSERT_EQ(exact.size(), MAX_LINE);
    log.active(exact + event("a"));
    EXPECT_TRUE((*log.stream.open_active())->segment);
    std::string over = base.substr(0, base.size() - 2) + pad + " }\n";
    log.active(over + event("a"));
    EXPECT_FALSE((*log.stream.open_active())->segment);
}

TEST(EventSegments, ListingOrderAndDuplicates) {
    Log log;
    auto s = log.stream.v1_segments();
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s->empty());

    auto now = text::now_utc();
    auto a = log.archived("events-a.jsonl", header("ep", 1) + events(0, 2));
    auto b = log.archived("events-.jsonl", header("ep", 2) + events(2, 4));
    auto copy = log.archived("events-copy.jsonl", header("ep", 3) + events(0, 1));
    log.archived("Events-1.jsonl", header("ep", 9));
    log.archived("events-1.json", header("ep", 9));
    fs::create_directories(log.home.cp() / "events_archive/events-dir.jsonl");
    log.archived("events-noheader.jsonl", events(0, 1));
    auto act = log.active(header("ep", 3) + events(4, 5));
    set_mtime(a, now - std::chrono::seconds{30});
    set_mtime(b, now - std::chrono::seconds{20});
    set_mtime(copy, now - std::chrono::seconds{10});
    set_mtime(log.home.cp() / "events_archive", now - std::chrono::seconds{5});

    auto listed = log.stream.v1_segments();
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    ASSERT_EQ(listed->size(), 4u);
    EXPECT_EQ((*listed)[0].generation, 1u);
    EXPECT_EQ((*listed)[1].archive_name, "events-.jsonl");
    EXPECT_EQ((*listed)[2].archive_name, "events-copy.jsonl");
    EXPECT_TRUE((*listed)[3].active);
    auto unique = log.stream.ordered_unique_segments();
    ASSERT_TRUE(unique.ok());
    ASSERT_EQ(unique->size(), 3u);
    EXPECT_TRUE(unique->back().active);
}

TEST(EventSegments, SymbolicLinksInTheArchiveAreLeftOut) {
    // Links beside the segments, inside or out of the folder, are neither
    // listed nor allowed to break the tail or the cursor stream.
    Log log;
    auto now = text::now_utc();
    std::string h1 = header("ep", 1);
    auto real = log.archived("events-a.jsonl", h1 + events(0, 2));
    set_mtime(real, now - std::chrono::seconds{60});
    fs::create_symlink(real, log.home.cp() / "events_archive/events-link.jsonl");
    auto outside = log.home.put_home("elsewhere/events-x.jsonl", header("ep", 7));
    fs::create_symlink(outside, log.home.cp() / "events_archive/events-out.jsonl");
    set_mtime(log.home.cp() / "events_archive", now - std::chrono::seconds{50});
    log.active(header("ep", 2) + events(2, 3));

    auto listed = log.stream.v1_segments();
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].archive_name, "events-a.jsonl");
    EXPECT_TRUE((*listed)[1].active);
    for (const auto& s : *listed) EXPECT_TRUE(log.stream.open_owned_segment(s).ok());

    auto t = tail(log.stream, 16);
    ASSERT_TRUE(t.ok()) << t.error().message;
    ASSERT_EQ(t->size(), 3u);
    EXPECT_EQ(t->front().run_id, "e2");

    auto b = read_v2_stream(log.stream, "ep", 1, h1.size());
    ASSERT_TRUE(b.ok()) << b.error().message;
    for (const auto& item : b->items) EXPECT_FALSE(std::holds_alternative<StreamGap>(item));
    EXPECT_EQ(record_ids(*b), (std::vector<std::string>{"e0", "e1", "e2"}));
}

TEST(EventStreamRead, BatchesOfAtMost128Lines) {
    Log log;
    std::string h = header("ep", 1);
    log.active(h + events(0, 200));
    auto first = read_v2_stream(log.stream, "ep", 1, h.size());
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(record_ids(*first).size(), 128u);
    EXPECT_EQ(first->lines, 128u);
    const auto& next = std::get<CursorV2>(first->next);
    auto second = read_v2_stream(log.stream, "ep", 1, next.offset);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(record_ids(*second).size(), 72u);
    EXPECT_EQ(record_ids(*second).front(), "e128");
}

TEST(EventStreamRead, ByteLimitStopsBeforeALineThatWouldCrossIt) {
    Log log;
    std::string h = header("ep", 1);
    std::string big;
    for (int i = 0; i < 6; ++i) {
        std::string line = event("b" + std::to_string(i));
        line.insert(line.size() - 2, std::string(250000 - line.size(), ' '));
        big += line;
    }
    log.active(h + big);
    auto b = read_v2_stream(log.stream, "ep", 1, h.size());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(record_ids(*b).size(), 4u);
    EXPECT_EQ(b->bytes, 1000000u);
    EXPECT_EQ(std::get<CursorV2>(b->next).offset, h.size() + 1000000u);
}

TEST(EventStreamRead, GapsForBadPositionsAndLines) {
    Log log;
    std::string h = header("ep", 1);
    std::string exact = event("exact");
    exact.insert(exact.size() - 2, std::string(MAX_LINE - exact.size(), ' '));
    std::string too_big = event("big");
    too_big.insert(too_big.size() - 2, std::string(MAX_LINE + 1 - too_big.size(), ' '));
    std::string body = exact + too_big + "not json\n" + header("ep", 1) + event("after");
    auto p = log.active(h + body + "{\"partial");
    std::uint64_t len = fs::file_size(p);

    auto unknown = read_v2_stream(log.stream, "nope", 1, 0);
    ASSERT_TRUE(unknown.ok());
    ASSERT_EQ(unknown->items.size(), 1u);
    const auto& gap = std::get<StreamGap>(unknown->items[0]);
    EXPECT_EQ(gap.reason, "generation_expired_or_unknown");
    EXPECT_EQ(gap.requested, "v2:nope:1:0");
    EXPECT_EQ(std::get<CursorV2>(gap.resumed_at).offset, len - std::string("{\"partial").size());
    EXPECT_EQ(unknown->lines, 0u);

    auto below = read_v2_stream(log.stream, "ep", 1, 0);
    EXPECT_EQ(std::get<StreamGap>(below->items[0]).reason, "cursor_outside_segment");
    auto beyond = read_v2_stream(log.stream, "ep", 1, len + 1);
    EXPECT_EQ(std::get<StreamGap>(beyond->items[0]).reason, "cursor_outside_segment");
    auto at_end = read_v2_stream(log.stream, "ep", 1, len);
    ASSERT_TRUE(at_end.ok());
    EXPECT_TRUE(at_end->items.empty());

    auto b = read_v2_stream(log.stream, "ep", 1, h.size());
    ASSERT_TRUE(b.ok());
    std::vector<std::string> kinds;
    for (const auto& item : b->items) {
        if (const auto* r = std::get_if<StreamRecord>(&item)) kinds.push_back("record:" + r->event.run_id);
        if (const auto* g = std::get_if<StreamGap>(&item)) kinds.push_back("gap:" + g->reason);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"record:exact", "gap:line_too_large", "gap:malformed_event",
                                               "record:after"}));
    EXPECT_EQ(b->lines, 5u);  // the repeated header counts as a consumed line
    // The half-written last line is left for a later read.
    EXPECT_EQ(std::get<CursorV2>(b->next).offset, len - std::string("{\"partial").size());
}

TEST(EventStreamRead, LongLineRemainderIsReadAsItsOwnLine) {
    Log log;
    std::string h = header("ep", 1);
    std::string huge(MAX_LINE + 10, 'x');
    log.active(h + huge + "\n" + event("next"));
    auto b = read_v2_stream(log.stream, "ep", 1, h.size());
    ASSERT_TRUE(b.ok());
    ASSERT_EQ(b->items.size(), 3u);
    EXPECT_EQ(std::get<StreamGap>(b->items[0]).reason, "line_too_large");
    EXPECT_EQ(std::get<StreamGap>(b->items[1]).reason, "malformed_event");
    EXPECT_EQ(std::get<StreamRecord>(b->items[2]).event.run_id, "next");
}

TEST(EventStreamRead, CrossesGenerationsWithABoundary) {
    Log log;
    auto now = text::now_utc();
    std::string h4 = header("ep", 4);
    auto a = log.archived("events-4.jsonl", h4 + events(0, 2) + "{\"cut");
    set_mtime(a, now - std::chrono::seconds{60});
    set_mtime(log.home.cp() / "events_archive", now - std::chrono::seconds{50});
    std::string h5 = header("ep", 5);
    log.active(h5 + events(2, 4));
    auto b = read_v2_stream(log.stream, "ep", 4, h4.size());
    ASSERT_TRUE(b.ok()) << b.error().message;
    ASSERT_EQ(b->items.size(), 6u);
    EXPECT_EQ(std::get<StreamGap>(b->items[2]).reason, "partial_archived_line");
    const auto& boundary = std::get<StreamBoundary>(b->items[3]);
    EXPECT_EQ(boundary.to, (StreamCursor{CursorV2{"ep", 5, h5.size()}}));
    EXPECT_EQ(record_ids(*b), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
}

TEST(EventStreamRead, RotationAfterListingIsInterrupted) {
    Log log;
    std::string h = header("ep", 1);
    log.active(h + events(0, 1));
    auto listed = log.stream.v1_segments();
    ASSERT_TRUE(listed.ok());
    fs::rename(log.home.cp() / "events.jsonl", log.home.cp() / "old.jsonl");
    log.active(header("ep", 2) + events(1, 2));
    auto opened = log.stream.open_owned_segment(listed->back());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, IoErrorKind::Interrupted);
    EXPECT_EQ(opened.error().message, "active event segment changed before read");
}

TEST(EventStreamRead, ConnectionWindow) {
    Log log;
    auto none = connection_window(log.stream, std::nullopt);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->start, StreamCursor{CursorV1{0}});
    EXPECT_EQ(none->high_watermark, StreamCursor{CursorV1{0}});

    std::string h = header("ep", 1);
    log.active(h);
    auto empty = connection_window(log.stream, CursorV1{0});
    EXPECT_EQ(empty->start, (StreamCursor{CursorV2{"ep", 1, h.size()}}));
    EXPECT_EQ(empty->high_watermark, (StreamCursor{CursorV2{"ep", 1, h.size()}}));
    log.active(h + events(0, 1) + "{\"half");
    auto w = connection_window(log.stream, CursorV1{120});
    EXPECT_EQ(w->start, StreamCursor{CursorV1{120}});
    EXPECT_EQ(w->high_watermark, (StreamCursor{CursorV2{"ep", 1, h.size() + event("e0").size()}}));

    log.active(events(0, 2));
    auto headerless = connection_window(log.stream, std::nullopt);
    EXPECT_EQ(headerless->high_watermark, StreamCursor{CursorV1{2 * event("e0").size()}});
}

TEST(EventStreamRead, DrainOfAHeaderlessActiveFile) {
    Log log;
    log.active(events(0, 3));
    auto opened = log.stream.open_active();
    ASSERT_TRUE(opened.ok() && *opened);
    auto d = drain_file(std::move((*opened)->file), 0, true, CursorPattern{}, std::nullopt, 0, 0);
    ASSERT_TRUE(d.ok());
    EXPECT_TRUE(d->exhausted);
    ASSERT_EQ(d->items.size(), 3u);
    EXPECT_EQ(std::get<StreamRecord>(d->items[1]).cursor, StreamCursor{CursorV1{2 * event("e0").size()}});
}

TEST(EventTail, NewestFirstAcrossSegments) {
    Log log;
    auto now = text::now_utc();
    auto a = log.archived("events-1.jsonl", header("ep", 1) + events(0, 20));
    set_mtime(a, now - std::chrono::seconds{60});
    set_mtime(log.home.cp() / "events_archive", now - std::chrono::seconds{50});
    log.active(header("ep", 2) + events(20, 30) + "{\"half");
    auto t = tail(log.stream, 16);
    ASSERT_TRUE(t.ok()) << t.error().message;
    ASSERT_EQ(t->size(), 16u);
    EXPECT_EQ(t->front().run_id, "e29");
    EXPECT_EQ((*t)[9].run_id, "e20");
    EXPECT_EQ((*t)[10].run_id, "e19");
    EXPECT_EQ(t->back().run_id, "e14");
    EXPECT_TRUE(tail(log.stream, 0)->empty());
}

TEST(EventTail, HeaderlessActiveFile) {
    Log log;
    log.active(events(0, 5) + "garbage\n\n");
    auto t = tail(log.stream, 3);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t->size(), 3u);
    EXPECT_EQ(t->front().run_id, "e4");
    EXPECT_EQ(t->front().cursor, 5 * event("e0").size());
}

TEST(EventReadSince, OffsetsKindsAndPartialLines) {
    Log log;
    std::string text = event("a", "launch") + "\n" + "nope\n" + event("b", "state") + header("ep", 1);
    log.active(text + "{\"half");
    auto all = read_since(log.stream, 0, {});
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->events.size(), 2u);
    EXPECT_EQ(all->offset, text.size());
    auto kinds = read_since(log.stream, 0, {"state"});
    ASSERT_EQ(kinds->events.size(), 1u);
    EXPECT_EQ(kinds->events[0].run_id, "b");
    auto beyond = read_since(log.stream, 1 << 20, {});
    EXPECT_EQ(beyond->events.size(), 2u);
    auto missing = read_since(EventStream(log.home.cp() / "none.jsonl"), 5, {});
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->offset, 5u);
}

TEST(EventReadSince, BadAndOverlongLinesAreSkippedAndCounted) {
    Log log;
    std::string bad = "{\"run_id\":\"\xc3\x28\"}\n";
    std::string longline = std::string(MAX_LINE + 100, 'x') + "\n";
    std::string text = event("a") + bad + event("b") + longline + event("c");
    log.active(text + std::string(MAX_LINE * 2, 'y'));  // an over-long line still being written
    auto r = read_since(log.stream, 0, {});
    ASSERT_TRUE(r.ok()) << r.error().message;
    std::vector<std::string> ids;
    for (const auto& e : r->events) ids.push_back(e.run_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(r->events.back().cursor, text.size());
    EXPECT_EQ(r->offset, text.size());
    EXPECT_EQ(r->skipped_lines, 3u);
}

TEST(EventReadSince, ALinkOutOfTheControlPlaneIsRefused) {
    Log log;
    auto outside = log.home.put_home("elsewhere/events.jsonl", events(0, 2));
    fs::create_directories(log.home.cp());
    fs::create_symlink(outside, log.home.cp() / "events.jsonl");
    auto r = read_since(log.stream, 0, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, IoErrorKind::PermissionDenied);
    EXPECT_FALSE(log.stream.open_active().ok());

    // A link that stays inside the folder is followed.
    fs::remove(log.home.cp() / "events.jsonl");
    auto inside = log.home.put("real.jsonl", events(0, 2));
    fs::create_symlink(inside, log.home.cp() / "events.jsonl");
    auto ok = read_since(log.stream, 0, {});
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->events.size(), 2u);
}

// The event stream over HTTP: records, caught-up, gaps and resumption.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server_support.hpp"

namespace hy::web::testing {
namespace {

using nlohmann::json;

struct Frame {
    std::string event, id;
    json data;
    bool ping = false;
};

// Opens the stream, reads until `want` frames arrived (or time runs out).
std::vector<Frame> read_frames(const Server& s, const std::string& target, std::size_t want,
                               const std::vector<std::pair<std::string, std::string>>& headers = {},
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    int fd = connect_to(s.port());
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: " + s.host() + "\r\n";
    for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
    send_all(fd, req + "\r\n");
    std::vector<Frame> frames;
    std::string raw;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (frames.size() < want && std::chrono::steady_clock::now() < deadline) {
        raw += read_for(fd, std::chrono::milliseconds(200));
        auto head_end = raw.find("\r\n\r\n");
        if (head_end == std::string::npos) continue;
        std::string body = dechunk(raw.substr(head_end + 4));
        frames.clear();
        std::size_t pos = 0;
        while (true) {
            auto end = body.find("\n\n", pos);
            if (end == std::string::npos) break;
            Frame f;
            std::string block = body.substr(pos, end - pos);
            std::size_t lp = 0;
            while (lp <= block.size()) {
                auto nl = block.find('\n', lp);
                std::string line = block.substr(lp, nl == std::string::npos ? std::string::npos : nl - lp);
                if (line.rfind("event: ", 0) == 0) f.event = line.substr(7);
                else if (line.rfind("id: ", 0) == 0) f.id = line.substr(4);
                else if (line.rfind("data: ", 0) == 0) f.data = json::parse(line.substr(6));
                else if (line == ": ping") f.ping = true;
                if (nl == std::string::npos) break;
                lp = nl + 1;
            }
            frames.push_back(f);
            pos = end + 2;
        }
    }
    ::close(fd);
    // A slow reader can take a keep-alive more than it asked for in one read.
    if (frames.size() > want) frames.resize(want);
    return frames;
}

TEST(EventStream, RecordsThenCaughtUpThenNewEvents) {
    Server s("home_basic", {"HY_CONTROL_SSE_POLL_MS=50"});
    auto frames = read_frames(s, "/api/control/events", 4);
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].event, "") << i;
        EXPECT_FALSE(frames[i].data.contains("cursor"));
        EXPECT_EQ(frames[i].data["run_id"], "r-alpha");
    }
    EXPECT_EQ(frames[0].data.dump(), R"({"kind":"launch","message":"started","payload":{"agent":"claude"},"run_id":"r-alpha","ts":"2024-05-01T11:00:00Z"})");
    EXPECT_EQ(frames[3].event, "stream.caught-up");
    EXPECT_EQ(frames[3].data["cursor"], frames[3].data["high_watermark"]);
    EXPECT_EQ(frames[3].data["schema"], "halcyra.stream-caught-up.v1");
    EXPECT_EQ(frames[3].id, frames[2].id);

    // Resuming after the second record gives only the third.
    auto resumed = read_frames(s, "/api/control/events", 2, {{"Last-Event-ID", frames[1].id}});
    ASSERT_EQ(resumed.size(), 2u);
    EXPECT_EQ(resumed[0].data["message"], "done");
    EXPECT_EQ(resumed[1].event, "stream.caught-up");
    // "since" wins over the header.
    auto since = read_frames(s, "/api/control/events?since=" + frames[0].id, 2, {{"Last-Event-ID", frames[1].id}});
    EXPECT_EQ(since[0].data["message"], "halfway");
}

TEST(EventStream, BadCursorsBecomeGaps) {
    Server s("home_basic", {"HY_CONTROL_SSE_POLL_MS=50"});
    struct Case {
        std::string query;
        std::string requested;
        std::string reason;
    };
    for (const auto& c : std::vector<Case>{{"since=", "", "invalid_cursor"},
                                           {"since=%20%20", "  ", "invalid_cursor"},
                                           {"since=v2:ab:1", "v2:ab:1", "invalid_cursor"},
                                           {"since=v2::1:2", "v2::1:2", "invalid_cursor"},
                                           {"since=v2:a%20b:1:2", "v2:a b:1:2", "invalid_cursor"},
                                           {"since=v3:a:1:2", "v3:a:1:2", "invalid_cursor"}}) {
        auto frames = read_frames(s, "/api/control/events?" + c.query, 2);
        ASSERT_EQ(frames.size(), 2u) << c.query;
        EXPECT_EQ(frames[0].event, "stream.gap") << c.query;
        EXPECT_EQ(frames[0].data["requested"], c.requested) << c.query;
        EXPECT_EQ(frames[0].data["reason"], c.reason) << c.query;
        EXPECT_EQ(frames[0].data["action"], "resnapshot");
        EXPECT_EQ(frames[1].event, "stream.caught-up") << c.query;
    }
    // A cursor past the end of the log counts as caught up at once; the read
    // that follows reports the gap and resumes at the end.
    auto beyond = read_frames(s, "/api/control/events?since=999999", 2);
    ASSERT_EQ(beyond.size(), 2u);
    EXPECT_EQ(beyond[0].event, "stream.caught-up");
    EXPECT_EQ(beyond[1].event, "stream.gap");
    EXPECT_EQ(beyond[1].data["requested"], "999999");
    EXPECT_EQ(beyond[1].data["reason"], "legacy_cursor_beyond_eof");
    // An empty header is ignored: the whole log is replayed.
    auto replay = read_frames(s, "/api/control/events", 1, {{"Last-Event-ID", "  "}});
    EXPECT_EQ(replay[0].data["message"], "started");
}

TEST(EventStream, MissingLogCatchesUpAtOnceThenKeepsAlive) {
    Server s("", {"HY_CONTROL_SSE_POLL_MS=50", "HY_CONTROL_SSE_KEEPALIVE_MS=200"});
    auto frames = read_frames(s, "/api/control/events", 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].event, "stream.caught-up") << frames[0].data;
    EXPECT_EQ(frames[0].data["cursor"], "0") << frames[0].data;
    EXPECT_EQ(frames[0].data["high_watermark"], "0") << frames[0].data;
    EXPECT_TRUE(frames[1].ping) << frames[1].event << " " << frames[1].id << " " << frames[1].data;
}

TEST(EventStream, AppendedEventsArriveOnTheOpenStream) {
    Server s("home_basic", {"HY_CONTROL_SSE_POLL_MS=50"});
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        std::ofstream out(s.cp() / "events.jsonl", std::ios::app);
        out << R"({"ts":"2024-05-01T12:00:00Z","run_id":"r-alpha","kind":"note","message":"late","payload":{}})" << "\n";
    });
    auto frames = read_frames(s, "/api/control/events", 5);
    writer.join();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[4].data["message"], "late");
}

}  // namespace
}  // namespace hy::web::testing

// One turn of the background usage collector and its collection stamp.
#include <gtest/gtest.h>

#include "main/collector.hpp"
#include "server_support.hpp"

namespace hy::web::hub {
namespace {

TEST(UsageCollector, StampSkipsRecentCollections) {
    auto tmp = platform::TempFolder::create("hy-collect").value();
    auto cp = tmp.path() / "control_plane";
    int runs = 0;
    CollectFn collect = [&](const std::filesystem::path&) {
        ++runs;
        return CollectOutcome{true, "collected", ""};
    };
    EXPECT_EQ(collect_turn(cp, 300, collect).status, "collected");
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "telemetry" / ".collect-local.json"));
    auto skipped = collect_turn(cp, 300, collect);
    EXPECT_EQ(skipped.status, "skipped");
    EXPECT_EQ(skipped.reason, "recent collection exists");
    EXPECT_EQ(runs, 1);

    // A collection that did not start leaves no stamp behind.
    auto other = platform::TempFolder::create("hy-collect").value();
    CollectFn refused = [](const std::filesystem::path&) { return CollectOutcome{false, "unavailable", "x"}; };
    collect_turn(other.path() / "control_plane", 300, refused);
    EXPECT_FALSE(std::filesystem::exists(other.path() / "telemetry" / ".collect-local.json"));
}

TEST(UsageCollector, UnusableStampsCountAsOld) {
    auto tmp = platform::TempFolder::create("hy-collect").value();
    auto stamp = tmp.path() / "telemetry" / ".collect-local.json";
    // A stamp dated in the future (a clock set back) is no stamp either, so
    // it cannot hold collections off.
    for (const std::string text : {"", "[]", R"({"collected_at":5})", R"({"at":-5})", R"({"at":"12"})",
                                   R"({"at":1.5})", R"({"at":99999999999})"}) {
        testing::write_file(stamp, text);
        EXPECT_FALSE(collection_is_recent(tmp.path(), 300)) << text;
    }
    testing::write_file(stamp, std::string(8192, ' ') + R"({"at":1})");
    EXPECT_FALSE(collection_is_recent(tmp.path(), 300));
    write_collection_stamp(tmp.path());
    EXPECT_TRUE(collection_is_recent(tmp.path(), 300));
    std::ifstream in(stamp);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.rfind("{\"at\":", 0), 0u) << written;
    std::filesystem::remove(stamp);
    ASSERT_EQ(::mkfifo(stamp.c_str(), 0600), 0);
    EXPECT_FALSE(collection_is_recent(tmp.path(), 300));  // and does not hang
}

TEST(UsageCollector, LocalCollectionWritesEachProvidersProjection) {
    // No agent has left logs in this home: every provider still records an
    // empty projection, and the turn counts as a started collection.
    auto tmp = platform::TempFolder::create("hy-collect").value();
    std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", tmp.path().c_str(), 1);
    auto outcome = collect_turn(tmp.path() / "control_plane", 300, local_collection);
    ::setenv("HOME", saved_home.c_str(), 1);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.status, "collected");
    for (const char* key : {"claude", "codex", "grok", "kimi", "copilot", "agy"}) {
        EXPECT_TRUE(std::filesystem::exists(tmp.path() / "telemetry" / key / "meterra-sessions.json")) << key;
    }
    EXPECT_TRUE(collection_is_recent(tmp.path(), 300));
}

}  // namespace
}  // namespace hy::web::hub

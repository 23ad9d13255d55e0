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
    for (const std::string text : {"", "[]", R"({"collected_at":5})", R"({"collected_at":"2999-01-01T00:00:00Z"})",
                                   R"({"collected_at":"not a time"})"}) {
        testing::write_file(stamp, text);
        EXPECT_FALSE(collection_is_recent(tmp.path(), 300)) << text;
    }
    testing::write_file(stamp, std::string(8192, ' ') + R"({"collected_at":"2000-01-01T00:00:00Z"})");
    EXPECT_FALSE(collection_is_recent(tmp.path(), 300));
    std::filesystem::remove(stamp);
    ASSERT_EQ(::mkfifo(stamp.c_str(), 0600), 0);
    EXPECT_FALSE(collection_is_recent(tmp.path(), 300));  // and does not hang
}

}  // namespace
}  // namespace hy::web::hub

// The cached local usage answers and their background refresh.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <platform/temp_folder.hpp>

#include "meterra/report/local_projection.hpp"

namespace usage_local::projection {
namespace {

namespace fs = std::filesystem;

struct Store {
    hy::platform::TempFolder tmp = hy::platform::TempFolder::create("usage-proj").value();
    fs::path root() const { return tmp.path(); }
    void put(const std::string& rel, const std::string& text) const {
        fs::create_directories((root() / rel).parent_path());
        std::ofstream(root() / rel, std::ios::binary) << text;
    }
};

const LocalSource& source_of(const LocalUsage& u, const std::string& agent) {
    for (const auto& s : u.sources) {
        if (s.agent == agent) return s;
    }
    throw std::runtime_error("no source " + agent);
}

// Calls until a finished result answers (bounded), as the report would.
LocalUsage settled(const fs::path& root, const HySessions& hy = {}) {
    for (int i = 0; i < 1000; ++i) {
        auto u = project_local_usage(root, hy, std::nullopt, {});
        if (source_of(u, "kimi").source != "loading" && !source_of(u, "kimi").refreshing) return u;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no refresh finished";
    return {};
}

TEST(LocalProjection, AnEmptyStoreAnswersAtOnce) {
    Store s;
    HySessions hy;
    hy.agents["claude"].without_session_id = 2;
    auto u = project_local_usage(s.root(), hy, std::nullopt, {});
    ASSERT_EQ(u.sources.size(), 9u);
    EXPECT_EQ(source_of(u, "claude").note, "no local projection collected yet");
    EXPECT_EQ(source_of(u, "claude").hy_without_session_id, 2u);
    EXPECT_EQ(source_of(u, "cursor").source, "unavailable");
    EXPECT_FALSE(source_of(u, "claude").refreshing);
}

TEST(LocalProjection, LoadsInTheBackgroundThenServesAndMarksStale) {
    Store s;
    s.put("archive/kimi.jsonl", "{\"day\":\"2026-01-01\",\"model\":\"k\",\"input_tokens\":1}\n");
    auto first = project_local_usage(s.root(), {}, std::nullopt, {});
    const auto& loading = source_of(first, "kimi");
    if (loading.source == "loading") {  // unless the refresh already finished
        EXPECT_TRUE(loading.refreshing);
        EXPECT_EQ(loading.note, "Local provider measurements are loading");
        EXPECT_EQ(source_of(first, "agy").source, "unavailable");
    }
    auto done = settled(s.root());
    ASSERT_EQ(done.runs.size(), 1u);
    EXPECT_EQ(source_of(done, "kimi").counted, 1u);
    EXPECT_TRUE(source_of(done, "kimi").refreshed_at.has_value());
    EXPECT_FALSE(source_of(done, "kimi").stale);

    // A changed store: the previous figures, marked stale, until the next
    // refresh finishes.
    s.put("archive/kimi.jsonl", "{\"day\":\"2026-01-01\",\"model\":\"k\",\"input_tokens\":1}\n"
                                "{\"day\":\"2026-01-02\",\"model\":\"k\",\"input_tokens\":2}\n");
    auto changed = project_local_usage(s.root(), {}, std::nullopt, {});
    if (changed.runs.size() == 1u) {
        EXPECT_TRUE(source_of(changed, "kimi").stale);
    }
    for (int i = 0; i < 1000 && settled(s.root()).runs.size() != 2u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto after = settled(s.root());
    EXPECT_EQ(after.runs.size(), 2u);
    EXPECT_FALSE(source_of(after, "kimi").stale);

    // Answers filter the cached rows and count only what they return.
    UsageFilter model;
    model.model = "nope";
    auto none = project_local_usage(s.root(), {}, std::nullopt, model);
    EXPECT_TRUE(none.runs.empty());
    EXPECT_EQ(source_of(none, "kimi").counted, 0u);
}

TEST(LocalProjection, AnUnreadableFileKeepsTheLastGoodFigures) {
    Store s;
    s.put("archive/codex.jsonl", "{\"day\":\"2026-01-01\",\"model\":\"c\",\"input_tokens\":1}\n");
    ASSERT_EQ(settled(s.root()).runs.size(), 1u);
    fs::create_directories(s.root() / "codex");
    fs::create_symlink(s.root() / "archive/codex.jsonl", s.root() / "codex/scan-cache.json");
    LocalUsage u;
    for (int i = 0; i < 1000; ++i) {
        u = settled(s.root());
        if (source_of(u, "codex").error) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto& codex = source_of(u, "codex");
    EXPECT_EQ(codex.error, "projection_source_unreadable");
    EXPECT_TRUE(codex.stale);
    EXPECT_EQ(u.runs.size(), 1u);
}

TEST(LocalProjection, BusyPlaceholders) {
    auto u = pending("Local projection capacity is busy", false);
    ASSERT_EQ(u.sources.size(), 9u);
    EXPECT_EQ(source_of(u, "claude").error, "local_projection_busy");
    EXPECT_EQ(source_of(u, "claude").source, "unavailable");
    EXPECT_FALSE(source_of(u, "agy").error.has_value());
}

}  // namespace
}  // namespace usage_local::projection

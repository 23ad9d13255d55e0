#include "session_persistence.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/temp_folder.hpp"
#include "session_serialization.hpp"

namespace korrin::background_jobs {
namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::uint64_t rail_of(const fs::path& folder) {
    auto info = SessionInfo::from_string(slurp(folder / "session-metadata.kdl"), "");
    EXPECT_TRUE(info) << slurp(folder / "session-metadata.kdl");
    return info ? info->rail_order : 0;
}

bool has_tmp_files(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.path().filename().string().rfind(".tmp", 0) == 0) return true;
    }
    return false;
}

SessionInfo info_named(const std::string& name, const std::string& incarnation = "one") {
    SessionInfo i;
    i.name = name;
    i.session_incarnation = incarnation;
    return i;
}

class SessionPersistence : public ::testing::Test {
protected:
    hy::platform::TempFolder tmp = std::move(hy::platform::TempFolder::create("persist").value());
    fs::path cache = tmp.path() / "session_info";

    // A name of its own per test: generations are process-wide.
    std::string unique(const std::string& base) {
        static int n = 0;
        return base + "-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
    }
    Result<bool, std::string> write(std::uint64_t generation, const std::string& name, const std::string& layout = "",
                                    std::map<std::string, std::string> panes = {}, bool keep = false,
                                    const std::string& incarnation = "one") {
        return write_session_state_to_disk(generation, name, info_named(name, incarnation), {layout, std::move(panes)},
                                           keep, cache);
    }
};

TEST_F(SessionPersistence, GenerationsOrderWritesAndOlderOnesTouchNothing) {
    const std::string name = unique("gen");
    // Generation 0 writes while nothing was reserved for the name.
    ASSERT_EQ(write(0, name, "layout {\n}\n").value(), true);
    auto first = reserve_session_state_generation(name).value();
    auto second = reserve_session_state_generation(name).value();
    ASSERT_LT(first, second);
    ASSERT_EQ(write(second, name, "layout {\n    tab\n}\n").value(), true);
    const auto layout = slurp(cache / name / "session-layout.kdl");
    EXPECT_EQ(write(first, name, "layout {\n    old\n}\n").value(), false);
    EXPECT_EQ(write(0, name, "").value(), false);
    EXPECT_EQ(slurp(cache / name / "session-layout.kdl"), layout);
    EXPECT_EQ(write(second, name, "layout {\n    same\n}\n").value(), true) << "an equal generation writes";
    EXPECT_FALSE(has_tmp_files(cache));
}

TEST_F(SessionPersistence, RailPositionsGrowAcrossSessionsAndSurviveDeletion) {
    const std::string a = unique("a"), b = unique("b"), c = unique("c");
    ASSERT_TRUE(write(0, a).value());
    EXPECT_TRUE(fs::is_regular_file(cache / ".rail-order.lock"));
    EXPECT_EQ(slurp(cache / ".rail-order.high-water"), "1");
    EXPECT_EQ(rail_of(cache / a), 1u);
    ASSERT_TRUE(write(0, b).value());
    EXPECT_EQ(rail_of(cache / b), 2u);
    fs::remove_all(cache / a);
    ASSERT_TRUE(write(0, c).value());
    EXPECT_EQ(rail_of(cache / c), 3u) << "the high-water file remembers 2";

    // The same incarnation keeps its place; a new one moves to the end
    // unless the screen asked to keep it.
    ASSERT_TRUE(write(0, b).value());
    EXPECT_EQ(rail_of(cache / b), 2u);
    ASSERT_TRUE(write(0, b, "", {}, true, "two").value());
    EXPECT_EQ(rail_of(cache / b), 2u);
    ASSERT_TRUE(write(0, b, "", {}, false, "three").value());
    EXPECT_EQ(rail_of(cache / b), 4u);
}

TEST(HighWater, ParsesDigitsAndCountsAnythingElseAsZero) {
    const std::pair<const char*, std::uint64_t> cases[] = {
        {" 7\n", 7}, {"+12", 12}, {"-3", 0}, {"+", 0}, {"abc", 0}, {"", 0}, {"18446744073709551616", 0}};
    for (auto [text, want] : cases) EXPECT_EQ(parse_high_water(text), want) << text;
}

TEST_F(SessionPersistence, LayoutAndPaneFilesFollowTheMetadata) {
    const std::string name = unique("files");
    // Without a layout text only the metadata is written.
    ASSERT_TRUE(write(0, name, "", {{"pane_contents_sha256_x", "y"}}).value());
    EXPECT_TRUE(fs::exists(cache / name / "session-metadata.kdl"));
    EXPECT_FALSE(fs::exists(cache / name / "session-layout.kdl"));

    const std::string contents = "hello\n";
    const std::string good = pane_contents_file_name(contents);
    auto bad = write(0, name, "layout {\n}\n", {{good, contents}, {"pane_contents_sha256_00", "x"}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid immutable pane content name: pane_contents_sha256_00");
    EXPECT_FALSE(fs::exists(cache / name / "session-layout.kdl"));

    ASSERT_TRUE(write(0, name, "layout {\n}\n", {{good, contents}}).value());
    EXPECT_EQ(slurp(cache / name / good), contents);
    EXPECT_TRUE(write(0, name, "layout {\n}\n", {{good, contents}}).value()) << "same bytes are only flushed";
    EXPECT_FALSE(has_tmp_files(cache));
}

TEST_F(SessionPersistence, ImmutableFilesAreNeverReplaced) {
    const fs::path file = tmp.path() / "pane";
    ASSERT_TRUE(write_cache_file_durably(file, "first", true));
    auto again = write_cache_file_durably(file, "other", true);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "immutable pane content mismatch: " + file.string());
    EXPECT_EQ(slurp(file), "first");
    // A replaceable file takes the new bytes.
    ASSERT_TRUE(write_cache_file_durably(tmp.path() / "meta", "a", false));
    ASSERT_TRUE(write_cache_file_durably(tmp.path() / "meta", "bb", false));
    EXPECT_EQ(slurp(tmp.path() / "meta"), "bb");
    EXPECT_FALSE(has_tmp_files(tmp.path()));
}

TEST_F(SessionPersistence, OddLockFilesFailTheAllocation) {
    fs::create_directories(cache);
    fs::create_symlink(tmp.path() / "elsewhere", cache / ".rail-order.lock");
    auto linked = write(0, unique("link"));
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().rfind("cannot open rail allocator lock ", 0), 0u) << linked.error();
    EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere")) << "the link is never followed";

    fs::remove(cache / ".rail-order.lock");
    fs::create_directory(cache / ".rail-order.lock");
    auto folder = write(0, unique("dir"));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().rfind("cannot open rail allocator lock", 0), 0u) << folder.error();
}

TEST_F(SessionPersistence, NamesThatLeaveTheCacheAreRefused) {
    for (const char* name : {"", "..", "a/b", "."}) {
        auto r = write_session_state_to_disk(0, name, info_named(name), {"layout {\n}\n", {}}, false, cache);
        EXPECT_FALSE(r) << name;
    }
    EXPECT_FALSE(fs::exists(tmp.path() / "session-metadata.kdl"));
    EXPECT_FALSE(fs::exists(cache / "session-metadata.kdl"));
}

}  // namespace
}  // namespace korrin::background_jobs

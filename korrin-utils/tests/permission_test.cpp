#include "input/permission.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "log.hpp"
#include "test_env.hpp"

namespace korrin {
namespace {

TEST(PermissionCache, ReadsKnownPermissionsPerPlugin) {
    auto granted = PermissionCache::from_string(
        "tab-bar {\n    ReadApplicationState\n    Foo\n    RunCommands\n}\nbare\nempty {\n}\n"
        "\"/path/to/plugin.wasm\" {\n    WebAccess\n}\ntab-bar {\n    OpenFiles\n}\n");
    ASSERT_TRUE(granted.ok());
    EXPECT_EQ(granted->at("tab-bar"), std::vector<PermissionType>{PermissionType::OpenFiles});
    EXPECT_FALSE(granted->contains("bare"));
    EXPECT_TRUE(granted->at("empty").empty());
    EXPECT_EQ(granted->at("/path/to/plugin.wasm"), std::vector<PermissionType>{PermissionType::WebAccess});
}

TEST(PermissionCache, MissingAndBrokenFilesGiveEmptyCache) {
    testing::TempDir tmp;
    std::vector<LogRecord> logs;
    auto old = set_log_sink([&](const LogRecord& r) { logs.push_back(r); });
    auto missing = PermissionCache::from_path_or_default(tmp.path() / "permissions.kdl");
    EXPECT_TRUE(missing.granted.empty());
    EXPECT_EQ(missing.path, tmp.path() / "permissions.kdl");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].message.starts_with("Failed to read permission cache file: "));
    std::ofstream(tmp.path() / "bad.kdl") << "x {";
    EXPECT_TRUE(PermissionCache::from_path_or_default(tmp.path() / "bad.kdl").granted.empty());
    EXPECT_EQ(logs.size(), 1u);
    set_log_sink(old);
}

TEST(PermissionCache, SaveIsPrivateAndReadsBack) {
    testing::TempDir tmp;
    PermissionCache cache;
    cache.path = tmp.path() / "cache" / "permissions.kdl";
    cache.record("/my plugin/x.wasm", {PermissionType::RunCommands, PermissionType::RunCommands,
                                        PermissionType::WriteToClipboard});
    cache.record("tab-bar", {});
    ASSERT_TRUE(cache.save().ok());
    struct stat st {};
    ASSERT_EQ(::stat(cache.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto back = PermissionCache::from_path_or_default(cache.path);
    EXPECT_EQ(back.granted.at("/my plugin/x.wasm"),
              (std::vector<PermissionType>{PermissionType::RunCommands, PermissionType::WriteToClipboard}));
    EXPECT_TRUE(back.granted.at("tab-bar").empty());
}

}  // namespace
}  // namespace korrin

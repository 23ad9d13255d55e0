#include "consts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "test_env.hpp"

namespace korrin {
namespace {

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(Consts, SocketDirFromEnvironment) {
    testing::ScopedEnv env;
    env.set("HY_LOOM_SOCKET_DIR", "/a");
    env.set("KORRIN_SOCKET_DIR", "/b");
    EXPECT_EQ(socket_dir_from_env("/r"), fs::path("/a/contract_version_5"));
    env.set("HY_LOOM_SOCKET_DIR", std::nullopt);
    EXPECT_EQ(socket_dir_from_env("/r"), fs::path("/b/contract_version_5"));
    env.set("KORRIN_SOCKET_DIR", std::nullopt);
    EXPECT_EQ(socket_dir_from_env("/r"), fs::path("/r/contract_version_5"));
    EXPECT_EQ(korrin_tmp_dir(), fs::path("/tmp/hy-loom-" + std::to_string(uid())));
}

TEST(Consts, LogFolderNameFromServerArgument) {
    using V = std::vector<std::string>;
    EXPECT_EQ(log_folder_name_from_args(V{"hy-loom", "--server", "/tmp/hy-loom-501/contract_version_5/work"}, 9), "work");
    EXPECT_EQ(log_folder_name_from_args(V{"hy-loom", "--server=/tmp/hy-loom-501/contract_version_5/work"}, 9), "work");
    EXPECT_EQ(log_folder_name_from_args(V{"hy-loom", "--server"}, 42), "client-42");
    EXPECT_EQ(log_folder_name_from_args(V{"hy-loom", "--server", "/tmp/.."}, 42), "client-42");
}

TEST(Consts, SessionNamesThatArePathComponents) {
    for (const char* bad : {"", "a/b", "..", "."}) EXPECT_FALSE(validate_session_name(bad).ok()) << bad;
    EXPECT_FALSE(validate_session_name(std::string("a\0b", 3)).ok());
    auto p = session_layout_cache_file_name("work");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(*p, korrin_cache_dir() / "contract_version_5" / "session_info" / "work" / "session-layout.kdl");
    EXPECT_FALSE(session_info_folder_for_session("../x").ok());
}

TEST(Consts, SessionCacheDirIsStableWithinProcess) {
    EXPECT_EQ(korrin_session_cache_dir(), korrin_session_cache_dir());
    EXPECT_EQ(korrin_session_cache_dir().parent_path(), korrin_cache_dir());
    EXPECT_EQ(korrin_session_cache_dir().filename().string().size(), 36u);
}

TEST(Consts, SocketFoldersArePrivate) {
    testing::TempDir tmp;
    fs::path root = tmp.path() / "root";
    fs::path sock = root / "contract_version_5";
    fs::create_directories(sock);
    ::chmod(root.c_str(), 0755);
    ::chmod(sock.c_str(), 0777);
    ASSERT_TRUE(ensure_socket_runtime_dirs_in(sock, root).ok());
    EXPECT_EQ(mode_of(root), 0700u);
    EXPECT_EQ(mode_of(sock), 0700u);

    fs::path outside = tmp.path() / "elsewhere" / "contract_version_5";
    fs::path other_root = tmp.path() / "other_root";
    ASSERT_TRUE(ensure_socket_runtime_dirs_in(outside, other_root).ok());
    EXPECT_EQ(mode_of(outside), 0700u);
    EXPECT_FALSE(fs::exists(other_root));

    fs::path link = tmp.path() / "link";
    fs::create_directory_symlink(sock, link);
    auto refused = ensure_socket_runtime_dirs_in(link, tmp.path() / "nowhere");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().display().find(link.string()), std::string::npos) << refused.error().display();
}

TEST(Consts, CopyPathIfTargetAbsent) {
    testing::TempDir tmp;
    fs::path src = tmp.path() / "src";
    fs::create_directories(src / "sub");
    std::ofstream(src / "a.txt") << "A";
    std::ofstream(src / "sub" / "b.txt") << "B";
    EXPECT_TRUE(copy_path_if_target_absent(tmp.path() / "missing", tmp.path() / "t0").ok());
    EXPECT_FALSE(fs::exists(tmp.path() / "t0"));
    ASSERT_TRUE(copy_path_if_target_absent(src, tmp.path() / "t1").ok());
    EXPECT_TRUE(fs::exists(tmp.path() / "t1" / "sub" / "b.txt"));
    fs::create_directories(tmp.path() / "t2");
    ASSERT_TRUE(copy_path_if_target_absent(src, tmp.path() / "t2").ok());
    EXPECT_TRUE(fs::is_empty(tmp.path() / "t2"));
    fs::create_symlink(src / "a.txt", tmp.path() / "ln");
    auto e = copy_path_if_target_absent(tmp.path() / "ln", tmp.path() / "t3");
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().display(), "refusing to migrate symlink " + (tmp.path() / "ln").string());
}

TEST(Consts, AssetKeys) {
    EXPECT_EQ(asset_keys().size(), 13u);
    EXPECT_EQ(asset_keys().back(), "plugins/hy-tab-title.wasm");
}

}  // namespace
}  // namespace korrin

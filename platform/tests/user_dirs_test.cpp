#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/user_dirs.hpp"
#include "temp_dir.hpp"

using namespace hy::platform;
namespace fs = std::filesystem;

TEST(UserDirs, XdgVariablesCountOnlyWhenAbsolute) {
    struct Case {
        const char* name;
        Environment env;
        UserDirs want;
    };
    const Case cases[] = {
        {"defaults under home",
         {{"HOME", "/home/u"}},
         {"/home/u", "/home/u/.cache", "/home/u/.config", "/home/u/.local/share", "/home/u/.local/state"}},
        {"all overridden",
         {{"HOME", "/home/u"},
          {"XDG_CACHE_HOME", "/c"},
          {"XDG_CONFIG_HOME", "/cfg"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_STATE_HOME", "/s"}},
         {"/home/u", "/c", "/cfg", "/d", "/s"}},
        {"relative and empty values ignored",
         {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative/cfg"}, {"XDG_CACHE_HOME", ""}},
         {"/home/u", "/home/u/.cache", "/home/u/.config", "/home/u/.local/share", "/home/u/.local/state"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dirs = user_dirs(lookup_in(c.env));
        ASSERT_TRUE(dirs.ok()) << dirs.error().describe();
        EXPECT_EQ(dirs->home, c.want.home);
        EXPECT_EQ(dirs->cache, c.want.cache);
        EXPECT_EQ(dirs->config, c.want.config);
        EXPECT_EQ(dirs->data, c.want.data);
        EXPECT_EQ(dirs->state, c.want.state);
    }
}

TEST(UserDirs, HomeFallsBackToUserDatabase) {
    for (const char* home : {"", "relative/home"}) {
        auto dir = home_dir(lookup_in({{"HOME", home}}));
        ASSERT_TRUE(dir.ok()) << dir.error().describe();
        EXPECT_TRUE(dir->is_absolute());
    }
}

TEST(AppDirs, AppendsApplicationNameAndRefusesPathLikeNames) {
    auto dirs = app_dirs("halcyra", lookup_in({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}}));
    ASSERT_TRUE(dirs.ok());
    EXPECT_EQ(dirs->config, fs::path("/x/halcyra"));
    EXPECT_EQ(dirs->cache, fs::path("/h/.cache/halcyra"));
    EXPECT_EQ(dirs->data, fs::path("/h/.local/share/halcyra"));

    for (const char* bad : {"", ".", "..", "a/b", "../escape"}) {
        SCOPED_TRACE(bad);
        auto r = app_dirs(bad, lookup_in({{"HOME", "/h"}}));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, ErrorKind::InvalidArgument);
    }
}

TEST(PrivateFolder, CreatesWithOwnerOnlyAccessIncludingParents) {
    TempDir dir;
    auto target = dir / "a" / "b" / "private";
    ASSERT_TRUE(ensure_private_folder(target).ok());
    struct stat st{};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Calling again on the same folder is fine.
    EXPECT_TRUE(ensure_private_folder(target).ok());
}

TEST(PrivateFolder, TightensLooseModeOfOwnFolder) {
    TempDir dir;
    auto target = dir / "loose";
    fs::create_directory(target);
    ::chmod(target.c_str(), 0755);
    ASSERT_TRUE(ensure_private_folder(target).ok());
    struct stat st{};
    ::lstat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PrivateFolder, RefusesSymlinksAndNonFolders) {
    TempDir dir;
    fs::create_directory(dir / "real");
    ::chmod((dir / "real").c_str(), 0755);
    fs::create_directory_symlink(dir / "real", dir / "link");
    write_plain(dir / "file", "x");

    for (const char* name : {"link", "file"}) {
        SCOPED_TRACE(name);
        auto st = ensure_private_folder(dir / name);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().kind, ErrorKind::Unsafe);
        EXPECT_NE(st.error().message.find((dir / name).string()), std::string::npos);
    }
    // The folder behind the link was not touched.
    struct stat st{};
    ::lstat((dir / "real").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(PrivateFolder, RefusesFolderOwnedBySomeoneElse) {
    TempDir dir;
    fs::path foreign = "/";  // owned by root
    std::string owner = "owned by uid 0";
    if (::geteuid() == 0) {
        // As root, hand a folder of our own to another user instead.
        foreign = dir / "foreign";
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        owner = "owned by uid 65534";
    }
    auto st = ensure_private_folder(foreign);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, ErrorKind::Unsafe);
    EXPECT_NE(st.error().message.find(owner), std::string::npos) << st.error().message;
}

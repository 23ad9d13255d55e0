#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/temp_folder.hpp"
#include "temp_dir.hpp"

using namespace hy::platform;
namespace fs = std::filesystem;

TEST(TempFolder, PrivateAndRemovedWithLockedContents) {
    fs::path where;
    {
        auto folder = TempFolder::create("hy-temp-test");
        ASSERT_TRUE(folder.ok()) << folder.error().describe();
        where = folder->path();
        struct stat st{};
        ASSERT_EQ(::stat(where.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        fs::create_directories(where / "a" / "b");
        write_plain(where / "a" / "b" / "f", "x");
        ::chmod((where / "a").c_str(), 0500);

        // Moving hands over the removal duty exactly once.
        TempFolder moved = std::move(folder).value();
        EXPECT_EQ(moved.path(), where);
    }
    EXPECT_FALSE(fs::exists(where));
}

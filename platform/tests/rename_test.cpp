#include <gtest/gtest.h>

#include "platform/rename.hpp"
#include "temp_dir.hpp"

using namespace hy::platform;
namespace fs = std::filesystem;

TEST(RenameNoReplace, MovesFilesAndFoldersToFreeNames) {
    TempDir dir;
    write_plain(dir / "a", "payload");
    ASSERT_TRUE(rename_no_replace(dir / "a", dir / "b").ok());
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(read_file(dir / "b"), "payload");

    fs::create_directory(dir / "folder");
    write_plain(dir / "folder" / "x", "1");
    ASSERT_TRUE(rename_no_replace(dir / "folder", dir / "moved").ok());
    EXPECT_EQ(read_file(dir / "moved" / "x"), "1");
}

TEST(RenameNoReplace, RefusesExistingTargetOfAnyKind) {
    struct Case {
        const char* name;
        void (*make_target)(const fs::path&);
    };
    const Case cases[] = {
        {"file", [](const fs::path& p) { write_plain(p, "existing"); }},
        {"empty folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"dangling symlink", [](const fs::path& p) { fs::create_symlink("/nonexistent-target", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_plain(dir / "src", "new");
        c.make_target(dir / "dst");
        auto st = rename_no_replace(dir / "src", dir / "dst");
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().kind, ErrorKind::AlreadyExists);
        EXPECT_NE(st.error().message.find("already exists"), std::string::npos);
        EXPECT_NE(st.error().message.find((dir / "dst").string()), std::string::npos);
        EXPECT_EQ(read_file(dir / "src"), "new");
    }
}

TEST(RenameNoReplace, MissingSourceIsNotFound) {
    TempDir dir;
    auto st = rename_no_replace(dir / "absent", dir / "dst");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, ErrorKind::NotFound);
    EXPECT_FALSE(fs::exists(dir / "dst"));
}

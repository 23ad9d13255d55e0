#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/durable_write.hpp"
#include "temp_dir.hpp"

using namespace hy::platform;
namespace fs = std::filesystem;

namespace {

size_t entries_in(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

mode_t mode_of(const fs::path& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(DurableWrite, CreatesAndReplacesWithoutLeavingTemporaryFiles) {
    TempDir dir;
    auto target = dir / "settings.toml";
    ASSERT_TRUE(write_file_durably(target, "first\n").ok());
    EXPECT_EQ(read_file(target), "first\n");
    ASSERT_TRUE(write_file_durably(target, std::string("second\0binary", 13)).ok());
    EXPECT_EQ(read_file(target), std::string("second\0binary", 13));
    ASSERT_TRUE(write_file_durably(target, "").ok());
    EXPECT_EQ(read_file(target), "");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(DurableWrite, ModeOfNewFileAndKeptModeOfExistingOne) {
    TempDir dir;
    auto secret = dir / "token";
    ASSERT_TRUE(write_file_durably(secret, "s", {.mode = 0600}).ok());
    EXPECT_EQ(mode_of(secret), 0600u);

    auto shared = dir / "shared";
    write_plain(shared, "old");
    ::chmod(shared.c_str(), 0640);
    ASSERT_TRUE(write_file_durably(shared, "new").ok());
    EXPECT_EQ(mode_of(shared), 0640u);
    ASSERT_TRUE(write_file_durably(shared, "newer", {.mode = 0600, .keep_existing_mode = false}).ok());
    EXPECT_EQ(mode_of(shared), 0600u);
}

TEST(DurableWrite, ReplacesSymlinkItselfNotItsTarget) {
    // A rename over a link replaces the link; the file it pointed to must
    // stay as it was.
    TempDir dir;
    write_plain(dir / "elsewhere", "untouched");
    fs::create_symlink(dir / "elsewhere", dir / "link");
    ASSERT_TRUE(write_file_durably(dir / "link", "written").ok());
    EXPECT_EQ(read_file(dir / "elsewhere"), "untouched");
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_file(dir / "link"), "written");
}

TEST(DurableWrite, FailureLeavesTargetAndFolderUntouched) {
    TempDir dir;
    auto missing = dir / "no-such-folder" / "file";
    auto st = write_file_durably(missing, "x");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, ErrorKind::NotFound);
    EXPECT_NE(st.error().describe().find(missing.string()), std::string::npos);

    // A folder standing where the file should go: rename fails, and the
    // temporary file must be cleaned away.
    fs::create_directory(dir / "occupied");
    write_plain(dir / "occupied" / "inner", "keep");
    auto st2 = write_file_durably(dir / "occupied", "x");
    ASSERT_FALSE(st2.ok());
    EXPECT_EQ(read_file(dir / "occupied" / "inner"), "keep");
    EXPECT_EQ(entries_in(dir.path()), 1u);

    if (::geteuid() != 0) {
        fs::create_directory(dir / "readonly");
        write_plain(dir / "readonly" / "f", "old");
        ::chmod((dir / "readonly").c_str(), 0500);
        auto st3 = write_file_durably(dir / "readonly" / "f", "new");
        ::chmod((dir / "readonly").c_str(), 0700);
        ASSERT_FALSE(st3.ok());
        EXPECT_EQ(st3.error().kind, ErrorKind::PermissionDenied);
        EXPECT_EQ(read_file(dir / "readonly" / "f"), "old");
    }
}

TEST(AppendLine, AppendsWholeLinesAndCreatesTheFile) {
    TempDir dir;
    auto log = dir / "changes.jsonl";
    ASSERT_TRUE(append_line_durably(log, "{\"a\":1}", 0600).ok());
    ASSERT_TRUE(append_line_durably(log, "").ok());
    ASSERT_TRUE(append_line_durably(log, "{\"b\":2}").ok());
    EXPECT_EQ(read_file(log), "{\"a\":1}\n\n{\"b\":2}\n");
    EXPECT_EQ(mode_of(log), 0600u);
}

TEST(AppendLine, RefusesEmbeddedNewlineWithoutWriting) {
    TempDir dir;
    auto log = dir / "log";
    ASSERT_TRUE(append_line_durably(log, "one").ok());
    auto st = append_line_durably(log, "two\nthree");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(read_file(log), "one\n");
}

TEST(AppendLine, RefusesAnythingButARegularFileWithoutBlocking) {
    TempDir dir;
    auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With a reader waiting, the open would succeed and the line would go
    // to whoever reads; without one it would block forever.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto with_reader = append_line_durably(fifo, "x");
    ::close(reader);
    auto without_reader = append_line_durably(fifo, "x");
    for (const auto* st : {&with_reader, &without_reader}) {
        ASSERT_FALSE(st->ok());
        EXPECT_EQ(st->error().kind, ErrorKind::InvalidArgument);
    }
    EXPECT_FALSE(append_line_durably("/dev/null", "x").ok());
}

TEST(AppendLine, ConcurrentWritersNeverInterleaveInsideALine) {
    TempDir dir;
    auto log = dir / "log";
    constexpr int THREADS = 4;
    constexpr int LINES = 50;
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([&, t] {
            std::string line(2000, static_cast<char>('a' + t));
            for (int i = 0; i < LINES; ++i) ASSERT_TRUE(append_line_durably(log, line).ok());
        });
    }
    for (auto& w : writers) w.join();
    std::string all = read_file(log);
    size_t start = 0;
    int count = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = all.substr(start, end - start);
        ASSERT_EQ(line.size(), 2000u);
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
        ++count;
        start = end + 1;
    }
    EXPECT_EQ(count, THREADS * LINES);
}

TEST(SyncFolder, ReportsMissingFolder) {
    TempDir dir;
    EXPECT_TRUE(sync_folder(dir.path()).ok());
    auto st = sync_folder(dir / "absent");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, ErrorKind::NotFound);
}

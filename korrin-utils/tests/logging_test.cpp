// The process log file: private folder and files, created with the first
// record, rolled into one old file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "logging.hpp"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(LogFile, PrivateLazyAndRolled) {
    char tmpl[] = "/tmp/hyl-log-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    const fs::path dir = root / "nested" / "client-1";
    {
        korrin::LazyRollingFileAppender appender(dir / "hy-loom.log", 64, false);
        EXPECT_FALSE(fs::exists(dir)) << "nothing is created before the first record";
        ASSERT_TRUE(appender.append(std::string(40, 'a') + "\n").ok());
        EXPECT_EQ(mode_of(dir), 0700u);
        EXPECT_EQ(mode_of(dir / "hy-loom.log"), 0600u);
        ASSERT_TRUE(appender.append(std::string(40, 'b') + "\n").ok());
        ASSERT_TRUE(appender.append(std::string(40, 'c') + "\n").ok());
        ASSERT_TRUE(appender.append(std::string(40, 'd') + "\n").ok());
    }
    EXPECT_TRUE(fs::exists(dir / "hy-loom.log.old.0"));
    EXPECT_EQ(mode_of(dir / "hy-loom.log.old.0"), 0600u);
    EXPECT_LE(fs::file_size(dir / "hy-loom.log"), 128u);
    std::error_code ec;
    fs::remove_all(root, ec);
}

TEST(LogFile, LineLayout) {
    korrin::LogRecord r;
    r.level = korrin::LogLevel::Warn;
    r.module_path = "korrin_client::os_input_output::long_name";
    r.file = "f.cpp";
    r.line = 7;
    r.message = "hello";
    std::string line = korrin::format_log_line(r, "main");
    EXPECT_NE(line.find("WARN  "), std::string::npos);
    EXPECT_NE(line.find("|korrin_client::os_input_o|"), std::string::npos) << line;
    EXPECT_NE(line.find("[main      ] f.cpp:7: hello \n"), std::string::npos) << line;
}

}  // namespace

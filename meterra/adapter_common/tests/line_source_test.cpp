#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <zstd.h>

#include "meterra/line_source.hpp"

namespace meterra::adapter {
namespace {

namespace fs = std::filesystem;

class LineSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("meterra-lines-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
  static std::string compress(const std::string& text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 19));
    return out;
  }
  static std::vector<std::string> all_lines(LineSource& s, LineStatus* last = nullptr) {
    std::vector<std::string> out;
    std::string_view line;
    LineStatus st;
    while ((st = s.next(line)) == LineStatus::Line) out.emplace_back(line);
    if (last) *last = st;
    return out;
  }
  fs::path dir;
};

TEST_F(LineSourceTest, SplitsPlainAndCompressedAlike) {
  const std::string text = "a\r\n\nb\nlast";
  for (bool zst : {false, true}) {
    auto path = put(zst ? "t.zst" : "t", zst ? compress(text) : text);
    auto source = LineSource::open(path, zst);
    ASSERT_TRUE(source);
    EXPECT_EQ(all_lines(**source), (std::vector<std::string>{"a\r", "", "b", "last"}));
  }
}

TEST_F(LineSourceTest, OverlongLinesArePassedOverWhole) {
  LineLimits limits;
  limits.max_line_bytes = 1000;
  std::string text = "short\n" + std::string(300000, 'x') + "\nafter\n" + std::string(5000, 'y');
  auto source = LineSource::open(put("long", text), false, limits);
  ASSERT_TRUE(source);
  EXPECT_EQ(all_lines(**source), (std::vector<std::string>{"short", "after"}));
  EXPECT_EQ((*source)->long_lines_skipped(), 2u);
}

TEST_F(LineSourceTest, InflationIsCapped) {
  // A few kilobytes that would inflate to 64 MiB of one line.
  std::string bomb = compress(std::string(std::size_t{64} << 20, 'a'));
  ASSERT_LT(bomb.size(), 64u * 1024);
  LineLimits limits;
  limits.min_inflated_cap = std::uint64_t{4} << 20;
  auto source = LineSource::open(put("bomb.zst", bomb), true, limits);
  ASSERT_TRUE(source);
  LineStatus last;
  EXPECT_TRUE(all_lines(**source, &last).empty());
  EXPECT_EQ(last, LineStatus::Error);
}

TEST_F(LineSourceTest, CorruptOrTruncatedCompressedDataIsAnError) {
  std::string good = compress("one\ntwo\n");
  auto source = LineSource::open(put("cut.zst", good.substr(0, good.size() - 3)), true);
  ASSERT_TRUE(source);
  LineStatus last;
  all_lines(**source, &last);
  EXPECT_EQ(last, LineStatus::Error);
}

TEST_F(LineSourceTest, RefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  auto fifo = LineSource::open(dir / "fifo", false);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message, "not a regular file");
  EXPECT_FALSE(LineSource::open(dir, false));
  auto missing = LineSource::open(dir / "missing", false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(read_small_regular_file(put("big", std::string(100, 'x')), 99));
  EXPECT_EQ(*read_small_regular_file(dir / "big", 100), std::string(100, 'x'));
}

}  // namespace
}  // namespace meterra::adapter

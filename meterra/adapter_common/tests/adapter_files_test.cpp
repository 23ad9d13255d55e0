#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "meterra/adapter_files.hpp"
#include "meterra/jsonl.hpp"

namespace meterra::adapter {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("meterra-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path write(const std::string& name, std::size_t bytes) {
    fs::path p = root / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << std::string(bytes, 'x');
    return p;
  }
  fs::path root;
};

TEST_F(TempDir, CollectsExactExtensionWithoutLinks) {
  write("a.jsonl", 1);
  write("b.JSONL", 1);
  write(".jsonl", 1);
  write("deep/er/c.jsonl", 1);
  fs::create_directories(root / "linked");
  write("linked/d.jsonl", 1);
  fs::create_symlink(root / "deep/er/c.jsonl", root / "link.jsonl");
  fs::create_directory_symlink(root / "linked", root / "dirlink");
  auto files = collect_files_with_extension(root, "jsonl");
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(fs::relative(f, root).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jsonl", "deep/er/c.jsonl", "linked/d.jsonl"}));
  EXPECT_TRUE(collect_files_with_extension(root / "missing", "jsonl").empty());
}

TEST_F(TempDir, ChunksBalanceBySize) {
  FileList files{write("f0", 100), write("f1", 50), write("f2", 50), write("f3", 40), write("f4", 10)};
  using Chunks = std::vector<std::vector<std::size_t>>;
  EXPECT_EQ(chunk_file_indexes_by_size(files, 2), (Chunks{{0, 3}, {1, 2, 4}}));
  EXPECT_EQ(chunk_file_indexes_by_size(files, 8), (Chunks{{0}, {1}, {2}, {3}, {4}}));
  files.push_back(root / "unreadable");
  EXPECT_EQ(chunk_file_indexes_by_size(files, 1), (Chunks{{0, 1, 2, 3, 4, 5}}));
  EXPECT_TRUE(chunk_file_indexes_by_size({}, 3).empty());
}

TEST_F(TempDir, ParallelReadKeepsFileOrder) {
  FileList files;
  for (int i = 0; i < 20; ++i) files.push_back(write("f" + std::to_string(i), std::size_t(i * 7 % 13 + 1)));
  auto sizes = read_files_parallel(files, false, [](const fs::path& p) { return fs::file_size(p); });
  ASSERT_EQ(sizes.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(sizes[i], fs::file_size(files[i]));

  auto caller = std::this_thread::get_id();
  auto one = read_files_parallel(FileList{files[0]}, false, [&](const fs::path&) { return std::this_thread::get_id(); });
  EXPECT_EQ(one.at(0), caller);
  auto sequential = read_files_parallel(files, true, [&](const fs::path&) { return std::this_thread::get_id(); });
  for (const auto& id : sequential) EXPECT_EQ(id, caller);
}

TEST_F(TempDir, FailingWorkerStopsTheRead) {
  if (available_workers() < 2) GTEST_SKIP() << "needs two processors";
  FileList files{write("a", 1), write("b", 2)};
  EXPECT_THROW(read_files_parallel(files, false,
                                   [](const fs::path& p) -> int {
                                     if (p.filename() == "a") throw std::runtime_error("boom");
                                     return 1;
                                   }),
               FatalError);
}

TEST(JsonlNonEmptyString, LenientExceptForMalformedJson) {
  EXPECT_EQ(jsonl::non_empty_string(R"("  abc  ")").value(), "abc");
  EXPECT_EQ(jsonl::non_empty_string("null").value(), std::nullopt);
  EXPECT_EQ(jsonl::non_empty_string("[1,2]").value(), std::nullopt);
  EXPECT_EQ(jsonl::non_empty_string("{\"a\":1}").value(), std::nullopt);
  EXPECT_EQ(jsonl::non_empty_string("true").value(), std::nullopt);
  EXPECT_FALSE(jsonl::non_empty_string("[1,").ok());
}

}  // namespace
}  // namespace meterra::adapter

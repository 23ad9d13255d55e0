#include <gtest/gtest.h>

#include <fstream>

#include "meterra/projection/projection.hpp"
#include "meterra/testing/temp_tree.hpp"

namespace meterra::projection {
namespace {

using meterra::testing::TempTree;

class StampTree : public TempTree {};

TEST_F(StampTree, DueRules) {
  auto path = collect_stamp_path(root);
  EXPECT_EQ(path, root / "telemetry/.collect-local.json");
  EXPECT_TRUE(collection_due(path, 1000, 300));
  write_collect_stamp(path, 1000);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, R"({"at":1000})");
  EXPECT_FALSE(collection_due(path, 1010, 300));
  EXPECT_TRUE(collection_due(path, 1300, 300));
  // A stamp from the future does not hold collections off.
  EXPECT_TRUE(collection_due(path, 500, 300));
  for (const char* bad : {R"({"at":-5})", R"({"at":"1000"})", R"({"at":1.5})", "[1000]", "{"}) {
    write("telemetry/.collect-local.json", bad);
    EXPECT_FALSE(read_collect_stamp(path)) << bad;
    EXPECT_TRUE(collection_due(path, 1010, 300)) << bad;
  }
}

}  // namespace
}  // namespace meterra::projection

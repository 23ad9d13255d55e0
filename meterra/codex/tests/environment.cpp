#include <gtest/gtest.h>

#include "meterra/snapshots.hpp"

namespace {

// Pricing (long-context thresholds) reads the compiled-in price data,
// which a program installs once at start-up.
class PriceData : public ::testing::Environment {
 public:
  void SetUp() override { usage_meterra::install_snapshots(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new PriceData);

}  // namespace

#pragma once

// Included by adapter test programs only: pricing (long-context thresholds,
// price lookups) reads the compiled-in price data, which a program installs
// once at start-up.

#include <gtest/gtest.h>

#include "meterra/snapshots.hpp"

namespace meterra::testing {

class PriceData : public ::testing::Environment {
 public:
  void SetUp() override { usage_meterra::install_snapshots(); }
};

inline ::testing::Environment* const price_data_environment = ::testing::AddGlobalTestEnvironment(new PriceData);

}  // namespace meterra::testing

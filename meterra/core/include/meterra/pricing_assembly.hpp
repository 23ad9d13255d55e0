#pragma once

#include "meterra/pricing.hpp"

namespace usage_meterra {

// The overrides the usage projection prices with, in ascending id order.
meterra::PricingOverrides pricing_overrides();

// The control plane's pricing map, built once per process.
const meterra::PricingMap& pricing_map();

}  // namespace usage_meterra

#pragma once

#include <mutex>

#include "meterra/pricing.hpp"

namespace meterra {

// The interior state of a pricing map: answers and the normalised index,
// each behind its own lock so lookups may run on several threads.
struct PricingMap::Memo {
  std::mutex cache_mutex;
  TextMap<std::optional<Pricing>> cache;
  std::mutex index_mutex;
  std::optional<TextMap<std::optional<std::string>>> index;
};

}  // namespace meterra

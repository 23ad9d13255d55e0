#pragma once

#include <optional>
#include <string_view>

#include "meterra/spellings.hpp"

namespace meterra {

// The id without one trailing date (-YYYY-MM-DD or -YYYYMMDD), else the id.
std::string_view model_without_date_suffix(std::string_view id);

// The price factors of one service level for the models that have one.
class SpeedMultiplierOverrides {
 public:
  // Parses a set; malformed text is a fault of compiled-in data and stops
  // the process with "parse embedded speed multiplier overrides".
  static SpeedMultiplierOverrides load(std::string_view text);
  std::optional<double> multiplier_for(std::string_view model) const;

  TextMap<double> exact;
  TextMap<double> normalized_prefix;

 private:
  std::optional<double> candidate(std::string_view cand) const;
};

// The fast, ultrafast and flex sets, in that order wherever they travel.
struct SpeedSets {
  SpeedMultiplierOverrides fast;
  SpeedMultiplierOverrides ultrafast;
  SpeedMultiplierOverrides flex;

  static SpeedSets load_embedded();
};

extern const std::string_view EMBEDDED_FAST_MULTIPLIERS;
extern const std::string_view EMBEDDED_ULTRAFAST_MULTIPLIERS;
extern const std::string_view EMBEDDED_FLEX_MULTIPLIERS;

}  // namespace meterra

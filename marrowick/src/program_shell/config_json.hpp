#pragma once

#include <nlohmann/json.hpp>

#include "marrowick_config/ui_config.hpp"

namespace marrowick {

// The configuration as the get-config reply shows it.
nlohmann::ordered_json config_json(const marrowick_config::UiConfig& config);

}  // namespace marrowick

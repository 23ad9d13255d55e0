#pragma once

#include <toml++/toml.h>

#include "marrowick_config/log.hpp"
#include "marrowick_config/ui_config.hpp"

namespace marrowick_config {

// Field by field over the defaults: bad values are logged and keep their
// defaults, unknown keys are logged as unused. Never fails.
UiConfig read_ui_config(const toml::table& root, ConfigLog& log);

}  // namespace marrowick_config

#pragma once

#include <string>
#include <variant>

#include <toml++/toml.h>

#include "marrowick_config/load.hpp"

namespace marrowick_config {

// An older YAML configuration as the TOML tree it stands for: exactly one
// document, nulls (and collections left empty by them) dropped first. With
// `report_pruned_nulls` each dropped key is named on standard error.
std::variant<toml::table, LoadError> yaml_to_toml(const std::string& text, bool report_pruned_nulls);

}  // namespace marrowick_config

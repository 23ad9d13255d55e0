#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "meterra/result.hpp"

namespace meterra {

// The three compressed price blocks compiled into the program.
struct EmbeddedSnapshots {
  std::span<const unsigned char> litellm;
  std::span<const unsigned char> models_dev;
  std::span<const unsigned char> catalog_rules;
};

// The blocks this build carries.
EmbeddedSnapshots compiled_snapshots();

// Stores the blocks when none are installed yet; later calls do nothing.
void set_embedded_snapshots(const EmbeddedSnapshots& snapshots);
bool embedded_snapshots_installed();
// The installed blocks; pricing before installation stops the process.
const EmbeddedSnapshots& installed_snapshots();

// Inflates one raw DEFLATE block into UTF-8 text.
std::string inflate_snapshot(std::span<const unsigned char> block);

// The inflated texts, each built once per process.
const std::string& build_time_pricing_json();
const std::string& build_time_models_dev_json();
const std::string& models_dev_catalog_rules_json();

// The pricing-refresh hook: this build has no HTTP client, so every call
// fails and the embedded data keeps pricing.
Result<std::string> fetch_json_url(std::string_view url);

}  // namespace meterra

namespace usage_meterra {
// Installs the compiled-in snapshots once per process.
void install_snapshots();
}  // namespace usage_meterra

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meterra/pricing.hpp"
#include "meterra/result.hpp"
#include "meterra/shared_args.hpp"
#include "meterra/types.hpp"

namespace meterra::kimi {

inline constexpr std::string_view DEFAULT_MODEL = "kimi-for-coding";

struct KimiUsageEntry {
  std::string timestamp_text;
  std::string session_id;
  std::string model;
  std::optional<std::string> message_id;
  TimestampMs timestamp = 0;
  std::uint64_t input_count = 0;
  std::uint64_t output_count = 0;
  std::uint64_t cache_creation_count = 0;
  std::uint64_t cache_read_count = 0;
  std::uint64_t extra_count = 0;
  bool operator==(const KimiUsageEntry&) const = default;
};

std::vector<std::filesystem::path> kimi_data_dirs();
std::vector<std::filesystem::path> wire_logs(const std::vector<std::filesystem::path>& data_dirs);
std::string extract_session_id(const std::filesystem::path& path);
// The model named by the data folder's config.json, else the default.
std::string default_model_for(const std::filesystem::path& wire_log);

// One line of a wire log into at most one record.
std::optional<KimiUsageEntry> read_wire_line(std::string_view line, const std::filesystem::path& log,
                                             const std::string& default_model, TimestampMs modified);
Result<std::vector<KimiUsageEntry>> read_wire_file(const std::filesystem::path& log, const std::string& default_model,
                                                   TimestampMs modified);
std::vector<std::string> model_candidates(const KimiUsageEntry& entry);

Result<std::vector<LoadedEntry>> load_entries_inner(const SharedArgs& shared, const PricingMap* pricing = nullptr);

}  // namespace meterra::kimi

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unordered_set>

#include <simdjson.h>

#include "meterra/adapter_files.hpp"
#include "meterra/grok/grok.hpp"
#include "meterra/home.hpp"
#include "meterra/logger.hpp"
#include "meterra/path_compare.hpp"
#include "meterra/pricing_assembly.hpp"
#include "meterra/progress.hpp"

namespace meterra::grok {

namespace fs = std::filesystem;

namespace {

}  // namespace

std::optional<fs::path> grok_root() {
  const char* raw = std::getenv("GROK_HOME");
  if (raw && simdjson::validate_utf8(raw, std::strlen(raw))) {
    std::string_view trimmed = trim_unicode_space(raw);
    if (!trimmed.empty()) {
      fs::path p{std::string(trimmed)};
      if (adapter::is_folder(p)) return p;
      return std::nullopt;
    }
  }
  auto home = cli::home_dir();
  if (!home || !adapter::is_folder(*home / ".grok")) return std::nullopt;
  return *home / ".grok";
}

std::vector<GrokSessionFiles> discover_session_files(const fs::path& root) {
  std::vector<GrokSessionFiles> out;
  if (!adapter::is_folder(root / "sessions")) return out;
  for (const auto& f : adapter::collect_files_with_extension(root / "sessions", "jsonl"))
    if (f.filename().string() == "updates.jsonl") out.push_back({f, std::nullopt});
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return adapter::path_less(a.updates, b.updates); });
  return out;
}

Result<std::vector<LoadedEntry>> load_entries(const SharedArgs& shared, const PricingMap* pricing) {
  bool visible = log_level() != std::optional<std::uint8_t>(0) && ::isatty(STDOUT_FILENO) && !shared.no_progress;
  UsageLoadProgress progress(visible);
  progress.set_state("Grok", LoadProgressState::Loading);
  const PricingMap& map = pricing ? *pricing : usage_meterra::pricing_map();
  auto zone = parse_tz(shared.timezone ? std::optional<std::string_view>(*shared.timezone) : std::nullopt);
  std::vector<LoadedEntry> all;
  if (auto root = grok_root()) {
    auto sessions = discover_session_files(*root);
    adapter::FileList paths;
    for (const auto& s : sessions) paths.push_back(s.updates);
    auto read_one = [&](const fs::path& updates) {
      GrokSessionFiles files{updates, std::nullopt};
      std::error_code ec;
      if (fs::is_regular_file(updates.parent_path() / "summary.json", ec)) files.summary = updates.parent_path() / "summary.json";
      auto entries = parse_session_files(files, zone, shared.cost_mode, map);
      if (entries) return std::move(entries.value());
      if (shared.report_read_failures)
        std::cerr << "Failed to read Grok session file " << updates.string() << ": " << entries.error().message << "\n";
      return std::vector<LoadedEntry>{};
    };
    std::vector<std::vector<LoadedEntry>> per_session;
    try {
      per_session = adapter::read_files_parallel(paths, shared.single_threaded, read_one);
    } catch (const std::exception&) {
      per_session.clear();
      for (const auto& p : paths) per_session.push_back(read_one(p));
    }
    std::unordered_set<std::string> keys;
    for (auto& entries : per_session)
      for (auto& e : entries) {
        if (e.entry.message.id) {
          std::string key = *e.entry.message.id + "|" + e.pricing_model.value_or("");
          if (!keys.insert(key).second) continue;
        }
        all.push_back(std::move(e));
      }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
  }
  progress.set_state("Grok", LoadProgressState::Loaded);
  progress.stop();
  return all;
}

}  // namespace meterra::grok

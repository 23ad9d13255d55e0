#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unordered_set>

#include <simdjson.h>

#include "meterra/adapter_files.hpp"
#include "meterra/cost.hpp"
#include "meterra/home.hpp"
#include "meterra/json_line.hpp"
#include "meterra/kimi/kimi.hpp"
#include "meterra/line_source.hpp"
#include "meterra/model_aliases.hpp"
#include "meterra/path_compare.hpp"
#include "meterra/pricing_assembly.hpp"

namespace meterra::kimi {

namespace fs = std::filesystem;

namespace {

bool plain_utf8_name(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n != "/" && simdjson::validate_utf8(n.data(), n.size());
}

TimestampMs modified_ms(const fs::path& p) { return adapter::file_modified_ms(p).value_or(0); }

}  // namespace

std::vector<fs::path> kimi_data_dirs() {
  std::vector<fs::path> out;
  auto add = [&](const fs::path& p) {
    if (!adapter::is_folder(p)) return;
    for (const auto& q : out)
      if (adapter::path_equal(p, q)) return;
    out.push_back(p);
  };
  const char* raw = std::getenv("KIMI_DATA_DIR");
  if (raw && simdjson::validate_utf8(raw, std::strlen(raw))) {
    for (const auto& piece : adapter::split_trimmed_list(raw)) add(fs::path(piece));
    return out;
  }
  auto home = cli::home_dir();
  if (!home) return out;
  add(*home / ".kimi");
  add(*home / ".kimi-code");
  return out;
}

std::vector<fs::path> wire_logs(const std::vector<fs::path>& data_dirs) {
  std::vector<fs::path> out;
  for (const auto& dir : data_dirs) {
    fs::path sessions = dir / "sessions";
    for (const auto& f : adapter::collect_files_with_extension(sessions, "jsonl")) {
      if (f.filename().string() != "wire.jsonl") continue;
      auto rel = adapter::path_components(f.lexically_relative(sessions));
      if (rel.size() == 3 || rel.size() == 5) out.push_back(f);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return adapter::path_less(a, b); });
  out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return adapter::path_equal(a, b); }),
            out.end());
  return out;
}

std::string extract_session_id(const fs::path& path) {
  fs::path folder = path.parent_path();
  fs::path session = folder.parent_path().filename() == "agents" ? folder.parent_path().parent_path() : folder;
  std::string name = session.filename().string();
  return plain_utf8_name(name) ? name : "unknown";
}

std::string default_model_for(const fs::path& log) {
  auto parts = adapter::path_components(log);
  std::size_t up = parts.size() >= 3 && parts[parts.size() - 3] == "agents" ? 6 : 4;
  if (parts.size() <= up) return std::string(DEFAULT_MODEL);
  fs::path dir = log;
  for (std::size_t i = 0; i < up; ++i) dir = dir.parent_path();
  auto text = adapter::read_small_regular_file(dir / "config.json", std::size_t{4} << 20);
  if (!text || !simdjson::validate_utf8(text->data(), text->size())) return std::string(DEFAULT_MODEL);
  auto root = adapter::parse_json_line(*text);
  if (!root || root->type() != simdjson::dom::element_type::OBJECT) return std::string(DEFAULT_MODEL);
  std::optional<std::string> model;
  std::size_t seen = 0;
  for (auto f : simdjson::dom::object(*root))
    if (f.key == "model") {
      ++seen;
      model = non_empty_json_string(f.value);
    }
  if (seen > 1 || !model) return std::string(DEFAULT_MODEL);
  return *model;
}

Result<std::vector<LoadedEntry>> load_entries_inner(const SharedArgs& shared, const PricingMap* pricing) {
  auto zone = parse_tz(shared.timezone ? std::optional<std::string_view>(*shared.timezone) : std::nullopt);
  auto logs = wire_logs(kimi_data_dirs());
  auto read_one = [&](const fs::path& log) {
    auto records = read_wire_file(log, default_model_for(log), modified_ms(log));
    if (records) return std::move(records.value());
    if (shared.report_read_failures)
      std::cerr << "Failed to read Kimi wire file " << log.string() << ": " << records.error().message << "\n";
    return std::vector<KimiUsageEntry>{};
  };
  std::vector<std::vector<KimiUsageEntry>> per_log;
  try {
    per_log = adapter::read_files_parallel(logs, shared.single_threaded, read_one);
  } catch (const std::exception&) {
    per_log.clear();
    for (const auto& l : logs) per_log.push_back(read_one(l));
  }
  const PricingMap* map = nullptr;
  if (shared.cost_mode != CostMode::RecordedOnly) map = pricing ? pricing : &usage_meterra::pricing_map();
  auto project_dir = std::make_shared<const std::string>("kimi");
  auto project_path = std::make_shared<const std::string>("Kimi");
  std::unordered_set<std::string> keys;
  std::vector<LoadedEntry> out;
  for (auto& records : per_log) {
    for (auto& r : records) {
      std::string key = r.session_id + ":" + r.message_id.value_or("") + ":" + r.timestamp_text + ":" + r.model + ":" +
                        std::to_string(r.input_count) + ":" + std::to_string(r.output_count) + ":" +
                        std::to_string(r.cache_creation_count) + ":" + std::to_string(r.cache_read_count) + ":" +
                        std::to_string(r.extra_count);
      if (!keys.insert(key).second) continue;
      TokenUsageRaw tokens{r.input_count, r.output_count, r.cache_creation_count, r.cache_read_count, std::nullopt,
                           std::nullopt};
      LoadedEntry e;
      if (map) {
        auto candidates = model_candidates(r);
        bool any = false;
        for (const auto& c : candidates) {
          if (!map->find(c)) continue;
          any = true;
          if (auto dated = map->find_at(c, r.timestamp)) e.cost_usd = calculate_cost_from_pricing(tokens, *dated);
          break;
        }
        bool no_tokens = saturating_add(saturating_add(saturating_add(r.input_count, r.output_count),
                                                       r.cache_creation_count),
                                        r.cache_read_count) == 0 &&
                         r.extra_count == 0;
        if (!no_tokens && !any) e.missing_pricing_model = resolve_model_name(r.model);
      }
      e.entry.message.usage = tokens;
      e.entry.message.model = r.model;
      e.entry.message.id = r.message_id;
      e.entry.timestamp = r.timestamp_text;
      e.entry.session_id = r.session_id;
      e.date = format_date_tz(r.timestamp, zone);
      e.pricing_model = r.model;
      e.project_dir = project_dir;
      e.session = std::make_shared<const std::string>(r.session_id);
      e.project_path = project_path;
      e.timestamp = r.timestamp;
      e.reasoning_tokens = r.extra_count;
      out.push_back(std::move(e));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
  return out;
}

}  // namespace meterra::kimi

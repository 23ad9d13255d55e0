#include <memory>

#include "meterra/antigravity/antigravity.hpp"
#include "meterra/cost.hpp"
#include "meterra/model_aliases.hpp"
#include "meterra/pricing_assembly.hpp"

namespace meterra::antigravity {

namespace {

std::optional<Pricing> exact_with_aliases(const PricingMap& map, const std::string& candidate) {
  if (auto p = map.find_exact_with_fallback(candidate)) return p;
  std::string resolved = resolve_model_name(candidate);
  if (resolved != candidate) return map.find_exact_with_fallback(resolved);
  return std::nullopt;
}

}  // namespace

AntigravityLoad load_entries_inner(const SharedArgs& shared, const PricingMap* pricing) {
  AntigravityLoad load;
  auto zone = parse_tz(shared.timezone ? std::optional<std::string_view>(*shared.timezone) : std::nullopt);
  std::vector<AntigravityUsageEvent> all;
  for (const auto& path : database_files(resolve_roots())) {
    auto result = parse_sqlite_file(path);
    if (auto* events = std::get_if<std::vector<AntigravityUsageEvent>>(&result)) {
      for (auto& e : *events) all.push_back(std::move(e));
    } else if (std::holds_alternative<Uninitialized_t>(result)) {
      load.skipped.push_back(Uninitialized{path});
    } else {
      load.skipped.push_back(Unreadable{path, std::get<std::string>(result)});
    }
  }
  auto events = merge_events(std::move(all));
  const PricingMap* map = nullptr;
  if (shared.cost_mode != CostMode::RecordedOnly) map = pricing ? pricing : &usage_meterra::pricing_map();
  auto project_dir = std::make_shared<const std::string>("antigravity");
  auto project_path = std::make_shared<const std::string>("Antigravity");
  for (const auto& e : events) {
    LoadedEntry l;
    l.entry.message.usage = TokenUsageRaw{e.input_tokens, e.output_tokens, e.cache_write_tokens, e.cache_read_tokens,
                                          std::nullopt, std::nullopt};
    l.entry.message.model = e.model;
    l.entry.message.id = e.entry_id;
    l.entry.timestamp = e.timestamp_text;
    l.entry.session_id = e.session_id;
    l.date = format_date_tz(e.timestamp_ms, zone);
    l.pricing_model = e.model;
    l.project_dir = project_dir;
    l.session = std::make_shared<const std::string>(e.session_id);
    l.project_path = project_path;
    l.timestamp = e.timestamp_ms;
    l.reasoning_tokens = e.output_total_tokens > e.output_tokens ? e.output_total_tokens - e.output_tokens : 0;
    if (map) {
      TokenUsageRaw priced{e.input_tokens, e.output_total_tokens, e.cache_write_tokens, e.cache_read_tokens,
                           std::nullopt, std::nullopt};
      auto candidates = model_candidates(e.model, e.provider_code);
      bool aliased = gemini_flash_pricing_alias(e.model).has_value();
      bool known = false;
      for (const auto& c : candidates) {
        if (aliased) {
          if (auto p = exact_with_aliases(*map, c)) {
            l.cost_usd = calculate_cost_from_pricing(priced, *p);
            known = true;
            break;
          }
        } else if (map->find(c)) {
          if (auto p = map->find_at(c, e.timestamp_ms)) l.cost_usd = calculate_cost_from_pricing(priced, *p);
          known = true;
          break;
        }
      }
      if (!known && (e.input_tokens || e.output_total_tokens || e.cache_write_tokens || e.cache_read_tokens))
        l.missing_pricing_model = resolve_model_name(e.model);
    }
    load.entries.push_back(std::move(l));
  }
  return load;
}

}  // namespace meterra::antigravity

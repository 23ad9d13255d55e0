#include <algorithm>
#include <unordered_map>

#include "meterra/antigravity/antigravity.hpp"
#include "meterra/cost.hpp"

namespace meterra::antigravity {

namespace {

constexpr std::string_view INTERNAL_MODEL = "gemini-internal-model";

std::uint64_t sub0(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

std::optional<std::string> normalized_name(std::uint64_t id) { return normalize_antigravity_model(model_name_from_id(id)); }

}  // namespace

std::vector<std::string> identity_keys(const ModelUsage& u) {
  std::vector<std::string> out;
  if (u.response_id && !u.response_id->empty()) out.push_back("response:" + *u.response_id);
  if (u.provider_id && !u.provider_id->empty()) out.push_back("provider:" + *u.provider_id);
  if (u.message_id && !u.message_id->empty()) out.push_back("message:" + *u.message_id);
  return out;
}

void append_usage_event(std::vector<AntigravityUsageEvent>& events, TimestampMap& map, const ModelUsage& u,
                        const UsageEventContext& ctx) {
  if (!u.input_tokens && !u.output_tokens && !u.cache_write_tokens && !u.cache_read_tokens && !u.thinking_tokens &&
      !u.response_tokens)
    return;
  AntigravityUsageEvent e;
  auto keys = identity_keys(u);
  std::optional<std::pair<TimestampMs, std::uint8_t>> when;
  if (ctx.row_timestamp) when = std::make_pair(*ctx.row_timestamp, std::uint8_t{3});
  for (const auto& k : keys) {
    if (when) break;
    if (auto it = map.find(k); it != map.end()) when = it->second;
  }
  if (!when && ctx.trajectory_timestamp) when = std::make_pair(*ctx.trajectory_timestamp, std::uint8_t{1});
  if (!when) when = std::make_pair(ctx.file_modified_ms, std::uint8_t{0});
  std::uint64_t t = u.thinking_tokens, r = u.response_tokens;
  e.output_total_tokens = std::max(u.output_tokens, saturating_add(t, r));
  e.output_tokens = std::max(sub0(e.output_total_tokens, t), r);
  e.thinking_tokens = std::max(t, sub0(e.output_total_tokens, e.output_tokens));
  e.input_tokens = u.input_tokens;
  e.cache_write_tokens = u.cache_write_tokens;
  e.cache_read_tokens = u.cache_read_tokens;
  e.total_tokens = saturating_add(saturating_add(saturating_add(e.output_total_tokens, e.input_tokens),
                                                 e.cache_write_tokens),
                                  e.cache_read_tokens);
  std::optional<std::string> model = u.model_id ? normalized_name(*u.model_id) : std::nullopt;
  if (!model && ctx.model) model = normalize_antigravity_model(*ctx.model);
  e.model = model.value_or(std::string(INTERNAL_MODEL));
  e.provider_code = u.provider_code ? u.provider_code : ctx.provider_code;
  if (u.response_id) {
    e.entry_id = u.response_id;
    e.entry_id_rank = 3;
  } else if (u.provider_id) {
    e.entry_id = u.provider_id;
    e.entry_id_rank = 2;
  } else {
    e.entry_id = u.message_id;
    e.entry_id_rank = 1;
  }
  e.timestamp_ms = when->first;
  e.timestamp_rank = when->second;
  for (const auto& k : keys) {
    auto [it, inserted] = map.try_emplace(k, *when);
    if (!inserted && (it->second.second < when->second ||
                      (it->second.second == when->second && it->second.first > when->first)))
      it->second = *when;
  }
  e.timestamp_text = format_rfc3339_millis(e.timestamp_ms);
  e.session_id = ctx.session_id;
  e.identity_keys = std::move(keys);
  events.push_back(std::move(e));
}

void merge_usage_event(AntigravityUsageEvent& kept, AntigravityUsageEvent&& other) {
  kept.input_tokens = std::max(kept.input_tokens, other.input_tokens);
  kept.output_tokens = std::max(kept.output_tokens, other.output_tokens);
  kept.cache_write_tokens = std::max(kept.cache_write_tokens, other.cache_write_tokens);
  kept.cache_read_tokens = std::max(kept.cache_read_tokens, other.cache_read_tokens);
  kept.thinking_tokens = std::max(kept.thinking_tokens, other.thinking_tokens);
  kept.output_total_tokens = std::max({kept.output_total_tokens, other.output_total_tokens,
                                       saturating_add(kept.thinking_tokens, kept.output_tokens)});
  kept.total_tokens = saturating_add(saturating_add(saturating_add(kept.output_total_tokens, kept.input_tokens),
                                                    kept.cache_write_tokens),
                                     kept.cache_read_tokens);
  if (kept.model == INTERNAL_MODEL && other.model != kept.model) kept.model = other.model;
  if (!kept.provider_code) kept.provider_code = other.provider_code;
  if (other.timestamp_rank > kept.timestamp_rank ||
      (other.timestamp_rank == kept.timestamp_rank && other.timestamp_ms < kept.timestamp_ms)) {
    kept.timestamp_ms = other.timestamp_ms;
    kept.timestamp_text = other.timestamp_text;
    kept.timestamp_rank = other.timestamp_rank;
  }
  if (other.entry_id_rank > kept.entry_id_rank) {
    kept.entry_id = other.entry_id;
    kept.entry_id_rank = other.entry_id_rank;
  }
  for (auto& k : other.identity_keys)
    if (std::find(kept.identity_keys.begin(), kept.identity_keys.end(), k) == kept.identity_keys.end())
      kept.identity_keys.push_back(std::move(k));
}

std::vector<AntigravityUsageEvent> merge_events(std::vector<AntigravityUsageEvent> events) {
  std::vector<std::optional<AntigravityUsageEvent>> merged;
  std::unordered_map<std::string, std::size_t> index;
  for (auto& e : events) {
    std::vector<std::size_t> found;
    for (const auto& k : e.identity_keys)
      if (auto it = index.find(k); it != index.end()) found.push_back(it->second);
    if (found.empty()) {
      for (const auto& k : e.identity_keys) index[k] = merged.size();
      merged.emplace_back(std::move(e));
      continue;
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::size_t keep = found.front();
    for (std::size_t i = 1; i < found.size(); ++i) {
      if (!merged[found[i]]) continue;
      AntigravityUsageEvent taken = std::move(*merged[found[i]]);
      merged[found[i]].reset();
      merge_usage_event(*merged[keep], std::move(taken));
    }
    merge_usage_event(*merged[keep], std::move(e));
    for (const auto& k : merged[keep]->identity_keys) index[k] = keep;
  }
  std::vector<AntigravityUsageEvent> out;
  for (auto& m : merged)
    if (m) out.push_back(std::move(*m));
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.timestamp_ms < b.timestamp_ms; });
  return out;
}

std::vector<AntigravityUsageEvent> events_of(const DatabaseRows& rows) {
  std::vector<AntigravityUsageEvent> events;
  TimestampMap map;
  auto model_of_text_or_id = [](const std::optional<std::string>& text, std::optional<std::uint64_t> id) {
    std::optional<std::string> m;
    if (text) m = normalize_antigravity_model(*text);
    else if (id) m = normalized_name(*id);
    return m;
  };
  std::optional<std::string> last_generation_model;
  for (auto it = rows.generations.rbegin(); it != rows.generations.rend() && !last_generation_model; ++it)
    if (it->second.model_text || it->second.model_id)
      last_generation_model = model_of_text_or_id(it->second.model_text, it->second.model_id);
  auto base = [&](std::optional<std::uint64_t> provider, std::optional<TimestampMs> ts, std::optional<std::string> model) {
    return UsageEventContext{provider, ts, rows.trajectory_timestamp, rows.session_id, std::move(model),
                             rows.file_modified_ms};
  };
  for (const auto& [idx, step] : rows.steps) {
    auto model = model_of_text_or_id(step.model_text, step.model_id);
    if (!model) model = last_generation_model;
    auto ctx = base(step.provider_code, step.timestamp, model);
    if (step.usage) append_usage_event(events, map, *step.usage, ctx);
    for (const auto& r : step.retry_usages) append_usage_event(events, map, r, ctx);
  }
  std::optional<std::string> carried;
  for (const auto& [idx, gen] : rows.generations) {
    auto model = model_of_text_or_id(gen.model_text, gen.model_id);
    if (!model && gen.usage && gen.usage->model_id) model = normalized_name(*gen.usage->model_id);
    if (!model) model = carried;
    else carried = model;
    auto ctx = base(std::nullopt, gen.timestamp, model);
    if (gen.usage) append_usage_event(events, map, *gen.usage, ctx);
    for (const auto& r : gen.retry_usages) append_usage_event(events, map, r, ctx);
  }
  return events;
}

}  // namespace meterra::antigravity

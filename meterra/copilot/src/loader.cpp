#include "meterra/copilot/loader.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "meterra/adapter_files.hpp"
#include "meterra/copilot/parser.hpp"
#include "meterra/cost.hpp"
#include "meterra/model_aliases.hpp"
#include "meterra/pricing_assembly.hpp"

namespace meterra::copilot {

namespace {

std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

using Key = std::pair<std::string, std::string>;  // session, model
struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return std::hash<std::string>{}(k.first) * 1099511628211ull ^ std::hash<std::string>{}(k.second);
  }
};
using CheckpointKey = std::pair<std::string, TimestampMs>;
struct CheckpointKeyHash {
  std::size_t operator()(const CheckpointKey& k) const {
    return std::hash<std::string>{}(k.first) * 31 ^ std::hash<TimestampMs>{}(k.second);
  }
};

bool inside(TimestampMs t, std::optional<TimestampMs> lower, std::optional<TimestampMs> upper) {
  return (!lower || t >= *lower) && (!upper || t < *upper);
}

std::vector<CopilotUsageEntry> dedupe_by_entry_id(std::vector<CopilotUsageEntry> entries) {
  std::unordered_map<std::string, std::size_t> kept;
  std::vector<bool> keep(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto [it, inserted] = kept.try_emplace(entries[i].entry_id, i);
    if (inserted) {
      keep[i] = true;
    } else if (!(entries[it->second].timestamp > entries[i].timestamp)) {
      keep[it->second] = false;
      keep[i] = true;
      it->second = i;
    }
  }
  std::vector<CopilotUsageEntry> out;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (keep[i]) out.push_back(std::move(entries[i]));
  return out;
}

CopilotUsageEntry delta_of(const CopilotUsageEntry& cur, const CopilotUsageEntry& prev) {
  CopilotUsageEntry d = cur;
  d.cost_usd.reset();
  d.input_tokens = sub_sat(cur.input_tokens, prev.input_tokens);
  d.output_tokens = sub_sat(cur.output_tokens, prev.output_tokens);
  d.cache_write_tokens = sub_sat(cur.cache_write_tokens, prev.cache_write_tokens);
  d.cache_read_tokens = sub_sat(cur.cache_read_tokens, prev.cache_read_tokens);
  d.reasoning_tokens = sub_sat(cur.reasoning_tokens, prev.reasoning_tokens);
  d.unattributed_tokens = sub_sat(cur.unattributed_tokens, prev.unattributed_tokens);
  d.request_count = sub_sat(cur.request_count, prev.request_count);
  d.nano_aiu = sub_sat(cur.nano_aiu, prev.nano_aiu);
  return d;
}

struct ReconcileState {
  std::unordered_map<Key, std::vector<TimestampMs>, KeyHash> telemetry_times;
  std::unordered_map<Key, TimestampMs, KeyHash> cutoffs;
  std::unordered_map<CheckpointKey, std::uint64_t, CheckpointKeyHash> checkpoint_credits;
  std::unordered_set<std::string> telemetry_sessions;
};

std::vector<CopilotUsageEntry> reconcile_session_state_entries(const std::vector<CopilotUsageEntry>& entries,
                                                               ReconcileState& st, std::optional<TimestampMs> lower,
                                                               std::optional<TimestampMs> upper) {
  std::map<Key, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < entries.size(); ++i) groups[{entries[i].session_id, entries[i].model}].push_back(i);
  std::vector<CopilotUsageEntry> emitted;
  for (auto& [key, idx] : groups) {
    std::stable_sort(idx.begin(), idx.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].timestamp < entries[b].timestamp; });
    const std::size_t n = idx.size();
    auto at = [&](std::size_t p) -> const CopilotUsageEntry& { return entries[idx[p]]; };
    std::optional<std::size_t> last;
    for (std::size_t p = 0; p < n; ++p)
      if (!upper || at(p).timestamp < *upper) last = p;
    bool takeover = false;
    std::size_t t = 0;
    auto times = st.telemetry_times.find(key);
    bool all_requests = std::all_of(idx.begin(), idx.end(), [&](std::size_t i) { return entries[i].request_count != 0; });
    if (all_requests && times != st.telemetry_times.end()) {
      const auto& tt = times->second;
      std::uint64_t prev_c = 0, prev_req = 0, spans = 0, growth = 0;
      bool seen = false;
      for (std::size_t p = 0; p < n; ++p) {
        std::uint64_t c = static_cast<std::uint64_t>(std::upper_bound(tt.begin(), tt.end(), at(p).timestamp) - tt.begin());
        if (!seen && c > prev_c) {
          seen = true;
          t = p;
        }
        if (seen) {
          spans = saturating_add(spans, c - prev_c);
          growth = saturating_add(growth, sub_sat(at(p).request_count, prev_req));
        }
        prev_c = c;
        prev_req = at(p).request_count;
      }
      takeover = seen && spans > growth;
    }
    if (takeover) {
      if (t > 0) st.cutoffs[key] = at(t - 1).timestamp;
    } else if (last) {
      st.cutoffs[key] = at(*last).timestamp;
    }
    for (std::size_t p = 0; p < n; ++p) {
      CopilotUsageEntry d = p == 0 ? at(0) : delta_of(at(p), at(p - 1));
      auto& credits = st.checkpoint_credits[{d.session_id, d.timestamp}];
      credits = saturating_add(credits, d.nano_aiu);
      if (!last || p > *last) continue;
      if (takeover && p >= t) continue;
      if (lower && d.timestamp < *lower) continue;
      if (!d.input_tokens && !d.output_tokens && !d.cache_write_tokens && !d.cache_read_tokens && !d.reasoning_tokens &&
          !d.unattributed_tokens && !d.request_count)
        continue;
      emitted.push_back(std::move(d));
    }
  }
  sort_entries(emitted);
  return emitted;
}

std::vector<CopilotUsageEntry> credit_gap_entries(const std::vector<CopilotCreditSnapshot>& snapshots,
                                                  const ReconcileState& st, std::optional<TimestampMs> lower,
                                                  std::optional<TimestampMs> upper) {
  std::unordered_set<std::string> seen_ids;
  std::map<std::string, std::vector<CopilotCreditSnapshot>> by_session;
  for (const auto& s : snapshots)
    if (seen_ids.insert(s.snapshot_id).second) by_session[s.session_id].push_back(s);
  std::vector<CopilotUsageEntry> out;
  for (auto& [session, group] : by_session) {
    if (st.telemetry_sessions.count(session)) continue;
    if (std::all_of(group.begin(), group.end(), [](const auto& s) { return s.is_shutdown; })) continue;
    if (std::any_of(group.begin(), group.end(), [](const auto& s) { return s.is_shutdown && !s.total_nano_aiu; }))
      continue;
    sort_snapshots(group);
    std::size_t first = 0;
    for (std::size_t i = 0; i < group.size(); ++i)
      if (group[i].is_shutdown) first = i;
    std::vector<const CopilotCreditSnapshot*> considered;
    for (std::size_t i = 0; i < group.size(); ++i)
      if (i >= first || group[i].is_shutdown) considered.push_back(&group[i]);
    std::vector<std::uint64_t> remainder;
    std::uint64_t max_total = 0, attributed = 0;
    for (const auto* s : considered) {
      if (s->total_nano_aiu) max_total = std::max(max_total, *s->total_nano_aiu);
      if (s->is_shutdown) {
        auto it = st.checkpoint_credits.find({s->session_id, s->timestamp});
        if (it != st.checkpoint_credits.end()) attributed = saturating_add(attributed, it->second);
      }
      remainder.push_back(sub_sat(max_total, attributed));
    }
    for (std::size_t i = remainder.size(); i-- > 1;) remainder[i - 1] = std::min(remainder[i - 1], remainder[i]);
    std::uint64_t high = 0;
    for (std::size_t i = 0; i < considered.size(); ++i) {
      const auto* s = considered[i];
      if (remainder[i] > high && inside(s->timestamp, lower, upper)) {
        std::uint64_t increase = remainder[i] - high;
        CopilotUsageEntry e;
        e.cost_usd = static_cast<double>(increase) / 100000000000.0;
        e.timestamp_text = format_rfc3339_millis(s->timestamp);
        e.session_id = s->session_id;
        e.entry_id = s->snapshot_id;
        e.model = "unknown";
        e.timestamp = s->timestamp;
        e.nano_aiu = increase;
        out.push_back(std::move(e));
      }
      high = std::max(high, remainder[i]);
    }
  }
  return out;
}

}  // namespace

Reconciled reconcile(std::vector<CopilotUsageEntry> telemetry, std::vector<CopilotUsageEntry> session_state,
                     const std::vector<CopilotCreditSnapshot>& snapshots, std::optional<TimestampMs> lower,
                     std::optional<TimestampMs> upper) {
  ReconcileState st;
  for (const auto& e : telemetry) {
    st.telemetry_times[{e.session_id, e.model}].push_back(e.timestamp);
    st.telemetry_sessions.insert(e.session_id);
  }
  for (auto& [key, times] : st.telemetry_times) std::sort(times.begin(), times.end());
  Reconciled out;
  out.deltas = reconcile_session_state_entries(dedupe_by_entry_id(std::move(session_state)), st, lower, upper);
  out.credits = credit_gap_entries(snapshots, st, lower, upper);
  for (auto& e : telemetry) {
    auto it = st.cutoffs.find({e.session_id, e.model});
    if (it == st.cutoffs.end() || it->second < e.timestamp) out.telemetry.push_back(std::move(e));
  }
  return out;
}

Result<std::vector<LoadedEntry>> load_entries_inner(const SharedArgs& options, const PricingMap* pricing) {
  auto opt_view = [](const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
  };
  auto zone = parse_tz(opt_view(options.timezone));
  auto sources = paths();
  adapter::FileList files;
  for (const auto& s : sources) files.push_back(s.path);
  std::unordered_map<std::string, CopilotSourceKind> kinds;
  for (const auto& s : sources) kinds.emplace(s.path.string(), s.kind);
  auto read_path = [&](const std::filesystem::path& path) {
    auto it = kinds.find(path.string());
    bool state = it != kinds.end() && it->second == CopilotSourceKind::SessionStateEvents;
    auto r = read_source_file(path, state);
    if (r) return std::move(r.value());
    if (options.report_read_failures)
      std::fprintf(stderr, "Failed to read Copilot %s file %s: %s\n", state ? "session-state" : "OTEL", path.c_str(),
                   r.error().message.c_str());
    return CopilotSourceUsage{};
  };
  std::vector<CopilotSourceUsage> results;
  try {
    results = adapter::read_files_parallel(files, options.single_threaded, read_path);
  } catch (const std::exception&) {
    // A worker that failed: read everything again on this thread rather than
    // losing the agent's usage or ending the process.
    results.clear();
    for (const auto& f : files) results.push_back(read_path(f));
  }
  std::vector<CopilotUsageEntry> telemetry, state;
  std::vector<CopilotCreditSnapshot> snapshots;
  for (std::size_t i = 0; i < results.size(); ++i) {
    auto& r = results[i];
    if (sources[i].kind == CopilotSourceKind::SessionStateEvents) {
      std::move(r.entries.begin(), r.entries.end(), std::back_inserter(state));
      std::move(r.credits.begin(), r.credits.end(), std::back_inserter(snapshots));
    } else {
      std::move(r.entries.begin(), r.entries.end(), std::back_inserter(telemetry));
    }
  }
  auto [lower, upper] = date_range_bounds_ms(opt_view(options.since), opt_view(options.until), zone);
  Reconciled rec = reconcile(std::move(telemetry), std::move(state), snapshots, lower, upper);
  const PricingMap* map = pricing ? pricing : &usage_meterra::pricing_map();
  auto agent = std::make_shared<const std::string>(COPILOT_AGENT);
  auto label = std::make_shared<const std::string>(COPILOT_SOURCE_LABEL);
  std::vector<LoadedEntry> out;
  auto convert = [&](const CopilotUsageEntry& e) {
    LoadedEntry l;
    TokenUsageRaw usage;
    usage.input_tokens = e.input_tokens;
    usage.output_tokens = saturating_add(e.output_tokens, e.unattributed_tokens);
    usage.cache_creation_input_tokens = e.cache_write_tokens;
    usage.cache_read_input_tokens = e.cache_read_tokens;
    l.cost_usd = calculate_cost_for_usage_at(std::string_view(e.model), usage, e.cost_usd, e.timestamp,
                                             options.cost_mode, map);
    bool priced_by_record = options.cost_mode == CostMode::RecordedOnly ||
                            (options.cost_mode == CostMode::PreferRecorded && e.cost_usd);
    bool no_tokens = !e.input_tokens && !e.output_tokens && !e.unattributed_tokens && !e.cache_write_tokens &&
                     !e.cache_read_tokens;
    if (!priced_by_record && !no_tokens && !map->find(e.model)) {
      std::string resolved = resolve_model_name(e.model);
      l.missing_pricing_model = resolved.empty() ? e.model : resolved;
    }
    l.entry.timestamp = e.timestamp_text;
    l.entry.session_id = e.session_id;
    l.entry.cost_usd = e.cost_usd;
    l.entry.message.model = e.model;
    l.entry.message.id = e.entry_id;
    l.entry.message.usage = TokenUsageRaw{e.input_tokens, e.output_tokens, e.cache_write_tokens, e.cache_read_tokens,
                                          std::nullopt, std::nullopt};
    if (e.request_count != 0) l.request_count = e.request_count;
    if (e.cost_usd && options.cost_mode == CostMode::PreferRecorded) {
      l.has_reported_cost = true;
      l.reported_cost_usd = *e.cost_usd;
    }
    l.date = format_date_tz(e.timestamp, zone);
    l.pricing_model = e.model;
    l.agent_id = agent;
    l.session = std::make_shared<const std::string>(e.session_id);
    l.agent_name = label;
    l.timestamp = e.timestamp;
    l.extra_output_tokens = e.unattributed_tokens;
    out.push_back(std::move(l));
  };
  for (const auto& e : rec.deltas) convert(e);
  for (const auto& e : rec.telemetry) convert(e);
  for (const auto& e : rec.credits) convert(e);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
  return out;
}

}  // namespace meterra::copilot

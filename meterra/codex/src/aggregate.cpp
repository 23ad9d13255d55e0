#include "meterra/codex/aggregate.hpp"

#include <algorithm>

#include "meterra/adapter_files.hpp"
#include "meterra/codex/parser.hpp"
#include "meterra/cost.hpp"
#include "meterra/model_aliases.hpp"
#include "meterra/pricing.hpp"
#include "workers.hpp"

namespace meterra::codex {

namespace {

std::uint64_t hash_bytes(std::string_view s) {
  // FNV-1a, then a final mix so that short texts spread over shards.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

std::optional<TimeZone> aggregation_zone(const SharedArgs& options) {
  return parse_tz(options.timezone ? std::optional<std::string_view>(*options.timezone) : std::nullopt);
}

bool is_deepseek_v4(const std::string& model) {
  return deepseek_v4_model_identity(model) || deepseek_v4_model_identity(resolve_model_name(model));
}

void add4(CodexCounterBlock& block, const std::array<std::uint64_t, 4>& four, bool long_context) {
  for (std::size_t i = 0; i < 4; ++i) {
    block.counts[i] = saturating_add(block.counts[i], four[i]);
    if (long_context) block.counts[4 + i] = saturating_add(block.counts[4 + i], four[i]);
  }
}

void add_to(std::uint64_t& into, std::uint64_t value) { into = saturating_add(into, value); }

// Events, groups and model usages share the six count names.
template <class Into, class From>
void add_six(Into& t, const From& f) {
  add_to(t.input_tokens, f.input_tokens);
  add_to(t.cached_input_tokens, f.cached_input_tokens);
  add_to(t.cache_write_input_tokens, f.cache_write_input_tokens);
  add_to(t.output_tokens, f.output_tokens);
  add_to(t.reasoning_output_tokens, f.reasoning_output_tokens);
  add_to(t.total_tokens, f.total_tokens);
}

}  // namespace

void CodexCounterBlock::add(const CodexCounterBlock& other) {
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = saturating_add(counts[i], other.counts[i]);
}

CodexTimestampedUsage CodexModelUsage::as_timestamped_view() const {
  CodexTimestampedUsage view;
  view.base.counts = {input_tokens,
                      cached_input_tokens,
                      cache_write_input_tokens,
                      output_tokens,
                      long_context_input_tokens,
                      long_context_cached_input_tokens,
                      long_context_cache_write_input_tokens,
                      long_context_output_tokens};
  view.tier_usage = tier_usage;
  return view;
}

void SkippedEvents::note(const std::string& timestamp) {
  if (count.fetch_add(1) == 0) {
    std::lock_guard lock(mutex);
    first_timestamp = timestamp;
  }
}

std::size_t CodexEventKeyHash::operator()(const CodexEventKey& key) const {
  if (key.response_id) return static_cast<std::size_t>(hash_bytes(*key.response_id) ^ 0x5bd1e995ull);
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  for (std::uint64_t w : key.words) {
    h ^= w + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  }
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

DedupeShards make_dedupe_shards(std::size_t count) {
  DedupeShards shards;
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) shards.push_back(std::make_unique<DedupeShard>());
  return shards;
}

std::uint8_t merge_service_tier(std::uint8_t a, std::uint8_t b) {
  if (a == TIER_STANDARD || b == TIER_STANDARD) return TIER_STANDARD;
  if (a == TIER_ULTRAFAST || b == TIER_ULTRAFAST) return TIER_ULTRAFAST;
  if (a == TIER_PRIORITY || b == TIER_PRIORITY) return TIER_PRIORITY;
  if (a == TIER_FLEX || b == TIER_FLEX) return TIER_FLEX;
  return TIER_UNKNOWN;
}

CodexEventKey codex_event_key(const CodexTokenUsageEvent& e, TimestampMs ms, std::string_view model,
                              CodexPeriodKind kind) {
  CodexEventKey key;
  if (e.response_id) {
    key.response_id = *e.response_id;
    return key;
  }
  bool session = kind == CodexPeriodKind::Session;
  key.words = {session ? hash_bytes(e.session_id) : 0,
               session ? e.session_id.size() : 0,
               static_cast<std::uint64_t>(ms),
               hash_bytes(model),
               model.size(),
               e.input_tokens,
               e.cached_input_tokens,
               e.cache_write_input_tokens,
               e.output_tokens,
               e.reasoning_output_tokens,
               e.total_tokens};
  return key;
}

bool insert_dedupe_record(DedupeMap& map, CodexEventKey key, const CodexTokenUsageEvent& event,
                          const std::string& model, CodexPeriodKind kind, TimestampMs ms, std::uint64_t file_order) {
  bool session = kind == CodexPeriodKind::Session;
  auto it = map.find(key);
  if (it != map.end()) {
    CodexDedupeRecord& r = it->second;
    r.service_tier = merge_service_tier(r.service_tier, event.service_tier);
    if (r.recorded && file_order < r.recorded->file_order) {
      r.recorded = RecordedEvent{event, file_order, ms};
      r.model = model;
      r.session_id = session ? std::optional<std::string>(event.session_id) : std::nullopt;
    }
    return false;
  }
  CodexDedupeRecord r;
  r.model = model;
  if (session) r.session_id = event.session_id;
  r.service_tier = event.service_tier;
  if (event.response_id) r.recorded = RecordedEvent{event, file_order, ms};
  map.emplace(std::move(key), std::move(r));
  return !event.response_id;
}

std::optional<std::string> codex_period_for(TimestampMs ms, const std::optional<std::string>& session_id,
                                            CodexPeriodKind kind, const std::optional<TimeZone>& zone,
                                            const SharedArgs& options) {
  std::string date = format_date_tz(ms, zone);
  if (options.since || options.until) {
    std::string compact;
    for (char c : date)
      if (c != '-') compact += c;
    if (options.since && compact < *options.since) return std::nullopt;
    if (options.until && compact > *options.until) return std::nullopt;
  }
  switch (kind) {
    case CodexPeriodKind::Daily:
      return date;
    case CodexPeriodKind::Weekly: {
      bool shaped = date.size() == 10 && date[4] == '-' && date[7] == '-';
      for (std::size_t i = 0; shaped && i < 10; ++i)
        if (i != 4 && i != 7 && (date[i] < '0' || date[i] > '9')) shaped = false;
      if (!shaped) return date;
      auto d = IsoDate::from_ymd(std::stoi(date.substr(0, 4)), unsigned(std::stoi(date.substr(5, 2))),
                                 unsigned(std::stoi(date.substr(8, 2))));
      if (!d) return date;
      std::int64_t days = d->days_since_epoch();
      // 1970-01-01 was a Thursday: weekday 0 is Monday.
      std::int64_t weekday = ((days % 7) + 7 + 3) % 7;
      IsoDate monday = IsoDate::from_days_since_epoch(days - weekday);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", monday.year, unsigned(monday.month), unsigned(monday.day));
      return std::string(buf);
    }
    case CodexPeriodKind::Monthly:
      return date.substr(0, 7);
    case CodexPeriodKind::Session:
      return session_id;
  }
  return std::nullopt;
}

void accumulate_codex_event_into_group(CodexGroup& g, const CodexTokenUsageEvent& e, const std::string& model,
                                       TimestampMs ms, bool with_service_tier) {
  add_six(g, e);
  if (!g.last_timestamp_ms || ms > *g.last_timestamp_ms) {
    g.last_timestamp = e.timestamp;
    g.last_timestamp_ms = ms;
  }
  CodexModelUsage& m = g.models[model];
  add_six(m, e);
  bool long_context = e.input_tokens > long_context_split_threshold(model);
  if (long_context) {
    add_to(m.long_context_input_tokens, e.input_tokens);
    add_to(m.long_context_cached_input_tokens, e.cached_input_tokens);
    add_to(m.long_context_cache_write_input_tokens, e.cache_write_input_tokens);
    add_to(m.long_context_output_tokens, e.output_tokens);
  }
  std::array<std::uint64_t, 4> four = {e.input_tokens, e.cached_input_tokens, e.cache_write_input_tokens,
                                       e.output_tokens};
  bool tiered = with_service_tier && e.service_tier <= TIER_ULTRAFAST;
  if (is_deepseek_v4(model)) {
    CodexTimestampedUsage& t = m.timestamped[ms];
    add4(t.base, four, long_context);
    if (tiered) add4(t.tier_usage[e.service_tier], four, long_context);
  }
  if (tiered) add4(m.tier_usage[e.service_tier], four, long_context);
  if (e.model_is_fallback) m.model_is_fallback = true;
}

void apply_recorded_usage_entries(CodexGroups& groups, const DedupeMap& map, const SharedArgs& options,
                                  CodexPeriodKind kind) {
  auto zone = aggregation_zone(options);
  for (const auto& [key, record] : map) {
    if (record.recorded) {
      auto label = codex_period_for(record.recorded->timestamp, record.recorded->event.session_id, kind, zone, options);
      if (!label) continue;
      CodexTokenUsageEvent event = record.recorded->event;
      event.service_tier = record.service_tier;
      accumulate_codex_event_into_group(groups[*label], event, record.model, record.recorded->timestamp, true);
      continue;
    }
    if (key.response_id || record.service_tier == TIER_UNKNOWN) continue;
    TimestampMs ms = static_cast<TimestampMs>(key.words[2]);
    auto label = codex_period_for(ms, record.session_id, kind, zone, options);
    if (!label) continue;
    auto group = groups.find(*label);
    if (group == groups.end()) continue;
    auto model = group->second.models.find(record.model);
    if (model == group->second.models.end()) continue;
    std::array<std::uint64_t, 4> four = {key.words[5], key.words[6], key.words[7], key.words[8]};
    bool long_context = key.words[5] > long_context_split_threshold(record.model);
    add4(model->second.tier_usage[record.service_tier], four, long_context);
    if (is_deepseek_v4(record.model)) add4(model->second.timestamped[ms].tier_usage[record.service_tier], four, long_context);
  }
}

namespace {

// Either store: the caller's shards or one local map.
struct Store {
  DedupeShards* shards = nullptr;
  DedupeMap* local = nullptr;

  bool insert(CodexEventKey key, const CodexTokenUsageEvent& e, const std::string& model, CodexPeriodKind kind,
              TimestampMs ms, std::uint64_t order) {
    if (local) return insert_dedupe_record(*local, std::move(key), e, model, kind, ms, order);
    DedupeShard& shard = *(*shards)[CodexEventKeyHash{}(key) % shards->size()];
    std::lock_guard lock(shard.mutex);
    return insert_dedupe_record(shard.map, std::move(key), e, model, kind, ms, order);
  }
};

Result<bool> aggregate_one(const AggregationContext& ctx, std::size_t index, const std::optional<TimeZone>& zone,
                           Store store, CodexGroups& groups) {
  const Path& path = ctx.files[index];
  ReplaySkipState replay = replay_state_for(ctx.plan, path);
  std::uint64_t order = ctx.file_index_base + index;
  auto outcome = visit_codex_session_file_with_compaction_history(
      path, ctx.source_directory, replay, false, [&](CodexTokenUsageEvent&& event) -> EmitResult {
        if (ctx.plan.is_replayed_compaction(path, event.response_id)) return std::nullopt;
        if (!event.model || event.model->empty()) return std::nullopt;
        std::string model = resolve_model_name(*event.model);
        auto ms = parse_ts_timestamp(event.timestamp);
        if (!ms) {
          // One unreadable time must not cost the agent's whole usage.
          if (ctx.skipped) ctx.skipped->note(event.timestamp);
          return std::nullopt;
        }
        CodexEventKey key = codex_event_key(event, *ms, model, ctx.period);
        if (store.insert(std::move(key), event, model, ctx.period, *ms, order)) {
          auto label = codex_period_for(*ms, event.session_id, ctx.period, zone, ctx.options);
          if (label) accumulate_codex_event_into_group(groups[*label], event, model, *ms, false);
        }
        return std::nullopt;
      });
  if (outcome.stop) return *outcome.stop;
  return true;
}

Result<CodexGroups> aggregate_range(const AggregationContext& ctx, const std::vector<std::size_t>& indexes,
                                    Store store) {
  auto zone = aggregation_zone(ctx.options);
  CodexGroups groups;
  for (std::size_t i : indexes) {
    auto r = aggregate_one(ctx, i, zone, store, groups);
    if (!r) return r.error();
  }
  return groups;
}

std::vector<std::size_t> all_indexes(std::size_t n) {
  std::vector<std::size_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

}  // namespace

Result<CodexGroups> aggregate_files_local(const AggregationContext& ctx) {
  DedupeMap local;
  auto groups = aggregate_range(ctx, all_indexes(ctx.files.size()), Store{nullptr, &local});
  if (!groups) return groups;
  apply_recorded_usage_entries(*groups, local, ctx.options, ctx.period);
  return groups;
}

Result<CodexGroups> aggregate_files(const AggregationContext& ctx, DedupeShards& shards) {
  return aggregate_range(ctx, all_indexes(ctx.files.size()), Store{&shards, nullptr});
}

Result<CodexGroups> aggregate_files_parallel(const AggregationContext& ctx, DedupeShards& shards) {
  std::size_t workers = std::min(ctx.files.size(), adapter::available_workers());
  if (workers < 2) return aggregate_files(ctx, shards);
  auto chunks = adapter::chunk_file_indexes_by_size(ctx.files, workers);
  auto results = run_chunks(chunks.size(), [&](std::size_t c) -> Result<CodexGroups> {
    try {
      return aggregate_range(ctx, chunks[c], Store{&shards, nullptr});
    } catch (const std::exception&) {
      return CliError{"codex worker panicked"};
    }
  });
  CodexGroups merged;
  for (auto& r : results) {
    if (!r) return r.error();
    merge_groups(merged, std::move(r.value()));
  }
  return merged;
}

void apply_recorded_usage_from_shards(CodexGroups& groups, DedupeShards& shards, const SharedArgs& options) {
  for (auto& shard : shards) {
    std::lock_guard lock(shard->mutex);
    apply_recorded_usage_entries(groups, shard->map, options, CodexPeriodKind::Session);
  }
}

void merge_groups(CodexGroups& target, CodexGroups&& source) {
  for (auto& [label, g] : source) {
    CodexGroup& t = target[label];
    add_six(t, g);
    if (g.last_timestamp_ms && (!t.last_timestamp_ms || *g.last_timestamp_ms > *t.last_timestamp_ms)) {
      t.last_timestamp = std::move(g.last_timestamp);
      t.last_timestamp_ms = g.last_timestamp_ms;
    }
    for (auto& [name, m] : g.models) {
      CodexModelUsage& tm = t.models[name];
      add_six(tm, m);
      add_to(tm.long_context_input_tokens, m.long_context_input_tokens);
      add_to(tm.long_context_cached_input_tokens, m.long_context_cached_input_tokens);
      add_to(tm.long_context_cache_write_input_tokens, m.long_context_cache_write_input_tokens);
      add_to(tm.long_context_output_tokens, m.long_context_output_tokens);
      for (std::size_t i = 0; i < 4; ++i) tm.tier_usage[i].add(m.tier_usage[i]);
      for (auto& [ms, tu] : m.timestamped) {
        CodexTimestampedUsage& tt = tm.timestamped[ms];
        tt.base.add(tu.base);
        for (std::size_t i = 0; i < 4; ++i) tt.tier_usage[i].add(tu.tier_usage[i]);
      }
      tm.model_is_fallback = tm.model_is_fallback || m.model_is_fallback;
    }
  }
}

}  // namespace meterra::codex

#include "meterra/claude/loader.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <unordered_map>

#include "meterra/adapter_files.hpp"
#include "meterra/claude/line.hpp"
#include "meterra/claude/paths.hpp"
#include "meterra/cost.hpp"
#include "meterra/fast.hpp"
#include "meterra/line_source.hpp"
#include "meterra/logger.hpp"
#include "meterra/snapshots.hpp"
#include "meterra/speed_multipliers.hpp"

namespace meterra::claude {

namespace {

constexpr std::string_view PRICE_LIST_URL = "https://prices.invalid/model_prices.json";

bool valid_version(std::string_view v) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    return i > start;
  };
  if (!digits() || i >= v.size() || v[i++] != '.') return false;
  if (!digits() || i >= v.size() || v[i++] != '.') return false;
  return i < v.size() && v[i] >= '0' && v[i] <= '9';
}

bool empty_text(const std::optional<std::string>& t) { return t && t->empty(); }

std::uint64_t total_tokens(const TokenUsageRaw& u) {
  std::uint64_t writes = u.cache_creation ? saturating_add(u.cache_creation->ephemeral_5m_input_tokens,
                                                           u.cache_creation->ephemeral_1h_input_tokens)
                                          : u.cache_creation_input_tokens;
  return saturating_add(saturating_add(saturating_add(u.input_tokens, u.output_tokens), u.cache_read_input_tokens),
                        writes);
}

}  // namespace

PricingMap claude_pricing_map(const SharedArgs& args) {
  PricingMap map = PricingMap::load_embedded();
  if (!args.offline) {
    // This build has no HTTP client: the attempt fails and the embedded prices stay.
    auto fetched = fetch_json_url(PRICE_LIST_URL);
    if (!fetched && log_level().value_or(0) > 3)
      std::cerr << "WARN  Failed to fetch LiteLLM pricing (" << fetched.error().message << "); using embedded pricing.\n";
  }
  map.fill_long_context_rates_from_models_dev();
  map.use_models_dev_pricing = !args.offline;
  map.apply_overrides(args.pricing_overrides, SpeedSets::load_embedded());
  map.clear_find_cache();
  return map;
}

ClaudeLoadedFile read_claude_log(const std::filesystem::path& path, const std::optional<TimeZone>& zone,
                                 CostMode cost_mode, const PricingMap* pricing) {
  ClaudeLoadedFile out;
  auto parts = extract_session_parts(path);
  auto project_dir = std::make_shared<const std::string>(project_dir_of(path));
  auto session = std::make_shared<const std::string>(parts.session_id);
  auto project_path = std::make_shared<const std::string>(parts.project_path);
  // Streamed with a bounded line, so a huge or endless log costs a buffer.
  auto source = adapter::LineSource::open(path, false);
  if (!source) return out;
  static const SubstringSearcher usage_needle("\"usage\":{");
  std::string_view line;
  while ((*source)->next(line) == adapter::LineStatus::Line) {
    if (line.size() < 9 || !usage_needle.found_in(line)) continue;
    auto decoded = deserialize_usage_line(line);
    if (!decoded) continue;
    UsageEntry& e = *decoded;
    auto ts = parse_ts_timestamp(e.timestamp);
    if (!ts) continue;
    if (!out.earliest || *ts < *out.earliest) out.earliest = ts;
    if (e.version && !valid_version(*e.version)) continue;
    if (empty_text(e.session_id) || empty_text(e.request_id) || empty_text(e.message.id) ||
        empty_text(e.message.model))
      continue;
    LoadedEntry main;
    main.date = format_date_tz(*ts, zone);
    if (e.message.model && *e.message.model != "<synthetic>")
      main.pricing_model = e.message.usage.speed == Speed::Fast ? suffix_string(*e.message.model) : *e.message.model;
    std::optional<std::string_view> model_view;
    if (e.message.model) model_view = *e.message.model;
    main.missing_pricing_model =
        missing_pricing_model_for_usage(model_view, e.message.usage, e.cost_usd.has_value(), cost_mode, pricing);
    main.limit_reset_at = usage_limit_reset_time_from_line_bytes(line, e.is_api_error_message.value_or(false));
    if (cost_mode == CostMode::PreferRecorded && e.cost_usd) {
      main.has_reported_cost = true;
      main.reported_cost_usd = *e.cost_usd;
    }
    main.project_dir = project_dir;
    main.session = session;
    main.project_path = project_path;
    main.timestamp = *ts;
    main.cost_usd = calculate_cost(e, cost_mode, pricing);
    auto advisors = advisor_usages_from_line(line);
    main.entry = e;
    out.entries.push_back(main);
    for (std::size_t n = 0; n < advisors.size(); ++n) {
      const AdvisorUsage& a = advisors[n];
      LoadedEntry extra = main;
      extra.entry.message.usage = a.usage;
      extra.entry.message.model = a.model;
      extra.entry.message.id =
          e.message.id ? std::optional<std::string>(*e.message.id + ":advisor:" + std::to_string(n)) : std::nullopt;
      extra.entry.cost_usd.reset();
      extra.pricing_model = a.model;
      extra.cost_usd = calculate_cost_for_usage_at(std::string_view(a.model), a.usage, std::nullopt, *ts, cost_mode, pricing);
      extra.missing_pricing_model = cost_mode == CostMode::RecordedOnly
                                        ? std::nullopt
                                        : missing_pricing_model_for_token_total(std::string_view(a.model),
                                                                                total_tokens(a.usage), pricing);
      extra.has_reported_cost = false;
      extra.reported_cost_usd = 0.0;
      out.entries.push_back(std::move(extra));
    }
  }
  return out;
}

namespace {

struct IndexRecord {
  std::size_t position;
  std::shared_ptr<const std::string> alias;
};

enum class KeyKind : std::uint8_t { Usage = 1, Replay = 2, SidechainEntry = 3 };

std::uint64_t hash_parts(KeyKind kind, std::initializer_list<std::string_view> parts) {
  std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(kind);
  for (auto part : parts) {
    for (unsigned char c : part) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;  // separates the parts
  }
  return h;
}

}  // namespace

std::uint64_t usage_dedupe_hash(std::string_view message_id, const std::optional<std::string>& request_id,
                                std::string_view session, std::string_view timestamp) {
  if (request_id) return hash_parts(KeyKind::Usage, {message_id, "r", *request_id});
  bool stable = message_id.substr(0, 4) == "msg_" || message_id.substr(0, 5) == "resp_";
  if (stable) return hash_parts(KeyKind::Usage, {message_id, "s", session});
  return hash_parts(KeyKind::Usage, {message_id, "s", session, timestamp});
}
std::uint64_t sidechain_replay_dedupe_hash(std::string_view message_id, std::string_view session) {
  return hash_parts(KeyKind::Replay, {message_id, session});
}
std::uint64_t sidechain_entry_replay_dedupe_hash(std::string_view message_id, std::string_view session) {
  return hash_parts(KeyKind::SidechainEntry, {message_id, session});
}

DedupedEntries dedupe_entries(std::vector<ClaudeLoadedFile> files) {
  DedupedEntries out;
  std::unordered_map<std::uint64_t, std::vector<IndexRecord>> index;
  auto session_of = [](const LoadedEntry& e) -> std::string_view {
    if (e.entry.session_id) return *e.entry.session_id;
    return e.session ? std::string_view(*e.session) : std::string_view();
  };
  auto sidechain = [](const LoadedEntry& e) { return e.entry.is_sidechain.value_or(false); };
  auto push = [&](std::uint64_t key, std::size_t pos, bool only_new) {
    auto& list = index[key];
    if (!only_new)
      for (const auto& r : list)
        if (r.position == pos && !r.alias) return;
    list.push_back({pos, nullptr});
  };
  auto push_alias = [&](std::uint64_t key, std::size_t pos, std::string_view alias) {
    auto& list = index[key];
    for (const auto& r : list)
      if (r.position == pos && r.alias && *r.alias == alias) return;
    list.push_back({pos, std::make_shared<const std::string>(alias)});
  };
  auto usage_key = [&](const LoadedEntry& e) {
    return usage_dedupe_hash(*e.entry.message.id, e.entry.request_id, session_of(e), e.entry.timestamp);
  };
  for (auto& file : files) {
    for (auto& e : file.entries) {
      if (!e.entry.message.id) {
        out.entries.push_back(std::move(e));
        continue;
      }
      const std::string& id = *e.entry.message.id;
      std::string session(session_of(e));
      std::uint64_t ka = usage_key(e);
      std::optional<std::size_t> match;
      if (auto it = index.find(ka); it != index.end()) {
        for (const auto& r : it->second) {
          const LoadedEntry& x = out.entries[r.position];
          if (x.entry.message.id != e.entry.message.id) continue;
          bool both_requests = x.entry.request_id && e.entry.request_id && *x.entry.request_id == *e.entry.request_id;
          bool neither = !x.entry.request_id && !e.entry.request_id && session_of(x) == session &&
                         (id.rfind("msg_", 0) == 0 || id.rfind("resp_", 0) == 0 || x.entry.timestamp == e.entry.timestamp);
          if (both_requests || neither) {
            match = r.position;
            break;
          }
        }
      }
      if (!match) {
        std::uint64_t kb = sidechain(e) ? sidechain_replay_dedupe_hash(id, session)
                                        : sidechain_entry_replay_dedupe_hash(id, session);
        if (auto it = index.find(kb); it != index.end()) {
          for (const auto& r : it->second) {
            const LoadedEntry& x = out.entries[r.position];
            std::string_view compared = r.alias ? std::string_view(*r.alias) : session_of(x);
            if (compared != session || x.entry.message.id != e.entry.message.id) continue;
            bool times = (!x.entry.request_id && !e.entry.request_id) || x.entry.timestamp == e.entry.timestamp;
            if (times && (sidechain(e) || sidechain(x))) {
              match = r.position;
              break;
            }
          }
        }
      }
      if (!match) {
        std::size_t n = out.entries.size();
        push(ka, n, true);
        push(sidechain_replay_dedupe_hash(id, session), n, true);
        if (sidechain(e)) push(sidechain_entry_replay_dedupe_hash(id, session), n, true);
        out.entries.push_back(std::move(e));
        continue;
      }
      std::size_t p = *match;
      LoadedEntry& x = out.entries[p];
      std::string x_session(session_of(x));
      if (x_session != session) {
        push_alias(sidechain_replay_dedupe_hash(id, session), p, session);
        push_alias(sidechain_entry_replay_dedupe_hash(id, session), p, session);
        push_alias(sidechain_replay_dedupe_hash(id, x_session), p, x_session);
        push_alias(sidechain_entry_replay_dedupe_hash(id, x_session), p, x_session);
      }
      bool replace;
      if (sidechain(e) != sidechain(x)) {
        replace = !sidechain(e);
      } else {
        std::uint64_t te = total_tokens(e.entry.message.usage), tx = total_tokens(x.entry.message.usage);
        replace = te > tx || (te == tx && !x.entry.message.usage.speed && e.entry.message.usage.speed);
      }
      if (!replace) continue;
      std::uint64_t x_key = usage_key(x);
      bool x_sidechain = sidechain(x);
      out.entries[p] = std::move(e);
      const LoadedEntry& now = out.entries[p];
      if (x_key != ka) push(ka, p, false);
      if (x_session != session || x_sidechain != sidechain(now)) {
        push(sidechain_replay_dedupe_hash(id, session), p, false);
        if (sidechain(now)) push(sidechain_entry_replay_dedupe_hash(id, session), p, false);
      }
    }
  }
  return out;
}

Result<DedupedEntries> load_entries_inner(const SharedArgs& args) {
  bool verbose = args.report_read_failures;
  auto roots = claude_data_dirs(verbose);
  if (!roots) return roots.error();
  auto logs = list_logs(*roots);
  if (verbose) std::cerr << "Found " << logs.size() << " JSONL usage files\n";
  auto view = [](const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
  };
  if (args.since) {
    if (auto since = parse_compact_date(*args.since)) {
      auto zone = parse_tz(view(args.timezone));
      auto start = start_of_day_ms(*since, zone);
      auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
      if (start && *start <= std::max<std::int64_t>(now, 0)) {
        TimestampMs cutoff = *start < INT64_MIN + 86'400'000 ? INT64_MIN : *start - 86'400'000;
        logs = since_files(logs, cutoff).kept;
      }
    }
    if (verbose) std::cerr << "Kept " << logs.size() << " JSONL usage files inside the --since window\n";
  }
  if (logs.empty()) return DedupedEntries{};
  std::optional<PricingMap> pricing;
  if (args.cost_mode != CostMode::RecordedOnly) pricing.emplace(claude_pricing_map(args));
  const PricingMap* map = pricing ? &*pricing : nullptr;
  auto zone = parse_tz(view(args.timezone));
  std::vector<ClaudeLoadedFile> files;
  try {
    files = adapter::read_files_parallel(logs, args.single_threaded, [&](const std::filesystem::path& p) {
      return read_claude_log(p, zone, args.cost_mode, map);
    });
  } catch (const std::exception& e) {
    return CliError{e.what()};
  }
  if (verbose) {
    std::size_t total = 0;
    for (const auto& f : files) total += f.entries.size();
    std::cerr << "Loaded " << total << " usage entries from " << files.size() << " JSONL files\n";
  }
  auto deduped = dedupe_entries(std::move(files));
  if (verbose) std::cerr << "Kept " << deduped.entries.size() << " usage entries after deduplication\n";
  return deduped;
}

}  // namespace meterra::claude

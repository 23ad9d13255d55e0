#include "meterra/copilot/parser.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <simdjson.h>

#include "meterra/copilot/attributes.hpp"
#include "meterra/cost.hpp"
#include "meterra/fast.hpp"
#include "meterra/line_source.hpp"
#include "meterra/types.hpp"

namespace meterra::copilot {

namespace {

std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

TimestampMs fallback_time(const std::filesystem::path& path) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_mtim.tv_sec >= 0) {
    std::int64_t s = st.st_mtim.tv_sec;
    return s > (max - 999) / 1000 ? max : s * 1000 + st.st_mtim.tv_nsec / 1'000'000;
  }
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(now.count(), 0);
}

struct ChatKey {
  std::string response_id, model;
  std::array<std::uint64_t, 6> counts;
  bool operator==(const ChatKey&) const = default;
};
struct ChatKeyHash {
  std::size_t operator()(const ChatKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.response_id) ^ (std::hash<std::string>{}(k.model) * 31);
    for (auto c : k.counts) h = h * 1099511628211ull ^ std::hash<std::uint64_t>{}(c);
    return h;
  }
};

bool in(const std::unordered_set<std::string>& set, const std::optional<std::string>& id) {
  return id && set.count(*id);
}

std::string decimal_or_none(const std::optional<std::uint64_t>& v) {
  return v ? "Some(" + std::to_string(*v) + ")" : "None";
}

}  // namespace

std::optional<std::uint64_t> rounded_nano_aiu(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  double r = std::round(*value);
  if (r >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

std::vector<CopilotUsageEntry> parse_otel_records(const std::vector<CopilotRecord>& records, TimestampMs fallback) {
  auto contexts = build_trace_contexts(records);
  auto candidates = extract_candidates(records, contexts, fallback);
  std::unordered_map<ChatKey, std::size_t, ChatKeyHash> chat_index;
  std::unordered_set<std::size_t> superseded;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& c = candidates[i];
    if (c.kind != CandidateKind::chat_span || !c.response_id) continue;
    ChatKey key{*c.response_id, c.model,
                {c.input_tokens, c.output_tokens, c.cache_write_tokens, c.cache_read_tokens, c.reasoning_tokens,
                 c.unattributed_tokens}};
    auto [it, inserted] = chat_index.try_emplace(std::move(key), i);
    if (inserted) continue;
    if (c.timestamp < candidates[it->second].timestamp) {
      superseded.insert(it->second);
      it->second = i;
    } else {
      superseded.insert(i);
    }
  }
  using K = CandidateKind;
  auto chat_traces = source_trace_ids(candidates, K::chat_span);
  auto chat_responses = source_response_ids(candidates, K::chat_span);
  auto inference_traces = source_trace_ids(candidates, K::inference_log);
  auto inference_responses = source_response_ids(candidates, K::inference_log);
  auto turn_traces = source_trace_ids(candidates, K::agent_turn_log);
  auto turn_responses = source_response_ids(candidates, K::agent_turn_log);
  std::vector<CopilotUsageEntry> entries;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& c = candidates[i];
    bool drop = false;
    switch (c.kind) {
      case K::chat_span:
        drop = superseded.count(i) > 0;
        break;
      case K::inference_log:
        drop = in(chat_traces, c.trace_id) || in(chat_responses, c.response_id);
        break;
      case K::agent_turn_log:
        drop = in(chat_traces, c.trace_id) || in(inference_traces, c.trace_id) || in(chat_responses, c.response_id) ||
               in(inference_responses, c.response_id);
        break;
      case K::invoke_agent_span:
        drop = in(chat_traces, c.trace_id) || in(inference_traces, c.trace_id) || in(turn_traces, c.trace_id) ||
               in(chat_responses, c.response_id) || in(inference_responses, c.response_id) ||
               in(turn_responses, c.response_id);
        break;
    }
    if (drop) continue;
    CopilotUsageEntry e;
    e.timestamp_text = format_rfc3339_millis(c.timestamp);
    e.session_id = c.session_id;
    e.model = c.model;
    e.entry_id = c.entry_id;
    e.timestamp = c.timestamp;
    e.input_tokens = c.input_tokens;
    e.output_tokens = c.output_tokens;
    e.cache_write_tokens = c.cache_write_tokens;
    e.cache_read_tokens = c.cache_read_tokens;
    e.reasoning_tokens = c.reasoning_tokens;
    e.unattributed_tokens = c.unattributed_tokens;
    e.request_count = 1;
    entries.push_back(std::move(e));
  }
  return entries;
}

void add_session_state_event(const CopilotSessionStateEvent& event, const std::string& session_id,
                             CopilotSourceUsage& into) {
  if (!event.type) return;
  bool checkpoint = *event.type == "session.usage_checkpoint";
  bool shutdown = *event.type == "session.shutdown";
  if (!checkpoint && !shutdown) return;
  if (!event.timestamp) return;
  auto when = parse_ts_timestamp(*event.timestamp);
  if (!when) return;
  auto snapshot_id = [&](bool is_shutdown, const std::optional<std::uint64_t>& total) {
    if (event.id) return "credits:" + session_id + ":" + *event.id;
    return "credits:" + session_id + ":" + (is_shutdown ? "true" : "false") + ":" + std::to_string(*when) + ":" +
           decimal_or_none(total);
  };
  std::optional<std::uint64_t> total = event.data ? rounded_nano_aiu(event.data->totalNanoAiu) : std::nullopt;
  if (checkpoint) {
    if (!event.data || !total) return;
    into.credits.push_back({total, session_id, snapshot_id(false, total), *when, false});
    return;
  }
  bool every_model_priced = true;
  if (event.data && event.data->modelMetrics) {
    for (const auto& [raw_model, metrics] : *event.data->modelMetrics) {
      std::string model = normalize_copilot_model(raw_model);
      if (!metrics.usage || model.empty()) continue;
      const CopilotSessionUsage& u = *metrics.usage;
      std::uint64_t requests = metrics.requests ? metrics.requests->count : 0;
      if (!u.inputTokens && !u.outputTokens && !u.cacheReadTokens && !u.cacheWriteTokens && !u.reasoningTokens &&
          !requests)
        continue;
      CopilotUsageEntry e;
      e.timestamp_text = format_rfc3339_millis(*when);
      e.session_id = session_id;
      e.model = model;
      e.timestamp = *when;
      e.input_tokens = sub_sat(u.inputTokens, saturating_add(u.cacheReadTokens, u.cacheWriteTokens));
      e.output_tokens = u.outputTokens;
      e.cache_write_tokens = u.cacheWriteTokens;
      e.cache_read_tokens = u.cacheReadTokens;
      e.reasoning_tokens = u.reasoningTokens;
      e.request_count = requests;
      auto own = rounded_nano_aiu(metrics.totalNanoAiu);
      if (!own) every_model_priced = false;
      e.nano_aiu = own.value_or(0);
      if (event.id) {
        e.entry_id = "shutdown:" + session_id + ":" + *event.id + ":" + model;
      } else {
        e.entry_id = "shutdown:" + session_id + ":" + e.timestamp_text + ":" + model + ":" +
                     std::to_string(u.inputTokens) + ":" + std::to_string(u.outputTokens) + ":" +
                     std::to_string(u.cacheReadTokens) + ":" + std::to_string(u.cacheWriteTokens) + ":" +
                     std::to_string(u.reasoningTokens) + ":" + std::to_string(requests);
      }
      into.entries.push_back(std::move(e));
    }
  }
  std::optional<std::uint64_t> shutdown_total = every_model_priced ? total : std::nullopt;
  into.credits.push_back({shutdown_total, session_id, snapshot_id(true, shutdown_total), *when, true});
}

std::optional<std::string> session_id_from_path(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) return std::nullopt;
  std::string name = parent.filename().string();
  if (name.empty() || name == "." || name == ".." || name == "/") return std::nullopt;
  if (!simdjson::validate_utf8(name.data(), name.size())) return std::nullopt;
  std::string_view trimmed = trim_unicode_space(name);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

Result<CopilotSourceUsage> read_source_file(const std::filesystem::path& path, bool is_session_state) {
  CopilotSourceUsage usage;
  std::optional<std::string> session_id;
  if (is_session_state) {
    session_id = session_id_from_path(path);
    if (!session_id) return usage;
  }
  // Streamed, so a large export costs its usable records, not its size.
  auto source = adapter::LineSource::open(path, false);
  if (!source) return CliError{source.error().message};
  static const LinePrefilter otel_filter({"\"attributes\""}, false);
  static const LinePrefilter state_filter({"session.shutdown", "session.usage_checkpoint"}, true);
  const LinePrefilter& filter = is_session_state ? state_filter : otel_filter;
  std::vector<CopilotRecord> records;
  std::string_view line;
  adapter::LineStatus status;
  while ((status = (*source)->next(line)) == adapter::LineStatus::Line) {
    if (!filter.matches(line)) continue;
    if (is_session_state) {
      if (auto event = read_session_state_event(line)) add_session_state_event(*event, *session_id, usage);
    } else if (auto record = read_copilot_record(line)) {
      records.push_back(std::move(*record));
    }
  }
  if (status == adapter::LineStatus::Error) return CliError{"read error"};
  if (!is_session_state) usage.entries = parse_otel_records(records, fallback_time(path));
  return usage;
}

}  // namespace meterra::copilot

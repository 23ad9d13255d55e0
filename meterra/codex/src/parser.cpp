#include "meterra/codex/parser.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "meterra/codex/speed.hpp"
#include "meterra/fast.hpp"
#include "meterra/types.hpp"

namespace meterra::codex {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

struct Needles {
  SubstringSearcher event_msg{"\"type\":\"event_msg\""};
  SubstringSearcher token_count{"\"type\":\"token_count\""};
  SubstringSearcher thread_settings_applied{"\"type\":\"thread_settings_applied\""};
  SubstringSearcher turn_context{"\"type\":\"turn_context\""};
  SubstringSearcher token_usage_record{"\"type\":\"token_usage_record\""};
  SubstringSearcher compacted{"\"type\":\"compacted\""};
  SubstringSearcher type_field{"\"type\":"};
  SubstringSearcher bare_thread_settings_applied{"thread_settings_applied"};
  SubstringSearcher type_key{"\"type\""};
  SubstringSearcher usage_field{"\"usage\":"};
  SubstringSearcher input_tokens_field{"\"input_tokens\":"};
  SubstringSearcher prompt_tokens_field{"\"prompt_tokens\":"};
  SubstringSearcher bare_token_usage_record{"token_usage_record"};
  SubstringSearcher bare_turn_context{"turn_context"};
  SubstringSearcher bare_compacted{"compacted"};
  SubstringSearcher bare_token_count{"token_count"};
};

const Needles& needles() {
  static const Needles n;
  return n;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Finds "type" keys written with spaces around the colon.
bool tolerant_scan(std::string_view line) {
  bool event_msg = false, token_count = false, settings = false;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = line.find("\"type\"", from);
    if (at == std::string_view::npos) return false;
    std::size_t i = at + 6;
    while (i < line.size() && is_json_space(line[i])) ++i;
    if (i >= line.size()) return false;
    if (line[i] != ':') {
      from = at + 6;
      continue;
    }
    ++i;
    while (i < line.size() && is_json_space(line[i])) ++i;
    if (i >= line.size()) return false;
    if (line[i] != '"') {
      from = i + 1;
      continue;
    }
    std::size_t quote = i;
    if (quote + 1 >= line.size()) return false;
    std::string_view rest = line.substr(quote + 1);
    auto is = [&](std::string_view value) {
      return rest.size() > value.size() && rest.substr(0, value.size()) == value && rest[value.size()] == '"';
    };
    if (is("turn_context") || is("token_usage_record") || is("compacted")) return true;
    if (is("event_msg")) event_msg = true;
    if (is("token_count")) token_count = true;
    if (is("thread_settings_applied")) settings = true;
    if (event_msg && (token_count || settings)) return true;
    from = quote + 2;
  }
}

}  // namespace

CodexLineUsageKind codex_line_usage_kind(std::string_view line) {
  const Needles& n = needles();
  bool event_flag = n.event_msg.found_in(line);
  if (event_flag && (n.token_count.found_in(line) || n.thread_settings_applied.found_in(line)))
    return CodexLineUsageKind::SessionLine;
  if (n.turn_context.found_in(line) || n.token_usage_record.found_in(line) || n.compacted.found_in(line))
    return CodexLineUsageKind::SessionLine;
  bool has_type_field = n.type_field.found_in(line);
  bool scan = n.bare_token_usage_record.found_in(line) || n.bare_turn_context.found_in(line) ||
              n.bare_compacted.found_in(line) || event_flag || !has_type_field ||
              (line.size() <= 65535 &&
               (n.bare_token_count.found_in(line) || n.bare_thread_settings_applied.found_in(line)));
  if (scan && n.type_key.found_in(line) && tolerant_scan(line)) return CodexLineUsageKind::SessionLine;
  if (n.usage_field.found_in(line) || n.input_tokens_field.found_in(line) || n.prompt_tokens_field.found_in(line))
    return CodexLineUsageKind::HeadlessLine;
  return CodexLineUsageKind::SkipLine;
}

CodexTokenCountUsage codex_token_count_usage(const std::optional<CodexInfo>& info,
                                             std::optional<CodexRawUsage>& previous_total) {
  CodexTokenCountUsage out;
  if (!info) return out;
  if (info->total_token_usage) {
    const CodexRawUsage& total = *info->total_token_usage;
    out.total = total;
    out.totals_changed = !previous_total || !(*previous_total == total);
    if (info->last_token_usage && out.totals_changed) {
      out.usage = *info->last_token_usage;
    } else if (previous_total) {
      auto sub = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
      const CodexRawUsage& p = *previous_total;
      out.usage = CodexRawUsage{sub(total.input_tokens, p.input_tokens),
                                sub(total.cached_input_tokens, p.cached_input_tokens),
                                sub(total.cache_write_input_tokens, p.cache_write_input_tokens),
                                sub(total.output_tokens, p.output_tokens),
                                sub(total.reasoning_output_tokens, p.reasoning_output_tokens),
                                sub(total.total_tokens, p.total_tokens)};
    } else {
      out.usage = total;
    }
    previous_total = total;
  } else if (info->last_token_usage) {
    out.usage = *info->last_token_usage;
  }
  if (out.usage) out.usage = clamp_usage(*out.usage);
  return out;
}

std::optional<CodexRawUsage> usage_from_value(std::optional<element> value) {
  if (!value) return std::nullopt;
  CodexRawUsageFields fields;
  auto take = [&](std::size_t i, element v) {
    std::uint64_t n = 0;
    Lossy r = deserialize_optional_u64_lossy(v, n);
    if (r == Lossy::Fail) return false;
    fields.values[i] = r == Lossy::Present ? std::optional<std::uint64_t>(n) : std::nullopt;
    return true;
  };
  if (value->type() == element_type::OBJECT) {
    for (auto field : simdjson::dom::object(*value)) {
      for (std::size_t i = 0; i < USAGE_KEYS.size(); ++i)
        if (USAGE_KEYS[i] == field.key && !take(i, field.value)) return std::nullopt;
    }
  } else if (value->type() == element_type::ARRAY) {
    simdjson::dom::array items(*value);
    if (items.size() > USAGE_KEYS.size()) return std::nullopt;
    std::size_t i = 0;
    for (auto item : items)
      if (!take(i++, item)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return normalize_usage(fields);
}

namespace {

bool any_counted(const CodexRawUsage& u) {
  return u.input_tokens || u.output_tokens || u.reasoning_output_tokens || u.total_tokens;
}

}  // namespace

std::optional<CodexRawUsage> normalize_headless_codex_usage_value(element value) {
  if (value.type() != element_type::OBJECT) return std::nullopt;
  std::optional<CodexRawUsage> usage = usage_from_value(json_member(value, "usage"));
  for (std::string_view key : {"data", "result", "response"}) {
    if (usage) break;
    auto nested = json_member(value, key);
    if (nested && nested->type() == element_type::OBJECT) usage = usage_from_value(json_member(*nested, "usage"));
  }
  if (!usage || !any_counted(*usage)) return std::nullopt;
  return usage;
}

std::string codex_session_id(const Path& source_directory, const Path& path) {
  auto parts = [](const Path& p) {
    std::vector<Path> out;
    for (const auto& part : p)
      if (!part.empty()) out.push_back(part);
    return out;
  };
  auto src = parts(source_directory);
  auto full = parts(path);
  Path rel = path;
  if (full.size() >= src.size() && std::equal(src.begin(), src.end(), full.begin())) {
    Path r;
    for (std::size_t i = src.size(); i < full.size(); ++i) r /= full[i];
    rel = r;
  }
  rel = uncompressed_rollout_path(rel);
  std::string name = rel.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) rel = rel.parent_path() / name.substr(0, dot);
  std::string out;
  bool first = true;
  for (const auto& part : rel) {
    std::string s = part.string();
    if (s.empty()) continue;
    if (!simdjson::validate_utf8(s.data(), s.size())) continue;
    if (!first) out += '/';
    out += s;
    first = false;
  }
  return out.empty() ? "unknown" : out;
}

std::optional<std::string> codex_session_timestamp(const std::optional<CodexTimestamp>& value) {
  if (!value) return std::nullopt;
  if (const auto* n = std::get_if<std::uint64_t>(&*value)) return format_epoch_number(*n);
  std::string_view text = trim_unicode_space(std::get<std::string>(*value));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string file_modified_timestamp(const Path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return format_rfc3339_millis(0);
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  std::int64_t secs = st.st_mtim.tv_sec;
  std::int64_t ms = secs > (max - 999) / 1000 ? max : secs * 1000 + st.st_mtim.tv_nsec / 1000000;
  return format_rfc3339_millis(ms);
}

namespace {

struct PendingUsage {
  std::optional<CodexRawUsage> thread_token_usage;
  CodexTokenUsageEvent event;
};

struct WalkState {
  std::optional<CodexRawUsage> previous_total;
  std::optional<std::string> current_model;
  bool current_model_is_fallback = false;
  std::uint8_t service_tier = TIER_UNKNOWN;
  std::optional<std::string> last_record_key;
  std::unordered_set<std::string> compacted_keys;
  std::unordered_map<std::string, PendingUsage> pending;
  std::unordered_set<std::string> handled_keys;
  std::optional<CompactionHistory> history;
};

struct Walk {
  const Path& path;
  ReplaySkipState& replay;
  const EventCallback& callback;
  std::string session_id;
  std::string fallback_timestamp;
  WalkState state;

  EmitResult emit(CodexTokenUsageEvent&& event) {
    if (replay_skip(replay, event, path)) return std::nullopt;
    return callback(std::move(event));
  }

  CodexTokenUsageEvent make_event(std::string timestamp, const ResolvedModel& model, const CodexRawUsage& usage,
                                  std::uint8_t tier) const {
    CodexTokenUsageEvent e;
    e.session_id = session_id;
    e.timestamp = std::move(timestamp);
    e.model = model.model;
    e.model_is_fallback = model.model_is_fallback;
    e.set_counts(clamp_usage(usage));
    e.service_tier = tier;
    return e;
  }

  EmitResult session_entry(const CodexSessionLogEntry& entry);
  EmitResult headless(std::string_view line);
};

std::optional<std::string> trimmed_key(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view t = trim_unicode_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

bool all_six_zero(const CodexRawUsage& u) { return u == CodexRawUsage{}; }

EmitResult Walk::session_entry(const CodexSessionLogEntry& entry) {
  if (!entry.type) return std::nullopt;
  const std::string& type = *entry.type;
  if (type == "compacted") {
    if (!entry.payload) return std::nullopt;
    auto key = trimmed_key(entry.payload->compaction_response_id);
    if (!key) return std::nullopt;
    state.compacted_keys.insert(*key);
    auto it = state.pending.find(*key);
    if (it == state.pending.end()) return std::nullopt;
    CodexTokenUsageEvent event = std::move(it->second.event);
    state.pending.erase(it);
    if (state.handled_keys.insert(*key).second) return emit(std::move(event));
    return std::nullopt;
  }
  if (type == "token_usage_record") {
    if (!entry.payload) return std::nullopt;
    const CodexPayload& p = *entry.payload;
    auto key = trimmed_key(p.response_id);
    if (!key || state.handled_keys.count(*key)) return std::nullopt;
    auto timestamp = codex_session_timestamp(entry.timestamp);
    if (!timestamp || !p.usage) return std::nullopt;
    CodexRawUsage usage = clamp_usage(*p.usage);
    if (all_six_zero(usage)) return std::nullopt;
    if (state.history && !state.history->count(*key)) state.history->emplace(*key, parse_ts_timestamp(*timestamp));
    auto explicit_model = codex_model_from_payload(p);
    auto current = state.current_model;
    bool current_fallback = state.current_model_is_fallback;
    ResolvedModel model = resolve_codex_usage_model(explicit_model, *timestamp, current, current_fallback);
    if (!explicit_model) model.model_is_fallback = true;
    CodexTokenUsageEvent event = make_event(*timestamp, model, usage, state.service_tier);
    event.response_id = *key;
    state.last_record_key = *key;
    if (state.compacted_keys.count(*key)) {
      if (state.handled_keys.insert(*key).second) return emit(std::move(event));
      return std::nullopt;
    }
    std::optional<CodexRawUsage> thread_usage;
    if (p.thread_token_usage) thread_usage = clamp_usage(*p.thread_token_usage);
    state.pending.try_emplace(*key, PendingUsage{thread_usage, std::move(event)});
    return std::nullopt;
  }
  if (type == "turn_context") {
    if (!entry.payload) return std::nullopt;
    if (auto model = codex_model_from_payload(*entry.payload)) {
      state.current_model = std::move(model);
      state.current_model_is_fallback = false;
    }
    return std::nullopt;
  }
  if (type != "event_msg") return std::nullopt;
  auto timestamp = codex_session_timestamp(entry.timestamp);
  if (!timestamp || !entry.payload || !entry.payload->type) return std::nullopt;
  const CodexPayload& p = *entry.payload;
  if (*p.type == "thread_settings_applied") {
    if (p.thread_settings && p.thread_settings->service_tier)
      state.service_tier = codex_service_tier(*p.thread_settings->service_tier);
    return std::nullopt;
  }
  if (*p.type != "token_count") return std::nullopt;
  CodexTokenCountUsage counted = codex_token_count_usage(p.info, state.previous_total);
  if (!counted.usage) return std::nullopt;
  const CodexRawUsage& usage = *counted.usage;
  if (!usage.input_tokens && !usage.cached_input_tokens && !usage.cache_write_input_tokens && !usage.output_tokens &&
      !usage.reasoning_output_tokens)
    return std::nullopt;
  if (counted.totals_changed && state.last_record_key) {
    auto it = state.pending.find(*state.last_record_key);
    if (it != state.pending.end()) {
      bool matches = it->second.event.counts() == usage;
      if (!matches && it->second.thread_token_usage && counted.total)
        matches = clamp_usage(*counted.total) == *it->second.thread_token_usage;
      if (matches) {
        state.handled_keys.insert(it->first);
        state.pending.erase(it);
      }
    }
  }
  auto explicit_model = codex_model_from_payload(p);
  if (!explicit_model && p.info)
    explicit_model = codex_model_from_parts(p.info->model, p.info->model_name,
                                            p.info->metadata ? p.info->metadata->model : std::nullopt);
  ResolvedModel model =
      resolve_codex_usage_model(explicit_model, *timestamp, state.current_model, state.current_model_is_fallback);
  return emit(make_event(*timestamp, model, usage, state.service_tier));
}

EmitResult Walk::headless(std::string_view line) {
  auto value = parse_line(line);
  if (!value) return std::nullopt;
  std::optional<CodexRawUsage> usage;
  std::optional<std::string> explicit_model, event_time, model_time;
  if (auto entry = read_headless_entry(*value)) {
    for (const auto* u : {&entry->usage, entry->data ? &entry->data->usage : nullptr,
                          entry->result ? &entry->result->usage : nullptr,
                          entry->response ? &entry->response->usage : nullptr}) {
      if (u && *u) {
        usage = **u;
        break;
      }
    }
    if (!usage) return std::nullopt;
    if (!any_counted(*usage)) return std::nullopt;
    explicit_model = codex_model_from_result(*entry);
    event_time = codex_timestamp_from_result(*entry);
    model_time = codex_model_timestamp_from_result(*entry);
  } else {
    usage = normalize_headless_codex_usage_value(*value);
    if (!usage) return std::nullopt;
    explicit_model = codex_model_from_result_value(*value);
    event_time = codex_timestamp_from_result_value(*value);
    model_time = codex_model_timestamp_from_result_value(*value);
  }
  std::string when = event_time.value_or(fallback_timestamp);
  std::string model_when = model_time.value_or(fallback_timestamp);
  ResolvedModel model =
      resolve_codex_usage_model(explicit_model, model_when, state.current_model, state.current_model_is_fallback);
  return emit(make_event(std::move(when), model, *usage, TIER_UNKNOWN));
}

}  // namespace

WalkOutcome visit_codex_session_file_with_compaction_history(const Path& path, const Path& source_directory,
                                                             ReplaySkipState& replay, bool want_history,
                                                             const EventCallback& callback) {
  WalkOutcome outcome;
  auto opened = open_rollout_reader(path);
  if (!opened) return outcome;
  Walk walk{path, replay, callback, codex_session_id(source_directory, path),
            file_modified_timestamp(opened->path), {}};
  if (want_history) walk.state.history.emplace();
  std::string_view line;
  while (opened->source->next(line) == adapter::LineStatus::Line) {
    EmitResult stop;
    switch (codex_line_usage_kind(line)) {
      case CodexLineUsageKind::SkipLine:
        continue;
      case CodexLineUsageKind::HeadlessLine:
        stop = walk.headless(line);
        break;
      case CodexLineUsageKind::SessionLine: {
        auto entry = read_session_line(line);
        if (!entry) continue;
        stop = walk.session_entry(*entry);
        break;
      }
    }
    if (stop) {
      outcome.stop = std::move(stop);
      return outcome;
    }
  }
  if (want_history) {
    CompactionHistory kept;
    for (auto& [key, when] : *walk.state.history)
      if (walk.state.compacted_keys.count(key)) kept.emplace(key, when);
    outcome.history = std::move(kept);
  }
  return outcome;
}

std::pair<bool, std::optional<TimestampMs>> detect_rewritten_burst(const Path& path) {
  auto opened = open_rollout_reader(path);
  if (!opened) return {false, std::nullopt};
  std::optional<TimestampMs> start, first;
  static const SubstringSearcher session_meta("session_meta");
  std::string_view line;
  while (opened->source->next(line) == adapter::LineStatus::Line) {
    if (session_meta.found_in(line)) {
      auto entry = read_session_line(line);
      if (entry && entry->type && *entry->type == "session_meta") {
        if (!start) {
          auto text = codex_session_timestamp(entry->timestamp);
          if (text) start = parse_ts_timestamp(*text);
        }
        continue;
      }
    }
    if (codex_line_usage_kind(line) != CodexLineUsageKind::SessionLine) continue;
    auto entry = read_session_line(line);
    if (!entry || !entry->type || *entry->type != "event_msg" || !entry->payload || !entry->payload->type ||
        *entry->payload->type != "token_count" || !entry->payload->info)
      continue;
    auto text = codex_session_timestamp(entry->timestamp);
    if (!text) continue;
    const CodexInfo& info = *entry->payload->info;
    const std::optional<CodexRawUsage>& chosen = info.total_token_usage ? info.total_token_usage : info.last_token_usage;
    if (!chosen) continue;
    if (!chosen->input_tokens && !chosen->output_tokens && !chosen->reasoning_output_tokens) continue;
    auto when = parse_ts_timestamp(*text);
    if (!when) continue;
    if (!first) {
      first = when;
      continue;
    }
    TimestampMs d = *when - *first;
    bool burst = d >= 0 && d <= 1000;
    if (burst && start) {
      TimestampMs gap = *first - *start;
      burst = gap >= -1000 && gap <= 1000;
    }
    return {burst, first};
  }
  return {false, first};
}

}  // namespace meterra::codex

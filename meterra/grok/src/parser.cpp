#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <unordered_set>

#include <simdjson.h>

#include "meterra/cost.hpp"
#include "meterra/fast.hpp"
#include "meterra/grok/grok.hpp"
#include "meterra/json_line.hpp"
#include "meterra/line_source.hpp"
#include "meterra/model_aliases.hpp"

namespace meterra::grok {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

std::optional<std::string> text_member(element v) { return non_empty_json_string(v); }

std::uint64_t count_member(element v) {
  if (v.type() == element_type::UINT64) return uint64_t(v);
  if (v.type() == element_type::INT64 && int64_t(v) >= 0) return static_cast<std::uint64_t>(int64_t(v));
  return 0;
}

std::optional<std::int64_t> instant_value(std::optional<element> v) {
  if (!v) return std::nullopt;
  constexpr double lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  switch (v->type()) {
    case element_type::INT64: return int64_t(*v);
    case element_type::UINT64: return std::numeric_limits<std::int64_t>::max();
    case element_type::DOUBLE: {
      double d = std::trunc(double(*v));
      if (d <= lo) return std::numeric_limits<std::int64_t>::min();
      if (d >= hi) return std::numeric_limits<std::int64_t>::max();
      return static_cast<std::int64_t>(d);
    }
    default: return std::nullopt;
  }
}

// The listed members of one record; a repeated listed member fails it.
template <std::size_t N>
bool members(element v, const std::array<std::string_view, N>& keys, std::array<std::optional<element>, N>& out) {
  if (v.type() != element_type::OBJECT) return false;
  for (auto f : simdjson::dom::object(v)) {
    for (std::size_t i = 0; i < N; ++i) {
      if (keys[i] != f.key) continue;
      if (out[i]) return false;
      out[i] = f.value;
    }
  }
  return true;
}

// A record member: absent for null, the object, or failure for anything else.
enum class Rec { Absent, Present, Fail };
Rec record(const std::optional<element>& v) {
  if (!v || v->type() == element_type::NULL_VALUE) return Rec::Absent;
  return v->type() == element_type::OBJECT ? Rec::Present : Rec::Fail;
}

std::optional<GrokModelUsage> read_model_usage(element v) {
  static constexpr std::array<std::string_view, 7> keys = {"inputTokens",   "outputTokens",    "cachedReadTokens",
                                                           "cacheCreationTokens", "reasoningTokens", "totalTokens",
                                                           "costUsdTicks"};
  std::array<std::optional<element>, 7> m;
  if (!members(v, keys, m)) return std::nullopt;
  GrokModelUsage u;
  std::array<std::uint64_t*, 7> slots = {&u.inputTokens,     &u.outputTokens, &u.cachedReadTokens, &u.cacheCreationTokens,
                                         &u.reasoningTokens, &u.totalTokens,  &u.costUsdTicks};
  for (std::size_t i = 0; i < 7; ++i)
    if (m[i]) *slots[i] = count_member(*m[i]);
  return u;
}

struct SessionMeta {
  std::string session_id = "unknown";
  std::string project = "unknown";
  std::optional<std::string> model;
};

std::string percent_decoded(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  if (simdjson::validate_utf8(out.data(), out.size())) return out;
  // Invalid sequences become the replacement character.
  std::string fixed;
  for (std::size_t i = 0; i < out.size();) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len && i + len <= out.size() && simdjson::validate_utf8(out.data() + i, len)) {
      fixed.append(out, i, len);
      i += len;
    } else {
      fixed += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return fixed;
}

bool plain_utf8_name(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n != "/" && simdjson::validate_utf8(n.data(), n.size());
}

SessionMeta session_meta(const GrokSessionFiles& files) {
  SessionMeta meta;
  auto folder = files.updates.parent_path();
  std::string session = folder.filename().string();
  if (plain_utf8_name(session)) meta.session_id = session;
  std::string project = folder.parent_path().filename().string();
  if (!folder.parent_path().empty() && plain_utf8_name(project)) meta.project = percent_decoded(project);
  if (!files.summary) return meta;
  auto text = adapter::read_small_regular_file(*files.summary, std::size_t{4} << 20);
  if (!text || !simdjson::validate_utf8(text->data(), text->size())) return meta;
  auto root = adapter::parse_json_line(*text);
  if (!root) return meta;
  static constexpr std::array<std::string_view, 3> keys = {"info", "git_root_dir", "current_model_id"};
  std::array<std::optional<element>, 3> m;
  if (!members(*root, keys, m)) return meta;
  Rec info = record(m[0]);
  if (info == Rec::Fail) return meta;
  std::optional<std::string> id, cwd;
  if (info == Rec::Present) {
    static constexpr std::array<std::string_view, 2> info_keys = {"id", "cwd"};
    std::array<std::optional<element>, 2> im;
    if (!members(*m[0], info_keys, im)) return meta;
    if (im[0]) id = text_member(*im[0]);
    if (im[1]) cwd = text_member(*im[1]);
  }
  std::optional<std::string> git_root = m[1] ? text_member(*m[1]) : std::nullopt;
  std::optional<std::string> model = m[2] ? text_member(*m[2]) : std::nullopt;
  if (id) meta.session_id = *id;
  if (cwd) meta.project = *cwd;
  else if (git_root) meta.project = *git_root;
  if (model) meta.model = model;
  return meta;
}

struct Turn {
  TimestampMs timestamp = 0;
  std::optional<std::string> event_id;
  std::optional<std::string> session;
  std::vector<UsageRow> rows;
};

std::optional<Turn> read_turn(std::string_view line, const SessionMeta& meta) {
  auto root = adapter::parse_json_line(line);
  if (!root) return std::nullopt;
  static constexpr std::array<std::string_view, 2> line_keys = {"timestamp", "params"};
  std::array<std::optional<element>, 2> lm;
  if (!members(*root, line_keys, lm)) return std::nullopt;
  if (lm[0] && lm[0]->type() == element_type::NULL_VALUE) lm[0].reset();
  if (record(lm[1]) != Rec::Present) return std::nullopt;
  static constexpr std::array<std::string_view, 3> params_keys = {"sessionId", "update", "_meta"};
  std::array<std::optional<element>, 3> pm;
  if (!members(*lm[1], params_keys, pm)) return std::nullopt;
  Rec update = record(pm[1]), meta_rec = record(pm[2]);
  if (update == Rec::Fail || meta_rec == Rec::Fail) return std::nullopt;
  std::optional<std::string> event_id;
  std::optional<std::int64_t> agent_ms;
  if (meta_rec == Rec::Present) {
    static constexpr std::array<std::string_view, 2> meta_keys = {"eventId", "agentTimestampMs"};
    std::array<std::optional<element>, 2> mm;
    if (!members(*pm[2], meta_keys, mm)) return std::nullopt;
    if (mm[0]) event_id = text_member(*mm[0]);
    if (mm[1] && mm[1]->type() != element_type::NULL_VALUE) agent_ms = instant_value(mm[1]);
  }
  if (update != Rec::Present) return std::nullopt;
  static constexpr std::array<std::string_view, 2> update_keys = {"sessionUpdate", "usage"};
  std::array<std::optional<element>, 2> um;
  if (!members(*pm[1], update_keys, um)) return std::nullopt;
  Rec usage = record(um[1]);
  if (usage == Rec::Fail) return std::nullopt;
  // The usage record must read before anything is counted.
  std::map<std::string, GrokModelUsage> by_model;
  std::optional<GrokModelUsage> top;
  if (usage == Rec::Present) {
    top = read_model_usage(*um[1]);
    if (!top) return std::nullopt;
    for (auto f : simdjson::dom::object(*um[1])) {
      if (f.key != "modelUsage" || f.value.type() == element_type::NULL_VALUE) continue;
      if (f.value.type() != element_type::OBJECT) return std::nullopt;
      by_model.clear();
      for (auto m : simdjson::dom::object(f.value)) {
        auto mu = read_model_usage(m.value);
        if (!mu) return std::nullopt;
        by_model.insert_or_assign(std::string(m.key), *mu);
      }
    }
  }
  auto kind = um[0] ? text_member(*um[0]) : std::nullopt;
  if (usage != Rec::Present || !kind || *kind != "turn_completed") return std::nullopt;
  Turn t;
  if (agent_ms && *agent_ms > 0) {
    t.timestamp = *agent_ms;
  } else if (auto secs = instant_value(lm[0]); secs && *secs > 0) {
    std::int64_t ms;
    t.timestamp = __builtin_mul_overflow(*secs, 1000, &ms) ? std::numeric_limits<std::int64_t>::max() : ms;
  }
  t.event_id = event_id;
  t.session = pm[0] ? text_member(*pm[0]) : std::nullopt;
  if (!by_model.empty()) {
    for (auto& [model, u] : by_model) t.rows.push_back({model, u});
  } else {
    t.rows.push_back({meta.model.value_or("unknown"), *top});
  }
  return t;
}

}  // namespace

std::vector<std::string> pricing_candidates(std::string_view model) {
  if (model.size() > 6 && model.substr(0, 7) == "[grok] ") model.remove_prefix(7);
  std::string m(trim_unicode_space(model));
  std::vector<std::string> out;
  if (m.empty()) return out;
  std::string b = m.size() >= 6 && m.substr(m.size() - 6) == "-build" ? m.substr(0, m.size() - 6) : m;
  for (const std::string& c : {m, "xai/" + m, "x-ai/" + m, b, "xai/" + b, "x-ai/" + b})
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

RowPrice price_row(const std::string& model, const TokenUsageRaw& tokens, std::uint64_t ticks, TimestampMs at,
                   CostMode cost_mode, const PricingMap& pricing) {
  RowPrice out;
  std::optional<double> reported;
  if (ticks != 0) reported = static_cast<double>(ticks) / 10'000'000'000.0;
  if (cost_mode == CostMode::RecordedOnly) {
    out.cost = reported.value_or(0.0);
    return out;
  }
  if (cost_mode == CostMode::PreferRecorded && reported) {
    out.cost = *reported;
    out.reported_cost = reported;
    return out;
  }
  auto candidates = pricing_candidates(model);
  std::optional<std::string> chosen;
  for (const auto& c : candidates)
    if (pricing.entries.count(c)) {
      chosen = c;
      break;
    }
  bool any_found = false;
  if (!chosen) {
    for (const auto& c : candidates)
      if (pricing.find(c)) {
        chosen = c;
        break;
      }
  }
  any_found = chosen.has_value() && (pricing.find(*chosen).has_value() || pricing.entries.count(*chosen));
  if (chosen)
    out.cost = calculate_cost_for_usage_at(std::string_view(*chosen), tokens, std::nullopt, at, CostMode::Calculate,
                                           &pricing);
  bool no_tokens = saturating_add(saturating_add(tokens.input_tokens, tokens.output_tokens),
                                  tokens.cache_creation_input_tokens) == 0 &&
                   tokens.cache_read_input_tokens == 0;
  if (!no_tokens) {
    if (!any_found)
      for (const auto& c : candidates)
        if (pricing.find(c)) any_found = true;
    if (!any_found) out.unpriced_model = resolve_model_name(model);
  }
  return out;
}

Result<std::vector<LoadedEntry>> parse_session_files(const GrokSessionFiles& files, const std::optional<TimeZone>& zone,
                                                     CostMode cost_mode, const PricingMap& pricing) {
  SessionMeta meta = session_meta(files);
  auto source = adapter::LineSource::open(files.updates, false);
  if (!source) return CliError{source.error().message};
  static const SubstringSearcher needle("\"turn_completed\"");
  auto project_dir = std::make_shared<const std::string>("grok");
  auto project = std::make_shared<const std::string>(meta.project);
  std::unordered_set<std::string> seen;
  std::vector<LoadedEntry> out;
  std::string_view line;
  adapter::LineStatus status;
  while ((status = (*source)->next(line)) == adapter::LineStatus::Line) {
    if (!needle.found_in(line)) continue;
    auto turn = read_turn(line, meta);
    if (!turn) continue;
    std::string session = turn->session.value_or(meta.session_id);
    for (const auto& row : turn->rows) {
      const GrokModelUsage& u = row.usage;
      std::uint64_t cache_read = std::min(u.inputTokens, u.cachedReadTokens);
      std::uint64_t remaining = u.inputTokens - cache_read;
      std::uint64_t cache_write = std::min(remaining, u.cacheCreationTokens);
      std::uint64_t input = remaining - cache_write;
      if (!input && !u.outputTokens && !cache_read && !cache_write && !u.reasoningTokens) continue;
      std::string key = turn->event_id
                            ? *turn->event_id + "|" + row.model
                            : session + "|" + std::to_string(turn->timestamp) + "|" + row.model + "|" +
                                  std::to_string(input) + "|" + std::to_string(u.outputTokens) + "|" +
                                  std::to_string(cache_read) + "|" + std::to_string(cache_write) + "|" +
                                  std::to_string(u.reasoningTokens);
      if (!seen.insert(key).second) continue;
      TokenUsageRaw tokens{input, u.outputTokens, cache_write, cache_read, std::nullopt, std::nullopt};
      RowPrice price = price_row(row.model, tokens, u.costUsdTicks, turn->timestamp, cost_mode, pricing);
      LoadedEntry e;
      e.entry.message.usage = tokens;
      e.entry.message.model = row.model;
      e.entry.message.id = turn->event_id;
      if (u.costUsdTicks != 0) e.entry.cost_usd = static_cast<double>(u.costUsdTicks) / 10'000'000'000.0;
      e.entry.timestamp = format_rfc3339_millis(turn->timestamp);
      e.entry.session_id = session;
      e.entry.request_id = turn->event_id;
      if (price.reported_cost) {
        e.has_reported_cost = true;
        e.reported_cost_usd = *price.reported_cost;
      }
      e.date = format_date_tz(turn->timestamp, zone);
      e.pricing_model = row.model;
      e.missing_pricing_model = price.unpriced_model;
      e.project_dir = project_dir;
      e.session = std::make_shared<const std::string>(session);
      e.project_path = project;
      e.timestamp = turn->timestamp;
      e.cost_usd = price.cost;
      out.push_back(std::move(e));
    }
  }
  if (status == adapter::LineStatus::Error) return CliError{"read error"};
  return out;
}

}  // namespace meterra::grok

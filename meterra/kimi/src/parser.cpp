#include <algorithm>
#include <cmath>
#include <limits>

#include <simdjson.h>

#include "meterra/cost.hpp"
#include "meterra/fast.hpp"
#include "meterra/json_line.hpp"
#include "meterra/kimi/kimi.hpp"
#include "meterra/line_source.hpp"

namespace meterra::kimi {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

std::uint64_t count(const std::optional<element>& v) {
  if (!v) return 0;
  if (v->type() == element_type::UINT64) return uint64_t(*v);
  if (v->type() == element_type::INT64 && int64_t(*v) >= 0) return static_cast<std::uint64_t>(int64_t(*v));
  return 0;
}

std::optional<std::string> text(const std::optional<element>& v) {
  return v ? non_empty_json_string(*v) : std::nullopt;
}

// The read members of one object (or array, by position); a repeated
// read member fails the line.
template <std::size_t N>
bool members(element v, const std::array<std::string_view, N>& keys, std::array<std::optional<element>, N>& out) {
  if (v.type() == element_type::OBJECT) {
    for (auto f : simdjson::dom::object(v))
      for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] != f.key) continue;
        if (out[i]) return false;
        out[i] = f.value;
      }
  } else if (v.type() == element_type::ARRAY) {
    simdjson::dom::array items(v);
    if (items.size() > N) return false;
    std::size_t i = 0;
    for (auto item : items) out[i++] = item;
  } else {
    return false;
  }
  for (auto& m : out)
    if (m && m->type() == element_type::NULL_VALUE) m.reset();
  return true;
}

// An object member: absent, read, or a failure of the line.
template <std::size_t N>
bool nested(const std::optional<element>& v, const std::array<std::string_view, N>& keys,
            std::optional<std::array<std::optional<element>, N>>& out) {
  if (!v) return true;
  std::array<std::optional<element>, N> m;
  if (!members(*v, keys, m)) return false;
  out = m;
  return true;
}

}  // namespace

std::optional<KimiUsageEntry> read_wire_line(std::string_view line, const std::filesystem::path& log,
                                             const std::string& default_model, TimestampMs modified) {
  auto root = adapter::parse_json_line(line);
  if (!root) return std::nullopt;
  static constexpr std::array<std::string_view, 7> keys = {"type", "usageScope", "usage", "model",
                                                           "time", "timestamp",  "message"};
  std::array<std::optional<element>, 7> m;
  if (!members(*root, keys, m)) return std::nullopt;
  std::optional<std::array<std::optional<element>, 4>> usage;
  static constexpr std::array<std::string_view, 4> usage_keys = {"inputOther", "output", "inputCacheCreation",
                                                                 "inputCacheRead"};
  if (!nested(m[2], usage_keys, usage)) return std::nullopt;
  std::optional<std::array<std::optional<element>, 2>> message, payload;
  static constexpr std::array<std::string_view, 2> message_keys = {"type", "payload"};
  static constexpr std::array<std::string_view, 2> payload_keys = {"token_usage", "message_id"};
  if (!nested(m[6], message_keys, message)) return std::nullopt;
  if (message && !nested((*message)[1], payload_keys, payload)) return std::nullopt;
  std::optional<std::array<std::optional<element>, 5>> tokens;
  static constexpr std::array<std::string_view, 5> token_keys = {"input_other", "output", "input_cache_creation",
                                                                 "input_cache_read", "total"};
  if (payload && !nested((*payload)[0], token_keys, tokens)) return std::nullopt;

  KimiUsageEntry e;
  auto type = text(m[0]);
  if (type == "metadata") return std::nullopt;
  if (type == "usage.record") {
    if (text(m[1]) != "turn" || !usage) return std::nullopt;
    e.input_count = count((*usage)[0]);
    e.output_count = count((*usage)[1]);
    e.cache_creation_count = count((*usage)[2]);
    e.cache_read_count = count((*usage)[3]);
    if (!e.input_count && !e.output_count && !e.cache_creation_count && !e.cache_read_count) return std::nullopt;
    e.timestamp = m[4] && m[4]->type() == element_type::INT64 ? int64_t(*m[4]) : modified;
    e.model = text(m[3]).value_or(std::string(DEFAULT_MODEL));
    if (e.model.rfind("kimi-code/", 0) == 0) e.model.erase(0, 10);
  } else {
    if (!message || text((*message)[0]) != "StatusUpdate" || !payload || !tokens) return std::nullopt;
    const auto& t = *tokens;
    std::uint64_t other = count(t[0]), output = count(t[1]), creation = count(t[2]), read = count(t[3]),
                  total = count(t[4]);
    std::uint64_t known = saturating_add(saturating_add(saturating_add(other, output), creation), read);
    e.output_count = output;
    if (total > known) {
      if (output == 0) e.output_count = total - known;
      else e.extra_count = total - known;
    }
    e.input_count = other;
    e.cache_creation_count = creation;
    e.cache_read_count = read;
    if (!e.input_count && !e.output_count && !e.cache_creation_count && !e.cache_read_count && !e.extra_count)
      return std::nullopt;
    e.timestamp = modified;
    if (m[5] && (m[5]->type() == element_type::DOUBLE || m[5]->type() == element_type::INT64 ||
                 m[5]->type() == element_type::UINT64)) {
      double secs = m[5]->type() == element_type::DOUBLE  ? double(*m[5])
                    : m[5]->type() == element_type::INT64 ? static_cast<double>(int64_t(*m[5]))
                                                          : static_cast<double>(uint64_t(*m[5]));
      double ms = std::trunc(secs * 1000.0);
      constexpr double limit = 9223372036854775808.0;  // 2^63
      if (std::isfinite(ms) && std::fabs(ms) <= limit)
        e.timestamp = ms >= limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(ms);
    }
    e.model = default_model;
    e.message_id = text((*payload)[1]);
  }
  e.timestamp_text = format_rfc3339_millis(e.timestamp);
  e.session_id = extract_session_id(log);
  return e;
}

Result<std::vector<KimiUsageEntry>> read_wire_file(const std::filesystem::path& log, const std::string& default_model,
                                                   TimestampMs modified) {
  auto source = adapter::LineSource::open(log, false);
  if (!source) return CliError{source.error().message};
  static const LinePrefilter filter({"\"token_usage\"", "\"usage.record\""}, true);
  std::vector<KimiUsageEntry> out;
  std::string_view line;
  adapter::LineStatus status;
  while ((status = (*source)->next(line)) == adapter::LineStatus::Line) {
    if (!filter.matches(line)) continue;
    if (auto e = read_wire_line(line, log, default_model, modified)) out.push_back(std::move(*e));
  }
  if (status == adapter::LineStatus::Error) return CliError{"read error"};
  return out;
}

std::vector<std::string> model_candidates(const KimiUsageEntry& entry) {
  std::vector<std::string> all;
  if (entry.model == DEFAULT_MODEL)
    all.push_back(entry.timestamp < 1776698890072 ? "moonshot/kimi-k2.5" : "moonshot/kimi-k2.6");
  all.push_back("moonshot/" + entry.model);
  all.push_back("kimi/" + entry.model);
  all.push_back(entry.model);
  std::vector<std::string> out;
  for (auto& c : all)
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
  return out;
}

}  // namespace meterra::kimi

#include "meterra/codex/speed.hpp"

#include <algorithm>
#include <limits>

#include <toml++/toml.h>

#include "meterra/cost.hpp"
#include "meterra/line_source.hpp"
#include "meterra/result.hpp"
#include "meterra/types.hpp"

namespace meterra::codex {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

constexpr std::string_view AUTO_REVIEW = "codex-auto-review";
constexpr std::string_view DEFAULT_MODEL = "gpt-5";

constexpr std::string_view AUTO_REVIEW_FALLBACK_JSON = R"([
  {"releasedOn": "2026-07-30", "model": "gpt-5.6-luna"},
  {"releasedOn": "2026-03-05", "model": "gpt-5.4"},
  {"releasedOn": "2026-02-05", "model": "gpt-5.3-codex"},
  {"releasedOn": "2025-12-11", "model": "gpt-5.2-codex"},
  {"releasedOn": "2025-11-13", "model": "gpt-5.1-codex"},
  {"releasedOn": "2025-09-15", "model": "gpt-5-codex"},
  {"releasedOn": "2025-08-07", "model": "gpt-5"}
]
)";

std::optional<std::string> trimmed_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view t = trim_unicode_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::optional<std::string> string_member(element value, std::string_view key) {
  auto m = json_member(value, key);
  if (!m || m->type() != element_type::STRING) return std::nullopt;
  return std::string(std::string_view(*m));
}

std::optional<CodexTimestamp> value_time(const std::optional<element>& v) {
  if (!v) return std::nullopt;
  switch (v->type()) {
    case element_type::STRING: return CodexTimestamp(std::string(std::string_view(*v)));
    case element_type::UINT64: return CodexTimestamp(uint64_t(*v));
    case element_type::INT64: {
      std::int64_t n = int64_t(*v);
      if (n < 0) return std::nullopt;
      return CodexTimestamp(static_cast<std::uint64_t>(n));
    }
    default: return std::nullopt;
  }
}

template <class Pick>
std::optional<std::string> first_of_three(const std::optional<CodexTimestamp>& a, const std::optional<CodexTimestamp>& b,
                                          const std::optional<CodexTimestamp>& c, Pick pick) {
  for (const auto* t : {&a, &b, &c})
    if (auto r = pick(*t)) return r;
  return std::nullopt;
}

std::optional<std::string> normalized_opt(const std::optional<CodexTimestamp>& t) {
  return t ? normalize_codex_timestamp(*t) : std::nullopt;
}

template <class Pick>
std::optional<std::string> value_fields_time(element value, Pick pick) {
  if (value.type() != element_type::OBJECT) return std::nullopt;
  return first_of_three(value_time(json_member(value, "timestamp")), value_time(json_member(value, "created_at")),
                        value_time(json_member(value, "createdAt")), pick);
}

template <class Pick>
std::optional<std::string> result_value_time(element value, Pick pick) {
  if (auto r = value_fields_time(value, pick)) return r;
  for (std::string_view key : {"data", "result", "response"}) {
    auto m = json_member(value, key);
    if (m)
      if (auto r = value_fields_time(*m, pick)) return r;
  }
  return std::nullopt;
}

template <class Pick>
std::optional<std::string> entry_time(const CodexLogEntry& e, Pick pick) {
  if (auto r = first_of_three(e.timestamp, e.created_at, e.createdAt, pick)) return r;
  for (const auto* nested : {&e.data, &e.result, &e.response}) {
    if (!*nested) continue;
    if (auto r = first_of_three((*nested)->timestamp, (*nested)->created_at, (*nested)->createdAt, pick)) return r;
  }
  return std::nullopt;
}

}  // namespace

const std::vector<CodexAutoReviewFallback>& codex_auto_review_fallback_models() {
  static const std::vector<CodexAutoReviewFallback> table = [] {
    simdjson::dom::parser parser;
    element root;
    if (parser.parse(AUTO_REVIEW_FALLBACK_JSON.data(), AUTO_REVIEW_FALLBACK_JSON.size(), true).get(root) ||
        root.type() != element_type::ARRAY)
      throw FatalError("embedded codex-auto-review fallback snapshot must parse");
    std::vector<CodexAutoReviewFallback> rows;
    for (auto row : simdjson::dom::array(root)) {
      auto released = string_member(row, "releasedOn");
      auto model = string_member(row, "model");
      if (!released || !model) throw FatalError("embedded codex-auto-review fallback snapshot must parse");
      rows.push_back({*released, *model});
    }
    return rows;
  }();
  return table;
}

std::optional<std::string> codex_timestamp_date(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  std::string_view d = text.substr(0, 10);
  if (d[4] != '-' || d[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return std::nullopt;
  int year = (d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0');
  unsigned month = unsigned((d[5] - '0') * 10 + (d[6] - '0'));
  unsigned day = unsigned((d[8] - '0') * 10 + (d[9] - '0'));
  if (!IsoDate::from_ymd(year, month, day)) return std::nullopt;
  return std::string(d);
}

ResolvedModel resolve_codex_usage_model(const std::optional<std::string>& explicit_model, std::string_view timestamp,
                                        std::optional<std::string>& current_model, bool& current_is_fallback) {
  std::string model;
  bool fallback = false;
  if (explicit_model) {
    current_model = *explicit_model;
    current_is_fallback = false;
    model = *explicit_model;
  } else if (current_model) {
    model = *current_model;
    fallback = current_is_fallback;
  } else {
    current_model = std::string(DEFAULT_MODEL);
    current_is_fallback = true;
    return {std::string(DEFAULT_MODEL), true};
  }
  if (model != AUTO_REVIEW) return {model, fallback};
  auto date = codex_timestamp_date(timestamp);
  if (date)
    for (const auto& row : codex_auto_review_fallback_models())
      if (row.released_on <= *date) return {row.model, true};
  return {std::string(DEFAULT_MODEL), true};
}

std::optional<std::string> codex_model_from_parts(const std::optional<std::string>& a,
                                                  const std::optional<std::string>& b,
                                                  const std::optional<std::string>& c) {
  for (const auto* t : {&a, &b, &c})
    if (auto r = trimmed_text(*t)) return r;
  return std::nullopt;
}

std::optional<std::string> codex_model_from_payload(const CodexPayload& p) {
  return codex_model_from_parts(p.model, p.model_name, p.metadata ? p.metadata->model : std::nullopt);
}

std::optional<std::string> codex_model_from_result(const CodexLogEntry& e) {
  if (auto r = codex_model_from_parts(e.model, e.model_name, e.metadata ? e.metadata->model : std::nullopt)) return r;
  for (const auto* nested : {&e.data, &e.result, &e.response}) {
    if (!*nested) continue;
    const auto& n = **nested;
    if (auto r = codex_model_from_parts(n.model, n.model_name, n.metadata ? n.metadata->model : std::nullopt))
      return r;
  }
  return std::nullopt;
}

std::optional<std::string> codex_model_from_value_fields(element value) {
  if (value.type() != element_type::OBJECT) return std::nullopt;
  if (auto r = trimmed_text(string_member(value, "model"))) return r;
  if (auto r = trimmed_text(string_member(value, "model_name"))) return r;
  auto metadata = json_member(value, "metadata");
  if (metadata && metadata->type() == element_type::OBJECT) return trimmed_text(string_member(*metadata, "model"));
  return std::nullopt;
}

std::optional<std::string> codex_model_from_result_value(element value) {
  if (auto r = codex_model_from_value_fields(value)) return r;
  for (std::string_view key : {"data", "result", "response"}) {
    auto m = json_member(value, key);
    if (m)
      if (auto r = codex_model_from_value_fields(*m)) return r;
  }
  return std::nullopt;
}

std::string format_epoch_number(std::uint64_t n) {
  constexpr std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t ms = n <= 10'000'000'000ull ? n * 1000 : n;
  return format_rfc3339_millis(static_cast<TimestampMs>(std::min(ms, max)));
}

std::optional<std::string> normalize_codex_timestamp(const CodexTimestamp& value) {
  if (const auto* n = std::get_if<std::uint64_t>(&value)) return format_epoch_number(*n);
  std::string_view text = trim_unicode_space(std::get<std::string>(value));
  if (text.empty()) return std::nullopt;
  auto ms = parse_ts_timestamp(text);
  if (!ms) return std::nullopt;
  return format_rfc3339_millis(*ms);
}

std::optional<std::string> raw_or_normalized_codex_timestamp(const std::optional<CodexTimestamp>& value) {
  if (!value) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&*value)) {
    std::string_view t = trim_unicode_space(*text);
    if (!t.empty() && codex_timestamp_date(t)) return std::string(t);
  }
  return normalize_codex_timestamp(*value);
}

std::optional<std::string> codex_timestamp_from_result(const CodexLogEntry& entry) {
  return entry_time(entry, normalized_opt);
}
std::optional<std::string> codex_timestamp_from_result_value(element value) {
  return result_value_time(value, normalized_opt);
}
std::optional<std::string> codex_model_timestamp_from_result(const CodexLogEntry& entry) {
  return entry_time(entry, raw_or_normalized_codex_timestamp);
}
std::optional<std::string> codex_model_timestamp_from_result_value(element value) {
  return result_value_time(value, raw_or_normalized_codex_timestamp);
}

std::uint8_t codex_service_tier(std::string_view text) {
  if (text == "default" || text == "standard") return TIER_STANDARD;
  if (text == "priority" || text == "fast") return TIER_PRIORITY;
  if (text == "flex") return TIER_FLEX;
  if (text == "ultrafast") return TIER_ULTRAFAST;
  return TIER_UNKNOWN;
}

std::vector<std::uint8_t> detect_codex_service_tier(const std::vector<Path>& homes) {
  constexpr std::size_t MAX_CONFIG_BYTES = std::size_t{1} << 20;
  std::vector<std::uint8_t> tiers;
  for (const auto& home : homes) {
    auto text = adapter::read_small_regular_file(home / "config.toml", MAX_CONFIG_BYTES);
    if (!text) continue;
    toml::table table;
    try {
      table = toml::parse(*text);
    } catch (const toml::parse_error&) {
      continue;
    }
    std::optional<std::string> candidate;
    if (auto profile = table["profile"].value<std::string>()) {
      auto node = table["profiles"][*profile]["service_tier"];
      if (table["profiles"][*profile].is_table() && node) candidate = node.value<std::string>();
      else candidate = table["service_tier"].value<std::string>();
    } else {
      candidate = table["service_tier"].value<std::string>();
    }
    if (!candidate) continue;
    std::uint8_t tier = codex_service_tier(*candidate);
    if (tier == TIER_UNKNOWN || tier == TIER_ULTRAFAST) continue;
    tiers.push_back(tier);
  }
  return tiers;
}

std::uint8_t default_codex_service_tier(const std::vector<std::uint8_t>& tiers) {
  if (std::find(tiers.begin(), tiers.end(), TIER_PRIORITY) != tiers.end()) return TIER_PRIORITY;
  if (std::find(tiers.begin(), tiers.end(), TIER_FLEX) != tiers.end()) return TIER_FLEX;
  return TIER_STANDARD;
}

namespace {

std::uint64_t sub_sat(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

struct Rates {
  double input, output, cache_creation, cache_read;
  double input_above, output_above, cache_creation_above, cache_read_above;
};

double block_cost(const CodexCounterBlock& b, const Rates& r) {
  auto [I, C, W, O, LI, LC, LW, LO] = b.counts;
  std::uint64_t A = std::min(I, LI);
  std::uint64_t B = std::min(A, std::min(C, LC));
  std::uint64_t D = std::min(sub_sat(A, B), std::min(W, LW));
  std::uint64_t E = std::min(O, LO);
  std::uint64_t cached = sub_sat(C, B);
  std::uint64_t write = sub_sat(W, D);
  std::uint64_t output = sub_sat(O, E);
  std::uint64_t plain_input = sub_sat(sub_sat(I, A), saturating_add(write, cached));
  std::uint64_t long_plain = sub_sat(A, saturating_add(B, D));
  return double(E) * r.output_above + double(D) * r.cache_creation_above + double(B) * r.cache_read_above +
         double(long_plain) * r.input_above + double(output) * r.output + double(write) * r.cache_creation +
         double(cached) * r.cache_read + double(plain_input) * r.input;
}

}  // namespace

double calculate_codex_usage_cost(const CodexTimestampedUsage& usage, const Pricing& p, std::uint8_t default_tier) {
  TierBlocks tiers = usage.tier_usage;
  if (default_tier == TIER_PRIORITY || default_tier == TIER_FLEX) {
    CodexCounterBlock& target = tiers[default_tier == TIER_PRIORITY ? 1 : 2];
    for (std::size_t i = 0; i < 8; ++i) {
      std::uint64_t held = 0;
      for (const auto& t : usage.tier_usage) held = saturating_add(held, t.counts[i]);
      target.counts[i] = saturating_add(target.counts[i], sub_sat(usage.base.counts[i], held));
    }
  }
  Rates r{};
  r.input = p.input_cost_per_token;
  r.output = p.output_cost_per_token;
  r.cache_creation = p.cache_creation_input_token_cost;
  r.cache_read = p.has_cache_read_cost ? p.cache_read_input_token_cost : p.input_cost_per_token;
  r.input_above = p.input_cost_per_token_above_200k_tokens.value_or(r.input);
  r.output_above = p.output_cost_per_token_above_200k_tokens.value_or(r.output);
  r.cache_creation_above = p.cache_creation_input_token_cost_above_200k_tokens.value_or(r.cache_creation);
  if (p.cache_read_input_token_cost_above_200k_tokens) r.cache_read_above = *p.cache_read_input_token_cost_above_200k_tokens;
  else if (p.has_cache_read_cost) r.cache_read_above = r.cache_read;
  else r.cache_read_above = r.input_above;
  return block_cost(usage.base, r) + (p.fast_multiplier - 1.0) * block_cost(tiers[1], r) +
         (p.flex_multiplier - 1.0) * block_cost(tiers[2], r) + (p.ultrafast_multiplier - 1.0) * block_cost(tiers[3], r);
}

}  // namespace meterra::codex

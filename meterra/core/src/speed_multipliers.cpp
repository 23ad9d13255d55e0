#include "meterra/speed_multipliers.hpp"

#include <string>

#include "meterra/json_record.hpp"

namespace meterra {

namespace {

bool digits_at(std::string_view s, std::size_t pos, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (s[pos + i] < '0' || s[pos + i] > '9') return false;
  return true;
}

[[noreturn]] void fail_load(std::string_view why) {
  throw FatalError("parse embedded speed multiplier overrides: " + std::string(why));
}

TextMap<double> read_rate_map(simdjson::dom::element value) {
  if (!value.is_object()) fail_load(json::invalid_type(value, "a map").message);
  TextMap<double> out;
  for (auto field : simdjson::dom::object(value)) {
    auto rate = json::read_f64(field.value);
    if (!rate) fail_load(rate.error().message);
    out[std::string(field.key)] = rate.value();
  }
  return out;
}

}  // namespace

const std::string_view EMBEDDED_FAST_MULTIPLIERS = R"json({
	"exact": {
		"gpt-5.6-sol": 2.0,
		"gpt-5.6-terra": 2.0,
		"gpt-5.6-luna": 2.0,
		"gpt-5.5": 2.5,
		"gpt-5.4": 2.0,
		"gpt-5.3-codex": 2.0,
		"gpt-6-astra": 2.0,
		"gpt-6-sol": 2.0,
		"gpt-6.1-sol": 2.0,
		"gpt-6.1-terra": 2.0,
		"gpt-6-luna": 2.0
	},
	"normalized_prefix": {
		"claude-opus-4-6": 6.0,
		"claude-opus-4-7": 6.0,
		"claude-opus-4-8": 2.0
	}
}
)json";
const std::string_view EMBEDDED_ULTRAFAST_MULTIPLIERS = R"json({
	"exact": {
		"gpt-6-astra": 6.0,
		"gpt-6.1-sol": 6.0
	},
	"normalized_prefix": {}
}
)json";
const std::string_view EMBEDDED_FLEX_MULTIPLIERS = R"json({
	"exact": {
		"gpt-6-astra": 0.5,
		"gpt-6.1-sol": 0.5,
		"gpt-6.1-terra": 0.5,
		"gpt-6-luna": 0.5,
		"gpt-6-sol": 0.5,
		"gpt-5.6-sol": 0.5,
		"gpt-5.6-terra": 0.5,
		"gpt-5.6-luna": 0.5,
		"gpt-5.5": 0.5,
		"gpt-5.5-pro": 0.5,
		"gpt-5.4": 0.5,
		"gpt-5.4-mini": 0.5,
		"gpt-5.4-nano": 0.5,
		"gpt-5.4-pro": 0.5,
		"gpt-5.2": 0.5,
		"gpt-5.1": 0.5,
		"gpt-5": 0.5,
		"gpt-5-mini": 0.5,
		"gpt-5-nano": 0.5,
		"o3": 0.5,
		"o4-mini": 0.5
	},
	"normalized_prefix": {}
}
)json";

std::string_view model_without_date_suffix(std::string_view id) {
  std::size_t n = id.size();
  if (n >= 12) {
    std::string_view tail = id.substr(n - 11);
    if (tail[0] == '-' && digits_at(tail, 1, 4) && tail[5] == '-' && digits_at(tail, 6, 2) &&
        tail[8] == '-' && digits_at(tail, 9, 2))
      return id.substr(0, n - 11);
  }
  if (n >= 10) {
    std::string_view tail = id.substr(n - 9);
    if (tail[0] == '-' && digits_at(tail, 1, 8)) return id.substr(0, n - 9);
  }
  return id;
}

SpeedMultiplierOverrides SpeedMultiplierOverrides::load(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.parse(text.data(), text.size(), true).get(root)) fail_load(simdjson::error_message(error));
  static constexpr std::array<std::string_view, 2> keys{"exact", "normalized_prefix"};
  static constexpr std::array<bool, 2> required{true, true};
  SpeedMultiplierOverrides out;
  auto err = json::read_record(root, keys, required, "struct SpeedMultiplierOverrides",
                               [&](std::size_t i, simdjson::dom::element v) -> std::optional<JsonError> {
                                 (i == 0 ? out.exact : out.normalized_prefix) = read_rate_map(v);
                                 return std::nullopt;
                               });
  if (err) fail_load(err->message);
  return out;
}

std::optional<double> SpeedMultiplierOverrides::candidate(std::string_view cand) const {
  if (auto it = exact.find(cand); it != exact.end()) return it->second;
  std::string_view bare = model_without_date_suffix(cand);
  if (auto it = exact.find(bare); it != exact.end()) return it->second;
  if (auto alias = builtin_alias(bare)) {
    if (auto it = exact.find(*alias); it != exact.end()) return it->second;
  }
  if (normalized_prefix.empty()) return std::nullopt;
  std::string norm = dash_spelling(cand);
  for (const auto& [prefix, value] : normalized_prefix) {
    if (matches_model_suffix(norm, prefix)) return value;
  }
  return std::nullopt;
}

std::optional<double> SpeedMultiplierOverrides::multiplier_for(std::string_view model) const {
  if (auto it = exact.find(model); it != exact.end()) return it->second;
  if (auto alias = builtin_alias(model)) {
    if (auto it = exact.find(*alias); it != exact.end()) return it->second;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t end = model.find_first_of(":/", start);
    std::string_view segment = model.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (auto v = candidate(segment)) return v;
    for (std::size_t dot = segment.find('.'); dot != std::string_view::npos; dot = segment.find('.', dot + 1)) {
      if (auto v = candidate(segment.substr(dot + 1))) return v;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

SpeedSets SpeedSets::load_embedded() {
  return SpeedSets{SpeedMultiplierOverrides::load(EMBEDDED_FAST_MULTIPLIERS),
                   SpeedMultiplierOverrides::load(EMBEDDED_ULTRAFAST_MULTIPLIERS),
                   SpeedMultiplierOverrides::load(EMBEDDED_FLEX_MULTIPLIERS)};
}

}  // namespace meterra

#include "meterra/claude/line.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <set>

#include "meterra/json_line.hpp"
#include "meterra/json_record.hpp"

namespace meterra::claude {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// A member name repeated in any object of the tree.
bool repeats_a_member(element node) {
  if (node.type() == element_type::OBJECT) {
    std::set<std::string_view> names;
    for (auto field : simdjson::dom::object(node)) {
      if (!names.insert(field.key).second) return true;
      if (repeats_a_member(field.value)) return true;
    }
    return false;
  }
  if (node.type() == element_type::ARRAY)
    for (auto item : simdjson::dom::array(node))
      if (repeats_a_member(item)) return true;
  return false;
}

bool same_node(element a, element b) {
  // Two views of the parsed tree are one node when they read the same place.
  return std::memcmp(&a, &b, sizeof(element)) == 0;
}

}  // namespace

bool has_unsupported_null_value(element node, bool in_iterations, const std::vector<element>& iteration_lists) {
  static constexpr std::array<std::string_view, 11> refused = {
      "id",        "cwd",       "speed",     "model",
      "version",   "costUSD",   "requestId", "sessionId",
      "isApiErrorMessage", "cache_read_input_tokens", "cache_creation_input_tokens"};
  if (node.type() == element_type::OBJECT) {
    for (auto field : simdjson::dom::object(node)) {
      if (field.value.type() == element_type::NULL_VALUE) {
        bool listed = std::find(refused.begin(), refused.end(), field.key) != refused.end();
        if (listed && !(in_iterations && field.key == "model")) return true;
        continue;
      }
      if (has_unsupported_null_value(field.value, false, iteration_lists)) return true;
    }
    return false;
  }
  if (node.type() == element_type::ARRAY) {
    bool is_list = false;
    for (const auto& list : iteration_lists)
      if (same_node(list, node)) is_list = true;
    for (auto item : simdjson::dom::array(node))
      if (has_unsupported_null_value(item, is_list, iteration_lists)) return true;
  }
  return false;
}

std::optional<UsageEntry> deserialize_usage_line(std::string_view line) {
  auto root = adapter::parse_json_line(line);
  if (!root) return std::nullopt;
  if (contains(line, "null")) {
    if (repeats_a_member(*root)) return std::nullopt;
    std::vector<element> lists;
    for (const char* pointer : {"/message/usage/iterations", "/data/message/message/usage/iterations"}) {
      element found;
      if (!root->at_pointer(pointer).get(found)) lists.push_back(found);
    }
    if (has_unsupported_null_value(*root, false, lists)) return std::nullopt;
  }
  auto entry = read_usage_entry(*root);
  if (!entry) return std::nullopt;
  return std::move(entry.value());
}

std::optional<TimestampMs> usage_limit_reset_time_from_line_bytes(std::string_view line, bool is_api_error) {
  if (!is_api_error) return std::nullopt;
  std::size_t at = line.find("Claude AI usage limit reached");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t bar = line.find('|', at);
  if (bar == std::string_view::npos) return std::nullopt;
  std::int64_t value = 0;
  std::size_t i = bar + 1;
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return std::nullopt;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, line[i] - '0', &value))
      return std::nullopt;
  }
  if (value <= 0) return std::nullopt;
  std::int64_t ms;
  if (__builtin_mul_overflow(value, 1000, &ms)) return std::nullopt;
  return ms;
}

std::vector<AdvisorUsage> advisor_usages_from_line(std::string_view line) {
  std::vector<AdvisorUsage> out;
  if (!contains(line, "\"advisor_message\"")) return out;
  auto root = adapter::parse_json_line(line);
  if (!root || root->type() != element_type::OBJECT) return out;
  // message.usage.iterations, each read strictly: one bad iteration spoils all.
  element message, usage, iterations;
  std::size_t message_count = 0;
  for (auto f : simdjson::dom::object(*root))
    if (f.key == "message") {
      message = f.value;
      ++message_count;
    }
  if (message_count != 1 || message.type() != element_type::OBJECT) return out;
  std::size_t usage_count = 0;
  for (auto f : simdjson::dom::object(message))
    if (f.key == "usage") {
      usage = f.value;
      ++usage_count;
    }
  if (usage_count != 1 || usage.type() != element_type::OBJECT) return out;
  std::size_t iteration_count = 0;
  for (auto f : simdjson::dom::object(usage))
    if (f.key == "iterations") {
      iterations = f.value;
      ++iteration_count;
    }
  if (iteration_count > 1) return {};
  if (iteration_count == 0) return out;
  if (iterations.type() != element_type::ARRAY) return {};
  for (auto item : simdjson::dom::array(iterations)) {
    if (item.type() != element_type::OBJECT) return {};
    std::optional<std::string> type, model;
    std::size_t type_count = 0, model_count = 0;
    for (auto f : simdjson::dom::object(item)) {
      if (f.key == "type") {
        if (++type_count > 1 || f.value.type() != element_type::STRING) return {};
        type = std::string(std::string_view(f.value));
      } else if (f.key == "model") {
        if (++model_count > 1) return {};
        if (f.value.type() == element_type::STRING) model = std::string(std::string_view(f.value));
        else if (f.value.type() != element_type::NULL_VALUE) return {};
      }
    }
    if (!type) return {};
    auto tokens = read_token_usage(item);
    if (!tokens) return {};
    if (*type == "advisor_message" && model && !model->empty()) out.push_back({tokens.value(), *model});
  }
  return out;
}

}  // namespace meterra::claude

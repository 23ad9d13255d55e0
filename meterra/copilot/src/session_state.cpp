#include "meterra/copilot/session_state.hpp"

#include <array>

#include <simdjson.h>

#include "meterra/json_line.hpp"
#include "meterra/types.hpp"

namespace meterra::copilot {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

std::uint64_t unsigned_count(element v) {
  if (v.type() == element_type::UINT64) return uint64_t(v);
  if (v.type() == element_type::INT64 && int64_t(v) >= 0) return static_cast<std::uint64_t>(int64_t(v));
  return 0;
}

std::optional<double> number(element v) {
  switch (v.type()) {
    case element_type::INT64: return static_cast<double>(int64_t(v));
    case element_type::UINT64: return static_cast<double>(uint64_t(v));
    case element_type::DOUBLE: return double(v);
    default: return std::nullopt;
  }
}

// Calls on_field(index, value) for known members (the last of repeated
// keys) or positional elements; false when the value cannot be the record.
template <std::size_t N, class OnField>
bool lenient_fields(element v, const std::array<std::string_view, N>& keys, OnField&& on_field) {
  if (v.type() == element_type::OBJECT) {
    std::array<std::optional<element>, N> last{};
    for (auto field : simdjson::dom::object(v))
      for (std::size_t i = 0; i < N; ++i)
        if (keys[i] == field.key) last[i] = field.value;
    for (std::size_t i = 0; i < N; ++i)
      if (last[i]) on_field(i, *last[i]);
    return true;
  }
  if (v.type() == element_type::ARRAY) {
    simdjson::dom::array items(v);
    if (items.size() > N) return false;
    std::size_t i = 0;
    for (auto item : items) on_field(i++, item);
    return true;
  }
  return false;
}

std::optional<CopilotSessionUsage> read_usage(element v) {
  static constexpr std::array<std::string_view, 5> keys = {"inputTokens", "outputTokens", "cacheReadTokens",
                                                           "cacheWriteTokens", "reasoningTokens"};
  CopilotSessionUsage u;
  std::array<std::uint64_t*, 5> slots = {&u.inputTokens, &u.outputTokens, &u.cacheReadTokens, &u.cacheWriteTokens,
                                         &u.reasoningTokens};
  if (!lenient_fields(v, keys, [&](std::size_t i, element f) { *slots[i] = unsigned_count(f); })) return std::nullopt;
  return u;
}

std::optional<CopilotSessionRequests> read_requests(element v) {
  static constexpr std::array<std::string_view, 1> keys = {"count"};
  CopilotSessionRequests r;
  if (!lenient_fields(v, keys, [&](std::size_t, element f) { r.count = unsigned_count(f); })) return std::nullopt;
  return r;
}

std::optional<CopilotSessionModelMetrics> read_metrics(element v) {
  static constexpr std::array<std::string_view, 3> keys = {"usage", "requests", "totalNanoAiu"};
  CopilotSessionModelMetrics m;
  bool ok = lenient_fields(v, keys, [&](std::size_t i, element f) {
    if (f.type() == element_type::NULL_VALUE) return;
    if (i == 0) m.usage = read_usage(f);
    else if (i == 1) m.requests = read_requests(f);
    else m.totalNanoAiu = number(f);
  });
  if (!ok) return std::nullopt;
  return m;
}

std::optional<std::map<std::string, CopilotSessionModelMetrics>> read_model_metrics(element v) {
  if (v.type() != element_type::OBJECT) return std::nullopt;
  std::map<std::string, CopilotSessionModelMetrics> out;
  for (auto field : simdjson::dom::object(v)) {
    auto metrics = read_metrics(field.value);
    if (!metrics) return std::nullopt;  // one odd model voids the whole map
    out.insert_or_assign(std::string(field.key), std::move(*metrics));
  }
  return out;
}

std::optional<CopilotSessionStateData> read_data(element v) {
  static constexpr std::array<std::string_view, 2> keys = {"modelMetrics", "totalNanoAiu"};
  CopilotSessionStateData d;
  bool ok = lenient_fields(v, keys, [&](std::size_t i, element f) {
    if (f.type() == element_type::NULL_VALUE) return;
    if (i == 0) d.modelMetrics = read_model_metrics(f);
    else d.totalNanoAiu = number(f);
  });
  if (!ok) return std::nullopt;
  return d;
}

}  // namespace

std::optional<CopilotSessionStateEvent> read_session_state_event(std::string_view line) {
  auto value = adapter::parse_json_line(line);
  if (!value) return std::nullopt;
  CopilotSessionStateEvent e;
  auto set = [&](std::size_t i, element v) {
    switch (i) {
      case 0: e.type = non_empty_json_string(v); break;
      case 1: e.id = non_empty_json_string(v); break;
      case 2: e.timestamp = non_empty_json_string(v); break;
      default:
        if (v.type() == element_type::NULL_VALUE) e.data.reset();
        else e.data = read_data(v);
    }
  };
  static constexpr std::array<std::string_view, 4> keys = {"type", "id", "timestamp", "data"};
  if (value->type() == element_type::OBJECT) {
    std::array<bool, 4> seen{};
    for (auto field : simdjson::dom::object(*value)) {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != field.key) continue;
        if (seen[i]) return std::nullopt;
        seen[i] = true;
        set(i, field.value);
      }
    }
    return e;
  }
  if (value->type() == element_type::ARRAY) {
    simdjson::dom::array items(*value);
    if (items.size() > keys.size()) return std::nullopt;
    std::size_t i = 0;
    for (auto item : items) set(i++, item);
    return e;
  }
  return std::nullopt;
}

}  // namespace meterra::copilot

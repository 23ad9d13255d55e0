#include "meterra/copilot/types.hpp"

#include <algorithm>

#include "meterra/json_line.hpp"
#include "meterra/types.hpp"

namespace meterra::copilot {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

Json to_json(element value) {
  switch (value.type()) {
    case element_type::OBJECT: {
      Json out = Json::object();
      for (auto field : simdjson::dom::object(value)) out[std::string(field.key)] = to_json(field.value);
      return out;
    }
    case element_type::ARRAY: {
      Json out = Json::array();
      for (auto item : simdjson::dom::array(value)) out.push_back(to_json(item));
      return out;
    }
    case element_type::INT64: return Json(int64_t(value));
    case element_type::UINT64: return Json(uint64_t(value));
    case element_type::DOUBLE: return Json(double(value));
    case element_type::STRING: return Json(std::string(std::string_view(value)));
    case element_type::BOOL: return Json(bool(value));
    case element_type::NULL_VALUE: return Json();
  }
  return Json();
}

bool set_field(CopilotRecord& r, std::size_t index, element value) {
  if (index == CopilotRecord::FIELD_COUNT) {
    if (value.type() == element_type::NULL_VALUE) {
      r.attributes.reset();
      return true;
    }
    if (value.type() != element_type::OBJECT) return false;
    std::map<std::string, Json, std::less<>> attrs;
    for (auto field : simdjson::dom::object(value)) attrs[std::string(field.key)] = to_json(field.value);
    r.attributes = std::move(attrs);
    return true;
  }
  if (value.type() == element_type::NULL_VALUE) r.fields[index].reset();
  else r.fields[index] = to_json(value);
  return true;
}

bool non_empty_text(const Json* v) {
  return v && v->is_string() && !trim_unicode_space(v->get_ref<const std::string&>()).empty();
}

}  // namespace

std::optional<CopilotRecord> read_copilot_record(std::string_view line) {
  auto value = adapter::parse_json_line(line);
  if (!value) return std::nullopt;
  CopilotRecord r;
  if (value->type() == element_type::OBJECT) {
    std::array<bool, 18> seen{};
    for (auto field : simdjson::dom::object(*value)) {
      auto it = std::find(CopilotRecord::KEYS.begin(), CopilotRecord::KEYS.end(), field.key);
      if (it == CopilotRecord::KEYS.end()) continue;
      std::size_t index = static_cast<std::size_t>(it - CopilotRecord::KEYS.begin());
      if (seen[index]) return std::nullopt;
      seen[index] = true;
      if (!set_field(r, index, field.value)) return std::nullopt;
    }
    return r;
  }
  if (value->type() == element_type::ARRAY) {
    simdjson::dom::array items(*value);
    if (items.size() != CopilotRecord::KEYS.size()) return std::nullopt;
    std::size_t i = 0;
    for (auto item : items)
      if (!set_field(r, i++, item)) return std::nullopt;
    return r;
  }
  return std::nullopt;
}

bool is_span_record(const CopilotRecord& r) {
  if (const Json* type = r.get(CopilotRecord::type); type && type->is_string())
    return type->get_ref<const std::string&>() == "span";
  if (!non_empty_text(r.get(CopilotRecord::name))) return false;
  if (non_empty_text(r.get(CopilotRecord::spanId))) return true;
  if (non_empty_text(r.get(CopilotRecord::traceId))) return true;
  return r.get(CopilotRecord::startTime) || r.get(CopilotRecord::endTime) || r.get(CopilotRecord::duration) ||
         r.get(CopilotRecord::kind);
}

void sort_entries(std::vector<CopilotUsageEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
    return a.entry_id < b.entry_id;
  });
}

void sort_snapshots(std::vector<CopilotCreditSnapshot>& snapshots) {
  std::stable_sort(snapshots.begin(), snapshots.end(), [](const auto& a, const auto& b) {
    if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
    return !a.is_shutdown && b.is_shutdown;
  });
}

}  // namespace meterra::copilot

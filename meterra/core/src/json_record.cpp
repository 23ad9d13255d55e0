#include "meterra/json_record.hpp"

namespace meterra::json {

std::string describe(element value) {
  using simdjson::dom::element_type;
  switch (value.type()) {
    case element_type::ARRAY: return "sequence";
    case element_type::OBJECT: return "map";
    case element_type::INT64: return "integer `" + std::to_string(int64_t(value)) + "`";
    case element_type::UINT64: return "integer `" + std::to_string(uint64_t(value)) + "`";
    case element_type::DOUBLE: {
      std::string text = simdjson::minify(value);
      return "floating point `" + text + "`";
    }
    case element_type::STRING: return "string \"" + std::string(std::string_view(value)) + "\"";
    case element_type::BOOL: return std::string("boolean `") + (bool(value) ? "true" : "false") + "`";
    case element_type::NULL_VALUE: return "null";
  }
  return "value";
}

JsonError invalid_type(element value, std::string_view expected) {
  return JsonError{"invalid type: " + describe(value) + ", expected " + std::string(expected)};
}
JsonError missing_field(std::string_view key) {
  return JsonError{"missing field `" + std::string(key) + "`"};
}
JsonError duplicate_field(std::string_view key) {
  return JsonError{"duplicate field `" + std::string(key) + "`"};
}
JsonError invalid_length(std::size_t length, std::string_view expected) {
  return JsonError{"invalid length " + std::to_string(length) + ", expected " + std::string(expected)};
}

Result<std::uint64_t, JsonError> read_u64(element value) {
  using simdjson::dom::element_type;
  switch (value.type()) {
    case element_type::UINT64: return uint64_t(value);
    case element_type::INT64: {
      int64_t v = value;
      if (v >= 0) return static_cast<std::uint64_t>(v);
      return JsonError{"invalid value: integer `" + std::to_string(v) + "`, expected u64"};
    }
    default: return invalid_type(value, "u64");
  }
}

Result<double, JsonError> read_f64(element value) {
  using simdjson::dom::element_type;
  switch (value.type()) {
    case element_type::UINT64: return static_cast<double>(uint64_t(value));
    case element_type::INT64: return static_cast<double>(int64_t(value));
    case element_type::DOUBLE: return double(value);
    default: return invalid_type(value, "f64");
  }
}

Result<std::string, JsonError> read_string(element value) {
  if (value.is_string()) return std::string(std::string_view(value));
  return invalid_type(value, "a string");
}

Result<bool, JsonError> read_bool(element value) {
  if (value.is_bool()) return bool(value);
  return invalid_type(value, "a boolean");
}

}  // namespace meterra::json

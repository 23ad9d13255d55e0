#pragma once

// Reading of JSON records with strict field rules: exact keys, unknown keys
// skipped, a repeated key refused, required keys checked after the object,
// and the same record accepted as an array of its values in field order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "meterra/types.hpp"

namespace meterra::json {

using simdjson::dom::element;

// How a JSON value reads in an error message ("string \"x\"", "integer `5`").
std::string describe(element value);

JsonError invalid_type(element value, std::string_view expected);
JsonError missing_field(std::string_view key);
JsonError duplicate_field(std::string_view key);
JsonError invalid_length(std::size_t length, std::string_view expected);

Result<std::uint64_t, JsonError> read_u64(element value);
Result<double, JsonError> read_f64(element value);
Result<std::string, JsonError> read_string(element value);
Result<bool, JsonError> read_bool(element value);

// Assigns an optional field: null is absent, anything else must read.
template <class T, class Reader>
std::optional<JsonError> read_optional(std::optional<T>& out, element value, Reader read) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  auto r = read(value);
  if (!r) return r.error();
  out = std::move(r.value());
  return std::nullopt;
}

// Assigns a field that must hold a value of its type.
template <class T, class Reader>
std::optional<JsonError> read_into(T& out, element value, Reader read) {
  auto r = read(value);
  if (!r) return r.error();
  out = std::move(r.value());
  return std::nullopt;
}

// What a key that occurs twice in one object means: an error for records
// read straight from a log line, the last value for documents that were
// read whole first (a parsed document keeps one value per key).
enum class RepeatedKeys { Refuse, LastWins };

// Walks the fields of one record. `on_field(index, value)` returns an
// error to stop; `required[i]` marks keys that must occur.
template <std::size_t N, class OnField>
std::optional<JsonError> read_record(element value, const std::array<std::string_view, N>& keys,
                                     const std::array<bool, N>& required,
                                     std::string_view expected, OnField&& on_field,
                                     RepeatedKeys repeated = RepeatedKeys::Refuse) {
  std::array<bool, N> seen{};
  if (value.is_object() && repeated == RepeatedKeys::LastWins) {
    std::array<element, N> last{};
    for (auto field : simdjson::dom::object(value)) {
      for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] != field.key) continue;
        seen[i] = true;
        last[i] = field.value;
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i]) continue;
      if (auto err = on_field(i, last[i])) return err;
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (required[i] && !seen[i]) return missing_field(keys[i]);
    }
    return std::nullopt;
  }
  if (value.is_object()) {
    for (auto field : simdjson::dom::object(value)) {
      std::string_view key = field.key;
      for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] != key) continue;
        if (seen[i]) return duplicate_field(key);
        seen[i] = true;
        if (auto err = on_field(i, field.value)) return err;
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (required[i] && !seen[i]) return missing_field(keys[i]);
    }
    return std::nullopt;
  }
  if (value.is_array()) {
    simdjson::dom::array items(value);
    std::size_t count = items.size();
    if (count != N) return invalid_length(count, std::string(expected) + " with " + std::to_string(N) + " elements");
    std::size_t i = 0;
    for (auto item : items) {
      if (auto err = on_field(i, item)) return err;
      ++i;
    }
    return std::nullopt;
  }
  return invalid_type(value, expected);
}

}  // namespace meterra::json

#include "meterra/codex/types.hpp"

#include <algorithm>
#include <cstring>

#include "meterra/cost.hpp"
#include "meterra/json_line.hpp"
#include "meterra/types.hpp"

namespace meterra::codex {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

template <std::size_t N>
std::optional<std::size_t> key_index(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i)
    if (keys[i] == key) return i;
  return std::nullopt;
}

// Walks an object's known keys (a repeated one fails) or, where allowed,
// an array by position (more elements than fields fail).
template <std::size_t N, class OnField>
bool read_fields(element value, const std::array<std::string_view, N>& keys, bool allow_array, OnField&& on_field) {
  if (value.type() == element_type::OBJECT) {
    std::array<bool, N> seen{};
    for (auto field : simdjson::dom::object(value)) {
      auto index = key_index(keys, field.key);
      if (!index) continue;
      if (seen[*index]) return false;
      seen[*index] = true;
      if (!on_field(*index, field.value)) return false;
    }
    return true;
  }
  if (allow_array && value.type() == element_type::ARRAY) {
    simdjson::dom::array items(value);
    if (items.size() > N) return false;
    std::size_t i = 0;
    for (auto item : items)
      if (!on_field(i++, item)) return false;
    return true;
  }
  return false;
}

bool read_text(element value, std::optional<std::string>& out) {
  if (value.type() == element_type::NULL_VALUE) {
    out.reset();
    return true;
  }
  if (value.type() != element_type::STRING) return false;
  out = std::string(std::string_view(value));
  return true;
}

bool read_time(element value, std::optional<CodexTimestamp>& out) {
  switch (value.type()) {
    case element_type::NULL_VALUE:
      out.reset();
      return true;
    case element_type::STRING:
      out = CodexTimestamp(std::string(std::string_view(value)));
      return true;
    case element_type::INT64: {
      std::int64_t v = int64_t(value);
      if (v < 0) return false;
      out = CodexTimestamp(static_cast<std::uint64_t>(v));
      return true;
    }
    case element_type::UINT64:
      out = CodexTimestamp(uint64_t(value));
      return true;
    default:
      return false;
  }
}

bool read_usage(element value, std::optional<CodexRawUsage>& out) {
  if (value.type() != element_type::OBJECT) {
    out.reset();
    return true;
  }
  CodexRawUsageFields fields;
  bool ok = read_fields(value, USAGE_KEYS, false, [&](std::size_t i, element v) {
    std::uint64_t n = 0;
    Lossy r = deserialize_optional_u64_lossy(v, n);
    if (r == Lossy::Fail) return false;
    if (r == Lossy::Present) fields.values[i] = n;
    return true;
  });
  if (!ok) return false;
  out = normalize_usage(fields);
  return true;
}

bool read_metadata(element value, std::optional<CodexModelMetadata>& out) {
  out.reset();
  if (value.type() != element_type::OBJECT) return true;
  static constexpr std::array<std::string_view, 1> keys = {"model"};
  CodexModelMetadata m;
  if (!read_fields(value, keys, false, [&](std::size_t, element v) { return read_text(v, m.model); })) return false;
  out = std::move(m);
  return true;
}

bool read_thread_settings(element value, std::optional<CodexThreadSettings>& out) {
  out.reset();
  if (value.type() != element_type::OBJECT) return true;
  static constexpr std::array<std::string_view, 1> keys = {"service_tier"};
  CodexThreadSettings s;
  if (!read_fields(value, keys, false, [&](std::size_t, element v) { return read_text(v, s.service_tier); }))
    return false;
  out = std::move(s);
  return true;
}

bool read_info(element value, std::optional<CodexInfo>& out) {
  out.reset();
  if (value.type() != element_type::OBJECT) return true;
  static constexpr std::array<std::string_view, 5> keys = {"total_token_usage", "last_token_usage", "model",
                                                           "model_name", "metadata"};
  CodexInfo info;
  bool ok = read_fields(value, keys, false, [&](std::size_t i, element v) {
    switch (i) {
      case 0: return read_usage(v, info.total_token_usage);
      case 1: return read_usage(v, info.last_token_usage);
      case 2: return read_text(v, info.model);
      case 3: return read_text(v, info.model_name);
      default: return read_metadata(v, info.metadata);
    }
  });
  if (!ok) return false;
  out = std::move(info);
  return true;
}

bool read_payload(element value, std::optional<CodexPayload>& out) {
  out.reset();
  if (value.type() != element_type::OBJECT) return true;
  static constexpr std::array<std::string_view, 10> keys = {
      "type",  "info",  "model", "model_name", "metadata", "usage", "thread_token_usage", "response_id",
      "compaction_response_id", "thread_settings"};
  CodexPayload p;
  bool ok = read_fields(value, keys, false, [&](std::size_t i, element v) {
    switch (i) {
      case 0: return read_text(v, p.type);
      case 1: return read_info(v, p.info);
      case 2: return read_text(v, p.model);
      case 3: return read_text(v, p.model_name);
      case 4: return read_metadata(v, p.metadata);
      case 5: return read_usage(v, p.usage);
      case 6: return read_usage(v, p.thread_token_usage);
      case 7: return read_text(v, p.response_id);
      case 8: return read_text(v, p.compaction_response_id);
      default: return read_thread_settings(v, p.thread_settings);
    }
  });
  if (!ok) return false;
  out = std::move(p);
  return true;
}

bool read_result_fields(element value, std::optional<CodexResultFields>& out) {
  out.reset();
  if (value.type() != element_type::OBJECT) return true;
  static constexpr std::array<std::string_view, 7> keys = {"usage",     "model",      "model_name", "metadata",
                                                           "timestamp", "created_at", "createdAt"};
  CodexResultFields r;
  bool ok = read_fields(value, keys, false, [&](std::size_t i, element v) {
    switch (i) {
      case 0: return read_usage(v, r.usage);
      case 1: return read_text(v, r.model);
      case 2: return read_text(v, r.model_name);
      case 3: return read_metadata(v, r.metadata);
      case 4: return read_time(v, r.timestamp);
      case 5: return read_time(v, r.created_at);
      default: return read_time(v, r.createdAt);
    }
  });
  if (!ok) return false;
  out = std::move(r);
  return true;
}

}  // namespace

CodexRawUsage clamp_usage(CodexRawUsage u) {
  u.cached_input_tokens = std::min(u.cached_input_tokens, u.input_tokens);
  std::uint64_t room = u.input_tokens - u.cached_input_tokens;
  u.cache_write_input_tokens = std::min(u.cache_write_input_tokens, room);
  return u;
}

CodexRawUsage normalize_usage(const CodexRawUsageFields& f) {
  auto first = [&](std::initializer_list<std::size_t> order) -> std::uint64_t {
    for (std::size_t i : order)
      if (f.values[i]) return *f.values[i];
    return 0;
  };
  CodexRawUsage u;
  u.input_tokens = first({0, 1, 2});
  u.cached_input_tokens = first({3, 4, 7});
  u.cache_write_input_tokens = first({6, 5});
  u = clamp_usage(u);
  u.output_tokens = first({8, 9, 10});
  u.reasoning_output_tokens = first({11, 12});
  u.total_tokens = f.values[13] && *f.values[13] != 0 ? *f.values[13] : saturating_add(u.input_tokens, u.output_tokens);
  return u;
}

Lossy deserialize_optional_u64_lossy(element value, std::uint64_t& out) {
  switch (value.type()) {
    case element_type::NULL_VALUE:
    case element_type::BOOL:
    case element_type::DOUBLE:
      return Lossy::Absent;
    case element_type::INT64: {
      std::int64_t v = int64_t(value);
      if (v < 0) return Lossy::Absent;
      out = static_cast<std::uint64_t>(v);
      return Lossy::Present;
    }
    case element_type::UINT64:
      out = uint64_t(value);
      return Lossy::Present;
    case element_type::STRING: {
      std::string_view text = trim_unicode_space(std::string_view(value));
      if (text.empty() || text == "+" || text == "-") return Lossy::Absent;
      if (text.front() == '+') text.remove_prefix(1);
      std::uint64_t n = 0;
      for (char c : text) {
        if (c < '0' || c > '9') return Lossy::Absent;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (n > (UINT64_MAX - d) / 10) return Lossy::Absent;
        n = n * 10 + d;
      }
      out = n;
      return Lossy::Present;
    }
    default:
      return Lossy::Fail;
  }
}

std::optional<element> json_member(element value, std::string_view key) {
  if (value.type() != element_type::OBJECT) return std::nullopt;
  std::optional<element> found;
  for (auto field : simdjson::dom::object(value))
    if (field.key == key) found = field.value;
  return found;
}

std::optional<element> parse_line(std::string_view line) { return adapter::parse_json_line(line); }

std::optional<CodexSessionLogEntry> read_session_entry(element value) {
  static constexpr std::array<std::string_view, 3> keys = {"type", "timestamp", "payload"};
  CodexSessionLogEntry e;
  bool ok = read_fields(value, keys, true, [&](std::size_t i, element v) {
    switch (i) {
      case 0: return read_text(v, e.type);
      case 1: return read_time(v, e.timestamp);
      default: return read_payload(v, e.payload);
    }
  });
  if (!ok) return std::nullopt;
  return e;
}

std::optional<CodexLogEntry> read_headless_entry(element value) {
  static constexpr std::array<std::string_view, 10> keys = {"timestamp", "created_at", "createdAt", "data",
                                                            "result",    "response",   "usage",     "model",
                                                            "model_name", "metadata"};
  CodexLogEntry e;
  bool ok = read_fields(value, keys, true, [&](std::size_t i, element v) {
    switch (i) {
      case 0: return read_time(v, e.timestamp);
      case 1: return read_time(v, e.created_at);
      case 2: return read_time(v, e.createdAt);
      case 3: return read_result_fields(v, e.data);
      case 4: return read_result_fields(v, e.result);
      case 5: return read_result_fields(v, e.response);
      case 6: return read_usage(v, e.usage);
      case 7: return read_text(v, e.model);
      case 8: return read_text(v, e.model_name);
      default: return read_metadata(v, e.metadata);
    }
  });
  if (!ok) return std::nullopt;
  return e;
}

std::optional<CodexSessionLogEntry> read_session_line(std::string_view line) {
  auto value = parse_line(line);
  if (!value) return std::nullopt;
  return read_session_entry(*value);
}

std::optional<CodexLogEntry> read_headless_line(std::string_view line) {
  auto value = parse_line(line);
  if (!value) return std::nullopt;
  return read_headless_entry(*value);
}

}  // namespace meterra::codex

#include "meterra/types.hpp"

#include "meterra/json_record.hpp"

namespace meterra {

namespace {

using json::element;
using Err = std::optional<JsonError>;

using json::read_optional;
using json::read_into;

thread_local simdjson::dom::parser tls_parser;

}  // namespace

Result<Speed, JsonError> read_speed(element value) {
  if (!value.is_string()) return json::invalid_type(value, "enum Speed");
  std::string_view text(value);
  if (text == "standard") return Speed::Standard;
  if (text == "fast") return Speed::Fast;
  return JsonError{"unknown variant `" + std::string(text) + "`, expected `standard` or `fast`"};
}

Result<CacheCreationRaw, JsonError> read_cache_creation(element value) {
  static constexpr std::array<std::string_view, 2> keys{"ephemeral_5m_input_tokens",
                                                        "ephemeral_1h_input_tokens"};
  static constexpr std::array<bool, 2> required{false, false};
  CacheCreationRaw out;
  auto err = json::read_record(value, keys, required, "struct CacheCreationRaw",
                               [&](std::size_t i, element v) -> Err {
                                 auto& slot = i == 0 ? out.ephemeral_5m_input_tokens
                                                     : out.ephemeral_1h_input_tokens;
                                 return read_into(slot, v, json::read_u64);
                               });
  if (err) return *err;
  return out;
}

Result<TokenUsageRaw, JsonError> read_token_usage(element value) {
  static constexpr std::array<std::string_view, 6> keys{
      "input_tokens", "output_tokens", "cache_creation_input_tokens",
      "cache_read_input_tokens", "speed", "cache_creation"};
  static constexpr std::array<bool, 6> required{true, true, false, false, false, false};
  TokenUsageRaw out;
  auto err = json::read_record(value, keys, required, "struct TokenUsageRaw",
                               [&](std::size_t i, element v) -> Err {
                                 switch (i) {
                                   case 0: return read_into(out.input_tokens, v, json::read_u64);
                                   case 1: return read_into(out.output_tokens, v, json::read_u64);
                                   case 2: return read_into(out.cache_creation_input_tokens, v, json::read_u64);
                                   case 3: return read_into(out.cache_read_input_tokens, v, json::read_u64);
                                   case 4: return read_optional(out.speed, v, read_speed);
                                   default: return read_optional(out.cache_creation, v, read_cache_creation);
                                 }
                               });
  if (err) return *err;
  return out;
}

Result<UsageMessage, JsonError> read_usage_message(element value) {
  static constexpr std::array<std::string_view, 3> keys{"usage", "model", "id"};
  static constexpr std::array<bool, 3> required{true, false, false};
  UsageMessage out;
  auto err = json::read_record(value, keys, required, "struct UsageMessage",
                               [&](std::size_t i, element v) -> Err {
                                 switch (i) {
                                   case 0: return read_into(out.usage, v, read_token_usage);
                                   case 1: return read_optional(out.model, v, json::read_string);
                                   default: return read_optional(out.id, v, json::read_string);
                                 }
                               });
  if (err) return *err;
  return out;
}

Result<UsageEntry, JsonError> read_usage_entry(element value) {
  static constexpr std::array<std::string_view, 8> keys{
      "sessionId", "timestamp", "version", "message",
      "costUSD", "requestId", "isApiErrorMessage", "isSidechain"};
  static constexpr std::array<bool, 8> required{false, true, false, true, false, false, false, false};
  UsageEntry out;
  auto err = json::read_record(value, keys, required, "struct UsageEntry",
                               [&](std::size_t i, element v) -> Err {
                                 switch (i) {
                                   case 0: return read_optional(out.session_id, v, json::read_string);
                                   case 1: return read_into(out.timestamp, v, json::read_string);
                                   case 2: return read_optional(out.version, v, json::read_string);
                                   case 3: return read_into(out.message, v, read_usage_message);
                                   case 4: return read_optional(out.cost_usd, v, json::read_f64);
                                   case 5: return read_optional(out.request_id, v, json::read_string);
                                   case 6: return read_optional(out.is_api_error_message, v, json::read_bool);
                                   default: return read_optional(out.is_sidechain, v, json::read_bool);
                                 }
                               });
  if (err) return *err;
  return out;
}

Result<UsageEntry, JsonError> read_usage_entry(std::string_view text) {
  simdjson::dom::element root;
  auto error = tls_parser.parse(text.data(), text.size(), true).get(root);
  if (error) return JsonError{simdjson::error_message(error)};
  return read_usage_entry(root);
}

std::string_view trim_unicode_space(std::string_view text) {
  // Decodes one code point at `pos` (forward); returns its length when it
  // is white space, else 0.
  auto space_len_at = [&](std::size_t pos) -> std::size_t {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && pos + 1 < text.size()) {
      unsigned char d = static_cast<unsigned char>(text[pos + 1]);
      return (d == 0x85 || d == 0xA0) ? 2 : 0;
    }
    if ((c == 0xE1 || c == 0xE2 || c == 0xE3) && pos + 2 < text.size()) {
      unsigned char d = static_cast<unsigned char>(text[pos + 1]);
      unsigned char e = static_cast<unsigned char>(text[pos + 2]);
      if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;  // U+1680
      if (c == 0xE2 && d == 0x80 && ((e >= 0x80 && e <= 0x8A) || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;
      if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;  // U+205F
      if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;  // U+3000
    }
    return 0;
  };
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t n = space_len_at(begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t n = space_len_at(start);
    if (n == 0 || start + n != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> non_empty_json_string(std::optional<element> value) {
  if (!value || !value->is_string()) return std::nullopt;
  std::string_view trimmed = trim_unicode_space(std::string_view(*value));
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace meterra

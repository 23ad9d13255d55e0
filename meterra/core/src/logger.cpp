#include "meterra/logger.hpp"

#include <cstdlib>
#include <limits>

#include <simdjson.h>

namespace meterra {

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (std::numeric_limits<std::uint64_t>::max() - std::uint64_t(c - '0')) / 10) return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
  }
  return value;
}

std::optional<std::uint8_t> log_level() {
  const char* raw = std::getenv("LOG_LEVEL");
  if (!raw) return std::nullopt;
  std::string_view text(raw);
  if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
  auto value = parse_unsigned(text);
  if (!value || *value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

}  // namespace meterra

#include "meterra/json_line.hpp"
#include "meterra/line_source.hpp"
#include "meterra/projection/projection.hpp"
#include "platform/durable_write.hpp"

namespace meterra::projection {

std::filesystem::path collect_stamp_path(const std::filesystem::path& home) {
  return home / "telemetry" / ".collect-local.json";
}

std::optional<std::uint64_t> read_collect_stamp(const std::filesystem::path& path) {
  using simdjson::dom::element_type;
  auto text = adapter::read_small_regular_file(path, 4096);
  if (!text) return std::nullopt;
  auto root = adapter::parse_json_line(*text);
  if (!root || root->type() != element_type::OBJECT) return std::nullopt;
  std::optional<std::uint64_t> at;
  for (auto f : simdjson::dom::object(*root)) {
    if (f.key != "at") continue;
    if (f.value.type() == element_type::UINT64) at = uint64_t(f.value);
    else if (f.value.type() == element_type::INT64 && int64_t(f.value) >= 0) at = static_cast<std::uint64_t>(int64_t(f.value));
    else return std::nullopt;
  }
  return at;
}

bool collection_due(const std::filesystem::path& path, std::int64_t now_seconds, std::uint64_t interval_seconds) {
  if (now_seconds < 0) return true;
  auto at = read_collect_stamp(path);
  auto now = static_cast<std::uint64_t>(now_seconds);
  if (!at || *at > now) return true;
  return now - *at >= interval_seconds;
}

void write_collect_stamp(const std::filesystem::path& path, std::int64_t now_seconds) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string bytes = "{\"at\":" + std::to_string(now_seconds < 0 ? 0 : now_seconds) + "}";
  // Replaced whole and synced, so a crash leaves the old stamp or the new one.
  (void)hy::platform::write_file_durably(path, bytes);
}

}  // namespace meterra::projection

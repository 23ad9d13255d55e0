#include "meterra/snapshots.hpp"

#include <atomic>
#include <mutex>
#include <optional>

#include <simdjson.h>
#include <zlib.h>

namespace meterra {

namespace snapshot_data {
extern const unsigned char litellm[];
extern const std::size_t litellm_size;
extern const unsigned char models_dev[];
extern const std::size_t models_dev_size;
extern const unsigned char catalog_rules[];
extern const std::size_t catalog_rules_size;
}  // namespace snapshot_data

namespace {

std::once_flag installed_once;
std::atomic<const EmbeddedSnapshots*> installed{nullptr};

// A text inflated on first use; a failed build leaves it unbuilt.
const std::string& lazy_text(std::once_flag& flag, std::optional<std::string>& slot,
                             std::span<const unsigned char> EmbeddedSnapshots::*block) {
  std::call_once(flag, [&] { slot = inflate_snapshot(installed_snapshots().*block); });
  return *slot;
}

}  // namespace

EmbeddedSnapshots compiled_snapshots() {
  using namespace snapshot_data;
  return EmbeddedSnapshots{{litellm, litellm_size}, {models_dev, models_dev_size}, {catalog_rules, catalog_rules_size}};
}

void set_embedded_snapshots(const EmbeddedSnapshots& snapshots) {
  std::call_once(installed_once, [&] { installed.store(new EmbeddedSnapshots(snapshots)); });
}

bool embedded_snapshots_installed() { return installed.load() != nullptr; }

const EmbeddedSnapshots& installed_snapshots() {
  const EmbeddedSnapshots* s = installed.load();
  if (!s) throw FatalError("embedded pricing snapshots must be installed with set_embedded_snapshots");
  return *s;
}

std::string inflate_snapshot(std::span<const unsigned char> block) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) throw FatalError("inflate embedded pricing snapshot: zlib init failed");
  std::string out;
  stream.next_in = const_cast<unsigned char*>(block.data());
  stream.avail_in = static_cast<uInt>(block.size());
  char buffer[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<unsigned char*>(buffer);
    stream.avail_out = sizeof buffer;
    rc = inflate(&stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      std::string why = stream.msg ? stream.msg : (rc == Z_BUF_ERROR ? "truncated stream" : "corrupt stream");
      inflateEnd(&stream);
      throw FatalError("inflate embedded pricing snapshot: " + why);
    }
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      inflateEnd(&stream);
      throw FatalError("inflate embedded pricing snapshot: truncated stream");
    }
  }
  inflateEnd(&stream);
  if (!simdjson::validate_utf8(out.data(), out.size()))
    throw FatalError("embedded pricing snapshot is UTF-8: invalid UTF-8 sequence");
  return out;
}

const std::string& build_time_pricing_json() {
  static std::once_flag flag;
  static std::optional<std::string> text;
  return lazy_text(flag, text, &EmbeddedSnapshots::litellm);
}

const std::string& build_time_models_dev_json() {
  static std::once_flag flag;
  static std::optional<std::string> text;
  return lazy_text(flag, text, &EmbeddedSnapshots::models_dev);
}

const std::string& models_dev_catalog_rules_json() {
  static std::once_flag flag;
  static std::optional<std::string> text;
  return lazy_text(flag, text, &EmbeddedSnapshots::catalog_rules);
}

Result<std::string> fetch_json_url(std::string_view) {
  return CliError{"no HTTP client installed for pricing refresh"};
}

}  // namespace meterra

namespace usage_meterra {
void install_snapshots() { meterra::set_embedded_snapshots(meterra::compiled_snapshots()); }
}  // namespace usage_meterra

#include "panes/shared_types.hpp"

#include <charconv>

namespace korrin::panes {

namespace {
constexpr std::string_view PROGRAM_VERSION = "0.1.0";
}

uint32_t version_number_of(std::string_view version) {
  version = version.substr(0, version.find('-'));
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = version.find('.', start);
    parts.push_back(version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  uint64_t total = 0;
  uint64_t scale = 1;
  for (size_t i = parts.size(); i-- > 0;) {
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), v);
    if (ec != std::errc() || p != parts[i].data() + parts[i].size()) v = 0;
    total += v * scale;
    scale *= 100;
  }
  return static_cast<uint32_t>(total);
}

uint32_t version_number() { return version_number_of(PROGRAM_VERSION); }

}  // namespace korrin::panes

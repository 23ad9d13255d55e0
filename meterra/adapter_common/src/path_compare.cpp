#include "meterra/path_compare.hpp"

#include <functional>

namespace meterra::adapter {

std::vector<std::string> path_components(const std::filesystem::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    std::string s = part.string();
    if (s.empty()) continue;  // a trailing separator
    if (s == "." && !out.empty()) continue;
    out.push_back(std::move(s));
  }
  return out;
}

bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a) < path_components(b);
}

bool path_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a) == path_components(b);
}

std::size_t PathHash::operator()(const std::filesystem::path& p) const {
  std::size_t h = 1469598103934665603ull;
  for (const auto& c : path_components(p)) h = (h ^ std::hash<std::string>{}(c)) * 1099511628211ull;
  return h;
}

}  // namespace meterra::adapter

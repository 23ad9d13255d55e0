#include "marrowick_config/log.hpp"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace marrowick_config {

void ConfigLog::error(std::string text) {
  spdlog::error("{}", text);
  messages_.push_back({MessageLevel::Error, std::move(text)});
}
void ConfigLog::warn(std::string text) {
  spdlog::warn("{}", text);
  messages_.push_back({MessageLevel::Warn, std::move(text)});
}
void ConfigLog::info(std::string text) {
  spdlog::info("{}", text);
  messages_.push_back({MessageLevel::Info, std::move(text)});
}
void ConfigLog::debug(std::string text) {
  spdlog::debug("{}", text);
  messages_.push_back({MessageLevel::Debug, std::move(text)});
}
bool ConfigLog::contains(const std::string& text) const {
  return std::any_of(messages_.begin(), messages_.end(), [&](const auto& m) { return m.text == text; });
}
std::size_t ConfigLog::count(MessageLevel level) const {
  return static_cast<std::size_t>(
      std::count_if(messages_.begin(), messages_.end(), [&](const auto& m) { return m.level == level; }));
}

}  // namespace marrowick_config

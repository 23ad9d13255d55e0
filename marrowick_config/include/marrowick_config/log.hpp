#pragma once

#include <string>
#include <vector>

namespace marrowick_config {

enum class MessageLevel : unsigned char { Error, Warn, Info, Debug };

struct ConfigMessage {
  MessageLevel level;
  std::string text;
  bool operator==(const ConfigMessage&) const = default;
};

// What one configuration load had to say; also written to the program's log.
class ConfigLog {
 public:
  void error(std::string text);
  void warn(std::string text);
  void info(std::string text);
  void debug(std::string text);
  const std::vector<ConfigMessage>& messages() const { return messages_; }
  bool contains(const std::string& text) const;
  std::size_t count(MessageLevel level) const;

 private:
  std::vector<ConfigMessage> messages_;
};

}  // namespace marrowick_config

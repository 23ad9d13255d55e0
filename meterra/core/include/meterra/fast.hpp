#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meterra {

// The lines of a byte buffer, without copying: a line feed ends a line, a
// carriage return before it stays part of the line, and a final line feed
// yields no empty last line.
class ByteLines {
 public:
  explicit ByteLines(std::string_view buffer) : rest_(buffer) {}

  std::optional<std::string_view> next() {
    if (rest_.empty()) return std::nullopt;
    const void* hit = std::memchr(rest_.data(), '\n', rest_.size());
    if (!hit) {
      std::string_view line = rest_;
      rest_ = {};
      return line;
    }
    std::size_t len = static_cast<std::size_t>(static_cast<const char*>(hit) - rest_.data());
    std::string_view line = rest_.substr(0, len);
    rest_.remove_prefix(len + 1);
    return line;
  }

  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// One needle, prepared once and searched in many lines.
class SubstringSearcher {
 public:
  explicit SubstringSearcher(std::string needle) : needle_(std::move(needle)) {}
  bool found_in(std::string_view haystack) const;
  const std::string& needle() const { return needle_; }

 private:
  std::string needle_;
};

// Rejects log lines before any parsing: in mode any a line passes when one
// needle occurs in it, in mode all when every needle does.
class LinePrefilter {
 public:
  LinePrefilter(const std::vector<std::string>& needles, bool any);
  bool matches(std::string_view line) const;

 private:
  std::vector<SubstringSearcher> searchers_;
  bool any_;
};

// The model id of the fast service level ("-fast" appended).
std::string suffix_string(std::string_view model);

}  // namespace meterra

#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace marrowick_terminal {


// A compiled search pattern. Matching runs over the text of logical
// (wrapped) lines read straight from the grid, so a match never crosses an
// unwrapped line end.
class RegexSearch {
 public:
  // Patterns and automata are bounded to this much memory.
  static constexpr long long MAX_MEMORY = 2 * 1024 * 1024;

  // Gives the search, or the compile error text in `error`.
  static std::unique_ptr<RegexSearch> create(std::string_view pattern, std::string* error);
  ~RegexSearch();

  const re2::RE2& regex() const { return *regex_; }
  bool case_sensitive() const { return case_sensitive_; }

 private:
  RegexSearch() = default;
  std::unique_ptr<re2::RE2> regex_;
  bool case_sensitive_ = false;
};

}  // namespace marrowick_terminal

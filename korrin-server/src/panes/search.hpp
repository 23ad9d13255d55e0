// Searching the text on screen for a term the user types.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "panes/row.hpp"
#include "panes/selection.hpp"

namespace korrin::panes {

enum class SearchDirection : uint8_t { Up, Down };

struct SearchResult {
  std::vector<Selection> matches;
  std::optional<Selection> active_match;
  std::u32string term;
  bool ignore_case = false;
  bool whole_words = false;
  bool wrap_around = false;

  // Matches that begin in `row`; `continuation` are the wrapped rows after it.
  std::vector<Selection> search_row(Line row_index, const Row& row,
                                    std::span<const Row* const> continuation) const;
  void move_active_selection_to_next();
  void move_active_selection_to_prev();
  void unset_active_selection_if_nonexistent();
  bool has_active_in_matches() const;
};

std::u32string decode_utf8(std::string_view text);

}  // namespace korrin::panes

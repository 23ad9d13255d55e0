// One row of grid cells and the operations on its characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "panes/terminal_character.hpp"

namespace korrin::panes {

struct Row {
  // Characters from the left; a wide character is one entry covering two
  // cells. A vector keeps a row's cells contiguous for the printing path.
  std::vector<TerminalCharacter> columns;
  AnsiCode fill_background;  // Absent: none
  bool is_canonical = false;

  Row() = default;
  explicit Row(bool canonical) : is_canonical(canonical) {}
  static Row filled(size_t count, const TerminalCharacter& c, bool canonical) {
    Row r(canonical);
    r.columns.assign(count, c);
    return r;
  }

  size_t width() const {
    if (width_cache_ == NO_CACHE) {
      size_t w = 0;
      for (const auto& c : columns) w += c.width;
      width_cache_ = w;
    }
    return width_cache_;
  }
  size_t len() const { return columns.size(); }
  void forget_width() { width_cache_ = NO_CACHE; }
  void set_width_cache(size_t w) { width_cache_ = w; }
  bool has_width_cache() const { return width_cache_ != NO_CACHE; }

  static Row from_rows(std::vector<Row> rows);
  std::vector<Row> split_to_rows_of_length(size_t width) const;
  void insert_character_at(TerminalCharacter c, size_t x);
  void replace_character_at(TerminalCharacter c, size_t x);
  void replace_and_pad_beginning(size_t x, const TerminalCharacter& c);
  size_t index_of_column(size_t x) const;
  void truncate_at_column(size_t x);
  // Appends the row's characters to a UTF-8 text.
  void append_text(std::string& out) const;
  std::string text() const {
    std::string s;
    append_text(s);
    return s;
  }

  // Word finding for selections.
  std::pair<size_t, size_t> word_indices_around_character_index(size_t k) const;
  std::optional<size_t> word_start_index_of_last_character() const;
  std::optional<size_t> word_end_index_of_first_character() const;
  // Display column of character index i.
  size_t display_column_of_index(size_t i) const;
  // Character index of display column c, the selection's rule.
  size_t character_index_of_display_column(size_t c) const;
  // Width counting every character as at least one cell.
  size_t width_at_least_one_per_character() const;

 private:
  static constexpr size_t NO_CACHE = static_cast<size_t>(-1);
  mutable size_t width_cache_ = NO_CACHE;
};

bool is_word_separator(char32_t c);

}  // namespace korrin::panes

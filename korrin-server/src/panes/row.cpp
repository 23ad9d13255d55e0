#include "panes/row.hpp"

namespace korrin::panes {

Row Row::from_rows(std::vector<Row> rows) {
  if (rows.empty()) return Row(false);
  Row first = std::move(rows.front());
  if (rows.size() == 1) return first;
  size_t total = first.columns.size();
  for (size_t i = 1; i < rows.size(); ++i) total += rows[i].columns.size();
  first.columns.reserve(total);
  for (size_t i = 1; i < rows.size(); ++i) {
    for (auto& c : rows[i].columns) first.columns.push_back(std::move(c));
  }
  first.forget_width();
  return first;
}

std::vector<Row> Row::split_to_rows_of_length(size_t width) const {
  std::vector<Row> pieces;
  if (columns.empty()) {
    pieces.push_back(*this);
    return pieces;
  }
  Row piece(is_canonical);
  piece.fill_background = fill_background;
  size_t piece_width = 0;
  for (const auto& c : columns) {
    if (piece_width + c.width > width && !piece.columns.empty()) {
      piece.set_width_cache(piece_width);
      pieces.push_back(std::move(piece));
      piece = Row(false);
      piece.fill_background = fill_background;
      piece_width = 0;
    }
    piece.columns.push_back(c);
    piece_width += c.width;
  }
  piece.set_width_cache(piece_width);
  pieces.push_back(std::move(piece));
  return pieces;
}

size_t Row::index_of_column(size_t x) const {
  size_t target = x;
  for (size_t i = 0; i < columns.size(); ++i) {
    // Reaching the target from above means the column is the second half
    // of the wide character just passed.
    if (i >= target) break;
    if (columns[i].width == 2 && target > 0) --target;
  }
  return target;
}

void Row::truncate_at_column(size_t x) {
  size_t used = 0;
  size_t keep = 0;
  for (; keep < columns.size(); ++keep) {
    if (used + columns[keep].width > x) break;
    used += columns[keep].width;
  }
  columns.resize(keep);
  set_width_cache(used);
}

void Row::insert_character_at(TerminalCharacter c, size_t x) {
  size_t i = index_of_column(x);
  if (i < columns.size()) {
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(i), std::move(c));
  } else {
    if (i > columns.size()) columns.resize(i, TerminalCharacter::empty());
    columns.push_back(std::move(c));
  }
  forget_width();
}

void Row::replace_character_at(TerminalCharacter c, size_t x) {
  size_t i = index_of_column(x);
  forget_width();
  if (i >= columns.size()) return;
  uint8_t old_width = columns[i].width;
  uint8_t new_width = c.width;
  columns[i] = std::move(c);
  if (old_width > new_width) {
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(i), old_width - new_width,
                   TerminalCharacter::empty());
  }
}

void Row::replace_and_pad_beginning(size_t x, const TerminalCharacter& c) {
  size_t i = index_of_column(x);
  size_t w = i < columns.size() ? columns[i].width : 1;
  std::vector<TerminalCharacter> fresh(x + w, c);
  if (i < columns.size()) {
    fresh.insert(fresh.end(), std::make_move_iterator(columns.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                 std::make_move_iterator(columns.end()));
  }
  columns = std::move(fresh);
  forget_width();
}

void Row::append_text(std::string& out) const {
  for (const auto& c : columns) append_utf8(out, c.character);
}

bool is_word_separator(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\f':
    case U'\r':
    case U' ':
    case U'(':
    case U')':
    case U'<':
    case U'>':
    case U'[':
    case U']':
    case U'{':
    case U'}': return true;
    default: return false;
  }
}

size_t Row::display_column_of_index(size_t i) const {
  size_t col = i;
  for (size_t k = 0; k < i && k < columns.size(); ++k) {
    if (columns[k].width >= 2) col += columns[k].width - 1;
  }
  return col;
}

size_t Row::character_index_of_display_column(size_t c) const {
  size_t k = c;
  for (size_t i = 0; i < columns.size() && i < c && i != k; ++i) {
    if (columns[i].width > 1 && k > 0) --k;
  }
  return k;
}

size_t Row::width_at_least_one_per_character() const {
  size_t w = 0;
  for (const auto& c : columns) w += c.width == 0 ? 1 : c.width;
  return w;
}

std::pair<size_t, size_t> Row::word_indices_around_character_index(size_t k) const {
  size_t end_col = width_at_least_one_per_character();
  for (size_t i = k; i < columns.size(); ++i) {
    if (is_word_separator(columns[i].character)) {
      end_col = display_column_of_index(i);
      break;
    }
  }
  size_t start_col = 0;
  for (size_t i = k; i-- > 0;) {
    if (is_word_separator(columns[i].character)) {
      start_col = display_column_of_index(i + 1);
      break;
    }
  }
  if (end_col == start_col) ++end_col;
  return {start_col, end_col};
}

std::optional<size_t> Row::word_start_index_of_last_character() const {
  for (size_t i = columns.size(); i-- > 0;) {
    if (is_word_separator(columns[i].character)) return display_column_of_index(i + 1);
  }
  return std::nullopt;
}

std::optional<size_t> Row::word_end_index_of_first_character() const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (is_word_separator(columns[i].character)) return display_column_of_index(i);
  }
  return std::nullopt;
}

}  // namespace korrin::panes

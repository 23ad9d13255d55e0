#include <gtest/gtest.h>

#include "panes/row.hpp"

namespace korrin::panes {
namespace {

// A row from text; '#' stands for a wide character.
Row row_of(std::u32string_view text, bool canonical = true) {
  Row r(canonical);
  for (char32_t c : text) r.columns.push_back(TerminalCharacter::of(c == U'#' ? U'中' : c, {}));
  return r;
}

std::u32string chars(const Row& r) {
  std::u32string s;
  for (const auto& c : r.columns) s += c.character == U'中' ? U'#' : c.character;
  return s;
}

TEST(Row, IndexOfColumnAndTruncation) {
  const Row r = row_of(U"a#b#c");  // columns: a=0, #=1-2, b=3, #=4-5, c=6
  struct Case {
    size_t column, index;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {6, 4}, {7, 5}, {9, 7}};
  for (const auto& c : cases) EXPECT_EQ(r.index_of_column(c.column), c.index) << c.column;

  Row t = r;
  t.truncate_at_column(5);
  EXPECT_EQ(chars(t), U"a#b");
  EXPECT_EQ(t.width(), 4u);
}

TEST(Row, SplitKeepsWideCharactersWhole) {
  const auto pieces = row_of(U"aaaa#").split_to_rows_of_length(5);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(chars(pieces[0]), U"aaaa");
  EXPECT_TRUE(pieces[0].is_canonical);
  EXPECT_EQ(chars(pieces[1]), U"#");
  EXPECT_FALSE(pieces[1].is_canonical);
  EXPECT_EQ(Row(false).split_to_rows_of_length(3).size(), 1u);
}

TEST(Row, ReplaceCharacterAtKeepsCellsCovered) {
  Row r = row_of(U"a#b");
  r.replace_character_at(TerminalCharacter::of(U'x', {}), 1);
  EXPECT_EQ(chars(r), U"a xb");
  EXPECT_EQ(r.width(), 4u);
  Row unchanged = row_of(U"ab");
  unchanged.replace_character_at(TerminalCharacter::of(U'x', {}), 5);
  EXPECT_EQ(chars(unchanged), U"ab");
}

TEST(Row, InsertAndPadBeginning) {
  Row r = row_of(U"abc");
  r.insert_character_at(TerminalCharacter::of(U'x', {}), 1);
  EXPECT_EQ(chars(r), U"axbc");
  r.insert_character_at(TerminalCharacter::of(U'y', {}), 6);
  EXPECT_EQ(chars(r), U"axbc  y");
  Row p = row_of(U"ab#cd");
  p.replace_and_pad_beginning(2, TerminalCharacter::of(U'-', {}));
  EXPECT_EQ(chars(p), U"----cd");
}

TEST(Row, FromRowsJoinsAndKeepsFirstFlags) {
  std::vector<Row> rows;
  rows.push_back(row_of(U"ab", false));
  rows.push_back(row_of(U"cd", true));
  Row joined = Row::from_rows(std::move(rows));
  EXPECT_EQ(chars(joined), U"abcd");
  EXPECT_FALSE(joined.is_canonical);
  EXPECT_EQ(joined.width(), 4u);
  EXPECT_FALSE(Row::from_rows({}).is_canonical);
}

}  // namespace
}  // namespace korrin::panes

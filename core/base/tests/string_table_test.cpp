// Tests of the string table: rows, moving and copying rows between tables, and row copies.
#include "core/base/string_table.h"
#include "core/base/join_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A table whose row collection a test can give a slot without a row.
struct OpenTable : CqemStringTable {
  using CqemStringTable::CqemStringTable;
  // Adds a null entry that GetCount still counts, which AddRow does not leave behind even when it
  // fails.
  void AddEmptySlot() { m_rows.Add(nullptr); }
};

// Fills the new row from the left and leaves the remaining strings as created. A failed ASSERT_NE
// ends only this helper, so the calling test goes on without the row.
void AddRow(CqemStringTable& table, std::initializer_list<const char*> cells) {
  CqemStringArray* row = table.AddRow();
  ASSERT_NE(row, nullptr);
  DWORD i = 0;
  // GetAt's answer is used unchecked, so a caller may pass no more cells than the table's current
  // column count.
  for (const char* cell : cells) row->GetAt(i++)->SetText(cell);
}

// The first cell of every row, and each row's string count.
std::vector<std::string> FirstCells(const CqemStringTable& table) {
  std::vector<std::string> cells;
  for (DWORD i = 0; i < table.GetCount(); ++i) {
    const CqemStringArray* row = table.GetAt(i);
    cells.push_back(row ? std::string(row->GetAt(0)->GetText()) + "/" +
                              std::to_string(row->GetCount())
                        : "<none>");
  }
  return cells;
}

TEST(StringTable, RowsHaveTheColumnCountOfTheirTime) {
  CqemStringTable table(5);
  AddRow(table, {"title", "value", "detail"});
  // The new count applies only to rows added from here on; the first row keeps its five strings.
  table.SetColumnCount(2);
  AddRow(table, {"two"});
  EXPECT_EQ(FirstCells(table), (std::vector<std::string>{"title/5", "two/2"}));
  // Column 2 lies beyond the table's present count of 2 but is still found, because the bound is
  // the row's own width.
  EXPECT_STREQ(table.GetCell(0, 2)->GetText(), "detail");
  // Five strings have indexes 0 to 4 and two rows have 0 and 1, so these look-ups are each one
  // past the end and give null.
  EXPECT_EQ(table.GetCell(0, 5), nullptr);
  EXPECT_EQ(table.GetCell(2, 0), nullptr);
  EXPECT_EQ(table.GetAt(2), nullptr);

  table.SetColumnCount(256);
  EXPECT_EQ(table.AddRow(), nullptr) << "a string array holds at most 255 strings";
  EXPECT_EQ(table.GetCount(), 2u) << "and no empty slot is left behind";
  table.DeleteAll();
  EXPECT_EQ(table.GetCount(), 0u);
}

TEST(StringTable, MovingTakesEveryRowInOrderAndEmptiesTheSource) {
  CqemStringTable target(5), source(5);
  AddRow(target, {"t1"});
  AddRow(target, {"t2"});
  for (const char* name : {"s1", "s2", "s3"}) AddRow(source, {name});
  // Taken before the move, to show afterwards that the row object itself changed tables rather
  // than a copy of it.
  const CqemStringArray* second = source.GetAt(1);

  // The answer is 1 although three rows move: it is a status, not a row count.
  EXPECT_EQ(target.Append(source, true), 1u);
  EXPECT_EQ(FirstCells(target), (std::vector<std::string>{"t1/5", "t2/5", "s1/5", "s2/5", "s3/5"}));
  EXPECT_EQ(source.GetCount(), 0u);
  // Two rows were in the target already, so the source's row 1 arrives at index 2 + 1 = 3.
  EXPECT_EQ(target.GetAt(3), second) << "a moved row is the same row";
}

TEST(StringTable, CopyingLeavesIndependentRowsInBothTables) {
  CqemStringTable target(5), source(2);
  AddRow(target, {"t1"});
  AddRow(source, {"s1", "v1"});
  // Gives the source rows of widths 2 and 1, both unlike the target's 5, so a copy that took its
  // width from either table would show.
  source.SetColumnCount(1);
  AddRow(source, {"s2"});

  EXPECT_EQ(target.Append(source, false), QEM_S_OK);
  EXPECT_EQ(FirstCells(target), (std::vector<std::string>{"t1/5", "s1/2", "s2/1"}))
      << "every row keeps its own number of strings";
  EXPECT_EQ(FirstCells(source), (std::vector<std::string>{"s1/2", "s2/1"}));
  source.GetCell(0, 1)->SetText("changed");
  EXPECT_STREQ(target.GetCell(1, 1)->GetText(), "v1");

  CqemStringTable empty(5);
  EXPECT_EQ(target.Append(empty, false), QEM_S_OK);
  EXPECT_EQ(target.Append(empty, true), QEM_S_OK) << "no rows: nothing removed, success";
  EXPECT_EQ(target.GetCount(), 3u);
}

TEST(StringTable, SlotWithoutARowEndsTheAppend) {
  // Both modes take rows one after another and stop at the null slot, keeping what was taken
  // before it.
  for (const bool move : {true, false}) {
    SCOPED_TRACE(move ? "move" : "copy");
    CqemStringTable target(1);
    OpenTable source(1);
    AddRow(source, {"before"});
    source.AddEmptySlot();
    AddRow(source, {"after"});
    EXPECT_EQ(target.Append(source, move), QEM_E_EXCEPTION);
    EXPECT_EQ(FirstCells(target), (std::vector<std::string>{"before/1"}));
    // A move has taken "before", leaving the null slot and "after"; a copy leaves all three
    // entries.
    EXPECT_EQ(source.GetCount(), move ? 2u : 3u) << "the rows not taken stay with the source";
  }
}

TEST(StringTable, AppendingTheTableToItselfChangesNothing) {
  CqemStringTable table(1);
  AddRow(table, {"only"});
  // Without special treatment a move would empty the table it is filling, and a copy would double
  // its rows. Both answer 0 and leave the one row.
  EXPECT_EQ(table.Append(table, true), 0u);
  EXPECT_EQ(table.Append(table, false), 0u);
  EXPECT_EQ(FirstCells(table), (std::vector<std::string>{"only/1"}));
}

TEST(StringArray, AssignMakesAnEqualIndependentCopy) {
  CqemStringArray source(3), target(1);
  // The length is given because the text has a zero byte inside; a copy that stopped at the zero
  // would keep only "a".
  ASSERT_EQ(source.GetAt(0)->SetBytes("a\0b", 3), 1u);
  source.GetAt(2)->SetText("last");
  target.GetAt(0)->SetText("old");

  // The target starts with a different count and old text, so Assign has to replace both the size
  // and the contents.
  EXPECT_EQ(target.Assign(source), QEM_S_OK);
  ASSERT_EQ(target.GetCount(), 3u);
  EXPECT_EQ(target.GetAt(0)->IsEqualBytes("a\0b", 3), QEM_S_OK) << "bytes behind a zero byte too";
  EXPECT_EQ(target.GetAt(1)->GetLength(), 0u);
  EXPECT_STREQ(target.GetAt(2)->GetText(), "last");
  source.GetAt(2)->SetText("changed");
  EXPECT_STREQ(target.GetAt(2)->GetText(), "last");

  CqemStringArray same(2);
  same.GetAt(1)->SetText("kept");
  // An Assign that cleared its target before reading the source would lose "kept" here.
  EXPECT_EQ(same.Assign(same), 0u);
  EXPECT_STREQ(same.GetAt(1)->GetText(), "kept");
}

// The one-line form of a list view's value: lines joined by ", ", a label's value beside it.
TEST(JoinedLines, LinesAndLabelsOnOneLine) {
  struct Case {
    const char* text;
    bool skipBlank;
    const char* joined;
  } cases[] = {
      {"CN = CA\r\nO = Test", false, "CN = CA, O = Test"},
      {"Key ID:\r\n   A7 B0 ", false, "Key ID: A7 B0 "},
      {"Key ID:\r\n   01 02 \r\nIssuer:\r\n   CN = CA\r\n", false, "Key ID: 01 02 , Issuer: CN = CA"},
      {"a\r\n\r\nb", false, "a, , b"},
      {"a\r\n\r\nb\r\n\r\n", true, "a, b"},
      {"", false, ""},
  };
  // A line ending in a colon is followed by a blank instead of ", ", and the next line loses its
  // indent but keeps its trailing blank, hence "01 02 , Issuer". A final line break adds no
  // separator. A blank line inside the text stays as an empty item, "a, , b", unless skipBlank is
  // set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CqemJoinedLines(c.text, c.skipBlank), c.joined);
  }
  CqemString text;
  const std::string lines = "Key ID:\r\n   A7\r\n";
  ASSERT_TRUE(CqemSucceeded(text.SetBytes(lines.data(), static_cast<DWORD>(lines.size()))));
  // Joins in place, shrinking 16 bytes to 10. The check below builds its string from GetLength, so
  // a length left at the old value would fail.
  CqemJoinLines(text);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.GetData()), text.GetLength()), "Key ID: A7");
}

}  // namespace

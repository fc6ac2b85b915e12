// The query plan text: line wrapping, the flag, and a whole plan compared line by line.
#include <gmock/gmock.h>

#include "engine/sql/tests/JoinFixture.h"

using namespace sqltest;

namespace {

// Splits a plan entry at its line breaks and drops them. The piece after the last break is added
// outside the loop, so an entry without breaks gives one piece, and an empty entry gives one empty
// piece.
std::vector<std::string> Pieces(const String& entry) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at; (at = entry.find("\r\n", start)) != String::npos; start = at + 2)
    pieces.push_back(entry.substr(start, at - start));
  pieces.push_back(entry.substr(start));
  return pieces;
}

// The plans expected below depend on this data. Table p has 6 rows and q has 2, which are the row
// counts the plan prints. In q both columns hold 1 in the first row and 2 in the second, so NOT
// (q.y = 2) leaves exactly one row.
class QueryPlanTest : public JoinFixture {
 protected:
  QueryPlanTest() {
    CreateTable("p", {{"id", FIELD_TYPE_INTEGER}, {"name", FIELD_TYPE_STRING, 20}, {"x", FIELD_TYPE_INTEGER}});
    CreateTable("q", {{"x", FIELD_TYPE_INTEGER}, {"y", FIELD_TYPE_INTEGER}});
    Fill("p", 6);
    Fill("q", 2);
  }
  // Puts i % 3 into every integer field, so six rows give 1, 2, 0, 1, 2, 0. String fields are not
  // written. The buffer is reused, hence the clearing before each row.
  void Fill(const String& name, Integer count) {
    TDataCursor c(Dir, false);
    c.SetTableName(name);
    c.OpenCursor();
    std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
    for (Integer i = 1; i <= count; ++i) {
      c.ClearRecord(r.data());
      for (const TFieldDesc& f : c.GetFieldDescs())
        if (f.DataType == FIELD_TYPE_INTEGER) PutIntegerField(*c.GetTable()->GetFieldDesc(f.FieldNo), r.data(), i % 3);
      c.AppendRecord(r.data(), {.Reposition = true});
    }
    c.CloseCursor(true);
  }
  // The flag belongs to the statement, so it has to be set on each new one, and before Prepare,
  // for the plan to be collected. Walk runs the joins, whose entries come after those of the
  // earlier steps.
  std::vector<String> RunPlan(const String& sql) {
    NewStatement().PlanRequested = true;
    Statement->Prepare(sql);
    Walk();
    return Plan();
  }
};

TEST_F(QueryPlanTest, LongEntriesWrapAtBreakCharactersOutsideQuotes) {
  NewStatement().PlanRequested = true;
  Statement->Parse("SELECT * FROM p");
  const String quoted = "'a quoted text, with commas - hyphens and spaces, kept whole'";
  String text = "SELECT id, name, x FROM p WHERE name = " + quoted + " AND x-1 > 0 OR x IN (1,2,3,4,5,6,7) AND " +
                "name <> 'a' AND name <> 'b' AND name <> 'c' AND name <> 'dddddddddd' AND id > 100";
  // At 200 characters or more and at most 80 per piece, the text needs at least three pieces,
  // which is what the count below relies on.
  ASSERT_GE(text.size(), 200u);
  Statement->Query->AddPlanLine(text);
  Statement->Query->AddPlanLine("");
  ASSERT_EQ(Statement->PlanLines.GetCount(), 2);
  const String entry = Statement->PlanLines.Get(0);
  const std::vector<std::string> pieces = Pieces(entry);
  EXPECT_GE(pieces.size(), 3u);
  String joined;
  for (const auto& piece : pieces) {
    EXPECT_LE(piece.size(), 80u) << piece;
    joined += piece;
  }
  // Wrapping only inserts breaks: the blank or hyphen at a break stays at the end of its piece, so
  // joining the pieces gives back the text exactly.
  EXPECT_EQ(joined, text);
  EXPECT_NE(entry.find(quoted), String::npos);
  EXPECT_EQ(Statement->PlanLines.Get(1), "");

  // A piece with no break character before column 80 stays whole.
  Statement->PlanLines.Clear();
  Statement->Query->AddPlanLine(String(90, 'x') + " tail");
  EXPECT_EQ(Statement->PlanLines.Get(0), String(90, 'x') + " tail");
  Statement->PlanLines.Clear();
  // All 100 blanks lie inside quotes and do not count as break characters. The first usable one
  // comes after the closing quote, beyond column 80, so the entry stays on one line.
  Statement->Query->AddPlanLine("'" + String(100, ' ') + "' after");
  EXPECT_EQ(Statement->PlanLines.Get(0), "'" + String(100, ' ') + "' after");
}

TEST_F(QueryPlanTest, NothingIsWrittenWithThePlanFlagOff) {
  // The first check covers the planner's own output, the second a direct call, so the flag has to
  // be tested inside AddPlanLine as well.
  Rows("SELECT * FROM p, q WHERE p.x = q.x AND q.y = 1");
  EXPECT_EQ(Statement->PlanLines.GetCount(), 0);
  Statement->Query->AddPlanLine("text");
  EXPECT_EQ(Statement->PlanLines.GetCount(), 0);
}

TEST_F(QueryPlanTest, TwoTableSelectPlan) {
  // Entries are compared whole, with the wrap breaks written out, so changing any wording can move
  // a break and must be matched here. Empty strings are separate entries that act as blank lines.
  const std::vector<String> expected = {
      "WHERE Clause Execution",
      "----------------------",
      "",
      "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show \r\nzero (0) for any I/O costs",
      "",
      "NOTE: Using a NOT operator will force an optimized condition to be partially-\r\noptimized due to the need "
      "for an additional record scan to remove deleted \r\nrecords",
      "",
      "The expression:",
      "",
      "TEXTSEARCH('word',p.name) = TRUE",
      "",
      "is UN-OPTIMIZED, covers 6 rows or index keys, costs 384 bytes, and will be \r\napplied to the p table (p) "
      "before any joins",
      "",
      "The expression:",
      "",
      "NOT q.y = 2",
      "",
      "is UN-OPTIMIZED, covers 2 rows or index keys, costs 160 bytes, and will be \r\napplied to the q table (q) "
      "before any joins",
      "",
      "Join Ordering",
      "-------------",
      "",
      "The driver table is the p table (p)\r\nThe p table (p) is joined to the q table (q) with the INNER JOIN "
      "expression:\r\n\r\np.x = q.x",
      "",
      "Optimizer will attempt to re-order the joins to a more optimal order",
      "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the \r\noptimizer to leave the joins "
      "in their declared order",
      "",
      // No name holds the word: p, filtered first, brings no rows and stays the driver.
      "The joins are already in optimal order and cannot be optimized any further",
      "",
      "Join Execution",
      "--------------",
      "",
      "Costs ARE NOT being taken into account when executing this join",
      "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the \r\noptimizer to consider "
      "costs when optimizing this join",
      "",
  };
  // The plan prints conditions from the expression tree, not from this text: TEXTSEARCH('word' IN
  // p.name) shows as TEXTSEARCH('word',p.name) = TRUE, and NOT (q.y = 2) loses its parentheses.
  const String sql = "SELECT * FROM p, q WHERE p.x = q.x AND TEXTSEARCH('word' IN p.name) AND NOT (q.y = 2)";
  EXPECT_THAT(RunPlan(sql), ::testing::ElementsAreArray(expected));

  // q, filtered to one row, drives; p has no index on x and is read into a hash.
  const std::vector<String> costs = RunPlan("SELECT * FROM p, q WHERE p.x = q.x AND NOT (q.y = 2) JOINOPTIMIZECOSTS");
  // The last 11 entries are the closing section on costs. The condition appears there as q.x =
  // p.x, turned round from the SQL, because q is now the driver.
  const std::vector<String> tail(costs.end() - 11, costs.end());
  EXPECT_THAT(tail, ::testing::ElementsAre(
                        "Costs ARE being taken into account when executing this join",
                        "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force \r\nthe optimizer "
                        "to stop considering costs when optimizing this join",
                        "", "The expression:", "", "q.x = p.x", "",
                        "is UN-OPTIMIZED and is estimated to cost 384 bytes per candidate row", "",
                        "The p table (p) is read once into a hash of its join values, probed for each \r\nrow of the q "
                        "table (q)",
                        ""));
}

TEST_F(QueryPlanTest, ResultSetGenerationOfAGroupedSelect) {
  NewStatement().PlanRequested = true;
  Statement->Prepare("SELECT x, COUNT(*) FROM p GROUP BY x HAVING COUNT(*) > 1");
  ASSERT_TRUE(Statement->Query->ExecuteSelect());
  EXPECT_THAT(Plan(), ::testing::ElementsAre(
                          "Result Set Generation", "---------------------", "", "Result set will be canned", "",
                          "Result set will consist of one or more grouped rows", "",
                          "Result set will be grouped by the following column(s) using a temporary index:", "", "x",
                          "", "The expression:", "", "COUNT(*) > 1", "",
                          "will be applied to each grouped row in the result set after the result set is \r\ngenerated",
                          "", "Result set will be ordered by the temporary index created for the grouping", ""));

  NewStatement().PlanRequested = true;
  // NOCASE is written after the last column but describes the whole temporary index, and id has no
  // direction, so the plan must show ASC for it. The size check guards the fixed indexes read
  // below.
  Statement->Prepare("SELECT DISTINCT x, id FROM p ORDER BY x DESC, id NOCASE");
  ASSERT_TRUE(Statement->Query->ExecuteSelect());
  const std::vector<String> plan = Plan();
  ASSERT_GE(plan.size(), 14u);
  EXPECT_EQ(plan[5], "Result set will consist of one or more distinct rows");
  EXPECT_EQ(plan[9],
            "Result set will be ordered by the following column(s) using a case-insensitive \r\ntemporary index:");
  EXPECT_EQ(plan[11], "x DESC");
  EXPECT_EQ(plan[12], "id ASC");
}

TEST_F(QueryPlanTest, TargetRowExpressionIsShownOnce) {
  // The second condition needs a row from both tables. It must get a single entry of its own; the
  // join entry also contains it, but as part of a longer string, which the equality count does not
  // match.
  const std::vector<String> plan = RunPlan("SELECT * FROM p JOIN q ON p.x = q.x AND p.id + q.y > 0");
  EXPECT_EQ(std::count(plan.begin(), plan.end(), String("p.id + q.y > 0")), 1);
  const auto at = std::find(plan.begin(), plan.end(), String("p.id + q.y > 0"));
  // Guards the look-ahead. An expression sits between blank entries, so its heading is two entries
  // before it and its verdict two after.
  ASSERT_LT(at + 3, plan.end());
  EXPECT_EQ(at[2], "is UN-OPTIMIZED");
  EXPECT_EQ(at[-2], "The expression:");
  EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [](const String& l) {
    return l.find("with the INNER JOIN expression:\r\n\r\np.x = q.x AND p.id + q.y > 0") != String::npos;
  }));
}

}  // namespace

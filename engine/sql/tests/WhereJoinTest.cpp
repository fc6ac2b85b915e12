// The WHERE split, the join tree and its refusals, join ordering, repeated execution.
#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>

#include "engine/sql/Join.h"
#include "engine/sql/tests/JoinFixture.h"

using namespace sqltest;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Rows for a test table, the same on each run. With seed 1 and spread 6, row 0 is 1, 1, 1 and row
// 1 is 2, 0, 2. The small ranges make values repeat, so a join finds several partners for a row.
TTableRows Generated(Integer count, Integer seed, Integer spread) {
  TTableRows t;
  for (Integer i = 0; i < count; ++i)
    t.Rows.push_back({(i * 7 + seed) % spread, (i * 3 + seed) % 4, (i + seed) % 5});
  return t;
}

// Compared without the breaks the plan's wrapping inserts.
bool Has(const std::vector<String>& plan, const String& line) {
  return std::any_of(plan.begin(), plan.end(), [&](const String& entry) {
    String joined = entry;
    for (size_t at; (at = joined.find("\r\n")) != String::npos;) joined.erase(at, 2);
    return joined == line;
  });
}

// Three small tables of different sizes. The 12 rows of a and the 10 of b are also expected by
// number in the tests below.
class WhereJoinTest : public JoinFixture {
 protected:
  WhereJoinTest() {
    MakeTable("a", Generated(12, 1, 6), {"x"});
    MakeTable("b", Generated(10, 2, 6), {"x", "y"});
    MakeTable("c", Generated(8, 3, 6));
  }

  // Where the WHERE conditions went, and the joins in join order.
  static std::string Layout(const TDataQuery& q) {
    // Gives text such as "where[a.z = 5] scan[-] a>b:1 a.x = b.y": source, target, join kind and
    // the condition, if there is one. A dash stands for no expression. The expected texts use kind
    // 0 for a join without a condition, 1 for inner and 2 for left outer, so renumbering the enum
    // breaks them.
    std::ostringstream s;
    s << "where[" << TreeText(q.Where) << "] scan[" << TreeText(q.ScanExpression) << "]";
    // Each table lists the joins it is the source of, so a re-rooted tree prints differently.
    for (const auto& t : q.FromTables)
      for (const auto& j : t->Joins)
        s << " " << j->Source->CorrelationName << ">" << j->Target->CorrelationName << ":" << int(j->Kind)
          << (j->Condition ? " " + TreeText(j->Condition) : std::string());
    return s.str();
  }
  static std::string Order(const TDataQuery& q) {
    std::string s;
    for (const auto& t : q.FromTables) s += t->CorrelationName;
    return s;
  }
};

TEST_F(WhereJoinTest, WhereConditionsLandWhereTheyAreAnswered) {
  // A comparison of plain columns of two tables becomes the join's condition, turned so that the
  // source stands on the left: b.y > a.x becomes a.x < b.y. Conditions on one table stay in where,
  // even when written in an inner join's ON. An OR, a NOT or arithmetic across two tables goes to
  // the scan expression. So does a WHERE comparison between the tables of an outer join, since as
  // part of the join condition it would keep unmatched rows that WHERE has to drop.
  const struct {
    const char* Sql;
    const char* Layout;
  } cases[] = {
      {"SELECT * FROM a, b WHERE a.x = b.y AND a.z = 5", "where[a.z = 5] scan[-] a>b:1 a.x = b.y"},
      {"SELECT * FROM a, b WHERE b.y > a.x", "where[-] scan[-] a>b:1 a.x < b.y"},
      {"SELECT * FROM a, b WHERE a.x = b.y OR a.z = 5", "where[-] scan[a.x = b.y OR a.z = 5] a>b:0"},
      {"SELECT * FROM a, b WHERE a.x + b.y > 3", "where[-] scan[a.x + b.y > 3] a>b:0"},
      {"SELECT * FROM a, b WHERE NOT (a.x = b.y)", "where[-] scan[NOT a.x = b.y] a>b:0"},
      {"SELECT * FROM a, b WHERE a.x = b.y + 1", "where[-] scan[a.x = b.y + 1] a>b:0"},
      {"SELECT * FROM a, b WHERE 5 < a.z AND b.x = ABS(b.x)", "where[a.z > 5 AND b.x = ABS(b.x)] scan[-] a>b:0"},
      {"SELECT * FROM a, b, c WHERE a.x = b.x AND b.y = c.y", "where[-] scan[-] a>b:1 a.x = b.x b>c:1 b.y = c.y"},
      {"SELECT * FROM a LEFT OUTER JOIN b ON a.x = b.x WHERE b.y = 2", "where[b.y = 2] scan[-] a>b:2 a.x = b.x"},
      {"SELECT * FROM a LEFT OUTER JOIN b ON a.x = b.x WHERE a.y = b.y",
       "where[-] scan[a.y = b.y] a>b:2 a.x = b.x"},
      {"SELECT * FROM a JOIN b ON a.x = b.x AND a.y = 1", "where[a.y = 1] scan[-] a>b:1 a.x = b.x"},
      {"SELECT * FROM a WHERE 1 = 0", "where[1 = 0] scan[-]"},
  };
  for (const auto& c : cases) {
    NewStatement().Prepare(c.Sql);
    EXPECT_EQ(Layout(*Statement->Query), c.Layout) << c.Sql;
  }
  NewStatement().Prepare("SELECT * FROM a, b WHERE a.x = b.y");
  // The only condition became the join's, so the query counts as having no WHERE.
  EXPECT_FALSE(Statement->Query->HasWhere);
}

TEST_F(WhereJoinTest, OnlyJoinConditionsWriteNoWhereSection) {
  NewStatement().PlanRequested = true;
  Statement->Prepare("SELECT * FROM a, b WHERE a.x = b.x");
  Walk();
  EXPECT_THAT(Plan(), Not(Contains(String("WHERE Clause Execution"))));
  EXPECT_THAT(Plan(), Contains(String("Join Ordering")));
}

TEST_F(WhereJoinTest, OuterJoinTargetConditionsApplyAfterTheJoin) {
  NewStatement().PlanRequested = true;
  Statement->Prepare("SELECT * FROM a LEFT OUTER JOIN b ON a.x = b.x WHERE b.y = 2");
  TDataQuery& q = *Statement->Query;
  q.PrepareCandidateRows();
  TSourceTable* b = q.FindSourceTable("b");
  // With a filter on b instead, an a row whose partners have another y would look unmatched and
  // stay in the result with nulls for b. So b gets no filter and the condition waits until after
  // the join.
  EXPECT_EQ(b->Cursor->GetFilterCount(), 0);
  EXPECT_EQ(TreeText(q.PostJoinExpression), "b.y = 2");
  EXPECT_TRUE(Has(Plan(),
                  "will be applied to each candidate row in the result set as the result set is generated due to "
                  "the b table (b) being the target of an OUTER join"));
}

TEST_F(WhereJoinTest, UnoptimizedConditionsFilterTheirTableBeforeTheJoins) {
  // With an optimized filter on another table or without one: the join steps over fewer rows
  // and its order weighs the rows each table brings.
  for (const char* sql : {"SELECT * FROM a, b WHERE a.x = b.x AND b.x = 3 AND a.y + 0 > 1",
                          "SELECT * FROM a, b WHERE a.x = b.x AND a.y + 0 > 1"}) {
    NewStatement().PlanRequested = true;
    Statement->Prepare(sql);
    TDataQuery& q = *Statement->Query;
    q.PrepareCandidateRows();
    EXPECT_EQ(q.FindSourceTable("a")->Cursor->GetFilterCount(), 1) << sql;
    EXPECT_EQ(q.PostJoinExpression, nullptr) << sql;
    EXPECT_THAT(Plan(), Contains(HasSubstr("to the a table (a) before any joins"))) << sql;
  }
  // Statement is still the loop's second one, which has no condition on b alone.
  EXPECT_EQ(Statement->Query->FindSourceTable("b")->Cursor->GetFilterCount(), 0);
}

TEST_F(WhereJoinTest, FalseConstantConditionGivesNoCandidates) {
  EXPECT_TRUE(Rows("SELECT * FROM a WHERE 1 = 0").empty());
  EXPECT_TRUE(Rows("SELECT * FROM a, b WHERE 1 = 0 AND a.x = b.x").empty());
  EXPECT_EQ(Rows("SELECT * FROM a WHERE 1 = 1").size(), 12u);
}

TEST_F(WhereJoinTest, JoinTreesAreBuiltAndRerooted) {
  NewStatement().Prepare("SELECT * FROM a, b");
  String text;
  Statement->Query->GetJoinPlanText(text);
  EXPECT_EQ(text, "The driver table is the a table (a)\r\nThe a table (a) is joined to the b table (b) with a CARTESIAN JOIN");

  NewStatement().Prepare("SELECT * FROM a RIGHT OUTER JOIN b ON a.x = b.y");
  EXPECT_EQ(Order(*Statement->Query), "ba");
  // The right outer join turns around: b drives, the kind becomes left outer and the condition's
  // sides swap.
  EXPECT_EQ(Layout(*Statement->Query), "where[-] scan[-] b>a:2 b.y = a.x");

  NewStatement().Prepare("SELECT * FROM a RIGHT OUTER JOIN b ON a.x = b.y WHERE a.z = 1");
  EXPECT_EQ(Order(*Statement->Query), "ba");
}

TEST_F(WhereJoinTest, JoinTreeRefusals) {
  // The position is where the refused name or operand starts. A right outer join would make b the
  // driver of an UPDATE that changes a. In the second case b is reached from both a and c, in the
  // third ON compares b with a constant only, and in the last c is named before it has been
  // joined.
  const struct {
    const char* Sql;
    TSqlError Error;
  } cases[] = {
      {"UPDATE a SET z = 1 FROM a RIGHT OUTER JOIN b ON a.x = b.y",
       {"b table cannot be the target of a RIGHT OUTER JOIN in UPDATE SQL statement", 1, 44}},
      {"SELECT * FROM a, c LEFT OUTER JOIN b ON a.x = b.y WHERE c.z = b.z",
       {"Table correlation name b is the target of multiple join conditions in the WHERE or JOIN clause in SELECT "
        "SQL statement",
        1, 36}},
      {"SELECT * FROM a JOIN b ON b.x = 1", {"JOIN clause expression for table b is invalid in SELECT SQL statement", 1, 33}},
      {"SELECT * FROM a JOIN b ON b.x = c.x JOIN c ON b.y = c.y",
       {"Table correlation name c in JOIN clause expression is invalid in SELECT SQL statement", 1, 33}},
  };
  for (const auto& c : cases) EXPECT_EQ(PrepareError(c.Sql), c.Error) << c.Sql;
}

TEST_F(WhereJoinTest, ChangesKeepTheirTableAsDriver) {
  // A SELECT moves the earlier table behind the later one...
  NewStatement().Prepare("SELECT * FROM a, b, c WHERE b.x = c.x AND a.y = c.y");
  // The first condition joins b to c and the second hangs a under c, which leaves b as the driver.
  EXPECT_EQ(Layout(*Statement->Query), "where[-] scan[-] b>c:1 b.x = c.x c>a:1 c.y = a.y");
  EXPECT_EQ(Order(*Statement->Query), "bca");
  std::vector<std::string> select = Walk();
  // ... an UPDATE may not give its table's place away: the later table's own tree turns around.
  NewStatement().Prepare("UPDATE a SET z = 1 FROM a, b, c WHERE b.x = c.x AND a.y = c.y");
  EXPECT_EQ(Layout(*Statement->Query), "where[-] scan[-] a>c:1 a.y = c.y c>b:1 c.x = b.x");
  EXPECT_EQ(Order(*Statement->Query), "acb");
  std::vector<std::string> update = Walk();
  // Different drivers give the rows in different orders, so the two results are compared sorted.
  std::sort(select.begin(), select.end());
  std::sort(update.begin(), update.end());
  EXPECT_EQ(update, select);
  // Two empty results would be equal as well, so the test makes sure there are rows.
  EXPECT_FALSE(select.empty());

  // Rows gives the rows the DELETE picks without removing them, as the SELECT that follows still
  // finds the same ones: those Generated makes for i = 2 and i = 8.
  const std::vector<std::string> deleted = Rows("DELETE FROM a WHERE a.x = 3");
  EXPECT_EQ(deleted, Rows("SELECT * FROM a WHERE a.x = 3"));
  EXPECT_FALSE(deleted.empty());
}

TEST_F(WhereJoinTest, StatementFrameAndTablesInvolved) {
  NewStatement().PlanRequested = true;
  Statement->Prepare("SELECT * FROM a, b x EXCLUSIVE WHERE a.x = x.x   ");
  TDataQuery& q = *Statement->Query;
  // The sections are written directly, without executing, so the row count and the time are set by
  // hand. The statement's trailing spaces are gone in the plan, and b is listed with its
  // correlation name x.
  q.WriteStatementOpening();
  q.WriteTablesInvolved();
  q.RowsAffected = 3;
  q.ExecutionTime = 0.5;
  q.WriteStatementClosing();
  const String equalRule(80, '=');
  EXPECT_THAT(Plan(), ElementsAreArray(std::vector<String>{
                          equalRule, "SQL statement (Executed with 4.26 Build 3)", equalRule, "",
                          "SELECT * FROM a, b x EXCLUSIVE WHERE a.x = x.x", "", "Tables Involved", "---------------", "",
                          "a (a) table opened shared, has 12 rows", "b (x) table opened exclusive, has 10 rows", "",
                          equalRule, ">>>>> 3 rows affected in 0.5 seconds", equalRule}));
}

// c has 4 rows against 40 in a and b, which gives the optimizer a reason to start from c.
class JoinOrderTest : public JoinFixture {
 protected:
  JoinOrderTest() {
    MakeTable("a", Generated(40, 1, 8));
    MakeTable("b", Generated(40, 2, 8));
    MakeTable("c", Generated(4, 3, 8));
  }
  std::vector<String> RunPlan(const String& sql) {
    NewStatement().PlanRequested = true;
    Statement->Prepare(sql);
    Walk();
    return Plan();
  }
  String Driver() const { return Statement->Query->GetDriverTable()->CorrelationName; }
};

TEST_F(JoinOrderTest, SmallInnerJoinTargetBecomesTheDriver) {
  // The walk in declared order is the reference: reordering may change the sequence of the rows
  // but not the rows.
  const std::vector<std::string> declared = Rows("SELECT * FROM a, b, c WHERE a.x = b.x AND b.y = c.y NOJOINOPTIMIZE");
  std::vector<String> plan = RunPlan("SELECT * FROM a, b, c WHERE a.x = b.x AND b.y = c.y");
  EXPECT_EQ(Driver(), "c");
  ASSERT_TRUE(Has(plan, "Optimized Join Ordering"));
  const auto at = std::find(plan.begin(), plan.end(), String("Optimized Join Ordering"));
  // at[3] is read next, so the plan must reach that far. The iterator points into plan and is no
  // longer valid once plan is assigned again below.
  ASSERT_GT(plan.end() - at, 3);
  EXPECT_EQ(at[3],
            "The driver table is the c table (c)\r\n"
            "The c table (c) is joined to the b table (b) with the INNER JOIN expression:\r\n\r\n"
            "c.y = b.y\r\n"
            "The b table (b) is joined to the a table (a) with the INNER JOIN expression:\r\n\r\n"
            "b.x = a.x");
  std::vector<std::string> optimized = Walk();
  std::vector<std::string> expected = declared;
  std::sort(optimized.begin(), optimized.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(optimized, expected);
  EXPECT_FALSE(expected.empty());

  plan = RunPlan("SELECT * FROM a, b, c WHERE a.x = b.x AND b.y = c.y NOJOINOPTIMIZE");
  EXPECT_EQ(Driver(), "a");
  EXPECT_TRUE(
      Has(plan, "The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE clause"));
  EXPECT_FALSE(Has(plan, "Optimizer will attempt to re-order the joins to a more optimal order"));
}

TEST_F(JoinOrderTest, ChangesThatBreakAJoinConditionAreUndone) {
  // c's condition needs both a and b. With c as the driver it could not be tested at the first
  // join, as one of the two is not read yet, so the order stays as declared although c is the
  // smallest table.
  std::vector<String> plan = RunPlan("SELECT * FROM a JOIN b ON a.x = b.x JOIN c ON b.y = c.y AND a.z = c.z");
  EXPECT_EQ(Driver(), "a");
  EXPECT_EQ(Statement->Query->FromTables[1]->CorrelationName, "b");
  EXPECT_TRUE(Has(plan, "The joins are already in optimal order and cannot be optimized any further"));
  EXPECT_TRUE(Has(plan, "Optimizer will attempt to re-order the joins to a more optimal order"));
  // Both rounds of re-rooting leave every condition as written.
  String text;
  Statement->Query->GetJoinPlanText(text);
  EXPECT_THAT(text, HasSubstr("b.y = c.y AND a.z = c.z"));

  // A row expression stops the optimizer.
  plan = RunPlan("SELECT * FROM a JOIN b ON a.x = b.x JOIN c ON b.y = c.y AND a.z + c.z > 0");
  EXPECT_EQ(Driver(), "a");
  EXPECT_TRUE(Has(plan, "The joins are already in optimal order and cannot be optimized any further"));
}

TEST_F(JoinOrderTest, RepeatedExecutionReinstallsFiltersFromWhereTheLastRunLeft) {
  NewStatement().PlanRequested = true;
  Statement->Prepare("SELECT * FROM a, b, c WHERE a.x = b.x AND b.y = c.y AND a.z = ?");
  TExpToken* param = Statement->Params.at(0);
  // Gives the parameter a value and walks the same prepared statement again. param belongs to that
  // statement, so NewStatement must not be called between runs.
  auto run = [&](Integer value) {
    param->DataType = FIELD_TYPE_INTEGER;
    param->SetDataSize(4);
    param->SetValueInteger(value);
    param->IsNull = false;
    // Cleared so that Plan holds the last run's lines only; the counts of 1 below depend on it.
    Statement->PlanLines.Clear();
    std::vector<std::string> rows = Walk();
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  const std::vector<std::string> first = run(1);
  EXPECT_EQ(Driver(), "c");
  // This run starts from the tree the first one reordered, with c already the driver.
  const std::vector<std::string> second = run(2);
  EXPECT_EQ(Driver(), "c");
  // Going back to 1 shows that the filter for 2 is gone; the next check makes sure the value
  // matters at all.
  EXPECT_EQ(run(1), first);
  EXPECT_NE(first, second);
  // After three runs, filters added without removing the old ones would have piled up.
  for (const auto& t : Statement->Query->FromTables) EXPECT_LE(t->Cursor->GetFilterCount(), 2) << t->CorrelationName;
  // A target's row expression line and the join filter lines come again on each run.
  const std::vector<String> plan = Plan();
  EXPECT_EQ(std::count(plan.begin(), plan.end(), String("Join Execution")), 1);
  EXPECT_EQ(std::count(plan.begin(), plan.end(), String("c.y = b.y")), 1);
}

}  // namespace

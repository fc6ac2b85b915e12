// Statements whose answers random comparisons once found wrong: NOT and OR over a comparison of two
// tables, texts of an outer join's empty row, CAST to a shorter text, MIN and MAX of computed texts.
#include <gmock/gmock.h>

#include "engine/sql/tests/JoinFixture.h"

using namespace sqltest;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

class StatementAnswersTest : public JoinFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  void SetUp() override {
    // The base SetUp comes first, since with a live server it switches Dir, and the statements
    // below must be made on the directory it leaves.
    JoinFixture::SetUp();
    // Through dept the employees meet lvl 1, 2, 2, 3 and 3 in id order, against grades 2, 1, 3, 2
    // and 4. Employees 1 and 5 have no boss, so a self join on boss leaves them unmatched.
    Run("CREATE TABLE emp (id INTEGER, name VARCHAR(20), dept INTEGER, grade INTEGER, boss INTEGER, "
        "salary INTEGER, hired DATE, active BOOLEAN)");
    Run("INSERT INTO emp VALUES (1, 'Baker', 1, 2, NULL, 69000, '2002-03-04', FALSE)");
    Run("INSERT INTO emp VALUES (2, 'Adams', 2, 1, 1, 52000, '1999-11-30', TRUE)");
    Run("INSERT INTO emp VALUES (3, 'Clark', 2, 3, 1, 61000, '2010-01-15', TRUE)");
    Run("INSERT INTO emp VALUES (4, 'Davis', 3, 2, 2, 47000, '2015-06-01', FALSE)");
    Run("INSERT INTO emp VALUES (5, 'Evans', 3, 4, NULL, 75000, '2020-09-09', TRUE)");
    Run("CREATE TABLE dept (id INTEGER, lvl INTEGER)");
    for (const char* row : {"1, 1", "2, 2", "3, 3"}) Run(String("INSERT INTO dept VALUES (") + row + ")");
    Run("CREATE TABLE asg (id INTEGER, role VARCHAR(10))");
    for (const char* row : {"1, 'Dev'", "2, 'Ops'", "3, 'Tester'", "4, 'Pm'"})
      Run(String("INSERT INTO asg VALUES (") + row + ")");
    // Ops and Pm have no tag here, and the NULL tag equals no role, so an outer join leaves asg
    // rows 2 and 4 unmatched.
    Run("CREATE TABLE tags (tag VARCHAR(10))");
    for (const char* row : {"'Dev'", "NULL", "'Tester'"}) Run(String("INSERT INTO tags VALUES (") + row + ")");
  }
  // Each call replaces the fixture's statement, so a result must be read before the next Run, as
  // Select does.
  void Run(const String& sql) {
    NewStatement().Prepare(sql);
    ExecuteStatement();
  }
  std::vector<std::string> Select(const String& sql) {
    Run(sql);
    return ResultRows();
  }
};

SQL_TEST_MODES(StatementAnswersTest);

TEST_P(StatementAnswersTest, NotAndOrOverTwoTablesKeepTheirMeaning) {
  const String from = "SELECT a.id FROM emp a JOIN dept b ON a.dept = b.id WHERE ";
  const struct {
    const char* Where;
    std::vector<std::string> Ids;
  } cases[] = {
      // grade > lvl holds for 1, 3 and 5.
      {"a.grade > b.lvl", {"1", "3", "5"}},
      {"NOT (NOT (a.grade > b.lvl))", {"1", "3", "5"}},
      {"b.lvl = 1 OR NOT (a.grade > b.lvl)", {"1", "2", "4"}},
      {"NOT (NOT (a.grade > b.lvl) AND b.lvl = 2)", {"1", "3", "4", "5"}},
      {"NOT (a.grade > b.lvl) AND b.lvl = 3", {"4"}},
      {"NOT (a.grade > b.lvl OR a.id = 1)", {"2", "4"}},
  };
  // In the fourth case the inner NOT holds for 2 and 4; of these only 2 has lvl 2, so the outer
  // NOT leaves 1, 3, 4 and 5.
  for (const auto& c : cases)
    EXPECT_THAT(Select(from + c.Where + " ORDER BY a.id"), ::testing::ElementsAreArray(c.Ids)) << c.Where;
  EXPECT_THAT(Select("SELECT COUNT(*) FROM emp a JOIN dept b ON a.dept = b.id WHERE b.lvl = 1 OR NOT (a.grade > b.lvl)"),
              ElementsAre("3"));
}

TEST_P(StatementAnswersTest, OuterJoinRowsWithoutAMatchHoldEmptyTexts) {
  EXPECT_THAT(Select("SELECT a.id, b.name + '#' FROM emp a LEFT JOIN emp b ON a.boss = b.id"),
              UnorderedElementsAre("1|#", "2|Baker#", "3|Baker#", "4|Adams#", "5|#"));
  // An empty text sorts before 'S', so the unmatched rows 2 and 4 answer True; only 'Tester' is
  // greater.
  EXPECT_THAT(Select("SELECT a.id, b.tag <= 'S' FROM asg a LEFT OUTER JOIN tags b ON a.role = b.tag"),
              UnorderedElementsAre("1|True", "2|True", "3|False", "4|True"));
  EXPECT_THAT(Select("SELECT a.id FROM asg a LEFT OUTER JOIN tags b ON a.role = b.tag WHERE b.tag < 'E'"),
              UnorderedElementsAre("1", "2", "4"));
  // Rows 2 and 4 give the same '#', which DISTINCT returns once and the grouping below counts as
  // 2.
  EXPECT_THAT(Select("SELECT DISTINCT b.tag + '#' FROM asg a LEFT OUTER JOIN tags b ON a.role = b.tag"),
              UnorderedElementsAre("#", "Dev#", "Tester#"));
  EXPECT_THAT(Select("SELECT b.tag + '#' AS k, COUNT(*) FROM asg a LEFT OUTER JOIN tags b ON a.role = b.tag "
                     "GROUP BY k"),
              UnorderedElementsAre("#|2", "Dev#|1", "Tester#|1"));
  EXPECT_THAT(Select("SELECT b.id, a.tag + '#' FROM tags a RIGHT OUTER JOIN asg b ON a.tag = b.role"),
              UnorderedElementsAre("1|Dev#", "2|#", "3|Tester#", "4|#"));
  // Row 1 has no boss, so its key is just 'Baker', which sorts between 'AdamsDavis' and
  // 'BakerAdams'.
  EXPECT_THAT(Select("SELECT a.id, b.name + a.name AS k FROM emp a LEFT JOIN emp b ON a.boss = b.id ORDER BY k, a.id"),
              ElementsAre("4|AdamsDavis", "1|Baker", "2|BakerAdams", "3|BakerClark", "5|Evans"));
}

TEST_P(StatementAnswersTest, CastToAShorterTextCutsTheText) {
  EXPECT_THAT(Select("SELECT CAST(salary AS VARCHAR(2)), CAST(hired AS VARCHAR(4)), CAST(active AS VARCHAR(3)) "
                     "FROM emp WHERE id = 1"),
              ElementsAre("69|2002|Fal"));
  Run("CREATE TABLE typed (s SMALLINT, w WORD, l LARGEINT, t TIME, ts TIMESTAMP, f FLOAT)");
  Run("INSERT INTO typed VALUES (-12345, 54321, 9876543210, '13:05:07', '2024-05-06 07:08', 2.75)");
  // The text is cut, not rounded: 2.75 in three characters is 2.7, and the sign of -12345 takes
  // one of its three.
  EXPECT_THAT(Select("SELECT CAST(s AS CHAR(3)), CAST(w AS VARCHAR(3)), CAST(l AS VARCHAR(4)), "
                     "CAST(t AS VARCHAR(2)), CAST(ts AS CHAR(7)), CAST(f AS VARCHAR(3)) FROM typed"),
              ElementsAre("-12|543|9876|13|2024-05|2.7"));
  // Long enough: the whole text.
  EXPECT_THAT(Select("SELECT CAST(s AS VARCHAR(6)), CAST(active AS VARCHAR(5)) FROM typed, emp WHERE emp.id = 2"),
              ElementsAre("-12345|True"));
}

TEST_P(StatementAnswersTest, MinAndMaxOfComputedTextsSkipNulls) {
  // The NULL tag stays null when added to itself, so COUNT of the expression sees two rows where
  // COUNT(*) sees three.
  EXPECT_THAT(Select("SELECT MIN(tag + tag), MAX(tag + tag), COUNT(tag + tag), COUNT(*) FROM tags"),
              ElementsAre("DevDev|TesterTester|2|3"));
  // The unmatched rows must not take part: an empty text would sort before 'Dev' and become the
  // minimum.
  EXPECT_THAT(Select("SELECT MIN(b.tag + '') FROM asg a LEFT OUTER JOIN tags b ON a.role = b.tag"),
              ElementsAre("Dev"));
}

}  // namespace

// TEXTSEARCH and TEXTOCCURS in statements give the table cursor's own answers, through its text
// index and record by record.
#include <gmock/gmock.h>

#include <set>

#include "engine/core/DataEngine.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ScopeExit.h"
#include "engine/sql/tests/JoinFixture.h"

using namespace sqltest;
using ::testing::ElementsAre;

namespace {

// Two tables hold the same four rows, one with a text index and one without, so that each
// condition can be answered both ways and must come out the same. The constructor fills them,
// before SetUp can switch Dir to a server.
class SqlTextSearchTest : public JoinFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  SqlTextSearchTest() {
    Run("CREATE TABLE indexed (id INTEGER, title VARCHAR(40), notes MEMO, TEXT INDEX (title, notes))");
    Run("CREATE TABLE plain (id INTEGER, title VARCHAR(40), notes MEMO)");
    for (const char* table : {"indexed", "plain"}) {
      const String into = String("INSERT INTO ") + table + " (id, title, notes) VALUES ";
      Run(into + "(1, 'Red green', 'green grey green')");
      Run(into + "(2, 'red blue', 'grey')");
      // Rows 3 and 4 each hold one null text, which the tests expect to behave as a text without
      // words.
      Run(into + "(3, 'the green', NULL)");
      Run(into + "(4, NULL, 'blue red')");
    }
  }

  void Run(const String& sql) {
    NewStatement().Prepare(sql);
    ExecuteStatement();
  }
  // The set ignores order, so the queries need no ORDER BY.
  std::set<Integer> Ids(const String& sql) {
    Run(sql);
    std::set<Integer> ids;
    for (const std::string& row : ResultRows()) ids.insert(std::stoi(row));
    return ids;
  }
  // The records a filter of the table's own cursor keeps.
  std::set<Integer> CursorFiltered(const String& table, const String& condition) {
    TDataCursor c(Dir, false);
    c.SetTableName(table);
    c.OpenCursor();
    TFilter* f = c.AddFilter(nullptr, condition, {.Estimate = true});
    c.ActivateFilter(f);
    std::set<Integer> ids;
    std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) ids.insert(std::stoi(FieldText(c, r.data(), 1)));
    c.CloseCursor(false);
    return ids;
  }
};

SQL_TEST_MODES(SqlTextSearchTest);

// Every search word counts: 'red green' keeps row 1 but not 'red blue' in row 2. Yet 'the RED'
// keeps rows 1 and 2, which have no 'the', so that word is passed over and case does not matter.
// TEXTOCCURS adds up all words that fit the pattern: 'green grey green' gives 3 for 'gre*'.
TEST_P(SqlTextSearchTest, WhereAgreesWithTheCursorFilter) {
  const struct {
    const char* Condition;
    std::set<Integer> Ids;
  } cases[] = {
      {"TEXTSEARCH('red green' IN title)", {1}},
      {"TEXTSEARCH('the RED' IN title)", {1, 2}},
      {"TEXTSEARCH('gr*' IN notes)", {1, 2}},
      {"TEXTSEARCH('red' IN title) AND NOT TEXTSEARCH('blue' IN title)", {1}},
      {"TEXTSEARCH('red' IN title) OR TEXTSEARCH('red' IN notes)", {1, 2, 4}},
      {"TEXTOCCURS('gre*' IN notes) = 3", {1}},
      {"TEXTOCCURS('green' IN title) > 0", {1, 3}},
      {"TEXTSEARCH('purple' IN title)", {}},
  };
  for (const char* table : {"indexed", "plain"})
    for (const auto& c : cases) {
      const String where = String(" FROM ") + table + " WHERE " + c.Condition;
      EXPECT_EQ(CursorFiltered(table, c.Condition), c.Ids) << table << ": " << c.Condition;
      EXPECT_EQ(Ids("SELECT id" + where), c.Ids) << table << ": " << c.Condition;
      // Canned: the condition becomes the table's filter or is tested row by row.
      EXPECT_EQ(Ids("SELECT DISTINCT id" + where), c.Ids) << table << ": " << c.Condition;
    }
}

TEST_P(SqlTextSearchTest, SelectItemsAndJoins) {
  for (const char* table : {"indexed", "plain"}) {
    // A null text gives a plain answer, not a null one: the title of row 4 gives False and the
    // notes of row 3 give 0.
    Run(String("SELECT id, TEXTSEARCH('red' IN title), TEXTOCCURS('gre*' IN notes) FROM ") + table + " ORDER BY id");
    EXPECT_THAT(ResultRows(), ElementsAre("1|True|3", "2|True|1", "3|False|0", "4|False|0")) << table;
  }
  // Titles with 'green' are in rows 1 and 3, notes with 'grey' in rows 1 and 2, so only row 1
  // passes both the indexed table's condition and the plain table's.
  EXPECT_EQ(Ids("SELECT i.id FROM indexed i, plain p WHERE i.id = p.id AND TEXTSEARCH('green' IN i.title) AND "
                "TEXTSEARCH('grey' IN p.notes)"),
            (std::set<Integer>{1}));
}

// The hook belongs to the engine that evaluates: a server's engine has hooks of its own.
SQL_LOCAL_TEST(SqlTextSearchTest, RecordTextsPassTheEnginesTextFilterAsTheIndexDoes) {
  // The hook spells one word another way: the index and the record's own text must agree.
  Engine()->SetOnTextIndexFilter([](const String&, const String&, String& text) {
    // Each replacement shortens the text by one character, so searching again from the same place
    // comes to an end.
    for (size_t at = text.find("colour"); at != String::npos; at = text.find("colour", at)) text.replace(at, 6, "color");
  });
  // The hook is set on the engine, not on a statement, so it is cleared on leaving the test, also
  // when an exception ends it early.
  TScopeExit unhook([] { Engine()->SetOnTextIndexFilter(nullptr); });
  for (const char* table : {"hooked", "hookedplain"}) {
    Run(String("CREATE TABLE ") + table + " (id INTEGER, title VARCHAR(40)" +
        (String(table) == "hooked" ? ", TEXT INDEX (title))" : ")"));
    for (const char* row : {"1, 'colour red'", "2, 'color blue colour'", "3, 'grey'"})
      Run(String("INSERT INTO ") + table + " VALUES (" + row + ")");
  }
  for (const char* table : {"hooked", "hookedplain"}) {
    for (const char* condition : {"TEXTSEARCH('color' IN title)", "TEXTOCCURS('color' IN title) > 0"}) {
      // Row 1 was inserted as 'colour red', so 'color' finds it only if the hook has been applied
      // to its text.
      EXPECT_EQ(CursorFiltered(table, condition), (std::set<Integer>{1, 2})) << table << ": " << condition;
      EXPECT_EQ(Ids(String("SELECT DISTINCT id FROM ") + table + " WHERE " + condition), (std::set<Integer>{1, 2}))
          << table << ": " << condition;
    }
    // The search words are not respelled: 'colour' finds nothing once the texts read 'color',
    // while 'colo*' counts 2 in row 2.
    Run(String("SELECT id, TEXTSEARCH('colour' IN title), TEXTOCCURS('colo*' IN title) FROM ") + table +
        " ORDER BY id");
    EXPECT_THAT(ResultRows(), ElementsAre("1|False|1", "2|False|2", "3|False|0")) << table;
  }
}

SQL_LOCAL_TEST(SqlTextSearchTest, TheIndexedTableIsFilteredThroughItsTextIndex) {
  // The plan is requested on the statement before Prepare. Run would not do here, as it makes a
  // new statement and the request would be lost.
  NewStatement().PlanRequested = true;
  Statement->Prepare("SELECT DISTINCT id FROM indexed WHERE TEXTSEARCH('green' IN title)");
  ExecuteStatement(true);
  EXPECT_THAT(ResultRows(), ElementsAre("1", "3"));
  EXPECT_NE(PlanText.find("is OPTIMIZED"), String::npos) << PlanText;
}

}  // namespace

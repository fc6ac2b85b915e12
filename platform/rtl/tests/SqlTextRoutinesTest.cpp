// The table name and the ORDER BY index the provider reads from a query's SQL text.
#include <gtest/gtest.h>

#include "platform/rtl/DataDefs.h"
#include "platform/rtl/SqlTextRoutines.h"

namespace {

TEST(SqlTextRoutines, TheOneTableAStatementWorksOn) {
  const struct {
    const char* Sql;
    const char* Table;
  } cases[] = {
      {"SELECT * FROM people", "people"},
      {"select id, name from People p where id > 1 order by name", "People"},
      {"SELECT a FROM \"my table\" AS t", "my table"},
      {"SELECT a FROM [dbo].[items] WHERE a IN (SELECT b FROM other)", "dbo.items"},
      {"SELECT a FROM t -- FROM u\n", "t"},
      {"SELECT 'FROM x' AS a /* FROM y */ FROM t", "t"},
      {"SELECT * FROM t, u", ""},
      {"SELECT * FROM t INNER JOIN u ON t.a = u.a", ""},
      {"SELECT * FROM t x LEFT OUTER JOIN u ON x.a = u.a", ""},
      {"SELECT a FROM t UNION SELECT a FROM u", ""},
      {"SELECT * FROM (SELECT a FROM t)", ""},
      {"INSERT INTO t (a, b) VALUES (1, 2)", "t"},
      {"UPDATE t SET a = 1 WHERE b = 2", "t"},
      {"UPDATE t SET a = u.a FROM t, u", ""},
      {"DELETE FROM t WHERE a = 1", "t"},
      {"CREATE TABLE t (a INTEGER)", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetTableNameFromSQL(c.Sql), c.Table) << c.Sql;
}

// Descending fields appear in both lists: "t.name DESC, id" gives fields "name;id" and descending
// "name". An ORDER BY inside a subquery is not taken.
TEST(SqlTextRoutines, TheIndexAnOrderByDescribes) {
  const struct {
    const char* Sql;
    bool Found;
    const char* Fields;
    const char* Descending;
  } cases[] = {
      {"SELECT * FROM t ORDER BY name", true, "name", ""},
      {"SELECT * FROM t ORDER BY t.name DESC, id", true, "name;id", "name"},
      {"SELECT * FROM t ORDER BY a ASC, b DESC NOCASE TOP 5", true, "a;b", "b"},
      {"SELECT * FROM t WHERE a IN (SELECT b FROM u ORDER BY b)", false, "", ""},
      {"SELECT * FROM t", false, "", ""},
      {"SELECT * FROM t ORDER BY a + 1", false, "", ""},
      {"SELECT * FROM t ORDER BY 2", false, "", ""},  // no dataset to name the column
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    std::unique_ptr<TIndexDef> index = GetIndexForOrderBy(c.Sql, nullptr);
    // A fatal check, so a missing index ends the test here before the code below dereferences it.
    ASSERT_EQ(index != nullptr, c.Found);
    if (!index) continue;
    EXPECT_EQ(index->GetFields(), c.Fields);
    EXPECT_EQ(index->GetDescFields(), c.Descending);
  }
}

}  // namespace

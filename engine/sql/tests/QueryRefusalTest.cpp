/*
 * Feeds the parser statements it must refuse and compares the whole error: message, line and
 * column. A table of single-line texts covers the wording, a second one covers line counting, and
 * the remaining tests cover nesting depth and statements cut off at every length. ParseError
 * returns the error as a value for comparison, while the prefix test catches the exception itself,
 * since a prefix may also parse. Only parsing is involved, so the tables named in the texts need
 * not exist.
 */
#include "engine/sql/tests/SqlFixture.h"

using namespace sqltest;

namespace {

// The error is compared as a unit, so a right message at a wrong position still fails.
struct TRefusalCase {
  const char* Sql;
  TSqlError Error;
};

class QueryRefusalTest : public SqlFixture {};

// Every refusal also frees what was parsed before it: the native build's leak check covers this.
TEST_F(QueryRefusalTest, RefusedStatementsReportTextAndPosition) {
  // A missing token is reported just behind the text, so START gives column 6; a wrong one is
  // reported where it stands. Until the kind of statement is known, the context is only SQL
  // statement. A word after a table name may be taken as its correlation name, which shifts the
  // error: in INSERT INTO t SET a = 1 the parser accepts SET and stops at a, column 19. Duplicate
  // names ignore case and are reported at the table, not at the correlation name. INTO is refused
  // in partners, sub-queries and the SELECT of an INSERT.
  const TRefusalCase cases[] = {
      {"(", {"Missing SELECT in SQL statement", 1, 2}},
      {"( INSERT", {"Expected SELECT but instead found INSERT in SQL statement", 1, 3}},
      {"CREATE FOO", {"Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found FOO in SQL statement", 1, 8}},
      {"DROP FOO", {"Expected TABLE or INDEX but instead found FOO in SQL statement", 1, 6}},
      {"START", {"Missing TRANSACTION in SQL statement", 1, 6}},
      {"FOO",
       {"Expected SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, "
        "VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT but instead found FOO in SQL statement",
        1, 1}},
      {"SELECT a FROM t ORDER BY a UNION SELECT b FROM u",
       {"Expected end of statement but instead found UNION in SELECT SQL statement", 1, 28}},
      {"SELECT * FROM t FULL OUTER JOIN u ON t.a = u.b", {"Invalid expression FULL found  in SELECT SQL statement", 1, 17}},
      {"SELECT * FROM t JOIN u ON t.a = u.b FULL JOIN v ON 1 = 1",
       {"Invalid expression FULL found  in SELECT SQL statement", 1, 37}},
      {"UPDATE t SET a = 1 FROM u", {"Expected UPDATE table name but instead found u in UPDATE SQL statement", 1, 25}},
      {"UPDATE t x SET a = 1 FROM t y",
       {"Expected UPDATE table correlation name but instead found y in UPDATE SQL statement", 1, 29}},
      {"DELETE FROM t, u t", {"Duplicate table or table correlation name t in DELETE SQL statement", 1, 16}},
      {"SELECT * FROM t x JOIN u X ON x.a = X.a",
       {"Duplicate table or table correlation name X in SELECT SQL statement", 1, 24}},
      {"SELECT a FROM t WHERE a IN (SELECT b INTO x FROM u)",
       {"Invalid expression INTO found  in SELECT SQL statement", 1, 38}},
      {"SELECT a FROM t UNION SELECT b INTO x FROM u", {"Invalid expression INTO found  in SELECT SQL statement", 1, 32}},
      {"INSERT INTO t SELECT b INTO x FROM u", {"Invalid expression INTO found  in SELECT SQL statement", 1, 24}},
      {"SELECT SUM(SUM(a)) FROM t", {"Invalid nesting of aggregate functions in SELECT SQL statement", 1, 12}},
      {"SELECT SUM(a) + b FROM t",
       {"Invalid use of non-aggregated column in expression in SELECT SQL statement", 1, 17}},
      {"SELECT 2 * MAX(a + MIN(b)) FROM t", {"Invalid nesting of aggregate functions in SELECT SQL statement", 1, 20}},
      {"SELECT a FROM t UNION DELETE FROM u", {"Expected SELECT but instead found DELETE in SELECT SQL statement", 1, 23}},
      {"SELECT a FROM t TOP x", {"Expected Integer but instead found x in SELECT SQL statement", 1, 21}},
      {"SELECT a FROM t TOP 99999999999", {"Expected Integer but instead found 99999999999 in SELECT SQL statement", 1, 21}},
      {"SELECT a FROM t LOCALE CODE 99999", {"Expected locale code but instead found 99999 in SELECT SQL statement", 1, 29}},
      {"SELECT a FROM t LOCALE Nowhere", {"Expected locale constant but instead found Nowhere in SELECT SQL statement", 1, 24}},
      {"SELECT a FROM t ENCRYPTED WITH x", {"Expected String but instead found x in SELECT SQL statement", 1, 32}},
      {"SELECT a FROM t ENCRYPTED x", {"Expected WITH but instead found x in SELECT SQL statement", 1, 27}},
      {"SELECT @x", {"Expected @ but instead found x in SELECT SQL statement", 1, 9}},
      {"SELECT @@x", {"Expected IDENTITY but instead found x in SELECT SQL statement", 1, 10}},
      {"SELECT @@IDENTITY x", {"Expected end of statement but instead found x in SELECT SQL statement", 1, 19}},
      {"SELECT a FROM t JOIN u", {"Missing ON in SELECT SQL statement", 1, 23}},
      {"SELECT a FROM t INNER u", {"Expected JOIN but instead found u in SELECT SQL statement", 1, 23}},
      {"SELECT * FROM (t JOIN u ON t.a = u.b WHERE a = 1", {"Expected ) but instead found WHERE in SELECT SQL statement", 1, 38}},
      {"SELECT a t", {"Missing FROM in SELECT SQL statement", 1, 11}},
      {"SELECT a FROM 5", {"Expected table name but instead found 5 in SELECT SQL statement", 1, 15}},
      {"SELECT a FROM d\\5", {"Expected table name but instead found 5 in SELECT SQL statement", 1, 17}},
      {"SELECT a FROM t AS 5", {"Expected table correlation name but instead found 5 in SELECT SQL statement", 1, 20}},
      {"SELECT a FROM t GROUP a", {"Expected BY but instead found a in SELECT SQL statement", 1, 23}},
      {"SELECT a FROM t ORDER BY 1.5",
       {"Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found 1.5 in SELECT SQL "
        "statement",
        1, 26}},
      {"SELECT a FROM t ORDER BY UPPER(a)",
       {"Expected column name, or constant value but instead found UPPER in SELECT SQL statement", 1, 26}},
      {"SELECT a AS 5 FROM t", {"Expected column name but instead found 5 in SELECT SQL statement", 1, 13}},
      {"INSERT t VALUES (1)", {"Expected INTO but instead found t in INSERT SQL statement", 1, 8}},
      {"INSERT INTO t SET a = 1", {"Expected VALUES or SELECT but instead found a in INSERT SQL statement", 1, 19}},
      {"INSERT INTO t x SET", {"Expected VALUES or SELECT but instead found SET in INSERT SQL statement", 1, 17}},
      {"INSERT INTO t (a b) VALUES (1)", {"Expected ) but instead found b in INSERT SQL statement", 1, 18}},
      {"INSERT INTO t VALUES (a LIKE 'x%', 1) COMMIT", {"Missing INTERVAL and/or FLUSH in INSERT SQL statement", 1, 45}},
      {"INSERT INTO t VALUES (1) x", {"Expected end of statement but instead found x in INSERT SQL statement", 1, 26}},
      {"UPDATE 'x' SET a = 1", {"Expected table name but instead found 'x' in UPDATE SQL statement", 1, 8}},
      {"UPDATE t a = 1", {"Expected SET but instead found = in UPDATE SQL statement", 1, 12}},
      {"UPDATE t SET a 1", {"Expected = but instead found 1 in UPDATE SQL statement", 1, 16}},
      {"UPDATE t SET a = 1 COMMIT INTERVAL x", {"Expected Integer but instead found x in UPDATE SQL statement", 1, 36}},
      {"DELETE t", {"Expected FROM but instead found t in DELETE SQL statement", 1, 8}},
      {"DELETE FROM t COMMIT NOW", {"Expected INTERVAL and/or FLUSH but instead found NOW in DELETE SQL statement", 1, 22}},
      {"DELETE FROM t WHERE a = 1 ORDER BY a", {"Expected end of statement but instead found ORDER in DELETE SQL statement", 1, 27}},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(ParseError(c.Sql), c.Error);
  }
}

TEST_F(QueryRefusalTest, PositionsCountLinesAndTheContextDropsLineBreaks) {
  const TRefusalCase cases[] = {
      {"SELECT a\r\nFROM t\r\nORDER BY a\r\nUNION SELECT b FROM u",
       {"Expected end of statement but instead found UNION in SELECT SQL statement", 4, 1}},
      {"DELETE\r\nFROM t,\r\n  u t", {"Duplicate table or table correlation name t in DELETE SQL statement", 3, 3}},
      {"CREATE\r\n  FOO", {"Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found FOO in SQL statement", 2, 3}},
      {"UPDATE t\nSET a = 1\nFROM\n   u", {"Expected UPDATE table name but instead found u in UPDATE SQL statement", 4, 4}},
      {"SELECT a\r\n  FROM t\r\n  WHERE a IN\r\n (SELECT b\r\n   INTO x FROM u)",
       {"Invalid expression INTO found  in SELECT SQL statement", 5, 4}},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(ParseError(c.Sql), c.Error);
  }
}

// Statements inside statements count against the parser's nesting limit, so a deep text is
// refused at the statement that goes too deep instead of exhausting the stack.
TEST_F(QueryRefusalTest, NestedStatementsAreBoundedByTheNestingLimit) {
  // Builds a SELECT with depth further ones inside it, each in the WHERE clause of the one before.
  // Depth 0 gives the plain statement; the closing parentheses are collected apart and added at
  // the end.
  auto nested = [](Integer depth) {
    String sql = "SELECT a FROM t";
    String tail;
    for (Integer i = 0; i < depth; ++i) {
      sql += " WHERE a IN (SELECT a FROM t";
      tail += ")";
    }
    return sql + tail;
  };
  // The deepest select column is one more level of the same count.
  TDataQuery* q = &Parse(nested(MaxExpParseNesting - 1));
  Integer depth = 0;
  // Each level has exactly one sub-query, so following the first one down counts them all and
  // shows that none was dropped at the deepest text still accepted.
  while (!q->SubQueries.empty()) {
    q = q->SubQueries.front().get();
    ++depth;
  }
  EXPECT_EQ(depth, MaxExpParseNesting - 1);

  const String tooDeep = nested(MaxExpParseNesting);
  // The refusal falls on the select column of the innermost statement. rfind gives the zero-based
  // start of that SELECT; the a is 7 characters further on, and one more makes it one-based. With
  // a single nested statement the start is 28 and the column 36.
  const Integer column = Integer(tooDeep.rfind("SELECT a")) + 8;
  EXPECT_EQ(ParseError(tooDeep), (TSqlError{"Invalid expression a found in SELECT SQL statement", 1, column}));
  // Far beyond the limit only the first 19 characters are compared, the length of the fixed
  // opening of the message. What matters here is an ordinary refusal at a depth that would
  // otherwise recurse thousands of levels.
  EXPECT_EQ(ParseError(nested(5000)).Message.substr(0, 19), "Invalid expression ");

  // Set-operation partners count too.
  String partners = "SELECT a FROM t";
  String tail;
  // The next WHERE is appended after the UNION, so it belongs to the partner, not to the first
  // SELECT. The nesting therefore runs through a partner at each level, which fails to be refused
  // if partners do not carry the count on.
  for (Integer i = 0; i < MaxExpParseNesting + 1; ++i) {
    partners += " WHERE a IN (SELECT a FROM t UNION SELECT a FROM t";
    tail += ")";
  }
  EXPECT_EQ(ParseError(partners + tail).Message.substr(0, 19), "Invalid expression ");
}

}  // namespace

namespace {

// Every prefix of a statement either parses or is refused with the parse error, and whatever
// was built before the refusal is freed (the native build's sanitizers watch).
TEST_F(QueryRefusalTest, EveryPrefixParsesOrIsRefused) {
  // Together the texts use the clauses of SELECT, INSERT, UPDATE and DELETE, so the cuts fall
  // inside keywords, quoted strings, parentheses and nested statements. A new clause is worth
  // adding here.
  const char* const statements[] = {
      "SELECT DISTINCT a x, SUM(b) * 2 AS s FROM d\\t AS q EXCLUSIVE LEFT OUTER JOIN u ON q.a = u.b "
      "WHERE a IN (SELECT c FROM v WHERE c > ?) GROUP BY a, 2 HAVING SUM(b) > 1 ORDER BY 1 DESC NOCASE "
      "TOP 5 LOCALE CODE 0 ENCRYPTED WITH 'p' NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
      "(SELECT a FROM t) UNION ALL (SELECT b FROM u) INTERSECT SELECT c FROM v ORDER BY 1",
      "INSERT INTO t x (a, x.b) SELECT c, d FROM u WHERE c = 1 COMMIT INTERVAL 5 FLUSH",
      "UPDATE t x SET a = a + 1, b = u.b FROM t x, u JOIN v ON u.c = v.c WHERE x.a = u.a COMMIT FLUSH",
      "DELETE FROM t, u WHERE t.a = u.a AND t.b NOT IN (SELECT b FROM v) JOINOPTIMIZECOSTS",
  };
  for (const char* statement : statements) {
    const String text = statement;
    // The range includes 0 and the full length, so the empty text and the uncut statement are
    // tried too.
    for (size_t n = 0; n <= text.size(); ++n) {
      const String prefix = text.substr(0, n);
      SCOPED_TRACE(prefix);
      try {
        // A fresh statement for each prefix keeps the remains of a refused parse away from the
        // next one. Success needs no check, because some prefixes are complete, such as DELETE
        // FROM t.
        NewStatement().Parse(prefix);
      } catch (const EZDBEngineError& e) {
        // A refusal must carry the parse error code and a real position, even for the empty text.
        // Any other exception type is not caught here and fails the test.
        EXPECT_EQ(e.EngineErrorCode, ZDB_SQLPARSE);
        EXPECT_GE(e.ContextLine, 1);
        EXPECT_GE(e.ContextColumn, 1);
      }
    }
  }
}

}  // namespace

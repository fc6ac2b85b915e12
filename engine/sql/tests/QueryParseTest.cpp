/*
 * Parses statement texts without preparing them and compares the resulting model with expected
 * values, so no tables have to exist. The broadest test flattens each query, with its partners and
 * sub-queries, into one line of text and compares that line. The others look at the statement kind
 * and error context derived from the opening words, the exact stretch of source text each query
 * keeps, and the order of parameters.
 */
#include "engine/sql/tests/SqlFixture.h"

using namespace sqltest;

namespace {

// Dump is the flattened model: a part appears only when the statement has it. Tables read as
// from[number name correlation @line:column], set-operation partners stand in braces and
// sub-queries in parentheses, each in the same notation.
struct TModelCase {
  const char* Sql;
  const char* Dump;
};

class QueryParseTest : public SqlFixture {};

TEST_F(QueryParseTest, StatementsParseIntoTheirModel) {
  // Several rows pin choices that are easy to break. Text after a semicolon is not read, not even
  // an unterminated quote. JOINOPTIMIZECOSTS directly after a table name becomes its correlation
  // name, but after NOJOINOPTIMIZE it is a clause. ORDER BY after a UNION belongs to the first
  // query, whereas TOP stays with the last partner. An IN sub-query without ORDER BY gets an
  // implicit order on column 1. UPDATE ... FROM t x, u does not add the target again, so u is
  // table 2.
  const TModelCase cases[] = {
      {"SELECT * FROM t", "kind 1 star col[*] from[1 t @1:15]"},
      {"select * from T", "kind 1 star col[*] from[1 T @1:15]"},
      {"SELECT a FROM t; garbage 'unterminated", "kind 1 col[a as a] from[1 t @1:15]"},
      {"SELECT DISTINCT a x, b AS y, t.c FROM t", "kind 1 distinct col[a as x] col[b as y] col[t.c as c of t] from[1 t @1:39]"},
      {"SELECT a INTO t2 FROM t", "kind 1 col[a as a] into t2 from[1 t @1:23]"},
      {"SELECT a FROM memory\\t, \"x/y.dat\" EXCLUSIVE", "kind 1 col[a as a] from[1 Memory\\t @1:15] from[2 x\\y excl @1:25] joins"},
      {"SELECT a FROM t JOINOPTIMIZECOSTS", "kind 1 col[a as a] from[1 t JOINOPTIMIZECOSTS @1:15]"},
      {"SELECT a FROM t NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
       "kind 1 col[a as a] from[1 t @1:15] nojoinoptimize joinoptimizecosts"},
      {"SELECT a FROM d\\t AS x EXCLUSIVE, u", "kind 1 col[a as a] from[1 d\\t x excl @1:15] from[2 u @1:35] joins"},
      {"SELECT SUM(a), COUNT(*), AVG(a + 1) total FROM t",
       "kind 1 col[SUM(a) agg 1] col[COUNT(*) agg 8] col[AVG(a + 1) as total agg 5 expr] from[1 t @1:48]"},
      {"SELECT SUM(a) * 2 FROM t", "kind 1 col[SUM(a) * 2 expr] hidden[SUM(a) agg 1] from[1 t @1:24]"},
      {"SELECT a FROM t WHERE a > 1 GROUP BY a, 2 HAVING COUNT(*) > 1 ORDER BY a DESC, 2 NOCASE",
       "kind 1 col[a as a] from[1 t @1:15] where[a > 1] group[a] group[2] having[COUNT(*) > 1] order[a desc] "
       "order[#2] nocase"},
      {"SELECT a FROM t TOP 5 LOCALE CODE 0 ENCRYPTED WITH 'pw'",
       "kind 1 col[a as a] from[1 t @1:15] top 5 locale 0 encrypted 'pw'"},
      {"SELECT * FROM t JOIN u ON t.a = u.b LEFT OUTER JOIN v w ON w.c = t.a RIGHT JOIN x ON x.a = t.a",
       "kind 1 star col[*] from[1 t @1:15] from[2 u @1:22] from[3 v w @1:53] from[4 x @1:81] joins "
       "join[1 u on t.a = u.b] join[2 w on w.c = t.a] join[3 x on x.a = t.a]"},
      {"SELECT * FROM (t INNER JOIN u ON t.a = u.b)",
       "kind 1 star col[*] from[1 t @1:16] from[2 u @1:29] joins join[1 u on t.a = u.b]"},
      {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1",
       "kind 1 col[a as a] from[1 t @1:15] order[#1] {kind 1 setop 1 col[b as b] from[1 u @1:37]}"},
      {"SELECT a FROM t UNION ALL SELECT b FROM u TOP 3",
       "kind 1 col[a as a] from[1 t @1:15] {kind 1 setop 2 col[b as b] from[1 u @1:41] top 3}"},
      {"SELECT a FROM t INTERSECT DISTINCT SELECT b FROM u EXCEPT ALL (SELECT c FROM v)",
       "kind 1 col[a as a] from[1 t @1:15] {kind 1 setop 3 col[b as b] from[1 u @1:50]} "
       "{kind 1 setop 6 paren col[c as c] from[1 v @1:78]}"},
      {"(SELECT a FROM t) UNION SELECT b FROM u",
       "kind 1 paren col[a as a] from[1 t @1:16] {kind 1 setop 1 col[b as b] from[1 u @1:39]}"},
      {"SELECT a FROM t WHERE a IN (SELECT b FROM u)",
       "kind 1 col[a as a] from[1 t @1:15] where[a IN SELECT b FROM u] "
       "(kind 1 sub 2 col[b as b] from[1 u @1:43] order[#1] implicit)"},
      {"SELECT a FROM t WHERE a IN (SELECT b FROM u ORDER BY b)",
       "kind 1 col[a as a] from[1 t @1:15] where[a IN SELECT b FROM u ORDER BY b] "
       "(kind 1 sub 2 col[b as b] from[1 u @1:43] order[b])"},
      {"SELECT @@IDENTITY", "kind 1 identity"},
      {"INSERT INTO t VALUES (1, 'x')", "kind 2 from[1 t @1:13] set[*] value[1] value['x']"},
      {"INSERT INTO t (a) SELECT b FROM u", "kind 2 from[1 t @1:13] set[a] (kind 1 sub 1 col[b as b] from[1 u @1:33])"},
      {"INSERT INTO t (SELECT b FROM u) COMMIT FLUSH",
       "kind 2 from[1 t @1:13] set[*] flush (kind 1 sub 1 col[b as b] from[1 u @1:30])"},
      {"INSERT INTO t SELECT b FROM u COMMIT INTERVAL 10 FLUSH",
       "kind 2 from[1 t @1:13] set[*] interval 10 flush (kind 1 sub 1 col[b as b] from[1 u @1:29])"},
      {"INSERT INTO t x EXCLUSIVE (a, x.b) VALUES (?, NULL)",
       "kind 2 from[1 t x excl @1:13] set[a] set[x.b] value[?] value[NULL]"},
      {"UPDATE t SET a = 1, b = b + 1 WHERE c = 2 COMMIT INTERVAL 5",
       "kind 3 from[1 t @1:8] set[a] set[b] value[1] value[b + 1] where[c = 2] interval 5"},
      {"UPDATE t x SET a = u.b FROM t x, u WHERE x.c = u.c NOJOINOPTIMIZE",
       "kind 3 from[1 t x @1:8] from[2 u @1:34] joins set[a] value[u.b] where[x.c = u.c] nojoinoptimize"},
      {"DELETE FROM t WHERE a = 1 COMMIT FLUSH JOINOPTIMIZECOSTS",
       "kind 4 from[1 t @1:13] where[a = 1] joinoptimizecosts flush"},
      {"DELETE FROM t, u x WHERE t.a = x.a", "kind 4 from[1 t @1:13] from[2 u x @1:16] joins where[t.a = x.a]"},
  };
  for (const TModelCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    // A refusal is turned into a recorded failure with its position, so one bad row does not stop
    // the rows after it.
    try {
      EXPECT_EQ(DumpQuery(Parse(c.Sql)), c.Dump);
    } catch (const EZDBEngineError& e) {
      ADD_FAILURE() << e.ContextLine << ":" << e.ContextColumn << " " << e.ContextMessage;
    }
  }
}

TEST_F(QueryParseTest, OpeningWordsGiveTheKindAndTheContext) {
  // The context is the opening word or words in upper case, and it ends every later error message.
  // A line break between two words is removed without leaving a space, which is why create, a line
  // break and unique give CREATEUNIQUE.
  const struct {
    const char* Sql;
    TStatementKind Kind;
    const char* Context;
  } cases[] = {
      {"SELECT a FROM t", skSelect, "SELECT SQL statement"},
      {"insert into t values (1)", skInsert, "INSERT SQL statement"},
      {"UPDATE t SET a = 1", skUpdate, "UPDATE SQL statement"},
      {"DELETE FROM t", skDelete, "DELETE SQL statement"},
      {"CREATE TABLE t (a INTEGER)", skCreateTable, "CREATE TABLE SQL statement"},
      {"CREATE INDEX i ON t (a)", skCreateIndex, "CREATE INDEX SQL statement"},
      {"create\r\nunique INDEX i ON t (a)", skCreateIndex, "CREATEUNIQUE SQL statement"},
      {"CREATE NOCASE INDEX i ON t (a)", skCreateIndex, "CREATE NOCASE SQL statement"},
      {"ALTER TABLE t DROP a", skAlterTable, "ALTER TABLE SQL statement"},
      {"EMPTY TABLE t", skEmptyTable, "EMPTY TABLE SQL statement"},
      {"OPTIMIZE TABLE t", skOptimizeTable, "OPTIMIZE TABLE SQL statement"},
      {"EXPORT TABLE t TO f", skExportTable, "EXPORT TABLE SQL statement"},
      {"IMPORT TABLE t FROM f", skImportTable, "IMPORT TABLE SQL statement"},
      {"VERIFY TABLE t", skVerifyTable, "VERIFY TABLE SQL statement"},
      {"REPAIR TABLE t", skRepairTable, "REPAIR TABLE SQL statement"},
      {"UPGRADE TABLE t", skUpgradeTable, "UPGRADE TABLE SQL statement"},
      {"DROP TABLE t", skDropTable, "DROP TABLE SQL statement"},
      {"RENAME TABLE t TO u", skRenameTable, "RENAME TABLE SQL statement"},
      {"DROP INDEX t.i", skDropIndex, "DROP INDEX SQL statement"},
      {"START TRANSACTION", skStartTransaction, "START TRANSACTION SQL statement"},
      {"ROLLBACK", skRollback, "ROLLBACK SQL statement"},
      {"COMMIT", skCommit, "COMMIT SQL statement"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Parse(c.Sql).Kind, c.Kind);
    // Parser and verifier each hold a context, and both must match, because errors can be raised
    // by either one.
    EXPECT_EQ(Statement->GetParser().Context, c.Context);
    EXPECT_EQ(Statement->GetVerifier().Context, c.Context);
  }
}

TEST_F(QueryParseTest, StatementTextEndsAtTheLastConsumedToken) {
  TDataQuery& q = Parse("  SELECT a\r\n FROM t  ;  more");
  // Leading blanks, the semicolon and what follows it are left out, while the line break inside
  // the statement is kept as written.
  EXPECT_EQ(q.StatementText, "SELECT a\r\n FROM t");
  ASSERT_EQ(q.Partners.size(), 0u);
  TDataQuery& u = Parse("SELECT a FROM t UNION (SELECT b FROM u) ORDER BY 1");
  EXPECT_EQ(u.StatementText, "SELECT a FROM t UNION (SELECT b FROM u) ORDER BY 1");
  // The partner consumes its own closing parenthesis, so its text ends with one. For an IN
  // sub-query the surrounding expression consumes it, and the text below stops at u.
  EXPECT_EQ(u.Partners.at(0)->StatementText, "SELECT b FROM u)");
  TDataQuery& in = Parse("SELECT a AS x FROM t WHERE a IN (SELECT b FROM u) AND a > 1");
  EXPECT_EQ(in.SubQueries.at(0)->StatementText, "SELECT b FROM u");
  // The outer text must run past the nested statement to the final 1: parsing the sub-query may
  // not leave the outer start or end moved.
  EXPECT_EQ(in.StatementText, "SELECT a AS x FROM t WHERE a IN (SELECT b FROM u) AND a > 1");
  EXPECT_EQ(in.SelectList.at(0)->Text, "a");
  // TreeText rebuilds the condition from the tokens, so the parentheses around the sub-query are
  // gone here although StatementText keeps them.
  EXPECT_EQ(TreeText(in.Where), "a IN SELECT b FROM u AND a > 1");
  // Errors after a nested statement are the enclosing statement's.
  EXPECT_EQ(ParseError("SELECT a FROM t WHERE a IN (SELECT b FROM u) x").Message,
            "Expected end of statement but instead found x in SELECT SQL statement");
  EXPECT_EQ(ParseError("INSERT INTO t SELECT b FROM u x y").Message,
            "Expected end of statement but instead found y in INSERT SQL statement");
}

TEST_F(QueryParseTest, ParametersAreListedInTextOrder) {
  // One list covers the SET and WHERE clauses together. The question marks stand at columns 18, 25
  // and 37, so checking the first and last entries shows that the order follows the text.
  Parse("UPDATE t SET a = ?, b = ? WHERE c = ?");
  ASSERT_EQ(Statement->Params.size(), 3u);
  EXPECT_EQ(Statement->Params[0]->Column, 18);
  EXPECT_EQ(Statement->Params[2]->Column, 37);
}

}  // namespace

// Joined rows against SQLite: the same FROM and WHERE over the same generated tables give the
// same rows, and walking backward gives them in reverse.
#include <sqlite3.h>

#include <algorithm>
#include <random>

#include "engine/sql/tests/JoinFixture.h"

using namespace sqltest;

namespace {

struct TGenerated {
  TTableRows Rows;
  std::vector<Integer> Deleted;
};

TGenerated Generate(std::mt19937& random, Integer count, bool nullY = false) {
  TGenerated g;
  std::uniform_int_distribution<Integer> x(0, 7), y(0, 3), z(0, 4), gone(0, 5);
  for (Integer i = 1; i <= count; ++i) {
    g.Rows.Rows.push_back({x(random), y(random), z(random)});
    if (nullY && gone(random) == 0) g.Rows.Rows.back()[1] = NullValue;
    if (gone(random) == 0) g.Deleted.push_back(i);
  }
  return g;
}

class JoinRowsSqliteTest : public JoinFixture, public ::testing::WithParamInterface<bool> {
 protected:
  JoinRowsSqliteTest() { EXPECT_EQ(sqlite3_open(":memory:", &FDb), SQLITE_OK); }
  ~JoinRowsSqliteTest() override { sqlite3_close(FDb); }

  void MakeBoth(const String& name, const TGenerated& g, bool indexed) {
    if (indexed)
      MakeTable(name, g.Rows, {"x", "y"}, g.Deleted, {"id"});
    else
      MakeTable(name, g.Rows, {}, g.Deleted);
    Exec("CREATE TABLE " + name + " (id INTEGER, x INTEGER, y INTEGER, z INTEGER)");
    for (size_t i = 0; i < g.Rows.Rows.size(); ++i) {
      const Integer id = Integer(i + 1);
      if (std::find(g.Deleted.begin(), g.Deleted.end(), id) != g.Deleted.end()) continue;
      const auto& row = g.Rows.Rows[i];
      auto text = [](Integer v) { return v == NullValue ? std::string("NULL") : std::to_string(v); };
      Exec("INSERT INTO " + name + " VALUES (" + std::to_string(id) + "," + text(row[0]) + "," + text(row[1]) +
           "," + text(row[2]) + ")");
    }
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
  }

  std::vector<std::string> SqliteRows(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(FDb, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(FDb);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      std::string s;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i > 0) s += ",";
        s += sqlite3_column_type(st, i) == SQLITE_NULL ? std::string("NULL") : std::to_string(sqlite3_column_int(st, i));
      }
      rows.push_back(s);
    }
    sqlite3_finalize(st);
    return rows;
  }

  sqlite3* FDb = nullptr;
};

TEST_P(JoinRowsSqliteTest, JoinedRowsMatchSqlite) {
  std::mt19937 random(GetParam() ? 7 : 11);
  MakeBoth("a", Generate(random, 30, true), GetParam());
  MakeBoth("b", Generate(random, 20), GetParam());
  MakeBoth("c", Generate(random, 10), GetParam());
  const char* clauses[] = {
      "FROM a, b",
      "FROM a, b WHERE a.x = b.x",
      "FROM a, b WHERE b.x = a.x AND a.y > 1",
      "FROM a JOIN b ON a.x = b.x WHERE b.z < 3",
      "FROM a INNER JOIN b ON a.x = b.x AND a.z <> b.z",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x WHERE a.z <> 2",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x AND b.y = 1",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x WHERE b.y = 2",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x AND a.y + b.y > 2",
      "FROM a RIGHT OUTER JOIN b ON a.x = b.x",
      "FROM b RIGHT OUTER JOIN a ON a.x = b.x WHERE a.y = 1",
      "FROM a, b, c WHERE a.x = b.x AND b.y = c.y",
      "FROM a, b, c WHERE a.x = b.x AND b.y = c.y AND c.z > 0",
      "FROM a, b, c WHERE c.x = a.x AND c.y = b.y",
      "FROM a JOIN b ON a.x = b.x LEFT OUTER JOIN c ON b.y = c.y",
      "FROM a, b, c WHERE a.x = b.x",
      "FROM a, b, c WHERE a.z = 1 AND c.y = 2",
      "FROM a, b WHERE a.x = b.x OR a.y = b.y",
      "FROM a, b WHERE a.x + b.y > 6 AND a.z < 3",
      "FROM a, b WHERE a.x < b.x AND b.y = 2",
      "FROM a, b WHERE NOT (a.y = b.y) AND a.x = 3",
      // Equalities on a unique index: NULLs and missing ids among the values looked up.
      "FROM a, b WHERE a.y = b.id",
      "FROM a LEFT OUTER JOIN b ON a.y = b.id",
      "FROM a LEFT OUTER JOIN b ON b.id = a.y AND b.z = 1",
      "FROM a, b WHERE a.x = b.id AND b.z < 3",
      "FROM a, b, c WHERE a.x = b.id AND b.y = c.id",
      "FROM a, b, c WHERE a.y = b.id AND b.x = c.x",
  };
  for (const char* clause : clauses) {
    const std::string sql = std::string("SELECT * ") + clause;
    std::vector<std::string> forward = Rows(sql);
    std::vector<std::string> backward = Walk(true);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward) << sql;
    std::vector<std::string> expected = SqliteRows(sql);
    std::sort(forward.begin(), forward.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(forward, expected) << sql;
  }
}

INSTANTIATE_TEST_SUITE_P(IndexedOrNot, JoinRowsSqliteTest, ::testing::Bool());

}  // namespace

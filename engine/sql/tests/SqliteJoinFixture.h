/*
 * Puts the same random rows into the engine under test and into an in-memory SQLite database, so
 * that a test can ask both one query and compare. Generate picks the rows and the numbers to
 * delete, MakeBoth writes them to both sides, and SqliteRows gives SQLite's answer as text. The
 * ids must agree on both sides for the comparison to mean anything.
 */
#pragma once
// Generated tables made both here and in an in-memory SQLite database, and SQLite's answers.
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/tests/JoinFixture.h"

namespace sqltest {

struct TGenerated {
  TTableRows Rows;
  std::vector<Integer> Deleted;
};

inline TGenerated Generate(std::mt19937& random, Integer count, bool nullY = false) {
  TGenerated g;
  std::uniform_int_distribution<Integer> x(0, 7), y(0, 3), z(0, 4), gone(0, 5);
  for (Integer i = 1; i <= count; ++i) {
    // The braces evaluate left to right, so x, y and z are drawn in a fixed order and a seed
    // repeats its rows.
    g.Rows.Rows.push_back({x(random), y(random), z(random)});
    // The draw happens only with nullY set, so one seed gives different tables with and without
    // it.
    if (nullY && gone(random) == 0) g.Rows.Rows.back()[1] = NullValue;
    if (gone(random) == 0) g.Deleted.push_back(i);
  }
  return g;
}

class SqliteJoinFixture : public JoinFixture {
 protected:
  SqliteJoinFixture() { EXPECT_EQ(sqlite3_open(":memory:", &FDb), SQLITE_OK); }
  ~SqliteJoinFixture() override { sqlite3_close(FDb); }

  void MakeBoth(const String& name, const TGenerated& g, bool indexed) {
    if (indexed)
      MakeTable(name, g.Rows, {"x", "y"}, g.Deleted, {"id"});
    else
      MakeTable(name, g.Rows, {}, g.Deleted);
    Exec("CREATE TABLE " + name + " (id INTEGER, x INTEGER, y INTEGER, z INTEGER)");
    for (size_t i = 0; i < g.Rows.Rows.size(); ++i) {
      const Integer id = Integer(i + 1);
      // A deleted row still uses up its number: with Deleted holding 2, three rows leave ids 1 and
      // 3.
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

  // Each row's columns joined by the separator, NULL for a null.
  std::vector<std::string> SqliteRows(const std::string& sql, const char* separator = ",") {
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(FDb, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(FDb) << sql;
    // A failed prepare leaves st null, which skips the loop and which sqlite3_finalize accepts.
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      std::string s;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i > 0) s += separator;
        s += sqlite3_column_type(st, i) == SQLITE_NULL ? std::string("NULL")
                                                       : std::to_string(sqlite3_column_int64(st, i));
      }
      rows.push_back(s);
    }
    sqlite3_finalize(st);
    return rows;
  }

  sqlite3* FDb = nullptr;
};

}  // namespace sqltest

// Conditions of integer comparisons joined by AND, which rows are tested against without the
// evaluator: every column width, NULLs, the ends of each range and constants on either side give
// the rows the comparisons' meaning gives, for SELECT and for DELETE.
#include <gmock/gmock.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <random>

#include "engine/sql/tests/JoinFixture.h"

using namespace sqltest;

namespace {

using TValue = std::optional<Int64>;

struct TRow {
  Integer Id;
  TValue Columns[4];  // s SMALLINT, w WORD, i INTEGER, l LARGEINT
};

const char* const ColumnNames[] = {"s", "w", "i", "l"};
const Int64 Edges[4][6] = {{-32768, -1, 0, 7, 32766, 32767},
                           {0, 1, 7, 255, 65534, 65535},
                           {INT_MIN, -7, 0, 7, INT_MAX - 1, INT_MAX},
                           {LLONG_MIN, -7, 0, 7, LLONG_MAX - 1, LLONG_MAX}};

// The literal of a value; the smallest of each type has no literal of its own.
std::string Literal(Int64 v) {
  if (v == LLONG_MIN) return "(-9223372036854775807 - 1)";
  return std::to_string(v);
}

struct TTerm {
  std::string Sql;
  std::function<bool(const TRow&)> Holds;
};

class FastConditionTest : public JoinFixture {
 protected:
  void SetUp() override {
    JoinFixture::SetUp();
    CreateTable("t", {{"id", FIELD_TYPE_INTEGER},
                      {"s", FIELD_TYPE_SMALLINT},
                      {"w", FIELD_TYPE_WORD},
                      {"i", FIELD_TYPE_INTEGER},
                      {"l", FIELD_TYPE_LARGEINT}});
    std::mt19937 random(7u);
    for (Integer id = 1; id <= 48; ++id) {
      TRow row{id, {}};
      std::string values = std::to_string(id);
      for (int c = 0; c < 4; ++c) {
        if (random() % 6 != 0) row.Columns[c] = Edges[c][random() % 6];
        values += ", " + (row.Columns[c] ? Literal(*row.Columns[c]) : std::string("NULL"));
      }
      Run("INSERT INTO t VALUES (" + values + ")");
      Model.push_back(row);
    }
  }
  void Run(const std::string& sql) {
    NewStatement().Prepare(sql);
    ExecuteStatement();
  }
  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::vector<std::string> Ids(const std::string& where) {
    Run("SELECT id FROM t WHERE " + where);
    return ResultRows();
  }
  std::vector<std::string> Expected(const std::vector<TTerm>& terms) const {
    std::vector<std::string> ids;
    for (const TRow& r : Model) {
      bool all = true;
      for (const TTerm& t : terms) all = all && t.Holds(r);
      if (all) ids.push_back(std::to_string(r.Id));
    }
    return ids;
  }

  // A comparison, or BETWEEN, of one column with constants at and around the ends of its type.
  TTerm Term(std::mt19937& random) {
    const int c = int(random() % 4);
    const std::string column = ColumnNames[c];
    auto constant = [&] { return Edges[c][random() % 6]; };
    const Int64 k = constant();
    if (random() % 5 == 0) {
      const Int64 high = constant();
      return {column + " BETWEEN " + Literal(k) + " AND " + Literal(high), [c, k, high](const TRow& r) {
                return r.Columns[c] && *r.Columns[c] >= k && *r.Columns[c] <= high;
              }};
    }
    static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
    const int op = int(random() % 6);
    auto holds = [c, k, op](const TRow& r) {
      // A NULL differs from every value and satisfies no order.
      if (!r.Columns[c]) return op == 1;
      const Int64 v = *r.Columns[c];
      const bool results[] = {v == k, v != k, v < k, v > k, v <= k, v >= k};
      return results[op];
    };
    if (random() % 3 == 0) {
      // The constant first: the comparison read the other way round.
      static const char* const mirrored[] = {"=", "<>", ">", "<", ">=", "<="};
      return {Literal(k) + " " + mirrored[op] + " " + column, holds};
    }
    return {column + " " + ops[op] + " " + Literal(k), holds};
  }

  std::vector<TRow> Model;
};

TEST_F(FastConditionTest, ConjunctionsOfIntegerComparisonsSelectTheRowsTheyDescribe) {
  std::mt19937 random(20261215u);
  for (int round = 0; round < 80; ++round) {
    std::vector<TTerm> terms;
    std::string where;
    for (int n = 1 + int(random() % 3); n > 0; --n) {
      terms.push_back(Term(random));
      where += (where.empty() ? "" : " AND ") + terms.back().Sql;
    }
    EXPECT_EQ(Sorted(Ids(where)), Sorted(Expected(terms))) << where;
  }
}

TEST_F(FastConditionTest, DeleteByAConjunctionRemovesExactlyItsRows) {
  const std::vector<TTerm> terms = {
      {"w >= 1", [](const TRow& r) { return r.Columns[1] && *r.Columns[1] >= 1; }},
      {"i <= 7", [](const TRow& r) { return r.Columns[2] && *r.Columns[2] <= 7; }},
  };
  const std::vector<std::string> gone = Expected(terms);
  ASSERT_FALSE(gone.empty());
  Run("DELETE FROM t WHERE w >= 1 AND i <= 7");
  EXPECT_EQ(Statement->Query->RowsAffected, Integer(gone.size()));
  std::vector<std::string> kept;
  for (const TRow& r : Model)
    if (std::find(gone.begin(), gone.end(), std::to_string(r.Id)) == gone.end()) kept.push_back(std::to_string(r.Id));
  EXPECT_EQ(Sorted(Ids("id > 0")), Sorted(kept));
}

}  // namespace

// Statements whose conditions an index answers: the plan names the index and the driver of each
// shape, random statements give the rows of a plain evaluation, and deleted rows change no plan.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <regex>

#include "engine/sql/tests/JoinFixture.h"

using namespace sqltest;
using ::testing::HasSubstr;

namespace {

// One row of a or b: a(id, x, y), b(id, ax, v); x and ax indexed, y and v not.
struct TRow {
  Integer Id = 0;
  std::optional<Integer> F, G;  // x, y of a; ax, v of b
};

using TCond = std::function<bool(const TRow& a, const TRow& b)>;
struct TGenerated {
  std::string Sql;
  TCond Holds;
};

class IndexPlanTest : public JoinFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  void Run(const std::string& sql) {
    NewStatement().Prepare(sql);
    ExecuteStatement();
  }
  std::vector<std::string> Rows(const std::string& sql) {
    Run(sql);
    return ResultRows();
  }
  // The plan text as one line, the wrapping undone.
  std::string PlanOf(const std::string& sql) {
    NewStatement().Prepare(sql);
    ExecuteStatement(true);
    std::string text = PlanText;
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 2);
    return text;
  }
  // The plan with its counts, estimates and times left out: what it chose. A time may read "0" or
  // "0.0156" or "1E-5" (the Windows clock moves in steps), so a whole number stands for one mark.
  std::string Choices(const std::string& sql) {
    static const std::regex number(R"([0-9]+(\.[0-9]+)?(E-?[0-9]+)?)");
    return std::regex_replace(PlanOf(sql), number, "#");
  }

  static std::string Value(const std::optional<Integer>& v) { return v ? std::to_string(*v) : "NULL"; }
  void Insert(const std::string& table, const TRow& r) {
    Run("INSERT INTO " + table + " VALUES (" + std::to_string(r.Id) + ", " + Value(r.F) + ", " + Value(r.G) + ")");
    (table == "a" ? A : B).push_back(r);
  }
  void CreateTables() {
    Run("CREATE TABLE a (id INTEGER, x INTEGER, y INTEGER, PRIMARY KEY (id))");
    Run("CREATE INDEX ax ON a (x)");
    Run("CREATE TABLE b (id INTEGER, ax INTEGER, v INTEGER, PRIMARY KEY (id))");
    Run("CREATE INDEX bax ON b (ax)");
  }
  void Delete(const std::string& table, Integer fromId, Integer toId) {
    Run("DELETE FROM " + table + " WHERE id BETWEEN " + std::to_string(fromId) + " AND " + std::to_string(toId));
    auto& rows = table == "a" ? A : B;
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const TRow& r) { return r.Id >= fromId && r.Id <= toId; }),
               rows.end());
  }
  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  std::vector<TRow> A, B;
};

SQL_TEST_MODES(IndexPlanTest);

TEST_P(IndexPlanTest, EachShapeNamesItsIndexAndDriver) {
  CreateTables();
  // Fixed rows: a.x = id % 20, a.y = id % 7; b.ax spreads over a's ids, b.v = id % 10.
  for (Integer i = 1; i <= 60; ++i) Insert("a", {i, i % 20, i % 7});
  for (Integer i = 1; i <= 90; ++i) Insert("b", {i, (i * 7) % 61, i % 10});
  const struct {
    const char* Sql;
    std::vector<const char*> Plan;
    const char* Rows;
  } shapes[] = {
      {"SELECT COUNT(*), MIN(y), MAX(y) FROM a WHERE id BETWEEN 10 AND 20",
       {"id BETWEEN 10 AND 20 is read through the index Primary as a key range", "covers 11 rows"},
       "11|0|6"},
      {"SELECT COUNT(*) FROM a WHERE x >= 3 AND x < 5",
       {"x >= 3 is read through the index ax as a key range", "x < 5 is read through the index ax as a key range",
        "is OPTIMIZED, covers 6 rows"},
       "6"},
      {"SELECT id * 2 FROM a WHERE x IN (1, 4, 19) AND y > 2",
       {"x IN (1 , 4 , 19) is read through the index ax as a key list of 3 keys"},
       nullptr},
      {"SELECT COUNT(*) FROM a JOIN b ON b.ax = a.id WHERE a.id < 5",
       {"The driver table is the a table (a)", "The b table (b) is looked up through its index bax for each row of the a table (a)"},
       nullptr},
      {"SELECT COUNT(*) FROM a JOIN b ON b.ax = a.id WHERE b.id <= 3",
       {"b.id <= 3 is read through the index Primary", "The driver table is the b table (b)",
        "The a table (a) is looked up through its index Primary for each row of the b table (b)",
        "a match the index key decides is counted without reading its record"},
       "3"},
      {"SELECT COUNT(*), SUM(a.x), MAX(b.v) FROM a JOIN b ON b.ax = a.id WHERE b.id <= 5",
       {"The driver table is the b table (b)",
        "The a table (a) is looked up through its index Primary for each row of the b table (b), those rows taken "
        "in the order of their join value, each probe stepping on from the leaf of the one before"},
       "5|45|5"},
      {"SELECT a.id, b.id FROM b, a WHERE a.id = b.ax AND a.x IN (2, 3)",
       {"a.x IN (2 , 3) is read through the index ax as a key list of 2 keys", "The driver table is the a table (a)",
        "The b table (b) is looked up through its index bax"},
       nullptr},
      {"SELECT COUNT(*) FROM a JOIN b ON b.ax = a.id WHERE b.v = 4 AND a.y = 1",
       {"will be applied to the b table (b) before any joins",
        "will be applied to the a table (a) before any joins", "The driver table is the a table (a)"},
       nullptr},
      // A range on one side of the equality is carried to the other side's index when that side drives.
      {"SELECT COUNT(*) FROM b, a WHERE a.id = b.ax AND a.id >= 7 AND a.id <= 30 AND b.id <= 3",
       {"The driver table is the b table (b)", "b.ax >= 7 is read through the index bax as a key range",
        "The range is carried over from a.id >= 7 AND a.id <= 30 through the join expression b.ax = a.id"},
       "3"},
      {"SELECT COUNT(*) FROM a JOIN b ON b.ax = a.id WHERE a.id >= 3 AND a.id <= 6",
       {"The driver table is the a table (a)",
        "b.ax >= 3 AND b.ax <= 6is carried over from a.id >= 3 AND a.id <= 6 through the join expression a.id = "
        "b.ax and is not applied: the b table (b) is not the driver"},
       "6"},
      // Other types or a text's collation would compare the carried values otherwise: nothing is carried.
      {"SELECT COUNT(*) FROM a JOIN c ON c.big = a.id WHERE a.id >= 3 AND a.id <= 6", {}, "2"},
      {"SELECT COUNT(*) FROM c JOIN d ON d.name = c.name WHERE c.name >= 'n3' AND c.big < 20", {}, "2"},
      // Counted by merging the driver's values with the index, negative ones first.
      {"SELECT COUNT(*) FROM c c1, c c2 WHERE c1.big = c2.big",
       {"The c table (c2) is looked up through its index cbig for each row of the c table (c1), those rows' join "
        "values sorted and merged with the index's entries"},
       "8"},
  };
  Run("CREATE TABLE c (id INTEGER, big LARGEINT, name VARCHAR(10), PRIMARY KEY (id))");
  Run("CREATE INDEX cbig ON c (big)");
  Run("CREATE INDEX cname ON c (name)");
  Run("CREATE TABLE d (id INTEGER, name VARCHAR(10), PRIMARY KEY (id))");
  Run("CREATE INDEX dname ON d (name)");
  for (const char* row : {"1, 3, 'n3'", "2, 6, 'n6'", "3, 9, 'n9'", "4, 30, 'N4'", "5, -7, 'm'", "6, -7, 'k'"})
    Run(std::string("INSERT INTO c VALUES (") + row + ")");
  for (const char* row : {"1, 'n3'", "2, 'N4'", "3, 'n9'"}) Run(std::string("INSERT INTO d VALUES (") + row + ")");
  for (const auto& shape : shapes) {
    const std::string plan = PlanOf(shape.Sql);
    if (shape.Plan.empty()) {
      EXPECT_THAT(plan, ::testing::Not(HasSubstr("carried over"))) << shape.Sql;
    }
    for (const char* piece : shape.Plan) EXPECT_THAT(plan, HasSubstr(piece)) << shape.Sql;
    if (shape.Rows != nullptr) {
      EXPECT_THAT(ResultRows(), ::testing::ElementsAre(shape.Rows)) << shape.Sql;
    }
  }
  // The last driver named is the one that runs.
  const std::string plan = PlanOf("SELECT COUNT(*) FROM a JOIN b ON b.ax = a.id WHERE b.v = 4 AND a.y = 1");
  EXPECT_EQ(plan.rfind("The driver table is the "), plan.find("The driver table is the a table (a)"));
}

TEST_P(IndexPlanTest, ADeleteChangesNoPlanOnlyTheRows) {
  CreateTables();
  // Tables of one size: the rows a delete takes from one must not hand it the driver's place.
  for (Integer i = 1; i <= 100; ++i) Insert("a", {i, i % 20, i % 20});
  for (Integer i = 1; i <= 100; ++i) Insert("b", {i, (i * 7) % 101, i % 10});
  const std::string sql = "SELECT a.id, b.id FROM a JOIN b ON b.ax = a.id WHERE a.y = 3";
  auto expected = [&] {
    std::vector<std::string> rows;
    for (const TRow& a : A)
      for (const TRow& b : B)
        if (b.F == a.Id && a.G == 3) rows.push_back(std::to_string(a.Id) + "|" + std::to_string(b.Id));
    return Sorted(rows);
  };
  const std::string before = Choices(sql);
  EXPECT_THAT(before, HasSubstr("The b table (b) is looked up through its index bax for each row of the a table (a)"));
  EXPECT_EQ(Sorted(ResultRows()), expected());
  ASSERT_FALSE(expected().empty());
  Delete("b", 1, 6);
  EXPECT_EQ(Choices(sql), before);
  EXPECT_EQ(Sorted(ResultRows()), expected());
  Delete("a", 1, 10);
  EXPECT_EQ(Choices(sql), before);
  EXPECT_EQ(Sorted(ResultRows()), expected());
}

// The slots of deleted rows weigh nothing: a join finds its rows the way it would in a table
// holding only the live ones.
TEST_P(IndexPlanTest, DeletedSlotsDoNotChooseTheJoinPath) {
  CreateTables();
  for (Integer i = 1; i <= 100; ++i) Insert("a", {i, i % 20, i % 20});
  for (Integer i = 1; i <= 200; ++i) Insert("b", {i, i % 101, i % 10});
  const std::string sql = "SELECT a.id, b.id FROM a JOIN b ON b.ax = a.id WHERE a.y = 3";
  EXPECT_THAT(Choices(sql), HasSubstr("The b table (b) is looked up through its index bax"));
  Delete("b", 1, 180);
  const std::string afterDelete = Choices(sql);
  const std::vector<std::string> rows = Sorted(ResultRows());
  const std::vector<TRow> live = B;
  B.clear();
  Run("DROP TABLE b");
  Run("CREATE TABLE b (id INTEGER, ax INTEGER, v INTEGER, PRIMARY KEY (id))");
  Run("CREATE INDEX bax ON b (ax)");
  for (const TRow& r : live) Insert("b", r);
  EXPECT_EQ(afterDelete, Choices(sql));
  EXPECT_THAT(afterDelete, HasSubstr("read once into a hash"));
  EXPECT_EQ(Sorted(ResultRows()), rows);
}

// Conditions over one table, each with its plain evaluation: the indexed columns (id, and x or
// ax) and the unindexed one under every operator, ranges, lists and both connectives.
class TConditions {
 public:
  TConditions(std::mt19937& random, std::string table, bool isA) : R(random), T(std::move(table)), IsA(isA) {}

  TGenerated Make(Integer depth) {
    std::uniform_int_distribution<Integer> pick(0, 9);
    const Integer kind = depth == 0 ? 9 : pick(R);
    if (kind < 3) {
      TGenerated l = Make(depth - 1), r = Make(depth - 1);
      const bool isAnd = kind < 2;
      return {"(" + l.Sql + (isAnd ? " AND " : " OR ") + r.Sql + ")",
              [isAnd, a = l.Holds, b = r.Holds](const TRow& x, const TRow& y) {
                return isAnd ? a(x, y) && b(x, y) : a(x, y) || b(x, y);
              }};
    }
    std::uniform_int_distribution<Integer> column(0, 2), shape(0, 5), constant(-1, 12);
    const Integer c = column(R);
    static const char* aNames[] = {"id", "x", "y"};
    static const char* bNames[] = {"id", "ax", "v"};
    const std::string name = T + "." + (IsA ? aNames[c] : bNames[c]);
    const bool ofA = IsA;
    auto value = [c, ofA](const TRow& a, const TRow& b) -> std::optional<Integer> {
      const TRow& r = ofA ? a : b;
      return c == 0 ? std::optional<Integer>(r.Id) : c == 1 ? r.F : r.G;
    };
    const Integer s = shape(R);
    if (s == 0) {
      Integer lo = constant(R), hi = constant(R);
      return {name + " BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi),
              [value, lo, hi](const TRow& a, const TRow& b) {
                const auto v = value(a, b);
                return v && *v >= lo && *v <= hi;
              }};
    }
    if (s == 1) {
      std::vector<Integer> list;
      std::uniform_int_distribution<Integer> count(1, 4);
      for (Integer i = count(R); i > 0; --i) list.push_back(constant(R));
      std::string text;
      for (Integer k : list) text += (text.empty() ? "" : ", ") + std::to_string(k);
      return {name + " IN (" + text + ")", [value, list](const TRow& a, const TRow& b) {
                const auto v = value(a, b);
                return v && std::find(list.begin(), list.end(), *v) != list.end();
              }};
    }
    static const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
    std::uniform_int_distribution<Integer> op(0, 5);
    const std::string o = ops[op(R)];
    const Integer k = constant(R);
    return {name + " " + o + " " + std::to_string(k), [value, o, k](const TRow& a, const TRow& b) {
              const auto v = value(a, b);
              // A NULL differs from every value and satisfies no order.
              if (!v) return o == "<>";
              if (o == "=") return *v == k;
              if (o == "<>") return *v != k;
              if (o == "<") return *v < k;
              if (o == ">") return *v > k;
              if (o == "<=") return *v <= k;
              return *v >= k;
            }};
  }

 private:
  std::mt19937& R;
  std::string T;
  bool IsA;
};

TEST_P(IndexPlanTest, RandomStatementsGiveThePlainEvaluationsRows) {
  CreateTables();
  std::mt19937 random(20261214u);
  std::uniform_int_distribution<Integer> small(0, 9), chance(0, 5), ref(0, 42);
  auto maybe = [&](Integer v) { return chance(random) == 0 ? std::nullopt : std::optional<Integer>(v); };
  for (Integer i = 1; i <= 40; ++i) Insert("a", {i, maybe(small(random)), maybe(small(random))});
  for (Integer i = 1; i <= 60; ++i) Insert("b", {i, maybe(ref(random)), maybe(small(random))});
  Delete("a", 7, 8);
  Delete("b", 30, 31);
  TConditions onA(random, "a", true), onB(random, "b", false);
  std::uniform_int_distribution<Integer> depth(0, 2), form(0, 3);
  const TRow none;
  Integer carriedRounds = 0;
  for (int round = 0; round < 40; ++round) {
    const TGenerated a = onA.Make(depth(random));
    {
      std::vector<std::string> ids;
      for (const TRow& r : A)
        if (a.Holds(r, none)) ids.push_back(std::to_string(r.Id));
      const std::string where = " FROM a WHERE " + a.Sql;
      EXPECT_EQ(Sorted(Rows("SELECT a.id" + where)), Sorted(ids)) << where;
      EXPECT_THAT(Rows("SELECT COUNT(*)" + where), ::testing::ElementsAre(std::to_string(ids.size()))) << where;
    }
    const TGenerated b = onB.Make(depth(random));
    // Filters on one side, the other or both; the join through b's index or a's primary key.
    const Integer f = form(random);
    const bool onASide = f != 1, onBSide = f != 0;
    std::string where;
    if (onASide) where = a.Sql;
    if (onBSide) where += (where.empty() ? "" : " AND ") + b.Sql;
    const std::string from = f == 3 ? " FROM b JOIN a ON a.id = b.ax" : " FROM a JOIN b ON b.ax = a.id";
    // A range on the join's column of either side, carried over to the other side's index.
    const Integer carried = chance(random);
    const Integer bound = ref(random);
    if (carried == 0) where += " AND a.id >= " + std::to_string(bound);
    if (carried == 1) where += " AND b.ax < " + std::to_string(bound);
    auto inRange = [&](const TRow& x) { return carried == 0 ? x.Id >= bound : carried == 1 ? x.Id < bound : true; };
    std::vector<std::string> pairs;
    Int64 sumB = 0;
    Integer minA = std::numeric_limits<Integer>::max();
    for (const TRow& x : A)
      for (const TRow& y : B)
        if (y.F == x.Id && inRange(x) && (!onASide || a.Holds(x, y)) && (!onBSide || b.Holds(x, y))) {
          pairs.push_back(std::to_string(x.Id) + "|" + std::to_string(y.Id));
          sumB += y.Id;
          minA = std::min(minA, x.Id);
        }
    if (carried < 2) {
      carriedRounds += Choices("SELECT COUNT(*)" + from + " WHERE " + where).find("carried over") != std::string::npos;
    }
    const std::string tail = from + " WHERE " + where;
    EXPECT_EQ(Sorted(Rows("SELECT a.id, b.id" + tail)), Sorted(pairs)) << tail;
    EXPECT_THAT(Rows("SELECT COUNT(*)" + tail), ::testing::ElementsAre(std::to_string(pairs.size()))) << tail;
    // Folds that may take the driver's rows in the order of the join's key.
    if (!pairs.empty()) {
      EXPECT_THAT(Rows("SELECT COUNT(*), SUM(b.id), MIN(a.id)" + tail),
                  ::testing::ElementsAre(std::to_string(pairs.size()) + "|" + std::to_string(sumB) + "|" +
                                         std::to_string(minA)))
          << tail;
    }
  }
  EXPECT_GT(carriedRounds, 3);
}

}  // namespace

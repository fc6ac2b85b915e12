// The ways a join finds its target's rows: by the target's filter, by a key search on an index,
// by a hash of the target's values. Over generated tables with NULLs, duplicates and deleted
// records, every way gives the filter's rows in the filter's order, forward and backward; and
// random WHERE trees and outer joins give the rows a plain evaluation of the statement gives.
#include <gmock/gmock.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include "engine/sql/JoinLookup.h"
#include "engine/sql/tests/JoinFixture.h"

using namespace sqltest;

namespace {

class JoinPathTest : public JoinFixture, public ::testing::WithParamInterface<int> {
 protected:
  ~JoinPathTest() override { TJoinLookup::ForcedPath = TJoinPath::Automatic; }

  void Make(std::mt19937& random, const String& name, Integer count, Integer values, bool indexed) {
    std::uniform_int_distribution<Integer> value(0, values), small(0, 3), chance(0, 5);
    TTableRows rows;
    std::vector<Integer> deleted;
    for (Integer i = 1; i <= count; ++i) {
      rows.Rows.push_back({value(random), small(random), small(random)});
      if (chance(random) == 0) rows.Rows.back()[0] = NullValue;
      if (chance(random) == 0) rows.Rows.back()[1] = NullValue;
      if (chance(random) == 0) deleted.push_back(i);
    }
    if (indexed)
      MakeTable(name, rows, {"x", "y"}, deleted, {"id"});
    else
      MakeTable(name, rows, {}, deleted);
  }

  // The way the last statement's first lookup took, Plain when no table had one.
  TJoinPath Taken() const {
    for (const auto& t : Statement->Query->FromTables)
      if (t->Lookup) return t->Lookup->UsesIndex() ? TJoinPath::Index : TJoinPath::Hash;
    return TJoinPath::Plain;
  }

  std::vector<std::string> RowsBy(TJoinPath path, const std::string& sql, bool backward) {
    TJoinLookup::ForcedPath = path;
    std::vector<std::string> rows = Rows(sql, backward);
    TJoinLookup::ForcedPath = TJoinPath::Automatic;
    return rows;
  }
};

TEST_P(JoinPathTest, EveryPathGivesTheFiltersRows) {
  const char* clauses[] = {
      "FROM a, b WHERE a.x = b.x",
      "FROM a, b WHERE b.x = a.x AND a.y > 1",
      "FROM a JOIN b ON a.x = b.x AND a.y = b.y",
      "FROM a JOIN b ON a.y = b.y AND b.x = a.x + 1",
      "FROM a INNER JOIN b ON a.x = b.x AND a.z <> b.z",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x AND b.y = 1",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x WHERE b.y = 2",
      "FROM a LEFT OUTER JOIN b ON a.y = b.id AND a.y + b.y > 2",
      "FROM a RIGHT OUTER JOIN b ON a.x = b.x",
      "FROM a, b, c WHERE a.x = b.x AND b.y = c.y",
      "FROM a JOIN b ON a.x = b.x LEFT OUTER JOIN c ON b.y = c.y AND c.z > 0",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x LEFT OUTER JOIN c ON b.y = c.y",
      "FROM a, b, c WHERE c.x = a.x AND c.y = b.y",
      "FROM a, b WHERE a.y = b.id",
      "FROM a, b WHERE a.x = b.id AND b.z < 3",
      // Values the fields' type can't take: every candidate answers for itself.
      "FROM a, b WHERE b.x = a.x / 2.0",
      "FROM a, b WHERE a.x = b.x OR a.y = b.y",
  };
  const int round = GetParam();
  std::mt19937 random(20261213 + round);
  const bool indexed = round % 2 == 1;
  Make(random, "a", 25 + round * 5, 6, indexed);
  Make(random, "b", 20 + round * 7, 8, indexed);
  Make(random, "c", 12, 4, !indexed);
  for (const char* clause : clauses) {
    const std::string sql = std::string("SELECT * ") + clause;
    for (bool backward : {false, true}) {
      const std::vector<std::string> plain = RowsBy(TJoinPath::Plain, sql, backward);
      EXPECT_EQ(RowsBy(TJoinPath::Hash, sql, backward), plain) << sql << " by hash, round " << round;
      EXPECT_EQ(RowsBy(TJoinPath::Index, sql, backward), plain) << sql << " by index, round " << round;
      EXPECT_EQ(RowsBy(TJoinPath::Automatic, sql, backward), plain) << sql << " round " << round;
    }
  }
  // Each way is taken where it fits.
  const std::string sql = "SELECT * FROM a, b WHERE a.x = b.x";
  RowsBy(TJoinPath::Hash, sql, false);
  EXPECT_EQ(Taken(), TJoinPath::Hash);
  RowsBy(TJoinPath::Index, sql, false);
  EXPECT_EQ(Taken(), indexed ? TJoinPath::Index : TJoinPath::Plain);
  RowsBy(TJoinPath::Automatic, "SELECT * FROM a, b WHERE a.x < b.x", false);
  EXPECT_EQ(Taken(), TJoinPath::Plain);
}

INSTANTIATE_TEST_SUITE_P(Rounds, JoinPathTest, ::testing::Range(0, 6));

class JoinBigTargetTest : public JoinPathTest {
 protected:
  ~JoinBigTargetTest() override { TJoinLookup::MaxImageBytes = Int64(64) << 20; }
};

// Targets read in several passes of the hash's build, with deleted records among them, keys
// mostly shared or mostly alone; the images kept or read again.
TEST_F(JoinBigTargetTest, EveryKeyFindsTheFiltersRows) {
  std::mt19937 random(20261214);
  Make(random, "a", 30, 1000, false);
  Make(random, "b", 300, 150, false);
  Make(random, "c", 520, 1500, false);
  const char* clauses[] = {
      "FROM a, b WHERE a.x = b.x",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x AND b.y = 1",
      "FROM a, c WHERE c.x = a.x",
      "FROM a, c WHERE c.x = a.x / 2.0",
  };
  for (const char* clause : clauses) {
    const std::string sql = std::string("SELECT * ") + clause;
    for (bool backward : {false, true}) {
      const std::vector<std::string> plain = RowsBy(TJoinPath::Plain, sql, backward);
      for (const Int64 kept : {Int64(64) << 20, Int64(0)}) {
        TJoinLookup::MaxImageBytes = kept;
        EXPECT_EQ(RowsBy(TJoinPath::Hash, sql, backward), plain) << sql << " keeping " << kept;
        EXPECT_EQ(Taken(), TJoinPath::Hash) << sql;
      }
    }
  }
  // A statement reads its driver's rows ahead, and its probes fetch theirs ahead, over several
  // reads: the same rows as a walk.
  TJoinLookup::MaxImageBytes = Int64(64) << 20;
  Make(random, "d", 200, 1500, false);
  // Distinct keys with the first rows of reads skipped: a probe must not take what was fetched
  // for the read before.
  TTableRows distinct;
  for (Integer i = 1; i <= 200; ++i) distinct.Rows.push_back({i % 150, i % 3, 0});
  MakeTable("e", distinct, {}, {1, 2, 65, 129, 130, 193});
  for (const char* sql : {"SELECT * FROM d, c WHERE d.x = c.x", "SELECT * FROM d, b WHERE b.x = d.x",
                          "SELECT * FROM e, c WHERE e.x = c.x"}) {
    std::vector<std::string> walked = RowsBy(TJoinPath::Hash, sql, false);
    for (std::string& row : walked) std::replace(row.begin(), row.end(), ',', '|');
    TJoinLookup::ForcedPath = TJoinPath::Hash;
    ExecuteStatement();
    TJoinLookup::ForcedPath = TJoinPath::Automatic;
    EXPECT_EQ(Taken(), TJoinPath::Hash) << sql;
    EXPECT_EQ(ResultRows(), walked) << sql;
  }
}

class JoinKeyWidthTest : public JoinPathTest {};

// Keys of every integer width, alone, paired and against another width; the large ones differ
// only in their highest byte and must not meet.
TEST_F(JoinKeyWidthTest, EveryWidthMatchesAsTheFilterDoes) {
  const char* rows[] = {"1, 5, 1, 1",     "2, 72057594037927941, -1, 65535", "3, NULL, NULL, NULL",
                        "4, 5, 1, 1",     "5, -72057594037927931, 256, 256", "6, NULL, 1, 1"};
  for (const char* name : {"p", "q"}) {
    NewStatement().Prepare(std::string("CREATE TABLE ") + name + " (id INTEGER, k LARGEINT, s SMALLINT, w WORD)");
    ExecuteStatement();
    for (const char* row : rows) {
      NewStatement().Prepare(std::string("INSERT INTO ") + name + " VALUES (" + row + ")");
      ExecuteStatement();
    }
  }
  const char* clauses[] = {
      "p.k = q.k", "p.s = q.s", "p.w = q.w", "p.k = q.k AND p.s = q.s", "p.s = q.k", "p.k = q.w", "p.id = q.s",
  };
  for (const char* clause : clauses) {
    const std::string sql = std::string("SELECT p.id, q.id FROM p, q WHERE ") + clause;
    for (bool backward : {false, true}) {
      const std::vector<std::string> plain = RowsBy(TJoinPath::Plain, sql, backward);
      EXPECT_EQ(RowsBy(TJoinPath::Hash, sql, backward), plain) << sql;
      EXPECT_EQ(Taken(), TJoinPath::Hash) << sql;
    }
  }
}

class JoinProbeOrderTest : public JoinPathTest {};

// Probes of a target's index in the order of the driver's join values, each starting on the leaf
// of the one before, over a target of many leaves with runs of equal keys, NULLs and deleted
// records: the same folds as the target's filter evaluated again for each row.
TEST_F(JoinProbeOrderTest, AscendingProbesFoldTheFiltersRows) {
  std::mt19937 random(20261215);
  Make(random, "a", 250, 700, true);
  Make(random, "b", 3000, 700, true);
  const char* statements[] = {
      "SELECT COUNT(*), SUM(b.id), MIN(b.z) FROM a, b WHERE b.x = a.id AND a.id BETWEEN 20 AND 230",
      "SELECT COUNT(*), SUM(a.id), MAX(b.id) FROM a, b WHERE b.x = a.x AND a.id BETWEEN 10 AND 240",
      "SELECT COUNT(*) FROM a, b WHERE b.x = a.x AND a.y = 2",
      // Counts alone: the driver's values merged with the index, close ones and ones leaves apart.
      "SELECT COUNT(*) FROM a, b WHERE b.x = a.x",
      "SELECT COUNT(*) FROM b, a WHERE a.x = b.id AND b.y <> 1",
      // The driver's values taken from the keys its filter walked: repeated ones, and a second
      // condition that keeps only some of them.
      "SELECT COUNT(*) FROM a, b WHERE b.x = a.x AND a.x BETWEEN 100 AND 400",
      "SELECT COUNT(*) FROM a, b WHERE b.x = a.x AND a.x >= 350 AND a.y = 2",
      "SELECT COUNT(*) FROM a, b WHERE b.x = a.id AND a.id BETWEEN 20 AND 230",
  };
  for (const char* sql : statements) {
    TJoinLookup::ForcedPath = TJoinPath::Plain;
    NewStatement().Prepare(sql);
    ExecuteStatement();
    const std::vector<std::string> plain = ResultRows();
    TJoinLookup::ForcedPath = TJoinPath::Index;
    ExecuteStatement(true);
    TJoinLookup::ForcedPath = TJoinPath::Automatic;
    EXPECT_EQ(ResultRows(), plain) << sql;
    String plan = PlanText;
    for (size_t at; (at = plan.find("\r\n")) != String::npos;) plan.erase(at, 2);
    EXPECT_NE(plan.find("each probe stepping on from the leaf of the one before"), String::npos) << plan;
    ExecuteStatement(true);
    EXPECT_EQ(ResultRows(), plain) << sql;
    plan = PlanText;
    for (size_t at; (at = plan.find("\r\n")) != String::npos;) plan.erase(at, 2);
    const bool countOnly = std::string(sql).rfind("SELECT COUNT(*) FROM", 0) == 0;
    EXPECT_EQ(plan.find("sorted and merged with the index's entries") != String::npos, countOnly) << sql;
  }
}

class JoinRepeatTest : public JoinFixture {};

TEST_F(JoinRepeatTest, ARepeatedJoinSeesItsTargetsNewRows) {
  MakeTable("a", {{{1, 0, 0}, {2, 0, 0}, {NullValue, 0, 0}}});
  // Larger than the driver, so that they are the join's targets.
  const TTableRows targetRows{{{2, 5, 0}, {NullValue, 6, 0}, {9, 0, 0}, {9, 0, 0}}};
  MakeTable("b", targetRows);
  MakeTable("d", targetRows, {"x"});
  for (const char* target : {"b", "d"}) {
    NewStatement().Prepare(std::string("SELECT a.id, t.y FROM a, ") + target + " t WHERE a.x = t.x");
    ExecuteStatement();
    EXPECT_EQ(ResultRows(), (std::vector<std::string>{"2|5", "3|6"}));
    EXPECT_TRUE(Statement->Query->FromTables.back()->Lookup || Statement->Query->FromTables.front()->Lookup);
    TDataCursor c(Dir, false);
    c.SetTableName(target);
    c.OpenCursor();
    std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
    c.ClearRecord(r.data());
    PutIntegerField(*c.GetTable()->GetFieldDesc(2), r.data(), 1);
    PutIntegerField(*c.GetTable()->GetFieldDesc(3), r.data(), 7);
    c.AppendRecord(r.data(), {.Reposition = true});
    c.CloseCursor(true);
    ExecuteStatement();
    EXPECT_EQ(ResultRows(), (std::vector<std::string>{"1|7", "2|5", "3|6"}));
  }
}

// --- random statements against a plain evaluation -------------------------------------------------

// One row of a generated table: id, two numbers and a text, each but id possibly NULL.
struct TOracleRow {
  Integer Id = 0;
  std::optional<Integer> X, Y;
  std::optional<std::string> T;
};

// A value under the engine's rules: a NULL text holds the empty text; a concatenation is never NULL.
struct TOracleValue {
  bool Null = false;
  bool Text = false;
  Int64 Number = 0;
  std::string Chars;
};

// The current row of each FROM table (nullptr: an outer join's empty row).
using TOracleRows = std::array<const TOracleRow*, 3>;
using TOracleExpr = std::function<TOracleValue(const TOracleRows&)>;
using TOracleCond = std::function<bool(const TOracleRows&)>;

struct TGeneratedExpr {
  std::string Sql;
  TOracleExpr Value;
};
struct TGeneratedCond {
  std::string Sql;
  TOracleCond Holds;
};

bool CompareValues(const std::string& op, const TOracleValue& l, const TOracleValue& r) {
  const bool ordering = op != "=" && op != "<>";
  int order = 0;
  if (l.Text && ordering) {
    // Decided on the buffers as they stand, NULL flags not consulted.
    order = l.Chars.compare(r.Chars);
  } else if (l.Null || r.Null) {
    const bool both = l.Null && r.Null;
    if (op == "=") return both;
    if (op == "<>") return !both;
    if (op == ">=" || op == "<=") return both;
    return false;
  } else {
    order = l.Text ? l.Chars.compare(r.Chars) : (l.Number < r.Number ? -1 : l.Number > r.Number ? 1 : 0);
  }
  if (op == "=") return order == 0;
  if (op == "<>") return order != 0;
  if (op == ">") return order > 0;
  if (op == "<") return order < 0;
  if (op == ">=") return order >= 0;
  return order <= 0;
}

class JoinOracleTest : public JoinFixture, public ::testing::WithParamInterface<int> {
 protected:
  void Run(const std::string& sql) {
    NewStatement().Prepare(sql);
    ExecuteStatement();
  }

  void MakeTable(const std::string& name, Integer count, bool indexed) {
    std::uniform_int_distribution<Integer> number(0, 4), chance(0, 5), text(0, 6);
    static const char* texts[] = {"A", "B", "C", "Ab", "Ba", "BB", "Ca"};
    Run("CREATE TABLE " + name + " (id INTEGER, x INTEGER, y INTEGER, t VARCHAR(4))");
    std::vector<TOracleRow>& rows = Tables[name];
    for (Integer i = 1; i <= count; ++i) {
      TOracleRow r;
      r.Id = i;
      if (chance(Random) > 0) r.X = number(Random);
      if (chance(Random) > 0) r.Y = number(Random);
      if (chance(Random) > 0) r.T = texts[text(Random)];
      auto num = [](const std::optional<Integer>& v) { return v ? std::to_string(*v) : std::string("NULL"); };
      Run("INSERT INTO " + name + " VALUES (" + std::to_string(i) + ", " + num(r.X) + ", " + num(r.Y) + ", " +
          (r.T ? "'" + *r.T + "'" : std::string("NULL")) + ")");
      rows.push_back(r);
    }
    // Deleted records among the kept ones.
    const Integer gone = 1 + Integer(Random() % Cardinal(count));
    Run("DELETE FROM " + name + " WHERE id = " + std::to_string(gone));
    rows.erase(rows.begin() + (gone - 1));
    if (indexed) {
      Run("CREATE INDEX " + name + "x ON " + name + " (x)");
      Run("CREATE INDEX " + name + "t ON " + name + " (t)");
    }
  }

  // A number of one of the tables (index into the FROM list), or a constant.
  TGeneratedExpr Number(Integer tables, bool column) {
    std::uniform_int_distribution<Integer> table(0, tables - 1), pick(0, 3), constant(0, 4);
    if (!column && pick(Random) == 0) {
      const Integer k = constant(Random);
      return {std::to_string(k), [k](const TOracleRows&) { return TOracleValue{false, false, k, {}}; }};
    }
    const Integer t = table(Random);
    const bool x = pick(Random) < 2;
    TGeneratedExpr c{std::string(Names[size_t(t)]) + (x ? ".x" : ".y"), [t, x](const TOracleRows& rows) {
                   const TOracleRow* r = rows[size_t(t)];
                   const std::optional<Integer>& v = r == nullptr ? std::nullopt : x ? r->X : r->Y;
                   return v ? TOracleValue{false, false, *v, {}} : TOracleValue{true, false, 0, {}};
                 }};
    if (pick(Random) != 0) return c;
    // A sum: NULL when either side is.
    TGeneratedExpr other = Number(tables, false);
    return {c.Sql + " + " + other.Sql, [l = c.Value, r = other.Value](const TOracleRows& rows) {
              const TOracleValue a = l(rows), b = r(rows);
              return a.Null || b.Null ? TOracleValue{true, false, 0, {}}
                                      : TOracleValue{false, false, a.Number + b.Number, {}};
            }};
  }

  TGeneratedExpr Text(Integer tables, bool column) {
    std::uniform_int_distribution<Integer> table(0, tables - 1), pick(0, 3), constant(0, 3);
    static const char* constants[] = {"B", "Ab", "C", "#"};
    if (!column && pick(Random) == 0) {
      const std::string k = constants[constant(Random)];
      return {"'" + k + "'", [k](const TOracleRows&) { return TOracleValue{false, true, 0, k}; }};
    }
    const Integer t = table(Random);
    TGeneratedExpr c{std::string(Names[size_t(t)]) + ".t", [t](const TOracleRows& rows) {
                   const TOracleRow* r = rows[size_t(t)];
                   return r != nullptr && r->T ? TOracleValue{false, true, 0, *r->T} : TOracleValue{true, true, 0, {}};
                 }};
    if (pick(Random) != 0) return c;
    TGeneratedExpr other = Text(tables, false);
    return {c.Sql + " + " + other.Sql, [l = c.Value, r = other.Value](const TOracleRows& rows) {
              return TOracleValue{false, true, 0, l(rows).Chars + r(rows).Chars};
            }};
  }

  TGeneratedCond Condition(Integer tables, Integer depth) {
    std::uniform_int_distribution<Integer> pick(0, 9), op(0, 5);
    static const char* ops[] = {"=", "<>", ">", "<", ">=", "<="};
    const Integer kind = depth == 0 ? 9 : pick(Random);
    if (kind < 2) {
      TGeneratedCond c = Condition(tables, depth - 1);
      return {"NOT (" + c.Sql + ")", [h = c.Holds](const TOracleRows& rows) { return !h(rows); }};
    }
    if (kind < 6) {
      TGeneratedCond l = Condition(tables, depth - 1), r = Condition(tables, depth - 1);
      const bool isAnd = kind < 4;
      return {"(" + l.Sql + (isAnd ? ") AND (" : ") OR (") + r.Sql + ")",
              [isAnd, a = l.Holds, b = r.Holds](const TOracleRows& rows) {
                return isAnd ? a(rows) && b(rows) : a(rows) || b(rows);
              }};
    }
    const std::string o = ops[op(Random)];
    const bool text = kind >= 8;
    TGeneratedExpr l = text ? Text(tables, true) : Number(tables, true);
    TGeneratedExpr r = text ? Text(tables, false) : Number(tables, false);
    return {l.Sql + " " + o + " " + r.Sql,
            [o, a = l.Value, b = r.Value](const TOracleRows& rows) { return CompareValues(o, a(rows), b(rows)); }};
  }

  // Every combination of the first `tables` tables' rows; b may stand empty after a LEFT OUTER
  // JOIN on a.x = b.x.
  template <typename F>
  void ForEachRow(Integer tables, bool outer, F visit) {
    TOracleRows rows{};
    for (const TOracleRow& a : Tables["a"]) {
      rows[0] = &a;
      bool matched = false;
      for (const TOracleRow& b : Tables["b"]) {
        rows[1] = &b;
        if (outer && !SameX(a, b)) continue;
        matched = true;
        if (tables == 2) {
          visit(rows);
          continue;
        }
        for (const TOracleRow& c : Tables["c"]) {
          rows[2] = &c;
          visit(rows);
        }
      }
      if (outer && !matched) {
        rows[1] = nullptr;
        visit(rows);
      }
    }
  }

  // a.x = b.x as the dialect has it: NULL = NULL holds.
  static bool SameX(const TOracleRow& a, const TOracleRow& b) { return a.X == b.X; }
  static std::string Shown(const TOracleValue& v) {
    if (v.Null || (v.Text && v.Chars.empty())) return "NULL";  // an empty text is stored as NULL
    return v.Text ? v.Chars : std::to_string(v.Number);
  }
  static std::string IdOf(const TOracleRow* r) { return r == nullptr ? "NULL" : std::to_string(r->Id); }

  std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  std::mt19937 Random{20261214u + Cardinal(GetParam())};
  std::map<std::string, std::vector<TOracleRow>> Tables;
  static constexpr const char* Names[] = {"a", "b", "c"};
};

TEST_P(JoinOracleTest, WhereTreesWithNotAndOrOverSeveralTables) {
  const bool indexed = GetParam() % 2 == 1;
  MakeTable("a", 12, false);
  MakeTable("b", 10, indexed);
  MakeTable("c", 5, indexed);
  std::uniform_int_distribution<Integer> depth(1, 3), shape(0, 2);
  for (int i = 0; i < 30; ++i) {
    const Integer tables = shape(Random) == 0 ? 3 : 2;
    const bool joined = shape(Random) == 0;
    const TGeneratedCond where = Condition(tables, depth(Random));
    std::string sql = "SELECT a.id, b.id" + std::string(tables == 3 ? ", c.id" : "") + " FROM a" +
                      (joined ? " JOIN b ON a.x = b.x" : ", b") + (tables == 3 ? ", c" : "") + " WHERE " + where.Sql;
    std::vector<std::string> expected;
    ForEachRow(tables, false, [&](const TOracleRows& rows) {
      if (joined && !SameX(*rows[0], *rows[1])) return;
      if (!where.Holds(rows)) return;
      std::string row = IdOf(rows[0]) + "|" + IdOf(rows[1]);
      if (tables == 3) row += "|" + IdOf(rows[2]);
      expected.push_back(row);
    });
    Run(sql);
    EXPECT_EQ(Sorted(ResultRows()), Sorted(expected)) << sql << " round " << GetParam();
    Run("SELECT COUNT(*) FROM " + sql.substr(sql.find(" FROM ") + 6));
    EXPECT_THAT(ResultRows(), ::testing::ElementsAre(std::to_string(expected.size()))) << sql;
  }
}

TEST_P(JoinOracleTest, OuterJoinsSeeTheEmptyRowsTexts) {
  const bool indexed = GetParam() % 2 == 1;
  MakeTable("a", 12, false);
  MakeTable("b", 8, indexed);
  std::uniform_int_distribution<Integer> shape(0, 3), depth(0, 2);
  for (int i = 0; i < 20; ++i) {
    const TGeneratedExpr text = Text(2, true);
    const TGeneratedCond test = Condition(2, 0);
    const bool where = shape(Random) != 0;
    const TGeneratedCond filter = Condition(2, depth(Random));
    const std::string from = shape(Random) == 0 ? " FROM b RIGHT OUTER JOIN a ON a.x = b.x"
                                                : " FROM a LEFT OUTER JOIN b ON a.x = b.x";
    const std::string condition = where ? " WHERE " + filter.Sql : "";
    std::vector<std::string> rows, distinct;
    std::vector<std::tuple<std::string, Integer, Integer, std::string>> ordered;
    std::optional<std::string> least, most;
    ForEachRow(2, true, [&](const TOracleRows& r) {
      if (where && !filter.Holds(r)) return;
      const TOracleValue v = text.Value(r);
      const std::string shown = Shown(v);
      rows.push_back(IdOf(r[0]) + "|" + IdOf(r[1]) + "|" + shown + "|" + (test.Holds(r) ? "True" : "False"));
      if (std::find(distinct.begin(), distinct.end(), shown) == distinct.end()) distinct.push_back(shown);
      // NULLs sort first: an empty key, and 0 for the empty row's id.
      ordered.emplace_back(v.Null ? std::string() : v.Chars, r[0]->Id, r[1] ? r[1]->Id : 0,
                           IdOf(r[0]) + "|" + IdOf(r[1]) + "|" + shown);
      if (!v.Chars.empty()) {
        if (!least || v.Chars < *least) least = v.Chars;
        if (!most || v.Chars > *most) most = v.Chars;
      }
    });
    const std::string select = "SELECT a.id, b.id, " + text.Sql + ", " + test.Sql + from + condition;
    Run(select);
    EXPECT_EQ(Sorted(ResultRows()), Sorted(rows)) << select << " round " << GetParam();
    const std::string unique = "SELECT DISTINCT " + text.Sql + from + condition;
    Run(unique);
    EXPECT_EQ(Sorted(ResultRows()), Sorted(distinct)) << unique;
    const std::string order = "SELECT a.id, b.id, " + text.Sql + " AS k" + from + condition + " ORDER BY k, a.id, b.id";
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> inOrder;
    for (const auto& o : ordered) inOrder.push_back(std::get<3>(o));
    Run(order);
    EXPECT_EQ(ResultRows(), inOrder) << order;
    const std::string extremes = "SELECT MIN(" + text.Sql + "), MAX(" + text.Sql + ")" + from + condition;
    Run(extremes);
    EXPECT_THAT(ResultRows(), ::testing::ElementsAre((least ? *least : "NULL") + "|" + (most ? *most : "NULL")))
        << extremes;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, JoinOracleTest, ::testing::Range(0, 4));

}  // namespace

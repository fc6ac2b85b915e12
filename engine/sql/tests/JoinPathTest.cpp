// The ways a join finds its target's rows: by the target's filter, by a key search on an index,
// by a hash of the target's values. Over generated tables with NULLs, duplicates and deleted
// records, every way gives the filter's rows in the filter's order, forward and backward.
#include <random>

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
  for (const char* sql : {"SELECT * FROM d, c WHERE d.x = c.x", "SELECT * FROM d, b WHERE b.x = d.x"}) {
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
    c.AppendRecord(r.data(), true, false, false, false, true);
    c.CloseCursor(true);
    ExecuteStatement();
    EXPECT_EQ(ResultRows(), (std::vector<std::string>{"1|7", "2|5", "3|6"}));
  }
}

}  // namespace

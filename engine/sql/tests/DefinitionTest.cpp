// The definition and maintenance statements: their clauses, the descriptors their checks build
// and what their executors do to the target table.
#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/testsupport/FieldDescriptorPatch.h"
#include "engine/sql/tests/JoinFixture.h"

using namespace sqltest;
using ::testing::ElementsAre;

namespace {

// Runs its tests in the cursor modes given as parameter. In remote mode the query object belongs
// to the server, so checks that look into Statement->Query stand behind RemoteMode(), while
// results, errors and stored tables are checked in both.
class DefinitionTest : public JoinFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  DefinitionTest() {
    TTableRows t;
    // The values are x, y and z, and id counts the rows from 1: the second row is id 2, x 2, y 20,
    // z 0. The index over x is called Byx in the statements below.
    for (Integer i = 1; i <= 5; ++i) t.Rows.push_back({i, i * 10, 0});
    MakeTable("t", t, {"x"});
  }
  // Runs the statement with every maintenance callback recorded in Events.
  TTestStatement& Run(const String& sql) {
    // The callbacks are set on the new statement before it is prepared, and Events is cleared, so
    // after each call the list holds the events of that statement alone. The reference returned is
    // the fixture's current statement, which the next Run or Check replaces.
    NewStatement();
    Events.clear();
    Statement->SetProgressCallback(nullptr, [this](TObject*, Word percent) {
      Events.push_back("progress " + std::to_string(percent));
    });
    Statement->SetStepProgressCallback(nullptr, [this](TObject*, const String& step, Word percent) {
      Events.push_back("step " + step + " " + std::to_string(percent));
    });
    Statement->SetLogCallback(nullptr, [this](TObject*, const String& line) { Events.push_back("log " + line); });
    Statement->SetDataLostCallback(nullptr, [this](TObject*, Byte, const String&, bool& doContinue, bool&) {
      Events.push_back("lost");
      // Lets a statement that loses rows run to its end, as adding a primary key over equal values
      // does below.
      doContinue = true;
    });
    Statement->Prepare(sql);
    ExecuteStatement();
    return *Statement;
  }
  // Prepares without executing. The descriptors built by the checks can be read while the database
  // stays as it was, which is why a table checked here can still be created later in the same
  // test.
  TDataQuery& Check(const String& sql) {
    NewStatement().Prepare(sql);
    return *Statement->Query;
  }
  TSqlError RunError(const String& sql) {
    return CaptureSqlError([&] { Run(sql); });
  }
  // Gives 0 when the statement succeeds, so a comparison with 0 asks only whether it failed.
  // Exceptions of other types pass through and fail the test.
  Word EngineErrorOf(const String& sql) {
    try {
      Run(sql);
    } catch (const EZDBEngineError& e) {
      return e.EngineErrorCode;
    }
    return 0;
  }
  // Descriptors are held as raw bytes and decoded here. Both helpers count from 0, and index slot
  // 0 is the primary index.
  static TIndexDesc Index(const TDataQuery& q, Integer n) { return ReadIndexDesc(q.IndexDescriptors[size_t(n)]); }
  static TFieldDesc Field(const TDataQuery& q, Integer n) { return ReadFieldDesc(q.FieldDescriptors[size_t(n)]); }
  // The table's fields by name, in field order.
  std::vector<std::string> FieldNames(const String& table) {
    TDataCursor c(Dir, false);
    c.SetTableName(table);
    c.OpenCursor();
    std::vector<std::string> names;
    for (const TFieldDesc& f : c.GetFieldDescs()) names.push_back(f.FieldName);
    // Closed before returning, because statements that follow in the same test need the table
    // exclusively.
    c.CloseCursor(true);
    return names;
  }
  // A query without a result cursor counts as closed.
  bool TableIsOpen(const TDataQuery& q) { return q.ResultCursor != nullptr && q.ResultCursor->GetActive(); }
  // Whether the last statement left its target open (the server's statement is not seen here).
  bool TargetLeftOpen() { return !RemoteMode() && TableIsOpen(*Statement->Query); }

  std::vector<std::string> Events;
};

SQL_TEST_MODES(DefinitionTest);

TEST_P(DefinitionTest, CreateTablePrimaryAndUniqueIndexes) {
  if (!RemoteMode()) {
  TDataQuery& plain = Check("CREATE TABLE a (x INTEGER)");
  // A table without a PRIMARY KEY still gets one index descriptor, the default primary index.
  ASSERT_EQ(plain.IndexDescriptorCount, 1);
  EXPECT_EQ(Index(plain, 0), DefaultPrimaryIndexDesc());

  TDataQuery& q = Check("CREATE TABLE b (u VARCHAR(5) UNIQUE, k INTEGER, PRIMARY KEY (k DESC, RecordHash))");
  ASSERT_EQ(q.IndexDescriptorCount, 2);
  // The primary key takes slot 0 although the UNIQUE column is written before it, so the index u
  // lands in slot 1.
  const TIndexDesc primary = Index(q, 0);
  EXPECT_EQ(primary.FieldCount, 2);
  EXPECT_EQ(primary.FieldNumbers[0], 2);
  // RecordHash is no column of the table and is stored under the number -2, while k is the second
  // column and gets 2.
  EXPECT_EQ(primary.FieldNumbers[1], -2);
  EXPECT_TRUE(primary.FieldDescending[0] && primary.Descending && primary.Unique);
  EXPECT_EQ(Index(q, 1).IndexName, "u");
  EXPECT_TRUE(Index(q, 1).Unique);
  EXPECT_EQ(Field(q, 0).Size, 5);
  }

  EXPECT_EQ(PrepareError("CREATE TABLE c (a INTEGER, PRIMARY KEY (b))"),
            (TSqlError{"Expected column name but instead found b in CREATE TABLE SQL statement", 1, 41}));
  // The column attribute and the separate clause both define the primary key, so using the two
  // together is a duplicate even for the same column.
  EXPECT_EQ(PrepareError("CREATE TABLE c (a INTEGER PRIMARY KEY, PRIMARY KEY (a))").Message,
            "Duplicate PRIMARY KEY not allowed in CREATE TABLE SQL statement");

  if (!RemoteMode()) {
    TDataQuery& named = Check("CREATE TABLE d (a INTEGER, CONSTRAINT pk NOCASE PRIMARY KEY (a) COMPRESS DUPBYTE)");
    EXPECT_TRUE(Index(named, 0).CaseInsensitive);
    EXPECT_EQ(Index(named, 0).Compression, 1);
  }
  Run("CREATE TABLE e (a INTEGER LOCALE CODE 0 ENCRYPTED WITH 'pw')");
  {
    TDataCursor c(Dir, false);
    c.SetTableName("e");
    c.OpenCursor();
    EXPECT_TRUE(c.GetEncrypted());
    c.CloseCursor(true);
  }

  // The table can be created here because the Check above only prepared the same text.
  Run("CREATE TABLE b (u VARCHAR(5) UNIQUE, k INTEGER, PRIMARY KEY (k DESC, RecordHash))");
  EXPECT_THAT(FieldNames("b"), ElementsAre("u", "k"));
  EXPECT_EQ(EngineErrorOf("CREATE TABLE b (a INTEGER)"), ZDB_TABLEEXISTS);
  // The statement succeeds without touching the table: the fields are still u and k, not the a of
  // this definition.
  Run("CREATE TABLE IF NOT EXISTS b (a INTEGER)");
  EXPECT_THAT(FieldNames("b"), ElementsAre("u", "k"));
}

// Both limits are met while preparing, so no table is created and ADD_FAILURE is reached only if
// Prepare accepts the text.
TEST_P(DefinitionTest, TooManyDefinitionsMeetTheCursorLimits) {
  String sql = "CREATE TABLE w (";
  for (Integer i = 0; i < 1025; ++i) sql += (i ? ", c" : "c") + std::to_string(i) + " INTEGER";
  try {
    NewStatement().Prepare(sql + ")");
    ADD_FAILURE();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_FLDLIMIT);
  }
  sql = "CREATE TABLE w (";
  // The 32 unique columns ask for 32 indexes, and the default primary index adds one more, which
  // makes 33.
  for (Integer i = 0; i < 32; ++i) sql += (i ? ", c" : "c") + std::to_string(i) + " INTEGER UNIQUE";
  try {
    NewStatement().Prepare(sql + ")");
    ADD_FAILURE();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_INDEXLIMIT);
  }
}

TEST_P(DefinitionTest, CreateIndexFlagsAndGuards) {
  if (!RemoteMode()) {
    TDataQuery& a = Check("CREATE UNIQUE NOCASE INDEX i ON t (x DESC) COMPRESS FULL");
    // Copied out before the next Check, which replaces the statement that holds the descriptor.
    // The order of UNIQUE and NOCASE must make no difference.
    const TIndexDesc first = Index(a, 0);
    TDataQuery& b = Check("CREATE NOCASE UNIQUE INDEX i ON t (x DESC) COMPRESS FULL");
    EXPECT_EQ(Index(b, 0), first);
    EXPECT_TRUE(first.Unique && first.CaseInsensitive);
    EXPECT_EQ(first.Compression, 3);
  }
  EXPECT_EQ(PrepareError("CREATE UNIQUE i ON t (a)").Message,
            "Expected INDEX but instead found i in CREATE UNIQUE SQL statement");
  EXPECT_EQ(PrepareError("CREATE INDEX i ON t (x) COMPRESS ALL").Message,
            "Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found ALL in CREATE INDEX SQL statement");

  // The index is there and another cursor holds the table: nothing needs it exclusively.
  TDataCursor other(Dir, false);
  other.SetTableName("t");
  other.OpenCursor();
  Run("CREATE INDEX IF NOT EXISTS Byx ON t (y)");
  EXPECT_FALSE(TargetLeftOpen());
  // Still the one index, so the different column y in the statement was not looked at once the
  // name was found.
  EXPECT_EQ(other.GetIndexCount(), 1);
  // Here the index does have to be built, and the other cursor stands in the way. The failure must
  // leave the target closed as well.
  EXPECT_NE(EngineErrorOf("CREATE INDEX Byy ON t (y)"), 0);
  EXPECT_FALSE(TargetLeftOpen());
  // Has to come before the next statement, which is the same one and now succeeds.
  other.CloseCursor(true);

  Run("CREATE INDEX Byy ON t (y)");
  auto& dropped = Run("DROP INDEX t.Byy");
  if (!RemoteMode()) {
    EXPECT_EQ(dropped.Query->IndexName, "Byy");
    // Without a name after the table, the index name stays empty.
    EXPECT_EQ(Check("DROP INDEX t").IndexName, "");
  }
  Run("DROP INDEX IF EXISTS t.Byy");
  // The table has no primary key of its own yet, and IF EXISTS turns that into a statement that
  // does nothing.
  Run("DROP INDEX IF EXISTS t.PRIMARY");
  EXPECT_NE(EngineErrorOf("DROP INDEX t.Byy"), 0);
}

TEST_P(DefinitionTest, AlterTableItems) {
  EXPECT_EQ(PrepareError("ALTER TABLE t ADD x INTEGER").Message, "Duplicate x column not allowed");
  Run("ALTER TABLE t ADD IF NOT EXISTS x INTEGER");
  EXPECT_THAT(FieldNames("t"), ElementsAre("id", "x", "y", "z"));

  // The items apply in order and places count from 1. AT 0 and AT 99 both append, while AT 2 puts
  // b second: id, x, y, z becomes id, b, x, y, z, a, c, and then z is dropped.
  Run("ALTER TABLE t ADD a INTEGER AT 0, ADD b INTEGER AT 2, ADD c INTEGER AT 99, DROP z");
  EXPECT_THAT(FieldNames("t"), ElementsAre("id", "b", "x", "y", "a", "c"));
  // One item renames c to cc, changes its type and moves it to the front.
  Run("ALTER TABLE t REDEFINE c cc VARCHAR(4) AT 1, DROP IF EXISTS nothing");
  EXPECT_THAT(FieldNames("t"), ElementsAre("cc", "id", "b", "x", "y", "a"));

  Run("ALTER TABLE t ADD PRIMARY KEY (id)");
  EXPECT_EQ(PrepareError("ALTER TABLE t ADD PRIMARY KEY (x)").Message,
            "Cannot REDEFINE an existing primary index using the ADD keyword");
  // Dropping the old key in the same statement is what makes the second ADD acceptable.
  Run("ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (x)");
  if (!RemoteMode()) {
    // A description alone still carries the whole present structure of the table, with its 6
    // fields, its indexes and its page size, so the table keeps its shape when the statement runs.
    TDataQuery& q = Check("ALTER TABLE t DESCRIPTION 'x'");
    EXPECT_TRUE(q.StructureGiven);
    EXPECT_EQ(q.Description, "x");
    // Fields were numbered by their places when the table was rewritten.
    EXPECT_EQ(Index(q, 0).FieldNumbers[0], 4);
    EXPECT_EQ(q.IndexPageSize, 4096);
    EXPECT_EQ(q.FieldDescriptorCount, 6);
    // Preparing reads the structure from the table and closes it again.
    EXPECT_FALSE(TableIsOpen(q));
  }
  Run("ALTER TABLE t DESCRIPTION 'x'");
  EXPECT_THAT(FieldNames("t"), ElementsAre("cc", "id", "b", "x", "y", "a"));
  if (!RemoteMode()) {
    EXPECT_FALSE(Check("ALTER TABLE t").StructureGiven);
  }
  Run("ALTER TABLE IF EXISTS gone ADD a INTEGER");
}

TEST_P(DefinitionTest, TransferOptionsAndRoundTrip) {
  if (!RemoteMode()) {
  // Only parsed. The delimiter and the date and time formats seen here are the defaults for a
  // statement that names none.
  TDataQuery& e = Parse("EXPORT TABLE t TO [out.txt] WITH HEADERS");
  EXPECT_EQ(e.FileName, "out.txt");
  EXPECT_EQ(e.Delimiter, ",");
  EXPECT_EQ(e.DateFormat, "yyyy-mm-dd");
  EXPECT_EQ(e.TimeFormat, "hh:mm:ss.zzz ampm");
  EXPECT_TRUE(e.WithHeaders);
  TDataQuery& o = Parse("IMPORT TABLE t EXCLUSIVE FROM \"in.txt\" DELIMITER ';' COLUMNS (x, y) DATE 'dd/mm' DECIMAL ','");
  EXPECT_TRUE(o.ExclusiveTransfer);
  EXPECT_EQ(o.Delimiter, ";");
  // The column list of an import is kept in ExportColumns too.
  EXPECT_EQ(o.ExportColumns->Count(), 2);
  EXPECT_EQ(o.DateFormat, "dd/mm");
  EXPECT_EQ(o.DecimalSeparator, ",");
  }

  // A server takes file names inside the database's folder only.
  const String file = RemoteMode() ? String("out.txt") : Folder.Path() + "/out.txt";
  EXPECT_EQ(Run("EXPORT TABLE t TO \"" + file + "\" WITH HEADERS").RowsAffected, 5);
  // In both modes the file lies in the test folder, so it can be read here directly.
  std::ifstream in(Folder.Path() + "/out.txt");
  std::string header;
  std::getline(in, header);
  // Only the names are compared, which keeps the line ending out of it.
  EXPECT_EQ(header.substr(0, 8), "id,x,y,z");
  auto& emptied = Run("EMPTY TABLE t");
  EXPECT_EQ(emptied.RowsAffected, 5);
  EXPECT_EQ(Run("IMPORT TABLE t FROM \"" + file + "\" WITH HEADERS").RowsAffected, 5);
  // Five rows removed again shows that the import had brought back what the first EMPTY TABLE took
  // away.
  EXPECT_EQ(Run("EMPTY TABLE IF EXISTS t").RowsAffected, 5);
}

TEST_P(DefinitionTest, VerifyAndRepairTableWithBrokenFieldDescriptors) {
  // Damages the third field, y, in the table file itself. Its new name X differs from field x only
  // in case, which counts as a duplicate, and the offset 2000 is wrong for it.
  PatchFieldDescriptor(Folder / "t.dat", 3, [](TFieldDesc& f) {
    f.FieldName = "X";
    f.Offset = 2000;
  });
  // Keeps the log lines that report a finding. Those containing the words "of table t" are left
  // out, and the four characters of the "log " prefix are cut off.
  auto logged = [this] {
    std::vector<std::string> lines;
    for (const std::string& e : Events)
      if (e.rfind("log ", 0) == 0 && e.find(" of table t ") == std::string::npos) lines.push_back(e.substr(4));
    return lines;
  };
  const std::string duplicate = "Invalid field name (duplicate) for field ";
  Run("VERIFY TABLE t");
  const std::string offset = "Invalid field offset for field X in table header";
  // Both fields of the pair are reported, followed by the bad offset.
  EXPECT_THAT(logged(), ElementsAre(duplicate + "x in table header", duplicate + "X in table header", offset));
  Run("REPAIR TABLE t");
  // Repairing x resolves the pair, so X gets no duplicate line of its own and only its offset is
  // left to fix. The renamed field becomes _2x, with its field number in the name.
  EXPECT_THAT(logged(), ElementsAre(duplicate + "x in table header, error fixed", offset + ", error fixed"));
  EXPECT_THAT(FieldNames("t"), ElementsAre("id", "_2x", "X", "z"));
  Run("VERIFY TABLE t");
  EXPECT_THAT(logged(), ElementsAre());
  // With the offset restored, X reads the values of the former y: 20 for id 2.
  Run("SELECT id, X FROM t WHERE id = 2");
  EXPECT_THAT(ResultRows(), ElementsAre("2|20"));
}

TEST_P(DefinitionTest, MaintenanceRelaysCallbacksAndClosesTheTarget) {
  Run("VERIFY TABLE t");
  EXPECT_FALSE(Events.empty());
  EXPECT_TRUE(std::any_of(Events.begin(), Events.end(), [](const std::string& e) { return e.rfind("step ", 0) == 0; }));
  EXPECT_TRUE(std::any_of(Events.begin(), Events.end(), [](const std::string& e) { return e.rfind("log ", 0) == 0; }));
  EXPECT_FALSE(TargetLeftOpen());
  auto& r = Run("REPAIR TABLE t FORCEINDEXREBUILD");
  if (!RemoteMode()) {
    EXPECT_TRUE(r.Query->ForceIndexRebuild);
  }
  EXPECT_FALSE(Events.empty());
  // All five rows have 0 in z, so a primary key over it cannot keep them all. That raises the
  // data-lost callback, whose answer lets the statement finish.
  Run("ALTER TABLE t ADD PRIMARY KEY (z)");
  EXPECT_THAT(Events, ::testing::Contains("progress 100"));
  EXPECT_THAT(Events, ::testing::Contains("lost"));
  Run("CREATE INDEX Byy ON t (y)");
  EXPECT_THAT(Events, ::testing::Contains("progress 100"));
  Run("OPTIMIZE TABLE t ON Byx NOBACKUP");

  EXPECT_NE(EngineErrorOf("DROP TABLE gone"), 0);
  EXPECT_FALSE(TargetLeftOpen());
  Run("DROP TABLE IF EXISTS gone");
  Run("RENAME TABLE t TO t2");
  // The table has just been renamed away, so there is nothing called t and IF EXISTS passes over
  // it.
  Run("RENAME TABLE IF EXISTS t TO t3");
  EXPECT_THAT(FieldNames("t2"), ElementsAre("id", "x", "y", "z"));
  Run("DROP TABLE t2");
  EXPECT_FALSE(Dir->TableExists("t2", false, false));
}

}  // namespace

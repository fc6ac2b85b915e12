// The statement object over a local database: what Prepare reports per kind, parameters,
// repeated preparation, the plan text, the figures of a run and saving a result.
#include <gmock/gmock.h>

#include <algorithm>

#include <cstring>

#include "engine/core/storage/DataDirectory.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/tests/JoinFixture.h"

using namespace sqltest;
using ::testing::ElementsAre;

namespace {

// Drives one TQueryStatement at a time over the tables t and m, in the modes the fixture is
// instantiated with. New replaces the statement, Run prepares and executes on a new one, and Rows
// turns a cursor into text lines for comparison. Because the statement is held in Stmt, a
// reference or result cursor from before a New or Run must not be used after it. Where local and
// remote statements differ in what can be seen, the tests branch on RemoteMode.
class QueryStatementTest : public JoinFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  QueryStatementTest() {
    // The first number is x and the second the id: {10, 1, 0} reads back as "1|10" when id and x
    // are selected.
    MakeTable("t", TTableRows{{{10, 1, 0}, {20, 2, 0}, {30, 3, 0}}});
    CreateTable("m", {{"id", FIELD_TYPE_INTEGER}, {"notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO}});
  }
  ~QueryStatementTest() override { Stmt.reset(); }
  void TearDown() override {
    // The statement works on Dir, so it goes before the base class does its own cleanup.
    Stmt.reset();
    JoinFixture::TearDown();
  }

  TQueryStatement& New() {
    Stmt = std::make_unique<TQueryStatement>(Dir);
    return *Stmt;
  }
  TDataCursor* Run(const String& sql, const TParamBlock& params = {}, bool plan = false) {
    New().Prepare(sql);
    return Stmt->Execute(params, plan, PlanText);
  }
  std::vector<std::string> Rows(TDataCursor* c) {
    std::vector<std::string> rows;
    std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) {
      std::string s;
      for (Integer f = 1; f <= Integer(c->GetFieldDescs().size()); ++f) s += (f > 1 ? "|" : "") + FieldText(*c, r.data(), f);
      rows.push_back(s);
    }
    return rows;
  }

  String SaveDatabase() const { return RemoteMode() ? Dir->GetDatabaseName() : Dir->GetDirectory(); }

  std::unique_ptr<TQueryStatement> Stmt;
};

SQL_TEST_MODES(QueryStatementTest);

TEST_P(QueryStatementTest, PrepareReportsKindLivenessParametersAndTarget) {
  struct Case {
    const char* Sql;
    TStatementKind Kind;
    bool Live;
    bool All;
    Integer Params;
    const char* Target;
  };
  const Case cases[] = {
      {"SELECT * FROM t", skSelect, false, true, 0, ""},
      {"SELECT x FROM t WHERE id = ?", skSelect, false, false, 1, ""},
      {"INSERT INTO t (id, x) VALUES (?, ?)", skInsert, false, false, 2, "t"},
      {"UPDATE t SET x = ? WHERE id = ?", skUpdate, false, false, 2, "t"},
      {"DELETE FROM t", skDelete, false, false, 0, "t"},
      {"CREATE TABLE n (a INTEGER)", skCreateTable, false, false, 0, "n"},
      {"EMPTY TABLE t", skEmptyTable, false, false, 0, "t"},
      {"DROP TABLE t", skDropTable, false, false, 0, "t"},
      {"START TRANSACTION", skStartTransaction, false, false, 0, ""},
      {"COMMIT", skCommit, false, false, 0, ""},
      {"ROLLBACK", skRollback, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQueryStatement& s = New();
    // The statements are prepared but not executed, so DROP TABLE t and EMPTY TABLE t leave the
    // table as it was for the live query after the loop.
    s.Prepare(c.Sql);
    EXPECT_EQ(s.Kind, c.Kind);
    EXPECT_EQ(s.ResultIsLive, s.ResultCursorShared);
    EXPECT_EQ(s.SelectAll, c.All);
    EXPECT_EQ(s.ParamCount, c.Params);
    EXPECT_EQ(s.TargetTable, c.Target);
  }
  TQueryStatement& live = New();
  live.RequestLive = true;
  live.Prepare("SELECT * FROM t WHERE x > 1");
  EXPECT_TRUE(live.ResultIsLive);
  EXPECT_TRUE(live.ResultCursorShared);
}

TEST_P(QueryStatementTest, ExecuteReturnsACursorForSelectOnlyWithTheFiguresOfTheRun) {
  // Two of the three rows match: 20 and 30 become the 21 and 31 read below, while id 1 keeps its
  // 10.
  EXPECT_EQ(Run("UPDATE t SET x = x + 1 WHERE id > 1"), nullptr);
  EXPECT_EQ(Stmt->RowsAffected, 2);
  EXPECT_GE(Stmt->ExecutionTime, 0.0);
  TDataCursor* c = Run("SELECT id, x FROM t ORDER BY id");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, Stmt->GetResultCursor());
  EXPECT_THAT(Rows(c), ElementsAre("1|10", "2|21", "3|31"));
}

TEST_P(QueryStatementTest, RepreparingAfterAnExecutionRunsTheNewText) {
  TQueryStatement& s = New();
  s.Prepare("DELETE FROM t WHERE id = 1");
  s.Execute({}, false, PlanText);
  EXPECT_EQ(s.RowsAffected, 1);
  // The delete left two of the three rows, hence the count of 2 here and the two zeros at the end.
  s.Prepare("UPDATE t SET x = 0");
  EXPECT_EQ(s.Execute({}, false, PlanText), nullptr);
  EXPECT_EQ(s.RowsAffected, 2);
  s.Prepare("SELECT x FROM t");
  EXPECT_THAT(Rows(s.Execute({}, false, PlanText)), ElementsAre("0", "0"));
}

TEST_P(QueryStatementTest, ParseErrorsCarryTheCallersPosition) {
  TQueryStatement& s = New();
  const TSqlError e = CaptureSqlError([&] { s.Prepare("SELECT x\nFROM t WHERE ,", 5, 3); });
  EXPECT_EQ(e.Line, 6);
  EXPECT_EQ(e.Column, 14);
}

// Parameter values as a caller's record holds them.
TParamBlock IntegerAndMemo(Integer id, const std::string& memo) {
  TParamBlock b;
  TFieldDesc i;
  i.DataType = FIELD_TYPE_INTEGER;
  i.PhysicalSize = 4;
  i.Offset = 0;
  TFieldDesc m;
  m.DataType = FIELD_TYPE_BLOB;
  m.SubType = FIELD_SUBTYPE_MEMO;
  m.PhysicalSize = 8;
  m.Offset = 5;
  b.Params = {i, m};
  // Each value is a flag byte followed by its data: flag at 0 and the integer at 1 to 4, then flag
  // at 5, the memo's length at 6 to 9 and its blob reference at 10 to 13, 14 bytes in all. A flag
  // of 1 marks a value that is present.
  b.Record.assign(14, 0);
  b.Record[0] = 1;
  std::memcpy(&b.Record[1], &id, 4);
  b.Record[5] = 1;
  const Cardinal length = Cardinal(memo.size());
  std::memcpy(&b.Record[6], &length, 4);
  const Cardinal ref = 2;
  std::memcpy(&b.Record[10], &ref, 4);
  // The reference above is 2 and the memo is the second entry here, behind an empty one for the
  // integer.
  b.Blobs = {{}, std::vector<Byte>(memo.begin(), memo.end())};
  return b;
}

TEST_P(QueryStatementTest, ParametersBindAtEachExecutionAndAMemoGainsItsTerminator) {
  TQueryStatement& s = New();
  s.Prepare("INSERT INTO m (id, notes) VALUES (?, ?)");
  ASSERT_EQ(s.ParamCount, 2);
  s.Execute(IntegerAndMemo(1, "hello"), false, PlanText);
  if (!RemoteMode()) {
    EXPECT_EQ(s.Params[1]->Size, 6);
    EXPECT_EQ(s.Params[1]->GetValue()[5], 0);
  }
  s.Execute(IntegerAndMemo(2, ""), false, PlanText);
  if (!RemoteMode()) {
    // An empty memo is still a value: one byte, the terminator, and not null.
    EXPECT_EQ(s.Params[1]->Size, 1);
    EXPECT_EQ(s.Params[1]->GetValue()[0], 0);
    EXPECT_FALSE(s.Params[1]->IsNull);
  }
  // Run replaces the statement, so s is no longer valid from here on.
  EXPECT_THAT(Rows(Run("SELECT COUNT(*) FROM m")), ElementsAre("2"));
  // The terminator is not stored.
  TDataCursor c(RemoteMode() ? LocalDir : Dir, false);
  c.SetTableName("m");
  c.OpenCursor();
  std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
  std::vector<Integer> sizes;
  c.SetToBegin();
  while (c.GetNextRecord(r.data()) == 0) {
    bool isNull = false;
    c.GetFieldValue(2, r.data(), isNull, nullptr);
    Integer size = 0;
    if (!isNull) {
      c.OpenBlob(2, r.data(), false, size, false, false, 0);
      c.FreeBlob(2, r.data(), false, false);
    }
    sizes.push_back(size);
  }
  c.CloseCursor(true);
  EXPECT_THAT(sizes, ElementsAre(5, 0));
}

TEST_P(QueryStatementTest, PlanTextLinesEndWithCrLfAndOnlyWhenAsked) {
  PlanText = "left over";
  Run("SELECT x FROM t WHERE id = 2", {}, false);
  // A remote statement leaves the text as it was when the server sends none.
  EXPECT_EQ(PlanText, RemoteMode() ? "left over" : "");
  Run("SELECT x FROM t WHERE id = 2", {}, true);
  // Stops the test on a shorter text, for which size() - 2 below would wrap around.
  ASSERT_GE(PlanText.size(), 2u);
  EXPECT_EQ(PlanText.substr(PlanText.size() - 2), "\r\n");
  for (size_t at = PlanText.find('\n'); at != String::npos; at = PlanText.find('\n', at + 1))
    EXPECT_EQ(PlanText[at - 1], '\r') << at;
}

TEST_P(QueryStatementTest, QueryProgressCallbackCanAbortAChange) {
  TQueryStatement& s = New();
  std::vector<Word> seen;
  s.SetQueryProgressCallback(nullptr, [&](TObject*, Word percent, bool& abort) {
    seen.push_back(percent);
    // Asks to stop at the first call, so fewer than the table's three rows may be changed.
    abort = true;
  });
  s.Prepare("UPDATE t SET x = 5");
  s.Execute({}, false, PlanText, {.Progress = true});
  EXPECT_FALSE(seen.empty());
  EXPECT_LT(s.RowsAffected, 3);
}

TEST_P(QueryStatementTest, SaveResultCopiesACannedResultWithProgress) {
  TQueryStatement& s = New();
  s.Prepare("SELECT id, x * 2 AS twice FROM t");
  s.Execute({}, false, PlanText);
  ASSERT_FALSE(s.ResultIsLive);
  std::vector<Word> progress;
  // Set after Execute, so the percentages recorded are those of SaveResult alone.
  s.SetProgressCallback(nullptr, [&](TObject*, Word percent) { progress.push_back(percent); });
  s.SaveResult(SaveDatabase(), "copy", true);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Without a callback nothing is relayed.
  progress.clear();
  s.SetProgressCallback(nullptr, nullptr);
  s.SaveResult(SaveDatabase(), "again", false);
  EXPECT_TRUE(progress.empty());
  EXPECT_THAT(Rows(Run("SELECT id, twice FROM copy ORDER BY id")), ElementsAre("1|20", "2|40", "3|60"));
}

}  // namespace

// A prepared SELECT run again and again: the work memory it takes follows the rows it finds, not
// the table, its result table is reused without rewriting its files, each execution reads its own
// rows, and through a server a point SELECT is one exchange.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/net/Session.h"
#include "engine/core/sys/WorkMemory.h"
#include "engine/cursor/Filter.h"
#include "engine/sql/tests/JoinFixture.h"
#include "platform/os/testsupport/FileCallCounts.h"

using namespace sqltest;
using ::testing::ElementsAre;

namespace {

TParamBlock IntegerParam(Integer value) {
  TParamBlock b;
  TFieldDesc d;
  d.DataType = FIELD_TYPE_INTEGER;
  d.PhysicalSize = 4;
  d.Offset = 0;
  b.Params = {d};
  b.Record.assign(5, 0);
  b.Record[0] = 1;
  std::memcpy(&b.Record[1], &value, 4);
  return b;
}

TParamBlock TextParam(const std::string& text) {
  TParamBlock b;
  TFieldDesc d;
  d.DataType = FIELD_TYPE_STRING;
  d.PhysicalSize = Word(text.size() + 1);
  d.Offset = 0;
  b.Params = {d};
  b.Record.assign(text.size() + 2, 0);
  b.Record[0] = 1;
  std::memcpy(&b.Record[1], text.data(), text.size());
  return b;
}

std::string Row(Integer id) {
  return std::to_string(id) + "|" + std::to_string(id % 1000) + "|" + std::to_string(id % 7) + "|" +
         std::to_string(id / 1000);
}

class PreparedSelectTest : public JoinFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  explicit PreparedSelectTest(Integer rows = 1000) {
    TTableRows keyed;
    for (Integer id = 1; id <= rows; ++id) keyed.Rows.push_back({id % 1000, id % 7, id / 1000});
    MakeKeyedTable("keyed", keyed);
  }
};

class LargeTableSelectTest : public PreparedSelectTest {
 protected:
  static constexpr Integer Rows = 200000;
  LargeTableSelectTest() : PreparedSelectTest(Rows) {}
};

SQL_TEST_MODES(PreparedSelectTest);
SQL_TEST_MODES(LargeTableSelectTest);

TEST_P(LargeTableSelectTest, WorkMemoryFollowsTheRowsFoundNotTheTable) {
  NewStatement().Prepare("SELECT * FROM keyed WHERE id = ?");
  for (Integer id : {1, 123457, Rows}) {
    ResetWorkMemoryPeak();
    const size_t before = WorkMemoryUse().Current;
    ExecuteStatement(false, IntegerParam(id));
    EXPECT_LT(WorkMemoryUse().Peak - before, size_t(1) << 20) << id;
    EXPECT_THAT(ResultRows(), ElementsAre(Row(id)));
  }
  // A condition tested row by row leaves every row a candidate: the rows' memory starts small and
  // grows as they come.
  NewStatement().Prepare("SELECT * FROM keyed WHERE y + 0 = 1");
  ExecuteStatement();
  if (!RemoteMode()) {
    EXPECT_TRUE(Statement->Query->HasPostJoinExpression);
  }
  const std::vector<std::string> rows = ResultRows();
  ASSERT_EQ(rows.size(), size_t((Rows - 1) / 7 + 1));
  EXPECT_EQ(rows.front(), Row(1));
  EXPECT_EQ(rows[rows.size() / 2], Row(Integer(rows.size() / 2) * 7 + 1));
  EXPECT_EQ(rows.back(), Row(Rows - 2));
}

// A result the table's cache holds never reaches the disk; a larger one is written, and cut when a
// smaller one follows.
TEST_P(PreparedSelectTest, RunAgainWritesNoResultFilesWhileTheResultIsSmall) {
  NewStatement().Prepare("SELECT * FROM keyed WHERE id <= ?");
  const auto run = [&](Integer last) {
    ExecuteStatement(false, IntegerParam(last));
    const std::vector<std::string> rows = ResultRows();
    ASSERT_EQ(rows.size(), size_t(last));
    EXPECT_EQ(rows.back(), Row(last));
  };
  run(1000);
  run(3);
  for (Integer last : {4, 1}) {
    TFileCallCounts counts("/");
    run(last);
    EXPECT_EQ(counts.Count(OsFileOp::Write) + counts.Count(OsFileOp::SetSize) + counts.Count(OsFileOp::Flush), 0u)
        << last;
  }
  run(1000);
  run(2);
}

// The execution leaves the result before its first row, so going there asks nothing, and once an
// execution has shown that, the first read goes out behind the next execution: one exchange. A
// small result comes with its end. Once the client moved, the beginning is asked again.
TEST_P(PreparedSelectTest, APointSelectIsOneExchangeThroughAServer) {
  if (!RemoteMode()) GTEST_SKIP() << "a local statement makes no exchange";
  // The link's events, "s" a request sent and "r" a reply received: both requests go before
  // the first reply is waited for.
  std::string events;
  TRemoteLink& link = Dir->GetSession()->GetLink();
  link.RemoteTrace = true;
  link.SetTraceHandler([&](const TRemoteTraceRecord& r) {
    if (r.Kind == 3) events += "s";
    if (r.Kind == 4) events += "r";
  });
  NewStatement().Prepare("SELECT * FROM keyed WHERE id = ?");
  for (Integer id : {7, 1000, 1001, 1002, 8}) {
    events.clear();
    Statement->Execute(IntegerParam(id), false, PlanText);
    const std::vector<std::string> rows = ResultRows();
    EXPECT_EQ(events, "ssrr") << id;
    EXPECT_EQ(rows, id <= 1000 ? std::vector<std::string>{Row(id)} : std::vector<std::string>{}) << id;
  }
  link.SetTraceHandler(nullptr);
  NewStatement().Prepare("SELECT * FROM keyed WHERE id <= ?");
  Statement->Execute(IntegerParam(100), false, PlanText);
  Statement->GetResultCursor()->SetToEnd();
  const std::vector<std::string> rows = ResultRows();
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(rows.front(), Row(1));
  EXPECT_EQ(rows.back(), Row(100));
  EXPECT_EQ(ResultRows(), rows);
}

// Run again with other values, a prepared SELECT binds them into the filter it built the first
// time; a value that makes another filter (NULL) and a plan asked for build it anew.
TEST_P(PreparedSelectTest, RunAgainBindsTheValuesIntoItsFilter) {
  if (RemoteMode()) GTEST_SKIP() << "reads the statement's query";
  NewStatement().Prepare("SELECT * FROM keyed WHERE id = ?");
  const auto filter = [&] {
    const TDataCursor& c = *Statement->Query->FromTables.front()->Cursor;
    return c.GetFilterCount() == 1 ? c.GetFilter(0)->GetHandle() : Cardinal(0);
  };
  const auto run = [&](const TParamBlock& params, bool plan = false) {
    Statement->Execute(params, plan, PlanText);
    return ResultRows();
  };
  EXPECT_THAT(run(IntegerParam(7)), ElementsAre(Row(7)));
  const Cardinal built = filter();
  ASSERT_NE(built, 0u);
  for (Integer id : {1000, 1001, 8}) {
    EXPECT_EQ(run(IntegerParam(id)), id <= 1000 ? std::vector<std::string>{Row(id)} : std::vector<std::string>{});
    EXPECT_EQ(filter(), built) << id;
  }
  TParamBlock null = IntegerParam(0);
  null.Record[0] = 0;
  EXPECT_TRUE(run(null).empty());
  EXPECT_NE(filter(), built);
  EXPECT_THAT(run(IntegerParam(9)), ElementsAre(Row(9)));
  const Cardinal again = filter();
  EXPECT_THAT(run(IntegerParam(10), true), ElementsAre(Row(10)));
  EXPECT_NE(filter(), again);
  EXPECT_FALSE(PlanText.empty());
}

// Each execution shows its own rows, however many the one before found, whether it failed, and
// whichever way the result is first read.
TEST_P(PreparedSelectTest, EachExecutionReadsItsOwnRows) {
  NewStatement().Prepare("SELECT * FROM keyed WHERE id <= ?");
  const auto rowsUpTo = [](Integer last) {
    std::vector<std::string> rows;
    for (Integer id = 1; id <= last; ++id) rows.push_back(Row(id));
    return rows;
  };
  for (Integer last : {3, 0, 1, 40, 0, 2, 1000, 5, 1}) {
    Statement->Execute(IntegerParam(last), false, PlanText);
    EXPECT_EQ(ResultRows(), rowsUpTo(last)) << last;
  }
  // A text for the number: the execution fails with its own error, and the next one reads its rows.
  for (Integer last : {0, 4}) {
    EXPECT_THROW(Statement->Execute(TextParam("abc"), false, PlanText), EZDBEngineError);
    Statement->Execute(IntegerParam(last), false, PlanText);
    EXPECT_EQ(ResultRows(), rowsUpTo(last)) << last;
  }
  // Read first by a block, backwards from the end, and from a record number.
  TDataCursor& c = *Statement->GetResultCursor();
  std::vector<Byte> records(size_t(c.GetRecordSize()) * 8), keys(size_t(c.GetKeySize()) * 8);
  std::vector<Byte> r(size_t(c.GetRecordSize()));
  Statement->Execute(IntegerParam(5), false, PlanText);
  Integer count = 8;
  c.ReadNextRecordBlock(count, records.data(), keys.data());
  EXPECT_EQ(count, 5);
  EXPECT_EQ(FieldText(c, records.data(), 1), "1");
  Statement->Execute(IntegerParam(6), false, PlanText);
  c.SetToEnd();
  ASSERT_EQ(c.GetPriorRecord(r.data()), 0);
  EXPECT_EQ(FieldText(c, r.data(), 1), "6");
  Statement->Execute(IntegerParam(7), false, PlanText);
  ASSERT_TRUE(c.SetToRecordNumber(3));
  ASSERT_EQ(c.GetNextRecord(r.data()), 0);
  EXPECT_EQ(FieldText(c, r.data(), 1), "4");
  Statement->Execute(IntegerParam(3), false, PlanText);
  EXPECT_EQ(ResultRows(), rowsUpTo(3));
}

}  // namespace

// What a new statement asks of the file system: its result table's names are its own, so none is
// searched for under another spelling (a listing of the temporary folder each time). And what its
// result table costs besides: the default stop words are shared, not sorted into a list again.
#include <gtest/gtest.h>

#include "engine/core/text/DefaultStopWords.h"
#include "engine/sql/tests/JoinFixture.h"
#include "platform/os/OsCallCounts.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

using namespace sqltest;

namespace {

// The source table lives in memory, so that every call the counters see is the result table's.
class NewStatementFilesTest : public JoinFixture {
 protected:
  NewStatementFilesTest() {
    Disk = Dir;
    Dir = Session->OpenDataDirectory("Memory", "", false, false, false);
    Session->SetPrivateDir(Temp.Path());
    TTableRows rows;
    for (Integer id = 1; id <= 50; ++id) rows.Rows.push_back({id, id % 7, id / 10});
    MakeKeyedTable("newstmt", rows);
  }
  ~NewStatementFilesTest() override {
    Statement.reset();
    Dir->DeleteTable("newstmt");
    Session->CloseDataDirectory(Dir, true);
    Dir = Disk;
  }

  void SelectOne(Integer id) {
    NewStatement().Prepare("SELECT * FROM newstmt WHERE id = " + IntToStr(id));
    ExecuteStatement();
    ASSERT_EQ(ResultRows().size(), 1u);
    Statement.reset();
  }

  TestFolder Temp;
  TDataDirectory* Disk = nullptr;
};

}  // namespace

TEST_F(NewStatementFilesTest, ANewStatementListsNoFolder) {
  SelectOne(1);  // the session's result directory is opened once, leftovers looked for then
  OsSetCallCounting(true);
  TScopeExit off([] { OsSetCallCounting(false); });
  const OsCallCounts before = OsGetCallCounts();
  for (Integer id : {2, 30, 50}) SelectOne(id);
  const OsCallCounts used = OsGetCallCounts() - before;
  EXPECT_EQ(used.Listings, 0u);
#ifndef _WIN32
  // Make, open and delete of the two files and their record: 19 status queries a statement, with
  // room; two queries for every name that is there would pass it.
  EXPECT_LE(used.Lookups, 3u * 25u);
#endif
}

TEST_F(NewStatementFilesTest, ANewStatementFillsNoStopWordList) {
  SelectOne(1);
  const UInt64 before = StopWordListsFilled();
  for (Integer id : {2, 30}) SelectOne(id);
  EXPECT_EQ(StopWordListsFilled(), before);
}

// A new result is written once as it is made and never read back: closing and opening it again
// after its creation read its headers and descriptors anew and wrote them a second time.
TEST_F(NewStatementFilesTest, ANewResultIsNotReadBack) {
  SelectOne(1);
  OsSetCallCounting(true);
  TScopeExit off([] { OsSetCallCounting(false); });
  const OsCallCounts before = OsGetCallCounts();
  for (Integer id : {2, 30, 50}) SelectOne(id);
  const OsCallCounts used = OsGetCallCounts() - before;
  EXPECT_EQ(used.Reads, 0u);
  // The header and the descriptors of each of its two files.
  EXPECT_LE(used.Writes, 3u * 4u);
}

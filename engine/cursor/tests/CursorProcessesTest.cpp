// One process reading a table while another commits to it: the reader notices each
// change at its next read from disk and never sees half of one.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <cstdio>
#include <string>

#include "engine/core/testsupport/TestDatabase.h"
#include "engine/cursor/tests/EditFixture.h"
#include "platform/os/OsSystem.h"

namespace {

constexpr Integer kRows = 12;
constexpr Integer kCommits = 80;
constexpr Integer kMemo = 5;
const char* const kWriterVariable = "ZDB_CURSOR_WRITER_CHILD";

class CursorProcessesTest : public EditFixture {
 protected:
  // The memo a row holds for its quantity: its length and letter tell a torn read.
  static std::string MemoFor(Integer qty) { return std::string(size_t(300 + 97 * (qty % 23)), char('a' + qty % 26)); }

  static bool IsSomeMemo(const std::string& memo) {
    for (Integer qty = 0; qty < 100; ++qty)
      if (memo == MemoFor(qty)) return true;
    return false;
  }

  // Every row's quantity in code order. A record and its memo are two reads, which a commit
  // may fall between; a memo must still be whole, and once the writer is done, its row's.
  std::vector<Integer> Quantities(TDataCursor& c, bool settled) {
    std::vector<Integer> quantities;
    c.SetIndexName("ByCode");
    std::vector<Byte> r(c.GetRecordSize(), 0);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) {
      const Integer qty = GetIntegerField(*c.GetFieldDescByIndex(3), r.data());
      const std::string memo = BlobText(c, r, kMemo);
      if (settled)
        EXPECT_EQ(memo, MemoFor(qty)) << CodeOf(c, r.data());
      else
        EXPECT_TRUE(IsSomeMemo(memo)) << CodeOf(c, r.data()) << " " << memo.size();
      quantities.push_back(qty);
    }
    return quantities;
  }
};

// The writer: a process of its own (a forked one would share the parent's locks).
CURSOR_LOCAL_TEST(CursorProcessesTest, DISABLED_WriterChild) {
  std::string folder;
  if (!OsGetEnvironmentVariable(kWriterVariable, folder)) return;  // selected only by a parent
  int code = 2;
  try {
    TTestDatabase db(folder, 200, 10);
    auto* c = new TDataCursor(db.Dir, false);
    c->SetTableName("items");
    c->OpenCursor();
    for (Integer i = 1; i <= kCommits; ++i) {
      std::vector<Byte> r = Seek(*c, std::string(1, char('a' + i % kRows)));
      if (c->GetCurrentRecord(r.data(), true) != 0) std::exit(3);
      PutIntegerField(*c->GetFieldDescByIndex(3), r.data(), i % 100);
      PutBlobText(*c, r.data(), kMemo, MemoFor(i % 100));
      c->ModifyRecord(r.data(), true, false, true);
    }
    c->CloseCursor(true);
    code = 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "writer: %s\n", e.what());
  }
  std::exit(code);
}

CURSOR_LOCAL_TEST(CursorProcessesTest, ReaderSeesWholeCommitsOfAnotherProcess) {
  {
    TDataCursor* c = Open();
    for (Integer i = 0; i < kRows; ++i) {
      std::vector<Byte> r = Item(*c, std::string(1, char('a' + i)), 0, "bob");
      PutBlobText(*c, r.data(), kMemo, MemoFor(0));
      Append(*c, r);
    }
    c->CloseCursor(true);
  }
  std::vector<Integer> expected(kRows, 0);
  for (Integer i = 1; i <= kCommits; ++i) expected[size_t(i % kRows)] = i % 100;

  OsProcess writer;
  ASSERT_TRUE(OsSetEnvironmentVariable(kWriterVariable, Folder.Path()));
  const std::string filter = "--gtest_filter=" + std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) +
                             ".DISABLED_WriterChild";
  const bool started = writer.Start(OsGetExecutablePath(), {filter, "--gtest_also_run_disabled_tests"});
  OsUnsetEnvironmentVariable(kWriterVariable);
  ASSERT_TRUE(started);

  TDataCursor* reader = Open();
  int code = -1;
  Integer rounds = 0;
  while (!writer.Wait(0, code)) {
    ++rounds;
    if (rounds % 2 == 0) reader->Refresh();
    EXPECT_EQ(EngineErrorCodeOf([&] { EXPECT_EQ(Quantities(*reader, false).size(), size_t(kRows)); }), 0);
    if (HasFailure()) {
      writer.Kill();
      writer.Wait(-1, code);
      break;
    }
  }
  ASSERT_EQ(code, 0) << "the writer failed";
  EXPECT_GT(rounds, 1);
  reader->Refresh();
  EXPECT_EQ(Quantities(*reader, true), expected);
  reader->CloseCursor(true);
}

}  // namespace

#endif

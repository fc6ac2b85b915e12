// One process reading a table while another commits to it: the reader notices each
// change at its next read from disk and never sees half of one.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "engine/core/storage/TableJournal.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/cursor/tests/EditFixture.h"
#include "engine/core/storage/StorageSeams.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/os/testsupport/WaitUntil.h"

namespace {

constexpr Integer kRows = 12;
constexpr Integer kCommits = 80;
constexpr Integer kMemo = 5;
const char* const kWriterVariable = "ZDB_CURSOR_WRITER_CHILD";
const char* const kKillVariable = "ZDB_CURSOR_KILL_AT";
// Made by the reader after its first round: the writer starts then, so that reads overlap its
// commits however the two processes are scheduled.
const char* const kReadingFile = "reading";

class CursorProcessesTest : public EditFixture {
 protected:
  // The memo a row holds for its quantity: its length and letter tell a torn read.
  static std::string MemoFor(Integer qty) { return std::string(size_t(300 + 97 * (qty % 23)), char('a' + qty % 26)); }

  static bool IsSomeMemo(const std::string& memo) {
    for (Integer qty = 0; qty < 100; ++qty)
      if (memo == MemoFor(qty)) return true;
    return false;
  }

  void Fill() {
    TDataCursor* c = Open();
    for (Integer i = 0; i < kRows; ++i) {
      std::vector<Byte> r = Item(*c, std::string(1, char('a' + i)), 0, "bob");
      PutBlobText(*c, r.data(), kMemo, MemoFor(0));
      Append(*c, r);
    }
    c->CloseCursor(true);
  }

  // Starts this program's test `child` over this folder, the variables set for it only.
  bool StartChild(OsProcess& process, const char* child, const std::vector<std::pair<std::string, std::string>>& vars) {
    for (const auto& [name, value] : vars) EXPECT_TRUE(OsSetEnvironmentVariable(name, value));
    const std::string filter = "--gtest_filter=" +
                               std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "." +
                               child;
    const bool started = process.Start(OsGetExecutablePath(), {filter, "--gtest_also_run_disabled_tests"});
    for (const auto& [name, value] : vars) OsUnsetEnvironmentVariable(name);
    return started;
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
    WaitUntil([&] { return OsFileExists(folder + "/" + kReadingFile); });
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
  Fill();
  std::vector<Integer> expected(kRows, 0);
  for (Integer i = 1; i <= kCommits; ++i) expected[size_t(i % kRows)] = i % 100;

  OsProcess writer;
  ASSERT_TRUE(StartChild(writer, "DISABLED_WriterChild", {{kWriterVariable, Folder.Path()}}));

  TDataCursor* reader = Open();
  int code = -1;
  Integer rounds = 0;
  while (!writer.Wait(0, code)) {
    ++rounds;
    if (rounds % 2 == 0) reader->Refresh();
    EXPECT_EQ(EngineErrorCodeOf([&] { EXPECT_EQ(Quantities(*reader, false).size(), size_t(kRows)); }), 0);
    if (rounds == 1) std::ofstream(Folder / kReadingFile);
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

// A writer that ends itself at its n-th write of a journal or table file: it updates one row,
// growing or shrinking its memo, and appends another, two flushes.
CURSOR_LOCAL_TEST(CursorProcessesTest, DISABLED_KilledWriterChild) {
  std::string folder, at;
  if (!OsGetEnvironmentVariable(kWriterVariable, folder) || !OsGetEnvironmentVariable(kKillVariable, at))
    return;  // selected only by a parent
  const Integer kill = std::stoi(at);
  int code = 2;
  try {
    TTestDatabase db(folder, 200, 10);
    auto* c = new TDataCursor(db.Dir, false);
    c->SetTableName("items");
    c->OpenCursor();
    Integer writes = 0;
    std::optional<TStorageSeamsScope> seams(std::in_place, TStorageSeams{.BeforeWrite = [&] {
      if (++writes == kill) raise(SIGKILL);
    }});
    std::vector<Byte> r = Seek(*c, std::string(1, char('a' + kill % kRows)));
    if (c->GetCurrentRecord(r.data(), true) != 0) std::exit(3);
    PutIntegerField(*c->GetFieldDescByIndex(3), r.data(), kill % 100);
    PutBlobText(*c, r.data(), kMemo, MemoFor(kill % 100));
    c->ModifyRecord(r.data(), true, false, true);
    std::vector<Byte> added = Item(*c, "n" + std::to_string(kill), kill % 100, "cyd");
    PutBlobText(*c, added.data(), kMemo, MemoFor(kill % 100));
    Append(*c, added);
    seams.reset();
    c->CloseCursor(true);
    code = 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "writer: %s\n", e.what());
  }
  std::exit(code);
}

CURSOR_LOCAL_TEST(CursorProcessesTest, AHolderAndANewcomerSeeAWholeTableAfterAWriterIsKilled) {
  Fill();
  // Code and quantity of every row, each memo checked against its quantity.
  auto state = [&](TDataCursor& c) {
    std::vector<std::string> rows;
    c.SetIndexName("ByCode");
    std::vector<Byte> r(c.GetRecordSize(), 0);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) {
      const Integer qty = GetIntegerField(*c.GetFieldDescByIndex(3), r.data());
      EXPECT_EQ(BlobText(c, r, kMemo), MemoFor(qty)) << CodeOf(c, r.data());
      rows.push_back(CodeOf(c, r.data()) + "=" + std::to_string(qty));
    }
    EXPECT_EQ(c.GetRecordCount(), Integer(rows.size()));
    return rows;
  };
  std::vector<std::string> before;
  {
    TDataCursor* c = Open();
    before = state(*c);
    c->CloseCursor(true);
  }
  bool finished = false;
  Integer putBackByHolder = 0;
  for (Integer kill = 1; !finished && kill < 100; ++kill) {
    SCOPED_TRACE("writer killed at write " + std::to_string(kill));
    TDataCursor* holder = Open();
    ASSERT_EQ(state(*holder), before);
    OsProcess writer;
    ASSERT_TRUE(StartChild(writer, "DISABLED_KilledWriterChild",
                           {{kWriterVariable, Folder.Path()}, {kKillVariable, std::to_string(kill)}}));
    int code = -1;
    ASSERT_TRUE(writer.Wait(-1, code));
    ASSERT_TRUE(code == 0 || code == 128 + SIGKILL) << "the writer failed: " << code;
    finished = code == 0;

    // Before, after the update, or after both.
    std::vector<std::string> updated = before;
    const std::string code0(1, char('a' + kill % kRows));
    for (std::string& row : updated)
      if (row.rfind(code0 + "=", 0) == 0) row = code0 + "=" + std::to_string(kill % 100);
    std::vector<std::string> appended = updated;
    appended.push_back("n" + std::to_string(kill) + "=" + std::to_string(kill % 100));
    std::sort(appended.begin(), appended.end());

    // A journal the writer left: the holder puts the table back when the writer had begun
    // to change it (else the journal waits for the next opening).
    const String journal = Folder / "items.rbj";
    const bool left = TTableJournal::Pending(journal);
    std::vector<std::string> held;
    EXPECT_EQ(EngineErrorCodeOf([&] {
                holder->Refresh();
                held = state(*holder);
              }),
              0);
    if (left && !TTableJournal::Pending(journal)) ++putBackByHolder;
    EXPECT_TRUE(held == before || held == updated || held == appended);
    if (finished) {
      EXPECT_EQ(held, appended);
    }
    {
      TTestDatabase newcomer(Folder.Path());
      TDataCursor fresh(newcomer.Dir, false);
      fresh.SetTableName("items");
      fresh.OpenCursor();
      EXPECT_EQ(state(fresh), held);
      fresh.CloseCursor(true);
    }
    holder->CloseCursor(true);
    EXPECT_FALSE(TTableJournal::Pending(journal));
    EXPECT_TRUE(Cursor("items")->RepairTable({.VerifyOnly = true}));
    if (HasFailure()) break;
    before = held;
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(putBackByHolder, 0);
}

}  // namespace

#endif

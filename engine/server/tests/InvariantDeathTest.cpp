// Each kind of in-memory invariant the engine relies on stops the process when broken: a wrong
// path depth, entry position, pin, lock release or session binding is a fault of the engine's own
// code. The server's test program links every layer, so the kinds sit in one table.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/DataEngine.h"
#include "engine/core/file/Buffer.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/storage/Page.h"
#include "engine/cursor/IndexTree.h"
#include "engine/server/BaseSession.h"
#include "engine/server/BaseThread.h"
#include "engine/server/ConnectionServer.h"
#include "platform/os/testsupport/DeathCheck.h"

#ifndef NDEBUG
namespace {

// Gives the thread and session cases below a server to be built on. It owns its engine, and log
// entries are dropped, so a case needs no configuration, log or network set up first.
class TQuietServer : public TConnectionServer {
 public:
  TDataEngine& GetEngine() override { return Engine; }
  Word GetSessionTimeout() override { return 1; }
  TCryptoContext GetConnectionCipher() override { return {}; }
  void LogEvent(const TServerLogEntry&) override {}

  TDataEngine Engine;
};

// An ownerless page has keys of length 0: entries are positions only.
void FillPage(TPage& page, Integer count) {
  const Byte key[1] = {0};
  // The loop has no increment of its own. It ends because InsertEntry takes the position by
  // reference and moves it on past the entry it added: for count 2, from 0 to 1 to 2.
  for (Integer at = 0; at < count;) page.InsertEntry(key, at);
}

struct TInvariantCase {
  const char* Name;
  // Stored as a function and called from the test body, so building the table breaks nothing.
  std::function<void()> Break;
  const char* Fired;  // the condition the failure names
};

// Each case builds its own objects inside its lambda, so no state passes from one case to the
// next. The last column repeats the text of the engine's condition, so rewording that condition or
// renaming a member in it means changing the string here too.
const TInvariantCase InvariantCases[] = {
    {"PathReadDeeperThanTheDescent", [] { (void)TDescentPath().GetEntryAt(2); }, "depth <= FDepth"},
    {"PathParentAtLevelZero", [] { (void)TDescentPath().GetParentAt(0); }, "depth >= 1"},
    {"PathSetDeeperThanATreeGrows", [] { TDescentPath().SetDepth(MaxTreeDepth + 1); }, "depth <= MaxTreeDepth"},
    {"EntryBeyondTheDecodedCount",
     [] {
       TPage page(nullptr);
       // Entries are counted from 1, so with two entries 3 is the first position beyond them.
       FillPage(page, 2);
       (void)page.GetEntryKey(3);
     },
     "n <= FKeyCount"},
    {"InsertPastTheLastEntry",
     [] {
       TPage page(nullptr);
       FillPage(page, 1);
       // An insert position is the number of entries ahead of the new one. With one entry 0 and 1
       // are allowed, and 2 is the first to break the condition.
       Integer at = 2;
       const Byte key[1] = {0};
       page.InsertEntry(key, at);
     },
     "position <= FKeyCount"},
    {"DeleteOfNoEntry",
     [] {
       TPage page(nullptr);
       FillPage(page, 1);
       // Position 0 is a valid place to insert, before the first entry, but it names no entry to
       // delete.
       Integer at = 0;
       page.DeleteEntry(at);
     },
     "position >= 1"},
    {"PinCountThatWouldWrap",
     [] {
       TBuffer buffer(nullptr);
       // These 65535 pins must pass, the last of them with the count at 65534. The next pin finds
       // the count at 0xFFFF, where one more would wrap a 16-bit count to 0.
       for (Integer i = 0; i < 0xFFFF; ++i) buffer.Pin();
       buffer.Pin();
     },
     "FPinCount < 0xFFFF"},
    {"AllTablesTransactionLockReleasedUnheld",
     [] {
       TDataEngine engine;
       TDataDirectoryLocks locks(&engine, String(), true);
       locks.TransUnlockAll();
     },
     "FAllTransHeld"},
    {"AllTablesWriteLockReleasedUnheld",
     [] {
       TDataEngine engine;
       TDataDirectoryLocks locks(&engine, String(), true);
       locks.WriteUnlockAllTables();
     },
     "FAllWriteHeld"},
    {"ConnectionBoundToASecondSession",
     [] {
       TQuietServer server;
       TBaseThread thread(&server);
       TBaseSession first(&server), second(&server);
       // This binding is valid and sets the thread's session, so the second session finds the
       // thread already taken.
       first.AttachThread(&thread);
       second.AttachThread(&thread);
     },
     "thread->Session == nullptr"},
    {"SessionBoundToASecondConnection",
     [] {
       TQuietServer server;
       TBaseThread one(&server), other(&server);
       TBaseSession session(&server);
       session.AttachThread(&one);
       // The reverse of the case above: the second thread has no session yet, so what breaks is
       // the session's own tie to its first thread.
       session.AttachThread(&other);
     },
     "Thread == thread"},
};

// The DeathTest ending counts: GoogleTest runs such suites ahead of the others, which matters in a
// program whose other tests start server threads.
class InvariantDeathTest : public ::testing::TestWithParam<TInvariantCase> {};

TEST_P(InvariantDeathTest, BreakingItStopsTheProcessNamingTheCondition) {
  ZDB_EXPECT_DEATH(GetParam().Break(), GetParam().Fired);
}

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Kinds, InvariantDeathTest, ::testing::ValuesIn(InvariantCases),
                         [](const ::testing::TestParamInfo<TInvariantCase>& info) { return info.param.Name; });

}  // namespace
#endif

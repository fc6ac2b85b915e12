/*
 * Exercises the read/write synchronizer from one thread and from several, then the locked pointer
 * list. Threads share state captured by reference, and each test joins them before its last
 * checks, so those final reads cannot race. Every begin call is paired with an end call or a
 * guard, because an unreleased hold would leave a later join waiting forever.
 */
#include "platform/rtl/MultiReadExclusiveWriteSynchronizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/rtl/Sync.h"
#include "platform/rtl/ThreadList.h"

TEST(MultiReadExclusiveWrite, WriterReentersAndMayRead) {
  TMultiReadExclusiveWriteSynchronizer sync;
  EXPECT_TRUE(sync.BeginWrite());
  EXPECT_TRUE(sync.BeginWrite());
  sync.BeginRead();
  sync.EndRead();
  sync.EndWrite();
  sync.EndWrite();
  // Free again: another thread gets the write lock.
  std::thread other([&] {
    // Gets through only if both nested writes above were fully released; one left over would hang
    // the join.
    sync.BeginWrite();
    sync.EndWrite();
  });
  other.join();
}

TEST(MultiReadExclusiveWrite, ReadersShareWritersExclude) {
  TMultiReadExclusiveWriteSynchronizer sync;
  sync.BeginRead();
  std::atomic<bool> otherRead{false};
  std::thread reader([&] {
    sync.BeginRead();
    otherRead = true;
    sync.EndRead();
  });
  reader.join();
  EXPECT_TRUE(otherRead);

  TEvent writerAsked(true, false);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    writerAsked.SetEvent();
    sync.BeginWrite();
    written = true;
    sync.EndWrite();
  });
  writerAsked.WaitFor();
  // The event is set before BeginWrite is called, so it only shows that the writer is about to
  // ask. The pause gives it time to get in if the read lock failed to hold it back.
  Sleep(20);
  EXPECT_FALSE(written);  // our read keeps it out
  sync.BeginRead();       // a re-entrant read never waits for the writer
  sync.EndRead();
  sync.EndRead();
  writer.join();
  EXPECT_TRUE(written);
}

TEST(MultiReadExclusiveWrite, ReaderPromotesToWriter) {
  TMultiReadExclusiveWriteSynchronizer sync;
  sync.BeginRead();
  EXPECT_TRUE(sync.BeginWrite());
  sync.EndWrite();
  sync.EndRead();
}

TEST(MultiReadExclusiveWrite, CountersStayConsistentUnderContention) {
  TMultiReadExclusiveWriteSynchronizer sync;
  int a = 0, b = 0;
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Offsetting by t staggers the writes: thread 0 writes at i = 0, 3, 6 and thread 1 at i =
        // 2, 5, 8, so reads and writes overlap.
        if ((i + t) % 3 == 0) {
          TWriteLockGuard guard(sync);
          ++a;
          ++b;
        } else {
          TReadLockGuard guard(sync);
          if (a != b) ++torn;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(a, b);
}

TEST(ThreadList, IgnoresDuplicatesByDefault) {
  TThreadList list;
  int x = 0, y = 0;
  list.Add(&x);
  list.Add(&x);
  list.Add(&y);
  {
    TThreadListLock locked(list);
    EXPECT_EQ(locked->GetCount(), 2);
  }
  // From here a repeated pointer raises an error instead of being skipped. The failed Add leaves y
  // in once, so removing x brings the count to 1.
  list.Duplicates = dupError;
  EXPECT_THROW(list.Add(&y), EListError);
  list.Remove(&x);
  TList* raw = list.LockList();
  EXPECT_EQ(raw->GetCount(), 1);
  EXPECT_EQ(raw->Get(0), &y);
  list.UnlockList();
  list.Clear();
  EXPECT_EQ(list.LockList()->GetCount(), 0);
  list.UnlockList();
}

// Sessions of one process that read the same table share the disk images of its pages: a lookup
// another session made already reads nothing but the header's check, and nothing a writer commits
// is ever read stale from them, nor a failed read kept in them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/file/SharedPageCache.h"
#include "engine/core/storage/PageDecodeCount.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/cursor/CursorSnapshot.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryStatement.h"
#include "platform/os/testsupport/FileCallCounts.h"
#include "platform/os/testsupport/ScopedFaultSeam.h"

namespace {

constexpr Integer kItems = 4096;

void Sql(TDataDirectory* dir, const String& sql) {
  TQueryStatement s(dir);
  s.Prepare(sql);
  String plan;
  s.Execute({}, false, plan);
}

class SharedTableCacheTest : public EngineFixture {
 protected:
  // The table is made with nothing shared, so that only what the tests' sessions read is.
  SharedTableCacheTest() {
    Sql(Dir, "CREATE TABLE items (id INTEGER, name VARCHAR(30), PRIMARY KEY (id))");
    for (Integer id = 1; id <= 16; ++id)
      Sql(Dir, "INSERT INTO items (id, name) VALUES (" + std::to_string(id) + ", 'item " + std::to_string(id) + "')");
    for (Integer rows = 16; rows < kItems; rows *= 2)
      Sql(Dir, "INSERT INTO items (id, name) SELECT id + " + std::to_string(rows) + ", name FROM items");
    Share(16u << 20);
  }

  void Share(Cardinal bytes) {
    Settings.Limits([bytes](TEngineLimits& l) { l.SharedPageCacheSize = bytes; });
  }

  // A cursor of the session on the table by its key.
  static std::unique_ptr<TDataCursor> Items(TDataDirectory* dir) {
    auto c = std::make_unique<TDataCursor>(dir, false);
    c->SetTableName("items");
    c->OpenCursor();
    c->SetIndexNumber(0);
    return c;
  }

  // The row's name, or "missing", as a served lookup reads it: under a snapshot of its own.
  static std::string Lookup(TDataCursor& c, Integer id) {
    TCursorSnapshot snapshot(c);
    std::vector<Byte> probe(size_t(c.GetRecordSize())), found(probe.size());
    c.ClearRecord(probe.data());
    PutIntegerField(*c.GetFieldDesc(1), probe.data(), id);
    if (!c.FindKey(probe.data(), found.data())) return "missing";
    return GetStringField(*c.GetFieldDesc(2), found.data());
  }

  TScopedEngineSettings Settings{*ActiveEngine()};
};

TEST_F(SharedTableCacheTest, ALookupAnotherSessionMadeReadsAndDecodesNothing) {
  const Integer keys[] = {5, 1234, 4000};
  for (const Cardinal size : {0u, 16u << 20}) {
    SCOPED_TRACE("shared cache of " + std::to_string(size) + " bytes");
    Share(size);
    TTestDatabase one(Folder.Path()), other(Folder.Path());
    auto first = Items(one.Dir);
    auto second = Items(other.Dir);
    for (Integer id : keys) EXPECT_EQ(Lookup(*first, id), "item " + std::to_string((id - 1) % 16 + 1));
    TFileCallCounts counts(Folder.Path());
    const UInt64 decodedBefore = PageImagesDecoded();
    for (Integer id : keys) EXPECT_EQ(Lookup(*second, id), "item " + std::to_string((id - 1) % 16 + 1));
    const uint64_t pageReads = counts.Reads() - counts.HeaderReads();
    const UInt64 decoded = PageImagesDecoded() - decodedBefore;
    if (size == 0) {
      EXPECT_GE(pageReads, 3u);  // each lookup reads its pages and record again
      EXPECT_GE(decoded, 2u);
    } else {
      EXPECT_EQ(pageReads, 0u);
      EXPECT_EQ(decoded, 0u);
    }
  }
}

// A cursor stepping through the key order reads ahead; what it read serves another session's walk
// over the same rows, in either direction.
TEST_F(SharedTableCacheTest, AWalkAnotherSessionMadeReadsNothing) {
  TTestDatabase one(Folder.Path()), other(Folder.Path());
  auto first = Items(one.Dir);
  auto second = Items(other.Dir);
  const auto walk = [](TDataCursor& c, bool forward) {
    TCursorSnapshot snapshot(c);
    std::vector<Byte> r(size_t(c.GetRecordSize()));
    Integer rows = 0;
    Integer last = forward ? 0 : kItems + 1;
    forward ? c.SetToBegin() : c.SetToEnd();
    while ((forward ? c.GetNextRecord(r.data()) : c.GetPriorRecord(r.data())) == 0) {
      const Integer id = GetIntegerField(*c.GetFieldDesc(1), r.data());
      EXPECT_EQ(id, forward ? last + 1 : last - 1);
      last = id;
      ++rows;
    }
    return rows;
  };
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    EXPECT_EQ(walk(*first, forward), kItems);
    TFileCallCounts counts(Folder.Path());
    EXPECT_EQ(walk(*second, forward), kItems);
    EXPECT_EQ(counts.Reads() - counts.HeaderReads(), 0u);
  }
}

// Sessions looking up keys all over a table larger than the budget: the images never take more,
// and every answer stays right.
TEST_F(SharedTableCacheTest, TheImagesStayWithinTheBudget) {
  const Int64 before = TSharedPageCache::ProcessBytes();
  constexpr Cardinal budget = 48u << 10;
  Share(budget);
  TTestDatabase one(Folder.Path()), other(Folder.Path());
  auto first = Items(one.Dir);
  auto second = Items(other.Dir);
  Int64 most = 0;
  for (Integer round = 0; round < 2; ++round)
    for (Integer id = 1; id <= kItems; id += 37) {
      auto& c = id % 2 == 0 ? *first : *second;
      EXPECT_EQ(Lookup(c, id), "item " + std::to_string((id - 1) % 16 + 1));
      most = std::max(most, TSharedPageCache::ProcessBytes() - before);
    }
  EXPECT_LE(most, Int64(budget));
  EXPECT_GT(most, Int64(budget) / 2);  // it was used
}

// While some session of the process keeps reading the table, its byte of the read region stays held
// and no writer can have come in: a lookup makes no system call at all.
TEST_F(SharedTableCacheTest, LookupsWhileTheProcessKeepsReadingMakeNoSystemCall) {
  TTestDatabase one(Folder.Path()), other(Folder.Path());
  auto holder = Items(one.Dir);
  auto c = Items(other.Dir);
  TCursorSnapshot holding(*holder);
  EXPECT_EQ(Lookup(*c, 2000), "item 16");
  TFileCallCounts counts(Folder.Path());
  for (Integer id : {2000, 2001, 2002})
    EXPECT_EQ(Lookup(*c, id), "item " + std::to_string((id - 1) % 16 + 1));
  EXPECT_EQ(counts.Reads() + counts.Locks(), 0u);
}

// Records left to the system's file cache: a lookup another session made still finds its index pages
// shared, and reads its record from the system.
TEST_F(SharedTableCacheTest, RecordsLeftToTheSystemAreReadFromItWithThePagesShared) {
  Settings.Limits([](TEngineLimits& l) { l.SharedPageCacheRecords = false; });
  TTestDatabase one(Folder.Path()), other(Folder.Path());
  auto first = Items(one.Dir);
  auto second = Items(other.Dir);
  EXPECT_EQ(Lookup(*first, 1000), "item 8");
  Integer recordReads = 0, pageReads = 0;
  TScopedFaultSeam reads([&](OsFileOp op, const std::string& name, uint64_t position, size_t) {
    if (op != OsFileOp::Read || position == 0) return uint32_t(OS_ERROR_SUCCESS);
    if (TScopedFaultSeam::NameEndsWith(name, "items.dat")) ++recordReads;
    if (TScopedFaultSeam::NameEndsWith(name, "items.idx")) ++pageReads;
    return uint32_t(OS_ERROR_SUCCESS);
  });
  const UInt64 decodedBefore = PageImagesDecoded();
  EXPECT_EQ(Lookup(*second, 1000), "item 8");
  EXPECT_EQ(pageReads, 0);
  EXPECT_EQ(PageImagesDecoded() - decodedBefore, 0u);
  EXPECT_EQ(recordReads, 1);
}

// Records left to the system: a lookup reads its record alone (the run after it in key order would be
// taken in for nothing); a walk on from it reads ahead from its first step.
TEST_F(SharedTableCacheTest, ALookupReadsItsRecordAloneAndAWalkOnFromItReadsAhead) {
  Settings.Limits([](TEngineLimits& l) { l.SharedPageCacheRecords = false; });
  auto c = Items(Dir);
  std::vector<size_t> reads;
  TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t position, size_t size) {
    if (op == OsFileOp::Read && position != 0 && TScopedFaultSeam::NameEndsWith(name, "items.dat"))
      reads.push_back(size);
    return uint32_t(OS_ERROR_SUCCESS);
  });
  TCursorSnapshot snapshot(*c);
  std::vector<Byte> r(size_t(c->GetRecordSize()));
  c->ClearRecord(r.data());
  PutIntegerField(*c->GetFieldDesc(1), r.data(), 1000);
  // As the server serves a lookup.
  ASSERT_TRUE(c->FindNearest(r.data(), false, 1, false, 0, r.data()));
  ASSERT_EQ(reads.size(), 1u);
  for (Integer id = 1001; id <= 1016; ++id) {
    ASSERT_EQ(c->GetNextRecord(r.data()), 0);
    EXPECT_EQ(GetIntegerField(*c->GetFieldDesc(1), r.data()), id);
  }
  ASSERT_GE(reads.size(), 2u);
  EXPECT_LE(reads.size(), 3u);
  EXPECT_GT(reads[1], reads[0]);
}

// What the shared images hold is a copy away: a session's own buffers stay few however many keys it
// looks up, where without the shared cache they fill to the table's buffer limits.
TEST_F(SharedTableCacheTest, ASessionKeepsFewBuffersOfItsOwnWhileTheImagesServeIt) {
  for (const Cardinal size : {0u, 16u << 20})
    for (const bool records : {false, true}) {
      SCOPED_TRACE("shared cache of " + std::to_string(size) + " bytes, records " + (records ? "kept" : "not kept"));
      Share(size);
      Settings.Limits([records](TEngineLimits& l) { l.SharedPageCacheRecords = records; });
      TTestDatabase one(Folder.Path());
      auto c = Items(one.Dir);
      for (Integer id = 1; id <= kItems; id += 61) EXPECT_EQ(Lookup(*c, id), "item " + std::to_string((id - 1) % 16 + 1));
      const Integer pages = c->GetTable()->GetIndexFile()->GetCachedCount();
      const Integer rows = c->GetTable()->GetDataFile()->GetCachedCount();
      if (size == 0) {
        EXPECT_GT(pages, 8);
        EXPECT_GT(rows, 8);
      } else {
        EXPECT_LE(pages, 8);
        EXPECT_LE(rows, 8);
      }
    }
}

// A session that joins a hold of the read region another session of the process began and read the
// header under takes that reading for its own: its first lookup there makes no system call either.
TEST_F(SharedTableCacheTest, ASessionJoiningAHoldAnotherCheckedReadsNoHeader) {
  TTestDatabase one(Folder.Path()), other(Folder.Path()), third(Folder.Path());
  auto holder = Items(one.Dir);
  auto first = Items(other.Dir);
  auto second = Items(third.Dir);
  // Every page and record the lookups below want is in the shared images already.
  EXPECT_EQ(Lookup(*first, 2000), "item 16");
  EXPECT_EQ(Lookup(*second, 2000), "item 16");
  TCursorSnapshot holding(*holder);
  TFileCallCounts counts(Folder.Path());
  EXPECT_EQ(Lookup(*first, 2000), "item 16");
  EXPECT_EQ(Lookup(*second, 2000), "item 16");
  EXPECT_EQ(counts.Reads() + counts.Locks(), 0u);
}

// The reading another session noted under the hold is of the header after a write: a session that
// still knows the one before reads the table again and sees the write.
TEST_F(SharedTableCacheTest, ASessionWithAnOlderHeaderThanTheHoldsReadsAgain) {
  TTestDatabase other(Folder.Path());
  auto reader = Items(other.Dir);
  EXPECT_EQ(Lookup(*reader, 5), "item 5");
  Sql(Dir, "UPDATE items SET name = 'renamed' WHERE id = 5");
  // The writer's session knows the header it wrote; its snapshot begins the hold and notes it.
  auto writers = Items(Dir);
  TCursorSnapshot holding(*writers);
  EXPECT_EQ(Lookup(*reader, 5), "renamed");
}

TEST_F(SharedTableCacheTest, AWriterOfTheProcessLeavesNoStaleImageAndKeepsTheRest) {
  TTestDatabase other(Folder.Path());
  auto reader = Items(other.Dir);
  EXPECT_EQ(Lookup(*reader, 5), "item 5");
  EXPECT_EQ(Lookup(*reader, 4000), "item 16");
  Sql(Dir, "UPDATE items SET name = 'renamed' WHERE id = 5");
  EXPECT_EQ(Lookup(*reader, 5), "renamed");
  // The images the writer did not touch hold for the new state: the other end of the table is
  // read without the disk.
  TFileCallCounts counts(Folder.Path());
  EXPECT_EQ(Lookup(*reader, 4000), "item 16");
  EXPECT_EQ(counts.Reads() - counts.HeaderReads(), 0u);
  // A key that moves rewrites index pages too.
  Sql(Dir, "UPDATE items SET id = 9000 WHERE id = 4000");
  EXPECT_EQ(Lookup(*reader, 4000), "missing");
  EXPECT_EQ(Lookup(*reader, 9000), "item 16");
  EXPECT_EQ(Lookup(*reader, 5), "renamed");
}

// Reads of the table's data and index files past their headers fail while armed.
class FailingRecordReads {
  TScopedFaultSeam FSeam{[](OsFileOp op, const std::string& name, uint64_t position, size_t) {
    const bool hit =
        op == OsFileOp::Read && position > 0 &&
        (TScopedFaultSeam::NameEndsWith(name, "items.dat") || TScopedFaultSeam::NameEndsWith(name, "items.idx"));
    return uint32_t(hit ? OS_ERROR_IO_DEVICE : OS_ERROR_SUCCESS);
  }};
};

TEST_F(SharedTableCacheTest, AFailedReadLeavesNothingBehind) {
  TTestDatabase one(Folder.Path()), other(Folder.Path());
  auto first = Items(one.Dir);
  auto second = Items(other.Dir);
  {
    FailingRecordReads faults;
    std::string got;
    EXPECT_EQ(EngineErrorCodeOf([&] { got = Lookup(*first, 3333); }), ZDB_READERR) << got;
  }
  // Neither this session's buffers nor the shared images kept what did not arrive.
  EXPECT_EQ(Lookup(*second, 3333), "item 5");
  EXPECT_EQ(Lookup(*first, 3333), "item 5");
}

// Lookups in the order the records lie in the file read on past the record asked for: a change
// another session commits to a record read on is seen at its lookup, and a read-on that fails keeps
// nothing of what it did not read.
TEST_F(SharedTableCacheTest, RecordsReadOnInFileOrderStayFreshAndAFailedReadOnKeepsNothing) {
  Share(0);
  TTestDatabase one(Folder.Path());
  auto reader = Items(one.Dir);
  auto name = [](Integer id) { return "item " + std::to_string((id - 1) % 16 + 1); };
  size_t recordReads = 0;
  {
    TScopedFaultSeam seam([&](OsFileOp op, const std::string& file, uint64_t position, size_t) {
      if (op == OsFileOp::Read && position != 0 && TScopedFaultSeam::NameEndsWith(file, "items.dat")) ++recordReads;
      return uint32_t(OS_ERROR_SUCCESS);
    });
    for (Integer id = 1; id <= 40; ++id) EXPECT_EQ(Lookup(*reader, id), name(id));
  }
  EXPECT_LT(recordReads, 10u);
  Sql(Dir, "UPDATE items SET name = 'renamed' WHERE id = 45");
  for (Integer id = 41; id <= 60; ++id) EXPECT_EQ(Lookup(*reader, id), id == 45 ? "renamed" : name(id));

  EXPECT_EQ(Lookup(*reader, 2000), name(2000));
  Word failed = 0;
  {
    FailingRecordReads faults;
    for (Integer id = 2001; id <= 2400 && failed == 0; ++id) failed = EngineErrorCodeOf([&] { Lookup(*reader, id); });
  }
  EXPECT_EQ(failed, ZDB_READERR);
  for (Integer id = 2001; id <= 2400; ++id) EXPECT_EQ(Lookup(*reader, id), name(id));
}

// A statement whose read fails inside its snapshot ends with the engine's error and takes its
// read lock with it: the next statement, and a writer, go on.
TEST_F(SharedTableCacheTest, AFailedReadInASnapshotEndsItCleanly) {
  TTestDatabase other(Folder.Path());
  auto c = Items(other.Dir);
  c->SetIndexNumber(255);
  {
    FailingRecordReads faults;
    const Word code = EngineErrorCodeOf([&] {
      TCursorSnapshot snapshot(*c);
      std::vector<Byte> r(size_t(c->GetRecordSize()));
      c->SetToBegin();
      while (c->GetNextRecord(r.data()) == 0) {
      }
    });
    EXPECT_EQ(code, ZDB_READERR);
  }
  Sql(Dir, "UPDATE items SET name = 'after' WHERE id = 3");
  TQueryStatement s(other.Dir);
  s.Prepare("SELECT COUNT(*) FROM items WHERE name = 'after'");
  String plan;
  TDataCursor* result = s.Execute({}, false, plan);
  ASSERT_NE(result, nullptr);
  std::vector<Byte> r(size_t(result->GetRecordSize()));
  result->SetToBegin();
  ASSERT_EQ(result->GetNextRecord(r.data()), 0);
  EXPECT_EQ(GetIntegerField(*result->GetFieldDesc(1), r.data()), 1);
}

}  // namespace

namespace {

// A session that holds the table lock still writes under the table's write lock: readers take no
// record locks, and a page they read between a flush's header and its pages would be kept as that
// header's, in their own buffers and in the shared ones.
TEST_F(SharedTableCacheTest, WritesUnderTheTableLockWaitForReaders) {
  Settings.Limits([](TEngineLimits& l) { l.TableWriteLockRetryCount = 1; });
  TTestDatabase other(Folder.Path());
  auto reader = Items(other.Dir);
  auto locker = Items(Dir);
  locker->LockTable();
  auto rename = [&] {
    std::vector<Byte> r(size_t(locker->GetRecordSize()));
    locker->ClearRecord(r.data());
    PutIntegerField(*locker->GetFieldDesc(1), r.data(), 6);
    ASSERT_TRUE(locker->FindKey(r.data(), r.data()));
    PutStringField(*locker->GetFieldDesc(2), r.data(), "locked", 0);
    locker->ModifyRecord(r.data(), true, false, false);
  };
  {
    TCursorSnapshot reading(*reader);
    EXPECT_EQ(EngineErrorCodeOf(rename), ZDB_WRITELOCK);
  }
  rename();
  locker->UnlockTable();
  EXPECT_EQ(Lookup(*reader, 6), "locked");
}

}  // namespace

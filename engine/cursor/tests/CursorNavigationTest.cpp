// Navigation over a real table: first, last, steps, record numbers, other
// cursors and the result codes of the reading operations.
#include <gtest/gtest.h>

#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/tests/CursorNavFixture.h"
#include "platform/os/OsCallCounts.h"
#include "platform/os/testsupport/ScopedFaultSeam.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

#include <algorithm>
#include <functional>

namespace {

using CursorNavigationTest = CursorNavFixture;

TEST_P(CursorNavigationTest, EmptyTableAnswersByResultCode) {
  TDataCursor* c = NewCursor();
  std::vector<Byte> r(c->GetRecordSize(), 0xEE);
  c->SetToBegin();
  EXPECT_EQ(c->GetNextRecord(r.data()), ZDB_EOF);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(c->GetPriorRecord(r.data()), ZDB_BOF);
  EXPECT_EQ(c->GetCurrentRecord(r.data(), false), ZDB_NOCURRREC);
  EXPECT_EQ(c->GetNextRecord(nullptr), ZDB_EOF);
}

CURSOR_LOCAL_TEST(CursorNavigationTest, WalksAcrossLeafPagesInBothOrders) {
  TDataCursor* c = NewCursor();
  std::vector<Integer> ascending;
  for (Integer i = 0; i < 240; ++i) {
    const Integer id = (i * 37) % 240;  // physical order differs from key order
    AddRow(*c, id, "x");
    ascending.push_back(id);
  }
  const std::vector<Integer> physical = ascending;
  std::sort(ascending.begin(), ascending.end());
  for (Integer index : {1, Integer(PhysicalOrderIndex)}) {
    c->SelectIndex(index);
    c->Resync();
    const auto& expected = index == 1 ? ascending : physical;
    EXPECT_EQ(Walk(*c), expected) << index;
    std::vector<Integer> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(Walk(*c, true), reversed) << index;
  }
  c->SelectIndex(1);
  c->Resync();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  EXPECT_TRUE(c->SetToRecordNumber(150));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r), 149);
  EXPECT_EQ(c->GetOrdinal(), 150);
  EXPECT_FALSE(c->SetToRecordNumber(241));
  EXPECT_TRUE(c->GetEOF());
  EXPECT_FALSE(c->SetToRecordNumber(0));
  EXPECT_TRUE(c->GetBOF());
  c->SelectIndex(PhysicalOrderIndex);
  c->Resync();
  EXPECT_TRUE(c->SetToRecordNumber(3));
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 3);
}

CURSOR_LOCAL_TEST(CursorNavigationTest, BeginEndAndSteps) {
  TDataCursor* c = NewCursor();
  for (Integer id : {1, 2, 3, 4, 5}) AddRow(*c, id, "x");
  c->SelectIndex(1);
  c->Resync();
  std::vector<Byte> r(c->GetRecordSize(), 0xEE);
  c->SetToBegin();
  EXPECT_EQ(c->GetCurrentRecord(r.data(), false), ZDB_BOF);
  EXPECT_EQ(r[5], 0);
  c->SetToEnd();
  EXPECT_TRUE(c->GetEOF());
  ASSERT_EQ(c->GetPriorRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 5);
  c->MoveToFirst();
  c->MoveBy(2);  // on 3, with two records left
  EXPECT_EQ(c->GetRecordNumber(), 3);
  c->MoveBy(5);
  EXPECT_TRUE(c->GetEOF());
  EXPECT_EQ(c->GetRecordNumber(), 5);  // resting on the last record
  c->MoveBy(-9);
  EXPECT_TRUE(c->GetBOF());
  EXPECT_EQ(c->GetRecordNumber(), 1);
}

CURSOR_LOCAL_TEST(CursorNavigationTest, ARecordPutByNumberStepsToItsVisibleNeighbours) {
  // Ids equal record numbers, so every order walks 1..12. A threshold of 100 makes navigation go
  // through the filter's key list, which a place taken by number must not leave behind.
  TDataCursor* c = NewCursor();
  for (Integer i = 1; i <= 12; ++i) AddRow(*c, i, "n" + IntToStr(i));
  struct TCase {
    const char* filter;
    std::vector<Integer> visible;
  };
  const TCase cases[] = {{"Id > 7", {8, 9, 10, 11, 12}}, {"Id <= 5", {1, 2, 3, 4, 5}},
                         {"Name = 'n3' OR Name = 'n9'", {3, 9}}};
  std::vector<Byte> r(c->GetRecordSize(), 0);
  auto step = [&](Word code) { return code == 0 ? IdOf(*c, r) : -Integer(code); };
  for (Integer threshold : {1, 100}) {
    TScopedEngineSettings settings(*Engine());
    settings.Limits([&](TEngineLimits& l) { l.TableFilterIndexThreshhold = Byte(threshold); });
    for (const TCase& k : cases)
      for (Integer index : {0, 1, Integer(PhysicalOrderIndex)})
        for (Integer n : {3, 7, 9}) {
          SCOPED_TRACE(String(k.filter) + " index " + IntToStr(index) + " record " + IntToStr(n) + " threshold " +
                       IntToStr(threshold));
          c->SetIndexNumber(index);
          TFilter* f = c->AddFilter(nullptr, k.filter);
          c->ActivateFilter(f);
          const auto after = std::upper_bound(k.visible.begin(), k.visible.end(), n);
          const Integer next = after == k.visible.end() ? -Integer(ZDB_EOF) : *after;
          const auto at = std::lower_bound(k.visible.begin(), k.visible.end(), n);
          const Integer prior = at == k.visible.begin() ? -Integer(ZDB_BOF) : *(at - 1);
          const bool shown = at != k.visible.end() && *at == n;
          c->SetCurrentRecord(n);
          EXPECT_EQ(step(c->GetNextRecord(r.data())), next);
          c->SetCurrentRecord(n);
          EXPECT_EQ(step(c->GetPriorRecord(r.data())), prior);
          c->SetCurrentRecord(n);
          EXPECT_EQ(step(c->GetCurrentRecord(r.data(), false)), shown ? n : (next > 0 ? next : prior));
          c->DropFilter(f);
        }
  }
}

CURSOR_LOCAL_TEST(CursorNavigationTest, SetToCursorAndPhysicalRecord) {
  TDataCursor* a = NewCursor();
  for (Integer id : {30, 10, 20}) AddRow(*a, id, "x");
  a->SelectIndex(1);
  a->Resync();
  TDataCursor* b = NewCursor();
  b->SelectIndex(PhysicalOrderIndex);
  b->Resync();
  std::vector<Byte> r(a->GetRecordSize(), 0);
  EXPECT_EQ(EngineErrorCodeOf([&] { a->SetToCursor(*b); }), ZDB_RECNOTFOUND);  // b stands at BOF
  b->GetNextRecord(r.data());  // physical record 1: Id 30
  a->SetToCursor(*b);
  ASSERT_EQ(a->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*a, r), 30);
  EXPECT_EQ(a->GetRecordNumber(), 3);

  a->SetToPhysicalRecord(2);
  EXPECT_EQ(IdOf(*a, std::vector<Byte>(a->GetCurrentRecordBuffer(), a->GetCurrentRecordBuffer() + a->GetRecordSize())),
            10);
  a->SetToPhysicalRecord(9);  // no such record: cleared
  EXPECT_EQ(a->GetCurrentRecordBuffer()[5], 0);
}

CURSOR_LOCAL_TEST(CursorNavigationTest, CloneCopiesFieldsAndBlobsAndRecordBlocksFill) {
  TDataCursor* c = NewCursor();
  for (Integer id : {1, 2, 3}) AddRow(*c, id, "n" + IntToStr(id), "memo");
  c->SelectIndex(1);
  c->Resync();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetToBegin();
  EXPECT_EQ(c->CloneCurrentRecord(r.data()), ZDB_BOF);
  c->GetNextRecord(nullptr);
  ASSERT_EQ(c->CloneCurrentRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 1);
  EXPECT_EQ(LoadI32(r.data() + 5), 0);  // no RecordID of its own yet
  // The memo comes as a buffer of the clone's own, holding the same text.
  const TFieldDesc& notes = *c->GetFieldDescByIndex(6);
  EXPECT_LT(LoadI32(r.data() + notes.Offset + 1), 0);
  EXPECT_EQ(c->GetBlobSize(6, r.data(), false), 4);
  c->FreeAllBlobs(true, true);

  const Integer keySize = c->GetKeySize();
  std::vector<Byte> keys(size_t(keySize) * 5, 0xEE), records(size_t(c->GetRecordSize()) * 5, 0xEE);
  c->SetToBegin();
  Word result = 0;
  EXPECT_EQ(c->FillNextRecords(1, 5, keys.data(), records.data(), result), 3);
  EXPECT_EQ(result, ZDB_EOF);
  EXPECT_EQ(IdOf(*c, std::vector<Byte>(records.begin() + 2 * c->GetRecordSize(), records.end())), 3);
  EXPECT_EQ(records[size_t(3 * c->GetRecordSize() + 5)], 0);  // the slot after is cleared
  c->SetToEnd();
  EXPECT_EQ(c->FillPriorRecords(1, 5, keys.data(), records.data(), true, result), 3);
  EXPECT_EQ(result, ZDB_BOF);
  EXPECT_EQ(IdOf(*c, records), 1);  // moved to the front, in index order
}

}  // namespace

// A sequential read meets what the ordinary steps meet over several blocks: deleted records left
// out of the view, a change the cache holds, and a change written after its block was read.
CURSOR_LOCAL_TEST(CursorNavigationTest, SequentialReadMeetsWhatTheStepsMeet) {
  TDataCursor* c = RowsWithGaps();
  TDataTable& t = *c->GetTable();
  c->SelectIndex(PhysicalOrderIndex);
  c->Resync();
  std::vector<Integer> expected = Walk(*c);
  ASSERT_EQ(expected.size(), 1998u);
  const Integer visible = c->GetRecordCount();
  t.DiscardBuffers(true, false, false);

  c->Scan().SetSequentialRead(true);
  EXPECT_EQ(Walk(*c), expected);
  EXPECT_EQ(c->GetRecordCount(), visible);

  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetToBegin();
  for (Integer i = 0; i < 3; ++i) ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  OverwriteId(*c, 20, 8888);
  t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  t.DiscardBuffers(true, false, false);
  OverwriteId(*c, 10, 7777);
  std::vector<Integer> seen;
  while (c->GetNextRecord(r.data()) == 0 && seen.size() < 20) seen.push_back(IdOf(*c, r));
  expected = {4, 6, 7, 8, 9, 7777, 11, 12, 13, 14, 15, 16, 17, 18, 19, 8888, 21, 22, 23, 24};
  EXPECT_EQ(seen, expected);
  c->Scan().SetSequentialRead(false);
}

// Blocks read many records at a time pass over the freed slots they show: a slot is not read again
// alone, nor the record after it.
CURSOR_LOCAL_TEST(CursorNavigationTest, SequentialBlocksPassOverFreedSlots) {
  TDataCursor* c = NewCursor();
  for (Integer i = 1; i <= 3000; ++i) AddRow(*c, i, "x");
  for (Integer n = 7; n <= 3000; n += 10) DeleteRow(*c, n);
  TDataTable& t = *c->GetTable();
  t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  t.DiscardBuffers(true, false, false);
  c->SelectIndex(PhysicalOrderIndex);
  c->Resync();
  const std::vector<Integer> expected = Walk(*c);
  ASSERT_EQ(expected.size(), 2700u);
  t.DiscardBuffers(true, false, false);

  c->Scan().SetSequentialRead(true);
  TScopeExit plain([c] { c->Scan().SetSequentialRead(false); });
  const size_t size = size_t(c->GetRecordSize());
  std::vector<Byte> block(size * 256);
  std::vector<Integer> numbers(256);
  std::vector<Integer> ids;
  OsSetCallCounting(true);
  TScopeExit off([] { OsSetCallCounting(false); });
  const OsCallCounts before = OsGetCallCounts();
  c->SetToBegin();
  for (Integer got; (got = c->Scan().GetNextRecords(block.data(), numbers.data(), 256)) > 0;)
    for (Integer i = 0; i < got; ++i)
      ids.push_back(IdOf(*c, std::vector<Byte>(block.begin() + i * size, block.begin() + (i + 1) * size)));
  const uint64_t reads = (OsGetCallCounts() - before).Reads;
  EXPECT_EQ(ids, expected);
  // 300 freed slots: each read alone, with the record after it, made 600 reads.
  EXPECT_LT(reads, 60u);
}

// Another cursor's edits to records inside the block a sequential read holds, gone from the cache
// before the read reaches them: a changed record, a deleted one and an append into the deleted
// one's slot are met as the ordinary steps meet them.
CURSOR_LOCAL_TEST(CursorNavigationTest, SequentialReadMeetsEditsMadeAfterItsBlock) {
  std::vector<Integer> seen;
  TDataCursor* other = nullptr;
  TDataCursor* c = SequentialReadUnderway(seen, other);
  TDataTable& t = *c->GetTable();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  std::vector<Byte> o(other->GetRecordSize(), 0);
  const auto lockRecord = [&](Integer n) {
    ASSERT_TRUE(other->SetToRecordNumber(n));
    ASSERT_EQ(other->GetCurrentRecord(o.data(), false), 0);
    ASSERT_EQ(other->GetCurrentRecord(o.data(), true), 0);
  };
  lockRecord(10);
  PutIntegerField(*other->GetFieldDescByIndex(1), o.data(), 7777);
  other->ModifyRecord(o.data(), true, false, true);
  lockRecord(20);
  other->DeleteRecord(o.data(), true);
  lockRecord(29);  // physical record 30, past the deleted one
  other->DeleteRecord(o.data(), true);
  other->ClearRecord(o.data());
  PutIntegerField(*other->GetFieldDescByIndex(1), o.data(), 8888);
  other->AppendRecord(o.data(), {.Reposition = true});
  ASSERT_EQ(other->GetPhysicalRecordNumber(), 30);  // the deleted slot, inside the block
  t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  t.DiscardBuffers(true, false, false);

  while (c->GetNextRecord(r.data()) == 0) seen.push_back(IdOf(*c, r));
  c->Scan().SetSequentialRead(false);
  EXPECT_EQ(seen, Walk(*other));
  EXPECT_EQ(seen.size(), 59u);
  EXPECT_EQ(seen[9], 7777);
}

// A filtered view is read by the block where its records lie close and through the cache where
// they lie far apart, and meets what the steps meet, a record changed on disk after the filter
// picked it too: also where integer tests alone decide the filter and its bits go untested while
// the table stands.
CURSOR_LOCAL_TEST(CursorNavigationTest, SequentialReadOfAFilteredView) {
  TDataCursor* c = RowsWithGaps();
  TDataTable& t = *c->GetTable();
  c->SelectIndex(PhysicalOrderIndex);
  c->Resync();
  const auto walks = [&] {
    t.DiscardBuffers(true, false, false);
    const std::vector<Integer> steps = Walk(*c);
    t.DiscardBuffers(true, false, false);
    c->Scan().SetSequentialRead(true);
    EXPECT_EQ(Walk(*c), steps);
    c->Scan().SetSequentialRead(false);
    return steps;
  };
  const struct {
    const char* Condition;
    Integer Changed;
    size_t Before, After;
  } cases[] = {{"(Id >= 3 AND Id <= 900) OR Id = 1200 OR Id = 1777 OR Id >= 1990", 400, 897 + 2 + 11, 897 + 2 + 11},
               {"Id >= 3 AND Id <= 900", 401, 896, 895}};
  for (const auto& k : cases) {
    c->ActivateFilter(c->AddFilter(nullptr, k.Condition));
    EXPECT_EQ(walks().size(), k.Before) << k.Condition;
    OverwriteId(*c, k.Changed, 5000 + k.Changed);
    t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
    EXPECT_EQ(walks().size(), k.After) << k.Condition;
    c->DropFilter(nullptr);
  }
}

// Filters decided by integer tests are read by the block on their bits alone: the bits the index
// set and the tests the steps make agree, NULLs included.
CURSOR_LOCAL_TEST(CursorNavigationTest, SequentialReadOfIntegerFiltersOverNulls) {
  TDataCursor* c = NewCursor();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  for (Integer i = 1; i <= 600; ++i) {
    c->ClearRecord(r.data());
    if (i % 7 != 0) PutIntegerField(*c->GetFieldDescByIndex(1), r.data(), i);
    c->AppendRecord(r.data(), {});
  }
  TDataTable& t = *c->GetTable();
  t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  c->SelectIndex(PhysicalOrderIndex);
  c->Resync();
  for (const char* condition : {"Id <> 5", "Id <= 50", "Id >= 300", "Id = 4", "Id >= 10 AND Id < 20", "Id < 0"}) {
    c->ActivateFilter(c->AddFilter(nullptr, condition));
    t.DiscardBuffers(true, false, false);
    const std::vector<Integer> steps = Walk(*c);
    t.DiscardBuffers(true, false, false);
    c->Scan().SetSequentialRead(true);
    EXPECT_EQ(Walk(*c), steps) << condition;
    c->Scan().SetSequentialRead(false);
    c->DropFilter(nullptr);
  }
}

// A view of one record in a hundred is read by the block as well; a visible record's change the
// cache holds is met, with few records cached and with more than a block holds.
CURSOR_LOCAL_TEST(CursorNavigationTest, SequentialReadOfASparseView) {
  TDataCursor* c = RowsWithGaps();
  c->SelectIndex(PhysicalOrderIndex);
  c->Resync();
  String condition;
  for (Integer id = 7; id <= 2000; id += 100) condition += (id == 7 ? "Id = " : " OR Id = ") + IntToStr(id);
  const auto compare = [&](Integer changed, size_t visible) {
    c->ActivateFilter(c->AddFilter(nullptr, condition));
    OverwriteId(*c, changed, 5000 + changed);
    const std::vector<Integer> steps = Walk(*c);
    c->Scan().SetSequentialRead(true);
    EXPECT_EQ(Walk(*c), steps) << changed;
    c->Scan().SetSequentialRead(false);
    EXPECT_EQ(steps.size(), visible) << changed;
    c->DropFilter(nullptr);
  };
  compare(707, 19);
  Walk(*c);
  compare(1307, 18);
}

// Records taken many a call come as the steps give them, with their physical numbers, across
// blocks, deleted records and a change the cache holds; another cursor's edit between two calls
// is met by the next.
CURSOR_LOCAL_TEST(CursorNavigationTest, RecordRunsMatchTheSteps) {
  TDataCursor* c = RowsWithGaps();
  OverwriteId(*c, 900, 9999);
  c->SelectIndex(PhysicalOrderIndex);
  c->Resync();
  std::vector<std::pair<Integer, Integer>> steps;
  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetToBegin();
  while (c->GetNextRecord(r.data()) == 0) steps.emplace_back(IdOf(*c, r), c->GetPhysicalRecordNumber());
  ASSERT_EQ(steps.size(), 1998u);

  const auto take = [&](Integer max) {
    std::vector<std::pair<Integer, Integer>> runs;
    const size_t size = size_t(c->GetRecordSize());
    std::vector<Byte> records(size_t(max) * size);
    std::vector<Integer> numbers(static_cast<size_t>(max));
    c->SetToBegin();
    for (Integer got = max; got == max;) {
      got = c->Scan().GetNextRecords(records.data(), numbers.data(), max);
      for (Integer i = 0; i < got; ++i) {
        std::vector<Byte> one(records.begin() + std::ptrdiff_t(size_t(i) * size),
                              records.begin() + std::ptrdiff_t(size_t(i + 1) * size));
        runs.emplace_back(IdOf(*c, one), numbers[size_t(i)]);
      }
    }
    return runs;
  };
  for (const bool sequential : {false, true}) {
    c->Scan().SetSequentialRead(sequential);
    for (const Integer max : {1, 7, 256, 5000}) EXPECT_EQ(take(max), steps) << sequential << " " << max;
  }

  std::vector<Byte> records(size_t(c->GetRecordSize()) * 10);
  std::vector<Integer> numbers(10);
  c->SetToBegin();
  ASSERT_EQ(c->Scan().GetNextRecords(records.data(), numbers.data(), 10), 10);
  TDataCursor* other = NewCursor();
  other->SelectIndex(PhysicalOrderIndex);
  other->Resync();
  std::vector<Byte> o(other->GetRecordSize(), 0);
  ASSERT_TRUE(other->SetToRecordNumber(12));
  ASSERT_EQ(other->GetCurrentRecord(o.data(), false), 0);
  ASSERT_EQ(other->GetCurrentRecord(o.data(), true), 0);
  const Integer changed = other->GetPhysicalRecordNumber();
  PutIntegerField(*other->GetFieldDescByIndex(1), o.data(), 7777);
  other->ModifyRecord(o.data(), true, false, true);
  ASSERT_EQ(c->Scan().GetNextRecords(records.data(), numbers.data(), 10), 10);
  const auto at = std::find(numbers.begin(), numbers.end(), changed);
  ASSERT_NE(at, numbers.end());
  std::vector<Byte> seen(records.begin() + std::ptrdiff_t(size_t(at - numbers.begin()) * size_t(c->GetRecordSize())),
                         records.begin() + std::ptrdiff_t(size_t(at - numbers.begin() + 1) * size_t(c->GetRecordSize())));
  EXPECT_EQ(IdOf(*c, seen), 7777);
  c->Scan().SetSequentialRead(false);
}

// A read by physical number leaves the cursor where it stands and refuses a slot that holds no
// live record; the view test follows the active filter.
CURSOR_LOCAL_TEST(CursorNavigationTest, PhysicalReadsAndTheViewTestOfAScan) {
  TDataCursor* c = RowsWithGaps();
  TCursorScan scan = c->Scan();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  const Integer at = c->GetPhysicalRecordNumber();
  const struct {
    Integer Number;
    bool Live;
  } reads[] = {{1, true}, {4, true}, {5, false}, {1500, false}, {2000, true}, {0, false}, {2001, false}};
  for (const auto& read : reads) {
    EXPECT_EQ(scan.ReadPhysicalRecord(read.Number, r.data()), read.Live) << read.Number;
    if (read.Live) {
      EXPECT_EQ(IdOf(*c, r), read.Number);
    }
  }
  EXPECT_EQ(c->GetPhysicalRecordNumber(), at);

  EXPECT_TRUE(scan.PassesView(7));
  TFilter* f = c->AddFilter(nullptr, "Id > 1000");
  c->ActivateFilter(f);
  EXPECT_FALSE(scan.PassesView(7));
  EXPECT_TRUE(scan.PassesView(1001));
  EXPECT_FALSE(scan.PassesView(1500));
  EXPECT_FALSE(scan.PassesView(0));
  EXPECT_FALSE(scan.PassesView(2001));
  c->DeactivateFilter(f);
  EXPECT_TRUE(scan.PassesView(7));
}

CURSOR_TEST_MODES(CursorNavigationTest);

namespace {

// Walks whose records are read ahead past the cache: a filter's key list, its records scattered
// over the file, and an index whose records follow each other in the file.
class CursorReadAheadTest : public CursorNavFixture {
 protected:
  // Physical record i holds Id (i * stride) mod rows. The walk, through a shared open, meets a change
  // another cursor made after the read ahead took the record; returns the system calls of a whole
  // walk from an empty cache.
  OsCallCounts WalkMeetsLaterEdit(Integer rows, Integer stride, const char* filter, size_t listed) {
    TDataCursor* c = NewCursor();
    EXPECT_FALSE(c->GetExclusive());
    for (Integer i = 0; i < rows; ++i) AddRow(*c, (i * stride) % rows, "x");
    TDataTable& t = *c->GetTable();
    t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
    c->SelectIndex(1);
    c->Resync();
    if (filter != nullptr) {
      c->ActivateFilter(c->AddFilter(nullptr, filter));
      EXPECT_EQ(size_t(c->GetFilteredKeys().Count()), listed);
    }
    const std::vector<Integer> expected = Walk(*c);
    EXPECT_EQ(expected.size(), listed);
    if (expected.size() < 30) return {};
    t.DiscardBuffers(true, false, false);
    OsSetCallCounting(true);
    TScopeExit off([] { OsSetCallCounting(false); });
    const OsCallCounts before = OsGetCallCounts();
    EXPECT_EQ(Walk(*c), expected);
    const OsCallCounts calls = OsGetCallCounts() - before;

    t.DiscardBuffers(true, false, false);
    std::vector<Byte> r(c->GetRecordSize(), 0);
    std::vector<Integer> seen;
    c->SetToBegin();
    while (seen.size() < 20 && c->GetNextRecord(r.data()) == 0) seen.push_back(IdOf(*c, r));
    // The record ten rows ahead is changed and written after its image was read.
    const Integer changedId = expected[29];
    Integer physical = 0;
    while ((Int64(physical) * stride) % rows != changedId) ++physical;
    TDataCursor* other = NewCursor();
    other->SelectIndex(PhysicalOrderIndex);
    other->Resync();
    std::vector<Byte> o(other->GetRecordSize(), 0);
    EXPECT_TRUE(other->SetToRecordNumber(physical + 1));
    EXPECT_EQ(other->GetCurrentRecord(o.data(), false), 0);
    EXPECT_EQ(other->GetCurrentRecord(o.data(), true), 0);
    EXPECT_EQ(IdOf(*other, o), changedId);
    PutStringField(*other->GetFieldDescByIndex(2), o.data(), "changed", 0);
    other->ModifyRecord(o.data(), true, false, true);
    t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
    t.DiscardBuffers(true, false, false);

    String changedName;
    while (c->GetNextRecord(r.data()) == 0) {
      seen.push_back(IdOf(*c, r));
      if (seen.back() == changedId) changedName = GetStringField(*c->GetFieldDescByIndex(2), r.data());
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(changedName, "changed");
    return calls;
  }
};

}  // namespace

// Each stretch makes one change check, where each record's read through the cache made its own.
CURSOR_LOCAL_TEST(CursorReadAheadTest, KeyListReadsByTheStretch) {
  const OsCallCounts calls = WalkMeetsLaterEdit(6000, 37, "Id >= 3000 AND Id <= 3049", 50);
  EXPECT_LE(calls.Reads, 50u / 2);
  EXPECT_LE(calls.Locks, 50u / 4);
}

CURSOR_LOCAL_TEST(CursorReadAheadTest, NeighboursReadByTheBlock) {
  const OsCallCounts calls = WalkMeetsLaterEdit(2000, 1, nullptr, 2000);
  EXPECT_LE(calls.Locks, 2000u / 16);
}

// Each step that put the cursor on a key list's first record (activating the filter, going to the
// first record) read the first stretch past the cache again: a walk reads each record about once (a
// settling step may read one again), and a look-up's record stays cached for the next.
CURSOR_LOCAL_TEST(CursorReadAheadTest, AShortListReadsEachRecordOnce) {
  TDataCursor* c = NewCursor();
  for (Integer i = 0; i < 2000; ++i) AddRow(*c, (i * 37) % 2000, "x");
  TDataTable& t = *c->GetTable();
  t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  c->SelectIndex(1);
  c->Resync();
  struct {
    const char* Filter;
    std::vector<Integer> Ids;
  } const cases[] = {{"Id = 1234", {1234}}, {"Id >= 1234 AND Id <= 1236", {1234, 1235, 1236}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Filter);
    t.DiscardBuffers(true, false, false);
    std::vector<Byte> r(c->GetRecordSize(), 0);
    c->SetToBegin();
    ASSERT_EQ(c->GetNextRecord(r.data()), 0);  // the record the cursor stands on, read before counting
    size_t reads = 0;
    TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t position, size_t) {
      if (op == OsFileOp::Read && position != 0 && TScopedFaultSeam::NameEndsWith(name, ".dat")) ++reads;
      return uint32_t(OS_ERROR_SUCCESS);
    });
    for (int pass = 0; pass < 2; ++pass) {
      const size_t before = reads;
      TFilter* f = c->AddFilter(nullptr, k.Filter);
      c->ActivateFilter(f);
      EXPECT_EQ(Walk(*c), k.Ids);
      c->DropFilter(f);
      EXPECT_LE(reads - before, k.Ids.size() + 1) << "pass " << pass;
      if (k.Ids.size() == 1) {
        EXPECT_EQ(reads, 1u) << "pass " << pass;
      }
    }
  }
}

// Lookups whose keys come in the order their records lie in the file take the records a page at a
// time; lookups in another order read each record alone.
CURSOR_LOCAL_TEST(CursorReadAheadTest, LookupsInFileOrderReadOnInFileOrder) {
  constexpr Integer rows = 2000;
  TDataCursor* c = NewCursor();
  for (Integer i = 0; i < rows; ++i) AddRow(*c, (i * 37) % rows, "x");
  TDataTable& t = *c->GetTable();
  t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  c->SelectIndex(1);
  c->Resync();
  auto recordReadsOfLookups = [&](const std::function<Integer(Integer)>& idAt) {
    t.DiscardBuffers(true, false, false);
    size_t reads = 0;
    TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t position, size_t) {
      if (op == OsFileOp::Read && position != 0 && TScopedFaultSeam::NameEndsWith(name, ".dat")) ++reads;
      return uint32_t(OS_ERROR_SUCCESS);
    });
    std::vector<Byte> r(c->GetRecordSize(), 0);
    for (Integer i = 0; i < rows; ++i) {
      const Integer id = idAt(i);
      EXPECT_TRUE(c->FindKey(RecordWithId(*c, id).data(), r.data()));
      EXPECT_EQ(IdOf(*c, r), id);
    }
    return reads;
  };
  const Integer perPage = std::max<Integer>(4096 / t.GetDataFile()->GetDiskBufferSize(), 1);
  ASSERT_GE(perPage, 8);
  const size_t fileOrder = recordReadsOfLookups([](Integer i) { return (i * 37) % rows; });
  const size_t keyOrder = recordReadsOfLookups([](Integer i) { return i; });
  EXPECT_LE(fileOrder, size_t(rows / perPage + 2));
  EXPECT_GE(keyOrder, size_t(rows));
}

// A record read failing at any call of a filtered walk, through a key list read past the cache or
// a sequential read's blocks, fails the walk with the read error or meets every record all the
// same, and leaves nothing behind: the next walk meets every record.
CURSOR_LOCAL_TEST(CursorNavigationTest, FilteredWalksFailAtAnyRecordRead) {
  TDataCursor* c = NewCursor();
  for (Integer i = 0; i < 6000; ++i) AddRow(*c, (i * 37) % 6000, "x");
  TDataTable& t = *c->GetTable();
  t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  const auto recordRead = [](OsFileOp op, const std::string& name, uint64_t position) {
    return op == OsFileOp::Read && position != 0 && TScopedFaultSeam::NameEndsWith(name, ".dat");
  };
  const struct {
    Integer Index;
    const char* Filter;
    bool Sequential;
    size_t Rows;
  } cases[] = {{1, "Id >= 3000 AND Id <= 3049", false, 50}, {PhysicalOrderIndex, "Id >= 1000 AND Id <= 2500", true, 1501}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Filter);
    c->SelectIndex(k.Index);
    c->Resync();
    c->ActivateFilter(c->AddFilter(nullptr, k.Filter));
    c->Scan().SetSequentialRead(k.Sequential);
    TScopeExit plain([c] { c->Scan().SetSequentialRead(false); });
    t.DiscardBuffers(true, false, false);
    size_t reads = 0;
    std::vector<Integer> expected;
    {
      TScopedFaultSeam count([&](OsFileOp op, const std::string& name, uint64_t position, size_t) {
        if (recordRead(op, name, position)) ++reads;
        return uint32_t(OS_ERROR_SUCCESS);
      });
      expected = Walk(*c);
    }
    ASSERT_EQ(expected.size(), k.Rows);
    ASSERT_GT(reads, 1u);
    for (size_t failing = 1; failing <= reads; ++failing) {
      t.DiscardBuffers(true, false, false);
      size_t seen = 0;
      {
        TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t position, size_t) {
          return recordRead(op, name, position) && ++seen == failing ? uint32_t(OS_ERROR_IO_DEVICE)
                                                                       : uint32_t(OS_ERROR_SUCCESS);
        });
        // A read ahead that fails gives way to the record's own read, which may then succeed.
        std::vector<Integer> during;
        const Word code = EngineErrorCodeOf([&] { during = Walk(*c); });
        if (code != 0)
          EXPECT_EQ(code, ZDB_READERR) << "read " << failing;
        else
          EXPECT_EQ(during, expected) << "read " << failing;
      }
      EXPECT_EQ(Walk(*c), expected) << "read " << failing;
    }
    c->DropFilter(nullptr);
  }
}

// Another cursor's edits between two blocks of a sequential read of a filter decided by integer
// tests: the record that left the filter is not met, the one that stayed is met as changed.
CURSOR_LOCAL_TEST(CursorNavigationTest, FilteredSequentialReadMeetsAnotherCursorsEdits) {
  std::vector<Integer> seen;
  TDataCursor* other = nullptr;
  TDataCursor* c = SequentialReadUnderway(seen, other, "Id >= 1 AND Id <= 100");
  TScopeExit plain([c] { c->Scan().SetSequentialRead(false); });
  TDataTable& t = *c->GetTable();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  std::vector<Byte> o(other->GetRecordSize(), 0);
  for (const auto& [record, id] : {std::pair<Integer, Integer>{10, 7777}, {20, 99}}) {
    ASSERT_TRUE(other->SetToRecordNumber(record));
    ASSERT_EQ(other->GetCurrentRecord(o.data(), false), 0);
    ASSERT_EQ(other->GetCurrentRecord(o.data(), true), 0);
    PutIntegerField(*other->GetFieldDescByIndex(1), o.data(), id);
    other->ModifyRecord(o.data(), true, false, true);
  }
  t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  t.DiscardBuffers(true, false, false);

  while (c->GetNextRecord(r.data()) == 0) seen.push_back(IdOf(*c, r));
  std::vector<Integer> expected;
  for (Integer i = 1; i <= 60; ++i)
    if (i != 10) expected.push_back(i == 20 ? 99 : i);
  EXPECT_EQ(seen, expected);
}

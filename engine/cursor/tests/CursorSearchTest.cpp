// Key searches, exact lookups and Locate over a real table.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/storage/PageDecodeCount.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/cursor/tests/CursorNavFixture.h"
#include "engine/cursor/testsupport/CursorOptions.h"
#include "platform/os/OsCallCounts.h"
#include "platform/rtl/ScopeExit.h"

namespace {

class CursorSearchTest : public CursorNavFixture {
 protected:
  // A cursor over a table with a non-unique "ByName" index (slot 2) besides "ById".
  TDataCursor* NamedCursor() {
    TDataCursor* c = NewCursor(false);
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    c->OpenCursor();
    TIndexDesc d;
    d.IndexName = "ByName";
    d.FieldNumbers[0] = 2;
    c->AddSecondaryIndex(d);
    return c;
  }
  std::vector<Byte> Values(TDataCursor& c, Integer id, const String& name) {
    std::vector<Byte> r = RecordWithId(c, id);
    PutStringField(*c.GetFieldDescByIndex(2), r.data(), name, 0);
    return r;
  }
  String NameOf(TDataCursor& c, const std::vector<Byte>& r) {
    return GetStringField(*c.GetFieldDescByIndex(2), r.data());
  }
};

TEST_P(CursorSearchTest, NearestAndPartialSearches) {
  TDataCursor* c = NewCursor();
  for (Integer id : {10, 20, 20, 30}) AddRow(*c, id, "n" + std::to_string(id));
  c->SetIndexNumber(1);
  std::vector<Byte> r(c->GetRecordSize(), 0);
  // Above every key: EOF on the last record, not found.
  EXPECT_FALSE(c->FindNearest(RecordWithId(*c, 99).data(), false, 1, true, 0, r.data()));
  EXPECT_TRUE(c->GetEOF());
  EXPECT_EQ(IdOf(*c, r), 30);
  EXPECT_EQ(c->GetPriorRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 30);
  // Between keys: the next one.
  EXPECT_FALSE(c->FindNearest(RecordWithId(*c, 15).data(), false, 1, true, 0, r.data()));
  EXPECT_EQ(IdOf(*c, r), 20);
  // Equal keys on a non-unique index: the lowest RecordID.
  EXPECT_TRUE(c->FindNearest(RecordWithId(*c, 20).data(), false, 1, false, 0, r.data()));
  EXPECT_EQ(NameOf(*c, r), "n20");
  EXPECT_EQ(c->GetRecordNumber(), 2);
  EXPECT_FALSE(c->FindNearest(RecordWithId(*c, 25).data(), false, 1, false, 0, nullptr));
}

CURSOR_LOCAL_TEST(CursorSearchTest, PartialStringFindLandsOnTheFirstMatch) {
  TDataCursor* c = NamedCursor();
  AddRow(*c, 1, "Smithson");
  AddRow(*c, 2, "Adams");
  AddRow(*c, 3, "Smith");
  AddRow(*c, 4, "Smyth");
  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetIndexName("ByName");
  // AddRow knows only slots 0 and 1: rebuild the name index over the rows.
  c->DeleteIndex("ByName");
  TIndexDesc d;
  d.IndexName = "ByName";
  d.FieldNumbers[0] = 2;
  c->AddSecondaryIndex(d);
  c->SetIndexName("ByName");
  EXPECT_TRUE(c->FindNearest(Values(*c, 0, "Smi").data(), false, 0, false, 3, r.data()));
  EXPECT_EQ(NameOf(*c, r), "Smith");
  EXPECT_FALSE(c->FindNearest(Values(*c, 0, "Smz").data(), false, 0, false, 3, r.data()));
  c->FindKeyPrefix(Values(*c, 0, "Zed").data(), 1);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(NameOf(*c, r), "Smyth");
}

TEST_P(CursorSearchTest, FindKeyIsAnExactLookup) {
  TDataCursor* c = NewCursor();
  for (Integer id : {5, 7, 9}) AddRow(*c, id, "x");
  c->SetIndexNumber(1);
  std::vector<Byte> r(c->GetRecordSize(), 0);
  EXPECT_TRUE(c->FindKey(RecordWithId(*c, 7).data(), r.data()));
  EXPECT_EQ(IdOf(*c, r), 7);
  EXPECT_EQ(c->GetRecordNumber(), 2);
  EXPECT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 9);
  EXPECT_FALSE(c->FindKey(RecordWithId(*c, 8).data(), r.data()));
}

// A lookup counts its record number only when asked: the number, and the steps from the found
// record, are those of a walk from the first record. (A remote lookup is the server's nearest
// search, which counts as it descends.)
TEST_P(CursorSearchTest, ALookupsRecordNumberIsCountedWhenAsked) {
  TDataCursor* c = NewCursor();
  // Enough rows for inner pages, added out of key order: their index pages leave the cache and
  // are read again while the rows are added.
  constexpr Integer Rows = 3000;
  for (Integer i = 0; i < Rows; ++i) AddRow(*c, (i * 7919) % Rows, "x");
  c->SetIndexNumber(1);
  EXPECT_EQ(c->GetRecordCount(), Rows);
  std::vector<Byte> r(c->GetRecordSize(), 0);
  std::vector<Integer> missed;
  for (Integer id = 0; id < Rows; ++id)
    if (!c->FindKey(RecordWithId(*c, id).data(), r.data()) || IdOf(*c, r) != id) missed.push_back(id);
  EXPECT_EQ(missed, std::vector<Integer>{});
  for (Integer id : {0, 1, 777, 1499, 2998, 2999}) {
    ASSERT_TRUE(c->FindKey(RecordWithId(*c, id).data(), r.data())) << id;
    EXPECT_EQ(c->GetRecordNumber(), id + 1) << id;
  }
  // Steps taken before the number was asked for count on from the found place.
  ASSERT_TRUE(c->FindKey(RecordWithId(*c, 100).data(), r.data()));
  EXPECT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 101);
  EXPECT_EQ(c->GetRecordNumber(), 102);
  ASSERT_TRUE(c->FindKey(RecordWithId(*c, 2000).data(), r.data()));
  EXPECT_EQ(c->GetPriorRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 1999);
  EXPECT_EQ(c->GetRecordNumber(), 2000);
  // A range counts from its own first record.
  std::vector<Byte> low = RecordWithId(*c, 1000);
  std::vector<Byte> high = RecordWithId(*c, 1999);
  c->SetRange(low.data(), 1, high.data(), 1, false);
  ASSERT_TRUE(c->FindKey(RecordWithId(*c, 1500).data(), r.data()));
  EXPECT_EQ(c->GetRecordNumber(), 501);
}

// Searches and walks read the keys of the leaves they pass as those pages hold them: a leaf read
// from disk is not turned into the decoded layout for them.
CURSOR_LOCAL_TEST(CursorSearchTest, SearchesLeaveTheLeavesTheyReadAsStored) {
  TDataCursor* c = NewCursor();
  for (Integer i = 0; i < 3000; ++i) AddRow(*c, i, "x");
  c->GetTable()->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  c->GetTable()->DiscardBuffers(true, false, false);
  c->SetIndexNumber(1);
  std::vector<Byte> r(c->GetRecordSize(), 0);
  // Exact lookups read the leaves of the keys below from disk, and decode none.
  for (Integer id = 1229; id <= 1237; ++id) ASSERT_TRUE(c->FindKey(RecordWithId(*c, id).data(), r.data()));
  const UInt64 before = PageImagesDecoded();
  EXPECT_TRUE(c->FindNearest(RecordWithId(*c, 1233).data(), false, 1, false, 0, r.data()));
  EXPECT_EQ(IdOf(*c, r), 1233);
  EXPECT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 1234);
  TFilter* f = c->AddFilter(nullptr, "Id >= 1230 AND Id <= 1236");
  c->ActivateFilter(f);
  EXPECT_EQ(c->GetRecordCount(), 7);
  c->DropFilter(f);
  EXPECT_EQ(PageImagesDecoded(), before);
}

CURSOR_LOCAL_TEST(CursorSearchTest, LocateThroughAnIndexOrByScan) {
  TDataCursor* c = NewCursor();
  AddRow(*c, 3, "Cara");
  AddRow(*c, 1, "Abel");
  AddRow(*c, 2, "bob");
  std::vector<Byte> r(c->GetRecordSize(), 0);
  const Word byId[] = {1};
  const Word byName[] = {2};
  const Word both[] = {1, 2};
  EXPECT_TRUE(c->Locate(1, byId, RecordWithId(*c, 2).data(), false, 0, r.data()));
  EXPECT_EQ(NameOf(*c, r), "bob");
  EXPECT_EQ(c->GetIndexNumber(), 0);  // the fitting index was left again
  EXPECT_FALSE(c->Locate(1, byId, RecordWithId(*c, 4).data(), false, 0, nullptr));
  EXPECT_TRUE(c->Locate(1, byName, Values(*c, 0, "BOB").data(), true, 0, r.data()));
  EXPECT_EQ(IdOf(*c, r), 2);
  EXPECT_FALSE(c->Locate(1, byName, Values(*c, 0, "BOB").data(), false, 0, nullptr));
  EXPECT_TRUE(c->Locate(2, both, Values(*c, 3, "ca").data(), true, 2, r.data()));
  EXPECT_EQ(IdOf(*c, r), 3);
  // A range on another index: the scan, and a failed scan leaves the cursor in place.
  c->SetIndexNumber(PhysicalOrderIndex);
  c->SetIndexNumber(1);
  c->SetRange(RecordWithId(*c, 1).data(), 1, RecordWithId(*c, 2).data(), 1, false);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 2);
  EXPECT_FALSE(c->Locate(1, byName, Values(*c, 0, "Cara").data(), false, 0, nullptr));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r), 2);
  EXPECT_TRUE(c->Locate(1, byName, Values(*c, 0, "Abel").data(), false, 0, r.data()));
  EXPECT_EQ(IdOf(*c, r), 1);
}

// Probes in ascending key order, each starting where the one before did, find what a descent
// from the root finds: runs of equal keys across leaves, missing keys, keys beyond the last, a
// repeated key, a jump over many leaves, and entries added (leaves split) between two probes.
CURSOR_LOCAL_TEST(CursorSearchTest, AscendingProbesFindWhatADescentFinds) {
  TDataCursor* c = NewCursor();
  // Each id three times, every seventh one missing.
  for (Integer i = 0; i < 3000; ++i)
    if ((i / 3) % 7 != 3) AddRow(*c, i / 3, "x");
  c->SetIndexNumber(1);
  auto entries = [&](Integer id, TKeyProbeMemo* memo) {
    std::vector<Integer> numbers;
    c->Scan().FindKeyEntries(RecordWithId(*c, id).data(), 1, numbers, memo);
    return numbers;
  };
  TKeyProbeMemo memo;
  auto probe = [&](Integer id) {
    const std::vector<Integer> descended = entries(id, nullptr);
    EXPECT_EQ(entries(id, &memo), descended) << id;
    return descended.size();
  };
  for (Integer id = -2; id <= 120; ++id) probe(id);
  // Strides that land a few entries after the last probe's and further than its steps reach,
  // then one behind it.
  for (Integer stride : {2, 3, 5, 11}) {
    memo = {};
    for (Integer id = 0; id <= 200; id += stride) probe(id);
  }
  // Close probes, then sparse ones, then close ones again in one run.
  memo = {};
  for (Integer id = 0; id <= 300; id += id < 100 || id >= 200 ? 1 : 5) probe(id);
  EXPECT_EQ(probe(40), 3u);
  EXPECT_EQ(probe(120), 3u);
  EXPECT_EQ(probe(122), 0u);
  // A jump over many leaves stops the tries of the next leaf until a descent lands there again.
  probe(700);
  EXPECT_FALSE(memo.Hops);
  for (Integer id = 701; id <= 1001; ++id) probe(id);
  EXPECT_TRUE(memo.Hops);
  // Added between probes: the entries are found, the split leaves stepped or descended again.
  memo = {};
  for (Integer id = 300; id <= 310; ++id) {
    probe(id);
    for (Integer k = 0; k < 150; ++k) AddRow(*c, id + (k % 2), "y");
    probe(id);
    AddRow(*c, 2, "low");
  }
  EXPECT_EQ(probe(305), 3u + 150u);
}

// Keys 1..n appended in order run with their records on every leaf: a lookup that comes down
// onto such a leaf a second time takes the record from what the first read of it left, and
// what changes the index (deleted and changed keys, before and after a flush) is answered from
// the leaves again.
CURSOR_LOCAL_TEST(CursorSearchTest, LookupsOnLeavesOfRunningKeys) {
  TScopedEngineSettings settings(*Engine());
  // Room for every record, for a few of the index's pages only.
  settings.Limits([](TEngineLimits& l) {
    l.MaxTableDataBufferSize = 8 << 20;
    l.MaxTableIndexBufferSize = 32 << 10;
  });
  TTableCreateParams p;
  for (const char* name : {"Id", "Val"}) {
    TFieldDesc f;
    f.FieldNo = SmallInt(p.Fields.size() + 1);
    f.FieldName = name;
    f.DataType = FIELD_TYPE_INTEGER;
    p.Fields.push_back(f);
  }
  TIndexDesc key;
  key.Unique = true;
  key.FieldCount = 1;
  key.FieldNumbers[0] = 1;
  p.Indexes = {key};
  (new TDataCursor(Dir, {.TableName = "runs", .Exclusive = true}))->CreateTable(p, nullptr, {}, {}, false);
  auto* c = new TDataCursor(Dir, {.TableName = "runs", .Exclusive = true});
  c->OpenCursor();
  const TFieldDesc& id = *c->GetFieldDesc(1);
  const TFieldDesc& val = *c->GetFieldDesc(2);
  constexpr Integer Rows = 6000;
  std::vector<Byte> r(c->GetRecordSize(), 0);
  for (Integer i = 1; i <= Rows; ++i) {
    c->ClearRecord(r.data());
    PutIntegerField(id, r.data(), i);
    PutIntegerField(val, r.data(), i * 3);
    c->AppendRecord(r.data());
  }
  const auto flush = [&] { c->FlushBuffers({.Force = true, .IndexChanged = true, .DataChanged = true}); };
  flush();
  std::vector<Byte> probe(c->GetRecordSize(), 0);
  const auto find = [&](Integer key) {
    PutIntegerField(id, probe.data(), key);
    if (!c->FindKey(probe.data(), r.data())) return -1;
    EXPECT_EQ(GetIntegerField(val, r.data()), GetIntegerField(id, r.data()) * 3);
    return GetIntegerField(id, r.data());
  };
  // Every key, scrambled, then once more with its system reads counted; and keys beside the runs.
  const auto lookUpAll = [&](const std::vector<Integer>& gone) {
    std::vector<Integer> wrong;
    for (Integer i = 0; i < Rows; ++i) {
      const Integer k = (i * 2399) % Rows + 1;
      const bool there = std::find(gone.begin(), gone.end(), k) == gone.end();
      if (find(k) != (there ? k : -1)) wrong.push_back(k);
    }
    for (Integer k : {0, -5, Rows + 1, Rows + 1000})
      if (find(k) != -1) wrong.push_back(k);
    return wrong;
  };
  EXPECT_EQ(lookUpAll({}), std::vector<Integer>{});
  OsSetCallCounting(true);
  TScopeExit off([] { OsSetCallCounting(false); });
  const OsCallCounts before = OsGetCallCounts();
  EXPECT_EQ(lookUpAll({}), std::vector<Integer>{});
  // Most of them read their leaf again before (about 4,500 reads).
  EXPECT_LT((OsGetCallCounts() - before).Reads, 50u);
  // The place a run gave steps on as a leaf's would.
  ASSERT_EQ(find(1234), 1234);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(GetIntegerField(id, r.data()), 1235);
  EXPECT_EQ(c->GetRecordNumber(), 1235);
  ASSERT_EQ(find(3000), 3000);
  ASSERT_EQ(c->GetPriorRecord(r.data()), 0);
  EXPECT_EQ(GetIntegerField(id, r.data()), 2999);
  // A key deleted and one changed, unflushed, then flushed.
  ASSERT_EQ(find(777), 777);
  c->DeleteRecord(r.data(), true);
  ASSERT_EQ(find(4000), 4000);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  PutIntegerField(id, r.data(), Rows + 1000);
  PutIntegerField(val, r.data(), (Rows + 1000) * 3);
  c->ModifyRecord(r.data(), true, false, true);
  for (bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "flushed" : "unflushed");
    if (flushed) flush();
    for (Integer k : {776, 777, 778, 3999, 4000, 4001, Rows + 1000})
      EXPECT_EQ(find(k), k == 777 || k == 4000 ? -1 : k) << k;
  }
  std::vector<Integer> wrong = lookUpAll({777, 4000});
  // Rows + 1000 is there now.
  EXPECT_EQ(wrong, std::vector<Integer>{Rows + 1000});
}

}  // namespace

CURSOR_TEST_MODES(CursorSearchTest);

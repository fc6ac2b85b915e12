// The visible set over a real table: counts, record numbers, ranges and
// finding the place again after the table changed.
#include <gtest/gtest.h>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/tests/CursorNavFixture.h"
#include "platform/rtl/ByteIO.h"

namespace {

class CursorViewTest : public CursorNavFixture {
 public:
  void AddRowFor(TDataCursor& c, Integer id) { AddRow(c, id, "x"); }
  void DeleteRowFor(TDataCursor& c, Integer n) { DeleteRow(c, n); }
  Integer IdFor(TDataCursor& c, const std::vector<Byte>& r) { return IdOf(c, r); }
};

TEST_F(CursorViewTest, NumbersInIndexAndPhysicalOrder) {
  TDataCursor* c = NewCursor();
  for (Integer id : {30, 10, 20}) AddRow(*c, id, "x");
  c->SelectIndex(1);
  c->Resync();
  EXPECT_EQ(c->GetRecordCount(), 3);
  EXPECT_EQ(c->GetTableRecordCount(), 3);
  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 20);
  EXPECT_EQ(c->GetRecordNumber(), 2);
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 3);
  EXPECT_EQ(LoadI32(r.data() + 1), 3);  // the record carries its physical number

  // Physical order: no record numbers, the data file's numbers instead.
  c->SelectIndex(PhysicalOrderIndex);
  c->Resync();
  EXPECT_TRUE(c->GetBitmapView());
  EXPECT_EQ(c->GetRecordCount(), 3);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 10);
  EXPECT_EQ(c->GetRecordNumber(), 0);
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 2);
}

TEST_F(CursorViewTest, RangesOnANonUniqueIndex) {
  TDataCursor* c = NewCursor();
  for (Integer id : {20, 10, 30, 20, 40, 20}) AddRow(*c, id, "x");
  c->SelectIndex(1);
  c->Resync();
  const auto id20 = RecordWithId(*c, 20);
  // Field count 0 on a non-unique index: every 20, whatever its RecordID.
  c->SetRange(id20.data(), 0, id20.data(), 0, false);
  EXPECT_EQ(c->GetRecordCount(), 3);
  EXPECT_EQ(c->GetRangeLow(), 2);
  EXPECT_EQ(c->GetRangeHigh(), 4);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{20, 20, 20}));
  EXPECT_EQ(Walk(*c, true), (std::vector<Integer>{20, 20, 20}));
  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetToBegin();
  c->GetNextRecord(r.data());
  EXPECT_EQ(c->GetRecordNumber(), 1);  // numbered within the range

  const struct {
    Integer low, high;  // 0: open side
    std::vector<Integer> ids;
  } cases[] = {{15, 35, {20, 20, 20, 30}}, {0, 15, {10}}, {35, 0, {40}}, {21, 29, {}}, {50, 60, {}}, {0, 5, {}}};
  for (const auto& t : cases) {
    const auto low = RecordWithId(*c, t.low);
    const auto high = RecordWithId(*c, t.high);
    c->SetRange(t.low ? low.data() : nullptr, 0, t.high ? high.data() : nullptr, 0, false);
    EXPECT_EQ(c->GetRecordCount(), Integer(t.ids.size())) << t.low << ".." << t.high;
    EXPECT_EQ(Walk(*c), t.ids) << t.low << ".." << t.high;
  }

  // Start above end: empty, both ends set.
  const auto id30 = RecordWithId(*c, 30);
  c->SetRange(id30.data(), 0, id20.data(), 0, false);
  EXPECT_EQ(c->GetRecordCount(), 0);
  EXPECT_TRUE(c->GetBOF());
  EXPECT_TRUE(c->GetEOF());
  EXPECT_EQ(c->GetNextRecord(r.data()), ZDB_EOF);

  c->ResetRange();
  EXPECT_FALSE(c->GetRanged());
  EXPECT_EQ(c->GetRecordCount(), 6);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{10, 20, 20, 20, 30, 40}));
}

TEST_F(CursorViewTest, RangeOverKeysAndRecordsLeavingIt) {
  TDataCursor* c = NewCursor();
  for (Integer id : {10, 20, 30, 40}) AddRow(*c, id, "x");
  c->SelectIndex(1);
  c->Resync();
  std::vector<Byte> low(size_t(KeyBufferSize), 0), high(size_t(KeyBufferSize), 0);
  c->BuildKey(RecordWithId(*c, 20).data(), low.data());
  c->BuildKey(RecordWithId(*c, 40).data(), high.data());
  c->SetRange(low.data(), 0, high.data(), 0, true);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{20, 30, 40}));
  // Record 3 (30) now holds 99 while its entry still says 30: it left the range.
  OverwriteId(*c, 3, 99);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{20, 40}));
  EXPECT_EQ(Walk(*c, true), (std::vector<Integer>{40, 20}));
}

// Deleting the current record, then the last, then every record.
void RepositionAfterDeletes(CursorViewTest& t, TDataCursor* c, bool physical) {
  for (Integer id : {10, 20, 30}) t.AddRowFor(*c, id);
  c->SelectIndex(physical ? PhysicalOrderIndex : 1);
  c->Resync();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetToBegin();
  c->GetNextRecord(r.data());
  c->GetNextRecord(r.data());
  ASSERT_EQ(t.IdFor(*c, r), 20);
  t.DeleteRowFor(*c, 2);
  c->Resync();
  EXPECT_EQ(c->GetRecordCount(), 2);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(t.IdFor(*c, r), 30);
  // The last record goes too: the cursor falls back on the one before.
  t.DeleteRowFor(*c, 3);
  c->Resync();
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(t.IdFor(*c, r), 10);
  t.DeleteRowFor(*c, 1);
  c->Resync();
  EXPECT_EQ(c->GetCurrentRecord(r.data(), false), ZDB_NOCURRREC);
  EXPECT_EQ(c->GetRecordCount(), 0);
}

TEST_F(CursorViewTest, RepositionAfterDeletesInIndexOrder) { RepositionAfterDeletes(*this, NewCursor(), false); }
TEST_F(CursorViewTest, RepositionAfterDeletesInPhysicalOrder) { RepositionAfterDeletes(*this, NewCursor(), true); }

}  // namespace

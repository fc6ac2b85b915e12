// A query result table filled in one batch holds the very bytes that appends one by one leave,
// whether or not it qualifies for the lean path.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/EngineErrorCodes.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "platform/rtl/Strings.h"

namespace {

enum class TRowOrder { Ascending, Descending, TwoBatches };

struct TResultShape {
  const char* Name;
  bool Secondary;   // a second index: keys go in index by index
  bool Exclusive;   // a shared table takes AppendRecord one by one
  bool OwnIDs;      // kept RecordIDs do too
  Integer Count = 4000;
  // Two batches: the second one's keys fall between the first one's.
  TRowOrder Order = TRowOrder::Ascending;
  // The table takes no more records than this; the append that passes it fails.
  Integer MaxRecords = 0;
  // Each row's key goes along, built before the row had its RecordID.
  bool HandKeys = false;
  Byte Compression = INDEX_COMPRESS_FULL;  // of the primary index's leaves
};

class CursorResultAppendTest : public TableDefinitionFixture, public ::testing::WithParamInterface<TResultShape> {
 protected:
  // Ordered as a result's primary index: the Id column, then RecordID.
  static TTableCreateParams ResultDefinition(bool secondary, Byte compression) {
    TTableCreateParams p;
    p.Fields = {MakeField(1, "Id", FIELD_TYPE_INTEGER), MakeField(2, "Name", FIELD_TYPE_STRING, 12)};
    TIndexDesc primary = MakeIndex("", {1, -1}, true);
    primary.FieldCount = 2;
    primary.Compression = compression;
    p.Indexes = {primary};
    if (secondary) {
      TIndexDesc byName = MakeIndex("ByName", {2});
      byName.FieldCount = 1;
      p.Indexes.push_back(byName);
      p.SecondaryCount = 1;
    }
    p.IndexPageSize = 1024;
    p.BlobBlockSize = 512;
    return p;
  }

  TDataCursor* OpenResult(const String& table, bool exclusive) {
    Cursor(table)->CreateTable(ResultDefinition(GetParam().Secondary, GetParam().Compression), nullptr, {}, {}, false);
    TDataCursor* c = Cursor(table, exclusive);
    ChangeOpenOptions(*c, [](TCursorOpenOptions& o) { o.NoTriggers = true; });
    c->ResultTable().SetResultCursor(true);
    c->SetKeepRecordIDs(GetParam().OwnIDs);
    c->OpenCursor();
    c->SetIndexNumber(0);
    return c;
  }

  // Ids in order with repeats, names out of order; RecordIDs given when the table keeps them.
  static std::vector<std::vector<Byte>> Rows(TDataCursor& c, Integer count, TRowOrder order) {
    std::vector<std::vector<Byte>> rows;
    for (Integer i = 0; i < count; ++i) {
      std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
      c.ClearRecord(r.data());
      Integer id = i / 3;
      if (order == TRowOrder::Descending) id = (count - i) / 3;
      if (order == TRowOrder::TwoBatches) id = i < count / 2 ? 2 * i : 2 * (i - count / 2) + 1;
      PutIntegerField(*c.GetFieldDesc(1), r.data(), id);
      PutStringField(*c.GetFieldDesc(2), r.data(), "n" + IntToStr((i * 7919) % count), 0);
      ::SetRecordID(r.data(), i + 1);
      rows.push_back(r);
    }
    return rows;
  }

  std::vector<Byte> Body(const String& table, const char* extension) {
    std::vector<Byte> bytes = ReadWholeFile(Folder / (table + extension));
    // The header carries the time of its last write.
    return std::vector<Byte>(bytes.begin() + std::min<size_t>(bytes.size(), TableHeaderSize), bytes.end());
  }
};

TEST_P(CursorResultAppendTest, BatchLeavesTheFilesOfSingleAppends) {
  const bool exclusive = GetParam().Exclusive;
  const Integer most = GetParam().MaxRecords;
  TScopedEngineSettings settings(*Session->GetEngine());
  if (most > 0) settings.Limits([most](TEngineLimits& l) { l.MaxRecordNumber = most; });
  TDataCursor* single = OpenResult("single", exclusive);
  TDataCursor* batch = OpenResult("batch", exclusive);
  // 4000 rows make a tree of three levels on small pages.
  const Integer count = GetParam().Count;
  const TRowOrder order = GetParam().Order;
  std::vector<std::vector<Byte>> one = Rows(*single, count, order), all = Rows(*batch, count, order);
  single->ResultTable().SetOrderedAppends(true);
  Word singleCode = 0;
  for (size_t i = 0; i < one.size() && singleCode == 0; ++i)
    singleCode = EngineErrorCodeOf([&] { single->AppendRecord(one[i].data()); });
  single->ResultTable().SetOrderedAppends(false);
  Word batchCode = 0;
  std::vector<Byte*> records;
  for (std::vector<Byte>& r : all) records.push_back(r.data());
  std::vector<std::vector<Byte>> keys;
  std::vector<const Byte*> handed;
  for (std::vector<Byte>& r : all) {
    keys.emplace_back(size_t(KeyBufferSize), 0);
    batch->BuildKey(r.data(), keys.back().data());
    handed.push_back(keys.back().data());
  }
  const size_t first = order == TRowOrder::TwoBatches ? records.size() / 2 : records.size();
  for (auto [from, to] : {std::pair{size_t(0), first}, std::pair{first, records.size()}}) {
    if (from == to) continue;
    batch->ResultTable().SetOrderedAppends(true);
    if (batchCode == 0)
      batchCode = EngineErrorCodeOf([&] {
        batch->ResultTable().AppendResultRecords(records.data() + from, to - from,
                                   GetParam().HandKeys ? handed.data() + from : nullptr);
      });
    batch->ResultTable().SetOrderedAppends(false);
  }
  const Integer stored = most > 0 ? std::min(most, count) : count;
  EXPECT_EQ(singleCode, stored < count ? ZDB_TABLEFULL : 0);
  EXPECT_EQ(batchCode, singleCode);
  // Each row comes back with its physical number, as from AppendRecord.
  for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], all[i]) << i;
  EXPECT_EQ(batch->GetRecordCount(), stored);
  EXPECT_EQ(batch->GetIndexNumber(), 0);
  single->CloseCursor(false);
  batch->CloseCursor(false);
  EXPECT_EQ(Body("batch", ".dat"), Body("single", ".dat"));
  EXPECT_EQ(Body("batch", ".idx"), Body("single", ".idx"));
  EXPECT_TRUE(Cursor("batch")->RepairTable({.VerifyOnly = true}));
}

INSTANTIATE_TEST_SUITE_P(Shapes, CursorResultAppendTest,
                         ::testing::Values(TResultShape{"Lean", false, true, false},
                                           TResultShape{"LeanTwoIndexes", true, true, false},
                                           TResultShape{"Shared", false, false, false},
                                           TResultShape{"KeptIDs", false, true, true},
                                           TResultShape{"Empty", false, true, false, 0},
                                           TResultShape{"OneRow", false, true, false, 1},
                                           TResultShape{"Descending", false, true, false, 4000, TRowOrder::Descending},
                                           TResultShape{"TwoBatches", false, true, false, 4000, TRowOrder::TwoBatches},
                                           TResultShape{"Full", false, true, false, 4000, TRowOrder::Ascending, 2500},
                                           TResultShape{"FullInSecondBatch", false, true, false, 4000,
                                                        TRowOrder::TwoBatches, 2500},
                                           TResultShape{"LeanKeys", false, true, false, 4000, TRowOrder::Ascending, 0,
                                                        true},
                                           TResultShape{"TwoIndexesKeys", true, true, false, 4000,
                                                        TRowOrder::Ascending, 0, true},
                                           TResultShape{"TwoBatchesKeys", false, true, false, 4000,
                                                        TRowOrder::TwoBatches, 0, true},
                                           TResultShape{"FullKeys", false, true, false, 4000, TRowOrder::Ascending,
                                                        2500, true},
                                           TResultShape{"UncompressedKeys", false, true, false, 4000,
                                                        TRowOrder::Ascending, 0, true, INDEX_COMPRESS_NONE},
                                           TResultShape{"TrailingKeys", false, true, false, 4000,
                                                        TRowOrder::Ascending, 0, true, INDEX_COMPRESS_TRAILING}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

#pragma once
// Helpers shared by the visible-set and navigation tests.
#include <memory>
#include <vector>

#include "engine/cursor/tests/CursorFixture.h"

class CursorNavFixture : public CursorFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  // Removes record n from the table the way a delete leaves it.
  void DeleteRow(TDataCursor& c, Integer n) {
    if (c.IsRemote()) {
      std::unique_ptr<TDataCursor> files(ServedCursor(c.GetTableName()));
      return DeleteRow(*files, n);
    }
    DeleteRowInFiles(c, n);
  }

  // Changes the stored Id of record n without touching the indexes (another
  // session's write seen through a stale index entry).
  void OverwriteId(TDataCursor& c, Integer n, Integer id) {
    if (c.IsRemote()) {
      std::unique_ptr<TDataCursor> files(ServedCursor(c.GetTableName()));
      return OverwriteId(*files, n, id);
    }
    WriteTableFiles(*c.GetTable(), [&] {
      TBuffer* b = nullptr;
      ASSERT_TRUE(c.ReadRecord(n, BufferDirectionNone, false, b, false));
      PutIntegerField(*c.GetFieldDescByIndex(1), b->GetDataPtr(), id);
      b->SetModified(true);
      c.ReleaseRecord(b);
    });
  }

  // Ids 1..2000 over several blocks of a sequential read, records 5 and 1500 deleted, all written
  // and none left in the cache.
  TDataCursor* RowsWithGaps() {
    TDataCursor* c = NewCursor();
    for (Integer i = 1; i <= 2000; ++i) AddRow(*c, i, "x");
    DeleteRow(*c, 5);
    DeleteRow(*c, 1500);
    c->GetTable()->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
    c->GetTable()->DiscardBuffers(true, false, false);
    return c;
  }

  // Ids 1..60 written and out of the cache, read in physical order by a sequential read (of the
  // filter's view when one is given) that took its first three records, the block from record 2
  // read; `other` is a second cursor on the table, for edits the read meets afterwards.
  TDataCursor* SequentialReadUnderway(std::vector<Integer>& seen, TDataCursor*& other, const char* filter = nullptr) {
    TDataCursor* c = NewCursor();
    for (Integer i = 1; i <= 60; ++i) AddRow(*c, i, "x");
    TDataTable& t = *c->GetTable();
    t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
    t.DiscardBuffers(true, false, false);
    c->SelectIndex(PhysicalOrderIndex);
    c->Resync();
    if (filter) c->ActivateFilter(c->AddFilter(nullptr, filter));
    c->Scan().SetSequentialRead(true);
    std::vector<Byte> r(c->GetRecordSize(), 0);
    c->SetToBegin();
    for (Integer i = 0; i < 3; ++i) {
      EXPECT_EQ(c->GetNextRecord(r.data()), 0);
      seen.push_back(IdOf(*c, r));
    }
    other = NewCursor();
    other->SelectIndex(PhysicalOrderIndex);
    other->Resync();
    return c;
  }

  Integer IdOf(TDataCursor& c, const std::vector<Byte>& record) {
    return GetIntegerField(*c.GetFieldDescByIndex(1), record.data());
  }

  // Ids met by GetNextRecord from the beginning (or GetPriorRecord from the end).
  std::vector<Integer> Walk(TDataCursor& c, bool backward = false) {
    std::vector<Integer> ids;
    std::vector<Byte> r(c.GetRecordSize(), 0);
    if (backward) {
      c.SetToEnd();
      while (c.GetPriorRecord(r.data()) == 0) ids.push_back(IdOf(c, r));
    } else {
      c.SetToBegin();
      while (c.GetNextRecord(r.data()) == 0) ids.push_back(IdOf(c, r));
    }
    return ids;
  }

  // A record buffer whose Id is id (for keys of ranges).
  std::vector<Byte> RecordWithId(TDataCursor& c, Integer id) {
    std::vector<Byte> r(c.GetRecordSize(), 0);
    PutIntegerField(*c.GetFieldDescByIndex(1), r.data(), id);
    return r;
  }
};

#pragma once
// A database folder with one real table for the cursor tests: Id (Integer, index
// "ById"), Name (String 20), Code (String 10, upper case), Fixed (fixed-length
// String 5), Flag (Boolean) and Notes (memo); rows are added through the files.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/cursor/DataCursor.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/TableFileWrite.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/cursor/tests/CursorModeFixture.h"

inline TTableCreateParams CursorTableParams() {
  TTableCreateParams p;
  auto field = [&](const char* name, Byte type, Word size, Byte subType = 0, Byte charCase = 0) {
    TFieldDesc f;
    f.FieldNo = SmallInt(p.Fields.size() + 1);
    f.FieldName = name;
    f.DataType = type;
    f.Size = size;
    f.SubType = subType;
    f.CharCase = charCase;
    p.Fields.push_back(f);
  };
  field("Id", FIELD_TYPE_INTEGER, 0);
  field("Name", FIELD_TYPE_STRING, 20);
  field("Code", FIELD_TYPE_STRING, 10, 0, 2);
  field("Fixed", FIELD_TYPE_STRING, 5, FIELD_SUBTYPE_FIXED_CHAR);
  field("Flag", FIELD_TYPE_BOOLEAN, 0);
  field("Notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO);
  TIndexDesc byId;
  byId.IndexName = "ById";
  byId.FieldCount = 1;
  byId.FieldNumbers[0] = 1;
  byId.KeyLength = 5 + 4;
  p.Indexes = {DefaultPrimaryIndexDesc(), byId};
  p.SecondaryCount = 1;
  return p;
}

class CursorFixture : public CursorModeFixture {
 protected:
  CursorFixture() {
    TDataTable* t = Dir->CreateTable("people", "", false, false, CursorTableParams());
    Dir->CloseTable(t);
  }

  // A cursor on "people", opened unless told otherwise; the directory frees it.
  TDataCursor* NewCursor(bool open = true) {
    auto* c = new TDataCursor(Dir, false);
    c->SetTableName("people");
    if (open) c->OpenCursor();
    return c;
  }

  // Adds a row through the table's files, the way a stored record looks; returns
  // its physical number. Every row gets its entries in both indexes.
  Integer AddRow(TDataCursor& c, Integer id, const String& name, const String& notes = "") {
    if (c.IsRemote()) {
      std::unique_ptr<TDataCursor> files(ServedCursor(c.GetTableName()));
      return AddRow(*files, id, name, notes);
    }
    TDataTable& t = *c.GetTable();
    return WriteTableFiles(t, [&] {
      TDataFile& data = *t.GetDataFile();
      TBuffer* record = nullptr;
      EXPECT_TRUE(data.NewRecord(nullptr, record));
      Byte* r = record->GetDataPtr();
      PutIntegerField(*t.GetFieldDesc(1), r, id);
      PutStringField(*t.GetFieldDesc(2), r, name, 0);
      if (!notes.empty()) {
        TBlobBuffer blob;
        blob.FieldDesc = *t.GetFieldDesc(6);
        blob.SetData(notes.data(), Integer(notes.size()));
        blob.WriteToFile(*t.GetBlobFile());
        PutBlobField(*t.GetFieldDesc(6), r, blob.FirstBlock, blob.BlobId);
      }
      SetRecordID(r, t.AllocRecordID());
      SetRecordHash(r, data.RecordHash(r));
      t.IncRecordCount();
      const Integer number = record->GetNumber();
      std::vector<Byte> copy(r, r + t.GetRecordSize());
      data.ReleaseBuffer(record);
      const Integer saved = c.GetIndexNumber();
      for (Integer slot : {0, 1}) {
        c.SelectIndex(slot);
        std::vector<Byte> key(size_t(KeyBufferSize), 0);
        c.BuildKey(copy.data(), key.data());
        TIndexTree tree(c, *t.GetIndexFile(), &c);
        tree.InsertKey(key.data(), number);
      }
      c.SelectIndex(saved);
      return number;
    });
  }

  // Removes record n of a local cursor's table through its files, the way a delete leaves it.
  void DeleteRowInFiles(TDataCursor& c, Integer n) {
    WriteTableFiles(*c.GetTable(), [&] {
      TBuffer* b = nullptr;
      ASSERT_TRUE(c.ReadRecord(n, BufferDirectionNone, true, b, false));
      std::vector<Byte> copy(b->GetDataPtr(), b->GetDataPtr() + c.GetRecordSize());
      c.FreeRecord(*b);
      c.ReleaseRecord(b);
      const Integer saved = c.GetIndexNumber();
      for (Integer slot : {0, 1}) {
        c.SelectIndex(slot);
        std::vector<Byte> key(size_t(KeyBufferSize), 0);
        c.BuildKey(copy.data(), key.data());
        TIndexTree(c, *c.GetTable()->GetIndexFile(), &c).DeleteKey(key.data());
      }
      c.SelectIndex(saved);
      c.GetTable()->DecRecordCount();
    });
  }
};

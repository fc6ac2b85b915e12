#pragma once
// A table for the edit, lock and BLOB tests, made through a cursor: Id (auto-
// increment), Code (String 10, unique index "ByCode"), Qty (Integer 0..100,
// descending index "ByQty"), Name (String 20, required, "b".."x", case-insensitive
// index "ByName"), Memo (memo) and Note (String 20, no index); locale 0x0409.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/storage/DataFile.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "engine/cursor/testsupport/BlobText.h"
#include "engine/cursor/testsupport/CursorOptions.h"

inline TTableCreateParams ItemsDefinition() {
  TTableCreateParams p;
  TFieldDesc id = MakeField(1, "Id", FIELD_TYPE_INTEGER, 0, FIELD_SUBTYPE_AUTOINC);
  TFieldDesc qty = MakeField(3, "Qty", FIELD_TYPE_INTEGER);
  qty.MinValue = "0";
  qty.MaxValue = "100";
  TFieldDesc name = MakeField(4, "Name", FIELD_TYPE_STRING, 20);
  name.Required = true;
  name.MinValue = "b";
  name.MaxValue = "x";
  p.Fields = {id,   MakeField(2, "Code", FIELD_TYPE_STRING, 10), qty,
              name, MakeField(5, "Memo", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO),
              MakeField(6, "Note", FIELD_TYPE_STRING, 20)};
  TIndexDesc byQty = MakeIndex("ByQty", {3});
  byQty.Descending = true;
  byQty.FieldDescending[0] = true;
  TIndexDesc byName = MakeIndex("ByName", {4});
  byName.CaseInsensitive = true;
  p.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex("ByCode", {2}, true), byQty, byName};
  p.SecondaryCount = 3;
  p.LocaleId = 0x0409;
  p.IndexPageSize = 4096;
  p.BlobBlockSize = 512;
  return p;
}

class EditFixture : public TableDefinitionFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  EditFixture() { Cursor("items")->CreateTable(ItemsDefinition(), nullptr, {}, {}, false); }

  // An open shared cursor on "items" through dir (this fixture's directory by default).
  TDataCursor* Open(TDataDirectory* dir = nullptr, bool exclusive = false) {
    auto* c = new TDataCursor(dir ? dir : Dir, false);
    c->SetTableName("items");
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = exclusive; });
    c->OpenCursor();
    return c;
  }

  // A record with a NULL Id; qty < 0 leaves Qty NULL.
  static std::vector<Byte> Item(TDataCursor& c, const String& code, Integer qty, const String& name) {
    std::vector<Byte> r(c.GetRecordSize(), 0);
    c.ClearRecord(r.data());
    PutStringField(*c.GetFieldDescByIndex(2), r.data(), code, 0);
    if (qty >= 0) PutIntegerField(*c.GetFieldDescByIndex(3), r.data(), qty);
    if (!name.empty()) PutStringField(*c.GetFieldDescByIndex(4), r.data(), name, 0);
    return r;
  }

  static Integer Append(TDataCursor& c, std::vector<Byte> r) {
    c.AppendRecord(r.data(), {.Reposition = true});
    return ::GetRecordLink(r.data());  // the physical number comes back in bytes 1..4
  }

  static Integer IdOf(TDataCursor& c, const Byte* r) { return GetIntegerField(*c.GetFieldDescByIndex(1), r); }
  static String CodeOf(TDataCursor& c, const Byte* r) { return GetStringField(*c.GetFieldDescByIndex(2), r); }

  // The record as stored now.
  std::vector<Byte> Stored(TDataCursor& c, Integer n) {
    if (c.IsRemote()) {
      std::unique_ptr<TDataCursor> files(ServedCursor(c.GetTableName()));
      return Stored(*files, n);
    }
    TBuffer* b = nullptr;
    EXPECT_TRUE(c.ReadRecord(n, BufferDirectionNone, false, b, false));
    std::vector<Byte> copy(b->GetDataPtr(), b->GetDataPtr() + c.GetRecordSize());
    c.ReleaseRecord(b);
    return copy;
  }

  // Puts the cursor on the record with this code (through "ByCode") and returns it.
  static std::vector<Byte> Seek(TDataCursor& c, const String& code) {
    c.SetIndexName("ByCode");
    std::vector<Byte> probe(c.GetRecordSize(), 0);
    PutStringField(*c.GetFieldDescByIndex(2), probe.data(), code, 0);
    std::vector<Byte> r(c.GetRecordSize(), 0);
    EXPECT_TRUE(c.FindKey(probe.data(), r.data())) << code;
    return r;
  }

  std::vector<Byte> FileBytes(const char* extension) { return ReadWholeFile(Folder / (std::string("items") + extension)); }
};

#pragma once
// A small real table for the open-table tests: Id (Integer, with the index "ById"),
// Name (String 20) and, optionally, Notes (memo), and a way to add rows through the files.
#include <vector>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/RecordFormat.h"

inline TTableCreateParams SmallTableParams(bool withBlob = true) {
  TTableCreateParams p;
  auto field = [&](SmallInt number, const char* name, Byte type, Word size, Byte subType = 0) {
    TFieldDesc f;
    f.FieldNo = number;
    f.FieldName = name;
    f.DataType = type;
    f.Size = size;
    f.SubType = subType;
    p.Fields.push_back(f);
  };
  field(1, "Id", FIELD_TYPE_INTEGER, 0);
  field(2, "Name", FIELD_TYPE_STRING, 20);
  if (withBlob) field(3, "Notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO);
  TIndexDesc byId;
  byId.IndexName = "ById";
  byId.FieldCount = 1;
  byId.FieldNumbers[0] = 1;
  byId.KeyLength = 5 + 4;  // not-null byte and value, then the RecordID of a non-unique key
  p.Indexes = {DefaultPrimaryIndexDesc(), byId};
  p.SecondaryCount = 1;
  p.Description = "small";
  return p;
}

// Adds a row through the table's files and, unless told not to, flushes it; returns its
// physical number.
inline Integer InsertSmallRow(TDataTable& t, Integer id, const String& name, const String& notes = "",
                              bool flush = true) {
  TDataFile& data = *t.GetDataFile();
  TBuffer* record = nullptr;
  if (!data.NewRecord(nullptr, record)) return 0;
  Byte* r = record->GetDataPtr();
  PutIntegerField(*t.GetFieldDesc(1), r, id);
  PutStringField(*t.GetFieldDesc(2), r, name, 0);
  if (!notes.empty()) {
    TBlobBuffer blob;
    blob.FieldDesc = *t.GetFieldDesc(3);
    blob.SetData(notes.data(), Integer(notes.size()));
    blob.WriteToFile(*t.GetBlobFile());
    PutBlobField(*t.GetFieldDesc(3), r, blob.FirstBlock, blob.BlobId);
  }
  SetRecordID(r, t.AllocRecordID());
  SetRecordHash(r, data.RecordHash(r));
  t.IncRecordCount();
  const Integer number = record->GetNumber();
  data.ReleaseBuffer(record);
  if (flush) t.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  return number;
}

// The notes of a record read from the table's files; a memo that can't be read gives a text no
// row holds, so that the comparison that follows fails.
inline String ReadSmallNotes(TDataTable& t, const Byte* record) {
  TBlobBuffer blob;
  blob.FieldDesc = *t.GetFieldDesc(3);
  blob.FirstBlock = GetBlobFirstBlock(blob.FieldDesc, record);
  blob.BlobId = GetBlobFieldId(blob.FieldDesc, record);
  if (blob.ReadFromFile(*t.GetBlobFile()) != TBlobReadResult::Done) return "<unreadable notes>";
  return String(blob.Data.begin(), blob.Data.end());
}

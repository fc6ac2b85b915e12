#pragma once
// A table's data and index files in a private folder, with a few fields of
// each kind the index checks care about.
#include <string>
#include <vector>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/IndexFile.h"
#include "engine/core/testsupport/TestFields.h"
#include "platform/os/testsupport/TestFolder.h"

// 1 Id integer, 2 Name string(20), 3 Code string(10), 4 Amount BCD, 5 Qty small
// integer, 6 Notes memo.
inline std::vector<TFieldDesc> SampleFields() {
  std::vector<TFieldDesc> fields{MakeField(1, "Id", FIELD_TYPE_INTEGER),
                                 MakeField(2, "Name", FIELD_TYPE_STRING, 20),
                                 MakeField(3, "Code", FIELD_TYPE_STRING, 10),
                                 MakeField(4, "Amount", FIELD_TYPE_BCD),
                                 MakeField(5, "Qty", FIELD_TYPE_SMALLINT),
                                 MakeField(6, "Notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO)};
  LayoutRecordFields(fields.data(), Integer(fields.size()));
  return fields;
}

// A secondary index over the given sample fields with the key length they need.
inline TIndexDesc MakeSampleIndex(const char* name, std::vector<SmallInt> fields, bool unique = false,
                                  Byte compression = 0) {
  const auto all = SampleFields();
  TIndexDesc d;
  d.IndexName = name;
  d.Unique = unique;
  d.Compression = compression;
  d.FieldCount = Byte(fields.size());
  Integer size = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    d.FieldNumbers[i] = fields[i];
    const SmallInt n = fields[i];
    if (n == -1 || n == -2)
      size += n == -1 ? 5 : 17;
    else if (n >= 1 && size_t(n) <= all.size())
      size += FieldKeySize(all[size_t(n - 1)]) + 1;
  }
  d.KeyLength = Word(size + (unique ? 0 : 4));
  return d;
}

class TIndexFileFixture {
 public:
  explicit TIndexFileFixture(Integer pageSize = 1024, std::vector<TFieldDesc> fields = SampleFields())
      : Registry(*Engine()), Data(&Table, Registry), Index(&Table, &Data, Registry) {
    Table.TableName = "orders";
    Table.DatabaseName = "shop";
    Data.FileName = Dir / "orders.dat";
    Data.CreateFile();
    Data.SetFieldDescriptors(fields);
    Data.SetHeaderInfo(0, 1, 0, 512, pageSize, "", TPasswordCheck{}, false, 0);
    Data.WriteHeader(true);
    Data.WriteFieldDescriptors();
    Index.FileName = Dir / "orders.idx";
    Index.CreateFile();
    Index.SetIndexDesc(0, DefaultPrimaryIndexDesc());
    Index.SetIndexDesc(TextIndexSlot, DefaultTextIndexDesc());
    Save();
  }

  void Save() {
    Index.WriteHeader(true);
    Index.WriteIndexDescriptors(true);
  }

  TestFolder Dir;
  TFileRegistry Registry;
  TBufferedTable Table;
  TDataFile Data;
  TIndexFile Index;
};

// Collects the log lines of a repair.
class TLogCursor : public TBufferCursor {
 public:
  void LogMessage(const String& text) override { Lines.push_back(text); }
  std::vector<String> Lines;
};

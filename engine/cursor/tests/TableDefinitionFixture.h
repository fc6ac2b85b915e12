#pragma once
// Table definitions built in the tests, a cursor that creates them, and raw
// access to the files it leaves, for the tests of whole-table operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/tests/CursorModeFixture.h"
#include "engine/cursor/IndexTree.h"
#include "engine/cursor/tests/CursorFixture.h"
#include "platform/os/OsFileSystem.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/core/testsupport/TestFields.h"
#include "engine/cursor/testsupport/CursorOptions.h"

inline TIndexDesc MakeIndex(const String& name, std::initializer_list<SmallInt> fields, bool unique = false) {
  TIndexDesc d;
  d.IndexName = name;
  d.Unique = unique;
  Integer i = 0;
  for (SmallInt f : fields) d.FieldNumbers[size_t(i++)] = f;
  return d;
}

// Id (Integer) and Name (String 20) with the default primary index.
inline TTableCreateParams PlainDefinition() {
  TTableCreateParams p;
  p.Fields = {MakeField(1, "Id", FIELD_TYPE_INTEGER), MakeField(2, "Name", FIELD_TYPE_STRING, 20)};
  p.IndexPageSize = 4096;
  p.BlobBlockSize = 512;
  return p;
}

inline std::vector<Byte> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::vector<Byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<String> FolderListing(const std::string& path) {
  std::vector<OsFileInfo> entries;
  OsListFolder(path + OS_PATH_DELIMITER + "*", entries);
  std::vector<String> names;
  for (const OsFileInfo& e : entries) names.push_back(e.Name);
  std::sort(names.begin(), names.end());
  return names;
}

class TableDefinitionFixture : public CursorModeFixture {
 protected:

  // A closed cursor on the table; the directory frees it.
  TDataCursor* Cursor(const String& table, bool exclusive = true) {
    auto* c = new TDataCursor(Dir, false);
    c->SetTableName(table);
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = exclusive; });
    return c;
  }

  // The engine error code of creating the table, 0 when it was created.
  Word CreateCode(const String& table, const TTableCreateParams& p, bool replace = false,
                  const TStrings* stopWords = nullptr) {
    return EngineErrorCodeOf(
        [&] { Cursor(table)->CreateTable(p, stopWords, TTextCharSet{}, TTextCharSet{}, replace); });
  }

  // Adds a record of string values through the files, with its key in every index;
  // returns its physical number.
  static Integer AddStringRow(TDataCursor& c, const std::vector<String>& values) {
    TDataTable& t = *c.GetTable();
    return WriteTableFiles(t, [&] {
      TDataFile& data = *t.GetDataFile();
      TBuffer* record = nullptr;
      EXPECT_TRUE(data.NewRecord(nullptr, record));
      Byte* r = record->GetDataPtr();
      for (size_t i = 0; i < values.size(); ++i) PutStringField(*t.GetFieldDesc(Integer(i + 1)), r, values[i], 0);
      ::SetRecordID(r, t.AllocRecordID());
      ::SetRecordHash(r, data.RecordHash(r));
      t.IncRecordCount();
      const Integer number = record->GetNumber();
      std::vector<Byte> copy(r, r + t.GetRecordSize());
      data.ReleaseBuffer(record);
      const Integer saved = c.GetIndexNumber();
      for (Integer slot = 0; slot <= t.GetIndexCount(); ++slot) {
        c.SelectIndex(slot);
        std::vector<Byte> key(size_t(KeyBufferSize), 0);
        c.BuildKey(copy.data(), key.data());
        TIndexTree(c, *t.GetIndexFile(), &c).InsertKey(key.data(), number);
      }
      c.SelectIndex(saved);
      return number;
    });
  }

};

// The bytes a fixed run of edits leaves in a table's files. How the engine reads,
// caches and writes may change; what it stores may not, apart from the change
// counters and the data header's last-update time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/core/testsupport/TableFileWrite.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"

namespace {

// Every index kind the tree code treats apart: unique and not, each leaf compression,
// descending, split often by small pages.
TTableCreateParams StoredDefinition() {
  TTableCreateParams p;
  p.Fields = {MakeField(1, "Id", FIELD_TYPE_INTEGER), MakeField(2, "Name", FIELD_TYPE_STRING, 24),
              MakeField(3, "Code", FIELD_TYPE_STRING, 12), MakeField(4, "Qty", FIELD_TYPE_INTEGER),
              MakeField(5, "Memo", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO)};
  TIndexDesc byName = MakeIndex("ByName", {2});
  byName.Compression = INDEX_COMPRESS_DUPLICATE;
  TIndexDesc byCode = MakeIndex("ByCode", {3});
  byCode.Compression = INDEX_COMPRESS_FULL;
  TIndexDesc byQty = MakeIndex("ByQty", {4});
  byQty.Compression = INDEX_COMPRESS_TRAILING;
  byQty.Descending = true;
  byQty.FieldDescending[0] = true;
  TIndexDesc byBoth = MakeIndex("ByBoth", {4, 1}, true);
  p.Indexes = {MakeIndex("", {1}, true), byName, byCode, byQty, byBoth};
  p.SecondaryCount = 4;
  p.IndexPageSize = 1024;
  p.BlobBlockSize = 512;
  return p;
}

// FNV-1a over the file with the header bytes that legitimately move zeroed.
std::string Fingerprint(std::vector<Byte> bytes, bool dataFile) {
  auto zero = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) bytes[i] = 0;
  };
  zero(0, 4);  // change counter
  if (dataFile) zero(size_t(DataHeaderLastUpdated), 8);
  uint64_t h = 1469598103934665603ULL;
  for (Byte b : bytes) h = (h ^ b) * 1099511628211ULL;
  char text[40];
  std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(h));
  return text;
}

class StoredFilesTest : public TableDefinitionFixture {};

// 3,000 records of StoredDefinition() appended in a scattered key order, then every fourth from
// id 5 deleted: gaps in the records, and pages on the free chain for a build to take first.
void FillWithGaps(TDataCursor& c, bool mixedCaseCodes) {
  std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
  constexpr Integer Count = 3000;
  for (Integer i = 0; i < Count; ++i) {
    const Integer id = (i * 2287) % Count + 1;
    c.ClearRecord(r.data());
    PutIntegerField(*c.GetFieldDesc(1), r.data(), id);
    PutStringField(*c.GetFieldDesc(2), r.data(), (id % 3 ? "Name " : "name ") + std::to_string(id * 7 % 389), 0);
    PutStringField(*c.GetFieldDesc(3), r.data(),
                   (mixedCaseCodes && id % 2 ? "c" : "C") + std::to_string(id * 13 % 4999) + "00", 0);
    if (id % 11 != 0) PutIntegerField(*c.GetFieldDesc(4), r.data(), id * 31 % 1000 * 100);
    c.AppendRecord(r.data());
  }
  for (Integer id = 5; id <= Count; id += 4) {
    c.ClearRecord(r.data());
    PutIntegerField(*c.GetFieldDesc(1), r.data(), id);
    ASSERT_TRUE(c.FindKey(r.data(), r.data()));
    c.DeleteRecord(r.data(), true);
  }
}

// Indexes added to a table already filled, with gaps left by deleted records, in a cache far
// smaller than the indexes: the pages a build writes may not depend on how it gets there.
TEST_F(StoredFilesTest, IndexesAddedToAFilledTableLeaveSameBytes) {
  TTableCreateParams p = StoredDefinition();
  const std::vector<TIndexDesc> added(p.Indexes.begin() + 1, p.Indexes.end());
  p.Indexes.resize(1);
  p.SecondaryCount = 0;
  TDataCursor* c = Cursor("filled", true);
  c->CreateTable(p, nullptr, {}, {}, false);
  c->OpenCursor();
  std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
  constexpr Integer Count = 6000;
  for (Integer i = 0; i < Count; ++i) {
    const Integer id = (i * 2287) % Count + 1;
    c->ClearRecord(r.data());
    PutIntegerField(*c->GetFieldDesc(1), r.data(), id);
    PutStringField(*c->GetFieldDesc(2), r.data(), "name " + std::to_string(id * 7 % 389), 0);
    PutStringField(*c->GetFieldDesc(3), r.data(), "C" + std::to_string(id * 13 % 4999) + "00", 0);
    if (id % 11 != 0) PutIntegerField(*c->GetFieldDesc(4), r.data(), id * 31 % 1000 * 100);
    c->AppendRecord(r.data());
  }
  for (Integer id = 5; id <= Count; id += 9) {
    c->ClearRecord(r.data());
    PutIntegerField(*c->GetFieldDesc(1), r.data(), id);
    ASSERT_TRUE(c->FindKey(r.data(), r.data()));
    c->DeleteRecord(r.data(), true);
  }
  for (const TIndexDesc& d : added) c->AddSecondaryIndex(d);
  delete c;

  // A build takes its keys in the index's order since it sorts them first (each page it leaves behind
  // half full, as ascending inserts leave them); in file order it read "512512:9472323c6ec4083f".
  EXPECT_EQ(Fingerprint(ReadWholeFile(Folder / "filled.idx"), false), "630272:cd4f4a69386d33df");
}

// A build sorts its keys and appends them at the tree's right edge: the index it leaves must be,
// byte for byte, the one inserting the same keys in their order one by one leaves.
TEST_F(StoredFilesTest, ABuildLeavesTheTreeOfItsKeysInsertedInOrder) {
  struct TCase {
    const char* Name;
    std::function<void(TIndexDesc&)> Shape;
    std::vector<SmallInt> Fields;
    bool Unique;
    Integer PageSize;
    Cardinal Locale;
  };
  const std::vector<TCase> cases = {
      {"plain", [](TIndexDesc&) {}, {4}, false, 1024, 0},
      {"duplicate compression", [](TIndexDesc& d) { d.Compression = INDEX_COMPRESS_DUPLICATE; }, {2}, false, 1024, 0},
      {"full compression", [](TIndexDesc& d) { d.Compression = INDEX_COMPRESS_FULL; }, {3}, false, 4096, 0},
      {"trailing, descending",
       [](TIndexDesc& d) {
         d.Compression = INDEX_COMPRESS_TRAILING;
         d.Descending = true;
         d.FieldDescending[0] = true;
       },
       {4},
       false,
       1024,
       0},
      {"unique over two fields", [](TIndexDesc&) {}, {4, 1}, true, 1024, 0},
      {"unique, second field descending", [](TIndexDesc& d) { d.FieldDescending[1] = true; }, {3, 1}, true, 2048,
       0},
      {"case-insensitive", [](TIndexDesc& d) { d.CaseInsensitive = true; }, {2, 4}, false, 1024, 0},
      {"under a locale", [](TIndexDesc& d) { d.Compression = INDEX_COMPRESS_FULL; }, {2}, false, 1024, 0x0409},
      {"unique under a locale, ignoring case", [](TIndexDesc& d) { d.CaseInsensitive = true; }, {3, 1}, true, 4096,
       0x0409},
  };
  Integer tables = 0;
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TTableCreateParams p = StoredDefinition();
    p.Indexes.resize(1);
    p.SecondaryCount = 0;
    p.IndexPageSize = k.PageSize;
    p.LocaleId = k.Locale;
    TIndexDesc desc = MakeIndex("Added", {}, k.Unique);
    std::copy(k.Fields.begin(), k.Fields.end(), desc.FieldNumbers.begin());
    k.Shape(desc);
    ++tables;
    const String built = "built" + std::to_string(tables);
    const String inserted = "inserted" + std::to_string(tables);
    TDataCursor* c = Cursor(built, true);
    c->CreateTable(p, nullptr, {}, {}, false);
    c->OpenCursor();
    ASSERT_NO_FATAL_FAILURE(FillWithGaps(*c, true));
    delete c;
    for (const char* extension : {".dat", ".idx", ".blb"})
      WriteWholeFile(Folder / (inserted + extension), ReadWholeFile(Folder / (built + extension)));

    c = Cursor(built, true);
    c->OpenCursor();
    c->AddSecondaryIndex(desc);
    const TIndexDesc sized = c->GetTable()->GetIndexDesc(1);
    delete c;

    // The same keys, sorted as the index orders them, through the insert path.
    c = Cursor(inserted, true);
    c->OpenCursor();
    TDataTable& t = *c->GetTable();
    WriteTableFiles(t, [&] {
      t.AddIndexDesc(sized);
      c->SelectIndex(1);
      const Integer size = c->GetKeys().GetKeySize();
      std::vector<std::pair<std::vector<Byte>, Integer>> keys;
      for (Integer n = 1; n <= t.GetPhysicalRecordCount(); ++n) {
        TBuffer* b = nullptr;
        ASSERT_TRUE(c->ReadRecord(n, BufferDirectionNone, false, b, false));
        if (GetRecordStatus(b->GetDataPtr()) != RECORD_STATUS_DELETED) {
          std::vector<Byte> key(size_t(KeyBufferSize), 0);
          c->BuildKey(b->GetDataPtr(), key.data());
          keys.emplace_back(key, n);
        }
        c->ReleaseRecord(b);
      }
      std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return c->CompareKeys(a.first.data(), b.first.data(), size) < 0;
      });
      TIndexTree tree(*c, *t.GetIndexFile(), c);
      for (size_t i = 0; i < keys.size(); ++i) {
        const bool repeated = i > 0 && c->CompareKeys(keys[i - 1].first.data(), keys[i].first.data(), size) == 0;
        ASSERT_FALSE(k.Unique && repeated);
        tree.InsertKey(keys[i].first.data(), keys[i].second);
      }
    });
    delete c;

    const std::vector<Byte> bulk = ReadWholeFile(Folder / (built + ".idx"));
    EXPECT_GT(bulk.size(), size_t(k.PageSize) * 10);
    EXPECT_EQ(Fingerprint(bulk, false), Fingerprint(ReadWholeFile(Folder / (inserted + ".idx")), false));
  }
}

// An index-only restructure and a forced repair rebuild the indexes of a filled table: the ones no
// record can violate from their sorted keys, the unique ones record by record.
TEST_F(StoredFilesTest, RebuiltIndexesHoldEveryRecordAndVerify) {
  TTableCreateParams p = StoredDefinition();
  TDataCursor* c = Cursor("rebuilt", true);
  c->CreateTable(p, nullptr, {}, {}, false);
  c->OpenCursor();
  ASSERT_NO_FATAL_FAILURE(FillWithGaps(*c, false));
  std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
  const Integer live = c->GetTableRecordCount();
  delete c;
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    TDataCursor* v = Cursor("rebuilt", true);
    EXPECT_TRUE(v->RepairTable({.VerifyOnly = true}));
    v->OpenCursor();
    for (const char* name : {"", "ByName", "ByCode", "ByQty", "ByBoth"}) {
      v->SetIndexName(name);
      Integer seen = 0;
      v->SetToBegin();
      while (v->GetNextRecord(r.data()) == 0) ++seen;
      EXPECT_EQ(seen, live) << name;
    }
    delete v;
  };
  p.Indexes[1].CaseInsensitive = true;
  p.Indexes[4].FieldDescending[0] = true;
  c = Cursor("rebuilt", true);
  c->AlterTable(p, false, false, true, nullptr, {}, {}, -1);
  delete c;
  check("restructured");
  c = Cursor("rebuilt", true);
  EXPECT_TRUE(c->RepairTable({.ForceRebuild = true}));
  delete c;
  check("repaired");
}

TEST_F(StoredFilesTest, SameEditsLeaveSameBytes) {
  TDataCursor* c = Cursor("stored", true);
  c->CreateTable(StoredDefinition(), nullptr, {}, {}, false);
  c->OpenCursor();
  std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
  auto fill = [&](Integer id, Integer variant) {
    c->ClearRecord(r.data());
    PutIntegerField(*c->GetFieldDesc(1), r.data(), id);
    PutStringField(*c->GetFieldDesc(2), r.data(), "name " + std::to_string((id * 7 + variant) % 97), 0);
    PutStringField(*c->GetFieldDesc(3), r.data(), "C" + std::to_string((id * 13 + variant) % 500) + "00", 0);
    if ((id + variant) % 11 != 0) PutIntegerField(*c->GetFieldDesc(4), r.data(), (id * 31 + variant) % 1000 * 100);
  };
  // Ids in a scrambled order, so that inserts land all over every tree.
  constexpr Integer Count = 1500;
  for (Integer i = 0; i < Count; ++i) {
    const Integer id = (i * 619) % Count + 1;
    fill(id, 0);
    if (id % 50 == 0) {
      const std::string memo(size_t(id % 1300 + 1), char('a' + id % 26));
      Integer size = 0;
      c->OpenBlob(5, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
      c->PutBlob(5, r.data(), false, Integer(memo.size()), memo.data(), 0);
    }
    c->AppendRecord(r.data());
    c->FreeAllBlobs(true, true);
  }
  c->SelectIndex(0);
  for (Integer id = 3; id <= Count; id += 5) {
    fill(id, 0);
    ASSERT_TRUE(c->FindKey(r.data(), r.data()));
    if (id % 2 == 0) {
      c->DeleteRecord(r.data(), true);
    } else {
      fill(id, 1);
      c->ModifyRecord(r.data(), true, false, true);
    }
  }
  for (Integer id = Count + 1; id <= Count + 120; ++id) {
    fill(id, 2);
    c->AppendRecord(r.data());
  }
  delete c;

  // Deleted records keep no BLOB reference; before that fix the data file read "136352:21fa87fa1af018c3".
  EXPECT_EQ(Fingerprint(ReadWholeFile(Folder / "stored.dat"), true), "136352:b9b5309193aae234");
  EXPECT_EQ(Fingerprint(ReadWholeFile(Folder / "stored.idx"), false), "143872:9a6c2f0ce8511ff4");
  EXPECT_EQ(Fingerprint(ReadWholeFile(Folder / "stored.blb"), false), "27136:1606f312119acbec");
}

}  // namespace

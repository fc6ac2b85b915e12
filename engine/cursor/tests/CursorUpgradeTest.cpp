// Upgrading generated tables of versions 3, 4 and 5: the log, the kept old files,
// and a version-6 table that opens with the same records and sound indexes.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/storage/BlobFileFormat.h"
#include "engine/core/FieldTypes.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"

namespace {

struct TOldField {
  const char* Name;
  Byte Type;
  Byte SubType;
  Byte Size;
  Byte Decimals;
};

// Id, Name (indexed), RecordHash (a reserved name), Notes (memo), Pic (BLOB), Price (BCD).
const TOldField OldFields[] = {{"Id", FIELD_TYPE_INTEGER, 0, 0, 0},
                               {"Name", FIELD_TYPE_STRING, 0, 20, 0},
                               {"RecordHash", FIELD_TYPE_STRING, 0, 10, 0},
                               {"Notes", FIELD_TYPE_BLOB, FIELD_SUBTYPE_MEMO, 0, 0},
                               {"Pic", FIELD_TYPE_BLOB, FIELD_SUBTYPE_BINARY, 0, 0},
                               {"Price", FIELD_TYPE_BCD, 0, 20, 2}};
constexpr Integer OldFieldCount = 6;
constexpr Integer OldBlockSize = 512;
const char* const Names[] = {"cyd", "ann", "bob"};

void PutShortString(Byte* slot, const std::string& text) {
  slot[0] = Byte(text.size());
  std::copy(text.begin(), text.end(), slot + 1);
}

// Bytes of a field in an old record, its not-null byte included.
Integer OldFieldBytes(const TOldField& f, Byte version) {
  if (f.Type == FIELD_TYPE_BLOB) return version <= 3 ? 5 : 9;
  if (f.Type == FIELD_TYPE_BCD && version <= 4) return 9;
  TFieldDesc d;
  d.DataType = f.Type;
  d.SubType = f.SubType;
  d.Size = f.Size;
  SetFieldPhysicalSize(d);
  return d.PhysicalSize + 1;
}

class CursorUpgradeTest : public TableDefinitionFixture {
 protected:
  // Three records; record r has a memo "note r" in block 2r − 1 and a BLOB "pic r" in block 2r.
  void WriteLegacyTable(const std::string& table, Byte version) {
    std::vector<Integer> offsets;
    Integer offset = RecordSystemSize;
    for (const TOldField& f : OldFields) {
      offsets.push_back(offset);
      offset += OldFieldBytes(f, version);
    }
    const Integer recordLength = offset;
    const Integer descriptorSize = version >= 3 ? 768 : 265;
    std::vector<Byte> data(size_t(127 + OldFieldCount * descriptorSize + 3 * recordLength), 0);
    Byte* h = data.data();
    StoreI32(h + 4, OldBlockSize);
    h[8] = version;
    StoreI32(h + 13, 4);  // next physical record
    StoreI32(h + 17, 3);  // last RecordID
    StoreU16(h + 21, Word(recordLength));
    StoreU16(h + 23, OldFieldCount);
    StoreU16(h + 25, 2);
    PutShortString(h + 35, "old table");
    StoreI32(h + 112, version >= 4 ? 6 : 0);
    for (Integer i = 0; i < OldFieldCount; ++i) {
      Byte* d = h + 127 + i * descriptorSize;
      const TOldField& f = OldFields[i];
      StoreU16(d + 0, Word(i + 1));
      PutShortString(d + 2, f.Name);
      d[84] = f.Type;
      d[85] = f.SubType;
      d[86] = f.Size;
      d[87] = f.Decimals;
      d[89] = f.Decimals;
      StoreU16(d + 90, Word(offsets[size_t(i)]));
    }
    for (Integer r = 1; r <= 3; ++r) {
      Byte* rec = h + 127 + OldFieldCount * descriptorSize + (r - 1) * recordLength;
      StoreI32(rec + 1, r);
      StoreI32(rec + 5, r);
      rec[offsets[0]] = 1;
      StoreI32(rec + offsets[0] + 1, r * 10);
      rec[offsets[1]] = 1;
      std::strcpy(reinterpret_cast<char*>(rec + offsets[1] + 1), Names[r - 1]);
      rec[offsets[2]] = 1;
      std::strcpy(reinterpret_cast<char*>(rec + offsets[2] + 1), "h");
      for (Integer k = 0; k < 2; ++k) {
        Byte* slot = rec + offsets[size_t(3 + k)];
        const Integer block = 2 * r - 1 + k;
        slot[0] = 1;
        StoreI32(slot + 1, version <= 4 ? 512 + (block - 1) * OldBlockSize : block);
        if (version >= 4) StoreI32(slot + 5, block);
      }
      Byte* price = rec + offsets[5];
      price[0] = 1;
      if (version <= 4) {
        StoreDouble(price + 1, double(1000 * r + 342));  // r.34 packed: digits then the decimal count
      } else {
        TBcd bcd;
        CurrencyToBcd(2, bcd, Currency::FromScaled(Int64{r} * 10000 + 3400));
        TFieldDesc d;
        d.DataType = FIELD_TYPE_BCD;
        d.Offset = Word(offsets[5]);
        d.PhysicalSize = 34;
        PutBcdField(d, rec, bcd);
      }
    }
    WriteWholeFile(Folder / (table + ".dat"), data);

    std::vector<Byte> index(4096, 0);
    index[13] = 1;
    Byte* primary = index.data() + 14;
    StoreU16(primary + 31, 5);
    primary[35] = 1;
    primary[37] = 1;
    StoreI16(primary + 54, 1);
    Byte* byName = primary + 120;
    PutShortString(byName, "ByName");
    StoreU16(byName + 31, 26);
    byName[37] = 1;
    StoreI16(byName + 54, 2);
    if (version == 5) {
      index[3891] = 1;
      StoreI16(index.data() + 3908, 4);
    }
    WriteWholeFile(Folder / (table + ".idx"), index);

    std::vector<Byte> blob(size_t(512 + 6 * OldBlockSize), 0);
    for (Integer n = 1; n <= 6; ++n) {
      const std::string text = (n % 2 ? "note " : "pic ") + std::to_string((n + 1) / 2);
      TBlockHeader b;
      b.UsedBytes = Word(text.size());
      b.BlobSize = Integer(text.size());
      b.BlobId = version >= 4 ? n : 0;
      Byte* at = blob.data() + 512 + (n - 1) * OldBlockSize;
      WriteBlockHeader(b, at);
      std::copy(text.begin(), text.end(), at + BlockHeaderSize);
    }
    WriteWholeFile(Folder / (table + ".blb"), blob);
  }

  std::vector<String> Upgrade(const String& table) {
    std::vector<String> lines;
    TDataCursor* c = Cursor(table);
    c->SetLogEvent(nullptr, [&](TObject*, const String& line) { lines.push_back(line); });
    c->UpgradeTable();
    return lines;
  }

  static bool Has(const std::vector<String>& lines, const String& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(CursorUpgradeTest, OldVersionsBecomeVersionSixWithTheSameRecords) {
  for (Byte version : {Byte(3), Byte(4), Byte(5)}) {
    SCOPED_TRACE(int(version));
    const std::string table = "legacy" + std::to_string(version);
    WriteLegacyTable(table, version);
    const std::vector<Byte> oldData = ReadWholeFile(Folder / (table + ".dat"));
    const std::vector<String> lines = Upgrade(table);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("Upgrade of table " + table + " to version 4.00 started at ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("Upgrade of table " + table + " to version 4.00 completed at ", 0), 0u);
    EXPECT_TRUE(Has(lines, "Field name 'RecordHash' is a reserved field name and has been changed to "
                           "'TempRecordHash'"));
    EXPECT_TRUE(Has(lines, "Field definitions of " + table + " upgraded to latest table version 4.00"));
    EXPECT_TRUE(Has(lines, "3 records of " + table + " upgraded to latest table version 4.00"));
    EXPECT_TRUE(Has(lines, "Index definitions of " + table + " upgraded to latest table version 4.00"));
    EXPECT_TRUE(Has(lines, "BLOB header of " + table + " upgraded to latest table version 4.00"));
    EXPECT_TRUE(Has(lines, "6 BLOB blocks of " + table + " upgraded to latest table version 4.00"));
    EXPECT_EQ(ReadWholeFile(Folder / (table + ".dup")), oldData);
    EXPECT_TRUE(OsFileExists(Folder / (table + ".iup")));
    EXPECT_TRUE(OsFileExists(Folder / (table + ".bup")));

    TDataCursor* check = Cursor(table);
    EXPECT_TRUE(check->RepairTable(true, false, false));

    TDataCursor* c = Cursor(table, false);
    c->OpenCursor();
    EXPECT_EQ(c->GetTableVersion(), "4.00");
    EXPECT_EQ(c->GetTableRecordCount(), 3);
    TDataTable& t = *c->GetTable();
    EXPECT_EQ(t.GetFieldDesc(3)->FieldName, "TempRecordHash");
    c->SetIndexName("ByName");
    std::vector<Byte> r(c->GetRecordSize(), 0);
    std::vector<String> names;
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) {
      names.push_back(GetStringField(*t.GetFieldDesc(2), r.data()));
      const Integer id = GetIntegerField(*t.GetFieldDesc(1), r.data()) / 10;
      EXPECT_EQ(BcdToStr(GetBcdField(*t.GetFieldDesc(6), r.data())), std::to_string(id) + ".34");
      if (version == 3) {
        EXPECT_EQ(GetBlobFieldId(*t.GetFieldDesc(4), r.data()), 2 * id - 1);
        EXPECT_EQ(GetBlobFieldId(*t.GetFieldDesc(5), r.data()), 2 * id);
      }
      Integer size = 0;
      c->OpenBlob(4, r.data(), false, size, false, false, 0);
      std::string text(size_t(size), '\0');
      Integer count = 0;
      c->GetBlob(4, r.data(), false, count, size, text.data(), 0);
      c->FreeBlob(4, r.data(), false, false);
      EXPECT_EQ(text, "note " + std::to_string(id));
    }
    EXPECT_EQ(names, (std::vector<String>{"ann", "bob", "cyd"}));
    if (version == 5) EXPECT_EQ(t.GetIndexDesc(TextIndexSlot).FieldCount, 1);
    c->CloseCursor(true);
  }
}

TEST_F(CursorUpgradeTest, TruncatedOldTableFailsAndStaysAsItWas) {
  WriteLegacyTable("short", 3);
  std::vector<Byte> data = ReadWholeFile(Folder / "short.dat");
  data.resize(data.size() - 20);
  WriteWholeFile(Folder / "short.dat", data);
  const std::vector<String> files = FolderListing(Folder.Path());
  EXPECT_THROW(Upgrade("short"), Exception);
  EXPECT_EQ(FolderListing(Folder.Path()), files);
  EXPECT_EQ(ReadWholeFile(Folder / "short.dat"), data);
}

TEST_F(CursorUpgradeTest, CurrentAndNewerTablesAreLeftAlone) {
  Cursor("items")->CreateTable(PlainDefinition(), nullptr, {}, {}, false);
  const std::vector<Byte> before = ReadWholeFile(Folder / "items.dat");
  EXPECT_EQ(Upgrade("items"),
            (std::vector<String>{"items is already at the highest table version of 4.00, upgrade aborted"}));
  EXPECT_EQ(ReadWholeFile(Folder / "items.dat"), before);

  std::vector<Byte> newer = before;
  newer[8] = 7;
  WriteWholeFile(Folder / "items.dat", newer);
  EXPECT_EQ(Upgrade("items"), (std::vector<String>{"items is already at a higher table version then the current "
                                                   "engine version, upgrade aborted"}));
}

}  // namespace

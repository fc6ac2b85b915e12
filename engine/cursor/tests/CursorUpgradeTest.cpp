// Upgrading generated tables of versions 3, 4 and 5: the log, the kept old files,
// and a version-6 table that opens with the same records and sound indexes.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "engine/core/storage/BlobFileFormat.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/cursor/testsupport/LegacyTable.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Writes small tables in old formats, upgrades them through a cursor and checks the log lines, the
// kept old files and the records of the new table. The byte at offset 8 of a current data file is
// 6, while the log and the cursor call that version 4.00. The tests of refused or failed upgrades
// compare file contents, and mostly the folder listing too, from before and after, since such a
// run must change nothing on disk.
class CursorUpgradeTest : public TableDefinitionFixture {
 protected:
  // Returns the log in the order it was written. If UpgradeTable throws, the lines are lost with
  // the exception, so a test that needs both sets its own handler.
  std::vector<String> Upgrade(const String& table) {
    std::vector<String> lines;
    TDataCursor* c = Cursor(table);
    c->SetLogEvent(nullptr, [&](TObject*, const String& line) { lines.push_back(line); });
    c->UpgradeTable();
    return lines;
  }

  // Matches whole lines only. The first and last lines end in a time and are compared by their
  // beginning instead.
  static bool Has(const std::vector<String>& lines, const String& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(CursorUpgradeTest, OldVersionsBecomeVersionSixWithTheSameRecords) {
  for (Byte version : {Byte(3), Byte(4), Byte(5)}) {
    SCOPED_TRACE(int(version));
    const std::string table = "legacy" + std::to_string(version);
    WriteLegacyTable(Folder.Path(), table, version);
    // Taken before the upgrade, to compare with the copy kept under the .dup extension.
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
    // Three records with two BLOB fields each, one block per BLOB.
    EXPECT_TRUE(Has(lines, "6 BLOB blocks of " + table + " upgraded to latest table version 4.00"));
    EXPECT_EQ(ReadWholeFile(Folder / (table + ".dup")), oldData);
    EXPECT_TRUE(OsFileExists(Folder / (table + ".iup")));
    EXPECT_TRUE(OsFileExists(Folder / (table + ".bup")));

    TDataCursor* check = Cursor(table);
    // Checks the upgraded files without repairing them, so a fault can't be mended before it is
    // seen.
    EXPECT_TRUE(check->RepairTable({.VerifyOnly = true}));

    TDataCursor* c = Cursor(table, false);
    c->OpenCursor();
    EXPECT_EQ(c->GetTableVersion(), "4.00");
    EXPECT_EQ(c->GetTableRecordCount(), 3);
    TDataTable& t = *c->GetTable();
    EXPECT_EQ(t.GetFieldDesc(3)->FieldName, "TempRecordHash");
    // Reading through ByName uses an index of the new table, and the names must come back sorted.
    c->SetIndexName("ByName");
    std::vector<Byte> r(c->GetRecordSize(), 0);
    std::vector<String> names;
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) {
      names.push_back(GetStringField(*t.GetFieldDesc(2), r.data()));
      // The stored values are multiples of ten. A record with 20 gives 2, and then 2.34 in field 6
      // and "note 2" in field 4 are expected.
      const Integer id = GetIntegerField(*t.GetFieldDesc(1), r.data()) / 10;
      EXPECT_EQ(BcdToStr(GetBcdField(*t.GetFieldDesc(6), r.data())), std::to_string(id) + ".34");
      // In version 3 the BLOBs are numbered in record order, two to a record: id 2 has 3 and 4.
      if (version == 3) {
        EXPECT_EQ(GetBlobFieldId(*t.GetFieldDesc(4), r.data()), 2 * id - 1);
        EXPECT_EQ(GetBlobFieldId(*t.GetFieldDesc(5), r.data()), 2 * id);
      }
      // OpenBlob sets size, which the buffer needs before GetBlob can fill it; FreeBlob then
      // releases the BLOB before the next record is read.
      Integer size = 0;
      c->OpenBlob(4, r.data(), false, size, false, false, 0);
      std::string text(size_t(size), '\0');
      Integer count = 0;
      c->GetBlob(4, r.data(), false, count, size, text.data(), 0);
      c->FreeBlob(4, r.data(), false, false);
      EXPECT_EQ(text, "note " + std::to_string(id));
    }
    EXPECT_EQ(names, (std::vector<String>{"ann", "bob", "cyd"}));
    if (version == 5) {
      EXPECT_EQ(t.GetIndexDesc(TextIndexSlot).FieldCount, 1);
      // The old parameter pages came along, not the defaults.
      const TLocaleStringList& words = c->GetStopWords();
      ASSERT_EQ(words.GetCount(), Integer(LegacyStopWords().size()));
      // With the counts equal, finding each old word is enough; the order of the list doesn't
      // matter.
      for (const String& word : LegacyStopWords()) {
        Integer at = 0;
        EXPECT_TRUE(words.Find(word, at)) << word;
      }
      TTextCharSet spaces, includes;
      c->GetSpaceChars(spaces);
      c->GetIncludeChars(includes);
      EXPECT_TRUE(spaces.Contains('-'));
      EXPECT_TRUE(includes.Contains('#'));
    }
    c->CloseCursor(true);
  }
}

TEST_F(CursorUpgradeTest, OldConstraintTextsTakeTheEngineForms) {
  TFormatSettings local = FormatSettings();
  local.DecimalSeparator = ',';
  local.DateSeparator = '.';
  local.ShortDateFormat = "dd.MM.yyyy";
  local.ShortTimeFormat = "hh:mm";
  TFormatSettings* previous = SetThreadFormatSettings(&local);
  // Puts the thread's settings back on every way out. It is declared after local and so runs
  // before local is destroyed, and the thread is never left with a pointer to a dead object.
  TScopeExit restore([&] { SetThreadFormatSettings(previous); });
  // The field type decides how a text is read: "31.01.2024" is turned around for a date but kept
  // for a string. Keywords match whatever their case and surrounding blanks, and text that can't
  // be read as a value, such as "soon", comes back unchanged.
  const std::tuple<Byte, const char*, const char*> cases[] = {
      {FIELD_TYPE_DATE, "31.01.2024", "2024-01-31"},
      {FIELD_TYPE_DATE, "date", "CURRENT_DATE"},
      {FIELD_TYPE_DATE, "soon", "soon"},
      {FIELD_TYPE_TIME, "13:45:30", "13:45:30"},
      {FIELD_TYPE_TIME, " Time ", "CURRENT_TIME"},
      {FIELD_TYPE_TIMESTAMP, "now", "CURRENT_TIMESTAMP"},
      {FIELD_TYPE_TIMESTAMP, "DATE", "CURRENT_DATE"},
      {FIELD_TYPE_TIMESTAMP, "31.01.2024 13:45", "2024-01-31 13:45"},
      {FIELD_TYPE_TIMESTAMP, "31.01.2024", "2024-01-31"},
      {FIELD_TYPE_FLOAT, "1,5", "1.5"},
      {FIELD_TYPE_BCD, "12,34", "12.34"},
      {FIELD_TYPE_STRING, "31.01.2024", "31.01.2024"},
      {FIELD_TYPE_DATE, "", ""},
  };
  for (const auto& [type, text, expected] : cases)
    EXPECT_EQ(TDataCursor::ConvertLegacyValueText(text, type), expected) << int(type) << " " << text;
}

TEST_F(CursorUpgradeTest, TruncatedOldTableFailsAndStaysAsItWas) {
  WriteLegacyTable(Folder.Path(), "short", 3);
  std::vector<Byte> data = ReadWholeFile(Folder / "short.dat");
  // The data file now ends 20 bytes early, so the upgrade fails while reading it.
  data.resize(data.size() - 20);
  WriteWholeFile(Folder / "short.dat", data);
  // Listed after the shortened file is written, so any difference later comes from the upgrade
  // itself.
  const std::vector<String> files = FolderListing(Folder.Path());
  EXPECT_THROW(Upgrade("short"), Exception);
  EXPECT_EQ(FolderListing(Folder.Path()), files);
  EXPECT_EQ(ReadWholeFile(Folder / "short.dat"), data);
}

TEST_F(CursorUpgradeTest, EncryptedOldTablesAreRefusedAsSuch) {
  WriteLegacyTable(Folder.Path(), "secret", 4);
  std::vector<Byte> data = ReadWholeFile(Folder / "secret.dat");
  // Nothing but the flag changes; the refusal must rest on it and not on unreadable contents.
  data[86] = 1;  // the legacy encryption flag
  WriteWholeFile(Folder / "secret.dat", data);
  const std::vector<String> files = FolderListing(Folder.Path());
  std::vector<String> lines;
  TDataCursor* c = Cursor("secret");
  // A handler of its own, because the lines must survive the exception that UpgradeTable throws.
  c->SetLogEvent(nullptr, [&](TObject*, const String& line) { lines.push_back(line); });
  EXPECT_EQ(EngineErrorCodeOf([&] { c->UpgradeTable(); }), ZDB_OLDVERSION);
  EXPECT_EQ(lines, (std::vector<String>{
                       "secret is an encrypted table of an older version and cannot be upgraded, upgrade aborted"}));
  EXPECT_EQ(FolderListing(Folder.Path()), files);
  EXPECT_EQ(ReadWholeFile(Folder / "secret.dat"), data);
}

TEST_F(CursorUpgradeTest, CurrentAndNewerTablesAreLeftAlone) {
  Cursor("items")->CreateTable(PlainDefinition(), nullptr, {}, {}, false);
  const std::vector<Byte> before = ReadWholeFile(Folder / "items.dat");
  // Unlike the encrypted table, this one ends without an exception; the single log line is all
  // that tells the upgrade did nothing.
  EXPECT_EQ(Upgrade("items"),
            (std::vector<String>{"items is already at the highest table version of 4.00, upgrade aborted"}));
  EXPECT_EQ(ReadWholeFile(Folder / "items.dat"), before);

  std::vector<Byte> newer = before;
  // One above the current version byte of 6.
  newer[8] = 7;
  WriteWholeFile(Folder / "items.dat", newer);
  EXPECT_EQ(Upgrade("items"), (std::vector<String>{"items is already at a higher table version then the current "
                                                   "engine version, upgrade aborted"}));
}

}  // namespace

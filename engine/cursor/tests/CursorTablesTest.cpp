// Creating, deleting, renaming and emptying tables through a cursor.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

// These tests create, replace, rename, delete and empty tables through cursors that the fixture
// hands out, then judge the result three ways: by the engine's error code, by the listing of the
// table folder and by the raw bytes of the data and index files. A definition is built as a
// TTableCreateParams, passed to creation, and then read back through a fresh cursor or straight
// from disk. The tests share the fixture's folder, so a table left behind or a cursor left open
// changes what later steps in the same test see. A failing call is checked for what it leaves on
// disk as well as for its code.
class CursorTablesTest : public TableDefinitionFixture, public ::testing::WithParamInterface<TCursorTestMode> {};

// Reads a length byte at offset and then that many characters, so "Customer list" at 71 is a 13 in
// byte 71 and text in bytes 72 to 84. Nothing here checks the bounds; callers assert the size of
// the file first.
String ShortStringAt(const std::vector<Byte>& file, size_t offset) {
  return String(reinterpret_cast<const char*>(&file[offset + 1]), file[offset]);
}

// Id (auto-increment), Name (String 30), Amount (BCD, 2 decimals), Notes (memo);
// primary on Id, "ByName" (non-unique, case-insensitive) and a text index over Name and Notes.
TTableCreateParams CustomerDefinition() {
  TTableCreateParams p;
  // The blanks around the second name are on purpose. The tests expect "Name" both in the file and
  // from the cursor, so creation has to trim it.
  p.Fields = {MakeField(1, "Id", FIELD_TYPE_INTEGER, 0, FIELD_SUBTYPE_AUTOINC),
              MakeField(2, " Name ", FIELD_TYPE_STRING, 30), MakeField(3, "Amount", FIELD_TYPE_BCD),
              MakeField(4, "Notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO)};
  // The vector counts from 0 and field numbers from 1, so Fields[2] is field 3, Amount.
  p.Fields[2].Decimals = 2;
  p.Fields[3].CompressionLevel = 6;
  TIndexDesc byName = MakeIndex("ByName", {2});
  byName.CaseInsensitive = true;
  // An index's position is its slot: 0 is the primary, 1 and up are the secondaries and 31 is the
  // text index. The vector needs 32 entries to reach slot 31, and SecondaryCount tells how many of
  // the slots between are in use.
  p.Indexes.resize(32);
  p.Indexes[0] = MakeIndex("", {1});
  p.Indexes[1] = byName;
  p.Indexes[31] = MakeIndex("", {2, 4});
  p.SecondaryCount = 1;
  p.Description = "Customer list";
  p.UserMajorVersion = 3;
  p.UserMinorVersion = 14;
  p.FirstAutoInc = 100;
  p.IndexPageSize = 4096;
  p.BlobBlockSize = 512;
  return p;
}

TEST_P(CursorTablesTest, CreatedTableReopensAsDefinedAndReadsTheSameFromTheBytes) {
  ASSERT_EQ(CreateCode("customers", CustomerDefinition()), 0);

  // What a cursor sees after two opens is byte for byte the same.
  auto snapshot = [&] {
    // Opened shared, and closed again before returning, so that the second call has to open the
    // table anew.
    TDataCursor* c = Cursor("customers", false);
    c->OpenCursor();
    std::vector<Byte> bytes;
    for (Integer n = 1; n <= c->GetCursorFieldCount(); ++n) {
      // Zero-filled so that bytes the writer doesn't set can't differ between two snapshots.
      std::vector<Byte> d(FieldDescSize, 0);
      WriteFieldDesc(*c->GetFieldDescByIndex(n), d.data());
      bytes.insert(bytes.end(), d.begin(), d.begin() + 481);  // the part table files use
    }
    for (Integer slot : {0, 1, 31}) {
      std::vector<Byte> d(IndexDescSize, 0);
      WriteIndexDesc(c->GetTable()->GetIndexDesc(slot), d.data());
      bytes.insert(bytes.end(), d.begin(), d.end());
    }
    const Byte* h = c->GetTable()->GetDataHeader();
    // The ends are exclusive: the index page size takes bytes 59 to 62 and the minor version 195
    // and 196. Bytes 0 to 7 and 63 to 70 of the header stay out of the comparison.
    bytes.insert(bytes.end(), h + 8, h + 63);   // version to index page size
    bytes.insert(bytes.end(), h + 71, h + 197);  // description to user minor version
    c->CloseCursor(true);
    return bytes;
  };
  EXPECT_EQ(snapshot(), snapshot());

  // An independent reading of the data file.
  const std::vector<Byte> dat = ReadWholeFile(Folder / "customers.dat");
  // A header of 512 bytes and four field descriptors of 768 make 3,584. This is an ASSERT because
  // the checks below index the vector directly.
  ASSERT_GE(dat.size(), size_t(512 + 4 * 768));
  EXPECT_EQ(dat[8], 6);
  EXPECT_EQ(LoadI32(&dat[29]), 1);      // next physical record
  EXPECT_EQ(LoadI32(&dat[37]), 100);    // last auto-increment value
  EXPECT_EQ(LoadI32(&dat[41]), 0);      // record count
  EXPECT_EQ(LoadU16(&dat[45]), 112);    // 25 + 5 + 32 + 35 + 9 = 106, rounded to 8
  EXPECT_EQ(LoadU16(&dat[47]), 4);
  EXPECT_EQ(LoadU16(&dat[49]), 1);
  EXPECT_EQ(LoadI32(&dat[51]), 512);
  EXPECT_EQ(LoadI32(&dat[59]), 4096);
  EXPECT_EQ(ShortStringAt(dat, 71), "Customer list");
  EXPECT_EQ(dat[172], 0);
  EXPECT_EQ(LoadU16(&dat[193]), 3);
  EXPECT_EQ(LoadU16(&dat[195]), 14);
  // Each field takes its stored size plus one byte, and the first starts at 25. So Name is at 25 +
  // 4 + 1 = 30, Amount at 30 + 31 + 1 = 62, Notes at 62 + 34 + 1 = 97, and the record ends at 97 +
  // 8 + 1 = 106 before rounding. A string stores one byte more than its size, 31 for 30.
  struct {
    const char* name;
    Byte type, subType;
    Word size, stored, offset;
  } const fields[] = {{"Id", 6, 29, 0, 4, 25},
                      {"Name", 1, 0, 30, 31, 30},
                      {"Amount", 8, 0, 0, 34, 62},
                      {"Notes", 3, 22, 0, 8, 97}};
  for (size_t i = 0; i < 4; ++i) {
    const size_t d = 512 + 768 * i;
    SCOPED_TRACE(fields[i].name);
    EXPECT_EQ(LoadI16(&dat[d]), SmallInt(i + 1));
    EXPECT_EQ(ShortStringAt(dat, d + 2), fields[i].name);
    EXPECT_EQ(dat[d + 164], fields[i].type);
    EXPECT_EQ(dat[d + 165], fields[i].subType);
    EXPECT_EQ(LoadU16(&dat[d + 166]), fields[i].size);
    EXPECT_EQ(LoadU16(&dat[d + 169]), fields[i].stored);
    EXPECT_EQ(LoadU16(&dat[d + 172]), fields[i].offset);
  }
  EXPECT_EQ(dat[512 + 768 * 2 + 168], 2);  // BCD decimals
  EXPECT_EQ(dat[512 + 768 * 2 + 171], 2);
  EXPECT_EQ(dat[512 + 768 * 3 + 479], 6);  // BLOB compression

  // And of the index file.
  const std::vector<Byte> idx = ReadWholeFile(Folder / "customers.idx");
  // A header of 512 bytes and 32 descriptors of 768 make 25,088, so there is room for every slot,
  // used or not.
  ASSERT_GE(idx.size(), size_t(25088));
  EXPECT_EQ(idx[8], 6);
  EXPECT_EQ(idx[33], 1);
  EXPECT_NE(LoadI32(&idx[162 + 4 * 31]), 0);  // the text-index parameters were written
  auto desc = [&](Integer slot) { return size_t(512 + 768 * slot); };
  EXPECT_EQ(idx[desc(0)], 0);                 // the primary has no name
  // The 4-byte integer plus one byte. The primary key gets no RecordID suffix, unlike ByName
  // below.
  EXPECT_EQ(LoadU16(&idx[desc(0) + 61]), 5);
  EXPECT_EQ(idx[desc(0) + 128], 1);
  EXPECT_EQ(idx[desc(0) + 130], 1);
  // The numbers of the key fields stand two bytes apart from offset 259 of the descriptor; the
  // text index below has 2 at 259 and 4 at 261.
  EXPECT_EQ(LoadI16(&idx[desc(0) + 259]), 1);
  EXPECT_EQ(ShortStringAt(idx, desc(1)), "ByName");
  EXPECT_EQ(LoadU16(&idx[desc(1) + 61]), 32 + 4);  // key and the RecordID suffix
  EXPECT_EQ(idx[desc(1) + 127], 1);
  EXPECT_EQ(idx[desc(1) + 128], 0);
  EXPECT_EQ(LoadI16(&idx[desc(1) + 259]), 2);
  // The definition left this name empty; creation gives the text index its fixed name.
  EXPECT_EQ(ShortStringAt(idx, desc(31)), "Sys Text");
  EXPECT_EQ(LoadU16(&idx[desc(31) + 61]), 68);
  EXPECT_EQ(idx[desc(31) + 129], 3);
  EXPECT_EQ(idx[desc(31) + 130], 2);
  EXPECT_EQ(LoadI16(&idx[desc(31) + 259]), 2);
  EXPECT_EQ(LoadI16(&idx[desc(31) + 261]), 4);
  EXPECT_EQ(idx[desc(31) + 515], 1);

  // The cursor's getters agree with the bytes, open and closed.
  TDataCursor* c = Cursor("customers", false);
  // Asked before OpenCursor, so the getter has to work on a closed cursor too.
  EXPECT_EQ(c->GetDescription(), "Customer list");
  EXPECT_EQ(c->GetLastAutoIncValue(), 100);
  c->OpenCursor();
  EXPECT_EQ(c->GetDescription(), "Customer list");
  EXPECT_EQ(c->GetFieldDesc(2)->FieldName, "Name");
  EXPECT_EQ(c->GetIndexDesc(1).KeyLength, 36);
}

// One variation of the plain definition: change edits a fresh copy, and code is what creation must
// then return, with 0 for success.
struct TLimitCase {
  const char* name;
  std::function<void(TTableCreateParams&)> change;
  Word code;
};

TEST_P(CursorTablesTest, EveryLimitIsCheckedBeforeAnyFileExists) {
  // Builds string fields numbered from 1 and one non-unique index over fields 1, 2 and 3, so
  // callers must pass at least three sizes. Each field adds its size plus 2 to the key: 512 + 512
  // + 331 + 6 = 1,361.
  auto stringFields = [](TTableCreateParams& p, std::initializer_list<Word> sizes) {
    p.Fields.clear();
    Integer n = 0;
    for (Word size : sizes) {
      ++n;
      p.Fields.push_back(MakeField(n, "S" + IntToStr(n), FIELD_TYPE_STRING, size));
    }
    p.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex("Wide", {1, 2, 3})};
    p.SecondaryCount = 1;
  };
  // Every index gets its own name, so that the count is what fails and not a duplicate name.
  // Thirty fill slots 1 to 30; one more would need slot 31, which belongs to the text index.
  auto secondaries = [](TTableCreateParams& p, Integer count) {
    p.Indexes = {DefaultPrimaryIndexDesc()};
    for (Integer i = 1; i <= count; ++i) p.Indexes.push_back(MakeIndex("I" + IntToStr(i), {1}));
    p.SecondaryCount = count;
  };
  // A count of 0 leaves the definition without fields, which is a case of its own and also the way
  // the last case starts over.
  auto manyFields = [](TTableCreateParams& p, Integer count) {
    p.Fields.clear();
    for (Integer i = 1; i <= count; ++i) p.Fields.push_back(MakeField(i, "F" + IntToStr(i), FIELD_TYPE_INTEGER));
  };
  // Most limits come as a pair, the last value accepted and the first refused. The page and block
  // sizes depend on rounding up to 8: 1,020 becomes 1,024 and 57 becomes 64, while 56 is already a
  // multiple of 8 and is refused.
  const TLimitCase cases[] = {
      {"index page 1,020", [](auto& p) { p.IndexPageSize = 1020; }, 0},
      {"index page 16,388", [](auto& p) { p.IndexPageSize = 16388; }, ZDB_INDEXLIMIT},
      {"BLOB block 57", [](auto& p) { p.BlobBlockSize = 57; }, 0},
      {"BLOB block 56", [](auto& p) { p.BlobBlockSize = 56; }, ZDB_BLOBLIMIT},
      {"1,024 fields", [&](auto& p) { manyFields(p, 1024); }, 0},
      {"1,025 fields", [&](auto& p) { manyFields(p, 1025); }, ZDB_FLDLIMIT},
      {"no fields", [&](auto& p) { manyFields(p, 0); }, ZDB_FLDLIMIT},
      {"30 secondary indexes", [&](auto& p) { secondaries(p, 30); }, 0},
      {"31 secondary indexes", [&](auto& p) { secondaries(p, 31); }, ZDB_INDEXLIMIT},
      {"password of 128", [](auto& p) { p.Encrypted = true, p.Password = String(128, 'k'); }, 0},
      {"password of 129", [](auto& p) { p.Encrypted = true, p.Password = String(129, 'k'); }, ZDB_INVALIDPASSWORD},
      {"blank password", [](auto& p) { p.Encrypted = true, p.Password = "   "; }, ZDB_INVALIDPASSWORD},
      {"locale not installed", [](auto& p) { p.LocaleId = 0x7FFF; }, ZDB_CANNOTLOADLDDRV},
      {"field named recordid", [](auto& p) { p.Fields[1].FieldName = "recordid"; }, ZDB_INVALIDFIELDNAME},
      {"Name and \" name \"", [](auto& p) {
         // Differs from the existing Name in case and blanks alone, so names must be compared
         // trimmed and without regard to case.
         p.Fields.push_back(MakeField(3, " name ", FIELD_TYPE_STRING, 5));
       }, ZDB_INVALIDFIELDNAME},
      {"name starting with a digit", [](auto& p) { p.Fields[1].FieldName = "1st"; }, ZDB_INVALIDFIELDNAME},
      {"duplicate field number", [](auto& p) { p.Fields[1].FieldNo = 1; }, ZDB_INVALIDFLDTYPE},
      {"wide string of 257", [](auto& p) { p.Fields[1].Size = 257, p.Fields[1].SubType = FIELD_SUBTYPE_WIDE_STRING; },
       ZDB_INVALIDFLDTYPE},
      {"string of 512", [](auto& p) { p.Fields[1].Size = 512; }, 0},
      {"string of 513", [](auto& p) { p.Fields[1].Size = 513; }, ZDB_INVALIDFLDTYPE},
      {"unknown type", [](auto& p) { p.Fields[1].DataType = 13; }, ZDB_INVALIDFLDTYPE},
      {"default that is no integer", [](auto& p) { p.Fields[0].DefaultValue = "ten"; }, ZDB_INVALIDVCHKSTRUCT},
      {"compression on a string", [](auto& p) { p.Fields[1].CompressionLevel = 1; }, ZDB_INVALIDFLDTYPE},
      {"computed field", [](auto& p) { p.Fields[1].Computed = true; }, ZDB_INVALIDFLDTYPE},
      {"key field after a 0 position", [](auto& p) {
         // A 0 ends the list of key fields. A field behind it is an error and isn't silently
         // dropped.
         p.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex("Gap", {1, 0, 2})};
         p.SecondaryCount = 1;
       }, ZDB_INVALIDIDXDESC},
      {"key field after two 0 positions", [](auto& p) {
         // Two zeros in a row show that the check looks at all later positions and not just the
         // next one.
         p.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex("Gap", {1, 0, 0, 2})};
         p.SecondaryCount = 1;
       }, ZDB_INVALIDIDXDESC},
      {"key field that is no field", [](auto& p) {
         p.Indexes = {MakeIndex("", {9})};
       }, ZDB_INVALIDIDXDESC},
      {"BLOB field in an index", [](auto& p) {
         p.Fields.push_back(MakeField(3, "Notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO));
         // A memo is refused as an ordinary key field, though CustomerDefinition puts one in its
         // text index.
         p.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex("ByNotes", {3})};
         p.SecondaryCount = 1;
       }, ZDB_SEARCHCOLREQD},
      {"number in a text index", [](auto& p) {
         p.Indexes.resize(32);
         p.Indexes[31] = MakeIndex("", {1});
       }, ZDB_SEARCHCOLREQD},
      {"index name starting with a blank digit", [](auto& p) {
         // The leading blank is trimmed before the first character is judged, so the digit is
         // found.
         p.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex(" 9x", {1})};
         p.SecondaryCount = 1;
       }, ZDB_INVALIDINDEXNAME},
      {"two indexes of one name", [](auto& p) {
         p.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex("ById", {1}), MakeIndex(" byid", {2})};
         p.SecondaryCount = 2;
       }, ZDB_INDEXEXISTS},
      {"key of 1,361 on 4,096-byte pages", [&](auto& p) { stringFields(p, {512, 512, 331}); }, 0},
      {"key of 1,362 on 4,096-byte pages", [&](auto& p) { stringFields(p, {512, 512, 332}); }, ZDB_INVALIDKEY},
      {"record of 65,535 bytes", [&](auto& p) {
         manyFields(p, 0);
         // Each field needs 512 + 1 + 1 = 514 bytes in the record, so 128 of them take 65,792,
         // more than the 16-bit record size in the header can hold.
         for (Integer i = 1; i <= 128; ++i) p.Fields.push_back(MakeField(i, "S" + IntToStr(i), FIELD_TYPE_STRING, 512));
       }, ZDB_RECTOOBIG},
  };
  for (const TLimitCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case starts from a new definition, so no change carries over to the next one.
    TTableCreateParams p = PlainDefinition();
    test.change(p);
    const std::vector<String> before = FolderListing(Folder.Path());
    EXPECT_EQ(CreateCode("limits", p), test.code);
    if (test.code != 0) {
      // The refusal must come before anything is written: no data or index file may be left
      // behind.
      EXPECT_EQ(FolderListing(Folder.Path()), before);
      continue;
    }
    TDataCursor* c = Cursor("limits");
    // The cursor reports the rounded sizes, not those asked for.
    EXPECT_EQ(c->GetIndexPageSize(), RoundUpToMultiple(p.IndexPageSize, 8));
    EXPECT_EQ(c->GetBlobBlockSize(), RoundUpToMultiple(p.BlobBlockSize, 8));
    // Every case uses the same table name, so a table left here would make the next creation fail
    // with ZDB_TABLEEXISTS.
    c->DeleteTable();
    EXPECT_EQ(FolderListing(Folder.Path()), before);
  }
}

TEST_P(CursorTablesTest, AnExistingTableIsReplacedOnlyWhenAsked) {
  TTableCreateParams p = PlainDefinition();
  p.Description = "first";
  ASSERT_EQ(CreateCode("things", p), 0);
  p.Description = "second";
  EXPECT_EQ(CreateCode("things", p), ZDB_TABLEEXISTS);
  // The refused creation must also leave the old table as it was, which the code alone wouldn't
  // show.
  EXPECT_EQ(Cursor("things")->GetDescription(), "first");
  EXPECT_EQ(CreateCode("things", p, true), 0);
  EXPECT_EQ(Cursor("things")->GetDescription(), "second");
}

TEST_P(CursorTablesTest, CreationNeedsAClosedExclusiveWritableCursor) {
  TDataCursor* shared = Cursor("things", false);
  EXPECT_EQ(EngineErrorCodeOf([&] { shared->CreateTable(PlainDefinition(), nullptr, {}, {}, false); }),
            ZDB_NEEDEXCLACCESS);
  TDataCursor* readOnly = Cursor("things");
  ChangeOpenOptions(*readOnly, [&](TCursorOpenOptions& o) { o.ReadOnly = true; });
  // This cursor is exclusive, so being read-only is the one reason left to refuse it.
  EXPECT_EQ(EngineErrorCodeOf([&] { readOnly->CreateTable(PlainDefinition(), nullptr, {}, {}, false); }),
            ZDB_OSEACCES);
  // Neither attempt may leave a table file; the lock file is all there is.
  EXPECT_EQ(FolderListing(Folder.Path()), std::vector<String>{"zdb.lck"});
}

TEST_P(CursorTablesTest, SuggestedPageSizeFollowsTheLongestKey) {
  // No table of this name is created. The suggestion is worked out from the descriptors passed in.
  TDataCursor* c = Cursor("any");
  const std::vector<TFieldDesc> fields = {
      [] { TFieldDesc f = MakeField(1, "A", FIELD_TYPE_STRING, 250); SetFieldPhysicalSize(f); return f; }(),
      [] { TFieldDesc f = MakeField(2, "B", FIELD_TYPE_STRING, 400); SetFieldPhysicalSize(f); return f; }()};
  // Keys: A is 252 bytes, unique; with the RecordID suffix 256; B is 402.
  EXPECT_EQ(c->SuggestIndexPageSize(fields, {DefaultPrimaryIndexDesc()}, 0), 4096);
  EXPECT_EQ(c->SuggestIndexPageSize(fields, {MakeIndex("", {1})}, 0), 4096);
  EXPECT_EQ(c->SuggestIndexPageSize(fields, {DefaultPrimaryIndexDesc(), MakeIndex("a", {1})}, 1), 4096);
  // B is not unique here, so its key is 402 + 4 = 406 bytes and no longer gets the 4,096 that 256
  // did.
  EXPECT_EQ(c->SuggestIndexPageSize(fields, {DefaultPrimaryIndexDesc(), MakeIndex("b", {2})}, 1), 8192);
  // The key over both fields is 252 + 402 = 654 bytes, and the suggestion doubles again.
  EXPECT_EQ(c->SuggestIndexPageSize(fields, {MakeIndex("", {1, 2})}, 0), 16384);
}

// Fields summing to 4,106 bytes make a non-unique key of 4,110 with its RecordID.
CURSOR_LOCAL_TEST(CursorTablesTest, LongestNonUniqueKeyIsUsableAndSurvivesReopening) {
  TTableCreateParams p;
  // Seven fields give 7 * 514 = 3,598 key bytes and the last one 506 + 2 = 508, together 4,106.
  for (Integer i = 1; i <= 7; ++i) p.Fields.push_back(MakeField(i, "S" + IntToStr(i), FIELD_TYPE_STRING, 512));
  p.Fields.push_back(MakeField(8, "Last", FIELD_TYPE_STRING, 506));
  p.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex("Long", {1, 2, 3, 4, 5, 6, 7, 8})};
  p.SecondaryCount = 1;
  p.IndexPageSize = 16384;
  ASSERT_EQ(CreateCode("long", p), 0);

  TDataCursor* c = Cursor("long");
  c->OpenCursor();
  EXPECT_EQ(c->GetIndexDesc(1).KeyLength, 4110);
  const Integer rows = 12;  // enough for a tree of several levels at three keys a page
  for (Integer i = 0; i < rows; ++i) {
    // The first seven values are the same in each row, so keys differ only near their end and a
    // comparison that stops early would get the order wrong.
    std::vector<String> values(7, String(500, 'x'));
    // 7 and 12 have no common factor, so i * 7 % 12 takes each value from 0 to 11 once, in the
    // order 0, 7, 2, 9 and so on. Rows go in unsorted, and starting at 100 keeps three digits, so
    // text order is number order.
    values.push_back("k" + IntToStr(100 + (i * 7) % rows));
    AddStringRow(*c, values);
  }
  c->CloseCursor(true);

  // Run once exclusive and once shared, each time on a newly opened table, so the order has to
  // come from what was stored.
  auto readInOrder = [&](bool exclusive) {
    TDataCursor* r = Cursor("long", exclusive);
    r->OpenCursor();
    r->SetIndexName("Long");
    EXPECT_EQ(r->GetIndexNumber(), 1);
    std::vector<String> lasts;
    std::vector<Byte> record(r->GetRecordSize(), 0);
    while (r->GetNextRecord(record.data()) == 0) lasts.push_back(GetStringField(*r->GetFieldDesc(8), record.data()));
    r->CloseCursor(true);
    return lasts;
  };
  std::vector<String> expected;
  for (Integer i = 0; i < rows; ++i) expected.push_back("k" + IntToStr(100 + i));
  EXPECT_EQ(readInOrder(true), expected);
  EXPECT_EQ(readInOrder(false), expected);
}

CURSOR_LOCAL_TEST(CursorTablesTest, DeleteAndRenameReadTheHeaderFirst) {
  // With no file there is no header to read, so both calls report the missing file.
  TDataCursor* missing = Cursor("missing");
  EXPECT_EQ(EngineErrorCodeOf([&] { missing->DeleteTable(); }), ZDB_OSENOENT);
  EXPECT_EQ(EngineErrorCodeOf([&] { missing->RenameTable("other"); }), ZDB_OSENOENT);

  ASSERT_EQ(CreateCode("held", PlainDefinition()), 0);
  TDataCursor* holder = Cursor("held", true);
  holder->OpenCursor();
  TDataCursor* other = Cursor("held");
  EXPECT_EQ(EngineErrorCodeOf([&] { other->DeleteTable(); }), ZDB_OSEACCES);
  EXPECT_EQ(EngineErrorCodeOf([&] { other->RenameTable("moved"); }), ZDB_OSEACCES);
  holder->CloseCursor(true);
  // The options are changed while the cursor is closed and take effect at the next open.
  ChangeOpenOptions(*holder, [&](TCursorOpenOptions& o) { o.Exclusive = false; });
  holder->OpenCursor();
  EXPECT_EQ(EngineErrorCodeOf([&] { other->DeleteTable(); }), ZDB_OSEACCES);
  // The holder's own open table gives ZDB_TABLEOPEN, while another cursor gets an access error.
  EXPECT_EQ(EngineErrorCodeOf([&] { holder->DeleteTable(); }), ZDB_TABLEOPEN);
  holder->CloseCursor(true);

  ASSERT_EQ(CreateCode("taken", PlainDefinition()), 0);
  EXPECT_EQ(EngineErrorCodeOf([&] { other->RenameTable("taken"); }), ZDB_TABLEEXISTS);
  // The same cursor succeeds with a free name, so the refused rename left the source table usable.
  other->RenameTable("moved");
  EXPECT_EQ(FolderListing(Folder.Path()),
            (std::vector<String>{"moved.dat", "moved.idx", "taken.dat", "taken.idx", "zdb.lck"}));
  Cursor("moved")->DeleteTable();
  EXPECT_EQ(FolderListing(Folder.Path()), (std::vector<String>{"taken.dat", "taken.idx", "zdb.lck"}));
}

CURSOR_LOCAL_TEST(CursorTablesTest, EmptyTableDropsTheRecordsAndKeepsTheTextIndexParameters) {
  TTableCreateParams p = PlainDefinition();
  p.Indexes = {DefaultPrimaryIndexDesc(), MakeIndex("ByName", {2})};
  p.SecondaryCount = 1;
  TStringList words;
  words.Add("alpha");
  words.Add("beta");
  ASSERT_EQ(CreateCode("emptied", p, false, &words), 0);
  TDataCursor* c = Cursor("emptied");
  c->OpenCursor();
  AddStringRow(*c, {"", "one"});
  AddStringRow(*c, {"", "two"});
  c->Resync();
  EXPECT_EQ(c->GetRecordCount(), 2);
  // Needs the exclusive open that this cursor has; the shared cursor at the end of the test is
  // refused.
  c->EmptyTable();
  EXPECT_EQ(c->GetRecordCount(), 0);
  EXPECT_EQ(c->GetPhysicalRecordCount(), 0);
  c->CloseCursor(true);

  c->OpenCursor();
  EXPECT_EQ(c->GetRecordCount(), 0);
  EXPECT_TRUE(c->IndexExists("ByName"));
  // The two given words must still be there after a reopen: emptying rewrites neither them nor the
  // index definitions with defaults.
  EXPECT_EQ(c->GetStopWords().GetCount(), 2);
  EXPECT_EQ(c->GetStopWords().Get(0), "alpha");
  AddStringRow(*c, {"", "three"});
  c->Resync();
  EXPECT_EQ(c->GetRecordCount(), 1);
  c->CloseCursor(true);

  TDataCursor* shared = Cursor("emptied", false);
  // The exclusive cursor was closed just above; while it was open, this one could not have opened
  // the table.
  shared->OpenCursor();
  EXPECT_EQ(EngineErrorCodeOf([&] { shared->EmptyTable(); }), ZDB_NEEDEXCLACCESS);
}

}  // namespace

// The TEST_P bodies run only when the suite is instantiated with parameter values, so the name
// here must match the fixture class.
CURSOR_TEST_MODES(CursorTablesTest);

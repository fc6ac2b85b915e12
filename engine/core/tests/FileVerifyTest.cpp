// Header verification and repair of the data, index and BLOB files: the defects
// verification refuses, and the exact log lines repair writes.
#include <gtest/gtest.h>

#include "engine/core/tests/EngineTestHelpers.h"

#include <functional>

#include "engine/core/storage/BlobFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FileVerify.h"
#include "engine/core/testsupport/IndexFileFixture.h"

namespace {

using Lines = std::vector<String>;

// A valid table with one secondary index and a text index over Name and Notes.
struct VerifyFixture : TIndexFileFixture {
  // The text slot is filled through its reference rather than by AddIndex: it has a fixed place of
  // its own and is not part of GetIndexCount, which is 1 once this constructor is done.
  VerifyFixture() {
    Index.AddIndex(MakeSampleIndex("ByName", {2}));
    TIndexDesc& text = Index.GetIndexDescRef(TextIndexSlot);
    // Field 2 is Name and field 6 is Notes. Notes is a BLOB, which a secondary index refuses as a
    // key field but the text index accepts.
    text.FieldCount = 2;
    text.FieldNumbers[0] = 2;
    text.FieldNumbers[1] = 6;
  }
  // Hands out the live descriptor, so a case can plant damage directly, without going through
  // AddIndex and its checks.
  TIndexDesc& Slot(Integer n) { return Index.GetIndexDescRef(n); }
  // A secondary slot stored as given, past the checks of AddIndex.
  void Put(Integer slot, const TIndexDesc& d) {
    Index.SetIndexDesc(slot, d);
    // The count is raised only if the slot lies beyond it: putting slot 2 into the fixture takes
    // it from 1 to 2, while rewriting slot 1 would leave it alone.
    if (Index.GetIndexCount() < slot) Index.SetIndexCount(slot);
  }
  // Fields are numbered from 1: 1 is Id, 2 is Name, 5 is Qty and 6 is Notes.
  TFieldDesc& Field(Integer n) { return *Data.GetFieldDesc(n); }
  // Each call has a log of its own, so the returned lines belong to that call alone. With
  // verifyOnly the defects are logged and left in place. The optional clean receives the result of
  // RepairHeader, which is true for a sound header and false for one in which defects were found.
  Lines RepairIndex(bool verifyOnly, bool* clean = nullptr) {
    TLogCursor log;
    const bool result = Index.RepairHeader(&log, verifyOnly);
    if (clean != nullptr) *clean = result;
    return log.Lines;
  }
  // The data file has the same two modes, but its repair is a free function. Its result is dropped
  // here because the tests compare the lines.
  Lines RepairData(bool verifyOnly) {
    TLogCursor log;
    RepairDataFileHeader(Data, &log, verifyOnly);
    return log.Lines;
  }
  // Extra bytes after the last whole record.
  void AppendStray(TBufferedFile& file, Integer count) {
    const std::vector<Byte> stray(size_t(count), 0x11);
    // The lock is held from the seek to the write, so both work on the same file position; origin
    // 2 puts that at the end of the file. No count in the header is touched, which is what leaves
    // these bytes outside any record or block.
    file.Lock();
    file.Seek(0, 2);
    file.Write(stray.data(), count);
    file.Unlock();
  }
};

}  // namespace

// The verify functions report a defect by throwing, so a bare call is already a check: an
// exception would fail the test. Repair has to agree with them by logging nothing, even when it is
// allowed to write.
TEST(FileVerify, SoundFilesPassAndRepairFindsNothing) {
  VerifyFixture t;
  t.Index.VerifyHeader();
  VerifyDataFileHeader(t.Data);
  bool clean = false;
  EXPECT_EQ(t.RepairIndex(false, &clean), Lines{});
  EXPECT_TRUE(clean);
  EXPECT_EQ(t.RepairData(false), Lines{});
  // a table without a text index keeps a valid empty "Sys Text" slot
  t.Slot(TextIndexSlot) = DefaultTextIndexDesc();
  // The default text descriptor replaces the one over Name and Notes, so an unused text slot must
  // pass both checks and come out of the repair call unchanged.
  t.Index.VerifyHeader();
  EXPECT_EQ(t.RepairIndex(true), Lines{});
  EXPECT_EQ(t.Slot(TextIndexSlot), DefaultTextIndexDesc());
}

// Each case breaks one rule of a sound index header, and VerifyHeader has to answer each with the
// same error code. The fixture's index file holds no pages yet, so even a small page number such
// as 2 or 5 points beyond the pages.
TEST(FileVerify, IndexHeaderDefectsRaise8961) {
  struct Case {
    // Printed when a check fails, since the code alone does not tell the cases apart.
    const char* what;
    std::function<void(VerifyFixture&)> damage;
  };
  const std::vector<Case> cases{
      {"free page beyond the pages", [](VerifyFixture& t) { t.Index.SetFreePageHead(5); }},
      {"name starting with a digit", [](VerifyFixture& t) { t.Slot(1).IndexName = "1st"; }},
      {"name of 61 characters", [](VerifyFixture& t) { t.Slot(1).IndexName = String(61, 'N'); }},
      {"names differing in case",
       [](VerifyFixture& t) {
         // AddIndex refuses a name that differs from an existing one only in case, so the index
         // goes in as Other and is renamed behind its back.
         t.Index.AddIndex(MakeSampleIndex("Other", {3}));
         t.Slot(2).IndexName = "BYNAME";
       }},
      {"named primary", [](VerifyFixture& t) { t.Slot(0).IndexName = "Primary"; }},
      {"primary not unique", [](VerifyFixture& t) { t.Slot(0).Unique = false; }},
      {"primary without fields", [](VerifyFixture& t) { t.Slot(0).FieldNumbers[0] = 0; }},
      {"no key fields", [](VerifyFixture& t) { t.Slot(1).FieldCount = 0; }},
      {"129 key fields", [](VerifyFixture& t) { t.Slot(1).FieldCount = 129; }},
      {"gap in the fields", [](VerifyFixture& t) { t.Slot(1) = MakeSampleIndex("ByName", {3, 0, 5}); }},
      {"missing field", [](VerifyFixture& t) { t.Slot(1).FieldNumbers[0] = 9; }},
      {"BLOB field", [](VerifyFixture& t) { t.Slot(1).FieldNumbers[0] = 6; }},
      {"key above a third of the page",
       [](VerifyFixture& t) { t.Slot(1) = MakeSampleIndex("Big", std::vector<SmallInt>(16, 2)); }},
      {"key length short of the fields", [](VerifyFixture& t) { t.Slot(1).KeyLength -= 1; }},
      {"key length beyond the fields", [](VerifyFixture& t) { t.Slot(0).KeyLength += 4; }},
      {"root beyond the pages", [](VerifyFixture& t) { t.Index.SetRoot(1, 9); }},
      {"second page beyond the pages", [](VerifyFixture& t) { t.Index.SetTextParamPage(0, 9); }},
      {"text slot renamed", [](VerifyFixture& t) { t.Slot(TextIndexSlot).IndexName = "Text"; }},
      {"text slot key length", [](VerifyFixture& t) { t.Slot(TextIndexSlot).KeyLength = 60; }},
      {"text slot compression", [](VerifyFixture& t) { t.Slot(TextIndexSlot).Compression = 1; }},
      {"text slot with statistics", [](VerifyFixture& t) { t.Slot(TextIndexSlot).NoKeyStatistics = false; }},
      {"text over an integer", [](VerifyFixture& t) { t.Slot(TextIndexSlot).FieldNumbers[0] = 1; }},
      {"text fields with a gap", [](VerifyFixture& t) { t.Slot(TextIndexSlot).FieldNumbers[0] = 0; }},
      {"text root beyond the pages", [](VerifyFixture& t) { t.Index.SetRoot(TextIndexSlot, 2); }},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps the damage of one from causing the error of the next.
    VerifyFixture t;
    c.damage(t);
    EXPECT_EQ(EngineErrorCodeOf([&] { t.Index.VerifyHeader(); }), ZDB_HEADERCORRUPT) << c.what;
  }
}

// Each case is run twice on separate fixtures with the same damage: once verifying only and once
// repairing. The lines are compared whole and in order, so a change of wording or of the sequence
// of checks in RepairHeader shows up here.
TEST(FileVerify, IndexRepairLines) {
  struct Case {
    const char* what;
    std::function<void(VerifyFixture&)> damage;
    // Not simply the repair lines without their ending: a fix made early in a repair can remove a
    // defect that verification still reports later.
    Lines verifyLines;
    Lines repairLines;
    // Looks at the repaired header; may be null where the log lines are all there is to check.
    std::function<void(VerifyFixture&)> check;
  };
  const std::vector<Case> cases{
      {"names differing in case",
       [](VerifyFixture& t) { t.Put(2, MakeSampleIndex("BYNAME", {3})); },
       {"Duplicate index name for index ByName", "Duplicate index name for index BYNAME"},
       {"Duplicate index name for index ByName, error fixed"},
       [](VerifyFixture& t) {
         // The first of the two names is changed, by an underscore in front. By the time slot 2 is
         // looked at the clash is gone, so repair logs one line where verification logs two.
         EXPECT_EQ(t.Slot(1).IndexName, "_ByName");
         EXPECT_EQ(t.Slot(2).IndexName, "BYNAME");
       }},
      {"key list 3, 0, 5",
       [](VerifyFixture& t) { t.Put(2, MakeSampleIndex("ByCode", {3, 0, 5})); },
       {"Invalid field number 0 in index ByCode", "Invalid key field count of 3 for index ByCode"},
       {"Invalid field number 0 in index ByCode, error fixed and field removed from index",
        "Invalid key field count of 3 for index ByCode, error fixed"},
       [](VerifyFixture& t) {
         // The 0 is taken out and the later field moves up, so 3, 0, 5 becomes 3, 5, 0 and the
         // count drops from 3 to 2.
         EXPECT_EQ(t.Slot(2).FieldNumbers[0], 3);
         EXPECT_EQ(t.Slot(2).FieldNumbers[1], 5);
         EXPECT_EQ(t.Slot(2).FieldNumbers[2], 0);
         EXPECT_EQ(t.Slot(2).FieldCount, 2);
         // The key length is worked out again for the fields that remain: 12 bytes for field 3, 3
         // for field 5 and 4 more for the index itself, 19 in all. It has no log line of its own.
         EXPECT_EQ(t.Slot(2).KeyLength, 12 + 3 + 4);
       }},
      {"name starting with a digit", [](VerifyFixture& t) { t.Slot(1).IndexName = "1st"; },
       {"Invalid index name for index 1st"}, {"Invalid index name for index 1st, error fixed"},
       [](VerifyFixture& t) { EXPECT_EQ(t.Slot(1).IndexName, "_1st"); }},
      {"named primary", [](VerifyFixture& t) { t.Slot(0).IndexName = "Main"; },
       {"Invalid primary index definition"}, {"Invalid primary index definition, error fixed"},
       [](VerifyFixture& t) { EXPECT_EQ(t.Slot(0), DefaultPrimaryIndexDesc()); }},
      {"wrong key length", [](VerifyFixture& t) { t.Slot(1).KeyLength = 99; },
       {"Invalid key size of 99 for index ByName"}, {"Invalid key size of 99 for index ByName, error fixed"},
       [](VerifyFixture& t) { EXPECT_EQ(t.Slot(1).KeyLength, 22 + 4); }},
      {"key too large for the page",
       [](VerifyFixture& t) {
         // Field 2 is listed 16 times at 22 bytes each, which gives the 352 in the message. After
         // goes behind Big so that the removal has something to move.
         t.Index.AddIndex(MakeSampleIndex("Big", std::vector<SmallInt>(16, 2)));
         t.Index.AddIndex(MakeSampleIndex("After", {5}));
       },
       {"Invalid key size of 352 for index Big"},
       {"Invalid key size of 352 for index Big, error fixed and index removed"},
       [](VerifyFixture& t) {
         // The count covers the secondary indexes without the text slot. It was 3 with ByName, Big
         // and After; once Big is gone After moves from slot 3 to slot 2.
         EXPECT_EQ(t.Index.GetIndexCount(), 2);
         EXPECT_EQ(t.Slot(2).IndexName, "After");
       }},
      {"free page and roots beyond the pages",
       [](VerifyFixture& t) {
         // Page 4 does not exist in a file without pages. The free list is checked first, then the
         // pointers of the index; the second page set by SetTextParamPage is the one the log calls
         // the data root page.
         t.Index.SetFreePageHead(4);
         t.Index.SetRoot(1, 4);
         t.Index.SetTextParamPage(1, 4);
       },
       {"Invalid free index page pointer", "Invalid root page pointer for index ByName",
        "Invalid data root page pointer for index ByName"},
       {"Invalid free index page pointer, error fixed", "Invalid root page pointer for index ByName, error fixed",
        "Invalid data root page pointer for index ByName, error fixed"},
       nullptr},
      {"text slot renamed", [](VerifyFixture& t) { t.Slot(TextIndexSlot).IndexName = "Text"; },
       {"Invalid index definition for index Text"}, {"Invalid index definition for index Text, error fixed"},
       [](VerifyFixture& t) {
         // Only the fixed properties of the slot are put back. The choice of fields belongs to the
         // table, so the second field is still Notes.
         EXPECT_EQ(t.Slot(TextIndexSlot).IndexName, "Sys Text");
         EXPECT_EQ(t.Slot(TextIndexSlot).FieldNumbers[1], 6);
       }},
  };
  for (const Case& c : cases) {
    {
      // First pass: verifying only. It has its own fixture, so the repair below starts from the
      // damage itself and not from anything this pass might leave.
      VerifyFixture t;
      c.damage(t);
      // A copy taken after the damage, as the point is that verification leaves the damaged state
      // as it is.
      const TIndexDesc before = t.Slot(1);
      // Starts as true so that only the call can turn it false.
      bool clean = true;
      EXPECT_EQ(t.RepairIndex(true, &clean), c.verifyLines) << c.what;
      EXPECT_FALSE(clean);
      EXPECT_EQ(t.Slot(1).IndexName, before.IndexName) << "verifying changes nothing: " << c.what;
    }
    VerifyFixture t;
    c.damage(t);
    // Planting the damage may already have set this flag. It is cleared so that finding it set
    // afterwards shows that the repair did it, without which the mended header would not be known
    // to need writing.
    t.Index.SetHeaderModified(false);
    EXPECT_EQ(t.RepairIndex(false), c.repairLines) << c.what;
    EXPECT_TRUE(t.Index.GetHeaderModified());
    EXPECT_TRUE(t.Index.GetDescriptorsModified());
    if (c.check) c.check(t);
  }
}

// The counterpart for the data file: one broken rule per case, in a field descriptor or in the
// counters of the header. The table has no records, so a next record of 3 already disagrees with
// the file.
TEST(FileVerify, DataHeaderDefectsRaise8961) {
  struct Case {
    const char* what;
    std::function<void(VerifyFixture&)> damage;
  };
  // Some values are wrong only for the type of their field: 70000 needs more than 16 bits, which
  // is too much for Qty, and a size or decimals do not belong on the integer Id.
  const std::vector<Case> cases{
      {"empty name", [](VerifyFixture& t) { t.Field(2).FieldName = ""; }},
      {"name starting with a digit", [](VerifyFixture& t) { t.Field(2).FieldName = "2nd"; }},
      {"names differing in case", [](VerifyFixture& t) { t.Field(3).FieldName = " NAME"; }},
      {"same number twice", [](VerifyFixture& t) { t.Field(3).FieldNo = 2; }},
      {"type 0", [](VerifyFixture& t) { t.Field(5).DataType = 0; }},
      {"string of 513", [](VerifyFixture& t) { t.Field(3).Size = 513; }},
      {"size on an integer", [](VerifyFixture& t) { t.Field(1).Size = 4; }},
      {"bad default", [](VerifyFixture& t) { t.Field(1).DefaultValue = "abc"; }},
      {"bad maximum", [](VerifyFixture& t) { t.Field(5).MaxValue = "70000"; }},
      {"decimals on an integer", [](VerifyFixture& t) { t.Field(1).Decimals = 2; }},
      {"offset", [](VerifyFixture& t) { t.Field(2).Offset += 1; }},
      {"field number", [](VerifyFixture& t) { t.Field(5).FieldNo = 9; }},
      {"record length", [](VerifyFixture& t) { t.Data.Header().SetRecordLength(t.Data.GetRecordLength() + 8); }},
      {"stray bytes", [](VerifyFixture& t) { t.AppendStray(t.Data, 10); }},
      {"next record", [](VerifyFixture& t) { t.Data.Header().SetNextRecord(3); }},
      {"free head", [](VerifyFixture& t) { t.Data.Header().SetFreeHead(1); }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so exactly one defect is present when the header is verified.
    VerifyFixture t;
    c.damage(t);
    EXPECT_EQ(EngineErrorCodeOf([&] { VerifyDataFileHeader(t.Data); }), ZDB_HEADERCORRUPT) << c.what;
  }
  VerifyFixture t;
  // An unknown locale stands apart from the table above because it raises an error code of its own
  // instead of the one for a corrupt header.
  t.Data.Header().SetLocaleId(0x7777);
  EXPECT_EQ(EngineErrorCodeOf([&] { VerifyDataFileHeader(t.Data); }), ZDB_CANNOTLOADLDDRV);
}

// Works like the index cases, verifying on one fixture and repairing on another, and then repairs
// a second time to show that the first repair leaves a header it accepts itself.
TEST(FileVerify, DataRepairLines) {
  struct Case {
    const char* what;
    std::function<void(VerifyFixture&)> damage;
    Lines verifyLines;
    Lines repairLines;
    std::function<void(VerifyFixture&)> check;
  };
  const std::vector<Case> cases{
      {"Name and NAME", [](VerifyFixture& t) { t.Field(3).FieldName = "NAME"; },
       {"Invalid field name (duplicate) for field Name in table header",
        "Invalid field name (duplicate) for field NAME in table header"},
       {"Invalid field name (duplicate) for field Name in table header, error fixed"},
       [](VerifyFixture& t) {
         // The new name is made of an underscore, the field number and the old name. The later
         // field keeps its name, and repair logs a single line because the clash ends with the
         // first change.
         EXPECT_EQ(t.Field(2).FieldName, "_2Name");  // still a valid name
         EXPECT_EQ(t.Field(3).FieldName, "NAME");
         EXPECT_TRUE(t.Data.GetDescriptorsModified());
       }},
      {"blank name", [](VerifyFixture& t) { t.Field(2).FieldName = ""; },
       {"Invalid field name (blank) for field # 2 in table header"},
       {"Invalid field name (blank) for field # 2 in table header, error fixed"},
       [](VerifyFixture& t) { EXPECT_EQ(t.Field(2).FieldName, "Repaired_Fld2"); }},
      {"first character", [](VerifyFixture& t) { t.Field(2).FieldName = "9Lives"; },
       {"Invalid field name (first character) for field 9Lives in table header"},
       {"Invalid field name (first character) for field 9Lives in table header, error fixed"},
       [](VerifyFixture& t) { EXPECT_EQ(t.Field(2).FieldName, "_9Lives"); }},
      {"unknown type", [](VerifyFixture& t) { t.Field(6).DataType = 0; },
       {"Invalid field data type (Unknown) for field Notes in table header",
        "Invalid BLOB field count in table header"},
       {"Invalid field data type (Unknown) for field Notes in table header, error cannot be fixed",
        "Invalid BLOB field count in table header, error fixed"},
       [](VerifyFixture& t) {
         // the field keeps its bytes: nothing after it moves
         EXPECT_EQ(t.Data.GetRecordLength(), ComputeRecordLength(t.Data.GetFieldDescs().data(), Integer(t.Data.GetFieldDescs().size())));
         // Notes is the BLOB field, so without its type the BLOB field count in the header is off
         // as well. The count can be corrected, but the lost type cannot be worked out, and the
         // bytes of the field stay reserved.
         EXPECT_NE(t.Field(6).PhysicalSize, 0);
       }},
      {"size, default, decimals of an integer",
       [](VerifyFixture& t) {
         t.Field(1).Size = 4;
         t.Field(1).DefaultValue = "abc";
         // This value is valid for an integer and is set to show that a bad default is cleared
         // without taking the minimum along.
         t.Field(1).MinValue = "1";
         t.Field(1).Decimals = 2;
       },
       {"Invalid field length for field Id in table header", "Invalid default value for field Id in table header",
        "Invalid field decimals for field Id in table header"},
       {"Invalid field length for field Id in table header, error fixed",
        "Invalid default value for field Id in table header, error fixed",
        "Invalid field decimals for field Id in table header, error fixed"},
       [](VerifyFixture& t) {
         // Each wrong property goes back to its empty value on its own, while the sound minimum
         // stays.
         EXPECT_EQ(t.Field(1).Size, 0);
         EXPECT_EQ(t.Field(1).DefaultValue, "");
         EXPECT_EQ(t.Field(1).MinValue, "1");
         EXPECT_EQ(t.Field(1).Decimals, 0);
       }},
      {"offset and number", [](VerifyFixture& t) {
         // Two defects in one field give two lines, the offset before the number. The field is the
         // fifth in the table, so its number returns to 5.
         t.Field(5).Offset = 3;
         t.Field(5).FieldNo = 8;
       },
       {"Invalid field offset for field Qty in table header", "Invalid field number for field Qty in table header"},
       {"Invalid field offset for field Qty in table header, error fixed",
        "Invalid field number for field Qty in table header, error fixed"},
       [](VerifyFixture& t) { EXPECT_EQ(t.Field(5).FieldNo, 5); }},
      {"ten stray bytes", [](VerifyFixture& t) { t.AppendStray(t.Data, 10); },
       {"Physical records not aligned on even record size boundaries"},
       {"Physical records not aligned on even record size boundaries, error fixed"},
       [](VerifyFixture& t) { EXPECT_EQ(t.Data.GetSize(), t.Data.GetFirstBufferOffset()); }},
      {"counters",
       [](VerifyFixture& t) {
         // Three header values are wrong at once, which also fixes the order of the checks: record
         // length, next record, free list.
         t.Data.Header().SetRecordLength(8);
         t.Data.Header().SetNextRecord(4);
         t.Data.Header().SetFreeHead(-1);
       },
       {"Invalid physical record length in table header", "Physical record count not correct",
        "Invalid next free record pointer"},
       {"Invalid physical record length in table header, error fixed", "Physical record count not correct, error fixed",
        "Invalid next free record pointer, error fixed"},
       [](VerifyFixture& t) {
         // The next record is one past the number of records in the file: with none stored, 0 + 1
         // = 1.
         EXPECT_EQ(t.Data.Header().GetNextRecord(), 1);
         // The buffers have to follow the corrected record length, or records would be read with
         // the wrong size.
         EXPECT_EQ(t.Data.GetRecordLength(), t.Data.GetBufferDataSize());
       }},
  };
  for (const Case& c : cases) {
    {
      // Verification gets its own fixture and must list the defects that the repair below will
      // meet.
      VerifyFixture t;
      c.damage(t);
      EXPECT_EQ(t.RepairData(true), c.verifyLines) << c.what;
    }
    VerifyFixture t;
    c.damage(t);
    EXPECT_EQ(t.RepairData(false), c.repairLines) << c.what;
    EXPECT_TRUE(t.Data.GetHeaderModified());
    if (c.check) c.check(t);
    // a second pass finds nothing left but what cannot be fixed
    const Lines again = t.RepairData(false);
    // For a case that was mended completely the list is empty and the loop checks nothing. A line
    // about the unknown data type may come back on each pass.
    for (const String& line : again) EXPECT_NE(line.find("cannot be fixed"), String::npos) << c.what << ": " << line;
  }
}

// Takes one BLOB file through its states in order: sound, with a wrong free block pointer, with
// three defects, and repaired. The steps build on each other, so they cannot be rearranged.
TEST(FileVerify, BlobHeaderVerifyAndRepair) {
  VerifyFixture t;
  TBlobFile blob(&t.Table, t.Data, t.Registry);
  blob.FileName = t.Dir / "orders.blb";
  blob.CreateFile();
  blob.WriteHeader(true);
  VerifyBlobFileHeader(blob);
  TLogCursor log;
  EXPECT_TRUE(RepairBlobFileHeader(blob, &log, false));

  // The new file has no blocks, so a free list that starts at block 3 leads nowhere.
  blob.SetFreeBlockHead(3);
  EXPECT_EQ(EngineErrorCodeOf([&] { VerifyBlobFileHeader(blob); }), ZDB_HEADERCORRUPT);
  // Adds a wrong block count and, with the next line, 100 bytes that do not fill a block, so that
  // all three checks have something to report.
  blob.Header().SetNextBlock(3);
  t.AppendStray(blob, 100);
  EXPECT_FALSE(RepairBlobFileHeader(blob, &log, true));
  EXPECT_EQ(log.Lines, (Lines{"BLOB blocks not aligned on even block size boundaries",
                              "Physical BLOB block count not correct", "Invalid free BLOB block pointer in header"}));
  // The log only grows, so the lines of the verifying pass have to go before those of the repair
  // are compared.
  log.Lines.clear();
  // False although everything gets fixed: the result says whether defects were found, not whether
  // any are left.
  EXPECT_FALSE(RepairBlobFileHeader(blob, &log, false));
  EXPECT_EQ(log.Lines, (Lines{"BLOB blocks not aligned on even block size boundaries, error fixed",
                              "Physical BLOB block count not correct, error fixed",
                              "Invalid free BLOB block pointer in header, error fixed"}));
  // The 100 stray bytes are cut off again. The 512 bytes that remain lie before the first block,
  // which is why the physical count is 0.
  EXPECT_EQ(blob.GetSize(), 512);
  EXPECT_EQ(blob.GetFreeBlockHead(), 0);
  EXPECT_EQ(blob.GetPhysicalCount(), 0);
  // Throws if the repair left anything behind.
  VerifyBlobFileHeader(blob);
}

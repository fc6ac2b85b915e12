// Restructuring a table: the least work for each kind of change, the data-lost
// questions of a rewrite, and the files a rewrite leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "engine/core/EngineError.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/cursor/tests/EditFixture.h"
#include "platform/os/testsupport/FileFaults.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

// Alters a small "items" table and checks what each kind of change costs, asks and leaves behind.
// The fixture stores three records; the tests build a changed table definition, pass it to Alter,
// and compare records, folder listings and the logged data-lost questions with what they expect.
// Lost is shared by all Alter calls of a test and also picks the next scripted answer, so a test
// that alters twice clears it in between.
constexpr Integer kMemo = 5;

struct TLostCall {
  // The tests see 1 for a record that violates a unique index, 3 for a value in a dropped field
  // and 4 for a value that fails to convert.
  Byte Cause;
  // Name of the field or index the question is about, as "Note" or "OneName".
  String Context;
  // Lets EXPECT_EQ compare whole lists of calls, so number, order and content are checked at once.
  bool operator==(const TLostCall&) const = default;
};

// Each test starts from the three records the constructor stores, and reopens the table after a
// change to read what was really kept.
class CursorRestructureTest : public EditFixture {
 protected:
  CursorRestructureTest() {
    TDataCursor* c = Open();
    // The values are picked for the tests below: "12" converts to an integer while "x" and "y" do
    // not, and all three records share "bob", so a unique index over that field finds two
    // violators.
    for (auto [code, qty, note] : {std::tuple<const char*, Integer, const char*>{"a", 1, "12"},
                                   {"b", 2, "x"}, {"c", 3, "y"}}) {
      std::vector<Byte> r = Item(*c, code, qty, "bob");
      PutStringField(*c->GetFieldDescByIndex(6), r.data(), note, 0);
      if (std::string(code) == "b") {
        Integer size = 0;
        // Only "b" gets a memo, which lets later tests see whether a blob follows its record
        // through a rewrite, or is released with it.
        c->OpenBlob(kMemo, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
        c->PutBlob(kMemo, r.data(), false, 5, "hello", 0);
      }
      Append(*c, r);
      c->FreeAllBlobs(true, false);
    }
    c->CloseCursor(true);
  }

  // Alters "items"; the answers go to the data-lost callback in order (the last one repeats).
  void Alter(const TTableCreateParams& p, bool noBackup = false, std::vector<std::pair<bool, bool>> answers = {}) {
    TDataCursor* c = Cursor("items");
    // The answers are captured by copy because nothing here takes the callback off the cursor once
    // Alter has returned.
    c->SetDataLostEvent(nullptr, [this, answers](TObject*, Byte cause, const String& context, bool& go, bool& stop) {
      Lost.push_back({cause, context});
      // Lost already holds the current call, hence the minus one: with two answers, the third
      // question gives min(3, 2) - 1 = 1, the last answer again. With no answers, both flags stay
      // as the engine passed them in.
      if (!answers.empty()) std::tie(go, stop) = answers[std::min(Lost.size(), answers.size()) - 1];
    });
    c->AlterTable(p, true, true, noBackup, nullptr, {}, {}, -1);
  }

  // Physical number, RecordID and bytes of every record.
  std::vector<std::vector<Byte>> Records() {
    TDataCursor* c = Open();
    std::vector<std::vector<Byte>> all;
    // Physical numbers start at 1, so the count itself is the last one read.
    for (Integer n = 1; n <= c->GetPhysicalRecordCount(); ++n) all.push_back(Stored(*c, n));
    c->CloseCursor(true);
    return all;
  }

  // The rollback journal stays beside a table a shared writer opened, and goes when an
  // exclusive one closes it: not part of what a restructure keeps or leaves.
  std::vector<String> TableFiles() {
    std::vector<String> files = FolderListing(Folder.Path());
    // The size test comes first because on a shorter name size() - 4 would wrap around and compare
    // would throw.
    files.erase(std::remove_if(files.begin(), files.end(), [](const String& f) { return f.size() >= 4 && f.compare(f.size() - 4, 4, ".rbj") == 0; }),
                files.end());
    return files;
  }

  bool HasFile(const char* extension) { return OsFileExists(Folder / (std::string("items") + extension)); }

  std::vector<TLostCall> Lost;
};

// Backups are not declined here, yet the file list must stay the same: a change of names and texts
// alone makes none.
TEST_P(CursorRestructureTest, DescriptionOnlyChangeCopiesNoRecord) {
  const auto before = Records();
  const std::vector<String> files = TableFiles();
  TTableCreateParams p = ItemsDefinition();
  p.Fields[5].Description = "remarks";
  p.Fields[5].FieldName = "Remark";
  p.Description = "stock items";
  Alter(p);
  EXPECT_EQ(Records(), before);
  EXPECT_EQ(TableFiles(), files);
  TDataCursor* c = Open();
  EXPECT_EQ(c->GetFieldDescByIndex(6)->FieldName, "Remark");
  EXPECT_EQ(c->GetFieldDescByIndex(6)->Description, "remarks");
  EXPECT_EQ(c->GetDescription(), "stock items");
  c->CloseCursor(true);
}

// A change of names and texts is written in place: a write that fails at any point of it
// leaves the old definition on disk, and in the open table, whose close then writes nothing.
CURSOR_LOCAL_TEST(CursorRestructureTest, AFailedInPlaceChangeKeepsTheOldDefinition) {
  TTableCreateParams p = ItemsDefinition();
  p.Fields[5].FieldName = "Remark";
  p.Description = "stock items";
  auto definition = [&] {
    TDataCursor* c = Open();
    const std::string seen = c->GetFieldDescByIndex(6)->FieldName + "|" + c->GetDescription();
    c->CloseCursor(true);
    return seen;
  };
  const std::string before = definition();
  uint64_t writes = 0;
  {
    // The same change on a copy counts the writes it makes.
    Cursor("spare")->CreateTable(ItemsDefinition(), nullptr, {}, {}, false);
    // Set up after the table is created, so that only the writes of the change are counted.
    FileFaults counting(Folder.Path());
    TDataCursor* spare = Cursor("spare");
    spare->AlterTable(p, true, true, false, nullptr, {}, {}, -1);
    writes = counting.Writes();
  }
  // With a count of zero the loop below would run no pass and the test would prove nothing.
  ASSERT_GT(writes, 0u);
  for (uint64_t at = 1; at <= writes; ++at) {
    SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(writes) + " fails");
    bool failed = false;
    {
      // The fault lives only in this block, so the definition is read back afterwards with writes
      // working again.
      FileFaults fault(Folder.Path(), FileFaults::Kind::Write, at);
      try {
        Alter(p);
      } catch (const EZDBEngineError&) {
        failed = true;
      }
      // Shows that the count taken on the copy fits "items" too; a change with fewer writes would
      // never reach the failing one.
      EXPECT_TRUE(fault.Fired());
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(definition(), before);
  }
  // After all those failures the same change still goes through on the same table.
  Alter(p);
  EXPECT_EQ(definition(), "Remark|stock items");
}

TEST_P(CursorRestructureTest, AddingAnIndexRebuildsOnlyThatIndex) {
  std::vector<Integer> roots;
  {
    TDataCursor* c = Open();
    for (Integer slot = 0; slot <= 3; ++slot) roots.push_back(c->GetTable()->GetIndexRootPage(slot));
    c->CloseCursor(true);
  }
  const auto before = Records();
  TTableCreateParams p = ItemsDefinition();
  p.Indexes.push_back(MakeIndex("ByNote", {6}));
  // The count goes up together with the added index, from three secondary indexes to four.
  p.SecondaryCount = 4;
  Alter(p, true);
  EXPECT_EQ(Records(), before);
  EXPECT_FALSE(HasFile(".ibk"));
  TDataCursor* c = Open();
  // The roots of the four old indexes must not have moved; the new one takes the slot after them.
  for (Integer slot = 0; slot <= 3; ++slot) EXPECT_EQ(c->GetTable()->GetIndexRootPage(slot), roots[size_t(slot)]);
  c->SetIndexName("ByNote");
  std::vector<Byte> r(c->GetRecordSize(), 0);
  std::vector<String> codes;
  c->SetToBegin();
  while (c->GetNextRecord(r.data()) == 0) codes.push_back(CodeOf(*c, r.data()));
  EXPECT_EQ(codes, (std::vector<String>{"a", "b", "c"}));  // "12" < "x" < "y"
  c->CloseCursor(true);
  EXPECT_TRUE(Cursor("items")->RepairTable({.VerifyOnly = true}));
  EXPECT_TRUE(Lost.empty());
}

TEST_P(CursorRestructureTest, StringToIntegerReportsEachFailureUntilStopAsking) {
  TTableCreateParams p = ItemsDefinition();
  p.Fields[5] = MakeField(6, "Note", FIELD_TYPE_INTEGER);
  Alter(p, false, {{true, false}});
  // "12" converts silently; "x" and "y" raise one question each, because the answer is to go on
  // but keep asking.
  EXPECT_EQ(Lost, (std::vector<TLostCall>{{4, "Note"}, {4, "Note"}}));
  EXPECT_TRUE(HasFile(".dbk") && HasFile(".ibk") && HasFile(".bbk"));
  TDataCursor* c = Open();
  EXPECT_EQ(c->GetTableRecordCount(), 3);
  const TFieldDesc& note = *c->GetFieldDescByIndex(6);
  const auto first = Seek(*c, "a");
  EXPECT_EQ(GetIntegerField(note, first.data()), 12);
  // A value that could not be converted ends up null, and its record stays.
  EXPECT_TRUE(IsFieldNull(note, Seek(*c, "b").data()));
  EXPECT_EQ(IdOf(*c, Seek(*c, "c").data()), 3);
  // The memo came along.
  std::vector<Byte> b = Seek(*c, "b");
  Integer size = 0;
  c->OpenBlob(kMemo, b.data(), false, size, false, false, 0);
  EXPECT_EQ(size, 5);
  c->FreeBlob(kMemo, b.data(), false, false);
  c->CloseCursor(true);
  EXPECT_TRUE(Cursor("items")->RepairTable({.VerifyOnly = true}));

  Lost.clear();
  Alter(ItemsDefinition(), true, {{true, true}});
  EXPECT_EQ(Lost.size(), 0u);  // integers convert back to strings
}

TEST_P(CursorRestructureTest, StopAskingSilencesTheRest) {
  TTableCreateParams p = ItemsDefinition();
  p.Fields[5] = MakeField(6, "Note", FIELD_TYPE_INTEGER);
  Alter(p, true, {{true, true}});
  // "y" fails to convert as well, but the answer to "x" also said to stop asking.
  EXPECT_EQ(Lost, (std::vector<TLostCall>{{4, "Note"}}));
  EXPECT_FALSE(HasFile(".dbk") || HasFile(".ibk") || HasFile(".bbk"));
}

TEST_P(CursorRestructureTest, DroppingAFieldReportsEveryRecord) {
  TTableCreateParams p = ItemsDefinition();
  p.Fields.pop_back();
  Alter(p, true, {{true, false}});
  EXPECT_EQ(Lost, (std::vector<TLostCall>{{3, "Note"}, {3, "Note"}, {3, "Note"}}));
  TDataCursor* c = Open();
  EXPECT_EQ(c->GetFieldCount(), 5);
  EXPECT_EQ(c->GetTableRecordCount(), 3);
  c->CloseCursor(true);
}

TEST_P(CursorRestructureTest, GivenUpRewriteLeavesOldFilesAndNoBackups) {
  const auto before = Records();
  const std::vector<String> files = TableFiles();
  TTableCreateParams p = ItemsDefinition();
  p.Fields.pop_back();
  // Refusing the first question ends the rewrite without an exception, and although backups were
  // allowed none may remain.
  Alter(p, false, {{false, false}});
  EXPECT_EQ(Lost.size(), 1u);
  EXPECT_EQ(TableFiles(), files);
  EXPECT_EQ(Records(), before);
}

TEST_P(CursorRestructureTest, UniqueIndexOverDuplicatesAsksPerViolator) {
  TTableCreateParams p = ItemsDefinition();
  p.Indexes.push_back(MakeIndex("OneName", {4}, true));
  p.SecondaryCount = 4;
  const auto before = Records();
  // "a" is the first "bob", so the question comes at the next record; refusing it drops the new
  // index and keeps all records.
  Alter(p, false, {{false, false}});
  EXPECT_EQ(Lost, (std::vector<TLostCall>{{1, "OneName"}}));
  EXPECT_EQ(Records(), before);
  EXPECT_FALSE(HasFile(".ibk"));
  TDataCursor* c = Open();
  EXPECT_EQ(c->GetIndexCount(), 3);
  c->CloseCursor(true);
  EXPECT_TRUE(Cursor("items")->RepairTable({.VerifyOnly = true}));

  Lost.clear();
  // Now the violators are given up: "b" and "c" raise one question each and are removed, which
  // leaves one record.
  Alter(p, false, {{true, false}});
  EXPECT_EQ(Lost, (std::vector<TLostCall>{{1, "OneName"}, {1, "OneName"}}));
  EXPECT_TRUE(HasFile(".ibk"));
  c = Open();
  EXPECT_EQ(c->GetIndexCount(), 4);
  EXPECT_EQ(c->GetTableRecordCount(), 1);
  c->CloseCursor(true);
  EXPECT_TRUE(Cursor("items")->RepairTable({.VerifyOnly = true}));  // the removed record let go of its memo
}

TEST_P(CursorRestructureTest, IndexDescChangedComparesKeysNotNames) {
  TDataCursor* c = Open();
  const std::vector<TFieldDesc> fields = c->GetFieldDescs();
  TIndexDesc byCode = c->GetIndexDesc(1);
  TIndexDesc renamed = byCode;
  renamed.IndexName = "Other";
  EXPECT_FALSE(c->IndexDescChanged(byCode, renamed, fields));
  TIndexDesc descending = byCode;
  descending.FieldDescending[0] = true;
  EXPECT_TRUE(c->IndexDescChanged(byCode, descending, fields));
  TIndexDesc missing = byCode;
  // The table has six fields, so number 9 matches none and the comparison throws instead of
  // reporting a difference.
  missing.FieldNumbers[0] = 9;
  EXPECT_THROW(c->IndexDescChanged(byCode, missing, fields), EZDBEngineError);
  c->CloseCursor(true);

  TFieldDesc a = MakeField(1, "Id", FIELD_TYPE_INTEGER);
  TFieldDesc b = a;
  b.FieldName = "Other";
  b.Description = "x";
  EXPECT_FALSE(TDataCursor::FieldDescChanged(a, b));
  b.DefaultValue = "1";
  EXPECT_TRUE(TDataCursor::FieldDescChanged(a, b));
  // Starts again from the unchanged field, so that the subtype alone accounts for the next
  // difference.
  b = a;
  b.SubType = FIELD_SUBTYPE_AUTOINC;
  EXPECT_TRUE(TDataCursor::FieldDescChanged(a, b));
}

}  // namespace

namespace {

TEST_P(CursorRestructureTest, InMemoryRewriteLeavesNoBackups) {
  TDataDirectory* memory = Session->OpenDataDirectory("Memory", "", false, false, false);
  auto* c = new TDataCursor(memory, false);
  c->SetTableName("restructured");
  ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  c->CreateTable(ItemsDefinition(), nullptr, {}, {}, true);
  c->OpenCursor();
  Append(*c, Item(*c, "m", 5, "max"));
  c->CloseCursor(true);

  TTableCreateParams p = ItemsDefinition();
  p.Fields.pop_back();
  // Backups are not declined here either, but a table in memory must not get any.
  c->AlterTable(p, false, false, false, nullptr, {}, {}, -1);
  TStringList names;
  FileRegistry().ListFiles(true, "*", names, true);
  bool seen = false;
  for (Integer i = 0; i < names.Count(); ++i) {
    const String name = LowerCase(names[i]);
    // Proves the listing does contain this table; on an empty listing the extension checks would
    // pass without looking at anything.
    seen = seen || name.find("restructured.dat") != String::npos;
    for (const char* ext : {".dbk", ".ibk", ".bbk"}) EXPECT_EQ(name.find(ext), String::npos) << name;
  }
  EXPECT_TRUE(seen);
  c->OpenCursor();
  EXPECT_EQ(c->GetFieldCount(), 5);
  EXPECT_EQ(c->GetTableRecordCount(), 1);
  c->CloseCursor(true);
  c->DeleteTable();
}

}  // namespace

CURSOR_TEST_MODES(CursorRestructureTest);

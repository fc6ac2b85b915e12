// Choosing, adding and removing the indexes of a real table.
#include <gtest/gtest.h>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/tests/CursorNavFixture.h"
#include "engine/cursor/testsupport/CursorOptions.h"
#include "platform/os/OsFileSystem.h"

namespace {

// Builds, chooses and deletes indexes on small tables and checks what the cursor then lists,
// counts and reports. A test adds a few rows, changes the indexes and walks the table in one or
// more orders, so a row dropped by a unique build can be seen to be gone from the older indexes
// too. Adding an index needs an exclusive cursor, and that option has to be set before the cursor
// opens. Index 0 stands for the primary order and is left out of the index count.
class CursorIndexesTest : public CursorNavFixture {
 protected:
  TDataCursor* ExclusiveCursor() {
    TDataCursor* c = NewCursor(false);
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    c->OpenCursor();
    return c;
  }
  static TIndexDesc NameIndex(const char* name, bool unique) {
    TIndexDesc d;
    d.IndexName = name;
    d.Unique = unique;
    d.FieldNumbers[0] = 2;
    return d;
  }
  // Lists the names in the order of the current index, so the caller chooses the index first. The
  // loop ends at the first nonzero result, so an error code shows up as a list that is too short.
  std::vector<String> Names(TDataCursor& c) {
    std::vector<String> names;
    std::vector<Byte> r(c.GetRecordSize(), 0);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) names.push_back(GetStringField(*c.GetTable()->GetFieldDesc(2), r.data()));
    return names;
  }
};

// Rows 3 and 4 repeat the names of rows 1 and 2, so the build asks twice and, told to continue,
// removes both. Rows 1, 2 and 5 stay: the first holder of a name wins.
TEST_F(CursorIndexesTest, UniqueIndexOverDuplicatesKeepsTheFirstOfEachGroupWhenTheCallbackContinues) {
  TDataCursor* c = ExclusiveCursor();
  AddRow(*c, 1, "b");
  AddRow(*c, 2, "a");
  AddRow(*c, 3, "b");
  AddRow(*c, 4, "a");
  AddRow(*c, 5, "c");
  std::vector<std::pair<Byte, String>> asked;
  c->SetDataLostEvent(nullptr, [&](TObject*, Byte cause, const String& text, bool& cont, bool&) {
    asked.emplace_back(cause, text);
    cont = true;
  });
  std::vector<Word> progress;
  c->SetProgressEvent(nullptr, [&](TObject*, Word p) { progress.push_back(p); });
  c->AddSecondaryIndex(NameIndex("ByName", true), {.DataLost = true, .Progress = true});
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, 1);
  EXPECT_NE(asked[0].second.find("9729"), String::npos);
  EXPECT_EQ(c->GetIndexCount(), 2);
  EXPECT_EQ(c->GetTableRecordCount(), 3);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  c->SetIndexName("ByName");
  EXPECT_EQ(Names(*c), (std::vector<String>{"a", "b", "c"}));
  c->SetIndexNumber(1);
  std::vector<Integer> ids = Walk(*c);
  EXPECT_EQ(ids, (std::vector<Integer>{1, 2, 5}));  // the removed rows left the other indexes too
  c->SetIndexNumber(0);
  EXPECT_EQ(Walk(*c).size(), 3u);
}

// A unique build learns its violators from its sorted keys: what the callbacks hear, and in which
// order, is still what a build taking the records in file order tells.
TEST_F(CursorIndexesTest, ViolatorsAndProgressAreToldInFileOrder) {
  // In Heard, P10 is a progress report of 10 and L is a call of the data-lost handler.
  struct TCase {
    const char* Name;
    Integer StopAt;        // the question answered with continue cleared (0: none)
    bool StopAsking;       // the first answer also sets stop asking
    bool Asked;            // a data-lost handler is set
    std::vector<String> Heard;
    Integer RecordsLeft;
    bool Built;
  };
  // Ten records make each one worth 10 in the progress reports. Record 3 is the first violator, so
  // its L falls between P20 and P30. Stopping at the second question keeps record 6 but not record
  // 3, which leaves 10 - 1 = 9. Once asking has stopped, records 6 and 8 go without an L, which
  // leaves 10 - 3 = 7. A build that is given up jumps straight to P100.
  const std::vector<TCase> cases = {
      {"continue", 0, false, true,
       {"P10", "P20", "L", "P30", "P40", "P50", "L", "P60", "P70", "L", "P80", "P90", "P100"}, 7, true},
      {"stop at the second", 2, false, true, {"P10", "P20", "L", "P30", "P40", "P50", "L", "P60", "P100"}, 9,
       false},
      {"stop asking", 0, true, true, {"P10", "P20", "L", "P30", "P40", "P50", "P60", "P70", "P80", "P90", "P100"},
       7, true},
      {"nobody asked", 0, false, false, {"P10", "P20", "P30", "P100"}, 10, false},
  };
  Integer tables = 0;
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    const String table = "case" + IntToStr(++tables);
    Dir->CloseTable(Dir->CreateTable(table, "", false, false, CursorTableParams()));
    // Returns the cursor unopened: the build opens it itself, while the verification at the end
    // calls RepairTable without opening.
    auto exclusive = [&] {
      auto* c = new TDataCursor(Dir, false);
      c->SetTableName(table);
      ChangeOpenOptions(*c, [](TCursorOpenOptions& o) { o.Exclusive = true; });
      return c;
    };
    TDataCursor* c = exclusive();
    c->OpenCursor();
    // Records 3 and 8 repeat record 1's name, record 6 record 2's.
    const char* names[] = {"b", "a", "b", "c", "d", "a", "e", "b", "f", "g"};
    for (Integer i = 0; i < 10; ++i) AddRow(*c, i + 1, names[i]);
    std::vector<String> heard;
    Integer questions = 0;
    if (k.Asked)
      c->SetDataLostEvent(nullptr, [&](TObject*, Byte cause, const String&, bool& cont, bool& stopAsking) {
        EXPECT_EQ(cause, 1);
        heard.push_back("L");
        ++questions;
        // The count was just raised, so the first question is 1. With StopAt 2 the first answer
        // continues and the second refuses; 0 matches no question.
        cont = questions != k.StopAt;
        stopAsking = k.StopAsking;
      });
    c->SetProgressEvent(nullptr, [&](TObject*, Word p) { heard.push_back("P" + IntToStr(p)); });
    const Word code = EngineErrorCodeOf([&] { c->AddSecondaryIndex(NameIndex("U", true), {.DataLost = true}); });
    // A handler that refuses to continue causes no error: the call returns normally although no
    // index was built. The key violation is raised when there was no handler to ask.
    EXPECT_EQ(code, k.Asked ? 0 : ZDB_KEYVIOL);
    EXPECT_EQ(heard, k.Heard);
    EXPECT_EQ(c->GetTableRecordCount(), k.RecordsLeft);
    EXPECT_EQ(c->GetIndexCount(), k.Built ? 2 : 1);
    if (k.Built) {
      c->SetIndexName("U");
      EXPECT_EQ(Names(*c), (std::vector<String>{"a", "b", "c", "d", "e", "f", "g"}));
      EXPECT_EQ(Walk(*c), (std::vector<Integer>{2, 1, 4, 5, 7, 9, 10}));
    }
    c->CloseCursor(true);
    EXPECT_TRUE(exclusive()->RepairTable({.VerifyOnly = true}));
  }
}

// Shared access, a key that is too wide and an unanswered duplicate are refused in turn, and the
// counts and the walk must then be as before. The same unique index is built once violators may be
// removed.
TEST_F(CursorIndexesTest, RefusalsComeBeforeAnyChange) {
  TDataCursor* shared = NewCursor();
  EXPECT_EQ(EngineErrorCodeOf([&] { shared->AddSecondaryIndex(NameIndex("N", false)); }), ZDB_NEEDEXCLACCESS);
  shared->CloseCursor(true);
  TDataCursor* c = ExclusiveCursor();
  AddRow(*c, 1, "a");
  AddRow(*c, 2, "a");
  TIndexDesc wide = NameIndex("Wide", false);
  // The key comes to 352 bytes, while the limit works out to 1011 / 3 = 337.
  for (Integer i = 0; i < 16; ++i) wide.FieldNumbers[size_t(i)] = 2;  // 16 x 22 bytes > (1024 - 13) / 3
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->AddSecondaryIndex(wide); }, &error), ZDB_INVALIDKEY);
  EXPECT_EQ(error.ContextIndex, "Wide");
  // A violation nobody is asked about gives the build up and says so.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->AddSecondaryIndex(NameIndex("U", true)); }), ZDB_KEYVIOL);
  EXPECT_EQ(c->GetIndexCount(), 1);
  EXPECT_EQ(c->GetTableRecordCount(), 2);
  EXPECT_EQ(Walk(*c).size(), 2u);
  // Removing violators silently.
  c->AddSecondaryIndex(NameIndex("U", true), {.RemoveViolators = true});
  EXPECT_EQ(c->GetTableRecordCount(), 1);
  // The new index follows directly on index 1: the refused attempts used up no number.
  EXPECT_TRUE(c->IsUniqueIndex(2));
}

// With 600 distinct names, a build that wrote its tree before finding the duplicate would show in
// the page count. Once the offending row is deleted the same index can be built, so the failed
// attempt left nothing in its way.
TEST_F(CursorIndexesTest, AGivenUpBuildLeavesNoPagesAndASoundTable) {
  TDataCursor* c = ExclusiveCursor();
  // Distinct names over many pages, then a duplicate: its sorted keys give the build up before
  // the tree takes a page.
  for (Integer i = 1; i <= 600; ++i) AddRow(*c, i, "n" + IntToStr(100000 + i));
  AddRow(*c, 601, "n100001");
  TIndexFile& file = *c->GetTable()->GetIndexFile();
  const Integer pagesBefore = file.GetPhysicalCount();
  EXPECT_EQ(EngineErrorCodeOf([&] { c->AddSecondaryIndex(NameIndex("U", true)); }), ZDB_KEYVIOL);
  EXPECT_EQ(c->GetIndexCount(), 1);
  EXPECT_EQ(Walk(*c).size(), 601u);
  EXPECT_EQ(file.GetPhysicalCount(), pagesBefore);
  // The free list has to be empty as well, because pages taken and then released would be found
  // there.
  EXPECT_EQ(file.GetFreePageHead(), 0);
  EXPECT_FALSE(OsFileExists(Folder / "people.ibk"));
  DeleteRow(*c, 601);
  c->AddSecondaryIndex(NameIndex("U", true));
  EXPECT_EQ(c->GetIndexCount(), 2);
  c->SetIndexName("U");
  EXPECT_EQ(Names(*c).size(), 600u);
  c->CloseCursor(true);
  TDataCursor* check = NewCursor(false);
  ChangeOpenOptions(*check, [](TCursorOpenOptions& o) { o.Exclusive = true; });
  EXPECT_TRUE(check->RepairTable({.VerifyOnly = true}));
}

// Id 2 goes in first so that the walks tell the orders apart: the index on ids gives 1, 2 and
// physical order gives 2, 1.
TEST_F(CursorIndexesTest, ChoosingByNameAndNumber) {
  TDataCursor* c = NewCursor();
  AddRow(*c, 2, "x");
  AddRow(*c, 1, "y");
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SetIndexName("Nope"); }), ZDB_INVALIDINDEXNAME);
  c->SetIndexName("ById");
  EXPECT_EQ(c->GetIndexNumber(), 1);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{1, 2}));
  std::vector<Byte> r(c->GetRecordSize(), 0);
  // Stands on a record before the same index is chosen again, so that the ordinal can show whether
  // the position was kept.
  c->SetToBegin();
  c->GetNextRecord(r.data());
  const Integer ordinal = c->GetOrdinal();
  c->SetIndexName("BYID");  // the current index in other letter case: nothing happens
  EXPECT_EQ(c->GetOrdinal(), ordinal);
  c->SetIndexNumber(PhysicalOrderIndex);
  EXPECT_TRUE(c->GetBitmapView());
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{2, 1}));
  c->SetIndexName("");
  EXPECT_EQ(c->GetIndexNumber(), 0);
}

// Index 0 can be walked with or without a primary index. Without one it lists by RecordID, here
// the order of insertion 3, 1, 2; with one on the id it lists 1, 2, 3. A second primary index is
// refused while the first exists, so replacing it takes a delete first.
TEST_F(CursorIndexesTest, PrimaryIndexAddedAndDeletedAgain) {
  TDataCursor* c = ExclusiveCursor();
  AddRow(*c, 3, "c");
  AddRow(*c, 1, "a");
  AddRow(*c, 2, "b");
  TIndexDesc primary;
  primary.FieldNumbers[0] = 1;
  c->AddPrimaryIndex(primary);
  EXPECT_FALSE(c->IsDefaultPrimaryIndex());
  c->SetIndexNumber(0);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{1, 2, 3}));
  EXPECT_EQ(EngineErrorCodeOf([&] { c->AddPrimaryIndex(primary); }), ZDB_PRIMARYKEYREDEFINE);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->DeleteIndex("Missing"); }), ZDB_INVALIDINDEXNAME);
  c->DeleteIndex("");
  EXPECT_TRUE(c->IsDefaultPrimaryIndex());
  EXPECT_EQ(c->GetIndexNumber(), 0);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{3, 1, 2}));  // RecordID order again
  // The name is found in spite of its letter case and the spaces around it.
  c->DeleteIndex(" byid ");
  EXPECT_EQ(c->GetIndexCount(), 0);
  c->AddSecondaryIndex(NameIndex("ByName", false));
  c->DeleteAllIndexes();
  EXPECT_EQ(c->GetIndexCount(), 0);
  EXPECT_EQ(c->GetTableRecordCount(), 3);
  EXPECT_EQ(Walk(*c).size(), 3u);
}

// The key length is changed in place through the reference, so the descriptor contradicts its own
// fields and choosing the index has to raise ZDB_INDEXCORRUPT.
TEST_F(CursorIndexesTest, AnUnusableDescriptorIsAnErrorNotPhysicalOrder) {
  TDataCursor* c = ExclusiveCursor();
  AddRow(*c, 2, "b");
  AddRow(*c, 1, "a");
  c->AddSecondaryIndex(NameIndex("ByName", false), {.DataLost = true, .Progress = true});
  // The stored key length no longer holds the key's fields.
  c->GetTable()->GetIndexFile()->GetIndexDescRef(1).KeyLength = 3;
  // Moves to index 0 first, so that the next call is a real change of index and not a repeat of
  // the current one.
  c->SetIndexNumber(0);
  try {
    c->SetIndexNumber(1);
    FAIL() << "selected a broken index";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_INDEXCORRUPT);
  }
}

// Dropping a duplicate row has to take along what hangs on it: its BLOB blocks and its words in
// the text index. Rows 3 and 4 are the violators. The test inserts the words itself, key by key,
// so it knows exactly which keys have to disappear.
TEST_F(CursorIndexesTest, RemovedViolatorsLeaveNoBlobsOrWordsBehind) {
  TDataCursor* c = ExclusiveCursor();
  TDataTable& t = *c->GetTable();
  TIndexDesc text = t.GetIndexDesc(TextIndexSlot);
  text.FieldCount = 2;
  text.FieldNumbers[0] = 2;
  text.FieldNumbers[1] = 6;
  t.SetIndexDesc(TextIndexSlot, text);
  struct TRow {
    Integer Id;
    const char* Name;
    std::vector<String> Notes;
  };
  const std::vector<TRow> rows = {{1, "b", {"alpha", "beta"}}, {2, "a", {"gamma"}}, {3, "b", {"delta", "epsilon"}},
                                  {4, "a", {"zeta"}}, {5, "c", {}}};
  std::vector<Integer> numbers;
  std::vector<Integer> recordIds;
  for (const TRow& row : rows) {
    String notes;
    for (const String& w : row.Notes) notes += (notes.empty() ? "" : " ") + w;
    const Integer n = AddRow(*c, row.Id, row.Name, notes);
    numbers.push_back(n);
    TBuffer* b = nullptr;
    ASSERT_TRUE(c->ReadRecord(n, BufferDirectionNone, false, b, false));
    const Integer recordId = GetRecordID(b->GetDataPtr());
    c->ReleaseRecord(b);
    recordIds.push_back(recordId);
    // The words as the text index holds them.
    c->SelectIndex(TextIndexSlot);
    // The tree works on the index the cursor has selected, hence the selection just before and the
    // return to index 0 before the next row is added.
    TIndexTree tree(*c, *t.GetIndexFile(), c);
    std::vector<Byte> key(size_t(KeyBufferSize), 0);
    c->GetKeys().BuildTextKey(2, row.Name, recordId, key.data());
    tree.InsertKey(key.data(), n);
    for (const String& w : row.Notes) {
      c->GetKeys().BuildTextKey(6, w, recordId, key.data());
      tree.InsertKey(key.data(), n);
    }
    c->SelectIndex(0);
  }
  // Record 3's BLOB as a reader that saw it before the index was added holds it.
  TBuffer* b = nullptr;
  ASSERT_TRUE(c->ReadRecord(numbers[2], BufferDirectionNone, false, b, false));
  const TFieldDesc& notes = *t.GetFieldDesc(6);
  // Both values are copied out now, because the build removes the record that holds them.
  const Integer staleFirst = GetBlobFirstBlock(notes, b->GetDataPtr());
  const Integer staleId = GetBlobFieldId(notes, b->GetDataPtr());
  c->ReleaseRecord(b);

  c->SetDataLostEvent(nullptr, [](TObject*, Byte, const String&, bool& cont, bool&) { cont = true; });
  c->AddSecondaryIndex(NameIndex("ByName", true), {.DataLost = true, .Progress = true});
  ASSERT_EQ(c->GetTableRecordCount(), 3);

  // The freed blocks no longer carry the identifier the stale reader trusts.
  TBlock* block = nullptr;
  ASSERT_TRUE(t.GetBlobFile()->FetchBlock(nullptr, staleFirst, BufferDirectionNone, block));
  EXPECT_NE(block->GetBlobId(), staleId);
  t.GetBlobFile()->ReleaseBuffer(block);

  // Only the kept records' words remain, and every tree verifies.
  c->SelectIndex(TextIndexSlot);
  TIndexTree textTree(*c, *t.GetIndexFile(), c);
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool kept = rows[i].Id == 1 || rows[i].Id == 2 || rows[i].Id == 5;
    // A kept row has one key for its name and one for each note: row 1 has 3 and row 5 has 1.
    EXPECT_EQ(textTree.CollectRecordKeys(numbers[i]).size(), kept ? 1 + rows[i].Notes.size() : 0u) << rows[i].Id;
  }
  EXPECT_TRUE(textTree.CheckSubtree(t.GetIndexRootPage(TextIndexSlot), nullptr, 0));
  // The loop includes the count itself because slot 0 is not counted: with two indexes it checks
  // slots 0, 1 and 2.
  for (Integer slot = 0; slot <= t.GetIndexCount(); ++slot) {
    c->SelectIndex(slot);
    TIndexTree tree(*c, *t.GetIndexFile(), c);
    EXPECT_TRUE(tree.CheckSubtree(t.GetIndexRootPage(slot), nullptr, 3)) << slot;
  }
  c->SelectIndex(0);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{1, 2, 5}));
}

}  // namespace

// Rebuilding a table in index order and copying a cursor's records into new tables.
#include <gtest/gtest.h>

#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/tests/CursorNavFixture.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/TableSwap.h"
#include "platform/rtl/Strings.h"
#include "engine/cursor/testsupport/CursorOptions.h"
#include "engine/core/storage/StorageSeams.h"

namespace {

// Checks rebuilding a table in index order and copying a cursor's visible records into new tables
// by comparing what is stored before and after. The rebuild tests start from a filled cursor that
// is closed and marked exclusive, since the rebuild refuses an open or shared one. Results are
// read back through a second cursor that walks the records in physical order, and through the
// folder listing, which shows the backup files. Pairing each id with its RecordID lets a test tell
// a record that moved from one that was renumbered.
class CursorOptimizeTest : public CursorNavFixture {
 protected:
  // A closed, exclusive cursor on "people" with rows of the given ids.
  TDataCursor* Filled(std::initializer_list<Integer> ids) {
    TDataCursor* c = NewCursor();
    // Only id 2 gets memo text. Its 8 characters are what the rebuild test later expects as the
    // blob size.
    for (Integer id : ids) AddRow(*c, id, "n" + IntToStr(id), id == 2 ? "memo two" : "");
    c->CloseCursor(false);
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    return c;
  }

  // Ids and RecordIDs of a table in physical order.
  std::vector<std::pair<Integer, Integer>> Physical(const String& table) {
    auto* c = new TDataCursor(Dir, false);
    c->SetTableName(table);
    c->OpenCursor();
    // Without this the rows could come back in key order, which would hide whether the rebuild
    // moved anything.
    c->SelectIndex(PhysicalOrderIndex);
    c->Resync();
    std::vector<std::pair<Integer, Integer>> rows;
    // The buffer is sized after the open, from the record size the opened cursor reports.
    std::vector<Byte> r(c->GetRecordSize(), 0);
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) rows.emplace_back(IdOf(*c, r), TDataCursor::GetRecordID(r.data()));
    delete c;
    return rows;
  }

  bool Exists(const String& file) {
    const auto names = FolderListing(Folder.Path());
    return std::find(names.begin(), names.end(), file) != names.end();
  }
};

CURSOR_LOCAL_TEST(CursorOptimizeTest, OptimiseLaysRecordsOutInIndexOrderAndKeepsBackups) {
  TDataCursor* c = Filled({30, 10, 2, 20});
  const auto before = Physical("people");
  std::vector<Word> progress;
  c->SetProgressEvent(nullptr, [&](TObject*, Word p) { progress.push_back(p); });
  // The first flag turns backups off, so false here must leave the three backup files checked
  // below.
  c->OptimizeTable("ById", false, false);
  const auto after = Physical("people");
  ASSERT_EQ(after.size(), 4u);
  std::vector<Integer> ids;
  for (auto& [id, recordId] : after) ids.push_back(id);
  // The rows went in as 30, 10, 2, 20, so a table that was not reordered would fail here.
  EXPECT_EQ(ids, (std::vector<Integer>{2, 10, 20, 30}));
  // Each record keeps its RecordID.
  for (auto& row : before) EXPECT_NE(std::find(after.begin(), after.end(), row), after.end());
  EXPECT_TRUE(Exists("people.dbk"));
  EXPECT_TRUE(Exists("people.ibk"));
  EXPECT_TRUE(Exists("people.bbk"));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);

  // Every index was rebuilt: both still find every record, and the memo came along.
  c->OpenCursor();
  c->SetIndexName("ById");
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{2, 10, 20, 30}));
  c->SelectIndex(0);
  c->Resync();
  EXPECT_EQ(c->GetRecordCount(), 4);
  // Back to id order, so that the first record read below is id 2, the one with the memo.
  c->SetIndexName("ById");
  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  Integer size = 0;
  c->OpenBlob(6, r.data(), true, size, true, false, 0);
  EXPECT_EQ(size, 8);
  c->FreeAllBlobs(true, true);
}

CURSOR_LOCAL_TEST(CursorOptimizeTest, NoBackupLeavesNoBackupFilesAndAFailedMoveLeavesTheTable) {
  TDataCursor* c = Filled({3, 1, 2});
  c->OptimizeTable("ById", true, false);
  EXPECT_FALSE(Exists("people.dbk"));
  EXPECT_FALSE(Exists("people.ibk"));
  EXPECT_EQ(Physical("people").size(), 3u);

  // Fails once the source has stepped aside, before the new table comes in.
  TStorageSeamsScope seams({.SwapStep = [](Integer step) {
    // Steps before 4 run for real, so the failure strikes halfway and the swap has work to undo.
    if (step == 4) throw Exception("injected");
  }});
  EXPECT_THROW(c->OptimizeTable("ById", true, false), Exception);
  // The source went back under its name, whole.
  EXPECT_EQ(Physical("people").size(), 3u);
  EXPECT_FALSE(Exists("people.dbk"));
}

CURSOR_LOCAL_TEST(CursorOptimizeTest, CopyOfARangeKeepsOrderAndRecordIDs) {
  TDataCursor* c = NewCursor();
  for (Integer id : {40, 10, 30, 20}) AddRow(*c, id, "x");
  c->SetIndexName("ById");
  const auto low = RecordWithId(*c, 20);
  const auto high = RecordWithId(*c, 30);
  // Both bounds belong to the range: of 10, 20, 30 and 40, the records 20 and 30 are copied.
  c->SetRange(low.data(), 1, high.data(), 1, false);
  // Taken from the source so the copy's counter can be compared with it below.
  const Integer nextId = c->GetNextRecordID();
  c->CopyTable("", "copied", false, true);

  const auto rows = Physical("copied");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, 20);
  EXPECT_EQ(rows[1].first, 30);
  const auto source = Physical("people");
  for (auto& row : rows) EXPECT_NE(std::find(source.begin(), source.end(), row), source.end());

  auto* t = new TDataCursor(Dir, false);
  t->SetTableName("copied");
  t->OpenCursor();
  EXPECT_EQ(t->GetIndexCount(), 1);
  // The copy holds two of four records yet carries on the source's counter. Numbering from its own
  // rows could hand out a RecordID that a source record already has.
  EXPECT_EQ(t->GetNextRecordID(), nextId);
  std::vector<Byte> r(t->GetRecordSize(), 0);
  t->InitRecordDefaults(r.data());
  PutIntegerField(*t->GetFieldDescByIndex(1), r.data(), 99);
  t->AppendRecord(r.data());
  const auto after = Physical("copied");
  // The appended record is expected last in physical order, so back() is the one with id 99.
  for (auto& row : source) EXPECT_NE(after.back().second, row.second);
  delete t;
}

CURSOR_LOCAL_TEST(CursorOptimizeTest, CopyOfARangeAndAFilterTakesOnlyTheVisibleRecords) {
  TDataCursor* c = NewCursor();
  for (Integer id : {40, 10, 50, 30, 20}) AddRow(*c, id, "x");
  c->SetIndexName("ById");
  const auto low = RecordWithId(*c, 10);
  const auto high = RecordWithId(*c, 40);
  c->SetRange(low.data(), 1, high.data(), 1, false);
  // Range and filter both apply: the range 10 to 40 drops 50, the filter drops 30, and 10, 20 and
  // 40 remain.
  c->ActivateFilter(c->AddFilter(nullptr, "Id <> 30"));
  c->CopyTable("", "copied", false, true);

  const auto rows = Physical("copied");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].first, 10);
  EXPECT_EQ(rows[1].first, 20);
  EXPECT_EQ(rows[2].first, 40);
}

TEST_P(CursorOptimizeTest, CopyWithoutIndexesHasOnlyTheDefaultPrimaryIndex) {
  TDataCursor* c = NewCursor();
  for (Integer id : {2, 1}) AddRow(*c, id, "x");
  c->CopyTable("", "bare", false, false);
  auto* t = new TDataCursor(Dir, false);
  t->SetTableName("bare");
  t->OpenCursor();
  // The default primary index is not part of this count, so zero goes together with the check
  // below.
  EXPECT_EQ(t->GetIndexCount(), 0);
  EXPECT_TRUE(t->IsDefaultPrimaryIndex());
  EXPECT_EQ(t->GetRecordCount(), 2);
  delete t;
}

CURSOR_LOCAL_TEST(CursorOptimizeTest, CopyLeavesOutExcludedFields) {
  TDataCursor* c = NewCursor(false);
  // Set before the open, because these are the options the cursor is opened with.
  ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  c->OpenCursor();
  AddRow(*c, 1, "abc");
  // An index on a column behind the excluded one follows its column; one on it goes.
  TIndexDesc byCode;
  byCode.IndexName = "ByCode";
  byCode.FieldCount = 1;
  // Column 3 is Code in the source. With column 2 left out of the copy, it becomes column 2 there.
  byCode.FieldNumbers[0] = 3;
  c->AddSecondaryIndex(byCode);
  TIndexDesc byName;
  byName.IndexName = "ByName";
  byName.FieldCount = 1;
  byName.FieldNumbers[0] = 2;
  c->AddSecondaryIndex(byName);
  // A result cursor marks the columns it only carries for itself.
  c->GetFieldDesc(2)->Excluded = true;
  c->CopyTable("", "result", false, true);

  auto* t = new TDataCursor(Dir, false);
  t->SetTableName("result");
  t->OpenCursor();
  EXPECT_EQ(t->GetFieldCount(), 5);
  EXPECT_FALSE(t->FieldNameExists("Name"));
  ASSERT_TRUE(t->FieldNameExists("Code"));
  EXPECT_EQ(t->GetFieldDescByName("Code")->FieldNo, 2);
  // ById and ByCode remain; ByName went with its column.
  EXPECT_EQ(t->GetIndexCount(), 2);
  EXPECT_TRUE(t->IndexExists("ByCode"));
  EXPECT_FALSE(t->IndexExists("ByName"));
  t->SetIndexName("ByCode");
  // The index description must be renumbered along with the field, from 3 to 2. A leftover 3 would
  // key the index on a different column.
  EXPECT_EQ(t->GetIndexDesc(t->GetIndexNumber()).FieldNumbers[0], 2);
  std::vector<Byte> r(t->GetRecordSize(), 0);
  t->SetToBegin();
  ASSERT_EQ(t->GetNextRecord(r.data()), 0);
  EXPECT_EQ(GetIntegerField(*t->GetFieldDescByName("Id"), r.data()), 1);
  delete t;
}

CURSOR_LOCAL_TEST(CursorOptimizeTest, CopyOnAServerChecksTheCreateRight) {
  TDataCursor* c = NewCursor();
  AddRow(*c, 1, "a");
  std::vector<std::pair<String, Integer>> checks;
  Session->SetResolveDatabaseHandler([&](const String&, String& directory) { directory = Folder.Path(); });
  Session->SetCheckRightHandler([&](const String& db, Integer right) {
    checks.emplace_back(db, right);
    // Refusing right 4 stops the copy at that check, so the list shows what was asked up to then.
    if (right == 4) throw EZDBEngineError(ZDB_OSEACCES);
  });
  TScopedEngineSettings settings(*Engine());
  // Switched on after the table is filled, so the recorded checks come from the copy alone.
  settings.ServerEngine(true);
  EXPECT_THROW(c->CopyTable("", "denied", false, true), EZDBEngineError);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_TRUE(AnsiSameText(checks[0].first, "db"));
  EXPECT_EQ(checks[0].second, 4);
  // The right is checked before the table's file is created, so a refusal leaves nothing behind.
  EXPECT_FALSE(Exists("denied.dat"));
}

TEST_P(CursorOptimizeTest, PreconditionsComeFirst) {
  TDataCursor* c = NewCursor();
  EXPECT_NE(EngineErrorCodeOf([&] { c->OptimizeTable("ById", false, false); }), 0);  // open
  // With the cursor closed, shared mode is the remaining reason for the next refusal.
  c->CloseCursor(false);
  EXPECT_NE(EngineErrorCodeOf([&] { c->OptimizeTable("ById", false, false); }), 0);  // shared
  EXPECT_TRUE(Exists("people.dat"));
  // Backups were asked for, so a missing backup file shows that the refusal came before the files
  // were swapped.
  EXPECT_FALSE(Exists("people.dbk"));
}

}  // namespace

CURSOR_TEST_MODES(CursorOptimizeTest);

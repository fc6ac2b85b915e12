/*
 * Drives a dataset over a local table through browsing, editing, key edits, bookmarks, read-ahead,
 * calculated fields and cursor callbacks. A typical test fills the table, opens the dataset and
 * checks two sides: what the fields and counters report, and what the cursor, or a second one from
 * RawCursor, finds in the table. Edit takes a record lock that Post or closing gives back, so some
 * tests look at the lock as well as the state. Read-only mode, persistent fields and the window
 * link are set up before Open so that they apply from the first fetch.
 */
#include <cstring>
#include <string>

#include "DataSetTestSupport.h"
#include "engine/components/ZDBEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DataSource.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/RtlHooks.h"

namespace {

// A grid's window of Count records.
class TWindowLink : public TDataLink {
 public:
  explicit TWindowLink(Integer Count) { SetBufferCount(Count); }
};

TEST_F(DataSetTest, AnEmptyTableFetchesWithoutRaising) {
  TTestDataSet* ds = OpenItems();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->GetBof());
  EXPECT_TRUE(ds->GetEof());
  ds->First();
  EXPECT_TRUE(ds->GetBof() && ds->GetEof());
  ds->Last();
  EXPECT_TRUE(ds->GetBof() && ds->GetEof());
  EXPECT_EQ(ds->GetRecordCount(), 0);

  // Stands the cursor before the first record, where an empty table has nothing in either
  // direction and no current record. The second argument of Fetch decides whether the missing
  // current record is returned as grError or raised.
  ds->GetCursor()->SetToBegin();
  EXPECT_EQ(ds->Fetch(gmNext, false), grEOF);
  EXPECT_EQ(ds->Fetch(gmPrior, false), grBOF);
  EXPECT_EQ(ds->Fetch(gmCurrent, false), grError);  // 8709, kept quiet
  EXPECT_EQ(EngineErrorCodeOf([&] { ds->Fetch(gmCurrent, true); }), ZDB_NOCURRREC);
  // The ends are answers, not failures, whatever the framework asks.
  EXPECT_EQ(ds->Fetch(gmNext, true), grEOF);
}

TEST_F(DataSetTest, BrowsesCountsAndNumbersRecords) {
  Fill(3000);
  TTestDataSet* ds = OpenItems();
  EXPECT_EQ(ds->GetRecordCount(), 3000);
  EXPECT_EQ(ds->GetEngineRecordCount(), 3000);
  EXPECT_TRUE(ds->IsSequenced());
  EXPECT_EQ(ds->GetFieldCount(), 3);
  EXPECT_EQ(ds->FieldByName("Id")->GetDataType(), ftAutoInc);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00001");
  EXPECT_EQ(ds->GetRecNo(), 1);
  ds->MoveBy(41);
  EXPECT_EQ(ds->GetRecNo(), 42);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00042");
  ds->Last();
  EXPECT_EQ(ds->GetRecNo(), 3000);
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 3000);
  // Moving past the last row sets Eof but stays on record 3000, so the following Prior lands on
  // 2999.
  ds->Next();
  EXPECT_TRUE(ds->GetEof());
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n02999");
  ds->First();
  EXPECT_TRUE(ds->GetBof());
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00001");
}

TEST_F(DataSetTest, SettingRecNoScrollsOnlyWhenItChanges) {
  Fill(50);
  TTestDataSet* ds = OpenItems();
  int before = 0, after = 0;
  ds->BeforeScroll = [&](TDataSet*) { ++before; };
  ds->AfterScroll = [&](TDataSet*) { ++after; };
  ds->SetRecNo(1);
  EXPECT_EQ(before + after, 0);
  ds->SetRecNo(30);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(ds->GetRecNo(), 30);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00030");
  ds->SetRecNo(30);
  EXPECT_EQ(before, 1);
}

TEST_F(DataSetTest, PostingAnEditModifiesUnlocksAndStaysOnTheRecord) {
  Fill(20);
  TTestDataSet* ds = OpenItems();
  ds->SetRecNo(5);
  ds->Edit();
  EXPECT_TRUE(ds->GetCursor()->GetTable()->IsRecordLocked(5));
  ds->FieldByName("Name")->SetAsString("edited");
  EXPECT_EQ(ds->FieldByName("Name")->GetOldValue().AsString(), "n00005");
  ds->Post();
  EXPECT_FALSE(ds->GetCursor()->GetTable()->IsRecordLocked(5));
  EXPECT_EQ(ds->GetRecNo(), 5);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "edited");

  // Reads the row through a second cursor, so the result comes from the table and not from the
  // dataset's buffers. The column's text starts one byte after its offset in the record.
  auto c = RawCursor();
  ASSERT_TRUE(c->SetToRecordNumber(5));
  std::vector<Byte> r(c->GetRecordSize(), 0);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + c->GetFieldDesc(kItemsName)->Offset + 1), "edited");
}

TEST_F(DataSetTest, InsertingAppendsWithHashAndRepositions) {
  Fill(10);
  TTestDataSet* ds = OpenItems();
  ds->Append();
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "none");  // the field default
  // Append applies the field defaults but leaves the auto-increment Id null; posting assigns it,
  // 11 after ten rows.
  EXPECT_TRUE(ds->FieldByName("Id")->IsNull());
  ds->FieldByName("Name")->SetAsString("added");
  ds->Post();
  EXPECT_EQ(ds->GetRecordCount(), 11);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "added");
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 11);
  EXPECT_EQ(ds->GetRecNo(), 11);

  auto c = RawCursor();
  c->SetToEnd();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  ASSERT_EQ(c->GetPriorRecord(r.data()), 0);
  EXPECT_NE(TDataCursor::GetRecordHash(r.data()), TMD5Digest{});
}

TEST_F(DataSetTest, EditingARecordChangedElsewhereRaises8708) {
  Fill(5);
  TTestDataSet* ds = OpenItems();
  ds->SetRecNo(3);
  {
    // A second cursor changes row 3 while the dataset still holds the old copy. Edit has to notice
    // the difference, raise and leave no lock behind, or the row would stay locked with nobody
    // editing it.
    auto c = RawCursor();
    ASSERT_TRUE(c->SetToRecordNumber(3));
    std::vector<Byte> r(c->GetRecordSize(), 0);
    ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
    ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
    c->SetFieldValue(kItemsName, r.data(), false, reinterpret_cast<const Byte*>("n00003x"));
    c->ModifyRecord(r.data(), true, false, true);
  }
  EXPECT_EQ(EngineErrorCodeOf([&] { ds->Edit(); }), ZDB_KEYORRECDELETED);
  EXPECT_EQ(ds->GetState(), dsBrowse);
  EXPECT_FALSE(ds->GetCursor()->GetTable()->IsRecordLocked(3));
}

TEST_F(DataSetTest, AReadOnlyCursorCannotBeModified) {
  Fill(2);
  TTestDataSet* ds = NewDataSet();
  ds->ReadOnly = true;
  ds->Open();
  EXPECT_FALSE(ds->CanModify());
  EXPECT_EQ(DatabaseErrorText([&] { ds->Edit(); }), "Cannot modify a read-only dataset");
  ds->Close();
  ds->ReadOnly = false;
  ds->Open();
  EXPECT_TRUE(ds->CanModify());
}

TEST_F(DataSetTest, DeletingRemovesTheCurrentRecord) {
  Fill(5);
  TTestDataSet* ds = OpenItems();
  ds->SetRecNo(2);
  ds->Delete();
  EXPECT_EQ(ds->GetRecordCount(), 4);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00003");
}

TEST_F(DataSetTest, CopyOnAppendClonesTheCurrentRecordAndCancelFreesItsBlobs) {
  TTestDataSet* ds = OpenItems();
  ds->SetCopyOnAppend(true);
  // Nothing to copy: the new record starts from the field defaults.
  ds->Append();
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "none");
  ds->Cancel();
  ds->Close();

  Fill(3, "memo text");
  ds->Open();
  ds->SetRecNo(2);
  TDataCursor* cursor = ds->GetCursor();
  // Baseline for the comparisons below. The copied memo is one more open BLOB on the cursor while
  // the insert is pending, and Cancel has to free it or the count would grow with each abandoned
  // copy.
  const Integer openBlobs = cursor->Served().GetOpenBlobCount();
  ds->Insert();
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00002");
  EXPECT_TRUE(ds->FieldByName("Id")->IsNull());  // no auto-increment value
  EXPECT_EQ(ds->FieldByName("Name")->GetOldValue().AsString(), "n00002");
  EXPECT_EQ(cursor->Served().GetOpenBlobCount(), openBlobs + 1);  // a copy of its own
  ds->Cancel();
  EXPECT_EQ(cursor->Served().GetOpenBlobCount(), openBlobs);

  ds->SetRecNo(1);
  ds->Insert();
  ds->FieldByName("Name")->SetAsString("copy");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 4);
  auto c = RawCursor();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetToEnd();
  ASSERT_EQ(c->GetPriorRecord(r.data()), 0);
  EXPECT_EQ(MemoOf(*c, r), "memo text");
  ASSERT_EQ(c->GetPriorRecord(r.data()), 0);
  EXPECT_EQ(MemoOf(*c, r), "memo text");  // the source keeps its own
}

TEST_F(DataSetTest, FieldWritesFollowTheState) {
  Fill(3);
  TTestDataSet* ds = OpenItems();
  EXPECT_EQ(DatabaseErrorText([&] { ds->FieldByName("Name")->SetAsString("x"); }),
            "Table is not in edit or insert mode");
  ds->Edit();
  EXPECT_EQ(DatabaseErrorText([&] { ds->SetStateFieldValue(dsOldValue, ds->FieldByName("Name"), TVariant("x")); }),
            "Field 'Name' cannot be modified");
  ds->FieldByName("Id")->SetReadOnly(true);
  EXPECT_EQ(DatabaseErrorText([&] { ds->FieldByName("Id")->SetAsInteger(9); }), "Field 'Id' cannot be modified");
  ds->Cancel();

  // Key edits accept fields of the current index and refuse others, so ByName makes Name writable
  // here and Id not.
  ds->SwitchToIndex("ByName");
  ds->First();
  ds->BeginKeyEdit(1, true);
  EXPECT_EQ(ds->GetState(), dsSetKey);
  EXPECT_TRUE(ds->GetIsIndexField(ds->FieldByName("Name")));
  ds->FieldByName("Name")->SetAsString("n00002");
  EXPECT_TRUE(ds->GetModified());
  EXPECT_EQ(DatabaseErrorText([&] { ds->FieldByName("Id")->SetAsInteger(1); }),
            "Field 'Id' is not in the current index");
  ds->FieldByName("Id")->SetDisplayLabel("Number");
  EXPECT_EQ(DatabaseErrorText([&] { ds->FieldByName("Id")->SetAsInteger(1); }),
            "Field 'Number' is not in the current index");
  ds->Post();  // ends the key edit
  EXPECT_EQ(ds->GetState(), dsBrowse);
  // Passing false resumes with the values posted before, so the buffer counts as modified before
  // anything is assigned. Cancel returns to browsing, where the field reads the current row again:
  // n00001, not the key n00002.
  ds->BeginKeyEdit(1, false);
  EXPECT_TRUE(ds->GetModified());  // the buffer remembers its values
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00002");
  ds->Cancel();
  EXPECT_EQ(ds->GetState(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00001");
}

TEST_F(DataSetTest, ReadAheadIsTheBufferCountDuringFills) {
  Fill(100);
  TTestDataSet* ds = NewDataSet();
  TDataSource source(nullptr);
  // The link asks for ten buffers and is attached before Open, so even the first fill runs with a
  // read-ahead of 10 in place of the configured 3.
  source.SetDataSet(ds);
  TWindowLink link(10);
  link.SetDataSource(&source);
  ds->SetReadAheadCount(3);
  ds->Open();
  TDataCursor* cursor = ds->GetCursor();
  ASSERT_FALSE(ds->FetchReadAhead.empty());
  for (Integer count : ds->FetchReadAhead) EXPECT_EQ(count, 10);
  EXPECT_EQ(cursor->GetReadAheadCount(), 3);

  // A failing fill gives the count back too.
  int fetches = 0;
  // The exception comes on the fourth fetch, partway through the move to the end, while the
  // cursor's read-ahead is raised to 10. Unless the old count is put back on the error path too,
  // the cursor would keep the 10.
  ds->BeforeFetch = [&] {
    if (++fetches == 4) throw EDatabaseError("fill failed");
  };
  EXPECT_EQ(DatabaseErrorText([&] { ds->Last(); }), "fill failed");
  EXPECT_EQ(cursor->GetReadAheadCount(), 3);
  ds->BeforeFetch = nullptr;

  // A block size also becomes the read-ahead count. Setting it back to 0 does not bring back the
  // 3, and a read-ahead of 0 is ignored, so 25 stays in force.
  ds->SetBlockReadSize(25);
  EXPECT_EQ(cursor->GetReadAheadCount(), 25);
  ds->FetchReadAhead.clear();
  ds->SetBlockReadSize(0);
  EXPECT_EQ(cursor->GetReadAheadCount(), 25);
  EXPECT_EQ(ds->GetReadAheadCount(), 25);
  ds->SetReadAheadCount(0);
  EXPECT_EQ(ds->GetReadAheadCount(), 25);
  // The link and the source are locals, while the dataset belongs to the fixture and outlives
  // them. They are detached here, before they go out of scope.
  link.SetDataSource(nullptr);
  source.SetDataSet(nullptr);
}

TEST_F(DataSetTest, PhysicalOrderHasFourByteBookmarks) {
  Fill(30);
  TTestDataSet* ds = OpenItems();
  const Integer primarySize = ds->GetBookmarkSize();
  EXPECT_EQ(primarySize, ds->GetCursor()->GetKeySize());
  // Index number 255 selects physical order. A bookmark is then the record number in four bytes,
  // so row 7 gives 7; under the default index its size is the cursor's key size.
  ds->UseIndexNumber(255);
  EXPECT_EQ(ds->GetBookmarkSize(), 4);
  ds->SetRecNo(7);
  const TBookmark mark = ds->GetBookmark();
  ASSERT_EQ(mark.size(), 4u);
  EXPECT_EQ(LoadI32(mark.data()), 7);
  ds->Last();
  ds->GotoBookmark(mark);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00007");

  ds->SwitchToIndex("ByName");
  ds->First();
  EXPECT_GT(ds->GetBookmarkSize(), 4);
  EXPECT_EQ(ds->GetBookmark().size(), size_t(ds->GetBookmarkSize()));
}

TEST_F(DataSetTest, FilterRecordCountsDecidesCountAndSequencing) {
  Fill(12);
  TTestDataSet* ds = OpenItems();
  ds->UseIndexNumber(255);  // a bitmap view, as with filters
  TZDBEngine* engine = GetEngine();
  // With the setting off, the count is that of the whole table and the view passes for sequenced.
  // With it on, the count comes from the cursor's view and the dataset stops being sequenced; the
  // default index stays sequenced even so.
  engine->SetFilterRecordCounts(false);
  EXPECT_TRUE(ds->IsSequenced());
  EXPECT_EQ(ds->GetRecordCount(), ds->GetCursor()->GetTableRecordCount());
  engine->SetFilterRecordCounts(true);
  EXPECT_FALSE(ds->IsSequenced());
  EXPECT_EQ(ds->GetRecordCount(), ds->GetCursor()->GetRecordCount());
  ds->SwitchToIndex("");
  EXPECT_TRUE(ds->IsSequenced());
}

TEST_F(DataSetTest, BookmarksCompareAndStayValidWhileTheirRecordLives) {
  Fill(10);
  TTestDataSet* ds = OpenItems();
  ds->SetRecNo(3);
  const TBookmark third = ds->GetBookmark();
  ds->SetRecNo(8);
  const TBookmark eighth = ds->GetBookmark();
  EXPECT_EQ(ds->CompareBookmarks(third, eighth), -1);
  EXPECT_EQ(ds->CompareBookmarks(eighth, third), 1);
  EXPECT_EQ(ds->CompareBookmarks(third, third), 0);
  // Two empty bookmarks are equal, and an empty one sorts after a filled one, whichever side of
  // the call it is on.
  EXPECT_EQ(ds->CompareBookmarks({}, {}), 0);
  EXPECT_EQ(ds->CompareBookmarks(third, {}), -1);
  EXPECT_EQ(ds->CompareBookmarks({}, third), 1);
  EXPECT_TRUE(ds->BookmarkValid(third));
  EXPECT_FALSE(ds->BookmarkValid(TBookmark(2, 0)));

  ds->GotoBookmark(third);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00003");
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(third));
  EXPECT_TRUE(ds->BookmarkValid(eighth));
}

TEST_F(DataSetTest, TheCursorsLongOperationCallbacksReachTheEvents) {
  TTestDataSet* ds = OpenItems();
  TDataCursor* cursor = ds->GetCursor();
  std::vector<std::string> heard;
  ds->OnVerifyProgress = [&](TObject* s, const String& step, Word p) {
    EXPECT_EQ(s, ds);
    heard.push_back("verify " + step + " " + std::to_string(p));
  };
  ds->OnVerifyLog = [&](TObject*, const String& line) { heard.push_back("log " + line); };
  ds->OnRepairLog = [&](TObject*, const String& line) { heard.push_back("repair log " + line); };
  ds->OnIndexProgress = [&](TObject*, Word p) { heard.push_back("index " + std::to_string(p)); };
  ds->OnDataLost = [&](TObject*, TDataLossCause cause, const String& context, bool& go, bool& stop) {
    heard.push_back("lost " + std::to_string(cause) + " " + context);
    // Both flags are references to the caller's variables, so the cursor gets the handler's
    // decision back: go turns from true to false, stop from false to true.
    go = false;
    stop = true;
  };

  // The operation passed in decides which events the cursor's callbacks reach. Under Verify a log
  // line goes to OnVerifyLog; under Index the line is dropped. OnRepairLog is set as well, so a
  // line sent the wrong way would show up in the list.
  ds->SetCursorEvents(cursor, TZDBLongOperation::Verify);
  cursor->DoSteppedProgress("Checking", 40);
  cursor->DoLogMessage("fine");
  bool go = true, stop = false;
  cursor->DoDataLost(1, "key", go, stop);
  EXPECT_FALSE(go);
  EXPECT_TRUE(stop);
  TZDBDataSet::ClearCursorEvents(cursor);
  cursor->DoLogMessage("unheard");

  ds->SetCursorEvents(cursor, TZDBLongOperation::Index);
  cursor->DoProgress(55);
  cursor->DoLogMessage("unheard too");
  EXPECT_EQ(heard, (std::vector<std::string>{"verify Checking 40", "log fine", "lost 1 key", "index 55"}));

  // A failing handler goes to the application's exception handler; the operation goes on.
  ds->OnIndexProgress = [](TObject*, Word) { throw EDatabaseError("handler failed"); };
  String shown;
  {
    TRtlHookScope hook(&TRtlHooks::DataSetException, [&](TDataSet* sender) {
      EXPECT_EQ(sender, ds);
      try {
        throw;
      } catch (const Exception& e) {
        shown = e.Message();
      }
    });
    cursor->DoProgress(60);
  }
  TZDBDataSet::ClearCursorEvents(cursor);
  EXPECT_EQ(shown, "handler failed");
}

TEST_F(DataSetTest, DisplayLabelsAndOrigins) {
  TTestDataSet* ds = OpenItems();
  EXPECT_EQ(ds->FieldByName("Name")->GetDisplayLabel(), "Name");
  // Switching the option on relabels fields that are already open: Name becomes Item name, while
  // Id keeps its field name.
  ds->SetAutoDisplayLabels(true);
  EXPECT_EQ(ds->FieldByName("Name")->GetDisplayLabel(), "Item name");
  EXPECT_EQ(ds->FieldByName("Id")->GetDisplayLabel(), "Id");
  EXPECT_EQ(ds->FieldByName("Name")->GetOrigin(), ds->GetCursor()->GetFieldDesc(kItemsName)->OriginName);
  // Set before opening, the labels come with the fields.
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->FieldByName("Name")->GetDisplayLabel(), "Item name");
}

TEST_F(DataSetTest, CalculatedFieldsLiveBehindTheEngineRecord) {
  Fill(3);
  TTestDataSet* ds = NewDataSet();
  // Fields created before Open take the place of the ones the dataset would build itself, so it
  // has these three and nothing for Id or Notes. Shout and Length have no column in the table;
  // OnCalcFields fills them.
  auto* name = new TStringField(ds);
  name->SetFieldName("Name");
  name->SetSize(20);
  name->SetDataSet(ds);
  auto* shout = new TStringField(ds);
  shout->SetFieldName("Shout");
  shout->SetSize(24);
  shout->SetFieldKind(fkCalculated);
  shout->SetDataSet(ds);
  auto* length = new TIntegerField(ds);
  length->SetFieldName("Length");
  length->SetFieldKind(fkCalculated);
  length->SetDataSet(ds);
  ds->OnCalcFields = [&](TDataSet*) {
    shout->SetAsString(UpperCase(name->GetAsString()) + "!");
    length->SetAsInteger(Integer(name->GetAsString().size()));
  };
  ds->Open();
  EXPECT_EQ(ds->GetFieldCount(), 3);
  EXPECT_EQ(shout->GetAsString(), "N00001!");
  EXPECT_EQ(length->GetAsInteger(), 6);
  ds->Next();
  EXPECT_EQ(shout->GetAsString(), "N00002!");
  // The bookmark behind the calculated area is intact.
  const TBookmark mark = ds->GetBookmark();
  ds->Last();
  ds->GotoBookmark(mark);
  EXPECT_EQ(name->GetAsString(), "n00002");
  EXPECT_EQ(DatabaseErrorText([&] { shout->SetAsString("x"); }), "Table is not in edit or insert mode");

  ds->Edit();
  // Assigning the source field recalculates the dependent ones before Post; the new name has 11
  // characters.
  name->SetAsString("longer name");
  EXPECT_EQ(shout->GetAsString(), "LONGER NAME!");
  EXPECT_EQ(length->GetAsInteger(), 11);
  ds->Post();
  EXPECT_EQ(shout->GetAsString(), "LONGER NAME!");
}

TEST_F(DataSetTest, RefreshPicksUpChangesOfOtherCursors) {
  Fill(3);
  TTestDataSet* ds = OpenItems();
  ds->SetRecNo(2);
  {
    auto c = RawCursor();
    ASSERT_TRUE(c->SetToRecordNumber(2));
    std::vector<Byte> r(c->GetRecordSize(), 0);
    ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
    ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
    c->SetFieldValue(kItemsName, r.data(), false, reinterpret_cast<const Byte*>("n00002 changed"));
    c->ModifyRecord(r.data(), true, false, true);
  }
  ds->Refresh();
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00002 changed");
}

TEST_F(DataSetTest, HiddenColumnsGetNoFieldDefinition) {
  Fill(2);
  TTestDataSet* ds = NewDataSet();
  ds->AfterCursorOpen = [](TDataCursor* cursor) {
    // This is a copy of the descriptors, so the flag on the first column, Id, takes effect through
    // SetResultFields. The hook runs before the field definitions are built, which is why two of
    // the three columns get one.
    std::vector<TFieldDesc> columns = cursor->GetFieldDescs();
    columns[0].Excluded = true;  // a column that only orders the result
    cursor->SetResultFields(columns);
  };
  ds->Open();
  EXPECT_EQ(ds->GetFieldDefs()->GetCount(), 2);
  EXPECT_EQ(ds->FindField("Id"), nullptr);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00001");
}

// The four empty overrides make the class concrete. It supplies no way to make a cursor, which is
// the case that Open has to refuse.
class TNoCursorDataSet : public TZDBDataSet {
 public:
  explicit TNoCursorDataSet(TComponent* AOwner) : TZDBDataSet(AOwner) {}
  void ImportTable(const String&, char, bool, TStrings*, const String&, const String&, char) override {}
  void ExportTable(const String&, char, bool, TStrings*, const String&, const String&, char) override {}
  void LoadFromStream(TStream*) override {}
  void SaveToStream(TStream*) override {}
};

TEST_F(DataSetTest, WithoutACursorOpeningFails) {
  std::unique_ptr<TNoCursorDataSet, FreeObjectDeleter> ds(new TNoCursorDataSet(nullptr));
  EXPECT_EQ(DatabaseErrorText([&] { ds->Open(); }), "Error creating table handle");
  EXPECT_FALSE(ds->GetActive());
}

TEST_F(DataSetTest, ALiveResultStaysWithItsStatement) {
  TTestDataSet* ds = NewDataSet();
  ds->LiveResult = true;
  ds->Open();
  // With LiveResult set, Close lets go of the cursor without closing it. The pointer is saved
  // first because GetCursor returns null afterwards, and the test then has to close and delete the
  // cursor itself.
  TDataCursor* cursor = ds->LastCursor;
  ds->Close();
  EXPECT_EQ(ds->GetCursor(), nullptr);
  EXPECT_TRUE(cursor->GetActive());
  cursor->CloseCursor(true);
  delete cursor;
}

TEST_F(DataSetTest, ClosingInEditStateCancels) {
  Fill(2);
  TTestDataSet* ds = OpenItems();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("never");
  // Closing in edit state drops the typed name and releases the lock on row 1, which the reopened
  // dataset confirms.
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00001");
  EXPECT_FALSE(ds->GetCursor()->GetTable()->IsRecordLocked(1));
}

}  // namespace

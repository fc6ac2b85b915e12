/*
 * Drives a dataset through navigation, editing, events, links, bookmarks, searches and
 * master-detail links, using the in-memory TMemDataSet as the concrete class. The fixture leaves
 * the dataset closed, because columns, persistent fields and master links are set up before Open.
 * Tests then open it, add numbered rows and go back to the first one before checking.
 * Notifications travel from dataset to data source to link, and the log link turns them into
 * strings whose order can be compared. Dataset events are recorded the same way in a separate
 * list.
 */
#include "platform/rtl/DataSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MemDataSet.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DataSource.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/RtlHooks.h"

namespace {

// A control-like link that writes down what it hears.
class TLogLink : public TDataLink {
 public:
  std::vector<String> Log;
  bool IsVisualControl() const override { return true; }

 protected:
  // Reads the state at the moment of the call, so the entry shows the state after the change.
  void ActiveChanged() override { Log.push_back(GetActive() ? "active" : "inactive"); }
  void DataSetChanged() override { Log.push_back("changed"); }
  void DataSetScrolled(Integer Distance) override { Log.push_back("scrolled " + std::to_string(Distance)); }
  void EditingChanged() override { Log.push_back(GetEditing() ? "editing" : "not editing"); }
  // A null Field means the whole record changed and is logged as "*", as in "record *".
  void RecordChanged(TField* Field) override { Log.push_back("record " + (Field ? Field->GetFieldName() : String("*"))); }
};

// Shared setup: a closed two-column dataset, a link that can be attached to it and a list of event
// names. Tests that need other columns replace them before opening.
class DataSetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = std::make_unique<TComponent>(nullptr);
    // Owned by the component above, so the raw pointer is never deleted here.
    ds = new TMemDataSet(owner.get());
    // The name becomes the prefix of error messages, which several tests compare in full, as in
    // "People: Dataset not in edit or insert mode".
    ds->SetName("People");
    ds->Columns = {{"ID", ftInteger}, {"Name", ftString, 20}};
  }
  // Needs an open dataset. Fill(3) adds (1, "n1"), (2, "n2"), (3, "n3"), so a row's ID is also its
  // position. The cursor does not end on the first row, which is why callers use First afterwards.
  void Fill(int count) {
    for (int i = 1; i <= count; ++i) ds->AppendRecord({TVariant(i), TVariant("n" + std::to_string(i))});
  }
  // Gives the dataset a ring of Count buffers through a link.
  TLogLink& Window(Integer Count) {
    // The source belongs to owner, while the link is a plain member of the fixture. Tests call
    // this before Open, so the ring has its size when the first rows are read.
    source = new TDataSource(owner.get());
    source->SetDataSet(ds);
    link.SetDataSource(source);
    link.SetBufferCount(Count);
    return link;
  }
  void Log(const char* Name) { events.push_back(Name); }
  // Replaces the handlers with ones that only log. Call it after the rows are filled, or the
  // events of the appends end up in the list too.
  void HookEvents() {
    // The inner lambda copies the pointer n, which stays valid because the names passed in are
    // string literals.
    auto add = [this](TDataSetNotifyEvent& e, const char* n) { e = [this, n](TDataSet*) { Log(n); }; };
    add(ds->BeforeEdit, "BeforeEdit");
    add(ds->AfterEdit, "AfterEdit");
    add(ds->BeforeInsert, "BeforeInsert");
    add(ds->AfterInsert, "AfterInsert");
    add(ds->BeforePost, "BeforePost");
    add(ds->AfterPost, "AfterPost");
    add(ds->BeforeCancel, "BeforeCancel");
    add(ds->AfterCancel, "AfterCancel");
    add(ds->BeforeDelete, "BeforeDelete");
    add(ds->AfterDelete, "AfterDelete");
    add(ds->BeforeScroll, "BeforeScroll");
    add(ds->AfterScroll, "AfterScroll");
    add(ds->OnNewRecord, "OnNewRecord");
  }
  Integer Id() { return ds->FieldByName("ID")->GetAsInteger(); }

  // Declared before owner and so destroyed after it: the source and the dataset are torn down
  // while the link they refer to still exists.
  TLogLink link;
  std::unique_ptr<TComponent> owner;
  TMemDataSet* ds = nullptr;
  TDataSource* source = nullptr;
  std::vector<String> events;
};

// With ten rows and four buffers, the record number and the active slot part ways as soon as the
// ring scrolls, so both are checked.
TEST_F(DataSetFixture, NavigatesTheRingAndStopsAtTheEnds) {
  Window(4);
  ds->Open();
  Fill(10);
  ds->First();
  EXPECT_TRUE(ds->GetBof());
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(ds->GetBufferedRecordCount(), 4);
  // Slots 0 to 3 hold rows 1 to 4, so three steps reach the last slot without scrolling.
  EXPECT_EQ(ds->MoveBy(3), 3);
  EXPECT_EQ(ds->GetActiveRecord(), 3);
  ds->Next();  // past the window: the ring scrolls, the active slot stays last
  EXPECT_EQ(Id(), 5);
  EXPECT_EQ(ds->GetActiveRecord(), 3);
  EXPECT_EQ(ds->GetRecNo(), 5);

  // MoveBy returns the distance really travelled: from row 5 only five rows are left, and at the
  // end a further step gives 0. Going back from row 10 to row 1 gives -9.
  EXPECT_EQ(ds->MoveBy(100), 5);
  EXPECT_TRUE(ds->GetEof());
  EXPECT_EQ(Id(), 10);
  EXPECT_EQ(ds->MoveBy(1), 0);
  EXPECT_EQ(ds->MoveBy(-100), -9);
  EXPECT_TRUE(ds->GetBof());
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(ds->GetRecordCount(), 10);

  ds->SetRecNo(7);  // centred resync
  EXPECT_EQ(Id(), 7);
  // Slot 1 of four means one row is kept before the current one, so the window starts at row 6.
  EXPECT_EQ(ds->GetActiveRecord(), 1);
  ds->Last();
  EXPECT_TRUE(ds->GetEof());
  EXPECT_EQ(Id(), 10);
  EXPECT_EQ(ds->GetActiveRecord(), 3);
  ds->Prior();
  EXPECT_EQ(Id(), 9);
  // Refresh rereads the buffers but must keep the current record, here row 9.
  ds->Refresh();
  EXPECT_EQ(Id(), 9);
  EXPECT_EQ(ds->GetRecNo(), 9);
}

// With no rows, Bof and Eof hold together, the record number is 0 and fields read as null instead
// of failing. Delete has nothing to act on and throws.
TEST_F(DataSetFixture, EmptyDatasetIsAtBothEnds) {
  ds->Open();
  ds->First();
  EXPECT_TRUE(ds->GetBof());
  EXPECT_TRUE(ds->GetEof());
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_EQ(ds->GetRecNo(), 0);
  EXPECT_TRUE(ds->FieldByName("ID")->IsNull());
  EXPECT_THROW(ds->Delete(), EDatabaseError);
  ds->Edit();  // an empty dataset starts an insert
  EXPECT_EQ(ds->GetState(), dsInsert);
  // Cancelling the insert must not leave a blank row behind.
  ds->Cancel();
  EXPECT_TRUE(ds->IsEmpty());
}

TEST_F(DataSetFixture, EditPostCancelAndDeleteRunTheirEventsInOrder) {
  ds->Open();
  Fill(3);
  ds->First();
  // Hooked only now, so opening, filling and First leave no entries.
  HookEvents();

  ds->Edit();
  EXPECT_EQ(ds->GetState(), dsEdit);
  ds->FieldByName("Name")->SetAsString("changed");
  EXPECT_TRUE(ds->GetModified());
  // The old value stays readable next to the new one until the edit ends.
  EXPECT_EQ(ds->FieldByName("Name")->GetOldValue().AsString(), "n1");
  ds->Post();
  EXPECT_EQ(ds->GetState(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "changed");
  EXPECT_EQ((std::vector<String>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}), events);

  events.clear();
  ds->Insert();
  EXPECT_EQ(ds->GetState(), dsInsert);
  ds->Cancel();
  // Insert moves to a new record and Cancel moves back, so both are wrapped in scroll events.
  // OnNewRecord comes before AfterInsert, which lets a handler set defaults before the insert is
  // announced.
  EXPECT_EQ((std::vector<String>{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                                 "BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}),
            events);
  EXPECT_EQ(ds->GetRecordCount(), 3);
  // Cancel returns to the record that was current before the insert.
  EXPECT_EQ(Id(), 1);

  events.clear();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(4);
  ds->Post();
  EXPECT_EQ(ds->GetRecordCount(), 4);
  EXPECT_EQ(Id(), 4);
  // Drops the events of the append and the post, so that the list below holds those of Delete
  // alone.
  events.clear();
  ds->Delete();
  EXPECT_EQ((std::vector<String>{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}), events);
  EXPECT_EQ(ds->GetRecordCount(), 3);
}

TEST_F(DataSetFixture, FailedBeforePostLeavesTheRecordInEdit) {
  ds->Open();
  Fill(2);
  ds->First();
  // The exception leaves Post before anything is stored, so the state and the typed value survive
  // and the user could correct the record. Cancel then brings back "n1".
  ds->BeforePost = [](TDataSet*) { throw EDatabaseError("no"); };
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("pending");
  EXPECT_THROW(ds->Post(), EDatabaseError);
  EXPECT_EQ(ds->GetState(), dsEdit);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "pending");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n1");
}

TEST_F(DataSetFixture, PostErrorHandlerDecidesAndRequiredFieldsAreChecked) {
  // Set before Open, so that the field created for the column is a required one.
  ds->Columns[1].Required = true;
  ds->Open();
  int calls = 0;
  String message;
  // The missing value is reported through this handler instead of going straight to the caller.
  // With daAbort the caller gets EAbort in place of the original database error.
  ds->OnPostError = [&](TDataSet*, EDatabaseError& E, TDataAction& Action) {
    ++calls;
    message = E.Message();
    Action = daAbort;
  };
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(1);
  EXPECT_THROW(ds->Post(), EAbort);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(message, "People: Field 'Name' must have a value");
  // The failed post keeps the insert open with ID 1 in it, and the second Post below carries on
  // with that same record.
  EXPECT_EQ(ds->GetState(), dsInsert);

  // A retry after the handler mended the record posts it.
  ds->OnPostError = [](TDataSet* D, EDatabaseError&, TDataAction& Action) {
    // The value has to be supplied before asking for a retry, since the post is then attempted
    // again with what the record holds.
    D->FieldByName("Name")->SetAsString("mended");
    Action = daRetry;
  };
  ds->Post();
  EXPECT_EQ(ds->GetRecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "mended");
}

// Moving away never leaves an edit open: whether it is posted or dropped depends on the modified
// flag, not on the fact that Edit was called.
TEST_F(DataSetFixture, MovingWithAPendingEditPostsOrCancelsIt) {
  ds->Open();
  Fill(3);
  ds->First();
  ds->Edit();
  ds->Next();  // unmodified: cancelled
  EXPECT_EQ(ds->GetState(), dsBrowse);
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("kept");
  ds->Next();  // modified: posted
  // The second edit was on row 2 and Next went to row 3, so one step back reads the stored text.
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "kept");
}

TEST_F(DataSetFixture, WritingOutsideTheEditStatesIsRefused) {
  ds->Open();
  Fill(1);
  // The inner try compares the message and the outer macro checks the type.
  EXPECT_THROW(
      {
        try {
          ds->FieldByName("Name")->SetAsString("x");
        } catch (const EDatabaseError& e) {
          EXPECT_EQ(e.Message(), "People: Dataset not in edit or insert mode");
          // Without the rethrow EXPECT_THROW would see no exception and fail.
          throw;
        }
      },
      EDatabaseError);
  // A read-only field still lets the dataset enter the edit state and refuses only the write. A
  // read-only dataset, further down, refuses Edit itself.
  ds->FieldByName("Name")->SetReadOnly(true);
  ds->Edit();
  EXPECT_THROW(ds->FieldByName("Name")->SetAsString("x"), EDatabaseError);
  ds->Cancel();
  ds->ReadOnly = true;
  EXPECT_THROW(ds->Edit(), EDatabaseError);
  // An unknown name throws, so callers of FieldByName need no null check.
  EXPECT_THROW(ds->FieldByName("Nope"), EDatabaseError);
}

TEST_F(DataSetFixture, LinksHearEventsAndDisableControlsHoldsThemBack) {
  TLogLink& l = Window(3);
  int stateChanges = 0, dataChanges = 0;
  source->OnStateChange = [&](TObject*) { ++stateChanges; };
  source->OnDataChange = [&](TObject*, TField*) { ++dataChanges; };
  ds->Open();
  EXPECT_EQ(l.Log.front(), "active");
  Fill(5);
  ds->First();
  l.Log.clear();
  // From row 1 two steps stay inside the window and the third shifts it by one, hence "scrolled 1"
  // with the active slot at 2, the last of three.
  ds->MoveBy(3);  // one step past a window of three
  EXPECT_EQ(l.Log.back(), "scrolled 1");
  EXPECT_EQ(l.GetActiveRecord(), 2);
  l.Log.clear();
  ds->Edit();
  // The state change is told first, then a record change without a field, because the whole record
  // may look different.
  EXPECT_EQ((std::vector<String>{"editing", "record *"}), l.Log);
  l.Log.clear();
  ds->FieldByName("Name")->SetAsString("x");
  EXPECT_EQ((std::vector<String>{"record Name"}), l.Log);
  ds->Cancel();
  // Only that the source's events fired is checked, not how often.
  EXPECT_GT(stateChanges, 0);
  EXPECT_GT(dataChanges, 0);

  l.Log.clear();
  ds->DisableControls();
  ds->First();
  ds->Next();
  ds->Next();
  EXPECT_TRUE(l.Log.empty());
  // The calls nest: this makes two disables, so the first EnableControls changes nothing and only
  // the second releases the link.
  ds->DisableControls();
  ds->EnableControls();
  EXPECT_TRUE(l.Log.empty());
  ds->EnableControls();
  // Three moves made while disabled end in a single "changed", so the link redraws once from the
  // final position.
  EXPECT_EQ((std::vector<String>{"changed"}), l.Log);

  // A link starts editing through its source while AutoEdit allows it.
  EXPECT_TRUE(l.Edit());
  EXPECT_EQ(ds->GetState(), dsEdit);
  ds->Cancel();
  // Without AutoEdit the link's Edit returns false and the dataset stays in browse.
  source->SetAutoEdit(false);
  EXPECT_FALSE(l.Edit());
  EXPECT_EQ(ds->GetState(), dsBrowse);
  // Disabling the source makes the link inactive although the dataset stays open, and enabling it
  // brings the link back.
  source->SetEnabled(false);
  EXPECT_FALSE(l.GetActive());
  source->SetEnabled(true);
  EXPECT_TRUE(l.GetActive());

  l.Log.clear();
  ds->Close();
  EXPECT_EQ(l.Log.back(), "inactive");
  EXPECT_EQ(source->GetState(), dsInactive);
}

TEST_F(DataSetFixture, BookmarkSizeChangeRebuildsTheRingOnTheSameRecord) {
  Window(4);
  ds->Open();
  Fill(10);
  ds->First();
  ds->MoveBy(5);
  // An assertion that stops the test, since the rest compares against row 6.
  ASSERT_EQ(Id(), 6);
  const TBookmark before = ds->GetBookmark();
  EXPECT_EQ(before.size(), 4u);

  // The change happens while the dataset is open. The current row, its number and the count of
  // buffers must come through it unchanged.
  ds->ChangeBookmarkSize(12);
  EXPECT_EQ(ds->GetBookmarkSize(), 12);
  EXPECT_EQ(Id(), 6);
  EXPECT_EQ(ds->GetRecNo(), 6);
  EXPECT_EQ(ds->GetBookmark().size(), 12u);
  EXPECT_EQ(ds->GetBufferedRecordCount(), 4);
  ds->Next();
  EXPECT_EQ(Id(), 7);
  // The old bookmark has 4 bytes and new ones have 12, yet it still finds row 6 and compares equal
  // to a fresh one.
  ds->GotoBookmark(before);
  EXPECT_EQ(Id(), 6);
  EXPECT_EQ(ds->CompareBookmarks(before, ds->GetBookmark()), 0);
}

TEST_F(DataSetFixture, BookmarksReturnToTheirRecord) {
  ds->Open();
  Fill(5);
  ds->First();
  ds->Next();
  const TBookmark second = ds->GetBookmark();
  ds->Last();
  // The sign gives the row order: row 2 lies before row 5, so the result is -1. An empty bookmark
  // compared with a real one gives 1.
  EXPECT_EQ(ds->CompareBookmarks(second, ds->GetBookmark()), -1);
  EXPECT_EQ(ds->CompareBookmarks(TBookmark(), second), 1);
  ds->GotoBookmark(second);
  EXPECT_EQ(Id(), 2);
  ds->Delete();
  // A bookmark does not slide to the neighbouring row once its own is deleted.
  EXPECT_FALSE(ds->BookmarkValid(second));
}

TEST_F(DataSetFixture, PersistentFieldsMustMatchTheirColumns) {
  auto* name = new TStringField(owner.get());
  name->SetFieldName("Name");
  name->SetSize(30);  // wider than the column of 20
  // Attached while the dataset is closed, which makes it a persistent field that Open checks
  // against the column.
  name->SetDataSet(ds);
  try {
    ds->Open();
    // Reached only if Open did not throw, in which case the test must fail and not pass silently.
    FAIL() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "People: Size mismatch for field 'Name', expecting: 20 actual: 30");
  }
  // The failed open leaves the dataset closed, which is also what allows the size to be corrected
  // next.
  EXPECT_FALSE(ds->GetActive());
  name->SetSize(20);
  auto* id = new TStringField(owner.get());
  id->SetFieldName("ID");
  id->SetDataSet(ds);
  EXPECT_THROW(ds->Open(), EDatabaseError) << "a text field on an integer column";
  // Detached so that the next Open does not meet the mismatch again.
  id->SetDataSet(nullptr);
  ds->Open();
  // One persistent field is enough to stop default fields from being made, so the ID column has no
  // field.
  EXPECT_EQ(ds->GetFieldCount(), 1);
}

TEST_F(DataSetFixture, ActiveSetWhileLoadingOpensWhenLoadingEnds) {
  ds->BeginLoading();
  // While loading, the request is only remembered. EndLoading carries it out, when the other
  // properties have been set.
  ds->SetActive(true);
  EXPECT_FALSE(ds->GetActive());
  ds->EndLoading();
  EXPECT_TRUE(ds->GetActive());
}

TEST_F(DataSetFixture, BlockReadKeepsLinksQuiet) {
  TLogLink& l = Window(2);
  ds->Open();
  Fill(4);
  ds->First();
  l.Log.clear();
  // Block reading is a state of its own: the cursor moves from row 1 to row 3, past the two-row
  // window, and the link hears nothing. Size 0 ends it.
  ds->SetBlockReadSize(10);
  EXPECT_EQ(ds->GetState(), dsBlockRead);
  ds->Next();
  ds->Next();
  EXPECT_EQ(Id(), 3);
  EXPECT_TRUE(l.Log.empty());
  ds->SetBlockReadSize(0);
  EXPECT_EQ(ds->GetState(), dsBrowse);
}

TEST_F(DataSetFixture, FiltersAndSearches) {
  ds->Open();
  Fill(6);
  // Accepts even IDs, that is rows 2, 4 and 6. Setting the handler alone hides no rows.
  ds->SetOnFilterRecord([](TDataSet* D, bool& Accept) { Accept = D->FieldByName("ID")->GetAsInteger() % 2 == 0; });
  // Unfiltered: the search applies the filter for itself only.
  EXPECT_EQ(ds->GetRecordCount(), 6);
  EXPECT_TRUE(ds->FindFirst());
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(Id(), 4);
  EXPECT_TRUE(ds->FindLast());
  EXPECT_EQ(Id(), 6);
  // No match follows row 6, so the search reports false.
  EXPECT_FALSE(ds->FindNext());
  EXPECT_EQ(ds->GetRecordCount(), 6);

  ds->SetFiltered(true);
  // Switching the filter on leaves three rows and puts the cursor on the first accepted one, ID 2,
  // although it stood on 6.
  EXPECT_EQ(ds->GetRecordCount(), 3);
  EXPECT_EQ(Id(), 2);
  ds->SetFiltered(false);
  EXPECT_EQ(ds->GetRecordCount(), 6);
}

TEST_F(DataSetFixture, LocateMovesAndLookupDoesNot) {
  ds->Open();
  // The ID is left empty because only Name is searched.
  for (const char* n : {"Alpha", "beta", "Gamma"}) ds->AppendRecord({TVariant(), TVariant(n)});
  ds->First();
  EXPECT_FALSE(ds->Locate("Name", TVariant("BETA"), {}));
  // A failed Locate leaves the cursor where it was. Matching is case-sensitive unless an option
  // says otherwise.
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "Alpha");
  EXPECT_TRUE(ds->Locate("Name", TVariant("BETA"), {loCaseInsensitive}));
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "beta");
  EXPECT_TRUE(ds->Locate("Name", TVariant("Gam"), {loPartialKey}));
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "Gamma");

  ds->First();
  EXPECT_EQ(ds->Lookup("Name", {TVariant("Gamma")}, "Name").AsString(), "Gamma");
  // A key without a match gives null, not an exception.
  EXPECT_TRUE(ds->Lookup("Name", {TVariant("Delta")}, "Name").IsNull());
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "Alpha");
}

TEST_F(DataSetFixture, CalculatedAndLookupFields) {
  auto* cities = new TMemDataSet(owner.get());
  cities->Columns = {{"CityId", ftInteger}, {"CityName", ftString, 20}};
  cities->Open();
  cities->AppendRecord({TVariant(1), TVariant("Lisbon")});
  cities->AppendRecord({TVariant(2), TVariant("Oslo")});

  // Replaces the fixture's columns. CityId is the key that the lookup field below uses to find a
  // row in cities.
  ds->Columns = {{"ID", ftInteger}, {"Name", ftString, 20}, {"CityId", ftInteger}};
  auto* id = new TIntegerField(owner.get());
  id->SetFieldName("ID");
  id->SetDataSet(ds);
  auto* name = new TStringField(owner.get());
  name->SetFieldName("Name");
  name->SetDataSet(ds);
  auto* cityId = new TIntegerField(owner.get());
  cityId->SetFieldName("CityId");
  cityId->SetDataSet(ds);
  auto* upper = new TStringField(owner.get());
  upper->SetFieldName("Upper");
  upper->SetFieldKind(fkCalculated);
  upper->SetDataSet(ds);
  auto* city = new TStringField(owner.get());
  city->SetFieldName("City");
  city->SetFieldKind(fkLookup);
  // For the current record, CityId is searched in the CityId column of cities and CityName is
  // returned.
  city->SetLookupDataSet(cities);
  city->SetKeyFields("CityId");
  city->SetLookupKeyFields("CityId");
  city->SetLookupResultField("CityName");
  city->SetDataSet(ds);
  int calcs = 0;
  // May write the calculated field although the dataset is not being edited.
  ds->OnCalcFields = [&](TDataSet* D) {
    ++calcs;
    D->FieldByName("Upper")->SetAsString(UpperCase(D->FieldByName("Name")->GetAsString()));
  };

  ds->Open();
  EXPECT_FALSE(ds->GetDefaultFields());
  // Both fields have the default text size of 20, plus a terminator, giving 2 * 22 = 44 bytes.
  EXPECT_EQ(ds->GetCalcFieldsSize(), 2 * (1 + 21));  // a not-null byte and the value each
  ds->AppendRecord({TVariant(1), TVariant("ana"), TVariant(2)});
  // No city has the key 9, so the lookup gives null for this row.
  ds->AppendRecord({TVariant(2), TVariant("rui"), TVariant(9)});
  ds->First();
  EXPECT_EQ(upper->GetAsString(), "ANA");
  EXPECT_EQ(city->GetAsString(), "Oslo");
  // A calculated field has no column in the stored record, so it has no number.
  EXPECT_EQ(upper->GetFieldNo(), -1);
  ds->Next();
  EXPECT_EQ(upper->GetAsString(), "RUI");
  EXPECT_TRUE(city->IsNull());

  // AutoCalcFields recalculates while editing.
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("eva");
  ds->FieldByName("CityId")->SetAsInteger(1);
  EXPECT_EQ(upper->GetAsString(), "EVA");
  EXPECT_EQ(city->GetAsString(), "Lisbon");
  ds->Post();
  EXPECT_GT(calcs, 0);
  ds->Close();
  // Persistent fields stay when the dataset closes.
  EXPECT_EQ(ds->GetFieldCount(), 5);
}

// Both datasets have an OrderId column, and the detail shows only rows whose value equals that of
// the master's current row.
TEST_F(DataSetFixture, DetailFollowsItsMaster) {
  auto* orders = new TMemDataSet(owner.get());
  orders->Columns = {{"OrderId", ftInteger}};
  orders->Open();
  for (int i = 1; i <= 3; ++i) orders->AppendRecord({TVariant(i)});
  auto* masterSource = new TDataSource(owner.get());
  masterSource->SetDataSet(orders);

  ds->Columns = {{"ID", ftInteger}, {"OrderId", ftInteger}};
  ds->DetailFields = "OrderId";
  ds->SetMasterSource(masterSource);
  ds->SetMasterFields("OrderId");
  ds->Open();
  // Rows 1 and 2 go to order 1, row 3 to order 2, rows 4 and 5 to order 3.
  for (int i = 1; i <= 5; ++i) ds->AppendRecord({TVariant(i), TVariant(i <= 2 ? 1 : (i == 3 ? 2 : 3))});

  orders->First();
  EXPECT_EQ(ds->GetRecordCount(), 2);
  orders->Next();
  EXPECT_EQ(ds->GetRecordCount(), 1);
  EXPECT_EQ(Id(), 3);
  ds->Append();  // a new detail takes its master's key
  EXPECT_EQ(ds->FieldByName("OrderId")->GetAsInteger(), 2);
  ds->FieldByName("ID")->SetAsInteger(6);
  ds->Post();
  // Order 2 now has rows 3 and 6. The appended row is visible because it received key 2.
  EXPECT_EQ(ds->GetRecordCount(), 2);

  orders->Close();  // the range goes; the detail stays open
  EXPECT_TRUE(ds->GetActive());
  EXPECT_EQ(ds->GetRecordCount(), 6);

  // A master that follows its own detail would make a circle.
  auto* detailSource = new TDataSource(owner.get());
  detailSource->SetDataSet(ds);
  try {
    // Orders would follow the detail, which already follows orders through masterSource.
    orders->SetMasterSource(detailSource);
    FAIL() << "circle accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("Circular data links are not allowed"), String::npos);
  }
  EXPECT_THROW(masterSource->SetDataSet(ds), EDatabaseError) << "a source of the detail feeding the detail";
}

TEST(DataSetExceptions, GoToTheInstalledHandlerOrOnToTheCaller) {
  // Calls the handler from inside a catch block, where the exception is still current and can be
  // thrown again.
  struct TFailing : TMemDataSet {
    using TMemDataSet::TMemDataSet;
    void Fail() {
      try {
        throw EDatabaseError("lost");
      } catch (...) {
        InternalHandleException();
      }
    }
  };
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* ds = new TFailing(owner.get());
  // With no hook installed the exception travels on to the caller.
  EXPECT_THROW(ds->Fail(), EDatabaseError);
  String seen;
  // The hook gets only the sender, so it rethrows the current exception to read its message. It
  // stays installed until the scope object is destroyed.
  TRtlHookScope hook(&TRtlHooks::DataSetException, [&](TDataSet* Sender) {
    try {
      throw;
    } catch (const Exception& e) {
      seen = e.Message();
    }
    EXPECT_EQ(Sender, ds);
  });
  ds->Fail();
  EXPECT_EQ(seen, "lost");
}

}  // namespace

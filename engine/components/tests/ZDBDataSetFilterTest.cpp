/*
 * Checks which rows of a small local table stay visible under filters, searches, lookups and key
 * ranges. FilterTest stores a text and an event, switches them on with SetFiltered or borrows them
 * for one Find call, then reads the rows back through VisibleNames. RangeTest works on the ByName
 * index, where key values are edited into numbered buffers, pushed to the cursor and dropped
 * again. Both fixtures fill the table before opening the dataset, and the calls in a test build on
 * the position and filters left by earlier ones.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "DataSetTestSupport.h"
#include "engine/core/EngineError.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/RtlHooks.h"

namespace {

// Walks from First to Eof, so it moves the dataset and fires its scroll events. A test that cares
// about the current record must position again after calling it.
std::vector<String> VisibleNames(TDataSet& ds) {
  std::vector<String> names;
  for (ds.First(); !ds.GetEof(); ds.Next()) names.push_back(ds.FieldByName("Name")->GetAsString());
  return names;
}

// A filter can stay in the cursor's list while switched off, so this looks at the Active flags,
// where GetFilterCount would count idle filters too.
Integer ActiveFilters(TDataCursor& c) {
  Integer n = 0;
  for (Integer i = 0; i < c.GetFilterCount(); ++i) n += c.GetFilter(i)->Active ? 1 : 0;
  return n;
}

// Catches EDatabaseError alone; an unrelated exception type leaves the helper and fails the test.
// The marker text makes a call that did not raise show up as a plain string mismatch.
template <typename F>
std::string DatabaseErrorOf(F&& body) {
  try {
    body();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "<no error>";
}

// The table holds eight rows, n00001 to n00008 with Ids 1 to 8, so a name's number is also its Id
// and its unfiltered record number.
struct FilterTest : DataSetTest {
  TTestDataSet* ds = nullptr;
  void SetUp() override {
    DataSetTest::SetUp();
    Fill(8);
    ds = OpenItems();
  }
};

TEST_F(FilterTest, TheEventSeesOnlyRowsThatPassTheText) {
  std::vector<String> seen;
  // The text leaves n00005 to n00008 and the event then refuses n00006, which makes three visible
  // rows. The recorded names show that rows refused by the text did not reach the event.
  ds->SetFilter("Name >= 'n00005'");
  ds->SetOnFilterRecord([&](TDataSet* d, bool& accept) {
    const String name = d->FieldByName("Name")->GetAsString();
    seen.push_back(name);
    accept = name != "n00006";
  });
  ds->SetFiltered(true);
  EXPECT_EQ(VisibleNames(*ds), (std::vector<String>{"n00005", "n00007", "n00008"}));
  for (const String& name : seen) EXPECT_GE(name, "n00005");
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(ds->GetState(), dsBrowse);

  // Replacing the handler on a filtered dataset takes effect at once.
  ds->SetOnFilterRecord(nullptr);
  EXPECT_EQ(VisibleNames(*ds).size(), 4u);
  ds->SetFiltered(false);
  EXPECT_EQ(VisibleNames(*ds).size(), 8u);
  EXPECT_EQ(ActiveFilters(*ds->GetCursor()), 0);
}

TEST_F(FilterTest, TheTextWaitsForTheNextActivation) {
  TDataCursor* c = ds->GetCursor();
  ds->SetFilter("Name = 'n00003'");
  EXPECT_EQ(c->GetFilterCount(), 0);
  ds->SetFilterOptions(TFilterOptions{foCaseInsensitive});
  EXPECT_EQ(c->GetFilterCount(), 0);
  ds->SetFilter("Name = 'N00004'");
  ds->SetFiltered(true);
  EXPECT_EQ(VisibleNames(*ds), std::vector<String>{"n00004"});
  ds->SetFilter("Name = 'N00002'");  // live now: replaces the cursor's filter
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00002");
  EXPECT_EQ(c->GetFilterCount(), 1);
  // Empty text takes the cursor's filter away but leaves Filtered on. The broken text below is
  // therefore parsed at once and raises, and the earlier empty text stays.
  ds->SetFilter("");
  EXPECT_EQ(c->GetFilterCount(), 0);
  EXPECT_EQ(VisibleNames(*ds).size(), 8u);
  EXPECT_THROW(ds->SetFilter("Name = "), EZDBEngineError);
  EXPECT_TRUE(ds->GetFilter().empty());

  // Set while closed, used at open.
  ds->Close();
  ds->SetFilter("Name < 'n00003'");
  EXPECT_TRUE(ds->GetFiltered());
  ds->Open();
  EXPECT_EQ(VisibleNames(*ds), (std::vector<String>{"n00001", "n00002"}));
}

TEST_F(FilterTest, SettingFilteredToItsValueStillGoesFirst) {
  ds->SetFilter("Name > 'n00002'");
  ds->SetFiltered(true);
  // Moves off the first row; without this the return to Bof could not be told from standing still.
  ds->Last();
  ds->SetFiltered(true);
  EXPECT_TRUE(ds->GetBof());
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00003");
}

TEST_F(FilterTest, AnEventExceptionGoesToTheHandlerAndAcceptKeepsItsValue) {
  std::vector<std::string> handled;
  TRtlHookScope hook(&TRtlHooks::DataSetException, [&](TDataSet*) {
    try {
      // A bare throw rethrows the exception being handled, so the hook has to be called while a
      // catch block is running; elsewhere it would terminate the program.
      throw;
    } catch (const std::exception& e) {
      handled.push_back(e.what());
    }
  });
  ds->SetOnFilterRecord([](TDataSet* d, bool& accept) {
    const String name = d->FieldByName("Name")->GetAsString();
    accept = name < "n00003";
    if (name == "n00005") throw std::runtime_error("handler failed");
  });
  ds->SetFiltered(true);
  // n00005 threw after clearing Accept; the record keeps that answer.
  EXPECT_EQ(VisibleNames(*ds), (std::vector<String>{"n00001", "n00002"}));
  ASSERT_FALSE(handled.empty());
  EXPECT_EQ(handled[0], "handler failed");
  EXPECT_EQ(ds->GetState(), dsBrowse);
}

TEST_F(FilterTest, ASixtyFifthFilterIsRefusedByTheCursor) {
  TDataCursor* c = ds->GetCursor();
  // Tops the cursor's list up to 64 filters, counting those already there, so the dataset's own
  // filter becomes number 65.
  for (Integer i = c->GetFilterCount(); i < 64; ++i) c->AddFilter(nullptr, "Name > ''");
  ds->SetFilter("Name > 'n00001'");
  try {
    ds->SetFiltered(true);
    FAIL() << "65 filters accepted";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, 9482);
  }
}

TEST_F(FilterTest, FindNextUsesTheFiltersForThatSearchOnly) {
  ds->SetFilter("Name >= 'n00004'");
  ds->SetOnFilterRecord([](TDataSet* d, bool& accept) {
    accept = d->FieldByName("Name")->GetAsString() != "n00004";
  });
  Integer before = 0, after = 0;
  ds->BeforeScroll = [&](TDataSet*) { ++before; };
  ds->AfterScroll = [&](TDataSet*) { ++after; };
  // The text admits n00004 to n00008 and the event refuses n00004, so the first match is n00005.
  // Filtered is off: the search itself switches the filters on and off again, and the move counts
  // as one scroll.
  EXPECT_TRUE(ds->FindFirst());
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00005");
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(ds->GetSearchFilters());
  EXPECT_EQ(ActiveFilters(*ds->GetCursor()), 0);
  EXPECT_EQ(VisibleNames(*ds).size(), 8u);
  ds->SetRecNo(5);
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00006");
  EXPECT_TRUE(ds->FindLast());
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00008");
  EXPECT_TRUE(ds->FindPrior());
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00007");
  EXPECT_EQ(ActiveFilters(*ds->GetCursor()), 0);
  ds->SetFilter("Name = 'zzz'");
  after = 0;
  EXPECT_FALSE(ds->FindNext());
  EXPECT_EQ(after, 0);
  EXPECT_FALSE(ds->GetFound());
}

TEST_F(FilterTest, LocateMatchesPartiallyAndWithoutCase) {
  EXPECT_TRUE(ds->Locate("Name", TVariant("n00006"), TLocateOptions()));
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 6);
  EXPECT_FALSE(ds->Locate("Name", TVariant("N00003"), TLocateOptions()));
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 6);  // stays put
  EXPECT_TRUE(ds->Locate("Name", TVariant("N00003"), TLocateOptions{loCaseInsensitive}));
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 3);
  // Without loPartialKey the whole value has to match; with it, n0000 is a prefix of all eight
  // names and the first row wins.
  EXPECT_FALSE(ds->Locate("Name", TVariant("n0000"), TLocateOptions()));
  EXPECT_TRUE(ds->Locate("Name", TVariant("n0000"), TLocateOptions{loPartialKey}));
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 1);
  EXPECT_TRUE(ds->Locate("Id;Name", std::vector<TVariant>{TVariant(7), TVariant("n00007")}, TLocateOptions()));
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 7);
  EXPECT_FALSE(ds->Locate("Id;Name", std::vector<TVariant>{TVariant(7), TVariant("n00006")}, TLocateOptions()));
}

TEST_F(FilterTest, LocateRefusals) {
  String names = "Id";
  std::vector<TVariant> values{TVariant(2)};
  // One field is there already, so the loop's 127 additions make 128, which is still accepted. The
  // pair added afterwards makes 129 and is refused.
  for (Integer i = 1; i < 128; ++i) {
    names += ";Id";
    values.push_back(TVariant(2));
  }
  EXPECT_TRUE(ds->Locate(names, values, TLocateOptions()));
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 2);
  names += ";Id";
  values.push_back(TVariant(2));
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Locate(names, values, TLocateOptions()); }), "Too many fields for locate");
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Locate("", values, TLocateOptions()); }), "No fields specified for locate");
  EXPECT_EQ(DatabaseErrorOf([&] { ds->Lookup("Notes", {TVariant("x")}, "Id"); }),
            "Blob field 'Notes' not allowed in locate or lookup");
  EXPECT_EQ(ds->GetState(), dsBrowse);
}

TEST_F(FilterTest, LookupDoesNotMove) {
  ds->SetRecNo(3);
  // Bookmark, field value and scroll counter show that the lookups give the position back. The
  // later Next confirms it for the cursor, going from n00003 to n00004.
  const TBookmark mark = ds->GetBookmark();
  Integer scrolls = 0;
  ds->AfterScroll = [&](TDataSet*) { ++scrolls; };
  EXPECT_EQ(ds->Lookup("Name", {TVariant("n00007")}, "Id").AsInteger(), 7);
  const TVariant both = ds->Lookup("Id", {TVariant(5)}, "Id;Name");
  ASSERT_TRUE(VarIsArray(both));
  EXPECT_EQ(VarArrayGet(both, 0).AsInteger(), 5);
  EXPECT_EQ(VarToStr(VarArrayGet(both, 1)), "n00005");
  EXPECT_TRUE(ds->Lookup("Name", {TVariant("none such")}, "Id").IsNull());
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00003");
  EXPECT_EQ(ds->CompareBookmarks(ds->GetBookmark(), mark), 0);
  EXPECT_EQ(scrolls, 0);
  ds->Next();
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00004");
}

TEST_F(FilterTest, SavedViewComesBackWithItsRange) {
  ds->SetFilter("Name <> 'n00002'");
  ds->SetFiltered(true);
  ds->SaveAndClearFilters();
  EXPECT_FALSE(ds->GetFiltered());
  EXPECT_TRUE(ds->GetFilter().empty());
  ds->RestoreFilters();
  EXPECT_TRUE(ds->GetFiltered());
  EXPECT_EQ(ds->GetFilter(), "Name <> 'n00002'");
  EXPECT_EQ(VisibleNames(*ds).size(), 7u);
  ds->ResetView();
  EXPECT_FALSE(ds->GetFiltered());
  EXPECT_EQ(VisibleNames(*ds).size(), 8u);
}

struct RangeTest : DataSetTest {
  TTestDataSet* ds = nullptr;
  void SetUp() override {
    DataSetTest::SetUp();
    Fill(6);
    ds = OpenItems();
    ds->SwitchToIndex("ByName");
  }
  // Buffer 1 is the start of the range and buffer 2 its end. Post in this state ends the key edit
  // and writes no record; the cursor gets the values when PushRangeToCursor is called.
  void SetKey(Integer buffer, const char* name) {
    ds->BeginKeyEdit(buffer, true);
    ds->FieldByName("Name")->SetAsString(name);
    ds->Post();
  }
};

TEST_F(RangeTest, RangesReachTheCursorOnceAndOpenSidesStayOpen) {
  SetKey(2, "n00003");
  EXPECT_TRUE(ds->PushRangeToCursor());
  EXPECT_FALSE(ds->PushRangeToCursor());  // already there
  ds->First();
  // The start was never written: the range is open at the start.
  EXPECT_EQ(VisibleNames(*ds), (std::vector<String>{"n00001", "n00002", "n00003"}));
  SetKey(1, "n00002");
  EXPECT_TRUE(ds->PushRangeToCursor());
  EXPECT_EQ(VisibleNames(*ds), (std::vector<String>{"n00002", "n00003"}));
  EXPECT_TRUE(ds->DropCursorRange());
  EXPECT_FALSE(ds->DropCursorRange());
  EXPECT_EQ(VisibleNames(*ds).size(), 6u);
  // Dropping forgot what the cursor had: the same keys go out again.
  EXPECT_TRUE(ds->PushRangeToCursor());
}

TEST_F(RangeTest, MasterKeysMakeAnEqualRange) {
  TTestDataSet* master = OpenItems();
  // Master row 4 supplies n00004 as both start and end of the range. The index has one key field,
  // so passing two master fields runs past it and raises.
  master->SetRecNo(4);
  ds->SetMasterRangeKeys({master->FieldByName("Name")});
  EXPECT_EQ(ds->GetState(), dsBrowse);
  EXPECT_TRUE(ds->PushRangeToCursor());
  EXPECT_EQ(VisibleNames(*ds), std::vector<String>{"n00004"});
  EXPECT_EQ(DatabaseErrorOf([&] { ds->SetMasterRangeKeys({master->FieldByName("Name"), master->FieldByName("Id")}); }),
            "Field index out of range");
}

TEST_F(RangeTest, AnIndexSwitchRebuildsAndDropsTheRange) {
  SetKey(1, "n00005");
  ds->PushRangeToCursor();
  ASSERT_TRUE(ds->GetCursor()->GetRanged());
  const Integer byNameBookmark = ds->GetBookmarkSize();
  ds->SwitchToIndex("");
  EXPECT_FALSE(ds->GetCursor()->GetRanged());
  EXPECT_NE(ds->GetBookmarkSize(), byNameBookmark);
  // The default index has a single key column, RecordID, which has no field in the dataset.
  // Position 0 is therefore in range but cannot be returned, while 1 and -1 are out of range.
  EXPECT_EQ(ds->GetKeyFieldCount(), 1);
  EXPECT_EQ(DatabaseErrorOf([&] { ds->GetIndexField(0); }), "Cannot access index field 'RecordID'");
  EXPECT_EQ(DatabaseErrorOf([&] { ds->GetIndexField(1); }), "Field index out of range");
  EXPECT_EQ(DatabaseErrorOf([&] { ds->GetIndexField(-1); }), "Field index out of range");
  ds->First();
  EXPECT_EQ(VisibleNames(*ds).size(), 6u);
  ds->SwitchToIndex("ByName");
  EXPECT_EQ(ds->GetIndexField(0), ds->FieldByName("Name"));
}

}  // namespace

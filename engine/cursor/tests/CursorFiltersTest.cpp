// Filters of a cursor: the list, the view they make, the conditions an index
// answers, and a differential check of index-served against record-by-record
// evaluation over randomized tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/cursor/Filter.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Strings.h"

namespace {

// The id is not part of the row; Append takes it apart. Tests build rows by position, {ageNull,
// age, weight, nameNull, name}, so the order of these fields matters. A null flag outweighs the
// value beside it, and Weight has no flag because Append always writes it.
struct TRow {
  bool ageNull = false;
  Integer age = 0;
  Integer weight = 0;
  bool nameNull = false;
  String name{};
};

// Also filled by position: {false} gives a table without the two secondary indexes, {true, true}
// one whose ByAge runs downwards. The other flags matter only when indexes is true, apart from
// locale, which goes to the table itself.
struct TTableShape {
  bool indexes = true;
  bool descendingAge = false;
  bool caseInsensitiveName = false;
  Cardinal locale = 0;
};

// Id, Age, Weight (Integer) and Name (String 12); optionally indexes on Age and Name.
TTableCreateParams StatsDefinition(const TTableShape& shape) {
  TTableCreateParams p;
  p.Fields = {MakeField(1, "Id", FIELD_TYPE_INTEGER), MakeField(2, "Age", FIELD_TYPE_INTEGER),
              MakeField(3, "Weight", FIELD_TYPE_INTEGER), MakeField(4, "Name", FIELD_TYPE_STRING, 12)};
  // The primary index goes first, so ByAge becomes index number 1, which tests selecting by number
  // rely on, and ByName number 2.
  p.Indexes = {DefaultPrimaryIndexDesc()};
  if (shape.indexes) {
    TIndexDesc byAge = MakeIndex("ByAge", {2});
    byAge.Descending = shape.descendingAge;
    // The direction is set for the index and again for its one field, so the two agree.
    byAge.FieldDescending[0] = shape.descendingAge;
    TIndexDesc byName = MakeIndex("ByName", {4});
    byName.CaseInsensitive = shape.caseInsensitiveName;
    p.Indexes.push_back(byAge);
    p.Indexes.push_back(byName);
  }
  // The primary index is in the list but is not counted: three descriptions give 2, the primary
  // alone gives 0. A test that pushes more indexes afterwards has to set the count again itself.
  p.SecondaryCount = Integer(p.Indexes.size()) - 1;
  p.LocaleId = shape.locale;
  p.IndexPageSize = 4096;
  p.BlobBlockSize = 512;
  return p;
}

class CursorFiltersTest : public TableDefinitionFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  // Creates the table from the shape and then opens it through Open, so the cursor handed back is
  // ready to read and write. Table names must differ within a test that makes several tables.
  TDataCursor* Make(const String& table, const TTableShape& shape) {
    Cursor(table)->CreateTable(StatsDefinition(shape), nullptr, {}, {}, false);
    return Open(table);
  }

  // A thousand records in ByAge's order, five of each age 0..199: id = 1 + age + 200k.
  TDataCursor* MakeFiveOfEachAge() {
    TDataCursor* c = Make("stats", {});
    // Age 7, for example, falls on i = 7, 207, 407, 607 and 807, so on ids 8, 208, 408, 608 and
    // 808. They take places 36 to 40 in ByAge, after the 35 keys of ages 0 to 6.
    for (Integer i = 0; i < 1000; ++i) Append(*c, i + 1, TRow{false, i % 200, i, false, "x"});
    c->SetIndexName("ByAge");
    return c;
  }

  TDataCursor* Open(const String& table) {
    TDataCursor* c = Cursor(table, false);
    c->OpenCursor();
    return c;
  }

  // Builds a record buffer from a row, appends it and answers the link found in the buffer
  // afterwards, so it relies on AppendRecord writing that link back into the buffer it was given.
  static Integer Append(TDataCursor& c, Integer id, const TRow& row) {
    std::vector<Byte> r(c.GetRecordSize(), 0);
    // Clearing first is what makes a skipped field NULL: the two conditional writes below leave
    // the field as ClearRecord set it, so a row with ageNull does not end up with age 0.
    c.ClearRecord(r.data());
    PutIntegerField(*c.GetFieldDescByIndex(1), r.data(), id);
    if (!row.ageNull) PutIntegerField(*c.GetFieldDescByIndex(2), r.data(), row.age);
    PutIntegerField(*c.GetFieldDescByIndex(3), r.data(), row.weight);
    if (!row.nameNull) PutStringField(*c.GetFieldDescByIndex(4), r.data(), row.name, 0);
    c.AppendRecord(r.data(), {.Reposition = true});
    return ::GetRecordLink(r.data());
  }

  // Takes a physical record number, not an id. The two agree in these tests because ids 1, 2, 3...
  // are appended in that order to an empty table, and a deletion does not renumber the records
  // after it.
  static void DeletePhysical(TDataCursor& c, Integer n) {
    c.SetCurrentRecord(n);
    std::vector<Byte> r(c.GetRecordSize(), 0);
    // A failing ASSERT returns from this helper only; the calling test goes on, without the
    // deletion.
    ASSERT_EQ(c.GetCurrentRecord(r.data(), false), 0);
    c.DeleteRecord(r.data(), true);
  }

  static Integer IdOf(TDataCursor& c, const std::vector<Byte>& r) {
    return GetIntegerField(*c.GetFieldDescByIndex(1), r.data());
  }

  // Ids of the visible records in cursor order.
  static std::vector<Integer> Walk(TDataCursor& c) {
    // SetToBegin places the cursor before the first record, so the first GetNextRecord reads the
    // first one. Any nonzero answer ends the walk, and the cursor is then left beyond the last
    // visible record, which some tests build on.
    std::vector<Integer> ids;
    std::vector<Byte> r(c.GetRecordSize(), 0);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) ids.push_back(IdOf(c, r));
    return ids;
  }

  static std::set<Integer> VisibleSet(TDataCursor& c) {
    const std::vector<Integer> ids = Walk(c);
    // The length of the walk is compared before the ids go into a set, because the set would hide
    // a record met twice: a walk of 3, 3 has length 2 but makes a set of one.
    EXPECT_EQ(Integer(ids.size()), c.GetRecordCount());
    return std::set<Integer>(ids.begin(), ids.end());
  }

  // Runs a filter through its whole life, from adding and activating to collecting ids and
  // dropping it, so calls can follow one another on one cursor. A filter or range already in force
  // stays so and narrows the result as well.
  static std::set<Integer> Filtered(TDataCursor& c, const String& text, bool caseInsensitive = false) {
    TFilter* f = c.AddFilter(nullptr, text, {.CaseInsensitive = caseInsensitive, .Estimate = true});
    c.ActivateFilter(f);
    std::set<Integer> ids = VisibleSet(c);
    c.DropFilter(f);
    return ids;
  }

  // A table with ages 0..n-1 (ids 1..n) and weights n-1..0.
  TDataCursor* Ages(const String& table, Integer n, const TTableShape& shape = {}) {
    TDataCursor* c = Make(table, shape);
    // With id = age + 1 and weight = n - id, Age and Weight run against each other. For n = 20,
    // Age > 12 keeps ids from 14 up and Weight > 3 keeps ids up to 16.
    for (Integer i = 0; i < n; ++i) Append(*c, i + 1, TRow{false, i, n - 1 - i, false, "n" + IntToStr(i)});
    return c;
  }
};

// --- the list ------------------------------------------------------------------------------------

TEST_P(CursorFiltersTest, SixtyFiveFiltersAreTooManyUntilOneIsDropped) {
  TDataCursor* c = Ages("stats", 3);
  std::vector<TFilter*> filters;
  // The filters are only added, not activated, so it is the length of the list that the limit
  // bounds, not the number of filters at work.
  for (Integer i = 0; i < MaxCursorFilters; ++i) filters.push_back(c->AddFilter(nullptr, "Age >= 0"));
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->AddFilter(nullptr, "Age > 1"); }, &error), ZDB_INTERNALLIMIT);
  EXPECT_THAT(error.Message(), ::testing::HasSubstr("Too many filters defined for the table 'stats'"));
  // One from the middle of the list is dropped, so the freed place need not be the last. The count
  // below is then back at the limit exactly.
  c->DropFilter(filters[10]);
  EXPECT_NE(c->AddFilter(nullptr, "Age > 1"), nullptr);
  EXPECT_EQ(c->GetFilterCount(), MaxCursorFilters);
}

TEST_P(CursorFiltersTest, EqualityOnAnIndexWalksItsRecordsBothWays) {
  // Ages 0, 10, 20, 30 over ids 1..12: Age = 20 holds ids 3, 7 and 11, in the index by their ids.
  TDataCursor* c = Make("equal", {});
  // For id 7 the age is (7 - 1) % 4 * 10 = 20. Weight equals the id, which lets a condition on
  // Weight hide one chosen record.
  for (Integer id = 1; id <= 12; ++id) Append(*c, id, TRow{false, (id - 1) % 4 * 10, id, false, "n"});
  c->SetIndexNumber(1);
  std::vector<Byte> r(c->GetRecordSize(), 0);
  // Walks forward, then backward from the end, and demands that the two lists mirror each other
  // before answering the forward one. It moves the cursor, so callers set their position again
  // afterwards.
  const auto both = [&] {
    std::vector<Integer> forward = Walk(*c), backward;
    c->SetToEnd();
    while (c->GetPriorRecord(r.data()) == 0) backward.push_back(IdOf(*c, r));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    return forward;
  };
  TFilter* age = c->AddFilter(nullptr, "Age = 20", {.Estimate = true});
  c->ActivateFilter(age);
  EXPECT_EQ(both(), (std::vector<Integer>{3, 7, 11}));
  // Before the first record a step back stays there and the next step takes the first.
  c->SetToBegin();
  EXPECT_EQ(c->GetPriorRecord(r.data()), ZDB_BOF);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 3);
  // A second filter leaves fewer records visible than the index walk met.
  TFilter* weight = c->AddFilter(nullptr, "Weight <> 3");
  // Weight has no index, so this condition cannot come from the walk over ByAge. It hides id 3
  // alone, leaving 7 and 11 of the three records the first filter shows.
  c->ActivateFilter(weight);
  EXPECT_EQ(both(), (std::vector<Integer>{7, 11}));
  c->DropFilter(weight);
  EXPECT_EQ(both(), (std::vector<Integer>{3, 7, 11}));
  // A record removed goes, and one another cursor adds afterwards comes.
  c->SetToBegin();
  // The loop stops with id 7 as the current record, which is the one the following read and
  // deletion act on.
  while (c->GetNextRecord(r.data()) == 0 && IdOf(*c, r) != 7) {
  }
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  c->DeleteRecord(r.data(), true);
  TDataCursor* other = Open("equal");
  Append(*other, 13, TRow{false, 20, 13, false, "n"});
  // Activated once more after both changes, so the list checked is the one after activation: id 7
  // gone and id 13 at its place after 11, since equal ages follow their ids.
  c->ActivateFilter(age);
  EXPECT_EQ(both(), (std::vector<Integer>{3, 11, 13}));
}

TEST_P(CursorFiltersTest, FilterErrorsCarryTheirMessages) {
  TDataCursor* c = Ages("stats", 3);
  TDataCursor* other = Ages("other", 3);
  // Table and text are as valid as those of the first cursor, so the errors below can only come
  // from the filter belonging to another cursor.
  TFilter* foreign = other->AddFilter(nullptr, "Age > 1");
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->ActivateFilter(foreign); }, &error), ZDB_NOSUCHFILTER);
  EXPECT_THAT(error.Message(), ::testing::HasSubstr("Invalid filter handle specified for the table 'stats'"));
  EXPECT_EQ(EngineErrorCodeOf([&] { c->DropFilter(foreign); }), ZDB_NOSUCHFILTER);
  // Handles from the wire: only a live filter of this very cursor.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->Served().GetFilterByHandle(foreign->GetHandle()); }), ZDB_NOSUCHFILTER);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->Served().GetFilterByHandle(0); }), ZDB_NOSUCHFILTER);
  // The cursor's own handle is a live handle, but not one of a filter, so existence alone must not
  // be enough to pass.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->Served().GetFilterByHandle(c->GetHandle()); }), ZDB_NOSUCHFILTER);
  EXPECT_EQ(other->Served().GetFilterByHandle(foreign->GetHandle()), foreign);
  // The handle is kept before the drop, so the lookup that follows does not touch the filter
  // object any more.
  const Cardinal dropped = foreign->GetHandle();
  other->DropFilter(foreign);
  EXPECT_EQ(EngineErrorCodeOf([&] { other->Served().GetFilterByHandle(dropped); }), ZDB_NOSUCHFILTER);
  // This text parses well but yields a number, so it is refused for its type; "Age >" further down
  // is refused for its syntax. Both answer the same code, and here the message tells the reason.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->AddFilter(nullptr, "Age + 1"); }, &error), ZDB_INVALIDFILTER);
  EXPECT_THAT(error.Message(), ::testing::HasSubstr("filter expression must be a boolean expression"));
  EXPECT_EQ(EngineErrorCodeOf([&] { c->AddFilter(nullptr, ""); }, &error), ZDB_INVALIDFILTER);
  EXPECT_THAT(error.Message(), ::testing::HasSubstr("invalid filter specified"));
  EXPECT_EQ(EngineErrorCodeOf([&] { c->AddFilter(nullptr, "Age >"); }), ZDB_INVALIDFILTER);
  // No refused AddFilter has left an entry behind in the list.
  EXPECT_EQ(c->GetFilterCount(), 0);
}

TEST_P(CursorFiltersTest, NewFiltersGoBeforeTheIncrementalOnes) {
  TDataCursor* c = Ages("stats", 3);
  // Shows every record. The filters here are not activated, so the callback only serves to make an
  // incremental filter that can be listed.
  auto keep = [](TObject*, Integer, const Byte*, Integer) { return true; };
  TFilter* a = c->AddFilter(nullptr, "", {.Incremental = true}, keep);
  TFilter* b = c->AddFilter(nullptr, "Age > 0");
  TFilter* d = c->AddFilter(nullptr, "", {.Incremental = true}, keep);
  TFilter* e = c->AddFilter(nullptr, "Age > 1");
  // Added as a, b, d, e, they are listed as b, e, a, d: text filters first, incremental ones
  // after, each group in the order of adding. Incremental callbacks are asked only about what the
  // text filters passed, so they have to come later.
  EXPECT_EQ(c->GetFilter(0), b);
  EXPECT_EQ(c->GetFilter(1), e);
  EXPECT_EQ(c->GetFilter(2), a);
  EXPECT_EQ(c->GetFilter(3), d);
}

// --- the view ------------------------------------------------------------------------------------

CURSOR_LOCAL_TEST(CursorFiltersTest, ConstantFiltersShowAllLiveRecordsOrNone) {
  TDataCursor* c = Ages("stats", 6);
  // The two deletions leave ids 1, 3, 4 and 6. A condition true for everything must not bring the
  // deleted records back, which it would if it marked all physical records without looking.
  DeletePhysical(*c, 2);
  DeletePhysical(*c, 5);
  EXPECT_EQ(Filtered(*c, "1 = 1"), (std::set<Integer>{1, 3, 4, 6}));
  EXPECT_TRUE(Filtered(*c, "1 = 0").empty());
  // This time the filter stays active, so the count is read from a cursor under a constant filter
  // and not only compared inside Filtered.
  TFilter* f = c->AddFilter(nullptr, "1 = 1");
  c->ActivateFilter(f);
  EXPECT_EQ(c->GetRecordCount(), 4);
  EXPECT_GE(c->Served().GetFilterTime(), 0.0);
}

CURSOR_LOCAL_TEST(CursorFiltersTest, AllRecordsDeletedLeaveNothingVisible) {
  TDataCursor* c = Ages("stats", 3);
  for (Integer n = 1; n <= 3; ++n) DeletePhysical(*c, n);
  // The text holds for every row, NULL ages included, so an empty view can only be due to the
  // deletions.
  TFilter* f = c->AddFilter(nullptr, "Age >= 0 OR Age IS NULL");
  c->ActivateFilter(f);
  EXPECT_EQ(c->GetRecordCount(), 0);
  // An empty view stands at both ends at once. A cursor that answered only one of them would send
  // a loop looking for a record that is not there.
  EXPECT_TRUE(c->GetBOF() && c->GetEOF());
}

TEST_P(CursorFiltersTest, IncrementalCallbackSeesOnlyWhatPassedTheTextFilter) {
  TDataCursor* c = Ages("stats", 20);
  // Collects the physical numbers the callback is asked about, which shows what the cursor
  // evaluated and not just what it returned.
  std::set<Integer> asked;
  auto callback = [&](TObject*, Integer, const Byte* record, Integer physical) {
    asked.insert(physical);
    return GetIntegerField(*c->GetFieldDescByIndex(2), record) % 2 == 0;
  };
  TFilter* text = c->AddFilter(nullptr, "Age < 6");
  TFilter* event = c->AddFilter(nullptr, "", {.Incremental = true}, callback);
  EXPECT_TRUE(event->IsCallback);
  // Passing nullptr activates the filters of the whole list, here the text filter and the callback
  // together.
  c->ActivateFilter(nullptr);
  // Age < 6 passes ids 1 to 6, ages 0 to 5, and the callback keeps the even ages 0, 2 and 4, which
  // are ids 1, 3 and 5.
  EXPECT_EQ(VisibleSet(*c), (std::set<Integer>{1, 3, 5}));
  for (Integer physical : asked) EXPECT_LE(physical, 6) << "asked about a record the text filter left out";
  EXPECT_TRUE(c->HasActiveCallbackFilter());
  c->DeactivateFilter(event);
  EXPECT_FALSE(c->HasActiveCallbackFilter());
  // With the callback off, the six records of the text filter are all back, including those the
  // callback had refused.
  EXPECT_EQ(VisibleSet(*c).size(), 6u);
  (void)text;
}

// The callback's records were only those the text filter passed: once the text filter is gone
// the callback must see the rest too, or the count, the walk and the current record disagree.
TEST_P(CursorFiltersTest, IncrementalCallbackFollowsTheTextFilterAheadLeaving) {
  struct TCase {
    String text;
    bool drop;
  };
  // Each text is tried with both ways of leaving. Age >= 14 lets the callback see six records of
  // twenty, while Age > 100 leaves it none, so it has no earlier answer at all to fall back on.
  const TCase cases[] = {{"Age >= 14", true}, {"Age >= 14", false}, {"Age > 100", true}, {"Age > 100", false}};
  Integer n = 0;
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.text + (k.drop ? " dropped" : " deactivated"));
    TDataCursor* c = Ages("leave" + IntToStr(++n), 20);
    auto evenAge = [c](TObject*, Integer, const Byte* record, Integer) {
      return GetIntegerField(*c->GetFieldDescByIndex(2), record) % 2 == 0;
    };
    TFilter* text = c->AddFilter(nullptr, k.text);
    c->AddFilter(nullptr, "", {.Incremental = true}, evenAge);
    c->ActivateFilter(nullptr);
    // Of ages 14 to 19, the even ones 14, 16 and 18 remain, hence 3.
    EXPECT_EQ(c->GetRecordCount(), k.text == "Age > 100" ? 0 : 3);
    // Dropping removes the filter from the list and deactivating keeps it there. The view must be
    // the same after either.
    k.drop ? c->DropFilter(text) : c->DeactivateFilter(text);
    // Ten of the ages 0 to 19 are even. A smaller count would mean that records the text filter
    // had left out were not shown to the callback.
    EXPECT_EQ(c->GetRecordCount(), 10);
    std::vector<Byte> r(c->GetRecordSize(), 0);
    // The cursor may stand at an end, and then there is no record to check. If it does have one,
    // it must be visible: an even age means an odd id.
    if (c->GetCurrentRecord(r.data(), false) == 0) {
      EXPECT_EQ(IdOf(*c, r) % 2, 1) << "settled on a hidden record";
    }
    std::vector<Byte> values(c->GetRecordSize(), 0);
    // Id 3 has age 2, which both texts had hidden, so Locate finds it only if the callback has
    // been asked about it since.
    PutIntegerField(*c->GetFieldDescByIndex(1), values.data(), 3);
    EXPECT_TRUE(c->Locate(1, std::array<Word, 1>{1}.data(), values.data(), false, 0, r.data()));
    // The record number counts places in the whole order, hidden records included: id 3 is the
    // second visible record but still number 3.
    EXPECT_EQ(c->GetRecordNumber(), 3);
    EXPECT_EQ(Walk(*c), (std::vector<Integer>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
    std::vector<Integer> back;
    c->SetToEnd();
    while (c->GetPriorRecord(r.data()) == 0) back.insert(back.begin(), IdOf(*c, r));
    EXPECT_EQ(back, Walk(*c));
  }
}

// A correlated sub-query's filter takes new constants; the callback behind it must cover what it
// passes now.
CURSOR_LOCAL_TEST(CursorFiltersTest, IncrementalCallbackFollowsTheFilterAheadReevaluated) {
  TDataCursor* c = Ages("again", 20);
  auto evenAge = [c](TObject*, Integer, const Byte* record, Integer) {
    return GetIntegerField(*c->GetFieldDescByIndex(2), record) % 2 == 0;
  };
  TFilter* text = c->AddFilter(nullptr, "Age < 6");
  c->AddFilter(nullptr, "", {.Incremental = true}, evenAge);
  c->ActivateFilter(nullptr);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{1, 3, 5}));
  // The constant is written through the tree below, so its place is checked first. An ASSERT is
  // needed, as going on with another kind of node would change something else.
  ASSERT_EQ(text->Tree->Right->Kind, tkConstant);
  // Changes the constant in the tree alone; the text the filter was made from still says 6.
  // ReevaluateFilter must therefore work from the tree and not parse the text again.
  text->Tree->Right->SetValueInteger(10);
  c->ReevaluateFilter(text);
  // Age < 10 with even ages gives 0, 2, 4, 6 and 8. The callback was not asked about 6 and 8
  // before, so its own result must be renewed although only the text filter is named in the call.
  EXPECT_EQ(c->GetRecordCount(), 5);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{1, 3, 5, 7, 9}));
}

CURSOR_LOCAL_TEST(CursorFiltersTest, ARangeKeepsTheFilterBitmapInsideIt) {
  TDataCursor* c = Ages("stats", 30);
  c->SetIndexName("ByAge");
  std::vector<Byte> low(c->GetRecordSize(), 0), high(c->GetRecordSize(), 0);
  // Ages 10 to 19 are ids 11 to 20, and the same physical records, which are the bounds tested on
  // the bitmap below. Only the Age field is filled, as the range is given one key field at each
  // side.
  PutIntegerField(*c->GetFieldDescByIndex(2), low.data(), 10);
  PutIntegerField(*c->GetFieldDescByIndex(2), high.data(), 19);
  c->SetRange(low.data(), 1, high.data(), 1, false);
  // One condition without an index, one with, and a negation. NOT (Age > 15) is the delicate one:
  // the opposite of a set covers ages 0 to 9 too unless it is cut back to the range.
  for (const char* text : {"Weight > 5", "Age > 5", "NOT (Age > 15)"}) {
    TFilter* f = c->AddFilter(nullptr, text);
    c->ActivateFilter(f);
    Cardinal position = 0;
    // FindNext moves position on to the next bit set, so the loop visits each marked physical
    // record. Reading the bitmap directly shows bits outside the range that a walk over the range
    // would not reveal.
    while (f->Bitmap->FindNext(position)) {
      EXPECT_GE(Integer(position), 11) << text;
      EXPECT_LE(Integer(position), 20) << text;
    }
    c->DropFilter(f);
  }
  // Checks the exact contents next to the bounds above: ages 16 to 19 are ids 17 to 20, and ages
  // 20 to 29 also pass the text but lie beyond the range.
  EXPECT_EQ(Filtered(*c, "Age > 15"), (std::set<Integer>{17, 18, 19, 20}));
}

CURSOR_LOCAL_TEST(CursorFiltersTest, FewVisibleRecordsAreWalkedThroughTheKeyList) {
  TDataCursor* c = MakeFiveOfEachAge();
  TScopedEngineSettings settings(*Engine());
  // At this setting 5 visible records of 1000 are held as a key list and 20 are not, so the test
  // sees both sides of the threshold. The settings object has to live as long as the filters are
  // used.
  settings.Limits([](TEngineLimits& l) { l.TableFilterIndexThreshhold = 1; });
  TFilter* five = c->AddFilter(nullptr, "Age = 7");
  c->ActivateFilter(five);
  EXPECT_EQ(c->GetRecordCount(), 5);
  // The list is checked on its own, because the walk below would give the same ids without it.
  EXPECT_EQ(c->GetFilteredKeys().Count(), 5);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{8, 208, 408, 608, 808}));
  // A new record that passes lands at its sorted place in the list.
  Append(*c, 2000, TRow{false, 7, 0, false, "x"});
  // The list grows by the appended key without the filter being activated again. Id 2000 comes
  // last, as equal ages are ordered by record.
  EXPECT_EQ(c->GetFilteredKeys().Count(), 6);
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{8, 208, 408, 608, 808, 2000}));
  c->DropFilter(five);
  TFilter* twenty = c->AddFilter(nullptr, "Age < 4");
  c->ActivateFilter(twenty);
  EXPECT_EQ(c->GetRecordCount(), 20);
  // Above the threshold no list is made, so the walk that follows has to find the twenty records
  // without one.
  EXPECT_TRUE(c->GetFilteredKeys().Empty());
  EXPECT_EQ(Walk(*c).size(), 20u);
}

// Listed keys walked along the index's leaves: every listed record once, in key order either way,
// across leaf boundaries and around deleted records.
CURSOR_LOCAL_TEST(CursorFiltersTest, KeyListedRangesWalkBothWays) {
  TDataCursor* c = Make("stats", {});
  // Age a belongs to ids a + 1, a + 701, a + 1401 and so on up to 3000: five records for ages
  // below 200, four for the rest. Equal keys therefore lie far apart in the table but side by side
  // in the index.
  for (Integer i = 0; i < 3000; ++i) Append(*c, i + 1, TRow{false, i % 700, i, false, "x"});
  // Records 5, 705 and 1405 are the first three of age 4, which leaves 2105 and 2805. Records 300
  // and 1000 are the first two of age 299, which leaves 1700 and 2400. The runs thus lose their
  // beginnings.
  for (Integer n : {5, 705, 1405, 300, 1000}) DeletePhysical(*c, n);
  c->SetIndexName("ByAge");
  TScopedEngineSettings settings(*Engine());
  settings.Limits([](TEngineLimits& l) { l.TableFilterIndexThreshhold = 50; });
  const struct {
    const char* Text;
    // The ages the text selects, both ends included, so Age < 400 is written as 399. Low above
    // High, as in 1 and 0, means that nothing is expected.
    Integer Low, High;
  } cases[] = {{"Age > 800", 1, 0}, {"Age = 4", 4, 4}, {"Age = 299", 299, 299}, {"Age >= 4 AND Age <= 5", 4, 5},
               {"Age >= 100 AND Age < 400", 100, 399}, {"Age >= 0", 0, 699}};
  for (const auto& t : cases) {
    std::vector<Integer> expected;
    // Builds the expected ids in the order of the index, by age and within an age by id. Comparing
    // lists and not sets makes a wrong order or a repeated record fail.
    for (Integer age = t.Low; age <= t.High; ++age)
      for (Integer id = age + 1; id <= 3000; id += 700)
        if (id != 5 && id != 705 && id != 1405 && id != 300 && id != 1000) expected.push_back(id);
    TFilter* f = c->AddFilter(nullptr, t.Text);
    c->ActivateFilter(f);
    EXPECT_EQ(Walk(*c), expected) << t.Text;
    std::vector<Integer> backward;
    std::vector<Byte> r(c->GetRecordSize(), 0);
    c->SetToEnd();
    while (c->GetPriorRecord(r.data()) == 0) backward.push_back(IdOf(*c, r));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected) << t.Text;
    c->DropFilter(f);
  }
}

// The places of listed keys are taken from the filter's own walk and the position the cursor holds;
// record numbers, ends and the record a dropped filter leaves the cursor on must not tell.
CURSOR_LOCAL_TEST(CursorFiltersTest, KeyListedPlacesKeepRecordNumbersAndEnds) {
  // The ordinal in ByAge of the k-th record of an age: age * 5 + k + 1.
  TDataCursor* c = MakeFiveOfEachAge();
  TScopedEngineSettings settings(*Engine());
  settings.Limits([](TEngineLimits& l) { l.TableFilterIndexThreshhold = 1; });
  std::vector<Byte> r(c->GetRecordSize(), 0);
  // Pairs each id with the record number the cursor gives while standing on it. A backward walk is
  // turned round, so both directions are compared with the same list.
  auto numbered = [&](bool forward) {
    std::vector<std::pair<Integer, Integer>> seen;
    forward ? c->SetToBegin() : c->SetToEnd();
    while ((forward ? c->GetNextRecord(r.data()) : c->GetPriorRecord(r.data())) == 0)
      seen.emplace_back(IdOf(*c, r), c->GetRecordNumber());
    if (!forward) std::reverse(seen.begin(), seen.end());
    return seen;
  };
  const struct {
    const char* Text;
    Integer Age;  // -1: none
    bool AtStart;  // the cursor stands at BOF when the filter is dropped, else at EOF
    Word AfterDrop;  // what GetCurrentRecord answers once the filter is gone
    Integer RestsOn, Number;
  } cases[] = {
      {"Age = 7", 7, false, 0, 808, 40},          // resting on the last of the five
      {"Age = 7", 7, true, 0, 8, 36},             // resting on the first of the five
      {"Age = 199", 199, false, ZDB_EOF, 0, 0},   // the last key of the index keeps EOF
      {"Age = 0", 0, true, ZDB_BOF, 0, 0},        // the first key keeps BOF
      {"Age = 1000", -1, false, ZDB_BOF, 0, 0},     // nothing was visible: before the first
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.Text);
    std::vector<std::pair<Integer, Integer>> expected;
    // For age 7 this makes (8, 36), (208, 37), (408, 38), (608, 39) and (808, 40). With Age = -1
    // the loop does not run and the list stays empty.
    for (Integer k = 0; t.Age >= 0 && k < 5; ++k) expected.emplace_back(1 + t.Age + 200 * k, t.Age * 5 + k + 1);
    TFilter* f = c->AddFilter(nullptr, t.Text);
    c->ActivateFilter(f);
    EXPECT_EQ(c->GetRecordCount(), Integer(expected.size()));
    EXPECT_EQ(numbered(false), expected);
    // The forward walk has to come second: it leaves the cursor at EOF, from where the filter is
    // dropped unless the case asks for the start.
    EXPECT_EQ(numbered(true), expected);
    // Decides from which end the filter is dropped. For Age = 7 the cursor then rests on id 8 at
    // place 36, and otherwise on id 808 at place 40.
    if (t.AtStart) c->SetToBegin();
    c->DropFilter(f);
    EXPECT_EQ(c->GetCurrentRecord(r.data(), false), t.AfterDrop);
    // The cursor has kept an end, so there is no record whose id and number could be compared.
    if (t.AfterDrop != 0) continue;
    EXPECT_EQ(IdOf(*c, r), t.RestsOn);
    EXPECT_EQ(c->GetRecordNumber(), t.Number);
  }

  // Changes of the index while a listed set is walked: by the cursor itself and by another one.
  TFilter* f = c->AddFilter(nullptr, "Age = 7");
  c->ActivateFilter(f);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(c->GetRecordNumber(), 37);
  TDataCursor* other = Open("stats");
  // The append comes through another cursor while this one stands on id 208 at place 37. Age 3
  // sorts before age 7, so all listed places move up by one behind its back.
  Append(*other, 5000, TRow{false, 3, 0, false, "x"});  // one more key ahead of every age 7
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r), 408);
  // Id 408 was at place 38 before the other cursor's append and is at 39 now. A number counted on
  // from the place last held would give 38.
  EXPECT_EQ(c->GetRecordNumber(), 39);
  // Equal ages are ordered by record, so id 5001 comes after 808 and moves none of the five.
  Append(*c, 5001, TRow{false, 7, 0, false, "x"});  // a sixth age 7, after the others
  Append(*c, 5002, TRow{false, 1, 0, false, "x"});  // and one more key ahead
  EXPECT_EQ(c->GetRecordCount(), 6);
  // Two keys now stand ahead that were not there at first, ages 3 and 1, so id 8 has moved from 36
  // to 38 and the sixth record ends the run at 43.
  EXPECT_EQ(numbered(true), (std::vector<std::pair<Integer, Integer>>{
                                {8, 38}, {208, 39}, {408, 40}, {608, 41}, {808, 42}, {5001, 43}}));
  DeletePhysical(*other, 208);
  // Without id 208 the records behind it each move down by one, 408 from 40 to 39, while id 8
  // before it keeps 38. The backward walk ends at BOF, which the drop below starts from.
  EXPECT_EQ(numbered(false), (std::vector<std::pair<Integer, Integer>>{
                                 {8, 38}, {408, 39}, {608, 40}, {808, 41}, {5001, 42}}));
  c->DropFilter(f);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  // Dropped at BOF, the filter leaves the cursor on the first record it showed, with its place in
  // the whole index.
  EXPECT_EQ(IdOf(*c, r), 8);
  EXPECT_EQ(c->GetRecordNumber(), 38);
}

CURSOR_LOCAL_TEST(CursorFiltersTest, ActivatingFromAHiddenRecordLandsOnTheNearestListedOne) {
  TDataCursor* c = MakeFiveOfEachAge();
  TScopedEngineSettings settings(*Engine());
  settings.Limits([](TEngineLimits& l) { l.TableFilterIndexThreshhold = 1; });
  std::vector<Byte> r(c->GetRecordSize(), 0);
  const struct {
    const char* Text;
    // Place 16 is the first record of age 3, 501 the first of age 100 and 41 the first of age 8,
    // by age * 5 + 1. None of them passes the filter they are paired with.
    Integer From;  // the ordinal in ByAge the cursor rests on, hidden by the filter
    // The cursor lands on the next listed record ahead, or on the last one if none is ahead: from
    // 41, between ages 7 and 9, on id 10 at 46. Next and Prior tell what the first step reads.
    Integer RestsOn, Number, Next, Prior;  // 0: the read answers an end
  } cases[] = {
      {"Age = 7", 16, 8, 36, 8, 0},                    // before every listed key
      {"Age = 7", 501, 808, 40, 0, 808},               // after them all
      {"Age = 7 OR Age = 9", 41, 10, 46, 10, 808},     // between two of them
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.Text);
    // Done while no filter is in force, since the record to stand on is one the filter would hide.
    ASSERT_TRUE(c->SetToRecordNumber(t.From));
    TFilter* f = c->AddFilter(nullptr, t.Text);
    c->ActivateFilter(f);
    ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
    EXPECT_EQ(IdOf(*c, r), t.RestsOn);
    EXPECT_EQ(c->GetRecordNumber(), t.Number);
    // The first step either way from where the cursor landed.
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(forward ? "next" : "prior");
      // Each direction starts afresh from the hidden record, because reading the current record or
      // taking a step would have changed the position being tested.
      c->DropFilter(f);
      ASSERT_TRUE(c->SetToRecordNumber(t.From));
      f = c->AddFilter(nullptr, t.Text);
      c->ActivateFilter(f);
      const Word answer = forward ? c->GetNextRecord(r.data()) : c->GetPriorRecord(r.data());
      const Integer expected = forward ? t.Next : t.Prior;
      // In the first case a step forward reads id 8, the very record landed on, so landing must
      // not count as having read it. Ids begin at 1, which leaves 0 free to mean an end.
      EXPECT_EQ(answer == 0 ? IdOf(*c, r) : 0, expected);
    }
    c->DropFilter(f);
  }
}

// --- optimisation --------------------------------------------------------------------------------

TEST_P(CursorFiltersTest, ConstantOnTheLeftIsTurnedOnlyAtTheRoot) {
  TDataCursor* c = Ages("stats", 10);
  // The condition is turned into Age > 5: the column moves to the left and the operator is
  // mirrored with it. Swapping the sides alone would select the ages below 5.
  TFilter* f = c->AddFilter(nullptr, "5 < Age");
  ASSERT_EQ(f->Tree->Left->Kind, tkColumnName);
  EXPECT_EQ(f->Tree->Code, opGreater);
  EXPECT_EQ(f->OptimizationLevel, 2);
  c->ActivateFilter(f);
  // Ages 6 to 9 are ids 7 to 10, which shows that the turned condition still means what was
  // written.
  EXPECT_EQ(VisibleSet(*c), (std::set<Integer>{7, 8, 9, 10}));
  TFilter* g = c->AddFilter(nullptr, "Age > 5 AND 5 < Weight");
  // The chain may have been reordered, so the side is found by its shape: the branch with a column
  // on its right is the one still written as 5 < Weight.
  const TExpToken* written = g->Tree->Left->Right && g->Tree->Left->Right->Kind == tkColumnName ? g->Tree->Left
                                                                                                : g->Tree->Right;
  EXPECT_EQ(written->Left->Kind, tkConstant);
  EXPECT_EQ(written->Right->ColumnName, "Weight");
  EXPECT_EQ(written->OptimizationLevel, 0);
}

CURSOR_LOCAL_TEST(CursorFiltersTest, EqualityEstimateCountsTheKeys) {
  TDataCursor* c = Make("stats", {});
  // Every eighth row gets age 30 in place of its own: i = 0, 8, 16, 24 and 32. With i = 30 itself
  // that makes six equal keys.
  for (Integer i = 0; i < 40; ++i) Append(*c, i + 1, TRow{false, i % 8 == 0 ? 30 : i, i, false, "x"});
  TFilter* f = c->AddFilter(nullptr, "Age = 30", {.Estimate = true});
  EXPECT_EQ(f->OptimizationLevel, 2);
  EXPECT_EQ(f->Tree->EstimatedRecords, 5 + 1);  // i % 8 == 0 five times, and i = 30 itself
  // The index is selected so that GetKeySize answers for ByAge, whose keys the estimate was
  // counted on.
  c->SetIndexName("ByAge");
  const Integer k = c->GetKeySize();
  // Six keys plus four tenths of their size, the second part cut to a whole number: with k = 10 it
  // would be 60 + 24 = 84.
  EXPECT_EQ(f->Tree->EstimatedCost, Int64(6 * k + Int64(double(6 * k) * 0.4)));
  EXPECT_EQ(c->GetIndexNumber(), 1);
}

TEST_P(CursorFiltersTest, TheSmallerKeyOfTwoIndexesOnOneFieldWins) {
  TTableCreateParams p = StatsDefinition({false});
  // The wider index is put first on purpose, so taking the first one that begins with Age would
  // give the wrong answer.
  p.Indexes.push_back(MakeIndex("ByAgeWeight", {2, 3}));
  p.Indexes.push_back(MakeIndex("ByAge", {2}));
  p.SecondaryCount = 2;
  Cursor("stats")->CreateTable(p, nullptr, {}, {}, false);
  TDataCursor* c = Open("stats");
  ASSERT_TRUE(c->SelectIndexForField(2, false, true));
  // SelectIndexForField also makes the index it finds the current one of the cursor, which is how
  // the choice can be read here.
  EXPECT_EQ(c->GetKeyIndex().IndexName, "ByAge");
  // Weight is only the second field of ByAgeWeight, and keys ordered by Age first cannot be
  // searched by Weight alone.
  EXPECT_FALSE(c->SelectIndexForField(3, false, true));
}

CURSOR_LOCAL_TEST(CursorFiltersTest, AndChainsRunTheIndexedConditionFirst) {
  TDataCursor* c = Ages("stats", 20);
  // Written with the unindexed condition first, so the reordering has something to do. Age must
  // move to the front for the index to narrow the records before Weight is tested.
  TFilter* f = c->AddFilter(nullptr, "Weight > 3 AND Age > 12");
  EXPECT_EQ(f->OptimizationLevel, 1);
  EXPECT_TRUE(f->Reordered);
  EXPECT_EQ(f->Tree->Left->Left->ColumnName, "Age");
  TFilter* g = c->AddFilter(nullptr, "Weight > 3 OR Age > 12");
  // With OR an index on one side does not help, because records failing it may still pass the
  // other side and have to be read anyway.
  EXPECT_EQ(g->OptimizationLevel, 0);
  // AND of an unindexed and an indexed side still gains something, level 1. OR is only as good as
  // its weaker side, so 1 and 2 give 1, and 2 is reached only by 2 with 2.
  EXPECT_EQ(TDataCursor::CombineOptimisationAnd(0, 2), 1);
  EXPECT_EQ(TDataCursor::CombineOptimisationOr(1, 2), 1);
  EXPECT_EQ(TDataCursor::CombineOptimisationOr(2, 2), 2);
  c->ActivateFilter(f);
  EXPECT_EQ(VisibleSet(*c), (std::set<Integer>{14, 15, 16}));
}

TEST_P(CursorFiltersTest, NullComparisonsAgreeWithAndWithoutIndexes) {
  for (bool indexes : {true, false}) {
    const String table = indexes ? "withidx" : "noidx";
    TDataCursor* c = Make(table, {indexes});
    // Both Age and Name are NULL in this row; it is the one that tells the rules for NULL apart.
    Append(*c, 1, TRow{true, 0, 1, true, ""});
    Append(*c, 2, TRow{false, 4, 2, false, "b"});
    Append(*c, 3, TRow{false, 9, 3, false, "c"});
    EXPECT_TRUE(Filtered(*c, "Age > NULL").empty()) << table;
    EXPECT_TRUE(Filtered(*c, "Age < NULL").empty()) << table;
    // NULL equals NULL here, so <> NULL selects the two rows with a value, and = and >= select the
    // row without one. Greater and less select nothing.
    EXPECT_EQ(Filtered(*c, "Age <> NULL"), (std::set<Integer>{2, 3})) << table;
    EXPECT_EQ(Filtered(*c, "Age = NULL"), (std::set<Integer>{1})) << table;
    EXPECT_EQ(Filtered(*c, "Age >= NULL"), (std::set<Integer>{1})) << table;
    // A NULL age differs from 4, so row 1 passes. Served from the index, the condition must
    // therefore cover the NULL keys as well as the keys on both sides of 4.
    EXPECT_EQ(Filtered(*c, "Age <> 4"), (std::set<Integer>{1, 3})) << table;
    // A NULL name orders as the empty text and so comes before 'c', which keeps row 1 in.
    EXPECT_EQ(Filtered(*c, "Name < 'c'"), (std::set<Integer>{1, 2})) << table;
  }
}

CURSOR_LOCAL_TEST(CursorFiltersTest, IntegerEqualityTellsNullFromZeroAndFollowsChangedRecords) {
  TDataCursor* c = Make("stats", {});
  // NULL and zero are set side by side: the 0 in this row is not written because of the null flag,
  // while the next row holds a real 0. Only the latter may answer Age = 0.
  Append(*c, 1, TRow{true, 0, 1, false, "a"});
  Append(*c, 2, TRow{false, 0, 2, false, "b"});
  Append(*c, 3, TRow{false, 7, 3, false, "c"});
  Append(*c, 4, TRow{false, 7, 4, false, "d"});
  c->SetIndexName("ByAge");
  EXPECT_EQ(Filtered(*c, "Age = 0"), (std::set<Integer>{2}));
  EXPECT_EQ(Filtered(*c, "0 = Age"), (std::set<Integer>{2}));
  EXPECT_EQ(Filtered(*c, "Weight = 3"), (std::set<Integer>{3}));
  TFilter* f = c->AddFilter(nullptr, "Age = 7");
  c->ActivateFilter(f);
  // A record changed under the filter leaves it.
  std::vector<Byte> r(c->GetRecordSize(), 0);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  ASSERT_EQ(IdOf(*c, r), 3);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  // Moves id 3 out of the filter and also to another place in ByAge, the order the cursor is
  // walking in.
  PutIntegerField(*c->GetFieldDescByIndex(2), r.data(), 8);
  c->ModifyRecord(r.data(), true, false, true);
  // The filter is not activated again, so id 3 must be left out by testing the record anew as it
  // is read.
  EXPECT_EQ(Walk(*c), (std::vector<Integer>{4}));
  EXPECT_EQ(c->GetRecordCount(), 1);
  c->DropFilter(f);
}

// Records changed after the filter was evaluated are tested again as they are read: those that
// no longer pass a fresh evaluation leave the view, NULLs and negatives included.
CURSOR_LOCAL_TEST(CursorFiltersTest, ComparisonFiltersFollowChangedRecords) {
  const std::vector<TRow> before = {{true, 0, 1}, {false, -5, 2}, {false, 0, 3}, {false, 3, 4}, {false, 7, 5},
                                    {false, 40000, 6}};
  std::vector<TRow> after = before;
  // The three changes concern ids 4, 1 and 6, as ids are positions plus one. The loop over ids
  // below must name the same three.
  after[3].age = 8;          // leaves ranges below 8
  after[0] = {false, 2, 1};  // NULL becomes a value
  after[5].ageNull = true;   // a value becomes NULL
  Integer round = 0;
  for (const char* text : {"Age >= -5 AND Age < 7", "Age <> 3", "Age > 0 AND Age <= 8 AND Weight < 6", "Age = 8",
                           "Age < 1", "Age BETWEEN 1 AND 7", "7 > Age AND Weight >= 2"}) {
    for (bool indexes : {true, false}) {
      for (bool throughOther : {false, true}) {
        SCOPED_TRACE(std::string(text) + (indexes ? " indexed" : "") + (throughOther ? " through another" : ""));
        const String stale = "stale" + IntToStr(round), fresh = "fresh" + IntToStr(round);
        ++round;
        TDataCursor* c = Make(stale, {indexes});
        // The second table holds the changed values from the start, so a filter evaluated on it
        // tells which records pass by their new values.
        TDataCursor* oracle = Make(fresh, {indexes});
        for (size_t i = 0; i < before.size(); ++i) {
          Append(*c, Integer(i) + 1, before[i]);
          Append(*oracle, Integer(i) + 1, after[i]);
        }
        TFilter* f = c->AddFilter(nullptr, text, {.Estimate = true});
        c->ActivateFilter(f);
        const std::vector<Integer> seen = Walk(*c);
        // Visible records changed through the filtered cursor or another one: each stays only
        // while it passes.
        TDataCursor* e = throughOther ? Open(stale) : c;
        std::vector<Byte> r(c->GetRecordSize(), 0);
        for (Integer id : {1, 4, 6}) {
          // Only records visible at activation are changed. One that was hidden and would pass by
          // its new values is outside this test.
          if (std::find(seen.begin(), seen.end(), id) == seen.end()) continue;
          e->SetToBegin();
          // Finds the record by walking. When e is the filtered cursor itself, the walk goes
          // through the view, which works because the id was seen there.
          while (e->GetNextRecord(r.data()) == 0 && IdOf(*e, r) != id) {
          }
          ASSERT_EQ(e->GetCurrentRecord(r.data(), true), 0);
          const TRow& row = after[size_t(id - 1)];
          if (row.ageNull)
            SetFieldNull(*e->GetFieldDescByIndex(2), r.data());
          else
            PutIntegerField(*e->GetFieldDescByIndex(2), r.data(), row.age);
          e->ModifyRecord(r.data(), true, false, true);
        }
        const std::set<Integer> passing = Filtered(*oracle, text);
        std::set<Integer> expected;
        // Expected are the ids seen before that also pass afterwards. For Age >= -5 AND Age < 7
        // the first walk gives 2, 3 and 4; id 4 becomes 8 and leaves, and id 1 becomes 2 but was
        // not seen, so 2 and 3 remain.
        for (Integer id : seen)
          if (passing.count(id)) expected.insert(id);
        const std::vector<Integer> walked = Walk(*c);
        EXPECT_EQ(std::set<Integer>(walked.begin(), walked.end()), expected);
        c->DropFilter(f);
      }
    }
  }
}

// A filtered walk while a second cursor on the table changes one record between two steps:
// every unchanged passing record comes once, the changed one only as its new values allow.
TEST_P(CursorFiltersTest, FilteredWalkKeepsItsPlaceWhenAnotherCursorChangesARecord) {
  enum class TChange { Into, OutOf, OtherField, Delete, Append };
  // Ids 1..8 with Age = id * 10 and Weight = id; the filter hides ids 3 and 6.
  const char* const text = "Age <> 30 AND Age <> 60";
  // The same condition as the text, for rows held in memory. It must be changed together with the
  // text; a NULL age passes, as it differs from both numbers.
  auto passes = [](const TRow& row) { return row.ageNull || (row.age != 30 && row.age != 60); };
  struct TOrder {
    bool indexes;
    Integer indexNo;
  };
  Integer round = 0;
  for (const TOrder order : {TOrder{false, 0}, TOrder{true, 0}, TOrder{true, 1}, TOrder{false, PhysicalOrderIndex}}) {
    // A remote cursor is given its order by an index of the table.
    if (order.indexNo == PhysicalOrderIndex && GetParam() != TCursorTestMode::Local) continue;
    for (bool backwards : {false, true}) {
      for (const TChange change :
           {TChange::Into, TChange::OutOf, TChange::OtherField, TChange::Delete, TChange::Append}) {
        // Into needs the two hidden records. The other changes take visible ones at the beginning,
        // the middle and the end of the table, and Append has only the new id 9.
        const std::vector<Integer> targets = change == TChange::Append ? std::vector<Integer>{9}
                                             : change == TChange::Into ? std::vector<Integer>{3, 6}
                                                                       : std::vector<Integer>{1, 4, 8};
        // Before the first record, on the first, inside, on the last.
        for (Integer target : targets) {
          // Six records are visible, 1, 2, 4, 5, 7 and 8, so six steps stand on the last of them
          // in either direction.
          for (Integer steps : {0, 1, 3, 6}) {
            SCOPED_TRACE("index " + IntToStr(order.indexNo) + (order.indexes ? " indexed" : "") +
                         (backwards ? " backwards" : "") + " change " + IntToStr(Integer(change)) + " of " +
                         IntToStr(target) + " after " + IntToStr(steps));
            const String table = "walk" + IntToStr(round++);
            TDataCursor* c = Make(table, {order.indexes});
            std::vector<TRow> rows;
            for (Integer id = 1; id <= 8; ++id) {
              rows.push_back(TRow{false, id * 10, id, false, "n"});
              Append(*c, id, rows.back());
            }
            // Opened before the walk starts, so that opening it does not fall between two steps.
            TDataCursor* other = Open(table);
            if (order.indexNo != 0) c->SetIndexNumber(order.indexNo);
            TFilter* f = c->AddFilter(nullptr, text, {.Estimate = true});
            c->ActivateFilter(f);
            std::vector<Byte> r(c->GetRecordSize(), 0);
            auto step = [&] { return backwards ? c->GetPriorRecord(r.data()) : c->GetNextRecord(r.data()); };
            backwards ? c->SetToEnd() : c->SetToBegin();
            std::vector<Integer> walked;
            Integer taken = 0;
            for (; taken < steps && step() == 0; ++taken) walked.push_back(IdOf(*c, r));
            if (taken < steps) continue;  // the walk ended before the change
            // The row used for Append: age 90 passes the filter and sorts after all the others.
            TRow changed = {false, 90, 9, false, "n"};
            if (change == TChange::Append) {
              Append(*other, 9, changed);
            } else {
              changed = rows[size_t(target - 1)];
              std::vector<Byte> o(other->GetRecordSize(), 0);
              other->SetToBegin();
              while (other->GetNextRecord(o.data()) == 0 && IdOf(*other, o) != target) {
              }
              ASSERT_EQ(other->GetCurrentRecord(o.data(), true), 0);
              if (change == TChange::Delete) {
                other->DeleteRecord(o.data(), true);
              } else {
                // 30 becomes 35 and 60 becomes 65: both pass now, and in ByAge they stay between
                // the same neighbours.
                if (change == TChange::Into) changed.age += 5;
                // Age 30 is hidden, and in ByAge the key moves too, id 8 from the far end to
                // beside id 3.
                if (change == TChange::OutOf) changed.age = 30;
                if (change == TChange::OtherField) changed.weight = 100;
                PutIntegerField(*other->GetFieldDescByIndex(2), o.data(), changed.age);
                PutIntegerField(*other->GetFieldDescByIndex(3), o.data(), changed.weight);
                other->ModifyRecord(o.data(), true, false, true);
              }
            }
            // Marks where the walk stood when the record changed, so that what came before can be
            // told from what came after.
            const size_t before = walked.size();
            while (step() == 0) walked.push_back(IdOf(*c, r));
            std::map<Integer, Integer> counts;
            for (Integer id : walked) ++counts[id];
            // The unchanged records are counted over the whole walk: one lost or repeated because
            // the change shifted the cursor's place shows up here.
            for (Integer id = 1; id <= 8; ++id) {
              if (id == target) continue;
              EXPECT_EQ(counts[id], passes(rows[size_t(id - 1)]) ? 1 : 0) << "id " << id;
            }
            // Holds for the steps before and after together: a record read already must not come
            // again because its key moved ahead of the cursor.
            EXPECT_LE(counts[target], 1);
            const bool seenAfter =
                std::find(walked.begin() + std::ptrdiff_t(before), walked.end(), target) != walked.end();
            if (seenAfter) {
              EXPECT_TRUE(change != TChange::Delete && passes(changed));
            }
            // In record or physical order the change moves nothing: a record still ahead comes as its new
            // values say. A cursor after the last record that is no longer the last rests on the one it
            // held, so a record appended beyond it is not ahead.
            const bool ahead =
                backwards ? target < (before ? walked.back() : 10) : target > (before ? walked.back() : 0);
            // With no step taken, the bounds 0 and 10 lie outside ids 1 to 9, so every target
            // counts as ahead. This is the exception: a backward walk standing at the old end need
            // not meet a record added behind it.
            const bool beyondEnd = before == 0 && backwards && change == TChange::Append;
            // In ByAge a changed age may carry the record past the cursor either way, so only the
            // weaker checks above apply there. In the other orders a record ahead stays ahead, and
            // whether it comes depends on its new values alone.
            if ((order.indexNo == 0 || order.indexNo == PhysicalOrderIndex) && ahead && !beyondEnd) {
              EXPECT_EQ(seenAfter, change != TChange::Delete && passes(changed));
            }
          }
        }
      }
    }
  }
}

TEST_P(CursorFiltersTest, DescendingIndexScansTheMirroredRange) {
  TTableShape shape;
  shape.descendingAge = true;
  TDataCursor* c = Ages("stats", 40, shape);
  // Ages 31 to 39 lie at the beginning of a descending index, so the keys greater than 30 run from
  // its start up to 30, where an ascending index would run from 30 to its end.
  TFilter* f = c->AddFilter(nullptr, "Age > 30");
  EXPECT_EQ(f->OptimizationLevel, 2);
  c->ActivateFilter(f);
  EXPECT_EQ(VisibleSet(*c), (std::set<Integer>{32, 33, 34, 35, 36, 37, 38, 39, 40}));
  c->DropFilter(f);
  EXPECT_EQ(Filtered(*c, "Age <= 2"), (std::set<Integer>{1, 2, 3}));
}

CURSOR_LOCAL_TEST(CursorFiltersTest, ConditionKeyRangesCountTheMatchingKeys) {
  for (bool descending : {false, true}) {
    TTableShape shape;
    shape.descendingAge = descending;
    const String table = descending ? "down" : "up";
    TDataCursor* c = Ages(table, 40, shape);
    // One NULL age is added to ages 0 to 39. It must count for = NULL and >= NULL, but not for the
    // ranges below 30.
    Append(*c, 99, TRow{true, 0, 0, false, "x"});
    const struct {
      Byte op;
      bool isNull;
      // Against age 30 there are 9 above, 10 from it on, 30 below (0 to 29) and 31 up to it. The
      // numbers are the same for both directions of the index.
      Integer expected;
    } cases[] = {{opGreater, false, 9},       {opGreaterEqual, false, 10}, {opLess, false, 30},
                 {opLessEqual, false, 31},    {opEqual, false, 1},         {opEqual, true, 1},
                 {opGreaterEqual, true, 1},   {opGreater, true, 0}};
    for (const auto& t : cases) {
      ASSERT_TRUE(c->SelectIndexForField(2, false, true));
      std::vector<Byte> record(c->GetRecordSize(), 0);
      if (!t.isNull) PutIntegerField(*c->GetFieldDescByIndex(2), record.data(), 30);
      std::vector<Byte> start(size_t(KeyBufferSize), 0), end(size_t(KeyBufferSize), 0);
      // The key built from the record goes into start, and GetConditionKeyRange works from it to
      // set the bounds. Note that it takes end before start, unlike CountKeysInRange.
      c->BuildKey(record.data(), start.data());
      c->GetConditionKeyRange(t.op, false, false, t.isNull, end.data(), start.data(), 0,
                              c->GetKeys().GetKeyFieldSize(0));
      // Nothing is greater than NULL by the rules of the filter, so 0 is taken directly and no
      // range is counted for that case.
      const Integer counted = t.op == opGreater && t.isNull ? 0 : c->CountKeysInRange(start.data(), end.data());
      EXPECT_EQ(counted, t.expected) << table << " op " << int(t.op) << (t.isNull ? " NULL" : "");
    }
  }
}

// --- Locate ----------------------------------------------------------------------------------------

TEST_P(CursorFiltersTest, LocateScansThroughAFilterThatItDrops) {
  TTableCreateParams p = StatsDefinition({false});
  p.Indexes.push_back(MakeIndex("ByAgeWeight", {2, 3}));
  p.SecondaryCount = 1;
  Cursor("stats")->CreateTable(p, nullptr, {}, {}, false);
  TDataCursor* c = Open("stats");
  // Age 1 belongs to ids 2, 5 and 8 with weights 1, 4 and 7, so age 1 with weight 7 names id 8
  // only, and neither field is enough alone.
  for (Integer i = 0; i < 10; ++i) Append(*c, i + 1, TRow{false, i % 3, i, false, "n"});
  std::vector<Byte> values(c->GetRecordSize(), 0);
  PutIntegerField(*c->GetFieldDescByIndex(2), values.data(), 1);
  PutIntegerField(*c->GetFieldDescByIndex(3), values.data(), 7);
  std::vector<Byte> r(c->GetRecordSize(), 0);
  // The same two fields in the order of ByAgeWeight and, below, in the opposite order, which the
  // index does not have. One buffer of values serves both, as each value sits in its own field.
  const Word ageWeight[] = {2, 3};
  const Word weightAge[] = {3, 2};
  EXPECT_TRUE(c->Locate(2, ageWeight, values.data(), false, 0, r.data()));
  EXPECT_EQ(IdOf(*c, r), 8);
  // Moves the cursor away from id 8, so the second search cannot succeed by merely staying where
  // the first one ended.
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  const Integer standing = IdOf(*c, r);
  EXPECT_TRUE(c->Locate(2, weightAge, values.data(), false, 0, r.data()));
  EXPECT_EQ(IdOf(*c, r), 8);
  // The filter used for the search must not stay in the list, where it would count towards the
  // limit and keep hiding records.
  EXPECT_EQ(c->GetFilterCount(), 0);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r), 8);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  // Weight 8 belongs to id 9 with age 2, so each value exists but not together with age 1, and the
  // search has to fail.
  PutIntegerField(*c->GetFieldDescByIndex(3), values.data(), 8);
  EXPECT_FALSE(c->Locate(2, weightAge, values.data(), false, 0, nullptr));
  EXPECT_EQ(c->GetFilterCount(), 0);
  EXPECT_EQ(c->GetRecordCount(), 10);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  // A failed search leaves the cursor where it was. The same two steps were taken from the start
  // as before, so standing still names that record.
  EXPECT_EQ(IdOf(*c, r), standing);
}

// --- differential ------------------------------------------------------------------------------------

// A filter text and what it answers for one row, by the evaluator's rules: a NULL
// number satisfies only =, >= and <= with NULL; a NULL text orders as the empty text.
struct TCase {
  String text;
  std::function<bool(const TRow&)> holds;  // empty: no model (texts under a locale)
};

// Expects the column on the left; mirrored texts must have their operator turned first. For
// example, <> holds when exactly one side is NULL, while > and < are false as soon as either is.
// An operator not named falls through to <=.
bool NumberHolds(const String& op, bool isNull, Integer value, bool constantNull, Integer constant) {
  if (isNull || constantNull) {
    const bool both = isNull && constantNull;
    if (op == "=" || op == ">=" || op == "<=") return both;
    if (op == "<>") return !both;
    return false;
  }
  if (op == "=") return value == constant;
  if (op == "<>") return value != constant;
  if (op == ">") return value > constant;
  if (op == "<") return value < constant;
  if (op == ">=") return value >= constant;
  return value <= constant;
}

// Makes count random conditions up to two combinations deep, each with a model where one can be
// given. The same generator state gives the same corpus, so an added or removed draw changes all
// the cases after it.
std::vector<TCase> Corpus(std::mt19937& random, Integer count) {
  const char* ops[] = {"=", "<>", ">", "<", ">=", "<="};
  const char* words[] = {"ann", "bob", "Bob", "cara", "dan", "eve", "zed"};
  // Answers 0 to n - 1, so n must be above zero. The plain remainder is used on the generator's
  // own numbers, whose sequence the standard fixes, unlike the results of its distributions.
  auto pick = [&](Integer n) { return Integer(random() % Cardinal(n)); };
  std::function<TCase(Integer)> make = [&](Integer depth) -> TCase {
    // Kinds 9 to 11 are the combinations and are drawn only while depth remains, so the recursion
    // ends: depth 2 gives at most four simple conditions.
    const Integer kind = depth > 0 ? pick(12) : pick(9);
    const String op = ops[pick(6)];
    // From -2 to 21, while ages run from 0 to 19, so some constants lie below or above every key
    // of the index.
    const Integer v = pick(24) - 2;
    switch (kind) {
      case 0:
      case 1: {
        const bool isNull = pick(8) == 0;
        const String field = kind == 0 ? "Age" : "Weight";
        const bool mirrored = pick(3) == 0;
        const String constant = isNull ? "NULL" : IntToStr(v);
        String text = mirrored ? constant + " " + op + " " + field : field + " " + op + " " + constant;
        String effective = op;
        // The text 5 < Age is modelled as Age > 5. Equality and inequality read the same from both
        // sides and stay as they are.
        if (mirrored) effective = op == ">" ? "<" : op == "<" ? ">" : op == ">=" ? "<=" : op == "<=" ? ">=" : op;
        return {text, [=](const TRow& r) {
                  return kind == 0 ? NumberHolds(effective, r.ageNull, r.age, isNull, v)
                                   : NumberHolds(effective, false, r.weight, isNull, v);
                }};
      }
      case 2: {
        const Integer low = pick(20) - 2;
        // The upper bound is at least the lower one, so these ranges are not reversed; equal
        // bounds select a single age.
        const Integer high = low + pick(8);
        const bool negated = pick(2) == 0;
        return {"Age " + String(negated ? "NOT " : "") + "BETWEEN " + IntToStr(low) + " AND " + IntToStr(high),
                [=](const TRow& r) {
                  // A NULL age is not inside any range, so NOT BETWEEN selects it. The model for
                  // IN below treats NULL in the same way.
                  const bool inside = !r.ageNull && r.age >= low && r.age <= high;
                  return negated ? !inside : inside;
                }};
      }
      case 3: {
        const Integer a = pick(20), b = pick(20), c = pick(20);
        const bool negated = pick(2) == 0;
        return {"Age " + String(negated ? "NOT " : "") + "IN (" + IntToStr(a) + ", " + IntToStr(b) + ", " +
                    IntToStr(c) + ")",
                [=](const TRow& r) {
                  const bool in = !r.ageNull && (r.age == a || r.age == b || r.age == c);
                  return negated ? !in : in;
                }};
      }
      case 4: {
        const String w = words[pick(7)];
        const bool equal = pick(2) == 0;
        return {String("Name ") + (equal ? "=" : "<>") + " '" + w + "'", [=](const TRow& r) {
                  // A NULL name equals none of the words, so it passes <> and fails =. The
                  // comparison here is exact, so a case-insensitive filter cannot be held against
                  // it.
                  const bool same = !r.nameNull && r.name == w;
                  return equal ? same : !same;
                }};
      }
      case 5:
        // Which text comes first depends on the locale, so there is no model; the case is only
        // compared between the two cursors.
        return {String("Name ") + op + " '" + words[pick(7)] + "'", {}};
      case 6: {
        // Takes the first one or two letters, making for instance 'bo*' from bob.
        const String w = String(words[pick(7)]).substr(0, 1 + size_t(pick(2)));
        return {"Name = '" + w + "*'", {}};
      }
      case 7:
        return {pick(2) == 0 ? "Age IS NULL" : "Name IS NOT NULL",
                {}};
      case 8:
        return {pick(2) == 0 ? "1 = 1" : "UPPER(Name) = 'BOB'", {}};
      case 9: {
        TCase x = make(depth - 1), y = make(depth - 1);
        std::function<bool(const TRow&)> f;
        // The combination has a model only if both sides do. The lambda copies x and y, which are
        // gone once make returns.
        if (x.holds && y.holds) f = [=](const TRow& r) { return x.holds(r) && y.holds(r); };
        return {"(" + x.text + ") AND (" + y.text + ")", f};
      }
      case 10: {
        TCase x = make(depth - 1), y = make(depth - 1);
        std::function<bool(const TRow&)> f;
        if (x.holds && y.holds) f = [=](const TRow& r) { return x.holds(r) || y.holds(r); };
        return {"(" + x.text + ") OR (" + y.text + ")", f};
      }
      default: {
        TCase x = make(depth - 1);
        std::function<bool(const TRow&)> f;
        if (x.holds) f = [=](const TRow& r) { return !x.holds(r); };
        return {"NOT (" + x.text + ")", f};
      }
    }
  };
  std::vector<TCase> cases;
  for (Integer i = 0; i < count; ++i) cases.push_back(make(2));
  return cases;
}

CURSOR_LOCAL_TEST(CursorFiltersTest, IndexServedFiltersAgreeWithRecordByRecordEvaluation) {
  // The seed is fixed so that a failure comes back with the same tables and texts on the next run.
  std::mt19937 random(20261212);
  const std::vector<TCase> corpus = Corpus(random, 300);
  const TTableShape shapes[] = {
      {true, false, false, 0}, {true, true, true, 0}, {false, false, false, 0},
      {true, false, true, 0x0409}, {true, true, false, 0x0409},
  };
  const char* names[] = {"ann", "bob", "Bob", "BOB", "cara", "dan", "dana", "eve", "Eve", "zed", "b"};
  Integer shapeNo = 0;
  for (const TTableShape& shape : shapes) {
    const String table = "t" + IntToStr(shapeNo++);
    TDataCursor* c = Make(table, shape);
    std::vector<TRow> rows;
    for (Integer i = 0; i < 90; ++i) {
      TRow row;
      // Age and name are drawn even for rows where they are NULL, so every row takes the same
      // number of draws.
      row.ageNull = random() % 10 == 0;
      row.age = Integer(random() % 20);
      row.weight = Integer(random() % 24) - 2;
      row.nameNull = random() % 10 == 0;
      row.name = names[random() % 11];
      rows.push_back(row);
      Append(*c, i + 1, row);
    }
    std::set<Integer> deleted;
    // The set removes numbers drawn twice, so each record is deleted once and at most nine are
    // gone.
    for (Integer i = 0; i < 9; ++i) deleted.insert(Integer(random() % 90) + 1);
    for (Integer n : deleted) DeletePhysical(*c, n);
    TDataCursor* plain = Open(table);
    // The second cursor reads the same table without help from indexes, so its answers are the
    // measure for the first one.
    plain->NoFilterIndexes = true;
    // The range is given from 5 up to 14, which fits a ByAge that exists and runs upwards.
    const bool ranged = shape.indexes && !shape.descendingAge;
    for (size_t i = 0; i < corpus.size(); ++i) {
      const TCase& t = corpus[i];
      const bool caseInsensitive = i % 3 == 0;
      // Of every four cases, the second runs inside a range. Together with the case flag on every
      // third, the pattern repeats after twelve: case 9, for example, has both.
      const bool useRange = ranged && i % 4 == 1;
      for (TDataCursor* cursor : {c, plain}) {
        if (useRange) {
          cursor->SetIndexName("ByAge");
          std::vector<Byte> low(cursor->GetRecordSize(), 0), high(cursor->GetRecordSize(), 0);
          PutIntegerField(*cursor->GetFieldDescByIndex(2), low.data(), 5);
          PutIntegerField(*cursor->GetFieldDescByIndex(2), high.data(), 14);
          cursor->SetRange(low.data(), 1, high.data(), 1, false);
        } else {
          // Without a range the order alternates between the primary index and the physical one.
          // It also takes the cursor off ByAge, where an earlier case may have left it.
          cursor->SetIndexNumber(i % 2 == 0 ? 0 : PhysicalOrderIndex);
        }
      }
      const std::set<Integer> served = Filtered(*c, t.text, caseInsensitive);
      const std::set<Integer> evaluated = Filtered(*plain, t.text, caseInsensitive);
      // Stops at the first difference, because one wrong index range would otherwise repeat
      // through many of the remaining texts.
      ASSERT_EQ(served, evaluated) << table << ": " << t.text << (caseInsensitive ? " (case-insensitive)" : "")
                                   << (useRange ? " in a range" : "");
      // The model compares texts exactly.
      if (t.holds && !(caseInsensitive && t.text.find("Name") != String::npos)) {
        std::set<Integer> expected;
        for (size_t n = 0; n < rows.size(); ++n) {
          const Integer id = Integer(n + 1);
          const TRow& r = rows[n];
          // Row n has id n + 1, and the deleted numbers are physical ones, which are the same here
          // because the rows were appended in order.
          if (deleted.count(id) || !t.holds(r)) continue;
          // A NULL age lies outside the range from 5 to 14 whatever the text says about it.
          if (useRange && (r.ageNull || r.age < 5 || r.age > 14)) continue;
          expected.insert(id);
        }
        ASSERT_EQ(served, expected) << table << ": " << t.text;
      }
      if (useRange) {
        // Taken off both cursors before the next case, which may select another order and expects
        // the whole table.
        c->ResetRange();
        plain->ResetRange();
      }
    }
  }
}

// Estimates are read from the tree's counts: on a tree of three levels whose runs of equal keys
// cross its pages, with NULLs, deleted records and a descending index, each must be the number
// of records the filter selects.
CURSOR_LOCAL_TEST(CursorFiltersTest, EstimatesCountTheRecordsTheIndexSelects) {
  std::mt19937 random(20261214);
  const char* names[] = {"ann", "bob", "Bob", "cara", "dan", "dana", "eve", "zed"};
  const TTableShape shapes[] = {{true, false, false, 0}, {true, true, false, 0}, {true, false, false, 0x0409}};
  Integer shapeNo = 0;
  for (const TTableShape& shape : shapes) {
    const String table = "e" + IntToStr(shapeNo++);
    TTableCreateParams p = StatsDefinition(shape);
    // Smaller pages than StatsDefinition gives, so the same number of keys needs more of them and
    // the tree grows deeper.
    p.IndexPageSize = 1024;
    Cursor(table)->CreateTable(p, nullptr, {}, {}, false);
    TDataCursor* c = Open(table);
    for (Integer i = 0; i < 4000; ++i) {
      TRow row;
      row.ageNull = random() % 12 == 0;
      // About 4000 rows over 40 ages gives some ninety equal keys for each age, long enough runs
      // to cross pages.
      row.age = Integer(random() % 40);
      row.nameNull = random() % 12 == 0;
      row.name = names[random() % 8];
      Append(*c, i + 1, row);
    }
    for (Integer i = 0; i < 200; ++i) DeletePhysical(*c, Integer(random() % 4000) + 1);
    std::vector<String> texts = {"Age = NULL", "Age <> NULL", "Age >= NULL", "Name < 'bob'", "Name <= 'cara'",
                                 "Name > 'dan'", "Name >= 'b'", "Name = 'eve'", "Name <> 'ann'",
                                 "Name BETWEEN 'b' AND 'd'"};
    // Ages go from 0 to 39, so -1 and 45 lie outside on either side and 0 and 39 are the ends. At
    // these values a range is empty or takes in every key with a value.
    for (Integer v : {-1, 0, 7, 20, 39, 45})
      for (const char* op : {"=", "<>", "<", "<=", ">", ">="}) texts.push_back("Age " + String(op) + " " + IntToStr(v));
    texts.push_back("Age BETWEEN 10 AND 14");
    // The bounds are the wrong way round and no age fits, so the estimate must be 0 and not a
    // count taken backwards.
    texts.push_back("Age BETWEEN 30 AND 2");
    texts.push_back("Age NOT BETWEEN 5 AND 35");
    texts.push_back("Age IN (3, 17, 39, 50)");
    // Two conditions on one index: the estimate must be that of the common range, ages 12 to 18,
    // and not of either side alone.
    texts.push_back("Age >= 12 AND Age < 19");
    texts.push_back("Name > 'b' AND Name <= 'dan'");
    for (const String& text : texts) {
      TFilter* f = c->AddFilter(nullptr, text, {.Estimate = true});
      // Demands that the index answers the whole condition; only then can the estimate be expected
      // to equal the count exactly.
      ASSERT_EQ(f->OptimizationLevel, 2) << table << ": " << text;
      // Copied before the drop, as the tree is reached through the filter.
      const Integer estimated = f->Tree->EstimatedRecords;
      c->DropFilter(f);
      // The filter is run for real, and its visible records, deleted ones left out, are the number
      // the estimate must hit.
      EXPECT_EQ(estimated, Integer(Filtered(*c, text).size())) << table << ": " << text;
    }
  }
}

}  // namespace

// A parameterized suite runs only for the parameter values it is instantiated with, here the
// cursor modes that GetParam answers in the tests above.
CURSOR_TEST_MODES(CursorFiltersTest);

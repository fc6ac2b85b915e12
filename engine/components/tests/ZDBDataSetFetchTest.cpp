// Screenful fetches over a remote cursor, filtered counts and the notifications of computed
// columns.
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/testsupport/CursorHarness.h"
#include "DataSetTestSupport.h"
#include "engine/components/ZDBEngine.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/expr/ExpTree.h"
#include "platform/rtl/DataSource.h"

namespace {

// A grid's window of Count records that notes the fields it is told about.
class TGridLink : public TDataLink {
 public:
  explicit TGridLink(Integer Count) { SetBufferCount(Count); }
  std::vector<String> Changed;

 protected:
  // A null field names no single column, so there is nothing to note.
  void RecordChanged(TField* Field) override {
    if (Field != nullptr) Changed.push_back(Field->GetFieldName());
  }
};

// A dataset shown in a grid, over a local cursor or one of the loopback harness.
struct FetchTest : DataSetTest {
  std::unique_ptr<TCursorHarness> Harness;
  TDataSource Source{nullptr};
  std::unique_ptr<TGridLink> Grid;

  // Returns the dataset still closed, so a test can set its hooks before opening it. For a remote
  // one the harness is connected first, because the cursor made at opening comes from it.
  TTestDataSet* NewShown(bool remote, Integer rows) {
    TTestDataSet* ds = NewDataSet();
    if (remote) {
      Harness = std::make_unique<TCursorHarness>(Folder.Path());
      Harness->Connect();
      ds->MakeCursor = [this] { return Harness->NewRemoteCursor("items", true); };
    }
    Source.SetDataSet(ds);
    Grid = std::make_unique<TGridLink>(rows);
    Grid->SetDataSource(&Source);
    return ds;
  }
  // Takes things down from the grid inwards: the link leaves the source, the source leaves the
  // dataset, and the datasets go before the harness that made their cursors. Tests may call it
  // themselves and TearDown calls it again, hence the null checks.
  void Release() {
    if (Grid) Grid->SetDataSource(nullptr);
    Grid.reset();
    Source.SetDataSet(nullptr);
    DataSets.clear();
    if (Harness) {
      EXPECT_EQ(Harness->Mismatches, std::vector<String>{});
    }
    Harness.reset();
  }
  void TearDown() override {
    Release();
    DataSetTest::TearDown();
  }
};

TEST_F(FetchTest, ARemoteGridFillsAScreenfulPerRequest) {
  Fill(2000);
  for (Integer rows : {5, 20, 60}) {
    SCOPED_TRACE(rows);
    TTestDataSet* ds = NewShown(true, rows);
    ds->Open();
    ASSERT_TRUE(ds->GetCursor()->IsRemote());
    // Counts the requests of one code that a step causes, as the difference before and after it,
    // so earlier traffic does not matter.
    auto requests = [&](Word code, auto&& step) {
      const int before = Harness->Count(code);
      step();
      return Harness->Count(code) - before;
    };
    // The framework fetches the first record alone, then fills the rest of the window.
    EXPECT_EQ(requests(REQUEST_GETNEXTRECORD, [&] { ds->First(); }), 2);
    EXPECT_EQ(Grid->GetRecordCount(), rows);
    // The same two steps backwards: the last record alone, then the rest of the window.
    EXPECT_EQ(requests(REQUEST_GETPRIORRECORD, [&] { ds->Last(); }), 2);
    EXPECT_EQ(Grid->GetRecordCount(), rows);
    EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n02000");
    // The larger read-ahead lasts only for the window fill; afterwards the cursor is back to one
    // record per request.
    EXPECT_EQ(ds->GetCursor()->GetReadAheadCount(), 1);
    Release();
  }
}

TEST_F(FetchTest, ARemoteBlockReadFetchesItsSizePerRequest) {
  Fill(300);
  TTestDataSet* ds = NewShown(true, 5);
  ds->Open();
  ds->SetBlockReadSize(25);
  const int before = Harness->Count(REQUEST_GETNEXTRECORD);
  EXPECT_EQ(ds->MoveBy(200), 200);
  // 200 records in blocks of 25 take 8 requests; one more is allowed because blocks need not line
  // up with the move.
  EXPECT_LE(Harness->Count(REQUEST_GETNEXTRECORD) - before, 200 / 25 + 1);
  ds->SetBlockReadSize(0);
  EXPECT_EQ(ds->GetCursor()->GetReadAheadCount(), 25);
  // From the first record, 200 steps forward lead to record 201.
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00201");
}

// The parameter chooses the cursor: false runs over a local one, true over a remote one, with the
// same counts expected from both.
class FilteredCountTest : public FetchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FilteredCountTest, FilterRecordCountsChoosesTableTotalOrExactCount) {
  Fill(3000);
  TTestDataSet* ds = NewShown(GetParam(), 10);
  ds->Open();
  // Matches n02900 up to n03000, both included, which is 101 of the 3000 records.
  ds->SetFilter("Name >= 'n02900'");
  ds->SetFiltered(true);
  TZDBEngine* engine = GetEngine();

  // With the option off the filter does not affect the count: the table total is reported and the
  // dataset stays sequenced. With it on, the exact count is given and record numbers no longer
  // apply.
  engine->SetFilterRecordCounts(false);
  EXPECT_EQ(ds->GetRecordCount(), 3000);
  EXPECT_TRUE(ds->IsSequenced());
  engine->SetFilterRecordCounts(true);
  EXPECT_EQ(ds->GetRecordCount(), 101);
  EXPECT_FALSE(ds->IsSequenced());

  Integer shown = 0;
  // Walks the filtered records to confirm the exact count independently.
  for (ds->First(); !ds->GetEof(); ds->Next()) ++shown;
  EXPECT_EQ(shown, 101);
  ds->SetFiltered(false);
  EXPECT_EQ(ds->GetRecordCount(), 3000);
  EXPECT_TRUE(ds->IsSequenced());
}

INSTANTIATE_TEST_SUITE_P(LocalAndRemote, FilteredCountTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Remote" : "Local"; });

// Builds by hand the expression node for a plain column reference, so no parser is needed.
TExpTreePtr ColumnOf(SmallInt field, Byte type) {
  TExpTreePtr node(new TExpToken);
  node->Kind = tkColumnName;
  node->FieldNumber = field;
  node->DataType = type;
  return node;
}

// A result whose fourth column copies Name.
void AddNameCopy(TDataCursor* cursor) {
  std::vector<TFieldDesc> columns = cursor->GetFieldDescs();
  TFieldDesc copy = columns[kItemsName - 1];
  copy.FieldNo = 4;
  copy.FieldName = "NameCopy";
  copy.Computed = true;
  columns.push_back(copy);
  cursor->SetResultFields(columns);
  cursor->ResultTable().SetFieldExpression(4, ColumnOf(kItemsName, FIELD_TYPE_STRING));
}

TEST_F(FetchTest, WritingAnInputNotifiesTheComputedColumns) {
  Fill(3);
  TTestDataSet* ds = NewShown(false, 3);
  // Has to be set before Open, since it changes the cursor's columns before the dataset's fields
  // are used. The buffers are resized after the column is added, when the record size includes it.
  ds->AfterCursorOpen = [](TDataCursor* cursor) {
    AddNameCopy(cursor);
    // A result's record buffers hold its computed area too.
    for (Integer n = 0; n < CursorRecordBufferCount; ++n)
      if (cursor->GetRecordBuffer(n) != nullptr) cursor->GetRecordBuffer(n)->SetSize(cursor->GetRecordSize());
  };
  ds->Open();
  TField* copy = ds->FieldByName("NameCopy");
  EXPECT_EQ(copy->GetAsString(), "n00001");

  ds->Append();
  // Drops what Append itself reported, so that only the write below is compared.
  Grid->Changed.clear();
  ds->FieldByName("Name")->SetAsString("renamed");
  EXPECT_EQ(Grid->Changed, (std::vector<String>{"Name", "NameCopy"}));
  // The computed value follows the edit at once, before anything is posted.
  EXPECT_EQ(copy->GetAsString(), "renamed");
  // Clearing an input is a change too.
  Grid->Changed.clear();
  ds->FieldByName("Name")->Clear();
  EXPECT_EQ(Grid->Changed, (std::vector<String>{"Name", "NameCopy"}));
  EXPECT_TRUE(copy->GetIsNull());
  ds->Cancel();
}

TEST_F(FetchTest, WithoutComputedColumnsOnlyTheWrittenFieldIsNotified) {
  Fill(1);
  TTestDataSet* ds = NewShown(false, 3);
  ds->Open();
  ds->Edit();
  Grid->Changed.clear();
  ds->FieldByName("Name")->SetAsString("renamed");
  // Nothing depends on Name in a plain table, so the list holds the written field alone.
  EXPECT_EQ(Grid->Changed, std::vector<String>{"Name"});
  ds->Cancel();
}

}  // namespace

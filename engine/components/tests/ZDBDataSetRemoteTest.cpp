// Filters, searches, ranges and BLOB streams of a dataset whose cursor is remote.
#include <memory>
#include <string>

#include "CursorHarness.h"
#include "DataSetTestSupport.h"
#include "platform/rtl/Streams.h"

namespace {

struct RemoteDataSetTest : DataSetTest {
  std::unique_ptr<TCursorHarness> Harness;
  TTestDataSet* ds = nullptr;

  void SetUp() override {
    DataSetTest::SetUp();
    Fill(6, "memo");
    Harness = std::make_unique<TCursorHarness>(Folder.Path());
    Harness->Connect();
    ds = NewDataSet();
    ds->MakeCursor = [this] { return Harness->NewRemoteCursor("items", true); };
    ds->Open();
    ASSERT_TRUE(ds->GetCursor()->IsRemote());
  }
  void TearDown() override {
    DataSets.clear();
    if (Harness) EXPECT_EQ(Harness->Mismatches, std::vector<String>{});
    Harness.reset();
    DataSetTest::TearDown();
  }
};

TEST_F(RemoteDataSetTest, BlobStreamsReadWriteAndPost) {
  TField* notes = ds->FieldByName("Notes");
  EXPECT_EQ(notes->GetAsString(), "memo");
  ds->Edit();
  {
    std::unique_ptr<TStream> s(ds->CreateBlobStream(notes, bmWrite));
    EXPECT_EQ(s->GetSize(), 0);
    s->WriteBuffer("remote", 6);
  }
  ds->Post();
  EXPECT_EQ(notes->GetAsString(), "remote");
  ds->Next();
  EXPECT_EQ(notes->GetAsString(), "memo");
}

TEST_F(RemoteDataSetTest, LocateLookupAndRanges) {
  EXPECT_TRUE(ds->Locate("Name", TVariant("N00004"), TLocateOptions{loCaseInsensitive}));
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 4);
  EXPECT_EQ(ds->Lookup("Name", {TVariant("n00002")}, "Id").AsInteger(), 2);
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 4);
  EXPECT_TRUE(ds->Lookup("Name", {TVariant("none")}, "Id").IsNull());

  ds->SwitchToIndex("ByName");
  ds->BeginKeyEdit(1, true);
  ds->FieldByName("Name")->SetAsString("n00005");
  ds->Post();
  EXPECT_TRUE(ds->PushRangeToCursor());
  EXPECT_FALSE(ds->PushRangeToCursor());
  ds->First();
  Integer rows = 0;
  for (; !ds->GetEof(); ds->Next()) ++rows;
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(ds->DropCursorRange());
}

}  // namespace

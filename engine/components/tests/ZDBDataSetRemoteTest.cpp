// Filters, searches, ranges and BLOB streams of a dataset whose cursor is remote.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor/testsupport/CursorHarness.h"
#include "DataSetTestSupport.h"
#include "engine/core/codec/RequestCodes.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/RtlHooks.h"

namespace {

std::vector<String> VisibleNames(TDataSet& ds) {
  std::vector<String> names;
  for (ds.First(); !ds.GetEof(); ds.Next()) names.push_back(ds.FieldByName("Name")->GetAsString());
  return names;
}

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
    if (Harness) {
      EXPECT_EQ(Harness->Mismatches, std::vector<String>{});
    }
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

// The server keeps the filters; the event is asked back over the connection, and the count
// the client reports is the server's view of both.
TEST_F(RemoteDataSetTest, FilterTextAndEventSelectRowsAndCount) {
  TDataCursor* c = ds->GetCursor();
  std::vector<String> seen;
  ds->SetFilter("Name >= 'n00003'");
  EXPECT_EQ(Harness->Count(REQUEST_ADDEXPRFILTER), 0);
  ds->SetOnFilterRecord([&](TDataSet* d, bool& accept) {
    const String name = d->FieldByName("Name")->GetAsString();
    seen.push_back(name);
    accept = name != "n00005";
  });
  ds->SetFiltered(true);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00003");
  EXPECT_EQ(VisibleNames(*ds), (std::vector<String>{"n00003", "n00004", "n00006"}));
  EXPECT_EQ(ds->GetRecordCount(), 3);
  ds->Last();
  EXPECT_EQ(ds->GetRecNo(), 6);  // the ordinal in the index, not within the filtered set
  EXPECT_FALSE(seen.empty());
  for (const String& name : seen) EXPECT_GE(name, "n00003");
  EXPECT_EQ(Harness->Count(REQUEST_ADDEXPRFILTER), 1);
  EXPECT_GE(Harness->Count(REQUEST_ADDCALLBACKFILTER), 1);

  // The text alone, then new text while live: the server's filter is replaced.
  ds->SetOnFilterRecord(nullptr);
  EXPECT_EQ(ds->GetRecordCount(), 4);
  EXPECT_EQ(VisibleNames(*ds).size(), 4u);
  ds->SetFilter("Name < 'n00003'");
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "n00001");
  EXPECT_EQ(ds->GetRecordCount(), 2);
  EXPECT_EQ(VisibleNames(*ds), (std::vector<String>{"n00001", "n00002"}));
  EXPECT_EQ(c->GetFilterCount(), 1);
  // The option travels in the tree: the server compares without case.
  ds->SetFilterOptions(TFilterOptions{foCaseInsensitive});
  ds->SetFilter("Name = 'N00004'");
  EXPECT_EQ(VisibleNames(*ds), std::vector<String>{"n00004"});
  EXPECT_EQ(ds->GetRecordCount(), 1);

  ds->SetFiltered(false);
  EXPECT_EQ(ds->GetRecordCount(), 6);
  EXPECT_EQ(VisibleNames(*ds).size(), 6u);
  for (Integer i = 0; i < c->GetFilterCount(); ++i) EXPECT_FALSE(c->GetFilter(i)->Active);
}

// A filter that keeps nothing leaves an empty view, not a stale record.
TEST_F(RemoteDataSetTest, AFilterThatKeepsNothingCountsZero) {
  ds->SetOnFilterRecord([](TDataSet*, bool& accept) { accept = false; });
  ds->SetFiltered(true);
  EXPECT_TRUE(ds->GetEof());
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_EQ(ds->GetRecordCount(), 0);
  ds->SetFiltered(false);
  EXPECT_EQ(ds->GetRecordCount(), 6);
}

// The event runs inside the server's callback request: its exception must not cross the wire.
TEST_F(RemoteDataSetTest, AnEventExceptionStaysOnTheClient) {
  std::vector<std::string> handled;
  TRtlHookScope hook(&TRtlHooks::DataSetException, [&](TDataSet*) {
    try {
      throw;
    } catch (const std::exception& e) {
      handled.push_back(e.what());
    }
  });
  ds->SetOnFilterRecord([](TDataSet* d, bool& accept) {
    const String name = d->FieldByName("Name")->GetAsString();
    accept = name < "n00003";
    if (name == "n00004") throw std::runtime_error("handler failed");
  });
  ds->SetFiltered(true);
  EXPECT_EQ(VisibleNames(*ds), (std::vector<String>{"n00001", "n00002"}));
  EXPECT_EQ(ds->GetRecordCount(), 2);
  ASSERT_FALSE(handled.empty());
  EXPECT_EQ(handled[0], "handler failed");
}

}  // namespace

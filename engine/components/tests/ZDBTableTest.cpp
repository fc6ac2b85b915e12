// The table component: names, opening, definitions, index selection, master-detail, ranges,
// header values and the provider answers, over local and remote tables.
#include <fstream>
#include <memory>

#include "engine/cursor/testsupport/CursorHarness.h"
#include "TableTestSupport.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/text/PathRoutines.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/DataSource.h"
#include "platform/rtl/Params.h"

namespace {

using TableComponentTest = TableTest;

// On a closed table a path given as the name is split: the folder part moves to the database name,
// with the platform's delimiter and a trailing one, and the last part stays as the table name.
// Once open, a change of name or mode raises an error, while setting the current value again
// passes.
TEST_F(TableComponentTest, TableNameWithPathSplitsWhileClosedAndOpenTableRefusesChanges) {
  TZDBTable* t = NewTable();
  t->SetTableName("C:/db/people");
  const String d = PathDelimiter();
  EXPECT_EQ(t->GetDatabaseName(), "C:" + d + "db" + d);
  EXPECT_EQ(t->GetTableName(), "people");

  TZDBTable* open = NewTable();
  open->Open();
  open->SetTableName("items");  // its own name: nothing happens
  const String refusal = "Cannot perform this operation on an open dataset";
  EXPECT_EQ(DatabaseErrorText([&] { open->SetTableName("other"); }), refusal);
  EXPECT_EQ(DatabaseErrorText([&] { open->SetExclusive(true); }), refusal);
  EXPECT_EQ(DatabaseErrorText([&] { open->SetReadOnly(true); }), refusal);
  open->SetReadOnly(false);  // unchanged values pass
  EXPECT_EQ(open->GetTableName(), "items");
  EXPECT_EQ(open->GetEngineVersion(), "4.26 Build 3");

  TZDBTable* unnamed = NewTable("");
  EXPECT_EQ(DatabaseErrorText([&] { unnamed->Open(); }), "Missing table name");
  EXPECT_FALSE(unnamed->GetActive());
  EXPECT_EQ(DatabaseErrorText([&] { unnamed->TDataSet::GetFieldDefs()->Update(); }), "Missing table name");
}

TEST_F(TableComponentTest, OpensBrowsesEditsAndReadsDefinitions) {
  Fill(3);
  TZDBTable* t = NewTable();
  // Definitions of a closed table come through a temporary cursor.
  t->GetIndexDefs()->Update();
  ASSERT_EQ(t->GetFieldDefs()->GetCount(), 3);
  EXPECT_FALSE(t->GetStoreDefs());
  EXPECT_EQ(t->GetFieldDefs()->Items(0)->GetDataType(), ftAutoInc);
  EXPECT_EQ(t->GetFieldDefs()->Items(1)->GetSize(), 20);
  EXPECT_EQ(t->GetFieldDefs()->Items(1)->GetDefaultValue(), "none");
  EXPECT_EQ(t->GetFieldDefs()->Items(1)->GetDescription(), "Item name");
  EXPECT_EQ(t->GetFieldDefs()->Items(2)->GetDataType(), ftMemo);
  ASSERT_EQ(t->GetIndexDefs()->GetCount(), 2);
  EXPECT_EQ(t->GetIndexDefs()->Items(0)->GetFields(), "RecordID");
  EXPECT_TRUE(t->GetIndexDefs()->Items(0)->GetOptions().Contains(ixPrimary));
  EXPECT_TRUE(t->GetIndexDefs()->Items(0)->GetOptions().Contains(ixUnique));
  EXPECT_EQ(t->GetIndexDefs()->Items(1)->GetName(), "ByName");
  EXPECT_EQ(t->GetIndexDefs()->Items(1)->GetFields(), "Name");
  // The items files are on disk all along; false is expected here because reading definitions must
  // leave nothing of the table behind in the directory object.
  EXPECT_FALSE(Database->GetDataDirectory()->TableExists("items", true, false));

  t->Open();
  EXPECT_TRUE(t->GetCanModify());
  EXPECT_EQ(Column(*t, "Name"), (std::vector<String>{"n00001", "n00002", "n00003"}));
  t->First();
  t->Edit();
  t->FieldByName("Name")->SetAsString("z");
  t->Post();
  t->Append();
  t->FieldByName("Name")->SetAsString("a");
  t->Post();
  EXPECT_EQ(t->GetTotalRecordCount(), 4);
  t->Close();
  EXPECT_EQ(DatabaseErrorText([&] { t->GetTotalRecordCount(); }), "Cannot perform this operation on a closed dataset");

  // A user's change of the definitions asks for them to be stored.
  t->GetFieldDefs()->Add(0, "Extra", ftInteger);
  EXPECT_TRUE(t->GetStoreDefs());
  EXPECT_TRUE(t->FieldDefsStored());
}

TEST_F(TableComponentTest, DescriptorsMarkedHiddenGetNoDefinition) {
  CreateLines({{1, "a"}});
  {
    // Mark ItemId hidden in the stored descriptors.
    std::fstream file(Folder / "lines.dat", std::ios::binary | std::ios::in | std::ios::out);
    // The sum is offset 1765. Opening with in and out keeps the rest of the file intact, and the
    // closing brace flushes and closes the stream before the table reads its descriptors.
    file.seekp(512 + 768 + 485);
    file.put(1);
  }
  TZDBTable* t = NewTable("lines");
  t->GetFieldDefs()->Update();
  ASSERT_EQ(t->GetFieldDefs()->GetCount(), 2);
  EXPECT_EQ(t->GetFieldDefs()->Items(0)->GetName(), "Id");
  EXPECT_EQ(t->GetFieldDefs()->Items(1)->GetName(), "Text");
  t->Open();
  EXPECT_EQ(t->FindField("ItemId"), nullptr);
  EXPECT_EQ(Column(*t, "Text"), (std::vector<String>{"a"}));
}

TEST_F(TableComponentTest, ReadOnlyFilesOpenReadOnly) {
  Fill(1);
  ASSERT_TRUE(OsSetReadOnly(Folder / "items.dat", true));
  TZDBTable* t = NewTable();
  t->Open();
  EXPECT_TRUE(t->GetReadOnly());
  EXPECT_FALSE(t->GetCanModify());
  t->Close();
  // The attribute comes off again because Windows refuses to delete read-only files, which would
  // hinder clean-up of the folder.
  OsSetReadOnly(Folder / "items.dat", false);
}

TEST_F(TableComponentTest, IndexSelectionByNameOrFields) {
  Fill(3);
  TZDBTable* t = NewTable();
  t->Open();
  t->Last();
  t->Edit();
  // Renaming the last record makes the two orders differ: by record a comes last, by name it comes
  // first. Without it the checks below could not tell which index is in use.
  t->FieldByName("Name")->SetAsString("a");
  t->Post();

  // Name and field list are two ways to make one choice, so setting either one empties the other.
  t->SetIndexFieldNames("Name");
  EXPECT_EQ(t->GetIndexName(), "");
  EXPECT_EQ(t->GetIndexFieldNames(), "Name");
  EXPECT_EQ(Column(*t, "Name"), (std::vector<String>{"a", "n00001", "n00002"}));

  // An empty index name goes back to the default order, here by RecordID.
  t->SetIndexName("");
  EXPECT_EQ(t->GetIndexFieldNames(), "");
  EXPECT_EQ(Column(*t, "Name"), (std::vector<String>{"n00001", "n00002", "a"}));

  t->SetIndexName("ByName");
  EXPECT_EQ(t->GetIndexName(), "ByName");
  EXPECT_EQ(t->GetIndexFieldNames(), "");
  t->First();
  EXPECT_EQ(t->FieldByName("Name")->GetAsString(), "a");

  // A refused choice leaves the current index in place. Unknown fields are reported as a database
  // error, an unknown index name as an engine error with its own code.
  EXPECT_EQ(DatabaseErrorText([&] { t->SetIndexFieldNames("Notes"); }), "No index for fields 'Notes'");
  EXPECT_EQ(t->GetIndexName(), "ByName");
  EXPECT_NE(EngineErrorCodeOf([&] { t->SetIndexName("Missing"); }), 0);
  t->Close();

  // Chosen while closed, applied at open.
  t->SetIndexFieldNames("Name");
  t->Open();
  EXPECT_EQ(t->FieldByName("Name")->GetAsString(), "a");
}

// Links lines to items through a data source: the ByItem index supplies the detail key and the
// master's Id its value. Item 1 has the lines a and b, item 2 has c and item 3 has none, so
// stepping through the master covers several, one and no detail records.
struct MasterDetailTest : TableTest {
  void SetUp() override {
    TableTest::SetUp();
    Fill(3);
    CreateLines({{1, "a"}, {2, "c"}, {1, "b"}});
    Master = NewTable();
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Master);
    Detail = NewTable("lines");
    Detail->SetIndexName("ByItem");
    Detail->SetMasterSource(Source.get());
    Detail->SetMasterFields("Id");
  }
  void TearDown() override {
    // The link goes before the data source does, so that Detail is not left attached to a
    // destroyed object when the base class tears down.
    Detail->SetMasterSource(nullptr);
    Source.reset();
    TableTest::TearDown();
  }
  TZDBTable* Master = nullptr;
  TZDBTable* Detail = nullptr;
  std::unique_ptr<TDataSource> Source;
};

TEST_F(MasterDetailTest, DetailFollowsTheMasterAndLosesTheRangeWhenItCloses) {
  Master->Open();
  Detail->Open();
  EXPECT_EQ(Column(*Detail, "Text"), (std::vector<String>{"a", "b"}));
  Master->Next();
  // Read before Column moves anything: the step of the master alone must have placed the detail on
  // its first matching record.
  EXPECT_EQ(Detail->FieldByName("Text")->GetAsString(), "c");
  EXPECT_EQ(Column(*Detail, "Text"), (std::vector<String>{"c"}));
  Master->Next();
  EXPECT_TRUE(Detail->IsEmpty());

  std::vector<TField*> masterFields, detailFields;
  // MasterFields names only the master side, so the detail side, ItemId, has to come from the
  // fields of the chosen index.
  Detail->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0], Master->FieldByName("Id"));
  ASSERT_EQ(detailFields.size(), 1u);
  EXPECT_EQ(detailFields[0]->GetFieldName(), "ItemId");

  Master->Close();
  EXPECT_EQ(Column(*Detail, "Text").size(), 3u);
}

TEST_F(MasterDetailTest, NewDetailRecordTakesTheMasterKeyBeforeOnNewRecord) {
  Master->Open();
  Master->Next();
  Detail->Open();
  Integer seen = -1;
  Detail->OnNewRecord = [&](TDataSet* ds) { seen = ds->FieldByName("ItemId")->GetAsInteger(); };
  Detail->Append();
  EXPECT_EQ(seen, 2);
  Detail->FieldByName("Text")->SetAsString("d");
  Detail->Post();
  // The test never sets ItemId itself; d shows up under item 2 only because the master's key was
  // filled in and posted.
  EXPECT_EQ(Column(*Detail, "Text"), (std::vector<String>{"c", "d"}));
}

TEST_F(MasterDetailTest, CircularLinksAreRefused) {
  auto detailSource = std::make_unique<TDataSource>(nullptr);
  detailSource->SetDataSet(Detail);
  // Detail already follows Master through Source, so letting Master follow Detail would close a
  // loop in which each move triggers the other.
  EXPECT_EQ(DatabaseErrorText([&] { Master->SetMasterSource(detailSource.get()); }),
            "Circular data links are not allowed");
  EXPECT_EQ(Master->GetMasterSource(), nullptr);
}

TEST_F(MasterDetailTest, SavedViewDropsAndBringsBackTheMasterLink) {
  Master->Open();
  Detail->Open();
  Detail->SaveAndClearFilters();
  EXPECT_EQ(Detail->GetMasterSource(), nullptr);
  EXPECT_EQ(Detail->GetMasterFields(), "");
  EXPECT_EQ(Column(*Detail, "Text").size(), 3u);
  Detail->RestoreFilters();
  EXPECT_EQ(Detail->GetMasterSource(), Source.get());
  EXPECT_EQ(Column(*Detail, "Text"), (std::vector<String>{"a", "b"}));
}

TEST_F(TableComponentTest, ProviderRangesAndDefaultOrder) {
  Fill(5);
  TZDBTable* t = NewTable();
  t->SetIndexName("ByName");
  TParams params(nullptr);
  // The parameter name matches the field of the chosen index, and its value limits the view to
  // n00003. Null instead of parameters lifts the range.
  params.CreateParam(ftString, "Name", ptInput)->SetValue(TVariant("n00003"));
  t->PSSetParams(&params);
  EXPECT_EQ(Column(*t, "Name"), (std::vector<String>{"n00003"}));
  t->PSSetParams(nullptr);
  EXPECT_EQ(Column(*t, "Name").size(), 5u);

  std::unique_ptr<TIndexDef> order = t->PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->GetFields(), "Name");
  EXPECT_EQ(t->PSGetIndexDefs(TIndexOptions{ixPrimary})->GetCount(), 1);
  EXPECT_EQ(t->PSGetIndexDefs(TIndexOptions())->GetCount(), 2);
  EXPECT_EQ(t->PSGetTableName(), "items");
  // The command text replaces the table name, and that is refused on an open table.
  t->Close();
  t->PSSetCommandText("lines");
  EXPECT_EQ(t->GetTableName(), "lines");
}

TEST_F(TableComponentTest, HeaderValuesOfAClosedLocalTableComeFromTheFile) {
  TZDBTable* lines = NewTable("lines");
  DefineLines(*lines);
  // The numeric settings get distinct values, so that a getter reading the wrong place in the
  // header shows up.
  lines->CreateTable(0, 7, 3, false, "", "detail lines", 2048, 1024, 41, "Text", nullptr, "", "");
  EXPECT_EQ(lines->GetIndexPageSize(), 2048);
  EXPECT_EQ(lines->GetBlobBlockSize(), 1024);
  EXPECT_EQ(lines->GetLastAutoIncValue(), 41);
  EXPECT_EQ(lines->GetUserMajorVersion(), 7);
  EXPECT_EQ(lines->GetUserMinorVersion(), 3);
  EXPECT_EQ(lines->GetDescription(), "detail lines");
  EXPECT_EQ(lines->GetLocaleID(), 0u);
  EXPECT_FALSE(lines->GetEncrypted());
  EXPECT_EQ(lines->GetPassword(), "");
  EXPECT_FALSE(lines->GetVersion().empty());
  EXPECT_FALSE(Database->GetDataDirectory()->TableExists("lines", true, false));
  EXPECT_EQ(lines->GetTextIndexFields(), "Text");

  EXPECT_TRUE(lines->TableFileExists());
  EXPECT_FALSE(NewTable("missing")->TableFileExists());
  EXPECT_FALSE(NewTable("")->TableFileExists());
  // A missing table is a plain false for TableFileExists, but reading a header value from it
  // raises an engine error.
  EXPECT_NE(EngineErrorCodeOf([&] { NewTable("missing")->GetIndexPageSize(); }), 0);
  lines->Open();
  EXPECT_EQ(lines->GetDescription(), "detail lines");
}

// Serves the folder with the items table through a harness, so a test can compare the client's
// view with the local one and count the requests sent.
struct RemoteTableTest : TableTest {
  void SetUp() override {
    TableTest::SetUp();
    Fill(4);
    Harness = std::make_unique<TCursorHarness>(Folder.Path());
    Harness->Connect();
    Remote = new TZDBDatabase(Session.get());
    Remote->SetSessionName("S");
    Remote->AttachDataDirectory(Harness->ClientDir);
  }
  void TearDown() override {
    // Tables go first, while the harness still exists, and the harness goes last, because Remote
    // was attached to its client directory. The check in between is skipped if setup failed before
    // the harness was made.
    Tables.clear();
    if (Harness) {
      EXPECT_EQ(Harness->Mismatches, std::vector<String>{});
    }
    TableTest::TearDown();
    Harness.reset();
  }
  std::unique_ptr<TCursorHarness> Harness;
  TZDBDatabase* Remote = nullptr;
};

TEST_F(RemoteTableTest, ClosedTableAsksTheServerForItsHeaderAndOpenTableNeverAsksIfItExists) {
  const Integer local = NewTable()->GetIndexPageSize();
  TZDBTable* t = NewTable("items", Remote->GetDatabaseName());
  const int headers = Harness->Count(REQUEST_GETDATAHEADER);
  EXPECT_EQ(t->GetIndexPageSize(), local);
  EXPECT_GT(Harness->Count(REQUEST_GETDATAHEADER), headers);
  EXPECT_TRUE(t->TableFileExists());

  t->SetIndexFieldNames("Name");
  t->Open();
  ASSERT_TRUE(t->GetCursor()->IsRemote());
  const int asked = Harness->Count(REQUEST_TABLEEXISTS);
  EXPECT_TRUE(t->TableFileExists());
  // An open table proves by itself that its files exist, so the request count must not move.
  EXPECT_EQ(Harness->Count(REQUEST_TABLEEXISTS), asked);
  EXPECT_EQ(Column(*t, "Name").size(), 4u);
  t->First();
  t->Edit();
  t->FieldByName("Name")->SetAsString("a");
  t->Post();
  t->First();
  EXPECT_EQ(t->FieldByName("Name")->GetAsString(), "a");
}

}  // namespace

// The table as a whole through the table component: creation and restructuring from the
// definitions, repair, delete, import, export and the record streams.
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/cursor/testsupport/CursorHarness.h"
#include "engine/cursor/testsupport/LegacyTable.h"
#include "TableTestSupport.h"
#include "engine/components/ZDBParams.h"
#include "engine/core/storage/RecordFormat.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

// Adds to TableTest a definition set covering many field types, short forms of the long
// CreateTable and AlterTable calls, and helpers for files in the test folder.
struct TableMaintenanceTest : TableTest {
  // Each field passes 0 as its number, so creation numbers them by position: Name is 1, Dec 8,
  // Notes 16 and Key 20. The descriptor checks use these numbers, so new fields belong at the end.
  TZDBTable* People() {
    TZDBTable* t = NewTable("people");
    TZDBFieldDefs* f = t->GetFieldDefs();
    f->Add(0, "Name", ftString, 30, true, "'x'", "'a'", "'zz'", "the name", fcUpperCase);
    f->Add(0, "Small", ftSmallint);
    f->Add(0, "Int", ftInteger);
    f->Add(0, "Word", ftWord);
    f->Add(0, "Flag", ftBoolean);
    f->Add(0, "Real", ftFloat);
    f->Add(0, "Money", ftCurrency);
    f->Add(0, "Dec", ftBCD, 2);
    f->Add(0, "Day", ftDate);
    f->Add(0, "Hour", ftTime);
    f->Add(0, "Stamp", ftDateTime);
    f->Add(0, "Raw", ftBytes, 8);
    f->Add(0, "VarRaw", ftVarBytes, 8);
    f->Add(0, "Id", ftAutoInc);
    f->Add(0, "Data", ftBlob);
    f->Add(0, "Notes", ftMemo, 0, false, "", "", "", "", fcNoChange, 5);
    f->Add(0, "Picture", ftGraphic);
    f->Add(0, "Code", ftFixedChar, 5);
    f->Add(0, "Big", ftLargeint);
    f->Add(0, "Key", ftGuid);
    return t;
  }

  static void Create(TZDBTable& t, Integer pageSize = 4096, const String& textFields = "") {
    t.CreateTable(0, 1, 0, false, "", "", pageSize, 512, 0, textFields, nullptr, "", "");
  }

  // Carries over the table's own locale, index page size and last auto-increment value, and sets
  // the user major version to 2. Tests read that version to tell whether an alteration took
  // effect.
  void AlterItems(TZDBTable& t, bool suppressBackups) {
    t.AlterTable(t.GetLocaleID(), 2, 0, false, "", "", t.GetIndexPageSize(), 256, t.GetLastAutoIncValue(), "",
                 nullptr, "", "", suppressBackups);
  }

  bool HasFile(const String& name) { return OsFileExists(Folder / name); }

  void WriteText(const String& name, const std::string& text) {
    // Binary mode keeps the \r\n line ends exactly as written on every platform; ReadText needs it
    // for the same reason when comparing exported text.
    std::ofstream out(Folder / name, std::ios::binary);
    out << text;
  }
  std::string ReadText(const String& name) {
    std::ifstream in(Folder / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The bytes of a descriptor at the offsets the definitions decide.
std::string FieldBytes(const TFieldDesc& desc) {
  Byte image[FieldDescSize];
  WriteFieldDesc(desc, image);
  std::string bytes;
  // The ranges exclude their upper bound, so bytes 169 to 173 and those from 480 on are left out,
  // and 164 + 5 + 306 = 475 bytes are compared.
  for (auto [from, to] : {std::pair{0, 164}, {164, 169}, {174, 480}})
    bytes.append(reinterpret_cast<const char*>(image + from), size_t(to - from));
  return bytes;
}

// Takes bytes 0 to 60 and 126 to 515 of the written descriptor, 451 in all. Bytes 61 to 125 are
// skipped, so a stored index and a freshly converted definition may differ there.
std::string IndexBytes(const TIndexDesc& desc) {
  Byte image[IndexDescSize];
  WriteIndexDesc(desc, image);
  std::string bytes(reinterpret_cast<const char*>(image), 61);
  bytes.append(reinterpret_cast<const char*>(image + 126), 516 - 126);
  return bytes;
}

TEST_F(TableMaintenanceTest, CreatedTableReopensWithTheDescriptorsOfItsDefinitions) {
  TZDBTable* t = People();
  t->GetIndexDefs()->Add("ByName", "Name", TIndexOptions{ixCaseInsensitive, ixDescending}, "Name", icDuplicateByte);
  t->GetIndexDefs()->Add("ByCode", "Code;recordid", TIndexOptions{ixUnique});
  Create(*t, 4096, "Name;Notes");
  // The raw cursor reads the table as stored, so the definitions are checked against the file and
  // not against the component's own copy.
  auto c = RawCursor("people");
  ASSERT_EQ(c->GetFieldCount(), t->GetFieldDefs()->GetCount());
  for (Integer i = 0; i < t->GetFieldDefs()->GetCount(); ++i) {
    TZDBFieldDef* def = t->GetFieldDefs()->Items(i);
    // Creation writes the assigned numbers back into the definitions, which were added with 0.
    EXPECT_EQ(def->GetFieldNo(), i + 1);
    EXPECT_EQ(FieldBytes(*c->GetFieldDesc(i + 1)), FieldBytes(t->FieldDefToDescriptor(def))) << def->GetName();
  }
  const TFieldDesc& key = *c->GetFieldDesc(20);
  EXPECT_EQ(key.Size, 38);
  EXPECT_EQ(key.SubType, FIELD_SUBTYPE_GUID);
  EXPECT_EQ(c->GetFieldDesc(8)->Decimals, 2);
  EXPECT_EQ(c->GetFieldDesc(16)->CompressionLevel, 5);

  // Only the two defined indexes are counted. The primary index at 0 and the text index at 31 are
  // reached by number but are not part of this count.
  ASSERT_EQ(c->GetIndexCount(), 2);
  EXPECT_TRUE(c->IsDefaultPrimaryIndex());
  for (Integer n = 1; n <= 2; ++n) {
    // Stored indexes 1 and 2 correspond to definitions 0 and 1, because number 0 belongs to the
    // primary index.
    TZDBIndexDef* def = t->GetIndexDefs()->Items(n - 1);
    EXPECT_EQ(IndexBytes(c->GetIndexDesc(n)),
              IndexBytes(t->IndexDefToDescriptor(def->GetName(), def->GetFields(), def->GetDescFields(),
                                                 def->GetOptions(), def->GetCompression(), false)))
        << def->GetName();
  }
  // The name recordid in a field list stands for no real field and is stored as -1.
  EXPECT_EQ(c->GetIndexDesc(2).FieldNumbers[1], -1);
  const TIndexDesc& text = c->GetIndexDesc(31);
  EXPECT_EQ(text.IndexName, "Sys Text");
  EXPECT_EQ(text.FieldCount, 2);
  EXPECT_EQ(text.Compression, 3);
  EXPECT_TRUE(text.NoKeyStatistics);
  EXPECT_EQ(t->GetTextIndexFields(), "Name;Notes");
}

TEST_F(TableMaintenanceTest, PrimaryIndexDefinitionGoesFirst) {
  TZDBTable* t = NewTable("lines");
  DefineLines(*t);
  t->GetIndexDefs()->Add("ByText", "Text", TIndexOptions());
  // The primary definition is added last but must end up as index 0, with ByItem and ByText
  // following as 1 and 2 in the order they were defined.
  t->GetIndexDefs()->Add("PK", "Id", TIndexOptions{ixPrimary, ixUnique});
  Create(*t);
  {
    auto c = RawCursor("lines");
    EXPECT_EQ(c->GetIndexCount(), 2);
    EXPECT_EQ(c->GetIndexDesc(0).FieldNumbers[0], 1);
    EXPECT_EQ(c->GetIndexDesc(1).IndexName, "ByItem");
    EXPECT_EQ(c->GetIndexDesc(2).IndexName, "ByText");
  }

  TZDBTable* twice = NewTable("twice");
  DefineLines(*twice);
  // DefineLines has already added one index, which now becomes primary too. The clash is found
  // before any file is written, so no table is left behind.
  twice->GetIndexDefs()->Items(0)->SetOptions(TIndexOptions{ixPrimary});
  twice->GetIndexDefs()->Add("PK", "Id", TIndexOptions{ixPrimary});
  EXPECT_EQ(DatabaseErrorText([&] { Create(*twice); }), "Only one primary index allowed per table");
  EXPECT_FALSE(twice->TableFileExists());

  TZDBTable* plain = NewTable("plain");
  plain->GetFieldDefs()->Add(0, "A", ftInteger);
  Create(*plain);
  auto c = RawCursor("plain");
  EXPECT_TRUE(c->IsDefaultPrimaryIndex());
  EXPECT_EQ(c->GetIndexCount(), 0);
}

TEST_F(TableMaintenanceTest, CreationLimitsAreTheCursors) {
  struct TCase {
    const char* Table;
    Integer PageSize;
    Word Error;
  };
  // An Error of 0 means that creation succeeds. A page size of 1020 is rounded up to 1024, 16385
  // is refused with 9487, and items is refused with 13060 because the fixture's table of that name
  // already exists.
  for (const TCase& k : {TCase{"rounded", 1020, 0}, TCase{"toolarge", 16385, 9487}, TCase{"items", 4096, 13060}}) {
    TZDBTable* t = NewTable(k.Table);
    t->GetFieldDefs()->Add(0, "A", ftInteger);
    EXPECT_EQ(EngineErrorCodeOf([&] { Create(*t, k.PageSize); }), k.Error) << k.Table;
    if (k.Error == 0) {
      EXPECT_EQ(t->GetIndexPageSize(), 1024);
    }
  }
  TZDBTable* open = NewTable();
  open->Open();
  // The component refuses this itself with a database error, unlike the numbered engine errors in
  // the cases above.
  EXPECT_EQ(DatabaseErrorText([&] { Create(*open); }), "Cannot perform this operation on an open dataset");
  EXPECT_EQ(DatabaseErrorText([&] { open->DeleteTable(); }), "Cannot perform this operation on an open dataset");
}

TEST_F(TableMaintenanceTest, AlterNumbersNewFieldsAboveTheHighestAndKeepsTheData) {
  Fill(3);
  TZDBTable* t = NewTable();
  // Loads the existing indexes into the definitions the alteration works from; ByName is still
  // there afterwards.
  t->GetIndexDefs()->Update();
  t->GetFieldDefs()->Add(0, "Qty", ftInteger);
  std::vector<Word> progress;
  t->OnAlterProgress = [&](TObject*, Word percent) { progress.push_back(percent); };
  AlterItems(*t, true);
  // The table has three fields, so a definition added with number 0 becomes 4, and the next one in
  // the second alteration becomes 5.
  EXPECT_EQ(t->GetFieldDefs()->Find("Qty")->GetFieldNo(), 4);
  EXPECT_FALSE(progress.empty());
  // With backups suppressed none of the three backup files may remain; the second alteration
  // allows them and must leave all three.
  for (const char* ext : {".dbk", ".ibk", ".bbk"}) EXPECT_FALSE(HasFile(String("items") + ext)) << ext;

  t->Open();
  EXPECT_EQ(Column(*t, "Name"), (std::vector<String>{"n00001", "n00002", "n00003"}));
  EXPECT_TRUE(t->FieldByName("Qty")->GetIsNull());
  EXPECT_EQ(t->GetUserMajorVersion(), 2);
  EXPECT_EQ(t->GetIndexDefs()->Items(1)->GetName(), "ByName");
  t->Close();

  t->GetFieldDefs()->Add(0, "Qty2", ftInteger);
  AlterItems(*t, false);
  EXPECT_EQ(t->GetFieldDefs()->Find("Qty2")->GetFieldNo(), 5);
  for (const char* ext : {".dbk", ".ibk", ".bbk"}) EXPECT_TRUE(HasFile(String("items") + ext)) << ext;
}

TEST_F(TableMaintenanceTest, AlterAsksOnDataLossAndHonoursTheAnswers) {
  Fill(3);
  TZDBTable* t = NewTable();
  t->GetIndexDefs()->Update();
  t->GetIndexDefs()->Clear();
  TZDBFieldDef* name = t->GetFieldDefs()->Find("Name");
  // Names such as n00001 cannot become integers, so each of the three rows would lose its value
  // and raise the question.
  name->SetDataType(ftInteger);
  name->SetDefaultValue("");

  Integer asked = 0;
  t->OnDataLost = [&](TObject* sender, TDataLossCause, const String&, bool& doContinue, bool& stopAsking) {
    EXPECT_EQ(sender, t);
    ++asked;
    // Refusing at the first question ends the alteration, so the handler runs once and the stored
    // major version stays 0.
    doContinue = false;
    stopAsking = false;
  };
  // Stopping leaves the table as it was.
  AlterItems(*t, true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(NewTable()->GetUserMajorVersion(), 0);

  asked = 0;
  t->OnDataLost = [&](TObject*, TDataLossCause, const String&, bool& doContinue, bool& stopAsking) {
    ++asked;
    doContinue = true;
    // Three rows lose data, but after this answer the rest are converted without asking, so the
    // count stays at 1 and the version becomes 2.
    stopAsking = true;
  };
  AlterItems(*t, true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(NewTable()->GetUserMajorVersion(), 2);
}

TEST_F(TableMaintenanceTest, RepairReportsWhetherTheTableWasSound) {
  Fill(3);
  TZDBTable* t = NewTable();
  std::vector<String> log;
  t->OnRepairLog = [&](TObject*, const String& line) { log.push_back(line); };
  EXPECT_TRUE(t->RepairTable(false));
  EXPECT_FALSE(log.empty());
  {
    // Damages the table beneath the component. The exclusive cursor is confined to this block so
    // that it is closed and destroyed before the repair needs the table.
    auto c = std::make_unique<TDataCursor>(Database->GetDataDirectory(), false);
    c->SetTableName("items");
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    c->OpenCursor();
    TBuffer* b = nullptr;
    ASSERT_TRUE(c->ReadRecord(2, BufferDirectionNone, false, b, false));
    // XOR with a nonzero value changes the byte whatever it held, so the stored hash cannot match
    // the record any more.
    b->GetDataPtr()[RecordHashOffset + 3] ^= 0x5A;
    // The buffer was changed through its raw pointer, so it has to be marked as modified for the
    // flush to write it.
    b->SetModified(true);
    c->ReleaseRecord(b);
    c->GetTable()->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
    c->CloseCursor(true);
  }
  log.clear();
  // The result tells whether the table was sound when the call began: false while the damage is
  // found and mended, then true on the next run.
  EXPECT_FALSE(t->RepairTable(false));
  EXPECT_GT(log.size(), 2u);
  EXPECT_TRUE(t->RepairTable(false));

  t->DeleteTable();
  EXPECT_FALSE(t->TableFileExists());
}

TEST_F(TableMaintenanceTest, UpgradeBringsAnOldTableToTheCurrentVersion) {
  WriteLegacyTable(Folder.Path(), "old", 4);
  TZDBTable* t = NewTable("old");
  std::vector<String> log;
  std::vector<String> steps;
  t->OnUpgradeLog = [&](TObject*, const String& line) { log.push_back(line); };
  t->OnUpgradeProgress = [&](TObject*, const String& step, Word) { steps.push_back(step); };
  const String before = t->GetVersion();
  t->UpgradeTable();
  EXPECT_NE(before, t->GetVersion());
  EXPECT_EQ(t->GetVersion(), "4.00");
  ASSERT_FALSE(log.empty());
  // Only the beginning is compared, because the line goes on with the time of the upgrade.
  EXPECT_EQ(log.front().rfind("Upgrade of table old to version 4.00 started at ", 0), 0u);
  EXPECT_FALSE(steps.empty());
  t->Open();
  EXPECT_EQ(Column(*t, "Name").size(), 3u);
}

TEST_F(TableMaintenanceTest, ImportReadsHeaderNamesAndSkipsUnknownColumns) {
  TZDBTable* t = NewTable();
  // The first line names the columns because the header argument is true, so two rows are
  // imported, not three.
  WriteText("in.txt", "Name\r\n\"alpha\"\r\n\"beta\"\r\n");
  t->ImportTable(Folder / "in.txt", ',', true, nullptr, "", "", '.');
  WriteText("in2.txt", "\"skip\",\"gamma\"\r\n");
  // Without a header line the list assigns columns by position. Missing is not a field of the
  // table, so the value skip is dropped while gamma goes to Name.
  TStringList fields;
  fields.Add("Missing");
  fields.Add("Name");
  t->Open();
  t->ImportTable(Folder / "in2.txt", ',', false, &fields, "", "", '.');
  EXPECT_EQ(Column(*t, "Name"), (std::vector<String>{"alpha", "beta", "gamma"}));
}

TEST_F(TableMaintenanceTest, ExportOfAnOpenFilteredTableLeavesItWhereItWas) {
  Fill(4);
  TZDBTable* t = NewTable();
  t->Open();
  t->SetFilter("Id >= 2");
  t->SetFiltered(true);
  t->First();
  t->Next();
  // The filter leaves rows 2, 3 and 4, and First followed by Next stops on row 3. The export has
  // to visit all three and return here, so that the later Next reaches n00004.
  const String before = t->FieldByName("Name")->GetAsString();
  std::vector<Word> progress;
  t->OnExportProgress = [&](TObject*, Word percent) { progress.push_back(percent); };
  TStringList fields;
  fields.Add("Id");
  fields.Add("Name");
  t->ExportTable(Folder / "out.txt", ',', false, &fields, "", "", '.');
  EXPECT_EQ(ReadText("out.txt"), "2,\"n00002\"\r\n3,\"n00003\"\r\n4,\"n00004\"\r\n");
  EXPECT_EQ(t->FieldByName("Name")->GetAsString(), before);
  t->Next();
  EXPECT_EQ(t->FieldByName("Name")->GetAsString(), "n00004");
  // Export fails with 9985 on an unknown field name, whereas import passes over it.
  fields.Add("Nothing");
  EXPECT_EQ(EngineErrorCodeOf([&] { t->ExportTable(Folder / "bad.txt", ',', false, &fields, "", "", '.'); }), 9985);
}

TEST_F(TableMaintenanceTest, SavedRecordsLoadIntoAnEmptiedTable) {
  Fill(3, "memo");
  TZDBTable* t = NewTable();
  TMemoryStream stream;
  // Puts stray bytes in the stream first. They must not disturb the load, which has to give back
  // exactly the three rows without the test repositioning the stream.
  stream.WriteBuffer("old", 3);
  t->SaveToStream(&stream);
  EXPECT_GT(stream.GetSize(), 3);
  // Loading adds to the rows already present, so the table is emptied first to make the result the
  // saved rows alone.
  t->Open();
  while (!t->IsEmpty()) t->Delete();
  t->LoadFromStream(&stream);
  EXPECT_EQ(Column(*t, "Name"), (std::vector<String>{"n00001", "n00002", "n00003"}));
  EXPECT_EQ(t->FieldByName("Notes")->GetAsString(), "memo");
}

TEST_F(TableMaintenanceTest, ParameterCarriesATablesRecordsBothWays) {
  Fill(2, "memo");
  TZDBTable* t = NewTable();
  TZDBParams params;
  TZDBParam* param = params.AddParam();
  param->SetName("rows");
  // Assigning a table to a parameter stores its records as one blob value, memo contents included;
  // assigning the parameter to a table loads them back.
  param->Assign(t);
  EXPECT_EQ(param->GetDataType(), ftBlob);
  EXPECT_FALSE(param->GetAsString().empty());

  t->Open();
  while (!t->IsEmpty()) t->Delete();
  t->Assign(param);
  EXPECT_EQ(Column(*t, "Name"), (std::vector<String>{"n00001", "n00002"}));
  EXPECT_EQ(t->FieldByName("Notes")->GetAsString(), "memo");
}

// Runs table maintenance through a client connection to a server working on the same folder, so a
// local component can confirm what the remote one did.
struct RemoteTableMaintenanceTest : TableMaintenanceTest {
  void SetUp() override {
    TableMaintenanceTest::SetUp();
    Harness = std::make_unique<TCursorHarness>(Folder.Path());
    Harness->Connect();
    // The session is the owner and frees this database, so Remote is a plain pointer that must not
    // be deleted here.
    Remote = new TZDBDatabase(Session.get());
    Remote->SetSessionName("S");
    Remote->AttachDataDirectory(Harness->ClientDir);
  }
  void TearDown() override {
    // Tables go first, while their connection still exists. The harness goes last because the
    // Remote database is attached to its client directory until the base class has torn down the
    // session.
    Tables.clear();
    // The harness is null if SetUp stopped before creating it.
    if (Harness) {
      EXPECT_EQ(Harness->Mismatches, std::vector<String>{});
    }
    TableMaintenanceTest::TearDown();
    Harness.reset();
  }
  std::unique_ptr<TCursorHarness> Harness;
  TZDBDatabase* Remote = nullptr;
};

TEST_F(RemoteTableMaintenanceTest, CreateAndDeleteOverTheServer) {
  TZDBTable* t = NewTable("lines", Remote->GetDatabaseName());
  DefineLines(*t);
  Create(*t);
  // The engine's code for an existing table must come through the server unchanged, the same 13060
  // as for local creation.
  EXPECT_EQ(EngineErrorCodeOf([&] { Create(*t); }), 13060);
  EXPECT_TRUE(t->TableFileExists());
  // Opened without the server, this component reads the same files and must find both index
  // definitions that the remote creation wrote.
  TZDBTable* local = NewTable("lines");
  local->GetIndexDefs()->Update();
  ASSERT_EQ(local->GetIndexDefs()->GetCount(), 2);
  EXPECT_EQ(local->GetIndexDefs()->Items(1)->GetName(), "ByItem");
  // Read over the server too.
  t->GetIndexDefs()->Update();
  EXPECT_EQ(t->GetIndexDefs()->GetCount(), 2);
  t->DeleteTable();
  EXPECT_FALSE(t->TableFileExists());
  EXPECT_FALSE(NewTable("lines")->TableFileExists());
}

TEST_F(RemoteTableMaintenanceTest, AlterStreamAndRepairOverTheServer) {
  CreateLines({{1, "a"}});
  TZDBTable* t = NewTable("lines", Remote->GetDatabaseName());
  t->GetIndexDefs()->Update();
  t->GetFieldDefs()->Add(0, "Qty", ftInteger);
  std::vector<Word> progress;
  t->OnAlterProgress = [&](TObject*, Word percent) { progress.push_back(percent); };
  AlterItems(*t, true);
  EXPECT_EQ(t->GetFieldDefs()->Find("Qty")->GetFieldNo(), 4);
  EXPECT_FALSE(progress.empty());
  // A local component reads the version, which shows that the server altered the real table.
  EXPECT_EQ(NewTable("lines")->GetUserMajorVersion(), 2);

  TMemoryStream stream;
  t->SaveToStream(&stream);
  // The table is not emptied before loading, so its single row is added a second time and the
  // column reads a, a.
  t->LoadFromStream(&stream);
  t->Open();
  EXPECT_EQ(Column(*t, "Text"), (std::vector<String>{"a", "a"}));
  t->Close();
  std::vector<String> log;
  t->OnRepairLog = [&](TObject*, const String& line) { log.push_back(line); };
  EXPECT_TRUE(t->RepairTable(false));
  EXPECT_FALSE(log.empty());
}

}  // namespace

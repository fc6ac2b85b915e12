#pragma once
// Engine datasets before the table component: a dataset whose cursor opens a named table of
// the database it is bound to, and a folder database "Data" of session "S" with a table
// "items" (Id auto-increment, Name string 20 with default "none", Notes memo; primary index on
// RecordID, secondary "ByName").
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ComponentTestSupport.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/components/ZDBDBDataSet.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/testsupport/CursorOptions.h"

class TTestDataSet : public TZDBDBDataSet {
 public:
  explicit TTestDataSet(TComponent* AOwner) : TZDBDBDataSet(AOwner) {}

  String TableName = "items";
  // The cursor is marked a statement's live result once open.
  bool LiveResult = false;
  // The cursor is opened read-only.
  bool ReadOnly = false;
  // Runs before every fetch (it may raise to fail the fill).
  std::function<void()> BeforeFetch;
  // The cursor's read-ahead count at every fetch.
  std::vector<Integer> FetchReadAhead;
  TDataCursor* LastCursor = nullptr;
  // Changes the cursor once it is open (a result's column list, say).
  std::function<void(TDataCursor*)> AfterCursorOpen;
  // Supplies the opened cursor instead of a local one (a remote cursor, say).
  std::function<TDataCursor*()> MakeCursor;

  void ImportTable(const String&, char, bool, TStrings*, const String&, const String&, char) override {}
  void ExportTable(const String&, char, bool, TStrings*, const String&, const String&, char) override {}
  void LoadFromStream(TStream*) override {}
  void SaveToStream(TStream*) override {}

  // One fetch into a buffer of the dataset's own layout.
  TGetResult Fetch(TGetMode Mode, bool DoCheck) {
    TRecordBuffer buffer = AllocRecordBuffer();
    struct TFree {
      TTestDataSet* ds;
      TRecordBuffer& b;
      ~TFree() { ds->FreeRecordBuffer(b); }
    } release{this, buffer};
    return GetRecord(buffer, Mode, DoCheck);
  }
  // Physical order (255) or an index number, as the table will switch them.
  void UseIndexNumber(Integer Number) {
    GetCursor()->SetIndexNumber(Number);
    RebuildForIndex();
    First();
  }
  TRecordBuffer OldValues() { return GetOldValuesBuffer(); }
  using TZDBDataSet::GetActiveRecordBuffer;

 protected:
  TDataCursor* CreateCursor() override {
    if (MakeCursor) return LastCursor = MakeCursor();
    auto cursor = std::make_unique<TDataCursor>(GetDatabase()->GetDataDirectory(), false);
    cursor->SetTableName(TableName);
    ChangeOpenOptions(*cursor, [&](TCursorOpenOptions& o) { o.ReadOnly = ReadOnly; });
    cursor->OpenCursor();
    cursor->ResultTable().SetResultCursor(LiveResult);
    if (AfterCursorOpen) AfterCursorOpen(cursor.get());
    LastCursor = cursor.get();
    return cursor.release();
  }
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override {
    if (GetCursor() != nullptr) FetchReadAhead.push_back(GetCursor()->GetReadAheadCount());
    if (BeforeFetch) BeforeFetch();
    return TZDBDBDataSet::GetRecord(Buffer, GetMode, DoCheck);
  }
};

struct FreeObjectDeleter {
  void operator()(TObject* Obj) const { FreeObject(Obj); }
};
using TTestDataSetPtr = std::unique_ptr<TTestDataSet, FreeObjectDeleter>;

inline constexpr Integer kItemsId = 1;
inline constexpr Integer kItemsName = 2;
inline constexpr Integer kItemsNotes = 3;

struct DataSetTest : ComponentsTest {
  void SetUp() override {
    ComponentsTest::SetUp();
    Session = std::make_unique<TZDBSession>(nullptr);
    Session->SetSessionName("S");
    Database = new TZDBDatabase(Session.get());
    Database->SetDatabaseName("Data");
    Database->SetDirectory(Folder.Path());
    Database->SetSessionName("S");
    Database->Open();
    CreateItems("items");
  }

  void TearDown() override {
    DataSets.clear();
    Session.reset();
    ComponentsTest::TearDown();
  }

  void CreateItems(const String& name) {
    TTableCreateParams p;
    auto field = [&](const char* fieldName, Byte type, Word size, Byte subType, const char* defaultValue) {
      TFieldDesc f;
      f.FieldNo = SmallInt(p.Fields.size() + 1);
      f.FieldName = fieldName;
      f.DataType = type;
      f.Size = size;
      f.SubType = subType;
      f.DefaultValue = defaultValue;
      p.Fields.push_back(f);
    };
    field("Id", FIELD_TYPE_INTEGER, 0, FIELD_SUBTYPE_AUTOINC, "");
    field("Name", FIELD_TYPE_STRING, 20, 0, "none");
    field("Notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO, "");
    p.Fields[1].Description = "Item name";
    TIndexDesc byName;
    byName.IndexName = "ByName";
    byName.FieldCount = 1;
    byName.FieldNumbers[0] = kItemsName;
    byName.KeyLength = 22 + 4;
    p.Indexes = {DefaultPrimaryIndexDesc(), byName};
    p.SecondaryCount = 1;
    TDataDirectory* dir = Database->GetDataDirectory();
    dir->CloseTable(dir->CreateTable(name, "", false, false, p));
  }

  // A cursor of the test's own on the items table.
  std::unique_ptr<TDataCursor, std::function<void(TDataCursor*)>> RawCursor(const String& name = "items") {
    auto* cursor = new TDataCursor(Database->GetDataDirectory(), false);
    cursor->SetTableName(name);
    cursor->OpenCursor();
    return {cursor, [](TDataCursor* c) {
              c->CloseCursor(true);
              delete c;
            }};
  }

  // Appends count rows named "n00001"...; with memo text, every row's Notes holds it.
  void Fill(Integer count, const std::string& memo = "") {
    auto c = RawCursor();
    std::vector<Byte> r(c->GetRecordSize(), 0);
    for (Integer i = 1; i <= count; ++i) {
      c->ClearRecord(r.data());
      char name[21] = {};
      std::snprintf(name, sizeof name, "n%05d", i);
      c->SetFieldValue(kItemsName, r.data(), false, reinterpret_cast<const Byte*>(name));
      if (!memo.empty()) {
        Integer size = 0;
        c->OpenBlob(kItemsNotes, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
        c->PutBlob(kItemsNotes, r.data(), false, Integer(memo.size()), memo.data(), 0);
      }
      c->AppendRecord(r.data());
      if (!memo.empty()) c->FreeBlob(kItemsNotes, r.data(), false, false);
    }
  }

  std::string MemoOf(TDataCursor& c, std::vector<Byte> r) {
    Integer size = 0;
    c.OpenBlob(kItemsNotes, r.data(), false, size, false, false, 0);
    std::string text(size_t(size), '\0');
    Integer count = 0;
    if (size > 0) c.GetBlob(kItemsNotes, r.data(), false, count, size, text.data(), 0);
    c.FreeBlob(kItemsNotes, r.data(), false, false);
    return text;
  }

  TTestDataSet* NewDataSet(const String& databaseName = "Data", const String& sessionName = "S") {
    DataSets.emplace_back(new TTestDataSet(nullptr));
    TTestDataSet* ds = DataSets.back().get();
    ds->SetDatabaseName(databaseName);
    ds->SetSessionName(sessionName);
    return ds;
  }

  TTestDataSet* OpenItems() {
    TTestDataSet* ds = NewDataSet();
    ds->Open();
    return ds;
  }

  TestFolder Folder;
  std::unique_ptr<TZDBSession> Session;
  TZDBDatabase* Database = nullptr;
  std::vector<TTestDataSetPtr> DataSets;
};

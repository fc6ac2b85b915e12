/*
 * Checks how engine field descriptors turn into dataset fields, and how a one-record dataset reads
 * and edits record buffers that belong to a cursor. The first tests need no table; the rest share
 * a fixture that builds a table in the in-memory database, opens a cursor on it and fills a
 * current and an old record buffer. Binding a trigger record to the cursor and those buffers opens
 * its dataset, so an edit made through a field shows up directly in the buffer. The last test
 * takes the same path through the engine's own insert trigger and reads the stored row back.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "ComponentTestSupport.h"
#include "engine/components/ZDBBlobStream.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBEngine.h"
#include "engine/components/ZDBRecord.h"
#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Strings.h"

namespace {

// Field number 3 and name "F" are fixed here and checked again by the full-descriptor part of the
// first test, so changing them breaks those expectations.
TFieldDesc Desc(Byte type, Byte subType = 0, Word size = 0, Byte decimals = 0) {
  TFieldDesc d;
  d.FieldNo = 3;
  d.FieldName = "F";
  d.DataType = type;
  d.SubType = subType;
  d.Size = size;
  d.Decimals = decimals;
  return d;
}

// The result depends on type and subtype together: type 7 decodes to ftFloat, but with subtype 21
// to ftCurrency. The size is taken from different places too: Desc(8, 0, 20, 4) is a BCD whose
// size is its 4 decimals, not the 20, while strings and byte fields keep their declared size and
// the remaining rows expect 0.
TEST(ZDBDecodeFieldDescTest, EngineTypesBecomeFieldTypes) {
  struct Case {
    TFieldDesc Desc;
    TFieldType Type;
    Integer Size;
  };
  const Case cases[] = {
      {Desc(3, 26), ftGraphic, 0},        {Desc(3, 40), ftBlob, 0},          {Desc(3, 22), ftMemo, 0},
      {Desc(3, 24), ftMemo, 0},           {Desc(3, 33), ftMemo, 0},          {Desc(3, 23), ftBlob, 0},
      {Desc(6, 29), ftAutoInc, 0},        {Desc(6), ftInteger, 0},           {Desc(8, 0, 20, 4), ftBCD, 4},
      {Desc(1, 31, 12), ftFixedChar, 12}, {Desc(1, 32, 12), ftWideString, 12}, {Desc(1, 50, 38), ftGuid, 38},
      {Desc(1, 0, 30), ftString, 30},     {Desc(9, 0, 8), ftBytes, 8},       {Desc(15, 0, 9), ftVarBytes, 9},
      {Desc(7, 21), ftCurrency, 0},       {Desc(7), ftFloat, 0},             {Desc(2), ftDate, 0},
      {Desc(10), ftTime, 0},              {Desc(11), ftDateTime, 0},         {Desc(4), ftBoolean, 0},
      {Desc(5), ftSmallint, 0},           {Desc(12), ftWord, 0},             {Desc(13), ftInteger, 0},
      {Desc(18), ftLargeint, 0},          {Desc(19), ftLargeint, 0},         {Desc(20), ftADT, 0},
      {Desc(21), ftArray, 0},             {Desc(22), ftReference, 0},        {Desc(23), ftDataSet, 0},
      {Desc(0), ftUnknown, 0},            {Desc(14), ftUnknown, 0},          {Desc(16), ftUnknown, 0},
      {Desc(17), ftUnknown, 0},           {Desc(24), ftUnknown, 0},
  };
  for (const Case& c : cases) {
    // All rows share one loop body, so the trace is what tells which type and subtype failed.
    SCOPED_TRACE(testing::Message() << "type " << int(c.Desc.DataType) << " subtype " << int(c.Desc.SubType));
    const TZDBDecodedFieldDesc d = DecodeFieldDesc(c.Desc);
    EXPECT_EQ(d.DataType, c.Type);
    EXPECT_EQ(d.Size, c.Size);
  }

  // Fills the attributes the table above leaves at their defaults. They must come through
  // unchanged, except the letter case, which arrives as the number 2 and is decoded to
  // fcUpperCase.
  TFieldDesc full = Desc(1, 0, 10);
  full.Required = true;
  full.CharCase = 2;
  full.DefaultValue = "'x'";
  full.MinValue = "'a'";
  full.MaxValue = "'z'";
  full.Description = "text";
  full.CompressionLevel = 6;
  const TZDBDecodedFieldDesc d = DecodeFieldDesc(full);
  EXPECT_EQ(d.FieldNo, 3);
  EXPECT_EQ(d.Name, "F");
  EXPECT_TRUE(d.Required);
  EXPECT_EQ(d.CharCase, fcUpperCase);
  EXPECT_EQ(d.DefaultValue, "'x'");
  EXPECT_EQ(d.MinValue, "'a'");
  EXPECT_EQ(d.MaxValue, "'z'");
  EXPECT_EQ(d.Description, "text");
  EXPECT_EQ(d.Compression, 6);
}

// Three definitions go in and two come out: the ftUnknown one is dropped, so "Name" sits at
// position 1 yet keeps field number 5. Position and field number are therefore not
// interchangeable. The auto-increment field loses its required flag although true was passed,
// while the string field keeps it.
TEST(ZDBDecodeFieldDescTest, DefinitionsSkipUnknownTypesAndRequiredAutoIncrements) {
  TZDBRecordDataSet ds(nullptr);
  ds.AddFieldDef(1, "Id", ftAutoInc, 0, true, "", "", "", "", fcNoChange, 0);
  ds.AddFieldDef(2, "Cursor", ftUnknown, 0, false, "", "", "", "", fcNoChange, 0);
  ds.AddFieldDef(5, "Name", ftString, 10, true, "", "", "", "", fcNoChange, 0);
  ASSERT_EQ(ds.GetFieldDefs()->GetCount(), 2);
  EXPECT_FALSE(ds.GetFieldDefs()->Items(0)->GetRequired());
  EXPECT_TRUE(ds.GetFieldDefs()->Items(1)->GetRequired());
  EXPECT_EQ(ds.GetFieldDefs()->Items(1)->GetFieldNo(), 5);
  EXPECT_EQ(ds.GetFieldDefs()->Items(1)->GetSize(), 10);
}

// Without a bound record there are no fields and no rows, but opening must still succeed and leave
// the dataset active rather than raise.
TEST(ZDBRecordDataSetTest, AnUnboundRecordDataSetOpensEmpty) {
  TZDBRecordDataSet ds(nullptr);
  ds.Open();
  EXPECT_TRUE(ds.GetActive());
  EXPECT_EQ(ds.GetFieldCount(), 0);
  EXPECT_TRUE(ds.IsEmpty());
  ds.Close();
}

// A table "people" (Id integer with index "ById", Name string 20, Amount BCD 2, Notes memo) in
// the in-memory database, and a cursor on it with one record buffer of its own.
struct ZDBRecordTest : ComponentsTest {
  // Builds everything from the session down, because each step uses the one before it: session,
  // database, data directory, table, cursor, buffers. Amount and Notes are deliberately not set in
  // either buffer, and a later test relies on Amount reading as null.
  void SetUp() override {
    ComponentsTest::SetUp();
    Session = std::make_unique<TZDBSession>(nullptr);
    Session->SetSessionName("S");
    Database = Session->OpenDatabase("Memory");
    TDataDirectory* dir = Database->GetDataDirectory();
    TTableCreateParams p;
    auto field = [&](const char* name, Byte type, Word size, Byte subType = 0, Byte decimals = 0) {
      TFieldDesc f;
      // The number is taken before the push, so the first field gets 0 + 1 = 1. Field numbers
      // start at 1, and the calls below must stay in order because the tests address Name as 2 and
      // Notes as 4.
      f.FieldNo = SmallInt(p.Fields.size() + 1);
      f.FieldName = name;
      f.DataType = type;
      f.Size = size;
      f.SubType = subType;
      f.Decimals = decimals;
      p.Fields.push_back(f);
    };
    field("Id", FIELD_TYPE_INTEGER, 0);
    field("Name", FIELD_TYPE_STRING, 20);
    field("Amount", FIELD_TYPE_BCD, 0, 0, 2);
    field("Notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO);
    TIndexDesc byId;
    byId.IndexName = "ById";
    byId.FieldCount = 1;
    byId.FieldNumbers[0] = 1;
    byId.KeyLength = 5 + 4;
    // The primary index comes first and is not included in the secondary count: two entries here,
    // but SecondaryCount is 1.
    p.Indexes = {DefaultPrimaryIndexDesc(), byId};
    p.SecondaryCount = 1;
    // Creating the table hands back an open table. It is closed at once, and the cursor then opens
    // the table again by name.
    dir->CloseTable(dir->CreateTable("people", "", false, false, p));
    Cursor = std::make_unique<TDataCursor>(dir, false);
    Cursor->SetTableName("people");
    Cursor->OpenCursor();
    // The buffers are sized by the cursor, which knows the record layout only after OpenCursor, so
    // these lines cannot move up.
    Record.assign(Cursor->GetRecordSize(), 0);
    OldRecord.assign(Cursor->GetRecordSize(), 0);
    Integer id = 7;
    Cursor->SetFieldValue(1, Record.data(), false, reinterpret_cast<const Byte*>(&id));
    Cursor->SetFieldValue(2, Record.data(), false, reinterpret_cast<const Byte*>("Ann"));
    Cursor->SetFieldValue(2, OldRecord.data(), false, reinterpret_cast<const Byte*>("Old"));
  }

  // Takes things down in reverse order of dependence: the trigger record points at the cursor, and
  // the cursor works on the session's directory. One test closes the cursor itself, so CloseCursor
  // must also cope with a second call.
  void TearDown() override {
    Trigger.reset();
    Cursor->CloseCursor(true);
    Cursor.reset();
    Session.reset();
    ComponentsTest::TearDown();
  }

  // Reads Name straight from a buffer through the cursor, bypassing the dataset, so a test can
  // tell what was really written. The 21 bytes hold the 20 characters of the field plus a
  // terminator.
  String NameInBuffer(const std::vector<Byte>& record) {
    char text[21] = {};
    bool isNull = true;
    Cursor->GetFieldValue(2, record.data(), isNull, reinterpret_cast<Byte*>(text));
    return isNull ? String("<null>") : String(text);
  }

  // Binds as record number 3, which the dataset later reports as its RecNo. The buffers are passed
  // by pointer and must not be reallocated while bound. The returned dataset is reached through
  // Trigger, so it must not be used after Trigger is reset or replaced.
  TZDBRecordDataSet* Bound() {
    Trigger = std::make_unique<TZDBRecord>();
    Trigger->Bind(Cursor.get(), 3, false, Record.data(), OldRecord.data());
    return Trigger->GetRecordDataSet();
  }

  std::unique_ptr<TZDBSession> Session;
  // Obtained from the session and not released here; it is not used once Session has been reset.
  TZDBDatabase* Database = nullptr;
  std::unique_ptr<TDataCursor> Cursor;
  std::vector<Byte> Record;
  std::vector<Byte> OldRecord;
  std::unique_ptr<TZDBRecord> Trigger;
};

TEST_F(ZDBRecordTest, TheSingleRecordReadsThroughTheCursor) {
  TZDBRecordDataSet* ds = Bound();
  ASSERT_TRUE(ds->GetActive());
  EXPECT_EQ(ds->GetFieldCount(), 4);
  EXPECT_EQ(ds->GetRecordCount(), 1);
  EXPECT_EQ(ds->GetRecNo(), 3);
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 7);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "Ann");
  EXPECT_TRUE(ds->FieldByName("Amount")->IsNull());
  EXPECT_EQ(ds->FieldByName("Name")->GetOldValue().AsString(), "Old");
  EXPECT_EQ(ds->FieldByName("Notes")->GetDataType(), ftMemo);
  EXPECT_FALSE(ds->GetEof());
  // One step past the single record sets Eof but leaves the count at 1, and First brings the same
  // record back with its values intact.
  ds->Next();
  EXPECT_TRUE(ds->GetEof());
  EXPECT_EQ(ds->GetRecordCount(), 1);
  ds->First();
  EXPECT_FALSE(ds->GetEof());
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "Ann");
}

// Runs through the three outcomes of a write: ignored outside an edit, cancelled when nothing
// changed, posted when something did. The two counters tell a cancel from a post, since both leave
// the record out of edit state.
TEST_F(ZDBRecordTest, EditingWritesIntoTheEngineBuffer) {
  TZDBRecordDataSet* ds = Bound();
  int posts = 0, cancels = 0;
  ds->AfterPost = [&](TDataSet*) { ++posts; };
  ds->AfterCancel = [&](TDataSet*) { ++cancels; };

  // Outside the edit states nothing is written, whatever the caller does.
  Integer other = 99;
  ds->SetFieldData(ds->FieldByName("Id"), &other);
  EXPECT_EQ(ds->FieldByName("Id")->GetAsInteger(), 7);

  Trigger->BeginEdit();
  EXPECT_TRUE(Trigger->IsEditing());
  Trigger->EndEdit();  // nothing changed: cancelled
  EXPECT_FALSE(Trigger->IsEditing());
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(posts, 0);

  Trigger->BeginEdit();
  ds->FieldByName("Name")->SetAsString("Bob");
  ds->FieldByName("Amount")->SetAsCurrency(Currency::FromScaled(123400));
  // The value is in the engine's buffer before EndEdit, so posting does not copy it there. Writing
  // "Cy" afterwards replaces "Bob" in place, and both writes still end in a single post.
  EXPECT_EQ(NameInBuffer(Record), "Bob");
  EXPECT_EQ(NameInBuffer(OldRecord), "Old");
  ds->FieldByName("Name")->SetAsString("Cy");
  Trigger->EndEdit();
  EXPECT_EQ(posts, 1);
  EXPECT_FALSE(Trigger->IsEditing());
  EXPECT_EQ(NameInBuffer(Record), "Cy");
  EXPECT_EQ(ds->FieldByName("Amount")->GetAsCurrency(), Currency::FromScaled(123400));
  // The old values are the engine's: setting one changes nothing.
  ds->SetStateFieldValue(dsOldValue, ds->FieldByName("Name"), TVariant("Zed"));
  EXPECT_EQ(NameInBuffer(OldRecord), "Old");
}

// Uses one trigger record for two rows in turn, so the dataset pointer taken before the second
// Bind must stay valid and show the new buffer. The index is chosen before binding, and Id counts
// as an index field because "ById" is built on it.
TEST_F(ZDBRecordTest, BindingAgainRefreshesAndFollowsTheIndex) {
  Cursor->SetIndexName("ById");
  TZDBRecordDataSet* ds = Bound();
  EXPECT_TRUE(ds->GetIsIndexField(ds->FieldByName("Id")));
  EXPECT_FALSE(ds->GetIsIndexField(ds->FieldByName("Name")));
  // Moves to the end first, so that the later Eof check proves that binding again also resets the
  // position.
  ds->Next();
  ASSERT_TRUE(ds->GetEof());

  std::vector<Byte> next(Record.size(), 0);
  Cursor->SetFieldValue(2, next.data(), false, reinterpret_cast<const Byte*>("Dee"));
  Trigger->Bind(Cursor.get(), 4, false, next.data(), nullptr);
  EXPECT_TRUE(ds->GetActive());
  EXPECT_FALSE(ds->GetEof());
  EXPECT_EQ(ds->GetRecNo(), 4);
  EXPECT_EQ(ds->FieldByName("Name")->GetAsString(), "Dee");
  // No old record: the old values read as null.
  EXPECT_TRUE(ds->FieldByName("Name")->GetOldValue().IsNull());
}

TEST_F(ZDBRecordTest, TriggerBlobsAreReadButNeverWrittenInBrowseState) {
  // A stored row with a memo, opened for the trigger the way the engine does.
  Integer size = 0;
  Cursor->OpenBlob(4, Record.data(), false, size, false, false, BLOB_OPEN_READWRITE);
  Cursor->PutBlob(4, Record.data(), false, 5, "hello", 0);
  // The row is stored and repositioned on, then read back into the same buffer. Record thus
  // describes the stored memo, not the one just built, before the trigger blobs are opened on it.
  Cursor->AppendRecord(Record.data(), {.Reposition = true});
  ASSERT_EQ(Cursor->GetCurrentRecord(Record.data(), false), 0);
  Cursor->OpenTriggerBlobs(Record.data(), false);

  TZDBRecordDataSet* ds = Bound();
  TField* notes = ds->FieldByName("Notes");
  EXPECT_EQ(notes->GetAsString(), "hello");
  TBlobByteData data;
  EXPECT_EQ(ds->GetBlobFieldData(4, data), 5);
  EXPECT_EQ(String(data.begin(), data.end()), "hello");
  {
    // Outside an edit the write stream only reads: no emptying, writes counted but dropped.
    std::unique_ptr<TStream> stream(ds->CreateBlobStream(notes, bmWrite));
    // A size of 5 shows that opening for writing did not empty the memo. The write then reports 2
    // bytes and marks the stream modified, so neither tells the caller that nothing was stored.
    // The block destroys the stream before the memo is read again, which covers anything done on
    // closing as well.
    EXPECT_EQ(stream->GetSize(), 5);
    EXPECT_EQ(stream->Write("xy", 2), 2);
    EXPECT_TRUE(static_cast<TZDBBlobStream*>(stream.get())->GetModified());
  }
  EXPECT_EQ(notes->GetAsString(), "hello");
  // Record still refers to the blobs opened above, so they are released while the cursor is open.
  Cursor->FreeRecordBlobs(Record.data());
}

// The flag starts false even though the dataset is already open. Clearing the definitions first
// makes the count of 4 prove that Update rebuilt them. Items(2) is the third field, Amount, whose
// size is again its 2 decimals.
TEST_F(ZDBRecordTest, EngineDefinitionsShareTheDataSetsUpdatedFlag) {
  TZDBRecordDataSet* ds = Bound();
  TZDBFieldDefs fieldDefs(ds);
  EXPECT_FALSE(fieldDefs.GetUpdated());
  ds->GetFieldDefs()->Clear();
  fieldDefs.Update();  // reloads the dataset's definitions from the cursor
  EXPECT_TRUE(fieldDefs.GetUpdated());
  EXPECT_EQ(ds->GetFieldDefs()->GetCount(), 4);
  EXPECT_EQ(ds->GetFieldDefs()->Items(2)->GetDataType(), ftBCD);
  EXPECT_EQ(ds->GetFieldDefs()->Items(2)->GetSize(), 2);
}

TEST_F(ZDBRecordTest, TheCursorKeepsItsRecordUntilItCloses) {
  auto record = std::make_unique<TZDBRecord>();
  record->Bind(Cursor.get(), 1, true, Record.data(), OldRecord.data());
  EXPECT_EQ(record->GetRecordDataSet()->FieldByName("Name")->GetAsString(), "Ann");
  // Ownership passes to the cursor, and closing it must destroy the record. The fixture's own
  // Trigger stays empty here, so there is no second owner.
  Cursor->TriggerRecord = std::move(record);
  Cursor->CloseCursor(true);
  EXPECT_EQ(Cursor->TriggerRecord, nullptr);
}

TEST_F(ZDBRecordTest, BcdValuesAreZeroedBeforeConversion) {
  TZDBRecordDataSet* ds = Bound();
  TField* amount = ds->FieldByName("Amount");
  std::vector<Byte> dirty(BcdSize, 0xFF), clean(BcdSize, 0);
  const Currency value = Currency::FromScaled(15000);
  // One target starts as 0xFF bytes, the other as zeros. The qualified call skips the dataset's
  // override and uses the base conversion. Both can match in every byte only if the override
  // clears what the conversion itself leaves unwritten.
  ds->DataConvert(amount, &value.Scaled, dirty.data(), true);
  ds->TDataSet::DataConvert(amount, &value.Scaled, clean.data(), true);
  EXPECT_EQ(dirty, clean);
}

TEST_F(ZDBRecordTest, ATriggerHandlerEditsTheRecordBeingInserted) {
  TZDBEngine* engine = GetEngine();
  engine->SetActive(true);
  String seen;
  engine->BeforeInsertTrigger = [&](TObject*, TZDBSession*, TZDBDatabase* database, const String&, TZDBRecord* r) {
    // A failed ASSERT here leaves just the handler, not the test; the append then goes on and the
    // checks on "seen" and the stored name fail below.
    ASSERT_NE(r, nullptr);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->GetDataDirectory(), Database->GetDataDirectory());
    TField* name = r->GetRecordDataSet()->FieldByName("Name");
    seen = name->GetAsString();
    // There is no BeginEdit here, yet the write takes effect, so the dataset is already in an edit
    // state when the handler runs.
    name->SetAsString(UpperCase(seen));
  };
  Cursor->AppendRecord(Record.data());
  // The handler captures the local "seen" by reference and the engine outlives this function, so
  // it has to be detached before returning.
  engine->BeforeInsertTrigger = nullptr;
  EXPECT_EQ(seen, "Ann");
  std::vector<Byte> stored(Record.size(), 0);
  Cursor->SetToBegin();
  ASSERT_EQ(Cursor->GetNextRecord(stored.data()), 0);
  EXPECT_EQ(NameInBuffer(stored), "ANN");
}

}  // namespace

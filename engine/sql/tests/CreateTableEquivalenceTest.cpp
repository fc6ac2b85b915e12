// CREATE TABLE against the table component: the same definitions give the same stored field and
// index descriptors.
#include <gtest/gtest.h>

#include <memory>

#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBEngine.h"
#include "engine/core/DataEngine.h"
#include "engine/components/ZDBSession.h"
#include "engine/components/ZDBTable.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/tests/SqlFixture.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/StringList.h"

using namespace sqltest;

namespace {

// The deleter for the Table pointer. It converts to TObject before the delete, so the component's
// own destructor runs by way of a virtual one in that base.
struct TComponentFree {
  void operator()(TObject* o) const { delete o; }
};

class CreateTableEquivalenceTest : public ::testing::Test {
 protected:
  // The engine component sets the engine up itself; the other tests of this program activate it
  // as it is and find it inactive again afterwards.
  void SetUp() override {
    if (Engine()->Active) Engine()->Deactivate();
    Session = std::make_unique<TZDBSession>(nullptr);
    Session->SetSessionName("S");
    // Built on the session and kept as a raw pointer. No line here deletes it, so it must not be
    // used once TearDown has reset the session.
    Database = new TZDBDatabase(Session.get());
    Database->SetDatabaseName("Data");
    Database->SetDirectory(Folder.Path());
    // The components find each other by name. The table of the test is built with no parent, so
    // its session name S and database name Data are its only tie to these two.
    Database->SetSessionName("S");
    Database->Open();
  }
  void TearDown() override {
    // The table goes before the session and database it names, and the engine is switched off
    // last, when no component is left to use it.
    Table.reset();
    Session.reset();
    GetEngine()->SetActive(false);
  }
  // The stored descriptors of the table, field by field and index slot by index slot.
  std::vector<std::vector<Byte>> Stored(const String& name) {
    TDataCursor c(Database->GetDataDirectory(), false);
    c.SetTableName(name);
    c.OpenCursor();
    std::vector<std::vector<Byte>> all;
    for (Integer i = 1; i <= c.GetFieldCount(); ++i) {
      // Zeroed first, so that bytes the writer does not set compare equal between the two tables.
      std::vector<Byte> d(FieldDescSize, 0);
      WriteFieldDesc(*c.GetTableFieldDesc(i), d.data());
      all.push_back(d);
    }
    // Fields count from 1 but index slots from 0, and all 32 slots are taken, used or not, so a
    // stray descriptor in an unused slot shows up too. With the 20 fields of the test, entry 20 of
    // the result is index slot 0.
    for (Integer i = 0; i < 32; ++i) {
      std::vector<Byte> d(FieldDescSize, 0);
      WriteIndexDesc(c.GetIndexDesc(i), d.data());
      all.push_back(d);
    }
    c.CloseCursor(true);
    return all;
  }

  TestFolder Folder;
  std::unique_ptr<TZDBSession> Session;
  TZDBDatabase* Database = nullptr;
  std::unique_ptr<TZDBTable, TComponentFree> Table;
};

TEST_F(CreateTableEquivalenceTest, EveryTypeAttributeAndOptionAsTheComponentBuildsThem) {
  Table.reset(new TZDBTable(nullptr));
  Table->SetSessionName("S");
  Table->SetDatabaseName("Data");
  Table->SetTableName("viacomponent");
  TZDBFieldDefs* f = Table->GetFieldDefs();
  // The arguments after the type line up with the SQL text below: size 30, required, default x,
  // minimum a, maximum zz, description and character case. A change to one side needs the same
  // change on the other.
  f->Add(0, "Name", ftString, 30, true, "x", "a", "zz", "the name", fcUpperCase);
  f->Add(0, "Small", ftSmallint, 0, false, "-5");
  f->Add(0, "Int", ftInteger, 0, true, "", "1", "1000");
  f->Add(0, "Word", ftWord);
  f->Add(0, "Flag", ftBoolean, 0, false, "TRUE");
  f->Add(0, "Real", ftFloat, 0, false, "1.5");
  f->Add(0, "Money", ftCurrency);
  // For this type the size carries the scale: 2 matches DECIMAL(10, 2), and the 10 has no
  // counterpart here.
  f->Add(0, "Dec", ftBCD, 2);
  f->Add(0, "Day", ftDate, 0, false, "CURRENT_DATE");
  f->Add(0, "Hour", ftTime);
  f->Add(0, "Stamp", ftDateTime, 0, false, "CURRENT_TIMESTAMP");
  f->Add(0, "Raw", ftBytes, 8);
  f->Add(0, "VarRaw", ftVarBytes, 8);
  f->Add(0, "Id", ftAutoInc);
  f->Add(0, "Data", ftBlob);
  f->Add(0, "Notes", ftMemo, 0, false, "", "", "", "", fcNoChange, 5);
  f->Add(0, "Picture", ftGraphic);
  f->Add(0, "Code", ftFixedChar, 5, false, "", "", "", "", fcLowerCase);
  f->Add(0, "Big", ftLargeint);
  f->Add(0, "Key", ftGuid);
  // The primary index has an empty name. Its second list names the descending columns, so only
  // Name runs downwards, as in PRIMARY KEY (Int, Name DESC).
  Table->GetIndexDefs()->Add("", "Int;Name", {ixPrimary, ixUnique}, "Name", icFull);
  // Named after its column, because the UNIQUE attribute in the SQL text names its index that way.
  Table->GetIndexDefs()->Add("Code", "Code", {ixUnique});
  TStringList stopWords;
  stopWords.Add("a");
  stopWords.Add("the");
  Table->CreateTable(0, 2, 3, false, "", "all of it", 8192, 1024, 100, "Name;Notes", &stopWords, " -", "_");

  TTestStatement statement(Database->GetDataDirectory());
  statement.Prepare(
      "CREATE TABLE viasql (Name VARCHAR(30) DESCRIPTION 'the name' NOT NULL DEFAULT 'x' MIN 'a' MAX 'zz' "
      "CHARCASE UPPER, Small SMALLINT DEFAULT -5, Int INTEGER NOT NULL MIN 1 MAX 1000, Word WORD, "
      "Flag BOOLEAN DEFAULT TRUE, Real FLOAT DEFAULT 1.5, Money MONEY, Dec DECIMAL(10, 2), "
      "Day DATE DEFAULT CURRENT_DATE, Hour TIME, Stamp TIMESTAMP DEFAULT CURRENT_TIMESTAMP, Raw BYTES(8), "
      "VarRaw VARBYTES(8), Id AUTOINC, Data BLOB, Notes MEMO COMPRESS 5, Picture GRAPHIC, "
      "Code CHAR(5) UNIQUE CHARCASE LOWER, Big LARGEINT, Key GUID, "
      "PRIMARY KEY (Int, Name DESC) COMPRESS FULL "
      "TEXT INDEX (Name, Notes) STOP WORDS 'a the' SPACE CHARS ' -' INCLUDE CHARS '_' "
      "DESCRIPTION 'all of it' INDEX PAGE SIZE 8192 BLOB BLOCK SIZE 1024 "
      "USER MAJOR VERSION 2 USER MINOR VERSION 3 LAST AUTOINC 100)");
  TDataCursor* result = nullptr;
  statement.Query->Execute(result);

  const auto expected = Stored("viacomponent");
  const auto actual = Stored("viasql");
  // Fatal on a difference, since the loop below indexes both lists by the size of the expected
  // one.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "descriptor " << i;

  // These properties belong to the table as a whole and are not in the descriptors compared above,
  // so they are read through open cursors.
  TDataCursor a(Database->GetDataDirectory(), false), b(Database->GetDataDirectory(), false);
  a.SetTableName("viacomponent");
  b.SetTableName("viasql");
  a.OpenCursor();
  b.OpenCursor();
  EXPECT_EQ(b.GetDescription(), a.GetDescription());
  // Held against the number itself, so two tables that both lost the value would not pass as
  // equal.
  EXPECT_EQ(b.GetUserMajorVersion(), 2);
  EXPECT_EQ(b.GetUserMinorVersion(), a.GetUserMinorVersion());
  EXPECT_EQ(b.GetLastAutoIncValue(), a.GetLastAutoIncValue());
  EXPECT_EQ(b.GetBlobBlockSize(), a.GetBlobBlockSize());
  EXPECT_EQ(b.GetStopWords().Count(), a.GetStopWords().Count());
}

}  // namespace

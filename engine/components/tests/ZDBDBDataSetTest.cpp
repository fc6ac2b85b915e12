/*
 * Checks how datasets find, share and release their database component, and how they answer a
 * provider. Opening a dataset resolves its session and database by name and takes a reference on
 * the database; closing gives it back and clears the link. Usage flags can hold the database
 * without an open dataset, and a provider transaction does so through flag 6. All flags of one
 * dataset share a single reference, which goes when the last flag is cleared. Further tests cover
 * definitions read from a closed dataset and the link between a dataset and its update object.
 */
#include <memory>

#include "DataSetTestSupport.h"
#include "engine/components/ZDBDataSetUpdateObject.h"
#include "engine/components/ZDBEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/text/PathRoutines.h"
#include "platform/os/OsFileSystem.h"

namespace {

TEST_F(DataSetTest, TwoDataSetsShareTheirDatabaseComponent) {
  Fill(3);
  TTestDataSet* first = OpenItems();
  TTestDataSet* second = OpenItems();
  EXPECT_EQ(first->GetDatabase(), Database);
  EXPECT_EQ(second->GetDatabase(), Database);
  EXPECT_EQ(Database->GetUseCount(), 2);
  EXPECT_EQ(Database->GetDataSetCount(), 2);
  first->Close();
  // The closed dataset lets go of the database, but the other one still uses it, so it stays
  // connected.
  EXPECT_EQ(first->GetDatabase(), nullptr);
  EXPECT_TRUE(Database->GetConnected());
  EXPECT_EQ(Database->GetUseCount(), 1);
  EXPECT_EQ(second->FieldByName("Name")->GetAsString(), "n00001");

  // Closing the database closes its datasets.
  Database->Close();
  EXPECT_FALSE(second->GetActive());
  EXPECT_EQ(second->GetDatabase(), nullptr);
  EXPECT_EQ(Database->GetDataSetCount(), 0);
  // The dataset kept its database name, so opening it finds the component again and reconnects it.
  second->Open();
  EXPECT_TRUE(Database->GetConnected());
  EXPECT_EQ(Database->GetUseCount(), 1);
}

TEST_F(DataSetTest, ADatabaseNamedByItsFolderIsATemporaryComponent) {
  // With this off, a temporary database goes away with its last dataset; the second half turns it
  // on to show the opposite.
  Session->SetKeepConnections(false);
  TTestDataSet* ds = NewDataSet(Folder.Path());
  ds->Open();
  TZDBDatabase* temporary = ds->GetDatabase();
  ASSERT_NE(temporary, nullptr);
  EXPECT_NE(temporary, Database);
  EXPECT_TRUE(temporary->GetTemporary());
  // The temporary component is registered under the folder path with normalized delimiters, so the
  // lookup has to normalize it too.
  EXPECT_EQ(Session->FindDatabase(NormalizePathDelimiters(Folder.Path())), temporary);
  ds->Close();
  // Looked up by name because the component has been freed and the old pointer must not be used.
  EXPECT_EQ(Session->FindDatabase(NormalizePathDelimiters(Folder.Path())), nullptr);

  // Kept when the session keeps its connections.
  Session->SetKeepConnections(true);
  ds->Open();
  temporary = ds->GetDatabase();
  ds->Close();
  EXPECT_EQ(Session->FindDatabase(NormalizePathDelimiters(Folder.Path())), temporary);
  EXPECT_TRUE(temporary->GetConnected());
}

TEST_F(DataSetTest, DatabaseAndSessionNamesFollowTheSetterRules) {
  // One delimiter whichever the caller used: "\\" on Windows, "/" where that is the delimiter.
  TTestDataSet* ds = NewDataSet("C:/data\\base");
  const std::string d(1, OS_PATH_DELIMITER);
  EXPECT_EQ(ds->GetDatabaseName(), "C:" + d + "data" + d + "base");
  // Set by hand so that the name change below has something to reset.
  ds->GetFieldDefs()->SetUpdated(true);
  ds->SetDatabaseName("Data");
  EXPECT_FALSE(ds->GetFieldDefs()->GetUpdated());  // told as a property change
  ds->Open();
  ds->SetDatabaseName("Data");  // the same name: nothing
  const String open = "Cannot perform this operation on an open dataset";
  EXPECT_EQ(DatabaseErrorText([&] { ds->SetDatabaseName("Other"); }), open);
  EXPECT_EQ(DatabaseErrorText([&] { ds->SetSessionName("Other"); }), open);
  // As with the database name, setting the current session name on an open dataset passes.
  ds->SetSessionName("S");
  ds->Close();

  // A usage flag holds the database: the name cannot change under it.
  ds->SetDatabaseFlag(3, true);
  EXPECT_EQ(DatabaseErrorText([&] { ds->SetDatabaseName("Other"); }),
            "Cannot perform this operation on an open database");
  ds->SetSessionName("Default");  // not checked against the held database
  ds->SetSessionName("S");
  // The call returns the flag's previous state: false the first time, true when it is set again or
  // cleared.
  EXPECT_FALSE(ds->SetDatabaseFlag(0, true));
  EXPECT_TRUE(ds->SetDatabaseFlag(0, true));
  EXPECT_EQ(Database->GetUseCount(), 1);  // one reference for all flags
  // Flag 0 is still set, so clearing flag 3 keeps the database; only clearing flag 0 as well
  // releases it and makes the rename below possible.
  EXPECT_TRUE(ds->SetDatabaseFlag(3, false));
  EXPECT_EQ(ds->GetDatabase(), Database);
  EXPECT_TRUE(ds->SetDatabaseFlag(0, false));
  EXPECT_EQ(ds->GetDatabase(), nullptr);
  EXPECT_EQ(Database->GetUseCount(), 0);
  ds->SetDatabaseName("Other");
  EXPECT_EQ(ds->GetDatabaseName(), "Other");
}

TEST_F(DataSetTest, DefinitionsOfAClosedDataSetComeFromACursorOpenedForThem) {
  TTestDataSet* ds = NewDataSet();
  ds->GetFieldDefs()->Update();
  ASSERT_EQ(ds->GetFieldDefs()->GetCount(), 3);
  EXPECT_EQ(ds->GetFieldDefs()->Items(1)->GetName(), "Name");
  EXPECT_EQ(ds->GetFieldDefs()->Items(1)->GetSize(), 20);
  // The cursor served the definitions only: afterwards the dataset has neither a cursor nor a
  // database, and no reference remains. LastCursor shows that one was made.
  EXPECT_EQ(ds->GetCursor(), nullptr);
  EXPECT_EQ(ds->GetDatabase(), nullptr);
  EXPECT_EQ(Database->GetUseCount(), 0);
  EXPECT_NE(ds->LastCursor, nullptr);
}

TEST_F(DataSetTest, AnUnknownSessionNameIsRefusedWhenTheDatabaseIsNeeded) {
  // An unknown session name is accepted when it is set; it is refused only when the open needs the
  // session.
  TTestDataSet* ds = NewDataSet("Data", "Nope");
  EXPECT_EQ(DatabaseErrorText([&] { ds->Open(); }), "Session name 'Nope' is not valid");
  EXPECT_FALSE(ds->GetActive());
  // The failed open leaves neither its usage flag nor a database behind.
  EXPECT_FALSE(ds->GetDatabaseFlag(0));
  EXPECT_EQ(ds->GetDatabase(), nullptr);
}

TEST_F(DataSetTest, ADatabaseComponentOfTheDefaultSessionFindsItsSession) {
  // Made before its session: it sits with the default session until a dataset needs it.
  auto early = std::make_unique<TZDBDatabase>(nullptr);
  early->SetDatabaseName("Early");
  early->SetDirectory(Folder.Path());
  early->SetSessionName("Later");
  ASSERT_EQ(early->GetSession(), GetDefaultSession());
  TZDBSession later(nullptr);
  later.SetSessionName("Later");
  TTestDataSet* ds = NewDataSet("Early", "Later");
  ds->Open();
  EXPECT_EQ(ds->GetDatabase(), early.get());
  // Opening the dataset moved the database from the default session to the one it names.
  EXPECT_EQ(early->GetSession(), &later);
  ds->Close();
  // Locals are destroyed in reverse order, so the session would go first. The reset frees the
  // database before the session it now belongs to.
  early.reset();
}

// Keeps nothing but the link back to its dataset. Apply does nothing, since only the linking is
// tested.
class TTestUpdateObject : public TZDBDataSetUpdateObject {
 public:
  explicit TTestUpdateObject(TComponent* AOwner) : TZDBDataSetUpdateObject(AOwner) {}
  TDataSet* GetDataSet() override { return FDataSet; }
  void SetDataSet(TDataSet* ADataSet) override { FDataSet = ADataSet; }
  void Apply(TUpdateKind) override {}

 private:
  TDataSet* FDataSet = nullptr;
};

TEST_F(DataSetTest, AnUpdateObjectBelongsToOneDataSet) {
  TTestUpdateObject update(nullptr);
  TTestDataSet* first = NewDataSet();
  TTestDataSet* second = NewDataSet();
  first->SetUpdateObject(&update);
  EXPECT_EQ(update.GetDataSet(), first);
  // Giving the object to a second dataset takes it away from the first, so both ends of the old
  // link are cleared.
  second->SetUpdateObject(&update);
  EXPECT_EQ(first->GetUpdateObject(), nullptr);
  EXPECT_EQ(second->GetUpdateObject(), &update);
  EXPECT_EQ(update.GetDataSet(), second);
  // Freeing the dataset lets go of its update object.
  DataSets.pop_back();
  // The dataset freed was the last one made, which held the update object.
  EXPECT_EQ(update.GetDataSet(), nullptr);
}

TEST_F(DataSetTest, ProviderAnswers) {
  TTestDataSet* ds = OpenItems();
  EXPECT_TRUE(ds->PSIsSQLSupported());
  EXPECT_FALSE(ds->PSIsSQLBased());
  EXPECT_EQ(ds->PSGetQuoteChar(), "\"");

  EZDBEngineError engineError(8708);
  const EUpdateError previous("before", "", 77, 0);
  std::unique_ptr<EUpdateError> update = ds->PSGetUpdateException(engineError, &previous);
  // The new error takes its code from the engine error, and its previous code, 77, from the update
  // error passed in.
  EXPECT_EQ(update->GetErrorCode(), 8708);
  EXPECT_EQ(update->GetPreviousError(), 77);
  EXPECT_EQ(update->Message(), engineError.Message());
  update = ds->PSGetUpdateException(EDatabaseError("plain"), nullptr);
  // A plain database error carries no engine code, and without a previous error there is nothing
  // to chain, so both are 0.
  EXPECT_EQ(update->GetErrorCode(), 0);
  EXPECT_EQ(update->GetPreviousError(), 0);

  // Without a handler the update counts as not applied.
  EXPECT_FALSE(ds->PSUpdateRecord(ukModify, ds));
  TUpdateKind seen = ukDelete;
  ds->OnUpdateRecord = [&](TDataSet*, TUpdateKind kind, TUpdateAction& action) {
    seen = kind;
    // The action starts as failure, so a handler that does nothing would not count as having
    // applied the update.
    EXPECT_EQ(action, uaFail);
    action = uaApplied;
  };
  EXPECT_TRUE(ds->PSUpdateRecord(ukInsert, ds));
  EXPECT_EQ(seen, ukInsert);
}

TEST_F(DataSetTest, ProviderTransactionsHoldTheDatabase) {
  TTestDataSet* ds = NewDataSet();
  EXPECT_FALSE(ds->PSInTransaction());
  // The dataset is closed, so flag 6 is what keeps the database in use until the transaction ends.
  ds->PSStartTransaction();
  EXPECT_TRUE(ds->GetDatabaseFlag(6));
  EXPECT_TRUE(ds->PSInTransaction());
  EXPECT_TRUE(Database->InTransaction());
  ds->PSEndTransaction(true);
  EXPECT_FALSE(ds->GetDatabaseFlag(6));
  EXPECT_FALSE(Database->InTransaction());
  EXPECT_EQ(ds->GetDatabase(), nullptr);

  // A transaction that cannot start leaves no flag behind.
  Database->StartTransaction();
  EXPECT_EQ(DatabaseErrorText([&] { ds->PSStartTransaction(); }), "Database 'Data' already has an active transaction");
  EXPECT_FALSE(ds->GetDatabaseFlag(6));
  EXPECT_EQ(ds->GetDatabase(), nullptr);
  // The answer is about the database the dataset names, so it is true although the transaction was
  // started elsewhere and the dataset holds nothing.
  EXPECT_TRUE(ds->PSInTransaction());
  Database->Rollback();
  EXPECT_FALSE(ds->PSInTransaction());
}

}  // namespace

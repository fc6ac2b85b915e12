/*
 * Tests the connection base class with a subclass that has no real link behind it, just a flag and
 * a log. Opening and closing send events to the handlers, to the subclass and to the registered
 * datasets, and all write to the same log, so their relative order can be compared. Further tests
 * cover the login dialog hooks, which are global and must be restored, and the defaults a dataset
 * offers as a provider.
 */
#include "platform/rtl/CustomConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MemDataSet.h"
#include "platform/rtl/DBLogin.h"

namespace {

class TTestConnection : public TCustomConnection {
 public:
  using TCustomConnection::TCustomConnection;
  // Must be set before the connection is opened or closed, because both steps write through it
  // without a check.
  std::vector<String>* Log = nullptr;

 protected:
  void DoConnect() override {
    Log->push_back("DoConnect");
    // The base class learns the state through GetConnected, so this step has to set the flag
    // itself.
    FOpen = true;
  }
  void DoDisconnect() override {
    Log->push_back("DoDisconnect");
    // The flag drops after the base step, so the connection still reports itself open while that
    // step runs.
    TCustomConnection::DoDisconnect();
    FOpen = false;
  }

 public:
  bool GetConnected() const override { return FOpen; }

 private:
  bool FOpen = false;
};

class ConnectionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = std::make_unique<TComponent>(nullptr);
    conn = new TTestConnection(owner.get());
    conn->Log = &log;
    conn->BeforeConnect = [this](TObject*) { log.push_back("BeforeConnect"); };
    conn->AfterConnect = [this](TObject*) { log.push_back("AfterConnect"); };
    conn->BeforeDisconnect = [this](TObject*) { log.push_back("BeforeDisconnect"); };
    conn->AfterDisconnect = [this](TObject*) { log.push_back("AfterDisconnect"); };
  }
  TMemDataSet* NewClient() {
    auto* ds = new TMemDataSet(owner.get());
    ds->Columns = {{"A", ftInteger}};
    // The callback tells the dataset's registration apart by direction only; both clients write
    // the same text. The caller must not delete the dataset without thought of its owner, which
    // frees it otherwise.
    conn->RegisterClient(ds, [this](TObject*, bool Connecting) { log.push_back(Connecting ? "client up" : "client down"); });
    return ds;
  }
  // Declared before owner and so destroyed after it: handlers that fire while the components are
  // being freed still find the log.
  std::vector<String> log;
  std::unique_ptr<TComponent> owner;
  TTestConnection* conn = nullptr;
};

TEST_F(ConnectionFixture, OpenAndCloseRunTheEventsAndCloseTheClients) {
  TMemDataSet* first = NewClient();
  TMemDataSet* second = NewClient();
  conn->Open();
  EXPECT_TRUE(conn->GetConnected());
  first->Open();
  second->Open();
  conn->Open();  // already open: nothing
  conn->Close();
  EXPECT_FALSE(conn->GetConnected());
  EXPECT_FALSE(first->GetActive());
  EXPECT_FALSE(second->GetActive());
  // Clients hear of the opening after DoConnect, when the link is up, and of the closing before
  // DoDisconnect, while it still is. The second Open leaves no entry.
  EXPECT_EQ((std::vector<String>{"BeforeConnect", "DoConnect", "client up", "client up", "AfterConnect",
                                 "BeforeDisconnect", "client down", "client down", "DoDisconnect", "AfterDisconnect"}),
            log);
}

TEST_F(ConnectionFixture, FreedClientsLeaveTheList) {
  TMemDataSet* ds = NewClient();
  EXPECT_EQ(conn->GetDataSetCount(), 1);
  EXPECT_EQ(conn->GetDataSet(0), ds);
  // Freeing a client is enough to remove it from the list; the connection must not keep its
  // address.
  FreeObject(ds);
  EXPECT_EQ(conn->GetDataSetCount(), 0);
  TMemDataSet* other = NewClient();
  // Unregistering ends the link but not the dataset, which stays with its owner.
  conn->UnRegisterClient(other);
  EXPECT_EQ(conn->GetDataSetCount(), 0);
}

TEST_F(ConnectionFixture, ConnectedWhileLoadingConnectsWhenLoadingEnds) {
  conn->BeginLoading();
  // The request is remembered, since properties may arrive in any order during loading, and
  // carried out by EndLoading.
  conn->SetConnected(true);
  EXPECT_FALSE(conn->GetConnected());
  conn->EndLoading();
  EXPECT_TRUE(conn->GetConnected());
}

TEST(DBLoginHooks, UnsetHooksRefuse) {
  // The setters return the previous hook. Both are kept and put back at the end so that other
  // tests see no change.
  const TRemoteLoginDialogProc savedLogin = SetRemoteLoginDialogProc(nullptr);
  const TPasswordDialogProc savedPassword = SetPasswordDialogProc(nullptr);
  String user = "u", password = "p";
  EXPECT_FALSE(IsRemoteLoginDialogSet());
  EXPECT_FALSE(RemoteLoginDialog("db", user, password));
  // A refusal leaves the caller's name as it was.
  EXPECT_EQ(user, "u");
  EXPECT_FALSE(PasswordDialog(nullptr));

  // Name and password are passed by reference: the hook changes them in place and returns true to
  // accept.
  SetRemoteLoginDialogProc([](const String& Db, String& User, String& Password) {
    User = Db + "-user";
    Password = "secret";
    return true;
  });
  EXPECT_TRUE(RemoteLoginDialog("db", user, password));
  EXPECT_EQ(user, "db-user");
  EXPECT_EQ(password, "secret");
  SetPasswordDialogProc([](IDBSession*) { return true; });
  EXPECT_TRUE(IsPasswordDialogSet());
  EXPECT_TRUE(PasswordDialog(nullptr));

  SetRemoteLoginDialogProc(savedLogin);
  SetPasswordDialogProc(savedPassword);
}

TEST(ProviderDefaults, KeyFieldsAndUpdateErrors) {
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* ds = new TMemDataSet(owner.get());
  ds->Columns = {{"A", ftInteger}, {"B", ftInteger}, {"C", ftInteger}};
  ds->Open();
  ds->FieldByName("A")->SetProviderFlags({pfInKey, pfInWhere});
  ds->FieldByName("C")->SetProviderFlags({pfInKey});
  IProviderSupport* provider = ds;
  // Key fields are joined with semicolons in field order. B was given no flags here and does not
  // appear, so being a key is not the default.
  EXPECT_EQ(provider->PSGetKeyFields(), "A;C");
  EXPECT_FALSE(provider->PSIsSQLBased());
  // False says that the dataset did not apply the update itself.
  EXPECT_FALSE(provider->PSUpdateRecord(ukModify, ds));
  const EUpdateError previous("earlier", "", 11, 0);
  const std::unique_ptr<EUpdateError> error = provider->PSGetUpdateException(EDatabaseError("failed"), &previous);
  EXPECT_EQ(error->Message(), "failed");
  // The error code 11 of the earlier exception is carried into the new one, while the message
  // comes from the database error.
  EXPECT_EQ(error->GetPreviousError(), 11);
}

}  // namespace

/*
 * Exercises TZDBSession from its initial values to remote login, checking how settings, passwords
 * and events travel between the component and the engine session that Open creates for it.
 * Settings are read back from that engine session's options, and events are fired through it to
 * show that the bridges are in place. The local tests share GetEngine() and the default session;
 * the remote ones add a fake server that records requests and logins. Refusals are compared by
 * complete message text or engine error code, so a change of wording breaks these tests.
 */
#include <vector>

#include "ComponentTestSupport.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/codec/RequestCodes.h"
#include "platform/rtl/DBLogin.h"
#include "platform/rtl/RtlHooks.h"

namespace {

using ZDBSessionTest = ComponentsTest;

TEST_F(ZDBSessionTest, InitialValues) {
  TZDBSession s(nullptr);
  EXPECT_EQ(s.GetEngineVersion(), "4.26 Build 3");
  EXPECT_FALSE(s.GetActive());
  EXPECT_TRUE(s.GetKeepConnections());
  EXPECT_EQ(s.GetLockRetryCount(), 15);
  EXPECT_EQ(s.GetLockWaitTime(), 100);
  EXPECT_EQ(s.GetProgressSteps(), 20);
  EXPECT_EQ(s.GetSessionType(), stLocal);
  EXPECT_EQ(s.GetRemoteEncryptionPassword(), "quarnivelto");
  EXPECT_EQ(s.GetRemoteAddress(), "127.0.0.1");
  EXPECT_EQ(s.GetRemotePort(), 12005);
  EXPECT_EQ(s.GetRemoteTimeout(), 300);
  EXPECT_EQ(s.GetRemotePingInterval(), 60);
  EXPECT_NE(s.GetProcedureParams(), nullptr);
}

TEST_F(ZDBSessionTest, AnUnnamedSessionRunsOnStartupAndStaysClosed) {
  TZDBSession s(nullptr);
  int starts = 0;
  s.OnStartup = [&](TObject*) { ++starts; };
  EXPECT_EQ(DatabaseErrorText([&] { s.Open(); }), "Session name is missing");
  // OnStartup fires before the name is checked, so one start is counted even though Open then
  // fails.
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(s.GetActive());
}

TEST_F(ZDBSessionTest, ARemoteSessionOnAServerEngineFailsBeforeTheEngineStarts) {
  GetEngine()->SetEngineType(etServer);
  TZDBSession s(nullptr);
  s.SetSessionName("R");
  s.SetSessionType(stRemote);
  EXPECT_EQ(DatabaseErrorText([&] { s.Open(); }), "Cannot activate a remote session with the server engine");
  // The engine type is checked before anything is started, so a refused remote session leaves the
  // engine inactive.
  EXPECT_FALSE(GetEngine()->GetActive());
}

TEST_F(ZDBSessionTest, SettersClampAndIgnore) {
  TZDBSession s(nullptr);
  // Timeouts that are too low are raised, 10 becoming 60 and 5 becoming 30, whereas a step count
  // of 101 is dropped and the earlier 50 stays.
  s.SetRemoteTimeout(10);
  EXPECT_EQ(s.GetRemoteTimeout(), 60);
  s.SetRemotePingInterval(5);
  EXPECT_EQ(s.GetRemotePingInterval(), 30);
  s.SetProgressSteps(50);
  s.SetProgressSteps(101);
  EXPECT_EQ(s.GetProgressSteps(), 50);
}

TEST_F(ZDBSessionTest, OpeningLocallyOpensTheDefaultFirstAndPassesTheSettings) {
  TZDBSession s(nullptr);
  s.SetSessionName("Work");
  s.SetLockRetryCount(3);
  s.SetStrictChangeDetection(true);
  std::vector<String> order;
  GetDefaultSession()->OnStartup = [&](TObject*) { order.push_back("Default"); };
  s.OnStartup = [&](TObject*) { order.push_back("Work"); };
  s.Open();
  // The handler captures the local vector by reference, and the default session is not a local of
  // this test, so the handler is removed before the vector goes out of scope.
  GetDefaultSession()->OnStartup = nullptr;
  // Work announces its own startup first and opens the default session from within the same Open
  // call.
  EXPECT_EQ(order, (std::vector<String>{"Work", "Default"}));
  ASSERT_TRUE(GetDefaultSession()->GetActive());
  TDataSession* engineSession = s.GetEngineSession();
  ASSERT_NE(engineSession, nullptr);
  EXPECT_FALSE(engineSession->GetRemote());
  EXPECT_EQ(engineSession->GetOptions().LockRetryCount, 3);
  EXPECT_TRUE(engineSession->GetOptions().StrictChangeDetection);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the generated name open.
  EXPECT_EQ(engineSession->SessionName.rfind("Work_", 0), 0u);
  s.SetLockWaitTime(7);  // an active session passes it on at once
  EXPECT_EQ(engineSession->GetOptions().LockWaitTime, 7);
  int shutdowns = 0;
  s.OnShutdown = [&](TObject*) { ++shutdowns; };
  s.Close();
  EXPECT_EQ(s.GetEngineSession(), nullptr);
  EXPECT_EQ(shutdowns, 1);
}

TEST_F(ZDBSessionTest, TheMessagesOfTheSessionComponent) {
  TComponent owner(nullptr);
  auto* plain = new TZDBSession(&owner);
  plain->SetName("Plain");
  plain->SetSessionName("Plain");
  TZDBSession other(nullptr);
  other.SetSessionName("Other");
  // A second session under the same owner is what makes switching plain to an auto-session name
  // fail below.
  auto* sibling = new TZDBSession(&owner);
  sibling->SetSessionName("Sibling");
  struct Case {
    const char* expected;
    std::function<void()> provoke;
  };
  // The cases run in order and build on each other: the fourth opens other, and the fifth needs it
  // still active to be refused. The first shows that session names are compared without regard to
  // case, as OTHER collides with Other.
  const std::vector<Case> cases = {
      {"Session name 'OTHER' already exists", [&] { plain->SetSessionName("OTHER"); }},
      {"Cannot perform this operation on an inactive session", [&] { plain->AddPassword("x"); }},
      {"The active auto-session can be the only active session", [&] { plain->SetAutoSessionName(true); }},
      {"Cannot perform this operation on an active session",
       [&] {
         other.Open();
         other.SetRemotePort(1);
       }},
      {"Cannot perform this operation on an active session", [&] { other.SetSessionName("Renamed"); }},
      {"Cannot activate a remote session with the server engine",
       [&] {
         // An earlier case has opened a session, so the engine is stopped here before its type is
         // switched.
         GetEngine()->SetActive(false);
         GetEngine()->SetEngineType(etServer);
         TZDBSession r(nullptr);
         r.SetSessionName("R");
         r.SetSessionType(stRemote);
         r.Open();
       }},
      {"Session name is missing", [&] { TZDBSession(nullptr).Open(); }},
  };
  for (const Case& c : cases) EXPECT_EQ(DatabaseErrorText(c.provoke), c.expected);
  // The refused SetRemotePort(1) must not have stored its value.
  EXPECT_EQ(other.GetRemotePort(), 12005);

  // The auto-session rules: one per owner.
  delete plain;
  // With both named sessions gone the owner holds no other session, which the auto-session name
  // requires.
  delete sibling;
  auto* autoSession = new TZDBSession(&owner);
  autoSession->SetName("Sess");
  autoSession->SetAutoSessionName(true);
  EXPECT_EQ(DatabaseErrorText([&] { new TZDBSession(&owner); }), "This auto-session already exists");
  // The constructor threw after being given the owner, yet the count is still 1, so the failed
  // component does not stay registered with it.
  EXPECT_EQ(owner.GetComponentCount(), 1);
  EXPECT_EQ(DatabaseErrorText([&] { autoSession->SetSessionName("Mine"); }),
            "Cannot perform this operation on the active auto-session");
}

TEST_F(ZDBSessionTest, AutoSessionNamesFollowTheComponentName) {
  TComponent owner(nullptr);
  auto* s = new TZDBSession(&owner);
  s->SetName("Sess");
  s->SetAutoSessionName(true);
  EXPECT_EQ(s->GetSessionName(), "Sess_1");
  s->SetName("Other");
  EXPECT_EQ(s->GetSessionName(), "Other_1");
  // A database created under the same owner picks up the auto-session by itself and follows each
  // later rename, keeping both the name and the pointer in step.
  auto* database = new TZDBDatabase(&owner);
  EXPECT_EQ(database->GetSession(), s);
  EXPECT_EQ(database->GetSessionName(), "Other_1");
  s->SetName("Third");
  EXPECT_EQ(database->GetSessionName(), "Third_1");
  EXPECT_EQ(database->GetSession(), s);
  s->SetAutoSessionName(false);
  EXPECT_EQ(GetEngine()->AllocSessionNumber(), 0);  // the number went back
  // The allocation above took number 0, the one behind the suffix _1, so the test hands it back
  // rather than leaving it in use.
  GetEngine()->FreeSessionNumber(0);
}

TEST_F(ZDBSessionTest, AnAttachedSessionStandsForAnEngineSessionItDoesNotOwn) {
  TDataEngine* engine = GetEngine()->GetDataEngine();
  TDataSession* engineSession = engine->CreateSession();
  engineSession->SessionName = "Server_7";
  // Set on the engine session directly, these differ from the component's initial 100 and 20, so
  // reading 42 and 4 below proves the values come from the attached session.
  engineSession->SetLockWaitTime(42);
  engineSession->SetProgressSteps(4);
  {
    TZDBSession s(nullptr);
    s.AttachEngineSession(engineSession);
    EXPECT_TRUE(s.GetActive());
    EXPECT_TRUE(s.IsAttached());
    EXPECT_EQ(s.GetSessionName(), "Server_7");
    EXPECT_EQ(s.GetLockWaitTime(), 42);
    EXPECT_EQ(s.GetProgressSteps(), 4);
    s.OnPassword = [](TObject*, bool& doContinue) { doContinue = true; };
    EXPECT_TRUE(engineSession->DoPassword());  // the bridge is in place
    // Closing an attached session only detaches it and removes the password bridge; the engine
    // session itself lives on, and the test that created it has to free it.
    s.Close();
    EXPECT_FALSE(s.IsAttached());
    EXPECT_FALSE(engineSession->DoPassword());  // and gone again
  }
  EXPECT_TRUE(engine->HasSession(engineSession));  // still the engine's
  engine->FreeSession(engineSession);
}

TEST_F(ZDBSessionTest, PasswordsGoToTheEngineSession) {
  TZDBSession s(nullptr);
  s.SetSessionName("P");
  s.Open();
  // Passwords are cut to 255 characters: 300 go in, and the engine session knows the password by
  // its first 255.
  s.AddPassword(String(300, 'p'));
  EXPECT_TRUE(s.GetEngineSession()->HasPassword(String(255, 'p')));
  s.RemovePassword(String(255, 'p'));
  EXPECT_FALSE(s.GetEngineSession()->HasPassword(String(255, 'p')));
  s.AddPassword("a");
  s.RemoveAllPasswords();
  EXPECT_FALSE(s.GetEngineSession()->HasPassword("a"));
  // The dialog hook receives a session through this interface, so a password added here has to
  // reach the same engine session.
  IDBSession* asInterface = nullptr;
  ASSERT_EQ(s.QueryInterface(IDBSession::IID, reinterpret_cast<void**>(&asInterface)), hrOK);
  asInterface->AddPassword("b");
  EXPECT_TRUE(s.GetEngineSession()->HasPassword("b"));
}

TEST_F(ZDBSessionTest, ThePasswordBridgeAsksTheEventThenTheDialogHook) {
  TZDBSession s(nullptr);
  s.SetSessionName("P");
  s.Open();
  TDataSession* engineSession = s.GetEngineSession();
  EXPECT_FALSE(engineSession->DoPassword());  // no event, no hook
  {
    // The hook is in force only while this scope object lives. Its return value becomes the answer
    // of DoPassword, and it adds the password itself.
    TRtlHookScope hook(&TRtlHooks::PasswordDialog, [](IDBSession* session) {
      session->AddPassword("fromdialog");
      return true;
    });
    EXPECT_TRUE(engineSession->DoPassword());
    EXPECT_TRUE(engineSession->HasPassword("fromdialog"));
  }
  s.OnPassword = [&](TObject* sender, bool& doContinue) {
    EXPECT_EQ(sender, &s);
    // The flag arrives as false, so a password handler that does nothing declines. The remote
    // login event below starts from true instead.
    EXPECT_FALSE(doContinue);
    doContinue = true;
  };
  EXPECT_TRUE(engineSession->DoPassword());
}

TEST_F(ZDBSessionTest, DatabasesAreSharedByNameAndCounted) {
  TZDBSession s(nullptr);
  s.SetSessionName("D");
  // With connections not kept, the last CloseDatabase frees a temporary database, so first must
  // not be used after its count drops from 1 to 0.
  s.SetKeepConnections(false);
  TZDBDatabase* first = s.OpenDatabase("Memory");
  TZDBDatabase* second = s.OpenDatabase("MEMORY");
  ASSERT_EQ(first, second);
  EXPECT_TRUE(first->GetTemporary());
  EXPECT_TRUE(first->GetConnected());
  EXPECT_EQ(first->GetUseCount(), 2);
  EXPECT_EQ(s.FindDatabase("memory"), first);
  s.CloseDatabase(first);
  EXPECT_EQ(first->GetUseCount(), 1);
  EXPECT_EQ(s.GetDatabaseCount(), 1);
  s.CloseDatabase(first);
  EXPECT_EQ(s.GetDatabaseCount(), 0);  // a temporary one goes at its last use

  s.SetKeepConnections(true);
  TZDBDatabase* kept = s.OpenDatabase("Memory");
  s.CloseDatabase(kept);
  // With connections kept, the database survives at use count 0 and stays connected until the
  // session closes.
  EXPECT_EQ(kept->GetUseCount(), 0);
  EXPECT_TRUE(kept->GetConnected());
  s.Close();  // closing the session frees its temporary databases
  EXPECT_EQ(s.GetDatabaseCount(), 0);
}

// --- remote -------------------------------------------------------------------------------------

struct ZDBRemoteSessionTest : ComponentsTest {
  TFakeRemoteServer server{*Engine()};
};

TEST_F(ZDBRemoteSessionTest, OpensLogsInSendsItsSettingsAndLogsOut) {
  auto s = RemoteSessionFor(server, "Remote");
  s->SetProgressSteps(10);
  s->Open();
  ASSERT_TRUE(s->GetActive());
  EXPECT_TRUE(s->GetEngineSession()->GetRemote());
  EXPECT_EQ(server.LoginUser(), "admin");
  EXPECT_EQ(server.LoginPassword(), "secret");
  EXPECT_EQ(server.Count(REQUEST_SESSIONPARAMS), 1);
  EXPECT_TRUE(GetDefaultSession()->GetActive());
  // Opening a remote session opens the default session as well, but that one stays local.
  EXPECT_FALSE(GetDefaultSession()->GetEngineSession()->GetRemote());

  // Compression governs the next request; the port cannot change while open.
  s->SetRemoteCompression(9);
  // This serves as a request sent after the change of level, so the last recorded request must ask
  // for 9.
  s->StartRemoteServer();
  const std::vector<TFakeRequest> requests = server.Requests();
  ASSERT_EQ(requests.back().Code, REQUEST_STARTSERVER);
  EXPECT_EQ(AskedCompressionLevel(requests.back().Raw[20]), 9);
  EXPECT_EQ(DatabaseErrorText([&] { s->SetRemotePort(1); }), "Cannot perform this operation on an active session");

  s->Close();
  // The logout is waited for, so the check does not depend on the server having recorded it when
  // Close returns.
  EXPECT_TRUE(server.WaitFor(REQUEST_LOGOUT));
  EXPECT_FALSE(s->GetActive());
}

TEST_F(ZDBRemoteSessionTest, ARefusedLoginWithoutHandlerOrHookFailsWith11287) {
  // An installed login dialog would be asked for credentials and change the outcome, so its
  // absence is a precondition.
  ASSERT_FALSE(IsRemoteLoginDialogSet());
  auto s = RemoteSessionFor(server, "Remote");
  s->SetRemoteUser("");
  s->SetRemotePassword("topsecret");
  String text;
  try {
    s->Open();
  } catch (const EZDBEngineError& e) {
    text = e.Message();
    EXPECT_EQ(e.EngineErrorCode, 11287);
  }
  // An empty text would mean that Open did not throw and the error code in the handler was never
  // compared.
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("topsecret"), String::npos);
  EXPECT_FALSE(s->GetActive());
  EXPECT_EQ(s->GetEngineSession(), nullptr);
}

TEST_F(ZDBRemoteSessionTest, TheLoginEventSuppliesTheCredentials) {
  auto s = RemoteSessionFor(server, "Remote");
  s->SetRemoteUser("");
  s->SetRemotePassword("");
  int asked = 0;
  s->OnRemoteLogin = [&](TObject*, String& user, String& password, bool& doContinue) {
    ++asked;
    EXPECT_TRUE(doContinue);
    user = "carol";
    password = "pw";
  };
  s->Open();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(server.LoginUser(), "carol");
  // The bridge is gone once the login is over.
  EXPECT_FALSE(s->GetEngineSession()->GetLink().DoLogin());
}

TEST_F(ZDBRemoteSessionTest, TheLoginDialogHookIsAskedWithoutAnEvent) {
  {
    TRtlHookScope hook(&TRtlHooks::RemoteLoginDialog, [](const String&, String& user, String& password) {
      user = "dave";
      password = "pw";
      return true;
    });
    auto s = RemoteSessionFor(server, "Remote");
    // Clearing the password alone is enough for the dialog to be asked, and the user it returns
    // replaces the one already set.
    s->SetRemotePassword("");
    s->Open();
  }
  EXPECT_EQ(server.LoginUser(), "dave");
}

TEST_F(ZDBRemoteSessionTest, TheTimeoutBridgeAsksTheEventOrReportsTheConnectionLost) {
  auto s = RemoteSessionFor(server, "Remote");
  s->Open();
  TDataSession* engineSession = s->GetEngineSession();
  bool stay = false;
  // Without an event the bridge raises 11276 and marks the link as disconnected; with one, the
  // handler's answer comes back through stay.
  EXPECT_EQ(EngineErrorCodeOf([&] { engineSession->GetLink().DoTimeout(stay); }), 11276);
  EXPECT_FALSE(engineSession->GetLink().Connected);
  s->OnRemoteTimeout = [](TObject*, bool& stayConnected) { stayConnected = true; };
  engineSession->GetLink().DoTimeout(stay);
  EXPECT_TRUE(stay);
}

TEST_F(ZDBRemoteSessionTest, TraceRecordsCarryNoPassword) {
  std::vector<TTraceRecord> records;
  auto s = RemoteSessionFor(server, "Remote");
  s->SetRemoteTrace(true);
  s->OnRemoteTrace = [&](TObject*, const TTraceRecord& r) { records.push_back(r); };
  s->Open();
  s->StopRemoteServer();
  // Without any records the loop would pass having checked nothing. The word searched for is the
  // password that RemoteSessionFor sets.
  ASSERT_FALSE(records.empty());
  for (const TTraceRecord& r : records) {
    EXPECT_EQ(r.User.find("secret"), String::npos);
    EXPECT_EQ(r.RequestName.find("secret"), String::npos);
  }
}

TEST_F(ZDBRemoteSessionTest, AFailedConnectLeavesTheSessionClosed) {
  auto s = RemoteSessionFor(server, "Remote");
  s->SetRemotePort(1);  // nothing listens there
  EXPECT_EQ(EngineErrorCodeOf([&] { s->Open(); }), 11280);
  EXPECT_FALSE(s->GetActive());
}

}  // namespace

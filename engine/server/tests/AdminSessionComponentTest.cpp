// The administration operations of the session component against a live server.
#include <gtest/gtest.h>

#include <memory>

#include "AdminTestServer.h"
#include "engine/components/ZDBEngine.h"
#include "engine/components/ZDBSession.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/StringList.h"

namespace {

constexpr const char* AdminPassword = "KRVetno";
// Log event types as LogMessages takes them, for accepted and refused logins.
constexpr Byte LoginEvent = 6;
constexpr Byte InvalidLoginEvent = 12;

// Returns a configured session that is still closed. The caller opens it with SetActive(true),
// which is where connection and login errors show up.
std::unique_ptr<TZDBSession> SessionTo(uint16_t port, const String& name, bool encrypted,
                                       const String& user = "Admin", const String& password = AdminPassword) {
  auto session = std::make_unique<TZDBSession>(nullptr);
  session->SetSessionName(name);
  session->SetSessionType(stRemote);
  session->SetRemoteAddress("127.0.0.1");
  session->SetRemotePort(port);
  session->SetRemoteEncryption(encrypted);
  session->SetRemoteUser(user);
  session->SetRemotePassword(password);
  return session;
}

// Makes a whole list comparable in one check, order included: Admin and clerk give "Admin,clerk",
// an empty list gives "".
String Joined(const TStrings& list) {
  String text;
  for (Integer i = 0; i < list.Count(); ++i) text += (i ? "," : "") + list[i];
  return text;
}

// Opening a session activates the process's engine; it is left inactive as it was found.
class AdminSessionComponent : public ::testing::Test {
 protected:
  // Runs after the test body's local sessions and server are destroyed, so no session of the test
  // is still open when the engine goes inactive.
  void TearDown() override {
    TZDBEngine* engine = TZDBEngine::Create(nullptr);
    engine->SetActive(false);
    engine->Release();
  }
};

// One administration session walks through users, database rights, configuration, server facts and
// session control. The steps build on each other: the rights need the clerk and the Sales
// database, and the session counts rely on a single data session being open.
TEST_F(AdminSessionComponent, EveryOperationRoundTripsItsValues) {
  TAdminTestServer server;
  server.AddDatabase("Sales", server.FolderPath("sales"));
  auto admin = SessionTo(server.AdminPort(), "admin", true);
  admin->SetActive(true);

  admin->AddRemoteUser("clerk", "pw1", "Front desk", false, 7);
  TStringList names;
  admin->GetRemoteUserNames(&names);
  EXPECT_EQ(Joined(names), "Admin,clerk");
  String password, description;
  // Starts out opposite to the expected value, as does the count below, so a reply that fails to
  // set them is noticed.
  bool isAdmin = true;
  Word maxConnections = 0;
  // Names are looked up without regard to case, while the name list above keeps the spelling they
  // were added with.
  admin->GetRemoteUser("CLERK", password, description, isAdmin, maxConnections);
  EXPECT_EQ(password + "|" + description, "pw1|Front desk");
  EXPECT_FALSE(isAdmin);
  EXPECT_EQ(maxConnections, 7);
  // Every value is replaced, and an empty description really clears the old one: the check below
  // expects "pw2|".
  admin->ModifyRemoteUser("clerk", "pw2", "", true, 100);
  admin->GetRemoteUser("clerk", password, description, isAdmin, maxConnections);
  EXPECT_EQ(password + "|" + description, "pw2|");
  EXPECT_TRUE(isAdmin);
  EXPECT_EQ(maxConnections, 100);

  admin->AddRemoteDatabaseUser("Sales", "clerk", {drRead, drUpdate});
  // Finds "Sales" by the name "sales".
  admin->ModifyRemoteDatabaseUser("sales", "clerk", {drRead});
  admin->GetRemoteDatabaseUserNames("Sales", &names);
  EXPECT_EQ(Joined(names), "clerk");
  admin->DeleteRemoteDatabaseUser("Sales", "clerk");
  // The same list object is filled again. It still holds "clerk" from the last call, so a count of
  // 0 also shows that old entries are dropped.
  admin->GetRemoteDatabaseUserNames("Sales", &names);
  EXPECT_EQ(names.Count(), 0);
  admin->DeleteRemoteUser("clerk");
  admin->GetRemoteUserNames(&names);
  EXPECT_EQ(Joined(names), "Admin");

  TStringList allowed, blocked;
  allowed.Add("127.0.0.*");
  blocked.Add("10.1.1.1");
  admin->ModifyRemoteConfig(false, 250, 30, 10, 600, 8, server.FolderPath("temp"), &allowed, &blocked);
  // All results start with values other than the expected ones, so an item left unread can't pass.
  bool deny = true;
  Word maxConn = 0, timeout = 0, interval = 0, expiry = 0, maxDead = 0;
  String temp;
  TStringList allowedBack, blockedBack;
  admin->GetRemoteConfig(deny, maxConn, timeout, interval, expiry, maxDead, temp, &allowedBack, &blockedBack);
  EXPECT_FALSE(deny);
  EXPECT_EQ(maxConn, 250);
  EXPECT_EQ(timeout, 60);  // below a minute is stored as one
  EXPECT_EQ(interval, 10);
  // The new interval reaches the running timer at once: 10 seconds become 10 * 1000 milliseconds.
  EXPECT_EQ(server.DeadSessionTimerMs(), 10000u);
  EXPECT_EQ(expiry, 600);
  EXPECT_EQ(maxDead, 8);
  EXPECT_EQ(temp, server.FolderPath("temp"));
  EXPECT_EQ(Joined(allowedBack), "127.0.0.*");
  EXPECT_EQ(Joined(blockedBack), "10.1.1.1");

  EXPECT_EQ(admin->GetRemoteMainAddress(), "127.0.0.1");
  EXPECT_EQ(admin->GetRemoteMainPort(), server.DataPort());
  EXPECT_EQ(admin->GetRemoteAdminAddress(), "127.0.0.1");
  EXPECT_EQ(admin->GetRemoteAdminPort(), server.AdminPort());
  // The server runs in this process: its figure is this process's resident size.
  const double memoryMb = admin->GetRemoteMemoryUsage();
  EXPECT_GT(memoryMb, 1.0);
  // Memory use moves between the two measurements, hence the margin of a quarter: 40 MB may differ
  // by 10.
  EXPECT_NEAR(memoryMb, static_cast<double>(OsGetResidentMemory()) / (1024.0 * 1024.0), memoryMb / 4);
  EXPECT_GE(admin->GetRemoteUpTime(), 0);

  // A data session to look at and remove.
  auto data = SessionTo(server.DataPort(), "data", false);
  data->SetActive(true);
  // The administration session isn't counted here; only the data session is.
  EXPECT_EQ(admin->GetRemoteSessionCount(), 1);
  EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 1);
  Integer id = 0;
  TDateTime created = 0, last = 0;
  // Marker values: a refused lookup must leave its outputs as they were.
  String user = "keep", address = "keep", lastAddress = "keep";
  bool encrypted = true;
  // Sessions are numbered from 1, so with one session both 0 and 2 are out of range.
  EXPECT_FALSE(admin->GetRemoteSessionInfo(0, id, created, last, user, address, encrypted, lastAddress));
  EXPECT_FALSE(admin->GetRemoteSessionInfo(2, id, created, last, user, address, encrypted, lastAddress));
  EXPECT_EQ(user + address + lastAddress, "keepkeepkeep");
  ASSERT_TRUE(admin->GetRemoteSessionInfo(1, id, created, last, user, address, encrypted, lastAddress));
  EXPECT_NE(id, 0);
  EXPECT_GT(created, 0);
  EXPECT_GE(last, created);
  EXPECT_EQ(user, "Admin");
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_FALSE(encrypted);
  EXPECT_EQ(lastAddress, "127.0.0.1");

  admin->StopRemoteServer();
  // -1 stands for a data port that isn't running. The administration port still answers, or the
  // server couldn't be started again from here.
  EXPECT_EQ(admin->GetRemoteUpTime(), -1);
  EXPECT_EQ(admin->GetRemoteConnectedSessionCount(), 0);  // still listed, but the listener is down
  EXPECT_EQ(admin->GetRemoteSessionCount(), 1);
  admin->StartRemoteServer();
  EXPECT_GE(admin->GetRemoteUpTime(), 0);
  // The session is still listed after the restart and can be removed once; the second attempt
  // finds nothing under that id.
  EXPECT_TRUE(admin->RemoveRemoteSession(id));
  EXPECT_FALSE(admin->RemoveRemoteSession(id));
  EXPECT_EQ(admin->GetRemoteSessionCount(), 0);
  admin->SetActive(false);
}

// Sets up a non-administrator and denies logins, then tries one login per case on the
// administration port and a last one on the data port.
TEST_F(AdminSessionComponent, TheServerRefusesBadLoginsAndPlainConnections) {
  TAdminTestServer server;
  {
    auto admin = SessionTo(server.AdminPort(), "admin", true);
    admin->SetActive(true);
    admin->AddRemoteUser("clerk", "pw", "", false, 100);
    // Administrators still log in while the configuration denies logins.
    TStringList all, none;
    all.Add("*");
    // Denies logins for everyone but administrators. The allowed list admits all addresses, so no
    // refusal below comes from an address check.
    admin->ModifyRemoteConfig(true, 100, 300, 30, 43200, 64, "", &all, &none);
    admin->SetActive(false);
  }
  // Code is the engine error that opening the session must raise; 0 means it must open.
  struct TCase {
    const char* Name;
    bool Encrypted;
    const char* User;
    const char* Password;
    Word Code;
  } cases[] = {
      {"wrong password", true, "Admin", "nope", ZDB_REMOTEINVLOGIN},
      {"unknown user", true, "ghost", "x", ZDB_REMOTEINVLOGIN},
      {"not an administrator", true, "clerk", "pw", ZDB_REMOTENOTADMIN},
      {"plain connection", false, "Admin", AdminPassword, ZDB_REMOTEENCRYPTREQ},
      {"administrator while logins are denied", true, "Admin", AdminPassword, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto session = SessionTo(server.AdminPort(), "probe", c.Encrypted, c.User, c.Password);
    EXPECT_EQ(EngineErrorCodeOf([&] { session->SetActive(true); }), c.Code);
    // A refused session must not be left half open: it is active exactly when no error was raised.
    EXPECT_EQ(session->GetActive(), c.Code == 0);
    session->SetActive(false);
  }
  // The data port itself takes plain connections.
  auto plainData = SessionTo(server.DataPort(), "data", false, "clerk", "pw");
  EXPECT_EQ(EngineErrorCodeOf([&] { plainData->SetActive(true); }), ZDB_REMOTENOLOGIN);  // logins denied there
  const std::vector<String> invalid = server.LogMessages(InvalidLoginEvent);
  // The first three cases leave one entry each. The plain connection fails before a login is
  // tried, and the data port's refusal adds none of these entries.
  EXPECT_EQ(invalid, std::vector<String>(3, "Invalid admin login"));
  // The newest login entry comes from the last case, the administrator let in while logins are
  // denied.
  EXPECT_EQ(server.LogMessages(LoginEvent).back(), "Admin login");
}

}  // namespace

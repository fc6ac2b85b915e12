/*
 * Drives the server login dialog against a running kit server, and checks how connection settings
 * are stored and applied to a session. Run queues the steps that play the user, then opens the
 * dialog on the fixture's session and login record; a step gets the form that is up and returns a
 * modal result for it, or mrNone to let it go on by itself. Notices are modal forms too and take
 * the next step in the queue, even when they appear inside a click made by an earlier step. The
 * record goes both ways: it fills the dialog, and a successful login copies the values back.
 */
#include "console/ConexionServidor.h"

#include <gtest/gtest.h>

#include "console/Avisos.h"
#include "console/Excepciones.h"
#include "console/ProgramNames.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitServer.h"
#include "platform/os/testsupport/TestFolder.h"
#include "Application.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"

using console_test::TConsoleDriver;
using console_test::TKitServer;

namespace {

// One kit server for the suite; a fresh administration session per test.
class ConexionServidorTest : public ::testing::Test {
 protected:
  // The server outlives the single tests, so an account that a test adds stays for the later ones
  // unless that test deletes it.
  static void SetUpTestSuite() { Kit = new TKitServer(); }
  static void TearDownTestSuite() {
    delete Kit;
    Kit = nullptr;
  }
  // The record starts with a login that works over the administration port, so a test changes just
  // the part it is about. The address is in the record's padded form, three digits to each octet.
  void SetUp() override {
    InstallExceptionHandler(false, nullptr);
    Session = std::make_unique<TZDBSession>(nullptr);
    Session->SetSessionName("SesionAdmin");
    Session->SetRemoteEncryption(true);
    Record.Address = "127.000.000.001";
    Record.Port = Kit->AdminPort();
    Record.User = DefaultAdminUser;
    Record.Password = FirstRunPassword;
  }
  void TearDown() override {
    // The session goes first, while the exception handler installed in SetUp is still in place.
    Session.reset();
    FinalizeExcepciones();
  }
  // Runs the dialog; Step acts on it while it is up.
  bool Run(std::vector<console_test::TModalStep> Steps, TConnectionDialogOptions Options = {.ShowPassword = true}) {
    // The steps have to be queued before the call below, which does not return until the dialog
    // has closed.
    Driver.AnswerModals(std::move(Steps));
    return RunConnectionDialog(Session.get(), Options, Record);
  }
  // Gives null when the form is not the connection dialog, whereas NoticeOf casts without a check
  // and needs a notice.
  static TFormConexionServidor* Dialog(TCustomForm* Form) { return dynamic_cast<TFormConexionServidor*>(Form); }
  static String NoticeOf(TCustomForm* Form) { return static_cast<TFormAvisos*>(Form)->LblMensaje->GetCaption(); }
  // Answers the next notice, keeping its text.
  console_test::TModalStep Notice(String& Text) {
    // The step keeps a reference to Text, so the caller's string must live until Run has returned.
    return [&Text](TCustomForm* Form) {
      Text = NoticeOf(Form);
      return mrOk;
    };
  }

  static TKitServer* Kit;
  TConsoleDriver Driver;
  std::unique_ptr<TZDBSession> Session;
  TLoginRecord Record;
};
TKitServer* ConexionServidorTest::Kit = nullptr;

constexpr const char* NotAdminText =
    "The selected user is not an administrator user \ror the connection information does not allow an "
    "administration connection.";

}  // namespace

TEST_F(ConexionServidorTest, OkButtonRuleAndAddressFilter) {
  // OK needs a user, a password, a port, and either a host or an address. Blanks count as empty in
  // the user, password and port, and an address of zeros counts as none.
  struct {
    const char *user, *password, *host, *address, *port;
    bool enabled;
  } cases[] = {
      {"Admin", "pw", "server", "", "12006", true},      // a host alone
      // Addresses as the mask holds them.
      {"Admin", "pw", "", "127.0  .0  .1  ", "12006", true},  // an address alone
      {"Admin", "pw", "", "0  .0  .0  .0  ", "12006", false},  // all zeros is no address
      {"Admin", "pw", "", "", "12006", false},
      {" ", "pw", "server", "", "12006", false},
      {"Admin", " ", "server", "", "12006", false},
      {"Admin", "pw", "server", "", " ", false},
  };
  // All rows run in one dialog, so each sets all five edits and nothing carries over from the row
  // before.
  Run({[&](TCustomForm* Form) {
    TFormConexionServidor* d = Dialog(Form);
    for (const auto& c : cases) {
      d->edUsuario->SetText(c.user);
      d->edPassword->SetText(c.password);
      d->edHost->SetText(c.host);
      d->edIP->SetText(c.address);
      d->edPuerto->SetText(c.port);
      EXPECT_EQ(d->BtnAceptar->GetEnabled(), c.enabled) << c.user << "|" << c.host << "|" << c.address;
    }
    d->edIP->SetText("");
    // Traced by key: the first point is refused because the octet is still empty, "1" and "2" are
    // taken and "a" is dropped, the next point moves to the second octet, "b" is dropped and "3"
    // is taken.
    TConsoleDriver::TypeKeys(d->edIP, ".1a2.b3");
    EXPECT_EQ(d->edIP->GetText(), "12 .3  .   .   ");
    d->edIP->SetText("127");
    // With three digits the octet is full and the caret stands right before the mask's own point,
    // so typing a point just steps over it, from 3 to 4.
    d->edIP->SetSelStart(3);
    TConsoleDriver::TypeKeys(d->edIP, ".");
    EXPECT_EQ(d->edIP->GetSelStart(), 4) << "past the literal";
    // A point at the start of an octet is refused.
    TConsoleDriver::TypeKeys(d->edIP, ".");
    EXPECT_EQ(d->edIP->GetSelStart(), 4);
    EXPECT_EQ(d->edIP->GetText(), "127.   .   .   ");
    TConsoleDriver::TypeKeys(d->edPuerto, "x9");
    return mrCancel;
  }});
}

TEST_F(ConexionServidorTest, FirstConnectionShowsTheServerGroupAndTheNoticeBeforeAnyConnect) {
  String notice;
  // The flags start with the opposite of what is expected, so the checks below also fail if the
  // first step never runs.
  bool groupShown = false, paintedBefore = true;
  TFormConexionServidor* dialog = nullptr;
  Record.Password = FirstRunPassword;
  const bool ok = Run({[&](TCustomForm* Form) {
                         // The form is kept for the second step, which is handed the notice and
                         // could not reach the dialog otherwise. This step runs before the
                         // dialog's first paint; returning mrNone lets it go on to show the
                         // notice.
                         dialog = Dialog(Form);
                         groupShown = dialog->ServerGroupShown() && dialog->BtnConfig->GetDown();
                         paintedBefore = dialog->FirstPaintDone();
                         TConsoleDriver::SaveFittingScreenshot(dialog, "login-first-connection");
                         return mrNone;
                       },
                       [&](TCustomForm* Form) {
                         notice = NoticeOf(Form);
                         TConsoleDriver::SaveFittingScreenshot(Form, "login-first-connection-notice");
                         EXPECT_FALSE(Session->GetActive());
                         // The result returned by this step closes just the notice. The dialog
                         // under it needs its own result, or it would stay open with no step left
                         // to answer it.
                         dialog->SetModalResult(mrCancel);
                         return mrOk;
                       }},
                      {.FirstConnection = true});
  EXPECT_FALSE(ok);
  EXPECT_TRUE(groupShown);
  EXPECT_FALSE(paintedBefore);
  // Compared as a whole, line breaks included: the text shows the default credentials that the
  // dialog is about to use.
  EXPECT_EQ(notice, String("In this First Connection to the Server the following credentials will be used:\r\r"
                           "Username:    Admin\r\rPassword:    ") +
                        FirstRunPassword +
                        "\r\rFind more default users in the file Readme.rtf\r\r\rIn future connections use the "
                        "credentials provided by the Server Administrator.\r\rIMPORTANT: enter the Name or IP "
                        "Address of the computer where the Program Server has been installed.");
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(ConexionServidorTest, AdministrationLoginCopiesTheRecordBack) {
  // With neither host nor address in the record, the dialog has to open its server group by
  // itself, so that the user can enter one.
  Record.Address = "";
  Record.Host = "";
  const bool ok = Run({[&](TCustomForm* Form) {
    TFormConexionServidor* d = Dialog(Form);
    EXPECT_TRUE(d->ServerGroupShown());  // no host, no address
    d->edIP->SetText("127.0  .0  .1  ");
    // The second connection type is what gives the compression of 6 checked in the record below.
    TConsoleDriver::Click(d->rgTipoConexion->GetButton(1));
    TConsoleDriver::Click(d->BtnAceptar);
    // A successful click on OK has already set the dialog's result; mrNone leaves it as it is.
    return mrNone;
  }});
  ASSERT_TRUE(ok);
  EXPECT_TRUE(Session->GetActive());
  // The same address in two forms: the session gets it without padding, the record keeps three
  // digits to each octet.
  EXPECT_EQ(Session->GetRemoteAddress(), "127.0.0.1");
  EXPECT_EQ(Record.Address, "127.000.000.001");
  EXPECT_EQ(Record.Port, Kit->AdminPort());
  EXPECT_EQ(Record.Compression, 6);
  EXPECT_EQ(Record.User, "Admin");
}

TEST_F(ConexionServidorTest, LongPasswordConnectsWholeAndIsKeptCut) {
  // The password has 20 characters. The session must log in with all of them, while the record
  // keeps the first 15, up to "o"; a login made with the cut one would be refused.
  Kit->AddUser("LongAdmin", "abcdefghijklmnopqrst", true);
  Record.User = "LongAdmin";
  Record.Password = "";
  const bool ok = Run({[&](TCustomForm* Form) {
    TFormConexionServidor* d = Dialog(Form);
    d->edPassword->SetText("abcdefghijklmnopqrst");
    TConsoleDriver::Click(d->BtnAceptar);
    return mrNone;
  }});
  ASSERT_TRUE(ok);
  EXPECT_EQ(Session->GetRemotePassword(), "abcdefghijklmnopqrst");
  EXPECT_EQ(Record.Password, "abcdefghijklmno");
  Kit->DeleteUser("LongAdmin");
}

TEST_F(ConexionServidorTest, RefusalsKeepTheDialogOpenWithTheSessionClosed) {
  Kit->AddUser("Plain", "plainpw", false);
  // Deletes the account however the test ends. Kit is static, so the lambda captures nothing.
  TScopeExit drop([] { Kit->DeleteUser("Plain"); });
  // Three ways to be refused with a correct password: a user who is no administrator, an
  // administrator on the data port, and an administrator on the administration port when the
  // dialog was not opened for administration.
  struct {
    const char* user;
    const char* password;
    bool dataPort;
    bool adminMode;
    String expected;
    const char* shot;
  } cases[] = {
      {"Plain", "plainpw", false, true, NotAdminText, "login-refused-not-admin"},
      {"Admin", FirstRunPassword, true, true, NotAdminText, ""},
      {"Admin", FirstRunPassword, false, false,
       "The connection to the server cannot be established through the Administration port. Please, use the "
       "normal port for the connection.",
       ""},
  };
  for (const auto& c : cases) {
    String notice;
    // Both start with the wrong value, so a step that never ran would fail the checks.
    bool stillOpen = false, sessionOpen = true;
    Record.User = c.user;
    Record.Password = c.password;
    Record.Port = c.dataPort ? Kit->DataPort() : Kit->AdminPort();
    const bool ok = Run({[&](TCustomForm* Form) {
                           TFormConexionServidor* d = Dialog(Form);
                           // The refusal notice comes up inside this click and is answered by the
                           // second step. When the click returns, the dialog must still be open
                           // and the session closed again.
                           TConsoleDriver::Click(d->BtnAceptar);
                           stillOpen = d->GetModalResult() == mrNone;
                           sessionOpen = Session->GetActive();
                           if (*c.shot) TConsoleDriver::SaveFittingScreenshot(d, c.shot);
                           return mrCancel;
                         },
                         Notice(notice)},
                        {.ShowPassword = true, .AdminMode = c.adminMode});
    EXPECT_FALSE(ok) << c.user;
    EXPECT_TRUE(stillOpen) << c.user;
    EXPECT_FALSE(sessionOpen) << c.user;
    EXPECT_EQ(notice, c.expected) << c.user;
  }
}

TEST_F(ConexionServidorTest, AddressEditShowsThePaddedFormAndTheSessionGetsThePlainOne) {
  struct {
    const char *plain, *padded;
    bool connected, refused;  // refused: loopback, nobody listens there
  } cases[] = {
      {"1.2.3.4", "001.002.003.004", false, false},
      {"127.0.0.1", "127.000.000.001", true, false},
      {"255.255.255.255", "255.255.255.255", false, false},
      {"", "", false, false},
      {"127.1.2.30", "127.001.002.030", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    Record.Address = c.plain;
    // The row without an address gets a host instead, so the record always names a server.
    Record.Host = *c.plain ? "" : "localhost";
    String shown, notice;
    std::vector<console_test::TModalStep> steps{[&](TCustomForm* Form) {
      TFormConexionServidor* d = Dialog(Form);
      shown = d->edIP->GetText();
      // Only loopback addresses are tried: they answer at once.
      if (c.connected || c.refused) TConsoleDriver::Click(d->BtnAceptar);
      // After a login the dialog already has its result and is left alone; in the other rows it is
      // still open and has to be cancelled.
      return Session->GetActive() ? mrNone : mrCancel;
    }};
    // Queued for the refused row alone, as no other row brings up a notice to answer.
    if (c.refused) steps.push_back(Notice(notice));
    Run(std::move(steps));
    // An empty address shows as the bare mask, its three points with blanks between them.
    EXPECT_EQ(shown, *c.padded ? String(c.padded) : String("   .   .   .   "));
    if (c.connected || c.refused) {
      // Holds for the refused row as well: the session is given the address before the attempt to
      // connect.
      EXPECT_EQ(Session->GetRemoteAddress(), c.plain);
    }
    EXPECT_EQ(Session->GetActive(), c.connected);
    if (c.connected) {
      EXPECT_EQ(Record.Address, c.padded) << "the record keeps the padded form";
    }
    EXPECT_EQ(notice.empty(), !c.refused) << notice;
    // The rows share one session, so it has to be closed before the next row connects.
    Session->Close();
  }
}

TEST_F(ConexionServidorTest, UnreachableServerAndBadPortGiveTheEngineErrors) {
  // A port nobody listens on, then "abc" (port 0).
  for (const char* port : {"1", "abc"}) {
    String notice;
    Run({[&](TCustomForm* Form) {
           TFormConexionServidor* d = Dialog(Form);
           d->edPuerto->SetText(port);  // the key filter is not in the way of a set text
           TConsoleDriver::Click(d->BtnAceptar);
           EXPECT_FALSE(Session->GetActive());
           return mrCancel;
         },
         Notice(notice)});
    // A port that is no number is not caught in the dialog: "abc" reaches the session as 0 and the
    // connection then fails like the one to port 1.
    EXPECT_EQ(Session->GetRemotePort(), String(port) == "1" ? 1 : 0);
    // Both ports must give the engine's text for error 11280 and not the one for 11276.
    EXPECT_NE(notice.find(EngineErrorText(11280)), String::npos) << notice;
    EXPECT_EQ(notice.find(EngineErrorText(11276)), String::npos) << notice;
  }
}

TEST_F(ConexionServidorTest, AutoConnectClosesByItselfOrStaysWithTheError) {
  // The step does nothing, so the dialog has to connect and close with success on its own.
  EXPECT_TRUE(Run({[](TCustomForm*) { return mrNone; }}, {.AutoConnect = true, .ShowPassword = true}));
  EXPECT_TRUE(Session->GetActive());
  Session->Close();

  Record.Password = "wrong";
  String notice;
  bool stayed = false;
  TFormConexionServidor* dialog = nullptr;
  // With a wrong password the automatic attempt ends in a notice. The dialog must still be open
  // behind it, and the second step cancels it through the pointer kept here.
  EXPECT_FALSE(Run({[&](TCustomForm* Form) {
                      dialog = Dialog(Form);
                      return mrNone;
                    },
                    [&](TCustomForm* Form) {
                      notice = NoticeOf(Form);
                      stayed = dialog->GetModalResult() == mrNone;
                      dialog->SetModalResult(mrCancel);
                      return mrOk;
                    }},
                   {.AutoConnect = true, .ShowPassword = true}));
  EXPECT_TRUE(stayed);
  EXPECT_FALSE(Session->GetActive());
  EXPECT_FALSE(notice.empty());
}

TEST(ConnectionSettings, RoundTripDefaultsAndApply) {
  TestFolder folder;
  TConnectionSettings read;
  // Set to a value that is not the default: as there is no file yet, reading must put 12006 here
  // and not leave the field alone.
  read.RemotePort = 1;
  ReadConnectionSettings(folder.Path(), " Admin ", read);
  const TConnectionSettings defaults;
  EXPECT_EQ(read.RemoteAddress, "127.0.0.1");
  EXPECT_EQ(read.RemotePort, 12006);
  EXPECT_EQ(read.RemotePingInterval, 60);
  EXPECT_EQ(read.RemoteTimeout, 300);
  EXPECT_FALSE(read.RemotePinging);

  TConnectionSettings s;
  s.RemoteHost = "host";
  s.RemoteAddress = "10.0.0.2";
  s.RemotePort = 40000;
  s.RemoteService = "svc";
  s.RemoteCompression = 6;
  s.RemoteTracing = true;
  s.RemotePinging = true;
  s.RemotePingInterval = 5;
  s.RemoteTimeout = 65535;
  // Written with a closing backslash on the folder and read back without one; both must reach the
  // same file.
  WriteConnectionSettings(folder.Path() + "\\", "Admin", s);
  // Reads the file directly, so section, key names and the "1" for true are checked apart from the
  // reading function.
  TIniFile ini(folder / "Admin.ini");
  EXPECT_EQ(ini.ReadString("Admin Info", "Remote Tracing", ""), "1");
  EXPECT_EQ(ini.ReadString("Admin Info", "Remote Port", ""), "40000");
  TConnectionSettings back;
  ReadConnectionSettings(folder.Path(), "Admin", back);
  EXPECT_EQ(back.RemoteHost, "host");
  EXPECT_EQ(back.RemoteAddress, "10.0.0.2");
  EXPECT_EQ(back.RemotePort, 40000);
  EXPECT_EQ(back.RemoteService, "svc");
  EXPECT_EQ(back.RemoteCompression, 6);
  EXPECT_TRUE(back.RemoteTracing);
  EXPECT_TRUE(back.RemotePinging);
  EXPECT_EQ(back.RemotePingInterval, 5);
  EXPECT_EQ(back.RemoteTimeout, 65535);

  TZDBSession session(nullptr);
  // With false the host, address, port and service are not touched, so the address is still that
  // of a new session. Compression, timeout and pinging are applied either way.
  ApplyConnectionSettings(&session, false, back);
  EXPECT_EQ(session.GetRemoteAddress(), TZDBSession(nullptr).GetRemoteAddress());
  EXPECT_EQ(session.GetRemoteCompression(), 6);
  EXPECT_EQ(session.GetRemoteTimeout(), 65535);
  EXPECT_TRUE(session.GetRemotePing());
  ApplyConnectionSettings(&session, true, back);
  EXPECT_EQ(session.GetRemoteHost(), "host");
  EXPECT_EQ(session.GetRemoteAddress(), "10.0.0.2");
  EXPECT_EQ(session.GetRemotePort(), 40000);
  EXPECT_EQ(session.GetRemoteService(), "svc");
}

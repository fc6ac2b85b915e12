/*
 * Drives the console's main window through its commands, pages and dialogs, against a kit server
 * that really listens on loopback. One server serves the whole suite, while each test builds its
 * own window and, where needed, extra client sessions that TearDown frees. A command that opens a
 * dialog does not return until the dialog closes, so the answers are queued on the driver first
 * and the results are checked afterwards. Because the server, its ini and the options file outlive
 * a test, what a test changes in them is put back by scope guards.
 */
#include "console/Principal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "console/Avisos.h"
#include "console/ConfigServidor.h"
#include "console/HacerBackup.h"
#include "console/ImagenesAcciones.h"
#include "console/RestaurarBackup.h"
#include "console/Comun.h"
#include "console/Excepciones.h"
#include "console/Utilidades.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitLogin.h"
#include "console/tests/KitServer.h"
#include "console/tests/MemLanguageTable.h"
#include "console/tests/ScreenShot.h"
#include "engine/core/codec/RequestCodes.h"
#include "Application.h"
#include "Button.h"
#include "HintWindow.h"
#include "ToolBar.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tools/ConsoleKit.h"
#include "ui/foundation/testsupport/MessagePump.h"

using console_test::TConsoleDriver;
using console_test::TKitServer;
using console_test::TModalStep;

namespace {

// The main window on a kit served on loopback, as a first run.
class PrincipalTest : public ::testing::Test {
 protected:
  // Built once for the suite, so a stopped listener or a changed configuration would reach the
  // next test unless it is undone.
  static void SetUpTestSuite() { Kit = new TKitServer(); }
  static void TearDownTestSuite() {
    delete Kit;
    Kit = nullptr;
  }
  void SetUp() override {
    InstallExceptionHandler(false, nullptr);
    InitializeComun({"local"});  // the server's ini is "Rirada.ini"
    SetProgramArguments({});     // and the window starts no server program
    // Must come before a window is created: the constructor reads the server's ini below this
    // folder.
    SetRootFolder(Kit->Root());
  }
  void TearDown() override {
    // The clients and the window go first, while the root folder and the exception handling they
    // were created under are still in place.
    for (TZDBSession* client : Clients) FreeObject(client);
    if (Form) FreeObject(Form);
    SetRootFolder(String());
    InitializeComun({});
    FinalizeExcepciones();
  }
  static String NoticeOf(TCustomForm* Form) { return console_test::NoticeText(Form); }
  // The step keeps a reference to Text, so the string must outlive the dialog. On a question mrOk
  // stands for Yes and mrCancel for No.
  static TModalStep Answer(String& Text, TModalResult Result = mrOk) { return console_test::AnswerNotice(Text, Result); }
  // Logs in on the login dialog (after the first-run notice when there is one).
  std::vector<TModalStep> LoginSteps(Integer Port = 0) {
    // Port 0 stands for the kit's own administration port.
    return console_test::KitLoginSteps(uint16_t(Port ? Port : Kit->AdminPort()), DefaultAdminUser);
  }
  // Form is the one window TearDown frees, so a test that wants a second window must free the
  // first and clear the pointer.
  TFormPrincipal* NewMain() {
    Form = NewForm<TFormPrincipal>(nullptr);
    TConsoleDriver::Show(Form);
    Application->ProcessMessages();
    return Form;
  }
  // The connect command's login part: the checks after it use the data port,
  // which only a server in another process answers here.
  TFormPrincipal* Connected() {
    NewMain();
    Driver.AnswerModals(LoginSteps());
    Form->ConnectAdmin();
    Form->UpdateConnectionState();
    // An expectation, not an assertion: after a failed login the test goes on with a disconnected
    // window.
    EXPECT_TRUE(Form->SesionAdmin->GetActive());
    return Form;
  }
  // A data-port client of the kit's server.
  TZDBSession* Client(bool Encrypted) {
    auto* s = new TZDBSession(nullptr);
    // The number keeps the names apart: the first client is Client1, the next Client2. A name
    // comes round again only after its session has left the list.
    s->SetSessionName("Client" + IntToStr(Integer(Clients.size()) + 1));
    s->SetSessionType(stRemote);
    s->SetRemoteAddress("127.0.0.1");
    s->SetRemotePort(Kit->DataPort());
    s->SetRemoteUser(DefaultAdminUser);
    s->SetRemotePassword(FirstRunPassword);
    s->SetRemoteEncryption(Encrypted);
    s->Open();
    // The list owns the session from here on; a test that frees one early must also take it out.
    Clients.push_back(s);
    return s;
  }
  // The request codes the administration session sends while Run runs.
  std::vector<Word> Requests(const std::function<void()>& Run) {
    std::vector<Word> codes;
    // The handler writes to a local vector, so it is removed again before the function returns.
    // Only trace records of Kind 3 are kept, in the order they come.
    Form->SesionAdmin->OnRemoteTrace = [&](TObject*, const TTraceRecord& R) {
      if (R.Kind == 3) codes.push_back(R.RequestCode);
    };
    Form->SesionAdmin->SetRemoteTrace(true);
    Run();
    Form->SesionAdmin->SetRemoteTrace(false);
    Form->SesionAdmin->OnRemoteTrace = nullptr;
    return codes;
  }
  std::vector<String> Column(Integer Sub) {
    std::vector<String> texts;
    TListItems* rows = Form->SessionsListView->GetItems();
    // Sub 0 is the row's caption and Sub n its sub-item n - 1, so Column(1) reads sub-item 0.
    for (Integer i = 0; i < rows->GetCount(); ++i)
      texts.push_back(Sub == 0 ? rows->GetItem(i)->GetCaption() : rows->GetItem(i)->GetSubItems()->Get(Sub - 1));
    return texts;
  }
  // The server's configuration as the console reads it.
  struct TConfig {
    bool Deny = false;
    Word Max = 0, Timeout = 0, Interval = 0, Expiry = 0, MaxDead = 0;
    String Folder, Allowed, Blocked;
  };
  // Asks the server over the administration session, so it needs a connected window. It shows what
  // is in force there, whatever the edits on the page hold.
  TConfig ServerConfig() {
    TConfig c;
    TStringList allowed, blocked;
    Form->SesionAdmin->GetRemoteConfig(c.Deny, c.Max, c.Timeout, c.Interval, c.Expiry, c.MaxDead, c.Folder, &allowed,
                                       &blocked);
    c.Allowed = allowed.GetText();
    c.Blocked = blocked.GetText();
    return c;
  }
  // Sends the whole configuration at once, so a caller starts from ServerConfig() and changes
  // single fields; a fresh TConfig would zero the rest.
  void SetServerConfig(const TConfig& c) {
    TStringList allowed, blocked;
    allowed.SetText(c.Allowed);
    blocked.SetText(c.Blocked);
    Form->SesionAdmin->ModifyRemoteConfig(c.Deny, c.Max, c.Timeout, c.Interval, c.Expiry, c.MaxDead, c.Folder,
                                          &allowed, &blocked);
  }
  // Static because the suite shares it; one test points it at a server of its own for a while.
  static TKitServer* Kit;
  TConsoleDriver Driver;
  // Null whenever the test has freed its window, which keeps TearDown from freeing it twice.
  TFormPrincipal* Form = nullptr;
  std::vector<TZDBSession*> Clients;
};
TKitServer* PrincipalTest::Kit = nullptr;

// The disconnect and the exit questions both begin with this and end differently, so the tests
// match it as a prefix and look for the rest separately.
const String StoppedQuestionStart = "The server is inactive; the users will not be able to access the information";

}  // namespace

TEST_F(PrincipalTest, MenuConnectCommandOpensTheLoginDialog) {
  NewMain();
  HMENU menu = GetMenu(Form->GetHandle());
  ASSERT_NE(menu, nullptr);
  String shown;
  Driver.AnswerModals({[&](TCustomForm* F) {
    shown = F->GetName();
    return mrCancel;
  }});
  // Sends what Windows sends when the first item of the first menu is chosen. The call returns
  // only after the dialog has closed, so the step had to be queued before it.
  SendMessageA(Form->GetHandle(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(GetSubMenu(menu, 0), 0), 0), 0);
  EXPECT_EQ(shown, "FormConexionServidor");
  EXPECT_FALSE(Form->SesionAdmin->GetActive());
  EXPECT_EQ(Form->GetCaption(), "Administrator of Zuv Brevanor 1.50 (disconnected)");
}

TEST_F(PrincipalTest, ServerIniIsCreatedOrReadAndTheWindowKeepsItsSize) {
  // A missing ini is written with empty addresses and the ports 12015 and 12016.
  const String ini = JoinPath(JoinPath(Kit->Root(), "DbServer"), "Rirada.ini");
  const String kept = ini + ".kept";
  ASSERT_TRUE(MoveFileA(ini.c_str(), kept.c_str()));
  // The ini written by the test is deleted first, since MoveFileA fails when the target already
  // exists.
  TScopeExit back([&] {
    DeleteFileA(ini.c_str());
    MoveFileA(kept.c_str(), ini.c_str());
  });
  NewMain();
  EXPECT_EQ(Form->ServerAddresses.DataPort, 12015);
  EXPECT_EQ(Form->ServerAddresses.AdminPort, 12016);
  EXPECT_EQ(Form->ServerAddresses.AdminAddress, "");
  EXPECT_TRUE(FileExistsQuiet(ini));
  // The login takes its port from the administration port of the ini just written.
  EXPECT_EQ(Form->Login.Port, 12016);
  TConsoleDriver::SaveFittingScreenshot(Form, "main-window-disconnected");
  const Integer width = Form->GetWidth(), height = Form->GetHeight();
  // The window is offered 2000 by 2000 and has to write its present size back into the rectangle;
  // an unhandled message would leave the 2000s there.
  RECT r{0, 0, 2000, 2000};
  SendMessageA(Form->GetHandle(), WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
  // The ini is read while a window is constructed, so the next case needs a new one.
  FreeObject(Form);
  Form = nullptr;

  // An ini that can be neither read nor written (its folder is gone): the message, and the initial ports.
  const String folder = JoinPath(Kit->Root(), "DbServer");
  ASSERT_TRUE(MoveFileA(folder.c_str(), (folder + ".kept").c_str()));
  // Declared after the ini's guard, so it runs before it: the folder must be back before the ini
  // can be restored inside it.
  TScopeExit folderBack([&] { MoveFileA((folder + ".kept").c_str(), folder.c_str()); });
  String notice;
  // Queued before the window exists, because the message comes up during its construction.
  Driver.AnswerModals({Answer(notice)});
  Form = NewForm<TFormPrincipal>(nullptr);
  EXPECT_NE(notice.find("The server configuration could not be read"), String::npos) << notice;
  // These differ from the 12015 and 12016 of a newly written ini, so the check tells the fallback
  // ports from ports read from a file.
  EXPECT_EQ(Form->ServerAddresses.DataPort, 12005);
  EXPECT_EQ(Form->ServerAddresses.AdminPort, 12006);
  FreeObject(Form);
  Form = nullptr;
}

TEST_F(PrincipalTest, ConnectionStateFollowsTheSessionAndTheServer) {
  NewMain();
  // What the window shows in one connection state. Both LEDs are 0 when disconnected; the server's
  // is 1 for a running server and 2 for a stopped one.
  struct TState {
    bool connect, config, disconnect, options;
    Integer connectionLed, serverLed;
    const char *connectionHint, *serverHint;
    bool usersTab, pages;
    Integer help;
  };
  auto check = [&](const TState& s, const char* when) {
    // Names the state in a failure message, since the same expectations run for each of them.
    SCOPED_TRACE(when);
    EXPECT_EQ(Form->AccConectar->GetEnabled(), s.connect);
    EXPECT_EQ(Form->AccConfigServidor->GetEnabled(), s.config);
    EXPECT_EQ(Form->AccDesconectar->GetEnabled(), s.disconnect);
    EXPECT_EQ(Form->AccOpciones->GetEnabled(), s.options);
    EXPECT_EQ(Form->ConnectionLed(), s.connectionLed);
    EXPECT_EQ(Form->ServerLed(), s.serverLed);
    EXPECT_EQ(Form->ImgLedConexion->GetHint(), s.connectionHint);
    EXPECT_EQ(Form->ImgLedEstadoServidor->GetHint(), s.serverHint);
    EXPECT_EQ(Form->tsUsuarios->GetTabVisible(), s.usersTab);
    EXPECT_EQ(Form->PagesVisible(), s.pages);
    EXPECT_EQ(Form->GetHelpContext(), s.help);
  };
  // Kept in a variable because the last check demands exactly this state again after the
  // disconnect.
  const TState disconnected{true, true, false, false, 0, 0, "Not connected to the server", "The server is inactive",
                            false, false, 210};
  check(disconnected, "disconnected");
  EXPECT_EQ(Form->GetCaption(), "Administrator of Zuv Brevanor 1.50 (disconnected)");

  Driver.AnswerModals(LoginSteps());
  Form->ConnectAdmin();
  // ConnectAdmin is only the login part of the command, so the state and the help context are
  // refreshed by hand.
  Form->UpdateConnectionState();
  Form->UpdateHelpContext();
  check({false, false, true, true, 1, 1, "Connected to the server", "The server is active", true, true, 4100},
        "connected to a running server");
  EXPECT_EQ(Form->GetCaption(), "Administrator of Zuv Brevanor 1.50 (Admin connected to 127.0.0.1 at port " +
                                    IntToStr(Kit->AdminPort()) + ")");
  TConsoleDriver::SaveFittingScreenshot(Form, "main-window-status-page");

  // The user's page changes give the page's help context.
  const std::pair<TTabSheet*, Integer> pages[] = {{Form->tsServer, 4200}, {Form->tsUsuarios, 4300}, {Form->tsStatus, 4100}};
  // The status page is current at the start and comes last in the list, so each step is a real
  // page change. The timer has to run on that page and stand still on the other two.
  for (const auto& [page, help] : pages) {
    EXPECT_TRUE(Form->MainPageControl->ChangeActivePage(page));
    EXPECT_EQ(Form->GetHelpContext(), help);
    EXPECT_EQ(Form->TimerEstado->GetEnabled(), page == Form->tsStatus);
  }
  Form->MainPageControl->ChangeActivePage(Form->tsServer);
  TConsoleDriver::SaveFittingScreenshot(Form, "main-window-configuration-page");
  Form->MainPageControl->ChangeActivePage(Form->tsUsuarios);
  TConsoleDriver::SaveFittingScreenshot(Form, "main-window-users-page");
  // Its data session would stay on the server if the listener stopped under it.
  Form->CloseUsersData();

  Kit->StopData();
  // Later tests share this listener, so it is started again even if a check fails. Kit is static
  // and needs no capture.
  TScopeExit start([] { Kit->StartData(); });
  Form->UpdateConnectionState();
  Form->UpdateHelpContext();
  check({false, false, true, true, 1, 2, "Connected to the server", "The server is inactive", false, true, 4100},
        "connected to a stopped server");
  EXPECT_EQ(Form->MainPageControl->GetActivePage(), Form->tsStatus) << "the hidden users page gave way";
  EXPECT_TRUE(Form->TimerEstado->GetEnabled()) << "as after a page change to the status page";

  String question;
  Driver.AnswerModals({Answer(question)});
  Form->AccDesconectar->Execute();
  // A result of 0 from rfind with position 0 means that the text starts with the prefix.
  EXPECT_EQ(question.rfind(StoppedQuestionStart, 0), 0u) << question;
  EXPECT_NE(question.find("do you want to disconnect now?"), String::npos);
  check(disconnected, "disconnected again");
  EXPECT_FALSE(Form->TimerEstado->GetEnabled());
}

TEST_F(PrincipalTest, LoginOnAnotherPortThanTheServerIniStaysDisconnected) {
  NewMain();
  // The ini names another administration port than the one the server answers on.
  Form->ServerAddresses.AdminPort = Kit->AdminPort() + 1;
  String error;
  std::vector<TModalStep> steps = LoginSteps();
  // The refusal comes after the dialog has been accepted, so its answer goes behind the login
  // steps.
  steps.push_back(Answer(error));
  Driver.AnswerModals(steps);
  // The whole command can run here: the login is refused before it gets to the checks that need
  // the data port.
  Form->AccConectar->Execute();
  EXPECT_EQ(error, "Please, enter the administration port of the server");
  EXPECT_FALSE(Form->SesionAdmin->GetActive());
  EXPECT_FALSE(Form->PagesVisible());
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalTest, AStoredOlderDataVersionAsksAndConnectsByItself) {
  LoadOptions();
  const String saved = ProgramOptions.GetDataVersion();
  // The options file is shared with the other tests, so the stored version is written back and not
  // only reset in memory.
  TScopeExit restore([&] {
    ProgramOptions.SetDataVersion(saved);
    SaveOptions();
  });
  // Only the older "1.40" makes the window ask. The current version and an empty one must open
  // without a dialog or a connection.
  for (const char* stored : {"1.40", "1.50", ""}) {
    SCOPED_TRACE(stored);
    ProgramOptions.SetDataVersion(stored);
    SaveOptions();  // the window reads the options file
    // The driver's count runs on through the passes, so a quiet start is shown by an unchanged
    // number, not by 0.
    const Integer before = Driver.ModalsShown();
    String question;
    const bool asks = String(stored) == "1.40";
    std::vector<TModalStep> steps;
    if (asks) {
      // Answering No to the question does not stop the connection, so the login steps follow it.
      steps.push_back(Answer(question, mrCancel));
      for (TModalStep& step : LoginSteps()) steps.push_back(step);
    }
    Driver.AnswerModals(steps);
    Form = NewForm<TFormPrincipal>(nullptr);
    // The checks after the login find no data port: their failure is dropped.
    Form->ServerAddresses.DataPort = 1;
    // The port had to be replaced between construction, which reads the ini, and this call, after
    // which the window starts to ask and connect.
    TConsoleDriver::Show(Form);
    Form->Update();
    Application->ProcessMessages();
    if (asks) {
      EXPECT_EQ(question.rfind("Warning: you are running a new version of the Administration program", 0), 0u);
      EXPECT_TRUE(Form->SesionAdmin->GetActive()) << "the connect command ran";
      EXPECT_TRUE(Form->TimerEstado->GetEnabled()) << "the timer runs again after the checks";
      EXPECT_EQ(Form->UpTimeEdit->GetText().empty(), false);
    } else {
      EXPECT_EQ(Driver.ModalsShown(), before);
      EXPECT_FALSE(Form->SesionAdmin->GetActive());
    }
    FreeObject(Form);
    Form = nullptr;
    // Clears the queue so that a step left unused cannot answer a dialog of the next pass.
    Driver.AnswerModals({});
  }
}

TEST_F(PrincipalTest, StatusPageListsSessionsAndKeepsTheSelectedAddress) {
  // The suite's server still lists the broken sessions of earlier tests: this one counts rows on a
  // server of its own, and lets its window and clients go before that server does.
  TKitServer own;
  TKitServer* const shared = std::exchange(Kit, &own);
  // Declared after own, so it runs before that server is destroyed. Emptying the list and the
  // pointer leaves TearDown nothing to free a second time.
  TScopeExit back([&] {
    for (TZDBSession* client : Clients) FreeObject(client);
    Clients.clear();
    if (Form) FreeObject(Form);
    Form = nullptr;
    Kit = shared;
    SetRootFolder(Kit->Root());
  });
  // The window must read the ini of this server, not the suite's, or the ports would not match.
  SetRootFolder(Kit->Root());
  Connected();
  // With nobody on the data port the refresh sends only these requests; each listed session adds
  // one for its details, as the count of 3 below shows.
  const std::vector<Word> order = Requests([&] { Form->RefreshServerStatus(); });
  EXPECT_EQ(order, (std::vector<Word>{REQUEST_GETMEMORYUSAGE, REQUEST_GETMAINADDRESS, REQUEST_GETMAINPORT,
                                      REQUEST_GETADMINADDRESS, REQUEST_GETADMINPORT, REQUEST_GETSESSIONS,
                                      REQUEST_GETUPTIME, REQUEST_GETCONNECTEDSESSIONS}));
  EXPECT_EQ(Form->EngineVersionEdit->GetText(), "4.26");
  EXPECT_EQ(Form->MainPortEdit->GetText(), IntToStr(Kit->DataPort()));
  EXPECT_EQ(Form->AdminAddressEdit->GetText(), "127.0.0.1");
  EXPECT_NE(Form->ServerMemoryEdit->GetText().find(" MB"), String::npos);

  Client(false);
  Client(true);
  Client(false);
  const std::vector<Word> withRows = Requests([&] { Form->RefreshServerStatus(); });
  EXPECT_EQ(std::count(withRows.begin(), withRows.end(), REQUEST_GETSESSIONINFO), 3);
  EXPECT_EQ(Column(0), (std::vector<String>{"Admin", "Admin", "Admin"}));
  EXPECT_EQ(Column(1), (std::vector<String>{"127.0.0.1", "127.0.0.1", "127.0.0.1"}));
  TListItems* rows = Form->SessionsListView->GetItems();
  EXPECT_EQ(rows->GetItem(0)->GetImageIndex(), 2) << "plain";
  EXPECT_EQ(rows->GetItem(1)->GetImageIndex(), 1) << "encrypted";
  // Sessions listed, then sessions connected: the second number drops to 2 when a connection
  // breaks, while the row stays.
  EXPECT_EQ(Form->PanelNumConexiones->GetCaption(), "3 / 3");
  EXPECT_FALSE(Form->AccEliminarConexion->GetEnabled()) << "nothing selected";

  // Of two rows with the remembered address the first is selected.
  rows->GetItem(2)->SetSelected(true);
  Form->RefreshServerStatus();
  EXPECT_EQ(Form->SessionsListView->GetItemIndex(), 0);
  EXPECT_TRUE(Form->AccEliminarConexion->GetEnabled());

  // A client whose connection broke stays listed as disconnected.
  const auto firstId = Cardinal(reinterpret_cast<intptr_t>(rows->GetItem(0)->GetData()));
  // The item's data pointer holds the session identifier itself, so it was copied before this; it
  // serves again to check which row was removed.
  Kit->DropConnection(firstId);
  Form->RefreshServerStatus();
  EXPECT_EQ(Column(1)[0], "Disconnected (127.0.0.1)");
  EXPECT_EQ(rows->GetItem(0)->GetImageIndex(), 0);
  EXPECT_EQ(Form->PanelNumConexiones->GetCaption(), "3 / 2");
  EXPECT_EQ(Form->SessionsListView->GetItemIndex(), 1) << "the remembered address is on the second row now";

  // Removing asks, then removes the session of the selected row's identifier.
  rows->GetItem(0)->SetSelected(true);
  String question;
  Driver.AnswerModals({Answer(question, mrCancel)});
  Form->AccEliminarConexion->Execute();
  EXPECT_EQ(question,
            "If the connection is deleted, the program connected to the server will get errors.\r\rDo you want to "
            "delete the connection?");
  EXPECT_EQ(rows->GetCount(), 3) << "No removes nothing";
  Driver.AnswerModals({Answer(question)});
  Form->AccEliminarConexion->Execute();
  ASSERT_EQ(rows->GetCount(), 2);
  // Compared by identifier, because the rows left show the same user and address and a count alone
  // would not tell which one went.
  for (Integer i = 0; i < rows->GetCount(); ++i)
    EXPECT_NE(Cardinal(reinterpret_cast<intptr_t>(rows->GetItem(i)->GetData())), firstId);
  EXPECT_EQ(Form->SessionsListView->GetItemIndex(), -1) << "the removed row's address is nowhere now";

  // A stopped data listener: inactive, nobody connected, its sessions still listed.
  Kit->StopData();
  // Undone before the guard above, so Kit still points at the test's own server when the listener
  // is started again.
  TScopeExit start([] { Kit->StartData(); });
  Form->RefreshServerStatus();
  EXPECT_EQ(Form->UpTimeEdit->GetText(), "Inactive");
  EXPECT_EQ(Form->ConnectedSessions(), 0);
  EXPECT_TRUE(Form->AccActivar->GetEnabled());
  EXPECT_FALSE(Form->AccDesactivar->GetEnabled());
  EXPECT_EQ(rows->GetCount(), 2);
  EXPECT_EQ(Form->PanelNumConexiones->GetCaption(), "2 / 0");
  TConsoleDriver::SaveFittingScreenshot(Form, "main-window-server-stopped");
}

TEST_F(PrincipalTest, TimerTicksAskOnlyWhileTheWindowIsActive) {
  Connected();
  SetForegroundWindow(Form->GetHandle());
  Application->ProcessMessages();
  // A tick sends requests only while this window is the active form. If the desktop kept it in the
  // background, the following checks would mean nothing, so the test stops.
  ASSERT_EQ(Screen->GetActiveForm(), Form);
  EXPECT_FALSE(Requests([&] { Form->TimerEstadoTimer(); }).empty()) << "a tick refreshes";
  // Under a message dialog and under the login dialog nothing is sent.
  std::vector<Word> underNotice, underLogin;
  // The tick is made from inside the step, while the message dialog is the active form.
  Driver.AnswerModals({[&](TCustomForm*) {
    underNotice = Requests([&] { Form->TimerEstadoTimer(); });
    return mrOk;
  }});
  ShowNotice("", "A message", mkInformation);
  EXPECT_TRUE(underNotice.empty());
  // The session is closed so that ConnectAdmin opens the login dialog again.
  Form->SesionAdmin->Close();
  std::vector<TModalStep> steps;
  // On a first run a notice comes before the login dialog and needs an answer of its own.
  if (GetFirstRun()) steps.push_back([](TCustomForm*) { return mrOk; });
  steps.push_back([&](TCustomForm*) {
    underLogin = Requests([&] { Form->TimerEstadoTimer(); });
    return mrCancel;
  });
  Driver.AnswerModals(steps);
  Form->ConnectAdmin();
  EXPECT_TRUE(underLogin.empty());
}

TEST_F(PrincipalTest, ActivationDeactivationAndTheConnectedUsersQuestion) {
  Connected();
  // One connected client is enough to make the deactivation ask first.
  Client(true);
  Form->RefreshServerStatus();
  String question;
  Driver.AnswerModals({Answer(question, mrCancel)});
  Form->AccDesactivar->Execute();
  EXPECT_EQ(question.rfind("Currently there are users connected to the server. If the server is deactivated all the "
                           "connections will be cancelled.",
                           0),
            0u);
  EXPECT_TRUE(Form->IsServerRunning()) << "No keeps it running";
  // The same question again, now answered Yes: the listener stops and the window must refresh
  // without another command.
  Driver.AnswerModals({Answer(question)});
  Form->AccDesactivar->Execute();
  EXPECT_FALSE(Form->IsServerRunning());
  EXPECT_EQ(Form->UpTimeEdit->GetText(), "Inactive") << "refreshed";
  EXPECT_EQ(Form->ServerLed(), 2);
  EXPECT_FALSE(Form->tsUsuarios->GetTabVisible());
  Form->AccActivar->Execute();
  EXPECT_TRUE(Form->IsServerRunning());
  // The listener has only just started again, so its up time must end in seconds and no longer
  // read "Inactive".
  EXPECT_TRUE(EndsStr(" seconds", Form->UpTimeEdit->GetText()));
  EXPECT_EQ(Form->ServerLed(), 1);
  EXPECT_TRUE(Form->tsUsuarios->GetTabVisible());
  // Without connected users there is no question.
  for (TZDBSession* c : Clients) c->Close();
  Form->RefreshServerStatus();
  const Integer before = Driver.ModalsShown();
  // The server may count a closed client for a moment longer, and then the question would rightly
  // appear. The part without a question therefore runs only once the count is 0.
  if (Form->ConnectedSessions() == 0) {
    Form->AccDesactivar->Execute();
    EXPECT_EQ(Driver.ModalsShown(), before);
    EXPECT_FALSE(Form->IsServerRunning());
    // Leaves the shared server running for the tests that follow.
    Form->AccActivar->Execute();
  }
  EXPECT_TRUE(Form->IsServerRunning());
}

TEST_F(PrincipalTest, ConfigurationPageEditsSavesAndCancels) {
  Connected();
  const TConfig original = ServerConfig();
  // The saves below change the suite's server, so the complete first configuration is sent back at
  // the end.
  TScopeExit restore([&] { SetServerConfig(original); });
  Form->MainPageControl->ChangeActivePage(Form->tsServer);
  EXPECT_EQ(Form->TimeoutEdit->GetText(), IntToStr(original.Timeout));
  EXPECT_TRUE(Form->TimeoutEdit->GetReadOnly());
  EXPECT_FALSE(Form->SelectTempFilesDirButton->GetVisible());
  EXPECT_TRUE(Form->AccEditarConfig->GetEnabled());
  EXPECT_FALSE(Form->AccSalvarConfig->GetEnabled());

  auto edit = [&] {
    Form->AccEditarConfig->Execute();
    // The flag is 2 while the page is being edited and 0 after a save or a cancel.
    EXPECT_EQ(Form->ConfigEditFlag(), 2);
  };
  edit();
  EXPECT_FALSE(Form->TimeoutEdit->GetReadOnly());
  EXPECT_FALSE(Form->AuthorizedAddressesMemo->GetReadOnly());
  EXPECT_TRUE(Form->SelectTempFilesDirButton->GetVisible());
  EXPECT_FALSE(Form->AccEditarConfig->GetEnabled());
  EXPECT_TRUE(Form->AccSalvarConfig->GetEnabled());
  EXPECT_TRUE(Form->AccCancelarConfig->GetEnabled());
  TConsoleDriver::SaveFittingScreenshot(Form, "main-window-configuration-editing");
  // Only digits, backspace and Enter reach a number edit.
  char key = 'a';
  // The handler takes the character by reference: 0 swallows it, and an accepted one comes back
  // unchanged.
  Form->TimeoutEdit->OnKeyPress(Form->TimeoutEdit, key);
  EXPECT_EQ(key, 0);
  key = '7';
  Form->TimeoutEdit->OnKeyPress(Form->TimeoutEdit, key);
  EXPECT_EQ(key, '7');
  Form->TimeoutEdit->SetText("77");
  Form->AccCancelarConfig->Execute();
  EXPECT_EQ(Form->TimeoutEdit->GetText(), IntToStr(original.Timeout)) << "read back";
  EXPECT_EQ(Form->ConfigEditFlag(), 0);
  EXPECT_TRUE(Form->TimeoutEdit->GetReadOnly());

  // One save per row. The sent values are what the server must hold afterwards and are compared
  // only when sent is true; otherwise the configuration has to stay as it was.
  struct {
    const char* name;
    const char *timeout, *allowed;
    std::vector<bool> answers;  // the questions' answers, in order
    String sentTimeout, sentAllowed;
    bool sent;
    // Rows that do not name this field type "64" and expect 64, so only the first two test its
    // limits.
    const char* maxDead = "64";
    Integer sentMaxDead = 64;
  } cases[] = {
      {"large values are cut", "70000", "*\r\n10.0.0.1", {}, "65535", "*\r\n10.0.0.1\r\n\r\n", true, "99999", 65535},
      // The server raises a time-out below 60 itself.
      {"a pasted negative value", "300", "*", {}, "300", "*\r\n\r\n", true, "-5", 0},
      {"only blank lines allow all", "300", "  \r\n\r\n ", {true}, "300", "*\r\n", true},
      {"specific addresses, Yes", "300", "10.0.0.1\r\n127.0.0.1\r\n \r\n", {true}, "300",
       "10.0.0.1\r\n127.0.0.1\r\n\r\n", true},
      {"specific addresses, No", "301", "10.0.0.1", {false}, "", "", false},
      {"a bad line", "302", "*\r\n10.0.0.300", {true}, "", "", false},
  };
  // Numbers are cut to the range of a Word before they are sent: "70000" arrives as 65535, "99999"
  // as 65535 and "-5" as 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TConfig before = ServerConfig();
    edit();
    Form->TimeoutEdit->SetText(c.timeout);
    Form->MaxDeadSessionsEdit->SetText(c.maxDead);
    Form->AuthorizedAddressesMemo->SetText(c.allowed);
    // Sized before the steps are made, because each step keeps a reference to its element and a
    // growing vector would move them.
    std::vector<String> asked(c.answers.size());
    std::vector<TModalStep> steps;
    for (size_t i = 0; i < c.answers.size(); ++i) steps.push_back(Answer(asked[i], c.answers[i] ? mrOk : mrCancel));
    Driver.AnswerModals(steps);
    const Integer modals = Driver.ModalsShown();
    Form->AccSalvarConfig->Execute();
    // As many dialogs as the row has answers: an extra question fails, and so does one that was
    // left out.
    EXPECT_EQ(Driver.ModalsShown() - modals, Integer(c.answers.size()));
    // Read from the server again, so the checks cover what was stored and not only what the page
    // displays.
    const TConfig after = ServerConfig();
    if (c.sent) {
      EXPECT_EQ(IntToStr(after.Timeout), c.sentTimeout);
      EXPECT_EQ(Form->TimeoutEdit->GetText(), c.sentTimeout);
      EXPECT_EQ(after.Allowed, c.sentAllowed);
      EXPECT_EQ(after.MaxDead, c.sentMaxDead);
      EXPECT_EQ(Form->MaxDeadSessionsEdit->GetText(), IntToStr(c.sentMaxDead));
      EXPECT_EQ(Form->ConfigEditFlag(), 0);
      EXPECT_TRUE(Form->TimeoutEdit->GetReadOnly());
    } else {
      // Compared with the values read just before the edit, since earlier rows have already
      // changed the server.
      EXPECT_EQ(after.Timeout, before.Timeout) << "nothing sent";
      EXPECT_EQ(after.Allowed, before.Allowed);
      EXPECT_EQ(Form->ConfigEditFlag(), 2) << "still editing";
      // A refused save leaves the page in editing; without the cancel the next row would not start
      // from a page at rest.
      Form->AccCancelarConfig->Execute();
    }
    if (String(c.name) == "a bad line") {
      // The last number, 300, is above 255. The message names the offending line only, not the
      // valid "*" before it.
      EXPECT_EQ(asked[0], "This IP address is not correct:\r\r10.0.0.300");
    }
    if (String(c.name) == "specific addresses, No") {
      EXPECT_EQ(asked[0].rfind("You have selected specific IP addresses to connect to the server.", 0), 0u);
    }
  }

  // Deny-logins is always sent as false.
  TConfig denied = ServerConfig();
  // Set through the session and not on the page, so that the save below has a true value to
  // overwrite.
  denied.Deny = true;
  SetServerConfig(denied);
  Form->AccCancelarConfig->Execute();
  edit();
  Form->AuthorizedAddressesMemo->SetText("*");
  Form->AccSalvarConfig->Execute();
  EXPECT_FALSE(ServerConfig().Deny);

  // An empty number edit: the conversion error reaches the exception handler, nothing is sent.
  edit();
  Form->DeadSessionIntervalEdit->SetText("");
  Form->TimeoutEdit->SetText("303");
  String error;
  Driver.AnswerModals({Answer(error)});
  auto* save = TConsoleDriver::FindAs<TToolButton>(Form, "ToolBarServidor_SalvarConfig");
  ASSERT_NE(save, nullptr);
  // The save goes through its tool button, as a user would do it, and the conversion error comes
  // up as a notice that the queued step answers.
  TConsoleDriver::Click(save);
  EXPECT_FALSE(error.empty());
  // The time-out itself was valid, but one bad edit stops the save as a whole, so 303 must not
  // have arrived.
  EXPECT_NE(ServerConfig().Timeout, 303);
  EXPECT_EQ(Form->ConfigEditFlag(), 2);
  Form->AccCancelarConfig->Execute();
}

TEST_F(PrincipalTest, PageToolBarsWrapWithWholeCaptionsAndThePageMovesBelow) {
  console_test::TMemLanguageTable table;
  for (const TLanguageTextRow& row : ParseLanguageText(BuiltInLanguageText()))
    table.Rows.push_back({row.Form, row.Control, row.Field, row.Translation});
  TLanguageTable* previous = LanguageTable;
  // Installed before the window is built, so that it comes up with the English texts. The guard is
  // declared after the table and takes the pointer away before the table is destroyed.
  LanguageTable = &table;
  TScopeExit back([&] { LanguageTable = previous; });
  Connected();
  for (TTabSheet* page : {Form->tsServer, Form->tsStatus, Form->tsUsuarios}) {
    Form->MainPageControl->ChangeActivePage(page);
    Application->ProcessMessages();
    TToolBar* bar = page == Form->tsServer ? Form->ToolBarServidor
                    : page == Form->tsStatus ? Form->ToolBarEstado
                                             : Form->ToolBarUsuarios;
    HDC dc = GetDC(bar->GetHandle());
    // The text is measured in the bar's own font; the device context would otherwise use its
    // default one and give other widths.
    HGDIOBJ old = SelectObject(dc, bar->GetFont()->GetHandle());
    Integer bottom = 0;
    for (Integer i = 0; i < bar->GetButtonCount(); ++i) {
      TToolButton* b = bar->GetButton(i);
      String caption = b->GetCaption();
      // The "&" only underlines the next letter and takes no room, so it is left out of the
      // measured text.
      caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
      SIZE text{};
      GetTextExtentPoint32A(dc, caption.c_str(), Integer(caption.size()), &text);
      const TRect r = b->GetBoundsRect();
      // Room for the picture and the whole caption: nothing ends in "...".
      EXPECT_GE(r.Width(), text.cx + bar->GetImages()->GetWidth()) << caption;
      EXPECT_LE(r.Right, bar->GetClientWidth()) << caption;
      EXPECT_LE(r.Bottom, bar->GetClientHeight()) << caption;
      // Keeps the lowest edge of the buttons, which lies in the last row when the bar wraps.
      bottom = std::max<Integer>(bottom, r.Bottom);
    }
    // The former font is selected again before the device context is released, since the bar's
    // font belongs to the bar.
    SelectObject(dc, old);
    ReleaseDC(bar->GetHandle(), dc);
    for (Integer i = 0; i < page->GetControlCount(); ++i) {
      TControl* c = page->GetControl(i);
      // Hidden controls may lie anywhere. For the visible ones the buttons' edge is moved from the
      // bar's coordinates to the page's by adding the bar's top.
      if (c != bar && c->GetVisible()) {
        EXPECT_GE(c->GetTop(), bar->GetTop() + bottom) << c->GetName();
      }
    }
  }
  Form->MainPageControl->ChangeActivePage(Form->tsServer);
  TConsoleDriver::SaveFittingScreenshot(Form, "main-window-configuration-page-english");
}

TEST_F(PrincipalTest, LeavingAnUnfinishedEditAsks) {
  Connected();
  // The same question guards three ways out of the page: changing it, disconnecting and closing
  // the window.
  const String leave =
      "The edition of the server configuration has not been completed.\r\rDo you want to cancel the modifications "
      "made to the server?";
  Form->MainPageControl->ChangeActivePage(Form->tsServer);
  Form->AccEditarConfig->Execute();
  Form->TimeoutEdit->SetText("12");
  String question;
  // A page change: No stays, Yes cancels and moves on.
  Driver.AnswerModals({Answer(question, mrCancel)});
  // A refused change is reported by the return value, and the server page has to stay current.
  EXPECT_FALSE(Form->MainPageControl->ChangeActivePage(Form->tsStatus));
  EXPECT_EQ(question, leave);
  EXPECT_EQ(Form->MainPageControl->GetActivePage(), Form->tsServer);
  Driver.AnswerModals({Answer(question)});
  EXPECT_TRUE(Form->MainPageControl->ChangeActivePage(Form->tsStatus));
  EXPECT_EQ(Form->ConfigEditFlag(), 0);
  // The typed 12 is dropped by the cancel and must not survive on the page that was left.
  EXPECT_NE(Form->TimeoutEdit->GetText(), "12");
  // A disconnect: No keeps the connection and shows the page.
  Form->AccEditarConfig->Execute();
  Driver.AnswerModals({Answer(question, mrCancel)});
  Form->AccDesconectar->Execute();
  EXPECT_EQ(question, leave);
  EXPECT_TRUE(Form->SesionAdmin->GetActive());
  // This edit began while the status page was current, so the server page is in front only because
  // the refusal brings it there.
  EXPECT_EQ(Form->MainPageControl->GetActivePage(), Form->tsServer);
  // Closing: No keeps the window; the exit question is not reached.
  question.clear();
  Driver.AnswerModals({Answer(question, mrCancel)});
  const Integer modals = Driver.ModalsShown();
  SendMessageA(Form->GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(question, leave);
  // Exactly one dialog: refusing to drop the edit ends the close before the exit question.
  EXPECT_EQ(Driver.ModalsShown() - modals, 1);
  EXPECT_TRUE(Form->GetVisible());
  Form->AccCancelarConfig->Execute();
}

TEST_F(PrincipalTest, ClosingOnAStoppedServerAsksTwiceAndDisconnectsQuietly) {
  Connected();
  Kit->StopData();
  TScopeExit start([] { Kit->StartData(); });
  // The window learns here that the listener has stopped, which is what adds the first of the two
  // questions.
  Form->RefreshServerStatus();
  String first, second;
  Driver.AnswerModals({Answer(first), Answer(second)});
  const Integer modals = Driver.ModalsShown();
  SendMessageA(Form->GetHandle(), WM_CLOSE, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(first.rfind(StoppedQuestionStart, 0), 0u) << first;
  EXPECT_NE(first.find("Do you want to exit the program with the server inactive?"), String::npos);
  EXPECT_EQ(second, "Do you want to exit the program?");
  // The closing window drops its connection without the question that the disconnect command would
  // put on a stopped server.
  EXPECT_EQ(Driver.ModalsShown() - modals, 2) << "no disconnect question while closing";
  // Form can still be read here: closing only takes the window away, and TearDown frees the
  // object.
  EXPECT_FALSE(Form->SesionAdmin->GetActive());
}

TEST_F(PrincipalTest, ClosingTheDataSessionWaitsForTheServerToCountItGone) {
  Connected();
  Client(false);  // another client: the count never drops to 0
  // With the other client connected the count stays at 1, so the wait gives up after ten requests,
  // about one second, instead of hanging.
  const std::vector<Word> asked = Requests([&] { Form->CloseDataSession(); });
  EXPECT_EQ(std::count(asked.begin(), asked.end(), REQUEST_GETCONNECTEDSESSIONS), 10) << "ten waits of 100 ms";
  Clients.back()->Close();
  // The server counts a closed session gone a moment after the client has let it go.
  ASSERT_TRUE(WaitUntil([&] { return Form->SesionAdmin->GetRemoteConnectedSessionCount() < 1; }));
  // With nobody left the first answer already ends the wait, so a single request is sent.
  EXPECT_EQ(Requests([&] { Form->CloseDataSession(); }), (std::vector<Word>{REQUEST_GETCONNECTEDSESSIONS}));
}

TEST_F(PrincipalTest, TheKitTextTranslatesActionsWithTheirMenuItemsAndButtons) {
  // Carries the rows of the built-in text in memory, so the test needs no language file.
  console_test::TMemLanguageTable table;
  for (const TLanguageTextRow& row : ParseLanguageText(BuiltInLanguageText()))
    table.Rows.push_back({row.Form, row.Control, row.Field, row.Translation});
  TLanguageTable* previous = LanguageTable;
  LanguageTable = &table;
  TScopeExit back([&] { LanguageTable = previous; });
  NewMain();
  EXPECT_EQ(Driver.MessageBoxes().size(), 0u) << "every row names a component";
  EXPECT_EQ(Form->AccConectar->GetCaption(), "&Connect");
  auto* item = TConsoleDriver::FindAs<TMenuItem>(Form, "MnuConectar");
  auto* button = TConsoleDriver::FindAs<TToolButton>(Form, "ToolBar1_Conectar");
  // The checks below show that the menu item and the button follow their action, both in caption
  // and in hint.
  ASSERT_TRUE(item && button);
  EXPECT_EQ(item->Caption, "&Connect");
  EXPECT_EQ(item->Hint, "Connect to the server");
  EXPECT_EQ(button->GetCaption(), "&Connect");
  EXPECT_EQ(button->GetHint(), "Connect to the server");
  EXPECT_EQ(Form->MnuConfigServidor->Caption, "&Server configuration");
  EXPECT_EQ(Form->tsServer->GetCaption(), "Server configuration");
  TConsoleDriver::SaveFittingScreenshot(Form, "main-window-english");
}

TEST_F(PrincipalTest, ServerAddressDialogWritesTheIniAndTheNextLoginUsesTheAdministrationPort) {
  const String ini = JoinPath(JoinPath(Kit->Root(), "DbServer"), "Rirada.ini");
  const String kept = ini + ".kept";
  // Copied and not moved, because the dialog has to find the existing ini and change it.
  ASSERT_TRUE(CopyFileA(ini.c_str(), kept.c_str(), FALSE));
  TScopeExit back([&] {
    DeleteFileA(ini.c_str());
    MoveFileA(kept.c_str(), ini.c_str());
  });
  NewMain();
  String warning;
  Driver.AnswerModals({[](TCustomForm* Dialog) {
                         auto* d = dynamic_cast<TFormConfigServidor*>(Dialog);
                         // If some other dialog came up it is cancelled, and the checks on the ini
                         // then fail.
                         if (!d) return mrCancel;
                         d->edIPAdmin->SetText("127.0.0.2");
                         d->edPuertoAdmin->SetText("23456");
                         d->edIP->SetText("");
                         d->edPuerto->SetText("abc");
                         TConsoleDriver::Click(d->BtnAceptar);
                         // The accept button has already been clicked, so the step adds no answer
                         // of its own.
                         return mrNone;
                       },
                       Answer(warning)});
  Form->AccConfigServidor->Execute();
  EXPECT_EQ(warning.rfind("If you experience problems connecting to the Server", 0), 0u);
  // Opened anew from the disk, so the values are those the dialog wrote.
  const TIniFile written(ini);
  EXPECT_EQ(written.ReadString("Server Parameters", "Administration Address", "?"), "127.0.0.2");
  EXPECT_EQ(written.ReadInteger("Server Parameters", "Administration Port", 0), 23456);
  EXPECT_EQ(written.ReadString("Server Parameters", "Server Address", "?"), "");
  // "abc" is no number, so the default data port 12015 is written in its place.
  EXPECT_EQ(written.ReadInteger("Server Parameters", "Server Port", 0), 12015);
  EXPECT_EQ(Form->Login.Address, "127.000.000.002");
  EXPECT_EQ(Form->Login.Port, 23456);

  // Cancelled, nothing is written.
  Driver.AnswerModals({[](TCustomForm*) { return mrCancel; }});
  Form->AccConfigServidor->Execute();
  EXPECT_EQ(TIniFile(ini).ReadInteger("Server Parameters", "Administration Port", 0), 23456);
  // Also shows that the cancelled dialog was not followed by the warning, for which no answer was
  // queued.
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalTest, ActionsHavePicturesAndTheDialogsTheirCommandsPicture) {
  NewMain();
  EXPECT_EQ(Form->GetIcon(), GetProgramIcon());
  // Asked through the message as well, since that is how Windows gets the icon it shows for the
  // window.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(Form->GetHandle(), WM_GETICON, ICON_BIG, 0)), GetProgramIcon());
  ASSERT_EQ(Form->ActionList->GetImages(), Form->ImageList16);
  std::vector<Integer> indexes;
  for (Integer i = 0; i < Form->ActionList->GetCount(); ++i)
    indexes.push_back(Form->ActionList->GetAction(i)->GetImageIndex());
  // Sorted, the lowest and highest index stand at the ends and equal ones side by side, where
  // adjacent_find can see them.
  std::sort(indexes.begin(), indexes.end());
  EXPECT_GE(indexes.front(), 3) << "after the three status LEDs";
  EXPECT_LT(indexes.back(), Form->ImageList16->GetCount());
  EXPECT_EQ(std::adjacent_find(indexes.begin(), indexes.end()), indexes.end()) << "one picture per action";
  auto* connect = TConsoleDriver::FindAs<TToolButton>(Form, "ToolBar1_Conectar");
  ASSERT_TRUE(connect);
  EXPECT_EQ(Form->ToolBar1->GetImages(), Form->ImageList16);
  EXPECT_EQ(connect->GetImageIndex(), Form->AccConectar->GetImageIndex());
  TConsoleDriver::SaveFittingScreenshot(Form, "main-window-pictures");

  bool matches = false, shown = false;
  Driver.AnswerModals({[&](TCustomForm* Dialog) {
    // The icon is compared while the dialog is up: first its picture with the command's, then the
    // handle that the window reports.
    matches = console_test::IconShowsImage(Dialog->GetIcon(), Form->ImageList16,
                                           Form->AccConfigServidor->GetImageIndex());
    shown = reinterpret_cast<HICON>(SendMessageA(Dialog->GetHandle(), WM_GETICON, ICON_SMALL, 0)) == Dialog->GetIcon();
    return mrCancel;
  }});
  Form->AccConfigServidor->Execute();
  EXPECT_TRUE(matches);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalTest, HelpMenuAboutShowsTheAboutBox) {
  NewMain();
  String shown;
  Driver.AnswerModals({[&](TCustomForm* Box) {
    shown = Box->GetCaption();
    return mrOk;
  }});
  // The caption is read in the step, since the box is gone once the command returns.
  Form->AccAcercaDe->Execute();
  EXPECT_EQ(shown, "About Admin Zuv Brevanor");
}

TEST_F(PrincipalTest, ToolButtonHintsShowAsTooltipAndInTheStatusPanel) {
  NewMain();
  const Integer pause = Application->HintPause;
  // Shortens the wait before a hint appears; the pause belongs to the whole application, so the
  // guard puts it back and takes down any hint still showing.
  Application->HintPause = 50;
  TScopeExit back([&] {
    Application->HintPause = pause;
    Application->CancelHint();
  });
  Form->BringToFront();
  Application->ProcessMessages();
  for (const char* name : {"ToolBar1_Conectar", "ToolBar1_Cerrar"}) {
    SCOPED_TRACE(name);
    auto* button = TConsoleDriver::FindAs<TToolButton>(Form, name);
    ASSERT_NE(button, nullptr);
    const TRect r = button->GetBoundsRect();
    // The button's rectangle is relative to the tool bar, while SetCursorPos needs a point on the
    // screen.
    const TPoint p = Form->ToolBar1->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    SetCursorPos(p.X, p.Y);
    // Called directly, so the test does not depend on when the message loop next falls idle. The
    // status panel must have the hint at once, before any tooltip.
    Application->DoMouseIdle();
    EXPECT_EQ(Form->StatusPanel->GetCaption(), " " + button->GetHint());
    THintWindow* tip = nullptr;
    // Waits for the text too: in the second pass the tooltip of the first button may still be
    // visible.
    ProcessUntil([&] {
      tip = Application->GetHintWindow();
      return tip && tip->GetVisible() && tip->GetCaption() == button->GetHint();
    });
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->GetVisible());
    EXPECT_EQ(tip->GetCaption(), button->GetHint());
  }
  TConsoleDriver::SaveScreenshot(Form, "main-window-tool-button-hint");
}

TEST_F(PrincipalTest, ToolBarsShowTheirGradients) {
  Connected();
  // The colour at the top and at the bottom of the bar, right of its buttons.
  auto ends = [&](TToolBar* Bar) {
    Bar->Repaint();
    Application->ProcessMessages();
    std::unique_ptr<TBitmap> shot = GrabWindow(Bar->GetHandle());
    HDC dc = shot->GetCanvas()->GetHandle();
    // Four pixels in from the right edge, where the buttons do not cover the background.
    const Integer x = Bar->GetWidth() - 4;
    return std::pair<COLORREF, COLORREF>{GetPixel(dc, x, 0), GetPixel(dc, x, Bar->GetHeight() - 1)};
  };
  auto last = [](TToolBar* Bar, TColor From, TColor To) {
    const Integer n = Bar->GetHeight();
    // The bottom row is the last band, from n - 1 to n. Its colour comes from the gradient
    // function itself, because the end colour need not be reached exactly.
    return COLORREF(ToolBarGradientBand(n - 1, n, n, From, To).Color);
  };
  Form->BringToFront();
  // The bytes run blue, green, red: FC, E1 and CB make a light blue.
  const TColor mainFrom = static_cast<TColor>(0xFCE1CB);
  const auto main = ends(Form->ToolBar1);
  EXPECT_EQ(main.first, COLORREF(mainFrom));
  EXPECT_EQ(main.second, last(Form->ToolBar1, mainFrom, DarkenColor(mainFrom, 0)));
  // Top and bottom must really differ, which a bar painted in one flat colour would fail.
  EXPECT_NE(main.first, main.second);
  const TColor pageFrom = static_cast<TColor>(0xF4F4F4);
  const std::pair<TTabSheet*, TToolBar*> pages[] = {
      {Form->tsStatus, Form->ToolBarEstado}, {Form->tsServer, Form->ToolBarServidor}, {Form->tsUsuarios, Form->ToolBarUsuarios}};
  for (const auto& [page, bar] : pages) {
    SCOPED_TRACE(bar->GetName());
    // The status page is current after connecting, so there is no change to make for the first
    // bar.
    if (Form->MainPageControl->GetActivePage() != page) {
      ASSERT_TRUE(Form->MainPageControl->ChangeActivePage(page));
    }
    const auto seen = ends(bar);
    EXPECT_EQ(seen.first, COLORREF(pageFrom));
    // The page bars run from their start colour to one darkened by 20, whereas the main bar passes
    // 0.
    EXPECT_EQ(seen.second, last(bar, pageFrom, DarkenColor(pageFrom, 20)));
    EXPECT_EQ(bar->GetBorderWidth(), 0);
  }
  TConsoleDriver::SaveFittingScreenshot(Form, "main-window-users-page-gradient");
  // Ends the data session that the users page opened, so it does not stay on the shared server.
  Form->CloseUsersData();
}

TEST_F(PrincipalTest, BackupStopsTheServerForTheDialogAndRecordsOnlyACompletedArchive) {
  const String warning = "To perform this operation a connection to the server must be established";
  String notice;
  // Disconnected: the warning and nothing else.
  NewMain();
  Driver.AnswerModals({Answer(notice)});
  Form->AccBackup->Execute();
  EXPECT_EQ(notice.rfind(warning, 0), 0u) << notice;
  // Connected builds a window of its own, and the pointer has room for one.
  FreeObject(Form);
  Form = nullptr;

  Connected();
  LoadOptions();
  const TDateTime before = ProgramOptions.GetLastBackup();
  // A completed backup writes its time to the options file, so the earlier time is saved back.
  TScopeExit restore([&] {
    ProgramOptions.SetLastBackup(before);
    SaveOptions();
  });
  // Another client connected: the same warning, the server left running.
  Client(false);
  Form->RefreshServerStatus();
  notice.clear();
  Driver.AnswerModals({Answer(notice)});
  Form->AccBackup->Execute();
  EXPECT_EQ(notice.rfind(warning, 0), 0u) << notice;
  EXPECT_TRUE(Form->IsServerRunning());
  // Freed and taken out of the list together, so TearDown does not meet a dead session.
  FreeObject(Clients.back());
  Clients.pop_back();
  Form->RefreshServerStatus();

  // Cancelled: the server was stopped while the dialog was up, nothing recorded.
  bool stoppedMeanwhile = false;
  Driver.AnswerModals({[&](TCustomForm* Dialog) {
    // True only if it is the backup dialog and the server is stopped at that moment; after the
    // command the server is running again and nothing could be seen.
    stoppedMeanwhile = dynamic_cast<TFormHacerBackup*>(Dialog) && !Form->IsServerRunning();
    return mrCancel;
  }});
  Form->AccBackup->Execute();
  EXPECT_TRUE(stoppedMeanwhile);
  EXPECT_TRUE(Form->IsServerRunning());
  EXPECT_EQ(ProgramOptions.GetLastBackup(), before);

  // Completed: recorded.
  TestFolder target;
  Driver.AnswerModals({[&](TCustomForm* Dialog) {
                         auto* d = dynamic_cast<TFormHacerBackup*>(Dialog);
                         // The archive goes to a temporary folder of the test.
                         d->edDirBackup->SetText(target.Path());
                         TConsoleDriver::Click(d->BtnAceptar);
                         // Returns the result that the click produced, so a dialog that did not
                         // accept is not reported as accepted.
                         return d->GetModalResult();
                       },
                       Answer(notice)});
  const TDateTime start = Now();
  Form->AccBackup->Execute();
  EXPECT_EQ(notice, "The backup operation has finished successfully");
  // A date counts in days, so 1.0 / 86400 is one second: it allows for a stored time that has lost
  // its fraction of a second.
  EXPECT_GE(ProgramOptions.GetLastBackup(), start - 1.0 / 86400);
  EXPECT_TRUE(Form->IsServerRunning());
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalTest, RestoreRefusedOrCancelledLeavesTheServerRunning) {
  Connected();
  String question;
  // No to the first question: the restore dialog must not open, and the server is not stopped.
  Driver.AnswerModals({Answer(question, mrCancel)});
  Form->AccRestore->Execute();
  EXPECT_EQ(question.rfind("The backup will replace the information databases", 0), 0u) << question;
  EXPECT_TRUE(Form->IsServerRunning());

  bool stoppedMeanwhile = false;
  // Yes to the question, then a cancel in the dialog itself, by which time the server has been
  // stopped and has to be started again.
  Driver.AnswerModals({Answer(question, mrOk), [&](TCustomForm* Dialog) {
                         stoppedMeanwhile = dynamic_cast<TFormRestaurarBackup*>(Dialog) && !Form->IsServerRunning();
                         return mrCancel;
                       }});
  Form->ServerAddresses.DataPort = 1;  // the checks after it find no data port: their failure is dropped
  Form->AccRestore->Execute();
  EXPECT_TRUE(stoppedMeanwhile);
  EXPECT_TRUE(Form->IsServerRunning());
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalTest, StructureCheckWithClientsConnectedWarnsAndRecordsNothing) {
  Connected();
  LoadOptions();
  const String stored = ProgramOptions.GetDataVersion();
  Client(false);
  String notice;
  Driver.AnswerModals({Answer(notice)});
  // Called directly, since Connected leaves out the checks that the connect command makes after
  // the login.
  Form->CheckDataStructure();
  EXPECT_EQ(notice, "The data structure has not been checked, probably because the server is active.");
  // Loaded from the file again, so the comparison would also notice a version saved by mistake.
  LoadOptions();
  EXPECT_EQ(ProgramOptions.GetDataVersion(), stored);
  EXPECT_TRUE(Form->IsServerRunning());
}

// Leaving the main window: every way out asks the same questions, and the
// connection settings outlive the window in the program's ini file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "console/Comun.h"
#include "console/ConexionServidor.h"
#include "console/Principal.h"
#include "console/ProgramNames.h"
#include "console/Utilidades.h"
#include "console/tests/KitLogin.h"
#include "console/tests/MainWindowKitTest.h"
#include "Application.h"
#include "ToolBar.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

using console_test::TConsoleDriver;
using console_test::TModalStep;

namespace {

// These three are compared with the whole text of the notice, so a change of wording or of the \r
// breaks in the program must be made here as well.
const String LeaveEditQuestion =
    "The edition of the server configuration has not been completed.\r\rDo you want to cancel the modifications "
    "made to the server?";
const String StoppedExitQuestion =
    "The server is inactive; the users will not be able to access the information until the server is "
    "activated.\r\rDo you want to exit the program with the server inactive?";
const String ExitQuestion = "Do you want to exit the program?";

class PrincipalExitTest : public console_test::TMainWindowKitTest {
 protected:
  // Answers the next questions in order, keeping their texts.
  void Answer(std::vector<TModalResult> Results) {
    // Asked is added to, not emptied, so a test that answers in rounds clears it between them.
    // Each step keeps its own copy of r, since the loop is long over when a question appears.
    std::vector<TModalStep> steps;
    for (TModalResult r : Results)
      steps.push_back([this, r](TCustomForm* F) {
        Asked.push_back(console_test::NoticeText(F));
        return r;
      });
    Driver.AnswerModals(steps);
  }
  // The file bears the name of the running test program and lies in the kit's root, which SetUp
  // made the console's root folder; each test therefore has its own.
  String IniPath() const { return JoinPath(Kit->Root(), GetExeFileName(false) + ".ini"); }
  std::vector<String> Asked;
};

struct TWayOut {
  const char* Name;
  // Asks the window to end; false when it says it may not.
  std::function<bool(TFormPrincipal*)> Leave;
};

// The first three really close the window when allowed, and are judged by whether it is still
// visible. The last only asks: WM_QUERYENDSESSION answers nonzero for yes and ends nothing until
// WM_ENDSESSION follows. Entry 0 is used again by its index for the real exit, so it must stay one
// that closes the window.
const TWayOut WaysOut[] = {
    {"tool bar Exit",
     [](TFormPrincipal* F) {
       TConsoleDriver::Click(TConsoleDriver::FindAs<TToolButton>(F, "ToolBar1_Cerrar"));
       return !F->GetVisible();
     }},
    {"Server > Exit",
     [](TFormPrincipal* F) {
       TConsoleDriver::ChooseMenu(TConsoleDriver::FindAs<TMenuItem>(F, "MnuSalir"));
       return !F->GetVisible();
     }},
    {"close box and Alt+F4",
     [](TFormPrincipal* F) {
       // Windows sends this same command for the close box and for Alt+F4, so one entry stands for
       // both. Pending messages are then handled before the visibility is read.
       SendMessageA(F->GetHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
       Application->ProcessMessages();
       return !F->GetVisible();
     }},
    {"system shut-down",
     [](TFormPrincipal* F) { return SendMessageA(F->GetHandle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != 0; }},
};

}  // namespace

TEST_F(PrincipalExitTest, EveryWayOutAsksAndNoKeepsTheProgram) {
  Connect();
  // A configuration edit in progress: its question comes first, and No keeps the edit.
  ASSERT_TRUE(Form->MainPageControl->ChangeActivePage(Form->tsServer));
  Form->AccEditarConfig->Execute();
  Form->TimeoutEdit->SetText("12");
  for (const TWayOut& way : WaysOut) {
    SCOPED_TRACE(way.Name);
    Asked.clear();
    // A single answer: after No to the edit question, no exit question may follow.
    Answer({mrCancel});
    EXPECT_FALSE(way.Leave(Form));
    EXPECT_EQ(Asked, std::vector<String>{LeaveEditQuestion});
    EXPECT_TRUE(Form->GetVisible());
    EXPECT_NE(Form->ConfigEditFlag(), 0);
    EXPECT_EQ(Form->TimeoutEdit->GetText(), "12");
  }
  // Ends the edit, or its question would come before the ones expected in the next rounds.
  Form->AccCancelarConfig->Execute();

  // A deactivated server: its warning, then the exit question; No to either stays connected.
  Kit->StopData();
  // The kit was stopped behind the window's back; the window has to look again before it knows.
  Form->RefreshServerStatus();
  ASSERT_FALSE(Form->IsServerRunning());
  for (const TWayOut& way : WaysOut) {
    SCOPED_TRACE(way.Name);
    Asked.clear();
    Answer({mrCancel});
    EXPECT_FALSE(way.Leave(Form));
    EXPECT_EQ(Asked, std::vector<String>{StoppedExitQuestion});
    Asked.clear();
    // OK to the warning leads on to the second question, and Cancel there must still keep the
    // window and its connection.
    Answer({mrOk, mrCancel});
    EXPECT_FALSE(way.Leave(Form));
    EXPECT_EQ(Asked, (std::vector<String>{StoppedExitQuestion, ExitQuestion}));
    EXPECT_TRUE(Form->GetVisible());
    EXPECT_TRUE(Form->SesionAdmin->GetActive());
  }
  EXPECT_EQ(Driver.UnexpectedModals(), 0);

  // Yes to both: the window goes, disconnecting without asking again.
  Asked.clear();
  Answer({mrOk, mrOk});
  // Just two questions with the session closed afterwards shows that the disconnect asked nothing
  // of its own.
  EXPECT_TRUE(WaysOut[0].Leave(Form));
  EXPECT_EQ(Asked.size(), 2u);
  EXPECT_FALSE(Form->SesionAdmin->GetActive());
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalExitTest, TheSystemEndingTheSessionKeepsTheSettingsAndDisconnects) {
  Connect();
  Answer({mrOk});
  // The server is running and no edit is open, so only the plain exit question comes. A nonzero
  // reply agrees to the end of the session but does not yet carry it out.
  EXPECT_NE(SendMessageA(Form->GetHandle(), WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_EQ(Asked, std::vector<String>{ExitQuestion});
  // Removes any file written so far, so the address read below can only come from the handling of
  // WM_ENDSESSION.
  DeleteFileA(IniPath().c_str());
  // TRUE says that the session is really ending; FALSE would mean that the shut-down was called
  // off.
  SendMessageA(Form->GetHandle(), WM_ENDSESSION, TRUE, 0);
  EXPECT_FALSE(Form->SesionAdmin->GetActive());
  EXPECT_EQ(TIniFile(IniPath()).ReadString("Admin Info", "Remote Address", ""), "127.0.0.1");
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalExitTest, AHostTypedAtLoginIsOfferedAgainAtTheNextStart) {
  // Made here and not through Connect, which would answer the login with the kit's standard steps
  // instead of a typed host name.
  Form = NewForm<TFormPrincipal>(nullptr);
  TConsoleDriver::Show(Form);
  // By name, over the Internet.
  Driver.AnswerModals(std::vector<TModalStep>(GetFirstRun() ? 2 : 1, [this](TCustomForm* F) {
    // The same step serves both forms of a first run, and the cast tells the login dialog from the
    // notice.
    auto* d = dynamic_cast<TFormConexionServidor*>(F);
    if (!d) return mrOk;  // the first-run notice
    d->edHost->SetText("localhost");
    d->edIP->SetText("");
    d->edPuerto->SetText(IntToStr(Kit->AdminPort()));
    d->edUsuario->SetText(DefaultAdminUser);
    d->edPassword->SetText(FirstRunPassword);
    d->rgTipoConexion->SetItemIndex(1);
    TConsoleDriver::Click(d->BtnAceptar);
    return mrNone;
  }));
  Form->AccConectar->Execute();
  ASSERT_TRUE(Form->SesionAdmin->GetActive());
  // The window is freed before the file is read, as the settings are expected there once it is
  // gone. The pointer is cleared so that TearDown does not free it a second time.
  FreeObject(Form);
  Form = nullptr;
  TIniFile written(IniPath());
  EXPECT_EQ(written.ReadString("Admin Info", "Remote Host", ""), "localhost");
  EXPECT_EQ(written.ReadString("Admin Info", "Remote Compression", ""), "6");

  // The next start: the login dialog offers that host and choice.
  String host;
  // -1 and the empty host are values the checks below reject, so a login dialog that never appears
  // fails the test.
  Integer choice = -1;
  Form = NewForm<TFormPrincipal>(nullptr);
  TConsoleDriver::Show(Form);
  Driver.AnswerModals({[&](TCustomForm* F) {
    auto* d = dynamic_cast<TFormConexionServidor*>(F);
    if (!d) return mrCancel;
    host = d->edHost->GetText();
    choice = d->rgTipoConexion->GetItemIndex();
    return mrCancel;
  }});
  Form->AccConectar->Execute();
  EXPECT_EQ(host, "localhost");
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

// Each case is read twice: directly through ReadConnectionSettings, and by a new window that must
// start without showing anything. Defaults are taken from a freshly built TConnectionSettings, so
// the test need not change when they do. In the damaged case 99999 is beyond the highest port,
// 65535, and abc is no number at all.
TEST_F(PrincipalExitTest, AMissingOrDamagedIniFileGivesTheDefaultsSilently) {
  const struct {
    const char* Name;
    const char* Text;  // nullptr: no file
  } cases[] = {
      {"missing", nullptr},
      {"damaged numbers", "[Admin Info]\r\nRemote Port=99999\r\nRemote Compression=77\r\nRemote Timeout=abc\r\n"
                          "Remote Ping Interval=-5\r\n"},
      {"no section, bytes", "\x01\x02\xFF garbage\r\n=\r\n[\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clears what the previous round left, so that the first case really has no file and the
    // others hold only their own text.
    DeleteFileA(IniPath().c_str());
    if (c.Text) {
      // The stream lives only in this block: the file is closed before it is read below.
      TFileStream f(IniPath(), fmCreate);
      f.Write(c.Text, static_cast<Int64>(strlen(c.Text)));
    }
    TConnectionSettings read;
    ReadConnectionSettings(Kit->Root(), GetExeFileName(false), read);
    const TConnectionSettings defaults;
    EXPECT_EQ(read.RemotePort, defaults.RemotePort);
    EXPECT_EQ(read.RemoteCompression, defaults.RemoteCompression);
    EXPECT_EQ(read.RemoteTimeout, defaults.RemoteTimeout);
    EXPECT_EQ(read.RemotePingInterval, defaults.RemotePingInterval);
    // The window starts on them without a word (a message would fail the test).
    Form = NewForm<TFormPrincipal>(nullptr);
    EXPECT_EQ(Form->SesionAdmin->GetRemotePort(), defaults.RemotePort);
    EXPECT_EQ(Form->Login.Compression, 0);
    FreeObject(Form);
    Form = nullptr;
  }
  // Counted over all the rounds, so a message in one of them is enough to fail.
  EXPECT_EQ(Driver.ModalsShown(), 0);
  EXPECT_TRUE(Driver.MessageBoxes().empty());
}

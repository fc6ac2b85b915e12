// F1 and Help > Contents on the console's forms: the compiled help file beside
// the program opens at the form's topic; where it can't be shown, the help
// pages beside the program do, or a message says why nothing opens.
#include <gtest/gtest.h>

#include <windows.h>
#include <htmlhelp.h>

#include <utility>
#include <vector>

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/ConexionServidor.h"
#include "console/Excepciones.h"
#include "console/Principal.h"
#include "console/Utilidades.h"
#include "console/ehshhapi.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/ConsoleSeamsScope.h"
#include "console/tests/KitLogin.h"
#include "console/tests/KitServer.h"
#include "Application.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

using console_test::TConsoleDriver;
using console_test::TKitServer;

namespace {

// The kit server is made once and shared by the tests of this suite; the form, the seams and the
// list of opened pages belong to a single test. With no viewer by default, help falls through to
// the pages, which the shell seam records instead of opening.
class HelpPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Kit = new TKitServer(); }
  static void TearDownTestSuite() {
    delete Kit;
    Kit = nullptr;
  }
  void SetUp() override {
    InstallExceptionHandler(false, nullptr);
    InitializeComun({"local"});
    SetProgramArguments({});
    SetRootFolder(Kit->Root());
    // No HTML Help viewer on this machine.
    Seams->HtmlHelpLoader = [] { return static_cast<THtmlHelpAProc>(nullptr); };
    // Returning true reports the page as opened; false would lead to the message that the last
    // test checks.
    Seams->ShellOpen = [this](const String& Target, const String&, const String&, Integer) {
      Opened.push_back(Target);
      return true;
    };
  }
  void TearDown() override {
    // The form goes first, while the root folder and settings it was opened with are still in
    // place.
    if (Form) FreeObject(Form);
    SetRootFolder(String());
    InitializeComun({});
    FinalizeExcepciones();
  }
  TFormPrincipal* NewMain() {
    // Kept in the fixture so that TearDown frees the form even when an ASSERT leaves the test
    // early.
    Form = NewForm<TFormPrincipal>(nullptr);
    TConsoleDriver::Show(Form);
    Application->ProcessMessages();
    return Form;
  }
  // F1 as the system delivers it: help asked for the window with the focus.
  static void PressF1(TWinControl* Control) {
    HELPINFO info{};
    info.cbSize = sizeof(info);
    // HELPINFO_WINDOW says that hItemHandle holds a window handle, not a menu. SendMessage returns
    // after the handler has run; the ProcessMessages call then deals with whatever it posted.
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = Control->GetHandle();
    SendMessageA(Control->GetHandle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    Application->ProcessMessages();
  }
  static String Page(const String& Name) { return JoinPath(JoinPath(GetExeFolder(), "Help"), Name); }

  static TKitServer* Kit;
  console_test::TConsoleSeamsScope Seams;
  TConsoleDriver Driver;
  TFormPrincipal* Form = nullptr;
  std::vector<String> Opened;
};
TKitServer* HelpPagesTest::Kit = nullptr;

}  // namespace

TEST_F(HelpPagesTest, F1OnTheMainWindowAndTheLoginDialogOpensTheirTopicsAndContentsTheIndex) {
  NewMain();
  // Checked first because a missing topic page would be replaced by the index page, and the
  // comparison below would fail for a less obvious reason.
  ASSERT_TRUE(FileExistsQuiet(Page("210.html"))) << "the build puts the pages beside the program";
  PressF1(Form);
  EXPECT_EQ(Opened, std::vector<String>{Page("210.html")});

  Opened.clear();
  String dialog;
  Driver.AnswerModals({[&](TCustomForm* Login) {
    dialog = Login->GetName();
    // Falls back to the form itself when no control is active or when the active one is not a
    // windowed control.
    TWinControl* focused = Login->GetActiveControl() ? dynamic_cast<TWinControl*>(Login->GetActiveControl()) : Login;
    PressF1(focused ? focused : Login);
    return mrCancel;
  }});
  TLoginRecord record;
  InitConnectionRecord(record);
  // Does not return until the queued step has cancelled the dialog, so dialog and Opened are
  // filled by the next line.
  RunConnectionDialog(Form->SesionAdmin, {}, record);
  EXPECT_EQ(dialog, "FormConexionServidor");
  EXPECT_EQ(Opened, std::vector<String>{Page("410.html")});

  Opened.clear();
  Form->AccAyuda->Execute();
  EXPECT_EQ(Opened, std::vector<String>{Page("index.html")});
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

namespace {

// These are globals because the viewer entry is a plain function pointer and cannot capture the
// fixture.
std::vector<std::pair<UINT, DWORD_PTR>> gViewerCalls;
String gViewerFile;

HWND WINAPI RecordingViewer(HWND, LPCSTR File, UINT Command, DWORD_PTR Data) {
  gViewerCalls.emplace_back(Command, Data);
  gViewerFile = File ? File : "";
  // Any handle other than null tells the caller that the help was shown; this one is never used as
  // a window.
  return reinterpret_cast<HWND>(1);
}

}  // namespace

TEST_F(HelpPagesTest, WithAViewerTheHelpFileOpensAtTheFormsTopics) {
  // The globals outlive a test, so what an earlier one recorded is dropped here.
  gViewerCalls.clear();
  Seams->HtmlHelpLoader = [] { return &RecordingViewer; };
  NewMain();
  PressF1(Form);
  Driver.AnswerModals({[&](TCustomForm* Login) {
    PressF1(Login->GetActiveControl() ? dynamic_cast<TWinControl*>(Login->GetActiveControl()) : Login);
    return mrCancel;
  }});
  TLoginRecord record;
  InitConnectionRecord(record);
  RunConnectionDialog(Form->SesionAdmin, {}, record);
  Form->AccAyuda->Execute();
  using Call = std::pair<UINT, DWORD_PTR>;
  EXPECT_EQ(gViewerCalls, (std::vector<Call>{{HH_HELP_CONTEXT, 210}, {HH_HELP_CONTEXT, 410}, {HH_DISPLAY_TOC, 0}}));
  // gViewerFile keeps just the last call's file, which here is the one for the contents.
  EXPECT_EQ(gViewerFile, JoinPath(GetExeFolder(), GetExeFileName(false) + ".chm")) << "named after the program";
  EXPECT_TRUE(Opened.empty()) << "no pages where the help file opened";
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

// The file the build compiled, in the system's own viewer: every topic a form asks for is in it.
TEST_F(HelpPagesTest, TheBuiltHelpFileHoldsEveryFormsTopic) {
  const String chm = JoinPath(GetExeFolder(), "Admin.chm");
  if (!FileExistsQuiet(chm)) GTEST_SKIP() << "no help compiler on the build machine: the pages stand in";
  HMODULE viewer = LoadLibraryA("HHCTRL.OCX");
  if (!viewer) GTEST_SKIP() << "no help viewer";
  TScopeExit unload([viewer] { FreeLibrary(viewer); });
  auto htmlHelp = reinterpret_cast<THtmlHelpAProc>(reinterpret_cast<void*>(GetProcAddress(viewer, "HtmlHelpA")));
  ASSERT_NE(htmlHelp, nullptr);
  // Scope exits run in reverse order of declaration, so the viewer's windows are closed before its
  // library is unloaded. The other way round, this call would jump into unloaded code.
  TScopeExit close([htmlHelp] { htmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0); });
  // The main window's states, the login, the server address, options, backup, restore, the user
  // editor, and any form that sets none.
  for (Integer context : {210, 4100, 4200, 4300, 410, 510, 520, 530, 540, 4310, 10}) {
    EXPECT_NE(htmlHelp(nullptr, chm.c_str(), HH_HELP_CONTEXT, context), nullptr) << context;
  }
  // The counter-check for the loop above: without it, a viewer that returned a window for any
  // number would pass.
  EXPECT_EQ(htmlHelp(nullptr, chm.c_str(), HH_HELP_CONTEXT, 9999), nullptr) << "a topic the file lacks opens nothing";
  EXPECT_NE(htmlHelp(nullptr, chm.c_str(), HH_DISPLAY_TOC, 0), nullptr);
}

// Both ways to fail: no pages beside the help file, and pages that the shell refuses to open.
TEST_F(HelpPagesTest, WithoutPagesOrTheShellAMessageSaysSo) {
  NewMain();
  TestFolder bare;
  // An empty folder has neither the compiled file nor a Help folder next to it, so nothing is left
  // to try and the message must name this path.
  Application->HelpFile = JoinPath(bare.Path(), "Admin.chm");
  String text;
  Driver.AnswerModals({console_test::AnswerNotice(text)});
  PressF1(Form);
  EXPECT_TRUE(Opened.empty());
  EXPECT_NE(text.find("The help could not be opened"), String::npos) << text;
  EXPECT_NE(text.find(JoinPath(bare.Path(), "Admin.chm")), String::npos) << text;

  // Pages there, but the shell can't open them.
  Application->HelpFile = JoinPath(GetExeFolder(), "Admin.chm");
  // Replaces the recording seam from SetUp, so Opened gets nothing from here on.
  Seams->ShellOpen = [](const String&, const String&, const String&, Integer) { return false; };
  text.clear();
  Driver.AnswerModals({console_test::AnswerNotice(text)});
  Form->AccAyuda->Execute();
  EXPECT_NE(text.find("The help could not be opened"), String::npos) << text;
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

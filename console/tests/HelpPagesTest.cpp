// F1 and Help > Contents on the console's forms where no compiled help can be
// shown: the help pages beside the program open at the form's topic, or a
// message says why nothing opens.
#include <gtest/gtest.h>

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/ConexionServidor.h"
#include "console/Excepciones.h"
#include "console/Principal.h"
#include "console/Utilidades.h"
#include "console/ehshhapi.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitLogin.h"
#include "console/tests/KitServer.h"
#include "platform/gui/Application.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/Strings.h"

using console_test::TConsoleDriver;
using console_test::TKitServer;

namespace {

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
    SetHtmlHelpLoader([] { return static_cast<THtmlHelpAProc>(nullptr); });
    SetShellOpenCall([this](const String& Target, const String&, const String&, Integer) {
      Opened.push_back(Target);
      return true;
    });
  }
  void TearDown() override {
    SetShellOpenCall(nullptr);
    SetHtmlHelpLoader(nullptr);
    if (Form) FreeObject(Form);
    SetRootFolder(String());
    InitializeComun({});
    FinalizeExcepciones();
  }
  TFormPrincipal* NewMain() {
    Form = NewForm<TFormPrincipal>(nullptr);
    TConsoleDriver::Show(Form);
    Application->ProcessMessages();
    return Form;
  }
  // F1 as the system delivers it: help asked for the window with the focus.
  static void PressF1(TWinControl* Control) {
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = Control->GetHandle();
    SendMessageA(Control->GetHandle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    Application->ProcessMessages();
  }
  static String Page(const String& Name) { return JoinPath(JoinPath(GetExeFolder(), "Help"), Name); }

  static TKitServer* Kit;
  TConsoleDriver Driver;
  TFormPrincipal* Form = nullptr;
  std::vector<String> Opened;
};
TKitServer* HelpPagesTest::Kit = nullptr;

}  // namespace

TEST_F(HelpPagesTest, F1OnTheMainWindowAndTheLoginDialogOpensTheirTopicsAndContentsTheIndex) {
  NewMain();
  ASSERT_TRUE(FileExistsQuiet(Page("210.html"))) << "the build puts the pages beside the program";
  PressF1(Form);
  EXPECT_EQ(Opened, std::vector<String>{Page("210.html")});

  Opened.clear();
  String dialog;
  Driver.AnswerModals({[&](TCustomForm* Login) {
    dialog = Login->GetName();
    TWinControl* focused = Login->GetActiveControl() ? dynamic_cast<TWinControl*>(Login->GetActiveControl()) : Login;
    PressF1(focused ? focused : Login);
    return mrCancel;
  }});
  TLoginRecord record;
  InitConnectionRecord(record);
  RunConnectionDialog(Form->SesionAdmin, false, false, true, false, record);
  EXPECT_EQ(dialog, "FormConexionServidor");
  EXPECT_EQ(Opened, std::vector<String>{Page("410.html")});

  Opened.clear();
  Form->AccAyuda->Execute();
  EXPECT_EQ(Opened, std::vector<String>{Page("index.html")});
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(HelpPagesTest, WithoutPagesOrTheShellAMessageSaysSo) {
  NewMain();
  TestFolder bare;
  Application->HelpFile = JoinPath(bare.Path(), "Admin.chm");
  String text;
  Driver.AnswerModals({console_test::AnswerNotice(text)});
  PressF1(Form);
  EXPECT_TRUE(Opened.empty());
  EXPECT_NE(text.find("The help could not be opened"), String::npos) << text;
  EXPECT_NE(text.find(JoinPath(bare.Path(), "Admin.chm")), String::npos) << text;

  // Pages there, but the shell can't open them.
  Application->HelpFile = JoinPath(GetExeFolder(), "Admin.chm");
  SetShellOpenCall([](const String&, const String&, const String&, Integer) { return false; });
  text.clear();
  Driver.AnswerModals({console_test::AnswerNotice(text)});
  Form->AccAyuda->Execute();
  EXPECT_NE(text.find("The help could not be opened"), String::npos) << text;
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

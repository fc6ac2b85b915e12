#include "console/Principal.h"

#include <gtest/gtest.h>

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/Excepciones.h"
#include "console/Utilidades.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitServer.h"
#include "platform/gui/Application.h"
#include "platform/gui/Timer.h"
#include "platform/rtl/ScopeExit.h"

using console_test::TConsoleDriver;
using console_test::TKitServer;

namespace {

// The main window on a kit served on loopback, as a first run.
class PrincipalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Kit = new TKitServer(); }
  static void TearDownTestSuite() {
    delete Kit;
    Kit = nullptr;
  }
  void SetUp() override {
    InstallExceptionHandler(false, nullptr);
    InitializeComun({"local"});  // the server's ini is "Rirada.ini"
    SetProgramArguments({});     // and the window starts no server program
    SetRootFolder(Kit->Root());
  }
  void TearDown() override {
    SetRootFolder(String());
    InitializeComun({});
    FinalizeExcepciones();
  }
  static String NoticeOf(TCustomForm* Form) {
    auto* notice = dynamic_cast<TFormAvisos*>(Form);
    return notice ? notice->LblMensaje->GetCaption() : Form->GetName();
  }
  static TKitServer* Kit;
  TConsoleDriver Driver;
};
TKitServer* PrincipalTest::Kit = nullptr;

}  // namespace

TEST_F(PrincipalTest, FirstConnectionThroughTheLoginDialog) {
  TFormPrincipal* form = NewForm<TFormPrincipal>(nullptr);
  TScopeExit free([&] { FreeObject(form); });
  form->Show();
  EXPECT_EQ(form->GetCaption(), "Administrator of Zuv Brevanor 1.50 (disconnected)");
  EXPECT_EQ(form->ServerAddresses.AdminPort, Kit->AdminPort());
  std::vector<String> seen;
  TFormConexionServidor* login = nullptr;
  Driver.AnswerModals({[&](TCustomForm* Form) {
                         login = dynamic_cast<TFormConexionServidor*>(Form);
                         seen.push_back(Form->GetName());
                         return mrNone;
                       },
                       [&](TCustomForm* Form) {
                         seen.push_back(NoticeOf(Form));
                         TConsoleDriver::SaveScreenshot(Form, "first-run-notice");
                         // Connect once the notice is gone (the dialog is enabled again).
                         auto* timer = new TTimer(login);
                         timer->SetInterval(20);
                         timer->SetOnTimer([timer, &login](TObject*) {
                           if (!IsWindowEnabled(login->GetHandle())) return;
                           timer->SetEnabled(false);
                           TConsoleDriver::Click(login->BtnAceptar);
                         });
                         timer->SetEnabled(true);
                         return mrOk;
                       },
                       [&](TCustomForm* Form) {
                         seen.push_back(NoticeOf(Form));
                         if (login) login->SetModalResult(mrCancel);
                         return mrOk;
                       }});
  // The login dialog connects when its button is pressed after the notice.
  form->AccConectar->Execute();
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalTest, MenuConnectCommandOpensTheLoginDialog) {
  TFormPrincipal* form = NewForm<TFormPrincipal>(nullptr);
  TScopeExit free([&] { FreeObject(form); });
  form->Show();
  HMENU menu = GetMenu(form->GetHandle());
  ASSERT_NE(menu, nullptr);
  String shown;
  Driver.AnswerModals({[&](TCustomForm* Form) {
    shown = Form->GetName();
    return mrCancel;
  }});
  SendMessageA(form->GetHandle(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(GetSubMenu(menu, 0), 0), 0), 0);
  EXPECT_EQ(shown, "FormConexionServidor");
  EXPECT_FALSE(form->SesionAdmin->GetActive());
  EXPECT_EQ(form->GetCaption(), "Administrator of Zuv Brevanor 1.50 (disconnected)");
}

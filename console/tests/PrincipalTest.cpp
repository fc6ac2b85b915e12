#include "console/Principal.h"

#include <gtest/gtest.h>

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/Excepciones.h"
#include "console/Utilidades.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitServer.h"
#include "platform/gui/Application.h"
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

TEST_F(PrincipalTest, ServerIniIsCreatedOrReadAndTheWindowKeepsItsSize) {
  // A missing ini is written with empty addresses and the ports 12015 and 12016.
  const String ini = JoinPath(JoinPath(Kit->Root(), "DbServer"), "Rirada.ini");
  const String kept = ini + ".kept";
  ASSERT_TRUE(MoveFileA(ini.c_str(), kept.c_str()));
  TScopeExit back([&] {
    DeleteFileA(ini.c_str());
    MoveFileA(kept.c_str(), ini.c_str());
  });
  TFormPrincipal* form = NewForm<TFormPrincipal>(nullptr);
  TScopeExit free([&] { FreeObject(form); });
  EXPECT_EQ(form->ServerAddresses.DataPort, 12015);
  EXPECT_EQ(form->ServerAddresses.AdminPort, 12016);
  EXPECT_EQ(form->ServerAddresses.AdminAddress, "");
  EXPECT_TRUE(FileExistsQuiet(ini));
  EXPECT_EQ(form->Login.Port, 12016);

  form->Show();
  TConsoleDriver::SaveScreenshot(form, "main-window-disconnected");
  EXPECT_TRUE(form->AccConectar->GetEnabled());
  EXPECT_TRUE(form->AccConfigServidor->GetEnabled());
  EXPECT_FALSE(form->AccDesconectar->GetEnabled());
  EXPECT_FALSE(form->AccOpciones->GetEnabled());
  EXPECT_EQ(form->ConnectionLed(), 0);
  EXPECT_EQ(form->ServerLed(), 0);
  EXPECT_EQ(form->ImgLedConexion->GetHint(), "Not connected to the server");
  EXPECT_FALSE(form->PagesVisible());
  const Integer width = form->GetWidth(), height = form->GetHeight();
  RECT r{0, 0, 2000, 2000};
  SendMessageA(form->GetHandle(), WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
}

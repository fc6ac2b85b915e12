/*
 * Gives each test a fresh kit server and a console pointed at it, then logs the main window in and
 * out through its own actions. TearDown undoes this from the inside out: sessions and window are
 * freed while the kit still stands, and the kit goes last.
 */
#include "console/tests/MainWindowKitTest.h"

#include "console/Comun.h"
#include "console/Excepciones.h"
#include "console/Utilidades.h"
#include "console/tests/KitLogin.h"
#include "Application.h"

namespace console_test {

void TMainWindowKitTest::SetUp() {
  Kit = std::make_unique<TKitServer>();
  InstallExceptionHandler(false, nullptr);
  InitializeComun({"local"});  // the server's ini is "Rirada.ini"
  SetProgramArguments({});     // and the window starts no server program
  SetRootFolder(Kit->Root());
}

void TMainWindowKitTest::TearDown() {
  for (TZDBSession* client : Clients) FreeObject(client);
  if (Form) FreeObject(Form);
  SetRootFolder(String());
  InitializeComun({});
  FinalizeExcepciones();
  Kit.reset();
}

void TMainWindowKitTest::Connect(const String& User) {
  if (!Form) {
    Form = NewForm<TFormPrincipal>(nullptr);
    TConsoleDriver::Show(Form);
    Application->ProcessMessages();
  }
  Driver.AnswerModals(KitLoginSteps(Kit->AdminPort(), User));
  Form->AccConectar->Execute();
  // A fatal assertion leaves only this helper, not the test that called it; the steps after
  // Connect still run.
  ASSERT_TRUE(Form->SesionAdmin->GetActive());
}

void TMainWindowKitTest::Reconnect(const String& User) {
  Form->AccDesconectar->Execute();
  ASSERT_FALSE(Form->SesionAdmin->GetActive());
  Connect(User);
}

}  // namespace console_test

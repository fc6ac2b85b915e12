#include "console/Admin.h"

#include <windows.h>

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/ConsoleStartup.h"
#include "console/Principal.h"
#include "console/TablaIdioma.h"
#include "console/Utilidades.h"
#include "engine/components/ZDBEngine.h"
#include "Application.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Format.h"

namespace {
// The main window's class: its window class carries the name.
constexpr const char* MainWindowClass = "TFormPrincipal";
}  // namespace

Integer RunMainBlock(const std::function<void()>& CreateForms) {
  // Never closed: it marks the running program until the process ends.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, GetShortTitle().c_str());
  if (mutex == nullptr) return 0;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    ShowNotice(GetShortTitle(), "The program is already running.", mkWarning);
    // The copy that runs comes forward in place of this one.
    ActivateProgramWindow(MainWindowClass);
    return 0;
  }
  ResolveRootFolder();
  if (!OsDirectoryExists(GetRootFolder())) {
    ShowNotice(GetShortTitle(), Format("The following folder does not exist:\r\r%s", GetRootFolder().c_str()),
               mkWarning);
    return 0;
  }
  OsSetCurrentDirectory(GetRootFolder());
  CreateForms();
  return 0;
}

Integer RunAdmin(const std::vector<String>& Args) {
  GetEngine();
  DisableGhosting();
  InitializeComun(Args);
  std::unique_ptr<TTablaIdioma> table;
  const Integer failed = InitializeConsole([&]() -> TLanguageTable* {
    table = std::make_unique<TTablaIdioma>(GetExeFolder(), GetExeFileName(false) + "_eng");
    table->Open();
    return table.get();
  });
  if (failed != 0) return failed;
  const Integer code = RunMainBlock([] {
    Application->Initialize();
    TFormPrincipal* main = nullptr;
    Application->CreateForm(main);
    FormComun = NewForm<TFormComun>(Application);
    Application->Run();
    // Before the units shut down: the main window writes the connection settings as it goes.
    FreeObject(FormComun);
    FormComun = nullptr;
    FreeObject(main);
  });
  table.reset();
  FinalizeConsole();
  return code;
}

#include "console/ConsoleStartup.h"

#include <exception>

#include "console/Avisos.h"
#include "console/Excepciones.h"
#include "console/Utilidades.h"
#include "console/ehshelprouter.h"
#include "Application.h"
#include "SystemSeams.h"

Integer InitializeConsole(const std::function<TLanguageTable*()>& OpenLanguageTable) {
  TLanguageTable* table = nullptr;
  try {
    table = OpenLanguageTable();
  } catch (const std::exception& e) {
    // No handler exists yet: the program ends before any window.
    ShowMessage(e.what());
    return 1;
  }
  InitializeFormBase(table);
  InitializeExcepciones();
  // The console's own start-up writes the entry font again and switches the fonts on.
  EntryFont = MakeFontRecord("Arial", 8, TFontStyles{fsBold}, clBlack, DEFAULT_CHARSET);
  FontSwitch = true;
  InitializeAvisos();
  InitializeUtilidades();
  RegisterHelpFront();
  return 0;
}

void FinalizeConsole() {
  UnregisterHelpFront();
  FinalizeUtilidades();
  FinalizeAvisos();
  FinalizeExcepciones();
  FinalizeFormBase();
}

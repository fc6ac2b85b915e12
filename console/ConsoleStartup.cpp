#include "console/ConsoleStartup.h"

#include <exception>

#include "console/Avisos.h"
#include "console/CryptoTwofish.h"
#include "console/Excepciones.h"
#include "console/FileWipe.h"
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
  // The cipher and wipe units speak through the message dialog from here on.
  auto notice = [](const String& Title, const String& Text, Integer Kind) {
    ShowNotice(Title, Text, static_cast<Byte>(Kind));
  };
  SetCipherNoticeHook(notice);
  SetFileWipeNotice(notice);
  RegisterHelpFront();
  return 0;
}

void FinalizeConsole() {
  UnregisterHelpFront();
  SetFileWipeNotice(nullptr);
  SetCipherNoticeHook(nullptr);
  FinalizeUtilidades();
  FinalizeAvisos();
  FinalizeExcepciones();
  FinalizeFormBase();
}

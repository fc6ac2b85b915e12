#include "console/ehshhapi.h"

namespace {

HMODULE gLibrary = nullptr;
HMODULE gPageEngine = nullptr;
THtmlHelpAProc gEntry = nullptr;

struct UnitEnd {
  ~UnitEnd() { UnloadHtmlHelp(); }
} unitEnd;

}  // namespace

bool LoadHtmlHelp() {
  if (gEntry) return true;
  if (ConsoleSeams().HtmlHelpLoader) {
    gEntry = ConsoleSeams().HtmlHelpLoader();
    return gEntry != nullptr;
  }
  // The viewer shows its pages through the system's HTML engine; without it (a Wine with no
  // HTML engine) it would open an empty window, so the viewer counts as missing.
  gPageEngine = LoadLibraryA("MSHTML.DLL");
  if (!gPageEngine) return false;
  gLibrary = LoadLibraryA("HHCTRL.OCX");
  if (!gLibrary) {
    UnloadHtmlHelp();
    return false;
  }
  gEntry = reinterpret_cast<THtmlHelpAProc>(reinterpret_cast<void*>(GetProcAddress(gLibrary, "HtmlHelpA")));
  if (!gEntry) UnloadHtmlHelp();
  return gEntry != nullptr;
}

bool IsHtmlHelpLoaded() { return gEntry != nullptr; }

void UnloadHtmlHelp() {
  gEntry = nullptr;
  if (gLibrary) FreeLibrary(gLibrary);
  gLibrary = nullptr;
  if (gPageEngine) FreeLibrary(gPageEngine);
  gPageEngine = nullptr;
}

THtmlHelpAProc HtmlHelpEntry() { return gEntry; }

#include "console/ehshhapi.h"

namespace {

HMODULE gLibrary = nullptr;
THtmlHelpAProc gEntry = nullptr;
THtmlHelpLoader gLoader;

struct UnitEnd {
  ~UnitEnd() { UnloadHtmlHelp(); }
} unitEnd;

}  // namespace

bool LoadHtmlHelp() {
  if (gEntry) return true;
  if (gLoader) {
    gEntry = gLoader();
    return gEntry != nullptr;
  }
  gLibrary = LoadLibraryA("HHCTRL.OCX");
  if (!gLibrary) return false;
  gEntry = reinterpret_cast<THtmlHelpAProc>(reinterpret_cast<void*>(GetProcAddress(gLibrary, "HtmlHelpA")));
  if (!gEntry) UnloadHtmlHelp();
  return gEntry != nullptr;
}

bool IsHtmlHelpLoaded() { return gEntry != nullptr; }

void UnloadHtmlHelp() {
  gEntry = nullptr;
  if (gLibrary) FreeLibrary(gLibrary);
  gLibrary = nullptr;
}

THtmlHelpAProc HtmlHelpEntry() { return gEntry; }

void SetHtmlHelpLoader(THtmlHelpLoader Loader) {
  UnloadHtmlHelp();
  gLoader = std::move(Loader);
}

/*
 * Sends each seam call to its hook when one is set; otherwise the entry lookup falls back to the
 * base class, the popup answers false and the rest do nothing. The setters go through UITestSeams,
 * whose first call creates and installs the one shared object.
 */
#include "ui/foundation/testsupport/uiTestSeams.h"

FARPROC TuiTestSeams::GdiPlusEntry(HMODULE Library, const char* Name) {
  return GdiPlusEntryLookup ? GdiPlusEntryLookup(Library, Name) : TuiSeams::GdiPlusEntry(Library, Name);
}

void TuiTestSeams::CheckSynchronize() {
  if (CheckSynchronizeProc) CheckSynchronizeProc();
}

bool TuiTestSeams::ShowPopupMenu(TComponent* PopupMenu, const TPoint& P) {
  // Tested first because calling an empty std::function throws.
  return PopupHandler && PopupHandler(PopupMenu, P);
}

void TuiTestSeams::DesignerModified(TComponent* Root) {
  if (DesignerModifiedHook) DesignerModifiedHook(Root);
}

TuiTestSeams& UITestSeams() {
  // Never destroyed: windows may still be served while the program shuts down.
  static TuiTestSeams* seams = [] {
    auto* made = new TuiTestSeams;
    SetUISeams(made);
    return made;
  }();
  return *seams;
}

void SetGdiPlusEntryLookup(TGdiPlusEntryLookup Lookup) { UITestSeams().GdiPlusEntryLookup = std::move(Lookup); }
void SetCheckSynchronizeProc(std::function<void()> Proc) { UITestSeams().CheckSynchronizeProc = std::move(Proc); }
void SetDesignerModifiedHook(TuiDesignerModifiedHook Hook) { UITestSeams().DesignerModifiedHook = std::move(Hook); }

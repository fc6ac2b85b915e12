#pragma once
// The test programs' stand-in for the foundation's seams: hooks for the
// imaging library's entry lookup, the synchronised calls, a control's popup
// menu and the designer. Unset, each answers as the program would. The
// first setter puts it in force for the rest of the program.
#include <functional>

#include "uiSeams.h"

using TGdiPlusEntryLookup = std::function<FARPROC(HMODULE Library, const char* Name)>;
using TuiPopupHandler = std::function<bool(TComponent* PopupMenu, const TPoint& P)>;
using TuiDesignerModifiedHook = std::function<void(TComponent* Root)>;

class TuiTestSeams : public TuiSeams {
 public:
  TGdiPlusEntryLookup GdiPlusEntryLookup;
  std::function<void()> CheckSynchronizeProc;
  TuiPopupHandler PopupHandler;
  TuiDesignerModifiedHook DesignerModifiedHook;

  FARPROC GdiPlusEntry(HMODULE Library, const char* Name) override;
  void CheckSynchronize() override;
  bool ShowPopupMenu(TComponent* PopupMenu, const TPoint& P) override;
  void DesignerModified(TComponent* Root) override;
};

// The test program's stand-in, in force from the first call on.
TuiTestSeams& UITestSeams();

// How the next load of the imaging library finds an entry (empty: the system's way).
void SetGdiPlusEntryLookup(TGdiPlusEntryLookup Lookup);
// What the system controller's wake-up message runs.
void SetCheckSynchronizeProc(std::function<void()> Proc);
// Told when a component at design time changed.
void SetDesignerModifiedHook(TuiDesignerModifiedHook Hook);

#pragma once
// What the UI foundation asks of the program and the system where a test
// must answer instead: the imaging library's entry points, the queue of
// synchronised calls, a control's popup menu, a designer told of a change.
// The program's own answers unless a test puts a stand-in in force
// (ui/foundation/testsupport).
#include <windows.h>

#include "platform/rtl/Classes.h"
#include "platform/rtl/GeometryTypes.h"

class TuiSeams {
 public:
  virtual ~TuiSeams() = default;
  // An entry point of the imaging library (GetProcAddress).
  virtual FARPROC GdiPlusEntry(HMODULE Library, const char* Name);
  // Runs the synchronised calls when the system controller is woken; this
  // system queues none.
  virtual void CheckSynchronize() {}
  // Shows a control's popup menu at P (screen) in the control's stead;
  // false lets the control show it.
  virtual bool ShowPopupMenu(TComponent* PopupMenu, const TPoint& P) { return false; }
  // The designer of Root is told of a change; there is none at run time.
  virtual void DesignerModified(TComponent* Root) {}
};

// The seams in force: the program's own unless a stand-in was put in.
TuiSeams& UISeams();
// Puts Seams in force (nullptr: the program's own again); answers the previous one.
TuiSeams* SetUISeams(TuiSeams* Seams);

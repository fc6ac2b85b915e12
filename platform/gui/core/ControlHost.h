#pragma once
// What a control asks of the program around it: the application answers
// (installed as it starts), so the controls need not know it.
#include <windows.h>

#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"

class TObject;
class TComponent;
class TControl;
class TPopupMenu;

class IControlHost {
 public:
  // Reports the exception being handled, raised by a handler of Sender.
  virtual void HandleException(TObject* Sender) = 0;
  // Control is going away: nothing may keep it.
  virtual void ControlDestroyed(TControl* Control) = 0;
  // The screen's cursor, which overrides the controls' own unless it is the
  // default (0), and the handle of a cursor.
  virtual SmallInt ScreenCursor() = 0;
  virtual HCURSOR CursorHandle(SmallInt Cursor) = 0;
  // Pixels the mouse must move before a pending drag starts.
  virtual Integer DragThreshold() = 0;
  // Component as a popup menu; nullptr when it is none.
  virtual TPopupMenu* PopupMenuOf(TComponent* Component) = 0;
  // Shows Control's popup menu at Pos (screen; -1, -1 from the keyboard:
  // at the control); false when it has none that pops up by itself.
  virtual bool PopupContextMenu(TControl* Control, TPoint Pos) = 0;

 protected:
  ~IControlHost() = default;
};

// The host in force; nullptr while none is installed.
IControlHost* ControlHost();
void SetControlHost(IControlHost* Host);

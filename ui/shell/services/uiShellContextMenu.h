#pragma once
// The shell's context menu for items of one folder.
#include <functional>

#include "platform/rtl/Lists.h"
#include "uiPopupWindows.h"
#include "uiShellTypes.h"

// Passes the owner-drawn menu messages to the shell's menu while it shows.
class TuiContextMenuMessageWindow : public TuiMessageWindow {
 public:
  explicit TuiContextMenuMessageWindow(IContextMenu2* AContextMenu);

 protected:
  void WndProc(TMessage& Message) override;

 private:
  TuiComPtr<IContextMenu2> FContextMenu;
};

// Lists: relative item id lists of ParentFolder (the caller keeps them).
void ShowShellContextMenu(HWND Window, IShellFolder* ParentFolder, const TList& Lists, const TPoint& ScreenPoint);

namespace detail {
// Called with the built menu and the window that owns it just before the
// menu is tracked.
using TContextMenuTrackObserver = std::function<void(HMENU Menu, HWND Owner)>;
void SetContextMenuTrackObserver(TContextMenuTrackObserver Observer);
}  // namespace detail

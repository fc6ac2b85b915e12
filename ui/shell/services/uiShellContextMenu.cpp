/*
 * Shows the shell's own menu for items of a folder and runs the chosen command. The folder
 * supplies the context menu object, which fills an empty popup menu. If that object also offers
 * IContextMenu2, a temporary message window owns the popup and forwards the menu messages to it;
 * otherwise the caller's window is the owner.
 */
#include "uiShellContextMenu.h"

#include "uiShellCommon.h"
#include "uiShellItemIdLists.h"

namespace {
detail::TContextMenuTrackObserver& TrackObserver() {
  static detail::TContextMenuTrackObserver observer;
  return observer;
}
}  // namespace

void detail::SetContextMenuTrackObserver(TContextMenuTrackObserver Observer) { TrackObserver() = std::move(Observer); }

TuiContextMenuMessageWindow::TuiContextMenuMessageWindow(IContextMenu2* AContextMenu)
    : FContextMenu(TuiComPtr<IContextMenu2>::Share(AContextMenu)) {}

void TuiContextMenuMessageWindow::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_INITMENUPOPUP:
      FContextMenu->HandleMenuMsg(Message.Msg, Message.WParam, Message.LParam);
      // The results follow the Windows rules: 0 for a handled WM_INITMENUPOPUP, TRUE for the two
      // owner-draw messages below.
      Message.Result = 0;
      return;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      FContextMenu->HandleMenuMsg(Message.Msg, Message.WParam, Message.LParam);
      Message.Result = 1;
      return;
    default:
      TuiMessageWindow::WndProc(Message);
  }
}

void ShowShellContextMenu(HWND Window, IShellFolder* ParentFolder, const TList& Lists, const TPoint& ScreenPoint) {
  if (!ParentFolder || Lists.GetCount() == 0) return;
  struct TArrayHolder {
    PCItemIDList* Array;
    // Frees the pointer array only; the id lists in it stay the caller's.
    ~TArrayHolder() { GetShellMalloc()->Free(Array); }
  } array{ItemIdListArray(Lists)};

  TuiComPtr<IContextMenu> contextMenu;
  if (FAILED(ParentFolder->GetUIObjectOf(Window, static_cast<UINT>(Lists.GetCount()), array.Array, IID_IContextMenu,
                                         nullptr, contextMenu.PutVoid())) ||
      !contextMenu)
    return;

  struct TMenuHolder {
    HMENU Menu;
    // Locals go in reverse order, so the message window and then the menu are destroyed before
    // contextMenu is released.
    ~TMenuHolder() { DestroyMenu(Menu); }
  } menu{CreatePopupMenu()};
  // Ids start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when nothing was chosen.
  if (!menu.Menu || FAILED(contextMenu->QueryContextMenu(menu.Menu, 0, 1, 0x7FFF, CMF_NORMAL))) return;

  std::unique_ptr<TuiContextMenuMessageWindow> messageWindow;
  TuiComPtr<IContextMenu2> contextMenu2;
  if (SUCCEEDED(contextMenu->QueryInterface(IID_IContextMenu2, contextMenu2.PutVoid())) && contextMenu2)
    messageWindow = std::make_unique<TuiContextMenuMessageWindow>(contextMenu2.Get());

  const HWND owner = messageWindow ? messageWindow->GetHandle() : Window;
  if (TrackObserver()) TrackObserver()(menu.Menu, owner);
  const UINT command = static_cast<UINT>(TrackPopupMenu(menu.Menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, ScreenPoint.X,
                                                        ScreenPoint.Y, 0, owner, nullptr));
  if (command != 0) {
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = 0;
    info.hwnd = Window;
    // The verb is the offset from the first id, which was 1: a returned id of 3 runs command 2.
    info.lpVerb = MAKEINTRESOURCEA(command - 1);
    info.nShow = SW_SHOWNORMAL;
    contextMenu->InvokeCommand(&info);
  }
}

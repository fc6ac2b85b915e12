/*
 * Builds a window's menu bar from the item tree, rebuilding it whole, and passes command numbers
 * back to the items.
 */
#include "MainMenu.h"

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {}

TMainMenu::~TMainMenu() {
  if (FWindow && IsWindow(FWindow) && GetMenu(FWindow) == FHandle) SetMenu(FWindow, nullptr);
  if (FHandle) DestroyMenu(FHandle);
  FreeObject(FItems);
}

void TMainMenu::AttachTo(HWND Window) {
  FWindow = Window;
  Rebuild();
}

void TMainMenu::Rebuild() {
  HMENU old = FHandle;
  FHandle = CreateMenu();
  UINT next = 1;
  FItems->AppendTo(FHandle, next);
  if (FWindow && IsWindow(FWindow)) {
    SetMenu(FWindow, FHandle);
    DrawMenuBar(FWindow);
  }
  // The old menu goes last: by now the window shows the new one, so it does not hold a destroyed
  // handle.
  if (old) DestroyMenu(old);
}

bool TMainMenu::DispatchCommand(UINT Command) {
  TMenuItem* item = FItems->FindCommand(Command);
  if (item == nullptr || !item->Enabled) return false;
  item->Click();
  return true;
}

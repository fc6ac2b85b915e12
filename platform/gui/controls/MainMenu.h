#pragma once
// A form's menu bar: the items of Items as the window's menu, rebuilt when an
// item changes; WM_COMMAND of the form runs the chosen item.
#include "Menus.h"

class TMainMenu : public TComponent {
 public:
  explicit TMainMenu(TComponent* AOwner);
  ~TMainMenu() override;

  TMenuItem* GetItems() const { return FItems; }
  // Makes the menu bar of Window (again, after a change of the items).
  void AttachTo(HWND Window);
  void Rebuild();
  // A menu command of the window; true when one of the items ran.
  bool DispatchCommand(UINT Command);
  HMENU GetHandle() const { return FHandle; }

 private:
  TMenuItem* FItems;
  HMENU FHandle = nullptr;
  HWND FWindow = nullptr;
};

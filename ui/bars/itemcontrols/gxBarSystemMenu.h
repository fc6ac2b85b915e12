#pragma once
// The system menu of a maximised MDI child on the main menu bar: a sub-item
// rebuilt from the child's own system menu each time it opens, and its
// control, which shows the child's small icon.
#include <windows.h>

#include <vector>

#include "gxBarSubItemControl.h"
#include "gxBarSubItems.h"

class TSystemMenuSubItem : public TCustomgxBarSubItem {
  RTL_CLASS(TSystemMenuSubItem, TCustomgxBarSubItem)

 public:
  using TCustomgxBarSubItem::TCustomgxBarSubItem;
  ~TSystemMenuSubItem() override;

  HWND GetChild() const { return FChild; }
  void SetChild(HWND Value) { FChild = Value; }

  // Rebuilds the entries, then opens.
  void DoClick() override;
  // Frees the entries made before and makes them again from the child's
  // system menu.
  void Rebuild();
  // Fills SubItem's links from Menu: sub-menus become sub-items, the other
  // entries buttons that send WM_SYSCOMMAND with their id to the child; a
  // separator begins the next entry's group.
  void BuildFromMenu(TCustomgxBarSubItem* SubItem, HMENU Menu);
  Integer BuiltItemCount() const { return static_cast<Integer>(FBuilt.size()); }

 protected:
  // An entry freed by its owner leaves the list.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void Keep(TgxBarItem* Item);
  void FreeBuiltItems();
  HWND FChild = nullptr;
  // The entries this item made, in making order.
  std::vector<TgxBarItem*> FBuilt;
};

class TSystemMenuSubItemControl : public TgxBarSubItemControl {
  RTL_CLASS(TSystemMenuSubItemControl, TgxBarSubItemControl)

 public:
  HWND GetChild() const;
  // The bar's background and the child's small icon over the rectangle.
  void Draw(const TRect& R, Integer Orientation) override;
  Integer CalcHeight() override { return GetSystemMetrics(SM_CYSMICON); }
  Integer GetCalculatedWidth() override { return GetSystemMetrics(SM_CXSMICON); }
  Integer CalcVerticalExtent() override { return GetSystemMetrics(SM_CYSMICON); }
  Integer CalcHorizontalExtent() override { return GetSystemMetrics(SM_CXSMICON); }
  bool CanCustomize() override { return false; }
  // Not while customizing or designing.
  bool AcceptsMouseByState() override;
  bool HandlesDoubleClick() override { return true; }
  // Closes the bar's open menus and sends the system menu's default command.
  void DoubleClick() override;
  void CalcDrawParams(bool Full) override;
};

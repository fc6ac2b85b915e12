#pragma once
// The control of sub-items: a button-like control whose drop-down is the
// sub-item's own menu window. It opens beside itself in menus and below
// itself on toolbars, and fires the sub-item's OnPopup, OnClick and
// OnCloseUp.
#include "gxBarButtonControls.h"

class TCustomgxBarSubItem;
class TgxBarSubMenuControl;

class TgxBarSubItemControl : public TgxBarButtonLikeControl {
  RTL_CLASS(TgxBarSubItemControl, TgxBarButtonLikeControl)

 public:
  ~TgxBarSubItemControl() override;

  // ---- new virtual operations
  // The sub-item's links make their menu window.
  virtual void CreateSubMenu();
  virtual void PrepareSubMenu();
  // In a menu beside the control (OwnerWidth), on a toolbar below it
  // (OwnerHeight), on a vertical toolbar beside it; in screen coordinates.
  virtual void GetSubMenuPosition(TPoint& P, Integer& OwnerWidth, Integer& OwnerHeight);
  virtual bool IsSubMenuAvailable() { return true; }

  TCustomgxBarSubItem* SubItem() const;
  // The sub-item's menu window; nil while closed.
  TgxBarSubMenuControl* SubMenu() const;
  // On a toolbar of a bar.
  bool IsSubMenuOpenOnHover();

  // ---- overrides
  bool IsDroppedDown() override;
  TCustomgxBarControl* GetDropDownBarControl() override;
  TCustomgxBarControl* GetSubMenuControl() override { return GetDropDownBarControl(); }
  bool AcceptsMouseByKind() override { return false; }
  bool ClosesMenuOnClick() override { return false; }
  bool HasDropDown() override { return true; }
  bool HasSubMenu() override { return true; }
  bool CanDropDown() override;
  void Activate(bool Immediate, bool ByMouse) override;
  void Deactivate(bool Immediate) override;
  bool IsDropDownKey(Word Key) override;
  TgxBarItemViewLevels GetPossibleViewLevels() override;
  bool HandlesDoubleClick() override;
  TgxBarViewStructure GetDefaultViewStructure() override;
  void CalcDrawParams(bool Full) override;
  bool IsCaptionShadowAllowed() override;
  bool IsCaptionSelected() override;
  // A second click on an open menu closes it in the standard style.
  void DoDropDown(bool ByMouse, bool Flag) override;
  void EnterButtonDownMode(bool ByMouse) override;
  void OpenDropDown(bool ByMouse) override;
  void CloseDropDown(bool Flag) override;
};

#pragma once
// Three specialised item controls: the control of list, container and
// extra-pane list items, whose menu is filled from the item's data at every
// opening; the control of large buttons with their fixed sizes, hot glyphs
// and gray glyphs; and the control of the application menu button.
#include "gxBarButtonControls.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubMenu.h"

class TCustomgxBarContainerItem;
class TgxBarLargeButton;

// The menu of a container item: never customizing, whatever the manager.
class TContainerItemSubMenuControl : public TgxBarSubMenuControl {
 public:
  TContainerItemSubMenuControl(TComponent* AOwner, TCustomgxBarContainerItem* AItem)
      : TgxBarSubMenuControl(AOwner), FItem(AItem) {}
  bool IsCustomizing() override { return false; }
  TCustomgxBarContainerItem* GetContainerItem() const { return FItem; }

 private:
  TCustomgxBarContainerItem* FItem;
};

class TgxBarContainerItemControl : public TgxBarSubItemControl {
  RTL_CLASS(TgxBarContainerItemControl, TgxBarSubItemControl)

 public:
  TCustomgxBarContainerItem* ContainerItem() const;
  // Outside toolbars "(" + caption + ")" for the items whose first
  // expanded link starts a group.
  String GetCaption();

  bool HasSubMenu() override;
  void CreateSubMenu() override;
  bool IsSubMenuAvailable() override;
  bool IsDrawnSelected() override;
  void CalcDrawParams(bool Full) override;
  Integer CalcDefaultWidth() override;
  // In a menu only the caption area, in the menu's style.
  void Draw(const TRect& R, Integer Orientation) override;
};

class TgxBarLargeButtonControl : public TgxBarButtonControl {
  RTL_CLASS(TgxBarLargeButtonControl, TgxBarButtonControl)

 public:
  TgxBarLargeButton* LargeButton() const;

  TgxBarItemViewLevels GetPossibleViewLevels() override;
  // Large everywhere but in menus.
  Integer GetGlyphSizeKind() override;
  TgxBarViewStructure GetDefaultViewStructure() override;
  TgxBarPaintStyle AdjustPaintStyle(TgxBarPaintStyle Value) override { return psCaption; }
  TgxBarGlyphLayout GetGlyphLayout() override;
  Integer CalcHorizontalExtent() override;
  Integer CalcVerticalExtent() override;
  // Gray until hot, when AutoGrayScale.
  bool DrawsGrayScale() override;
  Integer GetArrowWidth() override;
  void LargeGlyphChanged() override;
  // In the large size the hot source first while hot, else the large one.
  bool GetGlyphSource(Integer ViewSize, Integer& Index, TCustomImageList*& List, TBitmap*& Bitmap) override;
};

class TgxBarApplicationMenuButtonControl : public TgxBarButtonLikeControl {
  RTL_CLASS(TgxBarApplicationMenuButtonControl, TgxBarButtonLikeControl)

 public:
  TgxBarViewStructure GetDefaultViewStructure() override;
  Integer CalcHorizontalExtent() override;
  // A row of buttons below the application menu's items, not menu entries.
  Integer GetParentOrientation() override { return 0; }
  // Its menu window is the application menu's (opened there).
  void OpenDropDown(bool ByMouse) override {}
  // As a button, then the look's own part of an application-menu button.
  void Draw(const TRect& R, Integer Orientation) override;
  // These repaint the whole bar instead of rebuilding it.
  void CaptionChanged() override;
  void GlyphChanged() override;
  void WidthChanged() override;
  void RebuildParent() override;
};

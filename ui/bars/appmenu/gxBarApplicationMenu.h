#pragma once
// The application menu's window: a menu with an extra pane on its right (a
// toolbar docked in a site of its own, showing the owner's entries) and a
// row of buttons along its bottom. Its owner component is not part of this
// library: whoever opens the window supplies an owner with the buttons, the
// pane's settings and entries, and the object key tips are reached from.
#include <memory>
#include <vector>

#include "gxBarAccessibility.h"
#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarExtraPane.h"
#include "gxBarItemLinks.h"
#include "gxBarSubMenu.h"
#include "platform/rtl/Collections.h"
#include "uiObjectLinks.h"

class TgxBar;
class TgxBarApplicationMenuButtons;
class TgxBarExtraPaneEntry;
class TgxBarExtraPaneListItem;

// ---------------------------------------------------------------- buttons

// The item the menu shows for a button: never visible elsewhere.
class TgxBarApplicationMenuButton : public TCollectionItem {
  RTL_CLASS(TgxBarApplicationMenuButton, TCollectionItem)

 public:
  explicit TgxBarApplicationMenuButton(TCollection* Collection);
  ~TgxBarApplicationMenuButton() override;
  void Assign(TPersistent* Source) override;

  TgxBarButton* GetItem() const { return FItem; }
  // Copies the button's look into the internal item; nil resets it.
  void SetItem(TgxBarButton* Value);
  // Kept by the internal item, which measures itself by it.
  Integer GetWidth() const;
  void SetWidth(Integer Value);
  TgxBarApplicationMenuButtonItem* GetInternalItem() const { return FInternalItem; }

 private:
  void CopyItem();
  TgxBarButton* FItem = nullptr;
  TgxBarApplicationMenuButtonItem* FInternalItem = nullptr;
  std::unique_ptr<TuiFreeNotificator> FWatch;
};

class TgxBarApplicationMenuButtons : public TOwnedCollection {
  RTL_CLASS(TgxBarApplicationMenuButtons, TOwnedCollection)

 public:
  // The owner's component owner owns the internal items.
  TgxBarApplicationMenuButtons(TPersistent* AOwner, TComponent* AItemsOwner);
  TgxBarApplicationMenuButton* Add() { return static_cast<TgxBarApplicationMenuButton*>(TCollection::Add()); }
  TgxBarApplicationMenuButton* GetButton(Integer Index) const {
    return static_cast<TgxBarApplicationMenuButton*>(GetItem(Index));
  }
  TComponent* GetItemsOwner() const { return FItemsOwner; }

 private:
  TComponent* FItemsOwner;
};

class TgxBarApplicationMenuButtonItemLinks : public TgxBarItemLinks {
 public:
  using TgxBarItemLinks::TgxBarItemLinks;
};

// ---------------------------------------------------------------- the owner

// The object key tips of the menu are reached from.
struct IgxBarApplicationMenuKeyTips : public virtual IInterface {
  static constexpr TGUID IID = {0x6411B5B8, 0xFFF8, 0x42BD, {0x8F, 0xD4, 0x0B, 0x53, 0x15, 0x1C, 0x97, 0xDC}};
  virtual TgxBarAccessibilityHelper* GetKeyTipParentHelper() = 0;

 protected:
  ~IgxBarApplicationMenuKeyTips() = default;
};

// What the window needs of the owner of its links.
struct IgxBarApplicationMenuOwner : public virtual IInterface {
  virtual TgxBarApplicationMenuButtons* GetButtons() = 0;
  // In units of the painter's default text size; 0 uses the ratio.
  virtual Integer GetExtraPaneWidth() = 0;
  virtual double GetExtraPaneWidthRatio() = 0;
  // Each entry becomes a line of the pane's list item, as its object.
  virtual const std::vector<TgxBarExtraPaneEntry*>& GetExtraPaneEntries() = 0;
  virtual TgxBarExtraPaneListItem* GetExtraPaneItem() = 0;
  virtual IgxBarApplicationMenuKeyTips* GetKeyTips() = 0;

 protected:
  ~IgxBarApplicationMenuOwner() = default;
};

// ---------------------------------------------------------------- layout rules

// The window width for a menu width (0 counts as 100) and the pane's width,
// scaled by the menu's text size over the painter's default when given.
Integer CalcApplicationMenuWidth(Integer MenuWidth, Integer PaneWidth, double PaneRatio, Integer TextSize,
                                 Integer DefaultTextSize, bool Customizing, Integer& ExtraPaneWidth);
// The buttons' row: from the items' bottom to the content's bottom, its top
// 4 lower, its right 1 further and its bottom 1 higher.
TRect CalcApplicationMenuButtonsRect(const TRect& ItemsRect, const TRect& ContentRect);
// The buttons left to right 6 apart, those that do not fit left empty, the
// rest moved to end at the right edge.
std::vector<TRect> LayoutApplicationMenuButtons(const TRect& Row, const std::vector<Integer>& Widths);

// ---------------------------------------------------------------- the window

class TgxBarApplicationMenuControl : public TgxBarSubMenuControl {
  RTL_CLASS(TgxBarApplicationMenuControl, TgxBarSubMenuControl)

 public:
  // Owner is the menu's owner; the links' owner (AssignItemLinks) must give
  // IgxBarApplicationMenuOwner.
  TgxBarApplicationMenuControl(TComponent* AOwner, IgxBarApplicationMenuOwner* AMenuOwner);
  ~TgxBarApplicationMenuControl() override;

  Word GetBehaviorFlags() override { return 158; }
  TSize CalcSize() override;
  void CalcItemsRect() override;
  void LayoutLinks(Integer Kind, Integer FirstIndex) override;
  TRect GetContentOffsets() override;
  void ShowWindowAnimated() override;
  // The pane's rectangle on screen: menus opened from here cover it.
  TRect GetOwnerArea() override;
  TgxBarItemLink* FindAcceleratorLink(Word Key, TShiftState Shift, TgxBarItemLink* Start) override;
  void ActivateByAccelerator(TgxBarItemControl* AControl, bool Several) override;
  // The buttons are never scrolled into view.
  void MakeControlVisible(TgxBarItemControl* AControl) override;
  bool HasLinkWithControl(TgxBarItemControl* AControl) const override;
  void AssignItemLinks(TgxBarItemLinks* ALinks) override;
  void DrawBorder(HDC DC, const TRect& R) override;
  // After the menu's own: the background around the items and the pane.
  void DrawItems(HDC DC) override;
  void DrawBackground(HDC DC, const TRect& R, bool WithSizeGrip, Integer Limit, bool Extra) override;
  TCustomgxBarControlViewInfo* CreateViewInfo() override;
  virtual const TMetaClass* GetExtraPaneDockControlClass() { return TgxBarExtraPaneDockControl::StaticClass(); }

  TgxBar* GetExtraPaneBar() const { return FExtraPaneBar; }
  TgxBarExtraPaneDockControl* GetExtraPaneDockControl() const { return FExtraPaneDock; }
  TgxBarApplicationMenuButtonItemLinks* GetButtonLinks() const { return FButtonLinks.get(); }
  IgxBarApplicationMenuOwner* GetMenuOwner() const { return FMenuOwner; }
  const TRect& GetButtonsRect() const { return FButtonsRect; }
  const TRect& GetExtraPaneRect() const { return FExtraPaneRect; }
  Integer GetExtraPaneWidth() const { return FExtraPaneWidth; }
  // The button links' own places (empty for those that do not fit).
  const std::vector<TRect>& GetButtonRects() const { return FButtonRects; }
  // The union of the items, the pane and the owner band (the part the
  // background around them leaves out).
  TRect GetInnerRect();
  // The client less the painter's content margins.
  TRect GetContentRect();
  // Refills the button links from the owner's buttons.
  void FillButtonLinks();
  // The source link of every copy the accelerator search runs over.
  std::vector<TgxBarItemLink*> TotalLinks();

 private:
  IgxBarApplicationMenuOwner* FMenuOwner;
  TgxBar* FExtraPaneBar = nullptr;
  TgxBarExtraPaneDockControl* FExtraPaneDock = nullptr;
  std::unique_ptr<TgxBarApplicationMenuButtonItemLinks> FButtonLinks;
  TRect FButtonsRect{};
  TRect FExtraPaneRect{};
  Integer FExtraPaneWidth = 0;
  std::vector<TRect> FButtonRects;
  // Drawn over the menu's background, clipped to the content.
  void DrawAppMenuBackground(HDC DC);
  // Places and shows the pane's site on the pane's rectangle.
  void ShowExtraPane();
};

// Adds the visible buttons that have a place to the menu's view info.
class TgxBarApplicationMenuControlViewInfo : public TgxBarSubMenuControlViewInfo {
 public:
  using TgxBarSubMenuControlViewInfo::TgxBarSubMenuControlViewInfo;
  void Calculate() override;
};

// ---------------------------------------------------------------- accessibility

class TgxBarApplicationMenuControlAccessibilityHelper : public TgxBarSubMenuControlAccessibilityHelper {
 public:
  using TgxBarSubMenuControlAccessibilityHelper::TgxBarSubMenuControlAccessibilityHelper;
  TgxBarApplicationMenuControl* AppMenu() const;
  TuiAccessibilityHelper* GetChildHelper(Integer Index) override;
  Integer GetChildHelperCount() override;
  TgxBarAccessibilityHelper* GetKeyTipParent() override;
  TgxBarItemLink* GetAdjacentLink(TgxBarItemLink* Link, bool Forward) override;
  // Buttons show theirs below their bottom centre.
  void GetItemKeyTipPosition(TgxBarItemControl* Control, TPoint& P, Byte& VertAlign, Byte& HorzAlign) override;
  // Up and Down in the pane by the group rule, Left and Right to the
  // nearest object.
  TgxBarAccessibilityHelper* GetItemNeighbour(TgxBarItemControl* Control, Integer Direction) override;
  // Group rule over the menu's own links, the pane's (with more than one
  // fitting link) and the buttons.
  TgxBarItemLink* NextInGroups(TgxBarItemLinks* Links, TgxBarItemLink* Link, bool Backward, Integer First);
};

#pragma once
// The application menu's extra pane: a dock site inside the menu window
// holding one hidden toolbar, whose window lists the owner's entries one
// per row and hands the menu's own business (keys, focus, painter) back to
// the menu.
#include <utility>
#include <vector>

#include "gxBarAccessibility.h"
#include "gxBarControlToolbar.h"
#include "gxBarDockSites.h"

class TgxBarItemLink;

class TgxBarExtraPaneDockControl : public TgxBarDockControl {
  RTL_CLASS(TgxBarExtraPaneDockControl, TgxBarDockControl)

 public:
  explicit TgxBarExtraPaneDockControl(TComponent* AOwner);
  // The pane's window takes the whole client area.
  void CalcRowLayout(Integer RowIndex, Integer Length) override;
  // The menu places the site; it never sizes itself to its rows.
  void AdjustThickness() override {}
  const TMetaClass* GetBarControlClass() override;
  // The application menu window that holds the site.
  TCustomgxBarControl* GetMenuWindow() const { return FMenuWindow; }
  void SetMenuWindow(TCustomgxBarControl* Value) { FMenuWindow = Value; }

 private:
  TCustomgxBarControl* FMenuWindow = nullptr;
};

class TgxBarExtraPaneControlViewInfo : public TgxBarControlViewInfo {
 public:
  using TgxBarControlViewInfo::TgxBarControlViewInfo;
  // A group's separator runs across the item, right above it.
  void Calculate() override;
};

class TgxBarExtraPaneControl : public TgxBarControl {
  RTL_CLASS(TgxBarExtraPaneControl, TgxBarControl)

 public:
  explicit TgxBarExtraPaneControl(TComponent* AOwner);
  ~TgxBarExtraPaneControl() override;
  // The menu window whose pane this is (nil once it went).
  TCustomgxBarControl* GetMenuWindow() const;
  bool GetControlsCreated() const { return FControlsCreated; }

  // ---- handed to the menu
  bool ContextPopupOnDown(bool ButtonDown) override;
  void DoKillFocus() override;
  TgxBarItemLink* FindAcceleratorTarget(Word Key, TShiftState Shift, bool& Several, TgxBarItemLink* Start) override;
  Word GetBehaviorFlags() override;
  IgxBarPainter* GetPainter() override;
  void CloseByEscape() override;
  void ActivateByAccelerator(TgxBarItemControl* AControl, bool Several) override;
  void ShowContextPopup(TgxBarItemControl* AControl) override;
  bool CanProcessMouse() override;
  // Entered as part of the open menu: no cancel mode for the form, which
  // would close the menu.
  void EnterBar(TgxBarItemControl* AControl) override { TCustomgxBarControl::EnterBar(AControl); }

  // ---- its own
  // The entries one per row across the items rectangle.
  void RecalcLayout() override;
  void CalcItemsRect() override;
  void RequestRebuild() override {}
  void CreateLinkControls() override;
  void DestroyLinkControls() override;
  TCustomgxBarControlViewInfo* CreateViewInfo() override { return new TgxBarExtraPaneControlViewInfo(this); }
  // The entries are drawn as menu rows.
  Integer GetOrientationKind() override { return 1; }
  bool CanMoveBar() override { return false; }
  bool HasMark() override { return false; }
  bool HasCaption() override { return false; }
  bool CanCloseBar() override { return false; }
  void DrawNonClientArea(HDC DC) override {}
  void DrawBackground(HDC DC, const TRect& R, bool WithSizeGrip, Integer Limit, bool Extra) override;

 protected:
  void WndProc(TMessage& Message) override;
  void Paint() override;

 private:
  void ExpandContainers();
  void CollapseContainers();
  bool FControlsCreated = false;
  // Container links expanded into the collection, by their index.
  std::vector<std::pair<TgxBarItemLink*, Integer>> FExpandedLinks;
};

class TgxBarExtraPaneControlAccessibilityHelper : public TgxBarControlAccessibilityHelper {
 public:
  using TgxBarControlAccessibilityHelper::TgxBarControlAccessibilityHelper;
  void CollectKeyTipsData(TgxBarKeyTipList& List) override {}
  // Tab is Down (Up with Shift), and navigation goes on with that arrow.
  bool TryNavigationKey(Word& Key) override;
  // The menu's rule.
  TgxBarAccessibilityHelper* GetItemNeighbour(TgxBarItemControl* Control, Integer Direction) override;
};

class TgxBarExtraPaneDockControlAccessibilityHelper : public TgxDockControlAccessibilityHelper {
 public:
  using TgxDockControlAccessibilityHelper::TgxDockControlAccessibilityHelper;
  TuiAccessibilityHelper* GetParentHelper() override;
};

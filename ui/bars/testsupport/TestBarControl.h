/*
 * Gives tests a real bar window with little behaviour of its own. An item names its control class,
 * the control reads height, colour and customizability back from the item, and the view info turns
 * the placed links into control entries and separators. Layout has to run before painting, so
 * Paint calls it itself. Tests steer the bar through its public fields and watch rebuilds through
 * a counter and a callback.
 */
#pragma once
// A small bar window for the tests: a column of test items, each shown by a
// test item control that fills its rectangle with the item's colour.
#include <functional>

#include "gxBarControl.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarPainterInterface.h"
#include "gxBarViewInfo.h"
#include "Colors.h"
#include "Forms.h"
#include "uiGeometry.h"

namespace bars_test {

class TTestItemControl;

class TTestBarItem : public TgxBarItem {
  RTL_CLASS(TTestBarItem, TgxBarItem)

 public:
  using TgxBarItem::TgxBarItem;
  const TMetaClass* GetControlClass(bool IsVertical) override;
  Integer Height = 20;
  TColor Color = clRed;
  bool Customizable = true;
};

class TTestItemControl : public TgxBarItemControl {
  RTL_CLASS(TTestItemControl, TgxBarItemControl)

 public:
  // The cast is unchecked: the control must sit on a link whose item is a TTestBarItem or derived
  // from it.
  TTestBarItem* Item() const { return static_cast<TTestBarItem*>(GetItemLink()->GetItem()); }
  Integer CalcHeight() override { return Item()->Height; }
  bool CanCustomize() override { return Item()->Customizable; }
  void ClickPart(bool ByMouse, bool) override { ++Clicks; }
  Integer Clicks = 0;
  void Draw(const TRect& R, Integer Orientation) override {
    // The whole client: the bar's clip must keep the paint inside the control.
    GetCanvas()->FillRectColor(TRect{-1000, -1000, 1000, 1000}, Item()->Color);
  }
};

// Defined down here because StaticClass needs the complete TTestItemControl, which in turn uses
// the item's fields.
inline const TMetaClass* TTestBarItem::GetControlClass(bool) { return TTestItemControl::StaticClass(); }

// Lists the placed controls, a horizontal separator above each one that
// begins a group.
class TTestViewInfo : public TCustomgxBarControlViewInfo {
 public:
  using TCustomgxBarControlViewInfo::TCustomgxBarControlViewInfo;
  void Calculate() override;
};

class TTestBarControl : public TCustomgxBarControl {
  RTL_CLASS(TTestBarControl, TCustomgxBarControl)

 public:
  using TCustomgxBarControl::TCustomgxBarControl;

  Integer GetGroupSeparatorSize() override { return GroupGap; }
  bool IsMainMenuBar() override { return false; }
  bool IsStatusBar() override { return false; }
  void SetMarkState(Byte) override {}
  void ApplyBarFont() override { UpdateCanvasFont(); }
  // Repaints the whole bar, not just the one control.
  void RepaintItemControl(TgxBarItemControl*) override { Invalidate(); }
  void DrawBackground(HDC DC, const TRect& R, bool, Integer, bool) override {
    FillRect(DC, AsRECT(&R), GetToolbarBrush());
  }
  Integer GetBarKind() override { return 2; }
  TCustomgxBarControlViewInfo* CreateViewInfo() override { return new TTestViewInfo(this); }
  bool ShowsPartialLastLink(const TRect&) override { return PartialLast; }
  bool IsVertical() override { return Vertical; }
  // The count and the callback come before the base rebuild, so a callback sees the bar as it was
  // before this rebuild.
  void RebuildLayout(bool Recreate) override {
    ++RebuildCount;
    if (OnRebuildLayout) OnRebuildLayout();
    TCustomgxBarControl::RebuildLayout(Recreate);
    Layout();
  }
  // Positions come first, as Calculate reads each link's rectangle and skips the empty ones.
  void Layout() {
    RecalcLayout();
    LayoutLinks(1, 0);
    RecalcViewInfo();
  }
  void Paint() override {
    Layout();
    // The fill below covers the whole client, so the controls' pixels survive only where their
    // areas are clipped out by then.
    PaintItemControls();
    TuiCanvas* canvas = GetBarCanvas();
    HDC dc = canvas->GetDeviceContext();
    const TRect client = GetClientRect();
    FillRect(dc, AsRECT(&client), GetToolbarBrush());
    IgxBarPainter* painter = GetPainter();
    for (Integer i = 0; i < GetViewInfo()->SeparatorCount(); ++i) {
      TRect r;
      GetViewInfo()->GetSeparator(i, r);
      // Trims 4 pixels at the top and bottom: the default gap of 10 leaves a divider band 2 pixels
      // high.
      painter->DrawMenuDivider(dc, RectInflate(r, 0, -4));
    }
  }
  using TCustomgxBarControl::CalcLinkPositions;
  using TCustomgxBarControl::DestroyHandle;
  using TCustomgxBarControl::PaintItemControls;

  Integer GroupGap = 10;
  bool PartialLast = false;
  bool Vertical = false;
  Integer RebuildCount = 0;
  std::function<void()> OnRebuildLayout;
};

// Starts from an empty list, so repeated calls don't pile up entries; without links it stays
// empty.
inline void TTestViewInfo::Calculate() {
  Clear();
  TgxBarItemLinks* links = GetBarControl()->GetItemLinks();
  if (links == nullptr) return;
  for (Integer i = 0; i < links->VisibleCount(); ++i) {
    TgxBarItemLink* link = links->VisibleLinks(i);
    TgxBarItemControl* control = link->GetControl();
    const TRect r = link->GetItemRect();
    // A link without a control, or one the layout gave no area, gets neither an entry nor a
    // separator.
    if (control == nullptr || r.Right <= r.Left || r.Bottom <= r.Top) continue;
    AddItemViewInfo(control->GetViewInfo());
    if (link->GetBeginGroup()) {
      const Integer gap = GetBarControl()->GetGroupSeparatorSize();
      // The separator fills the gap right above the item: with its top at 30 and a gap of 10 it
      // spans 20 to 30. The first link gets no special treatment.
      AddSeparator(TRect{r.Left, r.Top - gap, r.Right, r.Top}, false, control);
    }
  }
}

}  // namespace bars_test

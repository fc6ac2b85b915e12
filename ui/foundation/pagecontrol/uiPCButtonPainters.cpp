#include "uiPCButtonPainters.h"

#include <algorithm>

const TuiPCPainterClass* TuiPCButtonedPainter::Class() {
  static const TuiPCButtonedPainterClass instance;
  return &instance;
}

void TuiPCButtonedPainter::GetPageFrameRectOffset(TRect& Offset) {
  TuiPCStandardPainter::GetPageFrameRectOffset(Offset);
  if (!GetHostControl()->GetHideTabs() && GetHostControl()->GetRowCount() > 0) Offset.Top += 2;
}

TColor TuiPCButtonedPainter::GetTabColor(Integer TabVisibleIndex) {
  if (GetTab(TabVisibleIndex)->Highlighted) return clHighlight;
  TColor result = GetTabBaseColor(TabVisibleIndex);
  if (result == clDefault) result = IsTabSelected(TabVisibleIndex) ? clBtnHighlight : clBtnFace;
  return result;
}

void TuiPCButtonedPainter::GetTabContentAlongMargins(Integer, TuiPCIntegerPair& Margins) {
  Margins = AreImagesAvailable() ? TuiPCIntegerPair{3, 4} : TuiPCIntegerPair{4, 4};
}

bool TuiPCButtonedPainter::IsTabPressed(Integer TabVisibleIndex) {
  return !IsTabTracked(TabVisibleIndex) && (IsTabPressedNow(TabVisibleIndex) || GetTab(TabVisibleIndex)->MultiSelected ||
                                            IsTabSelected(TabVisibleIndex));
}

// ---------------------------------------------------------------- Buttons

std::unique_ptr<TuiPCCustomPainter> TuiPCButtonsPainterClass::Create(IuiPCPageControl* ParentControl) const {
  return std::make_unique<TuiPCButtonsPainter>(ParentControl);
}

const TuiPCPainterClass* TuiPCButtonsPainter::Class() {
  static const TuiPCButtonsPainterClass instance;
  return &instance;
}

bool TuiPCButtonsPainter::IsTabPressed(Integer TabVisibleIndex) {
  return IsTabTracked(TabVisibleIndex) || IsTabPressedNow(TabVisibleIndex) || GetTab(TabVisibleIndex)->MultiSelected ||
         IsTabSelected(TabVisibleIndex);
}

void TuiPCButtonsPainter::DrawTabFrameAndBackground(TuiPCTab*, Integer TabVisibleIndex) {
  TuiCanvas* canvas = GetCanvas();
  TRect r = GetTabFullRect(TabVisibleIndex);
  TRect inner = RectInflate(r, -1, -1);
  if (IsTabPressed(TabVisibleIndex)) {
    canvas->DrawBorderSides(r, cl3DDkShadow, clBtnHighlight);
    canvas->DrawBorderSides(inner, clBtnShadow, cl3DLight);
  } else {
    canvas->DrawBorderSides(r, clBtnHighlight, cl3DDkShadow);
    canvas->DrawBorderSides(inner, cl3DLight, clBtnShadow);
  }
  canvas->FillRectColor(RectInflate(r, -2, -2), GetTabColor(TabVisibleIndex));
  DrawTabFocusRect(TabVisibleIndex, inner);
}

// ---------------------------------------------------------------- FlatButtons

std::unique_ptr<TuiPCCustomPainter> TuiPCFlatButtonsPainterClass::Create(IuiPCPageControl* ParentControl) const {
  return std::make_unique<TuiPCFlatButtonsPainter>(ParentControl);
}

const TuiPCPainterClass* TuiPCFlatButtonsPainter::Class() {
  static const TuiPCFlatButtonsPainterClass instance;
  return &instance;
}

void TuiPCFlatButtonsPainter::DrawTabFrameAndBackground(TuiPCTab*, Integer TabVisibleIndex) {
  TuiCanvas* canvas = GetCanvas();
  TRect r = GetTabFullRect(TabVisibleIndex);
  bool tracked = IsTabTracked(TabVisibleIndex);
  Integer shrink = 0;
  if (!tracked && (IsTabPressedNow(TabVisibleIndex) || GetTab(TabVisibleIndex)->MultiSelected ||
                   IsTabSelected(TabVisibleIndex))) {
    Draw3DFrame(canvas->GetCanvas(), r, true, true);
    shrink = 2;
  } else if (IsTabHot(TabVisibleIndex) || tracked) {
    const TPoint light[3] = {{r.Left, r.Bottom - 2}, {r.Left, r.Top}, {r.Right - 2, r.Top}};
    const TPoint dark[3] = {{r.Left, r.Bottom - 1}, {r.Right - 1, r.Bottom - 1}, {r.Right - 1, r.Top}};
    DrawPolyline(light, 2, nullptr, clBtnHighlight);
    DrawPolyline(dark, 2, nullptr, clBtnShadow);
    shrink = 1;
  }
  TRect inner = RectInflate(r, -shrink, -shrink);
  canvas->FillRectColor(inner, GetTabColor(TabVisibleIndex));
  DrawTabFocusRect(TabVisibleIndex, RectInflate(inner, 1, 1));
}

void TuiPCFlatButtonsPainter::PaintTab(Integer TabVisibleIndex) {
  TuiPCStandardPainter::PaintTab(TabVisibleIndex);
  IuiPCPageControl* pc = GetHostControl();
  TRect full = GetTabFullRect(TabVisibleIndex);
  bool horizontalPosition = IsHorizontalPosition();
  bool continues = false;
  if (!pc->GetRotateTabs()) {
    continues = NextTabInRow(TabVisibleIndex) != -1;
  } else if (pc->GetRowCount() > 1 && GetTab(TabVisibleIndex)->RowIndex < pc->GetRowCount() - 1) {
    Integer first, last;
    GetShownRange(first, last);
    Integer nextRow = GetTab(TabVisibleIndex)->RowIndex + 1;
    for (Integer i = std::max(first, 0); i <= last && !continues; ++i) {
      if (GetTab(i)->RowIndex != nextRow) continue;
      TRect other = GetTabFullRect(i);
      continues = horizontalPosition ? other.Left == full.Left : other.Top == full.Top;
    }
  }
  if (!continues) return;
  Integer distance, between;
  GetTabsDistances(distance, between);
  Integer d = PCTextDirection(pc);
  TRect gap;
  bool vertical = d != pctdHorizontal;
  if (vertical) {
    bool above = d == pctdUpwards && !pc->GetRotateTabs() && !horizontalPosition;
    gap = above ? TRect{full.Left, full.Top - distance, full.Right, full.Top}
                : TRect{full.Left, full.Bottom, full.Right, full.Bottom + distance};
  } else {
    gap = TRect{full.Right, full.Top, full.Right + distance, full.Bottom};
  }
  if (!BeginTabClip(gap, true)) return;
  TuiCanvas* canvas = GetCanvas();
  Integer offset = (distance - 2) / 2;
  TRect shadow, light;
  if (vertical) {
    shadow = TRect{full.Left + 1, gap.Top + offset, full.Right - 2, gap.Top + offset + 1};
    light = RectOffset(shadow, 0, 1);
  } else {
    shadow = TRect{gap.Left + offset, full.Top + 1, gap.Left + offset + 1, full.Bottom - 2};
    light = RectOffset(shadow, 1, 0);
  }
  canvas->FillRectColor(shadow, clBtnShadow);
  canvas->FillRectColor(light, clBtnHighlight);
  canvas->PushClipRegion();
  canvas->ClipOutRect(shadow);
  canvas->ClipOutRect(light);
  canvas->FillRectColor(gap, GetControlColor());
  canvas->PopClipRegion();
  EndTabClip();
  canvas->ClipOutRect(gap);
}

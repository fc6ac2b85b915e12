/*
 * Paints a container's background, border and shadow from rectangles, colours and styles that must
 * be set before painting starts. PaintBackgroundAndBorder picks one of two paths by
 * UseNativeStyle. The plain path draws the shadow, then the border, then fills the inner
 * rectangle; the native path asks the Windows theme for the content area and border colour, and
 * frames the space left around the content.
 */
#include "uiContainerViewInfo.h"

#include <vssym32.h>

#include "gxThemes.h"
#include "uiContainerRoutines.h"

TuiContainerViewInfo::TuiContainerViewInfo() { StateFlags = TuiContainerStateFlags{cstNormal}; }

// Carries over the client area alone; colours, border and state stay as they were, and a null
// source changes nothing.
void TuiContainerViewInfo::CopyFrom(TuiContainerViewInfo* ViewInfo) {
  if (ViewInfo != nullptr) ClientArea = ViewInfo->ClientArea;
}

std::unique_ptr<TuiRegion> TuiContainerViewInfo::CreateUpdateRegion(TuiContainerViewInfo*) {
  return std::make_unique<TuiRegion>();
}

void TuiContainerViewInfo::ShiftBy(Integer DX, Integer DY) {
  auto shift = [&](TRect& r) { r = TRect{r.Left + DX, r.Top + DY, r.Right + DX, r.Bottom + DY}; };
  shift(InnerRect);
  shift(OuterBounds);
  shift(ClientArea);
}

void TuiContainerViewInfo::PaintBorder(TuiCanvas* ACanvas, const TRect& R) {
  TRect r = R;
  if (ExtendedPainter != nullptr || DrawnBorderStyle == cbsSingle || DrawnBorderStyle == cbsThick) {
    // All four sides: a missing side's line lies outside the control.
    ACanvas->FrameRect(r, FrameColor, BorderThickness);
    return;
  }
  switch (DrawnBorderStyle) {
    case cbsFlat:
      ACanvas->DrawBorderSides(r, clBtnShadow, clBtnHighlight, BorderEdges);
      r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
      ACanvas->FrameRect(r, clBtnFace);
      break;
    case cbs3D:
      ACanvas->DrawBorderSides(r, clBtnShadow, clBtnHighlight, BorderEdges);
      r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
      ACanvas->DrawBorderSides(r, cl3DDkShadow, cl3DLight, BorderEdges);
      break;
    default:
      break;
  }
}

void TuiContainerViewInfo::PaintPlainBackground(TuiCanvas* ACanvas) {
  // The shadow follows the edges that are present, while PaintBorder needs the full rectangle, so
  // r grows in two steps. With InnerRect 2,2,98,48, thickness 2 and no right edge, the shadow gets
  // 0,0,98,50 and the border 0,0,100,50.
  TRect r{InnerRect.Left - BorderThickness, InnerRect.Top - BorderThickness, InnerRect.Right, InnerRect.Bottom};
  if (BorderEdges.Contains(bRight)) r.Right += BorderThickness;
  if (BorderEdges.Contains(bBottom)) r.Bottom += BorderThickness;
  if (ShadowOn) PaintContainerShadow(ACanvas, r);
  if (!BorderEdges.Contains(bRight)) r.Right += BorderThickness;
  if (!BorderEdges.Contains(bBottom)) r.Bottom += BorderThickness;
  PaintBorder(ACanvas, r);
  ACanvas->GetBrush()->SetColor(BackColor);
  ACanvas->GetCanvas()->FillRect(InnerRect);
}

// Color is written only on success, so a caller can preset a fallback and ignore the result, as
// PaintNativeBackground does.
bool TuiContainerViewInfo::GetNativeBorderColor(TColor& Color) {
  const bool composition = IsDesktopCompositionOn();
  HTHEME theme = GetThemeForKind(composition ? dtkListBox : dtkComboBox);
  if (theme == nullptr) return false;
  COLORREF c = 0;
  if (FAILED(::GetThemeColor(theme, composition ? 3 : 1, 1, TMT_BORDERCOLOR, c))) return false;
  Color = static_cast<TColor>(c);
  return true;
}

void TuiContainerViewInfo::PaintNativeBackground(TuiCanvas* ACanvas) {
  if (DrawnBorderStyle == cbsNone) {
    ACanvas->GetBrush()->SetColor(BackColor);
    ACanvas->GetCanvas()->FillRect(OuterBounds);
    return;
  }
  // Starting from OuterBounds means that without a theme the fill covers the whole control and no
  // space is left for a frame.
  TRect content = OuterBounds;
  if (HTHEME theme = GetThemeForKind(static_cast<TgxThemeKind>(ThemedKind)))
    ::GetThemeBackgroundContentRect(theme, ACanvas->GetDeviceContext(), 1, ThemeState, OuterBounds, content);
  ACanvas->GetBrush()->SetColor(BackColor);
  ACanvas->GetCanvas()->FillRect(content);
  TColor border = clBtnShadow;  // the classic frame when the theme gives no colour
  GetNativeBorderColor(border);
  FillFrameBetween(ACanvas, OuterBounds, content, border);
}

void TuiContainerViewInfo::PaintBackgroundAndBorder(TuiCanvas* ACanvas) {
  if (UseNativeStyle)
    PaintNativeBackground(ACanvas);
  else
    PaintPlainBackground(ACanvas);
}

/*
 * Sizes, places, paints and tracks the popup window of a drop-down editor, including its system
 * panel with close button and size grip. The view info turns the outer size and a set of flags
 * into rectangles in the window's own coordinates, and both painting and mouse handling work from
 * those rectangles. The grip corner is chosen when the popup is positioned and decides where the
 * panel, the close button and the movable edges lie, so it must be known before the rectangles are
 * calculated. During a resize a separate frame window follows the mouse through shared state, and
 * the popup takes the new bounds on release.
 */
#include "uiDropDownPopupWindow.h"

#include <algorithm>

#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "gxPlatform.h"
#include "gxThemes.h"
#include "uiWindowUtils.h"
#include "uiContainer.h"
#include "uiContainerRoutines.h"
#include "uiDropDownEdit.h"
#include "uiTextEditLookupData.h"

namespace {

// The shadow takes this many pixels inside the window, on the right and bottom. Layout, painting,
// positioning and the window region must all allow for the same strip.
constexpr Integer ShadowSize = 3;
// By frame style: epbsDefault, epbsSingle, epbsFrame3D, epbsFlat.
constexpr Integer FrameWidths[] = {0, 1, 4, 2};
// The client edge is the sunken line around the content. Both width tables are indexed by the
// frame style's value, so their order must follow the enumeration; native look and skins bypass
// them with fixed widths.
constexpr Integer ClientEdgeWidths[] = {0, 2, 2, 1};
// Theme parts: the window's close button and the scroll bar's size box.
constexpr Integer WP_CLOSEBUTTON_ = 18;
constexpr Integer SBP_SIZEBOX_ = 10;

// One resize at a time in the whole application.
struct TResizeState {
  bool Resizing = false;
  // Set while the popup is showing a sizing cursor, so that leaving the zone restores the default
  // cursor once and otherwise leaves the cursor alone.
  bool SizingCursor = false;
  TuiSizingZone Zone;
  // Distance from the pointer to the dragged edge at the press: from the left or top edge when
  // that one is dragged, otherwise from the right or bottom edge.
  TPoint Grab;
  // The rectangle last given to the size frame, against which the next mouse move is compared.
  TRect Frame;
  // The last frame that was not empty; this one becomes the popup's bounds on release.
  TRect LastFrame;
} gResize;

// Gives 0 by 0 when the theme cannot be opened, which is harmless where the result goes through
// std::max with a system metric.
TSize themePartSize(TgxThemeKind Kind, Integer Part, Integer State) {
  TSize size{0, 0};
  if (HTHEME theme = GetThemeForKind(Kind)) GetThemePartSizeNoRect(theme, nullptr, Part, State, 1, size);
  return size;
}

bool isEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

bool contains(const TRect& R, Integer X, Integer Y) { return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom; }

// Equal signs mean the top left (-1, -1) or bottom right (1, 1) corner, which share one diagonal
// cursor. Mixed signs give the other diagonal, and an empty zone gives the default cursor.
TCursor cursorOfZone(const TuiSizingZone& Z) {
  if (Z.Horz != 0 && Z.Vert != 0) return Z.Horz == Z.Vert ? crSizeNWSE : crSizeNESW;
  if (Z.Horz != 0) return crSizeWE;
  if (Z.Vert != 0) return crSizeNS;
  return crDefault;
}

TuiButtonState buttonStateOf(Integer GlyphState) {
  switch (GlyphState) {
    case 2: return uibsHot;
    case 3: return uibsPressed;
    case 4: return uibsDisabled;
    default: return uibsNormal;
  }
}

}  // namespace

bool IsPopupResizing() { return gResize.Resizing; }

// ---------------------------------------------------------------- view info

Integer TuiCustomEditPopupWindowViewInfo::PanelBaseHeight() {
  Integer h = std::max(GetSystemMetrics(SM_CYHSCROLL), GetSystemMetrics(SM_CYSIZE));
  // Themed parts can be taller than the system metrics, and the panel must hold the tallest. With
  // metrics of 17 and 22 and a 25 pixel close button, the result is 25.
  if (HasSysPanel && CanUseTheme(NativeLook, dtkWindow)) {
    h = std::max(h, static_cast<Integer>(themePartSize(dtkWindow, WP_CLOSEBUTTON_, 1).cy));
    h = std::max(h, static_cast<Integer>(themePartSize(dtkScrollBar, SBP_SIZEBOX_, 1).cy));
  }
  return h;
}

Integer TuiCustomEditPopupWindowViewInfo::ClientEdgeWidth() {
  if (!HasClientEdge) return 0;
  if (NativeLook || Skin != nullptr) return 2;
  return ClientEdgeWidths[FrameStyle];
}

// For example, epbsFrame3D with a client edge gives 4 + 2 = 6 and native look with one gives 1 + 2
// = 3. Without IncludeEdge the results are 4 and 1.
Integer TuiCustomEditPopupWindowViewInfo::FrameWidth(bool IncludeEdge) {
  Integer w = (NativeLook || Skin != nullptr) ? 1 : FrameWidths[FrameStyle];
  if (IncludeEdge && HasClientEdge) w += ClientEdgeWidth();
  return w;
}

// R receives four border widths, not a rectangle. The call also sets SysPanelHeight and
// ResizeBorderWidth, which the close button layout and the hit test read later. With epbsSingle, a
// client edge, a shadow and a 20 pixel panel at the bottom, left and top are 1 + 2 = 3, right is 3
// + 3 = 6 and bottom is 3 + 3 + 20 + 1 = 27.
void TuiCustomEditPopupWindowViewInfo::GetBorderExtents(TRect& R) {
  const Integer w = FrameWidth(true);
  R = TRect{w, w, w, w};
  if (HasShadow) {
    R.Right += ShadowSize;
    R.Bottom += ShadowSize;
  }
  if (HasSysPanel) {
    SysPanelHeight = GetSysPanelHeight();
    // These looks reserve one extra pixel row between the panel and the content.
    const bool separator = NativeLook || FrameStyle == epbsSingle || Skin != nullptr;
    const Integer add = SysPanelHeight + (separator ? 1 : 0);
    if (GripOnTop())
      R.Top += add;
    else
      R.Bottom += add;
  } else {
    SysPanelHeight = 0;
  }
  ResizeBorderWidth = std::max(GetSystemMetrics(SM_CYHSCROLL), GetSystemMetrics(SM_CYSIZE));
}

// The order matters: GetBorderExtents sets the panel height and CloseButtonThemeState is settled
// before the close button is placed, since both enter into its position.
void TuiCustomEditPopupWindowViewInfo::Calculate() {
  TRect e;
  GetBorderExtents(e);
  const TRect origin{0, 0, OuterBounds.Width(), OuterBounds.Height()};
  ClientArea = TRect{origin.Left + e.Left, origin.Top + e.Top, origin.Right - e.Right, origin.Bottom - e.Bottom};
  // With a system panel the client edge surrounds just the content, so the panel's buttons are
  // laid out against the bare frame. Without one, the edge counts as part of the frame.
  const Integer fw = FrameWidth(!HasSysPanel);
  FrameInnerRect = TRect{fw, fw, origin.Right - fw, origin.Bottom - fw};
  if (HasShadow) {
    FrameInnerRect.Right -= ShadowSize;
    FrameInnerRect.Bottom -= ShadowSize;
  }
  // Doubles as a flag: 0 means the button is drawn without a theme, any other value is the theme
  // state to draw.
  CloseButtonThemeState = HasSysPanel && CanUseTheme(NativeLook, dtkWindow) ? CloseGlyphState : 0;
  // Empty rectangles contain no point, so without a panel the hit tests for grip and close button
  // simply fail.
  GripRect = GripHitRect = CloseButtonRect = TRect{};
  if (!HasSysPanel) return;
  if (IsSizeable) CalculateGripRects();
  CalculateCloseButtonRect();
}

// Makes two rectangles: the hit area reaches right into the frame's corner, while the painted grip
// keeps 2 pixels away from it. With a base height of 22 and a 17 pixel size box, the hit area is
// max(20, 19) = 20 pixels on a side.
void TuiCustomEditPopupWindowViewInfo::CalculateGripRects() {
  const Integer base = PanelBaseHeight() - 2;
  Integer cx = base, cy = base;
  if (CanUseTheme(NativeLook, dtkScrollBar)) {
    const TSize box = themePartSize(dtkScrollBar, SBP_SIZEBOX_, 1);
    cx = std::max(cx, static_cast<Integer>(box.cx) + 2);
    cy = std::max(cy, static_cast<Integer>(box.cy) + 2);
  }
  const TRect& f = FrameInnerRect;
  const Integer left = GripOnLeft() ? f.Left : f.Right - cx;
  const Integer top = GripOnTop() ? f.Top : f.Bottom - cy;
  GripHitRect = TRect{left, top, left + cx, top + cy};
  GripRect = GripHitRect;
  // Pulled in on the sides that touch the corner.
  if (GripOnLeft())
    GripRect.Left += 2;
  else
    GripRect.Right -= 2;
  if (GripOnTop())
    GripRect.Top += 2;
  else
    GripRect.Bottom -= 2;
}

void TuiCustomEditPopupWindowViewInfo::CalculateCloseButtonRect() {
  if (!HasCloseButton) return;
  const bool themed = CloseButtonThemeState != 0;
  TSize size{PanelBaseHeight() - 4, PanelBaseHeight() - 4};
  if (themed) size = themePartSize(dtkWindow, WP_CLOSEBUTTON_, CloseButtonThemeState);
  const TRect& f = FrameInnerRect;
  TRect r;
  // The button takes the side opposite the grip, so the two do not compete for the same corner.
  if (!GripOnLeft()) {
    r.Left = f.Left + (themed ? 0 : 2) + 1;
    r.Right = r.Left + size.cx;
  } else {
    r.Right = f.Right - (themed ? 0 : 2) - 1;
    r.Left = r.Right - size.cx;
  }
  // A themed button has its own height and is centred in the panel: a height of 18 in a panel of
  // 26 gives an offset of 4. The unthemed button is 4 pixels lower than the base height, so 2
  // pixels remain on either side.
  const Integer offset = themed ? (SysPanelHeight - size.cy) / 2 : 2;
  if (GripOnTop()) {
    r.Top = f.Top + offset;
    r.Bottom = r.Top + size.cy;
  } else {
    r.Bottom = f.Bottom - offset;
    r.Top = r.Bottom - size.cy;
  }
  CloseButtonRect = r;
}

// Tests the grip first, then the border outside FrameInnerRect, which includes the shadow strip.
// True can come with an empty Zone, for a border point near no movable edge; cursorOfZone then
// yields the default cursor.
bool TuiCustomEditPopupWindowViewInfo::HitTestSizingZone(Integer X, Integer Y, TuiSizingZone& Zone) {
  Zone = TuiSizingZone{};
  const TRect origin{0, 0, OuterBounds.Width(), OuterBounds.Height()};
  if (!IsSizeable || !contains(origin, X, Y)) return false;
  if (contains(GripHitRect, X, Y)) {
    Zone.Horz = GripOnLeft() ? -1 : 1;
    Zone.Vert = GripOnTop() ? -1 : 1;
    return true;
  }
  if (contains(FrameInnerRect, X, Y)) return false;
  // Only the edges on the grip's side can be dragged. The strip is as wide as a scroll bar or
  // caption button, so a border point near the corner sizes both ways. In a 200 by 150 window with
  // a strip of 22 and the grip at the bottom right, (185, 149) gives Horz 1 and Vert 1, while (50,
  // 149) gives Vert alone.
  if (X < ResizeBorderWidth && GripOnLeft())
    Zone.Horz = -1;
  else if (X >= origin.Right - ResizeBorderWidth && !GripOnLeft())
    Zone.Horz = 1;
  if (Y < ResizeBorderWidth && GripOnTop())
    Zone.Vert = -1;
  else if (Y >= origin.Bottom - ResizeBorderWidth && !GripOnTop())
    Zone.Vert = 1;
  return true;
}

// Shrinks Rect by the border it has drawn, so the caller goes on with the area inside the frame.
// The steps must add up to the style's entry in FrameWidths: 1 for epbsSingle, 4 for epbsFrame3D,
// 2 for epbsFlat and none for epbsDefault.
void TuiCustomEditPopupWindowViewInfo::PaintPopupFrame(TuiCanvas* ACanvas, TRect& Rect) {
  auto shrink = [&Rect](Integer By) {
    Rect.Left += By;
    Rect.Top += By;
    Rect.Right -= By;
    Rect.Bottom -= By;
  };
  if (NativeLook) {
    // Before Windows Vista, or when the theme cannot be opened, a plain line is drawn instead;
    // both ways use up the single pixel FrameWidth counts for native look.
    HTHEME theme = IsWinVistaOrLater ? GetThemeForKind(dtkListBox) : nullptr;
    if (theme != nullptr)
      DrawThemeBackground(theme, ACanvas->GetDeviceContext(), 3, 3, Rect, nullptr);
    else
      ACanvas->FrameRect(Rect, clBtnText);
    shrink(1);
    return;
  }
  switch (FrameStyle) {
    case epbsSingle: ACanvas->FrameRect(Rect, clBtnText); break;
    case epbsFrame3D:
    case epbsFlat:
      ACanvas->DrawEdge3D(Rect, false, true);
      shrink(1);
      ACanvas->DrawEdge3D(Rect, false, false);
      if (FrameStyle == epbsFrame3D) {
        shrink(1);
        ACanvas->FrameRect(Rect, HasClientEdge ? clInactiveBorder : clBtnFace);
        shrink(1);
        if (HasClientEdge)
          ACanvas->FrameRect(Rect, clBtnFace);
        else
          ACanvas->DrawEdge3D(Rect, true, true);
      }
      break;
    default: return;
  }
  shrink(1);
}

// The system draws the grip for the bottom right corner only, so it is drawn there in a bitmap
// first and then copied, mirrored where the popup's grip lies in another corner.
void TuiCustomEditPopupWindowViewInfo::PaintGrip(TuiCanvas* ACanvas) {
  const Integer cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  TBitmap bitmap(cx, cy, pf24bit);
  TCanvas* c = bitmap.GetCanvas();
  c->GetBrush()->SetColor(clBtnFace);
  c->FillRect(TRect{0, 0, cx, cy});
  RECT r{0, 0, cx, cy};
  HTHEME theme = (NativeLook || Skin != nullptr) ? GetThemeForKind(dtkScrollBar) : nullptr;
  if (theme != nullptr)
    DrawThemeBackground(theme, c->GetHandle(), SBP_SIZEBOX_, 1, TRect{0, 0, cx, cy}, nullptr);
  else
    DrawFrameControl(c->GetHandle(), &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  // The square sits in the grip's corner, 2 pixels in on its inner sides.
  TRect g = GripRect;
  if (GripOnLeft())
    g.Right -= 2;
  else
    g.Left += 2;
  if (GripOnTop())
    g.Bottom -= 2;
  else
    g.Top += 2;
  // If the grip is smaller than the bitmap, the bitmap's bottom right part is taken, where the
  // lines meet the corner.
  const Integer w = std::min(cx, g.Width()), h = std::min(cy, g.Height());
  const Integer x = GripOnLeft() ? g.Left : g.Right - w;
  const Integer y = GripOnTop() ? g.Top : g.Bottom - h;
  // A negative width makes StretchBlt run backwards from its start, so a mirrored copy begins at
  // the last pixel. With x = 2 and w = 15 it starts at 16 and ends at 2.
  HDC dc = ACanvas->GetDeviceContext();
  // Mirrored so that the lines point into the corner.
  StretchBlt(dc, GripOnLeft() ? x + w - 1 : x, GripOnTop() ? y + h - 1 : y, GripOnLeft() ? -w : w,
             GripOnTop() ? -h : h, c->GetHandle(), cx - w, cy - h, w, h, SRCCOPY);
}

// Falls through to the look and feel painter when the button is not themed or the theme handle
// cannot be had.
void TuiCustomEditPopupWindowViewInfo::PaintCloseButton(TuiCanvas* ACanvas) {
  if (CloseButtonThemeState != 0) {
    if (HTHEME theme = GetThemeForKind(dtkWindow)) {
      ACanvas->FillRectColor(CloseButtonRect, clBtnFace);
      DrawThemeBackground(theme, ACanvas->GetDeviceContext(), WP_CLOSEBUTTON_, CloseButtonThemeState,
                          CloseButtonRect, nullptr);
      return;
    }
  }
  TuiLookAndFeelPainterClass painter =
      NativeLook && GetNativeLookAndFeelPainter() != nullptr ? GetNativeLookAndFeelPainter()
                                                             : GetLookAndFeelKindPainter(LookAndFeelKind);
  painter->PaintCloseButton(ACanvas, CloseButtonRect, buttonStateOf(CloseGlyphState));
}

void TuiCustomEditPopupWindowViewInfo::PaintBackgroundAndBorder(TuiCanvas* ACanvas) {
  TRect r{0, 0, OuterBounds.Width(), OuterBounds.Height()};
  // The frame is drawn inside the shadow strip, so the rectangle gives up the strip before
  // anything else is painted.
  if (HasShadow) {
    r.Right -= ShadowSize;
    r.Bottom -= ShadowSize;
    PaintContainerShadow(ACanvas, r);
  }
  // From here r is the area inside the frame; the panel heights below are measured from it.
  PaintPopupFrame(ACanvas, r);
  const Integer edge = ClientEdgeWidth();
  const Integer panel = HasSysPanel ? ClientArea.Top - r.Top - edge : 0;
  const Integer bottomPanel = HasSysPanel ? r.Bottom - ClientArea.Bottom - edge : 0;
  TRect panelRect;
  if (HasSysPanel) {
    panelRect = GripOnTop() ? TRect{r.Left, r.Top, r.Right, r.Top + panel}
                            : TRect{r.Left, r.Bottom - bottomPanel, r.Right, r.Bottom};
    if (FrameStyle == epbsSingle || CloseButtonThemeState != 0) {
      const Integer y = GripOnTop() ? ClientArea.Top - edge - 1 : ClientArea.Bottom + edge;
      ACanvas->FillRectColor(TRect{ClientArea.Left - edge, y, ClientArea.Right + edge, y + 1}, clBtnText);
    }
  }
  if (HasClientEdge) {
    TRect inner = r;
    if (HasSysPanel) {
      const Integer less = panelRect.Height() + ((NativeLook || FrameStyle == epbsSingle) ? 1 : 0);
      if (GripOnTop())
        inner.Top += less;
      else
        inner.Bottom -= less;
    }
    ACanvas->DrawEdge3D(inner, true, true);
    if (!(FrameStyle == epbsFlat && !NativeLook)) {
      inner = TRect{inner.Left + 1, inner.Top + 1, inner.Right - 1, inner.Bottom - 1};
      ACanvas->DrawEdge3D(inner, true, false);
    }
  }
  if (HasSysPanel) {
    if (IsSizeable) {
      PaintGrip(ACanvas);
      // The background is filled last, so the grip, and likewise the close button, is clipped out
      // once drawn. Without this the fill of the panel would paint over it.
      ACanvas->ClipOutRect(GripRect);
    }
    if (!isEmpty(CloseButtonRect)) {
      PaintCloseButton(ACanvas);
      ACanvas->ClipOutRect(CloseButtonRect);
    }
  }
  ACanvas->FillRectColor(ClientArea, clBtnFace);
  if (HasSysPanel) ACanvas->FillRectColor(panelRect, clBtnFace);
}

// ---------------------------------------------------------------- window

TuiCustomEditPopupWindow::TuiCustomEditPopupWindow(TControl* AOwnerControl) : TuiCustomPopupWindow(AOwnerControl) {
  // The base constructor made the base view info.
  RebuildPaintInfo();
  // State 1 is normal, 2 hot and 3 pressed. It must not start at 0, because Calculate copies it to
  // CloseButtonThemeState, where 0 means unthemed.
  ViewInfo()->CloseGlyphState = 1;
}

TuiCustomEditPopupWindow::~TuiCustomEditPopupWindow() {
  // The resize state is shared by the popups, so it is cleared here just when this window owns the
  // size frame; another popup's drag stays intact.
  if (FSizeFrame) gResize = TResizeState{};
  FSizeFrame.reset();
}

TuiCustomDropDownEdit* TuiCustomEditPopupWindow::GetEdit() const {
  // Gives nullptr when the owner is some other kind of control, so callers must check the result.
  return dynamic_cast<TuiCustomDropDownEdit*>(GetOwnerControl());
}

TuiContainerViewInfoClass TuiCustomEditPopupWindow::GetPaintInfoClass() {
  return []() -> TuiContainerViewInfo* { return new TuiCustomEditPopupWindowViewInfo; };
}

// This setter and those that follow keep a second copy of the value in the view info, which
// measures and paints from it while the window reads its own field. The two must change together.
// Nothing is recalculated or repainted here.
void TuiCustomEditPopupWindow::SetFrameStyle(TuiEditPopupBorderStyle Value) {
  FFrameStyle = Value;
  ViewInfo()->FrameStyle = Value;
}
void TuiCustomEditPopupWindow::SetHasClientEdge(bool Value) {
  FHasClientEdge = Value;
  ViewInfo()->HasClientEdge = Value;
}
void TuiCustomEditPopupWindow::SetHasCloseButton(bool Value) {
  FHasCloseButton = Value;
  ViewInfo()->HasCloseButton = Value;
}
void TuiCustomEditPopupWindow::SetNativeLook(bool Value) {
  FNativeLook = Value;
  ViewInfo()->NativeLook = Value;
}
void TuiCustomEditPopupWindow::SetHasShadow(bool Value) {
  FHasShadow = Value;
  ViewInfo()->HasShadow = Value;
}
void TuiCustomEditPopupWindow::SetIsSizeable(bool Value) {
  FIsSizeable = Value;
  ViewInfo()->IsSizeable = Value;
}
void TuiCustomEditPopupWindow::SetHasSysPanel(bool Value) {
  FHasSysPanel = Value;
  ViewInfo()->HasSysPanel = Value;
}

bool TuiCustomEditPopupWindow::CanCorrectBounds() {
  TuiCustomDropDownEdit* edit = GetEdit();
  return edit == nullptr || edit->ActiveProperties()->KeepsPopupInWorkArea();
}

void TuiCustomEditPopupWindow::CalculateViewInfo() {
  TuiCustomEditPopupWindowViewInfo* vi = ViewInfo();
  // The origin is 0, 0 rather than the screen position, so the resulting rectangles can be
  // compared directly with mouse coordinates.
  vi->OuterBounds = TRect{0, 0, GetWidth(), GetHeight()};
  vi->Calculate();
  if (TuiCustomDropDownEdit* edit = GetEdit(); edit != nullptr && edit->GetPopupLookAndFeel() != nullptr)
    vi->LookAndFeelKind = edit->GetPopupLookAndFeel()->GetKind();
  vi->Skin = nullptr;
  if (TuiLookAndFeel* lf = GetPopupStyle()->GetLookAndFeel()) vi->Skin = lf->GetEffectiveSkinPainter();
}

// The cast through unsigned char keeps characters from 128 up from being sign-extended: 0xE9
// arrives as 0xE9 and not as a huge value. Without a focused window in this thread the character
// is dropped.
void TuiCustomEditPopupWindow::PassKeyToFocusedControl(char Key) {
  if (HWND focus = ::GetFocus())
    ::SendMessageA(focus, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(Key)), 0);
}

// The smallest size holds the borders with no content. A sizeable popup with a panel also needs
// room for both buttons and a 10 pixel gap: a close button of 18 and a grip of 20 add 48 to the
// width.
void TuiCustomEditPopupWindow::GetMinSize(TSize& Size) {
  TRect e;
  ViewInfo()->GetBorderExtents(e);
  Size = TSize{e.Left + e.Right, e.Top + e.Bottom};
  if (FIsSizeable && FHasSysPanel) {
    ViewInfo()->Calculate();
    Size.cx += ViewInfo()->CloseButtonRect.Width() + ViewInfo()->GripHitRect.Width() + 10;
  }
}

void TuiCustomEditPopupWindow::AdjustClientSize() {
  // 3 puts the grip at the bottom right as a starting point; CalculatePosition replaces it once
  // the popup's place is known.
  ViewInfo()->GripCorner = 3;
  TuiCustomDropDownEdit* edit = GetEdit();
  if (edit != nullptr) edit->GetOwnerRect(AnchorBounds);
  TRect e;
  ViewInfo()->GetBorderExtents(e);
  TSize m;
  GetMinSize(m);
  TSize c{0, 0};
  if (edit != nullptr) edit->GetPopupContentSize(c);
  // The width comes from the content, else from PreferredWidth, else from the editor. With an
  // editor of 120, no preferred width and MinPopupWidth 150, a sizeable popup becomes 150 wide and
  // a fixed one stays at 120.
  Integer w = FitContent ? e.Left + e.Right + c.cx : (PreferredWidth != 0 ? PreferredWidth : AnchorBounds.Width());
  if (FIsSizeable && MinPopupWidth > 0) w = std::max(w, MinPopupWidth);
  // Unlike the width, the height falls back on MinPopupHeight even for a popup that cannot be
  // sized, because the editor's height would be no useful default.
  Integer h = FitContent ? e.Top + e.Bottom + c.cy
                         : (PreferredHeight > 0 ? PreferredHeight : std::max<Integer>(MinPopupHeight, m.cy));
  if (FIsSizeable && MinPopupHeight > 0) h = std::max(h, MinPopupHeight);
  SetWidth(std::max<Integer>(w, m.cx));
  SetHeight(std::max<Integer>(h, m.cy));
}

// Puts the grip away from the editor, so that dragging it enlarges the popup into free space. The
// corner is found by comparing the final position with the editor's and the work area's edges,
// since the base class may have moved the popup from its wanted place.
TPoint TuiCustomEditPopupWindow::CalculatePosition() {
  if (TuiCustomDropDownEdit* edit = GetEdit()) edit->GetOwnerRect(AnchorBounds);
  TPoint p = TuiCustomPopupWindow::CalculatePosition();
  const TRect o = GetOwnerScreenBounds();
  const TRect w = GetMonitorWorkAreaAt(p);
  const Integer width = GetWidth(), height = GetHeight();
  // The popup extends to the left when its right edge meets the editor's right edge by alignment,
  // when it lies wholly left of the editor, or when the screen's right border pushed it back. The
  // first case also needs free space on the left, or there would be nowhere to grow.
  const bool left = (HorzPlacement == pxaRight && p.X + width == o.Right && w.Left < p.X) || p.X + width == o.Left ||
                    (p.X + width == w.Right && p.X < o.Right);
  const bool top = (VertPlacement == pyaBottom && p.Y + height == o.Bottom && w.Top < p.Y) ||
                   p.Y + height == o.Top || (p.Y + height == w.Bottom && p.Y < o.Bottom);
  // Bit 0 means right and bit 1 means bottom. A popup that is left-aligned above the editor gets 1
  // + 0 = 1, the top right corner.
  ViewInfo()->GripCorner = static_cast<Byte>((left ? 0 : 1) + (top ? 0 : 2));
  // The shadow strip is at the window's bottom, so a popup above the editor moves down by it to
  // let the frame itself touch the editor. This must follow the edge tests, which compare the
  // unshifted position.
  if (FHasShadow && top) p.Y += ShadowSize;
  return p;
}

// Tells how much room the content can have beside the editor on its monitor, after taking off the
// borders. CanResize hands this to the lookup list as the upper limit.
TSize TuiCustomEditPopupWindow::GetLargestContentSize() {
  TuiCustomDropDownEdit* edit = GetEdit();
  if (edit == nullptr) return TSize{0, 0};
  TRect r;
  edit->GetOwnerRect(r);
  // GetOwnerRect answers in the parent's coordinates, while the work area is in screen
  // coordinates, so a child editor's rectangle is converted first.
  if (edit->GetParent() != nullptr && edit->HandleAllocated() && IsChildStyleWindow(edit->GetHandle())) {
    const TPoint tl = edit->GetParent()->ClientToScreen(r.TopLeft());
    const TPoint br = edit->GetParent()->ClientToScreen(r.BottomRight());
    r = TRect{tl.X, tl.Y, br.X, br.Y};
  }
  const TRect w = GetMonitorWorkAreaAt(r.TopLeft());
  const Integer shadow = FHasShadow ? ShadowSize : 0;
  TSize size;
  if (edit->ActiveProperties()->GetDropDirection() == pdUpDown) {
    size.cx = w.Width();
    // The better of the space below and above counts. In a work area from 0 to 1040, an editor
    // from 300 to 321 leaves 719 below and 300 + 3 = 303 above, so 719 is used. The shadow is
    // added above because it may overlap the editor.
    size.cy = std::max(w.Bottom - r.Bottom, r.Top + shadow - w.Top);
  } else {
    size.cx = std::max(w.Right - r.Right, r.Left + shadow - w.Left) + 1;
    size.cy = w.Height();
  }
  TRect e;
  ViewInfo()->GetBorderExtents(e);
  size.cx -= e.Left + e.Right;
  size.cy -= e.Top + e.Bottom;
  return size;
}

// Corrects the proposed size in place and returns true on each path; a refusal shows as the
// current size coming back. Callers must therefore go on with the changed arguments.
bool TuiCustomEditPopupWindow::CanResize(Integer& NewWidth, Integer& NewHeight) {
  if (!FIsSizeable || PositioningLock || (NewWidth == GetWidth() && NewHeight == GetHeight())) return true;
  TSize m;
  GetMinSize(m);
  NewWidth = std::max({NewWidth, static_cast<Integer>(m.cx), MinPopupWidth});
  NewHeight = std::max({NewHeight, static_cast<Integer>(m.cy), MinPopupHeight});
  if (NewWidth == GetWidth() && NewHeight == GetHeight()) return true;
  TuiCustomDropDownEdit* edit = GetEdit();
  TuiCustomTextEditLookupData* lookup = edit != nullptr ? edit->GetLookupData() : nullptr;
  // Minimum sizes are enough for other content; a lookup list also has a say in the size.
  if (lookup == nullptr || !edit->ActiveProperties()->UsesLookupData()) return true;
  TRect e;
  ViewInfo()->GetBorderExtents(e);
  // The list works with its own size, so the borders come off before the question and go back on
  // afterwards.
  TSize content{NewWidth - e.Left - e.Right, NewHeight - e.Top - e.Bottom};
  const TSize largest = GetLargestContentSize();
  // The largest height is passed before the largest width, the reverse of TSize's order.
  if (!lookup->CanResizeList(content, largest.cy, largest.cx)) {
    NewWidth = GetWidth();
    NewHeight = GetHeight();
    return true;
  }
  NewWidth = std::max<Integer>(content.cx + e.Left + e.Right, m.cx);
  NewHeight = std::max<Integer>(content.cy + e.Top + e.Bottom, m.cy);
  return true;
}

// The incoming rectangle is ignored: the client area is derived from the whole window, less the
// borders.
void TuiCustomEditPopupWindow::AdjustClientRect(TRect& Rect) {
  Rect = TRect{0, 0, GetWidth(), GetHeight()};
  TRect e;
  ViewInfo()->GetBorderExtents(e);
  Rect = TRect{Rect.Left + e.Left, Rect.Top + e.Top, Rect.Right - e.Right, Rect.Bottom - e.Bottom};
}

void TuiCustomEditPopupWindow::CreateParams(TCreateParams& Params) {
  TuiCustomPopupWindow::CreateParams(Params);
  TuiCustomDropDownEdit* edit = GetEdit();
  // The system's own drop shadow is a window class style, so it has to be set before the window is
  // created.
  if (edit != nullptr && IsWinVistaOrLater && edit->IsNativeStyle()) Params.WindowClass.style |= CS_DROPSHADOW;
}

void TuiCustomEditPopupWindow::UpdateWindowRegion() {
  if (!HandleAllocated()) return;
  TRect r{0, 0, GetWidth(), GetHeight()};
  TRect exclude;
  if (FHasShadow && !FNativeLook) {
    r.Right -= ShadowSize;
    r.Bottom -= ShadowSize;
    TuiCustomDropDownEdit* edit = GetEdit();
    // A popup above the editor overlaps it with its bottom shadow, as CalculatePosition moved it
    // down.
    if (ViewInfo()->GripOnTop() && edit != nullptr) {
      // The bottom shadow's strip over the editor.
      const TRect o = GetOwnerScreenBounds();
      // Screen positions become window ones. For a popup at 100 and an editor from 100 to 220, the
      // strip runs from 0 to 117.
      const Integer left = o.Left - GetLeft(), right = o.Right - ShadowSize - GetLeft();
      exclude = TRect{left, GetHeight() - ShadowSize, right, GetHeight()};
    }
  }
  UpdateShadowRegion(GetHandle(), r, TRect{}, exclude, FHasShadow, FNativeLook);
}

void TuiCustomEditPopupWindow::Resize() {
  TuiCustomPopupWindow::Resize();
  UpdateWindowRegion();
}

// The bounds must be set first, because CalculateViewInfo reads the window's size, and the content
// is placed last, because it needs the new ClientArea.
void TuiCustomEditPopupWindow::ApplyBounds(const TRect& R) {
  SetBounds(R.Left, R.Top, R.Width(), R.Height());
  CalculateViewInfo();
  if (TuiCustomDropDownEdit* edit = GetEdit()) edit->SetPopupContentBounds(ViewInfo()->ClientArea);
  Invalidate();
}

void TuiCustomEditPopupWindow::RepaintCloseButton() {
  if (!HandleAllocated()) return;
  const TRect r = ViewInfo()->CloseButtonRect;
  ::InvalidateRect(GetHandle(), AsRECT(&r), FALSE);
}

// Leaving early on an unchanged state avoids repainting the button with each mouse move.
void TuiCustomEditPopupWindow::SetCloseGlyphState(Integer State) {
  if (ViewInfo()->CloseGlyphState == State) return;
  ViewInfo()->CloseGlyphState = State;
  RepaintCloseButton();
}

void TuiCustomEditPopupWindow::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TuiCustomPopupWindow::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  TuiCustomEditPopupWindowViewInfo* vi = ViewInfo();
  if (contains(vi->CloseButtonRect, X, Y)) {
    if (vi->CloseGlyphState != 3) SetCloseGlyphState(3);
    return;
  }
  TuiSizingZone zone;
  // The drag needs the mouse capture, as the pointer usually leaves the window while the popup is
  // being enlarged.
  if (!HandleAllocated() || ::GetCapture() != GetHandle() || !vi->HitTestSizingZone(X, Y, zone)) return;
  gResize = TResizeState{};
  gResize.Zone = zone;
  // Pressing at X = 197 on the right edge of a 200 wide popup stores 3, so the edge keeps that
  // distance and does not jump to the pointer.
  gResize.Grab = TPoint{zone.Horz == -1 ? X : GetWidth() - X, zone.Vert == -1 ? Y : GetHeight() - Y};
  gResize.Resizing = true;
  SetCursor(cursorOfZone(zone));
  gResize.Frame = gResize.LastFrame = GetBoundsRect();
  FSizeFrame = std::make_unique<TuiSizeFrame>(2);
  FSizeFrame->OwnerForm = this;
  FSizeFrame->PlaceOnRect(gResize.Frame);
  // Showing the frame without activating it leaves the active window as it is while the user
  // drags.
  FSizeFrame->ShowWindowCmd(SW_SHOWNOACTIVATE);
}

// Computes a new rectangle from the pointer and moves the size frame to it. The popup keeps its
// bounds during the drag, so each move is measured from the same start and rounding or clamping
// does not add up.
void TuiCustomEditPopupWindow::ResizeTo(Integer X, Integer Y) {
  TuiCustomEditPopupWindowViewInfo* vi = ViewInfo();
  const TuiSizingZone& zone = gResize.Zone;
  // This is where the pointer would be if nothing had changed. With a width of 200 and a grab
  // distance of 3 it is 197, so a pointer at 230 gives dx = 33 and a width of 233.
  const Integer refX = zone.Horz == -1 ? gResize.Grab.X : GetWidth() - gResize.Grab.X;
  const Integer refY = zone.Vert == -1 ? gResize.Grab.Y : GetHeight() - gResize.Grab.Y;
  Integer dx = X - refX, dy = Y - refY;
  if (!isEmpty(vi->GripHitRect)) {
    // Growing outward past the window counts only from the grip.
    if (zone.Horz == 1 && dx > 0 && X <= GetWidth() && !contains(vi->GripHitRect, X, Y)) dx = 0;
    if (zone.Vert == 1 && dy > 0 && Y <= GetHeight() && !contains(vi->GripHitRect, X, Y)) dy = 0;
  }
  // The edges facing the editor never move.
  if ((vi->GripOnLeft() && zone.Horz == 1) || (!vi->GripOnLeft() && zone.Horz == -1)) dx = 0;
  if ((vi->GripOnTop() && zone.Vert == 1) || (!vi->GripOnTop() && zone.Vert == -1)) dy = 0;
  TRect r = GetBoundsRect();
  if (zone.Horz == -1) r.Left += dx;
  if (zone.Horz == 1) r.Right += dx;
  if (zone.Vert == -1) r.Top += dy;
  if (zone.Vert == 1) r.Bottom += dy;
  Integer w = r.Width(), h = r.Height();
  const Integer oldW = gResize.Frame.Width(), oldH = gResize.Frame.Height();
  // CanResize may have changed w and h, so they are compared with the size frame afterwards; equal
  // sizes need no further work.
  if (!CanResize(w, h) || (w == oldW && h == oldH)) return;
  TRect b = GetBoundsRect();
  // The rectangle is rebuilt from the corrected size, with the edge on the editor's side held in
  // place. Using r directly would lose the corrections.
  if (vi->GripOnLeft())
    b.Left = b.Right - w;
  else
    b.Right = b.Left + w;
  if (vi->GripOnTop())
    b.Top = b.Bottom - h;
  else
    b.Bottom = b.Top + h;
  // Keep at least one pixel of horizontal contact with the editor.
  const TRect o = GetOwnerScreenBounds();
  if (b.Left > o.Right - 1) return;
  if (b.Right < o.Left + 1) return;
  // The monitor is the one under the pointer, and the frame is cut at its work area.
  const TRect work = GetMonitorWorkAreaAt(ClientToScreen(TPoint{X, Y}));
  b.Left = std::max(b.Left, work.Left);
  b.Top = std::max(b.Top, work.Top);
  b.Right = std::min(b.Right, work.Right);
  b.Bottom = std::min(b.Bottom, work.Bottom);
  if (b == gResize.Frame) return;
  gResize.Frame = b;
  if (FSizeFrame) FSizeFrame->PlaceOnRect(b);
  // Clipping can leave nothing, and an empty rectangle must not become the popup's bounds on
  // release.
  if (!isEmpty(b)) gResize.LastFrame = b;
}

void TuiCustomEditPopupWindow::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TuiCustomPopupWindow::MouseMove(Shift, X, Y);
  // Both tests are needed: the state is shared, and the size frame tells that the drag belongs to
  // this window.
  if (gResize.Resizing && FSizeFrame) return ResizeTo(X, Y);
  TuiCustomEditPopupWindowViewInfo* vi = ViewInfo();
  const bool onClose = contains(vi->CloseButtonRect, X, Y);
  // The pressed state survives leaving the button, because MouseUp relies on it to recognise a
  // click that began there.
  if (!onClose && vi->CloseGlyphState != 1 && vi->CloseGlyphState != 3) SetCloseGlyphState(1);
  // The button becomes hot just when no mouse button or shift key is held, so a drag passing over
  // it does not light it up.
  if (onClose && vi->CloseGlyphState == 1 && IsShiftStateEmpty(Shift)) SetCloseGlyphState(2);
  TuiSizingZone zone;
  if (vi->HitTestSizingZone(X, Y, zone)) {
    SetCursor(cursorOfZone(zone));
    gResize.SizingCursor = true;
  } else if (gResize.SizingCursor) {
    SetCursor(crDefault);
    gResize.SizingCursor = false;
  }
}

// Ends the drag in a fixed order: the capture and the frame go first, then the popup takes the
// last usable frame, and finally the editor marks and stores the size as the user's own.
void TuiCustomEditPopupWindow::EndResize(Integer X, Integer Y) {
  if (::GetCapture() == GetHandle()) ::ReleaseCapture();
  gResize.Resizing = false;
  const TRect frame = gResize.LastFrame;
  FSizeFrame.reset();
  TuiCustomDropDownEdit* edit = GetEdit();
  ApplyBounds(frame);
  if (edit != nullptr) {
    edit->SetPopupResized(true);
    edit->StorePopupSize();
  }
  TuiSizingZone zone;
  SetCursor(ViewInfo()->HitTestSizingZone(X, Y, zone) ? cursorOfZone(zone) : crDefault);
}

void TuiCustomEditPopupWindow::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TuiCustomPopupWindow::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (gResize.Resizing && FSizeFrame) return EndResize(X, Y);
  TuiCustomEditPopupWindowViewInfo* vi = ViewInfo();
  if (vi->CloseGlyphState != 3) return;
  if (contains(vi->CloseButtonRect, X, Y)) {
    // A veto leaves the popup open with the button hot, since the pointer is still over it.
    if (!CloseQuery()) {
      SetCloseGlyphState(2);
      return;
    }
    // crUnknown closes without taking the popup's selection.
    if (TuiCustomDropDownEdit* edit = GetEdit()) edit->CloseDropDown(crUnknown);
    // The editor may have left the popup open, so its visibility decides. Once hidden, the state
    // is set directly because there is nothing to repaint.
    if (!GetVisible()) {
      vi->CloseGlyphState = 1;
      return;
    }
    SetCloseGlyphState(2);
    return;
  }
  // Released elsewhere: the button comes up and the popup stays.
  SetCloseGlyphState(1);
}

void TuiCustomEditPopupWindow::MouseLeave(TControl* AControl) {
  // Leave notices for other controls say nothing about the pointer leaving this window.
  if (AControl != this) return;
  SetCloseGlyphState(1);
  if (gResize.SizingCursor && !gResize.Resizing) {
    SetCursor(crDefault);
    gResize.SizingCursor = false;
  }
}

// Translates the window's modal result into a close reason: mrOk takes the selection as Enter
// does, mrCancel discards it as Escape does, and other results count as crUnknown. With no
// drop-down editor as owner, the window closes itself.
void TuiCustomEditPopupWindow::CloseUp() {
  Integer reason = crUnknown;
  if (GetModalResult() == mrOk)
    reason = crEnter;
  else if (GetModalResult() == mrCancel)
    reason = crCancel;
  if (TuiCustomDropDownEdit* edit = GetEdit())
    edit->CloseDropDown(reason);
  else
    ClosePopup();
}

void TuiCustomEditPopupWindow::DoClosing() {
  TuiCustomPopupWindow::DoClosing();
  // With the frame gone, a mouse move or release that still arrives no longer counts as part of a
  // drag, even before DoClosed clears the shared state.
  FSizeFrame.reset();
}

void TuiCustomEditPopupWindow::DoClosed() {
  gResize = TResizeState{};
  TuiCustomPopupWindow::DoClosed();
}

void TuiCustomEditPopupWindow::ShowPopup(TWinControl* FocusedControl) {
  TuiCustomDropDownEdit* edit = GetEdit();
  if (edit != nullptr && !(edit->HandleAllocated() && ::IsWindowVisible(edit->GetHandle()) && edit->GetVisible()))
    edit->FinalizePopup();
  TuiCustomPopupWindow::ShowPopup(FocusedControl);
}

void TuiCustomEditPopupWindow::WndProc(TMessage& Message) {
  if (Message.Msg == UI_DROPDOWN_PASSCHAR) {
    // The character is dropped if the popup is no longer open, so it does not reach whatever has
    // the focus by then.
    if (IsPopupWindowOpen(this)) PassKeyToFocusedControl(static_cast<char>(Message.WParam & 0xFF));
    return;
  }
  TuiCustomPopupWindow::WndProc(Message);
}

/*
 * Holds the finished layout of an edit control and paints it, answers hit tests and hints, and
 * works out what to redraw after a change. PaintEditorFrame draws border and background with the
 * button areas clipped out where possible, then PaintAllButtons draws the buttons one by one:
 * frame, face, then symbol or caption. Handlers can replace several of these steps. Painting
 * relies on rectangles, states and theme parts that a layout pass stored earlier; the shrinking
 * Content rectangle is handed from step to step.
 */
#include "uiEditViewInfo.h"

#include <algorithm>

#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "gxOffice11.h"
#include "gxPlatform.h"
#include "gxThemes.h"
#include "uiGeometry.h"
#include "uiLookAndFeel.h"
#include "uiContainerRoutines.h"
#include "uiEdit.h"
#include "uiEditUtils.h"

namespace {

// Must choose the same theme as CalculateNativeInfo, because the stored ThemePart and ThemeState
// are numbers within that theme.
HTHEME ButtonTheme(const TuiEditButtonViewInfo* B) { return GetThemeForKind(B->IsComboButton ? dtkComboBox : dtkButton); }

// A one-pixel frame in Color; R loses it.
void Frame1(TuiCanvas* ACanvas, TRect& R, TColor Color) {
  DrawRectEdges(ACanvas, R, uiAllBorders, Color);
}

// A 3-D frame: TopLeft on the left and top, BottomRight on the others.
void Frame3D(TuiCanvas* ACanvas, TRect& R, TColor TopLeft, TColor BottomRight) {
  // Both pairs of sides are drawn from a copy of the full rectangle, so the second pair is not
  // moved inward by the first; R then shrinks once by a pixel per side.
  TRect copy = R;
  DrawRectEdges(ACanvas, copy, TuiBorders{bLeft, bTop}, TopLeft);
  copy = R;
  DrawRectEdges(ACanvas, copy, TuiBorders{bRight, bBottom}, BottomRight);
  R = RectInflate(R, -1, -1);
}

void SideLine(TuiCanvas* ACanvas, TRect& R, TuiBorder Side, TColor Color) {
  DrawRectEdges(ACanvas, R, TuiBorders{Side}, Color);
}

}  // namespace

TuiCustomEditViewInfo::TuiCustomEditViewInfo() = default;
TuiCustomEditViewInfo::~TuiCustomEditViewInfo() = default;

TuiEditButtonViewInfoClass TuiCustomEditViewInfo::GetButtonViewInfoClass() {
  return []() { return new TuiEditButtonViewInfo(); };
}

// Adds or removes entries only at the end, so the remaining buttons keep their state for the next
// layout to compare with.
void TuiCustomEditViewInfo::SetButtonCount(Integer N) {
  while (ButtonCount() > N) Buttons.pop_back();
  while (ButtonCount() < N) Buttons.emplace_back(GetButtonViewInfoClass()());
}

// clDefault leaves the choice to CalculateLayout; in place, or without an editor, that is the
// outcome.
void TuiCustomEditViewInfo::GetEditPainterColors(TColor& Color, TColor& TextColor) {
  Color = clDefault;
  TextColor = clDefault;
  if (!IsInplace && Edit != nullptr) Edit->GetPainterColors(Color, TextColor);
}

// Returns the index of the first button hit, -1 for a point elsewhere inside the border and -2
// outside it. P must be in the same coordinates as the button bounds.
Integer TuiCustomEditViewInfo::GetButtonIndexAt(const TPoint& P) {
  for (Integer i = 0; i < ButtonCount(); ++i)
    if (RectContainsPoint(Buttons[i]->Bounds, P)) return i;
  return RectContainsPoint(InnerRect, P) ? -1 : -2;
}

void TuiCustomEditViewInfo::GetButtonRect(Integer Index, TRect& R) {
  if (Index >= 0 && Index < ButtonCount()) {
    R = Buttons[Index]->Bounds;
  } else if (Index == -1) {
    R = InnerRect;
    for (const auto& b : Buttons) {
      if (b->LeftAlignment)
        R.Left = std::max(R.Left, b->Bounds.Right);
      else
        R.Right = std::min(R.Right, b->Bounds.Left);
    }
  } else {
    R = TRect{};
  }
}

bool TuiCustomEditViewInfo::HasHotButton() {
  return std::any_of(Buttons.begin(), Buttons.end(), [](const auto& b) { return b->State == ebsHot; });
}

bool TuiCustomEditViewInfo::IsPointOnButton(const TPoint& P) {
  // P comes relative to the container of this view, so the view's own offset is removed first;
  // GetButtonIndexAt does no such conversion.
  const TPoint local{P.X - Left, P.Y - Top};
  return std::any_of(Buttons.begin(), Buttons.end(), [&](const auto& b) { return RectContainsPoint(b->Bounds, local); });
}

bool TuiCustomEditViewInfo::GetHintText(const TPoint& P, String& Text) {
  TRect r;
  bool multiLine = false;
  return NeedsHint(P, r, multiLine, Text);
}

bool TuiCustomEditViewInfo::NeedsHint(const TPoint& P, TRect& R, bool& IsMultiLine, String& Text) {
  Text.clear();
  IsMultiLine = false;
  const Integer index = GetButtonIndexAt(P);
  // Both negative answers mean that no button was hit; R is then left untouched.
  if (index < 0) return false;
  Text = GetShortHint(Buttons[index]->Hint);
  R = Buttons[index]->Bounds;
  return !Text.empty();
}

// ---------------------------------------------------------------- background

bool TuiCustomEditViewInfo::HasCustomBackground(TuiCanvas* ACanvas) {
  bool handled = false;
  // Only an in-place view asks the handler, and the answer tells the caller whether to skip its
  // own painting.
  if (IsInplace && DrawBackgroundHandler) DrawBackgroundHandler(this, ACanvas, handled);
  return handled;
}

// Asks whether a handler would take over the button, without painting: the canvas passed is null,
// so handlers must be able to answer without one. The first that says yes ends the questioning.
bool TuiCustomEditViewInfo::HasCustomButtonDrawing(Integer Index) {
  bool handled = false;
  TRect r, content;
  if (DrawButtonHandler) DrawButtonHandler(this, nullptr, handled, Index);
  if (!handled && DrawButtonBackgroundHandler) DrawButtonBackgroundHandler(this, nullptr, handled, Index, r);
  if (!handled && DrawButtonBorderHandler) DrawButtonBorderHandler(this, nullptr, handled, r, content, Index);
  return handled;
}

bool TuiCustomEditViewInfo::UsesParentBackground() { return Edit != nullptr && Edit->UsesParentBackground(); }

bool TuiCustomEditViewInfo::IsTransparentNow() { return Transparent || (Edit != nullptr && Edit->GetTransparent()); }

// Picks how PaintBackdrop fills: 0 leaves it to the handler, 1 paints the editor frame, 3 fills
// with BackColor, 4 and 5 show the parent, and 2 paints nothing. As in HasCustomButtonDrawing, the
// handler is called here with a null canvas.
Integer TuiCustomEditViewInfo::GetBackgroundMode() {
  if (IsInplace) {
    bool handled = false;
    if (DrawBackgroundHandler) DrawBackgroundHandler(this, nullptr, handled);
    if (handled) return 0;
    return IsTransparentNow() ? 2 : 3;
  }
  if (IsTransparentNow()) return 4;
  if (UsesParentBackground()) return 5;
  return UseNativeStyle ? 3 : 1;
}

void TuiCustomEditViewInfo::PaintBackdrop(TuiCanvas* ACanvas, const TRect& R, bool NoExclude,
                                          const TRect& ExcludeRect) {
  HDC dc = ACanvas->GetDeviceContext();
  const Integer saved = ::SaveDC(dc);
  TScopeExit restore([&] { ::RestoreDC(dc, saved); });
  // Excluded before any fill, so whatever already stands in that rectangle survives every mode.
  if (!NoExclude) ::ExcludeClipRect(dc, ExcludeRect.Left, ExcludeRect.Top, ExcludeRect.Right, ExcludeRect.Bottom);
  switch (GetBackgroundMode()) {
    case 0: {
      ::IntersectClipRect(dc, R.Left, R.Top, R.Right, R.Bottom);
      bool handled = false;
      DrawBackgroundHandler(this, ACanvas, handled);
      break;
    }
    // This also paints the buttons, since PaintEditorFrame ends with them.
    case 1: PaintEditorFrame(ACanvas, this, true, 0); break;
    case 3: FillSolidRect(ACanvas, R, BackColor); break;
    case 4:
    case 5:
      // The parent's background can only be fetched once the parent has a window.
      if (Edit != nullptr && Edit->GetParent() != nullptr && Edit->GetParent()->HandleAllocated()) {
        TRect r = R;
        DrawThemeParentBackground(Edit->GetHandle(), dc, &r);
      }
      break;
    default: break;
  }
}

void TuiCustomEditViewInfo::DrawOnCanvas(TuiCanvas* ACanvas) {
  if (PaintEventHook) PaintEventHook(this, ACanvas);
  TuiContainerViewInfo::DrawOnCanvas(ACanvas);
}

void TuiCustomEditViewInfo::PaintBackgroundAndBorder(TuiCanvas* ACanvas) {
  HDC dc = ACanvas->GetDeviceContext();
  // PaintEditorFrame undoes its own clipping before it paints the buttons, so this outer save is
  // what also covers changes to the device context made during button painting.
  const Integer saved = ::SaveDC(dc);
  TScopeExit restore([&] { ::RestoreDC(dc, saved); });
  PaintEditorFrame(ACanvas, this, true, 0);
}

void TuiCustomEditViewInfo::PaintNativeFrame(TuiCanvas* ACanvas, bool FillBackground, HBRUSH Brush,
                                             Integer NativeVariant) {
  HDC dc = ACanvas->GetDeviceContext();
  if (IsInplace || EditBorderStyle == ebsNone) {
    // In place, only the area around InnerRect is filled. A stand-alone borderless editor excludes
    // an empty rectangle and thus fills everything.
    if (!Transparent && FillBackground) FillRectAroundRect(ACanvas, OuterBounds, IsInplace ? InnerRect : TRect{}, Brush);
    return;
  }
  HTHEME theme = GetThemeForKind(dtkEdit);
  // The part has to fit ThemeState, which GetNativeEditState chose with the same system check; a
  // part from one numbering with a state from the other would draw the wrong look.
  const Integer part = IsWinVistaOrLater ? 6 : 1;
  TRect content = InnerRect;
  if (theme != nullptr) {
    // The parent is painted first because it shows through the partly transparent parts of the
    // theme border.
    if (IsThemeBackgroundPartiallyTransparent(theme, part, ThemeState) && WindowHandle != nullptr)
      DrawThemeParentBackground(WindowHandle, dc, &OuterBounds);
    DrawThemeBackground(theme, dc, part, ThemeState, OuterBounds, nullptr);
    // If there is no theme, content keeps InnerRect, and that is what the brush fills.
    GetThemeBackgroundContentRect(theme, dc, part, ThemeState, OuterBounds, content);
  }
  if (!Transparent) FillRectWithBrush(dc, content, Brush);
}

// ---------------------------------------------------------------- buttons

void TuiCustomEditViewInfo::PaintAllButtons(TuiCanvas* ACanvas) {
  // Bit 1 marks painting in progress, so a handler that triggers button painting again does not
  // recurse. The scope guard clears the bit on every way out.
  if ((PaintGuard & 1) != 0) return;
  if (Edit != nullptr && Edit->HandlesOwnPaint(ACanvas->GetDeviceContext())) return;
  PaintGuard |= 1;
  TScopeExit release([this] { PaintGuard &= ~1; });
  for (Integer i = 0; i < ButtonCount(); ++i) PaintButtonClipped(ACanvas, i);
}

void TuiCustomEditViewInfo::PaintButtonClipped(TuiCanvas* ACanvas, Integer Index) {
  TuiEditButtonViewInfo* b = ButtonAt(Index);
  // Refreshes the copy made during layout, in case BackColor has changed since.
  b->BackdropColor = BackColor;
  if (IsRectEmptyOrInverted(b->VisibleBounds)) return;
  HDC dc = ACanvas->GetDeviceContext();
  // Clipping is needed only for a button reaching past the inner area, such as one with Bounds
  // from -4 to 13 and VisibleBounds from 2 to 13. Symbols are placed by Bounds, and the clip cuts
  // off the excess.
  const bool beyond = b->Bounds.Left < InnerRect.Left || b->Bounds.Top < InnerRect.Top ||
                      b->Bounds.Right > InnerRect.Right || b->Bounds.Bottom > InnerRect.Bottom;
  const Integer saved = beyond ? ::SaveDC(dc) : 0;
  TScopeExit restore([&] {
    if (beyond) ::RestoreDC(dc, saved);
  });
  if (beyond)
    ::IntersectClipRect(dc, b->VisibleBounds.Left, b->VisibleBounds.Top, b->VisibleBounds.Right,
                        b->VisibleBounds.Bottom);
  bool handled = false;
  if (DrawButtonHandler) DrawButtonHandler(this, ACanvas, handled, Index);
  if (!handled) PaintButton(ACanvas, Index);
}

// The frame step sets the colors and shrinks content; the face is then filled and the symbol drawn
// on top. An empty face or content skips its step, which is how a themed combo button avoids a
// second arrow.
void TuiCustomEditViewInfo::PaintButton(TuiCanvas* ACanvas, Integer Index) {
  TuiEditButtonViewInfo* b = ButtonAt(Index);
  TColor bk = clBtnFace;
  TColor tx = clBtnText;
  TRect content, face;
  PaintButtonFrame(ACanvas, Index, bk, tx, content, face);
  if (!IsRectEmptyOrInverted(face)) {
    bool handled = false;
    if (DrawButtonBackgroundHandler) DrawButtonBackgroundHandler(this, ACanvas, handled, Index, face);
    if (!handled) {
      if (b->ThemePart != 0)
        PaintNativeButtonPart(ACanvas, b, face);
      else
        PaintButtonBackgroundFill(ACanvas, b, bk, face);
    }
  }
  if (!IsRectEmptyOrInverted(content)) {
    const bool shifted = b->State == ebsPressed && (Edit == nullptr || true);
    PaintButtonFace(ACanvas, Index, shifted, bk, tx, content);
  }
}

void TuiCustomEditViewInfo::PaintButtonFrame(TuiCanvas* ACanvas, Integer Index, TColor& Bk, TColor& Tx,
                                             TRect& Content, TRect& Face) {
  TuiEditButtonViewInfo* b = ButtonAt(Index);
  Content = b->Bounds;
  Face = b->Bounds;
  bool handled = false;
  if (DrawButtonBorderHandler) DrawButtonBorderHandler(this, ACanvas, handled, Face, Content, Index);
  // Bk and Tx then keep the button face and text colors set by PaintButton, and the rectangles are
  // whatever the handler left.
  if (handled) return;
  if (b->ThemePart != 0) {
    PaintButtonNative(ACanvas, b, Content);
    // Returning here keeps Face at the full bounds, since the theme part draws its own border;
    // unthemed buttons fill only what lies within the frame just drawn.
    return;
  }
  TuiEditButtonStyle style = b->Style;
  // A simple button gains a visible frame while it is hot or pressed.
  if (style == btsSimple && (b->State == ebsPressed || b->State == ebsHot)) style = btsFlat;
  switch (style) {
    case btsFlat: PaintButtonFlat(ACanvas, b, Content, Bk, Tx); break;
    case btsSimple: PaintButtonSimple(ACanvas, b, Content, Bk, Tx); break;
    case btsHotFlat: PaintButtonHotFlat(ACanvas, b, Content, Bk, Tx); break;
    case btsUltraFlat:
    case btsOffice11: PaintButtonUltraFlat(ACanvas, b, Content, Bk, Tx); break;
    default: PaintButton3D(ACanvas, b, Content, Bk, Tx); break;
  }
  Face = Content;
}

void TuiCustomEditViewInfo::PaintButton3D(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content, TColor& Bk,
                                          TColor& Tx) {
  Bk = B->Transparent ? B->BackdropColor : clBtnFace;
  Tx = clBtnText;
  // Both branches take 2 pixels from every side, so the symbol area has the same size pressed or
  // not; a 17 pixel button keeps 13.
  if (B->State == ebsPressed) {
    Frame1(ACanvas, Content, clBtnShadow);
    Frame1(ACanvas, Content, Bk);
  } else {
    Frame3D(ACanvas, Content, cl3DLight, cl3DDkShadow);
    Frame3D(ACanvas, Content, clBtnHighlight, clBtnShadow);
  }
}

void TuiCustomEditViewInfo::PaintButtonFlat(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content, TColor& Bk,
                                            TColor& Tx) {
  Bk = B->Transparent ? B->BackdropColor : clBtnFace;
  Tx = clBtnText;
  SideLine(ACanvas, Content, bLeft, Bk);
  // The last column is set aside and filled with the face color after the frame. For bounds from
  // 100 to 117, the left line leaves 101, the strip is 116 to 117 and the frame runs from 101 to
  // 116, leaving 102 to 115.
  TRect rightSide = Content;
  rightSide.Left = rightSide.Right - 1;
  Content.Right -= 1;
  if (B->State == ebsPressed)
    Frame3D(ACanvas, Content, clBtnShadow, clBtnHighlight);
  else
    Frame3D(ACanvas, Content, clBtnHighlight, clBtnShadow);
  FillSolidRect(ACanvas, rightSide, Bk);
}

void TuiCustomEditViewInfo::PaintButtonSimple(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content,
                                              TColor& Bk, TColor& Tx) {
  Bk = B->Transparent ? B->BackdropColor : clBtnFace;
  Tx = clBtnText;
  // On a transparent view the outer frame is skipped, so the content stays a pixel larger on every
  // side.
  if (!IsTransparentNow()) Frame1(ACanvas, Content, B->BackdropColor);
  SideLine(ACanvas, Content, bLeft, Bk);
  SideLine(ACanvas, Content, bRight, Bk);
}

void TuiCustomEditViewInfo::PaintButtonHotFlat(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content,
                                               TColor& Bk, TColor& Tx) {
  switch (B->State) {
    case ebsPressed: Bk = clBtnText; break;
    case ebsHot: Bk = clBtnShadow; break;
    default: Bk = clBtnFace; break;
  }
  if (B->Transparent) Bk = B->BackdropColor;
  // True for the button next to the text, which gets a full frame. The others leave out the line
  // on their inner side, because the neighbor's outer line already separates them.
  const bool innerBordersText = (B->LeftAlignment && B->RightEdge) || (!B->LeftAlignment && B->LeftEdge);
  if (innerBordersText) {
    Frame1(ACanvas, Content, clBtnShadow);
  } else {
    const TuiBorder inner = B->LeftAlignment ? bRight : bLeft;
    const TuiBorder outer = B->LeftAlignment ? bLeft : bRight;
    DrawRectEdges(ACanvas, Content, TuiBorders{outer, bTop, bBottom}, clBtnShadow);
    SideLine(ACanvas, Content, inner, Bk);
  }
  SideLine(ACanvas, Content, bLeft, Bk);
  SideLine(ACanvas, Content, bRight, Bk);
  if (B->State != ebsPressed && B->State != ebsHot)
    Tx = clBtnText;
  else
    Tx = (B->Transparent && B->State == ebsHot) ? clBtnShadow : clWindow;
}

void TuiCustomEditViewInfo::PaintButtonUltraFlat(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content,
                                                 TColor& Bk, TColor& Tx) {
  const bool office11 = B->Style == btsOffice11;
  const bool lit = B->State == ebsPressed || B->State == ebsHot;
  // Transparency comes first, so a transparent button keeps the backdrop color even when hot or
  // pressed.
  if (B->Transparent)
    Bk = B->BackdropColor;
  else if (B->State == ebsDisabled)
    Bk = clBtnFace;
  else if (B->State == ebsNormal)
    Bk = office11 ? Office11Color(2) : clBtnFace;
  else
    Bk = GetFlatButtonFaceColor(B->State == ebsPressed, office11);
  Tx = clBtnText;
  const TColor frame = GetSelectionColor(office11);
  const bool noBorder = (!IsInplace && EditBorderStyle == ebsNone) || IsInplace;
  if (!lit || noBorder) {
    if (lit)
      Frame1(ACanvas, Content, frame);
    else if (!IsTransparentNow())
      Frame1(ACanvas, Content, Bk);
    else
      Content = RectInflate(Content, -1, -1);
    // Together with the one-pixel frame this costs 2 pixels left and right but 1 at top and
    // bottom: 17 by 17 leaves 13 by 15.
    Content.Left += 1;
    Content.Right -= 1;
    return;
  }
  const TuiBorder inner = B->LeftAlignment ? bRight : bLeft;
  const TuiBorder outer = B->LeftAlignment ? bLeft : bRight;
  const bool innerIsEdge = B->LeftAlignment ? B->RightEdge : B->LeftEdge;
  if (!innerIsEdge)
    SideLine(ACanvas, Content, inner, frame);
  else if (inner == bLeft)
    Content.Left += 1;
  else
    Content.Right -= 1;
  // At the edge of the inner area the editor's own border already runs beside the button, so a
  // second line is left out and one pixel is given up instead.
  const bool touches = outer == bLeft ? B->Bounds.Left <= InnerRect.Left : B->Bounds.Right >= InnerRect.Right;
  if (!touches)
    SideLine(ACanvas, Content, outer, frame);
  else if (outer == bLeft)
    Content.Left += 1;
  else
    Content.Right -= 1;
}

void TuiCustomEditViewInfo::PaintButtonNative(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TRect& Content) {
  if (HasCustomButtonDrawing(B->Index)) return;
  if (B->IsComboButton) {
    // The theme part contains the arrow, so an empty content keeps PaintButton from drawing
    // another.
    Content = TRect{};
    return;
  }
  HTHEME theme = ButtonTheme(B);
  TRect r = B->Bounds;
  if (theme == nullptr || FAILED(GetThemeBackgroundContentRect(theme, ACanvas->GetDeviceContext(), B->ThemePart,
                                                               B->ThemeState, B->Bounds, r)))
    r = B->Bounds;
  Content = r;
}

void TuiCustomEditViewInfo::PaintNativeButtonPart(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, const TRect& R) {
  HTHEME theme = ButtonTheme(B);
  if (theme != nullptr) DrawThemeBackground(theme, ACanvas->GetDeviceContext(), B->ThemePart, B->ThemeState, R, nullptr);
}

void TuiCustomEditViewInfo::PaintButtonBackgroundFill(TuiCanvas* ACanvas, TuiEditButtonViewInfo* B, TColor Color,
                                                      const TRect& R) {
  // The gradient needs all four conditions; otherwise the plain color is used.
  if (B->Style == btsOffice11 && B->GradientButtons && !B->Transparent && B->State != ebsDisabled) {
    Integer first = 0;
    switch (B->State) {
      case ebsPressed: first = 24; break;
      case ebsHot: first = 22; break;
      default: first = 0; break;
    }
    HDC dc = ACanvas->GetDeviceContext();
    const Integer saved = ::SaveDC(dc);
    TScopeExit restore([&] { ::RestoreDC(dc, saved); });
    ::IntersectClipRect(dc, R.Left, R.Top, R.Right, R.Bottom);
    // The gradient runs over the height of the inner area and is merely clipped to R, so its
    // colors do not depend on how much the button frame took away.
    TRect g{B->Bounds.Left, InnerRect.Top, B->Bounds.Right, InnerRect.Bottom};
    if (B->State == ebsNormal) g = RectInflateSides(g, 0, 1, 0, 1);
    // The two ends are neighboring palette entries, for example 22 and 23 for a hot button.
    FillOffice11BandGradient(dc, g, Office11Color(first), Office11Color(first + 1), false);
    return;
  }
  FillRectWithBrush(ACanvas->GetDeviceContext(), R, GetCachedSolidBrush(Color));
}

void TuiCustomEditViewInfo::PaintButtonFace(TuiCanvas* ACanvas, Integer Index, bool Shifted, TColor Color,
                                            TColor TextColorArg, const TRect& R) {
  TuiEditButtonViewInfo* b = ButtonAt(Index);
  HDC dc = ACanvas->GetDeviceContext();
  const Integer saved = ::SaveDC(dc);
  TScopeExit restore([&] { ::RestoreDC(dc, saved); });
  ::IntersectClipRect(dc, R.Left, R.Top, R.Right, R.Bottom);
  const bool disabled = b->State == ebsDisabled;
  switch (b->Kind) {
    case bkEllipsis: {
      // In a width of 13 the dots are 2 pixels and the group is 3 * 2 + 4 = 10, so it starts 1
      // pixel in, with dots at offsets 0, 4 and 8. At 11 or less the dots shrink to 1 pixel and
      // the group to 7.
      const Integer s = R.Width() > 11 ? 2 : 1;
      const Integer groupWidth = 3 * s + 4;
      Integer x = R.Left + (R.Width() - groupWidth) / 2;
      Integer y = R.Top + (R.Height() - s) / 2;
      // The pressed shift is made only where a free pixel remains, so the last dot is not pushed
      // out of the clip.
      if (Shifted) {
        if (x + groupWidth < R.Right) ++x;
        if (y + s < R.Bottom) ++y;
      }
      auto dots = [&](Integer X, Integer Y, TColor C) {
        for (Integer i = 0; i < 3; ++i) FillSolidRect(ACanvas, TRect{X + i * (s + 2), Y, X + i * (s + 2) + s, Y + s}, C);
      };
      // The light copy goes first, one pixel down and right, so the dark one covers it and gives
      // the engraved look of a disabled symbol.
      if (disabled) {
        dots(x + 1, y + 1, clBtnHighlight);
        dots(x, y, clBtnShadow);
      } else {
        dots(x, y, TextColorArg);
      }
      break;
    }
    case bkDown: {
      // Uses the full button width instead of R, so the frame's thickness on either side does not
      // move the arrow sideways.
      TRect area{b->Bounds.Left, R.Top, b->Bounds.Right, R.Bottom};
      if (IsInplace) {
        area.Top = InnerRect.Top;
        area.Bottom = InnerRect.Bottom;
      }
      // An odd difference puts the extra pixel left, or right when shifted.
      if (Shifted) area = RectOffset(area, 1, 1);
      if (Shifted && (area.Width() % 2) != 0) area.Left += 1;
      const TuiCustomLookAndFeelPainter* painter = GetLookAndFeelKindPainter(lfStandard);
      if (disabled) {
        painter->PaintFilledArrow(ACanvas, RectOffset(area, 1, 1), adDown, clBtnHighlight);
        painter->PaintFilledArrow(ACanvas, area, adDown, clBtnShadow);
      } else {
        painter->PaintFilledArrow(ACanvas, area, adDown, TextColorArg);
      }
      break;
    }
    case bkGlyph: {
      if (!HasGlyphImage(b->Glyph)) break;
      // Limiting the size keeps the start at the left edge for an oversized glyph: 16 pixels in 13
      // begin at R.Left, and the clip cuts the rest.
      const Integer w = std::min(b->Glyph->GetWidth(), R.Width());
      const Integer h = std::min(b->Glyph->GetHeight(), R.Height());
      Integer x = R.Left + (R.Width() - w) / 2;
      Integer y = R.Top + (R.Height() - h) / 2;
      if (Shifted) {
        if (x + w < R.Right) ++x;
        if (y + h < R.Bottom) ++y;
      }
      DrawGlyphOnCanvas(ACanvas->GetCanvas(), x, y, nullptr, clNone, !disabled, b->Glyph);
      break;
    }
    case bkText: {
      TRect t = RectInflate(R, -1, IsInplace ? 0 : -1);
      t.Right -= 1;
      if (Shifted) t = RectOffset(t, 1, 1);
      ACanvas->GetBrush()->SetStyle(bsClear);
      if (Font != nullptr) ACanvas->SetFont(Font);
      // A hot or pressed hot-flat button has a face that may hide its own text color, so the color
      // chosen with the frame is used. Otherwise the button's color applies, with the editor's
      // text color standing in for clDefault.
      TColor color = (b->Style == btsHotFlat && (b->State == ebsPressed || b->State == ebsHot)) ? TextColorArg
                                                                                               : b->TextColor;
      if (color == clDefault) color = TextColor;
      ACanvas->GetFont()->SetColor(color);
      Integer flags = ctfSingleLine | ctfVertCenter | ctfShowPrefix | ctfEndEllipsis;
      flags |= b->ContentAlignment == taLeftJustify ? ctfLeft
               : b->ContentAlignment == taRightJustify ? ctfRight
                                                       : ctfHorzCenter;
      ACanvas->DrawTextState(b->Caption, t, flags, !disabled);
      break;
    }
  }
}

// ---------------------------------------------------------------- changes

void TuiCustomEditViewInfo::CopyFrom(TuiContainerViewInfo* ViewInfo) {
  // A view info of another kind supplies only what the inherited copy takes.
  if (auto* other = dynamic_cast<TuiCustomEditViewInfo*>(ViewInfo)) {
    AssignBackgroundColor(other->BackColor);
    FrameColor = other->FrameColor;
    EditBorderStyle = other->EditBorderStyle;
    StateFlags = other->StateFlags;
    ThemeState = other->ThemeState;
    // The counts must match before the loop indexes both lists. Buttons are copied one by one, so
    // the two view infos share no button objects.
    SetButtonCount(other->ButtonCount());
    for (Integer i = 0; i < ButtonCount(); ++i) Buttons[i]->Assign(other->Buttons[i].get());
    PressedIndex = other->PressedIndex;
    HotButton = other->HotButton;
  }
  TuiContainerViewInfo::CopyFrom(ViewInfo);
}

std::unique_ptr<TuiRegion> TuiCustomEditViewInfo::CreateUpdateRegion(TuiContainerViewInfo* OtherViewInfo) {
  std::unique_ptr<TuiRegion> region = TuiContainerViewInfo::CreateUpdateRegion(OtherViewInfo);
  auto* old = dynamic_cast<TuiCustomEditViewInfo*>(OtherViewInfo);
  // The color of the frame matters only if there is a border. The test also ensures that old
  // exists and has as many buttons, which the loop below depends on.
  const bool sameFrame = old != nullptr && (EditBorderStyle == ebsNone || old->FrameColor == FrameColor) &&
                         old->EditBorderStyle == EditBorderStyle && old->ButtonCount() == ButtonCount() &&
                         old->ThemeState == ThemeState;
  if (sameFrame) {
    for (Integer i = 0; i < ButtonCount(); ++i) {
      std::unique_ptr<TuiRegion> part = Buttons[i]->CreateUpdateRegion(old->Buttons[i].get());
      ::CombineRgn(region->GetHandle(), region->GetHandle(), part->GetHandle(), RGN_OR);
    }
  } else if (!IsRectEmptyOrInverted(OuterBounds)) {
    TuiRegion whole(OuterBounds);
    ::CombineRgn(region->GetHandle(), region->GetHandle(), whole.GetHandle(), RGN_OR);
  }
  return region;
}

void TuiCustomEditViewInfo::ShiftBy(Integer DX, Integer DY) {
  TuiContainerViewInfo::ShiftBy(DX, DY);
  ContentRect = RectOffset(ContentRect, DX, DY);
  for (auto& b : Buttons) {
    // Both rectangles must move together: GetButtonIndexAt tests Bounds, while the layout's hit
    // test and the clipping use VisibleBounds.
    b->Bounds = RectOffset(b->Bounds, DX, DY);
    b->VisibleBounds = RectOffset(b->VisibleBounds, DX, DY);
  }
}

bool TuiCustomEditViewInfo::RepaintChanges(TWinControl* Control, const TRect& AInnerRect,
                                           TuiCustomEditViewInfo* Old) {
  if (Control == nullptr || !Control->HandleAllocated()) return false;
  HWND wnd = Control->GetHandle();
  // The stored rectangles are relative to the view, so its offset is added to get window
  // coordinates.
  const TRect r = RectOffset(OuterBounds, Left, Top);
  TRect clippedInner;
  RectIntersect(clippedInner, AInnerRect, ClientArea);
  // With nothing to compare against, the border area is redrawn and the result is false even so.
  if (Old == nullptr) {
    RedrawControlBorder(wnd, r, clippedInner, PaintsBackground);
    return false;
  }
  bool frameChanged = true;
  TRect inner;
  // These changes affect the buttons too, so everything outside the client area is redrawn. In the
  // branch after it only the border differs, and the larger InnerRect is left alone.
  if (Old->ThemeState != ThemeState || Old->BackColor != BackColor || Old->ButtonCount() != ButtonCount() ||
      (ReservedTrueQuery() && Old->StateFlags != StateFlags))
    inner = clippedInner;
  else if ((EditBorderStyle != ebsNone && Old->FrameColor != FrameColor) || Old->EditBorderStyle != EditBorderStyle)
    inner = RectOffset(InnerRect, Left, Top);
  else
    frameChanged = false;
  if (frameChanged && !(inner == r)) RedrawControlBorder(wnd, r, inner, PaintsBackground);
  bool buttonsChanged = false;
  // With differing counts there is no pairing to compare, and the test above has already caused
  // the wider redraw.
  if (Old->ButtonCount() == ButtonCount())
    for (Integer i = 0; i < ButtonCount(); ++i)
      buttonsChanged |= Buttons[i]->RepaintIfChanged(wnd, Old->Buttons[i].get(), TPoint{Left, Top});
  return frameChanged || buttonsChanged;
}

// ---------------------------------------------------------------- frame

void PaintEditorFrame(TuiCanvas* Canvas, TuiCustomEditViewInfo* ViewInfo, bool FillBackground,
                      Integer NativeVariant) {
  HDC dc = Canvas->GetDeviceContext();
  const Integer saved = ::SaveDC(dc);
  {
    // This scope ends before PaintAllButtons is called. The exclusions below must be undone by
    // then, or the buttons would be clipped away.
    TScopeExit restore([&] { ::RestoreDC(dc, saved); });
    // Leaving out the button areas avoids painting them twice. The first button stands for the
    // rest: if its theme part is partly transparent, nothing is excluded and the background shows
    // beneath them.
    if (ViewInfo->ButtonCount() > 0 && !ViewInfo->ButtonAt(0)->PartiallyTransparent)
      for (const auto& b : ViewInfo->Buttons)
        ::ExcludeClipRect(dc, b->VisibleBounds.Left, b->VisibleBounds.Top, b->VisibleBounds.Right,
                          b->VisibleBounds.Bottom);
    HBRUSH brush = GetCanvasSolidBrush(Canvas, ViewInfo->BackColor);
    // The handler replaces both border and fill; the buttons are still painted afterwards.
    if (ViewInfo->HasCustomBackground(Canvas)) {
      // the handler painted it
    } else if (ViewInfo->UseNativeStyle) {
      ViewInfo->PaintNativeFrame(Canvas, FillBackground, brush, NativeVariant);
    } else {
      const Integer w = GetEditBorderWidth(ViewInfo->EditBorderStyle, ViewInfo->ExtendedPainter);
      const TuiBorders edges = ViewInfo->BorderEdges;
      TRect r = ViewInfo->InnerRect;
      r.Left -= w;
      r.Top -= w;
      // At first r grows only on sides that have an edge, so the shadow follows the visible shape.
      // Then the missing right and bottom sides grow too, which puts their frame line beyond the
      // inner area: 1, 1, 100, 20 with width 1 and no right edge gives the shadow a right side of
      // 100 and the frame 101.
      if (edges.Contains(bRight)) r.Right += w;
      if (edges.Contains(bBottom)) r.Bottom += w;
      if (ViewInfo->ShadowOn) PaintContainerShadow(Canvas, r);
      if (!edges.Contains(bRight)) r.Right += w;
      if (!edges.Contains(bBottom)) r.Bottom += w;
      const TuiEditBorderStyle style = ViewInfo->EditBorderStyle;
      if (ViewInfo->ExtendedPainter != nullptr) {
        if (style != ebsNone) Canvas->FrameRect(r, ViewInfo->FrameColor, w);
      } else if (style == ebsSingle || style == ebsThick) {
        Canvas->FrameRect(r, ViewInfo->FrameColor, w);
      } else if (style == ebsFlat) {
        Canvas->DrawEdge3D(r, true, true, edges);
        r = RectInflate(r, -1, -1);
        Canvas->FrameRect(r, clBtnFace, 1);
      } else if (style == ebs3D) {
        Canvas->DrawEdge3D(r, true, true, edges);
        r = RectInflate(r, -1, -1);
        Canvas->DrawBorderSides(r, cl3DDkShadow, cl3DLight, edges);
      }
      if (ViewInfo->IsInplace) {
        if (!ViewInfo->Transparent) {
          const TRect& o = ViewInfo->OuterBounds;
          const TRect& i = ViewInfo->InnerRect;
          if (FillBackground) {
            FillRectWithBrush(dc, o, brush);
          } else if (ViewInfo->HasInplaceContentRect) {
            FillRectWithBrush(dc, TRect{o.Left, o.Top, i.Left, o.Bottom}, brush);
            FillRectWithBrush(dc, TRect{i.Left, o.Top, i.Right, i.Top}, brush);
            FillRectWithBrush(dc, TRect{i.Left, i.Bottom, i.Right, o.Bottom}, brush);
            FillRectWithBrush(dc, TRect{i.Right, o.Top, o.Right, o.Bottom}, brush);
          }
        }
      } else if (FillBackground && !ViewInfo->Transparent) {
        FillRectWithBrush(dc, ViewInfo->InnerRect, brush);
      }
    }
  }
  // Last, so that the buttons lie on top of the frame and background.
  ViewInfo->PaintAllButtons(Canvas);
}

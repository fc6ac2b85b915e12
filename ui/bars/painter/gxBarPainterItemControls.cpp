// The painter's answers about one item control: its colours, states and
// sizes from the draw parameters, and the drawing of its caption, edit-like
// parts, drop-down buttons, static items and scrolled sub-menus.
#include <algorithm>
#include <cmath>

#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarPainter.h"
#include "gxBarToolkit.h"
#include "Colors.h"
#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "gxThemes.h"
#include "uiGeometry.h"
#include "uiImageBlending.h"

// ---------------------------------------------------------------- states and sizes from the draw parameters

namespace {

// ColorToRGB resolves clBtnFace to the current scheme's real colour before the comparison, so the
// answer follows a change of system colours.
bool IsWhiteButtonFace() { return ColorToRGB(clBtnFace) == RGB(255, 255, 255); }

// One value for the whole program, not one per painter: SetAppMenuMargins on one painter changes
// what GetAppMenuMargins returns on another. It is all zeros until the first set.
TRect AppMenuMargins;

}  // namespace

TColor TgxBarPainter::GetItemBackgroundColor(TgxBarItemControl* AControl) {
  // clDefault tells the caller that the item has no background colour of its own.
  if (!HasItemBackgroundColor()) return clDefault;
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TColor c1, c2;
  // GetItemColors delivers two colours at once; the first is handed on as the background and the
  // second is dropped.
  GetItemColors(clDefault, p->Enabled, p->CaptionSelected, p->CaptionShadow, c1, c2);
  return c1;
}

// The bar's own toolbar brush wins; a control without a parent bar falls back to the painter's
// brush.
HBRUSH TgxBarPainter::GetItemBrush(TgxBarItemControl* AControl) {
  TCustomgxBarControl* bar = AControl->GetParent();
  return bar != nullptr ? bar->GetToolbarBrush() : GetToolbarBrush();
}

bool TgxBarPainter::UsesFadedDisabledGlyphs(TCustomgxBarControl* ABarControl) {
  // Both a missing bar and a bar without a manager end in false, so callers may pass null.
  TgxBarManager* manager = ABarControl != nullptr ? ABarControl->GetBarManager() : nullptr;
  return manager != nullptr && manager->GetImageOptions()->GetMakeDisabledImagesFaded();
}

bool TgxBarPainter::IsItemHighlighted(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  // NonRecent is tested before IsFlat, so such an item counts as highlighted in non-flat painters
  // too. The dropped-down and selected states count in flat ones alone.
  if (p->NonRecent) return true;
  return IsFlat() && (p->DroppedDown || p->DrawnSelected);
}

bool TgxBarPainter::IsItemPressedLook(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  const bool inMenu = p->PaintType == 1;
  // On a flat painter a dropped-down menu item looks pressed whatever the button face colour. The
  // selected state adds the look just when the face is white, and a dropped-down item outside a
  // menu is left out: white face, selected and dropped down on a toolbar gives false.
  if (IsFlat())
    return (IsWhiteButtonFace() && p->DrawnSelected && (inMenu || !p->DroppedDown)) || (inMenu && p->DroppedDown);
  return UsesFlatButtons() && p->DroppedDown;
}

// True means the background behind the item should show through. A NonRecent item is opaque over a
// bar bitmap, but a theme background overrides even that.
bool TgxBarPainter::IsItemTransparent(TgxBarItemControl* AControl) {
  if (UsesThemeBackground()) return true;
  TCustomgxBarControl* bar = AControl->GetParent();
  return !AControl->GetDrawParams()->NonRecent && bar != nullptr && bar->HasBackgroundBitmap();
}

// Picks between two state images, 0 for normal and 1 for emphasised. With a check mark the drawing
// state decides and IsActive is not asked; without one IsActive decides and State's other flags
// are ignored. NonRecent gives 1 in both cases.
Integer TgxBarPainter::GetItemStateIndex(TgxBarItemControl* AControl, const TgxItemDrawState& State) {
  const bool nonRecent = AControl->GetDrawParams()->NonRecent;
  if (State.CheckMark) return nonRecent || State.Down || State.DrawnSelected || State.PressedLook ? 1 : 0;
  return nonRecent || AControl->IsActive ? 1 : 0;
}

Integer TgxBarPainter::GetFontBasedHeight(TgxBarItemControl* AControl) {
  TCustomgxBarControl* bar = AControl->GetParent();
  // Font heights given as character heights are negative, so the minus sign turns the half into a
  // positive size. The division truncates toward zero: a height of -13 gives -6, and so 6.
  return bar != nullptr ? -(bar->GetFont()->GetHeight() / 2) : 0;
}

// Adds to Width rather than setting it, so the caller must pass in the base width. A menu item
// with a drop-down matches neither branch and gains nothing. A captioned button without a
// drop-down gains half the text size, for example 8 for a text size of 17.
void TgxBarPainter::AddButtonExtraWidth(TgxBarItemControl* AControl, Integer& Width) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  if (p->HasDropDown && p->PaintType != 1)
    Width += GetCaptionIndents().Left + p->DropDownWidth;
  else if (!p->HasDropDown && p->ViewStructure.Contains(vsCaption))
    Width += GetItemTextSize(AControl) / 2;
}

// The extra applies to popup bars alone: a text size of 17 gives 18 there, and 0 on other bars or
// without a parent.
Integer TgxBarPainter::GetMenuPartExtra(TgxBarItemControl* AControl) {
  TCustomgxBarControl* bar = AControl->GetParent();
  return bar != nullptr && bar->IsPopup() ? bar->GetTextSize() + 1 : 0;
}

// Controls without a parent bar use the painter's default, so the size is defined even before the
// control is placed on a bar.
Integer TgxBarPainter::GetItemTextSize(TgxBarItemControl* AControl) {
  TCustomgxBarControl* bar = AControl->GetParent();
  return bar != nullptr ? bar->GetTextSize() : GetDefaultTextSize();
}

Integer TgxBarPainter::GetSeparatorIndent(TgxBarItemControl* AControl) {
  TCustomgxBarControl* bar = AControl->GetParent();
  return bar != nullptr ? bar->GetIconAreaSize() : 0;
}

// The owner offset and the icon area are summed first and the adjustment is applied once to the
// total; adjusting each separately could give another width. ASubMenu is dereferenced untested and
// must not be null.
Integer TgxBarPainter::GetMenuGlyphColumnWidth(TCustomgxBarControl* ASubMenu) {
  return AdjustMenuItemHeight(ASubMenu->GetOwnerOffset() + GetMenuIconAreaSize(ASubMenu));
}

Integer TgxBarPainter::GetMenuItemCaptionIndent(TgxBarItemControl* AControl) {
  TCustomgxBarControl* bar = AControl->GetParent();
  // The constant 3 keeps the caption off the icon area and is also the whole indent when there is
  // no parent bar.
  return (bar != nullptr ? GetMenuIconAreaSize(bar) : 0) + 3;
}

TRect TgxBarPainter::GetMenuItemCaptionRect(TgxBarItemControl* AControl, const TRect& ItemRect) {
  TRect r = ItemRect;
  // Just the left edge moves and nothing limits it, so an item narrower than the indent yields a
  // rectangle with Left beyond Right.
  r.Left += GetMenuItemCaptionIndent(AControl);
  return r;
}

TRect TgxBarPainter::GetAppMenuMargins() { return AppMenuMargins; }

void TgxBarPainter::SetAppMenuMargins(const TRect& Margins) { AppMenuMargins = Margins; }

// ---------------------------------------------------------------- arrows, captions and fills

void TgxBarPainter::DrawDirectedArrow(HDC DC, const TRect& R, Integer Direction, Integer Size, TColor Color,
                                      bool Enabled, bool Selected, bool Flat) {
  // Directions 1 (down) and 3 (right) go to the shared arrow routine. Below this point 0 means up
  // and every other value is drawn as left.
  if (Direction == 1 || Direction == 3) {
    ::DrawItemArrow(DC, R, Color, {.Down = Direction == 1, .Enabled = Enabled, .Selected = Selected, .NoShadow = Flat},
                    Size);
    return;
  }
  // Up and left: the same triangles with their tips the other way.
  const Integer base = 2 * Size - 1;
  const bool up = Direction == 0;
  // The base is always odd, so the tip falls on a whole pixel in its middle. For Size 4 the base
  // is 7: the up arrow is 7 wide and 4 high, the left arrow 4 wide and 7 high.
  const Integer w = up ? base : Size, h = up ? Size : base;
  const Integer x = R.Left + (R.Width() - w) / 2, y = R.Top + (R.Height() - h) / 2;
  POINT p[3];
  // The corners are inclusive pixels, hence the -1 terms. With Size 4 and x and y at 0, the up
  // arrow has its corners at (0,3), (6,3) and its tip at (3,0).
  if (up) {
    p[0] = {x, y + Size - 1};
    p[1] = {x + base - 1, y + Size - 1};
    p[2] = {x + Size - 1, y};
  } else {
    p[0] = {x + Size - 1, y};
    p[1] = {x + Size - 1, y + base - 1};
    p[2] = {x, y + Size - 1};
  }
  // The highlight copy, one pixel down and right, gives a disabled arrow its engraved look. It
  // must be drawn before the arrow itself, which then covers all but the offset edge.
  if (!Enabled && !Flat) {
    POINT s[3];
    for (int i = 0; i < 3; ++i) s[i] = {p[i].x + 1, p[i].y + 1};
    DrawFilledPolygon(DC, s, 2, clBtnHighlight, clBtnHighlight);
  }
  const TColor c = GetItemArrowColor(Color, Enabled, Selected);
  DrawFilledPolygon(DC, p, 2, c, c);
}

void TgxBarPainter::DrawArrowDown(HDC DC, const TRect& R, TColor Color, bool Enabled, bool Selected, bool Flat) {
  DrawSizedItemArrow(DC, R, Color, {.Enabled = Enabled, .Selected = Selected, .NoShadow = Flat});
}

void TgxBarPainter::DrawCaptionText(TgxBarItemControl* AControl, const TRect& R, UINT Format, Integer Alignment) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  // The canvas in the draw parameters takes precedence, so a caller can redirect the drawing; the
  // control's own canvas is the fallback. The same rule is used by the other drawing methods that
  // start from the draw parameters.
  TuiCanvas* canvas = p->Canvas != nullptr ? p->Canvas : AControl->GetCanvas();
  // PaintType 2 is the vertical layout. Format is not used there, but Alignment still is, and
  // unclamped.
  if (p->PaintType == 2) {
    DrawVerticalCaption(canvas, R, p->Caption, Alignment, p->Enabled, p->CaptionSelected, p->CaptionShadow);
    return;
  }
  static const UINT aligns[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  // The clamp keeps the table lookup in range: -1 becomes DT_LEFT and 5 becomes DT_RIGHT.
  // DT_VCENTER takes effect only together with DT_SINGLELINE, which the caller has to supply in
  // Format.
  DrawItemCaption(canvas, R, p->Caption, Format | DT_VCENTER | aligns[std::clamp<Integer>(Alignment, 0, 2)],
                  p->Enabled, p->CaptionSelected, p->CaptionShadow);
}

void TgxBarPainter::DrawGlyphAndCaption(TgxBarItemControl* AControl, const TRect& R, TuiCanvas* ACanvas) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  // Without a caption in the view structure nothing is drawn here, not even the glyph.
  if (!p->ViewStructure.Contains(vsCaption)) return;
  const bool vertical = p->PaintType == 2;
  // A control whose view info is not yet built gets an empty glyph rectangle, and the layout goes
  // on with that.
  const TRect glyph = AControl->GetViewInfo() != nullptr ? AControl->GetViewInfo()->ImageBounds : TRect{};
  Integer alignment = 0;
  TRect caption = R;
  // Alignment 0 (left) and the full R are the starting values; the layout step works on them with
  // the glyph's place and the pressed state, and the caption is drawn with what it leaves.
  CalcGlyphLayoutRects({.Large = p->ViewSize != 0,
                        .Vertical = vertical,
                        .GlyphLayout = AControl->GetGlyphLayout(),
                        .Glyph = glyph,
                        .GlyphShown = p->ViewStructure.Contains(vsGlyph),
                        .GlyphAreaWidth = vertical ? p->VertGlyphAreaSize : p->HorzGlyphAreaSize,
                        .TextSpacing = AControl->GetTextSpacing()},
                       {.PressedLook = p->PressedLook, .Down = p->Down}, alignment, caption);
  DrawCaptionText(AControl, caption, DT_SINGLELINE | DT_END_ELLIPSIS, alignment);
}

// DT_CALCRECT measures without drawing, so the result starts at (0,0) and its Right and Bottom are
// the text's width and height. It depends on the font selected in the canvas's device context at
// the time. DT_NOPREFIX is absent, so an ampersand that marks an accelerator adds no width.
TRect TgxBarPainter::GetTextRect(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TuiCanvas* canvas = p->Canvas != nullptr ? p->Canvas : AControl->GetCanvas();
  TRect r{};
  DrawTextA(canvas->GetDeviceContext(), p->Caption.data(), static_cast<int>(p->Caption.size()), AsRECT(&r),
            DT_SINGLELINE | DT_CALCRECT);
  return r;
}

// Brush matters just for a control without a parent bar; otherwise the bar paints its own
// background and Brush is ignored.
void TgxBarPainter::FillParentBackground(TgxBarItemControl* AControl, HDC DC, HBRUSH Brush, const TRect& R) {
  TCustomgxBarControl* bar = AControl != nullptr ? AControl->GetParent() : nullptr;
  if (bar == nullptr) {
    FillItemRect(DC, Brush, R);
    return;
  }
  const Integer saved = SaveDC(DC);
  // The bar may paint more than the requested part, so the clip holds it to R. Saving and
  // restoring the context keeps that clip from affecting later drawing.
  IntersectClipRect(DC, R.Left, R.Top, R.Right, R.Bottom);
  bar->DrawBackground(DC, R, false, 0x1FFFFFFF, false);
  RestoreDC(DC, saved);
}

// Brush has to be valid even when UseBrush is false, because FillParentBackground falls back to it
// for a control without a parent.
void TgxBarPainter::FillItemRect(TgxBarItemControl* AControl, HDC DC, bool UseBrush, HBRUSH Brush, const TRect& R) {
  if (UseBrush)
    FillItemRect(DC, Brush, R);
  else
    FillParentBackground(AControl, DC, Brush, R);
}

void TgxBarPainter::DrawItemFrame(TgxBarItemControl* AControl, HDC DC, bool UseBrush, HBRUSH Brush,
                                  const TRect& R) {
  if (UseBrush) {
    DrawItemFrame(DC, Brush, R);
    return;
  }
  const Integer saved = SaveDC(DC);
  const TRect inside = RectInflate(R, -1, -1);
  // Without a brush the frame is a one-pixel ring of parent background: the inside is cut from the
  // clip and the whole of R is then filled. For R of 0,0,10,10 the part left untouched is 1,1,9,9.
  ExcludeClipRect(DC, inside.Left, inside.Top, inside.Right, inside.Bottom);
  FillItemRect(AControl, DC, false, Brush, R);
  RestoreDC(DC, saved);
}

// ---------------------------------------------------------------- edit-like controls

TRect TgxBarPainter::GetContentRect(const TRect& R) {
  // The sides come from the inner margins and the top and bottom from the text offsets; the other
  // two values of each are not used.
  const TRect m = GetEditInnerMargins();
  const TRect t = GetEditTextOffsets();
  return TRect{R.Left + m.Left, R.Top + t.Top, R.Right - m.Right, R.Bottom - t.Bottom};
}

// Part 1, the caption, is the one part answered. For other values both the result and Margins are
// zero, as Margins is cleared before the early return.
TRect TgxBarPainter::CalcEditButtonRect(TgxBarItemControl* AControl, Integer Part, TRect& Margins) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  Margins = TRect{};
  if (Part != 1) return TRect{};
  const bool inMenu = p->PaintType == 1;
  // With a glyph in front the caption gets its indent from the glyph; without one it must clear
  // the control's border instead.
  Margins.Left = p->ViewStructure.Contains(vsGlyph) ? GetEditCaptionIndent(true, inMenu)
                                                   : GetEditButtonBorder(AControl);
  Margins.Right = GetEditCaptionGap();
  TRect parts[5];
  CalcButtonTextRect(AControl, parts);
  TRect r = parts[1];
  // In a menu the text rectangle comes from CalcEditTextRect, and the caption indents below are
  // not applied.
  if (inMenu) return CalcEditTextRect(AControl, r);
  // Centred in the caption's width with the caption indents.
  const TRect indents = GetCaptionIndents();
  r.Left += indents.Left;
  r.Right -= indents.Right;
  return r;
}

// Index 0 is the edit field's inside, 1 the caption and 2 the glyph; 3 and 4 stay empty here.
// Glyph and caption are laid out from left to right, and a missing one takes no room: from x 10, a
// glyph area of 20 and a caption of 50 give 10 to 30 and 30 to 80.
void TgxBarPainter::CalcButtonTextRect(TgxBarItemControl* AControl, TRect (&Parts)[5]) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  // Before the view info exists the edit rectangle stands in for the bounds.
  const TRect bounds = AControl->GetViewInfo() != nullptr ? AControl->GetViewInfo()->GetBounds() : p->EditRect;
  for (TRect& r : Parts) r = TRect{};
  Integer x = bounds.Left;
  if (p->PaintType != 1 && p->LeftBorder) x += GetEditBorderMargins().Left;
  if (p->ViewStructure.Contains(vsGlyph)) {
    const Integer w = p->PaintType == 2 ? p->VertGlyphAreaSize : p->HorzGlyphAreaSize;
    Parts[2] = TRect{x, bounds.Top, x + w, bounds.Bottom};
    x += w;
  }
  if (p->ViewStructure.Contains(vsCaption)) {
    Parts[1] = TRect{x, bounds.Top, x + p->CaptionWidth, bounds.Bottom};
    x += p->CaptionWidth;
  }
  const TRect m = GetEditBorderMargins();
  // The field comes from EditRect and not from x, so a wide glyph or caption does not push it
  // along. The negated margins shrink the rectangle.
  Parts[0] = RectInflateSides(p->EditRect, -m.Left, -m.Top, -m.Right, -m.Bottom);
}

TRect TgxBarPainter::CalcButtonContentRect(TgxBarItemControl* AControl, const TRect& R) {
  const TRect m = GetBorderMarginsFor(AControl->GetDrawParams()->PaintType);
  return RectInflateSides(R, -m.Left, -m.Top, -m.Right, -m.Bottom);
}

// Uses the same five-slot array as CalcButtonTextRect, but here 0 is the button content and 3 the
// ellipsis button.
void TgxBarPainter::CalcButtonPartRects(TgxBarItemControl* AControl, const TRect& R, TRect (&Parts)[5]) {
  for (TRect& r : Parts) r = TRect{};
  Parts[0] = CalcButtonContentRect(AControl, R);
  Parts[3] = CalcEllipsisButtonRect(R, AControl->GetDrawParams()->HasDropDown);
  // An empty ellipsis rectangle leaves the content at full width. Otherwise the content ends one
  // gap before the button: a button starting at 80 with a gap of 2 puts the right edge at 78.
  if (Parts[3].Right > Parts[3].Left) Parts[0].Right = Parts[3].Left - GetArrowPartGap();
}

void TgxBarPainter::CalcSpinButtonsWidth(TgxBarItemControl* AControl, const TRect (&Parts)[5], TRect& R) {
  // Parts[3] must already be filled, as CalcButtonPartRects does. With a zeroed slot, as
  // CalcButtonTextRect leaves it, R.Right would become minus the margin.
  R.Right = Parts[3].Left - GetSpinButtonMargins().Left;
}

HBRUSH TgxBarPainter::GetEditBrush(TgxBarItemControl* AControl) { return GetItemBrush(AControl); }

// Maps the draw parameters to the overload that decides from the menu and NonRecent flags.
bool TgxBarPainter::IsEditButtonHot(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  return IsEditButtonHot(p->PaintType == 1, p->NonRecent);
}

void TgxBarPainter::FillEditParts(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TuiCanvas* canvas = p->Canvas != nullptr ? p->Canvas : AControl->GetCanvas();
  HDC dc = canvas->GetDeviceContext();
  const bool inMenu = p->PaintType == 1;
  TRect parts[5];
  CalcButtonTextRect(AControl, parts);
  // A hot edit is filled with the item brush, a hot button alone with the edit brush. When neither
  // is hot, FillItemRect shows the parent's background instead.
  auto fill = [&](const TRect& r) {
    const bool hot = IsEditHot(inMenu, p->DrawnSelected, p->NonRecent);
    FillItemRect(AControl, dc, hot || IsEditButtonHot(AControl), hot ? GetItemBrush(AControl) : GetEditBrush(AControl),
                 r);
  };
  if (p->ViewStructure.Contains(vsCaption) || (inMenu && HasMenuGlyphBand() && !p->ViewStructure.Contains(vsGlyph))) {
    TRect margins;
    CalcEditButtonRect(AControl, 1, margins);
    TRect caption = parts[1];
    // The gap between caption and field is left out of this fill.
    caption.Right -= margins.Right;
    fill(caption);
  }
  // In menus the glyph area is not filled here; its background is left to the glyph drawing.
  if (p->ViewStructure.Contains(vsGlyph) && !inMenu) fill(parts[2]);
}

void TgxBarPainter::DrawEditCaption(TgxBarItemControl* AControl, const TRect& R) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TuiCanvas* canvas = p->Canvas != nullptr ? p->Canvas : AControl->GetCanvas();
  TRect margins;
  const TRect text = CalcEditButtonRect(AControl, 1, margins);
  // The larger of the two left edges wins, so the text never starts inside the margin even if the
  // calculated text rectangle does.
  TRect r{std::max(R.Left + margins.Left, text.Left), R.Top, R.Right - margins.Right, R.Bottom};
  // The selected caption colour applies in menus alone; on a bar a selected edit keeps its normal
  // caption colour.
  DrawItemCaption(canvas, r, p->Caption, DT_SINGLELINE | DT_VCENTER | DT_LEFT, p->Enabled,
                  p->PaintType == 1 && p->DrawnSelected, true);
  // Taking the finished part out of the clip keeps later painting from covering it. The whole of R
  // is excluded, not just the text, so its background must have been filled before this call.
  canvas->ClipOutRect(R);
}

void TgxBarPainter::DrawEditGlyph(TgxBarItemControl* AControl, const TRect& R) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TuiCanvas* canvas = p->Canvas != nullptr ? p->Canvas : AControl->GetCanvas();
  TRect r = R;
  // On a bar the glyph moves right by the caption's left margin; in a menu it keeps the full area.
  if (p->PaintType != 1) {
    TRect margins;
    CalcEditButtonRect(AControl, 1, margins);
    r.Left += margins.Left;
  }
  TgxBarGlyphStates states = GlyphStatesOf(AControl);
  // Replaces the general selected state with the one for edits in menus, so this must follow
  // GlyphStatesOf.
  states.DrawnSelected = IsMenuEditSelected(AControl);
  DrawItemGlyphArea(AControl, canvas->GetDeviceContext(), r, states, GetItemBrush(AControl));
  canvas->ClipOutRect(R);
}

void TgxBarPainter::DrawEditLikeControl(TgxBarItemControl* AControl, const TRect& R) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TuiCanvas* canvas = p->Canvas != nullptr ? p->Canvas : AControl->GetCanvas();
  // The order matters: the fills and the selection frame come first, because DrawEditGlyph and
  // DrawEditCaption each clip out their area when done, and a later fill would no longer reach it.
  FillEditParts(AControl);
  if (p->PaintType == 1 && p->DrawnSelected) FrameSelectedMenuEdit(canvas->GetDeviceContext(), R);
  TRect parts[5];
  CalcButtonTextRect(AControl, parts);
  if (p->ViewStructure.Contains(vsGlyph)) DrawEditGlyph(AControl, parts[2]);
  if (p->ViewStructure.Contains(vsCaption)) DrawEditCaption(AControl, parts[1]);
}

// Runs Draw with the edit's text and back colours set and the output held to R; the saved context
// state comes back even if Draw throws. Draw is called without a test, so it must not be an empty
// function.
void TgxBarPainter::DrawItemClipped(TgxBarItemControl* AControl, TuiCanvas* ACanvas, const TRect& R,
                                    const std::function<void()>& Draw) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TColor text, back;
  // The two clDefault arguments pass no colours of the caller's own, so the result rests on the
  // bar and the enabled state.
  CalcEditColors(AControl->GetParent(), p->Enabled, clDefault, clDefault, text, back);
  HDC dc = ACanvas->GetDeviceContext();
  const Integer saved = SaveDC(dc);
  TScopeExit restore([&] { RestoreDC(dc, saved); });
  SetTextColor(dc, ColorToRGB(text));
  SetBkColor(dc, ColorToRGB(back));
  HBRUSH brush = CreateSolidBrush(ColorToRGB(back));
  TScopeExit freeBrush([&] { DeleteObject(brush); });
  SelectObject(dc, brush);
  IntersectClipRect(dc, R.Left, R.Top, R.Right, R.Bottom);
  Draw();
}

// ---------------------------------------------------------------- drop-down buttons and windows

void TgxBarPainter::DrawDropDownButtonFace(HDC DC, const TRect& R, bool Pressed, bool DrawnSelected, bool Enabled,
                                           HBRUSH BarBrush) {
  // A copy is used because the frame call works on r, and the ellipsis is then placed in whatever
  // it leaves.
  TRect r = R;
  DrawButtonFrame(DC, Pressed, DrawnSelected, Enabled, BarBrush, r);
  const bool whiteSelected = DrawnSelected && IsWhiteButtonFace();
  DrawEllipsisGlyph(DC, r, Enabled, whiteSelected || DrawnSelected, Pressed);
}

void TgxBarPainter::DrawDropDownButtonFrame(TgxBarItemControl* AControl, HDC DC, const TRect& R, HBRUSH Brush) {
  DrawItemFrame(AControl, DC, Brush != nullptr, Brush, R);
  // The second frame is moved in by one pixel at the top and bottom but not at the sides. With a
  // null Brush, which shows the parent's background, R from 0 to 10 gets rows 0, 1, 8 and 9 but
  // just columns 0 and 9.
  DrawItemFrame(AControl, DC, Brush != nullptr, Brush, TRect{R.Left, R.Top + 1, R.Right, R.Bottom - 1});
}

void TgxBarPainter::AddDropDownWidth(TgxBarItemControl* AControl, Integer& Width) {
  // Without a drop-down part Width stays as passed; otherwise the button's side margins are added
  // along with its width.
  if (!HasDropDownWidth(AControl)) return;
  const TRect m = GetDropDownButtonMargins();
  Width += AControl->GetDrawParams()->DropDownWidth + m.Left + m.Right;
}

Integer TgxBarPainter::GetDropDownPanelHeight() { return GetDropDownGripBarHeight(); }

// R is both input and output: it comes in as the window and leaves as the area for the content.
// Corner is 0 when no grip panel is wanted or the control's rectangle is missing.
void TgxBarPainter::CalcDropDownWindowRect(TRect& R, bool Adjust, const TRect* ControlRect, Integer& Corner) {
  R = RectInflate(R, -1, -1);
  Corner = 0;
  if (!Adjust || ControlRect == nullptr) return;
  // The corner is worked out from R after the one-pixel border is taken off. Corners 2 and 3 put
  // the panel at the bottom, the others at the top. With a panel height of 12, a bottom of 200
  // becomes 199 and then 187.
  Corner = GetDropDownGripCorner(*ControlRect, R);
  if (Corner == 2 || Corner == 3)
    R.Bottom -= GetDropDownPanelHeight();
  else
    R.Top += GetDropDownPanelHeight();
}

// ---------------------------------------------------------------- static items, separators, progress, expanders

void TgxBarPainter::DrawStaticBackground(TgxBarItemControl* AControl, const TRect& R) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TuiCanvas* canvas = p->Canvas != nullptr ? p->Canvas : AControl->GetCanvas();
  // Just an active item is filled with the brush; an inactive one lets the parent's background
  // through.
  FillItemRect(AControl, canvas->GetDeviceContext(), IsItemActive(AControl), GetItemBrush(AControl), R);
}

void TgxBarPainter::DrawStaticBorder(TgxBarItemControl* AControl, Integer Style, const TRect& R,
                                     const std::function<void(const TRect&)>& Content) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  TuiCanvas* canvas = p->Canvas != nullptr ? p->Canvas : AControl->GetCanvas();
  HDC dc = canvas->GetDeviceContext();
  // The spare room around the border shows the parent.
  const TRect bounds = AControl->GetViewInfo() != nullptr ? AControl->GetViewInfo()->GetBounds() : R;
  {
    const Integer saved = SaveDC(dc);
    // Cutting R out of the clip first keeps the parent's background off the border area. Without
    // view info bounds equals R, so nothing is painted in this step.
    ExcludeClipRect(dc, R.Left, R.Top, R.Right, R.Bottom);
    FillParentBackground(AControl, dc, GetItemBrush(AControl), bounds);
    RestoreDC(dc, saved);
  }
  TRect r = R;
  DrawCustomFrame(dc, Style, r);
  // Content receives r as the frame call leaves it, not the original R. It may be empty, and then
  // just the frame is drawn.
  if (Content) Content(r);
}

void TgxBarPainter::DrawSeparatorCaption(TuiCanvas* ACanvas, const TRect& R, const String& Caption, HBRUSH Brush) {
  HDC dc = ACanvas->GetDeviceContext();
  FillItemRect(dc, Brush, R);
  TRect text = R;
  // The margin is applied after the fill, so the background still reaches the left edge of R.
  text.Left += GetSeparatorTextMargins().Left;
  DrawItemCaption(ACanvas, text, Caption, DT_SINGLELINE | DT_VCENTER | DT_LEFT, true, false, false);
}

void TgxBarPainter::DrawProgressBlocks(HDC DC, const TRect& R, bool Vertical, Integer Position, Integer Min,
                                       Integer Max, HBRUSH Brush) {
  for (const TRect& block : CalcProgressBlocks(R, Vertical, Position, Min, Max)) DrawProgressBlock(DC, block, Brush);
}

void TgxBarPainter::DrawExpanderBackground(HDC DC, const TRect& R, bool Selected, HBRUSH BarBrush) {
  FillItemRect(DC, BarBrush, R);
  // The band stops one row short, so the bar's brush stays visible as a line below it: for R from
  // 0 to 16 the band covers rows 0 to 14 and row 15 keeps the bar's colour.
  const TRect band{R.Left, R.Top, R.Right, R.Bottom - 1};
  FillItemRect(DC, Selected ? GetSelectionBrush() : GetShadowBrush(), band);
  if (Selected) FrameSelectedRect(DC, band);
}

void TgxBarPainter::DrawExpanderArrow(HDC DC, const TRect& R, bool Expanded, bool Selected) {
  // A quarter of the height, but at least 2 so that the arrow stays visible in a low row: 20 gives
  // 5, while 6 would give 1 and is raised to 2.
  const Integer size = std::max<Integer>(R.Height() / 4, 2);
  // A square as wide as the row is high, at the right end, so the arrow is centred in it whatever
  // the row's width.
  const TRect box{R.Right - R.Height(), R.Top, R.Right, R.Bottom};
  // Light on a selection that is not dark enough for a black arrow.
  const TColor color = IsExpanderArrowDark(Selected) ? clDefault : clHighlightText;
  // Down when expanded, right when collapsed.
  DrawDirectedArrow(DC, box, Expanded ? 1 : 3, size, color, true, IsExpanderHot(Selected), false);
}

void TgxBarPainter::DrawSpinButtons(TgxBarItemControl* AControl, HDC DC, const TRect& R) {
  FillParentBackground(AControl, DC, GetItemBrush(AControl), R);
}

void TgxBarPainter::DrawSmallButtonCaption(HDC DC, const TRect& R, const String& Caption, bool Pressed) {
  // A pressed button shifts its caption one pixel right and down to look pushed in.
  TRect text = Pressed ? RectOffset(R, 1, 1) : R;
  const COLORREF oldText = SetTextColor(DC, GetSysColor(COLOR_BTNTEXT));
  const COLORREF oldBack = SetBkColor(DC, GetSysColor(COLOR_BTNFACE));
  // OPAQUE paints the button face behind the letters, replacing what was under them. The context
  // belongs to the caller, so mode and both colours are put back at the end.
  const int oldMode = SetBkMode(DC, OPAQUE);
  DrawTextA(DC, Caption.data(), static_cast<int>(Caption.size()), AsRECT(&text),
            DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  SetBkMode(DC, oldMode);
  SetBkColor(DC, oldBack);
  SetTextColor(DC, oldText);
}

// ---------------------------------------------------------------- scrolled sub-menus

void TgxBarPainter::DrawScrollButton(HDC DC, const TRect& ItemsRect, bool Bottom, Integer TextSize,
                                     const TRect& Item, HBRUSH Background, HBRUSH ParentBrush,
                                     const TgxBarRecentItemInfo* EdgeItem) {
  const TRect r = CalcScrollButtonRect(ItemsRect, Bottom, TextSize);
  DrawScrollButtonArrow(DC, r, Bottom, TextSize);
  DrawScrollButtonExtra(DC, r, Bottom);
  // The edge belongs to the bottom button alone, and just where the item there starts a change. It
  // clips itself out, so it has to come before the background fill.
  if (Bottom && EdgeItem != nullptr && EdgeItem->StartsChange) DrawScrollButtonEdge(DC, *EdgeItem, ParentBrush);
  // The fill covers the whole item area and so comes last; painted any later, the edge would be
  // lost or overdrawn.
  FillScrollButton(DC, Item, Background);
}

void TgxBarPainter::DrawScrollButtonEdge(HDC DC, const TgxBarRecentItemInfo& Item, HBRUSH ParentBrush) {
  TRect top = Item.ItemRect;
  // A separator with some height sits above the item, so the line moves up to the separator's top.
  if (Item.SeparatorRect.Bottom > Item.SeparatorRect.Top) top.Top = Item.SeparatorRect.Top;
  // One pixel high and one pixel wider than the item on each side: an item at 2,40,100,60 with its
  // separator starting at 34 gives 1,34,101,35.
  const TRect line{top.Left - 1, top.Top, top.Right + 1, top.Top + 1};
  // GetSysColorBrush returns a brush owned by the system, so it must not be deleted here.
  FillItemRect(DC, GetSysColorBrush(Item.Recent ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW), line);
  // The exclusion stays in force after the return, which is what protects the line from the
  // following fill; a caller that goes on drawing there must restore the clip itself.
  ExcludeClipRect(DC, line.Left, line.Top, line.Right, line.Bottom);
}

void TgxBarPainter::FillScrollButton(HDC DC, const TRect& Item, HBRUSH Background) {
  FillItemRect(DC, Background, Item);
}

/*
 * Draws the entries of the customization command list in four looks, and also holds the run-time
 * selection and a button that opens a menu. DrawCommandListEntry chooses between an edit row and a
 * button row, and the painter from GetCustomizationFormPainter draws it step by step. The base
 * class fixes the order of the steps, and the flat, Office 11 and XP painters replace single
 * steps. The selection controller keeps bars and items in one list and reports changes through one
 * event.
 */
#include "gxBarCustFormPainters.h"

#include <algorithm>

#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarEditItems.h"
#include "gxBarItems.h"
#include "gxBarOffice11Colors.h"
#include "gxBarPainterRegistry.h"
#include "gxBarPopupMenu.h"
#include "gxBarServices.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "Colors.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "uiImageBlending.h"
#include "uiWindowUtils.h"

// Edits and combos show as edit rows in the command list, combos with their
// button.
bool IsEditEntryItem(TgxBarItem* Item, bool& DropDown) {
  // DropDown is written whatever the result. A null Item yields false for both, since a
  // dynamic_cast of null is null.
  DropDown = dynamic_cast<TCustomgxBarCombo*>(Item) != nullptr;
  return dynamic_cast<TgxCustomBarEdit*>(Item) != nullptr;
}

namespace {

RECT WinRect(const TRect& R) { return RECT{R.Left, R.Top, R.Right, R.Bottom}; }

// ColorToRGB is needed because system colours such as clBtnFace are not plain RGB values. FillRect
// leaves out the right and bottom edges, so adjoining rectangles do not overlap.
void Fill(HDC DC, const TRect& R, TColor Color) {
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
  const RECT r = WinRect(R);
  FillRect(DC, &r, b);
  DeleteObject(b);
}

// Draws a one-pixel border just inside R and leaves the interior alone.
void FrameColor(HDC DC, const TRect& R, TColor Color) {
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
  const RECT r = WinRect(R);
  FrameRect(DC, &r, b);
  DeleteObject(b);
}

void Edge(HDC DC, const TRect& R, UINT Kind) {
  RECT r = WinRect(R);
  DrawEdge(DC, &r, Kind, BF_RECT);
}

void WriteText(HDC DC, TRect R, const String& Text, TColor Color, UINT Flags) {
  // Keeps the background already painted below the letters visible.
  SetBkMode(DC, TRANSPARENT);
  SetTextColor(DC, ColorToRGB(Color));
  RECT r = WinRect(R);
  DrawTextA(DC, Text.c_str(), static_cast<int>(Text.size()), &r, Flags);
}

// Measures with the font currently selected into DC, so the result fits only text drawn with that
// same font. A failed call gives 0.
Integer TextWidthOf(HDC DC, const String& Text) {
  SIZE sz{};
  GetTextExtentPoint32A(DC, Text.c_str(), static_cast<int>(Text.size()), &sz);
  return sz.cx;
}

bool IsDropDownButton(TgxBarItem* Item) {
  auto* button = dynamic_cast<TgxBarButton*>(Item);
  return button != nullptr && button->GetButtonStyle() == bsDropDown;
}

bool IsContainer(TgxBarItem* Item) { return dynamic_cast<TCustomgxBarContainerItem*>(Item) != nullptr; }

// The item's own bitmap counts first, then an image index inside the list. With 10 images, index 9
// counts, while 10 and -1 do not.
bool HasGlyph(TgxBarItem* Item) {
  if (Item->GetGlyph() != nullptr && !Item->GetGlyph()->GetEmpty()) return true;
  TCustomImageList* images = Item->GetGlyphImages();
  return images != nullptr && Item->GetImageIndex() >= 0 && Item->GetImageIndex() < images->GetCount();
}

// One shared instance per look. Callers get plain pointers to these and must not delete them.
const TgxBarCustomizationFormStandardPainter gStandard;
const TgxBarCustomizationFormFlatPainter gFlat;
const TgxBarCustomizationFormOffice11Painter gOffice11;
const TgxBarCustomizationFormXPPainter gXP;

}  // namespace

// ---------------------------------------------------------------- standard

TColor TgxBarCustomizationFormPainter::GetBackgroundColor(bool Selected, TgxBarItem*) const {
  return Selected ? clHighlight : clBtnFace;
}

TColor TgxBarCustomizationFormPainter::GetTextColor(bool Selected) const {
  return Selected ? clHighlightText : clBtnText;
}

// Splits a row into a square strip for the glyph, the text and the drop-down part. A row from 0 to
// 200 with height 20 gives the strip 0 to 20 and the text 25 to 200; a drop-down button ends the
// text at 187 and puts the arrow part at 187 to 200. For other items Arrow has no width, but its
// Right still places the arrow.
void TgxBarCustomizationFormPainter::CalcButtonRects(const TRect& R, TgxBarItem* Item, TRect& Strip, TRect& Text,
                                                     TRect& Arrow) const {
  Strip = TRect{R.Left, R.Top, R.Left + R.Height(), R.Bottom};
  Text = TRect{Strip.Right + 5, R.Top, R.Right, R.Bottom};
  if (IsDropDownButton(Item)) Text.Right -= 13;
  Arrow = TRect{Text.Right, R.Top, R.Right, R.Bottom};
}

void TgxBarCustomizationFormPainter::DrawDropDownPart(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const {
  TRect r = R;
  if (Selected) {
    Edge(DC, r, BDR_RAISEDINNER);
  } else {
    RECT line{r.Left, r.Top, r.Left + 2, r.Bottom};
    DrawEdge(DC, &line, EDGE_ETCHED, BF_LEFT);
  }
  // The fill stays clear of the two-pixel line on the left and the one-pixel edge on the other
  // sides, which were drawn just before.
  r.Left += 2;
  r.Top += 1;
  r.Bottom -= 1;
  r.Right -= 1;
  Fill(DC, r, GetBackgroundColor(Selected, Item));
}

void TgxBarCustomizationFormPainter::DrawButtonBackground(HDC DC, const TRect& R, const TRect& Strip,
                                                          const TRect& Arrow, bool Selected, TgxBarItem* Item) const {
  Fill(DC, R, GetBackgroundColor(Selected, Item));
  // A selected item with a glyph gets the unselected strip colour here, because DrawGlyph gives
  // the strip its selected look. Without a glyph that step is skipped, so the strip must take the
  // selected colour now.
  Fill(DC, Strip, GetSideStripColor(Selected && !HasGlyph(Item), Item));
  if (IsDropDownButton(Item)) DrawDropDownPart(DC, Arrow, Selected, Item);
}

void TgxBarCustomizationFormPainter::DrawGlyph(HDC DC, const TRect& Strip, bool Selected, TgxBarItem* Item) const {
  if (Selected) Edge(DC, Strip, BDR_RAISEDINNER);
  TgxBarManager* manager = Item->GetBarManager();
  TCustomImageList* images = Item->GetGlyphImages();
  TBitmap* glyph = Item->GetGlyph() != nullptr && !Item->GetGlyph()->GetEmpty() ? Item->GetGlyph() : nullptr;
  // Used for centring when neither a bitmap nor an image list supplies a size.
  Integer w = 16, h = 16;
  if (glyph == nullptr && images != nullptr) {
    w = images->GetWidth();
    h = images->GetHeight();
  } else if (glyph != nullptr) {
    w = glyph->GetWidth();
    h = glyph->GetHeight();
  }
  // Centres the image: 16 by 16 in a strip of 20 by 20 starts 2 pixels in from the left and top.
  const Integer x = Strip.Left + (Strip.Width() - w) / 2, y = Strip.Top + (Strip.Height() - h) / 2;
  const TColor transparent = manager != nullptr ? manager->GetImageOptions()->GetImageListBkColor() : clNone;
  const bool leftBottom =
      manager != nullptr && manager->GetImageOptions()->GetUseLeftBottomPixelAsTransparent();
  DrawGlyphOrImage(DC, TRect{x, y, x + w, y + h}, Strip, glyph, glyph != nullptr ? nullptr : images,
                   Item->GetImageIndex(), gdsNormal, false, nullptr, transparent, leftBottom);
}

// The triangle points right, with its base from Y to Y + 6 and its tip at X + 3.
void TgxBarCustomizationFormPainter::DrawArrow(HDC DC, Integer X, Integer Y, bool Selected, TColor FontColor) const {
  const TColor c = Selected && IsButtonFaceWhite() ? clWhite : FontColor;
  const POINT pts[3] = {{X, Y}, {X, Y + 6}, {X + 3, Y + 3}};
  DrawFilledPolygon(DC, pts, 2, c, c);
}

void TgxBarCustomizationFormPainter::DrawButtonEntry(TCanvas* ACanvas, const TRect& R, bool Selected,
                                                     const String& Caption, TgxBarItem* Item) const {
  HDC dc = ACanvas->GetHandle();
  TRect strip, text, arrow;
  CalcButtonRects(R, Item, strip, text, arrow);
  // The background goes first, since it fills the whole row and would cover the glyph, text and
  // arrow.
  DrawButtonBackground(dc, R, strip, arrow, Selected, Item);
  if (HasGlyph(Item)) DrawGlyph(dc, strip, Selected, Item);
  const bool container = IsContainer(Item);
  WriteText(dc, text, container ? "(" + Caption + ")" : Caption, GetTextColor(Selected),
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
  // A container item gets parentheses around its caption instead of the sub-menu arrow.
  const bool arrowShown =
      IsDropDownButton(Item) || (dynamic_cast<TCustomgxBarSubItem*>(Item) != nullptr && !container);
  // The 7 is the height of the arrow, so a row height of 21 puts it 7 pixels below the top. It
  // starts 9 pixels left of the row's right edge.
  if (arrowShown)
    DrawArrow(dc, arrow.Right - 9, R.Top + (GetEntryHeight() - 7) / 2, Selected,
              static_cast<TColor>(GetTextColor(Selected)));
}

void TgxBarCustomizationFormPainter::DrawCheckBox(HDC DC, const TRect& R, bool Checked, bool Enabled) const {
  RECT r{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  UINT state = DFCS_BUTTONCHECK;
  if (Checked) state |= DFCS_CHECKED;
  if (!Enabled) state |= DFCS_INACTIVE;
  DrawFrameControl(DC, &r, DFC_BUTTON, state);
}

// Returns the width used, which DrawEditCaption adds to the left edge. A text 40 wide gives 47: 2
// pixels before the text and 5 after it.
Integer TgxBarCustomizationFormPainter::DrawCaptionBox(HDC DC, const TRect& R, const String& Caption, bool Selected,
                                                       TgxBarItem* Item) const {
  const Integer w = TextWidthOf(DC, Caption) + 7;
  Fill(DC, TRect{R.Left, R.Top, R.Left + w, R.Bottom}, GetBackgroundColor(Selected, Item));
  WriteText(DC, TRect{R.Left + 2, R.Top, R.Left + w, R.Bottom}, Caption, GetTextColor(Selected),
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  return w;
}

void TgxBarCustomizationFormPainter::DrawEditCaption(HDC DC, TRect& R, const String& Caption, bool Selected,
                                                     TgxBarItem* Item) const {
  // Moves the caller's rectangle past the caption, so the frame and content drawn next begin to
  // its right.
  R.Left += DrawCaptionBox(DC, R, RemoveAccelChars(Caption, false), Selected, Item);
}

void TgxBarCustomizationFormPainter::DrawEditFrame(HDC DC, const TRect& R, bool Selected, TgxBarItem*) const {
  if (Selected)
    Edge(DC, R, EDGE_SUNKEN);
  else
    FrameColor(DC, R, clBtnShadow);
  // This inner ring covers the second pixel of the sunken edge, leaving one visible.
  // DrawEditContent insets by 2 to keep off both rings.
  FrameColor(DC, TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1}, clWindow);
}

void TgxBarCustomizationFormPainter::DrawDropDownButton(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const {
  if (Selected) {
    Edge(DC, R, BDR_RAISEDINNER);
    Fill(DC, TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1}, clBtnFace);
  } else {
    FrameColor(DC, R, clBtnHighlight);
  }
  // This separator lies one pixel outside R; DrawEditContent ends the interior before it.
  Fill(DC, TRect{R.Left - 1, R.Top, R.Left, R.Bottom}, clBtnShadow);
  // Centres an arrow that is 5 pixels wide and 3 high.
  const Integer x = R.Left + (R.Width() - 5) / 2, y = R.Top + (R.Height() - 3) / 2;
  const POINT pts[3] = {{x, y}, {x + 4, y}, {x + 2, y + 2}};
  DrawFilledPolygon(DC, pts, 2, clBtnText, clBtnText);
}

void TgxBarCustomizationFormPainter::DrawEditInterior(HDC DC, const TRect& R, TgxBarItem*) const {
  Fill(DC, R, clWindow);
}

void TgxBarCustomizationFormPainter::DrawEditContent(HDC DC, TRect R, bool DropDown, bool Selected,
                                                     TgxBarItem* Item) const {
  R = TRect{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2};
  if (DropDown) {
    // With R.Right at 198 after the inset and a button 12 wide, the button spans 186 to 198. The
    // interior then ends at 185, which leaves column 185 to the separator.
    const TRect button{R.Right - GetDropDownButtonWidth(), R.Top, R.Right, R.Bottom};
    DrawDropDownButton(DC, button, Selected, Item);
    R.Right = button.Left - 1;
  }
  DrawEditInterior(DC, R, Item);
}

void TgxBarCustomizationFormPainter::DrawEditEntry(TCanvas* ACanvas, const TRect& R, bool DropDown, bool Selected,
                                                   TgxBarItem* Item) const {
  HDC dc = ACanvas->GetHandle();
  TRect r = R;
  // Must come first, because it moves r.Left; the frame and the content share what remains of the
  // row.
  DrawEditCaption(dc, r, Item->GetCaption(), Selected, Item);
  DrawEditFrame(dc, r, Selected, Item);
  DrawEditContent(dc, r, DropDown, Selected, Item);
}

void TgxBarCustomizationFormPainter::DrawFocusFrame(TCanvas* ACanvas, const TRect& R, TgxBarItem*) const {
  HDC dc = ACanvas->GetHandle();
  SetTextColor(dc, ColorToRGB(GetTextColor(true)));
  // Passes no item, so each GetBackgroundColor override has to accept null.
  SetBkColor(dc, ColorToRGB(GetBackgroundColor(true, nullptr)));
  const RECT r{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2};
  // DrawFocusRect works by XOR, so drawing the same rectangle a second time erases it.
  DrawFocusRect(dc, &r);
}

// ---------------------------------------------------------------- flat

TColor TgxBarCustomizationFormFlatPainter::GetBackgroundColor(bool Selected, TgxBarItem* Item) const {
  if (!Selected) return clWindow;
  // With no item, or an item without a manager, the selection falls back to clHighlight.
  TgxBarManager* manager = Item != nullptr ? Item->GetBarManager() : nullptr;
  return manager != nullptr ? manager->GetFlatToolbarsSelColor() : clHighlight;
}

TColor TgxBarCustomizationFormFlatPainter::GetTextColor(bool Selected) const {
  return Selected && IsButtonFaceWhite() ? clBtnFace : clBtnText;
}

TColor TgxBarCustomizationFormFlatPainter::GetSideStripColor(bool Flag, TgxBarItem* Item) const {
  return Flag ? GetBackgroundColor(true, Item) : clBtnFace;
}

void TgxBarCustomizationFormFlatPainter::DrawButtonEntry(TCanvas* ACanvas, const TRect& R, bool Selected,
                                                         const String& Caption, TgxBarItem* Item) const {
  TgxBarCustomizationFormPainter::DrawButtonEntry(ACanvas, R, Selected, Caption, Item);
  // Drawn last, because the strip and the background reach the edges of the row and would paint
  // over the frame.
  if (Selected) FrameHighlightRect(ACanvas->GetHandle(), R);
}

void TgxBarCustomizationFormFlatPainter::FramePart(HDC DC, const TRect& R, bool Selected) const {
  if (Selected)
    FrameHighlightRect(DC, R);
  else
    FrameColor(DC, R, clBtnShadow);
}

void TgxBarCustomizationFormFlatPainter::DrawDropDownPart(HDC DC, const TRect& R, bool Selected,
                                                          TgxBarItem* Item) const {
  Fill(DC, R, GetBackgroundColor(Selected, Item));
  FramePart(DC, R, Selected);
}

void TgxBarCustomizationFormFlatPainter::DrawGlyph(HDC DC, const TRect& Strip, bool Selected, TgxBarItem* Item) const {
  // DrawButtonBackground left the strip of a glyph item in the unselected colour; this refill
  // gives it the selection colour.
  Fill(DC, Strip, GetSideStripColor(Selected, Item));
  TgxBarCustomizationFormPainter glyphOnly;
  // The plain glyph without the raised edge of the standard look.
  glyphOnly.TgxBarCustomizationFormPainter::DrawGlyph(DC, Strip, false, Item);
}

Integer TgxBarCustomizationFormFlatPainter::DrawCaptionBox(HDC DC, const TRect& R, const String& Caption,
                                                           bool Selected, TgxBarItem* Item) const {
  // A text 40 wide gives 51: 5 pixels before it and 6 after, leaving room for the frame around the
  // box.
  const Integer w = TextWidthOf(DC, Caption) + 11;
  const TRect box{R.Left, R.Top, R.Left + w, R.Bottom};
  Fill(DC, box, GetBackgroundColor(Selected, Item));
  if (Selected) FrameHighlightRect(DC, box);
  WriteText(DC, TRect{R.Left + 5, R.Top, box.Right, R.Bottom}, Caption, GetTextColor(Selected),
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  return w;
}

void TgxBarCustomizationFormFlatPainter::DrawEditFrame(HDC DC, const TRect& R, bool Selected, TgxBarItem*) const {
  FramePart(DC, R, Selected);
}

void TgxBarCustomizationFormFlatPainter::DrawDropDownButton(HDC DC, const TRect& R, bool Selected,
                                                            TgxBarItem* Item) const {
  if (Selected) {
    Fill(DC, R, GetBackgroundColor(true, Item));
    FrameHighlightRect(DC, R);
  } else {
    Fill(DC, R, clBtnFace);
    FrameColor(DC, R, clBtnHighlight);
    // The separator is drawn only in the unselected state; a selected button has a full frame
    // instead.
    Fill(DC, TRect{R.Left - 1, R.Top, R.Left, R.Bottom}, clBtnHighlight);
  }
  const TColor c = Selected && IsButtonFaceWhite() ? clWhite : clBtnText;
  const Integer x = R.Left + (R.Width() - 5) / 2, y = R.Top + (R.Height() - 3) / 2;
  const POINT pts[3] = {{x, y}, {x + 4, y}, {x + 2, y + 2}};
  DrawFilledPolygon(DC, pts, 2, c, c);
}

// ---------------------------------------------------------------- Office 11

TColor TgxBarCustomizationFormOffice11Painter::GetBackgroundColor(bool Selected, TgxBarItem*) const {
  // The palette's selection and menu (window) entries.
  return Selected ? Office11Color(20) : Office11Color(19);
}

TColor TgxBarCustomizationFormOffice11Painter::GetTextColor(bool Selected) const {
  return Selected && IsButtonFaceWhite() ? clBtnFace : Office11Color(30);
}

TColor TgxBarCustomizationFormOffice11Painter::GetFaceColor() const { return Office11Color(28); }

void TgxBarCustomizationFormOffice11Painter::DrawButtonEntry(TCanvas* ACanvas, const TRect& R, bool Selected,
                                                             const String& Caption, TgxBarItem* Item) const {
  TgxBarCustomizationFormFlatPainter::DrawButtonEntry(ACanvas, R, Selected, Caption, Item);
  // Goes over the frame that the flat painter has just drawn on the same rectangle.
  if (Selected) FrameOffice11Selection(ACanvas->GetHandle(), R);
}

// Ignores the selection and does not fill the strip, so the gradient or selection colour painted
// by DrawButtonBackground stays visible around the glyph.
void TgxBarCustomizationFormOffice11Painter::DrawGlyph(HDC DC, const TRect& Strip, bool, TgxBarItem* Item) const {
  TgxBarCustomizationFormPainter glyphOnly;
  glyphOnly.TgxBarCustomizationFormPainter::DrawGlyph(DC, Strip, false, Item);
}

void TgxBarCustomizationFormOffice11Painter::DrawButtonBackground(HDC DC, const TRect& R, const TRect& Strip,
                                                                  const TRect& Arrow, bool Selected,
                                                                  TgxBarItem* Item) const {
  Fill(DC, R, GetBackgroundColor(Selected, Item));
  // A selected row has no separate strip: the selection colour from the fill above runs through to
  // the left edge.
  if (!Selected) FillOffice11BandGradient(DC, Strip, GetOffice11RoleColor(o11MenuBandLight),
                                          GetOffice11RoleColor(o11MenuBandDark), true);
  if (IsDropDownButton(Item)) DrawDropDownPart(DC, Arrow, Selected, Item);
}

void TgxBarCustomizationFormOffice11Painter::FramePart(HDC DC, const TRect& R, bool Selected) const {
  if (Selected)
    FrameOffice11Selection(DC, R);
  else
    FrameColor(DC, R, GetOffice11RoleColor(o11Border));
}

Integer TgxBarCustomizationFormOffice11Painter::DrawCaptionBox(HDC DC, const TRect& R, const String& Caption,
                                                               bool Selected, TgxBarItem* Item) const {
  const Integer h = R.Height();
  // Adds a square band of the row's height to the left of the text. With height 20 and a text 40
  // wide the box is 71 wide and the text starts at 25, in line with the captions of button rows.
  const Integer w = TextWidthOf(DC, Caption) + h + 11;
  const TRect box{R.Left, R.Top, R.Left + w, R.Bottom};
  Fill(DC, box, GetBackgroundColor(Selected, Item));
  if (Selected)
    FrameOffice11Selection(DC, box);
  else
    FillOffice11BandGradient(DC, TRect{R.Left, R.Top, R.Left + h, R.Bottom}, GetOffice11RoleColor(o11MenuBandLight),
                             GetOffice11RoleColor(o11MenuBandDark), true);
  WriteText(DC, TRect{R.Left + h + 5, R.Top, box.Right, R.Bottom}, Caption, GetTextColor(Selected),
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  return w;
}

void TgxBarCustomizationFormOffice11Painter::DrawDropDownButton(HDC DC, const TRect& R, bool Selected,
                                                                TgxBarItem*) const {
  // Both branches fill R completely first, since the frame and the arrow go on top of that fill.
  if (Selected) {
    Fill(DC, R, GetOffice11RoleColor(o11Selection));
    FrameOffice11Selection(DC, R);
  } else {
    Fill(DC, R, GetFaceColor());
    FrameColor(DC, R, clWindow);
    Fill(DC, TRect{R.Left - 1, R.Top, R.Left, R.Bottom}, clWindow);
  }
  const TColor c = GetTextColor(Selected);
  const Integer x = R.Left + (R.Width() - 5) / 2, y = R.Top + (R.Height() - 3) / 2;
  const POINT pts[3] = {{x, y}, {x + 4, y}, {x + 2, y + 2}};
  DrawFilledPolygon(DC, pts, 2, c, c);
}

// ---------------------------------------------------------------- XP

namespace {

// Parts and states of the visual-style classes, by their numbers.
enum : Integer { TP_BUTTON = 1, CP_DROPDOWNBUTTON = 1, EP_EDITTEXT = 1, ST_NORMAL = 1, ST_HOT = 2 };

// False without visual styles: the caller draws the plain look instead.
bool DrawThemed(TgxThemeKind Kind, HDC DC, Integer Part, Integer State, const TRect& R) {
  HTHEME theme = GetThemeForKind(Kind);
  // A missing theme and a failed draw give the same answer, so callers need only one fallback.
  return theme != nullptr && SUCCEEDED(DrawThemeBackground(theme, DC, Part, State, R, nullptr));
}

}  // namespace

void TgxBarCustomizationFormXPPainter::DrawDropDownPart(HDC DC, const TRect& R, bool Selected,
                                                        TgxBarItem* Item) const {
  // Filled first because a themed button can have transparent pixels that let the background
  // through.
  Fill(DC, R, GetBackgroundColor(Selected, Item));
  if (!DrawThemed(dtkToolBar, DC, TP_BUTTON, ST_HOT, R))
    TgxBarCustomizationFormPainter::DrawDropDownPart(DC, R, Selected, Item);
}

void TgxBarCustomizationFormXPPainter::DrawGlyph(HDC DC, const TRect& Strip, bool Selected, TgxBarItem* Item) const {
  // The order of the tests matters, as DrawThemed paints when it is reached. Only a selected
  // TgxBarButton gets the themed background; other selected items, or a failed draw, keep the
  // raised edge.
  if (Selected && dynamic_cast<TgxBarButton*>(Item) != nullptr && DrawThemed(dtkToolBar, DC, TP_BUTTON, ST_HOT, Strip))
    Selected = false;  // the themed button replaces the raised edge
  TgxBarCustomizationFormPainter::DrawGlyph(DC, Strip, Selected, Item);
}

void TgxBarCustomizationFormXPPainter::DrawEditInterior(HDC DC, const TRect& R, TgxBarItem* Item) const {
  const TRect inner{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  // Only the one-pixel border takes the themed edit; the box keeps the item's fill.
  const int saved = SaveDC(DC);
  // Cuts the inside out of the clip region so the theme can paint only the outer ring. For R of
  // 100 by 20, the fill below then covers 1 to 99 by 1 to 19.
  ExcludeClipRect(DC, inner.Left, inner.Top, inner.Right, inner.Bottom);
  const bool themed = DrawThemed(dtkEdit, DC, EP_EDITTEXT, ST_NORMAL, R);
  // Lifts the exclusion; without it the interior fill below would be clipped away.
  RestoreDC(DC, saved);
  // If the theme drew nothing, the fill takes all of R so that the ring is not left unpainted.
  TgxBarCustomizationFormPainter::DrawEditInterior(DC, themed ? inner : R, Item);
}

void TgxBarCustomizationFormXPPainter::DrawDropDownButton(HDC DC, const TRect& R, bool Selected,
                                                          TgxBarItem* Item) const {
  if (!DrawThemed(dtkComboBox, DC, CP_DROPDOWNBUTTON, ST_NORMAL, R))
    TgxBarCustomizationFormPainter::DrawDropDownButton(DC, R, Selected, Item);
}

void TgxBarCustomizationFormXPPainter::DrawFocusFrame(TCanvas* ACanvas, const TRect& R, TgxBarItem* Item) const {
  TRect r = R;
  bool dropDown = false;
  const bool edit = Item != nullptr && IsEditEntryItem(Item, dropDown);
  // Keeps the focus frame off the glyph strip of button rows: with an entry height of 22 it starts
  // 23 pixels in. Edit rows and rows without a glyph get the frame at full width.
  if (Item != nullptr && !edit && HasGlyph(Item)) r.Left += GetEntryHeight() + 1;
  HDC dc = ACanvas->GetHandle();
  SetTextColor(dc, ColorToRGB(GetTextColor(true)));
  SetBkColor(dc, ColorToRGB(GetBackgroundColor(true, Item)));
  const RECT rr = WinRect(r);
  DrawFocusRect(dc, &rr);
}

void TgxBarCustomizationFormXPPainter::DrawEditFrame(HDC DC, const TRect& R, bool, TgxBarItem*) const {
  FrameColor(DC, R, clWindowFrame);
}

// ---------------------------------------------------------------- choice and entries

const TgxBarCustomizationFormPainter* GetCustomizationFormPainter(TgxBarManager* AManager) {
  switch (GetCustomizationLookOfPainterClass(AManager != nullptr ? AManager->GetPainterClass() : nullptr)) {
    case bclFlat: return &gFlat;
    case bclOffice11: return &gOffice11;
    case bclXP: return &gXP;
    case bclStandard: break;
  }
  // Reached by the standard look and by a value that matches none of the cases.
  return &gStandard;
}

// Button captions lose their accelerator marks here, while edit rows pass the item on and
// DrawEditCaption strips them.
void DrawCommandListEntry(const TgxBarCustomizationFormPainter* Painter, TCanvas* ACanvas, const TRect& R,
                          bool Selected, TgxBarItem* Item) {
  bool dropDown = false;
  if (IsEditEntryItem(Item, dropDown))
    Painter->DrawEditEntry(ACanvas, R, dropDown, Selected, Item);
  else
    Painter->DrawButtonEntry(ACanvas, R, Selected, RemoveAccelChars(Item->GetCaption(), false), Item);
}

// ---------------------------------------------------------------- run-time selection

TgxBarRunTimeSelectionController::TgxBarRunTimeSelectionController() {
  // Drops a watched component from the selection when the list reports anything but an addition.
  // The component may be in the middle of its destruction, so only its pointer is compared.
  FWatched.OnNotify = [this](TObject*, TComponent* Item, TListNotification Action) {
    if (Action == lnAdded) return;
    TObject* o = Item;
    auto it = std::find(FSelection.begin(), FSelection.end(), o);
    if (it == FSelection.end()) return;
    FSelection.erase(it);
    Changed();
  };
}

TgxBarRunTimeSelectionController::~TgxBarRunTimeSelectionController() {
  // Both handlers are cleared before the members are destroyed, so the teardown of the watch list
  // calls neither this object nor its listener.
  OnSelectionChanged = nullptr;
  FWatched.OnNotify = nullptr;
}

// Appends to List and keeps what the caller already has in it.
void TgxBarRunTimeSelectionController::GetSelectedObjects(std::vector<TObject*>& List) {
  List.insert(List.end(), FSelection.begin(), FSelection.end());
}

bool TgxBarRunTimeSelectionController::IsObjectSelected(TObject* Object) {
  return Object != nullptr && std::find(FSelection.begin(), FSelection.end(), Object) != FSelection.end();
}

// Operations other than 0 and 2 leave the selection as it is.
void TgxBarRunTimeSelectionController::SelectObject(TObject* Object, Integer Operation) {
  if (Operation == 0 || Operation == 2) AddToSelection(Object);
}

void TgxBarRunTimeSelectionController::ReplaceSelection(const std::vector<TObject*>& List) {
  // Holds the event back while the list is processed. Three new objects call Changed three times,
  // which only sets FChangedPending, and the listener hears once at the end.
  ++FUpdateCount;
  for (TObject* o : List) AddToSelection(o);
  --FUpdateCount;
  if (FUpdateCount == 0 && FChangedPending) Changed();
}

// Despite its name it is also called for an object just added, since the mark must be repainted in
// both cases. Objects that are not items need no repaint here.
void TgxBarRunTimeSelectionController::Removed(TObject* Object) {
  // Link controls show the selection mark.
  if (auto* item = dynamic_cast<TgxBarItem*>(Object)) item->RepaintLinkControls();
}

void TgxBarRunTimeSelectionController::Changed() {
  if (FUpdateCount > 0) {
    FChangedPending = true;
    return;
  }
  // Cleared before the event, so a change made by the listener itself is recorded afresh.
  FChangedPending = false;
  if (OnSelectionChanged) OnSelectionChanged(this);
}

// Keeps at most one bar and one item selected by dropping the old one of the same kind. From bar A
// and item X, adding item Y leaves A and Y, and adding bar B then leaves B and Y. Null drops the
// item, adds nothing and keeps the bar. An object already selected causes no event.
void TgxBarRunTimeSelectionController::AddToSelection(TObject* Object) {
  if (IsObjectSelected(Object)) return;
  const bool bar = dynamic_cast<TgxBar*>(Object) != nullptr;
  std::vector<TObject*> removed;
  for (auto it = FSelection.begin(); it != FSelection.end();) {
    const bool drop = bar ? dynamic_cast<TgxBar*>(*it) != nullptr : dynamic_cast<TgxBarItem*>(*it) != nullptr;
    if (drop) {
      removed.push_back(*it);
      it = FSelection.erase(it);
    } else {
      ++it;
    }
  }
  // Runs after the erase loop, so a repainted link control that asks for the selection sees the
  // new state.
  for (TObject* o : removed) {
    if (auto* c = dynamic_cast<TComponent*>(o)) {
      // The handler is set aside during the removal, so this deliberate change does not come back
      // as a notification.
      auto keep = std::move(FWatched.OnNotify);
      FWatched.Remove(c);
      FWatched.OnNotify = std::move(keep);
    }
    Removed(o);
  }
  if (Object != nullptr) {
    FSelection.push_back(Object);
    if (auto* c = dynamic_cast<TComponent*>(Object)) FWatched.Add(c);
    Removed(Object);
  }
  Changed();
}

// ---------------------------------------------------------------- "... modify" button

TCheckableButton::TCheckableButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  TControlStyle style = GetControlStyle();
  // With capture, the button would hold the mouse after the press, while the menu opened by that
  // press needs it.
  style.Exclude(csCaptureMouse);
  SetControlStyle(style);
}

TCheckableButton::~TCheckableButton() {
  // The menu's handler holds a pointer to this button and would otherwise call it after its
  // destruction.
  if (FDropDownMenu != nullptr) FDropDownMenu->OnCloseUp = nullptr;
}

void TCheckableButton::SetDown(bool Value) {
  // An unchanged value stops here, so setting the button down twice does not open the menu twice.
  if (FDown == Value) return;
  FDown = Value;
  Invalidate();
  if (FDown && FDropDownMenu != nullptr && GetParent() != nullptr) {
    // The button's position is relative to its parent, so the parent converts it. The point is the
    // button's lower left corner on the screen.
    const TPoint p = GetParent()->ClientToScreen(TPoint{GetLeft(), GetTop() + GetHeight()});
    BarServices().PopupModifyMenu(FDropDownMenu, p, GetHeight());
  }
}

void TCheckableButton::SetDropDownMenu(TgxBarPopupMenu* Value) {
  FDropDownMenu = Value;
  // Replaces a handler the menu may already have for OnCloseUp.
  if (Value != nullptr) Value->OnCloseUp = [this](TObject*) { DropDownMenuCloseUp(); };
}

// Finds out whether the menu was closed by a press on this button, then releases the button.
// MouseDown needs the answer, because that same press still arrives there.
void TCheckableButton::DropDownMenuCloseUp() {
  if (!FDown) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  bool inside = false;
  if (GetParent() != nullptr && GetParent()->HandleAllocated()) {
    const TPoint p = GetParent()->ScreenToClient(TPoint{cursor.x, cursor.y});
    const RECT b = WinRect(GetBoundsRect());
    inside = PtInRect(&b, POINT{p.X, p.Y}) != FALSE;
  }
  // GetAsyncKeyState reads the physical buttons, so with swapped buttons the primary one is
  // VK_RBUTTON. A negative result means the key is down now.
  FClosedByClickOnButton = (GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) < 0) && inside;
  SetDown(false);
}

void TCheckableButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  // The press that closed the menu is used up here. Without this test, a click on the open button
  // would close the menu and open it again at once.
  if (FClosedByClickOnButton) {
    FClosedByClickOnButton = false;
    return;
  }
  if (Button == mbLeft) SetDown(true);
}

void TCheckableButton::CMMouseEnter(TMessage& Message) {
  TGraphicControl::CMMouseEnter(Message);
  // Paint works out the hot state from the cursor position, so entering and leaving only need to
  // request a repaint.
  Invalidate();
}

void TCheckableButton::CMMouseLeave(TMessage& Message) {
  TGraphicControl::CMMouseLeave(Message);
  Invalidate();
}

void TCheckableButton::Paint() {
  HDC dc = GetCanvas()->GetHandle();
  TRect r{0, 0, GetWidth(), GetHeight()};
  POINT cursor{};
  GetCursorPos(&cursor);
  bool hot = false;
  if (GetParent() != nullptr && GetParent()->HandleAllocated()) {
    const TPoint p = GetParent()->ScreenToClient(TPoint{cursor.x, cursor.y});
    TCustomForm* form = GetParentForm(this);
    const RECT b = WinRect(GetBoundsRect());
    // The raised edge shows only while the parent form is active, even with the cursor over the
    // button.
    hot = PtInRect(&b, POINT{p.X, p.Y}) && form != nullptr && form->GetActive();
  }
  if (hot || FDown) {
    Edge(dc, r, FDown ? BDR_SUNKENOUTER : BDR_RAISEDINNER);
    r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    // Moves the caption one pixel right and down while pressed. A button of 75 by 23 has the text
    // area 1,1 to 74,22 when hot and 2,2 to 75,23 when down.
    if (FDown) r = TRect{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
  }
  GetCanvas()->SetFont(GetFont());
  const String caption = GetCaption();
  // The handle is fetched again after SetFont, so the text is drawn with the button's own font.
  WriteText(GetCanvas()->GetHandle(), r, caption, clBtnText, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
}

// Moves the left edge to 5 pixels after AControl and keeps the right edge in place. If AControl
// ends at 100 and the button spans 90 to 200, it becomes 105 to 200. AControl must end more than 5
// pixels before the button's right edge, or the width is not positive.
void TCheckableButton::AlignAfter(TControl* AControl) {
  const Integer right = GetLeft() + GetWidth();
  const Integer left = AControl->GetLeft() + AControl->GetWidth() + 5;
  SetBounds(left, GetTop(), right - left, GetHeight());
}

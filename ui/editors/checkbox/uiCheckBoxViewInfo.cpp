/*
 * Lays out, measures and paints a check box with its caption and focus frame, both as a standalone
 * control and in place. The view data computes rectangles, button state and check state into the
 * view info, which later paints from those fields alone and compares them with an older view info
 * to limit repainting. The box itself is drawn by a glyph strip, a skin painter, the system theme
 * or classic drawing, tried in that order. Classic flat styles also use a shared tick mask, which
 * has to be built beforehand.
 */
#include "uiCheckBoxViewInfo.h"

#include <algorithm>
#include <memory>

#include "platform/rtl/ScopeExit.h"
#include "gxThemes.h"
#include "uiGeometry.h"
#include "uiThemedPainter.h"
#include "uiWindowUtils.h"
#include "uiContainerRoutines.h"
#include "uiEditUtils.h"
#include "uiSolidBrushCache.h"

namespace {

constexpr Integer CheckBoxThemePart = 3;  // BP_CHECKBOX
constexpr Integer SystemCheckBoxesBitmap = 32759;
// Null until BuildTickMask succeeds and again after FreeTickMask; meanwhile DrawCheckBoxTick draws
// nothing.
std::unique_ptr<TBitmap> gTickMask;

// A plain cast, so the two enumerations must keep the same numbering.
TuiContainerBorderStyle AsContainer(TuiEditBorderStyle Style) { return static_cast<TuiContainerBorderStyle>(Style); }

bool ButtonThemeUsable(bool NativeStyle) { return CanUseTheme(NativeStyle, dtkButton); }

TuiButtonState PainterStateOf(Byte ButtonState) {
  switch (ButtonState) {
    case cbbsHot: return uibsHot;
    case cbbsPressed: return uibsPressed;
    case cbbsDisabled: return uibsDisabled;
    default: return uibsNormal;
  }
}

// The caption is drawn plainly unless it would be embossed.
bool IsTextEnabled(const TuiCustomCheckBoxViewInfo* ViewInfo) {
  return ViewInfo->IsContainerInner || ViewInfo->Enabled || ViewInfo->TextColorSet || ViewInfo->UseNativeStyle;
}

}  // namespace

// ---------------------------------------------------------------- style

TuiContainerStyle* TuiCheckBoxStyle::CreateInstance(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                                    TuiContainerStyle* ANormalStyle, bool APassThrough) {
  auto* style = new TuiCheckBoxStyle(AOwner, AStateIndex, ANormalStyle, APassThrough);
  style->Initialize();
  return style;
}

// ---------------------------------------------------------------- tables and routines

Integer CheckBoxThemeState(TuiCheckBoxState State, Byte ButtonState) {
  // Theme states start at 1 and come in groups of four, one group per check state. A check state
  // of 1 with button state 2 gives 1 + 4 + 2 = 7. Both enumerations must keep this order.
  return 1 + 4 * static_cast<Integer>(State) + ButtonState;
}

// Under hot track state 2 the border moves up one step, for example single to thick; styles
// without a step stay as they are.
TuiEditBorderStyle CheckBoxBorderStyleFor(Byte HotTrackState, TuiEditBorderStyle StyleBorder) {
  if (HotTrackState != 2) return StyleBorder;
  switch (StyleBorder) {
    case ebsNone: return ebsFlat;
    case ebsSingle: return ebsThick;
    case ebsFlat: return ebs3D;
    default: return StyleBorder;
  }
}

UINT ClassicCheckBoxFrameFlags(TuiCheckBoxState State, TuiCheckBoxNullValueShowingStyle NullStyle, Byte ButtonState,
                               TuiEditBorderStyle BorderStyle) {
  // A grayed box shown as unchecked is treated as unchecked from here on, so the later tests need
  // not consider that style.
  if (State == cbsGrayed && NullStyle == nssUnchecked) State = cbsUnchecked;
  const bool drawnChecked = State == cbsChecked || (State == cbsGrayed && NullStyle == nssGrayedChecked);
  UINT flags = 0;
  if (ButtonState == cbbsDisabled) {
    // A disabled box takes the three-state pushed look whatever its state; only the checked flag
    // still tells a ticked box from an empty one.
    flags = DFCS_BUTTON3STATE | DFCS_PUSHED | (drawnChecked ? DFCS_CHECKED : DFCS_INACTIVE);
  } else {
    switch (State) {
      case cbsChecked: flags = DFCS_CHECKED; break;
      case cbsGrayed:
        flags = DFCS_BUTTON3STATE | (NullStyle == nssInactive ? DFCS_INACTIVE : DFCS_CHECKED);
        break;
      default: break;
    }
    if (ButtonState == cbbsPressed) flags |= DFCS_PUSHED;
  }
  if (BorderStyle != ebs3D) flags |= DFCS_FLAT;
  return flags;
}

// The strip holds one image per check state, followed by the same three pressed; hot and disabled
// boxes use the normal images. State 1 pressed gives 4 in a strip of six, while a strip of three
// wraps it to 4 % 3 = 1. State 2 in a strip of two is capped at 1.
Integer CheckBoxGlyphIndex(TuiCheckBoxState State, Byte ButtonState, Integer GlyphCount) {
  Integer index = static_cast<Integer>(State);
  if (ButtonState == cbbsPressed) index += 3;
  if (index >= GlyphCount && index > 2) index %= 3;
  // A strip of one or two images has no room for the later states.
  return std::min(index, std::max(GlyphCount - 1, 0));
}

// The sources are tried in the same order as in DrawCheckBoxImage, so the size belongs to the box
// that gets drawn. The count is tested first because it divides the strip's width.
void GetCheckBoxSize(bool NativeStyle, TBitmap* Glyph, const TuiCustomLookAndFeelPainter* SkinPainter,
                     Integer GlyphCount, TSize& Size) {
  if (GlyphCount > 0 && HasGlyphImage(Glyph))
    Size = TSize{Glyph->GetWidth() / GlyphCount, Glyph->GetHeight()};
  else if (SkinPainter != nullptr)
    Size = SkinPainter->GetCheckBoxSize();
  else if (NativeStyle)
    Size = TuiWinXPLookAndFeelPainter::Instance()->GetCheckBoxSize();
  else
    Size = TuiCustomLookAndFeelPainter::Instance()->GetCheckBoxSize();
}

void DrawCheckText(TuiCanvas* Canvas, const String& Text, TFont* Font, bool Enabled, Integer Flags, const TRect& Rect,
                   TColor TextColor) {
  if (Font != nullptr) Canvas->SetFont(Font);
  // Set after the font is selected, so that the colour applies to the font the text is drawn with.
  Canvas->GetFont()->SetColor(TextColor);
  // A clear brush keeps the text from filling its background. Afterwards the style becomes solid,
  // whatever it was before.
  Canvas->GetBrush()->SetStyle(bsClear);
  Canvas->DrawTextState(Text, Rect, Flags, Enabled);
  Canvas->GetBrush()->SetStyle(bsSolid);
}

// Derives the tick by comparing two boxes of the system bitmap, pixel by pixel. When the bitmap
// cannot be loaded or the size is empty, it returns early and leaves gTickMask as it was.
void BuildTickMask() {
  const TSize size = TuiCustomLookAndFeelPainter::Instance()->GetCheckBoxSize();
  HBITMAP system = ::LoadBitmapA(nullptr, MAKEINTRESOURCEA(SystemCheckBoxesBitmap));
  if (system == nullptr || size.cx <= 0 || size.cy <= 0) {
    if (system != nullptr) ::DeleteObject(system);
    return;
  }
  TScopeExit release([system] { ::DeleteObject(system); });
  HDC source = ::CreateCompatibleDC(nullptr);
  TScopeExit dropSource([source] { ::DeleteDC(source); });
  HGDIOBJ old = ::SelectObject(source, system);
  // The scope guards run in reverse order: the bitmap is deselected, then the DC is deleted, then
  // the bitmap. GDI does not delete a bitmap that is still selected into a DC, so keep the
  // declarations in this order.
  TScopeExit unselect([source, old] { ::SelectObject(source, old); });
  auto mask = std::make_unique<TBitmap>();
  mask->SetSize(size.cx, size.cy);
  TCanvas* canvas = mask->GetCanvas();
  // The first row holds the unchecked box, then the checked one: where they
  // differ is the tick.
  for (Integer y = 0; y < size.cy; ++y)
    for (Integer x = 0; x < size.cx; ++x) {
      const bool same = ::GetPixel(source, x + size.cx, y) == ::GetPixel(source, x, y);
      // White marks pixels equal in both boxes, black marks the tick, as DrawCheckBoxTick expects.
      canvas->SetPixels(x, y, same ? TColor(0xFFFFFF) : TColor(0));
    }
  gTickMask = std::move(mask);
}

void FreeTickMask() { gTickMask.reset(); }

TBitmap* GetTickMask() { return gTickMask.get(); }

// Rect is the interior of the box, two pixels in from its edge, but the mask covers the whole box.
// The copy therefore starts two pixels further out, and the clip keeps it off the frame.
void DrawCheckBoxTick(TuiCanvas* Canvas, const TRect& Rect, TColor Color) {
  if (!gTickMask) return;
  HDC dc = Canvas->GetDeviceContext();
  Canvas->PushClipRegion();
  TScopeExit restore([Canvas] { Canvas->PopClipRegion(); });
  Canvas->ClipToRect(Rect);
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(Color);
  // The raster operation below paints with the brush selected into the DC, so the coloured brush
  // has to be selected first and the old one put back.
  HGDIOBJ oldBrush = ::SelectObject(dc, Canvas->GetBrush()->GetHandle());
  const TRect outer = RectInflate(Rect, 2, 2);
  // Where the mask is black the brush lands; where white the destination stays.
  ::BitBlt(dc, outer.Left, outer.Top, gTickMask->GetWidth(), gTickMask->GetHeight(),
           gTickMask->GetCanvas()->GetHandle(), 0, 0, 0x00B8074A);
  ::SelectObject(dc, oldBrush);
}

namespace {

// Copies one image out of the strip and paints it through a temporary bitmap. GlyphCount must be
// above zero, which DrawCheckBoxImage checks before calling.
void DrawGlyphBox(TuiCanvas* Canvas, const TRect& Rect, TuiCheckBoxState State, Byte ButtonState,
                  Integer GlyphCount, TBitmap* Glyph, TColor BackColor) {
  const Integer index = CheckBoxGlyphIndex(State, ButtonState, GlyphCount);
  const Integer imageWidth = Glyph->GetWidth() / GlyphCount;
  TBitmap image;
  image.Assign(Glyph);
  image.SetSize(Rect.Width(), Rect.Height());
  // Centres the cut vertically when the strip and the box differ in height: a strip 17 high and a
  // box 13 high start at row 2.
  const Integer sourceTop = (Glyph->GetHeight() - Rect.Height()) / 2;
  ::BitBlt(image.GetCanvas()->GetHandle(), 0, 0, Rect.Width(), Rect.Height(), Glyph->GetCanvas()->GetHandle(),
           index * imageWidth, sourceTop, SRCCOPY);
  PaintGlyphBuffer(Canvas, Rect.Left, Rect.Top, nullptr, BackColor == clNone ? clNone : TColor(ColorToRGB(BackColor)),
                   ButtonState != cbbsDisabled, &image);
}

void DrawClassicFrame(TuiCanvas* Canvas, TRect& R, TuiEditBorderStyle BorderStyle, bool PaintBackdrop,
                      TColor BackColor, TColor FrameColor, Byte ButtonState, bool Focused, bool IsDesigning) {
  // The frame always takes up a band of two pixels. A border one pixel wide leaves an inset of 1,
  // which is filled with the back colour; a border of two leaves none.
  const Integer inset = 2 - GetBorderWidthOf(AsContainer(BorderStyle));
  if (PaintBackdrop && inset > 0) Canvas->FrameRect(R, BackColor, inset);
  R = RectInflate(R, -inset, -inset);
  switch (BorderStyle) {
    case ebsSingle: Canvas->FrameRect(R, FrameColor); break;
    case ebsThick: Canvas->FrameRect(R, FrameColor, 2); break;
    case ebsFlat:
      // Flat and 3D borders are two rings: the edge first, then a second ring one pixel further
      // in.
      Canvas->DrawEdge3D(R, true, true);
      R = RectInflate(R, -1, -1);
      Canvas->FrameRect(R, clBtnFace);
      break;
    case ebs3D:
      Canvas->DrawEdge3D(R, true, true);
      R = RectInflate(R, -1, -1);
      Canvas->DrawBorderSides(R, cl3DDkShadow, cl3DLight);
      break;
    case ebsUltraFlat:
    case ebsOffice11: {
      const bool office11 = BorderStyle == ebsOffice11;
      // The shadow colour remains for a disabled box and for an idle, unfocused ultra flat one. An
      // idle Office 11 box uses the text colour, while hot, pressed, focused or design-time boxes
      // use the selection colour.
      TColor color = clBtnShadow;
      if (office11 && ButtonState == cbbsNormal && !IsDesigning && !Focused)
        color = clBtnText;
      else if (ButtonState == cbbsHot || ButtonState == cbbsPressed ||
               (IsDesigning && ButtonState != cbbsDisabled) || (ButtonState == cbbsNormal && Focused))
        color = GetSelectionColor(office11);
      Canvas->FrameRect(R, color);
      break;
    }
    default: break;
  }
}

void DrawClassicInterior(TuiCanvas* Canvas, const TRect& Rect, TuiCheckBoxState State,
                         TuiCheckBoxNullValueShowingStyle NullStyle, TuiEditBorderStyle BorderStyle,
                         Byte ButtonState) {
  // Skips the two-pixel band that DrawClassicFrame has painted.
  const TRect r = RectInflate(Rect, -2, -2);
  if (BorderStyle == ebsUltraFlat || BorderStyle == ebsOffice11) {
    // Disabled boxes keep this face, since neither branch below applies to them.
    TColor face = clBtnFace;
    if (ButtonState == cbbsNormal)
      face = (State == cbsGrayed && NullStyle == nssInactive) ? clBtnFace : clWindow;
    else if (ButtonState == cbbsHot || ButtonState == cbbsPressed)
      face = GetFlatButtonFaceColor(ButtonState == cbbsPressed, BorderStyle == ebsOffice11);
    FillRectWithBrush(Canvas->GetDeviceContext(), r, GetCachedSolidBrush(face));
    // The tick has the text colour only when the box is really checked and enabled; a grayed or
    // disabled tick is drawn in the shadow colour.
    if (State == cbsChecked || (State == cbsGrayed && NullStyle == nssGrayedChecked))
      DrawCheckBoxTick(Canvas, r, State == cbsChecked && ButtonState != cbbsDisabled ? clBtnText : clBtnShadow);
    return;
  }
  Canvas->PushClipRegion();
  TScopeExit restore([Canvas] { Canvas->PopClipRegion(); });
  Canvas->ClipToRect(r);
  // Only the control's interior shows: its own frame lies outside the clip.
  const TRect outer = RectInflate(r, 2, 2);
  RECT frame{outer.Left, outer.Top, outer.Right, outer.Bottom};
  ::DrawFrameControl(Canvas->GetDeviceContext(), &frame, DFC_BUTTON,
                     ClassicCheckBoxFrameFlags(State, NullStyle, ButtonState, BorderStyle));
}

}  // namespace

void DrawCheckBoxImage(TuiCanvas* Canvas, const TRect& Rect, const TuiCheckBoxDrawState& Box) {
  const TColor backColor = Box.PaintBackdrop ? Box.BackColor : clNone;
  // Resolved once here, so glyphs, skins and themes, which do not receive the null style, also
  // show the box as unchecked.
  const TuiCheckBoxState state = Box.State == cbsGrayed && Box.NullStyle == nssUnchecked ? cbsUnchecked : Box.State;
  if (Box.GlyphCount > 0 && HasGlyphImage(Box.Glyph))
    return DrawGlyphBox(Canvas, Rect, state, Box.ButtonState, Box.GlyphCount, Box.Glyph, backColor);
  if (Box.SkinPainter != nullptr) {
    // The skin painter gets no back colour, so the backdrop is filled before it draws.
    if (Box.PaintBackdrop) FillSolidRect(Canvas, Rect, backColor);
    Box.SkinPainter->PaintCheckBox(Canvas, Rect, PainterStateOf(Box.ButtonState), state);
    return;
  }
  if (Box.NativeStyle && ButtonThemeUsable(true)) {
    DrawThemeBackground(GetThemeForKind(dtkButton), Canvas->GetDeviceContext(), CheckBoxThemePart,
                        CheckBoxThemeState(state, Box.ButtonState), Rect, nullptr);
    return;
  }
  // DrawClassicFrame shrinks the rectangle it is given, and the interior needs the full one, hence
  // the copy.
  TRect r = Rect;
  DrawClassicFrame(Canvas, r, Box.BorderStyle, Box.PaintBackdrop, backColor, Box.FrameColor, Box.ButtonState,
                   Box.Focused, Box.IsDesigning);
  DrawClassicInterior(Canvas, Rect, state, Box.NullStyle, Box.BorderStyle, Box.ButtonState);
}

// ---------------------------------------------------------------- view data

Integer TuiCustomCheckBoxViewData::GetDrawTextFlags() {
  TuiCustomCheckBoxProperties* p = CheckBoxProperties();
  // Right alignment also gives left-aligned text: it moves the box to the right, and the text area
  // is then the space to its left.
  Integer flags = p->GetHorzAlignment() == taCenter ? ctfHorzCenter : ctfLeft;
  flags |= ctfShowPrefix;
  flags |= p->GetMultiLine() ? (ctfNoClip | ctfWordBreak) : ctfSingleLine;
  // Only multi-line text in a standalone control starts at the top; the rest is centred
  // vertically.
  flags |= (IsInplace || !p->GetMultiLine()) ? ctfVertCenter : ctfTop;
  return flags;
}

void TuiCustomCheckBoxViewData::CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P,
                                                Integer Button, TShiftState Shift, TuiCustomEditViewInfo* ViewInfo,
                                                bool IsMouseEvent) {
  auto* vi = static_cast<TuiCustomCheckBoxViewInfo*>(ViewInfo);
  // The inherited layout comes first, because the client area, inner rectangle and hot track state
  // read below are taken from the view info.
  TuiCustomEditViewData::CalculateLayout(Canvas, ABounds, P, Button, Shift, ViewInfo, IsMouseEvent);
  TuiCustomCheckBoxProperties* p = CheckBoxProperties();
  const bool alternate = p->AlternateLayout();
  vi->InnerShowsText = true;
  vi->SelectionBarVisible = false;
  vi->PopupShown = false;
  vi->TextFlags = GetDrawTextFlags();
  if (Edit != nullptr) vi->DisplayText = Edit->GetCaption();

  // The box is centred only in place, and only when there is no alternate layout, no request to
  // use the alignment and no text. A centred box is painted without a caption.
  if (!IsInplace || alternate || p->GetUseAlignmentWhenInplace() || !vi->DisplayText.empty())
    vi->BoxAlignment = p->GetHorzAlignment();
  else
    vi->BoxAlignment = taCenter;

  vi->BoxBorderStyle = CheckBoxBorderStyleFor(vi->HotTrackState, Style->GetEditBorderStyle());
  vi->BoxGlyph = p->EnsureGlyph();
  vi->BoxGlyphCount = p->GetGlyphCount();
  vi->BoxNullStyle = p->GetNullStyle();
  vi->BoxHasGlyph = vi->BoxGlyphCount > 0 && HasGlyphImage(vi->BoxGlyph);
  const TuiCustomLookAndFeelPainter* skin = vi->ExtendedPainter;
  // Glyphs, skins and native boxes fill the whole box area. A classic box has an empty ring of
  // this width around its border, which painting and CalculateEditSize take into account.
  vi->BoxBorderInset =
      (NativeStyle || vi->BoxHasGlyph || skin != nullptr) ? 0 : 2 - GetBorderWidthOf(AsContainer(vi->BoxBorderStyle));
  vi->TextColorSet = Style->IsStyleValueAssigned(svTextColor) ||
                     (skin != nullptr && skin->GetEditTextColorForFlag(true, clDefault) != clDefault);

  const bool themed = ButtonThemeUsable(NativeStyle);
  TSize size;
  GetCheckBoxSize(themed, vi->BoxGlyph, skin, vi->BoxGlyphCount, size);

  const TRect client = vi->ClientArea;
  TRect r = client;
  // In place, only the side the box is aligned to gets a two-pixel margin. A standalone control
  // gets it on all sides, unless it is themed with the alternate layout.
  if (IsInplace && !alternate) {
    if (vi->BoxAlignment == taLeftJustify) r.Left += 2;
    if (vi->BoxAlignment == taRightJustify) r.Right -= 2;
  } else if (!IsInplace && !(themed && alternate)) {
    r = RectInflate(r, -2, -2);
  }
  // A box wider than the space is narrowed to fit; its height is kept.
  const Integer w = std::min<Integer>(size.cx, r.Width());
  vi->CheckBoxArea = RectCenter(r, w, size.cy);
  // With room to spare, the box moves from the centre to its side. For a space from 2 to 98 and a
  // box 13 wide, left alignment gives 2 to 15 and right alignment 85 to 98.
  if (size.cx < r.Width()) {
    if (vi->BoxAlignment == taLeftJustify) {
      vi->CheckBoxArea.Left = r.Left;
      vi->CheckBoxArea.Right = r.Left + size.cx;
    } else if (vi->BoxAlignment == taRightJustify) {
      vi->CheckBoxArea.Right = r.Right;
      vi->CheckBoxArea.Left = r.Right - size.cx;
    }
  }

  TRect t = client;
  if (IsInplace) {
    if (vi->BoxAlignment == taLeftJustify) t.Right -= 2;
    if (vi->BoxAlignment == taRightJustify) t.Left += 2;
    TRect margins;
    GetTextMargins(margins);
    t.Top += margins.Top;
    t.Bottom -= margins.Bottom;
  } else {
    t = RectInflate(t, -2, -2);
    if (!alternate) t.Top -= 1;
  }
  // A box as wide as the client area leaves no room for text, so the text area gets zero width.
  if (vi->CheckBoxArea.Width() >= client.Width()) {
    t.Right = t.Left;
  } else if (vi->BoxAlignment == taLeftJustify) {
    // The caption starts three pixels from the box: a box ending at 15 puts the text at 18.
    t.Left = vi->CheckBoxArea.Right + 3;
  } else if (vi->BoxAlignment == taRightJustify) {
    t.Right = vi->CheckBoxArea.Left - 3 - (IsInplace && alternate ? 1 : 0);
  }
  // Embossed text needs one more pixel to the right and below.
  if (!IsTextEnabled(vi) && skin == nullptr) {
    t.Right += 1;
    t.Bottom += 1;
  }
  vi->TextArea = t;

  const auto* box = Edit != nullptr ? static_cast<TuiCustomCheckBox*>(Edit) : nullptr;
  // The order of the tests matters: disabled wins over a held space bar, and the space bar counts
  // wherever the pointer is. Design time and a pointer outside the inner rectangle come next, so
  // the mouse buttons matter only for a pointer over a live control.
  if (!Enabled) {
    vi->BoxButtonState = cbbsDisabled;
  } else if (box != nullptr && box->GetSpacePressed()) {
    vi->BoxButtonState = cbbsPressed;
  } else if (IsDesigning || !RectContainsPoint(vi->InnerRect, P)) {
    vi->BoxButtonState = cbbsNormal;
  } else if (!Shift.Contains(ssLeft) && !Shift.Contains(ssRight) && !Shift.Contains(ssMiddle)) {
    vi->BoxButtonState = cbbsHot;
  } else if (Shift.Contains(ssLeft) && (Button == cebLeft || vi->BoxButtonState == cbbsPressed)) {
    // Pressed begins with the left button and lasts through later moves because the previous state
    // is read. Once the pointer leaves, the state falls to normal, and returning with the button
    // still held does not press the box again.
    vi->BoxButtonState = cbbsPressed;
  } else {
    vi->BoxButtonState = cbbsNormal;
  }

  // Has to follow the alignment, text and text area, all of which it reads.
  CalculateFocusFrame(Canvas, vi);

  if (IsInplace && vi->BoxBorderStyle == ebsSingle)
    vi->FrameColor =
        (vi->BoxButtonState == cbbsHot || (IsDesigning && vi->BoxButtonState != cbbsDisabled)) ? clHighlight
                                                                                               : clBtnShadow;
}

void TuiCustomCheckBoxViewData::CalculateEditContent(TuiCanvas* Canvas, const TVariant& Value,
                                                     TuiCustomEditViewInfo* ViewInfo) {
  auto* vi = static_cast<TuiCustomCheckBoxViewInfo*>(ViewInfo);
  // While CreationFlag is set the value is ignored and the box shows as checked.
  vi->BoxState = CreationFlag ? cbsChecked : CheckBoxProperties()->StateOf(Value);
  if (IsInplace && !CheckBoxProperties()->AlternateLayout()) vi->DisplayText.clear();
  // Computed again because the text it measures may just have been cleared.
  CalculateFocusFrame(Canvas, vi);
}

void TuiCustomCheckBoxViewData::CalculateFocusFrame(TuiCanvas* Canvas, TuiCustomCheckBoxViewInfo* ViewInfo) {
  TuiCustomCheckBoxViewInfo* vi = ViewInfo;
  vi->AssignBackgroundColor(Style->GetColor());
  const bool alternate = CheckBoxProperties()->AlternateLayout();
  const bool centred = vi->BoxAlignment == taCenter;
  bool wanted = false;
  // A standalone box gets a frame unless it is centred. In place, an aligned box needs the
  // alternate layout, and a centred one needs bit 16 of the draw options.
  if (Focused) {
    if (!IsInplace)
      wanted = !centred;
    else if (alternate && !centred)
      wanted = true;
    else if (centred)
      wanted = (vi->DrawOptionSet & 16) != 0;
  }
  // Cleared before the early returns, since painting takes an empty rectangle to mean no frame.
  vi->FocusFrameRect = TRect{};
  if (!wanted) return;
  TRect frame;
  if (centred) {
    frame = RectInflate(vi->ClientArea, -1, -1);
  } else if (!vi->DisplayText.empty()) {
    frame = vi->TextArea;
    // The frame hugs the measured text unless the full focus rectangle is requested, in which case
    // it takes the whole text area.
    if (!CheckBoxProperties()->GetFullFocusRect()) {
      TRect measured = vi->TextArea;
      if (vi->Font != nullptr) Canvas->SetFont(vi->Font);
      Canvas->CalcTextRect(vi->DisplayText, measured, vi->TextFlags);
      frame = measured;
    }
    frame = RectInflate(frame, 1, 1);
    frame.Bottom += 1;
  } else {
    return;
  }
  if (IsRectEmptyOrInverted(frame)) return;
  if (centred) {
    frame.Top = std::max(frame.Top, vi->ClientArea.Top);
    frame.Bottom = std::min(frame.Bottom, vi->ClientArea.Bottom);
  } else {
    // Padding may push the frame past the text area, so it is cut back: in place it must stay one
    // pixel inside at top and bottom, standalone it may reach one pixel outside.
    const TRect limit = IsInplace ? TRect{vi->TextArea.Left - 1, vi->TextArea.Top + 1, vi->TextArea.Right + 1,
                                          vi->TextArea.Bottom - 1}
                                  : RectInflate(vi->TextArea, 1, 1);
    TRect clamped;
    RectIntersect(clamped, frame, limit);
    frame = clamped;
    // Keeps the frame's right edge one pixel short of the inner rectangle.
    frame.Right = std::min(frame.Right, vi->InnerRect.Right - 1);
  }
  vi->FocusFrameRect = frame;
}

void TuiCustomCheckBoxViewData::CalculateEditSize(TuiCanvas* Canvas, bool AIsInplace,
                                                  const TuiEditSizeProperties& SizeProperties,
                                                  TSize& MinContentSize, TuiCustomEditViewInfo* ViewInfo,
                                                  TSize& FrameSize) {
  // The base class goes first and this method adds to its FrameSize. The box and text areas are
  // read from the view info, so the layout must already be calculated.
  TuiCustomEditViewData::CalculateEditSize(Canvas, AIsInplace, SizeProperties, MinContentSize, ViewInfo, FrameSize);
  auto* vi = static_cast<TuiCustomCheckBoxViewInfo*>(ViewInfo);
  Integer cx = vi->CheckBoxArea.Width();
  Integer cy = vi->CheckBoxArea.Height();
  TFont* font = Style->GetFont();
  if (font != nullptr) Canvas->SetFont(font);
  if (AIsInplace) {
    // In place with a caption, the width is the text plus whatever the layout left on either side
    // of the text area, which already includes the box and its gap. Accelerator marks are removed,
    // as they take no width on screen.
    if (vi->BoxAlignment != taCenter && !vi->DisplayText.empty())
      cx = Canvas->MeasureTextWidth(RemoveAccelChars(vi->DisplayText)) + (vi->TextArea.Left - vi->OuterBounds.Left) +
           (vi->OuterBounds.Right - vi->TextArea.Right);
    else
      cx += 4;
    // The empty ring of a classic box is not counted: an inset of 1 adds nothing, an inset of 0
    // adds two pixels.
    cy += 2 * (1 - vi->BoxBorderInset);
  } else {
    // Two pixels above and two below, matching the margin in CalculateLayout.
    cy += 4;
  }
  // In place or centred, the caption does not affect the height; a sample text supplies that of
  // one line.
  const bool sample = CheckBoxProperties()->GetHorzAlignment() == taCenter || AIsInplace;
  const String text = sample ? String("Gg") : RemoveAccelChars(Edit != nullptr ? Edit->GetCaption() : String());
  // A disabled, non-native control measures one pixel narrower, so a width of 120 becomes 119.
  // Zero means that no width was given.
  TRect measured{0, 0, SizeProperties.Width > 0 ? SizeProperties.Width - (!Enabled && !NativeStyle ? 1 : 0) : 0, 0};
  Integer flags = GetDrawTextFlags() | ctfSingleLine;
  // Lines can wrap only against a known width; without one the text is measured as a single line.
  if (CheckBoxProperties()->GetMultiLine() && !sample && measured.Right > 0) flags &= ~ctfSingleLine;
  Canvas->CalcTextRect(text.empty() ? String("Gg") : text, measured, flags);
  cy = std::max<Integer>(cy, measured.Height());
  FrameSize.cx += cx;
  FrameSize.cy += cy;
}

// ---------------------------------------------------------------- view info

void TuiCustomCheckBoxViewInfo::DrawOnCanvas(TuiCanvas* ACanvas) {
  // The hook runs before anything is painted, so what it draws can be covered by the control.
  if (PaintEventHook) PaintEventHook(this, ACanvas);
  PaintBackgroundAndBorder(ACanvas);
}

void TuiCustomCheckBoxViewInfo::PaintBackgroundAndBorder(TuiCanvas* ACanvas) {
  const bool seeThrough = IsBackgroundSeeThrough();
  const TRect r = RectInflate(CheckBoxArea, -BoxBorderInset, -BoxBorderInset);
  bool underBox = false;
  if (seeThrough) {
    // A skin or glyph may leave parts of the box transparent, so it counts as needing the
    // background beneath it. For a themed box the theme is asked about the exact state to be
    // drawn.
    underBox = ExtendedPainter != nullptr || BoxHasGlyph;
    if (!underBox && UseNativeStyle && ButtonThemeUsable(true))
      underBox = IsThemeBackgroundPartiallyTransparent(GetThemeForKind(dtkButton), CheckBoxThemePart,
                                                       CheckBoxThemeState(BoxState, BoxButtonState)) != FALSE;
  }
  PaintBackdrop(ACanvas, OuterBounds, underBox, r);
  DrawCheckBoxImage(ACanvas, CheckBoxArea,
                    {.State = BoxState,
                     .NullStyle = BoxNullStyle,
                     .ButtonState = BoxButtonState,
                     .SkinPainter = ExtendedPainter,
                     .Focused = Focused,
                     .IsDesigning = IsDesigning,
                     .PaintBackdrop = !seeThrough,
                     .BackColor = BackColor,
                     .FrameColor = FrameColor,
                     .NativeStyle = UseNativeStyle,
                     .BorderStyle = BoxBorderStyle,
                     .GlyphCount = BoxGlyphCount,
                     .Glyph = BoxGlyph});
  if (BoxAlignment != taCenter)
    DrawCheckText(ACanvas, DisplayText, Font, IsTextEnabled(this), TextFlags, TextArea, TextColor);
  // Drawn last, so that neither the background nor the caption covers it.
  if (!IsRectEmptyOrInverted(FocusFrameRect)) ACanvas->DrawFocusRectBW(FocusFrameRect);
}

void TuiCustomCheckBoxViewInfo::CopyFrom(TuiContainerViewInfo* ViewInfo) {
  if (auto* other = dynamic_cast<TuiCustomCheckBoxViewInfo*>(ViewInfo)) {
    // The button state has to be carried over because CalculateLayout reads the previous one to
    // keep a held box pressed.
    BoxButtonState = other->BoxButtonState;
    BoxState = other->BoxState;
  }
  TuiCustomTextEditViewInfo::CopyFrom(ViewInfo);
}

std::unique_ptr<TuiRegion> TuiCustomCheckBoxViewInfo::CreateUpdateRegion(TuiContainerViewInfo* OtherViewInfo) {
  std::unique_ptr<TuiRegion> region = TuiCustomTextEditViewInfo::CreateUpdateRegion(OtherViewInfo);
  auto* old = dynamic_cast<TuiCustomCheckBoxViewInfo*>(OtherViewInfo);
  // A change of check or button state adds the box area to the inherited region, so the box is
  // repainted even if nothing else changed. With another type of view info the inherited region
  // stands alone.
  if (old != nullptr && (old->BoxButtonState != BoxButtonState || old->BoxState != BoxState)) {
    TuiRegion box(CheckBoxArea);
    ::CombineRgn(region->GetHandle(), region->GetHandle(), box.GetHandle(), RGN_OR);
  }
  return region;
}

void TuiCustomCheckBoxViewInfo::ShiftBy(Integer DX, Integer DY) {
  TuiCustomTextEditViewInfo::ShiftBy(DX, DY);
  // These rectangles must move with the rest, or the box and focus frame would be painted at the
  // old position.
  CheckBoxArea = RectOffset(CheckBoxArea, DX, DY);
  FocusFrameRect = RectOffset(FocusFrameRect, DX, DY);
}

bool TuiCustomCheckBoxViewInfo::RepaintChanges(TWinControl* Control, const TRect& AInnerRect,
                                               TuiCustomEditViewInfo* Old) {
  // Without a window handle there is nothing to redraw, and the handle is needed below.
  if (Control == nullptr || !Control->HandleAllocated()) return false;
  bool result = TuiCustomTextEditViewInfo::RepaintChanges(Control, AInnerRect, Old);
  auto* old = dynamic_cast<TuiCustomCheckBoxViewInfo*>(Old);
  // With no comparable old view info the box counts as changed and is redrawn, but the result then
  // stays that of the base class.
  const bool boxChanged =
      old == nullptr || old->BoxButtonState != BoxButtonState || old->BoxState != BoxState;
  if (old != nullptr && boxChanged) result = true;
  // The box area is relative to the view, so Left and Top shift it to the control's coordinates.
  if (boxChanged) RedrawControlBorder(Control->GetHandle(), RectOffset(CheckBoxArea, Left, Top), TRect{}, false);
  return result;
}

/*
 * Measures, lays out and paints a text editor. The view data reads the properties and stores the
 * text area, flags, style and display text in the view info, which then paints from these stored
 * results alone. Layout and content must therefore be calculated before DrawOnCanvas, and again
 * after a change that affects them. GetContentSize stands apart: it measures a value without
 * touching a view info.
 */
#include "uiTextEditViewInfo.h"

#include <algorithm>

#include "GraphicsTypes.h"
#include "uiDrawTextUtils.h"
#include "uiGeometry.h"
#include "uiEditUtils.h"

void TuiCustomTextEditViewData::PrepareFromProperties() { TuiCustomEditViewData::PrepareFromProperties(); }

bool TuiCustomTextEditViewData::CanShowSelection() { return Edit != nullptr && Edit->CanSelectAll(); }

void TuiCustomTextEditViewData::GetDisplayTextOf(const TVariant& Value, String& Text) {
  if (PlainValueText) {
    Text = VarToStr(Value);
    // VarToStr returns the bare value, so the masking has to happen here or a password would be
    // shown in clear.
    TextProperties()->MaskPasswordText(Text);
    return;
  }
  Text = TextProperties()->DisplayTextOf(Value);
}

void TuiCustomTextEditViewData::GetTextMarginsExt(TRect& R) {
  R = InplaceLayout.Margins;
  const TuiTextEditingStyle style = TextProperties()->GetEditingStyle();
  // A standalone editor in these styles gets one pixel more above, below and on the side its text
  // leans to; centred text takes it on the left. GetContentSize adds the matching pixel to the
  // width.
  if (!IsInplace && (style == tesFixedList || style == tesNoEdit)) {
    R.Top += 1;
    R.Bottom += 1;
    if (HorzAlignment == taRightJustify)
      R.Right += 1;
    else
      R.Left += 1;
  }
}

Integer TuiCustomTextEditViewData::GetTextOutFlags() {
  Cardinal flags = uitfSingleLine | 0xC0000;  // keep left, keep top
  switch (HorzAlignment) {
    case taRightJustify: flags |= uitfAlignRight; break;
    case taCenter: flags |= uitfAlignCenter; break;
    default: break;
  }
  switch (VertAlignment) {
    case taBottomJustify: flags |= uitfAlignBottom; break;
    case taVCenter: flags |= uitfAlignVCenter; break;
    default: break;
  }
  return static_cast<Integer>(flags);
}

void TuiCustomTextEditViewData::GetContentSize(TuiCanvas* Canvas, const TVariant& Value, TSize& Size,
                                               const TuiEditSizeProperties& SizeProperties) {
  String text;
  GetDisplayTextFor(Value, text);
  Canvas->SetFont(Style->GetFont());
  // A capital and a letter with a descender give a full row height that does not depend on the
  // text, so empty editors measure the same.
  const Integer rowHeight = Canvas->MeasureTextHeight("Zg");
  const TuiTextEditingStyle style = TextProperties()->GetEditingStyle();
  TSize frame{0, 0};
  GetFrameSize(frame);
  // A negative width asks for the natural size on one line. Otherwise the width is given and the
  // height follows from wrapping the text into it.
  if (SizeProperties.Width < 0) {
    Size.cy = rowHeight;
    Size.cx = text.empty() ? 0 : Canvas->MeasureTextWidth(text);
    if (!IsInplace && (style == tesFixedList || style == tesNoEdit)) Size.cx += 1;
    Size.cx += frame.cx;
    if (Size.cy > 0) Size.cy += frame.cy;
    return;
  }
  // For a width of 100, a standalone tesEdit wraps at 97 + 2 + 1 = 100, a standalone tesFixedList
  // at 99, and an in-place tesEdit at 98.
  Integer available = SizeProperties.Width - 3;
  if (!IsInplace) available += 2;
  if (style != tesFixedList && style != tesNoEdit) available += 1;
  Size.cx = available <= 0 ? 0 : SizeProperties.Width;
  if (text.empty()) {
    // With bit 0 set, an empty value takes no height at all, and the frame is then left out below
    // as well.
    Size.cy = (HostPaintOptions & 1) != 0 ? 0 : rowHeight;
  } else if (available > 0) {
    TRect r{0, 0, available, 0};
    ::DrawTextA(Canvas->GetDeviceContext(), text.c_str(), static_cast<int>(text.size()), AsRECT(&r),
                DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    // Rounds up to whole rows: a measured 33 with 16-pixel rows gives (33 + 15) / 16 = 3 rows, or
    // 48. The test on rowHeight prevents a division by zero.
    const Integer rows = rowHeight > 0 ? std::max(1, (r.Height() + rowHeight - 1) / rowHeight) : 1;
    Size.cy = rows * rowHeight;
  } else {
    Size.cy = rowHeight;
  }
  if (Size.cy > 0) Size.cy += frame.cy;
}

void TuiCustomTextEditViewData::CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P,
                                                Integer Button, TShiftState Shift, TuiCustomEditViewInfo* ViewInfo,
                                                bool IsMouseEvent) {
  TuiCustomEditViewData::CalculateLayout(Canvas, ABounds, P, Button, Shift, ViewInfo, IsMouseEvent);
  auto* vi = dynamic_cast<TuiCustomTextEditViewInfo*>(ViewInfo);
  // A view info of another class keeps just the base's layout.
  if (vi == nullptr) return;
  vi->SelectionBarVisible = false;
  vi->EditStyleKind = TextProperties()->GetEditingStyle();
  vi->InnerShowsText = CanShowSelection();
  vi->PopupShown = false;
  TRect margins;
  GetTextMarginsExt(margins);
  vi->TextArea = RectContent(vi->ClientArea, margins);
  if (!IsInplace) {
    Canvas->SetFont(Style->GetFont());
    const Integer h = Canvas->MeasureTextHeight("Zg");
    // Grows a low area to one full row but never past the client area: from top 3 with a 16-pixel
    // row and a client bottom of 18, it ends at 18, not 19.
    if (vi->TextArea.Height() < h) vi->TextArea.Bottom = std::min(vi->TextArea.Top + h, vi->ClientArea.Bottom);
  }
  vi->LineLimit = 0;
  vi->TextFlags = GetTextOutFlags();
  if ((vi->DrawOptionSet & 8) != 0) vi->TextFlags |= static_cast<Integer>(uitfEndEllipsis);
}

void TuiCustomTextEditViewData::CalculateEditContent(TuiCanvas* Canvas, const TVariant& Value,
                                                     TuiCustomEditViewInfo* ViewInfo) {
  auto* vi = dynamic_cast<TuiCustomTextEditViewInfo*>(ViewInfo);
  if (vi == nullptr) return;
  // While CreationFlag is set the value is not converted, and any earlier text is cleared.
  if (CreationFlag)
    vi->DisplayText.clear();
  else
    GetDisplayTextFor(Value, vi->DisplayText);
}

void TuiCustomTextEditViewInfo::DrawOnCanvas(TuiCanvas* ACanvas) {
  if (PaintEventHook) PaintEventHook(this, ACanvas);
  Integer variant = 0;
  if (DrawsAsComboBox) variant = (EditStyleKind == tesFixedList || EditStyleKind == tesNoEdit) ? 2 : 1;
  PaintEditorFrame(ACanvas, this, !Transparent && !SelectionBarVisible, variant);
  TRect r = ClientArea;
  if (!IsInplace) {
    if ((!UseNativeStyle || SelectionBarVisible) && !Transparent && EditStyleKind != tesNoEdit)
      ACanvas->FrameRect(r, BackColor, 1);
    r = RectInflate(r, -1, -1);
  }
  // A custom handler replaces the highlight bar and the text, but the frame is already painted and
  // the focus rectangle still follows.
  if (HasCustomDraw && CustomDrawHandler) {
    CustomDrawHandler(ACanvas, r);
  } else {
    if (SelectionBarVisible) FillSolidRect(ACanvas, r, clHighlight);
    // Skipped while a visible inner edit shows the text itself, which would otherwise be drawn
    // twice; a painted copy always needs it.
    if (PaintingCopy || !InnerEditVisible || !InnerShowsText) PaintText(ACanvas);
  }
  // DrawFocusRect works by XOR, so drawing it again on the same rectangle without repainting would
  // erase it.
  if (!InnerShowsText && Focused && !IsInplace && !PopupShown) {
    ACanvas->GetFont()->SetColor(SelectionBarVisible ? clHighlightText : clBtnText);
    ACanvas->GetBrush()->SetColor(SelectionBarVisible ? clHighlight : BackColor);
    ::DrawFocusRect(ACanvas->GetDeviceContext(), AsRECT(&r));
  }
}

void TuiCustomTextEditViewInfo::PaintText(TuiCanvas* ACanvas) {
  if (DisplayText.empty()) return;
  if (Font != nullptr) ACanvas->SetFont(Font);
  ACanvas->GetFont()->SetColor(SelectionBarVisible ? clHighlightText : TextColor);
  // A clear brush leaves the background or highlight bar painted earlier visible behind the
  // letters.
  ACanvas->GetBrush()->SetStyle(bsClear);
  ACanvas->DrawTextState(DisplayText, TextArea, TextLayoutToCanvasFlags(TextFlags) | ctfEndEllipsis, Enabled);
}

void TuiCustomTextEditViewInfo::ShiftBy(Integer DX, Integer DY) {
  TuiCustomEditViewInfo::ShiftBy(DX, DY);
  // TextArea shares the coordinates of the base's rectangles, so it has to move with them or the
  // text would be painted at the old place.
  TextArea = RectOffset(TextArea, DX, DY);
}

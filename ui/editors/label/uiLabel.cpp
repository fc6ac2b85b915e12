/*
 * Implements a label built on the editor framework: its properties, measuring, painting and the
 * control itself. View data turns the properties and the display text into rectangles and copies
 * the settings into the view info, which then paints from that snapshot without going back to the
 * properties. Measuring and painting both select the font through IsTrueTypeFontFor and treat the
 * angle as 0 when the font is not TrueType, so the two must stay in step. The control keeps its
 * caption and its edit value equal, with a flag that stops one update from triggering the other.
 */
#include "uiLabel.h"

#include <cmath>

#include "GraphicsTypes.h"
#include "platform/rtl/ResourceStrings.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "gxCore.h"
#include "gxThemes.h"
#include "uiDrawing.h"
#include "uiGeometry.h"
#include "uiWindowUtils.h"
#include "uiContainerRoutines.h"
#include "uiEditUtils.h"

RESOURCESTRING(suiSEditRepositoryLabelItem, "Label|Represents a Label");

namespace {

Integer gUnitUsers = 0;
constexpr double Pi = 3.14159265358979323846;

}  // namespace

void InitializeLabelUnit() {
  // Counts users so that only the first call registers the class; each call needs a matching
  // FinalizeLabelUnit.
  if (gUnitUsers++ > 0) return;
  GetEditPropertiesRegistry()->Register(TuiLabelProperties::StaticClass(),
                                        GetResourceStringText(&suiSEditRepositoryLabelItem));
}

void FinalizeLabelUnit() {
  // A surplus call returns before the decrement, so the count never drops below zero; the class is
  // unregistered only when the last user leaves.
  if (gUnitUsers <= 0 || --gUnitUsers > 0) return;
  GetEditPropertiesRegistry()->Unregister(TuiLabelProperties::StaticClass());
}

Integer ComposeDrawTextFlags(Integer Flags, const TuiLabelTextOptions& Options) {
  Integer result = Flags;
  result |= Options.Horz == taRightJustify ? DT_RIGHT : Options.Horz == taCenter ? DT_CENTER : DT_LEFT;
  result |= Options.Vert == taBottomJustify ? DT_BOTTOM : Options.Vert == taVCenter ? DT_VCENTER : DT_TOP;
  if (Options.EndEllipsis) result |= DT_END_ELLIPSIS;
  if (Options.WordWrap) result |= DT_WORDBREAK;
  // The prefix option has opposite senses in the two flag sets: DrawText handles "&" unless told
  // not to, while the canvas flags in ComposeCanvasTextFlags ask for it explicitly.
  if (!Options.ShowPrefix) result |= DT_NOPREFIX;
  if (Options.TabCount > 0) result |= DT_EXPANDTABS | DT_TABSTOP;
  return result;
}

Integer ComposeCanvasTextFlags(Integer Flags, const TuiLabelTextOptions& Options) {
  Integer result = Flags;
  result |= Options.Horz == taRightJustify ? ctfRight : Options.Horz == taCenter ? ctfHorzCenter : ctfLeft;
  result |= Options.Vert == taBottomJustify ? ctfBottom : Options.Vert == taVCenter ? ctfVertCenter : ctfTop;
  if (Options.EndEllipsis) result |= ctfEndEllipsis;
  if (Options.WordWrap) result |= ctfWordBreak;
  if (Options.ShowPrefix) result |= ctfShowPrefix;
  if (Options.TabCount > 0) result |= ctfExpandTabs;
  return result;
}

// Besides answering the question, this leaves Font selected on the canvas, rotated if it is
// TrueType and Angle is not 0. Callers rely on that for measuring and drawing, and must save the
// DC if the previous font matters.
bool IsTrueTypeFontFor(TCanvas* Canvas, TFont* Font, Integer Angle) {
  Canvas->GetFont()->Assign(Font);
  TEXTMETRICA metrics{};
  ::GetTextMetricsA(Canvas->GetHandle(), &metrics);
  const bool trueType = (metrics.tmPitchAndFamily & TMPF_TRUETYPE) != 0;
  const Integer angle = NormalizedAngle(Angle);
  if (trueType && angle != 0) {
    LOGFONTA log{};
    if (GetCanvasLogFont(Canvas, log)) {
      // LOGFONT counts in tenths of a degree, so 45 degrees becomes 450. Escapement turns the line
      // of text and orientation the characters; equal values keep the letters upright on their
      // baseline.
      log.lfEscapement = angle * 10;
      log.lfOrientation = angle * 10;
      SetCanvasFontFromLogFont(Canvas, log);
    }
  }
  return trueType;
}

// ---------------------------------------------------------------- line options and style

void TuiLabelLineOptions::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TuiLabelLineOptions*>(Source);
  if (other == nullptr) return TPersistent::Assign(Source);
  FAlignment = other->FAlignment;
  FInnerColor = other->FInnerColor;
  FOuterColor = other->FOuterColor;
  FVisible = other->FVisible;
  // One notification after all four fields are copied, so a listener never sees a half-assigned
  // set.
  Changed();
}

TuiContainerStyle* TuiLabelEditStyle::CreateInstance(TPersistent* AOwner, TuiStyleStateIndex AStateIndex,
                                                     TuiContainerStyle* ANormalStyle, bool APassThrough) {
  auto* style = new TuiLabelEditStyle(AOwner, AStateIndex, ANormalStyle, APassThrough);
  // Initialization waits until construction is over, because virtual calls made inside a base
  // constructor would not reach this class.
  style->Initialize();
  return style;
}

TuiContainerBorderStyle TuiLabelEditStyle::GetFallbackBorderStyle() const {
  // Only the normal style falls back to no border; styles for other states, which have a different
  // NormalStyle(), use the edit's usual fallback.
  return NormalStyle() == this ? cbsNone : TuiEditStyle::GetFallbackBorderStyle();
}

// ---------------------------------------------------------------- properties

TuiCustomLabelProperties::TuiCustomLabelProperties(TPersistent* AOwner)
    : TuiCustomEditProperties(AOwner), FLineOptions(std::make_unique<TuiLabelLineOptions>()) {
  // The callback holds a bare this pointer, which is sound because the line options are owned by
  // this object and go away with it.
  FLineOptions->OnChange = [this](TObject*) { SignalChanged(); };
}

TuiCustomLabelProperties::~TuiCustomLabelProperties() {
  FGlyph.reset();
  FLineOptions.reset();
}

void TuiCustomLabelProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiCustomLabelProperties*>(Source);
  LockUpdates();
  // The scope guard also covers the early return below, so the lock is released whatever type
  // Source has. The setters that follow run inside the lock, which groups their change
  // notifications.
  TScopeExit unlock([this] { UnlockUpdates(true); });
  // Runs even when Source is not a label's properties, so the settings shared by all editors are
  // still copied from another kind of editor.
  TuiCustomEditProperties::Assign(Source);
  if (source == nullptr) return;
  SetAngle(source->FAngle);
  SetDepth(source->FDepth);
  // Passes the raw pointer rather than calling GetGlyph(), which would create a bitmap in the
  // source. A source without a glyph gives null here and clears this one too.
  SetGlyph(source->FGlyph.get());
  SetLabelEffect(source->FLabelEffect);
  SetLabelStyle(source->FLabelStyle);
  SetLineOptions(source->FLineOptions.get());
  SetOrientation(source->FOrientation);
  SetPenWidth(source->FPenWidth);
  SetShadowedColor(source->FShadowedColor);
  SetShowAccelChar(source->FShowAccelChar);
  SetShowEndEllipsis(source->FShowEndEllipsis);
  SetWordWrap(source->FWordWrap);
}

TuiCustomEditViewDataClass TuiCustomLabelProperties::GetViewDataClass() {
  // The class reference is a factory function: each call makes a new view data object bound to the
  // given properties and style.
  return [](TuiCustomEditProperties* P, TuiCustomEditStyle* S, bool I) -> TuiCustomEditViewData* {
    return new TuiCustomLabelViewData(P, S, I);
  };
}

TuiContainerViewInfoClass TuiCustomLabelProperties::GetPaintInfoClass() {
  return []() -> TuiContainerViewInfo* { return new TuiCustomLabelViewInfo(); };
}

void TuiCustomLabelProperties::GetDisplayTextOf(const TVariant& Value, std::wstring& Text) {
  const String text = VarToStr(Value);
  Text.assign(text.begin(), text.end());
}

// Creates the bitmap on first request, so even a plain read allocates one. The change handler is
// attached at that moment, which lets later edits of the bitmap itself signal the properties.
TBitmap* TuiCustomLabelProperties::GetGlyph() {
  if (!FGlyph) {
    FGlyph = std::make_unique<TBitmap>();
    FGlyph->OnChange = [this](TObject*) { SignalChanged(); };
  }
  return FGlyph.get();
}

void TuiCustomLabelProperties::SetGlyph(TBitmap* Value) {
  if (Value == nullptr)
    FGlyph.reset();
  else
    GetGlyph()->Assign(Value);
  // Needed for the null case, where no bitmap is left to report the change.
  SignalChanged();
}

// Gives the extra room the shadow takes on each axis. With a depth of 5, uioLeft or uioRight gives
// 5 by 0, uioTop or uioBottom gives 0 by 5, and the diagonal orientations give 5 by 5.
void TuiCustomLabelProperties::GetShadowExtent(TSize& Size) {
  Size = TSize{0, 0};
  if (FLabelEffect == uileNormal) return;
  switch (FOrientation) {
    case uioLeft:
    case uioRight: Size.cx = FDepth; break;
    case uioTop:
    case uioBottom: Size.cy = FDepth; break;
    default: Size = TSize{FDepth, FDepth}; break;
  }
}

// ---------------------------------------------------------------- view data

Integer TuiCustomLabelViewData::GetStyleShift(TuiCanvas* Canvas) {
  const TuiLabelStyle style = LabelProperties()->GetLabelStyle();
  if (style != uilsRaised && style != uilsLowered) return 0;
  // Reads the size from the canvas, so the label's font must already be selected there. A raised
  // label at size 8 gets 1 pixel, at size 12 it gets 2.
  return Canvas->GetFont()->GetSize() < 12 ? 1 : 2;
}

bool TuiCustomLabelViewData::HasSeparator(Integer Angle) {
  const Integer a = NormalizedAngle(Angle);
  // The line is an upright or level rectangle, so it is offered only for text at 0 or 90 degrees.
  // Callers pass the angle after the TrueType check, not the one from the properties.
  return LabelProperties()->GetLineOptions()->GetVisible() && (a == 0 || a == 90);
}

Integer TuiCustomLabelViewData::GetSeparatorThickness() {
  const TuiCustomLookAndFeelPainter* painter =
      Style->GetLookAndFeel() != nullptr ? Style->GetLookAndFeel()->GetPainter() : nullptr;
  return painter != nullptr ? painter->GetEtchedLineWidth() : TuiCustomLookAndFeelPainter::Instance()->GetEtchedLineWidth();
}

Integer TuiCustomLabelViewData::GetLabelTextFlags() {
  TuiCustomLabelProperties* p = LabelProperties();
  // Only level text wraps; rotated text is written as a single run in DrawTextCopy.
  const bool wrap = p->GetWordWrap() && NormalizedAngle(p->GetAngle()) == 0;
  const Integer flags = ComposeCanvasTextFlags(0, {.Horz = HorzAlignment,
                                                   .Vert = VertAlignment,
                                                   .EndEllipsis = (HostPaintOptions & 8) != 0,
                                                   .WordWrap = wrap,
                                                   .ShowPrefix = p->GetShowAccelChar()});
  return CanvasToTextLayoutFlags(flags);
}

void TuiCustomLabelViewData::CalculateTextSize(TuiCanvas* Canvas, const TRect& R, TSize& Size, const String& Text,
                                               Integer Angle) {
  TuiCustomLabelProperties* p = LabelProperties();
  String text = Text;
  // Rotated text is drawn with ExtTextOut, which would show "&" as a character. It is stripped
  // there, so it must be stripped here for the measured width to match.
  if (Angle != 0 && p->GetShowAccelChar()) text = RemoveAccelChars(text);
  UINT flags = DT_CALCRECT | DT_LEFT | DT_TOP;
  // An in-place label with no width to wrap in is measured as one line.
  const bool wrap = p->GetWordWrap() && Angle == 0 && !(IsInplace && R.Width() <= 0);
  if (wrap) flags |= DT_WORDBREAK;
  if (!(p->GetShowAccelChar() && Angle == 0)) flags |= DT_NOPREFIX;
  // With word breaking, DrawText keeps the given width and grows the height, so the width must be
  // at least 1. Without it, the right edge is extended from 0 to fit the text.
  TRect r{0, 0, wrap ? std::max<Integer>(R.Width(), 1) : 0, 0};
  ::DrawTextA(Canvas->GetDeviceContext(), text.c_str(), static_cast<int>(text.size()), AsRECT(&r), flags);
  Size = TSize{r.Width(), r.Height()};
  if (Angle != 0) {
    const double t = Angle * Pi / 180.0;
    const double w = Size.cx;
    const double h = Size.cy;
    // Takes the upright box around the rotated text, rounded to the nearest pixel. Text of 100 by
    // 20 gives 20 by 100 at 90 degrees, and 85 by 85 at 45 degrees (120 * 0.7071 = 84.85).
    Size = TSize{static_cast<Integer>(std::trunc(std::fabs(w * std::cos(t)) + std::fabs(h * std::sin(t)) + 0.5)),
                 static_cast<Integer>(std::trunc(std::fabs(h * std::cos(t)) + std::fabs(w * std::sin(t)) + 0.5))};
  }
  TSize shadow;
  p->GetShadowExtent(shadow);
  const Integer shift = GetStyleShift(Canvas);
  // Added after the rotation because shadow and relief copies are offset along the screen axes,
  // whatever the text angle.
  Size.cx += shadow.cx + shift;
  Size.cy += shadow.cy + shift;
}

void TuiCustomLabelViewData::AlignTextRect(const TRect& ContentRect, const TSize& Size, TRect& TextRect,
                                           Integer Angle) {
  TextRect = ContentRect;
  // An in-place label without a line keeps the whole content area; its alignment is applied later
  // by the text drawing itself.
  if (IsInplace && !HasSeparator(Angle)) return;
  switch (HorzAlignment) {
    // Right-aligned text is clipped to the content's left edge when it is too wide, and
    // left-aligned text to the right edge.
    case taRightJustify: TextRect.Left = std::max(TextRect.Right - Size.cx, TextRect.Left); break;
    case taCenter:
      // Centred text is not clamped: 120 pixels in a content area of 100 starting at 0 run from
      // -10 to 110, overhanging both sides equally.
      TextRect.Left = ContentRect.Left + (ContentRect.Width() - Size.cx) / 2;
      TextRect.Right = TextRect.Left + Size.cx;
      break;
    default: TextRect.Right = std::min(TextRect.Left + Size.cx, TextRect.Right); break;
  }
  switch (VertAlignment) {
    case taBottomJustify: TextRect.Top = std::max(TextRect.Bottom - Size.cy, TextRect.Top); break;
    case taVCenter:
      TextRect.Top = ContentRect.Top + (ContentRect.Height() - Size.cy) / 2;
      TextRect.Bottom = TextRect.Top + Size.cy;
      break;
    default: TextRect.Bottom = std::min(TextRect.Top + Size.cy, TextRect.Bottom); break;
  }
}

// TextRect is both input and output: it must already be aligned, and a line at an edge pushes it
// aside by the line's thickness.
void TuiCustomLabelViewData::CalculateSeparatorRect(TRect& SeparatorRect, TRect& TextRect, const TRect& ClientRect,
                                                    bool IsVertical, bool Visible) {
  SeparatorRect = TRect{};
  if (!Visible) return;
  const Integer t = GetSeparatorThickness();
  const TuiLabelLineAlignment alignment = LabelProperties()->GetLineOptions()->GetAlignment();
  if (!IsVertical) {
    SeparatorRect = TRect{ClientRect.Left, 0, ClientRect.Right, 0};
    switch (alignment) {
      case uillaTop:
        SeparatorRect.Top = ClientRect.Top;
        TextRect = RectOffset(TextRect, 0, t);
        break;
      case uillaBottom:
        SeparatorRect.Top = ClientRect.Bottom - t;
        TextRect = RectOffset(TextRect, 0, -t);
        break;
      default:
        // The centred line shares the row with the text. In a height of 21 with a thickness of 2
        // it starts 9 pixels down. It begins 3 pixels after left-aligned text or ends 3 before
        // right-aligned text; for centred text it keeps the full width, and DrawContent leaves the
        // gap.
        SeparatorRect.Top = ClientRect.Top + (ClientRect.Height() - t) / 2;
        if (HorzAlignment == taLeftJustify) SeparatorRect.Left = TextRect.Right + 3;
        if (HorzAlignment == taRightJustify) SeparatorRect.Right = TextRect.Left - 3;
        break;
    }
    SeparatorRect.Bottom = SeparatorRect.Top + t;
    return;
  }
  // For upright text the same alignment values turn sideways: uillaTop puts the line at the left
  // edge and uillaBottom at the right, and the text moves horizontally.
  SeparatorRect = TRect{0, ClientRect.Top, 0, ClientRect.Bottom};
  switch (alignment) {
    case uillaTop:
      SeparatorRect.Left = ClientRect.Left;
      TextRect = RectOffset(TextRect, t, 0);
      break;
    case uillaBottom:
      SeparatorRect.Left = ClientRect.Right - t;
      TextRect = RectOffset(TextRect, -t, 0);
      break;
    default:
      SeparatorRect.Left = ClientRect.Left + (ClientRect.Width() - t) / 2;
      if (VertAlignment == taTopJustify) SeparatorRect.Bottom = TextRect.Bottom - 3;
      if (VertAlignment == taBottomJustify) SeparatorRect.Top = TextRect.Top + 3;
      break;
  }
  SeparatorRect.Right = SeparatorRect.Left + t;
}

void TuiCustomLabelViewData::CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P,
                                             Integer Button, TShiftState Shift, TuiCustomEditViewInfo* ViewInfo,
                                             bool IsMouseEvent) {
  // Must run first: the code below reads ClientArea, the border style and the native style flag,
  // none of which it works out itself.
  TuiCustomEditViewData::CalculateLayout(Canvas, ABounds, P, Button, Shift, ViewInfo, IsMouseEvent);
  auto* vi = dynamic_cast<TuiCustomLabelViewInfo*>(ViewInfo);
  if (vi == nullptr) return;
  // With an in-place bound at the largest Integer there is no real area to align text in, so only
  // the base layout is done and the label's own fields keep their earlier values.
  if (IsInplace && (ABounds.Right == 2147483647 || ABounds.Bottom == 2147483647)) return;
  vi->InnerShowsText = false;
  vi->SelectionBarVisible = false;
  vi->PopupShown = false;
  vi->TextFlags = GetLabelTextFlags();
  if (vi->UseNativeStyle && vi->EditBorderStyle == ebsNone) vi->UseNativeStyle = false;
  // In-place labels keep the transparency already in the view info, since only a standalone label
  // takes it from its control.
  if (!IsInplace && Edit != nullptr) vi->Transparent = Edit->GetTransparent();

  TuiCustomLabelProperties* p = LabelProperties();
  vi->LabelEffect = p->GetLabelEffect();
  vi->LabelStyle = p->GetLabelStyle();
  vi->Orientation = p->GetOrientation();
  vi->Depth = p->GetDepth();
  vi->ShadowedColor = p->GetShadowedColor();
  vi->ShowAccelChar = p->GetShowAccelChar();
  vi->Angle = p->GetAngle();
  vi->PenWidth = p->GetPenWidth();
  vi->WordWrap = p->GetWordWrap();
  vi->SeparatorAlignment = p->GetLineOptions()->GetAlignment();
  vi->SeparatorOuterColor = p->GetLineOptions()->GetOuterColor();
  vi->SeparatorInnerColor = p->GetLineOptions()->GetInnerColor();
  vi->Alignment->Assign(p->GetAlignment());
  vi->Glyph = p->PeekGlyph();
  p->GetShadowExtent(vi->ShadowExtent);

  HDC dc = Canvas->GetDeviceContext();
  // IsTrueTypeFontFor changes the font on this DC, so its state is put back when the method ends.
  const Integer saved = ::SaveDC(dc);
  TScopeExit restore([&] { ::RestoreDC(dc, saved); });
  const bool trueType = IsTrueTypeFontFor(Canvas->GetCanvas(), Style->GetFont(), vi->Angle);
  // A font that is not TrueType is laid out as level text. The view info still holds the requested
  // angle; DrawContent repeats this test and resets it.
  const Integer angle = trueType ? NormalizedAngle(vi->Angle) : 0;
  TSize size{0, 0};
  CalculateTextSize(Canvas, vi->ClientArea, size, vi->DisplayText, angle);
  vi->StyleShift = GetStyleShift(Canvas);
  TRect textRect;
  AlignTextRect(vi->ClientArea, size, textRect, angle);
  // True for every non-zero angle, but HasSeparator lets a line through only at 90 degrees, so the
  // flag has no effect at the others.
  vi->SeparatorIsVertical = angle != 0;
  TRect separator;
  CalculateSeparatorRect(separator, textRect, vi->ClientArea, vi->SeparatorIsVertical, HasSeparator(angle));
  vi->SeparatorRect = separator;
  // Stored only after the separator step, which may have moved textRect to make room for the line.
  vi->CaptionRect = textRect;
  vi->TextArea = textRect;
  vi->FocusFrame = (Focused && !IsInplace && !vi->DisplayText.empty()) ? RectInflate(textRect, 1, 1) : TRect{};
  GetTextMargins(vi->CaptionMargins);
}

void TuiCustomLabelViewData::CalculateEditContent(TuiCanvas* Canvas, const TVariant& Value,
                                                  TuiCustomEditViewInfo* ViewInfo) {
  // Puts the text where CalculateLayout later measures it and the drawing code reads it.
  if (auto* vi = dynamic_cast<TuiCustomLabelViewInfo*>(ViewInfo)) GetDisplayTextFor(Value, vi->DisplayText);
}

void TuiCustomLabelViewData::GetContentSizeForLayout(TuiCanvas* Canvas, const TVariant& Value, TSize& Size,
                                                     const TuiEditSizeProperties& SizeProperties) {
  TuiCustomLabelProperties* p = LabelProperties();
  String text;
  GetDisplayTextFor(Value, text);
  // A space stands in for empty text so that the label still gets the height of one line.
  if (text.empty()) text = " ";
  const Integer saved = ::SaveDC(Canvas->GetDeviceContext());
  TScopeExit restore([&] { ::RestoreDC(Canvas->GetDeviceContext(), saved); });
  const bool trueType = IsTrueTypeFontFor(Canvas->GetCanvas(), Style->GetFont(), p->GetAngle());
  const Integer angle = trueType ? NormalizedAngle(p->GetAngle()) : 0;
  TSize shadow;
  p->GetShadowExtent(shadow);
  const bool bordered = !IsInplace && Style->GetEditBorderStyle() != ebsNone;
  TRect limit{0, 0, 0, 0};
  if (SizeProperties.Width >= 0 && SizeProperties.Width != 2147483647) {
    TSize frame{0, 0};
    GetFrameSize(frame);
    // Takes off in advance what is added again below, so the total stays within the requested
    // width. For a standalone bordered label of 100 with a shift of 1 and a shadow 4 wide, 93
    // pixels remain for the text.
    limit.Right = SizeProperties.Width - GetStyleShift(Canvas) - shadow.cx - (IsInplace ? frame.cx : bordered ? 2 : 0);
  }
  CalculateTextSize(Canvas, limit, Size, text, angle);
  if (IsInplace) {
    TSize frame{0, 0};
    GetFrameSize(frame);
    Size.cx += frame.cx;
    Size.cy += frame.cy;
  } else if (bordered) {
    Size.cx += 2;
  }
  // A line above or below the text needs height of its own; a centred one runs beside the text and
  // adds nothing.
  if (HasSeparator(angle) && angle == 0 && p->GetLineOptions()->GetAlignment() != uillaCenter)
    Size.cy += GetSeparatorThickness();
}

// ---------------------------------------------------------------- view info

TuiCustomLabelViewInfo::TuiCustomLabelViewInfo()
    : Alignment(std::make_unique<TuiEditAlignment>(nullptr)), PaintBuffer(std::make_unique<TuiBitmap>()) {}

TuiCustomLabelViewInfo::~TuiCustomLabelViewInfo() = default;

void TuiCustomLabelViewInfo::ShiftBy(Integer DX, Integer DY) {
  TuiCustomTextEditViewInfo::ShiftBy(DX, DY);
  CaptionRect = RectOffset(CaptionRect, DX, DY);
  FocusFrame = RectOffset(FocusFrame, DX, DY);
  // The buffer of a transparent label contains the parent's pixels from the old position, so it is
  // out of date once the label moves.
  if (Transparent) PaintBufferStale = true;
}

void TuiCustomLabelViewInfo::DrawOnCanvas(TuiCanvas* ACanvas) {
  // The hook runs before anything is painted, so what it changes in the view info applies to this
  // very pass.
  if (PaintEventHook) PaintEventHook(this, ACanvas);
  PaintEditorFrame(ACanvas, this, true, 0);
  PaintLabel(ACanvas);
}

void TuiCustomLabelViewInfo::DrawLabelBackground(TuiCanvas* ACanvas, const TRect& R, const TPoint& Origin) {
  if (HasCustomBackground(ACanvas)) return;
  // A copy skips this branch because PaintLabel then draws straight onto the target, and the text
  // goes over whatever is already there.
  if (Transparent && !IsInplace && Edit != nullptr && !PaintingCopy) {
    // The parent, with the siblings before the label, under the text.
    const TRect screenPart = RectOffsetPoint(R, Origin, false);
    TPoint org;
    ACanvas->ReadWindowOrigin(org);
    // Moves the canvas back to the label's local coordinates while the parent paints. With a
    // buffer origin and Origin of (3, 4) the window origin becomes (0, 0); it is restored below,
    // since the text is drawn in the earlier coordinates.
    ACanvas->WriteWindowOrigin(TPoint{org.X - Origin.X, org.Y - Origin.Y});
    PaintParentOnCanvas(Edit, ACanvas, screenPart, true);
    ACanvas->WriteWindowOrigin(org);
    return;
  }
  if (Transparent) return;
  FillSolidRect(ACanvas, R, BackColor);
}

// Point has two meanings: for rotated text it is the absolute start position, for level text an
// offset added to CaptionRect.
void TuiCustomLabelViewInfo::DrawTextCopy(TCanvas* Canvas, const TPoint& Point, TColor Color, bool Main) {
  Canvas->GetFont()->SetColor(Color);
  HDC dc = Canvas->GetHandle();
  ::SetTextColor(dc, ColorToRGB(Color));
  ::SetBkMode(dc, TRANSPARENT);
  if (NormalizedAngle(Angle) != 0) {
    const String text = ShowAccelChar ? RemoveAccelChars(DisplayText) : DisplayText;
    ::ExtTextOutA(dc, Point.X, Point.Y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    return;
  }
  TRect r = CaptionRect;
  // CaptionRect includes room for the shadow; taking it off keeps the text aligned in its own
  // part, from which each copy is then offset.
  r.Right -= ShadowExtent.cx;
  r.Bottom -= ShadowExtent.cy;
  r = RectOffsetPoint(r, Point);
  const Integer flags = ComposeDrawTextFlags(
      0, {.Horz = Alignment->GetHorz(), .Vert = Alignment->GetVert(), .WordWrap = WordWrap, .ShowPrefix = ShowAccelChar});
  ::DrawTextA(dc, DisplayText.c_str(), static_cast<int>(DisplayText.size()), AsRECT(&r), static_cast<UINT>(flags));
}

void TuiCustomLabelViewInfo::DrawContent(TuiCanvas* ACanvas, const TRect& ContentRect, const TPoint& Origin) {
  DrawLabelBackground(ACanvas, ContentRect, Origin);
  TCanvas* canvas = ACanvas->GetCanvas();
  const bool trueType = IsTrueTypeFontFor(canvas, Font != nullptr ? Font : canvas->GetFont(), Angle);
  const Integer angle = trueType ? NormalizedAngle(Angle) : 0;
  // DrawTextCopy decides by the member Angle how to read its point, so the fallback to level text
  // has to be stored there and not just in the local.
  if (angle != NormalizedAngle(Angle)) Angle = 0;
  TPoint point{0, 0};
  if (angle != 0) {
    const String text = ShowAccelChar ? RemoveAccelChars(DisplayText) : DisplayText;
    TRect r{0, 0, 0, 0};
    LOGFONTA log{};
    GetCanvasLogFont(canvas, log);
    // The selected font may be rotated, while DrawText works with unrotated fonts, so the size is
    // measured with a level twin.
    log.lfEscapement = 0;
    log.lfOrientation = 0;
    HFONT flat = ::CreateFontIndirectA(&log);
    HGDIOBJ old = ::SelectObject(canvas->GetHandle(), flat);
    ::DrawTextA(canvas->GetHandle(), text.c_str(), static_cast<int>(text.size()), AsRECT(&r), DT_CALCRECT | DT_NOPREFIX);
    ::SelectObject(canvas->GetHandle(), old);
    ::DeleteObject(flat);
    const double t = angle * Pi / 180.0;
    const double w = r.Width();
    const double h = r.Height();
    // Finds the start corner that puts the centre of the rotated text at the centre of the
    // caption. Y grows downwards, hence the opposite sign for the sine. At 90 degrees, text of 100
    // by 20 centred on (50, 60) starts at (40, 110) and runs upwards.
    point.X = static_cast<Integer>(std::lround((CaptionRect.Left + CaptionRect.Right - ShadowExtent.cx) / 2.0 -
                                               w / 2 * std::cos(t) - h / 2 * std::sin(t)));
    point.Y = static_cast<Integer>(std::lround((CaptionRect.Top + CaptionRect.Bottom - ShadowExtent.cy) / 2.0 +
                                               w / 2 * std::sin(t) - h / 2 * std::cos(t)));
  }
  TPoint step{0, 0};
  if (LabelEffect != uileNormal && Depth > 0) {
    step = TPoint{ShadowExtent.cx, ShadowExtent.cy};
    // Copies are painted from the far end of the shadow towards the text. For right or bottom
    // orientations the start is moved out by the full extent and the steps run backwards, so the
    // text ends up on the near side, on top.
    if (Orientation == uioRight || Orientation == uioRightTop || Orientation == uioRightBottom) {
      point.X += ShadowExtent.cx + StyleShift;
      step.X = -step.X;
    }
    if (Orientation == uioBottom || Orientation == uioLeftBottom || Orientation == uioRightBottom) {
      point.Y += ShadowExtent.cy + StyleShift;
      step.Y = -step.Y;
    }
    // These two effects fill the whole depth with one copy per pixel: a depth of 5 gives five
    // copies one pixel apart. The others keep the full step, so they draw a single copy 5 pixels
    // away.
    if (LabelEffect == uileFun || LabelEffect == uileExtrude) {
      step.X = (step.X > 0) - (step.X < 0);
      step.Y = (step.Y > 0) - (step.Y < 0);
    }
    const Integer unit = step.X != 0 ? std::abs(step.X) : std::abs(step.Y);
    const Integer n = unit != 0 ? Depth / unit : 0;
    const Cardinal bg = ColorToRGB(BackColor);
    const Cardinal sh = ColorToRGB(ShadowedColor);
    for (Integer i = 1; i <= n; ++i) {
      TColor color = ShadowedColor;
      if (LabelEffect == uileFun) {
        auto mix = [&](Integer Shift) {
          const Integer a = static_cast<Integer>((bg >> Shift) & 0xFF);
          const Integer b = static_cast<Integer>((sh >> Shift) & 0xFF);
          // Blends each colour channel from background to shadow as the copies approach the text.
          // From 200 to 100 in five steps, the first copy gets 180 and the fifth exactly 100.
          return static_cast<Cardinal>(a + i * (b - a) / n) << Shift;
        };
        color = static_cast<TColor>(mix(0) | mix(8) | mix(16));
      }
      DrawTextCopy(canvas, point, color, false);
      point.X += step.X;
      point.Y += step.Y;
    }
  }
  // Takes back the relief shift that was added to the start point for the backward directions.
  if (step.X < 0) point.X -= StyleShift;
  if (step.Y < 0) point.Y -= StyleShift;
  const Integer size = canvas->GetFont()->GetSize();
  switch (LabelStyle) {
    case uilsRaised:
      // The relief comes from offset copies in highlight and shadow colours; the text itself goes
      // last, one pixel in, so that it covers them.
      DrawTextCopy(canvas, point, clBtnHighlight, false);
      if (size >= 12) DrawTextCopy(canvas, TPoint{point.X + 2, point.Y + 2}, clBtnShadow, false);
      DrawTextCopy(canvas, TPoint{point.X + 1, point.Y + 1}, TextColor, true);
      break;
    case uilsLowered:
      if (size > 11) DrawTextCopy(canvas, point, clBtnShadow, false);
      DrawTextCopy(canvas, TPoint{point.X + 2, point.Y + 2}, clBtnHighlight, false);
      DrawTextCopy(canvas, TPoint{point.X + 1, point.Y + 1}, TextColor, true);
      break;
    case uilsOutLine:
      if (trueType) {
        HDC dc = canvas->GetHandle();
        ::BeginPath(dc);
        // Between BeginPath and EndPath the text is recorded as outlines instead of being painted,
        // so the pen can trace the letters.
        DrawTextCopy(canvas, point, TextColor, true);
        ::EndPath(dc);
        HPEN pen = ::CreatePen(PS_SOLID, PenWidth, ColorToRGB(TextColor));
        HGDIOBJ old = ::SelectObject(dc, pen);
        ::StrokePath(dc);
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
        break;
      }
      // Without a TrueType font there is no outline to trace, so the label is drawn as ordinary
      // text.
      [[fallthrough]];
    default:
      if (HasGlyphImage(Glyph) && trueType) {
        HDC dc = canvas->GetHandle();
        ::BeginPath(dc);
        DrawTextCopy(canvas, point, TextColor, true);
        ::EndPath(dc);
        ::SelectClipPath(dc, RGN_COPY);
        // The text path has become the clip region, so the bitmap shows only inside the letters.
        // The clip must be lifted afterwards or the separator would be cut to the same shapes.
        ACanvas->FillRectWithBitmap(CaptionRect, Glyph);
        ::SelectClipRgn(dc, nullptr);
      } else {
        DrawTextCopy(canvas, point, TextColor, true);
      }
      break;
  }
  if (!IsRectEmptyOrInverted(SeparatorRect)) {
    HDC dc = canvas->GetHandle();
    const Integer saved = ::SaveDC(dc);
    // Keeps the line out of the caption plus 3 pixels at each end, along the line's direction.
    // This makes the gap for centred text, whose separator spans the full client area.
    const TRect around = SeparatorIsVertical ? RectInflate(CaptionRect, 0, 3) : RectInflate(CaptionRect, 3, 0);
    ::ExcludeClipRect(dc, around.Left, around.Top, around.Right, around.Bottom);
    const TuiCustomLookAndFeelPainter* painter =
        ExtendedPainter != nullptr ? ExtendedPainter : TuiCustomLookAndFeelPainter::Instance();
    painter->PaintEtchedLine(ACanvas, SeparatorRect, SeparatorOuterColor, SeparatorInnerColor, SeparatorIsVertical);
    ::RestoreDC(dc, saved);
  }
}

void TuiCustomLabelViewInfo::PaintLabel(TuiCanvas* ACanvas) {
  if (IsRectEmptyOrInverted(ClientArea)) return;
  HDC dc = ACanvas->GetDeviceContext();
  const Integer saved = ::SaveDC(dc);
  TScopeExit restore([&] { ::RestoreDC(dc, saved); });
  // A transparent copy is painted directly on the target: going through the opaque BitBlt below
  // would overwrite what lies behind the label.
  if (Transparent && !IsInplace && PaintingCopy) return DrawContent(ACanvas, ClientArea, TPoint{0, 0});
  const TRect content = ClientArea;
  // The text is drawn into the buffer in its own coordinates.
  PaintBuffer->SetSize(content.Width(), content.Height());
  TuiCanvas buffer(PaintBuffer->GetCanvas());
  TPoint org;
  buffer.ReadWindowOrigin(org);
  // Maps the content's top left corner to the buffer's first pixel, so rectangles from the layout
  // can be used unchanged: with content at (3, 4), logical (3, 4) lands on pixel (0, 0).
  buffer.WriteWindowOrigin(TPoint{content.Left, content.Top});
  if (Font != nullptr) buffer.SetFont(Font);
  DrawContent(&buffer, content, TPoint{content.Left, content.Top});
  // Must be undone before the BitBlt, whose source position of 0, 0 is in logical coordinates too.
  buffer.WriteWindowOrigin(org);
  PaintBufferStale = false;
  ::BitBlt(dc, content.Left, content.Top, content.Width(), content.Height(), PaintBuffer->GetCanvas()->GetHandle(), 0,
           0, SRCCOPY);
}

// ---------------------------------------------------------------- label

TuiCustomLabel::TuiCustomLabel(TComponent* AOwner, bool AInPlace, TuiCustomEditPropertiesClass APropertiesClass)
    : TuiCustomEdit(AOwner, AInPlace, APropertiesClass != nullptr ? APropertiesClass : GetPropertiesClass()) {
  FControlStyle.Exclude(csCaptureMouse);
  SetBounds(GetLeft(), GetTop(), 121, 21);
}

void TuiCustomLabel::SetFocusControl(TWinControl* Value) {
  if (Value == this || Value == FFocusControl) return;
  if (FFocusControl != nullptr) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  // Asks to be told when the control is destroyed; Notification then clears the pointer, so an
  // accelerator key cannot reach a dead control.
  if (FFocusControl != nullptr) FFocusControl->FreeNotification(this);
}

void TuiCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TuiCustomEdit::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TuiCustomLabel::SetValueCore(const TVariant& Value, bool FromUser) {
  TuiCustomEdit::SetValueCore(Value, FromUser);
  // SetText can lead back here through CM_TEXTCHANGED. The flag, also used in WndProc, breaks that
  // circle in both directions, and the scope guard clears it even if the call throws.
  if (!FCaptionSync) {
    FCaptionSync = true;
    TScopeExit reset([this] { FCaptionSync = false; });
    SetText(VarToStr(Value));
  }
  PutValueIntoInnerEdit(TVariant(GetText()));
}

void TuiCustomLabel::PutValueIntoInnerEdit(const TVariant& Value) {
  // A label's value goes straight into the view info's text.
  if (auto* vi = dynamic_cast<TuiCustomLabelViewInfo*>(ViewInfo())) vi->DisplayText = VarToStr(Value);
  UpdateMouseState(false);
  if (HandleAllocated() && IsAutoSizeActive()) AdjustInnerControlPosition();
}

void TuiCustomLabel::HandlePropertiesChange(TuiCustomEditProperties* AProperties) {
  TuiCustomEdit::HandlePropertiesChange(AProperties);
  // Auto-sizing and a visible line exclude each other: a line shown while auto-size is on is
  // handled here, and AutoSizeChanged hides the line when auto-size is on.
  if (ActiveProperties()->GetLineOptions()->GetVisible() && GetAutoSize()) ApplyAutoSize(false);
}

void TuiCustomLabel::AutoSizeChanged() {
  if (GetAutoSize()) ActiveProperties()->GetLineOptions()->SetVisible(false);
}

void TuiCustomLabel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      TuiCustomEdit::WndProc(Message);
      if (!FCaptionSync) {
        FCaptionSync = true;
        TScopeExit reset([this] { FCaptionSync = false; });
        SetEditValueByUser(TVariant(GetText()));
      }
      // Done even when the flag was set, so the painted text follows the caption whichever side
      // started the change.
      if (auto* vi = dynamic_cast<TuiCustomLabelViewInfo*>(ViewInfo())) vi->DisplayText = GetText();
      return;
    case CM_DIALOGCHAR:
      // The key is consumed only if the focus can really move; in every other case the message
      // goes on to the base class.
      if (FFocusControl != nullptr && GetEnabled() && ActiveProperties()->GetShowAccelChar() &&
          IsAccelOf(static_cast<char>(Message.WParam), GetText()) && FFocusControl->CanFocus()) {
        FFocusControl->SetFocus();
        Message.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TuiCustomEdit::WndProc(Message);
}

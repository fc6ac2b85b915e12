/*
 * Works out the state, colors, borders, button rectangles and sizes of an edit control, standing
 * alone or in place inside a host, and stores them in a view info object that paints later.
 * Initialize caches facts from the properties and must run before a layout. CalculateLayout goes
 * from mouse and focus state to border style, colors, buttons and finally the client area, with
 * later stages reading what earlier ones stored. Size requests without a view info run the same
 * layout on a huge rectangle to learn what the frame costs. Insets travel as TRect values whose
 * members are side widths, not corners.
 */
#include <algorithm>

#include <windows.h>
#include <vssym32.h>

#include "platform/rtl/Assert.h"
#include "gxPlatform.h"
#include "gxThemes.h"
#include "uiGeometry.h"
#include "uiContainerRoutines.h"
#include "uiEdit.h"
#include "uiEditUtils.h"
#include "uiEditViewInfo.h"

namespace {

// Right and bottom edge of the rectangle used when only sizes are wanted. CalculateLayout compares
// against it to recognize such a pass, so both places must use the same value.
constexpr Integer Unbounded = 2147483647;

// The conversion goes by number alone, so both enumerations must keep their values in the same
// order.
TuiContainerBorderStyle AsContainerStyle(TuiEditBorderStyle Style) {
  return static_cast<TuiContainerBorderStyle>(Style);
}

// ssDouble is dropped as well, so the second press of a double click still counts as a plain left
// press. With ssLeft and ssCtrl the rest is ssCtrl and the answer is false.
bool OnlyLeftHeld(TShiftState Shift) {
  TShiftState rest = Shift;
  rest.Exclude(ssLeft);
  rest.Exclude(ssDouble);
  return Shift.Contains(ssLeft) && rest == TShiftState{};
}

// Modifier keys in the set count as held too; only the double click mark is ignored.
bool NothingHeld(TShiftState Shift) {
  TShiftState rest = Shift;
  rest.Exclude(ssDouble);
  return rest == TShiftState{};
}

// The horizontal (or vertical) content margins of a theme part measured on
// a 100 by 100 rectangle.
TRect ThemeContentMargins(HTHEME Theme, Integer Part, Integer State) {
  const TRect outer{0, 0, 100, 100};
  TRect content = outer;
  // A missing theme or a failed query gives four zero margins, so callers need no error path of
  // their own.
  if (Theme == nullptr || FAILED(GetThemeBackgroundContentRect(Theme, nullptr, Part, State, outer, content)))
    return TRect{};
  // The result holds side widths: a content rectangle of 3, 3, 97, 97 becomes 3, 3, 3, 3.
  return TRect{content.Left, content.Top, outer.Right - content.Right, outer.Bottom - content.Bottom};
}

}  // namespace

TuiCustomEditViewData::TuiCustomEditViewData(TuiCustomEditProperties* AProperties, TuiCustomEditStyle* AStyle,
                                             bool AIsInplace)
    : IsInplace(AIsInplace), Properties(AProperties), Style(AStyle) {
  // Later methods dereference both pointers without a further test.
  ZDB_ASSERT(AProperties != nullptr && AStyle != nullptr);
}

TuiCustomEditViewData::~TuiCustomEditViewData() = default;

// ClearInplaceRect also sets Enabled to true, so a caller that wants a disabled view must set that
// after this call. The clDefault colors mean that none has been chosen yet.
void TuiCustomEditViewData::Initialize() {
  ClearInplaceRect();
  Color = clDefault;
  TextColor = clDefault;
  PrepareFromProperties();
}

TuiLookAndFeel* TuiCustomEditViewData::LookAndFeel() const { return Style->GetLookAndFeel(); }

TuiCustomEditStyle* TuiCustomEditViewData::BaseStyle() const {
  return static_cast<TuiCustomEditStyle*>(Style->NormalStyle());
}

// A null look and feel counts as not native.
bool TuiCustomEditViewData::IsNativeLook(TuiLookAndFeel* LookAndFeel) {
  return LookAndFeel != nullptr && CanUseTheme(LookAndFeel->GetNativeStyle(), dtkEdit);
}

// The values are side widths; the stand-alone editor gets 3 at the bottom instead of 1.
void TuiCustomEditViewData::GetTextMargins(TRect& R) { R = IsInplace ? TRect{1, 1, 1, 1} : TRect{1, 1, 1, 3}; }

// The tests run by precedence: disabled beats read-only, which beats focus, which beats hot. The
// result is only meaningful together with the theme part that PaintNativeFrame picks by the same
// system check.
Integer TuiCustomEditViewData::GetNativeEditState() {
  // The border part of newer systems (EPSN_*) has no read-only state.
  if (!Enabled) return IsWinVistaOrLater ? Integer(EPSN_DISABLED) : Integer(ETS_DISABLED);
  // Returning here keeps a focused or hot read-only editor from showing either state.
  if (Edit != nullptr && Edit->IsReadOnlyEffective()) return IsWinVistaOrLater ? Integer(EPSN_NORMAL) : Integer(ETS_READONLY);
  if (Focused) return IsWinVistaOrLater ? Integer(EPSN_FOCUSED) : Integer(ETS_FOCUSED);
  // Normal and hot are 1 and 2 in both the EPSN_* and the ETS_* numbering, so these two results
  // need no system check.
  if (ControlStateSet.Contains(cstHot)) return 2;
  return 1;
}

void TuiCustomEditViewData::PrepareFromProperties() {
  // Counts visible buttons only. CalculateButtons sizes its arrays from this number and walks the
  // definitions by their visibility, so this method must run again after a button is shown or
  // hidden.
  ButtonCount = Properties->GetButtons()->VisibleCount();
  NoOwnDisplayCheck = !Properties->HasOwnDisplayValueCheck(false);
  TuiEditAlignment* alignment = Properties->GetAlignment();
  HorzAlignment = alignment->GetHorz();
  VertAlignment = alignment->GetVert();
  // Must be set before InitInplaceRects, which adds the native height correction only when this
  // flag is on.
  NativeStyle = IsNativeLook(LookAndFeel());
  InitInplaceRects(InplaceLayout);
}

Integer TuiCustomEditViewData::InitInplaceRects(TuiInplaceLayout& Layout) {
  Layout.Rect = TRect{};
  GetTextMargins(Layout.Margins);
  Layout.Flags = 2;
  // Fills the horizontal margins up to 3 in total: margins of 1 and 1 leave 1 extra, and
  // GetFrameSize adds the three back together to get 3.
  Layout.HorzExtra = 3 - Layout.Margins.Left - Layout.Margins.Right;
  Layout.VertExtra = NativeStyle ? GetNativeHeightCorrection(Properties, IsInplace) : 0;
  return 2;
}

// Despite the narrow name this also turns Enabled back on.
void TuiCustomEditViewData::ClearInplaceRect() {
  InplaceContentRect = TRect{};
  Enabled = true;
}

void TuiCustomEditViewData::GetDisplayTextFor(const TVariant& Value, String& Text) {
  GetDisplayTextOf(Value, Text);
  // The handler runs last, on the text already built from the value.
  if (DisplayTextHandler) DisplayTextHandler(this, Text);
}

// Without an editor the answer is -1, which matches no visible index in ButtonStateFor.
Integer TuiCustomEditViewData::GetCapturedButton() { return Edit != nullptr ? Edit->GetCapturedButton() : -1; }

// Without an editor, focus decides whether the edit format applies.
bool TuiCustomEditViewData::UsesEditFormatNow() { return Edit != nullptr ? Edit->UsesEditFormat() : Focused; }

// Starts from the host's options and adds bits. Right after InitInplaceRects the rectangle is
// empty and Flags is 2, so neither 4 nor 16 is added.
Byte TuiCustomEditViewData::CollectPaintOptions() {
  Byte options = HostPaintOptions;
  if (!IsRectEmptyOrInverted(InplaceLayout.Rect)) options |= 4;
  if ((InplaceLayout.Flags & 1) != 0) options |= 16;
  return options;
}

TuiContainerStateFlags TuiCustomEditViewData::CalculateContainerState(const TPoint& P, Integer Button,
                                                                      TShiftState Shift) {
  // Disabled and designing each return at once, so neither can be combined with hot or focused.
  // Hot is added to normal or focused instead of replacing it, and callers must test the set with
  // Contains.
  if (!Enabled) return TuiContainerStateFlags{cstDisabled};
  if (IsDesigning) return TuiContainerStateFlags{cstNormal};
  TuiContainerStateFlags state = Focused ? TuiContainerStateFlags{cstFocused} : TuiContainerStateFlags{cstNormal};
  TRect hotArea;
  if (Edit != nullptr)
    Edit->GetInnerControlRect(hotArea);
  else
    hotArea = RectInflateSides(Bounds, InplaceContentRect.Left, InplaceContentRect.Top, InplaceContentRect.Right,
                               InplaceContentRect.Bottom);
  // With the capture in this window, a drag that began in the editor keeps the hot state while the
  // pointer is inside the area. Otherwise a held mouse button or modifier key prevents it.
  const bool captured = Edit != nullptr && Edit->HandleAllocated() && ::GetCapture() == Edit->GetHandle();
  if (RectContainsPoint(hotArea, P) && (NothingHeld(Shift) || captured)) state.Include(cstHot);
  return state;
}

// The ultra flat and Office 11 borders are measured and drawn as a single line; what sets them
// apart is the color from GetEditBorderColor. In place there is no border, whatever the style
// says.
TuiEditBorderStyle TuiCustomEditViewData::GetEditBorderStyle() {
  if (IsInplace) return ebsNone;
  TuiEditBorderStyle style = Style->GetEditBorderStyle();
  if (style == ebsUltraFlat || style == ebsOffice11) style = ebsSingle;
  return style;
}

TColor TuiCustomEditViewData::GetEditBorderColor() {
  const bool lit = ControlStateSet.Contains(cstFocused) || (ControlStateSet.Contains(cstHot) && Style->GetHotTrack());
  // Asks the style directly, because GetEditBorderStyle has already turned the two special borders
  // into ebsSingle and they could no longer be told apart here.
  const TuiEditBorderStyle style = Style->GetEditBorderStyle();
  if (style != ebsUltraFlat && style != ebsOffice11) return Style->GetBorderColor();
  // An enabled editor in the designer shows the selection color even without focus or pointer.
  if (lit || (IsDesigning && Enabled)) return GetSelectionColor(style == ebsOffice11);
  return clBtnShadow;
}

// Gives Width only to sides that have an edge: a width of 2 without bRight yields 2, 2, 0, 2.
void TuiCustomEditViewData::GetEdgesExtent(Integer Width, TRect& R) {
  const TuiBorders edges = Style->GetEdges();
  R = TRect{edges.Contains(bLeft) ? Width : 0, edges.Contains(bTop) ? Width : 0, edges.Contains(bRight) ? Width : 0,
            edges.Contains(bBottom) ? Width : 0};
}

namespace {
bool ShowsBorder(TuiCustomEditStyle* Style) { return Style->GetEditBorderStyle() != ebsNone || Style->GetTransparentBorder(); }
}  // namespace

// Gives the side widths between the outer bounds and the inside of the border. In place the host's
// InplaceContentRect is used as it is. The order of the tests matters: a transparent border
// reserves 2 pixels per side even where the border style is ebsNone.
void TuiCustomEditViewData::GetEditClientExtent(TRect& R) {
  if (IsInplace) {
    R = InplaceContentRect;
    return;
  }
  if (Style->GetTransparentBorder())
    R = TRect{2, 2, 2, 2};
  else if (!ShowsBorder(Style) || (NativeStyle && BaseStyle()->GetEditBorderStyle() == ebsNone))
    R = TRect{};
  else if (NativeStyle)
    R = TRect{2, 2, 2, 2};
  else
    GetEdgesExtent(GetContainerBorderWidth(AsContainerStyle(GetEditBorderStyle()), nullptr), R);
  // The shadow lies to the right and below, so border widths of 1, 1, 1, 1 become 1, 1, 4, 4.
  if (HasShadowNow()) {
    R.Right += 3;
    R.Bottom += 3;
  }
}

// Border width alone: unlike GetEditClientExtent it adds no shadow and does not look at the native
// style. A transparent border is measured as ebsThick.
void TuiCustomEditViewData::GetEditBorderExtent(TRect& R) {
  if (!ShowsBorder(Style) || (Style->GetEditBorderStyle() == ebsNone && !Style->GetTransparentBorder())) {
    R = TRect{};
    return;
  }
  const TuiEditBorderStyle style = Style->GetTransparentBorder() ? ebsThick : GetEditBorderStyle();
  GetEdgesExtent(GetContainerBorderWidth(AsContainerStyle(style), nullptr), R);
}

// Gives the inset within which buttons are placed. It differs from GetEditClientExtent only in the
// native case, where a bordered base style takes its margins from the theme and borderless ones
// get zero, or 2 per side with a transparent border.
void TuiCustomEditViewData::GetEditContentExtent(TuiCanvas* Canvas, TRect& R) {
  if (IsInplace) {
    R = InplaceContentRect;
  } else if (!NativeStyle) {
    GetEditClientExtent(R);
  } else if (!Style->GetTransparentBorder() && BaseStyle()->GetEditBorderStyle() == ebsNone) {
    R = TRect{};
  } else if (BaseStyle()->GetEditBorderStyle() != ebsNone) {
    R = ThemeContentMargins(GetThemeForKind(dtkEdit), 1, 1);
  } else {
    R = TRect{2, 2, 2, 2};
  }
}

// Adds scroll bars and buttons to the border widths, so it must run after CalculateButtons has set
// the button bounds.
void TuiCustomEditViewData::CalculateClientExtent(TuiCanvas* Canvas, TuiCustomEditViewInfo* ViewInfo, TRect& R) {
  GetEditClientExtent(R);
  if (Properties->GetButtonsLayout() != 0 && ViewInfo->ButtonCount() > 0) {
    TRect content;
    GetEditContentExtent(Canvas, content);
    R.Left = content.Left;
    R.Right = content.Right;
  }
  // Scroll bars add to the border width, whereas the buttons below take a maximum, because their
  // distance is measured from the outer edge and already includes the border.
  if (HorzScrollBar != nullptr && HorzScrollBar->GetVisible()) R.Bottom += HorzScrollBar->GetHeight();
  if (VertScrollBar != nullptr && VertScrollBar->GetVisible()) R.Right += VertScrollBar->GetWidth();
  // The button reaching furthest in decides. With bounds from 0 to 200 and a right button from 183
  // to 198, the right inset becomes 200 - 183 = 17.
  for (const auto& button : ViewInfo->Buttons) {
    if (button->LeftAlignment)
      R.Left = std::max(R.Left, button->Bounds.Right - Bounds.Left);
    else
      R.Right = std::max(R.Right, Bounds.Right - button->Bounds.Left);
  }
}

// A themed frame is drawn without a shadow, so none is reserved for it either.
bool TuiCustomEditViewData::HasShadowNow() { return Style->GetShadow() && !NativeStyle; }

void TuiCustomEditViewData::GetFrameSize(TSize& Size) {
  Size.cx = InplaceLayout.Margins.Left + InplaceLayout.Margins.Right + InplaceLayout.HorzExtra;
  Size.cy = InplaceLayout.Margins.Top + InplaceLayout.Margins.Bottom + InplaceLayout.VertExtra;
}

// An explicit button style wins. In place, or without both border and hot tracking, the look and
// feel decides; otherwise the buttons follow the border.
TuiEditButtonStyle TuiCustomEditViewData::ResolveButtonStyle() {
  const TuiEditButtonStyle style = Style->GetButtonStyle();
  if (style != btsDefault) return style;
  const TuiEditBorderStyle border = Style->GetEditBorderStyle();
  if (IsInplace || (border == ebsNone && !Style->GetHotTrack())) {
    switch (LookAndFeel()->GetKind()) {
      case lfFlat: return btsFlat;
      case lfUltraFlat: return btsUltraFlat;
      case lfOffice11: return btsOffice11;
      default: return bts3D;
    }
  }
  switch (border) {
    // Reached only for a stand-alone borderless editor with hot tracking, since the block above
    // returns for the other borderless ones.
    case ebsNone: return btsSimple;
    case ebsSingle: return btsHotFlat;
    case ebsFlat: return btsFlat;
    case ebsUltraFlat: return btsUltraFlat;
    case ebsOffice11: return btsOffice11;
    default: return bts3D;  // ebsThick, ebs3D
  }
}

// ---------------------------------------------------------------- layout pass

void TuiCustomEditViewData::CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P, Integer Button,
                                            TShiftState Shift, TuiCustomEditViewInfo* ViewInfo, bool IsMouseEvent) {
  // Taken before statePass overwrites the border style that the view info kept from the previous
  // layout.
  const Integer oldWidth = GetBorderWidthOf(AsContainerStyle(ViewInfo->EditBorderStyle));
  // Without an editor the hot area comes from the bounds of this pass.
  Bounds = ABounds;
  // The steps build on each other: the state set gives IsSelected, which gives HotTrackState.
  // Style is exchanged for the editor's active style after that, so the border style already comes
  // from the new Style.
  auto statePass = [&] {
    ControlStateSet = CalculateContainerState(P, Button, Shift);
    IsSelected = ControlStateSet.Contains(cstFocused) || ControlStateSet.Contains(cstHot);
    ViewInfo->StateFlags = ControlStateSet;
    if (IsDesigning || !Style->GetHotTrack() || IsInplace)
      ViewInfo->HotTrackState = 0;
    else
      ViewInfo->HotTrackState = IsSelected ? 2 : 1;
    if (Edit != nullptr) Style = static_cast<TuiCustomEditStyle*>(Edit->GetActiveStyle());
    ViewInfo->EditBorderStyle = (!IsInplace && NativeStyle) ? BaseStyle()->GetEditBorderStyle() : GetEditBorderStyle();
  };
  statePass();
  // When the border became thinner, say from 2 to 1, the state is worked out again, now with the
  // Style that the first run selected. A border that grows or stays the same needs one run.
  if (!IsInplace && !NativeStyle && GetBorderWidthOf(AsContainerStyle(ViewInfo->EditBorderStyle)) < oldWidth)
    statePass();

  ViewInfo->DrawnBorderStyle = AsContainerStyle(ViewInfo->EditBorderStyle);
  ViewInfo->PropertiesRef = Properties;
  ViewInfo->OuterBounds = ABounds;
  Bounds = ABounds;
  // An in-place pass on the Unbounded rectangle must not stretch the buttons, or they would share
  // out nearly the whole integer range as spare width.
  ButtonsFillWidth = IsInplace ? ABounds.Right != Unbounded && Properties->GetButtonsLayout() != 0
                               : Properties->GetButtonsLayout() == 1;
  ViewInfo->ExtendedPainter = nullptr;

  ViewInfo->Enabled = Enabled;
  ViewInfo->Focused = Focused;
  ViewInfo->PaintsBackground = Edit != nullptr && Edit->NeedsEraseBackground();
  ViewInfo->InnerEditVisible = InnerEdit != nullptr && InnerEdit->GetControl()->GetVisible();
  ViewInfo->PaintingCopy = Edit != nullptr && Edit->IsPaintingCopy();
  ViewInfo->IsContainerInner = false;
  ViewInfo->IsDesigning = IsDesigning;
  ViewInfo->IsInplace = IsInplace;
  ViewInfo->DrawOptionSet = CollectPaintOptions();
  ViewInfo->BorderEdges = Style->GetEdges();
  ViewInfo->Font = Style->GetFont();
  ViewInfo->ShadowOn = !IsInplace && HasShadowNow();
  ViewInfo->WindowHandle = WindowHandle;

  ViewInfo->UseNativeStyle = NativeStyle;
  ViewInfo->ThemeState = NativeStyle ? GetNativeEditState() : 0;
  GetEditClientExtent(ViewInfo->BorderExtent);
  // InnerRect is the area inside the border with buttons and scroll bars still in it; ClientArea,
  // set further down, leaves them out.
  ViewInfo->InnerRect = RectContent(ABounds, ViewInfo->BorderExtent);
  ViewInfo->ContentRect = ViewInfo->InnerRect;
  // The four side widths can look like an empty rectangle: 2, 2, 2, 2 has no area. The comparison
  // with zero catches this, so one non-zero side is enough.
  ViewInfo->HasInplaceContentRect = !IsRectEmptyOrInverted(InplaceContentRect) || InplaceContentRect != TRect{};
  if (!IsInplace) ViewInfo->FrameColor = GetEditBorderColor();
  TColor color = clDefault;
  TColor textColor = clDefault;
  // An answer of clDefault means that the editor has no wish, and the style or theme fills it in
  // below.
  ViewInfo->GetEditPainterColors(color, textColor);
  if (textColor == clDefault) textColor = Style->GetTextColor();
  // This replaces a background color the editor may just have supplied.
  if (Edit != nullptr && Edit->UsesParentColorByDefault()) color = Style->GetColor();
  if (color == clDefault) {
    COLORREF themed = 0;
    // The background part numbers its states on its own (EBS_*).
    const Integer fillPart = IsWinVistaOrLater ? EP_BACKGROUND : EP_EDITTEXT;
    const Integer fillState = IsWinVistaOrLater ? Integer(EBS_DISABLED) : Integer(ETS_DISABLED);
    // The theme's disabled fill applies only if no color was assigned to the style. If the theme
    // query fails, the style color is used after all.
    if (!Enabled && NativeStyle && !Style->IsStyleValueAssigned(svColor) &&
        SUCCEEDED(GetThemeColor(GetThemeForKind(dtkEdit), fillPart, fillState, TMT_FILLCOLOR, themed)))
      color = static_cast<TColor>(themed);
    else
      color = Style->GetColor();
  }
  ViewInfo->TextColor = textColor;
  // Must come before CalculateButtons, which copies BackColor into the buttons as their backdrop.
  ViewInfo->AssignBackgroundColor(color);

  CalculateButtons(Canvas, ABounds, IsMouseEvent, ViewInfo, Shift, Button, P);

  TRect client;
  CalculateClientExtent(Canvas, ViewInfo, client);
  ViewInfo->ClientArea = RectContent(ABounds, client);
  ViewInfo->InnerEditRect = InnerEdit != nullptr ? InnerEdit->GetControl()->GetBoundsRect() : ViewInfo->ClientArea;

  TuiEditPopupBorderStyle popup = Style->GetPopupBorderStyle();
  // Without an editor a default popup border stays epbsDefault.
  if (popup == epbsDefault && Edit != nullptr) {
    auto byKind = [](TuiLookAndFeelKind Kind) {
      switch (Kind) {
        case lfFlat: return epbsFlat;
        case lfStandard: return epbsFrame3D;
        default: return epbsSingle;
      }
    };
    if (IsInplace) {
      popup = byKind(LookAndFeel()->GetKind());
    } else if (ViewInfo->EditBorderStyle != ebsNone || ViewInfo->ButtonCount() == 0) {
      popup = (ViewInfo->EditBorderStyle == ebsNone || ViewInfo->EditBorderStyle == ebsFlat) ? epbsFlat : epbsSingle;
    } else {
      // A borderless editor with buttons follows its first button: bts3D leads to epbsFrame3D,
      // btsUltraFlat to epbsSingle and btsHotFlat to epbsFlat.
      switch (ViewInfo->ButtonAt(0)->Style) {
        case btsDefault:
        case bts3D: popup = byKind(lfStandard); break;
        case btsUltraFlat: popup = byKind(lfUltraFlat); break;
        case btsOffice11: popup = byKind(lfOffice11); break;
        default: popup = byKind(lfFlat); break;
      }
    }
  }
  ViewInfo->PopupBorderStyle = popup;
}

// ---------------------------------------------------------------- buttons

Integer TuiCustomEditViewData::CalculateButtonWidth(TuiCanvas* Canvas, TuiEditButtonViewInfo* Button) {
  // Total left and right margin when no theme supplies one.
  Integer margins = 4;
  if (Button->UseTheme) {
    HTHEME theme = GetThemeForKind(Button->IsComboButton ? dtkComboBox : dtkButton);
    // Clearing the flag here makes CalculateNativeInfo and the painting treat the button as
    // unthemed.
    Button->UseTheme = theme != nullptr;
    if (theme != nullptr) {
      const TRect m = ThemeContentMargins(theme, 1, 1);
      margins = m.Left + m.Right;
    }
  }
  // A fixed width is honored, but not below the margins.
  if (Button->Width >= 1) return std::max(Button->Width, margins);
  if (Button->Kind == bkGlyph && HasGlyphImage(Button->Glyph)) return Button->Glyph->GetWidth() + margins;
  const Integer arrow = ::GetSystemMetrics(SM_CYHSCROLL);
  // With an arrow width of 17, margins of 4 and a caption of 30 pixels, the result is the larger
  // of 17 and 4 + 30 + 3, that is 37.
  if (Button->Kind == bkText) return std::max(arrow, margins + Canvas->MeasureTextWidth(Button->ShownCaption) + 3);
  return arrow;
}

// Copies the definition into the view's button and then cuts its rectangle out of R. The caller
// must have set Index and Style already.
void TuiCustomEditViewData::FillButtonViewInfo(TuiCanvas* Canvas, TuiCustomEditViewInfo* ViewInfo, TRect& R,
                                               Integer VisibleIndex, TuiEditButton* Definition) {
  TuiEditButtonViewInfo* b = ViewInfo->ButtonAt(VisibleIndex);
  // Only a lone drop-down button is treated as a combo button; with a second visible button it
  // becomes an ordinary one.
  b->IsComboButton = ButtonCount == 1 && Definition->GetKind() == bkDown;
  b->Kind = Definition->GetKind();
  if (b->Kind == bkText) {
    b->Caption = Definition->GetCaption();
    b->TextColor = Definition->GetTextColor();
    b->ShownCaption = Definition->GetShownCaption();
  }
  b->ContentAlignment = Definition->GetContentAlignment();
  b->Default = Definition->GetDefault();
  b->Glyph = Definition->PeekGlyph();
  b->PaintsBackground = ViewInfo->PaintsBackground;
  b->GradientButtons = Style->GetGradientButtons();
  b->Hint = Definition->GetHint();
  b->IsInplace = IsInplace;
  b->LeftAlignment = Definition->GetLeftAlignment();
  b->LeftEdge = false;
  b->RightEdge = false;
  b->UseTheme = ViewInfo->UseNativeStyle;
  b->Stretchable = Definition->GetStretchable();
  b->Width = Definition->GetWidth();
  // The handler is asked only when the definition gives no width. A width still below 1 makes
  // CalculateButtonWidth measure the content.
  if (b->Width == 0 && DefaultButtonWidthHandler) DefaultButtonWidthHandler(this, b->Index, b->Width);
  const TuiEditButtonTransparency transparency = Style->GetButtonTransparency();
  b->Transparent = transparency == ebtAlways || (transparency == ebtInactive && !IsSelected);
  b->BackdropColor = ViewInfo->BackColor;
  // Comes last because the width depends on the kind, glyph, caption, theme flag and width set
  // above.
  CalculateButtonBounds(Canvas, ViewInfo, R, VisibleIndex);
}

// Takes the button's width off one end of R. With R from 2 to 30 and two right buttons of 17, the
// first gets 13 to 30. The second gets Bounds from -4 to 13 but VisibleBounds from 2 to 13, and R
// is then empty.
void TuiCustomEditViewData::CalculateButtonBounds(TuiCanvas* Canvas, TuiCustomEditViewInfo* ViewInfo, TRect& R,
                                                  Integer VisibleIndex) {
  TuiEditButtonViewInfo* b = ViewInfo->ButtonAt(VisibleIndex);
  // A button with no room left gets empty rectangles and is not recorded as a first or last
  // button.
  if (IsRectEmptyOrInverted(R)) {
    b->Bounds = TRect{};
    b->VisibleBounds = TRect{};
    return;
  }
  const Integer w = CalculateButtonWidth(Canvas, b);
  const Integer a = std::min(w, R.Width());
  if (b->LeftAlignment) {
    b->Bounds = TRect{R.Left, R.Top, R.Left + w, R.Bottom};
    b->VisibleBounds = TRect{R.Left, R.Top, R.Left + a, R.Bottom};
    R.Left += a;
    if (FirstLeftButton == -1) FirstLeftButton = VisibleIndex;
    LastLeftButton = VisibleIndex;
  } else {
    b->Bounds = TRect{R.Right - w, R.Top, R.Right, R.Bottom};
    b->VisibleBounds = TRect{R.Right - a, R.Top, R.Right, R.Bottom};
    R.Right -= a;
    if (FirstRightButton == -1) FirstRightButton = VisibleIndex;
    LastRightButton = VisibleIndex;
  }
}

// Shares the unused width among the stretchable buttons, or among all of them if none is
// stretchable, in proportion to their present widths. FullWidth is the room before any button was
// placed and Spare what remained afterwards.
void TuiCustomEditViewData::DistributeButtonsWidth(TuiCustomEditViewInfo* ViewInfo, Integer FullWidth,
                                                   Integer Spare) {
  if (!ButtonsFillWidth || Spare <= 0) return;
  const Integer count = ViewInfo->ButtonCount();
  Integer n = 0;
  Integer s = 0;
  for (Integer i = 0; i < count; ++i)
    if (ViewInfo->ButtonAt(i)->Stretchable) {
      ++n;
      s += ViewInfo->ButtonAt(i)->Bounds.Width();
    }
  const bool all = n == 0;
  if (all) {
    n = count;
    s = FullWidth - Spare;
  }
  // Prevents a division by zero when the buttons have no width.
  if (n == 0 || s <= 0) return;
  Integer left = Spare;
  Integer processed = 0;
  for (Integer i = count - 1; i >= 0; --i) {
    TuiEditButtonViewInfo* b = ViewInfo->ButtonAt(i);
    if (!all && !b->Stretchable) continue;
    ++processed;
    // The last button handled takes the remainder, so rounding loses no pixel. Widths of 20 and 30
    // with 25 to spare: the second gets 25 * 30 / 50 = 15, the first the remaining 10.
    const Integer extra = processed == n ? left : Spare * b->Bounds.Width() / s;
    left -= extra;
    if (b->LeftAlignment) {
      b->Bounds.Right += extra;
      for (Integer j = 0; j < count; ++j) {
        TuiEditButtonViewInfo* o = ViewInfo->ButtonAt(j);
        // Bounds.Right - extra is the edge before widening, so exactly the left buttons lying
        // further in move along. The right-aligned branch mirrors this.
        if (o != b && o->LeftAlignment && o->Bounds.Left >= b->Bounds.Right - extra)
          o->Bounds = RectOffset(o->Bounds, extra, 0);
      }
    } else {
      b->Bounds.Left -= extra;
      for (Integer j = 0; j < count; ++j) {
        TuiEditButtonViewInfo* o = ViewInfo->ButtonAt(j);
        if (o != b && !o->LeftAlignment && o->Bounds.Right <= b->Bounds.Left + extra)
          o->Bounds = RectOffset(o->Bounds, -extra, 0);
      }
    }
  }
  // Spare above zero means that no button was cut off, so the visible part is the whole button.
  for (Integer i = 0; i < count; ++i) ViewInfo->ButtonAt(i)->VisibleBounds = ViewInfo->ButtonAt(i)->Bounds;
}

// Finds the new state by precedence and on the way records MouseIsDown, HotButton and PressedIndex
// in the view info, which CalculateButtons resets beforehand. PressedBefore is -1 unless the pass
// comes from a mouse event.
TuiEditButtonState TuiCustomEditViewData::ButtonStateFor(TuiCustomEditViewInfo* ViewInfo, Integer VisibleIndex,
                                                         Integer PressedBefore, TuiEditButtonState PreviousState,
                                                         Integer Button, TShiftState Shift, const TPoint& P) {
  TuiEditButtonViewInfo* b = ViewInfo->ButtonAt(VisibleIndex);
  TuiEditButton* definition = Properties->GetButtons()->GetButton(b->Index);
  if (!Enabled || !definition->GetEnabled()) return ebsDisabled;
  const bool down = IsButtonDown(ViewInfo, VisibleIndex);
  // A button that counts as down stays pressed even in the designer or with the pointer elsewhere.
  if (!down && (IsDesigning || !RectContainsPoint(b->VisibleBounds, P))) return ebsNormal;
  // Covers dragging back, with the left button held, onto the button that owns the capture: its
  // last state was normal, yet it may become pressed again.
  const bool resume = Button == cebNone && Shift.Contains(ssLeft) && PreviousState == ebsNormal &&
                      GetCapturedButton() == VisibleIndex;
  const bool leftOnly = Button == cebLeft && OnlyLeftHeld(Shift);
  const bool keep = PreviousState == ebsPressed && Shift.Contains(ssLeft);
  if (down || leftOnly || keep || resume) ViewInfo->MouseIsDown = true;
  if (!down && NothingHeld(Shift) && !resume) {
    ViewInfo->HotButton = VisibleIndex;
    return ebsHot;
  }
  // Pressing button 0 and dragging onto button 1 leaves button 1 normal: no new left press
  // arrives, PressedBefore is 0, and the capture belongs to button 0.
  const bool pressed = down || (resume && CanPressButton(ViewInfo, VisibleIndex)) ||
                       (OnlyLeftHeld(Shift) && ((Button == cebLeft && CanPressButton(ViewInfo, VisibleIndex)) ||
                                                PressedBefore == VisibleIndex)) ||
                       keep;
  if (!pressed) return ebsNormal;
  ViewInfo->PressedIndex = VisibleIndex;
  return ebsPressed;
}

void TuiCustomEditViewData::CalculateButtons(TuiCanvas* Canvas, const TRect& ABounds, bool IsMouseEvent,
                                             TuiCustomEditViewInfo* ViewInfo, TShiftState Shift, Integer Button,
                                             const TPoint& P) {
  const TuiEditButtonTransparency transparency = Style->GetButtonTransparency();
  const bool active = ControlStateSet.Contains(cstFocused);
  const bool hot = ControlStateSet.Contains(cstHot);
  // ebtHideInactive needs focus to show the buttons; for ebtHideUnselected the hot state is
  // enough.
  if (ButtonCount == 0 || (!active && transparency == ebtHideInactive) ||
      (!active && !hot && transparency == ebtHideUnselected)) {
    ViewInfo->SetButtonCount(0);
    return;
  }
  // The states of the previous pass decide the transitions of this one.
  std::vector<TuiEditButtonState> previous(ButtonCount, ebsNormal);
  // Copied before SetButtonCount can drop entries; buttons that are new in this pass start as
  // ebsNormal.
  for (Integer i = 0; i < std::min(ButtonCount, ViewInfo->ButtonCount()); ++i) previous[i] = ViewInfo->ButtonAt(i)->State;
  ViewInfo->SetButtonCount(ButtonCount);
  ViewInfo->MouseIsDown = false;
  const Integer pressedBefore = IsMouseEvent ? ViewInfo->PressedIndex : -1;
  ViewInfo->PressedIndex = -1;
  ViewInfo->HotButton = -1;
  FirstLeftButton = LastLeftButton = FirstRightButton = LastRightButton = -1;

  TRect r = ABounds;
  TuiEditButtons* definitions = Properties->GetButtons();
  bool firstIsCombo = false;
  // Each visible definition overwrites the flag, so the one with the lowest index decides.
  for (Integer i = definitions->GetCount() - 1; i >= 0; --i)
    if (definitions->GetButton(i)->GetVisible()) firstIsCombo = ButtonCount == 1 && definitions->GetButton(i)->GetKind() == bkDown;
  // On Vista and later, a native stand-alone combo button covers the full bounds including the
  // border; other buttons stay inside the content inset.
  if (!(!IsInplace && NativeStyle && IsWinVistaOrLater && firstIsCombo)) {
    TRect content;
    GetEditContentExtent(Canvas, content);
    r = RectContent(r, content);
  }
  const Integer widthBefore = r.Width();
  bool fontSet = false;
  Integer visible = ButtonCount;
  const TuiEditButtonStyle buttonStyle = ResolveButtonStyle();
  // Runs from the last definition to the first, so the last right-aligned one ends up outermost.
  // The visible index counts down alongside: with A, hidden B and C, C gets 1 and A gets 0, while
  // Index keeps the position among the definitions.
  for (Integer i = definitions->GetCount() - 1; i >= 0; --i) {
    TuiEditButton* definition = definitions->GetButton(i);
    if (!definition->GetVisible()) continue;
    --visible;
    // Caption widths are measured on this canvas, so the font must be set before the first text
    // button; once is enough.
    if (definition->GetKind() == bkText && !fontSet) {
      Canvas->SetFont(Style->GetFont());
      fontSet = true;
    }
    TuiEditButtonViewInfo* b = ViewInfo->ButtonAt(visible);
    b->Index = i;
    b->Style = buttonStyle;
    FillButtonViewInfo(Canvas, ViewInfo, r, visible, definition);
  }
  DistributeButtonsWidth(ViewInfo, widthBefore, r.Width());

  // States need the final rectangles for the hit test, so this loop follows the width
  // distribution.
  for (Integer i = 0; i < ButtonCount; ++i) {
    TuiEditButtonViewInfo* b = ViewInfo->ButtonAt(i);
    TuiEditButtonState state = ButtonStateFor(ViewInfo, i, pressedBefore, previous[i], Button, Shift, P);
    // The handler can change the state before the theme state is derived from it.
    if (ViewInfo->GetButtonStateHandler) ViewInfo->GetButtonStateHandler(state);
    b->State = state;
    CalculateNativeInfo(b);
  }

  const bool hasLeft = FirstLeftButton != -1;
  const bool hasRight = FirstRightButton != -1;
  if (hasLeft) {
    ViewInfo->ButtonAt(FirstLeftButton)->LeftEdge = true;
    // The side facing the text counts as an edge, unless filled width makes the left and right
    // groups meet there.
    if (!(ButtonsFillWidth && hasRight)) ViewInfo->ButtonAt(LastLeftButton)->RightEdge = true;
  }
  if (hasRight) {
    if (!(ButtonsFillWidth && hasLeft)) ViewInfo->ButtonAt(LastRightButton)->LeftEdge = true;
    ViewInfo->ButtonAt(FirstRightButton)->RightEdge = true;
  }
  // Comes after CalculateNativeInfo, which still needs the real alignment. From here on
  // CalculateClientExtent measures every button from the right, so the leftmost one decides the
  // inset and little or no text area remains.
  if (ButtonsFillWidth)
    for (auto& b : ViewInfo->Buttons) b->LeftAlignment = false;
}

void TuiCustomEditViewData::CalculateNativeInfo(TuiEditButtonViewInfo* Button) {
  // Zero tells PaintButtonFrame to draw the button without a theme.
  Button->ThemePart = 0;
  if (Button->UseTheme) {
    HTHEME theme = GetThemeForKind(Button->IsComboButton ? dtkComboBox : dtkButton);
    if (theme != nullptr) {
      if (Button->IsComboButton && !IsInplace && IsWinVistaOrLater)
        Button->ThemePart = Button->LeftAlignment ? 7 : 6;
      else
        Button->ThemePart = 1;
      Button->ThemeState = EditButtonThemeState(Button->State);
      Button->PartiallyTransparent =
          IsThemeBackgroundPartiallyTransparent(theme, Button->ThemePart, Button->ThemeState) != FALSE;
      return;
    }
  }
  Button->PartiallyTransparent = false;
  Button->ThemeState = 0;
}

// ---------------------------------------------------------------- sizes

void TuiCustomEditViewData::CalculateEditSize(TuiCanvas* Canvas, bool AIsInplace,
                                              const TuiEditSizeProperties& SizeProperties, TSize& MinContentSize,
                                              TuiCustomEditViewInfo* ViewInfo, TSize& FrameSize) {
  // The frame is whatever the client area does not get: border, shadow, buttons and scroll bars.
  // On the Unbounded rectangle the huge edges cancel out in the subtraction.
  FrameSize.cx = ViewInfo->OuterBounds.Width() - ViewInfo->ClientArea.Width();
  FrameSize.cy = ViewInfo->OuterBounds.Height() - ViewInfo->ClientArea.Height();
  Integer tallest = 0;
  bool any = false;
  for (const auto& b : ViewInfo->Buttons) {
    any = true;
    if (b->Kind == bkGlyph && HasGlyphImage(b->Glyph))
      tallest = std::max(tallest, b->Glyph->GetHeight());
    else if (AIsInplace && b->Kind == bkText) {
      Canvas->SetFont(Style->GetFont());
      tallest = std::max(tallest, Canvas->MeasureTextHeight(b->ShownCaption));
    }
  }
  MinContentSize = TSize{0, 0};
  if (!any) return;
  TRect content;
  GetEditContentExtent(Canvas, content);
  Integer cy = tallest + content.Top + content.Bottom + GetButtonVertFrame(Canvas, ResolveButtonStyle(), NativeStyle);
  // Only the height not already covered by the frame counts: 16 of glyph, insets of 2 and 2 and a
  // button frame of 4 make 24, and a frame of 4 leaves 20.
  MinContentSize.cy = std::max(0, cy - FrameSize.cy);
}

void TuiCustomEditViewData::CalculateEditorFrameSize(TuiCanvas* Canvas, const TuiEditSizeProperties& SizeProperties,
                                                     TuiCustomEditViewInfo* ViewInfo, TSize& MinContentSize,
                                                     TSize& FrameSize) {
  std::unique_ptr<TuiCustomEditViewInfo> temporary;
  if (ViewInfo == nullptr) {
    temporary.reset(static_cast<TuiCustomEditViewInfo*>(Properties->GetPaintInfoClass()()));
    temporary->Edit = Edit;
    // Besides the temporary view info, this overwrites Bounds, the state set and possibly Style in
    // this object, so a real layout must follow before those are relied on. The point -1, -1 lies
    // outside the rectangle.
    CalculateLayout(Canvas, TRect{0, 0, Unbounded, Unbounded}, TPoint{-1, -1}, cebNone, TShiftState{},
                    temporary.get(), false);
    ViewInfo = temporary.get();
  }
  CalculateEditSize(Canvas, IsInplace, SizeProperties, MinContentSize, ViewInfo, FrameSize);
}

void TuiCustomEditViewData::GetContentSizeForLayout(TuiCanvas* Canvas, const TVariant& Value, TSize& Size,
                                                    const TuiEditSizeProperties& SizeProperties) {
  // In the other button layouts the value does not matter: the width is 0 and the height is one
  // line of text plus the button frame.
  if (Properties->GetButtonsLayout() == 0) return GetContentSize(Canvas, Value, Size, SizeProperties);
  Canvas->SetFont(Style->GetFont());
  Size.cx = 0;
  Size.cy = GetButtonVertFrame(Canvas, ResolveButtonStyle(), NativeStyle) + Canvas->MeasureTextHeight("Zg");
}

void TuiCustomEditViewData::GetEditSize(TuiCanvas* Canvas, const TVariant& Value, TSize& Size,
                                        TuiCustomEditViewInfo* ViewInfo, const TuiEditSizeProperties& SizeProperties) {
  TSize frame{0, 0};
  TSize minContent{0, 0};
  CalculateEditorFrameSize(Canvas, SizeProperties, ViewInfo, minContent, frame);
  TuiEditSizeProperties contentProperties = SizeProperties;
  bool tooNarrow = false;
  if (SizeProperties.Width >= 0) {
    contentProperties.Width = SizeProperties.Width - frame.cx;
    // If the frame alone is wider than the request, the content gets 0 and the requested width is
    // returned unchanged: 10 wanted with a frame of 25 stays 10.
    if (contentProperties.Width < 0) {
      contentProperties.Width = 0;
      tooNarrow = true;
    }
  }
  TSize content{0, 0};
  GetContentSizeForLayout(Canvas, Value, content, contentProperties);
  content.cx = std::max(content.cx, minContent.cx);
  content.cy = std::max(content.cy, minContent.cy);
  Size.cx = tooNarrow ? SizeProperties.Width : frame.cx + content.cx;
  Size.cy = frame.cy + content.cy;
  if (!IsInplace && Edit != nullptr) {
    // Constraints come last so that they bind the final size, and only for a stand-alone editor.
    Edit->GetConstraints()->Apply(Size.cx, Size.cy);
  }
}

// ---------------------------------------------------------------- properties

TuiCustomEditViewDataClass TuiCustomEditProperties::GetViewDataClass() {
  return [](TuiCustomEditProperties* Properties, TuiCustomEditStyle* Style, bool IsInplace) {
    return new TuiCustomEditViewData(Properties, Style, IsInplace);
  };
}

TuiContainerViewInfoClass TuiCustomEditProperties::GetPaintInfoClass() {
  // CalculateEditorFrameSize casts the created object to TuiCustomEditViewInfo, so a replacement
  // must derive from that class.
  return []() -> TuiContainerViewInfo* { return new TuiCustomEditViewInfo(); };
}

// CreationFlag is set before Initialize, so it is already in place while the object prepares
// itself. The new object is not kept here; the caller has to release it.
TuiCustomEditViewData* TuiCustomEditProperties::CreateViewData(TuiCustomEditStyle* Style, bool IsInplace, bool Flag) {
  TuiCustomEditViewData* data = GetViewDataClass()(this, Style, IsInplace);
  data->CreationFlag = Flag;
  data->Initialize();
  return data;
}

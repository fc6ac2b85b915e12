/*
 * Implements a window control that draws its own border and background around one optional inner
 * control. Mouse, focus, style and size events converge on ApplyMouseState, which recalculates the
 * view info under a lock, then places and styles the inner control, updates the window region and
 * requests a repaint. The state flags in the view info pick the active style, and painting reads
 * that same view info. Colours and fonts travel both ways between control and style, with
 * FInternalChange marking the changes that must not be written back. The inner control's native
 * scroll bars are mirrored by bars of the container's own.
 */
#include "uiContainer.h"

#include <vssym32.h>

#include "Application.h"
#include "platform/rtl/ScopeExit.h"
#include "gxOffice11.h"
#include "gxPlatform.h"
#include "gxThemes.h"
#include "uiGeometry.h"
#include "uiOffice11Painter.h"
#include "uiScrollBar.h"
#include "uiStandardPainters.h"
#include "uiThemedPainter.h"
#include "uiUltraFlatPainter.h"

namespace {

// The container draws through the painters of every kind: their units are
// part of any program that has a container.
void usePainterUnits() {
  // The static initializer runs on the first call and never again, so each further container pays
  // just for a flag test.
  static const bool done = [] {
    InitializeStandardPaintersUnit();
    InitializeUltraFlatPainterUnit();
    InitializeOffice11PainterUnit();
    InitializeThemedPainterUnit();
    return true;
  }();
  (void)done;
}

TuiContainerViewInfo* createContainerViewInfo() { return new TuiContainerViewInfo; }

// Compares name, height, style, colour and charset. A font that differs in some other attribute
// counts as the same and is not assigned again by the callers.
bool sameFont(TFont* A, TFont* B) {
  return A->GetName() == B->GetName() && A->GetHeight() == B->GetHeight() && A->GetStyle() == B->GetStyle() &&
         A->GetColor() == B->GetColor() && A->GetCharset() == B->GetCharset();
}

Integer buttonCode(TMouseButton Button) {
  switch (Button) {
    case mbLeft: return 1;
    case mbRight: return 2;
    case mbMiddle: return 3;
  }
  // Zero stands for no button, the same value MouseMove and UpdateMouseState pass.
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- construction

TuiContainer::TuiContainer(TComponent* AOwner) : TuiControl(AOwner) {
  usePainterUnits();
  // While this is set, CanUpdateMouseState is false, HandleStyleChange returns at once and
  // AlignControls leaves single children alone, so nothing reacts to a half-built container.
  FCreating = true;
  FSizeGrip.Visible = false;
  FStateStyles.reset(GetStyleSetClass()(this, GetStyleClass()));
  FStateStyles->SetChangeHandler([this](TObject* Sender) {
    HandleStyleChange(dynamic_cast<TuiContainerStyle*>(Sender));
  });
  FCachedState = TuiContainerStateFlags{cstNormal};
  FActiveStyle = Style();
  FViewInfo.reset(GetPaintInfoClass()());
  FControlStyle.Include(csCaptureMouse);
  FControlStyle.Include(csSetCaption);
  SetTabStop(true);
  // The parent's colour is used just when the class wants it, the container is not in-place and
  // the style brings no colour of its own.
  const bool parentColor = UsesParentColorByDefault() && !IsInplace() && !Style()->IsStyleValueAssigned(svColor);
  SetParentColor(parentColor);
  if (!GetParentColor()) {
    // With the flag set, HandleColorChange does not write clWindow into the style, so the default
    // colour does not pass for one chosen by the user.
    FInternalChange = true;
    SetColor(clWindow);
    FInternalChange = false;
  }
  AfterCreate();
  FCreating = false;
}

void TuiContainer::RebuildCompanions() {
  // The active style pointer refers to the set about to be replaced, so it is cleared first and
  // taken from the new set afterwards. The cached state is reset along with it, because
  // GetActiveStyle looks up a style again when the view info's flags differ from that cache.
  FActiveStyle = nullptr;
  FStateStyles.reset(GetStyleSetClass()(this, GetStyleClass()));
  FStateStyles->SetChangeHandler([this](TObject* Sender) {
    HandleStyleChange(dynamic_cast<TuiContainerStyle*>(Sender));
  });
  FActiveStyle = Style();
  FCachedState = TuiContainerStateFlags{cstNormal};
  FViewInfo.reset(GetPaintInfoClass()());
}

TuiContainer::~TuiContainer() {
  // From here on the inner control leaves the container alone.
  Destroying();
  ::StopMouseTracking(GetTrackingCaller());
  // The view info goes before the styles, and the change handler is removed before the set is
  // destroyed, so the teardown cannot call back into HandleStyleChange. The inner control is not
  // deleted here; the container just gives up its notification and its pointer.
  FViewInfo.reset();
  if (FStateStyles) FStateStyles->SetChangeHandler(nullptr);
  FActiveStyle = nullptr;
  FStateStyles.reset();
  if (FInnerControl) FInnerControl->RemoveFreeNotification(this);
  FInnerControl = nullptr;
}

// The class is represented by a factory function; each call yields a new object, which the caller
// puts into FViewInfo.
TuiContainerViewInfoClass TuiContainer::GetPaintInfoClass() { return &createContainerViewInfo; }

TWinControl* TuiContainer::GetActiveControl() { return FInnerControl ? FInnerControl : this; }

// HandleStyleChange ignores changes while the component is loading, so the position, colour and
// font that follow from the loaded style are applied here in one go.
void TuiContainer::Loaded() {
  TuiControl::Loaded();
  AdjustInnerControlPosition();
  HandleStyleChange(Style());
}

// Drops the pointer when the inner control is destroyed ahead of the container, which the free
// notification requested in SetInnerControl makes possible.
void TuiContainer::Notification(TComponent* AComponent, TOperation Operation) {
  TuiControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FInnerControl) SetInnerControl(nullptr);
}

void TuiContainer::SetInnerControl(TWinControl* Control) {
  if (FInnerControl == Control) return;
  if (FInnerControl) FInnerControl->RemoveFreeNotification(this);
  FInnerControl = Control;
  if (Control) Control->FreeNotification(this);
}

// ---------------------------------------------------------------- mouse state

bool TuiContainer::CanUpdateMouseState() {
  // The lock count blocks a recalculation from inside another one, and from inside the SetBounds
  // call of AdjustInnerControlPosition. A window handle is required because the refresh works on
  // the real window.
  return FNonClientLockCount <= 0 && !FCreating && !IsDestroying() &&
         !GetControlState().Contains(csDestroyingHandle) && HandleAllocated();
}

// Recalculates from the actual cursor position, for callers that have no mouse coordinates. The
// position counts if the window under the cursor is the container or a child of it; when another
// window covers the container there, (-1, -1) is used in its place.
void TuiContainer::UpdateMouseState(bool IsMouseEvent) {
  TPoint p;
  ReadCursorPosition(p);
  if (HandleAllocated()) {
    HWND under = WindowFromPoint(POINT{p.X, p.Y});
    if (under == GetHandle() || IsChild(GetHandle(), under))
      p = ScreenToClient(p);
    else
      p = TPoint{-1, -1};
  } else {
    p = TPoint{-1, -1};
  }
  ApplyMouseState(p, 0, GetKeyboardShiftState(), IsMouseEvent);
}

bool TuiContainer::ApplyMouseState(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent) {
  // Assumes the request will be dropped and clears the flag when the refresh really starts. If
  // RefreshContainer triggers a nested call, that one finds the lock held, sets the flag again and
  // does nothing. The outer call then ends with FStateRefreshed false, and Paint recalculates
  // before it draws.
  FMouseStateBusy = true;
  bool result = false;
  if (CanUpdateMouseState()) {
    ++FNonClientLockCount;
    // Released at the end of this block, so the CanUpdateMouseState test below sees the count as
    // it was before the refresh.
    TScopeExit unlock([this] { --FNonClientLockCount; });
    FMouseStateBusy = false;
    result = RefreshContainer(P, Button, Shift, IsMouseEvent);
  }
  // The depth counter keeps MouseStateChanged from being entered again when its own work leads to
  // another mouse event. The state is already up to date when it is called, unless the refresh was
  // refused.
  if (IsMouseEvent && CanUpdateMouseState() && FMouseStateChangedDepth == 0) {
    ++FMouseStateChangedDepth;
    TScopeExit unnest([this] { --FMouseStateChangedDepth; });
    MouseStateChanged();
  }
  FStateRefreshed = result && !FMouseStateBusy;
  return result;
}

// The order matters: the view info supplies the client area for the position, the colours for the
// inner control and the border for the region. Hot tracking is considered just when no shift state
// is set and the style active before this refresh allows it.
bool TuiContainer::RefreshContainer(const TPoint& P, Integer, TShiftState Shift, bool) {
  const bool hotTrack = IsShiftStateEmpty(Shift) && GetActiveStyle()->GetHotTrack();
  CalculateViewInfoFor(P, hotTrack);
  AdjustInnerControlPosition();
  ApplyStyleToInnerControl();
  UpdateWindowRegion();
  // With an inner control the border area is redrawn and the interior is left to that control,
  // which avoids flicker. Without one the whole client area is invalidated, with no background
  // erase.
  if (HandleAllocated()) {
    if (FInnerControl)
      RedrawControlBorder(GetHandle(), TRect{0, 0, GetWidth(), GetHeight()}, FViewInfo->InnerRect, false);
    else
      ::InvalidateRect(GetHandle(), nullptr, FALSE);
  }
  if (FViewInfo->StateFlags.Contains(cstHot)) ::StartMouseTracking(this, GetControlBounds(), GetTrackingCaller());
  return true;
}

// Handles the stop as if the mouse had left, so the hot state is recalculated before the tracking
// ends.
void TuiContainer::StopMouseTracking() {
  MouseLeaveControl(nullptr);
  ::StopMouseTracking(GetTrackingCaller());
}

bool TuiContainer::IsMouseTracked() { return ::IsMouseTracked(GetTrackingCaller()); }

void TuiContainer::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TuiControl::MouseMove(Shift, X, Y);
  ApplyMouseState(TPoint{X, Y}, 0, Shift, true);
  ::StartMouseTracking(this, GetControlBounds(), GetTrackingCaller());
}

void TuiContainer::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TuiControl::MouseDown(Button, Shift, X, Y);
  // A press is evaluated just while the mouse is tracked, which MouseMove and MouseEnterControl
  // arrange. MouseUp has no such condition, so a release updates the state in either case.
  if (IsMouseTracked()) ApplyMouseState(TPoint{X, Y}, buttonCode(Button), Shift, true);
}

void TuiContainer::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TuiControl::MouseUp(Button, Shift, X, Y);
  ApplyMouseState(TPoint{X, Y}, buttonCode(Button), Shift, true);
}

void TuiContainer::MouseEnterControl(TControl* AControl) {
  TuiControl::MouseEnterControl(AControl);
  UpdateMouseState(true);
  ::StartMouseTracking(this, GetControlBounds(), GetTrackingCaller());
}

void TuiContainer::MouseLeaveControl(TControl* AControl) {
  TuiControl::MouseLeaveControl(AControl);
  UpdateMouseState(true);
  ::StopMouseTracking(GetTrackingCaller());
}

// ---------------------------------------------------------------- view info

TuiContainerStyle* TuiContainer::GetStyleForState() {
  // The first match wins: disabled, focused, hot, normal. A container that is both focused and
  // under the mouse therefore uses the focused style.
  const TuiContainerStateFlags flags = FViewInfo->StateFlags;
  if (flags.Contains(cstDisabled)) return GetStyleDisabled();
  if (flags.Contains(cstFocused)) return GetStyleFocused();
  if (Style()->GetHotTrack() && flags.Contains(cstHot)) return GetStyleHot();
  return Style();
}

// The style is looked up again when the view info's flags differ from those of the last lookup.
// Code that changes StateFlags can thus call this directly afterwards and get the matching style,
// as the state pass in CalculateViewInfoFor does.
TuiContainerStyle* TuiContainer::GetActiveStyle() {
  if (FViewInfo && FViewInfo->StateFlags != FCachedState) {
    FActiveStyle = GetStyleForState();
    FCachedState = FViewInfo->StateFlags;
  }
  return FActiveStyle ? FActiveStyle : Style();
}

bool TuiContainer::IsNativeStyle() {
  return CanUseTheme(Style()->GetLookAndFeel()->GetNativeStyle(), GetThemedObjectKind());
}

// A shadow is never combined with the native look, whatever the style says.
bool TuiContainer::HasShadow() { return GetActiveStyle()->GetShadow() && !IsNativeStyle(); }

// False just when the theme draws a visible border. CreateWindowRegion then leaves out the plain
// border rectangle.
bool TuiContainer::HasOwnBorder() { return !(IsNativeStyle() && FViewInfo->DrawnBorderStyle != cbsNone); }

Integer TuiContainer::GetNativePart() { return IsWinVistaOrLater ? EP_BACKGROUND : EP_EDITTEXT; }

Integer TuiContainer::GetNativeState() {
  // The background part numbers its states on its own.
  const bool background = GetNativePart() == EP_BACKGROUND;
  auto pick = [background](Integer BackgroundState, Integer EditTextState) {
    return background ? BackgroundState : EditTextState;
  };
  // The order sets the priority: disabled, read-only, focused, hot, normal, so a focused read-only
  // container shows the read-only state. The two parts must not be mixed up: EBS_DISABLED is 3,
  // whereas 3 among the edit text states means selected.
  if (!GetEnabled()) return pick(EBS_DISABLED, ETS_DISABLED);
  if (IsReadOnlyState()) return pick(EBS_READONLY, ETS_READONLY);
  if (Focused()) return pick(EBS_FOCUSED, ETS_FOCUSED);
  if (FViewInfo->StateFlags.Contains(cstHot)) return pick(EBS_HOT, ETS_HOT);
  return pick(EBS_NORMAL, ETS_NORMAL);
}

// The state number handed to the painter's edit colour functions: 1 when disabled, 0 when focused,
// 2 otherwise. Being hot makes no difference here.
Integer TuiContainer::GetColorState() {
  if (!GetEnabled()) return 1;
  if (Focused()) return 0;
  return 2;
}

// Fills the view info from top to bottom, each step using fields set by earlier ones. The look and
// painter come first, then the state flags and border style, then the theme state, the rectangles
// and finally the colours. Moving a step up would make it read values of the previous calculation.
void TuiContainer::CalculateViewInfoFor(const TPoint& P, bool HotTrack) {
  TuiContainerViewInfo* vi = FViewInfo.get();
  vi->UseNativeStyle = IsNativeStyle();
  vi->ExtendedPainter = Style()->GetLookAndFeel()->GetExtendedPainter();
  // The border width left by the previous calculation. The hit test of the first state pass still
  // works with that border, because GetInnerControlRect reads DrawnBorderStyle before the pass
  // replaces it.
  const Integer oldWidth = GetBorderWidthOf(vi->DrawnBorderStyle);
  auto statePass = [&] {
    if (!GetEnabled())
      vi->StateFlags = TuiContainerStateFlags{cstDisabled};
    else if (IsDesigning())
      vi->StateFlags = TuiContainerStateFlags{cstNormal};
    else {
      // Focus and hot are independent flags: a focused container with the mouse over it holds
      // both. Disabled and design-time containers never become hot.
      vi->StateFlags = Focused() ? TuiContainerStateFlags{cstFocused} : TuiContainerStateFlags{cstNormal};
      if (HotTrack) {
        TRect r;
        GetInnerControlRect(r);
        if (RectContainsPoint(r, P)) vi->StateFlags.Include(cstHot);
      }
    }
    TuiContainerStyle* active = GetActiveStyle();
    if (!active->GetHotTrack())
      vi->HotTrackLevel = htlNone;
    else if (vi->StateFlags.Contains(cstFocused) || vi->StateFlags.Contains(cstHot))
      vi->HotTrackLevel = htlHot;
    else
      vi->HotTrackLevel = htlIdle;
    // Under the native look the border style comes from the normal style, so it does not change
    // with focus or hover.
    TuiContainerBorderStyle bs = vi->UseNativeStyle ? Style()->GetBorderStyle() : active->GetBorderStyle();
    // The two flat styles are drawn as a single line. What sets them apart is the colour, for
    // which ComputeBorderColor asks the style again instead of this field.
    if (bs == cbsUltraFlat || bs == cbsOffice11) bs = cbsSingle;
    vi->DrawnBorderStyle = bs;
  };
  statePass();
  // A thinner border grows the hot-tracking area: decide the state again.
  if (!vi->UseNativeStyle && GetBorderWidthOf(vi->DrawnBorderStyle) < oldWidth) statePass();
  // The theme fields must be set before GetBackgroundColor below, which uses them to ask the theme
  // for a fill colour.
  if (vi->UseNativeStyle) {
    vi->ThemedKind = static_cast<Byte>(GetThemedObjectKind());
    vi->ThemePart = GetNativePart();
    vi->ThemeState = GetNativeState();
  }
  vi->OuterBounds = TRect{0, 0, GetWidth(), GetHeight()};
  TRect extent;
  GetBorderExtent(extent);
  // For a container of 100 by 20 with a transparent border and a shadow the extent is 2, 2, 5, 5,
  // which gives an inner rectangle from (2, 2) to (95, 15).
  vi->InnerRect = TRect{vi->OuterBounds.Left + extent.Left, vi->OuterBounds.Top + extent.Top,
                        vi->OuterBounds.Right - extent.Right, vi->OuterBounds.Bottom - extent.Bottom};
  vi->ClientArea = vi->InnerRect;
  vi->BorderThickness = GetContainerBorderWidth(vi->DrawnBorderStyle, vi->ExtendedPainter);
  vi->BorderEdges = GetActiveStyle()->GetEdges();
  vi->ShadowOn = HasShadow();
  vi->FrameColor = ComputeBorderColor();
  vi->AssignBackgroundColor(GetBackgroundColor());
}

// The space on each side between the outer bounds and the inner control. A transparent border
// takes 2 pixels even if no border is shown, and so does a native one; otherwise each present edge
// takes the width of the drawn style. With a width of 1 and no top edge the result is 1, 0, 1, 1,
// and a shadow makes it 1, 0, 4, 4.
void TuiContainer::GetBorderExtent(TRect& R) {
  TuiContainerStyle* active = GetActiveStyle();
  if (active->GetTransparentBorder()) {
    R = TRect{2, 2, 2, 2};
  } else if (!active->IsBorderShown() || (IsNativeStyle() && Style()->GetBorderStyle() == cbsNone)) {
    R = TRect{0, 0, 0, 0};
  } else if (IsNativeStyle()) {
    R = TRect{2, 2, 2, 2};
  } else {
    const Integer w = GetBorderWidthOf(FViewInfo->DrawnBorderStyle);
    const TuiBorders edges = active->GetEdges();
    R = TRect{edges.Contains(bLeft) ? w : 0, edges.Contains(bTop) ? w : 0, edges.Contains(bRight) ? w : 0,
              edges.Contains(bBottom) ? w : 0};
  }
  if (HasShadow()) {
    R.Right += 3;
    R.Bottom += 3;
  }
}

// Finds the outer edge of the visible border by going back from the inner area by the border
// width. With a width of 1 on all sides and a shadow, a container 100 wide has a right extent of
// 4, so the border ends at 100 - 4 + 1 = 97 and leaves 3 pixels for the shadow.
void TuiContainer::GetBorderRect(TRect& R) {
  TRect extent;
  GetBorderExtent(extent);
  const TRect& outer = FViewInfo->OuterBounds;
  const Integer w = GetContainerBorderWidth(FViewInfo->GetEffectiveBorderStyle(), FViewInfo->ExtendedPainter);
  R = TRect{outer.Left + extent.Left - w, outer.Top + extent.Top - w, outer.Right - extent.Right + w,
            outer.Bottom - extent.Bottom + w};
  DeflateMissingEdges(R, w, GetActiveStyle()->GetEdges());
}

// The area in which the mouse makes the container hot. It is needed while the state is still being
// decided, so ShadowOn and BorderEdges are those of the previous calculation. An in-place
// container uses its full size.
void TuiContainer::GetInnerControlRect(TRect& R) {
  R = TRect{0, 0, GetWidth(), GetHeight()};
  if (IsInplace()) return;
  if (FViewInfo->ShadowOn) {
    R.Right -= 3;
    R.Bottom -= 3;
  }
  TuiContainerStyle* s = Style();
  if (!s->IsBorderShown()) {
    if (s->GetTransparentBorder()) R = TRect{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2};
  } else if (IsNativeStyle()) {
    if (s->GetTransparentBorder() && s->GetBorderStyle() == cbsNone)
      R = TRect{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2};
  } else if (s->GetTransparentBorder()) {
    // A transparent border reserves 2 pixels in all, so what the drawn border does not fill is
    // taken off: with a width of 1 the area shrinks by 1 on each side.
    const Integer d = 2 - GetBorderWidthOf(FViewInfo->DrawnBorderStyle);
    R = TRect{R.Left + d, R.Top + d, R.Right - d, R.Bottom - d};
    DeflateMissingEdges(R, d, FViewInfo->BorderEdges);
  }
  // Insets can exceed a very small height: at a height of 3, an inset of 2 gives top 2 and bottom
  // 1. Such a rectangle is collapsed to zero height.
  if (R.Bottom < R.Top) R = TRect{R.Left, 0, R.Right, 0};
}

// Yields clDefault for each colour the painter is not to decide. The painter has a say just where
// neither the normal nor the active style has an assigned value, and for the background also not
// when the parent's colour is in use.
void TuiContainer::GetPainterColors(TColor& Color, TColor& TextColor) {
  Color = clDefault;
  TextColor = clDefault;
  const TuiCustomLookAndFeelPainter* painter = FViewInfo->ExtendedPainter;
  if (painter == nullptr) return;
  TuiContainerStyle* active = GetActiveStyle();
  if (!Style()->IsStyleValueAssigned(svTextColor) && !active->IsStyleValueAssigned(svTextColor))
    TextColor = painter->GetEditTextColor(GetColorState(), clDefault);
  if (!GetParentColor() && !Style()->IsStyleValueAssigned(svColor) && !active->IsStyleValueAssigned(svColor))
    Color = painter->GetEditColor(GetColorState(), clDefault);
}

// The painter's colour comes first, then the active style's. For a disabled native container
// without an explicit colour the theme's fill colour replaces the latter; if the theme cannot be
// opened or has no such colour, the style's colour stays.
TColor TuiContainer::GetBackgroundColor() {
  TColor color, textColor;
  GetPainterColors(color, textColor);
  if (color != clDefault) return color;
  TuiContainerStyle* active = GetActiveStyle();
  color = active->GetColor();
  if (FViewInfo->UseNativeStyle && !GetEnabled() && !active->IsStyleValueAssigned(svColor)) {
    if (HTHEME theme = GetThemeForKind(static_cast<TgxThemeKind>(FViewInfo->ThemedKind))) {
      COLORREF c = 0;
      if (SUCCEEDED(::GetThemeColor(theme, FViewInfo->ThemePart, FViewInfo->ThemeState, TMT_FILLCOLOR, c)))
        color = static_cast<TColor>(c);
    }
  }
  return color;
}

TColor TuiContainer::ComputeBorderColor() {
  TuiContainerStyle* active = GetActiveStyle();
  const TuiContainerStateFlags flags = FViewInfo->StateFlags;
  // An enabled container at design time counts as highlighted, so its border can be seen in the
  // designer although it is never focused or hot there.
  const bool highlighted = flags.Contains(cstFocused) || (flags.Contains(cstHot) && active->GetHotTrack()) ||
                           (IsDesigning() && GetEnabled());
  if (FViewInfo->ExtendedPainter) return FViewInfo->ExtendedPainter->GetEditFrameColor(highlighted);
  const TuiContainerBorderStyle bs = active->GetBorderStyle();
  if (bs == cbsUltraFlat || bs == cbsOffice11) {
    // The flat styles ignore the style's border colour: they use the button shadow colour at rest
    // and an accent colour when highlighted.
    if (!highlighted) return clBtnShadow;
    return bs == cbsUltraFlat ? clHighlight : Office11Color(21);
  }
  return active->GetBorderColor();
}

void TuiContainer::ApplyStyleToInnerControl() {
  if (FInnerControl == nullptr) return;
  if (FInnerControl->GetColor() != FViewInfo->BackColor || FInnerControl->GetParentColor())
    FInnerControl->SetColor(FViewInfo->BackColor);
  TFont font;
  // A local copy, so that the painter's text colour can be put in without altering the style's own
  // font. Assigning to the inner control just on a difference spares it needless change
  // notifications on every mouse move.
  font.Assign(GetActiveStyle()->GetPaintFont());
  TColor color, textColor;
  GetPainterColors(color, textColor);
  if (textColor != clDefault) font.SetColor(textColor);
  if (!sameFont(FInnerControl->GetFont(), &font)) FInnerControl->SetFont(&font);
}

// ---------------------------------------------------------------- geometry

void TuiContainer::AdjustInnerControlPosition() {
  if (FInnerControl == nullptr) return;
  const TRect& r = FViewInfo->ClientArea;
  if (FInnerControl->GetBoundsRect() == r) return;
  // Resizing the inner control can send messages back to the container. While the count is raised
  // they cannot start another recalculation, and WM_NCCALCSIZE is answered without further
  // processing.
  ++FNonClientLockCount;
  TScopeExit unlock([this] { --FNonClientLockCount; });
  FInnerControl->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

// Calls nest: aligning resumes after as many unlocks as locks. A surplus unlock is ignored, so the
// count never goes below zero.
void TuiContainer::LockAlignControls(bool Lock) {
  if (Lock)
    ++FAlignLockCount;
  else if (FAlignLockCount > 0)
    --FAlignLockCount;
}

// Works out which part of the control lies inside the client rectangle, in the control's own
// coordinates. With a client area from 2 to 98 and a control from -3 to 105, the left side loses 5
// and the right side 7, leaving 5 to 101 of its 108 pixels. Full means nothing is cut off; a null
// control also gives Full, with an empty rectangle.
void TuiContainer::CalculateInnerControlBounds(const TRect& ClientRect, TControl* Control, TuiInnerRegionInfo& Info) {
  if (Control == nullptr) {
    Info.Full = true;
    Info.Rect = TRect{};
    return;
  }
  const TRect b = Control->GetBoundsRect();
  Info.Rect = TRect{0, 0, Control->GetWidth(), Control->GetHeight()};
  if (b.Left < ClientRect.Left) Info.Rect.Left += ClientRect.Left - b.Left;
  if (b.Top < ClientRect.Top) Info.Rect.Top += ClientRect.Top - b.Top;
  if (b.Right > ClientRect.Right) Info.Rect.Right -= b.Right - ClientRect.Right;
  if (b.Bottom > ClientRect.Bottom) Info.Rect.Bottom -= b.Bottom - ClientRect.Bottom;
  Info.Full = Info.Rect == TRect{0, 0, Control->GetWidth(), Control->GetHeight()};
}

void TuiContainer::AlignControls(TControl* AControl, TRect* Rect) {
  if (UsesDefaultChildLayout()) {
    TuiControl::AlignControls(AControl, Rect);
    return;
  }
  if (FAlignLockCount > 0 || IsOwnScrollBarPart(AControl)) return;
  // A null control is a request to align all children, which the inherited method handles. A
  // single control is not moved below; its window is merely clipped to the client area.
  if (AControl == nullptr) {
    TuiControl::AlignControls(AControl, Rect);
    return;
  }
  if (FCreating) return;
  auto* w = dynamic_cast<TWinControl*>(AControl);
  if (w == nullptr || !w->HandleAllocated()) return;
  TRect client = Rect ? *Rect : GetClientRect();
  AdjustClientRect(client);
  TuiInnerRegionInfo info;
  CalculateInnerControlBounds(client, AControl, info);
  // While the control is fully visible the rectangle is irrelevant, so it is compared just for a
  // clipped one. For the inner control this skips setting a region equal to the last one, since
  // each call makes the window repaint.
  const bool differs = info.Full != FLastInnerRegion.Full || (!info.Full && !(info.Rect == FLastInnerRegion.Rect));
  if (AControl != FInnerControl || differs) {
    // A null region removes the clipping. A region passed here belongs to the system once the call
    // succeeds, so it must not be deleted.
    SetWindowRgn(w->GetHandle(), info.Full ? nullptr : CreateRectRgn(info.Rect.Left, info.Rect.Top, info.Rect.Right, info.Rect.Bottom),
                 TRUE);
    if (AControl == FInnerControl) FLastInnerRegion = info;
  }
}

// The incoming rectangle is replaced, not reduced: children are aligned in the client area of the
// view info. It is kept just during destruction or when there is no view info.
void TuiContainer::AdjustClientRect(TRect& Rect) {
  if (!IsDestroying() && FViewInfo) Rect = FViewInfo->ClientArea;
}

TRect TuiContainer::GetClientBounds() { return FViewInfo ? FViewInfo->ClientArea : TuiControl::GetClientBounds(); }

// ---------------------------------------------------------------- window region

HRGN TuiContainer::CreateWindowRegion() {
  // Unites the region for the shadow or native frame with the plain border rectangle. CombineRgn
  // copies its sources, so the second region is deleted after the union; when there is no first
  // region the rectangle itself becomes the result and must be kept.
  TRect border, extension;
  GetBorderRect(border);
  GetRegionExtension(extension);
  HRGN region = CreateShadowedRegion(HandleAllocated() ? GetHandle() : nullptr, border, extension, TRect{},
                                     FViewInfo->ShadowOn,
                                     FViewInfo->UseNativeStyle && FViewInfo->DrawnBorderStyle != cbsNone);
  if (HasOwnBorder()) {
    HRGN own = CreateRectRgn(border.Left, border.Top, border.Right, border.Bottom);
    if (region == nullptr) {
      region = own;
    } else {
      CombineRgn(region, region, own, RGN_OR);
      DeleteObject(own);
    }
  }
  return region;
}

void TuiContainer::UpdateWindowRegion() {
  if (HandleAllocated()) SetWindowRegionIfChanged(GetHandle(), CreateWindowRegion());
}

void TuiContainer::ClipToWindowShape() {
  // A paint copy draws the control onto a canvas other than its own window, where the window
  // region has no effect. The same shape is therefore set as a clip region on the canvas.
  if (!GetControlState().Contains(csPaintCopy)) return;
  TRect border, extension;
  GetBorderRect(border);
  GetRegionExtension(extension);
  HRGN region = CreateShadowedRegion(GetHandle(), border, extension, TRect{}, FViewInfo->ShadowOn, !HasOwnBorder());
  if (region == nullptr) return;
  GetUICanvas()->SetClipRegion(new TuiRegion(region), rcmIntersect);
}

// ---------------------------------------------------------------- style, colour, font

void TuiContainer::SetInternalFont(TFont* Value) {
  const bool parentFont = FParentFont;
  // The assignment raises CM_FONTCHANGED. With the flag set, WndProc takes the branch that
  // refreshes the container and does not write the font back into the style.
  FInternalChange = true;
  TScopeExit reset([this] { FInternalChange = false; });
  GetFont()->Assign(Value);
  // An internal font change keeps ParentFont as it was.
  FParentFont = parentFont;
}

// Carries a style change over to the control: first the view info, then the colour, then the font.
// A container that follows its parent's colour keeps it unless the style has a colour assigned. An
// assigned font likewise ends following the parent's font.
void TuiContainer::HandleStyleChange(TuiContainerStyle*) {
  if (FCreating || IsLoading()) return;
  UpdateMouseState(false);
  if (!GetParentColor() || Style()->IsStyleValueAssigned(svColor)) {
    FInternalChange = true;
    SetColor(Style()->GetPaintColor());
    FInternalChange = false;
  }
  if (Style()->GetFont() && !sameFont(GetFont(), Style()->GetFont())) SetInternalFont(Style()->GetFont());
  if (Style()->IsStyleValueAssigned(svFont)) FParentFont = false;
}

// Tells apart two directions. A colour coming from the style is applied and the view refreshed; a
// colour set on the control from outside is handed to the style, whose change handler leads to
// HandleStyleChange.
void TuiContainer::HandleColorChange() {
  if (FInternalChange) {
    TuiControl::HandleColorChange();
    UpdateMouseState(false);
    return;
  }
  Style()->SetColor(GetColor());
}

void TuiContainer::CursorChanged() {
  TuiControl::CursorChanged();
  if (FInnerControl) FInnerControl->SetCursor(GetCursor());
}

void TuiContainer::FocusChanged() {
  TuiControl::FocusChanged();
  UpdateMouseState(false);
}

void TuiContainer::TranslationChanged() {
  TuiControl::TranslationChanged();
  UpdateMouseState(false);
}

void TuiContainer::EnabledChanged() {
  // The container's scroll bars are separate child controls and have to follow its enabled state
  // explicitly.
  for (TControl* c : Controls())
    if (auto* bar = dynamic_cast<TuiScrollBar*>(c)) bar->SetEnabled(GetEnabled());
  UpdateMouseState(false);
}

bool TuiContainer::IsStyleValueStored(const String& PropertyName, bool IsStateStyle) {
  // Decides whether a style property is written out. A property a state style does not have is
  // left out, and so is a known value whose bit is among the hidden ones; a name that is not a
  // style value is stored.
  if (IsStateStyle && !Style()->IsStateStyleProperty(PropertyName)) return false;
  Integer index;
  if (Style()->FindStyleValue(PropertyName, index)) return (GetHiddenStyleValues() & StyleValueBit(index)) == 0;
  return true;
}

// ---------------------------------------------------------------- focus and keys

bool TuiContainer::IsInnerControlFocused() {
  return FInnerControl != nullptr && FInnerControl->HandleAllocated() && FInnerControl->Focused();
}

// The container counts as focused when either its own window or the inner control has the focus,
// so moving between the two does not change its look. At design time and while the handle is being
// destroyed the answer is false.
bool TuiContainer::Focused() {
  if (IsDesigning() || GetControlState().Contains(csDestroyingHandle)) return false;
  if (HandleAllocated() && ::GetFocus() == GetHandle()) return true;
  return FInnerControl != nullptr && FInnerControl->Focused();
}

bool TuiContainer::MayFocus() { return !IsInnerControlFocused(); }

bool TuiContainer::CanFocusOnClick() { return TuiControl::CanFocusOnClick() && !IsInnerControlFocused() && !FInnerMouseDown; }

// The container's window receives the focus first and then passes it on. The check that it really
// has the focus comes in between, because the inherited call may have failed or an event handler
// may have moved the focus elsewhere. The form is told as well, so that its active control becomes
// the inner one.
void TuiContainer::SetFocus() {
  if (IsDesigning() || IsContainerFocused()) return;
  TuiControl::SetFocus();
  if (FInnerControl && FInnerControl->HandleAllocated() && HandleAllocated() && ::GetFocus() == GetHandle()) {
    FocusInnerControl();
    if (TCustomForm* form = GetParentForm(this); form && FInnerControl->CanFocus()) form->FocusControl(FInnerControl);
  }
}

void TuiContainer::FocusInnerControl() {
  if (FInnerControl) FInnerControl->SetFocus();
}

void TuiContainer::WMSetFocus(TMessage& Message) {
  if (IsDestroying() || !HandleAllocated() || FInnerControl == nullptr || !FInnerControl->HandleAllocated()) {
    TuiControl::WMSetFocus(Message);
    return;
  }
  // The inherited handling runs before the focus moves on, so the container has dealt with gaining
  // the focus by the time its own window loses it again.
  TuiControl::WMSetFocus(Message);
  if (FInnerControl->CanFocus()) FInnerControl->SetFocus();
}

void TuiContainer::WMKillFocus(TMessage& Message) { TuiControl::WMKillFocus(Message); }

void TuiContainer::KeyDown(Word& Key, TShiftState Shift) {
  TuiControl::KeyDown(Key, Shift);
  if (Key != VK_TAB || !Focused() || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt) || !TabKeyMovesFocus()) return;
  // Marks the key as used before the form is looked up, so Tab has no further effect even when
  // there is no form.
  Key = 0;
  TCustomForm* form = GetParentForm(this);
  if (form == nullptr) return;
  form->SelectNext(form->GetActiveControl(), !Shift.Contains(ssShift), true);
  // If the move ended on the container's own window, for instance because there is no other stop,
  // the inner control gets the focus back.
  if (HandleAllocated() && ::GetFocus() == GetHandle() && FInnerControl) FInnerControl->SetFocus();
}

void TuiContainer::GetTabOrderList(std::vector<TWinControl*>& List) {
  if (UsesDefaultChildLayout()) {
    TuiControl::GetTabOrderList(List);
    return;
  }
  TCustomForm* form = GetParentForm(this);
  TWinControl* active = form ? form->GetActiveControl() : nullptr;
  // When the inner control is the active one, it takes the container's place in the list. The form
  // searches the list for its active control to find the next stop, and would otherwise not find
  // the current position.
  if (FInnerControl && active == FInnerControl && active != this && CanFocus()) {
    auto it = std::find(List.begin(), List.end(), this);
    if (it != List.end()) *it = FInnerControl;
    else List.push_back(FInnerControl);
  }
}

bool TuiContainer::HandleShortCutMessage(TMessage& Message) {
  // A key that matches a menu shortcut is reported as handled, so it does not also reach the
  // control as ordinary input.
  if ((Message.Msg == CN_KEYDOWN || Message.Msg == CN_SYSKEYDOWN) && IsMenuShortCut(Message)) {
    Message.Result = 1;
    return true;
  }
  return false;
}

bool TuiContainer::HandleInnerMessage(TMessage& Message) {
  return FInnerControl != nullptr && !IsDestroying() && PreprocessInnerMessage(Message);
}

// ---------------------------------------------------------------- drag

void TuiContainer::SetDragMode(TDragMode Value) {
  TuiControl::SetDragMode(Value);
  if (FInnerControl) FInnerControl->SetDragMode(Value);
}

void TuiContainer::ApplyDragKind(TDragKind Value) {
  TControl::SetDragKind(Value);
  if (FInnerControl) FInnerControl->SetDragKind(Value);
}

TDragImageList* TuiContainer::GetDragImages() {
  return FInnerControl ? FInnerControl->GetDragImages() : TuiControl::GetDragImages();
}

void TuiContainer::CallInnerEventHandler(Integer A, Integer B) {
  if (InnerEventHandler) InnerEventHandler(A, B);
}

// ---------------------------------------------------------------- painting and invalidation

void TuiContainer::Invalidate() {
  TuiControl::Invalidate();
  if (FInnerControl) FInnerControl->Invalidate();
}

void TuiContainer::Update() {
  TuiControl::Update();
  if (FInnerControl) FInnerControl->Update();
}

void TuiContainer::Paint() {
  TuiCanvas* canvas = GetUICanvas();
  const TRect& outer = FViewInfo->OuterBounds;
  // Skips the work when no part of the container lies in the clip area.
  if (!RectVisible(canvas->GetDeviceContext(), AsRECT(&outer))) return;
  if (GetControlState().Contains(csPaintCopy)) ClipToWindowShape();
  // The last refresh was refused or overtaken by a nested request, so the view info may be out of
  // date and is recalculated before it is drawn.
  if (!FStateRefreshed) UpdateMouseState(false);
  FViewInfo->DrawOnCanvas(canvas);
}

void TuiContainer::Resize() {
  TuiControl::Resize();
  UpdateMouseState(false);
}

void TuiContainer::CreateHandle() {
  TuiControl::CreateHandle();
  // The inner control's window is created before the refresh, which needs the container's handle
  // and could do nothing until now.
  if (FInnerControl && CanGetHandle(FInnerControl)) FInnerControl->HandleNeeded();
  UpdateMouseState(false);
}

void TuiContainer::CreateParams(TCreateParams& Params) {
  TuiControl::CreateParams(Params);
  // Without these class styles Windows does not invalidate the whole window on each size change;
  // Resize triggers the refresh that decides what to redraw.
  Params.WindowClass.style &= ~static_cast<UINT>(CS_VREDRAW | CS_HREDRAW);
}

void TuiContainer::CreateWindowHandle(const TCreateParams& Params) {
  // Captions of up to 65535 characters are tried directly. If that yields a window, or there was
  // no caption to blame for the failure, the work is done; otherwise creation is repeated without
  // the caption.
  if (Params.Caption.size() < 65536) {
    TuiControl::CreateWindowHandle(Params);
    if (HandleAllocated() || Params.Caption.empty()) return;
    // Some systems refuse long captions at creation (shorter ones than the
    // limit below); the caption then follows as for a long one.
  }
  // A caption that long does not go through window creation.
  TCreateParams params = Params;
  params.Caption.clear();
  TuiControl::CreateWindowHandle(params);
  if (HandleAllocated())
    CallWindowProcA(FDefWndProc ? FDefWndProc : DefWindowProcA, GetHandle(), WM_SETTEXT, 0,
                    reinterpret_cast<LPARAM>(Params.Caption.c_str()));
}

void TuiContainer::DoContextPopup(TPoint MousePos, bool& Handled) {
  // The position (-1, -1) means the menu was requested by keyboard and is let through. A click at
  // a spot where no menu may appear is marked as handled, which suppresses it.
  if ((MousePos.X == -1 && MousePos.Y == -1) || CanShowContextPopupAt(MousePos))
    TuiControl::DoContextPopup(MousePos, Handled);
  else
    Handled = true;
}

// ---------------------------------------------------------------- scroll bars

void TuiContainer::UpdateScrollBars() {
  TuiControl::UpdateScrollBars();
  SynchronizeScrollBars(false);
}

bool TuiContainer::IsNativeScrollBarVisible(const SCROLLBARINFO& Info) {
  // The first state entry describes the bar as a whole; the others stand for its arrows, shafts
  // and thumb.
  return (Info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) == 0;
}

bool TuiContainer::CanMirrorScrollBar(TuiScrollBar* ScrollBar, const SCROLLBARINFO& Info) {
  return ScrollBar->GetParent() != nullptr && ScrollBar->GetParent()->GetEnabled() &&
         (Info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) == 0;
}

bool TuiContainer::GetNativeScrollBarInfo(SCROLLBARINFO& Info, TScrollBarKind Kind) {
  if (IsDestroying() || GetParent() == nullptr || FInnerControl == nullptr || !HandleAllocated() ||
      !FInnerControl->HandleAllocated())
    return false;
  return QueryScrollBarInfo(FInnerControl->GetHandle(), Kind == sbHorizontal ? OBJID_HSCROLL : OBJID_VSCROLL, Info);
}

void TuiContainer::GetNativeScrollBarBounds(const SCROLLBARINFO& Info, TRect& R) {
  TRect screen;
  *AsRECT(&screen) = Info.rcScrollBar;
  const TPoint tl = ScreenToClient(TPoint{screen.Left, screen.Top});
  R = TRect{tl.X, tl.Y, tl.X + screen.Width(), tl.Y + screen.Height()};
  // A bar that sticks out of the container yields an empty rectangle, and UpdateScrollBarFromInner
  // then hides its counterpart. In a container 100 wide, a bar from 90 to 107 is treated this way.
  if (R.Left < 0 || R.Top < 0 || R.Right > GetWidth() || R.Bottom > GetHeight()) R = TRect{};
}

void TuiContainer::SetScrollBarVisible(TuiScrollBar* ScrollBar, bool Visible) {
  ScrollBar->SetVisible(Visible);
  if (Visible) {
    ScrollBar->SetCtl3D(false);
    ScrollBar->BringToFront();
  }
}

// Gives the container's bar the enabled state, place and visibility of the native one it covers.
// It is hidden if the native bar cannot be queried, is not visible or has no usable bounds.
void TuiContainer::UpdateScrollBarFromInner(TuiScrollBar* ScrollBar) {
  SCROLLBARINFO info{};
  if (!GetNativeScrollBarInfo(info, ScrollBar->GetKind()) || !IsNativeScrollBarVisible(info)) {
    SetScrollBarVisible(ScrollBar, false);
    return;
  }
  ScrollBar->SetEnabled(CanMirrorScrollBar(ScrollBar, info));
  TRect r;
  GetNativeScrollBarBounds(info, r);
  ScrollBar->SetBoundsRect(r);
  SetScrollBarVisible(ScrollBar, r.Width() > 0 && r.Height() > 0);
}

// With KeepBars set, the bars stay where they are and just their ranges and positions are read
// again from the inner control.
void TuiContainer::SynchronizeScrollBars(bool KeepBars) {
  if (FInnerControl == nullptr || !UsesOwnScrollBars() || IsDestroying() || !HasGetScrollBarInfo()) return;
  // The index selects the direction further down: 0 is the horizontal bar, 1 the vertical one.
  TuiScrollBar* bars[2] = {GetHScrollBar(), GetVScrollBar()};
  for (Integer i = 0; i < 2; ++i) {
    TuiScrollBar* bar = bars[i];
    if (bar == nullptr) continue;
    if (!KeepBars) UpdateScrollBarFromInner(bar);
    if (!bar->GetVisible() || !FInnerControl->HandleAllocated()) continue;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(FInnerControl->GetHandle(), i == 0 ? SB_HORZ : SB_VERT, &si)) continue;
    Integer page = static_cast<Integer>(si.nPage);
    // Brings the native values into a valid range before they are applied: with a maximum of 50
    // and a page of 80 the page becomes 50. A position below the minimum is raised to it, and a
    // maximum below the minimum is replaced by the minimum.
    if (page > si.nMax) page = si.nMax;
    Integer pos = si.nPos;
    if (pos < si.nMin) pos = si.nMin;
    bar->ApplyScrollRange(si.nMin, std::max(si.nMax, si.nMin), true, std::max(page, 0), pos);
  }
  TuiContainerGripInfo grip;
  grip.Visible = GetHScrollBar() && GetVScrollBar() && GetHScrollBar()->GetVisible() &&
                 GetVScrollBar()->GetVisible() && FInnerControl->HandleAllocated() &&
                 dynamic_cast<IuiContainerInnerControl*>(FInnerControl) != nullptr;
  if (grip.Visible) GetSizeGripRectOfInner(FInnerControl, grip.Bounds);
  // The corner between the bars is repainted when it appears or has moved. The comparison needs
  // the old FSizeGrip, so that field is updated at the very end.
  if (grip.Visible && (!FSizeGrip.Visible || !(grip.Bounds == FSizeGrip.Bounds))) {
    HRGN rgn = CreateRectRgn(grip.Bounds.Left, grip.Bounds.Top, grip.Bounds.Right, grip.Bounds.Bottom);
    SendMessageA(FInnerControl->GetHandle(), WM_NCPAINT, reinterpret_cast<WPARAM>(rgn), 0);
    // WM_NCPAINT has been fully processed when SendMessage returns, and the region still belongs
    // to the caller.
    DeleteObject(rgn);
  }
  FSizeGrip = grip;
}

// ---------------------------------------------------------------- window procedure

void TuiContainer::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case CN_KEYDOWN: case CN_KEYUP: case CN_CHAR:
      if (FInnerControl && FInnerControl->HandleAllocated()) {
        // Keyboard messages that reach the container's window are meant for the inner control. Its
        // answer is returned, and the container does not process them itself.
        Message.Result = SendMessageA(FInnerControl->GetHandle(), Message.Msg, Message.WParam, Message.LParam);
        return;
      }
      break;
    case WM_SETFOCUS:
      if (!GetVisible()) return;
      // WParam names the window that lost the focus. Focus coming back from the inner control
      // never left the container, so it is not treated as gained.
      if (!IsDestroying() && HandleAllocated() && FInnerControl && FInnerControl->HandleAllocated() &&
          reinterpret_cast<HWND>(Message.WParam) == FInnerControl->GetHandle()) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_KILLFOCUS:
      // WParam names the window that gets the focus. Handing it to the inner control is a move
      // within the container, so no loss is reported.
      if (FInnerControl && FInnerControl->HandleAllocated() &&
          reinterpret_cast<HWND>(Message.WParam) == FInnerControl->GetHandle()) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_NCCALCSIZE:
      if (FNonClientLockCount > 0) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_NCPAINT:
      // Answered here so that the default frame is not painted; the container draws its border
      // itself.
      Message.Result = 0;
      return;
    case WM_WINDOWPOSCHANGING:
      if (IsDestroying()) {
        Message.Result = 0;
        return;
      }
      TuiControl::WndProc(Message);
      // Moving or showing the window can leave the focus on the container's own window, in which
      // case it is passed to the inner control. The csFocusing test keeps this from interfering
      // with a focus change already under way.
      if (HandleAllocated() && ::GetFocus() == GetHandle() && FInnerControl && FInnerControl->HandleAllocated() &&
          FInnerControl->CanFocus() && !GetControlState().Contains(csFocusing))
        if (TCustomForm* form = GetParentForm(this)) form->FocusControl(FInnerControl);
      return;
    case WM_WINDOWPOSCHANGED:
      TuiControl::WndProc(Message);
      // A background taken from the parent depends on where the container lies, so a move calls
      // for a refresh.
      if (!IsDestroying() && IsBackgroundFromParent()) UpdateMouseState(false);
      return;
    case WM_SETCURSOR:
      if (FInnerControl && reinterpret_cast<HWND>(Message.WParam) == GetHandle() &&
          LOWORD(Message.LParam) == HTCLIENT) {
        TPoint p;
        ReadCursorPosition(p);
        p = ScreenToClient(p);
        // Over the border or shadow the arrow is shown in place of the cursor meant for the inner
        // control. A result of 1 tells Windows that the cursor has been set.
        if (!RectContainsPoint(FViewInfo->ClientArea, p)) {
          ::SetCursor(Screen->GetCursors(crArrow));
          Message.Result = 1;
          return;
        }
      }
      break;
    case CM_ENABLEDCHANGED:
      TuiControl::WndProc(Message);
      EnabledChanged();
      return;
    case CM_CTL3DCHANGED:
    case CM_SYSCOLORCHANGE:
      TuiControl::WndProc(Message);
      UpdateMouseState(false);
      return;
    case CM_FONTCHANGED:
      if (FInternalChange) {
        TuiControl::WndProc(Message);
        AdjustInnerControlPosition();
        SynchronizeScrollBars(false);
        UpdateMouseState(false);
      } else {
        // A font set on the container becomes the normal style's font.
        const bool assigned = (Style()->GetAssignedValues() & StyleValueBit(svFont)) != 0;
        // A font that was not assigned before is copied into the style's font within the lock,
        // while an assigned one is replaced through SetFont after the lock is released.
        Style()->LockFontValue();
        if (!assigned) Style()->GetFont()->Assign(GetFont());
        Style()->UnlockFontValue();
        if (assigned) Style()->SetFont(GetFont());
        TuiControl::WndProc(Message);
      }
      return;
    case CM_PARENTCOLORCHANGED: {
      // Read before the inherited handling, since taking over the parent's colour may go through
      // HandleColorChange and write it to the style. The bit is cleared afterwards, so an
      // inherited colour does not count as an explicit one and the container keeps following its
      // parent.
      const bool wasAssigned = (Style()->GetAssignedValues() & StyleValueBit(svColor)) != 0;
      TuiControl::WndProc(Message);
      if (!wasAssigned || GetParentColor())
        Style()->SetAssignedValues(Style()->GetAssignedValues() & ~StyleValueBit(svColor));
      if (Style()->GetColor() != GetColor()) HandleStyleChange(Style());
      if (IsBackgroundFromParent() && !GetParentColor()) Invalidate();
      return;
    }
    case CM_PARENTFONTCHANGED: {
      // As with the colour, the earlier state is remembered so that a font inherited from the
      // parent does not end up as an assigned value.
      const bool wasAssigned = (Style()->GetAssignedValues() & StyleValueBit(svFont)) != 0;
      TuiControl::WndProc(Message);
      if (!GetParentFont()) Style()->RefreshUnassignedFont();
      if (!wasAssigned || GetParentFont())
        Style()->SetAssignedValues(Style()->GetAssignedValues() & ~StyleValueBit(svFont));
      return;
    }
    // Lets a refresh be requested through a window message, which can also be posted to run later.
    case UI_CONTAINER_UPDATEMOUSESTATE:
      UpdateMouseState(false);
      return;
    case UI_CONTAINER_SYNCHRONIZESCROLLBARS:
      SynchronizeScrollBars(false);
      return;
  }
  TuiControl::WndProc(Message);
}

// ---------------------------------------------------------------- container procedures

void GetContainerSizeGripRect(TuiContainer* Container, TRect& R) {
  // The grip lies in the column of the vertical bar and the row of the horizontal one, expressed
  // relative to the inner window's corner. With the bars at left 83 and top 43, the container's
  // client origin at screen (200, 100) and the inner window at (202, 102), it starts at (81, 41).
  // The result is empty unless both bars are visible and both windows exist.
  R = TRect{};
  TuiScrollBar* h = Container->GetHScrollBar();
  TuiScrollBar* v = Container->GetVScrollBar();
  TWinControl* inner = Container->GetInnerControl();
  if (h == nullptr || v == nullptr || !h->GetVisible() || !v->GetVisible() || inner == nullptr ||
      !inner->HandleAllocated() || !Container->HandleAllocated())
    return;
  const TPoint screen = Container->ClientToScreen(TPoint{v->GetLeft(), h->GetTop()});
  RECT wr;
  GetWindowRect(inner->GetHandle(), &wr);
  R = Bounds(screen.X - wr.left, screen.Y - wr.top, v->GetWidth(), h->GetHeight());
}

void FillContainerSizeGrip(TuiContainer* Container, const TRect& R) {
  if (R.Width() <= 0 || R.Height() <= 0) return;
  TWinControl* inner = Container->GetInnerControl();
  if (inner == nullptr || !inner->HandleAllocated()) return;
  const TuiCustomLookAndFeelPainter* painter = Container->Style()->GetLookAndFeel()->GetPainter();
  if (painter == nullptr) painter = TuiCustomLookAndFeelPainter::Instance();
  // The rectangle is relative to the window's corner and may lie outside its client area, so the
  // device context of the whole window is needed. It is released below, after the brush is
  // deleted.
  HDC dc = GetWindowDC(inner->GetHandle());
  HBRUSH brush = CreateSolidBrush(ColorToRGB(painter->GetSizeGripAreaColor()));
  FillRect(dc, AsRECT(const_cast<TRect*>(&R)), brush);
  DeleteObject(brush);
  ReleaseDC(inner->GetHandle(), dc);
}

void PaintContainerSizeGrip(TuiContainer* Container) {
  TRect r;
  GetContainerSizeGripRect(Container, r);
  FillContainerSizeGrip(Container, r);
}

void GetSizeGripRectOfInner(TWinControl* InnerControl, TRect& R) {
  R = TRect{};
  auto* inner = dynamic_cast<IuiContainerInnerControl*>(InnerControl);
  // The rectangle stays empty for a control that does not belong to a container.
  if (inner == nullptr || inner->GetControlContainer() == nullptr) return;
  GetContainerSizeGripRect(inner->GetControlContainer(), R);
}

// Tells whether a window lies below the control; the control's own window does not count. The
// child controls are walked in addition to the IsChild test, because a control can belong to
// another without its window being a child of the other's window.
bool IsRelatedWindow(TWinControl* Control, HWND Wnd) {
  if (Control == nullptr || Wnd == nullptr || !Control->HandleAllocated() || Control->GetHandle() == Wnd) return false;
  if (IsChild(Control->GetHandle(), Wnd)) return true;
  for (TControl* c : Control->Controls())
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated())
      if (w->GetHandle() == Wnd || IsRelatedWindow(w, Wnd)) return true;
  return false;
}

// Unlike IsRelatedWindow this accepts the control's own window, and looks at windows below it just
// when Deep is set.
bool IsControlWindow(TWinControl* Control, HWND Wnd, bool Deep) {
  if (Control == nullptr) return false;
  if (Control->HandleAllocated() && Control->GetHandle() == Wnd) return true;
  return Deep && IsRelatedWindow(Control, Wnd);
}

bool IsWindowOfControlForm(TControl* Control, HWND Wnd) {
  TCustomForm* form = GetParentForm(Control);
  if (form == nullptr || !form->HandleAllocated()) return false;
  if (form->GetHandle() == Wnd || IsRelatedWindow(form, Wnd)) return true;
  // A form without a parent control but with the child style is hosted in a foreign window. The
  // outermost window then stands for the form, and it and all its children are accepted.
  if (form->GetParent() == nullptr && (GetWindowLongPtrA(form->GetHandle(), GWL_STYLE) & WS_CHILD) != 0) {
    HWND outer = GetAncestor(form->GetHandle(), GA_ROOT);
    return outer == Wnd || IsChild(outer, Wnd);
  }
  return false;
}

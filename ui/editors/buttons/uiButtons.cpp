/*
 * Draws and drives a push button that can also carry a drop-down arrow or stay down as a member of
 * a group. A CN_DRAWITEM message sets the pressed and focus looks, from which RenderButton derives
 * one state, then paints backdrop, glyph with caption, arrow and focus rectangle. Mouse handlers
 * record in flags which part was pressed, and Click and the CN_COMMAND case read them to choose
 * between a click and a menu. Menus open and close through messages posted to the button itself.
 * The group options keep their down state in the button's flags and reach siblings by a broadcast
 * through the parent.
 */
#include "uiButtons.h"

#include <windowsx.h>

#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "gxThemes.h"
#include "uiDrawing.h"
#include "uiGeometry.h"
#include "uiStandardPainters.h"
#include "uiThemedPainter.h"
#include "uiEditUtils.h"

namespace {

// The body gives up 13 pixels to the arrow, not 15, so the two overlap by two: at width 100 the
// body ends at 87 and the arrow starts at 85.
constexpr Integer ArrowPartWidth = 15;

}  // namespace

// ---------------------------------------------------------------- colours

void TuiButtonColors::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TuiButtonColors*>(Source);
  if (other == nullptr) return TPersistent::Assign(Source);
  // The colours and the set of assigned ones travel together, since a lookup trusts an entry only
  // when its index is in the set. The owning button stays as it was.
  FColors = other->FColors;
  FAssignedColors = other->FAssignedColors;
  if (FOwningButton != nullptr) FOwningButton->Invalidate();
}

void TuiButtonColors::SetColorAt(TuiButtonAssignedColor Index, TColor Value) {
  // Both values mean "no colour of its own". The slot goes back to clDefault, which the drawing
  // code reads as a request for the painter's choice.
  if (Value == clNone || Value == clDefault) {
    FColors[Index] = clDefault;
    FAssignedColors.Exclude(Index);
  } else {
    if (FColors[Index] == Value && ColorAssigned(Index)) return;
    FColors[Index] = Value;
    FAssignedColors.Include(Index);
  }
  if (FOwningButton != nullptr) FOwningButton->Invalidate();
}

TuiButtonAssignedColor TuiButtonColors::ColorIndexForState(TuiButtonState State, bool IsText) {
  switch (State) {
    case uibsDefault: return IsText ? uibcDefaultText : uibcDefault;
    case uibsHot: return IsText ? uibcHotText : uibcHot;
    case uibsPressed: return IsText ? uibcPressedText : uibcPressed;
    case uibsDisabled: return IsText ? uibcDisabledText : uibcDisabled;
    default: return IsText ? uibcNormalText : uibcNormal;
  }
}

TColor TuiButtonColors::FaceColorFor(TuiButtonState State) const {
  const TuiButtonAssignedColor i = ColorIndexForState(State, false);
  if (ColorAssigned(i)) return FColors[i];
  // The fallback goes one step. An unassigned hot colour yields the normal entry as it stands,
  // even when that is clDefault; the default entry is consulted just for the normal state.
  return i == uibcNormal ? FColors[uibcDefault] : FColors[uibcNormal];
}

TColor TuiButtonColors::TextColorFor(TuiButtonState State) const {
  const TuiButtonAssignedColor i = ColorIndexForState(State, true);
  // The result may still be clDefault, in which case PrepareDrawColors asks the painter for a text
  // colour.
  if (ColorAssigned(i)) return FColors[i];
  return i == uibcNormalText ? FColors[uibcDefaultText] : FColors[uibcNormalText];
}

void TuiButtonColors::SetAssignedColors(TuiButtonAssignedColors Value) {
  // Works at design time only. It can take colours out of the set but not bring one in without a
  // value: an index whose entry is clDefault is dropped from Value again.
  if (Value == FAssignedColors || FOwningButton == nullptr || !FOwningButton->IsDesigning()) return;
  for (Integer i = uibcDefault; i <= uibcPressedText; ++i) {
    const auto index = static_cast<TuiButtonAssignedColor>(i);
    if (!Value.Contains(index))
      FColors[index] = clDefault;
    else if (FColors[index] == clDefault)
      Value.Exclude(index);
  }
  FAssignedColors = Value;
  FOwningButton->Invalidate();
}

// ---------------------------------------------------------------- speed-button options

TuiSpeedButtonOptions::TuiSpeedButtonOptions(TuiCustomButton* AButton) : FOwningButton(AButton) {
  SetCanBeFocused(true);
  SetGroupIndex(0);
}

TPersistent* TuiSpeedButtonOptions::GetOwner() const { return FOwningButton; }

bool TuiSpeedButtonOptions::GetDown() const {
  // The down state is a flag of the button, so drawing and the group logic read the same bit.
  return FOwningButton != nullptr && FOwningButton->HasFlag(TuiCustomButton::bfDown);
}

void TuiSpeedButtonOptions::SetDown(bool Value) {
  if (FOwningButton == nullptr) return;
  // Without a group a button cannot stay down, so any request turns into a request to be up.
  if (FGroupIndex == 0) Value = false;
  const bool down = GetDown();
  if (Value == down) return;
  // In a group that must keep one button down, the down button refuses to rise: in group 3 a
  // second click on it changes nothing. A lock count above zero lifts the rule, so a sibling can
  // take over.
  if (down && !FAllowAllUp && FGroupIndex != 0 && FLockCount == 0) return;
  FOwningButton->SetFlag(TuiCustomButton::bfDown, Value);
  // Siblings read this button's down state while handling the broadcast, so the flag has to be set
  // before it goes out.
  if (Value) NotifyGroup();
  FOwningButton->Invalidate();
}

void TuiSpeedButtonOptions::SetAllowAllUp(bool Value) {
  if (FAllowAllUp == Value) return;
  FAllowAllUp = Value;
  NotifyGroup();
}

void TuiSpeedButtonOptions::SetCanBeFocused(bool Value) {
  if (FCanBeFocused == Value) return;
  FCanBeFocused = Value;
  NotifyGroup();
  if (FOwningButton != nullptr) FOwningButton->Invalidate();
}

void TuiSpeedButtonOptions::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  NotifyGroup();
  if (AffectsButton()) FOwningButton->Invalidate();
}

void TuiSpeedButtonOptions::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  NotifyGroup();
  if (AffectsButton()) FOwningButton->Invalidate();
}

void TuiSpeedButtonOptions::SetGroupIndex(Integer Value) {
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  // Joining a group sends this button's settings to the members. Leaving it lets the button up,
  // which SetDown allows because the index is already 0.
  if (Value != 0)
    NotifyGroup();
  else
    SetDown(false);
}

void TuiSpeedButtonOptions::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TuiSpeedButtonOptions*>(Source);
  if (other == nullptr) return TPersistent::Assign(Source);
  // The group index is copied before the down state; with the index still 0, SetDown would refuse
  // to press the button.
  SetGroupIndex(other->FGroupIndex);
  SetAllowAllUp(other->FAllowAllUp);
  SetCanBeFocused(other->FCanBeFocused);
  SetDown(other->GetDown());
  SetFlat(other->FFlat);
  SetTransparent(other->FTransparent);
}

void TuiSpeedButtonOptions::NotifyGroup() {
  // Nothing is sent while the lock count is above zero, which keeps an update received from a
  // sibling from being echoed back to the group.
  if (FLockCount > 0 || !AffectsButton() || FGroupIndex == 0 || FOwningButton->GetParent() == nullptr) return;
  // The message carries the group number and the sending button; the CM_BUTTONPRESSED case in
  // WndProc compares both before it takes anything over.
  TMessage message{CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(FOwningButton), 0};
  FOwningButton->GetParent()->Broadcast(message);
}

void TuiSpeedButtonOptions::ApplyGroupChange(TuiSpeedButtonOptions* Source) {
  BeginGroupSync();
  // The scope exit ends the synchronisation even if a setter throws.
  TScopeExit end([this] { EndGroupSync(); });
  SetCanBeFocused(Source->FCanBeFocused);
  SetAllowAllUp(Source->FAllowAllUp);
  SetFlat(Source->FFlat);
  SetTransparent(Source->FTransparent);
  // Two members may not be down together, so this one gives way to the sender. Its action is
  // unchecked too, or the action and the button would disagree.
  if (Source->GetDown() && GetDown()) {
    SetDown(false);
    if (TAction* action = FOwningButton->GetAction()) action->SetChecked(false);
  }
}

// ---------------------------------------------------------------- button

TuiCustomButton::TuiCustomButton(TComponent* AOwner)
    : TButton(AOwner),
      FActionLink(std::make_unique<TActionClientLink>(
          [this](TAction* Action, bool CheckDefaults) { ActionChange(Action, CheckDefaults); })) {
  // Changes to the glyph and the look and feel both end in a repaint. The drawing canvas wraps the
  // control canvas, so the latter is made first and released last.
  FButtonGlyph = std::make_unique<TuiButtonGlyph>(this);
  FButtonGlyph->OnChange = [this](TObject*) { Invalidate(); };
  FColors = std::make_unique<TuiButtonColors>(this);
  FControlCanvas = std::make_unique<TControlCanvas>(this);
  FDrawCanvas = std::make_unique<TuiCanvas>(FControlCanvas.get());
  FLookAndFeel = std::make_unique<TuiLookAndFeel>(this);
  FLookAndFeel->OnChangeNotify = [this](TuiLookAndFeel*, TuiLookAndFeelValues) { Invalidate(); };
  FSpeedButtonOptions = std::make_unique<TuiSpeedButtonOptions>(this);
  SetDoubleBuffered(true);
  // The button declares that it fills its whole area, so its painting has to cover every pixel,
  // drawing the parent itself where it is see-through.
  FControlStyle.Include(csOpaque);
}

TuiCustomButton::~TuiCustomButton() {
  // The action link goes first, because its callback uses the glyph and the options released
  // below. Mouse tracking holds the address of a member and has to end as well.
  FActionLink.reset();
  ::StopMouseTracking(&FTrackingCaller);
  FSpeedButtonOptions.reset();
  FLookAndFeel.reset();
  FColors.reset();
  FButtonGlyph.reset();
  FDrawCanvas.reset();
  FControlCanvas.reset();
}

const TuiCustomLookAndFeelPainter* TuiCustomButton::GetButtonPainter() {
  const TuiCustomLookAndFeelPainter* painter = FLookAndFeel->GetPainter();
  // There is a painter in every case: the standard one stands in when the look and feel has none.
  // The Office 11 style is drawn by the Windows XP painter if button themes are usable, else by
  // the standard one.
  if (painter == nullptr) painter = TuiStandardLookAndFeelPainter::Instance();
  if (painter->GetPainterStyle() == uipsOffice11) {
    if (IsThemeKindUsable(dtkButton)) return TuiWinXPLookAndFeelPainter::Instance();
    return TuiStandardLookAndFeelPainter::Instance();
  }
  return painter;
}

bool TuiCustomButton::TracksHotState() {
  return !PaintsNatively() && GetButtonPainter()->DoesButtonTrackHover() && GetEnabled();
}

TuiButtonState TuiCustomButton::ResolveButtonState() {
  // The order sets the priority: disabled beats pressed, pressed beats hot, and hot beats the
  // focus or default look. The two FShows fields come from the latest HandleDrawItem.
  if (!GetEnabled()) return uibsDisabled;
  if (FShowsPressed) return uibsPressed;
  if (HasFlag(bfHot) && TracksHotState()) return uibsHot;
  if (FShowsFocusOrDefault) return uibsDefault;
  return uibsNormal;
}

TRect TuiCustomButton::CalculateContentRect(TuiButtonState State) {
  const Integer border = GetButtonPainter()->GetButtonBorderWidth(State);
  // With a border of 2, a 100 by 25 button gives 2, 2, 98, 23; a drop-down button then loses 13 on
  // the right and ends at 85.
  TRect r{border, border, GetWidth() - border, GetHeight() - border};
  if (FKind == uibkDropDownButton) r.Right -= 13;
  return r;
}

TRect TuiCustomButton::GetDropDownPartRect() {
  switch (FKind) {
    // A pure drop-down button counts as arrow all over, the split kind only in its right-hand
    // strip. The standard kind gets an empty rectangle, so no point hits it.
    case uibkDropDown: return TRect{0, 0, GetWidth(), GetHeight()};
    case uibkDropDownButton: return TRect{GetWidth() - ArrowPartWidth, 0, GetWidth(), GetHeight()};
    default: return TRect{};
  }
}

TColor TuiCustomButton::PrepareDrawColors(TuiButtonState State) {
  // Resetting the font on each paint discards what an OnGetDrawParams handler did to it last time.
  FDrawCanvas->SetFont(GetFont());
  const TColor face = FColors->FaceColorFor(State);
  const TColor text = FColors->TextColorFor(State);
  FDrawCanvas->GetFont()->SetColor(text != clDefault ? text
                                                     : GetButtonPainter()->GetButtonGlyphColor(State, GetFont()->GetColor()));
  return face;
}

void TuiCustomButton::PaintBackdrop(const TRect& R, TuiButtonState State, TColor Color) {
  const TuiCustomLookAndFeelPainter* painter = GetButtonPainter();
  TRect rect = R;
  const bool flat = FSpeedButtonOptions->GetFlat();
  // A flat button gets its frame at design time, or when it is enabled and either hot or in a
  // state other than normal. The face is then confined to the area inside the frame.
  if (!FLookAndFeel->GetNativeStyle() && FLookAndFeel->GetKind() != lfOffice11 &&
      (!flat || IsDesigning() || (State != uibsDisabled && (HasFlag(bfHot) || State != uibsNormal)))) {
    painter->PaintButtonFrame(FDrawCanvas.get(), rect, State);
    const Integer border = painter->GetButtonBorderWidth(State);
    rect = TRect{rect.Left + border, rect.Top + border, rect.Right - border, rect.Bottom - border};
  }
  FDrawCanvas->PushClipRegion();
  TScopeExit pop([this] { FDrawCanvas->PopClipRegion(); });
  FDrawCanvas->ClipToRect(rect);
  const TColor textColor = FDrawCanvas->GetFont()->GetColor();
  if (!FSpeedButtonOptions->GetTransparent()) {
    painter->PaintButton(FDrawCanvas.get(), rect, String(), State, false, Color, textColor, GetWordWrap(), true);
    return;
  }
  // A transparent button shows its parent when it is idle or disabled. Under the mouse it gets a
  // painted face if the painter tracks hovering, and the parent otherwise.
  const bool seeThrough = State == uibsDisabled || State == uibsNormal || HasFlag(bfHot);
  if (seeThrough && !(HasFlag(bfHot) && painter->DoesButtonTrackHover()))
    PaintParentOnCanvas(this, FDrawCanvas.get(), TRect{0, 0, GetWidth(), GetHeight()}, true);
  else
    painter->PaintButton(FDrawCanvas.get(), rect, String(), State, false, Color, textColor, GetWordWrap(), true);
}

void TuiCustomButton::RenderButton() {
  if (PaintsNatively()) return;
  TRect r{0, 0, GetWidth(), GetHeight()};
  const TuiCustomLookAndFeelPainter* painter = GetButtonPainter();
  if (painter == TuiWinXPLookAndFeelPainter::Instance()) {
    HTHEME theme = GetThemeForKind(dtkButton);
    // Themed buttons can have see-through edges, so the parent's background is laid down before
    // anything else.
    if (theme != nullptr && IsThemeBackgroundPartiallyTransparent(theme, 1, 1))
      DrawThemeParentBackground(GetHandle(), FDrawCanvas->GetDeviceContext(), &r);
  }
  TRect arrow;
  if (FKind == uibkDropDownButton) {
    arrow = TRect{r.Right - ArrowPartWidth, r.Top, r.Right, r.Bottom};
    r.Right -= 13;
  }
  const TuiButtonState state = ResolveButtonState();
  TColor face = PrepareDrawColors(state);
  // The handler runs after the colours are worked out and before anything uses them, so it can
  // change the face and the font for this one paint.
  if (OnGetDrawParams) OnGetDrawParams(this, state, face, FDrawCanvas->GetFont());
  PaintBackdrop(r, state, face);
  const Integer shift = painter->GetButtonPressedShift();
  // A pressed caption moves right and down by the painter's shift: a shift of 1 gives an offset of
  // 1, 1.
  const TPoint offset = state == uibsPressed && shift != 0 ? TPoint{shift, shift} : TPoint{0, 0};
  {
    FDrawCanvas->PushClipRegion();
    TScopeExit pop([this] { FDrawCanvas->PopClipRegion(); });
    FDrawCanvas->ClipToRect(CalculateContentRect(state));
    // The action's images are fetched on every paint, so a change of its image list or index shows
    // without a separate notice.
    SyncActionImages();
    // The caption is placed in the rectangle of the default state whatever the current state is,
    // so that a border changing width does not make it jump. Clipping still follows the current
    // state.
    FButtonGlyph->PaintGlyphAndCaption(FControlCanvas.get(), CalculateContentRect(uibsDefault), offset, GetCaption(),
                                       FLayout, FMargin, FSpacing, state, DrawTextBiDiModeFlags(0),
                                       painter == TuiWinXPLookAndFeelPainter::Instance(), GetWordWrap(), false);
  }
  if (FKind == uibkDropDownButton) {
    // The arrow looks pressed only while the menu is up. A press on the body leaves it hot if the
    // button acts as default, and normal otherwise.
    TuiButtonState arrowState = state;
    if (HasFlag(bfMenuShowing))
      arrowState = uibsPressed;
    else if (state == uibsPressed)
      arrowState = FActsAsDefault ? uibsHot : uibsNormal;
    PaintBackdrop(arrow, arrowState, face);
    painter->PaintArrowSymbol(FDrawCanvas.get(), arrow, arrowState, adDown);
  }
  if (CanFocus() && Focused() && !HasFlag(bfMenuShowing))
    FDrawCanvas->DrawFocusRectBW(painter->CalcButtonFocusRect(FDrawCanvas.get(), r));
}

void TuiCustomButton::HandleDrawItem(const DRAWITEMSTRUCT& Item) {
  // The device context belongs to the sender of the message and is borrowed for this paint; the
  // scope exit lets go of it even if painting throws.
  FControlCanvas->SetHandle(Item.hDC);
  TScopeExit release([this] { FControlCanvas->SetHandle(nullptr); });
  // Three things make the button look pressed: the system's selection unless the press was on the
  // arrow, an open menu on a pure drop-down button, and in speed mode a down button or a body
  // press with the mouse over it.
  FShowsPressed = ((Item.itemState & ODS_SELECTED) != 0 && !HasFlag(bfPressedOnArrow)) ||
                  (HasFlag(bfMenuShowing) && FKind == uibkDropDown) ||
                  (InSpeedMode() && (GetDown() || (HasFlag(bfHot) && HasFlag(bfPressedOnBody))));
  FShowsFocusOrDefault = ((Item.itemState & ODS_FOCUS) != 0 || (GetDefault() && IsDesigning()) || FActsAsDefault) &&
                         FSpeedButtonOptions->GetCanBeFocused();
  RenderButton();
}

void TuiCustomButton::CalculateOptimalSize(TSize& Size) {
  // The screen canvas is shared, so its device context is released on every way out.
  TuiScreenCanvas* canvas = GetScreenCanvas();
  TScopeExit release([canvas] { canvas->ReleaseDC(); });
  canvas->SetFont(GetFont());
  String text = RemoveAccelChars(GetCaption(), true);
  if (text.empty()) text = " ";
  // The width adds three times the letter R to the text, and the height is 14/8 of a line: a text
  // 40 wide with an R of 8 and a line of 16 gives 64 by 28.
  Size.cx = canvas->MeasureTextWidth(text) + 3 * canvas->MeasureTextWidth("R");
  Size.cy = ::MulDiv(canvas->MeasureTextHeight("Wg"), 14, 8);
}

void TuiCustomButton::SetPaintStyle(TuiButtonPaintStyle Value) {
  if (FPaintStyle == Value) return;
  FPaintStyle = Value;
  Invalidate();
}

void TuiCustomButton::SetKind(TuiButtonKind Value) {
  if (FKind == Value) return;
  FKind = Value;
  // The window is made anew, which runs CreateParams again for the new kind.
  if (HandleAllocated()) RecreateWnd();
}

void TuiCustomButton::SetLayout(TButtonLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

void TuiCustomButton::SetMargin(Integer Value) {
  // Values below -1 are ignored and the old margin stays.
  if (Value < -1 || FMargin == Value) return;
  FMargin = Value;
  Invalidate();
}

void TuiCustomButton::SetSpacing(Integer Value) {
  if (FSpacing == Value) return;
  FSpacing = Value;
  Invalidate();
}

void TuiCustomButton::SetDropDownMenu(TPopupMenu* Value) {
  if (FDropDownMenu == Value) return;
  // The notification follows the menu: the old one is released and the new one registered, so that
  // Notification can clear the pointer when the menu is destroyed.
  if (FDropDownMenu != nullptr) FDropDownMenu->RemoveFreeNotification(this);
  FDropDownMenu = Value;
  if (FDropDownMenu != nullptr) FDropDownMenu->FreeNotification(this);
}

void TuiCustomButton::Notification(TComponent* AComponent, TOperation Operation) {
  TButton::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDropDownMenu) FDropDownMenu = nullptr;
}

bool TuiCustomButton::CanFocus() { return TButton::CanFocus() && (FSpeedButtonOptions->GetCanBeFocused() || IsDesigning()); }

void TuiCustomButton::SetPopupMenu(TComponent* Value) {
  // A component that is neither a popup menu nor offers the popup-menu interface is dropped, and
  // the button ends up without a context menu.
  if (Value != nullptr && dynamic_cast<TPopupMenu*>(Value) == nullptr &&
      Supports<IuiPopupMenuComponent>(Value) == nullptr)
    Value = nullptr;
  TButton::SetPopupMenu(Value);
}

bool TuiCustomButton::PopupContextMenu(TComponent* Menu, Integer X, Integer Y) {
  return ShowPopupMenuAt(this, Menu, X, Y);
}

void TuiCustomButton::DoContextPopup(TPoint MousePos, bool& Handled) {
  TButton::DoContextPopup(MousePos, Handled);
  if (Handled) return;
  // The position -1, -1 means the menu was asked for from the keyboard; it then opens at the
  // button's top left corner.
  const TPoint p = (MousePos.X == -1 && MousePos.Y == -1) ? TPoint{0, 0} : MousePos;
  const TPoint screen = ClientToScreen(p);
  Handled = PopupContextMenu(GetPopupMenuComponent(), screen.X, screen.Y);
}

void TuiCustomButton::SetButtonStyle(bool ADefault) {
  if (ADefault == FActsAsDefault) return;
  FActsAsDefault = ADefault;
  Invalidate();
}

bool TuiCustomButton::FireDropDownMenuPopup(TPopupMenu*& Menu) {
  if (!OnDropDownMenuPopup) return false;
  bool handled = false;
  // The handler gets the menu by reference and may put another in its place. Answering true tells
  // ShowDropDownMenu that nothing is left to show.
  OnDropDownMenuPopup(this, Menu, handled);
  return handled;
}

void TuiCustomButton::RequestDropDown() {
  // The menu is asked for by a posted message, so the mouse or key handling under way finishes
  // first. A request is dropped while a menu is up or while the press that closed one is being
  // handled.
  if (HasFlag(bfMenuShowing) || FSuppressDropDown || !HandleAllocated()) return;
  ::PostMessageA(GetHandle(), DropDownMenuMessage, 0, 0);
}

void TuiCustomButton::NoteMouseDownPart(const TPoint& P) {
  if (FKind == uibkStandard)
    SetFlag(bfPressedOnBody, true);
  else if (RectContainsPoint(GetDropDownPartRect(), P))
    SetFlag(bfPressedOnArrow, true);
  else
    SetFlag(bfPressedOnBody, true);
}

void TuiCustomButton::DropDownIfOnArrow(const TPoint& P) {
  if (RectContainsPoint(GetDropDownPartRect(), P) && !HasFlag(bfMenuShowing) && !FSuppressDropDown) RequestDropDown();
}

void TuiCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // A button that takes no focus gets its presses straight from WndProc, without the system's
  // button code, so it has to capture the mouse itself to see the release.
  if (!FSpeedButtonOptions->GetCanBeFocused() && HandleAllocated()) ::SetCapture(GetHandle());
  TButton::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  NoteMouseDownPart(TPoint{X, Y});
  // MouseUp clears the part flags, so this keeps a separate note that the press began on the arrow
  // for the click command that may follow.
  FArrowPress = HasFlag(bfPressedOnArrow) && !HasFlag(bfPressedOnBody);
  if (FKind == uibkDropDownButton) DropDownIfOnArrow(TPoint{X, Y});
  Invalidate();
}

void TuiCustomButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TButton::MouseMove(Shift, X, Y);
  const bool inside = RectContainsXY(TRect{0, 0, GetWidth(), GetHeight()}, X, Y);
  // Moves stand in for enter and leave: a move inside sets the hot flag again, and a move outside,
  // seen while the mouse is captured, clears it.
  if (inside) MouseEnter();
  if (HasFlag(bfHot) && !inside) MouseLeave();
}

void TuiCustomButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Worked out before the base call and the clearing of the flags below, since it depends on them.
  // It holds for a left press released over the button when the button takes no focus.
  const bool toggle = !FSpeedButtonOptions->GetCanBeFocused() && Button == mbLeft && HasFlag(bfHot) &&
                      (HasFlag(bfPressedOnBody) || (HasFlag(bfPressedOnArrow) && FKind == uibkDropDown));
  if (toggle) SetDown(!GetDown());
  TButton::MouseUp(Button, Shift, X, Y);
  SetFlag(bfPressedOnBody, false);
  SetFlag(bfPressedOnArrow, false);
  if (!FSpeedButtonOptions->GetCanBeFocused() && HandleAllocated() && ::GetCapture() == GetHandle()) ::ReleaseCapture();
  // The system sends no click for such a button, so it is raised here. Click leaves the down state
  // alone in this mode, so the button is not toggled twice.
  if (toggle) Click();
  Invalidate();
  // Lifted after Click, because the release belonging to the press that closed the menu must still
  // be kept from reopening it. The next press is free to.
  if (!HasFlag(bfMenuShowing)) FSuppressDropDown = false;
}

void TuiCustomButton::MouseEnter() {
  ::StartMouseTracking(this, TRect{0, 0, GetWidth(), GetHeight()}, &FTrackingCaller);
  SetFlag(bfHot, true);
  if (GetEnabled()) Repaint();
}

void TuiCustomButton::MouseLeave() {
  ::StopMouseTracking(&FTrackingCaller);
  SetFlag(bfHot, false);
  if (GetEnabled()) Invalidate();
}

void TuiCustomButton::DblClick() {
  if (!FSpeedButtonOptions->GetCanBeFocused() && HandleAllocated()) ::SetCapture(GetHandle());
  if (FSpeedButtonOptions->GetGroupIndex() != 0) TButton::DblClick();
  POINT p;
  ::GetCursorPos(&p);
  // The second press of a double click is recorded like a first one, so the release after it
  // counts as a click. The cursor position is in screen coordinates and has to be converted.
  NoteMouseDownPart(ScreenToClient(TPoint{p.x, p.y}));
  Invalidate();
}

void TuiCustomButton::SetAction(TAction* Value) {
  // Read before the link changes. The glyph's images are cleared only when an action is really
  // removed; setting no action on a button without one keeps the images it has.
  const bool unlinking = Value == nullptr && GetAction() != nullptr;
  FActionLink->SetAction(Value, IsLoading());
  if (unlinking && !IsDestroying()) {
    FButtonGlyph->SetImages(nullptr);
    FButtonGlyph->SetImageIndex(-1);
  }
}

void TuiCustomButton::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* action = dynamic_cast<TAction*>(Sender);
  if (action == nullptr) return;
  // With CheckDefaults set, values the button already has win: a caption of its own stays, a
  // disabled button stays disabled and a down one stays down. Without it the action overrides
  // them.
  if (!CheckDefaults || GetCaption().empty()) SetCaption(action->GetCaption());
  if (!CheckDefaults || GetEnabled()) SetEnabled(action->GetEnabled());
  if (!CheckDefaults || GetHint().empty()) SetHint(action->GetHint());
  if (!CheckDefaults || !GetDown()) SetDown(action->GetChecked());
  SyncActionImages();
}

void TuiCustomButton::SyncActionImages() {
  TAction* action = GetAction();
  if (action == nullptr) return;
  TActionList* list = action->GetActionList();
  FButtonGlyph->SetImages(list != nullptr ? list->GetImages() : nullptr);
  FButtonGlyph->SetImageIndex(action->GetImageIndex());
}

void TuiCustomButton::Click() {
  // The toggle for a button that takes focus. It covers a press on the body and a click with no
  // press recorded, as from the keyboard, but not a press on the arrow alone or an accelerator
  // key.
  if (FSpeedButtonOptions->GetCanBeFocused() && !HasFlag(bfAccelClick) &&
      (HasFlag(bfPressedOnBody) || !(HasFlag(bfPressedOnBody) || HasFlag(bfPressedOnArrow))))
    SetDown(!GetDown());
  // On a pure drop-down button a click just asks for the menu; neither the inherited click nor the
  // action runs.
  if (FKind == uibkDropDown) return RequestDropDown();
  TButton::Click();
  if (TAction* action = GetAction()) action->Execute();
}

void TuiCustomButton::KeyDown(Word& Key, TShiftState Shift) {
  if (FKind == uibkDropDownButton && (Key == VK_UP || Key == VK_DOWN) &&
      (Shift.Contains(ssShift) || Shift.Contains(ssAlt))) {
    if (!HasFlag(bfMenuShowing)) RequestDropDown();
    // The key is used up, so Alt+Down or Shift+Up opens the menu and does nothing else.
    Key = 0;
    return;
  }
  TButton::KeyDown(Key, Shift);
}

void TuiCustomButton::ShowDropDownMenu() {
  if (FKind == uibkStandard) return;
  TPopupMenu* menu = FDropDownMenu;
  // The handler is asked before any flag changes, so a handled or missing menu leaves the button
  // as it was.
  if (FireDropDownMenuPopup(menu) || menu == nullptr) return;
  SetFlag(bfPressedOnArrow, false);
  SetFlag(bfMenuShowing, true);
  FSuppressDropDown = false;
  // Drawn before the menu opens, so that the button already looks pressed beneath it.
  Repaint();
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  const TRect screenRect{origin.X, origin.Y, origin.X + GetWidth(), origin.Y + GetHeight()};
  MONITORINFO info{};
  info.cbSize = sizeof(MONITORINFO);
  ::GetMonitorInfoA(::MonitorFromPoint(POINT{screenRect.Left, screenRect.Bottom}, MONITOR_DEFAULTTONEAREST), &info);
  const TRect work{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
  const TPoint p = DropDownMenuPoint(screenRect, CalcPopupMenuHeight(menu), work, FPopupAlignment);
  // The menu may serve other controls as well, so its alignment is changed for this popup and put
  // back even if Popup throws.
  const TPopupAlignment saved = menu->Alignment;
  TScopeExit restore([&] { menu->Alignment = saved; });
  menu->Alignment = ChooseMenuAlignment(p, work, FPopupAlignment);
  menu->SetPopupComponent(this);
  menu->Popup(p.X, p.Y);
  // Posted messages are fetched ahead of mouse input, so CloseUpMenu can still find a waiting
  // press in the queue. The window may have gone while the menu was up, hence the check.
  if (HandleAllocated()) ::PostMessageA(GetHandle(), CloseUpMenuMessage, 0, 0);
}

TPoint TuiCustomButton::DropDownMenuPoint(const TRect& ButtonScreen, Integer MenuHeight, const TRect& WorkArea,
                                          TPopupAlignment Alignment) {
  TPoint p{ButtonScreen.Left, ButtonScreen.Bottom};
  if (Alignment == paRight) p.X = ButtonScreen.Right;
  if (Alignment == paCenter) p.X = ButtonScreen.Left + ButtonScreen.Width() / 2;
  // A menu that would pass the bottom of the work area goes above the button with a gap of 2. For
  // a button from 700 to 725, a menu of 100 and a limit of 768, the top becomes 598 and the menu
  // ends at 698.
  if (p.Y + MenuHeight > WorkArea.Bottom) p.Y -= MenuHeight + ButtonScreen.Height() + 2;
  return p;
}

TPopupAlignment TuiCustomButton::ChooseMenuAlignment(const TPoint& P, const TRect& WorkArea,
                                                     TPopupAlignment Alignment) {
  if (P.X <= WorkArea.Left) return paRight;
  if (P.X >= WorkArea.Right) return paLeft;
  return Alignment;
}

void TuiCustomButton::CloseUpMenu() {
  // Decides whether the press that dismissed the menu was on the arrow, either already recorded or
  // still waiting in the queue. If so, that press must not open the menu again.
  bool suppress = HasFlag(bfPressedOnArrow);
  MSG msg;
  if (!suppress && HandleAllocated() &&
      ::PeekMessageA(&msg, GetHandle(), WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_NOREMOVE) &&
      (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK))
    suppress = RectContainsXY(GetDropDownPartRect(), GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
  FSuppressDropDown = suppress;
  SetFlag(bfMenuShowing, false);
  Repaint();
}

void TuiCustomButton::CreateParams(TCreateParams& Params) {
  TButton::CreateParams(Params);
  // Owner drawing is what brings the CN_DRAWITEM messages the painting depends on; a natively
  // painted button leaves it to the system.
  if (!PaintsNatively()) Params.Style |= BS_OWNERDRAW;
}

void TuiCustomButton::CreateHandle() {
  const bool enabled = GetEnabled();
  TButton::CreateHandle();
  FButtonGlyph->GetImageIndexForState(enabled ? uibsNormal : uibsDisabled);
}

void TuiCustomButton::WndProc(TMessage& Message) {
  // The system's button code takes the focus on a press, so for a button that must not have it the
  // press is handled here and goes no further.
  if (!IsDesigning() && !FSpeedButtonOptions->GetCanBeFocused()) {
    if (Message.Msg == WM_LBUTTONDOWN) {
      MouseDown(mbLeft, KeysToShiftState(Message.WParam), GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
      return;
    }
    if (Message.Msg == WM_LBUTTONDBLCLK) {
      DblClick();
      return;
    }
  }
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      // Claims the background is erased. The whole button is painted in one go, and a separate
      // erase would flicker.
      Message.Result = 1;
      return;
    case WM_LBUTTONDBLCLK:
      // A fast second click is passed on as an ordinary press, so quick clicking loses none.
      Message.Msg = WM_LBUTTONDOWN;
      break;
    case WM_CAPTURECHANGED:
      TButton::WndProc(Message);
      if (!IsDesigning()) {
        POINT p;
        ::GetCursorPos(&p);
        // If the capture was lost with the mouse over another window, no release or leave may
        // follow, so the hot and pressed flags are dropped here.
        if (HandleAllocated() && ::WindowFromPoint(p) != GetHandle()) {
          SetFlag(bfHot | bfPressedOnBody | bfPressedOnArrow, false);
          Invalidate();
        }
      }
      return;
    case CN_DRAWITEM:
      if (!IsDestroying()) HandleDrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam));
      Message.Result = 1;
      return;
    case CN_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
      item->itemWidth = static_cast<UINT>(GetWidth());
      item->itemHeight = static_cast<UINT>(GetHeight());
      Message.Result = 1;
      return;
    }
    case CN_COMMAND:
      // The system reports a click for a press on the arrow too. It is swallowed, or opening the
      // menu would also run the button's click. The note is cleared either way and so serves one
      // command.
      if (HIWORD(Message.WParam) == BN_CLICKED && FKind == uibkDropDownButton &&
          ((HasFlag(bfPressedOnArrow) && !HasFlag(bfPressedOnBody)) || FArrowPress)) {
        FArrowPress = false;
        Message.Result = 0;
        return;
      }
      FArrowPress = false;
      break;
    case BM_SETSTYLE:
      // The default look follows the focus; the window stays owner-drawn.
      if (!PaintsNatively()) {
        // The low four bits hold the requested button type and are read before the next line
        // overwrites them.
        SetButtonStyle((Message.WParam & 0x0F) == BS_DEFPUSHBUTTON);
        Message.WParam = BS_OWNERDRAW;
      }
      break;
    case CM_DIALOGCHAR:
      if (IsAccelOf(static_cast<char>(Message.WParam), GetCaption()) && CanFocus()) {
        // The flag tells Click not to toggle the down state for an accelerator; the scope exit
        // clears it even if a click handler throws.
        SetFlag(bfAccelClick, true);
        TScopeExit reset([this] { SetFlag(bfAccelClick, false); });
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
      if (IsPopupMenuShortCut(GetPopupMenuComponent(), Message)) {
        Message.Result = 1;
        return;
      }
      break;
    case CM_ENABLEDCHANGED:
      TButton::WndProc(Message);
      // A disabled button drops its hot flag, or it would light up when enabled again with the
      // mouse elsewhere.
      if (!GetEnabled()) SetFlag(bfHot, false);
      Invalidate();
      return;
    case CM_FONTCHANGED:
      TButton::WndProc(Message);
      Invalidate();
      return;
    case CM_MOUSEENTER:
      TButton::WndProc(Message);
      if (!IsDesigning()) {
        FireMouseEnter();
        MouseEnter();
      }
      return;
    case CM_MOUSELEAVE:
      TButton::WndProc(Message);
      if (!IsDesigning()) {
        FireMouseLeave();
        MouseLeave();
      }
      return;
    case CM_BUTTONPRESSED: {
      auto* sender = reinterpret_cast<TuiCustomButton*>(Message.LParam);
      const Integer group = FSpeedButtonOptions->GetGroupIndex();
      // The broadcast reaches the sender and other groups as well, so both are filtered out. The
      // sender is used through its pointer while the broadcast runs and is not kept.
      if (InSpeedMode() && group != 0 && static_cast<Integer>(Message.WParam) == group && sender != nullptr &&
          sender != this) {
        FSpeedButtonOptions->ApplyGroupChange(sender->FSpeedButtonOptions.get());
        Invalidate();
      }
      return;
    }
    case DropDownMenuMessage:
      ShowDropDownMenu();
      return;
    case CloseUpMenuMessage:
      CloseUpMenu();
      return;
    default: break;
  }
  TButton::WndProc(Message);
}

/*
 * Gives static items, separators and buttons their mouse handling, sizes, view parts and painting,
 * and runs the opening and closing of button drop-downs. Activate and Deactivate choose between
 * acting at once and waiting on one of two hover timers that the button-like controls share; the
 * timer procedure comes back through FirePendingOpen and FirePendingClose. The button class
 * supplies the opening itself and the tests for whether its menu is open. On a toolbar that is not
 * being customized, the bar must be marked pressed before Activate opens anything. The timers hold
 * plain control pointers, so a control has to withdraw from them before it dies.
 */
#include "gxBarButtonControls.h"

#include <algorithm>

#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarPainterInterface.h"
#include "gxBarViewInfo.h"
#include "Menus.h"
#include "platform/rtl/ScopeExit.h"
#include "uiObjectLinks.h"

namespace {

bool IsCustomizingOrDesigning(TgxBarItemControl* Control) {
  TCustomgxBarControl* bar = Control->GetParent();
  return bar != nullptr && bar->IsCustomizing();
}

// A drop-down's bar control goes away when it closes.
void CloseBarControl(TCustomgxBarControl* Bar) {
  // The alive test has to come before IsDestroyingBar, which already calls into the bar.
  if (Bar == nullptr || !IsBarControlAlive(Bar) || Bar->IsDestroyingBar()) return;
  Bar->CloseDropDownBar();
}

// ---- the hover timers
struct THoverTimer {
  UINT_PTR Id = 0;
  TgxBarButtonLikeControl* Control = nullptr;
};
// One opening and one closing can pend at a time for the whole unit, so starting a timer for one
// control displaces another control's wait of the same kind.
THoverTimer gPendingOpen;
THoverTimer gPendingClose;

void KillHoverTimer(THoverTimer& Timer) {
  // These timers belong to no window, so the id returned by SetTimer is the sole handle for
  // stopping them.
  if (Timer.Id != 0) KillTimer(nullptr, Timer.Id);
  Timer.Id = 0;
  Timer.Control = nullptr;
}

// A timer message already queued can still arrive after its timer was killed or replaced. Its id
// then matches neither record and nothing opens or closes. A live id is never 0, so an idle record
// cannot match.
void CALLBACK HoverTimerProc(HWND, UINT, UINT_PTR Id, DWORD) {
  if (Id == gPendingOpen.Id)
    TgxBarButtonLikeControl::FirePendingOpen();
  else if (Id == gPendingClose.Id)
    TgxBarButtonLikeControl::FirePendingClose();
  else
    KillTimer(nullptr, Id);
}

void StartHoverTimer(THoverTimer& Timer, TgxBarButtonLikeControl* Control) {
  // Overwriting Id without killing the old timer would leave that one ticking with nobody knowing
  // its id.
  KillHoverTimer(Timer);
  Timer.Id = SetTimer(nullptr, 0, gxBarHoverDelay, HoverTimerProc);
  Timer.Control = Control;
}

// Carries out a pending close at once.
void FlushPendingClose() {
  // Read before the kill, which clears the record.
  TgxBarButtonLikeControl* control = gPendingClose.Control;
  KillHoverTimer(gPendingClose);
  if (control != nullptr) control->Deactivate(true);
}

}  // namespace

// ---------------------------------------------------------------- static

bool TgxBarCustomStaticControl::AcceptsMouseByState() {
  // Outside customization a static item ignores the mouse; there it has to be selectable and
  // draggable like other items.
  return IsCustomizingOrDesigning(this) && TgxBarItemControl::AcceptsMouseByState();
}

void TgxBarCustomStaticControl::Draw(const TRect& R, Integer) { GetPainter()->DrawStaticItem(this, R, false); }

// A static item shows what it has: the caption if the item allows it, the glyph if one exists at
// the current view size, possibly both or neither.
TgxBarViewStructure TgxBarCustomStaticControl::GetDefaultViewStructure() {
  TgxBarViewStructure result;
  TgxBarItem* item = GetItemLink() != nullptr ? GetItemLink()->GetItem() : nullptr;
  if (item != nullptr && item->GetShowCaption()) result.Include(vsCaption);
  if (HasGlyph(GetViewSize())) result.Include(vsGlyph);
  return result;
}

// ---------------------------------------------------------------- separator

bool TgxBarSeparatorControl::IsFirstLink() { return GetItemLink() != nullptr && GetItemLink()->GetIndex() == 0; }

void TgxBarSeparatorControl::Draw(const TRect& R, Integer) {
  TuiCanvas* canvas = GetCanvas();
  TFont* font = canvas->GetFont();
  // The font belongs to the canvas and is used by later drawing too, so the bold style is undone
  // on leaving, also when the painter throws.
  const TFontStyles style = font->GetStyle();
  font->SetStyle(TFontStyles{fsBold});
  TScopeExit restore([&] { font->SetStyle(style); });
  const String caption = GetViewStructure().Contains(vsCaption) ? GetItemLink()->GetCaption() : String();
  GetPainter()->DrawSeparatorItem(canvas, R, caption, GetParentOrientation(), IsFirstLink(),
                                  GetParent()->GetToolbarBrush());
}

// A caption appears only in menus. On a bar the empty set makes CalcHeight return the plain group
// separator size.
TgxBarViewStructure TgxBarSeparatorControl::GetDefaultViewStructure() {
  TgxBarItem* item = GetItemLink() != nullptr ? GetItemLink()->GetItem() : nullptr;
  if (IsInMenu() && item != nullptr && item->GetShowCaption()) return {vsCaption};
  return {};
}

Integer TgxBarSeparatorControl::CalcHeight() {
  if (!GetViewStructure().Contains(vsCaption)) return GetParent()->GetGroupSeparatorSize();
  // The divider lines above (not for the first link) and below the text.
  const Integer spacing = GetPainter()->GetSeparatorLineHeight();
  // With a line height of 3, a captioned separator is 3 higher than its text as the first link and
  // 6 higher elsewhere.
  return spacing * (IsFirstLink() ? 1 : 2) + TgxBarCustomStaticControl::CalcHeight();
}

Integer TgxBarSeparatorControl::GetMinimumSize() { return 2 * GetParent()->GetIconAreaSize(); }

Integer TgxBarSeparatorControl::CalcHorizontalExtent() { return GetParent()->GetGroupSeparatorSize(); }

// ---------------------------------------------------------------- button-like

TgxBarButtonLikeControl::~TgxBarButtonLikeControl() {
  // The fader works on this control, so a running fade has to stop before the control is gone.
  if (FFadingData != nullptr) GetFader()->StopFade(this);
  CancelPendingTimers();
  if (TCustomgxBarControl* bar = GetDropDownBarControl()) CloseBarControl(bar);
}

TgxBarButtonLikeControl* TgxBarButtonLikeControl::GetPendingOpenControl() { return gPendingOpen.Control; }
TgxBarButtonLikeControl* TgxBarButtonLikeControl::GetPendingCloseControl() { return gPendingClose.Control; }

void TgxBarButtonLikeControl::FirePendingOpen() {
  // The control is read first because the kill clears it. The kill comes before Activate because a
  // Windows timer repeats until stopped.
  TgxBarButtonLikeControl* control = gPendingOpen.Control;
  KillHoverTimer(gPendingOpen);
  if (control != nullptr) control->Activate(true, true);
}

void TgxBarButtonLikeControl::FirePendingClose() {
  TgxBarButtonLikeControl* control = gPendingClose.Control;
  KillHoverTimer(gPendingClose);
  if (control != nullptr) control->Deactivate(true);
}

void TgxBarButtonLikeControl::CancelPendingTimers() {
  // The records are shared, so a control may stop a timer only if it is the one waiting on it.
  if (gPendingOpen.Control == this) KillHoverTimer(gPendingOpen);
  if (gPendingClose.Control == this) KillHoverTimer(gPendingClose);
}

bool TgxBarButtonLikeControl::IsInToolbar() { return GetParent() != nullptr && GetParent()->GetBarKind() == 0; }
bool TgxBarButtonLikeControl::IsInSubMenu() { return GetParent() != nullptr && GetParent()->GetBarKind() == 2; }

Integer TgxBarButtonLikeControl::GetArrowWidth() {
  if (IsInSubMenu()) return GetParent()->GetMenuArrowWidth();
  TgxBarManager* manager = GetItemLink()->Manager();
  IgxBarPainter* painter = GetPainter();
  if (manager == nullptr || painter == nullptr) return 0;
  return painter->GetButtonArrowWidth(manager, manager->GetImageOptions()->GetLargeIcons());
}

bool TgxBarButtonLikeControl::CanDropDown() {
  TgxBarManager* manager = GetItemLink() != nullptr ? GetItemLink()->Manager() : nullptr;
  return IsEnabled() || (manager != nullptr && manager->IsDesigning());
}

// The base version only marks the bar as pressed; TgxBarButtonControl adds the opening.
void TgxBarButtonLikeControl::EnterButtonDownMode(bool) {
  if (GetParent() != nullptr) GetParent()->SetPressed(true);
}

bool TgxBarButtonLikeControl::IsCaptionShadowAllowed() { return GetPainter()->HasItemBackgroundColor(); }

// The painters of this library never ask for a selected caption.
bool TgxBarButtonLikeControl::IsCaptionSelected() { return false; }

// Flag decides only whether the drop-down's bar is closed; pending timers are dropped and the
// control is repainted either way.
void TgxBarButtonLikeControl::CloseDropDown(bool Flag) {
  CancelPendingTimers();
  if (Flag) CloseBarControl(GetDropDownBarControl());
  Repaint();
}

// Fading is limited to bars of kind 0, and an open drop-down rules it out. The painter must both
// support the skin interface and implement the fading interface, since Draw calls the latter
// without a further test.
bool TgxBarButtonLikeControl::CanFade() {
  TCustomgxBarControl* parent = GetParent();
  if (parent == nullptr || parent->GetBarKind() != 0) return false;
  IgxBarPainter* painter = GetPainter();
  // The toolbar allows fading when its look offers it and a fader exists.
  return painter != nullptr && painter->SupportsSkinInterface() && FadingPainter() != nullptr &&
         GetFader() != nullptr && !IsDroppedDown();
}

IgxBarItemFadingPainter* TgxBarButtonLikeControl::FadingPainter() {
  return dynamic_cast<IgxBarItemFadingPainter*>(GetPainter());
}

void TgxBarButtonLikeControl::FadeHotPart(bool In) {
  if (In)
    GetFader()->FadeIn(this);
  else
    GetFader()->FadeOut(this);
}

// Fills the two images for a fade. On the early return both pointers stay as the caller passed
// them, and the four integers are not written in either case.
void TgxBarButtonLikeControl::GetFadingImages(std::unique_ptr<TBitmap>& ANormalBitmap,
                                              std::unique_ptr<TBitmap>& AHotBitmap, Integer&, Integer&, Integer&,
                                              Integer&) {
  if (IsInSubMenu() || FadingPainter() == nullptr || GetParent() == nullptr || !GetParent()->HandleAllocated())
    return;
  ANormalBitmap = DrawFadingImage(false);
  AHotBitmap = DrawFadingImage(true);
}

std::unique_ptr<TBitmap> TgxBarButtonLikeControl::DrawFadingImage(bool Selected) {
  const TRect r = GetViewInfo()->GetBounds();
  auto image = std::make_unique<TBitmap>(r.Width(), r.Height(), pf32bit);
  TuiCanvas canvas(image->GetCanvas());
  HDC dc = canvas.GetDeviceContext();
  POINT old;
  // PaintTo works in bar coordinates, so the origin is shifted: a control at (40, 5) lands at (0,
  // 0) of an image that is only as large as the control.
  SetViewportOrgEx(dc, -r.Left, -r.Top, &old);
  // While this holds a value, Draw takes its fading branch with that selection state. It must be
  // reset on leaving, or ordinary painting would go on drawing the fading picture.
  FFadingImageSelected = Selected;
  TScopeExit restore([&] {
    FFadingImageSelected.reset();
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
  });
  PaintTo(&canvas, r, GetParent()->GetOrientationKind());
  return image;
}

void TgxBarButtonLikeControl::Activate(bool Immediate, bool ByMouse) {
  if (IsDroppedDown()) {
    // Returning to a control whose menu is open cancels its pending close, so the menu stays.
    CancelPendingTimers();
    return;
  }
  // Set before the drop-down tests, so a control without a drop-down becomes active as well.
  IsActive = true;
  if (!HasDropDown() || !CanDropDown()) return;
  const bool customizing = IsCustomizingOrDesigning(this);
  if (IsInToolbar()) {
    // Hovering over a toolbar opens nothing until the bar is pressed; from then on menus open
    // without the delay.
    if (!customizing && !GetParent()->GetPressed()) return;
    Immediate = true;
  }
  if (Immediate || customizing) {
    // A close still waiting, perhaps for a neighbouring control, is carried out first so that its
    // menu does not remain beside the new one.
    FlushPendingClose();
    OpenDropDown(ByMouse);
    return;
  }
  // Only this control's own pending close is withdrawn. Another control's close keeps running and
  // its menu shuts when that timer fires.
  if (gPendingClose.Control == this) KillHoverTimer(gPendingClose);
  KillHoverTimer(gPendingOpen);
  StartHoverTimer(gPendingOpen, this);
}

void TgxBarButtonLikeControl::Deactivate(bool Immediate) {
  TCustomgxBarControl* parent = GetParent();
  // These cases close at once. Otherwise only a timer is started, and IsActive stays true until
  // FirePendingClose calls back with Immediate set.
  if (IsInToolbar() || Immediate || parent == nullptr || parent->IsDestroyingBar() ||
      IsCustomizingOrDesigning(this)) {
    IsActive = false;
    CloseDropDown(GetDropDownBarControl() != nullptr);
    return;
  }
  // The pointer left before the delay ran out, so the menu must not open any more. A close is
  // scheduled only if there is something open.
  if (gPendingOpen.Control == this) KillHoverTimer(gPendingOpen);
  if (IsDroppedDown()) StartHoverTimer(gPendingClose, this);
}

void TgxBarButtonLikeControl::CalcDrawParams(bool Full) {
  TgxBarItemControl::CalcDrawParams(Full);
  TgxBarItemControlDrawParams* p = GetDrawParams();
  p->DropDownWidth = GetArrowWidth();
  p->ArrowSize = GetParent() != nullptr ? GetParent()->GetMenuArrowHeight() : 0;
}

void TgxBarButtonLikeControl::Draw(const TRect& R, Integer) {
  if (FFadingImageSelected.has_value()) {
    TgxBarItemControlDrawParams* p = GetDrawParams();
    p->DrawnSelected = *FFadingImageSelected;
    // The unselected image must show no hot part, whatever the mouse is over while it is made.
    if (!p->DrawnSelected) p->HotPartIndex = -1;
    FadingPainter()->DrawFadingImage(this, p->Canvas, R);
    return;
  }
  // A running fade shows its current frame instead.
  TuiCanvas* canvas = GetDrawParams()->Canvas;
  // When no frame could be drawn, the result is false and the normal content is painted below.
  if (FFadingData != nullptr && canvas != nullptr && FFadingData->DrawFadeFrame(canvas->GetDeviceContext(), R)) return;
  GetPainter()->DrawButtonContent(this, R);
}

// In a submenu Right opens the next level, leaving Up and Down for other use; elsewhere Up and
// Down open the drop-down.
bool TgxBarButtonLikeControl::IsDropDownKey(Word Key) {
  if (!HasDropDown()) return false;
  if (IsInSubMenu()) return Key == VK_RIGHT;
  return Key == VK_UP || Key == VK_DOWN;
}

void TgxBarButtonLikeControl::KeyDown(Word& Key, TShiftState Shift) {
  TgxBarItemControl::KeyDown(Key, Shift);
  // Key is passed by reference, so the test sees whatever the inherited handling left in it. The
  // call is virtual and opens the menu for a button.
  if (IsDropDownKey(Key)) EnterButtonDownMode(false);
}

void TgxBarButtonLikeControl::CloseUp(bool IsSelected, bool& Handled) {
  if (!IsSelected) {
    TgxBarItemControl::CloseUp(IsSelected, Handled);
    return;
  }
  if (GetParent()->GetPressed() && IsDroppedDown()) GetParent()->LeaveIfFocused();
}

// ---------------------------------------------------------------- button

TgxBarButton* TgxBarButtonControl::ButtonItem() const {
  // Null without a link or when the item is of another class, so callers test the result and fall
  // back to a default.
  return GetItemLink() != nullptr ? dynamic_cast<TgxBarButton*>(GetItemLink()->GetItem()) : nullptr;
}

TgxBarPaintStyle TgxBarButtonControl::GetPaintStyle() {
  const TgxBarPaintStyle style = GetItemLink() != nullptr ? GetItemLink()->GetPaintStyle() : psStandard;
  // Only the standard style outside menus is adjusted: a button without a glyph becomes psCaption
  // there, as it would otherwise show nothing.
  return style == psStandard && !IsInMenu() ? AdjustPaintStyle(style) : style;
}

TgxBarPaintStyle TgxBarButtonControl::AdjustPaintStyle(TgxBarPaintStyle Value) {
  if (Value == psStandard && !HasGlyph(GetViewSize())) return psCaption;
  return Value;
}

TgxBarViewStructure TgxBarButtonControl::GetDefaultViewStructure() {
  const bool menu = IsInMenu();
  switch (GetPaintStyle()) {
    case psStandard:
      if (menu) return {vsGlyph, vsCaption};
      return HasGlyph(GetViewSize()) ? TgxBarViewStructure{vsGlyph} : TgxBarViewStructure{vsCaption};
    case psCaption:
      return {vsCaption};
    case psCaptionInMenu:
      // On a bar this style shows the glyph alone, even if the item has none.
      return menu ? TgxBarViewStructure{vsCaption} : TgxBarViewStructure{vsGlyph};
    case psCaptionGlyph:
      return {vsGlyph, vsCaption};
  }
  return {};
}

TgxBarViewStructure TgxBarButtonControl::GetViewStructure() {
  // At this view level the glyph stands alone whatever the paint style says, which also removes
  // the caption from the size calculations below.
  if (GetViewInfo() != nullptr && GetViewInfo()->GetViewLevel() == ivlSmallIcon) return {vsGlyph};
  return TgxBarButtonLikeControl::GetViewStructure();
}

// Part 0 is the button face and part 1 the drop-down arrow; Click and DoDropDown tell them apart
// by the hot part index.
Integer TgxBarButtonControl::GetPartCount() { return HasDropDown() ? 2 : 1; }

void TgxBarButtonControl::CalcParts() {
  TgxBarButtonLikeControl::CalcParts();
  // Without a drop-down there is no second part to split off, and the inherited bounds stand.
  if (FParts.size() < 2) return;
  GetPainter()->CalcButtonPartBounds(GetViewInfo()->GetBounds(), true, GetArrowWidth(), FParts[0], FParts[1]);
}

bool TgxBarButtonControl::HasDropDown() {
  const TgxBarButton* button = ButtonItem();
  return button != nullptr && button->HasDropDownStyle();
}

bool TgxBarButtonControl::ReleasesAfterClick() {
  TgxBarButton* button = ButtonItem();
  return button == nullptr || button->GetUnclickAfterDoing();
}

// Outside submenus the answer is always yes; inside one the item's own setting decides, and a
// missing item counts as no.
bool TgxBarButtonControl::ClosesMenuOnClick() {
  if (!IsInSubMenu()) return true;
  const TgxBarButton* button = ButtonItem();
  return button != nullptr && button->GetCloseSubMenuOnClick();
}

bool TgxBarButtonControl::IsDrawnSelected() {
  // Customizing suppresses the inherited selection, but a pressed button still shows as selected.
  return (TgxBarButtonLikeControl::IsDrawnSelected() && !IsCustomizingOrDesigning(this)) || GetPressed();
}

// Needs both the flag and an existing bar control, so it is false again as soon as either goes.
bool TgxBarButtonControl::IsDroppedDown() { return FDroppedDown && GetDropDownBarControl() != nullptr; }

TCustomgxBarControl* TgxBarButtonControl::GetDropDownBarControl() {
  const TgxBarButton* button = ButtonItem();
  TgxBarItemLinks* links = button != nullptr ? button->GetItemLinks() : nullptr;
  return links != nullptr ? links->GetBarControl() : nullptr;
}

bool TgxBarButtonControl::NeedsMouseCapture() {
  return !IsDroppedDown() && GetParent() != nullptr && GetParent()->GetBarKind() == 1;
}

void TgxBarButtonControl::PaintStyleChanged() { RebuildParent(); }

bool TgxBarButtonControl::DrawsGrayScale() { return false; }

String TgxBarButtonControl::GetShortCutText() {
  const TgxBarItem* item = GetItemLink() != nullptr ? GetItemLink()->GetItem() : nullptr;
  return item != nullptr && item->GetShortCut() != 0 ? ShortCutToText(item->GetShortCut()) : String();
}

Integer TgxBarButtonControl::CalcHeight() {
  const TgxBarButton* button = ButtonItem();
  // A lowered button has its border on both sides: a border size of 1 adds 2.
  return TgxBarButtonLikeControl::CalcHeight() +
         (button != nullptr && button->GetLowered() ? 2 * GetPainter()->GetLoweredBorderSize() : 0);
}

Integer TgxBarButtonControl::CalcVerticalContentExtent() {
  Integer extent = TgxBarButtonLikeControl::CalcVerticalContentExtent();
  if (GetViewStructure().Contains(vsCaption)) {
    const TSize glyph = GetGlyphSize(GetViewSize());
    // The extent is measured across the bar, so on a vertical bar the glyph's width counts instead
    // of its height. Taking the larger value keeps room for a glyph taller than the caption.
    extent = std::max(extent, IsVerticalParent() ? glyph.cx : glyph.cy);
  }
  return extent;
}

Integer TgxBarButtonControl::GetCalculatedWidth() {
  Integer width = TgxBarButtonLikeControl::GetCalculatedWidth();
  // Only outside menus does the arrow part widen the button.
  if (!IsInMenu() && HasDropDown()) width += GetArrowWidth();
  const TgxBarButton* button = ButtonItem();
  if (button != nullptr && button->GetLowered()) width += 2 * GetPainter()->GetLoweredBorderSize();
  return width;
}

// True while the mouse is held on part 0 of an active bar, or when the control is pressed. A
// check-style button is left out of the second case, its lasting state being reported separately
// as Down.
bool TgxBarButtonControl::IsPressedLook() {
  TCustomgxBarControl* parent = GetParent();
  if (parent != nullptr && IsDrawnSelected() && parent->GetActive() && GetHotPartIndex() == 0 && IsMouseHeldInside())
    return true;
  const TgxBarButton* button = ButtonItem();
  return GetPressed() && (button == nullptr || !button->HasCheckStyle());
}

bool TgxBarButtonControl::IsCaptionSelected() {
  IgxBarPainter* painter = GetPainter();
  if (!painter->IsFlat()) return false;
  const TgxBarButton* button = ButtonItem();
  const bool down = button != nullptr && button->GetDown();
  const bool pressed = IsPressedLook();
  const bool selected = IsDrawnSelected();
  if ((pressed || (down && selected)) && painter->IsBarBackgroundSolid()) return true;
  if (!(pressed || down || selected)) return false;
  // In the remaining cases the inherited answer is false, so the button face colour decides: a
  // hovered button on a pure white face gives true until its menu opens, and on any other face
  // false.
  const bool whiteFace = ColorToRGB(clBtnFace) == RGB(255, 255, 255);
  return (whiteFace && !IsDroppedDown()) || TgxBarButtonLikeControl::IsCaptionSelected();
}

bool TgxBarButtonControl::IsCaptionShadowAllowed() {
  return !IsCaptionSelected() || TgxBarButtonLikeControl::IsCaptionShadowAllowed();
}

void TgxBarButtonControl::CalcDrawParams(bool Full) {
  TgxBarButtonLikeControl::CalcDrawParams(Full);
  // A partial calculation leaves the fields below at their earlier values.
  if (!Full) return;
  TgxBarItemControlDrawParams* p = GetDrawParams();
  const TgxBarButton* button = ButtonItem();
  p->ShortCut = GetShortCutText();
  p->PressedLook = IsPressedLook();
  p->Down = button != nullptr && button->GetDown();
  p->DroppedDown = IsDroppedDown();
  p->Split = HasDropDown();
  p->GrayScaleGlyph = DrawsGrayScale();
}

void TgxBarButtonControl::Click(bool ByMouse) {
  // A mouse click on the arrow part is not a click of the button; from the keyboard the hot part
  // does not matter.
  if (ByMouse && GetHotPartIndex() != 0) return;
  TgxBarButton* button = ButtonItem();
  if (button != nullptr && button->HasCheckStyle()) button->SetDown(!button->GetDown());
  // Closing the drop-down may destroy this control. The link's Ref becomes null in that case, and
  // the cleanup captures only the link, so it works without the control.
  TuiObjectLink* self = AddObjectLink(this);
  TScopeExit forget([self] { RemoveObjectLink(self); });
  Deactivate(true);
  // No member may be touched past this point if the control is gone.
  if (self->Ref == nullptr) return;
  if (IsInSubMenu()) PlayMenuSound(mskCommand);
  TgxBarButtonLikeControl::Click(ByMouse);
}

void TgxBarButtonControl::DoDropDown(bool ByMouse, bool Flag) {
  TCustomgxBarControl* parent = GetParent();
  if (parent == nullptr || (IsInToolbar() && !parent->GetPressed())) return;
  // Holding the mouse on the arrow part opens the menu; holding it on the face only repaints the
  // pressed look.
  if (HasDropDown() && GetHotPartIndex() == 1 && IsMouseHeldInside())
    EnterButtonDownMode(ByMouse);
  else if (IsInToolbar() || HasDropDown())
    Repaint();
}

void TgxBarButtonControl::CloseUp(bool IsSelected, bool& Handled) {
  TCustomgxBarControl* parent = GetParent();
  // After a selection with the face hot, the button stays the bar's selected control instead of
  // going through the inherited handling.
  if (IsSelected && parent->GetPressed() && IsDroppedDown() && GetHotPartIndex() == 0) {
    if (parent->GetBehaviorFlags() & 0x200) parent->LeaveIfFocused();
    parent->SetSelectedItemControl(this);
    return;
  }
  TgxBarButtonLikeControl::CloseUp(IsSelected, Handled);
}

void TgxBarButtonControl::EnterButtonDownMode(bool ByMouse) {
  // The bar has to be pressed first, because Activate returns without opening on a toolbar that is
  // not.
  TgxBarButtonLikeControl::EnterButtonDownMode(ByMouse);
  Activate(true, ByMouse);
}

void TgxBarButtonControl::OpenDropDown(bool ByMouse) {
  TgxBarButton* button = ButtonItem();
  // The flag alone may outlive a menu window closed from elsewhere.
  if (IsDroppedDown() || !IsEnabled() || button == nullptr || !button->GetDropDownEnabled() ||
      button->GetDropDownMenu() == nullptr)
    return;
  FDroppedDown = true;
  Repaint();
  TCustomgxBarControl* parent = GetParent();
  const TRect r = GetViewInfo()->GetBounds();
  // The menu hangs below the button, or beside it in a submenu or on a vertical bar. For bounds
  // (10, 0, 33, 22) the anchor is (10, 22) in the first case and (33, 0) in the second, before
  // conversion to screen coordinates.
  POINT anchor{r.Left, r.Bottom};
  if (IsInSubMenu() || parent->IsRealVertical()) anchor = POINT{r.Right, r.Top};
  if (parent->HandleAllocated()) ClientToScreen(parent->GetHandle(), &anchor);
  // Running the drop-down can end in this control's destruction, so the member after it is written
  // only while the link still refers to it.
  TuiObjectLink* self = AddObjectLink(this);
  TScopeExit forget([self] { RemoveObjectLink(self); });
  button->DropDown(this, anchor.x, ByMouse, anchor.y);
  if (self->Ref != nullptr) ShowAnimation = false;
}

void TgxBarButtonControl::CloseDropDown(bool Flag) {
  // Cleared before the inherited part closes the bar and repaints, so the button already counts as
  // closed by then. Without Flag the state is kept.
  if (Flag) FDroppedDown = false;
  TgxBarButtonLikeControl::CloseDropDown(Flag);
}

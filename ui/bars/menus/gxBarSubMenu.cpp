/*
 * Runs the drop-down menu window from opening to destruction. ShowMenu lets the popup handler run,
 * picks an animation and asks for the window handle; creating the window measures the links and
 * places it beside, below or above its opener, and painting lays the links out again before
 * drawing them. FTopIndex, the first link shown, is shared by measuring, spacing and layout, so
 * these must agree on it. Container items are expanded before the link controls are made and
 * collapsed after those are destroyed. Closing frees the object, so code that can lead to Close
 * asks IsBarControlAlive before it touches members again.
 */
#include "gxBarSubMenu.h"
#include "uiGeometry.h"

#include <algorithm>

#include "gxBarComponents.h"
#include "gxBarControl.h"
#include "gxBarInput.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarLongMenus.h"
#include "gxBarPainterInterface.h"
#include "gxBarPopupMenu.h"
#include "gxBarServices.h"
#include "gxBarToolkit.h"
#include "Application.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "gxOffice11.h"
#include "uiGeometry.h"

// The animation takes the manager's numbering.
static_assert(maUnfold == kBarAnimationUnfold && maSlide == kBarAnimationSlide);

namespace {

// Gives null both for missing links and for links owned by something other than a popup menu, such
// as a sub-item, so callers can fall through to the parent's or the manager's settings.
TgxBarCustomPopupMenu* popupMenuOf(TgxBarItemLinks* Links) {
  return Links != nullptr ? dynamic_cast<TgxBarCustomPopupMenu*>(Links->OwnerComponent()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- view info

void TgxBarSubMenuControlViewInfo::Calculate() {
  Clear();
  auto* menu = static_cast<TgxBarSubMenuControl*>(GetBarControl());
  TgxBarItemLinks* links = menu->GetItemLinks();
  if (links == nullptr) return;
  IgxBarPainter* painter = menu->GetPainter();
  const TRect& visible = menu->GetVisibleItemsRect();
  bool first = true;
  Integer from = 0, last = -1;
  menu->GetShownLinks(from, last);
  // With the initial range of 0 to -1 the loop does nothing, and a range reaching past the visible
  // links is cut to the last of them.
  for (Integer i = from; i <= std::min(last, links->VisibleCount() - 1); ++i) {
    TgxBarItemLink* link = links->VisibleLinks(i);
    TgxBarItemControl* control = link->GetControl();
    TRect r = link->GetItemRect();
    if (control == nullptr || r.Bottom <= r.Top) continue;
    control->LastInRow = false;
    // An item reaching below the visible area is cut at its lower edge, so the separator is worked
    // out from the part that shows.
    r.Bottom = std::min(r.Bottom, visible.Bottom);
    AddItemViewInfo(control->GetViewInfo());
    // The first item shown gets no separator even when it begins a group. GetLinkSpacing reserves
    // no height for one there either, and the two rules have to stay in step.
    if (link->GetBeginGroup() && !first) AddSeparator(painter->CalcMenuSeparatorRect(menu, control, r), false, control);
    first = false;
  }
  // The control that begins the last group.
  if (SeparatorCount() > 0) SeparatorInfo(SeparatorCount() - 1).Control->LastInRow = true;
}

// ---------------------------------------------------------------- life

TgxBarSubMenuControl::TgxBarSubMenuControl(TComponent* AOwner) : TCustomgxBarControl(AOwner) { SetWidth(0); }

// FClosing is set first, which turns Paint and Close into no-ops during the teardown. The handle
// is destroyed here, while virtual calls still reach this class's overrides, and the brushes and
// the palette go only after the window that paints with them.
TgxBarSubMenuControl::~TgxBarSubMenuControl() {
  FClosing = true;
  SetActive(false);
  if (HandleAllocated()) DestroyHandle();
  if (FPictureBrush != nullptr) DeleteObject(FPictureBrush);
  if (FLightBrush != nullptr) DeleteObject(FLightBrush);
  if (FLightPalette != nullptr) DeleteObject(FLightPalette);
}

// Clearing comes after setting, and the other base bits pass through: a base value of 0x241
// becomes 0x253 and then 0x13.
Word TgxBarSubMenuControl::GetBehaviorFlags() {
  return static_cast<Word>((TCustomgxBarControl::GetBehaviorFlags() | 0x02 | 0x10) & ~(0x40 | 0x200));
}

// Both vetoes come before the base's answer. A false result also lets ExpandContainerLinks expand
// the containers, so it decides more than whether links can be edited.
bool TgxBarSubMenuControl::IsCustomizing() {
  if (IsInQuickControl()) return false;
  if (IgxBarSubMenuOwner* owner = GetSubMenuOwner(); owner != nullptr && owner->IsMenuMadeByItemEditor()) return false;
  return TCustomgxBarControl::IsCustomizing();
}

// The owner can only add permission: a yes from the base stands, and an owner that is no sub-menu
// owner leaves the answer at no.
bool TgxBarSubMenuControl::CanCustomizeLinks() {
  if (TCustomgxBarControl::CanCustomizeLinks()) return true;
  IgxBarSubMenuOwner* owner = GetSubMenuOwner();
  return owner != nullptr && owner->AllowsMenuCustomizing();
}

// The answer is yes in every case; ShowMenu calls this for its side effect alone, which is to
// remember the menu in the manager.
bool TgxBarSubMenuControl::ShowsAccelerators() {
  if (FBarManager != nullptr) {
    auto* last = FBarManager->LastAcceleratorsMenu;
    // A menu further up this chain stays the one remembered.
    if (last == nullptr || !(last == this || last->IsParentOf(this))) FBarManager->LastAcceleratorsMenu = this;
  }
  return true;
}

// Returns this menu itself when it has no parent bar, which callers test for by comparing the
// result with this.
TCustomgxBarControl* TgxBarSubMenuControl::RootBar() {
  TCustomgxBarControl* bar = this;
  while (bar->GetParentBar() != nullptr) bar = bar->GetParentBar();
  return bar;
}

// ---------------------------------------------------------------- window

void TgxBarSubMenuControl::CreateParams(TCreateParams& Params) {
  TCustomgxBarControl::CreateParams(Params);
  // The styles replace those of the base instead of adding to them. For a WS_POPUP window
  // WndParent names the owner, not a containing parent, so the position stays in screen
  // coordinates and the menu stays above its owner.
  Params.Style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  Params.ExStyle = WS_EX_TOPMOST;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  if (FOwnerWindow != nullptr) {
    Params.WndParent = FOwnerWindow;
  } else {
    TCustomForm* form = FBarManager != nullptr ? FBarManager->MainForm() : nullptr;
    Params.WndParent = form != nullptr ? form->GetHandle() : nullptr;
  }
}

void TgxBarSubMenuControl::CreateWnd() {
  TCustomgxBarControl::CreateWnd();
  // The position asked for is kept before PlaceMenu moves the window, because RebuildLayout must
  // start again from this point and not from a place already turned or shifted.
  FOnShowLeft = GetLeft();
  FOnShowTop = GetTop();
  SetActive(true);
  FTopIndex = -1;
  FTopIndex = 0;
  // The empty size makes PlaceMenu call CalcSize. The two flags it fills tell ShowWindowAnimated
  // in which direction the menu opened.
  PlaceMenu(TSize{}, FOpenedLeftward, FOpenedUpward);
  PlayMenuSound(mskPopup);
}

// Runs its steps once, however often it is called. The animation and the timer are stopped while
// the handle they use still exists, and an open child menu goes before this one.
void TgxBarSubMenuControl::DestroyWnd() {
  if (FWindowDestroyed) return;
  FWindowDestroyed = true;
  StopMenuAnimation(this, true);
  if (FScrollTimer != 0) KillTimer(GetHandle(), FScrollTimer);
  FScrollTimer = 0;
  if (FChildBar != nullptr && !FChildBar->IsDestroyingBar()) {
    TCustomgxBarControl* child = FChildBar;
    FreeObject(child);
  }
  SetActive(false);
  TCustomgxBarControl::DestroyWnd();
  // Once: the base's destruction would tell it again.
  TNotifyEvent closeUp = std::move(OnCloseUp);
  // A handler that was moved from need not be empty, so it is emptied explicitly before the local
  // copy is called.
  OnCloseUp = nullptr;
  if (closeUp) closeUp(this);
}

// Frees the object, so nothing may use the menu after this returns unless IsBarControlAlive
// confirms it. FClosing is set before the handle goes, so a Close arriving during the destruction
// returns at once.
void TgxBarSubMenuControl::Close() {
  if (FClosing || IsDestroyingBar()) return;
  FClosing = true;
  if (HandleAllocated()) DestroyHandle();
  TgxBarSubMenuControl* self = this;
  FreeObject(self);
}

void TgxBarSubMenuControl::DoPopup() {
  if (OnPopup) OnPopup(this);
}

// ---------------------------------------------------------------- showing

void TgxBarSubMenuControl::ShowMenu() {
  FClosedByEscape = false;
  // The handler runs before the links are counted and before the window handle is asked for below,
  // so links it adds or removes still count for the animation and the size.
  DoPopup();
  TCustomgxBarControl* root = RootBar();
  // A menu opened from another bar takes its animation setting from the root bar's manager, and
  // its own manager serves only when there is no such bar or it has none.
  TgxBarManager* manager = root != this && root->GetBarManager() != nullptr ? root->GetBarManager() : FBarManager;
  FMenuAnimation = manager != nullptr ? manager->GetMenuAnimations() : maNone;
  if (FMenuAnimation == maRandom) {
    // Values below 33 unfold, 33 to 65 slide and the rest fade: 40 fails the first test, passes
    // the second and gives a slide.
    const Integer r = BarServicesOf(manager).MenuAnimationRandom();
    FMenuAnimation = r < 33 ? maUnfold : r < 66 ? maSlide : maFade;
  }
  const bool hasLinks = FItemLinks != nullptr && FItemLinks->CanVisibleCount() > 0;
  // This can only switch the animation off, never on. Fading is excluded because
  // ShowWindowAnimated handles it in a branch of its own; where the system cannot fade, the false
  // flag leads to the plain branch that shows the window at once.
  FShowAnimation = FShowAnimation && FMenuAnimation != maNone && FMenuAnimation != maFade && hasLinks &&
                   (manager == nullptr || !manager->IsCustomizingOrDesigning());
  ApplyMenuShortening(this, manager);
  ShowWindowAnimated();
  // Showing can dispatch messages, and their handlers may close the menu, so it is tested before
  // it is remembered and its expand timer is started.
  if (IsBarControlAlive(this)) {
    ShowsAccelerators();
    StartExpandTimer(this);
  }
}

void TgxBarSubMenuControl::ShowWindowAnimated() {
  // Creating the handle runs CreateWnd, which sizes and places the menu. FOpenedLeftward and
  // FOpenedUpward have their values for the animation only after this.
  HandleNeeded();
  if (FMenuAnimation == maFade && BarServicesOf(FBarManager).CanFadeMenuWindows()) {
    DispatchPendingPaints();
    constexpr DWORD blend = 0x80000;  // AW_BLEND
    BarServicesOf(FBarManager).FadeMenuWindow(GetHandle(), 150, blend);
    // The menu ends visible whatever the system did.
    if (!IsWindowVisible(GetHandle()))
      SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else if (FShowAnimation && (FMenuAnimation == maUnfold || FMenuAnimation == maSlide) &&
             StartMenuAnimation(this, static_cast<Byte>(FMenuAnimation), FOpenedLeftward, FOpenedUpward)) {
    // The thread shows the window.
  } else {
    // A menu with nothing to animate shows at once.
    SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    DispatchPendingPaints();
  }
  // The painting dispatched above may have run code that freed this menu.
  if (!IsBarControlAlive(this)) return;
  SetVisible(true);
}

// ---------------------------------------------------------------- sizes

Integer TgxBarSubMenuControl::GetTopOffset() { return GetBorderRect(true).Top + GetContentOffsets().Top; }

Integer TgxBarSubMenuControl::GetSeparatorSize() { return GetPainter()->GetMenuSeparatorHeight(); }

// Descriptions take precedence over the large item size. Multiplying before dividing keeps the
// half: a text size of 17 gives 85 / 2 = 42, whereas 5 / 2 taken first would give only 34.
Integer TgxBarSubMenuControl::GetControlSize(TgxBarItemControl* AControl) {
  const Integer size = GetControlTextSize(AControl);
  if (FItemLinks == nullptr) return size;
  if (FItemLinks->ShowDescriptions()) return size * 5 / 2;
  if (FItemLinks->ItemSize() == 1) return size * 2;
  return size;
}

Integer TgxBarSubMenuControl::CalcMenuItemHeight(TgxBarItemControl* AControl) {
  return GetPainter()->AdjustMenuItemHeight(GetControlSize(AControl));
}

// Returns the extra height above a link, which CalcItemsSize adds to the height of its control.
// The separator counts only for links after the first shown one: with FTopIndex 3, a group
// beginning at link 3 adds nothing and one beginning at link 4 adds the separator's height.
Integer TgxBarSubMenuControl::GetLinkSpacing(TgxBarItemLink* ALink) {
  Integer spacing = 0;
  TgxBarItemControl* control = ALink->GetControl();
  if (control != nullptr && control->RecentGroupStart && GetPainter()->IndentsRecentGroup()) spacing = 1;
  const Integer index = FItemLinks != nullptr ? FItemLinks->VisibleIndexOf(ALink) : 0;
  if (ALink->GetBeginGroup() && index > std::max(FTopIndex, 0)) spacing += GetSeparatorSize();
  return spacing;
}

TRect TgxBarSubMenuControl::GetBorderRect(bool WithCaption) {
  // Only the outer frame lies outside the client: the client frame draws the
  // inner border inside it, where the content margins leave room for it.
  // The window frame draws the tear-off strip inside the whole frame.
  IgxBarPainter* painter = GetPainter();
  const Integer w = painter->GetMenuOuterBorder();
  const Integer caption = WithCaption ? GetDetachCaptionHeight() : 0;
  // The top differs from the other sides only when there is a strip: with an outer border of 1, a
  // menu border of 2 and a strip of 8, the top is 10 and the others are 1. Without a strip all
  // four are 1.
  return TRect{w, caption > 0 ? painter->GetMenuBorderSize() + caption : w, w, w};
}

TRect TgxBarSubMenuControl::GetContentOffsets() {
  TRect r = GetPainter()->GetMenuContentMargins(IsDetachable());
  // The owner band is kept out of the items.
  r.Left += GetOwnerBandWidth();
  return r;
}

// ---------------------------------------------------------------- owner band and background

IgxBarSubMenuOwner* TgxBarSubMenuControl::GetSubMenuOwner() {
  // The links may belong to an owner without this interface. The null result then means no owner
  // band and no permission from the owner to customize.
  return FItemLinks != nullptr ? dynamic_cast<IgxBarSubMenuOwner*>(FItemLinks->OwnerComponent()) : nullptr;
}

Integer TgxBarSubMenuControl::GetOwnerBandWidth() {
  IgxBarSubMenuOwner* owner = GetSubMenuOwner();
  return owner != nullptr ? owner->GetBarSize() : 0;
}

// Relies on FItemsRect, whose left edge already includes the band's width: with a content margin
// of 3 and a band of 20 the items start at 23, and the band covers 3 to 23.
TRect TgxBarSubMenuControl::GetOwnerBandRect() {
  const Integer w = GetOwnerBandWidth();
  if (w <= 0) return TRect{};
  return TRect{FItemsRect.Left - w, FItemsRect.Top, FItemsRect.Left, FItemsRect.Bottom};
}

void TgxBarSubMenuControl::DrawOwnerBand(TuiCanvas* ACanvas) {
  const TRect band = GetOwnerBandRect();
  if (band.Right <= band.Left || band.Bottom <= band.Top) return;
  // While designing, a plain gradient stands in for the owner's own painting, so DoPaintBar is not
  // called. A TColor keeps blue in its high byte, so the gradient runs between black and blue.
  if (FBarManager != nullptr && FBarManager->IsDesigning()) {
    PaintGradientRect(ACanvas->GetDeviceContext(), band, clBlack, static_cast<TColor>(0xFF0000), false);
    return;
  }
  if (IgxBarSubMenuOwner* owner = GetSubMenuOwner()) owner->DoPaintBar(ACanvas, band);
}

// A popup menu's own picture comes before the manager's shared one. An empty bitmap counts as none
// in both places, so callers can use a non-null result without testing it again.
TBitmap* TgxBarSubMenuControl::GetMenuBackgroundBitmap() {
  if (TgxBarCustomPopupMenu* popup = popupMenuOf(FItemLinks))
    if (TBitmap* own = popup->GetBackgroundBitmap(); own != nullptr && !own->GetEmpty()) return own;
  TBitmap* shared = FBarManager != nullptr && FBarManager->GetBackgrounds() != nullptr
                        ? FBarManager->GetBackgrounds()->GetSubMenu()
                        : nullptr;
  return shared != nullptr && !shared->GetEmpty() ? shared : nullptr;
}

// DrawItems sets FPaintingNonRecent around the painting of a rarely used item, so whatever asks
// for the brush in that time gets the light one. The pattern brush is made once, belongs to the
// menu and is deleted in its destructor.
HBRUSH TgxBarSubMenuControl::GetToolbarBrush() {
  if (FPaintingNonRecent) return GetLightBrush();
  TBitmap* picture = GetMenuBackgroundBitmap();
  if (picture == nullptr) return TCustomgxBarControl::GetToolbarBrush();
  // Tiled from the client's origin, as the menu's background.
  if (FPictureBrush == nullptr) FPictureBrush = CreatePatternBrush(picture->GetHandle());
  return FPictureBrush;
}

// The width is that of the widest control, the height the sum from FTopIndex on. Three items of 20
// with a separator of 6 before the third give 66; scrolled so that the third comes first, they
// give 20, since its separator falls away.
TSize TgxBarSubMenuControl::CalcItemsSize() {
  TSize s{0, 0};
  if (FItemLinks == nullptr) return s;
  for (Integer i = std::max(FTopIndex, 0); i < FItemLinks->VisibleCount(); ++i) {
    TgxBarItemLink* link = FItemLinks->VisibleLinks(i);
    TgxBarItemControl* control = link->GetControl();
    if (control == nullptr) continue;
    s.cx = std::max(s.cx, control->GetCalculatedWidth());
    s.cy += GetLinkSpacing(link) + control->CalcHeight();
  }
  return s;
}

TSize TgxBarSubMenuControl::CalcSize() {
  RefreshRecentFlags(this);
  TSize s = CalcItemsSize();
  // A menu without measurable items still gets a body 100 wide and at least one text line high,
  // before the borders and margins are added.
  if (s.cx == 0) s.cx = 100;
  if (s.cy <= 2) s.cy += GetTextSize();
  const TRect border = GetBorderRect(true);
  const TRect content = GetContentOffsets();
  s.cx += border.Left + border.Right + content.Left + content.Right;
  s.cy += border.Top + border.Bottom + content.Top + content.Bottom + ExpandButtonExtent(this);
  return s;
}

// Left and top are the corner where the menu should open. A nonzero FOwnerWidth means it opens
// beside its opener, a nonzero FOwnerHeight means below it, and both zero means at a point. The
// flags report whether it was turned to the other side.
void TgxBarSubMenuControl::PlaceMenu(TSize Size, bool& FlippedX, bool& FlippedY) {
  FlippedX = FlippedY = false;
  if (FParentBar != nullptr) {
    const TRect area = FParentBar->GetOwnerArea();
    // When the parent supplies an area, it fixes both position and size. The menu then is neither
    // turned nor fitted to the monitor.
    if (area.Right > area.Left && area.Bottom > area.Top) {
      SetBoundsRect(area);
      return;
    }
  }
  if (Size.cx == 0 && Size.cy == 0) Size = CalcSize();
  Integer left = GetLeft(), top = GetTop();
  TRect wa = Screen->GetWorkAreaRect();
  if (TMonitor* m = Screen->MonitorFromPoint(TPoint{left, top}, mdNearest)) wa = m->GetWorkareaRect();
  Integer w = Size.cx, h = Size.cy;
  // X runs right and Y downwards; nothing turns them.
  if (left + w > wa.Right) {
    // Without an opener's width only a menu at a point may turn: at 950 with width 200 and a right
    // limit of 1000 it moves to 750. One that drops below its opener is just shifted left until it
    // fits.
    if (FOwnerWidth == 0) {
      if (FOwnerHeight != 0) {
        left = wa.Right - w;
      } else if (left - w < wa.Left) {
        left = wa.Right - w;
      } else {
        left -= w;
        FlippedX = true;
      }
    } else if (wa.Right - left < left - FOwnerWidth - wa.Left) {
      // Turns only when the left side has more room. With a work area from 0 to 1000, an opener
      // 100 wide, left at 900 and a width of 200, the right has 100 and the left 800, so the menu
      // moves to 600 and ends at 800, where the opener begins.
      left = left - FOwnerWidth - w;
      FlippedX = true;
    }
  }
  if (left < wa.Left && FOwnerWidth == 0) left = wa.Left;
  if (left + w > wa.Right) left = wa.Right - w;
  // Tested after the right limit so that the left edge wins: a menu wider than the work area
  // starts at its left side and loses width only if CanShrinkWidth allows it.
  if (left < wa.Left) left = wa.Left;
  if (CanShrinkWidth() && left + w > wa.Right) w = wa.Right - left;
  if (top + h > wa.Bottom) {
    if (FOwnerHeight != 0) {
      if (wa.Bottom - top < top - FOwnerHeight - wa.Top) {
        // Places the lower edge on the opener's top. With top at 700, an opener 20 high and a
        // height of 300, the menu goes to 380 and ends at 680.
        top = top - FOwnerHeight - h;
        FlippedY = true;
      } else {
        // There is at least as much room below as above, so the menu stays below and gives up
        // height instead.
        h = wa.Bottom - top;
      }
    } else if (FOwnerWidth != 0) {
      top = wa.Bottom - h;
    } else if (top - h < wa.Top) {
      top = wa.Bottom - h;
    } else {
      top -= h;
      FlippedY = true;
    }
  }
  if (top < wa.Top) {
    if (FlippedY && FOwnerHeight != 0) {
      // The difference is negative here, so the height shrinks while the lower edge stays at the
      // opener: a top of -50 with a height of 500 becomes a top of 0 with a height of 450.
      h += top - wa.Top;
      top = wa.Top;
    } else {
      top = wa.Top;
      if (top + h > wa.Bottom) h = wa.Bottom - top;
    }
  }
  SetBounds(left, top, w, h);
  TSize requested{};
  // A hosted child may ask for another size once the bounds are set. The menu is then placed once
  // more with that size, and the lock keeps the second pass from starting a third.
  if (!FPlaceLock && GetChildRequestedSize(requested)) {
    FPlaceLock = true;
    TScopeExit unlock([this] { FPlaceLock = false; });
    bool x = false, y = false;
    PlaceMenu(requested, x, y);
    // The second pass starts from the position the first one left, so a second turn undoes the
    // first. Exclusive or gives the net side: turned twice means not turned.
    FlippedX ^= x;
    FlippedY ^= y;
  }
}

// ---------------------------------------------------------------- layout and painting

void TgxBarSubMenuControl::CalcTextMetrics() {
  TCustomgxBarControl::CalcTextMetrics();
  Integer mark = 0, arrow = 0;
  GetPainter()->CalcMenuMarkMetrics(GetBarCanvas(), FTextSize, mark, arrow);
  FMarkSize = mark;
  FMenuArrowWidth = arrow;
}

// The parent bar's font comes first, then the popup menu's, then the manager's, so a chain of
// sub-menus looks like the bar it hangs from. With none of them the present font stays, but the
// canvas is still updated.
void TgxBarSubMenuControl::ApplyBarFont() {
  TFont* font = nullptr;
  if (FParentBar != nullptr)
    font = FParentBar->GetFont();
  else if (TgxBarCustomPopupMenu* popup = popupMenuOf(FItemLinks))
    font = popup->GetFont();
  else if (FBarManager != nullptr)
    font = FBarManager->GetFont();
  if (font != nullptr) GetFont()->Assign(font);
  UpdateCanvasFont();
}

TFont* TgxBarSubMenuControl::GetEditFont() {
  if (FParentBar != nullptr) return FParentBar->GetEditFont();
  if (TgxBarCustomPopupMenu* popup = popupMenuOf(FItemLinks))
    if (popup->GetUseOwnFont()) return popup->GetFont();
  return TCustomgxBarControl::GetEditFont();
}

// The space for the expand button is taken off the bottom here and added in CalcSize. Both use
// ExpandButtonExtent, and a change to only one of them would crop the items or leave a gap.
void TgxBarSubMenuControl::CalcItemsRect() {
  const TRect c = GetContentOffsets();
  const TRect client = GetClientRect();
  FItemsRect = TRect{client.Left + c.Left, client.Top + c.Top, client.Right - c.Right,
                     client.Bottom - c.Bottom - ExpandButtonExtent(this)};
}

void TgxBarSubMenuControl::Layout() {
  RecalcLayout();
  LayoutLinks(1, std::max(FTopIndex, 0));
  // Comes last because Calculate builds its entries from the item rectangles of the links.
  RecalcViewInfo();
}

void TgxBarSubMenuControl::RebuildLayout(bool Recreate) {
  TCustomgxBarControl::RebuildLayout(Recreate);
  if (!HandleAllocated()) return;
  // Placed again from where it opened and for all its links: a menu that
  // grew keeps its side of the opener, a scrolled one its height.
  const Integer top = FTopIndex;
  FTopIndex = 0;
  SetBounds(FOnShowLeft, FOnShowTop, GetWidth(), GetHeight());
  PlaceMenu();
  FTopIndex = top;
  ScrollUpWhileRoom();
}

void TgxBarSubMenuControl::RepaintItemControl(TgxBarItemControl* AControl) {
  if (HandleAllocated()) InvalidateRect(GetHandle(), nullptr, FALSE);
}

void TgxBarSubMenuControl::DrawMenuBackground(HDC DC, const TRect& R) {
  GetPainter()->DrawSubMenuItemBackground(DC, R, TRect{}, GetMenuBackgroundBitmap(),
                                          GetPainter()->AssignMenuItemBrush(GetToolbarBrush()));
}

void TgxBarSubMenuControl::DrawBackground(HDC DC, const TRect& R, bool, Integer, bool) { DrawMenuBackground(DC, R); }

void TgxBarSubMenuControl::DrawBorder(HDC DC, const TRect& R) {
  GetPainter()->DrawMenuWindowFrame(this, DC, R, GetDetachCaptionHeight(), FDetachCaptionSelected);
  DrawJoinedOwnerEdge(DC, R);
}

// X and Y are screen coordinates. The window under the point gets a mouse move in its own client
// coordinates, sent and not posted, so its handling is finished when this returns. While
// scrolling, the change is refused instead.
void TgxBarSubMenuControl::SendSelectionChanged(Integer X, Integer Y, bool& Accepted) {
  if (IsScrolling()) {
    Accepted = false;
    return;
  }
  HWND wnd = WindowFromPoint(POINT{X, Y});
  if (wnd == nullptr) return;
  POINT p{X, Y};
  ::ScreenToClient(wnd, &p);
  SendMessageA(wnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
}

bool TgxBarSubMenuControl::IsWindowReady(HWND Wnd) {
  TWinControl* owner = GetOwnerControl();
  return Wnd != nullptr && owner != nullptr && owner->HandleAllocated() && owner->GetHandle() == Wnd;
}

void TgxBarSubMenuControl::DrawJoinedOwnerEdge(HDC DC, const TRect& R) {
  IgxBarPainter* painter = GetPainter();
  const TRect edge = OwnerEdgeRect(false);
  if (!painter->JoinsMenuToOwner(false) || IsRectEmptyOrInverted(edge)) return;
  // The drawing goes to a window DC, whose origin is the menu's own corner, so the opener's screen
  // rectangle is shifted by that corner: an opener at 300 over a menu at 280 starts at 20.
  const TRect w = GetBoundsRect();
  painter->DrawMenuOwnerEdge(DC, edge, RectOffset(GetOwnerBounds(), -w.Left, -w.Top), R);
}

void TgxBarSubMenuControl::DrawItems(HDC DC) {
  Layout();
  IgxBarPainter* painter = GetPainter();
  TuiCanvas* canvas = GetBarCanvas();
  HBRUSH brush = painter->AssignMenuItemBrush(GetToolbarBrush());
  TCustomgxBarControlViewInfo* info = GetViewInfo();
  DrawScrollArrows(DC, brush);
  const bool light = !painter->IsOffice11Style();
  // Follows the lowest item edge, so that only the strip left below the items is filled with
  // background at the end.
  Integer bottom = FItemsRect.Top;
  for (Integer i = 0; i < info->ItemViewInfoCount(); ++i) {
    TgxBarItemControl* control = info->ItemViewInfos(i)->GetControl();
    const TRect r = GetItemRect(control);
    bottom = std::max(bottom, r.Bottom);
    Integer s = -1;
    if (info->FindSeparatorOf(control, s)) {
      TRect sr;
      info->GetSeparator(s, sr);
      painter->DrawMenuSeparatorRow(this, DC, brush, sr);
    }
    if (CanPaintControl(control)) {
      // Rarely used links stand apart on the light brush.
      FPaintingNonRecent = light && control->NonRecent;
      HBRUSH background = FPaintingNonRecent ? GetLightBrush() : brush;
      // A palette brush needs its palette realized while the control draws.
      const bool palette = FPaintingNonRecent && FLightPalette != nullptr;
      if (palette) {
        SelectPalette(DC, FLightPalette, FALSE);
        RealizePalette(DC);
      }
      // Runs even when painting the control throws. Otherwise the flag would stay set and
      // GetToolbarBrush would go on handing out the light brush for ordinary items.
      TScopeExit normal([this, DC, palette] {
        FPaintingNonRecent = false;
        if (palette) SelectPalette(DC, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
      });
      painter->DrawSubMenuItemBackground(this, DC, r, control->NonRecent, background);
      PaintItemControl(canvas, control);
    }
  }
  if (bottom < FItemsRect.Bottom)
    DrawMenuBackground(DC, TRect{FItemsRect.Left, bottom, FItemsRect.Right, FItemsRect.Bottom});
}

void TgxBarSubMenuControl::Paint() {
  if (IsDestroyingBar() || FClosing) return;
  HDC dc = GetBarCanvas()->GetDeviceContext();
  // The arrows and the expand button cut themselves out of the clip region.
  const int saved = SaveDC(dc);
  TScopeExit restore([dc, saved] { RestoreDC(dc, saved); });
  // Drops the clip to the update region so that the whole client is painted; restoring the saved
  // state on exit brings the old clip back.
  SelectClipRgn(dc, nullptr);
  const TRect client = GetClientRect();
  const TRect c = GetContentOffsets();
  // The margins around the items carry the menu's background; the client
  // frame then lies over their outer edge.
  if (c.Left > 0) DrawMenuBackground(dc, TRect{client.Left, client.Top, client.Left + c.Left, client.Bottom});
  GetPainter()->DrawMenuClientFrame(this, dc, GetToolbarBrush(), client, IsDetachable());
  DrawItems(dc);
  PaintExpandButton(this, dc);
  // Painted last, because the band lies in the left margin, which the background and the client
  // frame above have already covered.
  DrawOwnerBand(GetBarCanvas());
}

// ---------------------------------------------------------------- container expansion

void TgxBarSubMenuControl::CreateLinkControls() {
  // Expanded first, so that the generated links get controls too. DestroyLinkControls goes the
  // opposite way, so that no control outlives the generated link it shows.
  ExpandContainerLinks();
  TCustomgxBarControl::CreateLinkControls();
}

void TgxBarSubMenuControl::DestroyLinkControls() {
  TCustomgxBarControl::DestroyLinkControls();
  CollapseContainerLinks();
}

void TgxBarSubMenuControl::ExpandContainerLinks() {
  if (FItemLinks == nullptr || !FExpandedLinks.empty() || IsCustomizing()) return;
  const bool internal = FItemLinks->Internal;
  FItemLinks->Internal = true;
  TScopeExit restore([this, internal] { FItemLinks->Internal = internal; });
  FItemLinks->RefreshVisibleLists();
  // The candidates are copied first because CreateLinks inserts into the very list that is being
  // walked.
  std::vector<TgxBarItemLink*> candidates;
  for (Integer i = 0; i < FItemLinks->CanVisibleCount(); ++i) candidates.push_back(FItemLinks->CanVisibleLinks(i));
  // From the last: the places of the links before stay as they are.
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    auto* container = dynamic_cast<IgxBarExpandingItem*>((*it)->GetItem());
    if (container == nullptr) continue;
    const Integer index = (*it)->GetIndex();
    // Walking from the back and inserting at the front leaves the record in ascending order. For
    // containers at 2 and 5, the one at 5 expands from 6 and then the one at 2 from 3, each noted
    // with its index before the expansion.
    FExpandedLinks.insert(FExpandedLinks.begin(), {*it, index});
    container->CreateLinks(FItemLinks, index + 1, *it, true);
  }
}

void TgxBarSubMenuControl::CollapseContainerLinks() {
  if (FItemLinks == nullptr || FExpandedLinks.empty()) return;
  std::vector<std::pair<TgxBarItemLink*, Integer>> expanded;
  // The record is emptied before any link is deleted, so a nested call finds nothing left to
  // collapse.
  expanded.swap(FExpandedLinks);
  const bool internal = FItemLinks->Internal;
  FItemLinks->Internal = true;
  TScopeExit restore([this, internal] { FItemLinks->Internal = internal; });
  // The ascending order matters: removing the links of the container at 2 brings the next one back
  // to its noted index 5, so that deleting from 6 hits the right links.
  for (const auto& [link, index] : expanded)
    if (auto* container = dynamic_cast<IgxBarExpandingItem*>(link->GetItem()))
      container->DeleteLinks(FItemLinks, index + 1);
}

// ---------------------------------------------------------------- keys and focus

void TgxBarSubMenuControl::CloseThroughParent() {
  // Goes through the opener only if the parent's selected control is the one that opened this
  // menu. The opener may already have freed the menu on its way, hence the test before Close.
  TCustomgxBarControl* parent = FParentBar;
  TgxBarItemControl* opener = parent != nullptr ? parent->GetSelectedControl() : nullptr;
  if (opener != nullptr && (opener == FSubItemControl || opener == FOwnerButtonControl)) {
    // The opener's deactivation closes its drop-down, this menu.
    opener->Deactivate(true);
    if (IsBarControlAlive(this)) Close();
  } else {
    Close();
  }
}

void TgxBarSubMenuControl::HandleKeyChar(Word Key) {
  switch (Key) {
    case VK_ESCAPE:
      // DoKillFocus reads this flag and then leaves the parent bar alone, so Escape closes one
      // level without passing the loss of focus up the chain.
      FClosedByEscape = true;
      if (FParentBar != nullptr && FParentBar->GetSelectedControl() != nullptr) {
        TCustomgxBarControl* parent = FParentBar;
        CloseThroughParent();
        // The parent leaves its button-down mode: hovering no longer opens.
        if (IsBarControlAlive(parent)) parent->SetPressed(false);
      } else {
        Close();
      }
      return;
    case VK_LEFT: {
      if (FParentBar == nullptr || FParentBar->GetSelectedControl() == nullptr) return;
      // Within a chain of menus Left closes just this level. For a menu opened from a bar, a
      // vertical bar treats the key as Escape and a horizontal one receives it itself.
      if (dynamic_cast<TgxBarSubMenuControl*>(FParentBar) != nullptr) {
        CloseThroughParent();
        return;
      }
      TCustomgxBarControl* root = RootBar();
      if (root->IsRealVertical())
        HandleKeyChar(VK_ESCAPE);
      else if (root->HandleAllocated())
        SendMessageA(root->GetHandle(), WM_KEYDOWN, VK_LEFT, 0);
      return;
    }
    case VK_RIGHT: {
      TCustomgxBarControl* root = RootBar();
      // A menu that is its own root ignores the key; sending it on would bring the message back to
      // this same window.
      if (root != this && root->HandleAllocated()) SendMessageA(root->GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
      return;
    }
    default:
      TCustomgxBarControl::HandleKeyChar(Key);
  }
}

void TgxBarSubMenuControl::DoKillFocus() {
  if (FParentBar != nullptr) {
    TCustomgxBarControl* parent = FParentBar;
    // Both values are copied before SetActive, and the parent is tested afterwards, because
    // deactivation may run code that frees either bar.
    const bool escape = FClosedByEscape;
    SetActive(false);
    if (IsBarControlAlive(parent) && !escape) parent->HandleKillFocus();
    return;
  }
  Close();
  DispatchPendingPaints();
}

// While the opener is still selected and dropped down, a move over the menu activates it again
// first. That may close this menu, so the base handles the move only if it is still alive.
void TgxBarSubMenuControl::DoMouseMove(TShiftState Shift, const TPoint& P, TgxBarItemControl* AControl) {
  TCustomgxBarControl* parent = FParentBar;
  if (parent != nullptr && FSubItemControl != nullptr && parent->GetSelectedControl() == FSubItemControl &&
      FSubItemControl->IsDroppedDown())
    FSubItemControl->Activate(false, true);
  if (!IsBarControlAlive(this)) return;
  TCustomgxBarControl::DoMouseMove(Shift, P, AControl);
}

void TgxBarSubMenuControl::ShowContextPopup(TgxBarItemControl* AControl) {
  if (FBarManager == nullptr) return;
  TgxBarInputServices& services = FBarManager->GetInputServices();
  const bool hasLink = AControl != nullptr && AControl->GetItemLink() != nullptr;
  if (!FBarManager->IsDesigning() && hasLink) {
    services.ShowMenuLinkPopup(this, AControl->GetItemLink());
    return;
  }
  const bool empty = FItemLinks == nullptr || FItemLinks->GetCount() == 0;
  // An empty sub-menu has no link of its own to offer, so the popup is shown for the link that
  // opened it, or for none if the parent has no selection.
  if (empty && FParentBar != nullptr) {
    TgxBarItemControl* selected = FParentBar->GetSelectedControl();
    services.ShowMenuLinkPopup(this, selected != nullptr ? selected->GetItemLink() : nullptr);
    return;
  }
  TCustomgxBarControl::ShowContextPopup(AControl);
}

void TgxBarSubMenuControl::FocusOwnerForm() {
  if (FOwnerWindow != nullptr) {
    ::SetFocus(FOwnerWindow);
    return;
  }
  TCustomgxBarControl::FocusOwnerForm();
}

// A menu opened at a point accepts either button, and its sub-menus inherit this through their
// parents. The recursion ends with no at the first parent that is not such a menu.
bool TgxBarSubMenuControl::IsRightButtonAsLeft() {
  if (FOwnerWidth == 0 && FOwnerHeight == 0) return true;
  auto* parent = dynamic_cast<TgxBarSubMenuControl*>(FParentBar);
  return parent != nullptr && parent->IsRightButtonAsLeft();
}

// ---------------------------------------------------------------- messages

void TgxBarSubMenuControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_MOUSEMOVE) MenuAnimationInput(this, Message.Msg);
  if (LongMenuMessage(this, Message) || LongMenuInput(Message)) return;
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      Message.Result = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
      return;
    case WM_NCCALCSIZE: {
      // With either value of WParam the data behind LParam begins with the proposed window
      // rectangle, so one cast serves both. Shrinking it by the border gives the client area.
      auto* r = reinterpret_cast<RECT*>(Message.LParam);
      const TRect b = GetBorderRect(true);
      r->left += b.Left;
      r->top += b.Top;
      r->right -= b.Right;
      r->bottom -= b.Bottom;
      Message.Result = 0;
      return;
    }
    case WM_NCHITTEST: {
      // The tear-off strip takes the mouse as the client does.
      const TRect strip = GetDetachCaptionRect();
      // The casts to short keep the sign: on a monitor left of the primary one the low word 0xFFF6
      // means -10, not 65526.
      const TPoint p = ScreenToClient(
          TPoint{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))});
      if (strip.Bottom > strip.Top && p.X >= strip.Left && p.X < strip.Right && p.Y >= strip.Top && p.Y < strip.Bottom) {
        Message.Result = HTCLIENT;
        return;
      }
      break;
    }
    case WM_NCPAINT: {
      if (!HandleAllocated() || FClosing) return;
      HDC dc = GetWindowDC(GetHandle());
      TScopeExit release([&] { ReleaseDC(GetHandle(), dc); });
      DrawBorder(dc, WindowRectAtZero());
      return;
    }
    case WM_PRINT: {
      TCustomgxBarControl::WndProc(Message);
      DrawBorder(reinterpret_cast<HDC>(Message.WParam), WindowRectAtZero());
      return;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      // The message is copied before the base handles it, since the base may change its fields or
      // close the menu. The matching left-button message is sent only if the window still exists.
      const UINT msg = Message.Msg;
      const WPARAM keys = Message.WParam;
      const LPARAM point = Message.LParam;
      TCustomgxBarControl::WndProc(Message);
      if (!IsBarControlAlive(this) || !HandleAllocated() || !IsRightButtonAsLeft()) return;
      SendMessageA(GetHandle(), msg == WM_RBUTTONDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP, keys, point);
      return;
    }
    case WM_KILLFOCUS:
      TCustomgxBarControl::WndProc(Message);
      // WParam is the window that receives the focus. Only when there is none does the menu handle
      // the loss here.
      if (Message.WParam == 0 && IsBarControlAlive(this)) HandleKillFocus();
      return;
    default:
      break;
  }
  TCustomgxBarControl::WndProc(Message);
}

HBRUSH TgxBarSubMenuControl::GetLightBrush() {
  if (FLightBrush != nullptr) return FLightBrush;
  const COLORREF color = ColorToRGB(GetLightBrushColor());
  TgxBarManager* manager = LongMenuManager(this);
  if (manager != nullptr && manager->GetMenusShowRecentItemsFirst() && GetScreenBitsPerPixel() <= 8) {
    // A palette of its own gives the exact colour where the screen has few.
    LOGPALETTE entries{};
    entries.palVersion = 0x300;
    entries.palNumEntries = 1;
    entries.palPalEntry[0] = PALETTEENTRY{GetRValue(color), GetGValue(color), GetBValue(color), 0};
    FLightPalette = CreatePalette(&entries);
    // The index refers to entry 0 of whatever palette is selected into the DC, so DrawItems has to
    // select and realize FLightPalette before it uses this brush.
    FLightBrush = CreateSolidBrush(PALETTEINDEX(0));
  } else {
    FLightBrush = CreateSolidBrush(color);
  }
  return FLightBrush;
}

// A menu taller than its work area: the arrows at both ends of the items,
// scrolling while the mouse rests on one, keeping a keyboard selection in
// view; and the menu's mouse input that long menus add (the expand button,
// the tear-off strip).
#include <algorithm>

#include "gxBarHintWindow.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarLongMenus.h"
#include "gxBarManager.h"
#include "gxBarSubMenuTearOff.h"
#include "gxBarPainterInterface.h"
#include "gxBarSubMenu.h"
#include "Application.h"

namespace {

// SetTimer gets this id and the WM_TIMER case compares it, so a timer message with another id is
// left to the caller.
constexpr UINT_PTR kScrollTimerId = 1;

// Right and Bottom are exclusive, so an empty rectangle contains no point. The mouse tests rely on
// that: an arrow that is not shown has an empty rectangle and can't be hit.
bool pointIn(const TRect& R, const TPoint& P) { return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom; }

TPoint cursorInClient(TgxBarSubMenuControl* Menu) {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(Menu->GetHandle(), &p);
  return TPoint{p.x, p.y};
}

// The links from TopIndex that received a rectangle.
Integer placedCount(TgxBarItemLinks* Links, Integer TopIndex) {
  Integer n = 0;
  for (Integer i = std::max(TopIndex, 0); i < Links->VisibleCount(); ++i) {
    const TRect r = Links->VisibleLinks(i)->GetItemRect();
    // The first link with an empty rectangle ends the count, so the placed links are taken as one
    // unbroken run from TopIndex.
    if (r.Bottom <= r.Top) break;
    ++n;
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------- arrows

bool TgxBarSubMenuControl::IsTopArrowShown() { return FTopIndex > 0; }

// Works from the rectangles of the last Layout, so code that changes FTopIndex must lay out again
// before asking. The arrow is needed when some links got no rectangle or when the last placed one
// runs past the items' area.
bool TgxBarSubMenuControl::IsBottomArrowShown() {
  if (FItemLinks == nullptr) return false;
  const Integer top = std::max(FTopIndex, 0);
  const Integer placed = placedCount(FItemLinks, top);
  // With 20 visible links, top 3 and 10 placed, 10 is less than 17, so links remain below.
  if (placed < FItemLinks->VisibleCount() - top) return true;
  // Reached when no link exists from top on; without this test the next line would index top - 1.
  if (placed == 0) return false;
  return FItemLinks->VisibleLinks(top + placed - 1)->GetItemRect().Bottom > FItemsRect.Bottom;
}

TRect TgxBarSubMenuControl::GetScrollArrowRect(bool Bottom) {
  if (Bottom ? !IsBottomArrowShown() : !IsTopArrowShown()) return TRect{};
  return GetPainter()->CalcScrollButtonRect(FItemsRect, Bottom, GetTextSize());
}

// An arrow hides the row at its end, so that row doesn't count as shown. With top 3, 10 placed
// links and both arrows, First is 4 and Last is 11. When few rows are placed Last can be below
// First.
void TgxBarSubMenuControl::GetShownLinks(Integer& First, Integer& Last) {
  const Integer top = std::max(FTopIndex, 0);
  const Integer placed = FItemLinks != nullptr ? placedCount(FItemLinks, top) : 0;
  First = top + (IsTopArrowShown() ? 1 : 0);
  Last = top + std::max<Integer>(placed, 1) - 1 - (IsBottomArrowShown() ? 1 : 0);
}

void TgxBarSubMenuControl::SetTopIndex(Integer Value) {
  // Only the lower end is clamped. The timer keeps the upper end by stepping down only while the
  // bottom arrow is shown.
  Value = std::max(Value, 0);
  if (Value == FTopIndex) return;
  FTopIndex = Value;
  if (!HandleAllocated()) return;
  Layout();
  InvalidateRect(GetHandle(), AsRECT(&FItemsRect), FALSE);
}

void TgxBarSubMenuControl::DrawScrollArrows(HDC DC, HBRUSH Brush) {
  if (FItemLinks == nullptr) return;
  IgxBarPainter* painter = GetPainter();
  const Integer top = std::max(FTopIndex, 0);
  const Integer placed = placedCount(FItemLinks, top);
  // Each arrow covers the row at its end of the items.
  auto coveredRow = [&](Integer Index) {
    TgxBarItemLink* link = FItemLinks->VisibleLinks(Index);
    TRect r = link->GetItemRect();
    // The spacing above the link belongs to the covered row, so the arrow also hides a group line
    // there.
    r.Top -= GetLinkSpacing(link);
    return TRect{FItemsRect.Left, r.Top, FItemsRect.Right, std::min(r.Bottom, FItemsRect.Bottom)};
  };
  if (IsTopArrowShown() && placed > 0)
    painter->DrawScrollButton(DC, FItemsRect, false, GetTextSize(), coveredRow(top), Brush, GetToolbarBrush(), nullptr);
  if (IsBottomArrowShown() && placed > 0) {
    const Integer last = top + placed - 1;
    TgxBarItemControl* control = FItemLinks->VisibleLinks(last)->GetControl();
    TgxBarRecentItemInfo edge;
    edge.ItemRect = FItemLinks->VisibleLinks(last)->GetItemRect();
    // A link without a control counts as recent.
    edge.Recent = control == nullptr || !control->NonRecent;
    edge.StartsChange = control != nullptr && control->RecentGroupStart;
    edge.BackgroundBrush = Brush;
    TRect row = coveredRow(last);
    // The arrow's band reaches down to the items' end.
    row.Bottom = FItemsRect.Bottom;
    painter->DrawScrollButton(DC, FItemsRect, true, GetTextSize(), row, Brush, GetToolbarBrush(), &edge);
  }
}

// ---------------------------------------------------------------- scrolling

void TgxBarSubMenuControl::ScrollTimer() {
  // The arrow rectangles follow from the item rectangles, so these must be current before the
  // cursor is tested. Each tick moves one link. When the last step removes the arrow, its
  // rectangle is empty, neither test matches and the timer stops.
  Layout();
  const TPoint p = cursorInClient(this);
  if (pointIn(GetScrollArrowRect(false), p)) {
    SetTopIndex(FTopIndex - 1);
  } else if (pointIn(GetScrollArrowRect(true), p)) {
    SetTopIndex(FTopIndex + 1);
  } else {
    KillTimer(GetHandle(), FScrollTimer);
    FScrollTimer = 0;
    ForgetMousePosition();
    // No cursor position is expected to match this value, so the move sent below counts as a real
    // one.
    FScrollMousePos = TPoint{-1, -1};
    // Hot tracking resumes where the mouse is.
    SendMessageA(GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(p.X, p.Y));
  }
}

void TgxBarSubMenuControl::ScrollUpWhileRoom() {
  if (!HandleAllocated()) return;
  Layout();
  // Steps up one link at a time and takes back the step that brings the bottom arrow. If
  // everything fits from 4 and 3 but not from 2, a menu at 5 ends at 3. FTopIndex is changed
  // directly, so there is one repaint at the end instead of one per step.
  while (FTopIndex > 0 && !IsBottomArrowShown()) {
    --FTopIndex;
    Layout();
    if (IsBottomArrowShown()) {
      ++FTopIndex;
      Layout();
      break;
    }
  }
  Invalidate();
}

void TgxBarSubMenuControl::ControlSelected(TgxBarItemControl* AControl) {
  TCustomgxBarControl::ControlSelected(AControl);
  // A control selected by mouse is already under the cursor; scrolling then would move another row
  // beneath it.
  if (AControl == nullptr || FItemLinks == nullptr || !HandleAllocated() || AControl->GetSelectedByMouse()) return;
  const Integer index = FItemLinks->VisibleIndexOf(AControl->GetItemLink());
  if (index < 0) return;
  const Integer before = FTopIndex;
  Layout();
  // The guard limits the steps to the number of visible links. A row too tall for the room could
  // otherwise send the loop up and down without end.
  for (Integer guard = FItemLinks->VisibleCount(); guard > 0; --guard) {
    Integer first = 0, last = -1;
    GetShownLinks(first, last);
    const TRect r = AControl->GetItemLink()->GetItemRect();
    // A link outside the placed run has no usable rectangle, so only its index decides the
    // direction.
    const bool placedNow = r.Bottom > r.Top;
    if (IsTopArrowShown() && (index < first || (placedNow && r.Top < FVisibleItemsRect.Top))) {
      --FTopIndex;
    } else if (IsBottomArrowShown() && (index > last || (placedNow && r.Bottom > FVisibleItemsRect.Bottom))) {
      ++FTopIndex;
    } else {
      break;
    }
    Layout();
  }
  if (FTopIndex != before) InvalidateRect(GetHandle(), AsRECT(&FItemsRect), FALSE);
}

// ---------------------------------------------------------------- the expand button

bool TgxBarSubMenuControl::HasMark() { return MenuShowsExpandButton(this); }

TRect TgxBarSubMenuControl::GetMarkRect() { return ExpandButtonRect(this); }

void TgxBarSubMenuControl::SetMarkState(Byte State) {
  TgxBarManager* manager = LongMenuManager(this);
  if (IsCustomizing() || manager == nullptr || !manager->GetMenusShowRecentItemsFirst()) return;
  TgxBarItemControl* selected = GetSelectedControl();
  // While the selected control holds the focus the button doesn't turn hot.
  if (State == 1 && selected != nullptr && selected->HoldsFocus()) State = 0;
  if (State == FMarkState) return;
  FMarkState = State;
  ExpandButtonStateChanged(this, State);
  // The button is gone with the expansion.
  if (State == 2 && IsBarControlAlive(this) && !HasMark()) FMarkState = 0;
}

// ---------------------------------------------------------------- mouse

void TgxBarSubMenuControl::DoMouseLeave() {
  TCustomgxBarControl::DoMouseLeave();
  if (!IsBarControlAlive(this)) return;
  SetDetachCaptionSelected(false);
}

// True means the message is finished with. For a mouse move the base WndProc has by then either
// been called here or been skipped on purpose.
bool TgxBarSubMenuControl::LongMenuInput(TMessage& Message) {
  switch (Message.Msg) {
    case WM_TIMER:
      if (Message.WParam != kScrollTimerId || FScrollTimer == 0) return false;
      ScrollTimer();
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The arrows take no clicks.
      if (FScrollTimer != 0) return true;
      if (GetDetachCaptionSelected()) {
        // The strip lies above the client area, so Y can be negative. The cast to short restores
        // the sign: 65531 becomes -5.
        const TPoint p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
        if (pointIn(GetDetachCaptionRect(), p)) {
          TearOffMenu(this);
          return true;
        }
      }
      return false;
    case WM_MOUSEMOVE: {
      if (!HandleAllocated()) return false;
      const TPoint p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
      POINT screen;
      GetCursorPos(&screen);
      // Windows also sends WM_MOUSEMOVE when the mouse has not moved. Comparing screen positions
      // keeps an arrow that appears under a resting mouse from starting to scroll.
      const bool moved = screen.x != FScrollMousePos.X || screen.y != FScrollMousePos.Y;
      FScrollMousePos = TPoint{screen.x, screen.y};
      Layout();
      const bool overArrow = pointIn(GetScrollArrowRect(false), p) || pointIn(GetScrollArrowRect(true), p);
      if (overArrow) {
        if (FScrollTimer == 0 && moved) {
          TgxBarItemControl* selected = GetSelectedControl();
          if (FBarManager != nullptr && selected != nullptr && FBarManager->SelectedItem() == selected)
            FBarManager->SetSelectedItem(nullptr);
          ChangeSelectedLink(nullptr);
          // Changing the selection can end this menu, and the timer needs its window.
          if (!IsBarControlAlive(this)) return true;
          FScrollTimer = SetTimer(GetHandle(), kScrollTimerId, static_cast<UINT>(GetScrollInterval()), nullptr);
        }
        // The base never sees a move over an arrow, so the item covered by it isn't selected.
        return true;
      }
      if (FScrollTimer != 0) {
        KillTimer(GetHandle(), FScrollTimer);
        FScrollTimer = 0;
        ForgetMousePosition();
        InvalidateRect(GetHandle(), AsRECT(&FItemsRect), FALSE);
      }
      // A hint already up goes once the mouse moves on inside the menu; one
      // that this move brings up (the strip's, the expand button's) stays.
      TgxBarHintWindow* hint = FBarManager != nullptr ? FBarManager->GetInputServices().HintWindow() : nullptr;
      const bool hintWasUp = moved && hint != nullptr && hint->HandleAllocated() && IsWindowVisible(hint->GetHandle());
      TCustomgxBarControl::WndProc(Message);
      if (!IsBarControlAlive(this) || !HandleAllocated()) return true;
      if (hintWasUp && FBarManager != nullptr) FBarManager->GetInputServices().HideHint();
      // After the hot tracking, which clears the selection over the strip.
      if (IsDetachable()) SetDetachCaptionSelected(pointIn(GetDetachCaptionRect(), p));
      if (!IsBarControlAlive(this)) return true;
      // A pressed button keeps its state; a mere move must not reset it.
      if (HasMark() && FMarkState != 2) SetMarkState(IsMarkAt(p) ? 1 : 0);
      return true;
    }
    case WM_SETCURSOR: {
      // Asked before the move that selects the strip arrives.
      if (LOWORD(Message.LParam) != HTCLIENT || !IsDetachable()) return false;
      POINT c;
      GetCursorPos(&c);
      ::ScreenToClient(GetHandle(), &c);
      if (!pointIn(GetDetachCaptionRect(), TPoint{c.x, c.y})) return false;
      ::SetCursor(Screen->GetCursors(crSizeAll));
      // A nonzero result ends the cursor handling, so the default cursor doesn't replace this one.
      Message.Result = TRUE;
      return true;
    }
    default:
      return false;
  }
}

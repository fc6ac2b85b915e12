/*
 * Describes docks, toolbars, menus, toolbar marks and caption buttons to accessibility clients as
 * a tree of helper objects, and moves the keyboard selection and key tips through that tree.
 * MakeAccessibilityHelper picks the helper class for an owner object, asking registered makers
 * before the built-in choices. Parents and children are found anew on each call by passing the
 * owner objects to QueryAccessibilityHelper. An owner can be gone while its helper remains, so
 * owners are reached through accessors that return null in that case. Keys arrive in
 * TryNavigationKey; selection moves by releasing the old helper and then letting the new one take
 * it.
 */
#include "gxBarAccessibility.h"
#include "gxBarAccessibilityGeometry.h"

#include <map>
#include <utility>
#include <vector>

#include "gxBarButtonControls.h"
#include "gxBarButtons.h"
#include "gxBarCaptionButtons.h"
#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarLongMenus.h"
#include "gxBarNavigation.h"
#include "gxBarPainterInterface.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "gxBarViewInfo.h"
#include "Menus.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiObjectLinks.h"

// ---------------------------------------------------------------- the objects' owners

namespace {

// Registered makers with their handles, oldest first. The list is a local static, built on first
// use, so registration during program start does not depend on the order in which source files are
// initialised.
std::vector<std::pair<Integer, TgxBarAccessibilityHelperMaker>>& Makers() {
  static std::vector<std::pair<Integer, TgxBarAccessibilityHelperMaker>> makers;
  return makers;
}

constexpr Integer kInvisible = STATE_SYSTEM_INVISIBLE;

// The order of the tests decides. A control with an inner window gets the window helper whatever
// its class, and the button-like test comes after those for buttons and sub-items, so a control
// that passes several gets the more specific helper.
TgxBarAccessibilityHelper* MakeItemControlHelper(TgxBarItemControl* Control) {
  if (Control->HasInnerWindow()) return new TgxBarWinControlAccessibilityHelper(Control);
  if (dynamic_cast<TgxBarButtonControl*>(Control) != nullptr) return new TgxBarButtonControlAccessibilityHelper(Control);
  if (dynamic_cast<TgxBarSubItemControl*>(Control) != nullptr)
    return new TgxBarSubItemControlAccessibilityHelper(Control);
  if (dynamic_cast<TgxBarButtonLikeControl*>(Control) != nullptr)
    return new TgxBarButtonLikeControlAccessibilityHelper(Control);
  return new TgxBarItemControlAccessibilityHelper(Control);
}

// Makers are asked from newest to oldest and the first non-null answer wins, so a later
// registration overrides earlier ones and the built-in choices below. A maker must not register or
// unregister makers while it runs, as that can invalidate the iterators of this loop. An owner of
// unknown class gives null.
TgxBarAccessibilityHelper* MakeHelper(TObject* Owner) {
  auto& makers = Makers();
  for (auto it = makers.rbegin(); it != makers.rend(); ++it)
    if (TgxBarAccessibilityHelper* helper = it->second(Owner)) return helper;
  if (auto* dock = dynamic_cast<TgxDockControl*>(Owner)) return new TgxDockControlAccessibilityHelper(dock);
  // Tested before TgxBarControl, so that an object passing both tests is treated as a menu.
  if (auto* menu = dynamic_cast<TgxBarSubMenuControl*>(Owner)) return new TgxBarSubMenuControlAccessibilityHelper(menu);
  if (auto* bar = dynamic_cast<TgxBarControl*>(Owner)) return new TgxBarControlAccessibilityHelper(bar);
  if (auto* control = dynamic_cast<TgxBarItemControl*>(Owner)) return MakeItemControlHelper(control);
  if (auto* buttons = dynamic_cast<TgxBarCaptionButtons*>(Owner))
    return new TgxBarCaptionButtonsAccessibilityHelper(buttons);
  if (auto* button = dynamic_cast<TgxBarCaptionButton*>(Owner)) return new TgxBarCaptionButtonAccessibilityHelper(button);
  return nullptr;
}

// Gives an empty rectangle when there is no window or no handle yet. The handle is tested first,
// so asking for a position does not go on to GetHandle on a window without one.
TRect WindowScreenRect(TWinControl* Window) {
  if (Window == nullptr || !Window->HandleAllocated()) return TRect{};
  RECT r;
  GetWindowRect(Window->GetHandle(), &r);
  return TRect{r.left, r.top, r.right, r.bottom};
}

// IsWindowVisible also takes the parent windows into account, so a bar inside a hidden parent
// counts as not shown.
bool IsWindowShown(TWinControl* Window) {
  return Window != nullptr && Window->HandleAllocated() && IsWindowVisible(Window->GetHandle());
}

bool RectEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

TRect OffsetR(TRect R, Integer DX, Integer DY) { return TRect{R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY}; }

// The outer top-left corner of the window, frame included, not that of its client area. Caption
// button bounds are measured from here.
TPoint WindowOrigin(TWinControl* Window) {
  const TRect r = WindowScreenRect(Window);
  return TPoint{r.Left, r.Top};
}

// Gives null for a null link and for a link that has no control, so callers can pass on the result
// of a link search unchecked.
TgxBarAccessibilityHelper* ControlObject(TgxBarItemLink* Link) {
  return Link != nullptr && Link->GetControl() != nullptr ? QueryAccessibilityHelper(Link->GetControl()) : nullptr;
}

}  // namespace

// Converts both corners in one call. An empty rectangle at 0,0 therefore yields the screen
// position of the client area's corner, which the menu's key tip code uses.
TRect MapClientToScreen(TWinControl* Window, TRect R) {
  if (Window == nullptr || !Window->HandleAllocated()) return TRect{};
  POINT p[2] = {{R.Left, R.Top}, {R.Right, R.Bottom}};
  MapWindowPoints(Window->GetHandle(), nullptr, p, 2);
  return TRect{p[0].x, p[0].y, p[1].x, p[1].y};
}

// Kind 0 asks for the helper of the object itself, any other value for that of a toolbar's mark.
// In the second case the cast is unchecked, so Owner must be a TgxBarControl.
TgxBarAccessibilityHelper* MakeAccessibilityHelper(TObject* Owner, Integer Kind) {
  return Kind == 0 ? MakeHelper(Owner) : new TgxBarControlMarkAccessibilityHelper(static_cast<TgxBarControl*>(Owner));
}

// Handles count up from 1 and are not given out again after an unregister, so an old handle cannot
// remove a newer maker.
Integer RegisterAccessibilityHelperMaker(TgxBarAccessibilityHelperMaker Maker) {
  static Integer next = 0;
  Makers().emplace_back(++next, std::move(Maker));
  return next;
}

void UnregisterAccessibilityHelperMaker(Integer Handle) {
  auto& makers = Makers();
  for (auto it = makers.begin(); it != makers.end(); ++it)
    if (it->first == Handle) {
      // The erase makes the iterator invalid, so the loop ends here. An unknown handle changes
      // nothing.
      makers.erase(it);
      return;
    }
}

// ---------------------------------------------------------------- dock site

TgxDockControl* TgxDockControlAccessibilityHelper::DockControl() const {
  // The helper can outlive its dock, so the cast is made only while the owner is live; callers
  // must expect null.
  return IsOwnerObjectLive() ? static_cast<TgxDockControl*>(GetOwnerObject()) : nullptr;
}

// Counts the toolbars row by row as one flat list. With rows of 2 and 3 columns, index 3 skips the
// first row, becomes 1 and gives the second toolbar of the second row. An index past the end gives
// null.
TuiAccessibilityHelper* TgxDockControlAccessibilityHelper::GetChildHelper(Integer Index) {
  TgxDockControl* dock = DockControl();
  if (dock == nullptr) return nullptr;
  for (Integer r = 0; r < dock->RowCount(); ++r) {
    TgxDockRow* row = dock->Rows(r);
    if (Index < row->ColCount()) return QueryAccessibilityHelper(row->Cols(Index)->GetBarControl());
    Index -= row->ColCount();
  }
  return nullptr;
}

// Must count the same rows and columns that GetChildHelper walks, or indexes and children no
// longer match.
Integer TgxDockControlAccessibilityHelper::GetChildHelperCount() {
  TgxDockControl* dock = DockControl();
  if (dock == nullptr) return 0;
  Integer n = 0;
  for (Integer r = 0; r < dock->RowCount(); ++r) n += dock->Rows(r)->ColCount();
  return n;
}

HWND TgxDockControlAccessibilityHelper::GetOwnerWindow() {
  TgxDockControl* dock = DockControl();
  return dock != nullptr && dock->HandleAllocated() ? dock->GetHandle() : nullptr;
}

TRect TgxDockControlAccessibilityHelper::GetScreenRect(Integer Index) {
  return IsVisible() ? WindowScreenRect(DockControl()) : TRect{};
}

// The state is either 0 or the invisible flag; Index plays no part, as it doesn't in
// GetScreenRect.
Integer TgxDockControlAccessibilityHelper::GetStateValue(Integer Index) {
  return IsWindowShown(DockControl()) ? 0 : kInvisible;
}

TgxBarManager* TgxDockControlAccessibilityHelper::GetOwningManager() {
  return DockControl() != nullptr ? DockControl()->GetBarManager() : nullptr;
}

// ---------------------------------------------------------------- bar window

TuiAccessibilityHelper* TCustomgxBarControlAccessibilityHelper::GetChildHelper(Integer Index) {
  // GetBarControl is called only for a live owner. The children are the items that have an entry
  // in the view info; without view info the bar reports none.
  TCustomgxBarControl* bar = IsOwnerObjectLive() ? GetBarControl() : nullptr;
  if (bar == nullptr || bar->GetViewInfo() == nullptr || Index < 0 || Index >= bar->GetViewInfo()->ItemViewInfoCount())
    return nullptr;
  return QueryAccessibilityHelper(bar->GetViewInfo()->ItemViewInfos(Index)->GetControl());
}

Integer TCustomgxBarControlAccessibilityHelper::GetChildHelperCount() {
  TCustomgxBarControl* bar = IsOwnerObjectLive() ? GetBarControl() : nullptr;
  return bar != nullptr && bar->GetViewInfo() != nullptr ? bar->GetViewInfo()->ItemViewInfoCount() : 0;
}

// The reverse of GetChildHelper: finds the entry that has the same control as the child's helper.
// A helper of another kind, or an item that is not in the view info, gives -1.
Integer TCustomgxBarControlAccessibilityHelper::GetChildHelperIndex(TuiAccessibilityHelper* AChild) {
  TCustomgxBarControl* bar = IsOwnerObjectLive() ? GetBarControl() : nullptr;
  auto* item = dynamic_cast<TgxBarItemControlAccessibilityHelper*>(AChild);
  if (bar == nullptr || item == nullptr || bar->GetViewInfo() == nullptr) return -1;
  TCustomgxBarControlViewInfo* info = bar->GetViewInfo();
  for (Integer i = 0; i < info->ItemViewInfoCount(); ++i)
    if (info->ItemViewInfos(i)->GetControl() == item->Control()) return i;
  return -1;
}

HWND TCustomgxBarControlAccessibilityHelper::GetOwnerWindow() {
  TCustomgxBarControl* bar = IsOwnerObjectLive() ? GetBarControl() : nullptr;
  return bar != nullptr && bar->HandleAllocated() ? bar->GetHandle() : nullptr;
}

TRect TCustomgxBarControlAccessibilityHelper::GetScreenRect(Integer Index) {
  return IsVisible() ? WindowScreenRect(GetBarControl()) : TRect{};
}

Integer TCustomgxBarControlAccessibilityHelper::GetStateValue(Integer Index) {
  return IsOwnerObjectLive() && IsWindowShown(GetBarControl()) ? 0 : kInvisible;
}

// Says no only while the selected item has an inner window that holds the focus, so that this
// window can use the keys itself. With no selection the answer is yes.
bool TCustomgxBarControlAccessibilityHelper::WantsNavigationKey(Word Key) {
  TCustomgxBarControl* bar = IsOwnerObjectLive() ? GetBarControl() : nullptr;
  TgxBarItemControl* selected = bar != nullptr ? bar->GetSelectedControl() : nullptr;
  return !(selected != nullptr && selected->HasInnerWindow() && selected->HoldsFocus());
}

TgxBarAccessibilityHelper* TCustomgxBarControlAccessibilityHelper::FindNextSelectable(Integer Index,
                                                                                     TShiftState Shift) {
  TCustomgxBarControl* bar = IsOwnerObjectLive() ? GetBarControl() : nullptr;
  if (bar == nullptr) return nullptr;
  if (Shift.Contains(ssCtrl)) {
    // The toolbar Ctrl+Tab would enter: the bar's own cycle, then its answer.
    TgxBarHelperRef self(this);
    // This really moves on to another toolbar, it is not a mere query; Shift reverses the
    // direction. The bar found on top afterwards is the answer, or null if the cycle ended where
    // it began.
    bar->CycleToolbar(!Shift.Contains(ssShift));
    TCustomgxBarControl* entered = TopActiveBarControl();
    return entered != nullptr && entered != bar ? QueryAccessibilityHelper(entered) : nullptr;
  }
  Integer direction;
  if (bar->IsRealVertical())
    direction = Shift.Contains(ssShift) ? 3 : 1;
  else
    direction = Shift.Contains(ssShift) ? 0 : 2;
  TgxBarAccessibilityHelper* child = GetNavigationChild(Index);
  return child != nullptr ? child->GetNextObject(direction) : nullptr;
}

TgxBarAccessibilityHelper* TCustomgxBarControlAccessibilityHelper::GetHiddenItemsHost() {
  throw EgxException(String());
}

// Places the tip at the centre of the item. An item from 10,20 to 50,40 gives the point 30,30.
void TCustomgxBarControlAccessibilityHelper::GetItemKeyTipPosition(TgxBarItemControl* Control, TPoint& P,
                                                                   Byte& VertAlign, Byte& HorzAlign) {
  const TRect r = QueryAccessibilityHelper(Control)->GetOwnScreenRect();
  P = TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  VertAlign = 2;
  HorzAlign = 2;
}

// Searches by position on screen: gathers candidates for the direction, then takes the one nearest
// to the item's rectangle. TgxBarControlAccessibilityHelper uses this only across the line of its
// items.
TgxBarAccessibilityHelper* TCustomgxBarControlAccessibilityHelper::GetItemNeighbour(TgxBarItemControl* Control,
                                                                                   Integer Direction) {
  TgxBarAccessibilityHelper* own = QueryAccessibilityHelper(Control);
  const TRect r = own->GetOwnScreenRect();
  std::vector<TgxBarAccessibilityHelper*> candidates;
  CollectCandidates(own, r, Direction, candidates);
  return FindNearestHelperInDirection(r, candidates, Direction, false);
}

// A bar that has the focus must leave it, which is more than losing its selected item; other bars
// just drop the selection.
void TCustomgxBarControlAccessibilityHelper::ClearItemSelection() {
  TCustomgxBarControl* bar = GetBarControl();
  if (bar == nullptr) return;
  if (bar->IsFocusedBarControl())
    bar->LeaveIfFocused();
  else
    bar->SetSelectedItemControl(nullptr);
}

// ---------------------------------------------------------------- toolbar

TgxBarControl* TgxBarControlAccessibilityHelper::BarControl() const {
  return IsOwnerObjectLive() ? static_cast<TgxBarControl*>(GetOwnerObject()) : nullptr;
}

// Prefers the control that the toolbar object currently names and falls back to the owner window.
// Items and selection are read through this method, while docking, parent and caption buttons go
// through BarControl().
TCustomgxBarControl* TgxBarControlAccessibilityHelper::GetBarControl() {
  TgxBarControl* window = BarControl();
  if (window == nullptr) return nullptr;
  return window->GetBar() != nullptr && window->GetBar()->GetControl() != nullptr ? window->GetBar()->GetControl()
                                                                                   : window;
}

// Appends the caption buttons as one extra child behind the items: with 5 items they have indexes
// 0 to 4 and the button group has 5. The calls name the base class because the virtual
// GetChildHelperCount already includes the group.
TuiAccessibilityHelper* TgxBarControlAccessibilityHelper::GetChildHelper(Integer Index) {
  const Integer base = TCustomgxBarControlAccessibilityHelper::GetChildHelperCount();
  if (Index < base) return TCustomgxBarControlAccessibilityHelper::GetChildHelper(Index);
  TgxBarControl* window = BarControl();
  if (Index == base && window != nullptr && window->GetBar() != nullptr)
    return QueryAccessibilityHelper(window->GetBar()->GetCaptionButtons());
  return nullptr;
}

Integer TgxBarControlAccessibilityHelper::GetChildHelperCount() {
  TgxBarControl* window = BarControl();
  const bool buttons = window != nullptr && window->GetBar() != nullptr && window->GetBar()->GetCaptionButtons();
  return TCustomgxBarControlAccessibilityHelper::GetChildHelperCount() + (buttons ? 1 : 0);
}

// The group's index equals the number of items, but only for this toolbar's own group; that of
// another toolbar gives -1.
Integer TgxBarControlAccessibilityHelper::GetChildHelperIndex(TuiAccessibilityHelper* AChild) {
  if (dynamic_cast<TgxBarCaptionButtonsAccessibilityHelper*>(AChild) != nullptr)
    return AChild == GetChildHelper(TCustomgxBarControlAccessibilityHelper::GetChildHelperCount())
               ? TCustomgxBarControlAccessibilityHelper::GetChildHelperCount()
               : -1;
  return TCustomgxBarControlAccessibilityHelper::GetChildHelperIndex(AChild);
}

// A docked toolbar is a child of its dock. A floating one has no parent here.
TuiAccessibilityHelper* TgxBarControlAccessibilityHelper::GetParentHelper() {
  TgxBarControl* window = BarControl();
  if (window == nullptr || window->IsFloating() || window->GetDockControl() == nullptr) return nullptr;
  return QueryAccessibilityHelper(window->GetDockControl());
}

TgxBarManager* TgxBarControlAccessibilityHelper::GetOwningManager() {
  TgxBarControl* window = BarControl();
  return window != nullptr ? window->GetBarManager() : nullptr;
}

bool TgxBarControlAccessibilityHelper::TryNavigationKey(Word& Key) {
  TCustomgxBarControl* bar = GetBarControl();
  if (bar == nullptr) return false;
  // Works on a copy, so Key keeps its value when the method returns false.
  Word key = Key;
  // On a vertical bar the arrows are swapped across the diagonal, so that items can answer as if
  // the bar were horizontal: Right is offered to the item as Down, and Down as Right.
  if (bar->IsRealVertical()) {
    switch (key) {
      case VK_LEFT: key = VK_UP; break;
      case VK_UP: key = VK_LEFT; break;
      case VK_RIGHT: key = VK_DOWN; break;
      case VK_DOWN: key = VK_RIGHT; break;
      default: break;
    }
  }
  TgxBarItemControl* selected = bar->GetSelectedControl();
  // Only an enabled, selected item that names the key as its drop-down key takes it; in all other
  // cases the key is left to the caller.
  if (selected == nullptr || !selected->IsEnabled() || !selected->IsDropDownKey(key)) return false;
  selected->KeyDown(key, TShiftState{});
  return true;
}

void TgxBarControlAccessibilityHelper::TakeSelection(bool ByTab) {
  if (TCustomgxBarControl* bar = GetBarControl()) bar->EnterBar(nullptr);
}

void TgxBarControlAccessibilityHelper::ReleaseSelection(TgxBarAccessibilityHelper* Next) {
  // Keeps this helper alive through the base call, because the bar is still fetched through it
  // afterwards.
  TgxBarHelperRef self(this);
  TgxBarAccessibilityHelper::ReleaseSelection(Next);
  if (TCustomgxBarControl* bar = GetBarControl()) bar->HandleKillFocus();
}

// Along the bar the order of the item links decides, not the screen position, so the result
// follows the bar's own sequence. Across the bar the search by position in the base class takes
// over.
TgxBarAccessibilityHelper* TgxBarControlAccessibilityHelper::GetItemNeighbour(TgxBarItemControl* Control,
                                                                             Integer Direction) {
  TCustomgxBarControl* bar = GetBarControl();
  if (bar == nullptr || bar->GetItemLinks() == nullptr) return nullptr;
  Integer d = Direction;
  // Swaps 0 with 1 and 2 with 3. On a vertical bar direction 1 thus becomes 0 and gives the
  // previous link, and 3 becomes 2 and gives the next.
  if (bar->IsRealVertical()) d = d ^ 1;
  TgxBarItemLink* link = nullptr;
  if (d == 0)
    link = bar->GetItemLinks()->PrevLink(Control->GetItemLink());
  else if (d == 2)
    link = bar->GetItemLinks()->NextLink(Control->GetItemLink());
  else
    return TCustomgxBarControlAccessibilityHelper::GetItemNeighbour(Control, Direction);
  return ControlObject(link);
}

void TgxBarControlAccessibilityHelper::GetCaptionButtonKeyTipPosition(TgxBarCaptionButton* Button, Integer& Y,
                                                                     Byte& VertAlign) {
  throw EgxException(String());
}

// ---------------------------------------------------------------- mark

TgxBarControl* TgxBarControlMarkAccessibilityHelper::BarControl() const {
  // The mark has no object of its own: its owner is the toolbar, the same object that the
  // toolbar's helper stands for.
  return IsOwnerObjectLive() ? static_cast<TgxBarControl*>(GetOwnerObject()) : nullptr;
}

TgxBarManager* TgxBarControlMarkAccessibilityHelper::GetOwningManager() {
  return BarControl() != nullptr ? BarControl()->GetBarManager() : nullptr;
}

// The parent is the toolbar's own helper, found through the owner that both share.
TuiAccessibilityHelper* TgxBarControlMarkAccessibilityHelper::GetParentHelper() {
  return BarControl() != nullptr ? QueryAccessibilityHelper(BarControl()) : nullptr;
}

HWND TgxBarControlMarkAccessibilityHelper::GetOwnerWindow() {
  TuiAccessibilityHelper* parent = GetParentHelper();
  return parent != nullptr ? parent->GetOwnerWindow() : nullptr;
}

// The mark's rectangle is relative to the client area, unlike the caption buttons' bounds, so it
// is mapped with MapClientToScreen. Past the visibility test BarControl() is used without a null
// check.
TRect TgxBarControlMarkAccessibilityHelper::GetScreenRect(Integer Index) {
  if (!IsVisible()) return TRect{};
  return MapClientToScreen(BarControl(), BarControl()->GetMarkRect());
}

// Starts from the toolbar's state, so a hidden toolbar hides its mark, and adds the invisible flag
// when there is no mark or its rectangle is empty.
Integer TgxBarControlMarkAccessibilityHelper::GetStateValue(Integer Index) {
  TgxBarControl* window = BarControl();
  TuiAccessibilityHelper* parent = GetParentHelper();
  if (window == nullptr || parent == nullptr) return kInvisible;
  Integer state = parent->GetStateValue(0);
  if (!window->HasMark() || RectEmpty(window->GetMarkRect())) state |= kInvisible;
  return state;
}

bool TgxBarControlMarkAccessibilityHelper::TreatsAsNavigationKey(Word Key) {
  return Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_SPACE;
}

// Enter and Space press the mark. Escape is claimed by TreatsAsNavigationKey but not handled here,
// so it goes back to the caller with false.
bool TgxBarControlMarkAccessibilityHelper::TryNavigationKey(Word& Key) {
  if (Key != VK_RETURN && Key != VK_SPACE) return false;
  // Releasing the selection may drop other references to this helper, so it holds itself until the
  // end. The toolbar is fetched only after the release, in case it went away with it.
  TgxBarHelperRef self(this);
  ReleaseSelection(nullptr);
  if (TgxBarControl* window = BarControl()) window->SetMarkState(2);
  return true;
}

// The message is sent, not posted, so the window has handled it before this returns. Without a
// handle there is nothing to paint.
void TgxBarControlMarkAccessibilityHelper::RepaintMark() {
  TgxBarControl* window = BarControl();
  if (window != nullptr && window->HandleAllocated()) SendMessageA(window->GetHandle(), WM_NCPAINT, 0, 0);
}

void TgxBarControlMarkAccessibilityHelper::TakeSelection(bool ByTab) {
  // The base call comes first so that the repaint already sees the new selection; ReleaseSelection
  // keeps the same order.
  TgxBarAccessibilityHelper::TakeSelection(ByTab);
  RepaintMark();
}

void TgxBarControlMarkAccessibilityHelper::ReleaseSelection(TgxBarAccessibilityHelper* Next) {
  TgxBarAccessibilityHelper::ReleaseSelection(Next);
  RepaintMark();
}

// ---------------------------------------------------------------- caption buttons

TgxBarCaptionButtons* TgxBarCaptionButtonsAccessibilityHelper::Buttons() const {
  return IsOwnerObjectLive() ? static_cast<TgxBarCaptionButtons*>(GetOwnerObject()) : nullptr;
}

// Goes from the buttons to the toolbar that owns them and on to its current control. Null if the
// owner is not a TgxBar or has no control.
TgxBarControl* TgxBarCaptionButtonsAccessibilityHelper::BarControl() const {
  TgxBarCaptionButtons* buttons = Buttons();
  auto* bar = buttons != nullptr ? dynamic_cast<TgxBar*>(buttons->GetOwner()) : nullptr;
  return bar != nullptr ? bar->GetControl() : nullptr;
}

// The children run against the order of the buttons: with three buttons, child 0 is button 2 and
// child 2 is button 0.
TuiAccessibilityHelper* TgxBarCaptionButtonsAccessibilityHelper::GetChildHelper(Integer Index) {
  TgxBarCaptionButtons* buttons = Buttons();
  if (buttons == nullptr || Index < 0 || Index >= buttons->GetCount()) return nullptr;
  return QueryAccessibilityHelper(buttons->GetButton(buttons->GetCount() - 1 - Index));
}

Integer TgxBarCaptionButtonsAccessibilityHelper::GetChildHelperCount() {
  return Buttons() != nullptr ? Buttons()->GetCount() : 0;
}

TuiAccessibilityHelper* TgxBarCaptionButtonsAccessibilityHelper::GetParentHelper() {
  return QueryAccessibilityHelper(BarControl());
}

TgxBarManager* TgxBarCaptionButtonsAccessibilityHelper::GetOwningManager() {
  return BarControl() != nullptr ? BarControl()->GetBarManager() : nullptr;
}

HWND TgxBarCaptionButtonsAccessibilityHelper::GetOwnerWindow() {
  TuiAccessibilityHelper* parent = GetParentHelper();
  return parent != nullptr ? parent->GetOwnerWindow() : nullptr;
}

// Button bounds are relative to the outer corner of the window. With the window at 100,50, bounds
// from 5,2 to 15,12 become 105,52 to 115,62.
TRect TgxBarCaptionButtonsAccessibilityHelper::GetScreenRect(Integer Index) {
  if (!IsVisible()) return TRect{};
  const TPoint origin = WindowOrigin(BarControl());
  return OffsetR(Buttons()->GetButtonsBounds(), origin.X, origin.Y);
}

// Takes over the toolbar's state. In a visible toolbar the group still counts as invisible when
// its bounds are empty or the toolbar's items are hidden. The cast is checked because
// AreItemsHidden is asked of the bar helper.
Integer TgxBarCaptionButtonsAccessibilityHelper::GetStateValue(Integer Index) {
  auto* parent = dynamic_cast<TCustomgxBarControlAccessibilityHelper*>(GetParentHelper());
  if (parent == nullptr || Buttons() == nullptr) return kInvisible;
  const Integer state = parent->GetStateValue(0);
  if (state & kInvisible) return state;
  return !RectEmpty(Buttons()->GetButtonsBounds()) && !parent->AreItemsHidden() ? state : state | kInvisible;
}

// Lets the buttons work out their state afresh from the mouse position, in window coordinates: a
// cursor at 130,60 over a window at 100,50 is passed as 30,10. It is called after selection
// changes, when no mouse message need arrive to do it.
void TgxBarCaptionButtonsAccessibilityHelper::UpdateButtonStates() {
  TgxBarCaptionButtons* buttons = Buttons();
  TgxBarControl* window = BarControl();
  if (buttons == nullptr || window == nullptr || !window->HandleAllocated()) return;
  POINT p;
  GetCursorPos(&p);
  const TPoint origin = WindowOrigin(window);
  buttons->UpdateStates(TPoint{p.x - origin.X, p.y - origin.Y}, false);
}

void TgxBarCaptionButtonsAccessibilityHelper::ReleaseSelection(TgxBarAccessibilityHelper* Next) {
  TgxBarAccessibilityHelper::ReleaseSelection(Next);
  UpdateButtonStates();
}

TgxBarCaptionButton* TgxBarCaptionButtonAccessibilityHelper::Button() const {
  return IsOwnerObjectLive() ? static_cast<TgxBarCaptionButton*>(GetOwnerObject()) : nullptr;
}

TuiAccessibilityHelper* TgxBarCaptionButtonAccessibilityHelper::GetParentHelper() {
  return Button() != nullptr ? QueryAccessibilityHelper(Button()->GetButtons()) : nullptr;
}

TgxBarManager* TgxBarCaptionButtonAccessibilityHelper::GetOwningManager() {
  TgxBarAccessibilityHelper* parent = GetBarParent();
  return parent != nullptr ? parent->GetOwningManager() : nullptr;
}

HWND TgxBarCaptionButtonAccessibilityHelper::GetOwnerWindow() {
  TuiAccessibilityHelper* parent = GetParentHelper();
  return parent != nullptr ? parent->GetOwnerWindow() : nullptr;
}

TRect TgxBarCaptionButtonAccessibilityHelper::GetScreenRect(Integer Index) {
  if (!IsVisible()) return TRect{};
  // The unchecked cast relies on MakeHelper giving the group helper for caption buttons. A
  // registered maker that answers for them must return a class derived from it; the other casts of
  // this kind below depend on the same rule.
  auto* parent = static_cast<TgxBarCaptionButtonsAccessibilityHelper*>(GetParentHelper());
  const TPoint origin = WindowOrigin(parent->BarControl());
  return OffsetR(Button()->GetBounds(), origin.X, origin.Y);
}

// Adds to the group's state the case of a button without an area. A non-null parent also shows
// that Button() is there, since GetParentHelper needs it.
Integer TgxBarCaptionButtonAccessibilityHelper::GetStateValue(Integer Index) {
  TuiAccessibilityHelper* parent = GetParentHelper();
  if (parent == nullptr) return kInvisible;
  const Integer state = parent->GetStateValue(0);
  return RectEmpty(Button()->GetBounds()) ? state | kInvisible : state;
}

bool TgxBarCaptionButtonAccessibilityHelper::TreatsAsNavigationKey(Word Key) {
  return Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_SPACE;
}

bool TgxBarCaptionButtonAccessibilityHelper::TryNavigationKey(Word& Key) {
  if (Key != VK_RETURN && Key != VK_SPACE && Key != VK_ESCAPE) return false;
  // The helper keeps itself alive, as releasing the selection, closing the bar or clicking may
  // drop the other references to it.
  TgxBarHelperRef self(this);
  auto* parent = static_cast<TgxBarCaptionButtonsAccessibilityHelper*>(GetParentHelper());
  // The toolbar is looked up before the release, while the way through the parent still stands.
  // The button is asked for again after it and skipped if gone.
  TgxBarControl* window = parent != nullptr ? parent->BarControl() : nullptr;
  ReleaseSelection(nullptr);
  // Escape closes the toolbar through CloseByEscape; Enter and Space click the button. All three
  // keys count as handled, even if there is nothing left to act on.
  if (Key == VK_ESCAPE) {
    if (window != nullptr) window->CloseByEscape();
  } else if (Button() != nullptr) {
    Button()->Click();
  }
  return true;
}

void TgxBarCaptionButtonAccessibilityHelper::TakeSelection(bool ByTab) {
  TgxBarAccessibilityHelper::TakeSelection(ByTab);
  // Comes after the base call, so that the buttons are brought up to date with the new selection
  // already in place.
  if (auto* parent = static_cast<TgxBarCaptionButtonsAccessibilityHelper*>(GetParentHelper()))
    parent->UpdateButtonStates();
}

void TgxBarCaptionButtonAccessibilityHelper::ReleaseSelection(TgxBarAccessibilityHelper* Next) {
  TgxBarAccessibilityHelper::ReleaseSelection(Next);
  if (auto* parent = static_cast<TgxBarCaptionButtonsAccessibilityHelper*>(GetParentHelper()))
    parent->UpdateButtonStates();
}

String TgxBarCaptionButtonAccessibilityHelper::GetExplicitKeyTip() {
  return Button() != nullptr ? Button()->GetKeyTip() : String();
}

void TgxBarCaptionButtonAccessibilityHelper::GetKeyTipInfo(TgxBarKeyTipInfo& Info) {
  TgxBarAccessibilityHelper::GetKeyTipInfo(Info);
  if (Info.Visible) {
    const TRect r = GetOwnScreenRect();
    // The tip is centred on the button from left to right. The vertical position is not set here
    // but asked of the toolbar's helper, so that it can be the same for a whole row.
    Info.BasePoint.X = (r.Left + r.Right) / 2;
    Info.HorzAlign = 2;
    auto* buttons = static_cast<TgxBarCaptionButtonsAccessibilityHelper*>(GetParentHelper());
    if (auto* bar = dynamic_cast<TgxBarControlAccessibilityHelper*>(QueryAccessibilityHelper(buttons->BarControl()))) {
      Integer y = 0;
      bar->GetCaptionButtonKeyTipPosition(Button(), y, Info.VertAlign);
      Info.BasePoint.Y = y;
    }
  }
  // Set outside the visibility test and after the base call, so the button's own state replaces
  // whatever the base put there.
  Info.Enabled = Button() != nullptr && Button()->GetEnabled();
}

void TgxBarCaptionButtonAccessibilityHelper::ExecuteKeyTip() {
  TgxBarHelperRef self(this);
  // Keyboard mode ends before the click, so that whatever the click opens does not start inside
  // it. The button is fetched again afterwards in case it is gone.
  if (TgxBarNavigationController* c = NavigationController()) c->LeaveKeyboardMode();
  if (Button() != nullptr) Button()->Click();
}

// ---------------------------------------------------------------- menu

TgxBarSubMenuControl* TgxBarSubMenuControlAccessibilityHelper::Menu() const {
  return IsOwnerObjectLive() ? static_cast<TgxBarSubMenuControl*>(GetOwnerObject()) : nullptr;
}

// Prefers the control that the menu's item links belong to, and falls back to the menu window when
// there are no links or they name none.
TCustomgxBarControl* TgxBarSubMenuControlAccessibilityHelper::GetBarControl() {
  TgxBarSubMenuControl* menu = Menu();
  if (menu == nullptr) return nullptr;
  TgxBarItemLinks* links = menu->GetItemLinks();
  return links != nullptr && links->GetBarControl() != nullptr ? links->GetBarControl() : menu;
}

TgxBarManager* TgxBarSubMenuControlAccessibilityHelper::GetOwningManager() {
  TgxBarSubMenuControl* menu = Menu();
  if (menu == nullptr) return nullptr;
  return menu->GetItemLinks() != nullptr ? menu->GetItemLinks()->GetManager() : menu->GetBarManager();
}

// The tips one level up belong to the item selected in the parent bar. A menu without a parent bar
// has none.
TgxBarAccessibilityHelper* TgxBarSubMenuControlAccessibilityHelper::GetKeyTipParent() {
  TgxBarSubMenuControl* menu = Menu();
  TCustomgxBarControl* parent = menu != nullptr ? menu->GetParentBar() : nullptr;
  if (parent == nullptr) return nullptr;
  return QueryAccessibilityHelper(parent->GetSelectedControl());
}

// Unlike the base version this only drops the selected item and does not make a focused bar leave
// its focus.
void TgxBarSubMenuControlAccessibilityHelper::ClearItemSelection() {
  if (TgxBarSubMenuControl* menu = Menu()) menu->SetSelectedItemControl(nullptr);
}

// Centres the tip on the icon column, at the height of the item. With the client area at 200,
// items starting at 3 and an icon column of 24, X is 200 + 3 + 12 = 215. Without a painter the
// column counts as 0 wide. The menu must be live here.
void TgxBarSubMenuControlAccessibilityHelper::GetItemKeyTipPosition(TgxBarItemControl* Control, TPoint& P,
                                                                    Byte& VertAlign, Byte& HorzAlign) {
  TgxBarSubMenuControl* menu = Menu();
  const TRect origin = MapClientToScreen(menu, TRect{});
  const Integer icon = menu->GetPainter() != nullptr ? menu->GetPainter()->GetMenuIconAreaSize(menu) : 0;
  const TRect r = QueryAccessibilityHelper(Control)->GetOwnScreenRect();
  P = TPoint{origin.Left + menu->GetItemsRect().Left + icon / 2, (r.Top + r.Bottom) / 2};
  VertAlign = 1;
  HorzAlign = 1;
}

// With no link to start from, both directions give the first selectable link, provided that at
// least one visible link fits. Otherwise it is the next or previous link, which may be null at an
// end.
TgxBarItemLink* TgxBarSubMenuControlAccessibilityHelper::GetAdjacentLink(TgxBarItemLink* Link, bool Forward) {
  TgxBarSubMenuControl* menu = Menu();
  TgxBarItemLinks* links = menu != nullptr ? menu->GetItemLinks() : nullptr;
  if (links == nullptr) return nullptr;
  if (Link == nullptr) return links->FittingVisibleCount() > 0 ? links->FirstSelectableLink() : nullptr;
  return Forward ? links->NextLink(Link) : links->PrevLink(Link);
}

// Handles a key in an open menu in this order: expand the menu, offer the key to the selected
// item, then move the selection. It returns true on every path, so a key that does nothing here is
// still used up.
bool TgxBarSubMenuControlAccessibilityHelper::TryNavigationKey(Word& Key) {
  TgxBarHelperRef self(this);
  Word key = Key;
  // The key goes round once more after an expansion, and only once: a menu
  // that did not grow must not expand for ever.
  for (bool expanded = false;; expanded = true) {
    // Fetched anew on each pass, because the expansion in the pass before may have ended the menu.
    TgxBarSubMenuControl* menu = Menu();
    if (menu == nullptr) return true;
    const TShiftState shift = GetShiftState();
    // A menu's mark is its expand button: pressing it expands the menu.
    if (menu->HasMark() && !expanded) {
      // Ctrl+Down with no other modifier expands the menu wherever the selection is, and leaves
      // the selection alone.
      const bool onlyCtrl = shift.Contains(ssCtrl) && !shift.Contains(ssShift) && !shift.Contains(ssAlt);
      if (key == VK_DOWN && onlyCtrl) {
        menu->SetMarkState(2);
        return true;
      }
      const bool plain = !shift.Contains(ssCtrl) && !shift.Contains(ssShift) && !shift.Contains(ssAlt);
      TgxBarItemLink* selected = menu->GetSelectedLink();
      TgxBarItemLinks* links = menu->GetItemLinks();
      // Down, or Tab without modifiers, on the last visible link expands the menu first. With 5
      // visible links that is index 4. The key then goes round again as Down and moves from the
      // same link on to what has appeared after it.
      if ((key == VK_DOWN || (key == VK_TAB && plain)) && selected != nullptr && links != nullptr &&
          links->VisibleIndexOf(selected) == links->VisibleCount() - 1) {
        menu->SetMarkState(2);
        key = VK_DOWN;
        continue;
      }
    }
    // Noted before Tab is turned into an arrow, because ChangeSelection wants to know how the move
    // came about.
    const bool byTab = key == VK_TAB;
    // Tab with any modifier moves up, plain Tab down. This has to follow the expansion test, which
    // treats plain Tab differently from the others.
    if (key == VK_TAB) key = (shift.Contains(ssShift) || shift.Contains(ssCtrl) || shift.Contains(ssAlt)) ? VK_UP : VK_DOWN;
    TgxBarItemControl* selected = menu->GetSelectedControl();
    // An enabled item that opens on this key gets it before any movement, so the key opens a
    // submenu instead of leaving the menu.
    if (selected != nullptr && selected->IsEnabled() && selected->IsDropDownKey(key)) {
      selected->KeyDown(key, TShiftState{});
      return true;
    }
    if (key == VK_LEFT || key == VK_RIGHT)
      MoveHorizontally(key == VK_LEFT);
    else if (key == VK_UP || key == VK_DOWN)
      MoveVertically(key == VK_UP, byTab);
    return true;
  }
}

// Tries three things in turn: a neighbour inside this menu, closing one menu level, and moving
// along the toolbar that the menu chain started from.
void TgxBarSubMenuControlAccessibilityHelper::MoveHorizontally(bool Left) {
  TgxBarSubMenuControl* menu = Menu();
  if (menu == nullptr) return;
  TgxBarNavigationController* c = NavigationController();
  if (TgxBarItemControl* selected = menu->GetSelectedControl()) {
    TgxBarAccessibilityHelper* own = QueryAccessibilityHelper(selected);
    TgxBarAccessibilityHelper* next = own->GetNextObject(Left ? 0 : 2);
    if (next != nullptr && next != own) {
      // Both helpers are held during the change, since releasing the old selection could otherwise
      // free either of them before the new one is taken.
      TgxBarHelperRef keepOld(own), keepNew(next);
      own->ReleaseSelection(next);
      next->TakeSelection(false);
      return;
    }
  }
  // The toolbar at the root of the menu chain, when it is not a menu.
  TCustomgxBarControl* root = menu;
  while (root->GetParentBar() != nullptr) root = root->GetParentBar();
  // Stays null when this menu is itself the root, as for a menu opened without a toolbar, or when
  // the root behaves as a menu. There is then no toolbar to move along.
  TCustomgxBarControl* rootBar = root != menu && !root->BehavesAsMenu() ? root : nullptr;
  auto passToRoot = [&](Word Key) {
    if (rootBar == nullptr || rootBar->GetSelectedControl() == nullptr || (rootBar->GetBehaviorFlags() & 0x40)) return;
    // Replays the key as if it had been pressed on the toolbar's selected item, so the toolbar's
    // own navigation chooses the next item.
    if (c != nullptr)
      c->ProcessKey(Key, TShiftState{}, QueryAccessibilityHelper(rootBar->GetSelectedControl()),
                    QueryAccessibilityHelper(rootBar));
  };
  if (!Left) {
    // Right never closes a single level: without a neighbour it goes straight to the toolbar,
    // however deep the menu is.
    passToRoot(VK_RIGHT);
    return;
  }
  TCustomgxBarControl* parent = menu->GetParentBar();
  if (parent == nullptr || parent->GetSelectedControl() == nullptr) return;
  if (parent->BehavesAsMenu()) {
    // Left in a submenu closes just this level, by deactivating the item in the parent menu that
    // holds it.
    parent->GetSelectedControl()->Deactivate(true);
    return;
  }
  if (rootBar == nullptr) return;
  // On a vertical toolbar Left does not lead to another item of the bar, so the menu is sent an
  // Escape key instead.
  if (rootBar->IsRealVertical()) {
    if (menu->HandleAllocated()) SendMessageA(menu->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
    return;
  }
  passToRoot(VK_LEFT);
}

// Moves along the links, not by screen position. If there is no further link, or it has no
// control, the selection stays as it is. With nothing selected, current is null and the first
// selectable item is chosen for both directions.
void TgxBarSubMenuControlAccessibilityHelper::MoveVertically(bool Up, bool ByTab) {
  TgxBarSubMenuControl* menu = Menu();
  if (menu == nullptr) return;
  TgxBarItemLink* selected = menu->GetSelectedLink();
  TgxBarAccessibilityHelper* current = ControlObject(selected);
  TgxBarAccessibilityHelper* next = ControlObject(GetAdjacentLink(selected, !Up));
  if (next != nullptr)
    if (TgxBarNavigationController* c = NavigationController()) c->ChangeSelection(ByTab, next, current);
}

void TgxBarSubMenuControlAccessibilityHelper::ReturnToParentKeyTips() {
  TgxBarHelperRef self(this);
  // The target is worked out and held before Escape is sent, because it is found through the menu
  // and its parent bar, and the menu may be gone afterwards.
  TgxBarAccessibilityHelper* tipParent = GetKeyTipParent();
  TgxBarHelperRef target(FindKeyTipContainerParent(tipParent));
  // Without an enclosing container of key tips, the item that leads to this menu becomes the
  // target itself.
  if (!target) target = tipParent;
  if (TgxBarSubMenuControl* menu = Menu())
    if (menu->HandleAllocated()) SendMessageA(menu->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
  // Comes last, so that the parent's tips appear once the menu has dealt with the Escape key.
  if (TgxBarNavigationController* c = NavigationController()) c->ShowKeyTips(target.Get(), String());
}

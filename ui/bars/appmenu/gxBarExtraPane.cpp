/*
 * Lays out and paints a toolbar as a vertical list beside a menu, and makes it behave as part of
 * that menu. The dock site stretches the toolbar's window over its client area; the window finds
 * the menu through the site and passes it focus loss, accelerators, Escape, context popups and
 * keyboard neighbours, falling back to plain toolbar behaviour when there is no live menu.
 * Container items are replaced by their generated links before the link controls are created, and
 * the link list is put back after those controls are destroyed. The layout gives the links their
 * rows, and the separators and painting work from those rows.
 */
#include "gxBarExtraPane.h"

#include <algorithm>

#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarNavigation.h"
#include "gxBarPainterInterface.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "platform/rtl/ScopeExit.h"

// ---------------------------------------------------------------- dock site

TgxBarExtraPaneDockControl::TgxBarExtraPaneDockControl(TComponent* AOwner) : TgxBarDockControl(AOwner) {
  SetAllowDocking(false);
}

const TMetaClass* TgxBarExtraPaneDockControl::GetBarControlClass() { return TgxBarExtraPaneControl::StaticClass(); }

// Both arguments are ignored: the first toolbar of the first row gets the site's whole client
// rectangle. Bounds that already match end the call, so a repeated layout does not move the window
// again. Without a handle the bounds are just stored on the control.
void TgxBarExtraPaneDockControl::CalcRowLayout(Integer RowIndex, Integer Length) {
  if (RowCount() == 0 || Rows(0)->ColCount() == 0) return;
  TgxBarControl* window = Rows(0)->Cols(0)->GetBarControl();
  const TRect client = GetClientRect();
  if (window == nullptr || window->GetBoundsRect() == client) return;
  if (window->HandleAllocated()) {
    SetWindowPos(window->GetHandle(), nullptr, client.Left, client.Top, client.Width(), client.Height(),
                 SWP_NOACTIVATE | SWP_NOZORDER);
    SendMessageA(window->GetHandle(), WM_NCPAINT, 0, 0);
  } else {
    window->SetBoundsRect(client);
  }
}

// ---------------------------------------------------------------- view info

void TgxBarExtraPaneControlViewInfo::Calculate() {
  TgxBarControlViewInfo::Calculate();
  // The toolbar's separators run between the links of a row; here the links
  // are rows.
  ClearSeparators();
  const Integer size = static_cast<TgxBarExtraPaneControl*>(GetBarControl())->GetGroupSeparatorSize();
  // Starts at 1 because the first line has nothing above it to be separated from. The separator
  // fills the gap RecalcLayout left above a group: with a size of 6 and a row whose top is 40, it
  // covers 34 to 40.
  for (Integer i = 1; i < ItemViewInfoCount(); ++i) {
    TgxBarItemControl* control = ItemViewInfos(i)->GetControl();
    const TRect r = control->GetItemLink()->GetItemRect();
    if (control->GetItemLink()->GetBeginGroup()) AddSeparator(TRect{r.Left, r.Top - size, r.Right, r.Top}, false, control);
  }
}

// ---------------------------------------------------------------- window

TgxBarExtraPaneControl::TgxBarExtraPaneControl(TComponent* AOwner) : TgxBarControl(AOwner) {}

// Collapses here too, in case the window goes without DestroyLinkControls having run; after a
// collapse the call does nothing.
TgxBarExtraPaneControl::~TgxBarExtraPaneControl() { CollapseContainers(); }

// Null when the window is not docked in an extra pane site, or when the menu is no longer alive.
// Callers take null as the sign to act as an ordinary toolbar.
TCustomgxBarControl* TgxBarExtraPaneControl::GetMenuWindow() const {
  auto* dock = dynamic_cast<TgxBarExtraPaneDockControl*>(GetDockControl());
  TCustomgxBarControl* menu = dock != nullptr ? dock->GetMenuWindow() : nullptr;
  return menu != nullptr && IsBarControlAlive(menu) ? menu : nullptr;
}

bool TgxBarExtraPaneControl::ContextPopupOnDown(bool ButtonDown) {
  TCustomgxBarControl* menu = GetMenuWindow();
  return menu != nullptr ? menu->ContextPopupOnDown(ButtonDown) : TgxBarControl::ContextPopupOnDown(ButtonDown);
}

void TgxBarExtraPaneControl::DoKillFocus() {
  // Fetched before the inherited call and tested again after it, so that a menu destroyed while
  // focus is being lost is not called.
  TCustomgxBarControl* menu = GetMenuWindow();
  TgxBarControl::DoKillFocus();
  if (menu != nullptr && IsBarControlAlive(menu)) menu->HandleKillFocus();
}

TgxBarItemLink* TgxBarExtraPaneControl::FindAcceleratorTarget(Word Key, TShiftState Shift, bool& Several,
                                                              TgxBarItemLink* Start) {
  TCustomgxBarControl* menu = GetMenuWindow();
  return menu != nullptr ? menu->FindAcceleratorTarget(Key, Shift, Several, Start)
                         : TgxBarControl::FindAcceleratorTarget(Key, Shift, Several, Start);
}

Word TgxBarExtraPaneControl::GetBehaviorFlags() {
  TCustomgxBarControl* menu = GetMenuWindow();
  return menu != nullptr ? menu->GetBehaviorFlags() : TgxBarControl::GetBehaviorFlags();
}

IgxBarPainter* TgxBarExtraPaneControl::GetPainter() {
  TCustomgxBarControl* menu = GetMenuWindow();
  return menu != nullptr ? menu->GetPainter() : TgxBarControl::GetPainter();
}

// Escape in the pane closes the menu itself. The cast also gives null when there is no menu, which
// leads to the toolbar's own handling.
void TgxBarExtraPaneControl::CloseByEscape() {
  if (auto* menu = dynamic_cast<TgxBarSubMenuControl*>(GetMenuWindow()))
    menu->Close();
  else
    TgxBarControl::CloseByEscape();
}

void TgxBarExtraPaneControl::ActivateByAccelerator(TgxBarItemControl* AControl, bool Several) {
  TCustomgxBarControl* menu = GetMenuWindow();
  if (menu != nullptr)
    menu->ActivateByAccelerator(AControl, Several);
  else
    TgxBarControl::ActivateByAccelerator(AControl, Several);
}

void TgxBarExtraPaneControl::ShowContextPopup(TgxBarItemControl* AControl) {
  TCustomgxBarControl* menu = GetMenuWindow();
  if (menu != nullptr)
    menu->ShowContextPopup(AControl);
  else
    TgxBarControl::ShowContextPopup(AControl);
}

// Either one accepting the mouse is enough: the pane's own refusal is overruled by a menu that
// accepts it.
bool TgxBarExtraPaneControl::CanProcessMouse() {
  if (TgxBarControl::CanProcessMouse()) return true;
  TCustomgxBarControl* menu = GetMenuWindow();
  return menu != nullptr && menu->CanProcessMouse();
}

void TgxBarExtraPaneControl::CalcItemsRect() {
  TgxBarControl::CalcItemsRect();
  FItemsRect.Left += 2;
}

// Stacks the visible links downwards from the top of the items rectangle at its full width. The
// first line that does not fit ends the list, even if a later one is shorter. With a rectangle
// from 0 to 100, heights of 40 and a separator size of 6, a first line takes 0 to 40, a second
// that begins a group 46 to 86, and a third would end at 126 and is left out.
void TgxBarExtraPaneControl::RecalcLayout() {
  if (!FControlsCreated) CreateControls();
  CalcItemsRect();
  TgxBarItemLinks* links = GetItemLinks();
  // Cleared first, so links the loop does not reach keep no rectangle from an earlier layout.
  if (links == nullptr) return;
  // A list, not a row of buttons: every entry gets a row of its own.
  links->ClearItemRects();
  Integer y = FItemsRect.Top;
  bool first = true;
  for (Integer i = 0; i < links->VisibleCount(); ++i) {
    TgxBarItemLink* link = links->VisibleLinks(i);
    if (link->GetControl() == nullptr) link->CreateControl();
    TgxBarItemControl* control = link->GetControl();
    // An expanded container shows through its label and entries.
    if (control == nullptr || (!FExpandedLinks.empty() && dynamic_cast<TCustomgxBarContainerItem*>(link->GetItem())))
      break;
    if (link->GetBeginGroup() && !first) y += GetGroupSeparatorSize();
    first = false;
    const Integer h = control->GetCalculatedHeight();
    if (y + h > FItemsRect.Bottom) break;
    link->SetItemRect(TRect{FItemsRect.Left, y, FItemsRect.Right, y + h});
    link->SetRowHeight(h);
    y += h;
  }
}

void TgxBarExtraPaneControl::CreateLinkControls() {
  // Must come before the inherited call, so that the generated links get controls as well.
  if (!IsCustomizing()) ExpandContainers();
  TgxBarControl::CreateLinkControls();
  FControlsCreated = true;
}

void TgxBarExtraPaneControl::DestroyLinkControls() {
  // Makes the next RecalcLayout create the controls again. The collapse comes last because it
  // deletes links, whose controls have to be gone by then.
  FControlsCreated = false;
  TgxBarControl::DestroyLinkControls();
  CollapseContainers();
}

// Replaces containers by their links in the toolbar's own list and records each container with its
// index for CollapseContainers. A second call while expanded does nothing. For A, C1, B, C2, D,
// where C1 yields p and C2 yields x, the list becomes A, p, B, x, D, C2, C1, with C1 recorded at 1
// and C2 at 3.
void TgxBarExtraPaneControl::ExpandContainers() {
  TgxBarItemLinks* links = GetItemLinks();
  if (links == nullptr || !FExpandedLinks.empty()) return;
  const bool internal = links->Internal;
  links->Internal = true;
  TScopeExit restore([links, internal] { links->Internal = internal; });
  links->RefreshVisibleLists();
  // Gathered before anything changes, since the loop below inserts and moves links in the list
  // being read.
  std::vector<TgxBarItemLink*> containers;
  for (Integer i = 0; i < links->CanVisibleCount(); ++i)
    if (dynamic_cast<TCustomgxBarContainerItem*>(links->CanVisibleLinks(i)->GetItem()) != nullptr)
      containers.push_back(links->CanVisibleLinks(i));
  // From the last, so the indexes of those before stay.
  for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
    const Integer index = (*it)->GetIndex();
    // Inserted at the front, so the records end up in ascending index order, which the collapse
    // depends on.
    FExpandedLinks.insert(FExpandedLinks.begin(), {*it, index});
    static_cast<TCustomgxBarContainerItem*>((*it)->GetItem())->CreateLinks(links, index + 1, *it, true);
    // Its own link steps aside: the pane shows the label and the entries.
    (*it)->SetIndex(links->GetCount() - 1);
  }
  links->RefreshVisibleLists();
}

void TgxBarExtraPaneControl::CollapseContainers() {
  TgxBarItemLinks* links = GetItemLinks();
  if (links == nullptr || FExpandedLinks.empty()) return;
  std::vector<std::pair<TgxBarItemLink*, Integer>> expanded;
  // Emptying the member first makes a nested call return at once.
  expanded.swap(FExpandedLinks);
  const bool internal = links->Internal;
  links->Internal = true;
  TScopeExit restore([links, internal] { links->Internal = internal; });
  // The generated links name their container as their source.
  for (Integer i = links->GetCount() - 1; i >= 0; --i) {
    TgxBarItemLink* source = links->GetLink(i)->GetMergeSource();
    if (std::any_of(expanded.begin(), expanded.end(), [source](const auto& e) { return e.first == source; }))
      delete links->GetLink(i);
  }
  // Lowest index first, so that a container put back is not shifted by a later one. From A, B, D,
  // C2, C1, moving C1 to 1 and then C2 to 3 gives A, C1, B, C2, D; the other order would leave C2
  // last.
  for (const auto& [link, index] : expanded) link->SetIndex(index);
  links->RefreshVisibleLists();
}

void TgxBarExtraPaneControl::DrawBackground(HDC DC, const TRect& R, bool, Integer, bool) {
  IgxBarPainter* painter = GetPainter();
  if (painter != nullptr) painter->DrawExtraPaneBackground(DC, R, R, nullptr, GetToolbarBrush());
}

// Works from front to back: the items, then the separators, then the background over the whole
// client. A drawn separator is cut out of the clip region so the background does not cover it, and
// restoring the saved DC undoes those cuts.
void TgxBarExtraPaneControl::Paint() {
  if (IsDestroyingBar()) return;
  TuiCanvas* canvas = GetBarCanvas();
  HDC dc = canvas->GetDeviceContext();
  const int saved = SaveDC(dc);
  TScopeExit restore([&] { RestoreDC(dc, saved); });
  PaintItemControls();
  IgxBarPainter* painter = GetPainter();
  if (TCustomgxBarControlViewInfo* info = GetViewInfo())
    for (Integer i = 0; i < info->SeparatorCount(); ++i) {
      TRect r;
      // A separator between two lines runs across the pane.
      const bool across = !info->GetSeparator(i, r);
      painter->DrawSeparatorOnCanvas(across, canvas, GetToolbarBrush(), r);
      ExcludeClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    }
  DrawBackground(dc, GetClientRect(), false, 0, false);
}

void TgxBarExtraPaneControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      // No frame: the pane's client is the whole window.
      Message.Result = 0;
      return;
    case WM_NCHITTEST:
      // The whole window counts as client area, so no part of it acts as a border or caption.
      Message.Result = HTCLIENT;
      return;
    case WM_NCPAINT:
      return;
    default:
      break;
  }
  TgxBarControl::WndProc(Message);
}

// ---------------------------------------------------------------- accessibility

bool TgxBarExtraPaneControlAccessibilityHelper::TryNavigationKey(Word& Key) {
  if (Key == VK_TAB) {
    Key = GetShiftState().Contains(ssShift) ? VK_UP : VK_DOWN;
    return false;
  }
  return TgxBarControlAccessibilityHelper::TryNavigationKey(Key);
}

// The menu's object picks the neighbour, so the arrows can lead out of the pane into the rest of
// the menu. Without a menu or its object, the search stays with the toolbar's own rule.
TgxBarAccessibilityHelper* TgxBarExtraPaneControlAccessibilityHelper::GetItemNeighbour(TgxBarItemControl* Control,
                                                                                      Integer Direction) {
  auto* pane = dynamic_cast<TgxBarExtraPaneControl*>(BarControl());
  TCustomgxBarControl* menu = pane != nullptr ? pane->GetMenuWindow() : nullptr;
  auto* menuObject = menu != nullptr ? dynamic_cast<TCustomgxBarControlAccessibilityHelper*>(QueryAccessibilityHelper(menu))
                                     : nullptr;
  return menuObject != nullptr ? menuObject->GetItemNeighbour(Control, Direction)
                               : TgxBarControlAccessibilityHelper::GetItemNeighbour(Control, Direction);
}

// Hangs the site directly under the menu's window in the accessibility tree.
TuiAccessibilityHelper* TgxBarExtraPaneDockControlAccessibilityHelper::GetParentHelper() {
  auto* dock = dynamic_cast<TgxBarExtraPaneDockControl*>(DockControl());
  return dock != nullptr ? QueryAccessibilityHelper(dock->GetMenuWindow()) : nullptr;
}

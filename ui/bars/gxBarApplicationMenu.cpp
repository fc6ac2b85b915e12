/*
 * Builds the application menu: a drop-down menu with an extra pane to the right of its items and a
 * row of buttons below both. ShowWindowAnimated fills the button links and the pane's list, then
 * lays the window out. CalcSize must run before CalcItemsRect, since it leaves in FExtraPaneWidth
 * the strip that CalcItemsRect cuts from the items; LayoutLinks then places the buttons in
 * FButtonsRect, and DrawItems paints from these rectangles. Each button shows an internal item
 * that mirrors a bar button. Accelerator search and keyboard movement treat items, pane and
 * buttons as groups of one menu.
 */
#include "ui/bars/gxBarApplicationMenu.h"

#include <cmath>

#include "platform/rtl/ScopeExit.h"
#include "ui/bars/gxBarItemControl.h"
#include "ui/bars/gxBarNavigation.h"
#include "ui/bars/gxBarPainter.h"
#include "ui/bars/gxBarSubItems.h"
#include "ui/bars/gxBarToolbars.h"
#include "ui/bars/gxBarToolkit.h"

// ---------------------------------------------------------------- buttons

// Forgets the button's item when the item goes.
class TgxBarApplicationMenuButton::TWatch : public TComponent {
 public:
  // The button is a collection item and no component, so it cannot receive free notifications
  // itself; this component takes them for it. It has no owner because the button's FWatch holds
  // it.
  explicit TWatch(TgxBarApplicationMenuButton* AButton) : TComponent(nullptr), FButton(AButton) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // SetItem also resets the internal item, whose click handler would otherwise keep a pointer to
    // the freed one.
    if (Operation == opRemove && AComponent == FButton->FItem) FButton->SetItem(nullptr);
  }

 private:
  TgxBarApplicationMenuButton* FButton;
};

TgxBarApplicationMenuButton::TgxBarApplicationMenuButton(TCollection* Collection)
    : TCollectionItem(Collection), FWatch(std::make_unique<TWatch>(this)) {
  // In a collection of another class the internal item has no owner. The destructor frees it in
  // either case.
  auto* buttons = dynamic_cast<TgxBarApplicationMenuButtons*>(Collection);
  FInternalItem = new TgxBarApplicationMenuButtonItem(buttons != nullptr ? buttons->GetItemsOwner() : nullptr);
  // With no item set yet this puts the internal item into its empty, hidden state.
  CopyItem();
}

TgxBarApplicationMenuButton::~TgxBarApplicationMenuButton() {
  // The item must forget the watch before FWatch is destroyed, or it would later notify a dead
  // component.
  if (FItem != nullptr) FItem->RemoveFreeNotification(FWatch.get());
  FreeObject(FInternalItem);
}

void TgxBarApplicationMenuButton::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TgxBarApplicationMenuButton*>(Source)) {
    SetWidth(other->GetWidth());
    // Both buttons then refer to the same source item, but each keeps its own internal copy, which
    // SetItem fills again.
    SetItem(other->GetItem());
    return;
  }
  TCollectionItem::Assign(Source);
}

void TgxBarApplicationMenuButton::SetItem(TgxBarButton* Value) {
  if (FItem != Value) {
    if (FItem != nullptr) FItem->RemoveFreeNotification(FWatch.get());
    FItem = Value;
    if (FItem != nullptr) FItem->FreeNotification(FWatch.get());
  }
  // Runs even when the item is the same, so setting it again refreshes the copy after the source
  // has changed.
  CopyItem();
}

void TgxBarApplicationMenuButton::CopyItem() {
  TgxBarApplicationMenuButtonItem* i = FInternalItem;
  if (FItem == nullptr) {
    i->SetCaption(String());
    i->SetEnabled(true);
    i->SetGlyph(nullptr);
    i->SetHint(String());
    i->SetImageIndex(-1);
    i->SetScreenTip(nullptr);
    // LayoutLinks skips items with ivNever, so a button without an item takes no room in the row.
    i->SetVisible(ivNever);
    i->OnClick = nullptr;
    return;
  }
  i->SetCaption(FItem->GetCaption());
  i->SetEnabled(FItem->GetEnabled());
  i->SetGlyph(FItem->GetGlyph());
  i->SetHint(FItem->GetHint());
  i->SetImageIndex(FItem->GetImageIndex());
  i->SetScreenTip(FItem->GetScreenTip());
  i->SetVisible(FItem->GetVisible());
  TgxBarButton* item = FItem;
  // The properties above are a snapshot, but the handler is looked up at the click, so one
  // assigned to the source later still runs. The source is passed as the sender. The captured
  // pointer holds until SetItem replaces this handler, which the watch brings about when the
  // source goes.
  i->OnClick = [item](TObject*) {
    if (item->OnClick) item->OnClick(item);
  };
}

TgxBarApplicationMenuButtons::TgxBarApplicationMenuButtons(TPersistent* AOwner, TComponent* AItemsOwner)
    : TOwnedCollection(AOwner, TgxBarApplicationMenuButton::StaticClass()), FItemsOwner(AItemsOwner) {}

// ---------------------------------------------------------------- layout rules

Integer CalcApplicationMenuWidth(Integer MenuWidth, Integer PaneWidth, double PaneRatio, Integer TextSize,
                                 Integer DefaultTextSize, bool Customizing, Integer& ExtraPaneWidth) {
  // A menu 200 wide with a ratio of 1.5 and no fixed pane width gets a pane of 300 and is 500 in
  // all. A fixed pane width of 150 at text size 24 against a default of 19 becomes 189, for a
  // total of 389. A menu width of 0 counts as 100.
  Integer width = MenuWidth == 0 ? 100 : MenuWidth;
  // Set before the early return, so customizing reports no pane and not a stale width.
  ExtraPaneWidth = 0;
  if (Customizing) return width;
  if (PaneWidth != 0)
    ExtraPaneWidth = DefaultTextSize > 0 ? MulDiv(PaneWidth, TextSize, DefaultTextSize) : PaneWidth;
  else
    ExtraPaneWidth = static_cast<Integer>(std::lround(PaneRatio * width));
  return width + ExtraPaneWidth;
}

TRect CalcApplicationMenuButtonsRect(const TRect& ItemsRect, const TRect& ContentRect) {
  // Items at 3, 3, 200, 300 in a content area that ends at 330 give a row at 3, 304, 201, 329.
  return TRect{ItemsRect.Left, ItemsRect.Bottom + 4, ItemsRect.Right + 1, ContentRect.Bottom - 1};
}

// Places the buttons from the left and then moves those that fit to the right edge together. In a
// row from 0 to 200, widths 60, 70 and 80 first give 0 to 60 and 66 to 136; the third would end at
// 222 and stays empty. The shift of 64 moves the first two to 64 to 124 and 130 to 200.
std::vector<TRect> LayoutApplicationMenuButtons(const TRect& Row, const std::vector<Integer>& Widths) {
  std::vector<TRect> rects(Widths.size());
  Integer x = Row.Left;
  size_t fitting = 0;
  for (; fitting < Widths.size(); ++fitting) {
    // Stops at the first button that is too wide; a narrower one after it is not tried, so the row
    // has no holes.
    if (x + Widths[fitting] > Row.Right) break;
    rects[fitting] = TRect{x, Row.Top, x + Widths[fitting], Row.Bottom};
    x += Widths[fitting] + 6;
  }
  // Without this the line below would read before the start of the vector.
  if (fitting == 0) return rects;
  const Integer shift = Row.Right - rects[fitting - 1].Right;
  for (size_t i = 0; i < fitting; ++i) {
    rects[i].Left += shift;
    rects[i].Right += shift;
  }
  return rects;
}

// ---------------------------------------------------------------- extra pane

TgxBarExtraPaneDockControl::TgxBarExtraPaneDockControl(TComponent* AOwner) : TgxBarDockControl(AOwner) {
  // The dock is reserved for the pane's own bar.
  SetAllowDocking(false);
}

void TgxBarExtraPaneDockControl::CalcRowLayout(Integer RowIndex, Integer Length) {
  // The dock has a single bar in mind: the first bar of the first row fills the whole client area,
  // whatever row and length are passed in.
  if (RowCount() == 0 || Rows(0)->ColCount() == 0) return;
  TgxBarControl* window = Rows(0)->Cols(0)->GetBarControl();
  const TRect client = GetClientRect();
  // A bar already in place is left alone, so repeated layouts cause no more moves or frame
  // painting.
  if (window == nullptr || window->GetBoundsRect() == client) return;
  if (window->HandleAllocated()) {
    SetWindowPos(window->GetHandle(), nullptr, client.Left, client.Top, client.Width(), client.Height(),
                 SWP_NOACTIVATE | SWP_NOZORDER);
    // The frame is painted again at the new size. Without a handle there is nothing to paint and
    // just the bounds are set.
    SendMessageA(window->GetHandle(), WM_NCPAINT, 0, 0);
  } else {
    window->SetBoundsRect(client);
  }
}

// ---------------------------------------------------------------- accessibility makers

namespace {

void RegisterMakers() {
  // Each menu's constructor calls this, but the maker must be registered once per process.
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterAccessibilityHelperMaker([](TObject* Owner) -> TgxBarAccessibilityHelper* {
    if (auto* menu = dynamic_cast<TgxBarApplicationMenuControl*>(Owner))
      return new TgxBarApplicationMenuControlAccessibilityHelper(menu);
    if (auto* dock = dynamic_cast<TgxBarExtraPaneDockControl*>(Owner))
      return new TgxBarExtraPaneDockControlAccessibilityHelper(dock);
    auto* bar = dynamic_cast<TgxBarControl*>(Owner);
    // The pane's bar has no class of its own and is recognized by the dock it lies in.
    if (bar != nullptr && dynamic_cast<TgxBarExtraPaneDockControl*>(bar->GetDockControl()) != nullptr)
      return new TgxBarExtraPaneControlAccessibilityHelper(bar);
    return nullptr;
  });
}

TgxBarApplicationMenuControl* MenuOfPane(TgxDockControl* Dock) {
  // Null when the dock is not a pane or its window is not an application menu; the casts accept
  // null.
  auto* pane = dynamic_cast<TgxBarExtraPaneDockControl*>(Dock);
  return pane != nullptr ? dynamic_cast<TgxBarApplicationMenuControl*>(pane->GetMenuWindow()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the window

TgxBarApplicationMenuControl::TgxBarApplicationMenuControl(TComponent* AOwner, IgxBarApplicationMenuOwner* AMenuOwner)
    : TgxBarSubMenuControl(AOwner), FMenuOwner(AMenuOwner) {
  RegisterMakers();
  // Without a manager, or while customizing, there is no pane, which is why other methods test the
  // pane's bar and dock for null.
  if (!IsCustomizing() && FBarManager != nullptr) {
    FExtraPaneDock = new TgxBarExtraPaneDockControl(AOwner);
    FExtraPaneDock->SetDockAlign(dalNone);
    FExtraPaneDock->SetBarManager(FBarManager);
    FExtraPaneDock->SetMenuWindow(this);
    TgxBars* bars = FBarManager->GetBars();
    bars->BeginUpdate();
    // The update lock is released on leaving the block, by an exception as well, after the new bar
    // has all its settings.
    TScopeExit unlock([bars] { bars->EndUpdate(); });
    FExtraPaneBar = bars->Add();
    // These settings keep the pane's bar, which shares the manager's list with ordinary bars, out
    // of customizing, docking and sight.
    FExtraPaneBar->SetAllowQuickCustomizing(false);
    FExtraPaneBar->AllowCustomizing = false;
    FExtraPaneBar->SetNotDocking(TgxBarDockingStyles{dsNone});
    FExtraPaneBar->SetHidden(true);
    FExtraPaneBar->GetFont()->Assign(GetFont());
    FExtraPaneBar->SetUseOwnFont(false);
  }
  // The button links exist in both modes, unlike the pane, so FButtonLinks needs no null test
  // elsewhere.
  FButtonLinks = std::make_unique<TgxBarApplicationMenuButtonItemLinks>(FBarManager);
  FButtonLinks->SetBarControl(this);
}

TgxBarApplicationMenuControl::~TgxBarApplicationMenuControl() {
  // The links refer to this window through SetBarControl, so they go first, while it is still
  // whole. The bar goes before its dock.
  FButtonLinks.reset();
  if (FExtraPaneBar != nullptr) FreeObject(FExtraPaneBar);
  if (FExtraPaneDock != nullptr) FreeObject(FExtraPaneDock);
}

TSize TgxBarApplicationMenuControl::CalcSize() {
  TSize s = TgxBarSubMenuControl::CalcSize();
  TgxBarPainter* painter = GetPainter();
  // Also sets FExtraPaneWidth, which CalcItemsRect relies on. Without a painter 19 is the default
  // text size, so a fixed pane width is unscaled at text size 19.
  s.cx = CalcApplicationMenuWidth(s.cx, FMenuOwner->GetExtraPaneWidth(), FMenuOwner->GetExtraPaneWidthRatio(),
                                  GetTextSize(), painter != nullptr ? painter->GetDefaultTextSize() : 19,
                                  IsCustomizing(), FExtraPaneWidth);
  return s;
}

TRect TgxBarApplicationMenuControl::GetContentOffsets() {
  // At text size 19 and ratio 1 the bottom margin grows by 31, at ratio 1.25 by 39 after rounding.
  TRect r = TgxBarSubMenuControl::GetContentOffsets();
  // The painters draw no application-menu margins of their own: the bottom
  // one holds the buttons' row.
  r.Bottom += static_cast<Integer>(std::lround((GetTextSize() + 12) * GetRatio()));
  return r;
}

void TgxBarApplicationMenuControl::CalcItemsRect() {
  TgxBarSubMenuControl::CalcItemsRect();
  // Measured with the painter's margins alone, without the bottom addition from GetContentOffsets,
  // so this area still includes the band for the buttons.
  TRect content = GetClientRect();
  if (TgxBarPainter* painter = GetPainter()) {
    const TRect m = painter->GetMenuContentMargins(false);
    content = TRect{content.Left + m.Left, content.Top + m.Top, content.Right - m.Right, content.Bottom - m.Bottom};
  }
  // Must come before the items are narrowed, because the row runs under the pane too. With items
  // from 0 to 500 and a pane of 300, the row ends at 501, the items at 200, and the pane takes 200
  // to 500.
  FButtonsRect = CalcApplicationMenuButtonsRect(FItemsRect, content);
  FExtraPaneRect = TRect{};
  if (!IsCustomizing()) {
    FExtraPaneRect = FItemsRect;
    FItemsRect.Right -= FExtraPaneWidth;
    FExtraPaneRect.Left = FItemsRect.Right;
  }
}

void TgxBarApplicationMenuControl::LayoutLinks(Integer Kind, Integer FirstIndex) {
  TgxBarSubMenuControl::LayoutLinks(Kind, FirstIndex);
  std::vector<Integer> widths;
  std::vector<TgxBarItemLink*> links;
  for (Integer i = 0; i < FButtonLinks->GetCount(); ++i) {
    TgxBarItemLink* link = FButtonLinks->GetLink(i);
    // Cleared for hidden links as well, so none keeps a rectangle from an earlier layout.
    link->SetItemRect(TRect{});
    if (link->GetItem() == nullptr || link->GetItem()->GetVisible() == ivNever) continue;
    link->CreateControl();
    auto* buttons = FMenuOwner->GetButtons();
    Integer width = link->GetControl() != nullptr ? link->GetControl()->GetCalculatedWidth() : 0;
    // The width set on the button serves when the control gives none. The index fits because
    // FillButtonLinks adds one link per button in the same order.
    if (width == 0 && buttons != nullptr && i < buttons->GetCount()) width = buttons->GetButton(i)->GetWidth();
    links.push_back(link);
    widths.push_back(width);
  }
  // The links and widths were collected side by side, so rects[i] belongs to links[i]. Buttons
  // that do not fit receive an empty rectangle.
  const std::vector<TRect> rects = LayoutApplicationMenuButtons(FButtonsRect, widths);
  FButtonRects = rects;
  for (size_t i = 0; i < links.size(); ++i) links[i]->SetItemRect(rects[i]);
}

void TgxBarApplicationMenuControl::FillButtonLinks() {
  // Built anew at each opening, so buttons added or removed in between are taken into account.
  FButtonLinks->Clear();
  TgxBarApplicationMenuButtons* buttons = FMenuOwner->GetButtons();
  if (buttons == nullptr) return;
  for (Integer i = 0; i < buttons->GetCount(); ++i) FButtonLinks->AddItem(buttons->GetButton(i)->GetInternalItem());
}

void TgxBarApplicationMenuControl::ShowWindowAnimated() {
  // The links must exist before RecalcLayout below, which measures and places them.
  FillButtonLinks();
  if (!IsCustomizing() && FExtraPaneBar != nullptr) {
    if (TgxBarExtraPaneListItem* list = FMenuOwner->GetExtraPaneItem()) {
      TStringList* strings = list->GetItems();
      strings->BeginUpdate();
      // Ends the list's update at the close of this block, even if reading the entries throws.
      TScopeExit done([strings] { strings->EndUpdate(); });
      strings->Clear();
      for (const String& entry : FMenuOwner->GetExtraPaneEntries()) strings->Add(entry);
      // The entries are filled in again at each opening, but the list itself is linked once; a
      // second link would show it twice.
      if (FExtraPaneBar->GetItemLinks()->GetCount() == 0) FExtraPaneBar->GetItemLinks()->AddItem(list);
    }
  }
  // The window comes before the layout, since CalcItemsRect measures its client area.
  HandleNeeded();
  RecalcLayout();
  // The pane's site and toolbar exist but are not shown inside the menu
  // window yet: placing a site in the menu closes it.
  TgxBarSubMenuControl::ShowWindowAnimated();
}

void TgxBarApplicationMenuControl::DrawItems(HDC DC) {
  TgxBarSubMenuControl::DrawItems(DC);
  TgxBarPainter* painter = GetPainter();
  if (painter == nullptr) return;
  HBRUSH brush = painter->AssignMenuItemBrush(GetToolbarBrush());
  // Brings back the font and background mode at the end, so the menu's font does not stay selected
  // in the caller's DC.
  const Integer saved = SaveDC(DC);
  TScopeExit restore([DC, saved] { RestoreDC(DC, saved); });
  if (FExtraPaneRect.Right > FExtraPaneRect.Left) painter->DrawExtraPaneBackground(DC, FExtraPaneRect, FExtraPaneRect, nullptr, brush);
  // The band runs from the end of the items to just below the buttons, and to the right edge of
  // the pane if there is one, else of the items.
  const TRect row{FItemsRect.Left, FItemsRect.Bottom, FExtraPaneRect.Right > FItemsRect.Right ? FExtraPaneRect.Right
                                                                                                : FItemsRect.Right,
                  FButtonsRect.Bottom + 1};
  painter->DrawAppMenuBackground(DC, row, TRect{}, nullptr, brush);
  // The buttons have no control class of their own: their faces are drawn here.
  SetBkMode(DC, TRANSPARENT);
  SelectObject(DC, GetFont()->GetHandle());
  for (Integer i = 0; i < FButtonLinks->GetCount() && i < static_cast<Integer>(FButtonRects.size()); ++i) {
    RECT r = *AsRECT(&FButtonRects[i]);
    // An empty rectangle marks a button that did not fit the row.
    if (r.right <= r.left) continue;
    DrawEdge(DC, &r, EDGE_RAISED, BF_RECT);
    const String caption = StripAccelChars(FButtonLinks->GetLink(i)->GetItem()->GetCaption());
    DrawTextA(DC, caption.c_str(), static_cast<int>(caption.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

std::vector<TgxBarItemLink*> TgxBarApplicationMenuControl::TotalLinks() {
  std::vector<TgxBarItemLink*> total;
  auto add = [&total](TgxBarItemLinks* Links) {
    if (Links == nullptr) return;
    for (Integer i = 0; i < Links->GetCount(); ++i) total.push_back(Links->GetLink(i));
  };
  // The order of the groups is the order in which FindAcceleratorLink searches them.
  add(GetItemLinks());
  if (!IsCustomizing() && FExtraPaneBar != nullptr) add(FExtraPaneBar->GetItemLinks());
  add(FButtonLinks.get());
  return total;
}

TgxBarItemLink* TgxBarApplicationMenuControl::FindAcceleratorLink(Word Key, TShiftState Shift, TgxBarItemLink* Start) {
  // One search over the copies of all three groups, mapped back to the source.
  std::vector<TgxBarItemLink*> total = TotalLinks();
  // FindAccelLink searches one collection, so the links are copied into a temporary one. The
  // copies die on return, and the pairs in sources lead back to the lasting links.
  TgxBarItemLinks copies(FBarManager);
  std::vector<std::pair<TgxBarItemLink*, TgxBarItemLink*>> sources;
  TgxBarItemLink* startCopy = nullptr;
  for (TgxBarItemLink* source : total) {
    if (source->GetItem() == nullptr) continue;
    TgxBarItemLink* copy = copies.AddItem(source->GetItem());
    copy->Assign(source);
    sources.emplace_back(copy, source);
    // A start that is null or not in the menu leaves startCopy null.
    if (source == Start) startCopy = copy;
  }
  TgxBarItemLink* found = copies.FindAccelLink(Key, Shift, startCopy);
  // No match gives a null found, which equals none of the copies, and the result is null.
  for (auto& [copy, source] : sources)
    if (copy == found) return source;
  return nullptr;
}

// ---------------------------------------------------------------- accessibility

TgxBarApplicationMenuControl* TgxBarApplicationMenuControlAccessibilityHelper::AppMenu() const {
  return IsOwnerObjectLive() ? static_cast<TgxBarApplicationMenuControl*>(GetOwnerObject()) : nullptr;
}

TuiAccessibilityHelper* TgxBarApplicationMenuControlAccessibilityHelper::GetChildHelper(Integer Index) {
  // The pane's dock is added as the last child: with 3 children from the base, index 3 is the dock
  // and anything higher gives null.
  const Integer base = TgxBarSubMenuControlAccessibilityHelper::GetChildHelperCount();
  if (Index < base) return TgxBarSubMenuControlAccessibilityHelper::GetChildHelper(Index);
  return Index == base && AppMenu() != nullptr ? QueryAccessibilityHelper(AppMenu()->GetExtraPaneDockControl())
                                               : nullptr;
}

Integer TgxBarApplicationMenuControlAccessibilityHelper::GetChildHelperCount() {
  const Integer base = TgxBarSubMenuControlAccessibilityHelper::GetChildHelperCount();
  // Must agree with GetChildHelper, so the dock is counted under the condition that it exists.
  return AppMenu() != nullptr && AppMenu()->GetExtraPaneDockControl() != nullptr ? base + 1 : base;
}

TgxBarAccessibilityHelper* TgxBarApplicationMenuControlAccessibilityHelper::GetKeyTipParent() {
  TgxBarApplicationMenuControl* menu = AppMenu();
  // The parent comes from the menu's owner, and one without key tips gives null.
  IgxBarApplicationMenuKeyTips* tips = menu != nullptr ? menu->GetMenuOwner()->GetKeyTips() : nullptr;
  return tips != nullptr ? tips->GetKeyTipParentHelper() : nullptr;
}

// Steps inside one group and, at its edge, goes over to the neighbouring group in a ring. Groups
// with nothing to show are left out first, so the step does not land in an empty one.
TgxBarItemLink* TgxBarApplicationMenuControlAccessibilityHelper::NextInGroups(TgxBarItemLinks* Links,
                                                                            TgxBarItemLink* Link, bool Backward,
                                                                            Integer First) {
  TgxBarApplicationMenuControl* menu = AppMenu();
  std::vector<TgxBarItemLinks*> groups;
  auto fitting = [](TgxBarItemLinks* L) { return L != nullptr ? L->FittingVisibleCount() : 0; };
  if (fitting(menu->GetItemLinks()) > 0) groups.push_back(menu->GetItemLinks());
  TgxBarItemLinks* pane = menu->GetExtraPaneBar() != nullptr ? menu->GetExtraPaneBar()->GetItemLinks() : nullptr;
  // The pane needs at least two fitting links. With just the list that ShowWindowAnimated puts
  // there, it is passed over.
  if (fitting(pane) > 1) groups.push_back(pane);
  if (fitting(menu->GetButtonLinks()) > 0) groups.push_back(menu->GetButtonLinks());
  if (groups.empty()) return nullptr;
  // Stays -1 when the link's own group was left out of the ring.
  Integer at = -1;
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i] == Links) at = static_cast<Integer>(i);
  const Integer n = static_cast<Integer>(groups.size());
  if (Backward) {
    if (Links->VisibleIndexOf(Link) == First) {
      // Adding n keeps the index from going negative: with two groups, stepping back from group 0
      // gives (0 - 1 + 2) % 2, which is group 1. A group outside the ring counts as 0 here and so
      // also leads to the last one.
      TgxBarItemLinks* previous = groups[((at < 0 ? 0 : at) - 1 + n) % n];
      return previous->LastSelectableLink();
    }
    return Links->PrevLink(Link);
  }
  if (Links->VisibleIndexOf(Link) == fitting(Links) - 1) {
    // From the last of two groups (1 + 1) % 2 gives 0, the first; from -1 the step leads to the
    // first as well.
    TgxBarItemLinks* next = groups[(at + 1) % n];
    return next->FirstSelectableLink();
  }
  return Links->NextLink(Link);
}

TgxBarItemLink* TgxBarApplicationMenuControlAccessibilityHelper::GetAdjacentLink(TgxBarItemLink* Link, bool Forward) {
  TgxBarApplicationMenuControl* menu = AppMenu();
  if (menu == nullptr || menu->GetItemLinks() == nullptr) return nullptr;
  // With no current link the movement starts at the first selectable item, in either direction.
  if (Link == nullptr)
    return menu->GetItemLinks()->FittingVisibleCount() > 0 ? menu->GetItemLinks()->FirstSelectableLink() : nullptr;
  TgxBarItemLinks* links = Link->GetLinks() == menu->GetButtonLinks() ? menu->GetButtonLinks() : menu->GetItemLinks();
  return NextInGroups(links, Link, !Forward, 0);
}

bool TgxBarExtraPaneControlAccessibilityHelper::TryNavigationKey(Word& Key) {
  if (Key == VK_TAB) {
    // Tab becomes an arrow key. The false result with the changed key leaves the caller to handle
    // it as an arrow, so Tab walks the pane's links and Shift+Tab walks back.
    Key = GetShiftState().Contains(ssShift) ? VK_UP : VK_DOWN;
    return false;
  }
  return TgxBarControlAccessibilityHelper::TryNavigationKey(Key);
}

TuiAccessibilityHelper* TgxBarExtraPaneDockControlAccessibilityHelper::GetParentHelper() {
  // The upward counterpart of the menu's GetChildHelper, which lists this dock as its last child.
  return QueryAccessibilityHelper(MenuOfPane(DockControl()));
}

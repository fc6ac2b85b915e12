/*
 * Builds and runs the application menu window: a column of items, an extra pane to its right and a
 * row of buttons below both. Showing it refills the button links and the pane's strings, lays the
 * window out, places the pane and only then lets the base menu appear. Layout has its own order:
 * CalcSize stores the pane's width, CalcItemsRect splits the area with it, and LayoutLinks puts
 * the buttons into the row found there. The accessibility classes at the end join the three groups
 * into one ring for the keyboard.
 */
#include "gxBarApplicationMenu.h"

#include <algorithm>
#include <cmath>

#include "gxBarItemControl.h"
#include "gxBarNavigation.h"
#include "gxBarPainterInterface.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "platform/rtl/ScopeExit.h"

// ---------------------------------------------------------------- buttons

TgxBarApplicationMenuButton::TgxBarApplicationMenuButton(TCollection* Collection)
    : TCollectionItem(Collection), FWatch(std::make_unique<TuiFreeNotificator>(nullptr)) {
  // The button forgets its item when the item goes.
  FWatch->OnFreeNotification = [this](TComponent* Sender) {
    // Going through SetItem also empties and hides the internal copy and drops its click handler,
    // which holds a bare pointer to the item.
    if (Sender == FItem) SetItem(nullptr);
  };
  auto* buttons = dynamic_cast<TgxBarApplicationMenuButtons*>(Collection);
  // The menu shows this copy and not the user's button, so width and visibility in the menu leave
  // the original alone. It gets no owner when the collection is of another class.
  FInternalItem = new TgxBarApplicationMenuButtonItem(buttons != nullptr ? buttons->GetItemsOwner() : nullptr);
  CopyItem();
}

TgxBarApplicationMenuButton::~TgxBarApplicationMenuButton() {
  // The item can outlive this button, so it must stop reporting to a notificator that is about to
  // go.
  FWatch->RemoveSender(FItem);
  FreeObject(FInternalItem);
}

void TgxBarApplicationMenuButton::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TgxBarApplicationMenuButton*>(Source)) {
    // Both buttons end up pointing at the same source item, but each keeps a copy of its own.
    SetWidth(other->GetWidth());
    SetItem(other->GetItem());
    return;
  }
  TCollectionItem::Assign(Source);
}

// The width is stored in the internal item alone. CopyItem does not touch it, so it survives a
// change or loss of the source item.
Integer TgxBarApplicationMenuButton::GetWidth() const { return FInternalItem->GetWidth(); }

void TgxBarApplicationMenuButton::SetWidth(Integer Value) { FInternalItem->SetWidth(Value); }

void TgxBarApplicationMenuButton::SetItem(TgxBarButton* Value) {
  if (FItem != Value) {
    FWatch->RemoveSender(FItem);
    FItem = Value;
    FWatch->AddSender(FItem);
  }
  // Runs even when the item is the same: FillButtonLinks passes the current item back in to pick
  // up a new caption, glyph or state.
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
    // A button without an item keeps its place in the collection but is not shown.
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
  // The handler is looked up at the time of the click, so one assigned later still works, and the
  // original item is passed as the sender. The captured pointer lasts as long as FItem does, since
  // the free notification replaces this function.
  TgxBarButton* item = FItem;
  i->OnClick = [item](TObject*) {
    if (item->OnClick) item->OnClick(item);
  };
}

TgxBarApplicationMenuButtons::TgxBarApplicationMenuButtons(TPersistent* AOwner, TComponent* AItemsOwner)
    : TOwnedCollection(AOwner, TgxBarApplicationMenuButton::StaticClass()), FItemsOwner(AItemsOwner) {}

// ---------------------------------------------------------------- layout rules

Integer CalcApplicationMenuWidth(Integer MenuWidth, Integer PaneWidth, double PaneRatio, Integer TextSize,
                                 Integer DefaultTextSize, bool Customizing, Integer& ExtraPaneWidth) {
  // A menu with no width of its own is taken as 100 wide, which also gives the ratio something to
  // work on.
  Integer width = MenuWidth == 0 ? 100 : MenuWidth;
  ExtraPaneWidth = 0;
  // No pane exists while customizing, so its width stays 0 and the menu keeps its plain width.
  if (Customizing) return width;
  // A fixed pane width is scaled with the text and wins over the ratio. A pane of 200 at text size
  // 24 with default 19 becomes 253; beside a menu of 150 the total is 403. With pane width 0 and
  // ratio 1.5, a menu of 200 gets a pane of 300 and a total of 500.
  if (PaneWidth != 0)
    ExtraPaneWidth = DefaultTextSize > 0 ? MulDiv(PaneWidth, TextSize, DefaultTextSize) : PaneWidth;
  else
    ExtraPaneWidth = static_cast<Integer>(std::lround(PaneRatio * width));
  return width + ExtraPaneWidth;
}

TRect CalcApplicationMenuButtonsRect(const TRect& ItemsRect, const TRect& ContentRect) {
  // The row starts 4 below the items and ends 1 above the content's bottom. Items at (2, 2, 300,
  // 200) in content that ends at 240 give (2, 204, 301, 239).
  return TRect{ItemsRect.Left, ItemsRect.Bottom + 4, ItemsRect.Right + 1, ContentRect.Bottom - 1};
}

// Places the buttons from the left with gaps of 6, then moves them together against the right
// edge. In a row from 0 to 300, widths 100, 80 and 150 first give 0 to 100 and 106 to 186; the
// third would end at 342 and is left out. The shift is 114, so the result is 114 to 214 and 220 to
// 300. The answer has one rectangle for each width, empty where the button did not fit.
std::vector<TRect> LayoutApplicationMenuButtons(const TRect& Row, const std::vector<Integer>& Widths) {
  std::vector<TRect> rects(Widths.size());
  Integer x = Row.Left;
  size_t fitting = 0;
  for (; fitting < Widths.size(); ++fitting) {
    // The first button that is too wide ends the row; a narrower one after it is not tried, so the
    // order has no holes.
    if (x + Widths[fitting] > Row.Right) break;
    rects[fitting] = TRect{x, Row.Top, x + Widths[fitting], Row.Bottom};
    x += Widths[fitting] + 6;
  }
  // With nothing placed there is no last rectangle to measure the shift from.
  if (fitting == 0) return rects;
  const Integer shift = Row.Right - rects[fitting - 1].Right;
  for (size_t i = 0; i < fitting; ++i) {
    rects[i].Left += shift;
    rects[i].Right += shift;
  }
  return rects;
}

// ---------------------------------------------------------------- accessibility makers

namespace {

void RegisterMakers() {
  // Each menu window calls this from its constructor, but the maker may be added just once per
  // process.
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The menu window is also a submenu control. Later makers are asked first, so this one gets to
  // answer before the built-in choice can treat it as an ordinary menu; nil leaves other owners to
  // the rest.
  RegisterAccessibilityHelperMaker([](TObject* Owner) -> TgxBarAccessibilityHelper* {
    if (auto* menu = dynamic_cast<TgxBarApplicationMenuControl*>(Owner))
      return new TgxBarApplicationMenuControlAccessibilityHelper(menu);
    if (auto* dock = dynamic_cast<TgxBarExtraPaneDockControl*>(Owner))
      return new TgxBarExtraPaneDockControlAccessibilityHelper(dock);
    if (auto* pane = dynamic_cast<TgxBarExtraPaneControl*>(Owner))
      return new TgxBarExtraPaneControlAccessibilityHelper(pane);
    return nullptr;
  });
}

TRect ClientToScreenRect(TWinControl* Window, const TRect& R) {
  if (Window == nullptr || !Window->HandleAllocated()) return TRect{};
  POINT p[2] = {{R.Left, R.Top}, {R.Right, R.Bottom}};
  MapWindowPoints(Window->GetHandle(), nullptr, p, 2);
  return TRect{p[0].x, p[0].y, p[1].x, p[1].y};
}

TgxBarAccessibilityHelper* ObjectOfLink(TgxBarItemLink* Link) {
  return Link != nullptr && Link->GetControl() != nullptr ? QueryAccessibilityHelper(Link->GetControl()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the window

TgxBarApplicationMenuControl::TgxBarApplicationMenuControl(TComponent* AOwner, IgxBarApplicationMenuOwner* AMenuOwner)
    : TgxBarSubMenuControl(AOwner), FMenuOwner(AMenuOwner) {
  // Has to run before an object is first requested for this window or its pane, since an object
  // made earlier would be of the general class.
  RegisterMakers();
  // Otherwise both pane pointers stay null, which is why later code tests them before use.
  if (!IsCustomizing() && FBarManager != nullptr) {
    FExtraPaneDock = static_cast<TgxBarExtraPaneDockControl*>(GetExtraPaneDockControlClass()->Create(AOwner));
    FExtraPaneDock->SetMenuWindow(this);
    FExtraPaneDock->SetDockAlign(dalNone);
    FExtraPaneDock->SetBarManager(FBarManager);
    FExtraPaneDock->SetParent(this);
    TgxBars* bars = FBarManager->GetBars();
    // Adding the bar and setting it up count as one change to the manager's bars; the scope exit
    // closes the update on an exception too.
    bars->BeginUpdate();
    TScopeExit unlock([bars] { bars->EndUpdate(); });
    FExtraPaneBar = bars->Add();
    // The bar exists just to hold the pane's list, so it is kept out of customizing and docking
    // and stays hidden until ShowExtraPane puts it into the pane's dock.
    FExtraPaneBar->SetAllowQuickCustomizing(false);
    FExtraPaneBar->AllowCustomizing = false;
    FExtraPaneBar->SetNotDocking(TgxBarDockingStyles{dsNone});
    FExtraPaneBar->SetHidden(true);
    FExtraPaneBar->GetFont()->Assign(GetFont());
    FExtraPaneBar->SetUseOwnFont(false);
  }
  // These links have no owner yet; AssignItemLinks swaps them for a set that has the menu's owner.
  FButtonLinks = std::make_unique<TgxBarApplicationMenuButtonItemLinks>(FBarManager);
  FButtonLinks->SetBarControl(this);
}

TgxBarApplicationMenuControl::~TgxBarApplicationMenuControl() {
  // The links go first, while the window they point to is still whole, and the bar goes before the
  // dock it is shown in.
  FButtonLinks.reset();
  if (FExtraPaneBar != nullptr) FreeObject(FExtraPaneBar);
  if (FExtraPaneDock != nullptr) FreeObject(FExtraPaneDock);
}

TCustomgxBarControlViewInfo* TgxBarApplicationMenuControl::CreateViewInfo() {
  return new TgxBarApplicationMenuControlViewInfo(this);
}

void TgxBarApplicationMenuControlViewInfo::Calculate() {
  TgxBarSubMenuControlViewInfo::Calculate();
  auto* menu = static_cast<TgxBarApplicationMenuControl*>(GetBarControl());
  TgxBarItemLinks* buttons = menu->GetButtonLinks();
  // The button links are made at the end of the menu's constructor and dropped at the start of its
  // destructor, so there may be none.
  if (buttons == nullptr) return;
  for (Integer i = 0; i < buttons->GetCount(); ++i) {
    TgxBarItemLink* link = buttons->GetLink(i);
    const TRect r = link->GetItemRect();
    // LayoutLinks leaves an empty rectangle on buttons that did not fit or cannot show, and those
    // must not appear among the drawn items.
    if (link->GetControl() != nullptr && r.Right > r.Left && r.Bottom > r.Top)
      AddItemViewInfo(link->GetControl()->GetViewInfo());
  }
}

void TgxBarApplicationMenuControl::AssignItemLinks(TgxBarItemLinks* ALinks) {
  TgxBarSubMenuControl::AssignItemLinks(ALinks);
  // The buttons answer to the same owner as the menu's links.
  IgxBarLinksOwner* owner = ALinks != nullptr ? ALinks->GetLinksOwner() : nullptr;
  // A new set starts out empty and has to wait for FillButtonLinks, so the filled one is kept
  // while the owner is the same.
  if (FButtonLinks->GetLinksOwner() == owner) return;
  FButtonLinks = std::make_unique<TgxBarApplicationMenuButtonItemLinks>(FBarManager, owner);
  FButtonLinks->SetBarControl(this);
}

TSize TgxBarApplicationMenuControl::CalcSize() {
  TSize s = TgxBarSubMenuControl::CalcSize();
  IgxBarPainter* painter = GetPainter();
  // Besides the total width this stores FExtraPaneWidth, which CalcItemsRect later takes off the
  // items. Without a painter, 19 serves as the default text size.
  s.cx = CalcApplicationMenuWidth(s.cx, FMenuOwner->GetExtraPaneWidth(), FMenuOwner->GetExtraPaneWidthRatio(),
                                  GetTextSize(), painter != nullptr ? painter->GetDefaultTextSize() : 19,
                                  IsCustomizing(), FExtraPaneWidth);
  return s;
}

TRect TgxBarApplicationMenuControl::GetContentOffsets() {
  TRect r = TgxBarSubMenuControl::GetContentOffsets();
  TRect m = GetPainter() != nullptr ? GetPainter()->GetAppMenuMargins() : TRect{};
  // Nobody set the margins: the bottom one still has to hold the buttons.
  if (m.Left == 0 && m.Top == 0 && m.Right == 0 && m.Bottom == 0) m.Bottom = GetTextSize() + 12;
  const double ratio = GetRatio();
  r.Left += static_cast<Integer>(std::lround(m.Left * ratio));
  r.Top += static_cast<Integer>(std::lround(m.Top * ratio));
  r.Right += static_cast<Integer>(std::lround(m.Right * ratio));
  r.Bottom += static_cast<Integer>(std::lround(m.Bottom * ratio));
  return r;
}

TRect TgxBarApplicationMenuControl::GetContentRect() {
  TRect content = GetClientRect();
  if (IgxBarPainter* painter = GetPainter()) {
    const TRect m = painter->GetMenuContentMargins(false);
    content = TRect{content.Left + m.Left, content.Top + m.Top, content.Right - m.Right, content.Bottom - m.Bottom};
  }
  return content;
}

void TgxBarApplicationMenuControl::CalcItemsRect() {
  TgxBarSubMenuControl::CalcItemsRect();
  // Computed before the pane is cut off the items, so the button row runs below both the column
  // and the pane.
  FButtonsRect = CalcApplicationMenuButtonsRect(FItemsRect, GetContentRect());
  FExtraPaneRect = TRect{};
  if (!IsCustomizing()) {
    // The pane gets the right part of the area. Items from 2 to 402 with a pane width of 250
    // become a column from 2 to 152 and a pane from 152 to 402.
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
    // Cleared first because the checks below can skip the link, which would otherwise keep its
    // place from the last layout.
    link->SetItemRect(TRect{});
    if (link->GetItem() == nullptr || !link->CanBeVisible()) continue;
    link->CreateControl();
    if (link->GetControl() == nullptr) continue;
    links.push_back(link);
    widths.push_back(link->GetControl()->GetCalculatedWidth());
  }
  // The result has one entry for each collected width, so it runs parallel to links and not to
  // FButtonLinks, which may hold skipped ones.
  const std::vector<TRect> rects = LayoutApplicationMenuButtons(FButtonsRect, widths);
  // Kept for drawing, where the background must leave these places out.
  FButtonRects = rects;
  for (size_t i = 0; i < links.size(); ++i) links[i]->SetItemRect(rects[i]);
}

void TgxBarApplicationMenuControl::FillButtonLinks() {
  // The links are rebuilt for each showing, and cleared even when the owner has no buttons now.
  FButtonLinks->Clear();
  TgxBarApplicationMenuButtons* buttons = FMenuOwner->GetButtons();
  if (buttons == nullptr) return;
  for (Integer i = 0; i < buttons->GetCount(); ++i) {
    TgxBarApplicationMenuButton* button = buttons->GetButton(i);
    // The items may have changed since the last showing.
    button->SetItem(button->GetItem());
    FButtonLinks->AddItem(button->GetInternalItem());
  }
}

void TgxBarApplicationMenuControl::ShowWindowAnimated() {
  FillButtonLinks();
  if (!IsCustomizing() && FExtraPaneBar != nullptr) {
    if (TgxBarExtraPaneListItem* list = FMenuOwner->GetExtraPaneItem()) {
      TStringList* strings = list->GetItems();
      strings->BeginUpdate();
      TScopeExit done([strings] { strings->EndUpdate(); });
      // The strings are rebuilt from the entries each time. Each string carries its entry as the
      // attached object, so an entry must live as long as the list shows it.
      strings->Clear();
      for (TgxBarExtraPaneEntry* entry : FMenuOwner->GetExtraPaneEntries())
        strings->AddObject(entry->DisplayText, entry);
      // The bar lives as long as the window, so a second showing finds the link already there and
      // must not add another.
      if (FExtraPaneBar->GetItemLinks()->GetCount() == 0) FExtraPaneBar->GetItemLinks()->AddItem(list);
    }
  }
  // The order matters: the layout measures the links filled above, and ShowExtraPane needs the
  // pane rectangle that the layout produces. The pane is in place before the base class brings up
  // the window.
  HandleNeeded();
  RecalcLayout();
  if (!IsCustomizing()) ShowExtraPane();
  TgxBarSubMenuControl::ShowWindowAnimated();
}

void TgxBarApplicationMenuControl::ShowExtraPane() {
  if (FExtraPaneBar == nullptr || FExtraPaneDock == nullptr) return;
  // The dock gets its final size before the bar goes into it, and the layout is updated before the
  // dock shows.
  FExtraPaneDock->SetBoundsRect(FExtraPaneRect);
  FExtraPaneBar->SetDockControl(FExtraPaneDock);
  FExtraPaneBar->SetBorderStyle(bbsNone);
  FExtraPaneBar->SetVisible(true);
  FExtraPaneDock->UpdateLayout();
  // Shows the pane without activating it, so opening it does not take the activation from another
  // window.
  ShowWindow(FExtraPaneDock->GetHandle(), SW_SHOWNA);
}

TRect TgxBarApplicationMenuControl::GetOwnerArea() {
  // No area to offer while customizing, or when the pane came out with no width.
  if (IsCustomizing() || FExtraPaneRect.Right <= FExtraPaneRect.Left) return TRect{};
  return ClientToScreenRect(this, FExtraPaneRect);
}

void TgxBarApplicationMenuControl::MakeControlVisible(TgxBarItemControl* AControl) {
  if (AControl != nullptr && AControl->GetParentOrientation() == 1) TgxBarSubMenuControl::MakeControlVisible(AControl);
}

bool TgxBarApplicationMenuControl::HasLinkWithControl(TgxBarItemControl* AControl) const {
  // The buttons count as controls of this window. The pane's links are not asked, since the pane
  // has a bar of its own.
  return TgxBarSubMenuControl::HasLinkWithControl(AControl) ||
         (FButtonLinks != nullptr && FButtonLinks->ContainsControl(AControl));
}

void TgxBarApplicationMenuControl::ActivateByAccelerator(TgxBarItemControl* AControl, bool Several) {
  if (AControl == nullptr) return;
  TgxBarAccessibilityHelper* target = QueryAccessibilityHelper(AControl);
  // Releasing the old selection and taking the new one can close windows, so both objects are held
  // until the method ends.
  TgxBarHelperRef keep(target);
  if (TgxBarNavigationController* c = NavigationController())
    if (TgxBarAccessibilityHelper* selected = c->GetSelectedObject()) {
      TgxBarHelperRef keepSelected(selected);
      // The old object is told where the selection goes, which lets it leave its window's
      // selection alone when the target is a neighbour.
      selected->ReleaseSelection(target);
    }
  // Selected as if by Tab, so a control with an inner window is entered as well.
  target->TakeSelection(true);
  TCustomgxBarControl* parent = AControl->GetParent();
  // When Several is true the control is just selected. Otherwise Return goes to the window that
  // holds the control, which for an entry of the pane is the pane's bar and not this menu.
  if (!Several && parent != nullptr && IsBarControlAlive(parent) && parent->HandleAllocated())
    SendMessageA(parent->GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
}

void TgxBarApplicationMenuControl::DrawBorder(HDC DC, const TRect& R) { GetPainter()->DrawAppMenuFrame(DC, R); }

TRect TgxBarApplicationMenuControl::GetInnerRect() {
  TRect r = FItemsRect;
  auto join = [&r](const TRect& Other) {
    // Empty parts are skipped; a rectangle of zeros would otherwise drag the top left corner to 0,
    // 0.
    if (Other.Right <= Other.Left || Other.Bottom <= Other.Top) return;
    r = TRect{std::min(r.Left, Other.Left), std::min(r.Top, Other.Top), std::max(r.Right, Other.Right),
              std::max(r.Bottom, Other.Bottom)};
  };
  join(FExtraPaneRect);
  join(GetOwnerBandRect());
  return r;
}

void TgxBarApplicationMenuControl::DrawAppMenuBackground(HDC DC) {
  IgxBarPainter* painter = GetPainter();
  if (painter == nullptr) return;
  const TRect content = GetContentRect();
  // The clipping set up below must not leak into later drawing on the same DC, so the whole state
  // is saved and restored.
  const Integer saved = SaveDC(DC);
  TScopeExit restore([DC, saved] { RestoreDC(DC, saved); });
  IntersectClipRect(DC, content.Left, content.Top, content.Right, content.Bottom);
  // The buttons are drawn already.
  for (const TRect& b : FButtonRects)
    if (b.Right > b.Left) ExcludeClipRect(DC, b.Left, b.Top, b.Right, b.Bottom);
  painter->DrawAppMenuBackground(DC, content, GetInnerRect(), GetMenuBackgroundBitmap(),
                                 painter->AssignMenuItemBrush(GetToolbarBrush()));
}

void TgxBarApplicationMenuControl::DrawItems(HDC DC) {
  TgxBarSubMenuControl::DrawItems(DC);
  // The buttons below the items hid from the menu how far its own links go.
  Integer bottom = FItemsRect.Top;
  for (Integer i = 0; i < GetItemLinks()->VisibleCount(); ++i)
    bottom = std::max(bottom, GetItemLinks()->VisibleLinks(i)->GetItemRect().Bottom);
  if (bottom < FItemsRect.Bottom)
    DrawMenuBackground(DC, TRect{FItemsRect.Left, bottom, FItemsRect.Right, FItemsRect.Bottom});
  // Comes last, when the buttons are on the DC, and cuts their rectangles out of what it paints.
  DrawAppMenuBackground(DC);
}

void TgxBarApplicationMenuControl::DrawBackground(HDC DC, const TRect& R, bool WithSizeGrip, Integer Limit,
                                                  bool Extra) {
  TgxBarSubMenuControl::DrawBackground(DC, R, WithSizeGrip, Limit, Extra);
  DrawAppMenuBackground(DC);
}

// The order of the groups is also the order in which accelerators are searched: the menu's items,
// the pane's links, then the buttons. Pane links are left out while customizing.
std::vector<TgxBarItemLink*> TgxBarApplicationMenuControl::TotalLinks() {
  std::vector<TgxBarItemLink*> total;
  auto add = [&total](TgxBarItemLinks* Links) {
    if (Links == nullptr) return;
    for (Integer i = 0; i < Links->GetCount(); ++i) total.push_back(Links->GetLink(i));
  };
  add(GetItemLinks());
  if (!IsCustomizing() && FExtraPaneBar != nullptr) add(FExtraPaneBar->GetItemLinks());
  add(FButtonLinks.get());
  return total;
}

TgxBarItemLink* TgxBarApplicationMenuControl::FindAcceleratorLink(Word Key, TShiftState Shift, TgxBarItemLink* Start) {
  // One search over the copies of all three groups, mapped back to the source.
  std::vector<TgxBarItemLink*> total = TotalLinks();
  // FindAccelLink looks through a single set, so the three groups are copied into one. The copies
  // die with this method, so the pairs in sources are needed to answer with a lasting link.
  TgxBarItemLinks copies(FBarManager);
  std::vector<std::pair<TgxBarItemLink*, TgxBarItemLink*>> sources;
  TgxBarItemLink* startCopy = nullptr;
  for (TgxBarItemLink* source : total) {
    if (source->GetItem() == nullptr) continue;
    TgxBarItemLink* copy = copies.AddItem(source->GetItem());
    // Takes over what is set on the source link itself, so the search does not see just the bare
    // item.
    copy->Assign(source);
    sources.emplace_back(copy, source);
    // Lets the search go on from the copy that stands for Start. It stays null when Start is null,
    // is not in a group or has no item.
    if (source == Start) startCopy = copy;
  }
  TgxBarItemLink* found = copies.FindAccelLink(Key, Shift, startCopy);
  // A search without a result gives null, which matches no copy, and the method answers null too.
  for (auto& [copy, source] : sources)
    if (copy == found) return source;
  return nullptr;
}

// ---------------------------------------------------------------- accessibility

TgxBarApplicationMenuControl* TgxBarApplicationMenuControlAccessibilityHelper::AppMenu() const {
  return IsOwnerObjectLive() ? static_cast<TgxBarApplicationMenuControl*>(GetOwnerObject()) : nullptr;
}

TuiAccessibilityHelper* TgxBarApplicationMenuControlAccessibilityHelper::GetChildHelper(Integer Index) {
  // The pane's dock follows the menu's own children as the last one. With 5 children in the base,
  // index 5 is the dock and 6 gives null.
  const Integer base = TgxBarSubMenuControlAccessibilityHelper::GetChildHelperCount();
  if (Index < base) return TgxBarSubMenuControlAccessibilityHelper::GetChildHelper(Index);
  return Index == base && AppMenu() != nullptr ? QueryAccessibilityHelper(AppMenu()->GetExtraPaneDockControl())
                                               : nullptr;
}

Integer TgxBarApplicationMenuControlAccessibilityHelper::GetChildHelperCount() {
  const Integer base = TgxBarSubMenuControlAccessibilityHelper::GetChildHelperCount();
  // Must agree with GetChildHelper, which answers for the extra index under the same conditions.
  return AppMenu() != nullptr && AppMenu()->GetExtraPaneDockControl() != nullptr ? base + 1 : base;
}

TgxBarAccessibilityHelper* TgxBarApplicationMenuControlAccessibilityHelper::GetKeyTipParent() {
  TgxBarApplicationMenuControl* menu = AppMenu();
  IgxBarApplicationMenuKeyTips* tips = menu != nullptr ? menu->GetMenuOwner()->GetKeyTips() : nullptr;
  return tips != nullptr ? tips->GetKeyTipParentHelper() : nullptr;
}

TgxBarItemLink* TgxBarApplicationMenuControlAccessibilityHelper::NextInGroups(TgxBarItemLinks* Links,
                                                                            TgxBarItemLink* Link, bool Backward,
                                                                            Integer First) {
  // Walks the groups as a ring. With items, pane and buttons, going forward from the last item
  // leads to the first selectable link of the pane, and going backward from the first item gives
  // (0 - 1 + 3) % 3 = 2, the buttons, entered at their last selectable link. First is the visible
  // index at which going backward leaves a group.
  TgxBarApplicationMenuControl* menu = AppMenu();
  std::vector<TgxBarItemLinks*> groups;
  auto fitting = [](TgxBarItemLinks* L) { return L != nullptr ? L->FittingVisibleCount() : 0; };
  if (fitting(menu->GetItemLinks()) > 0) groups.push_back(menu->GetItemLinks());
  TgxBarItemLinks* pane = menu->GetExtraPaneBar() != nullptr ? menu->GetExtraPaneBar()->GetItemLinks() : nullptr;
  // The pane takes part just when it has more than one fitting link; its callers pass 1 as First,
  // so the link at index 0 is not a stop.
  if (fitting(pane) > 1) groups.push_back(pane);
  if (fitting(menu->GetButtonLinks()) > 0) groups.push_back(menu->GetButtonLinks());
  if (groups.empty()) return nullptr;
  // Stays -1 when Links is not one of the groups. Going forward then starts at the first group,
  // and going backward counts from 0 and wraps to the last.
  Integer at = -1;
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i] == Links) at = static_cast<Integer>(i);
  const Integer n = static_cast<Integer>(groups.size());
  if (Backward) {
    if (Links->VisibleIndexOf(Link) == First) {
      TgxBarItemLinks* previous = groups[((at < 0 ? 0 : at) - 1 + n) % n];
      return previous->LastSelectableLink();
    }
    return Links->PrevLink(Link);
  }
  if (Links->VisibleIndexOf(Link) == fitting(Links) - 1) {
    TgxBarItemLinks* next = groups[(at + 1) % n];
    return next->FirstSelectableLink();
  }
  return Links->NextLink(Link);
}

TgxBarItemLink* TgxBarApplicationMenuControlAccessibilityHelper::GetAdjacentLink(TgxBarItemLink* Link, bool Forward) {
  TgxBarApplicationMenuControl* menu = AppMenu();
  if (menu == nullptr || menu->GetItemLinks() == nullptr) return nullptr;
  // No link yet: start at the top of the column, provided that something fits there.
  if (Link == nullptr)
    return menu->GetItemLinks()->FittingVisibleCount() > 0 ? menu->GetItemLinks()->FirstSelectableLink() : nullptr;
  // A link from anywhere but the button row is treated as one of the column's.
  TgxBarItemLinks* links = Link->GetLinks() == menu->GetButtonLinks() ? menu->GetButtonLinks() : menu->GetItemLinks();
  return NextInGroups(links, Link, !Forward, 0);
}

void TgxBarApplicationMenuControlAccessibilityHelper::GetItemKeyTipPosition(TgxBarItemControl* Control, TPoint& P,
                                                                            Byte& VertAlign, Byte& HorzAlign) {
  TgxBarApplicationMenuControl* menu = AppMenu();
  if (menu == nullptr || !menu->GetButtonLinks()->ContainsControl(Control)) {
    TgxBarSubMenuControlAccessibilityHelper::GetItemKeyTipPosition(Control, P, VertAlign, HorzAlign);
    return;
  }
  const TRect r = QueryAccessibilityHelper(Control)->GetOwnScreenRect();
  // The middle of the button's bottom edge: a button from 100 to 180 with its bottom at 240 gets
  // the point 140, 240.
  P = TPoint{(r.Left + r.Right) / 2, r.Bottom};
  VertAlign = 1;
  HorzAlign = 2;
}

TgxBarAccessibilityHelper* TgxBarApplicationMenuControlAccessibilityHelper::GetItemNeighbour(
    TgxBarItemControl* Control, Integer Direction) {
  TgxBarApplicationMenuControl* menu = AppMenu();
  if (menu == nullptr) return nullptr;
  TgxBar* paneBar = menu->GetExtraPaneBar();
  TgxBarControl* pane = paneBar != nullptr ? paneBar->GetControl() : nullptr;
  // These two directions step through links, 1 backward and 3 forward, starting at the pane's
  // selected link and not at Control. With nothing selected in the pane they lead to the first
  // selectable item of the column.
  if (Direction == 1 || Direction == 3) {
    TgxBarItemLink* selected = pane != nullptr ? pane->GetSelectedLink() : nullptr;
    if (selected == nullptr)
      return ObjectOfLink(menu->GetItemLinks() != nullptr ? menu->GetItemLinks()->FirstSelectableLink() : nullptr);
    return ObjectOfLink(NextInGroups(paneBar->GetItemLinks(), selected, Direction == 1, 1));
  }
  // Left and Right: the nearest object from a rectangle that stands for
  // the control's whole column.
  TgxBarAccessibilityHelper* own = QueryAccessibilityHelper(Control);
  TRect r;
  if (menu->GetItemLinks() != nullptr && menu->GetItemLinks()->ContainsControl(Control)) {
    const TRect items = menu->GetItemsRect();
    TRect column = menu->GetItemRect(Control);
    // The height of the single item is replaced by that of the column, so the result does not
    // depend on which item the user stands on.
    column.Top = items.Top;
    const Integer paneLinks = paneBar != nullptr ? paneBar->GetItemLinks()->FittingVisibleCount() : 0;
    // With fewer than two fitting pane links the column is stretched to the bottom of the content,
    // which brings the button row level with it. Otherwise it ends with the items, level with the
    // pane.
    column.Bottom = paneLinks < 2 ? menu->GetContentRect().Bottom : items.Bottom;
    r = ClientToScreenRect(menu, column);
  } else {
    TgxBarAccessibilityHelper* parent = dynamic_cast<TgxBarAccessibilityHelper*>(own->GetParentHelper());
    // A control outside the column is represented by the whole area of its parent, or by its own
    // rectangle when it has no parent object.
    r = parent != nullptr ? parent->GetOwnScreenRect() : own->GetOwnScreenRect();
  }
  std::vector<TgxBarAccessibilityHelper*> candidates;
  CollectCandidates(own, r, Direction, candidates);
  return FindNearestHelperInDirection(r, candidates, Direction, true);
}

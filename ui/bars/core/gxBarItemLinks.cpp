/*
 * Places items on bars and menus through links, and keeps the collection that orders and filters
 * those links. From its links the collection derives three lists: available, can be visible and
 * visible; changes to items, visibility or order refresh them, and an attached bar window is then
 * rebuilt where needed. A separate recent order and a use count per link decide what stays when
 * only recent items are shown. A link has at most one control, made just for a window that has its
 * handle; a rebuild may free it, so it must be tested again after calls that can cause one.
 */
#include "gxBarItemLinks.h"


#include <algorithm>

#include "gxBarItems.h"
#include "gxBarManager.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "platform/rtl/ScopeExit.h"

// ---------------------------------------------------------------- link

TgxBarItemLink::TgxBarItemLink(TCollection* Collection)
    : TCollectionItem(Collection), FUserGlyph(std::make_unique<TBitmap>()) {
  FUserGlyph->OnChange = [this](TObject*) { UserGlyphChanged(); };
  TgxBarItemLinks* links = GetLinks();
  TgxBarManager* manager = links != nullptr ? links->GetManager() : nullptr;
  if (links != nullptr) {
    // A new link starts with the use count of a most recently used one, but at the end of the
    // recent order.
    if (manager != nullptr) FUseCount = manager->GetMostRecentlyUsedUseCount();
    links->FRecentOrder.push_back(this);
  }
  // The item is not set yet, so a handler sees a link without one.
  if (manager != nullptr && !manager->IsLoading() && manager->OnItemLinkAdd) manager->OnItemLinkAdd(manager, this);
}

// The order matters: the delete event still sees the complete link, then selection, control and
// item go, and the collection comes last because Manager and BarWindow are reached through it.
TgxBarItemLink::~TgxBarItemLink() {
  TgxBarItemLinks* links = GetLinks();
  TgxBarManager* manager = Manager();
  BarServicesOf(manager).ForgetDesignObject(this);
  if (manager != nullptr && !manager->IsDestroying() && manager->OnItemLinkDelete)
    manager->OnItemLinkDelete(manager, this);
  IgxBarLinksWindow* bar = links != nullptr ? links->GetBarWindow() : nullptr;
  // The bar must not keep a selected control that is about to be destroyed. The manager's own
  // selection is cleared only when it also shows this link.
  if (bar != nullptr && !bar->IsWindowDestroying() && bar->SelectedLinkShown() == this) {
    if (manager != nullptr && manager->SelectedLinkControl() != nullptr &&
        manager->SelectedLinkControl()->ShownLink() == this)
      manager->SetSelectedItem(nullptr);
    bar->SetSelectedItemControl(nullptr);
  }
  DestroyControl();
  // SetItem(nullptr) would delete the link a second time, hence the raw form.
  SetItemRaw(nullptr);
  FUserGlyph->OnChange = nullptr;
  if (links != nullptr) {
    auto& order = links->FRecentOrder;
    // Both lists hold plain pointers to the link and must lose them before it goes.
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    std::erase(links->FDistribution, this);
    // Leave the collection first so that the lists are made without us.
    SetCollection(nullptr);
    links->RefreshVisibleLists();
  }
}

// The cast is unchecked: links may live only in a TgxBarItemLinks.
TgxBarItemLinks* TgxBarItemLink::GetLinks() const { return static_cast<TgxBarItemLinks*>(GetCollection()); }

TgxBarItem* TgxBarItemLink::GetItem() const {
  // An inherited form part being loaded reads its item by the stored name.
  TgxBarItemLinks* links = GetLinks();
  TComponent* owner = links != nullptr ? links->OwnerComponent() : nullptr;
  if (owner != nullptr && !FItemName.empty()) {
    // The stored name counts only while the owner is loading an inherited part and not reading;
    // otherwise the pointer does. Code that uses FItem directly bypasses this lookup.
    const TComponentState state = owner->GetComponentState();
    if (state.Contains(csLoading) && state.Contains(csAncestor) && !state.Contains(csReading) && Manager() != nullptr)
      return Manager()->GetItemByName(FItemName);
  }
  return FItem;
}

// Keeps FItem and the item's own list of links in step. Nothing else happens: no control, list
// refresh or event.
void TgxBarItemLink::SetItemRaw(TgxBarItem* Value) {
  if (FItem != nullptr) std::erase(FItem->FLinks, this);
  FItem = Value;
  if (FItem != nullptr) FItem->FLinks.push_back(this);
}

// Setting null on a link that has an item and a collection frees the link, so the caller must not
// touch it afterwards. Without a collection just the pointer changes.
void TgxBarItemLink::SetItem(TgxBarItem* Value) {
  if (FItem == Value) return;
  TgxBarItemLinks* links = GetLinks();
  if (links == nullptr) {
    SetItemRaw(Value);
    return;
  }
  links->BeginUpdate();
  TScopeExit end([links] { links->EndUpdate(); });
  DestroyControl();
  SetItemRaw(nullptr);
  if (Value == nullptr) {
    // The lock is released by hand, so that the collection is updated while the link still exists;
    // after the delete no member may be used.
    end.Dismiss();
    links->EndUpdate();
    delete this;
    return;
  }
  TgxBarManager* manager = links->GetManager();
  // The change is told also when the owner refuses the item.
  TScopeExit tell([&] {
    // This guard was made after the unlocking one and so runs before it, with the lock still held.
    // A count of 1 means this is the outermost change; under AddItem the count is 2 and the event
    // is left out.
    if (links->GetUpdateCount() == 1 && manager != nullptr) manager->DoItemLinkChange(this);
  });
  String message;
  // The old item is already detached here, so a refusal leaves the link without an item.
  if (!links->CanContainItem(Value, message)) throw EgxException(message);
  SetItemRaw(Value);
  links->RefreshVisibleLists();
  TComponent* owner = links->OwnerComponent();
  // Skipped while the owner loads, so that loading does not alter use counts or the recent order.
  if (owner != nullptr && !owner->IsLoading()) ResetUseCount();
}

void TgxBarItemLink::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TgxBarItemLink*>(Source);
  if (other == nullptr) {
    TCollectionItem::Assign(Source);
    return;
  }
  // Item := nil would free this link: a source without item only detaches.
  if (TgxBarItem* item = ItemForAssign(other->GetItem())) {
    SetItem(item);
  } else {
    DestroyControl();
    SetItemRaw(nullptr);
  }
  // The fields are written directly, without one change report each. FUserDefine is copied as it
  // is, since SetUserDefine would clear values whose flag goes.
  FBeginGroup = other->FBeginGroup;
  FButtonGroup = other->FButtonGroup;
  FDistributed = other->FDistributed;
  FPosition = other->FPosition;
  FViewLevels = other->FViewLevels;
  FMostRecentlyUsed = other->FMostRecentlyUsed;
  FUserCaption = other->FUserCaption;
  FUserPaintStyle = other->FUserPaintStyle;
  FUserWidth = other->FUserWidth;
  FUserGlyph->Assign(other->FUserGlyph.get());
  FUserDefine = other->FUserDefine;
  Data = other->Data;
  // Uses the setter last; inside a copy of the whole collection it only parks the value until that
  // copy is done.
  SetVisible(other->FVisible);
  FMergedFromBar = GetMergingBar();
}

void TgxBarItemLink::SetBeginGroup(bool Value) {
  if (FBeginGroup == Value) return;
  FBeginGroup = Value;
  if (FLinkControl != nullptr) FLinkControl->RebuildParent();
  Changed(false);
}

// Answers whether a group really starts here, not the stored flag. A hidden link returns its flag,
// the first visible one returns false, and a link right after a separator item needs no second
// divider.
bool TgxBarItemLink::GetBeginGroup() const {
  const Integer v = VisibleIndex();
  const TgxBarItemLinks* links = GetLinks();
  if (FBeginGroup && v != 0) {
    if (v == -1) return true;
    TgxBarItem* previous = links->VisibleLinks(v - 1)->GetItem();
    return previous == nullptr || !previous->IsSeparator();
  }
  if (v <= 0) return false;
  if (FControl != nullptr && FItem != nullptr && (FItem->GetAlign() == iaCenter || FItem->GetAlign() == iaRight))
    return false;
  // Takes over the flag of hidden links in between: with link 0 visible, link 1 hidden but flagged
  // and link 2 visible, the range is 1 to 1 and link 2 begins the group.
  const Integer from = links->VisibleLinks(v - 1)->GetIndex() + 1, to = GetIndex();
  for (Integer i = from; i < to; ++i)
    if (links->GetLink(i)->FBeginGroup) return true;
  return false;
}

void TgxBarItemLink::SetVisible(bool Value) {
  TgxBarItemLinks* links = GetLinks();
  TgxBarManager* manager = Manager();
  if ((manager != nullptr && manager->IsLoading()) || (links != nullptr && links->IsAssigning())) {
    // Only parked here; after a collection copy the guard in TgxBarItemLinks::Assign applies it.
    FLoadedVisible = Value;
    return;
  }
  // Kept in step, so that applying the loaded values later changes nothing.
  FLoadedVisible = Value;
  if (FVisible == Value) return;
  FVisible = Value;
  if (links == nullptr) return;
  // At design time the lists ignore the link's visibility, so there is nothing to refresh.
  if (manager == nullptr || !manager->IsDesigning()) RefreshVisibility();
  Changed(false);
}

void TgxBarItemLink::RefreshVisibility() {
  TgxBarItemLinks* links = GetLinks();
  if (links == nullptr) return;
  // Must be read before the lists are refreshed, because afterwards a hidden link has no visible
  // index.
  const bool wasVisible = VisibleIndex() >= 0;
  links->RefreshVisibleLists();
  IgxBarLinksWindow* bar = BarWindow();
  if (CanBeVisible()) {
    MakeRecentlyUsed(false);
    if (bar != nullptr) {
      CreateControl();
      if (FLinkControl != nullptr) FLinkControl->RebuildParent();
    }
    return;
  }
  // A link that is hidden goes to the end of the recent order, so it is the last candidate when it
  // returns.
  auto& order = links->FRecentOrder;
  order.erase(std::remove(order.begin(), order.end(), this), order.end());
  order.push_back(this);
  if (wasVisible && bar != nullptr) bar->RequestRebuild();
  if (FLinkControl != nullptr) {
    // The rebuild is asked for through the control and therefore comes before its destruction.
    FLinkControl->RebuildParent();
    DestroyControl();
  }
}

void TgxBarItemLink::SetItemRect(const TRect& Value) {
  FItemRect = Value;
  if (FLinkControl != nullptr) FLinkControl->PlaceParts();
}

void TgxBarItemLink::SetViewLevels(TgxBarItemViewLevels Value) {
  if (FViewLevels == Value) return;
  FViewLevels = Value;
  // True updates the whole collection: Update gets no item, refreshes the lists and rebuilds a
  // visible bar. False would only report this one link.
  Changed(true);
}

// For changes made by the bar itself: they are reported as a modification but do not go through
// Changed, so no rebuild follows. The link leaves FDistribution even when the value was the same.
void TgxBarItemLink::SetDistributedByBar(bool Value) {
  TgxBarItemLinks* links = GetLinks();
  if (FDistributed != Value) {
    FDistributed = Value;
    if (links != nullptr && !links->Internal && links->GetManager() != nullptr) {
      if (links->OnModified)
        links->OnModified();
      else
        links->GetManager()->DesignerModified();
    }
  }
  if (links != nullptr) std::erase(links->FDistribution, this);
}

void TgxBarItemLink::SetButtonGroup(TgxBarButtonGroupPosition Value) {
  if (FButtonGroup == Value) return;
  FButtonGroup = Value;
  Changed(true);
}

void TgxBarItemLink::SetPosition(TgxBarItemPosition Value) {
  if (FPosition == Value) return;
  FPosition = Value;
  Changed(true);
}

// Unlike SetDistributedByBar, this queues the link in FDistribution, once, and updates the whole
// collection.
void TgxBarItemLink::SetDistributed(bool Value) {
  if (FDistributed == Value) return;
  FDistributed = Value;
  if (TgxBarItemLinks* links = GetLinks())
    if (std::find(links->FDistribution.begin(), links->FDistribution.end(), this) == links->FDistribution.end())
      links->FDistribution.push_back(this);
  Changed(true);
}

// ---------------------------------------------------------------- per-place overrides

void TgxBarItemLink::SetUserCaption(const String& Value) {
  if (FUserCaption == Value) return;
  FUserCaption = Value;
  AddUserDefine(udCaption);
}

void TgxBarItemLink::SetUserGlyph(TBitmap* Value) {
  if (Value == FUserGlyph.get()) return;
  FUserGlyph->Assign(Value);
  AddUserDefine(udGlyph);
}

void TgxBarItemLink::SetUserPaintStyle(TgxBarPaintStyle Value) {
  // Compares with the value in effect, so choosing the style that the item already gives creates
  // no override. SetUserWidth works the same way.
  if (GetPaintStyle() == Value) return;
  FUserPaintStyle = Value;
  AddUserDefine(udPaintStyle);
}

void TgxBarItemLink::SetUserWidth(Integer Value) {
  if (GetWidth() == Value) return;
  FUserWidth = Value;
  AddUserDefine(udWidth);
}

// Takes the flag out first, so that SetUserDefine sees a difference and runs the reaction. With
// udCaption already set and a new caption, the flag goes from absent to present and CaptionChanged
// is called.
void TgxBarItemLink::AddUserDefine(TgxBarUserDefine Kind) {
  TgxBarUserDefines without = FUserDefine;
  without.Exclude(Kind);
  FUserDefine = without;
  SetUserDefine(without + TgxBarUserDefines{Kind});
}

// Dropping a kind also resets its stored value; adding one only sets the flag, so the value must
// be stored before the call.
void TgxBarItemLink::SetUserDefine(TgxBarUserDefines Value) {
  if (FUserDefine == Value) return;
  for (TgxBarUserDefine kind : {udCaption, udGlyph, udPaintStyle, udWidth}) {
    const bool had = FUserDefine.Contains(kind), has = Value.Contains(kind);
    if (had == has) continue;
    if (had) {
      FUserDefine.Exclude(kind);
      switch (kind) {
        case udCaption: FUserCaption.clear(); break;
        case udGlyph: {
          TBitmap empty;
          // The handler is set aside because the reaction below already calls GlyphChanged.
          auto handler = std::move(FUserGlyph->OnChange);
          FUserGlyph->OnChange = nullptr;
          FUserGlyph->Assign(&empty);
          FUserGlyph->OnChange = std::move(handler);
          break;
        }
        case udPaintStyle: FUserPaintStyle = psStandard; break;
        case udWidth: FUserWidth = 0; break;
      }
    } else {
      FUserDefine.Include(kind);
    }
    if (FLinkControl == nullptr) continue;
    // Each reaction may rebuild the bar and free the control.
    switch (kind) {
      case udCaption: FLinkControl->CaptionChanged(); break;
      case udGlyph: FLinkControl->GlyphChanged(); break;
      case udPaintStyle: FLinkControl->RebuildParent(); break;
      case udWidth: FLinkControl->WidthChanged(); break;
    }
  }
  Changed(false);
}

void TgxBarItemLink::UserGlyphChanged() {
  if (FLinkControl != nullptr) FLinkControl->GlyphChanged();
}

// Falls back to the link's own bitmap when there is no item, so a link without one still has a
// glyph to answer with.
TBitmap* TgxBarItemLink::GetGlyph() const {
  if (FUserDefine.Contains(udGlyph) || FItem == nullptr) return FUserGlyph.get();
  return FItem->GetGlyph();
}

TgxBarPaintStyle TgxBarItemLink::GetPaintStyle() const {
  if (FUserDefine.Contains(udPaintStyle) || FItem == nullptr) return FUserPaintStyle;
  return FItem->GetPaintStyle();
}

// Without an override, items that have no edit width answer 0.
Integer TgxBarItemLink::GetWidth() const {
  if (FUserDefine.Contains(udWidth)) return FUserWidth;
  return FItem != nullptr && FItem->HasEditWidth() ? FItem->GetWidth() : 0;
}

TgxBarItemLink* TgxBarItemLink::NextLink() const {
  const TgxBarItemLinks* links = GetLinks();
  const Integer v = VisibleIndex();
  if (links == nullptr || v < 0 || links->VisibleCount() < 2) return nullptr;
  // Wraps around: with three visible links, the one at 2 is followed by (2 + 1) % 3 = 0. A lone
  // link has no next one.
  return links->VisibleLinks((v + 1) % links->VisibleCount());
}

// Keeps the dividers right when this link gives up its place. If it is first, the next one becomes
// first and loses its group start; otherwise a group start on this link is handed on. It works on
// the stored flags, among the links that can be visible.
void TgxBarItemLink::PassGroupToNext() {
  TgxBarItemLinks* links = GetLinks();
  const Integer i = CanVisibleIndex();
  if (links == nullptr || i < 0 || i + 1 >= links->CanVisibleCount()) return;
  TgxBarItemLink* next = links->CanVisibleLinks(i + 1);
  if (i == 0 && next->FBeginGroup)
    next->SetBeginGroup(false);
  else if (FBeginGroup)
    next->SetBeginGroup(true);
}

// Kind selects the one property taken from Source. Kind 0 takes nothing and drops the overrides
// here, and unknown kinds are ignored.
void TgxBarItemLink::ApplyCustomization(Integer Kind, TgxBarItemLink* Source) {
  if (Source == nullptr) return;
  switch (Kind) {
    case 0: SetUserDefine({}); break;
    case 4:
      // Changes the item itself, so its other links without a caption of their own show the new
      // text too.
      if (FItem != nullptr) FItem->SetCaption(Source->GetCaption());
      break;
    case 5: SetUserPaintStyle(Source->GetUserPaintStyle()); break;
    case 6: SetPosition(Source->GetPosition()); break;
    case 7: SetViewLevels(Source->GetViewLevels()); break;
    case 8: SetButtonGroup(Source->GetButtonGroup()); break;
    case 9: SetDistributed(Source->GetDistributed()); break;
    case 10: SetBeginGroup(Source->GetBeginGroup()); break;
    case 11: SetVisible(Source->GetVisible()); break;
    case 12: SetMostRecentlyUsed(Source->GetMostRecentlyUsed()); break;
    default: break;
  }
}

TPoint TgxBarItemLink::ScreenToLink(const TPoint& P) const {
  IgxBarLinksWindow* bar = BarWindow();
  // Without a bar window, P is taken as client coordinates already.
  TPoint client = bar != nullptr ? bar->AsWinControl()->ScreenToClient(P) : P;
  return TPoint{client.X - FItemRect.Left, client.Y - FItemRect.Top};
}

void TgxBarItemLink::RecreateControl() {
  TgxBarManager* manager = Manager();
  // Under an update lock the present control stays.
  if (manager != nullptr && manager->IsUpdateLocked()) return;
  DestroyControl();
  CreateControl();
}

void TgxBarItemLink::CopyRecentFrom(TgxBarItemLink* Source) {
  if (Source == nullptr) return;
  FUseCount = Source->FUseCount;
  SetRecentIndex(Source->RecentIndex());
}

bool TgxBarItemLink::CanBeVisible() const { return FItem != nullptr && FItem->CanBeVisible() && FVisible; }

String TgxBarItemLink::GetCaption() const {
  if (FUserDefine.Contains(udCaption) || FItem == nullptr) return FUserCaption;
  return FItem->GetCaption();
}

void TgxBarItemLink::SetMostRecentlyUsed(bool Value) {
  if (FMostRecentlyUsed == Value) return;
  FMostRecentlyUsed = Value;
  ResetUseCount();
  if (IgxBarLinksWindow* bar = BarWindow()) bar->RebuildBar();
  Changed(false);
}

Integer TgxBarItemLink::RecentIndex() const {
  return GetLinks() != nullptr ? GetLinks()->RecentOrderIndexOf(this) : -1;
}

void TgxBarItemLink::SetRecentIndex(Integer Value) {
  TgxBarItemLinks* links = GetLinks();
  if (links == nullptr) {
    // Without a collection there is no order to move in, so the wish is parked.
    FPendingRecentIndex = Value;
    return;
  }
  auto& order = links->FRecentOrder;
  const Integer last = static_cast<Integer>(order.size()) - 1;
  // Out-of-range values are clamped: 9 in an order of three becomes 2. The inner max keeps the
  // bounds valid for an empty order.
  const Integer target = std::clamp(Value, 0, std::max(last, 0));
  const Integer current = RecentIndex();
  if (current == target || current < 0) return;
  order.erase(order.begin() + current);
  order.insert(order.begin() + target, this);
  links->RefreshVisibleLists();
}

// Where recent items are not in use, neither the order nor the count changes. A link without a
// collection can still be counted.
void TgxBarItemLink::TouchRecent(bool Count) {
  TgxBarItemLinks* links = GetLinks();
  if (links != nullptr && !links->UsesRecentItems()) return;
  if (links != nullptr) {
    auto& order = links->FRecentOrder;
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    order.insert(order.begin(), this);
  }
  if (Count) ++FUseCount;
}

// Moves the link to the front of the recent order and asks for a rebuild if it was not shown
// before. Then it repeats this for the link that opened this menu, until a collection has no
// opener.
void TgxBarItemLink::MakeRecentlyUsed(bool Count) {
  if (!CanBeVisible()) return;
  const Integer wasVisible = VisibleIndex();
  TouchRecent(Count);
  TgxBarItemLinks* links = GetLinks();
  if (links == nullptr) return;
  links->RefreshVisibleLists();
  if (CanVisibleIndex() < 0) return;
  if (wasVisible < 0 && BarWindow() != nullptr) BarWindow()->RequestRebuild();
  // Up the menu chain: the item this menu was opened from is used too.
  TgxBarItem* opener = links->OpenerItem ? links->OpenerItem() : nullptr;
  if (opener == nullptr) return;
  if (TgxBarItemLink* active = opener->FindActiveLink()) active->MergeSourceLink()->MakeRecentlyUsed(Count);
}

// A link marked most recently used gets the manager's count and moves to the front; any other
// drops to 0 and goes to the end of the order.
void TgxBarItemLink::ResetUseCount() {
  TgxBarItemLinks* links = GetLinks();
  TgxBarManager* manager = Manager();
  if (FMostRecentlyUsed) {
    FUseCount = manager != nullptr ? manager->GetMostRecentlyUsedUseCount() : 0;
    MakeRecentlyUsed(false);
    return;
  }
  FUseCount = 0;
  if (links == nullptr) return;
  const bool wasVisible = VisibleIndex() >= 0;
  auto& order = links->FRecentOrder;
  order.erase(std::remove(order.begin(), order.end(), this), order.end());
  order.push_back(this);
  links->RefreshVisibleLists();
  if (wasVisible && BarWindow() != nullptr) BarWindow()->RequestRebuild();
}

// Takes the character after the first ampersand; one at the end of the caption gives no
// accelerator. Digits are compared directly and allow no shift state. Other characters go through
// the keyboard layout: for "E&xit" the low byte of VkKeyScanA is the key code of X, and the shift
// state in the high byte is cut off.
bool TgxBarItemLink::MatchesAccelerator(Word Key, TShiftState Shift) const {
  if (Shift.Contains(ssCtrl)) return false;
  const String caption = GetCaption();
  const size_t amp = caption.find('&');
  if (amp == String::npos || amp + 1 >= caption.size()) return false;
  const char c = caption[amp + 1];
  if (c >= '0' && c <= '9') return Key == static_cast<Word>(c) && Shift.Empty();
  return Key == static_cast<Word>(VkKeyScanA(c) & 0xFF);
}

TCustomgxBarControl* TgxBarItemLink::BarControl() const {
  return GetLinks() != nullptr ? GetLinks()->GetBarControl() : nullptr;
}

IgxBarLinksWindow* TgxBarItemLink::BarWindow() const {
  return GetLinks() != nullptr ? GetLinks()->GetBarWindow() : nullptr;
}

TgxBarManager* TgxBarItemLink::Manager() const { return GetLinks() != nullptr ? GetLinks()->GetManager() : nullptr; }

Integer TgxBarItemLink::VisibleIndex() const { return GetLinks() != nullptr ? GetLinks()->VisibleIndexOf(this) : -1; }

Integer TgxBarItemLink::CanVisibleIndex() const {
  return GetLinks() != nullptr ? GetLinks()->CanVisibleIndexOf(this) : -1;
}

// Does nothing when a control exists already or when there is no item or usable window handle, so
// it can be called repeatedly. The class depends on whether the bar is vertical.
void TgxBarItemLink::CreateControl() {
  IgxBarLinksWindow* bar = BarWindow();
  if (FControl != nullptr || FItem == nullptr || bar == nullptr || bar->IsWindowDestroying() ||
      !bar->AsWinControl()->HandleAllocated())
    return;
  const TMetaClass* cls = FItem->GetControlClass(bar->IsVertical());
  if (cls == nullptr) return;
  // The item controls answer as link controls; a class that does not is a
  // wrong registry row.
  std::unique_ptr<TObject> made(cls->Create(nullptr));
  auto* control = dynamic_cast<IgxBarLinkControl*>(made.get());
  ZDB_ASSERT(control != nullptr);
  control->Attach(this);
  // The smart pointer keeps ownership until Attach has returned, so an exception there frees the
  // control.
  made.release();
  FLinkControl = control;
  FControl = control->AsItemControl();
}

// The fields are cleared before the delete, so code that runs during the destruction finds no
// control on this link.
void TgxBarItemLink::DestroyControl() {
  IgxBarLinkControl* c = FLinkControl;
  FControl = nullptr;
  FLinkControl = nullptr;
  delete c;
}

// ---------------------------------------------------------------- collection

TgxBarItemLinks::TgxBarItemLinks(TgxBarManager* AManager, IgxBarLinksOwner* AOwner)
    : TCollection(TgxBarItemLink::StaticClass()), FManager(AManager), FOwner(AOwner) {
  if (FManager != nullptr) FManager->RegisterLinks(this);
}

TgxBarItemLinks::~TgxBarItemLinks() {
  // The lock is not released again, so clearing the links below starts no update of the dying
  // collection.
  BeginUpdate();
  // The window lets go of the links before they are freed. The manager is unregistered last, as
  // the link destructors still use it.
  if (FBarWindow != nullptr && !FBarWindow->IsWindowDestroying()) FBarWindow->AssignItemLinks(nullptr);
  SetBarControl(nullptr);
  Clear();
  if (FManager != nullptr) FManager->UnregisterLinks(this);
}

// A null Item leaves the new link empty, because SetItem returns at once when nothing changes. The
// lock joins adding and setting into one update.
TgxBarItemLink* TgxBarItemLinks::AddItem(TgxBarItem* Item) {
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  auto* link = static_cast<TgxBarItemLink*>(Add());
  link->SetItem(Item);
  return link;
}

TgxBarItemLink* TgxBarItemLinks::AddNewItem(const TMetaClass* ItemClass, TgxBarManager* Manager) {
  auto* link = static_cast<TgxBarItemLink*>(Add());
  TgxBarManager* manager = Manager != nullptr ? Manager : FManager;
  // The new item belongs to the manager's owner, not to the link or the collection.
  TComponent* owner = manager != nullptr ? manager->GetOwner() : nullptr;
  auto* item = static_cast<TgxBarItem*>(ItemClass->Create(owner));
  try {
    link->SetItem(item);
  } catch (...) {
    // The refused item goes; the link stays without one.
    FreeObject(item);
    throw;
  }
  return link;
}

void TgxBarItemLinks::Assign(TPersistent* Source) {
  // The MDI system menu stays first, also when the copy fails.
  TgxBarItem* systemMenu = GetCount() > 0 ? GetLink(0)->GetItem() : nullptr;
  if (systemMenu != nullptr && systemMenu->ClassType()->ClassName() != "TSystemMenuSubItem") systemMenu = nullptr;
  FAssigning = true;
  TScopeExit done([this, systemMenu] {
    // Must be lowered first; otherwise SetVisible would only park the values again.
    FAssigning = false;
    for (Integer i = 0; i < GetCount(); ++i) {
      TgxBarItemLink* link = GetLink(i);
      const bool visible = link->FLoadedVisible;
      link->FLoadedVisible = true;
      link->SetVisible(visible);
    }
    // The copy frees the link but not its item, so the remembered item can get a new link at
    // position 0.
    if (systemMenu != nullptr) AddItem(systemMenu)->SetIndex(0);
  });
  TCollection::Assign(Source);
}

// Item null stands for the whole collection and leads to a refresh and rebuild; a single item is
// only reported to the manager. OnModified, when set, replaces the manager's designer report.
void TgxBarItemLinks::Update(TCollectionItem* Item) {
  if (Item == nullptr) RefreshVisibleLists();
  TComponent* owner = OwnerComponent();
  if (owner != nullptr && owner->IsDestroying()) return;
  if (!Internal && FManager != nullptr) {
    if (OnModified)
      OnModified();
    else
      FManager->DesignerModified();
  }
  if (Item != nullptr) {
    if (FManager != nullptr) FManager->DoItemLinkChange(static_cast<TgxBarItemLink*>(Item));
    return;
  }
  if (FBarWindow != nullptr && !FBarWindow->IsWindowDestroying() && FBarWindow->AsWinControl()->HandleAllocated() &&
      FBarWindow->AsWinControl()->GetVisible())
    FBarWindow->RebuildBar();
  if (OnChange) OnChange(this);
}

// A window that exists is reused; otherwise the owner makes one and AssignItemLinks connects it.
// The answer can be null.
TCustomgxBarControl* TgxBarItemLinks::CreateBarControl() {
  if (FBarWindow == nullptr && FOwner != nullptr) {
    IgxBarLinksWindow* bar = FOwner->CreateBarControl();
    if (bar != nullptr) bar->AssignItemLinks(this);
  }
  return FBarControl;
}

void TgxBarItemLinks::DestroyBarControl() {
  IgxBarLinksWindow* bar = FBarWindow;
  if (bar == nullptr) return;
  // Disconnected before it is freed. A window already being destroyed is not freed a second time.
  SetBarControl(nullptr);
  if (!bar->IsWindowDestroying()) FreeObject(bar->AsWinControl());
}

bool TgxBarItemLinks::ShowsAllLinks() const { return FOwner == nullptr || !FOwner->IsToolbarOwner(); }

bool TgxBarItemLinks::CanContainItem(TgxBarItem* Item, String& Message) {
  Message.clear();
  return FOwner == nullptr || FOwner->CanContainItem(Item, Message);
}

Integer TgxBarItemLinks::GetItemOptionDefault(TgxBarItemOption Option) const {
  return Option == ioShowShortCuts ? 1 : 0;
}

// The link collection's own value wins, then the nearest parent with an assigned value, then the
// default. If a submenu assigns nothing and its parent sets ioShowShortCuts to 0, the submenu gets
// 0 and not the default 1.
Integer TgxBarItemLinks::GetItemOptionValue(TgxBarItemOption Option) const {
  const TgxBarItemLinks* parent = ParentLinks();
  if (ItemOptions.Assigned[Option] || parent == nullptr)
    return ItemOptions.Assigned[Option] ? ItemOptions.Values[Option] : GetItemOptionDefault(Option);
  return parent->GetItemOptionValue(Option);
}

void TgxBarItemLinks::UpdateActions() {
  for (Integer i = 0; i < GetCount(); ++i)
    if (TgxBarItem* item = GetLink(i)->GetItem())
      if (item->GetActionLink() != nullptr) item->GetActionLink()->Update();
}

bool TgxBarItemLinks::DispatchShortCut(Word ShortCut) {
  if (ShortCut == 0) return false;
  // Brings the items up to date with their actions before any of them is asked. FAvailable also
  // holds links hidden in this place, so their shortcuts still work; the first item that handles
  // the key ends the search.
  UpdateActions();
  // A handler may change the lists.
  const std::vector<TgxBarItemLink*> available = FAvailable;
  for (TgxBarItemLink* link : available)
    if (link->GetItem() != nullptr && link->GetItem()->DispatchShortCut(ShortCut)) return true;
  return false;
}

bool TgxBarItemLinks::ContainsOwner(IgxBarLinksOwner* AOwner) const {
  if (AOwner == nullptr) return false;
  if (AOwner->GetItemLinks() == this) return true;
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBarItem* item = GetLink(i)->GetItem();
    if (item == nullptr) continue;
    if (dynamic_cast<IgxBarLinksOwner*>(item) == AOwner) return true;
    // The test against this keeps an item that answers with this same collection from recursing
    // into it.
    if (TgxBarItemLinks* inner = item->GetItemLinks(); inner != nullptr && inner != this && inner->ContainsOwner(AOwner))
      return true;
  }
  return false;
}

// For toolbars, counts the leading links whose rectangles lie wholly inside the client area and
// stops at the first that does not. With a client width of 100 and right edges at 40, 80 and 120
// the result is 2.
Integer TgxBarItemLinks::FittingVisibleCount() const {
  if (ShowsAllLinks() || FBarWindow == nullptr) return VisibleCount();
  const TRect client = FBarWindow->AsWinControl()->GetClientRect();
  Integer n = 0;
  for (TgxBarItemLink* link : FVisible) {
    const TRect& r = link->GetItemRect();
    if (r.Right <= r.Left || r.Bottom <= r.Top) break;
    if (r.Left < client.Left || r.Top < client.Top || r.Right > client.Right || r.Bottom > client.Bottom) break;
    ++n;
  }
  return n;
}

TgxBarItemLink* TgxBarItemLinks::WalkSelectable(TgxBarItemLink* Link, bool Any, Integer Step) {
  const Integer n = FittingVisibleCount();
  if (n == 0) return nullptr;
  Integer at = Link != nullptr ? VisibleIndexOf(Link) : -1;
  // A start link that does not fit counts as no start at all.
  if (at >= n) at = -1;
  // Starts one step outside the range, so the first step lands on 0 going forward and on n - 1
  // going back.
  if (at < 0) at = Step > 0 ? -1 : n;
  for (Integer k = 0; k < n; ++k) {
    // The extra + n keeps the index positive: from 0 with step -1 and n = 3, (-1 % 3 + 3) % 3 is
    // 2. The loop makes one full turn, testing a start link last.
    at = ((at + Step) % n + n) % n;
    TgxBarItemLink* candidate = FVisible[static_cast<size_t>(at)];
    IgxBarLinkControl* control = candidate->GetLinkControl();
    if (Any || control == nullptr || control->CanFocus(FManager)) return candidate;
  }
  return nullptr;
}

TgxBarItemLink* TgxBarItemLinks::FirstSelectableLink() { return WalkSelectable(nullptr, false, 1); }
TgxBarItemLink* TgxBarItemLinks::LastSelectableLink() { return WalkSelectable(nullptr, false, -1); }
TgxBarItemLink* TgxBarItemLinks::NextLink(TgxBarItemLink* Link, bool Any) { return WalkSelectable(Link, Any, 1); }
TgxBarItemLink* TgxBarItemLinks::PrevLink(TgxBarItemLink* Link, bool Any) { return WalkSelectable(Link, Any, -1); }

TgxBarItemLink* TgxBarItemLinks::FindAccelLink(Word Key, TShiftState Shift, TgxBarItemLink* Start) {
  // Alt is usually held for an accelerator and would fail the empty-shift test for digits.
  Shift.Exclude(ssAlt);
  return FindAccelLinkInternal(Key, Shift, Start);
}

TgxBarItemLink* TgxBarItemLinks::FindAccelLinkInternal(Word Key, TShiftState Shift, TgxBarItemLink* Start) {
  auto matches = [&](TgxBarItemLink* link) {
    return link->GetItem() != nullptr && link->GetItem()->GetEffectiveEnabled(link) &&
           link->MatchesAccelerator(Key, Shift);
  };
  if (!ShowsAllLinks()) {
    // Toolbars: from after the start link, one full turn.
    if (FBarWindow == nullptr || !IsWindowVisibleAndAllocated(FBarWindow->AsWinControl())) return nullptr;
    TgxBarItemLink* first = Start != nullptr ? NextLink(Start) : FirstSelectableLink();
    for (TgxBarItemLink* link = first; link != nullptr;) {
      if (matches(link)) return link;
      link = NextLink(link);
      if (link == first) break;
    }
    return nullptr;
  }
  // Menus: the next can-be-visible links, the start link tested last.
  const Integer n = CanVisibleCount();
  if (n == 0) return nullptr;
  Integer at = Start != nullptr ? CanVisibleIndexOf(Start) : 0;
  if (at < 0) at = 0;
  // With three links and the start at 1 the order is 2, 0, 1, so pressing a shared letter again
  // moves on to the next match.
  for (Integer k = 1; k <= n; ++k) {
    TgxBarItemLink* link = FCanVisible[static_cast<size_t>((at + k) % n)];
    if (matches(link)) return link;
  }
  return nullptr;
}

Integer TgxBarItemLinks::IndexOf(const TgxBarItemLink* Link) const {
  return Link != nullptr && Link->GetCollection() == this ? Link->GetIndex() : -1;
}

Integer TgxBarItemLinks::CanVisibleIndexOf(const TgxBarItemLink* Link) const {
  auto it = std::find(FCanVisible.begin(), FCanVisible.end(), Link);
  return it == FCanVisible.end() ? -1 : static_cast<Integer>(it - FCanVisible.begin());
}

Integer TgxBarItemLinks::VisibleIndexOf(const TgxBarItemLink* Link) const {
  auto it = std::find(FVisible.begin(), FVisible.end(), Link);
  return it == FVisible.end() ? -1 : static_cast<Integer>(it - FVisible.begin());
}

// Builds the three lists, each a part of the one before: the item can be visible, the link is
// visible too, and the recent limit lets it through. A limit of -1 shows them all, 0 shows none;
// at design time the limit and both visibility tests are ignored.
void TgxBarItemLinks::RefreshVisibleLists() {
  FAvailable.clear();
  FCanVisible.clear();
  FVisible.clear();
  const bool designing = FManager != nullptr && FManager->IsDesigning();
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBarItemLink* link = GetLink(i);
    if (link->GetItem() == nullptr || (!designing && !link->GetItem()->CanBeVisible())) continue;
    FAvailable.push_back(link);
    if (designing || link->GetVisible()) {
      FCanVisible.push_back(link);
      if (designing || FRecentCount == -1) FVisible.push_back(link);
    }
  }
  if (!designing && FRecentCount > 0) {
    // The most recently used ones, shown in collection order.
    for (TgxBarItemLink* link : FRecentOrder) {
      if (static_cast<Integer>(FVisible.size()) >= FRecentCount) break;
      if (CanVisibleIndexOf(link) >= 0) FVisible.push_back(link);
    }
    // The recent order only chose the links; this puts them back into their places.
    std::sort(FVisible.begin(), FVisible.end(), [this](const TgxBarItemLink* a, const TgxBarItemLink* b) {
      return CanVisibleIndexOf(a) < CanVisibleIndexOf(b);
    });
  }
  if (FManager != nullptr && FManager->IsCustomizingOrDesigning()) return;
  // Separators stay while the collection is locked; a refresh after the lock removes them.
  if (GetUpdateCount() > 0) return;
  // Trailing separators and the first of two neighbours go; a leading one stays.
  bool laterIsSeparator = true;
  // Walks from the end, so erasing does not disturb the indexes still to come. With S for a
  // separator, S A S S B S becomes S A S B.
  for (Integer i = static_cast<Integer>(FVisible.size()) - 1; i >= 0; --i) {
    TgxBarItemLink* link = FVisible[static_cast<size_t>(i)];
    const bool separator = link->GetItem()->IsSeparator();
    if (separator && laterIsSeparator) {
      FVisible.erase(FVisible.begin() + i);
      // Removed here too, so that both lists agree; FAvailable keeps the link.
      std::erase(FCanVisible, link);
      continue;
    }
    laterIsSeparator = separator;
  }
}

Integer TgxBarItemLinks::IndexOfItemName(const String& Name) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetLink(i)->GetItem() != nullptr && GetLink(i)->GetItem()->GetName() == Name) return i;
  return -1;
}

void TgxBarItemLinks::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex || CurIndex < 0 || NewIndex < 0 || CurIndex >= GetCount() || NewIndex >= GetCount()) return;
  BeginUpdate();
  GetLink(CurIndex)->SetIndex(NewIndex);
  EndUpdate();
  RefreshVisibleLists();
  if (FBarWindow != nullptr) FBarWindow->RebuildBar();
}

TgxBarItemLinks* TgxBarItemLinks::ParentLinks() const {
  return FBarWindow != nullptr ? FBarWindow->OpenedFromLinks() : nullptr;
}

// Holds only if the whole chain of parent menus uses recent items too.
bool TgxBarItemLinks::UsesRecentItems() const {
  if (FManager == nullptr || FManager->GetStyle() == bmsStandard || !FUsesRecent) return false;
  const TgxBarItemLinks* parent = ParentLinks();
  return parent == nullptr || parent->UsesRecentItems();
}

// Saves the previous limit even when the value stays the same, so that RestoreRecentItemCount
// matches this call. There is one saved value, and a second call overwrites it.
void TgxBarItemLinks::SetRecentItemCount(Integer Value) {
  if (!UsesRecentItems()) Value = -1;
  FSavedRecentCount = FRecentCount;
  if (FRecentCount == Value) return;
  FRecentCount = Value;
  RefreshVisibleLists();
}

void TgxBarItemLinks::RestoreRecentItemCount() {
  FRecentCount = FSavedRecentCount;
  RefreshVisibleLists();
}

// Returns how many entries from the front of the recent order to show, or -1 for no limit. An
// entry that is used less but stands before the last one over the threshold is counted in.
Integer TgxBarItemLinks::CalcRecentItemCount() {
  if (!UsesRecentItems() || FCanVisible.empty()) return -1;
  Cardinal lo = FCanVisible.front()->GetUseCount(), hi = lo;
  for (const TgxBarItemLink* link : FCanVisible) {
    lo = std::min(lo, link->GetUseCount());
    hi = std::max(hi, link->GetUseCount());
  }
  const Cardinal percent = FManager->GetMostRecentItemsPercents();
  // With use counts from 2 to 10 and 80 percent, MulDiv(8, 20, 100) rounds 1.6 to 2 and the
  // threshold is 4. For recent entries with counts 10, 5 and 2 the result is then 2.
  const Cardinal threshold = lo + static_cast<Cardinal>(MulDiv(static_cast<int>(hi - lo), 100 - percent, 100));
  Integer result = 0;
  // Looks at no more entries than there are links that can be visible, which relies on those
  // standing first, the order that CompactRecentOrder makes.
  const Integer from = std::min(CanVisibleCount(), static_cast<Integer>(FRecentOrder.size())) - 1;
  for (Integer i = from; i >= 0; --i) {
    const TgxBarItemLink* link = FRecentOrder[i];
    if (link->GetCollection() == this && link->GetUseCount() >= threshold) {
      result = i + 1;
      break;
    }
  }
  return result == CanVisibleCount() ? -1 : result;
}

// Moves links that cannot be visible behind the others and keeps the order within both parts: [a,
// x, b] with x hidden becomes [a, b, x].
void TgxBarItemLinks::CompactRecentOrder() {
  auto firstOut = std::find_if(FRecentOrder.begin(), FRecentOrder.end(),
                               [this](const TgxBarItemLink* l) { return CanVisibleIndexOf(l) < 0; });
  std::stable_partition(firstOut, FRecentOrder.end(),
                        [this](const TgxBarItemLink* l) { return CanVisibleIndexOf(l) >= 0; });
}

Integer TgxBarItemLinks::RecentOrderIndexOf(const TgxBarItemLink* Link) const {
  auto it = std::find(FRecentOrder.begin(), FRecentOrder.end(), Link);
  return it == FRecentOrder.end() ? -1 : static_cast<Integer>(it - FRecentOrder.begin());
}

// With empty rectangles FittingVisibleCount answers 0 for a toolbar with a window until the links
// are laid out again.
void TgxBarItemLinks::ClearItemRects() {
  for (Integer i = 0; i < GetCount(); ++i) GetLink(i)->SetItemRect(TRect{});
}

bool TgxBarItemLinks::ContainsControl(const IgxBarLinkControl* Control) const {
  // Tested first, because a link without a control would otherwise match null.
  if (Control == nullptr) return false;
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetLink(i)->GetLinkControl() == Control) return true;
  return false;
}

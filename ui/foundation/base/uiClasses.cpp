/*
 * Implements the shared base classes for components, collections, lists and events, mostly the
 * bookkeeping around change reports. The collections and lists hold back or merge their reports
 * with state bits or an update count, so a bulk operation ends in one event. Membership of a
 * component collection is changed through SetCollection, which calls RemoveItem on the old
 * collection and InsertItem on the new one; those two set the item's back pointer. An item's
 * destructor takes the same path, which is how freeing an item shortens its collection.
 */
#include "uiClasses.h"

#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/UpdateGuard.h"
#include "uiObjectLinks.h"

// ---------------------------------------------------------------- TuiComponent

TuiComponent::~TuiComponent() { ClearObjectLinks(this); }

void TuiComponent::BeforeDestruction() {
  if (!IsDestroying()) Destroying();
}

void TuiComponent::Loaded() {
  TComponent::Loaded();
  RefreshHiddenLinks();
}

void TuiComponent::RefreshHiddenLinks() {
  if (!IsDesigning() || IsDestroying() || GetOwner() == nullptr) return;
  TList list;
  CollectHiddenLinks(&list);
  // Entries past the end of the list become nullptr, so links left from an earlier refresh are
  // cleared.
  auto entry = [&list](Integer i) { return i < list.GetCount() ? static_cast<TComponent*>(list.Get(i)) : nullptr; };
  FFakeComponentLink1 = entry(0);
  FFakeComponentLink2 = entry(1);
  FFakeComponentLink3 = entry(2);
}

// ---------------------------------------------------------------- TuiInterfacedCollectionItem

TuiInterfacedCollectionItem::TuiInterfacedCollectionItem(TCollection* Collection) : TCollectionItem(Collection) {
  FOwnerInterface = dynamic_cast<IInterface*>(Collection);
}

void TuiInterfacedCollectionItem::AfterConstruction() {
  TCollectionItem::AfterConstruction();
  // Read again from GetCollection(), so the cached interface matches the collection the item is in
  // once construction is complete.
  FOwnerInterface = dynamic_cast<IInterface*>(GetCollection());
}

Integer TuiInterfacedCollectionItem::_AddRef() {
  // -1 means no counting, as for a collection that doesn't implement IInterface.
  return FOwnerInterface != nullptr ? FOwnerInterface->_AddRef() : -1;
}

Integer TuiInterfacedCollectionItem::_Release() {
  return FOwnerInterface != nullptr ? FOwnerInterface->_Release() : -1;
}

// ---------------------------------------------------------------- TuiOwnedInterfacedCollection

TuiOwnedInterfacedCollection::~TuiOwnedInterfacedCollection() { FState |= stDestroying; }

void TuiOwnedInterfacedCollection::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  if (FSorted) Changed();
}

void TuiOwnedInterfacedCollection::Update(TCollectionItem* Item) {
  // Sorting moves items and so can report changes of its own; this bit turns such nested calls
  // away, and OnChange fires once, after the sort.
  if (FState & stUpdating) return;
  FState |= stUpdating;
  TScopeExit updated([this] { FState &= static_cast<Byte>(~stUpdating); });
  if (FSorted && Item == nullptr) SortItems();
  TOwnedCollection::Update(Item);
  if (!(FState & stDestroying) && OnChange) OnChange(this, Item);
}

Integer TuiOwnedInterfacedCollection::CompareItems(TCollectionItem* Item1, TCollectionItem* Item2) {
  Integer d = Item1->GetIndex() - Item2->GetIndex();
  return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

void TuiOwnedInterfacedCollection::SortItems() {
  // Inside an update bracket the order is left alone; the whole-collection update at its end sorts
  // instead.
  if (GetUpdateCount() > 0 || (FState & stSorting)) return;
  FState |= stSorting;
  TScopeExit sorted([this] { FState &= static_cast<Byte>(~stSorting); });
  // The order is worked out on a separate list, so the indexes that CompareItems reads stay fixed
  // while comparing. The strings are only placeholders; the comparison uses the objects.
  TuiStringList list;
  for (Integer i = 0; i < GetCount(); ++i) list.AddObject(IntToStr(i), GetItem(i));
  list.OnCompare = [this](TStringList* List, Integer Index1, Integer Index2) {
    auto* item1 = static_cast<TCollectionItem*>(List->Objects(Index1));
    auto* item2 = static_cast<TCollectionItem*>(List->Objects(Index2));
    return OnCompare ? OnCompare(this, item1, item2) : CompareItems(item1, item2);
  };
  list.Sort();
  TUpdateGuard update(this);
  // Going up, each SetIndex leaves the positions below i as they are. For A, B, C to become C, A,
  // B, moving C to 0 already puts the other two in place.
  for (Integer i = 0; i < list.GetCount(); ++i) static_cast<TCollectionItem*>(list.Objects(i))->SetIndex(i);
}

// ---------------------------------------------------------------- TuiStringList

void TuiStringList::Sort() {
  if (OnCompare)
    CustomSort(OnCompare);
  else
    TStringList::Sort();
}

// ---------------------------------------------------------------- TuiObjectList

TuiObjectList::~TuiObjectList() { Clear(); }

void TuiObjectList::Clear() {
  // Objects are freed while their pointers are still listed; the base Clear then drops the
  // pointers.
  if (FOwnsObjects)
    for (Integer i = GetCount() - 1; i >= 0; --i) FreeObject(GetItem(i));
  TList::Clear();
}

// ---------------------------------------------------------------- TuiEventHandlerCollection

Integer TuiEventHandlerCollection::Add(TuiEventHandler Handler) {
  // Keys count up from 1 and don't depend on position, so removing one handler leaves the other
  // keys valid.
  Integer key = FNextKey++;
  FHandlers.push_back({key, std::move(Handler)});
  return key;
}

void TuiEventHandlerCollection::Remove(Integer Key) {
  std::erase_if(FHandlers, [Key](const TEntry& e) { return e.Key == Key; });
}

void TuiEventHandlerCollection::CallAll(TObject* Sender, const void* EventArgs) const {
  // A handler may add or remove handlers; the call runs over the list as it was.
  std::vector<TEntry> handlers = FHandlers;
  // A handler removed during the call still runs this time, and one added during it first runs at
  // the next call.
  for (const TEntry& e : handlers)
    if (e.Handler) e.Handler(Sender, EventArgs);
}

// ---------------------------------------------------------------- TuiComponentCollectionItem

TuiComponentCollectionItem::~TuiComponentCollectionItem() { SetCollection(nullptr); }

Integer TuiComponentCollectionItem::GetIndex() const {
  return FCollection != nullptr ? FCollection->IndexOf(const_cast<TuiComponentCollectionItem*>(this)) : -1;
}

TuiComponentCollection* TuiComponentCollectionItem::GetParentCollection(TComponent* ParentComponent) {
  throw EAbstractError("Abstract error: " + ClassName() + " supplies no parent collection");
}

void TuiComponentCollectionItem::SetCollection(TuiComponentCollection* Value) {
  if (FCollection == Value) return;
  // Removal comes first, because RemoveItem resets FCollection and would otherwise wipe the link
  // InsertItem sets. If the new collection refuses the item's class, the item ends up in no
  // collection.
  if (FCollection != nullptr) FCollection->RemoveItem(this);
  if (Value != nullptr) Value->InsertItem(this);
}

void TuiComponentCollectionItem::SetIndex(Integer Value) {
  if (FCollection == nullptr) return;
  Integer current = GetIndex();
  if (current == Value) return;
  FCollection->FItems.Move(current, Value);
  // Moving one item shifts the others between the two positions, so the whole collection is
  // reported as changed.
  Changed(true);
}

TComponent* TuiComponentCollectionItem::GetParentComponent() const {
  return FCollection != nullptr ? FCollection->GetParentComponent() : TComponent::GetParentComponent();
}

void TuiComponentCollectionItem::SetParentComponent(TComponent* Value) { SetCollection(GetParentCollection(Value)); }

void TuiComponentCollectionItem::Changed(bool AllItems) {
  if (IsDestroying() || FCollection == nullptr) return;
  FCollection->Changed(AllItems ? nullptr : this, uinChanged);
}

// ---------------------------------------------------------------- TuiComponentCollection

TuiComponentCollection::TuiComponentCollection(TComponent* AParentComponent, const TMetaClass* AItemClass)
    : FParentComponent(AParentComponent), FItemClass(AItemClass) {}

TuiComponentCollection::~TuiComponentCollection() {
  // A lock that is never released: the bracket in Clear goes from 1 to 2 and back to 1, so
  // OnChange stays silent.
  FUpdateCount = 1;
  Clear();
}

void TuiComponentCollection::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiComponentCollection*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // The brackets in Clear and in this method nest, so only the outer one reports.
  TUpdateGuard update(this);
  Clear();
  for (Integer i = 0; i < source->GetCount(); ++i) AppendItem()->Assign(source->GetItem(i));
}

TuiComponentCollectionItem* TuiComponentCollection::AppendItem() {
  TComponent* owner = FParentComponent != nullptr ? FParentComponent->GetOwner() : nullptr;
  TObject* created = FItemClass->Create(owner);
  auto* item = dynamic_cast<TuiComponentCollectionItem*>(created);
  if (item == nullptr) {
    FreeObject(created);
    throw EConvertError(FItemClass->ClassName() + " is not a component collection item");
  }
  // Joining the parent or naming can throw, for example when the item class doesn't override
  // GetParentCollection. The item is then freed, and its destructor takes it out of the collection
  // if it had already joined.
  TScopeExit freeOnError([item] { FreeObject(item); });
  item->SetParentComponent(FParentComponent);
  AssignItemName(item);
  freeOnError.Dismiss();
  return item;
}

void TuiComponentCollection::Clear() {
  // An empty collection reports no change.
  if (GetCount() == 0) return;
  TUpdateGuard update(this);
  while (GetCount() > 0) {
    TuiComponentCollectionItem* item = GetItem(GetCount() - 1);
    FreeObject(item);
    // A destructor always takes its item out; never loop on one that did not.
    if (GetCount() > 0 && GetItem(GetCount() - 1) == item) FItems.Delete(GetCount() - 1);
  }
}

void TuiComponentCollection::InsertItem(TuiComponentCollectionItem* Item) {
  if (Item == nullptr || !FItemClass->IsInstance(Item)) return;
  FItems.Add(Item);
  Item->FCollection = this;
  // IDs aren't reused: after 0, 1 and 2, removing 1 gives the next item 3. An item that leaves and
  // comes back gets a new ID.
  Item->FID = FNextID++;
  ItemNotify(Item, uinAdded);
  Changed(Item, uinAdded);
}

void TuiComponentCollection::RemoveItem(TuiComponentCollectionItem* Item) {
  // At uinExtracting the item is still listed and its index can be read; at uinExtracted it has no
  // collection. When the item's destructor leads here, the parts added by its descendant classes
  // are already destroyed.
  ItemNotify(Item, uinExtracting);
  FItems.Remove(Item);
  Item->FCollection = nullptr;
  ItemNotify(Item, uinExtracted);
  Changed(Item, uinExtracted);
}

void TuiComponentCollection::Changed(TuiComponentCollectionItem* Item, TuiCollectionChange Action) {
  if (FUpdateCount == 0) FireOnChange(Item, Action);
}

void TuiComponentCollection::FireOnChange(TuiComponentCollectionItem* Item, TuiCollectionChange Action) {
  if (OnChange) OnChange(this, Item, Action);
}

void TuiComponentCollection::LockChanges() { ++FUpdateCount; }

void TuiComponentCollection::UnlockChanges(bool Force) {
  // The count drops before the report, since Changed fires only at 0. With two locks held, the
  // first unlock goes from 2 to 1 silently and the second fires.
  --FUpdateCount;
  if (Force) Changed(nullptr, uinChanged);
}

// ---------------------------------------------------------------- TuiComponentList

TuiComponentList::~TuiComponentList() {
  FUpdateCount = 1;
  OnChange = nullptr;
  // OnNotify ignores the update count, so the lock alone wouldn't silence it.
  OnNotify = nullptr;
  Clear();
}

void TuiComponentList::Clear() {
  if (GetCount() > 0) {
    LockChanges();
    TScopeExit unlock([this] { UnlockChanges(); });
    while (GetCount() > 0) Delete(0);
  }
  TComponentList::Clear();
}

void TuiComponentList::UnlockChanges() {
  --FUpdateCount;
  FireChanged(nullptr, uinChanged);
}

void TuiComponentList::Notify(void* Ptr, TListNotification Action) {
  // The cast from void is valid only if a TObject pointer was stored, which is why DoItemNotify
  // converts Item back to TObject before passing it on.
  auto* object = static_cast<TObject*>(Ptr);
  if (Action == lnAdded) {
    if (ItemClassOf()->IsInstance(object)) {
      DoItemNotify(dynamic_cast<TComponent*>(object), Action);
    } else {
      // Extracting sends a notification of its own; the flag keeps the refused entry from being
      // reported as a removal when its addition never was.
      FRejecting = true;
      TScopeExit rejected([this] { FRejecting = false; });
      TList::Extract(Ptr);
    }
  } else if (!FRejecting) {
    // Only accepted items ever stay in the list; the check above cannot be
    // repeated here for a component that is being destroyed.
    DoItemNotify(static_cast<TComponent*>(object), Action);
  }
}

void TuiComponentList::DoItemNotify(TComponent* Item, TListNotification Action) {
  TComponentList::Notify(static_cast<TObject*>(Item), Action);
  if (OnNotify) OnNotify(this, Item, Action);
  switch (Action) {
    case lnAdded: FireChanged(Item, uinAdded); break;
    case lnExtracted: FireChanged(Item, uinExtracted); break;
    case lnDeleted: FireChanged(Item, uinDeleted); break;
  }
}

void TuiComponentList::FireChanged(TComponent* Item, TuiCollectionChange Change) {
  if (FUpdateCount == 0 && OnChange) OnChange(this, Item, Change);
}

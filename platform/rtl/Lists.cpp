/*
 * Holds raw pointers in a vector and reports items joining or leaving through the virtual Notify,
 * after the vector has changed. TObjectList uses that hook to free deleted objects. TComponentList
 * uses it to link each component to a private helper, which takes a component out of the list when
 * it is freed elsewhere. Each class calls Clear in its own destructor so that its own Notify still
 * runs.
 */
#include "platform/rtl/Lists.h"

#include <algorithm>

// ---------------------------------------------------------------- TList

TList::~TList() { Clear(); }

void TList::IndexError(Integer Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

Integer TList::Add(void* Item) {
  // Taken before the push, so the answer is the place of insertion whatever Notify does.
  Integer index = GetCount();
  FList.push_back(Item);
  if (Item != nullptr) Notify(Item, lnAdded);
  return index;
}

void TList::Insert(Integer Index, void* Item) {
  // Index may equal the count, which appends; CheckIndex would refuse that.
  if (Index < 0 || Index > GetCount()) IndexError(Index);
  FList.insert(FList.begin() + Index, Item);
  if (Item != nullptr) Notify(Item, lnAdded);
}

void TList::Delete(Integer Index) {
  CheckIndex(Index);
  void* item = FList[static_cast<size_t>(Index)];
  // The item leaves the list before Notify runs, so an override that frees it or searches the list
  // no longer finds this entry.
  FList.erase(FList.begin() + Index);
  if (item != nullptr) Notify(item, lnDeleted);
}

Integer TList::Remove(void* Item) {
  Integer index = IndexOf(Item);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* Item) {
  Integer index = IndexOf(Item);
  if (index < 0) return nullptr;
  // Reported as lnExtracted, so an owning TObjectList does not free the item.
  FList.erase(FList.begin() + index);
  if (Item != nullptr) Notify(Item, lnExtracted);
  return Item;
}

// Goes through SetCount so that each item that is not nullptr is notified, from the last to the
// first.
void TList::Clear() {
  SetCount(0);
  FList.shrink_to_fit();
}

Integer TList::IndexOf(void* Item) const {
  auto it = std::find(FList.begin(), FList.end(), Item);
  return it == FList.end() ? -1 : static_cast<Integer>(it - FList.begin());
}

// NewIndex is the place after removal: Move(0, 2) turns A B C D into B C A D. Both indexes are
// checked before the erase, so a bad one leaves the list whole.
void TList::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  void* item = FList[static_cast<size_t>(CurIndex)];
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, item);
}

void TList::Exchange(Integer Index1, Integer Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

void TList::Pack() { std::erase(FList, nullptr); }

// Items that compare equal keep their order. Compare also receives nullptr entries if there are
// any.
void TList::Sort(const TListSortCompare& Compare) {
  // Merge sort: a comparer that is not a strict order cannot make it read
  // outside the list.
  std::stable_sort(FList.begin(), FList.end(), [&](void* a, void* b) { return Compare(a, b) < 0; });
}

void TList::SetCount(Integer NewCount) {
  if (NewCount < 0) throw EListError("List count out of bounds (" + std::to_string(NewCount) + ")");
  if (NewCount > GetCount()) {
    FList.resize(static_cast<size_t>(NewCount), nullptr);
    return;
  }
  // Going from 5 items to 2 deletes indexes 4, 3 and 2, so no remaining item has to shift.
  for (Integer i = GetCount() - 1; i >= NewCount; --i) {
    // A notified subclass may change the list: re-check the bound.
    if (i >= GetCount()) continue;
    Delete(i);
  }
}

void TList::SetCapacity(Integer NewCapacity) {
  if (NewCapacity < GetCount()) throw EListError("List capacity out of bounds (" + std::to_string(NewCapacity) + ")");
  // A value not above the present capacity asks the vector to shrink to its item count, not to
  // NewCapacity.
  if (NewCapacity > GetCapacity())
    FList.reserve(static_cast<size_t>(NewCapacity));
  else
    FList.shrink_to_fit();
}

void* TList::Get(Integer Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)];
}

void TList::Put(Integer Index, void* Item) {
  CheckIndex(Index);
  void* old = FList[static_cast<size_t>(Index)];
  // Without this return an owning list would free the object it is about to keep.
  if (old == Item) return;
  FList[static_cast<size_t>(Index)] = Item;
  if (old != nullptr) Notify(old, lnDeleted);
  if (Item != nullptr) Notify(Item, lnAdded);
}

// ---------------------------------------------------------------- TObjectList

TObjectList::~TObjectList() { Clear(); }

void TObjectList::Notify(void* Ptr, TListNotification Action) {
  // Ptr may be freed here, so the inherited call below gets it as a bare address that must not be
  // dereferenced.
  if (FOwnsObjects && Action == lnDeleted) FreeObject(static_cast<TObject*>(Ptr));
  TList::Notify(Ptr, Action);
}

// ---------------------------------------------------------------- TComponentList

class TComponentList::TNexus : public TComponent {
 public:
  // Has no owner; it exists because free notifications go to a component, which the list itself is
  // not.
  explicit TNexus(TComponentList* List) : TComponent(nullptr), FList(List) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    if (Operation == opRemove && FList != nullptr) FList->HandleFreeNotify(AComponent);
    TComponent::Notification(AComponent, Operation);
  }

 private:
  TComponentList* FList;
};

TComponentList::TComponentList(bool AOwnsObjects) : TObjectList(AOwnsObjects) {}

// FNexus is a member and so is still alive while Clear drops the links.
TComponentList::~TComponentList() {
  // Our own Notify must run for the items left, to drop their links.
  Clear();
}

TComponent* TComponentList::Extract(TComponent* AComponent) {
  // The void pointer must first return to TObject*, the type it was stored as, before the step
  // down to TComponent*.
  return static_cast<TComponent*>(static_cast<TObject*>(TList::Extract(static_cast<TObject*>(AComponent))));
}

TComponent* TComponentList::Get(Integer Index) const {
  return static_cast<TComponent*>(static_cast<TObject*>(TList::Get(Index)));
}

// Extracts instead of deleting, as the component is already being freed and an owning list would
// free it again.
void TComponentList::HandleFreeNotify(TComponent* AComponent) { Extract(AComponent); }

void TComponentList::Notify(void* Ptr, TListNotification Action) {
  auto* component = dynamic_cast<TComponent*>(static_cast<TObject*>(Ptr));
  if (component != nullptr) {
    if (Action == lnAdded) {
      // The helper is made when the first component joins, so an unused list has none.
      if (!FNexus) FNexus = std::make_unique<TNexus>(this);
      component->FreeNotification(FNexus.get());
    } else if (FNexus) {
      // Still listed elsewhere in this list: keep the link.
      if (IndexOf(component) < 0) component->RemoveFreeNotification(FNexus.get());
    }
  }
  // Must come last: it may free the component, which the link removal above still uses.
  TObjectList::Notify(Ptr, Action);
}

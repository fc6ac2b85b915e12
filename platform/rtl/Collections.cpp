/*
 * Implements ordered collections that own their items, and the items' side of that link. Items
 * enter through InsertItem and leave through RemoveItem, which keep FItems and the item's
 * FCollection in step; freeing an item removes it, as its destructor calls RemoveItem. Each change
 * is reported by Notify, for the single item, and by Changed, which calls Update only while
 * FUpdateCount is 0.
 */
#include "platform/rtl/Collections.h"

#include <algorithm>
#include <memory>

#include "platform/rtl/ClassRef.h"
#include "platform/rtl/UpdateGuard.h"

namespace {
[[noreturn]] void IndexError(Integer Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}
}  // namespace

// ---------------------------------------------------------------- item

TCollectionItem::TCollectionItem(TCollection* Collection) {
  if (Collection != nullptr) Collection->InsertItem(this, true);
}

TCollectionItem::~TCollectionItem() {
  if (FCollection != nullptr) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  // Checked before the item leaves its old collection, so a refused move changes nothing.
  if (Value != nullptr && !Value->GetItemClass()->IsInstance(this))
    throw EListError("Invalid property value");
  if (FCollection != nullptr) FCollection->RemoveItem(this);
  if (Value != nullptr) Value->InsertItem(this, false);
}

Integer TCollectionItem::GetIndex() const {
  if (FCollection == nullptr) return -1;
  auto& items = FCollection->FItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<Integer>(it - items.begin());
}

void TCollectionItem::SetIndex(Integer Value) {
  Integer current = GetIndex();
  if (current >= 0 && current != Value) {
    // An index out of range raises in MoveItem before anything moves, so no change is reported.
    FCollection->MoveItem(current, Value);
    Changed(true);
  }
}

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection != nullptr && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

// Item 2 of a collection whose owner's path is "Grid1" answers "Grid1[2]"; the collection adds no
// name of its own.
String TCollectionItem::GetNamePath() const {
  if (FCollection == nullptr) return ClassName();
  return FCollection->GetNamePath() + "[" + std::to_string(GetIndex()) + "]";
}

// ---------------------------------------------------------------- collection

TCollection::TCollection(const TMetaClass* ItemClass) : FItemClass(ItemClass) {}

TCollection::~TCollection() {
  // No more change reports while going away.
  FUpdateCount = 1;
  // Done here, while FItems still exists, because each item's destructor calls back into
  // RemoveItem.
  Clear();
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* item;
  {
    // The item joins from its base constructor, when its derived part does not exist yet. The flag
    // makes InsertItem hold back the reports, which follow below once CreateItem returns. The
    // scope exit clears the flag even if the constructor throws.
    FCreating = true;
    TScopeExit created([this] { FCreating = false; });
    item = FItemClass->CreateItem(this);
  }
  Notify(item, cnAdded);
  Changed();
  return item;
}

TCollectionItem* TCollection::Insert(Integer Index) {
  // Index may equal the count, which appends.
  if (Index < 0 || Index > GetCount()) IndexError(Index);
  TUpdateGuard update(this);
  TCollectionItem* item = Add();
  if (Index != item->GetIndex()) MoveItem(item->GetIndex(), Index);
  return item;
}

void TCollection::Delete(Integer Index) {
  TCollectionItem* item = GetItem(Index);
  // Sent while the item is still whole; the cnExtracting that follows comes from its base
  // destructor, after the derived part is gone.
  Notify(item, cnDeleting);
  FreeObject(item);
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  TUpdateGuard update(this);
  while (!FItems.empty()) FreeObject(FItems.back());
}

void TCollection::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TCollection*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this test, Clear would empty the source before it is copied.
  if (source == this) return;
  TUpdateGuard update(this);
  Clear();
  // Each copy is a new item with its own ID, made by this collection's item class; the item's
  // Assign decides whether it can take the source's data.
  for (TCollectionItem* item : source->FItems) Add()->Assign(item);
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  // Calls nest: with a count of 2, the first EndUpdate reports nothing and the second calls
  // Update(nullptr) once. A surplus call is ignored.
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

TCollectionItem* TCollection::FindItemID(Integer ID) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

TCollectionItem* TCollection::GetItem(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) IndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TCollection::SetItem(Integer Index, TCollectionItem* Value) { GetItem(Index)->Assign(Value); }

String TCollection::GetNamePath() const {
  TPersistent* owner = GetOwner();
  return owner != nullptr ? owner->GetNamePath() : ClassName();
}

void TCollection::InsertItem(TCollectionItem* Item, bool Constructing) {
  FItems.push_back(Item);
  Item->FCollection = this;
  // An item gets a fresh ID each time it joins, so one that leaves and returns does not keep its
  // old ID.
  Item->FID = FNextID++;
  // Add announces an item it makes only once the item is whole.
  if (Constructing && FCreating) return;
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  Notify(Item, cnExtracting);
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  Item->FCollection = nullptr;
  Changed();
}

// Only NewIndex is checked; CurIndex must be valid already. NewIndex is the final position: moving
// B from 1 to 3 in A, B, C, D gives A, C, D, B. The caller reports the change.
void TCollection::MoveItem(Integer CurIndex, Integer NewIndex) {
  if (NewIndex < 0 || NewIndex >= GetCount()) IndexError(NewIndex);
  TCollectionItem* item = FItems[static_cast<size_t>(CurIndex)];
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, item);
}

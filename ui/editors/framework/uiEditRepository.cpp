/*
 * Ties shared properties objects to the repository that lists them and to the listeners that use
 * them. An item makes its properties lazily, and a change in them runs the handler set at that
 * point, which tells the listeners. SetRepository keeps the item's back pointer and the
 * repository's list in step; the repository's destructor loops until its list is empty, so freeing
 * an item has to take it off.
 */
#include "uiEditRepository.h"

#include <algorithm>

#include "platform/rtl/Assert.h"


TuiEditRepositoryItem::TuiEditRepositoryItem(TComponent* AOwner) : TComponent(AOwner) {}

TuiCustomEditProperties* TuiEditRepositoryItem::GetProperties() {
  // Once destruction has begun, an existing object is still returned but none is made, so a
  // listener asking from ItemRemoved may get null.
  if (!FProperties && !FDestroying) {
    FProperties.reset(CreateProperties(GetEditPropertiesClass(), this));
    FProperties->OwnerChangedHandler = [this](TObject*) { NotifyPropertiesChanged(); };
  }
  return FProperties.get();
}

TuiEditRepositoryItem::~TuiEditRepositoryItem() {
  FDestroying = true;
  while (!FListeners.empty()) {
    IuiEditRepositoryItemListener* listener = FListeners.back();
    // Popped before the call, so a listener that calls RemoveListener from ItemRemoved finds
    // itself gone already and the loop still ends.
    FListeners.pop_back();
    listener->ItemRemoved(this);
  }
  SetRepository(nullptr);
  FProperties.reset();
}

void TuiEditRepositoryItem::NotifyPropertiesChanged() {
  // The index is tested again because a call may remove listeners: if the call at index 2 of three
  // removes two, index 1 is skipped and index 0 is still told.
  for (size_t i = FListeners.size(); i-- > 0;)
    if (i < FListeners.size()) FListeners[i]->ItemPropertiesChanged(this);
}

void TuiEditRepositoryItem::AddListener(IuiEditRepositoryItemListener* Listener) {
  if (std::find(FListeners.begin(), FListeners.end(), Listener) == FListeners.end()) FListeners.push_back(Listener);
}

void TuiEditRepositoryItem::RemoveListener(IuiEditRepositoryItemListener* Listener) {
  std::erase(FListeners, Listener);
}

void TuiEditRepositoryItem::GetBaseName(String& Name) const {
  static const String prefix = "TuiEditRepository";
  // Repository "Repo" and class TuiEditRepositoryTextItem give "RepoTextItem"; without a
  // repository, "TextItem".
  Name = FRepository != nullptr ? FRepository->GetName() : String();
  const String& className = ClassName();
  if (const size_t at = className.find(prefix); at != String::npos) Name += className.substr(at + prefix.size());
}

void TuiEditRepositoryItem::SetRepository(TuiEditRepository* Value) {
  if (FRepository == Value) return;
  if (FRepository != nullptr) FRepository->FItems.Remove(this);
  FRepository = Value;
  if (FRepository != nullptr && FRepository->FItems.IndexOf(this) < 0) FRepository->FItems.Add(this);
}

TComponent* TuiEditRepositoryItem::GetParentComponent() const { return FRepository; }

void TuiEditRepositoryItem::SetParentComponent(TComponent* Value) {
  if (!IsLoading()) SetRepository(dynamic_cast<TuiEditRepository*>(Value));
}

// ---------------------------------------------------------------- repository

TuiEditRepository::~TuiEditRepository() {
  while (FItems.GetCount() > 0) FreeObject(ItemAt(FItems.GetCount() - 1));
}

TuiEditRepositoryItem* TuiEditRepository::CreateItem(TuiEditRepositoryItemClass ItemClass) {
  return CreateItemEx(ItemClass, this);
}

TuiEditRepositoryItem* TuiEditRepository::CreateItemEx(TuiEditRepositoryItemClass ItemClass, TComponent* Owner) {
  ZDB_ASSERT(ItemClass->InheritsFrom(TuiEditRepositoryItem::StaticClass()));
  auto* item = static_cast<TuiEditRepositoryItem*>(ItemClass->Create(Owner));
  // Listing is separate from ownership: Owner may be another component, and GetChildren filters on
  // it.
  item->SetRepository(this);
  return item;
}

void TuiEditRepository::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) const {
  for (Integer i = 0; i < Count(); ++i)
    if (ItemAt(i)->GetOwner() == Root) Proc(ItemAt(i));
}

/*
 * Creates the shared properties object on first request and passes its changes on to the
 * listeners, which are told of the item's removal before the properties are freed.
 */
#include "ui/editors/uiEditRepository.h"

#include <algorithm>

#include "ui/editors/uiEdit.h"

TuiEditRepositoryItem::TuiEditRepositoryItem(TComponent* AOwner) : TComponent(AOwner) {}

TuiCustomEditProperties* TuiEditRepositoryItem::GetProperties() {
  if (!FProperties && !FDestroying) {
    FProperties.reset(CreateProperties(GetEditPropertiesClass(), this));
    FProperties->OwnerChangedHandler = [this](TObject*) { NotifyPropertiesChanged(); };
  }
  return FProperties.get();
}

TuiEditRepositoryItem::~TuiEditRepositoryItem() {
  FDestroying = true;
  while (!FListeners.empty()) {
    // Each listener leaves the list before its call, so the loop ends even if ItemRemoved calls
    // RemoveListener.
    IuiEditRepositoryItemListener* listener = FListeners.back();
    FListeners.pop_back();
    listener->ItemRemoved(this);
  }
  FProperties.reset();
}

void TuiEditRepositoryItem::NotifyPropertiesChanged() {
  // Counting down with a fresh bounds check tolerates listeners that remove themselves during the
  // call.
  for (size_t i = FListeners.size(); i-- > 0;)
    if (i < FListeners.size()) FListeners[i]->ItemPropertiesChanged(this);
}

void TuiEditRepositoryItem::AddListener(IuiEditRepositoryItemListener* Listener) {
  if (std::find(FListeners.begin(), FListeners.end(), Listener) == FListeners.end()) FListeners.push_back(Listener);
}

void TuiEditRepositoryItem::RemoveListener(IuiEditRepositoryItemListener* Listener) {
  std::erase(FListeners, Listener);
}

#include "ui/bars/gxBarItemLinks.h"

#include <algorithm>

#include "ui/bars/gxBarControl.h"
#include "ui/bars/gxBarItemControl.h"
#include "ui/bars/gxBarItems.h"
#include "ui/bars/gxBarManager.h"

// ---------------------------------------------------------------- link

TgxBarItemLink::TgxBarItemLink(TCollection* Collection) : TCollectionItem(Collection) {}

TgxBarItemLink::~TgxBarItemLink() {
  TgxBarItemLinks* links = GetLinks();
  TCustomgxBarControl* bar = links != nullptr ? links->GetBarControl() : nullptr;
  if (bar != nullptr && !bar->IsDestroyingBar() && bar->GetSelectedLink() == this) bar->SetSelectedItemControl(nullptr);
  DestroyControl();
  FItem = nullptr;
  if (links != nullptr) {
    // Leave the collection first so that the lists are made without us.
    SetCollection(nullptr);
    links->RefreshVisibleLists();
  }
}

TgxBarItemLinks* TgxBarItemLink::GetLinks() const { return static_cast<TgxBarItemLinks*>(GetCollection()); }

void TgxBarItemLink::SetItem(TgxBarItem* Value) {
  if (FItem == Value) return;
  DestroyControl();
  FItem = Value;
  if (TgxBarItemLinks* links = GetLinks()) links->RefreshVisibleLists();
}

void TgxBarItemLink::SetBeginGroup(bool Value) {
  if (FBeginGroup == Value) return;
  FBeginGroup = Value;
  if (TCustomgxBarControl* bar = BarControl()) bar->RebuildBar();
}

bool TgxBarItemLink::GetBeginGroup() const {
  const Integer v = VisibleIndex();
  if (FBeginGroup && v != 0) return true;
  if (v <= 0) return false;
  const TgxBarItemLinks* links = GetLinks();
  const Integer from = links->VisibleLinks(v - 1)->GetIndex() + 1, to = GetIndex();
  for (Integer i = from; i < to; ++i)
    if (links->GetLink(i)->FBeginGroup) return true;
  return false;
}

void TgxBarItemLink::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  TgxBarItemLinks* links = GetLinks();
  if (links == nullptr) return;
  links->RefreshVisibleLists();
  if (CanBeVisible())
    CreateControl();
  else
    DestroyControl();
  if (TCustomgxBarControl* bar = BarControl()) bar->RebuildBar();
}

bool TgxBarItemLink::CanBeVisible() const { return FItem != nullptr && FItem->CanBeVisible() && FVisible; }

TCustomgxBarControl* TgxBarItemLink::BarControl() const {
  return GetLinks() != nullptr ? GetLinks()->GetBarControl() : nullptr;
}

TgxBarManager* TgxBarItemLink::Manager() const { return GetLinks() != nullptr ? GetLinks()->GetManager() : nullptr; }

Integer TgxBarItemLink::VisibleIndex() const { return GetLinks() != nullptr ? GetLinks()->VisibleIndexOf(this) : -1; }

Integer TgxBarItemLink::CanVisibleIndex() const {
  return GetLinks() != nullptr ? GetLinks()->CanVisibleIndexOf(this) : -1;
}

void TgxBarItemLink::CreateControl() {
  TCustomgxBarControl* bar = BarControl();
  if (FControl != nullptr || FItem == nullptr || bar == nullptr || bar->IsDestroyingBar() || !bar->HandleAllocated())
    return;
  const TMetaClass* cls = FItem->GetControlClass(bar->IsVertical());
  if (cls == nullptr) return;
  FControl = CreateItemControl(cls, this);
}

void TgxBarItemLink::DestroyControl() {
  TgxBarItemControl* c = FControl;
  FControl = nullptr;
  delete c;
}

// ---------------------------------------------------------------- collection

TgxBarItemLinks::TgxBarItemLinks(TgxBarManager* AManager)
    : TCollection(TgxBarItemLink::StaticClass()), FManager(AManager) {}

TgxBarItemLinks::~TgxBarItemLinks() {
  if (FBarControl != nullptr && !FBarControl->IsDestroyingBar()) FBarControl->AssignItemLinks(nullptr);
  FBarControl = nullptr;
  Clear();
}

TgxBarItemLink* TgxBarItemLinks::AddItem(TgxBarItem* Item) {
  BeginUpdate();
  auto* link = static_cast<TgxBarItemLink*>(Add());
  link->SetItem(Item);
  EndUpdate();
  return link;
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
      FVisible.push_back(link);
    }
  }
}

void TgxBarItemLinks::ClearItemRects() {
  for (Integer i = 0; i < GetCount(); ++i) GetLink(i)->SetItemRect(TRect{});
}

bool TgxBarItemLinks::ContainsControl(const TgxBarItemControl* Control) const {
  if (Control == nullptr) return false;
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetLink(i)->GetControl() == Control) return true;
  return false;
}

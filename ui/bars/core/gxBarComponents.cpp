/*
 * Links bar components, the lists that hold them, groups and background bitmaps to their manager,
 * which is reached through its host interface. A component and a list know each other: the list
 * holds the component, the component keeps the list among its listeners, and whichever goes first
 * unhooks itself from the other. A group keeps its members in such a list and passes enabled and
 * visible values on to them. Member names read while a form loads are parked and become members in
 * Loaded.
 */
#include "gxBarComponents.h"

#include <algorithm>

#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"

// ---------------------------------------------------------------- component

TgxBarComponent::~TgxBarComponent() {
  // Forget touches just the list's entries and does not call back into FChangeListeners, so the
  // listeners can be cleared in one go afterwards.
  for (TgxBarComponentList* list : std::vector<TgxBarComponentList*>(FChangeListeners)) list->Forget(this);
  FChangeListeners.clear();
}

void TgxBarComponent::NotifyChangeListeners(bool AllChanged) {
  if (IsDestroying()) return;
  // Runs over a copy, so a handler that adds or extracts this component does not invalidate the
  // loop.
  for (TgxBarComponentList* list : std::vector<TgxBarComponentList*>(FChangeListeners))
    if (list->OnComponentChanged) list->OnComponentChanged(AllChanged ? nullptr : this, AllChanged);
}

bool TgxBarComponent::CanDeleteInDesigner(bool) {
  IgxBarComponentsHost* host = ComponentsHostOf(GetBarManager());
  return host == nullptr || host->DesignerAllowsDelete(this);
}

bool TgxBarComponent::DeleteFromDesigner(TgxBarComponent*& Reference, bool Force) {
  if (!CanDeleteInDesigner(Force)) return false;
  Reference = nullptr;
  FreeObject(this);
  return true;
}

void TgxBarComponent::AddUniqueComponent(std::vector<TComponent*>& List, TComponent* Component) {
  if (Component != nullptr && std::find(List.begin(), List.end(), Component) == List.end()) List.push_back(Component);
}

void TgxBarComponent::AddOwnerToList(std::vector<TComponent*>& List) { AddUniqueComponent(List, GetOwner()); }

void TgxBarComponent::SetName(const String& NewName) {
  // The base goes first, so that listeners read the new name; if it raises, nobody is told.
  TComponent::SetName(NewName);
  NotifyChangeListeners();
}

// ---------------------------------------------------------------- component list

TgxBarComponentList::~TgxBarComponentList() { Clear(); }

TgxBarComponent* TgxBarComponentList::Get(Integer Index) const {
  ZDB_ASSERT(Index >= 0 && Index < GetCount());
  return FItems[static_cast<size_t>(Index)];
}

Integer TgxBarComponentList::IndexOf(const TgxBarComponent* Component) const {
  const auto at = std::find(FItems.begin(), FItems.end(), Component);
  return at == FItems.end() ? -1 : static_cast<Integer>(at - FItems.begin());
}

void TgxBarComponentList::Add(TgxBarComponent* Component) { Insert(GetCount(), Component); }

// Index equal to the count appends. The same component may be held twice, but the list registers
// as listener once, so a change is still reported once.
void TgxBarComponentList::Insert(Integer Index, TgxBarComponent* Component) {
  ZDB_ASSERT(Component != nullptr && Index >= 0 && Index <= GetCount());
  FItems.insert(FItems.begin() + Index, Component);
  auto& listeners = Component->FChangeListeners;
  if (std::find(listeners.begin(), listeners.end(), this) == listeners.end()) listeners.push_back(this);
}

// Called from the component's destructor: removes each of its entries by pointer value and leaves
// the listeners to the caller.
void TgxBarComponentList::Forget(TgxBarComponent* Component) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), Component), FItems.end());
}

void TgxBarComponentList::Extract(TgxBarComponent* Component) {
  const Integer index = IndexOf(Component);
  if (index >= 0) Delete(index);
}

void TgxBarComponentList::Delete(Integer Index) {
  TgxBarComponent* c = Get(Index);
  FItems.erase(FItems.begin() + Index);
  // A component held twice keeps listening until its last entry goes.
  if (!c->IsDestroying() && IndexOf(c) < 0) {
    auto& listeners = c->FChangeListeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
  }
}

// NewIndex is the final position, counted after the removal: [a, b, c] with Move(0, 2) becomes [b,
// c, a]. Listeners stay as they are.
void TgxBarComponentList::Move(Integer CurIndex, Integer NewIndex) {
  ZDB_ASSERT(CurIndex >= 0 && CurIndex < GetCount() && NewIndex >= 0 && NewIndex < GetCount());
  TgxBarComponent* c = FItems[static_cast<size_t>(CurIndex)];
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, c);
}

// Goes through Delete, from the end, so that each component also drops this list from its
// listeners.
void TgxBarComponentList::Clear() {
  while (GetCount() > 0) Delete(GetCount() - 1);
}

// ---------------------------------------------------------------- object list

Integer TgxObjectList::AddUnique(TObject* AObject) {
  if (AObject == nullptr || IndexOf(AObject) >= 0) return -1;
  return Add(AObject);
}

void TgxObjectList::CopyTo(TObjectList* Target) const {
  Target->Clear();
  Target->SetCapacity(GetCapacity());
  auto* unique = dynamic_cast<TgxObjectList*>(Target);
  for (Integer i = 0; i < GetCount(); ++i)
    if (unique != nullptr)
      unique->AddUnique(Get(i));
    else
      Target->Add(Get(i));
}

// ---------------------------------------------------------------- group


TgxBarGroup::TgxBarGroup(TComponent* AOwner) : TgxBarComponent(AOwner) {}

// The destroying state comes first, which silences NotifyChangeListeners. Clearing the list only
// unhooks the members; they live on.
TgxBarGroup::~TgxBarGroup() {
  IncludeState(csDestroying);
  FItems.Clear();
  if (FBarManager != nullptr) ComponentsHostOf(FBarManager)->RemoveHostGroup(this);
}

// Searches depth first through nested groups. It ends because Add refuses cycles.
bool TgxBarGroup::Contains(const TgxBarGroup* Group) const {
  for (Integer i = 0; i < FItems.GetCount(); ++i) {
    auto* member = dynamic_cast<const TgxBarGroup*>(FItems.Get(i));
    if (member != nullptr && (member == Group || member->Contains(Group))) return true;
  }
  return false;
}

Integer TgxBarGroup::GetIndex() const {
  return FBarManager != nullptr ? ComponentsHostOf(FBarManager)->HostGroupIndex(this) : -1;
}

void TgxBarGroup::SetIndex(Integer Value) {
  if (FBarManager != nullptr) ComponentsHostOf(FBarManager)->MoveHostGroup(GetIndex(), Value);
}

void TgxBarGroup::Add(TgxBarComponent* Component) {
  if (Component == nullptr || FItems.IndexOf(Component) >= 0) return;
  // Tested before anything changes. If A holds B, then B.Add(A) raises, because A already contains
  // B.
  if (auto* group = dynamic_cast<TgxBarGroup*>(Component); group != nullptr && (group == this || group->Contains(this)))
    throw EgxException(GetResourceStringText(&gxSBAR_RECURSIVEGROUPS));
  FItems.Add(Component);
  Component->FreeNotification(this);
}

// The free notification stays registered; if it arrives later, Extract finds no entry and does
// nothing.
void TgxBarGroup::Remove(TgxBarComponent* Component) { FItems.Extract(Component); }

void TgxBarGroup::Notification(TComponent* AComponent, TOperation Operation) {
  TgxBarComponent::Notification(AComponent, Operation);
  if (Operation == opRemove)
    if (auto* c = dynamic_cast<TgxBarComponent*>(AComponent)) FItems.Extract(c);
}

// With Bracket the member changes share one host update, and the scope guard closes it even when
// Action throws.
void TgxBarGroup::ForEachMember(const std::function<void(TgxBarComponent*)>& Action, bool Bracket) {
  IgxBarComponentsHost* host = Bracket ? ComponentsHostOf(FBarManager) : nullptr;
  if (host != nullptr) host->BeginHostUpdate();
  TScopeExit end([host] {
    if (host != nullptr) host->EndHostUpdate();
  });
  for (Integer i = 0; i < FItems.GetCount(); ++i) Action(FItems.Get(i));
}

void TgxBarGroup::SetEnabled(bool Value) {
  // Passed on even when the value is unchanged, since members may have been switched one by one in
  // between.
  FEnabled = Value;
  const bool bracket = !IsLoading() && !IsDestroying() && !BarServicesOf(GetBarManager()).IsQuickCustomizing();
  ForEachMember([Value](TgxBarComponent* c) { c->SetEnabled(Value); }, bracket);
}

void TgxBarGroup::SetVisible(TgxBarItemVisible Value) {
  FVisible = Value;
  ForEachMember([Value](TgxBarComponent* c) { c->SetVisible(Value); }, !IsLoading() && !IsDestroying());
}

void TgxBarGroup::SetBarManager(TgxBarManager* Value) {
  if (FBarManager == Value) return;
  // Leaves the old list while FBarManager still names that manager; the new one is joined after
  // the pointer is set.
  if (FBarManager != nullptr) ComponentsHostOf(FBarManager)->RemoveHostGroup(this);
  FBarManager = Value;
  if (FBarManager != nullptr) ComponentsHostOf(FBarManager)->AddHostGroup(this);
}

TComponent* TgxBarGroup::GetParentComponent() const {
  return FBarManager != nullptr ? ComponentsHostOf(FBarManager)->HostComponent() : nullptr;
}

void TgxBarGroup::SetParentComponent(TComponent* Value) {
  if (TgxBarManager* manager = AsBarManager(Value)) SetBarManager(manager);
}

std::vector<String> TgxBarGroup::WriteItemNames() const {
  // Members are not resolved yet at this point, so a comparison with an ancestor uses the stored
  // names.
  if (IsLoading() && !FPendingNames.empty()) return FPendingNames;
  std::vector<String> names;
  for (Integer i = 0; i < FItems.GetCount(); ++i) names.push_back(FItems.Get(i)->GetName());
  return names;
}

bool TgxBarGroup::ShouldWriteItems(const TgxBarGroup* Ancestor) const {
  return Ancestor == nullptr || Ancestor->WriteItemNames() != WriteItemNames();
}

void TgxBarGroup::ReadItemNames(const std::vector<String>& Names) {
  if (IsLoading()) {
    FPendingNames = Names;
    return;
  }
  FItems.Clear();
  ResolveNames(Names);
}

// Looks the names up in the owner of the manager, or in the group's own owner without one. Unknown
// names and components of other kinds are skipped silently, and the rules of Add apply to the
// rest.
void TgxBarGroup::ResolveNames(const std::vector<String>& Names) {
  TComponent* root = FBarManager != nullptr ? ComponentsHostOf(FBarManager)->HostComponent()->GetOwner() : GetOwner();
  if (root == nullptr) return;
  for (const String& name : Names)
    if (auto* c = dynamic_cast<TgxBarComponent*>(root->FindComponent(name))) Add(c);
}

void TgxBarGroup::Loaded() {
  TgxBarComponent::Loaded();
  std::vector<String> names = std::move(FPendingNames);
  // Emptied before resolving, so that the parked names are used once even if Add raises.
  FPendingNames.clear();
  ResolveNames(names);
}

// ---------------------------------------------------------------- backgrounds

TgxBarBackgrounds::TgxBarBackgrounds(TgxBarManager* ABarManager)
    : FBarManager(ABarManager), FBar(std::make_unique<TBitmap>()), FSubMenu(std::make_unique<TBitmap>()) {
  FBar->OnChange = [this](TObject*) {
    if (FBarManager != nullptr) ComponentsHostOf(FBarManager)->BackgroundsChanged();
  };
}

// The handler captures this, so it is dropped before the bitmap is destroyed.
TgxBarBackgrounds::~TgxBarBackgrounds() { FBar->OnChange = nullptr; }

void TgxBarBackgrounds::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TgxBarBackgrounds*>(Source)) {
    SetBar(other->FBar.get());
    SetSubMenu(other->FSubMenu.get());
    return;
  }
  TPersistent::Assign(Source);
}

// The handler is set aside during the copy, so that one call tells the manager at most once. Null
// over an empty picture tells nothing, null over a picture tells once, and a bitmap tells once
// even if it is empty itself.
void TgxBarBackgrounds::SetBar(TBitmap* Value) {
  const bool wasEmpty = FBar->GetEmpty();
  auto handler = std::move(FBar->OnChange);
  FBar->OnChange = nullptr;
  TBitmap empty;
  FBar->Assign(Value != nullptr ? Value : &empty);
  FBar->OnChange = std::move(handler);
  if ((Value != nullptr || !wasEmpty) && FBarManager != nullptr) ComponentsHostOf(FBarManager)->BackgroundsChanged();
}

void TgxBarBackgrounds::SetSubMenu(TBitmap* Value) {
  TBitmap empty;
  FSubMenu->Assign(Value != nullptr ? Value : &empty);
}

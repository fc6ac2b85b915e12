/*
 * Implements freeing, GUID text, reference counting, assignment and, above all, the component
 * ownership tree. InsertComponent and RemoveComponent change the tree and announce it through
 * Notification, which travels from the owner down. Freeing goes in stages: the subtree is marked
 * as being destroyed, linked components are told, the children go, last one first, and finally the
 * component leaves its owner. Loading is a counted bracket that marks the tree and calls Loaded
 * when the outermost level ends.
 */
#include "platform/rtl/Classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/rtl/RtlHooks.h"
#include "platform/rtl/Strings.h"

String TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  String name = (status == 0 && demangled) ? String(demangled.get()) : String(mangled);
  // The search for "::" starts at the first '<', so qualifiers inside template arguments are not
  // taken for the class's own: "ns::Foo<std::string>" gives "Foo<std::string>". Without a '<', lt
  // is npos and the whole name is searched.
  auto lt = name.find('<');
  auto colon = name.rfind("::", lt);
  if (colon != String::npos) name = name.substr(colon + 2);
  return name;
}

void FreeObject(TObject* Obj) {
  if (Obj == nullptr) return;
  // Must come before delete: once destructors run, virtual calls no longer reach the derived
  // overrides.
  Obj->BeforeDestruction();
  delete Obj;
}

void SetDestroyErrorHook(TDestroyErrorHook hook) { SetRtlHook(&TRtlHooks::DestroyError, std::move(hook)); }

void HandleDestroyError(TObject* Sender) noexcept {
  try {
    // The local copy keeps the function alive while it runs, even if the hook is replaced
    // meanwhile. An exception thrown by the hook itself ends in the handlers below.
    if (const TDestroyErrorHook hook = RtlHook(&TRtlHooks::DestroyError)) {
      hook(Sender);
      return;
    }
    // Rethrows the caller's current exception to get at its message, so this must be called from
    // inside a catch block; with no exception in flight, the rethrow would terminate the program.
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Exception while freeing: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Exception while freeing\n");
  }
}

// ---------------------------------------------------------------- GUIDs

String GUIDToString(const TGUID& Guid) {
  // The text has 38 characters (32 digits, 4 dashes, 2 braces), plus the terminating zero.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Guid.D1, Guid.D2, Guid.D3,
                Guid.D4[0], Guid.D4[1], Guid.D4[2], Guid.D4[3], Guid.D4[4], Guid.D4[5], Guid.D4[6], Guid.D4[7]);
  return buf;
}

TGUID StringToGUID(const String& Text) {
  auto fail = [&]() -> TGUID { throw EConvertError("'" + Text + "' is not a valid GUID value"); };
  if (Text.size() != 38 || Text.front() != '{' || Text.back() != '}') return fail();
  // Reads count hex digits of either case from pos; "1F" gives 1 * 16 + 15 = 31. Callers ask for
  // at most 8 digits, so the value cannot overflow 32 bits.
  auto hex = [&](size_t pos, size_t count) -> uint32_t {
    uint32_t v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
      char c = Text[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else return fail(), 0u;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
  };
  if (Text[9] != '-' || Text[14] != '-' || Text[19] != '-' || Text[24] != '-') return fail();
  TGUID g;
  g.D1 = hex(1, 8);
  g.D2 = static_cast<uint16_t>(hex(10, 4));
  g.D3 = static_cast<uint16_t>(hex(15, 4));
  g.D4[0] = static_cast<uint8_t>(hex(20, 2));
  g.D4[1] = static_cast<uint8_t>(hex(22, 2));
  // The last six bytes have no dashes between them: they start at position 25, and i = 5 reads
  // positions 35 and 36, just before the closing brace.
  for (int i = 0; i < 6; ++i) g.D4[2 + i] = static_cast<uint8_t>(hex(25 + 2 * i, 2));
  return g;
}

// ---------------------------------------------------------------- interfaced objects

HRESULT TInterfacedObject::QueryInterface(const TGUID& IID, void** Obj) {
  // With an empty interface list only IInterface's own IID is answered; a class with more
  // interfaces overrides this and lists them.
  return InterfaceQuery<>(this, IID, Obj);
}

Integer TInterfacedObject::_AddRef() { return ++FRefCount; }

Integer TInterfacedObject::_Release() {
  // The count is kept in a local because the object may be gone by the time it is returned.
  Integer count = --FRefCount;
  if (count == 0) FreeObject(this);
  return count;
}

// ---------------------------------------------------------------- persistent

void TPersistent::Assign(TPersistent* Source) {
  if (Source != nullptr)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

// The error is raised on Dest, so that its class is named as the target and this one as the
// source.
void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  String sourceName = Source != nullptr ? Source->ClassName() : String("nil");
  throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

String TPersistent::GetNamePath() const { return ClassName(); }

HRESULT TInterfacedPersistent::QueryInterface(const TGUID& IID, void** Obj) {
  return InterfaceQuery<>(this, IID, Obj);
}

// A cross-cast by the owner's runtime type; it gives nullptr both without an owner and for an
// owner that has no IInterface.
IInterface* TInterfacedPersistent::OwnerInterface() const { return dynamic_cast<IInterface*>(GetOwner()); }

Integer TInterfacedPersistent::_AddRef() {
  IInterface* owner = OwnerInterface();
  return owner != nullptr ? owner->_AddRef() : -1;
}

Integer TInterfacedPersistent::_Release() {
  IInterface* owner = OwnerInterface();
  return owner != nullptr ? owner->_Release() : -1;
}

// ---------------------------------------------------------------- components

bool IsValidIdent(const String& Ident) {
  if (Ident.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(Ident[0])) return false;
  return std::all_of(Ident.begin() + 1, Ident.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

// The order matters: children are freed while this object can still receive their calls, and the
// owner is told last. Virtual calls on this object now stop at TComponent, so derived classes must
// act earlier, in BeforeDestruction or their own destructors.
TComponent::~TComponent() {
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

// Marks the tree while overrides of Destroying can still be reached; the destructor's own call
// then finds the flag set and returns.
void TComponent::BeforeDestruction() {
  if (!IsDestroying()) Destroying();
}

HRESULT TComponent::QueryInterface(const TGUID& IID, void** Obj) { return InterfaceQuery<>(this, IID, Obj); }

void TComponent::Destroying() {
  if (IsDestroying()) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::RemoveFreeNotifications() {
  // The link is cut before the call, so an override that forgets to call the
  // base Notification cannot make this loop forever.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    other->RemoveNotification(this);
    other->Notification(this, opRemove);
  }
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* instance = FComponents.back();
    // RemoveComponent broadcasts opRemove to this component and the remaining children, which is
    // needed only if someone asked for it; Remove just unlinks. Either way the child's FOwner is
    // null before the delete, so its destructor does not call back here.
    if (instance->FComponentState.Contains(csFreeNotification) ||
        (FComponentState.Contains(csDesigning) && FComponentState.Contains(csInline)))
      RemoveComponent(instance);
    else
      Remove(instance);
    // A child's failure must not leave it or its siblings unfreed, nor escape a destructor.
    try {
      instance->BeforeDestruction();
    } catch (...) {
      HandleDestroyError(instance);
    }
    delete instance;
  }
}

TComponent* TComponent::GetComponent(Integer Index) const {
  if (Index < 0 || Index >= GetComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<size_t>(Index)];
}

Integer TComponent::GetComponentIndex() const {
  if (FOwner == nullptr) return -1;
  auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<Integer>(it - list.begin());
}

void TComponent::SetComponentIndex(Integer Value) {
  if (FOwner == nullptr) return;
  Integer current = GetComponentIndex();
  if (current < 0) return;
  auto& list = FOwner->FComponents;
  Integer count = static_cast<Integer>(list.size());
  if (Value < 0) Value = 0;
  if (Value >= count) Value = count - 1;
  if (Value == current) return;
  list.erase(list.begin() + current);
  // Value is the final position, counted after the removal: moving A from 0 to 2 in A, B, C gives
  // B, C, A.
  list.insert(list.begin() + Value, this);
}

TComponent* TComponent::FindComponent(const String& AName) const {
  // Unnamed components have an empty FName, so an empty search would otherwise match the first of
  // them.
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::SetName(const String& NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + NewName + "' is not a valid component name");
  if (FOwner != nullptr)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  ChangeName(NewName);
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName) {
  // A change of case only, such as "Edit1" to "edit1", skips the search, and an empty name may be
  // shared by many siblings.
  if (AComponent != nullptr && !SameText(CurName, NewName) && !NewName.empty()) {
    TComponent* found = FindComponent(NewName);
    if (found != nullptr && found != AComponent)
      throw EComponentError("A component named " + NewName + " already exists");
  }
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  AComponent->FOwner = nullptr;
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  AComponent->ValidateInsert(this);
  ValidateInsert(AComponent);
  if (AComponent->FOwner != nullptr) AComponent->FOwner->RemoveComponent(AComponent);
  // An empty current name makes the duplicate check run; passing FName twice would look like no
  // change and skip it.
  ValidateRename(AComponent, String(), AComponent->FName);
  Insert(AComponent);
  // The newcomer takes on the design and loading state of its new owner, so an outer EndLoading
  // will also call its Loaded.
  if (IsDesigning()) AComponent->SetDesigning(true);
  if (IsLoading()) AComponent->MarkLoading();
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  ValidateRename(AComponent, AComponent->FName, String());
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent != nullptr) RemoveFreeNotification(AComponent);
  // Walk from the end and re-clamp: a notified component may free others.
  Integer i = GetComponentCount() - 1;
  // For example, if the component at index 4 frees others and only 2 remain, i drops to 3 and is
  // then clamped to 1.
  while (i >= 0) {
    FComponents[static_cast<size_t>(i)]->Notification(AComponent, Operation);
    --i;
    if (i >= GetComponentCount()) i = GetComponentCount() - 1;
  }
}

// Components with different owners, or where this one has none, store each other. The nested call
// does the reverse link and calls back once more; that third call finds the link present, which
// ends the recursion. For siblings only the flag is set, and it makes DestroyComponents broadcast
// the removal.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  if (FOwner == nullptr || AComponent->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
      FFreeNotifies.push_back(AComponent);
      AComponent->FreeNotification(this);
    }
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  if (SetChildren)
    for (TComponent* c : FComponents) c->SetDesigning(Value, true);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::MarkLoading() {
  FComponentState.Include(csLoading);
  for (TComponent* c : FComponents) c->MarkLoading();
}

// Lists a component before its children, which fixes the order of the Loaded calls. Children are
// visited even when their parent is no longer loading.
void TComponent::CollectLoading(std::vector<TComponent*>& List) {
  if (IsLoading()) List.push_back(this);
  for (TComponent* c : FComponents) c->CollectLoading(List);
}

void TComponent::BeginLoading() {
  if (FLoadingCount++ == 0) MarkLoading();
}

void TComponent::EndLoading() {
  // Only the call that brings the count to 0 goes on; a surplus call does nothing.
  if (FLoadingCount == 0 || --FLoadingCount != 0) return;
  std::vector<TComponent*> list;
  CollectLoading(list);
  // A Loaded may free components listed after it: call only those still in the tree.
  for (size_t i = 0; i < list.size(); ++i) {
    std::vector<TComponent*> current;
    CollectLoading(current);
    // list[i] may point to a freed component, so it is only compared, and used after it is found
    // in the fresh list. Components whose loading flag was cleared meanwhile are skipped too.
    if (std::find(current.begin(), current.end(), list[i]) != current.end()) list[i]->Loaded();
  }
}

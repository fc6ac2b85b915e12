/*
 * Resolves each numeric or read-only setting from an assigned value, else from the defaults
 * provider, else from a fixed fallback, and reports changes to the owner. Setters end in
 * SignalChanged, which marks the change as pending while a lock is held or the owner is being
 * destroyed, and otherwise goes on to OwnerChangedHandler. Properties objects enter themselves in
 * a shared live list, which a dying provider walks to clear the pointers to itself. So
 * CreateLivePropertiesList has to run before the first properties object is built, and
 * CreateProperties must build it, because the constructor alone leaves the buttons and assigned
 * flags null.
 */
#include "uiEditProperties.h"

#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "gxCore.h"
#include "uiEditConsts.h"

namespace {
// Holds plain pointers and owns none of the objects. It is null before creation and after freeing,
// so the code here tests it before use.
TList* gLiveProperties = nullptr;
TuiRegisteredClasses* gRegistry = nullptr;
}

TList* GetLivePropertiesList() { return gLiveProperties; }

namespace detail {
void CreateLivePropertiesList() {
  if (gLiveProperties == nullptr) gLiveProperties = new TList();
}
void FreeLivePropertiesList() {
  delete gLiveProperties;
  // Properties objects destroyed after this point see null and skip their removal from the list.
  gLiveProperties = nullptr;
}
void FreeEditPropertiesRegistry() {
  delete gRegistry;
  gRegistry = nullptr;
}
}  // namespace detail

TuiRegisteredClasses* GetEditPropertiesRegistry() {
  if (gRegistry == nullptr) {
    gRegistry = new TuiRegisteredClasses(false);
    gRegistry->SetSorted(true);
  }
  return gRegistry;
}

// ---------------------------------------------------------------- alignment

void TuiEditAlignment::Assign(TPersistent* Source) {
  // The fields are written directly so that the copy sends one notification instead of one per
  // part. The owner and the handler stay those of this object.
  if (auto* source = dynamic_cast<TuiEditAlignment*>(Source)) {
    FVert = source->FVert;
    FHorz = source->FHorz;
    FHorzSet = source->FHorzSet;
    DoChanged();
    return;
  }
  TPersistent::Assign(Source);
}

void TuiEditAlignment::SetHorz(TAlignment Value) {
  // The flag is tested along with the value. On a fresh object FHorz is already taLeftJustify, yet
  // SetHorz(taLeftJustify) still goes through and marks the alignment as chosen.
  if (FHorzSet && FHorz == Value) return;
  FHorzSet = true;
  FHorz = Value;
  DoChanged();
}

void TuiEditAlignment::SetVert(TuiEditVertAlignment Value) {
  if (FVert == Value) return;
  FVert = Value;
  DoChanged();
}

void TuiEditAlignment::ResetHorz() {
  FHorzSet = false;
  DoChanged();
}

// ---------------------------------------------------------------- assigned values

TuiCustomEditProperties* TuiCustomEditPropertiesValues::Properties() const {
  // Gives null when the owner is not a properties object; the flags then change without any
  // report.
  return dynamic_cast<TuiCustomEditProperties*>(FOwningObject);
}

void TuiCustomEditPropertiesValues::SetFlag(bool& Flag, bool Value) {
  if (Flag == Value) return;
  Flag = Value;
  if (auto* properties = Properties()) properties->SignalChanged();
}

void TuiCustomEditPropertiesValues::ClearAll() {
  TuiCustomEditProperties* properties = Properties();
  if (properties != nullptr) properties->LockUpdates();
  // The unlock runs on every way out. Clearing three set flags raises three signals under the
  // lock, and the owner hears of them once.
  TScopeExit unlock([&] {
    if (properties != nullptr) properties->UnlockUpdates(true);
  });
  SetMaxValue(false);
  SetMinValue(false);
  SetReadOnly(false);
}

void TuiCustomEditPropertiesValues::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiCustomEditPropertiesValues*>(Source);
  if (source == nullptr) return TPersistent::Assign(Source);
  TuiCustomEditProperties* properties = Properties();
  if (properties != nullptr) properties->LockUpdates();
  TScopeExit unlock([&] {
    if (properties != nullptr) properties->UnlockUpdates(true);
  });
  SetMaxValue(source->FMaxValue);
  SetMinValue(source->FMinValue);
  SetReadOnly(source->FReadOnly);
}

// ---------------------------------------------------------------- provider

TuiCustomEditDefaultValuesProvider::~TuiCustomEditDefaultValuesProvider() { ReleaseFromProperties(); }

// Clears this provider from the live properties objects that use it, since they hold a bare
// pointer that would otherwise dangle. The destructor calls it too, and there the call resolves to
// this class's version, not to a descendant's override.
void TuiCustomEditDefaultValuesProvider::ReleaseFromProperties() {
  TList* live = GetLivePropertiesList();
  if (live == nullptr) return;
  for (Integer i = 0; i < live->GetCount(); ++i) {
    auto* properties = static_cast<TuiCustomEditProperties*>(live->Get(i));
    if (properties->GetDefaultValuesProvider() == this) properties->ClearDefaultValuesProvider();
  }
}

// ---------------------------------------------------------------- properties

TuiCustomEditProperties::TuiCustomEditProperties(TPersistent* AOwner)
    : TuiInterfacedPersistent(AOwner), FOwningObject(AOwner) {
  // An object built while the list is null is never entered, so ReleaseFromProperties cannot find
  // it to clear its provider.
  if (gLiveProperties != nullptr) gLiveProperties->Add(this);
  FNotificator = std::make_unique<TuiFreeNotificator>(nullptr);
  FNotificator->OnFreeNotification = [this](TComponent* Sender) { HandleFreeNotification(Sender); };
  FAlignment = std::make_unique<TuiEditAlignment>(this);
  FAlignment->OnChangeNotify = [this](TObject* Sender) { ExposedAlignmentChanged(Sender); };
  // The stored alignment gets no change handler here. Code that writes to it calls SignalChanged
  // itself when the owner should know.
  FStoredAlignment = std::make_unique<TuiEditAlignment>(this);
}

TuiCustomEditProperties* CreateProperties(TuiCustomEditPropertiesClass Class, TPersistent* Owner) {
  ZDB_ASSERT(Class->InheritsFrom(TuiCustomEditProperties::StaticClass()));
  auto* properties = static_cast<TuiCustomEditProperties*>(Class->Create(reinterpret_cast<TComponent*>(Owner)));
  // Initialize has to wait until the whole object exists: a virtual call made inside the base
  // constructor would not reach the descendant's overrides.
  properties->Initialize();
  return properties;
}

void TuiCustomEditProperties::Initialize() {
  FAssignedValues.reset(static_cast<TuiCustomEditPropertiesValues*>(
      GetAssignedValuesClass()->Create(reinterpret_cast<TComponent*>(static_cast<TPersistent*>(this)))));
  FEditButtons = std::make_unique<TuiEditButtons>(this, TuiEditButtons::GetButtonClass());
  FEditButtons->OnChange = [this](TObject*) { ButtonsChanged(); };
  FUseLeftAlignmentOnEditing = DefaultUseLeftAlignmentOnEditing();
}

TuiCustomEditProperties::~TuiCustomEditProperties() {
  // The provider is not owned, so only the pointer is dropped.
  FDefaultValuesProvider = nullptr;
  FEditButtons.reset();
  FStoredAlignment.reset();
  FAssignedValues.reset();
  FAlignment.reset();
  FNotificator.reset();
  if (gLiveProperties != nullptr) gLiveProperties->Remove(this);
}

void TuiCustomEditProperties::LockUpdates() {
  // Only the outermost lock clears the mark; an inner one must keep a change already noted by the
  // outer block.
  if (FLockDepth == 0) FChangePending = false;
  ++FLockDepth;
}

void TuiCustomEditProperties::UnlockUpdates(bool Notify) {
  // A surplus unlock is ignored, so the depth never goes below zero.
  if (FLockDepth <= 0) return;
  --FLockDepth;
  // Only the call that brings the depth to 0 decides. With two locks, UnlockUpdates(false)
  // followed by UnlockUpdates(true) still reports a pending change. SignalChanged then checks
  // FChangesLocked and the owner's state once more.
  if (FLockDepth == 0 && Notify && FChangePending) SignalChanged();
}

void TuiCustomEditProperties::SignalChanged() {
  auto* owner = dynamic_cast<TComponent*>(GetOwner());
  if (FChangesLocked || FLockDepth > 0 || (owner != nullptr && owner->IsDestroying())) {
    FChangePending = true;
    return;
  }
  NotifyOwnerChanged();
}

void TuiCustomEditProperties::NotifyOwnerChanged() {
  if (!OwnerChangedHandler) return;
  // A counter rather than a flag, because the handler may change a setting and come back here. The
  // scope exit keeps it balanced if the handler throws.
  ++FNotifyDepth;
  TScopeExit leave([this] { --FNotifyDepth; });
  OwnerChangedHandler(this);
}

void TuiCustomEditProperties::AlignmentChanged() {
  // Takes an edit made through the exposed alignment into the stored one, which GetAlignment reads
  // from.
  FStoredAlignment->Assign(FAlignment.get());
  SignalChanged();
}

void TuiCustomEditProperties::ApplyAlignment(TuiEditAlignment* Value) {
  FStoredAlignment->Assign(Value);
  SignalChanged();
}

TuiEditAlignment* TuiCustomEditProperties::GetAlignment() {
  // The handler is detached while the exposed object is refilled. Otherwise a mere read would
  // signal a change, and the default set below would be written back to the stored alignment as if
  // it had been chosen.
  FAlignment->OnChangeNotify = nullptr;
  TScopeExit reattach([this] {
    FAlignment->OnChangeNotify = [this](TObject* Sender) { ExposedAlignmentChanged(Sender); };
  });
  FAlignment->Assign(FStoredAlignment.get());
  auto* component = [this]() -> TComponent* {
    for (TPersistent* p = GetOwner(); p != nullptr; p = p->GetOwner())
      if (auto* c = dynamic_cast<TComponent*>(p)) return c;
    return nullptr;
  }();
  const bool writing = component != nullptr && component->GetComponentState().Contains(csWriting);
  // An unset horizontal part is filled with the default for readers. While the nearest owning
  // component is being written, a stored alignment keeps it unset: with only taVCenter assigned,
  // FHorzSet stays false and the default is not taken for a chosen value.
  if (!(FStoredAlignment->IsStored() && writing) && !FStoredAlignment->GetHorzSet()) {
    FAlignment->SetHorz(GetDefaultHorzAlignment());
  }
  return FAlignment.get();
}

TAlignment TuiCustomEditProperties::GetDefaultHorzAlignment() {
  if (FDefaultValuesProvider != nullptr) return FDefaultValuesProvider->DefaultAlignment();
  return FStoredAlignment->GetHorz();
}

double TuiCustomEditProperties::GetMaxValue() {
  // With 100 assigned the result is 100; unassigned, a provider that says 50 gives 50; with
  // neither it is 0. A result of 0 therefore does not show whether a maximum was set.
  if (FAssignedValues->GetMaxValue()) return FMaxValue;
  if (FDefaultValuesProvider != nullptr) return FDefaultValuesProvider->DefaultMaxValue();
  return 0;
}

double TuiCustomEditProperties::GetMinValue() {
  if (FAssignedValues->GetMinValue()) return FMinValue;
  if (FDefaultValuesProvider != nullptr) return FDefaultValuesProvider->DefaultMinValue();
  return 0;
}

bool TuiCustomEditProperties::GetReadOnly() {
  if (FAssignedValues->GetReadOnly()) return FReadOnly;
  if (FDefaultValuesProvider != nullptr) return FDefaultValuesProvider->DefaultReadOnly();
  return false;
}

void TuiCustomEditProperties::SetReadOnly(bool Value) {
  // An equal value is skipped only if it was assigned before. Setting false on a fresh object
  // still counts, as it overrides a provider that says true.
  if (FAssignedValues->GetReadOnly() && FReadOnly == Value) return;
  // Raising the flag and the call below both signal; the lock joins them into one report, sent
  // when FReadOnly already holds the new value.
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(true); });
  FAssignedValues->SetReadOnly(true);
  FReadOnly = Value;
  SignalChanged();
}

void TuiCustomEditProperties::SetMaxValue(double Value) {
  if (FAssignedValues->GetMaxValue() && FMaxValue == Value) return;
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(true); });
  FAssignedValues->SetMaxValue(true);
  FMaxValue = Value;
  SignalChanged();
}

void TuiCustomEditProperties::SetMinValue(double Value) {
  if (FAssignedValues->GetMinValue() && FMinValue == Value) return;
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(true); });
  FAssignedValues->SetMinValue(true);
  FMinValue = Value;
  SignalChanged();
}

void TuiCustomEditProperties::GetDefaultValidationText(String& Text) {
  Text = GetResourceStringText(&uiSEditValidateErrorText);
}

bool TuiCustomEditProperties::UsesFieldDisplayFormat(bool IsEditing) {
  const Byte options = GetDisplayFormatOptions();
  if (IsEditing || (options & 1) == 0 || FDefaultValuesProvider == nullptr) return false;
  // Bit 1 of the options turns the question on and bit 2 inverts the argument: options 1 asks
  // HasDisplayFormat(true), options 3 asks HasDisplayFormat(false).
  return FDefaultValuesProvider->HasDisplayFormat((options & 2) == 0);
}

bool TuiCustomEditProperties::CompareDisplayValues(const TVariant& V1, const TVariant& V2) {
  TVariant d1, d2;
  PrepareDisplayValue(V1, d1, false);
  PrepareDisplayValue(V2, d2, false);
  return d1 == d2;
}

TuiCustomEditProperties* TuiCustomEditProperties::CreateCopy() {
  // ClassType keeps the descendant's class. The copy has no owner, and Assign does not copy
  // OwnerChangedHandler, so it reports to nobody until a handler is set.
  TuiCustomEditProperties* copy = CreateProperties(ClassType(), nullptr);
  copy->Assign(this);
  return copy;
}

Word TuiCustomEditProperties::GetCapabilityBits() { return FEditButtons->GetCount() > 0 ? 0x20 : 0; }

void TuiCustomEditProperties::ResetPropertiesToDefaults() {
  FStoredAlignment->ResetHorz();
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(true); });
  // Clearing the flags is enough: the getters ignore the old values left in the fields once their
  // flags are down.
  FAssignedValues->ClearAll();
}

void TuiCustomEditProperties::SetDefaultValuesProvider(IuiEditDefaultValuesProvider* Provider) {
  FDefaultValuesProvider = Provider;
  if (IsOwnedByEdit()) SignalChanged();
}

bool TuiCustomEditProperties::CanEdit() {
  // An explicit false wins over the provider, so editing is allowed even if the provider is
  // read-only or has no data.
  if (FAssignedValues->GetReadOnly() && !FReadOnly) return true;
  if (GetReadOnly()) return false;
  if (FDefaultValuesProvider != nullptr)
    return FDefaultValuesProvider->HasData() && FDefaultValuesProvider->CanEditData();
  return true;
}

bool TuiCustomEditProperties::DisplayFormatAppliesWhileEditing() {
  const Byte options = GetDisplayFormatOptions();
  // Both answers of HasOwnDisplayValueCheck matter: false for true and true for false. The base
  // class answers false to both, so the result is false unless a descendant overrides it.
  return (options & 1) != 0 && !HasOwnDisplayValueCheck(true) && HasOwnDisplayValueCheck(false) &&
         FDefaultValuesProvider != nullptr && FDefaultValuesProvider->HasDisplayFormat((options & 2) == 0);
}

void TuiCustomEditProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiCustomEditProperties*>(Source);
  if (source == nullptr) return TuiInterfacedPersistent::Assign(Source);
  LockUpdates();
  TScopeExit unlock([this] { UnlockUpdates(true); });
  SetAutoSelect(source->FAutoSelect);
  FEditButtons->Assign(source->FEditButtons.get());
  SetButtonsLayout(source->FButtonsLayout);
  BeepOnError = source->BeepOnError;
  ClearKey = source->ClearKey;
  ButtonShortCut = source->ButtonShortCut;
  FUseLeftAlignmentOnEditing = source->FUseLeftAlignmentOnEditing;
  FDefaultValuesProvider = source->FDefaultValuesProvider;
  ApplyAlignment(source->GetAlignment());
  // The flag is lowered first so that a maximum unset in the source ends up unset here. If this
  // object had 10 and the source has none, the getter goes back to the provider or to 0.
  FAssignedValues->SetMaxValue(false);
  if (source->FAssignedValues->GetMaxValue()) SetMaxValue(source->GetMaxValue());
  FAssignedValues->SetMinValue(false);
  if (source->FAssignedValues->GetMinValue()) SetMinValue(source->GetMinValue());
  FAssignedValues->SetReadOnly(false);
  if (source->FAssignedValues->GetReadOnly()) SetReadOnly(source->FReadOnly);
  ImmediatePost = source->ImmediatePost;
  SetTransparent(source->FTransparent);
  AcceptMouseWheel = source->AcceptMouseWheel;
  ValidateOnEnter = source->ValidateOnEnter;
  OnEditButtonClick = source->OnEditButtonClick;
  OnChange = source->OnChange;
  OnEditValueChanged = source->OnEditValueChanged;
  OnValidate = source->OnValidate;
}

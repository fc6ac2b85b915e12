/*
 * Implements the common base of the editors: it keeps a value, shows it through an optional inner
 * edit, validates typed text and posts the result to a data binding or, in place, to a host.
 * Settings come from the editor's own properties or from a repository item, and changes in either
 * lead to HandlePropertiesChange. Leaving the editor runs ValidateValue, which stores the value,
 * and then PostValue if it is standalone. The modified and validated flags, FUserAction and
 * several lock counters steer these paths, so code that changes them for a while must restore them
 * also when an exception leaves.
 */
#include "uiEdit.h"

#include "SystemSeams.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "uiEditConsts.h"
#include "uiEditRepository.h"
#include "uiVariants.h"

bool TuiCustomEditProperties::IsOwnedByEdit() const { return dynamic_cast<TuiCustomEdit*>(FOwningObject) != nullptr; }

// Runs the OnValidate handler of the editor's own properties first and then that of its repository
// item, which sees the value, text and error flag the first one left. With no handler assigned,
// the value and Error stay as passed in.
void TuiCustomEditProperties::ValidateDisplayValue(TVariant& DisplayValue, String& ErrorText, TuiCustomEdit* Edit,
                                                   bool& Error) {
  if (!CanValidate()) return;
  if (ErrorText.empty()) GetDefaultValidationText(ErrorText);
  TuiCustomEditProperties* own = Edit->GetOwnProperties();
  TuiEditRepositoryItem* item = Edit->GetRepositoryItem();
  TuiCustomEditProperties* itemProperties = item != nullptr ? item->GetProperties() : nullptr;
  if (!own->OnValidate && !(itemProperties != nullptr && itemProperties->OnValidate)) return;
  const String before = VarToStr(DisplayValue);
  if (own->OnValidate) own->OnValidate(Edit, DisplayValue, ErrorText, Error);
  if (itemProperties != nullptr && itemProperties->OnValidate)
    itemProperties->OnValidate(Edit, DisplayValue, ErrorText, Error);
  // If the handlers report an error without changing the text, the value becomes the inner edit's
  // current text. A replacement they supplied is kept, and ValidateValue then puts it into the
  // inner edit.
  if (Error && VarToStr(DisplayValue) == before) {
    String text;
    Edit->GetInnerText(text);
    DisplayValue = TVariant(text);
  }
}

// ---------------------------------------------------------------- binding

TuiEditDataBinding::TuiEditDataBinding(TuiCustomEdit* AEdit)
    : FEdit(AEdit), FDefaultValuesProvider(std::make_unique<TuiCustomEditDefaultValuesProvider>(nullptr)) {}

TuiEditDataBinding::~TuiEditDataBinding() = default;

TPersistent* TuiEditDataBinding::GetOwner() const { return FEdit; }

// With a repository item the editor's own properties have no OwnerChangedHandler, so after
// signalling the item's properties under an update lock the editor is told directly.
void TuiEditDataBinding::DefaultValuesChanged() {
  if (FEdit->FRepositoryItem == nullptr) {
    FEdit->FProperties->SignalChanged();
    return;
  }
  TuiCustomEditProperties* properties = FEdit->FRepositoryItem->GetProperties();
  properties->LockUpdates();
  properties->SignalChanged();
  properties->UnlockUpdates(false);
  FEdit->HandlePropertiesChange(properties);
}

TVariant TuiEditDataBinding::GetDisplayValue() {
  String text;
  FEdit->GetInnerText(text);
  return TVariant(text);
}

bool TuiEditDataBinding::GetModified() { return FEdit->FValueModified; }
bool TuiEditDataBinding::IsEditing() { return FEdit->FValueModified; }
TVariant TuiEditDataBinding::GetStoredValue() { return FEdit->GetEditValue(); }
void TuiEditDataBinding::ResetValue() { FEdit->RevertEditValue(); }
void TuiEditDataBinding::PutDisplayValue(const TVariant& Value) { FEdit->PutValueIntoInnerEdit(Value); }

bool TuiEditDataBinding::EnterEditMode() {
  FEdit->SetModified(true);
  return true;
}

bool TuiEditDataBinding::CanLeaveUnposted() { return FEdit->IsDesigning() || !FEdit->FValueModified; }

void TuiEditDataBinding::StoreValueUnfocused() {
  if (FEdit->Focused()) FEdit->SetModified(true);
}

void TuiEditDataBinding::RefreshDisplayValue() { FEdit->UpdateDisplayFromValue(); }

// ---------------------------------------------------------------- editor

TuiCustomEdit::TuiCustomEdit(TComponent* AOwner, bool AInPlace, TuiCustomEditPropertiesClass APropertiesClass)
    : TuiContainer(AOwner),
      FInPlace(AInPlace),
      FPropertiesClass(APropertiesClass != nullptr ? APropertiesClass : GetPropertiesClass()) {
  ZDB_ASSERT(FPropertiesClass->InheritsFrom(GetPropertiesClass()));
  FChangeEvents = std::make_unique<TuiEditChangeEventsCatcher>(this);
  FProperties.reset(CreateProperties(FPropertiesClass, this));
  // The editor's styles and view info are those its properties name.
  RebuildCompanions();
  SetTabStop(true);
  // Copies painted for data-aware grids replicate the editor and its parts.
  FControlStyle.Include(csReplicatable);
  for (TControl* child : Controls()) child->SetControlStyle(child->GetControlStyle() + csReplicatable);
  FDataBinding = std::make_unique<TuiEditDataBinding>(this);
  FAutoSize = !FInPlace;
  FProperties->OwnerChangedHandler = [this](TObject*) { HandlePropertiesChange(FProperties.get()); };
  FDblClickTimer = std::make_unique<TuiTimer>(nullptr);
  FDblClickTimer->SetEnabled(false);
  FDblClickTimer->SetInterval(GetDoubleClickTime());
  // One-shot: the first tick turns the timer off, so being enabled means that it was started
  // within about one double-click time.
  FDblClickTimer->SetOnTimer([this](TObject*) { FDblClickTimer->SetEnabled(false); });
  // In place the host's keys are the editor's; Tab too while it has no
  // inner edit to pass it to (InstallInnerEdit takes it back).
  if (FInPlace) SetWantedKeys(GetWantedKeys() + ckAll + ckArrows + ckTab);
  // The provider belongs to the binding, so the binding must exist by now, and the destructor
  // clears this link before destroying it.
  if (!FInPlace) FProperties->SetDefaultValuesProvider(FDataBinding->GetProvider());
  FFirstParentPending = true;
}

// Where there is no inner edit class, FInnerEdit stays null and Tab stays among the wanted keys.
// SetupInnerEdit gives the control its parent before SetInnerControl receives it.
void TuiCustomEdit::InstallInnerEdit() {
  FInnerEdit = CreateInnerEdit();
  if (FInnerEdit == nullptr) return;
  SetupInnerEdit();
  SetInnerControl(FInnerEdit->GetControl());
  FInnerEdit->GetControl()->SetControlStyle(FInnerEdit->GetControl()->GetControlStyle() + csReplicatable);
  if (FInPlace) SetWantedKeys(GetWantedKeys() - ckTab);
}

IuiCustomInnerEdit* TuiCustomEdit::CreateInnerEdit() {
  TuiInnerEditClass innerClass = GetInnerEditClass();
  return innerClass != nullptr ? innerClass(this) : nullptr;
}

void TuiCustomEdit::SetupInnerEdit() {
  TWinControl* control = FInnerEdit->GetControl();
  control->SetParent(this);
  // Subscribed only where the inner edit reports changes itself; for other properties SetValueCore
  // may call FireChange, so one change is not reported twice.
  if (EffectiveProperties()->InnerEditFiresChange()) FInnerEdit->SetOnChange([this](TObject*) { HandleValueChanged(); });
  control->SetParentShowHint(false);
}

void TuiCustomEdit::ApplyReadOnlyToInner() {
  if (LacksInnerEdit() || FInnerEdit == nullptr) return;
  FInnerEdit->SetReadOnly(IsReadOnlyEffective());
}

void TuiCustomEdit::AttachEditHandler() {
  FProperties->OwnerChangedHandler = [this](TObject*) { HandlePropertiesChange(FProperties.get()); };
}

// Detaches the handler so that properties read one by one do not trigger HandlePropertiesChange on
// a half-read editor. Loaded attaches it again unless a repository item is set.
void TuiCustomEdit::ReadState(const std::function<void()>& ReadBody) {
  FProperties->OwnerChangedHandler = nullptr;
  if (ReadBody) ReadBody();
}

// Records the point the alignment refers to. With Left 10 and Width 25, centring gives 10 + 12 + 1
// = 23, the odd pixel rounding up, and the other case gives 10 + 25 = 35. During loading the
// anchors read from the stream are left alone.
void TuiCustomEdit::UpdateAutoSizeAnchors() {
  if (IsLoading() || GetComponentState().Contains(csReading)) return;
  const TAlignment horz = EffectiveProperties()->GetAlignment()->GetHorz();
  const TuiEditVertAlignment vert = EffectiveProperties()->GetAlignment()->GetVert();
  if (HasHorzAnchor())
    FAnchorX = horz == taCenter ? GetLeft() + GetWidth() / 2 + GetWidth() % 2 : GetLeft() + GetWidth();
  if (HasVertAnchor())
    FAnchorY = vert == taVCenter ? GetTop() + GetHeight() / 2 + GetHeight() % 2 : GetTop() + GetHeight();
}

// Width is left out only when autosizing is active, fits the width and does not keep it. A name
// not handled here counts as not stored.
bool TuiCustomEdit::IsExtraPropertyStored(const String& Name) {
  if (Name == "Height") return !IsAutoSizeActive();
  if (Name == "Width") return !(IsAutoSizeActive() && AutoSizeFitsWidth() && !AutoSizeKeepsWidth());
  if (Name == "AnchorX") return HasHorzAnchor();
  if (Name == "AnchorY") return HasVertAnchor();
  return false;
}

Integer TuiCustomEdit::WriteExtraProperty(const String& Name) {
  if (Name == "Height") return GetHeight();
  if (Name == "Width") return GetWidth();
  // Recomputed first, so the anchor written matches the current bounds.
  UpdateAutoSizeAnchors();
  if (Name == "AnchorX") return FAnchorX;
  ZDB_ASSERT(Name == "AnchorY");
  return FAnchorY;
}

void TuiCustomEdit::ReadExtraProperty(const String& Name, Integer Value) {
  if (Name == "Height") {
    SetHeight(Value);
  } else if (Name == "Width") {
    SetWidth(Value);
  } else {
    if (Name == "AnchorX")
      FAnchorX = Value;
    else if (Name == "AnchorY")
      FAnchorY = Value;
    else
      return;
    AdjustInnerControlPosition();
  }
}

TuiCustomEditData::TuiCustomEditData(TuiCustomEdit* AEdit)
    : FEdit(AEdit), FNotificator(std::make_unique<TuiFreeNotificator>(nullptr)) {
  // Either side may go first. If the editor does, the pointer is cleared here and the destructor
  // below then has nothing to undo.
  FNotificator->OnFreeNotification = [this](TComponent* Component) {
    if (Component == FEdit) FEdit = nullptr;
  };
  FNotificator->AddSender(FEdit);
}

TuiCustomEditData::~TuiCustomEditData() {
  if (FEdit != nullptr) {
    FEdit->ForgetEditData(this);
    FNotificator->RemoveSender(FEdit);
  }
}

TuiCustomEdit::~TuiCustomEdit() {
  // Comes first so that the IsDestroying checks in the event and focus methods hold back handlers
  // while the parts go.
  Destroying();
  FDblClickTimer.reset();
  FInnerEdit = nullptr;  // the control is a child and goes with the editor
  if (FRepositoryItem != nullptr) FRepositoryItem->RemoveListener(this);
  FProperties->OwnerChangedHandler = nullptr;
  if (!FInPlace) FProperties->SetDefaultValuesProvider(nullptr);
  FDataBinding.reset();
  FProperties.reset();
  FChangeEvents.reset();
}

// Sets this editor's provider on each call, because a repository item's properties can serve
// several editors and may still carry another one's. A caller that keeps the pointer must expect
// the provider to change when another editor asks.
TuiCustomEditProperties* TuiCustomEdit::EffectiveProperties() {
  if (FRepositoryItem == nullptr) return FProperties.get();
  TuiCustomEditProperties* properties = FRepositoryItem->GetProperties();
  properties->SetDefaultValuesProvider(FDataBinding->GetProvider());
  return properties;
}

// Null is accepted, as it detaches the current item. Another item needs properties of the editor's
// class or a descendant, which the unchecked casts to concrete properties types depend on.
bool TuiCustomEdit::IsRepositoryItemAcceptable(TuiEditRepositoryItem* Item) {
  return Item == nullptr || Item->GetEditPropertiesClass()->InheritsFrom(PropertiesClass());
}

void TuiCustomEdit::SetRepositoryItem(TuiEditRepositoryItem* Value) {
  if (Value == FRepositoryItem) return;
  // Checked before anything is changed, so a refused item leaves the current one attached.
  if (!IsRepositoryItemAcceptable(Value)) throw EuiEditError(GetResourceStringText(&uiSEditInvalidRepositoryItem));
  BeforeRepositoryItemChange();
  if (FRepositoryItem != nullptr) {
    FRepositoryItem->RemoveListener(this);
    FRepositoryItem->RemoveFreeNotification(this);
  }
  FRepositoryItem = Value;
  if (FRepositoryItem != nullptr) {
    FRepositoryItem->AddListener(this);
    FRepositoryItem->FreeNotification(this);
    // While an item is attached, the editor's own properties carry neither provider nor handler.
    // The branch below gives both back, except that during loading the handler waits for Loaded.
    FProperties->SetDefaultValuesProvider(nullptr);
    if (!IsLoading() && !IsDestroying()) HandlePropertiesChange(FRepositoryItem->GetProperties());
    FProperties->OwnerChangedHandler = nullptr;
  } else {
    if (!IsLoading() && !IsDestroying())
      FProperties->OwnerChangedHandler = [this](TObject*) { HandlePropertiesChange(FProperties.get()); };
    FProperties->SetDefaultValuesProvider(FDataBinding->GetProvider());
  }
  AfterRepositoryItemChange();
}

void TuiCustomEdit::ItemRemoved(TuiEditRepositoryItem* Sender) {
  if (FRepositoryItem == Sender) {
    FRepositoryItem->RemoveFreeNotification(this);
    FRepositoryItem = nullptr;
    FProperties->OwnerChangedHandler = [this](TObject*) { HandlePropertiesChange(FProperties.get()); };
  }
}

void TuiCustomEdit::ItemPropertiesChanged(TuiEditRepositoryItem* Sender) {
  if (!IsLoading() && !IsDestroying()) HandlePropertiesChange(Sender->GetProperties());
}

void TuiCustomEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TuiContainer::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent != nullptr && AComponent == FRepositoryItem) SetRepositoryItem(nullptr);
}

bool TuiCustomEdit::IsReadOnlyEffective() { return EffectiveProperties()->GetReadOnly() || FDataBinding->IsReadOnly(); }

Integer TuiCustomEdit::GetColorState() {
  if (IsReadOnlyEffective() && GetEnabled()) return 3;
  return TuiContainer::GetColorState();
}

// Drops the validated mark so that the next ValidateValue applies the new rules, and takes the
// modified flag from a pending edit if the editor has become read-only. Transparency is switched
// on here but not off.
void TuiCustomEdit::HandlePropertiesChange(TuiCustomEditProperties* AProperties) {
  FValueValidated = false;
  ApplyReadOnlyToInner();
  if (FValueModified && IsReadOnlyEffective()) SetModified(false);
  if (AProperties->GetTransparent()) SetTransparent(true);
  UpdateAutoSizeAnchors();
  UpdateMouseState(false);
}

// ---------------------------------------------------------------- flags and change events

void TuiCustomEdit::SetModified(bool Value) {
  FValueModified = Value;
  if (Value) {
    FValueValidated = false;
    FChangedSinceEnter = true;
  }
}

// The other way round from SetModified: clearing also clears FValueModified, but setting leaves
// that flag alone, which RevertEditValue relies on.
void TuiCustomEdit::SetModifiedSinceEnter(bool Value) {
  FChangedSinceEnter = Value;
  if (!Value) FValueModified = false;
}

void TuiCustomEdit::SaveModifiedState() { FModifiedStack.emplace_back(FChangedSinceEnter, FValueModified); }

// Saves may nest, as when HandleExit saves and ValidateValue then reaches AssignEditValue, so the
// latest pair is taken first. The assertion catches a restore without a save.
void TuiCustomEdit::RestoreModifiedState() {
  ZDB_ASSERT(!FModifiedStack.empty());
  std::tie(FChangedSinceEnter, FValueModified) = FModifiedStack.back();
  FModifiedStack.pop_back();
}

void TuiCustomEdit::FlagModifiedAndClick() {
  SetModified(true);
  if (FClickLockDepth <= 0) Click();
}

// Counts nested locks and delivers held events at the last release. With two locks taken and
// OnChange due three times, the first release does nothing and the second makes one call. The Fire
// argument of the last release decides; with false the held events are dropped. A release without
// a lock is ignored.
void TuiCustomEdit::SetChangeEventsLock(bool Lock, bool Fire) {
  TuiEditChangeEventsCatcher& c = *FChangeEvents;
  if (Lock) {
    if (c.LockCount == 0) c.ChangePending = c.EditValueChangedPending = false;
    ++c.LockCount;
    return;
  }
  if (c.LockCount <= 0) return;
  --c.LockCount;
  if (c.LockCount > 0 || !Fire || IsLoading() || IsDestroying()) return;
  auto hasHandler = [this](TNotifyEvent TuiCustomEditProperties::*Event) {
    return bool(FProperties.get()->*Event) ||
           (FRepositoryItem != nullptr && bool(FRepositoryItem->GetProperties()->*Event));
  };
  if (c.ChangePending && hasHandler(&TuiCustomEditProperties::OnChange)) CallChangeHandlers();
  if (c.EditValueChangedPending && hasHandler(&TuiCustomEditProperties::OnEditValueChanged))
    CallEditValueChangedHandlers();
}

namespace {
// Runs the handlers of an in-place editor with both flags on, as the host
// reads them to tell a user change.
template <typename F>
void RunWithFlagsForced(bool InPlace, bool& Modified, bool& SinceEnter, F Handlers) {
  // A standalone editor shows its handlers the real flags. In place both read true during the call
  // and are put back afterwards, even after an exception, so a change a handler makes to them is
  // lost.
  if (!InPlace) return Handlers();
  const bool savedModified = Modified, savedSinceEnter = SinceEnter;
  TScopeExit restore([&] {
    Modified = savedModified;
    SinceEnter = savedSinceEnter;
  });
  Modified = SinceEnter = true;
  Handlers();
}
}  // namespace

void TuiCustomEdit::FireChange() {
  if (IsLoading() || IsDestroying()) return;
  TuiCustomEditProperties* effective = EffectiveProperties();
  if (FProperties->OnChange || (FRepositoryItem != nullptr && effective->OnChange)) {
    if (FChangeEvents->IsLocked())
      FChangeEvents->ChangePending = true;
    else
      RunWithFlagsForced(FInPlace, FValueModified, FChangedSinceEnter, [this] { CallChangeHandlers(); });
  }
  // SetValueCore raises OnEditValueChanged just for properties that track value changes; for
  // others whose inner edit is silent it goes along with OnChange.
  if (!effective->InnerEditFiresChange() && !effective->TracksEditValueChanges()) FireEditValueChanged();
}

void TuiCustomEdit::FireEditValueChanged() {
  if (IsLoading() || IsDestroying()) return;
  TuiCustomEditProperties* effective = EffectiveProperties();
  if (!FProperties->OnEditValueChanged && !(FRepositoryItem != nullptr && effective->OnEditValueChanged)) return;
  if (FChangeEvents->IsLocked())
    FChangeEvents->EditValueChangedPending = true;
  else
    RunWithFlagsForced(FInPlace, FValueModified, FChangedSinceEnter, [this] { CallEditValueChangedHandlers(); });
}

// The editor's own handler runs first. The item is looked up again after it, since that handler
// may have replaced or removed the item.
void TuiCustomEdit::CallChangeHandlers() {
  if (FProperties->OnChange) FProperties->OnChange(this);
  if (FRepositoryItem != nullptr && FRepositoryItem->GetProperties()->OnChange)
    FRepositoryItem->GetProperties()->OnChange(this);
}

void TuiCustomEdit::CallEditValueChangedHandlers() {
  if (FProperties->OnEditValueChanged) FProperties->OnEditValueChanged(this);
  if (FRepositoryItem != nullptr && FRepositoryItem->GetProperties()->OnEditValueChanged)
    FRepositoryItem->GetProperties()->OnEditValueChanged(this);
}

void TuiCustomEdit::HandleValueChanged() {
  if (Focused())
    SetModified(true);
  else if (!EffectiveProperties()->IsNotifying())
    FDataBinding->StoreValueUnfocused();
  FireChange();
}

// ---------------------------------------------------------------- value

void TuiCustomEdit::SetValueCore(const TVariant& Value, bool FromUser) {
  if (FUserAction && !DoEditing()) return;
  bool changed = false;
  TuiCustomEditProperties* effective = EffectiveProperties();
  if (effective->TracksEditValueChanges()) {
    // Values are compared when both are numeric or share a type; otherwise a difference is
    // assumed. Integer 5 over double 5.0 is left to SameVariants, whereas a number over a null
    // counts as changed at once.
    const bool comparable =
        (Value.IsNumeric() && FEditValue.IsNumeric()) || Value.VarType() == FEditValue.VarType();
    changed = !(comparable && SameVariants(Value, FEditValue));
  }
  FEditValue = Value;
  UpdateDisplayFromValue();
  if (FUserAction)
    SetModified(true);
  else
    SetModifiedSinceEnter(false);
  if (changed) {
    FireEditValueChanged();
    if (!effective->InnerEditFiresChange()) FireChange();
  }
}

void TuiCustomEdit::SetEditValueFromInner(const TVariant& Value) {
  // Writes that arrive while DoEditing holds its lock are ignored, which keeps them from
  // re-entering it.
  if (FEditingLockDepth > 0) return;
  AdjustClickLock(true);
  TScopeExit unlock([this] { AdjustClickLock(false); });
  if (!FUserAction || DoEditing()) SetValueCore(Value, true);
}

void TuiCustomEdit::SetEditValueByUser(const TVariant& Value) {
  if (FEditingLockDepth > 0) return;
  if (!FUserAction || DoEditing()) SetValueCore(Value, true);
}

void TuiCustomEdit::ClearEditValue() {
  TVariant empty;
  InitEmptyValue(empty);
  SetEditValueFromInner(empty);
}


// The flags are put back whatever StoreEditValue does to them, so after ValidateValue stores the
// value the edit still counts as modified and can be posted.
void TuiCustomEdit::AssignEditValue(const TVariant& Value) {
  SaveModifiedState();
  TScopeExit restore([this] { RestoreModifiedState(); });
  StoreEditValue(Value);
}

// Decides whether a change may start. An edit already under way is allowed at once, so OnEditing
// is asked while the value is still unmodified and not again for later keystrokes.
bool TuiCustomEdit::DoEditing() {
  if (!IsTextEditable()) return false;
  if (FDataBinding->IsEditing()) return true;
  if (!CanModifyValue()) return false;
  FEditingQueryActive = true;
  TScopeExit leave([this] { FEditingQueryActive = false; });
  bool canEdit = true;
  // In place the answer of OnEditing is final and the binding is not asked. The lock discards
  // values the handler sets through the user and inner-edit setters.
  if (FInPlace) {
    ++FEditingLockDepth;
    TScopeExit unlock([this] { --FEditingLockDepth; });
    if (OnEditing) OnEditing(this, canEdit);
    return canEdit;
  }
  const bool wasModified = FDataBinding->GetModified();
  if (OnEditing) OnEditing(this, canEdit);
  if (!canEdit) return false;
  if (wasModified) {
    FDataBinding->StoreValueUnfocused();
    return true;
  }
  ++FEditingLockDepth;
  TScopeExit unlock([this] { --FEditingLockDepth; });
  return FDataBinding->EnterEditMode();
}

// In place the properties decide. Standalone, an explicitly assigned ReadOnly overrides the
// provider both ways: assigned false, it allows editing even where the provider would refuse.
// Unassigned, the provider must have data and permit editing.
bool TuiCustomEdit::CanModifyValue() {
  if (FInPlace) return EffectiveProperties()->CanEdit();
  TuiCustomEditProperties* effective = EffectiveProperties();
  if (effective->GetAssignedValues()->GetReadOnly()) return !effective->GetReadOnly();
  IuiEditDefaultValuesProvider* provider = FDataBinding->GetProvider();
  return provider->HasData() && provider->CanEditData();
}

// Turns the typed text into the stored value. An unmodified or already validated value passes at
// once, so handlers do not run twice for the same text. On error it returns false or, with
// RaiseOnError, goes through HandleValidationError.
bool TuiCustomEdit::ValidateValue(bool RaiseOnError) {
  if (!FValueModified || FValueValidated) return true;
  FValidating = true;
  TScopeExit leave([this] { FValidating = false; });
  String text;
  GetInnerText(text);
  TVariant displayValue(text);
  String errorText;
  bool error = false;
  ValidateDisplayValue(displayValue, errorText, error);
  if (error) {
    // The handler's text goes into the editor also when the error leaves.
    TScopeExit showHandlerText([&] {
      String inner;
      GetInnerText(inner);
      if (VarToStr(displayValue) != inner) {
        PutValueIntoInnerEdit(displayValue);
        if (GetVisible()) {
          SelectAllText();
          if (!CanSelectAll()) UpdateDisplayedText();
        }
      }
    });
    if (RaiseOnError) HandleValidationError(errorText, true);
    return false;
  }
  // A refused change is not stored, yet it is no validation error, so the caller may go on.
  // DoExit, DeactivateInplace and a validating PostValue clear FUserAction beforehand and so skip
  // this query.
  if (FUserAction && !DoEditing()) return true;
  AssignEditValue(displayValue);
  if (!FInPlace && !Focused()) SetModified(false);
  FValueValidated = true;
  return true;
}

void TuiCustomEdit::ValidateDisplayValue(TVariant& Value, String& ErrorText, bool& Error) {
  TuiCustomEditProperties* effective = EffectiveProperties();
  if (effective->CanValidate()) effective->ValidateDisplayValue(Value, ErrorText, this, Error);
}

// Brings the focus back to the rejected text, then reports the error. An editor that cannot take
// the focus is marked validated instead, so the next ValidateValue does not stop on the same text
// again.
void TuiCustomEdit::HandleValidationError(const String& ErrorText, bool AbortWhenEmpty) {
  if (!CanFocus()) {
    FValueValidated = true;
  } else if (GetVisible() && !Focused()) {
    // Without this, retaking the focus would run HandleEnter, which redraws from the stored value
    // and would replace what was typed.
    FSuppressFocusEvents = true;
    TScopeExit restore([this] { FSuppressFocusEvents = false; });
    SetFocus();
    SelectAllText();
  }
  if (EffectiveProperties()->BeepOnError) SystemBeep(0);
  if (!ErrorText.empty()) throw EuiEditValidationError(ErrorText);
  // PostValue passes false, so that control comes back to it and it can rethrow the original
  // exception.
  if (AbortWhenEmpty) Abort();
}

bool TuiCustomEdit::CanPostImmediately() { return !IsDesigning() && FDataBinding->IsEditing(); }

void TuiCustomEdit::PostValue(bool Validate) {
  if (Validate) {
    const bool savedUserAction = FUserAction;
    FUserAction = false;
    TScopeExit restore([&] { FUserAction = savedUserAction; });
    if (!ValidateValue(true)) return;
  }
  try {
    BeginValidation();
    // Runs as an exception unwinds, so validation has ended before the catch block moves the
    // focus.
    TScopeExit end([this] { EndValidation(); });
    if (FInPlace) {
      if (OnPostEditValue) OnPostEditValue(this);
      // Reached only if the host's handler did not throw; otherwise the flags stay set and the
      // change remains pending.
      SetModifiedSinceEnter(false);
    } else if (FDataBinding->IsEditing()) {
      FDataBinding->StoreValue(GetEditValue());
    }
  } catch (...) {
    // A host's cell shows its own errors; a standalone editor takes the focus
    // back and passes the error on.
    if (FInPlace) return;
    HandleValidationError(String(), false);
    throw;
  }
}

// Puts back the value of the data binding or, when unbound, the one HandleEnter saved. Events are
// held until the value, the selection and a possible post are done, so handlers meet the final
// state. Without a pending change, or when the properties keep no value for it, nothing happens.
void TuiCustomEdit::RevertEditValue() {
  TuiCustomEditProperties* effective = EffectiveProperties();
  if (!FValueModified || !effective->KeepsValueForRevert()) return;
  SetChangeEventsLock(true);
  TScopeExit unlock([this] { SetChangeEventsLock(false, true); });
  FValueModified = false;
  const TVariant value =
      FDataBinding->GetProvider()->IsDataBound() ? FDataBinding->GetStoredValue() : FSavedValue;
  SetEditValueByUser(value);
  SetModifiedSinceEnter(true);
  SelectAllText();
  if (effective->ImmediatePost && CanPostImmediately()) PostValue(false);
}

// FUserAction is cleared first, so ValidateValue stores the text without asking OnEditing again.
// The redraw from the stored value then shows it as accepted.
bool TuiCustomEdit::DeactivateInplace() {
  FUserAction = false;
  const bool result = ValidateValue(true);
  if (result) {
    UpdateDisplayFromValue();
    FValueValidated = true;
  }
  return result;
}

void TuiCustomEdit::DoButtonClick(Integer Index) {
  if (FProperties->OnEditButtonClick) FProperties->OnEditButtonClick(this, Index);
  if (FRepositoryItem != nullptr && FRepositoryItem->GetProperties()->OnEditButtonClick)
    FRepositoryItem->GetProperties()->OnEditButtonClick(this, Index);
}

// The container gets the action first, and the binding is tried when the container declines it.
bool TuiCustomEdit::ExecuteAction(TBasicAction* Action) {
  return TuiContainer::ExecuteAction(Action) || FDataBinding->ExecuteAction(Action);
}

bool TuiCustomEdit::UpdateAction(TBasicAction* Action) {
  return TuiContainer::UpdateAction(Action) || FDataBinding->UpdateAction(Action);
}

// ---------------------------------------------------------------- focus

void TuiCustomEdit::DoEnter() {
  if (IsDestroying()) return;
  if (!FSuppressFocusEvents) HandleEnter();
  UpdateMouseState(false);
}

// Entering is not a change. The base handler and the redraws may touch the flags, so they are
// saved and restored around them, and FValueModified is then cleared to start the visit
// unmodified.
void TuiCustomEdit::HandleEnter() {
  SaveModifiedState();
  {
    TScopeExit restore([this] {
      RestoreModifiedState();
      FValueModified = false;
    });
    TuiContainer::DoEnter();
    FDataBinding->RefreshDisplayValue();
    // Read after RefreshDisplayValue, so that a binding which reloads the value does so before it
    // is saved for RevertEditValue.
    if (EffectiveProperties()->KeepsValueForRevert()) FSavedValue = GetEditValue();
    UpdateDisplayFromValue();
  }
}

void TuiCustomEdit::DoExit() {
  const bool savedUserAction = FUserAction;
  FUserAction = false;
  TScopeExit restore([&] { FUserAction = savedUserAction; });
  HandleExit(true);
}

// Validates, posts and redraws, with change events held until posting is done. Calls made while
// HandleValidationError moves the focus are ignored through FSuppressFocusEvents.
void TuiCustomEdit::HandleExit(bool CallInherited) {
  if (IsDestroying() || FSuppressFocusEvents) return;
  SaveModifiedState();
  SetChangeEventsLock(true);
  {
    // A failed validation leaves with the held events delivered and the
    // flags as they were.
    TScopeExit unwind([this] {
      SetChangeEventsLock(false, true);
      RestoreModifiedState();
    });
    if (ValidateValue(true) && !FInPlace && CanPostImmediately()) PostValue(false);
    // The normal path does both steps itself below, with the redraw between them, so that flag
    // changes made by redrawing are undone as well.
    unwind.Dismiss();
  }
  SetChangeEventsLock(false, true);
  FDataBinding->RefreshDisplayValue();
  UpdateDisplayedText();
  UpdateMouseState(false);
  RestoreModifiedState();
  if (CallInherited) TuiContainer::DoExit();
  // Clears FValueModified alone; FChangedSinceEnter still tells whether the visit changed
  // something.
  SetModified(false);
}

void TuiCustomEdit::HandleFocusChange() {
  UpdateDisplayedText();
  TCustomForm* form = GetParentForm(this);
  // A modal form that is already hidden with a result other than cancel is closing on acceptance,
  // so pending text is validated now. Errors are returned and not raised, as the form is on its
  // way out.
  if (form != nullptr && !form->GetVisible() && form->GetFormState().Contains(fsModal) && form->GetModalResult() != 0 &&
      form->GetModalResult() != mrCancel)
    ValidateValue(false);
}

void TuiCustomEdit::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Invalidate();
}

void TuiCustomEdit::FocusChanged() {
  if (IsDestroying() || FSuppressFocusEvents) return;
  const bool state = Focused();
  // Repeated notifications with the same state stop here, so HandleFocusChange runs once for each
  // real gain or loss.
  if (state == FLastFocusState) return;
  FLastFocusState = state;
  TuiContainer::FocusChanged();
  HandleFocusChange();
}

void TuiCustomEdit::SetParent(TWinControl* AParent) {
  // Done once, for the first parent that is not null, and before the base class takes it; later
  // moves skip it.
  if (AParent != nullptr && FFirstParentPending) {
    FFirstParentPending = false;
    FDataBinding->BindingChanged();
    HandlePropertiesChange(FProperties.get());
    FDataBinding->RefreshDisplayValue();
  }
  TuiContainer::SetParent(AParent);
}

void TuiCustomEdit::SetName(const String& NewName) {
  TuiContainer::SetName(NewName);
  FDataBinding->BindingChanged();
}

void TuiCustomEdit::Loaded() {
  FAnchorsPending = true;
  TuiContainer::Loaded();
  SetChangeEventsLock(true);
  AdjustClickLock(true);
  // Released without firing, because taking over the streamed state is not a change to report.
  TScopeExit unlock([this] {
    AdjustClickLock(false);
    SetChangeEventsLock(false, false);
  });
  FDataBinding->BindingChanged();
  UpdateMouseState(false);
  // Makes up for ReadState, which detached the handler. With a repository item it stays off, as
  // the item notifies through ItemPropertiesChanged.
  if (FRepositoryItem == nullptr)
    FProperties->OwnerChangedHandler = [this](TObject*) { HandlePropertiesChange(FProperties.get()); };
  HandlePropertiesChange(EffectiveProperties());
  HandleStyleChange(Style());
}

bool TuiCustomEdit::IsPaintingCopy() {
  return FDataBinding->GetProvider()->IsDataBound() && GetControlState().Contains(csPaintCopy);
}

// Without a provider there is no field to restrict input, so the character passes. AcceptsAnyChar
// overrides a field that rejects it.
bool TuiCustomEdit::IsCharAllowedByField(char Ch) {
  IuiEditDefaultValuesProvider* provider = EffectiveProperties()->GetDefaultValuesProvider();
  return provider == nullptr || provider->IsValidChar(Ch) || provider->AcceptsAnyChar();
}

// Also true when the form's active control is the editor or a direct child such as the inner edit,
// even without the focus. Deeper descendants do not count.
bool TuiCustomEdit::HasFocusOrIsActive() {
  if (Focused()) return true;
  TCustomForm* form = GetParentForm(this);
  if (form == nullptr || form->GetActiveControl() == nullptr) return false;
  TWinControl* active = form->GetActiveControl();
  return active == this || active->GetParent() == this;
}

// Stops at the first default button, so a second one marked default is not reached.
void TuiCustomEdit::ClickDefaultButton() {
  TuiEditButtons* buttons = EffectiveProperties()->GetButtons();
  for (Integer i = 0; i < buttons->GetCount(); ++i)
    if (buttons->GetButton(i)->GetDefault()) return DoButtonClick(i);
}

// Text typed but not yet validated counts while the editor has the focus; otherwise the stored
// value is returned.
void TuiCustomEdit::GetCurrentValue(TVariant& Value) {
  if (Focused() && !FValueValidated && FValueModified)
    GetInnerEditValue(Value);
  else
    Value = GetEditValue();
}

// ---------------------------------------------------------------- layout

TuiContainerViewInfoClass TuiCustomEdit::GetPaintInfoClass() {
  if (FProperties) return FProperties->GetPaintInfoClass();
  return []() -> TuiContainerViewInfo* { return new TuiCustomEditViewInfo(); };
}

std::unique_ptr<TuiCustomEditViewData> TuiCustomEdit::CreateViewData() {
  std::unique_ptr<TuiCustomEditViewData> data(EffectiveProperties()->CreateViewData(
      static_cast<TuiCustomEditStyle*>(GetActiveStyle()), FInPlace, false));
  if (FInplaceRectsValid && FInPlace) {
    data->InplaceLayout = FInplaceRects;
    data->CreationFlag = FInplaceFlag;
  }
  data->Edit = LacksInnerEdit() ? nullptr : this;
  data->WindowHandle = HandleAllocated() ? GetHandle() : nullptr;
  FillViewDataState(data.get());
  return data;
}

void TuiCustomEdit::FillViewDataState(TuiCustomEditViewData* ViewData) {
  ViewData->Enabled = GetEnabled();
  ViewData->Focused = HasFocusOrIsActive();
  ViewData->IsDesigning = IsDesigning();
  ViewData->InnerEdit = FInnerEdit;
}

void TuiCustomEdit::CalculateViewInfo(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent) {
  std::unique_ptr<TuiCustomEditViewData> data = CreateViewData();
  TuiCustomEditViewInfo* vi = ViewInfo();
  vi->Edit = this;
  vi->Transparent = IsTransparentActive();
  TuiCanvas* canvas = GetUICanvas();
  TRect bounds;
  GetLocalBounds(this, bounds);
  data->CalculateLayout(canvas, bounds, P, Button, Shift, vi, IsMouseEvent);
}

bool TuiCustomEdit::RefreshContainer(const TPoint& P, Integer Button, TShiftState Shift, bool IsMouseEvent) {
  if (!HandleAllocated() || ::GetCapture() != GetHandle()) FCapturedButton = -1;
  std::unique_ptr<TuiCustomEditViewInfo> copy;
  // A mouse event keeps a copy of the old view info, so that a repaint can be limited to the
  // differences. Other refreshes have no copy and take the full path below, invalidating the whole
  // window if it exists.
  if (IsMouseEvent) {
    copy.reset(static_cast<TuiCustomEditViewInfo*>(GetPaintInfoClass()()));
    copy->CopyFrom(ViewInfo());
  }
  ViewInfo()->RememberButtonStates();
  CalculateViewInfo(P, Button, Shift, IsMouseEvent);
  TRect inner;
  if (FInnerEdit != nullptr && CanSelectAll()) inner = FInnerEdit->GetControl()->GetBoundsRect();
  const bool changed = ViewInfo()->RepaintChanges(this, inner, copy.get());
  if (!copy || changed) {
    AdjustInnerControlPosition();
    // Calculated a second time because the inner control may have moved since the first pass.
    CalculateViewInfo(P, Button, Shift, IsMouseEvent);
    ApplyStyleToInnerControl();
    UpdateWindowRegion();
    if (!copy && HandleAllocated()) ::InvalidateRect(GetHandle(), nullptr, FALSE);
  }
  if (ViewInfo()->StateFlags.Contains(cstHot)) ::StartMouseTracking(this, GetControlBounds(), GetTrackingCaller());
  return true;
}

void TuiCustomEdit::AdjustInnerEditPosition() {
  if (FInnerEdit == nullptr) return;
  const TRect& r = ViewInfo()->ClientArea;
  FInnerEdit->GetControl()->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

// Searches the buttons laid out in the view info, unlike ClickDefaultButton, which goes through
// the properties. Returns -1 when none is the default.
Integer TuiCustomEdit::GetDefaultButtonIndex() {
  TuiCustomEditViewInfo* vi = ViewInfo();
  for (Integer i = 0; i < vi->ButtonCount(); ++i)
    if (vi->ButtonAt(i)->Default) return i;
  return -1;
}

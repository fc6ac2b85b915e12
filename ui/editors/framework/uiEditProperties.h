/*
 * A properties object combines its own fields with two helpers, the assigned flags and the
 * alignment, and with an optional defaults provider that it does not own. The flags decide whether
 * a field or the provider answers, and the helpers point back to their owner so that a change in
 * them reaches its SignalChanged. Descendants adapt the behaviour through the virtual methods,
 * whose base versions mostly give neutral answers. Changes leave through OwnerChangedHandler, and
 * LockUpdates with UnlockUpdates joins several into one report.
 */
#pragma once
// The editors' properties objects: behaviour settings, buttons, alignment
// and events, kept apart from any window so that editors can share them.
#include <functional>
#include <memory>

#include "Alignment.h"
#include "platform/rtl/Variant.h"
#include "uiClassRegistries.h"
#include "uiClasses.h"
#include "uiObjectLinks.h"
#include "uiContainerViewInfo.h"
#include "uiEditButtons.h"
#include "uiEditStyles.h"

class TuiCustomEdit;
class TuiCustomEditProperties;
class TuiCustomEditViewData;

// Creates a view data for the properties, style and place.
using TuiCustomEditViewDataClass = TuiCustomEditViewData* (*)(TuiCustomEditProperties* Properties,
                                                              TuiCustomEditStyle* Style, bool IsInplace);

enum TuiEditVertAlignment { taTopJustify, taBottomJustify, taVCenter };

using TuiEditValidateEvent =
    std::function<void(TObject* Sender, TVariant& DisplayValue, String& ErrorText, bool& Error)>;
using TuiEditEditingEvent = std::function<void(TObject* Sender, bool& CanEdit)>;
using TuiEditButtonClickEvent = std::function<void(TObject* Sender, Integer ButtonIndex)>;
using TuiEditClosePopupEvent = std::function<void(TObject* Sender, Integer Code)>;

// An alignment whose horizontal part can be unset, so that a default may stand in for it; the
// vertical part has no such flag. The properties keep two of these, one stored and one handed to
// callers.
class TuiEditAlignment : public TPersistent {
  RTL_CLASS(TuiEditAlignment, TPersistent)

 public:
  explicit TuiEditAlignment(TPersistent* AOwner) : FOwningObject(AOwner) {}
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override { return FOwningObject; }

  TAlignment GetHorz() const { return FHorz; }
  void SetHorz(TAlignment Value);
  bool GetHorzSet() const { return FHorzSet; }
  TuiEditVertAlignment GetVert() const { return FVert; }
  void SetVert(TuiEditVertAlignment Value);
  void ResetHorz();
  // Horizontal part assigned or vertical part not at the top.
  bool IsStored() const { return FHorzSet || FVert != taTopJustify; }

  // Runs after a change and may be empty. Assign and ResetHorz call it even if nothing differs,
  // while the two setters skip values already in force.
  TNotifyEvent OnChangeNotify;

 private:
  void DoChanged() {
    if (OnChangeNotify) OnChangeNotify(this);
  }
  TAlignment FHorz = taLeftJustify;
  // Tells a left alignment that was chosen from the initial taLeftJustify.
  bool FHorzSet = false;
  TPersistent* FOwningObject;
  TuiEditVertAlignment FVert = taTopJustify;
};

// Records which settings were given explicitly. It holds flags only, not values: raising the
// maximum's flag alone makes the properties return whatever FMaxValue holds, which is 0 at the
// start. Lowering a flag hands the setting back to the provider.
class TuiCustomEditPropertiesValues : public TPersistent {
  RTL_CLASS(TuiCustomEditPropertiesValues, TPersistent)

 public:
  explicit TuiCustomEditPropertiesValues(TPersistent* AOwner) : FOwningObject(AOwner) {}
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override { return FOwningObject; }
  // Virtual so that a descendant with more flags can clear them as well; ResetPropertiesToDefaults
  // relies on this call.
  virtual void ClearAll();

  bool GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(bool Value) { SetFlag(FMaxValue, Value); }
  bool GetMinValue() const { return FMinValue; }
  void SetMinValue(bool Value) { SetFlag(FMinValue, Value); }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { SetFlag(FReadOnly, Value); }

 protected:
  // Flag must be one of this object's own fields. The owner is signalled only if the value really
  // changes.
  void SetFlag(bool& Flag, bool Value);
  TuiCustomEditProperties* Properties() const;

 private:
  TPersistent* FOwningObject;
  bool FMaxValue = false;
  bool FMinValue = false;
  bool FReadOnly = false;
};
using TuiCustomEditPropertiesValuesClass = const TMetaClass*;

// Defaults a data source gives the properties.
struct IuiEditDefaultValuesProvider : public virtual IInterface {
  static constexpr TGUID IID = {0x5E0C3A71, 0x2B94, 0x4D1F, {0x8A, 0x6E, 0x13, 0xC7, 0x90, 0x4B, 0xD2, 0x58}};
  virtual bool CanEditData() = 0;
  // Makes the properties objects let go of the provider. They keep a bare pointer, so this has to
  // happen before the provider is gone.
  virtual void ReleaseFromProperties() = 0;
  virtual TAlignment DefaultAlignment() = 0;
  virtual Integer DefaultOrdinal() = 0;
  virtual bool HasData() = 0;
  virtual String DefaultText1() = 0;
  virtual String DefaultText2() = 0;
  virtual String DefaultEditMask() = 0;
  virtual Integer DefaultNumber1() = 0;
  virtual Integer DefaultMaxLength() = 0;
  virtual double DefaultMaxValue() = 0;
  virtual double DefaultMinValue() = 0;
  virtual Integer DefaultPrecision() = 0;
  virtual bool DefaultReadOnly() = 0;
  virtual Integer DefaultNumber2() = 0;
  virtual TObject* GetInstance() = 0;
  virtual bool IsDataBound() = 0;
  virtual bool DefaultFlag1() = 0;
  virtual bool DefaultFlag2() = 0;
  virtual bool DataAvailable() = 0;
  // The properties pass true unless bit 2 of GetDisplayFormatOptions is set.
  virtual bool HasDisplayFormat(bool Flag) = 0;
  virtual bool DefaultFlag3() = 0;
  virtual bool AcceptsAnyChar() = 0;
  virtual bool IsValidChar(char Ch) = 0;

 protected:
  // Protected and not virtual, so a provider cannot be deleted through this interface; its
  // lifetime belongs to the implementing object.
  ~IuiEditDefaultValuesProvider() = default;
};

// A provider with fixed answers, on which descendants override only what their data source knows.
// Unchanged, it allows editing, reports data as present and sets no limits of its own beyond zero
// values. Its destructor detaches it from the live properties objects.
class TuiCustomEditDefaultValuesProvider : public TuiInterfacedPersistent, public IuiEditDefaultValuesProvider {
  RTL_CLASS(TuiCustomEditDefaultValuesProvider, TuiInterfacedPersistent)

 public:
  explicit TuiCustomEditDefaultValuesProvider(TPersistent* AOwner) : TuiInterfacedPersistent(AOwner) {}
  ~TuiCustomEditDefaultValuesProvider() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IuiEditDefaultValuesProvider>(this, IID, Obj);
  }
  // Both counting calls go to the TuiInterfacedPersistent base, so a caller holding the interface
  // and one holding the object reach the same implementation.
  Integer _AddRef() override { return TuiInterfacedPersistent::_AddRef(); }
  Integer _Release() override { return TuiInterfacedPersistent::_Release(); }

  bool CanEditData() override { return true; }
  void ReleaseFromProperties() override;
  TAlignment DefaultAlignment() override { return taLeftJustify; }
  Integer DefaultOrdinal() override { return 3; }
  bool HasData() override { return true; }
  String DefaultText1() override { return String(); }
  String DefaultText2() override { return String(); }
  String DefaultEditMask() override { return String(); }
  Integer DefaultNumber1() override { return 0; }
  Integer DefaultMaxLength() override { return 0; }
  double DefaultMaxValue() override { return 0.0; }
  double DefaultMinValue() override { return 0.0; }
  Integer DefaultPrecision() override { return 15; }
  bool DefaultReadOnly() override { return false; }
  Integer DefaultNumber2() override { return 0; }
  TObject* GetInstance() override { return this; }
  bool IsDataBound() override { return false; }
  bool DefaultFlag1() override { return false; }
  bool DefaultFlag2() override { return false; }
  bool DataAvailable() override { return true; }
  bool HasDisplayFormat(bool) override { return false; }
  bool DefaultFlag3() override { return false; }
  bool AcceptsAnyChar() override { return false; }
  bool IsValidChar(char) override { return true; }
};

// Holds the settings and events of an editor and works out their effective values. Build it with
// CreateProperties: many methods use the assigned flags or the buttons without a null test, and
// both exist only after Initialize. An override of Initialize has to call the base version for the
// same reason.
class TuiCustomEditProperties : public TuiInterfacedPersistent {
  RTL_CLASS(TuiCustomEditProperties, TuiInterfacedPersistent)

 public:
  explicit TuiCustomEditProperties(TPersistent* AOwner);
  ~TuiCustomEditProperties() override;
  // The construction steps that call virtual class questions; the class
  // references run it after the constructor (see CreateProperties).
  virtual void Initialize();
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override { return FOwningObject; }

  // Called when a caller edits the object that GetAlignment returned; ApplyAlignment is the way in
  // for a whole alignment given from outside.
  virtual void AlignmentChanged();
  virtual void ApplyAlignment(TuiEditAlignment* Value);
  // Reached through the OnChange handler of the buttons collection, which Initialize attaches.
  virtual void ButtonsChanged() { SignalChanged(); }
  virtual bool CanValidate() { return false; }
  virtual bool DefaultUseLeftAlignmentOnEditing() { return true; }
  // Sends no change signal. It can run from the provider's destructor, so an override must not
  // call into the provider's descendant part.
  virtual void ClearDefaultValuesProvider() { FDefaultValuesProvider = nullptr; }
  virtual void NotifyOwnerChanged();
  // Receives what the notificator reports about freed components. The base class keeps no
  // component links, so it has nothing to drop.
  virtual void HandleFreeNotification(TComponent* Component) {}
  // The style class of the editors these properties serve.
  virtual TuiContainerStyleClass GetStyleClass() { return &TuiEditStyle::CreateInstance; }
  virtual TuiCustomEditViewDataClass GetViewDataClass();
  virtual TuiContainerViewInfoClass GetPaintInfoClass();
  // A view data of GetViewDataClass, initialized; the caller owns it.
  TuiCustomEditViewData* CreateViewData(TuiCustomEditStyle* Style, bool IsInplace, bool Flag = false);
  // Initialize casts the created object without a check, so an override must name a descendant of
  // TuiCustomEditPropertiesValues.
  virtual TuiCustomEditPropertiesValuesClass GetAssignedValuesClass() {
    return TuiCustomEditPropertiesValues::StaticClass();
  }
  virtual TAlignment GetDefaultHorzAlignment();
  // Bit 1 lets the provider's display format count and bit 2 selects which of its two answers is
  // asked for. The base value 0 switches both off, so the provider is not asked.
  virtual Byte GetDisplayFormatOptions() { return 0; }
  virtual double GetMaxValue();
  virtual double GetMinValue();
  virtual void GetDefaultValidationText(String& Text);
  virtual bool UsesFieldDisplayFormat(bool IsEditing);
  virtual bool InnerEditFiresChange() { return false; }
  virtual bool IsTabKeyConsumed() { return false; }
  virtual bool UsesDisplayFormat() { return true; }
  virtual bool TracksEditValueChanges() { return false; }
  virtual bool CompareDisplayValues(const TVariant& V1, const TVariant& V2);
  virtual TuiCustomEditProperties* CreateCopy();
  virtual void GetDisplayTextOf(const TVariant& Value, std::wstring& Text) { Text.clear(); }
  virtual Byte GetSpecialFeatures() { return 0; }
  virtual Word GetCapabilityBits();
  virtual bool IsActivationChar(char Ch) { return false; }
  virtual bool AcceptsDisplayValue(const TVariant& Value, bool IsEditing) { return true; }
  virtual bool KeepsValueForRevert() { return false; }
  // The base version shows the edit value as it is, so CompareDisplayValues then compares the edit
  // values themselves. An override that formats the value changes that comparison too.
  virtual void PrepareDisplayValue(const TVariant& EditValue, TVariant& DisplayValue, bool IsFocused) {
    DisplayValue = EditValue;
  }
  virtual void ResetPropertiesToDefaults();
  virtual void ValidateDisplayValue(TVariant& DisplayValue, String& ErrorText, TuiCustomEdit* Edit, bool& Error);
  virtual bool HasOwnDisplayValueCheck(bool Flag) { return false; }

  // Update lock and change reports.
  void LockUpdates();
  void UnlockUpdates(bool Notify = true);
  void SignalChanged();
  // True while OwnerChangedHandler runs, so code called from it can tell that it is inside a
  // report.
  bool IsNotifying() const { return FNotifyDepth > 0; }
  // Stays true after the report has gone out, until the next outermost LockUpdates clears it.
  bool GetChangePending() const { return FChangePending; }
  bool GetChangesLocked() const { return FChangesLocked; }
  // A plain switch, not counted like LockUpdates. Turning it off does not send a change held back
  // meanwhile.
  void SetChangesLocked(bool Value) { FChangesLocked = Value; }
  Integer GetLockDepth() const { return FLockDepth; }

  IuiEditDefaultValuesProvider* GetDefaultValuesProvider() const { return FDefaultValuesProvider; }
  // Stores the pointer without taking a reference; the provider must outlive its use or withdraw
  // through ReleaseFromProperties.
  void SetDefaultValuesProvider(IuiEditDefaultValuesProvider* Provider);
  bool CanEdit();
  bool DisplayFormatAppliesWhileEditing();

  // Settings.
  bool GetAutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { SetField(FAutoSelect, Value); }
  Byte GetButtonsLayout() const { return FButtonsLayout; }
  void SetButtonsLayout(Byte Value) { SetField(FButtonsLayout, Value); }
  bool GetUseLeftAlignmentOnEditing() const { return FUseLeftAlignmentOnEditing; }
  void SetUseLeftAlignmentOnEditing(bool Value) { SetField(FUseLeftAlignmentOnEditing, Value); }
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value) { SetField(FTransparent, Value); }
  bool GetReadOnly();
  void SetReadOnly(bool Value);
  void SetMaxValue(double Value);
  void SetMinValue(double Value);
  // Returns an object owned by these properties and refilled on each call. Edits to it are taken
  // over as changes, but a later call overwrites its content, so a caller who needs a lasting copy
  // has to assign it to an alignment of its own.
  TuiEditAlignment* GetAlignment();
  void SetAlignment(TuiEditAlignment* Value) { ApplyAlignment(Value); }
  // Gives the alignment without defaults filled in, so GetHorzSet here shows whether a horizontal
  // alignment was really chosen.
  TuiEditAlignment* GetStoredAlignment() const { return FStoredAlignment.get(); }
  TuiCustomEditPropertiesValues* GetAssignedValues() const { return FAssignedValues.get(); }
  // Copies the flags only. The values they refer to stay as they are in this object.
  void SetAssignedValues(TuiCustomEditPropertiesValues* Value) { FAssignedValues->Assign(Value); }
  TuiEditButtons* GetButtons() const { return FEditButtons.get(); }
  TuiFreeNotificator* GetNotificator() const { return FNotificator.get(); }
  TPersistent* GetOwningObject() const { return FOwningObject; }

  // These are plain fields: writing them sends no signal, unlike the settings with setters above.
  bool BeepOnError = false;
  Word ClearKey = 0;
  Word ButtonShortCut = 16397;
  bool ImmediatePost = false;
  bool AcceptMouseWheel = true;
  bool ValidateOnEnter = false;

  TuiEditButtonClickEvent OnEditButtonClick;
  TNotifyEvent OnChange;
  TuiEditClosePopupEvent OnPopupClosed;
  TNotifyEvent OnEditValueChanged;
  TuiEditValidateEvent OnValidate;
  // The single way out for change reports. While it is empty, NotifyOwnerChanged returns at once
  // and the change is not kept for a later handler.
  TNotifyEvent OwnerChangedHandler;

 protected:
  // Field must belong to this object. An equal value is dropped without a signal; under a lock a
  // real change is only marked as pending.
  template <typename T>
  void SetField(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    SignalChanged();
  }

 private:
  bool IsOwnedByEdit() const;
  // Passes on to the virtual AlignmentChanged, so a descendant can step in without replacing the
  // handler, which GetAlignment attaches anew each time.
  void ExposedAlignmentChanged(TObject*) { AlignmentChanged(); }

  bool FAutoSelect = true;
  std::unique_ptr<TuiEditButtons> FEditButtons;
  Byte FButtonsLayout = 0;
  bool FChangePending = false;
  std::unique_ptr<TuiFreeNotificator> FNotificator;
  // The lasting alignment; FAlignment is refilled from it and may hold a default in place of an
  // unset part.
  std::unique_ptr<TuiEditAlignment> FStoredAlignment;
  Integer FNotifyDepth = 0;
  // Counts only while its flag in FAssignedValues is up, as do FMinValue and FReadOnly. Read it
  // through the getter, or a stale value may come back.
  double FMaxValue = 0;
  double FMinValue = 0;
  bool FReadOnly = false;
  bool FTransparent = false;
  Integer FLockDepth = 0;
  bool FUseLeftAlignmentOnEditing = true;
  std::unique_ptr<TuiEditAlignment> FAlignment;
  // Null until Initialize has run, although the getters above use it without a test.
  std::unique_ptr<TuiCustomEditPropertiesValues> FAssignedValues;
  bool FChangesLocked = false;
  // Not owned. It is cleared by ReleaseFromProperties, which finds this object only through the
  // live list.
  IuiEditDefaultValuesProvider* FDefaultValuesProvider = nullptr;
  TPersistent* FOwningObject;
};
using TuiCustomEditPropertiesClass = const TMetaClass*;

// A new properties object of Class (a TuiCustomEditProperties descendant),
// fully initialized.
TuiCustomEditProperties* CreateProperties(TuiCustomEditPropertiesClass Class, TPersistent* Owner);

// The live properties objects; exists from the editors' start-up to their
// shut-down.
TList* GetLivePropertiesList();

// The editors' properties classes by display name: made on first use and
// sorted; freed at the editors' shut-down.
TuiRegisteredClasses* GetEditPropertiesRegistry();

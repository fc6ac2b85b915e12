#pragma once
// A control's look settings: kind, native style and skin name, each
// assigned here or inherited from a master (or the process-wide root),
// resolved to one painter; changes spread to dependants and the owner. The
// controller component edits the root; a hidden window passes system colour
// changes to colour caches first, then to every look and feel.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "WndAlloc.h"
#include "platform/rtl/Set.h"
#include "uiClasses.h"
#include "uiPainters.h"

enum TuiLookAndFeelValue { lfvKind, lfvNativeStyle, lfvSkinName };
// One byte: lfvKind 1, lfvNativeStyle 2, lfvSkinName 4.
using TuiLookAndFeelValues = TSet<TuiLookAndFeelValue>;
inline constexpr TuiLookAndFeelValues uiAllLookAndFeelValues{lfvKind, lfvNativeStyle, lfvSkinName};

using TgxSkinName = String;
using TuiLookAndFeelPainterClass = const TuiCustomLookAndFeelPainter*;

struct TuiLookAndFeelData {
  TuiLookAndFeelKind Kind = lfUltraFlat;
  bool NativeStyle = false;
  TgxSkinName SkinName;
  TuiLookAndFeelPainterClass Painter = nullptr;
  bool SkinsEnabled = false;
};

class TuiLookAndFeel;

struct IuiLookAndFeelSubscriber : public virtual IInterface {
  static constexpr TGUID IID = {0x5D1A7C2E, 0x93B4, 0x4E6F, {0x8A, 0x21, 0x3C, 0x77, 0xB0, 0x5E, 0x14, 0xD9}};
  virtual TObject* GetSubscriberObject() = 0;
  virtual void MasterChanged(TuiLookAndFeel* Sender, TuiLookAndFeelValues ChangedValues) = 0;
  virtual void MasterDestroying(TuiLookAndFeel* Sender) = 0;

 protected:
  ~IuiLookAndFeelSubscriber() = default;
};

struct IuiExtendedPaintersSubscriber : public virtual IInterface {
  static constexpr TGUID IID = {0xA42E9B17, 0x6C08, 0x4F3D, {0xB5, 0x9E, 0x02, 0x6D, 0xF1, 0x48, 0xC3, 0x7A}};
  virtual void ExtendedPaintersChanged() = 0;

 protected:
  ~IuiExtendedPaintersSubscriber() = default;
};

// ---------------------------------------------------------------- palette notification

class TuiSystemPaletteChangedNotifier : public TObject {
 public:
  explicit TuiSystemPaletteChangedNotifier(bool IsPrimary);
  ~TuiSystemPaletteChangedNotifier() override;

  // Calls OnColorsChanged when assigned.
  virtual void FireChanged();
  bool IsPrimarySubscriber() const { return FIsPrimarySubscriber; }

  std::function<void()> OnColorsChanged;

 private:
  bool FIsPrimarySubscriber;
};

// One per process while any notifier exists.
class TuiSystemPaletteChangedListener : public TObject {
 public:
  TuiSystemPaletteChangedListener();
  ~TuiSystemPaletteChangedListener() override;
  TuiSystemPaletteChangedListener(const TuiSystemPaletteChangedListener&) = delete;
  TuiSystemPaletteChangedListener& operator=(const TuiSystemPaletteChangedListener&) = delete;

  void AddNotifier(TuiSystemPaletteChangedNotifier* Notifier, bool IsPrimary);
  void RemoveNotifier(TuiSystemPaletteChangedNotifier* Notifier, bool IsPrimary);
  HWND GetWindowHandle() const { return FWindowHandle; }

 private:
  void WndProc(TMessage& Message);
  // The palette is re-read, then primary notifiers, then secondary ones,
  // each list from the last subscribed to the first.
  void BroadcastColorsChanged();

  std::vector<TuiSystemPaletteChangedNotifier*> FNotifiers;
  std::vector<TuiSystemPaletteChangedNotifier*> FPrimaryNotifiers;
  HWND FWindowHandle = nullptr;
};

void AcquirePaletteListener();
void ReleasePaletteListener();
// nullptr while no notifier exists.
TuiSystemPaletteChangedListener* GetPaletteListener();

// ---------------------------------------------------------------- extended painters

class TuiExtendedStylePainterEntry : public TObject {
 public:
  TuiExtendedStylePainterEntry(const String& AName, TuiLookAndFeelPainterClass APainter)
      : Name(AName), Painter(APainter) {}
  String Name;
  TuiLookAndFeelPainterClass Painter;
};

// Owns its entries; the system registers none.
class TuiExtendedStylePainters : public TuiObjectList {
 public:
  TuiExtendedStylePainters() : TuiObjectList(true) {}

  // First entry whose name equals Name ignoring case; -1 (and Entry nullptr) when none.
  Integer IndexOfName(const String& Name, TuiExtendedStylePainterEntry*& Entry) const;
  // Painter is left alone when nothing is found.
  bool FindPainterByName(const String& Name, TuiLookAndFeelPainterClass& Painter) const;
  // Appends an entry and tells the subscribers.
  void AddPainter(const String& Name, TuiLookAndFeelPainterClass Painter);
  void AddSubscriber(IuiExtendedPaintersSubscriber* Subscriber);
  void RemoveSubscriber(IuiExtendedPaintersSubscriber* Subscriber);
  Integer GetSubscriberCount() const { return static_cast<Integer>(FSubscribers.size()); }
  bool HasSubscriber(IuiExtendedPaintersSubscriber* Subscriber) const;

 private:
  std::vector<IuiExtendedPaintersSubscriber*> FSubscribers;
};

// nullptr outside the unit's lifetime.
TuiExtendedStylePainters* GetExtendedStylePainters();

// ---------------------------------------------------------------- painter tables

// The painter of each kind and the native (visual-style) painter. The
// painter units install theirs; until then every kind answers the base
// painter and there is no native painter (native style then follows Kind).
TuiLookAndFeelPainterClass GetLookAndFeelKindPainter(TuiLookAndFeelKind Kind);
void SetLookAndFeelKindPainter(TuiLookAndFeelKind Kind, TuiLookAndFeelPainterClass Painter);
TuiLookAndFeelPainterClass GetNativeLookAndFeelPainter();
void SetNativeLookAndFeelPainter(TuiLookAndFeelPainterClass Painter);

// True; nothing in the system clears it.
extern bool SkinsAllowed;

// ---------------------------------------------------------------- look and feel

using TuiLookAndFeelChangedEvent = std::function<void(TuiLookAndFeel* Sender, TuiLookAndFeelValues ChangedValues)>;

class TuiLookAndFeel : public TuiInterfacedPersistent,
                       public IuiLookAndFeelSubscriber,
                       public IuiExtendedPaintersSubscriber {
  RTL_CLASS(TuiLookAndFeel, TuiInterfacedPersistent)

 public:
  explicit TuiLookAndFeel(TPersistent* AOwner);
  ~TuiLookAndFeel() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IuiLookAndFeelSubscriber, IuiExtendedPaintersSubscriber>(this, IID, Obj);
  }
  Integer _AddRef() override { return TuiInterfacedPersistent::_AddRef(); }
  Integer _Release() override { return TuiInterfacedPersistent::_Release(); }

  void Assign(TPersistent* Source) override;
  void Reset() { SetAssignedValues(TuiLookAndFeelValues{}); }
  void SetPainterStyle(Byte Style);

  TuiLookAndFeelValues GetAssignedValues() const { return FAssignedValues; }
  void SetAssignedValues(TuiLookAndFeelValues Value);
  TuiLookAndFeelKind GetKind() const { return FResolvedState.Kind; }
  void SetKind(TuiLookAndFeelKind Value);
  bool GetNativeStyle() const { return FResolvedState.NativeStyle; }
  void SetNativeStyle(bool Value);
  const TgxSkinName& GetSkinName() const { return FResolvedState.SkinName; }
  void SetSkinName(const TgxSkinName& Value);
  TuiLookAndFeelPainterClass GetPainter() const { return FResolvedState.Painter; }
  TuiLookAndFeelPainterClass GetExtendedPainter() const { return FExtendedPainter; }
  const TuiLookAndFeelData& GetResolvedState() const { return FResolvedState; }
  bool IsRoot() const { return FIsRoot; }
  TuiLookAndFeel* GetMasterLookAndFeel() const { return FInheritFrom; }

  // Stored form: each value only when assigned; the defined "SkinName"
  // property keeps an assigned empty name, and reading it assigns.
  bool IsKindStored() const { return FAssignedValues.Contains(lfvKind); }
  bool IsNativeStyleStored() const { return FAssignedValues.Contains(lfvNativeStyle); }
  bool IsSkinNameStored() const { return FAssignedValues.Contains(lfvSkinName); }
  bool HasSkinNameDefinedData() const;
  void ReadSkinNameDefinedData(const String& Value) { SetSkinName(Value); }
  String WriteSkinNameDefinedData() const { return FResolvedState.SkinName; }

  TuiLookAndFeel* GetEffectiveMaster() const;
  // nullptr: inherit from the root again.
  void SetMasterLookAndFeel(TuiLookAndFeel* Value);
  TuiLookAndFeelPainterClass GetPainterForThemeKinds(Cardinal Kinds) const;
  TuiLookAndFeelPainterClass GetPainterForThemeKind(Integer Kind) const;
  void AddChangeSubscriber(TPersistent* Subscriber);
  void RemoveChangeSubscriber(TPersistent* Subscriber);
  Integer GetSubscriberCount() const { return FSubscribers.GetCount(); }
  TPersistent* GetSubscriber(Integer Index) const { return static_cast<TPersistent*>(FSubscribers.Get(Index)); }

  // IuiLookAndFeelSubscriber
  TObject* GetSubscriberObject() override { return this; }
  void MasterChanged(TuiLookAndFeel* Sender, TuiLookAndFeelValues ChangedValues) override;
  void MasterDestroying(TuiLookAndFeel* Sender) override { SetMasterLookAndFeel(nullptr); }
  // IuiExtendedPaintersSubscriber
  void ExtendedPaintersChanged() override { NotifyChanged(uiAllLookAndFeelValues); }

  TuiLookAndFeelChangedEvent OnChangeNotify;

  // Virtual operations in slot order.
  virtual void UpdateCurrentState();
  virtual TuiLookAndFeelKind GetEffectiveKind() const;
  virtual bool GetEffectiveNativeStyle() const;
  virtual TgxSkinName GetEffectiveSkinName() const;
  virtual TuiLookAndFeelPainterClass GetEffectiveSkinPainter() const;
  virtual bool FindSkinPainter(const TgxSkinName& Name, TuiLookAndFeelPainterClass& Painter) const;
  virtual void OnSystemColorsChanged() { NotifyChanged(TuiLookAndFeelValues{lfvNativeStyle}); }

  // The one path by which changes spread.
  void NotifyChanged(TuiLookAndFeelValues ChangedValues);

 protected:
  TuiLookAndFeelKind GetInheritedKind() const;
  bool GetInheritedNativeStyle() const;
  TgxSkinName GetInheritedSkinName() const;
  TuiLookAndFeelPainterClass GetInheritedSkinPainter() const;
  void SavePreviousState();
  void ReportStateChanges();

 private:
  friend void InitializeLookAndFeelUnit();
  // The resolved state the values inherit from: the master's or the root's.
  const TuiLookAndFeel* InheritedSource() const;

  TuiLookAndFeelValues FAssignedValues;
  TuiObjectList FSubscribers{false};
  TuiLookAndFeelData FResolvedState;
  TuiLookAndFeelData FData;
  bool FBeingDestroyed = false;
  bool FIsRoot = false;
  TuiLookAndFeel* FInheritFrom = nullptr;
  TuiLookAndFeelPainterClass FExtendedPainter = nullptr;
  TuiLookAndFeelData FPreviousState;
  std::unique_ptr<TuiSystemPaletteChangedNotifier> FPaletteNotifier;
};

// nullptr outside the unit's lifetime.
TuiLookAndFeel* GetRootLookAndFeel();

// ---------------------------------------------------------------- controller

// Edits the root; with the last controller gone the root inherits everything again.
class TuiLookAndFeelController : public TComponent, public IuiLookAndFeelSubscriber {
  RTL_CLASS(TuiLookAndFeelController, TComponent)

 public:
  explicit TuiLookAndFeelController(TComponent* AOwner);
  ~TuiLookAndFeelController() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IuiLookAndFeelSubscriber>(this, IID, Obj);
  }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  TuiLookAndFeelKind GetKind() const;
  void SetKind(TuiLookAndFeelKind Value);
  bool GetNativeStyle() const;
  void SetNativeStyle(bool Value);
  TgxSkinName GetSkinName() const;
  void SetSkinName(const TgxSkinName& Value);
  bool IsKindStored() const { return GetKind() != lfUltraFlat; }
  bool IsNativeStyleStored() const { return GetNativeStyle(); }
  bool IsSkinNameStored() const { return !GetSkinName().empty(); }

  TObject* GetSubscriberObject() override { return this; }
  void MasterChanged(TuiLookAndFeel* Sender, TuiLookAndFeelValues ChangedValues) override {}
  // Tells the form's designer that the form changed; forms built in code
  // have none.
  void MasterDestroying(TuiLookAndFeel* Sender) override;
  virtual void RestoreDefaults();
};

Integer GetLookAndFeelControllerCount();

// The unit's start-up (creates the root and the extended-painter registry)
// and shut-down; they run with the program and may be run again by tests.
void InitializeLookAndFeelUnit();
void FinalizeLookAndFeelUnit();

/*
 * Resolves a look and feel's kind, native style and skin name to one painter and spreads changes
 * down a tree that hangs from a process-wide root. A setter records its value in FData and
 * FAssignedValues; NotifyChanged then refreshes FResolvedState, picks the painter and tells the
 * subscribers, and a dependent look and feel repeats those steps for the values it does not assign
 * itself. NotifyChanged is also driven by the registry of named painters and by a
 * reference-counted window that hears system colour changes. The root, registry, tables and counts
 * are plain globals without locking, and a look and feel built before the root exists starts on
 * built-in defaults.
 */
#include "uiLookAndFeel.h"

#include <algorithm>

#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "gxOffice11.h"
#include "gxThemes.h"

bool SkinsAllowed = true;

namespace detail {
namespace {

TuiLookAndFeel* gRoot = nullptr;
Integer gControllerCount = 0;
TuiExtendedStylePainters* gExtendedPainters = nullptr;

TuiSystemPaletteChangedListener* gPaletteListener = nullptr;
Integer gPaletteListenerRefs = 0;

// These tables are constant-initialised, so a painter installed by another unit's static
// constructor is kept even if that constructor runs before gLifetime's.
TuiLookAndFeelPainterClass gKindPainters[4] = {nullptr, nullptr, nullptr, nullptr};
TuiLookAndFeelPainterClass gNativePainter = nullptr;

// A cross-cast from the persistent object to its subscriber interface. It needs the object's
// dynamic type to be intact, so an object has to unsubscribe no later than in its own destructor
// body; from a base class destructor the cast would give nullptr.
IuiLookAndFeelSubscriber* SubscriberOf(TPersistent* Subscriber) {
  return Subscriber == nullptr ? nullptr : dynamic_cast<IuiLookAndFeelSubscriber*>(Subscriber);
}

bool IsController(IuiLookAndFeelSubscriber* Intf) {
  return dynamic_cast<TuiLookAndFeelController*>(Intf->GetSubscriberObject()) != nullptr;
}

// Ties start-up and shut-down to static construction and destruction of gLifetime, so the root
// exists from this unit's static initialisation onwards.
struct LookAndFeelUnitLifetime {
  LookAndFeelUnitLifetime() { InitializeLookAndFeelUnit(); }
  ~LookAndFeelUnitLifetime() { FinalizeLookAndFeelUnit(); }
};
LookAndFeelUnitLifetime gLifetime;

}  // namespace
}  // namespace detail

// ---------------------------------------------------------------- painter tables

TuiLookAndFeelPainterClass GetLookAndFeelKindPainter(TuiLookAndFeelKind Kind) {
  // Kind indexes the four-entry table unchecked, so it must lie in 0 to 3. An empty slot answers
  // the base painter, which keeps the result usable before the kind's own painter is installed.
  const TuiLookAndFeelPainterClass p = detail::gKindPainters[Kind];
  return p != nullptr ? p : TuiCustomLookAndFeelPainter::Instance();
}

// Only the table changes here. A look and feel that has already cached its painter in
// FResolvedState picks up the new one at its next NotifyChanged, while GetPainterForThemeKinds
// reads the table on each call.
void SetLookAndFeelKindPainter(TuiLookAndFeelKind Kind, TuiLookAndFeelPainterClass Painter) {
  detail::gKindPainters[Kind] = Painter;
}

TuiLookAndFeelPainterClass GetNativeLookAndFeelPainter() { return detail::gNativePainter; }
void SetNativeLookAndFeelPainter(TuiLookAndFeelPainterClass Painter) { detail::gNativePainter = Painter; }

// ---------------------------------------------------------------- palette notification

TuiSystemPaletteChangedNotifier::TuiSystemPaletteChangedNotifier(bool IsPrimary) : FIsPrimarySubscriber(IsPrimary) {
  // Taking the reference first guarantees that gPaletteListener is set when the next line uses it.
  AcquirePaletteListener();
  detail::gPaletteListener->AddNotifier(this, FIsPrimarySubscriber);
}

TuiSystemPaletteChangedNotifier::~TuiSystemPaletteChangedNotifier() {
  // Leave the list before giving up the reference: the release may delete the listener, and a
  // listener that lives on must not keep a pointer to this notifier.
  if (detail::gPaletteListener != nullptr) detail::gPaletteListener->RemoveNotifier(this, FIsPrimarySubscriber);
  ReleasePaletteListener();
}

void TuiSystemPaletteChangedNotifier::FireChanged() {
  if (OnColorsChanged) OnColorsChanged();
}

TuiSystemPaletteChangedListener::TuiSystemPaletteChangedListener() {
  // The palette is held for as long as the window exists, since a colour message makes
  // BroadcastColorsChanged reload it. The destructor lets go in the opposite order.
  AcquireOffice11Palette();
  FWindowHandle = AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
}

TuiSystemPaletteChangedListener::~TuiSystemPaletteChangedListener() {
  FNotifiers.clear();
  FPrimaryNotifiers.clear();
  DeallocateHWnd(FWindowHandle);
  FWindowHandle = nullptr;
  ReleaseOffice11Palette();
}

void TuiSystemPaletteChangedListener::AddNotifier(TuiSystemPaletteChangedNotifier* Notifier, bool IsPrimary) {
  (IsPrimary ? FPrimaryNotifiers : FNotifiers).push_back(Notifier);
}

void TuiSystemPaletteChangedListener::RemoveNotifier(TuiSystemPaletteChangedNotifier* Notifier, bool IsPrimary) {
  auto& list = IsPrimary ? FPrimaryNotifiers : FNotifiers;
  auto it = std::find(list.begin(), list.end(), Notifier);
  if (it != list.end()) list.erase(it);
}

void TuiSystemPaletteChangedListener::BroadcastColorsChanged() {
  // Reload first, so that the notifiers called below find the new colours when they rebuild what
  // depends on them.
  ReloadOffice11Palette();
  // Walk by index from the end: a notifier may leave its list meanwhile.
  for (size_t i = FPrimaryNotifiers.size(); i > 0; --i)
    if (i - 1 < FPrimaryNotifiers.size()) FPrimaryNotifiers[i - 1]->FireChanged();
  // With three entries the indexes run 2, 1, 0. If the notifier at 2 removes itself, 1 and 0 still
  // name the entries not yet told; if two entries go at once, index 1 fails the size test and the
  // walk goes on at 0.
  for (size_t i = FNotifiers.size(); i > 0; --i)
    if (i - 1 < FNotifiers.size()) FNotifiers[i - 1]->FireChanged();
}

void TuiSystemPaletteChangedListener::WndProc(TMessage& Message) {
  // Runs when the method is left, so default handling and Message.Result come after the broadcast,
  // and other messages get default handling too.
  TScopeExit answer([&] { Message.Result = DefWindowProcA(FWindowHandle, Message.Msg, Message.WParam, Message.LParam); });
  if (Message.Msg == WM_SYSCOLORCHANGE) BroadcastColorsChanged();
}

// The first reference creates the listener and later ones share it: the count going 0 to 1
// allocates, 1 to 2 does not.
void AcquirePaletteListener() {
  if (detail::gPaletteListenerRefs++ == 0) detail::gPaletteListener = new TuiSystemPaletteChangedListener();
}

void ReleasePaletteListener() {
  // A release without a matching acquire is ignored, so the count cannot go below zero.
  if (detail::gPaletteListenerRefs == 0) return;
  if (--detail::gPaletteListenerRefs == 0) {
    TuiSystemPaletteChangedListener* listener = detail::gPaletteListener;
    // Cleared before the delete, so GetPaletteListener answers nullptr while the listener is being
    // torn down.
    detail::gPaletteListener = nullptr;
    delete listener;
  }
}

TuiSystemPaletteChangedListener* GetPaletteListener() { return detail::gPaletteListener; }

// ---------------------------------------------------------------- extended painters

Integer TuiExtendedStylePainters::IndexOfName(const String& Name, TuiExtendedStylePainterEntry*& Entry) const {
  for (Integer i = 0; i < GetCount(); ++i) {
    auto* entry = static_cast<TuiExtendedStylePainterEntry*>(GetItem(i));
    // The search stops at the first match, so when one name is registered twice the earlier entry
    // keeps winning.
    if (SameText(entry->Name, Name)) {
      Entry = entry;
      return i;
    }
  }
  Entry = nullptr;
  return -1;
}

bool TuiExtendedStylePainters::FindPainterByName(const String& Name, TuiLookAndFeelPainterClass& Painter) const {
  TuiExtendedStylePainterEntry* entry = nullptr;
  if (IndexOfName(Name, entry) < 0) return false;
  Painter = entry->Painter;
  return true;
}

// The list takes ownership of the new entry, and the entry is in place before anyone is told, so a
// subscriber that looks the name up again in ExtendedPaintersChanged finds it.
void TuiExtendedStylePainters::AddPainter(const String& Name, TuiLookAndFeelPainterClass Painter) {
  Add(new TuiExtendedStylePainterEntry(Name, Painter));
  // A copy: a subscriber may unsubscribe while it is told.
  const std::vector<IuiExtendedPaintersSubscriber*> subscribers = FSubscribers;
  // HasSubscriber compares pointers only, so a subscriber that left during the walk is skipped
  // without being touched. One that joins during the walk is not in the copy and is not told.
  for (IuiExtendedPaintersSubscriber* s : subscribers)
    if (HasSubscriber(s)) s->ExtendedPaintersChanged();
}

void TuiExtendedStylePainters::AddSubscriber(IuiExtendedPaintersSubscriber* Subscriber) {
  if (Subscriber != nullptr && !HasSubscriber(Subscriber)) FSubscribers.push_back(Subscriber);
}

void TuiExtendedStylePainters::RemoveSubscriber(IuiExtendedPaintersSubscriber* Subscriber) {
  auto it = std::find(FSubscribers.begin(), FSubscribers.end(), Subscriber);
  if (it != FSubscribers.end()) FSubscribers.erase(it);
}

bool TuiExtendedStylePainters::HasSubscriber(IuiExtendedPaintersSubscriber* Subscriber) const {
  return std::find(FSubscribers.begin(), FSubscribers.end(), Subscriber) != FSubscribers.end();
}

TuiExtendedStylePainters* GetExtendedStylePainters() { return detail::gExtendedPainters; }

// ---------------------------------------------------------------- look and feel

TuiLookAndFeel::TuiLookAndFeel(TPersistent* AOwner) : TuiInterfacedPersistent(AOwner) {
  FData.Kind = lfUltraFlat;
  FData.NativeStyle = false;
  // These defaults are the whole state when no root exists yet, which is how the root itself is
  // built.
  FResolvedState = FData;
  FPaletteNotifier = std::make_unique<TuiSystemPaletteChangedNotifier>(false);
  FPaletteNotifier->OnColorsChanged = [this] { OnSystemColorsChanged(); };
  if (detail::gRoot != nullptr) {
    detail::gRoot->AddChangeSubscriber(this);
    // Replaces the defaults with the root's resolved values, as nothing is assigned yet. The
    // painter is chosen only afterwards because it depends on this state.
    UpdateCurrentState();
  }
  FResolvedState.Painter = GetPainterForThemeKinds(0);
}

// Both outside sources of notifications, registry and palette, are cut off before the dependants
// are told, so neither can call into a half-destroyed object.
TuiLookAndFeel::~TuiLookAndFeel() {
  if (detail::gExtendedPainters != nullptr) detail::gExtendedPainters->RemoveSubscriber(this);
  FPaletteNotifier.reset();
  // While this is set, RemoveChangeSubscriber leaves FSubscribers alone. Dependants call it from
  // MasterDestroying when they move back to the root, and shrinking the list then would make the
  // index walk skip entries.
  FBeingDestroyed = true;
  for (Integer i = 0, n = FSubscribers.GetCount(); i < n && i < FSubscribers.GetCount(); ++i)
    if (IuiLookAndFeelSubscriber* s = detail::SubscriberOf(GetSubscriber(i))) s->MasterDestroying(this);
  FBeingDestroyed = false;
  FSubscribers.Clear();
  if (TuiLookAndFeel* master = GetEffectiveMaster()) master->RemoveChangeSubscriber(this);
  if (FIsRoot) {
    if (detail::gRoot == this) detail::gRoot = nullptr;
    FIsRoot = false;
  }
}

// Copies the assigned values and their flags, then follows the source's effective master. If the
// source is the root, that master is nullptr and this object inherits from the root. If the source
// inherits from this very object, SetMasterLookAndFeel refuses the value and the old master stays.
void TuiLookAndFeel::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TuiLookAndFeel*>(Source);
  if (source == nullptr) {
    TuiInterfacedPersistent::Assign(Source);
    return;
  }
  // Must come before any field changes: ReportStateChanges finds the differences by comparing with
  // this snapshot.
  SavePreviousState();
  FData.Kind = source->FData.Kind;
  FData.NativeStyle = source->FData.NativeStyle;
  FData.SkinName = source->FData.SkinName;
  FAssignedValues = source->FAssignedValues;
  SetMasterLookAndFeel(source->GetEffectiveMaster());
  ReportStateChanges();
}

// The native style leaves Kind as it was. For another style native is switched off first, which
// makes the test below pass and the matching kind gets assigned.
void TuiLookAndFeel::SetPainterStyle(Byte Style) {
  SetNativeStyle(Style == uipsWinXP);
  if (!GetNativeStyle()) SetKind(PainterStyleToKind(Style));
}

// Clearing a flag does not clear the value in FData. A kind that was set, then unassigned here,
// comes back when lfvKind is included again.
void TuiLookAndFeel::SetAssignedValues(TuiLookAndFeelValues Value) {
  if (Value == FAssignedValues) return;
  SavePreviousState();
  FAssignedValues = Value;
  ReportStateChanges();
}

// Assigning the value that is already inherited sends no notification, but it still pins the
// value: later changes of the master's kind no longer reach this object.
void TuiLookAndFeel::SetKind(TuiLookAndFeelKind Value) {
  const TuiLookAndFeelKind previous = FResolvedState.Kind;
  FAssignedValues.Include(lfvKind);
  FData.Kind = Value;
  if (GetEffectiveKind() != previous) NotifyChanged(TuiLookAndFeelValues{lfvKind});
}

void TuiLookAndFeel::SetNativeStyle(bool Value) {
  const bool previous = FResolvedState.NativeStyle;
  FAssignedValues.Include(lfvNativeStyle);
  FData.NativeStyle = Value;
  if (GetEffectiveNativeStyle() != previous) NotifyChanged(TuiLookAndFeelValues{lfvNativeStyle});
}

void TuiLookAndFeel::SetSkinName(const TgxSkinName& Value) {
  const TgxSkinName previous = FResolvedState.SkinName;
  FAssignedValues.Include(lfvSkinName);
  FData.SkinName = Value;
  if (GetEffectiveSkinName() != previous) NotifyChanged(TuiLookAndFeelValues{lfvSkinName});
}

bool TuiLookAndFeel::HasSkinNameDefinedData() const {
  return FAssignedValues.Contains(lfvSkinName) && FResolvedState.SkinName.empty();
}

TuiLookAndFeel* TuiLookAndFeel::GetEffectiveMaster() const {
  // The root has no master; without this test it would find itself through gRoot.
  if (FIsRoot) return nullptr;
  return FInheritFrom != nullptr ? FInheritFrom : detail::gRoot;
}

// Passing nullptr returns to the root. The subscription moves with the master, because a look and
// feel hears of changes only through the list of the one it inherits from.
void TuiLookAndFeel::SetMasterLookAndFeel(TuiLookAndFeel* Value) {
  if (FIsRoot || Value == this || Value == GetEffectiveMaster()) return;
  SavePreviousState();
  if (TuiLookAndFeel* master = GetEffectiveMaster()) master->RemoveChangeSubscriber(this);
  FInheritFrom = Value;
  if (TuiLookAndFeel* master = GetEffectiveMaster()) master->AddChangeSubscriber(this);
  ReportStateChanges();
}

// Order of choice: the native painter if native style is on, one is installed and the themes are
// usable, then the skin painter, then the painter of the kind. UpdateCurrentState leaves no skin
// painter under native style, so when native drawing is unavailable the choice falls to the kind,
// not to the skin.
TuiLookAndFeelPainterClass TuiLookAndFeel::GetPainterForThemeKinds(Cardinal Kinds) const {
  if (FResolvedState.NativeStyle && GetNativeLookAndFeelPainter() != nullptr && AreThemeKindsUsable(Kinds))
    return GetNativeLookAndFeelPainter();
  if (FExtendedPainter != nullptr) return FExtendedPainter;
  return GetLookAndFeelKindPainter(FResolvedState.Kind);
}

TuiLookAndFeelPainterClass TuiLookAndFeel::GetPainterForThemeKind(Integer Kind) const {
  if (FResolvedState.NativeStyle && GetNativeLookAndFeelPainter() != nullptr && Kind >= 0 &&
      Kind < gxThemeKindCount && IsThemeKindUsable(static_cast<TgxThemeKind>(Kind)))
    return GetNativeLookAndFeelPainter();
  if (FExtendedPainter != nullptr) return FExtendedPainter;
  return GetLookAndFeelKindPainter(FResolvedState.Kind);
}

void TuiLookAndFeel::AddChangeSubscriber(TPersistent* Subscriber) {
  IuiLookAndFeelSubscriber* intf = detail::SubscriberOf(Subscriber);
  if (intf == nullptr) return;
  const bool isController = detail::IsController(intf);
  // Only the root accepts controllers, which keeps gControllerCount a count of controllers
  // attached to the root.
  if (isController && !FIsRoot) return;
  if (FSubscribers.IndexOf(Subscriber) >= 0) return;
  if (isController) ++detail::gControllerCount;
  FSubscribers.Add(Subscriber);
}

void TuiLookAndFeel::RemoveChangeSubscriber(TPersistent* Subscriber) {
  IuiLookAndFeelSubscriber* intf = detail::SubscriberOf(Subscriber);
  if (intf == nullptr || FSubscribers.IndexOf(Subscriber) < 0) return;
  if (!FBeingDestroyed) FSubscribers.Remove(Subscriber);
  if (detail::IsController(intf) && FIsRoot) {
    if (detail::gControllerCount > 0) --detail::gControllerCount;
    // The last controller to go takes its settings with it: with two controllers, the first
    // removal leaves 1 and changes nothing, the second leaves 0 and unassigns all the root's
    // values.
    if (detail::gControllerCount == 0) Reset();
  }
}

// Drops the values assigned here, as the master no longer decides them. If kind and skin name
// changed and kind is assigned here, only the skin name is passed on; if nothing remains,
// NotifyChanged normally stops at once.
void TuiLookAndFeel::MasterChanged(TuiLookAndFeel* Sender, TuiLookAndFeelValues ChangedValues) {
  NotifyChanged(ChangedValues - FAssignedValues);
}

const TuiLookAndFeel* TuiLookAndFeel::InheritedSource() const {
  if (FIsRoot) return nullptr;
  return FInheritFrom != nullptr ? FInheritFrom : detail::gRoot;
}

TuiLookAndFeelKind TuiLookAndFeel::GetInheritedKind() const {
  const TuiLookAndFeel* source = InheritedSource();
  return source != nullptr ? source->FResolvedState.Kind : lfUltraFlat;
}

bool TuiLookAndFeel::GetInheritedNativeStyle() const {
  const TuiLookAndFeel* source = InheritedSource();
  return source != nullptr && source->FResolvedState.NativeStyle;
}

TgxSkinName TuiLookAndFeel::GetInheritedSkinName() const {
  const TuiLookAndFeel* source = InheritedSource();
  return source != nullptr ? source->FResolvedState.SkinName : TgxSkinName();
}

TuiLookAndFeelPainterClass TuiLookAndFeel::GetInheritedSkinPainter() const {
  if (FIsRoot) return nullptr;
  const TuiLookAndFeel* master = GetEffectiveMaster();
  if (master == nullptr) return nullptr;
  TuiLookAndFeelPainterClass painter = nullptr;
  // Looks the name up again instead of taking the master's FExtendedPainter, which is nullptr
  // while the master is native. A dependant that assigns native style off can thus still draw with
  // the skin its master names.
  master->FindSkinPainter(master->FResolvedState.SkinName, painter);
  return painter;
}

TuiLookAndFeelKind TuiLookAndFeel::GetEffectiveKind() const {
  return FAssignedValues.Contains(lfvKind) ? FData.Kind : GetInheritedKind();
}

bool TuiLookAndFeel::GetEffectiveNativeStyle() const {
  return FAssignedValues.Contains(lfvNativeStyle) ? FData.NativeStyle : GetInheritedNativeStyle();
}

TgxSkinName TuiLookAndFeel::GetEffectiveSkinName() const {
  return FAssignedValues.Contains(lfvSkinName) ? FData.SkinName : GetInheritedSkinName();
}

TuiLookAndFeelPainterClass TuiLookAndFeel::GetEffectiveSkinPainter() const {
  if (!FAssignedValues.Contains(lfvSkinName)) return GetInheritedSkinPainter();
  TuiLookAndFeelPainterClass painter = nullptr;
  FindSkinPainter(FData.SkinName, painter);
  return painter;
}

// Painter is nullptr whenever no skin may be used, but the result tells only whether the name is
// registered: with SkinsAllowed false, a known name gives true and a nullptr painter.
bool TuiLookAndFeel::FindSkinPainter(const TgxSkinName& Name, TuiLookAndFeelPainterClass& Painter) const {
  const bool found = !Name.empty() && detail::gExtendedPainters != nullptr &&
                     detail::gExtendedPainters->FindPainterByName(Name, Painter);
  if (!found || !SkinsAllowed) Painter = nullptr;
  return found;
}

// Native style has to be resolved before the last line, which reads it. FResolvedState.Painter is
// not set here, so callers choose it right afterwards.
void TuiLookAndFeel::UpdateCurrentState() {
  FResolvedState.Kind = GetEffectiveKind();
  FResolvedState.NativeStyle = GetEffectiveNativeStyle();
  FResolvedState.SkinName = GetEffectiveSkinName();
  FResolvedState.SkinsEnabled = SkinsAllowed;
  FExtendedPainter = FResolvedState.NativeStyle ? nullptr : GetEffectiveSkinPainter();
}

void TuiLookAndFeel::NotifyChanged(TuiLookAndFeelValues ChangedValues) {
  // An empty set still goes through if SkinsAllowed differs from the value seen at the last
  // update, because that alone can change the painter.
  if (ChangedValues.Empty() && FResolvedState.SkinsEnabled == SkinsAllowed) return;
  if (FBeingDestroyed) return;
  // The state is refreshed before anyone is told, since dependants read their inherited values
  // from this object's FResolvedState inside MasterChanged.
  UpdateCurrentState();
  FResolvedState.Painter = GetPainterForThemeKinds(0);
  // The registry is followed only while a skin painter is in use; both calls tolerate being
  // repeated.
  if (detail::gExtendedPainters != nullptr) {
    if (FExtendedPainter != nullptr)
      detail::gExtendedPainters->AddSubscriber(this);
    else
      detail::gExtendedPainters->RemoveSubscriber(this);
  }
  // A subscriber may join or leave subscribers while it is told: the walk
  // moves on unless the entry at its index is now another one, and never
  // tells one subscriber twice.
  std::vector<TPersistent*> told;
  Integer i = 0;
  // Take A, B, C. If A leaves while told, B moves to index 0, differs from A, and the index stays
  // put so B comes next. If A leaves and joins again at the end, it is found in told and passed
  // over.
  while (i < FSubscribers.GetCount()) {
    TPersistent* subscriber = GetSubscriber(i);
    if (std::find(told.begin(), told.end(), subscriber) != told.end()) {
      ++i;
      continue;
    }
    told.push_back(subscriber);
    if (IuiLookAndFeelSubscriber* s = detail::SubscriberOf(subscriber)) s->MasterChanged(this, ChangedValues);
    if (i < FSubscribers.GetCount() && GetSubscriber(i) == subscriber) ++i;
  }
  if (OnChangeNotify) OnChangeNotify(this, ChangedValues);
}

// Painter and SkinsEnabled are left out because ReportStateChanges compares just these three
// values.
void TuiLookAndFeel::SavePreviousState() {
  FPreviousState.Kind = FResolvedState.Kind;
  FPreviousState.NativeStyle = FResolvedState.NativeStyle;
  FPreviousState.SkinName = FResolvedState.SkinName;
}

// Compares effective values, not flags, so assigning or unassigning a value that resolves to the
// same result is not reported as a change.
void TuiLookAndFeel::ReportStateChanges() {
  TuiLookAndFeelValues changed;
  if (GetEffectiveKind() != FPreviousState.Kind) changed.Include(lfvKind);
  if (GetEffectiveNativeStyle() != FPreviousState.NativeStyle) changed.Include(lfvNativeStyle);
  if (GetEffectiveSkinName() != FPreviousState.SkinName) changed.Include(lfvSkinName);
  NotifyChanged(changed);
}

TuiLookAndFeel* GetRootLookAndFeel() { return detail::gRoot; }

// ---------------------------------------------------------------- controller

TuiLookAndFeelController::TuiLookAndFeelController(TComponent* AOwner) : TComponent(AOwner) {
  if (detail::gRoot != nullptr) detail::gRoot->AddChangeSubscriber(this);
}

TuiLookAndFeelController::~TuiLookAndFeelController() {
  // Done in the destructor body, where the object still casts to its subscriber interface. The
  // root uses that to recognise a controller and lower the count.
  if (detail::gRoot != nullptr) detail::gRoot->RemoveChangeSubscriber(this);
}

TuiLookAndFeelKind TuiLookAndFeelController::GetKind() const {
  return detail::gRoot != nullptr ? detail::gRoot->GetKind() : lfUltraFlat;
}

void TuiLookAndFeelController::SetKind(TuiLookAndFeelKind Value) {
  if (detail::gRoot != nullptr) detail::gRoot->SetKind(Value);
}

bool TuiLookAndFeelController::GetNativeStyle() const {
  return detail::gRoot != nullptr && detail::gRoot->GetNativeStyle();
}

void TuiLookAndFeelController::SetNativeStyle(bool Value) {
  if (detail::gRoot != nullptr) detail::gRoot->SetNativeStyle(Value);
}

TgxSkinName TuiLookAndFeelController::GetSkinName() const {
  return detail::gRoot != nullptr ? detail::gRoot->GetSkinName() : TgxSkinName();
}

void TuiLookAndFeelController::SetSkinName(const TgxSkinName& Value) {
  if (detail::gRoot != nullptr) detail::gRoot->SetSkinName(Value);
}

// These calls assign the default values in the root rather than unassigning them, and each one
// that alters the resolved state sends its own notification.
void TuiLookAndFeelController::RestoreDefaults() {
  SetKind(lfUltraFlat);
  SetNativeStyle(false);
  SetSkinName(TgxSkinName());
}

void TuiLookAndFeelController::MasterDestroying(TuiLookAndFeel* Sender) {
  // The form is found as a designer would need it; forms built in code have
  // no designer to tell.
  TComponent* owner = GetOwner();
  TForm* form = dynamic_cast<TForm*>(owner);
  if (form == nullptr && dynamic_cast<TCustomFrame*>(owner) != nullptr)
    form = dynamic_cast<TForm*>(owner->GetOwner());
  (void)form;
}

Integer GetLookAndFeelControllerCount() { return detail::gControllerCount; }

// ---------------------------------------------------------------- start-up

void InitializeLookAndFeelUnit() {
  // The registry comes before the root, and both tests make a repeated call harmless to what
  // already exists.
  if (detail::gExtendedPainters == nullptr) detail::gExtendedPainters = new TuiExtendedStylePainters();
  if (detail::gRoot == nullptr) {
    auto* root = new TuiLookAndFeel(nullptr);
    // Set only after construction: gRoot is still nullptr while the constructor runs, so the root
    // neither subscribes to itself nor tries to inherit.
    root->FIsRoot = true;
    detail::gRoot = root;
  }
}

void FinalizeLookAndFeelUnit() {
  if (detail::gRoot != nullptr) {
    TuiLookAndFeel* root = detail::gRoot;
    // gRoot stays set during the delete, so dependants told by MasterDestroying still find a
    // master to resolve against; the destructor clears it once they have been told.
    delete root;
    detail::gRoot = nullptr;
  }
  // The registry goes last because the root's destructor unsubscribes from it. A look and feel
  // that outlives it sees nullptr and skips that step.
  if (detail::gExtendedPainters != nullptr) {
    TuiExtendedStylePainters* painters = detail::gExtendedPainters;
    detail::gExtendedPainters = nullptr;
    delete painters;
  }
}

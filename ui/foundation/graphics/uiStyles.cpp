/*
 * Keeps named styles and style sheets linked, so that a change to one style reaches each sheet and
 * control settings object that uses it. A style tells its listeners; the entry lists among them
 * pass the affected index to their own hook and then, through the owning sheet, to the lists that
 * follow that sheet. An index without an entry of its own is looked up along the followed sheets.
 * A repository holds styles and sheets, frees them at its end and supplies the resolution from
 * which loaded font heights are scaled. Links are kept on both sides, so they must be changed
 * through the setters.
 */
#include "uiStyles.h"

#include <algorithm>

#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiDrawing.h"

namespace {

// A nil parent is valid and means "leave the repository"; a parent of another class raises instead
// of being ignored.
TuiStyleRepository* repositoryOf(TComponent* Parent) {
  if (Parent == nullptr) return nullptr;
  auto* repository = dynamic_cast<TuiStyleRepository*>(Parent);
  if (repository == nullptr) throw EConvertError("Invalid class typecast");
  return repository;
}

// Moves Item between repositories and keeps both sides in step: out of the old list, then the
// field, then into the new list. List is a member pointer, so one routine serves styles and
// sheets. A nil Value only detaches.
template <typename T>
void moveLink(T* Item, TuiStyleRepository*& Field, TuiStyleRepository* Value,
              std::vector<T*> TuiStyleRepository::*List) {
  if (Field == Value) return;
  if (Field) {
    auto& list = Field->*List;
    list.erase(std::remove(list.begin(), list.end(), Item), list.end());
  }
  Field = Value;
  if (Field) {
    auto& list = Field->*List;
    if (std::find(list.begin(), list.end(), Item) == list.end()) list.push_back(Item);
  }
}

}  // namespace

// ---------------------------------------------------------------- TuiCustomStyle

TuiCustomStyle::~TuiCustomStyle() {
  // Finds an empty list when BeforeDestruction has already run; otherwise the remaining listeners
  // are told here, when the derived part of the style is already gone.
  tellListenersFreed();
  SetStyleRepository(nullptr);
}

void TuiCustomStyle::BeforeDestruction() {
  TComponent::BeforeDestruction();
  tellListenersFreed();
}

void TuiCustomStyle::tellListenersFreed() {
  // StyleFreed normally makes the listener unsubscribe, which changes FListeners during the loop,
  // so the end is read afresh each time and no iterator is held.
  while (!FListeners.empty()) {
    const size_t count = FListeners.size();
    IuiStyleNotification* last = FListeners.back();
    last->StyleFreed(this);
    // A listener that stays would be told forever and keep a dangling style.
    if (FListeners.size() == count && FListeners.back() == last) FListeners.pop_back();
  }
}

void TuiCustomStyle::NotifySubscribers() {
  // Listeners may unsubscribe while being told, hence the walk from the end with the index checked
  // again. If the call at 4 shrinks the list to two, 3 and 2 are skipped and the walk goes on at
  // 1.
  for (size_t i = FListeners.size(); i-- > 0;) {
    if (i >= FListeners.size()) continue;
    FListeners[i]->StyleModified(this);
  }
}

// A listener is held once however often it subscribes, so a single Unsubscribe ends it. Users with
// several entries for one style must therefore check that the last one is gone first.
void TuiCustomStyle::Subscribe(IuiStyleNotification* Listener) {
  if (Listener && std::find(FListeners.begin(), FListeners.end(), Listener) == FListeners.end())
    FListeners.push_back(Listener);
}

void TuiCustomStyle::Unsubscribe(IuiStyleNotification* Listener) {
  auto it = std::find(FListeners.begin(), FListeners.end(), Listener);
  if (it != FListeners.end()) FListeners.erase(it);
}

void TuiCustomStyle::SetStyleRepository(TuiStyleRepository* Value) {
  moveLink<TuiCustomStyle>(this, FStyleRepository, Value, &TuiStyleRepository::FItems);
}

TComponent* TuiCustomStyle::GetParentComponent() const { return FStyleRepository; }

void TuiCustomStyle::SetParentComponent(TComponent* Value) {
  // During loading the link is set by ReadState instead.
  if (IsLoading()) return;
  SetStyleRepository(repositoryOf(Value));
}

void TuiCustomStyle::ReadState(TComponent* ReaderParent) { SetStyleRepository(repositoryOf(ReaderParent)); }

// ---------------------------------------------------------------- TuiStyle

TuiStyle::TuiStyle(TComponent* AOwner)
    : TuiCustomStyle(AOwner), FBitmap(std::make_unique<TBitmap>()), FFont(std::make_unique<TFont>()) {
  // Changes made directly on the bitmap or font object, not only through the setters, thus update
  // the assigned flags and reach the subscribers.
  FBitmap->OnChange = [this](TObject*) { bitmapChanged(); };
  FFont->OnChange = [this](TObject*) { fontChanged(); };
}

TuiStyle::~TuiStyle() {
  // The handlers capture this, so they are cut before the members are destroyed and cannot call
  // into a half-destroyed style.
  FBitmap->OnChange = nullptr;
  FFont->OnChange = nullptr;
}

void TuiStyle::bitmapChanged() {
  if (FResetting) return;
  if (FBitmap->GetEmpty())
    FAssignedValues.Exclude(svBitmap);
  else
    FAssignedValues.Include(svBitmap);
  NotifySubscribers();
}

// A font has no empty state to test, so any change marks it as assigned, unlike the bitmap, whose
// flag follows whether it is empty.
void TuiStyle::fontChanged() {
  if (FResetting) return;
  FAssignedValues.Include(svFont);
  NotifySubscribers();
}

void TuiStyle::SetAssignedValues(TuiStyleValues Value) {
  if (Value == FAssignedValues) return;
  FAssignedValues = Value;
  NotifySubscribers();
}

void TuiStyle::SetBitmap(TBitmap* Value) { FBitmap->Assign(Value); }

void TuiStyle::SetFont(TFont* Value) { FFont->Assign(Value); }

// clDefault stands for "not assigned" and clears the flag. Setting the colour already held changes
// nothing, not even the flag.
void TuiStyle::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  if (Value == clDefault)
    FAssignedValues.Exclude(svColor);
  else
    FAssignedValues.Include(svColor);
  NotifySubscribers();
}

void TuiStyle::SetTextColor(TColor Value) {
  if (Value == FTextColor) return;
  FTextColor = Value;
  if (Value == clDefault)
    FAssignedValues.Exclude(svTextColor);
  else
    FAssignedValues.Include(svTextColor);
  NotifySubscribers();
}

void TuiStyle::Assign(TPersistent* Source) {
  if (auto* style = dynamic_cast<TuiStyle*>(Source)) {
    SetBitmap(style->GetBitmap());
    SetColor(style->GetColor());
    SetFont(style->GetFont());
    SetTextColor(style->GetTextColor());
    // Must come last: the setters above switch flags on and off themselves, and this puts back
    // exactly the source's set, for instance a colour that is held but not marked as assigned.
    SetAssignedValues(style->GetAssignedValues());
    return;
  }
  TuiCustomStyle::Assign(Source);
}

void TuiStyle::ResetValues() {
  // Silences bitmapChanged while the bitmap is emptied, so subscribers hear of the reset once, at
  // the end. The scope exit lifts the flag even when Assign raises. The font object keeps its
  // values; only its flag is cleared.
  FResetting = true;
  {
    TScopeExit reset([this] { FResetting = false; });
    FAssignedValues.Clear();
    FBitmap->Assign(nullptr);
    FColor = clDefault;
    FTextColor = clDefault;
  }
  NotifySubscribers();
}

void TuiStyle::ReadState(TComponent* ReaderParent) {
  // The base call sets the repository, whose resolution the scaling below needs.
  TuiCustomStyle::ReadState(ReaderParent);
  if (TuiStyleRepository* repository = GetStyleRepository())
    FFont->SetHeight(repository->GetScaledFontHeight(FFont->GetHeight()));
}

// ---------------------------------------------------------------- TuiCustomStyles

TuiCustomStyles::~TuiCustomStyles() {
  // Set first, so that removing entries and leaving the followed sheet neither calls EntryChanged
  // nor spreads changes from an object that is going away.
  FDestroying = true;
  RemoveAllEntries();
  SetFollowedSheet(nullptr);
}

HRESULT TuiCustomStyles::QueryInterface(const TGUID& IID, void** Obj) {
  if (IID == IuiStyleNotification::IID) {
    if (Obj) *Obj = static_cast<IuiStyleNotification*>(this);
    _AddRef();
    return hrOK;
  }
  return TuiInterfacedPersistent::QueryInterface(IID, Obj);
}

// Only the followed sheet is taken over; the entries of this object stay as they are.
void TuiCustomStyles::Assign(TPersistent* Source) {
  if (auto* styles = dynamic_cast<TuiCustomStyles*>(Source)) {
    SetFollowedSheet(styles->GetFollowedSheet());
    return;
  }
  TuiInterfacedPersistent::Assign(Source);
}

// The nearest entry wins. With an entry for 2 here and entries for 2 and 5 in the followed sheet,
// 2 is answered from here, 5 from the sheet and 7 gives nil.
TuiCustomStyle* TuiCustomStyles::GetValue(Integer Index) const {
  const TuiCustomStyles* styles = this;
  // The chain has no cycles (the setter refuses them); the bound is a guard.
  for (Integer depth = 0; styles != nullptr && depth < 1024; ++depth) {
    for (const TItem& item : styles->FItems)
      if (item.Index == Index) return item.Style;
    styles = styles->FFollowedSheet ? styles->FFollowedSheet->GetStyles() : nullptr;
  }
  return nullptr;
}

// Keeps at most one entry per index and never one with a nil style: nil removes the entry, which
// lets the followed sheet's style show through again.
void TuiCustomStyles::SetValue(Integer Index, TuiCustomStyle* Style) {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].Index != Index) continue;
    if (FItems[i].Style == Style) return;
    if (Style == nullptr) {
      RemoveEntry(static_cast<Integer>(i));
      return;
    }
    TuiCustomStyle* old = FItems[i].Style;
    // Replaced before the test below, so that the test counts only the other entries still using
    // the old style.
    FItems[i].Style = Style;
    if (std::none_of(FItems.begin(), FItems.end(), [old](const TItem& e) { return e.Style == old; }))
      old->Unsubscribe(this);
    Style->Subscribe(this);
    ProcessItemChange(Index);
    return;
  }
  if (Style == nullptr) return;
  // The entry is in place before the change is reported, so a handler that asks for Index gets the
  // new style.
  FItems.push_back(TItem{Index, Style});
  Style->Subscribe(this);
  ProcessItemChange(Index);
}

void TuiCustomStyles::RemoveEntry(Integer I) {
  // A copy, because the index and style are still needed after the erase. An index out of range
  // raises from at().
  const TItem item = FItems.at(static_cast<size_t>(I));
  FItems.erase(FItems.begin() + I);
  // Another item may hold the same style and must still hear of it.
  if (std::none_of(FItems.begin(), FItems.end(), [&item](const TItem& e) { return e.Style == item.Style; }))
    item.Style->Unsubscribe(this);
  ProcessItemChange(item.Index);
}

void TuiCustomStyles::RemoveAllEntries() {
  for (Integer i = GetCount(); i-- > 0;) RemoveEntry(i);
}

// One style may stand under several indexes; each of them is reported.
void TuiCustomStyles::StyleModified(TuiCustomStyle* Style) {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Style == Style) ProcessItemChange(FItems[i].Index);
}

void TuiCustomStyles::StyleFreed(TuiCustomStyle* Style) {
  // RemoveEntry reports the change, and a handler may remove more entries, so the index is checked
  // again on each step. Removing the last entry for Style also unsubscribes, which lets the
  // style's own loop move on.
  for (Integer i = GetCount(); i-- > 0;)
    if (i < GetCount() && FItems[static_cast<size_t>(i)].Style == Style) RemoveEntry(i);
}

// Runs down the whole tree of followers, since PropagateStyleChange calls this again for each of
// them. A follower is told even when its own entry hides the change.
void TuiCustomStyles::ProcessItemChange(Integer Index) {
  if (FDestroying) return;
  EntryChanged(Index);
  if (FOwnerStyleSheet) FOwnerStyleSheet->PropagateStyleChange(Index);
}

// Nil is accepted. Refused are the owner sheet itself, a sheet with another styles class and one
// whose chain leads back here: if B follows A, A may not follow B, because the walk from B reaches
// A. Without an owner sheet nothing can lead back.
bool TuiCustomStyles::canFollow(TuiCustomStyleSheet* Sheet) const {
  if (Sheet == nullptr) return true;
  if (Sheet == FOwnerStyleSheet || Sheet->StylesClass() != ClassType()) return false;
  if (FOwnerStyleSheet == nullptr) return true;
  std::vector<TuiCustomStyleSheet*> seen;
  for (TuiCustomStyleSheet* s = Sheet; s != nullptr; s = s->GetStyles()->FFollowedSheet) {
    if (s == FOwnerStyleSheet) return false;
    if (std::find(seen.begin(), seen.end(), s) != seen.end()) return false;
    seen.push_back(s);
  }
  return true;
}

namespace {
// Gathers each index used along the chain once: a sheet with 1 and 3 that follows one with 3 and 4
// gives 1, 3, 4.
void collectIndexes(TuiCustomStyleSheet* Sheet, std::vector<Integer>& Indexes) {
  std::vector<TuiCustomStyleSheet*> seen;
  for (; Sheet != nullptr && std::find(seen.begin(), seen.end(), Sheet) == seen.end();) {
    seen.push_back(Sheet);
    TuiCustomStyles* styles = Sheet->GetStyles();
    for (Integer i = 0; i < styles->GetCount(); ++i) {
      const Integer index = styles->GetItemIndex(i);
      if (std::find(Indexes.begin(), Indexes.end(), index) == Indexes.end()) Indexes.push_back(index);
    }
    Sheet = styles->GetFollowedSheet();
  }
}
}  // namespace

// A sheet that canFollow refuses is ignored silently. Indexes of both the old and the new chain
// are gathered, as either can change what GetValue answers.
void TuiCustomStyles::SetFollowedSheet(TuiCustomStyleSheet* Value) {
  if (Value == FFollowedSheet || !canFollow(Value)) return;
  std::vector<Integer> indexes;
  if (FFollowedSheet) {
    if (!FDestroying) collectIndexes(FFollowedSheet, indexes);
    auto& followers = FFollowedSheet->FFollowers;
    followers.erase(std::remove(followers.begin(), followers.end(), this), followers.end());
  }
  FFollowedSheet = Value;
  if (FFollowedSheet) {
    FFollowedSheet->FFollowers.push_back(this);
    collectIndexes(FFollowedSheet, indexes);
  }
  // Reported only after the new link stands, so handlers read the new values. Old indexes 1, 2 and
  // new ones 2, 5 give one report each for 1, 2 and 5.
  for (Integer index : indexes) ProcessItemChange(index);
}

// ---------------------------------------------------------------- TuiCustomStyleSheet

TuiCustomStyleSheet::TuiCustomStyleSheet(TComponent* AOwner) : TuiComponent(AOwner) { FBuiltIn = IsDesigning(); }

TuiCustomStyleSheet::~TuiCustomStyleSheet() {
  // Followers are released while this sheet's styles still exist, because SetFollowedSheet reads
  // their indexes to report what is lost.
  while (!FFollowers.empty()) {
    TuiCustomStyles* follower = FFollowers.back();
    follower->SetFollowedSheet(nullptr);
    // Never loop on a follower that could not let go.
    if (!FFollowers.empty() && FFollowers.back() == follower) FFollowers.pop_back();
  }
  SetStyleRepository(nullptr);
  FStyles.reset();
}

// The styles object is made on first use, owned by the sheet and linked back to it, so its changes
// can reach the followers.
TuiCustomStyles* TuiCustomStyleSheet::GetStyles() {
  if (!FStyles) {
    TObject* object = StylesClass()->Create(nullptr);
    auto* styles = dynamic_cast<TuiCustomStyles*>(object);
    if (styles == nullptr) {
      // Nothing owns the object yet, so it is freed before raising.
      delete object;
      throw EConvertError("Invalid class typecast");
    }
    FStyles.reset(styles);
    FStyles->FOwnerStyleSheet = this;
  }
  return FStyles.get();
}

void TuiCustomStyleSheet::Assign(TPersistent* Source) {
  if (auto* sheet = dynamic_cast<TuiCustomStyleSheet*>(Source)) {
    // GetCaption falls back on the name, so a source called Sheet1 without a caption gives this
    // sheet the caption Sheet1, unless that is its own name.
    SetCaption(sheet->GetCaption());
    GetStyles()->Assign(sheet->GetStyles());
    return;
  }
  TuiComponent::Assign(Source);
}

void TuiCustomStyleSheet::PropagateStyleChange(Integer Index) {
  // Goes by index, as a handler may add or remove followers and so invalidate iterators.
  for (size_t i = 0; i < FFollowers.size(); ++i) FFollowers[i]->ProcessItemChange(Index);
  RefreshHiddenLinks();
}

String TuiCustomStyleSheet::GetCaption() const { return FCaption.empty() ? GetName() : FCaption; }

void TuiCustomStyleSheet::SetCaption(const String& Value) {
  // A caption equal to the name, ignoring case, is stored as empty, so GetCaption keeps following
  // the name when it changes.
  if (AnsiCompareText(Value, GetName()) == 0) {
    FCaption.clear();
    return;
  }
  if (Value != FCaption) FCaption = Value;
}

void TuiCustomStyleSheet::WriteBuiltIn(TStream* Stream) const {
  const Byte value = FBuiltIn ? 1 : 0;
  Stream->WriteBuffer(&value, 1);
}

void TuiCustomStyleSheet::ReadBuiltIn(TStream* Stream) {
  Byte value = 0;
  Stream->ReadBuffer(&value, 1);
  FBuiltIn = value != 0;
}

// Adds the owners of this sheet's styles that differ from the sheet's own owner, each once. Styles
// reached through a followed sheet are not looked at.
void TuiCustomStyleSheet::CollectHiddenLinks(TList* List) {
  if (GetOwner() == nullptr) return;
  TuiCustomStyles* styles = GetStyles();
  for (Integer i = 0; i < styles->GetCount(); ++i) {
    TComponent* owner = styles->GetItemStyle(i)->GetOwner();
    if (owner != GetOwner() && List->IndexOf(owner) < 0) List->Add(owner);
  }
}

void TuiCustomStyleSheet::SetStyleRepository(TuiStyleRepository* Value) {
  moveLink<TuiCustomStyleSheet>(this, FStyleRepository, Value, &TuiStyleRepository::FStyleSheets);
}

TComponent* TuiCustomStyleSheet::GetParentComponent() const { return FStyleRepository; }

void TuiCustomStyleSheet::SetParentComponent(TComponent* Value) {
  if (IsLoading()) return;
  SetStyleRepository(repositoryOf(Value));
}

void TuiCustomStyleSheet::ReadState(TComponent* ReaderParent) { SetStyleRepository(repositoryOf(ReaderParent)); }

// ---------------------------------------------------------------- TuiStyleRepository

TuiStyleRepository::~TuiStyleRepository() {
  // Styles go before sheets, so sheets still exist to drop their entries when StyleFreed arrives.
  // A freed style leaves FItems through its destructor; the check after it keeps the loop from
  // freeing the same pointer twice.
  while (!FItems.empty()) {
    TuiCustomStyle* style = FItems.back();
    FreeObject(style);
    if (!FItems.empty() && FItems.back() == style) FItems.pop_back();
  }
  while (!FStyleSheets.empty()) {
    TuiCustomStyleSheet* sheet = FStyleSheets.back();
    FreeObject(sheet);
    if (!FStyleSheets.empty() && FStyleSheets.back() == sheet) FStyleSheets.pop_back();
  }
}

TuiCustomStyle* TuiStyleRepository::NewItem(const TMetaClass* StyleClass) { return NewItemEx(StyleClass, this); }

// The owner may differ from the repository; the new style is listed here either way and is freed
// with the repository if it still exists then.
TuiCustomStyle* TuiStyleRepository::NewItemEx(const TMetaClass* StyleClass, TComponent* AOwner) {
  if (StyleClass == nullptr || !StyleClass->InheritsFrom(TuiCustomStyle::StaticClass()))
    throw EConvertError("Invalid class typecast");
  auto* style = static_cast<TuiCustomStyle*>(StyleClass->Create(AOwner));
  style->SetStyleRepository(this);
  return style;
}

TuiCustomStyleSheet* TuiStyleRepository::NewStyleSheet(const TMetaClass* SheetClass) {
  return NewStyleSheetEx(SheetClass, this);
}

TuiCustomStyleSheet* TuiStyleRepository::NewStyleSheetEx(const TMetaClass* SheetClass, TComponent* AOwner) {
  if (SheetClass == nullptr || !SheetClass->InheritsFrom(TuiCustomStyleSheet::StaticClass()))
    throw EConvertError("Invalid class typecast");
  auto* sheet = static_cast<TuiCustomStyleSheet*>(SheetClass->Create(AOwner));
  sheet->SetStyleRepository(this);
  return sheet;
}

// Children with another owner than Root are passed over, even though they are listed here.
void TuiStyleRepository::GetChildren(const TGetChildProc& Proc, TComponent* Root) const {
  for (TuiCustomStyle* style : FItems)
    if (style->GetOwner() == Root) Proc(style);
  for (TuiCustomStyleSheet* sheet : FStyleSheets)
    if (sheet->GetOwner() == Root) Proc(sheet);
}

// Stored lowest byte first whatever the machine's byte order: 96 becomes the bytes 96, 0, 0, 0.
void TuiStyleRepository::WritePixelsPerInch(TStream* Stream) const {
  Byte bytes[4];
  const Cardinal value = static_cast<Cardinal>(ScreenDPI().Y);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<Byte>(value >> (8 * i));
  Stream->WriteBuffer(bytes, 4);
}

void TuiStyleRepository::ReadPixelsPerInch(TStream* Stream) {
  Byte bytes[4];
  Stream->ReadBuffer(bytes, 4);
  Cardinal value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<Cardinal>(bytes[i]) << (8 * i);
  FPixelsPerInch = static_cast<Integer>(value);
}

Integer TuiStyleRepository::GetScaledFontHeight(Integer Height) const {
  return GetScaledFontHeight(Height, ScreenDPI().Y);
}

// Scales from the stored resolution to the screen's: height -12 stored at 96 becomes -18 at 144. A
// stored resolution of 0 leaves the height alone and also avoids a division by zero.
Integer TuiStyleRepository::GetScaledFontHeight(Integer Height, Integer ScreenPixelsPerInch) const {
  if (FScalable && FPixelsPerInch != 0 && ScreenPixelsPerInch != FPixelsPerInch)
    return MulDiv(Height, ScreenPixelsPerInch, FPixelsPerInch);
  return Height;
}

// ---------------------------------------------------------------- unit start

void InitializeStylesUnit() {
  // Lets an explicit call and the static object below both run this while the class is registered
  // once.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterClasses({TuiStyle::StaticClass()});
}

namespace {
struct StylesUnitLifetime {
  StylesUnitLifetime() { InitializeStylesUnit(); }
} gStylesUnit;
}  // namespace

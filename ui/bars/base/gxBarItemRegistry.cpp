/*
 * Keeps three independent stores for bars: a registry pairing item classes with their control
 * classes, a set of style slots that reports font or colour changes, and the lists of merged bars.
 * The registry is created on first request and hangs on the unit state, whose finalizing flag
 * stops it from being created anew. Style slots hold a snapshot of the values last seen; style
 * events and assignments both end in RefreshSlot, which compares, stores and passes the result to
 * Report.
 */
#include "gxBarItemRegistry.h"

#include <algorithm>

#include "gxBarStrs.h"
#include "gxBarToolkit.h"
#include "Application.h"
#include "platform/rtl/Assert.h"
#include "uiGdiPlus.h"

namespace {

struct TBarUnitState {
  bool Finalizing = false;
  TgxBarItemList* Registry = nullptr;
};
TBarUnitState gUnit;

bool sameFont(const TgxBarItemStyleFontData& A, const TgxBarItemStyleFontData& B) {
  return A.Height == B.Height && A.Pitch == B.Pitch && A.Style == B.Style && A.Charset == B.Charset && A.Name == B.Name;
}

TgxBarItemStyleFontData fontDataOf(TFont* Font) {
  TgxBarItemStyleFontData d;
  d.Height = Font->GetHeight();
  d.Pitch = static_cast<Byte>(Font->GetPitch());
  Byte style = 0;
  for (TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
    if (Font->GetStyle().Contains(s)) style |= static_cast<Byte>(1 << s);
  d.Style = style;
  d.Charset = static_cast<Byte>(Font->GetCharset());
  // GDI's LOGFONT holds 31 characters and a terminator, so names that differ only later compare as
  // equal.
  d.Name = Font->GetName().substr(0, 31);
  return d;
}

bool colorDiffers(TuiStyleValues Old, TuiStyleValues New, TuiStyleValue Value, TColor OldColor, TColor NewColor) {
  const bool o = Old.Contains(Value), n = New.Contains(Value);
  if (!o && !n) return false;
  if (o != n) return true;
  // Resolved to RGB, so a system colour and a literal of the same value count as no change.
  return ColorToRGB(OldColor) != ColorToRGB(NewColor);
}

}  // namespace

// ---------------------------------------------------------------- registry

TgxBarItemList::~TgxBarItemList() {
  while (GetCount() > 0) UnregisterItemClass(GetCount() - 1);
}

TRegItemRecord* TgxBarItemList::Get(Integer Index) const {
  ZDB_ASSERT(Index >= 0 && Index < GetCount());
  return FRecords[static_cast<size_t>(Index)].get();
}

void TgxBarItemList::RegisterItemClass(const TMetaClass* ItemClass, const TMetaClass* ItemControlClass, bool Visible) {
  auto record = std::make_unique<TRegItemRecord>();
  record->ItemClass = ItemClass;
  record->ItemControlClass = ItemControlClass;
  record->Visible = Visible;
  FRecords.push_back(std::move(record));
  RegisterMetaClass(ItemClass);
}

void TgxBarItemList::UnregisterItemClass(Integer Index) {
  ZDB_ASSERT(Index >= 0 && Index < GetCount());
  UnRegisterClass(FRecords[static_cast<size_t>(Index)]->ItemClass);
  FRecords.erase(FRecords.begin() + Index);
}

const TMetaClass* TgxBarItemList::ControlClassOf(const TMetaClass* ItemClass) const {
  for (const auto& r : FRecords)
    if (r->ItemClass == ItemClass) return r->ItemControlClass;
  return nullptr;
}

Integer TgxBarItemList::GetOfferedItemClassCount() const {
  return static_cast<Integer>(std::count_if(FRecords.begin(), FRecords.end(), [](const auto& r) { return r->Visible; }));
}

const TMetaClass* TgxBarItemList::GetOfferedItemClass(Integer Index) const {
  // Index falls only on visible records, thanks to the short-circuit. With visible, hidden,
  // visible, Index 1 drops to 0 at the first, skips the second and returns the third. A negative
  // or too large Index gives nullptr.
  for (const auto& r : FRecords)
    if (r->Visible && Index-- == 0) return r->ItemClass;
  return nullptr;
}

TgxBarItemList* GetItemClassRegistry() {
  // The result is null once finalizing has begun and there is no registry, so callers at shutdown
  // must expect it.
  if (gUnit.Registry == nullptr && !gUnit.Finalizing) gUnit.Registry = new TgxBarItemList;
  return gUnit.Registry;
}

// ---------------------------------------------------------------- item style data

TgxBarItemStylesData::TgxBarItemStylesData(Integer AStyleCount) : FSlots(static_cast<size_t>(AStyleCount)) {}

TgxBarItemStylesData::~TgxBarItemStylesData() {
  // Set first, so clearing the slots still unsubscribes from the styles but reports nothing.
  FIsDestroying = true;
  for (Integer i = 0; i < GetStyleCount(); ++i) SetStyle(i, nullptr);
}

TuiStyle* TgxBarItemStylesData::GetStyle(Integer Index) const {
  ZDB_ASSERT(Index >= 0 && Index < GetStyleCount());
  return FSlots[static_cast<size_t>(Index)].Style;
}

Integer TgxBarItemStylesData::ReferenceCount(TuiStyle* Style) const {
  return static_cast<Integer>(std::count_if(FSlots.begin(), FSlots.end(), [&](const TSlot& s) { return s.Style == Style; }));
}

void TgxBarItemStylesData::SetStyle(Integer Index, TuiStyle* Value) {
  ZDB_ASSERT(Index >= 0 && Index < GetStyleCount());
  TSlot& slot = FSlots[static_cast<size_t>(Index)];
  if (slot.Style == Value) return;
  TuiStyle* old = slot.Style;
  slot.Style = Value;
  // Counted after the slot has changed: 0 means the last use of old is gone, 1 that Value is new
  // here. A style in two slots is thus subscribed once and stays so until both are cleared.
  if (old != nullptr && ReferenceCount(old) == 0) old->Unsubscribe(this);
  if (Value != nullptr && ReferenceCount(Value) == 1) Value->Subscribe(this);
  RefreshSlot(slot);
}

void TgxBarItemStylesData::RefreshSlot(TSlot& Slot) {
  if (FIsDestroying) return;
  const TuiStyleValues oldSet = Slot.Assigned;
  const TuiStyleValues newSet = Slot.Style ? Slot.Style->GetAssignedValues() : TuiStyleValues{};
  const TColor newColor = Slot.Style ? Slot.Style->GetColor() : clDefault;
  const TColor newTextColor = Slot.Style ? Slot.Style->GetTextColor() : clDefault;
  const bool colorChanged = colorDiffers(oldSet, newSet, svColor, Slot.Color, newColor);
  const bool textChanged = colorDiffers(oldSet, newSet, svTextColor, Slot.TextColor, newTextColor);
  bool fontChanged = false;
  TgxBarItemStyleFontData newFont;
  // A slot without a style has an empty newSet, so Slot.Style is not null when the font is read.
  if (newSet.Contains(svFont)) newFont = fontDataOf(Slot.Style->GetFont());
  if (oldSet.Contains(svFont) || newSet.Contains(svFont))
    fontChanged = oldSet.Contains(svFont) != newSet.Contains(svFont) || !sameFont(Slot.Font, newFont);
  // The snapshot is complete before Report, so a handler that changes a style again is compared
  // with current values.
  Slot.Assigned = newSet;
  // An unassigned value leaves its stale copy behind, which the Assigned set keeps out of later
  // comparisons.
  if (newSet.Contains(svColor)) Slot.Color = newColor;
  if (newSet.Contains(svFont)) Slot.Font = newFont;
  if (newSet.Contains(svTextColor)) Slot.TextColor = newTextColor;
  if (fontChanged)
    Report(gxStyleChangeFont);
  else if (colorChanged || textChanged)
    Report(gxStyleChangeColor);
}

void TgxBarItemStylesData::Report(Integer Kind) {
  if (FLockCount > 0) {
    // A font change outranks colour: colour, font, colour under one lock leaves font pending.
    if (FPendingKind != gxStyleChangeFont && FPendingKind != Kind) FPendingKind = Kind;
    return;
  }
  if (OnChange) OnChange(Kind);
}

void TgxBarItemStylesData::StyleChanged(TuiCustomStyle* Style) {
  // The lock merges the reports of several slots sharing the style into one.
  BeginChange();
  for (TSlot& slot : FSlots)
    if (slot.Style == Style) RefreshSlot(slot);
  EndChange();
}

void TgxBarItemStylesData::StyleRemoved(TuiCustomStyle* Style) {
  BeginChange();
  // Clearing through SetStyle also drops the subscription with the last slot.
  for (Integer i = 0; i < GetStyleCount(); ++i)
    if (FSlots[static_cast<size_t>(i)].Style == Style) SetStyle(i, nullptr);
  EndChange();
}

void TgxBarItemStylesData::BeginChange() {
  if (FLockCount++ == 0) FPendingKind = gxStyleChangeNone;
}

void TgxBarItemStylesData::EndChange() {
  ZDB_ASSERT(FLockCount > 0);
  if (--FLockCount == 0 && FPendingKind != gxStyleChangeNone && OnChange) OnChange(FPendingKind);
}

// ---------------------------------------------------------------- merge data

TgxBarMergeData::TgxBarMergeData() : FreeNotificator(std::make_unique<TuiFreeNotificator>(nullptr)) {
  // Removes repeats of the bar too, since saving appends without looking for duplicates. The
  // lambda holds this, so the object must stay at its address.
  FreeNotificator->OnFreeNotification = [this](TComponent* Bar) {
    SavedMergedBarList.erase(std::remove(SavedMergedBarList.begin(), SavedMergedBarList.end(), Bar),
                             SavedMergedBarList.end());
  };
}

TgxBarMergeData::~TgxBarMergeData() { ClearSavedMergedBars(); }

void TgxBarMergeData::SaveMergedBars(std::vector<TComponent*>* List) {
  // Bars copied to the caller's list are not watched for destruction here; those saved below are.
  if (List != nullptr) {
    List->insert(List->end(), MergedBarList.begin(), MergedBarList.end());
    return;
  }
  for (TComponent* bar : MergedBarList) {
    SavedMergedBarList.push_back(bar);
    FreeNotificator->AddSender(bar);
  }
}

void TgxBarMergeData::ClearSavedMergedBars() {
  for (TComponent* bar : SavedMergedBarList) FreeNotificator->RemoveSender(bar);
  SavedMergedBarList.clear();
}

TComponent* TgxBarMergeData::GetSavedMergedBar(Integer Index) const {
  ZDB_ASSERT(Index >= 0 && Index < GetSavedMergedBarCount());
  return SavedMergedBarList[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------- unit state

void SetBarUnitFinalizing(bool Finalizing) { gUnit.Finalizing = Finalizing; }

// Without SetBarUnitFinalizing(true) beforehand, a later GetItemClassRegistry would build a new
// registry.
void FreeItemClassRegistry() {
  delete gUnit.Registry;
  gUnit.Registry = nullptr;
}

bool IsBarUnitFinalizing() { return gUnit.Finalizing; }

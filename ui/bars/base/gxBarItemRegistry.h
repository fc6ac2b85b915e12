#pragma once
// The item-class registry (which item control shows each item class and
// whether the class is offered in the dialogs), the per-item cache of its
// styles that turns style changes into two kinds of change, the per-toolbar
// merge record, and the start-up and shut-down of the bars unit.
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Classes.h"
#include "uiObjectLinks.h"
#include "uiStyles.h"

// ---------------------------------------------------------------- registry

class TRegItemRecord : public TObject {
 public:
  const TMetaClass* ItemClass = nullptr;
  const TMetaClass* ItemControlClass = nullptr;
  bool Visible = false;
};

// Owns its records in registration order.
class TgxBarItemList : public TObject {
 public:
  ~TgxBarItemList() override;
  Integer GetCount() const { return static_cast<Integer>(FRecords.size()); }
  TRegItemRecord* Get(Integer Index) const;
  // Appends a record and registers the item class for streaming.
  void RegisterItemClass(const TMetaClass* ItemClass, const TMetaClass* ItemControlClass, bool Visible);
  // Unregisters the class from streaming and frees the record.
  void UnregisterItemClass(Integer Index);
  // The record of exactly this class (not of an ancestor); nullptr when none.
  const TMetaClass* ControlClassOf(const TMetaClass* ItemClass) const;
  Integer GetOfferedItemClassCount() const;
  // nullptr out of range.
  const TMetaClass* GetOfferedItemClass(Integer Index) const;

 private:
  std::vector<std::unique_ptr<TRegItemRecord>> FRecords;
};

// Created on first use; nullptr once the unit's shut-down has begun.
TgxBarItemList* GetItemClassRegistry();

// ---------------------------------------------------------------- item style data

// Change kinds: a colour or text colour, the font, nothing.
inline constexpr Integer gxStyleChangeColor = 0;
inline constexpr Integer gxStyleChangeFont = 1;
inline constexpr Integer gxStyleChangeNone = 2;

struct TgxBarItemStyleFontData {
  Integer Height = 0;
  Byte Pitch = 0;
  Byte Style = 0;
  Byte Charset = 0;
  String Name;  // at most 31 characters
};

class TgxBarItemStylesData : public TObject, public IuiStyleNotification {
 public:
  explicit TgxBarItemStylesData(Integer AStyleCount);
  ~TgxBarItemStylesData() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IuiStyleNotification>(this, IID, Obj);
  }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  Integer GetStyleCount() const { return static_cast<Integer>(FSlots.size()); }
  TuiStyle* GetStyle(Integer Index) const;
  void SetStyle(Integer Index, TuiStyle* Value);
  void StyleModified(TuiCustomStyle* Style) override { StyleChanged(Style); }
  void StyleFreed(TuiCustomStyle* Style) override { StyleRemoved(Style); }
  void StyleChanged(TuiCustomStyle* Style);
  void StyleRemoved(TuiCustomStyle* Style);
  void BeginChange();
  void EndChange();
  Integer GetPendingKind() const { return FPendingKind; }

  std::function<void(Integer Kind)> OnChange;

 private:
  struct TSlot {
    TuiStyle* Style = nullptr;
    TuiStyleValues Assigned;
    TColor Color = clDefault;
    TgxBarItemStyleFontData Font;
    TColor TextColor = clDefault;
  };
  Integer ReferenceCount(TuiStyle* Style) const;
  void RefreshSlot(TSlot& Slot);
  void Report(Integer Kind);

  std::vector<TSlot> FSlots;
  Integer FLockCount = 0;
  Integer FPendingKind = gxStyleChangeNone;
  bool FIsDestroying = false;
};

// ---------------------------------------------------------------- merge data

class TgxBarMergeData : public TObject {
 public:
  TgxBarMergeData();
  ~TgxBarMergeData() override;

  // Appends the merged bars to List, or with nullptr to the saved list
  // (watching each saved bar for its destruction).
  void SaveMergedBars(std::vector<TComponent*>* List);
  void ClearSavedMergedBars();
  Integer GetSavedMergedBarCount() const { return static_cast<Integer>(SavedMergedBarList.size()); }
  TComponent* GetSavedMergedBar(Integer Index) const;

  std::unique_ptr<TuiFreeNotificator> FreeNotificator;
  std::vector<TComponent*> MergedBarList;
  std::vector<TComponent*> SavedMergedBarList;
  bool CreatedByMerge = false;
  bool VisibleAfterCustomizing = false;
  TComponent* MergedWith = nullptr;
  bool VisibleBeforeMerging = false;
};

// ---------------------------------------------------------------- unit state

// Set by the unit's start-up and shut-down (gxBarUnit.h); while finalizing,
// the registry is not made afresh.
void SetBarUnitFinalizing(bool Finalizing);
void FreeItemClassRegistry();
bool IsBarUnitFinalizing();

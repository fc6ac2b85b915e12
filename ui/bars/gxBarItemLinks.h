#pragma once
// Item links place an item at one position of a toolbar or menu; a link
// collection holds the links of one owner and derives the lists that bar
// controls lay out. While a bar control shows the collection, every link
// that can be visible has an item control.
#include <vector>

#include "platform/gui/Control.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"
#include "ui/bars/gxBarToolkit.h"

class TCustomgxBarControl;
class TgxBarItem;
class TgxBarItemControl;
class TgxBarItemLinks;
class TgxBarManager;

class TgxBarItemLink : public TCollectionItem {
  RTL_CLASS(TgxBarItemLink, TCollectionItem)

 public:
  explicit TgxBarItemLink(TCollection* Collection);
  ~TgxBarItemLink() override;

  TgxBarItemLinks* GetLinks() const;
  TgxBarItem* GetItem() const { return FItem; }
  // Refreshes the collection's lists; a link without an item has no place.
  void SetItem(TgxBarItem* Value);
  bool GetStoredBeginGroup() const { return FBeginGroup; }
  void SetBeginGroup(bool Value);
  // Whether a group line shows before the link: never for the first visible
  // link; also for a link after hidden links of which one begins a group.
  bool GetBeginGroup() const;
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  bool CanBeVisible() const;

  TgxBarItemControl* GetControl() const { return FControl; }
  TCustomgxBarControl* BarControl() const;
  TgxBarManager* Manager() const;
  Integer VisibleIndex() const;
  Integer CanVisibleIndex() const;
  // With an item, no control yet and a bar control that has its window and
  // is not going away: the control of the item's control class.
  void CreateControl();
  void DestroyControl();
  const TRect& GetItemRect() const { return FItemRect; }
  void SetItemRect(const TRect& Value) { FItemRect = Value; }
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer Value) { FRowHeight = Value; }
  // The item's caption.
  String GetCaption() const;
  // The levels the bar may show the link at; the control's possible levels
  // when none of them is left.
  TgxBarItemViewLevels GetViewLevels() const { return FViewLevels; }
  void SetViewLevels(TgxBarItemViewLevels Value) { FViewLevels = Value; }

  // ---- recent use (personalised menus)
  bool GetMostRecentlyUsed() const { return FMostRecentlyUsed; }
  void SetMostRecentlyUsed(bool Value);
  Cardinal GetUseCount() const { return FUseCount; }
  void SetUseCount(Cardinal Value) { FUseCount = Value; }
  // Position in the recent order of its collection; -1 without one.
  Integer RecentIndex() const;
  // Clamped to the last position; without a collection kept for later.
  void SetRecentIndex(Integer Value);
  // To the front of the recent order; with Count one use more.
  void TouchRecent(bool Count);
  void MakeRecentlyUsed(bool Count);
  void ResetUseCount();

  // Not with Ctrl; a digit only without shift keys; else the key of the
  // character after the first "&".
  bool MatchesAccelerator(Word Key, TShiftState Shift) const;

 private:
  friend class TgxBarItemControl;
  friend class TgxBarItemLinks;
  bool FMostRecentlyUsed = true;
  Cardinal FUseCount = 0;
  Integer FPendingRecentIndex = -1;
  bool FBeginGroup = false;
  TgxBarItemControl* FControl = nullptr;
  TgxBarItem* FItem = nullptr;
  TRect FItemRect{};
  Integer FRowHeight = 0;
  bool FVisible = true;
  TgxBarItemViewLevels FViewLevels{ivlLargeIconWithText, ivlSmallIconWithText, ivlSmallIcon, ivlControlOnly};
};

class TgxBarItemLinks : public TCollection {
  friend class TgxBarItemLink;

 public:
  explicit TgxBarItemLinks(TgxBarManager* AManager);
  ~TgxBarItemLinks() override;

  TgxBarManager* GetManager() const { return FManager; }
  TgxBarItemLink* GetLink(Integer Index) const { return static_cast<TgxBarItemLink*>(GetItem(Index)); }
  TgxBarItemLink* AddItem(TgxBarItem* Item);
  Integer IndexOf(const TgxBarItemLink* Link) const;

  TCustomgxBarControl* GetBarControl() const { return FBarControl; }
  // The bar control's own business: it sets itself while it shows the links.
  void SetBarControl(TCustomgxBarControl* Value) { FBarControl = Value; }

  Integer AvailableCount() const { return static_cast<Integer>(FAvailable.size()); }
  TgxBarItemLink* AvailableLinks(Integer Index) const { return FAvailable[Index]; }
  Integer CanVisibleCount() const { return static_cast<Integer>(FCanVisible.size()); }
  TgxBarItemLink* CanVisibleLinks(Integer Index) const { return FCanVisible[Index]; }
  Integer VisibleCount() const { return static_cast<Integer>(FVisible.size()); }
  TgxBarItemLink* VisibleLinks(Integer Index) const { return FVisible[Index]; }
  Integer CanVisibleIndexOf(const TgxBarItemLink* Link) const;
  // The first link whose item has this name, exactly; -1 when none.
  Integer IndexOfItemName(const String& Name) const;
  // Nothing unless both indexes are valid and differ; the bar rebuilds.
  void Move(Integer CurIndex, Integer NewIndex);

  // ---- recent use
  // The manager's style is not the standard one, the collection takes part
  // and so does the collection of the bar it was opened from.
  bool UsesRecentItems() const;
  void SetUsesRecent(bool Value) { FUsesRecent = Value; }
  // -1 shows all links.
  Integer GetRecentItemCount() const { return FRecentCount; }
  void SetRecentItemCount(Integer Value);
  void RestoreRecentItemCount();
  Integer CalcRecentItemCount();
  // The links that can be visible to the front, in their order.
  void CompactRecentOrder();
  Integer RecentOrderIndexOf(const TgxBarItemLink* Link) const;
  TgxBarItemLinks* ParentLinks() const;
  Integer VisibleIndexOf(const TgxBarItemLink* Link) const;
  // Item size of the links' options: 0 normal, 1 large menu items.
  Integer GetItemSize() const { return FItemSize; }
  void SetItemSize(Integer Value) { FItemSize = Value; }
  void RefreshVisibleLists();
  void ClearItemRects();
  bool ContainsControl(const TgxBarItemControl* Control) const;

 private:
  TgxBarManager* FManager;
  TCustomgxBarControl* FBarControl = nullptr;
  Integer FItemSize = 0;
  Integer FRecentCount = -1;
  Integer FSavedRecentCount = -1;
  bool FUsesRecent = true;
  std::vector<TgxBarItemLink*> FRecentOrder;
  std::vector<TgxBarItemLink*> FAvailable, FCanVisible, FVisible;
};

#pragma once
// Item links place an item at one position of a toolbar or menu; a link
// collection holds the links of one owner and derives the lists that bar
// controls lay out. While a bar control shows the collection, every link
// that can be visible has an item control.
#include <functional>
#include <memory>
#include <vector>

#include "gxBarItems.h"
#include "gxBarLinkControl.h"
#include "gxBarLinksWindow.h"
#include "gxBarToolkit.h"
#include "Bitmap.h"
#include "Control.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"

class TCustomIniFile;
class TCustomgxBarControl;
class TgxBar;
class TgxBarItem;
class TgxBarItemControl;
class TgxBarItemLinks;
class TgxBarManager;

enum TgxBarButtonGroupPosition { bgpNone, bgpStart, bgpMember };
enum TgxBarItemPosition { ipBeginsNewRow, ipBeginsNewColumn, ipContinuesRow };
enum TgxBarUserDefine { udCaption, udGlyph, udPaintStyle, udWidth };
using TgxBarUserDefines = TSet<TgxBarUserDefine>;

// What a link collection asks of its owner (toolbar, popup menu, sub-item,
// button, sub-menu control).
struct IgxBarLinksOwner {
  virtual ~IgxBarLinksOwner() = default;
  // Whether the owner may show Item; Message carries a refusal.
  virtual bool CanContainItem(TgxBarItem* Item, String& Message) = 0;
  virtual IgxBarLinksWindow* CreateBarControl() { return nullptr; }
  virtual TComponent* GetOwnerComponent() = 0;
  virtual TgxBarItemLinks* GetItemLinks() = 0;
  // Toolbars show what fits; every other owner shows all its visible links.
  virtual bool IsToolbarOwner() const { return false; }
};

// The links of an object that owns links, else nil.
inline TgxBarItemLinks* GetLinksOfOwner(TObject* Object) {
  auto* owner = dynamic_cast<IgxBarLinksOwner*>(Object);
  return owner != nullptr ? owner->GetItemLinks() : nullptr;
}

// The options a collection may set for its links; unassigned ones come
// from the parent collection.
enum TgxBarItemOption { ioShowDescriptions, ioShowShortCuts, ioSize };
struct TgxBarItemOptions {
  bool Assigned[3] = {};
  Integer Values[3] = {};
  void Set(TgxBarItemOption Option, Integer Value) {
    Assigned[Option] = true;
    Values[Option] = Value;
  }
};

class TgxBarItemLink : public TCollectionItem {
  RTL_CLASS(TgxBarItemLink, TCollectionItem)

 public:
  explicit TgxBarItemLink(TCollection* Collection);
  ~TgxBarItemLink() override;

  TgxBarItemLinks* GetLinks() const;
  TgxBarItem* GetItem() const;
  // Joins the item's links when the collection's owner accepts it (else
  // raises its refusal); nil frees the link.
  void SetItem(TgxBarItem* Value);
  void Assign(TPersistent* Source) override;
  bool GetStoredBeginGroup() const { return FBeginGroup; }
  void SetBeginGroup(bool Value);
  // Whether a group line shows before the link: never for the first visible
  // link; also for a link after hidden links of which one begins a group.
  bool GetBeginGroup() const;
  bool GetVisible() const { return FVisible; }
  // While loading or assigning only the loaded value is kept.
  void SetVisible(bool Value);
  bool GetLoadedVisible() const { return FLoadedVisible; }
  bool CanBeVisible() const;
  // The lists follow the link's visibility; so do its control and the bar.
  void RefreshVisibility();

  TgxBarButtonGroupPosition GetButtonGroup() const { return FButtonGroup; }
  void SetButtonGroup(TgxBarButtonGroupPosition Value);
  TgxBarItemPosition GetPosition() const { return FPosition; }
  void SetPosition(TgxBarItemPosition Value);
  bool GetDistributed() const { return FDistributed; }
  void SetDistributed(bool Value);
  // The bar's own setter: a change is a modification, and the link leaves
  // the distribution list.
  void SetDistributedByBar(bool Value);
  TObject* Data = nullptr;
  // The loaded item name of form streaming, until it is resolved.
  const String& GetItemName() const { return FItemName; }
  void SetItemName(const String& Value) { FItemName = Value; }
  TgxBarItemLink* GetMergeSource() const { return FMergeSource; }
  void SetMergeSource(TgxBarItemLink* Value) { FMergeSource = Value; }
  // The merge source, or the link itself.
  TgxBarItemLink* MergeSourceLink() { return FMergeSource != nullptr ? FMergeSource : this; }

  // ---- per-place overrides
  const String& GetUserCaption() const { return FUserCaption; }
  void SetUserCaption(const String& Value);
  TgxBarUserDefines GetUserDefine() const { return FUserDefine; }
  // Removed kinds reset their override; the control hears of each kind.
  void SetUserDefine(TgxBarUserDefines Value);
  void AddUserDefine(TgxBarUserDefine Kind);
  TBitmap* GetUserGlyph() const { return FUserGlyph.get(); }
  void SetUserGlyph(TBitmap* Value);
  TgxBarPaintStyle GetUserPaintStyle() const { return FUserPaintStyle; }
  void SetUserPaintStyle(TgxBarPaintStyle Value);
  Integer GetUserWidth() const { return FUserWidth; }
  void SetUserWidth(Integer Value);
  // Effective values: the item's unless the place overrides them.
  TBitmap* GetGlyph() const;
  TgxBarPaintStyle GetPaintStyle() const;
  Integer GetWidth() const;
  // The control hears that the glyph changed.
  virtual void UserGlyphChanged();

  // The next visible link, wrapping; nil when this is the only one.
  TgxBarItemLink* NextLink() const;
  // Before the link leaves its place: the next can-be-visible link takes
  // over (or at the first place drops) the group line.
  void PassGroupToNext();
  // Copies one setting of the customizing link Source (kinds 0, 4 to 12).
  void ApplyCustomization(Integer Kind, TgxBarItemLink* Source);
  // A screen point in the link's own coordinates.
  TPoint ScreenToLink(const TPoint& P) const;
  void RecreateControl();
  TgxBarItemControl* GetControl() const { return FControl; }
  IgxBarLinkControl* GetLinkControl() const { return FLinkControl; }
  TCustomgxBarControl* BarControl() const;
  IgxBarLinksWindow* BarWindow() const;
  TgxBarManager* Manager() const;
  Integer VisibleIndex() const;
  Integer CanVisibleIndex() const;
  // With an item, no control yet and a bar control that has its window and
  // is not going away: the control of the item's control class.
  void CreateControl();
  void DestroyControl();
  const TRect& GetItemRect() const { return FItemRect; }
  // Stores the rectangle, then the control's parts follow it.
  void SetItemRect(const TRect& Value);
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer Value) { FRowHeight = Value; }
  // The item's caption.
  String GetCaption() const;
  // The levels the bar may show the link at; the control's possible levels
  // when none of them is left.
  TgxBarItemViewLevels GetViewLevels() const { return FViewLevels; }
  void SetViewLevels(TgxBarItemViewLevels Value);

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
  void CopyRecentFrom(TgxBarItemLink* Source);
  void SaveRecentIndex() { FPendingRecentIndex = RecentIndex(); }
  void RestoreRecentIndex() { SetRecentIndex(FPendingRecentIndex); }

  // Not with Ctrl; a digit only without shift keys; else the key of the
  // character after the first "&".
  bool MatchesAccelerator(Word Key, TShiftState Shift) const;

  // ---- layout storage and merging (gxBarItemLinksMerging.cpp)
  // The bar whose merge made this link; such links are never stored.
  TgxBar* GetMergedFromBar() const { return FMergedFromBar; }
  void SetMergedFromBar(TgxBar* Value) { FMergedFromBar = Value; }
  Integer GetLoadedRecentIndex() const { return FLoadedRecentIndex; }
  Integer GetLoadedUseCount() const { return FLoadedUseCount; }
  // Pending recent use, applied by the collection's ApplyLoadedRecentUse.
  void SetLoadedRecentUse(Integer RecentIndex, Integer UseCount) {
    FLoadedRecentIndex = RecentIndex;
    FLoadedUseCount = UseCount;
  }
  // Stored: the link has an item with a name and did not come from a merge.
  bool IsStorable() const;
  void LayoutWrite(TCustomIniFile* Ini, const String& Section, bool Registry);
  // False when the stored item no longer exists (the caller frees the link).
  bool LayoutRead(TCustomIniFile* Ini, const String& Section, bool Registry);

 private:
  friend class TgxBarItemControl;
  friend class TgxBarItemLinks;
  friend class TgxBarItem;
  void SetItemRaw(TgxBarItem* Value);
  // The item an assigned link takes for the source's: while a toolbar is
  // reset, the owner's component of that name; while the manager or the
  // owner is updating, the manager's item of that name; else the same.
  TgxBarItem* ItemForAssign(TgxBarItem* Source) const;
  void Changed(bool AllItems) { TCollectionItem::Changed(AllItems); }
  bool FMostRecentlyUsed = true;
  Cardinal FUseCount = 0;
  Integer FPendingRecentIndex = -1;
  bool FBeginGroup = false;
  // One control, seen as itself and as what the links ask of it.
  TgxBarItemControl* FControl = nullptr;
  IgxBarLinkControl* FLinkControl = nullptr;
  TgxBarItem* FItem = nullptr;
  TRect FItemRect{};
  Integer FRowHeight = 0;
  bool FVisible = true;
  bool FLoadedVisible = true;
  TgxBarItemViewLevels FViewLevels{ivlLargeIconWithText, ivlSmallIconWithText, ivlSmallIcon, ivlControlOnly};
  TgxBarButtonGroupPosition FButtonGroup = bgpNone;
  TgxBarItemPosition FPosition = ipBeginsNewRow;
  bool FDistributed = true;
  String FItemName;
  TgxBarItemLink* FMergeSource = nullptr;
  TgxBar* FMergedFromBar = nullptr;
  Integer FLoadedRecentIndex = -1;
  Integer FLoadedUseCount = 0;
  String FPredecessorName;
  String FUserCaption;
  TgxBarUserDefines FUserDefine;
  std::unique_ptr<TBitmap> FUserGlyph;
  TgxBarPaintStyle FUserPaintStyle = psStandard;
  Integer FUserWidth = 0;
};

class TgxBarItemLinks : public TCollection {
  friend class TgxBarItemLink;
  friend class TgxBarManager;

 public:
  explicit TgxBarItemLinks(TgxBarManager* AManager, IgxBarLinksOwner* AOwner = nullptr);
  ~TgxBarItemLinks() override;

  TgxBarManager* GetManager() const { return FManager; }
  // A popup menu moving to another manager takes its links along.
  void SetManager(TgxBarManager* Value) { FManager = Value; }
  IgxBarLinksOwner* GetLinksOwner() const { return FOwner; }
  TComponent* OwnerComponent() const { return FOwner != nullptr ? FOwner->GetOwnerComponent() : nullptr; }
  TPersistent* GetOwner() const override { return OwnerComponent(); }
  TgxBarItemLink* GetLink(Integer Index) const { return static_cast<TgxBarItemLink*>(GetItem(Index)); }
  TgxBarItemLink* AddItem(TgxBarItem* Item);
  // A link with a new item of the class (of Manager, default the
  // collection's); a failing item is freed and the link left without one.
  TgxBarItemLink* AddNewItem(const TMetaClass* ItemClass, TgxBarManager* Manager = nullptr);
  Integer IndexOf(const TgxBarItemLink* Link) const;
  bool IsAssigning() const { return FAssigning; }
  void Assign(TPersistent* Source) override;
  // Changes are not reported to the owner as modifications.
  bool Internal = false;
  TNotifyEvent OnChange;
  // A popup-menu owner reports its modifications itself.
  std::function<void()> OnModified;
  // The item whose control opened the bar of these links (a sub-item's, a
  // popup menu's opener); its active link is used with ours.
  std::function<TgxBarItem*()> OpenerItem;

  // ---- virtual operations
  // All links of the visible list show (a toolbar shows what fits).
  virtual bool ShowsAllLinks() const;
  // The first enabled link after Start (toolbars) or from Start on (menus)
  // whose accelerator matches; Alt is not part of the match.
  TgxBarItemLink* FindAccelLink(Word Key, TShiftState Shift, TgxBarItemLink* Start = nullptr);
  virtual TgxBarItemLink* FindAccelLinkInternal(Word Key, TShiftState Shift, TgxBarItemLink* Start);
  virtual Integer GetItemOptionDefault(TgxBarItemOption Option) const;
  // The collection's own value when assigned (or without a parent), else
  // the parent collection's.
  virtual Integer GetItemOptionValue(TgxBarItemOption Option) const;
  virtual bool CanContainItem(TgxBarItem* Item, String& Message);
  TgxBarItemOptions ItemOptions;
  bool ShowDescriptions() const { return GetItemOptionValue(ioShowDescriptions) != 0; }
  bool ShowShortCuts() const { return GetItemOptionValue(ioShowShortCuts) != 0; }
  Integer ItemSize() const { return GetItemOptionValue(ioSize); }
  void SetItemOptions(const TgxBarItemOptions& Value) { ItemOptions = Value; }
  // The owner's bar control, which then shows these links; freed again.
  TCustomgxBarControl* CreateBarControl();
  void DestroyBarControl();

  // ---- short cuts, owners, navigation
  void UpdateActions();
  // Zero never; else every item's action first, then each available link's
  // item in order.
  bool DispatchShortCut(Word ShortCut);
  // Whether the owner's links are these, or some item (as a links owner or
  // through its own links) leads to it: recursive menus.
  bool ContainsOwner(IgxBarLinksOwner* AOwner) const;
  Integer FittingVisibleCount() const;
  TgxBarItemLink* FirstSelectableLink();
  TgxBarItemLink* LastSelectableLink();
  TgxBarItemLink* NextLink(TgxBarItemLink* Link, bool Any = false);
  TgxBarItemLink* PrevLink(TgxBarItemLink* Link, bool Any = false);
  // Links whose Distributed changed since the bar took them.
  const std::vector<TgxBarItemLink*>& DistributionList() const { return FDistribution; }
  void ClearDistributionList() { FDistribution.clear(); }

  TCustomgxBarControl* GetBarControl() const { return FBarControl; }
  IgxBarLinksWindow* GetBarWindow() const { return FBarWindow; }
  // The bar control's own business: it sets itself while it shows the links.
  void SetBarControl(IgxBarLinksWindow* Value) {
    FBarWindow = Value;
    FBarControl = Value != nullptr ? Value->AsBarControl() : nullptr;
  }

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
  bool ContainsControl(const IgxBarLinkControl* Control) const;

  // ---- layout storage and merging (gxBarItemLinksMerging.cpp); Registry also
  // means "\" between a collection's section and its links' sections and
  // the links' user glyphs.
  // The stored links replace the links (kept: links of items the manager
  // lists as new since the layout was saved).
  void LoadLinks(TCustomIniFile* Ini, const String& Section, bool Registry);
  // The stored most-recently-used flags of the first links.
  void LoadLinkRecentUse(TCustomIniFile* Ini, const String& Section);
  void ApplyLoadedRecentUse(bool WithVisibility);
  void SaveLinks(TCustomIniFile* Ini, const String& Section, bool Registry);
  // Every linked item reads its sub-menu again (and what lies below it).
  void LoadSubMenusLayout(TCustomIniFile* Ini, const String& Base);
  // Links named by their loaded item name get that item.
  void ResolveLoadedItems();
  // Adds, or merges into a link of the same caption, the source's links.
  void Merge(TgxBarItemLinks* Source);
  // Frees the links Bar's merge made (nil: every merged link), also below.
  void Unmerge(TgxBar* Bar);

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TgxBarItemLink* WalkSelectable(TgxBarItemLink* Link, bool Any, Integer Step);
  TgxBarManager* FManager;
  IgxBarLinksOwner* FOwner;
  bool FAssigning = false;
  std::vector<TgxBarItemLink*> FDistribution;
  // One window, seen as itself and as what the links ask of it.
  TCustomgxBarControl* FBarControl = nullptr;
  IgxBarLinksWindow* FBarWindow = nullptr;
  Integer FItemSize = 0;
  Integer FRecentCount = -1;
  Integer FSavedRecentCount = -1;
  bool FUsesRecent = true;
  std::vector<TgxBarItemLink*> FRecentOrder;
  std::vector<TgxBarItemLink*> FAvailable, FCanVisible, FVisible;
};

// The bar being merged while a toolbar merge runs (links it adds record it);
// nil otherwise.
TgxBar* GetMergingBar();
void SetMergingBar(TgxBar* Bar);

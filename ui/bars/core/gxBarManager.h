#pragma once
// The bar manager: the non-visual component a form (or another windowed
// control) carries to own and coordinate its toolbars, dock sites, items,
// categories, groups, popup menus, painter, fonts and customization state;
// at most one per owner, all of them kept in one process-wide list.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "gxBarComponents.h"
#include "gxBarInput.h"
#include "gxBarInputServices.h"
#include "gxBarManagerBars.h"
#include "gxBarPainterViews.h"
#include "gxBarPopupMenuLinkList.h"
#include "gxBarToolkit.h"
#include "Bitmap.h"
#include "Controls.h"
#include "Forms.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/StringList.h"
#include "gxCore.h"
#include "uiLookAndFeel.h"

class TCustomIniFile;
class TMemIniFile;
class TStream;
enum TgxBarItemMergeKind : int;
class TgxBarAccessibilityHelper;
class TgxBarServices;
class TgxBarBackgrounds;
class TgxBarManagerCategories;
class TgxBarImageOptions;
class TgxBarGroup;
class TgxBarItem;
class TgxBarItemControl;
struct IgxBarLinkControl;
class TgxBarItemLink;
class TgxBarItemLinks;
struct IgxBarPainter;
class TgxBarManager;
class TuiObjectLink;
class TgxBar;
class TgxBars;
class TgxDockControl;

enum TgxBarManagerStyle { bmsStandard, bmsEnhanced, bmsFlat, bmsXP, bmsOffice11, bmsUseLookAndFeel };
enum TgxBarMenuAnimations { maNone, maRandom, maUnfold, maSlide, maFade };
using TgxBarDockingStyles = TSet<TgxBarDockingStyle>;

// The manager's internal state bits.
enum TgxBarManagerStateBit : Word {
  bmsLoading = 0x0001,
  bmsRestoringBars = 0x0002,
  bmsConstructionFailed = 0x0004,
  bmsCreatingDockHandles = 0x0008,
  bmsCancelMode = 0x0010,
  bmsActivating = 0x0020,
  bmsUpdatingFloatingBars = 0x0040,
  bmsFloatingBarsHiddenByDeactivation = 0x0080,
  bmsWritingSavedState = 0x0100,
};

// The theme kinds whose visual styles the painter choice needs: ComboBox,
// Edit, Progress, Rebar, ScrollBar, Spin, Status, ToolBar and Window.
inline constexpr Cardinal gxBarThemeKinds = 0x0108BC0C;

// What the manager asks of its form's designer at design time.
struct IgxBarDesigner {
  virtual ~IgxBarDesigner() = default;
  virtual String UniqueName(const String& BaseName) = 0;
  virtual bool CanDeleteComponent(TComponent* Component) { return true; }
  virtual void SelectComponent(TPersistent* Instance) {}
  // Bar windows frame the links the designer has selected.
  virtual bool IsLinkSelected(TObject* Link) { return false; }
  // A solid frame; else a focus rectangle.
  virtual bool UsesDefaultSelectionMark() { return true; }
  virtual void ItemChanged(TgxBarItem* Item) {}
  // The selection as the customization form reads and writes it (bars,
  // items, links, groups; operation 2 selects alone).
  virtual bool AllowsDeletion(TObject* Object) { return true; }
  virtual void GetSelectedObjects(std::vector<TObject*>& List) {}
  std::vector<TObject*> GetSelection() {
    std::vector<TObject*> list;
    GetSelectedObjects(list);
    return list;
  }
  virtual Integer GetSelectionState(TObject* Object) { return 0; }
  virtual bool IsObjectSelected(TObject* Object) { return false; }
  virtual void SelectObject(TObject* Object, Integer Operation) {}
  virtual void ReplaceSelection(const std::vector<TObject*>& List) {}
  virtual void OpenEventHandler(TgxBarItem* Item) {}
  virtual String MakeUniqueName(const String& BaseName) { return UniqueName(BaseName); }
};

using TgxBarItemLinkEvent = std::function<void(TgxBarManager* Sender, TgxBarItemLink* AItemLink)>;

using TgxBarManagerNotifyProc = std::function<void(TgxBarManager* Sender)>;

// What the ini-read and ini-write handlers get after every layout load and
// save: the store, the base of the section names, the registry flag and the
// delimiter of link sections.
// One pass of the update: Locking switches the dock sites' redraw off;
// otherwise it comes back on (with a repaint when Redraw) and, unless
// SkipRebuild, the bars are rebuilt.
struct TgxBarsUpdate {
  bool Locking = false;
  bool OnlyMarked = false;
  bool Redraw = false;
  bool SkipRebuild = false;
};

struct TgxBarIniFileHandlerData {
  TCustomIniFile* IniFile;
  String BaseName;
  bool StoringToRegistry;
  String Delimiter;
};
using TgxBarIniFileHandler = std::function<void(TgxBarManager* Sender, const TgxBarIniFileHandlerData& Data)>;

class TgxBarManager : public TComponent, public IgxBarManagerView, public IgxBarComponentsHost {
  RTL_CLASS(TgxBarManager, TComponent)

 public:
  // AServices: what this manager and its bars ask of the rest of the library
  // (they must outlive it); nil: the ones in force at each call, so that a
  // test's stand-in reaches a manager made before it.
  // Made with its toolbars: this constructor belongs to the toolbars' room.
  explicit TgxBarManager(TComponent* AOwner, TgxBarServices* AServices = nullptr);
  ~TgxBarManager() override;

  TgxBarServices& Services() const;

  // Virtual operations in slot order.
  virtual void DoClickItem(TgxBarItem* AItem);
  virtual const TMetaClass* GetPainterClass();

  void SetName(const String& NewName) override;

  // ---- properties
  bool AllowCallFromAnotherForm = false;
  bool AllowReset = true;
  bool AlwaysMerge = false;
  bool AlwaysSaveText = false;
  bool CanCustomize = true;
  Integer HelpContext = 0;
  String IniFileName;
  bool ShowHintForDisabledItems = true;
  bool StoreInIniFile = false;
  bool StoreInRegistry = false;
  bool UseF10ForMenu = true;
  bool UseFullReset = false;

  bool GetAutoAlignBars() const { return FAutoAlignBars; }
  void SetAutoAlignBars(bool Value);
  bool GetAutoDockColor() const { return FAutoDockColor; }
  void SetAutoDockColor(bool Value);
  bool GetAutoHideEmptyBars() const { return FAutoHideEmptyBars; }
  void SetAutoHideEmptyBars(bool Value);
  bool GetScaled() const { return FScaled; }
  void SetScaled(bool Value);
  TFont* GetFont() const override { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  Integer GetButtonArrowWidth() const { return FButtonArrowWidth; }
  void SetButtonArrowWidth(Integer Value);
  TgxBarManagerCategories* GetCategories() const { return FCategories.get(); }
  // Out of range: ivNever, False, -1 or nothing.
  TgxBarItemVisible GetCategoryItemsVisible(Integer Index) const;
  // Items whose own Visible equals the old category value take the new one;
  // while loading only the pending value is kept (applied in Loaded).
  void SetCategoryItemsVisible(Integer Index, TgxBarItemVisible Value);
  bool GetCategoryVisible(Integer Index) const;
  void SetCategoryVisible(Integer Index, bool Value);
  // At design time the index itself; else the n-th visible category.
  Integer GetCategoryRealIndex(Integer VisibleIndex) const;
  std::vector<TgxBarItem*> GetItemsByCategory(Integer Index) const;
  // At design time all of them; else the items that count as visible now
  // and stay in the command lists.
  std::vector<TgxBarItem*> GetVisibleItemsByCategory(Integer Index) const;
  TColor GetDockColor() const;
  void SetDockColor(TColor Value);
  bool IsDockColorStored() const { return !FAutoDockColor; }
  bool GetFlatCloseButton() const { return FFlatCloseButton; }
  void SetFlatCloseButton(bool Value);
  TBitmap* GetHelpButtonGlyph() const { return FHelpButtonGlyph.get(); }
  bool GetHideFloatingBarsWhenInactive() const { return FHideFloatingBarsWhenInactive; }
  void SetHideFloatingBarsWhenInactive(bool Value);
  Integer GetLargeButtonArrowWidth() const { return FLargeButtonArrowWidth; }
  void SetLargeButtonArrowWidth(Integer Value);
  TuiLookAndFeel* GetLookAndFeel() const { return FLookAndFeel.get(); }
  TgxBarMenuAnimations GetMenuAnimations() const { return FMenuAnimations; }
  void SetMenuAnimations(TgxBarMenuAnimations Value);
  bool GetMenusShowRecentItemsFirst() const { return FMenusShowRecentItemsFirst; }
  void SetMenusShowRecentItemsFirst(bool Value);
  Byte GetMostRecentItemsPercents() const { return FMostRecentItemsPercents; }
  void SetMostRecentItemsPercents(Integer Value);
  Integer GetMostRecentlyUsedUseCount() const { return FMostRecentlyUsedUseCount; }
  TgxBarDockingStyles GetNotDocking() const { return FNotDocking; }
  void SetNotDocking(TgxBarDockingStyles Value);
  const String& GetRegistryPath() const { return FRegistryPath; }
  void SetRegistryPath(const String& Value);
  bool GetShowCloseButton() const { return FShowCloseButton; }
  void SetShowCloseButton(bool Value);
  bool GetShowFullMenusAfterDelay() const { return FShowFullMenusAfterDelay; }
  void SetShowFullMenusAfterDelay(bool Value);
  bool GetShowHelpButton() const { return FShowHelpButton; }
  void SetShowHelpButton(bool Value);
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool GetShowShortCutInHint() const { return FShowShortCutInHint; }
  void SetShowShortCutInHint(bool Value);
  TgxBarManagerStyle GetStyle() const { return FStyle; }
  void SetStyle(TgxBarManagerStyle Value);
  bool GetSunkenBorder() const { return FSunkenBorder; }
  void SetSunkenBorder(bool Value);
  bool GetUseSystemFont() const override { return FUseSystemFont; }
  // The object under the mouse that the hint is for (a bar control, an item
  // control, a caption button); nil when none.
  TObject* GetHintObject() const { return FHintObject; }
  void SetHintObject(TObject* Value) { FHintObject = Value; }
  void SetUseSystemFont(bool Value);
  Integer GetWaitForDockingTime() const { return FWaitForDockingTime; }
  void SetWaitForDockingTime(Integer Value);

  // ---- events
  std::function<void(TgxBarManager* Sender, TgxBarItem* ClickedItem)> OnClickItem;
  TgxBarItemLinkEvent OnItemLinkAdd, OnItemLinkChange, OnItemLinkDelete;
  // OnItemLinkChange, not while loading.
  void DoItemLinkChange(TgxBarItemLink* ALink);
  TNotifyEvent OnCloseButtonClick, OnHelpButtonClick, OnHideCustomizingForm, OnShowCustomizingForm;
  // The customizing popup of a link and the toolbars popup, filled and about to show.
  std::function<void(TgxBarManager* Sender, TgxBarItemLinks* ItemLinks)> OnShowCustomizingPopup, OnShowToolbarsPopup;

  // ---- update lock
  void LockUpdate(bool ADisableRedraw);
  void BeginUpdate() { LockUpdate(true); }
  void UnlockUpdate(bool ARedraw);
  void EndUpdate() { EndUpdateEx(false, true); }
  void EndUpdateEx(bool AOnlyMarkedBars, bool ARedraw);
  bool IsUpdateLocked() const { return FLockUpdateCount > 0; }
  Integer GetLockUpdateCount() const { return FLockUpdateCount; }
  // The update pass: redraw switching of the dock sites, then (when
  // unlocking and not skipping) the rebuild steps.
  void UpdateBars(const TgxBarsUpdate& Update);
  // Runs at every rebuild step of the update pass (the bars and dock sites
  // join it as they come).
  TgxBarManagerNotifyProc OnUpdateBarsRebuild;

  // ---- designer
  void DesignerModified();
  void LockDesignerModified(bool ALock, bool AInvokeOnUnlock = true);
  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  IgxBarDesigner* GetDesigner() const { return FDesigner; }
  void SetDesigner(IgxBarDesigner* Value) { FDesigner = Value; }

  // ---- state
  bool IsDesigning() const { return TComponent::IsDesigning(); }
  bool IsLoading() const { return TComponent::IsLoading(); }
  bool IsDestroying() const { return TComponent::IsDestroying(); }
  bool IsCustomizing() const { return FIsCustomizing; }
  // The customizing switch: the bars leave their item controls, every link
  // collection of the manager refreshes its lists, the customization form
  // opens or closes, and the bars rebuild.
  void SetCustomizing(bool Value);
  // Whether a customization form exists, and its opening and closing (the
  // form joins them when it comes).
  std::function<bool()> CustomizingFormExists;
  std::function<void(TgxBarManager* Sender, bool Show)> OnCustomizingForm;
  // The item list's changes (nil: the whole list) for the form's lists.
  std::function<void(TgxBarItem* Item)> OnItemListChange;
  // The manager's own seam, else the library's customization form.
  bool IsCustomizingFormOpen() const;

  // ---- selection
  // Tells the bar holding the old selection to clear it while customizing
  // or designing (or when the new one is nil); then keeps the new one.
  void SetSelectedItem(IgxBarLinkControl* AControl);
  // Watched: nil once the control is gone.
  TgxBarItemControl* SelectedItem() const;
  IgxBarLinkControl* SelectedLinkControl() const;
  // The links of the open sub-menu editor, which clear their selection when
  // the old selection sits in its bar (the editor sets it).
  TgxBarItemLinks* SubMenuEditorLinks = nullptr;

  // ---- link collections of the manager (toolbars, menus, items)
  void RegisterLinks(TgxBarItemLinks* Links);
  void UnregisterLinks(TgxBarItemLinks* Links);
  Integer GetLinksCount() const { return static_cast<Integer>(FLinkCollections.size()); }
  TgxBarItemLinks* GetLinks(Integer Index) const { return FLinkCollections[static_cast<size_t>(Index)]; }
  // Links of items' and toolbars' collections that have no item.
  std::vector<TgxBarItemLink*> CollectBrokenLinks() const;
  // At design time: asks whether to free them (Yes), keep them (No) or stop
  // loading silently (Cancel).
  void CheckBrokenLinks();
  // Nil for a manager made before the unit starts.
  IgxBarPopupMenuLinkList* GetPopupMenuLinks() const { return FPopupMenuLinks.get(); }
  bool IsCustomizingOrDesigning() const { return FIsCustomizing || IsDesigning(); }
  Word GetInternalState() const { return FInternalState; }
  bool HasInternalState(TgxBarManagerStateBit Bit) const { return (FInternalState & Bit) != 0; }
  bool GetMainFormActive() const { return FMainFormActive; }

  // ---- items, names, groups, dock sites
  Integer GetItemCount() const { return static_cast<Integer>(FItems.size()); }
  TgxBarItem* GetItem(Integer Index) const;
  TgxBarItem* GetItemByName(const String& AName) const;
  void MoveItem(Integer ACurIndex, Integer ANewIndex);
  void AddItem(TgxBarItem* Item);
  void RemoveItem(TgxBarItem* Item);
  String GetUniqueItemName(const TMetaClass* AItemClass);
  String GetUniqueBarName(const String& APrefix);
  String GetUniqueBarCaption(const String& APrefix);
  // The first toolbar of that name (any case) or that caption (exact case);
  // nil when none.
  TgxBar* FindBarByName(const String& AName) const;
  TgxBar* FindBarByCaption(const String& ACaption) const;
  // Names and captions of the toolbars (the bars join when they come).
  std::function<bool(const String& Name)> IsBarNameTaken;
  std::function<bool(const String& Caption)> IsBarCaptionTaken;
  // Groups: AddGroup makes one owned by the manager's owner.
  TgxBarGroup* AddGroup();
  Integer GetGroupCount() const { return static_cast<Integer>(FGroups.size()); }
  TgxBarGroup* GetGroup(Integer Index) const;
  void AddGroupToList(TgxBarGroup* Group);
  Integer IndexOfGroup(const TgxBarGroup* Group) const;
  void MoveGroup(Integer ACurIndex, Integer ANewIndex);
  void RemoveGroup(TgxBarGroup* Group);
  TgxBarBackgrounds* GetBackgrounds() const { return FBackgrounds.get(); }
  TgxBarImageOptions* GetImageOptions() const { return FImageOptions.get(); }
  Integer GetGlyphSize() const { return FGlyphSize; }
  void AddDockControl(TWinControl* ADockControl);
  void RemoveDockControl(TWinControl* ADockControl);
  Integer GetDockControlCount() const { return static_cast<Integer>(FDockControls.size()); }
  TWinControl* GetDockControl(Integer Index) const;

  // ---- customizing and usage data
  bool CanReset() const { return AllowReset && FReadStateCount > 0; }
  Integer GetReadStateCount() const { return FReadStateCount; }
  void ResetUsageDataWithConfirmation();
  void ResetUsageData();
  // Re-reads the recent-use flags; the items and bars join it as they come.
  TgxBarManagerNotifyProc OnResetUsageData;

  // ---- styles and painter
  Integer GetPaintStyle();
  bool GetThemeAvailable() const { return FThemeAvailable; }
  IgxBarPainter* DefaultPainter() const { return FDefaultPainter.get(); }
  bool CanShowRecentItems();
  bool ShowRecentItemsFirst() { return CanShowRecentItems() && FMenusShowRecentItemsFirst; }
  void AssignPaintStyleTo(TuiLookAndFeel* ALookAndFeel);
  // The style-change pass and the system colour change.
  void StyleChanged();
  // Runs in every style-change pass after the painter is new (the bar
  // controls and the customization form join it as they come).
  TgxBarManagerNotifyProc OnStyleChangePass;
  void SysColorChanged();
  TColor GetFlatToolbarsBorderColor() const { return FFlatColors[0]; }
  TColor GetFlatToolbarsColor() const { return FFlatColors[1]; }
  TColor GetFlatToolbarsDownedColor() const { return FFlatColors[2]; }
  TColor GetFlatToolbarsDownedSelColor() const { return FFlatColors[3]; }
  TColor GetFlatToolbarsSelColor() const { return FFlatColors[4]; }
  HBRUSH GetFlatToolbarsBrush(Integer Index) const { return FFlatBrushes[Index]; }
  HBRUSH GetThemedToolbarBrush() const { return FThemedToolbarBrush; }
  // The system menu font read again (SPI_SETNONCLIENTMETRICS and UseSystemFont).
  void ReadSystemFont();
  TFont* GetEditFont() const { return FEditFont.get(); }
  HFONT GetBarCaptionFont() const { return FBarCaptionFont; }

  // ---- input of the bar windows (gxBarControlInput.cpp)
  TgxBarInputState& GetInputState() { return FInputState; }
  // What the bar windows ask of the hints, drags and popups: a test's
  // stand-in while there is one, else the manager's own. A manager that is
  // going answers with nothing: it hid its hint first, and the services it
  // owns are gone before the bars it owns are freed.
  TgxBarInputServices& GetInputServices() { return IsDestroying() ? InertInputServices() : ServicesInForce(); }
  TgxBarInputServices& GetOwnInputServices() { return FInputServices ? *FInputServices : InertInputServices(); }
  // Returns the stand-in it replaces (nil: none).
  TgxBarInputServices* SetInputServicesStandIn(TgxBarInputServices* StandIn);

  // ---- toolbars (gxBarManagerToolbars.cpp)
  TgxBars* GetBars() const { return FBars; }
  // What the manager asks of its toolbars; nil once they are gone.
  IgxBarManagerBars* GetBarsView() const { return FToolbars.get(); }
  // Caption "Custom N"; asking for it needs the toolbar-name dialog, which
  // answers through OnAskToolBarCaption (cancel: nil).
  TgxBar* AddToolBar(bool AIsMainMenu, bool AAskCaption);
  void RenameToolBar(TgxBar* ABar);
  void ResetToolBar(TgxBar* ABar);
  std::function<bool(String& Caption)> OnAskToolBarCaption;
  // The bar marked as main menu (its own bookkeeping: TgxBar).
  TgxBar* GetMainMenuBar() const { return FMainMenuBar; }
  void SetMainMenuBar(TgxBar* Value) { FMainMenuBar = Value; }
  // The docking permission, then OnDocking.
  bool CanDocking(TgxBar* ABar, TgxBarDockingStyle AStyle, TgxDockControl* ADockControl);
  // The active MDI child is maximized (set by the MDI child change).
  bool GetIsMDIMaximized() const { return FIsMDIMaximized; }
  void SetIsMDIMaximized(bool Value) { FIsMDIMaximized = Value; }
  // The maximized MDI child's window; its system menu decides the buttons.
  HWND GetActiveMDIChildWindow() const;
  void BeginBarRestoring();
  void EndBarRestoring();
  bool IsBarRestoring() const { return FRestoringBars != nullptr; }
  void AddRestoringBar(TgxBar* ABar);
  void RemoveRestoringBar(TgxBar* ABar);
  Integer IndexOfRestoringBar(TgxBar* ABar) const;
  // Restoring bars after loading (state bit) or creating the owner window.
  bool IsRestoringBarsOrCreating() const {
    return HasInternalState(bmsRestoringBars) || HasInternalState(bmsCreatingDockHandles);
  }
  // "DockControlHeights": left width, right width, top height, bottom height.
  void GetDockControlHeights(Integer (&Heights)[4]) const;
  void SetDockControlHeights(const Integer (&Heights)[4]);
  void DoBarClose(TgxBar* ABar);
  void DoBarDockingStyleChange(TgxBar* ABar);
  void DoCloseButtonClick();
  // Sends WM_SYSCOMMAND to the active MDI child.
  void SendMDIChildCommand(WPARAM Command);
  using TgxBarEvent = std::function<void(TgxBarManager* Sender, TgxBar* ABar)>;
  TgxBarEvent OnBarAdd, OnBarAfterReset, OnBarBeforeReset, OnBarClose, OnBarDelete, OnBarDockingStyleChange,
      OnBarVisibleChange;
  std::function<void(TgxBar* Sender, TgxBarDockingStyle Style, TgxDockControl* DockControl, bool& CanDocking)>
      OnDocking;

  // ---- layout storage (gxBarManagerLayout.cpp)
  // Nothing for an empty name (or path).
  void SaveToIniFile(const String& AFileName);
  void LoadFromIniFile(const String& AFileName);
  // The ini text to and from a stream.
  void SaveToStream(TStream* AStream);
  void LoadFromStream(TStream* AStream);
  // A registry save first deletes the whole key of the path, subkeys
  // included: nothing else may be kept below it.
  void SaveToRegistry(const String& APath);
  void LoadFromRegistry(const String& APath);
  void BarLayoutSave(TCustomIniFile* Ini, const String& Base, bool Registry);
  void BarLayoutLoad(TCustomIniFile* Ini, const String& Base, bool Registry);
  // Every section beginning with Base (in the registry also Base's key).
  void EraseLayout(TCustomIniFile* Ini, const String& Base, bool Registry);
  // The owners' names (up to the form) and the manager's, each followed by ".".
  String GetIniBaseName() const;
  // The designed layout, written in Loaded (not at design time).
  TMemIniFile* GetSavedState() const { return FSavedState.get(); }
  // During a load of a layout with an items section: the items added to the
  // program after it was saved.
  const std::vector<TgxBarItem*>* GetNewItems() const { return FNewItems.get(); }
  std::vector<TgxBarIniFileHandler> IniFileReadHandlers, IniFileWriteHandlers;

  // ---- merging
  using TgxBarMergeItemLinkEvent =
      std::function<void(TgxBarManager* Sender, TgxBarItemLinks* ADstItemLinks, TgxBarItemLinks* ASrcItemLinks,
                         TgxBarItemLink* ASrcItemLink, TgxBarItemMergeKind& AMergeKind, Integer& AMergeIndex)>;
  // The decision of a link merge: mkAdd at AMergeIndex, mkMergeByCaption
  // into the link at AMergeIndex, mkNone skips.
  TgxBarMergeItemLinkEvent OnMergeItemLink;
  void DoMergeItemLink(TgxBarItemLinks* ADstItemLinks, TgxBarItemLinks* ASrcItemLinks, TgxBarItemLink* ASrcItemLink,
                       TgxBarItemMergeKind& AMergeKind, Integer& AMergeIndex) {
    if (OnMergeItemLink) OnMergeItemLink(this, ADstItemLinks, ASrcItemLinks, ASrcItemLink, AMergeKind, AMergeIndex);
  }

  // ---- thread hooks and window routing (gxBarHooks.cpp)
  void SetMainFormActive(bool Value) { FMainFormActive = Value; }
  void SetInternalStateBit(TgxBarManagerStateBit Bit, bool On) {
    FInternalState = On ? static_cast<Word>(FInternalState | Bit) : static_cast<Word>(FInternalState & ~Bit);
  }
  // The user's layout stored once while the owner goes (its window's
  // WM_DESTROY or the manager's Destroying, whichever comes first).
  void SaveLayoutOfDestroyedOwner();
  // Merged MDI child menus and other per-manager routing state of the hooks.
  std::function<void(TgxBarManager* Sender, TgxBarManager* ChildManager, bool AddItems)> OnMenuMerge, OnMerge;
  std::vector<std::function<void(TgxBarManager* Sender, Integer Kind, HWND Child)>> MDIStateHandlers;

  // ---- forms
  TCustomForm* MainForm() const;
  TCustomForm* MainOrMDIChildForm() const;
  TCustomForm* AnyForm() const;
  bool OwnerFormIsMDIChild(bool ARecursive) const;
  TgxBarManager* ParentBarManager() const;
  HWND GetWindowForMessages() const;

  // ---- the last menu that showed its accelerators (a menu clears it when
  // it goes)
  class TCustomgxBarControl* LastAcceleratorsMenu = nullptr;

 protected:
  // The constructor's work; MakeBars makes the manager's toolbars.
  TgxBarManager(TComponent* AOwner, TgxBarServices* AServices, TgxBarManagerBarsMaker MakeBars);
  void Loaded() override;
  void Destroying() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // ---- what its components and categories ask of it
  TComponent* HostComponent() override { return this; }
  bool DesignerAllowsDelete(TgxBarComponent* Component) override;
  void BeginHostUpdate() override { BeginUpdate(); }
  void EndHostUpdate() override { EndUpdate(); }
  void AddHostGroup(TgxBarGroup* Group) override { AddGroupToList(Group); }
  void RemoveHostGroup(TgxBarGroup* Group) override { RemoveGroup(Group); }
  Integer HostGroupIndex(const TgxBarGroup* Group) override { return IndexOfGroup(Group); }
  void MoveHostGroup(Integer CurIndex, Integer NewIndex) override { MoveGroup(CurIndex, NewIndex); }
  void BackgroundsChanged() override { StyleChanged(); }
  Integer HostItemCount() override { return GetItemCount(); }
  TgxBarItem* HostItem(Integer Index) override { return GetItem(Index); }
  Integer ItemCategory(TgxBarItem* Item) override;
  void SetItemCategory(TgxBarItem* Item, Integer Category) override;
  void FreeItem(TgxBarItem* Item) override;
  void CategoriesModified() override { DesignerModified(); }
  TgxBarItemVisible CategoryItemsVisibility(Integer Index) override { return GetCategoryItemsVisible(Index); }
  void SetCategoryItemsVisibility(Integer Index, TgxBarItemVisible Value) override {
    SetCategoryItemsVisible(Index, Value);
  }
  bool IsCategoryShown(Integer Index) override { return GetCategoryVisible(Index); }
  void ShowCategory(Integer Index, bool Value) override { SetCategoryVisible(Index, Value); }

  static TComponent* CheckedOwner(TComponent* AOwner);
  // Loaded's toolbar steps and the empty-bar rule of category visibility.
  void LoadedToolbars();
  // Loaded's layout steps: the links take their loaded values; the designed
  // layout goes into the saved state and the user's layout is read.
  void LoadedLayout();
  void LoadedUserLayout();
  // To the registry (StoreInRegistry), then the ini file (StoreInIniFile).
  void SaveUserLayout();
  void CallIniHandlers(const std::vector<TgxBarIniFileHandler>& Handlers, TCustomIniFile* Ini, const String& Base,
                       bool Registry);
  void FontChanged(TObject* Sender);
  void RecreatePainter();
  void RefreshFlatColors();
  void FreeFlatBrushes();
  void RecalcMostRecentlyUsedUseCount();
  Integer GetMenuStyle();

  Word FInternalState = 0;
  bool FAutoAlignBars = false;
  bool FAutoDockColor = true;
  bool FAutoHideEmptyBars = false;
  bool FScaled = true;
  Integer FButtonArrowWidth = 11;
  TColor FDockColor = clBtnFace;
  bool FFlatCloseButton = false;
  bool FHideFloatingBarsWhenInactive = true;
  Integer FLargeButtonArrowWidth = 13;
  TgxBarMenuAnimations FMenuAnimations = maNone;
  bool FMenusShowRecentItemsFirst = true;
  Byte FMostRecentItemsPercents = 95;
  Integer FMostRecentlyUsedUseCount = 20;
  TgxBarDockingStyles FNotDocking;
  String FRegistryPath;
  bool FShowCloseButton = false;
  bool FShowFullMenusAfterDelay = true;
  bool FShowHelpButton = false;
  bool FShowHint = true;
  bool FShowShortCutInHint = false;
  TgxBarManagerStyle FStyle = bmsStandard;
  bool FSunkenBorder = false;
  bool FUseSystemFont = false;
  TObject* FHintObject = nullptr;
  Integer FWaitForDockingTime = 21;

  std::unique_ptr<TgxBarBackgrounds> FBackgrounds;
  std::unique_ptr<TgxBarImageOptions> FImageOptions;
  Integer FGlyphSize = 16;
  std::unique_ptr<TuiLookAndFeel> FLookAndFeel;
  std::vector<TgxBarGroup*> FGroups;
  std::vector<TgxBarItem*> FItems;
  std::unique_ptr<TgxBarManagerCategories> FCategories;
  std::vector<TWinControl*> FDockControls;
  std::unique_ptr<TFont> FEditFont;
  HFONT FBarCaptionFont = nullptr;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBitmap> FHelpButtonGlyph;
  std::unique_ptr<IgxBarPainter> FDefaultPainter;
  bool FThemeAvailable = false;
  IgxBarDesigner* FDesigner = nullptr;
  bool FMainFormActive = false;
  bool FIsCustomizing = false;
  bool FModified = false;
  bool FDesignerModifiedPending = false;
  bool FInternalFontChange = false;
  bool FChangingStyle = false;
  Integer FLockUpdateCount = 0;
  Integer FLockDesignerModifiedCount = 0;
  Integer FReadStateCount = 0;
  TColor FFlatColors[5] = {clNone, clNone, clNone, clNone, clNone};
  HBRUSH FFlatBrushes[5] = {};
  HBRUSH FThemedToolbarBrush = nullptr;
  bool FRegistered = false;
  bool FLayoutSavedOnDestroy = false;
  TuiObjectLink* FSelectedItem = nullptr;
  std::vector<TgxBarItemLinks*> FLinkCollections;
  std::unique_ptr<IgxBarPopupMenuLinkList> FPopupMenuLinks;
  std::unique_ptr<IgxBarManagerBars> FToolbars;
  TgxBars* FBars = nullptr;
  TgxBar* FMainMenuBar = nullptr;
  bool FIsMDIMaximized = false;
  std::unique_ptr<std::vector<TgxBar*>> FRestoringBars;
  TgxBarInputState FInputState;
  TgxBarInputServices& ServicesInForce() { return FInputStandIn != nullptr ? *FInputStandIn : GetOwnInputServices(); }
  TgxBarServices* FServices;
  std::unique_ptr<TgxBarInputServices> FInputServices;
  TgxBarInputServices* FInputStandIn = nullptr;
  std::unique_ptr<TMemIniFile> FSavedState;
  std::unique_ptr<std::vector<TgxBarItem*>> FNewItems;
  TStream* FIniStream = nullptr;
};

// The text after the manager's full name when it has broken links.
inline constexpr const char* gxBarBrokenLinksText =
    " has broken bar item links. These links are not associated with any bar item, and may cause problems when "
    "creating a bar layout.\r\n\r\nDo you want to delete broken bar item links?";

// ---------------------------------------------------------------- manager list

Integer GetBarManagerCount();
TgxBarManager* GetBarManager(Integer Index);
TgxBarManager* GetCustomizingManager();
// Cyclic from AManager: the first manager on the same main form (and, in an
// MDI child, the active child's); AManager itself when none.
TgxBarManager* GetNextManager(TgxBarManager* AManager, bool AForward);
// ---------------------------------------------------------------- lookups needing the manager

// Kind 0 the main form, 1 the main or MDI child form, 2 any form.
TCustomForm* GetOwnerForm(TControl* Control, Integer Kind);
TCustomForm* GetFormOfComponent(TComponent* Component);
TgxBarManager* FindBarManagerFor(TComponent* Component);
TgxBarManager* FindBarManagerByWindow(HWND Wnd);
// The navigation root of a window: the services' answer when they give one,
// else the object of the manager's main-menu bar window.
TgxBarAccessibilityHelper* GetWindowRootAccessible(HWND Wnd);
bool IsWindowInOwner(TgxBarManager* Manager, HWND Wnd);



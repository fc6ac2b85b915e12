/*
 * Builds and tears down a bar manager and runs the passes that its bars, items, groups, dock sites
 * and link collections share. Loading goes from the layout to the pending category values and then
 * to the toolbars; a style change goes from the painter to the bars and then to the dock sites.
 * State bits and counters set along the way decide whether DesignerModified reports a change,
 * postpones it or drops it. The lists hold plain pointers, so passes that call out walk copies or
 * ask IsLinksWindowAlive first. The free functions at the end find a manager from a window, a
 * component or its neighbour in the process-wide list.
 */
#include "gxBarManager.h"

#include <algorithm>

#include "gxBarAccessibilityBase.h"
#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarItemLinks.h"
#include "gxBarLinkControl.h"
#include "gxBarLinksWindow.h"
#include "gxBarItems.h"
#include "gxBarPainterInterface.h"
#include "gxBarPainterRegistry.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "Application.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/UpdateGuard.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "uiObjectLinks.h"
#include "uiWindowUtils.h"

namespace {

// In order of construction. The constructor adds and the destructor removes, and CheckedOwner
// searches the list to keep one manager per owner.
std::vector<TgxBarManager*> gManagers;

// Multiplies before dividing, so the fraction is lost once: a channel of 160 at 8/10 becomes 128.
TColor scaleChannels(COLORREF C, Integer Num, Integer Den) {
  return static_cast<TColor>(RGB(GetRValue(C) * Num / Den, GetGValue(C) * Num / Den, GetBValue(C) * Num / Den));
}

// Moves a channel 16 percent of the way to 255: 200 becomes 200 + 55 * 16 / 100 = 208. A channel
// of 255 stays put, so nothing overflows a byte.
TColor lightenChannels(COLORREF C) {
  auto up = [](Integer c) { return c + (255 - c) * 16 / 100; };
  return static_cast<TColor>(RGB(up(GetRValue(C)), up(GetGValue(C)), up(GetBValue(C))));
}

}  // namespace

// ---------------------------------------------------------------- construction

TComponent* TgxBarManager::CheckedOwner(TComponent* AOwner) {
  // Runs as the argument of the base constructor, before any member exists and before the manager
  // is listed, so a throw here leaves nothing to undo. A nil owner falls back to the main form; if
  // that is nil too, the cast below yields nil and the call throws.
  if (AOwner == nullptr && Application != nullptr) AOwner = Application->GetMainForm();
  if (dynamic_cast<TWinControl*>(AOwner) == nullptr)
    throw EgxException(GetResourceStringText(&gxSBAR_BARMANAGERBADOWNER));
  for (TgxBarManager* m : gManagers)
    if (m->GetOwner() == AOwner) throw EgxException(GetResourceStringText(&gxSBAR_BARMANAGERMORETHANONE));
  return AOwner;
}

TgxBarManager::TgxBarManager(TComponent* AOwner, TgxBarServices* AServices, TgxBarManagerBarsMaker MakeBars)
    : TComponent(CheckedOwner(AOwner)), FServices(AServices) {
  gManagers.push_back(this);
  FRegistered = true;
  // The library's services make this manager one of the hooks'.
  FInputServices = Services().CreateInputServices(this);
  AcquireOffice11Palette();

  FBackgrounds = std::make_unique<TgxBarBackgrounds>(this);
  FLookAndFeel = std::make_unique<TuiLookAndFeel>(this);
  FCategories = std::make_unique<TgxBarManagerCategories>(this);
  if (!IsLoading()) FCategories->Add(GetResourceStringText(&gxSBAR_DEFAULTCATEGORYNAME));
  FEditFont = std::make_unique<TFont>();
  FFont = std::make_unique<TFont>();
  FHelpButtonGlyph = std::make_unique<TBitmap>();
  SetStyle(bmsEnhanced);
  // Connected before SetUseSystemFont, so that a font change made there already reaches
  // FontChanged.
  FFont->OnChange = [this](TObject* Sender) { FontChanged(Sender); };
  SetUseSystemFont(true);
  FLookAndFeel->OnChangeNotify = [this](TuiLookAndFeel*, TuiLookAndFeelValues) {
    if (!IsDestroying()) StyleChanged();
  };
  // MakeBars receives a half-built manager: categories, fonts and look exist, while the image
  // options, popup menu links and saved state are still nil. StyleChanged tests FToolbars because
  // the look can notify before this line.
  FToolbars = MakeBars(this);
  FBars = FToolbars->Toolbars();
  FImageOptions = std::make_unique<TgxBarImageOptions>();
  FImageOptions->OnChanged = [this] { UpdateBars({.Redraw = true}); };
  FImageOptions->OnGlyphSizeChanged = [this] {
    // The cached size is renewed before the bars are rebuilt, since GetGlyphSize hands out the
    // cached value.
    FGlyphSize = FImageOptions->ComputeGlyphSize();
    DesignerModified();
    UpdateBars({.Redraw = true});
  };
  FImageOptions->OnImageListChanged = [this](TgxBarImageListKind Kind) {
    if (IsLoading() || IsDestroying()) return;
    BeginUpdate();
    TScopeExit end([this] { EndUpdate(); });
    // Walks a copy, so an item list changed by the call does not break the iteration. The update
    // lock around it joins the items' changes into one rebuild, and the scope exit releases it on
    // an exception too.
    for (TgxBarItem* item : std::vector<TgxBarItem*>(FItems))
      if (item->GetImageIndex() >= 0) item->ImageListChanged(Kind);
  };
  FGlyphSize = FImageOptions->ComputeGlyphSize();
  FPopupMenuLinks = Services().CreatePopupMenuLinks(this);
  if (!IsDesigning()) FSavedState = std::make_unique<TMemIniFile>(String());
  RefreshFlatColors();
  RecalcMostRecentlyUsedUseCount();
}

TgxBarManager::~TgxBarManager() {
  // The hint goes first, while the input services still exist. The destroying state set next makes
  // GetInputServices answer with the inert services and quiets the callbacks that test
  // IsDestroying.
  ServicesInForce().HideHint();
  IncludeState(csDestroying);
  if (FRegistered) {
    // Off the list before anything is freed, so the lookups by window or component no longer
    // return a manager that is coming apart.
    gManagers.erase(std::remove(gManagers.begin(), gManagers.end(), this), gManagers.end());
    FInputServices.reset();
  }
  FIsCustomizing = false;
  FreeFlatBrushes();
  ReleaseOffice11Palette();
  // Both objects live until after this body, and their handlers capture this; they are
  // disconnected so that a late change does not run into a half-freed manager.
  if (FFont) FFont->OnChange = nullptr;
  if (FLookAndFeel) FLookAndFeel->OnChangeNotify = nullptr;
  while (!FGroups.empty()) FreeObject(FGroups.back());
  // FBars is borrowed from FToolbars. It is cleared first, so GetBars returns nil rather than a
  // dying object while the toolbars are freed.
  FBars = nullptr;
  FToolbars.reset();
  FRestoringBars.reset();
  // Every item goes with its manager.
  while (!FItems.empty()) {
    // The item leaves the list and loses its manager pointer before it is freed, so its destructor
    // finds no manager to call back and the loop advances by itself.
    TgxBarItem* item = FItems.back();
    FItems.pop_back();
    item->FBarManager = nullptr;
    FreeObject(item);
  }
  if (FBarCaptionFont) DeleteObject(FBarCaptionFont);
  FPopupMenuLinks.reset();
  RemoveObjectLink(FSelectedItem);
  FSelectedItem = nullptr;
  // Collections that outlive the manager no longer reach it.
  for (TgxBarItemLinks* links : FLinkCollections) links->FManager = nullptr;
  FLinkCollections.clear();
  // Released after the bars and items, so DefaultPainter and GetImageOptions still answer while
  // those are being freed.
  FDefaultPainter.reset();
  FImageOptions.reset();
}

// The decision is taken before the inherited call, which puts the manager itself into the
// destroying state; a repeated call therefore decides against saving. A manager freed while its
// owner stays does not save here either.
void TgxBarManager::Destroying() {
  // The owner going away takes the user's layout with it: store it while
  // every bar and window still stands.
  const bool save = !IsDestroying() && FRegistered && GetOwner() != nullptr && GetOwner()->IsDestroying() &&
                    !IsDesigning() && (StoreInRegistry || StoreInIniFile);
  TComponent::Destroying();
  if (save) SaveLayoutOfDestroyedOwner();
}

void TgxBarManager::SaveLayoutOfDestroyedOwner() {
  if (FLayoutSavedOnDestroy || IsDesigning()) return;
  // Set before the attempt, so a save that fails or is entered again from within is not repeated
  // by the other trigger.
  FLayoutSavedOnDestroy = true;
  try {
    SaveUserLayout();
  } catch (const std::exception&) {
    // An exception leaving here would break off the owner's destruction halfway, so it is handed
    // over instead.
    HandleDestroyError(this);
  }
}

void TgxBarManager::DoItemLinkChange(TgxBarItemLink* ALink) {
  if (!IsLoading() && OnItemLinkChange) OnItemLinkChange(this, ALink);
}

// ---------------------------------------------------------------- link collections

void TgxBarManager::RegisterLinks(TgxBarItemLinks* Links) {
  // A collection listed twice would be refreshed twice by SetCustomizing and would yield its
  // broken links twice, which CheckBrokenLinks would then delete twice.
  if (std::find(FLinkCollections.begin(), FLinkCollections.end(), Links) == FLinkCollections.end())
    FLinkCollections.push_back(Links);
}

void TgxBarManager::UnregisterLinks(TgxBarItemLinks* Links) { std::erase(FLinkCollections, Links); }

// Only gathers; the caller deletes afterwards, so the index walk is not disturbed by shrinking
// collections. Items' collections come from the items themselves, and the registered list is
// narrowed to toolbars, which keeps an item's links from being gathered a second time.
std::vector<TgxBarItemLink*> TgxBarManager::CollectBrokenLinks() const {
  std::vector<TgxBarItemLink*> broken;
  auto collect = [&](TgxBarItemLinks* links) {
    for (Integer i = 0; i < links->GetCount(); ++i)
      if (links->GetLink(i)->GetItem() == nullptr) broken.push_back(links->GetLink(i));
  };
  for (TgxBarItem* item : FItems)
    if (TgxBarItemLinks* links = item->GetItemLinks()) collect(links);
  for (TgxBarItemLinks* links : FLinkCollections)
    if (links->GetLinksOwner() != nullptr && links->GetLinksOwner()->IsToolbarOwner()) collect(links);
  return broken;
}

namespace {

// Puts owners' names in front until an owner is missing or unnamed: a manager BarManager1 on
// Form1, whose owner has no name, gives "Form1.BarManager1".
String fullDottedName(const TComponent* C) {
  String name = C->GetName();
  for (const TComponent* o = C->GetOwner(); o != nullptr && !o->GetName().empty(); o = o->GetOwner())
    name = o->GetName() + "." + name;
  return name;
}

}  // namespace

void TgxBarManager::CheckBrokenLinks() {
  const std::vector<TgxBarItemLink*> broken = CollectBrokenLinks();
  if (broken.empty()) return;
  const String text = fullDottedName(this) + gxBarBrokenLinksText;
  // Without an Application there is nobody to ask, and the links are kept as if the answer were
  // No.
  const Integer answer = Application != nullptr
                             ? Application->MessageBox(text, "Halvory", MB_ICONWARNING | MB_YESNOCANCEL)
                             : IDNO;
  // The silent exception leaves Loaded as well; that is why Loaded clears its loading bit before
  // calling here.
  if (answer == IDCANCEL) throw EAbort("");
  if (answer != IDYES) return;
  for (TgxBarItemLink* link : broken) delete link;
  DesignerModified();
}

TgxBarServices& TgxBarManager::Services() const { return FServices != nullptr ? *FServices : BarServices(); }

IgxBarComponentsHost* ComponentsHostOf(TgxBarManager* Manager) { return Manager; }

TgxBarManager* AsBarManager(TComponent* Component) { return dynamic_cast<TgxBarManager*>(Component); }

bool TgxBarManager::DesignerAllowsDelete(TgxBarComponent* Component) {
  return FDesigner == nullptr || FDesigner->CanDeleteComponent(Component);
}

Integer TgxBarManager::ItemCategory(TgxBarItem* Item) { return Item->GetCategory(); }

void TgxBarManager::SetItemCategory(TgxBarItem* Item, Integer Category) { Item->SetCategoryIndex(Category); }

void TgxBarManager::FreeItem(TgxBarItem* Item) { FreeObject(Item); }

TgxBarServices& BarServicesOf(const TgxBarManager* Manager) {
  return Manager != nullptr ? Manager->Services() : BarServices();
}

// ---------------------------------------------------------------- customizing and selection

bool TgxBarManager::IsCustomizingFormOpen() const {
  return CustomizingFormExists ? CustomizingFormExists() : Services().CustomizingFormExists();
}

// The toolbars lose their controls under the old mode, the flag flips, and new controls are made
// under the new one. Then the customization form opens or closes and the toolbars are rebuilt
// around it. Switching on is refused while a customization form already exists, whichever manager
// it serves.
void TgxBarManager::SetCustomizing(bool Value) {
  if (FIsCustomizing == Value) return;
  if (Value && IsCustomizingFormOpen()) return;
  // Asked afresh for each pass, because the steps between may create or destroy bar windows. Kind
  // 0 leaves out menus and quick customization.
  auto toolbars = [this] {
    std::vector<IgxBarLinksWindow*> bars;
    for (TgxBarItemLinks* links : FLinkCollections) {
      IgxBarLinksWindow* bar = links->GetBarWindow();
      if (bar != nullptr && bar->GetBarKind() == 0) bars.push_back(bar);
    }
    return bars;
  };
  {
    const std::vector<IgxBarLinksWindow*> bars = toolbars();
    // Handling one window may destroy others in the list, so each is looked up by address before
    // it is used.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it)
      if (IsLinksWindowAlive(*it)) {
        (*it)->HandleKillFocus();
        // Losing the focus can destroy the window itself, hence the second look before the next
        // call.
        if (IsLinksWindowAlive(*it)) (*it)->DestroyControls();
      }
  }
  // Flipped between destroying and creating the controls, since the refreshed link lists and new
  // controls may ask IsCustomizing.
  FIsCustomizing = Value;
  // A copy, because making controls may register or unregister collections while the loop runs.
  for (TgxBarItemLinks* links : std::vector<TgxBarItemLinks*>(FLinkCollections)) {
    links->RefreshVisibleLists();
    IgxBarLinksWindow* bar = links->GetBarWindow();
    if (bar != nullptr && bar->GetBarKind() == 0 && IsLinksWindowAlive(bar)) bar->CreateControls();
  }
  if (OnCustomizingForm)
    OnCustomizingForm(this, Value);
  else
    Services().ShowCustomizingForm(this, Value);
  for (IgxBarLinksWindow* bar : toolbars())
    if (IsLinksWindowAlive(bar)) bar->RebuildWindow(false);
}

TgxBarItemControl* TgxBarManager::SelectedItem() const {
  IgxBarLinkControl* control = SelectedLinkControl();
  return control != nullptr ? control->AsItemControl() : nullptr;
}

// FSelectedItem is a watching link rather than the control; its Ref becomes nil when the control
// is freed, so a stale selection reads as none.
IgxBarLinkControl* TgxBarManager::SelectedLinkControl() const {
  return FSelectedItem != nullptr ? dynamic_cast<IgxBarLinkControl*>(FSelectedItem->Ref) : nullptr;
}

// Outside customizing and designing the old bar is not told anything; the manager just changes the
// object it watches. A move within one bar is not reported to that bar either.
void TgxBarManager::SetSelectedItem(IgxBarLinkControl* AControl) {
  IgxBarLinkControl* old = SelectedLinkControl();
  if (AControl == old) return;
  if (old != nullptr) {
    IgxBarLinksWindow* oldBar = old->ShowingWindow();
    const bool otherBar = AControl == nullptr || AControl->ShowingWindow() != oldBar;
    if (otherBar && IsCustomizingOrDesigning()) {
      // The old control may outlast its bar window, so the window is checked first. Without a live
      // one, the sub-menu editor's bar is told instead, provided the old control belongs to the
      // editor's links.
      if (oldBar != nullptr && IsLinksWindowAlive(oldBar)) {
        oldBar->SetSelectedItemControl(nullptr);
      } else if (SubMenuEditorLinks != nullptr && SubMenuEditorLinks->ContainsControl(old)) {
        if (IgxBarLinksWindow* editorBar = SubMenuEditorLinks->GetBarWindow())
          editorBar->SetSelectedItemControl(nullptr);
      }
    }
  }
  // The old watch is given up before the new one is made, so the manager holds one link at a time.
  RemoveObjectLink(FSelectedItem);
  FSelectedItem = AddObjectLink(AControl != nullptr ? AControl->AsObject() : nullptr);
}

void TgxBarManager::DoClickItem(TgxBarItem* AItem) {
  if (OnClickItem) OnClickItem(this, AItem);
}

// The order matters: layout first, then the categories' pending visibility, then the toolbars with
// the user's layout, and last the design-time check of broken links, which may throw.
void TgxBarManager::Loaded() {
  TComponent::Loaded();
  // Built by its form's code inside the loading bracket: read from its form.
  ++FReadStateCount;
  // Under an update lock the load is counted, which CanReset relies on, but the steps below are
  // not run.
  if (IsUpdateLocked()) return;
  // While this bit is set DesignerModified does nothing, so applying loaded values and sorting the
  // items do not mark the form as changed.
  FInternalState |= bmsLoading;
  TScopeExit clear([this] { FInternalState &= static_cast<Word>(~bmsLoading); });
  LoadedLayout();
  if (IsDesigning()) {
    // A stable exchange sort of the items by category.
    for (bool swapped = true; swapped;) {
      swapped = false;
      // Swapping on greater, not on equal, keeps the order within a category and lets the loop
      // end. Categories 2, 1, 1 become 1, 2, 1 and then 1, 1, 2 in the first pass; the second
      // finds nothing to swap.
      for (size_t i = 0; i + 1 < FItems.size(); ++i)
        if (FItems[i]->GetCategory() > FItems[i + 1]->GetCategory()) {
          MoveItem(static_cast<Integer>(i), static_cast<Integer>(i + 1));
          swapped = true;
        }
    }
  }
  BeginUpdate();
  {
    // One lock around the loop gives a single rebuild for all categories, finished before
    // LoadedToolbars starts.
    TScopeExit end([this] { EndUpdate(); });
    for (Integer i = 0; i < FCategories->GetCount(); ++i)
      if (TgxBarCategoryData* data = FCategories->GetData(i); data != nullptr && data->PendingItemsVisible) {
        // Taken out before it is applied, so a later Loaded does not apply it again over a value
        // changed since.
        const TgxBarItemVisible value = *data->PendingItemsVisible;
        data->PendingItemsVisible.reset();
        SetCategoryItemsVisible(i, value);
      }
  }
  LoadedToolbars();
  // Cleared by hand rather than at the end of the method: CheckBrokenLinks reports its deletions
  // through DesignerModified, which would drop them while the bit is set.
  clear.Dismiss();
  FInternalState &= static_cast<Word>(~bmsLoading);
  if (IsDesigning()) CheckBrokenLinks();
}

void TgxBarManager::LoadedToolbars() {
  FInternalState |= bmsRestoringBars;
  TScopeExit clear([this] { FInternalState &= static_cast<Word>(~bmsRestoringBars); });
  // Declared after the scope exit and so destroyed before it: the rebuild on unlocking still runs
  // with bmsRestoringBars set. The designed values are applied first and the user's layout goes
  // over them.
  TUpdateGuard<TgxBarManager> update(this);
  FToolbars->ApplyLoadedValues();
  LoadedUserLayout();
}

// ---------------------------------------------------------------- designer

void TgxBarManager::DesignerModified() {
  // A change meets one of three ends: dropped while loading or destroying, remembered while
  // locked, or recorded in FModified. The designer hears of a recorded one just at design time,
  // and not while bars are restored or dock handles created.
  if (IsLoading() || (FInternalState & bmsLoading) != 0 || IsDestroying()) return;
  if (FLockDesignerModifiedCount > 0) {
    FDesignerModifiedPending = true;
    return;
  }
  FModified = true;
  if (IsDesigning() && !GetComponentState().Contains(csUpdating) &&
      (FInternalState & (bmsRestoringBars | bmsCreatingDockHandles)) == 0)
    SetDesignerModified(this);
}

// Locks nest. With two locks, three changes and two unlocks, the second unlock makes one
// DesignerModified call. Each lock needs its unlock; one unlock too many trips the assertion. With
// AInvokeOnUnlock false on the last unlock, the pending change is not reported and the next
// outermost lock forgets it.
void TgxBarManager::LockDesignerModified(bool ALock, bool AInvokeOnUnlock) {
  if (ALock) {
    if (FLockDesignerModifiedCount++ == 0) FDesignerModifiedPending = false;
    return;
  }
  ZDB_ASSERT(FLockDesignerModifiedCount > 0);
  if (--FLockDesignerModifiedCount == 0 && AInvokeOnUnlock && FDesignerModifiedPending) {
    FDesignerModifiedPending = false;
    DesignerModified();
  }
}

// ---------------------------------------------------------------- items, names, dock sites

TgxBarItem* TgxBarManager::GetItem(Integer Index) const {
  return Index >= 0 && Index < GetItemCount() ? FItems[static_cast<size_t>(Index)] : nullptr;
}

// Ignores case and returns the first match, which is what GetUniqueItemName tests its candidates
// with.
TgxBarItem* TgxBarManager::GetItemByName(const String& AName) const {
  for (TgxBarItem* item : FItems)
    if (AnsiCompareText(item->GetName(), AName) == 0) return item;
  return nullptr;
}

namespace {

// Moves an entry; false when either index is out of range.
template <typename T>
bool moveEntry(std::vector<T*>& List, Integer CurIndex, Integer NewIndex) {
  const Integer n = static_cast<Integer>(List.size());
  if (CurIndex < 0 || CurIndex >= n || NewIndex < 0 || NewIndex >= n) return false;
  T* entry = List[static_cast<size_t>(CurIndex)];
  // NewIndex is the place in the finished list. Moving 1 to 3 in A, B, C, D leaves A, C, D after
  // the erase, and inserting at 3 gives A, C, D, B. The highest allowed index then equals the
  // shortened list's end, which insert accepts.
  List.erase(List.begin() + CurIndex);
  List.insert(List.begin() + NewIndex, entry);
  return true;
}

}  // namespace

void TgxBarManager::MoveItem(Integer ACurIndex, Integer ANewIndex) {
  if (moveEntry(FItems, ACurIndex, ANewIndex)) {
    DesignerModified();
    if (OnItemListChange) OnItemListChange(nullptr);
  }
}

void TgxBarManager::AddItem(TgxBarItem* Item) {
  // Adding an item again changes nothing and raises no list event, so the destructor meets each
  // item once.
  if (std::find(FItems.begin(), FItems.end(), Item) != FItems.end()) return;
  FItems.push_back(Item);
  Item->FBarManager = this;
  if (OnItemListChange) OnItemListChange(nullptr);
}

void TgxBarManager::RemoveItem(TgxBarItem* Item) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), Item), FItems.end());
  // The pointer is cleared just when it still names this manager; an item that has already joined
  // another keeps its new one.
  if (Item->FBarManager == this) Item->FBarManager = nullptr;
  if (OnItemListChange && !IsDestroying()) OnItemListChange(nullptr);
}

String TgxBarManager::GetUniqueItemName(const TMetaClass* AItemClass) {
  // Drops the class name's first letter: TgxBarItem gives gxBarItem1, or gxBarItem2 when the first
  // is taken. At design time the designer numbers the name instead, as it knows the form's other
  // components.
  const String base = AItemClass->ClassName().substr(1);
  if (IsDesigning() && FDesigner != nullptr) return FDesigner->UniqueName(base);
  for (Integer n = 1;; ++n) {
    const String name = base + IntToStr(n);
    if (GetItemByName(name) == nullptr) return name;
  }
}

String TgxBarManager::GetUniqueBarName(const String& APrefix) {
  if (IsDesigning() && !IsLoading() && FDesigner != nullptr) return FDesigner->UniqueName(APrefix);
  for (Integer n = 1;; ++n) {
    const String name = APrefix + IntToStr(n);
    // With no IsBarNameTaken handler attached, the first candidate, prefix plus 1, is returned
    // unchecked.
    if (!IsBarNameTaken || !IsBarNameTaken(name)) return name;
  }
}

// Captions are not component names, so the designer is not asked, even at design time.
String TgxBarManager::GetUniqueBarCaption(const String& APrefix) {
  for (Integer n = 1;; ++n) {
    const String caption = APrefix + IntToStr(n);
    if (!IsBarCaptionTaken || !IsBarCaptionTaken(caption)) return caption;
  }
}

TgxBarGroup* TgxBarManager::AddGroup() {
  auto* group = new TgxBarGroup(GetOwner());
  group->SetBarManager(this);
  return group;
}

TgxBarGroup* TgxBarManager::GetGroup(Integer Index) const {
  return Index >= 0 && Index < GetGroupCount() ? FGroups[static_cast<size_t>(Index)] : nullptr;
}

void TgxBarManager::AddGroupToList(TgxBarGroup* Group) {
  if (std::find(FGroups.begin(), FGroups.end(), Group) == FGroups.end()) FGroups.push_back(Group);
}

Integer TgxBarManager::IndexOfGroup(const TgxBarGroup* Group) const {
  const auto at = std::find(FGroups.begin(), FGroups.end(), Group);
  return at == FGroups.end() ? -1 : static_cast<Integer>(at - FGroups.begin());
}

void TgxBarManager::MoveGroup(Integer ACurIndex, Integer ANewIndex) {
  if (moveEntry(FGroups, ACurIndex, ANewIndex)) DesignerModified();
}

// The destructor frees the last group until the list is empty, so freeing a group has to take it
// off this list or that loop would not end.
void TgxBarManager::RemoveGroup(TgxBarGroup* Group) {
  FGroups.erase(std::remove(FGroups.begin(), FGroups.end(), Group), FGroups.end());
}

void TgxBarManager::AddDockControl(TWinControl* ADockControl) {
  if (std::find(FDockControls.begin(), FDockControls.end(), ADockControl) != FDockControls.end()) return;
  FDockControls.push_back(ADockControl);
  // The manager does not own dock controls but keeps plain pointers that StyleChanged walks; this
  // asks to be notified when one is freed.
  ADockControl->FreeNotification(this);
}

void TgxBarManager::RemoveDockControl(TWinControl* ADockControl) {
  FDockControls.erase(std::remove(FDockControls.begin(), FDockControls.end(), ADockControl), FDockControls.end());
}

TWinControl* TgxBarManager::GetDockControl(Integer Index) const {
  return Index >= 0 && Index < GetDockControlCount() ? FDockControls[static_cast<size_t>(Index)] : nullptr;
}

// ---------------------------------------------------------------- usage data

void TgxBarManager::ResetUsageDataWithConfirmation() {
  // The second button, No, is the default, so a stray Enter keeps the usage data.
  if (ShowBarMessage(GetResourceStringText(&gxSBAR_WANTTORESETUSAGEDATA), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
      IDYES)
    ResetUsageData();
}


// ---------------------------------------------------------------- styles and painter

Integer TgxBarManager::GetPaintStyle() {
  // The number picks the painter class. bmsXP without usable themes falls back to 1, the number of
  // bmsEnhanced.
  switch (FStyle) {
    case bmsStandard: return 0;
    case bmsEnhanced: return 1;
    case bmsFlat: return 2;
    case bmsXP: return FThemeAvailable ? 3 : 1;
    case bmsOffice11: return 4;
    case bmsUseLookAndFeel:
      // Under the look and feel, native style with themes wins over a skin, and a skin wins over
      // the kind. The kinds map by meaning and not by value: lfFlat gives 1 and lfUltraFlat gives
      // 2.
      if (FLookAndFeel->GetNativeStyle() && FThemeAvailable) return 3;
      if (!FLookAndFeel->GetSkinName().empty()) return 5;
      switch (FLookAndFeel->GetKind()) {
        case lfFlat: return 1;
        case lfUltraFlat: return 2;
        case lfOffice11: return 4;
        default: return 0;
      }
  }
  return 0;
}

const TMetaClass* TgxBarManager::GetPainterClass() { return GetPainterClassOfPaintStyle(GetPaintStyle()); }

// Differs from GetPaintStyle in two ways: a skin has no number of its own here, and a style other
// than bmsUseLookAndFeel is returned as it is, so bmsXP stays 3 even without themes.
Integer TgxBarManager::GetMenuStyle() {
  if (FStyle != bmsUseLookAndFeel) return FStyle;
  if (FLookAndFeel->GetNativeStyle() && FThemeAvailable) return 3;
  switch (FLookAndFeel->GetKind()) {
    case lfFlat: return 1;
    case lfUltraFlat: return 2;
    case lfOffice11: return 4;
    default: return 0;
  }
}

bool TgxBarManager::CanShowRecentItems() { return GetMenuStyle() != bmsStandard; }

void TgxBarManager::AssignPaintStyleTo(TuiLookAndFeel* ALookAndFeel) {
  // Cleared first, so no earlier skin remains. Paint styles 2 to 4 pass by number, 5 and up copy
  // the manager's whole look with its skin, and both 0 and 1 end as painter style 0.
  ALookAndFeel->Reset();
  ALookAndFeel->SetSkinName("");
  const Integer style = GetPaintStyle();
  if (style >= 2 && style <= 4)
    ALookAndFeel->SetPainterStyle(static_cast<Byte>(style));
  else if (style >= 5)
    ALookAndFeel->Assign(FLookAndFeel.get());
  else
    ALookAndFeel->SetPainterStyle(0);
}

void TgxBarManager::RecreatePainter() {
  // Read before the painter class is chosen, because GetPaintStyle depends on it. The old painter
  // is freed before the new one is made, so pointers from DefaultPainter must not be kept across a
  // style change.
  FThemeAvailable = AreThemeKindsUsable(gxBarThemeKinds);
  FDefaultPainter.reset();
  // The registry holds only painter classes, each derived from the painter base.
  auto* painter = dynamic_cast<IgxBarPainter*>(GetPainterClass()->Create(nullptr));
  ZDB_ASSERT(painter != nullptr);
  FDefaultPainter.reset(painter);
  FDefaultPainter->SetBarManager(this);
}

// The new painter comes first, since the later steps measure and draw with it. FChangingStyle is
// set for the whole pass and is reset on an exception too.
void TgxBarManager::StyleChanged() {
  FChangingStyle = true;
  TScopeExit done([this] { FChangingStyle = false; });
  RecreatePainter();
  if (OnStyleChangePass) OnStyleChangePass(this);
  // The new look's sizes and its frames: every bar is laid out and drawn
  // again, frame included.
  if (FToolbars && !IsLoading() && !IsDestroying()) FToolbars->LookChanged();
  for (TWinControl* d : FDockControls) {
    if (FToolbars) FToolbars->DockSiteLookChanged(d);
    d->Invalidate();
  }
}

void TgxBarManager::FreeFlatBrushes() {
  for (HBRUSH& b : FFlatBrushes) FreeGDIObjectVar(b);
  FreeGDIObjectVar(FThemedToolbarBrush);
}

// Colours and brushes share their index: 0 border, 1 toolbar, 2 pressed, 3 pressed and selected, 4
// selected. The manager owns the brushes, and a handle from GetFlatToolbarsBrush dies at the next
// refresh, so callers should fetch it anew.
void TgxBarManager::RefreshFlatColors() {
  // The old brushes go first; overwriting the handles would leak them at each system colour
  // change.
  FreeFlatBrushes();
  FFlatColors[0] = GetNearestScreenColor(scaleChannels(GetSysColor(COLOR_BTNSHADOW), 8, 10));
  FFlatColors[1] = GetNearestScreenColor(lightenChannels(GetSysColor(COLOR_BTNFACE)));
  FFlatColors[2] = GetNearestScreenColor(BlendSystemLightColor(11, 9, 73));
  FFlatColors[3] = GetNearestScreenColor(BlendSystemLightColor(14, 44, 40));
  FFlatColors[4] = GetNearestScreenColor(BlendSystemLightColor(-2, 30, 72));
  for (Integer i = 0; i < 5; ++i) FFlatBrushes[i] = CreateSolidBrush(ColorToRGB(FFlatColors[i]));
  if (FThemeAvailable) FThemedToolbarBrush = CreateSolidBrush(ColorToRGB(GetThemedToolbarColor()));
}

void TgxBarManager::SysColorChanged() {
  // Colours and palette are renewed before StyleChanged, whose repaint would otherwise use the old
  // ones.
  RefreshFlatColors();
  ReloadOffice11Palette();
  StyleChanged();
}

// ---------------------------------------------------------------- forms

TCustomForm* GetOwnerForm(TControl* Control, Integer Kind) {
  // Climbs the window parents and remembers the last form met. Kind 2 stops at the first form,
  // kind 1 at the first MDI child, and kind 0 goes on to the outermost. For a manager on an MDI
  // child, kind 0 gives the main form while 1 and 2 give the child.
  auto* owner = dynamic_cast<TWinControl*>(Control);
  if (owner == nullptr || !CanGetHandle(owner)) return nullptr;
  TCustomForm* last = nullptr;
  for (HWND w = owner->GetHandle(); w != nullptr;) {
    if (auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(w))) {
      last = form;
      if (Kind == 2 || (Kind == 1 && form->GetFormStyle() == fsMDIChild)) break;
    }
    // GetParent returns the owner window for a popup, so the climb ends at a window without the
    // child style instead of crossing into another form.
    if (!IsChildStyleWindow(w)) break;
    w = GetParent(w);
  }
  return last;
}

TCustomForm* GetFormOfComponent(TComponent* Component) { return GetOwnerForm(GetWindowedOwner(Component), 2); }

TCustomForm* TgxBarManager::MainForm() const { return GetOwnerForm(dynamic_cast<TControl*>(GetOwner()), 0); }
TCustomForm* TgxBarManager::MainOrMDIChildForm() const {
  return GetOwnerForm(dynamic_cast<TControl*>(GetOwner()), 1);
}
TCustomForm* TgxBarManager::AnyForm() const { return GetOwnerForm(dynamic_cast<TControl*>(GetOwner()), 2); }

bool TgxBarManager::OwnerFormIsMDIChild(bool ARecursive) const {
  // The recursive form also accepts an owner that merely sits inside an MDI child, such as a
  // frame; the other looks at the owner itself.
  if (ARecursive) {
    TCustomForm* form = MainOrMDIChildForm();
    return form != nullptr && form->GetFormStyle() == fsMDIChild;
  }
  auto* form = dynamic_cast<TCustomForm*>(GetOwner());
  return form != nullptr && form->GetFormStyle() == fsMDIChild;
}

TgxBarManager* TgxBarManager::ParentBarManager() const {
  auto* owner = dynamic_cast<TWinControl*>(GetOwner());
  if (owner == nullptr || !owner->HandleAllocated()) return nullptr;
  // Starts above the owner, so the manager does not find itself. With no check of the child style,
  // the climb also passes from a popup to its owner window.
  for (HWND w = GetParent(owner->GetHandle()); w != nullptr; w = GetParent(w))
    if (TgxBarManager* m = FindBarManagerByWindow(w)) return m;
  return nullptr;
}

HWND TgxBarManager::GetWindowForMessages() const {
  // A hidden application window is passed over for the owner's, which is used just if its handle
  // exists; asking here does not create one.
  if (Application != nullptr && IsWindowVisible(Application->GetHandle())) return Application->GetHandle();
  auto* owner = dynamic_cast<TWinControl*>(GetOwner());
  return owner != nullptr && owner->HandleAllocated() ? owner->GetHandle() : nullptr;
}

// ---------------------------------------------------------------- manager list

Integer GetBarManagerCount() { return static_cast<Integer>(gManagers.size()); }

TgxBarManager* GetBarManager(Integer Index) {
  return Index >= 0 && Index < GetBarManagerCount() ? gManagers[static_cast<size_t>(Index)] : nullptr;
}

TgxBarManager* GetCustomizingManager() {
  for (TgxBarManager* m : gManagers)
    if (m->IsCustomizing()) return m;
  return nullptr;
}

TgxBarManager* GetNextManager(TgxBarManager* AManager, bool AForward) {
  const auto at = std::find(gManagers.begin(), gManagers.end(), AManager);
  if (at == gManagers.end()) return AManager;
  TCustomForm* main = AManager->MainForm();
  if (main == nullptr || !main->HandleAllocated()) return AManager;
  const Integer n = GetBarManagerCount(), start = static_cast<Integer>(at - gManagers.begin());
  // Steps 1 to n - 1 visit the other managers once around the ring. C++ keeps the sign in %, so n
  // is added before the second one: with 3 managers, going back from 0 gives (-1 + 3) % 3 = 2.
  for (Integer step = 1; step < n; ++step) {
    TgxBarManager* m = gManagers[static_cast<size_t>(((start + (AForward ? step : -step)) % n + n) % n)];
    auto* owner = dynamic_cast<TWinControl*>(m->GetOwner());
    if (owner == nullptr || !owner->HandleAllocated() || !IsSelfOrChild(main->GetHandle(), owner->GetHandle())) continue;
    TCustomForm* child = m->MainOrMDIChildForm();
    // A manager inside an MDI child counts just while that child is the active one; the child's
    // parent window is the MDI client, which answers that question.
    if (child != nullptr && child->GetFormStyle() == fsMDIChild && child->HandleAllocated()) {
      HWND client = GetParent(child->GetHandle());
      if (reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) != child->GetHandle()) continue;
    }
    return m;
  }
  return AManager;
}

TgxBarManager* FindBarManagerByWindow(HWND Wnd) {
  TWinControl* control = TWinControl::FindControl(Wnd);
  if (control == nullptr) return nullptr;
  if (auto* m = dynamic_cast<TgxBarManager*>(static_cast<TComponent*>(control))) return m;
  for (TgxBarManager* m : gManagers)
    if (m->GetOwner() == control) return m;
  return nullptr;
}

TgxBarAccessibilityHelper* GetWindowRootAccessible(HWND Wnd) {
  if (TgxBarAccessibilityHelper* root = BarServices().WindowRootAccessible(Wnd)) return root;
  TgxBarManager* manager = FindBarManagerByWindow(Wnd);
  if (manager == nullptr || manager->GetMainMenuBar() == nullptr || manager->GetBarsView() == nullptr) return nullptr;
  return QueryAccessibilityHelper(manager->GetBarsView()->MainMenuWindow());
}

// Tries the nearest first: the component itself, then a manager on its windowed owner, then
// managers on the windows above. Without a window handle the climb is left out, and none is
// created for it.
TgxBarManager* FindBarManagerFor(TComponent* Component) {
  if (auto* m = dynamic_cast<TgxBarManager*>(Component)) return m;
  TWinControl* owner = GetWindowedOwner(Component);
  if (owner == nullptr) return nullptr;
  for (TgxBarManager* m : gManagers)
    if (m->GetOwner() == owner) return m;
  if (!owner->HandleAllocated()) return nullptr;
  for (HWND w = GetParent(owner->GetHandle()); w != nullptr; w = GetParent(w))
    if (TgxBarManager* m = FindBarManagerByWindow(w)) return m;
  return nullptr;
}

bool IsWindowInOwner(TgxBarManager* Manager, HWND Wnd) {
  auto* owner = Manager ? dynamic_cast<TWinControl*>(Manager->GetOwner()) : nullptr;
  if (owner == nullptr || !owner->HandleAllocated() || Wnd == nullptr) return false;
  for (HWND w = Wnd; w != nullptr; w = GetParent(w)) {
    if (w == owner->GetHandle()) return true;
    // Stops at a window without the child style, so a popup or floating window that the owner
    // merely owns does not count as inside it. The owner's own window does.
    if (!IsChildStyleWindow(w)) break;
  }
  return false;
}

TgxBarInputServices* TgxBarManager::SetInputServicesStandIn(TgxBarInputServices* StandIn) {
  TgxBarInputServices* previous = FInputStandIn;
  FInputStandIn = StandIn;
  return previous;
}

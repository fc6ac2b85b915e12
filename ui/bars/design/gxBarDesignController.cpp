/*
 * Keeps the editing state of bars while they are designed or customized: the last selected object,
 * the link and manager being customized, and helper items made for menus. The local functions
 * level the differences between links, bars and bar components by dynamic casts, so the methods
 * can treat them alike. A selection goes to the designer of the object's manager and is mirrored
 * in FLastSelected, which later tells a deletion which manager to work on. A deletion filters the
 * designer's selection, picks a successor while all objects still exist, frees the objects and
 * then selects the successor. A free notificator clears the stored pointers when a watched
 * component dies elsewhere.
 */
#include "gxBarDesignController.h"

#include <algorithm>

#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "Forms.h"
#include "uiObjectLinks.h"

namespace {

// The one shared controller; BarDesignController creates it on first use.
TgxBarDesignController* gController = nullptr;

// ---- the selectable objects: links, bars and the manager's components

TgxBarManager* managerOf(TObject* Object) {
  // The first cast that succeeds decides. A null Object fails all three and gives nullptr, so
  // callers need not test it first.
  if (auto* link = dynamic_cast<TgxBarItemLink*>(Object)) return link->Manager();
  if (auto* bar = dynamic_cast<TgxBar*>(Object)) return bar->GetOwningManager();
  if (auto* component = dynamic_cast<TgxBarComponent*>(Object)) return component->GetBarManager();
  return nullptr;
}

IgxBarDesigner* selectionDesignerOf(TgxBarManager* Manager) {
  return Manager != nullptr ? Manager->GetDesigner() : nullptr;
}

// The designer has only a veto: without a manager or a designer nothing objects and the answer is
// true.
bool designerAllows(TgxBarManager* Manager, TComponent* Component) {
  IgxBarDesigner* designer = Manager != nullptr ? Manager->GetDesigner() : nullptr;
  return designer == nullptr || designer->CanDeleteComponent(Component);
}

bool canDeleteInDesigner(TObject* Object, bool DeleteItems) {
  if (auto* link = dynamic_cast<TgxBarItemLink*>(Object)) {
    // Removing just the link is always allowed. When the item goes too, the item decides, and a
    // link without an item is refused.
    if (!DeleteItems) return true;
    return link->GetItem() != nullptr && link->GetItem()->CanDeleteInDesigner(true);
  }
  if (auto* bar = dynamic_cast<TgxBar*>(Object)) {
    TgxBarManager* manager = bar->GetOwningManager();
    // While designing, even a predefined bar may go. Otherwise it must be neither predefined nor
    // unable to close, and the designer is asked only after this test passes.
    const bool may = (manager != nullptr && manager->IsDesigning()) || (!bar->GetPredefined() && bar->CanClose());
    return may && designerAllows(manager, bar);
  }
  if (auto* component = dynamic_cast<TgxBarComponent*>(Object)) return component->CanDeleteInDesigner(DeleteItems);
  return false;
}

// DeleteItems picks the victim for a link: true frees the item behind it, false frees the link
// alone and leaves the item.
void deleteFromDesigner(TObject* Object, bool DeleteItems) {
  if (auto* link = dynamic_cast<TgxBarItemLink*>(Object)) {
    if (DeleteItems) {
      TgxBarItem* item = link->GetItem();
      FreeObject(item);
    } else {
      // Has to precede the free, since it is a call on the link itself and needs its place among
      // its neighbours.
      link->PassGroupToNext();
      FreeObject(link);
    }
    return;
  }
  if (auto* bar = dynamic_cast<TgxBar*>(Object)) {
    FreeObject(bar);
    return;
  }
  if (auto* component = dynamic_cast<TgxBarComponent*>(Object)) {
    TgxBarComponent* reference = component;
    component->DeleteFromDesigner(reference, DeleteItems);
  }
}

TObject* nextSelectable(TObject* Object) {
  if (auto* link = dynamic_cast<TgxBarItemLink*>(Object)) return link->NextLink();
  if (auto* bar = dynamic_cast<TgxBar*>(Object)) return bar->GetNextBar();
  if (auto* component = dynamic_cast<TgxBarComponent*>(Object)) return component->GetNextSelectable();
  return nullptr;
}

TObject* selectionParent(TObject* Object) {
  if (auto* link = dynamic_cast<TgxBarItemLink*>(Object)) {
    // A link shown on a bar control answers with that control's design object; only a link without
    // a control falls back to the owner of its link collection.
    TCustomgxBarControl* control = link->BarControl();
    if (control != nullptr) return control->GetDesignObject();
    TgxBarItemLinks* links = link->GetLinks();
    return links != nullptr ? links->OwnerComponent() : nullptr;
  }
  if (auto* bar = dynamic_cast<TgxBar*>(Object)) {
    // A docked bar has its dock control as parent, any other bar the owner of its manager.
    if (TgxDockControl* dock = bar->GetDockControl()) return dock;
    return bar->GetOwningManager() != nullptr ? bar->GetOwningManager()->GetOwner() : nullptr;
  }
  if (auto* component = dynamic_cast<TgxBarComponent*>(Object)) return component->GetSelectionParent();
  return nullptr;
}

// The objects that CanDeleteWithRelated climbs to. A link has none here, so its result is an empty
// list.
std::vector<TObject*> relatedObjects(TObject* Object) {
  std::vector<TObject*> related;
  if (auto* component = dynamic_cast<TgxBarComponent*>(Object)) {
    std::vector<TComponent*> list;
    component->AddOwnerToList(list);
    related.assign(list.begin(), list.end());
  } else if (auto* bar = dynamic_cast<TgxBar*>(Object)) {
    if (bar->GetOwningManager() != nullptr && bar->GetOwningManager()->GetOwner() != nullptr)
      related.push_back(bar->GetOwningManager()->GetOwner());
  }
  return related;
}

bool hasSeveralLinks(TObject* Object) {
  auto* component = dynamic_cast<TgxBarComponent*>(Object);
  return component != nullptr && component->HasSeveralLinks();
}

bool contains(const std::vector<TObject*>& List, TObject* Object) {
  return std::find(List.begin(), List.end(), Object) != List.end();
}

// With NeedsFocus the keyboard focus must be in the manager's owner window or in a child below it.
// A null manager is always refused, which callers use as their null test.
bool isManagerFocused(TgxBarManager* Manager, bool NeedsFocus) {
  if (Manager == nullptr) return false;
  if (!NeedsFocus) return true;
  auto* owner = dynamic_cast<TWinControl*>(Manager->GetOwner());
  if (owner == nullptr || !owner->HandleAllocated()) return false;
  for (HWND w = GetFocus(); w != nullptr; w = ::GetParent(w)) {
    if (w == owner->GetHandle()) return true;
    // GetParent returns the owner for a popup window, so the climb stops at the first window that
    // is not a child. Focus in an edit on a panel of the form counts; focus in a separate dialog
    // owned by the form does not.
    if ((GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD) == 0) break;
  }
  return false;
}

}  // namespace


bool IsBarSelectable(TObject* Object) {
  return dynamic_cast<TgxBarItemLink*>(Object) != nullptr || dynamic_cast<TgxBar*>(Object) != nullptr ||
         dynamic_cast<TgxBarComponent*>(Object) != nullptr;
}

TgxBarDesignController* BarDesignController() {
  // Once finalization has begun no new controller is made, so the result can be nullptr.
  if (gController == nullptr && !IsBarUnitFinalizing()) gController = new TgxBarDesignController();
  return gController;
}

TgxBarDesignController* ExistingBarDesignController() { return gController; }

void FreeBarDesignController() {
  TgxBarDesignController* controller = gController;
  // Cleared before the delete, so that ExistingBarDesignController returns nullptr to code that
  // runs during the destruction.
  gController = nullptr;
  delete controller;
}

TgxBarDesignController::TgxBarDesignController() : FNotificator(std::make_unique<TuiFreeNotificator>(nullptr)) {
  // One handler serves both uses of the notificator, internal items and the last selected
  // component; each call ignores a component it does not hold.
  FNotificator->OnFreeNotification = [this](TComponent* Component) {
    InternalItemFreed(Component);
    ForgetSelectedObject(Component);
  };
}

TgxBarDesignController::~TgxBarDesignController() {
  // Covers a controller deleted directly, without FreeBarDesignController.
  if (gController == this) gController = nullptr;
  ClearInternalItems();
  SetLastSelected(nullptr);
}

// ---------------------------------------------------------------- internal items

TgxBarItemLink* TgxBarDesignController::AddInternalItem(TgxBarItemLinks* Links, const TMetaClass* ItemClass,
                                                        bool BeginGroup, intptr_t Tag, TNotifyEvent OnClick,
                                                        const String& Caption) {
  TgxBarItemLink* link = Links->AddNewItem(ItemClass);
  TgxBarItem* item = link->GetItem();
  // Registering hands the new item to this controller, which frees it in ClearInternalItems unless
  // it dies earlier.
  RegisterInternalItem(item);
  item->SetCaption(Caption);
  item->OnClick = std::move(OnClick);
  item->SetTag(Tag);
  link->SetBeginGroup(BeginGroup);
  return link;
}

void TgxBarDesignController::RegisterInternalItem(TgxBarItem* Item) {
  if (Item == nullptr) return;
  FInternalItems.push_back(Item);
  FNotificator->AddSender(Item);
  // The item leaves the manager's item list here but stays reachable through its link and
  // FInternalItems.
  if (TgxBarManager* manager = Item->GetBarManager()) manager->RemoveItem(Item);
}

void TgxBarDesignController::InternalItemFreed(TComponent* Component) {
  FInternalItems.erase(std::remove(FInternalItems.begin(), FInternalItems.end(), Component), FInternalItems.end());
}

void TgxBarDesignController::ClearInternalItems() {
  // Freeing an item can run code that calls back into this method; the flag turns such a nested
  // call into a no-op.
  if (FClearing) return;
  FClearing = true;
  TScopeExit done([this] { FClearing = false; });
  while (!FInternalItems.empty()) {
    TgxBarItem* item = FInternalItems.back();
    // Item and notification are both dropped before the free, so InternalItemFreed does not run
    // for this item. Reading back() anew each round copes with other items that vanish as a side
    // effect.
    FInternalItems.pop_back();
    FNotificator->RemoveSender(item);
    FreeObject(item);
  }
}

// Takes the first link again and again instead of counting, because one item may have several
// links here. The loop relies on a freed item taking its links out of Links.
void TgxBarDesignController::FreeLinkItems(TgxBarItemLinks* Links) {
  while (Links->GetCount() > 0) {
    TgxBarItemLink* link = Links->GetLink(0);
    TgxBarItem* item = link->GetItem();
    if (item != nullptr)
      FreeObject(item);
    else
      FreeObject(link);
  }
}

void TgxBarDesignController::AddCustomizeCommand(TgxBarItemLinks* Links, const TMetaClass* EntryClass,
                                                 bool BeginGroup) {
  TgxBarManager* manager = Links->GetManager();
  if (manager == nullptr || !manager->CanCustomize) return;
  // The click handler holds the bare manager pointer, so the entry must not be clicked after the
  // manager is gone.
  TgxBarItemLink* link = AddInternalItem(Links, EntryClass, BeginGroup, 0,
                                         [manager](TObject*) { manager->SetCustomizing(true); },
                                         GetResourceStringText(&gxSBAR_CUSTOMIZE));
  // The command stays visible but disabled while the customizing form is already open.
  if (manager->IsCustomizingFormOpen()) link->GetItem()->SetEnabled(false);
}

TgxBarItemLink* TgxBarDesignController::AddItemAfterCustomizingLink(const TMetaClass* ItemClass) {
  TgxBarManager* manager = FCustomizingManager;
  TgxBarItemLinks* links = FCustomizingItemLinks;
  if (manager == nullptr || links == nullptr) return nullptr;
  manager->BeginUpdate();
  // Scope exits run in reverse order: the links end their update first, then the manager, also
  // when something below raises.
  TScopeExit endManager([manager] { manager->EndUpdate(); });
  links->BeginUpdate();
  TScopeExit endLinks([links] { links->EndUpdate(); });
  TgxBarItemLink* link = links->AddNewItem(ItemClass, manager);
  TgxBarItem* item = link->GetItem();
  const Integer category = manager->GetCategories()->IndexOf(LoadResString(&gxSBAR_DEFAULTCATEGORYNAME));
  // If the default category is not found, IndexOf gives a negative value and the item goes to
  // category 0.
  item->SetCategory(category >= 0 ? category : 0);
  item->SetName(manager->GetUniqueItemName(ItemClass));
  item->SetCaption(item->GetDefaultCaption());
  const Integer after = FCustomizingLink != nullptr ? links->IndexOf(FCustomizingLink) : -1;
  // With the customizing link at index 2 the new link moves to 3. Without such a link it stays
  // where AddNewItem put it.
  if (after >= 0) link->SetIndex(after + 1);
  return link;
}

void TgxBarDesignController::NotifyDesignerModified() {
  if (FCustomizingManager != nullptr) FCustomizingManager->DesignerModified();
}

void TgxBarDesignController::DeleteCustomizingLink() {
  TgxBarItemLink* link = FCustomizingLink;
  if (link == nullptr) return;
  // The field is cleared before the free, so nothing called from there sees a dangling link.
  FCustomizingLink = nullptr;
  link->PassGroupToNext();
  FreeObject(link);
}

// ---------------------------------------------------------------- quick customization

void TgxBarDesignController::ShowQuickCustomization(TgxBarControl* AToolbar, const TRect& R) {
  // Set before the early return, so the manager changes even if no quick control is created.
  FCustomizingManager = AToolbar->GetBarManager();
  TgxBarControl* quick = BarServices().CreateQuickControl(AToolbar, AToolbar->GetBar());
  if (quick == nullptr) return;
  FQuickControl = quick;
  quick->SetPainter(AToolbar->GetPainter());
  quick->ApplyBarFont();
  quick->Perform(CM_FONTCHANGED);
  quick->GetItemLinks()->BeginUpdate();
  {
    // The inner block ends the links' update before the handle and the controls are created, so
    // these are built from the complete set of hidden links.
    TScopeExit endUpdate([quick] { quick->GetItemLinks()->EndUpdate(); });
    AToolbar->FillHiddenLinks(quick->GetItemLinks());
  }
  quick->HandleNeeded();
  quick->RecreateControls();
  quick->ShowAtRect(R);
  PlayMenuSound(mskPopup);
}

// ---------------------------------------------------------------- selection

void TgxBarDesignController::SelectSelectable(TObject* Selectable, Integer Operation) {
  if (IgxBarDesigner* designer = selectionDesignerOf(managerOf(Selectable)))
    designer->SelectObject(Selectable, Operation);
  // Operation 1 may leave the object unselected, so the designer's selection is consulted again. 0
  // and 2 make the object the last selected one; other values leave FLastSelected alone.
  if (Operation == 1)
    CheckLastSelected();
  else if (Operation == 0 || Operation == 2)
    SetLastSelected(Selectable);
}

void TgxBarDesignController::SelectObjectInDesign(TObject* Object, Integer Operation) {
  if (IsBarSelectable(Object)) {
    SelectSelectable(Object, Operation);
    return;
  }
  // An object of another kind, such as a manager's owner, names no manager itself. It goes to the
  // designer of FCustomizingManager, and FLastSelected stays as it was.
  if (IgxBarDesigner* designer = selectionDesignerOf(FCustomizingManager))
    designer->SelectObject(Object, Operation);
}

void TgxBarDesignController::SetLastSelected(TObject* Value) {
  // Also keeps the same component from being added to the notificator twice.
  if (FLastSelected == Value) return;
  // Only components can be watched. For a selected object of another kind, ForgetSelectedObject
  // has to be called when it dies.
  if (auto* old = dynamic_cast<TComponent*>(FLastSelected)) FNotificator->RemoveSender(old);
  FLastSelected = Value;
  if (auto* component = dynamic_cast<TComponent*>(Value)) FNotificator->AddSender(component);
}

void TgxBarDesignController::ForgetSelectedObject(TObject* Object) {
  if (Object == nullptr) return;
  if (FLastSelected == Object) FLastSelected = nullptr;
  if (FCustomizingLink == Object) FCustomizingLink = nullptr;
}

void TgxBarDesignController::CheckLastSelected() {
  if (FLastSelected == nullptr) return;
  IgxBarDesigner* designer = selectionDesignerOf(managerOf(FLastSelected));
  const bool selected = designer != nullptr && contains(designer->GetSelection(), FLastSelected);
  const bool active = BarServices().IsApplicationActive();
  // The last selected object survives only if the designer still lists it and the application is
  // active; a missing designer counts as not selected.
  if (!selected || !active) SetLastSelected(nullptr);
}

std::vector<TObject*> TgxBarDesignController::GetSelectableSelection(TgxBarManager* Manager) {
  std::vector<TObject*> list;
  if (IgxBarDesigner* designer = selectionDesignerOf(Manager))
    for (TObject* o : designer->GetSelection())
      if (IsBarSelectable(o)) list.push_back(o);
  return list;
}

bool TgxBarDesignController::IsCustomizingLinkOf(TObject* Object) const {
  // A stored link is not enough: the customizing popup must be showing as well.
  return IsCustomizingPopupShown() && Object != nullptr && Object == FCustomizingLink;
}

bool TgxBarDesignController::IsSingleSelection(TgxBarManager* Manager) {
  return GetSelectableSelection(Manager).size() == 1;
}

bool TgxBarDesignController::HasMultiLinkSelection(TgxBarManager* Manager) {
  for (TObject* o : GetSelectableSelection(Manager))
    if (hasSeveralLinks(o)) return true;
  return false;
}

TgxBarManager* TgxBarDesignController::FindCustomizingManager() {
  // The last selected object wins. Only without one does the first manager whose designer has a
  // non-empty selection count; FCustomizingManager is not consulted.
  if (TgxBarManager* manager = managerOf(FLastSelected)) return manager;
  for (Integer i = 0; i < GetBarManagerCount(); ++i) {
    IgxBarDesigner* designer = selectionDesignerOf(GetBarManager(i));
    if (designer != nullptr && !designer->GetSelection().empty()) return GetBarManager(i);
  }
  return nullptr;
}

// ---------------------------------------------------------------- deletion

bool TgxBarDesignController::CanDeleteWithRelated(TObject* Object, const std::vector<TObject*>& List) {
  // Ends the climb: an owner that is not a link, bar or bar component does not stand in the way.
  if (!IsBarSelectable(Object)) return true;
  bool answer = true;
  for (TObject* related : relatedObjects(Object))
    answer = contains(List, related) ? false : CanDeleteWithRelated(related, List);
  return answer;
}

std::vector<TObject*> TgxBarDesignController::FilterDeletable(const std::vector<TObject*>& List, bool DeleteItems) {
  std::vector<TObject*> kept;
  // Walking backwards and inserting in front keeps the order of List: from A, B, C with B refused
  // comes A, C. Related objects matter only when items are deleted too.
  for (auto it = List.rbegin(); it != List.rend(); ++it)
    if (canDeleteInDesigner(*it, DeleteItems) && (!DeleteItems || CanDeleteWithRelated(*it, List)))
      kept.insert(kept.begin(), *it);
  return kept;
}

TObject* TgxBarDesignController::ChooseAfterDeletion(const std::vector<TObject*>& List) {
  if (List.empty()) return nullptr;
  // The search starts at the last object of the list. With links 1 to 4 and 2 and 3 selected it
  // starts at 3 and returns 4, if 4 may stay. Coming back to the start or reaching the end leads
  // to the parent instead.
  TObject* start = List.back();
  for (TObject* next = nextSelectable(start); next != nullptr && next != start; next = nextSelectable(next))
    if (!contains(List, next) && CanDeleteWithRelated(next, List)) return next;
  TObject* parent = selectionParent(start);
  return parent != nullptr && !contains(List, parent) && CanDeleteWithRelated(parent, List) ? parent : nullptr;
}

bool TgxBarDesignController::DeleteSelection(bool DeleteItems, bool NeedsFocus) {
  TgxBarManager* manager = FindCustomizingManager();
  if (!isManagerFocused(manager, NeedsFocus)) return false;
  if (!manager->IsDesigning()) {
    // Outside design mode only the last selected link is removed, whatever DeleteItems says, and
    // its item stays.
    auto* link = dynamic_cast<TgxBarItemLink*>(FLastSelected);
    if (link != nullptr && link->Manager() == manager) {
      FLastSelected = nullptr;
      link->PassGroupToNext();
      FreeObject(link);
      manager->SetModified(true);
    }
    return false;
  }
  const std::vector<TObject*> list = FilterDeletable(GetSelectableSelection(manager), DeleteItems);
  if (list.empty()) return false;
  // The question comes only when links or components are removed without their items and one of
  // them has several links. Any answer but Yes returns true with nothing deleted.
  if (!DeleteItems && std::any_of(list.begin(), list.end(), hasSeveralLinks) &&
      ShowBarMessage(LoadResString(&gxSBAR_WANTTODELETECOMPLEXITEM), MB_YESNO) != IDYES)
    return true;
  {
    manager->BeginUpdate();
    TScopeExit endUpdate([manager] { manager->EndUpdate(); });
    // Chosen before the first free, because the search walks through the very objects about to go.
    TObject* after = ChooseAfterDeletion(list);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      // Drops the pointer and its notification before the object is freed.
      if (FLastSelected == *it) SetLastSelected(nullptr);
      deleteFromDesigner(*it, DeleteItems);
    }
    if (after != nullptr) SelectObjectInDesign(after, 2);
  }
  // NotifyDesignerModified reports to this field, while the manager found above was only held
  // locally.
  FCustomizingManager = manager;
  NotifyDesignerModified();
  return true;
}

bool TgxBarDesignController::CanDeleteSomething() {
  TgxBarManager* manager = FindCustomizingManager();
  // Asks about removal without items and ignores the focus. Without a manager the selection is
  // empty and the answer is false.
  return !FilterDeletable(GetSelectableSelection(manager), false).empty();
}

bool TgxBarDesignController::SelectParentOfSelection() {
  TgxBarManager* manager = FindCustomizingManager();
  // The focus test comes first because it also rejects a null manager, which the next operand
  // would dereference.
  if (!isManagerFocused(manager, true) || !manager->IsDesigning() || FLastSelected == nullptr) return false;
  TObject* parent = selectionParent(FLastSelected);
  if (parent == nullptr) return false;
  SelectObjectInDesign(parent, 2);
  return true;
}

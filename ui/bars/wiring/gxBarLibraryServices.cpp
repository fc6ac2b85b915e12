/*
 * Connects the toolbar library's service calls to the parts that carry them out: keyboard
 * navigation, the design controller, the customization form, popups, and drag and drop. The
 * methods here keep no state; they look up the current controller, form or editor when called, and
 * where none is found the call does nothing or answers false or null. An ordinary key is first
 * offered through NavigationWantsKey and then handed over by NavigationKeyDown, while the menu key
 * has its own pair, PrepareKeyTips for the press and SelectDefaultObject for the release. Design
 * queries go to ExistingBarDesignController; deleting, dragging and showing quick customization go
 * to BarDesignController.
 */
#include "gxBarLibraryServices.h"

#include "gxBarAccessibility.h"
#include "gxBarAddGroupItemsEd.h"
#include "gxBarControl.h"
#include "gxBarCustomCustomizationForm.h"
#include "gxBarCustomizingPopups.h"
#include "gxBarDesignController.h"
#include "gxBarDragDrop.h"
#include "gxBarHookInputServices.h"
#include "gxBarHooks.h"
#include "gxBarItemEd.h"
#include "gxBarManager.h"
#include "gxBarNameEd.h"
#include "gxBarNavigation.h"
#include "gxBarPopupMenu.h"
#include "gxBarPopupMenuLinks.h"
#include "gxBarPopupMenuEd.h"
#include "gxBarQuickCustomization.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "uiWindowUtils.h"

namespace {

// Null unless the manager's owner is a window control whose handle already exists.
// SelectDefaultObject gives up on null, while PrepareKeyTips passes it on.
TgxBarAccessibilityHelper* navigationRoot(TgxBarManager* Manager) {
  auto* owner = dynamic_cast<TWinControl*>(Manager->GetOwner());
  return owner != nullptr && owner->HandleAllocated() ? GetWindowRootAccessible(owner->GetHandle()) : nullptr;
}

}  // namespace

TgxBarLibraryServices& LibraryBarServices() {
  // Built on the first call and shared by all callers until the program ends, so the reference
  // stays valid and callers must not free it.
  static TgxBarLibraryServices services;
  return services;
}

// ---------------------------------------------------------------- navigation

bool TgxBarLibraryServices::NavigationWantsKey(Word Key, LPARAM) {
  TgxBarNavigationController* c = NavigationController();
  // The modifier keys are read at the moment of the call, not taken from the message, so this has
  // to be asked while the key is being handled.
  return c != nullptr && c->ClaimsKey(Key, GetShiftState());
}

void TgxBarLibraryServices::NavigationKeyDown(Word Key, LPARAM) {
  if (TgxBarNavigationController* c = NavigationController()) c->ProcessKey(Key, GetShiftState());
}

// Counts only key tips, either waiting to appear or already shown. Keyboard mode without key tips
// is not included, which is why StopNavigation tests GetNavigationMode as well.
bool TgxBarLibraryServices::NavigationActive() {
  TgxBarNavigationController* c = NavigationController();
  return c != nullptr && (c->IsKeyTipDelayRunning() || c->HasKeyTipContainer());
}

void TgxBarLibraryServices::StopNavigation() {
  TgxBarNavigationController* c = NavigationController();
  // Called for every mouse-down and ordinary key: with nothing going on the
  // selection of a menu opened by the mouse must stay.
  if (c != nullptr && (c->GetNavigationMode() || NavigationActive())) c->LeaveKeyboardMode();
}

void TgxBarLibraryServices::EndKeyTipWait() {
  if (TgxBarNavigationController* c = NavigationController()) c->EndKeyTipDelay(false);
}

void TgxBarLibraryServices::PrepareKeyTips(TgxBarManager* Manager, Word Key) {
  NavigationMenuKeyDown(Manager, navigationRoot(Manager), Key, GetShiftState());
}

// The release half of the menu key, after PrepareKeyTips has handled the press. It needs both a
// controller and a root object; without either, nothing is changed, not even the pending key.
bool TgxBarLibraryServices::SelectDefaultObject(TgxBarManager* Manager, Word Key) {
  TgxBarNavigationController* c = NavigationController();
  TgxBarAccessibilityHelper* root = navigationRoot(Manager);
  if (c == nullptr || root == nullptr) return false;
  // The hook saw the menu key go down alone, whatever came through the
  // controller meanwhile.
  if (Key == VK_MENU) SetPendingMenuKey(true);
  // Alt's own up still shows it down.
  TShiftState shift = GetShiftState();
  shift.Exclude(ssAlt);
  NavigationMenuKeyUp(Manager, root, Key, shift);
  // The answer is the controller's mode after the key has been handled, so a release that did not
  // start navigation gives false.
  return c->GetNavigationMode();
}

IgxBarNavigator* TgxBarLibraryServices::Navigator() { return NavigationController(); }

// ---------------------------------------------------------------- design controller

bool TgxBarLibraryServices::DesignEscape() {
  TgxBarDesignController* d = ExistingBarDesignController();
  return d != nullptr && d->SelectParentOfSelection();
}

bool TgxBarLibraryServices::DesignDelete(bool Ctrl) {
  TgxBarDesignController* d = BarDesignController();
  return d != nullptr && d->DeleteSelection(Ctrl, true);
}

void TgxBarLibraryServices::CheckDesignSelection() {
  if (TgxBarDesignController* d = ExistingBarDesignController()) d->CheckLastSelected();
}

// Answers true only if there was a live quick control to close. The pointer held by the design
// controller is checked with IsBarControlAlive before it is used, since the control may be gone by
// then.
bool TgxBarLibraryServices::CloseQuickCustomization() {
  TgxBarDesignController* d = ExistingBarDesignController();
  TgxBarControl* quick = d != nullptr ? d->GetQuickControl() : nullptr;
  if (quick == nullptr || !IsBarControlAlive(quick)) return false;
  quick->CloseParentMark();
  return true;
}

TgxBarControl* TgxBarLibraryServices::CreateQuickControl(TgxBarControl* Toolbar, TgxBar* Bar) {
  // The new control is handed out as a bare pointer and no reference to it is kept here, so its
  // lifetime is up to the caller.
  return new TgxBarQuickControl(Toolbar, Bar);
}

void TgxBarLibraryServices::AddQuickAccessItem(TgxBarControl* Toolbar, TgxBarItemLinks* Links) {
  AddQuickAccessItemTo(Toolbar, Links);
}

TgxBarControl* TgxBarLibraryServices::ShowQuickCustomization(TgxBarControl* Toolbar, const TRect& R) {
  TgxBarDesignController* d = BarDesignController();
  if (d == nullptr) return nullptr;
  d->ShowQuickCustomization(Toolbar, R);
  // The control is read back from the controller after showing, so the result is null if showing
  // left none behind.
  return d->GetQuickControl();
}

TCustomgxBarControl* TgxBarLibraryServices::QuickControl() {
  TgxBarDesignController* d = ExistingBarDesignController();
  return d != nullptr ? d->GetQuickControl() : nullptr;
}

bool TgxBarLibraryServices::IsLinkBeingCustomized() {
  TgxBarDesignController* d = ExistingBarDesignController();
  return d != nullptr && d->IsLinkBeingCustomized();
}

void TgxBarLibraryServices::ForgetDesignObject(TObject* Object) {
  if (TgxBarDesignController* d = ExistingBarDesignController()) d->ForgetSelectedObject(Object);
}

void TgxBarLibraryServices::SetDesignDragging(bool Running) {
  if (TgxBarDesignController* d = BarDesignController()) d->Dragging = Running;
}

// ---------------------------------------------------------------- customization form

bool TgxBarLibraryServices::CustomizingFormExists() { return CustomizationFormExists(); }

void TgxBarLibraryServices::ShowCustomizingForm(TgxBarManager* Manager, bool Show) {
  ShowCustomizationForm(Manager, Show);
}

// Caption is passed by reference, so the dialog can change the caller's string; the result has to
// be checked before the string is used. The third argument tells an existing toolbar (1) from a
// missing one (0).
bool TgxBarLibraryServices::AskToolBarCaption(TgxBarManager* Manager, TgxBar* Bar, String& Caption) {
  return ShowBarNameDialog(Caption, 0, Bar != nullptr ? 1 : 0, Bar, Manager);
}

void TgxBarLibraryServices::CustomizationFormFollows(TgxBarManager*, const WINDOWPOS& Pos) { FollowWindowPos(Pos); }

TgxBarItem* TgxBarLibraryServices::AddItemDialog(TgxBarManager* Manager, Integer CategoryIndex) {
  return ShowItemAddEditor(Manager, CategoryIndex);
}

bool TgxBarLibraryServices::PickGroupItems(TgxBarGroup* Group, std::vector<TComponent*>& List) {
  return ShowGroupItemPicker(Group, List);
}

void TgxBarLibraryServices::EditSubMenu(TgxBarItemLinks* Links) { ShowSubMenuEditor(Links); }

void TgxBarLibraryServices::FreeSubMenuEditor() {
  if (TgxBarSubMenuEditor* editor = GetSubMenuEditor()) FreeObject(editor);
}

// Manager is written only when a form with a window exists. On a null result it keeps the caller's
// value, so the result must be tested first.
HWND TgxBarLibraryServices::CustomizationFormWindow(TgxBarManager*& Manager) {
  TgxBarCustomCustomizationForm* form = GetCustomizationForm();
  if (form == nullptr || !form->HandleAllocated()) return nullptr;
  Manager = form->GetBarManager();
  return form->GetHandle();
}

// More than a query: when P is not over the list box itself, the form is told that the item's drag
// over the categories has ended. Without a form it just answers false.
bool TgxBarLibraryServices::ItemOverCategoryList(TgxBarItem* Item, const TPoint& P) {
  TgxBarCustomCustomizationForm* form = GetCustomizationForm();
  if (form == nullptr) return false;
  TListBox* list = form->GetCategoryListBox();
  if (list != nullptr && list->HandleAllocated() && GetDeepestWindowAtPoint(P) == list->GetHandle()) return true;
  form->EndItemDragOverCategories(Item);
  return false;
}

bool TgxBarLibraryServices::DragItemOverCategories(TgxBarItem* Item, const TPoint& P) {
  TgxBarCustomCustomizationForm* form = GetCustomizationForm();
  return form != nullptr && form->DragItemOverCategories(Item, P);
}

void TgxBarLibraryServices::DropItemOnCategories(TgxBarItem* Item, const TPoint& P) {
  if (TgxBarCustomCustomizationForm* form = GetCustomizationForm()) form->DropItemOnCategories(Item, P);
}

// The editor is activated only if its own window is the deepest one at P; a point over one of its
// child controls does not count.
void TgxBarLibraryServices::ActivateSubMenuEditorUnder(const TPoint& P) {
  if (TgxBarSubMenuEditor* editor = GetSubMenuEditor();
      editor != nullptr && editor->HandleAllocated() && GetDeepestWindowAtPoint(P) == editor->GetHandle())
    editor->FormActivate();
}

void TgxBarLibraryServices::PopupModifyMenu(TgxBarPopupMenu* Menu, TPoint P, Integer OwnerHeight) {
  // P is taken as the lower end of the owner, and the rectangle is a vertical line of the owner's
  // height above it: P {200, 120} with height 20 gives {200, 100, 200, 120}.
  const TRect bounds{P.X, P.Y - OwnerHeight, P.X, P.Y};
  Menu->PopupEx(P.X, P.Y, nullptr, true, &bounds, true, OwnerHeight, 0);
}

// ---------------------------------------------------------------- customizing popups

void TgxBarLibraryServices::ShowItemLinkPopup(TCustomgxBarControl* Bar, TgxBarItemLink* Link) {
  ::ShowItemLinkPopup(Bar, Link);
}

void TgxBarLibraryServices::ShowMenuLinkPopup(TCustomgxBarControl* Menu, TgxBarItemLink* Link) {
  // Tested first because the manager and the painter are both read from Menu. The callback below
  // also keeps the bare pointer, so Menu must outlive any call of it.
  if (Menu == nullptr) return;
  ::ShowCustomizingPopup(Menu->GetBarManager(), Menu->GetPainter(), Link, Menu,
                         [Menu](TgxBarItemLinks* Links) { Menu->FillCustomizingPopup(Links); });
}

// The leading :: picks the free function. Without it the name would resolve to this member, which
// would call itself without end. The same holds for the other forwards written this way.
void TgxBarLibraryServices::ShowToolbarsPopup(TgxBarManager* Manager, IgxBarPainter* Painter) {
  ::ShowToolbarsPopup(Manager, Painter);
}

// ---------------------------------------------------------------- drag and drop

bool TgxBarLibraryServices::AcceptsDrops(TgxBar* Bar) {
  // The tests run from left to right: the control must exist before its handle is asked for, and
  // the drop test sees only a visible toolbar with a window.
  return Bar->GetVisible() && Bar->GetControl() != nullptr && Bar->GetControl()->HandleAllocated() &&
         AcceptsCustomizationDrop(Bar->GetControl());
}

// Manager and Item are required, and without either no drag starts. Link is passed on untested, so
// it may be null.
void TgxBarLibraryServices::StartItemDrag(TgxBarManager* Manager, TgxBarItem* Item, TgxBarItemLink* Link) {
  if (Manager != nullptr && Item != nullptr) DragInfoOf(Manager)->Run(Item, Link);
}

TgxBarItem* TgxBarLibraryServices::DraggedItem() { return DraggedCustomizationItem(); }

bool TgxBarLibraryServices::KeepWindowForDrag(TCustomgxBarControl* Bar) { return ::KeepWindowForDrag(Bar); }

TgxBarAccessibilityHelper* TgxBarLibraryServices::MakeAccessibilityHelper(TObject* Owner, Integer Kind) {
  return ::MakeAccessibilityHelper(Owner, Kind);
}

// Each call makes a new object and the returned pointer owns it, so the caller decides how long it
// lives. It is built with the bare Manager pointer. CreatePopupMenuLinks works the same way.
std::unique_ptr<TgxBarInputServices> TgxBarLibraryServices::CreateInputServices(TgxBarManager* Manager) {
  return std::make_unique<TgxBarHookInputServices>(Manager);
}

std::unique_ptr<IgxBarPopupMenuLinkList> TgxBarLibraryServices::CreatePopupMenuLinks(TgxBarManager* Manager) {
  return std::make_unique<TgxBarPopupMenuLinks>(Manager);
}

bool TgxBarLibraryServices::WinControlKeyboard(WPARAM Key, bool KeyUp, bool AltReleased) {
  return CallBarKeyboardHookFromWinControl(Key, KeyUp, AltReleased);
}

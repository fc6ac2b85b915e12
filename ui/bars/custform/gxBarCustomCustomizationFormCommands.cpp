// The customization form's rows and commands: moving and deleting rows, the
// toolbar, category and command actions and drops on the category list.
#include "gxBarCustomCustomizationForm.h"

#include <algorithm>
#include <utility>

#include "Application.h"
#include "Colors.h"
#include "SystemSeams.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiPainters.h"
#include "gxBarAddGroupItemsEd.h"
#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarCustForm.h"
#include "gxBarCustFormGlyphs.h"
#include "gxBarHooks.h"
#include "gxBarItemEd.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarNameEd.h"
#include "gxBarPopupMenuEd.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "uiContainerRoutines.h"

namespace {

// True when the manager sits on a frame that itself has an owner. The cast also covers a manager
// without an owner, since a null pointer casts to null and the chain stops before the second
// GetOwner. UpdateListActions turns the add action off in this case.
bool IsInlineFrameDesigning(TgxBarManager* M) {
  return M->IsDesigning() && dynamic_cast<TCustomFrame*>(M->GetOwner()) != nullptr &&
         M->GetOwner()->GetOwner() != nullptr;
}

}  // namespace

// ---------------------------------------------------------------- rows

TObject* TgxBarCustomCustomizationForm::RowObject(TListBox* List, Integer Row) {
  // A row outside the list gives null instead of an error, so the -1 that CurrentRow returns can
  // be passed straight in.
  TStrings* items = List->GetItems();
  return Row >= 0 && Row < items->GetCount() ? items->Objects(Row) : nullptr;
}

// A multi-select list keeps a state per row, a single-select one only its item index; callers go
// through here so that they work with both kinds.
bool TgxBarCustomCustomizationForm::IsRowSelected(TListBox* List, Integer Row) {
  return List->GetMultiSelect() ? List->GetSelected(Row) : List->GetItemIndex() == Row;
}

// The item index is not used for a multi-select list, because there it need not be a selected row.
// With rows 2 and 5 selected the result is -1, so CurrentItem and CurrentBar give null and
// single-object commands find nothing to work on.
Integer TgxBarCustomCustomizationForm::CurrentRow(TListBox* List) {
  if (!List->GetMultiSelect()) return List->GetItemIndex();
  if (List->GetSelCount() != 1) return -1;
  for (Integer i = 0; i < List->GetItems()->GetCount(); ++i)
    if (List->GetSelected(i)) return i;
  return -1;
}

TObject* TgxBarCustomCustomizationForm::CurrentObject(TListBox* List) { return RowObject(List, CurrentRow(List)); }

TgxBarItem* TgxBarCustomCustomizationForm::CurrentItem() {
  return dynamic_cast<TgxBarItem*>(CurrentObject(GetCommandListBox()));
}

TgxBar* TgxBarCustomCustomizationForm::CurrentBar() { return dynamic_cast<TgxBar*>(CurrentObject(GetBarListBox())); }

// The objects come in ascending row order, which MoveSelectedRows relies on for its first and last
// object. A selected row without an object contributes a null entry.
std::vector<TObject*> TgxBarCustomCustomizationForm::SelectedObjects(TListBox* List) {
  std::vector<TObject*> result;
  for (Integer i = 0; i < List->GetItems()->GetCount(); ++i)
    if (IsRowSelected(List, i)) result.push_back(RowObject(List, i));
  return result;
}

// Makes the rows of the list the designer's selection. With no row selected the manager itself is
// selected, so the designer does not keep objects the list no longer shows as selected. Without a
// designer nothing happens.
void TgxBarCustomCustomizationForm::PushListSelection(TListBox* List) {
  IgxBarDesigner* d = FBarManager->GetDesigner();
  if (d == nullptr) return;
  // Marks the list for the length of the call: if the designer's change comes back as a
  // PullListSelection for this list, its rows are left as they are. The scope exit clears the mark
  // on an exception too; left set, it would stop later pulls for this list.
  FPushingList = List;
  TScopeExit clear([this] { FPushingList = nullptr; });
  const std::vector<TObject*> objects = SelectedObjects(List);
  if (objects.empty())
    d->SelectObject(FBarManager, 2);
  else
    d->ReplaceSelection(objects);
}

// The reverse of PushListSelection: rows whose object is in the designer's selection become
// selected, the others are deselected. The list that is just pushing skips this, but its actions
// are still updated at the end. Without a designer the selection counts as empty.
void TgxBarCustomCustomizationForm::PullListSelection(TListBox* List) {
  if (List != FPushingList) {
    IgxBarDesigner* d = FBarManager->GetDesigner();
    std::vector<TObject*> selection;
    if (d != nullptr) d->GetSelectedObjects(selection);
    // The null test keeps rows without an object from matching a null entry in the selection.
    auto selected = [&](TObject* o) {
      return o != nullptr && std::find(selection.begin(), selection.end(), o) != selection.end();
    };
    TStrings* items = List->GetItems();
    items->BeginUpdate();
    {
      TScopeExit end([items] { items->EndUpdate(); });
      if (List->GetMultiSelect()) {
        for (Integer i = 0; i < items->GetCount(); ++i) List->SetSelected(i, selected(items->Objects(i)));
      } else {
        // A single-select list can show just one of several selected objects, and the last
        // matching row wins. With no match the index stays -1 and the list loses its selection.
        Integer last = -1;
        for (Integer i = 0; i < items->GetCount(); ++i)
          if (selected(items->Objects(i))) last = i;
        List->SetItemIndex(last);
        // The value 1 stands for the whole window, so the entire non-client area is painted again.
        if (List->HandleAllocated()) SendMessageA(List->GetHandle(), WM_NCPAINT, 1, 0);
      }
    }
    // Setting rows by code need not move the caret, so it is put on the item index here. FALSE
    // scrolls the list until that row is fully visible.
    const Integer index = List->GetItemIndex();
    if (index >= 0 && List->HandleAllocated())
      SendMessageA(List->GetHandle(), LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
  }
  List->Perform(gxWM_LB_UPDATEEVENTS);
}

// Refills one row or the whole list and keeps the scroll position as far as the new contents
// allow. A null object means a whole refill even with kind 1, which is how RefillCommands asks for
// one.
void TgxBarCustomCustomizationForm::RefreshList(TListBox* List, TObject* Object, Integer Kind) {
  if (List == nullptr || FBarManager->IsDestroying()) return;
  TStrings* items = List->GetItems();
  // Read before the refill, since clearing the list loses the scroll position.
  const Integer top = List->GetTopIndex();
  items->BeginUpdate();
  {
    TScopeExit end([items] { items->EndUpdate(); });
    if (Kind == 1 && Object != nullptr) {
      // An object that has no row here changes no row; only the actions are updated.
      const Integer row = items->IndexOfObject(Object);
      if (row >= 0) {
        // The row's selected state is read before the helper refills the row and put back
        // afterwards. Only multi-select lists need this step.
        const bool selected = List->GetMultiSelect() && List->GetSelected(row);
        List->Perform(gxWM_LB_SYNCHRONIZE, reinterpret_cast<WPARAM>(Object), row);
        if (List->GetMultiSelect()) List->SetSelected(row, selected);
      }
      List->Perform(gxWM_LB_UPDATEEVENTS);
    } else {
      // The order matters: the selection can be pulled only once the rows exist again.
      items->Clear();
      List->Perform(gxWM_LB_SYNCHRONIZE, 0, 0);
      List->Perform(gxWM_LB_SYNCHRONIZESELECTION);
    }
  }
  const Integer count = items->GetCount();
  if (count == 0) return;
  // The old top row is limited to the rows left: a top of 12 with 8 rows after the refill becomes
  // 7.
  List->SetTopIndex(std::min(top, count - 1));
  const Integer index = List->GetItemIndex();
  if (index < 0) return;
  // Both lower limits of 1 guard the arithmetic: the first against division by zero, the second
  // against a list lower than one row.
  const Integer rowHeight = std::max<Integer>(1, List->GetItemHeight());
  const Integer visible = std::max<Integer>(1, List->GetClientHeight() / rowHeight);
  // Scrolls only as far as needed to show the current row. With 10 visible rows, a top of 0 and
  // index 20, the new top is 20 - 10 + 1 = 11, so the row appears last.
  if (index < List->GetTopIndex())
    List->SetTopIndex(index);
  else if (index >= List->GetTopIndex() + visible)
    List->SetTopIndex(index - visible + 1);
}

// Each action may be null and is then skipped. A given Test decides about deletion instead of the
// designer.
void TgxBarCustomCustomizationForm::UpdateListActions(TListBox* List, TAction* AddAction,
                                                      const std::function<bool(TObject*)>& Test,
                                                      TAction* MoveDownAction, TAction* MoveUpAction,
                                                      TAction* DeleteAction) {
  if (AddAction != nullptr) AddAction->SetEnabled(!IsInlineFrameDesigning(FBarManager));
  const Integer count = List->GetItems()->GetCount();
  std::vector<Integer> rows;
  for (Integer i = 0; i < count; ++i)
    if (IsRowSelected(List, i)) rows.push_back(i);
  if (DeleteAction != nullptr) {
    // Deleting needs at least one selected row, and a single refused object disables it for the
    // whole selection. Without a Test, the designer is asked only at design time.
    bool enabled = !rows.empty();
    IgxBarDesigner* d = FBarManager->GetDesigner();
    for (Integer r : rows) {
      TObject* o = RowObject(List, r);
      if (Test)
        enabled = enabled && Test(o);
      else
        enabled = enabled && (!FBarManager->IsDesigning() || d == nullptr || d->AllowsDeletion(o));
    }
    DeleteAction->SetEnabled(enabled);
  }
  // The rows are ascending and distinct, so comparing the first and last with the count k is
  // enough to recognize a solid block at an end. Rows 0 and 1 form a top block and can not move
  // up. Rows 0 and 2 do not (2 is not k - 1 = 1), so moving up stays enabled and closes the gap.
  const auto k = static_cast<Integer>(rows.size());
  const bool topBlock = k > 0 && rows.front() == 0 && rows.back() == k - 1;
  const bool bottomBlock = k > 0 && rows.front() == count - k && rows.back() == count - 1;
  if (MoveUpAction != nullptr) MoveUpAction->SetEnabled(k > 0 && !topBlock);
  if (MoveDownAction != nullptr) MoveDownAction->SetEnabled(k > 0 && !bottomBlock);
}

// Removes the selected objects and selects a remaining neighbour. Without a Remover the objects
// themselves are freed, so pointers to them are invalid afterwards.
void TgxBarCustomCustomizationForm::DeleteSelectedRows(TListBox* List, bool Push,
                                                       const std::function<void(TObject*)>& Remover) {
  const Integer count = List->GetItems()->GetCount();
  // In a multi-select list the caret tells where the user is; the item index stands in when there
  // is no window to ask.
  const Integer current = List->GetMultiSelect() ? [&] {
    const Integer caret = static_cast<Integer>(
        List->HandleAllocated() ? SendMessageA(List->GetHandle(), LB_GETCARETINDEX, 0, 0) : -1);
    return caret >= 0 ? caret : List->GetItemIndex();
  }()
                                                 : List->GetItemIndex();
  // The row to select afterwards is kept as an object, because row numbers shift during removal.
  // The first unselected row from the current one downwards is taken, else the nearest above. With
  // rows 2 and 3 of 6 selected and the caret on 3, the object of row 4 is kept.
  TObject* next = nullptr;
  for (Integer i = std::max<Integer>(current, 0); i < count && next == nullptr; ++i)
    if (!IsRowSelected(List, i)) next = RowObject(List, i);
  for (Integer i = std::min(current, count - 1); i >= 0 && next == nullptr; --i)
    if (!IsRowSelected(List, i)) next = RowObject(List, i);
  // Collected before anything is removed, so changes to the list during the loop can not disturb
  // the walk. The loop then goes from the last row to the first.
  const std::vector<TObject*> objects = SelectedObjects(List);
  {
    TStrings* items = List->GetItems();
    items->BeginUpdate();
    TScopeExit end([items] { items->EndUpdate(); });
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
      if (Remover)
        Remover(*it);
      else
        FreeObject(*it);
    }
  }
  // Searched again after the removal, since the object may have a new row. With nothing left to
  // select the result is -1, which clears the selection.
  const Integer row = next != nullptr ? List->GetItems()->IndexOfObject(next) : -1;
  if (List->GetMultiSelect()) {
    List->ClearSelection();
    if (row >= 0) List->SetSelected(row, true);
  }
  List->SetItemIndex(row);
  // Comes after the new row is set, so the designer receives the remaining neighbour, or the
  // manager when there is none, in place of the removed objects.
  if (Push) PushListSelection(List);
  FBarManager->DesignerModified();
}

// Moves the selected objects one place in the owner's list, up for a negative direction and down
// otherwise, and gathers scattered ones into a block. Positions are those of the owner, not rows
// of the list box, and are looked up anew after each move because every move can shift them.
void TgxBarCustomCustomizationForm::MoveSelectedRows(TListBox* List, const TgxBarOwningList& Owner,
                                                     Integer Direction) {
  const std::vector<TObject*> objects = SelectedObjects(List);
  if (objects.empty()) return;
  if (Owner.BeginUpdate) Owner.BeginUpdate();
  {
    TScopeExit end([&] {
      if (Owner.EndUpdate) Owner.EndUpdate();
    });
    if (Direction < 0) {
      // The first object leads and stops at 0; the others line up behind it. Objects at 2 and 5
      // end at 1 and 2.
      Integer place = std::max<Integer>(Owner.IndexOf(objects.front()) - 1, 0);
      Owner.Move(Owner.IndexOf(objects.front()), place);
      for (size_t i = 1; i < objects.size(); ++i) {
        place = Owner.IndexOf(objects[i - 1]) + 1;
        Owner.Move(Owner.IndexOf(objects[i]), place);
      }
    } else {
      // Downwards the last object leads and stops at the end of the list; the others follow from
      // back to front.
      const Integer last = Owner.Count() - 1;
      Integer place = std::min<Integer>(Owner.IndexOf(objects.back()) + 1, last);
      Owner.Move(Owner.IndexOf(objects.back()), place);
      // The test decrements the unsigned counter, so the loop starts at the last but one object,
      // ends after 0 and does not run for a single object.
      for (size_t i = objects.size() - 1; i-- > 0;) {
        const Integer cur = Owner.IndexOf(objects[i]);
        // Taking an object out from before its successor moves the successor down by one index,
        // hence the subtraction. With 6 entries and objects at 1 and 4, the last goes to 5, then
        // the first goes to 5 - 1 = 4, directly before it.
        place = Owner.IndexOf(objects[i + 1]) - (cur < Owner.IndexOf(objects[i + 1]) ? 1 : 0);
        Owner.Move(cur, place);
      }
    }
  }
  FBarManager->DesignerModified();
}

void TgxBarCustomCustomizationForm::FocusList(TListBox* List) {
  if (List->HandleAllocated() && List->CanFocus()) List->SetFocus();
}

// ---------------------------------------------------------------- bars

bool TgxBarCustomCustomizationForm::CanBarBeClosed(TgxBar* Bar) {
  // All three conditions must hold; a main menu is refused whatever its other settings say.
  return Bar->GetAllowClose() && !Bar->GetIsMainMenu() && Bar->CanClose();
}

// The closing test applies to showing a bar as well as to hiding it. A refused bar only beeps, and
// a row without a bar is ignored.
void TgxBarCustomCustomizationForm::ToggleBarVisible(Integer Row) {
  TgxBar* bar = GetBar(Row);
  if (bar == nullptr) return;
  if (CanBarBeClosed(bar))
    bar->SetVisible(!bar->GetVisible());
  else
    SystemBeep(0);
}

void TgxBarCustomCustomizationForm::aNewToolBarExecute() { FBarManager->AddToolBar(false, true); }

void TgxBarCustomCustomizationForm::aRenameToolBarExecute() { FBarManager->RenameToolBar(CurrentBar()); }

void TgxBarCustomCustomizationForm::aDeleteToolBarExecute() {
  TListBox* list = GetBarListBox();
  const std::vector<TObject*> selected = SelectedObjects(list);
  String text;
  if (selected.size() < 2) {
    // Names the one selected bar in the question. With nothing selected CurrentBar is null too,
    // and the command ends without asking.
    TgxBar* bar = selected.empty() ? CurrentBar() : dynamic_cast<TgxBar*>(selected.front());
    if (bar == nullptr) return;
    text = Format(GetResourceStringText(&gxSBAR_WANTTODELETETOOLBAR), {bar->GetCaption()});
  } else {
    text = GetResourceStringText(&gxSBAR_WANTTODELETETOOLBARS);
  }
  if (ShowBarMessage(text, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) DeleteSelectedRows(list, true);
  // Done after a cancelled question as well, so the form is in front again once the message box
  // closes.
  if (HandleAllocated()) BringWindowToTop(GetHandle());
}

void TgxBarCustomCustomizationForm::aResetToolBarExecute() {
  FBarManager->ResetToolBar(CurrentBar());
  if (HandleAllocated()) BringWindowToTop(GetHandle());
}

// ---------------------------------------------------------------- categories

Integer TgxBarCustomCustomizationForm::CurrentCategoryIndex() {
  // Translates a row into the manager's own category index, as the two can differ. The category
  // handlers use the row for the list box and this index for the manager's categories.
  const Integer row = GetCategoryListBox()->GetItemIndex();
  return row < 0 ? -1 : FBarManager->GetCategoryRealIndex(row);
}

// The manager's categories and the list box are changed side by side, without a refill of the
// category list. The commands are refilled only after the new row is current.
void TgxBarCustomCustomizationForm::CategoriesAddClick() {
  String name;
  if (!ShowBarNameDialog(name, 1, 0, nullptr, FBarManager)) return;
  TListBox* list = GetCategoryListBox();
  FBarManager->GetCategories()->Add(name);
  list->GetItems()->Add(name);
  list->SetItemIndex(list->GetItems()->GetCount() - 1);
  RefillCommands();
  FocusList(list);
}

void TgxBarCustomCustomizationForm::CategoriesInsertClick() {
  TListBox* list = GetCategoryListBox();
  const Integer row = list->GetItemIndex();
  if (row < 0) return;
  String name;
  if (!ShowBarNameDialog(name, 1, 1, nullptr, FBarManager)) return;
  // The real index is read while the old row is still current, before either list changes. The new
  // name takes the current row and pushes the old category down: inserting at row 2 moves that
  // category to row 3.
  FBarManager->GetCategories()->Insert(CurrentCategoryIndex(), name);
  list->GetItems()->Insert(row, name);
  list->SetItemIndex(row);
  RefillCommands();
  FocusList(list);
}

// The dialog starts with the present name. Only the text changes, so the commands need no refill.
void TgxBarCustomCustomizationForm::CategoriesRenameClick() {
  TListBox* list = GetCategoryListBox();
  const Integer row = list->GetItemIndex();
  if (row < 0) return;
  String name = list->GetItems()->Get(row);
  if (!ShowBarNameDialog(name, 1, 2, nullptr, FBarManager)) return;
  FBarManager->GetCategories()->Put(CurrentCategoryIndex(), name);
  list->GetItems()->Put(row, name);
  list->SetItemIndex(row);
  FocusList(list);
}

// The last category can not be deleted, nor one with a command the designer refuses to delete. The
// commands are read from the command list's rows, so that list must be filled for the current
// category.
bool TgxBarCustomCustomizationForm::CanDeleteCategory() {
  TListBox* list = GetCategoryListBox();
  if (list->GetItems()->GetCount() <= 1 || list->GetItemIndex() < 0) return false;
  IgxBarDesigner* d = FBarManager->GetDesigner();
  TListBox* commands = GetCommandListBox();
  for (Integer i = 0; i < commands->GetItems()->GetCount(); ++i)
    if (d != nullptr && !d->AllowsDeletion(RowObject(commands, i))) return false;
  return true;
}

void TgxBarCustomCustomizationForm::CategoriesDeleteClick() {
  if (!CanDeleteCategory()) return;
  TListBox* list = GetCategoryListBox();
  const Integer row = list->GetItemIndex();
  const String text = Format(GetResourceStringText(&gxSBAR_WANTTODELETECATEGORY), {list->GetItems()->Get(row)});
  if (ShowBarMessage(text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
  // Selecting the manager first takes the category's commands out of the designer's selection
  // before the category is deleted.
  if (IgxBarDesigner* d = FBarManager->GetDesigner()) d->SelectObject(FBarManager, 2);
  // Must precede the deletion of the list row, because the index is derived from the current row.
  FBarManager->GetCategories()->Delete(CurrentCategoryIndex());
  list->GetItems()->Delete(row);
  // The category that moved up takes the selection, or the new last one: deleting row 4 of 5
  // selects row 3.
  list->SetItemIndex(std::min(row, list->GetItems()->GetCount() - 1));
  RefillCommands();
  FocusList(list);
}

void TgxBarCustomCustomizationForm::CategoriesVisibleClick(bool Down) {
  const Integer index = CurrentCategoryIndex();
  if (index >= 0) FBarManager->SetCategoryVisible(index, Down);
  FocusList(GetCategoryListBox());
}

void TgxBarCustomCustomizationForm::CategoriesItemsVisibleChange(Integer Index) {
  const Integer index = CurrentCategoryIndex();
  // The range is checked before the cast, so an index outside the enumeration changes nothing.
  if (index >= 0 && Index >= ivNever && Index <= ivAlways)
    FBarManager->SetCategoryItemsVisible(index, static_cast<TgxBarItemVisible>(Index));
  FocusList(GetCategoryListBox());
}

// ---------------------------------------------------------------- dropping on the category list

bool TgxBarCustomCustomizationForm::DragItemOverCategories(TgxBarItem* Item, const TPoint& ScreenPos) {
  TListBox* list = GetCategoryListBox();
  if (Item == nullptr || !FBarManager->IsDesigning() || !list->HandleAllocated()) return false;
  // With true, a point below the last row gives -1 instead of a row number.
  const Integer row = list->ItemAtPos(list->ScreenToClient(ScreenPos), true);
  if (row >= 0) {
    list->SetItemIndex(row);
    return true;
  }
  // Elsewhere the item's own category shows again.
  list->SetItemIndex(std::min(Item->GetCategory(), list->GetItems()->GetCount() - 1));
  return false;
}

void TgxBarCustomCustomizationForm::DropItemOnCategories(TgxBarItem* Item, const TPoint& ScreenPos) {
  // The drag test also makes the row under the cursor current, so CurrentCategoryIndex below
  // yields the drop target.
  if (!DragItemOverCategories(Item, ScreenPos)) return;
  Item->SetCategory(CurrentCategoryIndex());
  RefillCommands();
  FBarManager->DesignerModified();
}

void TgxBarCustomCustomizationForm::EndItemDragOverCategories(TgxBarItem* Item) {
  TListBox* list = GetCategoryListBox();
  // Puts the list back on the item's own category, unless the list has no such row.
  if (Item != nullptr && Item->GetCategory() < list->GetItems()->GetCount()) list->SetItemIndex(Item->GetCategory());
}

// ---------------------------------------------------------------- commands

void TgxBarCustomCustomizationForm::aAddItemExecute() {
  // A null result means no command was added; then only the focus returns to the list.
  TgxBarItem* item = BarServicesOf(FBarManager).AddItemDialog(FBarManager, CurrentCategoryIndex());
  if (item != nullptr) {
    // Refilled before the designer selects the new command, so that the command has a row when the
    // selection reaches the list.
    RefillCommands();
    if (IgxBarDesigner* d = FBarManager->GetDesigner()) d->SelectObject(item, 2);
  }
  FocusList(GetCommandListBox());
}

// Frees the selected commands without a question, unlike the deletion of toolbars.
void TgxBarCustomCustomizationForm::aDeleteItemExecute() {
  DeleteSelectedRows(GetCommandListBox(), true);
  FocusList(GetCommandListBox());
}

void TgxBarCustomCustomizationForm::aMoveItemExecute(TAction* Action) {
  TgxBarManager* m = FBarManager;
  TgxBarOwningList owner;
  // Searches all items of the manager, not only those of the shown category, so the positions are
  // the ones MoveItem expects.
  owner.IndexOf = [m](TObject* O) {
    for (Integer i = 0; i < m->GetItemCount(); ++i)
      if (m->GetItem(i) == O) return i;
    return -1;
  };
  owner.Move = [m](Integer Cur, Integer New) { m->MoveItem(Cur, New); };
  owner.Count = [m] { return m->GetItemCount(); };
  // The action's tag carries the direction, which lets one handler serve both move actions:
  // negative moves up, anything else down.
  MoveSelectedRows(GetCommandListBox(), owner, static_cast<Integer>(Action->GetTag()));
  FocusList(GetCommandListBox());
}

void TgxBarCustomCustomizationForm::aSubMenuEditorExecute() {
  FocusList(GetCommandListBox());
  TgxBarItem* item = CurrentItem();
  // Items without links have no sub-menu to edit and are passed over.
  if (item != nullptr && item->GetItemLinks() != nullptr) BarServicesOf(FBarManager).EditSubMenu(item->GetItemLinks());
}

// Frees every command listed for the current category after a question that names it; the category
// itself stays.
void TgxBarCustomCustomizationForm::aClearItemListExecute() {
  TListBox* categories = GetCategoryListBox();
  const Integer row = categories->GetItemIndex();
  if (row < 0) return;
  const String text = Format(GetResourceStringText(&gxSBAR_WANTTOCLEARCOMMANDS), {categories->GetItems()->Get(row)});
  if (ShowBarMessage(text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
  TListBox* list = GetCommandListBox();
  list->GetItems()->BeginUpdate();
  {
    TScopeExit end([list] { list->GetItems()->EndUpdate(); });
    // An index of -1 selects all rows with one message; without a window the rows are selected one
    // by one.
    if (list->GetMultiSelect() && list->HandleAllocated())
      SendMessageA(list->GetHandle(), LB_SETSEL, TRUE, static_cast<LPARAM>(-1));
    else if (list->GetMultiSelect())
      for (Integer i = 0; i < list->GetItems()->GetCount(); ++i) list->SetSelected(i, true);
  }
  if (list->GetMultiSelect()) {
    // With every row selected there is no neighbour to choose, so DeleteSelectedRows ends without
    // a current row.
    DeleteSelectedRows(list, true);
  } else {
    // A single-select list can not hold every row selected.
    std::vector<TObject*> all;
    // The objects are gathered first and freed afterwards, last row first, so the list may change
    // while they go.
    for (Integer i = 0; i < list->GetItems()->GetCount(); ++i) all.push_back(RowObject(list, i));
    for (auto it = all.rbegin(); it != all.rend(); ++it) FreeObject(*it);
    PushListSelection(list);
    FBarManager->DesignerModified();
  }
  FocusList(list);
}

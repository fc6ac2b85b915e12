// The customization form's lists: toolbars, categories, all commands and
// the groups with their items.
#include "gxBarCustForm.h"

#include <algorithm>

#include "gxBarAccessibilityBase.h"
#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarCustFormGlyphs.h"
#include "gxBarEditItems.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarPopupMenu.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "Colors.h"
#include "Menus.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiWindowUtils.h"

// ---------------------------------------------------------------- lists

void TgxBarCustomizationForm::RefillLists() {
  RefreshList(lbBarsList, nullptr, 1);
  RefreshList(lbCategories, nullptr, 1);
  RefreshList(lbItems, nullptr, 1);
  if (FDesignHooks) {
    RefreshList(LAllCommands, nullptr, 1);
    RefreshList(lbGroups, nullptr, 1);
  }
}

// The base class refreshes the command list. With the design hooks on, the same item can also have
// a row in the list of all commands and in the current group's list, so those two are refreshed as
// well.
void TgxBarCustomizationForm::ItemsChanged(TgxBarItem* Item) {
  TgxBarCustomCustomizationForm::ItemsChanged(Item);
  if (FDesignHooks) {
    RefreshList(LAllCommands, Item, 1);
    RefreshList(lbGroupItems, Item, 1);
  }
}

void TgxBarCustomizationForm::RestoreChangeHandlers() { TgxBarCustomCustomizationForm::RestoreChangeHandlers(); }

// Copies the designer's selection into the lists. It backs out during destruction and application
// shutdown, when the lists may be half gone. The group items list is left out because its
// selection is kept in FSelectedGroupItems.
void TgxBarCustomizationForm::DesignSelectionChanged() {
  if (IsFormDestroying() || (Application && Application->GetTerminated())) return;
  PullListSelection(lbBarsList);
  PullListSelection(lbItems);
  if (FDesignHooks) {
    PullListSelection(LAllCommands);
    PullListSelection(lbGroups);
  }
}

void TgxBarCustomizationForm::lbItemsDrawItem(Integer Index, TRect Rect, TOwnerDrawState State) {
  TCanvas* canvas = lbItems->GetCanvas();
  const TgxBarCustomizationFormPainter* painter = GetPainterClass();
  auto* item = dynamic_cast<TgxBarItem*>(RowObject(lbItems, Index));
  if (item != nullptr) DrawCommandListEntry(painter, canvas, Rect, State.Contains(odSelected), item);
  const Integer count = lbItems->GetItems()->GetCount();
  // The last row also paints the empty space under itself in the painter's background colour. With
  // the last row ending at 66 and a client height of 200, the strip from 66 to 200 is filled; when
  // the rows reach the bottom, nothing is.
  if (Index == count - 1 && lbItems->HandleAllocated()) {
    const TRect rest{Rect.Left, Rect.Bottom, Rect.Right, lbItems->GetClientHeight()};
    if (rest.Bottom > rest.Top) {
      HBRUSH b = CreateSolidBrush(ColorToRGB(painter->GetBackgroundColor(false, nullptr)));
      const RECT r = {rest.Left, rest.Top, rest.Right, rest.Bottom};
      FillRect(canvas->GetHandle(), &r, b);
      DeleteObject(b);
    }
  }
  if (State.Contains(odFocused)) {
    painter->DrawFocusFrame(canvas, Rect, item);
    // The list box frames the focused row itself after this; a second
    // frame from here removes that one again (XOR).
    const RECT r = {Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
    DrawFocusRect(canvas->GetHandle(), &r);
  }
}

// ---------------------------------------------------------------- all commands

void TgxBarCustomizationForm::AllCommandsWndProc(TMessage& M) {
  // WParam carries the item, and null asks for a full refill. The update-events message is
  // consumed below without effect, and other messages go to the procedure that was installed
  // before this one.
  if (M.Msg == gxWM_LB_SYNCHRONIZE) {
    RefillAllCommands(reinterpret_cast<TgxBarItem*>(M.WParam));
  } else if (M.Msg == gxWM_LB_SYNCHRONIZESELECTION) {
    PullListSelection(LAllCommands);
  } else if (M.Msg == gxWM_LB_UPDATEEVENTS) {
  } else {
    if (FPrevAllCommandsProc)
      FPrevAllCommandsProc(M);
    else
      LAllCommands->WndProc(M);
  }
}

// For a null item it appends a row for each command that passes the checks; it does not clear the
// list, so the list must be empty beforehand. For a given item no row is touched and just the
// column widths are measured again, since a changed name or caption can widen or narrow a column.
void TgxBarCustomizationForm::RefillAllCommands(TgxBarItem* Item) {
  if (Item == nullptr) {
    TStrings* items = LAllCommands->GetItems();
    items->BeginUpdate();
    // Ends the update when this block is left, also by an exception, and so before the columns are
    // measured below.
    TScopeExit end([items] { items->EndUpdate(); });
    const bool filter = CBShowCommandsWithShortCut->GetChecked();
    for (Integer i = 0; i < FBarManager->GetItemCount(); ++i) {
      TgxBarItem* item = FBarManager->GetItem(i);
      // A negative category means the item belongs to none, and such items are not listed.
      if (item->GetCategory() < 0) continue;
      if (filter && !ClassPublishesShortCut(item->ClassType())) continue;
      // The row text stays empty because LAllCommandsDrawItem builds its four texts from the
      // object itself.
      items->AddObject("", item);
    }
  }
  MeasureAllCommandsColumns();
}

// Finds the widest text of each column over all rows. LAllCommandsDrawItem places its columns by
// these widths, so this has to run after any change to the rows or to the texts shown in them.
void TgxBarCustomizationForm::MeasureAllCommandsColumns() {
  TCanvas* c = LAllCommands->GetCanvas();
  c->SetFont(LAllCommands->GetFont());
  // Starting from zero lets a column shrink again when its longest text has gone.
  std::fill(std::begin(FColumnWidths), std::end(FColumnWidths), 0);
  for (Integer i = 0; i < LAllCommands->GetItems()->GetCount(); ++i) {
    auto* item = dynamic_cast<TgxBarItem*>(RowObject(LAllCommands, i));
    if (item == nullptr) continue;
    // These four texts must stay the same as those in LAllCommandsDrawItem, or the columns there
    // will not fit what is drawn.
    const String texts[4] = {item->GetName(), item->GetCaption(), IntToStr(item->LinkCount()) + " link(s)",
                             ShortCutToText(item->GetShortCut())};
    for (Integer k = 0; k < 4; ++k) FColumnWidths[k] = std::max(FColumnWidths[k], c->TextWidth(texts[k]));
  }
  LAllCommands->Invalidate();
  // The 40 is the gap of 10 that the drawing code adds after each of the four columns. Widths of
  // 80, 120, 50 and 60 give a scroll width of 350.
  LAllCommands->SetScrollWidth(FColumnWidths[0] + FColumnWidths[1] + FColumnWidths[2] + FColumnWidths[3] + 40);
}

void TgxBarCustomizationForm::LAllCommandsDrawItem(Integer Index, TRect Rect, TOwnerDrawState) {
  TCanvas* c = LAllCommands->GetCanvas();
  HDC dc = c->GetHandle();
  c->FillRect(Rect);
  auto* item = dynamic_cast<TgxBarItem*>(RowObject(LAllCommands, Index));
  if (item == nullptr) return;
  const String texts[4] = {item->GetName(), item->GetCaption(), IntToStr(item->LinkCount()) + " link(s)",
                           ShortCutToText(item->GetShortCut())};
  Integer left = Rect.Left;
  // The row is already filled, so the text is drawn without a background box of its own.
  SetBkMode(dc, TRANSPARENT);
  const bool last = Index == LAllCommands->GetItems()->GetCount() - 1;
  for (Integer k = 0; k < 4; ++k) {
    c->TextOut(left + 5, Rect.Top, texts[k]);
    // With a row starting at 0 and a first width of 80, the first text stands at 5, the separator
    // at 90 and the second text at 95.
    left += FColumnWidths[k] + 10;
    if (k < 3) {
      HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(c->GetFont()->GetColor()));
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, left, Rect.Top, nullptr);
      LineTo(dc, left, Rect.Bottom);
      // The old pen goes back first, because GDI does not delete a pen that is still selected into
      // a device context.
      SelectObject(dc, old);
      DeleteObject(pen);
      // The last row carries the separators on through the empty space down to the bottom of the
      // list, so the columns look continuous.
      if (last) {
        HPEN below = CreatePen(PS_SOLID, 1, ColorToRGB(clWindowText));
        old = SelectObject(dc, below);
        MoveToEx(dc, left, Rect.Bottom, nullptr);
        LineTo(dc, left, LAllCommands->GetClientHeight());
        SelectObject(dc, old);
        DeleteObject(below);
      }
    }
  }
}

// ---------------------------------------------------------------- groups

TgxBarGroup* TgxBarCustomizationForm::CurrentGroup() { return dynamic_cast<TgxBarGroup*>(CurrentObject(lbGroups)); }

void TgxBarCustomizationForm::GroupsWndProc(TMessage& M) {
  if (M.Msg == gxWM_LB_SYNCHRONIZE) {
    TStrings* items = lbGroups->GetItems();
    // With a group in WParam, just the text of row LParam is replaced, as after a rename. Without
    // one, the rows of all groups are appended.
    if (auto* group = reinterpret_cast<TgxBarGroup*>(M.WParam)) {
      items->Put(static_cast<Integer>(M.LParam), group->GetName());
      return;
    }
    for (Integer i = 0; i < FBarManager->GetGroupCount(); ++i)
      items->AddObject(FBarManager->GetGroup(i)->GetName(), FBarManager->GetGroup(i));
  } else if (M.Msg == gxWM_LB_SYNCHRONIZESELECTION) {
    PullListSelection(lbGroups);
  } else if (M.Msg == gxWM_LB_UPDATEEVENTS) {
    // The group items list shows the members of the current group, so it is refilled whenever the
    // groups list updates its actions.
    RefreshList(lbGroupItems, nullptr, 1);
    UpdateListActions(lbGroups, aAddGroup, nullptr, aMoveDownGroup, aMoveUpGroup, aDeleteGroup);
  } else {
    if (FPrevGroupsProc)
      FPrevGroupsProc(M);
    else
      lbGroups->WndProc(M);
  }
}

void TgxBarCustomizationForm::GroupItemsWndProc(TMessage& M) {
  if (M.Msg == gxWM_LB_SYNCHRONIZE) {
    TStrings* items = lbGroupItems->GetItems();
    if (auto* c = reinterpret_cast<TComponent*>(M.WParam)) {
      items->Put(static_cast<Integer>(M.LParam), c->GetName());
      return;
    }
    // With no current group nothing is added and the list stays empty.
    if (TgxBarGroup* group = CurrentGroup())
      for (Integer i = 0; i < group->GetCount(); ++i) items->AddObject(group->GetItem(i)->GetName(), group->GetItem(i));
  } else if (M.Msg == gxWM_LB_SYNCHRONIZESELECTION) {
    // This list takes its selection from FSelectedGroupItems rather than from the designer. The
    // remembered pointers are merely compared with the row objects here, not followed.
    TStrings* items = lbGroupItems->GetItems();
    for (Integer i = 0; i < items->GetCount(); ++i) {
      auto* c = dynamic_cast<TComponent*>(items->Objects(i));
      lbGroupItems->SetSelected(
          i, std::find(FSelectedGroupItems.begin(), FSelectedGroupItems.end(), c) != FSelectedGroupItems.end());
    }
    UpdateGroupItemActions();
  } else if (M.Msg == gxWM_LB_UPDATEEVENTS) {
    UpdateGroupItemActions();
  } else {
    if (FPrevGroupItemsProc)
      FPrevGroupItemsProc(M);
    else
      lbGroupItems->WndProc(M);
  }
}

void TgxBarCustomizationForm::UpdateGroupItemActions() {
  aAddGroupItem->SetEnabled(CurrentGroup() != nullptr);
  UpdateListActions(lbGroupItems, nullptr, nullptr, aMoveDownGroupItem, aMoveUpGroupItem, aDeleteGroupItem);
}

void TgxBarCustomizationForm::RememberSelectedGroupItems() {
  FSelectedGroupItems.clear();
  for (TObject* o : SelectedObjects(lbGroupItems))
    if (auto* c = dynamic_cast<TComponent*>(o)) FSelectedGroupItems.push_back(c);
}

void TgxBarCustomizationForm::GroupsDrawItem(TListBox* List, Integer Index, TRect Rect, TOwnerDrawState State) {
  TCanvas* c = List->GetCanvas();
  HDC dc = c->GetHandle();
  TObject* o = RowObject(List, Index);
  // Groups are bold in both lists, so a group nested in another one stands out among the plain
  // items.
  const bool bold = List == lbGroups || dynamic_cast<TgxBarGroup*>(o) != nullptr;
  // A local copy takes the bold style, which leaves the list's own font as it is.
  TFont font;
  font.Assign(List->GetFont());
  if (bold) font.SetStyle(TFontStyles{fsBold});
  c->SetFont(&font);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, ColorToRGB(State.Contains(odSelected) ? clHighlight : List->GetColor()));
  SetTextColor(dc, ColorToRGB(State.Contains(odSelected) ? clHighlightText : List->GetFont()->GetColor()));
  const String text = List->GetItems()->Get(Index);
  const RECT r = {Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
  // ETO_OPAQUE fills the whole row with the background colour in the same call, so the row needs
  // no erasing before it.
  ExtTextOutA(dc, Rect.Left + 2, Rect.Top + 1, ETO_OPAQUE, &r, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

void TgxBarCustomizationForm::aAddGroupExecute() {
  TgxBarGroup* group = FBarManager->AddGroup();
  IgxBarDesigner* d = FBarManager->GetDesigner();
  // Without a designer the number is the group count, which already includes the new group: a
  // third group becomes gxBarGroup3.
  group->SetName(d != nullptr ? d->MakeUniqueName("gxBarGroup") : "gxBarGroup" + IntToStr(FBarManager->GetGroupCount()));
  RefreshList(lbGroups, nullptr, 1);
  // The group is selected after the refresh, when it has a row that can show the selection.
  if (d != nullptr) d->SelectObject(group, 2);
  FBarManager->DesignerModified();
}

void TgxBarCustomizationForm::aDeleteGroupExecute() {
  DeleteSelectedRows(lbGroups, true);
  RefreshList(lbGroups, nullptr, 1);
}

// Wraps the manager's group functions in a TgxBarOwningList, so that MoveSelectedRows can work on
// groups as it does on other owners. The action's tag is handed on as the step.
void TgxBarCustomizationForm::aMoveGroupExecute(TAction* Action) {
  TgxBarManager* m = FBarManager;
  TgxBarOwningList owner;
  owner.IndexOf = [m](TObject* O) { return m->IndexOfGroup(dynamic_cast<TgxBarGroup*>(O)); };
  owner.Move = [m](Integer Cur, Integer New) { m->MoveGroup(Cur, New); };
  owner.Count = [m] { return m->GetGroupCount(); };
  // The objects are noted before the move, since row numbers no longer fit afterwards. After the
  // refill each one is looked up again and selected at its new row.
  const std::vector<TObject*> selected = SelectedObjects(lbGroups);
  MoveSelectedRows(lbGroups, owner, static_cast<Integer>(Action->GetTag()));
  RefreshList(lbGroups, nullptr, 1);
  for (TObject* o : selected) lbGroups->SetSelected(lbGroups->GetItems()->IndexOfObject(o), true);
}

void TgxBarCustomizationForm::aAddGroupItemExecute() {
  TgxBarGroup* group = CurrentGroup();
  std::vector<TComponent*> chosen;
  if (group != nullptr && BarServices().PickGroupItems(group, chosen)) {
    for (TComponent* c : chosen) group->Add(dynamic_cast<TgxBarComponent*>(c));
    // Set before the refresh, so that the next synchronizing of the selection picks out the newly
    // added members.
    FSelectedGroupItems = chosen;
    RefreshList(lbGroupItems, nullptr, 1);
  }
  FBarManager->DesignerModified();
}

void TgxBarCustomizationForm::aDeleteGroupItemExecute() {
  TgxBarGroup* group = CurrentGroup();
  if (group == nullptr) return;
  // The callback takes each member out of the current group.
  DeleteSelectedRows(lbGroupItems, false, [group](TObject* O) { group->Remove(dynamic_cast<TgxBarComponent*>(O)); });
  RememberSelectedGroupItems();
  RefreshList(lbGroupItems, nullptr, 1);
}

void TgxBarCustomizationForm::aMoveGroupItemExecute(TAction* Action) {
  TgxBarGroup* group = CurrentGroup();
  if (group == nullptr) return;
  TgxBarOwningList owner;
  owner.IndexOf = [group](TObject* O) { return group->IndexOf(dynamic_cast<TgxBarComponent*>(O)); };
  owner.Move = [group](Integer Cur, Integer New) {
    // A group only appends: its members are put back in the new order.
    std::vector<TgxBarComponent*> members;
    for (Integer i = 0; i < group->GetCount(); ++i) members.push_back(group->GetItem(i));
    TgxBarComponent* moved = members[static_cast<size_t>(Cur)];
    // Moving member 0 of A, B, C to 2 leaves B, C after the erase and gives B, C, A after the
    // insert. New is thus the index in the finished order, and both indexes must lie within the
    // group.
    members.erase(members.begin() + Cur);
    members.insert(members.begin() + New, moved);
    // All members leave the group before the first one returns, because an append to a group that
    // still holds some would not give the new order.
    for (TgxBarComponent* c : members) group->Remove(c);
    for (TgxBarComponent* c : members) group->Add(c);
  };
  owner.Count = [group] { return group->GetCount(); };
  MoveSelectedRows(lbGroupItems, owner, static_cast<Integer>(Action->GetTag()));
  RefreshList(lbGroupItems, nullptr, 1);
}

/*
 * Keeps the columns, items and selection of a list view in its own objects and mirrors them into a
 * Win32 list-view window whenever one exists. Changes go to the object first and then, if there is
 * a handle, to the window by message. CreateWnd replays the stored state into a new window, so it
 * can be destroyed and rebuilt for a style change. Rows hold no text or image of their own: the
 * window asks through CNNotify, which answers from the items. User selection comes back the same
 * way, while FSyncing marks changes made by the code itself so that they are not taken for user
 * input.
 */
#include "platform/gui/ListView.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/gui/ImageList.h"
#include "platform/rtl/Assert.h"

namespace {

int ColumnFormat(TAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify: return LVCFMT_RIGHT;
    case taCenter: return LVCFMT_CENTER;
    default: return LVCFMT_LEFT;
  }
}

}  // namespace

void TListColumn::SetCaption(const String& Value) {
  FCaption = Value;
  if (!FOwner->HandleAllocated()) return;
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT;
  // The structure wants a writable char pointer, so a local copy is passed; it lives until
  // SendMessageA returns.
  String text = FCaption;
  col.pszText = text.data();
  SendMessageA(FOwner->GetHandle(), LVM_SETCOLUMNA, WPARAM(GetIndex()), reinterpret_cast<LPARAM>(&col));
}

// With a window the live width is read, because the user can drag a header divider without FWidth
// being told. FWidth counts only while there is no window.
Integer TListColumn::GetWidth() const {
  if (!FOwner->HandleAllocated()) return FWidth;
  return Integer(SendMessageA(FOwner->GetHandle(), LVM_GETCOLUMNWIDTH, WPARAM(GetIndex()), 0));
}

void TListColumn::SetWidth(Integer Value) {
  FWidth = Value;
  if (FOwner->HandleAllocated())
    SendMessageA(FOwner->GetHandle(), LVM_SETCOLUMNWIDTH, WPARAM(GetIndex()), MAKELPARAM(Value, 0));
}

void TListColumn::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  if (!FOwner->HandleAllocated()) return;
  LVCOLUMNA col{};
  col.mask = LVCF_FMT;
  col.fmt = ColumnFormat(Value);
  SendMessageA(FOwner->GetHandle(), LVM_SETCOLUMNA, WPARAM(GetIndex()), reinterpret_cast<LPARAM>(&col));
}

// The position is searched for on each call, not stored, so it stays right when the list changes.
// A column that is not in the list gives -1.
Integer TListColumn::GetIndex() const {
  const auto& list = FOwner->FColumns->FColumns;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return Integer(i);
  return -1;
}

TListColumn* TListColumns::Add() {
  // The column must be in the list first, since InsertColumnWindow looks it up by index.
  FColumns.push_back(std::make_unique<TListColumn>(FOwner));
  FOwner->InsertColumnWindow(GetCount() - 1);
  return FColumns.back().get();
}

void TListColumns::Clear() {
  // Runs from the last column to the first, so that each deletion leaves the remaining indexes
  // valid. The window goes first because the loop count comes from the list.
  if (FOwner->HandleAllocated())
    for (Integer i = GetCount() - 1; i >= 0; --i) SendMessageA(FOwner->GetHandle(), LVM_DELETECOLUMN, WPARAM(i), 0);
  FColumns.clear();
}

TListItem::TListItem(TListView* Owner) : FOwner(Owner), FSubItems(std::make_unique<TStringList>()) {
  // Editing the sub-items directly also redraws the row this way.
  FSubItems->OnChange = [this](TObject*) { Changed(); };
}

// The handler captures this, so it is detached before the string list is destroyed and could call
// back into a dying item.
TListItem::~TListItem() { FSubItems->OnChange = nullptr; }

Integer TListItem::GetIndex() const { return FOwner->FItems->IndexOf(this); }

void TListItem::SetCaption(const String& Value) {
  FCaption = Value;
  Changed();
}

void TListItem::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  Changed();
}

// An item outside the list, such as one still being built, has index -1 and redraws nothing.
void TListItem::Changed() {
  const Integer index = GetIndex();
  if (index >= 0) FOwner->RedrawItem(index);
}

void TListItem::SetSelected(bool Value) {
  if (FSelected == Value) return;
  // In single selection the others are cleared first. The nested calls pass false, so they skip
  // this branch and go no deeper.
  if (Value && !FOwner->FMultiSelect)
    for (auto& other : FOwner->FItems->FItems)
      if (other.get() != this) other->SetSelected(false);
  FSelected = Value;
  const Integer index = GetIndex();
  if (index >= 0) FOwner->SelectInWindow(index, Value);
}

void TListItem::MakeVisible() {
  const Integer index = GetIndex();
  if (index >= 0 && FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), LVM_ENSUREVISIBLE, WPARAM(index), FALSE);
}

TListItem* TListItems::Add() { return Insert(GetCount()); }

TListItem* TListItems::Insert(Integer Index) {
  ZDB_ASSERT(Index >= 0 && Index <= GetCount());
  // The item is stored before its row is made, because InsertItemWindow reads it by index and the
  // window may ask for its text at once.
  FItems.insert(FItems.begin() + Index, std::make_unique<TListItem>(FOwner));
  FOwner->InsertItemWindow(Index);
  return FItems[size_t(Index)].get();
}

void TListItems::Delete(Integer Index) {
  ZDB_ASSERT(Index >= 0 && Index < GetCount());
  if (FOwner->HandleAllocated()) {
    // Removing a selected row can raise a change notification; the flag keeps CNNotify from
    // treating it as a user's deselection. The item is erased only afterwards, so it still exists
    // while the window handles the message.
    FOwner->FSyncing = true;
    SendMessageA(FOwner->GetHandle(), LVM_DELETEITEM, WPARAM(Index), 0);
    FOwner->FSyncing = false;
  }
  FItems.erase(FItems.begin() + Index);
}

void TListItems::Clear() {
  if (FOwner->HandleAllocated()) {
    FOwner->FSyncing = true;
    SendMessageA(FOwner->GetHandle(), LVM_DELETEALLITEMS, 0, 0);
    FOwner->FSyncing = false;
  }
  FItems.clear();
}

Integer TListItems::IndexOf(const TListItem* Item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return Integer(i);
  return -1;
}

// Calls nest: only the first one turns drawing off and only the matching last EndUpdate turns it
// on. With two BeginUpdate calls the count goes 1, 2, then 1, 0, and the repaint comes at 0.
void TListItems::BeginUpdate() {
  if (FOwner->FUpdateCount++ == 0 && FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate() {
  ZDB_ASSERT(FOwner->FUpdateCount > 0);
  if (--FOwner->FUpdateCount == 0 && FOwner->HandleAllocated()) {
    SendMessageA(FOwner->GetHandle(), WM_SETREDRAW, TRUE, 0);
    // RedrawItem does nothing during an update, so the whole window is invalidated to catch up on
    // every skipped row.
    InvalidateRect(FOwner->GetHandle(), nullptr, TRUE);
  }
}

TListView::TListView(TComponent* AOwner)
    : TWinControl(AOwner), FColumns(std::make_unique<TListColumns>(this)), FItems(std::make_unique<TListItems>(this)) {
  // The window runs its own click loop; clicks come back as notifications.
  FControlStyle.Exclude(csClickEvents);
  FTabStop = true;
  SetBounds(0, 0, 250, 150);
}

TListView::~TListView() {
  if (FSmallImages) FSmallImages->RemoveFreeNotification(this);
  // The window goes while the items still exist, since its notifications index into them.
  DestroyHandle();
  FItems->FItems.clear();
}

void TListView::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_LISTVIEWA);
  // Indexed by FViewStyle, so the values of that enumeration must follow this order.
  static const DWORD styles[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
  // LVS_SHAREIMAGELISTS stops the window from destroying the image list with itself; the list
  // belongs to the FSmallImages component.
  Params.Style |= styles[FViewStyle] | LVS_SHAREIMAGELISTS;
  if (!FHideSelection) Params.Style |= LVS_SHOWSELALWAYS;
  if (!FMultiSelect) Params.Style |= LVS_SINGLESEL;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
  // Without these class styles a resize does not force a repaint of the whole window.
  Params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TListView::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), 0);
  ApplyExtendedStyle();
  ApplyImages();
  // Columns come before items, because InsertItemWindow sets up one callback cell for each column
  // after the first.
  for (Integer i = 0; i < FColumns->GetCount(); ++i) InsertColumnWindow(i);
  for (Integer i = 0; i < FItems->GetCount(); ++i) InsertItemWindow(i);
}

void TListView::DestroyWnd() {
  // Saves the live widths while the window can still be asked, so that widths the user dragged
  // survive a rebuild through InsertColumnWindow.
  if (FHandle)
    for (auto& column : FColumns->FColumns) column->FWidth = column->GetWidth();
  TWinControl::DestroyWnd();
}

void TListView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FSmallImages) {
    // Cleared before ApplyImages, which then sends a null list and the window lets go of the one
    // being removed.
    FSmallImages = nullptr;
    ApplyImages();
  }
}

void TListView::SetViewStyle(TViewStyle Value) {
  if (FViewStyle == Value) return;
  FViewStyle = Value;
  RecreateWnd();
}

void TListView::SetSmallImages(TCustomImageList* Value) {
  if (FSmallImages == Value) return;
  if (FSmallImages) FSmallImages->RemoveFreeNotification(this);
  FSmallImages = Value;
  if (FSmallImages) FSmallImages->FreeNotification(this);
  ApplyImages();
}

void TListView::ApplyImages() {
  if (!FHandle) return;
  HIMAGELIST list = FSmallImages ? FSmallImages->GetHandle() : nullptr;
  SendMessageA(FHandle, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(list));
}

void TListView::SetRowSelect(bool Value) {
  FRowSelect = Value;
  ApplyExtendedStyle();
}

void TListView::ApplyExtendedStyle() {
  if (FHandle)
    SendMessageA(FHandle, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, FRowSelect ? LVS_EX_FULLROWSELECT : 0);
}

void TListView::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  // Keeps only the first selected item: with rows 1, 3 and 5 selected, row 1 stays. The flags are
  // set directly, without OnSelectItem, and the rebuilt window takes them over in
  // InsertItemWindow.
  if (!Value) {
    bool first = true;
    for (auto& item : FItems->FItems) {
      if (item->FSelected && !first) item->FSelected = false;
      if (item->FSelected) first = false;
    }
  }
  RecreateWnd();
}

void TListView::SetHideSelection(bool Value) {
  if (FHideSelection == Value) return;
  FHideSelection = Value;
  RecreateWnd();
}

TListItem* TListView::GetSelected() const {
  for (auto& item : FItems->FItems)
    if (item->FSelected) return item.get();
  return nullptr;
}

void TListView::SetSelected(TListItem* Item) {
  // Clearing first leaves Item as the only selection even with multiple selection on; a null Item
  // just clears.
  ClearSelection();
  if (Item) Item->SetSelected(true);
}

Integer TListView::GetItemIndex() const {
  TListItem* item = GetSelected();
  return item ? item->GetIndex() : -1;
}

void TListView::SetItemIndex(Integer Value) {
  // An index out of range, -1 included, clears the selection.
  SetSelected(Value >= 0 && Value < FItems->GetCount() ? FItems->GetItem(Value) : nullptr);
}

Integer TListView::GetSelCount() const {
  return Integer(std::count_if(FItems->FItems.begin(), FItems->FItems.end(), [](auto& i) { return i->FSelected; }));
}

void TListView::ClearSelection() {
  for (auto& item : FItems->FItems) item->SetSelected(false);
}

TListItem* TListView::GetItemAt(Integer X, Integer Y) {
  if (!FHandle) return nullptr;
  LVHITTESTINFO info{};
  info.pt = POINT{X, Y};
  const Integer index = Integer(SendMessageA(FHandle, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  // The flag test rejects points that are not on an item's icon, label or state image.
  return index >= 0 && index < FItems->GetCount() && (info.flags & LVHT_ONITEM) ? FItems->GetItem(index) : nullptr;
}

void TListView::InsertColumnWindow(Integer Index) {
  if (!FHandle) return;
  TListColumn* column = FColumns->GetItem(Index);
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
  String text = column->FCaption;
  col.pszText = text.data();
  col.cx = column->FWidth;
  col.fmt = ColumnFormat(column->FAlignment);
  // Column 0 shows the caption and column n the sub-item n - 1, as CNNotify resolves them.
  col.iSubItem = Index;
  SendMessageA(FHandle, LVM_INSERTCOLUMNA, WPARAM(Index), reinterpret_cast<LPARAM>(&col));
}

void TListView::InsertItemWindow(Integer Index) {
  if (!FHandle) return;
  TListItem* item = FItems->GetItem(Index);
  LVITEMA lv{};
  lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
  lv.iItem = Index;
  // Text and image are left to callbacks, so a changed caption needs only a redraw, not a new copy
  // in the window.
  lv.pszText = LPSTR_TEXTCALLBACKA;
  lv.iImage = I_IMAGECALLBACK;
  lv.stateMask = LVIS_SELECTED;
  lv.state = item->FSelected ? LVIS_SELECTED : 0;
  FSyncing = true;
  SendMessageA(FHandle, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&lv));
  for (Integer sub = 1; sub < FColumns->GetCount(); ++sub) {
    LVITEMA s{};
    s.iSubItem = sub;
    s.pszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(FHandle, LVM_SETITEMTEXTA, WPARAM(Index), reinterpret_cast<LPARAM>(&s));
  }
  FSyncing = false;
}

void TListView::RedrawItem(Integer Index) {
  if (FHandle && FUpdateCount == 0) SendMessageA(FHandle, LVM_REDRAWITEMS, WPARAM(Index), LPARAM(Index));
}

void TListView::SelectInWindow(Integer Index, bool Value) {
  if (!FHandle) return;
  LVITEMA lv{};
  // Selecting also moves the focus to the row; deselecting leaves the focus out of the mask and so
  // untouched.
  lv.stateMask = LVIS_SELECTED | (Value ? LVIS_FOCUSED : 0);
  lv.state = Value ? LVIS_SELECTED | LVIS_FOCUSED : 0;
  FSyncing = true;
  SendMessageA(FHandle, LVM_SETITEMSTATE, WPARAM(Index), reinterpret_cast<LPARAM>(&lv));
  FSyncing = false;
}

void TListView::CNNotify(TMessage& Message) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(Message.LParam);
  switch (hdr->code) {
    case LVN_GETDISPINFOA:
    case LVN_GETDISPINFOW: {
      // Both forms carry the item part at the same place; only the text differs.
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(Message.LParam);
      LVITEMA& lv = info->item;
      // The window's row count and FItems can differ for a moment during an insert or delete, so
      // the index is checked before use.
      if (lv.iItem < 0 || lv.iItem >= FItems->GetCount()) return;
      TListItem* item = FItems->GetItem(lv.iItem);
      if (lv.mask & LVIF_IMAGE) lv.iImage = lv.iSubItem == 0 ? item->FImageIndex : -1;
      if ((lv.mask & LVIF_TEXT) && lv.pszText && lv.cchTextMax > 0) {
        String text;
        // A row with fewer sub-items than columns leaves the text empty and the cell blank.
        if (lv.iSubItem == 0)
          text = item->FCaption;
        else if (lv.iSubItem - 1 < item->FSubItems->GetCount())
          text = item->FSubItems->Get(lv.iSubItem - 1);
        // Leaves room for the terminator: with cchTextMax 260 and 300 characters, 259 are copied
        // and the zero goes to index 259.
        const size_t n = std::min(text.size(), size_t(lv.cchTextMax - 1));
        if (hdr->code == UINT(LVN_GETDISPINFOW)) {
          auto* wide = reinterpret_cast<wchar_t*>(lv.pszText);
          // The bytes are read as code page 1252, one byte to a character, so n bytes fit the
          // buffer. For empty text the call returns 0 and only the terminator is written.
          const int written = MultiByteToWideChar(1252, 0, text.data(), int(n), wide, lv.cchTextMax - 1);
          wide[written] = 0;
        } else {
          text.copy(lv.pszText, n);
          lv.pszText[n] = 0;
        }
      }
      return;
    }
    case LVN_ITEMCHANGED: {
      const auto* nm = reinterpret_cast<const NMLISTVIEW*>(Message.LParam);
      if (!(nm->uChanged & LVIF_STATE) || FSyncing) return;
      // The exclusive or keeps only the bits that flipped, so a change of focus alone ends here.
      if (((nm->uOldState ^ nm->uNewState) & LVIS_SELECTED) == 0) return;
      const bool selected = (nm->uNewState & LVIS_SELECTED) != 0;
      // Item -1 means that the change applies to all rows, so the range becomes the whole list.
      const Integer first = nm->iItem < 0 ? 0 : nm->iItem;
      const Integer last = nm->iItem < 0 ? FItems->GetCount() - 1 : nm->iItem;
      // The count is read again on each pass because an OnSelectItem handler may remove items.
      for (Integer i = first; i <= last && i < FItems->GetCount(); ++i) {
        TListItem* item = FItems->GetItem(i);
        // Items already in the new state are skipped, so OnSelectItem fires only for real changes.
        if (item->FSelected == selected) continue;
        item->FSelected = selected;
        if (OnSelectItem) OnSelectItem(this, item, selected);
      }
      return;
    }
    case NM_CLICK: Click(); return;
    case NM_DBLCLK: DblClick(); return;
    default: return;
  }
}

void TListView::WndProc(TMessage& Message) {
  if (Message.Msg == CN_NOTIFY) {
    CNNotify(Message);
    return;
  }
  TWinControl::WndProc(Message);
}

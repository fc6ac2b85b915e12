/*
 * Keeps columns and items as objects and mirrors them into a common-controls list view window,
 * which can be destroyed and filled again from them. Rows hold callback markers instead of text,
 * so the window asks for captions, subitems and images through CNNotify when it needs them. In
 * owner-data mode the window holds just a count, and one reused item is filled by OwnerDataFetch
 * for each request. FSyncing is set around item changes that the code itself makes in the window,
 * so that CNNotify does not report their echoes to the event handlers.
 */
#include "ListView.h"

#include <commctrl.h>

#include <algorithm>

#include "ImageList.h"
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
  // Without a window the stored caption is enough: InsertColumnWindow passes it on when the window
  // is made.
  if (!FOwner->HandleAllocated()) return;
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT;
  // The column structure takes a writable char pointer, hence the local copy.
  String text = FCaption;
  col.pszText = text.data();
  SendMessageA(FOwner->GetHandle(), LVM_SETCOLUMNA, WPARAM(GetIndex()), reinterpret_cast<LPARAM>(&col));
}

Integer TListColumn::GetWidth() const {
  // The user can drag a column to a new width, so a live window is asked; FWidth answers only
  // while there is none.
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

void TListColumn::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  if (!FOwner->HandleAllocated()) return;
  LVCOLUMNA col{};
  // LVCF_FMT replaces the whole format, so the alignment is sent along with the image bit. A
  // negative index leaves the bit out and the header shows no image.
  col.mask = LVCF_FMT | LVCF_IMAGE;
  col.fmt = ColumnFormat(FAlignment) | (Value >= 0 ? LVCFMT_IMAGE : 0);
  col.iImage = Value;
  SendMessageA(FOwner->GetHandle(), LVM_SETCOLUMNA, WPARAM(GetIndex()), reinterpret_cast<LPARAM>(&col));
}

// The position in the owner's list doubles as the window's column index, so both must keep the
// same order. -1 means the column is not in the list.
Integer TListColumn::GetIndex() const {
  const auto& list = FOwner->FColumns->FColumns;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return Integer(i);
  return -1;
}

TListColumn* TListColumns::Add() {
  FColumns.push_back(std::make_unique<TListColumn>(FOwner));
  // The column must be in the list first, because InsertColumnWindow reads it back by index.
  FOwner->InsertColumnWindow(GetCount() - 1);
  return FColumns.back().get();
}

void TListColumns::Clear() {
  // Deleting from the last to the first keeps the remaining indexes valid: with three columns it
  // goes 2, 1, 0.
  if (FOwner->HandleAllocated())
    for (Integer i = GetCount() - 1; i >= 0; --i) SendMessageA(FOwner->GetHandle(), LVM_DELETECOLUMN, WPARAM(i), 0);
  FColumns.clear();
}

// Columns and items share one update counter, so their calls may be nested in each other.
void TListColumns::BeginUpdate() { FOwner->GetItems()->BeginUpdate(); }

void TListColumns::EndUpdate() { FOwner->GetItems()->EndUpdate(); }

TListItem::TListItem(TListView* Owner) : FOwner(Owner), FSubItems(std::make_unique<TStringList>()) {
  // A change to the subitems redraws the row just as a new caption does.
  FSubItems->OnChange = [this](TObject*) { Changed(); };
}

// The handler captures this item, so it is detached before the subitem list is torn down.
TListItem::~TListItem() { FSubItems->OnChange = nullptr; }

// The owner-data item answers with the index of its latest fetch. Stored items are searched for
// one by one, so the cost grows with the list; -1 means not in the list.
Integer TListItem::GetIndex() const {
  return FOwner->FOwnerData ? FOwnerDataIndex : FOwner->FItems->IndexOf(this);
}

void TListItem::SetCaption(const String& Value) {
  FCaption = Value;
  Changed();
}

void TListItem::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  Changed();
}

void TListItem::Changed() {
  // The owner-data item is filled while the window is asking for its content; a redraw from here
  // would make it ask again.
  if (FOwner->FOwnerData) return;
  const Integer index = GetIndex();
  if (index >= 0) FOwner->RedrawItem(index);
}

void TListItem::SetSelected(bool Value) {
  if (FSelected == Value) return;
  // Single selection first clears the other items. The recursion goes one level deep, since a call
  // with false skips this branch.
  if (Value && !FOwner->FMultiSelect)
    for (auto& other : FOwner->FItems->FItems)
      if (other.get() != this) other->SetSelected(false);
  FSelected = Value;
  // The flag is set before the window is told, and an item outside the list changes its flag
  // alone.
  const Integer index = GetIndex();
  if (index >= 0) FOwner->SelectInWindow(index, Value);
}

void TListItem::MakeVisible() {
  const Integer index = GetIndex();
  if (index >= 0 && FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), LVM_ENSUREVISIBLE, WPARAM(index), FALSE);
}

Integer TListItems::GetCount() const { return FOwner->FOwnerData ? FOwner->FOwnerDataCount : Integer(FItems.size()); }

void TListItems::SetCount(Integer Value) {
  // A count can be set only in owner-data mode; otherwise it follows from the stored items.
  ZDB_ASSERT(FOwner->FOwnerData && Value >= 0);
  FOwner->FOwnerDataCount = Value;
  if (FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), LVM_SETITEMCOUNT, WPARAM(Value), 0);
}

TListItem* TListItems::Add() {
  ZDB_ASSERT(!FOwner->FOwnerData);
  return Insert(GetCount());
}

TListItem* TListItems::Insert(Integer Index) {
  // An index equal to the count appends: with three items, 0 to 3 are valid.
  ZDB_ASSERT(Index >= 0 && Index <= GetCount());
  FItems.insert(FItems.begin() + Index, std::make_unique<TListItem>(FOwner));
  // The item must already be stored, as InsertItemWindow reads its state and the window may ask
  // for its text.
  FOwner->InsertItemWindow(Index);
  return FItems[size_t(Index)].get();
}

void TListItems::Delete(Integer Index) {
  ZDB_ASSERT(Index >= 0 && Index < GetCount());
  if (FOwner->HandleAllocated()) {
    // The row leaves the window while its item still exists, so a notification sent meanwhile
    // finds valid data, and FSyncing keeps it from the handlers.
    FOwner->FSyncing = true;
    SendMessageA(FOwner->GetHandle(), LVM_DELETEITEM, WPARAM(Index), 0);
    FOwner->FSyncing = false;
  }
  FItems.erase(FItems.begin() + Index);
}

void TListItems::Clear() {
  if (FOwner->FOwnerData) {
    SetCount(0);
    return;
  }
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

void TListItems::BeginUpdate() {
  // Only the outermost BeginUpdate turns painting off; nested calls just raise the counter.
  if (FOwner->FUpdateCount++ == 0 && FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate() {
  ZDB_ASSERT(FOwner->FUpdateCount > 0);
  if (--FOwner->FUpdateCount == 0 && FOwner->HandleAllocated()) {
    SendMessageA(FOwner->GetHandle(), WM_SETREDRAW, TRUE, 0);
    // Row redraws were skipped while the counter was above zero, so the whole window is repainted
    // once.
    InvalidateRect(FOwner->GetHandle(), nullptr, TRUE);
  }
}

TListView::TListView(TComponent* AOwner)
    : TWinControl(AOwner), FColumns(std::make_unique<TListColumns>(this)), FItems(std::make_unique<TListItems>(this)) {
  // The window runs its own click loop, which takes the button's release:
  // clicks come back as notifications, and the capture is its own.
  FControlStyle.Exclude(csClickEvents);
  FControlStyle.Exclude(csCaptureMouse);
  FTabStop = true;
  SetBounds(0, 0, 250, 150);
}

// The image list is told to forget this view, then the window goes while the items still exist, so
// that late notifications do not meet freed items.
TListView::~TListView() {
  if (FSmallImages) FSmallImages->RemoveFreeNotification(this);
  DestroyHandle();
  FItems->FItems.clear();
}

void TListView::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_LISTVIEWA);
  // FViewStyle indexes this table, so its values must keep the order icon, small icon, list,
  // report. LVS_SHAREIMAGELISTS stops the window from destroying an image list that belongs to
  // FSmallImages.
  static const DWORD styles[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
  Params.Style |= styles[FViewStyle] | LVS_SHAREIMAGELISTS;
  if (!FHideSelection) Params.Style |= LVS_SHOWSELALWAYS;
  if (FOwnerData) Params.Style |= LVS_OWNERDATA;
  if (!FShowColumnHeaders) Params.Style |= LVS_NOCOLUMNHEADER;
  if (!FColumnClick) Params.Style |= LVS_NOSORTHEADER;
  if (FAutoArrange) Params.Style |= LVS_AUTOARRANGE;
  if (!FReadOnly) Params.Style |= LVS_EDITLABELS;
  if (!FMultiSelect) Params.Style |= LVS_SINGLESEL;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
  // Without these class styles a resize does not repaint the whole window, which cuts flicker.
  Params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TListView::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), 0);
  ApplyExtendedStyle();
  ApplyImages();
  // Columns go in before items, because InsertItemWindow sets a callback text for each further
  // column.
  for (Integer i = 0; i < FColumns->GetCount(); ++i) InsertColumnWindow(i);
  if (FOwnerData)
    SendMessageA(FHandle, LVM_SETITEMCOUNT, WPARAM(FOwnerDataCount), 0);
  else
    for (Integer i = 0; i < FItems->GetCount(); ++i) InsertItemWindow(i);
}

void TListView::SetOwnerData(bool Value) {
  if (FOwnerData == Value) return;
  // Items and count are both reset, so either mode starts empty. The window is rebuilt because
  // LVS_OWNERDATA cannot be switched on a living list view.
  FItems->FItems.clear();
  FOwnerDataCount = 0;
  FOwnerData = Value;
  if (Value && !FOwnerDataItem) FOwnerDataItem = std::make_unique<TListItem>(this);
  RecreateWnd();
}

// The flag takes effect in CreateParams, so a change rebuilds the window; an equal value returns
// early to spare that. The setters below that call RecreateWnd follow the same pattern.
void TListView::SetShowColumnHeaders(bool Value) {
  if (FShowColumnHeaders == Value) return;
  FShowColumnHeaders = Value;
  RecreateWnd();
}

void TListView::SetColumnClick(bool Value) {
  if (FColumnClick == Value) return;
  FColumnClick = Value;
  RecreateWnd();
}

void TListView::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  RecreateWnd();
}

void TListView::SetAutoArrange(bool Value) {
  if (FAutoArrange == Value) return;
  FAutoArrange = Value;
  RecreateWnd();
}

Integer TListView::GetItemFocused() const {
  if (!FHandle) return -1;
  return Integer(SendMessageA(FHandle, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
}

void TListView::SetItemFocused(Integer Index) {
  if (!FHandle) return;
  LVITEMA lv{};
  lv.stateMask = LVIS_FOCUSED;
  lv.state = LVIS_FOCUSED;
  // A negative index removes the focus: the focused row is looked up and its focus bit is cleared.
  // If no row has the focus, nothing is sent.
  if (Index < 0) {
    const Integer focused = GetItemFocused();
    if (focused < 0) return;
    lv.state = 0;
    Index = focused;
  }
  SendMessageA(FHandle, LVM_SETITEMSTATE, WPARAM(Index), reinterpret_cast<LPARAM>(&lv));
}

std::vector<Integer> TListView::GetSelectedIndices() const {
  std::vector<Integer> result;
  // Stored items carry their own selection flag, so this also works without a window.
  if (!FOwnerData) {
    for (Integer i = 0; i < FItems->GetCount(); ++i)
      if (FItems->GetItem(i)->FSelected) result.push_back(i);
    return result;
  }
  if (!FHandle) return result;
  // In owner-data mode only the window knows the selection. The search starts after the given
  // index, so each hit is the next start: with rows 2 and 5 selected, index runs -1, 2, 5, -1.
  Integer index = -1;
  while ((index = Integer(SendMessageA(FHandle, LVM_GETNEXTITEM, WPARAM(index), LVNI_SELECTED))) >= 0)
    result.push_back(index);
  return result;
}

void TListView::SelectIndex(Integer Index) {
  if (!FOwnerData) {
    SetItemIndex(Index);
    return;
  }
  if (!FHandle) return;
  LVITEMA clear{};
  clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Index -1 addresses all rows, so one message clears every selection and focus bit. An index out
  // of range then stops here and leaves nothing selected.
  SendMessageA(FHandle, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&clear));
  if (Index < 0 || Index >= FOwnerDataCount) return;
  LVITEMA lv{};
  lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  lv.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(FHandle, LVM_SETITEMSTATE, WPARAM(Index), reinterpret_cast<LPARAM>(&lv));
  SendMessageA(FHandle, LVM_ENSUREVISIBLE, WPARAM(Index), FALSE);
}

bool TListView::IsEditing() const { return FHandle && SendMessageA(FHandle, LVM_GETEDITCONTROL, 0, 0) != 0; }

// First and Last are both included. Unlike RedrawItem, this does not look at the update counter.
void TListView::UpdateItems(Integer First, Integer Last) {
  if (FHandle) SendMessageA(FHandle, LVM_REDRAWITEMS, WPARAM(First), LPARAM(Last));
}

// Returning true accepts the item as filled; false makes FetchOwnerDataItem return null and the
// request goes unanswered.
bool TListView::OwnerDataFetch(TListItem*) { return true; }

// -1 tells the window that no row matches.
Integer TListView::OwnerDataFind(TItemFind, const String&, Integer, bool) { return -1; }

// Each fetch overwrites the same item, so the returned pointer describes Index only until the next
// fetch. The fields reset here keep one row's data from showing up in another.
TListItem* TListView::FetchOwnerDataItem(Integer Index) {
  TListItem* item = FOwnerDataItem.get();
  item->FOwnerDataIndex = Index;
  item->FCaption.clear();
  // The handler is off during the clearing, so emptying the old row's subitems is not taken for a
  // change.
  item->FSubItems->OnChange = nullptr;
  item->FSubItems->Clear();
  item->FSubItems->OnChange = [item](TObject*) { item->Changed(); };
  item->FImageIndex = -1;
  item->FData = nullptr;
  item->FCut = false;
  return OwnerDataFetch(item) ? item : nullptr;
}

// Widths the user dragged live only in the window, so they are saved to FWidth before it goes;
// CreateWnd then inserts the columns with them.
void TListView::DestroyWnd() {
  if (FHandle)
    for (auto& column : FColumns->FColumns) column->FWidth = column->GetWidth();
  TWinControl::DestroyWnd();
}

void TListView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FSmallImages) {
    // The pointer is cleared first, so that ApplyImages hands the window a null list instead of
    // the one being destroyed.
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
  // The view does not own the list; the notification lets it drop the pointer when the list is
  // freed first.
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
  // The third argument is a mask, so only the full-row bit changes and other extended styles stay.
  if (FHandle)
    SendMessageA(FHandle, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, FRowSelect ? LVS_EX_FULLROWSELECT : 0);
}

void TListView::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  // Single selection keeps the first selected item: of 1, 3 and 4 only 1 remains. The flags are
  // changed directly, because the rebuilt window takes them from InsertItemWindow.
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
  // Everything is deselected first, even with multiple selection on, so a null Item simply clears
  // the selection.
  ClearSelection();
  if (Item) Item->SetSelected(true);
}

Integer TListView::GetItemIndex() const {
  TListItem* item = GetSelected();
  return item ? item->GetIndex() : -1;
}

void TListView::SetItemIndex(Integer Value) {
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
  if (column->FImageIndex >= 0) {
    col.mask |= LVCF_IMAGE;
    col.fmt |= LVCFMT_IMAGE;
    col.iImage = column->FImageIndex;
  }
  // Ties the column to the subitem number that comes back in display requests: column 0 is the
  // caption, column 1 is FSubItems entry 0.
  col.iSubItem = Index;
  SendMessageA(FHandle, LVM_INSERTCOLUMNA, WPARAM(Index), reinterpret_cast<LPARAM>(&col));
}

void TListView::InsertItemWindow(Integer Index) {
  if (!FHandle) return;
  TListItem* item = FItems->GetItem(Index);
  LVITEMA lv{};
  lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
  lv.iItem = Index;
  // The window stores no text or image of its own, so a changed caption needs just a redraw, not a
  // new text message.
  lv.pszText = LPSTR_TEXTCALLBACKA;
  lv.iImage = I_IMAGECALLBACK;
  lv.stateMask = LVIS_SELECTED;
  // The selection goes in with the row, which is how it survives a rebuild of the window.
  lv.state = item->FSelected ? LVIS_SELECTED : 0;
  FSyncing = true;
  SendMessageA(FHandle, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&lv));
  // Starts at 1 because subitem 0 is the row's own text, already set above.
  for (Integer sub = 1; sub < FColumns->GetCount(); ++sub) {
    LVITEMA s{};
    s.iSubItem = sub;
    s.pszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(FHandle, LVM_SETITEMTEXTA, WPARAM(Index), reinterpret_cast<LPARAM>(&s));
  }
  FSyncing = false;
}

void TListView::RedrawItem(Integer Index) {
  // Skipped inside an update, since EndUpdate repaints everything.
  if (FHandle && FUpdateCount == 0) SendMessageA(FHandle, LVM_REDRAWITEMS, WPARAM(Index), LPARAM(Index));
}

void TListView::SelectInWindow(Integer Index, bool Value) {
  if (!FHandle) return;
  LVITEMA lv{};
  // Selecting also moves the focus to the row; deselecting leaves the focus bit out of the mask
  // and so untouched.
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
      // The window may ask about a row that the list does not hold at that moment.
      if (lv.iItem < 0 || lv.iItem >= FItems->GetCount()) return;
      TListItem* item = FOwnerData ? FetchOwnerDataItem(lv.iItem) : FItems->GetItem(lv.iItem);
      if (!item) return;
      if (FOwnerData && (lv.mask & LVIF_STATE) && item->FCut) {
        lv.state |= LVIS_CUT;
        lv.stateMask |= LVIS_CUT;
      }
      // Only the first column shows the item's image; -1 means none.
      if (lv.mask & LVIF_IMAGE) lv.iImage = lv.iSubItem == 0 ? item->FImageIndex : -1;
      if ((lv.mask & LVIF_TEXT) && lv.pszText && lv.cchTextMax > 0) {
        String text;
        if (lv.iSubItem == 0)
          text = item->FCaption;
        else if (lv.iSubItem - 1 < item->FSubItems->GetCount())
          text = item->FSubItems->Get(lv.iSubItem - 1);
        // Room is kept for the closing null: with a buffer of 260, a text of 300 is cut to 259 and
        // the null goes to index 259.
        const size_t n = std::min(text.size(), size_t(lv.cchTextMax - 1));
        if (hdr->code == UINT(LVN_GETDISPINFOW)) {
          auto* wide = reinterpret_cast<wchar_t*>(lv.pszText);
          // Code page 1252 maps each byte to one wide character, so the cut length still fits. An
          // empty text writes 0 characters and the null lands at index 0.
          const int written = MultiByteToWideChar(1252, 0, text.data(), int(n), wide, lv.cchTextMax - 1);
          wide[written] = 0;
        } else {
          text.copy(lv.pszText, n);
          lv.pszText[n] = 0;
        }
      }
      return;
    }
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW: {
      auto* nm = reinterpret_cast<NMLVFINDITEMA*>(Message.LParam);
      // Set before the checks, so a search by anything other than text reports no match.
      Message.Result = -1;
      const UINT flags = nm->lvfi.flags;
      if (!(flags & (LVFI_STRING | LVFI_PARTIAL)) || !nm->lvfi.psz) return;
      String text;
      if (hdr->code == UINT(LVN_ODFINDITEMW)) {
        const auto* wide = reinterpret_cast<const wchar_t*>(nm->lvfi.psz);
        // The count includes the closing null: "abc" gives 4, so text is sized to 3. A count of 0
        // or 1 means failure or an empty string, and text stays empty.
        const int n = WideCharToMultiByte(1252, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (n > 1) {
          text.resize(size_t(n - 1));
          WideCharToMultiByte(1252, 0, wide, -1, text.data(), n, nullptr, nullptr);
        }
      } else {
        text = nm->lvfi.psz;
      }
      const TItemFind find = (flags & LVFI_PARTIAL) ? ifPartialString : ifExactString;
      Message.Result = OwnerDataFind(find, text, nm->iStart, (flags & LVFI_WRAP) != 0);
      return;
    }
    case LVN_BEGINLABELEDITA:
    case LVN_BEGINLABELEDITW: {
      const auto* nm = reinterpret_cast<const NMLVDISPINFOA*>(Message.LParam);
      // A result other than 0 refuses the edit.
      Message.Result = CanEdit(nm->item.iItem) ? 0 : 1;
      return;
    }
    case LVN_ENDLABELEDITA:
    case LVN_ENDLABELEDITW: {
      const auto* nm = reinterpret_cast<const NMLVDISPINFOA*>(Message.LParam);
      // A null text means the user cancelled the edit, so the item is left alone.
      if (!nm->item.pszText) return;
      WideString text;
      if (hdr->code == UINT(LVN_ENDLABELEDITW)) {
        text = reinterpret_cast<const char16_t*>(nm->item.pszText);
      } else {
        for (const char* c = nm->item.pszText; *c; ++c) text.push_back(char16_t(static_cast<unsigned char>(*c)));
      }
      Edit(nm->item.iItem, text);
      return;
    }
    case LVN_ITEMCHANGED: {
      const auto* nm = reinterpret_cast<const NMLISTVIEW*>(Message.LParam);
      // Row -1, which stands for all rows, is not passed to OnChange, as there is no single item
      // to hand over.
      if (OnChange && !FSyncing && nm->iItem >= 0 && nm->iItem < FItems->GetCount()) {
        TListItem* item = FOwnerData ? FetchOwnerDataItem(nm->iItem) : FItems->GetItem(nm->iItem);
        const TItemChange change = (nm->uChanged & LVIF_TEXT) ? ctText : (nm->uChanged & LVIF_IMAGE) ? ctImage : ctState;
        if (item) OnChange(this, item, change);
      }
      if (!(nm->uChanged & LVIF_STATE) || FSyncing) return;
      // Goes on only if the selected bit flipped. From focused (1) to focused and selected (3) the
      // difference is 2, the selected bit; a pure focus move stops here.
      if (((nm->uOldState ^ nm->uNewState) & LVIS_SELECTED) == 0) return;
      const bool selected = (nm->uNewState & LVIS_SELECTED) != 0;
      // Row -1 reports a change to all rows at once, so the range becomes 0 to count - 1.
      const Integer first = nm->iItem < 0 ? 0 : nm->iItem;
      const Integer last = nm->iItem < 0 ? FItems->GetCount() - 1 : nm->iItem;
      if (FOwnerData) {
        // No flag is stored for owner-data rows; the handler gets the shared item, filled for this
        // row.
        if (OnSelectItem && nm->iItem >= 0)
          if (TListItem* item = FetchOwnerDataItem(nm->iItem)) OnSelectItem(this, item, selected);
        return;
      }
      // The count is read again on each pass, because a handler may remove items. Items whose flag
      // already matches are skipped, so a handler hears only of real changes.
      for (Integer i = first; i <= last && i < FItems->GetCount(); ++i) {
        TListItem* item = FItems->GetItem(i);
        if (item->FSelected == selected) continue;
        item->FSelected = selected;
        if (OnSelectItem) OnSelectItem(this, item, selected);
      }
      return;
    }
    // The constructor switched off the control's own click events, so clicks are raised from these
    // notifications.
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

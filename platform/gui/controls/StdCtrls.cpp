#include "StdCtrls.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

// Control IDs let a parent find the list box a WM_MEASUREITEM is about.
LONG_PTR nextControlId() {
  static LONG_PTR id = 0x5000;
  id = id >= 0x7FFF ? 0x5000 : id + 1;
  return id;
}

}  // namespace

// The items: a copy is kept in the control, so that they survive the window;
// while the window exists every change is also sent to it.
class TCustomListBox::TListBoxStrings : public TStrings {
 public:
  explicit TListBoxStrings(TCustomListBox* Owner) : FOwner(Owner) {}

  Integer GetCount() const override {
    return FOwner->IsVirtualStyle() ? FOwner->FVirtualCount : static_cast<Integer>(FItems.size());
  }
  String Get(Integer Index) const override {
    if (FOwner->IsVirtualStyle()) return FOwner->DoGetData(Index);
    if (Index < 0 || Index >= GetCount()) IndexError(Index);
    return FItems[static_cast<size_t>(Index)].first;
  }
  TObject* GetObjects(Integer Index) const override {
    if (FOwner->IsVirtualStyle()) return nullptr;
    if (Index < 0 || Index >= GetCount()) IndexError(Index);
    return FItems[static_cast<size_t>(Index)].second;
  }
  void SetObjects(Integer Index, TObject* AObject) override {
    if (FOwner->IsVirtualStyle()) return;
    if (Index < 0 || Index >= GetCount()) IndexError(Index);
    FItems[static_cast<size_t>(Index)].second = AObject;
  }
  void Put(Integer Index, const String& S) override {
    if (FOwner->IsVirtualStyle()) return;
    if (Index < 0 || Index >= GetCount()) IndexError(Index);
    TObject* object = FItems[static_cast<size_t>(Index)].second;
    bool selected = FOwner->HandleAllocated() && FOwner->GetSelected(Index);
    Delete(Index);
    InsertObject(Index, S, object);
    if (selected) FOwner->SetSelected(Index, true);
  }
  Integer Add(const String& S) override {
    Integer index = GetCount();
    Insert(index, S);
    return index;
  }
  void Insert(Integer Index, const String& S) override {
    if (FOwner->IsVirtualStyle()) return;
    if (Index < 0 || Index > GetCount()) IndexError(Index);
    FItems.insert(FItems.begin() + Index, {S, nullptr});
    if (FOwner->HandleAllocated()) {
      LRESULT r = SendMessageA(FOwner->GetHandle(), LB_INSERTSTRING, static_cast<WPARAM>(Index),
                               reinterpret_cast<LPARAM>(S.c_str()));
      if (r == LB_ERR || r == LB_ERRSPACE) {
        FItems.erase(FItems.begin() + Index);
        throw EInvalidOperation("Insufficient space to add the list item");
      }
    }
  }
  void Delete(Integer Index) override {
    if (FOwner->IsVirtualStyle()) return;
    if (Index < 0 || Index >= GetCount()) IndexError(Index);
    FItems.erase(FItems.begin() + Index);
    if (FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), LB_DELETESTRING, static_cast<WPARAM>(Index), 0);
  }
  void Clear() override {
    FItems.clear();
    if (FOwner->IsVirtualStyle()) FOwner->FVirtualCount = 0;
    if (FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), LB_RESETCONTENT, 0, 0);
  }
  Integer IndexOf(const String& S) const override { return TStrings::IndexOf(S); }

  // Sends every kept item to a new window.
  void Restore() {
    HWND h = FOwner->GetHandle();
    if (FOwner->IsVirtualStyle()) {
      SendMessageA(h, LB_SETCOUNT, static_cast<WPARAM>(FOwner->FVirtualCount), 0);
      return;
    }
    for (auto& item : FItems) SendMessageA(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.first.c_str()));
  }

 protected:
  void SetUpdateState(bool Updating) override {
    if (FOwner->HandleAllocated()) SendMessageA(FOwner->GetHandle(), WM_SETREDRAW, Updating ? 0 : 1, 0);
    if (!Updating) FOwner->Invalidate();
  }

 private:
  TCustomListBox* FOwner;
  std::vector<std::pair<String, TObject*>> FItems;
};

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TListBoxStrings>(this)), FCanvas(std::make_unique<TControlCanvas>(this)) {
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks, csOpaque};
  FWidth = 121;
  FHeight = 97;
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
}

TCustomListBox::~TCustomListBox() {
  // The window goes first, so nothing reaches the items while they go.
  DestroyHandle();
}

void TCustomListBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "LISTBOX");
  Params.Style |= WS_HSCROLL | WS_VSCROLL | LBS_NOTIFY;
  switch (FStyle) {
    case lbStandard: Params.Style |= LBS_HASSTRINGS; break;
    case lbOwnerDrawFixed: Params.Style |= LBS_HASSTRINGS | LBS_OWNERDRAWFIXED; break;
    case lbOwnerDrawVariable: Params.Style |= LBS_HASSTRINGS | LBS_OWNERDRAWVARIABLE; break;
    case lbVirtual:
    case lbVirtualOwnerDraw: Params.Style |= LBS_NODATA | LBS_OWNERDRAWFIXED; break;
  }
  if (FMultiSelect) Params.Style |= FExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (!FIntegralHeight) Params.Style |= LBS_NOINTEGRALHEIGHT;
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
  Params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  HWND h = FHandle;
  SetWindowLongPtrA(h, GWLP_ID, nextControlId());
  if (FStyle == lbOwnerDrawFixed || IsVirtualStyle()) SendMessageA(h, LB_SETITEMHEIGHT, 0, FItemHeight);
  FItems->Restore();
  if (FScrollWidth > 0) SendMessageA(h, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(FScrollWidth), 0);
  if (FMultiSelect) {
    for (size_t i = 0; i < FSavedSelection.size(); ++i)
      if (FSavedSelection[i]) SendMessageA(h, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
    if (FSavedItemIndex >= 0) SendMessageA(h, LB_SETCARETINDEX, static_cast<WPARAM>(FSavedItemIndex), 0);
  } else if (FSavedItemIndex >= 0) {
    SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(FSavedItemIndex), 0);
  }
  if (FSavedTopIndex > 0) SendMessageA(h, LB_SETTOPINDEX, static_cast<WPARAM>(FSavedTopIndex), 0);
  FSavedSelection.clear();
}

void TCustomListBox::DestroyWnd() {
  if (FHandle) {
    FSavedItemIndex = GetItemIndex();
    FSavedTopIndex = GetTopIndex();
    FSavedSelection.clear();
    if (FMultiSelect)
      for (Integer i = 0, n = GetCount(); i < n; ++i) FSavedSelection.push_back(GetSelected(i));
  }
  TWinControl::DestroyWnd();
}

TStrings* TCustomListBox::GetItems() const { return FItems.get(); }
void TCustomListBox::SetItems(TStrings* Value) { FItems->Assign(Value); }

Integer TCustomListBox::GetCount() { return FItems->GetCount(); }

void TCustomListBox::SetCount(Integer Value) {
  if (!IsVirtualStyle()) throw EInvalidOperation("Count can only be set on a virtual list box");
  if (Value < 0) Value = 0;
  FVirtualCount = Value;
  if (FHandle) SendMessageA(FHandle, LB_SETCOUNT, static_cast<WPARAM>(Value), 0);
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
  if (FStyle == Value) return;
  bool wasVirtual = IsVirtualStyle();
  FStyle = Value;
  if (wasVirtual != IsVirtualStyle()) {
    FItems->Clear();
    FVirtualCount = 0;
  }
  RecreateWnd();
}

Integer TCustomListBox::GetItemIndex() {
  if (!FHandle) return FSavedItemIndex;
  LRESULT r = SendMessageA(FHandle, FMultiSelect ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0);
  return r == LB_ERR ? -1 : static_cast<Integer>(r);
}

void TCustomListBox::SetItemIndex(Integer Value) {
  if (!FHandle) {
    FSavedItemIndex = Value;
    return;
  }
  if (GetItemIndex() == Value) return;
  if (FMultiSelect)
    SendMessageA(FHandle, LB_SETCARETINDEX, static_cast<WPARAM>(Value), 0);
  else
    SendMessageA(FHandle, LB_SETCURSEL, static_cast<WPARAM>(Value), 0);
}

Integer TCustomListBox::GetTopIndex() {
  if (!FHandle) return FSavedTopIndex;
  return static_cast<Integer>(SendMessageA(FHandle, LB_GETTOPINDEX, 0, 0));
}

void TCustomListBox::SetTopIndex(Integer Value) {
  if (!FHandle) {
    FSavedTopIndex = Value;
    return;
  }
  if (GetTopIndex() != Value) SendMessageA(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(Value), 0);
}

void TCustomListBox::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool Value) {
  if (FExtendedSelect == Value) return;
  FExtendedSelect = Value;
  RecreateWnd();
}

bool TCustomListBox::GetSelected(Integer Index) {
  if (Index < 0 || Index >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  if (!FHandle) {
    if (FMultiSelect) return static_cast<size_t>(Index) < FSavedSelection.size() && FSavedSelection[Index];
    return Index == FSavedItemIndex;
  }
  return SendMessageA(FHandle, LB_GETSEL, static_cast<WPARAM>(Index), 0) > 0;
}

void TCustomListBox::SetSelected(Integer Index, bool Value) {
  if (Index < 0 || Index >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  HandleNeeded();
  if (FMultiSelect) {
    SendMessageA(FHandle, LB_SETSEL, Value ? TRUE : FALSE, Index);
  } else if (Value) {
    SetItemIndex(Index);
  } else if (GetItemIndex() == Index) {
    SetItemIndex(-1);
  }
}

Integer TCustomListBox::GetSelCount() {
  if (!FHandle) return 0;
  if (!FMultiSelect) return GetItemIndex() >= 0 ? 1 : 0;
  return static_cast<Integer>(SendMessageA(FHandle, LB_GETSELCOUNT, 0, 0));
}

void TCustomListBox::ClearSelection() {
  if (!FHandle) return;
  if (FMultiSelect)
    SendMessageA(FHandle, LB_SETSEL, FALSE, -1);
  else
    SetItemIndex(-1);
}

Integer TCustomListBox::GetItemHeight() {
  if (FHandle && FStyle == lbStandard) {
    LRESULT r = SendMessageA(FHandle, LB_GETITEMHEIGHT, 0, 0);
    if (r != LB_ERR) return static_cast<Integer>(r);
  }
  return FItemHeight;
}

void TCustomListBox::SetItemHeight(Integer Value) {
  if (Value <= 0 || FItemHeight == Value) return;
  FItemHeight = Value;
  RecreateWnd();
}

Integer TCustomListBox::GetScrollWidth() {
  if (!FHandle) return FScrollWidth;
  return static_cast<Integer>(SendMessageA(FHandle, LB_GETHORIZONTALEXTENT, 0, 0));
}

void TCustomListBox::SetScrollWidth(Integer Value) {
  if (Value < 0) Value = 0;
  FScrollWidth = Value;
  if (FHandle) SendMessageA(FHandle, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(Value), 0);
}

void TCustomListBox::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TCustomListBox::SetIntegralHeight(bool Value) {
  if (FIntegralHeight == Value) return;
  FIntegralHeight = Value;
  RecreateWnd();
}

TRect TCustomListBox::ItemRect(Integer Index) {
  TRect r;
  if (!FHandle) return r;
  Integer count = GetCount();
  if (Index == 0 || Index < count) {
    SendMessageA(FHandle, LB_GETITEMRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(AsRECT(&r)));
  } else if (Index == count) {
    SendMessageA(FHandle, LB_GETITEMRECT, static_cast<WPARAM>(Index - 1), reinterpret_cast<LPARAM>(AsRECT(&r)));
    Integer h = r.Height();
    r.Top += h;
    r.Bottom += h;
  }
  return r;
}

Integer TCustomListBox::ItemAtPos(const TPoint& Pos, bool Existing) {
  TRect client = GetClientRect();
  if (PtInRect(AsRECT(&client), POINT{Pos.X, Pos.Y})) {
    Integer count = GetCount();
    for (Integer i = GetTopIndex(); i < count; ++i) {
      TRect r = ItemRect(i);
      if (PtInRect(AsRECT(&r), POINT{Pos.X, Pos.Y})) return i;
    }
    if (!Existing) return count;
  }
  return -1;
}

void TCustomListBox::DrawItem(Integer Index, const TRect& Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  if (Index < GetCount()) FCanvas->TextOut(Rect.Left + 2, Rect.Top, FItems->Get(Index));
}

void TCustomListBox::MeasureItem(Integer Index, Integer& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

String TCustomListBox::DoGetData(Integer Index) {
  String s;
  if (OnData) OnData(this, Index, s);
  return s;
}

Integer TCustomListBox::DoFindData(const String& Data) { return OnDataFind ? OnDataFind(this, Data) : -1; }

void TCustomListBox::CNDrawItem(TMessage& Message) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
  TOwnerDrawState state = TOwnerDrawState::FromBits(LOWORD(dis->itemState));
  FCanvas->PaintOn(dis->hDC, GetFont(), GetColor(), [&] {
    TRect r;
    *AsRECT(&r) = dis->rcItem;
    if (static_cast<Integer>(dis->itemID) >= 0 && state.Contains(odSelected)) {
      FCanvas->GetBrush()->SetColor(clHighlight);
      FCanvas->GetFont()->SetColor(clHighlightText);
    }
    if (static_cast<Integer>(dis->itemID) >= 0)
      DrawItem(static_cast<Integer>(dis->itemID), r, state);
    else
      FCanvas->FillRect(r);
    if (state.Contains(odFocused)) DrawFocusRect(dis->hDC, &dis->rcItem);
  });
  Message.Result = 1;
}

void TCustomListBox::CNMeasureItem(TMessage& Message) {
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
  Integer height = FItemHeight;
  if (FStyle == lbOwnerDrawVariable) MeasureItem(static_cast<Integer>(mis->itemID), height);
  mis->itemHeight = static_cast<UINT>(std::max(1, height));
  Message.Result = 1;
}

void TCustomListBox::CNCommand(TMessage& Message) {
  switch (HIWORD(Message.WParam)) {
    case LBN_SELCHANGE: Click(); break;
    default: break;
  }
}

void TCustomListBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CN_DRAWITEM: CNDrawItem(Message); return;
    case CN_MEASUREITEM: CNMeasureItem(Message); return;
    case CN_COMMAND: CNCommand(Message); return;
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLOREDIT: {
      auto dc = reinterpret_cast<HDC>(Message.WParam);
      SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
      SetBkColor(dc, ColorToRGB(GetColor()));
      static thread_local HBRUSH brush = nullptr;
      static thread_local COLORREF brushColor = CLR_INVALID;
      COLORREF c = ColorToRGB(GetColor());
      if (!brush || brushColor != c) {
        if (brush) DeleteObject(brush);
        brush = CreateSolidBrush(c);
        brushColor = c;
      }
      Message.Result = reinterpret_cast<LRESULT>(brush);
      return;
    }
  }
  TWinControl::WndProc(Message);
}

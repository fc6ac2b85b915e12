/*
 * Drives the system combo box from a string list that outlives the window: FItems holds the lines,
 * and ItemsChanged copies them into the window on creation and on later changes. DestroyWnd saves
 * the selected index and the text, and CreateWnd puts them back, so a style change can rebuild the
 * window. The edit child is a window of its own, so FEditHook routes its keys and focus through
 * EditMessage to the combo. Typing and list choices come back as CN_COMMAND notifications, which
 * WndProc turns into Change and Select unless FFilling marks a refill.
 */
#include "ComboBox.h"

#include <algorithm>

#include "Forms.h"

// A drop-down combo's set height includes its list, while GetWindowRect gives the closed part
// only. With 8 rows wanted, 3 items of 13 pixels and a closed height of 21 this sets 21 + 13 * 3 +
// 2 = 62; an empty list still gets one row.
void SetDroppedRows(HWND Combo, Integer Rows, Integer Count) {
  const Integer rows = std::max<Integer>(1, std::min(Rows, Count));
  const Integer item = static_cast<Integer>(SendMessageA(Combo, CB_GETITEMHEIGHT, 0, 0));
  RECT r{};
  GetWindowRect(Combo, &r);
  SetWindowPos(Combo, nullptr, 0, 0, r.right - r.left, (r.bottom - r.top) + item * rows + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TStringList>()),
      FEditHook([this](TMessage& Message) { EditMessage(Message); }) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  FWidth = 145;
  FHeight = 21;
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
  FItems->OnChange = [this](TObject* Sender) { ItemsChanged(Sender); };
}

TCustomComboBox::~TCustomComboBox() { FEditHook.Unhook(); }

TStrings* TCustomComboBox::GetItems() const { return FItems.get(); }

void TCustomComboBox::SetItems(TStrings* Value) { FItems->Assign(Value); }

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomComboBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "COMBOBOX");
  Params.Style |= WS_VSCROLL | CBS_AUTOHSCROLL;
  switch (FStyle) {
    case csDropDown: Params.Style |= CBS_DROPDOWN; break;
    case csSimple: Params.Style |= CBS_SIMPLE; break;
    case csDropDownList: Params.Style |= CBS_DROPDOWNLIST; break;
  }
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomComboBox::CreateWnd() {
  // Copied first, so that nothing done while the window is made and filled can alter the text put
  // back below.
  const String text = FText;
  TWinControl::CreateWnd();
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), 0);
  ItemsChanged(nullptr);
  // An index wins over the text, since selecting an item also fills the edit; the text goes back
  // only when nothing was selected, as after free typing.
  if (FSavedItemIndex >= 0) SendMessageA(FHandle, CB_SETCURSEL, FSavedItemIndex, 0);
  if (FStyle != csDropDownList && FSavedItemIndex < 0) SetWindowTextA(FHandle, text.c_str());
  FEditHandle = FStyle == csDropDownList ? nullptr : FindWindowExA(FHandle, nullptr, "EDIT", nullptr);
  if (FEditHandle) FEditHook.Hook(FEditHandle);
}

void TCustomComboBox::DestroyWnd() {
  if (HandleAllocated()) {
    // Without a selection this is -1, the same value FSavedItemIndex starts with.
    FSavedItemIndex = static_cast<Integer>(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
    FText = GetTextValue();
  }
  // The hook comes off while the edit still exists; destroying the combo takes its edit along.
  FEditHook.Unhook();
  FEditHandle = nullptr;
  TWinControl::DestroyWnd();
}

void TCustomComboBox::ItemsChanged(TObject*) {
  if (!HandleAllocated() || FFilling) return;
  FFilling = true;
  // CB_RESETCONTENT empties the edit as well as the list, so text and index are read first. The
  // selection is kept by position: index 2 stays 2 while more than two items remain. Otherwise the
  // old text goes back, and a list-only combo ends with no selection.
  const String text = FStyle == csDropDownList ? String() : GetTextValue();
  const Integer index = static_cast<Integer>(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
  SendMessageA(FHandle, CB_RESETCONTENT, 0, 0);
  for (Integer i = 0; i < FItems->GetCount(); ++i)
    SendMessageA(FHandle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FItems->Get(i).c_str()));
  if (index >= 0 && index < FItems->GetCount())
    SendMessageA(FHandle, CB_SETCURSEL, index, 0);
  else if (FStyle != csDropDownList)
    SetWindowTextA(FHandle, text.c_str());
  FFilling = false;
}

Integer TCustomComboBox::GetItemIndex() {
  if (!HandleAllocated()) return FSavedItemIndex;
  return static_cast<Integer>(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
}

void TCustomComboBox::SetItemIndex(Integer Value) {
  // Answers for the index while there is no window; CreateWnd applies it later.
  FSavedItemIndex = Value;
  if (HandleAllocated()) SendMessageA(FHandle, CB_SETCURSEL, Value, 0);
}

bool TCustomComboBox::GetDroppedDown() {
  return HandleAllocated() && SendMessageA(FHandle, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool Value) { SendMessageA(GetHandle(), CB_SHOWDROPDOWN, Value, 0); }

Integer TCustomComboBox::GetSelStart() {
  DWORD start = 0;
  SendMessageA(GetHandle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), 0);
  return static_cast<Integer>(start);
}

void TCustomComboBox::SetSelStart(Integer Value) { SendMessageA(GetHandle(), CB_SETEDITSEL, 0, MAKELPARAM(Value, Value)); }

Integer TCustomComboBox::GetSelLength() {
  DWORD start = 0, end = 0;
  SendMessageA(GetHandle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<Integer>(end - start);
}

bool TCustomComboBox::Focused() {
  HWND focus = GetFocus();
  return HandleAllocated() && focus && (focus == FHandle || focus == FEditHandle);
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}
// A handler in OnSelect takes the place of the call to Change, so one list choice does not raise
// both from here.
void TCustomComboBox::Select() {
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}
void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}
void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::CMColorChanged(TMessage& Message) {
  TWinControl::CMColorChanged(Message);
  if (HandleAllocated()) RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TCustomComboBox::EditMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHAR: {
      // The combo's own key events decide what the edit types.
      char ch = static_cast<char>(Message.WParam);
      KeyPress(ch);
      // A handler that sets the character to 0 swallows it, and the edit does not see it.
      if (ch == 0) return;
      // The cast to unsigned char keeps a code above 127, such as 233, from widening as a negative
      // number.
      Message.WParam = static_cast<unsigned char>(ch);
      break;
    }
    case WM_KEYDOWN: {
      Word key = static_cast<Word>(Message.WParam);
      KeyDown(key, KeyDataToShiftState(Message.LParam));
      if (key == 0) return;
      break;
    }
    case WM_SETFOCUS:
      // The edit takes the focus first; then the form records the combo, not the edit, as its
      // focused control.
      Message.Result = FEditHook.CallPrevious(Message);
      if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
      return;
  }
  Message.Result = FEditHook.CallPrevious(Message);
}

void TCustomComboBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
      SetBkColor(dc, ColorToRGB(GetColor()));
      Message.Result = reinterpret_cast<LRESULT>(BackgroundBrush());
      return;
    }
    case CN_COMMAND:
      switch (HIWORD(Message.WParam)) {
        case CBN_EDITCHANGE:
          if (!FFilling) Change();
          return;
        case CBN_SELCHANGE:
          if (!FFilling) {
            // The edit shows the new item only after this notification.
            const Integer index = GetItemIndex();
            if (index >= 0 && FStyle != csDropDownList) SetWindowTextA(FHandle, FItems->Get(index).c_str());
            Select();
          }
          return;
        case CBN_DROPDOWN:
          // Sized at each drop, since the items or the row count may have changed since the last
          // one.
          SetDroppedRows(FHandle, FDropDownCount, FItems->GetCount());
          DropDown();
          return;
        case CBN_CLOSEUP:
          CloseUp();
          return;
      }
      break;
    case WM_SETFOCUS:
      // A drop-down combo hands the focus on to its edit, which reports it.
      if (FEditHandle) {
        // TWinControl's own handling is passed over here; EditMessage tells the form once the edit
        // has the focus.
        DefaultHandler(Message);
        return;
      }
      break;
  }
  TWinControl::WndProc(Message);
}

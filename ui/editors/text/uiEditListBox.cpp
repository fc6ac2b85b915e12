/*
 * Runs a borderless list whose row texts are fetched when a row is measured or drawn, so the
 * stored items can stay empty and serve as a row count. GetItem is the shared source of text:
 * GetItemWidth and DrawItem both go through it. SetItemCount sizes the list to match the lookup. A
 * click and SelectItemIndex both end in NotifySelectionChanged, which raises OnSelectItem, while
 * mouse tracking moves the index without calling it.
 */
#include "uiEditListBox.h"

#include "Application.h"
#include "GraphicsTypes.h"

TuiCustomEditListBox::TuiCustomEditListBox(TComponent* AOwner) : TuiCustomInnerListBox(AOwner) {
  SetBorderStyle(bsNone);
}

void TuiCustomEditListBox::SelectItemIndex(Integer Value) {
  SetItemIndex(Value);
  NotifySelectionChanged();
}

void TuiCustomEditListBox::GetItem(Integer Index, String& Text) {
  // The stored string is only a starting value that the editor may replace through the reference.
  // An index out of range, such as -1, starts as an empty string and is still passed to the
  // editor.
  Text = Index >= 0 && Index < GetItems()->GetCount() ? GetItems()->Get(Index) : String();
  if (FEditor != nullptr) FEditor->GetLookupDisplayText(Index, Text);
}

namespace {

// Measured on a DC of its own: the list's canvas holds the DC of its last
// owner-drawn item, which is gone outside painting.
TSize textExtent(TFont* Font, const String& Text) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  // The previous font goes back before the DC is deleted, because the selected one belongs to the
  // TFont.
  HGDIOBJ old = ::SelectObject(dc, Font->GetHandle());
  SIZE size{0, 0};
  ::GetTextExtentPoint32A(dc, Text.c_str(), static_cast<int>(Text.size()), &size);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return TSize{size.cx, size.cy};
}

}  // namespace

// Index is not used, so rows share one height and GetListHeight can pass -1. With a 16-pixel text
// height, 8 rows make 128.
Integer TuiCustomEditListBox::GetItemHeight(Integer Index) { return textExtent(GetFont(), "Wg").cy; }

Integer TuiCustomEditListBox::GetItemWidth(Integer Index) {
  String text;
  GetItem(Index, text);
  return text.empty() ? 0 : textExtent(GetFont(), text).cx;
}

bool TuiCustomEditListBox::UsesDefaultDrawing() {
  if (FEditor == nullptr) return TuiCustomInnerListBox::UsesDefaultDrawing();
  const TuiTextEditingStyle style = FEditor->GetLookupEditingStyle();
  return style == tesFixedList || style == tesNoEdit;
}

void TuiCustomEditListBox::NotifySelectionChanged() {
  UpdateScrollBars();
  if (OnSelectItem) OnSelectItem(this);
}

void TuiCustomEditListBox::SetItemCount(Integer N) {
  TStrings* items = GetItems();
  if (items->GetCount() == N) return;
  // Rows are added or removed at the end only, so going from 5 to 3 deletes indexes 4 and 3 and
  // leaves the first rows alone.
  items->BeginUpdate();
  while (items->GetCount() < N) items->Add(String());
  while (items->GetCount() > N) items->Delete(items->GetCount() - 1);
  items->EndUpdate();
}

void TuiCustomEditListBox::DrawItem(Integer Index, const TRect& Rect, TOwnerDrawState State) {
  if (DrawItemCustom(Index, Rect, State)) return;
  TCanvas* canvas = GetCanvas();
  canvas->FillRect(Rect);
  if (Index < 0 || Index >= GetItems()->GetCount()) return;
  String text;
  GetItem(Index, text);
  TRect r = Rect;
  if (UseRightToLeftReading())
    r.Right -= 2;
  else
    r.Left += 2;
  const UINT flags = DrawTextBiDiModeFlags(DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  ::SetBkMode(canvas->GetHandle(), TRANSPARENT);
  ::DrawTextA(canvas->GetHandle(), text.c_str(), static_cast<int>(text.size()), AsRECT(&r), flags);
}

void TuiCustomEditListBox::Click() {
  TuiCustomInnerListBox::Click();
  NotifySelectionChanged();
}

void TuiCustomEditListBox::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TuiCustomInnerListBox::MouseMove(Shift, X, Y);
  // While the list holds the mouse capture, as during a press, the native control moves the
  // selection itself.
  if (!TracksMouse || !HandleAllocated() || ::GetCapture() == GetHandle()) return;
  const Integer index = ItemAtPos(TPoint{X, Y}, true);
  if (index >= 0 && index != GetItemIndex()) SetItemIndex(index);
}

bool TuiCustomEditListBox::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TuiCustomInnerListBox::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (!HandleAllocated()) return false;
  // Starting at 1 makes the result false when no line is scrolled; a processed WM_VSCROLL returns
  // 0.
  LRESULT last = 1;
  const Integer lines = Mouse != nullptr ? Mouse->GetWheelScrollLines() : 3;
  for (Integer i = 0; i < lines; ++i)
    last = ::SendMessageA(GetHandle(), WM_VSCROLL, WheelDelta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  return last == 0;
}

void TuiCustomEditListBox::WndProc(TMessage& Message) {
  TuiCustomInnerListBox::WndProc(Message);
  // The selection shows as focused without taking the focus.
  if (Message.Msg == CM_SHOWINGCHANGED && HandleAllocated()) {
    // This goes straight to the default handler, so the native list reacts to it but the control's
    // own focus handling does not run.
    TMessage focus{WM_SETFOCUS, 0, 0, 0};
    TWinControl::DefaultHandler(focus);
  }
}

/*
 * Holds the items that keep an edited text and, for combos, choose it from a dropped-down window.
 * The item stores the committed text and index, while the control of the active link holds the
 * text being typed and a provisional index, which painting and list syncing prefer to the item's
 * own. A string list combo drops down in a fixed order: parent the list box, fill and size it,
 * place and show it, then bring its selection in step with the text. Clicks in the list change
 * only the control's index; releasing the mouse button ends the editing and commits the entry to
 * the item.
 */
#include "gxBarEditItems.h"

#include <algorithm>

#include "gxBarControl.h"
#include "gxBarItemControl.h"
#include "gxBarWinControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarPainterInterface.h"
#include "Colors.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiCanvas.h"
#include "uiStyles.h"
#include "uiWindowUtils.h"

// ---------------------------------------------------------------- edit

TgxCustomBarEdit::TgxCustomBarEdit(TComponent* AOwner) : TgxCustomBarEdit(AOwner, 2) {}

TgxCustomBarEdit::TgxCustomBarEdit(TComponent* AOwner, Integer AStyleCount)
    : TgxBarWindowItem(AOwner, AStyleCount) {
  // The qualified call goes straight to the base setter, past the checks of the override below.
  TgxBarItem::SetWidth(100);
}

// With a null Link, or a link without a bar, the caption test is skipped and the item's own
// enabled state decides.
bool TgxCustomBarEdit::GetEffectiveEnabled(TgxBarItemLink* Link) const {
  if (!GetEnabled()) return false;
  TCustomgxBarControl* bar = Link != nullptr ? Link->BarControl() : nullptr;
  if (bar != nullptr && bar->GetBarKind() == 0 && !GetShowCaption()) return false;
  return true;
}

void TgxCustomBarEdit::SetWidth(Integer Value) {
  if (Value <= 0 || Value == GetWidth()) return;
  TgxBarItem::SetWidth(Value);
}

// Style slot 1 belongs to the text area, the same index that GetStyleEdit and SetStyleEdit use, so
// the three must change together.
void TgxCustomBarEdit::GetEditStyleValues(TBitmap*& Bitmap, TColor& Color, TFont*& Font, TColor& TextColor) const {
  GetSlotStyleValues(1, Bitmap, Color, Font, TextColor);
}

TuiStyle* TgxCustomBarEdit::GetStyleEdit() const { return GetStylesData()->GetStyle(1); }

void TgxCustomBarEdit::SetStyleEdit(TuiStyle* Value) { GetStylesData()->SetStyle(1, Value); }

void TgxBarEdit::SetMaxLength(Integer Value) { FMaxLength = Value <= 0 ? 0 : Value; }

// Goes by the focus, not by the active link: the first link whose window control is focused wins.
// Links without a control, or with one of another kind, fail the cast and are passed over.
TgxBarItemLink* TgxBarEdit::ActiveWinLink() const {
  for (Integer i = 0; i < LinkCount(); ++i)
    if (auto* c = dynamic_cast<TgxBarWinControl*>(Links(i)->GetControl()); c != nullptr && c->GetFocused())
      return Links(i);
  return nullptr;
}

void TgxBarEdit::DrawInterior(TgxBarWinControl* Control, TuiCanvas* Canvas, TgxBarItemLink* Link, const TRect& R) {
  IgxBarPainter* painter = Control->GetPainter();
  if (painter == nullptr) return;
  // The text being edited leads while the control edits.
  const String text = Link == ActiveWinLink() && Control->GetInnerWindow() != nullptr ? Control->GetInnerText()
                                                                                      : GetText();
  painter->DrawWindowItemBackground(Canvas, R, text);
}

// ---------------------------------------------------------------- combo

bool TCustomgxBarCombo::CheckKeyForDropDownWindow(LPARAM Key, TShiftState Shift) {
  // Tab, Enter and Escape stay with the edit by default. The handler gets this answer by reference
  // and can turn it either way.
  bool accept = Key != VK_TAB && Key != VK_RETURN && Key != VK_ESCAPE;
  if (OnCheckKeyForDropDownWindow) OnCheckKeyForDropDownWindow(this, Key, Shift, accept);
  return accept;
}

// Without a handler, or when the handler sets no window, the result is nullptr and DropDown stops
// right after OnDropDown.
HWND TCustomgxBarCombo::GetDropDownWindow() {
  HWND wnd = nullptr;
  if (OnGetDropDownWindow) OnGetDropDownWindow(this, wnd);
  return wnd;
}

void TCustomgxBarCombo::SetShowEditor(bool Value) {
  if (GetShowEditor() == Value) return;
  SetEditorHidden(!Value);
  RepaintLinkControls();
}

// Starts from the active link, unlike ActiveWinLink, which looks for the focus. Callers must
// expect nullptr.
TgxBarWinControl* TCustomgxBarCombo::ActiveControl() const {
  TgxBarItemLink* link = FindActiveLink();
  return link != nullptr ? dynamic_cast<TgxBarWinControl*>(link->GetControl()) : nullptr;
}

bool TCustomgxBarCombo::IsDroppedDown() const {
  TgxBarWinControl* c = ActiveControl();
  return c != nullptr && c->IsDroppedDown();
}

void TCustomgxBarCombo::SetupListBox(TCustomListBox* ListBox) {
  TgxBarWinControl* control = ActiveControl();
  TCustomgxBarControl* bar = control != nullptr ? control->GetParent() : nullptr;
  if (bar == nullptr) return;
  TBitmap* bitmap;
  TColor styleColor, styleText;
  TFont* font;
  GetEditStyleValues(bitmap, styleColor, font, styleText);
  ListBox->GetFont()->Assign(font != nullptr ? font : bar->GetEditFont());
  // The system window colours stand only when the bar has no painter; otherwise they are the
  // starting values handed to it.
  TColor text = clWindowText, back = clWindow;
  if (IgxBarPainter* painter = bar->GetPainter())
    painter->CalcEditColors(bar, GetEnabled(), styleText, styleColor, text, back);
  // Must follow Assign above, which copies the source font's colour as well.
  ListBox->GetFont()->SetColor(text);
  ListBox->SetColor(back);
}

// P is the item's bottom edge, or its right edge with Beside. The window flips to the other side
// only if it does not fit and there is more room there. Say the work area is 0 to 1000 high, the
// item 20, the window 200 and P.Y 900: 1100 exceeds 1000 and 880 above beats 100 below, so Y
// becomes 680 and the window ends at 880, the item's top.
TPoint PlaceDropDownWindow(TPoint P, const TSize& ItemSize, const TSize& Size, const TRect& WorkArea, bool Beside) {
  if (Beside) {
    if (P.X + Size.cx > WorkArea.Right && P.X - ItemSize.cx - WorkArea.Left > WorkArea.Right - P.X)
      P.X = P.X - Size.cx - ItemSize.cx;
    P.Y = std::min(P.Y, WorkArea.Bottom - Size.cy);
  } else {
    P.X = std::min(P.X, WorkArea.Right - Size.cx);
    if (P.Y + Size.cy > WorkArea.Bottom && P.Y - ItemSize.cy - WorkArea.Top > WorkArea.Bottom - P.Y)
      P.Y = P.Y - (ItemSize.cy + Size.cy);
  }
  // Clamped to the left and top last, so an oversized window keeps its top left corner visible: a
  // width of 1200 in an area of 0 to 1000 gives -200 above and 0 here.
  P.X = std::max(P.X, WorkArea.Left);
  P.Y = std::max(P.Y, WorkArea.Top);
  return P;
}

// OnDropDown runs before the window is asked for, so a handler can still fill the list or create
// the window. InitDropDownWindow must come before the window is measured, because it may resize
// it.
void TCustomgxBarCombo::DropDown(Integer X, Integer Y) {
  if (OnDropDown) OnDropDown(this);
  HWND wnd = GetDropDownWindow();
  if (wnd == nullptr) return;
  InitDropDownWindow();
  TgxBarItemLink* link = FindActiveLink();
  const TRect item = link != nullptr ? link->GetItemRect() : TRect{};
  RECT wr;
  ::GetWindowRect(wnd, &wr);
  const TSize size{wr.right - wr.left, wr.bottom - wr.top};
  TCustomgxBarControl* bar = link != nullptr ? link->BarControl() : nullptr;
  const bool beside = bar != nullptr && (bar->GetBarKind() == 2 || bar->IsVertical());
  const TPoint p = PlaceDropDownWindow(TPoint{X, Y}, TSize{item.Width(), item.Height()}, size,
                                       GetMonitorWorkAreaAt(TPoint{X, Y}), beside);
  // Moved first and shown by a second call, so that a hidden window appears at its final place.
  // Neither call activates it, which leaves the focus in the edit; SWP_FRAMECHANGED makes the
  // window work out its frame again.
  SetWindowPos(wnd, nullptr, p.X, p.Y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
  SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0,
               SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  DropDownShown();
}

void TCustomgxBarCombo::CloseUp() {
  if (HWND wnd = GetDropDownWindow()) ShowWindow(wnd, SW_HIDE);
  if (OnCloseUp) OnCloseUp(this);
}

// ---------------------------------------------------------------- combo of a string list

TgxBarCustomCombo::TgxBarCustomCombo(TComponent* AOwner)
    : TCustomgxBarCombo(AOwner), FItems(std::make_unique<TStringList>()) {
  // Owned by the item as a component, so the raw pointer is not deleted here.
  FListBox = new TgxBarDropDownListBox(this, this);
  FItems->OnChange = [this](TObject* Sender) { ItemsChanged(Sender); };
}

// Unhooked first, so that a change raised while the list is torn down cannot call back into a
// half-destroyed item.
TgxBarCustomCombo::~TgxBarCustomCombo() { FItems->OnChange = nullptr; }

// Does not call the inherited method, so OnCheckKeyForDropDownWindow is not raised from here.
bool TgxBarCustomCombo::CheckKeyForDropDownWindow(LPARAM Key, TShiftState Shift) {
  if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt)) return false;
  return Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN;
}

// A window supplied by the handler takes precedence. The own list box counts only while it has a
// parent, which DropDown sets and CloseUp removes; that parent thus marks whether the list is in
// use.
HWND TgxBarCustomCombo::GetDropDownWindow() {
  HWND wnd = TCustomgxBarCombo::GetDropDownWindow();
  if (wnd == nullptr && FListBox->GetParent() != nullptr) wnd = FListBox->GetHandle();
  return wnd;
}

void TgxBarCustomCombo::InitDropDownWindow() {
  SetupListBox(FListBox);
  // Rows and entry widths are measured on this canvas, so it needs the list's font before the loop
  // and before GetDropDownWidth.
  FListBox->GetCanvas()->GetFont()->Assign(FListBox->GetFont());
  FListBox->GetItems()->Assign(FItems.get());
  // Every row gets its height, but only the first FDropDownCount rows add to the window's. With 12
  // entries of 16 pixels and a count of 8, that is 4 + 8 * 16 = 132.
  Integer height = 4;
  const Integer rows = std::min(FItems->GetCount(), FDropDownCount);
  for (Integer i = 0; i < FItems->GetCount(); ++i) {
    Integer h = 0;
    MeasureItem(i, h);
    // The list no longer has a parent to ask for its rows' heights.
    SendMessageA(FListBox->GetHandle(), LB_SETITEMHEIGHT, static_cast<WPARAM>(i), h);
    if (i < rows) height += h;
  }
  SetWindowPos(FListBox->GetHandle(), nullptr, 0, 0, GetDropDownWidth(), height,
               SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}

// A set FDropDownWidth is the inner width; 4 and the scroll bar are added to it. Otherwise the
// window is as wide as the edit box or its widest entry. For an edit of 120 and a scroll bar of
// 17, w starts at 99; with narrower entries the result is 99 + 4 + 17 = 120, flush with the edit.
Integer TgxBarCustomCombo::GetDropDownWidth() {
  const bool scrolls = FItems->GetCount() > FDropDownCount;
  const Integer bar = scrolls ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  Integer w;
  if (FDropDownWidth > 0) {
    w = FDropDownWidth;
  } else {
    TRect edit{};
    if (auto* c = dynamic_cast<IgxBarEditAreaControl*>(ActiveControl())) c->GetEditRect(edit);
    w = edit.Width() - 4 - bar;
    for (Integer i = 0; i < FItems->GetCount(); ++i) {
      Integer iw = 0;
      GetItemWidth(i, iw);
      w = std::max(w, iw);
    }
  }
  return w + 4 + bar;
}

// While DrawInterior runs, its canvas is returned, so the same DrawItem paints in the bar as well
// as in the list. At other times a wrapper of the list's canvas is made on first use and kept.
TuiCanvas* TgxBarCustomCombo::GetCanvas() {
  if (FDrawCanvas != nullptr) return FDrawCanvas;
  if (FListCanvas == nullptr) FListCanvas = std::make_unique<TuiCanvas>(FListBox->GetCanvas());
  return FListCanvas.get();
}

void TgxBarCustomCombo::MeasureItem(Integer Index, Integer& Height) {
  // The sample has both a capital and a descender, so a row fits either. OnMeasureItem receives
  // this height and may change it for each entry.
  Height = FItemHeight > 0 ? FItemHeight : GetCanvas()->MeasureTextHeight("Qq");
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

void TgxBarCustomCombo::GetItemWidth(Integer Index, Integer& Width) {
  Width = GetCanvas()->MeasureTextWidth(FItems->Get(Index)) + 2;
}

// An index outside the list, such as -1 for a text that is no entry, draws the text being typed,
// or the item's text when there is no edit window. OnDrawItem replaces the text drawing, but the
// focus rectangle is still added afterwards.
void TgxBarCustomCombo::DrawItem(IgxBarPainter* Painter, Integer Index, TOwnerDrawState State, const TRect& R) {
  TuiCanvas* canvas = GetCanvas();
  if (OnDrawItem) {
    OnDrawItem(this, Index, R, State);
  } else if (Painter != nullptr) {
    String text;
    if (Index >= 0 && Index < FItems->GetCount())
      text = FItems->Get(Index);
    else if (TgxBarWinControl* c = ActiveControl(); c != nullptr && c->GetInnerWindow() != nullptr)
      text = c->GetInnerText();
    else
      text = GetText();
    Painter->DrawEditText(canvas, R, text);
  }
  if (State.Contains(odFocused)) DrawFocusRect(canvas->GetDeviceContext(), AsRECT(&R));
}

void TgxBarCustomCombo::DrawInterior(TgxBarWinControl* Control, TuiCanvas* Canvas, TgxBarItemLink* Link,
                                     const TRect& R) {
  FDrawCanvas = Canvas;
  // Resets on every way out, also when a drawing handler throws; a pointer left behind would send
  // later measuring to the wrong canvas.
  TScopeExit reset([this] { FDrawCanvas = nullptr; });
  Integer index = FItemIndex;
  // The focused control shows the entry being browsed, while the other links keep showing the
  // committed one.
  if (Link == ActiveWinLink())
    if (auto* c = dynamic_cast<IgxBarComboListControl*>(Control)) index = c->GetLocalItemIndex();
  DrawItem(Control->GetPainter(), index, TOwnerDrawState{}, R);
}

void TgxBarCustomCombo::DropDown(Integer X, Integer Y) {
  TgxBarWinControl* control = ActiveControl();
  // Needed before the inherited call, since GetDropDownWindow offers the list box only once it has
  // a parent.
  if (control != nullptr) FListBox->SetParent(control->GetParent());
  TCustomgxBarCombo::DropDown(X, Y);
  // Comes last because InitDropDownWindow refills the list box, and a selection made earlier would
  // be lost.
  SyncListWithText();
}

// If the mouse button is still held from opening the list, the list takes the capture so that the
// drag can go on into it. The pending flag lasts until the pointer enters the client area, the
// button is released or the capture is lost.
void TgxBarCustomCombo::DropDownShown() {
  const bool pressed = (GetKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000) != 0;
  if (pressed) SetCapture(FListBox->GetHandle());
  FListBox->SetPressPending(pressed);
}

void TgxBarCustomCombo::CloseUp() {
  // The inherited call must run first: once the parent is gone, GetDropDownWindow no longer
  // returns the list box and nothing would be hidden.
  TCustomgxBarCombo::CloseUp();
  FListBox->SetParent(nullptr);
}

void TgxBarCustomCombo::CurChange() {
  TCustomgxBarCombo::CurChange();
  SyncListWithText();
}

// Ties go to the earlier entry, as only a longer match replaces the best one. With Apple, Apricot
// and Banana, "apr" returns 1 at once, while "apx" shares two letters with both of the first two
// and returns 0.
Integer TgxBarCustomCombo::FindEntry(const String& Text) const {
  if (Text.empty()) return -1;
  const String text = AnsiUpperCase(Text);
  Integer best = -1;
  size_t bestLength = 0;
  for (Integer i = 0; i < FItems->GetCount(); ++i) {
    const String entry = AnsiUpperCase(FItems->Get(i));
    size_t n = 0;
    while (n < text.size() && n < entry.size() && entry[n] == text[n]) ++n;
    if (n == text.size()) return i;
    if (n > bestLength) {
      best = i;
      bestLength = n;
    }
  }
  return best;
}

void TgxBarCustomCombo::SyncListWithText() {
  TgxBarWinControl* control = ActiveControl();
  auto* list = dynamic_cast<IgxBarComboListControl*>(control);
  if (list == nullptr) return;
  const String text = control->GetInnerWindow() != nullptr ? control->GetInnerText() : GetText();
  Integer index = list->GetLocalItemIndex();
  // An index whose entry equals the text exactly is kept, so among duplicate entries the browsed
  // one is not swapped for the first.
  if (index < 0 || index >= FItems->GetCount() || FItems->Get(index) != text) index = FindEntry(text);
  // Only the index: reloading the entry would overwrite what is being typed.
  list->StoreLocalItemIndex(index);
  if (!IsDroppedDown() || !FListBox->HandleAllocated()) return;
  // Only a whole match, ignoring case, is selected. For a partial one such as "ap" the selection
  // is cleared and the nearest entry scrolled to the top, where KeyDown picks it up.
  if (index >= 0 && index < FItems->GetCount() && AnsiCompareText(FItems->Get(index), text) == 0) {
    FListBox->SetItemIndex(index);
  } else {
    FListBox->SetItemIndex(-1);
    FListBox->SetTopIndex(index);
  }
}

void TgxBarCustomCombo::SetItemIndex(Integer Value) {
  if (Value == FItemIndex) return;
  FItemIndex = Value < 0 || Value >= FItems->GetCount() ? -1 : Value;
  const String text = FItemIndex >= 0 ? FItems->Get(FItemIndex) : String();
  // A different text goes through SetText, which keeps the index just set because its entry
  // matches. When the text is the same, as with two equal entries, the repaint and the change
  // notice have to be made here.
  if (text != GetText()) {
    SetText(text);
  } else {
    RepaintLinkControls();
    Change();
    RepaintLinkControls();
  }
}

// The index is searched anew only if its entry differs from Value. In a list A, B, A,
// SetItemIndex(2) therefore keeps 2, whereas setting the text "A" while index 1 is current finds
// 0. A text outside the list gives -1 and is still stored.
void TgxBarCustomCombo::SetText(const String& Value) {
  if (FItemIndex == -1 || FItemIndex >= FItems->GetCount() || FItems->Get(FItemIndex) != Value)
    FItemIndex = FItems->IndexOf(Value);
  TCustomgxBarCombo::SetText(Value);
}

// Shrinking the list below the index resets it, which also clears the text: with index 4, going
// from 5 entries to 4 is enough.
void TgxBarCustomCombo::ItemsChanged(TObject*) {
  if (FItemIndex >= FItems->GetCount())
    SetItemIndex(-1);
  else
    RepaintLinkControls();
}

void TgxBarCustomCombo::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  FItems->SetSorted(Value);
  // Sorting moves entries, so the index is looked up again by text. A free text that had index -1
  // survives, since SetItemIndex returns at once for an unchanged value.
  SetItemIndex(FItems->IndexOf(GetText()));
}

// ---------------------------------------------------------------- drop-down list box

TgxBarDropDownListBox::TgxBarDropDownListBox(TComponent* AOwner, TgxBarCustomCombo* ACombo)
    : TCustomListBox(AOwner), FCombo(ACombo) {
  SetVisible(false);
  SetBorderStyle(bsNone);
  // The variable style lets each row have its own height, which InitDropDownWindow and
  // OnMeasureItem rely on.
  SetStyle(lbOwnerDrawVariable);
  OnDrawItem = [this](TWinControl*, Integer Index, TRect R, TOwnerDrawState State) {
    TgxBarItemControl* control = ComboControl();
    FCombo->DrawItem(control != nullptr ? control->GetPainter() : nullptr, Index, State, R);
  };
  OnMeasureItem = [this](TWinControl*, Integer Index, Integer& Height) { FCombo->MeasureItem(Index, Height); };
}

// Returns nullptr without an active link, or when its control keeps no list index; the painting
// code then falls back to a plain frame.
TgxBarItemControl* TgxBarDropDownListBox::ComboControl() const {
  TgxBarItemLink* link = FCombo->FindActiveLink();
  TgxBarItemControl* control = link != nullptr ? link->GetControl() : nullptr;
  return dynamic_cast<IgxBarComboListControl*>(control) != nullptr ? control : nullptr;
}

void TgxBarDropDownListBox::CreateParams(TCreateParams& Params) {
  TCustomListBox::CreateParams(Params);
  Params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  Params.WindowClass.style |= CS_SAVEBITS;
}

// The base creates the window under the bar set as its parent; handing it to the desktop
// afterwards lets the list reach beyond the bar's edges.
void TgxBarDropDownListBox::CreateWnd() {
  TCustomListBox::CreateWnd();
  ::SetParent(GetHandle(), nullptr);
  // A window made as a child keeps no topmost style of its own.
  SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Drawn as focused while the focus stays in the combo's edit.
  CallWindowProcA(FDefWndProc, GetHandle(), WM_SETFOCUS, 0, 0);
}

// Loads the entry into the control's edit but leaves the item's ItemIndex alone; the commit
// happens in LButtonUpMessage.
void TgxBarDropDownListBox::Click() {
  TCustomListBox::Click();
  const Integer index = GetItemIndex();
  if (index < 0) return;
  if (auto* control = dynamic_cast<IgxBarComboListControl*>(ComboControl())) control->SetLocalItemIndex(index);
}

void TgxBarDropDownListBox::KeyDown(Word& Key, TShiftState Shift) {
  // With nothing selected, keys start from the top row, which is where SyncListWithText scrolled
  // the nearest match.
  if (GetItemIndex() < 0 && GetCount() > 0) SetItemIndex(GetTopIndex());
  TCustomListBox::KeyDown(Key, Shift);
}

// Cuts the frame off each side of the window rectangle. LParam can be read as a RECT in both forms
// of the message, because NCCALCSIZE_PARAMS begins with one. The width must agree with the one
// NCPaint uses.
void TgxBarDropDownListBox::NCCalcSize(TMessage& Message) {
  TgxBarItemControl* control = ComboControl();
  const Integer w = control != nullptr && control->GetPainter() != nullptr ? control->GetPainter()->GetComboListFrameWidth() : 2;
  auto* r = reinterpret_cast<RECT*>(Message.LParam);
  InflateRect(r, -w, -w);
  Message.Result = 0;
}

void TgxBarDropDownListBox::NCPaint() {
  TgxBarItemControl* control = ComboControl();
  IgxBarPainter* painter = control != nullptr ? control->GetPainter() : nullptr;
  HDC dc = GetWindowDC(GetHandle());
  RECT wr;
  ::GetWindowRect(GetHandle(), &wr);
  const TRect r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  const Integer w = painter != nullptr ? painter->GetComboListFrameWidth() : 2;
  // Takes the inside out of the clip region, so drawing the frame cannot paint over the rows.
  ExcludeClipRect(dc, r.Left + w, r.Top + w, r.Right - w, r.Bottom - w);
  if (painter != nullptr) {
    painter->DrawComboListFrame(dc, GetColor(), r);
  } else {
    RECT e{r.Left, r.Top, r.Right, r.Bottom};
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
  }
  ReleaseDC(GetHandle(), dc);
}

void TgxBarDropDownListBox::MouseMoveMessage(TMessage& Message) {
  // The casts keep the sign: under capture the pointer can be left of or above the list, where a
  // low word of 0xFFFF means -1, not 65535.
  const POINT p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
  RECT client;
  ::GetClientRect(GetHandle(), &client);
  if (GetCapture() == GetHandle() && FPressPending && PtInRect(&client, p)) {
    // The drag from the combo becomes a press in the list.
    FPressPending = false;
    CallWindowProcA(FDefWndProc, GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, Message.LParam);
  }
  // The selection follows the pointer without a click; a position on no row gives a negative index
  // and leaves the selection as it is.
  const Integer index = ItemAtPos(TPoint{p.x, p.y}, true);
  if (index >= 0 && index != GetItemIndex()) SetItemIndex(index);
  TCustomListBox::WndProc(Message);
}

void TgxBarDropDownListBox::LButtonUpMessage(TMessage& Message) {
  // The button was released before the drag reached the list, so nothing is chosen and the list
  // stays open.
  if (FPressPending) {
    FPressPending = false;
    ReleaseCapture();
    return;
  }
  // The index and the combo are copied to locals so that the commit at the end needs no member of
  // the list box after the bar has handled the loss of focus.
  const Integer index = GetItemIndex();
  TCustomListBox::WndProc(Message);
  TgxBarItemLink* link = FCombo->FindActiveLink();
  TgxBarCustomCombo* combo = FCombo;
  if (link != nullptr) {
    TgxBarItemLink* source = link->MergeSourceLink();
    source->MakeRecentlyUsed(true);
    TCustomgxBarControl* bar = link->GetControl() != nullptr ? link->GetControl()->GetParent() : nullptr;
    if (bar != nullptr) bar->HandleKillFocus();
  }
  // Committed after the editing has ended, so the chosen entry is the last value written here.
  if (index >= 0) combo->SetItemIndex(index);
}

void TgxBarDropDownListBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      NCCalcSize(Message);
      return;
    case WM_NCPAINT:
      NCPaint();
      Message.Result = 0;
      return;
    case WM_ERASEBKGND:
      // Reports the background as erased without painting it, which avoids flicker before the rows
      // are drawn.
      Message.Result = 1;
      return;
    case WM_CAPTURECHANGED:
      TCustomListBox::WndProc(Message);
      // Once the capture is gone, the drag from the combo can no longer turn into a press in the
      // list.
      FPressPending = false;
      return;
    case WM_MOUSEMOVE:
      MouseMoveMessage(Message);
      return;
    case WM_LBUTTONUP:
      LButtonUpMessage(Message);
      return;
  }
  TCustomListBox::WndProc(Message);
}

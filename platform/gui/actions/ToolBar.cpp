/*
 * Puts TToolButton components into a system tool bar window and routes its messages back to them.
 * The bar's button list is the master copy: a change that can alter layout goes through
 * RebuildButtons, which empties the window, adds the buttons again, breaks them into rows and fits
 * the height. State and image changes go to the existing window button instead. The command number
 * given in AddButton links a component to its window button, and clicks come back by that number
 * to Click and so to OnClick, which an attached action fills.
 */
#include "ToolBar.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/rtl/ScopeExit.h"

// ---------------------------------------------------------------- button

TToolButton::TToolButton(TComponent* AOwner) : TComponent(AOwner) {}

TToolButton::~TToolButton() {
  // The action holds a callback that captures this button, so it is unlinked before the button
  // goes; leaving the bar then takes the pointer out of its list.
  SetAction(nullptr);
  if (FToolBar) FToolBar->RemoveButton(this);
}

// Detaches the old action fully before attaching the new one. Attaching replaces OnClick and
// detaching clears it, so a handler set by the program does not survive a change of action.
void TToolButton::SetAction(TAction* Value) {
  if (FAction == Value) return;
  if (FAction) {
    FAction->Unlink(this);
    FAction->RemoveFreeNotification(this);
    OnClick = nullptr;
  }
  FAction = Value;
  if (!Value) return;
  Value->FreeNotification(this);
  auto follow = [this](TAction* Action) {
    SetCaption(Action->GetCaption());
    SetHint(Action->GetHint());
    SetEnabled(Action->GetEnabled());
    SetImageIndex(Action->GetImageIndex());
  };
  // Copies the action's present state at once; the same function is then registered to run for
  // later changes.
  follow(Value);
  Value->AddClient(this, follow);
  OnClick = [Value](TObject*) { Value->Execute(); };
}

void TToolButton::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The action is being destroyed, so it is forgotten without Unlink. OnClick has to go too,
  // because its lambda holds the bare action pointer. Caption, hint and image keep their last
  // values.
  if (Operation == opRemove && AComponent == FAction) {
    FAction = nullptr;
    OnClick = nullptr;
  }
}

// RemoveButton clears FToolBar and AddButton sets it, so a button is in one bar's list at a time.
// The early return keeps it from being listed twice.
void TToolButton::SetToolBar(TToolBar* Bar) {
  if (FToolBar == Bar) return;
  if (FToolBar) FToolBar->RemoveButton(this);
  if (Bar) Bar->AddButton(this);
}

void TToolButton::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  if (FToolBar) FToolBar->UpdateButtonText(this);
}

void TToolButton::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  if (FToolBar && FToolBar->HandleAllocated()) {
    TBBUTTONINFOA info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_IMAGE;
    // A negative index means no picture, which the control expects as I_IMAGENONE.
    info.iImage = Value < 0 ? I_IMAGENONE : Value;
    SendMessageA(FToolBar->GetHandle(), TB_SETBUTTONINFOA, FCommand, reinterpret_cast<LPARAM>(&info));
  }
}

void TToolButton::SetStyle(TToolButtonStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  if (FToolBar) FToolBar->RebuildButtons();
}

// The control toggles a check button itself when the user clicks it, so the window's answer
// outranks FDown while a window exists.
bool TToolButton::GetDown() const {
  if (FToolBar && FToolBar->HandleAllocated())
    return SendMessageA(FToolBar->FHandle, TB_ISBUTTONCHECKED, FCommand, 0) != 0;
  return FDown;
}

void TToolButton::SetDown(bool Value) {
  FDown = Value;
  if (FToolBar) FToolBar->UpdateButtonState(this);
}

void TToolButton::SetEnabled(bool Value) {
  FEnabled = Value;
  if (FToolBar) FToolBar->UpdateButtonState(this);
}

TRect TToolButton::GetBoundsRect() const {
  if (!FToolBar || !FToolBar->HandleAllocated()) return TRect{};
  // TB_GETITEMRECT wants a position, not a command number, so the number is translated first; it
  // is negative when the window has no such button.
  const LRESULT index = SendMessageA(FToolBar->FHandle, TB_COMMANDTOINDEX, FCommand, 0);
  RECT r{};
  if (index < 0 || !SendMessageA(FToolBar->FHandle, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)))
    return TRect{};
  return TRect{r.left, r.top, r.right, r.bottom};
}

void TToolButton::Click() {
  if (OnClick) OnClick(this);
}

// ---------------------------------------------------------------- bar

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {
  FControlStyle = {csClickEvents, csSetCaption, csDoubleClicks, csAcceptsControls};
  FWidth = 150;
  FHeight = 29;
  FAlign = alTop;
  FParentColor = true;
}

TToolBar::~TToolBar() {
  // Buttons are not owned here. Clearing their back pointers keeps a button that outlives the bar
  // from calling RemoveButton on a destroyed object.
  for (TToolButton* b : FButtons) b->FToolBar = nullptr;
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // Goes through SetImages so that the window is also rebuilt without the list that is being
  // destroyed.
  if (Operation == opRemove && AComponent == FImages) SetImages(nullptr);
}

void TToolBar::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, TOOLBARCLASSNAMEA);
  // These styles stop the common control from placing and sizing itself, which would compete with
  // the bounds set through SetBounds.
  Params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | CCS_TOP;
  if (FFlat) Params.Style |= TBSTYLE_FLAT | TBSTYLE_TRANSPARENT;
  // Wrapping is the bar's own (RebuildButtons).
  if (FList) Params.Style |= TBSTYLE_LIST;
}

void TToolBar::CreateWnd() {
  TWinControl::CreateWnd();
  // The control must know the TBBUTTON size before any button is added, so this comes ahead of
  // RebuildButtons. That call also shows buttons that joined the bar before it had a window.
  SendMessageA(FHandle, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(FHandle, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), 0);
  RebuildButtons();
}

void TToolBar::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages) FImages->FreeNotification(this);
  RebuildButtons();
}

void TToolBar::SetShowCaptions(bool Value) {
  if (FShowCaptions == Value) return;
  FShowCaptions = Value;
  RebuildButtons();
}

void TToolBar::SetWrapable(bool Value) {
  if (FWrapable == Value) return;
  FWrapable = Value;
  RebuildButtons();
}

void TToolBar::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  // CreateParams turns the flag into a window style, so an existing window is made anew; without
  // one, the flag waits for creation.
  if (HandleAllocated()) RecreateWnd();
}

void TToolBar::SetList(bool Value) {
  if (FList == Value) return;
  FList = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TToolBar::SetButtonMaxWidth(Integer Value) {
  if (FButtonMaxWidth == Value) return;
  FButtonMaxWidth = Value;
  RebuildButtons();
}

Integer TToolBar::GetRowCount() {
  return HandleAllocated() ? static_cast<Integer>(SendMessageA(FHandle, TB_GETROWS, 0, 0)) : 0;
}

void TToolBar::AddButton(TToolButton* Button) {
  Button->FToolBar = this;
  // A fresh number is taken on each call, so a button that moves to another bar or returns to this
  // one gets a new command.
  Button->FCommand = FNextCommand++;
  FButtons.push_back(Button);
  RebuildButtons();
}

void TToolBar::RemoveButton(TToolButton* Button) {
  FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), Button), FButtons.end());
  Button->FToolBar = nullptr;
  RebuildButtons();
}

// Reads back check states, empties the window, sets image and width limits, and adds the buttons
// again. Does nothing without a window; CreateWnd calls it once there is one.
void TToolBar::RebuildButtons() {
  if (!HandleAllocated()) return;
  // Check marks set by clicks exist only in the window and would be lost with the deletion below.
  // A button just added is not in the window yet, so its own FDown stands.
  for (TToolButton* b : FButtons)
    if (SendMessageA(FHandle, TB_COMMANDTOINDEX, b->FCommand, 0) >= 0) b->FDown = b->GetDown();
  while (SendMessageA(FHandle, TB_BUTTONCOUNT, 0, 0) > 0) SendMessageA(FHandle, TB_DELETEBUTTON, 0, 0);
  SendMessageA(FHandle, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages ? FImages->GetHandle() : nullptr));
  // Without pictures, a zero bitmap size keeps the control from reserving room for them.
  if (!FImages) SendMessageA(FHandle, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
  SendMessageA(FHandle, TB_SETBUTTONWIDTH, 0, MAKELPARAM(0, FButtonMaxWidth > 0 ? FButtonMaxWidth : 0x7FFF));
  // No breaks are passed, so this first pass yields the natural widths on a single row.
  AddButtons({});
  // The bar wraps its buttons itself: the common bar's wrapping lets a button
  // reach past the edge as long as its picture shows. Measured on one row, a
  // button that would pass the right edge starts a new row.
  if (FWrapable) {
    RECT client{};
    ::GetClientRect(FHandle, &client);
    std::vector<bool> wrapAfter(FButtons.size(), false);
    Integer x = 0;
    bool any = false;
    for (size_t i = 0; i < FButtons.size(); ++i) {
      RECT r{};
      if (!SendMessageA(FHandle, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r))) continue;
      const Integer width = r.right - r.left;
      // With a client width of 100 and three buttons of 40, x reaches 80 and 80 + 40 exceeds 100,
      // so the break goes after the second button and the third starts a row. The x > 0 test lets
      // a button wider than the bar stand alone in a row and keeps i - 1 from going below zero.
      if (x > 0 && x + width > client.right) {
        wrapAfter[i - 1] = any = true;
        x = 0;
      }
      x += width;
    }
    if (any) {
      while (SendMessageA(FHandle, TB_BUTTONCOUNT, 0, 0) > 0) SendMessageA(FHandle, TB_DELETEBUTTON, 0, 0);
      AddButtons(wrapAfter);
    }
  }
  SendMessageA(FHandle, TB_AUTOSIZE, 0, 0);
  FFittedWidth = -1;
  FitHeightToRows();
  Invalidate();
}

void TToolBar::AddButtons(const std::vector<bool>& WrapAfter) {
  for (size_t i = 0; i < FButtons.size(); ++i) {
    TToolButton* b = FButtons[i];
    TBBUTTON tb{};
    tb.idCommand = b->FCommand;
    // Without an image list, a button's index is ignored.
    tb.iBitmap = b->FImageIndex < 0 || !FImages ? I_IMAGENONE : b->FImageIndex;
    tb.fsState = static_cast<BYTE>((b->FEnabled ? TBSTATE_ENABLED : 0) | (b->FDown ? TBSTATE_CHECKED : 0) |
                                   (i < WrapAfter.size() && WrapAfter[i] ? TBSTATE_WRAP : 0));
    switch (b->FStyle) {
      case tbsButton: tb.fsStyle = BTNS_BUTTON; break;
      case tbsCheck: tb.fsStyle = BTNS_CHECK; break;
      case tbsDropDown: tb.fsStyle = BTNS_DROPDOWN; break;
      case tbsSeparator:
      case tbsDivider: tb.fsStyle = BTNS_SEP; break;
    }
    // Relies on the order of TToolButtonStyle: the separator styles come last and get no caption.
    // -1 stands for no string.
    tb.iString = FShowCaptions && b->FStyle < tbsSeparator ? reinterpret_cast<INT_PTR>(b->FCaption.c_str()) : -1;
    SendMessageA(FHandle, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&tb));
  }
  SendMessageA(FHandle, TB_AUTOSIZE, 0, 0);
}

void TToolBar::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // A height the program asks for (an alignment pass keeps the current one) is the least the bar keeps.
  if (!FFitting && (FGivenHeight < 0 || AHeight != FHeight)) FGivenHeight = AHeight;
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TToolBar::Resize() {
  TWinControl::Resize();
  // The rows follow the width.
  if (FWrapable && !FFitting && HandleAllocated() && GetWidth() != FFittedWidth) RebuildButtons();
}

// Sets the height to the lowest button edge plus frame and 2 pixels, but not below the given
// height. With 29 given and no frame, a bottom of 50 makes 52, and a bottom of 24 returns to 29.
void TToolBar::FitHeightToRows() {
  if (!HandleAllocated() || !FWrapable || FFitting) return;
  FFittedWidth = GetWidth();
  Integer bottom = 0;
  const LRESULT count = SendMessageA(FHandle, TB_BUTTONCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    RECT r{};
    if (SendMessageA(FHandle, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r))) bottom = std::max<Integer>(bottom, r.bottom);
  }
  const Integer frame = GetHeight() - GetClientHeight();
  const Integer wanted = std::max<Integer>(FGivenHeight < 0 ? GetHeight() : FGivenHeight, bottom + frame + 2);
  if (wanted == GetHeight()) return;
  // SetBounds can lead back into Resize; the flag stops that from starting another rebuild and
  // stops SetBounds from taking the fitted height as a given one. The scope guard resets it even
  // when an exception passes.
  FFitting = true;
  TScopeExit done([this] { FFitting = false; });
  SetBounds(GetLeft(), GetTop(), GetWidth(), wanted);
}

TToolButton* TToolBar::ButtonAt(const TPoint& P) {
  if (!HandleAllocated()) return nullptr;
  POINT p{P.X, P.Y};
  // Over a button the answer is its index; negative elsewhere and over separators.
  const LRESULT index = SendMessageA(FHandle, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p));
  if (index < 0 || index >= static_cast<LRESULT>(FButtons.size())) return nullptr;
  TBBUTTON tb{};
  if (!SendMessageA(FHandle, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&tb))) return nullptr;
  // The button is found by its command number, the link shared by window and list.
  for (TToolButton* b : FButtons)
    if (b->FCommand == tb.idCommand) return b;
  return nullptr;
}

String TToolBar::GetHintAt(const TPoint& ClientPos, TRect& Part) {
  TToolButton* button = ButtonAt(ClientPos);
  // A button without a hint falls through to the bar's hint, with the whole client area as its
  // rectangle.
  if (button && !button->GetHint().empty()) {
    Part = button->GetBoundsRect();
    return button->GetHint();
  }
  Part = GetClientRect();
  return GetHint();
}

void TToolBar::UpdateButtonState(TToolButton* Button) {
  if (!HandleAllocated()) return;
  SendMessageA(FHandle, TB_CHECKBUTTON, Button->FCommand, MAKELPARAM(Button->FDown, 0));
  SendMessageA(FHandle, TB_ENABLEBUTTON, Button->FCommand, MAKELPARAM(Button->FEnabled, 0));
}

void TToolBar::UpdateButtonText(TToolButton*) {
  if (!HandleAllocated() || !FShowCaptions) return;
  // Measured again: a longer caption (a translation) would be cut, and the rows may change.
  RebuildButtons();
}

void TToolBar::CNNotify(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  if (hdr->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
    auto* cd = reinterpret_cast<NMTBCUSTOMDRAW*>(Message.LParam);
    Message.Result = CDRF_DODEFAULT;
    // The handler runs once, before the control paints. If it sets defaultDraw to false, the
    // control skips its own drawing, buttons included.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT && OnCustomDraw) {
      bool defaultDraw = true;
      RECT client{};
      ::GetClientRect(FHandle, &client);
      FCanvas->PaintOn(cd->nmcd.hdc, GetFont(), GetColor(), [&] {
        OnCustomDraw(this, TRect{client.left, client.top, client.right, client.bottom}, defaultDraw);
      });
      Message.Result = defaultDraw ? CDRF_DODEFAULT : CDRF_SKIPDEFAULT;
    }
    return;
  }
  // The arrow part of a drop-down button reports here, while its face sends an ordinary command;
  // both end in Click.
  if (hdr->code == static_cast<UINT>(TBN_DROPDOWN)) {
    auto* tb = reinterpret_cast<NMTOOLBARA*>(Message.LParam);
    for (TToolButton* b : FButtons)
      if (b->FCommand == tb->iItem) b->Click();
    Message.Result = TBDDRET_DEFAULT;
    return;
  }
  DefaultHandler(Message);
}

void TToolBar::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CN_NOTIFY: CNNotify(Message); return;
    case CN_COMMAND:
      for (TToolButton* b : std::vector<TToolButton*>(FButtons))
        if (b->FCommand == LOWORD(Message.WParam)) {
          // The handler may add, remove or destroy buttons, so the loop walks a copy of the list
          // and leaves without touching b again.
          b->Click();
          break;
        }
      Message.Result = 0;
      return;
    case WM_ERASEBKGND:
      {
        // The bar's colour first; a custom-draw handler may paint over it.
        RECT r{};
        ::GetClientRect(FHandle, &r);
        HBRUSH brush = CreateSolidBrush(ColorToRGB(GetColor()));
        FillRect(reinterpret_cast<HDC>(Message.WParam), &r, brush);
        DeleteObject(brush);
      }
      // Nonzero tells the system that the background is already erased.
      Message.Result = 1;
      return;
  }
  TWinControl::WndProc(Message);
}

#pragma once
// What the native shell tree and list inside a shell view's container have in
// common: the container sees their clicks, mouse (in its own coordinates),
// drags, wheel, keys, pop-up menu and focus question. Tab never reaches the
// native control, and Enter stops at the container.
#include <windows.h>

#include "platform/rtl/ScopeExit.h"
#include "uiContainer.h"
#include "uiContainerRoutines.h"
#include "uiShellTypes.h"

template <typename TBase>
class TuiShellInnerControl : public TBase, public IuiContainerInnerControl {
 public:
  using TBase::TBase;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IuiContainerInnerControl>(this, IID, Obj);
  }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  TWinControl* GetInnerWindowControl() override { return this; }

  void Click() override {
    TBase::Click();
    if (TuiContainer* c = ForwardTarget()) c->Click();
  }
  void DblClick() override {
    TBase::DblClick();
    if (TuiContainer* c = ForwardTarget()) c->DblClick();
  }
  void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) override {
    if (TuiContainer* c = ForwardTarget()) c->DragOver(Source, X + this->GetLeft(), Y + this->GetTop(), State, Accept);
  }
  void DragDrop(TObject* Source, Integer X, Integer Y) override {
    if (TuiContainer* c = ForwardTarget()) c->DragDrop(Source, X + this->GetLeft(), Y + this->GetTop());
  }
  TPopupMenu* GetPopupMenu() override {
    TuiContainer* c = ForwardTarget();
    return c ? c->GetPopupMenu() : TBase::GetPopupMenu();
  }
  bool CanFocus() override {
    TuiContainer* c = ForwardTarget();
    return c ? c->CanFocus() : TBase::CanFocus();
  }

 protected:
  // The container while it can take what is forwarded: nil while it is being destroyed.
  virtual TuiContainer* ForwardTarget() const = 0;

  // The scroll bars the container draws follow the native control's.
  void Synchronize() {
    if (TuiContainer* c = ForwardTarget()) c->SynchronizeScrollBars(false);
  }

  // The window messages the tree and the list answer alike for their container (the inherited
  // handling included); false leaves the message to the caller.
  bool ContainerWndProc(TMessage& Message) {
    TuiContainer* c = ForwardTarget();
    if (c && c->HandleShortCutMessage(Message)) return true;
    switch (Message.Msg) {
      case WM_GETDLGCODE:
        TBase::WndProc(Message);
        if (c) {
          Message.Result |= DLGC_WANTCHARS;
          if (GetKeyState(VK_CONTROL) >= 0) Message.Result |= DLGC_WANTARROWS;
        }
        return true;
      case WM_KILLFOCUS:
        TBase::WndProc(Message);
        if (c) c->FocusChanged();
        return true;
      case WM_SETFOCUS:
        TBase::WndProc(Message);
        // Focus coming back from the container itself is no change.
        if (c && !this->IsDestroying() &&
            !(c->HandleAllocated() && reinterpret_cast<HWND>(Message.WParam) == c->GetHandle()))
          c->FocusChanged();
        return true;
      case WM_NCCALCSIZE:
        TBase::WndProc(Message);
        if (c && HasGetScrollBarInfo()) c->SynchronizeScrollBars(false);
        return true;
      case WM_NCPAINT:
        TBase::WndProc(Message);
        if (!HasGetScrollBarInfo() || !c) return true;
        Message.Result = 1;
        PaintContainerSizeGrip(c);
        return true;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (c && c->GetDragMode() == dmAutomatic && !c->IsDesigning()) {
          c->BeginDrag(false);
          return true;
        }
        return false;
      case CM_MOUSELEAVE:
        TBase::WndProc(Message);
        if (c) c->UpdateMouseState(true);
        return true;
      case UI_SHELL_DROP_REFRESH:
        TBase::WndProc(Message);
        Synchronize();
        return true;
      default: return false;
    }
  }

  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override {
    TBase::MouseDown(Button, Shift, X, Y);
    TuiContainer* c = ForwardTarget();
    if (!c) return;
    c->SetInnerMouseDown(true);
    TScopeExit reset([c] { c->SetInnerMouseDown(false); });
    c->MouseDown(Button, Shift, X + this->GetLeft(), Y + this->GetTop());
  }
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override {
    TBase::MouseMove(Shift, X, Y);
    if (TuiContainer* c = ForwardTarget()) c->MouseMove(Shift, X + this->GetLeft(), Y + this->GetTop());
  }
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override {
    TBase::MouseUp(Button, Shift, X, Y);
    if (TuiContainer* c = ForwardTarget()) c->MouseUp(Button, Shift, X + this->GetLeft(), Y + this->GetTop());
  }
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override {
    TuiContainer* c = ForwardTarget();
    if (c && c->DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    return TBase::DoMouseWheel(Shift, WheelDelta, MousePos);
  }
  void KeyDown(Word& Key, TShiftState Shift) override {
    if (TuiContainer* c = ForwardTarget()) c->KeyDown(Key, Shift);
    if (Key != 0) TBase::KeyDown(Key, Shift);
  }
  void KeyPress(char& Key) override {
    if (Key == '\t') Key = 0;
    if (TuiContainer* c = ForwardTarget(); Key != 0 && c) c->KeyPress(Key);
    if (Key == '\r') Key = 0;
    if (Key != 0) TBase::KeyPress(Key);
  }
  void KeyUp(Word& Key, TShiftState Shift) override {
    if (Key == VK_TAB) Key = 0;
    if (TuiContainer* c = ForwardTarget()) c->KeyUp(Key, Shift);
    if (Key != 0) TBase::KeyUp(Key, Shift);
  }
};

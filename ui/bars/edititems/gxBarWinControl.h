#pragma once
// The item control of window items: it shows a real child window (the inner
// window) inside its bar while it has the focus, subclasses that window and
// routes its keys, mouse and focus messages into the bar and the item's
// events, and keeps the item's text and the window's in step.
#include <windows.h>

#include <functional>
#include <memory>

#include "gxBarItemControl.h"
#include "Messages.h"
#include "WindowHook.h"

class TgxBarWindowItem;


// The private message that repaints an inner window through a buffer on a
// glass frame.
inline constexpr UINT WM_GXBAR_BUFFEREDREPAINT = 0x8081;

class TgxBarWinControl : public TgxBarItemControl {
  RTL_CLASS(TgxBarWinControl, TgxBarItemControl)

 public:
  ~TgxBarWinControl() override;

  // ---- new virtual operations
  virtual void HookInnerWindow();
  virtual void UnhookInnerWindow();
  // With Flag: a press outside the inner window is sent into it at the
  // cursor (a click on the caption beside the edit focuses the edit).
  virtual void ForwardMouseDown(bool Flag);
  virtual HWND GetInnerWindow() = 0;
  // The whole text of the inner window.
  virtual String GetInnerText();
  virtual void FinishEditing(bool Accept) = 0;
  // F10 and Alt.
  virtual bool HandlesKeyDownFirst(Word Key, TShiftState Shift);
  virtual bool HandlesKeyUpFirst(Word Key, TShiftState Shift);
  virtual void InnerWindowMoved() {}
  virtual void LoadText();
  virtual void SetFocused(bool Value);
  virtual void SetInnerText(const String& Text);
  virtual void PrepareInnerWindow();
  virtual void StoreText();
  virtual void HandleSpecialKeyDown(Word& Key, TShiftState Shift);
  virtual void HandleSpecialKeyUp(Word& Key, TShiftState Shift);
  virtual void InnerWndProc(TMessage& Message);
  // The window that takes the focus from the inner window.
  virtual void KillFocusHook(HWND Receiver) {}

  TgxBarWindowItem* WindowItem() const;
  bool GetFocused() const { return FFocused; }
  bool IsLoadingText() const { return FLoadingText; }
  // Empty while disabled or with the editor hidden.
  TRect GetWindowRect();
  void SetWindowRect(const TRect& R);
  bool IsInnerWindowVisible();
  // Inner-window points into parent client coordinates and back.
  TPoint InnerToParent(const TPoint& P);
  TPoint ParentToInner(const TPoint& P);
  // A parent mouse message (WM_MOUSEFIRST to +10) re-sent to the inner
  // window with its point mapped from Wnd.
  void ForwardMouseMessage(HWND Wnd, const TMessage& Message);
  bool GetBufferedRepaintRequested() const { return FBufferedRepaintRequested; }
  void SetBufferedRepaintRequested(bool Value) { FBufferedRepaintRequested = Value; }
  bool IsOnGlass() const { return FOnGlass; }

  // ---- overrides
  void EnabledChanged() override;
  // Only on a vertical bar the item's click runs.
  bool AcceptsMouseByKind() override;
  bool AcceptsMouseByState() override;
  using TgxBarItemControl::CanFocus;
  // Only for its own manager, or for an MDI frame's manager over the links
  // of an MDI child's (not while the text is loading).
  bool CanFocus(TgxBarManager* AManager) override;
  void Deactivate(bool Immediate) override;
  void DoDropDown(bool ByMouse, bool Flag) override;
  void CloseUp(bool IsSelected, bool& Handled) override;
  bool OwnsWindow(HWND Wnd) override;
  bool ClosesMenuOnClick() override { return false; }
  bool HasInnerWindow() override { return true; }
  bool HoldsFocus() override { return FFocused; }
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 protected:
  // What InnerWndProc passes on: the previous window procedure.
  void DefaultHandler(TMessage& Message);
  void KeyDownInner(Word& Key, TShiftState Shift);
  void KeyUpInner(Word& Key, TShiftState Shift);
  void KeyPressInner(char& Key);
  // Drops the WM_CHAR messages waiting for the inner window.
  void RemovePendingChars();
  bool IsHooked() const { return FHook != nullptr && FHook->IsHooked(); }

  bool FFocused = false;
  bool FLoadingText = false;

 private:
  // The window procedure's way in; exceptions go to the application.
  void HookedWndProc(TMessage& Message);

  bool FBufferedRepaintRequested = false;
  std::unique_ptr<TWindowProcHook> FHook;
  Integer FKeyPressedInside = 0;
  bool FOnGlass = false;
  TRect FInnerWindowRect{};
};

// The window that had the focus before a window item took it, restored when
// the item lets it go (one window item edits at a time).
HWND GetWinControlSavedFocus();

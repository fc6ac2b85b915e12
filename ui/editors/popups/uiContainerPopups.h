#pragma once
// The drop-down editors' popup form: it either takes the focus as an owned
// top-level window (running its own message loop) or never activates. The
// open popups are closed by common rules that three thread hooks apply to
// the GUI thread's messages, clicks and system keys.
#include <windows.h>

#include <memory>

#include "uiPopupWindows.h"
#include "uiContainerStyles.h"
#include "uiContainerViewInfo.h"

// Posted to an open popup to close it; the editor gets WM_SETFOCUS after.
inline constexpr UINT UI_POPUP_CLOSEREQUEST = 0x807D;
// Shows the popup again with its initial focus.
inline constexpr UINT UI_POPUP_SHOW = 0x807E;

class TuiCustomPopupWindow : public TuiPopupWindow {
 public:
  explicit TuiCustomPopupWindow(TControl* AOwnerControl);
  ~TuiCustomPopupWindow() override;

  bool GetGrabsFocus() const { return FGrabsFocus; }
  void SetGrabsFocus(bool Value);
  bool GetTopmostLikeParent() const { return FTopmostLikeParent; }
  void SetTopmostLikeParent(bool Value);
  bool GetRunsOwnLoop() const { return FRunsOwnLoop; }
  void SetRunsOwnLoop(bool Value) { FRunsOwnLoop = Value; }
  Integer GetLockCount() const { return FLockCount; }
  void Lock() { ++FLockCount; }
  void Unlock() { --FLockCount; }
  TWinControl* GetInitialFocus() const { return FInitialFocus; }
  void SetInitialFocus(TWinControl* Value) { FInitialFocus = Value; }
  TControl* GetOwnerControl() const { return FOwnerControl; }
  TuiContainerStyle* GetPopupStyle() const { return FPopupStyle.get(); }
  TuiContainerViewInfo* GetPopupViewInfo() const { return FPopupViewInfo.get(); }
  bool IsOpen() const;

  TNotifyEvent OnAfterClose, OnBeforeClose, OnAfterShow, OnBeforeShow;

  // Virtual operations in slot order.
  virtual bool CanCorrectBounds() { return false; }
  virtual void DoClosed();
  virtual void DoClosing();
  virtual void DoShown();
  virtual void DoShowing();
  virtual bool ErasesBackground() { return false; }
  virtual bool IsSysKeyAllowed(Word Key);
  virtual void CloseUp() { ClosePopup(); }
  // True swallows the click that closes the popup.
  virtual bool HandleHookedMouseMessage(HWND Wnd, UINT Msg, const TPoint& P, TShiftState Shift) { return false; }
  virtual void HandleStyleChange() {}
  virtual void CorrectBoundsToWorkArea(TPoint& P);
  virtual TuiContainerStyleClass GetStyleClass() { return &TuiContainerStyle::CreateInstance; }
  virtual TuiContainerViewInfoClass GetPaintInfoClass();
  virtual void ShowPopup(TWinControl* FocusedControl);

  void ClosePopup() override;
  TRect GetOwnerScreenBounds() override;
  void InheritOwnerFont() override {}
  bool Focused() override;
  bool CanFocus() override;
  bool SetFocusedControl(TWinControl* Control) override;
  // The popup's own short cuts, else those of the owner's form.
  virtual bool IsShortCut(TMessage& Message);

  using TuiPopupWindow::MouseEnter;
  using TuiPopupWindow::MouseLeave;
  virtual void MouseEnter(TControl* AControl) {}
  virtual void MouseLeave(TControl* AControl) {}

 protected:
  void AdjustClientRect(TRect& Rect) override;
  void CreateHandle() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Deactivate() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void Paint() override;
  void VisibleChanged() override;
  void CMMouseEnter(TMessage& Message) override;
  void CMMouseLeave(TMessage& Message) override;
  void WndProc(TMessage& Message) override;
  // The view info again from GetPaintInfoClass: descendants that answer
  // another class call it in their constructor.
  void RebuildPaintInfo() { FPopupViewInfo.reset(GetPaintInfoClass()()); }

 private:
  // Whether a focus-taking popup must stay above everything: its owner has
  // no form or a topmost one.
  bool OwnerFormIsTopmost();
  void Reopen();

  bool FGrabsFocus = true;
  Integer FLockCount = 0;
  bool FDeactivated = false;
  TWinControl* FInitialFocus = nullptr;
  bool FTopmostLikeParent = false;
  bool FOwnerClickHandled = false;
  bool FRunsOwnLoop = true;
  TControl* FOwnerControl = nullptr;
  std::unique_ptr<TuiContainerStyle> FPopupStyle;
  std::unique_ptr<TuiContainerViewInfo> FPopupViewInfo;
};

// The open list: only these two change it.
void AddOpenPopup(TuiCustomPopupWindow* Popup);
void RemoveOpenPopup(TuiCustomPopupWindow* Popup);
Integer OpenPopupCount();
TuiCustomPopupWindow* OpenPopup(Integer Index);
bool IsPopupWindowOpen(TuiCustomPopupWindow* Window);
void PostPopupCloseRequest(TuiCustomPopupWindow* Window);
Integer PopupFocusLockCount();
bool IsPopupInProgress();

// The three thread hooks; nested, only the outermost pair acts.
void InstallPopupHooks();
void RemovePopupHooks();
bool ArePopupHooksInstalled();

// The mouse hook's rule for a click on Wnd at P (screen); false swallows it.
bool ClosePopupsOnClick(HWND Wnd, UINT Msg, const TPoint& P);

#pragma once
// Controls with a window of their own: creation, children and alignment,
// focus and tab order, painting and the window procedure.
#include <windows.h>

#include <vector>

#include "Control.h"

// Creation parameters of a window; CreateParams fills them in.
struct TCreateParams {
  String Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  Integer X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASSA WindowClass{};
  String WinClassName;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;
  // Creates a child control whose window is parented to a foreign window.
  static TWinControl* CreateParented(HWND ParentWindow);

  HWND GetHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded();
  HWND GetParentWindow() const { return FParentWindow; }
  void SetParentWindow(HWND Value);
  // Destroys and later re-creates the window (style changes).
  void RecreateWnd();
  // The window leaves the control without being destroyed: its messages go
  // to the default handling until someone adopts it. nullptr without one.
  HWND ReleaseWindowHandle();
  // The control takes a window it gave away (or any window of no other
  // control) as its own: the window is subclassed and the control destroys
  // it. Only without a window of its own.
  void AdoptWindowHandle(HWND Wnd);

  Integer GetControlCount() const { return static_cast<Integer>(FControls.size()); }
  TControl* GetControl(Integer Index) const { return FControls.at(Index); }
  // The child controls, bottom of the z-order first.
  const std::vector<TControl*>& Controls() const { return FControls; }
  bool ContainsControl(TControl* Control) const;
  // The child whose bounds hold Pos (client coordinates), topmost first.
  TControl* ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls = false);
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);

  virtual bool CanFocus();
  virtual bool Focused();
  virtual void SetFocus();
  bool GetTabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  Integer GetTabOrder() const;
  void SetTabOrder(Integer Value);
  // Windowed children in tab order (recursing into containers when Deep).
  virtual void GetTabOrderList(std::vector<TWinControl*>& List);
  TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent);
  void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);

  bool GetDoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
  bool GetParentBackground() const { return FControlStyle.Contains(csParentBackground); }
  virtual void SetParentBackground(bool Value);
  Integer GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(Integer Value);

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  TRect GetClientRect() override;
  TPoint GetClientOrigin() override;
  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  // Paints the control and its children into DC with the top-left at (X, Y).
  void PaintTo(HDC DC, Integer X, Integer Y);
  // Paints the non-windowed children (from First on) over DC.
  void PaintControls(HDC DC, TControl* First);
  // Asks the children to repaint their parts of Rect.
  void Broadcast(TMessage& Message);
  void NotifyControls(UINT Msg);
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  void Realign() { AlignControls(nullptr); }

  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;

  TNotifyEvent OnEnter, OnExit;
  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;

  // The control whose window is Wnd, or nullptr (always for another process's window).
  static TWinControl* FindControl(HWND Wnd);

 protected:
  virtual void CreateParams(TCreateParams& Params);
  // Makes the window from the creation parameters.
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& Params);
  virtual void CreateHandle();
  virtual void DestroyWnd();
  virtual void DestroyWindowHandle();
  virtual void DestroyHandle();
  // Makes this window a superclass of the system's window class ClassName.
  void CreateSubClass(TCreateParams& Params, const char* ClassName);
  virtual void PaintWindow(HDC DC);
  // Erase, paint and the non-windowed children on a DC.
  void PaintHandler(TMessage& Message);
  virtual void AlignControls(TControl* AControl, TRect* Rect = nullptr);
  virtual void AdjustClientRect(TRect& Rect) {}
  void UpdateBoundsRect(const TRect& R) override;
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyUp(Word& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void DoEnter() {
    if (OnEnter) OnEnter(this);
  }
  virtual void DoExit() {
    if (OnExit) OnExit(this);
  }
  virtual bool DoKeyDown(TMessage& Message);
  void SetTextValue(const String& Value) override;
  String GetTextValue() override;
  void UpdateShowing();
  void UpdateControlState();
  // Sends mouse messages over a graphic child to that child.
  bool IsControlMouseMsg(TMessage& Message);
  void DoDefaultWindow(TMessage& Message);
  void SetZOrderOf(TControl* Control, bool TopMost);
  void ResetFocusAfterHandleLoss();

  virtual void WMPaint(TMessage& Message);
  virtual void WMEraseBkgnd(TMessage& Message);
  virtual void WMSetFocus(TMessage& Message);
  virtual void WMKillFocus(TMessage& Message);
  virtual void WMSize(TMessage& Message);
  virtual void WMMove(TMessage& Message);
  virtual void WMWindowPosChanged(TMessage& Message);
  virtual void WMSetCursor(TMessage& Message);
  virtual void WMCommand(TMessage& Message);
  virtual void WMNotify(TMessage& Message);
  virtual void WMCtlColor(TMessage& Message);
  virtual void WMScroll(TMessage& Message);
  // WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_COMPAREITEM go back to the child as CN_*.
  virtual void WMOwnerDraw(TMessage& Message);
  virtual void WMKey(TMessage& Message);
  virtual void CNKeyDown(TMessage& Message);
  virtual void CNChar(TMessage& Message);
  virtual void CMEnter(TMessage& Message) { DoEnter(); }
  virtual void CMExit(TMessage& Message) { DoExit(); }
  void CMVisibleChanged(TMessage& Message) override;
  void CMEnabledChanged(TMessage& Message) override;
  void CMColorChanged(TMessage& Message) override;
  void CMFontChanged(TMessage& Message) override;
  void CMSysColorChange(TMessage& Message) override;
  virtual void CMInvalidate(TMessage& Message);
  virtual void CMShowingChanged(TMessage& Message);

  HWND FHandle = nullptr;
  HWND FParentWindow = nullptr;
  WNDPROC FDefWndProc = nullptr;
  std::vector<TControl*> FControls;      // non-windowed and windowed, z-order
  std::vector<TWinControl*> FTabList;    // windowed children in tab order
  bool FTabStop = false;
  bool FShowing = false;
  bool FDoubleBuffered = false;
  Integer FBorderWidth = 0;
  Integer FAlignLevel = 0;
  HBRUSH FBrush = nullptr;
  COLORREF FBrushColor = CLR_INVALID;

  // A brush of the control's colour (the parent's with a parent background), kept until it changes.
  HBRUSH BackgroundBrush();

  friend class TControl;
  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
};

// The control under a screen point (the deepest one, graphic ones included).
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled);
// The windowed control under a screen point (walking up to a known window).
TWinControl* FindWindowControl(const TPoint& Pos);

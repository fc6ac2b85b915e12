#pragma once
// Window, mouse and keyboard routines shared by the library's controls:
// safe rectangles, coordinate mapping, monitor work areas, drag detection,
// mouse-leave tracking, the hourglass, popup-menu routines, the settings
// controller, design-time notification, the child-component base and the
// unit's start-up and shut-down.
#include <windows.h>

#include <functional>
#include <vector>

#include "Application.h"
#include "Forms.h"
#include "Menus.h"
#include "uiClasses.h"
#include "uiPopupWindows.h"

class TuiControl;

// Cursors the unit loads into the screen's cursor list.
inline constexpr TCursor crDragCopy = 2100;
inline constexpr TCursor crFullScroll = 2101;
inline constexpr TCursor crHorScroll = 2102;
inline constexpr TCursor crVerScroll = 2103;
inline constexpr TCursor crUpScroll = 2104;
inline constexpr TCursor crRightScroll = 2105;
inline constexpr TCursor crDownScroll = 2106;
inline constexpr TCursor crLeftScroll = 2107;
inline constexpr TCursor crRemove = 2108;
inline constexpr TCursor crVertSize = 2109;
inline constexpr TCursor crHorzSize = 2110;
inline constexpr TCursor crMultiDragCursor = 2111;
inline constexpr TCursor crNoDropCursor = 2112;
inline constexpr TCursor crDragCursor = 2113;
inline constexpr TCursor crHandCursor = -2099;
inline constexpr TCursor crColorPicker = 2114;
inline constexpr TCursor crMultiDragCopy = 2115;

// The settings-changed message the settings controller sends to controls.
inline constexpr UINT UI_SETTINGS_CHANGED = 0x8065;

// ---------------------------------------------------------------- routines

bool CanGetHandle(TWinControl* Control);
// nullptr while the unit finalizes.
TuiMessageWindow* GetMessageWindow();
bool AreVclThemesEnabled();
char VirtualKeyToChar(Word Key);
Cardinal GetDoubleClickInterval();
TRect GetMonitorWorkAreaAt(const TPoint& P);
TRect GetWorkAreaOfMonitor(HMONITOR Monitor);
TPoint GetSafeCursorPos();
bool IsShiftStateEmpty(TShiftState Shift);
bool IsShiftStateLeftButtonOnly(TShiftState Shift, bool AllowDouble);
bool IsChildStyleWindow(HWND Wnd);
bool IsSelfOrChild(HWND Parent, HWND Wnd);
TFormStyle GetFormStyle(TCustomForm* Form);
bool IsMDIChildForm(TControl* Control);
bool IsMDIParentForm(TControl* Control);
bool IsCtrlPressed();
bool IsOwnerWindow(HWND Owner, HWND Wnd);
bool IsWindowEnabledDeep(HWND Wnd);
bool IsInsideDragSquare(const TPoint& MouseDown, Integer X, Integer Y);
bool IsNonCharKey(Word Key);
bool IsPrintableCharCode(char C);
void MapPointBetweenWindows(HWND From, HWND To, TPoint& P);
void MapRectBetweenWindows(HWND From, HWND To, TRect& R);
TRect GetClientRectSafe(HWND Wnd);
TRect GetWindowRectSafe(HWND Wnd);
TRect GetControlWindowRect(TWinControl* Control);
HWND GetDeepestWindowAtPoint(const TPoint& P);
String RemoveAccelChars(const String& Text, bool AppendUnderscore = true);
WideString RemoveAccelChars(const WideString& Text, bool AppendUnderscore = true);
String GetFullComponentName(TComponent* Component);
Word ShiftStateToMouseKeys(TShiftState Shift);
Word TranslateVirtualKey(Word Key);
bool IsPointOnMonitor(const TPoint& P);

// 1: the mouse left the drag square (drag); 0: a button came up; 2: Escape,
// a lost capture or a stopped loop.
Integer DetectDrag(HWND Wnd);

// ---------------------------------------------------------------- mouse tracking

struct IuiMouseTrackingCaller : public virtual IInterface {
  static constexpr TGUID IID = {0x84A4BCBE, 0xE001, 0x4D60, {0xB7, 0xA6, 0x75, 0xE1, 0x3D, 0x33, 0x5E, 0x4D}};
  virtual void MouseLeave() = 0;

 protected:
  ~IuiMouseTrackingCaller() = default;
};

struct IuiMouseTrackingCallerEx : public virtual IuiMouseTrackingCaller {
  static constexpr TGUID IID = {0x9F3C2A11, 0x6B27, 0x4E8D, {0xA4, 0x0E, 0x58, 0x1C, 0x92, 0x7B, 0x33, 0xE0}};
  // P in the control's client coordinates.
  virtual bool IsPointInside(const TPoint& P) = 0;

 protected:
  ~IuiMouseTrackingCallerEx() = default;
};

class TMouseTrackingTimer : public TuiTimer {
 public:
  TMouseTrackingTimer();
  IuiMouseTrackingCaller* Caller = nullptr;
  TWinControl* Control = nullptr;
  TRect Bounds;  // screen coordinates
  // The message loop has counted the control as under the mouse since the
  // tracking began, so it sends the control's CM_MOUSELEAVE itself.
  bool LoopKnowsControl = false;

  // One tracking step (the timer runs it every 10 ms).
  void TickElapsed() override;

 protected:
  // A tracked control that goes away takes its timer with it.
  void Notification(TComponent* AComponent, TOperation Operation) override;
};

// Bounds in the control's client coordinates.
void StartMouseTracking(TWinControl* Control, const TRect& Bounds, IuiMouseTrackingCaller* Caller);
void StopMouseTracking(IuiMouseTrackingCaller* Caller);
bool IsMouseTracked(IuiMouseTrackingCaller* Caller);
Integer MouseTrackingCount();
// EgxException "MouseTrackingTimerList.Count <> 0" when a caller is still tracked.
void CheckMouseTrackingListEmpty();
// Shut-down: frees every timer still in the list and writes
// "MouseTrackingTimerList.Count <> 0" to the debug output; answers how many.
Integer ReleaseLeakedMouseTracking();

// ---------------------------------------------------------------- hourglass

void BeginHourglass();
void EndHourglass();

// ---------------------------------------------------------------- popup menus

// Implemented by a component that serves as a control's popup menu.
struct IuiPopupMenuComponent : public virtual IInterface {
  static constexpr TGUID IID = {0x61F6E0D3, 0x1A9B, 0x4C77, {0x9D, 0x52, 0xC0, 0x3E, 0x7A, 0x14, 0x88, 0x6B}};
  virtual bool AcceptsShortCut(const TMessage& Message) = 0;
  virtual void Popup(Integer X, Integer Y) = 0;

 protected:
  ~IuiPopupMenuComponent() = default;
};

struct IuiMouseCaptureOwner : public virtual IInterface {
  static constexpr TGUID IID = {0x3C0B7A95, 0x2E48, 0x41D6, {0x8B, 0x19, 0xF4, 0x6D, 0x25, 0xA0, 0x7E, 0xC2}};
  virtual void CaptureLost() = 0;

 protected:
  ~IuiMouseCaptureOwner() = default;
};

bool IsPopupMenuShortCut(TComponent* PopupMenu, const TMessage& Message);
bool ShowPopupMenuAt(TComponent* Control, TComponent* PopupMenu, Integer X, Integer Y);
Integer CalcPopupMenuHeight(TPopupMenu* PopupMenu);


// ---------------------------------------------------------------- settings controller

class TuiSettingsController : public TObject {
 public:
  ~TuiSettingsController() override;
  void Register(TWinControl* Control);
  void Unregister(TWinControl* Control);
  HWND GetWindow() const { return FWindow; }
  const std::vector<TWinControl*>& GetControls() const { return FControls; }

 private:
  void WndProc(TMessage& Message);
  std::vector<TWinControl*> FControls;
  HWND FWindow = nullptr;
};

// nullptr while the unit finalizes.
TuiSettingsController* GetSettingsController();

// ---------------------------------------------------------------- design time

// Tells the designer of the component's root that it changed (the seams'
// DesignerModified): the form designer, which this system does not have.
void SetDesignerModified(TComponent* Component);

class TuiDesignController : public TObject {
 public:
  void NotifyDesignerModified(TComponent* Form);
  void LockModified() { ++FLockCount; }
  void UnlockModified() {
    if (FLockCount > 0) --FLockCount;
  }
  bool IsNotifying() const { return FNotifying; }

 private:
  Integer FLockCount = 0;
  bool FNotifying = false;
};

// ---------------------------------------------------------------- child component

class TuiControlChildComponent : public TuiComponent {
 public:
  explicit TuiControlChildComponent(TComponent* AOwner);
  // Owned by the control's owner when AssignOwner, else by nobody.
  TuiControlChildComponent(TuiControl* AControl, bool AssignOwner);
  ~TuiControlChildComponent() override;

  TuiControl* GetControl() const { return FControl; }
  virtual bool IsBeingDestroyed() { return IsDestroying(); }
  // Follows the control's free notification, so a child that outlives its
  // control never reaches back into it.
  virtual void AssignControl(TuiControl* AControl);

  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return FControl != nullptr; }
  void SetParentComponent(TComponent* Value) override;

 protected:
  virtual void Initialize() {}
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TuiControl* FControl = nullptr;
};

// ---------------------------------------------------------------- unit state

// Runs once: cursors, user32, registered messages, system controller.
void InitializeControlsUnit();
// Runs once; raises EgxException when a caller is still tracked.
void FinalizeControlsUnit();
bool IsControlsUnitFinalizing();
UINT GetRegisteredMessage(Integer Index);  // 0 or 1
TuiSystemController* GetSystemController();

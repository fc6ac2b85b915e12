#pragma once
// The library's small windows: a hidden message window and the system
// controller on it, a timer driven by one shared hidden window, a hint window
// with slide or fade animation, a borderless popup form placed against an
// owner rectangle, a translucent drag image and a hatched sizing frame.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "Forms.h"
#include "HintWindow.h"
#include "uiCanvas.h"

// ---------------------------------------------------------------- message windows

class TuiMessageWindow : public TObject {
 public:
  TuiMessageWindow();
  ~TuiMessageWindow() override;
  HWND GetHandle() const { return FHandle; }

 protected:
  // Answers DefWindowProc.
  virtual void WndProc(TMessage& Message);

 private:
  HWND FHandle = nullptr;
};

// The synchronize wake-up message of the system controller.
inline constexpr UINT UI_SYNCHRONIZE_WAKEUP = 0x8066;

// Serves the threads that synchronize with the GUI thread when the host's
// message loop does not (the module is a library).
class TuiSystemController : public TuiMessageWindow {
 public:
  TuiSystemController();
  ~TuiSystemController() override;
  // Posts the wake-up message to the controller's window.
  void WakeMainThread();

 protected:
  void WndProc(TMessage& Message) override;

 private:
  TuiSystemController* FPreviousWaking = nullptr;
  bool FInstalled = false;
};

// The controller that wakes the GUI thread: a library module's, nullptr in a
// program. The wake-up message runs the seams' CheckSynchronize.
TuiSystemController* WakingController();
// Whether the module is a library; the controller hooks the wake-up only then.
void SetModuleIsLibrary(bool Value);

// ---------------------------------------------------------------- timer

class TuiTimerWindow : public TuiMessageWindow {
 protected:
  void WndProc(TMessage& Message) override;
};

class TuiTimer : public TComponent {
 public:
  explicit TuiTimer(TComponent* AOwner);
  ~TuiTimer() override;

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  Cardinal GetInterval() const { return FInterval; }
  void SetInterval(Cardinal Value);
  const TNotifyEvent& GetOnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);
  bool IsRunning() const { return FRunning; }
  // The identifier of the system timer: the object itself.
  UINT_PTR GetTimerID() const { return reinterpret_cast<UINT_PTR>(this); }

  // Fires OnTimer; the timer window calls it.
  virtual void TickElapsed();

 private:
  void Start();
  void Stop();
  void Restart();

  bool FEnabled = true;
  Cardinal FInterval = 1000;
  bool FRunning = false;
  TNotifyEvent FOnTimer;
};

// The shared timer window; nullptr while the unit finalizes.
TuiTimerWindow* GetTimerWindow();
// Whether the identifier belongs to a running timer.
bool IsTimerListed(UINT_PTR ID);

// ---------------------------------------------------------------- hint window

enum TuiHintAnimation {
  hanSlideRight, hanSlideLeft, hanSlideDown, hanSlideUp, hanCenter, hanHide, hanActivate, hanBlend, hanSystem, hanNone
};

// The one operation of the hint window's hot-zone interface.
struct IuiHintHotZone : public virtual IInterface {
  static constexpr TGUID IID = {0x7D0E31B2, 0x5A44, 0x4C1B, {0x8E, 0x2F, 0x61, 0xA7, 0x03, 0x9C, 0x4D, 0x15}};
  virtual void SetHotZone(const TRect& ARect) = 0;

 protected:
  ~IuiHintHotZone() = default;
};

// The animation a hint shows with: none stays none; none when the system
// has tooltip animation off; the system's choice becomes a blend when
// tooltips fade, else a slide down.
TuiHintAnimation ResolveHintAnimation(TuiHintAnimation Kind, bool ToolTipAnimation, bool ToolTipFade);
// The AnimateWindow flags of a kind (with AW_SLIDE).
DWORD HintAnimationFlags(TuiHintAnimation Kind);
// Left and top clamped so that the rectangle lies in WorkArea.
TPoint ClampToWorkArea(Integer Left, Integer Top, Integer Width, Integer Height, const TRect& WorkArea);

class TuiBaseHintWindow : public THintWindow, public IuiHintHotZone {
 public:
  explicit TuiBaseHintWindow(TComponent* AOwner);

  void ActivateHint(const TRect& Rect, const String& AHint) override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void SetHotZone(const TRect& ARect) override { FHotZone = ARect; }
  const TRect& GetHotZone() const { return FHotZone; }

  TuiHintAnimation AnimationKind = hanSystem;
  Cardinal AnimationTime = 100;
  bool Bordered = false;
  bool ClearsBackground = false;
  bool StandardHint = false;

  // Whether the last ActivateHint showed the window, and with which animation.
  bool WasShown() const { return FShown; }
  TuiHintAnimation GetLastAnimation() const { return FLastAnimation; }

 protected:
  virtual void AdjustHintRect(TRect& Rect) {}
  virtual void ClearWindowRegion();
  virtual void BeforeShowHint() {}
  virtual void ShowNoActivate();
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;

 private:
  TRect FHotZone;
  bool FShown = false;
  TuiHintAnimation FLastAnimation = hanNone;
};

// ---------------------------------------------------------------- popup window

enum TuiPopupXAlign { pxaLeft, pxaCenter, pxaRight };
enum TuiPopupYAlign { pyaTop, pyaCenter, pyaBottom };
enum TuiPopupFrameKind { pbkNone, pbkSingle, pbkFlat, pbk3D };
enum TuiPopupDirection { pdSideways, pdUpDown };

// Where a popup of Width x Height opens against the owner's screen rect O
// inside the work area W (the flip and the clamp of the placement rules).
TPoint CalculatePopupPosition(const TRect& O, Integer Width, Integer Height, TuiPopupDirection Direction,
                              TuiPopupXAlign HorzPlacement, TuiPopupYAlign VertPlacement,
                              const std::function<TRect(const TPoint&)>& WorkAreaAt);

class TuiPopupWindow : public TForm {
 public:
  TuiPopupWindow();
  ~TuiPopupWindow() override;

  virtual TPoint CalculatePosition();
  virtual void AdjustClientSize();
  virtual Integer GetSideSpace(TuiBorder Side);
  virtual TRect GetInnerClientRect();
  virtual Integer GetFrameWidth(TuiBorder Side);
  virtual TRect GetOwnerScreenBounds();
  virtual void InheritOwnerFont();
  virtual void ClosePopup();
  virtual void Popup();

  TuiCanvas* GetUICanvas() const { return FUICanvas.get(); }
  HWND GetPrevActiveWindow() const { return FPrevActiveWindow; }

  bool FitsChildren = true;
  TuiPopupXAlign HorzPlacement = pxaLeft;
  TuiPopupYAlign VertPlacement = pyaBottom;
  Integer InnerMargin = 0;
  TuiPopupFrameKind FrameKind = pbkNone;
  TuiPopupDirection OpenDirection = pdUpDown;
  TColor FrameLineColor = clWindowText;
  TRect AnchorBounds;
  TControl* AnchorControl = nullptr;

 protected:
  virtual void PaintFrame();
  virtual void VisibleChanged() {}
  void Paint() override;
  void Deactivate() override;
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  std::unique_ptr<TuiCanvas> FUICanvas;
  HWND FPrevActiveWindow = nullptr;
  // Where AdjustClientSize put each child and by how much it moved it, so a
  // popup shown again does not move its children a second time.
  struct TPlacedChild {
    TControl* Child;
    TPoint Placed;
    TPoint Applied;
  };
  std::vector<TPlacedChild> FPlacedChildren;
};

// ---------------------------------------------------------------- drag image and size frame

class TuiCustomDragImage : public TuiPopupWindow {
 public:
  TuiCustomDragImage();
  void ShowWindowCmd(int Command);

  TCustomForm* OwnerForm = nullptr;
  TPoint PositionOffset;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
};

class TuiSizeFrame : public TuiCustomDragImage {
 public:
  explicit TuiSizeFrame(Integer AFrameWidth);
  ~TuiSizeFrame() override;

  void PlaceOnRect(const TRect& R);
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  Integer GetFrameWidthValue() const { return FFrameWidth; }
  TuiRegion* GetFrameRegion() const { return FRegion.get(); }

  bool FillInterior = false;

 protected:
  void Paint() override;

 private:
  Integer FFrameWidth;
  std::unique_ptr<TuiRegion> FRegion;
  std::unique_ptr<TBitmap> FPattern;
};

// Shrinks Region by Width on every side and subtracts the result, leaving a
// band Width pixels wide.
void HollowOutRegion(TuiRegion* Region, Integer Width);

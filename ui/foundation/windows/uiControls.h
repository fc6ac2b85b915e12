#pragma once
// The windowed base control of the library: its own canvas and border,
// focus on click, mouse-down bookkeeping, enter and leave notifications,
// context popups, dialog codes, middle-button and wheel scrolling, and the
// hooks its scroll bars, look and feel and own drag and drop plug into.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"
#include "Forms.h"
#include "gxCore.h"
#include "uiCanvas.h"
#include "uiDragAndDrop.h"
#include "uiWindowUtils.h"

class TuiLookAndFeel;
class TuiControlChildComponent;
class TuiControlScrollBar;
class TuiSizeGrip;

enum TuiControlBorderKind { cbkNone, cbkSingle };
enum TuiDragAndDropPhase { dpNone, dpPending, dpRunning };
enum TuiControlKey { ckAll, ckArrows, ckChars, ckTab };
using TuiControlKeys = TSet<TuiControlKey>;
enum TuiWheelScrollKind { wskNone, wskHorizontal, wskVertical };
enum TuiDirection { dirNone, dirLeft, dirRight, dirUp, dirDown };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

// What the control asks of its look and feel's painter (border width and
// border); the base painter draws no border. The look-and-feel unit's
// painters take this place.
class TuiControlPainter {
 public:
  virtual ~TuiControlPainter() = default;
  virtual Integer GetBorderWidth() const { return 0; }
  virtual void PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const {}
};
const TuiControlPainter* GetDefaultControlPainter();

// Told when a control's font changes.
struct IuiFontListener : public virtual IInterface {
  static constexpr TGUID IID = {0xB31C3E4F, 0x70D5, 0x4A0A, {0x91, 0x2C, 0x5E, 0x0B, 0x47, 0xD8, 0x6A, 0x13}};
  virtual void Changed(TObject* Sender, TFont* Font) = 0;

 protected:
  ~IuiFontListener() = default;
};

// The dialog codes of a set of wanted keys; the tab only while Ctrl is up.
LRESULT WantedKeysToDialogCode(TuiControlKeys Keys, bool CtrlDown);

// Middle-button scrolling: direction and speed for the mouse at Offset from
// the anchor. Side is the anchor bitmap's width; a direction that is not
// allowed widens the neutral zone to the whole screen along it.
struct TuiMiddleScrollState {
  TuiDirection Direction = dirNone;
  Integer Speed = 0;
  bool OutsideNeutralZone = false;
};
TuiMiddleScrollState CalcMiddleScrollState(const TPoint& Offset, Integer Side, bool AllowHorz, bool AllowVert,
                                           const TSize& ScreenSize);
// One ScrollContent step is due at this tick count (steps every 13 - speed ticks).
inline bool IsMiddleScrollTick(Integer TickCount, Integer Speed) { return Speed > 0 && TickCount % (13 - Speed) == 0; }
// The cursor of middle-button scrolling.
TCursor MiddleScrollCursor(TuiDirection Direction, bool AllowHorz, bool AllowVert);

class TuiControl : public TCustomControl, public IgxResourceStringsListener {
 public:
  explicit TuiControl(TComponent* AOwner);
  ~TuiControl() override;

  // TComponent's reference counting stands for the interfaces'.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TCustomControl::QueryInterface(IID, Obj); }
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  TuiCanvas* GetUICanvas() const { return FUICanvas.get(); }
  // The active canvas a descendant installs while it paints elsewhere; owned.
  TuiCanvas* GetActiveCanvas() const { return FActiveCanvas.get(); }
  void SetActiveCanvas(std::unique_ptr<TuiCanvas> Value) { FActiveCanvas = std::move(Value); }

  TuiControlBorderKind GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TuiControlBorderKind Value);
  bool FocusesOnClick = true;
  TuiControlKeys GetWantedKeys() const { return FWantedKeys; }
  void SetWantedKeys(TuiControlKeys Value) { FWantedKeys = Value; }
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  void SetPopupMenu(TComponent* Value) override;
  TPopupMenu* GetPopupMenu() override;
  TCursor GetDefaultCursor() const { return FDefaultCursor; }
  TuiDragAndDropPhase GetDragAndDropPhase() const { return FDragAndDropPhase; }
  bool IsMouseButtonPressed() const { return FMouseButtonPressed; }
  TPoint GetMouseDownPos() const { return FMouseDownPos; }
  TObject* GetMouseCaptureObject() const { return FMouseCaptureObject; }
  // Tells the previous owner it lost the mouse; the control holds the
  // capture while an object owns it.
  void SetMouseCaptureObject(TObject* Value);
  // The own drag-and-drop's object, created on first use (uiDragAndDrop.cpp).
  TuiDragAndDropObject* GetDragAndDropObject();
  // nullptr: TuiDragAndDropObject.
  TuiDragAndDropObjectClass GetCustomDragAndDropClass() const { return FCustomDragAndDropClass; }
  void SetCustomDragAndDropClass(TuiDragAndDropObjectClass Value) { FCustomDragAndDropClass = Value; }
  // Cancels at once a drag whose start CanStartDrag refused.
  void BeginDrag(bool Immediate, Integer Threshold = -1);
  TDragImageList* GetDragImages() override;
  bool IsRightButtonReleased() const { return FRightButtonReleased; }
  bool IsScrollingContent() const { return FScrollingContent; }
  bool IsCreatingWindow() const { return FCreatingWindow; }
  void SetExplicitBounds(const TRect& R) { FExplicitBounds = R; }

  void InvalidateRect(const TRect& R, bool EraseBackground);
  bool IsMenuShortCut(const TMessage& Message);
  void AddFontListener(IuiFontListener* Listener);
  void RemoveFontListener(IuiFontListener* Listener);

  // The own scroll bars (uiControlScrollBars.cpp); nullptr while the control
  // uses another control's bars.
  virtual bool IsHorzScrollBarVisible();
  virtual bool IsVertScrollBarVisible();
  Integer GetHScrollBarHeight() const { return FHScrollBarHeight; }
  Integer GetVScrollBarWidth() const { return FVScrollBarWidth; }
  virtual Integer GetScrollBarPosition(TScrollBarKind Kind);
  TuiControlScrollBar* GetHScrollBar() const { return FHScrollBar; }
  TuiControlScrollBar* GetVScrollBar() const { return FVScrollBar; }
  TuiSizeGrip* GetSizeGrip() const { return FSizeGrip; }
  void SetScrollBarInfo(TScrollBarKind Kind, Integer AMin, Integer AMax, Integer AStep, Integer APage,
                        Integer APosition, bool AllowShow, bool AllowHide);
  // While locked, UpdateScrollBars only notes that it is due; the last
  // unlock runs it then.
  void LockScrollBarsUpdate() { ++FScrollBarsLockCount; }
  void UnlockScrollBarsUpdate();
  Integer GetScrollBarsLockCount() const { return FScrollBarsLockCount; }
  void ScrollContent(TuiDirection Direction);

  // Virtual operations in slot order.
  virtual bool DoShowPopupMenu(TComponent* AMenu, Integer X, Integer Y);
  virtual void SignalDesignerModified();
  virtual void AfterMouseDown(TMouseButton Button, Integer X, Integer Y);
  virtual void BeforeMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {}
  virtual void BringScrollBarsToFront();
  virtual void FinishDragAndDrop();
  virtual Integer GetBorderWidth();
  virtual TRect GetControlBounds();
  virtual TRect GetClientBounds();
  virtual TCursor GetCursorAt(Integer X, Integer Y) { return FDefaultCursor; }
  virtual bool IsDesigning() { return GetComponentState().Contains(csDesigning); }
  virtual bool HasFocus() { return Focused(); }
  virtual TuiWheelScrollKind GetWheelScrollKind() { return IsVertScrollBarVisible() ? wskVertical : wskNone; }
  virtual void InitializeWindow();
  virtual bool CanFocusOnClick();
  virtual bool CanFocusOnClickAt(Integer X, Integer Y) { return CanFocusOnClick(); }
  virtual bool AllowsFocusOnClick(TControl* Child) { return CanFocusOnClick(); }
  virtual bool NeedsEraseBackground() { return false; }
  virtual bool IsOwnScrollBarPart(TControl* Control);
  virtual bool NeedsFullInvalidate() { return false; }
  virtual bool AdjustsMouseAfterFocus() { return true; }
  virtual void ParentBackgroundChanged() {}
  virtual TuiLookAndFeel* GetLookAndFeelObject() { return nullptr; }
  virtual const TuiControlPainter* GetLookAndFeelPainter() { return GetDefaultControlPainter(); }
  virtual void LookAndFeelChanged(TuiLookAndFeel* Sender, Byte ChangedValues) {}
  virtual bool CanScrollContent(TuiDirection Direction) { return false; }
  virtual TRect GetHScrollBarBounds();
  virtual TRect GetSizeGripBounds();
  virtual TRect GetVScrollBarBounds();
  virtual void PrepareScrollBarsParameters() {}
  virtual bool IsPixelScrollBar(TScrollBarKind Kind) { return false; }
  virtual bool UsesOwnScrollBars() { return true; }
  virtual bool NeedsScrollBarsOnTop() { return true; }
  virtual void Scroll(TScrollBarKind Kind, TScrollCode Code, Integer& Position) {}
  virtual void SetScrollBarsBounds();
  virtual void UpdateScrollBarsState();
  virtual void UpdateScrollBars();
  virtual bool CanDragAtDesignTime(Integer X, Integer Y, TShiftState Shift) { return true; }
  virtual TuiDragAndDropObjectClass GetDragAndDropObjectClass();
  virtual void PaintDragImage(TuiCanvas* ACanvas, const TRect& R) {}
  virtual TuiDragImagesClass GetDragImagesClass();
  virtual TPoint GetDragImagesSize() { return TPoint{0, 0}; }
  virtual bool IsDragCopy() { return IsCtrlPressed(); }
  virtual bool HasDragImages() { return false; }
  virtual void InitDragImages(TDragImageList* AImages);
  virtual bool CanFocusWithForm();
  virtual bool IsWithinDragThreshold(Integer X, Integer Y);
  void TranslationChanged() override {}

  // Dynamic operations.
  virtual void AddChildComponent(TuiControlChildComponent* AComponent);
  virtual void RemoveChildComponent(TuiControlChildComponent* AComponent);
  virtual void CancelMouseOperations();
  virtual bool GetDesignHitTest(Integer X, Integer Y, TShiftState Shift);
  virtual TuiDragControlObjectClass GetDragObjectClass();
  virtual void MouseEnterControl(TControl* AControl);
  virtual void MouseLeaveControl(TControl* AControl);
  virtual bool MayFocus() { return true; }
  virtual void HandleBoundsChange();
  virtual void HandleColorChange() {}
  virtual void CursorChanged() { FDefaultCursor = GetCursor(); }
  virtual void FocusChanged();
  virtual void ApplyFontChange();
  virtual void TextChanged() {}
  virtual void VisibleChanged() {}
  virtual bool AcceptsMouseWhenUnfocused() { return false; }
  virtual void DragAndDrop(const TPoint& P, bool& Accepted);
  virtual void EndDragAndDrop(bool Accepted);
  virtual bool StartDragAndDrop(const TPoint& P) { return false; }
  virtual bool CanDrag(Integer X, Integer Y) { return FDragAndDropPhase == dpNone; }
  virtual bool CanStartDrag(TObject* DragObject) { return true; }
  virtual void BeginDragAndDrop();

  void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) override;
  void DoStartDrag(TDragObject*& DragObject) override;
  void DoEndDrag(TObject* Target, Integer X, Integer Y) override;

  TNotifyEvent OnFocusChanged;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void WndProc(TMessage& Message) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWindowHandle() override;
  void PaintWindow(HDC DC) override;
  void Paint() override;
  void Resize() override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // MouseEnterControl and MouseLeaveControl fire the events instead.
  void MouseEnter() override {}
  void MouseLeave() override {}
  // Ends the own drag-and-drop as Accepted says and frees its object;
  // guarded against re-entry.
  void FinishDragAndDropAs(bool Accepted);
  // Back to dpNone outside the finishing routine cancels the mouse operations.
  void SetDragAndDropPhase(TuiDragAndDropPhase Value);
  // The modal loop of middle-button scrolling.
  void DoMiddleButtonScroll();

 private:
  void HandleSettingsChanged();
  // The own scroll bars' life: made, parented to the control, dropped.
  void CreateScrollBars();
  void ParentScrollBars();
  void DestroyScrollBars();
  void CalculateScrollBarsParams();
  // The mouse point of a button message; the cursor position for a control
  // too wide or tall for 16-bit message coordinates.
  TPoint MessagePoint(const TMessage& Message);

  std::unique_ptr<TuiCanvas> FActiveCanvas;
  TuiControlBorderKind FBorderStyle = cbkNone;
  std::unique_ptr<TuiCanvas> FUICanvas;
  bool FCreatingWindow = false;
  TCursor FDefaultCursor = crDefault;
  std::unique_ptr<TuiDragAndDropObject> FDragAndDropObject;
  TuiDragAndDropObjectClass FCustomDragAndDropClass = nullptr;
  TCursor FDragAndDropPrevCursor = crDefault;
  std::unique_ptr<TDragImageList> FDragImages;
  bool FDragStartRefused = false;
  TuiDragAndDropPhase FDragAndDropPhase = dpNone;
  bool FFinishingDragAndDrop = false;
  std::vector<IuiFontListener*> FFontListeners;
  TuiControlKeys FWantedKeys;
  bool FMouseButtonPressed = false;
  TObject* FMouseCaptureObject = nullptr;
  TPoint FMouseDownPos;
  bool FRightButtonReleased = false;
  TScrollStyle FScrollBars = ssBoth;
  bool FScrollingContent = false;
  bool FLastParentBackground = true;
  TRect FExplicitBounds;
  Integer FHScrollBarHeight = 0;
  Integer FVScrollBarWidth = 0;
  TuiControlScrollBar* FHScrollBar = nullptr;
  TuiControlScrollBar* FVScrollBar = nullptr;
  TuiSizeGrip* FSizeGrip = nullptr;
  Integer FScrollBarsLockCount = 0;
  bool FScrollBarsUpdateNeeded = false;
  bool FUpdatingScrollBars = false;
  bool FCalculatingScrollBarsParams = false;
  bool FInitialHScrollBarVisible = false;
  bool FInitialVScrollBarVisible = false;
  bool FScrollBarsParamsSettled = false;
  Integer FScrollBarsUpdateDepth = 0;
};

#pragma once
// The window behind every visible bar (toolbar windows, sub-menus, popup
// menus): it shows one link collection through one item control per link,
// lays the controls out, hit-tests and paints them through the bar's
// painter, and keeps the chain of bars opened from each other that decides
// which window may take the mouse.
#include <windows.h>

#include <memory>

#include "gxBarFadingHelpers.h"
#include "gxBarLinksWindow.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "gxBarToolkit.h"
#include "gxBarViewInfo.h"
#include "Bitmap.h"
#include "Controls.h"
#include "platform/rtl/ClassRef.h"
#include "uiCanvas.h"
#include "uiWindowUtils.h"

class TgxBar;
class TgxBarCaptionButton;
class TgxBarItemControl;
class TgxBarItemLink;
class TgxBarItemLinks;
class TgxBarShadow;
class TgxBars;
class TgxDockCol;
class TgxDockControl;
class TgxDockRow;

// The private rebuild request.
inline constexpr UINT WM_GXBAR_REBUILD = WM_APP + 0x65;

// Bits of the bar control's state.
enum TgxBarControlStateBit : Word {
  bcsCreatingControls = 0x01,
  bcsDestroyingControls = 0x02,
  bcsDestructionBegun = 0x08,
  bcsDestroyed = 0x10,
  bcsInKillFocus = 0x20,
  bcsPaintingControl = 0x40,
  bcsRebuilding = 0x80,
  bcsUpdatingFont = 0x100,
};

// Kinds of bar: 0 toolbar window, 1 quick-customization window, 2 menu.
// Paint types (GetOrientationKind): 0 horizontal bar, 1 menu, 2 vertical bar.

class TCustomgxBarControl : public TCustomControl, public TgxBarOwnedWindow, public IgxBarLinksWindow {
  RTL_CLASS(TCustomgxBarControl, TCustomControl)

 public:
  // The manager is the owner, or the one FindBarManagerFor gives.
  explicit TCustomgxBarControl(TComponent* AOwner);
  ~TCustomgxBarControl() override;
  void BeforeDestruction() override;

  // ---- what the links ask of their window
  TCustomgxBarControl* AsBarControl() override { return this; }
  TWinControl* AsWinControl() override { return this; }
  TgxBarManager* ShowingManager() override { return FBarManager; }
  bool IsWindowDestroying() override { return IsDestroyingBar(); }
  bool IsWindowActive() override { return FActive; }
  TgxBarItemLink* SelectedLinkShown() override { return FSelectedLink; }
  bool ShowsSelected(const IgxBarLinkControl* Control) override;
  TgxBarItemLinks* OpenedFromLinks() override;
  void RebuildWindow(bool Recreate) override { Rebuild(Recreate); }
  void RecreateWindowControls() override { RecreateControls(); }

  // ---- virtual operations
  virtual void FitToWorkArea(TPoint& P, Integer Height);
  virtual void SelectOrClose(TgxBarItemControl* AControl);
  virtual bool IgnoresMouseLeave() { return false; }
  virtual bool IsKeyboardHeld() { return false; }
  virtual void MouseDownInOwnedWindow(HWND Wnd, UINT Msg, void* HookData) {}
  virtual void WindowPosChanged(const WINDOWPOS& Pos);
  // Where menus opened from this bar are placed (screen); empty: anywhere.
  virtual TRect GetOwnerArea() { return TRect{}; }
  virtual void RecalcLayout() { CalcItemsRect(); }
  // The drop place of a customization drag.
  virtual void HitTestLink(const TPoint& P, TgxBarItemLink*& Link, bool& FlowVertical, bool& Before,
                           bool& OnSeparator);
  virtual void CalcTextMetrics();
  virtual void CalcItemsRect();
  virtual void CalcLinkPositions(Integer FirstIndex, Integer& Bottom);
  virtual void CalcRows() {}
  virtual void LayoutLinks(Integer Kind, Integer FirstIndex);
  virtual void RecalcViewInfo();
  void CreateControls() override;
  void DestroyControls() override;
  void RequestRebuild() override {}
  virtual void HandleKeyChar(Word Key);
  virtual bool IsAppActive();
  virtual bool CanShowItems() { return true; }
  virtual bool CanPaintControl(TgxBarItemControl* AControl);
  virtual bool CanCustomizeLinks();
  virtual bool ShowsPartialLastLink(const TRect& R) { return false; }
  virtual bool CanProcessMouse();
  virtual bool ContextPopupOnDown(bool ButtonDown);
  virtual bool IsInactive() { return !FActive; }
  virtual bool IsUpdateLocked();
  virtual Integer GetItemOffset();
  virtual void AdjustTopScrollArea() {}
  virtual void AdjustBottomScrollArea() {}
  virtual void EnterBar(TgxBarItemControl* AControl);
  virtual void LeaveBar();
  virtual void CreateLinkControls();
  virtual void DoCloseUp();
  virtual void DestroyLinkControls();
  virtual void DrawItemControl(TgxBarItemControl* AControl, TuiCanvas* ACanvas, const TRect& R);
  virtual void RebuildLayout(bool Recreate);
  virtual void PaintItemControls();
  virtual Integer GetGroupSeparatorSize() = 0;
  virtual Word GetBehaviorFlags();
  virtual Integer GetControlTextSize(TgxBarItemControl* AControl);
  virtual TFont* GetEditFont();
  virtual TRect GetItemRect(TgxBarItemControl* AControl);
  virtual bool IsCustomizing();
  virtual bool IsMainMenuBar() = 0;
  virtual bool IsShadowVisible();
  virtual bool IsStatusBar() = 0;
  virtual Integer GetDefaultViewLevel(TgxBarItemControl* AControl) { return ivlDefault; }
  virtual Integer GetLinkGroupGap(TgxBarItemLink* ALink);
  virtual TRect GetControlRect(TgxBarItemControl* AControl);
  // A new region the caller deletes.
  virtual HRGN GetControlRegion(TgxBarItemControl* AControl);
  virtual Integer GetReferenceTextSize();
  TWinControl* GetOwnerControl() override;
  virtual IgxBarPainter* GetPainter();
  virtual Integer GetOrientationKind() { return IsVertical() ? 2 : 0; }
  virtual HBRUSH GetToolbarBrush();
  virtual HBRUSH GetFaceBrush();
  virtual HBRUSH GetSelectionBrush();
  virtual TCustomgxBarControlViewInfo* CreateViewInfo() = 0;
  void AssignItemLinks(TgxBarItemLinks* ALinks) override;
  virtual HDC GetNonClientDC(HRGN UpdateRegion) { return GetWindowDC(GetHandle()); }
  virtual void ReleaseNonClientDC(HDC DC) { ReleaseDC(GetHandle(), DC); }
  virtual Integer GetIconAreaWidth();
  virtual Integer GetTextHeightMetric();
  virtual bool HasShadow();
  // Places the shadow after a move, a resize, a show or a hide; nothing
  // while the painter draws no shadow.
  virtual void UpdateShadow(const WINDOWPOS& Pos);
  TgxBarShadow* GetShadow() const { return FShadow.get(); }
  virtual void CloseByEscape();
  // A button's drop-down bar closing: a menu closes, any other bar hides.
  virtual void CloseDropDownBar() {
    if (HandleAllocated()) Hide();
  }
  // The height a menu gives AControl; 1 outside menus.
  virtual Integer CalcMenuItemHeight(TgxBarItemControl* AControl) { return 1; }
  virtual bool BehavesAsMenu() { return false; }
  virtual bool IsOwnerRectVisible();
  virtual bool IsPopup() { return false; }
  virtual bool IsItemFlowVertical() { return IsRealVertical(); }
  virtual bool HasMark() { return false; }
  virtual TRect GetMarkRect() { return TRect{}; }
  virtual void SetMarkState(Byte State) = 0;
  virtual void PaintItemControl(TuiCanvas* ACanvas, TgxBarItemControl* AControl);
  virtual void ApplyBarFont() = 0;
  virtual void ApplyAlphaBlend() {}
  void SetSelectedItemControl(TgxBarItemControl* AControl) override;
  virtual void RepaintItemControl(TgxBarItemControl* AControl) = 0;
  virtual bool CanPaintNonClient() { return true; }
  virtual void DrawBackground(HDC DC, const TRect& R, bool WithSizeGrip, Integer Limit, bool Extra) = 0;
  virtual void DrawNonClientArea(HDC DC) {}
  virtual void FreeBackgroundBitmap();
  void HandleKillFocus() override;
  virtual bool IsRealVertical() { return false; }
  bool IsVertical() override { return false; }
  Integer GetBarKind() override = 0;
  void RebuildBar() override { Rebuild(true); }
  // Whether item hints may show now: a toolbar while it is not in menu mode
  // (menus answer by their behaviour flags).
  virtual bool AllowsItemHints() { return !FActive; }

  // ---- input and selection (gxBarControlInput.cpp)
  // True while customizing, when hidden, and when the cursor is outside the
  // window (with UnmovedCounts, also when it stands where it stood last).
  virtual bool IsMouseOutside(bool UnmovedCounts);
  virtual void TrackMousePosition(TShiftState Shift, Integer X, Integer Y);
  virtual void HotTrackAt(TShiftState Shift, const TPoint& P, TgxBarItemControl* AControl);
  virtual void DoMouseDown(TMouseButton Button, TShiftState Shift, bool InClient, TgxBarItemControl* AControl,
                           const TPoint& P);
  virtual void DoMouseUp(TMouseButton Button, TShiftState Shift, bool InClient, TgxBarItemControl* AControl,
                         const TPoint& P);
  virtual void DoMouseMove(TShiftState Shift, const TPoint& P, TgxBarItemControl* AControl);
  virtual void DoMouseLeave();
  virtual void DoKillFocus();
  virtual void SetActiveState(bool Value);
  virtual void PressItemControl(TgxBarItemControl* AControl);
  virtual void StartItemDrag(const TPoint& P, bool WasSelected);
  virtual void ControlClicked(TgxBarItemControl* AControl, TMouseButton Button, TShiftState Shift);
  virtual void ShowContextPopup(TgxBarItemControl* AControl);
  // Fills the customizing popup a menu opens at run time for one of its
  // links; a bar of its own kind adds its entries (the base adds none, so
  // no popup shows).
  virtual void FillCustomizingPopup(TgxBarItemLinks* Links) {}
  virtual void ChangeSelectedLink(TgxBarItemControl* AControl);
  virtual void HotSelectControl(TgxBarItemControl* AControl);
  virtual void FocusOwnerForm();
  virtual TgxBarItemLink* FindAcceleratorLink(Word Key, TShiftState Shift, TgxBarItemLink* Start);
  virtual TgxBarItemLink* FindAcceleratorTarget(Word Key, TShiftState Shift, bool& Several, TgxBarItemLink* Start);
  virtual void ActivateByAccelerator(TgxBarItemControl* AControl, bool Several);
  virtual void MakeControlVisible(TgxBarItemControl* AControl) {}
  // Moves the mouse selection to the screen point (X, Y); Accepted false
  // when the bar cannot take it now. Nothing in the base.
  virtual void SendSelectionChanged(Integer X, Integer Y, bool& Accepted) {}
  virtual void ControlSelected(TgxBarItemControl* AControl) {}
  virtual TRect GetVisibleBounds() { return GetBoundsRect(); }
  virtual TObject* GetDesignObject() { return nullptr; }
  virtual bool IsInQuickControl() { return false; }
  // For the painter: a picture of the bar's own or its dock site's shows
  // behind the items; the owner band a sub-menu leaves beside its glyphs.
  virtual bool HasBackgroundBitmap() { return false; }
  virtual Integer GetOwnerOffset() { return 0; }
  // WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC of an edit item's window: the
  // item's edit colours and brush; false for other windows.
  bool AnswerEditColors(TMessage& Message);
  // The key after the bar's own turn of the arrows: a menu window drops
  // Left and Right and makes Up and Down the previous and next link.
  virtual Word TranslateNavigationKey(Word Key) { return Key; }
  // Arrows, Home, End, Tab, Ctrl+Tab, F10, Alt and accelerators; Key may be
  // changed (the turned arrow, or 0 once consumed).
  void NavigateByKey(Word& Key, TShiftState Shift);
  // The mouse-leave handling (also the mouse tracker's leave call).
  void MouseLeft();
  TgxBarItemControl* DesignSelectedControl();
  bool IsFocusedBarControl();
  void LeaveIfFocused();
  // Tab: from the root of this bar's chain on to the next toolbar.
  void CycleToolbar(bool Forward);
  // A toolbar window enters the next (or previous) toolbar's first link,
  // across managers; no other bar does.
  virtual void EnterNextToolbar(bool Forward) {}
  // Another bar took the item selection.
  virtual void SelectionTakenBy(TCustomgxBarControl* Other) {}
  bool GetIgnoreNextClick() const { return FIgnoreNextClick; }
  void SetIgnoreNextClick(bool Value) { FIgnoreNextClick = Value; }
  bool GetDragPending() const { return FDragPending; }
  TgxBarItemControl* GetClickedControl() const { return FClickedControl; }
  bool GetClosedByEscape() const { return FClosedByEscape; }
  // The selection forgotten without any of the selection's reactions (the
  // selected control is going away or became disabled).
  void ForgetSelectedLink() { FSelectedLink = nullptr; }
  void ForgetMousePosition() { FLastMousePos = TPoint{-1, -1}; }

  // ---- other operations
  TgxBarManager* GetBarManager() const { return FBarManager; }
  TgxBarItemLinks* GetItemLinks() const { return FItemLinks; }
  TCustomgxBarControlViewInfo* GetViewInfo() const { return FViewInfo.get(); }
  TCustomgxBarControl* GetParentBar() const { return FParentBar; }
  TCustomgxBarControl* GetChildBar() const { return FChildBar; }
  // Both ends of the pair are kept pointing at each other.
  void SetParentBar(TCustomgxBarControl* Value);
  void SetChildBar(TCustomgxBarControl* Value);
  void SetPainter(IgxBarPainter* Value) { FPainter = Value; }
  bool IsParentOf(TCustomgxBarControl* AControl) const;
  virtual bool HasLinkWithControl(TgxBarItemControl* AControl) const;
  bool HasState(TgxBarControlStateBit Bit) const { return (FState & Bit) != 0; }
  Word GetState() const { return FState; }
  bool IsDestroyingBar() const { return HasState(bcsDestructionBegun) || IsDestroying(); }
  bool IsWindowEnabledNow() { return HandleAllocated() && IsWindowEnabled(GetHandle()); }
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  Byte GetViewState() const { return FViewState; }
  void SetViewState(Byte Value);
  virtual void ViewStateChanged(Byte OldState) {}
  Byte GetMarkState() const { return FMarkState; }
  TgxBarItemLink* GetSelectedLink() const { return FSelectedLink; }
  TgxBarItemControl* GetSelectedControl() const;
  const TRect& GetItemsRect() const { return FItemsRect; }
  const TRect& GetVisibleItemsRect() const { return FVisibleItemsRect; }
  void SetItemsRect(const TRect& R) { FItemsRect = R; }
  void SetOwnerBounds(const TRect& R) { FOwnerBounds = R; }
  const TRect& GetOwnerBounds() const { return FOwnerBounds; }
  void SetOwnerWindowControl(TWinControl* Value) { FOwnerControl = Value; }

  Integer GetTextSize() const { return FTextSize; }
  Integer GetEditTextSize() const { return FEditTextSize; }
  Integer GetMenuArrowHeight() const { return FMenuArrowHeight; }
  Integer GetMenuArrowWidth() const { return FMenuArrowWidth; }
  Integer GetComboArrowWidth() const { return FComboArrowWidth; }
  Integer GetIconAreaSize() const { return FIconAreaSize; }
  double GetRatio() const { return FRatio; }
  // A floating toolbar shows its mark in the caption: no room along the bar.
  Integer GetMarkSizeIfShown() { return HasMark() && (FDockingStyle != dsNone || GetBarKind() == 2) ? FMarkSize : 0; }

  // The control's canvas with a handle; before that, a screen canvas.
  TuiCanvas* GetBarCanvas();
  void UpdateCanvasFont();
  // First control whose bounds hold the point.
  TgxBarItemControl* ItemControlAt(const TPoint& P);
  TgxBarItemControl* ItemControlAtCursor();
  void RecreateControls();
  void Rebuild(bool Recreate);
  void RepaintAll();
  // The one-pixel line along the edge that touches the owner.
  TRect OwnerEdgeRect(bool InParentCoordinates);
  TPoint ClientOffset();
  TRect ClientRectInWindow();
  TRect WindowRectAtZero();
  TRect ControlScreenRect(TgxBarItemControl* AControl);
  bool IsCursorOverWindow();
  bool IsMarkAt(const TPoint& P) { return HasMark() && RectContainsXYSafe(GetMarkRect(), P); }
  // Saves the clip region, cuts it to Region, draws the background over the
  // window and restores the clip region.
  void PaintWithClip(HDC DC, HRGN Region, bool WithSizeGrip, bool Extra);
  bool UpdateDoubleBuffered();
  bool GetDoubleBuffered() const { return FDoubleBuffered; }

  TNotifyEvent OnCloseUp;

  // A control was pressed while the bar was active: the bar's button-down
  // mode, in which hovering a drop-down button opens it at once.
  bool GetPressed() const { return FPressedFlag; }
  void SetPressed(bool Value) { FPressedFlag = Value; }

 protected:
  void CreateWindowHandle(const TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWindowHandle() override;
  void WndProc(TMessage& Message) override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // The input messages; true when handled here.
  bool InputMessage(TMessage& Message);

  static bool RectContainsXYSafe(const TRect& R, const TPoint& P) {
    return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
  }

  TgxBarManager* FBarManager = nullptr;
  std::unique_ptr<TuiCanvas> FCanvas;
  std::unique_ptr<TuiCanvas> FScreenCanvas;
  std::unique_ptr<TBitmap> FBackgroundBitmap;
  std::unique_ptr<TFont> FVerticalFont;
  HBRUSH FItemBrush = nullptr;
  TCustomgxBarControl* FChildBar = nullptr;
  TCustomgxBarControl* FParentBar = nullptr;
  TCustomgxBarControl* FPreviousActive = nullptr;
  TgxBarItemControl* FClickedControl = nullptr;
  bool FClosedByEscape = false;
  TgxBarDockingStyle FDockingStyle = dsNone;
  bool FActive = false;
  TgxBarItemLinks* FItemLinks = nullptr;
  TRect FOwnerBounds{};
  TWinControl* FOwnerControl = nullptr;
  TgxBarItemLink* FSelectedLink = nullptr;
  Integer FTextSize = 0;
  Integer FEditTextSize = 0;
  Integer FMarkSize = 0;
  Integer FMenuArrowHeight = 0;
  Integer FMenuArrowWidth = 0;
  Integer FComboArrowWidth = 0;
  Integer FIconAreaSize = 0;
  double FRatio = 1.0;
  TRect FItemsRect{};
  TPoint FLastMousePos{-1, -1};
  Byte FMarkState = 0;
  IgxBarPainter* FPainter = nullptr;
  Word FState = 0;
  std::unique_ptr<TCustomgxBarControlViewInfo> FViewInfo;
  std::unique_ptr<TgxBarShadow> FShadow;
  Byte FViewState = 0;
  TRect FVisibleItemsRect{};
  bool FDoubleBuffered = false;
  bool FIgnoreNextClick = false;
  bool FDragPending = false;
  TPoint FDragPoint{};
  bool FPressedFlag = false;
  // The message being handled (a double click is handled as a press).
  TMessage FCurrentMessage{};
  TgxBarItemLink* FTrackedLink = nullptr;

 private:
  class TTrackingCaller : public IuiMouseTrackingCaller {
   public:
    explicit TTrackingCaller(TCustomgxBarControl* Owner) : FOwner(Owner) {}
    HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
      return InterfaceQuery<IuiMouseTrackingCaller>(this, IID, Obj);
    }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    void MouseLeave() override { FOwner->MouseLeft(); }

   private:
    TCustomgxBarControl* FOwner;
  };
  TTrackingCaller FTrackingCaller{this};
  // The bar forgets the manager's input state that points at it.
  void ForgetInputState();
  void TrackLink(TgxBarItemLink* ALink, const TPoint& P, TShiftState Shift);
  void DoubleClickControl(TgxBarItemControl* AControl);
  void LButtonUp(TMessage& Message);
  void KeyDownMessage(TMessage& Message);
  void UpdateDoubleClicks();
  // The view info's class is known once construction is over.
  void EnsureViewInfo();
  void SetStateBit(TgxBarControlStateBit Bit, bool On) {
    FState = On ? static_cast<Word>(FState | Bit) : static_cast<Word>(FState & ~Bit);
  }
};

// A live bar control: constructed and not yet destroyed; never nil.
bool IsBarControlAlive(const TCustomgxBarControl* AControl);
// The most recently activated bar control, or nil.
TCustomgxBarControl* TopActiveBarControl();
// The bar control under the cursor learns where the mouse is again: it
// forgets its last position and gets a mouse move there.
void RepostCursorPosition();

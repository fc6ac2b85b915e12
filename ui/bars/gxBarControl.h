#pragma once
// The window behind every visible bar (toolbar windows, sub-menus, popup
// menus): it shows one link collection through one item control per link,
// lays the controls out, hit-tests and paints them through the bar's
// painter, and keeps the chain of bars opened from each other that decides
// which window may take the mouse.
#include <windows.h>

#include <memory>
#include <set>

#include "gxBarFadingHelpers.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "gxBarToolkit.h"
#include "gxBarViewInfo.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Controls.h"
#include "platform/rtl/ClassRef.h"
#include "ui/foundation/uiCanvas.h"
#include "ui/foundation/uiWindowUtils.h"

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

class TCustomgxBarControl : public TCustomControl, public TgxBarOwnedWindow {
  RTL_CLASS(TCustomgxBarControl, TCustomControl)

 public:
  // The manager is the owner, or the one FindBarManagerFor gives.
  explicit TCustomgxBarControl(TComponent* AOwner);
  ~TCustomgxBarControl() override;
  void BeforeDestruction() override;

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
  virtual void CreateControls();
  virtual void DestroyControls();
  virtual void RequestRebuild() {}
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
  virtual void AssignItemLinks(TgxBarItemLinks* ALinks);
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
  virtual void SetSelectedItemControl(TgxBarItemControl* AControl);
  virtual void RepaintItemControl(TgxBarItemControl* AControl) = 0;
  virtual bool CanPaintNonClient() { return true; }
  virtual void DrawBackground(HDC DC, const TRect& R, bool WithSizeGrip, Integer Limit, bool Extra) = 0;
  virtual void DrawNonClientArea(HDC DC) {}
  virtual void FreeBackgroundBitmap();
  virtual void HandleKillFocus();
  virtual bool IsRealVertical() { return false; }
  virtual bool IsVertical() { return false; }
  virtual Integer GetBarKind() = 0;
  virtual void RebuildBar() { Rebuild(true); }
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
  void CycleToolbar(bool Forward);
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

// Layout flags of the links a toolbar window wraps (kept by the window).
struct TgxBarLinkLayoutFlags {
  std::set<const TgxBarItemLink*> BeginsNewRow;
};

class TgxBarControlViewInfo : public TCustomgxBarControlViewInfo {
 public:
  using TCustomgxBarControlViewInfo::TCustomgxBarControlViewInfo;
  void Calculate() override;
};

// The window of one toolbar: a child of its dock site while docked, a popup
// owned by the manager's form while floating (frame, caption, close
// button). It also shows a main menu (with the buttons of a maximized MDI
// child) and a status bar (with a size grip). While the user drags it both
// a docked and a floating window handle exist and only one shows.
class TgxBarControl : public TCustomgxBarControl {
  RTL_CLASS(TgxBarControl, TCustomgxBarControl)

 public:
  explicit TgxBarControl(TComponent* AOwner);
  ~TgxBarControl() override;

  // The second half of construction: the toolbar shown.
  void AttachBar(TgxBar* ABar);
  TgxBar* GetBar() const { return FBar; }
  TgxBars* GetBars() const;
  TgxDockControl* GetDockControl() const { return FDockControl; }
  TgxBarDockingStyle GetDockingStyle() const { return FDockingStyle; }
  bool IsFloating() const { return FDockingStyle == dsNone; }

  // ---- new virtual operations
  virtual bool DropsOversizedFirstLink() { return false; }
  virtual bool CanMoveBar();
  virtual bool IsWindowShowing();
  virtual bool IsMultiLine();
  virtual Integer CalcMinWidth(TgxBarDockingStyle Style);
  virtual Integer CalcMinHeight(TgxBarDockingStyle Style);
  virtual TRect GetDragAreaRect();
  virtual TSize CalcFloatingSize(TgxBarDockingStyle Style, Integer AWidth);
  virtual bool HasCaption() { return true; }
  virtual bool CanCloseBar();
  virtual bool HasMDIButtons();
  virtual void UpdateCaption();
  virtual String GetWindowCaption();
  // Hooks for windows that show the toolbar's glyph or caption buttons
  // themselves; the windows of this library draw them from the bar.
  virtual void UpdateCaptionButtons(TgxBarCaptionButton* Button) {}
  virtual void BarStateChanged() {}

  // ---- overrides of the bar base
  Integer GetGroupSeparatorSize() override;
  bool IsMainMenuBar() override;
  bool IsStatusBar() override;
  // The look's brush for this bar (a main menu or a status bar may keep
  // the button face).
  HBRUSH GetToolbarBrush() override;
  // Items draw over the bar's background: nothing else paints under them
  // (a new window, floating or a quick window, would show its bare
  // surface there).
  void DrawItemControl(TgxBarItemControl* AControl, TuiCanvas* ACanvas, const TRect& R) override;
  // The toolbar's own picture or the manager's bar picture.
  bool HasBackgroundBitmap() override;
  void SetMarkState(Byte State) override;
  void ApplyBarFont() override;
  // The bar's opacity while moving or floating (not in a quick-customization
  // window); opaque otherwise.
  void ApplyAlphaBlend() override;
  // The bar's own edit font when it has its own font, else the manager's.
  TFont* GetEditFont() override;
  void RepaintItemControl(TgxBarItemControl* AControl) override { Invalidate(); }
  void DrawBackground(HDC DC, const TRect& R, bool WithSizeGrip, Integer Limit, bool Extra) override;
  Integer GetBarKind() override { return 0; }
  TCustomgxBarControlViewInfo* CreateViewInfo() override { return new TgxBarControlViewInfo(this); }
  bool IsRealVertical() override { return FDockingStyle == dsLeft || FDockingStyle == dsRight; }
  bool IsVertical() override;
  bool HasMark() override;
  TRect GetMarkRect() override;
  void RecalcLayout() override;
  void CalcRows() override;
  void CalcTextMetrics() override;
  void RebuildLayout(bool Recreate) override;
  void WindowPosChanged(const WINDOWPOS& Pos) override;
  bool IsUpdateLocked() override;
  TRect GetItemRect(TgxBarItemControl* AControl) override;
  bool CanPaintNonClient() override;
  void DrawNonClientArea(HDC DC) override;
  // The dock site paints its own background under the toolbar, so that its
  // gradient or picture runs on through it; R is in the coordinates of the
  // area being painted (client, or window while the frame is drawn). False
  // when floating or without a dock site window.
  bool PaintDockBackground(HDC DC, const TRect& R);

  // ---- dimmed while another manager customizes (gxBarControlDimming.cpp)
  // The frame then goes through an off-screen bitmap that is dimmed before
  // it reaches the window; the client area is dimmed after painting.
  HDC GetNonClientDC(HRGN UpdateRegion) override;
  void ReleaseNonClientDC(HDC DC) override;
  bool IsDimmedByOtherCustomizing();
  void DimNonClientArea(HDC DC);
  // Items leave their background to what is under them: while dimmed, and on
  // the first paint after, the whole client gets a fresh background first.
  void PrepareClientForDimming(HDC DC);
  void DimClientArea(HDC DC);
  std::unique_ptr<TBitmap> FDrawBitmap;
  HRGN FDrawClip = nullptr;
  bool FClientDimmed = false;

  // ---- input (gxBarControlInput.cpp)
  void EnterBar(TgxBarItemControl* AControl) override;
  void LeaveBar() override;
  void HandleKeyChar(Word Key) override;
  void PressItemControl(TgxBarItemControl* AControl) override;
  void SetActiveState(bool Value) override;
  void SetSelectedItemControl(TgxBarItemControl* AControl) override;
  void DoKillFocus() override;
  void ControlClicked(TgxBarItemControl* AControl, TMouseButton Button, TShiftState Shift) override;
  void ShowContextPopup(TgxBarItemControl* AControl) override;
  TObject* GetDesignObject() override;
  void DoMouseMove(TShiftState Shift, const TPoint& P, TgxBarItemControl* AControl) override;
  void DoMouseLeave() override;
  // Also outside for a docked bar while another program's or form's window
  // is active.
  bool IsMouseOutside(bool UnmovedCounts) override;

  // ---- sizes (toolbar layout)
  Integer CalcMaxWidth(TgxBarDockingStyle Style);
  Integer CalcMaxHeight(TgxBarDockingStyle Style);
  // The mirror of CalcFloatingSize: the size for a given height.
  TSize CalcSizeForHeight(TgxBarDockingStyle Style, Integer AHeight);
  // The multi-line wrap for a length limit along the bar.
  TSize CalcWrappedSize(TgxBarDockingStyle Style, Integer Limit, TSize Size);
  // The same without recalculating the view info (the row layout's own).
  TSize WrapLinks(TgxBarDockingStyle Style, Integer Limit, TSize Size);
  // The window size a docking style needs (frames included).
  TSize GetSizeForDockingStyle(TgxBarDockingStyle Style);
  // The frame extents for a style: cx left + right, cy top + bottom.
  TSize GetFrameExtents(TgxBarDockingStyle Style);
  // The grab point scaled to the window size for a style.
  TPoint GetGrabOffset(TgxBarDockingStyle Style);
  void SetDragRatios(const TPoint& Grab, const TSize& Extent);
  bool GetTruncated() const { return FTruncated; }
  void SetTruncated(bool Value) { FTruncated = Value; }
  bool BeginsNewRow(const TgxBarItemLink* Link) const { return FLayoutFlags.BeginsNewRow.count(Link) != 0; }
  // The extent of the close or MDI buttons along the bar, 0 without.
  Integer GetButtonExtent();

  // ---- buttons and parts
  bool HasCloseOrMDIButtons();
  Integer MDIButtonsWidth();
  Integer MDIButtonsHeight();
  Integer GetMDIButtonWidth() const { return FMDIButtonWidth; }
  Integer GetMDIButtonHeight() const { return FMDIButtonHeight; }
  TRect MDIButtonRect(Integer Index);
  bool IsMDIButtonEnabled(Integer Index, UINT Mask);
  TRect CloseButtonRect();
  TRect SizeGripRect();
  Byte GetCloseButtonState() const { return FCloseButtonState; }
  void SetCloseButtonState(Byte Value);
  // The last non-client hit-test code decided (HTCAPTION over the grip).
  Integer GetHitTest() const { return FHitTest; }
  bool GetHasSizeGrip() const { return FHasSizeGrip; }

  // ---- docking
  bool IsMoving() const { return FMoving; }
  void SetMoving(bool Value);
  void ChangeDock(TgxBarDockingStyle Style, TgxDockControl* ADockControl);
  void ChangeDockingStyle(TgxBarDockingStyle Style);
  void StoreBarPosition();
  void SetDockControl(TgxDockControl* Value) { FDockControl = Value; }
  // Docked and floating handles kept while moving (nullptr otherwise).
  HWND GetDockedHandle() const { return FDockedHandle; }
  HWND GetFloatingHandle() const { return FFloatingHandle; }
  bool IsHandleLocked() const { return FHandleLock > 0; }
  // Being placed from the toolbar's properties (or re-inserted by a move).
  bool IsPlacingFromProperties() const { return FUpdateLock > 0; }
  TgxDockRow* GetDockRow() const;
  Integer GetDockRowIndex() const;
  Integer GetDockColIndex() const;
  TgxDockCol* GetDockCol() const;
  // Double click on the grip or caption: float a docked bar, dock a
  // floating one where it was docked last.
  void ToggleDocking();
  // The owner form's window is maximized (the status bar's size grip).
  bool IsOwnerFormMaximized() const;
  // MDI button state shared by every main menu.
  static bool MDIButtonPressed();
  static Integer MDIPressedIndex();

  // ---- mark and quick customization (gxBarControlMark.cpp)
  virtual String GetMarkHintText();
  virtual bool AllowsQuickCustomizing();
  virtual void FillHiddenLinks(TgxBarItemLinks* Links);
  // Another bar took the item selection.
  virtual void SelectionTakenBy(TCustomgxBarControl* Other) {}
  virtual TSize GetPopupSize() { return TSize{}; }
  // Places and shows a quick-customization window next to a mark rectangle;
  // that window is a higher room's, which places itself.
  virtual void ShowAtRect(const TRect& R) {}
  TRect GetParentMarkScreenRect();
  void CloseParentMark();
  // The 50 ms check of the "More Buttons" hint (the hint timer's tick).
  void MarkHintTimerTick();
  bool IsMarkHintTimerRunning() const { return FMarkHintTimer; }
  // For a quick-customization window: the toolbar whose mark opened it.
  TgxBar* GetPopupBar() const { return FPopupBar; }
  TgxBarControl* GetQuickPopup() const { return FQuickPopup; }
  void ForgetQuickPopup(TgxBarControl* APopup) {
    if (FQuickPopup == APopup) FQuickPopup = nullptr;
  }
  // Made on first use; freed with the window.
  TgxBarControlMarkFadingHelper* GetMarkFadingHelper();
  // Owner bounds, shadow and frame of the open quick popup follow this bar.
  void QuickPopupWindowPosChanged(const WINDOWPOS& Pos);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void WndProc(TMessage& Message) override;
  void Paint() override;
  // A new size lays the links out again.
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // The quick-customization window's half of construction: its own hidden
  // bar under the parent's font.
  void InitPopup(TgxBarControl* AParent, TgxBar* ABar);

 private:
  class TWindowInfo;
  friend class TWindowInfo;
  friend IgxBarToolbarWindow* ToolbarWindowInfo(TgxBarControl* AControl);
  friend class TgxBars;
  friend class TgxBar;
  void ToolbarNCCalcSize(TMessage& Message);
  void ToolbarNCHitTest(TMessage& Message);
  void ToolbarNCLButtonDown(TMessage& Message);
  void ToolbarSizing(TMessage& Message);
  void ToolbarGetMinMaxInfo(TMessage& Message);
  void ToolbarWindowPosChanging(TMessage& Message);
  void ToolbarSetCursor(TMessage& Message);
  void ToolbarDestroy(TMessage& Message);
  bool CaptionButtonLoop();
  void ActivateOwnerFormIfShown();
  void DrawCloseAndMDIButtons(HDC DC);
  Integer MDIButtonAt(const TPoint& P);
  void RedrawMDIButtons();
  void UpdateFloatingClientSize();
  // Runs the row layout with the recent limit lifted and restores it.
  Integer ClientLengthForLayout();
  void FinishRow(Integer First, Integer Last, Integer RowBreadth, bool Vertical);

  TgxBar* FBar = nullptr;
  TgxDockControl* FDockControl = nullptr;
  std::unique_ptr<TWindowInfo> FWindowInfo;
  Byte FCloseButtonState = 0;
  HWND FDockedHandle = nullptr;
  HWND FFloatingHandle = nullptr;
  bool FHasSizeGrip = false;
  Integer FHitTest = 0;
  Integer FHandleLock = 0;
  Integer FUpdateLock = 0;
  Integer FMDIButtonWidth = 0;
  Integer FMDIButtonHeight = 0;
  bool FMoving = false;
  bool FMovingChanging = false;
  bool FDockingStyleChanging = false;
  bool FTruncated = false;
  TPoint FDragRatioX{}, FDragRatioY{};
  TgxBarLinkLayoutFlags FLayoutFlags;
  // True while the frame is drawn: backgrounds are then in window
  // coordinates, else in client coordinates.
  bool FPaintingNonClient = false;
  // Mark and quick customization.
  TgxBar* FPopupBar = nullptr;
  TgxBarControl* FQuickPopup = nullptr;
  bool FMarkHintTimer = false;
  void KillMarkHintTimer();
  // Declared after the window information it reads: goes first.
  std::unique_ptr<TgxBarControlMarkFadingHelper> FMarkFadingHelper;
  // Keyboard entry: where the focus goes back to, and the bar that was
  // focused before.
  HWND FFocusBeforeEntry = nullptr;
  TCustomgxBarControl* FPreviousFocusedBar = nullptr;
};

IgxBarToolbarWindow* ToolbarWindowInfo(TgxBarControl* AControl);

#pragma once
// A toolbar's window and the view info that lays out its links.
#include <set>

#include "gxBarControl.h"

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
  void EnterNextToolbar(bool Forward) override;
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

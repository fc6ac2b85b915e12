#pragma once
// The window a drop-down editor opens below or above itself: a frame in one
// of four styles, an optional client edge and shadow, and an optional system
// panel with a size grip and a close button on the side away from the
// editor. The user resizes it by its frame or grip within minimum sizes,
// the work area and, for lookup lists, whole rows.
#include <windows.h>

#include <memory>

#include "uiLookAndFeel.h"
#include "uiContainerPopups.h"
#include "uiEditStyles.h"

class TuiCustomDropDownEdit;

// Posted to the popup with a typed character in WParam.
inline constexpr UINT UI_DROPDOWN_PASSCHAR = 0x8096;

// A resize zone: -1 moves the left or top edge, +1 the right or bottom one.
struct TuiSizingZone {
  Integer Horz = 0;
  Integer Vert = 0;
};

class TuiCustomEditPopupWindowViewInfo : public TuiContainerViewInfo {
 public:
  TuiEditPopupBorderStyle FrameStyle = epbsDefault;
  bool HasClientEdge = false;
  bool HasCloseButton = false;
  TRect CloseButtonRect;
  TuiLookAndFeelKind LookAndFeelKind = lfStandard;
  Integer CloseButtonThemeState = 0;
  // 1 normal, 2 hot, 3 pressed.
  Integer CloseGlyphState = 1;
  bool NativeLook = false;
  TuiLookAndFeelPainterClass Skin = nullptr;
  bool HasShadow = false;
  bool IsSizeable = false;
  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
  Byte GripCorner = 3;
  TRect GripRect;
  TRect GripHitRect;
  TRect FrameInnerRect;
  Integer ResizeBorderWidth = 0;
  Integer SysPanelHeight = 0;
  bool HasSysPanel = false;

  void PaintBackgroundAndBorder(TuiCanvas* ACanvas) override;

  // Virtual operations in slot order.
  virtual void Calculate();
  // Leaves Rect inside the frame.
  virtual void PaintPopupFrame(TuiCanvas* ACanvas, TRect& Rect);
  virtual void GetBorderExtents(TRect& R);
  void GetClientExtents(TRect& R) { GetBorderExtents(R); }
  virtual Integer GetSysPanelHeight() { return PanelBaseHeight(); }
  // False: no zone at (X, Y).
  virtual bool HitTestSizingZone(Integer X, Integer Y, TuiSizingZone& Zone);

  bool GripOnTop() const { return GripCorner < 2; }
  bool GripOnLeft() const { return GripCorner == 0 || GripCorner == 2; }
  Integer PanelBaseHeight();
  Integer ClientEdgeWidth();
  Integer FrameWidth(bool IncludeEdge);

 protected:
  void CalculateGripRects();
  void CalculateCloseButtonRect();
  void PaintGrip(TuiCanvas* ACanvas);
  void PaintCloseButton(TuiCanvas* ACanvas);
};

class TuiCustomEditPopupWindow : public TuiCustomPopupWindow {
 public:
  explicit TuiCustomEditPopupWindow(TControl* AOwnerControl);
  ~TuiCustomEditPopupWindow() override;

  TuiCustomDropDownEdit* GetEdit() const;
  TuiCustomEditPopupWindowViewInfo* ViewInfo() const {
    return static_cast<TuiCustomEditPopupWindowViewInfo*>(GetPopupViewInfo());
  }

  bool PositioningLock = false;
  bool FitContent = false;
  Integer MinPopupHeight = 0;
  Integer MinPopupWidth = 0;
  Integer PreferredHeight = 0;
  Integer PreferredWidth = 0;

  TuiEditPopupBorderStyle GetFrameStyle() const { return FFrameStyle; }
  void SetFrameStyle(TuiEditPopupBorderStyle Value);
  bool GetHasClientEdge() const { return FHasClientEdge; }
  void SetHasClientEdge(bool Value);
  bool GetHasCloseButton() const { return FHasCloseButton; }
  void SetHasCloseButton(bool Value);
  bool GetNativeLook() const { return FNativeLook; }
  void SetNativeLook(bool Value);
  bool GetHasShadow() const { return FHasShadow; }
  void SetHasShadow(bool Value);
  bool GetIsSizeable() const { return FIsSizeable; }
  void SetIsSizeable(bool Value);
  bool GetHasSysPanel() const { return FHasSysPanel; }
  void SetHasSysPanel(bool Value);
  TuiSizeFrame* GetSizeFrame() const { return FSizeFrame.get(); }

  bool CanCorrectBounds() override;
  void DoClosed() override;
  void DoClosing() override;
  void CloseUp() override;
  void ShowPopup(TWinControl* FocusedControl) override;
  TuiContainerViewInfoClass GetPaintInfoClass() override;
  TPoint CalculatePosition() override;
  void AdjustClientSize() override;

  // Virtual operations in slot order.
  virtual void CalculateViewInfo();
  virtual void PassKeyToFocusedControl(char Key);
  virtual void GetMinSize(TSize& Size);

  // The largest content the popup can hold next to its editor.
  TSize GetLargestContentSize();
  // May adjust the size; false keeps the current one.
  virtual bool CanResize(Integer& NewWidth, Integer& NewHeight);
  void UpdateWindowRegion();
  // The window takes R, recalculates, and the editor re-places its content.
  void ApplyBounds(const TRect& R);
  // Destroys the window; the next show makes it again.
  void ReleaseWindow() {
    if (HandleAllocated()) DestroyHandle();
  }

 protected:
  void AdjustClientRect(TRect& Rect) override;
  void CreateParams(TCreateParams& Params) override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseLeave(TControl* AControl) override;
  void WndProc(TMessage& Message) override;

 private:
  void RepaintCloseButton();
  void SetCloseGlyphState(Integer State);
  void ResizeTo(Integer X, Integer Y);
  void EndResize(Integer X, Integer Y);

  TuiEditPopupBorderStyle FFrameStyle = epbsDefault;
  bool FHasClientEdge = false;
  bool FHasCloseButton = false;
  bool FNativeLook = false;
  bool FHasShadow = false;
  bool FIsSizeable = false;
  bool FHasSysPanel = false;
  std::unique_ptr<TuiSizeFrame> FSizeFrame;
};

using TuiEditPopupWindowClass = TuiCustomEditPopupWindow* (*)(TControl* OwnerControl);

// Whether a popup is being resized by the mouse (one at a time).
bool IsPopupResizing();

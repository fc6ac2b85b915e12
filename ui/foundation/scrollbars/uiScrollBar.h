#pragma once
// A scroll bar drawn by its look and feel's painter rather than by the
// system: own hit testing, thumb dragging and auto-repeat, with the scroll
// and change events of the class library's scroll bar.
#include <windows.h>

#include <functional>
#include <memory>

#include "Bitmap.h"
#include "Controls.h"
#include "gxThemes.h"
#include "uiCanvas.h"
#include "uiControls.h"
#include "uiLookAndFeel.h"
#include "uiPainters.h"
#include "uiPopupWindows.h"

// The zones in the order the painters number their scroll-bar parts.
enum TuiScrollBarZone { szNone, szLineUp, szLineDown, szThumb, szPageUp, szPageDown };

using TScrollBarInc = SmallInt;
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, Integer& ScrollPos)>;

// The room a system scroll bar takes: vertical bar width, horizontal bar height.
TSize GetSystemScrollBarSize();

class TuiScrollBar;

class TuiScrollBarViewInfo : public TObject {
 public:
  explicit TuiScrollBarViewInfo(TuiScrollBar* AScrollBar);

  // Arrows, then the thumb and the page areas.
  virtual void ComputeZoneRects();
  virtual void ComputeLayout() { ComputeZoneRects(); }
  // The thumb from the bar's range and position, then the page areas.
  void ComputeThumbRect();
  // The page areas around the thumb as it stands.
  void ComputePageRects();

  TuiScrollBar* GetScrollBar() const { return FScrollBar; }

  TRect BottomRightArrowRect;
  TRect PageDownRect;
  TRect PageUpRect;
  TRect ThumbRect;
  Integer MinThumbSize = 0;
  TRect TopLeftArrowRect;

 private:
  TuiScrollBar* FScrollBar;
};

class TuiScrollBar : public TCustomControl {
 public:
  explicit TuiScrollBar(TComponent* AOwner);
  ~TuiScrollBar() override;

  TScrollBarKind GetKind() const { return FKind; }
  void SetKind(TScrollBarKind Value);
  TScrollBarInc GetLargeChange() const { return FLargeChange; }
  void SetLargeChange(TScrollBarInc Value) { FLargeChange = Value; }
  TScrollBarInc GetSmallChange() const { return FSmallChange; }
  void SetSmallChange(TScrollBarInc Value) { FSmallChange = Value; }
  Integer GetMax() const { return FMax; }
  void SetMax(Integer Value) { ApplyScrollRange(FMin, Value, true, FPageSize, FPosition); }
  Integer GetMin() const { return FMin; }
  void SetMin(Integer Value) { ApplyScrollRange(Value, FMax, true, FPageSize, FPosition); }
  Integer GetPageSize() const { return FPageSize; }
  void SetPageSize(Integer Value) { ApplyScrollRange(FMin, FMax, true, Value, FPosition); }
  Integer GetPosition() const { return FPosition; }
  void SetPosition(Integer Value) { ApplyScrollRange(FMin, FMax, true, FPageSize, Value); }
  bool GetUnlimitedTracking() const { return FUnlimitedTracking; }
  void SetUnlimitedTracking(bool Value) { FUnlimitedTracking = Value; }
  TuiLookAndFeel* GetLookAndFeel() const { return FLookAndFeel.get(); }
  void SetLookAndFeel(TuiLookAndFeel* Value) { FLookAndFeel->Assign(Value); }

  // Ctl3D as asked for; a skin painter may keep the window's value off.
  bool GetCtl3D() const { return FWindowCtl3D || FRequestedCtl3D; }
  void SetCtl3D(bool Value);
  bool GetWindowCtl3D() const { return FWindowCtl3D; }
  bool GetParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool Value) { FParentCtl3D = Value; }

  // Raises EInvalidOperation when Max is below Min or below APageSize.
  void ApplyScrollRange(Integer AMin, Integer AMax, bool Redraw, Integer APageSize, Integer APosition);
  TuiScrollBarZone ZoneAtPoint(const TPoint& P);
  Integer PositionFromThumb();
  void ScrollStep(TScrollCode Code);
  TuiButtonState GetPartState(TuiScrollBarZone Zone);
  const TuiCustomLookAndFeelPainter* GetPainter() const;

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

  TuiScrollBarViewInfo* GetViewInfo() const { return FViewInfo.get(); }
  TuiScrollBarZone GetPressedZone() const { return FPressedZone; }
  TuiScrollBarZone GetHotZone() const { return FHotZone; }
  TuiTimer* GetRepeatTimer() const { return FRepeatTimer.get(); }
  TBitmap* GetBitmap() const { return FBitmap.get(); }

  TNotifyEvent OnChange;
  TScrollEvent OnScroll;

  // Virtual operations in slot order.
  virtual void DoChange();
  virtual std::unique_ptr<TuiScrollBarViewInfo> ViewInfoClass();
  virtual void PaintAllParts(TuiCanvas* ACanvas);
  virtual void PaintBackgroundArea(TuiCanvas* ACanvas, const TRect& R);
  virtual void PaintPartWithPainter(TuiCanvas* ACanvas, const TRect& R, TuiScrollBarZone Zone, TuiButtonState State);
  virtual void PaintPartInState(TuiCanvas* ACanvas, const TRect& R, TuiScrollBarZone Zone);
  virtual bool IsHotTrackEnabled();
  virtual void FireOnScroll(TScrollCode Code, Integer& Position);
  virtual Integer GetMinThumbSize();

 protected:
  void WndProc(TMessage& Message) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseEnter() override;
  void MouseLeave() override;

  // Ends an arrow, page or thumb press.
  void StopScrolling();

 private:
  void LookAndFeelChanged(TuiLookAndFeel* Sender, TuiLookAndFeelValues Values);
  void ThemeChanged();
  void RepeatTimerTick(TObject* Sender);
  void RepaintIfShown();
  void ThumbDragTo(const TPoint& P);
  bool IsArrowOrPageZone(TuiScrollBarZone Zone) const { return Zone != szNone && Zone != szThumb; }

  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TuiCanvas> FCanvas;
  TPoint FMouseDownPoint;
  TScrollBarKind FKind = sbHorizontal;
  TScrollBarInc FLargeChange = 1;
  std::unique_ptr<TuiLookAndFeel> FLookAndFeel;
  Integer FMax = 100;
  Integer FMin = 0;
  Integer FPageSize = 0;
  Integer FPosition = 0;
  bool FRequestedCtl3D = true;
  Integer FSavedPosition = 0;
  TPoint FSavedThumbPoint;
  TScrollBarInc FSmallChange = 1;
  std::unique_ptr<TgxThemeChangedNotificator> FThemeNotificator;
  std::unique_ptr<TuiTimer> FRepeatTimer;
  bool FUnlimitedTracking = false;
  TuiScrollBarZone FPressedZone = szNone;
  TuiScrollBarZone FHotZone = szNone;
  std::unique_ptr<TuiScrollBarViewInfo> FViewInfo;
  bool FWindowCtl3D = true;
  bool FParentCtl3D = true;
};

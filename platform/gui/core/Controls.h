#pragma once
// Visual controls: the control base (TControl, Control.h), windowed controls
// (TWinControl, WinControl.h), controls that paint themselves on a canvas
// (TCustomControl) and controls without a window that their parent paints
// (TGraphicControl).
#include <windows.h>

#include <functional>
#include <memory>

#include "Canvas.h"
#include "WinControl.h"

// Paints on the device context of its control: the window's while painting
// or any time (a DC is fetched on demand).
class TControlCanvas : public TCanvas {
 public:
  explicit TControlCanvas(TControl* Control) : FControl(Control) {}
  ~TControlCanvas() override { FreeHandle(); }
  TControl* GetControl() const { return FControl; }
  // Gives the fetched DC back to the window.
  void FreeHandle();
  // Runs `paint` with this canvas bound to a paint DC and set to the control's font and colour.
  void PaintOn(HDC DC, TFont* Font, TColor Color, const std::function<void()>& paint);

 protected:
  void CreateHandle() override;

 private:
  TControl* FControl;
  HDC FDeviceContext = nullptr;
  HWND FWindowHandle = nullptr;
};

// A windowed control that paints itself through Paint on its canvas.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* GetCanvas() const { return FCanvas.get(); }
  TNotifyEvent OnPaint;

 protected:
  virtual void Paint();
  void PaintWindow(HDC DC) override;

 private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// A control without a window: its parent hands it the parent's DC.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* GetCanvas() const { return FCanvas.get(); }
  TNotifyEvent OnPaint;

 protected:
  virtual void Paint();
  void WndProc(TMessage& Message) override;

 private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

#pragma once
// The computed look of one container and the painting of its background,
// border and shadow from it.
#include <memory>

#include "uiCanvas.h"
#include "uiPainters.h"
#include "uiContainerStyles.h"

enum TuiContainerStateFlag { cstNormal, cstFocused, cstDisabled, cstHot };
// As bits: cstNormal 1, cstFocused 2, cstDisabled 4, cstHot 8.
using TuiContainerStateFlags = TSet<TuiContainerStateFlag>;

enum TuiHotTrackLevel { htlNone, htlIdle, htlHot };

class TuiContainerViewInfo : public TObject {
 public:
  TuiContainerViewInfo();
  ~TuiContainerViewInfo() override = default;

  TColor BackColor = clWindow;
  TColor FrameColor = clWindowFrame;
  TRect InnerRect;
  TuiContainerBorderStyle DrawnBorderStyle = cbsNone;
  Integer BorderThickness = 0;
  TRect OuterBounds;
  TRect ClientArea;
  TuiContainerStateFlags StateFlags;
  TuiBorders BorderEdges = uiAllBorders;
  TuiHotTrackLevel HotTrackLevel = htlNone;
  Integer ThemePart = 0;
  Integer ThemeState = 0;
  bool UseNativeStyle = false;
  const TuiCustomLookAndFeelPainter* ExtendedPainter = nullptr;
  bool ShadowOn = false;
  Byte ThemedKind = 0;

  // Virtual operations in slot order.
  virtual void PaintBorder(TuiCanvas* ACanvas, const TRect& R);
  virtual TuiContainerBorderStyle GetEffectiveBorderStyle() const { return DrawnBorderStyle; }
  virtual void PaintBackgroundAndBorder(TuiCanvas* ACanvas);
  virtual void AssignBackgroundColor(TColor Color) { BackColor = Color; }
  virtual void CopyFrom(TuiContainerViewInfo* ViewInfo);
  // What to repaint when switching from OtherViewInfo; the caller owns it.
  virtual std::unique_ptr<TuiRegion> CreateUpdateRegion(TuiContainerViewInfo* OtherViewInfo);
  virtual void ShiftBy(Integer DX, Integer DY);
  virtual void DrawOnCanvas(TuiCanvas* ACanvas) { PaintBackgroundAndBorder(ACanvas); }

  // The native border's colour: the list-box theme with desktop
  // composition, else the combo-box theme; false when the theme has none.
  static bool GetNativeBorderColor(TColor& Color);

 protected:
  void PaintPlainBackground(TuiCanvas* ACanvas);
  void PaintNativeBackground(TuiCanvas* ACanvas);
};

// Creates the view info of a container class.
using TuiContainerViewInfoClass = TuiContainerViewInfo* (*)();

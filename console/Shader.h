#pragma once
// The gradient panel that serves as the message dialog's background, and the
// band fill it paints with.
#include "Colors.h"
#include "ExtCtrls.h"

// Fills Rect with Bands bands (0 taken as 1) from FromColor to ToColor; bands
// run left to right when Horizontal, top to bottom otherwise.
void PaintGradientBands(TCanvas* Canvas, TColor FromColor, TColor ToColor, bool Horizontal, const TRect& Rect,
                        Integer Bands);

class TShader : public TCustomPanel {
 public:
  // Painting always uses this many bands, whatever Steps says.
  static constexpr Integer PaintBands = 128;

  explicit TShader(TComponent* AOwner);

  TColor GetFromColor() const { return FFromColor; }
  void SetFromColor(TColor Value) { Change(FFromColor, Value); }
  TColor GetToColor() const { return FToColor; }
  void SetToColor(TColor Value) { Change(FToColor, Value); }
  TColor GetFromColorMirror() const { return FFromColorMirror; }
  void SetFromColorMirror(TColor Value) { Change(FFromColorMirror, Value); }
  TColor GetToColorMirror() const { return FToColorMirror; }
  void SetToColorMirror(TColor Value) { Change(FToColorMirror, Value); }
  SmallInt GetSteps() const { return FSteps; }
  void SetSteps(SmallInt Value) { Change(FSteps, Value); }
  // True: left to right; False: top to bottom.
  bool GetDirection() const { return FDirection; }
  void SetDirection(bool Value) { Change(FDirection, Value); }
  String GetVersion() const { return "1.2.1.1"; }
  // Stored layouts may carry another version text; it is ignored.
  void SetVersion(const String&) {}
  // The four parts of the version, high byte first.
  virtual Cardinal VersionNumber() const { return 0x01020101; }

  // Paints the gradient (or the two mirrored halves) over Rect.
  void PaintGradient(TCanvas* Canvas, const TRect& Rect) const;

 protected:
  void Paint() override;

 private:
  template <typename T>
  void Change(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Invalidate();
  }

  TColor FFromColor = clBlue;
  TColor FToColor = clBlack;
  TColor FFromColorMirror = clNone;
  TColor FToColorMirror = clNone;
  SmallInt FSteps = 20;
  bool FDirection = false;
};

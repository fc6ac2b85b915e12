#pragma once
// Graphic resources the painters share for the whole process: radio-button
// images of the four classic looks, pre-rendered from the system radio's
// shape; the row-indicator glyphs; the two dithered scroll-bar page patterns.
#include <windows.h>

#include <array>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "ImageList.h"
#include "uiCanvas.h"
#include "uiLookAndFeel.h"
#include "uiPainters.h"

// Pixel classes of a radio image.
inline constexpr Integer uirpOutside = 0;
inline constexpr Integer uirpOuterRingLight = 1;  // outer ring, upper-left half
inline constexpr Integer uirpOuterRingDark = 2;   // outer ring, lower-right half
inline constexpr Integer uirpInnerRingLight = 3;
inline constexpr Integer uirpInnerRingDark = 4;
inline constexpr Integer uirpInterior = 5;
inline constexpr Integer uirpDot = 6;

inline constexpr Integer uiRadioImageCount = 128;

class TuiRadioButtonImageList : public TObject {
 public:
  TuiRadioButtonImageList();
  ~TuiRadioButtonImageList() override;
  TuiRadioButtonImageList(const TuiRadioButtonImageList&) = delete;
  TuiRadioButtonImageList& operator=(const TuiRadioButtonImageList&) = delete;

  // uibsDefault has no image of its own: it is drawn as uibsNormal.
  void PaintImage(TuiCanvas* ACanvas, Integer X, Integer Y, TColor BackgroundColor, TuiLookAndFeelKind Kind,
                  TuiButtonState State, bool Checked, bool Highlighted, bool Emphasized);
  TSize GetRadioImageSize() const;
  // Recomputes the colours; shapes, mask and size are kept.
  void RebuildImages();
  // Builds all images, only while the list is empty.
  void BuildImages();
  static Integer GetImageKey(TuiLookAndFeelKind Kind, TuiButtonState State, bool Checked, bool Highlighted,
                             bool Emphasized);

  TBitmap* GetMask() const { return FMask.get(); }
  TImageList* GetImages() const { return FImages.get(); }
  const TRect& GetDotBounds() const { return FDotBounds; }
  const TRect& GetCircleBounds() const { return FCircleBounds; }
  // Rows of pixel classes, RadioImageSize.cy by RadioImageSize.cx.
  const std::vector<std::vector<Integer>>& GetPattern() const { return FPattern; }

 private:
  void MeasureSystemRadio();
  void BuildPattern();
  void PutInInnerRing(Integer X, Integer Y);

  std::unique_ptr<TBitmap> FMask;
  std::unique_ptr<TImageList> FImages;
  TRect FDotBounds;
  std::vector<std::vector<Integer>> FPattern;
  TRect FCircleBounds;
};

// Colours of one image by pixel class (system colours unresolved).
std::array<TColor, 7> GetRadioImageColors(TuiLookAndFeelKind Kind, TuiButtonState State, bool Checked,
                                          bool Highlighted, bool Emphasized);
TColor GetRadioBodyColor(TuiLookAndFeelKind Kind, TuiButtonState State);

// The shared list, created and built on first use.
TuiRadioButtonImageList* GetRadioButtonImages();
bool RadioButtonImagesExist();
// Measured when the shared list is created.
TSize GetRadioImageSizeValue();
// Test seam: with true the system draws no radio shape (as where
// DrawFrameControl draws nothing) for lists created afterwards.
void SetSystemRadioShapeDisabled(bool Value);
const std::vector<Integer>& GetRadioImageIndexMap();

// What the classic painters draw a radio button with.
void PaintRadioButtonImage(TuiCanvas* ACanvas, Integer X, Integer Y, TColor BackgroundColor,
                           TuiLookAndFeelKind Kind, TuiButtonState State, bool Checked, bool Highlighted,
                           bool Emphasized);
TSize GetRadioButtonImageSize();

// Row-indicator glyphs: image i is indicator kind i + 1. nullptr outside the
// unit's lifetime.
TImageList* GetIndicatorImages();
void LoadIndicatorImages();

// Index 0 the normal page pattern, 1 the pressed one; nullptr until created.
TBitmap* GetScrollBarPattern(Integer Index);
void CreateScrollBarPatterns();
void RefreshScrollBarPatterns();
// The scroll bars' call when the theme or the system colours change: refreshes
// the patterns while the unit is up, nothing before or after.
void RefreshScrollBarPatternsIfAny();

// Rebuilds the radio images when the system colours change.
class TSystemPaletteChangedNotifier : public TuiSystemPaletteChangedNotifier {
 public:
  TSystemPaletteChangedNotifier() : TuiSystemPaletteChangedNotifier(true) {}
  void FireChanged() override;
};

// The unit's start-up and shut-down; they run with the program and may be
// run again by tests.
void InitializePainterImagesUnit();
void FinalizePainterImagesUnit();

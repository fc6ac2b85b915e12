#pragma once
// Bitmaps of the library: TuiBitmap (update lock, own TuiCanvas, turning,
// the packed stored form), TuiBitmap32 (always 32 bits per pixel) and
// TuiAlphaBitmap (per-pixel operations over blue, green, red, alpha); the
// pixel-array access all per-pixel work goes through is uiBitmapPixels'.
#include <windows.h>

#include <memory>
#include <vector>

#include "Bitmap.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Lists.h"
#include "uiBitmapPixels.h"
#include "uiCanvas.h"

// Blends the colour C, with its own alpha, into P at the constant alpha A.
void blendPixel(RGBQUAD& P, const RGBQUAD& C, Byte A);

// ---------------------------------------------------------------- TuiBitmap

class TuiBitmap : public TBitmap {
  RTL_CLASS(TuiBitmap, TBitmap)

 public:
  TuiBitmap() : TuiBitmap(0, 0) {}
  TuiBitmap(Integer AWidth, Integer AHeight, TPixelFormat APixelFormat = pf24bit);
  explicit TuiBitmap(const TRect& R, TPixelFormat APixelFormat = pf24bit);
  ~TuiBitmap() override;

  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TuiBitmap>(); }
  // While locked only remembers the change; otherwise tells the listeners,
  // then UpdateContents.
  void Changed(TObject* Sender) override;
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;
  // Negative sizes count as 0; one notification for both dimensions.
  void SetSize(Integer AWidth, Integer AHeight) override;

  void LockUpdate() { ++FLockCount; }
  // The last unlock notifies when Force or when something changed.
  void UnlockUpdate(bool Force = false);
  bool IsLocked() const { return FLockCount > 0; }

  bool GetCompressData() const { return FCompressData; }
  void SetCompressData(bool Value) { FCompressData = Value; }
  TuiCanvas* GetuiCanvas() const { return FuiCanvas.get(); }
  TRect GetClientRect() const { return TRect{0, 0, GetWidth(), GetHeight()}; }

  void CopyFromBitmap(TBitmap* Bitmap, TCopyMode RasterOp = cmSrcCopy);
  void CopyFromBitmapRect(TBitmap* Bitmap, const TRect& DestRect, TCopyMode RasterOp, const TPoint& SourcePoint);
  void Rotate(TuiTurnAngle Angle, bool FlipVertically = false);

 protected:
  void Initialize(Integer AWidth, Integer AHeight, TPixelFormat APixelFormat);
  // After every unlocked change.
  virtual void UpdateContents() {}

 private:
  bool FCompressData = false;
  std::unique_ptr<TuiCanvas> FuiCanvas;
  Integer FLockCount = 0;
  bool FLockModified = false;
};

// ---------------------------------------------------------------- TuiBitmap32

class TuiBitmap32 : public TuiBitmap {
  RTL_CLASS(TuiBitmap32, TuiBitmap)

 public:
  TuiBitmap32() : TuiBitmap32(0, 0) {}
  TuiBitmap32(Integer AWidth, Integer AHeight, bool AClear = false);
  explicit TuiBitmap32(const TRect& R, bool AClear = false);

  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TuiBitmap32>(); }
  // Ends 32-bit even when the load fails.
  void LoadFromStream(TStream* Stream) override;

  // All four bytes of every pixel 0.
  virtual void Clear();
  // Bottom row first.
  void GetPixels(TRGBColors& Colors);
  void SetPixels(const TRGBColors& Colors);
  void SetAlphaChannel(Byte Value);
  void MakeOpaque() { SetAlphaChannel(255); }
  bool HasAlphaChannel();
  // Draws this bitmap scaled into DestRect of Target at opacity Alpha.
  void BlendInto(TBitmap* Target, const TRect& DestRect, Byte Alpha = 255, bool Smooth = false);

 protected:
  // Raises EgxException "Wrong PixelFormat" unless 32 bits per pixel.
  void UpdateContents() override;
};

// Clears every pixel of Bitmap where Mask is white (destination and not source).
void ClearMaskedArea(TBitmap* Bitmap, TBitmap* Mask);

// ---------------------------------------------------------------- TuiAlphaBitmap

// Colours as the blue, green, red part of a pixel (alpha 0).
class TuiColorList : public TList {
 public:
  Integer AddColor(TColor Color);
  Cardinal GetColor(Integer Index) const { return static_cast<Cardinal>(reinterpret_cast<uintptr_t>(Get(Index))); }
  // Whether the lower 24 bits of the pixel are listed.
  bool ContainsPixel(const RGBQUAD& Pixel) const;
};

enum TuiPixelOperation {
  poLighten, poDisable, poGrayAverage, poMakeOpaque, poToMask, poGrayLuma, poGrayAlternate, poFixAlpha, poHatch,
  poFillBackground, poMakeTransparent
};

#pragma pack(push, 1)
struct TuiHatchData {
  RGBQUAD Color1;
  Byte Alpha1;
  RGBQUAD Color2;
  Byte Alpha2;
  Byte Step;
};
#pragma pack(pop)

class TuiAlphaBitmap : public TuiBitmap32 {
  RTL_CLASS(TuiAlphaBitmap, TuiBitmap32)

 public:
  TuiAlphaBitmap() : TuiAlphaBitmap(0, 0) {}
  TuiAlphaBitmap(Integer AWidth, Integer AHeight);
  TuiAlphaBitmap(Integer AWidth, Integer AHeight, const RGBQUAD& ABackground);

  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TuiAlphaBitmap>(); }
  // The background when its alpha byte is not 0, otherwise black.
  void Clear() override;

  const RGBQUAD& GetBackground() const { return FBackground; }
  void SetBackground(const RGBQUAD& Value) { FBackground = Value; }
  TuiColorList* GetTransparentColors() { return &FTransparentColors; }
  Integer GetPixelX() const { return FPixelX; }
  Integer GetPixelY() const { return FPixelY; }

  // The only transparent colour, and the background with alpha 0; then poFixAlpha.
  void SetTransparentColor(TColor Color);
  bool IsTransparentPixel(const RGBQUAD& Pixel) const;
  void ApplyPixelOperation(TuiPixelOperation Operation);
  void SetHatch(const TuiHatchData& Hatch);
  void DrawHatch(TColor Color1, TColor Color2, Byte Step, Byte Alpha1 = 255, Byte Alpha2 = 255);

 private:
  void applyTo(RGBQUAD& P, TuiPixelOperation Operation);

  RGBQUAD FBackground{0, 0, 0, 0};
  TuiColorList FTransparentColors;
  Integer FPixelX = 0;
  Integer FPixelY = 0;
  TuiHatchData FHatch{};
};

void ResizeAndClearBitmap32(TuiAlphaBitmap* Bitmap, Integer Width, Integer Height);
// A coloured copy of Mask's shape under the image, shifted Offset pixels
// down and right; with Grow the bitmap grows by Offset to hold it.
void DrawBitmapShadow(TuiBitmap32* Bitmap, TBitmap* Mask, Integer Offset, bool Grow, TColor Color);
// Target gets white where Source is transparent and black elsewhere.
void MakeBitmapMask(TuiBitmap32* Source, TBitmap* Target);

#pragma once
// A bitmap picture over a system bitmap: a DIB section for the explicit pixel
// formats, a device-dependent bitmap for pfDevice. Its canvas keeps one
// memory device context with the bitmap selected for as long as it lives.
#include <windows.h>

#include <memory>

#include "Canvas.h"
#include "Graphic.h"

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TBitmapHandleType { bmDIB, bmDDB };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmap;

// The canvas of a bitmap: a memory DC made on first use.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* Bitmap) : FBitmap(Bitmap) {}
  ~TBitmapCanvas() override;
  // Takes the bitmap out of the DC (before the bitmap's handle changes).
  void DetachBitmap();

 protected:
  void CreateHandle() override;

 private:
  TBitmap* FBitmap;
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
};

class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(Integer AWidth, Integer AHeight, TPixelFormat Format = pfDevice);
  ~TBitmap() override;

  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TBitmap>(); }
  // Copies another bitmap's image (a real copy, not a shared handle); nil empties.
  void Assign(TPersistent* Source) override;

  bool GetEmpty() const override { return FWidth == 0 || FHeight == 0; }
  Integer GetWidth() const override { return FWidth; }
  Integer GetHeight() const override { return FHeight; }
  void SetWidth(Integer Value) override { SetSize(Value, FHeight); }
  void SetHeight(Integer Value) override { SetSize(FWidth, Value); }
  // Keeps the part of the image that fits; negative sizes count as 0.
  void SetSize(Integer AWidth, Integer AHeight) override;

  // The system bitmap, 0 while the bitmap is empty.
  HBITMAP GetHandle();
  // Adopts a system bitmap; size and format are taken from it.
  void SetHandle(HBITMAP Value);
  // Gives up the system bitmap to the caller; the bitmap becomes empty.
  HBITMAP ReleaseHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  TBitmapHandleType GetHandleType() const;

  TCanvas* GetCanvas();

  TPixelFormat GetPixelFormat() const;
  // Converts the image to the new format.
  void SetPixelFormat(TPixelFormat Value);
  bool GetMonochrome() const { return GetPixelFormat() == pf1bit; }
  void SetMonochrome(bool Value) { SetPixelFormat(Value ? pf1bit : pfDevice); }

  // The first byte of a row (0 is the top row); a device bitmap becomes a DIB first.
  void* ScanLine(Integer Row);

  // clDefault (tmAuto) means the colour of the bottom-left pixel.
  TColor GetTransparentColor();
  void SetTransparentColor(TColor Value);
  TTransparentMode GetTransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value);

  // Lets go of the memory DC; the canvas makes a new one on next use.
  void Dormant();
  void FreeImage() {}

  // The bitmap file form.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  void Draw(TCanvas* ACanvas, const TRect& Rect) override;

 private:
  friend class TBitmapCanvas;
  void ReplaceHandle(HBITMAP Handle, bool Notify = true);
  void DIBNeeded();

  HBITMAP FHandle = nullptr;
  Integer FWidth = 0;
  Integer FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;  // the format an empty bitmap will be made with
  std::unique_ptr<TBitmapCanvas> FCanvas;
  TColor FTransparentColor = clDefault;
  TTransparentMode FTransparentMode = tmAuto;
};

// Bits per pixel of a format; 0 for pfDevice and pfCustom.
Integer PixelFormatBits(TPixelFormat Format);
// A new DIB section of the format (a device bitmap for pfDevice), zero-filled.
HBITMAP CreateBitmapOfFormat(Integer Width, Integer Height, TPixelFormat Format);

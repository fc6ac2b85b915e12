#pragma once
// GDI+ bound at run time (the program also runs without it), the start-up
// and shut-down order it needs, images over GDI+ bitmaps with scaling,
// constant opacity and blending, and the PNG picture.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Graphic.h"
#include "platform/rtl/ClassRef.h"
#include "gxCore.h"

// ---------------------------------------------------------------- binding

// Loads the library first when it is not available; a failed load is tried
// again at the next call.
bool IsGdiPlusAvailable();
void LoadGdiPlus();
void UnloadGdiPlus();
// The 97 bound entries in lookup order; nullptr while not bound.
Integer GetGdiPlusEntryCount();
const char* GetGdiPlusEntryName(Integer Index);
FARPROC GetGdiPlusEntry(Integer Index);
// The encoder's class id; zero until FindPngEncoder found it.
const CLSID& GetPngEncoderClsid();
// Test seam: the library file the next load uses.
void SetGdiPlusLibraryName(const String& Name);
// Whether the library calls the entry, so that the binding needs it; the
// other entries may be missing.
bool IsGdiPlusEntryRequired(Integer Index);

// ---------------------------------------------------------------- units loader

using TgxUnitProc = void (*)();

class TgxUnitsLoader : public TObject {
 public:
  ~TgxUnitsLoader() override { Finalize(); }
  // In a program InitProc runs at once; in a library it waits for the
  // host. Either may be nullptr.
  void RegisterUnitProcs(TgxUnitProc InitProc, TgxUnitProc FinalProc);
  // Runs FinalProc when it was listed.
  void UnregisterUnitProcs(TgxUnitProc FinalProc);
  // Every listed finalisation, last first, once initialisation ran.
  void Finalize();
  // Runs the queued initialisations (a library's host calls it).
  void Initialize();

  Integer GetFinalizationCount() const { return static_cast<Integer>(FFinalProcs.size()); }
  static bool GetInitialized() { return FInitialized; }

 private:
  std::vector<TgxUnitProc> FInitProcs;
  std::vector<TgxUnitProc> FFinalProcs;
  static inline bool FInitialized = false;
};

TgxUnitsLoader* GetUnitsLoader();
// This code runs inside a dynamic library rather than the program.
bool IsLibraryModule();
// What a library must call before it is unloaded.
void gxFinalizeGDIPlus();
// Raises EgxException when a library is left with GDI+ running and
// finalisations pending.
void CheckGdiPlusFinalized();

// ---------------------------------------------------------------- images

// 32-bit pixels as a 32-bit DIB holds them (blue, green, red, alpha), rows
// top-down.
using TgxRGBColors = std::vector<RGBQUAD>;
using TgxRGBColorsRef = std::shared_ptr<TgxRGBColors>;

// Instances live in GDI+'s own heap.
class TgxGPBase : public TObject {
 public:
  static void* operator new(size_t Size);
  static void operator delete(void* Memory);
};

class TgxGPImage;

// The class by which images are made (a class reference).
class TgxGPImageClass {
 public:
  virtual ~TgxGPImageClass() = default;
  virtual const char* ClassName() const = 0;
  virtual std::unique_ptr<TgxGPImage> NewInstance() const = 0;

  std::unique_ptr<TgxGPImage> Create() const { return NewInstance(); }
  std::unique_ptr<TgxGPImage> CreateFromBitmap(TBitmap* Bitmap) const;
  std::unique_ptr<TgxGPImage> CreateFromBits(Integer Width, Integer Height, const TgxRGBColorsRef& Bits,
                                             bool HasAlpha) const;
  std::unique_ptr<TgxGPImage> CreateFromStream(TStream* Stream) const;
};

// The class of every image made here: the null image until GDI+ was found
// at start-up.
const TgxGPImageClass* GetGdiPlusImageClass();

class TgxGPImage : public TgxGPBase {
 public:
  TgxGPImage() = default;
  ~TgxGPImage() override;
  TgxGPImage(const TgxGPImage&) = delete;
  TgxGPImage& operator=(const TgxGPImage&) = delete;
  static const TgxGPImageClass* ImageClass();

  // The construction steps; TgxGPImageClass runs them on a new instance.
  virtual void FreeHandle();
  virtual void CreateHandleFromStream(TStream* Stream);
  virtual void CreateFromBitmap(TBitmap* Bitmap);
  virtual void CreateFromBits(Integer Width, Integer Height, const TgxRGBColorsRef& Bits, bool HasAlpha);
  virtual void CreateFromStream(TStream* Stream);
  // A new 32-bit bitmap; the caller owns it.
  virtual std::unique_ptr<TBitmap> GetAsBitmap();

  // The GDI+ image; nullptr when none.
  void* GetHandle() const { return FHandle; }
  const TgxRGBColorsRef& GetBitsArray() const { return FBits; }
  // The pixels are shared, not copied; without HasAlpha they become opaque.
  void SetBits(Integer Width, Integer Height, const TgxRGBColorsRef& Bits, bool HasAlpha);
  void SetBitmap(TBitmap* Bitmap);
  static TgxRGBColors GetBitmapBits(TBitmap* Bitmap);
  // Turns a decoded image into a pixel-backed one.
  void EnsureBits();
  void GetBits(TgxRGBColors& Colors);
  Integer GetWidth() const;
  Integer GetHeight() const;
  TRect GetBounds() const { return TRect{0, 0, GetWidth(), GetHeight()}; }
  // A pixel-backed image shares its pixels with the clone.
  std::unique_ptr<TgxGPImage> Clone() const;
  // PNG; nothing is written without an encoder.
  void SaveToStream(TStream* Stream) const;
  // Graphics is a GDI+ graphics object.
  void DrawToGraphics(void* Graphics, const TRect& DestRect, const TRect& SourceRect, Byte Alpha) const;
  void DrawToDC(HDC DC, const TRect& DestRect) const;
  // This image with Other laid over it (scaled to it) at opacity Alpha.
  std::unique_ptr<TgxGPImage> Blend(const TgxGPImage* Other, Byte Alpha) const;

 protected:
  void* FHandle = nullptr;
  TgxRGBColorsRef FBits;
};

// The image while GDI+ is missing: always empty, draws nothing, size 0.
class TgxGPNullImage : public TgxGPImage {
 public:
  static void* operator new(size_t Size) { return ::operator new(Size); }
  static void operator delete(void* Memory) { ::operator delete(Memory); }
  static const TgxGPImageClass* ImageClass();

  void CreateHandleFromStream(TStream*) override {}
  void CreateFromBitmap(TBitmap*) override {}
  void CreateFromBits(Integer, Integer, const TgxRGBColorsRef&, bool) override {}
  void CreateFromStream(TStream*) override {}
};

std::unique_ptr<TgxGPImage> CreateImageFromBitmap(TBitmap* Bitmap);
// The whole image into DestRect of DC at opacity Alpha, high-quality bicubic
// when Smooth, else low-quality interpolation; false when no graphics object
// could be made for DC (then nothing was drawn).
bool DrawImageToDCInterpolated(HDC DC, const TgxGPImage* Image, const TRect& DestRect, Byte Alpha, bool Smooth);
void FindPngEncoder();

// ---------------------------------------------------------------- PNG picture

class TgxPNGImage : public TGraphic {
  RTL_CLASS(TgxPNGImage, TGraphic)
 public:
  TgxPNGImage() = default;
  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TgxPNGImage>(); }

  void Assign(TPersistent* Source) override;
  void Changed(TObject* Sender) override { TGraphic::Changed(Sender); }
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  bool GetEmpty() const override { return GetWidth() < 1 || GetHeight() < 1; }
  Integer GetWidth() const override;
  Integer GetHeight() const override;
  bool GetTransparent() const override { return true; }
  // The size comes from the image.
  void SetWidth(Integer) override {}
  void SetHeight(Integer) override {}
  void LoadFromStream(TStream* Stream) override;
  // Always PNG, whatever was loaded.
  void SaveToStream(TStream* Stream) override;
  // Clipboard bitmaps (CF_BITMAP); a copy is composed over white.
  void LoadFromClipboardFormat(Word Format, HANDLE Data, HPALETTE Palette);
  void SaveToClipboardFormat(Word& Format, HANDLE& Data, HPALETTE& Palette);

  virtual bool IsEqualImage(TgxPNGImage* Image);
  virtual std::unique_ptr<TBitmap> GetAsBitmap();
  virtual void SetBitmap(TBitmap* Bitmap);
  virtual void PaintToDC(HDC DC, const TRect& DestRect);
  virtual void PaintRectToDC(HDC DC, const TRect& DestRect, const TRect& SourceRect);
  virtual void PaintRectToGraphics(void* Graphics, const TRect& DestRect, const TRect& SourceRect);

  TgxGPImage* GetImage() const { return FImage.get(); }

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  void SetImage(std::unique_ptr<TgxGPImage> Value);
  std::unique_ptr<TgxGPImage> FImage;
};

// ---------------------------------------------------------------- start-up

// The classes unit's start-up pair (run by the units loader); tests may run
// them again around a changed binding.
void InitializeGdiPlusClasses();
void FinalizeGdiPlusClasses();

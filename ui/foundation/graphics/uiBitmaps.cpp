/*
 * Moves bitmap bits to and from arrays of 32-bit pixels and builds the bitmap classes' per-pixel
 * effects on that: lightening, greying, masks, hatches and shadows. An effect reads the whole
 * bitmap into an array, changes the pixels one by one in memory and writes the array back. Change
 * notices pass through a lock counter, so several format or size steps end in one notice. The
 * alpha bitmap's background and list of transparent colours decide which pixels many effects skip,
 * so they must be set before such an effect runs.
 */
#include "uiBitmaps.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/ScopeExit.h"
#include "gxCore.h"
#include "gxPlatform.h"
#include "uiBitmapPacking.h"

namespace {

// A memory DC compatible with the screen, deleted on scope exit.
class MemoryDC {
 public:
  MemoryDC() : FDC(CreateCompatibleDC(nullptr)) {}
  ~MemoryDC() { DeleteDC(FDC); }
  HDC dc() const { return FDC; }

 private:
  HDC FDC;
};

// The system wants the bitmap out of every DC while its bits are read or written.
bool transferBits(TBitmap* bitmap, void* bits, bool topDown, bool write) {
  if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0 || !bitmap->GetHandle()) return false;
  bitmap->Dormant();
  // GDI batches drawing calls per thread; flushing makes pending drawing reach the bitmap before
  // its bits are read or replaced.
  GdiFlush();
  BITMAPINFO info{};
  InitBitmapInfoHeader(info.bmiHeader, bitmap->GetWidth(), bitmap->GetHeight(), topDown);
  MemoryDC dc;
  UINT lines = static_cast<UINT>(bitmap->GetHeight());
  int result = write ? SetDIBits(dc.dc(), bitmap->GetHandle(), 0, lines, bits, &info, DIB_RGB_COLORS)
                     : GetDIBits(dc.dc(), bitmap->GetHandle(), 0, lines, bits, &info, DIB_RGB_COLORS);
  // Both calls return a count of scan lines, and zero means failure.
  return result != 0;
}

// Rounds, then limits to 0..255, so sums that overshoot saturate instead of wrapping: 300 gives
// 255 and 2.5 gives 2.
Byte clampByte(float v) {
  long r = std::lrintf(v);  // halves to even
  return static_cast<Byte>(std::clamp<long>(r, 0, 255));
}

void greyByWeights(RGBQUAD& p, float wr, float wg, float wb) {
  Byte g = clampByte(p.rgbRed * wr + p.rgbGreen * wg + p.rgbBlue * wb);
  p.rgbRed = p.rgbGreen = p.rgbBlue = g;
}

// Alpha counts too: the same colour with another alpha is a different pixel.
bool samePixel(const RGBQUAD& a, const RGBQUAD& b) { return PixelValue(a) == PixelValue(b); }

}  // namespace

// ---------------------------------------------------------------- pixel access (uiBitmapPixels.h)

void InitBitmapInfoHeader(BITMAPINFOHEADER& Header, Integer Width, Integer Height, bool TopDown) {
  Header = BITMAPINFOHEADER{};
  Header.biSize = sizeof(BITMAPINFOHEADER);
  Header.biWidth = Width;
  // A negative height is how a DIB header asks for rows from the top down.
  Header.biHeight = TopDown ? -Height : Height;
  Header.biPlanes = 1;
  Header.biBitCount = 32;
  Header.biCompression = BI_RGB;
}

bool ReadBitmapBits(TBitmap* Bitmap, void* Bits, bool TopDown) { return transferBits(Bitmap, Bits, TopDown, false); }

bool WriteBitmapBits(TBitmap* Bitmap, const void* Bits, bool TopDown) {
  // The cast only lets reads and writes share one helper; on the write path SetDIBits just reads
  // from the buffer.
  return transferBits(Bitmap, const_cast<void*>(Bits), TopDown, true);
}

// Bitmap must not be null, since its size is read before the checked transfer. Without TopDown,
// the first row in Colors is the bottom row of the picture.
bool GetBitmapColors(TBitmap* Bitmap, bool TopDown, TRGBColors& Colors) {
  Colors.assign(static_cast<size_t>(Bitmap->GetWidth()) * Bitmap->GetHeight(), RGBQUAD{});
  if (ReadBitmapBits(Bitmap, Colors.data(), TopDown)) return true;
  Colors.clear();
  return false;
}

void PutBitmapColorsAndFree(TBitmap* Bitmap, TRGBColors& Colors, bool TopDown) {
  // An array that no longer matches the bitmap's size is dropped unwritten, because SetDIBits
  // would otherwise read past its end.
  if (Colors.size() == static_cast<size_t>(Bitmap->GetWidth()) * Bitmap->GetHeight())
    WriteBitmapBits(Bitmap, Colors.data(), TopDown);
  // Swapping with a temporary gives the memory back; clear() would keep the capacity.
  TRGBColors().swap(Colors);
}

Integer GetBitmapBitsPerPixel(TBitmap* Bitmap) {
  switch (Bitmap->GetPixelFormat()) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    // Other formats, such as a device-dependent bitmap, have no fixed depth, so the canvas's DC is
    // asked.
    default: return GetDeviceCaps(Bitmap->GetCanvas()->GetHandle(), BITSPIXEL);
  }
}

void SetBitmapFormatAndSize(TBitmap* Bitmap, Integer Width, Integer Height, TPixelFormat PixelFormat) {
  Bitmap->SetPixelFormat(PixelFormat);
  Bitmap->SetWidth(Width);
  Bitmap->SetHeight(Height);
}

std::unique_ptr<TBitmap> CreateSizedBitmap(Integer Width, Integer Height, TPixelFormat PixelFormat) {
  auto result = std::make_unique<TBitmap>();
  SetBitmapFormatAndSize(result.get(), Width, Height, PixelFormat);
  return result;
}

std::unique_ptr<TBitmap> CreateBitmapFromRect(const TRect& R, TPixelFormat PixelFormat) {
  return CreateSizedBitmap(R.Width(), R.Height(), PixelFormat);
}

std::unique_ptr<TBitmap> CreateBitmapFromSize(const TSize& Size, TPixelFormat PixelFormat) {
  return CreateSizedBitmap(Size.cx, Size.cy, PixelFormat);
}

bool IsBitmapNonEmpty(TBitmap* Bitmap) { return Bitmap && !Bitmap->GetEmpty(); }

void SetBitmapSizeFromRect(TBitmap* Bitmap, const TRect& R) { Bitmap->SetSize(R.Width(), R.Height()); }

// Source-over blend in which C's channels are taken as already multiplied by its alpha; A scales
// the whole of C. With C red 200, alpha 255 and A 128, k is 0.502 and e is 0.498, so a red of 100
// becomes 100.4 + 49.8, stored as 150. If C's alpha is 0, e is 1 and the colour is simply added,
// up to 255.
void blendPixel(RGBQUAD& P, const RGBQUAD& C, Byte A) {
  const float k = A / 255.0f;
  const float s = C.rgbReserved * k;
  const float e = 1.0f - s / 255.0f;
  P.rgbRed = clampByte(C.rgbRed * k + P.rgbRed * e);
  P.rgbGreen = clampByte(C.rgbGreen * k + P.rgbGreen * e);
  P.rgbBlue = clampByte(C.rgbBlue * k + P.rgbBlue * e);
  P.rgbReserved = clampByte(s + e * P.rgbReserved);
}

// ---------------------------------------------------------------- TuiBitmap

TuiBitmap::TuiBitmap(Integer AWidth, Integer AHeight, TPixelFormat APixelFormat) {
  Initialize(AWidth, AHeight, APixelFormat);
}

TuiBitmap::TuiBitmap(const TRect& R, TPixelFormat APixelFormat) { Initialize(R.Width(), R.Height(), APixelFormat); }

TuiBitmap::~TuiBitmap() = default;

void TuiBitmap::Initialize(Integer AWidth, Integer AHeight, TPixelFormat APixelFormat) {
  FuiCanvas = std::make_unique<TuiCanvas>(GetCanvas());
  // The lock folds the format and size changes into one notice, which the forced unlock sends even
  // if nothing was recorded as modified.
  LockUpdate();
  SetPixelFormat(APixelFormat);
  SetSize(AWidth, AHeight);
  UnlockUpdate(true);
}

void TuiBitmap::UnlockUpdate(bool Force) {
  // An unlock without a matching lock is ignored, so the counter can't go negative.
  if (FLockCount == 0) return;
  // Only the outermost unlock notifies: with two locks held, the first unlock is silent and the
  // second calls Changed.
  if (--FLockCount == 0 && (Force || FLockModified)) Changed(this);
}

// While locked, a change is only remembered in FLockModified; UnlockUpdate replays it later as a
// single call.
void TuiBitmap::Changed(TObject* Sender) {
  if (IsLocked()) {
    FLockModified = true;
    return;
  }
  TBitmap::Changed(Sender);
  UpdateContents();
  FLockModified = false;
}

void TuiBitmap::SetSize(Integer AWidth, Integer AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  // An unchanged size returns before the lock, so no notice is sent.
  if (AWidth == GetWidth() && AHeight == GetHeight()) return;
  LockUpdate();
  // Unlocks even if resizing throws, and notifies only if a change was recorded meanwhile.
  TScopeExit unlock([this] { UnlockUpdate(false); });
  // Width changes first at the old height, then height: 10x10 to 20x5 passes through 20x10. The
  // lock hides that middle state from UpdateContents.
  TBitmap::SetSize(AWidth, GetHeight());
  TBitmap::SetSize(AWidth, AHeight);
}

void TuiBitmap::CopyFromBitmap(TBitmap* Bitmap, TCopyMode RasterOp) {
  CopyFromBitmapRect(Bitmap, GetClientRect(), RasterOp, TPoint{0, 0});
}

// Copies one to one without scaling; DestRect sets the size of the area and SourcePoint where it
// starts in the source.
void TuiBitmap::CopyFromBitmapRect(TBitmap* Bitmap, const TRect& DestRect, TCopyMode RasterOp,
                                   const TPoint& SourcePoint) {
  if (GetEmpty() || !Bitmap || Bitmap->GetEmpty()) return;
  BitBlt(GetCanvas()->GetHandle(), DestRect.Left, DestRect.Top, DestRect.Width(), DestRect.Height(),
         Bitmap->GetCanvas()->GetHandle(), SourcePoint.X, SourcePoint.Y, static_cast<DWORD>(RasterOp));
}

void TuiBitmap::Rotate(TuiTurnAngle Angle, bool FlipVertically) { FuiCanvas->TurnBitmap(this, Angle, FlipVertically); }

void TuiBitmap::ReadData(TStream* Stream) {
  TMemoryStream unpacked;
  // The fallback reads the same stream, so it depends on a failed unpack leaving the position at
  // the start of the bitmap data.
  if (ReadPackedBitmapData(Stream, unpacked))
    TBitmap::ReadData(&unpacked);
  else
    TBitmap::ReadData(Stream);
}

void TuiBitmap::WriteData(TStream* Stream) {
  if (!FCompressData) {
    TBitmap::WriteData(Stream);
    return;
  }
  TMemoryStream plain;
  TBitmap::WriteData(&plain);
  // The packer's block is one pixel in bytes: 4 for 32 bits, 2 for 16. Depths below 8 divide to 0
  // and are raised to 1.
  Byte blockSize = static_cast<Byte>(std::max(1, GetBitmapBitsPerPixel(this) / 8));
  WritePackedBitmapData(Stream, plain.Memory(), static_cast<size_t>(plain.GetSize()), blockSize);
}

// ---------------------------------------------------------------- TuiBitmap32

TuiBitmap32::TuiBitmap32(Integer AWidth, Integer AHeight, bool AClear) : TuiBitmap(AWidth, AHeight, pf32bit) {
  // Named explicitly because a derived class's Clear can't run yet: its fields don't exist during
  // this constructor.
  if (AClear) TuiBitmap32::Clear();
}

TuiBitmap32::TuiBitmap32(const TRect& R, bool AClear) : TuiBitmap32(R.Width(), R.Height(), AClear) {}

void TuiBitmap32::LoadFromStream(TStream* Stream) {
  LockUpdate();
  // The stream may hold another pixel format. Converting back to 32 bits before the lock ends
  // keeps UpdateContents from throwing, and this also happens when loading fails.
  TScopeExit unlock([this] {
    SetPixelFormat(pf32bit);
    UnlockUpdate(true);
  });
  TuiBitmap::LoadFromStream(Stream);
}

void TuiBitmap32::UpdateContents() {
  // Reached through Changed, so switching to another depth outside a lock raises this exception.
  if (GetBitmapBitsPerPixel(this) != 32) throw EgxException("Wrong PixelFormat");
}

void TuiBitmap32::Clear() {
  if (GetEmpty()) return;
  RECT r{0, 0, GetWidth(), GetHeight()};
  // A GDI black fill writes zero to the fourth byte as well, so the pixels end up with alpha 0.
  FillRect(GetCanvas()->GetHandle(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void TuiBitmap32::GetPixels(TRGBColors& Colors) { GetBitmapColors(this, false, Colors); }

void TuiBitmap32::SetPixels(const TRGBColors& Colors) {
  // An array of the wrong size is silently ignored. No change notice is sent here;
  // ApplyPixelOperation sends its own.
  if (Colors.size() == static_cast<size_t>(GetWidth()) * GetHeight()) WriteBitmapBits(this, Colors.data(), false);
}

void TuiBitmap32::SetAlphaChannel(Byte Value) {
  TRGBColors colors;
  if (!GetBitmapColors(this, false, colors)) return;
  // Colour channels are not rescaled to the new alpha.
  for (RGBQUAD& p : colors) p.rgbReserved = Value;
  PutBitmapColorsAndFree(this, colors, false);
}

bool TuiBitmap32::HasAlphaChannel() {
  TRGBColors colors;
  GetBitmapColors(this, false, colors);
  // One non-zero alpha byte is enough. A failed read leaves the array empty and so gives false.
  return std::any_of(colors.begin(), colors.end(), [](const RGBQUAD& p) { return p.rgbReserved != 0; });
}

void ClearMaskedArea(TBitmap* Bitmap, TBitmap* Mask) {
  if (!IsBitmapNonEmpty(Bitmap) || !IsBitmapNonEmpty(Mask)) return;
  // The area is the mask's size, from the top-left corner; pixels of a larger bitmap outside it
  // are untouched.
  BitBlt(Bitmap->GetCanvas()->GetHandle(), 0, 0, Mask->GetWidth(), Mask->GetHeight(), Mask->GetCanvas()->GetHandle(),
         0, 0, 0x220326);
}

// ---------------------------------------------------------------- TuiAlphaBitmap

Integer TuiColorList::AddColor(TColor Color) {
  RGBQUAD q = ToRGBQuad(Color, 0);
  // The colour value itself is kept in the pointer slot, so there is nothing to free. Its alpha is
  // 0, which is why ContainsPixel masks off the pixel's alpha before comparing.
  return Add(reinterpret_cast<void*>(static_cast<uintptr_t>(PixelValue(q))));
}

bool TuiColorList::ContainsPixel(const RGBQUAD& Pixel) const {
  Cardinal rgb = PixelValue(Pixel) & 0xFFFFFF;
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetColor(i) == rgb) return true;
  return false;
}

TuiAlphaBitmap::TuiAlphaBitmap(Integer AWidth, Integer AHeight) : TuiBitmap32(AWidth, AHeight) {}

TuiAlphaBitmap::TuiAlphaBitmap(Integer AWidth, Integer AHeight, const RGBQUAD& ABackground)
    : TuiBitmap32(AWidth, AHeight), FBackground(ABackground) {}

void TuiAlphaBitmap::Clear() {
  // Only a background with non-zero alpha is filled in; with alpha 0 its colour is disregarded and
  // the pixels become zero.
  if (FBackground.rgbReserved != 0)
    ApplyPixelOperation(poFillBackground);
  else
    TuiBitmap32::Clear();
}

void TuiAlphaBitmap::SetTransparentColor(TColor Color) {
  FTransparentColors.Clear();
  FTransparentColors.AddColor(Color);
  FBackground = ToRGBQuad(Color, 0);
  // Must come after the list and background are set, since it consults both: pixels of this colour
  // keep their alpha, and the others get 255 where theirs was 0.
  ApplyPixelOperation(poFixAlpha);
}

bool TuiAlphaBitmap::IsTransparentPixel(const RGBQUAD& Pixel) const {
  // The background must match in all four bytes, listed colours in the three colour bytes only.
  return samePixel(Pixel, FBackground) || FTransparentColors.ContainsPixel(Pixel);
}

void TuiAlphaBitmap::SetHatch(const TuiHatchData& Hatch) {
  FHatch = Hatch;
  ApplyPixelOperation(poHatch);
}

void TuiAlphaBitmap::DrawHatch(TColor Color1, TColor Color2, Byte Step, Byte Alpha1, Byte Alpha2) {
  SetHatch(TuiHatchData{ToRGBQuad(Color1, 255), Alpha1, ToRGBQuad(Color2, 255), Alpha2, Step});
}

void TuiAlphaBitmap::applyTo(RGBQUAD& P, TuiPixelOperation Operation) {
  switch (Operation) {
    case poLighten:
      if (IsTransparentPixel(P)) return;
      // An opaque pixel moves three tenths of the way to white, 105 becoming 105 + 45 = 150.
      // Otherwise all four channels shrink by 200/255, so alpha 128 becomes 100 and colour fades
      // in step with it.
      if (P.rgbReserved == 255) {
        for (BYTE* c : {&P.rgbRed, &P.rgbGreen, &P.rgbBlue}) *c = static_cast<BYTE>(*c + MulDiv(255 - *c, 3, 10));
      } else {
        for (BYTE* c : {&P.rgbBlue, &P.rgbGreen, &P.rgbRed, &P.rgbReserved})
          *c = static_cast<BYTE>(MulDiv(*c, 200, 255));
      }
      return;
    case poDisable:
      if (IsTransparentPixel(P)) return;
      greyByWeights(P, 0.299f, 0.587f, 0.114f);
      // The shadow colour enters at 238/255, about 0.93. Its effective alpha is 192 * 0.93 = 179,
      // which leaves the grey a weight of about 0.30.
      blendPixel(P, ToRGBQuad(clBtnShadow, 0xC0), 238);
      return;
    case poGrayAverage:
      if (IsTransparentPixel(P)) return;
      P.rgbRed = P.rgbGreen = P.rgbBlue = static_cast<BYTE>((P.rgbRed + P.rgbGreen + P.rgbBlue) / 3);
      return;
    case poMakeOpaque: P.rgbReserved = 255; return;
    // Transparent pixels become white with alpha 255, the rest black with alpha 0.
    case poToMask: P = PixelFromValue(IsTransparentPixel(P) ? 0xFFFFFFFFu : 0u); return;
    case poGrayLuma:
      if (!IsTransparentPixel(P)) greyByWeights(P, 0.299f, 0.587f, 0.114f);
      return;
    case poGrayAlternate:
      if (!IsTransparentPixel(P)) greyByWeights(P, 0.0729f, 0.7146f, 0.2125f);
      return;
    case poFixAlpha:
      // Partial alpha values are kept; only zero is raised.
      if (!IsTransparentPixel(P) && P.rgbReserved == 0) P.rgbReserved = 255;
      return;
    case poHatch: {
      // A step of 0 would divide by zero; it draws as 1.
      Integer step = std::max<Integer>(FHatch.Step, 1);
      // A checkerboard of step-sized squares: with step 4, pixel (5, 2) gives 1 + 0, odd, so
      // Color2; (5, 6) gives 1 + 1, even, so Color1. Rows count from the bottom, as GetPixels
      // delivers them.
      if ((FPixelX / step + FPixelY / step) % 2 != 0)
        blendPixel(P, FHatch.Color2, FHatch.Alpha2);
      else
        blendPixel(P, FHatch.Color1, FHatch.Alpha1);
      return;
    }
    case poFillBackground: P = FBackground; return;
    case poMakeTransparent: P.rgbReserved = 0; return;
  }
}

void TuiAlphaBitmap::ApplyPixelOperation(TuiPixelOperation Operation) {
  // The range test relies on poLighten being the first and poMakeTransparent the last enumerator.
  if (Operation < poLighten || Operation > poMakeTransparent) return;
  TRGBColors colors;
  GetPixels(colors);
  if (colors.empty()) return;
  const Integer w = GetWidth(), h = GetHeight();
  for (Integer x = 0; x < w; ++x)
    for (Integer y = 0; y < h; ++y) {
      // applyTo sees only the pixel itself; the hatch takes its position from these two fields.
      FPixelX = x;
      FPixelY = y;
      applyTo(colors[static_cast<size_t>(y) * w + x], Operation);
    }
  SetPixels(colors);
  Changed(this);
}

void ResizeAndClearBitmap32(TuiAlphaBitmap* Bitmap, Integer Width, Integer Height) {
  Bitmap->SetSize(Width, Height);
  // SetSize does nothing when the size is unchanged, so old pixels are wiped by the Clear below,
  // not by resizing.
  Bitmap->GetTransparentColors()->Clear();
  Bitmap->Clear();
}

void DrawBitmapShadow(TuiBitmap32* Bitmap, TBitmap* Mask, Integer Offset, bool Grow, TColor Color) {
  const Integer w = Bitmap->GetWidth(), h = Bitmap->GetHeight(), d = Offset;
  // Leaves a margin of d on each side, filled with white at alpha 255: a 16x16 bitmap with offset
  // 2 gets a 20x20 work area, and the mask lands at (2, 2).
  TuiAlphaBitmap shadow(w + 2 * d, h + 2 * d, PixelFromValue(0xFFFFFFFFu));
  shadow.Clear();
  shadow.CopyFromBitmapRect(Mask, Bounds(d, d, Mask->GetWidth(), Mask->GetHeight()), cmSrcCopy, TPoint{0, 0});
  TCanvas* canvas = shadow.GetCanvas();
  canvas->GetBrush()->SetColor(Color);
  canvas->SetCopyMode(0x200F09);
  canvas->Draw(d, d, &shadow);
  canvas->SetCopyMode(cmSrcCopy);
  // With the background now all zero, poFixAlpha leaves all-zero pixels transparent and makes
  // other pixels with alpha 0 opaque.
  shadow.SetBackground(PixelFromValue(0));
  shadow.ApplyPixelOperation(poFixAlpha);

  TuiAlphaBitmap result(w + d, h + d);
  result.Clear();
  result.CopyFromBitmapRect(Bitmap, Bounds(0, 0, w, h), cmSrcCopy, TPoint{0, 0});
  // Starting at (d, d) skips the left and top margin. The copy ORs bits, so the image is unchanged
  // wherever the shadow is zero.
  result.CopyFromBitmapRect(&shadow, result.GetClientRect(), cmSrcPaint, TPoint{d, d});
  // Without Grow the final copy is clipped to the old size, cutting off the part of the shadow
  // that sticks out at the right and bottom.
  if (Grow) Bitmap->SetSize(w + d, h + d);
  Bitmap->CopyFromBitmapRect(&result, result.GetClientRect(), cmSrcCopy, TPoint{0, 0});
}

void MakeBitmapMask(TuiBitmap32* Source, TBitmap* Target) {
  // Works on a copy, so Source keeps its pixels and alpha.
  TuiAlphaBitmap copy;
  copy.Assign(Source);
  // Without alpha data, the source's transparent colour decides what counts as transparent in the
  // mask.
  if (!copy.HasAlphaChannel()) copy.SetTransparentColor(Source->GetTransparentColor());
  copy.ApplyPixelOperation(poToMask);
  // Target is not resized: an empty one is skipped, a smaller one gets only the part that fits.
  if (IsBitmapNonEmpty(Target))
    BitBlt(Target->GetCanvas()->GetHandle(), 0, 0, copy.GetWidth(), copy.GetHeight(), copy.GetCanvas()->GetHandle(),
           0, 0, SRCCOPY);
}

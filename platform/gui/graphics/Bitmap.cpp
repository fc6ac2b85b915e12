/*
 * Keeps one system bitmap and swaps it whenever the size, format or image changes. Resizing,
 * converting, assigning and loading build the new bitmap first and then hand it to ReplaceHandle,
 * which deletes the old one, so a failure on the way leaves the old image in place. GDI lets a
 * bitmap be selected into only one DC at a time, so the canvas has to let go through DetachBitmap
 * before another DC selects the bitmap or it is deleted. Streams hold the BMP file form, whose
 * fields are packed and unpacked byte by byte.
 */
#include "Bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char kInvalidBitmap[] = "Bitmap image is not valid";

// A BITMAPINFO with room for the largest colour table. For BI_BITFIELDS the three channel masks
// take the first 12 bytes of Colors instead.
struct BitmapInfo256 {
  BITMAPINFOHEADER Header;
  RGBQUAD Colors[256];
};

const Byte kVgaColors[16][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// RGBQUAD stores blue first, hence the reversed order.
RGBQUAD Quad(Byte r, Byte g, Byte b) { return RGBQUAD{b, g, r, 0}; }

// Default palettes: black and white; the 16 standard colours; those plus a
// 6x6x6 colour cube and a grey ramp.
void FillDefaultPalette(RGBQUAD* colors, int bpp) {
  if (bpp == 1) {
    colors[0] = Quad(0, 0, 0);
    colors[1] = Quad(255, 255, 255);
    return;
  }
  for (int i = 0; i < 16; ++i) colors[i] = Quad(kVgaColors[i][0], kVgaColors[i][1], kVgaColors[i][2]);
  if (bpp == 4) return;
  int n = 16;
  // The cube fills entries 16 to 231; steps of 51 run from 0 to 255 in six levels.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) colors[n++] = Quad(Byte(r * 51), Byte(g * 51), Byte(b * 51));
  // The 24 entries left, 232 to 255, get greys from 10 to 240. Black and white are already in the
  // table.
  for (int k = 1; n < 256; ++k) colors[n++] = Quad(Byte(k * 10), Byte(k * 10), Byte(k * 10));
}

// DIB rows are padded to a multiple of 4 bytes. Ten pixels at 24 bits are 240 bits, which rounds
// up to 8 groups of 32 bits, or 32 bytes.
Integer RowBytes(Integer width, Integer bpp) { return ((width * bpp + 31) / 32) * 4; }

// GetObject returns the number of bytes it filled in. A device bitmap yields only the smaller
// BITMAP, so the size comparison tells the two kinds apart.
bool GetDib(HBITMAP handle, DIBSECTION& ds) {
  return handle && GetObjectA(handle, sizeof ds, &ds) == sizeof ds && ds.dsBm.bmBits;
}

TPixelFormat FormatOf(HBITMAP handle) {
  DIBSECTION ds{};
  if (!GetDib(handle, ds)) return pfDevice;
  const DWORD* m = ds.dsBitfields;
  bool fields = ds.dsBmih.biCompression == BI_BITFIELDS;
  switch (ds.dsBmih.biBitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
      // Without explicit masks a 16-bit DIB is 5-5-5. The 5-6-5 layout can only be recognised by
      // its masks.
      if (!fields || (m[0] == 0x7C00 && m[1] == 0x3E0 && m[2] == 0x1F)) return pf15bit;
      if (m[0] == 0xF800 && m[1] == 0x7E0 && m[2] == 0x1F) return pf16bit;
      return pfCustom;
    case 24: return pf24bit;
    case 32:
      if (!fields || (m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF)) return pf32bit;
      return pfCustom;
    default: return pfCustom;
  }
}

// A memory DC with one bitmap selected, released on scope exit.
class SelectedBitmap {
 public:
  // The bitmap must not be selected in another DC at this point, or SelectObject fails.
  explicit SelectedBitmap(HBITMAP bitmap) : FDC(CreateCompatibleDC(nullptr)) {
    FOld = SelectObject(FDC, bitmap);
  }
  ~SelectedBitmap() {
    // The bitmap has to leave the DC before the DC goes, so that it can be selected elsewhere or
    // deleted afterwards.
    SelectObject(FDC, FOld);
    DeleteDC(FDC);
  }
  HDC dc() const { return FDC; }

 private:
  HDC FDC;
  HGDIOBJ FOld;
};

// Applies only when both bitmaps are DIBs of at most 8 bits; otherwise it does nothing. GDI
// reaches a colour table only through a DC, so neither bitmap may be selected in a canvas during
// the call.
void CopyColorTable(HBITMAP target, HBITMAP source) {
  DIBSECTION a{}, b{};
  if (!GetDib(target, a) || !GetDib(source, b) || a.dsBmih.biBitCount > 8 || b.dsBmih.biBitCount > 8) return;
  RGBQUAD colors[256];
  SelectedBitmap src(source);
  UINT n = GetDIBColorTable(src.dc(), 0, 256, colors);
  SelectedBitmap dst(target);
  if (n) SetDIBColorTable(dst.dc(), 0, n, colors);
}

// Copies the overlapping part of source into target at (0, 0): raw bytes
// between DIBs of one layout (so alpha and palette indexes survive), a blit otherwise.
void CopyImage(HBITMAP target, HBITMAP source, Integer width, Integer height) {
  DIBSECTION a{}, b{};
  // GDI batches drawing calls; pending ones must reach the pixels before the memory is read
  // directly.
  GdiFlush();
  // The raw copy needs equal depth and compression and bottom-up rows on both sides. Below 8 bits
  // per pixel the widths must match too, because several pixels share a byte and a narrower copy
  // could end in the middle of one.
  if (GetDib(target, a) && GetDib(source, b) && a.dsBmih.biBitCount == b.dsBmih.biBitCount &&
      a.dsBmih.biCompression == b.dsBmih.biCompression && a.dsBmih.biHeight > 0 && b.dsBmih.biHeight > 0 &&
      (a.dsBmih.biBitCount % 8 == 0 || a.dsBm.bmWidth == b.dsBm.bmWidth)) {
    Integer bpp = a.dsBmih.biBitCount;
    Integer tStride = RowBytes(a.dsBm.bmWidth, bpp), sStride = RowBytes(b.dsBm.bmWidth, bpp);
    // Rounds up to whole bytes: 5 pixels at 4 bits are 20 bits, so 3 bytes. The stride limits keep
    // the copy inside the shorter row.
    Integer bytes = std::min((width * bpp + 7) / 8, std::min(tStride, sStride));
    for (Integer row = 0; row < height; ++row) {
      // Rows are stored bottom-up: image row r sits at H - 1 - r.
      Byte* t = static_cast<Byte*>(a.dsBm.bmBits) + static_cast<size_t>(a.dsBm.bmHeight - 1 - row) * tStride;
      const Byte* s = static_cast<const Byte*>(b.dsBm.bmBits) + static_cast<size_t>(b.dsBm.bmHeight - 1 - row) * sStride;
      std::memcpy(t, s, bytes);
    }
    return;
  }
  SelectedBitmap src(source);
  SelectedBitmap dst(target);
  BitBlt(dst.dc(), 0, 0, width, height, src.dc(), 0, 0, SRCCOPY);
}

uint16_t Get16(const Byte* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const Byte* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Put16(std::vector<Byte>& out, uint32_t v) {
  out.push_back(static_cast<Byte>(v));
  out.push_back(static_cast<Byte>(v >> 8));
}
void Put32(std::vector<Byte>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A short read means the data is cut off, and it is reported as an invalid bitmap.
void ReadExact(TStream* stream, void* buffer, Int64 count) {
  if (count > 0 && stream->Read(buffer, count) != count) throw EInvalidGraphic(kInvalidBitmap);
}

}  // namespace

Integer PixelFormatBits(TPixelFormat Format) {
  // Indexed by the order of TPixelFormat, so a new format needs its entry at the same position.
  static const Integer bits[] = {0, 1, 4, 8, 16, 16, 24, 32, 0};
  return bits[Format];
}

HBITMAP CreateBitmapOfFormat(Integer Width, Integer Height, TPixelFormat Format) {
  // Null also means that creation failed, so callers that throw on null must rule out an empty
  // size first.
  if (Width <= 0 || Height <= 0) return nullptr;
  if (Format == pfDevice || Format == pfCustom) {
    // The screen DC is needed here: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome as well.
    HDC screen = GetDC(nullptr);
    HBITMAP result = CreateCompatibleBitmap(screen, Width, Height);
    ReleaseDC(nullptr, screen);
    return result;
  }
  BitmapInfo256 info{};
  info.Header.biSize = sizeof(BITMAPINFOHEADER);
  info.Header.biWidth = Width;
  // A positive height makes the rows bottom-up, which the raw path of CopyImage relies on.
  info.Header.biHeight = Height;
  info.Header.biPlanes = 1;
  info.Header.biBitCount = static_cast<WORD>(PixelFormatBits(Format));
  info.Header.biCompression = BI_RGB;
  // BI_RGB at 16 bits means 5-5-5, so 5-6-5 has to be spelled out with masks.
  if (Format == pf16bit) {
    info.Header.biCompression = BI_BITFIELDS;
    DWORD masks[3] = {0xF800, 0x7E0, 0x1F};
    std::memcpy(info.Colors, masks, sizeof masks);
  } else if (info.Header.biBitCount <= 8) {
    info.Header.biClrUsed = 1u << info.Header.biBitCount;
    FillDefaultPalette(info.Colors, info.Header.biBitCount);
  }
  void* bits = nullptr;
  return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
}

// ---------------------------------------------------------------- TBitmapCanvas

TBitmapCanvas::~TBitmapCanvas() {
  DetachBitmap();
  if (FDC) DeleteDC(FDC);
}

void TBitmapCanvas::CreateHandle() {
  if (!FDC) FDC = CreateCompatibleDC(nullptr);
  if (!FDC) return;
  // A non-null FOldBitmap marks that the bitmap is selected. While the bitmap is empty the DC
  // keeps its own default bitmap and FOldBitmap stays null.
  if (!FOldBitmap && FBitmap->FHandle) FOldBitmap = SelectObject(FDC, FBitmap->FHandle);
  SetHandle(FDC);
}

// Only the selection is undone. The DC stays in FDC, and CreateHandle later selects whatever
// handle the bitmap has by then.
void TBitmapCanvas::DetachBitmap() {
  if (!FDC) return;
  SetHandle(nullptr);
  if (FOldBitmap) {
    SelectObject(FDC, FOldBitmap);
    FOldBitmap = nullptr;
  }
}

// ---------------------------------------------------------------- TBitmap

TBitmap::TBitmap() = default;

TBitmap::TBitmap(Integer AWidth, Integer AHeight, TPixelFormat Format) : FPixelFormat(Format) {
  SetSize(AWidth, AHeight);
  FModified = false;
}

TBitmap::~TBitmap() {
  // The canvas goes first because its DC may still have the bitmap selected, and DeleteObject
  // fails on a selected bitmap.
  FCanvas.reset();
  if (FHandle) DeleteObject(FHandle);
}

// Takes ownership of Handle and deletes the previous bitmap. Size and format are read back from a
// new handle; for null they are left alone, so the caller has to set the size itself.
void TBitmap::ReplaceHandle(HBITMAP Handle, bool Notify) {
  if (FCanvas) FCanvas->DetachBitmap();
  HBITMAP old = FHandle;
  FHandle = Handle;
  if (old && old != Handle) DeleteObject(old);
  if (Handle) {
    BITMAP bm{};
    GetObjectA(Handle, sizeof bm, &bm);
    FWidth = bm.bmWidth;
    FHeight = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    FPixelFormat = FormatOf(Handle);
  }
  if (Notify) Changed(this);
}

void TBitmap::Assign(TPersistent* Source) {
  if (!Source) {
    ReplaceHandle(nullptr, false);
    FWidth = FHeight = 0;
    Changed(this);
    return;
  }
  if (auto* other = dynamic_cast<TBitmap*>(Source)) {
    if (other == this) return;
    HBITMAP copy = nullptr;
    if (other->FHandle) {
      TPixelFormat format = other->GetPixelFormat();
      if (format == pfCustom) {
        // CreateBitmapOfFormat cannot reproduce a custom layout, so the system clones the bitmap.
        // The leading :: selects the Win32 function instead of the helper of the same name above.
        copy = static_cast<HBITMAP>(::CopyImage(other->FHandle, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
      } else {
        copy = CreateBitmapOfFormat(other->FWidth, other->FHeight, format);
        if (!copy) throw EOutOfMemory("Out of system resources");
        // The source canvas must release its bitmap, since the helpers below select it into DCs of
        // their own.
        if (other->FCanvas) other->FCanvas->DetachBitmap();
        CopyColorTable(copy, other->FHandle);
        CopyImage(copy, other->FHandle, other->FWidth, other->FHeight);
      }
    }
    FPixelFormat = other->GetPixelFormat();
    FTransparent = other->FTransparent;
    FTransparentColor = other->FTransparentColor;
    FTransparentMode = other->FTransparentMode;
    ReplaceHandle(copy, false);
    // Set after ReplaceHandle because a source without a handle can still have one side set, such
    // as 100 by 0.
    FWidth = other->FWidth;
    FHeight = other->FHeight;
    Changed(this);
    return;
  }
  TGraphic::Assign(Source);
}

// A system bitmap exists only while both sides are positive. On an empty bitmap SetWidth(100)
// merely records 100 by 0, and SetHeight(50) then creates the 100 by 50 image. Setting either side
// to 0 drops the image.
void TBitmap::SetSize(Integer AWidth, Integer AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FWidth && AHeight == FHeight) return;
  HBITMAP image = nullptr;
  if (AWidth > 0 && AHeight > 0) {
    // A custom layout cannot be created from its format value, so resizing turns it into 32 bits.
    TPixelFormat format = GetPixelFormat() == pfCustom ? pf32bit : GetPixelFormat();
    image = CreateBitmapOfFormat(AWidth, AHeight, format);
    if (!image) throw EOutOfMemory("Out of system resources");
    if (FHandle) {
      if (FCanvas) FCanvas->DetachBitmap();
      // The palette goes over before the pixels, because a raw copy moves palette indexes that
      // mean nothing without their colours.
      CopyColorTable(image, FHandle);
      CopyImage(image, FHandle, std::min(AWidth, FWidth), std::min(AHeight, FHeight));
    }
  }
  ReplaceHandle(image, false);
  FWidth = AWidth;
  FHeight = AHeight;
  Changed(this);
}

HBITMAP TBitmap::GetHandle() { return FHandle; }

// The bitmap becomes the owner: Value is deleted on the next replacement or in the destructor, so
// the caller must not delete it.
void TBitmap::SetHandle(HBITMAP Value) {
  if (Value == FHandle) return;
  ReplaceHandle(Value, false);
  if (!Value) FWidth = FHeight = 0;
  Changed(this);
}

HBITMAP TBitmap::ReleaseHandle() {
  // Detached first so that the caller gets a bitmap free to be selected or deleted. From here on
  // the caller has to delete it.
  if (FCanvas) FCanvas->DetachBitmap();
  HBITMAP result = FHandle;
  FHandle = nullptr;
  FWidth = FHeight = 0;
  Changed(this);
  return result;
}

TBitmapHandleType TBitmap::GetHandleType() const {
  if (!FHandle) return FPixelFormat == pfDevice ? bmDDB : bmDIB;
  DIBSECTION ds{};
  return GetDib(FHandle, ds) ? bmDIB : bmDDB;
}

TCanvas* TBitmap::GetCanvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TBitmapCanvas>(this);
    // Changes made by drawing on the canvas are passed on as changes of the bitmap. Capturing this
    // is sound because the bitmap owns the canvas and destroys it first.
    FCanvas->OnChange = [this](TObject*) { Changed(this); };
  }
  return FCanvas.get();
}

TPixelFormat TBitmap::GetPixelFormat() const { return FHandle ? FormatOf(FHandle) : FPixelFormat; }

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  // pfCustom names no concrete layout, so there is nothing to convert to.
  if (Value == pfCustom || Value == GetPixelFormat()) return;
  FPixelFormat = Value;
  if (!FHandle) {
    Changed(this);
    return;
  }
  // The new image starts with the default palette; unlike SetSize, a conversion does not carry the
  // old colour table over.
  HBITMAP image = CreateBitmapOfFormat(FWidth, FHeight, Value);
  if (!image) throw EOutOfMemory("Out of system resources");
  if (FCanvas) FCanvas->DetachBitmap();
  CopyImage(image, FHandle, FWidth, FHeight);
  ReplaceHandle(image);
}

void TBitmap::DIBNeeded() {
  if (!FHandle || GetHandleType() == bmDIB) return;
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  // Follows the screen depth for 16 and 24 bits; any other depth, 8 included, becomes 32 bits.
  TPixelFormat format = bits == 24 ? pf24bit : bits == 16 ? pf16bit : pf32bit;
  HBITMAP image = CreateBitmapOfFormat(FWidth, FHeight, format);
  if (!image) throw EOutOfMemory("Out of system resources");
  if (FCanvas) FCanvas->DetachBitmap();
  CopyImage(image, FHandle, FWidth, FHeight);
  ReplaceHandle(image, false);
}

void* TBitmap::ScanLine(Integer Row) {
  if (!FHandle || Row < 0 || Row >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  DIBNeeded();
  // Must come after DIBNeeded, whose blit may itself still be waiting in the batch.
  GdiFlush();
  DIBSECTION ds{};
  GetDib(FHandle, ds);
  Integer stride = RowBytes(ds.dsBm.bmWidth, ds.dsBmih.biBitCount);
  // In a bottom-up bitmap of height 10, row 0 is at index 9. The returned pointer holds only until
  // the handle is replaced, for example by SetSize or SetPixelFormat.
  Integer index = ds.dsBmih.biHeight > 0 ? FHeight - 1 - Row : Row;
  return static_cast<Byte*>(ds.dsBm.bmBits) + static_cast<size_t>(index) * stride;
}

TColor TBitmap::GetTransparentColor() {
  if (FTransparentColor != clDefault) return FTransparentColor;
  if (GetEmpty()) return clDefault;
  return GetCanvas()->GetPixels(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  // The mode is derived from the colour, so the two stay in step.
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  // Switching to tmFixed pins the colour in effect now, the bottom-left pixel. An empty bitmap has
  // no such pixel and yields clDefault, so the mode stays tmAuto.
  SetTransparentColor(Value == tmAuto ? clDefault : GetTransparentColor());
}

void TBitmap::Dormant() {
  if (FCanvas) FCanvas->DetachBitmap();
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (GetEmpty() || !FHandle) return;
  HDC target = ACanvas->GetHandle();
  // The bitmap stays selected in its own canvas after drawing, which is why other methods detach
  // it before using another DC.
  HDC source = GetCanvas()->GetHandle();
  if (FTransparent) {
    // This path stretches as needed but ignores the copy mode. The mask leaves the plain RGB value
    // that TransparentBlt compares with.
    TransparentBlt(target, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), source, 0, 0, FWidth, FHeight,
                   ColorToRGB(GetTransparentColor()) & 0xFFFFFF);
  } else if (Rect.Width() == FWidth && Rect.Height() == FHeight) {
    BitBlt(target, Rect.Left, Rect.Top, FWidth, FHeight, source, 0, 0, static_cast<DWORD>(ACanvas->GetCopyMode()));
  } else {
    // COLORONCOLOR drops surplus rows and columns instead of combining their pixels. The old mode
    // is restored because the target DC belongs to the caller.
    int old = SetStretchBltMode(target, COLORONCOLOR);
    StretchBlt(target, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), source, 0, 0, FWidth, FHeight,
               static_cast<DWORD>(ACanvas->GetCopyMode()));
    SetStretchBltMode(target, old);
  }
}

// Writes file header, info header, masks or palette, and then the rows. An empty bitmap writes
// nothing, which LoadFromStream reads back as empty when nothing else follows in the stream.
void TBitmap::SaveToStream(TStream* Stream) {
  if (GetEmpty() || !FHandle) return;
  DIBNeeded();
  GdiFlush();
  DIBSECTION ds{};
  GetDib(FHandle, ds);
  Integer bpp = ds.dsBmih.biBitCount;
  bool fields = ds.dsBmih.biCompression == BI_BITFIELDS;
  RGBQUAD colors[256];
  UINT colorCount = 0;
  if (bpp <= 8) {
    // The colour table can be read only through a DC, so the canvas has to give up the bitmap
    // first.
    if (FCanvas) FCanvas->DetachBitmap();
    SelectedBitmap selected(FHandle);
    colorCount = GetDIBColorTable(selected.dc(), 0, 1u << bpp, colors);
    if (colorCount == 0) {
      FillDefaultPalette(colors, bpp);
      colorCount = 1u << bpp;
    }
  }
  Integer stride = RowBytes(FWidth, bpp);
  uint32_t imageSize = static_cast<uint32_t>(stride) * FHeight;
  // File header 14, info header 40, masks 12 if present, 4 per palette entry. With 256 colours the
  // pixels start at 54 + 1024 = 1078, for 5-6-5 at 66.
  uint32_t offBits = 14 + 40 + (fields ? 12 : 0) + colorCount * 4;
  std::vector<Byte> head;
  head.reserve(offBits);
  head.push_back('B');
  head.push_back('M');
  Put32(head, offBits + imageSize);
  Put32(head, 0);
  Put32(head, offBits);
  Put32(head, 40);
  Put32(head, static_cast<uint32_t>(FWidth));
  // The positive height declares bottom-up rows, so a top-down bitmap is written from its last row
  // to its first below.
  Put32(head, static_cast<uint32_t>(FHeight));
  Put16(head, 1);
  Put16(head, static_cast<uint32_t>(bpp));
  Put32(head, fields ? BI_BITFIELDS : BI_RGB);
  Put32(head, imageSize);
  Put32(head, 0);
  Put32(head, 0);
  Put32(head, colorCount);
  Put32(head, 0);
  if (fields)
    for (int i = 0; i < 3; ++i) Put32(head, ds.dsBitfields[i]);
  for (UINT i = 0; i < colorCount; ++i) {
    head.push_back(colors[i].rgbBlue);
    head.push_back(colors[i].rgbGreen);
    head.push_back(colors[i].rgbRed);
    head.push_back(0);
  }
  Stream->WriteBuffer(head.data(), static_cast<Int64>(head.size()));
  const Byte* bits = static_cast<const Byte*>(ds.dsBm.bmBits);
  if (ds.dsBmih.biHeight > 0) {
    Stream->WriteBuffer(bits, imageSize);
  } else {
    for (Integer row = FHeight - 1; row >= 0; --row) Stream->WriteBuffer(bits + static_cast<size_t>(row) * stride, stride);
  }
}

// Reads from the current position, which need not be 0. The object is changed only after the whole
// image has been read and built, so an exception leaves the old picture intact.
void TBitmap::LoadFromStream(TStream* Stream) {
  const Int64 start = Stream->GetPosition();
  const Int64 end = Stream->GetSize();
  if (end - start <= 0) {
    ReplaceHandle(nullptr, false);
    FWidth = FHeight = 0;
    Changed(this);
    return;
  }
  Byte fileHeader[14];
  ReadExact(Stream, fileHeader, 14);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') throw EInvalidGraphic(kInvalidBitmap);
  uint32_t offBits = Get32(fileHeader + 10);
  Byte header[124] = {};
  ReadExact(Stream, header, 4);
  uint32_t headerSize = Get32(header);
  // 12 is the old core header with 16-bit sizes; 40 to 124 covers the info header and its longer
  // successors, which begin with the same fields.
  if (headerSize != 12 && (headerSize < 40 || headerSize > 124)) throw EInvalidGraphic(kInvalidBitmap);
  ReadExact(Stream, header + 4, headerSize - 4);

  Int64 width, height;
  uint32_t bpp, compression = BI_RGB, clrUsed = 0;
  bool core = headerSize == 12;
  if (core) {
    width = Get16(header + 4);
    height = static_cast<int16_t>(Get16(header + 6));
    bpp = Get16(header + 10);
  } else {
    width = static_cast<int32_t>(Get32(header + 4));
    height = static_cast<int32_t>(Get32(header + 8));
    bpp = Get16(header + 14);
    compression = Get32(header + 16);
    clrUsed = Get32(header + 32);
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
  // Besides the side limit, the area may not exceed 2^26 pixels: 8192 by 8192 just passes, 10000
  // by 10000 is refused. This also keeps the later size arithmetic in range.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || width * height > (Int64(1) << 26))
    throw EInvalidGraphic(kInvalidBitmap);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) throw EInvalidGraphic(kInvalidBitmap);
  bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  if (!(compression == BI_RGB || (compression == BI_RLE8 && bpp == 8) || (compression == BI_RLE4 && bpp == 4) ||
        (compression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) ||
      (rle && topDown))
    throw EInvalidGraphic(kInvalidBitmap);

  BitmapInfo256 info{};
  info.Header.biSize = sizeof(BITMAPINFOHEADER);
  info.Header.biWidth = static_cast<LONG>(width);
  info.Header.biHeight = static_cast<LONG>(height);
  info.Header.biPlanes = 1;
  info.Header.biBitCount = static_cast<WORD>(bpp);
  info.Header.biCompression = BI_RGB;
  if (compression == BI_BITFIELDS) {
    Byte masks[12];
    // Headers of 52 bytes or more contain the masks at offset 40; after a shorter one they follow
    // in the stream.
    if (headerSize >= 52)
      std::memcpy(masks, header + 40, 12);
    else
      ReadExact(Stream, masks, 12);
    DWORD m[3] = {Get32(masks), Get32(masks + 4), Get32(masks + 8)};
    // These masks say what BI_RGB already means at that depth. Storing them as BI_RGB lets
    // CopyImage copy raw bytes to bitmaps made by CreateBitmapOfFormat.
    bool standard32 = bpp == 32 && m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF;
    bool standard15 = bpp == 16 && m[0] == 0x7C00 && m[1] == 0x3E0 && m[2] == 0x1F;
    if (!standard32 && !standard15) {
      info.Header.biCompression = BI_BITFIELDS;
      std::memcpy(info.Colors, m, sizeof m);
    }
  }
  if (bpp <= 8) {
    // Zero stands for a full table, 16 entries at 4 bits. With a smaller count the remaining
    // entries stay black from the zeroed structure.
    uint32_t count = clrUsed ? clrUsed : 1u << bpp;
    if (count > (1u << bpp)) throw EInvalidGraphic(kInvalidBitmap);
    Byte entry[4];
    for (uint32_t i = 0; i < count; ++i) {
      // Palette entries after a core header have three bytes, without the reserved fourth.
      ReadExact(Stream, entry, core ? 3 : 4);
      info.Colors[i] = RGBQUAD{entry[0], entry[1], entry[2], 0};
    }
    info.Header.biClrUsed = 1u << bpp;
  }

  // The offset counts from the file header, so the start position is added. If it is 0, the pixels
  // follow directly after what has been read.
  Int64 bitsAt = offBits ? start + offBits : Stream->GetPosition();
  if (bitsAt < Stream->GetPosition() || bitsAt > end) throw EInvalidGraphic(kInvalidBitmap);
  Int64 stride = RowBytes(static_cast<Integer>(width), static_cast<Integer>(bpp));
  // Compressed rows vary in length, so their total comes from the header, or is the rest of the
  // stream if that says 0. The check against the end comes before the buffer is allocated.
  Int64 imageBytes = rle ? Get32(header + 20) : stride * height;
  if (rle && imageBytes == 0) imageBytes = end - bitsAt;
  if (imageBytes <= 0 || bitsAt + imageBytes > end) throw EInvalidGraphic(kInvalidBitmap);
  std::vector<Byte> bits(static_cast<size_t>(imageBytes));
  Stream->SetPosition(bitsAt);
  ReadExact(Stream, bits.data(), imageBytes);

  void* target = nullptr;
  HBITMAP image =
      CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &target, nullptr, 0);
  if (!image) throw EOutOfMemory("Out of system resources");
  // A DIB section cannot hold RLE data, so GDI decodes it from a second header into the
  // uncompressed image.
  if (rle) {
    BitmapInfo256 source = info;
    source.Header.biCompression = compression;
    source.Header.biSizeImage = static_cast<DWORD>(imageBytes);
    HDC dc = CreateCompatibleDC(nullptr);
    int lines = SetDIBits(dc, image, 0, static_cast<UINT>(height), bits.data(),
                          reinterpret_cast<BITMAPINFO*>(&source), DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines == 0) {
      DeleteObject(image);
      throw EInvalidGraphic(kInvalidBitmap);
    }
  } else {
    for (Int64 row = 0; row < height; ++row) {
      // The target is bottom-up, so top-down rows are flipped: with height 3, target row 0 takes
      // file row 2.
      Int64 from = topDown ? height - 1 - row : row;
      std::memcpy(static_cast<Byte*>(target) + row * stride, bits.data() + from * stride, static_cast<size_t>(stride));
    }
  }
  ReplaceHandle(image, false);
  Changed(this);
}

bool PatternBitmapEmpty(TBitmap* Pattern) { return Pattern->GetEmpty(); }
HBITMAP PatternBitmapHandle(TBitmap* Pattern) { return Pattern->GetHandle(); }

/*
 * Binds the GDI+ flat API at run time and builds an image class and a PNG graphic on top of it.
 * One shared state holds the library handle, the table of entry points and the Available flag;
 * LoadGdiPlus fills it, and the GP macro calls through it. A PNG picture owns one image object,
 * made through a run-time class object that falls back to a null image when GDI+ can't be used.
 * Painting runs from the picture through a temporary graphics object to DrawToGraphics. A static
 * object at the end registers start-up and shut-down work, which must run in opposite orders.
 */
#include "uiGdiPlus.h"

#include <objbase.h>
#include <objidl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include "Canvas.h"
#include "GraphicsTypes.h"
#include "Picture.h"
#include "SystemSeams.h"
#include "uiSeams.h"

namespace {

// The position of a name here is its index in TGdiPlusState::Entries and in the public entry
// functions. The literals end in a null character, so data() can be handed on as a C string.
constexpr std::string_view kEntryNames[] = {
    "GdipAlloc", "GdipFree", "GdiplusStartup", "GdiplusShutdown", "GdipCloneBrush", "GdipDeleteBrush",
    "GdipGetBrushType", "GdipCreateSolidFill", "GdipSetSolidFillColor", "GdipGetSolidFillColor",
    "GdipCreateLineBrushFromRectI", "GdipGetLineRectI", "GdipSetLineColors", "GdipGetLineColors",
    "GdipSetLineWrapMode", "GdipGetLineWrapMode", "GdipCreateHatchBrush", "GdipGetHatchStyle",
    "GdipGetHatchForegroundColor", "GdipGetHatchBackgroundColor", "GdipCreatePen1", "GdipCreatePen2",
    "GdipClonePen", "GdipDeletePen", "GdipGetPenFillType", "GdipSetPenBrushFill", "GdipGetPenBrushFill",
    "GdipSetPenColor", "GdipGetPenColor", "GdipSetPenMode", "GdipGetPenMode", "GdipSetPenWidth", "GdipGetPenWidth",
    "GdipCreateFromHDC", "GdipDeleteGraphics", "GdipGetDC", "GdipReleaseDC", "GdipGraphicsClear", "GdipDrawLineI",
    "GdipFillRectangleI", "GdipDrawArcI", "GdipDrawBezierI", "GdipDrawRectangleI", "GdipDrawEllipseI",
    "GdipDrawPieI", "GdipDrawPolygonI", "GdipDrawCurve2I", "GdipDrawClosedCurve2I", "GdipFillPolygonI",
    "GdipFillEllipseI", "GdipFillPieI", "GdipFillClosedCurveI", "GdipLoadImageFromStream",
    "GdipCreateBitmapFromFile", "GdipCreateBitmapFromStream", "GdipCreateBitmapFromStreamICM",
    "GdipCreateHBITMAPFromBitmap", "GdipLoadImageFromFile", "GdipGetImageDimension", "GdipDrawImageRectI",
    "GdipDisposeImage", "GdipGetImageEncodersSize", "GdipGetImageEncoders", "GdipSaveImageToStream",
    "GdipCreateBitmapFromHBITMAP", "GdipIsVisibleRect", "GdipIsVisibleRectI", "GdipGetEncoderParameterListSize",
    "GdipGetEncoderParameterList", "GdipCreateBitmapFromGdiDib", "GdipCreateBitmapFromScan0", "GdipBitmapLockBits",
    "GdipBitmapUnlockBits", "GdipDrawImageRectRectI", "GdipDrawImageRectRect", "GdipDrawImagePointRect",
    "GdipCloneImage", "GdipCreateTexture2I", "GdipCreateImageAttributes", "GdipDisposeImageAttributes",
    "GdipSetImageAttributesColorMatrix", "GdipSetInterpolationMode", "GdipGetInterpolationMode",
    "GdipCreateCachedBitmap", "GdipDeleteCachedBitmap", "GdipDrawCachedBitmap", "GdipCreateBitmapFromGraphics",
    "GdipGetImageGraphicsContext", "GdipGetImageWidth", "GdipGetImageHeight", "GdipSetCompositingMode",
    "GdipGetCompositingMode", "GdipSetCompositingQuality", "GdipGetCompositingQuality", "GdipSetSmoothingMode",
    "GdipGetSmoothingMode", "GdipCloneBitmapAreaI"};
constexpr Integer kEntryCount = static_cast<Integer>(std::size(kEntryNames));
static_assert(kEntryCount == 97);

// The entries the library calls; the rest of the list may be missing.
constexpr std::string_view kRequiredNames[] = {
    "GdipAlloc", "GdipFree", "GdiplusStartup", "GdiplusShutdown", "GdipCreateFromHDC", "GdipDeleteGraphics",
    "GdipCreateBitmapFromStream", "GdipCreateHBITMAPFromBitmap", "GdipGetImageDimension", "GdipDisposeImage",
    "GdipGetImageEncodersSize", "GdipGetImageEncoders", "GdipSaveImageToStream", "GdipIsVisibleRectI",
    "GdipCreateBitmapFromScan0", "GdipDrawImageRectRectI", "GdipCloneImage", "GdipCreateImageAttributes",
    "GdipDisposeImageAttributes", "GdipSetImageAttributesColorMatrix", "GdipSetInterpolationMode",
    "GdipGetInterpolationMode", "GdipGetImageGraphicsContext", "GdipGetImageWidth", "GdipGetImageHeight"};

constexpr bool isRequired(std::string_view Name) {
  for (std::string_view r : kRequiredNames)
    if (r == Name) return true;
  return false;
}

// Answers -1 for a name that is not in the list, and gp uses the result as an index unchecked, so
// a name given to GP has to stand in kEntryNames.
constexpr Integer indexOf(std::string_view Name) {
  for (Integer i = 0; i < kEntryCount; ++i)
    if (kEntryNames[i] == Name) return i;
  return -1;
}

using GpStatus = int;
constexpr GpStatus Ok = 0;
// Four bytes a pixel, with the colour channels already multiplied by alpha; pixels given to
// SetBits with HasAlpha set are read that way.
constexpr int PixelFormat32bppPARGB = 0xE200B;
constexpr int UnitPixel = 2;
constexpr int ColorAdjustTypeBitmap = 1;
constexpr int ColorMatrixFlagsDefault = 0;

// GDI+ reads this structure through a pointer, so the order and types of the fields must stay as
// they are.
struct TStartupInput {
  UINT32 GdiplusVersion;
  void* DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
};
using TNotificationHook = GpStatus(WINAPI*)(ULONG_PTR* Token);
using TNotificationUnhook = void(WINAPI*)(ULONG_PTR Token);
// Filled in by GdiplusStartup when the background thread is suppressed. The program then has to
// call the hook and the unhook itself.
struct TStartupOutput {
  TNotificationHook NotificationHook;
  TNotificationUnhook NotificationUnhook;
};

// Mirrors the codec record GDI+ writes. The string pointers lead into the same buffer as the
// records, so they are good only while that buffer lives.
struct TCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags, Version, SigCount, SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
};

struct TGdiPlusState {
  String LibraryName = "gdiplus.dll";
  HMODULE Library = nullptr;
  // True once the library is loaded, the required entries are found and start-up and hook have
  // both succeeded. LoadGdiPlus sets it early and takes it back on a failure.
  bool Available = false;
  FARPROC Entries[kEntryCount] = {};
  ULONG_PTR Token = 0;
  // The hook answers its own token for the unhook; the start-up token is
  // the one shut-down needs.
  ULONG_PTR HookToken = 0;
  TStartupOutput Output = {};
  // Zero until FindPngEncoder has found the encoder; SaveToStream passes it to GDI+.
  CLSID PngEncoderClsid = {};
  // Null until InitializeGdiPlusClasses runs; GetGdiPlusImageClass answers the null image class in
  // that case.
  const TgxGPImageClass* ImageClass = nullptr;
};

// A local static is built on first use, so static constructors can reach the state whatever order
// they run in.
TGdiPlusState& Gp() {
  static TGdiPlusState state;
  return state;
}

// Casts the stored pointer to the signature the caller names. Nothing checks that signature, so
// parameter types and WINAPI must match the real entry. The result is null when the entry is not
// bound.
template <typename F>
F gp(std::string_view Name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(Gp().Entries[indexOf(Name)]));
}
// Takes the entry name without quotes. A type with several parameters still counts as one macro
// argument because its commas stand inside parentheses.
#define GP(name, type) gp<type>(#name)

// Stands for an image type as an object, so that the type to create can be chosen at run time.
template <typename T>
class TImageClassOf final : public TgxGPImageClass {
 public:
  // Keeps the pointer, not a copy of the text, so the name must outlive the object; the callers
  // pass literals.
  explicit TImageClassOf(const char* Name) : FName(Name) {}
  const char* ClassName() const override { return FName; }
  std::unique_ptr<TgxGPImage> NewInstance() const override { return std::unique_ptr<TgxGPImage>(new T()); }

 private:
  const char* FName;
};

// A GDI+ graphics object for the length of one drawing.
class TGraphicsOf {
 public:
  explicit TGraphicsOf(void* Graphics) : FGraphics(Graphics) {}
  // Calls through the entry table, so a guard holding a graphics object has to end before
  // UnloadGdiPlus clears the table.
  ~TGraphicsOf() {
    if (FGraphics) GP(GdipDeleteGraphics, GpStatus(WINAPI*)(void*))(FGraphics);
  }
  void* Get() const { return FGraphics; }

 private:
  void* FGraphics;
};

// Answers null both when GDI+ is not running and when it refuses the DC, so callers test the
// result once.
void* graphicsFromDC(HDC DC) {
  void* graphics = nullptr;
  if (!Gp().Available) return nullptr;
  if (GP(GdipCreateFromHDC, GpStatus(WINAPI*)(HDC, void**))(DC, &graphics) != Ok) return nullptr;
  return graphics;
}

}  // namespace

// ---------------------------------------------------------------- binding

Integer GetGdiPlusEntryCount() { return kEntryCount; }
// The index is not checked: it must lie from 0 to GetGdiPlusEntryCount() - 1.
const char* GetGdiPlusEntryName(Integer Index) { return kEntryNames[Index].data(); }
FARPROC GetGdiPlusEntry(Integer Index) { return Gp().Entries[Index]; }
const CLSID& GetPngEncoderClsid() { return Gp().PngEncoderClsid; }
// Takes effect at the next LoadLibrary call; a library that is already loaded stays in use until
// UnloadGdiPlus.
void SetGdiPlusLibraryName(const String& Name) { Gp().LibraryName = Name; }
bool IsGdiPlusEntryRequired(Integer Index) { return isRequired(kEntryNames[Index]); }

// A failure is not remembered: while GDI+ is unavailable, each call tries to load it again. The
// question can therefore start GDI+ as a side effect.
bool IsGdiPlusAvailable() {
  if (!Gp().Available) LoadGdiPlus();
  return Gp().Available;
}

// Works in three steps: load the library, fill the entry table, then start GDI+ and call its hook.
// A failure in any step leaves Available false, and a call made while it is true changes nothing.
void LoadGdiPlus() {
  TGdiPlusState& g = Gp();
  if (g.Available) return;
  if (!g.Library) {
    UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    g.Library = LoadLibraryA(g.LibraryName.c_str());
    // The error mode belongs to the whole process, so it is put back as soon as the load is over.
    SetErrorMode(oldMode);
  }
  g.Available = g.Library != nullptr;
  if (!g.Available) return;
  // Every entry is looked up, but only those the library calls must be
  // there: an older or trimmed library still serves.
  for (Integer i = 0; i < kEntryCount; ++i) {
    const char* name = kEntryNames[i].data();
    g.Entries[i] = UISeams().GdiPlusEntry(g.Library, name);
    if (!g.Entries[i] && isRequired(kEntryNames[i])) g.Available = false;
  }
  if (!g.Available) {
    // A half-filled table must not be called through. The library handle is kept, so the next
    // attempt goes straight to the lookup.
    for (FARPROC& e : g.Entries) e = nullptr;
    return;
  }
  // Version 1, no debug callback, background thread suppressed, external codecs allowed.
  // Suppressing the thread is what makes GDI+ hand back the hook pair used below.
  TStartupInput input{1, nullptr, TRUE, FALSE};
  g.Output = {};
  bool started = GP(GdiplusStartup, GpStatus(WINAPI*)(ULONG_PTR*, const TStartupInput*, TStartupOutput*))(
                     &g.Token, &input, &g.Output) == Ok;
  if (!started || !g.Output.NotificationHook || g.Output.NotificationHook(&g.HookToken) != Ok) {
    // Start-up worked but the hook did not: shut down again, so that a later attempt does not
    // start GDI+ a second time on top of this one.
    if (started) GP(GdiplusShutdown, void(WINAPI*)(ULONG_PTR))(g.Token);
    g.Available = false;
    g.Output = {};
  }
}

// The order is fixed: unhook, shut down, then free the library, since the first two run code
// inside it. Images that are still alive see Available false afterwards and just drop their
// handles.
void UnloadGdiPlus() {
  TGdiPlusState& g = Gp();
  if (g.Available) {
    if (g.Output.NotificationUnhook) g.Output.NotificationUnhook(g.HookToken);
    GP(GdiplusShutdown, void(WINAPI*)(ULONG_PTR))(g.Token);
  }
  if (g.Library) FreeLibrary(g.Library);
  g.Library = nullptr;
  g.Available = false;
  g.Output = {};
  for (FARPROC& e : g.Entries) e = nullptr;
  // Clearing the id makes FindPngEncoder search again after a reload.
  g.PngEncoderClsid = CLSID{};
}

// ---------------------------------------------------------------- units loader

void TgxUnitsLoader::RegisterUnitProcs(TgxUnitProc InitProc, TgxUnitProc FinalProc) {
  if (InitProc) {
    if (IsLibraryModule()) {
      FInitProcs.push_back(InitProc);
    } else {
      InitProc();
      FInitialized = true;
    }
  }
  if (FinalProc) FFinalProcs.push_back(FinalProc);
}

// Runs the final proc right away, but only if it is still listed. After Finalize has emptied the
// list this does nothing, so the proc does not run twice.
void TgxUnitsLoader::UnregisterUnitProcs(TgxUnitProc FinalProc) {
  auto it = std::find(FFinalProcs.begin(), FFinalProcs.end(), FinalProc);
  if (it == FFinalProcs.end()) return;
  FFinalProcs.erase(it);
  FinalProc();
}

void TgxUnitsLoader::Initialize() {
  std::vector<TgxUnitProc> procs;
  // The list is swapped out first: a proc may register others without disturbing the loop, and a
  // second Initialize does not repeat the work.
  procs.swap(FInitProcs);
  for (TgxUnitProc proc : procs) proc();
  FInitialized = true;
}

// Runs the final procs last registered first, so a unit is closed before those it was built on. If
// nothing was initialized, the list is dropped without running.
void TgxUnitsLoader::Finalize() {
  if (FInitialized) {
    std::vector<TgxUnitProc> procs;
    procs.swap(FFinalProcs);
    for (auto it = procs.rbegin(); it != procs.rend(); ++it) (*it)();
  }
  FInitialized = false;
  FFinalProcs.clear();
}

namespace {
// Answers a reference, so that the owner can set and clear the pointer and others can look at it
// without creating a loader.
TgxUnitsLoader*& loaderSlot() {
  static TgxUnitsLoader* loader = nullptr;
  return loader;
}
}  // namespace

TgxUnitsLoader* GetUnitsLoader() {
  if (!loaderSlot()) loaderSlot() = new TgxUnitsLoader();
  return loaderSlot();
}

// Compares the module holding this function's own address with the module of the running program;
// they differ when the code sits in a DLL. The reference count is left alone, so there is nothing
// to free. A failed lookup counts as a program.
bool IsLibraryModule() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&IsLibraryModule), &self);
  return self != nullptr && self != GetModuleHandleA(nullptr);
}

// Complains only inside a DLL while GDI+ is still running and finalizations are outstanding. GDI+
// must not be shut down from DllMain, so the host has to call gxFinalizeGDIPlus before it frees
// the library.
void CheckGdiPlusFinalized() {
  TgxUnitsLoader* loader = loaderSlot();
  if (Gp().Available && IsLibraryModule() && loader && loader->GetFinalizationCount() > 0)
    throw EgxException("Need call gxFinalizeGDIPlus before free library!");
}

void gxFinalizeGDIPlus() {
  if (loaderSlot()) loaderSlot()->Finalize();
}

// ---------------------------------------------------------------- images

void* TgxGPBase::operator new(size_t Size) {
  // Objects using this operator live on the GDI+ heap, so creating one before GDI+ has started
  // throws std::bad_alloc.
  auto alloc = GP(GdipAlloc, void*(WINAPI*)(size_t));
  void* memory = Gp().Available && alloc ? alloc(Size) : nullptr;
  if (!memory) throw std::bad_alloc();
  return memory;
}

void TgxGPBase::operator delete(void* Memory) {
  // Once GDI+ is gone its heap can't take the block back: leave it.
  auto release = GP(GdipFree, void(WINAPI*)(void*));
  if (Memory && release) release(Memory);
}

// The object is owned from the moment it exists, so it is freed if loading throws. The same holds
// for the two methods below.
std::unique_ptr<TgxGPImage> TgxGPImageClass::CreateFromBitmap(TBitmap* Bitmap) const {
  auto image = NewInstance();
  image->CreateFromBitmap(Bitmap);
  return image;
}

std::unique_ptr<TgxGPImage> TgxGPImageClass::CreateFromBits(Integer Width, Integer Height,
                                                            const TgxRGBColorsRef& Bits, bool HasAlpha) const {
  auto image = NewInstance();
  image->CreateFromBits(Width, Height, Bits, HasAlpha);
  return image;
}

std::unique_ptr<TgxGPImage> TgxGPImageClass::CreateFromStream(TStream* Stream) const {
  auto image = NewInstance();
  image->CreateFromStream(Stream);
  return image;
}

const TgxGPImageClass* GetGdiPlusImageClass() {
  return Gp().ImageClass ? Gp().ImageClass : TgxGPNullImage::ImageClass();
}

// One static object stands for the class, so the pointer stays valid after the call and is the
// same each time.
const TgxGPImageClass* TgxGPImage::ImageClass() {
  static const TImageClassOf<TgxGPImage> meta("TgxGPImage");
  return &meta;
}

const TgxGPImageClass* TgxGPNullImage::ImageClass() {
  static const TImageClassOf<TgxGPNullImage> meta("TgxGPNullImage");
  return &meta;
}

// The handle has to go while FBits still exists, because the GDI+ bitmap may be drawing from that
// memory; members are destroyed after this body.
TgxGPImage::~TgxGPImage() { FreeHandle(); }

// Without a running GDI+ the handle is only forgotten, as there is no one to dispose of it. FBits
// is left untouched.
void TgxGPImage::FreeHandle() {
  if (FHandle && Gp().Available) GP(GdipDisposeImage, GpStatus(WINAPI*)(void*))(FHandle);
  FHandle = nullptr;
}

// Copies the rest of the stream into a global memory block, wraps that in an IStream and lets GDI+
// decode it. Any failure leaves the image without a handle and raises nothing here.
void TgxGPImage::CreateHandleFromStream(TStream* Stream) {
  FreeHandle();
  if (!Gp().Available) return;
  // Only what is left of the stream is there to read.
  Int64 size = Stream->GetSize() - Stream->GetPosition();
  if (size <= 0) return;
  // CreateStreamOnHGlobal needs a movable block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size));
  if (!block) return;
  void* memory = GlobalLock(block);
  Int64 read = memory ? Stream->Read(memory, size) : 0;
  GlobalUnlock(block);
  IStream* stream = nullptr;
  if (read <= 0 || CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK) {
    // TRUE in the call above gives the block to the stream, but only once the stream exists. On
    // this path it is still ours to free.
    GlobalFree(block);
    return;
  }
  // The bitmap keeps its own reference: the block lives as long as it reads.
  ULARGE_INTEGER length;
  length.QuadPart = static_cast<ULONGLONG>(read);
  // Cuts the stream to the bytes really read, as the block may be larger. If 1000 bytes were asked
  // for and 600 came, the decoder sees 600.
  stream->SetSize(length);
  void* bitmap = nullptr;
  if (GP(GdipCreateBitmapFromStream, GpStatus(WINAPI*)(IStream*, void**))(stream, &bitmap) == Ok) FHandle = bitmap;
  stream->Release();
}

void TgxGPImage::CreateFromBitmap(TBitmap* Bitmap) {
  // Comes first because it may load GDI+, without which SetBitmap makes no handle. It also leaves
  // the encoder id ready for SaveToStream.
  FindPngEncoder();
  SetBitmap(Bitmap);
}

void TgxGPImage::CreateFromBits(Integer Width, Integer Height, const TgxRGBColorsRef& Bits, bool HasAlpha) {
  SetBits(Width, Height, Bits, HasAlpha);
}

// Looks at the first 14 bytes, the length of a BMP file header, and sends BMP data through TBitmap
// and anything else to the GDI+ decoder. With fewer than 14 bytes left the image stays as it was.
void TgxGPImage::CreateFromStream(TStream* Stream) {
  if (!IsGdiPlusAvailable() || Stream->GetSize() - Stream->GetPosition() < 14) return;
  Byte header[14];
  Stream->ReadBuffer(header, 14);
  // Steps back over the header, since both loaders expect to start at its first byte.
  Stream->Seek(-14, soCurrent);
  if (header[0] == 'B' && header[1] == 'M') {
    TBitmap bitmap;
    bitmap.LoadFromStream(Stream);
    CreateFromBitmap(&bitmap);
  } else {
    CreateHandleFromStream(Stream);
  }
}

// The answer is an object in every case: without a handle, or when the conversion fails, it is a
// 32-bit bitmap with no picture set.
std::unique_ptr<TBitmap> TgxGPImage::GetAsBitmap() {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  HBITMAP handle = nullptr;
  if (FHandle && Gp().Available &&
      GP(GdipCreateHBITMAPFromBitmap, GpStatus(WINAPI*)(void*, HBITMAP*, DWORD))(FHandle, &handle, 0) == Ok && handle)
    bitmap->SetHandle(handle);
  return bitmap;
}

// Builds a GDI+ bitmap directly over the pixel memory, without copying it. For 3 by 2 pixels it
// needs 6 entries and uses a row length of 12 bytes.
void TgxGPImage::SetBits(Integer Width, Integer Height, const TgxRGBColorsRef& Bits, bool HasAlpha) {
  // The old bitmap may draw from the old FBits, so it must be disposed of before that memory is
  // let go.
  FreeHandle();
  // The pixels are shared with the caller, so the alpha fill below is seen there too.
  FBits = Bits;
  if (!Gp().Available || Width < 1 || Height < 1) return;
  const size_t count = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  // GDI+ draws from this memory: it must hold every pixel.
  if (!FBits || FBits->empty()) FBits = std::make_shared<TgxRGBColors>(count, RGBQUAD{});
  // Too few pixels would let GDI+ read past the end, so the image is left without a handle.
  if (FBits->size() < count) return;
  // Without alpha the fourth byte has no meaning, and a zero there would make the pixel
  // transparent. Full alpha leaves premultiplied colours unchanged.
  if (!HasAlpha)
    for (RGBQUAD& pixel : *FBits) pixel.rgbReserved = 255;
  void* bitmap = nullptr;
  if (GP(GdipCreateBitmapFromScan0, GpStatus(WINAPI*)(INT, INT, INT, INT, BYTE*, void**))(
          Width, Height, Width * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(FBits->data()), &bitmap) == Ok)
    FHandle = bitmap;
}

// Only a 32-bit bitmap counts as having alpha; with other formats each pixel is made opaque.
void TgxGPImage::SetBitmap(TBitmap* Bitmap) {
  TgxRGBColorsRef bits = std::make_shared<TgxRGBColors>(GetBitmapBits(Bitmap));
  SetBits(Bitmap->GetWidth(), Bitmap->GetHeight(), bits, Bitmap->GetPixelFormat() == pf32bit);
}

// Reads the bitmap as 32-bit pixels, row after row from the top. An empty bitmap gives an empty
// list.
TgxRGBColors TgxGPImage::GetBitmapBits(TBitmap* Bitmap) {
  const Integer width = Bitmap->GetWidth(), height = Bitmap->GetHeight();
  if (width < 1 || height < 1) return {};
  TgxRGBColors colors(static_cast<size_t>(width) * static_cast<size_t>(height));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height asks for the top row first, the order SetBits needs.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  int lines = GetDIBits(screen, Bitmap->GetHandle(), 0, static_cast<UINT>(height), colors.data(), &info,
                        DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // Fallback when GetDIBits delivers no lines: a 32-bit bitmap already has the right layout and is
  // copied by rows. With a width of 10, row 2 starts at index 20.
  if (lines == 0 && Bitmap->GetPixelFormat() == pf32bit)
    for (Integer row = 0; row < height; ++row)
      std::memcpy(&colors[static_cast<size_t>(row) * width], Bitmap->ScanLine(row), static_cast<size_t>(width) * 4);
  return colors;
}

// An image decoded from a stream has a handle but no pixels of its own. It is turned into a bitmap
// and set again, which replaces the handle, so one fetched earlier must not be used afterwards.
void TgxGPImage::EnsureBits() {
  if (FBits && !FBits->empty()) return;
  auto bitmap = GetAsBitmap();
  SetBitmap(bitmap.get());
}

void TgxGPImage::GetBits(TgxRGBColors& Colors) {
  EnsureBits();
  // Hands out a copy, so the caller may change it without touching the image.
  Colors = FBits ? *FBits : TgxRGBColors{};
}

Integer TgxGPImage::GetWidth() const {
  UINT value = 0;
  if (FHandle && Gp().Available) GP(GdipGetImageWidth, GpStatus(WINAPI*)(void*, UINT*))(FHandle, &value);
  return static_cast<Integer>(value);
}

Integer TgxGPImage::GetHeight() const {
  UINT value = 0;
  if (FHandle && Gp().Available) GP(GdipGetImageHeight, GpStatus(WINAPI*)(void*, UINT*))(FHandle, &value);
  return static_cast<Integer>(value);
}

// With pixels at hand the new image shares the same pixel memory, and passing true for alpha keeps
// those pixels unchanged. Otherwise GDI+ clones the handle. The new object has the currently
// selected image class, not necessarily this object's.
std::unique_ptr<TgxGPImage> TgxGPImage::Clone() const {
  const TgxGPImageClass* imageClass = GetGdiPlusImageClass();
  if (FBits && !FBits->empty()) return imageClass->CreateFromBits(GetWidth(), GetHeight(), FBits, true);
  auto image = imageClass->Create();
  void* clone = nullptr;
  if (FHandle && Gp().Available && GP(GdipCloneImage, GpStatus(WINAPI*)(void*, void**))(FHandle, &clone) == Ok)
    image->FHandle = clone;
  return image;
}

// Encodes into a memory stream first and copies the finished bytes over, so a failed encoding
// writes nothing to Stream.
void TgxGPImage::SaveToStream(TStream* Stream) const {
  if (!FHandle || !Gp().Available) return;
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) return;
  if (GP(GdipSaveImageToStream, GpStatus(WINAPI*)(void*, IStream*, const CLSID*, const void*))(
          FHandle, stream, &Gp().PngEncoderClsid, nullptr) == Ok) {
    HGLOBAL block = nullptr;
    STATSTG stat{};
    if (GetHGlobalFromStream(stream, &block) == S_OK && stream->Stat(&stat, STATFLAG_NONAME) == S_OK) {
      const void* memory = GlobalLock(block);
      // The block can be larger than the data, so the length comes from the stream's own size. The
      // block still belongs to the stream and goes with its release.
      if (memory) Stream->WriteBuffer(memory, static_cast<Int64>(stat.cbSize.QuadPart));
      GlobalUnlock(block);
    }
  }
  stream->Release();
}

void TgxGPImage::DrawToGraphics(void* Graphics, const TRect& DestRect, const TRect& SourceRect, Byte Alpha) const {
  if (!FHandle || !Graphics || !Gp().Available) return;
  Integer sw = SourceRect.Width(), sh = SourceRect.Height();
  const Integer dw = DestRect.Width(), dh = DestRect.Height();
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
  // An enlarged image leaves out its last source column and row, whose
  // interpolation would otherwise fade into the edge.
  if (dw > sw && sw > 1) --sw;
  // Width and height are treated apart: a 10 by 10 source drawn at 20 by 10 uses 9 columns but all
  // 10 rows. A single row or column is kept, as nothing would be left otherwise.
  if (dh > sh && sh > 1) --sh;
  // Starts as FALSE, so a failed test counts as outside the clipping area and nothing is drawn.
  BOOL visible = FALSE;
  GP(GdipIsVisibleRectI, GpStatus(WINAPI*)(void*, INT, INT, INT, INT, BOOL*))(Graphics, DestRect.Left, DestRect.Top,
                                                                               dw, dh, &visible);
  if (!visible) return;
  auto draw = GP(GdipDrawImageRectRectI,
                 GpStatus(WINAPI*)(void*, void*, INT, INT, INT, INT, INT, INT, INT, INT, INT, void*, void*, void*));
  // Full opacity needs no colour matrix, so the attributes object is spared.
  if (Alpha == 255) {
    draw(Graphics, FHandle, DestRect.Left, DestRect.Top, dw, dh, SourceRect.Left, SourceRect.Top, sw, sh, UnitPixel,
         nullptr, nullptr, nullptr);
    return;
  }
  void* attributes = nullptr;
  if (GP(GdipCreateImageAttributes, GpStatus(WINAPI*)(void**))(&attributes) != Ok) return;
  float matrix[5][5] = {};
  for (Integer i = 0; i < 5; ++i) matrix[i][i] = 1.0f;
  // The matrix is the identity except for the alpha factor: an Alpha of 128 gives about 0.502, and
  // colours pass through unchanged.
  matrix[3][3] = Alpha / 255.0f;
  GP(GdipSetImageAttributesColorMatrix, GpStatus(WINAPI*)(void*, INT, BOOL, const void*, const void*, INT))(
      attributes, ColorAdjustTypeBitmap, TRUE, matrix, nullptr, ColorMatrixFlagsDefault);
  draw(Graphics, FHandle, DestRect.Left, DestRect.Top, dw, dh, SourceRect.Left, SourceRect.Top, sw, sh, UnitPixel,
       attributes, nullptr, nullptr);
  GP(GdipDisposeImageAttributes, GpStatus(WINAPI*)(void*))(attributes);
}

void TgxGPImage::DrawToDC(HDC DC, const TRect& DestRect) const {
  if (!FHandle) return;
  TGraphicsOf graphics(graphicsFromDC(DC));
  if (graphics.Get()) DrawToGraphics(graphics.Get(), DestRect, GetBounds(), 255);
}

// False means there was no image handle or no graphics object. True does not promise visible
// output, since DrawToGraphics returns quietly for empty or clipped rectangles.
bool DrawImageToDCInterpolated(HDC DC, const TgxGPImage* Image, const TRect& DestRect, Byte Alpha, bool Smooth) {
  if (Image == nullptr || Image->GetHandle() == nullptr) return false;
  TGraphicsOf graphics(graphicsFromDC(DC));
  if (!graphics.Get()) return false;
  INT previous = 0;
  GP(GdipGetInterpolationMode, GpStatus(WINAPI*)(void*, INT*))(graphics.Get(), &previous);
  // High-quality bicubic when smooth, else low quality.
  GP(GdipSetInterpolationMode, GpStatus(WINAPI*)(void*, INT))(graphics.Get(), Smooth ? 7 : 1);
  Image->DrawToGraphics(graphics.Get(), DestRect, Image->GetBounds(), Alpha);
  GP(GdipSetInterpolationMode, GpStatus(WINAPI*)(void*, INT))(graphics.Get(), previous);
  return true;
}

// Draws this image and then Other over it onto a new one of this image's size; Other is stretched
// to fit and weighted by Alpha. Neither source is changed, and a null Other gives a plain copy.
std::unique_ptr<TgxGPImage> TgxGPImage::Blend(const TgxGPImage* Other, Byte Alpha) const {
  const TRect bounds = GetBounds();
  // No pixels are passed, so SetBits supplies zeroed ones. Keeping the alpha leaves that canvas
  // transparent.
  auto result = GetGdiPlusImageClass()->CreateFromBits(bounds.Width(), bounds.Height(), nullptr, true);
  if (!result->FHandle) return result;
  void* graphics = nullptr;
  if (GP(GdipGetImageGraphicsContext, GpStatus(WINAPI*)(void*, void**))(result->FHandle, &graphics) != Ok)
    return result;
  TGraphicsOf guard(graphics);
  DrawToGraphics(graphics, bounds, bounds, 255);
  if (Other) Other->DrawToGraphics(graphics, bounds, Other->GetBounds(), Alpha);
  return result;
}

std::unique_ptr<TgxGPImage> CreateImageFromBitmap(TBitmap* Bitmap) {
  // Called for its effect, not its answer: GDI+ should be running before an image is allocated.
  IsGdiPlusAvailable();
  return GetGdiPlusImageClass()->CreateFromBitmap(Bitmap);
}

void FindPngEncoder() {
  TGdiPlusState& g = Gp();
  const Byte* head = reinterpret_cast<const Byte*>(&g.PngEncoderClsid);
  // Any non-zero byte among the first eight means the id was found earlier, so the search is
  // skipped.
  if (std::any_of(head, head + 8, [](Byte b) { return b != 0; })) return;
  if (!IsGdiPlusAvailable()) return;
  UINT count = 0, size = 0;
  if (GP(GdipGetImageEncodersSize, GpStatus(WINAPI*)(UINT*, UINT*))(&count, &size) != Ok || count == 0 ||
      size < count * sizeof(TCodecInfo))
    return;
  // The size in bytes covers the records and the strings behind them. Division rounds down, so one
  // record is added: with 104-byte records, 1000 bytes give 9 + 1 = 10 records, or 1040 bytes.
  std::vector<TCodecInfo> buffer(size / sizeof(TCodecInfo) + 1);
  auto* codecs = reinterpret_cast<TCodecInfo*>(buffer.data());
  if (GP(GdipGetImageEncoders, GpStatus(WINAPI*)(UINT, UINT, TCodecInfo*))(count, size, codecs) != Ok) return;
  for (UINT i = 0; i < count; ++i)
    if (codecs[i].MimeType && lstrcmpiW(codecs[i].MimeType, L"image/png") == 0) {
      // The id is copied out because the buffer ends with this function.
      g.PngEncoderClsid = codecs[i].Clsid;
      return;
    }
}

// ---------------------------------------------------------------- PNG picture

void TgxPNGImage::SetImage(std::unique_ptr<TgxGPImage> Value) {
  if (Value.get() != FImage.get()) FImage = std::move(Value);
  Changed(this);
}

void TgxPNGImage::Assign(TPersistent* Source) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    SetImage(CreateImageFromBitmap(bitmap));
  } else if (auto* png = dynamic_cast<TgxPNGImage*>(Source)) {
    if (png == this) return;
    // The other picture keeps its own image object; if it has none, this one is cleared.
    SetImage(png->FImage ? png->FImage->Clone() : nullptr);
  } else {
    TGraphic::Assign(Source);
  }
}

void TgxPNGImage::AssignTo(TPersistent* Dest) {
  if (auto* png = dynamic_cast<TgxPNGImage*>(Dest)) {
    // Passes the work to the target's Assign, which makes the clone there.
    png->Assign(this);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    auto copy = GetAsBitmap();
    bitmap->Assign(copy.get());
  } else {
    TGraphic::AssignTo(Dest);
  }
}

void TgxPNGImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (FImage) PaintRectToDC(ACanvas->GetHandle(), Rect, FImage->GetBounds());
}

// GDI+ reports the size as floating point, and the cast drops any fraction. Without a usable
// handle the answer is 0, as in GetHeight.
Integer TgxPNGImage::GetWidth() const {
  if (!FImage || !FImage->GetHandle() || !Gp().Available) return 0;
  float width = 0, height = 0;
  GP(GdipGetImageDimension, GpStatus(WINAPI*)(void*, float*, float*))(FImage->GetHandle(), &width, &height);
  return static_cast<Integer>(width);
}

Integer TgxPNGImage::GetHeight() const {
  if (!FImage || !FImage->GetHandle() || !Gp().Available) return 0;
  float width = 0, height = 0;
  GP(GdipGetImageDimension, GpStatus(WINAPI*)(void*, float*, float*))(FImage->GetHandle(), &width, &height);
  return static_cast<Integer>(height);
}

// An empty stream clears the picture. Data that can't be decoded is not reported here.
void TgxPNGImage::LoadFromStream(TStream* Stream) {
  if (Stream->GetSize() != 0)
    SetImage(GetGdiPlusImageClass()->CreateFromStream(Stream));
  else
    SetImage(nullptr);
}

void TgxPNGImage::SaveToStream(TStream* Stream) {
  if (!FImage) return;
  TMemoryStream temporary;
  FImage->SaveToStream(&temporary);
  if (temporary.GetSize() > 0) Stream->WriteBuffer(temporary.Memory(), temporary.GetSize());
}

void TgxPNGImage::LoadFromClipboardFormat(Word Format, HANDLE Data, HPALETTE Palette) {
  if (Format != CF_BITMAP || !Data) throw EInvalidGraphic("Unsupported clipboard format");
  BITMAP info{};
  // Fails when Data is not a valid GDI object; otherwise it supplies the size for the copy.
  if (!GetObjectA(Data, sizeof(info), &info)) throw EInvalidGraphic("Unsupported clipboard format");
  // The pixels are copied into a bitmap of our own, so the clipboard's handle is only read.
  TBitmap bitmap(info.bmWidth, info.bmHeight, pf32bit);
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(source, Data);
  BitBlt(bitmap.GetCanvas()->GetHandle(), 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  // Data must be taken out of the DC before the DC is deleted.
  SelectObject(source, old);
  DeleteDC(source);
  SetBitmap(&bitmap);
}

void TgxPNGImage::SaveToClipboardFormat(Word& Format, HANDLE& Data, HPALETTE& Palette) {
  TBitmap bitmap(GetWidth(), GetHeight(), pf32bit);
  TCanvas* canvas = bitmap.GetCanvas();
  // White goes under the picture first, so transparent parts show white in the resulting bitmap.
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect(TRect{0, 0, bitmap.GetWidth(), bitmap.GetHeight()});
  Draw(canvas, TRect{0, 0, bitmap.GetWidth(), bitmap.GetHeight()});
  Format = CF_BITMAP;
  Palette = nullptr;
  Data = bitmap.ReleaseHandle();
}

// Compares sizes first, then all four bytes of each pixel, alpha included. GetBits may rebuild the
// images' handles on the way, so the comparison is not purely a read.
bool TgxPNGImage::IsEqualImage(TgxPNGImage* Image) {
  if (GetWidth() != Image->GetWidth() || GetHeight() != Image->GetHeight()) return false;
  if (GetEmpty() || Image->GetEmpty()) return true;
  TgxRGBColors mine, theirs;
  FImage->GetBits(mine);
  Image->FImage->GetBits(theirs);
  // The lengths are compared first because std::equal would otherwise run past the end of a
  // shorter second list.
  return mine.size() == theirs.size() &&
         std::equal(mine.begin(), mine.end(), theirs.begin(), [](const RGBQUAD& a, const RGBQUAD& b) {
           return std::memcmp(&a, &b, sizeof(RGBQUAD)) == 0;
         });
}

std::unique_ptr<TBitmap> TgxPNGImage::GetAsBitmap() {
  // Without an image the null image supplies the bitmap, so AssignTo can use the result without a
  // test.
  return FImage ? FImage->GetAsBitmap() : TgxGPNullImage().GetAsBitmap();
}

void TgxPNGImage::SetBitmap(TBitmap* Bitmap) { SetImage(CreateImageFromBitmap(Bitmap)); }

void TgxPNGImage::PaintToDC(HDC DC, const TRect& DestRect) {
  if (FImage) PaintRectToDC(DC, DestRect, FImage->GetBounds());
}

void TgxPNGImage::PaintRectToDC(HDC DC, const TRect& DestRect, const TRect& SourceRect) {
  if (!FImage) return;
  TGraphicsOf graphics(graphicsFromDC(DC));
  if (graphics.Get()) PaintRectToGraphics(graphics.Get(), DestRect, SourceRect);
}

void TgxPNGImage::PaintRectToGraphics(void* Graphics, const TRect& DestRect, const TRect& SourceRect) {
  if (FImage) FImage->DrawToGraphics(Graphics, DestRect, SourceRect, 255);
}

// ---------------------------------------------------------------- start-up

namespace {

const char* const kPngExtension = "PNG";

// Its address also serves as a mark: FinalizeGdiPlusClasses uses it to recognise its own
// registration.
std::unique_ptr<TGraphic> newPngImage() { return std::make_unique<TgxPNGImage>(); }

void initializeApi() { Gp().Available = false; }

}  // namespace

void InitializeGdiPlusClasses() {
  // Set before the load is tried, so that a failure leaves the null image class in place.
  Gp().ImageClass = TgxGPNullImage::ImageClass();
  if (!IsGdiPlusAvailable()) return;
  FindPngEncoder();
  Gp().ImageClass = TgxGPImage::ImageClass();
  RegisterClass(TgxPNGImage::StaticClass());
  TPicture::RegisterFileFormat(kPngExtension, "Portable Network Graphics", &newPngImage);
}

// Another handler may have taken over the extension since start-up; the format is removed only if
// it still creates pictures through newPngImage.
void FinalizeGdiPlusClasses() {
  if (TPicture::FindFileFormat(kPngExtension) && TPicture::FindFileFormat(kPngExtension)->Create == &newPngImage)
    TPicture::UnregisterFileFormat(kPngExtension);
  UnRegisterClass(TgxPNGImage::StaticClass());
}

namespace {
// The two units' lives in the order GDI+ needs.
struct TGdiPlusUnits {
  TGdiPlusUnits() {
    // The unload is registered first because Finalize runs backwards: the classes are withdrawn
    // while the library is still there, and only then is it unloaded.
    GetUnitsLoader()->RegisterUnitProcs(&initializeApi, &UnloadGdiPlus);
    GetUnitsLoader()->RegisterUnitProcs(&InitializeGdiPlusClasses, &FinalizeGdiPlusClasses);
  }
  ~TGdiPlusUnits() {
    GetUnitsLoader()->UnregisterUnitProcs(&FinalizeGdiPlusClasses);
    // An exception leaving a destructor would end the process, so the complaint is only written to
    // the debug output.
    try {
      CheckGdiPlusFinalized();
    } catch (const EgxException& e) {
      // Nobody is left to catch it at this point.
      WriteDebugOutput(e.what());
    }
    delete loaderSlot();
    // Clearing the slot keeps later callers from reaching the deleted loader.
    loaderSlot() = nullptr;
  }
} gGdiPlusUnits;
}  // namespace

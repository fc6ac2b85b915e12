/*
 * Holds a picture as compressed JPEG bytes, as a decoded 24-bit bitmap, or as both, and converts
 * between them through the Windows Imaging Component only when the missing form is asked for.
 * Loading stores bytes alone, and DIBNeeded decodes them for size, drawing or copying to a bitmap.
 * Assigning a bitmap clears the bytes, and JPEGNeeded produces them for saving. Whenever one form
 * is replaced from outside, the other is dropped or replaced too, so the two stay in step.
 */
#include "Jpeg.h"

#include <objbase.h>
#include <oleauto.h>
#include <wincodec.h>

#include <cstring>

namespace {

const char kInvalidJpeg[] = "JPEG error: the image can't be read";

// Owns one COM reference and releases it at the end of the scope, so the throws in Check leak
// nothing. Copying is disabled because two owners would release the same reference twice.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (FPtr) FPtr->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  // Meant for output parameters while FPtr is still null: a pointer already held would be
  // overwritten without a Release.
  T** operator&() { return &FPtr; }
  T* operator->() const { return FPtr; }
  T* get() const { return FPtr; }

 private:
  T* FPtr = nullptr;
};

// COM for the duration of one codec call, on whatever apartment the thread has.
class ComScope {
 public:
  // Declare this before any ComRef in the same scope; locals are destroyed in reverse order, so
  // the references go before COM is closed.
  ComScope() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    // Every successful initialisation, including a repeated one, needs its own CoUninitialize. It
    // fails when the thread already uses the other apartment model; COM works then, but there is
    // nothing to balance.
    if (SUCCEEDED(FResult)) CoUninitialize();
  }

 private:
  HRESULT FResult;
};

void Check(HRESULT hr, const char* message) {
  if (FAILED(hr)) throw EInvalidGraphic(message);
}

void CreateFactory(ComRef<IWICImagingFactory>& factory) {
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                         reinterpret_cast<void**>(&factory)),
        "JPEG error: the imaging component is not available");
}

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

Integer TJPEGImage::GetWidth() const {
  if (GetEmpty()) return 0;
  // The size is known only after decoding, so even this const getter may fill FBitmap, or throw
  // EInvalidGraphic for bad data.
  const_cast<TJPEGImage*>(this)->DIBNeeded();
  return FBitmap->GetWidth();
}

Integer TJPEGImage::GetHeight() const {
  if (GetEmpty()) return 0;
  const_cast<TJPEGImage*>(this)->DIBNeeded();
  return FBitmap->GetHeight();
}

void TJPEGImage::SetCompressionQuality(Integer Value) {
  // Clamps, so 0 becomes 1 and 150 becomes 100. JPEGNeeded reads the value only when it
  // compresses; bytes already held stay as they are.
  FQuality = Value < 1 ? 1 : Value > 100 ? 100 : Value;
}

void TJPEGImage::Assign(TPersistent* Source) {
  if (!Source) {
    FData.clear();
    FBitmap.reset();
    Changed(this);
  } else if (auto* other = dynamic_cast<TJPEGImage*>(Source)) {
    if (other == this) return;
    FData = other->FData;
    FQuality = other->FQuality;
    FBitmap.reset();
    // An already decoded bitmap is copied along, which spares this object decoding the same bytes
    // again.
    if (other->FBitmap) {
      FBitmap = std::make_unique<TBitmap>();
      FBitmap->Assign(other->FBitmap.get());
    }
    Changed(this);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    // The old bytes no longer match the picture; with FData empty, JPEGNeeded will compress the
    // new bitmap.
    FData.clear();
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->Assign(bitmap);
    FBitmap->SetPixelFormat(pf24bit);
    Changed(this);
  } else {
    TGraphic::Assign(Source);
  }
}

void TJPEGImage::AssignTo(TPersistent* Dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    if (GetEmpty()) {
      bitmap->Assign(nullptr);
    } else {
      DIBNeeded();
      bitmap->Assign(FBitmap.get());
    }
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TJPEGImage::LoadFromStream(TStream* Stream) {
  Int64 count = Stream->GetSize() - Stream->GetPosition();
  std::vector<Byte> data(static_cast<size_t>(count > 0 ? count : 0));
  if (!data.empty()) Stream->ReadBuffer(data.data(), static_cast<Int64>(data.size()));
  // FF D8 is the marker that opens a JPEG. The test comes before any member changes, so a rejected
  // stream leaves the old picture; damage further in shows up only in DIBNeeded.
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) throw EInvalidGraphic(kInvalidJpeg);
  FData = std::move(data);
  FBitmap.reset();
  Changed(this);
}

void TJPEGImage::SaveToStream(TStream* Stream) {
  if (GetEmpty()) return;
  JPEGNeeded();
  Stream->WriteBuffer(FData.data(), static_cast<Int64>(FData.size()));
}

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (GetEmpty()) return;
  DIBNeeded();
  FBitmap->Draw(ACanvas, Rect);
}

void TJPEGImage::DIBNeeded() {
  if (FBitmap || FData.empty()) return;
  ComScope com;
  ComRef<IWICImagingFactory> factory;
  CreateFactory(factory);
  ComRef<IWICStream> stream;
  Check(factory->CreateStream(&stream), kInvalidJpeg);
  // The stream reads FData in place, so the vector must not change while the decoder is in use.
  Check(stream->InitializeFromMemory(FData.data(), static_cast<DWORD>(FData.size())), kInvalidJpeg);
  ComRef<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad, &decoder), kInvalidJpeg);
  ComRef<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, &frame), kInvalidJpeg);
  ComRef<IWICBitmapSource> converted;
  // Whatever the file's own pixel format, the result has blue, green, red byte order, as pf24bit
  // rows need.
  Check(WICConvertBitmapSource(GUID_WICPixelFormat24bppBGR, frame.get(), &converted), kInvalidJpeg);
  UINT width = 0, height = 0;
  Check(converted->GetSize(&width, &height), kInvalidJpeg);
  if (width == 0 || height == 0 || width > 65535 || height > 65535) throw EInvalidGraphic(kInvalidJpeg);
  // Rows are padded to a multiple of four bytes: a width of 5 gives 120 bits, rounded up to 128,
  // so 16 bytes for 15 bytes of pixels.
  UINT stride = ((width * 24 + 31) / 32) * 4;
  std::vector<Byte> pixels(static_cast<size_t>(stride) * height);
  Check(converted->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data()), kInvalidJpeg);
  auto bitmap = std::make_unique<TBitmap>(static_cast<Integer>(width), static_cast<Integer>(height), pf24bit);
  for (UINT row = 0; row < height; ++row)
    std::memcpy(bitmap->ScanLine(static_cast<Integer>(row)), pixels.data() + static_cast<size_t>(row) * stride, stride);
  // Set last, so a failure on the way leaves no half-filled bitmap behind.
  FBitmap = std::move(bitmap);
}

void TJPEGImage::JPEGNeeded() {
  if (!FData.empty() || !FBitmap || FBitmap->GetEmpty()) return;
  // Works on a copy so that forcing 24 bits does not alter FBitmap.
  TBitmap source;
  source.Assign(FBitmap.get());
  source.SetPixelFormat(pf24bit);
  const UINT width = static_cast<UINT>(source.GetWidth()), height = static_cast<UINT>(source.GetHeight());
  const UINT stride = ((width * 24 + 31) / 32) * 4;
  std::vector<Byte> pixels(static_cast<size_t>(stride) * height);
  for (UINT row = 0; row < height; ++row)
    std::memcpy(pixels.data() + static_cast<size_t>(row) * stride, source.ScanLine(static_cast<Integer>(row)), stride);

  const char* failed = "JPEG error: the image can't be compressed";
  ComScope com;
  ComRef<IWICImagingFactory> factory;
  CreateFactory(factory);
  ComRef<IStream> stream;
  Check(CreateStreamOnHGlobal(nullptr, TRUE, &stream), failed);
  ComRef<IWICBitmapEncoder> encoder;
  Check(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder), failed);
  Check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), failed);
  ComRef<IWICBitmapFrameEncode> frame;
  ComRef<IPropertyBag2> options;
  Check(encoder->CreateNewFrame(&frame, &options), failed);
  if (options.get()) {
    PROPBAG2 name{};
    name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    // The codec expects a fraction: the default quality of 90 becomes 0.9. The option must be
    // written before Initialize takes the property bag.
    value.fltVal = static_cast<float>(FQuality) / 100.0f;
    options->Write(1, &name, &value);  // a codec without the option keeps its default
  }
  Check(frame->Initialize(options.get()), failed);
  Check(frame->SetSize(width, height), failed);
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  Check(frame->SetPixelFormat(&format), failed);
  // SetPixelFormat may answer with another format the encoder prefers; the prepared rows would
  // then be misread, so this stops instead.
  if (format != GUID_WICPixelFormat24bppBGR) throw EInvalidGraphic(failed);
  Check(frame->WritePixels(height, stride, static_cast<UINT>(pixels.size()), pixels.data()), failed);
  // The frame is committed before its encoder, and only after both is the stream complete.
  Check(frame->Commit(), failed);
  Check(encoder->Commit(), failed);

  LARGE_INTEGER zero{};
  ULARGE_INTEGER size{};
  Check(stream->Seek(zero, STREAM_SEEK_END, &size), failed);
  Check(stream->Seek(zero, STREAM_SEEK_SET, nullptr), failed);
  std::vector<Byte> data(static_cast<size_t>(size.QuadPart));
  ULONG got = 0;
  Check(stream->Read(data.data(), static_cast<ULONG>(data.size()), &got), failed);
  if (got != data.size()) throw EInvalidGraphic(failed);
  FData = std::move(data);
}

/*
 * Holds one owned graphic of whatever kind and picks the class to create from a table of file
 * extensions or, for streams, from the first bytes. Replacements pass through Adopt, which moves
 * the change handler from the old graphic to the new one and notifies. Loading and copying finish
 * on a separate object first, so a failure there leaves the current picture in place.
 */
#include "Picture.h"

#include <algorithm>

#include "Jpeg.h"

namespace {

// Accepts a file name or a bare extension: "Photo.JPG" and "JPG" both give "jpg". A dot before the
// last slash belongs to a folder and is ignored.
String LowerExtension(const String& text) {
  String ext = text;
  size_t dot = ext.find_last_of('.');
  size_t slash = ext.find_last_of("/\\");
  if (dot != String::npos && (slash == String::npos || dot > slash)) ext = ext.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return ext;
}

std::vector<TFileFormat>& Formats() {
  // Built on first use, so it is ready even when another static initialiser registers a format.
  static std::vector<TFileFormat> formats = {
      {"bmp", "Bitmaps", [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }},
      {"jpg", "JPEG Image File", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJPEGImage>()); }},
      {"jpeg", "JPEG Image File", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJPEGImage>()); }},
  };
  return formats;
}

}  // namespace

void TPicture::RegisterFileFormat(const String& Extension, const String& Description, TGraphicFactory Create) {
  String ext = LowerExtension(Extension);
  // Removing an earlier entry first keeps one entry per extension, and the latest registration
  // wins.
  UnregisterFileFormat(ext);
  Formats().push_back({ext, Description, Create});
}

void TPicture::UnregisterFileFormat(const String& Extension) {
  String ext = LowerExtension(Extension);
  auto& formats = Formats();
  formats.erase(std::remove_if(formats.begin(), formats.end(), [&](const TFileFormat& f) { return f.Extension == ext; }),
                formats.end());
}

// The pointer refers into the table itself, so registering or unregistering a format can
// invalidate it.
const TFileFormat* TPicture::FindFileFormat(const String& Extension) {
  String ext = LowerExtension(Extension);
  for (const TFileFormat& f : Formats())
    if (f.Extension == ext) return &f;
  return nullptr;
}

std::vector<TFileFormat> TPicture::FileFormats() { return Formats(); }

String TPicture::GraphicFilter() {
  String all, each;
  for (const TFileFormat& f : Formats()) {
    String mask = "*." + f.Extension;
    all += (all.empty() ? "" : ";") + mask;
    each += "|" + f.Description + " (" + mask + ")|" + mask;
  }
  // The result has the dialog filter form of label|mask pairs, starting "All
  // (*.bmp;*.jpg;*.jpeg)|*.bmp;*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp" with the built-in formats.
  return "All (" + all + ")|" + all + each;
}

TPicture::TPicture() = default;
TPicture::~TPicture() {
  // The handler captures this picture, so it is removed before the graphic is destroyed.
  if (FGraphic) FGraphic->OnChange = nullptr;
}

void TPicture::Adopt(std::unique_ptr<TGraphic> Graphic) {
  if (FGraphic) FGraphic->OnChange = nullptr;
  FGraphic = std::move(Graphic);
  if (FGraphic) FGraphic->OnChange = [this](TObject* s) { Changed(s); };
  Changed(this);
}

void TPicture::Changed(TObject*) {
  if (OnChange) OnChange(this);
}

void TPicture::SetGraphic(TGraphic* Value) {
  if (Value == FGraphic.get()) return;
  std::unique_ptr<TGraphic> copy;
  if (Value) {
    // CreateNew gives an empty graphic of the same class; the caller keeps its own object.
    copy = Value->CreateNew();
    copy->Assign(Value);
  }
  Adopt(std::move(copy));
}

TBitmap* TPicture::GetBitmap() {
  // Any other kind of graphic is discarded for a new empty bitmap, not converted, and a change is
  // reported.
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) Adopt(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    Adopt(nullptr);
  } else if (auto* picture = dynamic_cast<TPicture*>(Source)) {
    SetGraphic(picture->GetGraphic());
  } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(graphic);
  } else {
    TPersistent::Assign(Source);
  }
}

void TPicture::AssignTo(TPersistent* Dest) {
  if (auto* graphic = dynamic_cast<TGraphic*>(Dest)) {
    graphic->Assign(FGraphic.get());
    return;
  }
  TPersistent::AssignTo(Dest);
}

void TPicture::LoadFromFile(const String& FileName) {
  const TFileFormat* format = FindFileFormat(FileName);
  if (!format) throw EInvalidGraphic("Unknown picture file extension (." + LowerExtension(FileName) + ")");
  std::unique_ptr<TGraphic> graphic = format->Create();
  graphic->LoadFromFile(FileName);
  Adopt(std::move(graphic));
}

void TPicture::SaveToFile(const String& FileName) {
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

void TPicture::LoadFromStream(TStream* Stream) {
  Byte signature[2] = {};
  Int64 start = Stream->GetPosition();
  Int64 got = Stream->Read(signature, 2);
  // The two bytes were only a peek; the graphic must read them again as part of its data.
  Stream->SetPosition(start);
  std::unique_ptr<TGraphic> graphic;
  if (got == 2 && signature[0] == 'B' && signature[1] == 'M')
    graphic = std::make_unique<TBitmap>();
  else if (got == 2 && signature[0] == 0xFF && signature[1] == 0xD8)
    graphic = std::make_unique<TJPEGImage>();
  else
    throw EInvalidGraphic("Unsupported picture format");
  graphic->LoadFromStream(Stream);
  Adopt(std::move(graphic));
}

void TPicture::SaveToStream(TStream* Stream) {
  if (FGraphic) FGraphic->SaveToStream(Stream);
}

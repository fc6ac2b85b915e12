#pragma once
// A JPEG picture: the compressed data is the master; a bitmap is decoded from
// it on demand, and a bitmap assigned in is compressed on demand. The codec is
// the platform's own imaging component.
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Graphic.h"

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TJPEGImage>(); }
  // From another JPEG (the data) or a bitmap (compressed when needed).
  void Assign(TPersistent* Source) override;

  bool GetEmpty() const override { return FData.empty() && !FBitmap; }
  Integer GetWidth() const override;
  Integer GetHeight() const override;
  // The size comes from the image; these change nothing.
  void SetWidth(Integer) override {}
  void SetHeight(Integer) override {}

  // 1 to 100, used when compressing.
  Integer GetCompressionQuality() const { return FQuality; }
  void SetCompressionQuality(Integer Value);

  // Reads the rest of the stream as JPEG data (EInvalidGraphic when it isn't).
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  void Draw(TCanvas* ACanvas, const TRect& Rect) override;

  // Decodes / compresses now; both raise EInvalidGraphic on failure.
  void DIBNeeded();
  void JPEGNeeded();
  void Compress() { JPEGNeeded(); }
  // The decoded image (24 bits per pixel).
  TBitmap* GetBitmap() {
    DIBNeeded();
    return FBitmap.get();
  }
  const std::vector<Byte>& GetData() const { return FData; }

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  std::vector<Byte> FData;
  std::unique_ptr<TBitmap> FBitmap;
  Integer FQuality = 90;
};

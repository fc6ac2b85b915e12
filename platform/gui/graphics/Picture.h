#pragma once
// A holder of one picture of any registered kind, and the registry of picture
// file formats by extension.
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Graphic.h"

struct TFileFormat {
  String Extension;  // lower case, without the dot
  String Description;
  TGraphicFactory Create;
};

class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;

  // Copies a picture or a graphic (a new graphic of the same kind); nil empties.
  void Assign(TPersistent* Source) override;

  TGraphic* GetGraphic() const { return FGraphic.get(); }
  // Takes a copy of Value.
  void SetGraphic(TGraphic* Value);
  // The picture as a bitmap; another kind is replaced by an empty bitmap.
  TBitmap* GetBitmap();
  Integer GetWidth() const { return FGraphic ? FGraphic->GetWidth() : 0; }
  Integer GetHeight() const { return FGraphic ? FGraphic->GetHeight() : 0; }

  // The kind comes from the extension; an unknown one raises EInvalidGraphic.
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName);
  // The kind comes from the data's signature (bitmap or JPEG).
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream);

  TNotifyEvent OnChange;

  static void RegisterFileFormat(const String& Extension, const String& Description, TGraphicFactory Create);
  static void UnregisterFileFormat(const String& Extension);
  static const TFileFormat* FindFileFormat(const String& Extension);
  static std::vector<TFileFormat> FileFormats();
  // "All (*.bmp;*.jpg)|*.bmp;*.jpg|Bitmaps (*.bmp)|*.bmp|..." for file dialogs.
  static String GraphicFilter();

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  void Adopt(std::unique_ptr<TGraphic> Graphic);
  void Changed(TObject* Sender);
  std::unique_ptr<TGraphic> FGraphic;
};

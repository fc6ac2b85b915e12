#pragma once
// The abstract picture: something with a size that draws itself on a canvas
// and reads and writes its file form.
#include <memory>

#include "GraphicsTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

class TCanvas;

// A picture's data is not valid for its kind.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// An operation the picture or canvas can't do in its present state.
class EInvalidGraphicOperation : public Exception {
 public:
  using Exception::Exception;
};

class TGraphic : public TPersistent {
 public:
  TGraphic() = default;

  // The graphic's virtual constructor: a new, empty picture of the same class.
  virtual std::unique_ptr<TGraphic> CreateNew() const = 0;

  virtual bool GetEmpty() const = 0;
  virtual Integer GetWidth() const = 0;
  virtual Integer GetHeight() const = 0;
  virtual void SetWidth(Integer Value) = 0;
  virtual void SetHeight(Integer Value) = 0;
  virtual void SetSize(Integer AWidth, Integer AHeight);

  bool GetModified() const { return FModified; }
  void SetModified(bool Value);
  virtual bool GetTransparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);

  // The file form, from the stream's position to the picture's end.
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName);

  // The stored form inside a larger stream: a 32-bit length, then the file form.
  virtual void ReadData(TStream* Stream);
  virtual void WriteData(TStream* Stream);

  // Draws the picture scaled into Rect of the canvas.
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;

  virtual void Changed(TObject* Sender);
  TNotifyEvent OnChange;

 protected:
  bool FModified = false;
  bool FTransparent = false;
};

// A function that makes a new, empty picture of one class.
using TGraphicFactory = std::unique_ptr<TGraphic> (*)();

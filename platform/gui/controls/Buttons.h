#pragma once
// A push button that shows a glyph left of its caption.
#include <memory>

#include "Bitmap.h"
#include "Button.h"

class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* AOwner);
  ~TBitBtn() override;

  // The glyph; its bottom-left pixel is the transparent colour.
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  // Pixels between the left edge and the glyph; -1 puts it just left of the caption.
  Integer GetMargin() const { return FMargin; }
  void SetMargin(Integer Value);

  void WndProc(TMessage& Message) override;

 private:
  void PaintGlyph();
  std::unique_ptr<TBitmap> FGlyph;
  Integer FMargin = -1;
};

/*
 * Holds the picture source, the shared store of state images and the glyph that joins them.
 * TuiButtonGlyph asks its button for caption and paint style through TuiButtonGlyphOwner, and
 * takes pixels from its own TuiButtonImageInfo. Built images go to a TuiGlyphList that
 * TuiGlyphCache shares by size, so the glyph keeps only slot numbers. Setters on the source lead
 * to SourceChanged, which releases those slots and raises OnChange.
 */
#pragma once
// A button's picture: a strip of one to four images or one image of an
// image list, laid out with the caption, and turned into one masked image
// per state kept in image lists shared by every button of that image size.
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Canvas.h"
#include "ImageList.h"
#include "uiImageList.h"
#include "uiPainters.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
// bpsDefault allows both parts; the other two limit painting to the one they name.
enum TuiButtonPaintStyle { bpsDefault, bpsCaption, bpsGlyph };

// What the glyph reads from its button.
class TuiButtonGlyphOwner {
 public:
  virtual String GetGlyphCaption() = 0;
  virtual TuiButtonPaintStyle GetPaintStyle() = 0;

 protected:
  // Protected and not virtual: nobody can delete a button through this interface, and the glyph
  // doesn't own it.
  ~TuiButtonGlyphOwner() = default;
};

class TuiButtonImageInfo : public TObject {
 public:
  TuiButtonImageInfo();
  ~TuiButtonImageInfo() override;
  bool HasImage();
  void GetSourceSize(TSize& Size);
  void NotifyChange();
  void SetGlyph(TBitmap* Value);
  void SetImages(TCustomImageList* Value);
  void SetImageIndex(Integer Value);
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  TCustomImageList* GetImages() const { return FImages; }
  Integer GetImageIndex() const { return FImageIndex; }
  // Refers to the handler stored on the current bitmap, so don't keep the reference:
  // SetGlyph(nullptr) replaces that bitmap.
  TNotifyEvent& OnGlyphChange() { return FGlyph->OnChange; }

 private:
  std::unique_ptr<TBitmap> FGlyph;
  // Not owned, and no notice of its destruction is handled here, so the list must outlive its use
  // or be reset through SetImages.
  TCustomImageList* FImages = nullptr;
  Integer FImageIndex = -1;
};

// An image list with reusable slots: a released image stays in place, so the indexes other glyphs
// hold remain valid.
class TuiGlyphList : public TuiImageList {
 public:
  TuiGlyphList(Integer AWidth, Integer AHeight);
  Integer AllocateSlot(TBitmap* Image);
  Integer AddStateImage(TBitmap* Image, TBitmap* Mask);
  void ReleaseSlot(Integer Index);
  Integer GetUsedCount() const { return FUsedCount; }

 private:
  std::vector<bool> FUsedSlots;
  // Lets the cache see that a list is idle without scanning the flags.
  Integer FUsedCount = 0;
};

// Owns its lists; at most one exists per width and height when they come from AcquireList.
class TuiGlyphCache : public TObject {
 public:
  ~TuiGlyphCache() override;
  TuiGlyphList* AcquireList(Integer Width, Integer Height);
  void ReleaseList(TuiGlyphList* List);
  bool IsEmpty() const { return FLists.empty(); }
  Integer ListCount() const { return static_cast<Integer>(FLists.size()); }

 private:
  std::vector<TuiGlyphList*> FLists;
};

// nullptr while no glyph object and no list exist.
TuiGlyphCache* GetGlyphCache();

// Holds slots in a shared list, which the destructor gives back. The button must outlive the
// glyph, as its pointer is used without a check.
class TuiButtonGlyph : public TObject {
 public:
  explicit TuiButtonGlyph(TuiButtonGlyphOwner* AButton);
  ~TuiButtonGlyph() override;

  virtual void GetCaptionInsets(TButtonLayout Layout, TRect& Insets);
  virtual void PaintGlyph(TCanvas* Canvas, const TPoint& Pos, TuiButtonState State);
  virtual void PaintCaption(TCanvas* Canvas, const String& Caption, TRect& Bounds, TuiButtonState State,
                            UINT BiDiFlags, bool ThemedPainter, bool WordWrap, bool SkinPainter);
  virtual void PaintGlyphAndCaption(TCanvas* Canvas, const TRect& Client, const TPoint& Offset, const String& Caption,
                                    TButtonLayout Layout, Integer Margin, Integer Spacing, TuiButtonState State,
                                    UINT BiDiFlags, bool ThemedPainter, bool WordWrap, bool SkinPainter);

  bool ShowsCaption();
  bool ShowsGlyph();
  void GetSingleGlyphSize(TSize& Size);
  TColor GetTransparentColor() { return FSource->GetGlyph()->GetTransparentColor(); }
  void SourceChanged();
  void ReleaseStateImages();
  TBitmap* GetGlyph() const { return FSource->GetGlyph(); }
  TCustomImageList* GetImages() const { return FSource->GetImages(); }
  Integer GetImageIndex() const { return FSource->GetImageIndex(); }
  void SetGlyph(TBitmap* Bitmap);
  void SetImages(TCustomImageList* List) { FSource->SetImages(List); }
  void SetImageIndex(Integer Index) { FSource->SetImageIndex(Index); }
  Byte GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(Integer Value);
  Integer GetImageIndexForState(TuiButtonState State);
  void LayoutGlyphAndCaption(TCanvas* Canvas, const TRect& Client, const TPoint& Offset, const String& Caption,
                             TButtonLayout Layout, Integer Margin, Integer Spacing, TPoint& GlyphPos,
                             TRect& CaptionBounds, UINT BiDiFlags, bool WordWrap);
  // nullptr until a state image is built, and again after each release.
  TuiGlyphList* GetGlyphList() const { return FGlyphList; }

  TNotifyEvent OnChange;

 private:
  Integer BuildStateImage(Integer Slot);
  TuiButtonGlyphOwner* FOwningButton;
  TuiGlyphList* FGlyphList = nullptr;
  // Indexes into FGlyphList, with -1 for not built. Entry 0 is normal, 1 disabled and 2 pressed.
  Integer FStateImageSlots[4] = {-1, -1, -1, -1};
  // Stays between 1 and 4, so dividing the strip width by it can't divide by zero.
  Byte FNumGlyphs = 1;
  std::unique_ptr<TuiButtonImageInfo> FSource;
};

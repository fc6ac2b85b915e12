/*
 * Turns a button's picture into masked images, one per state, and paints them beside the caption.
 * TuiButtonGlyph builds an image the first time a state is painted, from the bitmap strip or the
 * image list in its TuiButtonImageInfo, and stores it in a TuiGlyphList obtained from the global
 * cache. Glyphs of equal image size share a list, and slots are reused once released. A change of
 * source frees the slots, and the next paint builds them again. Layout is worked out before
 * painting, since both paint steps need its positions.
 */
#include "uiButtonGlyph.h"

#include <algorithm>

#include "platform/rtl/ScopeExit.h"
#include "uiBitmaps.h"
#include "uiDrawing.h"
#include "uiImageBlending.h"

namespace {
TuiGlyphCache* gGlyphCache = nullptr;
}  // namespace

TuiGlyphCache* GetGlyphCache() { return gGlyphCache; }

// ---------------------------------------------------------------- image info

TuiButtonImageInfo::TuiButtonImageInfo() : FGlyph(std::make_unique<TBitmap>()) {}
// The handler is cleared before the bitmap goes, so nothing in its destruction can call back into
// the glyph that owns this object.
TuiButtonImageInfo::~TuiButtonImageInfo() { FGlyph->OnChange = nullptr; }

bool TuiButtonImageInfo::HasImage() {
  return IsBitmapNonEmpty(FGlyph.get()) || IsImageIndexValid(FImages, FImageIndex);
}

// The bitmap takes precedence over the image list. For a strip this is the size of the whole
// strip, not of one picture.
void TuiButtonImageInfo::GetSourceSize(TSize& Size) {
  Size = TSize{0, 0};
  if (!HasImage()) return;
  if (IsBitmapNonEmpty(FGlyph.get())) {
    // A bitmap can count as non-empty while a dimension still reads zero; its handle is requested
    // before the size is read again.
    if (FGlyph->GetWidth() == 0 || FGlyph->GetHeight() == 0) FGlyph->GetHandle();
    Size = TSize{FGlyph->GetWidth(), FGlyph->GetHeight()};
  } else {
    Size = TSize{FImages->GetWidth(), FImages->GetHeight()};
  }
}

// The sender is nullptr; the handler set by TuiButtonGlyph ignores its argument.
void TuiButtonImageInfo::NotifyChange() {
  if (FGlyph->OnChange) FGlyph->OnChange(nullptr);
}

void TuiButtonImageInfo::SetGlyph(TBitmap* Value) {
  if (Value == nullptr) {
    // The handler lives on the bitmap itself, so it has to be carried over to the new one or later
    // changes would go unnoticed.
    TNotifyEvent handler = FGlyph->OnChange;
    FGlyph = std::make_unique<TBitmap>();
    FGlyph->OnChange = handler;
    NotifyChange();
    return;
  }
  FGlyph->Assign(Value);
}

void TuiButtonImageInfo::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  FImages = Value;
  // A new list is announced only if it can alter the picture: a bitmap hides the list, and index
  // -1 selects nothing. SetImageIndex follows the same rule.
  if (!IsBitmapNonEmpty(FGlyph.get()) && FImageIndex != -1) NotifyChange();
}

void TuiButtonImageInfo::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  if (!IsBitmapNonEmpty(FGlyph.get()) && FImages != nullptr) NotifyChange();
}

// ---------------------------------------------------------------- glyph list and cache

TuiGlyphList::TuiGlyphList(Integer AWidth, Integer AHeight) : TuiImageList(AWidth, AHeight) {}

// Slot numbers double as image indexes, so FUsedSlots must grow in step with the list. With slots
// used, free, used it answers 1 and adds nothing; with three used slots it appends a fourth image
// and answers 3. It marks the slot but leaves FUsedCount to AddStateImage.
Integer TuiGlyphList::AllocateSlot(TBitmap* Image) {
  auto free = std::find(FUsedSlots.begin(), FUsedSlots.end(), false);
  const auto index = static_cast<Integer>(free - FUsedSlots.begin());
  if (index >= static_cast<Integer>(FUsedSlots.size())) {
    AddBitmap(Image, nullptr);
    FUsedSlots.resize(static_cast<size_t>(index) + 1, false);
  }
  FUsedSlots[static_cast<size_t>(index)] = true;
  return index;
}

Integer TuiGlyphList::AddStateImage(TBitmap* Image, TBitmap* Mask) {
  const Integer index = AllocateSlot(Image);
  // A reused slot still holds its former image, and a new one was added without a mask, so both
  // are overwritten here.
  ReplaceBitmap(index, Image, Mask);
  ++FUsedCount;
  return index;
}

void TuiGlyphList::ReleaseSlot(Integer Index) {
  // Releasing a free or out-of-range slot does nothing, which keeps FUsedCount equal to the slots
  // counted in. The pixels stay until the slot is reused.
  if (Index < 0 || Index >= static_cast<Integer>(FUsedSlots.size()) || !FUsedSlots[static_cast<size_t>(Index)]) return;
  --FUsedCount;
  FUsedSlots[static_cast<size_t>(Index)] = false;
}

TuiGlyphCache::~TuiGlyphCache() {
  for (TuiGlyphList* list : FLists) delete list;
}

// Only an exact size match is shared. A new list has no used slots, so the caller should fill one
// before anything can hand the list back to ReleaseList.
TuiGlyphList* TuiGlyphCache::AcquireList(Integer Width, Integer Height) {
  for (auto it = FLists.rbegin(); it != FLists.rend(); ++it)
    if ((*it)->GetWidth() == Width && (*it)->GetHeight() == Height) return *it;
  FLists.push_back(new TuiGlyphList(Width, Height));
  return FLists.back();
}

void TuiGlyphCache::ReleaseList(TuiGlyphList* List) {
  // A list that another glyph still draws from has used slots and survives. Otherwise it is
  // deleted, and the caller must drop its pointer.
  if (List == nullptr || List->GetUsedCount() != 0) return;
  FLists.erase(std::remove(FLists.begin(), FLists.end(), List), FLists.end());
  delete List;
}

// ---------------------------------------------------------------- glyph

TuiButtonGlyph::TuiButtonGlyph(TuiButtonGlyphOwner* AButton)
    : FOwningButton(AButton), FSource(std::make_unique<TuiButtonImageInfo>()) {
  // The lambda holds a bare this, which is sound because FSource belongs to this object and is
  // destroyed first.
  FSource->OnGlyphChange() = [this](TObject*) { SourceChanged(); };
  if (gGlyphCache == nullptr) gGlyphCache = new TuiGlyphCache();
}

TuiButtonGlyph::~TuiButtonGlyph() {
  // The source goes before the slots, so no change notice can arrive while they are being
  // released.
  FSource.reset();
  ReleaseStateImages();
  // The cache is dropped once it has no lists, even if other glyphs exist; BuildStateImage creates
  // it again when needed.
  if (gGlyphCache != nullptr && gGlyphCache->IsEmpty()) {
    delete gGlyphCache;
    gGlyphCache = nullptr;
  }
}

// Tests the caption the owner reports, not the Caption argument given to the layout and paint
// methods.
bool TuiButtonGlyph::ShowsCaption() {
  const TuiButtonPaintStyle style = FOwningButton->GetPaintStyle();
  return (style == bpsDefault || style == bpsCaption) && !FOwningButton->GetGlyphCaption().empty();
}

bool TuiButtonGlyph::ShowsGlyph() {
  const TuiButtonPaintStyle style = FOwningButton->GetPaintStyle();
  return (style == bpsDefault || style == bpsGlyph) && FSource && FSource->HasImage();
}

void TuiButtonGlyph::GetSingleGlyphSize(TSize& Size) {
  Size = TSize{0, 0};
  if (!FSource->HasImage()) return;
  FSource->GetSourceSize(Size);
  Size.cx /= FNumGlyphs;
}

void TuiButtonGlyph::SourceChanged() {
  ReleaseStateImages();
  if (OnChange) OnChange(this);
}

void TuiButtonGlyph::ReleaseStateImages() {
  for (Integer& slot : FStateImageSlots) {
    if (slot != -1 && FGlyphList != nullptr) FGlyphList->ReleaseSlot(slot);
    slot = -1;
  }
  // The list is offered back only after this glyph's slots are free, otherwise its use count could
  // not reach zero.
  if (gGlyphCache != nullptr) gGlyphCache->ReleaseList(FGlyphList);
  FGlyphList = nullptr;
}

void TuiButtonGlyph::SetGlyph(TBitmap* Bitmap) {
  FSource->SetGlyph(Bitmap);
  Integer n = 1;
  // The picture count is guessed from the shape, taking pictures as square. A 64x16 bitmap gives 4
  // and 32x16 gives 2; 80x16 would give 5 and falls back to 1, as does 24x16, which doesn't divide
  // evenly. A null bitmap also counts as 1.
  if (Bitmap != nullptr && Bitmap->GetHeight() > 0 && Bitmap->GetWidth() % Bitmap->GetHeight() == 0) {
    n = Bitmap->GetWidth() / Bitmap->GetHeight();
    if (n >= 5 || n < 1) n = 1;
  }
  SetNumGlyphs(n);
}

void TuiButtonGlyph::SetNumGlyphs(Integer Value) {
  Value = std::clamp<Integer>(Value, 1, 4);
  if (Value == FNumGlyphs) return;
  FNumGlyphs = static_cast<Byte>(Value);
  // The width of one picture depends on the count, so images built with the old count, and
  // possibly their list, no longer fit.
  SourceChanged();
}

// Slot 0 serves all states but disabled and pressed. Pressed has its own slot only with three or
// more pictures; with two it shares slot 0. A failed build leaves -1, so the next request tries
// again.
Integer TuiButtonGlyph::GetImageIndexForState(TuiButtonState State) {
  Integer slot = 0;
  if (State == uibsDisabled)
    slot = 1;
  else if (State == uibsPressed)
    slot = FNumGlyphs < 3 ? 0 : 2;
  if (FStateImageSlots[slot] == -1) FStateImageSlots[slot] = BuildStateImage(slot);
  return FStateImageSlots[slot];
}

Integer TuiButtonGlyph::BuildStateImage(Integer Slot) {
  if (!FSource->HasImage()) return -1;
  TSize size;
  GetSingleGlyphSize(size);
  auto image = std::make_unique<TuiBitmap32>(size.cx, size.cy, true);
  std::unique_ptr<TBitmap> mask = CreateBitmapFromSize(size, pf1bit);
  const TRect r{0, 0, size.cx, size.cy};
  TBitmap* glyph = FSource->GetGlyph();
  if (IsBitmapNonEmpty(glyph)) {
    // A single picture has no disabled version of its own, so one is derived by drawing it with
    // the disabled look.
    if (Slot == 1 && FNumGlyphs == 1) {
      DrawGlyphOrImage(image->GetCanvas()->GetHandle(), r, r, glyph, nullptr, -1, gdsDisabled, false, nullptr,
                       glyph->GetTransparentColor(), false);
    } else {
      const Integer k = Slot < FNumGlyphs ? Slot : 0;
      // The slot picks the part of the strip: in a 64x16 strip of four, slot 2 is copied from x =
      // 32, 16 pixels wide.
      DrawBitmapToDC(image->GetCanvas()->GetHandle(), glyph, r, SRCCOPY, TPoint{k * size.cx, 0});
      // The transparent colour is set before MakeBitmapMask runs on the image.
      image->SetTransparentColor(glyph->GetTransparentColor());
    }
    MakeBitmapMask(image.get(), mask.get());
    glyph->Dormant();
  } else if (Slot == 1) {
    DrawGlyphOrImage(image->GetCanvas()->GetHandle(), r, r, nullptr, FSource->GetImages(), FSource->GetImageIndex(),
                     gdsDisabled, false, nullptr, clNone, true);
    MakeBitmapMask(image.get(), mask.get());
  } else {
    // The list supplies image and mask together, so no mask is computed on this path.
    CopyImageListBitmaps(FSource->GetImages()->GetHandle(), FSource->GetImageIndex(), image.get(), mask.get());
  }
  // The list is kept for later states of the same source. Its size still fits because
  // SourceChanged lets go of it whenever the picture size can change.
  if (FGlyphList == nullptr) {
    if (gGlyphCache == nullptr) gGlyphCache = new TuiGlyphCache();
    FGlyphList = gGlyphCache->AcquireList(size.cx, size.cy);
  }
  return FGlyphList->AddStateImage(image.get(), mask.get());
}

void TuiButtonGlyph::GetCaptionInsets(TButtonLayout Layout, TRect& Insets) {
  // Without a glyph the caption gets one pixel of air on the left and two on the right. Layout has
  // no influence here, but overrides receive it.
  Insets = ShowsGlyph() ? TRect{0, 0, 0, 0} : TRect{1, 0, 2, 0};
}

void TuiButtonGlyph::PaintGlyph(TCanvas* Canvas, const TPoint& Pos, TuiButtonState State) {
  if (!ShowsGlyph()) return;
  const Integer index = GetImageIndexForState(State);
  if (FGlyphList != nullptr && index >= 0) FGlyphList->Draw(Canvas, Pos.X, Pos.Y, index, true);
}

void TuiButtonGlyph::PaintCaption(TCanvas* Canvas, const String& Caption, TRect& Bounds, TuiButtonState State,
                                  UINT BiDiFlags, bool ThemedPainter, bool WordWrap, bool SkinPainter) {
  if (!ShowsCaption()) return;
  TBrush* brush = Canvas->GetBrush();
  const TBrushStyle style = brush->GetStyle();
  brush->SetStyle(bsClear);
  // The caller's brush style comes back on every way out, including an exception.
  TScopeExit restore([&] { brush->SetStyle(style); });
  HDC dc = Canvas->GetHandle();
  const UINT flags = BiDiFlags | DT_CENTER | DT_VCENTER | (WordWrap ? DT_WORDBREAK : 0);
  // The disabled look is two passes: a highlight copy one pixel right and down, then the text over
  // it. The order matters, as the second pass must cover the first. The font colour is put back in
  // between because the second pass reads it.
  if (State == uibsDisabled && !SkinPainter) {
    const TColor color = Canvas->GetFont()->GetColor();
    Canvas->GetFont()->SetColor(clBtnHighlight);
    TRect shifted{Bounds.Left + 1, Bounds.Top + 1, Bounds.Right + 1, Bounds.Bottom + 1};
    ::SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawTextWithColor(dc, Caption, shifted, TRANSPARENT, clDefault, -1, flags);
    Canvas->GetFont()->SetColor(color);
  }
  ::SetTextColor(dc, ColorToRGB(Canvas->GetFont()->GetColor()));
  DrawTextWithColor(dc, Caption, Bounds, TRANSPARENT, clDefault, -1, flags);
}

void TuiButtonGlyph::LayoutGlyphAndCaption(TCanvas* Canvas, const TRect& Client, const TPoint& Offset,
                                           const String& Caption, TButtonLayout Layout, Integer Margin,
                                           Integer Spacing, TPoint& GlyphPos, TRect& CaptionBounds, UINT BiDiFlags,
                                           bool WordWrap) {
  // Right-to-left text mirrors the sides only; top and bottom layouts stay as they are.
  if ((BiDiFlags & DT_RIGHT) != 0) {
    if (Layout == blGlyphLeft)
      Layout = blGlyphRight;
    else if (Layout == blGlyphRight)
      Layout = blGlyphLeft;
  }
  // The caption's measure.
  TPoint captionSize{0, 0};
  if (!ShowsCaption()) {
    CaptionBounds = TRect{};
  } else {
    CaptionBounds = TRect{0, 0, Client.Width(), 0};
    if (Layout == blGlyphLeft || Layout == blGlyphRight) {
      TSize single;
      GetSingleGlyphSize(single);
      // Beside a glyph the caption may use only what the glyph and the gap leave, which decides
      // where wrapped text breaks.
      CaptionBounds.Right -= single.cx + Spacing;
    }
    TRect insets;
    GetCaptionInsets(Layout, insets);
    ShrinkRect(CaptionBounds, insets);
    DrawTextWithColor(Canvas->GetHandle(), Caption, CaptionBounds, TRANSPARENT, clDefault, -1,
                      BiDiFlags | DT_CALCRECT | (WordWrap ? DT_WORDBREAK : 0));
    // The measured rectangle keeps its offset by the insets, while captionSize includes them, so
    // moving the rectangle by textPos later leaves the left inset free.
    captionSize = TPoint{CaptionBounds.Width() + insets.Left + insets.Right,
                         CaptionBounds.Height() + insets.Top + insets.Bottom};
  }
  const TPoint clientSize{Client.Width(), Client.Height()};
  TPoint glyphSize{0, 0};
  if (ShowsGlyph()) {
    TSize single;
    GetSingleGlyphSize(single);
    glyphSize = TPoint{single.cx, single.cy};
  }
  TPoint textPos{0, 0};
  GlyphPos = TPoint{0, 0};
  const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
  if (horizontal) {
    GlyphPos.Y = (clientSize.Y - glyphSize.Y) / 2;
    // The extra 1 lifts the text by a pixel when the spare height is even: 8 spare pixels give 3
    // instead of 4.
    textPos.Y = (clientSize.Y - captionSize.Y - 1) / 2;
  } else {
    GlyphPos.X = (clientSize.X - glyphSize.X) / 2;
    textPos.X = (clientSize.X - captionSize.X) / 2;
  }
  // With only one part to place there is no gap. This comes before the -1 tests, so a lone
  // 16-pixel glyph in 100 pixels with both values at -1 is centred at 42.
  if (captionSize.X == 0 || glyphSize.X == 0) Spacing = 0;
  const Integer client = horizontal ? clientSize.X : clientSize.Y;
  const Integer glyph = horizontal ? glyphSize.X : glyphSize.Y;
  const Integer caption = horizontal ? captionSize.X : captionSize.Y;
  // A value of -1 means work it out. Take 100 pixels, glyph 16, caption 40. Both at -1 give 44 / 3
  // = 14 for each. Margin -1 with spacing 4 gives 40 / 2 = 20, which centres the pair. Spacing -1
  // with margin 6 gives 38 / 2 = 19, which centres the caption in the rest.
  if (Margin == -1 && Spacing == -1) {
    Margin = (client - (glyph + caption)) / 3;
    Spacing = Margin;
  } else if (Margin == -1) {
    Margin = (client - (glyph + Spacing + caption)) / 2;
  } else if (Spacing == -1) {
    Spacing = ((client - (Margin + glyph)) - caption) / 2;
  }
  switch (Layout) {
    case blGlyphLeft:
      GlyphPos.X = Margin;
      textPos.X = GlyphPos.X + glyphSize.X + Spacing;
      break;
    case blGlyphRight:
      // Margin now counts from the far edge: with 100, 20, 4, 16 and 40 from the centred case the
      // glyph starts at 64 and the caption at 20.
      GlyphPos.X = clientSize.X - Margin - glyphSize.X;
      textPos.X = GlyphPos.X - Spacing - captionSize.X;
      break;
    case blGlyphTop:
      GlyphPos.Y = Margin;
      textPos.Y = GlyphPos.Y + glyphSize.Y + Spacing;
      break;
    case blGlyphBottom:
      GlyphPos.Y = clientSize.Y - Margin - glyphSize.Y;
      textPos.Y = GlyphPos.Y - Spacing - captionSize.Y;
      break;
  }
  // Positions so far are relative to the client corner; here both parts move to canvas coordinates
  // by the same offset.
  GlyphPos = TPoint{GlyphPos.X + Client.Left + Offset.X, GlyphPos.Y + Client.Top + Offset.Y};
  const Integer dx = Client.Left + textPos.X + Offset.X;
  const Integer dy = Client.Top + textPos.Y + Offset.Y;
  CaptionBounds = TRect{CaptionBounds.Left + dx, CaptionBounds.Top + dy, CaptionBounds.Right + dx,
                        CaptionBounds.Bottom + dy};
}

void TuiButtonGlyph::PaintGlyphAndCaption(TCanvas* Canvas, const TRect& Client, const TPoint& Offset,
                                          const String& Caption, TButtonLayout Layout, Integer Margin,
                                          Integer Spacing, TuiButtonState State, UINT BiDiFlags, bool ThemedPainter,
                                          bool WordWrap, bool SkinPainter) {
  TPoint glyphPos;
  TRect captionBounds;
  LayoutGlyphAndCaption(Canvas, Client, Offset, Caption, Layout, Margin, Spacing, glyphPos, captionBounds, BiDiFlags,
                        WordWrap);
  PaintGlyph(Canvas, glyphPos, State);
  PaintCaption(Canvas, Caption, captionBounds, State, BiDiFlags, ThemedPainter, WordWrap, SkinPainter);
}

/*
 * Checks a button glyph without any window: how many images a strip holds, which image a state
 * takes, how two glyphs share image slots, and where glyph and caption land. Strip makes the
 * source bitmaps, TOwner answers the glyph's questions about caption and paint style, and
 * StateColor paints one state and reads a pixel back. The glyph cache outlives single glyphs, so
 * the sharing test counts its lists and slots and needs every other glyph to be gone by then.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/editors/tests/EditorsTestSupport.h"
#include "uiButtonGlyph.h"

using namespace editors_test;

namespace {

// Declared before the glyph in each test, because the glyph is given its address and must be
// destroyed first.
struct TOwner : TuiButtonGlyphOwner {
  String Caption;
  TuiButtonPaintStyle Style = bpsDefault;
  String GetGlyphCaption() override { return Caption; }
  TuiButtonPaintStyle GetPaintStyle() override { return Style; }
};

// A strip of N images of Size, image i filled with Colors[i].
std::unique_ptr<TBitmap> Strip(Integer Width, Integer Height, std::initializer_list<TColor> Colors = {}) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(Width, Height);
  b->GetCanvas()->GetBrush()->SetColor(clWhite);
  b->GetCanvas()->FillRect(TRect{0, 0, Width, Height});
  Integer i = 0;
  for (TColor c : Colors) {
    b->GetCanvas()->GetBrush()->SetColor(c);
    // Images are square, so image i starts at column i * Height. With Height 16, image 1 fills
    // columns 18 to 29 and rows 2 to 13, leaving a white border of 2 pixels.
    b->GetCanvas()->FillRect(TRect{i * Height + 2, 2, i * Height + Height - 2, Height - 2});
    ++i;
  }
  b->SetTransparentColor(clWhite);
  return b;
}

TEST(ButtonGlyphTest, StripWidthSetsTheNumberOfImages) {
  TOwner owner;
  TuiButtonGlyph glyph(&owner);
  // At height 16, widths 32 and 64 make two and four whole images. 80 would make five and 40 two
  // and a half; both count as one image.
  const struct {
    Integer Width, Expected;
  } cases[] = {{16, 1}, {32, 2}, {64, 4}, {80, 1}, {40, 1}};
  for (const auto& c : cases) {
    glyph.SetGlyph(Strip(c.Width, 16).get());
    EXPECT_EQ(glyph.GetNumGlyphs(), c.Expected) << c.Width;
  }
}

// The colour at the centre of the image drawn for State.
Cardinal StateColor(TuiButtonGlyph& Glyph, TuiButtonState State) {
  TBitmap target;
  target.SetPixelFormat(pf24bit);
  target.SetSize(16, 16);
  target.GetCanvas()->GetBrush()->SetColor(clWhite);
  target.GetCanvas()->FillRect(TRect{0, 0, 16, 16});
  Glyph.PaintGlyph(target.GetCanvas(), TPoint{0, 0}, State);
  // (8, 8) lies inside the coloured square of a 16-pixel image, clear of its white border.
  return PixelAt(target, 8, 8);
}

TEST(ButtonGlyphTest, StatesPickTheirImages) {
  TOwner owner;
  TuiButtonGlyph glyph(&owner);
  // With two images the second is the disabled one and pressed falls back to the first; a third
  // image, below, is the pressed one.
  glyph.SetGlyph(Strip(32, 16, {clRed, clBlue}).get());
  EXPECT_EQ(StateColor(glyph, uibsNormal), RGBOf(clRed));
  EXPECT_EQ(StateColor(glyph, uibsPressed), RGBOf(clRed));
  EXPECT_EQ(StateColor(glyph, uibsDisabled), RGBOf(clBlue));
  glyph.SetGlyph(Strip(48, 16, {clRed, clBlue, clLime}).get());
  EXPECT_EQ(StateColor(glyph, uibsPressed), RGBOf(clLime));
  // One image: the disabled look is made from it.
  glyph.SetGlyph(Strip(16, 16, {clRed}).get());
  const Cardinal disabled = StateColor(glyph, uibsDisabled);
  EXPECT_NE(disabled, RGBOf(clRed));
  EXPECT_NE(disabled, RGBOf(clWhite));
}

TEST(ButtonGlyphTest, GlyphsOfOneSizeShareAListAndReuseFreedSlots) {
  TOwner a, b;
  auto first = std::make_unique<TuiButtonGlyph>(&a);
  auto second = std::make_unique<TuiButtonGlyph>(&b);
  first->SetGlyph(Strip(16, 16, {clRed}).get());
  second->SetGlyph(Strip(16, 16, {clBlue}).get());
  // Three state images are asked for, two by the first glyph and one by the second, hence the
  // count of 3.
  first->GetImageIndexForState(uibsNormal);
  first->GetImageIndexForState(uibsDisabled);
  second->GetImageIndexForState(uibsNormal);
  TuiGlyphList* list = first->GetGlyphList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(second->GetGlyphList(), list);
  EXPECT_EQ(GetGlyphCache()->ListCount(), 1);
  EXPECT_EQ(list->GetCount(), 3);
  // A new glyph of the first button takes back its two slots.
  first->SetGlyph(Strip(16, 16, {clLime}).get());
  first->GetImageIndexForState(uibsNormal);
  first->GetImageIndexForState(uibsDisabled);
  // Without reuse the two new images would bring the count to 5.
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetUsedCount(), 3);
  first.reset();
  second.reset();
  // The cache goes away with the last glyph that uses it.
  EXPECT_EQ(GetGlyphCache(), nullptr);
}

TEST(ButtonGlyphTest, LayoutOfCaptionAndGlyph) {
  TBitmap surface;
  surface.SetSize(8, 8);
  TCanvas* canvas = surface.GetCanvas();
  TOwner owner;
  owner.Caption = "Cancel";
  TuiButtonGlyph glyph(&owner);
  const TRect client{0, 0, 75, 25};
  TPoint glyphPos;
  TRect caption;
  // Caption only: the spacing is dropped and the insets (1, 2) count.
  glyph.LayoutGlyphAndCaption(canvas, client, TPoint{0, 0}, owner.Caption, blGlyphLeft, -1, 4, glyphPos, caption, 0,
                              false);
  TSize text;
  ::GetTextExtentPoint32A(canvas->GetHandle(), "Cancel", 6, reinterpret_cast<SIZE*>(&text));
  // The insets add up to 3. A text 35 wide gives (75 - 38) / 2 + 1 = 19, the division rounding
  // down.
  EXPECT_EQ(caption.Left, (75 - (text.cx + 3)) / 2 + 1);
  EXPECT_EQ(caption.Top, (25 - caption.Height() - 1) / 2);
  // A pressed shift moves both by (1, 1).
  TRect shifted;
  TPoint shiftedGlyph;
  glyph.LayoutGlyphAndCaption(canvas, client, TPoint{1, 1}, owner.Caption, blGlyphLeft, -1, 4, shiftedGlyph, shifted,
                              0, false);
  EXPECT_EQ(shifted.Left, caption.Left + 1);
  EXPECT_EQ(shifted.Top, caption.Top + 1);
  EXPECT_EQ(shiftedGlyph.X, glyphPos.X + 1);
  // Glyph only: centred alone.
  glyph.SetGlyph(Strip(16, 16, {clRed}).get());
  owner.Style = bpsGlyph;
  glyph.LayoutGlyphAndCaption(canvas, client, TPoint{0, 0}, owner.Caption, blGlyphLeft, -1, 4, glyphPos, caption, 0,
                              false);
  // This comes to (29, 4), both halves rounded down.
  EXPECT_EQ(glyphPos, (TPoint{(75 - 16) / 2, (25 - 16) / 2}));
  EXPECT_TRUE(caption.Width() == 0 && caption.Height() == 0);
  // Caption style with a glyph: the glyph is not laid out, but a wrapped
  // caption is measured 16 + spacing narrower.
  owner.Style = bpsCaption;
  owner.Caption = "one two three four five six seven";
  glyph.LayoutGlyphAndCaption(canvas, TRect{0, 0, 60, 200}, TPoint{0, 0}, owner.Caption, blGlyphLeft, -1, 4,
                              glyphPos, caption, 0, true);
  // The limit is 37. Lines break between words, so the measured width may be smaller.
  EXPECT_LE(caption.Width(), 60 - 16 - 4 - 3);
}

}  // namespace

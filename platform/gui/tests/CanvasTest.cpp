/*
 * Tests drawing through TCanvas and the pen, brush and font objects it uses. Shapes and text are
 * drawn on a white bitmap and read back pixel by pixel, with points just inside and just outside
 * each edge. Other tests give the objects ready-made GDI handles, count their change notices, or
 * attach a canvas to a device context that belongs to the test.
 */
#include "Canvas.h"

#include <gtest/gtest.h>

#include "Bitmap.h"

namespace {

// A white 40 x 40 bitmap to draw on.
std::unique_ptr<TBitmap> WhiteBitmap(Integer size = 40) {
  // The format is fixed at 24 bits so that colours read back exactly and do not depend on the
  // screen's depth.
  auto bmp = std::make_unique<TBitmap>(size, size, pf24bit);
  bmp->GetCanvas()->GetBrush()->SetColor(clWhite);
  bmp->GetCanvas()->FillRect(Rect(0, 0, size, size));
  return bmp;
}

}  // namespace

TEST(Canvas, LineAndFilledRectangleReadBack) {
  auto bmp = WhiteBitmap();
  TCanvas* c = bmp->GetCanvas();
  c->GetPen()->SetColor(clRed);
  c->MoveTo(0, 5);
  c->LineTo(30, 5);
  EXPECT_EQ(c->GetPixels(0, 5), clRed);
  EXPECT_EQ(c->GetPixels(29, 5), clRed);
  EXPECT_EQ(c->GetPixels(30, 5), clWhite);  // the end point is not drawn
  EXPECT_EQ(c->GetPixels(10, 6), clWhite);
  // The position moves to the end point although that pixel stays undrawn, so a following LineTo
  // would start there without a gap.
  EXPECT_EQ(c->GetPenPos(), Point(30, 5));

  c->GetBrush()->SetColor(clBlue);
  c->FillRect(Rect(10, 10, 20, 20));
  EXPECT_EQ(c->GetPixels(10, 10), clBlue);
  // The right and bottom edges are left out: a rectangle from 10 to 20 covers pixels 10 to 19.
  EXPECT_EQ(c->GetPixels(19, 19), clBlue);
  EXPECT_EQ(c->GetPixels(20, 20), clWhite);

  // A system colour is resolved when the brush is made.
  c->GetBrush()->SetColor(clBtnShadow);
  c->FillRect(Rect(0, 30, 5, 35));
  EXPECT_EQ(static_cast<Cardinal>(c->GetPixels(1, 31)), ColorToRGB(clBtnShadow));

  // A clear brush fills nothing.
  c->GetBrush()->SetStyle(bsClear);
  c->FillRect(Rect(30, 30, 40, 40));
  EXPECT_EQ(c->GetPixels(35, 35), clWhite);

  c->SetPixels(3, 3, clGreen);
  EXPECT_EQ(c->GetPixels(3, 3), clGreen);
}

TEST(Canvas, TextOfTheFontIsDrawnWhereMeasured) {
  auto bmp = WhiteBitmap(80);
  TCanvas* c = bmp->GetCanvas();
  c->GetFont()->SetColor(clBlack);
  c->GetBrush()->SetStyle(bsClear);
  TSize size = c->TextExtent("WWW");
  ASSERT_GT(size.cx, 0);
  ASSERT_GT(size.cy, 0);
  EXPECT_EQ(c->TextWidth("WWW"), size.cx);
  EXPECT_EQ(c->TextHeight("WWW"), size.cy);
  c->TextOut(5, 5, "WWW");
  int dark = 0, outside = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      bool inside = x >= 5 && x < 5 + size.cx && y >= 5 && y < 5 + size.cy;
      // Anything that is not white counts, including the softer shades at the edges of smoothed
      // letters. Ink outside the measured box would mean that TextExtent reports too little.
      if (c->GetPixels(x, y) != clWhite) (inside ? dark : outside)++;
    }
  EXPECT_GT(dark, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(c->GetPenPos(), Point(5 + size.cx, 5));
}

TEST(Canvas, PenModesSelectTheirRasterOperations) {
  const struct {
    TPenMode Mode;
    int Rop;
  } table[] = {{pmBlack, R2_BLACK},          {pmWhite, R2_WHITE},           {pmNop, R2_NOP},
               {pmNot, R2_NOT},              {pmCopy, R2_COPYPEN},          {pmNotCopy, R2_NOTCOPYPEN},
               {pmMergePenNot, R2_MERGEPENNOT}, {pmMaskPenNot, R2_MASKPENNOT}, {pmMergeNotPen, R2_MERGENOTPEN},
               {pmMaskNotPen, R2_MASKNOTPEN}, {pmMerge, R2_MERGEPEN},        {pmNotMerge, R2_NOTMERGEPEN},
               {pmMask, R2_MASKPEN},         {pmNotMask, R2_NOTMASKPEN},    {pmXor, R2_XORPEN},
               {pmNotXor, R2_NOTXORPEN}};
  auto bmp = WhiteBitmap();
  TCanvas* c = bmp->GetCanvas();
  // The table holds all sixteen binary raster operations of GDI and checks the mapping both ways.
  // The handle is fetched after SetMode, so the mode read back is the one the canvas has put into
  // its device context.
  for (const auto& row : table) {
    EXPECT_EQ(PenModeToROP2(row.Mode), row.Rop);
    EXPECT_EQ(ROP2ToPenMode(row.Rop), row.Mode);
    c->GetPen()->SetMode(row.Mode);
    EXPECT_EQ(GetROP2(c->GetHandle()), row.Rop) << row.Mode;
  }
  // GDI numbers these operations from 1 to 16, so 0 matches none and falls back to the ordinary
  // copy mode.
  EXPECT_EQ(ROP2ToPenMode(0), pmCopy);

  // pmNot inverts what is under the line.
  c->GetPen()->SetMode(pmNot);
  c->MoveTo(0, 1);
  c->LineTo(10, 1);
  EXPECT_EQ(c->GetPixels(4, 1), clBlack);
}

TEST(Canvas, ObjectsTakeTheirDescriptionFromAdoptedHandles) {
  TBrush brush;
  // The handle is handed over to the brush, and the test does not delete it. Style and colour are
  // then read back from the GDI object itself.
  brush.SetHandle(CreateHatchBrush(HS_DIAGCROSS, RGB(1, 2, 3)));
  EXPECT_EQ(brush.GetStyle(), bsDiagCross);
  EXPECT_EQ(brush.GetColor(), RGBToColor(1, 2, 3));
  brush.SetHandle(static_cast<HBRUSH>(CreateSolidBrush(RGB(9, 9, 9))));
  EXPECT_EQ(brush.GetStyle(), bsSolid);

  TPen pen;
  pen.SetHandle(CreatePen(PS_DASHDOT, 1, RGB(4, 5, 6)));
  EXPECT_EQ(pen.GetStyle(), psDashDot);
  EXPECT_EQ(pen.GetColor(), RGBToColor(4, 5, 6));

  TFont font;
  LOGFONTA lf{};
  // Starting from the description of the current font keeps the fields that are not changed below
  // valid.
  GetObjectA(font.GetHandle(), sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = TRUE;
  lf.lfHeight = -20;
  font.SetHandle(CreateFontIndirectA(&lf));
  EXPECT_TRUE(font.GetStyle().Contains(fsBold));
  EXPECT_TRUE(font.GetStyle().Contains(fsItalic));
  EXPECT_EQ(font.GetHeight(), -20);
  // A negative height measures the characters without the internal leading, which is what a point
  // size describes. At 96 pixels per inch, 20 pixels are 20 * 72 / 96 = 15 points.
  EXPECT_EQ(font.GetSize(), MulDiv(20, 72, font.GetPixelsPerInch()));
}

TEST(Canvas, ObjectChangesNotifyOncePerRealChange) {
  TPen pen;
  int changes = 0;
  pen.OnChange = [&](TObject*) { ++changes; };
  pen.SetColor(clRed);
  pen.SetColor(clRed);
  pen.SetWidth(3);
  pen.SetMode(pmXor);
  // Colour, width and mode give one notice each; the repeated red gives none.
  EXPECT_EQ(changes, 3);

  TFont a, b;
  b.SetName("Courier New");
  b.SetSize(14);
  b.SetStyle({fsUnderline});
  b.SetColor(clMaroon);
  a.Assign(&b);
  EXPECT_EQ(a.GetName(), "Courier New");
  // Compared with the other font and not with a number, because the pixel height of 14 points
  // depends on the resolution.
  EXPECT_EQ(a.GetHeight(), b.GetHeight());
  EXPECT_EQ(a.GetStyle(), TFontStyles{fsUnderline});
  EXPECT_EQ(a.GetColor(), clMaroon);

  // A clear brush given a colour becomes solid.
  TBrush brush;
  brush.SetStyle(bsClear);
  brush.SetColor(clYellow);
  EXPECT_EQ(brush.GetStyle(), bsSolid);
}

TEST(Canvas, PlainCanvasNeedsAHandle) {
  TCanvas canvas;
  EXPECT_FALSE(canvas.HandleAllocated());
  EXPECT_THROW(canvas.FillRect(Rect(0, 0, 1, 1)), EInvalidGraphicOperation);

  // A borrowed DC is drawn on and left to its owner.
  auto bmp = WhiteBitmap(10);
  HDC dc = CreateCompatibleDC(nullptr);
  // ReleaseHandle leaves the GDI bitmap to the test, which must delete it itself further down.
  HGDIOBJ old = SelectObject(dc, bmp->ReleaseHandle());
  canvas.SetHandle(dc);
  canvas.GetBrush()->SetColor(clLime);
  canvas.FillRect(Rect(0, 0, 5, 5));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 255, 0));
  // The canvas lets go of the device context before that context is destroyed.
  canvas.SetHandle(nullptr);
  // Putting the old object back returns the released bitmap. GDI does not delete a bitmap that is
  // still selected, so this must come first.
  DeleteObject(SelectObject(dc, old));
  DeleteDC(dc);
}

TEST(Canvas, CopyRectAndDrawCopyAndScale) {
  auto src = WhiteBitmap(10);
  src->GetCanvas()->GetBrush()->SetColor(clRed);
  src->GetCanvas()->FillRect(Rect(0, 0, 5, 10));  // left half red
  auto dst = WhiteBitmap(40);
  TCanvas* c = dst->GetCanvas();
  c->Draw(20, 20, src.get());
  EXPECT_EQ(c->GetPixels(22, 25), clRed);
  EXPECT_EQ(c->GetPixels(27, 25), clWhite);
  c->StretchDraw(Rect(0, 0, 20, 20), src.get());
  // The 10 pixels are doubled to 20, which moves the border between red and white from x = 5 to x
  // = 10.
  EXPECT_EQ(c->GetPixels(9, 10), clRed);
  EXPECT_EQ(c->GetPixels(11, 10), clWhite);
  c->CopyRect(Rect(30, 0, 35, 5), src->GetCanvas(), Rect(0, 0, 5, 5));
  EXPECT_EQ(c->GetPixels(32, 2), clRed);

  // A transparent bitmap leaves its transparent colour's pixels alone.
  auto plain = WhiteBitmap(40);
  plain->GetCanvas()->GetBrush()->SetColor(clBlue);
  plain->GetCanvas()->FillRect(Rect(0, 0, 40, 40));
  src->SetTransparent(true);
  src->SetTransparentColor(clWhite);
  plain->GetCanvas()->Draw(0, 0, src.get());
  EXPECT_EQ(plain->GetCanvas()->GetPixels(2, 2), clRed);
  // Source pixel (7,2) is white, the transparent colour, so the blue below stays.
  EXPECT_EQ(plain->GetCanvas()->GetPixels(7, 2), clBlue);
}

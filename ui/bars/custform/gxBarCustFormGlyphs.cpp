/*
 * Paints small action pictures with GDI calls and loads them into an image list. Each one is drawn
 * over a fuchsia background, which the list then masks out, so no glyph may use that colour
 * itself. Pictures are added in enum order, so reordering the enum reorders the images.
 */
#include "gxBarCustFormGlyphs.h"

#include "gxBarToolkit.h"
#include "Colors.h"

namespace {

constexpr Integer kSize = 16;

// Right and bottom are exclusive, as in FillRect: 2 to 10 paints columns 2 to 9.
void Fill(HDC DC, Integer L, Integer T, Integer R, Integer B, COLORREF Color) {
  HBRUSH brush = CreateSolidBrush(Color);
  const RECT r{L, T, R, B};
  FillRect(DC, &r, brush);
  DeleteObject(brush);
}

void Triangle(HDC DC, const POINT (&P)[3], COLORREF Color) {
  DrawFilledPolygon(DC, P, 2, static_cast<TColor>(Color), static_cast<TColor>(Color));
}

// A plus of two bars around (X, Y).
void Plus(HDC DC, Integer X, Integer Y, Integer Arm, COLORREF Color) {
  // With X = 7 and Arm = 5 this bar covers columns 2 to 12, three rows thick.
  Fill(DC, X - Arm, Y - 1, X + Arm + 1, Y + 2, Color);
  Fill(DC, X - 1, Y - Arm, X + 2, Y + Arm + 1, Color);
}

// Draws two pixels per diagonal in each row; at 8, 8 with Arm 5 it spans rows 3 to 13 and columns
// 2 to 13.
void Cross(HDC DC, Integer X, Integer Y, Integer Arm, COLORREF Color) {
  for (Integer i = -Arm; i <= Arm; ++i) {
    Fill(DC, X + i - 1, Y + i, X + i + 1, Y + i + 1, Color);
    Fill(DC, X - i - 1, Y + i, X - i + 1, Y + i + 1, Color);
  }
}

// A sheet with a folded corner, the command the item stands for.
void Sheet(HDC DC) {
  Fill(DC, 2, 1, 10, 15, RGB(0x40, 0x40, 0x40));
  // Inset by one pixel, so the dark fill beneath remains as the outline.
  Fill(DC, 3, 2, 9, 14, RGB(0xFF, 0xFF, 0xFF));
  Fill(DC, 7, 2, 9, 4, RGB(0xC0, 0xC0, 0xC0));
}

}  // namespace

std::unique_ptr<TBitmap> MakeCustomizationFormGlyph(TgxBarCustFormGlyph Glyph) {
  auto bitmap = std::make_unique<TBitmap>(kSize, kSize, pf24bit);
  HDC dc = bitmap->GetCanvas()->GetHandle();
  Fill(dc, 0, 0, kSize, kSize, ColorToRGB(clFuchsia));
  const COLORREF green = RGB(0x20, 0x90, 0x20), red = RGB(0xC0, 0x20, 0x20), blue = RGB(0x20, 0x50, 0xB0);
  switch (Glyph) {
    case cfgAdd: Plus(dc, 7, 7, 5, green); break;
    case cfgDelete: Cross(dc, 8, 8, 5, red); break;
    case cfgMoveUp:
      Triangle(dc, {{8, 2}, {2, 8}, {14, 8}}, blue);
      Fill(dc, 6, 8, 11, 14, blue);
      break;
    case cfgMoveDown:
      Triangle(dc, {{8, 14}, {2, 8}, {14, 8}}, blue);
      Fill(dc, 6, 2, 11, 8, blue);
      break;
    case cfgAddItem:
      Sheet(dc);
      // Drawn after the sheet to overlap its lower right corner.
      Plus(dc, 11, 11, 3, green);
      break;
    case cfgDeleteItem:
      Sheet(dc);
      Cross(dc, 11, 11, 3, red);
      break;
    case cfgCount: break;
  }
  return bitmap;
}

void FillCustomizationFormImages(TCustomImageList* Images) {
  Images->SetSize(kSize, kSize);
  // Each temporary bitmap is freed when its AddMasked statement ends.
  for (Integer i = 0; i < cfgCount; ++i)
    Images->AddMasked(MakeCustomizationFormGlyph(static_cast<TgxBarCustFormGlyph>(i)).get(), clFuchsia);
}

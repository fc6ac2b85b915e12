/*
 * Paints the action pictures with canvas calls and supplies the program's icon. AddActionImage
 * fills a bitmap with the mask colour, has DrawGlyph choose a drawing routine, and adds the result
 * to the image list. The routines share one canvas, so the order of calls matters: later shapes
 * cover earlier ones, and pen and brush stay as the last routine left them. Coordinates are laid
 * out for a 16 x 16 picture.
 */
#include "console/ImagenesAcciones.h"

#include <memory>

#include "Bitmap.h"
#include "Canvas.h"

namespace {

// Pixels of this colour are left out of every picture.
constexpr TColor kTransparent = clFuchsia;

// RGB and TColor both keep red in the low byte, so the cast needs no reordering.
TColor Rgb(Byte R, Byte G, Byte B) { return static_cast<TColor>(RGB(R, G, B)); }

void Pen(TCanvas* C, TColor Colour, Integer Width = 1) {
  C->GetPen()->SetColor(Colour);
  C->GetPen()->SetWidth(Width);
}

void Brush(TCanvas* C, TColor Colour) { C->GetBrush()->SetColor(Colour); }

// With a one-pixel pen LineTo leaves out the end point: a line from x 5 to 11 paints columns 5 to
// 10.
void Line(TCanvas* C, Integer X1, Integer Y1, Integer X2, Integer Y2) {
  C->MoveTo(X1, Y1);
  C->LineTo(X2, Y2);
}

// A cross in the lower right corner.
void Cross(TCanvas* C, TColor Colour) {
  Pen(C, Colour, 2);
  Line(C, 9, 9, 15, 15);
  Line(C, 14, 9, 8, 15);
}

// The figure keeps to columns 1 to 11, which leaves room at the right for the marks that
// PersonAdded, PersonEdited and PersonDeleted draw over it.
void Person(TCanvas* C) {
  Pen(C, Rgb(60, 60, 120));
  Brush(C, Rgb(250, 210, 160));
  C->Ellipse(3, 1, 10, 8);
  Brush(C, Rgb(70, 110, 200));
  C->RoundRect(1, 8, 12, 16, 5, 5);
}

void Disk(TCanvas* C) {
  Pen(C, Rgb(20, 40, 110));
  Brush(C, Rgb(50, 90, 190));
  C->Rectangle(1, 1, 15, 15);
  Brush(C, clWhite);
  C->Rectangle(4, 1, 12, 7);
  Brush(C, Rgb(190, 190, 190));
  C->Rectangle(4, 10, 12, 15);
}

void Sign(TCanvas* C, const String& Text) {
  Pen(C, Rgb(20, 60, 150));
  Brush(C, Rgb(60, 120, 220));
  C->Ellipse(0, 0, 16, 16);
  // A clear brush keeps the text from painting a filled box over the disc. It is set back to solid
  // at the end because the canvas is shared.
  C->GetBrush()->SetStyle(bsClear);
  C->GetFont()->SetName("Arial");
  C->GetFont()->SetHeight(-12);
  C->GetFont()->SetStyle(TFontStyles{fsBold});
  C->GetFont()->SetColor(clWhite);
  // The font must be set before this, since the extent is measured with the current font. A text
  // of 6 x 14 pixels then starts at (5, 1).
  const TSize size = C->TextExtent(Text);
  C->TextOut((16 - size.cx) / 2, (16 - size.cy) / 2, Text);
  C->GetBrush()->SetStyle(bsSolid);
}

void Plug(TCanvas* C, TColor Colour, bool Apart) {
  Pen(C, Rgb(40, 40, 40));
  Brush(C, Colour);
  // Apart pulls each half back by 2 pixels: the bodies span x 1 to 5 and 11 to 15 instead of 1 to
  // 7 and 9 to 15. The prongs then run from 5 to 9 and stop short of the right half; joined, they
  // run from 7 to 9 and bridge it.
  const Integer gap = Apart ? 2 : 0;
  C->Rectangle(1, 5, 7 - gap, 11);
  C->Rectangle(9 + gap, 5, 15, 11);
  Pen(C, Rgb(40, 40, 40), 2);
  Line(C, 7 - gap, 7, 9 + gap - (Apart ? 2 : 0), 7);
  Line(C, 7 - gap, 9, 9 + gap - (Apart ? 2 : 0), 9);
}

void Pencil(TCanvas* C) {
  Pen(C, Rgb(200, 150, 20), 3);
  Line(C, 6, 14, 14, 6);
  // The thin dark stroke at the lower left end is the tip of the thick shaft.
  Pen(C, Rgb(60, 60, 60), 1);
  Line(C, 4, 15, 6, 13);
}

void Server(TCanvas* C) {
  Pen(C, Rgb(50, 50, 50));
  Brush(C, Rgb(170, 175, 185));
  C->Rectangle(3, 0, 13, 16);
  Pen(C, Rgb(80, 80, 80));
  for (Integer y : {3, 6, 9}) Line(C, 5, y, 11, y);
  Brush(C, Rgb(40, 200, 40));
  C->Rectangle(9, 12, 11, 14);
}

void Gear(TCanvas* C) {
  // Four thick strokes through the centre leave eight teeth showing once the disc covers their
  // middle.
  Pen(C, Rgb(90, 90, 90), 3);
  Line(C, 8, 0, 8, 16);
  Line(C, 0, 8, 16, 8);
  Line(C, 2, 2, 14, 14);
  Line(C, 14, 2, 2, 14);
  Pen(C, Rgb(70, 70, 70));
  Brush(C, Rgb(150, 150, 160));
  C->Ellipse(2, 2, 14, 14);
  // Filling the hub with the mask colour turns it into a hole, because AddMasked drops those
  // pixels.
  Brush(C, kTransparent);
  C->Ellipse(6, 6, 10, 10);
}

void Door(TCanvas* C) {
  Pen(C, Rgb(90, 50, 20));
  Brush(C, Rgb(170, 110, 60));
  C->Rectangle(1, 0, 9, 16);
  Pen(C, Rgb(200, 30, 30), 2);
  Line(C, 6, 8, 15, 8);
  Line(C, 12, 5, 15, 8);
  Line(C, 12, 11, 15, 8);
}

void DiskWithArrow(TCanvas* C) {
  Disk(C);
  Pen(C, Rgb(20, 140, 20));
  Brush(C, Rgb(60, 200, 60));
  // The tip is at (8, 15), so the arrow points down. Polygon closes the outline itself; the count
  // passed with it must match the number of points.
  const TPoint arrow[] = {{8, 15}, {15, 8}, {12, 8}, {12, 4}, {4, 4}, {4, 8}, {1, 8}};
  C->Polygon(arrow, 7);
}

void Circling(TCanvas* C) {
  Pen(C, Rgb(30, 150, 30), 2);
  // No brush is set here: the ellipse is filled with the mask colour that AddActionImage left in
  // the brush, so the ring stays hollow.
  C->Ellipse(2, 2, 14, 14);
  // Drawing in the mask colour rubs out part of the ring at the top right, making the gap where
  // the arrowhead goes.
  Pen(C, kTransparent, 3);
  Line(C, 8, 1, 15, 1);
  Pen(C, Rgb(30, 150, 30));
  Brush(C, Rgb(30, 150, 30));
  const TPoint head[] = {{9, 0}, {13, 3}, {9, 6}};
  C->Polygon(head, 3);
}

// The small cross first: the large one is drawn over it.
void LargeCross(TCanvas* C) {
  Cross(C, Rgb(210, 40, 40));
  Pen(C, Rgb(210, 40, 40), 2);
  Line(C, 2, 2, 14, 14);
  Line(C, 14, 2, 2, 14);
}

void Play(TCanvas* C) {
  Pen(C, Rgb(20, 120, 20));
  Brush(C, Rgb(50, 190, 50));
  const TPoint play[] = {{3, 1}, {14, 8}, {3, 15}};
  C->Polygon(play, 3);
}

void Stop(TCanvas* C) {
  Pen(C, Rgb(140, 20, 20));
  Brush(C, Rgb(210, 50, 50));
  C->Rectangle(2, 2, 14, 14);
}

void PageWithPencil(TCanvas* C) {
  Pen(C, Rgb(120, 120, 120));
  Brush(C, clWhite);
  C->Rectangle(1, 0, 11, 14);
  Pen(C, Rgb(150, 150, 150));
  for (Integer y : {3, 6, 9}) Line(C, 3, y, 9, y);
  Pencil(C);
}

void PersonAdded(TCanvas* C) {
  Person(C);
  Pen(C, Rgb(20, 150, 20), 2);
  Line(C, 12, 8, 12, 15);
  Line(C, 9, 12, 16, 12);
}

void PersonEdited(TCanvas* C) {
  Person(C);
  Pencil(C);
}

void PersonDeleted(TCanvas* C) {
  Person(C);
  Cross(C, Rgb(210, 40, 40));
}

void ClearedField(TCanvas* C) {
  Pen(C, Rgb(120, 120, 120));
  Brush(C, Rgb(240, 160, 170));
  C->RoundRect(1, 5, 15, 12, 3, 3);
  Cross(C, Rgb(120, 120, 120));
}

// Each enumerator has a case, and some share a picture, such as agBackup with agSaveConfig. A new
// one needs its own case here; without it the picture would stay entirely transparent.
void DrawGlyph(TCanvas* C, TActionGlyph Glyph) {
  switch (Glyph) {
    case agConnect: return Plug(C, Rgb(60, 180, 60), false);
    case agDisconnect: return Plug(C, Rgb(210, 60, 50), true);
    case agServer: return Server(C);
    case agOptions: return Gear(C);
    case agExit: return Door(C);
    case agBackup:
    case agSaveConfig: return Disk(C);
    case agRestore: return DiskWithArrow(C);
    case agHelp: return Sign(C, "?");
    case agAbout: return Sign(C, "i");
    case agRefresh: return Circling(C);
    case agRemoveSession:
    case agCancelConfig: return LargeCross(C);
    case agActivate: return Play(C);
    case agDeactivate: return Stop(C);
    case agEditConfig: return PageWithPencil(C);
    case agAddUser: return PersonAdded(C);
    case agEditUser: return PersonEdited(C);
    case agDeleteUser: return PersonDeleted(C);
    case agClearSearch: return ClearedField(C);
  }
}

}  // namespace

Integer AddActionImage(TCustomImageList* List, TActionGlyph Glyph) {
  // The bitmap takes the list's size while the glyphs keep their fixed coordinates, so the list is
  // expected to be 16 x 16.
  TBitmap picture(List->GetWidth(), List->GetHeight(), pf24bit);
  TCanvas* c = picture.GetCanvas();
  // This fill must precede DrawGlyph: pixels no shape touches keep the mask colour and become
  // transparent.
  c->GetBrush()->SetColor(kTransparent);
  c->FillRect(TRect{0, 0, List->GetWidth(), List->GetHeight()});
  DrawGlyph(c, Glyph);
  return List->AddMasked(&picture, kTransparent);
}

// The static is initialised by the first call and later calls return the same handle, even when
// the load gave null. A shared icon must not be destroyed by the caller.
HICON GetProgramIcon() {
  // Shared, so the system keeps it for the process.
  static HICON icon = static_cast<HICON>(
      LoadImageA(GetModuleHandleA(nullptr), ProgramIconName, IMAGE_ICON, 32, 32, LR_SHARED));
  return icon;
}

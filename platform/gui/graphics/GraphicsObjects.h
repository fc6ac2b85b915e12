#pragma once
// The drawing objects a canvas selects: font, brush and pen. Each creates its
// system object on first use of Handle and owns it; any change drops the
// object (after telling the listeners, so a canvas can deselect it first).
#include <windows.h>

#include "Colors.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Set.h"

class TBitmap;

// Whether a brush's pattern bitmap has no pixels, and its handle: the bitmaps
// answer, so the brushes need not know them.
bool PatternBitmapEmpty(TBitmap* Pattern);
HBITMAP PatternBitmapHandle(TBitmap* Pattern);

class TGraphicsObject : public TPersistent {
 public:
  TNotifyEvent OnChange;
  ~TGraphicsObject() override;

 protected:
  // Tells the listeners; with Recreate the system object is rebuilt on next use.
  virtual void Changed(bool Recreate = true);
  // Replaces the owned system object (0 to drop it) and notifies.
  void ReplaceHandle(HGDIOBJ Handle);
  HGDIOBJ FHandle = nullptr;
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

using TFontStyles = TSet<TFontStyle>;

enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType };
using TFontCharset = Byte;

// Logical pixels per inch of the screen, read once.
Integer ScreenPixelsPerInch();

class TFont : public TGraphicsObject {
 public:
  // Starts as the system's default interface font.
  TFont();

  void Assign(TPersistent* Source) override;

  HFONT GetHandle();
  // Adopts the font object and takes its description from it.
  void SetHandle(HFONT Value);

  const String& GetName() const { return FName; }
  void SetName(const String& Value);
  // Points; negative values are heights in pixels (the system's convention).
  Integer GetSize() const;
  void SetSize(Integer Value);
  // Pixels; negative for the character height without internal leading.
  Integer GetHeight() const { return FHeight; }
  void SetHeight(Integer Value);
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  TFontCharset GetCharset() const { return FCharset; }
  void SetCharset(TFontCharset Value);
  TFontPitch GetPitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  // Tenths of a degree.
  Integer GetOrientation() const { return FOrientation; }
  void SetOrientation(Integer Value);
  TFontQuality GetQuality() const { return FQuality; }
  void SetQuality(TFontQuality Value);
  Integer GetPixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer Value) { FPixelsPerInch = Value > 0 ? Value : ScreenPixelsPerInch(); }

 private:
  void FromLogFont(const LOGFONTA& lf);
  String FName;
  Integer FHeight = 0;
  TFontStyles FStyle;
  TColor FColor = clWindowText;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
  Integer FOrientation = 0;
  TFontQuality FQuality = fqDefault;
  Integer FPixelsPerInch;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TGraphicsObject {
 public:
  TBrush() = default;
  void Assign(TPersistent* Source) override;

  HBRUSH GetHandle();
  // Adopts the brush object and takes colour and style from it.
  void SetHandle(HBRUSH Value);

  TColor GetColor() const { return FColor; }
  // A colour makes a clear brush solid.
  void SetColor(TColor Value);
  TBrushStyle GetStyle() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  // A pattern bitmap, not owned; it overrides colour and style while set.
  TBitmap* GetBitmap() const { return FBitmap; }
  void SetBitmap(TBitmap* Value);

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  TBitmap* FBitmap = nullptr;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

// The raster operation (R2_ code) of a pen mode, and back (pmCopy when none matches).
int PenModeToROP2(TPenMode Mode);
TPenMode ROP2ToPenMode(int Rop2);

class TPen : public TGraphicsObject {
 public:
  TPen() = default;
  void Assign(TPersistent* Source) override;

  HPEN GetHandle();
  // Adopts the pen object and takes colour, style and width from it.
  void SetHandle(HPEN Value);

  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  TPenStyle GetStyle() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  Integer GetWidth() const { return FWidth; }
  void SetWidth(Integer Value);
  // The mode lives in the device context, not in the pen object.
  TPenMode GetMode() const { return FMode; }
  void SetMode(TPenMode Value);

 private:
  TColor FColor = clBlack;
  TPenStyle FStyle = psSolid;
  Integer FWidth = 1;
  TPenMode FMode = pmCopy;
};

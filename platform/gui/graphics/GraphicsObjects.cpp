/*
 * Manages the GDI objects behind fonts, brushes and pens. Each class keeps a plain description in
 * its fields, and GetHandle builds the system object from it when FHandle is null. Setters that
 * alter the description call Changed, which drops the object, tells the listener and only then
 * deletes it. Properties that live in the device context, namely font colour and pen mode, notify
 * without dropping it. SetHandle goes the other way: it reads the description from a given object
 * and takes ownership of that object.
 */
#include "GraphicsObjects.h"

#include <cstring>

// No notification is sent here, so the object must already be deselected; TCanvas does that in its
// own destructor.
TGraphicsObject::~TGraphicsObject() {
  if (FHandle) DeleteObject(FHandle);
}

void TGraphicsObject::Changed(bool Recreate) {
  HGDIOBJ old = nullptr;
  if (Recreate) {
    old = FHandle;
    // Cleared before the notification, so a listener that asks for the handle gets a newly built
    // object and not the one about to go.
    FHandle = nullptr;
  }
  if (OnChange) OnChange(this);
  // Deleted only now: a listening canvas has deselected it by this time.
  if (old) DeleteObject(old);
}

void TGraphicsObject::ReplaceHandle(HGDIOBJ Handle) {
  HGDIOBJ old = FHandle;
  FHandle = Handle;
  if (OnChange) OnChange(this);
  // Passing the handle already held still notifies but must not delete it, as it stays in use.
  if (old && old != Handle) DeleteObject(old);
}

// ---------------------------------------------------------------- TFont

Integer ScreenPixelsPerInch() {
  // The static is initialised on the first call only; 96 stands in when there is no screen context
  // or the reading is not positive.
  static const Integer ppi = [] {
    HDC dc = GetDC(nullptr);
    Integer value = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return value > 0 ? value : 96;
  }();
  return ppi;
}

TFont::TFont() : FPixelsPerInch(ScreenPixelsPerInch()) {
  LOGFONTA lf{};
  if (GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf) == sizeof lf) {
    FromLogFont(lf);
  } else {
    FName = "System";
    // Eight points at 96 pixels per inch is 10.67, which MulDiv rounds to 11, giving a height of
    // -11.
    FHeight = -MulDiv(8, FPixelsPerInch, 72);
  }
  FColor = clWindowText;
}

// Fills the fields without notifying, which is left to the caller. The colour stays as it was,
// because LOGFONT carries none.
void TFont::FromLogFont(const LOGFONTA& lf) {
  FName = lf.lfFaceName;
  FHeight = lf.lfHeight;
  FStyle = {};
  // Weight is reduced to a flag: 600 counts as normal, while 800 counts as bold and is rebuilt
  // later as FW_BOLD (700).
  if (lf.lfWeight >= FW_BOLD) FStyle.Include(fsBold);
  if (lf.lfItalic) FStyle.Include(fsItalic);
  if (lf.lfUnderline) FStyle.Include(fsUnderline);
  if (lf.lfStrikeOut) FStyle.Include(fsStrikeOut);
  FCharset = lf.lfCharSet;
  // The low two bits hold the pitch; the font family in the higher bits is dropped.
  switch (lf.lfPitchAndFamily & 3) {
    case VARIABLE_PITCH: FPitch = fpVariable; break;
    case FIXED_PITCH: FPitch = fpFixed; break;
    default: FPitch = fpDefault; break;
  }
  FOrientation = lf.lfEscapement;
  switch (lf.lfQuality) {
    case DRAFT_QUALITY: FQuality = fqDraft; break;
    case PROOF_QUALITY: FQuality = fqProof; break;
    case NONANTIALIASED_QUALITY: FQuality = fqNonAntialiased; break;
    case ANTIALIASED_QUALITY: FQuality = fqAntialiased; break;
    case CLEARTYPE_QUALITY: FQuality = fqClearType; break;
    default: FQuality = fqDefault; break;
  }
}

void TFont::Assign(TPersistent* Source) {
  if (auto* font = dynamic_cast<TFont*>(Source)) {
    FName = font->FName;
    FHeight = font->FHeight;
    FStyle = font->FStyle;
    FColor = font->FColor;
    FCharset = font->FCharset;
    FPitch = font->FPitch;
    FOrientation = font->FOrientation;
    FQuality = font->FQuality;
    // The target keeps its own resolution, so the copied height is recomputed: -16 at 96 pixels
    // per inch is 12 points, which becomes -24 at 144.
    if (FPixelsPerInch != font->FPixelsPerInch) SetSize(font->GetSize());  // same points here
    Changed();
    return;
  }
  // A null source or one of another class fails the cast and is left to the base class.
  TPersistent::Assign(Source);
}

HFONT TFont::GetHandle() {
  if (!FHandle) {
    LOGFONTA lf{};
    lf.lfHeight = FHeight;
    lf.lfEscapement = FOrientation;
    lf.lfOrientation = FOrientation;
    lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = FStyle.Contains(fsItalic);
    lf.lfUnderline = FStyle.Contains(fsUnderline);
    lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    lf.lfCharSet = FCharset;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    // Indexed by TFontQuality, so the entries must stay in the order of that enum.
    static const BYTE qualities[] = {DEFAULT_QUALITY, DRAFT_QUALITY, PROOF_QUALITY,
                                     NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY, CLEARTYPE_QUALITY};
    lf.lfQuality = qualities[FQuality];
    lf.lfPitchAndFamily = FPitch == fpVariable ? VARIABLE_PITCH : FPitch == fpFixed ? FIXED_PITCH : DEFAULT_PITCH;
    // Copies at most 31 characters; the zeroed structure supplies the terminator for a longer
    // name.
    std::strncpy(lf.lfFaceName, FName.c_str(), LF_FACESIZE - 1);
    FHandle = CreateFontIndirectA(&lf);
  }
  return static_cast<HFONT>(FHandle);
}

void TFont::SetHandle(HFONT Value) {
  LOGFONTA lf{};
  if (Value && GetObjectA(Value, sizeof lf, &lf) != 0) FromLogFont(lf);
  // A null Value leaves the description alone and drops the object, so the next GetHandle rebuilds
  // it from the fields.
  ReplaceHandle(Value);
}

void TFont::SetName(const String& Value) {
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}

// The sign flips both ways: height -13 at 96 pixels per inch reads as size 10, and setting size 10
// gives -13 again. A positive height reads as a negative size.
Integer TFont::GetSize() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

void TFont::SetSize(Integer Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }

void TFont::SetHeight(Integer Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  // The font object has no colour, so it is kept; the notification alone makes a canvas set the
  // text colour again.
  Changed(false);
}

void TFont::SetCharset(TFontCharset Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

void TFont::SetOrientation(Integer Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Changed();
}

void TFont::SetQuality(TFontQuality Value) {
  if (Value == FQuality) return;
  FQuality = Value;
  Changed();
}

// ---------------------------------------------------------------- TBrush

void TBrush::Assign(TPersistent* Source) {
  if (auto* brush = dynamic_cast<TBrush*>(Source)) {
    FColor = brush->FColor;
    FStyle = brush->FStyle;
    // Only the pointer is copied, so the bitmap must outlive both brushes.
    FBitmap = brush->FBitmap;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

HBRUSH TBrush::GetHandle() {
  if (!FHandle) {
    // A pattern without pixels falls back to colour and style.
    if (FBitmap && !PatternBitmapEmpty(FBitmap)) {
      FHandle = CreatePatternBrush(PatternBitmapHandle(FBitmap));
    } else {
      LOGBRUSH lb{};
      lb.lbColor = ColorToRGB(FColor);
      switch (FStyle) {
        case bsSolid: lb.lbStyle = BS_SOLID; break;
        case bsClear: lb.lbStyle = BS_NULL; break;
        default:
          lb.lbStyle = BS_HATCHED;
          // Works because the styles follow the system's hatch order: bsCross is 6 and
          // bsHorizontal 2, giving 4, which is HS_CROSS.
          lb.lbHatch = static_cast<ULONG_PTR>(FStyle - bsHorizontal);  // HS_HORIZONTAL..HS_DIAGCROSS
          break;
      }
      FHandle = CreateBrushIndirect(&lb);
    }
  }
  return static_cast<HBRUSH>(FHandle);
}

// A style that is neither null nor a known hatch, such as a pattern, is recorded as solid, but the
// adopted object itself stays in use until a change drops it.
void TBrush::SetHandle(HBRUSH Value) {
  LOGBRUSH lb{};
  if (Value && GetObjectA(Value, sizeof lb, &lb) != 0) {
    FBitmap = nullptr;
    FColor = static_cast<TColor>(lb.lbColor & 0xFFFFFF);
    if (lb.lbStyle == BS_NULL)
      FStyle = bsClear;
    else if (lb.lbStyle == BS_HATCHED && lb.lbHatch <= HS_DIAGCROSS)
      FStyle = static_cast<TBrushStyle>(bsHorizontal + lb.lbHatch);
    else
      FStyle = bsSolid;
  }
  ReplaceHandle(Value);
}

void TBrush::SetColor(TColor Value) {
  // Setting the same colour on a clear brush must still go through, because it turns the brush
  // solid.
  if (Value == FColor && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  // With a pattern set, even the same style has to proceed, since it removes the pattern.
  if (Value == FStyle && !FBitmap) return;
  FStyle = Value;
  FBitmap = nullptr;
  Changed();
}

void TBrush::SetBitmap(TBitmap* Value) {
  if (Value == FBitmap) return;
  FBitmap = Value;
  Changed();
}

// ---------------------------------------------------------------- TPen

namespace {
// Indexed by TPenMode, so the order must match that enum: pmXor is 14 and finds R2_XORPEN.
const int kPenModeRops[] = {R2_BLACK,       R2_WHITE,       R2_NOP,         R2_NOT,
                            R2_COPYPEN,     R2_NOTCOPYPEN,  R2_MERGEPENNOT, R2_MASKPENNOT,
                            R2_MERGENOTPEN, R2_MASKNOTPEN,  R2_MERGEPEN,    R2_NOTMERGEPEN,
                            R2_MASKPEN,     R2_NOTMASKPEN,  R2_XORPEN,      R2_NOTXORPEN};
}  // namespace

int PenModeToROP2(TPenMode Mode) { return kPenModeRops[Mode]; }

TPenMode ROP2ToPenMode(int Rop2) {
  for (int m = pmBlack; m <= pmNotXor; ++m)
    if (kPenModeRops[m] == Rop2) return static_cast<TPenMode>(m);
  return pmCopy;
}

void TPen::Assign(TPersistent* Source) {
  if (auto* pen = dynamic_cast<TPen*>(Source)) {
    FColor = pen->FColor;
    FStyle = pen->FStyle;
    FWidth = pen->FWidth;
    FMode = pen->FMode;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

HPEN TPen::GetHandle() {
  if (!FHandle) {
    LOGPEN lp{};
    lp.lopnStyle = static_cast<UINT>(FStyle);  // PS_SOLID..PS_INSIDEFRAME in the same order
    // The system reads only x as the width. Zero gives a one-pixel line at any scale, and the
    // dashed styles need a width of at most 1.
    lp.lopnWidth.x = FWidth;
    lp.lopnColor = ColorToRGB(FColor);
    FHandle = CreatePenIndirect(&lp);
  }
  return static_cast<HPEN>(FHandle);
}

void TPen::SetHandle(HPEN Value) {
  LOGPEN lp{};
  if (Value && GetObjectA(Value, sizeof lp, &lp) != 0) {
    FColor = static_cast<TColor>(lp.lopnColor & 0xFFFFFF);
    UINT style = lp.lopnStyle & 0xFF;
    // Styles past PS_INSIDEFRAME (6) have no TPenStyle, so 7 becomes psSolid.
    FStyle = style <= PS_INSIDEFRAME ? static_cast<TPenStyle>(style) : psSolid;
    FWidth = lp.lopnWidth.x;
  }
  ReplaceHandle(Value);
}

void TPen::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TPen::SetStyle(TPenStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TPen::SetWidth(Integer Value) {
  // Negative widths are ignored, while zero is accepted.
  if (Value < 0 || Value == FWidth) return;
  FWidth = Value;
  Changed();
}

void TPen::SetMode(TPenMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  // The pen object is kept; the notification makes a canvas run SelectPen again, which applies the
  // new mode to the context.
  Changed(false);
}

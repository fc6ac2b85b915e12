/*
 * Supplies the painting, measuring and flag-conversion steps of the editors as free functions.
 * Edge lines go through DrawOrthoPolyline, while fills on a TuiCanvas end in FillRectWithBrush,
 * mostly with brushes from the shared cache. Glyphs take one of two ways: enabled ones are copied
 * through a mask by BrushCopy, disabled ones are drawn by a temporary image list. One table of
 * flag pairs serves both directions of the text-flag conversion.
 */
#include "uiEditUtils.h"

#include <memory>

#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "uiBitmaps.h"
#include "uiDrawTextUtils.h"
#include "uiDrawing.h"
#include "uiGeometry.h"
#include "uiImageList.h"
#include "uiLookAndFeel.h"
#include "uiOffice11Painter.h"
#include "uiUltraFlatPainter.h"
#include "uiContainerRoutines.h"

namespace {

// Source's pixels of TransparentColor keep what Dest holds; the others are
// copied. Dest's brush fills the rectangle first unless it is clear.
void BrushCopy(TCanvas* Dest, const TRect& DestRect, TBitmap* Source, const TRect& SourceRect,
               TColor TransparentColor) {
  HDC dc = Dest->GetHandle();
  if (Dest->GetBrush()->GetStyle() != bsClear) ::FillRect(dc, AsRECT(&DestRect), Dest->GetBrush()->GetHandle());
  HDC src = Source->GetCanvas()->GetHandle();
  // Nothing is scaled: SourceRect gives the size of the copy, and DestRect only its corner and the
  // area of the brush fill.
  const Integer w = SourceRect.Width();
  const Integer h = SourceRect.Height();
  HDC maskDC = ::CreateCompatibleDC(dc);
  HBITMAP mask = ::CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldMask = ::SelectObject(maskDC, mask);
  // The mask must be selected out of its DC before it is deleted, as GDI does not delete a bitmap
  // that is still selected.
  TScopeExit release([&] {
    ::SelectObject(maskDC, oldMask);
    ::DeleteObject(mask);
    ::DeleteDC(maskDC);
  });
  // White in the mask where the source has the transparent colour.
  const COLORREF oldBk = ::SetBkColor(src, ColorToRGB(TransparentColor));
  ::BitBlt(maskDC, 0, 0, w, h, src, SourceRect.Left, SourceRect.Top, SRCCOPY);
  ::SetBkColor(src, oldBk);
  // With these colours the one-bit mask expands to all ones where white and zeros where black. The
  // blits then compute ((D ^ S) & mask) ^ S. For D = 0x30 and S = 0xF0 the first gives 0xC0; under
  // white it stays and the last gives 0x30, the old pixel; under black it becomes 0 and the last
  // gives 0xF0, the source.
  const COLORREF destBk = ::SetBkColor(dc, RGB(255, 255, 255));
  const COLORREF destText = ::SetTextColor(dc, RGB(0, 0, 0));
  ::BitBlt(dc, DestRect.Left, DestRect.Top, w, h, src, SourceRect.Left, SourceRect.Top, SRCINVERT);
  ::BitBlt(dc, DestRect.Left, DestRect.Top, w, h, maskDC, 0, 0, SRCAND);
  ::BitBlt(dc, DestRect.Left, DestRect.Top, w, h, src, SourceRect.Left, SourceRect.Top, SRCINVERT);
  ::SetBkColor(dc, destBk);
  ::SetTextColor(dc, destText);
}

}  // namespace

// ---------------------------------------------------------------- lines

void DrawRectEdges(TuiCanvas* Canvas, TRect& Rect, TuiBorders Edges, TColor Color) {
  // The inclusive corners are taken before Rect shrinks, so edges keep their full length and meet
  // at the corners. With all four edges, {0, 0, 10, 5} draws its right line at 9 and its bottom
  // line at 4, and Rect ends as {1, 1, 9, 4}.
  const TRect c{Rect.Left, Rect.Top, Rect.Right - 1, Rect.Bottom - 1};
  auto line = [&](Integer X1, Integer Y1, Integer X2, Integer Y2) {
    const TPoint points[2] = {{X1, Y1}, {X2, Y2}};
    DrawOrthoPolyline(Canvas, points, 1, false, Color);
  };
  if (Edges.Contains(bLeft)) {
    line(c.Left, c.Top, c.Left, c.Bottom);
    ++Rect.Left;
  }
  if (Edges.Contains(bRight)) {
    line(c.Right, c.Top, c.Right, c.Bottom);
    --Rect.Right;
  }
  if (Edges.Contains(bTop)) {
    line(c.Left, c.Top, c.Right, c.Top);
    ++Rect.Top;
  }
  if (Edges.Contains(bBottom)) {
    line(c.Left, c.Bottom, c.Right, c.Bottom);
    --Rect.Bottom;
  }
}

void DrawOrthoPolyline(TuiCanvas* Canvas, const TPoint* Points, Integer LastIndex, bool UseBrush, TColor Color) {
  if (LastIndex < 0) return;
  const TPoint& last = Points[LastIndex];
  if (!UseBrush) {
    Canvas->GetPen()->SetColor(Color);
    Canvas->Polyline(Points, LastIndex + 1);
    // GDI's Polyline leaves out the end point, so it is set on its own.
    Canvas->SetPixel(last.X, last.Y, Color);
    return;
  }
  HBRUSH brush = GetCachedSolidBrush(Color);
  HDC dc = Canvas->GetDeviceContext();
  for (Integer i = 0; i < LastIndex; ++i) {
    const TPoint p = Points[i];
    const TPoint q = Points[i + 1];
    TRect r;
    // Each rectangle includes p and leaves out q, whichever way the segment runs, so joints are
    // not filled twice. From Y 2 to 6 it covers rows 2 to 5; from 6 to 2, min(6, 3) and max(7, 2)
    // give rows 3 to 6. The last point is filled after the loop.
    if (p.X == q.X)
      r = TRect{p.X, std::min(p.Y, q.Y + 1), p.X + 1, std::max(p.Y + 1, q.Y)};
    else
      r = TRect{std::min(p.X, q.X + 1), p.Y, std::max(p.X + 1, q.X), p.Y + 1};
    FillRectWithBrush(dc, r, brush);
  }
  FillRectWithBrush(dc, TRect{last.X, last.Y, last.X + 1, last.Y + 1}, brush);
}

// ---------------------------------------------------------------- glyphs

void DrawGlyphOnCanvas(TCanvas* Canvas, Integer X, Integer Y, TBitmap* Buffer, TColor BackgroundColor, bool Enabled,
                       TBitmap* Glyph) {
  const Integer w = Glyph->GetWidth();
  const Integer h = Glyph->GetHeight();
  const TColor transparent = Glyph->GetTransparentColor();
  if (Enabled) {
    // BrushCopy looks at the brush of the canvas it draws on, so that is the brush to change and
    // later restore.
    TBrush* brush = Buffer != nullptr ? Buffer->GetCanvas()->GetBrush() : Canvas->GetBrush();
    const TBrushStyle style = brush->GetStyle();
    const TColor color = brush->GetColor();
    TScopeExit restore([&] {
      brush->SetColor(color);
      brush->SetStyle(style);
    });
    // A given Buffer must already hold the background: its content shows through the transparent
    // pixels, and BackgroundColor is ignored, in the disabled branch too.
    if (Buffer != nullptr || BackgroundColor == clNone)
      brush->SetStyle(bsClear);
    else
      brush->SetColor(BackgroundColor);
    if (Buffer != nullptr) {
      BrushCopy(Buffer->GetCanvas(), TRect{0, 0, w, h}, Glyph, TRect{0, 0, w, h}, transparent);
      Canvas->Draw(X, Y, Buffer);
    } else {
      BrushCopy(Canvas, Bounds(X, Y, w, h), Glyph, TRect{0, 0, w, h}, transparent);
    }
    return;
  }
  // The list lives for this call and holds the glyph as image 0; drawing it with the last argument
  // false gives the disabled look.
  TuiImageList images(w, h);
  images.AddMaskedBitmap(Glyph, transparent);
  if (Buffer == nullptr && BackgroundColor != clNone) {
    // Background and glyph are put together off screen, so that they reach Canvas in a single
    // draw.
    std::unique_ptr<TBitmap> temporary = CreateSizedBitmap(w, h);
    const TRect r{0, 0, w, h};
    ::FillRect(temporary->GetCanvas()->GetHandle(), AsRECT(&r), GetCachedSolidBrush(BackgroundColor));
    images.Draw(temporary->GetCanvas(), 0, 0, 0, false);
    Canvas->Draw(X, Y, temporary.get());
  } else if (Buffer != nullptr) {
    images.Draw(Buffer->GetCanvas(), 0, 0, 0, false);
    Canvas->Draw(X, Y, Buffer);
  } else {
    images.Draw(Canvas, X, Y, 0, false);
  }
}

void PaintGlyphBuffer(TuiCanvas* Canvas, Integer X, Integer Y, TBitmap* Buffer, TColor BackgroundColor, bool Enabled,
                      TBitmap* Glyph) {
  DrawGlyphOnCanvas(Canvas->GetCanvas(), X, Y, Buffer, BackgroundColor, Enabled, Glyph);
}

bool HasGlyphImage(TBitmap* Bitmap) {
  // Null is tested first, as the other tests read the bitmap. DrawGlyphOnCanvas makes no such test
  // and needs a bitmap that exists.
  return Bitmap != nullptr && !Bitmap->GetEmpty() && Bitmap->GetWidth() > 0 && Bitmap->GetHeight() > 0;
}

// ---------------------------------------------------------------- fills

void FillSolidRect(TuiCanvas* Canvas, const TRect& R, TColor Color) {
  FillRectWithBrush(Canvas->GetDeviceContext(), R, GetCachedSolidBrush(Color));
}

void FillRectWithBrush(HDC DC, const TRect& R, HBRUSH Brush) { ::FillRect(DC, AsRECT(&R), Brush); }

void FillRectAroundRect(TuiCanvas* Canvas, const TRect& R, const TRect& ExcludeRect, HBRUSH Brush) {
  if (IsRectEmptyOrInverted(R) || R == ExcludeRect) return;
  HDC dc = Canvas->GetDeviceContext();
  // Without a hole the whole of R is filled.
  if (IsRectEmptyOrInverted(ExcludeRect)) return FillRectWithBrush(dc, R, Brush);
  const TRect& e = ExcludeRect;
  // Left and right strips take the full height, top and bottom ones only the width of the hole, so
  // none overlap. R {0, 0, 10, 10} around {2, 3, 8, 7} gives areas 20, 18, 20 and 18, which is 100
  // less the hole's 24. The sums need a hole that lies within R.
  FillRectWithBrush(dc, TRect{R.Left, R.Top, e.Left, R.Bottom}, Brush);
  FillRectWithBrush(dc, TRect{e.Left, R.Top, e.Right, e.Top}, Brush);
  FillRectWithBrush(dc, TRect{e.Right, R.Top, R.Right, R.Bottom}, Brush);
  FillRectWithBrush(dc, TRect{e.Left, e.Bottom, e.Right, R.Bottom}, Brush);
}

// ---------------------------------------------------------------- measures

Integer GetButtonVertFrame(TuiCanvas* Canvas, TuiEditButtonStyle ButtonStyle, bool NativeStyle) {
  if (NativeStyle) {
    // The theme is asked about a sample square, and the frame is what its content rectangle leaves
    // above and below: content from 3 to 97 gives 3 + (100 - 97) = 6. No theme or a failed call
    // counts as no frame.
    const TRect outer{0, 0, 100, 100};
    TRect content = outer;
    HTHEME theme = GetThemeForKind(dtkButton);
    if (theme == nullptr || FAILED(GetThemeBackgroundContentRect(theme, nullptr, 1, 1, outer, content))) return 0;
    return content.Top + (outer.Bottom - content.Bottom);
  }
  switch (ButtonStyle) {
    case btsDefault: return 0;
    case bts3D: return 4;
    default: return 2;
  }
}

Integer GetEditBorderWidth(TuiEditBorderStyle EditBorderStyle, const TuiCustomLookAndFeelPainter* SkinPainter) {
  return GetContainerBorderWidth(static_cast<TuiContainerBorderStyle>(EditBorderStyle), SkinPainter);
}

Integer GetNativeHeightCorrection(TuiCustomEditProperties* Properties, bool IsInplace) {
  // The extra pixel is for an in-place editor with at least one button.
  return IsInplace && Properties->GetButtons()->GetCount() > 0 ? 1 : 0;
}

TColor GetSelectionColor(bool Office11) { return Office11 ? Office11Color(21) : clHighlight; }

TColor GetFlatButtonFaceColor(bool Pressed, bool Office11) {
  const TuiButtonState state = Pressed ? uibsPressed : uibsHot;
  if (Office11) return TuiOffice11LookAndFeelPainter::Instance()->GetButtonFaceColor(state);
  return TuiUltraFlatLookAndFeelPainter::Instance()->GetButtonFaceColor(state);
}

const TuiCustomLookAndFeelPainter* GetPainterClassFor(bool NativeStyle, TuiLookAndFeelKind Kind) {
  // NativeStyle is only a request: without usable themes the painter is chosen by Kind.
  if (NativeStyle && AreThemeKindsUsable(0)) return GetNativeLookAndFeelPainter();
  return GetLookAndFeelKindPainter(Kind);
}

// A plain range test also accepts a negative char, which isdigit would need converted to unsigned
// first.
bool IsDecimalDigit(char Ch) { return Ch >= '0' && Ch <= '9'; }

namespace {
struct TFlagPair {
  Integer Canvas;
  Cardinal Layout;
};
// Read in both directions. A flag with no row here is dropped by either conversion.
constexpr TFlagPair FlagPairs[] = {
    {ctfHorzCenter, uitfAlignCenter}, {ctfRight, uitfAlignRight},        {ctfVertCenter, uitfAlignVCenter},
    {ctfBottom, uitfAlignBottom},     {ctfSingleLine, uitfSingleLine},   {ctfWordBreak, uitfWordBreak},
};
}  // namespace

Integer TextLayoutToCanvasFlags(Integer Flags) {
  Integer result = 0;
  // A layout flag must be present with all its bits, so a partial overlap does not count. The way
  // back accepts any shared bit.
  for (const TFlagPair& pair : FlagPairs)
    if ((static_cast<Cardinal>(Flags) & pair.Layout) == pair.Layout) result |= pair.Canvas;
  return result;
}

Integer CanvasToTextLayoutFlags(Integer Flags) {
  Cardinal result = 0;
  for (const TFlagPair& pair : FlagPairs)
    if ((Flags & pair.Canvas) != 0) result |= pair.Layout;
  return static_cast<Integer>(result);
}

void SetCanvasFontFromLogFont(TCanvas* Canvas, const LOGFONTA& LogFont) {
  // The new font handle passes to the canvas font and is not deleted here.
  Canvas->GetFont()->SetHandle(::CreateFontIndirectA(&LogFont));
}

bool GetCanvasLogFont(TCanvas* Canvas, LOGFONTA& LogFont) { return GetFontLogData(Canvas->GetFont()->GetHandle(), LogFont); }

bool IsAccelOf(char Ch, const String& Caption) {
  // Written as i + 1 < size, since size - 1 would wrap round for an empty caption; a trailing '&'
  // is never looked at. In "R&&D &Save" the pair at 1 and 2 is skipped as a literal ampersand, and
  // the '&' at 5 makes 'S' the accelerator.
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[i + 1] == '&') {
      ++i;
      continue;
    }
    // The first single '&' decides, whatever follows later in the caption. AnsiSameText ignores
    // case, so 's' matches "&Save".
    return AnsiSameText(String(1, Caption[i + 1]), String(1, Ch));
  }
  return false;
}

/*
 * Measures, wraps, places and draws text on a device context. DrawTextOnDC runs the whole path: it
 * selects the font, has InitTextParams turn flags and font metrics into layout parameters, splits
 * the text with MakeTextRows, positions the rows with PlaceTextRows, and then either draws them or
 * returns the measured rectangle. Rows hold pointers into the text and do not copy it, so the text
 * must stay unchanged while they are in use. The pattern brushes for very small text are shared by
 * all calls and live as long as the unit's initialization count is above zero.
 */
#include "uiDrawTextUtils.h"

#include <algorithm>
#include <cmath>

#include "GraphicsTypes.h"
#include "platform/rtl/ScopeExit.h"
#include "gxPlatform.h"
#include "uiDrawing.h"
#include "uiWindowUtils.h"

namespace {

const char16_t kEllipsis[] = u"...";
constexpr Integer kEllipsisLength = 3;

// Both character types are 16 bits wide on Windows, so only the pointer type changes.
LPCWSTR wide(const char16_t* Text) { return reinterpret_cast<LPCWSTR>(Text); }

bool isSpace(char16_t C) { return C == u' ' || C == u'\t'; }
bool isLineBreak(char16_t C) { return C == u'\r' || C == u'\n'; }

// Both special colours mean that the colour already set on the DC stays.
bool isColorGiven(TColor Color) { return Color != clNone && Color != clDefault; }

bool isJustified(const TuiTextLayoutParams& Params) {
  return Params.HorzAlignment == uitfJustify || Params.HorzAlignment == uitfDistribute;
}

// ---------------------------------------------------------------- unit state

struct DrawTextUnit {
  Integer InitCount = 0;
  HBITMAP PatternBitmaps[2] = {nullptr, nullptr};
  HBRUSH PatternBrushes[2] = {nullptr, nullptr};  // normal, bold
};
DrawTextUnit gUnit;

// Holds one initialization count for the life of the program. It is declared after gUnit because
// its constructor and destructor work on it.
struct DrawTextUnitLifetime {
  DrawTextUnitLifetime() { InitializeDrawTextUtilsUnit(); }
  ~DrawTextUnitLifetime() { FinalizeDrawTextUtilsUnit(); }
} gLifetime;

// ---------------------------------------------------------------- DC guards

// The clip region as it was, put back when the guard goes.
class ClipGuard {
 public:
  explicit ClipGuard(HDC DC) : FDC(DC), FRegion(CreateRectRgn(0, 0, 0, 0)) {
    // GetClipRgn answers 1 only when the DC has a clip region. With none, the destructor selects
    // nullptr, which removes whatever clipping was added meanwhile.
    FHadClip = FRegion && GetClipRgn(DC, FRegion) == 1;
  }
  ~ClipGuard() {
    SelectClipRgn(FDC, FHadClip ? FRegion : nullptr);
    // SelectClipRgn works with a copy of the region, so the guard still owns its handle and has to
    // delete it.
    if (FRegion) DeleteObject(FRegion);
  }
  ClipGuard(const ClipGuard&) = delete;
  ClipGuard& operator=(const ClipGuard&) = delete;

 private:
  HDC FDC;
  HRGN FRegion;
  bool FHadClip = false;
};

bool isMetafileDC(HDC DC) {
  switch (GetObjectType(DC)) {
    case OBJ_METADC:
    case OBJ_METAFILE:
    case OBJ_ENHMETADC:
    case OBJ_ENHMETAFILE:
      return true;
    default:
      return false;
  }
}

bool isFarEastLocale() { return GetSystemMetrics(SM_DBCSENABLED) != 0; }

bool ansiCodePageIsSingleByte() {
  // Asked once per process, since this is reached for single characters during wrapping.
  static const bool singleByte = [] {
    CPINFO info{};
    return GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
  }();
  return singleByte;
}

// ---------------------------------------------------------------- row splitting

struct RowSplit {
  Integer Length = 0;     // characters kept in the row
  Integer NextStart = 0;  // where the next row begins
  // True when the row ended for lack of width and not at a line break; justification and the
  // skipping of spaces depend on it.
  bool Wrapped = false;
};

Integer nextLineBreak(const char16_t* Text, Integer Pos, Integer Length) {
  while (Pos < Length && !isLineBreak(Text[Pos])) ++Pos;
  return Pos;
}

// Consumes CR [LF] or LF [CR] at Pos; answers whether there was one.
bool consumeLineBreak(const char16_t* Text, Integer& Pos, Integer Length) {
  if (Pos >= Length) return false;
  const char16_t c = Text[Pos];
  if (!isLineBreak(c)) return false;
  ++Pos;
  // Only the opposite character joins the pair: CR LF is one break, while CR CR is two and leaves
  // an empty row between them.
  const char16_t partner = c == u'\r' ? u'\n' : u'\r';
  if (Pos < Length && Text[Pos] == partner) ++Pos;
  return true;
}

Integer textWidth(HDC DC, const char16_t* Text, Integer Length, bool ExpandTabs) {
  return CalcTextExtents(DC, Text, Length, ExpandTabs).cx;
}

RowSplit splitRow(HDC DC, const char16_t* Text, Integer Start, Integer Length, Integer WidthLimit,
                  const TuiTextLayoutParams& Params, bool EllipsisRow) {
  // Justified text wraps even without WrapWords, but OneLine overrides both.
  const bool wrapping = !Params.OneLine && (Params.WrapWords || isJustified(Params));
  const bool breakInside = wrapping && (Params.BreakAnywhere || Params.EditMode);
  RowSplit split;
  Integer pos = Start;
  Integer rowEnd = Start;
  Integer next = Start;
  // Extends the row one segment at a time and measures again from Start on each pass, so the width
  // is that of the whole run and not a sum of pieces. Without wrapping a segment reaches to the
  // next line break.
  for (;;) {
    const Integer segEnd = wrapping && !Params.MeasureRect ? NextBreakOpportunity(Text, pos, Length)
                                                           : nextLineBreak(Text, pos, Length);
    const Integer width = textWidth(DC, Text + Start, segEnd - Start, Params.TabsExpanded);
    if (wrapping && width > WidthLimit) {
      // The new segment does not fit, so the row ends before it. For "hello world" with room for
      // "hello " only, pos is 6 when "world" fails, and the next row starts there. An ellipsis row
      // does not step back like this: it keeps part or all of the segment, and drawing shortens
      // it.
      if (pos != Start && !EllipsisRow) {
        rowEnd = next = pos;
        split.Wrapped = true;
      } else if (breakInside) {
        const Integer before = pos == Start ? 0 : textWidth(DC, Text + Start, pos - Start, Params.TabsExpanded);
        const Integer limit = WidthLimit - before;
        Integer lo = 0;
        Integer hi = segEnd - pos;
        // Finds the largest number of characters that still fits. The midpoint is rounded up,
        // because with hi one above lo a rounded-down one would equal lo and never move. With hi
        // at 5 the first try is 3; if that is too wide, hi becomes 2 and the next try is 1.
        while (lo < hi) {
          const Integer mid = lo + (hi - lo + 1) / 2;
          if (textWidth(DC, Text + pos, mid, Params.TabsExpanded) > limit)
            hi = mid - 1;
          else
            lo = mid;
        }
        // Even a row narrower than one character takes one, or the layout would not advance.
        if (lo == 0) lo = 1;
        rowEnd = next = pos + lo;
        split.Wrapped = true;
      } else {
        // A hard break right after the over-long word ends this row, not
        // one more empty row.
        rowEnd = next = segEnd;
        split.Wrapped = !consumeLineBreak(Text, next, Length);
      }
      break;
    }
    pos = segEnd;
    // next is set to pos and then moved past the break, so the break characters belong to neither
    // row. Two breaks in a row give a row of length 0.
    if (consumeLineBreak(Text, next = pos, Length)) {
      rowEnd = pos;
      split.Wrapped = false;
      break;
    }
    if (pos >= Length) {
      rowEnd = next = pos;
      break;
    }
  }

  // Spaces at a wrap are handled by alignment, since a space left at a row's edge would shift
  // centred or right-aligned text. If "hello" ends at 5 because the following space did not fit, a
  // left-aligned next row starts at 6.
  if (split.Wrapped && next < Length) {
    switch (Params.HorzAlignment) {
      case uitfAlignLeft:
        if (isSpace(Text[next])) ++next;
        break;
      case uitfAlignCenter:
        if (rowEnd > Start && isSpace(Text[rowEnd - 1])) --rowEnd;
        if (next < Length && isSpace(Text[next])) ++next;
        break;
      case uitfAlignRight:
        if (rowEnd > Start && isSpace(Text[rowEnd - 1])) --rowEnd;
        break;
      default:
        break;
    }
    // Applies to every alignment and drops the whole run of spaces, where the cases above drop at
    // most one on each side.
    if (Params.SkipBreakSpaces)
      while (next < Length && isSpace(Text[next])) ++next;
  }
  split.Length = rowEnd - Start;
  split.NextStart = next;
  return split;
}

void measureRow(HDC DC, TuiTextRowInfo& Row, const TuiTextLayoutParams& Params) {
  const TSize size = CalcTextExtents(DC, Row.Text, Row.Length, Params.TabsExpanded);
  Row.Width = size.cx;
  Row.Height = size.cy;
}

// ---------------------------------------------------------------- drawing helpers

void drawRowText(HDC DC, const TuiTextRowInfo& Row, Integer X, Integer Length, const TuiTextLayoutParams& Params) {
  // The row's own X is the tab origin, so tab stops count from the start of the text and not from
  // the DC's origin.
  if (Params.TabsExpanded)
    uiTabbedTextOut(DC, X, Row.Y, Row.Text, Length, 0, nullptr, X);
  else
    uiTextOut(DC, X, Row.Y, Row.Text, Length);
}

void drawEllipsis(HDC DC, Integer X, const TRect& RowRect, const TuiTextLayoutParams& Params, Integer Y) {
  if (X >= RowRect.Right) return;
  const bool fits = X + Params.EllipsisWidth <= RowRect.Right;
  // Clipped to the row only when the dots would run past its right edge and clipping is not turned
  // off.
  const UINT options = Params.Unclipped || fits ? 0 : ETO_CLIPPED;
  uiExtTextOut(DC, X, Y, options, &RowRect, kEllipsis, kEllipsisLength);
}

// Character offsets (0-based, exclusive end) of the selection inside the row.
bool selectionInRow(const TuiTextRowInfo& Row, Integer Length, Integer SelStart, Integer SelLength, Integer& From,
                    Integer& To) {
  if (SelLength <= 0 || Length <= 0) return false;
  // Overlap of two ranges, made relative to the row. A row starting at 10 with 8 characters and a
  // selection of 10 from 14 give From 4 and To 8. Without overlap From is not below To and the
  // answer is false.
  From = std::max(SelStart, Row.StartIndex) - Row.StartIndex;
  To = std::min(SelStart + SelLength, Row.StartIndex + Length) - Row.StartIndex;
  return From < To;
}

bool rowNeedsCharsetHandling(Byte Charset, const TuiTextRowInfo& Row) {
  // Only the row's first character decides for the whole row, and one below 0x80 settles it
  // without a conversion.
  if (Row.Length == 0 || Row.Text[0] < 0x80) return false;
  String first;
  WideToMultiByteString(WideString(Row.Text, 1), CharsetToCodePage(Charset), -1, first);
  return NeedsCharsetTextHandling(Charset, first);
}

}  // namespace

// ---------------------------------------------------------------- rows

TuiTextRowInfo* GetTextRow(TuiTextRows& Rows, Integer Index) {
  // The first uiInlineTextRowCount rows lie in the structure itself and later ones in DynamicRows,
  // so rows must be reached through here and not by indexing either store. An index out of range
  // gives nullptr.
  if (Index < 0 || Index >= Rows.Count) return nullptr;
  if (Index < uiInlineTextRowCount) return &Rows.Rows[Index];
  const size_t dynamicIndex = static_cast<size_t>(Index - uiInlineTextRowCount);
  return dynamicIndex < Rows.DynamicRows.size() ? &Rows.DynamicRows[dynamicIndex] : nullptr;
}

const TuiTextRowInfo* GetTextRow(const TuiTextRows& Rows, Integer Index) {
  // The cast only reuses the lookup above, which changes nothing; the result is const again.
  return GetTextRow(const_cast<TuiTextRows&>(Rows), Index);
}

void SetTextRowCount(TuiTextRows& Rows, Integer Count) {
  Rows.Count = std::max<Integer>(Count, 0);
  // Grows to four rows more than needed, so not each added row resizes. One row past the inline
  // ones makes 5 dynamic rows, and the next resize comes when a sixth is needed.
  if (Rows.Count > uiInlineTextRowCount &&
      Rows.DynamicRows.size() < static_cast<size_t>(Rows.Count - uiInlineTextRowCount))
    Rows.DynamicRows.resize(static_cast<size_t>(Rows.Count - (uiInlineTextRowCount - 4)));
  // Only the last row is reset, which suits a caller that raises the count one by one and fills
  // each row in turn.
  if (TuiTextRowInfo* row = GetTextRow(Rows, Rows.Count - 1)) *row = TuiTextRowInfo{};
}

void ClearTextRows(TuiTextRows& Rows) {
  Rows.Count = 0;
  // The swap gives the memory back, which clear() need not do. Rows.Text is left alone on purpose:
  // MakeTextRows calls this while its Text may point into that string.
  TuiDynamicTextRows().swap(Rows.DynamicRows);
}

Integer GetLongestRowWidth(const TuiTextRows& Rows, Integer RowCount) {
  Integer longest = 0;
  const Integer n = std::min(RowCount, Rows.Count);
  for (Integer i = 0; i < n; ++i) longest = std::max(longest, GetTextRow(Rows, i)->Width);
  return longest;
}

// ---------------------------------------------------------------- characters

bool IsNoLineStartChar(char16_t C) {
  // Both ends are inclusive, and a single character has them equal. The search is linear, so the
  // table needs no particular order.
  struct Range {
    char16_t First, Last;
  };
  static constexpr Range ranges[] = {
      {u'!', u'!'},       {u'%', u'%'},       {u')', u')'},       {u',', u','},       {u'.', u'.'},
      {u':', u';'},       {u'>', u'?'},       {u']', u']'},       {u'}', u'}'},       {0x00A8, 0x00A8},
      {0x00B0, 0x00B0},   {0x00B7, 0x00B7},   {0x02C7, 0x02C7},   {0x02C9, 0x02C9},   {0x2013, 0x2016},
      {0x2018, 0x2019},   {0x201D, 0x201D},   {0x2022, 0x2022},   {0x2025, 0x2027},   {0x2032, 0x2033},
      {0x2103, 0x2103},   {0x2236, 0x2236},   {0x2574, 0x2574},   {0x3001, 0x3003},   {0x3005, 0x3005},
      {0x3009, 0x3009},   {0x300B, 0x300B},   {0x300D, 0x300D},   {0x300F, 0x300F},   {0x3011, 0x3011},
      {0x3015, 0x3015},   {0x3017, 0x3017},   {0x301E, 0x301E},   {0x309B, 0x309C},   {0xFE30, 0xFE31},
      {0xFE33, 0xFE34},   {0xFE36, 0xFE36},   {0xFE38, 0xFE38},   {0xFE3A, 0xFE3A},   {0xFE3C, 0xFE3C},
      {0xFE3E, 0xFE3E},   {0xFE40, 0xFE40},   {0xFE42, 0xFE42},   {0xFE44, 0xFE44},   {0xFE4F, 0xFE52},
      {0xFE54, 0xFE57},   {0xFE5A, 0xFE5A},   {0xFE5C, 0xFE5C},   {0xFE5E, 0xFE5E},   {0xFF01, 0xFF02},
      {0xFF05, 0xFF05},   {0xFF07, 0xFF07},   {0xFF09, 0xFF09},   {0xFF0C, 0xFF0E},   {0xFF1A, 0xFF1B},
      {0xFF1E, 0xFF1F},   {0xFF3D, 0xFF3D},   {0xFF5C, 0xFF5E},   {0xFF61, 0xFF61},   {0xFF63, 0xFF64},
      {0xFF9E, 0xFF9F},   {0xFFE0, 0xFFFF},
  };
  for (const Range& r : ranges)
    if (C >= r.First && C <= r.Last) return true;
  return false;
}

bool IsWideBreakUnit(char16_t C) {
  if (C < 0x80) return false;
  if ((C >= 0x4E00 && C <= 0x9FFF) || (C >= 0x3040 && C <= 0x309F) || (C >= 0x30A0 && C <= 0x30FF) ||
      (C >= 0xAC00 && C <= 0xD7A3))
    return true;
  // Outside the fixed ranges the system's ANSI code page decides: a character counts when it takes
  // more than one byte there, so the answer can differ between machines.
  if (ansiCodePageIsSingleByte()) return false;
  char buffer[8];
  const wchar_t w = static_cast<wchar_t>(C);
  return WideCharToMultiByte(CP_ACP, 0, &w, 1, buffer, sizeof buffer, nullptr, nullptr) > 1;
}

// Returns the end of the segment that begins at Pos. In "ab cd" the results from 0, 2 and 3 are 2,
// 3 and 5: a word stops before the space, and the space is a segment of its own. The result equals
// Pos only at a line break or at the end, both of which splitRow handles itself.
Integer NextBreakOpportunity(const char16_t* Text, Integer Pos, Integer Length) {
  for (Integer i = Pos; i < Length; ++i) {
    const char16_t c = Text[i];
    if (isSpace(c)) return i == Pos ? i + 1 : i;
    if (isLineBreak(c)) return i;
    if (IsWideBreakUnit(c)) {
      if (i != Pos) return i;
      // A wide character can stand alone, but it takes along a following one that must not begin a
      // row.
      return i + 1 < Length && IsNoLineStartChar(Text[i + 1]) ? i + 2 : i + 1;
    }
  }
  return Length;
}

// ---------------------------------------------------------------- system text calls

Integer uiDrawText(HDC DC, const char16_t* Text, Integer Length, TRect& R, UINT Format) {
  return DrawTextW(DC, wide(Text), Length, AsRECT(&R), Format);
}

TSize uiGetTextExtentPoint32(HDC DC, const char16_t* Text, Integer Length) {
  SIZE size{};
  // A failed call measures as zero, and a negative length counts as an empty text.
  if (!GetTextExtentPoint32W(DC, wide(Text), std::max<Integer>(Length, 0), &size)) return TSize{};
  return TSize{size.cx, size.cy};
}

bool uiGetTextExtentExPoint(HDC DC, const char16_t* Text, Integer Length, Integer MaxExtent, Integer* Fit,
                            Integer* Widths, TSize& Size) {
  SIZE size{};
  INT fit = 0;
  const bool ok = GetTextExtentExPointW(DC, wide(Text), std::max<Integer>(Length, 0), MaxExtent,
                                        Fit ? &fit : nullptr, reinterpret_cast<INT*>(Widths), &size) != FALSE;
  // On failure both results are zeroed, so a caller that ignores the return value, as the drawing
  // code does, still reads defined numbers.
  Size = ok ? TSize{size.cx, size.cy} : TSize{};
  if (Fit) *Fit = ok ? fit : 0;
  return ok;
}

DWORD uiGetTabbedTextExtent(HDC DC, const char16_t* Text, Integer Length, Integer TabCount, const INT* TabStops) {
  return GetTabbedTextExtentW(DC, wide(Text), Length, TabCount, TabStops);
}

LONG uiTabbedTextOut(HDC DC, Integer X, Integer Y, const char16_t* Text, Integer Length, Integer TabCount,
                     const INT* TabStops, Integer TabOrigin) {
  // Text beyond uiMaxTabbedTextLength is not drawn.
  return TabbedTextOutW(DC, X, Y, wide(Text), std::min(Length, uiMaxTabbedTextLength), TabCount, TabStops,
                        TabOrigin);
}

bool uiTextOut(HDC DC, Integer X, Integer Y, const char16_t* Text, Integer Length) {
  return TextOutW(DC, X, Y, wide(Text), Length) != FALSE;
}

bool uiExtTextOut(HDC DC, Integer X, Integer Y, UINT Options, const TRect* R, const char16_t* Text, Integer Length,
                  const INT* Dx) {
  return ExtTextOutW(DC, X, Y, Options, AsRECT(R), wide(Text), static_cast<UINT>(std::max<Integer>(Length, 0)),
                     Dx) != FALSE;
}

// ---------------------------------------------------------------- measuring

TSize CalcTextExtents(HDC DC, const char16_t* Text, Integer Length, bool ExpandTabs) {
  // Tabs need the tab-aware calls below; plain text takes the direct route.
  if (!ExpandTabs) return uiGetTextExtentPoint32(DC, Text, Length);
  constexpr UINT measureFormat = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE;
  auto drawTextSize = [&](Integer n) {
    TRect r;
    const Integer height = uiDrawText(DC, Text, n, r, measureFormat);
    return TSize{r.Width(), height};
  };
  // Runs at or over the limit of the tabbed call are measured with DrawText. If that gives no
  // width for an over-long run, only the first uiMaxTabbedTextLength characters are measured, the
  // part that uiTabbedTextOut would draw.
  if (Length > uiMaxTabbedTextLength - 1) {
    TSize size = drawTextSize(Length);
    if (Length > uiMaxTabbedTextLength && size.cx == 0) size = drawTextSize(uiMaxTabbedTextLength);
    return size;
  }
  const DWORD extent = uiGetTabbedTextExtent(DC, Text, Length, 0, nullptr);
  TSize size{static_cast<Integer>(LOWORD(extent)), static_cast<Integer>(HIWORD(extent))};
  // The low word wraps for very wide runs.
  const Integer wWidth = uiGetTextExtentPoint32(DC, u"W", 1).cx;
  // A rough upper estimate with the width of W, so ordinary runs avoid the second measurement: 100
  // characters at 70 units make 7000 and stop here, while 1000 make 70000 and are measured again.
  if (static_cast<Int64>(Length) * wWidth > 0xFFFF) {
    const Integer measured = drawTextSize(Length).cx;
    if (measured > 0xFFFF) size.cx += (measured / 0xFFFF) * 0xFFFF;
  }
  return size;
}

// ---------------------------------------------------------------- parameters

void InitTextParams(HDC DC, Cardinal Flags, TuiTextLayoutParams& Params, double LineSpacing) {
  // Starts from defaults, so nothing from an earlier use of the structure survives. The font must
  // already be selected into the DC, because all the metrics come from it.
  Params = TuiTextLayoutParams{};
  TEXTMETRICW metrics{};
  if (!GetTextMetricsW(DC, &metrics)) {
    // The ANSI metrics are the fallback, and only the fields read below are copied. If this fails
    // too, the metrics stay zero.
    TEXTMETRICA ansi{};
    if (GetTextMetricsA(DC, &ansi)) {
      metrics.tmHeight = ansi.tmHeight;
      metrics.tmExternalLeading = ansi.tmExternalLeading;
      metrics.tmWeight = ansi.tmWeight;
      metrics.tmBreakChar = static_cast<unsigned char>(ansi.tmBreakChar);
      metrics.tmMaxCharWidth = ansi.tmMaxCharWidth;
      metrics.tmCharSet = ansi.tmCharSet;
    }
  }
  Params.UseLeading = (Flags & uitfExternalLeading) != 0;
  Params.LineHeight = metrics.tmHeight;
  Params.ExtraLeading = Params.UseLeading ? metrics.tmExternalLeading : 0;
  // nearbyint rounds to the nearest integer, halves to even in the default rounding mode: a height
  // of 15 with spacing 1.5 gives 22.5 and a step of 22.
  Params.RowStep = static_cast<Integer>(std::nearbyint((Params.LineHeight + Params.ExtraLeading) * LineSpacing));
  Params.IsBold = metrics.tmWeight >= FW_BOLD;
  Params.BreakCharacter = static_cast<Word>(metrics.tmBreakChar);
  Params.HorzAlignment = static_cast<Byte>(Flags & uitfHorzAlignmentMask);
  // Shifted down to 0 to 3, the values PlaceTextRows switches on. The horizontal alignment stays
  // unshifted so that it compares directly with the uitf constants.
  Params.VertAlignment = static_cast<Byte>((Flags & uitfVertAlignmentMask) >> 4);
  Params.WrapWords = (Flags & uitfWordBreak) != 0;
  Params.OneLine = (Flags & uitfSingleLine) != 0;
  Params.TabsExpanded = (Flags & uitfExpandTabs) != 0;
  Params.UseEndEllipsis = (Flags & uitfEndEllipsis) != 0;
  Params.EditMode = (Flags & uitfEditControl) != 0;
  Params.SkipBreakSpaces = (Flags & uitfSkipSpaces) != 0;
  Params.Unclipped = (Flags & uitfNoClip) != 0;
  Params.Indented = (Flags & uitfAutoIndents) != 0;
  Params.KeepLeftEdge = (Flags & uitfKeepLeft) != 0;
  Params.KeepTopEdge = (Flags & uitfKeepTop) != 0;
  // On a system with double-byte support, breaking inside a word is allowed even without the flag.
  Params.BreakAnywhere = (Flags & uitfCharBreak) != 0 || isFarEastLocale();
  Params.CountRows = (Flags & uitfCalcRowCount) != 0;
  Params.MeasureRect = (Flags & uitfCalcRect) != 0;
  Params.StripAccelerators = (Flags & uitfHidePrefix) != 0;
  Params.WidestCharWidth = metrics.tmMaxCharWidth;
  Params.Charset = metrics.tmCharSet;
  Params.EllipsisWidth = Params.UseEndEllipsis ? uiGetTextExtentPoint32(DC, kEllipsis, kEllipsisLength).cx : 0;

  // One device pixel, and six, in logical units.
  POINT pixel[2] = {{0, 0}, {1, 6}};
  Integer sixPixels = 6;
  // Converting two points and subtracting cancels any shifted origin. PixelSize is kept at 1 or
  // more, so insets and strips built from it do not vanish when a logical unit is larger than a
  // pixel.
  if (DPtoLP(DC, pixel, 2)) {
    Params.PixelSize = std::max<Integer>(std::abs(pixel[1].x - pixel[0].x), 1);
    sixPixels = std::abs(pixel[1].y - pixel[0].y);
  }
  // Text lower than six device pixels is drawn as a pattern strip if the flag allows it. With one
  // unit per pixel a line height of 5 qualifies and 6 does not.
  Params.AsPattern = (Flags & uitfPatterned) != 0 && Params.LineHeight < sixPixels;
}

void InitTextParamsForCanvas(TuiCanvas* Canvas, Cardinal Flags, TuiTextLayoutParams& Params, double LineSpacing) {
  InitTextParams(Canvas->GetDeviceContext(), Flags, Params, LineSpacing);
}

TRect PrepareTextRect(const TRect& R, const TuiTextLayoutParams& Params, Integer LeftIndent, Integer RightIndent) {
  TRect result = R;
  // The automatic inset applies to all four sides, the given indents only to left and right. With
  // PixelSize 1 and LeftIndent 3, Left moves by 5 and Top by 2.
  if (Params.Indented) {
    const Integer d = 2 * Params.PixelSize;
    result = TRect{result.Left + d, result.Top + d, result.Right - d, result.Bottom - d};
  }
  result.Left += LeftIndent * Params.PixelSize;
  result.Right -= RightIndent * Params.PixelSize;
  return result;
}

// Exact reverse of PrepareTextRect when given the same parameters and indents, so the two have to
// be changed together.
TRect UnprepareTextRect(const TRect& R, const TuiTextLayoutParams& Params, Integer LeftIndent,
                        Integer RightIndent) {
  TRect result = R;
  result.Left -= LeftIndent * Params.PixelSize;
  result.Right += RightIndent * Params.PixelSize;
  if (Params.Indented) {
    const Integer d = 2 * Params.PixelSize;
    result = TRect{result.Left - d, result.Top - d, result.Right + d, result.Bottom + d};
  }
  return result;
}

// ---------------------------------------------------------------- layout

bool MakeTextRows(HDC DC, const char16_t* Text, Integer Length, Integer MaxRows, Integer& RowCount,
                  TuiTextRows& Rows, const TuiTextLayoutParams& Params, const TRect& R) {
  // Text may point into Rows.Text, which this call does not touch.
  ClearTextRows(Rows);
  RowCount = 0;
  if (Text == nullptr || Length <= 0) return true;

  // The whole text becomes one row, line breaks included, with no splitting.
  if (Params.MeasureRect && Params.OneLine) {
    SetTextRowCount(Rows, 1);
    TuiTextRowInfo& row = *GetTextRow(Rows, 0);
    row.Text = Text;
    row.Length = Length;
    measureRow(DC, row, Params);
    RowCount = 1;
    return true;
  }

  const Integer width = R.Width();
  const Integer height = R.Height();
  // The height ends the layout only for top-aligned text. Centred, bottom-aligned and distributed
  // rows are placed by their number, so they are all laid out unless MaxRows stops them.
  const bool topMeasured = Params.VertAlignment == 0 && !Params.MeasureRect;
  const bool ellipsisAllowed =
      Params.UseEndEllipsis && !Params.Unclipped && !Params.MeasureRect && !isJustified(Params);
  Integer totalHeight = 0;
  Integer pos = 0;
  while (pos < Length) {
    ++RowCount;
    totalHeight += Params.RowStep;
    const bool maxReached = MaxRows > 0 && RowCount >= MaxRows;
    bool last;
    if (Params.OneLine)
      last = true;
    else if (topMeasured)
      last = (!Params.EditMode || Params.Unclipped) ? totalHeight > height : totalHeight + Params.RowStep > height;
    else
      last = false;
    // A row count limit cuts the text as much as the height does.
    last = last || maxReached;

    // Only the last row may end in an ellipsis, so splitRow lets it run over the width instead of
    // wrapping it.
    const RowSplit split = splitRow(DC, Text, pos, Length, width, Params, last && ellipsisAllowed);
    SetTextRowCount(Rows, RowCount);
    TuiTextRowInfo& row = *GetTextRow(Rows, RowCount - 1);
    row.Text = Text + pos;
    row.Length = split.Length;
    row.StartIndex = pos;
    // Distributed text stretches each row, justified text only rows that wrapped, so a paragraph's
    // last line keeps its natural spacing. Trailing spaces go first, or part of the stretch would
    // be spent on them at the right edge.
    if (Params.HorzAlignment == uitfDistribute || (Params.HorzAlignment == uitfJustify && split.Wrapped)) {
      while (row.Length > 0 && isSpace(row.Text[row.Length - 1])) --row.Length;
      row.SpaceCount = static_cast<Integer>(std::count_if(row.Text, row.Text + row.Length, isSpace));
    }
    measureRow(DC, row, Params);
    // The split always moves on; this guards the loop against a stuck position.
    pos = std::max(split.NextStart, pos + 1);
    if (last) break;
  }

  if (Params.MeasureRect) return true;
  // A single line is cut when it is too wide, several rows when text remains after the last one.
  // DrawTextOnDC turns this answer into a forced ellipsis.
  const bool cut = Params.OneLine ? GetTextRow(Rows, 0)->Width > width : pos < Length;
  return !cut;
}

bool MakeTextRowsForDC(HDC DC, const String& Text, Integer Length, Integer MaxRows, Integer& RowCount,
                       TuiTextRows& Rows, const TuiTextLayoutParams& Params, const TRect& R) {
  // The converted text is stored in Rows because the rows point into it; replacing Rows.Text
  // invalidates them.
  MultiByteToWideString(Text, CharsetToCodePage(Params.Charset), Length, Rows.Text);
  return MakeTextRows(DC, Rows.Text.data(), static_cast<Integer>(Rows.Text.size()), MaxRows, RowCount, Rows,
                      Params, R);
}

bool MakeTextRowsForCanvas(TuiCanvas* Canvas, const String& Text, Integer Length, Integer MaxRows,
                           Integer& RowCount, TuiTextRows& Rows, const TuiTextLayoutParams& Params,
                           const TRect& R) {
  return MakeTextRowsForDC(Canvas->GetDeviceContext(), Text, Length, MaxRows, RowCount, Rows, Params, R);
}

void PlaceTextRows(HDC, const TRect& R, TuiTextLayoutParams& Params, Integer RowCount, TuiTextRows& Rows) {
  const Integer n = std::min(RowCount, Rows.Count);
  if (n <= 0) return;
  Integer remainder = 0;
  // Spreads the rows so that the last one ends at the bottom edge, but only if that widens the
  // gaps. Height 102, line height 16 and 4 rows leave 86 for 3 gaps: a step of 28 and a remainder
  // of 2. The tops become 0, 29, 58 and 86, and 86 + 16 is 102.
  if (Params.VertAlignment == 3 && n > 1) {
    const Integer freeHeight = R.Height() - Params.LineHeight;
    if (Params.LineHeight < static_cast<double>(freeHeight) / (n - 1)) {
      // Written back to the caller's parameters, because drawing uses RowStep for the height of
      // each row's rectangle.
      Params.RowStep = freeHeight / (n - 1);
      remainder = freeHeight - Params.RowStep * (n - 1);
    }
  }
  Integer top;
  switch (Params.VertAlignment) {
    case 1:
      top = R.Top + (R.Height() - n * Params.RowStep) / 2;
      break;
    case 2:
      // The leading below the last row is pushed past the edge. With a line height of 16, leading
      // 2 and a step of 18, two rows start at Bottom - 34, and the second ends exactly at Bottom.
      top = R.Bottom - n * Params.RowStep + Params.ExtraLeading;
      break;
    default:
      top = R.Top;
      break;
  }
  // Centred or bottom-aligned text higher than the rectangle would begin above it; this keeps the
  // start visible and lets the end run over.
  if (Params.KeepTopEdge) top = std::max(top, R.Top);
  for (Integer i = 0; i < n; ++i) {
    TuiTextRowInfo& row = *GetTextRow(Rows, i);
    switch (Params.HorzAlignment) {
      case uitfAlignCenter:
        row.X = R.Left + (R.Width() - row.Width) / 2;
        break;
      case uitfAlignRight:
        row.X = R.Right - row.Width;
        break;
      default:
        row.X = R.Left;
        break;
    }
    // The same for width: an over-wide centred or right-aligned row keeps its beginning in view.
    if (Params.KeepLeftEdge) row.X = std::max(row.X, R.Left);
    row.Y = top;
    top += Params.RowStep;
    // Hands out the division remainder one unit at a time to the first gaps.
    if (remainder > 0) {
      ++top;
      --remainder;
    }
  }
}

// ---------------------------------------------------------------- drawing

void DrawTextRowsHighlighted(HDC DC, const TRect& R, const TuiTextLayoutParams& Params, bool ForceEllipsis,
                             TColor HighlightTextColor, TColor HighlightBkColor, Integer SelLength,
                             Integer SelStart, Integer RowCount, TuiTextRows& Rows) {
  const Integer n = std::min(RowCount, Rows.Count);
  const int oldBkMode = SetBkMode(DC, TRANSPARENT);
  HBRUSH highlightBrush =
      SelLength > 0 && isColorGiven(HighlightBkColor) ? CreateSolidBrush(ColorToRGB(HighlightBkColor)) : nullptr;
  // A metafile gets every row, whatever the current visibility, and no selection highlight.
  const bool metafile = isMetafileDC(DC);

  for (Integer i = 0; i < n; ++i) {
    const TuiTextRowInfo& row = *GetTextRow(Rows, i);
    const bool lastRow = i == n - 1;
    const TRect rowRect{R.Left, row.Y, R.Right, row.Y + Params.RowStep};
    if (row.Length <= 0) {
      // An empty row has nothing to shorten, but it still has to show that text follows.
      if (lastRow && ForceEllipsis && Params.UseEndEllipsis) drawEllipsis(DC, R.Left, rowRect, Params, row.Y);
      continue;
    }
    if (!metafile && !RectVisible(DC, AsRECT(&rowRect))) continue;

    if (Params.AsPattern) {
      // The strip leaves one pixel free above and below so that neighbouring rows stay apart, and
      // it is never thinner than one pixel.
      TRect strip{row.X, rowRect.Top + Params.PixelSize, std::min(row.X + row.Width, R.Right),
                  rowRect.Bottom - Params.PixelSize};
      if (strip.Height() < Params.PixelSize) strip.Bottom = strip.Top + Params.PixelSize;
      if (HBRUSH brush = GetTextPatternBrush(Params.IsBold)) {
        // The pattern brushes are monochrome and take the DC's text and background colours when
        // filling, so the background is set just for this call.
        const COLORREF oldBk = SetBkColor(DC, ColorToRGB(clWindow));
        FillRect(DC, AsRECT(&strip), brush);
        SetBkColor(DC, oldBk);
      }
      continue;
    }

    const bool ellipsisRow = Params.UseEndEllipsis && lastRow && (ForceEllipsis || row.Width > R.Width());
    const bool justify = isJustified(Params) && !ellipsisRow;
    const Integer justifyExtra = R.Width() - row.Width;
    // Spreads the missing width over the row's spaces. It has to come after the early exits above,
    // since the reset at the end of the loop body would be skipped by them and the stretch would
    // reach the next row.
    if (justify && justifyExtra > 0 && row.SpaceCount > 0) SetTextJustification(DC, justifyExtra, row.SpaceCount);

    // Lives until the end of this pass, so both the clipping below and the excluded highlight area
    // are undone before the next row.
    ClipGuard clip(DC);
    if (!Params.Unclipped &&
        (row.Width > R.Width() || row.X < R.Left || row.Y < R.Top || row.Y + Params.LineHeight > R.Bottom))
      IntersectClipRect(DC, R.Left, R.Top, R.Right, R.Bottom);

    Integer length = row.Length;
    Integer width = row.Width;
    Integer x = row.X;
    if (ellipsisRow) {
      // Reserves room for the dots first, then asks how many characters fit in the rest. In a very
      // narrow rectangle the limit is 0.
      const Integer limit = std::max<Integer>(R.Width() - Params.EllipsisWidth, 0);
      Integer fit = 0;
      TSize size;
      uiGetTextExtentExPoint(DC, row.Text, row.Length, limit, &fit, nullptr, size);
      // Left-aligned text shows at least its first character, even when only the dots would fit.
      if (fit == 0 && Params.HorzAlignment == uitfAlignLeft) fit = 1;
      length = std::min(fit, row.Length);
      width = CalcTextExtents(DC, row.Text, length, Params.TabsExpanded).cx;
      // The shortened row and its ellipsis are placed as one.
      const Integer total = width + Params.EllipsisWidth;
      if (Params.HorzAlignment == uitfAlignCenter)
        x = R.Left + (R.Width() - total) / 2;
      else if (Params.HorzAlignment == uitfAlignRight)
        x = R.Right - total;
      if (Params.KeepLeftEdge) x = std::max(x, R.Left);
    }

    bool ellipsisDrawn = false;
    Integer selFrom = 0;
    Integer selTo = 0;
    // length is already shortened for an ellipsis row, so a selection that lies wholly in the
    // hidden part is not drawn.
    if (!metafile && selectionInRow(row, length, SelStart, SelLength, selFrom, selTo)) {
      std::vector<Integer> widths(static_cast<size_t>(length), 0);
      TSize size;
      // With no fit pointer the maximum extent of 0 is ignored, and all widths are filled in.
      uiGetTextExtentExPoint(DC, row.Text, length, 0, nullptr, widths.data(), size);
      // Each entry is the width up to and including its character, so the left edge comes from the
      // entry before. At 8 units per character, a selection from 2 to 5 spans widths[1] = 16 to
      // widths[4] = 40.
      const Integer from = selFrom > 0 ? widths[selFrom - 1] : 0;
      const Integer to = widths[selTo - 1];
      TRect highlight{x + from, rowRect.Top, x + to, rowRect.Bottom};
      // Mirrors the highlight within the row for such text: in a row 80 wide, 16 to 40 becomes 40
      // to 64.
      if (rowNeedsCharsetHandling(Params.Charset, row)) highlight = TRect{x + width - to, rowRect.Top,
                                                                          x + width - from, rowRect.Bottom};
      {
        ClipGuard inner(DC);
        // The whole row is drawn clipped to the highlight, not just the selected characters, so
        // the glyphs land exactly where the normal pass puts them.
        IntersectClipRect(DC, highlight.Left, highlight.Top, highlight.Right, highlight.Bottom);
        if (highlightBrush) FillRect(DC, AsRECT(&highlight), highlightBrush);
        const COLORREF oldText = GetTextColor(DC);
        if (isColorGiven(HighlightTextColor)) SetTextColor(DC, ColorToRGB(HighlightTextColor));
        drawRowText(DC, row, x, length, Params);
        SetTextColor(DC, oldText);
      }
      // When the selection reaches the end of the visible text, the dots take the highlight text
      // colour, and the flag keeps the normal pass from drawing them again.
      if (ellipsisRow && selTo == length) {
        const COLORREF oldText = GetTextColor(DC);
        if (isColorGiven(HighlightTextColor)) SetTextColor(DC, ColorToRGB(HighlightTextColor));
        drawEllipsis(DC, x + width, rowRect, Params, row.Y);
        SetTextColor(DC, oldText);
        ellipsisDrawn = true;
      }
      // Keeps the normal pass below from painting over the highlighted part.
      ExcludeClipRect(DC, highlight.Left, highlight.Top, highlight.Right, highlight.Bottom);
    }

    drawRowText(DC, row, x, length, Params);
    if (ellipsisRow && !ellipsisDrawn) drawEllipsis(DC, x + width, rowRect, Params, row.Y);
    // The setting stays on the DC until changed and would otherwise stretch later text and its
    // measurements.
    if (justify) SetTextJustification(DC, 0, 0);
  }

  if (highlightBrush) DeleteObject(highlightBrush);
  SetBkMode(DC, oldBkMode);
}

// ---------------------------------------------------------------- the pipeline

Integer DrawTextOnDC(HDC DC, const WideString& Text, TRect& R, double LineSpacing, TColor TextColor,
                     Integer RightIndent, Integer LeftIndent, Integer MaxRows, TColor HighlightTextColor,
                     TColor HighlightBkColor, TFont* Font, Integer SelLength, Integer SelStart, Cardinal Flags) {
  if (Text.empty()) return 0;

  const HGDIOBJ savedFont = GetCurrentObject(DC, OBJ_FONT);
  const COLORREF savedTextColor = GetTextColor(DC);
  // Copies the saved values and runs on every return below, so the caller's DC gets its font and
  // text colour back.
  TScopeExit restoreDC([=] {
    SelectObject(DC, savedFont);
    SetTextColor(DC, savedTextColor);
  });

  if (Font) {
    SelectObject(DC, Font->GetHandle());
    SetTextColor(DC, ColorToRGB(Font->GetColor()));
  }
  // Comes after the font, so a given TextColor wins over the font's own colour.
  if (isColorGiven(TextColor)) SetTextColor(DC, ColorToRGB(TextColor));

  TuiTextLayoutParams params;
  // Must follow the font selection, because it reads the metrics of the font now in the DC.
  InitTextParams(DC, Flags, params, LineSpacing);
  TRect textRect = PrepareTextRect(R, params, LeftIndent, RightIndent);
  // Measuring needs only a positive width, since the height is its result; drawing needs both. R
  // stays unchanged on this return.
  if (params.MeasureRect ? textRect.Width() <= 0 : (textRect.Width() < 1 || textRect.Height() < 1)) return 0;

  TuiTextRows rows;
  TScopeExit clearRows([&rows] { ClearTextRows(rows); });
  // The rows will point into this string. Selection positions count in it, thus after accelerator
  // marks have been removed.
  rows.Text = params.StripAccelerators ? RemoveAccelChars(Text, false) : Text;
  if (rows.Text.empty()) return 0;
  const Integer length = static_cast<Integer>(rows.Text.size());

  Integer count = 0;
  const bool fits = MakeTextRows(DC, rows.Text.data(), length, MaxRows, count, rows, params, textRect);
  Integer height = 0;
  if (count > 0) {
    if (params.MeasureRect) {
      if (MaxRows > 0) count = std::min(count, MaxRows);
      // Narrows the rectangle to the longest row, then lays the text out again in it, so that
      // placement and the final row count belong to the width returned in R.
      textRect.Right = textRect.Left + GetLongestRowWidth(rows, count);
      if (!params.OneLine) {
        MakeTextRows(DC, rows.Text.data(), length, MaxRows, count, rows, params, textRect);
        if (MaxRows > 0) count = std::min(count, MaxRows);
      }
      PlaceTextRows(DC, textRect, params, count, rows);
      // Ends at the last row's line height, without the leading or extra spacing below it. The
      // indents are then added back, so R is again in the caller's terms.
      if (count > 0) textRect.Bottom = GetTextRow(rows, count - 1)->Y + params.LineHeight;
      R = UnprepareTextRect(textRect, params, LeftIndent, RightIndent);
    } else {
      PlaceTextRows(DC, textRect, params, count, rows);
      // A start outside the text drops the selection, and a length running past the end is cut: 9
      // characters from 7 in a text of 10 become 3.
      if (SelStart < 0 || SelStart >= length) SelLength = 0;
      if (SelLength > length - SelStart) SelLength = length - SelStart;
      DrawTextRowsHighlighted(DC, textRect, params, !fits, HighlightTextColor, HighlightBkColor, SelLength,
                              SelStart, count, rows);
    }
    if (count > 0) height = GetTextRow(rows, count - 1)->Y + params.LineHeight - textRect.Top;
  }
  // The result is the row count if asked for, otherwise the text height from the top of the inner
  // rectangle, with the count standing in for a height of 0.
  if (params.CountRows) return count;
  return height != 0 ? height : count;
}

Integer DrawCanvasText(TuiCanvas* Canvas, const String& Text, TRect& R, double LineSpacing, TColor TextColor,
                       Integer RightIndent, Integer LeftIndent, Integer MaxRows, TFont* Font, Cardinal Flags) {
  if (Text.empty()) return 0;
  HDC dc = Canvas->GetDeviceContext();
  // The bytes are converted with the given font's charset, or with that of the font already in the
  // DC when none is given.
  const Byte charset = Font ? static_cast<Byte>(Font->GetCharset()) : static_cast<Byte>(GetTextCharset(dc));
  const WideString wideText = AnsiToWideString(Text, CharsetToCodePage(charset));
  return DrawTextOnDC(dc, wideText, R, LineSpacing, TextColor, RightIndent, LeftIndent, MaxRows, clDefault,
                      clDefault, Font, 0, 0, Flags);
}

// ---------------------------------------------------------------- unit start and end

void InitializeDrawTextUtilsUnit() {
  // Only the first call creates the brushes; each call needs a matching FinalizeDrawTextUtilsUnit.
  if (gUnit.InitCount++ > 0) return;
  static const WORD checkerboard[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
  static const WORD solid[8] = {};
  const WORD* patterns[2] = {checkerboard, solid};
  for (int i = 0; i < 2; ++i) {
    gUnit.PatternBitmaps[i] = CreateBitmap(8, 8, 1, 1, patterns[i]);
    // A failed bitmap leaves the brush null, and the drawing code then skips the strip.
    gUnit.PatternBrushes[i] = gUnit.PatternBitmaps[i] ? CreatePatternBrush(gUnit.PatternBitmaps[i]) : nullptr;
  }
}

void FinalizeDrawTextUtilsUnit() {
  // Only the call that matches the first initialization frees anything, and a surplus call is
  // ignored. The handles are nulled afterwards, so a later initialization can start afresh.
  if (gUnit.InitCount == 0 || --gUnit.InitCount > 0) return;
  for (int i = 0; i < 2; ++i) {
    if (gUnit.PatternBrushes[i]) DeleteObject(gUnit.PatternBrushes[i]);
    if (gUnit.PatternBitmaps[i]) DeleteObject(gUnit.PatternBitmaps[i]);
    gUnit.PatternBrushes[i] = nullptr;
    gUnit.PatternBitmaps[i] = nullptr;
  }
}

// The unit keeps ownership, so callers must not delete the brush. It is null while the unit is not
// initialized.
HBRUSH GetTextPatternBrush(bool Bold) { return gUnit.PatternBrushes[Bold ? 1 : 0]; }

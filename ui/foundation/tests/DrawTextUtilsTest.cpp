/*
 * Checks text layout and drawing on a GDI device context: where rows break, how they are measured
 * and placed, and which pixels get painted. The layout tests mostly go through one helper that
 * fills the parameters from the DC's font, splits the text and copies the rows out for comparison
 * with plain strings. The drawing tests paint on a bitmap surface and then either scan it for ink
 * or compare it pixel by pixel with a reference painted by the system. Expected widths are
 * measured with the font selected in the DC, so they follow the metrics of the font in use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiDrawTextUtils.h"

namespace {

// A 300 by 120 surface with a known font size. The negative height asks GDI for characters 13
// pixels high, not counting the internal leading.
struct Surface : TPaintSurface {
  Surface() : TPaintSurface(300, 120) {
    Bitmap.GetCanvas()->GetFont()->SetHeight(-13);
    Clear();
  }
  void Clear() {
    TPaintSurface::Clear();
    // Reference pictures are painted with TextOutW, which uses the DC's own text colour, so black
    // has to be set here to match the clBlack passed to DrawTextOnDC.
    SetTextColor(DC(), RGB(0, 0, 0));
  }
  Integer TextWidth(const std::u16string& text) { return CalcTextExtents(DC(), text.data(), Integer(text.size()), false).cx; }
  bool Ink(Integer x, Integer y) { return !Is(x, y, clWhite); }
  // The rightmost column with ink in rows Top .. Bottom - 1; -1 when blank.
  Integer RightmostInk(Integer top, Integer bottom) {
    // Columns form the outer loop, going right to left, so the first ink found is already the
    // rightmost and the scan can stop there.
    for (Integer x = Width() - 1; x >= 0; --x)
      for (Integer y = top; y < bottom; ++y)
        if (Ink(x, y)) return x;
    return -1;
  }
};

// The rows are copied as strings because the Text pointers kept in info may point into storage
// that is gone once layout returns. Read only the numbers from info.
struct Layout {
  std::vector<std::u16string> rows;
  std::vector<TuiTextRowInfo> info;
  bool fits = false;
};

// Runs a complete layout with the font selected in the surface. A maxRows of 0 means no row limit,
// and the default height is large enough not to cut the short texts used here.
Layout layout(Surface& s, const std::u16string& text, Cardinal flags, Integer width, Integer height = 1000,
              Integer maxRows = 0) {
  TuiTextLayoutParams params;
  InitTextParams(s.DC(), flags, params);
  TuiTextRows rows;
  Integer count = 0;
  Layout result;
  result.fits = MakeTextRows(s.DC(), text.data(), Integer(text.size()), maxRows, count, rows, params,
                             TRect{0, 0, width, height});
  // The count handed back and the count kept in the row storage must agree, as the loop below
  // relies on either one.
  EXPECT_EQ(count, GetTextRowCount(rows));
  for (Integer i = 0; i < count; ++i) {
    const TuiTextRowInfo* row = GetTextRow(rows, i);
    // A row is a slice of a longer text with no terminator of its own, so its length has to go
    // with the pointer.
    result.rows.emplace_back(row->Text, size_t(row->Length));
    result.info.push_back(*row);
  }
  return result;
}

using Rows = std::vector<std::u16string>;

// The first 32 rows live in an inline array and later ones in a vector, so row i beyond them is
// DynamicRows[i - 32]. Callers should use GetTextRow, which hides the split.
TEST(DrawTextUtils, RowStorageGrowsPastTheInlineRows) {
  TuiTextRows rows;
  SetTextRowCount(rows, 32);
  EXPECT_TRUE(rows.DynamicRows.empty());
  ASSERT_NE(GetTextRow(rows, 31), nullptr);
  EXPECT_EQ(GetTextRow(rows, 31), &rows.Rows[31]);
  GetTextRow(rows, 31)->Width = 7;

  SetTextRowCount(rows, 33);
  // Row 33 needs one dynamic entry, and four more are allocated with it: 33 - 32 + 4 = 5.
  EXPECT_EQ(rows.DynamicRows.size(), 5u);  // four spare
  EXPECT_EQ(GetTextRow(rows, 32), &rows.DynamicRows[0]);
  // Growing into the vector leaves the inline rows where they are, with their contents.
  EXPECT_EQ(GetTextRow(rows, 31)->Width, 7);
  GetTextRow(rows, 32)->Width = 9;
  // Setting the same count again still has an effect, so the count must be set before the last row
  // is filled in.
  SetTextRowCount(rows, 33);
  EXPECT_EQ(GetTextRow(rows, 32)->Width, 0);  // the new last row starts zeroed
  // The vector has room for index 33, but the limit is the row count and not the allocated
  // storage.
  EXPECT_EQ(GetTextRow(rows, 33), nullptr);
  EXPECT_EQ(GetTextRow(rows, -1), nullptr);

  // Text is the buffer that rows of converted text point into. Clearing drops the rows and their
  // dynamic storage but not this buffer.
  rows.Text = u"kept";
  ClearTextRows(rows);
  EXPECT_EQ(GetTextRowCount(rows), 0);
  EXPECT_TRUE(rows.DynamicRows.empty());
  EXPECT_EQ(rows.Text, u"kept");
  EXPECT_EQ(GetTextRow(rows, 0), nullptr);
}

TEST(DrawTextUtils, BreakOpportunities) {
  struct Case {
    std::u16string text;
    // The result is the exclusive end of the unit that starts at from. In "ab cd" the units are 0
    // to 2, 2 to 3 and 3 to 5. At a line break the result equals from, so a caller must step over
    // the break itself or it would make no progress.
    Integer from, expected;
  } cases[] = {
      {u"ab cd", 0, 2},       // before a space
      {u"ab cd", 2, 3},       // a leading space goes with the row
      {u"ab\tcd", 3, 5},      // to the end
      {u"ab\r\ncd", 0, 2},    // before a line break
      {u"\ncd", 0, 0},        //
      {u"ab\u65E5x", 0, 2},   // before an ideograph
      {u"\u65E5\u672C", 0, 1},     // one ideograph is one unit
      {u"\u65E5\u3002x", 0, 2},    // a full stop stays with it
      {u"\u30AB\u3001\u3002", 0, 2},  // only one
  };
  // In the last case only the first of two punctuation marks stays with the character before it,
  // which gives 2 and not 3.
  for (const Case& c : cases)
    EXPECT_EQ(NextBreakOpportunity(c.text.data(), c.from, Integer(c.text.size())), c.expected)
        << "from " << c.from;

  // Closing marks may not start a row, whether ASCII or full-width.
  for (char16_t ch : {u'!', u'?', u'}', char16_t(0x3001), char16_t(0x3002), char16_t(0xFF0C), char16_t(0xFFE5)})
    EXPECT_TRUE(IsNoLineStartChar(ch)) << int(ch);
  // Letters, opening brackets, the plain quote and the ideographic space may start one.
  for (char16_t ch : {u'a', u'(', u'"', char16_t(0x3000), char16_t(0x300A), char16_t(0xFF0F)})
    EXPECT_FALSE(IsNoLineStartChar(ch)) << int(ch);
  // Ideographs, hiragana, katakana and Hangul syllables each form a unit of their own, so a row
  // can end between two of them without a space.
  for (char16_t ch : {char16_t(0x4E00), char16_t(0x3042), char16_t(0x30AB), char16_t(0xAC00)})
    EXPECT_TRUE(IsWideBreakUnit(ch)) << int(ch);
  EXPECT_FALSE(IsWideBreakUnit(u'a'));
  EXPECT_FALSE(IsWideBreakUnit(u'~'));
}

TEST(DrawTextUtils, EachKindOfLineBreakEndsOneRow) {
  Surface s;
  // Both two-character orders, \r\n and \n\r, count as one break. If either were read as two, an
  // empty row would appear among the five.
  const std::u16string text = u"a\r\nb\n\rc\rd\ne";
  // The breaks must come out the same with and without wrapping, and with an ellipsis requested.
  for (Cardinal flags : {Cardinal(0), uitfWordBreak, uitfWordBreak | uitfEndEllipsis}) {
    const Layout l = layout(s, text, flags, 200);
    EXPECT_EQ(l.rows, (Rows{u"a", u"b", u"c", u"d", u"e"})) << flags;
    EXPECT_TRUE(l.fits);
  }
  const Layout l = layout(s, u"a\r\n\r\nb", 0, 200);
  EXPECT_EQ(l.rows, (Rows{u"a", u"", u"b"}));
  // StartIndex counts in the source text, breaks included: "a" takes index 0, the two \r\n pairs
  // take 1 to 4, and "b" is at 5.
  EXPECT_EQ(l.info[2].StartIndex, 5);
  // An over-long word right before a break still ends just one row.
  EXPECT_EQ(layout(s, u"abcdefgh\r\nx", uitfWordBreak, s.TextWidth(u"abc")).rows, (Rows{u"abcdefgh", u"x"}));
}

TEST(DrawTextUtils, WordWrapAndTheSpacesAtTheBreak) {
  Surface s;
  const std::u16string text = u"aaa bbb ccc";
  // The width includes the space after "bbb", so that space fits in the first row. Left-aligned
  // text keeps it. Centred and right-aligned rows drop it, since counting it would shift the
  // visible text by the width of a space.
  const Integer w = s.TextWidth(u"aaa bbb ");
  struct Case {
    Cardinal flags;
    Rows expected;
  } cases[] = {
      {uitfWordBreak | uitfAlignLeft, {u"aaa bbb ", u"ccc"}},
      {uitfWordBreak | uitfAlignCenter, {u"aaa bbb", u"ccc"}},
      {uitfWordBreak | uitfAlignRight, {u"aaa bbb", u"ccc"}},
      {uitfAlignLeft, {u"aaa bbb ccc"}},  // no wrapping without the flag
  };
  for (const Case& c : cases) EXPECT_EQ(layout(s, text, c.flags, w).rows, c.expected) << c.flags;
  // The break falls on the space: one space is skipped, or all of them.
  const Integer w2 = s.TextWidth(u"aaa");
  // With room for just "aaa", the first space is swallowed by the break and the second is left as
  // a row of its own, because " bbb" is too wide to stay together. With uitfSkipSpaces the whole
  // run of spaces disappears.
  EXPECT_EQ(layout(s, u"aaa  bbb", uitfWordBreak, w2).rows, (Rows{u"aaa", u" ", u"bbb"}));
  EXPECT_EQ(layout(s, u"aaa  bbb", uitfWordBreak | uitfSkipSpaces, w2).rows, (Rows{u"aaa", u"bbb"}));
}

TEST(DrawTextUtils, OverLongWordsBreakOnlyWhenAllowed) {
  Surface s;
  const std::u16string word = u"abcdefghij";
  // One spare pixel lets four letters fit while the fifth still does not.
  const Integer w = s.TextWidth(u"abcd") + 1;
  // The unbroken word is expected only where the system is not enabled for double-byte characters.
  if (GetSystemMetrics(SM_DBCSENABLED) == 0) {
    const Layout whole = layout(s, word, uitfWordBreak, w);
    EXPECT_EQ(whole.rows, (Rows{word}));
    // The row reports its real width even when that exceeds the rect, so code using Width can't
    // assume it stays within bounds.
    EXPECT_GT(whole.info[0].Width, w);
  }
  // Either flag, added to uitfWordBreak, is enough to allow a break inside a word.
  for (Cardinal extra : {uitfCharBreak, uitfEditControl}) {
    const Layout broken = layout(s, word, uitfWordBreak | extra, w);
    ASSERT_GE(broken.rows.size(), 3u) << extra;
    EXPECT_EQ(broken.rows[0], u"abcd");
    // Joining the rows shows that no character is lost or repeated at a break inside a word.
    std::u16string joined;
    for (const auto& row : broken.rows) {
      EXPECT_LE(s.TextWidth(row), w);
      joined += row;
    }
    EXPECT_EQ(joined, word);
  }
  // Nothing fits: one character is taken all the same.
  EXPECT_EQ(layout(s, u"ab", uitfWordBreak | uitfCharBreak, 1).rows, (Rows{u"a", u"b"}));
}

TEST(DrawTextUtils, JapaneseWrapsBetweenIdeographsButKeepsPunctuationOffRowStarts) {
  Surface s;
  const std::u16string text =
      u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u3002\u6B21\u306E\u6587\u3001\u3053\u3053\u3002"
      u"\u6700\u5F8C\u3002";
  const Integer unit = s.TextWidth(u"\u65E5");
  ASSERT_GT(unit, 0);
  // Guards against a test that passes without a single wrap, in which case the checks on row
  // starts would prove nothing.
  bool wrapped = false;
  // The step is a little over half an ideograph, so the widths tried also fall between whole
  // multiples of a character.
  for (Integer w = unit; w <= Integer(text.size()) * unit; w += unit / 2 + 1) {
    const Layout l = layout(s, text, uitfWordBreak, w);
    wrapped = wrapped || l.rows.size() > 1;
    std::u16string joined;
    // Row widths are not checked: at the smallest width a character and the full stop bound to it
    // need more than one unit, and the row may then overflow. The text has no spaces, so the
    // joined rows must give it back in full.
    for (const auto& row : l.rows) {
      ASSERT_FALSE(row.empty());
      EXPECT_NE(row[0], char16_t(0x3002)) << "width " << w;
      EXPECT_NE(row[0], char16_t(0x3001)) << "width " << w;
      joined += row;
    }
    EXPECT_EQ(joined, text);
  }
  EXPECT_TRUE(wrapped);
}

TEST(DrawTextUtils, JustifiedRowsCountTheirSpaces) {
  Surface s;
  const std::u16string text = u"aa bb cc dd";
  // Leaves room for two words and the space after them. The trailing space is not part of the row,
  // since it would keep the last word off the right edge.
  const Integer w = s.TextWidth(u"aa bb ");
  const Layout justify = layout(s, text, uitfJustify, w);  // justified text wraps by itself
  ASSERT_EQ(justify.rows, (Rows{u"aa bb", u"cc dd"}));
  // SpaceCount is the number of spaces to be stretched, not the number found. "cc dd" holds a
  // space too, but justified text reports 0 for its last row while distributed text reports 1.
  EXPECT_EQ(justify.info[0].SpaceCount, 1);
  EXPECT_EQ(justify.info[1].SpaceCount, 0);  // the last row stays left-aligned
  const Layout distribute = layout(s, text, uitfDistribute, w);
  EXPECT_EQ(distribute.info[0].SpaceCount, 1);
  EXPECT_EQ(distribute.info[1].SpaceCount, 1);
}

TEST(DrawTextUtils, DistributedLastRowReachesTheRightEdge) {
  Surface s;
  TEXTMETRICW tm{};
  GetTextMetricsW(s.DC(), &tm);
  // The system stretches only the font's break character.
  if (tm.tmBreakChar != u' ') GTEST_SKIP() << "the font's break character is not the space";
  const std::u16string text = u"aaaa bbbb c d";
  const Integer w = s.TextWidth(u"aaaa bbbb ");  // rows "aaaa bbbb" and "c d"
  // Draws the two rows on a cleared surface and returns the last inked column of the second one,
  // which occupies the lines from RowStep to 2 * RowStep - 1.
  auto lastRowInk = [&](Cardinal flags) {
    s.Clear();
    TRect r{0, 0, w, 100};
    DrawTextOnDC(s.DC(), text, r, 1.0, clBlack, 0, 0, 0, clDefault, clDefault, nullptr, 0, 0, flags);
    TuiTextLayoutParams params;
    // Only RowStep is needed here, and it doesn't depend on the alignment, so flags of 0 will do.
    InitTextParams(s.DC(), 0, params);
    return s.RightmostInk(params.RowStep, 2 * params.RowStep);
  };
  const Integer lastWidth = s.TextWidth(u"c d");
  EXPECT_LE(lastRowInk(uitfJustify), lastWidth);
  const Integer distributed = lastRowInk(uitfDistribute);
  // The final "d" has to lie in the last d-width of the rect. The two pixels allow for rounding
  // and for blank space at the glyph's side.
  EXPECT_GT(distributed, w - s.TextWidth(u"d") - 2);
  EXPECT_LT(distributed, w);
}

TEST(DrawTextUtils, TopAlignedRowsStopAtTheRectHeight) {
  Surface s;
  TuiTextLayoutParams params;
  InitTextParams(s.DC(), 0, params);
  const std::u16string text = u"1\n2\n3\n4\n5\n6";
  // Two and a half rows. With a RowStep of 13 this is 65 / 2 = 32: the third row starts at 26,
  // inside the rect, and ends at 39, outside it.
  const Integer height = params.RowStep * 5 / 2;
  const Layout partial = layout(s, text, 0, 100, height);
  EXPECT_EQ(partial.rows.size(), 3u);  // the first row that overflows
  EXPECT_FALSE(partial.fits);
  // uitfEditControl drops the partly visible third row, and uitfNoClip brings it back.
  EXPECT_EQ(layout(s, text, uitfEditControl, 100, height).rows.size(), 2u);  // whole rows only
  EXPECT_EQ(layout(s, text, uitfEditControl | uitfNoClip, 100, height).rows.size(), 3u);
  // A vertically centred block is laid out in full, because the position of its first row depends
  // on the height of them all.
  EXPECT_EQ(layout(s, text, uitfAlignVCenter, 100, height).rows.size(), 6u);
  // The limit of 4 leaves two lines over, so the text counts as not fitting.
  const Layout limited = layout(s, text, uitfAlignVCenter, 100, height, 4);
  EXPECT_EQ(limited.rows.size(), 4u);
  EXPECT_FALSE(limited.fits);
  EXPECT_TRUE(layout(s, text, 0, 100, 1000).fits);
  // One line: only its width decides.
  EXPECT_TRUE(layout(s, u"ab\ncd", uitfSingleLine, 100).fits);
  EXPECT_FALSE(layout(s, u"abcdef", uitfSingleLine, s.TextWidth(u"abc")).fits);
}

// The parameters are filled in by hand and no DC is passed, so the coordinates below are exact and
// independent of any font.
TEST(DrawTextUtils, PlacementByAlignment) {
  TuiTextRows rows;
  auto place = [&](Cardinal flags, const TRect& r, Integer count, Integer rowWidth) {
    TuiTextLayoutParams params;
    params.LineHeight = 13;
    params.RowStep = 13;
    params.ExtraLeading = 0;
    params.HorzAlignment = Byte(flags & uitfHorzAlignmentMask);
    // The vertical alignment sits four bits above the horizontal one in the flags, and both are
    // stored as small numbers counted from 0.
    params.VertAlignment = Byte((flags & uitfVertAlignmentMask) >> 4);
    params.KeepLeftEdge = (flags & uitfKeepLeft) != 0;
    params.KeepTopEdge = (flags & uitfKeepTop) != 0;
    SetTextRowCount(rows, count);
    for (Integer i = 0; i < count; ++i) GetTextRow(rows, i)->Width = rowWidth;
    PlaceTextRows(nullptr, r, params, count, rows);
    std::vector<TPoint> result;
    for (Integer i = 0; i < count; ++i) result.push_back({GetTextRow(rows, i)->X, GetTextRow(rows, i)->Y});
    return result;
  };
  using P = std::vector<TPoint>;
  // The left edge is 10 and not 0, so that a placement which forgets the rect's origin would show
  // up.
  const TRect r{10, 0, 110, 100};
  // The last row ends at the bottom, 100 - 13 = 87, and the middle one goes halfway, 43.5 rounded
  // to 44. A single row has no gap to share out and stays at the top.
  EXPECT_EQ(place(uitfAlignVDistribute, r, 3, 20), (P{{10, 0}, {10, 44}, {10, 87}}));
  EXPECT_EQ(place(uitfAlignVDistribute, r, 1, 20), (P{{10, 0}}));
  // Across, 10 + (100 - 20) / 2 = 50. Down, (100 - 2 * 13) / 2 = 37, and the next row follows 13
  // lower.
  EXPECT_EQ(place(uitfAlignCenter | uitfAlignVCenter, r, 2, 20), (P{{50, 37}, {50, 50}}));
  EXPECT_EQ(place(uitfAlignRight | uitfAlignBottom, r, 2, 20), (P{{90, 74}, {90, 87}}));
  // A row wider than the rect runs out on the left, 110 - 150 = -40, unless uitfKeepLeft holds it
  // at the left edge.
  EXPECT_EQ(place(uitfAlignRight, r, 1, 150), (P{{-40, 0}}));
  EXPECT_EQ(place(uitfAlignRight | uitfKeepLeft, r, 1, 150), (P{{10, 0}}));
  const TRect low{0, 0, 100, 20};
  // Three rows need 39 of the 20 pixels available, so the first starts at 20 - 39 = -19.
  // uitfKeepTop lets the block overflow at the bottom instead.
  EXPECT_EQ(place(uitfAlignBottom, low, 3, 20)[0].Y, -19);
  EXPECT_EQ(place(uitfAlignBottom | uitfKeepTop, low, 3, 20)[0].Y, 0);
}

TEST(DrawTextUtils, MeasuringChangesTheRectAndDrawsNothing) {
  Surface s;
  TuiTextLayoutParams params;
  InitTextParams(s.DC(), 0, params);
  const std::u16string text = u"measured text";
  // The rect starts only 1 pixel high, so the height found afterwards must come from the text.
  TRect r{5, 7, 105, 8};
  const Integer height =
      DrawTextOnDC(s.DC(), text, r, 1.0, clBlack, 5, 3, 0, clDefault, clDefault, nullptr, 0, 0,
                   uitfCalcRect | uitfSingleLine | uitfAutoIndents);
  // 5 and 3 are the indents passed in, and 4 is the automatic indent of 2 pixels on each side. The
  // height grows by the same 4, but the returned height leaves it out.
  EXPECT_EQ(r.Width(), s.TextWidth(text) + 3 + 5 + 4);
  EXPECT_EQ(r.Left, 5);
  EXPECT_EQ(r.Top, 7);
  EXPECT_EQ(r.Height(), params.LineHeight + 4);
  EXPECT_EQ(height, params.LineHeight);
  EXPECT_EQ(s.RightmostInk(0, 120), -1);

  TRect multi{0, 0, 1, 1};
  // uitfCalcRowCount turns the return value from a height into a number of rows.
  EXPECT_EQ(DrawTextOnDC(s.DC(), u"a\nbbbb\ncc", multi, 1.0, clBlack, 0, 0, 0, clDefault, clDefault, nullptr, 0, 0,
                         uitfCalcRect | uitfCalcRowCount),
            3);
  EXPECT_EQ(multi.Width(), s.TextWidth(u"bbbb"));
  // Only the gaps between rows use RowStep. The last row adds its bare LineHeight, so no extra
  // spacing is counted below it.
  EXPECT_EQ(multi.Height(), 2 * params.RowStep + params.LineHeight);

  TRect prefixed{0, 0, 1, 1};
  DrawTextOnDC(s.DC(), u"&File", prefixed, 1.0, clBlack, 0, 0, 0, clDefault, clDefault, nullptr, 0, 0,
               uitfCalcRect | uitfSingleLine | uitfHidePrefix);
  // The ampersand is removed before measuring, so it adds no width.
  EXPECT_EQ(prefixed.Width(), s.TextWidth(u"File"));

  // A rect without width ends the call early with 0, even when only measuring, whereas the 1 by 1
  // rects above are measured normally.
  TRect none{0, 0, 0, 10};
  EXPECT_EQ(DrawTextOnDC(s.DC(), text, none, 1.0, clBlack, 0, 0, 0, clDefault, clDefault, nullptr, 0, 0,
                         uitfCalcRect),
            0);
  EXPECT_EQ(DrawTextOnDC(s.DC(), u"", r, 1.0, clBlack, 0, 0, 0, clDefault, clDefault, nullptr, 0, 0, 0), 0);
  // Once its prefix is removed nothing is left of this text, so it behaves like an empty one.
  TRect accelOnly{0, 0, 100, 100};
  EXPECT_EQ(DrawTextOnDC(s.DC(), u"&", accelOnly, 1.0, clBlack, 0, 0, 0, clDefault, clDefault, nullptr, 0, 0,
                         uitfHidePrefix),
            0);
}

TEST(DrawTextUtils, EndEllipsisOnlyWhenTheTextIsCut) {
  Surface s;
  // Both surfaces have the same size and font, so equal pixels mean equal glyphs at equal
  // positions.
  Surface expected;
  auto same = [&] {
    for (Integer y = 0; y < 30; ++y)
      for (Integer x = 0; x < 300; ++x)
        if (GetPixel(s.DC(), x, y) != GetPixel(expected.DC(), x, y)) return false;
    return true;
  };
  // Short: drawn as it is.
  TRect r{0, 0, 200, 30};
  DrawTextOnDC(s.DC(), u"abc", r, 1.0, clBlack, 0, 0, 0, clDefault, clDefault, nullptr, 0, 0,
               uitfSingleLine | uitfEndEllipsis);
  TextOutW(expected.DC(), 0, 0, L"abc", 3);
  EXPECT_TRUE(same());

  // Long: the characters that fit before "...", then "...".
  s.Clear();
  expected.Clear();
  const std::u16string text = u"abcdefghijklmnopqrstuvwxyz";
  // Ten letters would fill this width exactly. As the text is longer, room must be kept for the
  // dots and fewer than ten letters can stay.
  const Integer width = s.TextWidth(u"abcdefghij");
  TRect cut{0, 0, width, 30};
  DrawTextOnDC(s.DC(), text, cut, 1.0, clBlack, 0, 0, 0, clDefault, clDefault, nullptr, 0, 0,
               uitfSingleLine | uitfEndEllipsis);
  const Integer ellipsis = s.TextWidth(u"...");
  Integer fit = 0;
  TSize size;
  // Asks how many characters fit in the width left beside the ellipsis. The assertions make sure
  // that something was cut and something was kept.
  uiGetTextExtentExPoint(expected.DC(), text.data(), Integer(text.size()), width - ellipsis, &fit, nullptr, size);
  ASSERT_GT(fit, 0);
  ASSERT_LT(fit, 10);
  // The cast holds because wchar_t has 16 bits on Windows, like char16_t.
  TextOutW(expected.DC(), 0, 0, reinterpret_cast<const wchar_t*>(text.data()), fit);
  TextOutW(expected.DC(), s.TextWidth(text.substr(0, size_t(fit))), 0, L"...", 3);
  EXPECT_TRUE(same());
  EXPECT_LE(s.RightmostInk(0, 30), width);

  // Right-aligned, the shortened text and its ellipsis end at the right edge.
  s.Clear();
  expected.Clear();
  TRect right{0, 0, width, 30};
  DrawTextOnDC(s.DC(), text, right, 1.0, clBlack, 0, 0, 0, clDefault, clDefault, nullptr, 0, 0,
               uitfSingleLine | uitfEndEllipsis | uitfAlignRight);
  // The shortened text and the dots are aligned as one block: its start is the right edge less
  // both widths.
  const Integer start = width - s.TextWidth(text.substr(0, size_t(fit))) - ellipsis;
  TextOutW(expected.DC(), start, 0, reinterpret_cast<const wchar_t*>(text.data()), fit);
  TextOutW(expected.DC(), start + s.TextWidth(text.substr(0, size_t(fit))), 0, L"...", 3);
  EXPECT_TRUE(same());

  // Centred, the ellipsis follows the shortened text, both centred as one.
  s.Clear();
  expected.Clear();
  TRect centred{0, 0, width, 30};
  DrawTextOnDC(s.DC(), text, centred, 1.0, clBlack, 0, 0, 0, clDefault, clDefault, nullptr, 0, 0,
               uitfSingleLine | uitfEndEllipsis | uitfAlignCenter);
  // The division drops an odd half pixel, and the drawn text has to round the same way for the
  // pictures to match.
  const Integer mid = (width - s.TextWidth(text.substr(0, size_t(fit))) - ellipsis) / 2;
  TextOutW(expected.DC(), mid, 0, reinterpret_cast<const wchar_t*>(text.data()), fit);
  TextOutW(expected.DC(), mid + s.TextWidth(text.substr(0, size_t(fit))), 0, L"...", 3);
  EXPECT_TRUE(same());

  // A row limit cuts wrapped text: its last row gets the ellipsis.
  s.Clear();
  TRect rows{0, 0, width, 100};
  // The 1 after the two indents limits the text to one row. The height returned covers just that
  // row, and nothing may be painted below it.
  const Integer height = DrawTextOnDC(s.DC(), u"abc def ghi jkl mno pqr stu", rows, 1.0, clBlack, 0, 0, 1, clDefault,
                                      clDefault, nullptr, 0, 0, uitfWordBreak | uitfEndEllipsis);
  TuiTextLayoutParams params;
  InitTextParams(s.DC(), 0, params);
  EXPECT_EQ(height, params.LineHeight);
  // Ink in the last ellipsis-width of the rect shows that the dots close the row.
  EXPECT_GT(s.RightmostInk(0, params.RowStep), width - ellipsis);
  EXPECT_EQ(s.RightmostInk(params.RowStep, 100), -1);
}

TEST(DrawTextUtils, SelectionIsDrawnInTheHighlightColours) {
  Surface s;
  const std::u16string text = u"hello world";
  TRect r{0, 0, 300, 30};
  const COLORREF red = RGB(255, 0, 0);
  // The two numbers before the flags are the selection's length and then its start: 5 characters
  // from index 6, which is "world". Swapping them would select a different range.
  DrawTextOnDC(s.DC(), text, r, 1.0, clBlack, 0, 0, 0, clWhite, TColor(red), nullptr, 5, 6, uitfSingleLine);
  const Integer from = s.TextWidth(u"hello ");
  const Integer to = s.TextWidth(text);
  TuiTextLayoutParams params;
  InitTextParams(s.DC(), 0, params);
  Integer redInside = 0;
  Integer redOutside = 0;
  Integer blackInside = 0;
  for (Integer y = 0; y < params.RowStep; ++y)
    for (Integer x = 0; x < 300; ++x) {
      const COLORREF c = GetPixel(s.DC(), x, y);
      const bool inside = x >= from && x < to;
      // Only the exact highlight colour is counted, so the check outside the selection allows not
      // a single stray red pixel.
      if (c == red) ++(inside ? redInside : redOutside);
      if (c == RGB(0, 0, 0) && inside) ++blackInside;
    }
  // The letters cover part of the highlight, so more than half of the area is asked for and not
  // all of it.
  EXPECT_GT(redInside, (to - from) * params.RowStep / 2);
  EXPECT_EQ(redOutside, 0);
  EXPECT_EQ(blackInside, 0);  // the selected text is white
  EXPECT_GT(s.RightmostInk(0, params.RowStep), 0);

  // A selection starting past the text draws no highlight at all.
  s.Clear();
  DrawTextOnDC(s.DC(), text, r, 1.0, clBlack, 0, 0, 0, clWhite, TColor(red), nullptr, 5, 40, uitfSingleLine);
  // A highlight would fill the height of the row, so one line of pixels is enough to find it.
  for (Integer x = 0; x < 300; ++x) ASSERT_NE(GetPixel(s.DC(), x, 1), red);
}

TEST(DrawTextUtils, TinyTextIsDrawnAsGreyBars) {
  Surface s;
  TFont font;
  font.SetHeight(-4);
  font.SetColor(clBlack);
  auto bar = [&](bool bold) {
    s.Clear();
    font.SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
    TRect r{0, 0, 200, 40};
    DrawTextOnDC(s.DC(), u"Hello world", r, 1.0, clDefault, 0, 0, 0, clDefault, clDefault, &font, 0, 0,
                 uitfPatterned);
    Integer dark = 0;
    Integer light = 0;
    // Samples 20 pixels, ten from each of two neighbouring lines. Whatever is not pure black
    // counts as light.
    for (Integer y = 1; y < 3; ++y)
      for (Integer x = 0; x < 10; ++x) ++(GetPixel(s.DC(), x, y) == RGB(0, 0, 0) ? dark : light);
    return std::pair{dark, light};
  };
  {
    // InitTextParams reads the font selected in the DC, so the tiny one is selected for this
    // check. The old font goes back before bar changes the style, so that the handle is not left
    // in use.
    HGDIOBJ old = SelectObject(s.DC(), font.GetHandle());
    TuiTextLayoutParams params;
    InitTextParams(s.DC(), uitfPatterned, params);
    SelectObject(s.DC(), old);
    ASSERT_TRUE(params.AsPattern) << params.LineHeight;
  }
  const auto normal = bar(false);
  EXPECT_EQ(normal.first, 10);  // every other pixel
  EXPECT_EQ(normal.second, 10);
  // A chequerboard: diagonal neighbours are equal and horizontal neighbours differ. Bold text
  // fills the same area solidly, which gives 20 dark pixels.
  EXPECT_EQ(GetPixel(s.DC(), 0, 1) == RGB(0, 0, 0), GetPixel(s.DC(), 1, 2) == RGB(0, 0, 0));
  EXPECT_NE(GetPixel(s.DC(), 0, 1), GetPixel(s.DC(), 1, 1));
  const auto bold = bar(true);
  EXPECT_EQ(bold.first, 20);
  // Large text keeps its characters.
  TuiTextLayoutParams large;
  InitTextParams(s.DC(), uitfPatterned, large);
  EXPECT_FALSE(large.AsPattern);
}

TEST(DrawTextUtils, TextExtentsAndParameters) {
  Surface s;
  const std::u16string tabbed = u"a\tb";
  const TSize plain = CalcTextExtents(s.DC(), tabbed.data(), 3, false);
  const TSize expanded = CalcTextExtents(s.DC(), tabbed.data(), 3, true);
  EXPECT_GT(expanded.cx, plain.cx);
  EXPECT_GT(expanded.cy, 0);
  // Past the tabbed call's limit the system's own measurement decides.
  const std::u16string longText(5000, u'W');
  const Integer w = s.TextWidth(u"W");
  // 4000 characters without a tab must still measure as the plain sum of their widths.
  EXPECT_EQ(CalcTextExtents(s.DC(), longText.data(), 4000, true).cx, 4000 * w);
  RECT measured{};
  DrawTextW(s.DC(), L"", 0, &measured, DT_CALCRECT);
  // The rect starts from zero, so its right side can be read directly as the width.
  measured = RECT{};
  DrawTextW(s.DC(), reinterpret_cast<const wchar_t*>(longText.data()), 5000, &measured,
            DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE);
  EXPECT_EQ(CalcTextExtents(s.DC(), longText.data(), 5000, true).cx, measured.right);

  TuiTextLayoutParams params;
  InitTextParams(s.DC(), uitfAlignRight | uitfAlignBottom | uitfEndEllipsis | uitfWordBreak, params, 1.5);
  TEXTMETRICW tm{};
  GetTextMetricsW(s.DC(), &tm);
  EXPECT_EQ(params.LineHeight, tm.tmHeight);
  // The step is rounded to the nearest whole pixel and not cut off: a height of 13 gives 19.5 and
  // so 20.
  EXPECT_EQ(params.RowStep, Integer(std::nearbyint(tm.tmHeight * 1.5)));
  EXPECT_EQ(params.HorzAlignment, 2);
  EXPECT_EQ(params.VertAlignment, 2);
  EXPECT_EQ(params.EllipsisWidth, s.TextWidth(u"..."));
  EXPECT_TRUE(params.WrapWords);
  EXPECT_FALSE(params.OneLine);
  EXPECT_EQ(params.PixelSize, 1);
  // The same params object is used again, so a value that the new flags don't ask for, such as
  // EllipsisWidth, must go back to 0.
  InitTextParams(s.DC(), uitfExternalLeading | uitfAutoIndents, params);
  EXPECT_EQ(params.ExtraLeading, tm.tmExternalLeading);
  EXPECT_EQ(params.EllipsisWidth, 0);
  const TRect r{0, 0, 100, 50};
  const TRect prepared = PrepareTextRect(r, params, 3, 5);
  // The automatic indent is 2 on each side, and the given indents of 3 and 5 come on top: left 3 +
  // 2 = 5, right 100 - 5 - 2 = 93. Top and bottom move by 2 only.
  EXPECT_EQ(prepared, (TRect{5, 2, 93, 48}));
  EXPECT_EQ(UnprepareTextRect(prepared, params, 3, 5), r);

  // ANSI text is converted into the rows' own buffer.
  TuiTextRows rows;
  Integer count = 0;
  InitTextParams(s.DC(), 0, params);
  // A length of -1 takes the text up to its terminator. The expected U+00E9 relies on a code page
  // that maps byte 0xE9 to it.
  EXPECT_TRUE(MakeTextRowsForCanvas(&s.Canvas, "caf\xE9\nx", -1, 0, count, rows, params, r));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::u16string(GetTextRow(rows, 0)->Text, 4), u"caf\u00E9");
  // Asking for more rows than there are is allowed and considers just those present.
  EXPECT_EQ(GetLongestRowWidth(rows, 5), s.TextWidth(u"caf\u00E9"));
  EXPECT_EQ(GetLongestRowWidth(rows, 0), 0);
}

TEST(DrawTextUtils, CanvasTextDrawsAnsiText) {
  Surface s;
  TRect r{0, 0, 200, 30};
  const Integer height = DrawCanvasText(&s.Canvas, "caf\xE9", r, 1.0, clBlack, 0, 0, 0, nullptr, 0);
  TuiTextLayoutParams params;
  InitTextParams(s.DC(), 0, params);
  EXPECT_EQ(height, params.LineHeight);
  const Integer right = s.RightmostInk(0, 30);
  // Ink beyond the width of "caf" shows that the accented letter was painted too.
  EXPECT_GT(right, s.TextWidth(u"caf"));
  EXPECT_LE(right, s.TextWidth(u"caf\u00E9"));
}

}  // namespace

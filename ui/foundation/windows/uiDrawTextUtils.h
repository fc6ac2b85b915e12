#pragma once
// Multi-line Unicode text in a rectangle: rows split with word wrap and the
// East Asian line-break rules, placed by alignment (justified and evenly
// distributed too), cut with an end ellipsis, drawn with a highlighted
// selection, or only measured. Text too small to read becomes a grey bar.
#include <windows.h>

#include <vector>

#include "Colors.h"
#include "GraphicsObjects.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"
#include "uiCanvas.h"

// ---------------------------------------------------------------- flags

inline constexpr Cardinal uitfAlignLeft = 0;
inline constexpr Cardinal uitfAlignCenter = 1;
inline constexpr Cardinal uitfAlignRight = 2;
inline constexpr Cardinal uitfJustify = 3;
inline constexpr Cardinal uitfDistribute = 4;
inline constexpr Cardinal uitfAlignTop = 0;
inline constexpr Cardinal uitfAlignVCenter = 0x10;
inline constexpr Cardinal uitfAlignBottom = 0x20;
inline constexpr Cardinal uitfAlignVDistribute = 0x30;
inline constexpr Cardinal uitfWordBreak = 0x100;
inline constexpr Cardinal uitfSingleLine = 0x200;
inline constexpr Cardinal uitfExpandTabs = 0x400;
inline constexpr Cardinal uitfEndEllipsis = 0x800;
inline constexpr Cardinal uitfPatterned = 0x1000;
inline constexpr Cardinal uitfExternalLeading = 0x2000;
inline constexpr Cardinal uitfEditControl = 0x4000;
inline constexpr Cardinal uitfNoClip = 0x8000;
inline constexpr Cardinal uitfAutoIndents = 0x10000;
inline constexpr Cardinal uitfCharBreak = 0x20000;
inline constexpr Cardinal uitfKeepLeft = 0x40000;
inline constexpr Cardinal uitfKeepTop = 0x80000;
inline constexpr Cardinal uitfCalcRect = 0x100000;
inline constexpr Cardinal uitfCalcRowCount = 0x200000;
inline constexpr Cardinal uitfHidePrefix = 0x1000000;
inline constexpr Cardinal uitfSkipSpaces = 0x2000000;

inline constexpr Cardinal uitfHorzAlignmentMask = 0x7;
inline constexpr Cardinal uitfVertAlignmentMask = 0x30;

// The longest run the system's tabbed output takes.
inline constexpr Integer uiMaxTabbedTextLength = 4096;

// ---------------------------------------------------------------- records

struct TuiTextLayoutParams {
  Integer LineHeight = 0;
  Integer ExtraLeading = 0;
  Integer RowStep = 0;
  Integer EllipsisWidth = 0;
  bool IsBold = false;
  Word BreakCharacter = 0;
  Byte HorzAlignment = 0;
  Byte VertAlignment = 0;
  bool WrapWords = false;
  bool OneLine = false;
  bool TabsExpanded = false;
  bool UseEndEllipsis = false;
  bool UseLeading = false;
  bool EditMode = false;
  bool SkipBreakSpaces = false;
  bool Unclipped = false;
  bool Indented = false;
  bool AsPattern = false;
  bool KeepLeftEdge = false;
  bool KeepTopEdge = false;
  bool BreakAnywhere = false;
  bool CountRows = false;
  bool MeasureRect = false;
  Integer WidestCharWidth = 0;
  Byte Charset = 0;
  Integer PixelSize = 1;
  bool StripAccelerators = false;
};

struct TuiTextRowInfo {
  const char16_t* Text = nullptr;  // into the laid-out text
  Integer Length = 0;
  Integer Width = 0;
  Integer Height = 0;
  Integer SpaceCount = 0;  // spaces and tabs inside the row, for justification
  Integer X = 0;
  Integer Y = 0;
  Integer StartIndex = 0;  // offset of the row in the whole text
};

using TuiDynamicTextRows = std::vector<TuiTextRowInfo>;

inline constexpr Integer uiInlineTextRowCount = 32;

struct TuiTextRows {
  Integer Count = 0;
  // Keeps converted text alive while the rows point into it.
  WideString Text;
  TuiTextRowInfo Rows[uiInlineTextRowCount];
  TuiDynamicTextRows DynamicRows;
};

// nullptr outside 0 .. count - 1.
TuiTextRowInfo* GetTextRow(TuiTextRows& Rows, Integer Index);
const TuiTextRowInfo* GetTextRow(const TuiTextRows& Rows, Integer Index);
inline Integer GetTextRowCount(const TuiTextRows& Rows) { return Rows.Count; }
// Grows the dynamic part with four spare rows; the new last row starts zeroed.
void SetTextRowCount(TuiTextRows& Rows, Integer Count);
// The text buffer stays: rows may be laid out again over it.
void ClearTextRows(TuiTextRows& Rows);

// ---------------------------------------------------------------- characters

bool IsNoLineStartChar(char16_t C);
bool IsWideBreakUnit(char16_t C);
// The end of the next unit from Pos that a row may end after.
Integer NextBreakOpportunity(const char16_t* Text, Integer Pos, Integer Length);

// ---------------------------------------------------------------- system text calls
// The build targets the NT family only, so these call the wide entries.

Integer uiDrawText(HDC DC, const char16_t* Text, Integer Length, TRect& R, UINT Format);
// Zero size on failure.
TSize uiGetTextExtentPoint32(HDC DC, const char16_t* Text, Integer Length);
// Fit (when given) is the count that fits MaxExtent; Widths (when given)
// receives the cumulative width after each character.
bool uiGetTextExtentExPoint(HDC DC, const char16_t* Text, Integer Length, Integer MaxExtent, Integer* Fit,
                            Integer* Widths, TSize& Size);
DWORD uiGetTabbedTextExtent(HDC DC, const char16_t* Text, Integer Length, Integer TabCount, const INT* TabStops);
// Passes at most uiMaxTabbedTextLength characters.
LONG uiTabbedTextOut(HDC DC, Integer X, Integer Y, const char16_t* Text, Integer Length, Integer TabCount,
                     const INT* TabStops, Integer TabOrigin);
bool uiTextOut(HDC DC, Integer X, Integer Y, const char16_t* Text, Integer Length);
bool uiExtTextOut(HDC DC, Integer X, Integer Y, UINT Options, const TRect* R, const char16_t* Text, Integer Length,
                  const INT* Dx = nullptr);

// ---------------------------------------------------------------- layout

TSize CalcTextExtents(HDC DC, const char16_t* Text, Integer Length, bool ExpandTabs);

void InitTextParams(HDC DC, Cardinal Flags, TuiTextLayoutParams& Params, double LineSpacing = 1.0);
void InitTextParamsForCanvas(TuiCanvas* Canvas, Cardinal Flags, TuiTextLayoutParams& Params,
                             double LineSpacing = 1.0);

TRect PrepareTextRect(const TRect& R, const TuiTextLayoutParams& Params, Integer LeftIndent, Integer RightIndent);
TRect UnprepareTextRect(const TRect& R, const TuiTextLayoutParams& Params, Integer LeftIndent,
                        Integer RightIndent);

// True when the whole text fits. The rows point into Text, which must
// outlive them.
bool MakeTextRows(HDC DC, const char16_t* Text, Integer Length, Integer MaxRows, Integer& RowCount,
                  TuiTextRows& Rows, const TuiTextLayoutParams& Params, const TRect& R);
// The ANSI text is converted with the code page of Params.Charset into the
// rows' own text buffer. Length -1: the whole text.
bool MakeTextRowsForDC(HDC DC, const String& Text, Integer Length, Integer MaxRows, Integer& RowCount,
                       TuiTextRows& Rows, const TuiTextLayoutParams& Params, const TRect& R);
bool MakeTextRowsForCanvas(TuiCanvas* Canvas, const String& Text, Integer Length, Integer MaxRows,
                           Integer& RowCount, TuiTextRows& Rows, const TuiTextLayoutParams& Params,
                           const TRect& R);

// May enlarge Params.RowStep for evenly distributed rows.
void PlaceTextRows(HDC DC, const TRect& R, TuiTextLayoutParams& Params, Integer RowCount, TuiTextRows& Rows);

// SelStart is a 0-based character offset into the whole text.
void DrawTextRowsHighlighted(HDC DC, const TRect& R, const TuiTextLayoutParams& Params, bool ForceEllipsis,
                             TColor HighlightTextColor, TColor HighlightBkColor, Integer SelLength,
                             Integer SelStart, Integer RowCount, TuiTextRows& Rows);

Integer GetLongestRowWidth(const TuiTextRows& Rows, Integer RowCount);

// The whole pipeline. Result: the row count with uitfCalcRowCount, else the
// text height (the row count when that is 0); 0 for empty text. With
// uitfCalcRect R is changed to fit the text and nothing is drawn.
Integer DrawTextOnDC(HDC DC, const WideString& Text, TRect& R, double LineSpacing, TColor TextColor,
                     Integer RightIndent, Integer LeftIndent, Integer MaxRows, TColor HighlightTextColor,
                     TColor HighlightBkColor, TFont* Font, Integer SelLength, Integer SelStart, Cardinal Flags);
// The ANSI text in the font's character set (the DC's without a font), no highlight.
Integer DrawCanvasText(TuiCanvas* Canvas, const String& Text, TRect& R, double LineSpacing, TColor TextColor,
                       Integer RightIndent, Integer LeftIndent, Integer MaxRows, TFont* Font, Cardinal Flags);

// ---------------------------------------------------------------- unit start and end

// Counted: the first start makes the grey-bar brushes, the last end deletes them.
void InitializeDrawTextUtilsUnit();
void FinalizeDrawTextUtilsUnit();
// The checkerboard brush for normal text, the solid one for bold; nullptr
// outside the unit's lifetime.
HBRUSH GetTextPatternBrush(bool Bold);

#pragma once
// The Office 2003 look: one process-wide palette (fixed colours of the three
// Luna schemes, or colours computed from the system colours), its brushes
// and bitmaps, and the drawing routines that go with it.
#include <windows.h>

#include <array>
#include <functional>
#include <memory>

#include "Bitmap.h"
#include "Colors.h"
#include "uiTypes.h"

// Colour scheme index.
constexpr Byte Office11SchemeNone = 0;
constexpr Byte Office11SchemeBlue = 1;
constexpr Byte Office11SchemeOlive = 2;
constexpr Byte Office11SchemeSilver = 3;

constexpr Integer Office11ColorCount = 49;

// One row per scheme (blue, olive, silver), in entry order.
extern const std::array<std::array<TColor, Office11ColorCount>, 3> Office11SchemeColorTable;
extern const std::array<Integer, 3> Office11BandMiddlePercent;

struct TOffice11Palette {
  Byte Scheme = Office11SchemeNone;
  bool Themed = false;
  // Plain RGB values: system colours are resolved at each load.
  std::array<TColor, Office11ColorCount> Colors{};
  std::array<TColor, 3> SoftenedColors{};
  std::array<TColor, 3> HalfBlendColors{};
  std::array<TColor, 2> DarkenedColors{};
  TColor SchemeTextColor = clBlack;
  TColor SchemeWindowColor = clBlack;
  TColor SchemeLightColor = clBlack;
  TColor SchemeBackgroundColor = clBlack;
  TColor SchemeAltShadowColor = clBlack;
  Integer BandMiddlePercent = 0;

  // Solid brushes of entries 12, 13, 14, 15, 18, 19, 20, 21, 26, 27, 28 and
  // 29 (nullptr for the other entries) and of the first half-blend colour;
  // they exist only while the palette is referenced.
  std::array<HBRUSH, Office11ColorCount> Brushes{};
  HBRUSH HalfBlendBrush = nullptr;

  std::unique_ptr<TBitmap> SubmenuExpandBitmap;
  std::unique_ptr<TBitmap> ExpandMinusBitmap;
  std::unique_ptr<TBitmap> ExpandPlusBitmap;
  TColor ExpandCornerLightColor = clBlack;
  TColor ExpandCornerDarkColor = clBlack;

  Integer RefCount = 0;
};

// The palette; its entries are black until the first acquire or reload.
const TOffice11Palette& Office11Palette();
// Entry k of the palette.
TColor Office11Color(Integer Index);
HBRUSH Office11SelectionFrameBrush();

// ---------------------------------------------------------------- lifetime

void AcquireOffice11Palette();
void ReleaseOffice11Palette();
// Re-reads the colours; while referenced, brushes and bitmaps are made anew.
void ReloadOffice11Palette();
Byte CurrentOffice11ColorScheme();
bool IsOffice11SchemeThemed();

Byte DetectOffice11ColorScheme();
void LoadOffice11Palette();
void BuildOffice11Brushes();
void FreeOffice11Brushes();
// Maps the glyph's shades (read from the red channel) onto entries 0 and 1;
// the background (the pixel at 0, 0) and black pixels stay.
void RecolorSubmenuExpandBitmap(TBitmap* Bitmap);

// How the palette learns the visual-style state. An empty member means the
// theme binding's answer: AreThemeKindsUsable(0) and GetCurrentThemeName.
struct TOffice11ThemeBinding {
  std::function<bool()> ThemesUsable;
  std::function<HRESULT(LPWSTR FileName, int FileNameSize, LPWSTR ColorName, int ColorNameSize, LPWSTR SizeName,
                        int SizeNameSize)>
      GetCurrentThemeName;
};
void SetOffice11ThemeBinding(TOffice11ThemeBinding Binding);

// ---------------------------------------------------------------- colour arithmetic

// Percent is the weight of Color1; the nearest screen colour of the mix.
TColor MixColors(TColor Color1, TColor Color2, Integer Percent);
TColor BlendSystemLightColor(signed char FacePercent, signed char HighlightPercent, signed char WindowPercent);
TColor FaceTintColor(bool Light);
TColor ScaleColor(TColor Color, Integer Percent);
bool IsButtonFaceBlack();
bool IsButtonFaceWhite();
bool IsBlackFaceColoredText();

// ---------------------------------------------------------------- drawing

void FillRectSolid(HDC DC, const TRect& Rect, TColor Color);
void FrameRectSolid(HDC DC, const TRect& Rect, TColor Color);
// The colour the stepped gradient of PaintGradientRect has at Position (an
// x when Horizontal, else a y).
TColor GetGradientColorAt(const TRect& Rect, Integer Position, TColor Color1, TColor Color2, bool Horizontal);
// Color1 at the left (Horizontal) or top edge, Color2 at the opposite one.
void PaintGradientRect(HDC DC, const TRect& Rect, TColor Color1, TColor Color2, bool Horizontal);
// One-pixel bands through a middle colour at BandMiddlePercent.
void FillOffice11BandGradient(HDC DC, const TRect& Rect, TColor Color1, TColor Color2, bool Horizontal);
void FrameOffice11Selection(HDC DC, const TRect& Rect);
// A filled triangle centred in Rect, pointing down when Down, else right;
// white when selected on a white button face.
struct TgxOffice11ArrowState {
  bool Down = true;
  bool Enabled = true;
  bool Selected = false;
};
void DrawOffice11Arrow(HDC DC, const TRect& Rect, Integer Size, const TgxOffice11ArrowState& State);
// Sized to fit Rect, at least 3.
void DrawOffice11ArrowFitted(HDC DC, const TRect& Rect, const TgxOffice11ArrowState& State);
// A row (Column false) or column of 4-pixel grip dots; a null brush means the
// palette's default brush.
void PaintOffice11GripDots(HDC DC, const TRect& Rect, bool Column, HBRUSH DarkBrush = nullptr,
                           HBRUSH LightBrush = nullptr);
// Three, two and one dots at the bottom-right of Rect; clDefault means the
// palette's default brush.
void PaintOffice11SizeGrip(HDC DC, const TRect& Rect, TColor DarkColor = clDefault, TColor LightColor = clDefault);

// ---------------------------------------------------------------- unit start and end

using TgxGradientFillFunc = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
// "GradientFill" of msimg32, nullptr when the library or the entry is missing.
TgxGradientFillFunc GetGradientFillFunc();
// Replaces the bound entry (nullptr: the band fill); for tests.
void SetGradientFillFunc(TgxGradientFillFunc Func);

// Counted: the first start binds msimg32, the last end frees it.
void InitializeOffice11Unit();
void FinalizeOffice11Unit();

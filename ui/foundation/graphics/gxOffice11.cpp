/*
 * Keeps one shared palette of colours, brushes and small bitmaps, and paints gradients, frames,
 * arrows and grips with it. LoadOffice11Palette takes the colours from a fixed table when a known
 * theme is active and otherwise derives them from the system colours; BuildOffice11Brushes then
 * makes GDI objects from them, so loading comes first. AcquireOffice11Palette and
 * ReleaseOffice11Palette count the holders, and those objects exist while there is at least one. A
 * static object looks up the system's gradient function at start-up; without it the gradients are
 * drawn in bands.
 */
#include "gxOffice11.h"

#include <algorithm>
#include <string>
#include <vector>

#include "SystemSeams.h"
#include "gxThemes.h"
#include "uiDrawing.h"

namespace {

// The casts keep the low eight bits, so components have to lie in 0 to 255.
constexpr TColor rgb(int r, int g, int b) {
  return RGBToColor(static_cast<Byte>(r), static_cast<Byte>(g), static_cast<Byte>(b));
}

}  // namespace

// The row is the scheme value minus one. Each row lists entries 0 to 48, four to a line, so entry
// 12 opens the fourth line. The positions must agree with the case numbers in classicColor and
// classicSource, which fill the same array when no theme applies.
const std::array<std::array<TColor, Office11ColorCount>, 3> Office11SchemeColorTable = {{
    // blue
    {{
        rgb(221, 236, 254), rgb(129, 169, 226), rgb(158, 190, 245), rgb(195, 218, 249),
        rgb(0, 53, 145), rgb(117, 166, 241), rgb(255, 193, 118), rgb(255, 248, 211),
        rgb(255, 221, 152), rgb(254, 149, 82), rgb(59, 97, 156), rgb(123, 164, 224),
        rgb(39, 65, 118), rgb(255, 255, 255), rgb(106, 140, 203), rgb(241, 249, 255),
        rgb(42, 102, 201), rgb(196, 219, 249), rgb(0, 45, 150), rgb(246, 246, 246),
        rgb(255, 238, 194), rgb(0, 0, 128), rgb(255, 244, 204), rgb(255, 208, 145),
        rgb(255, 211, 142), rgb(254, 145, 78), rgb(203, 225, 252), rgb(255, 192, 111),
        rgb(254, 128, 62), rgb(169, 199, 240), rgb(0, 0, 0), rgb(141, 141, 141),
        rgb(190, 218, 251), rgb(251, 230, 148), rgb(196, 218, 250), rgb(0, 45, 150),
        rgb(55, 104, 185), rgb(0, 45, 150), rgb(211, 229, 251), rgb(136, 174, 228),
        rgb(255, 255, 220), rgb(247, 192, 91), rgb(251, 230, 148), rgb(238, 149, 21),
        rgb(232, 127, 8), rgb(247, 218, 124), rgb(89, 135, 214), rgb(3, 56, 147),
        rgb(255, 255, 255),
    }},
    // olive
    {{
        rgb(244, 247, 222), rgb(183, 198, 145), rgb(217, 217, 167), rgb(242, 240, 228),
        rgb(96, 119, 107), rgb(176, 194, 140), rgb(255, 193, 118), rgb(255, 248, 211),
        rgb(255, 221, 152), rgb(254, 149, 82), rgb(96, 128, 88), rgb(181, 196, 143),
        rgb(81, 94, 51), rgb(255, 255, 255), rgb(96, 128, 88), rgb(244, 247, 222),
        rgb(116, 134, 94), rgb(225, 222, 173), rgb(117, 141, 94), rgb(244, 244, 238),
        rgb(255, 238, 194), rgb(63, 93, 56), rgb(255, 244, 204), rgb(255, 208, 145),
        rgb(255, 211, 142), rgb(254, 145, 78), rgb(216, 227, 182), rgb(255, 192, 111),
        rgb(254, 128, 62), rgb(197, 212, 159), rgb(0, 0, 0), rgb(141, 141, 141),
        rgb(175, 186, 145), rgb(251, 230, 148), rgb(242, 241, 228), rgb(96, 128, 88),
        rgb(115, 137, 84), rgb(117, 141, 94), rgb(242, 245, 219), rgb(188, 201, 151),
        rgb(255, 255, 220), rgb(247, 192, 91), rgb(251, 230, 148), rgb(238, 149, 21),
        rgb(232, 127, 8), rgb(247, 218, 124), rgb(175, 192, 130), rgb(99, 122, 68),
        rgb(255, 255, 255),
    }},
    // silver
    {{
        rgb(243, 244, 250), rgb(153, 151, 181), rgb(215, 215, 229), rgb(243, 243, 247),
        rgb(118, 116, 146), rgb(179, 178, 200), rgb(255, 193, 118), rgb(255, 248, 211),
        rgb(255, 221, 152), rgb(254, 149, 82), rgb(124, 124, 148), rgb(147, 145, 176),
        rgb(84, 84, 117), rgb(255, 255, 255), rgb(110, 109, 143), rgb(255, 255, 255),
        rgb(122, 121, 153), rgb(219, 218, 228), rgb(124, 124, 148), rgb(253, 250, 255),
        rgb(255, 238, 194), rgb(75, 75, 111), rgb(255, 244, 204), rgb(255, 208, 145),
        rgb(255, 211, 142), rgb(254, 145, 78), rgb(214, 211, 231), rgb(255, 192, 111),
        rgb(254, 128, 62), rgb(192, 192, 211), rgb(0, 0, 0), rgb(141, 141, 141),
        rgb(229, 229, 235), rgb(251, 230, 148), rgb(243, 243, 247), rgb(124, 124, 148),
        rgb(112, 111, 145), rgb(124, 124, 148), rgb(240, 241, 248), rgb(160, 158, 186),
        rgb(255, 255, 220), rgb(247, 192, 91), rgb(251, 230, 148), rgb(238, 149, 21),
        rgb(232, 127, 8), rgb(247, 218, 124), rgb(168, 167, 191), rgb(112, 111, 145),
        rgb(255, 255, 255),
    }},
}};

// Same row order as the colour table. FillOffice11BandGradient divides the value by 200, so 100
// would put the middle colour halfway between the two ends; 41 puts it 20.5 percent and 125 puts
// it 62.5 percent of the way to the second colour.
const std::array<Integer, 3> Office11BandMiddlePercent = {41, 125, 40};

namespace {

// InitCount lets initialisation and finalisation nest. Msimg32 has to stay loaded for as long as a
// GradientFill taken from it may be called.
struct Office11UnitState {
  Integer InitCount = 0;
  HMODULE Msimg32 = nullptr;
  TgxGradientFillFunc GradientFill = nullptr;
};

// Constant-initialised, so other units may use them during their own start-up.
Office11UnitState gUnit;
TOffice11Palette gPalette;
TOffice11ThemeBinding gBinding;

// Entries that get a lasting brush in BuildOffice11Brushes. The others keep a null brush, for
// which BrushChoice makes a temporary one.
constexpr std::array<Integer, 12> BrushedEntries = {12, 13, 14, 15, 18, 19, 20, 21, 26, 27, 28, 29};

// Turns system colour constants into their current RGB value and drops the high byte, so that
// results can be compared with each other and handed to GDI.
Cardinal resolve(TColor Color) { return ColorToRGB(Color) & 0xFFFFFF; }
// Red is in the lowest byte, so index 0 is red, 1 green and 2 blue.
int channel(Cardinal rgbValue, int index) { return static_cast<int>((rgbValue >> (8 * index)) & 0xFF); }
Byte clampByte(int v) { return static_cast<Byte>(std::clamp(v, 0, 255)); }
TColor fromChannels(const int (&c)[3]) { return RGBToColor(clampByte(c[0]), clampByte(c[1]), clampByte(c[2])); }

// A function set through SetOffice11ThemeBinding takes the place of the system query, here and in
// currentThemeName.
bool themesUsable() { return gBinding.ThemesUsable ? gBinding.ThemesUsable() : AreThemeKindsUsable(0); }

HRESULT currentThemeName(LPWSTR file, int fileSize, LPWSTR color, int colorSize, LPWSTR size, int sizeSize) {
  if (gBinding.GetCurrentThemeName) return gBinding.GetCurrentThemeName(file, fileSize, color, colorSize, size, sizeSize);
  return GetCurrentThemeName(file, fileSize, color, colorSize, size, sizeSize);
}

// Theme file and colour names are plain ASCII; the system's case mapping is not needed.
std::wstring asciiUpper(const wchar_t* text) {
  std::wstring result(text);
  for (auto& c : result)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return result;
}

TColor nearLight(signed char face, signed char highlight, signed char window) {
  return NearestScreenColor(BlendSystemLightColor(face, highlight, window));
}

// The classic column: colours computed from the system colours.
TColor classicColor(Integer k) {
  // An entry is handled either here or in classicSource. A new one must be added to one of the
  // two, or it comes out black.
  switch (k) {
    case 0: return MixColors(clBtnFace, clWindow, 22);
    case 1: return MixColors(clBtnFace, clWindow, 96);
    case 2: case 11: case 32: return static_cast<TColor>(resolve(clBtnFace));
    case 3: return MixColors(clBtnFace, clWindow, 20);
    case 4: case 16: case 18: case 36: return static_cast<TColor>(resolve(clBtnShadow));
    case 5: return MixColors(clBtnShadow, clWindow, 74);
    case 6: return nearLight(-15, 29, 86);
    case 8: return nearLight(42, 11, 47);
    case 10: return MixColors(clBtnFace, clWindow, 85);
    case 12: return MixColors(clBtnShadow, clWindow, 76);
    case 13: case 19: return static_cast<TColor>(resolve(clWindow));
    case 14: return MixColors(clBtnShadow, clWindow, 70);
    case 15: return clWhite;
    case 20: return nearLight(-2, 30, 72);
    case 21: return static_cast<TColor>(resolve(clHighlight));
    case 27: return BlendSystemLightColor(41, 11, 48);
    case 28: return nearLight(14, 44, 40);
    case 30: return static_cast<TColor>(resolve(clBtnText));
    case 31: return static_cast<TColor>(resolve(clGrayText));
    case 37: return NearestScreenColor(clBtnShadow);
    case 38: return FaceTintColor(true);
    case 39: return FaceTintColor(false);
    case 48: return static_cast<TColor>(resolve(clHighlightText));
    default: return clBlack;
  }
}

// The entry whose classic value an entry repeats, or -1.
Integer classicSource(Integer k) {
  // Sources may themselves be repeats: 41 leads to 23 and 23 to 20. The chains must not form a
  // circle, or the loop in loadClassicColors would not end.
  switch (k) {
    case 7: return 6;
    case 9: return 8;
    case 17: case 26: case 29: return 1;
    case 22: case 23: return 20;
    case 24: case 25: case 44: case 45: return 28;
    case 33: case 42: case 43: return 27;
    case 34: return 2;
    case 35: return 18;
    case 40: return 22;
    case 41: return 23;
    case 46: case 47: return 37;
    default: return -1;
  }
}

void loadClassicColors(std::array<TColor, Office11ColorCount>& colors) {
  // Two passes are needed because a repeat can point forwards: entry 24 copies entry 28, which
  // must have been computed by then.
  for (Integer k = 0; k < Office11ColorCount; ++k)
    if (classicSource(k) < 0) colors[k] = classicColor(k);
  // Follows each chain to an entry with a colour of its own; such an entry is simply assigned to
  // itself.
  for (Integer k = 0; k < Office11ColorCount; ++k) {
    Integer source = k;
    while (classicSource(source) >= 0) source = classicSource(source);
    colors[k] = colors[source];
  }
}

// ---------------------------------------------------------------- built-in artwork

// Used when the program carries no picture of that name.
std::unique_ptr<TBitmap> drawnBitmap(Integer width, Integer height, const std::function<TColor(int, int)>& pixel) {
  auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
  TCanvas* canvas = bitmap->GetCanvas();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) canvas->SetPixels(x, y, pixel(x, y));
  return bitmap;
}

// A shaded disc with a black double chevron on a magenta background; the
// shades run from red 255 at the top to red 160 at the bottom.
TColor submenuExpandPixel(int x, int y) {
  // Doubling the coordinates makes the centre of the 16 pixel square, 7.5, a whole number: x runs
  // from -15 to 15. The corners fall outside the circle and stay magenta, which
  // RecolorSubmenuExpandBitmap relies on when it reads the background from the first pixel.
  const int dx = 2 * x - 15, dy = 2 * y - 15;
  if (dx * dx + dy * dy > 15 * 15) return rgb(255, 0, 255);
  for (int top : {4, 8}) {
    // Each chevron is three rows high and closes downwards: columns 5, 6, 9 and 10 in its first
    // row, 7 and 8 in its last.
    const int k = y - top;
    if (k >= 0 && k <= 2 && (x == 5 + k || x == 6 + k || x == 9 - k || x == 10 - k)) return clBlack;
  }
  const int v = 255 - y * 95 / 15;
  return rgb(v, v, v);
}

// Draws an 11 by 11 button: white corners, a one-pixel border, a bar in row 5 and, for plus, a
// second bar in column 5. The face darkens downwards, from v = 255 in row 1 to 215 in row 9.
TColor expandButtonPixel(int x, int y, bool plus) {
  const bool edgeX = x == 0 || x == 10, edgeY = y == 0 || y == 10;
  if (edgeX && edgeY) return clWhite;
  if (edgeX || edgeY) return rgb(120, 152, 181);
  if ((y == 5 && x >= 3 && x <= 7) || (plus && x == 5 && y >= 3 && y <= 7)) return clBlack;
  const int v = 255 - (y - 1) * 40 / 8;
  return rgb(v - 8, v - 4, v);
}

std::unique_ptr<TBitmap> programBitmap(const char* name, Integer width, Integer height,
                                       const std::function<TColor(int, int)>& pixel) {
  // The zero sizes load the picture at its own size; width and height apply only to the drawn
  // substitute.
  HANDLE image = LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  if (!image) return drawnBitmap(width, height, pixel);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetHandle(static_cast<HBITMAP>(image));
  // Recoloured pixels must keep their exact colours, which a palette can't promise.
  bitmap->SetPixelFormat(pf24bit);
  return bitmap;
}

// A brush given by the caller, else the palette's, else a temporary one of
// the entry's colour (the palette isn't referenced).
struct BrushChoice {
  HBRUSH Brush = nullptr;
  HBRUSH Owned = nullptr;
  BrushChoice(HBRUSH given, Integer entry) {
    Brush = given ? given : gPalette.Brushes[entry];
    if (!Brush) Brush = Owned = CreateSolidBrush(resolve(gPalette.Colors[entry]));
  }
  // Only the temporary brush is deleted; one from the caller or the palette belongs to its owner.
  ~BrushChoice() {
    if (Owned) DeleteObject(Owned);
  }
  // A copy would delete the same temporary brush a second time.
  BrushChoice(const BrushChoice&) = delete;
  BrushChoice& operator=(const BrushChoice&) = delete;
};

void fillWith(HDC dc, const TRect& r, HBRUSH brush) {
  if (r.Right > r.Left && r.Bottom > r.Top) FillRect(dc, AsRECT(&r), brush);
}

// Declared after gUnit and gPalette, so it is destroyed before them and finalisation still finds
// both intact.
struct Office11UnitLifetime {
  Office11UnitLifetime() { InitializeOffice11Unit(); }
  ~Office11UnitLifetime() { FinalizeOffice11Unit(); }
} gLifetime;

}  // namespace

const TOffice11Palette& Office11Palette() { return gPalette; }

// An index outside the palette gives black instead of reading past the array.
TColor Office11Color(Integer Index) {
  return Index >= 0 && Index < Office11ColorCount ? gPalette.Colors[Index] : clBlack;
}

// The handle stays the palette's: callers must not delete it, and it is null while nobody holds
// the palette. Fetch it again after a reload, which replaces it.
HBRUSH Office11SelectionFrameBrush() { return gPalette.Brushes[21]; }

// ---------------------------------------------------------------- lifetime

void AcquireOffice11Palette() {
  // Only the first holder loads the colours and creates the objects; later ones share them. A
  // theme change in between needs ReloadOffice11Palette.
  if (gPalette.RefCount == 0) {
    LoadOffice11Palette();
    BuildOffice11Brushes();
  }
  ++gPalette.RefCount;
}

void ReleaseOffice11Palette() {
  // An unbalanced release must not drive the count below zero.
  if (gPalette.RefCount == 0) return;
  // The colours stay readable after the last release; only brushes and bitmaps go.
  if (--gPalette.RefCount == 0) FreeOffice11Brushes();
}

// Colours are refreshed even without holders, but the GDI objects are rebuilt only while someone
// holds the palette. Brush handles and bitmap pointers fetched earlier are no longer valid
// afterwards.
void ReloadOffice11Palette() {
  LoadOffice11Palette();
  if (gPalette.RefCount > 0) {
    FreeOffice11Brushes();
    BuildOffice11Brushes();
  }
}

Byte CurrentOffice11ColorScheme() { return gPalette.Scheme; }
bool IsOffice11SchemeThemed() { return gPalette.Themed; }

// Takes effect at the next load; the colours already in the palette stay until then.
void SetOffice11ThemeBinding(TOffice11ThemeBinding Binding) { gBinding = std::move(Binding); }

// Identifies the scheme from the names of the active theme file and its colour variant. Unusable
// themes, a failed query or an unknown colour name all give Office11SchemeNone, which leads to the
// classic colours.
Byte DetectOffice11ColorScheme() {
  if (!themesUsable()) return Office11SchemeNone;
  constexpr int size = 1024;
  std::vector<wchar_t> file(size), color(size), sizeName(size);
  if (FAILED(currentThemeName(file.data(), size, color.data(), size, sizeName.data(), size)))
    return Office11SchemeNone;
  // Guarantees a terminator before the buffers are read as strings.
  file[size - 1] = color[size - 1] = 0;
  std::wstring fileName = asciiUpper(file.data());
  const auto slash = fileName.find_last_of(L"\\/:");
  // Cuts the path off, so "C:\THEMES\LUNA.MSSTYLES" is compared as "LUNA.MSSTYLES".
  if (slash != std::wstring::npos) fileName.erase(0, slash + 1);
  // Up to major version 5 the file name must match. From version 6 on a different theme file is
  // accepted, and the colour name alone decides.
  if (fileName != L"LUNA.MSSTYLES" && GetOSVersion().Major <= 5) return Office11SchemeNone;
  const std::wstring colorName = asciiUpper(color.data());
  if (colorName == L"NORMALCOLOR") return Office11SchemeBlue;
  if (colorName == L"HOMESTEAD") return Office11SchemeOlive;
  if (colorName == L"METALLIC") return Office11SchemeSilver;
  return Office11SchemeNone;
}

void LoadOffice11Palette() {
  auto& p = gPalette;
  p.Scheme = DetectOffice11ColorScheme();
  p.Themed = p.Scheme != Office11SchemeNone && themesUsable();
  if (p.Themed) {
    p.Colors = Office11SchemeColorTable[p.Scheme - 1];
    p.BandMiddlePercent = Office11BandMiddlePercent[p.Scheme - 1];
  } else {
    loadClassicColors(p.Colors);
    p.BandMiddlePercent = 75;
  }
  // The blends below read the entries just loaded, so they have to follow both branches. The
  // percentage belongs to the first colour: 90 keeps nine tenths of entry 5 and adds one tenth of
  // entry 0.
  const auto& c = p.Colors;
  if (p.Themed)
    p.SoftenedColors = {MixColors(c[5], c[0], 90), MixColors(c[7], c[0], 90), MixColors(c[9], c[0], 90)};
  else
    p.SoftenedColors = {MixColors(c[4], clWindow, 50), MixColors(c[6], clWindow, 50), MixColors(c[8], clWindow, 50)};
  p.HalfBlendColors = {MixColors(c[4], c[11], 50), MixColors(c[6], c[11], 50), MixColors(c[8], c[11], 50)};
  p.DarkenedColors = {MixColors(c[0], clBlack, 92), MixColors(c[1], clBlack, 92)};
  // The classic side stores system colour constants, not RGB values, so these five still follow a
  // change of system colours without a reload.
  p.SchemeTextColor = p.Themed ? clBlack : clBtnText;
  p.SchemeWindowColor = p.Themed ? clWhite : clWindow;
  p.SchemeLightColor = p.Themed ? clWhite : clBtnHighlight;
  p.SchemeBackgroundColor = p.Themed ? rgb(253, 238, 201) : clBtnFace;
  p.SchemeAltShadowColor = p.Themed ? c[11] : clBtnShadow;
}

// Expects loaded colours and no brushes from an earlier build, since the handles are overwritten
// without being deleted; ReloadOffice11Palette therefore frees first.
void BuildOffice11Brushes() {
  auto& p = gPalette;
  for (Integer k : BrushedEntries) p.Brushes[k] = CreateSolidBrush(resolve(p.Colors[k]));
  p.HalfBlendBrush = CreateSolidBrush(resolve(p.HalfBlendColors[0]));
  p.SubmenuExpandBitmap = programBitmap("GXSUBMENUEXPAND", 16, 16, submenuExpandPixel);
  p.ExpandMinusBitmap =
      programBitmap("GXEXPANDBUTTON_MINUS", 11, 11, [](int x, int y) { return expandButtonPixel(x, y, false); });
  p.ExpandPlusBitmap =
      programBitmap("GXEXPANDBUTTON_PLUS", 11, 11, [](int x, int y) { return expandButtonPixel(x, y, true); });
  // Works on the fresh bitmap, because recolouring reads the original shades from its pixels. A
  // change of colours therefore needs a newly made bitmap.
  RecolorSubmenuExpandBitmap(p.SubmenuExpandBitmap.get());
  p.ExpandCornerLightColor = rgb(158, 174, 191);
  p.ExpandCornerDarkColor = rgb(46, 70, 95);
}

// Resets each handle after deleting it, so a second call does nothing and BrushChoice falls back
// to temporary brushes.
void FreeOffice11Brushes() {
  auto& p = gPalette;
  p.SubmenuExpandBitmap.reset();
  p.ExpandMinusBitmap.reset();
  p.ExpandPlusBitmap.reset();
  for (auto& brush : p.Brushes) {
    if (brush) DeleteObject(brush);
    brush = nullptr;
  }
  if (p.HalfBlendBrush) DeleteObject(p.HalfBlendBrush);
  p.HalfBlendBrush = nullptr;
}

// Replaces the shades of a picture by a blend of palette entries 0 and 1, using the red channel as
// brightness: the brightest shade becomes entry 0, the darkest entry 1. The top left pixel defines
// the background, which stays, as does black.
void RecolorSubmenuExpandBitmap(TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->GetEmpty()) return;
  const Integer width = Bitmap->GetWidth(), height = Bitmap->GetHeight();
  TCanvas* canvas = Bitmap->GetCanvas();
  std::vector<TColor> pixels(static_cast<size_t>(width) * height);
  for (Integer y = 0; y < height; ++y)
    for (Integer x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = canvas->GetPixels(x, y);
  const TColor background = pixels[0];
  const TColor c1 = gPalette.Colors[0];
  TColor c2 = gPalette.Colors[1];
  // Two equal colours would flatten the shading, so the second becomes black, or white when the
  // first is black.
  if (resolve(c1) == resolve(c2)) c2 = resolve(c1) == 0 ? clWhite : clBlack;
  auto shaded = [&](TColor p) { return p != background && (p & 0xFFFFFF) != 0; };
  // The range is measured over the whole picture before any pixel is replaced, so it reflects only
  // original shades.
  int minRed = 255, maxRed = 1;
  for (TColor p : pixels)
    if (shaded(p)) {
      minRed = std::min(minRed, channel(p, 0));
      maxRed = std::max(maxRed, channel(p, 0));
    }
  for (Integer y = 0; y < height; ++y)
    for (Integer x = 0; x < width; ++x) {
      const TColor p = pixels[static_cast<size_t>(y) * width + x];
      if (!shaded(p)) continue;
      // A glyph of one shade has no range to spread: all of it takes C1.
      const Integer percent = maxRed > minRed ? MulDiv(channel(p, 0) - minRed, 100, maxRed - minRed) : 100;
      canvas->SetPixels(x, y, MixColors(c1, c2, percent));
    }
}

// ---------------------------------------------------------------- colour arithmetic

TColor MixColors(TColor Color1, TColor Color2, Integer Percent) {
  const Cardinal a = resolve(Color1), b = resolve(Color2);
  int c[3];
  // Both products are rounded separately, so two channels of 255 at 50 percent add up to 128 + 128
  // = 256; fromChannels brings that back to 255.
  for (int i = 0; i < 3; ++i) c[i] = MulDiv(channel(b, i), 100 - Percent, 100) + MulDiv(channel(a, i), Percent, 100);
  return NearestScreenColor(fromChannels(c));
}

TColor BlendSystemLightColor(signed char FacePercent, signed char HighlightPercent, signed char WindowPercent) {
  return static_cast<TColor>(resolve(BlendSystemColors(FacePercent, HighlightPercent, WindowPercent)));
}

TColor FaceTintColor(bool Light) {
  const Cardinal face = resolve(clBtnFace);
  int c[3];
  for (int i = 0; i < 3; ++i) {
    const int v = channel(face, i);
    // Light squeezes 0 to 255 into 128 to 255, the other variant into 4 to 255. A channel of 212
    // becomes 105 + 128 = 233, or 212 - 3 + 4 = 213.
    c[i] = Light ? v * 127 / 255 + 128 : static_cast<Byte>(v - v * 4 / 255 + 4);
  }
  return NearestScreenColor(fromChannels(c));
}

// Percentages above 100 brighten until a channel reaches its limit: 150 percent of 200 is 300 and
// ends as 255. Fractions are cut off.
TColor ScaleColor(TColor Color, Integer Percent) {
  const Cardinal value = resolve(Color);
  int c[3];
  for (int i = 0; i < 3; ++i) c[i] = static_cast<int>(Percent * channel(value, i) / 100.0);
  return fromChannels(c);
}

bool IsButtonFaceBlack() { return (GetSysColor(COLOR_BTNFACE) & 0xFFFFFF) == 0; }
bool IsButtonFaceWhite() { return (GetSysColor(COLOR_BTNFACE) & 0xFFFFFF) == 0xFFFFFF; }
bool IsBlackFaceColoredText() {
  return IsButtonFaceBlack() && (GetSysColor(COLOR_BTNTEXT) & 0xFFFFFF) != 0xFFFFFF;
}

// ---------------------------------------------------------------- drawing

void FillRectSolid(HDC DC, const TRect& Rect, TColor Color) {
  // clNone means that nothing is painted, so callers can pass it on without a test of their own.
  if (Color == clNone) return;
  HBRUSH brush = CreateSolidBrush(resolve(Color));
  FillRect(DC, AsRECT(&Rect), brush);
  DeleteObject(brush);
}

void FrameRectSolid(HDC DC, const TRect& Rect, TColor Color) {
  if (Color == clNone) return;
  HBRUSH brush = CreateSolidBrush(resolve(Color));
  FrameRect(DC, AsRECT(&Rect), brush);
  DeleteObject(brush);
}

// Gives the colour that belongs to one row or column of a stepped gradient without drawing it,
// with the same step count and colour formula as the bands in PaintGradientRect. Positions outside
// Rect get the nearest end colour.
TColor GetGradientColorAt(const TRect& Rect, Integer Position, TColor Color1, TColor Color2, bool Horizontal) {
  const Cardinal a = resolve(Color1), b = resolve(Color2);
  const Integer start = Horizontal ? Rect.Left : Rect.Top;
  const Integer extent = Horizontal ? Rect.Width() : Rect.Height();
  const Integer steps = std::min(extent, 256);
  // One step or none: there is no second colour to reach.
  if (steps <= 1) return static_cast<TColor>(a);
  // Maps a pixel to its step: at offset 256 of 512 pixels, 257 * 256 / 512 rounds to 129, which
  // gives step 128. Up to 256 pixels the step is simply the offset.
  const Integer i = std::clamp(MulDiv(Position - start + 1, steps, extent) - 1, 0, steps - 1);
  int c[3];
  // Dividing by steps - 1 makes the last step reach Color2 exactly.
  for (int k = 0; k < 3; ++k) c[k] = channel(a, k) + MulDiv(i, channel(b, k) - channel(a, k), steps - 1);
  return fromChannels(c);
}

void PaintGradientRect(HDC DC, const TRect& Rect, TColor Color1, TColor Color2, bool Horizontal) {
  const Cardinal a = resolve(Color1), b = resolve(Color2);
  if (a == b) {
    FillRectSolid(DC, Rect, static_cast<TColor>(a));
    return;
  }
  if (gUnit.GradientFill) {
    TRIVERTEX vertices[2] = {};
    vertices[0].x = Rect.Left;
    vertices[0].y = Rect.Top;
    vertices[1].x = Rect.Right;
    vertices[1].y = Rect.Bottom;
    for (int v = 0; v < 2; ++v) {
      const Cardinal c = v == 0 ? a : b;
      // The vertices take 16-bit channels, so the 8-bit value moves to the high byte: 255 becomes
      // 65280.
      vertices[v].Red = static_cast<COLOR16>(channel(c, 0) << 8);
      vertices[v].Green = static_cast<COLOR16>(channel(c, 1) << 8);
      vertices[v].Blue = static_cast<COLOR16>(channel(c, 2) << 8);
      vertices[v].Alpha = 0;
    }
    GRADIENT_RECT mesh{0, 1};
    gUnit.GradientFill(DC, vertices, 2, &mesh, 1, Horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
    return;
  }
  // Without the system function the rect is filled in at most 256 solid bands, as many as a
  // channel has levels.
  const Integer start = Horizontal ? Rect.Left : Rect.Top;
  const Integer end = Horizontal ? Rect.Right : Rect.Bottom;
  const Integer extent = end - start;
  if (extent <= 0) return;
  const Integer steps = std::min(extent, 256);
  Integer bandStart = start;
  for (Integer i = 0; i < steps && bandStart < end; ++i) {
    // Band ends are computed from the start each time, so rounding doesn't add up and the last
    // band ends exactly at the edge. With 300 pixels and 256 steps, the first three bands end at
    // 1, 2 and 4.
    const Integer bandEnd = start + MulDiv(i + 1, extent, steps);
    if (bandEnd > bandStart) {
      int c[3];
      for (int k = 0; k < 3; ++k)
        c[k] = channel(a, k) + (steps > 1 ? MulDiv(i, channel(b, k) - channel(a, k), steps - 1) : 0);
      TRect band = Horizontal ? TRect{bandStart, Rect.Top, bandEnd, Rect.Bottom}
                              : TRect{Rect.Left, bandStart, Rect.Right, bandEnd};
      FillRectSolid(DC, band, fromChannels(c));
      bandStart = bandEnd;
    }
  }
}

// Runs from Color1 to Color2 through a middle colour placed by BandMiddlePercent, as two straight
// ramps that meet at pixel n / 2.
void FillOffice11BandGradient(HDC DC, const TRect& Rect, TColor Color1, TColor Color2, bool Horizontal) {
  const Cardinal a = resolve(Color1), b = resolve(Color2);
  if (a == b) {
    FillRectSolid(DC, Rect, static_cast<TColor>(a));
    return;
  }
  const Integer n = Horizontal ? Rect.Width() : Rect.Height();
  if (n < 1) return;
  const Integer half = n / 2;
  int c1[3], c2[3], middle[3], end1[3] = {}, start2[3] = {};
  for (int k = 0; k < 3; ++k) {
    c1[k] = channel(a, k);
    c2[k] = channel(b, k);
    // With channels 200 and 100 and a percentage of 75, the middle is 200 - 38 = 162.
    middle[k] = c1[k] - MulDiv(c1[k] - c2[k], gPalette.BandMiddlePercent, 200);
    // A one-pixel rect has no first half: its only band is the middle.
    if (half > 0) {
      // Extends each ramp to the full length, so that the loop can divide by n - 1 for both
      // halves. For n = 10, channels 200 and 100 and middle 162, the first ramp heads for 200 - 76
      // = 124 and the second starts from 100 + 124 = 224.
      end1[k] = c1[k] - MulDiv(c1[k] - middle[k], n, half);
      start2[k] = c2[k] + MulDiv(middle[k] - c2[k], n, half);
    }
  }
  for (Integer i = 0; i < n; ++i) {
    int c[3];
    for (int k = 0; k < 3; ++k) {
      // In that example pixel 4 gets 166, pixel 5 the middle 162, pixel 6 gets 141 and pixel 9
      // ends at 100. With n = 1 the single pixel is the middle, so the division by n - 1 isn't
      // reached.
      if (i < half)
        c[k] = c1[k] + MulDiv(i, end1[k] - c1[k], n - 1);
      else if (i == half)
        c[k] = middle[k];
      else
        c[k] = start2[k] + MulDiv(i, c2[k] - start2[k], n - 1);
    }
    TRect band = Horizontal ? TRect{Rect.Left + i, Rect.Top, Rect.Left + i + 1, Rect.Bottom}
                            : TRect{Rect.Left, Rect.Top + i, Rect.Right, Rect.Top + i + 1};
    if (band.Right > band.Left && band.Bottom > band.Top) FillRectSolid(DC, band, fromChannels(c));
  }
}

// On a black button face the frame takes the system's highlight text colour. Otherwise it uses
// entry 21, through a temporary brush when nobody holds the palette.
void FrameOffice11Selection(HDC DC, const TRect& Rect) {
  if (IsButtonFaceBlack() || IsBlackFaceColoredText()) {
    FrameRectSolid(DC, Rect, clHighlightText);
    return;
  }
  BrushChoice brush(nullptr, 21);
  FrameRect(DC, AsRECT(&Rect), brush.Brush);
}

// Draws a filled triangle centred in Rect, pointing down or right. Size is its depth in that
// direction, and its base is 2 * Size - 1 pixels long. The disabled colour takes precedence over
// the selected one.
void DrawOffice11Arrow(HDC DC, const TRect& Rect, Integer Size, const TgxOffice11ArrowState& State) {
  TColor color;
  if (!State.Enabled)
    color = gPalette.Colors[31];
  else if (State.Selected && IsButtonFaceWhite())
    color = clWhite;
  else
    color = gPalette.Colors[30];
  const Integer s = Size;
  POINT points[3];
  if (State.Down) {
    // Size 3 in a 16 by 16 rect at the origin gives x = 5 and y = 6, so the corners are (5, 6),
    // (9, 6) and the tip (7, 8).
    const Integer x = (Rect.Left + Rect.Right - (2 * s - 1)) / 2, y = (Rect.Top + Rect.Bottom - s) / 2;
    points[0] = {x, y};
    points[1] = {x + 2 * s - 2, y};
    points[2] = {x + s - 1, y + s - 1};
  } else {
    const Integer x = (Rect.Left + Rect.Right - s) / 2, y = (Rect.Top + Rect.Bottom - (2 * s - 1)) / 2;
    points[0] = {x, y};
    points[1] = {x, y + 2 * s - 2};
    points[2] = {x + s - 1, y + s - 1};
  }
  HPEN pen = CreatePen(PS_SOLID, 1, resolve(color));
  HBRUSH brush = CreateSolidBrush(resolve(color));
  HGDIOBJ oldPen = SelectObject(DC, pen);
  HGDIOBJ oldBrush = SelectObject(DC, brush);
  Polygon(DC, points, 3);
  // The old objects go back first, because a pen or brush must not be deleted while it is selected
  // into a device context.
  SelectObject(DC, oldBrush);
  SelectObject(DC, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// Derives the arrow size from the side along its base: a width of 21 leaves 13 and gives size 7
// with a base of 13, a width of 20 leaves 12 and gives size 5 with a base of 9. The minimum of 3
// also covers rects narrower than the margin.
void DrawOffice11ArrowFitted(HDC DC, const TRect& Rect, const TgxOffice11ArrowState& State) {
  const Integer length = State.Down ? Rect.Width() - 8 : Rect.Height() - 6;
  Integer size = (length - 1) / 2;
  if (length % 2 != 0) ++size;
  DrawOffice11Arrow(DC, Rect, std::max(size, 3), State);
}

// Paints a line of dots in 4 pixel cells, downwards for Column and otherwise to the right. A null
// brush selects palette entry 12 for the dark part or 13 for the light part.
void PaintOffice11GripDots(HDC DC, const TRect& Rect, bool Column, HBRUSH DarkBrush, HBRUSH LightBrush) {
  BrushChoice dark(DarkBrush, 12), light(LightBrush, 13);
  const Integer r = Column ? Rect.Height() % 4 : Rect.Width() % 4;
  // Spreads what is left over from whole cells: remainders of 1, 2 and 3 all shift the first cell
  // by one pixel.
  const Integer offset = r == 0 || r == 1 ? r : r / 2;
  TRect cell = Bounds(Rect.Left, Rect.Top, 4, 4);
  if (Column) {
    cell.Top += offset;
    cell.Bottom += offset;
  } else {
    cell.Left += offset;
    cell.Right += offset;
  }
  do {
    // The light square lies one pixel lower and further right and is painted first, so the dark
    // one covers the pixel they share.
    fillWith(DC, TRect{cell.Left + 1, cell.Top + 1, cell.Left + 3, cell.Top + 3}, light.Brush);
    fillWith(DC, TRect{cell.Left, cell.Top, cell.Left + 2, cell.Top + 2}, dark.Brush);
    if (Column) {
      cell.Top += 4;
      cell.Bottom += 4;
    } else {
      cell.Left += 4;
      cell.Right += 4;
    }
  } while (Column ? cell.Bottom <= Rect.Bottom : cell.Right <= Rect.Right);
}

// Builds a triangle in the bottom right corner from three rows of dots. The rows shrink from 12 to
// 8 to 4 pixels and so hold three, two and one dots from the bottom up. clDefault leaves the
// choice of colour to the palette.
void PaintOffice11SizeGrip(HDC DC, const TRect& Rect, TColor DarkColor, TColor LightColor) {
  HBRUSH dark = DarkColor != clDefault ? CreateSolidBrush(resolve(DarkColor)) : nullptr;
  HBRUSH light = LightColor != clDefault ? CreateSolidBrush(resolve(LightColor)) : nullptr;
  TRect r{Rect.Right - 12, Rect.Bottom - 3, Rect.Right, Rect.Bottom};
  for (int step = 0; step < 3; ++step) {
    PaintOffice11GripDots(DC, r, false, dark, light);
    r.Left += 4;
    r.Top -= 4;
    r.Bottom -= 4;
  }
  // PaintOffice11GripDots leaves brushes it was given alone, so the ones created here are deleted
  // here.
  if (dark) DeleteObject(dark);
  if (light) DeleteObject(light);
}

// ---------------------------------------------------------------- unit start and end

TgxGradientFillFunc GetGradientFillFunc() { return gUnit.GradientFill; }
// Passing nullptr makes PaintGradientRect draw its own bands.
void SetGradientFillFunc(TgxGradientFillFunc Func) { gUnit.GradientFill = Func; }

// Only the first of nested calls loads the library. If the library or the function isn't found,
// the pointer keeps its value, null at start-up, and gradients are painted in bands.
void InitializeOffice11Unit() {
  if (gUnit.InitCount++ > 0) return;
  gUnit.Msimg32 = LoadLibraryA("msimg32.dll");
  if (gUnit.Msimg32)
    gUnit.GradientFill = reinterpret_cast<TgxGradientFillFunc>(
        reinterpret_cast<void*>(GetProcAddress(gUnit.Msimg32, "GradientFill")));
}

// Does its work when the last matching call arrives; a surplus call is ignored.
void FinalizeOffice11Unit() {
  if (gUnit.InitCount == 0 || --gUnit.InitCount > 0) return;
  // Holders that never released leave their brushes to the end of the unit.
  FreeOffice11Brushes();
  // With the count at zero, a holder that releases late returns early from ReleaseOffice11Palette.
  gPalette.RefCount = 0;
  // Cleared before the library is unloaded, so no pointer into it remains.
  gUnit.GradientFill = nullptr;
  if (gUnit.Msimg32) FreeLibrary(gUnit.Msimg32);
  gUnit.Msimg32 = nullptr;
}

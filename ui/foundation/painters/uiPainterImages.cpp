/*
 * Keeps shared images that painters draw with: radio buttons for each look and state, indicator
 * glyphs and two scroll bar patterns. The radio list measures the system's radio button, sorts
 * pixels into classes such as ring, interior and dot, then colours that one pattern for each
 * combination. Drawing turns the wanted combination into a key, the key into an image index, and
 * copies that image. Indicators and patterns are made at program start, radio images on first
 * request. A system palette change recolours the radio images, and shutdown deletes the shared
 * objects.
 */
#include "uiPainterImages.h"

#include <cstring>

#include "Colors.h"
#include "gxOffice11.h"
#include "uiDrawing.h"

namespace detail {
namespace {

// A top-down 32-bit DIB with its own memory DC, for reading and writing pixels.
class TDibSurface {
 public:
  TDibSurface(Integer AWidth, Integer AHeight) : FWidth(AWidth), FHeight(AHeight) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = AWidth;
    // A negative height makes the rows run from the top down, so pixel (X, Y) is FBits[Y * FWidth
    // + X]. At 32 bits per pixel the rows need no padding.
    info.bmiHeader.biHeight = -AHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    FDC = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    FBitmap = CreateDIBSection(FDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    FBits = static_cast<uint32_t*>(bits);
    // The DC's first bitmap is remembered because a bitmap still selected into a DC cannot be
    // deleted; the destructor puts the old one back first.
    if (FBitmap != nullptr) FOld = SelectObject(FDC, FBitmap);
  }
  ~TDibSurface() {
    if (FOld != nullptr) SelectObject(FDC, FOld);
    if (FBitmap != nullptr) DeleteObject(FBitmap);
    if (FDC != nullptr) DeleteDC(FDC);
  }
  TDibSurface(const TDibSurface&) = delete;
  TDibSurface& operator=(const TDibSurface&) = delete;

  bool Valid() const { return FBits != nullptr; }
  HDC DC() const { return FDC; }
  void Fill(COLORREF Color) {
    // GDI may queue drawing. Flushing first stops queued output from landing on top of pixels
    // written directly; Pixel flushes so that it reads finished drawing.
    GdiFlush();
    const uint32_t v = ToPixel(Color);
    for (Integer i = 0; i < FWidth * FHeight; ++i) FBits[i] = v;
  }
  // As a plain RGB value; outside the surface black.
  COLORREF Pixel(Integer X, Integer Y) const {
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
    GdiFlush();
    const uint32_t v = FBits[Y * FWidth + X];
    // The DIB holds 0x00RRGGBB while COLORREF is 0x00BBGGRR, so red and blue change places: a
    // stored 0xFF0000 comes back as 0x0000FF. ToPixel does the reverse.
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  bool IsBlack(Integer X, Integer Y) const { return Pixel(X, Y) == 0; }

 private:
  static uint32_t ToPixel(COLORREF C) { return (GetRValue(C) << 16) | (GetGValue(C) << 8) | GetBValue(C); }
  Integer FWidth, FHeight;
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
  uint32_t* FBits = nullptr;
};

// Draws a shape with the stock pen and brush given, restoring the DC's own.
template <typename Draw>
void WithStock(HDC DC, Integer Pen, Integer Brush, Draw draw) {
  // Stock objects belong to the system, so they are selected and put back but never deleted.
  HGDIOBJ oldPen = SelectObject(DC, GetStockObject(Pen));
  HGDIOBJ oldBrush = SelectObject(DC, GetStockObject(Brush));
  draw();
  SelectObject(DC, oldBrush);
  SelectObject(DC, oldPen);
}

TuiRadioButtonImageList* gRadioImages = nullptr;
// Size of the measured circle, set by MeasureSystemRadio; the pattern, the mask and the radio
// images are all made in this size.
TSize gRadioImageSize;
// Image index for each key from GetImageKey; -1 marks a key without an image.
std::vector<Integer> gRadioImageIndexMap;
TImageList* gIndicatorImages = nullptr;
std::array<TBitmap*, 2> gScrollBarPatterns{nullptr, nullptr};
TSystemPaletteChangedNotifier* gPaletteNotifier = nullptr;
bool gUnitInitialized = false;
bool gSystemRadioShapeDisabled = false;

// The indicator glyphs drawn when the program carries no bitmap resources of
// its own: 8 by 9, '#' black on white.
constexpr const char* kIndicatorGlyphs[6][9] = {
    {"........", "..#.....", "..##....", "..###...", "..####..", "..###...", "..##....", "..#.....", "........"},
    {"........", ".##.##..", "...#....", "...#....", "...#....", "...#....", "...#....", ".##.##..", "........"},
    {"........", "...#....", ".#.#.#..", "..###...", ".#####..", "..###...", ".#.#.#..", "...#....", "........"},
    {"........", "........", "........", "...##...", "..####..", "..####..", "...##...", "........", "........"},
    {"........", "..#.....", "..##....", "..#.#...", "..#..#..", "..#.#...", "..##....", "..#.....", "........"},
    {"........", "#######.", ".#####..", "..###...", "...#....", "...#....", "...#....", "...#....", "........"}};
// In the same order as kIndicatorGlyphs, so one index picks either the resource or its built-in
// drawing.
constexpr const char* kIndicatorResources[6] = {"UI_ARROWBITMAP",      "UI_EDITBITMAP",
                                                "UI_INSERTBITMAP",     "UI_MULTIDOTBITMAP",
                                                "UI_MULTIARROWBITMAP", "UI_FILTERBITMAP"};

std::unique_ptr<TBitmap> MakeIndicatorGlyph(Integer Index) {
  auto bmp = std::make_unique<TBitmap>(8, 9, pf24bit);
  TCanvas* c = bmp->GetCanvas();
  for (Integer y = 0; y < 9; ++y)
    for (Integer x = 0; x < 8; ++x) c->SetPixels(x, y, kIndicatorGlyphs[Index][y][x] == '#' ? clBlack : clWhite);
  return bmp;
}

// A bitmap resource in the executable wins over the built-in drawing, so a program can supply its
// own glyphs under these names.
std::unique_ptr<TBitmap> LoadIndicatorGlyph(Integer Index) {
  HBITMAP handle = LoadBitmapA(GetModuleHandleA(nullptr), kIndicatorResources[Index]);
  if (handle == nullptr) return MakeIndicatorGlyph(Index);
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetHandle(handle);
  return bmp;
}

}  // namespace
}  // namespace detail

// ---------------------------------------------------------------- colours

TColor GetRadioBodyColor(TuiLookAndFeelKind Kind, TuiButtonState State) {
  // The Office 2003 interior follows that look's button face, so its painter must be registered
  // before this is called.
  if (Kind == lfOffice11)
    return State == uibsNormal ? clWindow : GetLookAndFeelKindPainter(lfOffice11)->GetButtonFaceColor(State);
  if (State == uibsDisabled) return clBtnFace;
  if (Kind == lfUltraFlat) {
    switch (State) {
      case uibsHot: return HotTrackLightColor();
      case uibsPressed: return PressedLightColor();
      default: return clWindow;
    }
  }
  // Only lfFlat and lfStandard get here, and they change only when pressed; disabled was handled
  // above.
  return State == uibsPressed ? clBtnFace : clWindow;
}

// Gives one colour for each pixel class, indexed by the values BuildPattern stores. For
// lfUltraFlat and lfOffice11, slots 1 and 2 share one line colour and slots 3 and 4 take the body
// colour, so those pixels melt into the interior.
std::array<TColor, 7> GetRadioImageColors(TuiLookAndFeelKind Kind, TuiButtonState State, bool Checked,
                                          bool Highlighted, bool Emphasized) {
  const TColor body = GetRadioBodyColor(Kind, State);
  const bool active = Highlighted || State == uibsHot || State == uibsPressed;
  std::array<TColor, 7> c{};
  c[uirpOutside] = clBlack;
  c[uirpInterior] = body;
  switch (Kind) {
    case lfFlat:
      c[1] = clBtnShadow, c[2] = clBtnHighlight, c[3] = cl3DLight, c[4] = cl3DLight;
      break;
    case lfStandard:
      c[1] = clBtnShadow, c[2] = clBtnHighlight, c[3] = cl3DDkShadow, c[4] = cl3DLight;
      break;
    case lfUltraFlat: {
      // Emphasis does not count while disabled, but Highlighted does, because it makes the button
      // active whatever its state.
      const TColor f = active || (Emphasized && State != uibsDisabled) ? clHighlight : clBtnShadow;
      c[1] = c[2] = f;
      c[3] = c[4] = body;
      break;
    }
    case lfOffice11: {
      const TColor g = State == uibsDisabled         ? Office11Color(31)
                       : active || Emphasized        ? Office11Color(21)
                                                     : clBtnText;
      c[1] = c[2] = g;
      c[3] = c[4] = body;
      break;
    }
  }
  // Unchecked buttons paint the dot pixels in the body colour, so checked and unchecked images can
  // share one pattern.
  if (!Checked)
    c[uirpDot] = body;
  else if (State != uibsDisabled)
    c[uirpDot] = clWindowText;
  else
    c[uirpDot] = Kind == lfOffice11 ? Office11Color(31) : clBtnShadow;
  return c;
}

// ---------------------------------------------------------------- the radio image list

TuiRadioButtonImageList::TuiRadioButtonImageList() {
  // Must come first: it sets the size that everything below is made with.
  MeasureSystemRadio();
  const Integer w = detail::gRadioImageSize.cx, h = detail::gRadioImageSize.cy;
  FImages = std::make_unique<TImageList>(w, h);
  FImages->SetMasked(true);
  FImages->SetImageType(itImage);
  FMask = std::make_unique<TBitmap>();
  FMask->SetMonochrome(true);
  FMask->SetSize(w, h);
  TCanvas* c = FMask->GetCanvas();
  c->GetBrush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, w, h});
  HDC dc = c->GetHandle();
  // Black marks the pixels to draw, white the transparent ones. BuildPattern outlines the same
  // RoundRect, so mask and ring agree.
  detail::WithStock(dc, BLACK_PEN, BLACK_BRUSH, [&] { RoundRect(dc, 0, 0, w, h, w - 1, h - 1); });
  BuildPattern();
}

TuiRadioButtonImageList::~TuiRadioButtonImageList() = default;

// Draws the system's radio button off screen and reads the circle and the dot from its pixels, so
// the images follow the system's proportions. FCircleBounds and FDotBounds are in coordinates of
// the whole cell, not of the circle.
void TuiRadioButtonImageList::MeasureSystemRadio() {
  const TSize cell = GetSharedCheckBoxSize();
  detail::TDibSurface s(cell.cx, cell.cy);
  RECT rc{0, 0, cell.cx, cell.cy};
  s.Fill(0);
  if (!detail::gSystemRadioShapeDisabled) DrawFrameControl(s.DC(), &rc, DFC_BUTTON, DFCS_BUTTONRADIOMASK | DFCS_FLAT);
  // The surface starts out black, so a single pixel of another colour proves that a mask was
  // drawn.
  bool drawn = false;
  for (Integer y = 0; y < cell.cy && !drawn; ++y)
    for (Integer x = 0; x < cell.cx && !drawn; ++x) drawn = !s.IsBlack(x, y);
  if (!drawn) {
    // No system mask: the circle is the cell's inscribed ellipse.
    s.Fill(RGB(255, 255, 255));
    detail::WithStock(s.DC(), BLACK_PEN, BLACK_BRUSH, [&] { Ellipse(s.DC(), 0, 0, cell.cx, cell.cy); });
  }
  TSize size{0, 0};
  FCircleBounds.Left = FCircleBounds.Top = -1;
  // Counts the columns that hold a black pixel; the first one gives the left edge. Black in
  // columns 0 to 11 of a cell 13 wide gives Left 0 and width 12. The rows are measured the same
  // way.
  for (Integer x = 0; x < cell.cx; ++x) {
    bool any = false;
    for (Integer y = 0; y < cell.cy && !any; ++y) any = s.IsBlack(x, y);
    if (!any) continue;
    if (FCircleBounds.Left < 0) FCircleBounds.Left = x;
    ++size.cx;
  }
  for (Integer y = 0; y < cell.cy; ++y) {
    bool any = false;
    for (Integer x = 0; x < cell.cx && !any; ++x) any = s.IsBlack(x, y);
    if (!any) continue;
    if (FCircleBounds.Top < 0) FCircleBounds.Top = y;
    ++size.cy;
  }
  // Without a black pixel the bounds would stay at -1, so the whole cell is taken.
  if (size.cx == 0 || size.cy == 0) {
    size = cell;
    FCircleBounds.Left = FCircleBounds.Top = 0;
  }
  FCircleBounds.Right = FCircleBounds.Left + size.cx;
  FCircleBounds.Bottom = FCircleBounds.Top + size.cy;
  detail::gRadioImageSize = size;

  s.Fill(0);
  if (!detail::gSystemRadioShapeDisabled)
    DrawFrameControl(s.DC(), &rc, DFC_BUTTON, DFCS_BUTTONRADIOIMAGE | DFCS_CHECKED | DFCS_FLAT);
  const COLORREF dot = ColorToRGB(clWindowText);
  auto isDot = [&](Integer x, Integer y) {
    return x >= 0 && y >= 0 && x < cell.cx && y < cell.cy && s.Pixel(x, y) == dot;
  };
  // The scans stop at the cell's edge.
  const Integer col = FCircleBounds.Left + size.cx / 2 - 1;
  // Starts just above the middle, walks up while it meets dot pixels, then down from the top it
  // found. With circle top 0 and height 12 the start is row 4; a dot in rows 4 to 7 gives Top 4
  // and Bottom 8, the end being exclusive. The row scan works alike.
  Integer y = FCircleBounds.Top + size.cy / 2 - 2;
  while (isDot(col, y)) --y;
  FDotBounds.Top = y + 1;
  y = FDotBounds.Top;
  while (isDot(col, y)) ++y;
  FDotBounds.Bottom = y;
  const Integer row = FCircleBounds.Top + size.cy / 2 - 1;
  Integer x = FCircleBounds.Left + size.cx / 2 - 2;
  while (isDot(x, row)) --x;
  FDotBounds.Left = x + 1;
  x = FDotBounds.Left;
  while (isDot(x, row)) ++x;
  FDotBounds.Right = x;
  if (FDotBounds.Right <= FDotBounds.Left || FDotBounds.Bottom <= FDotBounds.Top) {
    // No system dot: a centred one a third of the circle wide.
    const Integer dw = std::max(2, size.cx / 3), dh = std::max(2, size.cy / 3);
    // Centred by integer division: in a circle 12 wide the dot is 4 wide and starts 4 pixels in.
    FDotBounds.Left = FCircleBounds.Left + (size.cx - dw) / 2;
    FDotBounds.Top = FCircleBounds.Top + (size.cy - dh) / 2;
    FDotBounds.Right = FDotBounds.Left + dw;
    FDotBounds.Bottom = FDotBounds.Top + dh;
  }
}

void TuiRadioButtonImageList::PutInInnerRing(Integer X, Integer Y) {
  const Integer w = detail::gRadioImageSize.cx, h = detail::gRadioImageSize.cy;
  // Callers pass the position next to where a scan stopped, which can lie outside the image.
  if (X < 0 || Y < 0 || X >= w || Y >= h) return;
  Integer& cls = FPattern[Y][X];
  // Only interior pixels join the inner ring: never the outer ring or the outside.
  if (cls != uirpInterior && cls != uirpInnerRingLight && cls != uirpInnerRingDark) return;
  // Tells the side of the diagonal from the top right to the bottom left corner. In a 12 by 12
  // image (1, 5) gives 110 - 55 = 55, light, and (10, 5) gives 11 - 55 = -44, dark. On the
  // diagonal the left half is light, so (5, 6) is light and (6, 5) dark.
  const Integer d = (h - 1) * (w - 1 - X) - (w - 1) * Y;
  const Integer m = w / 2 - 1;
  cls = d > 0 ? uirpInnerRingLight : d < 0 ? uirpInnerRingDark : X <= m ? uirpInnerRingLight : uirpInnerRingDark;
}

// Classes are assigned in an order that matters: outer ring, interior between its sides, inner
// ring along it, and last the dot, which replaces whatever lies under it.
void TuiRadioButtonImageList::BuildPattern() {
  const Integer w = detail::gRadioImageSize.cx, h = detail::gRadioImageSize.cy;
  FPattern.assign(h, std::vector<Integer>(w, uirpOutside));
  {
    detail::TDibSurface s(w, h);
    s.Fill(RGB(255, 255, 255));
    detail::WithStock(s.DC(), BLACK_PEN, HOLLOW_BRUSH, [&] { RoundRect(s.DC(), 0, 0, w, h, w - 1, h - 1); });
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x)
        if (s.IsBlack(x, y))
          FPattern[y][x] = (h - 1) * (w - 1 - x) < (w - 1) * y ? uirpOuterRingDark : uirpOuterRingLight;
  }
  auto isRing = [&](Integer x, Integer y) {
    return FPattern[y][x] == uirpOuterRingLight || FPattern[y][x] == uirpOuterRingDark;
  };
  const Integer m = w / 2 - 1;
  // Fills outward from the middle until the ring stops the run, so the corners beyond the ring
  // keep uirpOutside.
  for (Integer y = 1; y <= h - 2; ++y) {
    for (Integer x = m; x >= 0 && FPattern[y][x] == uirpOutside; --x) FPattern[y][x] = uirpInterior;
    for (Integer x = m + 1; x < w && x >= 0 && FPattern[y][x] == uirpOutside; ++x) FPattern[y][x] = uirpInterior;
  }
  for (Integer y = 1; y <= h - 2; ++y) {
    // In the rows next to the top and bottom every interior pixel passed joins the inner ring; in
    // other rows only the pixel where the run ends does.
    const bool edge = y == 1 || y == h - 2;
    Integer x = m;
    for (; x >= 0 && x < w && !isRing(x, y); --x)
      if (edge) PutInInnerRing(x, y);
    // The scan has stopped on the ring, so x + 1 is the last pixel inside it: with the ring at
    // column 0 this is column 1.
    PutInInnerRing(x + 1, y);
    x = m + 1;
    for (; x >= 0 && x < w && !isRing(x, y); ++x)
      if (edge) PutInInnerRing(x, y);
    PutInInnerRing(x - 1, y);
  }
  // Repeats the pass by columns, for the parts of the ring that run mostly sideways. A pixel met
  // twice gets the same class, since that depends only on its position.
  const Integer n = h / 2 - 1;
  for (Integer x = 1; x <= w - 2; ++x) {
    const bool edge = x == 1 || x == w - 2;
    Integer y = n;
    for (; y >= 0 && y < h && !isRing(x, y); --y)
      if (edge) PutInInnerRing(x, y);
    PutInInnerRing(x, y + 1);
    y = n + 1;
    for (; y >= 0 && y < h && !isRing(x, y); ++y)
      if (edge) PutInInnerRing(x, y);
    PutInInnerRing(x, y - 1);
  }
  detail::TDibSurface s(w, h);
  s.Fill(RGB(255, 255, 255));
  const TRect d = FDotBounds;
  // The dot was measured in the cell, but the pattern starts at the circle's corner. A dot left of
  // 5 with a circle left of 1 becomes 4.
  const Integer dx = FCircleBounds.Left, dy = FCircleBounds.Top;
  detail::WithStock(s.DC(), BLACK_PEN, BLACK_BRUSH,
                    [&] { Ellipse(s.DC(), d.Left - dx, d.Top - dy, d.Right - dx, d.Bottom - dy); });
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x)
      if (s.IsBlack(x, y)) FPattern[y][x] = uirpDot;
}

Integer TuiRadioButtonImageList::GetImageKey(TuiLookAndFeelKind Kind, TuiButtonState State, bool Checked,
                                             bool Highlighted, bool Emphasized) {
  // The factors leave room for four states, two checked values and four kinds below the two flags.
  // State value 2, checked, with Kind value 1 gives 1 + 4 + 8 = 13. A fifth state or kind would
  // make keys collide.
  return (static_cast<Integer>(State) - 1) + 4 * (Checked ? 1 : 0) + 8 * static_cast<Integer>(Kind) +
         32 * (Emphasized ? 1 : 0) + 64 * (Highlighted ? 1 : 0);
}

void TuiRadioButtonImageList::BuildImages() {
  // A filled list is left alone, which is why RebuildImages clears it first.
  if (FImages->GetCount() > 0) return;
  const Integer w = detail::gRadioImageSize.cx, h = detail::gRadioImageSize.cy;
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> buffer(static_cast<size_t>(w) * h);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  for (Integer highlighted = 0; highlighted <= 1; ++highlighted)
    for (Integer emphasized = 0; emphasized <= 1; ++emphasized)
      for (Integer kind = lfFlat; kind <= lfOffice11; ++kind)
        for (Integer checked = 0; checked <= 1; ++checked)
          for (Integer state = uibsNormal; state <= uibsDisabled; ++state) {
            const auto k = static_cast<TuiLookAndFeelKind>(kind);
            const auto st = static_cast<TuiButtonState>(state);
            const auto colors = GetRadioImageColors(k, st, checked != 0, highlighted != 0, emphasized != 0);
            std::array<uint32_t, 7> pixels{};
            for (size_t i = 0; i < pixels.size(); ++i) {
              const Cardinal rgb = ColorToRGB(colors[i]);
              pixels[i] = (GetRValue(rgb) << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb);
            }
            // The pattern stays the same for each image; only the seven colours change.
            for (Integer y = 0; y < h; ++y)
              for (Integer x = 0; x < w; ++x) buffer[static_cast<size_t>(y) * w + x] = pixels[FPattern[y][x]];
            TBitmap bitmap(w, h, pf32bit);
            SetDIBits(screen, bitmap.GetHandle(), 0, h, buffer.data(), &info, DIB_RGB_COLORS);
            FImages->Add(&bitmap, FMask.get());
            const Integer key = GetImageKey(k, st, checked != 0, highlighted != 0, emphasized != 0);
            // The map grows to fit the key, and new slots hold -1 until an image is recorded for
            // them.
            if (static_cast<Integer>(detail::gRadioImageIndexMap.size()) <= key)
              detail::gRadioImageIndexMap.resize(key + 1, -1);
            detail::gRadioImageIndexMap[key] = FImages->GetCount() - 1;
          }
  ReleaseDC(nullptr, screen);
}

// Recolours without measuring again: pattern, mask and size stay as the constructor made them. The
// fixed loop order gives each key the same index as before.
void TuiRadioButtonImageList::RebuildImages() {
  FImages->Clear();
  BuildImages();
}

TSize TuiRadioButtonImageList::GetRadioImageSize() const { return TSize{FImages->GetWidth(), FImages->GetHeight()}; }

void TuiRadioButtonImageList::PaintImage(TuiCanvas* ACanvas, Integer X, Integer Y, TColor BackgroundColor,
                                         TuiLookAndFeelKind Kind, TuiButtonState State, bool Checked,
                                         bool Highlighted, bool Emphasized) {
  if (State == uibsDefault) State = uibsNormal;
  const Integer key = GetImageKey(Kind, State, Checked, Highlighted, Emphasized);
  // A combination without an image draws nothing.
  if (key < 0 || key >= static_cast<Integer>(detail::gRadioImageIndexMap.size())) return;
  const Integer index = detail::gRadioImageIndexMap[key];
  if (index < 0 || index >= FImages->GetCount()) return;
  // Without a background colour the mask leaves the target's pixels around the circle alone.
  // Otherwise background and button are put together in a bitmap and copied in one step.
  if (BackgroundColor == clDefault || BackgroundColor == clNone) {
    FImages->Draw(ACanvas->GetCanvas(), X, Y, index, true);
    return;
  }
  const TSize size = GetRadioImageSize();
  TBitmap bitmap(size.cx, size.cy, pf24bit);
  TCanvas* c = bitmap.GetCanvas();
  c->GetBrush()->SetColor(BackgroundColor);
  c->FillRect(TRect{0, 0, size.cx, size.cy});
  FImages->Draw(c, 0, 0, index, true);
  ACanvas->DrawGraphicAt(X, Y, &bitmap);
}

// ---------------------------------------------------------------- shared list

TuiRadioButtonImageList* GetRadioButtonImages() {
  if (detail::gRadioImages == nullptr) {
    detail::gRadioImages = new TuiRadioButtonImageList();
    detail::gRadioImages->BuildImages();
  }
  return detail::gRadioImages;
}

bool RadioButtonImagesExist() { return detail::gRadioImages != nullptr; }
// Reads the measured size as it stands, without creating the list as GetRadioButtonImageSize does.
TSize GetRadioImageSizeValue() { return detail::gRadioImageSize; }
// Takes effect when the list is next constructed, because that is when the shape is measured.
void SetSystemRadioShapeDisabled(bool Value) { detail::gSystemRadioShapeDisabled = Value; }
const std::vector<Integer>& GetRadioImageIndexMap() { return detail::gRadioImageIndexMap; }

void PaintRadioButtonImage(TuiCanvas* ACanvas, Integer X, Integer Y, TColor BackgroundColor,
                           TuiLookAndFeelKind Kind, TuiButtonState State, bool Checked, bool Highlighted,
                           bool Emphasized) {
  GetRadioButtonImages()->PaintImage(ACanvas, X, Y, BackgroundColor, Kind, State, Checked, Highlighted,
                                     Emphasized);
}

TSize GetRadioButtonImageSize() { return GetRadioButtonImages()->GetRadioImageSize(); }

void TSystemPaletteChangedNotifier::FireChanged() {
  // The images hold fixed RGB values, so they are remade before the inherited notification goes
  // out. A list that does not exist yet is not created for this.
  if (detail::gRadioImages != nullptr) detail::gRadioImages->RebuildImages();
  TuiSystemPaletteChangedNotifier::FireChanged();
}

// ---------------------------------------------------------------- indicators and patterns

TImageList* GetIndicatorImages() { return detail::gIndicatorImages; }

void LoadIndicatorImages() {
  if (detail::gIndicatorImages != nullptr) return;
  for (Integer i = 0; i < 6; ++i) {
    std::unique_ptr<TBitmap> bmp = detail::LoadIndicatorGlyph(i);
    // The first glyph sets the cell size for the whole list, so the others need the same
    // dimensions; the built-in ones are 8 by 9.
    if (detail::gIndicatorImages == nullptr)
      detail::gIndicatorImages = new TImageList(bmp->GetWidth(), bmp->GetHeight());
    detail::gIndicatorImages->AddMasked(bmp.get(), clWhite);
  }
}

TBitmap* GetScrollBarPattern(Integer Index) {
  return Index >= 0 && Index < 2 ? detail::gScrollBarPatterns[Index] : nullptr;
}

void RefreshScrollBarPatternsIfAny() {
  // Does nothing before start-up or after shutdown, when a plain refresh would create the
  // patterns.
  if (detail::gUnitInitialized) RefreshScrollBarPatterns();
}

void CreateScrollBarPatterns() {
  for (TBitmap*& p : detail::gScrollBarPatterns)
    if (p == nullptr) p = new TBitmap(8, 8, pf24bit);
  RefreshScrollBarPatterns();
}

void RefreshScrollBarPatterns() {
  // This method and CreateScrollBarPatterns call each other. That ends after one round, because
  // the other fills both slots before calling back.
  if (detail::gScrollBarPatterns[0] == nullptr || detail::gScrollBarPatterns[1] == nullptr) {
    CreateScrollBarPatterns();
    return;
  }
  TCanvas* normal = detail::gScrollBarPatterns[0]->GetCanvas();
  TCanvas* pressed = detail::gScrollBarPatterns[1]->GetCanvas();
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 8; ++x) {
      // Makes a checkerboard: (0, 0) and (1, 1) count as even, (0, 1) does not.
      const bool even = (x % 2) == (y % 2);
      normal->SetPixels(x, y, even ? clBtnFace : clBtnHighlight);
      pressed->SetPixels(x, y, even ? clBlack : cl3DDkShadow);
    }
}

// ---------------------------------------------------------------- start-up

void InitializePainterImagesUnit() {
  if (detail::gUnitInitialized) return;
  detail::gUnitInitialized = true;
  LoadIndicatorImages();
  CreateScrollBarPatterns();
  detail::gPaletteNotifier = new TSystemPaletteChangedNotifier();
  GetSharedCheckBoxSize();
}

void FinalizePainterImagesUnit() {
  if (!detail::gUnitInitialized) return;
  detail::gUnitInitialized = false;
  // The notifier goes before the radio list that its FireChanged would rebuild. Pointers are set
  // to null so that a later start-up creates its objects afresh.
  delete detail::gPaletteNotifier;
  detail::gPaletteNotifier = nullptr;
  for (TBitmap*& p : detail::gScrollBarPatterns) {
    delete p;
    p = nullptr;
  }
  delete detail::gIndicatorImages;
  detail::gIndicatorImages = nullptr;
  delete detail::gRadioImages;
  detail::gRadioImages = nullptr;
  // The stored indices belong to the list just deleted.
  detail::gRadioImageIndexMap.clear();
}

namespace detail {
namespace {
struct PainterImagesUnitLifetime {
  PainterImagesUnitLifetime() { InitializePainterImagesUnit(); }
  ~PainterImagesUnitLifetime() { FinalizePainterImagesUnit(); }
};
// Ties start-up and shutdown to the lifetime of the program's static objects, so bitmaps and image
// lists must already work at that point.
PainterImagesUnitLifetime gLifetime;
}  // namespace
}  // namespace detail

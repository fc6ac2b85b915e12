/*
 * Draws and measures text on device contexts, mixes highlight colours from the system ones, wraps
 * text, measures the cursor and paints controls into a canvas other than their own window. Drawing
 * with DrawText meets in DrawTextWithColor, which puts the DC back as it found it; measuring is
 * the same call with DT_CALCRECT. Parent painting turns the wanted rect into parent coordinates
 * and hands over to PaintControlOnCanvas, which calls itself for child windows. One counted state
 * record holds the alpha-blend entry and the screen DPI, both filled by the first
 * InitializeGraphicsUnit.
 */
#include "uiDrawing.h"
#include "uiImageBlending.h"

#include <algorithm>
#include <vector>

#include "gxPlatform.h"
#include "uiBitmaps.h"
#include "uiGeometry.h"

namespace {

// AlphaBlend points into Msimg32 and is valid while that stays loaded. DPI holds 96 until the
// first start has read the screen.
struct GraphicsUnitState {
  Integer InitCount = 0;
  HMODULE Msimg32 = nullptr;
  TuiAlphaBlendFunc AlphaBlend = nullptr;
  TPoint DPI{96, 96};
};

// Constant-initialised, so start-up and shut-down of other units may use it in any order.
GraphicsUnitState gUnit;

int channel(Cardinal rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// A negative Length means the whole text, and one that is too long is cut, so the calls using it
// do not read past the end: 10 for "abc" gives 3.
int textLength(const String& Text, Integer Length) {
  return Length < 0 ? static_cast<int>(Text.size()) : std::min<int>(Length, static_cast<int>(Text.size()));
}

// DrawText measuring with transparent background and the text colour kept.
TRect measure(HDC dc, const String& text, TRect r, UINT flags) {
  DrawTextWithColor(dc, text, r, TRANSPARENT, clDefault, -1, flags | DT_CALCRECT);
  return r;
}

bool isSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool isLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Starts and finishes the unit with the program.
struct GraphicsUnitLifetime {
  GraphicsUnitLifetime() { InitializeGraphicsUnit(); }
  ~GraphicsUnitLifetime() { FinalizeGraphicsUnit(); }
} gLifetime;

}  // namespace

// ---------------------------------------------------------------- colours

TColor BlendSystemColors(signed char FacePercent, signed char HighlightPercent, signed char WindowPercent) {
  const Cardinal face = ColorToRGB(clBtnFace) & 0xFFFFFF;
  const Cardinal highlight = ColorToRGB(clHighlight) & 0xFFFFFF;
  if (face == 0 || face == 0xFFFFFF) return static_cast<TColor>(highlight);
  const Cardinal window = ColorToRGB(clWindow) & 0xFFFFFF;
  Cardinal result = 0;
  for (int shift : {0, 8, 16}) {
    // MulDiv rounds to the nearest whole number and takes negative percentages. For
    // HotTrackLightColor, channels of 240 (face), 0 (highlight) and 255 (window) give -5 + 0 + 184
    // = 179.
    int v = MulDiv(channel(face, shift), FacePercent, 100) + MulDiv(channel(highlight, shift), HighlightPercent, 100) +
            MulDiv(channel(window, shift), WindowPercent, 100);
    result |= static_cast<Cardinal>(std::clamp(v, 0, 255)) << shift;
  }
  return static_cast<TColor>(result);
}

TColor NearestScreenColor(TColor Color) {
  HDC dc = GetDC(nullptr);
  COLORREF result = GetNearestColor(dc, ColorToRGB(Color));
  ReleaseDC(nullptr, dc);
  return static_cast<TColor>(result);
}

TColor PressedLightColor() { return NearestScreenColor(BlendSystemColors(14, 44, 40)); }
TColor HotTrackLightColor() { return NearestScreenColor(BlendSystemColors(-2, 30, 72)); }
TPoint ScreenDPI() { return gUnit.DPI; }

// ---------------------------------------------------------------- text on a DC

Integer DrawTextWithColor(HDC DC, const String& Text, TRect& R, Integer BackgroundMode, TColor Color,
                          Integer Length, UINT Format) {
  // SaveDC and RestoreDC enclose the call, so text colour and background mode do not leak into the
  // caller's later drawing. With DT_CALCRECT in Format, R comes back as the measured rect.
  int saved = SaveDC(DC);
  if (Color != clDefault) SetTextColor(DC, ColorToRGB(Color));
  SetBkMode(DC, BackgroundMode);
  int result = DrawTextA(DC, Text.data(), textLength(Text, Length), AsRECT(&R), Format);
  RestoreDC(DC, saved);
  return result;
}

Integer DrawTextInRect(TCanvas* Canvas, const String& Text, TRect R, TColor Color, UINT Format) {
  return DrawTextWithColor(Canvas->GetHandle(), Text, R, TRANSPARENT, Color, -1, Format);
}

Integer DrawRotatedText(TuiCanvas* Canvas, const String& Text, const TRect& R, TuiTurnAngle Angle, TColor Color,
                        UINT Format) {
  if (Angle == taNone) return DrawTextInRect(Canvas->GetCanvas(), Text, R, Color, Format);
  // The text is written upright on a copy of the background. The copy is first turned against the
  // angle and afterwards turned back, so the background ends as it was and the text alone is
  // rotated. For a quarter turn, a 20 x 100 rect is written on as 100 x 20, hence the bitmap's
  // client rect below and not R.
  TuiBitmap bitmap(R.Width(), R.Height(), pf32bit);
  if (bitmap.GetEmpty()) return 0;
  BitBlt(bitmap.GetCanvas()->GetHandle(), 0, 0, R.Width(), R.Height(), Canvas->GetDeviceContext(), R.Left, R.Top,
         SRCCOPY);
  const TuiTurnAngle opposite =
      Angle == taClockwise90 ? taCounterClockwise90 : Angle == taCounterClockwise90 ? taClockwise90 : Angle;
  bitmap.Rotate(opposite);
  bitmap.GetCanvas()->GetFont()->Assign(Canvas->GetFont());
  Integer result = DrawTextInRect(bitmap.GetCanvas(), Text, bitmap.GetClientRect(), Color, Format);
  bitmap.Rotate(Angle);
  BitBlt(Canvas->GetDeviceContext(), R.Left, R.Top, R.Width(), R.Height(), bitmap.GetCanvas()->GetHandle(), 0, 0,
         SRCCOPY);
  return result;
}

bool ExtTextOutString(HDC DC, const String& Text, const TPoint& P, Integer Length, UINT Options,
                      const TRect* ClipRect) {
  return ExtTextOutA(DC, P.X, P.Y, Options, ClipRect ? AsRECT(ClipRect) : nullptr, Text.data(),
                     static_cast<UINT>(textLength(Text, Length)), nullptr) != FALSE;
}

bool GetStringExtent(HDC DC, const String& Text, TSize& Size, Integer Length) {
  Size = TSize{};
  return GetTextExtentPoint32A(DC, Text.data(), textLength(Text, Length), AsSIZE(&Size)) != FALSE;
}

void GetTextSizeSingleLine(HDC DC, const String& Text, TSize& Size) {
  TRect r = measure(DC, Text, TRect{}, DT_SINGLELINE);
  Size = TSize{r.Width(), r.Height()};
}

void CalcTextRectForLines(HDC DC, const String& Text, Integer LineCount, TRect& R, bool LimitHeight) {
  if (LineCount == 1) {
    R = measure(DC, Text, TRect{}, DT_SINGLELINE);
    return;
  }
  TSize line;
  GetTextSizeSingleLine(DC, "Wg", line);
  const Integer limit = LineCount > 0 ? LineCount * line.cy : 32000;
  const UINT wrap = DT_WORDBREAK | DT_NOFULLWIDTHCHARBREAK;
  auto at = [&](Integer width) { return measure(DC, Text, TRect{0, 0, width, 1}, wrap); };
  // Width 1 breaks at every chance, and DrawText widens the rect to the longest word, which gives
  // the lower bound. The one-line width is the upper bound.
  Integer lo = at(1).Width();
  Integer hi = measure(DC, Text, TRect{}, DT_SINGLELINE).Width();
  // hi is taken as a width that fits, lo as too narrow or not yet compared with the limit. From 40
  // and 100 the first try is 70: too high there makes lo 70, otherwise hi becomes 70.
  while (hi - lo > 1) {
    Integer mid = (lo + hi) / 2;
    if (at(mid).Height() > limit)
      lo = mid;
    else
      hi = mid;
  }
  R = at(lo);
  // lo goes first because the starting lower bound may itself fit. If it is too high, hi, at most
  // one pixel wider, is the answer.
  if (R.Height() > limit) R = at(hi);
  if (LimitHeight) R.Bottom = limit;
}

void WrapTextToLines(const String& Text, TuiCanvas* Canvas, const TRect& R, TStrings* Lines) {
  const WideString text = AnsiToWideString(Text, CP_ACP);
  const size_t n = text.size();
  HDC dc = Canvas->GetDeviceContext();
  auto widthOf = [&](size_t from, size_t to) {
    SIZE size{};
    GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(text.data() + from), static_cast<int>(to - from), &size);
    return static_cast<Integer>(size.cx);
  };
  auto addLine = [&](size_t from, size_t to) {
    Lines->Add(WideToAnsiString(to > from ? text.substr(from, to - from) : WideString(), CP_ACP));
  };
  // lineStart is where the pending line begins, previousEnd the end of the last word seen, pos the
  // scan position. If five characters fit, "ab cd ef" is too wide at its third word: "ab cd" is
  // added, the pending line restarts at "ef", and the call after the loop adds that.
  size_t lineStart = 0, previousEnd = 0, pos = 0;
  for (;;) {
    while (pos < n && isSeparator(text[pos])) ++pos;
    if (pos >= n) break;
    size_t wordStart = pos;
    while (pos < n && !isSeparator(text[pos])) ++pos;
    const size_t wordEnd = pos;
    auto lineBreak = std::find_if(text.begin() + lineStart, text.begin() + wordEnd, isLineBreak);
    if (lineBreak != text.begin() + wordEnd) {
      size_t at = static_cast<size_t>(lineBreak - text.begin());
      addLine(lineStart, at);
      while (at < n && isLineBreak(text[at])) ++at;
      // The whole run of CR and LF has been passed, so a CR LF pair ends one line, not two.
      lineStart = at;
    } else if (widthOf(lineStart, wordEnd) > R.Width()) {
      // A word too wide on its own is not broken: the line before it is empty.
      addLine(lineStart, std::max(previousEnd, lineStart));
      lineStart = wordStart;
    }
    previousEnd = wordEnd;
  }
  // Adds what is left, so empty text still yields one empty line.
  addLine(lineStart, n);
}

bool NeedsCharsetTextHandling(Byte Charset, const String& Text) {
  if (Charset == DEFAULT_CHARSET) {
    CHARSETINFO info{};
    Charset = TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(GetACP())), &info, TCI_SRCCODEPAGE)
                  ? static_cast<Byte>(info.ciCharset)
                  : static_cast<Byte>(ANSI_CHARSET);
  }
  // Just the first byte is looked at: a 7-bit character there answers false whatever the charset.
  // Empty text is judged by the charset alone.
  if (!Text.empty() && static_cast<unsigned char>(Text[0]) < 128) return false;
  return Charset == GB2312_CHARSET || Charset == CHINESEBIG5_CHARSET || Charset == ARABIC_CHARSET;
}

void GetFontTextExtent(TFont* Font, const String& Text, Integer FontSize, TSize& Size) {
  // Stays 0 x 0 when there is no shared screen canvas, and the width and height helpers then
  // return 0.
  Size = TSize{};
  TuiScreenCanvas* canvas = GetScreenCanvas();
  if (!canvas) return;
  canvas->SetFont(Font);
  if (FontSize != 0) canvas->GetFont()->SetSize(FontSize);
  canvas->GetTextSize(Text, Size);
  canvas->ReleaseDC();
}

Integer GetFontTextWidth(TFont* Font, const String& Text, Integer FontSize) {
  TSize size;
  GetFontTextExtent(Font, Text, FontSize, size);
  return size.cx;
}

Integer GetFontTextHeight(TFont* Font, const String& Text, Integer FontSize) {
  TSize size;
  GetFontTextExtent(Font, Text, FontSize, size);
  return size.cy;
}

// ---------------------------------------------------------------- objects and windows

bool GetBitmapLogData(HBITMAP Bitmap, BITMAP& Data) { return GetObjectA(Bitmap, sizeof Data, &Data) != 0; }
bool GetBrushLogData(HBRUSH Brush, LOGBRUSH& Data) { return GetObjectA(Brush, sizeof Data, &Data) != 0; }
bool GetFontLogData(HFONT Font, LOGFONTA& Data) { return GetObjectA(Font, sizeof Data, &Data) != 0; }
bool GetPenLogData(HPEN Pen, LOGPEN& Data) { return GetObjectA(Pen, sizeof Data, &Data) != 0; }

void InvalidateWindowRect(HWND Window, const TRect& R, bool EraseBackground) {
  InvalidateRect(Window, AsRECT(&R), EraseBackground);
}

void InvalidateWindow(HWND Window, bool EraseBackground) { InvalidateRect(Window, nullptr, EraseBackground); }

void ShrinkRect(TRect& R, const TRect& Margins) {
  R.Left += Margins.Left;
  R.Top += Margins.Top;
  R.Right -= Margins.Right;
  R.Bottom -= Margins.Bottom;
}

bool IsImageIndexValid(TCustomImageList* ImageList, Integer Index) {
  return ImageList && Index >= 0 && Index < ImageList->GetCount();
}

void SetImageListProperty(TCustomImageList* NewList, TCustomImageList*& Field, TChangeLink* ChangeLink,
                          TComponent* Component) {
  if (NewList == Field) return;
  // The old list is detached before Field is overwritten. ChangeLink and Component may each be
  // null.
  if (Field) {
    if (Component) Field->RemoveFreeNotification(Component);
    if (ChangeLink) Field->UnRegisterChanges(ChangeLink);
  }
  Field = NewList;
  if (Field) {
    if (ChangeLink) Field->RegisterChanges(ChangeLink);
    if (Component) Field->FreeNotification(Component);
  }
  if (ChangeLink) ChangeLink->Change();
}

TSize MeasureCurrentCursor() {
  TSize result{GetSystemMetrics(SM_CXCURSOR), GetSystemMetrics(SM_CYCURSOR)};
  ICONINFO icon{};
  HCURSOR cursor = GetCursor();
  if (!cursor || !GetIconInfo(cursor, &icon)) return result;
  BITMAP bm{};
  if (icon.hbmMask && GetObjectA(icon.hbmMask, sizeof bm, &bm) != 0 && bm.bmWidth > 0 && bm.bmHeight > 0) {
    struct {
      BITMAPINFOHEADER Header;
      // GetDIBits fills a two-entry colour table for a 1-bit image, while BITMAPINFO itself has
      // room for one entry.
      RGBQUAD Colors[2];
    } info{};
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biWidth = bm.bmWidth;
    info.Header.biHeight = bm.bmHeight;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = 1;
    // Rows are padded to 4 bytes: width 32 gives 4, width 33 gives 8.
    const size_t rowBytes = static_cast<size_t>((bm.bmWidth + 31) / 32) * 4;
    const size_t total = rowBytes * static_cast<size_t>(bm.bmHeight);
    std::vector<Byte> bits(total);
    HDC dc = CreateCompatibleDC(nullptr);
    int lines = GetDIBits(dc, icon.hbmMask, 0, static_cast<UINT>(bm.bmHeight), bits.data(),
                          reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines != 0) {
      result.cx = bm.bmWidth;
      // Rows are bottom first, so the AND mask (the image's top) is the last part.
      const size_t andBytes = std::min(total, rowBytes * static_cast<size_t>(bm.bmWidth));
      // A 32 x 64 mask has 256 bytes: the XOR mask fills 0 to 127 and the AND mask 128 to 255. A
      // 32 x 32 mask is all AND mask and starts at 0.
      const size_t andStart = total - andBytes;
      size_t rows = 0;
      auto drawn = std::find_if(bits.begin() + andStart, bits.end(), [](Byte b) { return b != 0xFF; });
      if (drawn != bits.end()) {
        rows = static_cast<size_t>(bits.end() - drawn) / rowBytes;
      } else if (bm.bmHeight >= 2 * bm.bmWidth) {
        // A cursor that merely inverts the screen, as an I-beam does, has every AND bit set. Its
        // shape is then in the XOR mask, which is there when the bitmap is at least twice as high
        // as wide.
        auto set = std::find_if(bits.begin(), bits.begin() + andStart, [](Byte b) { return b != 0; });
        rows = static_cast<size_t>(bits.begin() + andStart - set) / rowBytes;
      }
      // yHotspot counts from the top, so taking it off leaves the part below the hot spot. With no
      // rows found the system height stays.
      if (rows > 0) result.cy = static_cast<Integer>(rows) - static_cast<Integer>(icon.yHotspot);
    }
  }
  // GetIconInfo made these copies for the caller, so they are deleted here whether or not the bits
  // could be read.
  if (icon.hbmMask) DeleteObject(icon.hbmMask);
  if (icon.hbmColor) DeleteObject(icon.hbmColor);
  return result;
}

// ---------------------------------------------------------------- parent and control painting

namespace {

// Shifts later drawing by dx and dy. They are subtracted because the window origin is the logical
// point shown at the device origin: moving it from 0 to -10 puts logical 0 at device 10.
void moveWindowOrg(HDC dc, Integer dx, Integer dy) {
  POINT p;
  GetWindowOrgEx(dc, &p);
  SetWindowOrgEx(dc, p.x - dx, p.y - dy, nullptr);
}

// Draws the window border of a windowed control and leaves the origin and
// the clip on what is inside it.
void paintBorder(TControl* control, HDC dc, const TPoint& origin) {
  auto* windowed = dynamic_cast<TWinControl*>(control);
  if (!windowed || !windowed->HandleAllocated()) return;
  if (auto* query = dynamic_cast<IuiBorderPaintQuery*>(control); query && !query->NeedsBorderPaint()) return;
  HWND wnd = windowed->GetHandle();
  const LONG_PTR exStyle = GetWindowLongPtrA(wnd, GWL_EXSTYLE), style = GetWindowLongPtrA(wnd, GWL_STYLE);
  RECT r{origin.X, origin.Y, origin.X + control->GetWidth(), origin.Y + control->GetHeight()};
  if (exStyle & WS_EX_CLIENTEDGE)
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  else if (style & WS_BORDER)
    DrawEdge(dc, &r, BDR_RAISEDOUTER | BDR_SUNKENOUTER, BF_RECT | BF_ADJUST | BF_MONO);
  else
    return;
  // Clips before moving the origin, since r is still in the old coordinates. BF_ADJUST has already
  // shrunk it to the inside of the border.
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  moveWindowOrg(dc, r.left, r.top);
}

}  // namespace

void PaintControlOnCanvas(TControl* Control, TuiCanvas* Canvas, const TPoint& Offset, bool PaintChildren,
                          const std::vector<TControl*>& StopList, bool ClipToWindowRegion, bool PaintBorder,
                          const TRect& R, const TPoint& Origin) {
  if (!Control || Control->IsDestroying()) return;
  // A windowed control erases through its window's client area.
  if (auto* w = dynamic_cast<TWinControl*>(Control)) w->HandleNeeded();
  // Push and pop enclose the origin and clip changes, so one child's painting does not shift or
  // clip the next one's.
  Canvas->PushDCState();
  HDC dc = Canvas->GetDeviceContext();
  moveWindowOrg(dc, Offset.X, Offset.Y);
  // Tested after the shift, because R is in the control's coordinates. If none of it shows,
  // messages and children are skipped, but the pop below still runs.
  if (RectVisible(dc, AsRECT(&R))) {
    const TControlState oldState = Control->GetControlState();
    TControlState state = oldState;
    state.Include(csPaintCopy);
    Control->SetControlState(state);
    POINT before;
    GetWindowOrgEx(dc, &before);
    if (PaintBorder) paintBorder(Control, dc, Origin);
    POINT after;
    GetWindowOrgEx(dc, &after);
    auto* windowed = dynamic_cast<TWinControl*>(Control);
    if (ClipToWindowRegion && windowed && windowed->HandleAllocated()) {
      HRGN region = CreateRectRgn(0, 0, 0, 0);
      int kind = GetWindowRgn(windowed->GetHandle(), region);
      if (kind == SIMPLEREGION || kind == COMPLEXREGION) {
        // The region is in window coordinates; a border already moved the origin inside it.
        auto clip = new TuiRegion(region);
        clip->MoveBy(before.x - after.x, before.y - after.y);
        Canvas->SetClipRegion(clip, rcmIntersect, true, true);
      } else {
        DeleteObject(region);
      }
    }
    Canvas->ClipToRect(R);
    // The DC travels in wParam, so the control can draw into Canvas instead of its own window.
    // Erasing comes first, as the paint goes on top.
    Control->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
    Control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    if (PaintChildren && windowed) {
      for (Integer i = 0; i < windowed->GetControlCount(); ++i) {
        TControl* child = windowed->GetControl(i);
        if (std::find(StopList.begin(), StopList.end(), child) != StopList.end()) break;
        auto* windowedChild = dynamic_cast<TWinControl*>(child);
        // Children without a window of their own get no call here. Those that have one are painted
        // with their border even if PaintBorder was false for this control.
        if (!windowedChild || !child->GetVisible()) continue;
        // Each child is clipped to its own whole area, in its own coordinates.
        PaintControlOnCanvas(child, Canvas, TPoint{child->GetLeft(), child->GetTop()}, PaintChildren, StopList,
                             ClipToWindowRegion, true, TRect{0, 0, child->GetWidth(), child->GetHeight()}, Origin);
      }
    }
    Control->SetControlState(oldState);
  }
  Canvas->PopDCState();
}

void PaintParentOnCanvas(TControl* Control, TuiCanvas* Canvas, const TRect& R, bool PaintSiblings) {
  if (!Control || !Control->GetParent()) return;
  const TPoint position{Control->GetLeft(), Control->GetTop()};
  // A control at 10, 20 that wants {0, 0, 50, 30} needs {10, 20, 60, 50} of its parent; the shift
  // by -10, -20 brings this back to the control's own 0, 0. As the stop list, the control ends the
  // sibling loop before it would be painted itself.
  PaintControlOnCanvas(Control->GetParent(), Canvas, TPoint{-position.X, -position.Y}, PaintSiblings, {Control}, true,
                       false, RectOffset(R, position.X, position.Y));
}

void PaintParentOnCanvas(TControl* Control, TCanvas* Canvas, const TRect& R, bool PaintSiblings) {
  TuiCanvas canvas(Canvas);
  PaintParentOnCanvas(Control, &canvas, R, PaintSiblings);
}

// ---------------------------------------------------------------- unit start and end

TuiAlphaBlendFunc GetAlphaBlendFunc() { return gUnit.AlphaBlend; }

void InitializeGraphicsUnit() {
  if (gUnit.InitCount++ > 0) return;
  SetGraphicsFinalizing(false);
  gUnit.Msimg32 = LoadLibraryA("msimg32.dll");
  if (gUnit.Msimg32)
    gUnit.AlphaBlend = reinterpret_cast<TuiAlphaBlendFunc>(
        reinterpret_cast<void*>(GetProcAddress(gUnit.Msimg32, "AlphaBlend")));
  // The low byte is the major Windows version. SetProcessDPIAware is missing before version 6, so
  // it is looked up by name and not linked.
  if (LOBYTE(LOWORD(GetVersion())) > 5) {
    if (HMODULE user32 = GetModuleHandleA("user32.dll")) {
      using TSetProcessDPIAware = BOOL(WINAPI*)();
      auto setAware =
          reinterpret_cast<TSetProcessDPIAware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
      if (setAware) setAware();
    }
  }
  RegisterClasses({TuiBitmap::StaticClass(), TuiBitmap32::StaticClass()});
  // Read after the process became DPI-aware, because Windows reports 96 to an unaware one even on
  // a scaled screen.
  HDC dc = GetDC(nullptr);
  gUnit.DPI = TPoint{GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY)};
  ReleaseDC(nullptr, dc);
}

void FinalizeGraphicsUnit() {
  if (gUnit.InitCount == 0 || --gUnit.InitCount > 0) return;
  // Set before anything is freed, so that a getter called meanwhile does not hand out a canvas
  // that is going away.
  SetGraphicsFinalizing(true);
  FreeSharedCanvases();
  FreeGlyphWorkBitmaps();
  if (gUnit.Msimg32) FreeLibrary(gUnit.Msimg32);
  // Cleared so that no pointer into the unloaded library remains and a later start can bind
  // afresh.
  gUnit.Msimg32 = nullptr;
  gUnit.AlphaBlend = nullptr;
}

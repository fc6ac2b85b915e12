/*
 * Draws a picture as the background of a window by hooking that window's procedure. SetClient or
 * Loaded attaches the window, and WindowProc answers its erase and paint messages through Paint,
 * which lays out tiles or places a single picture. Setters that affect the prepared bitmaps call
 * UpdateTile before asking for a repaint: FSource is the converted picture and FTile the finished
 * tile, and where they are null the picture is used directly. The live components are listed in
 * gWallpapers, which keeps one wallpaper per client and spreads system colour changes.
 */
#include "console/MDIWallp.h"

#include <algorithm>
#include <cmath>

#include "console/ConsoleSeams.h"
#include "Application.h"
#include "Canvas.h"
#include "Controls.h"
#include "DIBColorTable.h"
#include "Forms.h"
#include "Jpeg.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Holds plain pointers, not ownership: the constructor adds an object and the destructor must take
// it out.
std::vector<TMDIWallpaper*> gWallpapers;
// One palette serves all grey-mapped wallpapers. It is valid while gGrayPaletteReady is set;
// WM_SYSCOLORCHANGE clears the flag.
RGBQUAD gGrayPalette[256];
bool gGrayPaletteReady = false;

// The C++ remainder takes the sign of the dividend, but offsets may be negative. FloorMod(-3, 10)
// is 7 and FloorDiv(-3, 10) is -1. b must be positive.
Integer FloorMod(Integer a, Integer b) { return ((a % b) + b) % b; }
Integer FloorDiv(Integer a, Integer b) { return (a - FloorMod(a, b)) / b; }

// Gives one colour channel from the low level n1, the high level n2 and a hue on a circle of 240.
// One correction is enough because callers go at most 80 past either end. For n1 = 60, n2 = 180
// and hue 20 the result is 60 + (2400 + 20) / 40 = 120.
Integer HueToRGB(Integer n1, Integer n2, Integer hue) {
  if (hue < 0) hue += 240;
  if (hue > 240) hue -= 240;
  if (hue < 40) return n1 + (((n2 - n1) * hue + 20) / 40);
  if (hue < 120) return n2;
  if (hue < 160) return n1 + (((n2 - n1) * (160 - hue) + 20) / 40);
  return n1;
}

const RGBQUAD* GrayPalette() {
  if (!gGrayPaletteReady) {
    BuildGrayPalette(clBtnFace, clBtnHighlight, gGrayPalette);
    gGrayPaletteReady = true;
  }
  return gGrayPalette;
}

// An 8-bit copy of the picture whose levels are the grey palette's indexes.
std::unique_ptr<TBitmap> GrayMappedCopy(TGraphic* Graphic) {
  Integer w = Graphic->GetWidth(), h = Graphic->GetHeight();
  TBitmap colour(w, h, pf24bit);
  // Drawing onto a 24-bit bitmap first lets a graphic of another kind be read pixel by pixel.
  colour.GetCanvas()->Draw(0, 0, Graphic);
  auto gray = std::make_unique<TBitmap>(w, h, pf8bit);
  HDC src = colour.GetCanvas()->GetHandle();
  // GDI may batch its calls, so the drawing is completed before the pixels are read.
  GdiFlush();
  for (Integer y = 0; y < h; ++y) {
    auto* row = static_cast<Byte*>(gray->ScanLine(y));
    for (Integer x = 0; x < w; ++x) {
      COLORREF c = GetPixel(src, x, y);
      // The weights add up to 100, so white stays 255 and pure green becomes 255 * 59 / 100 = 150.
      // The value doubles as the index into the colour table set below.
      row[x] = static_cast<Byte>((GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100);
    }
  }
  SetDIBColors(gray->GetCanvas()->GetHandle(), 0, 256, GrayPalette());
  return gray;
}

}  // namespace

// ---------------------------------------------------------------- geometry

std::vector<TRect> WallpaperTiles(const TRect& Client, Integer TileW, Integer TileH, TPoint Offset, TShiftMode Mode,
                                  Integer Shift, bool Zigzag) {
  std::vector<TRect> tiles;
  // Leaving early on an empty tile also keeps the divisions and the loops below from meeting a
  // zero step.
  if (TileW <= 0 || TileH <= 0) return tiles;
  // Finds the tile edge at or just before the client's left side. With Left 0, TileW 100 and an
  // offset of 30, sx is first 30 and then -70, so the strip on the left is covered as well.
  Integer sx = Client.Left + FloorMod(Offset.X, TileW);
  if (sx > Client.Left) sx -= TileW;
  Integer sy = Client.Top + FloorMod(Offset.Y, TileH);
  if (sy > Client.Top) sy -= TileH;
  // Zigzag moves odd rows by half a tile and ignores Shift. Otherwise the shift adds up row by row
  // and wraps: with Shift 30 and size 100, row 4 moves by 120, that is 20.
  auto shiftOf = [&](Integer index, Integer size) {
    if (Zigzag) return (index & 1) ? size / 2 : 0;
    return FloorMod(index * Shift, size);
  };
  if (Mode == smRows) {
    for (Integer y = sy; y < Client.Bottom; y += TileH) {
      // Rows are numbered from the offset origin, not from the first visible row, so a row keeps
      // its shift while the content scrolls.
      Integer s = shiftOf(FloorDiv(y - Client.Top - Offset.Y, TileH), TileW);
      // A shifted row starts one tile further left, as the shift would otherwise leave a gap at
      // the left edge.
      Integer x = sx + s - (s != 0 ? TileW : 0);
      for (; x < Client.Right; x += TileW) tiles.push_back(TRect{x, y, x + TileW, y + TileH});
    }
  } else {
    // The same layout with the axes exchanged: whole columns move up or down.
    for (Integer x = sx; x < Client.Right; x += TileW) {
      Integer s = shiftOf(FloorDiv(x - Client.Left - Offset.X, TileW), TileH);
      Integer y = sy + s - (s != 0 ? TileH : 0);
      for (; y < Client.Bottom; y += TileH) tiles.push_back(TRect{x, y, x + TileW, y + TileH});
    }
  }
  return tiles;
}

// Answers the pixels to add to the wallpaper offset, counting 8 per scroll unit; positive values
// move the picture down or right. The SB_LINEUP family has the same values as the horizontal
// requests, so both bars use it. Requests not listed here, such as thumb tracking, give 0.
Integer MDIScrollDistance(Integer Request, Integer ThumbPosition, Integer Position, Integer Min, Integer Max,
                          Integer Page) {
  switch (Request) {
    // A line moves 24 pixels, or less when the end is nearer: at position 2 with Min 0 it is 16.
    case SB_LINEUP: return std::min(8 * (Position - Min), 24);
    case SB_LINEDOWN: return std::max(8 * (Position + Page - 1 - Max), -24);
    case SB_PAGEUP: return 8 * std::min(Position - Min, Page - 1);
    // With Max 100, Page 21 and Position 50, 30 units remain but a page step is 20, so the result
    // is -160.
    case SB_PAGEDOWN: return -8 * std::min(Max - (Page - 1) - Position, Page - 1);
    case SB_THUMBPOSITION: return -8 * ThumbPosition;
  }
  return 0;
}

TRect WallpaperPictureRect(TWallpaperMode Mode, const TRect& Client, Integer PictureW, Integer PictureH, bool Fit) {
  if (Mode == wpStretch) return Client;
  Integer cw = Client.Width(), ch = Client.Height();
  Integer w = PictureW, h = PictureH;
  if (Fit && w > 0 && h > 0) {
    // The smaller ratio keeps the proportions and fits the whole picture. A 400 x 200 picture in a
    // 200 x 200 client gets f = 0.5, becomes 200 x 100 and, when centred, starts at y = 50.
    double f = std::min(static_cast<double>(cw) / w, static_cast<double>(ch) / h);
    w = static_cast<Integer>(std::lround(w * f));
    h = static_cast<Integer>(std::lround(h * f));
  }
  // Modes that fall to the default keep the top left corner. A picture larger than the client gets
  // negative positions when centred or aligned right or bottom, so its overflow is cut off there.
  Integer x = 0, y = 0;
  switch (Mode) {
    case wpCenter: x = (cw - w) / 2; y = (ch - h) / 2; break;
    case wpTopRight: x = cw - w; break;
    case wpBottomLeft: y = ch - h; break;
    case wpBottomRight: x = cw - w; y = ch - h; break;
    case wpTop: x = (cw - w) / 2; break;
    case wpLeft: y = (ch - h) / 2; break;
    case wpBottom: x = (cw - w) / 2; y = ch - h; break;
    case wpRight: x = cw - w; y = (ch - h) / 2; break;
    default: break;
  }
  return TRect{Client.Left + x, Client.Top + y, Client.Left + x + w, Client.Top + y + h};
}

// ---------------------------------------------------------------- colours

void ColorRGBToHLS(TColor Color, Word& Hue, Word& Luminance, Word& Saturation) {
  // System colours such as clBtnFace are resolved to real ones first. All three results use a
  // scale of 240.
  Cardinal rgb = ColorToRGB(Color);
  Integer r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  Integer mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Integer l = ((mx + mn) * 240 + 255) / 510;
  Luminance = static_cast<Word>(l);
  // Greys have no hue; the 160 is a filler that ColorHLSToRGB ignores at saturation 0. Returning
  // here also keeps d, and the divisors of the saturation, from being zero.
  if (mx == mn) {
    Hue = 160;
    Saturation = 0;
    return;
  }
  Integer d = mx - mn, s = mx + mn;
  // The widest possible spread shrinks towards both black and white, so the divisor is s in the
  // dark half and 510 - s in the light half.
  Saturation = static_cast<Word>(l <= 120 ? (d * 240 + s / 2) / s : (d * 240 + (510 - s) / 2) / (510 - s));
  Integer rd = ((mx - r) * 40 + d / 2) / d, gd = ((mx - g) * 40 + d / 2) / d, bd = ((mx - b) * 40 + d / 2) / d;
  // The strongest channel picks the sector: red around 0, green around 80, blue around 160. Pure
  // green has rd = bd = 40 and so gives 80. A red leaning to blue comes out negative and is
  // wrapped below.
  Integer h = r == mx ? bd - gd : g == mx ? 80 + rd - bd : 160 + gd - rd;
  if (h < 0) h += 240;
  if (h >= 240) h -= 240;
  Hue = static_cast<Word>(h);
}

TColor ColorHLSToRGB(Word Hue, Word Luminance, Word Saturation) {
  Integer h = Hue, l = Luminance, s = Saturation;
  Integer r, g, b;
  if (s == 0) {
    r = g = b = (l * 255 + 120) / 240;
  } else {
    // m2 is the level of the strongest channel and m1 that of the weakest; their mean is the
    // luminance.
    Integer m2 = l <= 120 ? (l * (240 + s) + 120) / 240 : l + s - (l * s + 120) / 240;
    Integer m1 = 2 * l - m2;
    // Red and blue read the same curve a third of a turn, 80 units, to either side of green.
    r = (HueToRGB(m1, m2, h + 80) * 255 + 120) / 240;
    g = (HueToRGB(m1, m2, h) * 255 + 120) / 240;
    b = (HueToRGB(m1, m2, h - 80) * 255 + 120) / 240;
  }
  // Keeps rounding or out-of-range input from spilling one channel into the next when they are
  // packed.
  auto clamp = [](Integer v) { return std::clamp<Integer>(v, 0, 255); };
  return static_cast<TColor>(clamp(r) | (clamp(g) << 8) | (clamp(b) << 16));
}

void BuildGrayPalette(TColor Face, TColor Highlight, RGBQUAD Palette[256]) {
  Word h1, l1, s1, h2, l2, s2;
  ColorRGBToHLS(Face, h1, l1, s1);
  ColorRGBToHLS(Highlight, h2, l2, s2);
  for (Integer i = 0; i < 256; ++i) {
    // Entries 0 to 192 rise from black to the face colour, and 193 to 255 go on to the highlight.
    // With luminances 200 and 240, entry 96 has 100, entry 192 has 200 and entry 255 has 240.
    TColor c = i < 193 ? ColorHLSToRGB(h1, static_cast<Word>(l1 * i / 192), s1)
                       : ColorHLSToRGB(h2, static_cast<Word>(l1 + (i - 192) * (l2 - l1) / 63), s2);
    // RGBQUAD stores blue first, while a TColor has red in its low byte.
    Palette[i] = RGBQUAD{static_cast<BYTE>((c >> 16) & 0xFF), static_cast<BYTE>((c >> 8) & 0xFF),
                         static_cast<BYTE>(c & 0xFF), 0};
  }
}

// ---------------------------------------------------------------- the component

TMDIWallpaper::TMDIWallpaper(TComponent* AOwner)
    : TComponent(AOwner), FPicture(std::make_unique<TPicture>()), FHook([this](TMessage& m) { WindowProc(m); }) {
  // Any change of the picture makes the prepared bitmaps stale, so they are rebuilt before the
  // repaint.
  FPicture->OnChange = [this](TObject*) {
    UpdateTile();
    Repaint();
  };
  gWallpapers.push_back(this);
}

TMDIWallpaper::~TMDIWallpaper() {
  // The hook's handler uses this object, so it is removed before the rest is torn down.
  UnhookClient(true);
  if (FClient) FClient->RemoveFreeNotification(this);
  gWallpapers.erase(std::remove(gWallpapers.begin(), gWallpapers.end(), this), gWallpapers.end());
}

// Once a client is set at run time, another value, null included, throws; the same value is
// accepted without effect. While loading or designing it may change freely.
void TMDIWallpaper::SetClient(TWinControl* Value) {
  if (Value == FClient) return;
  if (FClient && !IsLoading() && !IsDesigning())
    throw EMDIWallpaper("Cannot change a TMDIWallpaper's Client property at runtime.");
  // A window carries one wallpaper at a time, so another component that holds it lets go first.
  if (Value)
    for (TMDIWallpaper* other : std::vector<TMDIWallpaper*>(gWallpapers))
      if (other != this && other->FClient == Value) other->ReleaseClient();
  // Must run while FClient still names the old client, because UnhookClient consults it.
  UnhookClient(false);
  if (FClient) FClient->RemoveFreeNotification(this);
  FClient = Value;
  // Asks to be told when the client is destroyed; Notification then clears the pointer.
  if (FClient) FClient->FreeNotification(this);
  UpdateTile();
  // During loading the window is left alone until Loaded hooks it.
  if (!IsLoading()) HookClient();
}

// While loading the flag is just stored, and Loaded acts on it. Clearing it does not release the
// current client.
void TMDIWallpaper::SetClientIsOwnerForm(bool Value) {
  FClientIsOwnerForm = Value;
  if (Value && !IsLoading())
    if (auto* form = dynamic_cast<TCustomForm*>(GetOwner())) SetClient(form);
}

// Lets SetClient of another wallpaper take the window over without meeting the run-time check in
// SetClient.
void TMDIWallpaper::ReleaseClient() {
  UnhookClient(false);
  if (FClient) FClient->RemoveFreeNotification(this);
  FClient = nullptr;
}

void TMDIWallpaper::Loaded() {
  TComponent::Loaded();
  if (FClientIsOwnerForm)
    if (auto* form = dynamic_cast<TCustomForm*>(GetOwner())) FClient = form;
  // The streamed properties and the client are in place by now, so the tile is made with their
  // final values before the first repaint.
  UpdateTile();
  HookClient();
}

void TMDIWallpaper::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FClient) {
    // The client is on its way out, so the hook is dropped without the repaint that UnhookClient
    // would request.
    FHook.Unhook();
    FClient = nullptr;
  }
}

// Does nothing when already hooked, so it can be called again after the window is recreated.
void TMDIWallpaper::HookClient() {
  if (!FClient || IsDesigning() || FHook.IsHooked()) return;
  HWND wnd = FClient->GetHandle();
  FMDIClient = false;
  // On an MDI parent the MDICLIENT child covers the form's client area, so the picture has to be
  // painted there. FMDIClient later decides how scrolling and buffering are treated.
  if (auto* form = dynamic_cast<TCustomForm*>(FClient); form && form->GetFormStyle() == fsMDIForm) {
    if (HWND mdi = FindWindowExA(wnd, nullptr, "MDICLIENT", nullptr)) {
      wnd = mdi;
      FMDIClient = true;
    }
  }
  FHook.Hook(wnd);
  Repaint();
}

void TMDIWallpaper::UnhookClient(bool Warn) {
  if (!FHook.IsHooked()) return;
  // A client that is being destroyed needs neither the warning nor a repaint.
  bool clientGoing = !FClient || FClient->IsDestroying();
  // Being below the top means something else hooked the window later. The user is told, and the
  // hook is removed all the same.
  if (Warn && !clientGoing && !FHook.IsOnTop()) {
    TComponent* owner = GetOwner();
    String text = Format("Message from %s.%s:\r\n\r\nOops... Messing up %s's window procedure chain.%s",
                         {owner ? owner->GetName() : String(), GetName(), FClient->GetName(), String()});
    // A handler installed in the seams takes the place of the message box.
    if (ConsoleSeams().WallpaperWarning)
      ConsoleSeams().WallpaperWarning(text);
    else
      MessageBoxA(nullptr, text.c_str(), "Warning", MB_OK | MB_ICONWARNING);
  }
  // Read before Unhook, as the window is still needed for the repaint that removes the picture.
  HWND wnd = FHook.GetWindow();
  FHook.Unhook();
  if (!clientGoing && IsWindow(wnd)) InvalidateRect(wnd, nullptr, TRUE);
}

TColor TMDIWallpaper::ClientColor() const {
  return static_cast<TColor>(ColorToRGB(FClient ? FClient->GetColor() : clBtnFace));
}

void TMDIWallpaper::Repaint() {
  // The erase flag matters: the unbuffered picture is painted in answer to WM_ERASEBKGND.
  if (FHook.IsHooked()) InvalidateRect(FHook.GetWindow(), nullptr, TRUE);
}

// ---- properties

void TMDIWallpaper::SetAutoSizeTile(bool Value) {
  FAutoSizeTile = Value;
  UpdateTile();
  Repaint();
}

void TMDIWallpaper::SetEnabled(bool Value) {
  // Enabling, fitting, mode and shift are consulted at painting time and do not enter the tile, so
  // their setters skip UpdateTile.
  FEnabled = Value;
  Repaint();
}

void TMDIWallpaper::SetFitPictureSize(bool Value) {
  FFitPictureSize = Value;
  Repaint();
}

void TMDIWallpaper::SetGrayMapped(bool Value) {
  FGrayMapped = Value;
  UpdateTile();
  Repaint();
}

void TMDIWallpaper::SetMode(TWallpaperMode Value) {
  FMode = Value;
  Repaint();
}

Integer TMDIWallpaper::GetTileWidth() const {
  // A tile is never smaller than the picture: with a picture 80 wide, a set width of 50 gives 80
  // and one of 100 gives 100.
  return FAutoSizeTile ? FPicture->GetWidth() : std::max(FTileWidth, FPicture->GetWidth());
}

Integer TMDIWallpaper::GetTileHeight() const {
  return FAutoSizeTile ? FPicture->GetHeight() : std::max(FTileHeight, FPicture->GetHeight());
}

void TMDIWallpaper::SetTileWidth(Integer Value) {
  // The picture dictates the size while auto-sizing is on, so the assignment is dropped rather
  // than remembered.
  if (FAutoSizeTile) return;
  FTileWidth = Value;
  UpdateTile();
  Repaint();
}

void TMDIWallpaper::SetTileHeight(Integer Value) {
  if (FAutoSizeTile) return;
  FTileHeight = Value;
  UpdateTile();
  Repaint();
}

void TMDIWallpaper::SetTransparent(bool Value) {
  FTransparent = Value;
  UpdateTile();
  Repaint();
}

void TMDIWallpaper::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  UpdateTile();
  Repaint();
}

void TMDIWallpaper::SetShift(Integer Value) {
  FShift = Value;
  // Zigzag would override the new shift in WallpaperTiles, so it is switched off.
  FZigzag = false;
  Repaint();
}

void TMDIWallpaper::SetShiftMode(TShiftMode Value) {
  FShiftMode = Value;
  Repaint();
}

void TMDIWallpaper::SetZigzag(bool Value) {
  FZigzag = Value;
  Repaint();
}

// ---- tile and painting

void TMDIWallpaper::UpdateTile() {
  // Both bitmaps are dropped first, so an empty picture leaves none behind.
  FTile.reset();
  FSource.reset();
  TGraphic* graphic = FPicture->GetGraphic();
  if (!graphic || graphic->GetEmpty()) return;
  auto* bitmap = dynamic_cast<TBitmap*>(graphic);
  bool jpeg = dynamic_cast<TJPEGImage*>(graphic) != nullptr;
  // A JPEG has no transparent colour of its own and is treated as opaque.
  bool transparent = FTransparent && !jpeg;
  // Grey mapping comes first, so with both options on, the transparent colour is applied to the
  // grey copy.
  if (FGrayMapped) {
    FSource = GrayMappedCopy(graphic);
  } else if (transparent) {
    FSource = std::make_unique<TBitmap>();
    if (bitmap) {
      FSource->Assign(bitmap);
    } else {
      FSource->SetSize(graphic->GetWidth(), graphic->GetHeight());
      FSource->GetCanvas()->Draw(0, 0, graphic);
    }
  }
  if (transparent) {
    TColor key = FTransparentColor;
    // clDefault means the colour is to be found: white for a monochrome bitmap, otherwise the one
    // the copy reports.
    if (key == clDefault) key = bitmap && bitmap->GetMonochrome() ? clWhite : FSource->GetTransparentColor();
    FSource->SetTransparentColor(key);
    FSource->SetTransparent(true);
  }
  Integer tw = GetTileWidth(), th = GetTileHeight();
  Integer pw = graphic->GetWidth(), ph = graphic->GetHeight();
  // A plain bitmap or JPEG that already fills the tile is drawn straight from the picture. Other
  // kinds, transparency, grey mapping or a margin need a composed tile.
  bool ownTile = (!bitmap && !jpeg) || transparent || FGrayMapped || pw < tw || ph < th;
  if (!ownTile) return;
  FTile = std::make_unique<TBitmap>(tw, th, pf24bit);
  TCanvas* c = FTile->GetCanvas();
  // The client's colour fills the margins and shows through transparent pixels, which is why
  // SetClient rebuilds the tile.
  c->GetBrush()->SetColor(ClientColor());
  c->FillRect(TRect{0, 0, tw, th});
  // Centred in the tile: a picture 80 wide in a tile of 100 starts at 10.
  c->Draw((tw - pw) / 2, (th - ph) / 2, FSource ? static_cast<TGraphic*>(FSource.get()) : graphic);
}

TRect TMDIWallpaper::PaintOrigin() const {
  HWND wnd = FHook.GetWindow();
  RECT r{};
  GetClientRect(wnd, &r);
  TRect origin{r.left, r.top, r.right, r.bottom};
  // In an MDI client the scrolling is tracked in FOffset, so the plain client area is enough.
  if (FMDIClient) return origin;
  // Scrolled content: the picture moves with it.
  LONG style = GetWindowLongA(wnd, GWL_STYLE);
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (!(style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) continue;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(wnd, bar, &si)) continue;
    if (bar == SB_HORZ) {
      // The rectangle is moved by the scroll position and widened to the whole range. A client 300
      // wide at position 40 with range 0 to 999 gives Left -40 and Right 960, so a centred picture
      // is centred on the content, not on the visible part.
      origin.Left -= si.nPos;
      origin.Right = std::max(origin.Right - si.nPos, origin.Left + si.nMax - si.nMin + 1);
    } else {
      origin.Top -= si.nPos;
      origin.Bottom = std::max(origin.Bottom - si.nPos, origin.Top + si.nMax - si.nMin + 1);
    }
  }
  return origin;
}

void TMDIWallpaper::Paint(HDC DC, const TRect& Client) {
  TGraphic* graphic = FPicture->GetGraphic();
  if (!graphic || graphic->GetEmpty()) return;
  TCanvas canvas;
  canvas.SetHandle(DC);
  // The DC belongs to the caller, so the canvas must let go of it on each way out.
  TScopeExit detach([&canvas] { canvas.SetHandle(nullptr); });
  TGraphic* source = FSource ? static_cast<TGraphic*>(FSource.get()) : graphic;
  if (FMode == wpTile) {
    // FTile already includes margins and background; without it the converted or original picture
    // serves as the tile.
    TGraphic* tile = FTile ? static_cast<TGraphic*>(FTile.get()) : source;
    Integer tw = FTile ? FTile->GetWidth() : tile->GetWidth();
    Integer th = FTile ? FTile->GetHeight() : tile->GetHeight();
    for (const TRect& r : WallpaperTiles(Client, tw, th, FOffset, FShiftMode, FShift, FZigzag))
      canvas.Draw(r.Left, r.Top, tile);
    return;
  }
  TRect pic = WallpaperPictureRect(FMode, Client, graphic->GetWidth(), graphic->GetHeight(),
                                   FFitPictureSize && FMode != wpStretch);
  // Returning 1 from the erase message stops the default fill, so the area beside the picture has
  // to be painted here.
  canvas.GetBrush()->SetColor(ClientColor());
  // The uncovered bands around the picture.
  canvas.FillRect(TRect{Client.Left, Client.Top, Client.Right, pic.Top});
  canvas.FillRect(TRect{Client.Left, pic.Bottom, Client.Right, Client.Bottom});
  canvas.FillRect(TRect{Client.Left, pic.Top, pic.Left, pic.Bottom});
  canvas.FillRect(TRect{pic.Right, pic.Top, Client.Right, pic.Bottom});
  canvas.StretchDraw(pic, source);
}

// Cases that break reach CallPrevious at the end; those that return have either handled the
// message or called it themselves.
void TMDIWallpaper::WindowProc(TMessage& Message) {
  HWND wnd = FHook.GetWindow();
  bool active = FEnabled && FPicture->GetGraphic() && !FPicture->GetGraphic()->GetEmpty();
  switch (Message.Msg) {
    case WM_ERASEBKGND: {
      bool buffered = !FMDIClient && FClient && FClient->GetDoubleBuffered();
      // A double-buffered control is served in WM_PAINT instead, and a minimised window keeps its
      // default erase.
      if (active && !IsIconic(wnd) && !buffered) {
        Paint(reinterpret_cast<HDC>(Message.WParam), PaintOrigin());
        Message.Result = 1;
        return;
      }
      break;
    }
    case WM_PAINT: {
      bool buffered = !FMDIClient && FClient && FClient->GetDoubleBuffered();
      // A WParam other than 0 is a DC supplied by the sender, as in the nested call below; such a
      // paint goes on to the previous procedure.
      if (!active || !buffered || Message.WParam != 0) break;
      // Off screen: the wallpaper, then the control's own painting over it.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      RECT r;
      GetClientRect(wnd, &r);
      HDC mem = CreateCompatibleDC(dc);
      // The size is kept to at least 1 x 1, so an empty client area still gets a usable bitmap.
      HBITMAP bmp = CreateCompatibleBitmap(dc, std::max<LONG>(1, r.right), std::max<LONG>(1, r.bottom));
      HGDIOBJ old = SelectObject(mem, bmp);
      Paint(mem, PaintOrigin());
      // Handing over the memory DC makes the control paint on top of the wallpaper off screen, and
      // one copy then shows both without flicker.
      TMessage paint{WM_PAINT, reinterpret_cast<WPARAM>(mem), 0, 0};
      FHook.CallPrevious(paint);
      BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
      // A bitmap cannot be deleted while it is selected, so the old one goes back first.
      SelectObject(mem, old);
      DeleteObject(bmp);
      DeleteDC(mem);
      EndPaint(wnd, &ps);
      Message.Result = 0;
      return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      if (FMDIClient) {
        int bar = Message.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        // Position and range are read before the previous procedure scrolls, because the distance
        // is measured from the old position.
        GetScrollInfo(wnd, bar, &si);
        Integer d = MDIScrollDistance(LOWORD(Message.WParam), static_cast<short>(HIWORD(Message.WParam)), si.nPos,
                                      si.nMin, si.nMax, static_cast<Integer>(si.nPage));
        (bar == SB_HORZ ? FOffset.X : FOffset.Y) += d;
      }
      FHook.CallPrevious(Message);
      // Scrolling shifts pixels already on screen, so a single picture is redrawn as a whole
      // afterwards.
      if (SinglePicture()) InvalidateRect(wnd, nullptr, TRUE);
      return;
    }
    case WM_SIZE:
      FHook.CallPrevious(Message);
      // Tiles and a top left picture keep their place when the size changes; the other modes have
      // to be laid out anew.
      if (!FMDIClient && FMode != wpTile && FMode != wpTopLeft) InvalidateRect(wnd, nullptr, TRUE);
      return;
    case WM_SYSCOLORCHANGE:
      FHook.CallPrevious(Message);
      // The palette is built from system colours. Clearing the flag before the loop makes the
      // first UpdateTile rebuild it for all the grey wallpapers.
      gGrayPaletteReady = false;
      for (TMDIWallpaper* w : gWallpapers)
        if (w->FGrayMapped) {
          w->UpdateTile();
          w->Repaint();
        }
      return;
    case WM_NCDESTROY: {
      FHook.CallPrevious(Message);
      // The client's window may come back (a recreated handle): hook it then.
      if (FClient && !FClient->IsDestroying()) FHook.Defer([this] {
          try {
            // HandleAllocated is asked first because GetHandle in HookClient could otherwise
            // create a window. Errors go to the application, not out of the deferred call.
            if (FClient && FClient->HandleAllocated()) HookClient();
          } catch (...) {
            if (Application) Application->HandleException(this);
          }
        });
      return;
    }
  }
  FHook.CallPrevious(Message);
}

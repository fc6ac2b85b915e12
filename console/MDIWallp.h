#pragma once
// Paints a picture as the background of a windowed control (the MDI client
// area of an MDI parent form): tiled with row or column shifts, or placed
// once, optionally transparent or grey-mapped to the system's button colours.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Colors.h"
#include "Picture.h"
#include "WindowHook.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/GeometryTypes.h"

class TWinControl;

enum TWallpaperMode {
  wpTile, wpCenter, wpTopLeft, wpStretch, wpTopRight, wpBottomLeft, wpBottomRight, wpTop, wpLeft, wpBottom, wpRight
};
enum TShiftMode { smRows, smColumns };

class EMDIWallpaper : public Exception {
 public:
  using Exception::Exception;
};

// The tiles that cover Client: TileW x TileH from its top-left corner moved
// by Offset, each row (or column) shifted by Shift per row, or odd ones by
// half a tile with Zigzag.
std::vector<TRect> WallpaperTiles(const TRect& Client, Integer TileW, Integer TileH, TPoint Offset, TShiftMode Mode,
                                  Integer Shift, bool Zigzag);
// Pixels an MDI client's content moves for one scroll-bar request (8 per unit).
Integer MDIScrollDistance(Integer Request, Integer ThumbPosition, Integer Position, Integer Min, Integer Max,
                          Integer Page);
// Where a single picture goes in the client.
TRect WallpaperPictureRect(TWallpaperMode Mode, const TRect& Client, Integer PictureW, Integer PictureH, bool Fit);

// Hue 0..239, luminance and saturation 0..240, as the system's colour dialog.
void ColorRGBToHLS(TColor Color, Word& Hue, Word& Luminance, Word& Saturation);
TColor ColorHLSToRGB(Word Hue, Word Luminance, Word Saturation);
// Grey levels 0..255 mapped onto the luminances of Face (up to 192) and
// Highlight (from 193).
void BuildGrayPalette(TColor Face, TColor Highlight, RGBQUAD Palette[256]);

// Where the broken-chain warning goes; empty: a warning box.

class TMDIWallpaper : public TComponent {
 public:
  explicit TMDIWallpaper(TComponent* AOwner);
  ~TMDIWallpaper() override;

  bool GetAutoSizeTile() const { return FAutoSizeTile; }
  void SetAutoSizeTile(bool Value);
  TWinControl* GetClient() const { return FClient; }
  void SetClient(TWinControl* Value);
  bool GetClientIsOwnerForm() const { return FClientIsOwnerForm; }
  void SetClientIsOwnerForm(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetFitPictureSize() const { return FFitPictureSize; }
  void SetFitPictureSize(bool Value);
  bool GetGrayMapped() const { return FGrayMapped; }
  void SetGrayMapped(bool Value);
  TWallpaperMode GetMode() const { return FMode; }
  void SetMode(TWallpaperMode Value);
  TPicture* GetPicture() const { return FPicture.get(); }
  void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
  Integer GetTileWidth() const;
  void SetTileWidth(Integer Value);
  Integer GetTileHeight() const;
  void SetTileHeight(Integer Value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TColor GetTransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColor Value);
  TTransparentMode GetTransparentMode() const { return FTransparentColor == clDefault ? tmAuto : tmFixed; }
  Integer GetShift() const { return FShift; }
  void SetShift(Integer Value);
  TShiftMode GetShiftMode() const { return FShiftMode; }
  void SetShiftMode(TShiftMode Value);
  bool GetZigzag() const { return FZigzag; }
  void SetZigzag(bool Value);

  // The window painted (the MDI client window of an MDI parent form).
  HWND GetClientWindow() const { return FHook.GetWindow(); }
  // Scroll offsets of an MDI client.
  TPoint GetScrollOffset() const { return FOffset; }
  // The prepared tile; null when the picture itself is the tile.
  TBitmap* GetTile() const { return FTile.get(); }
  // Paints the wallpaper into DC over Client (the window's client area).
  void Paint(HDC DC, const TRect& Client);

 protected:
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void WindowProc(TMessage& Message);
  void HookClient();
  void UnhookClient(bool Warn);
  void ReleaseClient();
  void UpdateTile();
  void Repaint();
  bool SinglePicture() const { return FMode != wpTile; }
  TColor ClientColor() const;
  TRect PaintOrigin() const;

  bool FAutoSizeTile = false;
  TWinControl* FClient = nullptr;
  bool FClientIsOwnerForm = false;
  bool FEnabled = true;
  bool FFitPictureSize = false;
  bool FGrayMapped = false;
  TWallpaperMode FMode = wpTile;
  std::unique_ptr<TPicture> FPicture;
  Integer FTileWidth = 0, FTileHeight = 0;
  bool FTransparent = false;
  TColor FTransparentColor = clDefault;
  Integer FShift = 0;
  TShiftMode FShiftMode = smRows;
  bool FZigzag = false;

  bool FMDIClient = false;
  TPoint FOffset{0, 0};
  std::unique_ptr<TBitmap> FTile;
  // The picture as drawn: grey-mapped or with its transparent colour set.
  std::unique_ptr<TBitmap> FSource;
  TWindowProcHook FHook;
};

#pragma once
// What the painters see of the bars they draw: plain states and the toolbar
// window's answers. Declared below the bars so that the painting room needs
// none of them.
#include <windows.h>

#include "Bitmap.h"
#include "gxBarItemControlDrawParams.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"

class TFont;
class TgxBarManager;
struct IgxBarPainter;

enum TgxBarBorderStyle { bbsNone, bbsSingle };
enum TgxBarDockingStyle { dsNone, dsLeft, dsTop, dsRight, dsBottom };

// The state an item or one of its parts is drawn in; each look reads the
// flags it draws by.
struct TgxItemDrawState {
  bool Enabled = true;
  bool InMenu = false;
  bool Hot = false;
  // The item's own brush, not its parent's, fills the part.
  bool Highlighted = false;
  bool DroppedDown = false;
  bool PressedLook = false;
  bool Down = false;
  bool CheckMark = false;
  bool DrawnSelected = false;
  bool NonRecent = false;
  // An edit's parent face shows behind it.
  bool ParentFace = false;
};

// Where an item's caption goes beside its glyph: with Large icons the
// GlyphLayout decides, else the caption follows the glyph area (or the
// text spacing when no glyph is shown).
struct TgxCaptionLayout {
  bool Large = false;
  bool Vertical = false;
  TgxBarGlyphLayout GlyphLayout = glLeft;
  TRect Glyph{};
  bool GlyphShown = false;
  Integer GlyphAreaWidth = 0;
  Integer TextSpacing = 0;
};

// The states that decide how a glyph's background and frame look.
struct TgxBarGlyphStates {
  Integer PaintType = 0;  // 0 horizontal bar, 1 menu, 2 vertical bar
  bool Enabled = true;
  bool Split = false;
  bool DroppedDown = false;
  bool PressedLook = false;
  bool Down = false;
  bool DrawnSelected = false;
  // A check mark takes the glyph's place.
  bool CheckMark = false;
  bool NonRecent = false;
  bool Active = false;
  // The item opens its sub-menu on hover (a menu bar's item).
  bool OpensOnHover = false;
  // A toolbar item's open menu that the look joins to it, in the item's
  // drawing coordinates (empty: none); the whole item then already carries
  // the joined outline.
  TRect JoinedMenuRect{};
  bool InMenu() const { return PaintType == 1; }
};

// One item of a sub-menu that shows its rarely used items apart, as the
// recent-items frame sees it.
struct TgxBarRecentItemInfo {
  TRect ItemRect;
  bool Recent = true;
  // The item starts a change between recent and non-recent items.
  bool StartsChange = false;
  // Its begin-group band, empty without one.
  TRect SeparatorRect;
  bool First = false;
  bool Last = false;
  bool HasDetachCaption = false;
  // The sub-menu has an owner offset (then o is 0, else 1).
  bool HasOwnerOffset = false;
  Integer ClientHeight = 0;
  HBRUSH BackgroundBrush = nullptr;
};

// What the hints see of the manager whose bars show them; the manager
// answers it.
struct IgxBarManagerView {
  virtual ~IgxBarManagerView() = default;
  // True: hints take the system's status font, not the manager's own.
  virtual bool GetUseSystemFont() const = 0;
  virtual TFont* GetFont() const = 0;
};

// What the painter asks of a toolbar window about its frame, caption and
// mark. Toolbar windows answer it; tests can too.
struct IgxBarToolbarWindow {
  virtual ~IgxBarToolbarWindow() = default;
  virtual TgxBarBorderStyle GetBorderStyle() const = 0;
  virtual TgxBarDockingStyle GetDockingStyle() const = 0;
  virtual bool GetWholeRow() const = 0;
  virtual bool HasSizeGrip() const = 0;
  virtual bool ShowsGrip() const = 0;
  virtual bool ShowsCaption() const = 0;
  virtual bool ShowsCloseButton() const = 0;
  virtual bool HasMark() const = 0;
  // Some links do not fit: the mark shows chevrons.
  virtual bool HasHiddenLinks() const = 0;
  virtual TSize GetClientSize() const = 0;
  // The floating caption, in window coordinates.
  virtual TRect GetCaptionRect() const = 0;
  virtual Integer GetMarkSize() const = 0;
  virtual TgxBarManager* GetBarManager() const = 0;
  // The toolbar's own background picture.
  virtual TBitmap* GetBackgroundBitmap() const { return nullptr; }
  // The dock site paints its background under the toolbar so that its
  // gradient or picture runs on; false without a dock site.
  virtual bool PaintDockBackground(HDC DC, const TRect& R) { return false; }
  // Where the toolbar sits in its dock site, for looks whose site
  // background runs across the site: the site's client width, the
  // toolbar's left and right edges in it and the site's own alignment
  // (a TgxBarDockAlign value, 0 for none); false when not docked.
  virtual bool GetDockPlace(Integer& SiteWidth, Integer& Left, Integer& Right, Integer& Align) const {
    return false;
  }
  virtual String GetCaption() const { return String(); }
  virtual bool IsCaptionActive() const { return true; }
  // The main menu bar of its form.
  virtual bool IsMainMenu() const { return false; }
  // The toolbar draws its MDI close button itself.
  virtual bool DrawsOwnCloseButton() const { return false; }
  // 0 normal, 1 hot, 2 pressed.
  virtual Integer GetMarkState() const { return 0; }
  // For the fading helpers: the window's painter and handle, whether that
  // painter offers the skin interface (the only one that can fade), the
  // repainting of the mark after a fade, and its MDI child buttons
  // (0 minimize, 1 restore, 2 close).
  virtual IgxBarPainter* GetPainter() const { return nullptr; }
  virtual HWND GetWindowHandle() const { return nullptr; }
  virtual bool PainterOffersSkinInterface() const { return false; }
  virtual void InvalidateMark() {}
  virtual bool ShowsMDIButtons() const { return false; }
  virtual TRect GetMDIButtonRect(Integer Index) const { return TRect{}; }
  // The state of its close button (2 pressed).
  virtual Integer GetCloseButtonState() const { return 0; }
  // The right edge of the caption-button area, in window coordinates.
  virtual Integer GetCaptionButtonsRight() const { return 0; }
  virtual void DrawCloseButton(HDC DC, const TRect& R) {}
  virtual void DrawMark(HDC DC) {}

  bool IsFloating() const { return GetDockingStyle() == dsNone; }
  // Docked at the left or right.
  bool IsVerticalDock() const { return GetDockingStyle() == dsLeft || GetDockingStyle() == dsRight; }
  bool IsStatusBarLike() const {
    return GetBorderStyle() == bbsNone && GetDockingStyle() == dsBottom && GetWholeRow();
  }
};

#pragma once
// The small routines and unit-wide objects that the manager, toolbars,
// menus, item controls, painters and the customization form share, so that
// all of them behave alike: window and form lookup, keys and accelerators,
// message pumping, menu sounds, fonts, GDI and clip helpers, arrows, glyph
// modes, themed colours and sizes, and the directional search of keyboard
// navigation.
#include <windows.h>
#include <mmsystem.h>

#include <optional>
#include <vector>

#include "Bitmap.h"
#include "Controls.h"
#include "Forms.h"
#include "Menus.h"
#include "platform/rtl/Classes.h"
#include "gxThemes.h"
#include "uiCanvas.h"

// Screen cursors registered at start-up.
inline constexpr TCursor crgxBarDrag = 1041;
inline constexpr TCursor crgxBarDragCopy = 1042;
inline constexpr TCursor crgxBarDragNoDrop = 1043;
inline constexpr TCursor crgxBarEditSizing = 1044;

// The flags of every menu sound.
inline constexpr DWORD gxBarMenuSoundFlags = SND_ASYNC | SND_NODEFAULT | SND_NOWAIT | SND_ALIAS;
enum TgxBarMenuSoundKind { mskStop, mskPopup, mskCommand };

// View levels of an item on a bar, the most spacious first.
enum TgxBarItemViewLevel { ivlLargeIconWithText, ivlSmallIconWithText, ivlSmallIcon, ivlControlOnly, ivlDefault };
using TgxBarItemViewLevels = TSet<TgxBarItemViewLevel>;

// ---------------------------------------------------------------- unit objects

// Re-reads the screen depth and rebuilds the checker brush (start-up and
// system colour changes).
void RefreshBarToolkitColors();
Integer GetScreenBitsPerPixel();
// The 8 x 8 pattern brush: button face where row and column have equal
// parity, button highlight elsewhere; nullptr once finalization began.
HBRUSH GetCheckerBrush();
bool GetMenuSoundsEnabled();
bool GetFadedGlyphsEnabled();
// The layered-window entries of user32 (nullptr when absent).
using TUpdateLayeredWindow = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);
using TAnimateWindow = BOOL(WINAPI*)(HWND, DWORD, DWORD);
using TSetLayeredWindowAttributes = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
TUpdateLayeredWindow GetUpdateLayeredWindowProc();
// Test seams: the screen depth and whether the layered-window entry is
// there (std::nullopt: as found at start-up).
void ForceBarScreenBitsPerPixel(std::optional<Integer> Value);
void ForceBarLayeredWindows(std::optional<bool> Available);
TAnimateWindow GetAnimateWindowProc();
TSetLayeredWindowAttributes GetSetLayeredWindowAttributesProc();

// Start-up loads the user32 entries, the cursors, the screen depth and the
// checker brush; finalization frees them (nested; the outermost pair acts).
void InitializeBarToolkit();
void FinalizeBarToolkit();
bool IsBarToolkitFinalizing();

// The caption-button glyphs of MDI children on a menu bar: the module's
// bitmap of that name ("GXBARCLOSE", "GXBARRESTORE", "GXBARMAXIMIZE",
// "GXBARMINIMIZE") when it has one, else the same glyph drawn by the program,
// black on white. The caller owns the bitmap.
enum TgxBarSystemGlyph { sgClose, sgRestore, sgMaximize, sgMinimize };
TBitmap* CreateBarSystemGlyph(TgxBarSystemGlyph Glyph);
// The program-drawn cursor of a cursor index (crgxBarDrag ...) when the
// module has no cursor of that name. The caller owns it.
HCURSOR CreateBarCursor(TCursor Index);

// ---------------------------------------------------------------- windows and forms

// The first program control from Wnd up through its parents.
TWinControl* FindProgramControl(HWND Wnd);
// Walking up while the windows are child windows, the first parent that is
// a program control.
TWinControl* FindProgramParent(HWND Wnd);
// The component itself or its first owner that is a windowed control.
TWinControl* GetWindowedOwner(TComponent* Component);
// The control's window (its parent's when not windowed) is the container's
// or a child of it; without windows, the Parent chain decides.
bool IsControlInside(TWinControl* Container, TControl* Control);
TCustomForm* GetActiveProgramForm();
TCustomForm* FindWindowParentForm(HWND Wnd);
// A window that another window owns (a bar control opened from a popup's
// bar): the owner chain is followed through this, the bar controls living
// above the toolkit.
class TgxBarOwnedWindow {
 public:
  virtual ~TgxBarOwnedWindow() = default;
  virtual TWinControl* GetOwnerControl() = 0;
};

// The top window holding the control, when it is a custom popup window
// other than the control itself; nil for a destroying or windowless control.
// FollowOwners goes on from a bar control to the control that owns it (a menu
// opened from a popup window's bar).
TWinControl* FindOwningPopupWindow(TWinControl* Control, bool FollowOwners = false);
bool IsWindowOrChildFocused(HWND Wnd);
bool IsWindowVisibleAndAllocated(TWinControl* Control);
// True for nil or a window of another process.
bool IsOtherProcessWindow(HWND Wnd);
void SendCancelModeToActiveForm();
void ActivateTopLevelOf(HWND Wnd);

// ---------------------------------------------------------------- keys and text

TShiftState GetShiftState();
// 0 for key 0; Shift and Ctrl from the keyboard, Alt from bit 29 of Flags.
TShortCut KeyToShortCut(Word Key, LPARAM Flags);
bool IsCharacterKey(Word Key);
bool IsMouseButtonDownMessage(UINT Msg);
void RemovePendingChars(HWND Wnd);
// The 1-based position of the last marked accelerator character, 0 when
// none; with Delete the marking "&" leaves the caption.
Integer FindAccelChar(String& Caption, bool Delete);
Integer FindAccelChar(const String& Caption);
// " (Ctrl+S)"; empty for a shortcut without text.
String ShortCutSuffix(TShortCut ShortCut);
String StripAccelChars(const String& Caption);

// ---------------------------------------------------------------- mouse and activity

bool IsMouseButtonDown(Integer Button, Integer SwappedButton);
bool LeftButtonDown();
bool RightButtonDown();
bool IsAppActiveNow();

// ---------------------------------------------------------------- messages, timers, sounds

// Dispatches queued mouse messages; a WM_QUIT met is posted again and ends it.
void PumpMouseMessages();
void DispatchPendingPaints();
// The next message of one of the library's modal loops; false when the loop
// ends: an error, or a quit (posted again for the outer loop).
bool GetModalLoopMessage(MSG& Msg);
// One of the library's modal mouse loops runs (customization drag and
// drop, tearing off a menu, moving a toolbar): the keyboard hook leaves
// keys alone.
void SetBarModalMouseLoop(bool Running);
bool BarModalMouseLoopRunning();
bool KillTimerVar(HWND Wnd, UINT_PTR& Timer);
void PlayMenuSound(TgxBarMenuSoundKind Kind);
// The application's message box with its title as caption.
Integer ShowBarMessage(const String& Text, UINT Flags);

// ---------------------------------------------------------------- fonts

// The small caption font; without UseSystem at least 11 pixels high and in
// the face of Font. The caller owns the handle.
HFONT CreateBarCaptionFont(TFont* Font, bool UseSystem);
// The edit font: Font scaled to the icon-title height (at least 11 pixels),
// or a plain copy of Font.
void UpdateEditFont(TFont* Font, TFont* EditFont, bool Scaled);
Integer ScaleByScreenResolution(Integer Value, Integer Base = 96);

// ---------------------------------------------------------------- GDI

void FreeGDIObjectVar(HGDIOBJ& Object);
template <typename T>
void FreeGDIObjectVar(T& Object) {
  HGDIOBJ o = Object;
  FreeGDIObjectVar(o);
  Object = nullptr;
}
void SelectAndDeleteOld(HDC DC, HGDIOBJ Object);
void DrawFilledPolygon(HDC DC, const POINT* Points, Integer LastIndex, TColor FillColor, TColor PenColor);
void ClipToFrame(TuiCanvas* Canvas, const TRect& Frame, const TRect& Content);
void DestroyWindowVar(HWND& Wnd, bool Destroy = true);
void SetWindowAlpha(HWND Wnd, Byte Alpha);
void SetWindowZOrder(HWND Wnd, HWND After, Integer ShowKind, UINT ExtraFlags);
TColor GetNearestScreenColor(TColor Color);
void FillRectOrTile(HDC DC, const TRect& R, const TRect& Origin, TBitmap* Bitmap, TColor Color, HBRUSH Brush);
void PushClipRegion(HDC DC, HRGN& Region, bool& Exists);
void PopClipRegion(HDC DC, HRGN& Region, bool Exists);
void ExcludeRectFromClip(HDC DC, const TRect& R);
void DrawDoubleFrame(HDC DC, const TRect& R, Integer SysColor);
void DrawDottedFocusRect(HDC DC, const TRect& R);
void DrawTransparentSizeGrip(HDC DC, const TRect& R);
void FrameHighlightRect(HDC DC, const TRect& R);
void EnsureMinWidth(Integer& Width, Integer Min);

// ---------------------------------------------------------------- arrows and glyphs

// An item's arrow: pointing down, else right; a disabled one embossed
// unless NoShadow.
struct TgxItemArrowState {
  bool Down = true;
  bool Enabled = true;
  bool Selected = false;
  bool NoShadow = false;
};

// clDefault picks the colour from the state.
TColor GetItemArrowColor(TColor Color, bool Enabled, bool Selected);
void DrawItemArrow(HDC DC, const TRect& R, TColor Color, const TgxItemArrowState& State, Integer Size);
Integer GetSizedItemArrowSize(const TRect& R, bool Down);
void DrawSizedItemArrow(HDC DC, const TRect& R, TColor Color, const TgxItemArrowState& State);

// What a glyph's drawing mode follows: the look's choices, then the item's
// state.
struct TgxGlyphModeFacts {
  bool GlyphAvailable = false;
  bool UsesFadedDisabledGlyphs = false;
  bool UsesFlatGlyphs = false;
  bool UsesFlatDisabledGlyphs = false;
  bool GrayScale = false;
  bool Selected = false;
  bool Down = false;
  bool PressedLook = false;
};

// The glyph drawing mode 0..5.
Integer GetGlyphDrawMode(const TgxGlyphModeFacts& Facts);
// 255 for an empty set.
Byte GetHighestViewLevel(TgxBarItemViewLevels Levels);

// ---------------------------------------------------------------- themes

TColor GetThemedEditColor(HTHEME Theme, Integer State);
TColor GetThemedEditTextColor(HTHEME Theme, Integer State);
TColor GetThemedToolbarColor();
Integer GetThemedEditState(bool Enabled);
TSize GetThemedCloseButtonSize();
void DrawThemedCloseButton(HDC DC, const TRect& R, bool Hot, Integer Position, bool Pressed);
TSize GetThemedSizeGripSize();
void DrawThemedSizeGrip(HDC DC, const TRect& R, Integer Corner);

// ---------------------------------------------------------------- directional search

// Left 0, up 1, right 2, down 3; 4 and 5 are not spatial.
void GetDirectionDistance(const TRect& Own, const TRect& Candidate, Integer Direction, double& Deviation,
                          double& Gap);
struct TgxNavigationCandidate {
  TObject* Object;
  TRect Bounds;
};
TObject* FindNearestInDirection(const TRect& Own, const std::vector<TgxNavigationCandidate>& Candidates,
                                Integer Direction, bool Wrap);

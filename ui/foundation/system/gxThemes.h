#pragma once
// Visual styles bound at run time (the program also runs without them), one
// cached theme handle per kind of themed object, the theme-change receiver
// with its listeners, desktop composition, and the drop-down size grip.
//
// The wrappers carry the system entries' own names and arguments; don't
// include <uxtheme.h> or <dwmapi.h> next to this header.
#include <windows.h>

#include <functional>

#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"
#include "gxCore.h"

using HTHEME = HANDLE;
using HPAINTBUFFER = HANDLE;

enum TgxThemeKind {
  dtkButton,
  dtkClock,
  dtkComboBox,
  dtkEdit,
  dtkExplorerBar,
  dtkHeader,
  dtkListBox,
  dtkListView,
  dtkMenu,
  dtkPage,
  dtkProgress,
  dtkRebar,
  dtkScrollBar,
  dtkSpin,
  dtkStartPanel,
  dtkStatus,
  dtkTab,
  dtkTaskBand,
  dtkTaskBar,
  dtkToolBar,
  dtkToolTip,
  dtkTrackBar,
  dtkTrayNotify,
  dtkTreeView,
  dtkWindow
};
inline constexpr Integer gxThemeKindCount = 25;

// The class list a kind is opened with unless another is asked for.
const wchar_t* GetDefaultThemeClassList(TgxThemeKind Kind);

struct TgxThemeData {
  HTHEME Handle = nullptr;
  WideString ClassList;
};

// ---------------------------------------------------------------- entries

// The entries of the visual-styles library, in lookup order.
enum TgxUxThemeEntry {
  uxeCloseThemeData,
  uxeDrawThemeBackground,
  uxeDrawThemeEdge,
  uxeDrawThemeIcon,
  uxeDrawThemeParentBackground,
  uxeDrawThemeText,
  uxeDrawThemeTextEx,
  uxeEnableThemeDialogTexture,
  uxeGetCurrentThemeName,
  uxeGetThemeAppProperties,
  uxeGetThemeBackgroundContentRect,
  uxeGetThemeBackgroundRegion,
  uxeGetThemeBackgroundExtent,
  uxeGetThemeBool,
  uxeGetThemeColor,
  uxeGetThemeDocumentationProperty,
  uxeGetThemeEnumValue,
  uxeGetThemeFilename,
  uxeGetThemeFont,
  uxeGetThemeInt,
  uxeGetThemeIntList,
  uxeGetThemeMargins,
  uxeGetThemeMetric,
  uxeGetThemePartSize,
  uxeGetThemePosition,
  uxeGetThemePropertyOrigin,
  uxeGetThemeRect,
  uxeGetThemeString,
  uxeGetThemeSysBool,
  uxeGetThemeSysColor,
  uxeGetThemeSysColorBrush,
  uxeGetThemeSysFont,
  uxeGetThemeSysInt,
  uxeGetThemeSysSize,
  uxeGetThemeSysString,
  uxeGetThemeTextExtent,
  uxeGetThemeTextMetrics,
  uxeGetWindowTheme,
  uxeHitTestThemeBackground,
  uxeIsAppThemed,
  uxeIsThemeActive,
  uxeIsThemePartDefined,
  uxeIsThemeBackgroundPartiallyTransparent,
  uxeIsThemeDialogTextureEnabled,
  uxeOpenThemeData,
  uxeSetThemeAppProperties,
  uxeSetWindowTheme,
  uxeBufferedPaintInit,
  uxeBufferedPaintUnInit,
  uxeBeginBufferedPaint,
  uxeEndBufferedPaint,
  uxeBufferedPaintSetAlpha,
  uxeCount
};
const char* GetUxThemeEntryName(TgxUxThemeEntry Entry);
// The bound entry; nullptr when the library or the entry is missing.
FARPROC GetUxThemeEntry(TgxUxThemeEntry Entry);

// ---------------------------------------------------------------- wrappers

// A missing entry answers as a failed call (E_NOTIMPL, 0 or False).
HTHEME OpenThemeData(HWND Wnd, LPCWSTR ClassList);
HRESULT CloseThemeData(HTHEME Theme);
HRESULT DrawThemeBackground(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& Rect,
                            const TRect* ClipRect);
HRESULT DrawThemePartBackground(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& Rect,
                                const TRect* ClipRect);
HRESULT DrawThemeText(HTHEME Theme, HDC DC, Integer Part, Integer State, const WideString& Text, Integer CharCount,
                      DWORD TextFlags, DWORD TextFlags2, const TRect& Rect);
// The text is Windows-1252.
HRESULT DrawThemeTextAnsi(HTHEME Theme, HDC DC, Integer Part, Integer State, const String& Text, Integer CharCount,
                          DWORD TextFlags, DWORD TextFlags2, const TRect& Rect);
HRESULT GetThemeBackgroundContentRect(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& BoundingRect,
                                      TRect& ContentRect);
// SizeKind: 0 the minimum size, 1 the true size, 2 the size drawn.
HRESULT GetThemePartSize(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& Rect, Integer SizeKind,
                         TSize& Size);
HRESULT GetThemePartSizeNoRect(HTHEME Theme, HDC DC, Integer Part, Integer State, Integer SizeKind, TSize& Size);
HRESULT GetThemeBackgroundRegion(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& Rect,
                                 HRGN& Region);
HRESULT DrawThemeEdge(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& DestRect, UINT Edge, UINT Flags,
                      TRect* ContentRect);
BOOL IsThemeBackgroundPartiallyTransparent(HTHEME Theme, Integer Part, Integer State);
HRESULT GetThemeColor(HTHEME Theme, Integer Part, Integer State, Integer PropId, COLORREF& Color);
HRESULT GetCurrentThemeName(LPWSTR FileName, Integer MaxNameChars, LPWSTR ColorBuff, Integer MaxColorChars,
                            LPWSTR SizeBuff, Integer MaxSizeChars);
// PaintParams points to the system's paint-parameter record (or is nullptr).
HPAINTBUFFER BeginBufferedPaint(HDC Target, const TRect& TargetRect, Integer Format, const void* PaintParams,
                                HDC& PaintDC);
HRESULT EndBufferedPaint(HPAINTBUFFER Buffer, BOOL UpdateTarget);
HRESULT BufferedPaintSetAlpha(HPAINTBUFFER Buffer, const TRect* Rect, Byte Alpha);
// Keeps the DC's font selected across the system call, which may change it.
HRESULT DrawThemeParentBackground(HWND Wnd, HDC DC, const TRect* Rect);
// False when the entry is missing; a forced theme state of the tests wins.
bool IsThemeActive();
bool IsUxThemeLoaded();

// ---------------------------------------------------------------- cache

// ClassList nullptr: the cached class list, else the kind's default.
HTHEME GetThemeForKind(TgxThemeKind Kind, const wchar_t* ClassList = nullptr);
// 1 when themes are not usable, 0 when the kind has no handle, otherwise
// the result of closing it.
HRESULT CloseThemeForKind(TgxThemeKind Kind);
// Class lists are kept.
void CloseAllCachedThemes();
bool IsThemeKindUsable(TgxThemeKind Kind);
// Bit i of KindMask stands for kind i; 0 asks only whether themes are on.
bool AreThemeKindsUsable(Cardinal KindMask);
// The theme file is one of the two standard ones of the first themed system.
bool IsStandardWindowsTheme();
const TgxThemeData& GetCachedThemeData(TgxThemeKind Kind);

// ---------------------------------------------------------------- theme change

// Told after a theme change, once the cache is empty.
class TgxThemeChangedNotificator : public TObject {
 public:
  TgxThemeChangedNotificator();
  ~TgxThemeChangedNotificator() override;
  TgxThemeChangedNotificator(const TgxThemeChangedNotificator&) = delete;
  TgxThemeChangedNotificator& operator=(const TgxThemeChangedNotificator&) = delete;

  std::function<void()> OnThemeChanged;
};

// The hidden window that hears the system's theme-change message.
class TgxThemeChangedEventReceiver : public TObject {
 public:
  TgxThemeChangedEventReceiver();
  ~TgxThemeChangedEventReceiver() override;
  TgxThemeChangedEventReceiver(const TgxThemeChangedEventReceiver&) = delete;
  TgxThemeChangedEventReceiver& operator=(const TgxThemeChangedEventReceiver&) = delete;

  HWND GetWindow() const { return FWindow; }

 private:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam);
  HWND FWindow = nullptr;
};

// 0 while the visual-styles library is not loaded.
HWND GetThemeChangedReceiverWindow();
Integer GetThemeChangedNotificatorCount();

// ---------------------------------------------------------------- desktop composition

enum TgxDwmEntry {
  dweDwmDefWindowProc,
  dweDwmEnableBlurBehindWindow,
  dweDwmEnableComposition,
  dweDwmEnableMMCSS,
  dweDwmExtendFrameIntoClientArea,
  dweDwmGetColorizationColor,
  dweDwmGetWindowAttribute,
  dweDwmIsCompositionEnabled,
  dweDwmSetWindowAttribute,
  dweCount
};
const char* GetDwmEntryName(TgxDwmEntry Entry);
FARPROC GetDwmEntry(TgxDwmEntry Entry);
bool IsDwmApiLoaded();
bool IsDesktopCompositionOn();

// ---------------------------------------------------------------- drop-down size grip

// Corners: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
Integer GetDropDownGripBarHeight();
Integer GetDropDownGripCorner(const TRect& EditRect, const TRect& DropDownRect);
// Rect becomes the grip cell of the corner (less its button-face strips).
void PaintCornerSizeGrip(HDC DC, TRect& Rect, Integer Corner);

// ---------------------------------------------------------------- start-up and seams

// The unit's start-up and shut-down; they run with the program and may be
// run again by tests. Finalizing twice, or initializing twice, does nothing.
void InitializeUxTheme();
void FinalizeUxTheme();
void InitializeDwmApi();
void FinalizeDwmApi();
// Test seams: the library file the next initialization loads, and a
// replacement for one bound entry (answers the previous one).
void SetUxThemeLibraryName(const String& Name);
void SetDwmApiLibraryName(const String& Name);
FARPROC SetUxThemeEntry(TgxUxThemeEntry Entry, FARPROC Proc);

/*
 * Binds the Windows theme and desktop composition libraries at run time, so the program also
 * starts where they or some of their entries are missing. Start-up fills one table of entry
 * pointers per library, and the wrappers look their entry up on each call and return a failure
 * value when it is null. Theme handles are opened on demand and cached per kind. A hidden window
 * receives WM_THEMECHANGED, drops the cached handles, refreshes the active flag and then tells the
 * registered notificators. A static object at the end runs start-up and shutdown.
 */
#include "gxThemes.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "GraphicsTypes.h"
#include "SystemSeams.h"
#include "WndAlloc.h"
#include "gxPlatform.h"

namespace {

// Indexed by TgxUxThemeEntry: the loader stores the address of name i in slot i, so a name out of
// place would make a wrapper call the wrong function.
const char* const kUxThemeEntryNames[uxeCount] = {
    "CloseThemeData", "DrawThemeBackground", "DrawThemeEdge", "DrawThemeIcon", "DrawThemeParentBackground",
    "DrawThemeText", "DrawThemeTextEx", "EnableThemeDialogTexture", "GetCurrentThemeName", "GetThemeAppProperties",
    "GetThemeBackgroundContentRect", "GetThemeBackgroundRegion", "GetThemeBackgroundExtent", "GetThemeBool",
    "GetThemeColor", "GetThemeDocumentationProperty", "GetThemeEnumValue", "GetThemeFilename", "GetThemeFont",
    "GetThemeInt", "GetThemeIntList", "GetThemeMargins", "GetThemeMetric", "GetThemePartSize", "GetThemePosition",
    "GetThemePropertyOrigin", "GetThemeRect", "GetThemeString", "GetThemeSysBool", "GetThemeSysColor",
    "GetThemeSysColorBrush", "GetThemeSysFont", "GetThemeSysInt", "GetThemeSysSize", "GetThemeSysString",
    "GetThemeTextExtent", "GetThemeTextMetrics", "GetWindowTheme", "HitTestThemeBackground", "IsAppThemed",
    "IsThemeActive", "IsThemePartDefined", "IsThemeBackgroundPartiallyTransparent", "IsThemeDialogTextureEnabled",
    "OpenThemeData", "SetThemeAppProperties", "SetWindowTheme", "BufferedPaintInit", "BufferedPaintUnInit",
    "BeginBufferedPaint", "EndBufferedPaint", "BufferedPaintSetAlpha"};

// Indexed by TgxDwmEntry, under the same rule as the table above.
const char* const kDwmEntryNames[dweCount] = {
    "DwmDefWindowProc",           "DwmEnableBlurBehindWindow", "DwmEnableComposition",
    "DwmEnableMMCSS",             "DwmExtendFrameIntoClientArea", "DwmGetColorizationColor",
    "DwmGetWindowAttribute",      "DwmIsCompositionEnabled",   "DwmSetWindowAttribute"};

// The class list a kind is opened with when the caller names none and the cache remembers none;
// indexed by TgxThemeKind.
const wchar_t* const kDefaultClassLists[gxThemeKindCount] = {
    L"Button",    L"Clock",      L"ComboBox",  L"Edit",    L"ExplorerBar", L"Header",     L"ListBox",
    L"ListView",  L"Menu",       L"Page",      L"Progress", L"Rebar",      L"ScrollBar",  L"Spin",
    L"StartPanel", L"Status",    L"Tab",       L"TaskBand", L"TaskBar",    L"ToolBar",    L"ToolTip",
    L"TrackBar",  L"TrayNotify", L"TreeView",  L"Window"};

struct TUxThemeState {
  String LibraryName = "UxTheme.dll";
  HMODULE Library = nullptr;
  bool Initialized = false;
  FARPROC Entries[uxeCount] = {};
  // A stored answer, refreshed at start-up and on each theme change, so that checks made while
  // painting need not ask the system.
  bool ThemesActive = false;
  TgxThemeData Cache[gxThemeKindCount];
  // Pointers are not owned; each notificator removes itself in its destructor.
  std::vector<TgxThemeChangedNotificator*> Listeners;
  // Owned: created by InitializeUxTheme and deleted by FinalizeUxTheme.
  TgxThemeChangedEventReceiver* Receiver = nullptr;
};

// Built on first use, so another unit's static initializer can set the library name before
// gThemesUnit exists.
TUxThemeState& Ux() {
  static TUxThemeState state;
  return state;
}

struct TDwmState {
  String LibraryName = "dwmapi.dll";
  HMODULE Library = nullptr;
  bool Initialized = false;
  FARPROC Entries[dweCount] = {};
};

TDwmState& Dwm() {
  static TDwmState state;
  return state;
}

// The cast checks nothing: F must match the entry's real parameters and its WINAPI convention. A
// null slot stays null, which is what the wrappers test.
template <typename F>
F entry(TgxUxThemeEntry Entry) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(Ux().Entries[Entry]));
}

// Relies on wchar_t and char16_t both being 16 bits on Windows. The pointer lasts only as long as
// the string stays alive and unchanged.
const wchar_t* wide(const WideString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// A null pointer gives an empty string.
WideString toWide(const wchar_t* s) {
  WideString result;
  for (; s && *s; ++s) result.push_back(static_cast<char16_t>(*s));
  return result;
}

// Upper-cases a copy, so that class lists and file names can be compared without regard to case.
WideString upperWide(const WideString& s) {
  WideString result = s;
  if (!result.empty()) CharUpperBuffW(reinterpret_cast<wchar_t*>(result.data()), static_cast<DWORD>(result.size()));
  return result;
}

bool themesUsable() { return Ux().ThemesActive && IsUxThemeLoaded(); }

using TDrawBackground = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);

HRESULT drawBackground(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& Rect, const TRect* ClipRect) {
  auto fn = entry<TDrawBackground>(uxeDrawThemeBackground);
  return fn ? fn(Theme, DC, Part, State, AsRECT(&Rect), ClipRect ? AsRECT(ClipRect) : nullptr) : E_NOTIMPL;
}

}  // namespace

const wchar_t* GetDefaultThemeClassList(TgxThemeKind Kind) { return kDefaultClassLists[Kind]; }
const char* GetUxThemeEntryName(TgxUxThemeEntry Entry) { return kUxThemeEntryNames[Entry]; }
FARPROC GetUxThemeEntry(TgxUxThemeEntry Entry) { return Ux().Entries[Entry]; }

// Swaps one slot and hands back the old pointer so the caller can restore it. A null Proc makes
// the wrapper behave as if the entry were missing. FinalizeUxTheme clears replacements along with
// the rest.
FARPROC SetUxThemeEntry(TgxUxThemeEntry Entry, FARPROC Proc) {
  FARPROC previous = Ux().Entries[Entry];
  Ux().Entries[Entry] = Proc;
  return previous;
}

// ---------------------------------------------------------------- wrappers

HTHEME OpenThemeData(HWND Wnd, LPCWSTR ClassList) {
  auto fn = entry<HTHEME(WINAPI*)(HWND, LPCWSTR)>(uxeOpenThemeData);
  return fn ? fn(Wnd, ClassList) : nullptr;
}

HRESULT CloseThemeData(HTHEME Theme) {
  auto fn = entry<HRESULT(WINAPI*)(HTHEME)>(uxeCloseThemeData);
  return fn ? fn(Theme) : E_NOTIMPL;
}

HRESULT DrawThemeBackground(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& Rect,
                            const TRect* ClipRect) {
  return drawBackground(Theme, DC, Part, State, Rect, ClipRect);
}

HRESULT DrawThemePartBackground(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& Rect,
                                const TRect* ClipRect) {
  return drawBackground(Theme, DC, Part, State, Rect, ClipRect);
}

HRESULT DrawThemeText(HTHEME Theme, HDC DC, Integer Part, Integer State, const WideString& Text, Integer CharCount,
                      DWORD TextFlags, DWORD TextFlags2, const TRect& Rect) {
  auto fn = entry<HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, const RECT*)>(uxeDrawThemeText);
  return fn ? fn(Theme, DC, Part, State, wide(Text), CharCount, TextFlags, TextFlags2, AsRECT(&Rect)) : E_NOTIMPL;
}

// Converts with code page 1252 whatever the system's own is, then draws through the wide version.
// For "Save" a CharCount of 2 converts "Sa" and passes 2, while a count of 9 is cut to the text
// and passes 4.
HRESULT DrawThemeTextAnsi(HTHEME Theme, HDC DC, Integer Part, Integer State, const String& Text, Integer CharCount,
                          DWORD TextFlags, DWORD TextFlags2, const TRect& Rect) {
  WideString text = AnsiToWideString(Text, 1252);
  // A count of the whole text stays -1; a partial count follows the conversion.
  Integer count = CharCount < 0 ? -1 : static_cast<Integer>(AnsiToWideString(Text.substr(0, CharCount), 1252).size());
  return DrawThemeText(Theme, DC, Part, State, text, count, TextFlags, TextFlags2, Rect);
}

HRESULT GetThemeBackgroundContentRect(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& BoundingRect,
                                      TRect& ContentRect) {
  auto fn = entry<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, RECT*)>(uxeGetThemeBackgroundContentRect);
  return fn ? fn(Theme, DC, Part, State, AsRECT(&BoundingRect), AsRECT(&ContentRect)) : E_NOTIMPL;
}

HRESULT GetThemePartSize(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& Rect, Integer SizeKind,
                         TSize& Size) {
  auto fn = entry<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, int, SIZE*)>(uxeGetThemePartSize);
  return fn ? fn(Theme, DC, Part, State, AsRECT(&Rect), SizeKind, AsSIZE(&Size)) : E_NOTIMPL;
}

// Passes a null rectangle, so the size is asked for without a destination to fit.
HRESULT GetThemePartSizeNoRect(HTHEME Theme, HDC DC, Integer Part, Integer State, Integer SizeKind, TSize& Size) {
  auto fn = entry<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, int, SIZE*)>(uxeGetThemePartSize);
  return fn ? fn(Theme, DC, Part, State, nullptr, SizeKind, AsSIZE(&Size)) : E_NOTIMPL;
}

HRESULT GetThemeBackgroundRegion(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& Rect,
                                 HRGN& Region) {
  auto fn = entry<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, HRGN*)>(uxeGetThemeBackgroundRegion);
  return fn ? fn(Theme, DC, Part, State, AsRECT(&Rect), &Region) : E_NOTIMPL;
}

HRESULT DrawThemeEdge(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& DestRect, UINT Edge, UINT Flags,
                      TRect* ContentRect) {
  auto fn = entry<HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, UINT, UINT, RECT*)>(uxeDrawThemeEdge);
  return fn ? fn(Theme, DC, Part, State, AsRECT(&DestRect), Edge, Flags, ContentRect ? AsRECT(ContentRect) : nullptr)
            : E_NOTIMPL;
}

BOOL IsThemeBackgroundPartiallyTransparent(HTHEME Theme, Integer Part, Integer State) {
  auto fn = entry<BOOL(WINAPI*)(HTHEME, int, int)>(uxeIsThemeBackgroundPartiallyTransparent);
  return fn ? fn(Theme, Part, State) : FALSE;
}

HRESULT GetThemeColor(HTHEME Theme, Integer Part, Integer State, Integer PropId, COLORREF& Color) {
  auto fn = entry<HRESULT(WINAPI*)(HTHEME, int, int, int, COLORREF*)>(uxeGetThemeColor);
  return fn ? fn(Theme, Part, State, PropId, &Color) : E_NOTIMPL;
}

HRESULT GetCurrentThemeName(LPWSTR FileName, Integer MaxNameChars, LPWSTR ColorBuff, Integer MaxColorChars,
                            LPWSTR SizeBuff, Integer MaxSizeChars) {
  auto fn = entry<HRESULT(WINAPI*)(LPWSTR, int, LPWSTR, int, LPWSTR, int)>(uxeGetCurrentThemeName);
  return fn ? fn(FileName, MaxNameChars, ColorBuff, MaxColorChars, SizeBuff, MaxSizeChars) : E_NOTIMPL;
}

HPAINTBUFFER BeginBufferedPaint(HDC Target, const TRect& TargetRect, Integer Format, const void* PaintParams,
                                HDC& PaintDC) {
  auto fn = entry<HPAINTBUFFER(WINAPI*)(HDC, const RECT*, int, const void*, HDC*)>(uxeBeginBufferedPaint);
  // Cleared first, so the caller finds a null device context when the entry is missing.
  PaintDC = nullptr;
  return fn ? fn(Target, AsRECT(&TargetRect), Format, PaintParams, &PaintDC) : nullptr;
}

HRESULT EndBufferedPaint(HPAINTBUFFER Buffer, BOOL UpdateTarget) {
  auto fn = entry<HRESULT(WINAPI*)(HPAINTBUFFER, BOOL)>(uxeEndBufferedPaint);
  return fn ? fn(Buffer, UpdateTarget) : E_NOTIMPL;
}

HRESULT BufferedPaintSetAlpha(HPAINTBUFFER Buffer, const TRect* Rect, Byte Alpha) {
  auto fn = entry<HRESULT(WINAPI*)(HPAINTBUFFER, const RECT*, BYTE)>(uxeBufferedPaintSetAlpha);
  return fn ? fn(Buffer, Rect ? AsRECT(Rect) : nullptr, Alpha) : E_NOTIMPL;
}

HRESULT DrawThemeParentBackground(HWND Wnd, HDC DC, const TRect* Rect) {
  auto fn = entry<HRESULT(WINAPI*)(HWND, HDC, const RECT*)>(uxeDrawThemeParentBackground);
  if (!fn) return E_NOTIMPL;
  // The parent paints into this device context during the call and may leave another font
  // selected, so the caller's font is remembered and put back.
  HGDIOBJ font = GetCurrentObject(DC, OBJ_FONT);
  HRESULT result = fn(Wnd, DC, Rect ? AsRECT(Rect) : nullptr);
  SelectObject(DC, font);
  return result;
}

// The theme library's entry is only tested for presence; the answer itself comes from
// ThemesEnabled. This asks afresh, unlike the stored ThemesActive flag.
bool IsThemeActive() {
  if (!Ux().Entries[uxeIsThemeActive]) return false;
  return ThemesEnabled();
}

bool IsUxThemeLoaded() { return Ux().Library != nullptr; }

// ---------------------------------------------------------------- cache

HTHEME GetThemeForKind(TgxThemeKind Kind, const wchar_t* ClassList) {
  // A mask of 0 names no kinds, so this tests only the general state and does not come back into
  // this function.
  if (!AreThemeKindsUsable(0)) return nullptr;
  TgxThemeData& data = Ux().Cache[Kind];
  if (data.Handle) {
    if (!ClassList) return data.Handle;
    if (upperWide(toWide(ClassList)) == upperWide(data.ClassList)) return data.Handle;
    CloseThemeForKind(Kind);
  }
  // The caller's list comes first, then the one remembered from before a theme change, then the
  // default. A failed open clears the remembered list, so the next call without a list tries the
  // default.
  WideString classList =
      ClassList ? toWide(ClassList) : !data.ClassList.empty() ? data.ClassList : toWide(kDefaultClassLists[Kind]);
  data.Handle = OpenThemeData(nullptr, wide(classList));
  if (data.Handle)
    data.ClassList = classList;
  else
    data.ClassList.clear();
  return data.Handle;
}

// Returns 1 when themes are not usable and 0 when nothing was open; neither counts as a failure
// under FAILED. Unlike CloseAllCachedThemes it forgets the class list too, so the next open
// without a list uses the default.
HRESULT CloseThemeForKind(TgxThemeKind Kind) {
  if (!AreThemeKindsUsable(0)) return 1;
  TgxThemeData& data = Ux().Cache[Kind];
  if (!data.Handle) return 0;
  HRESULT result = CloseThemeData(data.Handle);
  data.Handle = nullptr;
  data.ClassList.clear();
  return result;
}

// Keeps each ClassList, so that GetThemeForKind reopens a kind with the same classes under the new
// theme.
void CloseAllCachedThemes() {
  for (TgxThemeData& data : Ux().Cache) {
    if (data.Handle) CloseThemeData(data.Handle);
    data.Handle = nullptr;
  }
}

// Not a mere query: a kind that is not yet open is opened and stays cached.
bool IsThemeKindUsable(TgxThemeKind Kind) { return themesUsable() && GetThemeForKind(Kind) != nullptr; }

// Bit n of KindMask stands for kind n: a mask of 5 asks for kinds 0 and 2. Each named kind is
// opened if need be, and the first that fails ends the search.
bool AreThemeKindsUsable(Cardinal KindMask) {
  if (!themesUsable()) return false;
  for (Integer kind = 0; kind < gxThemeKindCount; ++kind)
    if ((KindMask & (1u << kind)) && !GetThemeForKind(static_cast<TgxThemeKind>(kind))) return false;
  return true;
}

// Judges by the theme's file name alone: a path ending in "\luna.msstyles" is cut after its last
// separator, upper-cased and matched. A failed name query, or a missing entry, counts as not
// standard.
bool IsStandardWindowsTheme() {
  if (!AreThemeKindsUsable(0)) return false;
  wchar_t buffer[1024] = {};
  if (FAILED(GetCurrentThemeName(buffer, 1024, nullptr, 0, nullptr, 0))) return false;
  buffer[1023] = 0;
  WideString path = toWide(buffer);
  size_t slash = path.find_last_of(u"\\/:");
  WideString name = upperWide(slash == WideString::npos ? path : path.substr(slash + 1));
  return name == u"LUNA.MSSTYLES" || name == u"ROYALE.MSSTYLES";
}

// Reads the slot as it stands and opens nothing, so Handle may be null.
const TgxThemeData& GetCachedThemeData(TgxThemeKind Kind) { return Ux().Cache[Kind]; }

// ---------------------------------------------------------------- theme change

TgxThemeChangedNotificator::TgxThemeChangedNotificator() {
  // Without the theme library there is no receiver window to report a change, so nothing is
  // registered; the destructor copes with a notificator that is not in the list.
  if (IsUxThemeLoaded()) Ux().Listeners.push_back(this);
}

TgxThemeChangedNotificator::~TgxThemeChangedNotificator() {
  auto& list = Ux().Listeners;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

TgxThemeChangedEventReceiver::TgxThemeChangedEventReceiver() {
  FWindow = AllocateHWnd([this](TMessage& Message) { Message.Result = WndProc(Message.Msg, Message.WParam, Message.LParam); });
}

// With the window gone no later change would be noticed, so themes count as inactive from here on.
TgxThemeChangedEventReceiver::~TgxThemeChangedEventReceiver() {
  DeallocateHWnd(FWindow);
  Ux().ThemesActive = false;
}

// The order matters: old handles are closed first, and ThemesActive is refreshed before the
// listeners run, so a listener that fetches a theme gets one opened under the new state.
LRESULT TgxThemeChangedEventReceiver::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg != WM_THEMECHANGED) return DefWindowProcA(FWindow, Msg, WParam, LParam);
  CloseAllCachedThemes();
  DefWindowProcA(FWindow, Msg, WParam, LParam);
  Ux().ThemesActive = IsThemeActive();
  // A listener may go away while others are told: ask the live list each time.
  std::vector<TgxThemeChangedNotificator*> listeners = Ux().Listeners;
  // Walks a copy, because a callback may add or remove notificators and so invalidate iterators of
  // the live list. One added during the round is not told until the next change.
  for (TgxThemeChangedNotificator* listener : listeners) {
    auto& live = Ux().Listeners;
    if (std::find(live.begin(), live.end(), listener) == live.end()) continue;
    if (listener->OnThemeChanged) listener->OnThemeChanged();
  }
  // Exceptions from a listener reach the application's handler through the
  // utility window's procedure; the message loop goes on.
  return 0;
}

// Null when the theme library did not load, and again after FinalizeUxTheme.
HWND GetThemeChangedReceiverWindow() { return Ux().Receiver ? Ux().Receiver->GetWindow() : nullptr; }
Integer GetThemeChangedNotificatorCount() { return static_cast<Integer>(Ux().Listeners.size()); }

// ---------------------------------------------------------------- desktop composition

const char* GetDwmEntryName(TgxDwmEntry Entry) { return kDwmEntryNames[Entry]; }
FARPROC GetDwmEntry(TgxDwmEntry Entry) { return Dwm().Entries[Entry]; }
bool IsDwmApiLoaded() { return Dwm().Library != nullptr; }

// Asks the system on each call. A missing library, a missing entry and a failed call all read as
// off.
bool IsDesktopCompositionOn() {
  if (!IsDwmApiLoaded()) return false;
  auto fn = reinterpret_cast<HRESULT(WINAPI*)(BOOL*)>(
      reinterpret_cast<void (*)()>(Dwm().Entries[dweDwmIsCompositionEnabled]));
  BOOL enabled = FALSE;
  return fn && SUCCEEDED(fn(&enabled)) && enabled;
}

// ---------------------------------------------------------------- drop-down size grip

Integer GetDropDownGripBarHeight() {
  // Comes to the larger of the caption button height and the scroll bar height plus 2, plus 1.
  // With a scroll bar of 17, a button of 22 gives 23 and one of 18 gives 20.
  Integer size = GetSystemMetrics(SM_CYSIZE);
  Integer scroll = GetSystemMetrics(SM_CYHSCROLL);
  return scroll + 2 < size ? size + 1 : scroll + 3;
}

// Numbers the corners as PaintCornerSizeGrip reads them: 0 top left, 1 top right, 2 bottom left, 3
// bottom right.
Integer GetDropDownGripCorner(const TRect& EditRect, const TRect& DropDownRect) {
  bool below = DropDownRect.Bottom > EditRect.Bottom;
  bool right = DropDownRect.Right > EditRect.Left;
  if (below) return right ? 3 : 2;
  return right ? 1 : 0;
}

// Rect is both input and output: it comes in as the whole area and leaves as the grip's cell. With
// 17 by 17 scroll bar metrics, a Rect of (0, 0, 200, 100) and corner 3, the cell starts as (183,
// 83, 200, 100) and ends as (183, 83, 198, 98) after its two outer strips are filled.
void PaintCornerSizeGrip(HDC DC, TRect& Rect, Integer Corner) {
  const Integer width = GetSystemMetrics(SM_CXVSCROLL);
  const Integer height = GetSystemMetrics(SM_CYHSCROLL);
  const bool left = Corner == 0 || Corner == 2;
  const bool top = Corner == 0 || Corner == 1;
  TRect cell = Rect;
  if (left)
    cell.Right = cell.Left + width;
  else
    cell.Left = cell.Right - width;
  if (top)
    cell.Bottom = cell.Top + height;
  else
    cell.Top = cell.Bottom - height;

  // A system brush, owned by Windows, so it is not deleted here.
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  TRect strip = cell;
  if (left) {
    strip.Right = strip.Left + 2;
    cell.Left += 2;
  } else {
    strip.Left = strip.Right - 2;
    cell.Right -= 2;
  }
  FillRect(DC, AsRECT(&strip), face);
  // Taken from the cell already narrowed, so the second strip does not overlap the first.
  strip = cell;
  if (top) {
    strip.Bottom = strip.Top + 2;
    cell.Top += 2;
  } else {
    strip.Top = strip.Bottom - 2;
    cell.Bottom -= 2;
  }
  FillRect(DC, AsRECT(&strip), face);
  Rect = cell;

  const Integer w = cell.Width(), h = cell.Height();
  // Rect has already been updated at this point, even though nothing more is drawn.
  if (w <= 0 || h <= 0) return;
  HDC memory = CreateCompatibleDC(DC);
  // Made from DC and not from memory: a new memory context holds a monochrome bitmap, and a bitmap
  // compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(DC, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT grip{0, 0, w, h};
  // Drawn once, facing bottom right. For a left corner the copy below starts at the cell's last
  // column and runs backwards: a cell at 0, 15 wide, starts at 14 with width -15. Top corners do
  // the same with rows.
  DrawFrameControl(memory, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  // Mirroring turns the grip's ridges towards the chosen corner.
  StretchBlt(DC, left ? cell.Left + w - 1 : cell.Left, top ? cell.Top + h - 1 : cell.Top, left ? -w : w,
             top ? -h : h, memory, 0, 0, w, h, SRCCOPY);
  // The bitmap must be deselected before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

// ---------------------------------------------------------------- start-up

void SetUxThemeLibraryName(const String& Name) { Ux().LibraryName = Name; }
void SetDwmApiLibraryName(const String& Name) { Dwm().LibraryName = Name; }

void InitializeUxTheme() {
  TUxThemeState& ux = Ux();
  if (ux.Initialized) return;
  // Set before the load is tried, so a missing library is not looked for again until
  // FinalizeUxTheme resets the flag.
  ux.Initialized = true;
  InitCommonControls();
  ux.Library = LoadLibraryA(ux.LibraryName.c_str());
  if (ux.Library)
    for (Integer i = 0; i < uxeCount; ++i)
      ux.Entries[i] = GetProcAddress(ux.Library, kUxThemeEntryNames[i]);
  for (TgxThemeData& data : ux.Cache) data = TgxThemeData{};
  if (ux.Library) {
    // Needs the entries filled above, since IsThemeActive answers false while its slot is null.
    ux.ThemesActive = IsThemeActive();
    ux.Receiver = new TgxThemeChangedEventReceiver();
  }
}

void FinalizeUxTheme() {
  TUxThemeState& ux = Ux();
  if (!ux.Initialized) return;
  if (ux.Library) {
    // The receiver goes first, so no theme change can arrive while the cache is taken down.
    delete ux.Receiver;
    ux.Receiver = nullptr;
    for (TgxThemeData& data : ux.Cache) {
      // Has to run while the library is loaded and its entries are still set; otherwise the
      // handles would not be closed.
      if (data.Handle) CloseThemeData(data.Handle);
      data = TgxThemeData{};
    }
    // Notificators still alive are dropped and do not come back if the library is initialized
    // again.
    ux.Listeners.clear();
    FreeLibrary(ux.Library);
    ux.Library = nullptr;
  }
  // The pointers led into the module just released; null makes the wrappers fall back instead of
  // calling into it.
  for (FARPROC& e : ux.Entries) e = nullptr;
  ux.ThemesActive = false;
  ux.Initialized = false;
}

void InitializeDwmApi() {
  TDwmState& dwm = Dwm();
  if (dwm.Initialized) return;
  dwm.Initialized = true;
  // Desktop composition arrived with Windows version 6, so nothing is loaded on major version 5 or
  // below.
  if (GetOSVersion().Major <= 5) return;
  dwm.Library = LoadLibraryA(dwm.LibraryName.c_str());
  if (dwm.Library)
    for (Integer i = 0; i < dweCount; ++i) dwm.Entries[i] = GetProcAddress(dwm.Library, kDwmEntryNames[i]);
}

// Needs no check of Initialized: with nothing loaded it only resets empty fields, after which
// InitializeDwmApi may run again.
void FinalizeDwmApi() {
  TDwmState& dwm = Dwm();
  if (dwm.Library) FreeLibrary(dwm.Library);
  dwm.Library = nullptr;
  for (FARPROC& e : dwm.Entries) e = nullptr;
  dwm.Initialized = false;
}

namespace {
// The unit's life: bound with the program, released at its end.
struct TThemesUnit {
  // Both states are first touched here or earlier, so they are complete before this object is and
  // are destroyed after it; the destructor below can still use them.
  TThemesUnit() {
    InitializeUxTheme();
    InitializeDwmApi();
  }
  ~TThemesUnit() {
    FinalizeDwmApi();
    FinalizeUxTheme();
  }
} gThemesUnit;
}  // namespace

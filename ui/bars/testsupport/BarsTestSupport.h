#pragma once
// Shared fixtures of the bars' tests: 32-bit paint surfaces and message
// pumping.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <memory>
#include <optional>

#include "gxBarPainterInterface.h"
#include "gxBarUnit.h"
#include "Bitmap.h"
#include "Colors.h"
#include "TestSeams.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "ui/bars/testsupport/ScreenPixels.h"
#include "ui/foundation/testsupport/PaintSurface.h"


namespace bars_test {

// A fill no system colour has, so that untouched pixels stand out.
inline constexpr TColor kSurfaceFill = static_cast<TColor>(RGB(1, 2, 3));

// The class of a painter the bars hold through its interface.
inline const TMetaClass* PainterClassOf(IgxBarPainter* Painter) { return dynamic_cast<TObject&>(*Painter).ClassType(); }

inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The screen inside R, saved as Name under build/win64/screenshots (tests
// run two folders below it); false when no file was written.
inline bool SaveScreenArea(const RECT& R, const char* Name) {
  TBitmap shot(R.right - R.left, R.bottom - R.top, pf24bit);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.GetCanvas()->GetHandle(), 0, 0, shot.GetWidth(), shot.GetHeight(), screen, R.left, R.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  CreateDirectoryA("..\\..\\screenshots", nullptr);
  const String file = String("..\\..\\screenshots\\") + Name;
  shot.SaveToFile(file);
  return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// From a form's top left to a margin beyond it and a window beside it (a
// menu), saved as above.
inline bool SaveScreenOfForm(HWND Form, HWND Beside, const char* Name, int Margin = 10) {
  RECT fr, br;
  GetWindowRect(Form, &fr);
  br = fr;
  if (Beside != nullptr) GetWindowRect(Beside, &br);
  return SaveScreenArea(RECT{fr.left, fr.top, std::max(fr.right, br.right) + Margin, std::max(fr.bottom, br.bottom) + Margin},
                        Name);
}

// A read of the screen waits for the display to answer: the focus events it
// owes for the requests before come in with the answer and are handled.
inline void SyncWithDisplay() {
  HDC screen = GetDC(nullptr);
  HDC copy = CreateCompatibleDC(screen);
  HBITMAP pixel = CreateCompatibleBitmap(screen, 1, 1);
  HGDIOBJ old = SelectObject(copy, pixel);
  BitBlt(copy, 0, 0, 1, 1, screen, 0, 0, SRCCOPY);
  SelectObject(copy, old);
  DeleteObject(pixel);
  DeleteDC(copy);
  ReleaseDC(nullptr, screen);
  Pump();
}

// The pointer off every form: a control shown under the place an earlier test
// left it would draw hot or open its hint.
inline void ParkPointer() { SetCursorPos(0, 0); }

// Real input through the system queue (the thread hooks see it), then the
// queue pumped. A focus change the display reports late resets the keys held
// down, so the reports it owes come first.
inline void SendKey(WORD Key, bool Up) {
  SyncWithDisplay();
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = Key;
  in.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof(in));
  Pump();
}

inline void TapKey(WORD Key) {
  SendKey(Key, false);
  SendKey(Key, true);
}

inline void ClickAt(const TPoint& P, bool Right = false) {
  SetCursorPos(P.X, P.Y);
  Pump();
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = Right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
  Pump();
  SyncWithDisplay();
}

// Visual styles on or off as the manager sees them (the theme-change notice
// makes the library read the forced state); std::nullopt: the system's.
inline void ForceVisualStyles(std::optional<bool> On) {
  ForceThemesEnabled(On);
  SendMessageA(GetThemeChangedReceiverWindow(), WM_THEMECHANGED, 0, 0);
}

// The Office 11 palette under one scheme (Office11SchemeNone: visual styles
// off) while the object lives, through the palette's theme binding; the
// palette is read again on both ends.
class TOffice11SchemeForce {
 public:
  explicit TOffice11SchemeForce(Byte Scheme) {
    static const wchar_t* const names[] = {L"", L"NormalColor", L"HomeStead", L"Metallic"};
    TOffice11ThemeBinding b;
    b.ThemesUsable = [Scheme] { return Scheme != Office11SchemeNone; };
    b.GetCurrentThemeName = [Scheme](LPWSTR File, int FileSize, LPWSTR Color, int ColorSize, LPWSTR, int) {
      wcsncpy(File, L"C:\\windows\\resources\\themes\\luna\\luna.msstyles", FileSize);
      wcsncpy(Color, names[Scheme], ColorSize);
      return S_OK;
    };
    SetOffice11ThemeBinding(b);
    ReloadOffice11Palette();
  }
  ~TOffice11SchemeForce() {
    SetOffice11ThemeBinding(TOffice11ThemeBinding{});
    ReloadOffice11Palette();
  }
  TOffice11SchemeForce(const TOffice11SchemeForce&) = delete;
  TOffice11SchemeForce& operator=(const TOffice11SchemeForce&) = delete;
};

// Sets one system colour for the life of the object.
class TSysColorOverride {
 public:
  TSysColorOverride(INT Element, COLORREF Color) : FElement(Element), FOld(GetSysColor(Element)) {
    SetSysColors(1, &FElement, &Color);
  }
  ~TSysColorOverride() { SetSysColors(1, &FElement, &FOld); }
  TSysColorOverride(const TSysColorOverride&) = delete;
  TSysColorOverride& operator=(const TSysColorOverride&) = delete;

 private:
  INT FElement;
  COLORREF FOld;
};

// A 16 x 16 glyph, all red.
inline std::unique_ptr<TBitmap> RedGlyph() {
  auto b = std::make_unique<TBitmap>(16, 16, pf24bit);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT r{0, 0, 16, 16};
  FillRect(b->GetCanvas()->GetHandle(), &r, red);
  DeleteObject(red);
  return b;
}

// Holds the bars unit started (its item-class registry filled) while it
// lives; the first member of a fixture whose items need their controls.
struct TBarUnitUser {
  TBarUnitUser() { InitializeBarUnit(); }
  ~TBarUnitUser() { FinalizeBarUnit(); }
  TBarUnitUser(const TBarUnitUser&) = delete;
  TBarUnitUser& operator=(const TBarUnitUser&) = delete;
};

// A solid brush for the life of the object.
class TSolidBrush {
 public:
  explicit TSolidBrush(TColor Color) : FBrush(CreateSolidBrush(ColorToRGB(Color))) {}
  ~TSolidBrush() { DeleteObject(FBrush); }
  TSolidBrush(const TSolidBrush&) = delete;
  TSolidBrush& operator=(const TSolidBrush&) = delete;
  operator HBRUSH() const { return FBrush; }

 private:
  HBRUSH FBrush;
};

// The bounding box of the pixels in Color (empty: Left > Right).
inline TRect PixelBox(TPaintSurface& S, TColor Color) {
  TRect box{S.Width(), S.Height(), -1, -1};
  for (Integer y = 0; y < S.Height(); ++y)
    for (Integer x = 0; x < S.Width(); ++x)
      if (S.Is(x, y, Color))
        box = TRect{std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                    std::max(box.Bottom, y + 1)};
  return box;
}

// Holds keys down for GetKeyState while it lives.
class TKeysHeld {
 public:
  explicit TKeysHeld(std::initializer_list<int> Keys) {
    GetKeyboardState(FSaved);
    BYTE state[256];
    std::memcpy(state, FSaved, sizeof state);
    for (int k : Keys) state[k] = 0x80;
    SetKeyboardState(state);
  }
  ~TKeysHeld() { SetKeyboardState(FSaved); }
  TKeysHeld(const TKeysHeld&) = delete;
  TKeysHeld& operator=(const TKeysHeld&) = delete;

 private:
  BYTE FSaved[256];
};

}  // namespace bars_test

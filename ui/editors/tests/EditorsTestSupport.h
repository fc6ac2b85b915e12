#pragma once
// Shared fixtures of the editors' tests: a default style controller for the
// test's lifetime, a shown form, message pumping, pixels and a stand-in
// visual-styles library.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Application.h"
#include "Bitmap.h"
#include "Forms.h"
#include "TestSeams.h"
#include "gxThemes.h"
#include "ui/foundation/testsupport/MessagePump.h"
#include "uiContainerStyles.h"

namespace editors_test {

// The default controller the editors' start-up made (the test run's
// environment runs the start-up).
struct TDefaultController {
  TuiStyleController* Controller = DefaultEditStyleController();
};

inline void Pump(Integer Milliseconds = 0) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(Milliseconds);
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (Milliseconds > 0) Sleep(5);
  } while (static_cast<LONG>(GetTickCount() - end) < 0);
}

inline Cardinal PixelAt(TBitmap& B, Integer X, Integer Y) {
  return static_cast<Cardinal>(B.GetCanvas()->GetPixels(X, Y));
}

inline Cardinal RGBOf(TColor C) { return ColorToRGB(C); }

// A form on screen for the tests that need focus, the mouse or real windows.
struct TShownForm {
  TForm* Form;
  explicit TShownForm(Integer Width = 400, Integer Height = 300) {
    Form = NewForm<TForm>(nullptr);
    Form->SetBounds(20, 20, Width, Height);
  }
  ~TShownForm() { FreeObject(Form); }
  // The pointer goes off the form first: a button shown under the place an
  // earlier test left it would draw hot.
  void Show() {
    SetCursorPos(0, 0);
    Form->Show();
    SetForegroundWindow(Form->GetHandle());
    Pump(30);
  }
};

// A real click at the screen point P: thread mouse hooks see no posted clicks.
inline void ClickAt(const TPoint& P) {
  SetCursorPos(P.X, P.Y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
  Pump(80);
}

// The form's window as it is on screen, saved under the build folder's
// screenshots (tests run two folders below it).
struct TFormScreenshot {
  RECT Window;
  std::unique_ptr<TBitmap> Shot;
};

inline TFormScreenshot SaveFormScreenshot(TForm* Form, const char* FileName) {
  TFormScreenshot result;
  GetWindowRect(Form->GetHandle(), &result.Window);
  const RECT& wr = result.Window;
  result.Shot = std::make_unique<TBitmap>(wr.right - wr.left, wr.bottom - wr.top, pf24bit);
  HDC screen = GetDC(nullptr);
  BitBlt(result.Shot->GetCanvas()->GetHandle(), 0, 0, result.Shot->GetWidth(), result.Shot->GetHeight(), screen,
         wr.left, wr.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  CreateDirectoryA("..\\..\\screenshots", nullptr);
  result.Shot->SaveToFile(String("..\\..\\screenshots\\") + FileName);
  return result;
}

template <typename F>
FARPROC Proc(F f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

// Every class opens; colours are made from the part, state and property so
// that a wrong pair gives a wrong colour; the content lies 2 pixels inside.
struct TFakeTheme {
  static HTHEME WINAPI Open(HWND, LPCWSTR) { return reinterpret_cast<HTHEME>(0x4000); }
  static HRESULT WINAPI Close(HTHEME) { return S_OK; }
  static HRESULT WINAPI Color(HTHEME, int Part, int State, int Prop, COLORREF* C) {
    *C = RGB(10 * Part, 20 * State, Prop == 3801 ? 200 : 100);
    return S_OK;
  }
  static HRESULT WINAPI Content(HTHEME, HDC, int, int, const RECT* B, RECT* C) {
    *C = RECT{B->left + 2, B->top + 2, B->right - 2, B->bottom - 2};
    return S_OK;
  }
};

class TFakeThemeScope {
 public:
  TFakeThemeScope() {
    if (!IsUxThemeLoaded()) return;
    saved_ = {SetUxThemeEntry(uxeOpenThemeData, Proc(&TFakeTheme::Open)),
              SetUxThemeEntry(uxeCloseThemeData, Proc(&TFakeTheme::Close)),
              SetUxThemeEntry(uxeGetThemeColor, Proc(&TFakeTheme::Color)),
              SetUxThemeEntry(uxeGetThemeBackgroundContentRect, Proc(&TFakeTheme::Content))};
    ForceThemesEnabled(true);
    CloseAllCachedThemes();
  }
  ~TFakeThemeScope() {
    if (saved_.empty()) return;
    CloseAllCachedThemes();
    const TgxUxThemeEntry entries[] = {uxeOpenThemeData, uxeCloseThemeData, uxeGetThemeColor,
                                       uxeGetThemeBackgroundContentRect};
    for (size_t i = 0; i < saved_.size(); ++i) SetUxThemeEntry(entries[i], saved_[i]);
    ForceThemesEnabled(std::nullopt);
  }
  bool Active() const { return !saved_.empty(); }

 private:
  std::vector<FARPROC> saved_;
};

}  // namespace editors_test

#pragma once
// The input-method settings an edit carries (mode and the name of the input
// method to use) and how they reach its window while it has the focus.
#include <windows.h>
#include <imm.h>

#include "platform/rtl/Types.h"

enum TImeMode {
  imDisable,
  imClose,
  imOpen,
  imDontCare,
  imSAlpha,
  imAlpha,
  imHira,
  imSKata,
  imKata,
  imChinese,
  imSHanguel,
  imHanguel
};
using TImeName = String;

// The system calls the settings go through; tests replace entries to see
// what an edit asked for where no input method is installed.
struct TuiImeCalls {
  HIMC (*GetContext)(HWND Wnd);
  BOOL (*ReleaseContext)(HWND Wnd, HIMC Context);
  BOOL (*AssociateContextEx)(HWND Wnd, HIMC Context, DWORD Flags);
  BOOL (*SetOpenStatus)(HIMC Context, BOOL Open);
  BOOL (*GetConversionStatus)(HIMC Context, LPDWORD Conversion, LPDWORD Sentence);
  BOOL (*SetConversionStatus)(HIMC Context, DWORD Conversion, DWORD Sentence);
  // The installed input-method layout described by that name, else 0.
  HKL (*FindLayout)(const String& Name);
  HKL (*ActivateLayout)(HKL Layout);
};
TuiImeCalls& ImeCalls();
TuiImeCalls DefaultImeCalls();

// The conversion mode an input-method mode asks for; modes that only open,
// close or leave the input method answer false.
bool ImeConversionOf(TImeMode Mode, DWORD& Conversion);

// What a window's settings changed and must give back.
struct TuiImeState {
  HKL SavedLayout = nullptr;
  bool Disabled = false;
};

// Gives Wnd the settings: the named input method becomes the thread's layout
// (the one it replaced is kept), and the mode disables the input method for
// the window, or opens or closes it, with its conversion.
void ApplyImeSettings(HWND Wnd, TImeMode Mode, const TImeName& Name, TuiImeState& State);
// Leaving the window: the layout the name replaced comes back.
void ResetImeSettings(TuiImeState& State);

#pragma once
// Where the console asks the system or the user for something a test must answer instead. Every field
// starts empty, which means the real thing; the console's start-up fills the notices, tests replace the
// whole object for their duration (console/tests/ConsoleSeamsScope.h).
#include <functional>

#include "platform/rtl/Types.h"

#if defined(_WIN32)
#include <windows.h>
#endif

using TNoticeCall = std::function<void(const String& Title, const String& Text, Integer Kind)>;
using TShellOpenCall =
    std::function<bool(const String& Target, const String& Parameters, const String& Folder, Integer ShowCommand)>;
#if defined(_WIN32)
using THtmlHelpAProc = HWND(WINAPI*)(HWND Caller, LPCSTR File, UINT Command, DWORD_PTR Data);
using TWinHelpCall = std::function<bool(HWND Owner, const String& File, UINT Command, ULONG_PTR Data)>;
// Returns the entry to bind; null: the library is missing.
using THtmlHelpLoader = std::function<THtmlHelpAProc()>;
#endif

struct TConsoleSeams {
  // The About box's web and mail links.
  std::function<void(const String& Text)> OpenLink;
  std::function<Integer(const String& Path)> DriveKind;
  // The pause between the steps of a data upgrade, so the user can read them.
  std::function<void(Integer Milliseconds)> UpgradePause;
  TShellOpenCall ShellOpen;
  TNoticeCall CipherNotice;
  TNoticeCall FileWipeNotice;
  std::function<void(const String& Text)> WallpaperWarning;
#if defined(_WIN32)
  TWinHelpCall WinHelp;
  THtmlHelpLoader HtmlHelpLoader;
#endif
};

TConsoleSeams& ConsoleSeams();

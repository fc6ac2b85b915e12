#pragma once
// What the class library asks of the system where a test must answer
// instead: message boxes, beeps and sounds, the monitors, the theme state,
// the system's version, WOW64, the screen's resolution, the debugger's
// output, the open dialog and modal forms. The system answers unless a test
// puts a stand-in in force (platform/gui/testsupport).
#include <windows.h>

#include <optional>
#include <vector>

#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"

class TCustomForm;
class TOpenDialog;

struct TOSVersion {
  Integer Platform = 2;  // VER_PLATFORM_WIN32_NT
  Integer Major = 0;
  Integer Minor = 0;
  Integer Build = 0;
};

struct TFakeMonitor {
  TRect Bounds;
  bool Primary = false;
};

class TSystemSeams {
 public:
  virtual ~TSystemSeams() = default;
  // What the box answered (IDOK, IDYES ...).
  virtual Integer AskMessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags);
  // The system's beep of a kind (MB_OK, MB_ICONHAND ...).
  virtual void Beep(UINT Type);
  // winmm's PlaySound of a named sound (no module).
  virtual void PlayNamedSound(const String& Name, DWORD Flags);
  // Monitors that stand in for the system's (work area = bounds); nullptr
  // for the system's own.
  virtual const std::vector<TFakeMonitor>* Monitors() { return nullptr; }
  // Visual styles available and switched on for the application.
  virtual bool ThemesEnabled();
  virtual TOSVersion OSVersion();
  // A 32-bit process on 64-bit Windows.
  virtual bool IsWow64();
  // Logical pixels per inch of the screen.
  virtual Integer PixelsPerInch();
  // Text for the debugger.
  virtual void DebugOutput(const char* Text);
  // Whether modal forms are answered by ModalAnswer, called once a modal
  // form's loop runs: a result other than mrNone closes the form with it.
  virtual bool AnswersModalForms() { return false; }
  virtual Integer ModalAnswer(TCustomForm* Form) { return 0; }
  // What an open dialog's Execute answers instead of showing the system's
  // dialog; std::nullopt shows it.
  virtual std::optional<bool> ExecuteOpenDialog(TOpenDialog* Dialog) { return std::nullopt; }
};

// The seams in force: the system's unless a stand-in was put in.
TSystemSeams& SystemSeams();
// Puts Seams in force (nullptr: the system's again); answers the previous one.
TSystemSeams* SetSystemSeams(TSystemSeams* Seams);

// The seams' answers, as the class library asks them.
Integer ShowMessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags);
void SystemBeep(UINT Type);
void PlaySystemSound(const String& Name, DWORD Flags);
bool ThemesEnabled();
TOSVersion GetOSVersion();
// false when kernel32 has no "IsWow64Process" or the call fails.
bool IsWow64Process();
Integer EffectivePixelsPerInch();
void WriteDebugOutput(const char* Text);

// For the screen: whether monitors stand in for the system's, those
// monitors, their handles, and the one a rectangle overlaps most (the
// nearest when it overlaps none).
bool MonitorsForced();
const std::vector<TFakeMonitor>& ForcedMonitors();
HMONITOR FakeMonitorHandle(size_t Index);
const TFakeMonitor* FindFakeMonitor(HMONITOR Handle);
HMONITOR FakeMonitorFromRect(const TRect& Rect);

#pragma once
// Seams over the system's message box, its beep and its monitors: tests see
// the box's text and the beeps without anything blocking, and give the
// screen monitors of the sizes they need.
#include <windows.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"

// Answers what the box would have answered (IDOK, IDYES ...).
using TMessageBoxHook = std::function<Integer(const String& Text, const String& Caption, UINT Flags)>;
void SetMessageBoxHook(TMessageBoxHook Hook);
// The system's message box, or the hook when one is set.
Integer ShowMessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags);
// The class library's plain message: the application's title, one OK button.
void ShowMessage(const String& Text);

using TBeepHook = std::function<void(UINT Type)>;
void SetBeepHook(TBeepHook Hook);
// The system's beep of a kind (MB_OK, MB_ICONHAND ...), or the hook.
void SystemBeep(UINT Type);

using TPlaySoundHook = std::function<void(const String& Name, DWORD Flags)>;
void SetPlaySoundHook(TPlaySoundHook Hook);
// winmm's PlaySound of a named sound (no module), or the hook.
void PlaySystemSound(const String& Name, DWORD Flags);

struct TFakeMonitor {
  TRect Bounds;
  bool Primary = false;
};
// The screen reports these monitors (work area = bounds) instead of the
// system's; std::nullopt gives the system's back.
void ForceMonitors(std::optional<std::vector<TFakeMonitor>> Monitors);
bool MonitorsForced();
// For the screen: the forced monitors, their handles, and the one a
// rectangle overlaps most (the nearest when it overlaps none).
const std::vector<TFakeMonitor>& ForcedMonitors();
HMONITOR FakeMonitorHandle(size_t Index);
const TFakeMonitor* FindFakeMonitor(HMONITOR Handle);
HMONITOR FakeMonitorFromRect(const TRect& Rect);

/*
 * Routes message boxes, sounds, system queries and debugger output through one replaceable
 * TSystemSeams object. The free functions ask SystemSeams() on every call, so a replacement set
 * with SetSystemSeams takes effect at once. If that object supplies a monitor list, the monitor
 * functions answer from it, with handles that encode an index into the list.
 */
#include "SystemSeams.h"

#include <mmsystem.h>

#include <algorithm>

namespace {

// Not owned: nothing here deletes it. Null means the system's own seams are used.
TSystemSeams* gInForce = nullptr;

// Made on first use, by any static initialiser, and never destroyed: units
// write debugger output while the program shuts down.
TSystemSeams& SystemsOwn() {
  static auto* seams = new TSystemSeams;
  return *seams;
}
// Fake handles live far from anything the system hands out.
constexpr uintptr_t kFakeMonitorBase = 0x7F5E0000;

using IsThemeActiveFn = BOOL(WINAPI*)();
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

Int64 Overlap(const TRect& A, const TRect& B) {
  Int64 w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  Int64 h = std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top);
  // Both sides are tested before multiplying, since two negative ones, say -10 and -20, would give
  // a positive area.
  return w > 0 && h > 0 ? w * h : 0;
}

// The squared gap between the rectangles, 0 when they touch or overlap: 30 across and 40 down give
// 2500. Comparing needs no square root.
Int64 Distance(const TRect& A, const TRect& B) {
  Int64 dx = std::max<Int64>({0, B.Left - A.Right, A.Left - B.Right});
  Int64 dy = std::max<Int64>({0, B.Top - A.Bottom, A.Top - B.Bottom});
  return dx * dx + dy * dy;
}

}  // namespace

Integer TSystemSeams::AskMessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags) {
  return MessageBoxA(Owner, Text.c_str(), Caption.c_str(), Flags);
}

void TSystemSeams::Beep(UINT Type) { MessageBeep(Type); }

void TSystemSeams::PlayNamedSound(const String& Name, DWORD Flags) {
  // A null name tells PlaySoundA to stop the sound now playing.
  PlaySoundA(Name.empty() ? nullptr : Name.c_str(), nullptr, Flags);
}

bool TSystemSeams::ThemesEnabled() {
  // uxtheme is optional: without it there are no visual styles.
  HMODULE lib = LoadLibraryA("uxtheme.dll");
  if (!lib) return false;
  auto active = reinterpret_cast<IsThemeActiveFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IsThemeActive")));
  auto themed = reinterpret_cast<IsThemeActiveFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IsAppThemed")));
  // Both entries must exist and agree: one answers for the system, the other for this application.
  // They are called before FreeLibrary, after which the pointers may be dead.
  bool result = active && themed && active() && themed();
  FreeLibrary(lib);
  return result;
}

TOSVersion TSystemSeams::OSVersion() {
  TOSVersion v;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // The compatibility shims of GetVersionEx would hide the real version.
  auto fn = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
  // If the entry is missing or fails, v keeps its default values.
  if (fn && fn(&info) == 0) {
    v.Platform = static_cast<Integer>(info.dwPlatformId);
    v.Major = static_cast<Integer>(info.dwMajorVersion);
    v.Minor = static_cast<Integer>(info.dwMinorVersion);
    v.Build = static_cast<Integer>(info.dwBuildNumber);
  }
  return v;
}

bool TSystemSeams::IsWow64() {
  // Detected once, as the answer can't change while the process runs. A system without the entry
  // counts as not WOW64.
  static const bool detected = [] {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return false;
    using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
    auto entry = reinterpret_cast<TIsWow64Process>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL wow64 = FALSE;
    return entry != nullptr && entry(GetCurrentProcess(), &wow64) && wow64;
  }();
  return detected;
}

Integer TSystemSeams::PixelsPerInch() {
  HDC dc = GetDC(nullptr);
  Integer ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return ppi > 0 ? ppi : 96;
}

void TSystemSeams::DebugOutput(const char* Text) { OutputDebugStringA(Text); }

TSystemSeams& SystemSeams() { return gInForce ? *gInForce : SystemsOwn(); }

// Returns the replaced pointer so the caller can put it back later; null restores the system's own
// seams.
TSystemSeams* SetSystemSeams(TSystemSeams* Seams) {
  TSystemSeams* previous = gInForce;
  gInForce = Seams;
  return previous;
}

Integer ShowMessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags) {
  return SystemSeams().AskMessageBox(Owner, Text, Caption, Flags);
}
void SystemBeep(UINT Type) { SystemSeams().Beep(Type); }
void PlaySystemSound(const String& Name, DWORD Flags) { SystemSeams().PlayNamedSound(Name, Flags); }
bool ThemesEnabled() { return SystemSeams().ThemesEnabled(); }
TOSVersion GetOSVersion() { return SystemSeams().OSVersion(); }
bool IsWow64Process() { return SystemSeams().IsWow64(); }
Integer EffectivePixelsPerInch() { return SystemSeams().PixelsPerInch(); }
void WriteDebugOutput(const char* Text) { SystemSeams().DebugOutput(Text); }

// An empty list still counts as forced; only a null one means there are no fake monitors.
bool MonitorsForced() { return SystemSeams().Monitors() != nullptr; }

const std::vector<TFakeMonitor>& ForcedMonitors() {
  // Static, so that the returned reference stays valid when there is no list.
  static const std::vector<TFakeMonitor> none;
  const std::vector<TFakeMonitor>* monitors = SystemSeams().Monitors();
  return monitors ? *monitors : none;
}

// The third monitor, index 2, gets 0x7F5E0002; FindFakeMonitor subtracts the base again.
HMONITOR FakeMonitorHandle(size_t Index) { return reinterpret_cast<HMONITOR>(kFakeMonitorBase + Index); }

const TFakeMonitor* FindFakeMonitor(HMONITOR Handle) {
  const std::vector<TFakeMonitor>* monitors = SystemSeams().Monitors();
  if (!monitors) return nullptr;
  uintptr_t h = reinterpret_cast<uintptr_t>(Handle);
  // Handles outside the current list give null, including one kept from a longer list. The pointer
  // returned below leads into the list itself and lasts only as long as its elements do.
  if (h < kFakeMonitorBase || h >= kFakeMonitorBase + monitors->size()) return nullptr;
  return &(*monitors)[h - kFakeMonitorBase];
}

HMONITOR FakeMonitorFromRect(const TRect& Rect) {
  const std::vector<TFakeMonitor>* monitors = SystemSeams().Monitors();
  if (!monitors || monitors->empty()) return nullptr;
  size_t best = 0;
  Int64 bestOverlap = -1, bestDistance = -1;
  for (size_t i = 0; i < monitors->size(); ++i) {
    const TRect& b = (*monitors)[i].Bounds;
    Int64 o = Overlap(Rect, b), d = Distance(Rect, b);
    // The largest overlap wins, and the distance decides only while nothing overlaps. Starting at
    // -1 makes the first monitor always count, and ties keep the earlier one. For monitors
    // spanning 0 to 1920 and 1920 to 3840 at equal height, a rectangle from 1800 to 2100 overlaps
    // them by 120 and 180 across, so the second is chosen.
    if (o > bestOverlap || (o == 0 && bestOverlap == 0 && d < bestDistance)) {
      best = i;
      bestOverlap = o;
      bestDistance = d;
    }
  }
  return FakeMonitorHandle(best);
}

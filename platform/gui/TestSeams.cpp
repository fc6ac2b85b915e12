/*
 * Answers questions about the running system from forced values when they are set and by asking
 * Windows otherwise, and keeps the hooks for modal answers and debug text. An optional without a
 * value means "not forced", so forcing false differs from clearing. Setters and readers share
 * globals that no lock guards.
 */
#include "platform/gui/TestSeams.h"

#include <windows.h>

namespace {

TModalAnswerHook gModalHook;
std::optional<bool> gThemes;
std::optional<TOSVersion> gVersion;
std::optional<Integer> gPPI;
std::optional<bool> gWow64;
// Never destroyed: units write to it while the program shuts down.
TDebugOutputHook& debugHook() {
  static auto* hook = new TDebugOutputHook;
  return *hook;
}

using IsThemeActiveFn = BOOL(WINAPI*)();
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

}  // namespace

void SetModalAnswerHook(TModalAnswerHook Hook) { gModalHook = std::move(Hook); }
const TModalAnswerHook& GetModalAnswerHook() { return gModalHook; }

void SetDebugOutputHook(TDebugOutputHook Hook) { debugHook() = std::move(Hook); }
void WriteDebugOutput(const char* Text) {
  if (debugHook())
    debugHook()(Text);
  else
    OutputDebugStringA(Text);
}

void ForceThemesEnabled(std::optional<bool> Value) { gThemes = Value; }
void ForceOSVersion(std::optional<TOSVersion> Value) { gVersion = Value; }
void ForceScreenPixelsPerInch(std::optional<Integer> Value) { gPPI = Value; }
void ForceWow64(std::optional<bool> Value) { gWow64 = Value; }

bool IsWow64Process() {
  if (gWow64) return *gWow64;
  // Detected once and kept. The forced value is tested before this, so it still takes effect after
  // detection.
  static const bool detected = [] {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return false;
    using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
    auto entry = reinterpret_cast<TIsWow64Process>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "IsWow64Process")));
    // Both the call's own success and its answer must be nonzero; a missing entry counts as false.
    BOOL wow64 = FALSE;
    return entry != nullptr && entry(GetCurrentProcess(), &wow64) && wow64;
  }();
  return detected;
}

bool ThemesEnabled() {
  if (gThemes) return *gThemes;
  // uxtheme is optional: without it there are no visual styles.
  HMODULE lib = LoadLibraryA("uxtheme.dll");
  if (!lib) return false;
  auto active = reinterpret_cast<IsThemeActiveFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IsThemeActive")));
  auto themed = reinterpret_cast<IsThemeActiveFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IsAppThemed")));
  // The library is freed right after, so both entries have to be called before that.
  bool result = active && themed && active() && themed();
  FreeLibrary(lib);
  return result;
}

TOSVersion GetOSVersion() {
  if (gVersion) return *gVersion;
  TOSVersion v;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // The compatibility shims of GetVersionEx would hide the real version.
  auto fn = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
  // Zero is the success status. On failure v keeps its defaults: platform 2, version 0.0, build 0.
  if (fn && fn(&info) == 0) {
    v.Platform = static_cast<Integer>(info.dwPlatformId);
    v.Major = static_cast<Integer>(info.dwMajorVersion);
    v.Minor = static_cast<Integer>(info.dwMinorVersion);
    v.Build = static_cast<Integer>(info.dwBuildNumber);
  }
  return v;
}

Integer EffectivePixelsPerInch() {
  if (gPPI) return *gPPI;
  HDC dc = GetDC(nullptr);
  Integer ppi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  // A device reporting 0 or less falls back to 96, so callers may divide by the result.
  return ppi > 0 ? ppi : 96;
}

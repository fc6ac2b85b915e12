#include "platform/gui/TestSeams.h"

#include <windows.h>

namespace {

TModalAnswerHook gModalHook;
std::optional<bool> gThemes;
std::optional<TOSVersion> gVersion;
std::optional<Integer> gPPI;

using IsThemeActiveFn = BOOL(WINAPI*)();
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

}  // namespace

void SetModalAnswerHook(TModalAnswerHook Hook) { gModalHook = std::move(Hook); }
const TModalAnswerHook& GetModalAnswerHook() { return gModalHook; }

void ForceThemesEnabled(std::optional<bool> Value) { gThemes = Value; }
void ForceOSVersion(std::optional<TOSVersion> Value) { gVersion = Value; }
void ForceScreenPixelsPerInch(std::optional<Integer> Value) { gPPI = Value; }

bool ThemesEnabled() {
  if (gThemes) return *gThemes;
  // uxtheme is optional: without it there are no visual styles.
  HMODULE lib = LoadLibraryA("uxtheme.dll");
  if (!lib) return false;
  auto active = reinterpret_cast<IsThemeActiveFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IsThemeActive")));
  auto themed = reinterpret_cast<IsThemeActiveFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IsAppThemed")));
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
  return ppi > 0 ? ppi : 96;
}

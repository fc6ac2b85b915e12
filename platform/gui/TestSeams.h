#pragma once
// Seams for tests: answering modal forms, and forcing the theme state, the
// operating-system version and the screen resolution that the code sees.
#include <functional>
#include <optional>

#include "platform/gui/Forms.h"

// Called once a modal form's loop runs; a result other than mrNone closes
// the form with it (through the close query), mrNone leaves it open.
using TModalAnswerHook = std::function<TModalResult(TCustomForm* Form)>;
void SetModalAnswerHook(TModalAnswerHook Hook);
const TModalAnswerHook& GetModalAnswerHook();

struct TOSVersion {
  Integer Platform = 2;  // VER_PLATFORM_WIN32_NT
  Integer Major = 0;
  Integer Minor = 0;
  Integer Build = 0;
};

// The running system's values unless forced; std::nullopt clears a force.
void ForceThemesEnabled(std::optional<bool> Value);
void ForceOSVersion(std::optional<TOSVersion> Value);
void ForceScreenPixelsPerInch(std::optional<Integer> Value);
// A 64-bit build never runs under WOW64; tests force it to reach that path.
void ForceWow64(std::optional<bool> Value);

// Text for the debugger (OutputDebugStringA) unless a hook catches it.
using TDebugOutputHook = std::function<void(const char* Text)>;
void SetDebugOutputHook(TDebugOutputHook Hook);
void WriteDebugOutput(const char* Text);

// Visual styles available and switched on for the application.
bool ThemesEnabled();
TOSVersion GetOSVersion();
// A 32-bit process on 64-bit Windows ("IsWow64Process" of kernel32); false
// when the entry is missing or the call fails.
bool IsWow64Process();
// Logical pixels per inch of the screen.
Integer EffectivePixelsPerInch();

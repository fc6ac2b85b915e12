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

// Visual styles available and switched on for the application.
bool ThemesEnabled();
TOSVersion GetOSVersion();
// Logical pixels per inch of the screen.
Integer EffectivePixelsPerInch();

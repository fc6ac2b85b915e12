/*
 * Lets a test answer in place of the system. Each override looks for its hook or forced value and,
 * except for the open dialog, falls back to TSystemSeams when there is none. The setters reach the
 * one shared object through TestSeams(), whose first call also installs it, so a setting counts
 * from the next question asked.
 */
#include "TestSeams.h"

// The hook does not get the owner window, only what the box would show.
Integer TTestSeams::AskMessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags) {
  return MessageBoxHook ? MessageBoxHook(Text, Caption, Flags) : TSystemSeams::AskMessageBox(Owner, Text, Caption, Flags);
}

void TTestSeams::Beep(UINT Type) {
  if (BeepHook)
    BeepHook(Type);
  else
    TSystemSeams::Beep(Type);
}

void TTestSeams::PlayNamedSound(const String& Name, DWORD Flags) {
  if (PlaySoundHook)
    PlaySoundHook(Name, Flags);
  else
    TSystemSeams::PlayNamedSound(Name, Flags);
}

// The test is whether a value is present, not what it is: a forced false answers false, and only
// std::nullopt asks the system.
bool TTestSeams::ThemesEnabled() { return ForcedThemes ? *ForcedThemes : TSystemSeams::ThemesEnabled(); }
TOSVersion TTestSeams::OSVersion() { return ForcedVersion ? *ForcedVersion : TSystemSeams::OSVersion(); }
bool TTestSeams::IsWow64() { return ForcedWow64 ? *ForcedWow64 : TSystemSeams::IsWow64(); }
Integer TTestSeams::PixelsPerInch() {
  return ForcedPixelsPerInch ? *ForcedPixelsPerInch : TSystemSeams::PixelsPerInch();
}

void TTestSeams::DebugOutput(const char* Text) {
  if (DebugOutputHook)
    DebugOutputHook(Text);
  else
    TSystemSeams::DebugOutput(Text);
}

// std::nullopt means that nobody answered, which differs from a hook's false.
std::optional<bool> TTestSeams::ExecuteOpenDialog(TOpenDialog* Dialog) {
  if (OpenDialogHook) return OpenDialogHook(Dialog);
  return std::nullopt;
}

TTestSeams& TestSeams() {
  // Never destroyed: units write debugger output while the program shuts down.
  static TTestSeams* seams = [] {
    auto* made = new TTestSeams;
    // Runs once, inside the static's initialization, so no caller gets the object before it is
    // installed.
    SetSystemSeams(made);
    return made;
  }();
  return *seams;
}

void SetModalAnswerHook(TModalAnswerHook Hook) { TestSeams().ModalAnswerHook = std::move(Hook); }
void SetMessageBoxHook(TMessageBoxHook Hook) { TestSeams().MessageBoxHook = std::move(Hook); }
void SetBeepHook(TBeepHook Hook) { TestSeams().BeepHook = std::move(Hook); }
void SetPlaySoundHook(TPlaySoundHook Hook) { TestSeams().PlaySoundHook = std::move(Hook); }
void SetDebugOutputHook(TDebugOutputHook Hook) { TestSeams().DebugOutputHook = std::move(Hook); }
void SetOpenDialogHook(TOpenDialogHook Hook) { TestSeams().OpenDialogHook = std::move(Hook); }
// Monitors() hands out a pointer into this list, so one obtained earlier must not be used after
// the list is replaced.
void ForceMonitors(std::optional<std::vector<TFakeMonitor>> Monitors) { TestSeams().ForcedMonitors = std::move(Monitors); }
void ForceThemesEnabled(std::optional<bool> Value) { TestSeams().ForcedThemes = Value; }
void ForceOSVersion(std::optional<TOSVersion> Value) { TestSeams().ForcedVersion = Value; }
void ForceScreenPixelsPerInch(std::optional<Integer> Value) { TestSeams().ForcedPixelsPerInch = Value; }
void ForceWow64(std::optional<bool> Value) { TestSeams().ForcedWow64 = Value; }

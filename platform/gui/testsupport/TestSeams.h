#pragma once
// The test programs' stand-in for the system seams: hooks that answer
// message boxes, beeps, sounds, the open dialog, modal forms and the
// debugger's output, and forced values for the monitors, the theme state,
// the system's version, the screen's resolution and WOW64. Unset, each asks
// the system as the program would. The first setter puts it in force for
// the rest of the program.
#include <functional>
#include <optional>
#include <vector>

#include "Forms.h"
#include "OpenDialog.h"
#include "SystemSeams.h"

// Called once a modal form's loop runs; a result other than mrNone closes
// the form with it (through the close query), mrNone leaves it open.
using TModalAnswerHook = std::function<TModalResult(TCustomForm* Form)>;
// Answers what the box would have answered (IDOK, IDYES ...).
using TMessageBoxHook = std::function<Integer(const String& Text, const String& Caption, UINT Flags)>;
using TBeepHook = std::function<void(UINT Type)>;
using TPlaySoundHook = std::function<void(const String& Name, DWORD Flags)>;
using TDebugOutputHook = std::function<void(const char* Text)>;
// Answers Execute in place of the system dialog: true with the dialog's
// FileName set means a file was chosen.
using TOpenDialogHook = std::function<bool(TOpenDialog* Dialog)>;

class TTestSeams : public TSystemSeams {
 public:
  TModalAnswerHook ModalAnswerHook;
  TMessageBoxHook MessageBoxHook;
  TBeepHook BeepHook;
  TPlaySoundHook PlaySoundHook;
  TDebugOutputHook DebugOutputHook;
  TOpenDialogHook OpenDialogHook;
  std::optional<std::vector<TFakeMonitor>> ForcedMonitors;
  std::optional<bool> ForcedThemes;
  std::optional<TOSVersion> ForcedVersion;
  std::optional<Integer> ForcedPixelsPerInch;
  std::optional<bool> ForcedWow64;

  Integer AskMessageBox(HWND Owner, const String& Text, const String& Caption, UINT Flags) override;
  void Beep(UINT Type) override;
  void PlayNamedSound(const String& Name, DWORD Flags) override;
  const std::vector<TFakeMonitor>* Monitors() override { return ForcedMonitors ? &*ForcedMonitors : nullptr; }
  bool ThemesEnabled() override;
  TOSVersion OSVersion() override;
  bool IsWow64() override;
  Integer PixelsPerInch() override;
  void DebugOutput(const char* Text) override;
  bool AnswersModalForms() override { return static_cast<bool>(ModalAnswerHook); }
  Integer ModalAnswer(TCustomForm* Form) override { return ModalAnswerHook(Form); }
  std::optional<bool> ExecuteOpenDialog(TOpenDialog* Dialog) override;
};

// The test program's stand-in, in force from the first call on.
TTestSeams& TestSeams();

// Empty hooks and std::nullopt give the system's answers back.
void SetModalAnswerHook(TModalAnswerHook Hook);
void SetMessageBoxHook(TMessageBoxHook Hook);
void SetBeepHook(TBeepHook Hook);
void SetPlaySoundHook(TPlaySoundHook Hook);
void SetDebugOutputHook(TDebugOutputHook Hook);
void SetOpenDialogHook(TOpenDialogHook Hook);
// The screen reports these monitors (work area = bounds) instead of the system's.
void ForceMonitors(std::optional<std::vector<TFakeMonitor>> Monitors);
void ForceThemesEnabled(std::optional<bool> Value);
void ForceOSVersion(std::optional<TOSVersion> Value);
void ForceScreenPixelsPerInch(std::optional<Integer> Value);
// A 64-bit build never runs under WOW64; tests force it to reach that path.
void ForceWow64(std::optional<bool> Value);

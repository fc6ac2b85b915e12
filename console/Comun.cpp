/*
 * Holds the start-up state that other units ask for: arguments, program folders, server program
 * names, and the options record with its file. InitializeComun has to run first, because
 * ResolveRootFolder reads the stored arguments. ResolveRootFolder then has to run before the
 * options are touched, because the data, server and options paths are built on the root folder and
 * the options path is kept once it has been made. LoadOptions comes after that and opens the way
 * for SaveOptions, which does nothing until the options count as loaded.
 */
#include "console/Comun.h"

#include <windows.h>

#include "console/Avisos.h"
#include "console/ConsoleSeams.h"
#include "console/FileWipe.h"
#include "console/Utilidades.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

TProgramOptions ProgramOptions;
TFormComun* FormComun = nullptr;

namespace {

std::vector<String> gArguments;
String gServerExeName = ServerExeNameFor(false);
// Empty means not yet worked out; GetOptionsFileName fills it once and InitializeComun empties it
// again.
String gOptionsFileName;
bool gOptionsLoaded = false;
bool gFirstRun = true;

Integer DriveKindOf(const String& Path) {
  return ConsoleSeams().DriveKind ? ConsoleSeams().DriveKind(Path) : GetDriveKind(Path);
}

bool RunsFromRemovableDrive() { return DriveKindOf(GetExeFolder()) == 2; }

// Creates missing parents before the folder itself, since a directory can only be made inside an
// existing one. With C:\A present, C:\A\B\C recurses to C:\A\B, stops at C:\A, then creates B and
// C. The parent != folder test ends the recursion at a path that has nothing above it.
void ForceFolders(const String& Path) {
  const String folder = ExcludeTrailingPathDelimiter(Path);
  if (folder.empty() || OsDirectoryExists(folder)) return;
  const String parent = ExcludeTrailingPathDelimiter(ExtractFilePath(folder));
  if (!parent.empty() && parent != folder) ForceFolders(parent);
  OsCreateDirectory(folder);
}

}  // namespace

void SetProgramArguments(const std::vector<String>& Args) { gArguments = Args; }
const std::vector<String>& GetProgramArguments() { return gArguments; }

void ResolveRootFolder() {
  if (RunsFromRemovableDrive() || IsLocalSwitch(gArguments))
    SetRootFolder(GetExeFolder());
  else
    SetRootFolder(JoinPath(GetSpecialFolder(CSIDL_LOCAL_APPDATA), GetProductDataSubPath()));
}

String GetDataFolder() { return JoinPath(GetRootFolder(), "Datos"); }
String GetServerFolder() { return JoinPath(GetRootFolder(), "DbServer"); }

String GetTempFolder() {
  // A removable drive may be slow or pulled out: temporary files go to the profile.
  const String base = RunsFromRemovableDrive() ? JoinPath(GetSpecialFolder(CSIDL_APPDATA), GetProductDataSubPath())
                                               : GetRootFolder();
  return JoinPath(base, "Temp");
}

void ClearTempFolder(bool SecureWipe) {
  const String folder = GetTempFolder();
  if (OsDirectoryExists(folder)) DeleteFiles(folder, "*.*", false, SecureWipe);
}

void PrepareTempFolder(bool SecureWipe) {
  if (OsDirectoryExists(GetTempFolder()))
    ClearTempFolder(SecureWipe);
  else
    ForceFolders(GetTempFolder());
}

// Empties the folder first, because a plain directory removal in Windows refuses one that still
// has content.
void RemoveTempFolder(bool SecureWipe) {
  if (!OsDirectoryExists(GetTempFolder())) return;
  ClearTempFolder(SecureWipe);
  OsRemoveDirectory(GetTempFolder());
}

String GetServerExeName() { return gServerExeName; }
String GetServerIniName() { return ServerIniNameFor(gServerExeName); }

bool GetOptionsLoaded() { return gOptionsLoaded; }
bool GetFirstRun() { return gFirstRun; }
void SetFirstRun(bool Value) { gFirstRun = Value; }

void ResetOptions(bool Save) {
  ProgramOptions.Reset();
  if (Save) {
    // The flag must be set before the call, or SaveOptions would return without writing.
    gOptionsLoaded = true;
    SaveOptions();
  }
}

String GetOptionsFileName() {
  if (gOptionsFileName.empty()) {
    const String name = CapitalizeFirst(LowerCaseLatin(ChangeFileExt(GetExeFileName(true), ".opc")));
    gOptionsFileName = JoinPath(GetRootFolder(), name);
    // This must be settled before LoadOptions writes a default file, or a first run would look
    // like a later one. Since the path is kept, later calls don't overwrite a value given through
    // SetFirstRun.
    gFirstRun = !FileExistsQuiet(gOptionsFileName);
  }
  return gOptionsFileName;
}

// Leaves the record filled either from the file or with defaults. A missing or unreadable file is
// replaced by a new one holding the defaults.
void LoadOptions() {
  const String name = GetOptionsFileName();
  if (FileExistsQuiet(name)) {
    bool failed = false;
    try {
      // Starting from defaults keeps values of an earlier load from mixing with what the file
      // supplies.
      ProgramOptions.Reset();
      TFileStream file(name, fmOpenRead | fmShareDenyWrite);
      file.Read(ProgramOptions.Bytes(), ProgramOptionsSize);
    } catch (const std::exception&) {
      failed = true;
    }
    // Out here the stream is already closed, so its deny-write share no longer stands in the way
    // of ResetOptions rewriting the same file.
    if (failed) {
      ShowNotice("", "Error reading the configuration file", mkError);
      ResetOptions(true);
    }
  } else {
    ResetOptions(true);
  }
  gOptionsLoaded = true;
}

void SaveOptions() {
  // Keeps the defaults that InitializeComun puts in memory from overwriting the user's file before
  // it has been read.
  if (!gOptionsLoaded) return;
  TFileStream file(GetOptionsFileName(), fmCreate);
  file.WriteBuffer(ProgramOptions.Bytes(), ProgramOptionsSize);
}

String ResolveFolder(const String& First, const String& Second) {
  // Keeps Windows from showing its own error box when a path names a drive without a disk. The
  // mode belongs to the whole process, so the scope exit puts the old one back.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
  TScopeExit restore([&] { SetErrorMode(previous); });
  auto candidate = [](const String& Path) {
    // A folder is no file here, although FileExistsQuiet finds folders too.
    const String folder = OsFileExists(Trim(Path)) ? ExtractFilePath(Trim(Path)) : Trim(Path);
    return !folder.empty() && OsDirectoryExists(folder) ? folder : String();
  };
  String result = candidate(First);
  if (result.empty()) result = candidate(Second);
  if (result.empty()) result = ".\\";
  return IncludeTrailingPathDelimiter(result);
}

void DisableGhosting() {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (user32 == nullptr) return;
  using TDisable = void(WINAPI*)();
  // Looked up at run time, so the program still starts where user32 has no such function.
  if (auto fn = reinterpret_cast<TDisable>(reinterpret_cast<void*>(GetProcAddress(user32, "DisableProcessWindowsGhosting"))))
    fn();
}

void InitializeComun(const std::vector<String>& Args) {
  SetProgramArguments(Args);
  ResetOptions(false);
  // With the flag down and the name empty, the next load works out the path again from the current
  // root folder.
  gOptionsLoaded = false;
  gOptionsFileName.clear();
  gFirstRun = true;
  EntryFont = MakeFontRecord("Arial", 8, TFontStyles{fsBold}, clBlack, DEFAULT_CHARSET);
  FontSwitch = true;
  gServerExeName = ServerExeNameFor(IsLocalSwitch(Args));
}

TFormComun::TFormComun(TComponent* AOwner) : tFormBase(AOwner) {
  SetName("FormComun");
  // The form is passed as the dialog's owner, so the dialog's lifetime follows the form's.
  DlgSelDir = new TdfsBrowseDirectoryDlg(this);
  DlgSelDir->SetName("DlgSelDir");
  DlgSelDir->SetOptions(TBrowseFlags{bfDirectoriesOnly});
  DlgSelDir->SetShowSelectionInStatus(true);
}

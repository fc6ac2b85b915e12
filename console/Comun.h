#pragma once
// Start-up state shared by every console unit: the program folders, the
// server program's names, the options record and its file, folder choice,
// and the common form that holds the browse-directory dialog.
#include <functional>
#include <vector>

#include "console/BrowseDr.h"
#include "console/FormBase.h"
#include "console/ProgramNames.h"
#include "console/SelectFolder.h"

// The program's arguments after its name (start-up fixes them; tests set them).
void SetProgramArguments(const std::vector<String>& Args);
const std::vector<String>& GetProgramArguments();

// Drive kind of a folder (GetDriveKind unless a test forces one).

// The executable's folder when it runs from a removable drive or with
// "local"; else the product's folder under local application data.
void ResolveRootFolder();
String GetDataFolder();
String GetServerFolder();
String GetTempFolder();
void PrepareTempFolder(bool SecureWipe);
void ClearTempFolder(bool SecureWipe);
void RemoveTempFolder(bool SecureWipe);

// Bare names; the server folder holds them.
String GetServerExeName();
String GetServerIniName();

extern TProgramOptions ProgramOptions;
bool GetOptionsLoaded();
bool GetFirstRun();
void SetFirstRun(bool Value);
void ResetOptions(bool Save);
void LoadOptions();
void SaveOptions();
// Fixed on the first call (which also settles the first-run flag).
String GetOptionsFileName();

String ResolveFolder(const String& First, const String& Second);

void DisableGhosting();

// Unit start-up: options reset in memory, flags cleared, entry font, server
// names from the arguments.
void InitializeComun(const std::vector<String>& Args);

class TFormComun : public tFormBase {
 public:
  explicit TFormComun(TComponent* AOwner);
  TdfsBrowseDirectoryDlg* DlgSelDir;
};
extern TFormComun* FormComun;

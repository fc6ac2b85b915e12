#pragma once
// The database structure upgrade: the product's databases of a data folder
// brought to the user versions this console expects, with a safety copy put
// back when one fails, the progress window, and the engine's leftover files.
#include <functional>

#include "console/FormBase.h"
#include "ExtCtrls.h"
#include "Label.h"
#include "ProgressBar.h"

// The user major version each database index (0 to 7) is expected at.
inline constexpr Word ExpectedDatabaseVersions[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// Deletes Mask with each leftover extension of the engine in Folder; a
// failure goes to the exception handler and is not raised.
void DeleteObsoleteEngineFiles(const String& Folder, const String& Mask, bool SecureWipe);

// Tables "BD*.DAT" of Folder in an engine format below "4.00" are upgraded,
// and all of them get the system's locale when the first one has another;
// true when a table was upgraded.
bool UpgradeEngineTables(const String& Folder);

// True when nothing was outdated or every outdated database was upgraded;
// false also when the safety copy could not be made (nothing is altered then).
bool UpgradeDatabaseStructure(const String& Folder, bool ShowErrors);

// The pause after a clean upgrade, so the window can be read; tests replace it.

class TFormEstructuraBd : public tFormBase {
 public:
  explicit TFormEstructuraBd(TComponent* AOwner);
  ~TFormEstructuraBd() override;
  // 0 data version, 1 data structure: the texts, then shown without waiting.
  void SetMode(Integer Mode);
  void AllowClose() { FCanClose = true; }
  bool CloseQuery() override { return FCanClose; }

  TPanel* PanelInfo;
  TLabel* LblInfo;
  TProgressBar* BarraProgreso;

 private:
  // Widens the window so that the title bar shows the whole caption.
  void FitWidthToCaption();
  bool FCanClose = false, FCursorSet = false;
  TCursor FSavedCursor = 0;
};

// The window while it is up (tests look at it); null otherwise.
extern TFormEstructuraBd* FormEstructuraBd;

#pragma once
// The restore dialog: an archive made by the make-backup dialog put back
// into the data folder.
#include "console/FormBase.h"
#include "console/backup.h"
#include "platform/gui/Button.h"
#include "platform/gui/Edit.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/Label.h"
#include "platform/gui/OpenDialog.h"
#include "platform/gui/ProgressBar.h"

// Whether the dialog ended with OK, and whether the archive was restored.
struct TRestoreOutcome {
  bool Ok = false;
  bool Restored = false;
};
TRestoreOutcome RunRestoreBackup();

class TFormRestaurarBackup : public tFormBase {
 public:
  explicit TFormRestaurarBackup(TComponent* AOwner);
  // The archive's title, deciphered with the session key, names a backup of
  // this program; an unreadable header names none.
  bool IsProgramBackup(const String& ArchivePath);
  bool TitleEndsWithBck(const String& ArchivePath);
  bool GetBusy() const { return FBusy; }
  bool GetRestored() const { return FRestored; }
  bool CloseQuery() override;

  TPanel *PanelInfo, *PanelDatos;
  TLabel *LblInfo, *LblFichero, *LblFechaUltBackup;
  TGroupBox *gbFichero, *gbUltimo;
  TEdit* edFichBackup;
  TButton *BtnDirBackup, *BtnAceptar, *BtnCancelar;
  TProgressBar* BarraProgreso;
  TBackupFile* MiBackup;
  TOpenDialog* OpenDlg;

 protected:
  void DoShow() override;

 private:
  bool ReadTitle(const String& ArchivePath, String& Stored, String& Deciphered);
  void Browse();
  void OkClick();
  bool Restore(const String& ArchivePath);
  bool FBusy = false, FRestored = false;
};

#pragma once
// The make-backup dialog: a destination folder and an archive of the
// product's databases in the data folder.
#include "console/FormBase.h"
#include "console/backup.h"
#include "platform/gui/Button.h"
#include "platform/gui/Edit.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/Label.h"
#include "platform/gui/ProgressBar.h"

// True when an archive was completed; the dialog's OK alone does not say so.
bool RunMakeBackup();

// "No backup available", or the last backup's date and time and its relative day.
String LastBackupText(TDateTime LastBackup);

// The archive component as both backup dialogs set it up, its progress on Bar.
TBackupFile* NewConsoleArchive(TComponent* Owner, TProgressBar* Bar);
String AbsolutePath(const String& Path);

// The size of a volume on a diskette drive.
inline constexpr Integer DisketteVolumeSize = 1440000;
// The archive's volume size for a destination: diskette volumes on drives A
// and B, one file elsewhere.
Integer BackupVolumeSize(const String& Folder);

class TFormHacerBackup : public tFormBase {
 public:
  explicit TFormHacerBackup(TComponent* AOwner);
  void UpdateFileName();
  void UpdateOkButton();
  String GetArchivePath() const { return FArchivePath; }
  bool GetBusy() const { return FBusy; }
  bool GetCompleted() const { return FCompleted; }
  bool CloseQuery() override;

  TPanel* PanelDatos;
  TGroupBox *gbDirectorio, *gbUltimo;
  TLabel *LblDirectorio, *LblFechaUltBackup, *LblNombreFich;
  TEdit* edDirBackup;
  TButton *BtnDirBackup, *BtnAceptar, *BtnCancelar;
  TProgressBar* BarraProgreso;
  TBackupFile* MiBackup;

 protected:
  void DoShow() override;

 private:
  void Browse();
  void OkClick();
  void RunBackup();
  String FArchivePath;
  bool FBusy = false, FCompleted = false;
};

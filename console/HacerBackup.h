#pragma once
// The make-backup dialog: a destination folder and an archive of the
// product's databases in the data folder.
#include "console/ArchiveDialog.h"

// True when an archive was completed; the dialog's OK alone does not say so.
bool RunMakeBackup();

// The size of a volume on a diskette drive.
inline constexpr Integer DisketteVolumeSize = 1440000;
// The archive's volume size for a destination: diskette volumes on drives A
// and B, one file elsewhere.
Integer BackupVolumeSize(const String& Folder);

class TFormHacerBackup : public TArchiveDialog {
 public:
  explicit TFormHacerBackup(TComponent* AOwner);
  void UpdateFileName();
  String GetArchivePath() const { return FArchivePath; }
  bool GetCompleted() const { return FCompleted; }

  TGroupBox* gbDirectorio;
  TLabel *LblDirectorio, *LblNombreFich;
  TEdit* edDirBackup;

 protected:
  void DoShow() override;
  String ProposedPath(TDateTime) override { return BackupFolderPath(); }
  void Browse() override;
  void OkClick() override;

 private:
  void RunBackup();
  String FArchivePath;
  bool FCompleted = false;
};

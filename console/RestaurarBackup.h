#pragma once
// The restore dialog: an archive made by the make-backup dialog put back
// into the data folder.
#include "console/ArchiveDialog.h"
#include "OpenDialog.h"

// Whether the dialog ended with OK, and whether the archive was restored.
struct TRestoreOutcome {
  bool Ok = false;
  bool Restored = false;
};
TRestoreOutcome RunRestoreBackup();

class TFormRestaurarBackup : public TArchiveDialog {
 public:
  explicit TFormRestaurarBackup(TComponent* AOwner);
  // The archive's title, deciphered with the session key, names a backup of
  // this program; an unreadable header names none.
  bool IsProgramBackup(const String& ArchivePath);
  bool TitleEndsWithBck(const String& ArchivePath);
  bool GetRestored() const { return FRestored; }

  TPanel* PanelInfo;
  TLabel *LblInfo, *LblFichero;
  TGroupBox* gbFichero;
  TEdit* edFichBackup;
  TOpenDialog* OpenDlg;

 protected:
  void DoShow() override;
  // The last backup's archive where it is still there.
  String ProposedPath(TDateTime LastBackup) override;
  void Browse() override;
  void OkClick() override;

 private:
  bool ReadTitle(const String& ArchivePath, String& Stored, String& Deciphered);
  bool Restore(const String& ArchivePath);
  bool FRestored = false;
};

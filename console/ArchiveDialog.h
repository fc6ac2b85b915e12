#pragma once
// What the make-backup and restore dialogs share: a group that asks for a
// path (an explanation, the edit and a browse button), the last backup's
// date, a progress bar, OK and Cancel, and the archive component; while the
// archive runs the dialog is busy and can't be closed.
#include <functional>
#include <memory>

#include "console/FormBase.h"
#include "console/backup.h"
#include "Application.h"
#include "Forms.h"
#include "Button.h"
#include "Edit.h"
#include "ExtCtrls.h"
#include "GroupBox.h"
#include "Label.h"
#include "ProgressBar.h"

// "No backup available", or the last backup's date and time and its relative day.
String LastBackupText(TDateTime LastBackup);
// The options' backup folder, made absolute.
String BackupFolderPath();

// Where one dialog's controls go and what they say.
struct TArchiveDialogLayout {
  const char *Name, *Caption;
  Integer ClientHeight, HelpContext;
  Integer DataTop, DataHeight;
  const char *GroupName, *GroupCaption;
  Integer GroupTop;
  const char *ExplanationName, *Explanation, *PathEditName, *BrowseHint;
  Integer LastBackupTop;
  const char* FileNameLabelName;  // a label under the last backup's group, or none
  Integer ProgressTop, ButtonsTop;
  const char *OkCaption, *OkHint;
};

class TArchiveDialog : public tFormBase {
 public:
  bool GetBusy() const { return FBusy; }
  bool CloseQuery() override;
  // OK wants a path.
  void UpdateOkButton();

  TPanel* PanelDatos = nullptr;
  TGroupBox* gbUltimo = nullptr;
  TLabel* LblFechaUltBackup = nullptr;
  TButton *BtnDirBackup = nullptr, *BtnAceptar = nullptr, *BtnCancelar = nullptr;
  TProgressBar* BarraProgreso = nullptr;
  TBackupFile* MiBackup = nullptr;

 protected:
  TArchiveDialog(TComponent* AOwner, const TArchiveDialogLayout& Layout);

  // The shared controls, made after whatever the dialog puts above them; answers the group's
  // own controls and, where the layout has one, the file name label.
  struct TPathGroup {
    TGroupBox* Group;
    TLabel* Explanation;
    TEdit* Path;
    TLabel* FileName;
  };
  TPathGroup BuildArchiveControls(const TArchiveDialogLayout& Layout);
  // The last backup's date and the proposed path.
  void DoShow() override;
  // Work runs with the buttons off, the wait cursor up and the dialog busy; the dialog then ends with OK.
  void RunBusy(const std::function<void()>& Work);

  virtual String ProposedPath(TDateTime LastBackup) = 0;
  virtual void Browse() = 0;
  virtual void OkClick() = 0;

 private:
  TEdit* FPath = nullptr;
  bool FBusy = false;
};

// Shows a dialog of this kind modally and frees it; Read takes what it left before it goes.
template <typename TDialog, typename TRead>
void RunArchiveDialog(TRead Read) {
  {
    std::unique_ptr<TDialog, void (*)(TDialog*)> dialog(NewForm<TDialog>(Application),
                                                         [](TDialog* f) { FreeObject(f); });
    Read(*dialog, dialog->ShowModal());
  }
  if (Application) Application->ProcessMessages();
}

/*
 * Lets the user choose a destination folder and writes the data folder's BD*.* files into one
 * dated archive there. RunMakeBackup shows the dialog, OkClick settles the folder and the
 * overwrite question, and RunBackup then does the work through RunBusy. They share FArchivePath,
 * which UpdateFileName derives from the folder box and the date, so it has to be refreshed before
 * the path is tested or written.
 */
#include "console/HacerBackup.h"

#include "console/ControlMaker.h"
#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/CryptoTwofish.h"
#include "console/EstructuraBd.h"
#include "console/FileWipe.h"
#include "console/ProgramNames.h"
#include "Application.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

// The drive letter with its colon: a relative folder such as "Backups" is no
// diskette.
Integer BackupVolumeSize(const String& Folder) {
  // Trimming and upper-casing first lets " a:\copias" count as a diskette: it becomes "A:\COPIAS",
  // with 'A' followed by a colon. An empty folder or a network path gives 0.
  const String destination = UpperCase(Trim(Folder));
  const bool diskette =
      destination.size() >= 2 && destination[1] == ':' && (destination[0] == 'A' || destination[0] == 'B');
  return diskette ? DisketteVolumeSize : 0;
}

bool RunMakeBackup() {
  bool completed = false;
  // OkClick sets mrOk before the archiving starts, so the result is combined with the dialog's own
  // completed flag. A backup that failed and was then given up therefore yields false.
  RunArchiveDialog<TFormHacerBackup>(
      [&](TFormHacerBackup& Dialog, Integer Result) { completed = Result == mrOk && Dialog.GetCompleted(); });
  return completed;
}

namespace {

const TArchiveDialogLayout BackupLayout{
    "FormHacerBackup", "Realizar una copia de seguridad", 300, 530, 0, 230, "gbDirectorio",
    " Directorio destino ", 8, "LblDirectorio",
    "&Seleccione el directorio donde desea guardar una copia de seguridad de los datos del programa:",
    "edDirBackup", "Select a folder", 104, "LblNombreFich", 192, 240, "&Aceptar",
    "Hacer la copia|Hacer la copia de seguridad de los datos"};

}  // namespace

TFormHacerBackup::TFormHacerBackup(TComponent* AOwner) : TArchiveDialog(AOwner, BackupLayout) {
  const TPathGroup group = BuildArchiveControls(BackupLayout);
  gbDirectorio = group.Group;
  LblDirectorio = group.Explanation;
  edDirBackup = group.Path;
  LblNombreFich = group.FileName;
  // The label's accelerator key moves the focus to the folder box.
  LblDirectorio->SetFocusControl(edDirBackup);
  if (FormComun) FormComun->DlgSelDir->SetCaption("Folder selection");
}

void TFormHacerBackup::DoShow() {
  TArchiveDialog::DoShow();
  UpdateFileName();
  LblNombreFich->GetFont()->SetStyle(TFontStyles{fsBold});
  // An empty folder box gets the focus because it must be filled in first; otherwise the user can
  // accept the proposed folder at once.
  SetActiveControl(edDirBackup->GetText().empty() ? static_cast<TWinControl*>(edDirBackup) : BtnAceptar);
}

void TFormHacerBackup::UpdateFileName() {
  const String name = BuildBackupFileName(false, Date());
  LblNombreFich->SetCaption(name);
  FArchivePath = JoinPath(edDirBackup->GetText(), name);
}

void TFormHacerBackup::Browse() {
  SelectFolder("Select the destination folder for the backup file", ResolveFolder(edDirBackup->GetText(), ""),
               edDirBackup);
}

// Each refusal or failure returns before the modal result is set, which leaves the dialog open for
// another choice.
void TFormHacerBackup::OkClick() {
  const String folder = edDirBackup->GetText();
  if (!OsDirectoryExists(folder)) {
    if (!AskConfirmation(
            "Warning",
            Format("The following folder does not exist:\r%s\r\rDo you want to create it?", folder.c_str()), true,
            mkWarning, bmYesNo))
      return;
    if (!OsCreateDirectory(ExcludeTrailingPathDelimiter(folder))) {
      ShowNotice("Error", Format("The following folder cannot be created:\r\r%s", folder.c_str()), mkWarning);
      return;
    }
  }
  // The folder box may have been edited since the dialog was shown, so the path is rebuilt before
  // the overwrite test and the backup use it.
  UpdateFileName();
  if (FileExistsQuiet(FArchivePath) &&
      !AskConfirmation("Warning",
                       Format("The following backup file already exists:\r%s\r\rDo you want to overwrite it?",
                              FArchivePath.c_str()),
                       true, mkWarning, bmYesNo))
    return;
  // From here on the choice is final: the folder is saved in the options even if the backup itself
  // does not complete.
  SetModalResult(mrOk);
  ProgramOptions.SetBackupFolder(IncludeTrailingPathDelimiter(ExtractFilePath(FArchivePath)));
  SaveOptions();
  RunBusy([this] { RunBackup(); });
}

void TFormHacerBackup::RunBackup() {
  const String data = GetDataFolder();
  // This runs before the listing below, so a file it deletes does not enter the archive.
  DeleteObsoleteEngineFiles(data, "Bd*", false);
  MiBackup->SetBackupTitle(Encripta(ExtractFileName(FArchivePath), BuildSessionKey()));
  BarraProgreso->SetPosition(0);
  // A: or B: gives volumes of 1440000 bytes; another destination gives 0, meaning a single file.
  MiBackup->SetMaxSize(BackupVolumeSize(edDirBackup->GetText()));
  TStringList files;
  ListFiles(JoinPath(data, "BD*.*"), &files, true, true, true);
  // Repeats until a backup succeeds or the user declines. The file list is built once, so a retry
  // archives the same names. FCompleted changes on success alone.
  for (;;) {
    if (MiBackup->Backup(&files, FArchivePath)) {
      FCompleted = true;
      ShowNotice("", "The backup operation has finished successfully", mkInformation);
      return;
    }
    if (!AskConfirmation("", "The backup has not been completed.\r\rDo you want to make the backup again?", true,
                         mkConfirmation, bmYesNo))
      return;
  }
}

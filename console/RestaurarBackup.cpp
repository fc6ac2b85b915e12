/*
 * Lets the user pick a backup archive and puts its contents back into the data folder.
 * RunRestoreBackup shows the dialog and hands its outcome to the caller. OkClick drives the work:
 * it checks that the file exists and that its enciphered title belongs to this program, asks for
 * confirmation, and only then calls Restore. The date of the last backup in ProgramOptions decides
 * how many questions are asked, and FRestored carries the result out of the dialog.
 */
#include "console/RestaurarBackup.h"

#include "console/ControlMaker.h"
#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/CryptoTwofish.h"
#include "console/Excepciones.h"
#include "console/FileWipe.h"
#include "console/HacerBackup.h"
#include "console/ProgramNames.h"
#include "Application.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

// Gives the last write time in local time, with milliseconds dropped, or 0 when any step fails.
// OkClick then sees 0 as older than any recorded backup and takes the path with two questions.
TDateTime FileModified(const String& Path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  FILETIME local;
  SYSTEMTIME st;
  if (!GetFileAttributesExA(Path.c_str(), GetFileExInfoStandard, &info) ||
      !FileTimeToLocalFileTime(&info.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &st))
    return 0;
  return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, 0);
}

// The files go first because RemoveDirectoryA removes only an empty folder.
void RemoveFolder(const String& Folder) {
  DeleteFiles(Folder, "*.*", false, false);
  RemoveDirectoryA(Folder.c_str());
}

}  // namespace

TRestoreOutcome RunRestoreBackup() {
  TRestoreOutcome outcome;
  RunArchiveDialog<TFormRestaurarBackup>([&](TFormRestaurarBackup& Dialog, Integer Result) {
    // Ok tells how the dialog was closed and Restored whether the restore itself succeeded, so a
    // caller needs both. They are copied here, while the dialog still exists.
    outcome.Ok = Result == mrOk;
    outcome.Restored = Dialog.GetRestored();
  });
  return outcome;
}

namespace {

const TArchiveDialogLayout RestoreLayout{
    "FormRestaurarBackup", "Restaurar copia de seguridad", 370, 540, 86, 200, "gbFichero",
    " Copia de seguridad a restaurar ", 6, "LblFichero",
    "Seleccione el fichero que contiene la copia de seguridad con los datos que desea restaurar:",
    "edFichBackup", "Buscar copia de seguridad", 102, nullptr, 166, 298, "&Restaurar",
    "Restaurar|Restaurar la copia de seguridad"};

}  // namespace

TFormRestaurarBackup::TFormRestaurarBackup(TComponent* AOwner) : TArchiveDialog(AOwner, RestoreLayout) {
  PanelInfo = MakeControl<TPanel>(this, this, "PanelInfo", 0, 0, 440, 86);
  PanelInfo->SetAlign(alTop);
  PanelInfo->SetBevelOuter(bvNone);
  LblInfo = MakeControl<TLabel>(this, PanelInfo, "LblInfo", 10, 6, 420, 76);
  LblInfo->SetWordWrap(true);
  StylePanelHeader(PanelInfo, 1);
  // The layout given here is the one the base class received, so both work from the same measures
  // and texts. The parts it returns are kept in members for the other methods.
  const TPathGroup group = BuildArchiveControls(RestoreLayout);
  gbFichero = group.Group;
  LblFichero = group.Explanation;
  edFichBackup = group.Path;
  BtnAceptar->SetEnabled(false);
  OpenDlg = new TOpenDialog(this);
  OpenDlg->SetName("OpenDlg");
  // ofNoChangeDir keeps browsing from moving the current directory of the whole process.
  OpenDlg->Options = TOpenOptions{TOpenOption::ofHideReadOnly, TOpenOption::ofNoChangeDir,
                                  TOpenOption::ofPathMustExist, TOpenOption::ofFileMustExist,
                                  TOpenOption::ofEnableSizing};
}

// Rebuilds the name that a backup made on that day would have and offers it only if the file is
// there. A date of 0, as in freshly reset options, proposes nothing. The name also holds the
// current version text, so a backup named under another version is not found.
String TFormRestaurarBackup::ProposedPath(TDateTime LastBackup) {
  if (LastBackup == 0) return String();
  const String proposed = JoinPath(BackupFolderPath(), BuildBackupFileName(false, LastBackup));
  return FileExistsQuiet(proposed) ? proposed : String();
}

void TFormRestaurarBackup::DoShow() {
  TArchiveDialog::DoShow();
  LblInfo->SetCaption(
      "Warning: if you restore a backup, the current information of the program will be replaced by the "
      "information contained in the backup file.\r\rBe sure to restore the more recent data.");
  SetActiveControl(edFichBackup);
}

void TFormRestaurarBackup::Browse() {
  OpenDlg->Filter = Format("%s (*%s)|*%s", "Backup ", ".bck", ".bck");
  OpenDlg->DefaultExt = ".bck";
  // Starts in the folder of the path already entered, or in the configured backup folder when the
  // box is empty.
  OpenDlg->InitialDir = !edFichBackup->GetText().empty() ? ExtractFilePath(edFichBackup->GetText())
                                                         : ResolveFolder(ProgramOptions.GetBackupFolder(), "");
  OpenDlg->FileName.clear();
  OpenDlg->Title = "Select the backup file to restore";
  // Cancelling leaves the path in the box as it was.
  if (OpenDlg->Execute()) edFichBackup->SetText(OpenDlg->FileName);
  if (edFichBackup->CanFocus()) edFichBackup->SetFocus();
}

// Returns false when reading the archive information throws, so an unreadable file is turned down
// by the callers' checks rather than ending in an exception. Both the stored and the deciphered
// title are handed back, since TitleEndsWithBck needs the two.
bool TFormRestaurarBackup::ReadTitle(const String& ArchivePath, String& Stored, String& Deciphered) {
  try {
    TStringList list;
    MiBackup->GetArchiveInfo(ArchivePath, &list, Stored);
  } catch (const std::exception&) {
    return false;
  }
  Deciphered = Desencripta(Stored, BuildSessionKey());
  return true;
}

bool TFormRestaurarBackup::IsProgramBackup(const String& ArchivePath) {
  String stored, title;
  // The marker may stand anywhere in the deciphered title. It is the word, with its space, that
  // BuildBackupFileName begins with.
  return ReadTitle(ArchivePath, stored, title) && title.find("Backup ") != String::npos;
}

bool TFormRestaurarBackup::TitleEndsWithBck(const String& ArchivePath) {
  String stored, title;
  if (!ReadTitle(ArchivePath, stored, title)) return false;
  const size_t at = title.find(".bck");
  // Only the first ".bck" counts, and it must close the title. The end is measured on the stored
  // text, which relies on deciphering leaving the length unchanged: with 45 characters, ".bck"
  // must be found at position 41.
  return at != String::npos && at + 4 == stored.size();
}

void TFormRestaurarBackup::OkClick() {
  const String archive = edFichBackup->GetText();
  // The path may have been typed by hand, past the open dialog's own checks. This test comes first
  // because the next two open the archive.
  if (!FileExistsQuiet(archive)) {
    ShowNotice("Warning", "The backup file does no exist", mkWarning);
    return;
  }
  if (!IsProgramBackup(archive)) {
    ShowNotice("Warning", "The selected file is not a backup of this program", mkWarning);
    return;
  }
  if (!TitleEndsWithBck(archive)) {
    ShowNotice("Warning", "Access to the selected backup is not granted", mkWarning);
    return;
  }
  const TDateTime archived = FileModified(archive);
  const TDateTime last = ProgramOptions.GetLastBackup();
  bool go;
  // An archive older than the last recorded backup would bring back older data, so a second
  // question follows the first. With a last backup on 4 February and a file from 3 February both
  // must be answered yes; the && skips the second after a no. A file of the same time or newer
  // asks once.
  if (last > archived) {
    go = AskConfirmation("",
                         Format("This backup is going to be restored\r%s\r\rThe last backup was done on %s, do you "
                                "still want to start restoring now?",
                                archive.c_str(), DateToStr(last).c_str()),
                         true, mkConfirmation, bmYesNo) &&
         AskConfirmation("",
                         Format("Do you still want to restore the backup dated %s although the last backup was done "
                                "on %s?",
                                DateToStr(archived).c_str(), DateToStr(last).c_str()),
                         true, mkWarning, bmYesNo);
  } else {
    go = AskConfirmation(
        "", Format("This backup is going to be restored\r%s\r\rDo you want to start restoring now?", archive.c_str()),
        true, mkConfirmation, bmYesNo);
  }
  if (!go) return;
  RunBusy([&] {
    BarraProgreso->SetPosition(0);
    // The result is kept in the member, because RunRestoreBackup reads it after the dialog has
    // closed.
    FRestored = Restore(archive);
    if (FRestored)
      ShowNotice("Warning", "The restore operation has finished successfully", mkInformation);
    else
      ShowNotice("Warning", "An error has been found while restoring the backup", mkWarning);
  });
}

// The archive is first inflated whole into a scratch folder: a cut or damaged
// archive then leaves the data folder as it was.
bool TFormRestaurarBackup::Restore(const String& ArchivePath) {
  MiBackup->SetRestoreMode(rmAll);
  MiBackup->SetRestoreFullPath(false);
  const String scratch = JoinPath(GetRootFolder(), "RestoreCheck");
  // Clears what an interrupted earlier run may have left, so that the trial starts without old
  // files.
  RemoveFolder(scratch);
  // Set up before the try block, so the scratch folder is removed on each way out, whether by
  // success, failure or exception.
  TScopeExit clean([&] { RemoveFolder(scratch); });
  try {
    if (!OsCreateDirectory(scratch) || !MiBackup->Restore(ArchivePath, scratch)) return false;
    // Reached only after the trial pass succeeded. The archive is unpacked a second time, now over
    // the real data, and this pass alone decides the result.
    return MiBackup->Restore(ArchivePath, GetDataFolder());
  } catch (const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, String());
    return false;
  }
}

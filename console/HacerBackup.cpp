#include "console/HacerBackup.h"

#include "console/ControlMaker.h"
#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/CryptoTwofish.h"
#include "console/EstructuraBd.h"
#include "console/FileWipe.h"
#include "console/ProgramNames.h"
#include "platform/gui/Application.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

String AbsolutePath(const String& Path) {
  char full[MAX_PATH * 2];
  const DWORD n = GetFullPathNameA(Path.c_str(), sizeof(full), full, nullptr);
  return n > 0 && n < sizeof(full) ? String(full, n) : Path;
}

// The drive letter with its colon: a relative folder such as "Backups" is no
// diskette.
Integer BackupVolumeSize(const String& Folder) {
  const String destination = UpperCase(Trim(Folder));
  const bool diskette =
      destination.size() >= 2 && destination[1] == ':' && (destination[0] == 'A' || destination[0] == 'B');
  return diskette ? DisketteVolumeSize : 0;
}

TBackupFile* NewConsoleArchive(TComponent* Owner, TProgressBar* Bar) {
  auto* archive = new TBackupFile(Owner);
  archive->SetName("MiBackup");
  archive->SetBackupTitle("T\xEDtulo");
  archive->SetBackupMode(bmAll);
  archive->SetCompressionLevel(TCompressionLevel::clMax);
  archive->SetRestoreMode(rmAll);
  archive->SetMaxSize(0);
  // The archive's errors in the console's own message dialog.
  archive->OnError = [](TObject*, Integer, const String& Text) { ShowNotice("", Text, mkError); };
  archive->OnProgress = [Bar](TObject*, const String&, Integer Percent, bool&) { Bar->SetPosition(Percent); };
  return archive;
}

String LastBackupText(TDateTime LastBackup) {
  if (LastBackup == 0) return "No backup available";
  return FormatDateAtTime(LastBackup) +
         Format("  (%s)", LowerCaseLatin(RelativeDayText(false, Date(), LastBackup)).c_str());
}

bool RunMakeBackup() {
  bool completed = false;
  {
    std::unique_ptr<TFormHacerBackup, void (*)(TFormHacerBackup*)> dialog(
        NewForm<TFormHacerBackup>(Application), [](TFormHacerBackup* f) { FreeObject(f); });
    completed = dialog->ShowModal() == mrOk && dialog->GetCompleted();
  }
  if (Application) Application->ProcessMessages();
  return completed;
}

TFormHacerBackup::TFormHacerBackup(TComponent* AOwner) : tFormBase(AOwner) {
  SetName("FormHacerBackup");
  SetCaption("Realizar una copia de seguridad");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetClientWidth(440);
  SetClientHeight(300);
  SetHelpContext(530);

  PanelDatos = MakeControl<TPanel>(this, this, "PanelDatos", 0, 0, 440, 230);
  PanelDatos->SetBevelOuter(bvNone);
  gbDirectorio = MakeControl<TGroupBox>(this, PanelDatos, "gbDirectorio", 8, 8, 424, 90);
  gbDirectorio->SetCaption(" Directorio destino ");
  LblDirectorio = MakeControl<TLabel>(this, gbDirectorio, "LblDirectorio", 10, 18, 404, 30);
  LblDirectorio->SetWordWrap(true);
  LblDirectorio->SetCaption(
      "&Seleccione el directorio donde desea guardar una copia de seguridad de los datos del programa:");
  edDirBackup = MakeControl<TEdit>(this, gbDirectorio, "edDirBackup", 10, 54, 316, 22);
  edDirBackup->SetMaxLength(255);
  edDirBackup->OnChange = [this](TObject*) { UpdateOkButton(); };
  edDirBackup->OnDblClick = [this](TObject*) { Browse(); };
  BtnDirBackup = MakeControl<TButton>(this, gbDirectorio, "BtnDirBackup", 332, 53, 80, 24);
  BtnDirBackup->SetCaption("&Buscar");
  BtnDirBackup->SetHint("Select a folder");
  BtnDirBackup->SetShowHint(true);
  BtnDirBackup->OnClick = [this](TObject*) { Browse(); };
  gbUltimo = MakeControl<TGroupBox>(this, PanelDatos, "gbUltimo", 8, 104, 424, 50);
  gbUltimo->SetCaption(" \xDAltima copia de seguridad ");
  LblFechaUltBackup = MakeControl<TLabel>(this, gbUltimo, "LblFechaUltBackup", 10, 22, 404, 16);
  LblNombreFich = MakeControl<TLabel>(this, PanelDatos, "LblNombreFich", 16, 164, 416, 16);
  BarraProgreso = MakeControl<TProgressBar>(this, PanelDatos, "BarraProgreso", 16, 192, 408, 18);

  BtnAceptar = MakeControl<TButton>(this, this, "BtnAceptar", 260, 240, 84, 25);
  BtnAceptar->SetCaption("&Aceptar");
  BtnAceptar->SetHint("Hacer la copia|Hacer la copia de seguridad de los datos");
  BtnAceptar->SetDefault(true);
  BtnAceptar->OnClick = [this](TObject*) { OkClick(); };
  BtnCancelar = MakeControl<TButton>(this, this, "BtnCancelar", 348, 240, 84, 25);
  BtnCancelar->SetCaption("&Cancelar");
  BtnCancelar->SetCancel(true);
  BtnCancelar->SetModalResult(mrCancel);

  MiBackup = NewConsoleArchive(this, BarraProgreso);

  SetContainerEditable(PanelDatos, 1, false);
  ColorDataControls(PanelDatos);
  if (FormComun) FormComun->DlgSelDir->SetCaption("Folder selection");
}

void TFormHacerBackup::DoShow() {
  tFormBase::DoShow();
  edDirBackup->SetText(AbsolutePath(ResolveFolder(ProgramOptions.GetBackupFolder(), "")));
  UpdateFileName();
  UpdateOkButton();
  LblFechaUltBackup->GetFont()->SetStyle(TFontStyles{fsBold});
  LblNombreFich->GetFont()->SetStyle(TFontStyles{fsBold});
  LblFechaUltBackup->SetCaption(LastBackupText(ProgramOptions.GetLastBackup()));
  SetActiveControl(edDirBackup->GetText().empty() ? static_cast<TWinControl*>(edDirBackup) : BtnAceptar);
}

void TFormHacerBackup::UpdateFileName() {
  const String name = BuildBackupFileName(false, Date());
  LblNombreFich->SetCaption(name);
  FArchivePath = JoinPath(edDirBackup->GetText(), name);
}

void TFormHacerBackup::UpdateOkButton() { BtnAceptar->SetEnabled(!edDirBackup->GetText().empty()); }

bool TFormHacerBackup::CloseQuery() { return !FBusy && tFormBase::CloseQuery(); }

void TFormHacerBackup::Browse() {
  SelectFolder("Select the destination folder for the backup file", ResolveFolder(edDirBackup->GetText(), ""),
               edDirBackup);
}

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
  UpdateFileName();
  if (FileExistsQuiet(FArchivePath) &&
      !AskConfirmation("Warning",
                       Format("The following backup file already exists:\r%s\r\rDo you want to overwrite it?",
                              FArchivePath.c_str()),
                       true, mkWarning, bmYesNo))
    return;
  SetModalResult(mrOk);
  ProgramOptions.SetBackupFolder(IncludeTrailingPathDelimiter(ExtractFilePath(FArchivePath)));
  SaveOptions();
  BtnAceptar->SetEnabled(false);
  BtnCancelar->SetEnabled(false);
  FBusy = true;
  PushWaitCursor();
  TScopeExit done([this] {
    FBusy = false;
    PopWaitCursor();
  });
  RunBackup();
}

void TFormHacerBackup::RunBackup() {
  const String data = GetDataFolder();
  DeleteObsoleteEngineFiles(data, "Bd*", false);
  MiBackup->SetBackupTitle(Encripta(ExtractFileName(FArchivePath), BuildSessionKey()));
  BarraProgreso->SetPosition(0);
  MiBackup->SetMaxSize(BackupVolumeSize(edDirBackup->GetText()));
  TStringList files;
  ListFiles(JoinPath(data, "BD*.*"), &files, true, true, true);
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

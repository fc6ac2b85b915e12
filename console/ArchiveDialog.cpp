/*
 * Supplies the common body of the archive dialogs. A derived class passes its layout to the
 * constructor and then calls BuildArchiveControls, which must have run before the dialog is shown,
 * because DoShow and UpdateOkButton use the controls it makes. The path edit drives the OK button,
 * and the derived class supplies the proposed path, the browsing and the work. RunBusy wraps that
 * work and sets the flag that makes CloseQuery refuse.
 */
#include "console/ArchiveDialog.h"

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/ControlMaker.h"
#include "console/Utilidades.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

String AbsolutePath(const String& Path) {
  char full[MAX_PATH * 2];
  // The call gives the length on success, 0 on failure and the size it needs when the buffer is
  // too small. The last two cases both fall back to the path as it came.
  const DWORD n = GetFullPathNameA(Path.c_str(), sizeof(full), full, nullptr);
  return n > 0 && n < sizeof(full) ? String(full, n) : Path;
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
  // The archive holds the bar by plain pointer, so the bar has to exist first and stay as long as
  // progress is reported. The last argument is left untouched.
  archive->OnProgress = [Bar](TObject*, const String&, Integer Percent, bool&) { Bar->SetPosition(Percent); };
  return archive;
}

}  // namespace

String LastBackupText(TDateTime LastBackup) {
  // A date of zero stands for no backup yet.
  if (LastBackup == 0) return "No backup available";
  return FormatDateAtTime(LastBackup) +
         Format("  (%s)", LowerCaseLatin(RelativeDayText(false, Date(), LastBackup)).c_str());
}

String BackupFolderPath() { return AbsolutePath(ResolveFolder(ProgramOptions.GetBackupFolder(), "")); }

TArchiveDialog::TArchiveDialog(TComponent* AOwner, const TArchiveDialogLayout& Layout) : tFormBase(AOwner) {
  SetName(Layout.Name);
  SetCaption(Layout.Caption);
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetClientWidth(440);
  SetClientHeight(Layout.ClientHeight);
  SetHelpContext(Layout.HelpContext);
}

TArchiveDialog::TPathGroup TArchiveDialog::BuildArchiveControls(const TArchiveDialogLayout& Layout) {
  // Starts with null pointers, so FileName stays null when the layout names no such label.
  TPathGroup made{};
  PanelDatos = MakeControl<TPanel>(this, this, "PanelDatos", 0, Layout.DataTop, 440, Layout.DataHeight);
  PanelDatos->SetBevelOuter(bvNone);
  made.Group = MakeControl<TGroupBox>(this, PanelDatos, Layout.GroupName, 8, Layout.GroupTop, 424, 90);
  made.Group->SetCaption(Layout.GroupCaption);
  made.Explanation = MakeControl<TLabel>(this, made.Group, Layout.ExplanationName, 10, 18, 404, 30);
  made.Explanation->SetWordWrap(true);
  made.Explanation->SetCaption(Layout.Explanation);
  made.Path = MakeControl<TEdit>(this, made.Group, Layout.PathEditName, 10, 54, 316, 22);
  made.Path->SetMaxLength(255);
  // The handler needs BtnAceptar and FPath, which are set further down, so no text goes into the
  // edit before this method ends.
  made.Path->OnChange = [this](TObject*) { UpdateOkButton(); };
  made.Path->OnDblClick = [this](TObject*) { Browse(); };
  BtnDirBackup = MakeControl<TButton>(this, made.Group, "BtnDirBackup", 332, 53, 80, 24);
  BtnDirBackup->SetCaption("&Buscar");
  BtnDirBackup->SetHint(Layout.BrowseHint);
  BtnDirBackup->SetShowHint(true);
  BtnDirBackup->OnClick = [this](TObject*) { Browse(); };
  gbUltimo = MakeControl<TGroupBox>(this, PanelDatos, "gbUltimo", 8, Layout.LastBackupTop, 424, 50);
  gbUltimo->SetCaption(" \xDAltima copia de seguridad ");
  LblFechaUltBackup = MakeControl<TLabel>(this, gbUltimo, "LblFechaUltBackup", 10, 22, 404, 16);
  if (Layout.FileNameLabelName)
    made.FileName = MakeControl<TLabel>(this, PanelDatos, Layout.FileNameLabelName, 16, Layout.LastBackupTop + 60, 416, 16);
  BarraProgreso = MakeControl<TProgressBar>(this, PanelDatos, "BarraProgreso", 16, Layout.ProgressTop, 408, 18);

  // This button has no modal result of its own: OkClick decides what happens, and RunBusy sets the
  // result. Cancel closes the dialog directly.
  BtnAceptar = MakeControl<TButton>(this, this, "BtnAceptar", 260, Layout.ButtonsTop, 84, 25);
  BtnAceptar->SetCaption(Layout.OkCaption);
  BtnAceptar->SetHint(Layout.OkHint);
  BtnAceptar->SetDefault(true);
  BtnAceptar->OnClick = [this](TObject*) { OkClick(); };
  BtnCancelar = MakeControl<TButton>(this, this, "BtnCancelar", 348, Layout.ButtonsTop, 84, 25);
  BtnCancelar->SetCaption("&Cancelar");
  BtnCancelar->SetCancel(true);
  BtnCancelar->SetModalResult(mrCancel);

  MiBackup = NewConsoleArchive(this, BarraProgreso);
  FPath = made.Path;
  SetContainerEditable(PanelDatos, 1, false);
  ColorDataControls(PanelDatos);
  return made;
}

// Only an empty text turns the button off; whether the path exists is not looked at here.
void TArchiveDialog::UpdateOkButton() { BtnAceptar->SetEnabled(!FPath->GetText().empty()); }

void TArchiveDialog::DoShow() {
  tFormBase::DoShow();
  const TDateTime last = ProgramOptions.GetLastBackup();
  LblFechaUltBackup->GetFont()->SetStyle(TFontStyles{fsBold});
  LblFechaUltBackup->SetCaption(LastBackupText(last));
  // The call after this one covers a proposed path equal to the text already there, for which no
  // change event need come.
  FPath->SetText(ProposedPath(last));
  UpdateOkButton();
}

bool TArchiveDialog::CloseQuery() { return !FBusy && tFormBase::CloseQuery(); }

void TArchiveDialog::RunBusy(const std::function<void()>& Work) {
  // Set before the work, so that Work can put another result in its place.
  SetModalResult(mrOk);
  BtnAceptar->SetEnabled(false);
  BtnCancelar->SetEnabled(false);
  FBusy = true;
  PushWaitCursor();
  // Runs when Work throws as well, so the dialog doesn't stay locked by FBusy and the wait cursor
  // is taken down.
  TScopeExit done([this] {
    FBusy = false;
    PopWaitCursor();
  });
  Work();
}

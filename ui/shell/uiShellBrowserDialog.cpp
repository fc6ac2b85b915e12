/*
 * Runs the folder form modally on behalf of a component that stores the settings between runs.
 * Execute creates a fresh form, copies title, options, root and start path into it, shows it, and
 * takes the path back when it closes with OK; a scope guard tears the form down on the way out.
 */
#include "uiShellBrowserDialog.h"

#include "Application.h"
#include "platform/rtl/ScopeExit.h"
#include "uiShellBrowser.h"

TuiCustomShellBrowserDialog::TuiCustomShellBrowserDialog(TComponent* AOwner)
    : TComponent(AOwner),
      FLookAndFeel(std::make_unique<TuiLookAndFeel>(this)),
      FRoot(std::make_unique<TuiDlgShellRoot>()),
      FOptions(std::make_unique<TuiDlgShellOptions>()) {}

TuiCustomShellBrowserDialog::~TuiCustomShellBrowserDialog() = default;

TuiShellBrowserDlg* TuiCustomShellBrowserDialog::CreateDialogForm() {
  return NewForm<TuiShellBrowserDlg>(Application);
}

bool TuiCustomShellBrowserDialog::Execute() {
  const TCursor savedCursor = Screen->GetCursor();
  Screen->SetCursor(crHourGlass);
  // Runs on exceptions too. FDlg is cleared before the form is freed, so GetDialogForm does not
  // return a dying form, and the form's look-and-feel is detached from this component's first.
  TScopeExit finished([this, savedCursor] {
    TuiShellBrowserDlg* form = std::exchange(FDlg, nullptr);
    if (form) {
      form->GetLookAndFeel()->SetMasterLookAndFeel(nullptr);
      FreeObject(form);
    }
    Screen->SetCursor(savedCursor);
  });
  FDlg = CreateDialogForm();
  // An empty title or label keeps the text the form gave itself.
  if (!FTitle.empty()) FDlg->SetCaptionText(FTitle);
  if (!FFolderLabelCaption.empty()) FDlg->SetFolderLabelText(FFolderLabelCaption);

  TuiShellTreeViewOptions* options = FDlg->GetTreeOptions();
  options->SetShowFolders(FOptions->ShowFolders);
  options->SetShowToolTip(FOptions->ShowToolTip);
  options->SetTrackShellChanges(FOptions->TrackShellChanges);
  options->SetContextMenus(FOptions->ContextMenus);
  options->SetShowNonFolders(FOptions->ShowNonFolders);
  options->SetShowHidden(FOptions->ShowHidden);

  TuiShellTreeRoot* root = FDlg->GetTreeRoot();
  root->SetBrowseFolder(FRoot->BrowseFolder);
  root->SetCustomPath(SystemAnsiToWide(FRoot->CustomPath));

  FDlg->SetTreeShowButtons(FShowButtons);
  FDlg->SetTreeShowInfoTips(FShowInfoTips);
  FDlg->SetTreeShowLines(FShowLines);
  FDlg->SetTreeShowRoot(FShowRoot);
  FDlg->SetStartPath(FPath);
  FDlg->GetLookAndFeel()->SetMasterLookAndFeel(FLookAndFeel.get());

  const bool chosen = FDlg->ShowModal() == mrOk;
  // Read while the form still exists; after Cancel, FPath keeps its earlier value.
  if (chosen) FDlg->GetChosenPath(FPath);
  return chosen;
}

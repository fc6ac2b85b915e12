#include "console/SelectFolder.h"

// Apart from Comun.cpp: the console's browse-directory component and the
// shell browser's roots name some of their values alike.

#include <windows.h>

#include "DBEdit.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/shell/uiShellBrowserDialog.h"
#include "uiEditUnit.h"

namespace {

String AbsolutePath(const String& Path) {
  if (Path.empty()) return Path;
  const DWORD n = GetFullPathNameA(Path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return Path;
  String full(n, '\0');
  const DWORD written = GetFullPathNameA(Path.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return Path;
  full.resize(written);
  return full;
}

}  // namespace

bool SelectFolder(const String& FolderLabel, const String& StartFolder, TWinControl* Target) {
  TScopeExit focus([Target] {
    if (Target != nullptr && Target->CanFocus()) Target->SetFocus();
  });
  // The dialog's editors need their unit running; this reference keeps it so.
  InitializeEditUnit();
  TScopeExit editUnit([] { FinalizeEditUnit(); });
  TuiShellBrowserDialog dialog(nullptr);
  dialog.GetLookAndFeel()->SetNativeStyle(true);
  dialog.GetOptions()->ShowHidden = true;
  dialog.SetTitle("Folder selection");
  dialog.SetFolderLabelCaption(FolderLabel);
  dialog.SetPath(AbsolutePath(StartFolder));
  if (!dialog.Execute()) return false;
  // A data-aware edit shows its field: the choice goes into the record, not just the text.
  auto* dataAware = dynamic_cast<TDBEdit*>(Target);
  if (dataAware != nullptr && dataAware->GetField() != nullptr) {
    dataAware->GetDataLink()->Edit();
    dataAware->GetField()->SetAsString(dialog.GetPath());
  } else if (Target != nullptr) {
    Target->SetText(dialog.GetPath());
  }
  return true;
}

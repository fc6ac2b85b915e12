/*
 * Fills the system's open-file structure from the dialog's fields, runs it and stores the chosen
 * name; a hook may answer first.
 */
#include "OpenDialog.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "Application.h"
#include "SystemSeams.h"

bool TOpenDialog::Execute() {
  // An empty answer means the hook declines, and the system dialog opens.
  if (std::optional<bool> answer = SystemSeams().ExecuteOpenDialog(this)) return *answer;
  // The system wants the filter's parts apart, with a double terminator.
  String filter = Filter;
  for (char& c : filter)
    if (c == '|') c = '\0';
  // "Text|*.txt" is now two null-separated parts; the nulls added here end the last part and the
  // list.
  filter.append(2, '\0');
  std::vector<char> name(MAX_PATH * 4, '\0');
  // Copying at most one byte less than the buffer leaves a terminating zero from its initial fill.
  FileName.copy(name.data(), std::min(FileName.size(), name.size() - 1));
  String ext = DefaultExt;
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = Screen && Screen->GetActiveForm() ? Screen->GetActiveForm()->GetHandle() : nullptr;
  // Tests Filter, because the converted copy holds at least the two added nulls.
  ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = DWORD(name.size());
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  ofn.Flags = OFN_EXPLORER;
  if (Options.Contains(TOpenOption::ofHideReadOnly)) ofn.Flags |= OFN_HIDEREADONLY;
  if (Options.Contains(TOpenOption::ofNoChangeDir)) ofn.Flags |= OFN_NOCHANGEDIR;
  if (Options.Contains(TOpenOption::ofPathMustExist)) ofn.Flags |= OFN_PATHMUSTEXIST;
  if (Options.Contains(TOpenOption::ofFileMustExist)) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (Options.Contains(TOpenOption::ofEnableSizing)) ofn.Flags |= OFN_ENABLESIZING;
  // Cancelling and failing both return false and leave FileName as it was.
  if (!GetOpenFileNameA(&ofn)) return false;
  FileName = name.data();
  return true;
}

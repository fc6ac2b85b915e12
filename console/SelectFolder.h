#pragma once
// The console's folder choice through the shell browser's dialog.
#include "Controls.h"

// Lets the user choose a folder, starting at StartFolder made absolute; the
// choice becomes Target's text. Target gets the focus in every case.
bool SelectFolder(const String& FolderLabel, const String& StartFolder, TWinControl* Target);

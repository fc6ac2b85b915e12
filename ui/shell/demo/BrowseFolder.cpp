// Opens the browse-for-folder dialog at the folder given on the command line
// and prints the folder chosen with OK; exit code 1 when it was cancelled.
#include <cstdio>

#include "uiEditUnit.h"
#include "uiShellBrowserDialog.h"

int main(int argc, char** argv) {
  InitializeEditUnit();
  bool chosen = false;
  {
    TuiShellBrowserDialog dialog(nullptr);
    dialog.GetLookAndFeel()->SetNativeStyle(true);
    dialog.GetOptions()->ShowHidden = false;
    if (argc > 1) dialog.SetPath(argv[1]);
    chosen = dialog.Execute();
    if (chosen)
      std::printf("%s\n", dialog.GetPath().c_str());
    else
      std::printf("cancelled\n");
  }
  FinalizeEditUnit();
  return chosen ? 0 : 1;
}

#pragma once
// The system's open-file dialog. Filter is "Text|Pattern|Text|Pattern...".
// Tests answer it through a hook instead of the system's modal window.
#include <functional>

#include "platform/gui/Controls.h"
#include "platform/rtl/Set.h"

enum class TOpenOption { ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofFileMustExist, ofEnableSizing };
using TOpenOptions = TSet<TOpenOption>;

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

  String Filter, DefaultExt, InitialDir, FileName, Title;
  TOpenOptions Options;
  // True with FileName set when a file was chosen.
  bool Execute();
};

// Answers Execute in place of the system dialog: true with the dialog's
// FileName set means a file was chosen. Empty gives the system's dialog back.
using TOpenDialogHook = std::function<bool(TOpenDialog* Dialog)>;
void SetOpenDialogHook(TOpenDialogHook Hook);

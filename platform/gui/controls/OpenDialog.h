#pragma once
// The system's open-file dialog. Filter is "Text|Pattern|Text|Pattern...".
// Tests answer it through a hook instead of the system's modal window.
#include <functional>

#include "Controls.h"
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


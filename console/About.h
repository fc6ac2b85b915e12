#pragma once
// The About box: the product's titles, version and build date, and the
// maker's lines with the web and mail links.
#include <functional>

#include "console/FormBase.h"
#include "platform/gui/Button.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Label.h"
#include "platform/gui/Memo.h"

// Opens a link's text; the shell unless a test replaces it.

void ShowAboutBox();

class TAboutBox : public tFormBase {
 public:
  explicit TAboutBox(TComponent* AOwner);

  TImage* ProgramIcon;
  TLabel* ProductName;
  TMemo* VersionMemo;
  TLabel *Lblweb, *LblEmail;
  TButton* OKButton;

 protected:
  void DoShow() override;
};

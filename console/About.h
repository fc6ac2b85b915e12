#pragma once
// The About box: the product's titles, version and build date, and the
// maker's lines with the web and mail links.
#include <functional>

#include "console/FormBase.h"
#include "Button.h"
#include "ExtCtrls.h"
#include "Label.h"
#include "Memo.h"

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

#pragma once
// The dialog that names a new or renamed toolbar or category.
#include "Button.h"
#include "Edit.h"
#include "Forms.h"
#include "Label.h"

class TgxBar;
class TgxBarManager;

class TgxBarNameEd : public TForm {
 public:
  TgxBarNameEd();

  TLabel* LName;
  TEdit* EName;
  TButton* BOK;
  TButton* BCancel;

  // 0 toolbar, 1 category.
  Integer Kind = 0;
  TgxBarManager* BarManager = nullptr;
  // The bar being renamed; nil otherwise.
  TgxBar* Bar = nullptr;

  void ENameChange();
  void FormCloseQuery(bool& CanClose);
};

// Kind 0 (toolbar): mode 0 add, 1 rename; kind 1 (category): mode 0 add,
// 1 insert, 2 rename. True on OK, with the entered name in AName.
bool ShowBarNameDialog(String& AName, Integer AKind, Integer AMode, TgxBar* ABar, TgxBarManager* AManager);

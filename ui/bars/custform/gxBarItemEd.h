#pragma once
// The dialog that makes a new item of an offered class in a category.
#include "Button.h"
#include "ComboBox.h"
#include "Edit.h"
#include "Forms.h"
#include "Label.h"

class TgxBarItem;
class TgxBarManager;

class TgxBarItemAddEditor : public TForm {
 public:
  TgxBarItemAddEditor();

  TLabel *LType, *LCategory, *LName, *LCaption;
  TComboBox* ComboBox1;  // the item class
  TComboBox* ComboBox2;  // the category
  TEdit* Edit1;          // the name
  TEdit* Edit2;          // the caption
  TButton *BOk, *BCancel;

  TgxBarManager* BarManager = nullptr;
  TgxBarItem* Item = nullptr;

  void ComboBox1Click();
  void BOkClick();

 protected:
  void DoShow() override;
};

// The new item, or nil when the dialog was cancelled.
TgxBarItem* ShowItemAddEditor(TgxBarManager* AManager, Integer ACategoryIndex);

#pragma once
// The dialog that picks groups and items to add to a group.
#include <vector>

#include "Button.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TgxBarGroup;

class TfrmAddGroupItems : public TForm {
 public:
  TfrmAddGroupItems();
  ~TfrmAddGroupItems() override;

  TListBox* lbGroupItems;
  TPanel *pnlLeft, *pnlRight, *pnlTop, *pnlBottom;
  TButton *btnOk, *btnCancel;

  // Header rows ("~< Groups >", "~" + category) carry no object.
  void FillList(TgxBarGroup* AGroup);
  void FormCloseQuery(bool& CanClose);

  TgxBarGroup* Group = nullptr;
  std::vector<TComponent*>* List = nullptr;

 private:
  void lbGroupItemsDrawItem(Integer Index, TRect Rect, TOwnerDrawState State);
  TWndMethod FPrevListProc;
};

// True on OK, with the chosen components appended to AList (nil for a header row).
bool ShowGroupItemPicker(TgxBarGroup* AGroup, std::vector<TComponent*>& AList);

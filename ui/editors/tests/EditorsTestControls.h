#pragma once
// Containers the editors' tests place on forms.
#include "uiContainer.h"
#include "uiInnerListBox.h"

namespace editors_test {

// A container holding an inner list box, counting what the tests ask about.
class TListContainer : public TuiContainer {
 public:
  TuiInnerListBox* List;
  Integer MouseLeaves = 0;
  Integer Clicks = 0;

  explicit TListContainer(TComponent* AOwner) : TuiContainer(AOwner) {
    List = new TuiInnerListBox(this);
    List->SetOwnerContainer(this);
    List->SetParent(this);
    SetInnerControl(List);
    OnClick = [this](TObject*) { ++Clicks; };
  }
  void AddItems(Integer Count, const char* Prefix = "Item ") {
    List->GetItems()->BeginUpdate();
    for (Integer i = 0; i < Count; ++i) List->GetItems()->Add(String(Prefix) + std::to_string(i));
    List->GetItems()->EndUpdate();
  }

 protected:
  void WndProc(TMessage& Message) override {
    if (Message.Msg == CM_MOUSELEAVE) ++MouseLeaves;
    TuiContainer::WndProc(Message);
  }
};

}  // namespace editors_test

#pragma once
// A group box holding one radio button per line of Items; ItemIndex is the
// checked one (-1 none).
#include <memory>
#include <vector>

#include "GroupBox.h"
#include "platform/rtl/StringList.h"

// Checked, it unchecks the radio buttons beside it under the same parent.
class TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* AOwner);
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool Value);
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;

 private:
  bool FChecked = false;
};

class TRadioGroup : public TCustomGroupBox {
 public:
  explicit TRadioGroup(TComponent* AOwner);
  ~TRadioGroup() override;

  TStrings* GetItems() { return FItems.get(); }
  // Replaces the lines and rebuilds the buttons.
  void SetItems(TStrings* Value);
  Integer GetItemIndex() const { return FItemIndex; }
  void SetItemIndex(Integer Value);
  Integer GetColumns() const { return FColumns; }
  void SetColumns(Integer Value);
  Integer GetButtonCount() const { return Integer(FButtons.size()); }
  TRadioButton* GetButton(Integer Index) const { return FButtons.at(size_t(Index)); }
  // Rebuilds the buttons after Items changed in place.
  void UpdateButtons();

 protected:
  void AdjustClientRect(TRect& Rect) override { TCustomGroupBox::AdjustClientRect(Rect); }
  void Resize() override;

 private:
  void ArrangeButtons();
  void ButtonClicked(TObject* Sender);
  std::unique_ptr<TStringList> FItems;
  std::vector<TRadioButton*> FButtons;
  Integer FItemIndex = -1;
  Integer FColumns = 1;
  bool FUpdating = false;
};

#pragma once
// The system combo box: a list kept while the window does not exist, the
// drop-down state, and the edit inside a drop-down combo subclassed so that
// its keys reach the combo's key events and its focus counts as the combo's.
#include <memory>

#include "Controls.h"
#include "WindowHook.h"
#include "platform/rtl/StringList.h"

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

// Sizes a system combo box's dropped list to Rows of its Count items (at least one).
void SetDroppedRows(HWND Combo, Integer Rows, Integer Count);

class TCustomComboBox : public TWinControl {
 public:
  explicit TCustomComboBox(TComponent* AOwner);
  ~TCustomComboBox() override;

  TStrings* GetItems() const;
  void SetItems(TStrings* Value);
  TComboBoxStyle GetStyle() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  Integer GetItemIndex();
  void SetItemIndex(Integer Value);
  Integer GetDropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(Integer Value) { FDropDownCount = Value; }
  bool GetDroppedDown();
  void SetDroppedDown(bool Value);
  // The caret in the edit part (0 for a list-only combo).
  Integer GetSelStart();
  void SetSelStart(Integer Value);
  Integer GetSelLength();
  // The edit inside a drop-down combo, when the window exists.
  HWND GetEditHandle() const { return FEditHandle; }
  bool Focused() override;

  TNotifyEvent OnChange, OnSelect, OnDropDown, OnCloseUp;

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  void CMColorChanged(TMessage& Message) override;

 private:
  void EditMessage(TMessage& Message);
  void ItemsChanged(TObject* Sender);

  std::unique_ptr<TStringList> FItems;
  TComboBoxStyle FStyle = csDropDown;
  Integer FDropDownCount = 8;
  Integer FSavedItemIndex = -1;
  HWND FEditHandle = nullptr;
  TWindowProcHook FEditHook;
  bool FFilling = false;
};

class TComboBox : public TCustomComboBox {
 public:
  using TCustomComboBox::TCustomComboBox;
};

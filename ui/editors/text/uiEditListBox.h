#pragma once
// The list a drop-down editor shows for its lookup items: rows hold no
// strings of their own, the texts come from the editor, and the row under
// the mouse follows it.
#include "uiInnerListBox.h"
#include "uiLookupEditor.h"

class TuiCustomEditListBox : public TuiCustomInnerListBox {
 public:
  explicit TuiCustomEditListBox(TComponent* AOwner);

  // Sets the index, then tells the selection.
  void SelectItemIndex(Integer Value);
  virtual bool DrawItemCustom(Integer Index, const TRect& Rect, TOwnerDrawState State) { return false; }
  virtual void GetItem(Integer Index, String& Text);
  virtual void ListInitialized() {}
  virtual Integer GetListHeight(Integer RowCount) { return RowCount * GetItemHeight(-1); }
  virtual Integer GetItemHeight(Integer Index);
  virtual Integer GetItemWidth(Integer Index);
  bool UsesDefaultDrawing() override;

  bool IsListVisible() { return HandleAllocated() && ::IsWindowVisible(GetHandle()) != FALSE; }
  void ResetScrollWidth(Integer Value) {
    SetScrollWidth(0);
    SetScrollWidth(Value);
  }
  void NotifySelectionChanged();
  void RecreateList() { RecreateWnd(); }
  void SetItemCount(Integer N);
  // The editor whose lookup the list shows; set by its owner.
  IuiLookupEditor* GetEditor() const { return FEditor; }
  void SetEditor(IuiLookupEditor* Value) { FEditor = Value; }

  bool TracksMouse = true;
  TNotifyEvent OnSelectItem;

  void Click() override;
  void WndProc(TMessage& Message) override;

 protected:
  void DrawItem(Integer Index, const TRect& Rect, TOwnerDrawState State) override;
  void MeasureItem(Integer Index, Integer& Height) override { Height = GetItemHeight(-1); }
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;

 private:
  IuiLookupEditor* FEditor = nullptr;
};

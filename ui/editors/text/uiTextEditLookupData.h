#pragma once
// The current item of a text editor's lookup items: prefix search for
// incremental completion and movement for the keys and the mouse wheel.
#include <memory>

#include "Controls.h"
#include "uiClasses.h"
#include "uiEditListBox.h"

// Creates the list of a lookup; nullptr: the lookup has none.
using TuiEditListBoxClass = TuiCustomEditListBox* (*)(TComponent* Owner);

// Directions of Go.
enum TuiLookupDirection { ldFirst, ldLast, ldNext, ldPrevious, ldPageBack, ldPageForward };

class TuiCustomTextEditLookupData : public TuiInterfacedPersistent {
  RTL_CLASS(TuiCustomTextEditLookupData, TuiInterfacedPersistent)

 public:
  explicit TuiCustomTextEditLookupData(IuiLookupEditor* AEditor);
  ~TuiCustomTextEditLookupData() override;
  TPersistent* GetOwner() const override;

  virtual TuiEditListBoxClass GetListBoxClass() { return nullptr; }
  virtual void HandleListSelection();
  virtual void PrepareListBox(TWinControl* Parent);
  virtual void PositionList(const TRect& R);
  virtual void UpdateListItemCount();
  // Asked while the user resizes the list's popup; may adjust Size.
  virtual bool CanResizeList(TSize& Size, Integer MaxHeight, Integer MaxWidth) { return true; }
  virtual void ListOpening() {}
  virtual void ListClosed() {}
  // 0 limits mean none.
  virtual void GetListPreferredSize(Integer MaxHeight, Integer MaxWidth, TSize& Size) { Size = TSize{0, 0}; }
  void SyncListToActiveKey();
  bool IsMouseOverList(const TPoint& P);
  TuiCustomEditListBox* GetListControl() const { return FListBox.get(); }

  virtual void GetItem(Integer Index, String& Text);
  virtual Integer GetItemCount();
  virtual bool DoLocate(String& Text, String& Tail, bool WholeText, bool FromCurrent);
  virtual bool ContainsText(const String& Text) { return FindItemByText(Text) != -1; }
  virtual void PropertiesChanged() { UpdateListItemCount(); }
  virtual void TextChanged();

  // Empty for a key outside the items.
  void GetDisplayText(Integer Key, String& Text);
  void Go(TuiLookupDirection Direction, bool Circular);
  bool IsEmpty() { return GetItemCount() == 0; }
  bool LocateText(String& Text, String& Tail, bool FromCurrent) { return DoLocate(Text, Tail, false, FromCurrent); }
  void SelectItem();
  void SetActiveKey(Integer Key);
  Integer FindItemByText(const String& Text);
  void SetActiveKeyIndex(Integer Index);
  void SetListItemIndex(Integer Index);
  void DoSelectItem() {
    if (OnSelectItem) OnSelectItem(this);
  }
  Integer GetActiveKey() const { return FActiveKey; }
  Integer GetItemIndex() const { return FItemIndex; }
  IuiLookupEditor* GetEditor() const { return FEditor; }

  TNotifyEvent OnActiveKeyChanged;
  TNotifyEvent OnSelectItem;

 private:
  void NotFound(const String& Text, bool WholeText);
  IuiLookupEditor* FEditor;
  std::unique_ptr<TuiCustomEditListBox> FListBox;
  Integer FActiveKey = -1;
  Integer FItemIndex = -1;
};

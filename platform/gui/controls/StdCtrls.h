#pragma once
// The system list box as a control: items kept while the window does not
// exist, owner drawing through the reflected drawing messages, virtual
// (data-less) styles that ask for their texts, and typed-letter search.
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"
#include "platform/rtl/StringList.h"

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };

enum TOwnerDrawStateItem {
  odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive, odNoAccel,
  odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit
};
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;

class TCustomListBox;

using TDrawItemEvent = std::function<void(TWinControl* Control, Integer Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TWinControl* Control, Integer Index, Integer& Height)>;
using TLBGetDataEvent = std::function<void(TWinControl* Control, Integer Index, String& Data)>;
// Answers the index of the first item that starts with FindString, or -1.
using TLBFindDataEvent = std::function<Integer(TWinControl* Control, const String& FindString)>;

class TCustomListBox : public TWinControl {
 public:
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;

  // The items; for the virtual styles the texts come from OnData and only
  // the count is kept.
  TStrings* GetItems() const;
  void SetItems(TStrings* Value);
  Integer GetCount();
  // Virtual styles only.
  void SetCount(Integer Value);

  TListBoxStyle GetStyle() const { return FStyle; }
  void SetStyle(TListBoxStyle Value);
  Integer GetItemIndex();
  void SetItemIndex(Integer Value);
  Integer GetTopIndex();
  void SetTopIndex(Integer Value);
  bool GetMultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool GetExtendedSelect() const { return FExtendedSelect; }
  void SetExtendedSelect(bool Value);
  bool GetSelected(Integer Index);
  void SetSelected(Integer Index, bool Value);
  Integer GetSelCount();
  void ClearSelection();
  Integer GetItemHeight();
  void SetItemHeight(Integer Value);
  Integer GetScrollWidth();
  void SetScrollWidth(Integer Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool GetIntegralHeight() const { return FIntegralHeight; }
  void SetIntegralHeight(bool Value);
  bool GetAutoComplete() const { return FAutoComplete; }
  void SetAutoComplete(bool Value) { FAutoComplete = Value; }
  TCanvas* GetCanvas() const { return FCanvas.get(); }

  TRect ItemRect(Integer Index);
  // The item under Pos (client coordinates); with Existing, -1 below the
  // last item, else the count.
  Integer ItemAtPos(const TPoint& Pos, bool Existing);

  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  TLBGetDataEvent OnData;
  TLBFindDataEvent OnDataFind;

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual void DrawItem(Integer Index, const TRect& Rect, TOwnerDrawState State);
  virtual void MeasureItem(Integer Index, Integer& Height);
  virtual String DoGetData(Integer Index);
  virtual Integer DoFindData(const String& Data);
  bool IsVirtualStyle() const { return FStyle == lbVirtual || FStyle == lbVirtualOwnerDraw; }
  bool IsOwnerDrawStyle() const { return FStyle != lbStandard; }

  virtual void CNDrawItem(TMessage& Message);
  virtual void CNMeasureItem(TMessage& Message);
  virtual void CNCommand(TMessage& Message);

 private:
  class TListBoxStrings;
  friend class TListBoxStrings;

  std::unique_ptr<TListBoxStrings> FItems;
  std::unique_ptr<TControlCanvas> FCanvas;
  TListBoxStyle FStyle = lbStandard;
  bool FMultiSelect = false;
  bool FExtendedSelect = true;
  bool FIntegralHeight = false;
  bool FAutoComplete = true;
  TBorderStyle FBorderStyle = bsSingle;
  Integer FItemHeight = 16;
  Integer FScrollWidth = 0;
  Integer FVirtualCount = 0;
  // Kept while the window does not exist.
  Integer FSavedItemIndex = -1;
  Integer FSavedTopIndex = 0;
  std::vector<bool> FSavedSelection;
};

class TListBox : public TCustomListBox {
 public:
  explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};

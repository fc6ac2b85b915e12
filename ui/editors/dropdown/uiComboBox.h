/*
 * Declares an editor whose popup holds a list box, together with its properties, view data, view
 * info, list, lookup data and popup window classes. The properties choose the companion classes
 * through overridden getters, and the lookup data chooses the list box class. Few settings are
 * stored here: the items, sorting, popup width, auto size and sizeable accessors forward to the
 * base properties. Opening and closing run in the base editor, which calls the popup overrides
 * declared below.
 */
#pragma once
// The combo box: a drop-down editor whose popup lists its lookup items. The
// editor keeps the focus and drives the list; items may be owner-drawn and
// of their own heights, and a list resized by the user snaps to whole rows.
#include <functional>

#include "StdCtrls.h"
#include "uiDropDownEdit.h"
#include "uiTextEditLookupData.h"

class TuiCustomComboBox;

enum TuiEditDropDownListStyle { lsEditFixedList, lsEditList, lsFixedList };

using TuiEditDrawItemEvent = std::function<void(TuiCustomComboBox* AControl, TuiCanvas* ACanvas, Integer AIndex,
                                                const TRect& ARect, TOwnerDrawState AState)>;

class TuiCustomComboBoxProperties : public TuiCustomDropDownEditProperties {
  RTL_CLASS(TuiCustomComboBoxProperties, TuiCustomDropDownEditProperties)

 public:
  explicit TuiCustomComboBoxProperties(TPersistent* AOwner);
  void Assign(TPersistent* Source) override;
  TuiCustomEditViewDataClass GetViewDataClass() override;
  TuiContainerViewInfoClass GetPaintInfoClass() override;
  // The row count doubles as the lookup default, so it is 8 until SetDropDownRows changes it.
  Integer GetDefaultLookupRows() override { return FDropDownRows; }
  TuiTextEditingStyle GetEditingStyle() override;
  TuiTextEditLookupDataClass GetLookupDataClass() override;
  // The base MouseDown asks this before it opens the popup for a click on the text; with the other
  // two styles such a click does not open it.
  bool ClickOpensPopup() override { return FDropDownListStyle == lsFixedList; }
  TuiEditPopupWindowClass GetPopupWindowClass() override;

  TuiEditDropDownListStyle GetDropDownListStyle() const { return FDropDownListStyle; }
  // Also changes what ClickOpensPopup answers.
  void SetDropDownListStyle(TuiEditDropDownListStyle Value) { SetField(FDropDownListStyle, Value); }
  Integer GetDropDownRows() const { return FDropDownRows; }
  // 0 or less is ignored.
  void SetDropDownRows(Integer Value);
  Integer GetItemHeight() const { return FItemHeight; }
  void SetItemHeight(Integer Value) { SetField(FItemHeight, Value); }
  bool GetRevertable() const { return FRevertable; }
  // Stored plainly, without the SetField call that the style and item height setters make.
  void SetRevertable(bool Value) { FRevertable = Value; }
  TStringList* GetItems() const { return GetLookupItems(); }
  void SetItems(TStrings* Value) { SetLookupItems(Value); }
  bool GetSorted() const { return GetLookupItemsSorted(); }
  void SetSorted(bool Value) { SetLookupItemsSorted(Value); }
  bool GetDropDownAutoWidth() const { return GetPopupAutoSize(); }
  void SetDropDownAutoWidth(bool Value) { SetPopupAutoSize(Value); }
  bool GetDropDownSizeable() const { return GetPopupSizeable(); }
  void SetDropDownSizeable(bool Value) { SetPopupSizeable(Value); }
  Integer GetDropDownWidth() const { return GetPopupWidth(); }
  // The base setter turns a negative width into 0, keeps 0, and raises a positive width to the
  // popup minimum: with a minimum of 100, 40 is stored as 100.
  void SetDropDownWidth(Integer Value) { SetPopupWidth(Value); }

  // Empty until assigned, so it has to be tested before it is called.
  TuiEditDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

 private:
  TuiEditDropDownListStyle FDropDownListStyle = lsEditList;
  Integer FDropDownRows = 8;
  Integer FItemHeight = 0;
  bool FRevertable = false;
};

// Adds no behaviour of its own; it is the class that TuiComboBox passes to its base constructor.
class TuiComboBoxProperties : public TuiCustomComboBoxProperties {
  RTL_CLASS(TuiComboBoxProperties, TuiCustomComboBoxProperties)

 public:
  using TuiCustomComboBoxProperties::TuiCustomComboBoxProperties;
};

class TuiCustomComboBoxViewData : public TuiCustomDropDownEditViewData {
  RTL_CLASS(TuiCustomComboBoxViewData, TuiCustomDropDownEditViewData)

 public:
  using TuiCustomDropDownEditViewData::TuiCustomDropDownEditViewData;
  void CalculateLayout(TuiCanvas* Canvas, const TRect& ABounds, const TPoint& P, Integer Button, TShiftState Shift,
                       TuiCustomEditViewInfo* ViewInfo, bool IsMouseEvent) override;
  void CalculateEditContent(TuiCanvas* Canvas, const TVariant& Value, TuiCustomEditViewInfo* ViewInfo) override;
};

class TuiCustomComboBoxViewInfo : public TuiCustomTextEditViewInfo {
 public:
  TuiCustomComboBoxViewInfo();
  // -1: none.
  Integer DrawnItemIndex = -1;

 private:
  void DrawFixedListItem(TuiCanvas* ACanvas, TRect& R);
};

class TuiCustomComboBoxListBox : public TuiCustomEditListBox {
 public:
  explicit TuiCustomComboBoxListBox(TComponent* AOwner);
  TuiCustomComboBox* ComboBox() const;

  bool DrawItemCustom(Integer Index, const TRect& Rect, TOwnerDrawState State) override;
  Integer GetListHeight(Integer RowCount) override;
  void ListInitialized() override { RecreateList(); }
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  // Goes through the virtual GetItemHeight, so the override in TuiComboBoxListBox also decides the
  // height reported here.
  void MeasureItem(Integer Index, Integer& Height) override { Height = GetItemHeight(Index); }
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
};

class TuiComboBoxListBox : public TuiCustomComboBoxListBox {
 public:
  using TuiCustomComboBoxListBox::TuiCustomComboBoxListBox;
  Integer GetItemHeight(Integer Index) override;
  void ListInitialized() override;

 protected:
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Resize() override;
};

class TuiComboBoxLookupData : public TuiCustomTextEditLookupData {
  RTL_CLASS(TuiComboBoxLookupData, TuiCustomTextEditLookupData)

 public:
  using TuiCustomTextEditLookupData::TuiCustomTextEditLookupData;
  TuiEditListBoxClass GetListBoxClass() override;
  void PrepareListBox(TWinControl* Parent) override;
  void GetListPreferredSize(Integer MaxHeight, Integer MaxWidth, TSize& Size) override;
  bool CanResizeList(TSize& Size, Integer MaxHeight, Integer MaxWidth) override;

 private:
  TuiCustomComboBoxProperties* ComboProperties();
};

class TuiComboBoxPopupWindow : public TuiCustomEditPopupWindow {
 public:
  using TuiCustomEditPopupWindow::TuiCustomEditPopupWindow;
  void AdjustClientSize() override;
};

class TuiCustomComboBox : public TuiCustomDropDownEdit {
 public:
  // A derived editor has to pass its own properties class, as TuiComboBox does. GetPropertiesClass
  // is static, so a base constructor that calls it gets the base's answer and not the derived one.
  explicit TuiCustomComboBox(TComponent* AOwner, bool AInPlace = false,
                             TuiCustomEditPropertiesClass APropertiesClass = nullptr);
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiCustomComboBoxProperties::StaticClass(); }
  // The cast is unchecked: the effective properties must be of this class or derived from it.
  TuiCustomComboBoxProperties* ActiveProperties() {
    return static_cast<TuiCustomComboBoxProperties*>(EffectiveProperties());
  }
  // Reads the editor's own properties object; code that acts on the settings in force uses
  // ActiveProperties.
  TuiCustomComboBoxProperties* Properties() const {
    return static_cast<TuiCustomComboBoxProperties*>(GetOwnProperties());
  }

  bool HasItemDrawing();
  bool HasItemMeasuring();
  void DrawLookupItem(TuiCanvas* ACanvas, Integer Index, TOwnerDrawState State, const TRect& R);
  void MeasureLookupItem(Integer Index, Integer& Height);
  bool NeedsLookupSync();
  Integer GetItemIndex() { return GetLookupItemIndex(); }
  void SetItemIndex(Integer Value) { SetLookupItemIndex(Value); }

  // The base OpenPopup asks this after InitPopup, so items added by an OnInitPopup handler already
  // count. When it returns false, the popup is finalized and not shown.
  bool CanDropDown() override;
  void GetPopupContentSize(TSize& Size) override;
  void ApplyPopupSettings() override;
  // Runs before a popup is shown and again when the properties change while it is open, so it must
  // bear being repeated.
  void PreparePopup() override;
  void HandleValueChanged() override;
  void AttachEditData(TuiCustomEditData*& Data) override;
  bool IsPlainEditable() override;
  void DblClick() override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;

 protected:
  // Reached from the popup window's after-show callback. The show is posted, so code that follows
  // a DropDown(true) call cannot assume this has run.
  void PopupShown() override;
  void WndProc(TMessage& Message) override;
};

class TuiComboBox : public TuiCustomComboBox {
 public:
  explicit TuiComboBox(TComponent* AOwner, bool AInPlace = false)
      : TuiCustomComboBox(AOwner, AInPlace, TuiComboBoxProperties::StaticClass()) {}
  static TuiCustomEditPropertiesClass GetPropertiesClass() { return TuiComboBoxProperties::StaticClass(); }
  TuiComboBoxProperties* Properties() const { return static_cast<TuiComboBoxProperties*>(GetOwnProperties()); }
  bool CanEditLeafValue() { return IsPlainEditable(); }
};

// Registers the combo box and popup edit properties; nests.
void InitializeDropDownEditUnit();
void FinalizeDropDownEditUnit();

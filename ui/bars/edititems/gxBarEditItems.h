#pragma once
// The window items that edit a text in place: the edit item and the combo
// items. The edit and combo controls do the editing and call back here; a
// combo drops down a window of the program's or its own list box, placed
// beside the control on the screen. The controls are seen only through the
// small interfaces below.
#include <windows.h>

#include <functional>
#include <memory>

#include "gxBarButtons.h"
#include "StdCtrls.h"
#include "platform/rtl/StringList.h"

class TgxBarDropDownListBox;
class TgxBarItemControl;
struct IgxBarPainter;
class TgxBarWinControl;
class TuiCanvas;
class TuiStyle;

// What the items ask of the controls that edit their links; the controls
// implement these, so that the items need not know them.
class IgxBarEditAreaControl {
 public:
  // The text area, in the control's bar.
  virtual void GetEditRect(TRect& R) = 0;

 protected:
  ~IgxBarEditAreaControl() = default;
};

// A combo control that keeps the index of its link's entry.
class IgxBarComboListControl {
 public:
  virtual Integer GetLocalItemIndex() const = 0;
  // Loads the entry's text too.
  virtual void SetLocalItemIndex(Integer Index) = 0;
  virtual void StoreLocalItemIndex(Integer Index) = 0;

 protected:
  ~IgxBarComboListControl() = default;
};

class TgxCustomBarEdit : public TgxBarWindowItem {
  RTL_CLASS(TgxCustomBarEdit, TgxBarWindowItem)

 public:
  explicit TgxCustomBarEdit(TComponent* AOwner);

  Integer GetStyleCount() const override { return 2; }
  // Disabled, or on a toolbar without its caption.
  bool GetEffectiveEnabled(TgxBarItemLink* Link) const override;
  // Values <= 0 and unchanged ones are ignored.
  void SetWidth(Integer Value) override;
  bool HasEditWidth() const override { return true; }

  // Bitmap, colour, font and text colour of the text area's style.
  void GetEditStyleValues(TBitmap*& Bitmap, TColor& Color, TFont*& Font, TColor& TextColor) const;
  TuiStyle* GetStyleEdit() const;
  void SetStyleEdit(TuiStyle* Value);


 protected:
  TgxCustomBarEdit(TComponent* AOwner, Integer AStyleCount);
};

class TgxBarEdit : public TgxCustomBarEdit {
  RTL_CLASS(TgxBarEdit, TgxCustomBarEdit)

 public:
  using TgxCustomBarEdit::TgxCustomBarEdit;

  // The item's value in R on Canvas for the control.
  virtual void DrawInterior(TgxBarWinControl* Control, TuiCanvas* Canvas, TgxBarItemLink* Link, const TRect& R);

  Integer GetMaxLength() const { return FMaxLength; }
  // 0 (no limit) for values <= 0.
  void SetMaxLength(Integer Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }

  // The link whose control edits right now: its text leads the item's.
  TgxBarItemLink* ActiveWinLink() const;

 private:
  Integer FMaxLength = 0;
  bool FReadOnly = false;
};

using TgxBarCheckKeyForDropDownWindowEvent =
    std::function<void(TObject* Sender, LPARAM Key, TShiftState Shift, bool& Accept)>;
using TgxBarGetDropDownWindowEvent = std::function<void(TObject* Sender, HWND& Window)>;
using TgxBarDrawItemEvent =
    std::function<void(TObject* Sender, Integer Index, const TRect& R, TOwnerDrawState State)>;
using TgxBarMeasureItemEvent = std::function<void(TObject* Sender, Integer Index, Integer& Height)>;

class TCustomgxBarCombo : public TgxBarEdit {
  RTL_CLASS(TCustomgxBarCombo, TgxBarEdit)

 public:
  using TgxBarEdit::TgxBarEdit;

  // Whether a key typed while the window is dropped down goes to it.
  virtual bool CheckKeyForDropDownWindow(LPARAM Key, TShiftState Shift);
  virtual HWND GetDropDownWindow();
  virtual void InitDropDownWindow() {}
  virtual void DropDownShown() {}
  // Hides the window, then OnCloseUp.
  virtual void CloseUp();
  // Shows the window next to the active link's control, at the screen point.
  virtual void DropDown(Integer X, Integer Y);

  bool GetShowEditor() const { return !GetEditorHidden(); }
  void SetShowEditor(bool Value);
  // The active link's control is a combo control that is dropped down.
  bool IsDroppedDown() const;
  // The control's edit font and the painter's edit colours for a list.
  void SetupListBox(TCustomListBox* ListBox);

  TgxBarCheckKeyForDropDownWindowEvent OnCheckKeyForDropDownWindow;
  TNotifyEvent OnCloseUp;
  TNotifyEvent OnDropDown;
  TgxBarGetDropDownWindowEvent OnGetDropDownWindow;

 protected:
  // The control that edits the item now (the active link's), or nullptr.
  TgxBarWinControl* ActiveControl() const;
};

class TgxBarCustomCombo : public TCustomgxBarCombo {
  RTL_CLASS(TgxBarCustomCombo, TCustomgxBarCombo)

 public:
  explicit TgxBarCustomCombo(TComponent* AOwner);
  ~TgxBarCustomCombo() override;

  // ---- new virtual operations
  virtual void DrawItem(IgxBarPainter* Painter, Integer Index, TOwnerDrawState State, const TRect& R);
  virtual TuiCanvas* GetCanvas();
  virtual Integer GetDropDownWidth();
  virtual void MeasureItem(Integer Index, Integer& Height);
  virtual void GetItemWidth(Integer Index, Integer& Width);

  // ---- overrides
  // Only Page Up, Page Down, Up and Down without shift keys reach the list.
  bool CheckKeyForDropDownWindow(LPARAM Key, TShiftState Shift) override;
  HWND GetDropDownWindow() override;
  void InitDropDownWindow() override;
  void DropDownShown() override;
  void CloseUp() override;
  void DropDown(Integer X, Integer Y) override;
  void CurChange() override;
  void SetText(const String& Value) override;
  void DrawInterior(TgxBarWinControl* Control, TuiCanvas* Canvas, TgxBarItemLink* Link, const TRect& R) override;

  // Case-insensitive prefix search: the entry sharing the longest prefix
  // with Text, the first full match at once; -1 for an empty text or when
  // no entry shares even the first character.
  Integer FindEntry(const String& Text) const;
  // The edit's text and index of the active combo control brought in step.
  void SyncListWithText();

  Integer GetDropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(Integer Value) { FDropDownCount = Value; }
  Integer GetDropDownWidthValue() const { return FDropDownWidth; }
  void SetDropDownWidth(Integer Value) { FDropDownWidth = Value; }
  Integer GetItemHeight() const { return FItemHeight; }
  void SetItemHeight(Integer Value) { FItemHeight = Value; }
  Integer GetItemIndex() const { return FItemIndex; }
  // Out of range becomes -1; OnChange fires even when the text stays.
  void SetItemIndex(Integer Value);
  TStringList* GetItems() const { return FItems.get(); }
  void SetItems(TStrings* Value) { FItems->Assign(Value); }
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  TgxBarDropDownListBox* GetListBox() const { return FListBox; }

  TgxBarDrawItemEvent OnDrawItem;
  TgxBarMeasureItemEvent OnMeasureItem;

 private:
  void ItemsChanged(TObject* Sender);

  Integer FDropDownCount = 8;
  Integer FDropDownWidth = 0;
  TgxBarDropDownListBox* FListBox = nullptr;
  Integer FItemHeight = 0;
  Integer FItemIndex = -1;
  std::unique_ptr<TStringList> FItems;
  bool FSorted = false;
  TuiCanvas* FDrawCanvas = nullptr;
  std::unique_ptr<TuiCanvas> FListCanvas;
};

class TgxBarCombo : public TgxBarCustomCombo {
  RTL_CLASS(TgxBarCombo, TgxBarCustomCombo)

 public:
  using TgxBarCustomCombo::TgxBarCustomCombo;
};

// Where a drop-down window of Size goes for a control whose item rectangle
// is ItemSize, asked for at P, within WorkArea: beside a menu or vertical
// bar (Beside), else below the control.
TPoint PlaceDropDownWindow(TPoint P, const TSize& ItemSize, const TSize& Size, const TRect& WorkArea, bool Beside);

// The list a combo of a string list drops down: a top-level tool window
// that draws as focused while the focus stays in the edit.
class TgxBarDropDownListBox : public TCustomListBox {
 public:
  TgxBarDropDownListBox(TComponent* AOwner, TgxBarCustomCombo* ACombo);

  TgxBarCustomCombo* GetCombo() const { return FCombo; }
  bool IsPressPending() const { return FPressPending; }
  void SetPressPending(bool Value) { FPressPending = Value; }
  // The combo's control, when it keeps a list index of its own.
  TgxBarItemControl* ComboControl() const;

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Click() override;
  void KeyDown(Word& Key, TShiftState Shift) override;

 private:
  void NCCalcSize(TMessage& Message);
  void NCPaint();
  void MouseMoveMessage(TMessage& Message);
  void LButtonUpMessage(TMessage& Message);

  TgxBarCustomCombo* FCombo;
  bool FPressPending = false;
};

#pragma once
// The item controls of edit and combo items. An edit control draws its caption and edit box itself and
// shows the live EDIT window only while it has the focus; its width can be
// sized while customizing. A combo control adds the drop-down button and
// drops the item's window down; the combo of a string list browses its
// entries in the edit without changing ItemIndex until the choice is
// confirmed.
#include <windows.h>

#include <memory>

#include "gxBarEditItems.h"
#include "gxBarWinControl.h"
#include "GraphicsObjects.h"
#include "StdCtrls.h"


// Parts of edit-like controls: the edit box, the glyph area, the caption
// area, and the combo's drop-down button.
inline constexpr Integer gxEditPartBox = 0;
inline constexpr Integer gxEditPartGlyph = 1;
inline constexpr Integer gxEditPartCaption = 2;
inline constexpr Integer gxEditPartButton = 3;
// The edges of an edit that size it while customizing.
inline constexpr Integer gxEditSizingEdge = 7;

class TgxBarCustomEditControl : public TgxBarWinControl, public IgxBarEditAreaControl {
  RTL_CLASS(TgxBarCustomEditControl, TgxBarWinControl)

 public:
  ~TgxBarCustomEditControl() override;

  // ---- new virtual operations
  virtual void AdjustEditRect(TRect& R) {}
  virtual void DrawEditFrame();
  virtual void DrawEditContent() = 0;
  void GetEditRect(TRect& R) override;
  virtual Integer GetMinEditWidth() = 0;
  // In a menu always, elsewhere the item's ShowCaption.
  virtual bool ShowsCaption();
  virtual void RefreshEditDrawParams() = 0;
  HWND GetEditWindow() override;
  HBRUSH GetEditBackgroundBrush() override;
  void CalcEditWindowColors(TColor& Text, TColor& Back) override;

  TgxBarEdit* EditItem() const;
  // The caption part's width (0 without the caption).
  Integer EditCaptionWidth();
  // The width the sizing frame shows while customizing.
  Integer GetSizingWidth() const { return FSizingWidth; }
  bool IsSizingRightBorder() const { return FSizingRightBorder; }
  // The screen rectangles the sizing frame inverts for Width.
  static void DrawSizingFrame(const TRect& ScreenRect, Integer Width, bool FromRight);

  // ---- overrides
  TgxBarViewStructure GetDefaultViewStructure() override;
  TgxBarItemViewLevels GetPossibleViewLevels() override;
  Integer GetPartCount() override { return 3; }
  Integer GetGlyphAreaWidth() override;
  Integer GetEditAreaWidth() override;
  Integer CalcHorizontalExtent() override;
  Integer CalcVerticalExtent() override { return CalcHeight(); }
  Integer CalcHeight() override;
  Integer GetCalculatedWidth() override;
  Integer GetMinimumSize() override;
  void CalcParts() override;
  void Draw(const TRect& R, Integer Orientation) override;
  bool IsDrawnSelected() override;
  void PrepareInnerWindow() override;
  bool IsSizingPoint(const TPoint& P) override;
  void StartSizing(const TPoint& P) override;
  void DoSizing(const TPoint& P) override;
  void EndSizing(bool Accept) override;

 protected:
  TRect PartRect(Integer Index);
  // The edit box's left offset from the control's left.
  Integer EditLeftOffset();
  TRect ControlScreenBounds();
  // The font of the item's text-area style, nullptr when it sets none.
  TFont* EditStyleFont();
  // The painter's text and background colours for the edit box.
  void CalcEditColors(TColor& Text, TColor& Back);

 private:
  std::unique_ptr<TBrush> FBackgroundBrush;
  Integer FSizingWidth = 0;
  bool FSizingRightBorder = false;
};

class TgxBarEditControl : public TgxBarCustomEditControl {
  RTL_CLASS(TgxBarEditControl, TgxBarCustomEditControl)

 public:
  ~TgxBarEditControl() override;

  // ---- new virtual operations
  virtual void CreateInnerWindow();
  virtual void DestroyInnerWindow(bool Destroy);
  virtual DWORD GetInnerWindowStyle() { return WS_CHILD | ES_AUTOHSCROLL | ES_MULTILINE; }
  // False only while focused and enabled: the live window shows the text.
  virtual bool DrawsText();

  // ---- overrides
  HWND GetInnerWindow() override { return FInnerWindow; }
  Integer GetMinEditWidth() override { return 20; }
  void RefreshEditDrawParams() override { CalcDrawParams(true); }
  void DrawEditContent() override;
  TRect GetContentMargins() override;
  void DoDropDown(bool ByMouse, bool Flag) override;
  void FinishEditing(bool Accept) override;
  void SetFocused(bool Value) override;
  void SetInnerText(const String& Text) override;
  void PrepareInnerWindow() override;
  void InnerWindowMoved() override;
  void InnerWndProc(TMessage& Message) override;

 protected:
  void Attach(TgxBarItemLink* ALink) override;
  // A toolbar that is being moved holds no inner windows.
  bool IsParentMoving();

 private:
  HWND FInnerWindow = nullptr;
};

class TCustomgxBarComboControl : public TgxBarEditControl {
  RTL_CLASS(TCustomgxBarComboControl, TgxBarEditControl)

 public:
  ~TCustomgxBarComboControl() override;

  // ---- new virtual operations
  virtual void GetDropDownPosition(TPoint& P);
  virtual void SetDroppedDown(bool Value);

  TCustomgxBarCombo* ComboItem() const;
  bool GetDroppedDown() const { return FDroppedDown; }

  // ---- overrides
  bool IsDroppedDown() override { return FDroppedDown; }
  void CalcDrawParams(bool Full) override;
  Integer GetPartCount() override { return 4; }
  void CalcParts() override;
  void AdjustEditRect(TRect& R) override;
  void DrawEditContent() override;
  bool DrawsText() override;
  bool OwnsWindow(HWND Wnd) override;
  void EnabledChanged() override;
  void Deactivate(bool Immediate) override;
  bool HandlesKeyDownFirst(Word Key, TShiftState Shift) override;
  bool HandlesKeyUpFirst(Word Key, TShiftState Shift) override;
  void HandleSpecialKeyDown(Word& Key, TShiftState Shift) override;
  void HandleSpecialKeyUp(Word& Key, TShiftState Shift) override;
  void InnerWndProc(TMessage& Message) override;

 private:
  bool FDroppedDownAtPress = false;
  bool FDroppedDown = false;
};

class TgxBarComboControl : public TCustomgxBarComboControl, public IgxBarComboListControl {
  RTL_CLASS(TgxBarComboControl, TCustomgxBarComboControl)

 public:
  TgxBarCustomCombo* ListComboItem() const;
  Integer GetLocalItemIndex() const override { return FLocalItemIndex; }
  void SetLocalItemIndex(Integer Index) override;
  void StoreLocalItemIndex(Integer Index) override { FLocalItemIndex = Index; }

  void LoadText() override;
  void SetFocused(bool Value) override;
  void InnerWndProc(TMessage& Message) override;

 private:
  Integer FLocalItemIndex = -1;
};

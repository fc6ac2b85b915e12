#pragma once
// What the customization form stands on: the painters that draw its command
// list and bar list in the manager's look, the flat "... modify" button of
// design mode, and the object that plays the manager's designer while the
// form is open at run time.
#include <windows.h>

#include <functional>
#include <vector>

#include "gxBarManager.h"
#include "Canvas.h"
#include "Controls.h"
#include "uiClasses.h"

class TgxBarItem;
class TgxBarPopupMenu;

// Stateless; one instance per look, reached through GetCustomizationFormPainter.
class TgxBarCustomizationFormPainter {
 public:
  virtual ~TgxBarCustomizationFormPainter() = default;

  virtual void DrawEditCaption(HDC DC, TRect& R, const String& Caption, bool Selected, TgxBarItem* Item) const;
  virtual void DrawEditFrame(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const;
  virtual void DrawEditContent(HDC DC, TRect R, bool DropDown, bool Selected, TgxBarItem* Item) const;
  // Answers the width it filled.
  virtual Integer DrawCaptionBox(HDC DC, const TRect& R, const String& Caption, bool Selected,
                                 TgxBarItem* Item) const;
  virtual void DrawEditInterior(HDC DC, const TRect& R, TgxBarItem* Item) const;
  virtual void CalcButtonRects(const TRect& R, TgxBarItem* Item, TRect& Strip, TRect& Text, TRect& Arrow) const;
  virtual void DrawDropDownPart(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const;
  virtual void DrawButtonBackground(HDC DC, const TRect& R, const TRect& Strip, const TRect& Arrow, bool Selected,
                                    TgxBarItem* Item) const;
  virtual void DrawGlyph(HDC DC, const TRect& Strip, bool Selected, TgxBarItem* Item) const;
  virtual void DrawArrow(HDC DC, Integer X, Integer Y, bool Selected, TColor FontColor) const;
  virtual void DrawButtonEntry(TCanvas* ACanvas, const TRect& R, bool Selected, const String& Caption,
                               TgxBarItem* Item) const;
  virtual void DrawCheckBox(HDC DC, const TRect& R, bool Checked, bool Enabled) const;
  virtual void DrawDropDownButton(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const;
  virtual void DrawEditEntry(TCanvas* ACanvas, const TRect& R, bool DropDown, bool Selected, TgxBarItem* Item) const;
  virtual void DrawFocusFrame(TCanvas* ACanvas, const TRect& R, TgxBarItem* Item) const;
  virtual TColor GetBackgroundColor(bool Selected, TgxBarItem* Item) const;
  virtual TColor GetTextColor(bool Selected) const;
  virtual TColor GetFaceColor() const { return clBtnFace; }
  virtual TColor GetSideStripColor(bool Flag, TgxBarItem* Item) const { return GetBackgroundColor(Flag, Item); }
  virtual Integer GetEntryHeight() const { return 22; }
  virtual Integer GetDropDownButtonWidth() const { return 12; }

  // The name the look goes by (tests and the report of the form).
  virtual const char* ClassName() const { return "TgxBarCustomizationFormStandardPainter"; }
};

class TgxBarCustomizationFormStandardPainter : public TgxBarCustomizationFormPainter {};

class TgxBarCustomizationFormFlatPainter : public TgxBarCustomizationFormPainter {
 public:
  TColor GetBackgroundColor(bool Selected, TgxBarItem* Item) const override;
  TColor GetTextColor(bool Selected) const override;
  TColor GetSideStripColor(bool Flag, TgxBarItem* Item) const override;
  void DrawFocusFrame(TCanvas*, const TRect&, TgxBarItem*) const override {}
  void DrawButtonEntry(TCanvas* ACanvas, const TRect& R, bool Selected, const String& Caption,
                       TgxBarItem* Item) const override;
  void DrawDropDownPart(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const override;
  void DrawGlyph(HDC DC, const TRect& Strip, bool Selected, TgxBarItem* Item) const override;
  Integer DrawCaptionBox(HDC DC, const TRect& R, const String& Caption, bool Selected,
                         TgxBarItem* Item) const override;
  void DrawEditFrame(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const override;
  void DrawDropDownButton(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const override;
  const char* ClassName() const override { return "TgxBarCustomizationFormFlatPainter"; }

 protected:
  // The frame of a selected part, else of a plain one.
  virtual void FramePart(HDC DC, const TRect& R, bool Selected) const;
};

class TgxBarCustomizationFormOffice11Painter : public TgxBarCustomizationFormFlatPainter {
 public:
  TColor GetBackgroundColor(bool Selected, TgxBarItem* Item) const override;
  TColor GetTextColor(bool Selected) const override;
  TColor GetFaceColor() const override;
  void DrawButtonEntry(TCanvas* ACanvas, const TRect& R, bool Selected, const String& Caption,
                       TgxBarItem* Item) const override;
  void DrawGlyph(HDC DC, const TRect& Strip, bool Selected, TgxBarItem* Item) const override;
  void DrawButtonBackground(HDC DC, const TRect& R, const TRect& Strip, const TRect& Arrow, bool Selected,
                            TgxBarItem* Item) const override;
  Integer DrawCaptionBox(HDC DC, const TRect& R, const String& Caption, bool Selected,
                         TgxBarItem* Item) const override;
  void DrawDropDownButton(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const override;
  const char* ClassName() const override { return "TgxBarCustomizationFormOffice11Painter"; }

 protected:
  void FramePart(HDC DC, const TRect& R, bool Selected) const override;
};

class TgxBarCustomizationFormXPPainter : public TgxBarCustomizationFormPainter {
 public:
  Integer GetDropDownButtonWidth() const override { return 13; }
  void DrawFocusFrame(TCanvas* ACanvas, const TRect& R, TgxBarItem* Item) const override;
  void DrawEditFrame(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const override;
  // The themed parts: a hot tool button under the drop-down part and behind
  // a selected button's glyph, the edit border and the combo button.
  void DrawDropDownPart(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const override;
  void DrawGlyph(HDC DC, const TRect& Strip, bool Selected, TgxBarItem* Item) const override;
  void DrawEditInterior(HDC DC, const TRect& R, TgxBarItem* Item) const override;
  void DrawDropDownButton(HDC DC, const TRect& R, bool Selected, TgxBarItem* Item) const override;
  const char* ClassName() const override { return "TgxBarCustomizationFormXPPainter"; }
};

// The look of a manager's painter class: flat, Office 11, XP, else standard.
const TgxBarCustomizationFormPainter* GetCustomizationFormPainter(TgxBarManager* AManager);

// An item's command-list row: edits and combos as edit entries, everything
// else as a button entry with its caption stripped of accelerators.
void DrawCommandListEntry(const TgxBarCustomizationFormPainter* Painter, TCanvas* ACanvas, const TRect& R,
                          bool Selected, TgxBarItem* Item);

// True for the items whose command-list row is an edit entry (edits, and
// combos with a drop-down button).
bool IsEditEntryItem(TgxBarItem* Item, bool& DropDown);

// ---------------------------------------------------------------- run-time selection

// The manager's designer outside design mode while the form is open: at most
// one bar and one item selected at a time, plus links.
class TgxBarRunTimeSelectionController : public IgxBarDesigner {
 public:
  TgxBarRunTimeSelectionController();
  ~TgxBarRunTimeSelectionController() override;

  String UniqueName(const String&) override { return String(); }
  bool AllowsDeletion(TObject*) override { return true; }
  void GetSelectedObjects(std::vector<TObject*>& List) override;
  Integer GetSelectionState(TObject* Object) override { return IsObjectSelected(Object) ? 1 : 0; }
  bool IsObjectSelected(TObject* Object) override;
  void SelectObject(TObject* Object, Integer Operation) override;
  void ReplaceSelection(const std::vector<TObject*>& List) override;
  void OpenEventHandler(TgxBarItem*) override {}
  String MakeUniqueName(const String&) override { return String(); }
  bool IsLinkSelected(TObject* Link) override { return IsObjectSelected(Link); }
  void ItemChanged(TgxBarItem* Item) override {
    if (OnItemChanged) OnItemChanged(Item);
  }

  void AddToSelection(TObject* Object);
  const std::vector<TObject*>& GetSelection() const { return FSelection; }
  // The selection list changed as a whole.
  std::function<void(TgxBarRunTimeSelectionController* Sender)> OnSelectionChanged;
  std::function<void(TgxBarItem* Item)> OnItemChanged;

 private:
  void Removed(TObject* Object);
  void Changed();
  void Watch(TObject* Object);
  std::vector<TObject*> FSelection;
  // Watches the selected components: a freed one leaves the selection.
  TuiComponentList FWatched;
  Integer FUpdateCount = 0;
  bool FChangedPending = false;
};

// ---------------------------------------------------------------- "... modify" button

class TCheckableButton : public TGraphicControl {
 public:
  explicit TCheckableButton(TComponent* AOwner);
  ~TCheckableButton() override;

  bool GetDown() const { return FDown; }
  void SetDown(bool Value);
  TgxBarPopupMenu* GetDropDownMenu() const { return FDropDownMenu; }
  void SetDropDownMenu(TgxBarPopupMenu* Value);
  void DropDownMenuCloseUp();
  // Left edge 5 pixels right of AControl; right edge, top and height kept.
  void AlignAfter(TControl* AControl);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void CMMouseEnter(TMessage& Message) override;
  void CMMouseLeave(TMessage& Message) override;

 private:
  bool FDown = false;
  bool FClosedByClickOnButton = false;
  TgxBarPopupMenu* FDropDownMenu = nullptr;
};

#pragma once
// An edit that follows an edit mask ("mask;save literals;blank"): the text
// always holds every position of the mask, literals stay fixed, blanks mark
// the positions still to fill, typing overwrites, and typing a literal moves
// the caret past that literal (to the next group of an address). Without a
// mask it is a plain edit.
#include <vector>

#include "Edit.h"

class TCustomMaskEdit : public TCustomEdit {
 public:
  explicit TCustomMaskEdit(TComponent* AOwner);

  const String& GetEditMask() const { return FEditMask; }
  void SetEditMask(const String& Value);
  bool IsMasked() const { return !FPositions.empty(); }
  // What the control shows: literals and blanks included.
  String GetEditText();
  void SetEditText(const String& Value);
  // The text with the positions the user left blank as spaces; without
  // saved literals only the mask's input positions.
  String GetMaskedText();
  // The positions of the mask that take input, and their count.
  Integer GetMaxMaskLength() const { return static_cast<Integer>(FPositions.size()); }

 protected:
  String GetTextValue() override;
  void SetTextValue(const String& Value) override;
  void KeyPress(char& Key) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void WndProc(TMessage& Message) override;
  // Asked before the user changes the text; false keeps it as it is.
  virtual bool EditCanModify() { return true; }

 private:
  struct TMaskPos {
    char Mask = 0;     // the mask character; 0 for a literal
    char Literal = 0;  // the literal shown at this position
    char Case = 0;     // '>' upper, '<' lower, 0 as typed
  };
  bool IsInput(Integer Pos) const { return Pos >= 0 && Pos < Count() && FPositions[Pos].Mask != 0; }
  Integer Count() const { return static_cast<Integer>(FPositions.size()); }
  Integer NextInput(Integer Pos) const;
  Integer PriorInput(Integer Pos) const;
  bool Accepts(char Mask, char& Key) const;
  String BlankText() const;
  // Places Key at the caret the way typing does; false when refused.
  bool PlaceChar(String& Text, Integer& Caret, char Key) const;
  void ApplyText(const String& Text, Integer Caret);
  void BlankRange(String& Text, Integer From, Integer To) const;

  String FEditMask;
  std::vector<TMaskPos> FPositions;
  bool FSaveLiterals = true;
  char FBlank = '_';
};

class TMaskEdit : public TCustomMaskEdit {
 public:
  using TCustomMaskEdit::TCustomMaskEdit;
};

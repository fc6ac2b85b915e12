/*
 * Turns a mask string into a list of positions, each an input or a literal, and keeps the edit's
 * text in step with it. Reading and setting the text, key presses and Delete work on a copy as
 * long as that list, in which unfilled inputs hold FBlank. Typing and text of another shape share
 * PlaceChar, and user changes end in ApplyText. With no positions the calls fall through to the
 * plain edit.
 */
#include "MaskEdit.h"

#include <cctype>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/MaskText.h"

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

void TCustomMaskEdit::SetEditMask(const String& Value) {
  if (FEditMask == Value) return;
  // Read under the old mask, before the positions go, so that the text can be fitted into the new
  // one at the end.
  const String old = IsMasked() ? GetMaskedText() : GetText();
  FEditMask = Value;
  FPositions.clear();
  FSaveLiterals = true;
  FBlank = MaskGetMaskBlank(Value);
  String mask = Value;
  // The sections are cut off from the right: "000-00;0;_" loses "_" first, then "0" becomes the
  // save flag, and "000-00" is left. With "000-00;0" the first cut already gives the flag.
  if (size_t last = mask.rfind(';'); last != String::npos) {
    mask.resize(last);
    if (size_t save = mask.rfind(';'); save != String::npos) {
      FSaveLiterals = mask.substr(save + 1) != "0";
      mask.resize(save);
    } else {
      // Only one section after the mask: it is the save flag.
      FSaveLiterals = Value.substr(last + 1) != "0";
    }
  }
  char caseMode = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    TMaskPos pos;
    pos.Case = caseMode;
    switch (c) {
      case '!': continue;
      case '>':
        // The pair "><" ends case conversion; a lone '>' or '<' holds for the positions after it.
        // These marks and '!' take no position of their own.
        if (i + 1 < mask.size() && mask[i + 1] == '<') {
          caseMode = 0;
          ++i;
        } else {
          caseMode = '>';
        }
        continue;
      case '<': caseMode = '<'; continue;
      case '\\':
        if (++i < mask.size()) pos.Literal = mask[i];
        break;
      case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#':
        pos.Mask = c;
        break;
      case ':': pos.Literal = FormatSettings().TimeSeparator; break;
      case '/': pos.Literal = FormatSettings().DateSeparator; break;
      default: pos.Literal = c; break;
    }
    FPositions.push_back(pos);
  }
  if (IsMasked()) SetMaxLength(Count());
  SetTextValue(old);
}

// Returns Pos itself when it takes input, and Count() when no input follows, so callers must check
// before indexing.
Integer TCustomMaskEdit::NextInput(Integer Pos) const {
  while (Pos < Count() && !IsInput(Pos)) ++Pos;
  return Pos;
}

// Returns -1 when no input position lies at or before Pos.
Integer TCustomMaskEdit::PriorInput(Integer Pos) const {
  while (Pos >= 0 && !IsInput(Pos)) --Pos;
  return Pos;
}

bool TCustomMaskEdit::Accepts(char Mask, char& Key) const {
  // The character tests need an unsigned value; a negative char would be undefined for them.
  const unsigned char u = static_cast<unsigned char>(Key);
  switch (Mask) {
    case '0': return std::isdigit(u) != 0;
    case '9': return std::isdigit(u) != 0 || Key == ' ';
    case '#': return std::isdigit(u) != 0 || Key == ' ' || Key == '+' || Key == '-';
    // Bytes from 0xC0 up pass as letters without asking isalpha, which knows only ASCII in the
    // default C locale.
    case 'L': case 'l': return std::isalpha(u) != 0 || u >= 0xC0;
    case 'A': case 'a': return std::isalnum(u) != 0 || u >= 0xC0;
    case 'C': case 'c': return u >= 32;
  }
  return false;
}

String TCustomMaskEdit::BlankText() const {
  String text;
  for (const TMaskPos& p : FPositions) text += p.Mask ? FBlank : p.Literal;
  return text;
}

void TCustomMaskEdit::BlankRange(String& Text, Integer From, Integer To) const {
  for (Integer i = From; i < To && i < Count(); ++i)
    if (IsInput(i)) Text[static_cast<size_t>(i)] = FBlank;
}

// An input position that accepts Key wins over a literal. With mask "00-00" and the caret at 1,
// '-' is refused by position 1, matches the literal at 2 and moves the caret to 3, leaving
// position 1 as it was. After the last input the caret becomes Count(). Text and Caret stay
// unchanged on false.
bool TCustomMaskEdit::PlaceChar(String& Text, Integer& Caret, char Key) const {
  const Integer at = NextInput(Caret);
  if (at < Count()) {
    char c = Key;
    if (Accepts(FPositions[at].Mask, c)) {
      const TMaskPos& p = FPositions[at];
      if (p.Case == '>') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (p.Case == '<') c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      Text[static_cast<size_t>(at)] = c;
      Caret = NextInput(at + 1);
      return true;
    }
  }
  // A literal typed inside a group closes it: the caret goes past that literal.
  for (Integer i = Caret; i < Count(); ++i) {
    if (!IsInput(i) && FPositions[i].Literal == Key) {
      Caret = NextInput(i + 1);
      return true;
    }
  }
  return false;
}

String TCustomMaskEdit::GetEditText() { return TCustomEdit::GetTextValue(); }

void TCustomMaskEdit::SetEditText(const String& Value) { TCustomEdit::SetTextValue(Value); }

String TCustomMaskEdit::GetMaskedText() {
  String edit = GetEditText();
  // A text of another length cannot be indexed by mask position, so it counts as wholly blank.
  if (static_cast<Integer>(edit.size()) != Count()) edit = BlankText();
  String result;
  for (Integer i = 0; i < Count(); ++i) {
    // With mask "000-00" and literals not saved, a shown "12_-4_" gives "12 4 ": the dash is
    // dropped and the blanks become spaces.
    if (!IsInput(i) && !FSaveLiterals) continue;
    const char c = edit[static_cast<size_t>(i)];
    result += IsInput(i) && c == FBlank ? ' ' : c;
  }
  return result;
}

String TCustomMaskEdit::GetTextValue() { return IsMasked() ? GetMaskedText() : TCustomEdit::GetTextValue(); }

void TCustomMaskEdit::SetTextValue(const String& Value) {
  if (!IsMasked()) {
    TCustomEdit::SetTextValue(Value);
    return;
  }
  String text = BlankText();
  if (FSaveLiterals && static_cast<Integer>(Value.size()) == Count()) {
    // A text of the mask's own shape goes in position by position.
    for (Integer i = 0; i < Count(); ++i)
      if (IsInput(i)) {
        char c = Value[static_cast<size_t>(i)];
        // Literals come from the mask, not from Value, and a character the position refuses leaves
        // a blank.
        text[static_cast<size_t>(i)] = c == ' ' || !Accepts(FPositions[i].Mask, c) ? FBlank : c;
      }
  } else {
    Integer caret = 0;
    for (char c : Value) {
      if (caret >= Count()) break;
      // A space steps over one input, which undoes what GetMaskedText did: "12 4 " put into
      // "000-00" gives "12_-4_" again. Other characters go in as if typed, and those refused are
      // dropped.
      if (c == ' ' && IsInput(NextInput(caret))) {
        caret = NextInput(NextInput(caret) + 1);
        continue;
      }
      PlaceChar(text, caret, c);
    }
  }
  TCustomEdit::SetTextValue(text);
}

void TCustomMaskEdit::ApplyText(const String& Text, Integer Caret) {
  TCustomEdit::SetTextValue(Text);
  // The caret is set after the text, since replacing the text of a system edit moves it.
  SetSelStart(Caret);
  SetModified(true);
}

void TCustomMaskEdit::KeyPress(char& Key) {
  // The base goes first, so a key it sets to 0 is left alone here.
  TCustomEdit::KeyPress(Key);
  if (!IsMasked() || Key == 0) return;
  // Clipboard keys go to the edit's own handling.
  if (Key == 3 || Key == 22 || Key == 24) return;
  const char key = Key;
  // The system edit must not insert the character itself, which would lengthen the text; from here
  // on the change is made on the copy.
  Key = 0;
  if (GetReadOnly() || (key < 32 && key != '\b')) return;
  if (!EditCanModify()) return;
  String text = GetEditText();
  if (static_cast<Integer>(text.size()) != Count()) text = BlankText();
  Integer start = GetSelStart();
  const Integer length = GetSelLength();
  if (key == '\b') {
    if (length > 0) {
      BlankRange(text, start, start + length);
    } else {
      // Backspace skips literals: in "00-00" with the caret at 3 it blanks position 1 and puts the
      // caret there.
      start = PriorInput(start - 1);
      if (start < 0) return;
      BlankRange(text, start, start + 1);
    }
    ApplyText(text, start);
    return;
  }
  if (length > 0) BlankRange(text, start, start + length);
  Integer caret = start;
  // The selection was blanked only in the copy, so a refused key leaves the shown text as it was.
  if (!PlaceChar(text, caret, key)) {
    MessageBeep(0);
    return;
  }
  ApplyText(text, caret);
}

void TCustomMaskEdit::KeyDown(Word& Key, TShiftState Shift) {
  TCustomEdit::KeyDown(Key, Shift);
  if (!IsMasked() || Key != VK_DELETE || GetReadOnly()) return;
  Key = 0;
  if (!EditCanModify()) return;
  String text = GetEditText();
  if (static_cast<Integer>(text.size()) != Count()) text = BlankText();
  const Integer start = GetSelStart();
  const Integer length = GetSelLength();
  // Without a selection the range runs through the next input: at the literal of "00-00" (position
  // 2) it covers 2 and 3, and only 3 is blanked. The caret stays put.
  BlankRange(text, start, length > 0 ? start + length : NextInput(start) + 1);
  ApplyText(text, start);
}

void TCustomMaskEdit::WndProc(TMessage& Message) {
  // Pasting or cutting would shift the fixed positions.
  if (IsMasked() && (Message.Msg == WM_PASTE || Message.Msg == WM_CUT || Message.Msg == WM_CLEAR)) {
    // A cut still copies the selection to the clipboard, but the text keeps it.
    if (Message.Msg == WM_CUT) {
      TMessage copy{WM_COPY, 0, 0, 0};
      TCustomEdit::WndProc(copy);
    }
    Message.Result = 0;
    return;
  }
  TCustomEdit::WndProc(Message);
}

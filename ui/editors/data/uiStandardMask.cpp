/*
 * Translates a mask text into a row of items, one for each character position of the edited text,
 * and uses that row to build, fill, strip and check texts. SetMaskText has to run first, since it
 * creates the items and sets the three options the other methods share: the fill direction, the
 * blank character and whether literals are saved. FitText produces a text aligned with the items,
 * and ExtractValue and IsTextValid rely on that alignment, matching text index i with item i.
 */
#include "uiStandardMask.h"

#include <algorithm>

#include "platform/rtl/Assert.h"
#include "platform/rtl/FormatSettings.h"

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

}  // namespace

// Changes only the ASCII letters; with smcUpper, 'b' becomes 'B', while digits and signs pass
// through untouched.
void TuiStandardMaskManyItem::Convert(char& C) const {
  if (FCaseConversion == smcUpper && C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  if (FCaseConversion == smcLower && C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
}

bool TuiStandardMaskAlphaItem::Accepts(char& C) const {
  Convert(C);
  return IsLetter(C);
}

bool TuiStandardMaskAlphaNumericItem::Accepts(char& C) const {
  Convert(C);
  return IsLetter(C) || IsDigit(C);
}

bool TuiStandardMaskASCIIItem::Accepts(char& C) const {
  Convert(C);
  return true;
}

// Conversion comes before the test, so C may be altered even when the answer is false: 'a' under
// smcUpper comes back as 'A' and is still rejected.
bool TuiStandardMaskNumericItem::Accepts(char& C) const {
  Convert(C);
  return IsDigit(C);
}

bool TuiStandardMaskNumericSymbolItem::Accepts(char& C) const {
  Convert(C);
  return IsDigit(C) || C == '+' || C == '-';
}

TuiStandardMaskCustomItem* TuiStandardMask::ItemAt(Integer Index) const {
  ZDB_ASSERT(Index >= 0 && Index < ItemCount());
  return FItems[static_cast<size_t>(Index)].get();
}

bool TuiStandardMask::IsLiteral(Integer Index) const {
  return dynamic_cast<TuiStandardMaskLiteralItem*>(ItemAt(Index)) != nullptr;
}

// Restores the defaults that apply when the mask has no option suffix, so nothing from a previous
// mask carries over.
void TuiStandardMask::ClearMask() {
  FMask.clear();
  FLeading = false;
  SaveLiterals = true;
  BlankChar = '_';
  FItems.clear();
}

// For example, "!>LL-00;0;*" fills from the right, creates two upper-case letters, a literal '-'
// and two digits, drops literals from the value and uses '*' as the blank.
void TuiStandardMask::SetMaskText(const String& Mask) {
  ClearMask();
  FMask = Mask;
  String Work = Mask;
  if (!Work.empty() && Work[0] == '!') {
    FLeading = true;
    Work.erase(0, 1);
  }
  // Applies to the input items that follow, until the next case mark changes it.
  auto CaseState = smcNone;
  auto AddInput = [&](char Kind) {
    std::unique_ptr<TuiStandardMaskCustomItem> Item;
    switch (Kind) {
      case 'L': Item = std::make_unique<TuiStandardMaskAlphaItem>(CaseState, false); break;
      case 'l': Item = std::make_unique<TuiStandardMaskAlphaItem>(CaseState, true); break;
      case 'A': Item = std::make_unique<TuiStandardMaskAlphaNumericItem>(CaseState, false); break;
      case 'a': Item = std::make_unique<TuiStandardMaskAlphaNumericItem>(CaseState, true); break;
      case 'C': Item = std::make_unique<TuiStandardMaskASCIIItem>(CaseState, false); break;
      case 'c': Item = std::make_unique<TuiStandardMaskASCIIItem>(CaseState, true); break;
      case '0': Item = std::make_unique<TuiStandardMaskNumericItem>(CaseState, false); break;
      case '9': Item = std::make_unique<TuiStandardMaskNumericItem>(CaseState, true); break;
      // Only '#' gets here, as the caller passes no other remaining character.
      default: Item = std::make_unique<TuiStandardMaskNumericSymbolItem>(CaseState, true); break;
    }
    FItems.push_back(std::move(Item));
  };
  auto AddLiteral = [&](char C) { FItems.push_back(std::make_unique<TuiStandardMaskLiteralItem>(C)); };
  const size_t Count = Work.size();
  for (size_t i = 0; i < Count; ++i) {
    const char C = Work[i];
    switch (C) {
      case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#':
        AddInput(C);
        break;
      case ':':
        // The separator is fixed when the mask is set; a later locale change does not reach
        // existing items.
        AddLiteral(FormatSettings().TimeSeparator);
        break;
      case '/':
        AddLiteral(FormatSettings().DateSeparator);
        break;
      case '\\':
        // The next character becomes a literal even if it is a mask code; a backslash at the very
        // end adds nothing.
        if (i + 1 < Count) AddLiteral(Work[++i]);
        break;
      case '>':
        CaseState = smcUpper;
        break;
      case '<':
        if (i + 1 < Count && Work[i + 1] == '>') {
          CaseState = smcNone;
          ++i;
        } else {
          CaseState = smcLower;
        }
        break;
      case ';': {
        // Options count only if they end the mask: ";1" leaves one character after the semicolon
        // and ";1;_" three. In any other case, as in "0;5", the semicolon is an ordinary literal.
        const size_t Rest = Count - i - 1;
        const bool SaveFlag = Rest >= 1 && (Work[i + 1] == '0' || Work[i + 1] == '1');
        if (SaveFlag && Rest == 1) {
          SaveLiterals = Work[i + 1] == '1';
          return;
        }
        if (SaveFlag && Rest == 3 && Work[i + 2] == ';') {
          SaveLiterals = Work[i + 1] == '1';
          BlankChar = Work[i + 3];
          return;
        }
        AddLiteral(C);
        break;
      }
      default:
        AddLiteral(C);
    }
  }
}

String TuiStandardMask::GetEmptyText() const {
  String Result;
  for (const auto& Item : FItems) {
    auto* Literal = dynamic_cast<TuiStandardMaskLiteralItem*>(Item.get());
    Result += Literal ? Literal->GetLiteral() : BlankChar;
  }
  return Result;
}

// The result is shorter than the mask if literals are not saved: "00-00" gives four spaces instead
// of five characters.
String TuiStandardMask::GetEmptyValue() const {
  String Result;
  for (const auto& Item : FItems) {
    auto* Literal = dynamic_cast<TuiStandardMaskLiteralItem*>(Item.get());
    if (!Literal)
      Result += ' ';
    else if (SaveLiterals)
      Result += Literal->GetLiteral();
  }
  return Result;
}

// With literals skipped, "123" in the mask "00-00" becomes "12-3_" from the left, but "_1-23" when
// FLeading is set. A character that fits no remaining position is dropped and the cursor stays
// put.
void TuiStandardMask::FitText(String& Text, bool ConvertCase, bool TextHasLiterals) const {
  String Result = GetEmptyText();
  const Integer Count = ItemCount();
  const Integer Length = static_cast<Integer>(Text.size());
  const Integer Dir = FLeading ? -1 : 1;
  Integer Cursor = FLeading ? Count - 1 : 0;
  const bool SkipLiterals = !SaveLiterals && !TextHasLiterals;
  // The two-sided condition ends the loop in either direction and also covers empty text, where a
  // start of -1 or 0 fails at once.
  for (Integer t = FLeading ? Length - 1 : 0; t >= 0 && t < Length; t += Dir) {
    const char C = Text[static_cast<size_t>(t)];
    for (Integer i = Cursor; i >= 0 && i < Count; i += Dir) {
      const bool Literal = IsLiteral(i);
      if (SkipLiterals && Literal) continue;
      // Each item gets a fresh copy, because a rejected attempt may already have changed the
      // character.
      char Converted = C;
      if (ItemAt(i)->Accepts(Converted)) {
        Result[static_cast<size_t>(i)] = ConvertCase ? Converted : C;
        Cursor = i + Dir;
        break;
      }
      // A blank uses up the input position and leaves its placeholder, so the characters after it
      // keep their places.
      if ((C == BlankChar || C == ' ') && !Literal) {
        Cursor = i + Dir;
        break;
      }
    }
  }
  Text = Result;
}

// With literals dropped, "1_-23" under "00-00" yields "1 23": the blank turns into a space to hold
// its position.
void TuiStandardMask::ExtractValue(String& Text) const {
  String Result;
  const size_t Count = std::min(Text.size(), FItems.size());
  for (size_t i = 0; i < Count; ++i) {
    const char C = Text[i];
    if (IsLiteral(static_cast<Integer>(i))) {
      if (SaveLiterals) Result += C;
    } else {
      Result += C == BlankChar ? ' ' : C;
    }
  }
  Text = Result;
}

// Also converts the case of Text in place, which is why the loop continues after a failure instead
// of returning at once.
bool TuiStandardMask::IsTextValid(String& Text) const {
  if (Text.size() != FItems.size()) return false;
  bool Valid = true;
  for (size_t i = 0; i < FItems.size(); ++i) {
    char& C = Text[i];
    if (FItems[i]->Accepts(C)) continue;
    auto* Input = dynamic_cast<TuiStandardMaskManyItem*>(FItems[i].get());
    // An unfilled position passes only for an optional input item; for a literal the cast gives
    // null and the text is invalid.
    if ((C == BlankChar || C == ' ') && Input && Input->GetOptional()) continue;
    Valid = false;
  }
  return Valid;
}

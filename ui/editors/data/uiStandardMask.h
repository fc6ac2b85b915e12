/*
 * Models an edit mask as an owned sequence of items, where a virtual Accepts judges one character
 * at a time. A literal item matches only its own character, while the input items share a base
 * that carries a case conversion and an optional flag. The mask keeps its source text beside the
 * items, and its fitting, extracting and validating methods take the String by reference, so the
 * caller's own string is the one worked on.
 */
#pragma once
// The classic picture mask: one item per character position of the edited text.
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TuiStandardMaskCustomItem : public TObject {
 public:
  // May convert the character's case in place, whether or not it is accepted.
  virtual bool Accepts(char& C) const = 0;
};

class TuiStandardMaskLiteralItem : public TuiStandardMaskCustomItem {
 public:
  explicit TuiStandardMaskLiteralItem(char Literal) : FLiteral(Literal) {}
  // An exact match with no case folding, so a literal 'a' refuses 'A'; unlike what the base
  // permits, C is left as it was.
  bool Accepts(char& C) const override { return C == FLiteral; }
  char GetLiteral() const { return FLiteral; }

 private:
  char FLiteral;
};

enum TuiStandardMaskCaseConversion : Byte { smcUpper = 0, smcLower = 1, smcNone = 2 };

// An input position.
class TuiStandardMaskManyItem : public TuiStandardMaskCustomItem {
 public:
  TuiStandardMaskManyItem(TuiStandardMaskCaseConversion CaseConversion, bool Optional)
      : FCaseConversion(CaseConversion), FOptional(Optional) {}
  TuiStandardMaskCaseConversion GetCaseConversion() const { return FCaseConversion; }
  bool GetOptional() const { return FOptional; }

 protected:
  // Const for the item, because only the caller's character may change.
  void Convert(char& C) const;

 private:
  TuiStandardMaskCaseConversion FCaseConversion;
  bool FOptional;
};

class TuiStandardMaskAlphaItem : public TuiStandardMaskManyItem {
 public:
  using TuiStandardMaskManyItem::TuiStandardMaskManyItem;
  bool Accepts(char& C) const override;
};

class TuiStandardMaskAlphaNumericItem : public TuiStandardMaskManyItem {
 public:
  using TuiStandardMaskManyItem::TuiStandardMaskManyItem;
  bool Accepts(char& C) const override;
};

class TuiStandardMaskASCIIItem : public TuiStandardMaskManyItem {
 public:
  using TuiStandardMaskManyItem::TuiStandardMaskManyItem;
  bool Accepts(char& C) const override;
};

class TuiStandardMaskNumericItem : public TuiStandardMaskManyItem {
 public:
  using TuiStandardMaskManyItem::TuiStandardMaskManyItem;
  bool Accepts(char& C) const override;
};

class TuiStandardMaskNumericSymbolItem : public TuiStandardMaskManyItem {
 public:
  using TuiStandardMaskManyItem::TuiStandardMaskManyItem;
  bool Accepts(char& C) const override;
};

class TuiStandardMask : public TObject {
 public:
  void SetMaskText(const String& Mask);
  const String& GetMaskText() const { return FMask; }
  Integer ItemCount() const { return static_cast<Integer>(FItems.size()); }
  // The mask keeps ownership through FItems, so callers must not delete the pointer they get.
  TuiStandardMaskCustomItem* ItemAt(Integer Index) const;
  bool IsLiteral(Integer Index) const;

  String GetEmptyText() const;
  String GetEmptyValue() const;
  void FitText(String& Text, bool ConvertCase, bool TextHasLiterals) const;
  void ExtractValue(String& Text) const;
  bool IsTextValid(String& Text) const;
  void ClearMask();

  char BlankChar = '_';
  bool GetLeading() const { return FLeading; }
  bool SaveLiterals = true;

 private:
  // Destroying or removing an entry deletes its item.
  std::vector<std::unique_ptr<TuiStandardMaskCustomItem>> FItems;
  bool FLeading = false;
  String FMask;
};

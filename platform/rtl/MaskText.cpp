/*
 * Lays the characters of a value into an edit mask. SplitMask cuts the mask from its trailing
 * fields, ParseMask turns it into a sequence of positions and literals, and FormatMaskText fills
 * the positions from the left, or from the right when the mask holds "!". Characters are not
 * checked against the kind of position they land in. Unfilled positions show the blank character,
 * and surplus characters are kept.
 */
#include "platform/rtl/MaskText.h"

#include <vector>

#include "platform/rtl/FormatSettings.h"

namespace detail {
namespace {

enum class TMaskPart { Position, Literal, Directive };

// Literal has meaning only for a Literal part; positions carry 0.
struct TMaskElement {
  TMaskPart Part;
  char Literal;
};

bool IsPositionChar(char C) {
  switch (C) {
    case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#':
      return true;
    default:
      return false;
  }
}

// The field separators are the last two unescaped ';' of at most two.
void SplitMask(const String& EditMask, String& Mask, String& SaveField, String& BlankField) {
  std::vector<size_t> separators;
  for (size_t i = 0; i < EditMask.size(); ++i) {
    if (EditMask[i] == '\\') {
      // Steps over the escaped character, so "\;" does not count as a separator.
      ++i;
      continue;
    }
    if (EditMask[i] == ';') separators.push_back(i);
  }
  // Earlier ones belong to the mask: "a;b;0;_" splits into mask "a;b", save field "0" and blank
  // field "_".
  if (separators.size() > 2) separators.erase(separators.begin(), separators.end() - 2);
  if (separators.empty()) {
    Mask = EditMask;
    // Fields that are absent are left as the caller passed them, so callers start with empty
    // strings.
    return;
  }
  Mask = EditMask.substr(0, separators[0]);
  if (separators.size() == 1) {
    SaveField = EditMask.substr(separators[0] + 1);
  } else {
    SaveField = EditMask.substr(separators[0] + 1, separators[1] - separators[0] - 1);
    BlankField = EditMask.substr(separators[1] + 1);
  }
}

std::vector<TMaskElement> ParseMask(const String& Mask, bool& Reverse) {
  std::vector<TMaskElement> elements;
  Reverse = false;
  for (size_t i = 0; i < Mask.size(); ++i) {
    const char c = Mask[i];
    if (c == '\\') {
      // Tested first, so an escaped ":" or "0" stays a plain literal. A backslash at the very end
      // adds nothing.
      if (i + 1 < Mask.size()) elements.push_back({TMaskPart::Literal, Mask[++i]});
    } else if (c == '!') {
      // Counts wherever it stands in the mask and takes up no place in the output.
      Reverse = true;
    } else if (c == '>' || c == '<') {
      // Case directives add no element, so the value's letters keep their case.
      if (c == '<' && i + 1 < Mask.size() && Mask[i + 1] == '>') ++i;
    } else if (IsPositionChar(c)) {
      elements.push_back({TMaskPart::Position, 0});
    } else if (c == ':') {
      elements.push_back({TMaskPart::Literal, FormatSettings().TimeSeparator});
    } else if (c == '/') {
      elements.push_back({TMaskPart::Literal, FormatSettings().DateSeparator});
    } else {
      elements.push_back({TMaskPart::Literal, c});
    }
  }
  return elements;
}

}  // namespace
}  // namespace detail

char MaskGetMaskBlank(const String& EditMask) {
  String mask, saveField, blankField;
  detail::SplitMask(EditMask, mask, saveField, blankField);
  // Only the field's first character counts.
  return blankField.empty() ? '_' : blankField[0];
}

String FormatMaskText(const String& EditMask, const String& Value) {
  String mask, saveField, blankField;
  detail::SplitMask(EditMask, mask, saveField, blankField);
  const char blank = blankField.empty() ? '_' : blankField[0];
  bool reverse = false;
  const auto elements = detail::ParseMask(mask, reverse);

  // Mask "(000) 000" with "12345" gives "(123) 45_".
  if (!reverse) {
    String result;
    size_t next = 0;
    for (const auto& e : elements) {
      if (e.Part == detail::TMaskPart::Literal) {
        result += e.Literal;
      } else {
        result += next < Value.size() ? Value[next] : blank;
        ++next;
      }
    }
    // Surplus goes to the end: "00-00" with "12345" gives "12-345".
    if (next < Value.size()) result += Value.substr(next);
    return result;
  }

  // From the right: the value's last character goes to the last position.
  String result;
  // Counts the characters not yet placed, taken from the end: "!(000) 000" with "12345" gives
  // "(_12) 345".
  size_t remaining = Value.size();
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (it->Part == detail::TMaskPart::Literal) {
      result.insert(result.begin(), it->Literal);
    } else if (remaining > 0) {
      result.insert(result.begin(), Value[--remaining]);
    } else {
      result.insert(result.begin(), blank);
    }
  }
  // Here the surplus goes in front: "!00-00" with "12345" gives "123-45".
  return Value.substr(0, remaining) + result;
}

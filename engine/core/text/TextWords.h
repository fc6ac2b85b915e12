#pragma once
// Words of the full-text index: the default parameters of new tables and
// the splitter that turns a text into words.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TStringList;
class TLocaleStringList;

// A set of character codes 0..255 stored as 32 bytes: bit c mod 8 of byte
// c div 8 is set when c is in the set.
struct TTextCharSet {
  std::array<Byte, 32> Bytes{};

  bool Contains(Byte c) const { return (Bytes[c >> 3] & (1u << (c & 7))) != 0; }
  void Include(Byte c) { Bytes[c >> 3] = static_cast<Byte>(Bytes[c >> 3] | (1u << (c & 7))); }
  void Exclude(Byte c) { Bytes[c >> 3] = static_cast<Byte>(Bytes[c >> 3] & ~(1u << (c & 7))); }
  void Clear() { Bytes.fill(0); }
  friend bool operator==(const TTextCharSet& a, const TTextCharSet& b) { return a.Bytes == b.Bytes; }
};

// Longest word kept; the rest of a longer word is dropped.
inline constexpr Integer MaxTextIndexWordLength = 61;
// Highest count of one word in counting mode.
inline constexpr Integer MaxTextIndexWordCount = 65535;

// Adds the 22 default stop words in order (the list is not cleared) and
// fills both sets with their defaults.
void GetTextIndexDefaults(TStringList* stopWords, TTextCharSet& spaceChars, TTextCharSet& includeChars);

// Decides whether a word goes into the list (the engine's token filter hook).
using TTextIndexTokenFilter =
    std::function<bool(const String& tableName, const String& fieldName, const String& word)>;

// Clears words and fills it with the words of the first length bytes of
// text. In position mode (countWords false) each entry's object holds the
// 0-based index of the word's first character; in counting mode the word is
// added under the list's duplicate rule and its object counts the
// occurrences, up to 65,535. With wildcards a "*" is kept as part of a word.
// An empty filter includes every word.
void SplitTextIndexWords(const String& tableName, const String& fieldName, bool wildcards, bool countWords,
                         const TTextCharSet& includeChars, const TTextCharSet& spaceChars,
                         TLocaleStringList* words, Integer length, const char* text,
                         const TTextIndexTokenFilter& tokenFilter = {});

// The integer that a word list keeps in an entry's object slot.
inline TObject* TextWordObject(Integer value) {
  return reinterpret_cast<TObject*>(static_cast<intptr_t>(value));
}
inline Integer TextWordValue(TObject* object) {
  return static_cast<Integer>(reinterpret_cast<intptr_t>(object));
}

/*
 * Supplies the default stop words and character sets of the full-text index and cuts a text into
 * words by such sets. The splitter makes one pass over the bytes: a space character ends the
 * current word, an included one extends it, and one in neither set is dropped without ending it. A
 * finished word passes the optional filter and then enters the list with its position or its
 * count.
 */
#include "engine/core/text/TextWords.h"

#include <algorithm>

#include "engine/core/text/DefaultStopWords.h"
#include "engine/core/text/LocaleStringList.h"

void GetTextIndexDefaults(TStringList* stopWords, TTextCharSet& spaceChars, TTextCharSet& includeChars) {
  static const char* const defaults[] = {"A",  "AN", "AND",  "BE",  "FOR", "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
                                         "OR", "THAT", "THE", "THIS", "TO", "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
  if (stopWords != nullptr) {
    stopWords->SetCapacity(std::max<Integer>(22, stopWords->GetCount()));
    for (const char* w : defaults) stopWords->Add(w);
    CountStopWordListFilled();
  }

  spaceChars.Clear();
  for (int c = 1; c <= 32; ++c) spaceChars.Include(static_cast<Byte>(c));
  for (int c = 42; c <= 47; ++c) spaceChars.Include(static_cast<Byte>(c));
  for (int c = 58; c <= 62; ++c) spaceChars.Include(static_cast<Byte>(c));
  spaceChars.Include(92);
  spaceChars.Include(96);

  includeChars.Clear();
  for (int c = '0'; c <= '9'; ++c) includeChars.Include(static_cast<Byte>(c));
  for (int c = 'A'; c <= 'Z'; ++c) includeChars.Include(static_cast<Byte>(c));
  includeChars.Include('_');
  for (int c = 'a'; c <= 'z'; ++c) includeChars.Include(static_cast<Byte>(c));
  // Code 255 goes into neither set, so with these defaults it is skipped inside a word.
  for (int c = 128; c <= 254; ++c) includeChars.Include(static_cast<Byte>(c));
}

void SplitTextIndexWords(const String& tableName, const String& fieldName, bool wildcards, bool countWords,
                         const TTextCharSet& includeChars, const TTextCharSet& spaceChars,
                         TLocaleStringList* words, Integer length, const char* text,
                         const TTextIndexTokenFilter& tokenFilter) {
  words->Clear();
  String word;
  Integer start = 0;

  auto endWord = [&] {
    if (word.empty()) return;
    if (!tokenFilter || tokenFilter(tableName, fieldName, word)) {
      if (!countWords) {
        words->AddObject(word, TextWordObject(start));
      } else {
        const Integer index = words->Add(word);
        // A new entry's object slot is empty and reads as 0, so the first occurrence stores 1.
        const Integer count = TextWordValue(words->GetObjects(index));
        if (count < MaxTextIndexWordCount) words->SetObjects(index, TextWordObject(count + 1));
      }
    }
    word.clear();
    start = 0;
  };

  for (Integer j = 0; j < length && text != nullptr; ++j) {
    const auto c = static_cast<Byte>(text[j]);
    const bool wildcard = wildcards && c == '*';
    // "*" is in the default space set, so without the wildcard test it would end the word.
    if (!spaceChars.Contains(c) || wildcard) {
      // With the defaults an apostrophe is in neither set: "don't" becomes "dont".
      if (includeChars.Contains(c) || wildcard) {
        if (static_cast<Integer>(word.size()) < MaxTextIndexWordLength) {
          if (word.empty()) start = j;
          word += static_cast<char>(c);
        }
      }
    } else {
      endWord();
    }
  }
  // The text may end without a space character, which leaves the last word still open here.
  endWord();
}

#pragma once
// A sorted string list that orders and searches its items by a locale's
// case-insensitive collation (LocaleCompareText with ignore case).
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TLocaleStringList : public TStringList {
 public:
  // Sorted, duplicates ignored, locale 0.
  TLocaleStringList();

  // The owner sets the locale before adding items; a sorted list that
  // already holds items is sorted again.
  void SetLocale(Cardinal localeId);
  Cardinal GetLocale() const { return FLocale; }

  // Binary search by the whole texts. Index is the match or the place where
  // the text would be inserted.
  bool Find(const String& S, Integer& Index) const override;
  void Sort() override;
  // Like Find, but an item ending in "*" matches every text that starts
  // with the item's part before the "*".
  virtual bool FindMask(const String& S, Integer& Index) const;
  // Like Find over the first length characters of the item and the text.
  virtual bool FindPrefix(const String& S, Integer& Index, Integer length) const;

 protected:
  int CompareStrings(const String& S1, const String& S2) const override;

 private:
  template <class Compare>
  bool Search(const String& S, Integer& Index, Compare compare) const;

  Cardinal FLocale = 0;
};

// True when both lists are absent, or both present with the same items in
// the same order, compared by LocaleCompareText ignoring case.
bool CompareLocaleStringLists(Cardinal localeId, const TStrings* list1, const TStrings* list2);

/*
 * Keeps strings in a locale's case-insensitive order and finds them by binary search. Insertion
 * order, sorting and all searches rest on LocaleCompareText with the same FLocale, so a change of
 * locale has to re-sort the items.
 */
#include "engine/core/text/LocaleStringList.h"

#include "engine/core/text/LocaleCompare.h"

TLocaleStringList::TLocaleStringList() {
  SetDuplicates(dupIgnore);
  SetSorted(true);
}

void TLocaleStringList::SetLocale(Cardinal localeId) {
  if (FLocale == localeId) return;
  FLocale = localeId;
  if (GetSorted() && GetCount() > 1) {
    // Sorting is switched off and on again to force a new sort, as the items still stand in the
    // old locale's order.
    SetSorted(false);
    SetSorted(true);
  }
}

int TLocaleStringList::CompareStrings(const String& S1, const String& S2) const {
  return LocaleCompareText(FLocale, S1, S2, 0, true);
}

// Without a match, low ends at the insertion point: "d" in a, c, e gives 2. On a match, low =
// middle ends the loop at once, except under dupAccept, where the search goes on left to the first
// equal item.
template <class Compare>
bool TLocaleStringList::Search(const String& S, Integer& Index, Compare compare) const {
  bool result = false;
  Integer low = 0, high = GetCount() - 1;
  while (low <= high) {
    const Integer middle = low + (high - low) / 2;
    const int c = compare(Get(middle), S);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        result = true;
        if (GetDuplicates() != dupAccept) low = middle;
      }
    }
  }
  Index = low;
  return result;
}

bool TLocaleStringList::Find(const String& S, Integer& Index) const {
  return Search(S, Index, [this](const String& item, const String& text) {
    return LocaleCompareText(FLocale, item, text, 0, true);
  });
}

bool TLocaleStringList::FindMask(const String& S, Integer& Index) const {
  return Search(S, Index, [this](const String& item, const String& text) {
    if (!item.empty() && item.back() == '*') {
      const auto length = static_cast<Integer>(item.size() - 1);
      // A lone "*" has no part to compare: it matches every text.
      if (length == 0) return 0;
      return LocaleCompareText(FLocale, item, text, length, true);
    }
    return LocaleCompareText(FLocale, item, text, 0, true);
  });
}

bool TLocaleStringList::FindPrefix(const String& S, Integer& Index, Integer length) const {
  return Search(S, Index, [this, length](const String& item, const String& text) {
    return LocaleCompareText(FLocale, item, text, length, true);
  });
}

// Must order exactly as Find compares, or the binary search would miss items.
void TLocaleStringList::Sort() {
  CustomSort([this](TStringList* list, Integer a, Integer b) {
    return LocaleCompareText(FLocale, list->Get(a), list->Get(b), 0, true);
  });
}

bool CompareLocaleStringLists(Cardinal localeId, const TStrings* list1, const TStrings* list2) {
  // Two null lists are equal; one null list never equals a present one, even an empty one.
  if (list1 == nullptr || list2 == nullptr) return list1 == list2;
  if (list1->GetCount() != list2->GetCount()) return false;
  for (Integer k = 0; k < list1->GetCount(); ++k)
    if (LocaleCompareText(localeId, list1->Get(k), list2->Get(k), 0, true) != 0) return false;
  return true;
}

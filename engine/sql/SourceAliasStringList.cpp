/*
 * Makes the sorted list order its entries with the engine's short text comparison.
 */
#include "engine/sql/SourceAliasStringList.h"

#include "engine/core/text/LocaleCompare.h"

int TSourceAliasStringList::CompareStrings(const String& S1, const String& S2) const {
  return CompareTextShort(S1, S2);
}

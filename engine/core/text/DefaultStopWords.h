#pragma once
// The engine's default stop words as one sorted list per locale, built on first use and then
// shared read-only by every table and thread of the process.
#include <vector>

#include "engine/core/text/LocaleStringList.h"
#include "platform/rtl/Types.h"

const TLocaleStringList& DefaultStopWords(Cardinal localeId);

// True when words holds exactly the items of list in the same order: a sorted list reads back
// from its pages, and copies from another list, in that order.
bool SameStopWords(const TStrings& list, const TStrings& words);
bool SameStopWords(const TStrings& list, const std::vector<String>& words);

// How many stop-word lists this thread filled word by word (the defaults or a table's own words),
// each word a sorted insert.
UInt64 StopWordListsFilled();
void CountStopWordListFilled();

/*
 * Keeps one filled stop-word list per locale for the whole process and compares other lists with
 * it item by item. A separate per-thread counter records fills reported to it.
 */
#include "engine/core/text/DefaultStopWords.h"

#include <map>
#include <memory>
#include <mutex>

#include "engine/core/text/TextWords.h"

namespace {

thread_local UInt64 GListsFilled = 0;

}  // namespace

const TLocaleStringList& DefaultStopWords(Cardinal localeId) {
  static std::mutex guard;
  static std::map<Cardinal, std::unique_ptr<const TLocaleStringList>> lists;
  // Held while the list is filled too, so a second caller waits instead of seeing a partial list.
  std::lock_guard<std::mutex> lock(guard);
  auto& slot = lists[localeId];
  if (!slot) {
    auto list = std::make_unique<TLocaleStringList>();
    list->SetLocale(localeId);
    TTextCharSet spaces, includes;
    GetTextIndexDefaults(list.get(), spaces, includes);
    // Stored only once complete: if filling throws, the slot stays null and the next call tries
    // again.
    slot = std::move(list);
  }
  return *slot;
}

bool SameStopWords(const TStrings& list, const TStrings& words) {
  if (list.GetCount() != words.GetCount()) return false;
  for (Integer i = 0; i < words.GetCount(); ++i)
    if (list.Get(i) != words.Get(i)) return false;
  return true;
}

bool SameStopWords(const TStrings& list, const std::vector<String>& words) {
  if (size_t(list.GetCount()) != words.size()) return false;
  for (size_t i = 0; i < words.size(); ++i)
    if (list.Get(Integer(i)) != words[i]) return false;
  return true;
}

UInt64 StopWordListsFilled() { return GListsFilled; }

void CountStopWordListFilled() { ++GListsFilled; }

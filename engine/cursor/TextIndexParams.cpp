/*
 * Keeps the settings by which a text index splits text, namely its stop words and its space and
 * include characters, and moves them between memory, a chain of pages in the index file and remote
 * packets. Stop words that equal the locale's default list are held as a pointer to that shared
 * list, others in the object's own list, so the locale must be right before words are taken in.
 * Reading repeats the whole chain if the table changes meanwhile; writing reuses the chain's pages
 * and adds new ones as needed. FLoaded keeps Load from running twice, and FChanged marks settings
 * set but not yet written.
 */
#include "engine/cursor/TextIndexParams.h"

#include <set>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/IndexFile.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/storage/TextParamPages.h"
#include "engine/core/text/DefaultStopWords.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/cursor/IndexTree.h"

namespace {

// Another process changing the table between our reads restarts them; this
// many restarts in a row means something is wrong with the file.
constexpr Integer MaxParamRestarts = 64;

[[noreturn]] void RaiseCorrupt(TIndexFile& index) { index.RaiseError(ZDB_INDEXCORRUPT); }

// The size is checked as well as the type because the reader takes up to usable bytes from the
// page's data.
bool IsParamPage(const TPage& page, Integer usable) {
  return page.GetPageType() == PAGE_TEXTPARAMS && page.GetSize() >= usable;
}

// One pass over the chain; false when a read found the table changed.
bool ReadChain(TIndexFile& index, TBufferCursor* cursor, std::vector<String>& words, TTextCharSet& spaceChars,
               TTextCharSet& includeChars) {
  const Integer usable = index.GetBufferDataSize();
  const Integer pageCount = index.GetPhysicalCount();
  TPageRef ref(index);
  Integer visited = 0;
  bool changed = false;
  // The next page is pinned before the current one is let go.
  auto readPage = [&](Integer number) -> const Byte* {
    // a chain longer than the file has pages runs in a circle
    if (number < 1 || number > pageCount || ++visited > pageCount) RaiseCorrupt(index);
    TBuffer* buffer = nullptr;
    // A failed read is not an error in itself. It is noted in changed, and the null ends the pass
    // so that the caller can start over.
    if (!index.GetBuffer(cursor, TextIndexSlot, number, false, BufferDirectionNone, buffer)) {
      changed = true;
      return nullptr;
    }
    ref.Reset(static_cast<TPage*>(buffer));
    if (!IsParamPage(*ref, usable)) RaiseCorrupt(index);
    return ref->GetDataPtr();
  };
  const Byte* first = readPage(index.GetTextParamPage(TextIndexSlot));
  if (first == nullptr) return false;
  TTextParamReader reader(usable, first, [&]() -> const Byte* {
    // A next page number of 0 ends the chain; any other value has to pass the checks in readPage.
    const Integer next = ref->GetNextPage();
    return next == 0 ? nullptr : readPage(next);
  });
  if (ReadTextParams(reader, words, spaceChars, includeChars)) return true;
  // The same failure has two meanings: if a page read saw the table change, the pass is repeated,
  // otherwise the stored data itself does not fit and is reported as corrupt.
  if (changed) return false;
  RaiseCorrupt(index);
}

// Reads an existing page of the chain for rewriting; nullptr when the number
// is no page of the file or the page is not a parameter page.
TPage* ReadParamPageForWrite(TIndexFile& index, TBufferCursor* cursor, Integer number) {
  if (number < 1 || number > index.GetPhysicalCount()) return nullptr;
  for (Integer attempt = 0; attempt < MaxParamRestarts; ++attempt) {
    TBuffer* buffer = nullptr;
    if (!index.GetBuffer(cursor, TextIndexSlot, number, false, BufferDirectionNone, buffer)) continue;
    auto* page = static_cast<TPage*>(buffer);
    if (page->GetPageType() == PAGE_TEXTPARAMS) return page;
    // Only a parameter page is handed on still held, for the caller to let go; a page of another
    // type is given back at once.
    index.ReleaseBuffer(page);
    return nullptr;
  }
  RaiseCorrupt(index);
}

// Allocates a page for the chain and marks its type at once, since both the read and the write
// path refuse a page without that mark. A failed allocation is tried again up to the limit.
TPage* TakeParamPage(TIndexFile& index, TBufferCursor* cursor) {
  for (Integer attempt = 0; attempt < MaxParamRestarts; ++attempt) {
    TPage* page = nullptr;
    if (!index.AllocatePage(cursor, TextIndexSlot, page)) continue;
    page->SetPageType(PAGE_TEXTPARAMS);
    return page;
  }
  RaiseCorrupt(index);
}

}  // namespace

// FLoaded is set only after load returns, so if it throws, the next call tries again.
void TTextIndexParams::Load(const std::function<void()>& load) {
  if (FLoaded) return;
  load();
  FLoaded = true;
}

void TTextIndexParams::SetLocale(Cardinal localeId) {
  FStopWords.SetLocale(localeId);
  // The default list belongs to a locale. A pointer to the old one would keep the wrong words,
  // while a null pointer means the words are not the defaults and must stay so.
  if (FDefaultWords != nullptr) FDefaultWords = &DefaultStopWords(localeId);
}

void TTextIndexParams::ClearWords() {
  FStopWords.Clear();
  FDefaultWords = nullptr;
}

// Adds to the object's own list without emptying it, so both callers run ClearWords first. The
// defaults are looked up by the current locale.
void TTextIndexParams::TakeWords(const std::vector<String>& words) {
  const TLocaleStringList& defaults = DefaultStopWords(FStopWords.GetLocale());
  if (SameStopWords(defaults, words)) {
    FDefaultWords = &defaults;
    return;
  }
  for (const String& word : words) FStopWords.Add(word);
  if (!words.empty()) CountStopWordListFilled();
}

// Replaces the settings in memory. A null or empty list leaves the index with no stop words at
// all, which is not the same as the defaults.
void TTextIndexParams::Set(const TStrings* stopWords, const TTextCharSet& spaceChars,
                           const TTextCharSet& includeChars) {
  // Its own list stays as it is: clearing first would empty the source.
  if (stopWords != &FStopWords) {
    ClearWords();
    const TLocaleStringList& defaults = DefaultStopWords(FStopWords.GetLocale());
    // Comparing the addresses first saves comparing word by word when the shared list itself is
    // passed, as SetDefaultWords does.
    if (stopWords == &defaults || (stopWords != nullptr && SameStopWords(defaults, *stopWords))) {
      FDefaultWords = &defaults;
    } else if (stopWords != nullptr && stopWords->GetCount() > 0) {
      for (Integer i = 0; i < stopWords->GetCount(); ++i) FStopWords.Add(stopWords->Get(i));
      CountStopWordListFilled();
    }
  }
  FSpaceChars = spaceChars;
  FIncludeChars = includeChars;
  FChanged = true;
  // Counts as loaded, so that a later Load does not overwrite these values with the stored ones.
  FLoaded = true;
}

void TTextIndexParams::SetDefaultWords(const TTextCharSet& spaceChars, const TTextCharSet& includeChars) {
  Set(&DefaultStopWords(FStopWords.GetLocale()), spaceChars, includeChars);
}

void TTextIndexParams::ReadPages(TIndexFile& index, Cardinal localeId, TBufferCursor* cursor) {
  FStopWords.SetLocale(localeId);
  ClearWords();
  FSpaceChars.Clear();
  FIncludeChars.Clear();
  // No parameter page means nothing was stored for this index, so the engine's character defaults
  // and the locale's stop words apply.
  if (index.GetTextParamPage(TextIndexSlot) == 0) {
    Engine()->GetTextIndexDefaults(nullptr, FSpaceChars, FIncludeChars);
    FDefaultWords = &DefaultStopWords(localeId);
    FChanged = false;
    return;
  }
  // The chain is read into locals, so the object takes the settings only from a pass that reached
  // the end.
  std::vector<String> words;
  TTextCharSet spaceChars;
  TTextCharSet includeChars;
  Integer attempt = 0;
  while (!ReadChain(index, cursor, words, spaceChars, includeChars))
    if (++attempt >= MaxParamRestarts) RaiseCorrupt(index);
  TakeWords(words);
  FSpaceChars = spaceChars;
  FIncludeChars = includeChars;
  FChanged = false;
}

void TTextIndexParams::ReadPages(TDataTable& table, TBufferCursor* cursor) {
  ReadPages(*table.GetIndexFile(), table.GetLocaleId(), cursor);
}

void TTextIndexParams::WritePages(TIndexFile& index, TBufferCursor* cursor) {
  TPageRef ref(index);
  // Pages already used in this write. If the links run 5, 7, 5, the third request finds 5 here and
  // takes a new page instead of overwriting the first.
  std::set<Integer> written;
  // A damaged chain start or link is replaced by a new page rather than
  // writing over a page that belongs to something else.
  auto usePage = [&](TPage* page) -> Byte* {
    ref.Reset(page);
    page->SetFullPageSize();
    page->SetModified(true);
    written.insert(page->GetNumber());
    return page->GetDataPtr();
  };
  // An index without parameters gives page number 0, which comes back as null and starts a new
  // chain.
  TPage* first = ReadParamPageForWrite(index, cursor, index.GetTextParamPage(TextIndexSlot));
  if (first == nullptr) {
    first = TakeParamPage(index, cursor);
    index.SetTextParamPage(TextIndexSlot, first->GetNumber());
  }
  Byte* data = usePage(first);
  TTextParamWriter writer(index.GetBufferDataSize(), data, [&]() -> Byte* {
    // The current page is still held here, so its link can be set before usePage moves the
    // reference to the next page.
    TPage* current = ref.Get();
    const Integer link = current->GetNextPage();
    TPage* next = written.count(link) != 0 ? nullptr : ReadParamPageForWrite(index, cursor, link);
    if (next == nullptr) {
      next = TakeParamPage(index, cursor);
      current->SetNextPage(next->GetNumber());
      current->SetModified(true);
    }
    return usePage(next);
  });
  std::vector<String> words;
  const TLocaleStringList& stopWords = GetStopWords();
  words.reserve(size_t(stopWords.GetCount()));
  for (Integer i = 0; i < stopWords.GetCount(); ++i) words.push_back(stopWords.Get(i));
  if (!WriteTextParams(writer, words, FSpaceChars, FIncludeChars)) RaiseCorrupt(index);
  // Cleared only after the whole write has succeeded, so a failure leaves the settings marked as
  // changed.
  FChanged = false;
}

void TTextIndexParams::WritePages(TDataTable& table, TBufferCursor* cursor) {
  WritePages(*table.GetIndexFile(), cursor);
}

// Reads the fields in the order PutTextIndexParams writes them: word count, words, space
// characters, include characters. A count of 0 or less reads no words. The locale must be set
// beforehand, because TakeWords compares the words with that locale's defaults.
void TTextIndexParams::ReadReply(TRemotePacket& reply) {
  ClearWords();
  const Integer count = reply.ReadInteger();
  std::vector<String> words;
  for (Integer i = 0; i < count; ++i) words.push_back(reply.ReadText());
  TakeWords(words);
  TCharSet set = TextToCharSet(reply.ReadText());
  FSpaceChars.Clear();
  for (size_t c = 0; c < 256; ++c)
    if (set.test(c)) FSpaceChars.Include(Byte(c));
  set = TextToCharSet(reply.ReadText());
  FIncludeChars.Clear();
  for (size_t c = 0; c < 256; ++c)
    if (set.test(c)) FIncludeChars.Include(Byte(c));
}

void PutTextIndexParams(TRemotePacket& request, const TStrings* stopWords, const TTextCharSet& spaceChars,
                        const TTextCharSet& includeChars) {
  if (stopWords == nullptr) {
    // The count -1 keeps "no list given" apart from an empty list, which is sent as 0.
    request.WriteInteger(-1);
  } else {
    request.WriteInteger(stopWords->GetCount());
    for (Integer i = 0; i < stopWords->GetCount(); ++i) request.WriteText(stopWords->Get(i));
  }
  for (const TTextCharSet* chars : {&spaceChars, &includeChars}) {
    TCharSet set;
    // The counter is an Integer because a Byte would wrap from 255 to 0 and the loop would never
    // end.
    for (Integer c = 0; c < 256; ++c)
      if (chars->Contains(Byte(c))) set.set(size_t(c));
    request.WriteText(CharSetToText(set));
  }
}

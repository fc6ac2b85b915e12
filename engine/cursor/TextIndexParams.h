#pragma once
// The parameters of a table's text index as a cursor keeps them: stop words,
// space characters and include characters, loaded once, stored in a chain of
// kind-4 pages of the index file and sent as items of remote requests.
#include <functional>
#include <vector>

#include "engine/core/text/LocaleStringList.h"
#include "engine/core/text/TextWords.h"
#include "platform/rtl/Types.h"

class TBufferCursor;
class TDataTable;
class TIndexFile;
class TRemotePacket;
class TStrings;

class TTextIndexParams {
 public:
  TTextIndexParams() = default;
  TTextIndexParams(const TTextIndexParams&) = delete;
  TTextIndexParams& operator=(const TTextIndexParams&) = delete;

  // The engine's defaults are the locale's shared list, not a copy.
  const TLocaleStringList& GetStopWords() const { return FDefaultWords ? *FDefaultWords : FStopWords; }
  const TTextCharSet& GetSpaceChars() const { return FSpaceChars; }
  const TTextCharSet& GetIncludeChars() const { return FIncludeChars; }
  bool GetLoaded() const { return FLoaded; }
  void SetLoaded(bool value) { FLoaded = value; }
  bool GetChanged() const { return FChanged; }
  void SetChanged(bool value) { FChanged = value; }
  // The table's locale orders the stop words; the cursor sets it when it opens.
  void SetLocale(Cardinal localeId);

  // Runs load (the remote request or the local page read) unless already loaded.
  void Load(const std::function<void()>& load);
  // Replaces all three; no list empties the stop words. The values count as
  // loaded, so a later load cannot overwrite them before they are written.
  void Set(const TStrings* stopWords, const TTextCharSet& spaceChars, const TTextCharSet& includeChars);
  // Set with the engine's default stop words of the list's locale.
  void SetDefaultWords(const TTextCharSet& spaceChars, const TTextCharSet& includeChars);

  // --- local storage ----------------------------------------------------------------------
  // The engine's defaults when the table has no parameter pages. 8965 for a chain
  // that is broken, of another page kind, or holds a value that is not there.
  void ReadPages(TIndexFile& index, Cardinal localeId, TBufferCursor* cursor);
  void ReadPages(TDataTable& table, TBufferCursor* cursor);
  // Rewrites the chain from its first page, taking new pages past its end.
  void WritePages(TIndexFile& index, TBufferCursor* cursor);
  void WritePages(TDataTable& table, TBufferCursor* cursor);

  // --- wire form ---------------------------------------------------------------------------
  // Reads what PutTextIndexParams wrote; a count of -1 leaves the list empty.
  void ReadReply(TRemotePacket& reply);

 private:
  void ClearWords();
  // Shares the defaults when the words are exactly them, else fills the own list.
  void TakeWords(const std::vector<String>& words);

  TLocaleStringList FStopWords;
  const TLocaleStringList* FDefaultWords = nullptr;
  TTextCharSet FSpaceChars;
  TTextCharSet FIncludeChars;
  bool FLoaded = false;
  bool FChanged = false;
};

// The count (-1 without a list), one text per stop word, then both sets as text.
void PutTextIndexParams(TRemotePacket& request, const TStrings* stopWords, const TTextCharSet& spaceChars,
                        const TTextCharSet& includeChars);

#pragma once
// Giving a closed table a new definition with the least work the difference allows: new
// descriptors only, a rebuild of the changed indexes in place, or a copy of every record
// into a new table that then takes the old one's place.
#include "engine/cursor/CursorState.h"
#include <vector>

#include "engine/cursor/DataCursor.h"

class TStrings;

class TTableRestructure {
 public:
  TTableRestructure(TDataCursor& cursor, const TCursorState& state) : FCursor(cursor), FState(state) {}

  // params: the checked new definition, fields numbered by position; identity: the fields as
  // the caller numbered them. Opens the closed, local cursor and closes it again.
  void Run(const TTableCreateParams& params, const std::vector<TFieldDesc>& identity, bool noBackup,
           const TStrings* stopWords, const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
           Integer lastAutoInc);

 private:
  void StoreDefinition(const TTableCreateParams& params, Integer lastAutoInc);
  // False when the data-lost answer gave the rebuild up (the index file is then as it was).
  bool RebuildChangedIndexes(const TTableCreateParams& params, bool noBackup, bool textChanged,
                             const TLocaleStringList& words, const TTextCharSet& spaces, const TTextCharSet& includes);
  bool ResetChangedIndexes(const TTableCreateParams& params, bool textChanged, const TLocaleStringList& words,
                           const TTextCharSet& spaces, const TTextCharSet& includes, std::vector<bool>& flagged);
  void RewriteTable(const TTableCreateParams& params, const std::vector<TFieldDesc>& identity, Integer lastAutoInc,
                    bool noBackup, const TLocaleStringList& words, const TTextCharSet& spaces,
                    const TTextCharSet& includes, TObject* progressUser, const TCursorProgressEvent& progressProc,
                    TObject* lostUser, const TCursorDataLostEvent& lostProc);

  struct TRewrite;
  void ConvertRecord(TRewrite& rewrite, Byte* source, Byte* record);
  void StoreConverted(TRewrite& rewrite, const Byte* source, Byte* record);

  TDataCursor& FCursor;
  TCursorState FState;
};

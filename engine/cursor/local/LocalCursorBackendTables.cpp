// The local implementation's tables.
#include <algorithm>
#include <exception>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

// Creates and empties the cursor's table directly and keeps the text index parameters in step with
// its files. Creation sets the parameters while the cursor is open and then closes it; emptying
// loads them first and marks them as changed. The notices of deletion and renaming and the file
// request need no work here.
void TLocalCursorBackend::CreateTable(const TTableCreateParams& params, const TStrings* stopWords,
                                      const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                                      bool replaceExisting) {
  TDataCursor& c = FCursor;
  if (!replaceExisting && c.GetDatabase()->TableExists(FState.Options.TableName, false, FState.Options.Temporary))
    FState.Steps.Fail(ZDB_TABLEEXISTS);

  FState.Steps.CreateOpenTable(params);
  {
    // Closes the cursor when creation fails after its files were made; success closes it
    // below so that a failure to write the parameters reaches the caller.
    TScopeExit closeOnFailure([&c] { c.CloseCursor(false); });
    // The locale is read from the table just created, so this cannot move above CreateOpenTable.
    FState.Layout.Locale = c.GetTable()->GetLocaleId();
    FState.TextParams.SetLocale(FState.Layout.Locale);
    TTextCharSet spaces;
    TTextCharSet includes;
    c.GetSession()->GetEngine()->GetTextIndexDefaults(nullptr, spaces, includes);
    // An empty set means none was given, and the engine's default stays. Each set falls back on
    // its own.
    if (!(spaceChars == TTextCharSet{})) spaces = spaceChars;
    if (!(includeChars == TTextCharSet{})) includes = includeChars;
    if (stopWords != nullptr)
      c.SetTextIndexParams(stopWords, spaces, includes);
    else
      FState.TextParams.SetDefaultWords(spaces, includes);
    closeOnFailure.Dismiss();
  }
  c.CloseCursor(false);
}

void TLocalCursorBackend::TableDeleted() {}

void TLocalCursorBackend::TableRenamed(const String& newName) { (void)newName; }

void TLocalCursorBackend::EmptyTable() {
  TDataCursor& c = FCursor;
  // The parameter pages go with the index file; written again at close.
  c.LoadTextIndexParams();
  c.GetTable()->Empty();
  FState.TextParams.SetChanged(true);
  // The view still describes the removed records until it is recomputed, so the move to the
  // beginning comes after it.
  c.RecomputeView();
  c.SetToBegin();
}

void TLocalCursorBackend::RequireFiles(Word requestCode) { (void)requestCode; }

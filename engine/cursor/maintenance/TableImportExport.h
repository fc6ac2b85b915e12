#pragma once
// Filling a table from delimited text and writing the visible records to it, in blocks of
// 64 KB whatever the file's size.
#include "engine/cursor/CursorState.h"
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpOwner.h"

// The owner of the import's line parser.
class TTableImportExport : public IImportParserOwner {
 public:
  TTableImportExport(TDataCursor& cursor, const TCursorState& state) : FCursor(cursor), FState(state) {}

  // On the open, local cursor. fields: the table fields in the order of the file's columns
  // (null entries skip a column).
  Integer Import(const String& fileName, char delimiter, std::vector<const TFieldDesc*> fields,
                 const String& dateFormat, const String& timeFormat, char decimalSeparator, bool fieldNames,
                 bool progress);
  Integer Export(const String& fileName, char delimiter, const std::vector<const TFieldDesc*>& fields,
                 const String& dateFormat, const String& timeFormat, char decimalSeparator, bool fieldNames,
                 bool progress);

 private:
  struct TImportRun;
  bool ImportBlock(TImportRun& run, const char* block, size_t have, bool atEnd, bool& carry);
  // The token just read, as the current column's value (or, on the names line, its field).
  void StoreImportValue(TImportRun& run);
  // The line's record is appended (the names line sets the columns' fields).
  void EndImportLine(TImportRun& run);
  // The lines held for their digests to be taken together, appended.
  void AppendHeldLines(TImportRun& run);
  // A file name checked on a session that hides paths.
  String ResolveTextFileName(const String& fileName) const;
  // A shared cursor's run of appends under the table lock, written at FlushDeferredEdits and
  // at the end rather than after each edit; false (nothing changes) when the lock is not free.
  bool BeginDeferredEdits();
  void FlushDeferredEdits();
  void EndDeferredEdits();

  TDataCursor& FCursor;
  TCursorState FState;
};

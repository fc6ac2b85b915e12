#pragma once
// Filling a table from delimited text and writing the visible records to it, in blocks of
// 64 KB whatever the file's size.
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpOwner.h"

// The owner of the import's line parser.
class TTableImportExport : public IImportParserOwner {
 public:
  explicit TTableImportExport(TDataCursor& cursor) : FCursor(cursor) {}

  // On the open, local cursor. fields: the table fields in the order of the file's columns
  // (null entries skip a column).
  Integer Import(const String& fileName, char delimiter, std::vector<const TFieldDesc*> fields,
                 const String& dateFormat, const String& timeFormat, char decimalSeparator, bool fieldNames,
                 bool progress);
  Integer Export(const String& fileName, char delimiter, const std::vector<const TFieldDesc*>& fields,
                 const String& dateFormat, const String& timeFormat, char decimalSeparator, bool fieldNames,
                 bool progress);

 private:
  // A file name checked on a session that hides paths.
  String ResolveTextFileName(const String& fileName) const;
  // A shared cursor's run of appends under the table lock, written at FlushDeferredEdits and
  // at the end rather than after each edit; false (nothing changes) when the lock is not free.
  bool BeginDeferredEdits();
  void FlushDeferredEdits();
  void EndDeferredEdits();

  TDataCursor& FCursor;
};

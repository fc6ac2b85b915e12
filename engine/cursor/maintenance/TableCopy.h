#pragma once
// Rebuilding a table in index order, and copying a cursor's records into a new table.
#include <vector>

#include "engine/cursor/DataCursor.h"

class TTableCopy {
 public:
  // The cursor's database, open options and field layout are the state a copy reads.
  TTableCopy(TDataCursor& cursor, TDataDirectory& database, const TCursorOpenOptions& options,
             const TCursorFieldLayout& layout)
      : FCursor(cursor), FDatabase(database), FOptions(options), FLayout(layout) {}

  // On the closed, local cursor: the table rebuilt in the named index's order.
  void Optimize(const String& indexName, bool noBackup);
  // From the open, local cursor: its visible records into a new table; an empty database
  // name is the cursor's own.
  void CopyTo(const String& databaseName, const String& tableName, bool copyIndexes);

 private:
  // The database a copy goes to, opened into `leased` (which closes it again).
  void OpenTargetDatabase(const String& databaseName, TDataDirectory*& leased);
  // newNumber: each field's number in the copy, 0 for one left out.
  std::vector<TFieldDesc> CopiedFields(std::vector<SmallInt>& newNumber) const;
  std::vector<TIndexDesc> CopiedIndexes(const std::vector<SmallInt>& newNumber, Integer& secondaryCount) const;
  // The definition a rebuilt or copied table is created from.
  void CreateCopyTable(TDataCursor& target, const std::vector<TFieldDesc>& fields,
                       const std::vector<TIndexDesc>& indexes, Integer secondaryCount);
  // Copies one record into target's work buffer and appends it there, system part kept.
  void CopyRecordTo(TDataCursor& target, Byte* source, Byte* work);

  TDataCursor& FCursor;
  TDataDirectory& FDatabase;
  const TCursorOpenOptions& FOptions;
  const TCursorFieldLayout& FLayout;
};

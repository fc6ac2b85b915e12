#pragma once
// Upgrading a table written by an older table version (0 to 5): new data, index and BLOB
// files are written under a temporary name, then take the old files' places (which keep
// the upgrade extensions), and a forced repair rebuilds the indexes and stamps the BLOB
// blocks.
#include "engine/cursor/CursorState.h"
#include "engine/cursor/DataCursor.h"

class TTableUpgrade {
 public:
  TTableUpgrade(TDataCursor& cursor, const TCursorState& state) : FCursor(cursor), FState(state) {}

  // On the closed, local cursor. The flags go on to the final repair.
  void Run(bool steppedProgressWanted, bool logWanted);

 private:
  struct TRun;
  // False when the table is already at this version or above.
  bool ReadHeader(TRun& run);
  void ReadFieldDefinitions(TRun& run);
  void ReadIndexDefinitions(TRun& run);
  void CreateWorkTable(TRun& run, TDataCursor& work);
  void CopyRecords(TRun& run, TDataCursor& work);
  // One old record's fields into the new record image.
  void ConvertFields(const TRun& run, const Byte* old, Integer recordNumber, TDataTable& table, Byte* image);
  void CopyBlobBlocks(TRun& run, TDataCursor& work);
  void RepairWorkTable(const TRun& run, TDataCursor& work, bool steppedProgressWanted, bool logWanted);

  TDataCursor& FCursor;
  TCursorState FState;
};

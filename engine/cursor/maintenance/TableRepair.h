#pragma once
// Verification and repair of a whole table: its headers, every record, every BLOB chain
// and every index key, each finding one log line; repair fixes what it finds and rebuilds
// the indexes when they do not match the records.
#include <vector>

#include "engine/cursor/CursorState.h"

#include "platform/rtl/Types.h"

class TBlock;
class TBuffer;
class TDataCursor;
class TSortedIndexSlots;

class TTableRepair {
 public:
  // upgrade re-stamps BLOB blocks of another identifier; forceRebuild rebuilds every index.
  TTableRepair(TDataCursor& cursor, const TCursorState& state, bool verifyOnly, bool upgrade, bool forceRebuild);

  // On the closed, local cursor, which it opens and closes again; true when nothing was found.
  bool Run();
  // One BLOB field's chain on the open cursor; firstBlock comes back 0 when repair cut the BLOB off.
  bool CheckBlobChain(Integer& firstBlock, Integer recordID, Integer physicalRecord, Integer blobId);

 private:
  void CheckHeaders();
  void CheckTextParams();
  void CheckRecords();
  void CheckRecord(Integer n);
  // Gives the record a RecordID of its own when its stored one is 0 or already met.
  Integer CheckRecordID(Integer n, TBuffer& buffer);
  void CheckDeletedRecord(Integer n, Integer id, TBuffer& buffer);
  void CheckRecordKeys(Integer n, const Byte* data);
  void CheckBlobFields(Integer n, Integer id, TBuffer& buffer);
  // A chain's first block: the fault found, or null with it set right.
  const char* CheckFirstBlobBlock(TBlock& first, Integer blobId);
  void CheckIndexTrees();
  void RebuildIndexes();
  void RebuildRecordKeys(Integer n, TSortedIndexSlots& sorted);
  void CheckCounters();
  // Logs a finding, with the fixed ending when repairing; the result becomes false.
  void Finding(const String& line);

  TDataCursor& FCursor;
  TCursorState FState;
  const bool FVerifyOnly;
  const bool FUpgrade;
  const bool FForceRebuild;
  const String FDoing;
  const String FFixed;
  // The ending of a line that names a record: the bracket closed, and the fix when repairing.
  const String FEnding;
  bool FResult = true;
  bool FIndexesValid = true;
  bool FTextIndexed = false;
  Integer FIndexCount = 0;
  Integer FBlockCount = 0;
  Integer FLiveCount = 0;
  Integer FLargestID = 0;
  Integer FLargestAutoInc = 0;
  // Verification changes nothing, so it counts RecordIDs on a copy of the table's counter.
  Integer FLocalNextID = 0;
  std::vector<Byte> FKey;
};

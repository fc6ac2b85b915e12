#pragma once
// The face's steps behind TCursorScan: what SQL's planner and executor, and a filter's
// evaluation, take on a cursor beyond its own routines. The face implements them privately and
// hands them out only inside a TCursorScan, so they stay off the face other callers use.
#include <cstddef>
#include <vector>

#include "platform/rtl/FunctionRef.h"
#include "platform/rtl/Types.h"

class TExpToken;
class TIntegerRanges;
class TRecordsBitmap;
struct TKeyProbeMemo;

// How a merge of sorted values with an index's entries ended.
enum class TKeyMerge : Byte {
  Refused,  // the index does not order its first field by those bytes: nothing was matched
  Done,
  Changed,  // the index changed under the walk: what was matched is not to be trusted
};

class ICursorScanSteps {
 public:
  // --- index choice and key-range scans ----------------------------------------------------------
  // Whether an index of the table answers the condition; selects it. column gets the tested column.
  virtual bool SelectConditionIndex(TExpToken* node, TExpToken*& column) = 0;
  // TEXTSEARCH(constant words IN an indexed column) = TRUE.
  virtual bool IsTextSearchCondition(const TExpToken* node) const = 0;
  // The records of one comparison of the current index's first field with a value (nil: NULL).
  virtual void ScanComparison(TRecordsBitmap& bitmap, Byte op, Integer prefixLength, TExpToken* value) = 0;
  // Both comparisons of the current index's first field at once, when they bound it from both
  // sides with non-NULL values: one walk instead of two half-index walks.
  virtual bool ScanComparisonPair(TRecordsBitmap& bitmap, Byte op1, TExpToken* value1, Byte op2,
                                  TExpToken* value2) = 0;
  // The records whose text index holds every word of the text.
  virtual void ScanTextSearch(TRecordsBitmap& bitmap, SmallInt field, Integer length, const char* text,
                              const String& columnName) = 0;
  // The tree as comparisons of integer fields with constants of their own types, tested on a
  // record's bytes; false, with the ranges empty, when a part of it is none.
  virtual bool BuildRecordTests(const TExpToken* tree, TIntegerRanges& ranges) const = 0;
  // The physical numbers of the current index's entries whose first fieldCount fields equal the
  // record's, in index order; read from the leaves, not from the records. memo (may be null)
  // carries the place of one probe to the next, for probes in ascending key order.
  virtual void FindKeyEntries(const Byte* record, Integer fieldCount, std::vector<Integer>& numbers,
                              TKeyProbeMemo* memo) = 0;
  // Matches `count` distinct values of index `slot`'s first field, ascending, each given as that
  // field's key bytes (its not-null byte first, partSize bytes, back to back), with the entries
  // that hold them: match(value, physical number) for each, in key order. Values close together
  // step along the leaves, far ones search the leaf or the tree; nothing reads a record.
  virtual TKeyMerge MergeIndexKeys(Integer slot, const Byte* values, size_t count, Integer partSize,
                                   TFunctionRef<void(size_t, Integer)> match) = 0;
  // The visible records with their keys in one index's order, taken from the last key walk of a
  // filter when it met every one of them: visit(key, physical number) for each, and the index's
  // slot is returned. -1, with nothing visited, when it did not; nothing reads a record.
  virtual Integer VisitViewKeys(TFunctionRef<void(const Byte*, Integer)> visit) = 0;

  // --- a statement's reads and brackets -----------------------------------------------------------
  // Up to max next records, each with its physical number, as that many GetNextRecord calls would
  // give them; fewer only at the end. The cursor is left on the last.
  virtual Integer GetNextRecords(Byte* records, Integer* numbers, Integer max) = 0;
  // While on, forward steps in physical order without a filter or range take the records the cache
  // does not hold from the file in blocks, past the cache: for a scan that does not write the table.
  virtual void SetSequentialRead(bool on) = 0;
  virtual bool GetSequentialRead() const = 0;
  // A read snapshot of the table (TDataTable::BeginSnapshot) for the reads until the matching
  // end: the records, keys and BLOBs read meanwhile are of one committed state. The cursor
  // resynchronises when the table had changed. Nothing for a cursor that takes no locks or
  // reads no table files; they nest; closing the cursor ends those it holds.
  virtual void BeginReadSnapshot() = 0;
  virtual void EndReadSnapshot() = 0;
  // A statement that writes the table it reads keeps its own changes from counting as another's.
  virtual void SetChangeDetectionSuspended(bool on) = 0;
  virtual bool GetChangeDetectionSuspended() const = 0;
  // A change of many records ahead: their locks go under the table's lock range when that is free.
  // True when it was taken; each true is ended by EndBulkChange.
  virtual bool BeginBulkChange() = 0;
  virtual void EndBulkChange() = 0;

 protected:
  ~ICursorScanSteps() = default;
};

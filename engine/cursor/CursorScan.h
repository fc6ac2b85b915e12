#pragma once
// What SQL's planner and executor, and a filter's evaluation, reach of a cursor beyond the
// routines on its face. Made by TDataCursor::Scan() once per statement, lookup or filter step;
// the per-record reads are direct calls on the cursor's view and public routines, the rest one
// call through the face's scan steps.
#include <vector>

#include "engine/cursor/CursorScanSteps.h"
#include "engine/cursor/CursorViewState.h"

class TDataCursor;

class TCursorScan {
 public:
  TCursorScan(TDataCursor& cursor, const TCursorViewState& view, ICursorScanSteps& steps)
      : FCursor(cursor), FView(view), FSteps(steps) {}

  // --- per record ----------------------------------------------------------------------------------
  // Whether the active filters (and range) let the record through.
  bool PassesView(Integer physicalRecord) const { return FView.Includes(physicalRecord); }
  // A live record by its physical number, computed fields filled, without moving the cursor;
  // false for a number outside the table or a deleted record.
  bool ReadPhysicalRecord(Integer n, Byte* buffer);

  // --- through the face's steps --------------------------------------------------------------------
  bool SelectConditionIndex(TExpToken* node, TExpToken*& column) { return FSteps.SelectConditionIndex(node, column); }
  bool IsTextSearchCondition(const TExpToken* node) const { return FSteps.IsTextSearchCondition(node); }
  void ScanComparison(TRecordsBitmap& bitmap, Byte op, Integer prefixLength, TExpToken* value) {
    FSteps.ScanComparison(bitmap, op, prefixLength, value);
  }
  bool ScanComparisonPair(TRecordsBitmap& bitmap, Byte op1, TExpToken* value1, Byte op2, TExpToken* value2) {
    return FSteps.ScanComparisonPair(bitmap, op1, value1, op2, value2);
  }
  void ScanTextSearch(TRecordsBitmap& bitmap, SmallInt field, Integer length, const char* text,
                      const String& columnName) {
    FSteps.ScanTextSearch(bitmap, field, length, text, columnName);
  }
  bool BuildRecordTests(const TExpToken* tree, TIntegerRanges& ranges) const {
    return FSteps.BuildRecordTests(tree, ranges);
  }
  void FindKeyEntries(const Byte* record, Integer fieldCount, std::vector<Integer>& numbers,
                      TKeyProbeMemo* memo = nullptr) {
    FSteps.FindKeyEntries(record, fieldCount, numbers, memo);
  }
  TKeyMerge MergeIndexKeys(Integer slot, const Byte* values, size_t count, Integer partSize,
                           TFunctionRef<void(size_t, Integer)> match) {
    return FSteps.MergeIndexKeys(slot, values, count, partSize, match);
  }
  Integer VisitViewKeys(TFunctionRef<void(const Byte*, Integer)> visit) { return FSteps.VisitViewKeys(visit); }
  Integer GetNextRecords(Byte* records, Integer* numbers, Integer max) {
    return FSteps.GetNextRecords(records, numbers, max);
  }
  void SetSequentialRead(bool on) { FSteps.SetSequentialRead(on); }
  bool GetSequentialRead() const { return FSteps.GetSequentialRead(); }
  void BeginReadSnapshot() { FSteps.BeginReadSnapshot(); }
  void EndReadSnapshot() { FSteps.EndReadSnapshot(); }
  void SetChangeDetectionSuspended(bool on) { FSteps.SetChangeDetectionSuspended(on); }
  bool GetChangeDetectionSuspended() const { return FSteps.GetChangeDetectionSuspended(); }
  bool BeginBulkChange() { return FSteps.BeginBulkChange(); }
  void EndBulkChange() { FSteps.EndBulkChange(); }

 private:
  TDataCursor& FCursor;
  const TCursorViewState& FView;
  ICursorScanSteps& FSteps;
};

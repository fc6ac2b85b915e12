#pragma once
// One filter of a cursor: an expression over the record's fields or a
// callback of the dataset, with the bitmap of the physical records that
// pass it.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/storage/RecordsBitmap.h"
#include "engine/core/sys/SafeObject.h"
#include "engine/cursor/IntegerRanges.h"
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

class TDataCursor;

// True keeps the record.
using TFilterCallback =
    std::function<bool(TObject* data, Integer recordSize, const Byte* record, Integer physicalRecord)>;

inline constexpr Integer MaxCursorFilters = 64;
// Parent codes of an evaluation: the bitmap holds every record, or only candidates.
inline constexpr Byte FilterInputWhole = 0;
inline constexpr Byte FilterInputCandidates = 10;

// A safe object, so that its handle can cross the wire and be checked against its cursor.
class TFilter : public TSafeObject {
 public:
  explicit TFilter(TDataCursor* cursor);
  ~TFilter() override;
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  TDataCursor* Cursor;
  bool OwnsTree = false;
  TExpToken* Tree = nullptr;
  TObject* CallbackData = nullptr;
  TFilterCallback Callback;
  std::unique_ptr<TRecordsBitmap> Bitmap;
  bool Active = false;
  bool IsCallback = false;
  Byte OptimizationLevel = 0;
  bool Incremental = false;
  Cardinal RemoteHandle = 0;
  bool Reordered = false;
  // The tree as comparisons of integer fields with constants, tested on a record's bytes when a
  // changed record is tested again (empty: the tree is evaluated instead).
  TIntegerRanges RecordTests;

  void Evaluate(Byte parentCode);
  void EvaluateInto(TRecordsBitmap& bitmap, TExpToken* node, Byte parentCode);
  void ExcludeRecord(Integer physicalRecord);
  // Sets the record's bit, evaluates it and keeps the outcome in the bitmap.
  bool EvaluateRecord(Integer physicalRecord, const Byte* record);
  void Activate() { Active = true; }
  void Deactivate() { Active = false; }
  // Constants that stand for outer-query expressions take their current values.
  void ResolveOuterValues(TExpToken* node);
  // Takes RecordTests from the current tree.
  void FindRecordTests();
  // After the evaluation that set the bitmap: the data change count it ended at, and whether the
  // table stood at that count throughout.
  void NoteEvaluated(bool unchanged, Integer dataChangeCount);
  // Whether the bitmap still says of every record what its integer tests would: the tests decide
  // the whole tree, no callback is asked, and the table has not changed since the evaluation.
  bool BitsStandAt(Integer dataChangeCount) const { return FBitsExact && FEvaluatedAt == dataChangeCount; }

  void ScanCondition(TRecordsBitmap& bitmap, Byte op, Integer prefixLength, TExpToken* value, TExpToken* column);
  void ScanBetween(TRecordsBitmap& bitmap, Byte op, TExpToken* upper, TExpToken* lower, TExpToken* column);
  void ScanTextSearch(TRecordsBitmap& bitmap, SmallInt field, Integer length, const char* text,
                      const String& columnName);

 private:
  void EvaluateComparison(TRecordsBitmap& bitmap, TExpToken* node, Byte parentCode);
  void EvaluateInList(TRecordsBitmap& bitmap, TExpToken* node, Byte parentCode);
  void EvaluateBetween(TRecordsBitmap& bitmap, TExpToken* node, Byte parentCode);
  // col > a AND col < b (any strictness) on one index: one walk.
  bool EvaluateBoundedRange(TRecordsBitmap& bitmap, TExpToken* node);
  void EvaluateByRecord(TRecordsBitmap& bitmap, TExpToken* node, Byte parentCode);

  bool FBitsExact = false;
  Integer FEvaluatedAt = 0;
};

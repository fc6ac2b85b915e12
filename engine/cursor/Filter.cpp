// A filter of a cursor: its record test and the evaluation of its tree into a bitmap, through
// the cursor's indexes where they answer a condition and record by record where they do not.
#include <utility>

#include "engine/core/EngineError.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/cursor/CursorIndexGuard.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpPrepare.h"

namespace {

// Relies on the comparison codes lying together, with opEqual the lowest and opLessEqual the
// highest.
bool IsComparisonCode(Byte code) { return code >= opEqual && code <= opLessEqual; }

}  // namespace

TFilter::TFilter(TDataCursor* cursor) : TSafeObject(TOnFirstHandle{}), Cursor(cursor) {}

TFilter::~TFilter() {
  // The tree is freed here only when OwnsTree is set; otherwise whoever supplied it must keep it
  // alive while the filter uses it.
  if (OwnsTree) FreeExpTree(Tree);
}

void TFilter::ExcludeRecord(Integer physicalRecord) {
  // Physical record numbers start at 1. A number beyond the bitmap, or a filter without a bitmap
  // yet, is ignored and does not make the bitmap grow.
  if (Bitmap && physicalRecord >= 1 && Cardinal(physicalRecord) <= Bitmap->GetCount())
    Bitmap->Exclude(Cardinal(physicalRecord));
}

bool TFilter::EvaluateRecord(Integer physicalRecord, const Byte* record) {
  if (!Bitmap) Bitmap = std::make_unique<TRecordsBitmap>();
  const Integer count = Cursor->GetPhysicalRecordCount();
  // Sized before the range check, so the bitmap follows the table even when this record turns out
  // not to exist.
  if (Integer(Bitmap->GetCount()) != count) Bitmap->SetCount(Cardinal(std::max<Integer>(count, 0)));
  if (physicalRecord < 1 || physicalRecord > count) return false;
  const TIntegerRanges::TOutcome outcome =
      RecordTests.Empty() ? TIntegerRanges::TOutcome::Null
                          : RecordTests.Test([record](const void*) { return record; });
  if (outcome != TIntegerRanges::TOutcome::Null) {
    // Decided before the bit is touched: a small set would take the record in only to let it go.
    const bool passes = outcome == TIntegerRanges::TOutcome::Passes;
    passes ? Bitmap->Include(Cardinal(physicalRecord)) : Bitmap->Exclude(Cardinal(physicalRecord));
    return passes;
  }
  // Reached when there are no integer tests or they cannot decide. The bitmap goes along with the
  // call because the outcome is kept there; nothing is written back here.
  Bitmap->Include(Cardinal(physicalRecord));
  return Cursor->EvaluateFilterRecord(record, physicalRecord, Callback, CallbackData, IsCallback ? nullptr : Tree,
                                      Bitmap.get());
}

void TFilter::FindRecordTests() {
  // Cleared first, so a callback filter ends with no tests and EvaluateRecord asks the callback.
  RecordTests.Clear();
  if (!IsCallback) Cursor->Scan().BuildRecordTests(Tree, RecordTests);
}

void TFilter::NoteEvaluated(bool unchanged, Integer dataChangeCount) {
  // Reads RecordTests, so FindRecordTests must have run for the current tree before this. With an
  // exact evaluation noted at change count 7, BitsStandAt(7) holds and BitsStandAt(8) does not.
  FBitsExact = unchanged && !IsCallback && !RecordTests.Empty();
  FEvaluatedAt = dataChangeCount;
}

// Bitmap must already exist and have its size: unlike EvaluateRecord, this does not create it.
void TFilter::Evaluate(Byte parentCode) {
  if (IsCallback)
    Cursor->EvaluateRecords(*Bitmap, nullptr, Callback, CallbackData, parentCode);
  else
    EvaluateInto(*Bitmap, Tree, parentCode);
}

void TFilter::ResolveOuterValues(TExpToken* node) {
  if (!node) return;
  if (node->Kind == tkConstant && node->OuterSource) {
    TExpTreePtr value(FoldConstantOperand(node, node->OuterSource, nullptr, Cursor, Cursor->GetLocale(),
                                          &TDataCursor::GetFilterColumnValue));
    // When folding yields nothing, the constant keeps the value it had.
    if (value) node->AssignValue(*value);
  }
  ResolveOuterValues(node->Left);
  ResolveOuterValues(node->Right);
  for (TExpToken* argument : node->Arguments) ResolveOuterValues(argument);
}

void TFilter::EvaluateByRecord(TRecordsBitmap& bitmap, TExpToken* node, Byte parentCode) {
  Cursor->EvaluateRecords(bitmap, node, {}, nullptr, parentCode);
}

// Narrows the bitmap in place: it comes in holding the candidates and leaves holding those that
// pass. The levels that OptimizeExpression stored in the nodes decide between index and record
// evaluation.
void TFilter::EvaluateInto(TRecordsBitmap& bitmap, TExpToken* node, Byte parentCode) {
  if (!node || bitmap.GetCount() == 0) return;
  // Without a column the value is the same for every record, so one evaluation settles them all. A
  // true value leaves candidates as they are; only a whole-table evaluation fills the bitmap, and
  // must then take the deleted records out again.
  if (!ReferencesColumn(node)) {
    EvaluateExpression(node, nullptr, Cursor, Cursor->GetLocale(), &TDataCursor::GetFilterColumnValue);
    if (node->IsNull || node->GetValueWord() == 0) {
      bitmap.ClearAll();
    } else if (parentCode != FilterInputCandidates) {
      bitmap.SetAll();
      Cursor->RemoveDeletedRecords(bitmap);
    }
    return;
  }
  if (node->OptimizationLevel == 0 || Cursor->NoFilterIndexes) {
    EvaluateByRecord(bitmap, node, parentCode);
    return;
  }
  switch (node->Kind) {
    case tkUnaryOperator:
      if (node->Code == opNot) {
        // With candidates 1, 2, 3 of five records and an operand that passes 2, the inversion
        // gives 1, 3, 4, 5 and the intersection with the input gives 1, 3.
        const TRecordsBitmap input(bitmap);
        TRecordsBitmap copy(bitmap);
        EvaluateInto(copy, node->Left, parentCode);
        copy.Invert();
        // What failed the operand, among this node's own candidates.
        copy.AndWith(input);
        bitmap.Assign(copy);
        Cursor->RemoveDeletedRecords(bitmap);
        return;
      }
      if (node->Code == opNegate || node->Code == opPlusSign) {
        TRecordsBitmap copy(bitmap);
        EvaluateInto(copy, node->Left, parentCode);
        bitmap.Assign(copy);
      }
      return;
    case tkBinaryOperator:
      if (node->Code == opAnd) {
        // Returns false with the bitmap untouched, so the two halves can still be evaluated one
        // after the other.
        if (EvaluateBoundedRange(bitmap, node)) return;
        TRecordsBitmap a(bitmap);
        EvaluateInto(a, node->Left, FilterInputCandidates);
        a.AndWith(bitmap);
        // The right side starts from the survivors of the left: if 2 and 3 are left of 1 to 4,
        // only those two remain to be tested. This is why ReorderAndChain puts the better
        // condition on the left.
        TRecordsBitmap b(a);
        EvaluateInto(b, node->Right, FilterInputCandidates);
        b.AndWith(a);
        bitmap.Assign(b);
        return;
      }
      if (node->Code == opOr) {
        // Unless indexes decide both sides completely, records have to be read anyway, so one pass
        // tests the whole OR.
        if (node->OptimizationLevel != 2) {
          EvaluateByRecord(bitmap, node, parentCode);
          return;
        }
        const TRecordsBitmap input(bitmap);
        TRecordsBitmap a(bitmap);
        EvaluateInto(a, node->Left, parentCode);
        TRecordsBitmap b(a);
        // The copy of a only gives b its size. The right side must see the whole table, or records
        // the left side rejected could not pass. Input 1, 2, 5 with left 1 and right 2, 4 gives
        // the union 1, 2, 4, cut to 1, 2 by the input.
        b.SetAll();
        EvaluateInto(b, node->Right, FilterInputWhole);
        b.OrWith(a);
        b.AndWith(input);
        bitmap.Assign(b);
        return;
      }
      // OptimizeCondition gives other binary operators over a column level 0, so they have already
      // gone record by record above.
      if (IsComparisonCode(node->Code)) EvaluateComparison(bitmap, node, parentCode);
      return;
    case tkCompareOperator:
      EvaluateComparison(bitmap, node, parentCode);
      return;
    case tkExtendedOperator:
      if (node->Code == opInList || node->Code == opNotInList)
        EvaluateInList(bitmap, node, parentCode);
      else if (node->Code == opBetween || node->Code == opNotBetween)
        EvaluateBetween(bitmap, node, parentCode);
      else
        EvaluateByRecord(bitmap, node, parentCode);
      return;
    default:
      return;
  }
}

void TFilter::EvaluateComparison(TRecordsBitmap& bitmap, TExpToken* node, Byte parentCode) {
  TCursorIndexGuard restore(*Cursor);
  TExpToken* column = nullptr;
  // Tested first because the left side is a function call, which SelectConditionIndex does not
  // take for a column.
  if (Cursor->Scan().IsTextSearchCondition(node)) {
    TExpToken* words = node->Left->GetArgument(0);
    TExpToken* searched = node->Left->GetArgument(1);
    const String text = words->GetValueText();
    TRecordsBitmap work(bitmap.GetCount());
    ScanTextSearch(work, searched->FieldNumber, Integer(text.size()), text.c_str(), searched->ColumnName);
    work.AndWith(bitmap);
    bitmap.Assign(work);
    return;
  }
  if (!Cursor->Scan().SelectConditionIndex(node, column)) {
    EvaluateByRecord(bitmap, node, parentCode);
    return;
  }
  TRecordsBitmap work(bitmap.GetCount());
  ScanCondition(work, node->Code, node->Kind == tkCompareOperator ? node->PrefixLength : 0, node->Right, column);
  work.AndWith(bitmap);
  bitmap = std::move(work);
  // Only narrowed by the index: each candidate still answers for itself.
  if (node->OptimizationLevel == 1) EvaluateByRecord(bitmap, node, FilterInputCandidates);
}

// Both halves must still be at level 2 and choose the same index. Two bounds in the same
// direction, such as > 3 AND > 5, are turned down by ScanComparisonPair.
bool TFilter::EvaluateBoundedRange(TRecordsBitmap& bitmap, TExpToken* node) {
  TExpToken* a = node->Left;
  TExpToken* b = node->Right;
  auto plain = [](const TExpToken* c) {
    return c && c->Kind == tkBinaryOperator && c->Code >= opGreater && c->Code <= opLessEqual &&
           c->OptimizationLevel == 2 && c->Left && c->Left->Kind == tkColumnName;
  };
  if (!plain(a) || !plain(b) || a->Left->FieldNumber != b->Left->FieldNumber) return false;
  TCursorIndexGuard restore(*Cursor);
  TExpToken* column = nullptr;
  if (!Cursor->Scan().SelectConditionIndex(a, column)) return false;
  const Integer index = Cursor->GetIndexNumber();
  if (!Cursor->Scan().SelectConditionIndex(b, column) || Cursor->GetIndexNumber() != index) return false;
  TRecordsBitmap work(bitmap.GetCount());
  if (!Cursor->Scan().ScanComparisonPair(work, a->Code, a->Right, b->Code, b->Right)) return false;
  work.AndWith(bitmap);
  bitmap.Assign(work);
  return true;
}

void TFilter::EvaluateInList(TRecordsBitmap& bitmap, TExpToken* node, Byte parentCode) {
  TCursorIndexGuard restore(*Cursor);
  TExpToken* column = nullptr;
  if (!Cursor->Scan().SelectConditionIndex(node, column)) {
    EvaluateByRecord(bitmap, node, parentCode);
    return;
  }
  TRecordsBitmap found(bitmap.GetCount());
  TRecordsBitmap work(bitmap.GetCount());
  // Argument 0 is the tested column; the list starts at 1. Each scan clears work first, so it can
  // be reused.
  for (Integer i = 1; i < node->ArgumentCount(); ++i) {
    ScanCondition(work, opEqual, 0, node->GetArgument(i), column);
    found.OrWith(work);
  }
  if (node->Code == opNotInList) {
    // Every record is keyed, so the rest of the index is the rest of the table.
    ScanCondition(work, opNotEqual, 0, nullptr, column);
    TRecordsBitmap all(bitmap.GetCount());
    ScanCondition(all, opEqual, 0, nullptr, column);
    all.OrWith(work);
    // Inverting also sets the bits of records without a key, such as deleted ones; the
    // intersection with all keys removes them. A record with a NULL column stays in unless NULL is
    // listed.
    found.Invert();
    found.AndWith(all);
  }
  found.AndWith(bitmap);
  bitmap.Assign(found);
}

void TFilter::EvaluateBetween(TRecordsBitmap& bitmap, TExpToken* node, Byte parentCode) {
  TCursorIndexGuard restore(*Cursor);
  TExpToken* column = nullptr;
  if (!Cursor->Scan().SelectConditionIndex(node, column)) {
    EvaluateByRecord(bitmap, node, parentCode);
    return;
  }
  TRecordsBitmap work(bitmap.GetCount());
  // The node holds the lower bound before the upper, while ScanBetween takes the upper one first.
  ScanBetween(work, node->Code, node->GetArgument(2), node->GetArgument(1), column);
  work.AndWith(bitmap);
  bitmap.Assign(work);
}

void TFilter::ScanCondition(TRecordsBitmap& bitmap, Byte op, Integer prefixLength, TExpToken* value,
                            TExpToken* column) {
  (void)column;
  // The scan works on the first field of the index that is current, so SelectConditionIndex must
  // have succeeded before. A null value asks for the NULL keys' rules.
  Cursor->Scan().ScanComparison(bitmap, op, prefixLength, value && value->IsNull ? nullptr : value);
}

void TFilter::ScanBetween(TRecordsBitmap& bitmap, Byte op, TExpToken* upper, TExpToken* lower, TExpToken* column) {
  // The evaluator's >= lower AND <= upper, each with its own NULL rule.
  TRecordsBitmap high(bitmap.GetCount());
  // Refused when a bound is NULL; each half is then scanned alone and the results intersected.
  if (!Cursor->Scan().ScanComparisonPair(bitmap, opGreaterEqual, lower, opLessEqual, upper)) {
    ScanCondition(bitmap, opGreaterEqual, 0, lower, column);
    ScanCondition(high, opLessEqual, 0, upper, column);
    bitmap.AndWith(high);
  }
  // The complement is taken among keyed records only. For keys 3, 5, 9 and NULL, NOT BETWEEN 4 AND
  // 6 turns the set of 5 into 3, 9 and NULL.
  if (op == opNotBetween) {
    TRecordsBitmap all(bitmap.GetCount());
    ScanCondition(all, opEqual, 0, nullptr, column);
    ScanCondition(high, opNotEqual, 0, nullptr, column);
    all.OrWith(high);
    bitmap.Invert();
    bitmap.AndWith(all);
  }
}

void TFilter::ScanTextSearch(TRecordsBitmap& bitmap, SmallInt field, Integer length, const char* text,
                             const String& columnName) {
  Cursor->Scan().ScanTextSearch(bitmap, field, length, text, columnName);
}

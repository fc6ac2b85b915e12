#include "engine/sql/FastCondition.h"

#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/SourceTable.h"

namespace {

// The evaluator finds a column's field by its number and reads it by its position: only where
// the two agree is it sure which bytes it reads.
bool LocateColumn(const TExpToken* column, const TExpToken*, TIntegerFieldPlace& place) {
  if (column->ColumnSource == nullptr || !column->ColumnSource->IsQuerySourceTable() ||
      !TIntegerRanges::IsIntegerType(column->DataType))
    return false;
  const auto* table = static_cast<const TSourceTable*>(column->ColumnSource);
  TDataCursor* cursor = table->Cursor;
  if (cursor == nullptr || column->FieldNumber < 1 || column->FieldNumber > cursor->GetFieldCount()) return false;
  const TFieldDesc& field = *cursor->GetFieldDesc(column->FieldNumber);
  if (field.FieldNo != column->FieldNumber || field.DataType != column->DataType) return false;
  if (size_t(field.Offset) + 1 + size_t(TIntegerRanges::WidthOf(field.DataType)) > size_t(cursor->GetRecordSize()))
    return false;
  place = {table, field.Offset, field.DataType};
  return true;
}

}  // namespace

bool TFastCondition::Build(const TExpToken* tree) {
  FTree = nullptr;
  // A NULL lies in no range, as the evaluator compares it.
  if (!FRanges.Build(tree, TIntegerRanges::TNullRule::InNoRange, LocateColumn)) return false;
  FTree = tree;
  return true;
}

bool TFastCondition::Passes() const {
  // A missing row reads as NULLs, as the evaluator's column callback gives them.
  return FRanges.Test([](const void* source) -> const Byte* {
           const auto* table = static_cast<const TSourceTable*>(source);
           return table->NullRow || table->RecordBuffer.empty() ? nullptr : table->RecordBuffer.data();
         }) == TIntegerRanges::TOutcome::Passes;
}

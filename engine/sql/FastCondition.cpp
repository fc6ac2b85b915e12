#include "engine/sql/FastCondition.h"

#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/SourceTable.h"

// The evaluator finds a column's field by its number and reads it by its position: only where
// the two agree is it sure which bytes it reads.
bool LocateIntegerColumn(const TExpToken* column, TIntegerFieldPlace& place) {
  if (column == nullptr || column->Kind != tkColumnName || column->ColumnSource == nullptr ||
      !column->ColumnSource->IsQuerySourceTable() || !TIntegerRanges::IsIntegerType(column->DataType))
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

bool TFastCondition::Build(const TExpToken* tree) {
  FTree = nullptr;
  // A NULL lies in no range, as the evaluator compares it.
  const auto locate = [](const TExpToken* column, const TExpToken*, TIntegerFieldPlace& place) {
    return LocateIntegerColumn(column, place);
  };
  if (!FRanges.Build(tree, TIntegerRanges::TNullRule::InNoRange, locate)) return false;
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

bool TFastCondition::PassesWith(const void* source, const Byte* row) const {
  return FRanges.Test([source, row](const void* s) -> const Byte* {
           if (s == source) return row;
           const auto* table = static_cast<const TSourceTable*>(s);
           return table->NullRow || table->RecordBuffer.empty() ? nullptr : table->RecordBuffer.data();
         }) == TIntegerRanges::TOutcome::Passes;
}

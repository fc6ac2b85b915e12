// Evaluation over the current source rows and over result rows.
#include "engine/core/FieldTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/sql/DataQuery.h"

namespace {

bool IsTrue(const TExpToken* tree) { return tree != nullptr && !tree->IsNull && tree->GetValueWord() != 0; }

void ReadColumn(TDataQuery& query, TDataCursor& cursor, const Byte* record, TExpToken* column) {
  const TFieldDesc* field = cursor.GetFieldDescByNumber(column->FieldNumber);
  // BLOB values are read through the cursor's BLOB buffers, which this layer does not open yet;
  // a NULL in their place would be a wrong answer.
  if (field->DataType == FIELD_TYPE_BLOB) query.RaiseExecutionError("BLOB column values can't be read here");
  column->SetDataSize(field->PhysicalSize);
  bool isNull = false;
  cursor.GetFieldValue(column->FieldNumber, record, isNull, column->GetValue());
  column->IsNull = isNull;
}

}  // namespace

void TDataQuery::GetSourceColumnValue(void* query, const Byte*, TExpToken* column) {
  auto* table = dynamic_cast<TSourceTable*>(column->ColumnSource);
  if (table == nullptr || table->Cursor == nullptr || table->RecordBuffer.empty() || table->NullRow) {
    column->IsNull = true;
    return;
  }
  ReadColumn(*static_cast<TDataQuery*>(query), *table->Cursor, table->RecordBuffer.data(), column);
}

void TDataQuery::GetResultColumnValue(void* query, const Byte* record, TExpToken* column) {
  auto* self = static_cast<TDataQuery*>(query);
  if (self->ResultCursor == nullptr || record == nullptr) {
    column->IsNull = true;
    return;
  }
  ReadColumn(*self, *self->ResultCursor, record, column);
}

void TDataQuery::EvaluateOverSources(TExpToken* tree) {
  if (tree != nullptr) EvaluateExpression(tree, nullptr, this, LocaleId, GetSourceColumnValue);
}

bool TDataQuery::EvaluateScanExpression() {
  EvaluateOverSources(ScanExpression);
  return IsTrue(ScanExpression);
}

bool TDataQuery::EvaluatePostJoinExpression() {
  EvaluateOverSources(PostJoinExpression);
  return IsTrue(PostJoinExpression);
}

bool TDataQuery::EvaluateHaving(const Byte* resultRow) {
  if (Having == nullptr) return true;
  EvaluateExpression(Having, resultRow, this, LocaleId, GetResultColumnValue);
  return IsTrue(Having);
}

// Evaluation over the current source rows and over result rows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/storage/FieldTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/sql/DataQuery.h"
#include "platform/rtl/ScopeExit.h"

namespace {

bool IsTrue(const TExpToken* tree) { return tree != nullptr && !tree->IsNull && tree->GetValueWord() != 0; }

// A BLOB is read whole through a buffer of its own, freed again at once (also on failure), so
// no row leaves BLOB buffers open behind it; a memo gains its terminating zero.
void ReadBlobColumn(TDataCursor& cursor, const Byte* record, const TFieldDesc& field, TExpToken* column) {
  bool isNull = false;
  cursor.GetFieldValue(column->FieldNumber, record, isNull, nullptr);
  column->IsNull = isNull;
  const bool memo = field.SubType == FIELD_SUBTYPE_MEMO;
  if (isNull) {
    // Nothing of an earlier row's value stays behind the NULL.
    column->SetDataSize(memo ? 1 : 0);
    column->GetValue()[0] = 0;
    return;
  }
  std::vector<Byte> copy(record, record + cursor.GetRecordSize());
  Integer size = 0;
  cursor.OpenBlob(column->FieldNumber, copy.data(), false, size, false, false, 0);
  TScopeExit release([&] { cursor.FreeBlob(column->FieldNumber, copy.data(), false, false); });
  const Integer bytes = size + (memo ? 1 : 0);
  column->SetValueCapacity(std::max<Integer>(bytes, 1));
  column->SetDataSize(bytes);
  Integer count = 0;
  if (size > 0) cursor.GetBlob(column->FieldNumber, copy.data(), false, count, size, column->GetValue(), 0);
  if (memo) column->GetValue()[size] = 0;
}

void ReadColumn(TDataCursor& cursor, const Byte* record, TExpToken* column) {
  const TFieldDesc* field = cursor.GetFieldDescByNumber(column->FieldNumber);
  if (field->DataType == FIELD_TYPE_BLOB) {
    ReadBlobColumn(cursor, record, *field, column);
    return;
  }
  column->SetDataSize(field->PhysicalSize);
  bool isNull = false;
  cursor.GetFieldValue(column->FieldNumber, record, isNull, column->GetValue());
  column->IsNull = isNull;
}

void ClearColumn(TDataCursor& cursor, TExpToken* column) {
  const TFieldDesc* field = cursor.GetFieldDescByNumber(column->FieldNumber);
  const bool memo = field->DataType == FIELD_TYPE_BLOB && field->SubType == FIELD_SUBTYPE_MEMO;
  const Integer bytes = field->DataType == FIELD_TYPE_BLOB ? (memo ? 1 : 0) : field->PhysicalSize;
  column->SetValueCapacity(std::max<Integer>(bytes, 1));
  column->SetDataSize(bytes);
  std::memset(column->GetValue(), 0, size_t(std::max<Integer>(bytes, 1)));
  column->IsNull = true;
}

}  // namespace

void TDataQuery::GetSourceColumnValue(void*, const Byte*, TExpToken* column) {
  // Asked of the source, not by a cast that searches the class tree: every row reads its columns here.
  IExpColumnSource* source = column->ColumnSource;
  auto* table = source != nullptr && source->IsQuerySourceTable() ? static_cast<TSourceTable*>(source) : nullptr;
  if (table == nullptr || table->Cursor == nullptr || table->RecordBuffer.empty()) {
    column->IsNull = true;
    return;
  }
  if (table->NullRow) {
    // Texts are concatenated and ordered by the bytes they hold: the empty row holds nothing, not
    // the last row the target read.
    ClearColumn(*table->Cursor, column);
    return;
  }
  ReadColumn(*table->Cursor, table->RecordBuffer.data(), column);
}

void TDataQuery::GetResultColumnValue(void* query, const Byte* record, TExpToken* column) {
  auto* self = static_cast<TDataQuery*>(query);
  if (self->ResultCursor == nullptr || record == nullptr) {
    column->IsNull = true;
    return;
  }
  ReadColumn(*self->ResultCursor, record, column);
}

void TDataQuery::EvaluateOverSources(TExpToken* tree) {
  if (tree != nullptr) EvaluateExpression(tree, nullptr, this, LocaleId, GetSourceColumnValue);
}

bool TDataQuery::EvaluateScanExpression() {
  if (FastScan.IsFor(ScanExpression)) return FastScan.Passes();
  EvaluateOverSources(ScanExpression);
  return IsTrue(ScanExpression);
}

bool TDataQuery::EvaluatePostJoinExpression() {
  if (FastPostJoin.IsFor(PostJoinExpression)) return FastPostJoin.Passes();
  EvaluateOverSources(PostJoinExpression);
  return IsTrue(PostJoinExpression);
}

void TDataQuery::PrepareFastConditions() {
  FastScan.Build(HasScanExpression ? ScanExpression : nullptr);
  FastPostJoin.Build(HasPostJoinExpression ? PostJoinExpression : nullptr);
}

bool TDataQuery::EvaluateHaving(const Byte* resultRow) {
  if (Having == nullptr) return true;
  EvaluateExpression(Having, resultRow, this, LocaleId, GetResultColumnValue);
  return IsTrue(Having);
}

/*
 * Shows a pair of engine buffers, current and old, as a dataset that holds exactly one record.
 * Bind stores the cursor and buffers, opening builds the fields from the cursor's descriptions,
 * and field reads and writes then go through the cursor straight to the bound buffer. The table
 * layout flag picks one of two parallel sets of cursor calls, and field numbers and buffer layout
 * agree only while every access follows that flag.
 */
#include "engine/components/ZDBRecordDataSet.h"

#include <algorithm>

#include "engine/core/EngineErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"

void TZDBRecordDataSet::Bind(TDataCursor* Cursor, Integer RecordNumber, bool TableLayout, TRecordBuffer Buffer,
                             TRecordBuffer OldBuffer) {
  // Only the pointers are kept, so the cursor and both buffers must stay valid until the next Bind
  // or the last field access.
  FCursor = Cursor;
  FRecordNumber = RecordNumber;
  FTableLayout = TableLayout;
  FBuffer = Buffer;
  FOldBuffer = OldBuffer;
  // A fresh record: the next fetch finds it whatever the last one left.
  FPosition = 0;
}

void TZDBRecordDataSet::ClearFieldDefs() { GetFieldDefs()->Clear(); }

bool TZDBRecordDataSet::GetActiveRecordBuffer(TRecordBuffer& Buffer) {
  // The result is true even when the chosen buffer is null, as the old one may be; callers test
  // the pointer themselves.
  Buffer = GetState() == dsOldValue ? FOldBuffer : FBuffer;
  return true;
}

Integer TZDBRecordDataSet::GetRecordSize() const { return FCursor != nullptr ? FCursor->GetRecordSize() : 0; }

// --- open and close ------------------------------------------------------------------------------

void TZDBRecordDataSet::InternalOpen() {
  // Clearing the flag makes Update rebuild the definitions, since a new Bind may have brought
  // another cursor or layout.
  GetFieldDefs()->SetUpdated(false);
  GetFieldDefs()->Update();
  LoadIndexFields();
  if (GetDefaultFields()) CreateFields();
  BindFields(true);
  FPosition = 0;
}

void TZDBRecordDataSet::InternalClose() {
  BindFields(false);
  if (GetDefaultFields()) DestroyFields();
  FIndexFields.clear();
}

void TZDBRecordDataSet::InternalInitFieldDefs() {
  ClearFieldDefs();
  // Unbound: no fields, and no record to fetch.
  if (FCursor == nullptr) return;
  // The count and the descriptions must come from the same layout. Field numbers start at 1, and
  // an excluded field gets no definition but still uses up its number.
  const Integer count = FTableLayout ? FCursor->GetFieldCount() : FCursor->GetCursorFieldCount();
  for (Integer n = 1; n <= count; ++n) {
    const TFieldDesc* desc = FTableLayout ? FCursor->GetTableFieldDesc(n) : FCursor->GetFieldDesc(n);
    if (desc == nullptr || desc->Excluded) continue;
    AddFieldDesc(*desc);
  }
}

void TZDBRecordDataSet::LoadIndexFields() {
  FIndexFields.clear();
  if (FCursor == nullptr) return;
  Integer number = FCursor->GetIndexNumber();
  // Physical order (or none chosen yet) reads as the primary index.
  if (number < 0 || number > 31) number = 0;
  const TIndexDesc& desc = FCursor->GetIndexDesc(number);
  // Only the first FieldCount entries of the index description are key fields.
  FIndexFields.assign(desc.FieldNumbers.begin(), desc.FieldNumbers.begin() + desc.FieldCount);
}

bool TZDBRecordDataSet::GetIsIndexField(TField* Field) {
  // A field without a positive number has no column in the cursor, so it cannot belong to the
  // index.
  const Integer number = Field->GetFieldNo();
  return number > 0 && std::find(FIndexFields.begin(), FIndexFields.end(), SmallInt(number)) != FIndexFields.end();
}

// --- the single record ---------------------------------------------------------------------------------

TGetResult TZDBRecordDataSet::GetRecord(TRecordBuffer, TGetMode GetMode, bool DoCheck) {
  if (FCursor == nullptr) {
    if (DoCheck) DatabaseError(LoadResString(&SDataSetClosed), this);
    return grError;
  }
  // FPosition is 0 before the record, 1 on it and 2 after it. From 0, gmNext moves to 1 and
  // returns grOK, and a second gmNext moves to 2 and returns grEOF; gmPrior from 2 finds the
  // record again, and another gmPrior reaches 0 with grBOF.
  switch (GetMode) {
    case gmCurrent:
      return FPosition == 1 ? grOK : FPosition > 1 ? grEOF : grBOF;
    case gmNext:
      ++FPosition;
      return FPosition == 1 ? grOK : grEOF;
    case gmPrior:
      --FPosition;
      return FPosition == 1 ? grOK : FPosition < 1 ? grBOF : grEOF;
  }
  return grError;
}

// --- field data -------------------------------------------------------------------------------------------

void TZDBRecordDataSet::ReadField(Integer FieldNo, const Byte* Record, bool& IsNull, Byte* Value) {
  if (FTableLayout)
    FCursor->GetTableFieldValue(FieldNo, Record, IsNull, Value);
  else
    FCursor->GetFieldValue(FieldNo, Record, IsNull, Value);
}

bool TZDBRecordDataSet::GetFieldData(TField* Field, void* Buffer) {
  return GetFieldData(Field->GetFieldNo(), Buffer);
}

bool TZDBRecordDataSet::GetFieldData(Integer FieldNo, void* Buffer) {
  TRecordBuffer record = nullptr;
  GetActiveRecordBuffer(record);
  // No old record (an insert) reads as all null.
  if (FCursor == nullptr || record == nullptr || FieldNo <= 0) return false;
  bool isNull = true;
  // A BLOB field has no native value here (its slot holds the engine's handle): only its null flag.
  const TFieldDesc* desc = FTableLayout ? FCursor->GetTableFieldDesc(FieldNo) : FCursor->GetFieldDesc(FieldNo);
  Byte* value = desc != nullptr && desc->DataType == FIELD_TYPE_BLOB ? nullptr : static_cast<Byte*>(Buffer);
  ReadField(FieldNo, record, isNull, value);
  // False means null, the same answer as for a missing record.
  return !isNull;
}

void TZDBRecordDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = GetState();
  if (state != dsEdit && state != dsInsert && state != dsSetKey) return;
  const Integer number = Field->GetFieldNo();
  TRecordBuffer record = nullptr;
  GetActiveRecordBuffer(record);
  if (number <= 0 || FCursor == nullptr || record == nullptr) return;
  const Byte* value = static_cast<const Byte*>(Buffer);
  if (FTableLayout)
    FCursor->SetTableFieldValue(number, record, value);
  else
    FCursor->SetFieldValue(number, record, false, value);
  // The value is already in the engine's buffer at this point, which is why posting has nothing
  // left to store; the event only announces the change.
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
}

void TZDBRecordDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value) {
  if (State == dsOldValue) return;
  TZDBBaseDataSet::SetStateFieldValue(State, Field, Value);
}

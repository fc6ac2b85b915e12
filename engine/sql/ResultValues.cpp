// Values between source records, expression nodes and result rows.
#include "engine/sql/ResultValues.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/expr/ExpConvert.h"
#include "engine/sql/DataQuery.h"

namespace detail {

bool IsCountStarColumn(const TResultField& c) {
  if (c.AggregateKind != akCount || c.Expression == nullptr) return false;
  const TExpToken* a = c.Expression->GetArgument(0);
  return a == nullptr || (a->Kind == tkColumnName && a->ColumnName == "*");
}

bool IsPlainColumn(const TResultField& c) {
  return c.AggregateKind == akNone && !c.IsExpression && c.SourceTable != nullptr && c.FieldNumber > 0;
}

bool IsIntegerType(Byte type) {
  return type == FIELD_TYPE_INTEGER || type == FIELD_TYPE_DATE || type == FIELD_TYPE_TIME ||
         type == FIELD_TYPE_LARGEINT || type == FIELD_TYPE_SMALLINT || type == FIELD_TYPE_WORD;
}

// A field's value as a typed node.
void ReadFieldValue(TDataQuery& q, TDataCursor& cursor, const Byte* record, Integer field, TExpToken& out) {
  const TFieldDesc* d = cursor.GetFieldDescByNumber(field);
  if (d->DataType == FIELD_TYPE_BLOB) q.RaiseExecutionError("BLOB column values can't be read here");
  out.DataType = d->DataType;
  out.SubType = d->SubType;
  out.Size = d->PhysicalSize;
  out.Scale = d->PhysicalDecimals;
  out.SetDataSize(d->PhysicalSize);
  bool isNull = false;
  cursor.GetFieldValue(field, record, isNull, out.GetValue());
  out.IsNull = isNull;
}

// Writes the value converted to the field's type; NULL when it does not convert.
void StoreFieldValue(TDataCursor& cursor, Byte* record, Integer field, const TExpToken& value) {
  const TFieldDesc* d = cursor.GetFieldDescByNumber(field);
  if (value.IsNull) {
    cursor.SetFieldValue(field, record, false, nullptr);
    return;
  }
  // Same type and size: the conversion would hand the bytes back as they are.
  constexpr Integer plainLimit = 256;
  if (value.DataType == d->DataType && value.Size == d->PhysicalSize && d->DataType != FIELD_TYPE_BLOB &&
      d->PhysicalSize <= plainLimit && value.GetValueCapacity() >= d->PhysicalSize) {
    std::array<Byte, plainLimit + 4> bytes{};
    std::memcpy(bytes.data(), value.GetValue(), size_t(d->PhysicalSize));
    if (d->DataType == FIELD_TYPE_STRING) {
      std::fill(std::find(bytes.begin(), bytes.begin() + d->PhysicalSize, Byte(0)), bytes.end(), Byte(0));
    }
    cursor.SetFieldValue(field, record, false, bytes.data());
    return;
  }
  TExpToken target;
  target.DataType = d->DataType;
  target.SubType = d->SubType;
  target.Size = d->PhysicalSize;
  target.Scale = d->PhysicalDecimals;
  target.SetDataSize(d->PhysicalSize);
  AssignConvertedValue(target, value);
  if (target.IsNull) {
    cursor.SetFieldValue(field, record, false, nullptr);
    return;
  }
  std::vector<Byte> bytes(size_t(d->PhysicalSize) + 4, 0);
  std::memcpy(bytes.data(), target.GetValue(), std::min<size_t>(bytes.size(), size_t(target.GetValueCapacity())));
  if (d->DataType == FIELD_TYPE_STRING) {
    const size_t used = std::min<size_t>(std::strlen(reinterpret_cast<const char*>(bytes.data())), d->PhysicalSize);
    std::fill(bytes.begin() + std::ptrdiff_t(used), bytes.end(), Byte(0));
  }
  cursor.SetFieldValue(field, record, false, bytes.data());
}

// A BLOB value copied whole from one record into another cursor's record; the target's buffer
// goes with the record's post.
void CopyBlobValue(TDataCursor& source, const Byte* record, Integer field, TDataCursor& target, Byte* row,
                   Integer column) {
  const TFieldDesc* d = source.GetFieldDescByNumber(field);
  if (IsFieldNull(*d, record)) {
    target.SetFieldValue(column, row, false, nullptr);
    return;
  }
  // The source record gets a buffer handle of its own while it is read.
  std::vector<Byte> copy(record, record + source.GetRecordSize());
  Integer size = 0;
  source.OpenBlob(field, copy.data(), false, size, false, false, 0);
  std::vector<Byte> bytes(size_t(std::max<Integer>(size, 1)), 0);
  Integer count = 0;
  if (size > 0) source.GetBlob(field, copy.data(), false, count, size, bytes.data(), 0);
  source.FreeBlob(field, copy.data(), false, false);
  Integer opened = 0;
  target.OpenBlob(column, row, false, opened, true, false, BLOB_OPEN_READWRITE);
  if (count > 0) target.PutBlob(column, row, false, count, bytes.data(), 0);
}



// Puts the cursor on a physical record, in physical order.
bool PositionOnPhysical(TDataCursor& cursor, Integer number) {
  cursor.SetIndexNumber(255);
  std::vector<Byte> bookmark(size_t(std::max<Integer>(cursor.GetKeySize(), 4)), 0);
  std::memcpy(bookmark.data(), &number, 4);
  return cursor.SetToBookmark(bookmark.data(), false, false) && cursor.GetPhysicalRecordNumber() == number;
}

}  // namespace detail

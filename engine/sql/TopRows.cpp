/*
 * Keeps the best rows offered to it, up to a fixed count, in a heap whose front is the worst of
 * them. The caller asks Admits before it builds a row, passes the built row to Offer, and collects
 * the survivors with Take. Both tests compare keys built by the result cursor, so a row must
 * already carry its RecordID when it is offered.
 */
#include "engine/sql/TopRows.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/ResultField.h"
#include "engine/sql/SourceTable.h"

namespace {

// Values the row builder writes byte for byte: a field of the same type and size that it stores
// without a conversion and the cursor without a rewrite (texts are trimmed, booleans folded).
bool CopiesRaw(const TFieldDesc& source, const TFieldDesc& target) {
  constexpr Integer plainLimit = 256;
  return source.FieldNo > 0 && target.FieldNo > 0 && source.DataType == target.DataType &&
         source.PhysicalSize == target.PhysicalSize && source.PhysicalSize <= plainLimit &&
         source.DataType != FIELD_TYPE_STRING && source.DataType != FIELD_TYPE_BOOLEAN &&
         source.DataType != FIELD_TYPE_BLOB;
}

}  // namespace

TTopRows::TTopRows(TDataCursor& result, Integer count, std::vector<const TResultField*> keyColumns,
                   TCopyColumn copy)
    : FResult(result), FCount(size_t(std::max<Integer>(count, 0))), FCopy(std::move(copy)) {
  // A count of 0, or a negative one raised to 0, admits and keeps nothing.
  if (FCount == 0) return;
  // Selected before the key size is read, since sizes and comparisons follow the index in use.
  FResult.SetIndexNumber(0);
  FKeySize = size_t(FResult.GetKeySize());
  FScratch.assign(size_t(KeyBufferSize), 0);
  if (keyColumns.empty()) return;
  FKeyRow.assign(size_t(FResult.GetRecordSize()), 0);
  // Cleared just once: FillKeyRow later overwrites the key columns and leaves the other fields as
  // they are here.
  FResult.ClearRecord(FKeyRow.data());
  for (const TResultField* c : keyColumns) {
    const TFieldDesc* source = c->SourceTable->Cursor->GetFieldDescByNumber(c->FieldNumber);
    const TFieldDesc* target = FResult.GetFieldDesc(c->ColumnNumber);
    FKeyColumns.push_back({c, source, target, CopiesRaw(*source, *target)});
  }
  const TKeyColumn& first = FKeyColumns.front();
  const Byte type = first.Target->DataType;
  // The shortcut holds only if the first sort column is copied raw, is the index's first field at
  // its full key size, and takes at most 8 bytes, because CompareLeadingField works in small fixed
  // buffers.
  FLeadingRaw = first.Raw && type != FIELD_TYPE_BCD && FResult.GetKeyIndex().FieldCount > 0 &&
                FResult.GetKeyIndex().FieldNumbers[0] == first.Column->ColumnNumber &&
                FResult.GetKeys().GetKeyFieldSize(0) == FieldKeySize(*first.Target) && FieldKeySize(*first.Target) <= 8;
  // One more for the flag byte in front of the value: a 4-byte field compares 5 bytes.
  FLeadingSize = size_t(FResult.GetKeys().GetKeyFieldSize(0)) + 1;
  FLeadingDescending = FResult.GetKeyIndex().FieldDescending[0];
}

bool TTopRows::Before(const TEntry& a, const TEntry& b) const {
  return FResult.CompareKeys(a.Key.data(), b.Key.data(), Integer(FKeySize)) < 0;
}

void TTopRows::FillKeyRow() {
  for (const TKeyColumn& k : FKeyColumns) {
    const TSourceTable& table = *k.Column->SourceTable;
    Byte* slot = FKeyRow.data() + k.Target->Offset;
    const size_t size = size_t(k.Target->PhysicalSize);
    if (!k.Raw) {
      FCopy(*k.Column, FKeyRow.data());
    } else if (table.NullRow || table.RecordBuffer[size_t(k.Source->Offset)] == 0) {
      // Flag and value are zeroed together, so a NULL leaves nothing of the previous candidate in
      // the reused row.
      std::memset(slot, 0, size + 1);
    } else {
      slot[0] = 1;
      std::memcpy(slot + 1, table.RecordBuffer.data() + k.Source->Offset + 1, size);
    }
  }
}

// Valid only when FLeadingRaw is set. The first differing byte decides: 1, 0, 5 against 1, 0, 7
// gives -1 ascending and 1 descending.
int TTopRows::CompareLeadingField(const Byte* key) {
  const TKeyColumn& k = FKeyColumns.front();
  const TSourceTable& table = *k.Column->SourceTable;
  // Stays all zero for a NULL, whose flag 0 then differs from the 1 of a value at the first byte.
  std::array<Byte, 16> part{};
  const Byte* from = table.RecordBuffer.data() + k.Source->Offset;
  if (!table.NullRow && from[0] != 0) {
    std::array<Byte, 8> value{};
    std::memcpy(value.data(), from + 1, size_t(k.Target->PhysicalSize));
    part[0] = 1;
    FieldValueToKey(*k.Target, value.data(), part.data(), FResult.GetKeys().GetKeyLocale(),
                    FResult.GetKeyIndex().CaseInsensitive);
  }
  // Key bytes of a field that is not text compare as unsigned bytes, turned round when descending.
  for (size_t i = 0; i < FLeadingSize; ++i)
    if (part[i] != key[i]) return (part[i] < key[i]) != FLeadingDescending ? -1 : 1;
  return 0;
}

bool TTopRows::Admits(Integer recordId) {
  if (FCount == 0) return false;
  // Until the heap is full there is no worst row to beat, and without key columns the ranking has
  // to wait for Offer.
  if (FHeap.size() < FCount || FKeyColumns.empty()) return true;
  if (FLeadingRaw) {
    const int leading = CompareLeadingField(FHeap.front().Key.data());
    if (leading != 0) return leading < 0;
  }
  FillKeyRow();
  // The RecordID takes part in the key, so a candidate that ties on the sort columns ranks behind
  // the rows that came earlier.
  SetRecordID(FKeyRow.data(), recordId);
  FResult.BuildKey(FKeyRow.data(), FScratch.data());
  return FResult.CompareKeys(FScratch.data(), FHeap.front().Key.data(), Integer(FKeySize)) < 0;
}

void TTopRows::Offer(std::vector<Byte>&& row) {
  if (FCount == 0) return;
  const auto before = [this](const TEntry& a, const TEntry& b) { return Before(a, b); };
  FResult.BuildKey(row.data(), FScratch.data());
  if (FHeap.size() == FCount) {
    // Only a row strictly before the worst replaces it. With a count of 3 and keys 2, 5 and 9
    // kept, 7 pushes out 9, while 9 or 12 is dropped.
    if (FResult.CompareKeys(FScratch.data(), FHeap.front().Key.data(), Integer(FKeySize)) >= 0) return;
    std::pop_heap(FHeap.begin(), FHeap.end(), before);
    FHeap.pop_back();
  }
  // Only the used part of the scratch buffer is copied. The key was built from the row above,
  // before the row is moved away here.
  FHeap.push_back({std::vector<Byte>(FScratch.begin(), FScratch.begin() + std::ptrdiff_t(FKeySize)), std::move(row)});
  std::push_heap(FHeap.begin(), FHeap.end(), before);
}

std::vector<std::vector<Byte>> TTopRows::Take() {
  // Sorting by RecordID destroys the heap order, which no longer matters because the heap is
  // emptied below.
  std::sort(FHeap.begin(), FHeap.end(),
            [](const TEntry& a, const TEntry& b) { return GetRecordID(a.Row.data()) < GetRecordID(b.Row.data()); });
  std::vector<std::vector<Byte>> rows;
  for (TEntry& e : FHeap) rows.push_back(std::move(e.Row));
  FHeap.clear();
  return rows;
}

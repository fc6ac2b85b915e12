// COUNT(*) over two tables joined by one equality of integer columns, the joined table's index
// leading with its column: the driver's join values, sorted, are merged with that index's
// entries. A match the key decides needs neither its record nor a joined row.
#include <algorithm>
#include <vector>

#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/storage/NumberKeys.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/CursorScan.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/cursor/IntegerRanges.h"
#include "engine/cursor/Keys.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/Join.h"
#include "engine/sql/JoinLookup.h"
#include "engine/sql/ResultBuilder.h"
#include "engine/sql/ResultValues.h"
#include "platform/rtl/ByteIO.h"

using namespace detail;

namespace {

// A field read from its record's bytes, of an integer type.
const TFieldDesc* CountedField(const TSourceTable* table, const TExpToken* column) {
  if (table == nullptr || table->Cursor == nullptr || column->FieldNumber < 1) return nullptr;
  const TFieldDesc* field = table->Cursor->GetFieldDescByNumber(column->FieldNumber);
  if (field == nullptr || field->FieldNo < 0 || field != table->Cursor->GetFieldDesc(column->FieldNumber) ||
      !IsExactType(field->DataType))
    return nullptr;
  return field;
}

// The target's rows are its view: filters applied already, nothing else narrowing it.
bool ViewIsFilters(const TDataCursor& cursor) {
  if (cursor.IsRemote() || cursor.GetRanged()) return false;
  for (Integer i = 0; i < cursor.GetFilterCount(); ++i) {
    const TFilter* f = cursor.GetFilter(i);
    if (!f->Active || f->Incremental || f->IsCallback) return false;
  }
  return true;
}

Integer LeadingIndex(TDataCursor& cursor, SmallInt field) {
  Integer best = -1;
  for (Integer slot = 0; slot <= cursor.GetIndexCount(); ++slot) {
    const TIndexDesc& desc = cursor.GetIndexDesc(slot);
    if (desc.FieldCount == 0 || desc.FieldNumbers[0] != field || desc.Descending || desc.FieldDescending[0]) continue;
    // The fewest fields: the most entries a leaf.
    if (best < 0 || desc.FieldCount < cursor.GetIndexDesc(best).FieldCount) best = slot;
  }
  return best;
}

void StoreValue(Byte type, Int64 v, Byte* at) {
  switch (type) {
    case FIELD_TYPE_SMALLINT:
      StoreI16(at, int16_t(v));
      break;
    case FIELD_TYPE_WORD:
      StoreU16(at, uint16_t(v));
      break;
    case FIELD_TYPE_INTEGER:
      StoreI32(at, int32_t(v));
      break;
    default:
      StoreI64(at, v);
  }
}

// The join a count merges: its driver's column, the target's index that leads with its column.
struct TCountedJoin {
  TSourceTable* Driver = nullptr;
  const TJoin* Join = nullptr;
  const TFieldDesc* From = nullptr;
  Integer Slot = -1;
};

bool FindCountedJoin(TDataQuery& q, TCountedJoin& found) {
  // A path asked for is the one taken.
  if (TJoinLookup::ForcedPath != TJoinPath::Automatic) return false;
  if (!q.SingleGroupRow || q.SelectList.size() != 1 || !IsCountStarColumn(*q.SelectList.front()) ||
      q.Having != nullptr || !q.Partners.empty() || !q.SubQueries.empty() || q.HasScanExpression ||
      q.HasPostJoinExpression || q.FromTables.size() != 2)
    return false;
  TSourceTable* driver = q.GetDriverTable();
  if (driver->Joins.size() != 1 || driver->RowExpression != nullptr) return false;
  const TJoin& join = *driver->Joins.front();
  TSourceTable* target = join.Target;
  const TExpToken* c = join.Condition;
  if (join.Kind != jkInner || target->RowExpression != nullptr || !target->Joins.empty() || c == nullptr ||
      c->Kind != tkBinaryOperator || c->Code != opEqual || c->Left == nullptr || c->Right == nullptr ||
      c->Left->Kind != tkColumnName || c->Right->Kind != tkColumnName)
    return false;
  const TExpToken* driverColumn = q.ColumnTable(c->Left) == driver ? c->Left : c->Right;
  const TExpToken* targetColumn = driverColumn == c->Left ? c->Right : c->Left;
  if (q.ColumnTable(driverColumn) != driver || q.ColumnTable(targetColumn) != target) return false;
  const TFieldDesc* from = CountedField(driver, driverColumn);
  const TFieldDesc* to = CountedField(target, targetColumn);
  if (from == nullptr || to == nullptr || from->DataType != to->DataType || !ViewIsFilters(*driver->Cursor) ||
      !ViewIsFilters(*target->Cursor))
    return false;
  found = {driver, &join, from, LeadingIndex(*target->Cursor, targetColumn->FieldNumber)};
  return found.Slot >= 0;
}

// DriverKeys from the keys of the walk that made the driver's view, when that walked an index
// leading with the join column: its first field's key bytes are the merge's, already in order,
// and no record is read.
bool DriverKeysFromWalk(const TCountedJoin& join, std::vector<Byte>& keys, std::vector<Int64>& rows) {
  TDataCursor& cursor = *join.Driver->Cursor;
  const size_t part = size_t(1 + TIntegerRanges::WidthOf(join.From->DataType));
  if (size_t(FieldKeySize(*join.From)) + 1 != part) return false;
  const size_t visible = size_t(std::max<Integer>(cursor.GetRecordCount(), 0));
  keys.reserve(visible * part);
  rows.reserve(visible);
  bool ordered = true;
  // The first field's part leads the key; a NULL's is all zero, as DriverKeys writes it.
  const Integer slot = cursor.Scan().VisitViewKeys([&](const Byte* key, Integer) {
    if (!rows.empty()) {
      const int c = detail::CompareKeyBytes(keys.data() + keys.size() - part, key, Integer(part));
      if (c == 0) {
        ++rows.back();
        return;
      }
      ordered = ordered && c < 0;
    }
    keys.insert(keys.end(), key, key + part);
    rows.push_back(1);
  });
  if (slot >= 0 && ordered) {
    const TIndexDesc& desc = cursor.GetIndexDesc(slot);
    if (desc.FieldCount > 0 && !desc.Descending && !desc.FieldDescending[0] &&
        cursor.GetFieldDescByNumber(desc.FieldNumbers[0]) == join.From)
      return true;
  }
  keys.clear();
  rows.clear();
  return false;
}

// The driver's join values as the index's key bytes of its first field, ascending and distinct,
// and the driver's rows of each.
void DriverKeys(TDataQuery& q, const TCountedJoin& join, std::vector<Byte>& keys, std::vector<Int64>& rows) {
  if (DriverKeysFromWalk(join, keys, rows)) return;
  TDataCursor& cursor = *join.Driver->Cursor;
  const Byte type = join.From->DataType;
  const size_t size = join.Driver->RecordBuffer.size();
  constexpr Integer BlockRows = 256;
  std::vector<Byte> block(size * BlockRows);
  std::vector<Integer> numbers(BlockRows);
  std::vector<Int64> values;
  Int64 nullRows = 0;
  values.reserve(size_t(std::max<Integer>(cursor.GetRecordCount(), 0)));
  cursor.SetToBegin();
  for (;;) {
    q.CheckStopped();
    const Integer got = cursor.Scan().GetNextRecords(block.data(), numbers.data(), BlockRows);
    if (got <= 0) break;
    for (Integer i = 0; i < got; ++i) {
      const Byte* row = block.data() + size_t(i) * size;
      const Byte* stored = row + join.From->Offset;
      if (IsRecordDeleted(row)) continue;
      if (stored[0] == 0)
        ++nullRows;
      else
        values.push_back(TIntegerRanges::ValueOf(type, stored + 1));
    }
  }
  // A driver read along its key is in order already.
  if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
  // The joins match a NULL with a NULL: its key bytes are all zero and come first.
  const size_t part = size_t(1 + TIntegerRanges::WidthOf(type));
  keys.reserve((values.size() + 1) * part);
  rows.reserve(values.size() + 1);
  if (nullRows > 0) {
    keys.resize(part, 0);
    rows.push_back(nullRows);
  }
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0 && values[i] == values[i - 1]) {
      ++rows.back();
      continue;
    }
    Byte raw[8] = {};
    StoreValue(type, values[i], raw);
    keys.resize(keys.size() + part);
    Byte* key = keys.data() + keys.size() - part;
    key[0] = 1;
    NumberValueToKey(type, raw, key + 1);
    rows.push_back(1);
  }
}

}  // namespace

bool TDataQuery::CountJoinByKeys(TResultBuilder& builder) {
  TCountedJoin join;
  if (!FindCountedJoin(*this, join)) return false;
  std::vector<Byte> keys;
  std::vector<Int64> rows;  // of each key
  DriverKeys(*this, join, keys, rows);
  TCursorScan scan = join.Join->Target->Cursor->Scan();
  Int64 count = 0;
  const Integer part = 1 + TIntegerRanges::WidthOf(join.From->DataType);
  const TKeyMerge merged = scan.MergeIndexKeys(join.Slot, keys.data(), rows.size(), part, [&](size_t value, Integer n) {
    if (scan.PassesView(n)) count += rows[value];
  });
  // Nothing was counted that the rows would not count again.
  if (merged != TKeyMerge::Done) return false;
  WriteKeyMergePlan(*join.Join, join.Slot);
  TGroup row;
  row.Row.assign(size_t(ResultCursor->GetRecordSize()), 0);
  ResultCursor->ClearRecord(row.Row.data());
  row.Accumulators.resize(1);
  row.Accumulators.front().Count = Integer(count);
  builder.Complete(row);
  builder.Insert(row);
  return true;
}

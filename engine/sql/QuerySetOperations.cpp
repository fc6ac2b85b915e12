// The set operations' merge of partner results, and copying a result away.
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "engine/cursor/DataCursor.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/ResultValues.h"

using namespace detail;

namespace {

// The visible columns' bytes of a result row: equal keys are equal rows.
std::string RowKey(TDataCursor& cursor, const Byte* row, Integer columns) {
  // Each field adds its leading flag byte and its full physical size, so a 4-byte value adds 5
  // bytes. Fixed widths keep neighbouring values from running together, and the byte comparison
  // makes texts differing in case different rows.
  std::string key;
  for (Integer f = 1; f <= columns; ++f) {
    const TFieldDesc* d = cursor.GetFieldDescByNumber(f);
    key.append(reinterpret_cast<const char*>(row + d->Offset), size_t(d->PhysicalSize) + 1);
  }
  return key;
}

}  // namespace

// Applies the partners one after another, each to what the previous one left, so the keys are
// gathered anew every round. The partners must have been executed already.
void TDataQuery::MergePartners() {
  TDataCursor& result = *ResultCursor;
  const Integer columns = VisibleColumnCount();
  std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
  for (auto& partner : Partners) {
    const Byte op = partner->SetOperationKind;
    // Rows of the result by key, in physical order.
    std::multimap<std::string, Integer> rows;
    std::set<Integer> marked;
    std::vector<Integer> duplicates;
    result.SetIndexNumber(255);
    result.SetToBegin();
    // The operations without ALL first reduce this side to distinct rows, keeping the first in
    // physical order.
    const bool distinct = op == soUnion || op == soIntersect || op == soExcept;
    while (result.GetNextRecord(row.data()) == 0) {
      const std::string key = RowKey(result, row.data(), columns);
      if (distinct && rows.count(key) > 0) {
        duplicates.push_back(result.GetPhysicalRecordNumber());
        continue;
      }
      rows.emplace(key, result.GetPhysicalRecordNumber());
    }
    // Deleting waits until the scan is over, so the cursor is not moved or its rows removed while
    // it reads.
    DeletePhysicalRecords(duplicates);
    TDataCursor& theirs = *partner->ResultCursor;
    std::vector<Byte> their(size_t(theirs.GetRecordSize()), 0);
    std::vector<Integer> gone;
    theirs.SetIndexNumber(0);
    theirs.SetToBegin();
    while (theirs.GetNextRecord(their.data()) == 0) {
      // The partner's row is rebuilt in this table's layout, since keys are comparable only with
      // the same offsets and sizes. Clearing first keeps bytes of the previous row out of the key.
      result.ClearRecord(row.data());
      TExpToken value;
      for (Integer f = 1; f <= columns; ++f) {
        if (result.GetFieldDescByNumber(f)->DataType == FIELD_TYPE_BLOB) {
          // Only UNION ALL takes BLOB columns, and it keeps every row.
          if (op == soUnionAll)
            CopyBlobValue(theirs, their.data(), f, result, row.data(), f);
          else
            result.SetFieldValue(f, row.data(), false, nullptr);
          continue;
        }
        ReadFieldValue(*this, theirs, their.data(), f, value);
        StoreFieldValue(result, row.data(), f, value);
      }
      const std::string key = RowKey(result, row.data(), columns);
      auto range = rows.equal_range(key);
      switch (op) {
        case soUnion:
          if (range.first != range.second) break;
          result.AppendRecord(row.data());
          // The number 0 is a placeholder: UNION only asks whether the key exists, and this entry
          // stops later duplicates from the partner.
          rows.emplace(key, 0);
          break;
        case soUnionAll:
          result.AppendRecord(row.data());
          break;
        case soIntersect:
          if (range.first != range.second) marked.insert(range.first->second);
          break;
        case soIntersectAll:
          // A partner row marks one row not yet marked. With three equal rows here and two in the
          // partner, two are marked and the third is removed.
          for (auto it = range.first; it != range.second; ++it)
            if (marked.insert(it->second).second) break;
          break;
        default:  // EXCEPT, EXCEPT ALL
          // One partner row takes out one match: three equal rows less one leaves two under EXCEPT
          // ALL. Under EXCEPT only one was left, so the value disappears. The loop must end here
          // because the erase invalidates its iterator.
          for (auto it = range.first; it != range.second; ++it) {
            gone.push_back(it->second);
            rows.erase(it);
            break;
          }
          break;
      }
    }
    // Every INTERSECT starts from no marks: rows no partner matched go.
    if (op == soIntersect || op == soIntersectAll)
      for (const auto& [key, number] : rows)
        if (number != 0 && marked.count(number) == 0) gone.push_back(number);
    DeletePhysicalRecords(gone);
  }
}

void TDataQuery::SaveResultAs(const String& databaseName, const String& tableName, bool progress) {
  TDataCursor* source = ResultCursor;
  if (source == nullptr) RaiseExecutionError("There is no result set to save");
  source->CopyTable(databaseName, tableName, progress, true);
}

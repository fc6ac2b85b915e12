/*
 * Turns each candidate row into a result row and passes it on in one of three ways: inserted at
 * once, held back in blocks, or ranked for TOP. The base Take builds the row where Place says,
 * drops DISTINCT repeats, hands the row to Store and returns false once a limit is met. Finish
 * must run after the last Take, since held and ranked rows reach the result table no earlier than
 * that or a flush. Builder.Stored is the shared count the limits are tested against.
 */
#include "engine/sql/PlainRowSinks.h"

#include <algorithm>
#include <vector>

#include "engine/core/storage/RecordFormat.h"
#include "engine/core/sys/FreedMemory.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/ResultValues.h"
#include "platform/rtl/Assert.h"

namespace detail {

// With an ORDER BY that no index gives, TOP 5 can't stop at five rows, as the last candidate may
// sort first.
TPlainRowSink::TPlainRowSink(TDataQuery& q, TResultBuilder& builder)
    : Q(q),
      Builder(builder),
      FTopEndsLoop(q.TopCount >= 0 && !q.HasGroupBy && q.Having == nullptr && q.Partners.empty() &&
                   (!q.HasOrderBy || q.OrderByIndex)) {}

Byte* TPlainRowSink::Place(TGroup& row) {
  row.Row.resize(size_t(Q.ResultCursor->GetRecordSize()));
  return row.Row.data();
}

bool TPlainRowSink::Take() {
  const size_t size = size_t(Q.ResultCursor->GetRecordSize());
  Byte* made = Place(FRow);
  Builder.BuildRow(FRow, made);
  if (Q.Distinct) {
    // Equal field areas are equal rows.
    const std::string area(reinterpret_cast<const char*>(made) + RecordSystemSize, size - size_t(RecordSystemSize));
    // A repeat isn't stored or counted towards a limit, and the loop goes on.
    if (!FSeen.insert(area).second) return true;
  }
  Store(FRow);
  return !LimitReached();
}

// Negative limits mean none. With MaxRowCount 10, the Take that brings Stored to 10 returns false.
bool TPlainRowSink::LimitReached() const {
  if (Q.MaxRowCount >= 0 && Builder.Stored >= Q.MaxRowCount) return true;
  return FTopEndsLoop && Builder.Stored >= Q.TopCount;
}

void TTableRowSink::Store(TGroup& row) { Builder.Insert(row); }

THeldRowSink::THeldRowSink(TDataQuery& q, TResultBuilder& builder, Int64 expectedRows)
    : TPlainRowSink(q, builder),
      FHeld(*q.ResultCursor, expectedRows),
      FRowSize(size_t(q.ResultCursor->GetRecordSize())) {}

bool THeldRowSink::Take() {
  if (Q.Distinct) return TPlainRowSink::Take();
  // Nothing counts held rows before the end (ChooseRowSink): no limit to test.
  ZDB_ASSERT(!LimitReached());
  Builder.BuildRow(FRow, FHeld.Place(FRowSize));
  FHeld.Add([this](const auto& rows, const auto& keys) { Append(rows, keys); });
  return true;
}

Byte* THeldRowSink::Place(TGroup&) { return FHeld.Place(FRowSize); }

void THeldRowSink::Store(TGroup&) {
  FHeld.Add([this](const auto& rows, const auto& keys) { Append(rows, keys); });
}

void THeldRowSink::Finish() {
  // The flush comes before the size test because Stored grows only as Append runs.
  FHeld.Flush([this](const auto& rows, const auto& keys) { Append(rows, keys); });
  // Only rows held back came all at once.
  if (Int64(Builder.Stored) * Q.ResultCursor->GetRecordSize() > Int64(KeptWorkBufferBytes)) Q.LargeWorkBuffers = true;
}

void THeldRowSink::Append(const TWorkVector<Byte*>& rows, const TWorkVector<const Byte*>& keys) {
  if (!rows.empty()) Q.ResultCursor->ResultTable().AppendResultRecords(rows.data(), rows.size(), keys.data());
  Builder.Stored += Integer(rows.size());
}

namespace {

bool OnlyPlainColumns(const TDataQuery& q) {
  return !q.Distinct &&
         std::all_of(q.SelectList.begin(), q.SelectList.end(), [](const auto& c) { return IsPlainColumn(*c); });
}

// ResultColumn is 1-based, so 1 picks SelectList[0]. Unranked sinks get no columns.
std::vector<const TResultField*> OrderByColumns(const TDataQuery& q, bool ranked) {
  std::vector<const TResultField*> columns;
  if (ranked)
    for (const auto& o : q.OrderBy) columns.push_back(q.SelectList[size_t(o->ResultColumn - 1)].get());
  return columns;
}

}  // namespace

TTopRowSink::TTopRowSink(TDataQuery& q, TResultBuilder& builder)
    : TPlainRowSink(q, builder),
      FRanked(OnlyPlainColumns(q)),
      FBest(*q.ResultCursor, q.TopCount, OrderByColumns(q, FRanked),
            [this](const TResultField& c, Byte* row) { Builder.CopyColumn(c, row, FKeyValue); }) {}

bool TTopRowSink::Take() {
  if (FRanked && !FBest.Admits(Builder.Stored + 1)) {
    // A candidate passed over still counts, so later rows get the same numbers as if it had been
    // built.
    ++Builder.Stored;
    return !LimitReached();
  }
  return TPlainRowSink::Take();
}

void TTopRowSink::Store(TGroup& row) {
  // The record ID is the candidate's place in order of arrival, the same number Admits was asked
  // about.
  SetRecordID(row.Row.data(), ++Builder.Stored);
  // The buffer may be gone after the move; Place sizes it again for the next candidate.
  FBest.Offer(std::move(row.Row));
}

void TTopRowSink::Finish() {
  for (std::vector<Byte>& kept : FBest.Take()) Builder.Insert(kept.data());
}

}  // namespace detail

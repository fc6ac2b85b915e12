// Filling a canned result: rows built from the candidate rows, groups and their aggregates,
// DISTINCT, HAVING, TOP, running sums, progress.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/net/Session.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/sys/FreedMemory.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpOperators.h"
#include "engine/sql/AggregateRowSink.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/GroupedRowSink.h"
#include "engine/sql/PlainRowSinks.h"
#include "engine/sql/QueryStatementServices.h"
#include "engine/sql/ResultBuilder.h"
#include "engine/sql/ResultValues.h"
#include "platform/rtl/ScopeExit.h"

using namespace detail;

bool TDataQuery::ReportProgress(Word percent) {
  if (percent == LastProgress) return true;
  LastProgress = percent;
  return Statement->ReportProgress(percent);
}

bool TDataQuery::StepProgress() {
  TSourceTable* driver = GetDriverTable();
  if (driver == nullptr) return true;
  return StepProgress(driver->Cursor->GetRecordCount());
}

bool TDataQuery::ReachProgress(Integer total) {
  const Word percent = Word(std::min<Integer>(100, Integer(Int64(DriverRowsPassed) * 100 / total)));
  const Integer step = std::max<Integer>(GetProgressStep(), 1);
  const bool reported = percent < LastProgress + step || ReportProgress(percent);
  // The fewest rows whose percentage reaches the next step.
  ProgressDueTotal = total;
  const Int64 due = (Int64(LastProgress + step) * total + 99) / 100;
  ProgressDueRows = Integer(std::min<Int64>(due, std::numeric_limits<Integer>::max()));
  return reported;
}

bool TDataQuery::ExecuteSelect() {
  for (auto& partner : Partners)
    if (!partner->ExecuteSelect()) return false;
  return FillSelectResult();
}

bool TDataQuery::FillSelectResult() {
  if (ResultIsLive) {
    TSourceTable* source = GetDriverTable();
    WriteLiveResultPlan(OrderByIndex ? (OrderByIndexNumber == 0 ? 1 : 2) : 0,
                        OrderByIndex ? source->Cursor->GetIndexDesc(OrderByIndexNumber).IndexName : String(),
                        source->TableName);
    ResetJoinsAndFilters();
    if (Where != nullptr) {
      WriteWherePlanHeader();
      ApplyWhereConditions(true);
    }
    RowsAffected = ResultCursor->GetRecordCount();
    return true;
  }
  std::vector<String> groupNames;
  for (const auto& g : GroupBy)
    if (g->ResultColumn > 0) groupNames.push_back(SelectList[size_t(g->ResultColumn - 1)]->DisplayName);
  std::vector<std::pair<String, bool>> orderNames;
  for (const auto& o : OrderBy)
    if (o->ResultColumn > 0) orderNames.emplace_back(SelectList[size_t(o->ResultColumn - 1)]->DisplayName, o->Descending);
  TSourceTable* driver = GetDriverTable();
  WriteCannedResultPlan(groupNames, orderNames, OrderByIndex ? (OrderByIndexNumber == 0 ? 1 : 2) : 0,
                        OrderByIndex && driver ? driver->Cursor->GetIndexDesc(OrderByIndexNumber).IndexName : String(),
                        driver ? driver->TableName : String());
  TDataCursor& result = *ResultCursor;
  if (result.GetFilterCount() > 0) result.DropFilter(nullptr);
  if (!ResultFresh) result.EmptyTable();
  ResultFresh = false;
  // Partner rows need new identifiers, which could meet kept ones.
  KeepSourceRecordIds = FromTables.size() == 1 && !HasOrderBy && !HasGroupBy && !Distinct && Partners.empty() &&
                        driver->Cursor->IsDefaultPrimaryIndex();
  result.SetKeepRecordIDs(KeepSourceRecordIds);
  LastProgress = 0;
  DriverRowsPassed = 0;
  ProgressDueTotal = -1;
  bool completed = true;
  if (SelectIdentity) {
    std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
    result.ClearRecord(row.data());
    TExpToken v;
    TResultBuilder::SetInteger(v, GetSession()->LastAutoIncValue);
    StoreFieldValue(result, row.data(), 1, v);
    result.AppendRecord(row.data());
  } else {
    if (driver != nullptr && OrderByIndex) driver->Cursor->SetIndexNumber(OrderByIndexNumber);
    PrepareCandidateRows();
    completed = ProduceRows();
  }
  if (completed) MergePartners();
  if (TopCount >= 0) TrimToTop();
  result.SetIndexNumber(0);
  result.SetToBegin();
  RowsAffected = result.GetRecordCount();
  if (completed && LastProgress != 100) completed = ReportProgress(100) && completed;
  return completed;
}

namespace {

// Counts, and sums, averages and extremes of integers, come out the same whatever the order of
// the rows they fold; sums of floats and the extremes of texts (ties of differing case) may not.
bool FoldsInAnyOrder(const TDataQuery& q) {
  if (!q.SingleGroupRow) return false;
  for (const auto& c : q.SelectList) {
    switch (c->AggregateKind) {
      case akNone:
      case akCount:
        continue;
      case akSum:
      case akAvg:
      case akMin:
      case akMax: {
        const TExpToken* argument = c->Expression != nullptr ? c->Expression->GetArgument(0) : nullptr;
        if (argument != nullptr && IsExactType(argument->DataType)) continue;
        return false;
      }
      default:
        return false;
    }
  }
  return true;
}

// The single row of an index-answered COUNT(*), MIN or MAX: the filtered count, or the first
// non-NULL value met along the index.
bool ProduceIndexAggregate(TDataQuery& q, TResultBuilder& builder) {
  TDataCursor& result = *q.ResultCursor;
  TSourceTable* driver = q.GetDriverTable();
  TGroup row;
  row.Row.assign(size_t(result.GetRecordSize()), 0);
  result.ClearRecord(row.Row.data());
  row.Accumulators.resize(1);
  TResultField& c = *q.SelectList.front();
  TAccumulator& a = row.Accumulators.front();
  TDataCursor& cursor = *driver->Cursor;
  if (IsCountStarColumn(c)) {
    a.Count = cursor.GetRecordCount();
  } else {
    cursor.SetIndexNumber(q.IndexAggregateNumber);
    const TIndexDesc& index = cursor.GetIndexDesc(q.IndexAggregateNumber);
    const bool descending = index.FieldDescending[0] || index.Descending;
    const bool forward = (c.AggregateKind == akMin) != descending;
    Byte* buffer = driver->RecordBuffer.data();
    TExpToken value;
    if (forward)
      cursor.SetToBegin();
    else
      cursor.SetToEnd();
    while ((forward ? cursor.GetNextRecord(buffer) : cursor.GetPriorRecord(buffer)) == 0) {
      if (IsRecordDeleted(buffer)) continue;
      ReadFieldValue(q, cursor, buffer, c.FieldNumber, value);
      if (value.IsNull) continue;
      a.Count = 1;
      a.Best = std::make_unique<TExpToken>();
      a.Best->AssignValue(value);
      break;
    }
    cursor.SetIndexNumber(255);
  }
  builder.Complete(row);
  builder.Insert(row);
  return true;
}

}  // namespace

bool TDataQuery::ProduceRows() {
  TResultBuilder builder(*this);
  if (SingleGroupRow && IndexAggregate) return ProduceIndexAggregate(*this, builder);
  // Nothing writes the driver while its rows are produced, and they are taken only forward.
  TSourceTable* driverTable = GetDriverTable();
  TDataCursor* scanned = driverTable != nullptr ? driverTable->Cursor : nullptr;
  if (scanned != nullptr) {
    scanned->Scan().SetSequentialRead(true);
    driverTable->ReadAhead = true;
  }
  RowsInAnyOrder = FoldsInAnyOrder(*this);
  TScopeExit scanEnd([this, scanned, driverTable] {
    RowsInAnyOrder = false;
    if (scanned == nullptr) return;
    scanned->Scan().SetSequentialRead(false);
    driverTable->ReadAhead = false;
    driverTable->AheadSortOffset = -1;
    driverTable->AheadAt = driverTable->AheadCount = 0;
    // A plain batch stays for the next run of a prepared statement (no allocation, nothing
    // cleared again); a sorted batch's megabytes go.
    constexpr size_t KeptAheadBytes = size_t(64) << 10;
    if (driverTable->Ahead.capacity() > KeptAheadBytes) {
      driverTable->Ahead = {};
      driverTable->AheadNumbers = {};
    }
  });
  if (CountJoinByKeys(builder)) return true;
  const std::unique_ptr<TRowSink> sink = ChooseRowSink(builder);
  bool completed = true;
  for (bool more = FirstCandidateRow(); more; more = NextCandidateRow()) {
    if (!sink->Take()) break;
    if (!StepProgress()) {
      completed = false;
      break;
    }
    // One aggregate row: the rest of the candidates need no row of their own.
    if (SingleGroupRow) {
      if (const std::optional<bool> rest = static_cast<TAggregateRowSink&>(*sink).TakeRest()) {
        completed = *rest;
        break;
      }
    }
  }
  // The joins' hashes are done with: a sink holding its rows back for sorting takes that memory
  // again rather than fresh pages.
  for (auto& t : FromTables)
    if (t->Lookup) {
      if (t->Lookup->HoldsLargeBuffers()) LargeWorkBuffers = true;
      t->Lookup->DropHash();
    }
  sink->Finish();
  return completed;
}

std::unique_ptr<TRowSink> TDataQuery::ChooseRowSink(TResultBuilder& builder) {
  if (SingleGroupRow) return std::make_unique<TAggregateRowSink>(*this, builder);
  if (HasGroupBy) return std::make_unique<TGroupedRowSink>(*this, builder);
  // TOP over an order no index gives keeps only the best rows met so far.
  if (TopCount >= 0 && HasOrderBy && !OrderByIndex && Having == nullptr && Partners.empty() && !HasBlobColumn)
    return std::make_unique<TTopRowSink>(*this, builder);
  // Rows are held back when nothing counts them before the end and none carries a BLOB handle or
  // a kept ID.
  const bool topEndsLoop = TopCount >= 0 && Having == nullptr && Partners.empty() && (!HasOrderBy || OrderByIndex);
  if (topEndsLoop || MaxRowCount >= 0 || HasBlobColumn || KeepSourceRecordIds)
    return std::make_unique<TTableRowSink>(*this, builder);
  return std::make_unique<THeldRowSink>(*this, builder, ExpectedRows());
}

Int64 TDataQuery::ExpectedRows() {
  TSourceTable* driver = GetDriverTable();
  if (driver == nullptr) return 0;
  // A driver's row usually makes a result row, and its filters leave the rows the optimiser
  // found. Conditions tested row by row may leave far fewer: the rows' memory then starts small
  // and grows as they come.
  const Int64 visible = driver->Cursor->GetRecordCount();
  if (!HasScanExpression && !HasPostJoinExpression) return visible;
  const Int64 rowBytes = std::max<Int64>(ResultCursor->GetRecordSize(), 1);
  return std::min<Int64>(visible, Int64(KeptWorkBufferBytes) / 4 / rowBytes);
}

void TDataQuery::ComputeRunningSums() {
  TDataCursor& result = *ResultCursor;
  std::vector<const TResultField*> running;
  for (const auto& c : SelectList)
    if (c->AggregateKind == akRunSum) running.push_back(c.get());
  if (running.empty()) return;
  // Totals in primary-index order; records are rewritten by physical number afterwards.
  result.SetIndexNumber(0);
  std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
  std::vector<std::pair<Integer, std::vector<Byte>>> rewritten;
  std::vector<TExpToken> totals(running.size());
  std::vector<bool> started(running.size(), false);
  result.SetToBegin();
  while (result.GetNextRecord(row.data()) == 0) {
    for (size_t i = 0; i < running.size(); ++i) {
      TExpToken value;
      ReadFieldValue(*this, result, row.data(), running[i]->ColumnNumber, value);
      if (value.IsNull) {
        if (started[i]) StoreFieldValue(result, row.data(), running[i]->ColumnNumber, totals[i]);
        continue;
      }
      if (!started[i]) {
        totals[i].AssignValue(value);
        started[i] = true;
      } else {
        TExpToken sum;
        sum.DataType = value.DataType;
        sum.Size = value.Size;
        sum.SetDataSize(value.Size);
        EvaluateBinaryOperator(opAdd, totals[i], value, sum, LocaleId);
        totals[i].AssignValue(sum);
      }
      StoreFieldValue(result, row.data(), running[i]->ColumnNumber, totals[i]);
    }
    rewritten.emplace_back(result.GetPhysicalRecordNumber(), row);
  }
  for (auto& [number, image] : rewritten) {
    if (!PositionOnPhysical(result, number)) continue;
    std::vector<Byte> current(size_t(result.GetRecordSize()), 0);
    if (result.GetCurrentRecord(current.data(), true) != 0) continue;
    std::memcpy(current.data() + RecordSystemSize, image.data() + RecordSystemSize,
                image.size() - size_t(RecordSystemSize));
    result.ModifyRecord(current.data(), true, false, false);
  }
}

void TDataQuery::TrimToTop() {
  TDataCursor& result = *ResultCursor;
  if (result.GetRecordCount() <= TopCount) return;
  result.SetIndexNumber(0);
  std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
  std::vector<Integer> extra;
  Integer kept = 0;
  result.SetToBegin();
  while (result.GetNextRecord(row.data()) == 0)
    if (kept++ >= TopCount) extra.push_back(result.GetPhysicalRecordNumber());
  DeletePhysicalRecords(extra);
}

void TDataQuery::DeletePhysicalRecords(const std::vector<Integer>& numbers) {
  TDataCursor& result = *ResultCursor;
  std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
  for (Integer n : numbers) {
    if (!PositionOnPhysical(result, n)) continue;
    if (result.GetCurrentRecord(row.data(), true) == 0) result.DeleteRecord(row.data(), true);
  }
}


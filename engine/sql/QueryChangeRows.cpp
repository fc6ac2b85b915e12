// The row loops of INSERT, UPDATE and DELETE: values into record buffers, the implicit
// transaction with its commit interval, progress and abort.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpConvert.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatementServices.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

// One row loop's transaction and progress. A loop outside a caller's transaction runs in one of
// its own, which never outlives the loop: a run that is not finished rolls back.
class TChangeRun {
 public:
  // suspend: change detection rests on the statement's cursors of the target while the run lasts.
  TChangeRun(TDataQuery& query, TDataCursor& target, Integer total, bool suspend)
      : Q(query), Target(target), Database(target.GetDatabase()), Total(total) {
    Own = !Database->InTransaction();
    // A restricted transaction that leaves the target out: the target alone runs in a
    // transaction of the loop's own, as it would outside any.
    OwnTable = !Own && !Target.TableInTransaction();
    if (Q.CommitIntervalGiven)
      Interval = Q.CommitInterval;
    else if (Own || OwnTable)
      Interval = TDataQuery::DefaultCommitInterval(Target.GetPhysicalRecordSize(),
                                                   Target.GetSession()->GetEngine()->GetLimits());
    Step = std::max<Integer>(Q.GetProgressStep(), 1);
    Q.LastProgress = 0;
    Q.RowsAffected = 0;
    if (Own) {
      if (!Q.TransactionTables) Q.TransactionTables = std::make_unique<TStringList>();
      Q.TransactionTables->Clear();
      Q.TransactionTables->Add(Target.GetTableName());
      const std::vector<String> tables{Target.GetTableName()};
      Database->StartTransaction(false, &tables);
    } else if (OwnTable) {
      Target.GetTable()->StartTransaction();
    }
    Suspended = suspend;
    if (Suspended) Q.SuspendChangeDetection(true);
  }
  ~TChangeRun() {
    // After the transaction: the records it kept locked hold the range until they go.
    TScopeExit endBulk([this] {
      if (Bulk) Target.Scan().EndBulkChange();
    });
    if (Suspended) Q.SuspendChangeDetection(false);
    if ((!Own && !OwnTable) || Ended) return;
    // Already failing: the rollback's own failure must not replace the first one.
    try {
      Rollback();
    } catch (...) {
      ReportUnthrowable("Internal error rolling back a failed change");
    }
  }
  TChangeRun(const TChangeRun&) = delete;
  TChangeRun& operator=(const TChangeRun&) = delete;

  // A record lock of its own per row costs the system more with every lock held: a run of many
  // rows takes the table's range once, when no other process holds a record of the table.
  void ExpectRows(Integer rows) {
    if (!Bulk && rows >= BulkRows) Bulk = Target.Scan().BeginBulkChange();
  }

  // False when the callback asked to stop after this row.
  bool Progress() {
    ++Position;
    if (Total <= 0) return true;
    const Word percent = Word(std::min<Int64>(100, Int64(Position) * 100 / Total));
    if (percent < Q.LastProgress + Step) return true;
    return Q.ReportProgress(percent);
  }
  void RowChanged() {
    ++Count;
    // An interval of 0 or below means no intermediate commit.
    const bool commit = Interval > 0 && Count % Interval == 0;
    if (commit) {
      Commit(true, false);
      Target.SaveChangeCounters();
      Q.RowsAffected = Count;
    }
    if (!Own && !OwnTable) Q.RowsAffected = Count;
  }
  void Finish(bool aborted) {
    if (!aborted && Q.LastProgress != 100) Q.ReportProgress(100);
    if (!Own && !OwnTable) {
      Q.RowsAffected = Count;
      return;
    }
    if (aborted) {
      Ended = true;
      Rollback();
    } else {
      // A commit that fails leaves the transaction to the destructor's rollback.
      Commit(Q.CommitFlush, true);
      Ended = true;
      Q.RowsAffected = Count;
    }
  }

 private:
  void Commit(bool flush, bool end) {
    if (OwnTable)
      Target.GetTable()->CommitTransaction(flush, end);
    else
      Database->CommitTransaction(flush, end, false);
  }
  void Rollback() {
    if (OwnTable)
      Target.GetTable()->RollbackTransaction();
    else
      Database->RollbackTransaction(false);
  }

  TDataQuery& Q;
  TDataCursor& Target;
  TDataDirectory* Database;
  Integer Total;
  Integer Interval = 0;
  Integer Step = 1;
  Integer Position = 0;
  Integer Count = 0;
  bool Suspended = false;
  bool Own = false;
  bool OwnTable = false;
  bool Ended = false;
  bool Bulk = false;
  // Below this, other processes keep every record the run does not change.
  static constexpr Integer BulkRows = 32;
};

bool IsStringValue(const TExpToken& v) { return v.DataType == FIELD_TYPE_STRING; }

// At most this much of the chosen rows' stored bytes is kept for their changes; rows past it are
// read again.
constexpr size_t MaxRowImageBytes = size_t(16) << 20;

// The physical numbers of the target's qualifying rows, in the order met, all chosen before the
// first change: a changed key moves its row along the driving index, which would skip the rows it
// passes and meet the row again. A target read alone is read many records at a time, and keeps the
// stored bytes of the rows it chose in images, so that their changes need not read them again.
std::vector<Integer> ChooseRows(TDataQuery& query, TSourceTable& target, std::vector<Byte>& images) {
  std::vector<Integer> rows;
  TDataCursor& cursor = *target.Cursor;
  if (query.FromTables.size() != 1 || target.Lookup != nullptr) {
    for (bool more = query.FirstCandidateRow(); more; more = query.NextCandidateRow())
      rows.push_back(cursor.GetPhysicalRecordNumber());
    return rows;
  }
  cursor.Scan().SetSequentialRead(true);
  target.ReadAhead = true;
  TScopeExit scanEnd([&] {
    cursor.Scan().SetSequentialRead(false);
    target.ReadAhead = false;
    target.AheadAt = target.AheadCount = 0;
    target.Ahead = {};
    target.AheadNumbers = {};
  });
  if (query.CandidateRowsByBlocks(rows, &images, size_t(cursor.GetPhysicalRecordSize()), MaxRowImageBytes))
    return rows;
  images.clear();
  // The cursor stands on the last record of the block taken, not on the row handed out.
  for (bool more = query.FirstCandidateRow(); more; more = query.NextCandidateRow())
    rows.push_back(target.AheadNumbers[size_t(target.AheadAt - 1)]);
  return rows;
}

}  // namespace

Integer TDataQuery::DefaultCommitInterval(Integer physicalRecordSize, const TEngineLimits& limits) {
  const Integer size = std::max<Integer>(physicalRecordSize, 1);
  return std::min<Integer>(Integer(2 * limits.MaxTableDataBufferSize / Cardinal(size)),
                           Integer(limits.MaxTableDataBufferCount));
}

void TDataQuery::SuspendChangeDetection(bool suspend) {
  TSourceTable* target = GetTargetTable();
  for (auto& t : FromTables)
    if (t->Database == target->Database && AnsiSameText(t->TableName, target->TableName))
      t->Cursor->Scan().SetChangeDetectionSuspended(suspend);
}

void TDataQuery::StoreValues(TSourceTable& target, bool update, Byte* subQueryRow) {
  TDataCursor& cursor = *target.Cursor;
  Byte* record = target.RecordBuffer.data();
  TDataQuery* sub = nullptr;
  for (const auto& q : SubQueries)
    if (q->SubQueryKind == sqInsertSelect) sub = q.get();
  // Every value is taken from the row as it was before any column of it changes. A sub-select's
  // row gives its columns in order, whatever computed them.
  std::vector<TExpToken> selected(subQueryRow != nullptr && sub != nullptr ? Values.size() : 0);
  std::vector<const TExpToken*> values;
  for (size_t i = 0; i < Values.size() && i < UpdateColumns.size(); ++i) {
    TExpToken* value = Values[i]->Value;
    if (!selected.empty()) {
      TExpToken& v = selected[i];
      const TFieldDesc& d = *sub->ResultCursor->GetFieldDescByNumber(Integer(i + 1));
      v.Kind = tkColumnName;
      v.FieldNumber = SmallInt(i + 1);
      v.DataType = d.DataType;
      v.SubType = d.SubType;
      v.Size = d.PhysicalSize;
      v.Scale = d.PhysicalDecimals;
      GetResultColumnValue(sub, subQueryRow, &v);
      values.push_back(&v);
      continue;
    }
    if (update)
      EvaluateOverSources(value);
    else
      EvaluateConstant(value);
    values.push_back(value);
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const TExpToken& value = *values[i];
    const TUpdateField& column = *UpdateColumns[i];
    const Integer field = column.FieldNumber;
    const TFieldDesc& desc = *cursor.GetFieldDescByNumber(field);
    if (desc.DataType == FIELD_TYPE_BLOB) {
      Integer size = 0;
      if (value.IsNull && !update) {
        cursor.SetFieldValue(field, record, false, nullptr);
        continue;
      }
      cursor.OpenBlob(field, record, false, size, true, false, BLOB_OPEN_READWRITE);
      if (update) cursor.TruncateBlob(field, record, false, 0);
      if (value.IsNull) continue;
      // A text's bytes stop before its terminating zero; a memo's zero is its last byte.
      Integer length = std::min<Integer>(value.Size, value.GetValueCapacity());
      if (value.SubType == FIELD_SUBTYPE_MEMO)
        length = std::max<Integer>(length - 1, 0);
      else if (IsStringValue(value))
        length = Integer(strnlen(reinterpret_cast<const char*>(value.GetValue()), size_t(length)));
      if (length > 0) cursor.PutBlob(field, record, false, length, value.GetValue(), 0);
      continue;
    }
    if (value.IsNull) {
      cursor.SetFieldValue(field, record, false, nullptr);
      continue;
    }
    std::vector<Byte> buffer(size_t(std::max<Integer>(ExpConvertBufferSize, desc.PhysicalSize + 1)), 0);
    const Integer size = std::min<Integer>(std::min<Integer>(value.Size, ExpConvertBufferSize),
                                           value.GetValueCapacity());
    if (size > 0) std::memcpy(buffer.data(), value.GetValue(), size_t(size));
    const bool converts =
        value.DataType == desc.DataType && desc.DataType != FIELD_TYPE_STRING
            ? true
            : ConvertFieldValue(value.DataType, Word(value.Size), value.Scale, desc.DataType, desc.PhysicalSize,
                                desc.PhysicalDecimals, buffer.data(), Integer(buffer.size()));
    if (!converts)
      RaiseExecutionError("Internal error: type mismatch between column " + column.ColumnName +
                          " and constant value " + Values[i]->Text +
                          (update ? " in UPDATE statement" : " in INSERT statement"));
    cursor.SetFieldValue(field, record, false, buffer.data());
  }
}

void TDataQuery::InsertValues() {
  RowsAffected = 0;
  TSourceTable& target = *GetTargetTable();
  TDataCursor& cursor = *target.Cursor;
  Byte* record = target.RecordBuffer.data();
  cursor.InitRecordDefaults(record);
  StoreValues(target, false, nullptr);
  cursor.AppendRecord(record);
  RowsAffected = 1;
}

void TDataQuery::InsertFromSelect() {
  TDataQuery* sub = nullptr;
  for (const auto& q : SubQueries)
    if (q->SubQueryKind == sqInsertSelect) sub = q.get();
  TSourceTable& target = *GetTargetTable();
  TDataCursor& cursor = *target.Cursor;
  TDataCursor& source = *sub->ResultCursor;
  std::vector<Byte> row(size_t(std::max<Integer>(source.GetRecordSize(), 1)), 0);
  const Integer total = source.GetRecordCount();
  TChangeRun run(*this, cursor, total, false);
  run.ExpectRows(total);
  bool aborted = false;
  source.SetToBegin();
  while (!aborted && source.GetNextRecord(row.data()) == 0) {
    aborted = !run.Progress();
    if (IsRecordDeleted(row.data())) continue;
    Byte* record = target.RecordBuffer.data();
    cursor.InitRecordDefaults(record);
    StoreValues(target, false, row.data());
    cursor.AppendRecord(record);
    run.RowChanged();
  }
  run.Finish(aborted);
}

void TDataQuery::UpdateRows() {
  PrepareCandidateRows();
  TSourceTable& target = *GetTargetTable();
  TDataCursor& cursor = *target.Cursor;
  const Integer total = cursor.GetRecordCount();
  TChangeRun run(*this, cursor, total, true);
  Byte* record = target.RecordBuffer.data();
  bool aborted = false;
  auto change = [&] {
    TScopeExit cancel([&cursor] { cursor.CancelRecord(); });
    const Word result = cursor.GetCurrentRecord(record, true);
    if (result != 0) cursor.RaiseError(result, String());
    StoreValues(target, true, nullptr);
    cursor.ModifyRecord(record, true, false, false);
    cancel.Dismiss();
    cursor.GetCurrentRecord(record, false);
    run.RowChanged();
  };
  if (!HasJoins) {
    std::vector<Byte> images;
    const std::vector<Integer> rows = ChooseRows(*this, target, images);
    const Integer imageSize = cursor.GetPhysicalRecordSize();
    run.ExpectRows(Integer(rows.size()));
    for (size_t i = 0; i < rows.size() && !aborted; ++i) {
      aborted = !run.Progress();
      if ((i + 1) * size_t(imageSize) <= images.size())
        cursor.OfferRecordImage(rows[i], images.data() + i * size_t(imageSize), imageSize);
      cursor.SetCurrentRecord(rows[i]);
      // The row as it is now, which the locked read compares with.
      cursor.GetCurrentRecord(record, false);
      change();
    }
    run.Finish(aborted);
    return;
  }
  run.ExpectRows(total);
  // Rows this run changed already: the joins can bring a changed row up again.
  std::vector<bool> changed;
  Integer lastSeen = 0;
  for (bool more = FirstCandidateRow(); more && !aborted; more = NextCandidateRow()) {
    const Integer physical = cursor.GetPhysicalRecordNumber();
    if (physical != lastSeen) {
      lastSeen = physical;
      aborted = !run.Progress();
    }
    if (physical > 0 && size_t(physical) < changed.size() && changed[size_t(physical)]) continue;
    change();
    if (size_t(physical) >= changed.size()) changed.resize(size_t(physical) + 1, false);
    changed[size_t(physical)] = true;
  }
  run.Finish(aborted);
}

void TDataQuery::DeleteRows() {
  PrepareCandidateRows();
  TSourceTable& target = *GetTargetTable();
  TDataCursor& cursor = *target.Cursor;
  const Integer total = cursor.GetRecordCount();
  TChangeRun run(*this, cursor, total, true);
  Byte* record = target.RecordBuffer.data();
  auto remove = [&] {
    const Word result = cursor.GetCurrentRecord(record, false);
    if (result != 0) cursor.RaiseError(result, String());
    cursor.DeleteRecord(record, false);
    run.RowChanged();
  };
  bool aborted = false;
  if (!HasJoins) {
    // A row's condition reads that row alone: the rows deleted before it change nothing of it.
    std::vector<Byte> images;
    const std::vector<Integer> rows = ChooseRows(*this, target, images);
    const Integer imageSize = cursor.GetPhysicalRecordSize();
    run.ExpectRows(Integer(rows.size()));
    for (size_t i = 0; i < rows.size() && !aborted; ++i) {
      aborted = !run.Progress();
      if ((i + 1) * size_t(imageSize) <= images.size())
        cursor.OfferRecordImage(rows[i], images.data() + i * size_t(imageSize), imageSize);
      cursor.SetCurrentRecord(rows[i]);
      remove();
    }
    run.Finish(aborted);
    return;
  }
  run.ExpectRows(total);
  // The joins of a deleted row can bring it up again.
  std::vector<bool> deleted;
  Integer lastSeen = 0;
  for (bool more = FirstCandidateRow(); more && !aborted; more = NextCandidateRow()) {
    const Integer physical = cursor.GetPhysicalRecordNumber();
    if (physical != lastSeen) {
      lastSeen = physical;
      aborted = !run.Progress();
    }
    if (physical > 0 && size_t(physical) < deleted.size() && deleted[size_t(physical)]) continue;
    remove();
    if (size_t(physical) >= deleted.size()) deleted.resize(size_t(physical) + 1, false);
    deleted[size_t(physical)] = true;
  }
  run.Finish(aborted);
}

// The executors of the definition and maintenance statements: one cursor operation on the
// target table, with the statement's callbacks, its guards and its rows affected.
#include <vector>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/text/TextWords.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatementServices.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

TTextCharSet ToTextCharSet(const TTextCharSet256& set) {
  TTextCharSet result;
  for (size_t c = 0; c < set.size(); ++c)
    if (set.test(c)) result.Include(Byte(c));
  return result;
}

// Every executor leaves the target's cursor closed, also after a failure.
struct TCloseTarget {
  explicit TCloseTarget(TDataCursor& cursor) : Cursor(cursor) {}
  ~TCloseTarget() noexcept(false) {
    TScopeExit close([this] {
      if (Cursor.GetActive()) Cursor.CloseCursor(false);
    });
  }
  TDataCursor& Cursor;
};

}  // namespace

bool TDataQuery::TargetExists() const {
  return ResultDatabase->TableExists(ResultCursor->GetTableName(), false, false);
}

void TDataQuery::InstallCursorCallbacks(bool progress, bool stepped, bool dataLost) {
  TDataCursor& cursor = *ResultCursor;
  TQueryStatementServices* statement = Statement;
  if (progress)
    cursor.SetProgressEvent(nullptr, [statement](TObject*, Word percent) { statement->DoProgress(percent); });
  if (stepped) {
    cursor.SetSteppedProgressEvent(
        nullptr, [statement](TObject*, const String& step, Word percent) { statement->DoStepProgress(step, percent); });
    cursor.SetLogEvent(nullptr, [statement](TObject*, const String& line) { statement->DoLog(line); });
  }
  if (dataLost)
    cursor.SetDataLostEvent(nullptr, [statement](TObject*, Byte cause, const String& context, bool& doContinue,
                                                 bool& stopAsking) {
      statement->DoDataLost(cause, context, doContinue, stopAsking);
    });
}

void TDataQuery::ExecuteDefinition() {
  TDataCursor& cursor = *ResultCursor;
  cursor.ResultTable().SetResultCursor(false);
  TCursorOpenOptions options = cursor.GetOpenOptions();
  options.Temporary = false;
  options.Exclusive = true;
  options.ReadOnly = false;
  cursor.SetOpenOptions(options);
  TCloseTarget close(cursor);
  switch (Kind) {
    case skCreateTable:
      ExecuteCreateTable();
      break;
    case skAlterTable:
      ExecuteAlterTable();
      break;
    case skEmptyTable:
      ExecuteEmptyTable();
      break;
    case skOptimizeTable:
      ExecuteOptimizeTable();
      break;
    case skExportTable:
      ExecuteExportTable();
      break;
    case skImportTable:
      ExecuteImportTable();
      break;
    case skVerifyTable:
      ExecuteVerifyTable();
      break;
    case skRepairTable:
      ExecuteRepairTable();
      break;
    case skUpgradeTable:
      ExecuteUpgradeTable();
      break;
    case skDropTable:
      ExecuteDropTable();
      break;
    case skRenameTable:
      ExecuteRenameTable();
      break;
    case skCreateIndex:
      ExecuteCreateIndex();
      break;
    case skDropIndex:
      ExecuteDropIndex();
      break;
    default:
      break;
  }
}

namespace {

void FillDefinition(const TDataQuery& q, TTableCreateParams& params) {
  params.LocaleId = q.LocaleId;
  params.UserMajorVersion = q.UserMajorVersion;
  params.UserMinorVersion = q.UserMinorVersion;
  params.Encrypted = q.Encrypted;
  params.Password = q.Password;
  params.Description = q.Description;
  params.IndexPageSize = q.IndexPageSize;
  params.BlobBlockSize = q.BlobBlockSize;
  params.FirstAutoInc = q.LastAutoIncValue;
  for (Integer i = 0; i < q.FieldDescriptorCount; ++i) params.Fields.push_back(ReadFieldDesc(q.FieldDescriptors[size_t(i)]));
  params.Indexes.assign(size_t(MaxQueryIndexDescriptors), TIndexDesc());
  for (Integer i = 0; i < q.IndexDescriptorCount; ++i) params.Indexes[size_t(i)] = ReadIndexDesc(q.IndexDescriptors[size_t(i)]);
  params.SecondaryCount = q.IndexDescriptorCount - 1;
  params.Indexes.back() = q.TextIndexDescriptor != nullptr ? ReadIndexDesc(q.TextIndexDescriptor) : DefaultTextIndexDesc();
}

}  // namespace

void TDataQuery::ExecuteCreateTable() {
  if (IfNotExists && TargetExists()) return;
  TTableCreateParams params;
  FillDefinition(*this, params);
  ResultCursor->CreateTable(params, StopWordsGiven ? StopWords.get() : nullptr, ToTextCharSet(SpaceChars),
                            ToTextCharSet(IncludeChars), false);
}

void TDataQuery::ExecuteAlterTable() {
  if (!StructureGiven || (IfExists && !TargetExists())) return;
  TTableCreateParams params;
  FillDefinition(*this, params);
  InstallCursorCallbacks(Statement->HasProgress(), false, Statement->HasDataLost());
  ResultCursor->AlterTable(params, Statement->HasDataLost(), Statement->HasProgress(), NoBackup,
                           StopWordsGiven ? StopWords.get() : nullptr, ToTextCharSet(SpaceChars),
                           ToTextCharSet(IncludeChars), LastAutoIncValue);
}

void TDataQuery::ExecuteEmptyTable() {
  if (IfExists && !TargetExists()) return;
  TDataCursor& cursor = *ResultCursor;
  cursor.OpenCursor();
  const Integer count = cursor.GetRecordCount();
  cursor.EmptyTable();
  cursor.CloseCursor(false);
  RowsAffected = count;
}

void TDataQuery::ExecuteOptimizeTable() {
  if (IfExists && !TargetExists()) return;
  InstallCursorCallbacks(Statement->HasProgress(), false, false);
  ResultCursor->OptimizeTable(IndexName, NoBackup, Statement->HasProgress());
}

void TDataQuery::ExecuteExportTable() { ExecuteTransfer(false); }

void TDataQuery::ExecuteImportTable() { ExecuteTransfer(true); }

void TDataQuery::ExecuteTransfer(bool import) {
  if (IfExists && !TargetExists()) return;
  TDataCursor& cursor = *ResultCursor;
  TCursorOpenOptions options = cursor.GetOpenOptions();
  options.Exclusive = ExclusiveTransfer;
  options.ReadOnly = !import;
  cursor.SetOpenOptions(options);
  InstallCursorCallbacks(Statement->HasProgress(), false, false);
  cursor.OpenCursor();
  // The COLUMNS named (an unknown name is the cursor's error), or every field in field order.
  std::vector<const TFieldDesc*> fields;
  if (ExportColumns) {
    for (Integer i = 0; i < ExportColumns->Count(); ++i) fields.push_back(cursor.GetFieldDescByName(ExportColumns->Get(i)));
  } else {
    for (Integer i = 1; i <= cursor.GetFieldCount(); ++i) fields.push_back(cursor.GetFieldDesc(i));
  }
  const char delimiter = Delimiter.empty() ? ',' : Delimiter[0];
  const char separator = DecimalSeparator.empty() ? '.' : DecimalSeparator[0];
  RowsAffected = import ? cursor.ImportTable(FileName, delimiter, fields, DateFormat, TimeFormat, separator, WithHeaders,
                                             Statement->HasProgress())
                        : cursor.ExportTable(FileName, delimiter, fields, DateFormat, TimeFormat, separator, WithHeaders,
                                             Statement->HasProgress());
  cursor.CloseCursor(false);
}

void TDataQuery::ExecuteVerifyTable() {
  if (IfExists && !TargetExists()) return;
  InstallCursorCallbacks(false, true, false);
  ResultCursor->RepairTable(
      {.VerifyOnly = true, .SteppedProgressWanted = Statement->HasStepProgress(), .LogWanted = Statement->HasLog()});
}

void TDataQuery::ExecuteRepairTable() {
  if (IfExists && !TargetExists()) return;
  InstallCursorCallbacks(false, true, false);
  ResultCursor->RepairTable({.ForceRebuild = ForceIndexRebuild,
                             .SteppedProgressWanted = Statement->HasStepProgress(),
                             .LogWanted = Statement->HasLog()});
}

void TDataQuery::ExecuteUpgradeTable() {
  if (IfExists && !TargetExists()) return;
  InstallCursorCallbacks(false, true, false);
  ResultCursor->UpgradeTable(Statement->HasStepProgress(), Statement->HasLog());
}

void TDataQuery::ExecuteDropTable() {
  if (IfExists && !TargetExists()) return;
  ResultCursor->DeleteTable();
}

void TDataQuery::ExecuteRenameTable() {
  if (IfExists && !TargetExists()) return;
  ResultCursor->RenameTable(NewTableName);
}

void TDataQuery::ExecuteCreateIndex() {
  TDataCursor& cursor = *ResultCursor;
  TCursorOpenOptions options = cursor.GetOpenOptions();
  options.Exclusive = false;
  cursor.SetOpenOptions(options);
  cursor.OpenCursor();
  if (IfNotExists && cursor.IndexExists(IndexName)) return;
  cursor.CloseCursor(false);
  options.Exclusive = true;
  cursor.SetOpenOptions(options);
  cursor.OpenCursor();
  InstallCursorCallbacks(Statement->HasProgress(), false, Statement->HasDataLost());
  cursor.AddSecondaryIndex(ReadIndexDesc(IndexDescriptors[0]),
                           {.DataLost = Statement->HasDataLost(), .Progress = Statement->HasProgress()});
}

void TDataQuery::ExecuteDropIndex() {
  TDataCursor& cursor = *ResultCursor;
  cursor.OpenCursor();
  if (SameText(IndexName, "PRIMARY")) {
    if (IfExists && cursor.IsDefaultPrimaryIndex()) return;
    cursor.DeleteIndex(String());
    return;
  }
  if (IfExists && !cursor.IndexExists(IndexName)) return;
  cursor.DeleteIndex(IndexName);
}

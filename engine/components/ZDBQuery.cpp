/*
 * Runs SQL text that may hold several statements and presents a resulting cursor as a dataset. A
 * change of the text closes the query and scans the first statement into FStatementText and
 * FParams; preparing turns that text into FStatement, and ExecuteScript then repeats prepare, run,
 * scan and release until the text is used up. FScript holds the place where the next scan starts
 * and FScanned the place where the current statement began, so that it can be retried. The dataset
 * must be closed before the prepared state changes. An optional master dataset supplies values for
 * unbound parameters, and its moves reopen the query.
 */
#include "engine/components/ZDBQuery.h"

#include "engine/components/ZDBDatabase.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryStatement.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DataDefs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Params.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/SqlTextRoutines.h"
#include "platform/rtl/StringList.h"

namespace {

// Blanks and line breaks after the last statement give no statement.
bool IsBlank(const String& Text) {
  // Byte makes the comparison unsigned; with a signed char, a byte such as 0xC3 would be negative
  // and pass for a blank. Empty text counts as blank.
  for (char c : Text)
    if (Byte(c) > ' ') return false;
  return true;
}

}  // namespace

// --- master link ---------------------------------------------------------------------------------

TDataSet* TZDBQueryDataLink::GetDetailDataSet() const { return FQuery; }

void TZDBQueryDataLink::ActiveChanged() {
  // Also reached when the master closes; RefreshFromMaster then returns early and the detail keeps
  // its rows.
  if (FQuery->GetActive()) FQuery->RefreshFromMaster();
}

void TZDBQueryDataLink::RecordChanged(TField* Field) {
  // A null Field means that the record as a whole changed. The edit of a single master field does
  // not rerun the query.
  if (Field == nullptr && FQuery->GetActive()) FQuery->RefreshFromMaster();
}

void TZDBQueryDataLink::CheckBrowseMode() {
  if (FQuery->GetActive()) FQuery->CheckBrowseMode();
}

// --- construction ----------------------------------------------------------------------------------

TZDBQuery::TZDBQuery(TComponent* AOwner)
    : TZDBDBDataSet(AOwner),
      FSQL(std::make_unique<TStringList>()),
      FParams(std::make_unique<TZDBParams>(this)),
      FDataLink(std::make_unique<TZDBQueryDataLink>(this)),
      FProviderParams(std::make_unique<TParams>()) {
  // Edits made directly through GetSQL reach SQLChanged this way too, so no caller has to announce
  // them.
  FSQL->OnChange = [this](TObject*) { SQLChanged(); };
}

TZDBQuery::~TZDBQuery() {
  // Runs after CloseDataSet and before the members are destroyed, so that neither the list nor the
  // link calls back into a query that is going away.
  TScopeExit unlink([this] {
    FSQL->OnChange = nullptr;
    FDataLink->SetDataSource(nullptr);
  });
  CloseDataSet();
}

TStrings* TZDBQuery::GetSQL() const { return FSQL.get(); }

void TZDBQuery::SetSQL(const TStrings* Value) {
  // Equal text returns here, so assigning it again leaves the query open and prepared.
  if (Value != nullptr && FSQL->Equals(Value)) return;
  CloseDataSet();
  // Holds back OnChange until EndUpdate, so SQLChanged scans the complete new text once and not a
  // partial text after each line.
  FSQL->BeginUpdate();
  TScopeExit done([this] { FSQL->EndUpdate(); });
  FSQL->Clear();
  if (Value != nullptr)
    for (Integer i = 0; i < Value->Count(); ++i) FSQL->Add(Value->Get(i));
}

void TZDBQuery::SetParams(const TZDBParams* Value) { FParams->AssignValues(Value); }

void TZDBQuery::SetMaxRowCount(Integer Value) {
  if (Value == FMaxRowCount) return;
  FMaxRowCount = Value;
  // A prepared statement takes the new limit at once; otherwise PrepareStatement passes it on
  // later.
  if (FStatement) FStatement->SetMaxRowCount(Value);
}

void TZDBQuery::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

bool TZDBQuery::GetCanModify() const { return TZDBDBDataSet::GetCanModify() && !FReadOnly; }

void TZDBQuery::SetDataSource(TDataSource* Value) {
  // Refuses a source that depends on this query, since each refresh would then trigger the next.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(LoadResString(&SCircularDataLink), this);
  FDataLink->SetDataSource(Value);
}

bool TZDBQuery::ParamDataStored(const TZDBParams* Ancestor) const {
  // With an ancestor, only a difference from it is worth storing; without one, any parameter is.
  if (Ancestor != nullptr) return !FParams->IsEqual(Ancestor);
  return FParams->Count() > 0;
}

// --- statement -------------------------------------------------------------------------------------

void TZDBQuery::SQLChanged() {
  // Back to the start of the text: positions from the old text mean nothing in the new one.
  FScript = TScriptPosition();
  // While loading, the text is split but the parameters are neither rebuilt nor cleared, so those
  // read with the component survive whichever property comes first. There is no close and no event
  // either.
  if (IsLoading()) {
    ScanStatement(false);
    return;
  }
  CloseDataSet();
  ScanStatement(FParamCheck);
  DataEvent(dePropertyChange, 0);
}

void TZDBQuery::ScanStatement(bool Create) {
  // Taken before ParseSQL moves FScript on, because a retry needs the start of this statement.
  FScanned = FScript;
  const String text = FSQL->GetText();
  TZDBSQLStatement statement;
  if (Create) {
    // Parsed into a separate list so that values already set can be carried over before FParams is
    // replaced. For "SELECT :a; SELECT :b" the first scan leaves only parameter a and moves
    // Position to 12, the S of the second SELECT.
    auto list = std::make_unique<TZDBParams>(this);
    list->ParseSQL(text, FScript.Position, FScript.Line, FScript.Column, true, statement);
    list->AssignValues(FParams.get());
    FParams->Clear();
    FParams->Assign(list.get());
  } else {
    FParams->ParseSQL(text, FScript.Position, FScript.Line, FScript.Column, false, statement);
  }
  FStatementText = statement.Text;
  // FScript.Line and Column already point at the next statement, so the start of this one is kept
  // apart for Prepare.
  FScript.StatementLine = statement.Line;
  FScript.StatementColumn = statement.Column;
}

void TZDBQuery::SetPrepared(bool On) {
  // Comes before the comparison, so on an open dataset even a call that changes nothing raises.
  CheckInactive();
  if (On == FPrepared) return;
  if (On) {
    if (IsBlank(FStatementText)) DatabaseError(LoadResString(&SZDBNoSQLStatement), this);
    PrepareStatement(FStatementText);
  } else {
    FreeStatement();
  }
  // Reached only on success: blank text or a failed Prepare leaves the query unprepared.
  FPrepared = On;
}

void TZDBQuery::PrepareStatement(const String& Text) {
  // Prepared outside an open or a run: the statement's own use, given back on release.
  if (GetDatabase() == nullptr) SetDatabaseFlag(1, true);
  // If Prepare raises, the half-made statement is destroyed and FStatement is empty again.
  TScopeExit failed([this] { FStatement.reset(); });
  FStatement = std::make_unique<TQueryStatement>(GetDatabase()->GetDataDirectory());
  FStatement->RequestLive = FRequestLive;
  FStatement->SetMaxRowCount(FMaxRowCount);
  FStatement->Prepare(Text, FScript.StatementLine, FScript.StatementColumn);
  failed.Dismiss();
}

void TZDBQuery::FreeStatement() { FStatement.reset(); }

void TZDBQuery::ReleaseStatement() {
  // Released before the flag is dropped, so that the statement is gone while this use of the
  // database still stands.
  SetPrepared(false);
  SetDatabaseFlag(1, false);
}

void TZDBQuery::CloseDataSet() {
  // Close must come first, because SetPrepared raises on an active dataset.
  Close();
  ReleaseStatement();
}

bool TZDBQuery::SetDatabaseFlag(Integer Flag, bool Value) {
  // When the last of the 16 use flags goes, the statement is freed before the base class handles
  // the flag, so it does not outlive the query's use of the database. With flags 0 and 1 set,
  // clearing 0 keeps the statement and clearing 1 afterwards frees it. FreeStatement is called
  // directly because SetPrepared would insist on an inactive dataset.
  if (!Value && GetDatabaseFlag(Flag)) {
    bool others = false;
    for (Integer f = 0; f <= 15; ++f)
      if (f != Flag && GetDatabaseFlag(f)) others = true;
    if (!others && FPrepared) {
      FreeStatement();
      FPrepared = false;
    }
  }
  return TZDBDBDataSet::SetDatabaseFlag(Flag, Value);
}

// --- execution ---------------------------------------------------------------------------------------

TDataCursor* TZDBQuery::ExecuteSQLText() {
  if (FSQL->Count() == 0) DatabaseError(LoadResString(&SZDBNoSQLStatement), this);
  return ExecuteScript();
}

void TZDBQuery::SetStatementCallbacks(bool& HasProgress, bool& HasDataLost, bool& HasLog, bool& StartsTransaction,
                                      bool& EndsTransaction) {
  // Needs a prepared statement, since its Kind decides which events apply. The Has flags tell
  // Execute which events have a handler; the two transaction flags let ExecuteScript track a
  // transaction begun by the script.
  TQueryStatement& s = *FStatement;
  auto progress = [this, &s, &HasProgress](TProgressEvent& event) {
    HasProgress = bool(event);
    // The event is captured by reference and tested again on each call, so a handler changed or
    // removed during the run is respected.
    s.SetProgressCallback(this, [this, &event](TObject*, Word percent) {
      if (event) event(this, percent);
    });
  };
  auto stepped = [this, &s, &HasProgress, &HasLog](TSteppedProgressEvent& event, TLogEvent& log) {
    HasProgress = bool(event);
    HasLog = bool(log);
    s.SetStepProgressCallback(this, [this, &event](TObject*, const String& step, Word percent) {
      if (event) event(this, step, percent);
    });
    s.SetLogCallback(this, [this, &log](TObject*, const String& line) {
      if (log) log(this, line);
    });
  };
  auto dataLost = [this, &s, &HasDataLost] {
    HasDataLost = bool(OnDataLost);
    // doContinue and stopAsking are references, so the handler's answers go back to the running
    // statement.
    s.SetDataLostCallback(this, [this](TObject*, Byte cause, const String& context, bool& doContinue,
                                       bool& stopAsking) {
      if (OnDataLost) OnDataLost(this, TDataLossCause(cause), context, doContinue, stopAsking);
    });
  };
  switch (s.Kind) {
    case skSelect:
    case skInsert:
    case skUpdate:
    case skDelete:
      HasProgress = bool(OnQueryProgress);
      s.SetQueryProgressCallback(this, [this](TObject*, Word percent, bool& abort) {
        if (OnQueryProgress) OnQueryProgress(this, percent, abort);
      });
      // The handler runs first; BindMasterParams then fills only the parameters that are still
      // unbound.
      if (FParams->Count() > 0 && OnGetParams) OnGetParams(this);
      if (GetDataSource() != nullptr) BindMasterParams();
      break;
    case skAlterTable:
      progress(OnAlterProgress);
      dataLost();
      break;
    case skOptimizeTable:
      progress(OnOptimizeProgress);
      break;
    case skExportTable:
      progress(OnExportProgress);
      break;
    case skImportTable:
      progress(OnImportProgress);
      break;
    case skVerifyTable:
      stepped(OnVerifyProgress, OnVerifyLog);
      break;
    case skRepairTable:
      stepped(OnRepairProgress, OnRepairLog);
      break;
    case skUpgradeTable:
      stepped(OnUpgradeProgress, OnUpgradeLog);
      break;
    case skCreateIndex:
      progress(OnIndexProgress);
      dataLost();
      break;
    case skStartTransaction:
      StartsTransaction = true;
      break;
    case skRollback:
    case skCommit:
      EndsTransaction = true;
      break;
    default:
      break;
  }
}

TDataCursor* TZDBQuery::ExecuteScript() {
  // The count is a sum over the script: an INSERT of 3 rows followed by a DELETE of 2 gives 5.
  AffectedRowCount = 0;
  TAbortAction action = aaContinue;
  const Integer length = Integer(FSQL->GetText().size());
  bool multi = false;
  bool startedTransaction = false;
  TDataCursor* result = nullptr;
  // Params and the statement text describe the first statement again after a script.
  TScopeExit rescan([this, &multi] {
    if (!multi) return;
    FScript = TScriptPosition();
    ScanStatement(FParamCheck);
  });
  while (action != aaAbort) {
    try {
      {
        // Runs even when preparing fails. Position counts from 1, so a value up to length means
        // that text follows this statement and the first one must be scanned again at the end.
        TScopeExit multiCheck([this, &multi, length] {
          if (FScript.Position <= length) multi = true;
        });
        SetPrepared(true);
      }
      bool hasProgress = false, hasDataLost = false, hasLog = false, starts = false, ends = false;
      // Leaves scope before the catch block, so the callbacks are already detached when
      // OnQueryError runs. FStatement is tested because a handler may have released it.
      TScopeExit clear([this] {
        if (!FStatement) return;
        FStatement->SetQueryProgressCallback(nullptr, nullptr);
        FStatement->SetProgressCallback(nullptr, nullptr);
        FStatement->SetStepProgressCallback(nullptr, nullptr);
        FStatement->SetDataLostCallback(nullptr, nullptr);
        FStatement->SetLogCallback(nullptr, nullptr);
      });
      SetStatementCallbacks(hasProgress, hasDataLost, hasLog, starts, ends);
      // A START TRANSACTION counts once it ran: a refused one (one already in progress) started
      // nothing this script may roll back.
      if (ends) startedTransaction = false;
      if (BeforeExecute) BeforeExecute(this);
      // Packed only now, so values set in OnGetParams, taken from the master or set in
      // BeforeExecute are included.
      TParamBlock params;
      FParams->ToEngineRecord(params);
      String plan;
      result =
          FStatement->Execute(params, false, plan, {.Progress = hasProgress, .DataLost = hasDataLost, .Log = hasLog});
      if (starts) startedTransaction = true;
      AffectedRowCount += FStatement->RowsAffected;
    } catch (Exception& E) {
      // Drops the cursor of an earlier statement, so that it is not returned as the result of the
      // failed one.
      result = nullptr;
      const bool handled = DoQueryError(E, action);
      auto rollback = [this, startedTransaction] {
        TZDBDatabase* database = GetDatabase();
        // Undoes only a transaction that this script started and that is still open; one begun by
        // the caller is left alone.
        if (startedTransaction && database != nullptr && database->InTransaction()) database->Rollback();
      };
      if (!handled) {
        rollback();
        // Rethrows the original exception with its own type, which throwing E would cut down to
        // Exception.
        throw;
      }
      if (action == aaAbort) {
        rollback();
        Abort();
      }
      // Sends the scan below back to the failed statement, which is then prepared and run again.
      // With aaContinue FScript stays put and the next statement follows.
      if (action == aaRetry) FScript = FScanned;
    }
    if (AfterExecute) AfterExecute(this);
    // Once the text is used up, Position is length + 1.
    if (FScript.Position > length) break;
    ScanStatement(FParamCheck);
    if (IsBlank(FStatementText)) break;
    // Frees the finished statement so that the next pass prepares the newly scanned text. Both
    // breaks above skip this, so the last statement stays prepared and RunSQL can still read its
    // Kind.
    SetPrepared(false);
  }
  // GetCanModify then answers false for the opened rows.
  if (result != nullptr && result->GetReadOnly()) FReadOnly = true;
  return result;
}

bool TZDBQuery::DoQueryError(Exception& E, TAbortAction& Action) {
  // The default for a handler that sets nothing: the script goes on. Without a handler the result
  // is false and ExecuteScript rethrows.
  Action = aaContinue;
  if (!OnQueryError) return false;
  OnQueryError(this, E, Action);
  return true;
}

void TZDBQuery::BindMasterParams() {
  TDataSet* master = GetDataSource() != nullptr ? GetDataSource()->GetDataSet() : nullptr;
  if (master == nullptr) return;
  master->GetFieldDefs()->Update();
  for (Integer i = 0; i < FParams->Count(); ++i) {
    TZDBParam* param = FParams->Items(i);
    // A value bound by the program takes precedence over the master field of the same name.
    if (param->GetBound()) continue;
    param->SetValue(master->FieldByName(param->GetName())->GetValue());
    // Stays unbound, so the next master record replaces the value; a bound one would be skipped
    // from then on.
    param->SetBound(false);
  }
}

void TZDBQuery::RefreshFromMaster() {
  DisableControls();
  TScopeExit enable([this] { EnableControls(); });
  TDataSet* master = GetDataSource() != nullptr ? GetDataSource()->GetDataSet() : nullptr;
  // Without an active master, or while its search key is being entered, there is no record to
  // follow, so the current rows stay.
  if (master == nullptr || !master->GetActive() || master->GetState() == dsSetKey) return;
  Close();
  // Reopening goes through CreateCursor and runs the SQL again, which is where a SELECT picks up
  // the new master values.
  Open();
}

void TZDBQuery::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSet* master = GetDataSource() != nullptr ? GetDataSource()->GetDataSet() : nullptr;
  if (master == nullptr) return;
  for (Integer i = 0; i < FParams->Count(); ++i) {
    const String name = FParams->Items(i)->GetName();
    // FindField returns null for an unknown name, where FieldByName in BindMasterParams raises, so
    // parameters without a master field are passed over here.
    TField* field = master->FindField(name);
    if (field == nullptr) continue;
    MasterFields.push_back(field);
    if (TField* own = FindField(name)) DetailFields.push_back(own);
  }
}

TDataCursor* TZDBQuery::CreateCursor() {
  // RunSQL has already executed the text; running it again here would repeat the whole script. The
  // separate flag lets a null cursor count as supplied too.
  if (FSuppliedCursor) return FSupplied;
  return ExecuteSQLText();
}

void TZDBQuery::RunSQL() {
  CheckInactive();
  // Flag 0 holds the database while the text runs. An exception gives it back through the scope
  // exit below.
  SetDatabaseFlag(0, true);
  TDataCursor* cursor = nullptr;
  {
    TScopeExit failed([this] { SetDatabaseFlag(0, false); });
    cursor = ExecuteSQLText();
    failed.Dismiss();
  }
  if (FStatement && FStatement->Kind == skSelect) {
    FSuppliedCursor = true;
    FSupplied = cursor;
    // Cleared even if Open raises, so that a later open executes the SQL and does not reuse this
    // cursor.
    TScopeExit clear([this] {
      FSuppliedCursor = false;
      FSupplied = nullptr;
    });
    Open();
  } else {
    // No rows to show, so the use of the database ends. If no other flag is set, SetDatabaseFlag
    // frees the statement as well.
    SetDatabaseFlag(0, false);
  }
}

// --- provider answers ------------------------------------------------------------------------------

void TZDBQuery::PSSetParams(TParams* AParams) {
  // An empty or null list keeps the current parameters, but the query is closed in either case.
  if (AParams != nullptr && AParams->GetCount() > 0) FParams->Assign(AParams);
  Close();
}

void TZDBQuery::PSSetCommandText(const String& CommandText) {
  // Changing the text fires OnChange, so the query is closed and rescanned by SQLChanged. Empty
  // text keeps the present SQL.
  if (!CommandText.empty()) FSQL->SetText(CommandText);
}

std::unique_ptr<TIndexDef> TZDBQuery::PSGetDefaultOrder() {
  std::unique_ptr<TIndexDef> order = TZDBDBDataSet::PSGetDefaultOrder();
  // The ORDER BY of the text is consulted only when the base class knows no order.
  if (order == nullptr) order = GetIndexForOrderBy(FSQL->GetText(), this);
  return order;
}

String TZDBQuery::PSGetTableName() { return GetTableNameFromSQL(FSQL->GetText()); }

TParams* TZDBQuery::PSGetParams() {
  // The caller gets a copy that the query owns: it must not be deleted, and the next call
  // overwrites it.
  FProviderParams->Assign(FParams.get());
  return FProviderParams.get();
}

// --- import, export, streams -------------------------------------------------------------------------

void TZDBQuery::ImportTable(const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                            const String& DateFormat, const String& TimeFormat, char DecimalSeparator) {
  // The import works on the open cursor, so a closed query raises here before the file is used.
  CheckActive();
  ImportFromFile(GetCursor(), FileName, Delimiter, HeaderLine, Fields, DateFormat, TimeFormat, DecimalSeparator);
}

void TZDBQuery::ExportTable(const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                            const String& DateFormat, const String& TimeFormat, char DecimalSeparator) {
  CheckActive();
  ExportToFile(GetCursor(), FileName, Delimiter, HeaderLine, Fields, DateFormat, TimeFormat, DecimalSeparator);
}

void TZDBQuery::LoadFromStream(TStream* Stream) {
  CheckActive();
  LoadTableFromStream(GetCursor(), Stream);
}

void TZDBQuery::SaveToStream(TStream* Stream) {
  CheckActive();
  SaveTableToStream(GetCursor(), Stream);
}

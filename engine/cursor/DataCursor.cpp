// The cursor's life cycle: creation and destruction, names, opening and
// closing over the shared open table, state checks, the change snapshot,
// events and result-cursor fields.
#include "engine/cursor/DataCursor.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

// Parser, verifier and backend are made after the cursor is registered, and each step may throw.
// What was already built is then released by the members' own destructors; the registration is the
// one thing that must be undone by hand.
TDataCursor::TDataCursor(TDataDirectory* database, bool noServerCursor) : FDatabase(database) {
  FKeys.SetRecordSource(this);
  FDatabase->AddCursor(this);
  // The destructor does not run for a half-made cursor: leave no dangling registration.
  TScopeExit failed([this] { FDatabase->RemoveCursor(this); });
  {
    FFilterSet.Parser = std::make_unique<TExpressionParser>(this);
    FFilterSet.Verifier = std::make_unique<TExpressionVerifier>(this);
    FSwitches.ReadAheadCount = 1;
    // The one place that asks: a session is local or remote for its whole life.
    if (IsRemote())
      FBackend = MakeRemoteCursorBackend(*this, State(), noServerCursor);
    else
      FBackend = MakeLocalCursorBackend(*this, State());
  }
  failed.Dismiss();
}

// Once the constructor delegated to has returned, the object counts as constructed. If
// SetOpenOptions throws, the destructor therefore does run and takes the cursor off the database's
// list.
TDataCursor::TDataCursor(TDataDirectory* database, const TCursorOpenOptions& options)
    : TDataCursor(database, false) {
  SetOpenOptions(options);
}

// The close comes first because it still works through the backend and the table. If it fails part
// way, the steps below are carried out all the same.
TDataCursor::~TDataCursor() {
  try {
    CloseCursor(true);
  } catch (...) {
    // An exception leaving a destructor would end the program, so it is reported here instead.
    ReportUnthrowable("Internal error closing a cursor");
  }
  FDatabase->RemoveCursor(this);
  // Released by hand to fix the order; left to themselves, the members would go in the reverse of
  // their declaration order.
  FView.ViewBitmap.reset();
  FView.RangeBitmap.reset();
  FFilterSet.FilteredKeys.Clear();
  FFilterSet.FilteredRecords.clear();
  FRepairList.reset();
  FBackend->Discard();
  FRemote.ReadAhead.reset();
  FOpenBlobs.clear();
  FFilterSet.Parser.reset();
  FFilterSet.Verifier.reset();
  FFilterSet.Filters.clear();
}

// The values are matched by position, so this list must keep the member order of TCursorState.
TCursorState TDataCursor::State() {
  return {FOptions, FSwitches, FOpenState, FKeys,   FView,       FFilterSet, FEdits,     FLayout,
          FRemote,  FTextParams, FScan,    FEvents, FRecords, FOpenBlobs, FRepairList, *this};
}

// --- names and context -------------------------------------------------------------------------

TDataSession* TDataCursor::GetSession() const { return FDatabase->GetSession(); }

bool TDataCursor::IsRemote() const { return GetSession()->GetRemote(); }

Integer TDataCursor::GetServerVersion() const { return Integer(FDatabase->GetServerVersion()); }

Integer TDataCursor::GetProgressStep() const { return FDatabase->GetProgressStep(); }

namespace {
// A name over MaxCursorTableNameLength is cut without an error, so two long names with the same
// beginning can become one.
String CursorTableName(TDataSession* session, const String& name) {
  const String& extension = session->GetEngine()->GetOptions().TableDataExtension;
  return TableNameFromFileName(name, extension).substr(0, MaxCursorTableNameLength);
}
}  // namespace

// Allowed only while closed, because OpenCursor finds the table by this name. The comparison uses
// the name as given, before it is normalised.
void TDataCursor::SetTableName(const String& name) {
  CheckClosed();
  if (name == FOptions.TableName) return;
  FOptions.TableName = CursorTableName(GetSession(), name);
}

// Unlike the table name, this may change while the cursor is open.
void TDataCursor::SetDisplayName(const String& name) {
  if (name == FDisplayName) return;
  FDisplayName = CursorTableName(GetSession(), name);
}

String TDataCursor::GetDisplayName() const { return FDisplayName.empty() ? FOptions.TableName : FDisplayName; }

// The checks below return nothing to their callers, so they depend on RaiseError not coming back.
void TDataCursor::Fail(Word code) const {
  TEngineErrorContext context;
  context.Table = GetDisplayName();
  context.Database = FDatabase->GetDisplayName();
  GetSession()->GetEngine()->RaiseError(code, context);
}

void TDataCursor::CheckClosed() const {
  if (FOpenState.Active) Fail(ZDB_TABLEOPEN);
}

void TDataCursor::CheckExclusive() const {
  if (!FOptions.Exclusive) Fail(ZDB_NEEDEXCLACCESS);
}

void TDataCursor::CheckWritable() const {
  if (FOptions.ReadOnly) Fail(ZDB_OSEACCES);
}

// Tests the table pointer where CheckClosed tests Active. While CloseCursor hands the table back,
// the pointer is already null and Active still true, so both checks refuse.
void TDataCursor::CheckOpen() const {
  if (!FTable) throw Exception("The cursor is not open");
}

// Ordinary cursors commit, and so do result cursors with SourceCursor set; a result cursor without
// it leaves the transaction alone.
void TDataCursor::CommitPendingTransaction() {
  if (!FSwitches.ResultCursor || FOptions.SourceCursor) FDatabase->CommitPendingTransaction();
}

// Each read takes the next item of the reply, so these lines must stay in the order in which the
// other end writes them.
void TDataCursor::ReadOpenInfo() {
  TRemotePacket& reply = GetSession()->GetLink().GetReply();
  FRemote.Handle = reply.ReadCardinal();
  FOptions.TableName = reply.ReadText().substr(0, MaxCursorTableNameLength);
  FOptions.Exclusive = reply.ReadBool();
  FOptions.Temporary = reply.ReadBool();
  FSwitches.ResultCursor = reply.ReadBool();
  FOptions.SourceCursor = reply.ReadBool();
}

// --- opening and closing --------------------------------------------------------------------------

void TDataCursor::SetOpenOptions(const TCursorOpenOptions& options) {
  CheckClosed();
  SetTableName(options.TableName);
  // The name as SetTableName normalised it.
  const String name = FOptions.TableName;
  // Copying the whole structure brings back the name as the caller wrote it, which is why the
  // normalised one is set again afterwards.
  FOptions = options;
  FOptions.TableName = name;
}

TCursorOpenOptions TDataCursor::GetOpenOptions() const { return FOptions; }

// Opening an open cursor does nothing. If OpenTable throws, Active is still false and there is
// nothing to close; from the moment Active is set, a failure goes through CloseCursor.
void TDataCursor::OpenCursor(bool inExchange) {
  if (FOpenState.Active) return;
  ReleaseFieldSlots();
  FView.IndexNo = NoIndexSelected;
  FTable = FDatabase->OpenTable(FOptions.TableName, FDisplayName,
                                {.Exclusive = FOptions.Exclusive,
                                 .Temporary = FOptions.Temporary,
                                 .Verify = !FSwitches.RepairOpen && !FSwitches.AlterTarget,
                                 .ResultCursor = FSwitches.ResultCursor,
                                 .SourceCursor = FOptions.SourceCursor,
                                 .Uncounted = FOptions.Uncounted,
                                 .Repair = FSwitches.RepairOpen});
  // Remembered apart from the option because CreateOpenTable counts its table whatever Uncounted
  // says, and CloseTable must be told what was really done.
  FOpenState.TableCounted = !FOptions.Uncounted;
  // Must be set before the guard below: CloseCursor returns at once on an inactive cursor, and a
  // failed Open would then leave the table open.
  FOpenState.Active = true;
  TScopeExit failed([this] { CloseCursor(true); });
  FBackend->Open(inExchange);
  failed.Dismiss();
}

// Leaves the cursor active without calling the backend's Open, and so without the cleanup that
// OpenCursor arranges for a failure there.
void TDataCursor::CreateOpenTable(const TTableCreateParams& params) {
  FTable = FDatabase->CreateTable(FOptions.TableName, FDisplayName, FOptions.Exclusive, FOptions.Temporary, params);
  FOpenState.TableCounted = true;
  FOpenState.Active = true;
}

void TDataCursor::OpenCursor(const TCursorOpenOptions& options, bool inExchange) {
  SetOpenOptions(options);
  OpenCursor(inExchange);
}

// Copies what the cursor needs from the table just opened. ReadOnly is only ever raised here, so a
// cursor asked to be read-only stays so on a writable table.
void TDataCursor::TakeOpenTable() {
  if (FTable->IsReadOnly()) FOptions.ReadOnly = true;
  // A lock-free cursor takes no read locks and snapshots, and TableChanged answers false for it
  // without looking at the counters.
  FOpenState.LockFree = FTable->GetReadOnlyFiles();
  if (FOpenState.LockFree) FOptions.ReadOnly = true;
  FLayout.Locale = FTable->GetLocaleId();
  FTextParams.SetLocale(FLayout.Locale);
  FLayout.CharOrder = GetSession()->GetEngine()->GetLocaleCharOrder(FLayout.Locale);
  FKeys.SetKeyLocale(FLayout.Locale, FLayout.CharOrder);
  FLayout.FieldCount = Word(FTable->GetFieldCount());
  FLayout.RecordSize = Word(FTable->GetRecordSize());
  // Needs FieldCount, which bounds its loop; the record buffers below need RecordSize.
  LoadFieldDescriptors();
  for (auto& record : FRecords) {
    record = FTable->CreateRecordBuffer();
    record->SetSize(FLayout.RecordSize);
  }
}

void TDataCursor::LoadFieldDescriptors() {
  FLayout.HasConstraints = FLayout.HasDefaults = FLayout.HasComputed = FLayout.HasAutoInc = false;
  FLayout.Descs.clear();
  for (Integer n = 1; n <= FLayout.FieldCount; ++n) {
    const TFieldDesc* source = FTable->GetFieldDesc(n);
    // A field without a descriptor gets a blank one, so that Descs[n - 1] remains field n.
    TFieldDesc field = source ? *source : TFieldDesc{};
    if (field.DataType == FIELD_TYPE_INTEGER && field.SubType == FIELD_SUBTYPE_AUTOINC) FLayout.HasAutoInc = true;
    if (field.Required || !field.MinValue.empty() || !field.MaxValue.empty()) FLayout.HasConstraints = true;
    if (!field.DefaultValue.empty()) FLayout.HasDefaults = true;
    if (field.Computed) FLayout.HasComputed = true;
    // Expressions are the cursor's own; a stored slot value names nothing here.
    field.Expression = 0;
    FillOrigin(field, n);
    FLayout.Descs.push_back(field);
  }
  // Goes together with the zeroed Expression numbers: no descriptor refers to a tree any more.
  FLayout.Expressions.clear();
}

// The data file's cache is reset before the sizes are read. RecordSize becomes the table's own
// again, without the room PlaceComputedFields adds, and existing buffers are resized instead of
// replaced.
void TDataCursor::ReloadFieldLayout() {
  FTable->GetDataFile()->ResetCache();
  FLayout.FieldCount = Word(FTable->GetFieldCount());
  FLayout.RecordSize = Word(FTable->GetRecordSize());
  LoadFieldDescriptors();
  for (auto& record : FRecords)
    if (record) record->SetSize(FLayout.RecordSize);
}

// There are three cases. A result cursor without SourceCursor records only the field's position,
// one with SourceCursor keeps the origin already in the descriptor, and any other cursor fills in
// everything. Field "id" at position 3 of table "orders" gets "orders.id" and 3.
void TDataCursor::FillOrigin(TFieldDesc& field, Integer position) const {
  if (FSwitches.ResultCursor && !FOptions.SourceCursor) {
    field.OriginFieldNo = SmallInt(position);
    return;
  }
  if (FSwitches.ResultCursor) return;
  field.OriginName = (FOptions.TableName + "." + field.FieldName).substr(0, 100);
  field.OriginFieldNo = SmallInt(position);
  // Where the session must not see paths, the database's name stands in for its directory.
  field.OriginDatabase =
      (HidePathsForSession(GetSession()) ? FDatabase->GetDatabaseName() : FDatabase->GetDirectory()).substr(0, 100);
}

// The backend closes first, while FTable is still set; then the table goes back to the directory,
// and last the cursor's own state is reset. Closing a closed cursor does nothing, so the
// destructor and the failure path of OpenCursor can call this freely.
void TDataCursor::CloseCursor(bool final) {
  if (!FOpenState.Active) return;
  // A failed write of the parameters is reported once the cursor is closed.
  std::exception_ptr paramsFailure;
  FBackend->BeginClose(paramsFailure);
  // The next table this cursor opens has parameters of its own.
  FTextParams.SetLoaded(false);
  FTextParams.SetChanged(false);
  TriggerRecord.reset();
  FOpenBlobs.clear();
  FFilterSet.Filters.clear();
  FFilterSet.Filtered = false;
  FView.Ranged = false;
  FBackend->EndClose();
  // The member is cleared before CloseTable runs, so that no pointer to a returned table remains
  // even if that call throws.
  TDataTable* table = FTable;
  FTable = nullptr;
  // Whatever the directory says, the cursor ends up closed.
  TScopeExit finish([this] {
    // Runs on every way out of the function, so a caller that catches an error finds the cursor
    // inactive. The error handler is not among the events cleared here and stays set for the next
    // open.
    ReleaseFieldSlots();
    FEvents.OnSteppedProgress = nullptr;
    FEvents.OnLog = nullptr;
    FEvents.OnProgress = nullptr;
    FEvents.OnDataLost = nullptr;
    FEvents.SteppedProgressUser = FEvents.LogUser = FEvents.ProgressUser = FEvents.DataLostUser = nullptr;
    FOpenState.Active = false;
    FKeys.SetPhysicalOrder();
    FView.IndexNo = NoIndexSelected;
  });
  // If this throws, its exception reaches the caller and a stored parameter failure is not
  // rethrown.
  if (table)
    FDatabase->CloseTable(table, {.Final = final,
                                  .Uncounted = !FOpenState.TableCounted,
                                  .SourceCursor = FOptions.SourceCursor,
                                  .ResultCursor = FSwitches.ResultCursor});
  if (paramsFailure) std::rethrow_exception(paramsFailure);
}

void TDataCursor::ReleaseFieldSlots() {
  FLayout.Descs.clear();
  FLayout.Expressions.clear();
  FLayout.FieldCount = 0;
  FLayout.RecordSize = 0;
  FLayout.HasConstraints = FLayout.HasDefaults = FLayout.HasComputed = FLayout.HasAutoInc = false;
}

// --- change snapshot -------------------------------------------------------------------------------

void TDataCursor::SaveChangeCounters() {
  // The order data, index, BLOB is the one TableChanged compares in; change both together.
  if (!FTable) return;
  FOpenState.ChangeSnapshot = {FTable->GetDataChangeCount(), FTable->GetIndexChangeCount(),
                               FTable->GetBlobChangeCount()};
}

// Any difference counts, not only a higher number, so a counter that wraps is noticed too. With a
// snapshot of 5, 2, 0 and counters now at 5, 3, 0, the index change alone gives true.
bool TDataCursor::TableChanged() const {
  if (FOptions.Exclusive || FOpenState.LockFree || !FTable) return false;
  const std::array<Integer, 3>& seen = FOpenState.ChangeSnapshot;
  return seen[0] != FTable->GetDataChangeCount() || seen[1] != FTable->GetIndexChangeCount() ||
         seen[2] != FTable->GetBlobChangeCount();
}

void TDataCursor::CheckForChanges() {
  if (FSwitches.ChangeDetectionSuspended || !TableChanged()) return;
  // Saved before the view is rebuilt: a change arriving during the rebuild then still differs from
  // the snapshot and is found by the next check. Saved afterwards, it would be taken as already
  // seen.
  SaveChangeCounters();
  RecomputeView();
  Reposition();
}

// The same steps as CheckForChanges without its conditions, so it also works while change
// detection is suspended.
void TDataCursor::Resync() {
  SaveChangeCounters();
  RecomputeView();
  Reposition();
}

// Only strict change detection takes a read lock here; otherwise the counters are compared and
// nothing is held. EndRead may follow in either case.
void TDataCursor::BeginRead() {
  if (GetSession()->GetOptions().StrictChangeDetection)
    RefreshIfChanged();
  else
    CheckForChanges();
}

// Takes a read lock that is held until EndRead, unless the cursor is exclusive or lock-free. With
// an active callback filter the view is rebuilt on each such read, even if the table has not
// changed.
void TDataCursor::RefreshIfChanged() {
  if (!FTable) return;
  bool reloaded = false;
  if (!FOpenState.LockFree && !FOptions.Exclusive) {
    reloaded = FTable->BeginRead();
    // Counted after BeginRead has returned, so a lock that could not be taken is never released.
    ++FOpenState.ReadLocks;
  }
  if (!FSwitches.ChangeDetectionSuspended && !FOpenState.LockFree && !FOptions.Exclusive &&
      (reloaded || HasActiveCallbackFilter()))
    Resync();
  else
    CheckForChanges();
}

// Takes at most one lock per miss: MissReadLock turns away further calls until TableReadDone
// clears it. This lock is kept apart from ReadLocks because the two are released by different
// calls.
bool TDataCursor::CheckTableChanged() {
  // Asked here: the buffer cache calls this on a miss, beneath the backend.
  if (!FTable || FOptions.Exclusive || FOpenState.LockFree || FSwitches.ChangeDetectionSuspended ||
      FOpenState.MissReadLock || !FBackend->ReadsTableFiles())
    return false;
  bool took = false;
  const bool changed = FTable->BeginRead(took);
  // When `took` is false this call holds no lock of its own, and TableReadDone then releases
  // nothing.
  FOpenState.MissReadLock = took;
  return changed;
}

void TDataCursor::TableReadDone() {
  if (!FOpenState.MissReadLock) return;
  // Cleared before the release, so that a throwing EndRead cannot lead to a second release later.
  FOpenState.MissReadLock = false;
  if (FTable) FTable->EndRead();
}

// Releases only a read lock that RefreshIfChanged took, so that every bracket balances.
void TDataCursor::EndRead() {
  // A cursor that took no lock, for instance an exclusive one, has a count of 0 and leaves here.
  if (FOpenState.ReadLocks == 0) return;
  --FOpenState.ReadLocks;
  if (FTable) FTable->EndRead();
}

void TDataCursor::Refresh() { FBackend->Refresh(); }

// Each snapshot that is started adds one to ReadSnapshots, which lets EndReadSnapshot be called
// even where this method returned early.
void TDataCursor::BeginReadSnapshot() {
  if (!FTable || FOptions.Exclusive || FOpenState.LockFree || !FBackend->ReadsTableFiles()) return;
  FTable->BeginSnapshot();
  ++FOpenState.ReadSnapshots;
  TScopeExit failed([this] { EndReadSnapshot(); });
  // Checked after the snapshot has begun; the other way round, a change between the two steps
  // would go unnoticed. If rebuilding the view throws, the guard ends the snapshot.
  CheckForChanges();
  failed.Dismiss();
}

void TDataCursor::EndReadSnapshot() {
  if (FOpenState.ReadSnapshots == 0) return;
  --FOpenState.ReadSnapshots;
  if (FTable) FTable->EndSnapshot();
}

// --- view and position -------------------------------------------------------------------------------

void TDataCursor::SelectIndex(Integer indexNo) {
  // Without a table there are no index descriptors to read, so any index number ends in physical
  // order.
  if (indexNo == PhysicalOrderIndex || !FTable) {
    FKeys.SetPhysicalOrder();
    FView.IndexNo = PhysicalOrderIndex;
  } else {
    // A descriptor that cannot be used is a damaged index: quietly reading in physical order
    // instead would hand out the records in the wrong order.
    const auto fieldByNumber = [this](SmallInt n) { return TableFieldByNumber(n); };
    // On failure the keys, index number and bitmap flag are first brought into agreement on
    // physical order, so that whoever catches the error finds a consistent cursor.
    if (!FKeys.SetKeyIndex(indexNo, FTable->GetIndexDesc(indexNo), fieldByNumber)) {
      FKeys.SetPhysicalOrder();
      FView.IndexNo = PhysicalOrderIndex;
      FView.BitmapView = true;
      RaiseIndexCorrupt();
    }
    FView.IndexNo = indexNo;
  }
  // Physical order always works through the view bitmap.
  FView.BitmapView = FFilterSet.Filtered || FView.IndexNo == PhysicalOrderIndex;
}

// The brackets may nest. Both ends clear SelectedInEdit, so the first selection after entering or
// leaving one is carried out in full.
void TDataCursor::BeginEditSelections() {
  ++FEdits.SelectionEdits;
  FEdits.SelectedInEdit = false;
}

void TDataCursor::EndEditSelections() {
  ZDB_ASSERT(FEdits.SelectionEdits > 0);  // enforced by TEditFinally, which pairs the calls
  --FEdits.SelectionEdits;
  FEdits.SelectedInEdit = false;
}

// Inside an edit, selecting the same index again is skipped: two calls in a row for index 1 run
// SelectIndex once. Outside an edit the flag stays false and each call selects.
void TDataCursor::SelectIndexForEdit(Integer indexNo) {
  if (FEdits.SelectedInEdit && FView.IndexNo == indexNo) return;
  SelectIndex(indexNo);
  FEdits.SelectedInEdit = FEdits.SelectionEdits > 0;
}

// The two special numbers have fixed descriptors and are answered even without a table; an unknown
// number gives null.
const TFieldDesc* TDataCursor::TableFieldByNumber(SmallInt number) const {
  if (number == KEYFIELD_RECORDID) return &RecordIDFieldDesc();
  if (number == KEYFIELD_RECORDHASH) return &RecordHashFieldDesc();
  return FTable ? FTable->FindFieldDesc(number) : nullptr;
}

// Points into the cursor's own record buffer and is not a copy, so it must not be kept across a
// move or a change of record size.
const Byte* TDataCursor::GetCurrentKeyRecord() const {
  return HasCurrentRecord() && FRecords[0] ? FRecords[0]->GetDataPtr() : nullptr;
}

// Needs FilteredKeys sorted by CompareKeys over the current key size. With keys 10, 20, 30, a
// search for 20 gives index 1 and true, and one for 25 gives index 2 and false. Among equal keys
// the first is found, and an empty list gives 0 and false.
bool TDataCursor::FindFilteredKey(const Byte* key, Integer& index) const {
  const Integer size = GetKeySize();
  Integer lower = 0;
  Integer upper = FFilterSet.FilteredKeys.Count();
  // The first entry not below the key: a hit, or where the key would go.
  while (lower < upper) {
    // Written this way because lower + upper could overflow.
    const Integer middle = lower + (upper - lower) / 2;
    if (CompareKeys(FFilterSet.FilteredKeys.Key(middle), key, size) < 0)
      lower = middle + 1;
    else
      upper = middle;
  }
  index = lower;
  return lower < FFilterSet.FilteredKeys.Count() &&
         CompareKeys(FFilterSet.FilteredKeys.Key(lower), key, size) == 0;
}

// --- events ------------------------------------------------------------------------------------------

void TDataCursor::SetSteppedProgressEvent(TObject* user, TCursorSteppedProgressEvent proc) {
  FEvents.SteppedProgressUser = user;
  FEvents.OnSteppedProgress = std::move(proc);
}
void TDataCursor::SetLogEvent(TObject* user, TCursorLogEvent proc) {
  FEvents.LogUser = user;
  FEvents.OnLog = std::move(proc);
}
void TDataCursor::SetProgressEvent(TObject* user, TCursorProgressEvent proc) {
  FEvents.ProgressUser = user;
  FEvents.OnProgress = std::move(proc);
}
void TDataCursor::SetDataLostEvent(TObject* user, TCursorDataLostEvent proc) {
  FEvents.DataLostUser = user;
  FEvents.OnDataLost = std::move(proc);
}

void TDataCursor::DoSteppedProgress(const String& step, Word percent) {
  if (FEvents.OnSteppedProgress) FEvents.OnSteppedProgress(FEvents.SteppedProgressUser, step, percent);
}
void TDataCursor::DoLogMessage(const String& line) {
  if (FEvents.OnLog) FEvents.OnLog(FEvents.LogUser, line);
}
void TDataCursor::DoProgress(Word percent) {
  if (FEvents.OnProgress) FEvents.OnProgress(FEvents.ProgressUser, percent);
}
// Without a handler both flags keep the values they came with, so the caller must set them
// beforehand.
void TDataCursor::DoDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking) {
  if (FEvents.OnDataLost) FEvents.OnDataLost(FEvents.DataLostUser, cause, context, doContinue, stopAsking);
}

// Changes the user only of events that have a handler at this moment, so it has to come after the
// handlers are set.
void TDataCursor::SetCallbackThread(TObject* thread) {
  if (FEvents.OnSteppedProgress) FEvents.SteppedProgressUser = thread;
  if (FEvents.OnLog) FEvents.LogUser = thread;
  if (FEvents.OnProgress) FEvents.ProgressUser = thread;
  if (FEvents.OnDataLost) FEvents.DataLostUser = thread;
  if (FEvents.ErrorHandler) FEvents.ErrorHandlerUser = thread;
}

void TDataCursor::SetErrorHandler(TObject* user, TCursorErrorHandler proc) {
  FEvents.ErrorHandlerUser = user;
  FEvents.ErrorHandler = std::move(proc);
}

void TDataCursor::CallErrorHandler(Integer physicalRecord, const Byte* record, Byte& action, bool retry,
                                   Byte operation, const Exception* error, Byte* secondRecord) {
  // Without a handler the caller gets action 0 back.
  action = 0;
  if (!FEvents.ErrorHandler) return;
  // The second record's BLOB buffers go whatever the handler does.
  TScopeExit release([this, secondRecord] {
    if (!secondRecord || !FTable || FTable->GetBlobFieldCount() == 0) return;
    try {
      // This runs in a scope guard, possibly while a handler's exception is on its way out; a
      // second exception would end the program, so it is reported instead.
      ReleaseRecordBlobs(secondRecord, false);
    } catch (...) {
      ReportUnthrowable("Internal error releasing the BLOB buffers of a record");
    }
  });
  // Here the second record comes before the record, the reverse of this method's own parameter
  // order.
  FEvents.ErrorHandler(FEvents.ErrorHandlerUser, physicalRecord, FLayout.RecordSize, action, retry, operation, error,
                       secondRecord, record);
}

// --- result cursors ------------------------------------------------------------------------------------

void TDataCursor::SetFieldExpression(Integer position, TExpTreePtr tree) {
  // Positions count from 1. The field stores the tree's place in the list, also from 1, so that 0
  // can mean no expression: the first tree is number 1 and is read back from element 0. Setting a
  // field twice appends again, which keeps the other fields' numbers valid.
  if (position < 1 || position > Integer(FLayout.Descs.size())) FailField(IntToStr(position));
  FLayout.Expressions.push_back(std::move(tree));
  FLayout.Descs[size_t(position - 1)].Expression = Cardinal(FLayout.Expressions.size());
}

// The list keeps ownership of the tree. A number beyond the list, as after the list was cleared,
// gives null.
TExpToken* TDataCursor::GetFieldExpression(const TFieldDesc& field) const {
  if (field.Expression == 0 || field.Expression > FLayout.Expressions.size()) return nullptr;
  return FLayout.Expressions[field.Expression - 1].get();
}

// Appends the computed fields behind the current record, each with one byte more than its physical
// size. From a RecordSize of 100, fields of 4 and 8 bytes get offsets 100 and 105, and the record
// grows to 114. Each call starts at the current RecordSize, so repeating it on the same layout
// places the fields further out.
void TDataCursor::PlaceComputedFields() {
  Integer size = FLayout.RecordSize;
  for (TFieldDesc& field : FLayout.Descs) {
    if (!field.Computed) continue;
    field.Offset = Word(size);
    size += field.PhysicalSize + 1;
    FLayout.HasComputed = true;
  }
  FLayout.RecordSize = Word(size);
}

// The descriptors are validated on a copy, so a rejected list leaves the layout untouched.
// Existing expression trees are dropped, which means SetFieldExpression has to be called after
// this.
void TDataCursor::SetResultFields(const std::vector<TFieldDesc>& fields) {
  std::vector<TFieldDesc> checked = fields;
  ValidateFieldDescriptors(checked, false, true);
  FLayout.Descs = std::move(checked);
  FLayout.Expressions.clear();
  FLayout.FieldCount = Word(fields.size());
  FLayout.HasComputed = false;
  PlaceComputedFields();
  // Computed fields on an open cursor make its records longer than the buffers it opened with.
  for (auto& record : FRecords)
    if (record && record->GetSize() < FLayout.RecordSize) record->SetSize(FLayout.RecordSize);
}

// Leaves out the bytes that computed fields add behind the stored record: a cursor record of 114
// bytes over a table record of 100 gives 100.
size_t TDataCursor::StoredRecordBytes() const {
  return size_t(FTable ? std::min<Integer>(FLayout.RecordSize, FTable->GetRecordSize()) : FLayout.RecordSize);
}

// Origins are filled in from each field's place in the list, counted from 1, so the descriptors
// must already be in their final order.
void TDataCursor::RecomputeFieldLayout() {
  PlaceComputedFields();
  for (size_t i = 0; i < FLayout.Descs.size(); ++i) FillOrigin(FLayout.Descs[i], Integer(i + 1));
}

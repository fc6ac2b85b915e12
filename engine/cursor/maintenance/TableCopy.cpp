/*
 * Builds a new table from the records a cursor delivers, either to replace the source or to stand
 * under another name or database. Both ways lease a database, create the target through
 * CreateCopyTable, pass each record to CopyRecordTo and finally carry over the auto-increment and
 * record ID counters. Optimize then closes both cursors and swaps the files, while CopyTo leaves
 * the source open. The cursor, database, options and layout are references and must outlive the
 * object.
 */
#include "engine/cursor/maintenance/TableCopy.h"

#include <cmath>
#include <cstring>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/storage/StorageSession.h"
#include "engine/core/storage/TableSwap.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/StepProgress.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// A database opened for the operation, released in every case.
struct TDatabaseLease {
  TDataSession* session;
  // Stays null until opening succeeds, so a failed open leaves nothing to close.
  TDataDirectory* database = nullptr;
  ~TDatabaseLease() {
    if (database) session->CloseDataDirectory(database, false);
  }
};

Integer ProgressPercent(Integer done, Integer total) {
  // With nothing to count the work is reported as done, which also avoids a division by zero.
  if (total <= 0) return 100;
  // Rounded to the nearest percent: 1 of 3 gives 33, 2 of 3 gives 67.
  return Integer(std::lround(double(done) * 100.0 / double(total)));
}

}  // namespace

void TTableCopy::CreateCopyTable(TDataCursor& target, const std::vector<TFieldDesc>& fields,
                                 const std::vector<TIndexDesc>& indexes, Integer secondaryCount) {
  TTableCreateParams params;
  params.LocaleId = FCursor.GetLocaleID();
  params.UserMajorVersion = FCursor.GetUserMajorVersion();
  params.UserMinorVersion = FCursor.GetUserMinorVersion();
  params.Encrypted = FCursor.GetEncrypted();
  params.Password = FCursor.GetPassword();
  params.Description = FCursor.GetDescription();
  params.IndexPageSize = FCursor.GetIndexPageSize();
  params.BlobBlockSize = FCursor.GetBlobBlockSize();
  params.FirstAutoInc = FCursor.GetLastAutoIncValue();
  params.Fields = fields;
  params.Indexes = indexes;
  params.SecondaryCount = secondaryCount;
  TTextCharSet spaces;
  TTextCharSet includes;
  FCursor.GetSpaceChars(spaces);
  FCursor.GetIncludeChars(includes);
  // The final true lets an existing table of the target's name be replaced instead of raising an
  // error.
  target.CreateTable(params, &FCursor.GetStopWords(), spaces, includes, true);
  // Set before the first append, so that the IDs CopyRecordTo puts into the records are kept.
  target.SetKeepRecordIDs(true);
  TCursorOpenOptions targetOptions = target.GetOpenOptions();
  // CreateTable leaves the cursor closed, so the option can still be set before OpenCursor and the
  // copy's appends run without triggers.
  targetOptions.NoTriggers = true;
  target.SetOpenOptions(targetOptions);
  target.OpenCursor();
  target.SetIndexNumber(255);
}

void TTableCopy::CopyRecordTo(TDataCursor& target, Byte* source, Byte* work) {
  // Frees the source's BLOBs also when a field or the append throws.
  TScopeExit sourceBlobs([this] { FCursor.FreeAllBlobs(true, true); });
  target.InitRecordDefaults(work);
  std::vector<Byte> value(size_t(FLayout.RecordSize) + 8, 0);
  for (Integer j = 1; j <= Integer(target.GetCursorFieldCount()); ++j) {
    const TFieldDesc& desc = *target.GetFieldDesc(j);
    // Matched by name, because numbers shift when a field is left out: without source field 2,
    // target field 2 is source field 3. The target's own number serves when the name is not found.
    const TFieldDesc* from = FCursor.GetFieldDescByName(desc.FieldName);
    const Integer sourceField = from ? from->FieldNo : j;
    bool isNull = false;
    FCursor.GetFieldValue(sourceField, source, isNull, nullptr);
    if (isNull) {
      target.SetFieldValue(j, work, false, nullptr);
      continue;
    }
    if (desc.DataType == FIELD_TYPE_BLOB) {
      Integer size = 0;
      FCursor.OpenBlob(sourceField, source, true, size, true, false, 0);
      std::vector<Byte> content(size_t(size), 0);
      Integer count = 0;
      // An empty BLOB skips the read but is still opened and put in the target, so it does not
      // turn into null.
      if (size > 0) FCursor.GetBlob(sourceField, source, false, count, size, content.data(), 0);
      FCursor.FreeBlob(sourceField, source, false, false);
      Integer ignored = 0;
      target.OpenBlob(j, work, true, ignored, false, false, BLOB_OPEN_READWRITE);
      target.PutBlob(j, work, false, count, content.data(), 0);
      continue;
    }
    // The buffer is shared by all fields, so bytes of the previous value are cleared first.
    std::fill(value.begin(), value.end(), Byte(0));
    FCursor.GetFieldValue(sourceField, source, isNull, value.data());
    target.SetFieldValue(j, work, false, value.data());
  }
  // These come after InitRecordDefaults, which prepares the record anew, and ComputeHash is off
  // below so that the source's hash stands.
  SetRecordID(work, GetRecordID(source));
  SetRecordHash(work, GetRecordHash(source));
  target.AppendRecord(work, {.KeepAutoIncValues = true, .ComputeHash = false});
  // The target's BLOBs stay open until the record holding them has been appended.
  target.FreeAllBlobs(true, true);
}

void TTableCopy::Optimize(const String& indexName, bool noBackup) {
  FCursor.OpenCursor();
  // Acts only when an error leaves the cursor open; after the normal close before the swap it does
  // nothing.
  TScopeExit closeSource([this] {
    if (FCursor.GetActive()) FCursor.CloseCursor(true);
  });
  // This index sets the order of the walk below, and with it the order in which records are
  // appended to the new table.
  FCursor.SetIndexName(indexName);

  TDatabaseLease second{FCursor.GetSession()};
  second.database =
      FDatabase.IsMemory()
          ? FCursor.GetSession()->OpenDataDirectory(FDatabase.GetDatabaseName(), "", false, true, true)
          : FCursor.GetSession()->OpenDataDirectory(FDatabase.GetDatabaseName(),
                                                    FDatabase.GetDirectory(), false, true, false);
  const String tempName = second.database->MakeTempTableName();
  auto target = std::make_unique<TDataCursor>(second.database, false);
  target->SetOpenOptions({.TableName = tempName, .Exclusive = true});
  target->SetDisplayName(FOptions.TableName);

  std::vector<TIndexDesc> indexes;
  const Integer secondaryCount = FCursor.GetIndexCount();
  for (Integer n = 0; n <= secondaryCount; ++n) indexes.push_back(FCursor.GetIndexDesc(n));
  // Slot 31 is the text index's fixed place. With 3 secondaries, slots 0 to 3 are filled and 4 to
  // 30 stay empty.
  indexes.resize(32);
  indexes[31] = FCursor.GetIndexDesc(31);
  std::vector<TFieldDesc> fields(FLayout.Descs.begin(), FLayout.Descs.end());
  CreateCopyTable(*target, fields, indexes, secondaryCount);

  TStepProgress steps(FCursor);
  const Integer total = FCursor.GetRecordCount();
  Integer n = 1;
  std::vector<Byte> source(size_t(FLayout.RecordSize), 0);
  std::vector<Byte> work(size_t(target->GetRecordSize()), 0);
  FCursor.MoveToFirst();
  while (FCursor.GetCurrentRecord(source.data(), false) == 0) {
    CopyRecordTo(*target, source.data(), work.data());
    steps.Report(ProgressPercent(n, total));
    ++n;
    FCursor.MoveBy(1);
  }
  // The appends keep the IDs and values they are given, so the counters are set explicitly for new
  // records to go on where the source left off.
  target->SetLastAutoIncValue(FCursor.GetLastAutoIncValue());
  target->SetNextRecordID(FCursor.GetNextRecordID());
  // Read while the target is still open; the swap needs the name after the cursor is gone.
  const String workName = target->GetTable()->TableName;
  target->CloseCursor(true);
  target.reset();
  FCursor.CloseCursor(true);

  // The source steps aside to its backup names and is deleted only once the new table
  // has its name; the swap's journal finishes the renames should the process die.
  const TDataEngine* e = FCursor.GetSession()->GetEngine();
  FDatabase.CheckWritable(FOptions.TableName);
  // A table can still be open in its database object after its cursor closes, so both are closed
  // there before their files are renamed.
  if (FDatabase.FindTable(FOptions.TableName, FOptions.Temporary))
    FDatabase.CloseTable(FOptions.TableName, FOptions.Temporary);
  if (second.database->FindTable(workName)) second.database->CloseTable(workName);
  TTableSwap swap(FDatabase.GetDirectory(), FOptions.TableName, FDatabase.IsMemory(),
                  FDatabase.GetStorageSession()->GetOptions().ForceBufferFlush);
  swap.ReplaceWith(e->GetOptions(), workName, false);
  // Unless noBackup is set, the old table stays under its backup names.
  if (noBackup) swap.DeleteAside(e->GetOptions(), false);
  swap.Run();
  // The temporary name is given up only after the swap has moved the table away from it.
  second.database->ReleaseTempTable(workName);
  steps.Finish();
}

void TTableCopy::CopyTo(const String& databaseName, const String& tableName, bool copyIndexes) {
  FCursor.RefreshIfChanged();
  TCursorReadGuard read(FCursor);
  // Declared before the target cursor, so the cursor is destroyed before its database is closed.
  TDatabaseLease targetDb{FCursor.GetSession()};
  OpenTargetDatabase(databaseName, targetDb.database);
  auto target = std::make_unique<TDataCursor>(targetDb.database, false);
  target->SetOpenOptions({.TableName = tableName, .Exclusive = true});
  target->SetDisplayName(FOptions.TableName);
  std::vector<SmallInt> newNumber;
  const std::vector<TFieldDesc> fields = CopiedFields(newNumber);
  Integer secondaryCount = 0;
  // Uses newNumber, which CopiedFields has just filled. Without indexes a single empty descriptor
  // takes the primary's slot.
  const std::vector<TIndexDesc> indexes =
      copyIndexes ? CopiedIndexes(newNumber, secondaryCount) : std::vector<TIndexDesc>(1);
  CreateCopyTable(*target, fields, indexes, secondaryCount);
  // Closes the target when the copy fails; after the close at the end it finds the cursor
  // inactive.
  TScopeExit closeTarget([&target] {
    if (target && target->GetActive()) target->CloseCursor(true);
  });

  TStepProgress steps(FCursor);
  const Integer total = FCursor.GetRecordCount();
  Integer n = 1;
  std::vector<Byte> work(size_t(target->GetRecordSize()), 0);
  Byte* current = FCursor.GetCurrentRecordBuffer();
  FCursor.MoveToFirst();
  while (FCursor.GetCurrentRecord(current, false) == 0) {
    if (GetRecordStatus(current) != RECORD_STATUS_DELETED) {
      // Computed fields become plain stored fields in the copy, so their values have to be worked
      // out before the record is copied.
      if (FLayout.HasComputed) FCursor.ComputeFields(current);
      CopyRecordTo(*target, current, work.data());
    }
    steps.Report(ProgressPercent(n, total));
    ++n;
    FCursor.MoveBy(1);
  }
  steps.Finish();
  target->SetLastAutoIncValue(FCursor.GetLastAutoIncValue());
  target->SetNextRecordID(FCursor.GetNextRecordID());
  target->CloseCursor(true);
}

void TTableCopy::OpenTargetDatabase(const String& databaseName, TDataDirectory*& leased) {
  TDataSession* session = FCursor.GetSession();
  String name = RemoveTrailingPathDelimiters(databaseName);
  if (HidePathsForSession(session)) {
    if (name.empty()) name = FDatabase.GetDatabaseName();
    name = NormalizeDatabaseName(name);
    const String directory = session->DoResolveDatabase(name);
    leased = session->OpenDataDirectory(name, directory, false, true, false);
    session->DoGetDatabaseRights(name);
    // The database is already leased here, so when the check throws, the caller's lease closes it.
    session->DoCheckRight(name, 4);
    return;
  }
  // An empty name means the source's own database, known by name when in memory and by directory
  // otherwise.
  if (name.empty()) name = FDatabase.IsMemory() ? FDatabase.GetDatabaseName() : FDatabase.GetDirectory();
  if (IsMemoryDatabase(name))
    leased = session->OpenDataDirectory(name, "", false, true, true);
  else
    leased = session->OpenDataDirectory("", name, false, true, false);
}

// Copy-excluded fields leave their numbers to the fields behind them; index keys follow.
std::vector<TFieldDesc> TTableCopy::CopiedFields(std::vector<SmallInt>& newNumber) const {
  std::vector<TFieldDesc> fields;
  // Field numbers start at 1, so the list has one extra entry and slot 0 stays unused.
  newNumber.assign(FLayout.Descs.size() + 1, 0);
  for (size_t i = 0; i < FLayout.Descs.size(); ++i) {
    const TFieldDesc& f = FLayout.Descs[i];
    if (f.Excluded) continue;
    TFieldDesc copy = f;
    copy.Computed = false;
    copy.Expression = 0;
    copy.FieldNo = SmallInt(fields.size() + 1);
    copy.Offset = 0;
    // With four fields and the second excluded, entries 1 to 4 become 1, 0, 2 and 3.
    newNumber[i + 1] = copy.FieldNo;
    fields.push_back(copy);
  }
  return fields;
}

// The primary, the secondaries and the text index with their fields renumbered; an index that
// names a field the copy does not have is left out (the primary and text slots stay, empty).
std::vector<TIndexDesc> TTableCopy::CopiedIndexes(const std::vector<SmallInt>& newNumber,
                                                  Integer& secondaryCount) const {
  const Integer fieldCount = FCursor.GetFieldCount();
  // Renumbers the descriptor in place. On false it may be partly changed, so callers drop it.
  auto remap = [&](TIndexDesc& d) {
    for (Integer k = 0; k < Integer(d.FieldCount); ++k) {
      SmallInt& number = d.FieldNumbers[size_t(k)];
      if (number < 0) continue;
      // The range is tested before the number is used as an index into newNumber.
      if (number > fieldCount || number == 0 || newNumber[size_t(number)] == 0) return false;
      number = newNumber[size_t(number)];
    }
    return true;
  };
  std::vector<TIndexDesc> indexes;
  TIndexDesc primary = FCursor.GetIndexDesc(0);
  indexes.push_back(remap(primary) ? primary : TIndexDesc{});
  for (Integer n = 1; n <= FCursor.GetIndexCount(); ++n) {
    TIndexDesc d = FCursor.GetIndexDesc(n);
    if (remap(d)) indexes.push_back(d);
  }
  // Counted before the resize, which would make it 31 in every case. The primary and two kept
  // secondaries give 2.
  secondaryCount = Integer(indexes.size()) - 1;
  indexes.resize(32);
  TIndexDesc text = FCursor.GetIndexDesc(31);
  if (remap(text)) indexes[31] = text;
  return indexes;
}

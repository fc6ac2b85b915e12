/*
 * Brings an existing table to a new definition by one of three ways. Run fills gaps in the request
 * from the table itself, then compares: a difference in storage settings or fields copies the
 * records into a work table whose files are swapped in, a difference in indexes or text settings
 * empties and refills just those indexes in place, and anything else rewrites only descriptors and
 * headers. The in-place way falls back on a backup of the index file; the copy leaves the source
 * files under their names until the swap. Both record loops share the data-lost answer, and a
 * refusal ends them with the old table kept.
 */
#include "engine/cursor/maintenance/TableRestructure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/text/LocaleStringList.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/storage/StorageSession.h"
#include "engine/core/storage/TableSwap.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/PinnedRecord.h"
#include "engine/cursor/SortedIndexSlots.h"
#include "engine/expr/ExpConvert.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

namespace {

// Reported with an empty context for damage met while reading a record in an index rebuild. A
// failed write itself is rethrown and does not reach the data-lost handler.
constexpr Byte LostWriteFailure = 0;
constexpr Byte LostKeyViolation = 1;
constexpr Byte LostConstraint = 2;
constexpr Byte LostFieldDropped = 3;
constexpr Byte LostConversion = 4;

// A failed write or sync of the operation's own files, as against damage it reads.
bool IsWriteFailure(const Exception& e) {
  // An exception that is not an engine error counts as a write failure too, so the rebuild passes
  // on what it can't classify instead of booking it as one lost record.
  const auto* engineError = dynamic_cast<const EZDBEngineError*>(&e);
  return engineError == nullptr || engineError->EngineErrorCode == ZDB_WRITEERR;
}

// The data-lost conversation of one operation: once stop-asking is set, incidents
// are no longer reported and the last answer stands.
struct TDataLostState {
  TDataCursor& Cursor;
  bool Continue = true;
  bool StopAsking = false;
  // False when the operation is to be given up.
  bool Report(Byte cause, const String& context) {
    // DoDataLost puts the user's answer into Continue and StopAsking. After stop-asking the stored
    // Continue decides: true lets each later loss pass silently, false keeps the operation ended.
    if (!StopAsking) Cursor.DoDataLost(cause, context, Continue, StopAsking);
    return Continue;
  }
};

// Reports the percentage at the session's progress step, and 100 once at the end.
struct TPercentReporter {
  TDataCursor& Cursor;
  Integer Step;
  Integer Last = 0;
  bool Reported = false;
  void At(Integer done, Integer total) {
    // An empty table has a total of 0, which would otherwise be a division by zero.
    if (total <= 0) return;
    // Computed in double so that done * 100 can't overflow Integer on large tables. Record 19 of
    // 200 gives 9.5, which rounds to 10.
    const Integer percent = Integer(std::lround(double(done) * 100.0 / double(total)));
    // The next threshold counts from the percentage last sent, not from multiples of the step.
    // With step 10 and 4 records the reports are 25, 50, 75 and 100.
    if (percent >= Last + Step) {
      Cursor.DoProgress(Word(percent));
      Last = percent;
      Reported = true;
    }
  }
  void Finish() {
    // Covers loops whose steps miss the end: step 30 over 100 records sends 30, 60 and 90, and 100
    // comes from here. An empty table gets its single report here as well.
    if (!Reported || Last != 100) Cursor.DoProgress(100);
  }
};

// Puts the work table's files in the source's place. The source goes to its backup
// names first and is deleted only once the new files stand under its names; the swap's
// journal completes it should the process die in between.
void SwapTableFiles(const TDataEngine& e, const String& directory, const String& source, const String& work,
                    bool keepBackup, bool inMemory, bool sync) {
  TTableSwap swap(directory, source, inMemory, sync);
  swap.ReplaceWith(e.GetOptions(), work, false);
  // Left out when a backup is wanted, so the old files stay under their backup names.
  if (!keepBackup) swap.DeleteAside(e.GetOptions(), false);
  swap.Run();
}

}  // namespace

// Identity runs parallel to params.Fields and needs an entry for each of them: entry i holds the
// number the field at position i has in the old table.
void TTableRestructure::Run(const TTableCreateParams& params, const std::vector<TFieldDesc>& identity, bool noBackup,
                            const TStrings* stopWords, const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                            Integer lastAutoInc) {
  // The callbacks outlive the open and close of this run.
  const auto progressUser = FState.Events.ProgressUser;
  const auto progressProc = FState.Events.OnProgress;
  const auto lostUser = FState.Events.DataLostUser;
  const auto lostProc = FState.Events.OnDataLost;
  FCursor.OpenCursor();
  // Set up only after OpenCursor has succeeded, so a failed open is not followed by a close. The
  // close may run while another exception unwinds, hence its own errors are reported and not
  // thrown.
  TScopeExit closeAtEnd([&c = FCursor] {
    try {
      c.CloseCursor(true);
    } catch (...) {
      ReportUnthrowable("Internal error closing a table after a restructure");
    }
  });
  FCursor.SetIndexNumber(PhysicalOrderIndex);

  // The comparison fields: laid out as stored, numbered as the caller identified them.
  std::vector<TFieldDesc> compared = params.Fields;
  // A moved field thus differs from the stored descriptor at its position and forces a rewrite: if
  // old field 2 is now first, position 1 carries FieldNo 2 and is compared with the old field 1.
  for (size_t i = 0; i < compared.size(); ++i) compared[i].FieldNo = identity[i].FieldNo;

  TLocaleStringList words;
  words.SetLocale(params.LocaleId);
  // Must come before the defaults below, which are read from FState.TextParams.
  FCursor.LoadTextIndexParams();
  // A null list keeps the table's stop words; a list that is present but empty leaves the table
  // with none.
  if (stopWords) {
    for (Integer i = 0; i < stopWords->GetCount(); ++i) words.Add(stopWords->Get(i));
  } else {
    for (Integer i = 0; i < FState.TextParams.GetStopWords().GetCount(); ++i)
      words.Add(FState.TextParams.GetStopWords().Get(i));
  }
  // A default-constructed set means "keep the table's own", so that value can't be requested as a
  // new setting.
  const TTextCharSet spaces = spaceChars == TTextCharSet{} ? FState.TextParams.GetSpaceChars() : spaceChars;
  const TTextCharSet includes = includeChars == TTextCharSet{} ? FState.TextParams.GetIncludeChars() : includeChars;
  // Here -1 stands for the table's current counter; another value is taken as given.
  const Integer resolvedAutoInc = lastAutoInc == -1 ? FCursor.GetTable()->GetLastAutoIncValue() : lastAutoInc;

  // These settings govern how the files are laid out or encoded, so a difference in one of them
  // can't be patched into the existing files. The field count is tested last so that the loop
  // below runs only over equally long lists.
  bool rewrite = params.Encrypted != FCursor.GetEncrypted() || params.Password != FCursor.GetPassword() ||
                 params.IndexPageSize != FCursor.GetTable()->GetIndexPageSize() ||
                 params.BlobBlockSize != FCursor.GetTable()->GetBlobBlockSize() ||
                 params.LocaleId != FCursor.GetTable()->GetLocaleId() ||
                 Integer(params.Fields.size()) != FCursor.GetTable()->GetFieldCount();
  for (Integer i = 0; !rewrite && i < Integer(compared.size()); ++i)
    rewrite = FCursor.FieldDescChanged(*FCursor.GetTable()->GetFieldDesc(i + 1), compared[size_t(i)]);

  if (rewrite) {
    RewriteTable(params, identity, resolvedAutoInc, noBackup, words, spaces, includes, progressUser, progressProc,
                 lostUser, lostProc);
    return;
  }

  // The locale passed here equals the table's own, as a different one has already led to a
  // rewrite.
  const bool textChanged = !CompareLocaleStringLists(params.LocaleId, &words, &FState.TextParams.GetStopWords()) ||
                           !(spaces == FState.TextParams.GetSpaceChars()) ||
                           !(includes == FState.TextParams.GetIncludeChars());
  // Changed text settings count as an index change even with equal descriptors, because the text
  // index was built from the old words and character sets.
  bool indexesChanged = textChanged || params.SecondaryCount != FCursor.GetTable()->GetIndexCount() ||
                        FCursor.IndexDescChanged(FCursor.GetTable()->GetIndexDesc(TextIndexSlot),
                                                 params.Indexes[size_t(TextIndexSlot)], params.Fields);
  // Slot 0 is not part of SecondaryCount, so the bound is inclusive: a count of 2 compares slots
  // 0, 1 and 2. Unequal counts have already set the flag, which keeps the loop within the table's
  // slots.
  for (Integer slot = 0; !indexesChanged && slot <= params.SecondaryCount; ++slot)
    indexesChanged =
        FCursor.IndexDescChanged(FCursor.GetTable()->GetIndexDesc(slot), params.Indexes[size_t(slot)], params.Fields);

  if (indexesChanged) {
    // Run's copies go back into the cursor's state so that DoProgress and DoDataLost find them
    // during the rebuild.
    FState.Events.ProgressUser = progressUser;
    FState.Events.OnProgress = progressProc;
    FState.Events.DataLostUser = lostUser;
    FState.Events.OnDataLost = lostProc;
    // False means the user gave up and the old index file is back, so the new definition must not
    // be stored over it.
    if (!RebuildChangedIndexes(params, noBackup, textChanged, words, spaces, includes)) return;
  }
  StoreDefinition(params, resolvedAutoInc);
}

// Reached only without a rewrite, so locale, page and block sizes, password and encryption equal
// the table's current values; among the header values just description, versions and the
// auto-increment counter can differ.
void TTableRestructure::StoreDefinition(const TTableCreateParams& params, Integer lastAutoInc) {
  for (Integer i = 0; i < Integer(params.Fields.size()); ++i)
    FCursor.SetTableFieldDesc(i + 1, params.Fields[size_t(i)]);
  // The table's index count equals params.SecondaryCount by now: either it did before, or
  // ResetChangedIndexes has set it.
  for (Integer slot = 0; slot <= FCursor.GetTable()->GetIndexCount(); ++slot)
    FCursor.UpdateIndexDesc(slot, params.Indexes[size_t(slot)]);
  FCursor.UpdateIndexDesc(TextIndexSlot, params.Indexes[size_t(TextIndexSlot)]);
  FCursor.SetTableHeaderInfo(params.LocaleId, params.UserMajorVersion, lastAutoInc, params.BlobBlockSize,
                             params.IndexPageSize, params.Description, params.Password, params.Encrypted,
                             params.UserMinorVersion);
  // Data and index headers are marked changed before the flush that writes them out.
  FCursor.GetTable()->TouchHeaders(true, true, false);
  FCursor.GetTable()->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
}

// The changed and dropped indexes emptied and the new descriptors stored (flagged: the slots
// to rebuild); true when the text index is rebuilt too. A failure puts the old index file back.
bool TTableRestructure::ResetChangedIndexes(const TTableCreateParams& params, bool textChanged,
                                            const TLocaleStringList& words, const TTextCharSet& spaces,
                                            const TTextCharSet& includes, std::vector<bool>& flagged) {
  const String directory = FCursor.GetDatabase()->GetDirectory();
  const Integer oldCount = FCursor.GetTable()->GetIndexCount();
  const Integer newCount = params.SecondaryCount;
  TScopeExit failed([&] {
    FCursor.GetTable()->DiscardBuffers(true, false, false);
    FCursor.GetTable()->RestoreIndexFile(directory, false, true);
    FCursor.GetTable()->DiscardBuffers(true, true, true);
  });
  // Surplus slots go from the top down: with 5 old and 3 new secondary indexes, slots 5 and 4 are
  // deleted. The remaining slots are then compared number by number, so an index that moved to
  // another slot counts as changed.
  for (Integer slot = oldCount; slot > newCount; --slot) FCursor.DeleteIndexByNumber(slot, false);
  for (Integer slot = 0; slot <= std::min(oldCount, newCount); ++slot) {
    if (!FCursor.IndexDescChanged(FCursor.GetTable()->GetIndexDesc(slot), params.Indexes[size_t(slot)], params.Fields))
      continue;
    flagged[size_t(slot)] = true;
    // The old tree's pages are freed while its descriptor is still in place; only then is the root
    // cleared and the new descriptor set.
    const Integer root = FCursor.GetTable()->GetIndexRootPage(slot);
    FCursor.SelectIndex(slot);
    // A root of 0 means there is no tree to free. If selecting the slot leaves the cursor in
    // physical order, there is no index to walk either.
    if (root != 0 && !FCursor.IsPhysicalOrder())
      TIndexTree(FCursor, *FCursor.GetTable()->GetIndexFile(), &FCursor).FreeIndexPages(root);
    FCursor.GetTable()->SetIndexRootPage(slot, 0);
    FCursor.SetIndexDesc(slot, params.Indexes[size_t(slot)]);
  }
  FCursor.GetTable()->SetIndexCount(newCount);
  // Added slots start with no root page and are flagged for filling: going from 2 to 4 secondary
  // indexes sets up slots 4 and 3.
  for (Integer slot = newCount; slot > oldCount; --slot) {
    FCursor.SetIndexDesc(slot, params.Indexes[size_t(slot)]);
    FCursor.GetTable()->SetIndexRootPage(slot, 0);
    flagged[size_t(slot)] = true;
  }
  const bool textFlagged =
      textChanged || FCursor.IndexDescChanged(FCursor.GetTable()->GetIndexDesc(TextIndexSlot),
                                              params.Indexes[size_t(TextIndexSlot)], params.Fields);
  if (textFlagged) {
    const Integer root = FCursor.GetTable()->GetIndexRootPage(TextIndexSlot);
    FCursor.SelectIndex(TextIndexSlot);
    if (root != 0) TIndexTree(FCursor, *FCursor.GetTable()->GetIndexFile(), &FCursor).FreeIndexPages(root);
    FCursor.GetTable()->SetIndexRootPage(TextIndexSlot, 0);
    FCursor.SelectIndex(PhysicalOrderIndex);
    FCursor.SetIndexDesc(TextIndexSlot, params.Indexes[size_t(TextIndexSlot)]);
    FCursor.SetTextIndexParams(&words, spaces, includes);
    // The ways back in RebuildChangedIndexes clear this mark again when the old index file is
    // restored.
    FState.TextParams.SetChanged(true);
  }
  FCursor.GetTable()->TouchHeaders(false, true, false);
  // From here on the caller's own guard is responsible for putting the index file back.
  failed.Dismiss();
  return textFlagged;
}

// Returns true with the new index file kept, false when the user gave up; a failed write leaves by
// exception. In the last two cases the old index file is restored.
bool TTableRestructure::RebuildChangedIndexes(const TTableCreateParams& params, bool noBackup, bool textChanged,
                                              const TLocaleStringList& words, const TTextCharSet& spaces,
                                              const TTextCharSet& includes) {
  const String directory = FCursor.GetDatabase()->GetDirectory();
  // Taken before ResetChangedIndexes touches a page, since every way back restores from this copy.
  FCursor.GetTable()->BackupIndexFile(directory);
  const Integer newCount = params.SecondaryCount;
  std::vector<bool> flagged(size_t(IndexSlotCount), false);
  const bool textFlagged = ResetChangedIndexes(params, textChanged, words, spaces, includes, flagged);
  // Created after the reset because it needs the finished flags.
  TSortedIndexSlots sorted(FCursor, flagged);

  TDataLostState lost{FCursor};
  TPercentReporter progress{FCursor, std::max<Integer>(FCursor.GetProgressStep(), 1)};
  const Integer physicalCount = FCursor.GetTable()->GetPhysicalRecordCount();
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  // A write that fails ends the rebuild with the old index file back in place.
  TScopeExit writeFailed([&] {
    FState.TextParams.SetChanged(false);
    FCursor.GetTable()->DiscardBuffers(true, false, false);
    FCursor.GetTable()->RestoreIndexFile(directory, false, true);
    FCursor.GetTable()->DiscardBuffers(true, true, true);
  });
  for (Integer n = 1; n <= physicalCount && lost.Continue; ++n) {
    try {
      const std::vector<Byte> record = ReadRecordCopy(FCursor, n, true);
      if (::GetRecordStatus(record.data()) == RECORD_STATUS_DELETED) continue;
      try {
        // All flagged unique slots are tested before the record's first insert, so a duplicate
        // found here has not yet put a key of this record into another index.
        for (Integer slot = 0; slot <= newCount; ++slot) {
          if (!flagged[size_t(slot)] || !FCursor.GetTable()->GetIndexDesc(slot).Unique) continue;
          FCursor.SelectIndex(slot);
          FCursor.BuildKey(record.data(), key.data());
          TIndexTree tree(FCursor, *FCursor.GetTable()->GetIndexFile(), &FCursor);
          if (tree.KeyExists(key.data())) tree.RaiseKeyViolation();
        }
        for (Integer slot = 0; slot <= newCount; ++slot) {
          if (!flagged[size_t(slot)]) continue;
          // These slots only collect their keys here; AppendAll writes them after the last record.
          // The others are inserted into their tree at once.
          if (sorted.Takes(slot)) {
            sorted.Add(slot, record.data(), n);
            continue;
          }
          FCursor.SelectIndex(slot);
          FCursor.BuildKey(record.data(), key.data());
          TIndexTree(FCursor, *FCursor.GetTable()->GetIndexFile(), &FCursor).InsertKey(key.data(), n);
        }
        // The text rebuild gets a copy with its link set to the physical number n; the record
        // itself stays as read.
        if (textFlagged) {
          std::vector<Byte> numbered = record;
          ::SetRecordLink(numbered.data(), n);
          FCursor.TextIndexRebuildRecord(numbered.data());
        }
      } catch (const EZDBEngineError& e) {
        // Other engine errors pass to the outer handler, which tells damage in the source from a
        // failed write.
        if (e.EngineErrorCode != ZDB_KEYVIOL) throw;
        // The record is removed only if the user goes on. On a refusal it stays, as the loop ends
        // and the old index file comes back.
        if (lost.Report(LostKeyViolation, e.ContextIndex)) FState.Steps.RemoveRecordOutsideRebuild(n, flagged, textFlagged);
      }
    } catch (const Exception& e) {
      // Only damage found in the source is data lost; a write error is the rebuild's own.
      if (IsWriteFailure(e)) throw;
      lost.Report(LostWriteFailure, String());
    }
    // Back to physical order before the next record is read, as the steps above may have selected
    // an index slot.
    FCursor.SelectIndex(PhysicalOrderIndex);
    progress.At(n, physicalCount);
  }
  // Still under the writeFailed guard, so an error while appending the collected keys restores the
  // old index file as well.
  if (lost.Continue) sorted.AppendAll();
  FCursor.SelectIndex(PhysicalOrderIndex);
  writeFailed.Dismiss();
  progress.Finish();

  // A refusal raises no exception, so the same way back as in the guard is taken here by hand.
  if (!lost.Continue) {
    FState.TextParams.SetChanged(false);
    FCursor.GetTable()->DiscardBuffers(true, false, false);
    FCursor.GetTable()->RestoreIndexFile(directory, false, true);
    FCursor.GetTable()->DiscardBuffers(true, true, true);
    return false;
  }
  FCursor.GetTable()->RestoreIndexFile(directory, true, noBackup);
  return true;
}

// What the record copy of a rewrite shares from record to record.
struct TTableRestructure::TRewrite {
  // The struct holds references only, to the work cursor and to locals of RewriteTable, and must
  // not outlive that call.
  TDataCursor& Work;
  // Old field number -> new position.
  const std::map<Integer, Integer>& Target;
  // Room for the widest stored value in either layout.
  std::vector<Byte>& Value;
  TDataLostState& Lost;
};

// Copies every undeleted record through ConvertRecord and StoreConverted into a work table, then
// swaps the files. An exception or a refusal before the swap leaves the source files in place.
void TTableRestructure::RewriteTable(const TTableCreateParams& params, const std::vector<TFieldDesc>& identity,
                                     Integer lastAutoInc, bool noBackup, const TLocaleStringList& words,
                                     const TTextCharSet& spaces, const TTextCharSet& includes, TObject* progressUser,
                                     const TCursorProgressEvent& progressProc, TObject* lostUser,
                                     const TCursorDataLostEvent& lostProc) {
  TDataEngine& engine = *FCursor.GetSession()->GetEngine();
  const String directory = FCursor.GetDatabase()->GetDirectory();
  const bool inMemory = FCursor.GetDatabase()->IsMemory();
  String workName = FCursor.GetDatabase()->MakeTempTableName();
  // CreateTable takes a name without extension, so the ending is cut off by its length: 12
  // characters with a 4 character extension leave 8.
  if (workName.size() > engine.GetOptions().TableDataTempExtension.size())
    workName.resize(workName.size() - engine.GetOptions().TableDataTempExtension.size());
  const String sourceName = FState.Options.TableName;

  // The work table is freed by its directory; it is always closed before this returns.
  auto* work = new TDataCursor(FCursor.GetDatabase(), false);
  work->SetOpenOptions({.TableName = workName, .Exclusive = true});
  work->CreateTable(params, &words, spaces, includes, true);
  // Lets the copied records keep the RecordIDs that StoreConverted sets from the source.
  work->SetKeepRecordIDs(true);
  TCursorOpenOptions workOptions = work->GetOpenOptions();
  workOptions.NoTriggers = true;
  work->SetOpenOptions(workOptions);
  work->SetAlterTarget(true);
  bool completed = false;
  // A swap that could not be taken back leaves its journal, which needs the new files.
  const String journal = TTableSwap::JournalName(FCursor.GetDatabase()->GetDirectory(), sourceName);
  // Captures completed by reference, so the cleanup sees its value at the time of leaving: true
  // only after the swap has run.
  TScopeExit cleanup([&] { work->CloseWorkTable(completed, journal); });
  work->OpenCursor();
  work->SetIndexNumber(PhysicalOrderIndex);

  FState.Events.ProgressUser = progressUser;
  FState.Events.OnProgress = progressProc;
  FState.Events.DataLostUser = lostUser;
  FState.Events.OnDataLost = lostProc;
  TDataLostState lost{FCursor};
  TPercentReporter progress{FCursor, std::max<Integer>(FCursor.GetProgressStep(), 1)};

  // Old field number → new position.
  std::map<Integer, Integer> target;
  // Identity numbers 3, 0, 1 map old field 3 to position 1 and old field 1 to position 3. Old
  // field 2 has no entry and is reported as dropped; the entry for 0 is never looked up, as old
  // fields count from 1.
  for (size_t i = 0; i < identity.size(); ++i) target[identity[i].FieldNo] = Integer(i + 1);
  const Integer physicalCount = FCursor.GetTable()->GetPhysicalRecordCount();
  // Room for the widest stored value in either layout.
  std::vector<Byte> value(size_t(FCursor.GetTable()->GetRecordSize() + work->GetRecordSize()), 0);
  TRewrite rewrite{*work, target, value, lost};
  for (Integer n = 1; n <= physicalCount && lost.Continue; ++n) {
    std::vector<Byte> source = ReadRecordCopy(FCursor, n, true);
    if (::GetRecordStatus(source.data()) == RECORD_STATUS_DELETED) {
      progress.At(n, physicalCount);
      continue;
    }
    std::vector<Byte> record(size_t(work->GetRecordSize()), 0);
    ConvertRecord(rewrite, source.data(), record.data());
    // The user gave up in the middle of this record, so the BLOBs already opened for it in the
    // work table are released and the record is not appended.
    if (!lost.Continue) {
      work->FreeAllBlobs(true, false);
      break;
    }
    StoreConverted(rewrite, source.data(), record.data());
    // The source's BLOB buffers are released after each record, so they don't pile up over the
    // whole table.
    FCursor.FreeAllBlobs(true, false);
    progress.At(n, physicalCount);
  }
  if (lost.Continue) progress.Finish();

  // Read while the source is still open; it is closed before the value's last user, the swap,
  // begins.
  const Integer sourceNextID = FCursor.GetTable()->GetNextRecordID();
  if (lost.Continue) {
    TDataTable& fresh = *work->GetTable();
    // The counter is only ever raised: if the work table already stands at 70, a requested 50
    // changes nothing.
    if (lastAutoInc > fresh.GetLastAutoIncValue()) fresh.SetLastAutoIncValue(lastAutoInc);
    fresh.SetNextRecordID(sourceNextID);
    fresh.FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  }
  // Both cursors must have let go of their files before these are renamed. Run's guard calls
  // CloseCursor on the source once more afterwards.
  work->CloseCursor(true);
  FCursor.CloseCursor(true);
  if (!lost.Continue) return;
  // An in-memory table keeps no backup, whatever noBackup says.
  SwapTableFiles(engine, directory, sourceName, workName, !noBackup && !inMemory, inMemory,
                 FCursor.GetDatabase()->GetStorageSession()->GetOptions().ForceBufferFlush);
  completed = true;
}

// One old record's fields into the new layout; what cannot go over is reported as lost.
void TTableRestructure::ConvertRecord(TRewrite& rewrite, Byte* source, Byte* record) {
  TDataCursor& work = rewrite.Work;
  TDataLostState& lost = rewrite.Lost;
  std::vector<Byte>& value = rewrite.Value;
  const std::map<Integer, Integer>& target = rewrite.Target;
  const Integer oldFieldCount = FCursor.GetTable()->GetFieldCount();
  // Defaults come first, so new fields without a source, and fields whose value can't be
  // converted, keep them. An old null is set explicitly and overrides the default.
  work.InitRecordDefaults(record);
  for (Integer k = 1; k <= oldFieldCount && lost.Continue; ++k) {
    const TFieldDesc& from = *FCursor.GetTable()->GetFieldDesc(k);
    const auto to = target.find(k);
    if (to == target.end()) {
      // Tested before the null check, so a dropped field is reported for each record, even where
      // it holds no value, until the user stops the questions.
      lost.Report(LostFieldDropped, from.FieldName);
      continue;
    }
    const TFieldDesc& into = *work.GetTable()->GetFieldDesc(to->second);
    if (IsFieldNull(from, source)) {
      SetFieldNull(into, record);
      continue;
    }
    if (from.DataType == FIELD_TYPE_BLOB) {
      if (into.DataType != FIELD_TYPE_BLOB) {
        lost.Report(LostConversion, from.FieldName);
        continue;
      }
      Integer size = 0;
      FCursor.OpenBlob(k, source, false, size, false, false, 0);
      // OpenBlob has set the size; a negative one is treated as empty.
      std::vector<Byte> content(static_cast<size_t>(std::max<Integer>(size, 0)));
      Integer count = 0;
      if (size > 0) FCursor.GetBlob(k, source, false, count, size, content.data(), 0);
      FCursor.FreeBlob(k, source, false, false);
      Integer ignored = 0;
      // An empty BLOB that is not null is opened in the new record too, but nothing is put into
      // it.
      work.OpenBlob(to->second, record, false, ignored, false, false, BLOB_OPEN_READWRITE);
      if (size > 0) work.PutBlob(to->second, record, false, size, content.data(), 0);
      continue;
    }
    // The buffer is shared by all fields and records, so it is cleared to keep bytes of an
    // earlier, longer value out of this one.
    std::fill(value.begin(), value.end(), Byte(0));
    std::memcpy(value.data(), FieldValue(from, source), from.PhysicalSize);
    // Converts in place: value holds the old form before the call and the new form after it, which
    // is why it needs room for both layouts.
    if (ConvertFieldValue(from.DataType, from.PhysicalSize, from.PhysicalDecimals, into.DataType, into.PhysicalSize,
                          into.PhysicalDecimals, value.data(), Integer(value.size()))) {
      // The byte at the field's offset marks it as not null; the value itself goes where
      // FieldValue points.
      record[into.Offset] = 1;
      std::memcpy(FieldValue(into, record), value.data(), into.PhysicalSize);
    } else {
      lost.Report(LostConversion, from.FieldName);
    }
  }
}

// The converted record appended to the work table; a record the new table refuses is lost.
void TTableRestructure::StoreConverted(TRewrite& rewrite, const Byte* source, Byte* record) {
  TDataCursor& work = rewrite.Work;
  TDataLostState& lost = rewrite.Lost;
  ::SetRecordID(record, ::GetRecordID(source));
  try {
    // Auto-increment fields keep the values copied from the old record instead of drawing new
    // ones.
    work.AppendRecord(record, {.KeepAutoIncValues = true});
    work.FreeAllBlobs(true, false);
  } catch (const EZDBEngineError& e) {
    // The work table's BLOBs are released on this way too, before the next record uses them. The
    // answer to a report is not tested here; the loop in RewriteTable checks it.
    work.FreeAllBlobs(true, false);
    const Word code = e.EngineErrorCode;
    // What the new table refuses of a record is lost; a failure of the copy itself keeps
    // the old table.
    if (code == ZDB_KEYVIOL)
      lost.Report(LostKeyViolation, e.ContextIndex);
    else if (code == ZDB_MINVALERR || code == ZDB_MAXVALERR || code == ZDB_REQDERR)
      lost.Report(LostConstraint, e.ContextField);
    else
      throw;
  }
}

// The local implementation's edits.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/text/LocaleCompare.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/storage/KeyEncoding.h"
#include "engine/core/storage/RecordAppendBlock.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/core/text/ValueText.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/EditSteps.h"
#include "engine/cursor/IndexAppendRun.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/PinnedRecord.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Compiler.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

// Appends, modifies and deletes records in the table's own files, one at a time or as a batch of
// query result rows. A single edit runs inside RunEdit: a trigger before, then a block that takes
// the write lock, checks the record and its keys, writes record, keys and BLOBs, and flushes, then
// a trigger after. Within that block fin notes how far the edit got and which view update follows.
// The old, work and current record buffers are shared by these methods, and old must be zero again
// when an edit ends. Result batches leave out the triggers and record locks and flush once.
void TLocalCursorBackend::FlushBuffers(const TFlushOptions& options) {
  TDataCursor& c = FCursor;
  TDataTable& t = FState.Steps.Table();
  // Force overrides exclusive use alone: inside a transaction, or while edit flushes are deferred,
  // the headers are still only touched.
  if ((!FState.Options.Exclusive || options.Force) && !c.TableInTransaction() && !FState.Edits.DeferEditFlush) {
    t.FlushBuffers(
        {.DataHeader = options.DataChanged, .IndexHeader = options.IndexChanged, .BlobHeader = options.BlobsChanged});
    // Buffers are dropped only after a flush; on the other path Drop has no effect.
    if (options.Drop) t.DiscardBuffers(true, false, false);
  } else {
    t.TouchHeaders(options.DataChanged, options.IndexChanged, options.BlobsChanged);
  }
  c.SaveChangeCounters();
}

void TLocalCursorBackend::FlushOSBuffers() { FState.Steps.Table().FlushOSBuffers(); }

// The row is prepared in the work buffer, a copy, while the caller's record goes on to
// WriteAppendedRecord. The after trigger and the view then take the stored row from the current
// buffer.
void TLocalCursorBackend::AppendRecord(Byte* record, const TAppendOptions& options) {
  TDataCursor& c = FCursor;
  TDataTable& t = FState.Steps.Table();
  Byte* old = FState.Records[editsteps::RecordBufferOld]->GetDataPtr();
  Byte* work = FState.Records[editsteps::RecordBufferWork]->GetDataPtr();
  Byte* current = FState.Records[editsteps::RecordBufferCurrent]->GetDataPtr();
  TAppended appended{0, options.Reposition};
  Integer& number = appended.Number;
  FState.Steps.RunEdit(0, -1, record, [&] {
    // An append has no earlier values to show its trigger. The zeroing at the end matters too:
    // ModifyRecord takes a RecordID and status of 0 in this buffer to mean that no record was read
    // for the edit.
    std::memset(old, 0, size_t(FState.Layout.RecordSize));
    FState.Steps.CallTrigger(0, old, record, -1);
    {
      editsteps::TEditFinally fin{c, FState.View.IndexNo, nullptr};
      const bool shared = !FState.Options.Exclusive && !FState.OpenState.LockFree && !c.TableInTransaction();
      fin.writeLocked = FState.Steps.BeginEditWrite();
      // Read only after BeginEditWrite, since another writer's append could take the same number
      // before that.
      number = t.GetFreeRecordHead();
      // Unlike shared above, this also holds inside a transaction: the record is locked there too.
      if (!FState.Options.Exclusive && !FState.OpenState.LockFree) {
        c.LockRecord(number);
        fin.lockedRecord = number;
      }
      std::memcpy(work, record, size_t(FState.Layout.RecordSize));
      // ModifyRecord keeps a record's own number in its link, so a row copied from a stored record
      // would bring a foreign number along.
      if (!options.KeepPhysicalNumber) ::SetRecordLink(work, 0);
      if (!options.KeepAutoIncValues) c.AssignAutoIncValues(work, false);
      if (FState.Layout.HasConstraints) c.CheckConstraints(work);
      if (!FState.Switches.KeepRecordIDs) c.AssignRecordID(work, false);
      // The digest comes after the AutoInc values because they are among the hashed bytes. A
      // digest handed in by the caller is stored unchecked, so it must fit the row as it stands
      // here.
      if (options.ComputeHash && !FState.Options.RawCopyMode) {
        TMD5Digest digest{};
        if (options.Digest != nullptr)
          digest = *options.Digest;
        else
          c.ComputeRecordHash(work, digest);
        ::SetRecordHash(work, digest);
      }
      for (TCursorEditState::TCheckedPlace& checked : FState.Edits.CheckedPlaces) checked.Place.Valid = false;
      // Keys in order then go right after the ones before them, without a descent.
      TCursorEditState& edits = FState.Edits;
      // Places are kept between appends only where no other process can change the index. If
      // OrderedAppends is already set, whoever set it manages the places, and this append neither
      // drops them nor clears the flag.
      const bool keptPlaces = FState.Options.Exclusive && !edits.OrderedAppends && !edits.DeferEditFlush &&
                              !c.TableInTransaction();
      if (keptPlaces) {
        // Only the primary index's: a secondary index's keys seldom come in order, and a place
        // that does not fit has its leaf read for nothing.
        const bool unchanged = edits.KeptPlacesEpoch == t.GetIndexFile()->GetChangeEpoch();
        // A place survives only if the index has not changed since the last append saved its
        // epoch. Saved at 40 and now 41, every place is dropped; still 40, the primary index's
        // place in slot 0 stays.
        for (size_t slot = 0; slot < edits.AppendPlaces.size(); ++slot)
          if (!unchanged || slot > 0) edits.AppendPlaces[slot].Valid = false;
        edits.OrderedAppends = true;
      }
      TScopeExit endKept([&edits, keptPlaces] {
        if (keptPlaces) edits.OrderedAppends = false;
      });
      // The caller's run is used only when the primary index is the table's sole index and is
      // selected, outside a transaction; otherwise the append goes the ordinary way.
      TIndexAppendRun* run = options.Run != nullptr && t.GetIndexCount() == 0 && FState.View.IndexNo == 0 &&
                                     !c.TableInTransaction()
                                 ? options.Run
                                 : nullptr;
      // A failure may leave the edge's pages behind what the index holds.
      TScopeExit dropEdge([run] {
        if (run != nullptr) run->Release();
      });
      if (!options.SkipKeyCheck)
        FState.Steps.CheckUniqueKeys(work, nullptr, !FState.Switches.KeepRecordIDs, true, run);

      // Set before the write starts, so that a write failing halfway also counts as written. A
      // failed key check above leaves it unset.
      fin.written = shared;
      const bool blobsWritten = FState.Steps.WriteAppendedRecord(record, number, run);
      // After a successful write the run keeps its edge pages for the caller's next append; only
      // an exception releases them.
      dropEdge.Dismiss();
      c.FlushBuffers({.BlobsChanged = blobsWritten, .IndexChanged = true, .DataChanged = true});
      // Taken after this append's own index changes, or the next append would see them as foreign
      // and drop its place.
      if (keptPlaces) edits.KeptPlacesEpoch = t.GetIndexFile()->GetChangeEpoch();
      fin.committed = true;
      // Two words, which the function holds without an allocation.
      fin.view = [this, &appended] { ShowAppended(appended); };
      (void)shared;
    }
    // The inner block has ended and fin is gone, so the trigger runs outside the edit's write
    // section and sees the record as stored.
    FState.Steps.CallTrigger(1, old, current, number);
    std::memset(old, 0, size_t(FState.Layout.RecordSize));
  });
}

// Runs as fin's view step. There is no previous image to pass, and the view takes in the record
// before the cursor moves to it.
void TLocalCursorBackend::ShowAppended(const TAppended& appended) {
  FState.Steps.UpdateViewAfterWrite(appended.Number, FState.Records[editsteps::RecordBufferCurrent]->GetDataPtr(),
                                    nullptr);
  if (appended.Reposition) FCursor.SetCurrentRecord(appended.Number);
}

namespace {

// Whether a RecordID just taken leaves a unique key to check: one that does not hold the RecordID.
bool UniqueKeysNeedChecking(TDataTable& t) {
  // Slot 0 is the primary index and GetIndexCount counts the others, hence <=: with a count of 2,
  // slots 0, 1 and 2 are examined.
  for (Integer slot = 0; slot <= t.GetIndexCount(); ++slot) {
    const TIndexDesc& desc = t.GetIndexDesc(slot);
    // Only the first FieldCount entries belong to the key; a match in the rest of the array would
    // mean nothing.
    const auto end = desc.FieldNumbers.begin() + desc.FieldCount;
    if (desc.Unique && std::find(desc.FieldNumbers.begin(), end, KEYFIELD_RECORDID) == end) return true;
  }
  return false;
}

// Sorted rows lie all over the block they arrived in: each would be a cache miss if not asked
// for a few rows early.
void PrefetchResultRow(Byte* const* records, const Byte* const* keys, size_t i, size_t count, size_t recordBytes,
                       size_t keyBytes) {
  // The last rows have nothing that far ahead. With four rows ahead and ten in the batch, say,
  // rows 6 to 9 ask for nothing.
  if (i + editsteps::RowsAhead >= count) return;
  const Byte* later = records[i + editsteps::RowsAhead];
  // Asks for the first and last byte, which covers a record lying across two cache lines.
  PrefetchWrite(later);
  PrefetchWrite(later + recordBytes - 1);
  if (keys != nullptr) {
    PrefetchRead(keys[i + editsteps::RowsAhead]);
    PrefetchRead(keys[i + editsteps::RowsAhead] + keyBytes - 1);
  }
}

}  // namespace

// The digests of a batch's rows: without AutoInc fields a row's hashed bytes are the ones handed
// over, and their digests are taken several rows at a time.
struct TLocalCursorBackend::TResultRowHashes {
  bool Ahead = false;
  std::array<TMD5Digest, editsteps::HashGroup> Digests{};
  // Digests holds rows From up to, but not including, End, so row i finds its digest at i - From.
  // Both start at 0, which makes row 0 fill the first group. With groups of 8, say, and 20 rows,
  // the groups start at 0, 8 and 16, and the last holds 4.
  size_t From = 0;
  size_t End = 0;
};

// A false answer sends the whole batch through the cursor's AppendRecord, row by row, with its
// triggers, locks and flushes.
bool TLocalCursorBackend::LeanResultAppend() {
  return FState.Switches.ResultCursor && FState.Options.Exclusive && FState.Options.NoTriggers &&
         !FState.Switches.KeepRecordIDs && !FState.Options.RawCopyMode && !FState.Edits.DeferEditFlush &&
         !FCursor.TableInTransaction() && FState.Steps.Table().GetBlobFieldCount() == 0;
}

void TLocalCursorBackend::PrepareResultRow(Byte* work, Byte* const* records, size_t i, size_t count,
                                           TResultRowHashes& hashes) {
  TDataCursor& c = FCursor;
  std::memcpy(work, records[i], size_t(FState.Layout.RecordSize));
  ::SetRecordLink(work, 0);
  c.AssignAutoIncValues(work, false);
  if (FState.Layout.HasConstraints) c.CheckConstraints(work);
  c.AssignRecordID(work, false);
  // A new group starts only when i meets End exactly, so rows must come in ascending order from 0
  // with none left out.
  if (hashes.Ahead) {
    if (i == hashes.End) {
      hashes.From = i;
      hashes.End = i + std::min(editsteps::HashGroup, count - i);
      c.ComputeRecordHashes(records + i, hashes.End - i, hashes.Digests.data());
    }
    ::SetRecordHash(work, hashes.Digests[i - hashes.From]);
  } else {
    TMD5Digest digest{};
    c.ComputeRecordHash(work, digest);
    ::SetRecordHash(work, digest);
  }
}

// The caller has made sure that the digests can be taken ahead, that the keys hold but for the
// RecordID at idPart, and that there are no unique keys to check, no constraints and no text
// index. So a row never passes through the work buffer on its way.
void TLocalCursorBackend::FillResultRows(Byte* const* records, size_t count, const Byte* const* keys, Integer idPart,
                                         TRecordAppendBlock& block, TIndexAppendRun& run, TResultRowHashes& hashes) {
  TDataTable& t = FState.Steps.Table();
  const size_t recordBytes = size_t(FState.Layout.RecordSize);
  const size_t keyBytes = size_t(FCursor.GetKeySize());
  // Nothing in the loop checks a unique key or inserts out of the run, so nothing makes a place
  // valid again.
  for (TCursorEditState::TCheckedPlace& checked : FState.Edits.CheckedPlaces) checked.Place.Valid = false;
  for (TInsertPlace& place : FState.Edits.AppendPlaces) place.Valid = false;
  // A view without a bitmap, a range or a list of filtered keys only takes the new record count:
  // once, after the last row.
  const bool viewEachRow = FState.View.BitmapView || FState.View.Ranged || FState.FilterSet.FilteredKeysIndex >= 0;
  if (!viewEachRow) run.DeferCounts();
  // The cursor's record buffers end as the one-by-one path leaves them: holding the last row stored
  // (a full block is cleared when written, so the current buffer keeps each row).
  Byte* current = FState.Records[editsteps::RecordBufferCurrent]->GetDataPtr();
  const size_t stored = FState.Steps.StoredRecordBytes();
  const TResultRowFill fill = FState.Steps.PrepareResultFill(idPart);
  Integer lastNumber = 0;
  // Also runs when a row fails. lastNumber is set only once a row is complete, so if the fifth row
  // throws, the counts are settled and the view shows the fourth; at 0 no row was stored and the
  // buffers stay as they were.
  TScopeExit held([this, &lastNumber, &run, current, stored, viewEachRow] {
    run.SettleCounts();
    if (lastNumber == 0) return;
    std::memcpy(FState.Records[editsteps::RecordBufferWork]->GetDataPtr(), current, stored);
    if (!viewEachRow) FState.Steps.UpdateViewAfterWrite(lastNumber, current, nullptr);
  });
  for (size_t i = 0; i < count; ++i) {
    PrefetchResultRow(records, keys, i, count, recordBytes, keyBytes);
    if (i == hashes.End) {
      hashes.From = i;
      hashes.End = i + std::min(editsteps::HashGroup, count - i);
      FCursor.ComputeRecordHashes(records + i, hashes.End - i, hashes.Digests.data());
    }
    // Read anew for each row, because storing the one before has raised the count. The block has
    // to hand out the same number: keys are made with it, and a mismatch would point them at
    // another record.
    const Integer number = t.GetPhysicalRecordCount() + 1;
    Integer taken = 0;
    Byte* image = block.Take(taken);
    if (taken != number) t.GetDataFile()->RaiseCorruptError();
    FState.Steps.FillResultRecord(records[i], number, image, run, keys[i], fill, hashes.Digests[i - hashes.From]);
    std::memcpy(current, image, stored);
    lastNumber = number;
    if (viewEachRow) FState.Steps.UpdateViewAfterWrite(number, current, nullptr);
  }
}

// Takes one of three ways: AppendRecord per row when the lean conditions fail, FillResultRows when
// the rows can go straight into their images, else the loop below, which prepares each row in the
// work buffer. Ready-made keys are optional and are ignored on the first way.
void TLocalCursorBackend::AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) {
  TDataCursor& c = FCursor;
  if (!LeanResultAppend()) {
    for (size_t i = 0; i < count; ++i) c.AppendRecord(records[i]);
    return;
  }
  // What the local AppendRecord does for each record, less what only a shared table or a trigger needs.
  TDataTable& t = *c.GetTable();
  Byte* work = FState.Records[editsteps::RecordBufferWork]->GetDataPtr();
  Byte* current = FState.Records[editsteps::RecordBufferCurrent]->GetDataPtr();
  // RecordIDs are newly assigned here, so a unique key that contains one cannot clash.
  const bool checkKeys = UniqueKeysNeedChecking(t);
  // A lone primary index, selected already, stays selected from record to record.
  const Integer savedIndex = FState.View.IndexNo;
  const bool oneIndex = t.GetIndexCount() == 0 && savedIndex == 0;
  // Also covers a failure in the middle of a row, when another index may still be selected.
  TScopeExit restore([this, &c, savedIndex] {
    if (savedIndex != NoIndexSelected && FState.View.IndexNo != savedIndex) c.SelectIndex(savedIndex);
  });
  if (count > 0)
    std::memset(FState.Records[editsteps::RecordBufferOld]->GetDataPtr(), 0, size_t(FState.Layout.RecordSize));
  // A row's key made before it was stored holds if nothing but the RecordID changes the row.
  Integer idPart = -1;
  // idPart keeps its -1 unless RowKeyHolds is reached and sets it. Without usable keys each row's
  // key is made as the row is stored.
  if (keys != nullptr && !(oneIndex && !FState.Layout.HasAutoInc && !FState.Layout.HasConstraints &&
                           c.GetKeys().RowKeyHolds(idPart)))
    keys = nullptr;
  // Nothing flushes the whole index before the batch ends, which the pins would refuse.
  TIndexAppendRun run(*t.GetIndexFile());
  // With no deleted record to reuse, every record goes past the last one: they are written
  // a block at a time, not through the cache. Rows the cache holds stay there: a small result
  // emptied and filled again at each run of its statement never reaches the disk.
  std::optional<TRecordAppendBlock> block;
  // With 500 physical records a free head of 501 means there is nothing to reuse, and the block
  // may be used; a head of 120 names a deleted record, and the rows go through the cache.
  if (count > size_t(t.GetDataFile()->GetMaxCacheCount()) && t.GetFreeRecordHead() == t.GetPhysicalRecordCount() + 1) {
    // From here on rows are numbered from the physical record count, no longer from the free head.
    t.SetFreeRecordHead(0);
    block.emplace(*t.GetDataFile());
  }
  TResultRowHashes hashes;
  hashes.Ahead = !FState.Layout.HasAutoInc && t.GetRecordSize() <= FState.Layout.RecordSize;
  const size_t keyBytes = keys != nullptr ? size_t(c.GetKeySize()) : 0;
  // A direct fill skips the prepared row, so whatever needs one rules it out: key checks,
  // constraints and text-index words.
  if (block && keys != nullptr && idPart >= 0 && hashes.Ahead && !checkKeys && !FState.Layout.HasConstraints &&
      t.GetIndexDesc(TextIndexSlot).FieldCount == 0) {
    FillResultRows(records, count, keys, idPart, *block, run, hashes);
  } else {
    for (size_t i = 0; i < count; ++i) {
      Byte* record = records[i];
      PrefetchResultRow(records, keys, i, count, size_t(FState.Layout.RecordSize), keyBytes);
      const Integer number = block ? t.GetPhysicalRecordCount() + 1 : t.GetFreeRecordHead();
      PrepareResultRow(work, records, i, count, hashes);
      for (TCursorEditState::TCheckedPlace& checked : FState.Edits.CheckedPlaces) checked.Place.Valid = false;
      // Comes before the row is stored, so a duplicate key stops the batch with the earlier rows
      // in place and this one not begun.
      if (checkKeys) FState.Steps.CheckUniqueKeys(work, nullptr, true, true, oneIndex ? &run : nullptr);
      if (checkKeys && oneIndex) c.SelectIndex(0);

      if (block) {
        Integer taken = 0;
        Byte* image = block->Take(taken);
        if (taken != number) t.GetDataFile()->RaiseCorruptError();
        FState.Steps.FillAppendedRecord(record, number, image, oneIndex ? &run : nullptr,
                                        keys != nullptr ? keys[i] : nullptr, idPart);
      } else {
        FState.Steps.WriteAppendedRecord(record, number, oneIndex ? &run : nullptr);
      }
      // Writing the keys of several indexes can leave another one selected, and the view update
      // after it works with the selected index.
      if (!oneIndex && savedIndex != NoIndexSelected) c.SelectIndex(savedIndex);
      FState.Steps.UpdateViewAfterWrite(number, current, nullptr);
    }
  }
  // Rows still waiting in the last, partly filled block are written here, before the flush.
  if (block) block->Write();
  // The pins go before the flush, which would be refused while they are held.
  run.Release();
  if (count > 0) c.FlushBuffers({.IndexChanged = true, .DataChanged = true});
}

// The old buffer holds the record as the user read it, before holds it as it is on disk now. The
// first two are compared to find a change made in between; before then serves to replace the keys.
void TLocalCursorBackend::ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition) {
  TDataCursor& c = FCursor;
  TDataTable& t = FState.Steps.Table();
  if (!FState.View.HasCurrentRecord()) FState.Steps.Fail(ZDB_NOCURRREC);
  Byte* old = FState.Records[editsteps::RecordBufferOld]->GetDataPtr();
  Byte* work = FState.Records[editsteps::RecordBufferWork]->GetDataPtr();
  Byte* current = FState.Records[editsteps::RecordBufferCurrent]->GetDataPtr();
  // Fixed at the start, so that a trigger that moves the cursor cannot turn the edit to another
  // record.
  const Integer number = FState.View.PhysicalRecNo;
  // An edit that never read its record under a lock compares with the record as last read.
  if (::GetRecordID(old) == 0 && ::GetRecordStatus(old) == 0) std::memcpy(old, current, size_t(FState.Layout.RecordSize));
  FState.Steps.RunEdit(1, number, record, [&] {
    FState.Steps.CallTrigger(2, old, record, number);
    {
      editsteps::TEditFinally fin{c, FState.View.IndexNo, nullptr};
      const bool shared = !FState.Options.Exclusive && !FState.OpenState.LockFree;
      fin.writeLocked = FState.Steps.BeginEditWrite();
      // Asked before this edit locks anything itself, to tell a lock held since the record was
      // read from one taken below.
      const bool heldBefore = shared && t.IsRecordLocked(number);
      std::vector<Byte> before(size_t(FState.Layout.RecordSize), 0);
      {
        // The copy is needed because the cached image is later overwritten in place, while the key
        // and view updates still need the old values. The pin ends with this scope.
        TPinnedRecord disk(c);
        while (!c.ReadRecord(number, BufferDirectionNone, true, disk.Buffer, false)) {
        }
        std::memcpy(before.data(), disk.Data(), FState.Steps.StoredRecordBytes());
      }
      const bool optimistic = c.GetSession()->GetOptions().LockProtocol == lpOptimistic;
      // Without a lock held since the read, another user may have changed the record, so its
      // digest must still equal the one read. With a lock held under pessimistic locking, or
      // without sharing, only a deletion is looked for.
      if (shared && (optimistic || !heldBefore)) {
        if (::IsRecordDeleted(before.data()) || ::GetRecordHash(before.data()) != ::GetRecordHash(old))
          FState.Steps.Fail(ZDB_KEYORRECDELETED);
        c.LockRecord(number);
        fin.lockedRecord = number;
      } else if (::IsRecordDeleted(before.data())) {
        FState.Steps.Fail(ZDB_KEYORRECDELETED);
      }
      std::memcpy(work, record, size_t(FState.Layout.RecordSize));
      ::SetRecordLink(work, number);
      if (FState.Layout.HasConstraints) c.CheckConstraints(work);
      // The RecordID comes from the disk, so whatever the caller's buffer holds, the row keeps its
      // identity.
      if (!FState.Switches.KeepRecordIDs) ::SetRecordID(work, ::GetRecordID(before.data()));
      if (!FState.Options.RawCopyMode) {
        TMD5Digest digest{};
        c.ComputeRecordHash(work, digest);
        ::SetRecordHash(work, digest);
      }
      // Passes the old image along, and runs while the stored record is still untouched.
      if (!skipKeyCheck) FState.Steps.CheckUniqueKeys(work, before.data(), false);

      fin.written = shared && !c.TableInTransaction();
      TPinnedRecord slot(c);
      while (!c.ReadRecord(number, BufferDirectionNone, true, slot.Buffer, false)) {
      }
      Byte* image = slot.Data();
      std::memcpy(image, work, FState.Steps.StoredRecordBytes());
      ::SetRecordStatus(image, FState.Options.RawCopyMode ? RECORD_STATUS_RAWCOPY : RECORD_STATUS_LIVE);
      if (FState.Switches.KeepRecordIDs) c.AssignRecordID(image, true);
      bool keysChanged = FState.Steps.ReplaceKeys(before.data(), image, number);
      // The call stands left of || on purpose: the other way round, a changed key would keep the
      // text index from being updated.
      keysChanged = c.TextIndexUpdateRecord(image, before.data()) || keysChanged;
      const bool blobsWritten = t.GetBlobFieldCount() > 0 && FState.Steps.PostBlobs(image, number);
      slot.Buffer->SetModified(true);
      // Copied after PostBlobs, which may change the image, and before the pin goes, so both
      // buffers match what was stored.
      std::memcpy(current, image, FState.Steps.StoredRecordBytes());
      std::memcpy(work, image, FState.Steps.StoredRecordBytes());
      slot.Release();
      c.FlushBuffers({.BlobsChanged = blobsWritten, .IndexChanged = keysChanged, .DataChanged = true});
      fin.committed = true;
      // Under pessimistic locking the edit's lock ends only when asked.
      if (heldBefore && !optimistic) fin.lockedRecord = unlock ? number : 0;
      // fin is declared before these buffers and so outlives them; its view step needs a copy of
      // its own, not a pointer into before.
      std::vector<Byte> previous = before;
      fin.view = [&c, &steps = FState.Steps, number, reposition, current, previous] {
        steps.UpdateViewAfterWrite(number, current, previous.data());
        if (reposition) c.SetCurrentRecord(number);
      };
    }
    if (!FState.Options.NoTriggers && t.GetBlobFieldCount() > 0) c.FreeRecordBlobs(old);
    FState.Steps.CallTrigger(3, old, current, number);
    std::memset(old, 0, size_t(FState.Layout.RecordSize));
  });
}

// Only pessimistic locking holds a record lock while the user edits, so only then is there one to
// give back. The table and the old buffer are tested first because closing the cursor takes the
// record buffers away.
void TLocalCursorBackend::CancelRecord() {
  TDataCursor& c = FCursor;
  if (c.GetTable() && c.GetSession()->GetOptions().LockProtocol == lpPessimistic && FState.View.PhysicalRecNo > 0 &&
      c.GetTable()->IsRecordLocked(FState.View.PhysicalRecNo))
    c.UnlockRecord(FState.View.PhysicalRecNo, false);
  if (FState.Records[editsteps::RecordBufferOld])
    std::memset(FState.Records[editsteps::RecordBufferOld]->GetDataPtr(), 0, size_t(FState.Layout.RecordSize));
}

// Keys, text-index words and BLOB blocks go first, while the record's values are still at hand;
// only then is the record itself freed.
void TLocalCursorBackend::DeleteRecord(Byte* record, bool reposition) {
  TDataCursor& c = FCursor;
  TDataTable& t = FState.Steps.Table();
  if (!FState.View.HasCurrentRecord()) FState.Steps.Fail(ZDB_NOCURRREC);
  Byte* old = FState.Records[editsteps::RecordBufferOld]->GetDataPtr();
  Byte* current = FState.Records[editsteps::RecordBufferCurrent]->GetDataPtr();
  const Integer number = FState.View.PhysicalRecNo;
  FState.Steps.RunEdit(3, number, record, [&] {
    std::memcpy(old, current, size_t(FState.Layout.RecordSize));
    FState.Steps.CallTrigger(4, old, current, number);
    {
      editsteps::TEditFinally fin{c, FState.View.IndexNo, nullptr};
      const bool shared = !FState.Options.Exclusive && !FState.OpenState.LockFree;
      fin.writeLocked = FState.Steps.BeginEditWrite();
      std::vector<Byte> before(size_t(FState.Layout.RecordSize), 0);
      {
        TPinnedRecord disk(c);
        while (!c.ReadRecord(number, BufferDirectionNone, true, disk.Buffer, false)) {
        }
        std::memcpy(before.data(), disk.Data(), FState.Steps.StoredRecordBytes());
      }
      if (::IsRecordDeleted(before.data())) FState.Steps.Fail(ZDB_KEYORRECDELETED);
      // Compares with the record the caller passed in, so a row that changed since it was read is
      // not deleted. This also holds for lock-free cursors, which take no record lock below.
      if (!FState.Options.Exclusive && ::GetRecordHash(before.data()) != ::GetRecordHash(record))
        FState.Steps.Fail(ZDB_KEYORRECDELETED);
      if (shared) {
        if (!t.IsRecordLocked(number)) c.LockRecord(number);
        // Set even when the lock was held before: unlike after ModifyRecord, there is no record
        // left to keep locked.
        fin.lockedRecord = number;
      }

      fin.written = shared && !c.TableInTransaction();
      FState.Steps.DeleteKeys(before.data());
      t.DecRecordCount();
      bool blobsWritten = false;
      const bool blobs = t.GetBlobFieldCount() > 0;
      // Only BLOB fields change the image: a table without them deletes with no copy of the record.
      std::vector<Byte> image;
      // The BLOBs are emptied in a copy, so before keeps the original values for the view step.
      if (blobs) image = before;
      Byte* const cleared = blobs ? image.data() : before.data();
      // The memo buffers keep the text they held, for the text-index words that leave.
      if (blobs) c.EmptyRecordBlobs(cleared);
      c.TextIndexDeleteRecord(cleared);
      if (blobs) blobsWritten = FState.Steps.PostBlobs(cleared, number);
      TPinnedRecord slot(c);
      while (!c.ReadRecord(number, BufferDirectionNone, true, slot.Buffer, false)) {
      }
      // The freed record keeps no reference to the blocks it just gave back.
      if (blobs) std::memcpy(slot.Data(), cleared, FState.Steps.StoredRecordBytes());
      c.FreeRecord(*slot.Buffer);
      std::memcpy(current, slot.Data(), FState.Steps.StoredRecordBytes());
      slot.Release();
      c.FlushBuffers({.BlobsChanged = blobsWritten, .IndexChanged = true, .DataChanged = true});
      fin.committed = true;
      // Moving before is possible only here, after the last use of cleared, which points into it
      // when the table has no BLOB fields. The view needs the removed values to find the record's
      // old place.
      fin.view = [&c, &steps = FState.Steps, number, reposition, removed = std::move(before)] {
        steps.UpdateViewAfterDelete(number, removed.data());
        if (reposition) c.Reposition();
      };
    }
    // The after trigger gets an empty record as its new values, with only the link telling which
    // physical record was deleted.
    std::vector<Byte> empty(size_t(FState.Layout.RecordSize), 0);
    ::SetRecordLink(empty.data(), number);
    FState.Steps.CallTrigger(5, old, empty.data(), number);
    std::memset(old, 0, size_t(FState.Layout.RecordSize));
  });
}

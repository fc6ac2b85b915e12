/*
 * Verifies a table or repairs it in place, logging each fault found and reporting progress in
 * steps. One run goes from the headers and text index parameters through the physical records in
 * order, with their keys and BLOB chains, then over the index trees, and last to the stored
 * counters. The record pass gathers the live count, the largest record ID and the largest
 * auto-increment value, which the counters are compared with at the end. Index faults are not
 * mended where they are found: they clear one shared flag, and a repair then empties the indexes
 * and builds them again from the records. The result turns false at a finding even when it was
 * fixed.
 */
#include "engine/cursor/maintenance/TableRepair.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/BlobFile.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/PinnedRecord.h"
#include "engine/cursor/SortedIndexSlots.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

// The top value for the auto-increment counter as well as for record IDs: CheckCounters reports a
// counter that has reached it, since no higher number could follow.
constexpr Integer MaxRecordID = std::numeric_limits<Integer>::max();

// Leaves its parenthesis open. The caller closes it, with FEnding or with text that starts with
// "), ", so that the words about the outcome can follow.
String RecordPlace(Integer physical, Integer id) {
  return " for physical record # " + IntToStr(physical) + " (logical record ID of " + IntToStr(id);
}

// Steps a percentage through the stepped-progress callback at the session's step.
class TStepReporter {
 public:
  // A session step of 0 is raised to 1; otherwise each call of At would pass the threshold and
  // report.
  TStepReporter(TDataCursor& cursor, String text)
      : FCursor(cursor), FText(std::move(text)), FStep(std::max<Integer>(cursor.GetProgressStep(), 1)) {}
  // Reports only once the rounded percentage has gained a full step on the last one reported. With
  // a step of 5 and a total of 200, item 9 gives 4.5, rounded to 5, and is reported; item 10 gives
  // 5 again, below 5 + 5, and is silent.
  void At(Integer done, Integer total) {
    if (total <= 0) return;
    const Integer percent = Integer(std::lround(double(done) * 100.0 / double(total)));
    if (percent >= FLast + FStep) {
      FCursor.DoSteppedProgress(FText, Word(percent));
      FLast = percent;
    }
  }
  // Sends the closing 100 that At may not have reached, for instance because the step does not
  // divide 100 or there was nothing to count. Setting FLast keeps a second call silent.
  void Finish() {
    if (FLast != 100) FCursor.DoSteppedProgress(FText, 100);
    FLast = 100;
  }

 private:
  TDataCursor& FCursor;
  String FText;
  Integer FStep;
  Integer FLast = 0;
};

// The text index keys words by the record's physical number, which a stored record
// need not carry: a copy that does, so that a verification changes no byte.
std::vector<Byte> NumberedCopy(const Byte* record, Integer physical, Integer size) {
  std::vector<Byte> copy(record, record + size);
  ::SetRecordLink(copy.data(), physical);
  return copy;
}

// Holds one BLOB block for a scope and releases it on each way out, early returns and exceptions
// included. It must not be copied, as both copies would release the same block; to hand a block
// over, move the pointer and null the source, as CheckBlobChain does.
struct TPinnedBlock {
  TDataCursor& c;
  TBlock* block = nullptr;
  ~TPinnedBlock() { c.ReleaseBlobBlock(block); }
};

}  // namespace

// The message endings are chosen once here, so the checks log the same way in both modes. A cut
// chain reads "Invalid block size in BLOB file for physical record # 5 (logical record ID of 7),
// error fixed" in a repair and stops after the closing parenthesis in a verification.
TTableRepair::TTableRepair(TDataCursor& cursor, const TCursorState& state, bool verifyOnly, bool upgrade,
                           bool forceRebuild)
    : FCursor(cursor),
      FState(state),
      FVerifyOnly(verifyOnly),
      FUpgrade(upgrade),
      FForceRebuild(forceRebuild),
      FDoing(verifyOnly ? "Verifying" : "Repairing"),
      FFixed(verifyOnly ? String() : String(", ") + "error fixed"),
      FEnding(verifyOnly ? String(")") : String("), ") + "error fixed") {}

// For complete lines only. Messages built with RecordPlace still have an open parenthesis, so they
// go to DoLogMessage with FEnding and set FResult themselves.
void TTableRepair::Finding(const String& line) {
  FCursor.DoLogMessage(line + FFixed);
  FResult = false;
}

// Returns true only when nothing was found. A repair that fixed all it found still returns false,
// so a second run is what shows the table to be whole.
bool TTableRepair::Run() {
  TDataCursor& c = FCursor;
  // Closing clears the callbacks; the caller keeps them for the next run.
  const auto logUser = FState.Events.LogUser;
  const auto logProc = FState.Events.OnLog;
  const auto stepUser = FState.Events.SteppedProgressUser;
  const auto stepProc = FState.Events.OnSteppedProgress;
  FState.Switches.RepairOpen = true;
  // Scope exits run in reverse order, so after a failure the cursor is closed while RepairOpen is
  // still set, and the switch is reset after that.
  TScopeExit resetOpen([this] { FState.Switches.RepairOpen = false; });
  c.OpenCursor();
  // Does nothing after a normal end, where the cursor is already closed. An exception from the
  // close is caught here, because one leaving a destructor during unwinding would end the process.
  TScopeExit closeOnFailure([this, &c] {
    if (!FState.OpenState.Active) return;
    try {
      c.CloseCursor(true);
    } catch (...) {
      ReportUnthrowable("Internal error closing a table after a failed repair");
    }
  });

  const String mode = FVerifyOnly ? "Verification" : "Repair";
  c.DoLogMessage(mode + " of table " + c.GetDisplayName() + " " + "started at " + DateTimeToStr(Now()));
  CheckHeaders();
  // A layout the header repair could not make whole would misread every record.
  const bool readable = c.GetTable()->GetDataFile()->HasReadableLayout();
  if (readable) CheckRecords();
  // Skipped when the record pass has already found the indexes wrong or a rebuild is due anyway:
  // the trees would be replaced whatever this found.
  if (readable && FIndexesValid && !FForceRebuild && FLiveCount > 0) CheckIndexTrees();
  if (readable && (FForceRebuild || !FIndexesValid)) {
    const String invalid = "Indexes do not match record data and are invalid";
    if (FVerifyOnly) {
      c.DoLogMessage(invalid);
    } else {
      if (!FForceRebuild) c.DoLogMessage(invalid + ", starting to fix indexes");
      RebuildIndexes();
      if (!FForceRebuild) c.DoLogMessage("Invalid indexes fixed");
    }
    if (!FForceRebuild) FResult = false;
  }
  // Has to follow the rebuild, which may delete records with duplicate keys and lower FLiveCount.
  if (readable) CheckCounters();

  c.DoLogMessage(mode + " of table " + c.GetDisplayName() + " " + "completed at " + DateTimeToStr(Now()));
  if (!FVerifyOnly) c.GetTable()->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  c.CloseCursor(true);
  FState.Events.LogUser = logUser;
  FState.Events.OnLog = logProc;
  FState.Events.SteppedProgressUser = stepUser;
  FState.Events.OnSteppedProgress = stepProc;
  return FResult;
}

// Must come before the other checks: it assigns FResult and FIndexesValid outright, where later
// steps only clear them. CheckTextParams is called after those assignments for the same reason, or
// its own finding would be lost.
void TTableRepair::CheckHeaders() {
  const String headersText = FDoing + " headers";
  FCursor.DoSteppedProgress(headersText, 0);
  Byte dataResult = 1, indexResult = 1, blobResult = 1;
  FCursor.RepairHeaders(FVerifyOnly, dataResult, indexResult, blobResult);
  FResult = dataResult && indexResult && blobResult;
  FIndexesValid = indexResult != 0;
  CheckTextParams();
  FCursor.DoSteppedProgress(headersText, 100);
}

void TTableRepair::CheckTextParams() {
  TDataCursor& c = FCursor;
  try {
    // Marks the parameters as not loaded, so that the next call reads them afresh and a corrupt
    // set shows up as an exception.
    FState.TextParams.SetLoaded(false);
    c.LoadTextIndexParams();
  } catch (const Exception&) {
    Finding("Invalid or corrupt text indexing parameters in index");
    if (FVerifyOnly) return;
    TTextCharSet spaces;
    TTextCharSet includes;
    c.GetSession()->GetEngine()->GetTextIndexDefaults(nullptr, spaces, includes);
    FState.TextParams.SetDefaultWords(spaces, includes);
    FState.TextParams.SetChanged(true);
    // Words were indexed under the lost parameters, so the defaults put in their place are only
    // right for a rebuilt index. A verification returns above and leaves the flag alone.
    FIndexesValid = false;
  }
}

// Also prepares what later steps share: the index count and key buffer set here are used by
// RebuildIndexes, so this has to run first even when a rebuild is forced.
void TTableRepair::CheckRecords() {
  TDataTable& table = *FCursor.GetTable();
  const Integer physicalCount = table.GetPhysicalRecordCount();
  FState.RepairList->clear();
  // A negative count from a damaged header would turn into a huge size_t, hence the floor of 0.
  FState.RepairList->reserve(size_t(std::max<Integer>(physicalCount, 0)));
  FLocalNextID = table.GetNextRecordID();
  FIndexCount = table.GetIndexCount();
  FBlockCount = table.GetBlobBlockCount();
  FTextIndexed = table.GetIndexDesc(TextIndexSlot).FieldCount > 0;
  FKey.assign(size_t(KeyBufferSize), 0);

  TStepReporter recordStep(FCursor, FDoing + " record, index, and BLOB data");
  for (Integer n = 1; n <= physicalCount; ++n) {
    CheckRecord(n);
    recordStep.At(n, physicalCount);
  }
  recordStep.Finish();
}

// A failure on one record is logged and the pass goes on with the next.
void TTableRepair::CheckRecord(Integer n) {
  TDataCursor& c = FCursor;
  // Declared outside the try block so that the handler can name the record; it is still 0 if
  // reading the record is what failed.
  Integer id = 0;
  try {
    TPinnedRecord pin(c);
    // ReadRecord is repeated until it reports success; the loop needs no body.
    while (!c.ReadRecord(n, BufferDirectionForward, false, pin.Buffer, true)) {
    }
    Byte* data = pin.Buffer->GetDataPtr();
    TBuffer& buffer = *pin.Buffer;
    id = ::GetRecordID(data);
    // Done before the status is looked at, so deleted records take part in the duplicate check and
    // count towards FLargestID too.
    id = CheckRecordID(n, buffer);

    // Only status 1 is a deleted record; a raw-copy record (3) is live.
    if (::GetRecordStatus(data) == RECORD_STATUS_DELETED) {
      if (!FVerifyOnly) c.FreeRecord(*pin.Buffer);
      CheckDeletedRecord(n, id, buffer);
      return;
    }

    TMD5Digest hash{};
    c.ComputeRecordHash(data, hash);
    if (hash != ::GetRecordHash(data)) {
      Finding("Checksum for physical record # " + IntToStr(n) + " (logical record ID of " + IntToStr(id) +
              ") is invalid and " + "the data is most likely corrupted");
      if (!FVerifyOnly) {
        ::SetRecordHash(data, hash);
        buffer.SetModified(true);
      }
    }
    // Counts live records only, a record with a bad checksum included, as its data is kept and
    // only the checksum is replaced.
    ++FLiveCount;

    if (FIndexesValid && !FForceRebuild) CheckRecordKeys(n, data);
    for (const TFieldDesc& field : FState.Layout.Descs) {
      if (field.DataType == FIELD_TYPE_INTEGER && field.SubType == FIELD_SUBTYPE_AUTOINC && !IsFieldNull(field, data))
        FLargestAutoInc = std::max(FLargestAutoInc, GetIntegerField(field, data));
    }
    CheckBlobFields(n, id, buffer);
    if (FIndexesValid && !FForceRebuild && FTextIndexed) {
      try {
        // The temporary copy lives until the end of the full expression, so its data stays valid
        // throughout the call.
        if (!c.TextIndexCheckRecord(NumberedCopy(data, n, c.GetTable()->GetRecordSize()).data())) FIndexesValid = false;
      } catch (const Exception&) {
        FIndexesValid = false;
      }
    }
  } catch (const Exception& e) {
    c.DoLogMessage("Unexpected error '" + e.Message() + "'" + " during " + (FVerifyOnly ? "verification" : "repair") +
                   RecordPlace(n, id) + "), " +
                   (FVerifyOnly ? "continuing with verification" : "continuing with repair"));
    FResult = false;
  }
}

// Makes the ID unique within the run: 0 or an ID already met is replaced. A repair allocates a new
// one and stores it in the record; a verification takes one from its own counter, FLocalNextID,
// and leaves the record as it is. The returned ID is the one later messages show.
Integer TTableRepair::CheckRecordID(Integer n, TBuffer& buffer) {
  Byte* data = buffer.GetDataPtr();
  TDataCursor& c = FCursor;
  Integer id = ::GetRecordID(data);
  Integer place = 0;
  if (id == 0 || c.FindRepairRecordID(id, place)) {
    Finding("Record ID " + IntToStr(id) + " for physical record # " + IntToStr(n) + " is invalid");
    if (FVerifyOnly) {
      FLocalNextID = IncrementWrap(FLocalNextID);
      id = FLocalNextID;
    } else {
      id = c.AllocRecordID();
      ::SetRecordID(data, id);
      buffer.SetModified(true);
    }
  }
  // Searched again because the ID may have been replaced above, and the place found for the old
  // one would not fit the new one.
  if (!c.FindRepairRecordID(id, place)) FState.RepairList->insert(FState.RepairList->begin() + place, id);
  FLargestID = std::max(FLargestID, id);
  return id;
}

// A deleted record should point to no BLOB block. The repair clears only the pointer and does not
// follow it, since the blocks may by now belong to another record.
void TTableRepair::CheckDeletedRecord(Integer n, Integer id, TBuffer& buffer) {
  Byte* data = buffer.GetDataPtr();
  for (const TFieldDesc& field : FState.Layout.Descs) {
    if (field.DataType != FIELD_TYPE_BLOB || GetBlobFirstBlock(field, data) == 0) continue;
    FCursor.DoLogMessage("Invalid BLOB offset into BLOB file" + RecordPlace(n, id) + FEnding);
    FResult = false;
    if (!FVerifyOnly) {
      SetFieldNull(field, data);
      buffer.SetModified(true);
    }
  }
}

// Looks up this record's key and physical number in slots 0 to FIndexCount, both included, so
// there is one slot more than the count. The first miss ends the search, as a single one already
// calls for a full rebuild. An exception while building or finding a key counts as a miss too.
void TTableRepair::CheckRecordKeys(Integer n, const Byte* data) {
  TDataCursor& c = FCursor;
  try {
    for (Integer slot = 0; slot <= FIndexCount && FIndexesValid; ++slot) {
      c.SelectIndex(slot);
      if (c.IsPhysicalOrder()) {
        FIndexesValid = false;
        break;
      }
      c.BuildKey(data, FKey.data());
      TIndexTree tree(c, *c.GetTable()->GetIndexFile(), &c);
      if (!tree.FindKeyRecord(FKey.data(), n)) FIndexesValid = false;
    }
  } catch (const Exception&) {
    FIndexesValid = false;
  }
}

// Three cases: a value whose first block lies outside the file loses its pointer, a value inside
// it has its chain walked, and a null field must have no first block. A field that is not null
// with first block 0 passes as an empty BLOB.
void TTableRepair::CheckBlobFields(Integer n, Integer id, TBuffer& buffer) {
  Byte* data = buffer.GetDataPtr();
  for (const TFieldDesc& field : FState.Layout.Descs) {
    if (field.DataType != FIELD_TYPE_BLOB) continue;
    Integer first = GetBlobFirstBlock(field, data);
    const Integer blobId = GetBlobFieldId(field, data);
    if (!IsFieldNull(field, data)) {
      if (first > FBlockCount || first < 0) {
        FCursor.DoLogMessage("Invalid BLOB offset into BLOB file" + RecordPlace(n, id) + FEnding);
        FResult = false;
        first = 0;
      } else if (!CheckBlobChain(first, id, n, blobId)) {
        FResult = false;
      }
    } else if (first != 0) {
      FCursor.DoLogMessage("Invalid BLOB offset into BLOB file" + RecordPlace(n, id) + FEnding);
      FResult = false;
      first = 0;
    }
    // The faults above change only the local number, CheckBlobChain's through its reference. It is
    // written back here in one place, with the BLOB ID kept, and never in a verification.
    if (!FVerifyOnly && first != GetBlobFirstBlock(field, data)) {
      PutBlobField(field, data, first, blobId);
      buffer.SetModified(true);
    }
  }
}

// Returns the fault's text, or null when the chain can be walked. In an upgrade a differing BLOB
// ID is no fault: the block is stamped with the field's ID. A wrong prior pointer is put right
// without a log line.
const char* TTableRepair::CheckFirstBlobBlock(TBlock& first, Integer blobId) {
  if (first.GetBlobId() != blobId) {
    if (!FUpgrade) return "Invalid BLOB offset";
    first.SetBlobId(blobId);
    first.SetModified(true);
  }
  if (!FVerifyOnly && first.GetPriorBlock() != 0) {
    first.SetPriorBlock(0);
    first.SetModified(true);
  }
  return first.GetBlobSize() <= 0 ? "BLOB size mismatch" : nullptr;
}

// Walks the chain from its first block and returns false at the first fault. A repair either drops
// the chain by setting firstBlock to 0, when the first block itself is bad, or cuts it after the
// last good block. The caller must have checked that firstBlock lies within the file, as it
// indexes the visited list.
bool TTableRepair::CheckBlobChain(Integer& firstBlock, Integer recordID, Integer physicalRecord, Integer blobId) {
  if (firstBlock == 0) return true;
  TDataCursor& c = FCursor;
  const Integer blockCount = c.GetTable()->GetBlobBlockCount();
  const Integer dataSize = c.GetBlobBlockDataSize();
  auto log = [&](const char* what) {
    c.DoLogMessage(String(what) + " in BLOB file" + RecordPlace(physicalRecord, recordID) + FEnding);
  };
  auto read = [&](Integer number, Integer blocks, TPinnedBlock& pin) {
    while (!c.ReadBlobBlock(number, BufferDirectionForward, pin.block, std::max<Integer>(blocks, 1))) {
    }
  };

  // Stays pinned for the whole walk: the BLOB's total size is kept in this block, and a cut or a
  // size mismatch further on has to change it.
  TPinnedBlock first{c};
  read(firstBlock, 1, first);
  const char* fault = CheckFirstBlobBlock(*first.block, blobId);
  if (fault) {
    log(fault);
    if (!FVerifyOnly) firstBlock = 0;
    return false;
  }
  const Integer size = first.block->GetBlobSize();

  // A chain never has more blocks than the file, so a cycle of any length shows as a block met twice.
  std::vector<bool> visited(size_t(blockCount) + 1, false);
  visited[size_t(firstBlock)] = true;
  TPinnedBlock held{c};
  TBlock* current = first.block;
  Integer currentNumber = firstBlock;
  Integer done = 0;
  // Ends the chain at the current block. Since done does not yet include that block, its used size
  // is added: for a BLOB of 1200 bytes in blocks of 500, a second block holding only 300 is cut
  // with done at 500, and the size becomes 800.
  auto cut = [&](const char* what) {
    log(what);
    if (!FVerifyOnly) {
      current->SetNextBlock(0);
      current->SetModified(true);
      // The BLOB keeps what the cut chain holds, so the next verification finds it whole.
      first.block->SetBlobSize(done + current->GetUsedSize());
      first.block->SetModified(true);
    }
    return false;
  };
  while (current->GetNextBlock() != 0) {
    const Integer used = current->GetUsedSize();
    // A block that has a successor must be as full as the rest of the BLOB allows. The last block
    // never gets here; the total after the loop covers it.
    if (used != std::min<Integer>(dataSize, size - done)) return cut("Invalid block size");
    const Integer next = current->GetNextBlock();
    if (next < 1 || next > blockCount) return cut("Invalid intra-block pointer");
    if (visited[size_t(next)]) return cut("Recursive intra-block pointer");
    visited[size_t(next)] = true;
    TPinnedBlock following{c};
    const Integer remaining = size - done - used;
    // The second argument is the number of blocks still to come, rounded up. With 1200 bytes in
    // blocks of 500, the first step leaves 700 bytes and asks for 2, the next leaves 200 and asks
    // for 1.
    read(next, dataSize > 0 ? (remaining + dataSize - 1) / dataSize : 1, following);
    if (following.block->GetBlobId() != blobId) {
      if (!FUpgrade) return cut("Invalid intra-block pointer");
      following.block->SetBlobId(blobId);
      following.block->SetModified(true);
    }
    // Added only once the next block is accepted, because cut counts the current block on top of
    // done.
    done += used;
    if (!FVerifyOnly && following.block->GetPriorBlock() != currentNumber) {
      following.block->SetPriorBlock(currentNumber);
      following.block->SetModified(true);
    }
    // The block before is let go and the new one takes its place, so at most the first block, the
    // held one and the one being read are pinned at a time. Nulling the source keeps its
    // destructor from releasing the block now held.
    held.c.ReleaseBlobBlock(held.block);
    held.block = following.block;
    following.block = nullptr;
    current = held.block;
    currentNumber = next;
  }
  const Integer found = done + current->GetUsedSize();
  if (found != size) {
    log("BLOB size mismatch");
    if (!FVerifyOnly) {
      first.block->SetBlobSize(found);
      first.block->SetModified(true);
    }
    return false;
  }
  return true;
}

// Complements CheckRecordKeys: that goes from each record to its key, this checks each tree from
// its root page against the number of live records.
void TTableRepair::CheckIndexTrees() {
  TDataCursor& c = FCursor;
  const String indexText = FDoing + " index data";
  for (Integer slot = 0; slot <= FIndexCount && FIndexesValid; ++slot) {
    try {
      c.SelectIndex(slot);
      TIndexTree tree(c, *c.GetTable()->GetIndexFile(), &c);
      if (c.IsPhysicalOrder() || !tree.CheckSubtree(c.GetTable()->GetIndexRootPage(slot), nullptr, FLiveCount))
        FIndexesValid = false;
    } catch (const Exception&) {
      FIndexesValid = false;
    }
    if (FIndexCount > 0) c.DoSteppedProgress(indexText, Word(slot * 100 / FIndexCount));
  }
  if (FIndexCount > 0) c.DoSteppedProgress(indexText, 100);
}

// Starts from nothing: the pages are emptied and the root pages, the text index's included, set to
// 0 before the first key goes in. Slots that TSortedIndexSlots takes gather their keys during the
// pass and are written by AppendAll; the others are filled record by record.
void TTableRepair::RebuildIndexes() {
  TDataCursor& c = FCursor;
  TDataTable& table = *c.GetTable();
  const Integer physicalCount = table.GetPhysicalRecordCount();
  FState.TextParams.SetChanged(true);
  c.EmptyIndexes();
  for (Integer slot = 0; slot <= FIndexCount; ++slot) table.SetIndexRootPage(slot, 0);
  table.SetIndexRootPage(TextIndexSlot, 0);
  table.TouchHeaders(false, true, false);
  TStepReporter step(c, FForceRebuild ? "Rebuilding indexes" : "Repairing indexes");
  TSortedIndexSlots sorted(c, std::vector<bool>(size_t(FIndexCount + 1), true));
  for (Integer n = 1; n <= physicalCount; ++n) {
    RebuildRecordKeys(n, sorted);
    step.At(n, physicalCount);
  }
  sorted.AppendAll();
  step.Finish();
}

void TTableRepair::RebuildRecordKeys(Integer n, TSortedIndexSlots& sorted) {
  TDataCursor& c = FCursor;
  TDataTable& table = *c.GetTable();
  Integer id = 0;
  try {
    TPinnedRecord pin(c);
    while (!c.ReadRecord(n, BufferDirectionForward, false, pin.Buffer, true)) {
    }
    Byte* data = pin.Buffer->GetDataPtr();
    id = ::GetRecordID(data);
    if (::GetRecordStatus(data) == RECORD_STATUS_DELETED) return;
    try {
      // The unique slots are tested before any key of this record is added, so a violation found
      // here leaves no key of the record in the other slots.
      for (Integer slot = 0; slot <= FIndexCount; ++slot) {
        if (!table.GetIndexDesc(slot).Unique) continue;
        c.SelectIndex(slot);
        c.BuildKey(data, FKey.data());
        TIndexTree tree(c, *table.GetIndexFile(), &c);
        if (tree.KeyExists(FKey.data())) tree.RaiseKeyViolation();
      }
      for (Integer slot = 0; slot <= FIndexCount; ++slot) {
        if (sorted.Takes(slot)) {
          sorted.Add(slot, data, n);
          continue;
        }
        c.SelectIndex(slot);
        c.BuildKey(data, FKey.data());
        TIndexTree(c, *table.GetIndexFile(), &c).InsertKey(FKey.data(), n);
      }
      c.TextIndexRebuildRecord(NumberedCopy(data, n, table.GetRecordSize()).data());
    } catch (const EZDBEngineError& e) {
      // Only a key violation costs the record its place. Other errors go to the outer handler,
      // which logs them and lets the rebuild go on with the next record.
      if (e.EngineErrorCode != ZDB_KEYVIOL) throw;
      c.DoLogMessage("Error rebuilding index keys" + RecordPlace(n, id) + "), " +
                     "error fixed but physical record deleted");
      FState.Steps.TextIndexDeleteStoredRecord(NumberedCopy(data, n, table.GetRecordSize()).data());
      for (const TFieldDesc& field : FState.Layout.Descs) {
        if (field.DataType != FIELD_TYPE_BLOB || IsFieldNull(field, data)) continue;
        const Integer first = GetBlobFirstBlock(field, data);
        if (first <= 0) continue;
        TBlobBuffer blob;
        blob.FieldDesc = field;
        blob.FirstBlock = first;
        blob.BlobId = GetBlobFieldId(field, data);
        // The BLOB's blocks are given back while the record still says where they start. The field
        // is then set to null, as CheckDeletedRecord reports a deleted record that still points to
        // a block.
        blob.DeleteBlocks(*table.GetBlobFile());
        SetFieldNull(field, data);
      }
      c.FreeRecord(*pin.Buffer);
      --FLiveCount;
      FResult = false;
    }
  } catch (const Exception& e) {
    c.DoLogMessage("Unexpected error '" + e.Message() + "'" + " during rebuild of index keys" + RecordPlace(n, id) +
                   "), " + "continuing with repair");
    FResult = false;
  }
}

void TTableRepair::CheckCounters() {
  TDataTable& table = *FCursor.GetTable();
  // A verification compares its own counter, which has moved with the IDs it handed out. With a
  // stored counter of 10 and one record of ID 0, that record gets 11 and FLargestID becomes 11;
  // the stored 10 would then look too low, while the local 11 does not.
  const Integer nextID = FVerifyOnly ? FLocalNextID : table.GetNextRecordID();
  if (nextID < FLargestID || nextID == MaxRecordID) {
    Finding("Invalid next available record ID of " + IntToStr(nextID));
    // The counter holds the last number given out, not the next free one, so the largest ID found
    // is stored without adding 1. The auto-increment value below works the same way.
    if (!FVerifyOnly) table.SetNextRecordID(FLargestID);
  }
  const Integer lastAutoInc = table.GetLastAutoIncValue();
  if (lastAutoInc < FLargestAutoInc || lastAutoInc == MaxRecordID) {
    Finding("Invalid next available auto-increment value of " + IntToStr(lastAutoInc));
    if (!FVerifyOnly) table.SetLastAutoIncValue(FLargestAutoInc);
  }
  if (table.GetRecordCount() != FLiveCount) {
    Finding("Invalid total record count of " + IntToStr(table.GetRecordCount()));
    if (!FVerifyOnly) table.SetRecordCount(FLiveCount);
  }
}

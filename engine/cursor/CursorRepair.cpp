// Verification and repair of a whole table: its headers, every record, every
// BLOB chain and every index key, each finding one log line; repair fixes what
// it finds and rebuilds the indexes when they do not match the records.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/BlobFile.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/PinnedRecord.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

// Checks a table opened exclusively in stages: headers, records in physical order, index trees,
// and last the header's counters against what the walk found. RepairTable drives this;
// CheckBlobChain follows one BLOB's blocks, and RebuildIndexesForRepair empties and refills the
// indexes after a mismatch or on demand. They share FRepairList, the sorted record IDs met so far,
// and pass on the live count, which a rebuild can still lower. With verifyOnly, findings are
// logged and make the result false, and the corrections guarded by it are skipped.
constexpr Integer MaxRecordID = std::numeric_limits<Integer>::max();

// The opening parenthesis is left unclosed on purpose of the callers, who append ")" or "), error
// fixed": record 7 with ID 12 gives " for physical record # 7 (logical record ID of 12".
String RecordPlace(Integer physical, Integer id) {
  return " for physical record # " + IntToStr(physical) + " (logical record ID of " + IntToStr(id);
}

// Steps a percentage through the stepped-progress callback at the session's step.
class TStepReporter {
 public:
  // A step of 0 or less becomes 1; otherwise At would report the same percentage again for record
  // after record.
  TStepReporter(TDataCursor& cursor, String text)
      : FCursor(cursor), FText(std::move(text)), FStep(std::max<Integer>(cursor.GetProgressStep(), 1)) {}
  void At(Integer done, Integer total) {
    if (total <= 0) return;
    // Rounded to the nearest percent: with a step of 5 and 200 records, record 9 gives 4.5, which
    // rounds to 5 and is the first one reported.
    const Integer percent = Integer(std::lround(double(done) * 100.0 / double(total)));
    if (percent >= FLast + FStep) {
      FCursor.DoSteppedProgress(FText, Word(percent));
      FLast = percent;
    }
  }
  void Finish() {
    // With no records At reports nothing, so the 100 comes from here; if At already reached 100 it
    // is not sent twice.
    if (FLast != 100) FCursor.DoSteppedProgress(FText, 100);
    FLast = 100;
  }

 private:
  TDataCursor& FCursor;
  String FText;
  Integer FStep;
  // The last percentage reported. It starts at 0, so nothing goes out before one full step is
  // reached.
  Integer FLast = 0;
};

// The text index keys words by the record's physical number, which a stored record
// need not carry: a copy that does, so that a verification changes no byte.
std::vector<Byte> NumberedCopy(const Byte* record, Integer physical, Integer size) {
  std::vector<Byte> copy(record, record + size);
  ::SetRecordLink(copy.data(), physical);
  return copy;
}

// Gives the block back on every way out of a scope, including the early returns and exceptions of
// CheckBlobChain. To hand a block to another pin, the old pin's pointer must be set to null, or
// the block is released twice.
struct TPinnedBlock {
  TDataCursor& c;
  TBlock* block = nullptr;
  ~TPinnedBlock() { c.ReleaseBlobBlock(block); }
};

}  // namespace

// Binary search, so FRepairList must stay sorted. On a miss, index is the place to insert at: in
// 3, 7, 9 the ID 8 gives false and index 2.
bool TDataCursor::FindRepairRecordID(Integer recordID, Integer& index) const {
  const std::vector<Integer>& list = *FRepairList;
  const auto at = std::lower_bound(list.begin(), list.end(), recordID);
  index = Integer(at - list.begin());
  return at != list.end() && *at == recordID;
}

void TDataCursor::RepairHeaders(bool verifyOnly, Byte& dataResult, Byte& indexResult, Byte& blobResult) {
  CheckOpen();
  FTable->RepairHeaders(this, verifyOnly, dataResult, indexResult, blobResult);
}

// Follows the chain from firstBlock and returns false when it reports damage, even if the damage
// was repaired. The caller must have checked that firstBlock lies within 0 and the block count,
// because it indexes the visited table. A repair that gives up the whole BLOB sets firstBlock to 0
// and leaves it to the caller to store that in the record. With upgrade, a differing BLOB ID is
// overwritten instead of reported.
bool TDataCursor::CheckBlobChain(bool verifyOnly, Integer& firstBlock, bool upgrade, Integer recordID,
                                 Integer physicalRecord, Integer blobId) {
  // Block 0 means the field has no chain, so there is nothing to check.
  if (firstBlock == 0) return true;
  const Integer blockCount = FTable->GetBlobBlockCount();
  const Integer dataSize = GetBlobBlockDataSize();
  const String ending = verifyOnly ? String(")") : String("), ") + "error fixed";
  auto log = [&](const char* what) {
    DoLogMessage(String(what) + " in BLOB file" + RecordPlace(physicalRecord, recordID) + ending);
  };
  auto read = [&](Integer number, Integer blocks, TPinnedBlock& pin) {
    while (!ReadBlobBlock(number, BufferDirectionForward, pin.block, std::max<Integer>(blocks, 1))) {
    }
  };

  TPinnedBlock first{*this};
  read(firstBlock, 1, first);
  if (first.block->GetBlobId() != blobId) {
    if (!upgrade) {
      log("Invalid BLOB offset");
      if (!verifyOnly) firstBlock = 0;
      return false;
    }
    first.block->SetBlobId(blobId);
    first.block->SetModified(true);
  }
  // The first block has nothing before it. A wrong back pointer is put right without a log line
  // and does not change the result.
  if (!verifyOnly && first.block->GetPriorBlock() != 0) {
    first.block->SetPriorBlock(0);
    first.block->SetModified(true);
  }
  const Integer size = first.block->GetBlobSize();
  if (size <= 0) {
    log("BLOB size mismatch");
    if (!verifyOnly) firstBlock = 0;
    return false;
  }

  // A chain never has more blocks than the file, so a cycle of any length shows as a block met twice.
  std::vector<bool> visited(size_t(blockCount) + 1, false);
  visited[size_t(firstBlock)] = true;
  // Holds the current block once the walk has left the first one. The first block stays pinned
  // throughout, because a cut or a size mismatch at the far end still rewrites the BLOB size in
  // it.
  TPinnedBlock held{*this};
  TBlock* current = first.block;
  Integer currentNumber = firstBlock;
  Integer done = 0;
  // Ends the chain at the current block. If the second of three 500-byte blocks has a bad pointer,
  // done is 500 and the used size 500, so the BLOB is kept with a size of 1000.
  auto cut = [&](const char* what) {
    log(what);
    if (!verifyOnly) {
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
    // A block with a successor must be filled as far as the size allows. With 500 data bytes per
    // block and a BLOB of 1200, the blocks hold 500, 500 and 200.
    if (used != std::min<Integer>(dataSize, size - done)) return cut("Invalid block size");
    const Integer next = current->GetNextBlock();
    // The range check has to precede the visited lookup, which would otherwise index outside the
    // table.
    if (next < 1 || next > blockCount) return cut("Invalid intra-block pointer");
    if (visited[size_t(next)]) return cut("Recursive intra-block pointer");
    visited[size_t(next)] = true;
    TPinnedBlock following{*this};
    const Integer remaining = size - done - used;
    // Passes the number of blocks still expected, rounded up: after the first 500 of 1200 bytes,
    // 700 remain and (700 + 499) / 500 gives 2.
    read(next, dataSize > 0 ? (remaining + dataSize - 1) / dataSize : 1, following);
    if (following.block->GetBlobId() != blobId) {
      if (!upgrade) return cut("Invalid intra-block pointer");
      following.block->SetBlobId(blobId);
      following.block->SetModified(true);
    }
    done += used;
    // Back pointers are compared and corrected only in a repair, again without a log line.
    if (!verifyOnly && following.block->GetPriorBlock() != currentNumber) {
      following.block->SetPriorBlock(currentNumber);
      following.block->SetModified(true);
    }
    // Ownership moves along the chain: the old block is released, held takes the new one, and
    // following is emptied so that its destructor does not release the block now in use.
    held.c.ReleaseBlobBlock(held.block);
    held.block = following.block;
    following.block = nullptr;
    current = held.block;
    currentNumber = next;
  }
  // The loop leaves the last block uncounted. Here the blocks win over the recorded size: if they
  // hold 1100 bytes and the header says 1200, a repair stores 1100.
  const Integer found = done + current->GetUsedSize();
  if (found != size) {
    log("BLOB size mismatch");
    if (!verifyOnly) {
      first.block->SetBlobSize(found);
      first.block->SetModified(true);
    }
    return false;
  }
  return true;
}

// Returns true only when nothing was found wrong, so a repair that fixed something still returns
// false. A forced rebuild does not by itself make the result false. The table must be closed on
// entry and is closed again on a normal return.
bool TDataCursor::RepairTable(bool verifyOnly, bool upgrade, bool forceRebuild, bool steppedProgressWanted,
                              bool logWanted) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  if (!verifyOnly) CheckWritable();
  if (IsRemote()) return RemoteRepair(verifyOnly, upgrade, forceRebuild, steppedProgressWanted, logWanted);

  // Closing clears the callbacks; the caller keeps them for the next run.
  const auto logUser = FLogUser;
  const auto logProc = FOnLog;
  const auto stepUser = FSteppedProgressUser;
  const auto stepProc = FOnSteppedProgress;
  // Set before OpenCursor so that the open already sees it. Scope exits run in reverse order, so
  // after a failure the cursor is closed while the flag is still set.
  RepairOpen = true;
  TScopeExit resetOpen([this] { RepairOpen = false; });
  OpenCursor();
  TScopeExit closeOnFailure([this] {
    // After a normal run the cursor is already closed and this does nothing. An error while
    // closing is reported rather than thrown, because it could arise while another exception is
    // unwinding.
    if (!FActive) return;
    try {
      CloseCursor(true);
    } catch (...) {
      ReportUnthrowable("Internal error closing a table after a failed repair");
    }
  });

  const String mode = verifyOnly ? "Verification" : "Repair";
  const String fixed = String(", ") + "error fixed";
  const String ending = verifyOnly ? String(")") : String("), ") + "error fixed";
  const String doing = verifyOnly ? "Verifying" : "Repairing";
  DoLogMessage(mode + " of table " + GetDisplayName() + " " + "started at " + DateTimeToStr(Now()));

  const String headersText = doing + " headers";
  DoSteppedProgress(headersText, 0);
  Byte dataResult = 1, indexResult = 1, blobResult = 1;
  RepairHeaders(verifyOnly, dataResult, indexResult, blobResult);
  bool result = dataResult && indexResult && blobResult;
  // Kept apart from result because it decides on the rebuild. From here on it only goes from true
  // to false.
  bool indexesValid = indexResult != 0;

  try {
    FTextParams.SetLoaded(false);
    LoadTextIndexParams();
  } catch (const Exception&) {
    DoLogMessage(String("Invalid or corrupt text indexing parameters in index") + (verifyOnly ? "" : fixed));
    result = false;
    if (!verifyOnly) {
      TLocaleStringList words;
      words.SetLocale(FLocale);
      TTextCharSet spaces;
      TTextCharSet includes;
      GetSession()->GetEngine()->GetTextIndexDefaults(&words, spaces, includes);
      SetTextIndexParams(&words, spaces, includes);
      FTextParams.SetChanged(true);
      // The stored text index was not built with these defaults, so the indexes have to be
      // rebuilt.
      indexesValid = false;
    }
  }
  DoSteppedProgress(headersText, 100);

  const Integer physicalCount = FTable->GetPhysicalRecordCount();
  FRepairList->clear();
  FRepairList->reserve(size_t(std::max<Integer>(physicalCount, 0)));
  Integer liveCount = 0;
  Integer largestID = 0;
  Integer largestAutoInc = 0;
  // Stands in for the table's own counter during verification, so that replacement IDs can be
  // numbered without changing the header.
  Integer localNextID = FTable->GetNextRecordID();
  const Integer indexCount = FTable->GetIndexCount();
  const Integer blockCount = FTable->GetBlobBlockCount();
  const bool textIndexed = FTable->GetIndexDesc(TextIndexSlot).FieldCount > 0;
  std::vector<Byte> key(size_t(KeyBufferSize), 0);

  TStepReporter recordStep(*this, doing + " record, index, and BLOB data");
  for (Integer n = 1; n <= physicalCount; ++n) {
    Integer id = 0;
    try {
      TPinnedRecord pin(*this);
      while (!ReadRecord(n, BufferDirectionForward, false, pin.Buffer, true)) {
      }
      Byte* data = pin.Buffer->GetDataPtr();
      id = ::GetRecordID(data);
      Integer place = 0;
      // An ID of 0 or one already met is invalid. The first record to carry an ID keeps it and
      // later ones get a new one.
      if (id == 0 || FindRepairRecordID(id, place)) {
        DoLogMessage("Record ID " + IntToStr(id) + " for physical record # " + IntToStr(n) + " is invalid" +
                     (verifyOnly ? "" : fixed));
        if (verifyOnly) {
          // If the counter stands at 41, the record is treated as ID 42 for the rest of this run;
          // the record itself keeps its stored ID.
          localNextID = IncrementWrap(localNextID);
          id = localNextID;
        } else {
          id = AllocRecordID();
          ::SetRecordID(data, id);
          pin.Buffer->SetModified(true);
        }
        result = false;
        FindRepairRecordID(id, place);
      }
      // Inserting at the position found keeps the list sorted. Deleted records are entered too,
      // since their status is only looked at afterwards.
      if (Integer at = 0; !FindRepairRecordID(id, at)) FRepairList->insert(FRepairList->begin() + at, id);
      largestID = std::max(largestID, id);

      // Only status 1 is a deleted record; a raw-copy record (3) is live.
      if (::GetRecordStatus(data) == RECORD_STATUS_DELETED) {
        if (!verifyOnly) FreeRecord(*pin.Buffer);
        for (const TFieldDesc& field : FFieldDescs) {
          // A deleted record must not point into the BLOB file. The blocks themselves are not
          // touched here; only the field is set to null.
          if (field.DataType != FIELD_TYPE_BLOB || GetBlobFirstBlock(field, data) == 0) continue;
          DoLogMessage("Invalid BLOB offset into BLOB file" + RecordPlace(n, id) + ending);
          result = false;
          if (!verifyOnly) {
            SetFieldNull(field, data);
            pin.Buffer->SetModified(true);
          }
        }
        continue;
      }

      TMD5Digest hash{};
      // The hash can show that the bytes changed but not what they were, so a repair accepts the
      // data as it stands and stores the matching hash.
      ComputeRecordHash(data, hash);
      if (hash != ::GetRecordHash(data)) {
        DoLogMessage("Checksum for physical record # " + IntToStr(n) + " (logical record ID of " + IntToStr(id) +
                     ") is invalid and " + "the data is most likely corrupted" + (verifyOnly ? "" : fixed));
        result = false;
        if (!verifyOnly) {
          ::SetRecordHash(data, hash);
          pin.Buffer->SetModified(true);
        }
      }
      // Counted ahead of the key and BLOB checks, so a record whose later checks throw still
      // counts as live.
      ++liveCount;

      // One missing key is enough to rebuild all indexes, so the lookups stop at the first
      // mismatch. With a forced rebuild they would be wasted and are skipped.
      if (indexesValid && !forceRebuild) {
        try {
          // Slots run from 0 to indexCount inclusive, so a count of 3 means four indexes to check.
          for (Integer slot = 0; slot <= indexCount && indexesValid; ++slot) {
            SelectIndex(slot);
            if (IsPhysicalOrder()) {
              indexesValid = false;
              break;
            }
            BuildKey(data, key.data());
            TIndexTree tree(*this, *FTable->GetIndexFile(), this);
            // Looks for the key together with this record's physical number, so an equal key that
            // belongs to another record is no match.
            if (!tree.FindKeyRecord(key.data(), n)) indexesValid = false;
          }
        } catch (const Exception&) {
          indexesValid = false;
        }
      }

      // Takes the maximum over all auto-increment fields of the live records, for the comparison
      // with the header's last value further down.
      for (const TFieldDesc& field : FFieldDescs) {
        if (field.DataType == FIELD_TYPE_INTEGER && field.SubType == FIELD_SUBTYPE_AUTOINC &&
            !IsFieldNull(field, data))
          largestAutoInc = std::max(largestAutoInc, GetIntegerField(field, data));
      }

      for (const TFieldDesc& field : FFieldDescs) {
        if (field.DataType != FIELD_TYPE_BLOB) continue;
        // A working copy: the branches below set it to 0 when the chain cannot be kept, and the
        // record is only written if it then differs from the stored value. With 800 blocks, a
        // stored 900 becomes 0.
        Integer first = GetBlobFirstBlock(field, data);
        const Integer blobId = GetBlobFieldId(field, data);
        if (!IsFieldNull(field, data)) {
          if (first > blockCount || first < 0) {
            DoLogMessage("Invalid BLOB offset into BLOB file" + RecordPlace(n, id) + ending);
            result = false;
            first = 0;
          } else if (!CheckBlobChain(verifyOnly, first, upgrade, id, n, blobId)) {
            result = false;
          }
        } else if (first != 0) {
          DoLogMessage("Invalid BLOB offset into BLOB file" + RecordPlace(n, id) + ending);
          result = false;
          first = 0;
        }
        if (!verifyOnly && first != GetBlobFirstBlock(field, data)) {
          PutBlobField(field, data, first, blobId);
          pin.Buffer->SetModified(true);
        }
      }

      if (indexesValid && !forceRebuild && textIndexed) {
        try {
          if (!TextIndexCheckRecord(NumberedCopy(data, n, FTable->GetRecordSize()).data())) indexesValid = false;
        } catch (const Exception&) {
          indexesValid = false;
        }
      }
    } catch (const Exception& e) {
      DoLogMessage("Unexpected error '" + e.Message() + "'" + " during " + (verifyOnly ? "verification" : "repair") +
                   RecordPlace(n, id) + "), " + (verifyOnly ? "continuing with verification" : "continuing with repair"));
      result = false;
    }
    recordStep.At(n, physicalCount);
  }
  recordStep.Finish();

  // The lookups above show that live records have their keys, but not that the trees hold nothing
  // else, so each tree is also checked from its root against the live count.
  if (indexesValid && !forceRebuild && liveCount > 0) {
    const String indexText = doing + " index data";
    for (Integer slot = 0; slot <= indexCount && indexesValid; ++slot) {
      try {
        SelectIndex(slot);
        TIndexTree tree(*this, *FTable->GetIndexFile(), this);
        if (IsPhysicalOrder() || !tree.CheckSubtree(FTable->GetIndexRootPage(slot), nullptr, liveCount))
          indexesValid = false;
      } catch (const Exception&) {
        indexesValid = false;
      }
      // With an indexCount of 4 this reports 0, 25, 50, 75 and 100. The guard keeps a table that
      // has only slot 0 from dividing by zero.
      if (indexCount > 0) DoSteppedProgress(indexText, Word(slot * 100 / indexCount));
    }
    if (indexCount > 0) DoSteppedProgress(indexText, 100);
  }

  if (forceRebuild || !indexesValid) {
    const String invalid = "Indexes do not match record data and are invalid";
    if (verifyOnly) {
      DoLogMessage(invalid);
    } else {
      if (!forceRebuild) DoLogMessage(invalid + ", starting to fix indexes");
      // Has to run before the record count is compared, because it lowers liveCount for records it
      // deletes.
      RebuildIndexesForRepair(forceRebuild, liveCount, result);
      if (!forceRebuild) DoLogMessage("Invalid indexes fixed");
    }
    if (!forceRebuild) result = false;
  }

  // In a repair AllocRecordID may have moved the table's counter, so it is read afresh; a
  // verification uses its local one.
  const Integer nextID = verifyOnly ? localNextID : FTable->GetNextRecordID();
  // The counter may equal the largest ID but not lie below it: with a largest ID of 50, 50 passes
  // and 48 is set to 50. The maximum value is refused as well, since no higher ID could follow it.
  if (nextID < largestID || nextID == MaxRecordID) {
    DoLogMessage("Invalid next available record ID of " + IntToStr(nextID) + (verifyOnly ? "" : fixed));
    if (!verifyOnly) FTable->SetNextRecordID(largestID);
    result = false;
  }
  const Integer lastAutoInc = FTable->GetLastAutoIncValue();
  if (lastAutoInc < largestAutoInc || lastAutoInc == MaxRecordID) {
    DoLogMessage("Invalid next available auto-increment value of " + IntToStr(lastAutoInc) +
                 (verifyOnly ? "" : fixed));
    if (!verifyOnly) FTable->SetLastAutoIncValue(largestAutoInc);
    result = false;
  }
  if (FTable->GetRecordCount() != liveCount) {
    DoLogMessage("Invalid total record count of " + IntToStr(FTable->GetRecordCount()) + (verifyOnly ? "" : fixed));
    if (!verifyOnly) FTable->SetRecordCount(liveCount);
    result = false;
  }

  // Logged while the cursor is still open, since closing clears the log callback.
  DoLogMessage(mode + " of table " + GetDisplayName() + " " + "completed at " + DateTimeToStr(Now()));
  if (!verifyOnly) FTable->FlushBuffers(false, true, true, true, false);
  CloseCursor(true);
  FLogUser = logUser;
  FOnLog = logProc;
  FSteppedProgressUser = stepUser;
  FOnSteppedProgress = stepProc;
  return result;
}

// Refills the emptied indexes from the records in physical order. Of several records with the same
// unique key the one with the lowest physical number therefore stays, and the later ones are
// deleted. liveCount and result are the caller's own and are updated here.
void TDataCursor::RebuildIndexesForRepair(bool forced, Integer& liveCount, bool& result) {
  const Integer indexCount = FTable->GetIndexCount();
  const Integer physicalCount = FTable->GetPhysicalRecordCount();
  FTextParams.SetChanged(true);
  EmptyIndexes();
  // Without a root page the trees start out empty. The text index has its own slot outside this
  // range and is reset separately.
  for (Integer slot = 0; slot <= indexCount; ++slot) FTable->SetIndexRootPage(slot, 0);
  FTable->SetIndexRootPage(TextIndexSlot, 0);
  FTable->TouchHeaders(false, true, false);
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  TStepReporter step(*this, forced ? "Rebuilding indexes" : "Repairing indexes");
  for (Integer n = 1; n <= physicalCount; ++n) {
    Integer id = 0;
    try {
      TPinnedRecord pin(*this);
      while (!ReadRecord(n, BufferDirectionForward, false, pin.Buffer, true)) {
      }
      Byte* data = pin.Buffer->GetDataPtr();
      id = ::GetRecordID(data);
      if (::GetRecordStatus(data) != RECORD_STATUS_DELETED) {
        try {
          // All unique indexes are checked before the first key is inserted. If a record collides
          // in slot 2, it has not yet left a key in slot 0 that would have to be taken out again.
          for (Integer slot = 0; slot <= indexCount; ++slot) {
            if (!FTable->GetIndexDesc(slot).Unique) continue;
            SelectIndex(slot);
            BuildKey(data, key.data());
            TIndexTree tree(*this, *FTable->GetIndexFile(), this);
            if (tree.KeyExists(key.data())) tree.RaiseKeyViolation();
          }
          for (Integer slot = 0; slot <= indexCount; ++slot) {
            SelectIndex(slot);
            BuildKey(data, key.data());
            TIndexTree(*this, *FTable->GetIndexFile(), this).InsertKey(key.data(), n);
          }
          TextIndexRebuildRecord(NumberedCopy(data, n, FTable->GetRecordSize()).data());
        } catch (const EZDBEngineError& e) {
          // Only a key violation costs the record its place. Other errors go to the outer handler,
          // which logs them and keeps the record.
          if (e.EngineErrorCode != ZDB_KEYVIOL) throw;
          DoLogMessage("Error rebuilding index keys" + RecordPlace(n, id) + "), " +
                       "error fixed but physical record deleted");
          TextIndexDeleteStoredRecord(NumberedCopy(data, n, FTable->GetRecordSize()).data());
          // The BLOB chains are deleted while the record still says where they start. Setting the
          // field to null afterwards keeps the freed record from pointing into the BLOB file,
          // which the next verification would report.
          for (const TFieldDesc& field : FFieldDescs) {
            if (field.DataType != FIELD_TYPE_BLOB || IsFieldNull(field, data)) continue;
            const Integer first = GetBlobFirstBlock(field, data);
            if (first <= 0) continue;
            TBlobBuffer blob;
            blob.FieldDesc = field;
            blob.FirstBlock = first;
            blob.BlobId = GetBlobFieldId(field, data);
            blob.DeleteBlocks(*FTable->GetBlobFile());
            SetFieldNull(field, data);
          }
          FreeRecord(*pin.Buffer);
          // The caller compares this count with the header's, and a deleted record makes the
          // result false even in a forced rebuild.
          --liveCount;
          result = false;
        }
      }
    } catch (const Exception& e) {
      DoLogMessage("Unexpected error '" + e.Message() + "'" + " during rebuild of index keys" + RecordPlace(n, id) +
                   "), " + "continuing with repair");
      result = false;
    }
    step.At(n, physicalCount);
  }
  step.Finish();
}

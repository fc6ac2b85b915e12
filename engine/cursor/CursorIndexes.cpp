// Choosing the index a cursor reads by, and adding and removing the indexes of
// its table: building a new index over every live record, with key violators
// handed to the data-lost callback, and rebuilding the primary index.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexBuild.h"
#include "engine/cursor/IndexBuildKeys.h"
#include "engine/cursor/PinnedRecord.h"
#include "engine/cursor/RecordImageBlocks.h"
#include "engine/cursor/SortedIndexSlots.h"
#include "platform/rtl/Assert.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// Hands out every record in file order: a build reads the data file from start to end, so
// each read from disk fills as much of the cache as read-ahead allows.
class TRecordsInFileOrder : public TBufferCursor {
 public:
  explicit TRecordsInFileOrder(TDataCursor& cursor) : FCursor(cursor) {}
  bool CheckTableChanged() override { return FCursor.CheckTableChanged(); }
  void TableReadDone() override { FCursor.TableReadDone(); }
  Integer CountPhysicalRun(Integer count, Byte direction) override {
    (void)direction;
    return count;
  }

 private:
  TDataCursor& FCursor;
};

// The index pages a build may keep in memory: a new index gets its keys in record order, so
// in a cache of the usual size almost every insert would write one page out and read another.
constexpr Int64 IndexBuildCacheBytes = Int64(64) << 20;

}  // namespace

void TDataCursor::FailIndex(Word code, const String& indexName) const {
  TEngineErrorContext context;
  context.Table = GetDisplayName();
  context.Database = FDatabase->GetDisplayName();
  context.Index = indexName;
  GetSession()->GetEngine()->RaiseError(code, context);
}

// --- information ------------------------------------------------------------------------------------

Integer TDataCursor::GetIndexCount() const { return FTable ? FTable->GetIndexCount() : 0; }

bool TDataCursor::IsUniqueIndex(Integer n) const {
  if (!FTable || n < 0 || n >= IndexSlotCount) return false;
  return FTable->GetIndexDesc(n).Unique;
}

bool TDataCursor::IsDefaultPrimaryIndex() const { return FTable && FTable->IsDefaultPrimaryIndex(); }

void TDataCursor::SetIndexCount(Integer count) {
  FTable->SetIndexCount(count);
  FTable->TouchHeaders(false, true, false);
}

// --- choosing the index -------------------------------------------------------------------------------

void TDataCursor::ChooseIndex(Integer n) {
  TCursorReadGuard read(*this);
  ResetRange();
  SelectIndex(n);
  FView.BitmapView = FFilterSet.Filtered || IsPhysicalOrder();
  RecomputeView();
  Reposition();
}

void TDataCursor::SetIndexName(const String& name) {
  if (!FTable) return;
  if (!IsPhysicalOrder() && FView.IndexNo != NoIndexSelected && AnsiSameText(name, GetKeyIndex().IndexName)) return;
  Integer found = -1;
  for (Integer slot = 0; slot <= GetIndexCount(); ++slot)
    if (AnsiSameText(FTable->GetIndexDesc(slot).IndexName, name)) {
      found = slot;
      break;
    }
  if (found < 0) FailIndex(ZDB_INVALIDINDEXNAME, name);
  FBackend->ChooseIndex(found, &name);
}

void TDataCursor::SetIndexNumber(Integer n) {
  if (!FTable || n == FView.IndexNo) return;
  if (n != PhysicalOrderIndex && (n < 0 || n > GetIndexCount()))
    FailIndex(ZDB_INVALIDINDEXNAME, IntToStr(n));
  FBackend->ChooseIndex(n, nullptr);
}

// --- adding ----------------------------------------------------------------------------------------------

void TDataCursor::AddPrimaryIndex(const TIndexDesc& desc, const TIndexAddOptions& options) {
  FBackend->AddIndex(desc, true, options);
}

void TDataCursor::AddSecondaryIndex(const TIndexDesc& desc, const TIndexAddOptions& options) {
  FBackend->AddIndex(desc, false, options);
}

TIndexDesc TDataCursor::SizedIndexDesc(const TIndexDesc& source, bool primary, Integer& total) const {
  TIndexDesc desc = source;
  // The primary index is the table's key: it is always unique.
  if (primary) desc.Unique = true;
  Integer count = 0;
  total = 0;
  while (count < MaxIndexKeyFields && desc.FieldNumbers[size_t(count)] != 0) {
    const TFieldDesc* field = TableFieldByNumber(desc.FieldNumbers[size_t(count)]);
    total += (field ? FieldKeySize(*field) : 0) + 1;
    ++count;
  }
  desc.KeyLength = Word(total + (!desc.Unique ? 4 : 0));
  desc.FieldCount = Byte(count);
  return desc;
}

void TDataCursor::AddIndex(const TIndexDesc& source, bool primary, bool removeViolators) {
  if (!FTable) throw Exception("The cursor is not open");
  CommitPendingTransaction();
  CheckExclusive();
  CheckWritable();

  Integer total = 0;
  const TIndexDesc desc = SizedIndexDesc(source, primary, total);
  const Integer limit = std::min<Integer>(MaxIndexKeyLength, (FTable->GetIndexPageSize() - 13) / 3);
  if (total > limit || (!primary && total == 0)) FailIndex(ZDB_INVALIDKEY, primary ? "Primary" : desc.IndexName);

  TIndexBuild build(desc, removeViolators, FDatabase->GetDirectory());
  build.Copied = primary;
  const Integer previous = FView.IndexNo;
  // What a killed build leaves of the index file's copy goes at the next open of the database.
  const String backupFile = FTable->TableName + GetSession()->GetEngine()->GetOptions().TableIndexBackupExtension;
  const bool recorded = build.Copied && FDatabase->RecordWorkFile(backupFile);
  TScopeExit unrecord([&] {
    if (recorded) FDatabase->ReleaseWorkFile(backupFile);
  });
  if (build.Copied) FTable->BackupIndexFile(build.Directory);
  DefineIndexSlot(build, primary, previous);
  if (GetRecordCount() > 0 || FTable->GetRecordCount() > 0) BuildIndexKeys(build);
  EndIndexBuild(build, previous);
}

void TDataCursor::RestoreIndexCopy(const String& directory) {
  FTable->DiscardBuffers(true, false, false);
  FTable->RestoreIndexFile(directory, false, true);
  FTable->DiscardBuffers(true, true, true);
}

void TDataCursor::DefineIndexSlot(TIndexBuild& build, bool primary, Integer previous) {
  // Adding a secondary descriptor checks everything before it changes anything.
  TScopeExit failed([&] {
    if (build.Copied) RestoreIndexCopy(build.Directory);
    SelectIndex(previous);
  });
  if (primary) {
    // The default primary's pages go with it.
    if (FTable->IsDefaultPrimaryIndex() && FTable->GetIndexRootPage(0) != 0) {
      SelectIndex(0);
      TIndexTree(*this, *FTable->GetIndexFile(), this).FreeIndexPages(FTable->GetIndexRootPage(0));
      FTable->SetIndexRootPage(0, 0);
    }
    FTable->DefinePrimaryIndex(build.Desc);
  } else {
    FTable->AddIndexDesc(build.Desc);
    build.Number = FTable->GetIndexCount();
  }
  failed.Dismiss();
}

bool TDataCursor::SortsBuildKeys() const {
  return !FKeys.IsTextIndex() && TIndexBuildKeys::BytesFor(FTable->GetRecordCount(), GetKeySize()) <= IndexSortMaxBytes;
}

void TDataCursor::BuildIndexKeys(TIndexBuild& build) {
  // The slot's descriptor may be new while its number is the one selected.
  SelectIndex(build.Number);
  if (SortsBuildKeys()) {
    BuildSortedIndex(build);
  } else {
    TIndexFile& indexFile = *FTable->GetIndexFile();
    indexFile.ReserveCache(Integer(IndexBuildCacheBytes / (indexFile.GetDiskBufferSize() + 56)));
    TIndexTree tree(*this, indexFile, this);
    std::vector<Byte> key(size_t(KeyBufferSize), 0);
    ScanBuildRecords(build, [&](Integer n, const Byte* record) { AddBuildKey(build, tree, n, record, key); });
  }
  if (!build.Reported || build.LastPercent != 100) DoProgress(100);
}

void TDataCursor::ScanBuildRecords(TIndexBuild& build, const std::function<void(Integer, const Byte*)>& step) {
  const Integer physicalCount = FTable->GetPhysicalRecordCount();
  const Integer progressStep = std::max<Integer>(GetProgressStep(), 1);
  const size_t size = size_t(GetPhysicalRecordSize());
  Integer lastPercent = 0;
  TRecordsInFileOrder inOrder(*this);
  TRecordImageBlocks blocks(*FTable);
  std::vector<Byte> record;
  for (Integer n = 1; n <= physicalCount && build.DoContinue; ++n) {
    const Byte* current = nullptr;
    try {
      if (n > FTable->GetPhysicalRecordCount()) FTable->GetDataFile()->RaiseCorruptError();
      current = blocks.Find(n);
      if (current == nullptr) {
        TBuffer* buffer = nullptr;
        while (!FTable->GetRecord(&inOrder, n, true, BufferDirectionForward, buffer)) {
        }
        record.assign(buffer->GetDataPtr(), buffer->GetDataPtr() + size);
        ReleaseRecord(buffer);
        current = record.data();
      }
      if (::GetRecordStatus(current) != RECORD_STATUS_DELETED) step(n, current);
    } catch (const Exception& e) {
      if (build.Holding) {
        build.Held.push_back({n, 0, std::current_exception()});
      } else {
        AnswerBuildFailure(build, n, current ? std::vector<Byte>(current, current + size) : std::vector<Byte>(), e);
      }
    }
    const Integer percent = Integer(std::lround(double(n) * 100.0 / double(physicalCount)));
    if (percent - lastPercent >= progressStep) {
      if (build.Holding) {
        build.Held.push_back({n, Word(percent), nullptr});
      } else {
        ReportBuildProgress(build, Word(percent));
      }
      lastPercent = percent;
    }
  }
}

void TDataCursor::ReportBuildProgress(TIndexBuild& build, Word percent) {
  DoProgress(percent);
  build.LastPercent = percent;
  build.Reported = true;
}

void TDataCursor::AddBuildKey(TIndexBuild& build, TIndexTree& tree, Integer n, const Byte* record,
                              std::vector<Byte>& key) {
  // Removing a violating record selects the other indexes on its way.
  if (FView.IndexNo != build.Number) SelectIndex(build.Number);
  BuildKey(record, key.data());
  TInsertPlace place;
  if (build.Desc.Unique && tree.FindInsertPlace(key.data(), place)) {
    if (!build.RemoveViolators) tree.RaiseKeyViolation();
    RemoveBuildViolator(build, n, std::vector<Byte>(record, record + GetPhysicalRecordSize()));
  } else {
    tree.InsertKeyAt(key.data(), n, place);
  }
}

void TDataCursor::RemoveBuildViolator(TIndexBuild& build, Integer n, const std::vector<Byte>& record) {
  RemoveViolatingRecord(n, build.Number);
  build.Removed.emplace_back(n, record);
}

void TDataCursor::AnswerBuildFailure(TIndexBuild& build, Integer n, const std::vector<Byte>& record,
                                     const Exception& failure) {
  const auto* e = dynamic_cast<const EZDBEngineError*>(&failure);
  if (!e) {
    if (!FEvents.OnDataLost) {
      build.DoContinue = false;
      build.Unanswered = std::make_unique<Exception>(failure.Message());
    } else {
      DoDataLost(0, String(), build.DoContinue, build.StopAsking);
    }
  } else if (e->EngineErrorCode == ZDB_WRITEERR) {
    // The build's own write failed: no record is lost, the index is not made.
    build.DoContinue = false;
    build.Unanswered = std::make_unique<EZDBEngineError>(*e);
  } else if (!build.StopAsking) {
    const bool violation = e->EngineErrorCode == ZDB_KEYVIOL;
    // Nobody to ask: the build is given up and the caller hears why.
    if (!FEvents.OnDataLost) {
      build.DoContinue = false;
      build.Unanswered = std::make_unique<EZDBEngineError>(*e);
    } else {
      DoDataLost(violation ? 1 : 0, violation ? e->Message() : String(), build.DoContinue, build.StopAsking);
      if (violation && build.DoContinue && !record.empty()) RemoveBuildViolator(build, n, record);
    }
  } else if (e->EngineErrorCode == ZDB_KEYVIOL && !record.empty()) {
    RemoveBuildViolator(build, n, record);
  }
}

void TDataCursor::EndIndexBuild(TIndexBuild& build, Integer previous) {
  if (build.DoContinue) {
    if (build.Copied) FTable->RestoreIndexFile(build.Directory, true, true);
  } else if (!build.Copied) {
    // Its pages go back to the free chain; the records already removed are out of the other indexes.
    DeleteIndexByNumber(build.Number, false);
  } else {
    RestoreIndexCopy(build.Directory);
    // Records already removed stay removed: their keys leave the restored indexes too.
    for (auto& [n, record] : build.Removed) {
      for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
        SelectIndex(slot);
        if (IsPhysicalOrder()) continue;
        std::vector<Byte> key(size_t(KeyBufferSize), 0);
        BuildKey(record.data(), key.data());
        TIndexTree tree(*this, *FTable->GetIndexFile(), this);
        if (tree.KeyExists(key.data())) tree.DeleteKey(key.data());
      }
    }
  }
  FTable->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  // The cache gives back what the build reserved, all of it.
  FTable->GetIndexFile()->FreeCleanBuffers();
  ResetRange();
  SelectIndex(previous == NoIndexSelected ? 0 : previous);
  FView.BitmapView = FFilterSet.Filtered || IsPhysicalOrder();
  RecomputeView();
  SetToBegin();
  if (build.Unanswered) {
    if (auto* engineError = dynamic_cast<EZDBEngineError*>(build.Unanswered.get())) throw EZDBEngineError(*engineError);
    throw Exception(build.Unanswered->Message());
  }
}

void TDataCursor::RemoveViolatingRecord(Integer physicalRecord, Integer builtIndex) {
  std::vector<bool> rebuilt(size_t(FTable->GetIndexCount() + 1), false);
  if (builtIndex >= 0 && builtIndex < Integer(rebuilt.size())) rebuilt[size_t(builtIndex)] = true;
  RemoveRecordOutsideRebuild(physicalRecord, rebuilt, builtIndex == TextIndexSlot);
  SelectIndex(builtIndex);
}

// --- removing -------------------------------------------------------------------------------------------

void TDataCursor::DeleteIndex(const String& name) { FBackend->DeleteIndex(name); }

void TDataCursor::DeleteIndexByNumber(Integer n, bool rebuildPrimary) {
  ZDB_ASSERT(FBackend->ReadsTableFiles());
  const bool wasDefault = FTable->IsDefaultPrimaryIndex();
  if (!(n == 0 && wasDefault)) {
    const Integer previous = FView.IndexNo;
    SelectIndex(n);
    const Integer root = FTable->GetIndexRootPage(n);
    if (root != 0 && !IsPhysicalOrder()) TIndexTree(*this, *FTable->GetIndexFile(), this).FreeIndexPages(root);
    FTable->SetIndexRootPage(n, 0);
    // The slots above move down one.
    SelectIndex(previous == NoIndexSelected || previous == n ? 0 : (previous > n ? previous - 1 : previous));
  }
  // The default primary stays as it is: emptying it would hide every record.
  if (n == 0 && wasDefault) return;
  FTable->RemoveIndexDesc(n, n != 0);
  if (n == 0 && rebuildPrimary) RebuildPrimaryIndex();
}

void TDataCursor::RebuildPrimaryIndex() {
  const Integer previous = FView.IndexNo;
  // No key is checked here: the keys go in sorted whatever the index.
  TSortedIndexSlots sorted(*this, {true}, true);
  FTable->SetRecordCount(0);
  const Integer physicalCount = FTable->GetPhysicalRecordCount();
  for (Integer n = 1; n <= physicalCount; ++n) {
    const std::vector<Byte> record = ReadRecordCopy(*this, n, false);
    if (::GetRecordStatus(record.data()) == RECORD_STATUS_DELETED) continue;
    FTable->IncRecordCount();
    if (sorted.Takes(0)) {
      sorted.Add(0, record.data(), n);
      continue;
    }
    SelectIndex(0);
    std::vector<Byte> key(size_t(KeyBufferSize), 0);
    BuildKey(record.data(), key.data());
    TIndexTree(*this, *FTable->GetIndexFile(), this).InsertKey(key.data(), n);
  }
  sorted.AppendAll();
  SelectIndex(previous == NoIndexSelected ? 0 : previous);
}

void TDataCursor::DeleteAllIndexes() { FBackend->DeleteAllIndexes(); }

void TDataCursor::ResetIndexesAfterRecreate() {
  if (!FTable) return;
  // BeginWrite answers whether the table changed, not whether it locked: the bracket always ends.
  FTable->BeginWrite();
  TScopeExit abortWrite([table = FTable] { table->AbortWrite(); });
  FTable->SetIndexDesc(0, DefaultPrimaryIndexDesc());
  FTable->SetIndexRootPage(0, 0);
  RebuildPrimaryIndex();
  TIndexDesc text;
  text.IndexName = TextIndexName;
  text.KeyLength = TextIndexKeyLength;
  text.Compression = INDEX_COMPRESS_FULL;
  text.NoKeyStatistics = true;
  FTable->SetIndexDesc(TextIndexSlot, text);
  FTable->TouchHeaders(false, true, false);
  FTable->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  abortWrite.Dismiss();
  FTable->EndWrite();
}

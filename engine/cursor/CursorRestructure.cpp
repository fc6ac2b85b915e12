// Giving a closed table a new definition with the least work the difference
// allows: new descriptors only, a rebuild of the changed indexes in place, or a
// copy of every record into a new table that then takes the old one's place.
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
#include "engine/core/storage/TableSwap.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpConvert.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Byte LostWriteFailure = 0;
constexpr Byte LostKeyViolation = 1;
constexpr Byte LostConstraint = 2;
constexpr Byte LostFieldDropped = 3;
constexpr Byte LostConversion = 4;

// The data-lost conversation of one operation: once stop-asking is set, incidents
// are no longer reported and the last answer stands.
struct TDataLostState {
  TDataCursor& Cursor;
  bool Continue = true;
  bool StopAsking = false;
  // False when the operation is to be given up.
  bool Report(Byte cause, const String& context) {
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
    if (total <= 0) return;
    const Integer percent = Integer(std::lround(double(done) * 100.0 / double(total)));
    if (percent >= Last + Step) {
      Cursor.DoProgress(Word(percent));
      Last = percent;
      Reported = true;
    }
  }
  void Finish() {
    if (!Reported || Last != 100) Cursor.DoProgress(100);
  }
};

std::vector<Byte> ReadRecordCopy(TDataCursor& c, Integer number) {
  TBuffer* buffer = nullptr;
  while (!c.ReadRecord(number, BufferDirectionForward, false, buffer, true)) {
  }
  std::vector<Byte> copy(buffer->GetDataPtr(), buffer->GetDataPtr() + c.GetPhysicalRecordSize());
  c.ReleaseRecord(buffer);
  return copy;
}

// Puts the work table's files in the source's place. The source goes to its backup
// names first and is deleted only once the new files stand under its names; the swap's
// journal completes it should the process die in between.
void SwapTableFiles(const TDataEngine& e, const String& directory, const String& source, const String& work,
                    bool keepBackup, bool inMemory) {
  TTableSwap swap(directory, source, inMemory);
  swap.ReplaceWith(e, work, false);
  if (!keepBackup) swap.DeleteAside(e, false);
  swap.Run();
}

}  // namespace

// --- comparing definitions ----------------------------------------------------------------------------------

bool TDataCursor::FieldDescChanged(const TFieldDesc& oldField, const TFieldDesc& newField) {
  if (oldField.FieldNo != newField.FieldNo || oldField.DataType != newField.DataType) return true;
  if (newField.DataType == FIELD_TYPE_INTEGER && newField.SubType == FIELD_SUBTYPE_AUTOINC && oldField.SubType == 0)
    return true;
  return oldField.PhysicalSize != newField.PhysicalSize || oldField.PhysicalDecimals != newField.PhysicalDecimals ||
         oldField.Required != newField.Required || oldField.CharCase != newField.CharCase ||
         oldField.CompressionLevel != newField.CompressionLevel ||
         !AnsiSameText(oldField.DefaultValue, newField.DefaultValue) ||
         !AnsiSameText(oldField.MinValue, newField.MinValue) || !AnsiSameText(oldField.MaxValue, newField.MaxValue);
}

bool TDataCursor::IndexDescChanged(const TIndexDesc& oldIndex, const TIndexDesc& newIndex,
                                   const std::vector<TFieldDesc>& newFields) {
  if (oldIndex.KeyLength != newIndex.KeyLength || oldIndex.FieldCount != newIndex.FieldCount ||
      oldIndex.CaseInsensitive != newIndex.CaseInsensitive || oldIndex.Unique != newIndex.Unique ||
      oldIndex.Compression != newIndex.Compression)
    return true;
  for (Integer i = 0; i < newIndex.FieldCount; ++i) {
    const SmallInt oldNumber = oldIndex.FieldNumbers[size_t(i)];
    const SmallInt newNumber = newIndex.FieldNumbers[size_t(i)];
    const bool system = newNumber == KEYFIELD_RECORDID || newNumber == KEYFIELD_RECORDHASH;
    const auto found = std::find_if(newFields.begin(), newFields.end(),
                                    [&](const TFieldDesc& f) { return f.FieldNo == newNumber; });
    if (!system && found == newFields.end()) FailText(ZDB_INVALIDFIELDNAME, IntToStr(newNumber), String());
    if (oldNumber != newNumber || oldIndex.FieldDescending[size_t(i)] != newIndex.FieldDescending[size_t(i)])
      return true;
    if (system) continue;
    const TFieldDesc* oldField = TableFieldByNumber(oldNumber);
    if (!oldField || FieldDescChanged(*oldField, *found)) return true;
  }
  return false;
}

void TDataCursor::FieldNumbersToPositions(TIndexDesc& desc, const std::vector<TFieldDesc>& fields) {
  for (Integer i = 0; i < MaxIndexKeyFields && desc.FieldNumbers[size_t(i)] != 0; ++i) {
    SmallInt& number = desc.FieldNumbers[size_t(i)];
    if (number == KEYFIELD_RECORDID || number == KEYFIELD_RECORDHASH) continue;
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const TFieldDesc& f) { return f.FieldNo == number; });
    number = found == fields.end() ? SmallInt(0) : SmallInt(found - fields.begin() + 1);
  }
}

void TDataCursor::RenumberFields(TTableCreateParams& definition) {
  for (TIndexDesc& index : definition.Indexes) FieldNumbersToPositions(index, definition.Fields);
  for (size_t i = 0; i < definition.Fields.size(); ++i) definition.Fields[i].FieldNo = SmallInt(i + 1);
}

// --- restructuring ----------------------------------------------------------------------------------------------

void TDataCursor::AlterTable(const TTableCreateParams& definition, bool dataLostWanted, bool progressWanted,
                             bool noBackup, const TStrings* stopWords, const TTextCharSet& spaceChars,
                             const TTextCharSet& includeChars, Integer lastAutoInc) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  CheckWritable();
  // Field identity is the number the caller gave; the table is laid out by position.
  const std::vector<TFieldDesc> identity = definition.Fields;
  TTableCreateParams params = definition;
  params.IndexPageSize = RoundUpToMultiple(params.IndexPageSize, 8);
  params.BlobBlockSize = RoundUpToMultiple(params.BlobBlockSize, 8);
  RenumberFields(params);
  ValidateTableDefinition(params.LocaleId, params.Encrypted, params.Password, params.Fields, params.Indexes,
                          params.SecondaryCount, params.IndexPageSize, params.BlobBlockSize);
  if (IsRemote())
    return RemoteAlter(definition, dataLostWanted, progressWanted, noBackup, stopWords, spaceChars, includeChars,
                       lastAutoInc);

  // The callbacks outlive the open and close of this run.
  const auto progressUser = FProgressUser;
  const auto progressProc = FOnProgress;
  const auto lostUser = FDataLostUser;
  const auto lostProc = FOnDataLost;
  OpenCursor();
  TScopeExit closeAtEnd([this] {
    try {
      CloseCursor(true);
    } catch (...) {
      ReportUnthrowable("Internal error closing a table after a restructure");
    }
  });
  SetIndexNumber(PhysicalOrderIndex);

  // The comparison fields: laid out as stored, numbered as the caller identified them.
  std::vector<TFieldDesc> compared = params.Fields;
  for (size_t i = 0; i < compared.size(); ++i) compared[i].FieldNo = identity[i].FieldNo;

  TLocaleStringList words;
  words.SetLocale(params.LocaleId);
  LoadTextIndexParams();
  if (stopWords) {
    for (Integer i = 0; i < stopWords->GetCount(); ++i) words.Add(stopWords->Get(i));
  } else {
    for (Integer i = 0; i < FTextParams.GetStopWords().GetCount(); ++i) words.Add(FTextParams.GetStopWords().Get(i));
  }
  const TTextCharSet spaces = spaceChars == TTextCharSet{} ? FTextParams.GetSpaceChars() : spaceChars;
  const TTextCharSet includes = includeChars == TTextCharSet{} ? FTextParams.GetIncludeChars() : includeChars;
  const Integer resolvedAutoInc = lastAutoInc == -1 ? FTable->GetLastAutoIncValue() : lastAutoInc;

  bool rewrite = params.Encrypted != GetEncrypted() || params.Password != GetPassword() ||
                 params.IndexPageSize != FTable->GetIndexPageSize() ||
                 params.BlobBlockSize != FTable->GetBlobBlockSize() || params.LocaleId != FTable->GetLocaleId() ||
                 Integer(params.Fields.size()) != FTable->GetFieldCount();
  for (Integer i = 0; !rewrite && i < Integer(compared.size()); ++i)
    rewrite = FieldDescChanged(*FTable->GetFieldDesc(i + 1), compared[size_t(i)]);

  if (rewrite) {
    RewriteTable(params, identity, resolvedAutoInc, noBackup, words, spaces, includes, progressUser, progressProc,
                 lostUser, lostProc);
    return;
  }

  const bool textChanged = !CompareLocaleStringLists(params.LocaleId, &words, &FTextParams.GetStopWords()) ||
                           !(spaces == FTextParams.GetSpaceChars()) || !(includes == FTextParams.GetIncludeChars());
  bool indexesChanged = textChanged || params.SecondaryCount != FTable->GetIndexCount() ||
                        IndexDescChanged(FTable->GetIndexDesc(TextIndexSlot),
                                         params.Indexes[size_t(TextIndexSlot)], params.Fields);
  for (Integer slot = 0; !indexesChanged && slot <= params.SecondaryCount; ++slot)
    indexesChanged = IndexDescChanged(FTable->GetIndexDesc(slot), params.Indexes[size_t(slot)], params.Fields);

  if (indexesChanged) {
    FProgressUser = progressUser;
    FOnProgress = progressProc;
    FDataLostUser = lostUser;
    FOnDataLost = lostProc;
    if (!RebuildChangedIndexes(params, noBackup, textChanged, words, spaces, includes)) return;
  }
  StoreDefinition(params, resolvedAutoInc);
}

void TDataCursor::StoreDefinition(const TTableCreateParams& params, Integer lastAutoInc) {
  for (Integer i = 0; i < Integer(params.Fields.size()); ++i) SetTableFieldDesc(i + 1, params.Fields[size_t(i)]);
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) UpdateIndexDesc(slot, params.Indexes[size_t(slot)]);
  UpdateIndexDesc(TextIndexSlot, params.Indexes[size_t(TextIndexSlot)]);
  SetTableHeaderInfo(params.LocaleId, params.UserMajorVersion, lastAutoInc, params.BlobBlockSize,
                     params.IndexPageSize, params.Description, params.Password, params.Encrypted,
                     params.UserMinorVersion);
  FTable->TouchHeaders(true, true, false);
  FTable->FlushBuffers(false, true, true, true, false);
}

bool TDataCursor::RebuildChangedIndexes(const TTableCreateParams& params, bool noBackup, bool textChanged,
                                        const TLocaleStringList& words, const TTextCharSet& spaces,
                                        const TTextCharSet& includes) {
  const String directory = FDatabase->GetDirectory();
  FTable->BackupIndexFile(directory);
  const Integer oldCount = FTable->GetIndexCount();
  const Integer newCount = params.SecondaryCount;
  std::vector<bool> flagged(size_t(IndexSlotCount), false);
  bool textFlagged = false;
  {
    TScopeExit failed([&] {
      FTable->DiscardBuffers(true, false, false);
      FTable->RestoreIndexFile(directory, false, true);
      FTable->DiscardBuffers(true, true, true);
    });
    for (Integer slot = oldCount; slot > newCount; --slot) DeleteIndexByNumber(slot, false);
    for (Integer slot = 0; slot <= std::min(oldCount, newCount); ++slot) {
      if (!IndexDescChanged(FTable->GetIndexDesc(slot), params.Indexes[size_t(slot)], params.Fields)) continue;
      flagged[size_t(slot)] = true;
      const Integer root = FTable->GetIndexRootPage(slot);
      SelectIndex(slot);
      if (root != 0 && !IsPhysicalOrder()) TIndexTree(*this, *FTable->GetIndexFile(), this).FreeIndexPages(root);
      FTable->SetIndexRootPage(slot, 0);
      SetIndexDesc(slot, params.Indexes[size_t(slot)]);
    }
    FTable->SetIndexCount(newCount);
    for (Integer slot = newCount; slot > oldCount; --slot) {
      SetIndexDesc(slot, params.Indexes[size_t(slot)]);
      FTable->SetIndexRootPage(slot, 0);
      flagged[size_t(slot)] = true;
    }
    textFlagged = textChanged || IndexDescChanged(FTable->GetIndexDesc(TextIndexSlot),
                                                  params.Indexes[size_t(TextIndexSlot)], params.Fields);
    if (textFlagged) {
      const Integer root = FTable->GetIndexRootPage(TextIndexSlot);
      SelectIndex(TextIndexSlot);
      if (root != 0) TIndexTree(*this, *FTable->GetIndexFile(), this).FreeIndexPages(root);
      FTable->SetIndexRootPage(TextIndexSlot, 0);
      SelectIndex(PhysicalOrderIndex);
      SetIndexDesc(TextIndexSlot, params.Indexes[size_t(TextIndexSlot)]);
      SetTextIndexParams(&words, spaces, includes);
      FTextParams.SetChanged(true);
    }
    FTable->TouchHeaders(false, true, false);
    failed.Dismiss();
  }

  TDataLostState lost{*this};
  TPercentReporter progress{*this, std::max<Integer>(GetProgressStep(), 1)};
  const Integer physicalCount = FTable->GetPhysicalRecordCount();
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  for (Integer n = 1; n <= physicalCount && lost.Continue; ++n) {
    try {
      const std::vector<Byte> record = ReadRecordCopy(*this, n);
      if (::GetRecordStatus(record.data()) == RECORD_STATUS_DELETED) continue;
      try {
        for (Integer slot = 0; slot <= newCount; ++slot) {
          if (!flagged[size_t(slot)] || !FTable->GetIndexDesc(slot).Unique) continue;
          SelectIndex(slot);
          BuildKey(record.data(), key.data());
          TIndexTree tree(*this, *FTable->GetIndexFile(), this);
          if (tree.KeyExists(key.data())) tree.RaiseKeyViolation();
        }
        for (Integer slot = 0; slot <= newCount; ++slot) {
          if (!flagged[size_t(slot)]) continue;
          SelectIndex(slot);
          BuildKey(record.data(), key.data());
          TIndexTree(*this, *FTable->GetIndexFile(), this).InsertKey(key.data(), n);
        }
        if (textFlagged) {
          std::vector<Byte> numbered = record;
          ::SetRecordLink(numbered.data(), n);
          TextIndexRebuildRecord(numbered.data());
        }
      } catch (const EZDBEngineError& e) {
        if (e.EngineErrorCode != ZDB_KEYVIOL) throw;
        if (lost.Report(LostKeyViolation, e.ContextIndex)) RemoveRecordOutsideRebuild(n, flagged, textFlagged);
      }
    } catch (const Exception&) {
      lost.Report(LostWriteFailure, String());
    }
    SelectIndex(PhysicalOrderIndex);
    progress.At(n, physicalCount);
  }
  progress.Finish();

  if (!lost.Continue) {
    FTextParams.SetChanged(false);
    FTable->DiscardBuffers(true, false, false);
    FTable->RestoreIndexFile(directory, false, true);
    FTable->DiscardBuffers(true, true, true);
    return false;
  }
  FTable->RestoreIndexFile(directory, true, noBackup);
  return true;
}

// The record's keys leave the indexes that are not being rebuilt (the rebuilt ones
// do not hold it yet, and a unique one holds the other record's equal key), and it goes
// exactly as a record delete goes: words, BLOB blocks and slot.
void TDataCursor::RemoveRecordOutsideRebuild(Integer physicalRecord, const std::vector<bool>& rebuilt,
                                             bool textRebuilt) {
  std::vector<Byte> record = ReadRecordCopy(*this, physicalRecord);
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
    if (slot < Integer(rebuilt.size()) && rebuilt[size_t(slot)]) continue;
    SelectIndex(slot);
    if (IsPhysicalOrder()) continue;
    BuildKey(record.data(), key.data());
    TIndexTree tree(*this, *FTable->GetIndexFile(), this);
    if (tree.KeyExists(key.data())) tree.DeleteKey(key.data());
  }
  // Its words go with it, read while its memos are still there.
  if (!textRebuilt) TextIndexDeleteStoredRecord(record.data());
  FTable->DecRecordCount();
  for (const TFieldDesc& field : FFieldDescs) {
    if (field.DataType != FIELD_TYPE_BLOB || IsFieldNull(field, record.data())) continue;
    const Integer first = GetBlobFirstBlock(field, record.data());
    if (first <= 0) continue;
    TBlobBuffer blob;
    blob.FieldDesc = field;
    blob.FirstBlock = first;
    // Freed blocks take a fresh identifier, as a record delete gives them, so that a reader
    // still holding the old one sees the BLOB is gone.
    blob.BlobId = FTable->GetDataFile()->NextBlobId();
    blob.DeleteBlocks(*FTable->GetBlobFile());
  }
  TBuffer* buffer = nullptr;
  while (!ReadRecord(physicalRecord, BufferDirectionNone, true, buffer, false)) {
  }
  // A deleted record points at no BLOB blocks: those just went to the free chain.
  for (const TFieldDesc& field : FFieldDescs)
    if (field.DataType == FIELD_TYPE_BLOB) SetFieldNull(field, buffer->GetDataPtr());
  FreeRecord(*buffer);
  ReleaseRecord(buffer);
}

void TDataCursor::CloseWorkTable(bool keep, const String& journal) {
  try {
    CloseCursor(true);
    if (!keep && !FileRegistry().FileExists(journal, FDatabase->IsMemory())) DeleteTable();
    FDatabase->ReleaseTempTable(FTableName);
  } catch (...) {
    ReportUnthrowable("Internal error closing a work table");
  }
}

void TDataCursor::RewriteTable(const TTableCreateParams& params, const std::vector<TFieldDesc>& identity,
                               Integer lastAutoInc, bool noBackup, const TLocaleStringList& words,
                               const TTextCharSet& spaces, const TTextCharSet& includes, TObject* progressUser,
                               const TCursorProgressEvent& progressProc, TObject* lostUser,
                               const TCursorDataLostEvent& lostProc) {
  TDataEngine& engine = *GetSession()->GetEngine();
  const String directory = FDatabase->GetDirectory();
  const bool inMemory = FDatabase->IsMemory();
  String workName = FDatabase->MakeTempTableName();
  if (workName.size() > engine.TableDataTempExtension.size())
    workName.resize(workName.size() - engine.TableDataTempExtension.size());
  const String sourceName = FTableName;

  // The work table is freed by its directory; it is always closed before this returns.
  auto* work = new TDataCursor(FDatabase, false);
  work->SetTableName(workName);
  work->FExclusive = true;
  work->CreateTable(params, &words, spaces, includes, true);
  work->KeepRecordIDs = true;
  work->FNoTriggers = true;
  work->AlterTarget = true;
  bool completed = false;
  // A swap that could not be taken back leaves its journal, which needs the new files.
  const String journal = TTableSwap::JournalName(FDatabase->GetDirectory(), sourceName);
  TScopeExit cleanup([&] { work->CloseWorkTable(completed, journal); });
  work->OpenCursor();
  work->SetIndexNumber(PhysicalOrderIndex);

  FProgressUser = progressUser;
  FOnProgress = progressProc;
  FDataLostUser = lostUser;
  FOnDataLost = lostProc;
  TDataLostState lost{*this};
  TPercentReporter progress{*this, std::max<Integer>(GetProgressStep(), 1)};

  // Old field number → new position.
  std::map<Integer, Integer> target;
  for (size_t i = 0; i < identity.size(); ++i) target[identity[i].FieldNo] = Integer(i + 1);
  const Integer physicalCount = FTable->GetPhysicalRecordCount();
  const Integer oldFieldCount = FTable->GetFieldCount();
  // Room for the widest stored value in either layout.
  std::vector<Byte> value(size_t(FTable->GetRecordSize() + work->GetRecordSize()), 0);
  for (Integer n = 1; n <= physicalCount && lost.Continue; ++n) {
    std::vector<Byte> source = ReadRecordCopy(*this, n);
    if (::GetRecordStatus(source.data()) == RECORD_STATUS_DELETED) {
      progress.At(n, physicalCount);
      continue;
    }
    std::vector<Byte> record(size_t(work->GetRecordSize()), 0);
    work->InitRecordDefaults(record.data());
    for (Integer k = 1; k <= oldFieldCount && lost.Continue; ++k) {
      const TFieldDesc& from = *FTable->GetFieldDesc(k);
      const auto to = target.find(k);
      if (to == target.end()) {
        lost.Report(LostFieldDropped, from.FieldName);
        continue;
      }
      const TFieldDesc& into = *work->GetTable()->GetFieldDesc(to->second);
      if (IsFieldNull(from, source.data())) {
        SetFieldNull(into, record.data());
        continue;
      }
      if (from.DataType == FIELD_TYPE_BLOB) {
        if (into.DataType != FIELD_TYPE_BLOB) {
          lost.Report(LostConversion, from.FieldName);
          continue;
        }
        Integer size = 0;
        OpenBlob(k, source.data(), false, size, false, false, 0);
        std::vector<Byte> content(static_cast<size_t>(std::max<Integer>(size, 0)));
        Integer count = 0;
        if (size > 0) GetBlob(k, source.data(), false, count, size, content.data(), 0);
        FreeBlob(k, source.data(), false, false);
        Integer ignored = 0;
        work->OpenBlob(to->second, record.data(), false, ignored, false, false, BLOB_OPEN_READWRITE);
        if (size > 0) work->PutBlob(to->second, record.data(), false, size, content.data(), 0);
        continue;
      }
      std::fill(value.begin(), value.end(), Byte(0));
      std::memcpy(value.data(), FieldValue(from, source.data()), from.PhysicalSize);
      if (ConvertFieldValue(from.DataType, from.PhysicalSize, from.PhysicalDecimals, into.DataType,
                            into.PhysicalSize, into.PhysicalDecimals, value.data(), Integer(value.size()))) {
        record[into.Offset] = 1;
        std::memcpy(FieldValue(into, record.data()), value.data(), into.PhysicalSize);
      } else {
        lost.Report(LostConversion, from.FieldName);
      }
    }
    if (!lost.Continue) {
      work->FreeAllBlobs(true, false);
      break;
    }
    ::SetRecordID(record.data(), ::GetRecordID(source.data()));
    try {
      work->AppendRecord(record.data(), false, false, true, false, true);
      work->FreeAllBlobs(true, false);
    } catch (const EZDBEngineError& e) {
      work->FreeAllBlobs(true, false);
      const Word code = e.EngineErrorCode;
      if (code == ZDB_KEYVIOL)
        lost.Report(LostKeyViolation, e.ContextIndex);
      else if (code == ZDB_MINVALERR || code == ZDB_MAXVALERR || code == ZDB_REQDERR)
        lost.Report(LostConstraint, e.ContextField);
      else
        lost.Report(LostWriteFailure, String());
    } catch (const Exception&) {
      work->FreeAllBlobs(true, false);
      lost.Report(LostWriteFailure, String());
    }
    FreeAllBlobs(true, false);
    progress.At(n, physicalCount);
  }
  if (lost.Continue) progress.Finish();

  const Integer sourceNextID = FTable->GetNextRecordID();
  if (lost.Continue) {
    TDataTable& fresh = *work->GetTable();
    if (lastAutoInc > fresh.GetLastAutoIncValue()) fresh.SetLastAutoIncValue(lastAutoInc);
    fresh.SetNextRecordID(sourceNextID);
    fresh.FlushBuffers(false, true, true, true, false);
  }
  work->CloseCursor(true);
  CloseCursor(true);
  if (!lost.Continue) return;
  SwapTableFiles(engine, directory, sourceName, workName, !noBackup && !inMemory, inMemory);
  completed = true;
}

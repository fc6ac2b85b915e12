// Comparing table definitions, and the record and work-table steps that restructuring
// shares with index building and upgrade.
#include <algorithm>
#include <cstring>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/text/LocaleStringList.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/PinnedRecord.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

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

// --- removing records and work tables ---------------------------------------------------------------------




// The record's keys leave the indexes that are not being rebuilt (the rebuilt ones
// do not hold it yet, and a unique one holds the other record's equal key), and it goes
// exactly as a record delete goes: words, BLOB blocks and slot.
void TDataCursor::RemoveRecordOutsideRebuild(Integer physicalRecord, const std::vector<bool>& rebuilt,
                                             bool textRebuilt) {
  std::vector<Byte> record = ReadRecordCopy(*this, physicalRecord, true);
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
  for (const TFieldDesc& field : FLayout.Descs) {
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
  for (const TFieldDesc& field : FLayout.Descs)
    if (field.DataType == FIELD_TYPE_BLOB) SetFieldNull(field, buffer->GetDataPtr());
  FreeRecord(*buffer);
  ReleaseRecord(buffer);
}

void TDataCursor::CloseWorkTable(bool keep, const String& journal) {
  try {
    CloseCursor(true);
    if (!keep && !FileRegistry().FileExists(journal, FDatabase->IsMemory())) DeleteTable();
    FDatabase->ReleaseTempTable(FOptions.TableName);
  } catch (...) {
    ReportUnthrowable("Internal error closing a work table");
  }
}


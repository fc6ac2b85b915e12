#include "engine/core/storage/FileVerify.h"

#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/IndexFile.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr size_t MaxLogLine = 255;

// Collects the lines of one repair pass and whether anything was found.
class TRepairLog {
 public:
  TRepairLog(TBufferCursor* cursor, bool verifyOnly) : FCursor(cursor), FVerifyOnly(verifyOnly) {}

  bool VerifyOnly() const { return FVerifyOnly; }
  bool Clean() const { return FClean; }
  // The ending of a problem that the pass fixes (or that a later rebuild does).
  String Fixed() const { return FVerifyOnly ? String() : String(RepairFixedEnding); }
  String NotFixed() const { return FVerifyOnly ? String() : String(RepairNotFixedEnding); }
  void Line(String text) {
    FClean = false;
    if (text.size() > MaxLogLine) text.resize(MaxLogLine);
    if (FCursor != nullptr) FCursor->LogMessage(text);
  }

 private:
  TBufferCursor* FCursor;
  bool FVerifyOnly;
  bool FClean = true;
};

String PrefixName(const String& prefix, const String& name, size_t limit) {
  String result = prefix + name;
  if (result.size() > limit) result.resize(limit);
  return result;
}

// Key bytes a key field adds: its not-null byte and value, RecordID 5, RecordHash 17.
// 0 when the number names no usable field.
Integer KeyFieldSize(TDataFile* data, SmallInt number, bool allowBlob, bool textOnly) {
  if (number == KEYFIELD_RECORDID) return textOnly ? 0 : 5;
  if (number == KEYFIELD_RECORDHASH) return textOnly ? 0 : 17;
  if (number <= 0 || data == nullptr) return 0;
  const TFieldDesc* field = data->FindFieldDesc(number);
  if (field == nullptr) return 0;
  if (textOnly) {
    const bool text = field->DataType == FIELD_TYPE_STRING ||
                      (field->DataType == FIELD_TYPE_BLOB && field->SubType == FIELD_SUBTYPE_MEMO);
    return text ? 1 : 0;
  }
  if (field->DataType == FIELD_TYPE_BLOB && !allowBlob) return 0;
  return FieldKeySize(*field) + 1;
}

// The field numbers up to the first 0; false on a gap or a field that may not be there.
bool KeyFieldsValid(TDataFile* data, const TIndexDesc& d, bool textOnly, Integer& keySize) {
  keySize = 0;
  bool ended = false;
  for (Integer i = 0; i < MaxIndexKeyFields; ++i) {
    const SmallInt number = d.FieldNumbers[size_t(i)];
    if (number == 0) {
      ended = true;
      continue;
    }
    if (ended) return false;
    const Integer size = KeyFieldSize(data, number, false, textOnly);
    if (size == 0) return false;
    keySize += size;
  }
  return true;
}

}  // namespace

// --- index file ------------------------------------------------------------------------------

void VerifyIndexFileHeader(TIndexFile& file) {
  if (!file.IsValidPageNumber(file.GetFreePageHead())) file.RaiseError(ZDB_HEADERCORRUPT);
  const Integer count = file.GetIndexCount();
  if (count > MaxSecondaryIndexes) file.RaiseError(ZDB_HEADERCORRUPT);
  const Integer dataSize = file.GetBufferDataSize();
  for (Integer slot = 0; slot <= count; ++slot) {
    const TIndexDesc& d = file.GetIndexDescRef(slot);
    if (slot > 0) {
      const String name = NormalIndexName(d.IndexName);
      if (name.empty() || !IsValidNameStart(name[0]) || name.size() > size_t(MaxIndexNameLength))
        file.RaiseError(ZDB_HEADERCORRUPT);
      for (Integer other = 1; other <= count; ++other)
        if (other != slot && NormalIndexName(file.GetIndexDescRef(other).IndexName) == name)
          file.RaiseError(ZDB_HEADERCORRUPT);
    } else if (!d.IndexName.empty() || !d.Unique || d.FieldNumbers[0] == 0) {
      file.RaiseError(ZDB_HEADERCORRUPT);
    }
    if (d.FieldCount < 1 || d.FieldCount > MaxIndexKeyFields) file.RaiseError(ZDB_HEADERCORRUPT);
    Integer keySize = 0;
    if (!KeyFieldsValid(file.GetDataFile(), d, false, keySize)) file.RaiseError(ZDB_HEADERCORRUPT);
    if (keySize < 1 || keySize > MaxIndexKeyLength || keySize > dataSize / 3) file.RaiseError(ZDB_HEADERCORRUPT);
    // The stored length is what every key routine trusts; repair checks the same.
    if (d.KeyLength != keySize + (d.Unique ? 0 : 4)) file.RaiseError(ZDB_HEADERCORRUPT);
    if (!file.IsValidPageNumber(file.GetRoot(slot)) || !file.IsValidPageNumber(file.GetTextParamPage(slot)))
      file.RaiseError(ZDB_HEADERCORRUPT);
  }
  const TIndexDesc& text = file.GetIndexDescRef(TextIndexSlot);
  if (text.IndexName != TextIndexName || text.KeyLength != TextIndexKeyLength ||
      text.Compression != INDEX_COMPRESS_FULL || !text.NoKeyStatistics || text.FieldCount > MaxIndexKeyFields)
    file.RaiseError(ZDB_HEADERCORRUPT);
  Integer textSize = 0;
  if (!KeyFieldsValid(file.GetDataFile(), text, true, textSize)) file.RaiseError(ZDB_HEADERCORRUPT);
  if (!file.IsValidPageNumber(file.GetRoot(TextIndexSlot)) || !file.IsValidPageNumber(file.GetTextParamPage(TextIndexSlot)))
    file.RaiseError(ZDB_HEADERCORRUPT);
}

bool RepairIndexFileHeader(TIndexFile& file, TBufferCursor* cursor, bool verifyOnly) {
  TRepairLog log(cursor, verifyOnly);
  const bool fix = !verifyOnly;
  if (!file.IsValidPageNumber(file.GetFreePageHead())) log.Line("Invalid free index page pointer" + log.Fixed());

  const Integer count = std::min<Integer>(file.GetIndexCount(), MaxSecondaryIndexes);
  const Integer dataSize = file.GetBufferDataSize();

  // Key fields of one slot (steps shared by the text index); returns the number found.
  auto checkFields = [&](TIndexDesc& d, const String& name, bool existenceOnly, Integer& keySize) {
    keySize = 0;
    Integer found = 0;
    Integer i = 0;
    while (i < MaxIndexKeyFields) {
      const SmallInt number = d.FieldNumbers[size_t(i)];
      const SmallInt next = i + 1 < MaxIndexKeyFields ? d.FieldNumbers[size_t(i + 1)] : SmallInt(0);
      if (number == 0 && next == 0) break;
      Integer size = 0;
      if (number != 0) size = KeyFieldSize(file.GetDataFile(), number, existenceOnly, false);
      if (size > 0) {
        keySize += size;
        ++found;
        ++i;
        continue;
      }
      log.Line("Invalid field number " + IntToStr(number) + " in index " + name +
               (fix ? ", error fixed and field removed from index" : ""));
      if (!fix) {
        ++i;
        continue;
      }
      for (Integer j = i; j + 1 < MaxIndexKeyFields; ++j) {
        d.FieldNumbers[size_t(j)] = d.FieldNumbers[size_t(j + 1)];
        d.FieldDescending[size_t(j)] = d.FieldDescending[size_t(j + 1)];
      }
      d.FieldNumbers[MaxIndexKeyFields - 1] = 0;
      d.FieldDescending[MaxIndexKeyFields - 1] = false;
    }
    return found;
  };
  auto checkCountAndPages = [&](Integer slot, TIndexDesc& d, const String& name, Integer found) {
    if (d.FieldCount != found) {
      log.Line("Invalid key field count of " + IntToStr(d.FieldCount) + " for index " + name + log.Fixed());
      if (fix) d.FieldCount = Byte(found);
    }
    if (!file.IsValidPageNumber(file.GetRoot(slot)))
      log.Line("Invalid root page pointer for index " + name + log.Fixed());
    if (!file.IsValidPageNumber(file.GetTextParamPage(slot)))
      log.Line("Invalid data root page pointer for index " + name + log.Fixed());
  };

  for (Integer slot = 0; slot <= count; ++slot) {
    TIndexDesc& d = file.GetIndexDescRef(slot);
    d.Removed = false;
    const String name = d.IndexName;  // as stored, for every line of this slot
    if (slot > 0) {
      String current = d.IndexName;
      String normal = NormalIndexName(current);
      if (normal.empty() || !IsValidNameStart(normal[0])) {
        log.Line("Invalid index name for index " + name + log.Fixed());
        if (fix) current = PrefixName("_", current, MaxIndexNameLength);
      }
      if (NormalIndexName(current).size() > size_t(MaxIndexNameLength)) {
        log.Line("Invalid index name (too long) for index " + name + log.Fixed());
        if (fix) current.resize(MaxIndexNameLength);
      }
      normal = NormalIndexName(current);
      for (Integer other = 1; other <= count; ++other) {
        if (other == slot || NormalIndexName(file.GetIndexDescRef(other).IndexName) != normal) continue;
        log.Line("Duplicate index name for index " + name + log.Fixed());
        if (fix) current = PrefixName("_", current, MaxIndexNameLength);
        break;
      }
      if (fix) d.IndexName = current;
    } else if (!d.IndexName.empty() || !d.Unique || d.FieldNumbers[0] == 0) {
      log.Line("Invalid primary index definition" + log.Fixed());
      if (fix) {
        if (d.FieldNumbers[0] == 0) {
          d = DefaultPrimaryIndexDesc();
        } else {
          d.IndexName.clear();
          d.Unique = true;
        }
      }
    }

    Integer keySize = 0;
    const Integer found = checkFields(d, name, false, keySize);
    if (keySize == 0 || keySize > MaxIndexKeyLength || keySize > dataSize / 3) {
      log.Line("Invalid key size of " + IntToStr(keySize) + " for index " + name +
               (fix ? ", error fixed and index removed" : ""));
      if (fix) d.Removed = true;
    } else {
      const Integer expected = keySize + (d.Unique ? 0 : 4);
      if (d.KeyLength != expected) {
        log.Line("Invalid key size of " + IntToStr(d.KeyLength) + " for index " + name + log.Fixed());
        if (fix) d.KeyLength = Word(expected);
      }
    }
    checkCountAndPages(slot, d, name, found);
  }

  TIndexDesc& text = file.GetIndexDescRef(TextIndexSlot);
  const String textName = text.IndexName;
  if (text.IndexName != TextIndexName || text.KeyLength != TextIndexKeyLength ||
      text.Compression != INDEX_COMPRESS_FULL || !text.NoKeyStatistics) {
    log.Line("Invalid index definition for index " + textName + log.Fixed());
    if (fix) {
      text.IndexName = TextIndexName;
      text.KeyLength = TextIndexKeyLength;
      text.Compression = INDEX_COMPRESS_FULL;
      text.NoKeyStatistics = true;
    }
  }
  Integer textSize = 0;
  const Integer textFound = checkFields(text, textName, true, textSize);
  checkCountAndPages(TextIndexSlot, text, textName, textFound);

  if (fix) {
    for (Integer slot = count; slot >= 0; --slot) {
      if (!file.GetIndexDescRef(slot).Removed) continue;
      if (slot > 0) {
        file.DeleteIndex(slot, true);
      } else {
        file.GetIndexDescRef(0) = DefaultPrimaryIndexDesc();
        file.SetRoot(0, 0);
      }
    }
    file.GetHeader()[IDXH_VERSION] = IndexFileVersion;
    file.SetHeaderModified(true);
    file.SetDescriptorsModified(true);
  }
  return log.Clean();
}

// --- data file -------------------------------------------------------------------------------

namespace {

bool IsSizedType(Byte type) {
  return type == FIELD_TYPE_STRING || type == FIELD_TYPE_BYTES || type == FIELD_TYPE_VARBYTES;
}

Integer MaxDeclaredSize(const TFieldDesc& f) {
  return f.DataType == FIELD_TYPE_STRING && f.SubType == FIELD_SUBTYPE_WIDE_STRING ? 256 : 512;
}

String NormalFieldName(const String& name) { return AnsiUpperCase(Trim(name)); }

Integer RoundUp8(Integer n) { return (n + 7) / 8 * 8; }

// Whole buffers between the first buffer offset and the end of the file.
Integer BuffersOnDisk(TBufferedFile& file, Int64 size, Integer bufferSize) {
  const Int64 first = file.GetFirstBufferOffset();
  if (bufferSize <= 0 || size <= first) return 0;
  const Int64 n = (size - first) / bufferSize;
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : Integer(n);
}

// Cuts the file after its last whole buffer.
void CutToWholeBuffers(TBufferedFile& file, Integer buffers, Integer bufferSize) {
  const Int64 end = file.GetFirstBufferOffset() + Int64{buffers} * bufferSize;
  file.WriteAt(end, nullptr, 0);
  if (file.GetForceBufferFlush()) file.Flush();
}


}  // namespace

void VerifyDataFileHeader(TDataFile& file) {
  TDataHeader header = file.Header();
  const Cardinal locale = header.GetLocaleId();
  if (locale != 0 && !file.GetRegistry().GetEngine().IsValidLocale(locale))
    file.RaiseError(ZDB_CANNOTLOADLDDRV);
  const Integer count = file.GetFieldCount();
  Integer offset = 25;
  for (Integer position = 1; position <= count; ++position) {
    const TFieldDesc* slot = file.GetFieldDesc(position);
    if (slot == nullptr) file.RaiseError(ZDB_HEADERCORRUPT);
    TFieldDesc f = *slot;
    SetFieldPhysicalSize(f);
    CopyFieldDecimals(f);
    if (f.FieldName.empty() || !IsValidNameStart(f.FieldName[0]) || f.FieldName.size() > size_t(MaxIndexNameLength))
      file.RaiseError(ZDB_HEADERCORRUPT);
    const String name = NormalFieldName(f.FieldName);
    for (Integer other = 1; other <= count; ++other) {
      const TFieldDesc* o = other == position ? nullptr : file.GetFieldDesc(other);
      if (o != nullptr && (o->FieldNo == f.FieldNo || NormalFieldName(o->FieldName) == name))
        file.RaiseError(ZDB_HEADERCORRUPT);
    }
    if (f.DataType == 0) file.RaiseError(ZDB_HEADERCORRUPT);
    if (IsSizedType(f.DataType) ? f.Size > MaxDeclaredSize(f) : f.Size != 0) file.RaiseError(ZDB_HEADERCORRUPT);
    if (!IsValidDefaultValue(f.DefaultValue, f.DataType) || !IsValidDefaultValue(f.MinValue, f.DataType) ||
        !IsValidDefaultValue(f.MaxValue, f.DataType))
      file.RaiseError(ZDB_HEADERCORRUPT);
    if (f.Decimals != 0 && f.DataType != FIELD_TYPE_BCD) file.RaiseError(ZDB_HEADERCORRUPT);
    if (f.Offset != offset) file.RaiseError(ZDB_HEADERCORRUPT);
    offset += f.PhysicalSize + 1;
    if (f.FieldNo != position) file.RaiseError(ZDB_HEADERCORRUPT);
  }
  const Integer recordLength = header.GetRecordLength();
  if (recordLength != RoundUp8(offset)) file.RaiseError(ZDB_HEADERCORRUPT);
  const Int64 size = file.GetSize();
  const Int64 first = file.GetFirstBufferOffset();
  if (size > first && (size - first) % recordLength != 0) file.RaiseError(ZDB_HEADERCORRUPT);
  const Integer records = BuffersOnDisk(file, size, recordLength);
  if (header.GetNextRecord() != records + 1) file.RaiseError(ZDB_HEADERCORRUPT);
  const Integer freeHead = header.GetFreeHead();
  if (freeHead < 0 || freeHead > records) file.RaiseError(ZDB_HEADERCORRUPT);
}

bool RepairDataFileHeader(TDataFile& file, TBufferCursor* cursor, bool verifyOnly) {
  TRepairLog log(cursor, verifyOnly);
  const bool fix = !verifyOnly;
  TDataHeader header = file.Header();
  const String inHeader = " in table header";
  const String fieldFixed = inHeader + log.Fixed();
  const Integer count = file.GetFieldCount();
  Integer offset = 25;
  Integer blobFields = 0;
  for (Integer position = 1; position <= count; ++position) {
    TFieldDesc* slot = file.GetFieldDesc(position);
    if (slot == nullptr) break;
    // Checks run on a working copy; fixes land in the slot.
    TFieldDesc f = *slot;
    SetFieldPhysicalSize(f);
    CopyFieldDecimals(f);
    const String name = slot->FieldName;
    if (f.FieldName.empty()) {
      log.Line("Invalid field name (blank) for field # " + IntToStr(f.FieldNo) + fieldFixed);
      f.FieldName = "Repaired_Fld" + IntToStr(f.FieldNo);
    }
    if (!IsValidNameStart(f.FieldName[0])) {
      log.Line("Invalid field name (first character) for field " + name + fieldFixed);
      f.FieldName = PrefixName("_", f.FieldName, MaxIndexNameLength);
    }
    if (f.FieldName.size() > size_t(MaxIndexNameLength)) {
      log.Line("Invalid field name (too long) for field " + name + fieldFixed);
      f.FieldName.resize(MaxIndexNameLength);
    }
    const String normal = NormalFieldName(f.FieldName);
    for (Integer other = 1; other <= count; ++other) {
      const TFieldDesc* o = other == position ? nullptr : file.GetFieldDesc(other);
      if (o == nullptr || NormalFieldName(o->FieldName) != normal) continue;
      log.Line("Invalid field name (duplicate) for field " + name + fieldFixed);
      f.FieldName = PrefixName(IntToStr(f.FieldNo), f.FieldName, MaxIndexNameLength);
      // a name may not start with a digit: one that did would fail every later open
      if (!IsValidNameStart(f.FieldName[0])) f.FieldName = PrefixName("_", f.FieldName, MaxIndexNameLength);
      break;
    }
    if (f.DataType == 0)
      log.Line("Invalid field data type (Unknown) for field " + name + inHeader + log.NotFixed());
    if (IsSizedType(f.DataType)) {
      const Integer max = MaxDeclaredSize(f);
      if (f.Size > max) {
        log.Line("Invalid field length for field " + name + inHeader + " (" + IntToStr(f.Size) + ")" + log.Fixed());
        f.Size = Word(max);
        SetFieldPhysicalSize(f);
      }
      if (f.Size == 0)
        log.Line("Invalid field length for field " + name + inHeader + " (0)" + log.NotFixed());
    } else if (f.Size != 0) {
      log.Line("Invalid field length for field " + name + fieldFixed);
      f.Size = 0;
      SetFieldPhysicalSize(f);
    }
    if (!IsValidDefaultValue(f.DefaultValue, f.DataType)) {
      log.Line("Invalid default value for field " + name + fieldFixed);
      f.DefaultValue.clear();
    }
    if (!IsValidDefaultValue(f.MinValue, f.DataType)) {
      log.Line("Invalid minimum value for field " + name + fieldFixed);
      f.MinValue.clear();
    }
    if (!IsValidDefaultValue(f.MaxValue, f.DataType)) {
      log.Line("Invalid maximum value for field " + name + fieldFixed);
      f.MaxValue.clear();
    }
    if (f.Decimals != 0 && f.DataType != FIELD_TYPE_BCD) {
      log.Line("Invalid field decimals for field " + name + fieldFixed);
      f.Decimals = 0;
      CopyFieldDecimals(f);
    }
    if (f.Offset != offset) {
      log.Line("Invalid field offset for field " + name + fieldFixed);
      f.Offset = Word(offset);
    }
    offset += f.PhysicalSize + 1;
    if (f.FieldNo != position) {
      log.Line("Invalid field number for field " + name + fieldFixed);
      f.FieldNo = SmallInt(position);
    }
    if (f.DataType == FIELD_TYPE_BLOB) ++blobFields;
    if (fix) *slot = f;
  }

  const Integer computedLength = RoundUp8(offset);
  if (header.GetRecordLength() != computedLength) {
    log.Line("Invalid physical record length in table header" + log.Fixed());
    if (fix) header.SetRecordLength(Word(computedLength > 0xFFFF ? 0xFFFF : computedLength));
  }
  const Integer recordLength = header.GetRecordLength();
  const Int64 first = file.GetFirstBufferOffset();
  Int64 size = file.GetSize();
  Integer records = BuffersOnDisk(file, size, recordLength);
  if (recordLength > 0 && size > first && (size - first) % recordLength != 0) {
    log.Line("Physical records not aligned on even record size boundaries" + log.Fixed());
    if (fix) CutToWholeBuffers(file, records, recordLength);
  }
  if (header.GetNextRecord() != records + 1) {
    log.Line("Physical record count not correct" + log.Fixed());
    if (fix) header.SetNextRecord(records + 1);
  }
  const Integer freeHead = header.GetFreeHead();
  if (freeHead < 0 || freeHead > records) {
    log.Line("Invalid next free record pointer" + log.Fixed());
    if (fix) header.SetFreeHead(0);
  }
  if (header.GetBlobFieldCount() != blobFields) {
    log.Line("Invalid BLOB field count in table header" + log.Fixed());
    if (fix) header.SetBlobFieldCount(Word(blobFields));
  }
  if (fix) {
    header.SetVersion(TableFormatVersion);
    header.SetFreeHead(0);  // the table repair rebuilds the chain
    file.SetHeaderModified(true);
    file.SetDescriptorsModified(true);
  }
  return log.Clean();
}

// --- BLOB file -------------------------------------------------------------------------------

namespace {

constexpr Integer BlobFreeHeadOffset = 25;
constexpr Integer BlobNextBlockOffset = 29;

bool IsValidBlockNumber(TBufferedFile& file, Integer n) {
  if (n == 0) return true;
  const Integer blocks = file.GetPhysicalCount();
  return blocks > 0 && n >= 1 && n <= blocks;
}

}  // namespace

void VerifyBlobFileHeader(TBufferedFile& file) {
  if (!IsValidBlockNumber(file, LoadI32(file.GetHeader() + BlobFreeHeadOffset))) file.RaiseError(ZDB_HEADERCORRUPT);
}

bool RepairBlobFileHeader(TBufferedFile& file, TBufferCursor* cursor, bool verifyOnly) {
  TRepairLog log(cursor, verifyOnly);
  const bool fix = !verifyOnly;
  Byte* header = file.GetHeader();
  const Integer blockSize = file.GetDiskBufferSize();
  const Int64 first = file.GetFirstBufferOffset();
  const Int64 size = file.GetSize();
  const Integer blocks = BuffersOnDisk(file, size, blockSize);
  if (blockSize > 0 && size > first && (size - first) % blockSize != 0) {
    log.Line("BLOB blocks not aligned on even block size boundaries" + log.Fixed());
    if (fix) CutToWholeBuffers(file, blocks, blockSize);
  }
  if (LoadI32(header + BlobNextBlockOffset) != blocks + 1) {
    log.Line("Physical BLOB block count not correct" + log.Fixed());
    if (fix) StoreI32(header + BlobNextBlockOffset, blocks + 1);
  }
  if (!IsValidBlockNumber(file, LoadI32(header + BlobFreeHeadOffset))) {
    log.Line("Invalid free BLOB block pointer in header" + log.Fixed());
    if (fix) StoreI32(header + BlobFreeHeadOffset, 0);
  }
  if (fix) {
    header[TableHeaderVersionOffset] = TableFormatVersion;
    file.SetHeaderModified(true);
  }
  return log.Clean();
}

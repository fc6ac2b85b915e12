/*
 * Checks the headers of a table's data, index and BLOB files against what their fields, key
 * definitions and file sizes imply, and can correct them. The Verify functions raise at the first
 * mismatch; the Repair functions carry on, report through a TRepairLog and apply corrections when
 * verifyOnly is false. Both sides recompute sizes, offsets and counts and compare the stored ones
 * with them, so a rule changed on one side needs the same change on the other. Index checks look
 * their key fields up in the data file, so its field descriptions must be loaded by then.
 */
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
  // The cursor is not owned and may be null; problems then go unlogged but still count against
  // Clean.
  TRepairLog(TBufferCursor* cursor, bool verifyOnly) : FCursor(cursor), FVerifyOnly(verifyOnly) {}

  bool VerifyOnly() const { return FVerifyOnly; }
  // Turns false with the first Line call and stays so, even when the problem was fixed.
  bool Clean() const { return FClean; }
  // The ending of a problem that the pass fixes (or that a later rebuild does).
  String Fixed() const { return FVerifyOnly ? String() : String(RepairFixedEnding); }
  String NotFixed() const { return FVerifyOnly ? String() : String(RepairNotFixedEnding); }
  void Line(String text) {
    FClean = false;
    // Names quoted in a line come from a header that may be damaged, so their length cannot be
    // relied on; the line is cut at its end.
    if (text.size() > MaxLogLine) text.resize(MaxLogLine);
    if (FCursor != nullptr) FCursor->LogMessage(text);
  }

 private:
  TBufferCursor* FCursor;
  bool FVerifyOnly;
  bool FClean = true;
};

String PrefixName(const String& prefix, const String& name, size_t limit) {
  // The cut falls on the end of the name, so the prefix survives: with limit 5, "_" and "abcde"
  // give "_abcd".
  String result = prefix + name;
  if (result.size() > limit) result.resize(limit);
  return result;
}

// Key bytes a key field adds: its not-null byte and value, RecordID 5, RecordHash 17.
// 0 when the number names no usable field.
Integer KeyFieldSize(TDataFile* data, SmallInt number, bool allowBlob, bool textOnly) {
  // These two numbers stand for no column of the table, so they are answered before the lookup. A
  // text index cannot use them.
  if (number == KEYFIELD_RECORDID) return textOnly ? 0 : 5;
  if (number == KEYFIELD_RECORDHASH) return textOnly ? 0 : 17;
  if (number <= 0 || data == nullptr) return 0;
  const TFieldDesc* field = data->FindFieldDesc(number);
  if (field == nullptr) return 0;
  if (textOnly) {
    // The 1 just marks the field as usable, since the text index has a fixed key length that is
    // not summed from its fields.
    const bool text = field->DataType == FIELD_TYPE_STRING ||
                      (field->DataType == FIELD_TYPE_BLOB && field->SubType == FIELD_SUBTYPE_MEMO);
    return text ? 1 : 0;
  }
  // FieldKeySize would give a BLOB field 8 bytes, so without this test it would pass as an
  // ordinary key field.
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
    // A number after a 0 is a gap: {3, 1, 0} passes and {3, 0, 1} does not. With no numbers at all
    // the result is true and keySize 0, which the caller has to judge.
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
  // The count is bounded before it serves as the limit for reading descriptor slots.
  if (count > MaxSecondaryIndexes) file.RaiseError(ZDB_HEADERCORRUPT);
  const Integer dataSize = file.GetBufferDataSize();
  // Slot 0 is the primary index and the secondary ones follow from 1, hence the inclusive end. The
  // text index has a slot of its own, checked after the loop.
  for (Integer slot = 0; slot <= count; ++slot) {
    const TIndexDesc& d = file.GetIndexDescRef(slot);
    if (slot > 0) {
      const String name = NormalIndexName(d.IndexName);
      if (name.empty() || !IsValidNameStart(name[0]) || name.size() > size_t(MaxIndexNameLength))
        file.RaiseError(ZDB_HEADERCORRUPT);
      // Starts at 1 because the primary index must have no name to compare.
      for (Integer other = 1; other <= count; ++other)
        if (other != slot && NormalIndexName(file.GetIndexDescRef(other).IndexName) == name)
          file.RaiseError(ZDB_HEADERCORRUPT);
    } else if (!d.IndexName.empty() || !d.Unique || d.FieldNumbers[0] == 0) {
      file.RaiseError(ZDB_HEADERCORRUPT);
    }
    if (d.FieldCount < 1 || d.FieldCount > MaxIndexKeyFields) file.RaiseError(ZDB_HEADERCORRUPT);
    Integer keySize = 0;
    if (!KeyFieldsValid(file.GetDataFile(), d, false, keySize)) file.RaiseError(ZDB_HEADERCORRUPT);
    // The bare key may take at most a third of a page's data area: with 3000 bytes there, a key of
    // 1001 is refused. The 4 extra bytes of a non-unique key are not part of this test.
    if (keySize < 1 || keySize > MaxIndexKeyLength || keySize > dataSize / 3) file.RaiseError(ZDB_HEADERCORRUPT);
    // The stored length is what every key routine trusts; repair checks the same.
    if (d.KeyLength != keySize + (d.Unique ? 0 : 4)) file.RaiseError(ZDB_HEADERCORRUPT);
    if (!file.IsValidPageNumber(file.GetRoot(slot)) || !file.IsValidPageNumber(file.GetTextParamPage(slot)))
      file.RaiseError(ZDB_HEADERCORRUPT);
  }
  // The text index has a fixed definition, so its name, key length, compression and statistics
  // flag are compared with constants.
  const TIndexDesc& text = file.GetIndexDescRef(TextIndexSlot);
  if (text.IndexName != TextIndexName || text.KeyLength != TextIndexKeyLength ||
      text.Compression != INDEX_COMPRESS_FULL || !text.NoKeyStatistics || text.FieldCount > MaxIndexKeyFields)
    file.RaiseError(ZDB_HEADERCORRUPT);
  // Filled by the call but not tested: the key length is fixed, and a text index without fields is
  // allowed.
  Integer textSize = 0;
  if (!KeyFieldsValid(file.GetDataFile(), text, true, textSize)) file.RaiseError(ZDB_HEADERCORRUPT);
  if (!file.IsValidPageNumber(file.GetRoot(TextIndexSlot)) || !file.IsValidPageNumber(file.GetTextParamPage(TextIndexSlot)))
    file.RaiseError(ZDB_HEADERCORRUPT);
}

namespace {

// One pass over an index file's header: every slot, the text index, then the slots it removed.
class TIndexHeaderRepair {
 public:
  // The index count is clamped, so a damaged one cannot lead the pass beyond the secondary slots.
  // FCount then stays the same for the whole run.
  TIndexHeaderRepair(TIndexFile& file, TBufferCursor* cursor, bool verifyOnly)
      : FFile(file),
        FLog(cursor, verifyOnly),
        FFix(!verifyOnly),
        FCount(std::min<Integer>(file.GetIndexCount(), MaxSecondaryIndexes)),
        FDataSize(file.GetBufferDataSize()) {}

  bool Run() {
    if (!FFile.IsValidPageNumber(FFile.GetFreePageHead())) FLog.Line("Invalid free index page pointer" + FLog.Fixed());
    for (Integer slot = 0; slot <= FCount; ++slot) RepairSlot(slot);
    RepairTextIndex();
    // Deleting waits until all slots are checked, so the slot numbers hold still while RepairSlot
    // walks them and compares names.
    if (FFix) DropRemovedSlots();
    return FLog.Clean();
  }

 private:
  void RepairSlot(Integer slot) {
    TIndexDesc& d = FFile.GetIndexDescRef(slot);
    // Clears a mark left by an earlier pass, which would make DropRemovedSlots delete an index
    // that is in order now.
    d.Removed = false;
    const String name = d.IndexName;  // as stored, for every line of this slot
    // The definition is settled first, because Unique decides the expected key length and a
    // default primary index brings its own fields. CheckKeyFields then yields the size and field
    // count that the last two steps compare.
    if (slot > 0)
      RepairName(slot, d, name);
    else if (!d.IndexName.empty() || !d.Unique || d.FieldNumbers[0] == 0)
      RepairPrimaryDefinition(d);
    Integer keySize = 0;
    const Integer found = CheckKeyFields(d, name, false, keySize);
    RepairKeySize(d, name, keySize);
    CheckCountAndPages(slot, d, name, found);
  }

  void RepairName(Integer slot, TIndexDesc& d, const String& name) {
    // Each step works on the result of the one before, and the slot is written once at the end.
    // When only verifying, current stays as stored.
    String current = d.IndexName;
    String normal = NormalIndexName(current);
    if (normal.empty() || !IsValidNameStart(normal[0])) {
      FLog.Line("Invalid index name for index " + name + FLog.Fixed());
      // "1abc" becomes "_1abc" and an empty name becomes "_". If two indexes have no name, the
      // second then meets the first one's "_" below and ends as "__".
      if (FFix) current = PrefixName("_", current, MaxIndexNameLength);
    }
    if (NormalIndexName(current).size() > size_t(MaxIndexNameLength)) {
      FLog.Line("Invalid index name (too long) for index " + name + FLog.Fixed());
      if (FFix) current.resize(MaxIndexNameLength);
    }
    normal = NormalIndexName(current);
    for (Integer other = 1; other <= FCount; ++other) {
      // Slots before this one already carry their repaired names. If slots 1 and 2 are both "A",
      // slot 1 becomes "_A" and slot 2 keeps its name; when only verifying, both are reported.
      if (other == slot || NormalIndexName(FFile.GetIndexDescRef(other).IndexName) != normal) continue;
      FLog.Line("Duplicate index name for index " + name + FLog.Fixed());
      if (FFix) current = PrefixName("_", current, MaxIndexNameLength);
      break;
    }
    if (FFix) d.IndexName = current;
  }

  void RepairPrimaryDefinition(TIndexDesc& d) {
    FLog.Line("Invalid primary index definition" + FLog.Fixed());
    if (!FFix) return;
    // Without a first field there is no key to keep, so the whole default definition is taken.
    // Otherwise the fields stay and just the name and the unique flag are set right; RepairKeySize
    // then adjusts the key length to the flag.
    if (d.FieldNumbers[0] == 0) {
      d = DefaultPrimaryIndexDesc();
    } else {
      d.IndexName.clear();
      d.Unique = true;
    }
  }

  // Key fields of one slot (the text index's too); returns the number found.
  Integer CheckKeyFields(TIndexDesc& d, const String& name, bool existenceOnly, Integer& keySize) {
    keySize = 0;
    Integer found = 0;
    Integer i = 0;
    while (i < MaxIndexKeyFields) {
      const SmallInt number = d.FieldNumbers[size_t(i)];
      const SmallInt next = i + 1 < MaxIndexKeyFields ? d.FieldNumbers[size_t(i + 1)] : SmallInt(0);
      // A 0 followed by a number is not the end but a bad entry to take out: {3, 0, 1} is logged
      // once and becomes {3, 1}.
      if (number == 0 && next == 0) break;
      Integer size = 0;
      // For the text index existenceOnly is true, which lets BLOB fields through.
      if (number != 0) size = KeyFieldSize(FFile.GetDataFile(), number, existenceOnly, false);
      if (size > 0) {
        keySize += size;
        ++found;
        ++i;
        continue;
      }
      FLog.Line("Invalid field number " + IntToStr(number) + " in index " + name +
                (FFix ? ", error fixed and field removed from index" : ""));
      // When only verifying, the bad entry is stepped over without being counted, so the size and
      // count match those of the fields a fix would keep, and lines about them may follow.
      if (!FFix) {
        ++i;
        continue;
      }
      // The index i stays, because the next entry has just moved into this place. The loop still
      // ends, as each removal brings in a 0 from the back.
      RemoveKeyField(d, i);
    }
    return found;
  }

  static void RemoveKeyField(TIndexDesc& d, Integer i) {
    // A number and its descending flag move together, or the later fields would sort in the wrong
    // direction. Removing entry 1 of {3, 9, 4} leaves {3, 4, 0}.
    for (Integer j = i; j + 1 < MaxIndexKeyFields; ++j) {
      d.FieldNumbers[size_t(j)] = d.FieldNumbers[size_t(j + 1)];
      d.FieldDescending[size_t(j)] = d.FieldDescending[size_t(j + 1)];
    }
    d.FieldNumbers[MaxIndexKeyFields - 1] = 0;
    d.FieldDescending[MaxIndexKeyFields - 1] = false;
  }

  void RepairKeySize(TIndexDesc& d, const String& name, Integer keySize) {
    // A size of 0 means no usable field was left. Such a key, like one that is too long, has no
    // correct length to store, so the index is marked here and goes in DropRemovedSlots.
    if (keySize == 0 || keySize > MaxIndexKeyLength || keySize > FDataSize / 3) {
      FLog.Line("Invalid key size of " + IntToStr(keySize) + " for index " + name +
                (FFix ? ", error fixed and index removed" : ""));
      if (FFix) d.Removed = true;
      return;
    }
    // Unique may have been set just before by RepairPrimaryDefinition, in which case the 4 extra
    // bytes drop out of the expected length.
    const Integer expected = keySize + (d.Unique ? 0 : 4);
    if (d.KeyLength != expected) {
      FLog.Line("Invalid key size of " + IntToStr(d.KeyLength) + " for index " + name + FLog.Fixed());
      if (FFix) d.KeyLength = Word(expected);
    }
  }

  void CheckCountAndPages(Integer slot, TIndexDesc& d, const String& name, Integer found) {
    if (d.FieldCount != found) {
      FLog.Line("Invalid key field count of " + IntToStr(d.FieldCount) + " for index " + name + FLog.Fixed());
      if (FFix) d.FieldCount = Byte(found);
    }
    // The page pointers are reported here and not changed; this is where the Fixed ending counts
    // on the later rebuild.
    if (!FFile.IsValidPageNumber(FFile.GetRoot(slot)))
      FLog.Line("Invalid root page pointer for index " + name + FLog.Fixed());
    if (!FFile.IsValidPageNumber(FFile.GetTextParamPage(slot)))
      FLog.Line("Invalid data root page pointer for index " + name + FLog.Fixed());
  }

  void RepairTextIndex() {
    TIndexDesc& text = FFile.GetIndexDescRef(TextIndexSlot);
    const String textName = text.IndexName;
    // One wrong value resets all four, with a single line in the log.
    if (text.IndexName != TextIndexName || text.KeyLength != TextIndexKeyLength ||
        text.Compression != INDEX_COMPRESS_FULL || !text.NoKeyStatistics) {
      FLog.Line("Invalid index definition for index " + textName + FLog.Fixed());
      if (FFix) {
        text.IndexName = TextIndexName;
        text.KeyLength = TextIndexKeyLength;
        text.Compression = INDEX_COMPRESS_FULL;
        text.NoKeyStatistics = true;
      }
    }
    // The size goes unused because the key length is fixed. RepairKeySize is not called either, so
    // the text index is not marked as removed.
    Integer textSize = 0;
    const Integer textFound = CheckKeyFields(text, textName, true, textSize);
    CheckCountAndPages(TextIndexSlot, text, textName, textFound);
  }

  // A removed primary index falls back to the default one; the header is written as repaired.
  void DropRemovedSlots() {
    // Runs from the last slot down, so the numbers of the slots still to visit hold even if a
    // deletion moves the ones above.
    for (Integer slot = FCount; slot >= 0; --slot) {
      if (!FFile.GetIndexDescRef(slot).Removed) continue;
      if (slot > 0) {
        FFile.DeleteIndex(slot, true);
      } else {
        FFile.GetIndexDescRef(0) = DefaultPrimaryIndexDesc();
        // The old root leads to keys built from the removed definition, so it cannot stay with the
        // default one.
        FFile.SetRoot(0, 0);
      }
    }
    // Done on each fixing run, even when nothing was found. The repairs wrote through references
    // to the descriptors, so the modified flags are set here for all of them.
    FFile.GetHeader()[IDXH_VERSION] = IndexFileVersion;
    FFile.SetHeaderModified(true);
    FFile.SetDescriptorsModified(true);
  }

  TIndexFile& FFile;
  TRepairLog FLog;
  const bool FFix;
  const Integer FCount;
  const Integer FDataSize;
};

}  // namespace

// True means that nothing was found; a run that fixed every problem still returns false.
bool RepairIndexFileHeader(TIndexFile& file, TBufferCursor* cursor, bool verifyOnly) {
  return TIndexHeaderRepair(file, cursor, verifyOnly).Run();
}

// --- data file -------------------------------------------------------------------------------

namespace {

bool IsSizedType(Byte type) {
  // The types whose width is declared with the field. For all others the checks expect a Size of
  // 0.
  return type == FIELD_TYPE_STRING || type == FIELD_TYPE_BYTES || type == FIELD_TYPE_VARBYTES;
}

Integer MaxDeclaredSize(const TFieldDesc& f) {
  // Both limits lead to the same stored width for strings: 2 * 256 + 1 and 512 + 1 are 513.
  return f.DataType == FIELD_TYPE_STRING && f.SubType == FIELD_SUBTYPE_WIDE_STRING ? 256 : 512;
}

// Names that differ in letter case or outer blanks count as the same field.
String NormalFieldName(const String& name) { return AnsiUpperCase(Trim(name)); }

// 42 becomes 48, while 48 stays 48.
Integer RoundUp8(Integer n) { return (n + 7) / 8 * 8; }

// Whole buffers between the first buffer offset and the end of the file.
Integer BuffersOnDisk(TBufferedFile& file, Int64 size, Integer bufferSize) {
  const Int64 first = file.GetFirstBufferOffset();
  // A damaged length of 0 must not reach the division, and a file no longer than its header holds
  // no buffers.
  if (bufferSize <= 0 || size <= first) return 0;
  const Int64 n = (size - first) / bufferSize;
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : Integer(n);
}

// Cuts the file after its last whole buffer.
void CutToWholeBuffers(TBufferedFile& file, Integer buffers, Integer bufferSize) {
  // Widened before multiplying, as the product can exceed 32 bits in a large file. The write of no
  // bytes at this position makes the cut.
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
  // Fields start at byte 25, and each takes its stored size plus one byte. An integer and a string
  // of 10 lie at 25 and 30 and end at 42, so the record length must be 48.
  Integer offset = 25;
  for (Integer position = 1; position <= count; ++position) {
    const TFieldDesc* slot = file.GetFieldDesc(position);
    if (slot == nullptr) file.RaiseError(ZDB_HEADERCORRUPT);
    // The stored size is recomputed on a copy, so the offsets are summed from type and declared
    // size and the open file's descriptor stays untouched.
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
  // From here on recordLength is at least 32, as offset starts at 25, so the remainder below
  // cannot divide by 0.
  if (recordLength != RoundUp8(offset)) file.RaiseError(ZDB_HEADERCORRUPT);
  const Int64 size = file.GetSize();
  const Int64 first = file.GetFirstBufferOffset();
  if (size > first && (size - first) % recordLength != 0) file.RaiseError(ZDB_HEADERCORRUPT);
  const Integer records = BuffersOnDisk(file, size, recordLength);
  // Records are numbered from 1, so a file with 7 records has 8 as its next one and a file without
  // records has 1.
  if (header.GetNextRecord() != records + 1) file.RaiseError(ZDB_HEADERCORRUPT);
  const Integer freeHead = header.GetFreeHead();
  if (freeHead < 0 || freeHead > records) file.RaiseError(ZDB_HEADERCORRUPT);
}

namespace {

// One pass over a data file's header: each field's description (checked on a working copy,
// fixes land in the slot), then the record length and what the file's size says.
class TDataHeaderRepair {
 public:
  TDataHeaderRepair(TDataFile& file, TBufferCursor* cursor, bool verifyOnly)
      : FFile(file),
        FLog(cursor, verifyOnly),
        FFix(!verifyOnly),
        FHeader(file.Header()),
        FFieldFixed(kInHeader + FLog.Fixed()),
        FCount(file.GetFieldCount()) {}

  bool Run() {
    // The fields come first: RepairField adds up FOffset and FBlobFields, from which
    // RepairRecordCount judges the record length and the BLOB count.
    for (Integer position = 1; position <= FCount; ++position) {
      TFieldDesc* slot = FFile.GetFieldDesc(position);
      if (slot == nullptr) break;
      RepairField(position, *slot);
    }
    RepairRecordCount();
    if (FFix) {
      FHeader.SetVersion(TableFormatVersion);
      FHeader.SetFreeHead(0);  // the table repair rebuilds the chain
      FFile.SetHeaderModified(true);
      FFile.SetDescriptorsModified(true);
    }
    return FLog.Clean();
  }

 private:
  static constexpr const char* kInHeader = " in table header";

  void RepairField(Integer position, TFieldDesc& slot) {
    // The copy is corrected even when only verifying, so one oversized field does not make the
    // offsets of all later fields look wrong.
    TFieldDesc f = slot;
    // An unknown type says nothing of the field's size: the stored one stands, so the record
    // length and the records after it are not recomputed from a guess (and cut).
    if (f.DataType != 0) SetFieldPhysicalSize(f);
    CopyFieldDecimals(f);
    const String name = slot.FieldName;
    RepairFieldName(position, f, name);
    RepairFieldType(f, name);
    RepairFieldValues(f, name);
    if (f.Offset != FOffset) {
      FLog.Line("Invalid field offset for field " + name + FFieldFixed);
      f.Offset = Word(FOffset);
    }
    // Uses PhysicalSize as RepairFieldType left it: a string cut from 600 to 512 adds 514 bytes.
    FOffset += f.PhysicalSize + 1;
    if (f.FieldNo != position) {
      FLog.Line("Invalid field number for field " + name + FFieldFixed);
      f.FieldNo = SmallInt(position);
    }
    if (f.DataType == FIELD_TYPE_BLOB) ++FBlobFields;
    if (FFix) slot = f;
  }

  void RepairFieldName(Integer position, TFieldDesc& f, const String& name) {
    // Has to come first, since the next test reads the first character. The stored FieldNo goes
    // into the name; RepairField corrects that number later.
    if (f.FieldName.empty()) {
      FLog.Line("Invalid field name (blank) for field # " + IntToStr(f.FieldNo) + FFieldFixed);
      f.FieldName = "Repaired_Fld" + IntToStr(f.FieldNo);
    }
    if (!IsValidNameStart(f.FieldName[0])) {
      FLog.Line("Invalid field name (first character) for field " + name + FFieldFixed);
      f.FieldName = PrefixName("_", f.FieldName, MaxIndexNameLength);
    }
    if (f.FieldName.size() > size_t(MaxIndexNameLength)) {
      FLog.Line("Invalid field name (too long) for field " + name + FFieldFixed);
      f.FieldName.resize(MaxIndexNameLength);
    }
    const String normal = NormalFieldName(f.FieldName);
    for (Integer other = 1; other <= FCount; ++other) {
      const TFieldDesc* o = other == position ? nullptr : FFile.GetFieldDesc(other);
      // As with index names, the earlier of two equal fields is renamed when fixing: fields 2 and
      // 5 both called "Name" become "_2Name" and "Name".
      if (o == nullptr || NormalFieldName(o->FieldName) != normal) continue;
      FLog.Line("Invalid field name (duplicate) for field " + name + FFieldFixed);
      f.FieldName = PrefixName(IntToStr(f.FieldNo), f.FieldName, MaxIndexNameLength);
      // a name may not start with a digit: one that did would fail every later open
      if (!IsValidNameStart(f.FieldName[0])) f.FieldName = PrefixName("_", f.FieldName, MaxIndexNameLength);
      break;
    }
  }

  void RepairFieldType(TFieldDesc& f, const String& name) {
    if (f.DataType == 0)
      FLog.Line("Invalid field data type (Unknown) for field " + name + kInHeader + FLog.NotFixed());
    if (IsSizedType(f.DataType)) {
      const Integer max = MaxDeclaredSize(f);
      if (f.Size > max) {
        FLog.Line("Invalid field length for field " + name + kInHeader + " (" + IntToStr(f.Size) + ")" + FLog.Fixed());
        f.Size = Word(max);
        // The record offsets are summed from PhysicalSize, so it must follow the corrected Size.
        SetFieldPhysicalSize(f);
      }
      // The header does not tell which length was meant, so this is reported and left.
      if (f.Size == 0)
        FLog.Line("Invalid field length for field " + name + kInHeader + " (0)" + FLog.NotFixed());
    } else if (f.DataType != 0 && f.Size != 0) {
      FLog.Line("Invalid field length for field " + name + FFieldFixed);
      f.Size = 0;
      SetFieldPhysicalSize(f);
    }
  }

  void RepairFieldValues(TFieldDesc& f, const String& name) {
    if (!IsValidDefaultValue(f.DefaultValue, f.DataType)) {
      FLog.Line("Invalid default value for field " + name + FFieldFixed);
      // An empty text is valid for every type, so clearing it gives up the value but lets the
      // header pass.
      f.DefaultValue.clear();
    }
    if (!IsValidDefaultValue(f.MinValue, f.DataType)) {
      FLog.Line("Invalid minimum value for field " + name + FFieldFixed);
      f.MinValue.clear();
    }
    if (!IsValidDefaultValue(f.MaxValue, f.DataType)) {
      FLog.Line("Invalid maximum value for field " + name + FFieldFixed);
      f.MaxValue.clear();
    }
    if (f.Decimals != 0 && f.DataType != FIELD_TYPE_BCD) {
      FLog.Line("Invalid field decimals for field " + name + FFieldFixed);
      f.Decimals = 0;
      // PhysicalDecimals is a copy of Decimals and has to change with it.
      CopyFieldDecimals(f);
    }
  }

  // The record length the fields add up to, then the records the file's size holds.
  void RepairRecordCount() {
    const Integer computedLength = RoundUp8(FOffset);
    if (FHeader.GetRecordLength() != computedLength) {
      FLog.Line("Invalid physical record length in table header" + FLog.Fixed());
      // The header field is a 16-bit word; a longer sum is stored as 65535, not wrapped to a small
      // number.
      if (FFix) FHeader.SetRecordLength(Word(computedLength > 0xFFFF ? 0xFFFF : computedLength));
    }
    // Read back on purpose: after a fix this is the new length, while a verify-only pass measures
    // the file by the stored one, which may be 0.
    const Integer recordLength = FHeader.GetRecordLength();
    const Int64 first = FFile.GetFirstBufferOffset();
    Int64 size = FFile.GetSize();
    Integer records = BuffersOnDisk(FFile, size, recordLength);
    if (recordLength > 0 && size > first && (size - first) % recordLength != 0) {
      FLog.Line("Physical records not aligned on even record size boundaries" + FLog.Fixed());
      // With records from byte 512, a length of 48 and 1000 bytes in the file, 10 records fit and
      // the file is cut at 992. The count taken before the cut still holds.
      if (FFix) CutToWholeBuffers(FFile, records, recordLength);
    }
    if (FHeader.GetNextRecord() != records + 1) {
      FLog.Line("Physical record count not correct" + FLog.Fixed());
      if (FFix) FHeader.SetNextRecord(records + 1);
    }
    const Integer freeHead = FHeader.GetFreeHead();
    if (freeHead < 0 || freeHead > records) {
      FLog.Line("Invalid next free record pointer" + FLog.Fixed());
      if (FFix) FHeader.SetFreeHead(0);
    }
    if (FHeader.GetBlobFieldCount() != FBlobFields) {
      FLog.Line("Invalid BLOB field count in table header" + FLog.Fixed());
      if (FFix) FHeader.SetBlobFieldCount(Word(FBlobFields));
    }
  }

  TDataFile& FFile;
  // Must stay declared before FFieldFixed, whose initializer calls it; members are initialized in
  // the order of declaration.
  TRepairLog FLog;
  const bool FFix;
  TDataHeader FHeader;
  const String FFieldFixed;
  const Integer FCount;
  // The same start as in VerifyDataFileHeader; the two must agree, or a repaired file would fail
  // verification.
  Integer FOffset = 25;
  Integer FBlobFields = 0;
};

}  // namespace

bool RepairDataFileHeader(TDataFile& file, TBufferCursor* cursor, bool verifyOnly) {
  return TDataHeaderRepair(file, cursor, verifyOnly).Run();
}

// --- BLOB file -------------------------------------------------------------------------------

namespace {

constexpr Integer BlobFreeHeadOffset = 25;
constexpr Integer BlobNextBlockOffset = 29;

bool IsValidBlockNumber(TBufferedFile& file, Integer n) {
  // 0 stands for no block, so it is valid even in a file without blocks.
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
  // A cut removes just the partial block at the end, so this count is right before and after it.
  const Integer blocks = BuffersOnDisk(file, size, blockSize);
  if (blockSize > 0 && size > first && (size - first) % blockSize != 0) {
    log.Line("BLOB blocks not aligned on even block size boundaries" + log.Fixed());
    if (fix) CutToWholeBuffers(file, blocks, blockSize);
  }
  if (LoadI32(header + BlobNextBlockOffset) != blocks + 1) {
    log.Line("Physical BLOB block count not correct" + log.Fixed());
    // Blocks count from 1 like records: a file with 4 blocks has 5 as its next one.
    if (fix) StoreI32(header + BlobNextBlockOffset, blocks + 1);
  }
  if (!IsValidBlockNumber(file, LoadI32(header + BlobFreeHeadOffset))) {
    log.Line("Invalid free BLOB block pointer in header" + log.Fixed());
    // 0 ends the free chain at its head, so no block is taken from a damaged pointer.
    if (fix) StoreI32(header + BlobFreeHeadOffset, 0);
  }
  if (fix) {
    header[TableHeaderVersionOffset] = TableFormatVersion;
    // The corrections went straight into the header bytes, so the change has to be flagged here.
    file.SetHeaderModified(true);
  }
  return log.Clean();
}

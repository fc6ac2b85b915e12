// A table as a whole through a cursor: creating it from field and index
// descriptors with every limit checked before a file is touched, deleting,
// renaming and emptying it.
#include <algorithm>
#include <exception>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr Integer MaxPasswordLength = 128;
constexpr Integer MinIndexPageSize = 1024;
constexpr Integer MaxIndexPageSize = 16384;
constexpr Integer MinBlobBlockSize = 64;
constexpr Integer MaxNewBlobBlockSize = 65536;
constexpr Integer MaxStringSize = 512;
constexpr Integer MaxWideStringSize = 256;
constexpr Integer RecordIDKeyPart = 5;     // RecordID and its not-null byte
constexpr Integer RecordHashKeyPart = 17;  // RecordHash and its not-null byte
constexpr Integer RecordIDSuffix = 4;
constexpr const char* PrimaryIndexName = "Primary";

// Returns the first field with this number, or null. The pointer goes into the caller's vector and
// holds only while that vector is not resized.
const TFieldDesc* FieldByNumber(const std::vector<TFieldDesc>& fields, SmallInt number) {
  for (const TFieldDesc& f : fields)
    if (f.FieldNo == number) return &f;
  return nullptr;
}

// These are the types whose size comes from the definition. For the others
// ValidateFieldDescriptors sets Size to 0.
bool IsVariableSizeType(Byte type) {
  return type == FIELD_TYPE_STRING || type == FIELD_TYPE_BYTES || type == FIELD_TYPE_VARBYTES;
}

// The key bytes an index's fields take, without the RecordID suffix; unknown fields
// count nothing (the validation refuses them first).
Integer KeyFieldsSize(const TIndexDesc& desc, const std::vector<TFieldDesc>& fields) {
  // Each field adds its key size and one not-null byte. A key on RecordID and RecordHash gives 5 +
  // 17 = 22; a field with a 10-byte key adds 11. The sum stops at the first field number 0.
  Integer sum = 0;
  for (Integer pos = 0; pos < MaxIndexKeyFields && desc.FieldNumbers[size_t(pos)] != 0; ++pos) {
    const SmallInt number = desc.FieldNumbers[size_t(pos)];
    if (number == KEYFIELD_RECORDID)
      sum += RecordIDKeyPart;
    else if (number == KEYFIELD_RECORDHASH)
      sum += RecordHashKeyPart;
    else if (const TFieldDesc* f = FieldByNumber(fields, number))
      sum += FieldKeySize(*f) + 1;
  }
  return sum;
}

}  // namespace

// Raises an engine error naming the table and database along with the field or index concerned.
// Callers go on as if it did not return, for instance using a field pointer right after the null
// check.
void TDataCursor::FailText(Word code, const String& field, const String& index) const {
  TEngineErrorContext context;
  context.Table = GetDisplayName();
  context.Database = FDatabase->GetDisplayName();
  context.Field = field;
  context.Index = index;
  GetSession()->GetEngine()->RaiseError(code, context);
}

// --- creation -----------------------------------------------------------------------------------------

void TDataCursor::CreateTable(const TTableCreateParams& attributes, const TStrings* stopWords,
                              const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                              bool replaceExisting) {
  // The checks adjust sizes, names, offsets and key lengths, so they work on a copy. The backend
  // must get this copy, not the caller's attributes.
  TTableCreateParams params = ReadyToCreate(attributes);
  FBackend->CreateTable(params, stopWords, spaceChars, includeChars, replaceExisting);
}

// Common first step of CreateTable and CreateOpen. It refuses an open cursor, commits a pending
// transaction, checks exclusive and write access, and returns a validated copy of the definition.
TTableCreateParams TDataCursor::ReadyToCreate(const TTableCreateParams& attributes) {
  CheckClosed();
  CommitPendingTransaction();
  CheckExclusive();
  CheckWritable();
  TTableCreateParams params = attributes;
  // Rounding comes before the limits are checked, so a BLOB block size of 60 becomes 64 and just
  // passes the minimum.
  params.IndexPageSize = RoundUpToMultiple(params.IndexPageSize, 8);
  params.BlobBlockSize = RoundUpToMultiple(params.BlobBlockSize, 8);
  ValidateTableDefinition(params.LocaleId, params.Encrypted, params.Password, params.Fields, params.Indexes,
                          params.SecondaryCount, params.IndexPageSize, params.BlobBlockSize);
  return params;
}

void TDataCursor::CreateOpen(const TTableCreateParams& attributes) {
  // Closing a new table flushes it and reopening reads back what was just written: a statement's
  // short-lived result paid for both on every execution.
  if (!FOptions.Temporary || !FBackend->ReadsTableFiles()) {
    // Tables that are not temporary, or whose backend does not read table files, are created and
    // then opened in two separate steps.
    CreateTable(attributes, nullptr, {}, {}, false);
    OpenCursor();
    return;
  }
  TTableCreateParams params = ReadyToCreate(attributes);
  // This path does not go through the backend's CreateTable with its replaceExisting argument, so
  // it refuses a name already in use itself.
  if (FDatabase->TableExists(FOptions.TableName, false, true)) Fail(ZDB_TABLEEXISTS);
  ReleaseFieldSlots();
  FView.IndexNo = NoIndexSelected;
  // If this throws, neither FTable nor the flags below have been set and the cursor stays closed.
  // The guard is therefore needed only from here on.
  FTable = FDatabase->CreateTable(FOptions.TableName, FDisplayName, FOptions.Exclusive, true, params, true);
  FOpenState.TableCounted = true;
  FOpenState.Active = true;
  // If Open fails, the cursor is closed again, so that a half-opened table does not remain.
  // Dismiss cancels this once everything has worked.
  TScopeExit failed([this] { CloseCursor(true); });
  // No parameter pages: reading them gives the engine's defaults.
  FTextParams.SetLoaded(false);
  FTextParams.SetChanged(false);
  FBackend->Open(false);
  failed.Dismiss();
}

// Checks the whole definition and fills in derived values in fields and indexes. Fields must come
// before indexes, because key lengths are worked out from the field sizes set there.
void TDataCursor::ValidateTableDefinition(Cardinal localeId, bool encrypted, const String& password,
                                          std::vector<TFieldDesc>& fields, std::vector<TIndexDesc>& indexes,
                                          Integer secondaryCount, Integer indexPageSize, Integer blobBlockSize) {
  if (encrypted) {
    // Only the check uses the trimmed text, so a password of nothing but spaces is refused. The
    // password itself is not changed.
    const String trimmed = Trim(password);
    if (trimmed.empty() || Integer(trimmed.size()) > MaxPasswordLength) Fail(ZDB_INVALIDPASSWORD);
  }
  if (localeId != 0 && !IsValidLocaleId(localeId)) Fail(ZDB_CANNOTLOADLDDRV);
  if (fields.empty() || Integer(fields.size()) > MaxTableFieldCount) Fail(ZDB_FLDLIMIT);
  if (indexPageSize < MinIndexPageSize || indexPageSize > MaxIndexPageSize) Fail(ZDB_INDEXLIMIT);
  // ValidateIndexDescriptors uses this count as its last slot number, so it has to be in range
  // before that call.
  if (secondaryCount < 0 || secondaryCount > MaxSecondaryIndexes) Fail(ZDB_INDEXLIMIT);
  if (blobBlockSize < MinBlobBlockSize || blobBlockSize > MaxNewBlobBlockSize) Fail(ZDB_BLOBLIMIT);
  ValidateFieldDescriptors(fields, true, false);
  // The data file would refuse these only after an existing table was replaced.
  if (CountBlobFields(fields.data(), Integer(fields.size())) > MaxTableBlobFields) Fail(ZDB_BLOBLIMIT);
  if (ComputeRecordLength(fields.data(), Integer(fields.size())) >= RecordLengthLimit) Fail(ZDB_RECTOOBIG);
  ValidateIndexDescriptors(indexPageSize, indexes, secondaryCount, fields);
}

// Normalizes and checks every field in place. With assignOffsets, fields must be numbered 1, 2, 3
// by position and get their places in the record. Without it, numbers and offsets stay as given.
void TDataCursor::ValidateFieldDescriptors(std::vector<TFieldDesc>& fields, bool assignOffsets,
                                           bool computedAllowed) {
  // Stored fields follow the record's system part, each with one extra byte. Physical sizes of 4
  // and 20 put the first field at RecordSystemSize, the second 5 bytes later and the next another
  // 21 bytes on.
  Integer offset = RecordSystemSize;
  for (size_t i = 0; i < fields.size(); ++i) {
    TFieldDesc& f = fields[i];
    // Trimming and cutting come before the comparison with earlier names, so two long names that
    // differ only beyond the length limit count as duplicates.
    f.FieldName = Trim(f.FieldName).substr(0, MaxCursorFieldNameLength);
    const String& name = f.FieldName;
    if (name.empty() || SameText(name, RecordIDFieldName) || SameText(name, RecordHashFieldName) ||
        !IsIdentStartChar(name[0]))
      FailText(ZDB_INVALIDFIELDNAME, name, String());
    for (size_t j = 0; j < i; ++j)
      if (AnsiSameText(fields[j].FieldName, name)) FailText(ZDB_INVALIDFIELDNAME, name, String());

    if (f.DataType == 0) FailText(ZDB_INVALIDFLDTYPE, name, String());
    // The numbers of RecordID and RecordHash are exempt from the duplicate check below; other
    // field numbers may occur only once.
    const bool systemNumber = f.FieldNo == KEYFIELD_RECORDID || f.FieldNo == KEYFIELD_RECORDHASH;
    for (size_t j = 0; j < i && !systemNumber; ++j)
      if (fields[j].FieldNo == f.FieldNo) FailText(ZDB_INVALIDFLDTYPE, name, String());
    // A table file numbers its fields by position; any other number could not be read back.
    if (assignOffsets && f.FieldNo != SmallInt(i + 1)) FailText(ZDB_INVALIDFLDTYPE, name, String());

    if (IsVariableSizeType(f.DataType)) {
      const Integer limit =
          f.DataType == FIELD_TYPE_STRING && f.SubType == FIELD_SUBTYPE_WIDE_STRING ? MaxWideStringSize : MaxStringSize;
      if (f.Size < 1 || f.Size > limit) FailText(ZDB_INVALIDFLDTYPE, name, String());
    } else {
      f.Size = 0;
    }
    if (!IsValidDefaultValue(f.MinValue, f.DataType) || !IsValidDefaultValue(f.MaxValue, f.DataType) ||
        !IsValidDefaultValue(f.DefaultValue, f.DataType))
      FailText(ZDB_INVALIDVCHKSTRUCT, name, String());
    // Level 0 fits every type; levels 1 to 9 are accepted for BLOB fields only.
    const bool levelValid =
        f.CompressionLevel == 0 || (f.DataType == FIELD_TYPE_BLOB && f.CompressionLevel <= 9);
    if (!levelValid || (f.Computed && !computedAllowed)) FailText(ZDB_INVALIDFLDTYPE, name, String());

    if (f.DataType != FIELD_TYPE_BCD) f.Decimals = 0;
    // The physical size must be set before the checks and the offset sum below use it, and Size
    // must have its final value by then.
    SetFieldPhysicalSize(f);
    CopyFieldDecimals(f);
    // An unknown type has no stored size.
    if (f.PhysicalSize == 0) FailText(ZDB_INVALIDFLDTYPE, name, String());
    // A computed field takes no room in the record, so it gets no offset and does not move the
    // fields after it.
    if (f.Computed) continue;
    // Offset is a 16-bit value. Capping it keeps an oversized definition from wrapping round to a
    // small offset; the record length is checked after this method returns.
    if (assignOffsets) f.Offset = Word(std::min<Integer>(offset, 0xFFFF));
    offset += f.PhysicalSize + 1;
  }
}

// Checks each index and fills in key length and field count. Slot 0 is the primary index, slots 1
// to secondaryCount are the secondary ones, and TextIndexSlot holds the text index.
void TDataCursor::ValidateIndexDescriptors(Integer indexPageSize, std::vector<TIndexDesc>& indexes,
                                           Integer secondaryCount, const std::vector<TFieldDesc>& fields) {
  // Gives every slot an element, so slots the caller left out, the text index among them, can be
  // accessed as empty descriptors.
  indexes.resize(size_t(IndexSlotCount));
  // Three keys of the largest size must fit in a page less 13 bytes. A 1024-byte page gives 1011 /
  // 3 = 337, unless MaxIndexKeyLength is smaller.
  const Integer limit = std::min<Integer>(MaxIndexKeyLength, (indexPageSize - 13) / 3);

  // Walks the key fields up to the first 0; every later position must be 0 too, or a
  // listed field would silently drop out of the key.
  auto walk = [&](const TIndexDesc& desc, const String& indexName, bool textIndex, Integer& count) {
    Integer sum = 0;
    count = 0;
    for (; count < MaxIndexKeyFields; ++count) {
      const SmallInt number = desc.FieldNumbers[size_t(count)];
      if (number == 0) {
        for (Integer rest = count + 1; rest < MaxIndexKeyFields; ++rest)
          if (desc.FieldNumbers[size_t(rest)] != 0)
            FailText(ZDB_INVALIDIDXDESC, IntToStr(desc.FieldNumbers[size_t(rest)]), indexName);
        break;
      }
      // For the two system key numbers this normally finds nothing, so null is an error only after
      // those numbers have been ruled out.
      const TFieldDesc* f = FieldByNumber(fields, number);
      if (textIndex) {
        if (f == nullptr) FailText(ZDB_INVALIDIDXDESC, IntToStr(number), indexName);
        const bool text = f->DataType == FIELD_TYPE_STRING ||
                          (f->DataType == FIELD_TYPE_BLOB && f->SubType == FIELD_SUBTYPE_MEMO);
        if (!text) FailText(ZDB_SEARCHCOLREQD, f->FieldName, indexName);
        // Text index fields are checked for type but add nothing to the sum, since the key length
        // of that index is a constant.
        continue;
      }
      if (number == KEYFIELD_RECORDID) {
        sum += RecordIDKeyPart;
      } else if (number == KEYFIELD_RECORDHASH) {
        sum += RecordHashKeyPart;
      } else if (f != nullptr) {
        if (f->DataType == FIELD_TYPE_BLOB) FailText(ZDB_SEARCHCOLREQD, f->FieldName, indexName);
        sum += FieldKeySize(*f) + 1;
      } else {
        FailText(ZDB_INVALIDIDXDESC, IntToStr(number), indexName);
      }
    }
    return sum;
  };

  for (Integer slot = 0; slot <= secondaryCount; ++slot) {
    TIndexDesc& desc = indexes[size_t(slot)];
    String indexName;
    if (slot == 0) {
      desc.IndexName.clear();
      // The primary index is always unique, whatever the caller set, so its key never gets the
      // RecordID suffix.
      desc.Unique = true;
      if (desc.FieldNumbers[0] == 0) {
        // Without key fields the primary index takes the default descriptor. That one comes
        // complete, so the length calculation below is skipped.
        desc = DefaultPrimaryIndexDesc();
        continue;
      }
      indexName = PrimaryIndexName;
    } else {
      // The name is trimmed and cut before it is compared with the earlier slots, which already
      // have their final names.
      desc.IndexName = Trim(desc.IndexName).substr(0, MaxIndexNameLength);
      indexName = desc.IndexName;
      if (indexName.empty() || !IsIdentStartChar(indexName[0])) FailText(ZDB_INVALIDINDEXNAME, String(), indexName);
      for (Integer other = 1; other < slot; ++other)
        if (AnsiSameText(indexes[size_t(other)].IndexName, indexName))
          FailText(ZDB_INDEXEXISTS, String(), indexName);
    }
    Integer count = 0;
    const Integer sum = walk(desc, indexName, false, count);
    // A sum of 0 means an index without fields, which only the primary and the text index may be.
    if (sum == 0 || sum > limit) FailText(ZDB_INVALIDKEY, String(), indexName);
    // Keys of a non-unique index get 4 bytes of RecordID at the end. One field with a 10-byte key
    // gives 11 when unique and 15 when not.
    desc.KeyLength = Word(sum + (desc.Unique ? 0 : RecordIDSuffix));
    desc.FieldCount = Byte(count);
  }

  TIndexDesc& text = indexes[size_t(TextIndexSlot)];
  Integer count = 0;
  // Called for its checks and the field count; the returned sum is always 0 here. A text index
  // without fields passes with count 0.
  walk(text, TextIndexName, true, count);
  text.IndexName = TextIndexName;
  text.KeyLength = TextIndexKeyLength;
  text.Compression = INDEX_COMPRESS_FULL;
  text.NoKeyStatistics = true;
  text.Unique = false;
  text.FieldCount = Byte(count);
}

// Picks a page size from the longest key, RecordID suffix included. Up to 256 bytes gives 4096,
// 257 to 512 gives 8192 and anything longer 16384. The descriptors need not be validated yet:
// unknown fields add nothing, and slots beyond the vector are not read.
Integer TDataCursor::SuggestIndexPageSize(const std::vector<TFieldDesc>& fields,
                                          const std::vector<TIndexDesc>& indexes, Integer secondaryCount) const {
  Integer largest = 0;
  for (Integer slot = 0; slot <= secondaryCount && slot < Integer(indexes.size()); ++slot) {
    const TIndexDesc& desc = indexes[size_t(slot)];
    Integer size = 0;
    // A missing primary key counts with the length of the default one, which validation will put
    // in its place.
    if (slot == 0 && desc.FieldNumbers[0] == 0)
      size = DefaultPrimaryKeyLength;
    else
      size = KeyFieldsSize(desc, fields) + (slot != 0 && !desc.Unique ? RecordIDSuffix : 0);
    largest = std::max(largest, size);
  }
  if (indexes.empty()) largest = DefaultPrimaryKeyLength;
  if (largest <= 256) return 4096;
  if (largest > 512) return 16384;
  return 8192;
}

// --- removal ------------------------------------------------------------------------------------------

void TDataCursor::DeleteTable() {
  CommitPendingTransaction();
  CheckClosed();
  TTableHeaderImage header{};
  String password;
  // The header is read before anything is removed, so an exception from this read leaves the
  // table's files in place.
  GetDataHeader(header, password);
  FDatabase->DeleteTable(FOptions.TableName, FOptions.Temporary);
  FBackend->TableDeleted();
}

void TDataCursor::RenameTable(const String& newName) {
  CommitPendingTransaction();
  CheckClosed();
  TTableHeaderImage header{};
  String password;
  GetDataHeader(header, password);
  // The files would take the new names one by one; a table already there stops that first.
  const String target = TableNameFromFileName(newName, GetSession()->GetEngine()->GetOptions().TableDataExtension);
  // A name that differs only in case is let through, as from "orders" to "Orders". Otherwise the
  // table would be found under its own name and block the change.
  if (!AnsiSameText(target, FOptions.TableName) && FDatabase->TableExists(target, false, FOptions.Temporary)) {
    TEngineErrorContext context;
    context.Table = target;
    context.Database = FDatabase->GetDisplayName();
    GetSession()->GetEngine()->RaiseError(ZDB_TABLEEXISTS, context);
  }
  FDatabase->RenameTable(FOptions.TableName, newName, FOptions.Temporary);
  FBackend->TableRenamed(newName);
}

// --- emptying -----------------------------------------------------------------------------------------

void TDataCursor::EmptyTable() {
  // Pending changes are committed before the checks, so they stay committed even when a check then
  // refuses to empty the table.
  CommitPendingTransaction();
  CheckOpen();
  CheckExclusive();
  CheckWritable();
  FBackend->EmptyTable();
}

void TDataCursor::EmptyIndexes() {
  CheckOpen();
  FTable->EmptyIndexes();
}

// Renames the table's files within their own directory under the same table name, with the last
// argument of RenameFiles true; MoveTableTo passes false. The cursor must be closed.
void TDataCursor::BackupTable() {
  CheckClosed();
  FBackend->RequireFiles(REQUEST_RENAMETABLE);
  FDatabase->CheckWritable(FOptions.TableName);
  TDataTable* open = FDatabase->FindTable(FOptions.TableName, FOptions.Temporary);
  // The database may still have the table open although this cursor is closed. It is closed here
  // before its files are renamed.
  if (open) FDatabase->CloseTable(FOptions.TableName, FOptions.Temporary);
  // This table object is never opened. It only carries the name and the temporary option that
  // RenameFiles works with.
  TDataTable scratch(FDatabase);
  scratch.TableName = FOptions.TableName;
  scratch.SetOpenOptions({.Temporary = FOptions.Temporary});
  scratch.RenameFiles(FDatabase->GetDirectory(), FOptions.TableName, true);
}

// Moves the files into the other database's directory under the given name. It does not look for a
// table already there, so the caller has to deal with that.
void TDataCursor::MoveTableTo(TDataDirectory* database, const String& name) {
  CheckClosed();
  FBackend->RequireFiles(REQUEST_RENAMETABLE);
  FDatabase->CheckWritable(FOptions.TableName);
  // Both databases are checked before the source table is closed, so a refusal leaves it as it
  // was.
  database->CheckWritable(name);
  if (FDatabase->FindTable(FOptions.TableName, FOptions.Temporary))
    FDatabase->CloseTable(FOptions.TableName, FOptions.Temporary);
  TDataTable scratch(FDatabase);
  scratch.TableName = FOptions.TableName;
  scratch.SetOpenOptions({.Temporary = FOptions.Temporary});
  scratch.RenameFiles(database->GetDirectory(), name, false);
}

// Bookmarks, field access by number, and the descriptor and size accessors.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

// --- bookmarks ---------------------------------------------------------------------------------------------

void TDataCursor::GetBookmark(Byte* buffer) const {
  // The buffer must have room for GetKeySize() bytes. It is zeroed first, so a cursor on no record
  // gives an all-zero bookmark and the bytes behind a physical number are defined. In physical
  // order only the first four bytes carry the position.
  const Integer size = GetKeySize();
  std::memset(buffer, 0, size_t(size));
  if (IsPhysicalOrder()) {
    StoreI32(buffer, HasCurrentRecord() ? FView.PhysicalRecNo : 0);
    return;
  }
  // A stored key shorter than the key size leaves the bookmark zero instead of being read past its
  // end.
  if (HasCurrentRecord() && Integer(FView.CurrentKey.size()) >= size)
    std::memcpy(buffer, FView.CurrentKey.data(), size_t(size));
}

void TDataCursor::ClearBookmark(Byte* buffer) const { std::memset(buffer, 0, size_t(GetKeySize())); }

// Both bookmarks must come from the order the cursor has now: the same bytes are read as a record
// number in physical order and as a key otherwise.
int TDataCursor::CompareBookmarks(const Byte* a, const Byte* b) const {
  if (IsPhysicalOrder()) {
    const Integer x = LoadI32(a);
    const Integer y = LoadI32(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return CompareKeys(a, b, GetKeySize());
}

// Moves to the nearest record not deleted, trying the given number and those above it before those
// below. With 8 records of which 5 and 6 are deleted, asking for 5 lands on 7; if 5 to 8 are all
// deleted, 4 is tried next. When none is left the result is false and the position is not touched.
bool TDataCursor::FindPhysical(Integer number) {
  const Integer count = FTable->GetPhysicalRecordCount();
  auto live = [&](Integer n) {
    TBuffer* buffer = nullptr;
    // A read that returns false gave no usable buffer and is simply repeated.
    while (!ReadRecord(n, BufferDirectionNone, false, buffer, false)) {
    }
    // The status is taken before the release, after which the buffer is no longer this method's to
    // read.
    const bool result = ::GetRecordStatus(buffer->GetDataPtr()) != RECORD_STATUS_DELETED;
    ReleaseRecord(buffer);
    return result;
  };
  for (Integer n = number; n <= count; ++n)
    if (live(n)) {
      SetCurrentRecord(n);
      return true;
    }
  for (Integer n = number - 1; n >= 1; --n)
    if (live(n)) {
      SetCurrentRecord(n);
      return true;
    }
  return false;
}

bool TDataCursor::SetToBookmark(const Byte* bookmark, bool restore, bool readLockHeld) {
  return FBackend->SetToBookmark(bookmark, restore, readLockHeld);
}

// Brings the cursor to the client's bookmark and end flags. InStep makes this happen once: later
// calls return at once until something clears the flag, as ClearCachedState does.
void TDataCursor::RestorePosition(const Byte* bookmark, bool bof, bool eof) {
  if (FView.InStep) return;
  FView.AtBOF = bof;
  FView.AtEOF = eof;
  FView.InStep = true;
  // On the stack: every request of a served cursor comes here.
  std::array<Byte, KeyBufferSize> current{};
  GetBookmark(current.data());
  // Already on the client's record: the flags set above stand and no search is needed.
  if (CompareBookmarks(current.data(), bookmark) == 0) return;
  SetToBookmark(bookmark, true, false);
  // Nothing follows the client's vanished record: after the end, the prior step is the last record.
  const bool past = FView.AtEOF && !FView.AtBOF;
  // Restore mode keeps the client's ends: at BOF the next read still yields this record.
  FView.AtBOF = bof;
  // If the search ran off the end, the end flag stays set even though the client sent none, unless
  // the client was at the beginning. An empty view, with both flags set, does not count as past
  // the end.
  FView.AtEOF = eof || (past && !bof);
  if (FView.AtBOF || FView.AtEOF) return;
  // The client's record is gone: the one found in its place is the next step that way.
  GetBookmark(current.data());
  // In physical order, a bookmark of 5 that lands on 7 gives Landed 1, and one that lands on 4
  // gives -1. Equal bookmarks give 0, a plain position.
  const int side = CompareBookmarks(current.data(), bookmark);
  FView.Landed = side > 0 ? 1 : (side < 0 ? -1 : 0);
}

// --- descriptors ------------------------------------------------------------------------------------------

void TDataCursor::FailField(const String& fieldText) const {
  // Callers rely on this not returning: LookupField would hand out null, and the lookups by number
  // and name have no return behind it.
  TEngineErrorContext context;
  context.Field = fieldText;
  context.Table = GetDisplayName();
  context.Database = FDatabase->GetDisplayName();
  GetSession()->GetEngine()->RaiseError(ZDB_OUTOFRANGE, context);
}

// The two system fields are answered from shared constant descriptors, so the result must not be
// written through for them. Other results point into the layout or the table and last only as long
// as those descriptors stay in place.
TFieldDesc* TDataCursor::LookupField(Integer n, bool tableDesc) {
  if (n == KEYFIELD_RECORDID) return const_cast<TFieldDesc*>(&RecordIDFieldDesc());
  if (n == KEYFIELD_RECORDHASH) return const_cast<TFieldDesc*>(&RecordHashFieldDesc());
  TFieldDesc* field = nullptr;
  // Asked here, not of the backend: an alteration's target is built on this side only; a remote one
  // looks its fields up as any cursor.
  const bool altering = FSwitches.AlterTarget && FBackend->ReadsTableFiles();
  if (tableDesc) {
    if (FTable) field = altering ? FTable->FindFieldDesc(n) : FTable->GetFieldDesc(n);
  } else if (altering) {
    // An alteration's target is matched by FieldNo, other cursors by position from 1. With FieldNo
    // values 1, 3, 4, number 3 means the second descriptor here and the third in the branch below.
    for (TFieldDesc& f : FLayout.Descs)
      if (f.FieldNo == n) field = &f;
  } else if (n >= 1 && n <= Integer(FLayout.Descs.size())) {
    field = &FLayout.Descs[size_t(n - 1)];
  }
  if (!field) FailField(IntToStr(n));
  return field;
}

TFieldDesc* TDataCursor::GetFieldDesc(Integer n) { return LookupField(n, false); }
TFieldDesc* TDataCursor::GetTableFieldDesc(Integer n) { return LookupField(n, true); }

TFieldDesc* TDataCursor::GetFieldDescByIndex(Integer n) {
  if (n < 1 || n > Integer(FLayout.Descs.size())) FailField(IntToStr(n));
  return &FLayout.Descs[size_t(n - 1)];
}

// Matches FieldNo whatever the kind of cursor, unlike LookupField, which does so only for an
// alteration's target.
TFieldDesc* TDataCursor::GetFieldDescByNumber(Integer n) {
  if (n == KEYFIELD_RECORDID || n == KEYFIELD_RECORDHASH) return LookupField(n, false);
  for (TFieldDesc& f : FLayout.Descs)
    if (f.FieldNo == n) return &f;
  FailField(IntToStr(n));
}

// The system names are tested first, so a field of the same name could not be reached this way.
// FieldNameExists counts them as taken for the same reason.
TFieldDesc* TDataCursor::GetFieldDescByName(const String& name) {
  if (SameText(name, RecordIDFieldName)) return LookupField(KEYFIELD_RECORDID, false);
  if (SameText(name, RecordHashFieldName)) return LookupField(KEYFIELD_RECORDHASH, false);
  for (TFieldDesc& f : FLayout.Descs)
    if (SameText(f.FieldName, name)) return &f;
  FailField(name);
}

bool TDataCursor::FieldNameExists(const String& name) {
  if (SameText(name, RecordIDFieldName) || SameText(name, RecordHashFieldName)) return true;
  return std::any_of(FLayout.Descs.begin(), FLayout.Descs.end(),
                     [&](const TFieldDesc& f) { return SameText(f.FieldName, name); });
}

// A missing table gives null here and 0 in GetTableFieldNumber, where the other lookups raise an
// error.
TFieldDesc* TDataCursor::FindTableFieldDesc(const String& name) {
  return FTable ? FTable->FindFieldDescByName(name) : nullptr;
}

Integer TDataCursor::GetTableFieldNumber(const String& name) { return FTable ? FTable->GetFieldNumber(name) : 0; }

void TDataCursor::SetTableFieldDesc(Integer n, const TFieldDesc& desc) {
  if (!FTable || !FTable->GetFieldDesc(n) || n < 1) FailField(IntToStr(n));
  FTable->SetFieldDesc(n, desc);
}

// Goes from a shown field to the table's own descriptor through FieldNo. System fields have
// negative numbers and no table counterpart, so they are returned as found.
TFieldDesc* TDataCursor::GetSourceFieldDesc(const String& name) {
  TFieldDesc* field = GetFieldDescByName(name);
  if (field->FieldNo < 0) return field;
  TFieldDesc* source = FTable ? FTable->FindFieldDesc(field->FieldNo) : nullptr;
  if (!source) FailField(name);
  return source;
}

// Index slots count from 0, while field numbers count from 1.
const TIndexDesc& TDataCursor::GetIndexDesc(Integer n) const {
  if (!FTable || n < 0 || n >= IndexSlotCount) FailField(IntToStr(n));
  return FTable->GetIndexDesc(n);
}

// --- field values -----------------------------------------------------------------------------------------

namespace {
// Size of the value without its not-null byte; a BLOB field keeps a 4-byte handle in the record.
Integer ValueBytes(const TFieldDesc& field) { return field.DataType == FIELD_TYPE_BLOB ? 4 : field.PhysicalSize; }
}  // namespace

// A field at offset 10 with a 4-byte value has its not-null byte at 10 and the value in 11 to 14.
// Pass a null value to ask only whether the field is null; otherwise the bytes are copied even for
// a null field.
void TDataCursor::ReadField(const TFieldDesc& field, const Byte* record, bool& isNull, Byte* value) const {
  if (field.FieldNo < 0) {
    // The system fields have no not-null byte: their offset is that of the value.
    isNull = false;
    if (value) std::memcpy(value, record + field.Offset, size_t(field.PhysicalSize));
    return;
  }
  isNull = record[field.Offset] == 0;
  if (value) std::memcpy(value, record + field.Offset + 1, size_t(ValueBytes(field)));
}

void TDataCursor::GetFieldValue(Integer field, const Byte* record, bool& isNull, Byte* value) {
  ReadField(*LookupField(field, false), record, isNull, value);
}

void TDataCursor::GetTableFieldValue(Integer field, const Byte* record, bool& isNull, Byte* value) {
  ReadField(*LookupField(field, true), record, isNull, value);
}

// The result is true when the field has a value, the reverse of isNull in the other overload.
bool TDataCursor::GetTableFieldValue(const TFieldDesc& field, const Byte* record, Byte* value) const {
  bool isNull = false;
  ReadField(field, record, isNull, value);
  return !isNull;
}

void TDataCursor::WriteField(const TFieldDesc& field, Byte* record, const Byte* value) {
  Byte* slot = record + field.Offset;
  const Integer bytes = ValueBytes(field);
  if (!value) {
    // Null clears the not-null byte and the value together, hence the extra byte.
    std::memset(slot, 0, size_t(bytes) + 1);
    return;
  }
  switch (field.DataType) {
    case FIELD_TYPE_STRING: {
      // Without this return, the subtraction below would wrap to a huge unsigned length.
      if (field.PhysicalSize == 0) return;
      const size_t room = size_t(field.PhysicalSize) - 1;
      size_t length = 0;
      // Wide text ends at two zero bytes, since one zero byte is half of an ordinary character.
      // With a size of 22 the room is 21, so the loop stops at 20 bytes and never splits a
      // character.
      if (field.SubType == FIELD_SUBTYPE_WIDE_STRING) {
        while (length + 1 < room && (value[length] != 0 || value[length + 1] != 0)) length += 2;
      } else {
        length = strnlen(reinterpret_cast<const char*>(value), room);
      }
      PutStringField(field, record, String(reinterpret_cast<const char*>(value), length), FLayout.Locale);
      return;
    }
    case FIELD_TYPE_BLOB: {
      const Integer handle = LoadI32(value);
      StoreI32(slot + 1, handle);
      // Handle 0 stands for no BLOB, so the field becomes null.
      slot[0] = handle != 0 ? 1 : 0;
      return;
    }
    case FIELD_TYPE_BOOLEAN: {
      bool truth = false;
      // Every byte is looked at, so a wider boolean is true whichever of its bytes is set.
      for (Integer i = 0; i < field.PhysicalSize; ++i) truth = truth || value[i] != 0;
      PutBooleanField(field, record, truth);
      return;
    }
    default:
      std::memcpy(slot + 1, value, size_t(bytes));
      slot[0] = 1;
  }
}

// Writes to system fields, and to computed fields without the compute flag, are silently ignored.
void TDataCursor::SetFieldValue(Integer field, Byte* record, bool compute, const Byte* value) {
  TFieldDesc* desc = LookupField(field, false);
  if (desc->FieldNo < 0) return;
  const bool computed = desc->Computed;
  if (computed && !compute) return;
  WriteField(*desc, record, value);
  // The other computed fields may depend on this one. Computing keeps writes made during that pass
  // from starting it again.
  if (!computed && FLayout.HasComputed && !FLayout.Computing) ComputeFields(record);
}

// Writes computed fields too and recomputes nothing, so the caller must keep them consistent.
void TDataCursor::SetTableFieldValue(Integer field, Byte* record, const Byte* value) {
  TFieldDesc* desc = LookupField(field, true);
  if (desc->FieldNo < 0) return;
  WriteField(*desc, record, value);
}

// --- sizes -------------------------------------------------------------------------------------------------

Integer TDataCursor::GetFieldCount() const { return FTable ? FTable->GetFieldCount() : FLayout.FieldCount; }
Integer TDataCursor::GetPhysicalRecordSize() const { return FTable ? FTable->GetRecordSize() : 0; }
Integer TDataCursor::GetBlobFieldCount() const { return FTable ? FTable->GetBlobFieldCount() : 0; }
Int64 TDataCursor::GetDataFileSize() const { return FTable ? FTable->GetDataFileSize() : 0; }
Int64 TDataCursor::GetIndexFileSize() const { return FTable ? FTable->GetIndexFileSize() : 0; }
Int64 TDataCursor::GetBlobFileSize() const { return FTable ? FTable->GetBlobFileSize() : 0; }

Byte* TDataCursor::GetCurrentRecordBuffer() { return FRecords[0] ? FRecords[0]->GetDataPtr() : nullptr; }

// Rounds up to whole blocks: with 500 payload bytes per block, 1000 bytes need 2 blocks and 1001
// need 3. The 64-bit sum keeps lengths near the Integer limit from overflowing, and a cursor
// without a table gets 0.
Integer TDataCursor::GetBlobBlocksNeeded(Integer length) const {
  const Integer payload = (FTable ? FTable->GetBlobBlockSize() : 0) - BlobBlockHeaderBytes;
  if (payload <= 0 || length <= 0) return 0;
  return Integer((Int64(length) + payload - 1) / payload);
}

// Code 0 means success, so a result code can be passed on without a test.
void TDataCursor::RaiseError(Word code, const String& text) const {
  if (code == 0) return;
  TEngineErrorContext context;
  context.Table = FOptions.TableName;
  context.Database = FDatabase->GetDisplayName();
  context.Message = text;
  GetSession()->GetEngine()->RaiseError(code, context);
}

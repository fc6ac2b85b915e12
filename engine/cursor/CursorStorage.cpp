// A local cursor's access to its open table: records and their free chain,
// index pages and the free-page chain, BLOB blocks and the free-block chain,
// record system fields and computed fields.
#include <algorithm>
#include <cstring>

#include "engine/core/storage/BlobFile.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpEvaluator.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

// --- forwarders -----------------------------------------------------------------------------------------

Integer TDataCursor::GetFreePageHead() const { return FTable->GetFreePageHead(); }
void TDataCursor::SetFreePageHead(Integer page) { FTable->SetFreePageHead(page); }
Integer TDataCursor::GetRootPage() const { return FTable->GetIndexRootPage(FView.IndexNo); }
void TDataCursor::SetRootPage(Integer page) { FTable->SetIndexRootPage(FView.IndexNo, page); }
Integer TDataCursor::GetTextParamsPage() const { return FTable->GetTextIndexPage(TextIndexSlot); }
void TDataCursor::SetTextParamsPage(Integer page) { FTable->SetTextIndexPage(TextIndexSlot, page); }

// Gets a page of the cursor's current index. False leaves page null with nothing to release, and
// LoadRootPage treats it as a read to repeat, not as an error. After true the caller holds the
// page until ReleaseIndexPage.
bool TDataCursor::ReadIndexPage(Integer number, TPage*& page) {
  TBuffer* buffer = nullptr;
  page = nullptr;
  if (!FTable->GetIndexPage(this, Byte(FView.IndexNo), number, buffer)) return false;
  // The table hands out plain TBuffer pointers. The cast holds only because what GetIndexPage
  // returns is a TPage.
  page = static_cast<TPage*>(buffer);
  return true;
}

// Works like ReadIndexPage but always addresses TextIndexSlot, so text index pages can be read
// whatever index the cursor is on.
bool TDataCursor::ReadTextIndexPage(Integer number, TPage*& page) {
  TBuffer* buffer = nullptr;
  page = nullptr;
  if (!FTable->GetIndexPage(this, Byte(TextIndexSlot), number, buffer)) return false;
  page = static_cast<TPage*>(buffer);
  return true;
}

// Null is accepted, so cleanup can call this after a failed read without testing the pointer
// first.
void TDataCursor::ReleaseIndexPage(TPage* page) {
  if (page) FTable->ReleaseIndexPage(page);
}


std::unique_ptr<TRecord> TDataCursor::CreateRecordBuffer() { return FTable->CreateRecordBuffer(); }
void TDataCursor::FreeRecordBuffer(std::unique_ptr<TRecord>& buffer) { FTable->FreeRecordBuffer(buffer); }

Integer TDataCursor::GetNextRecordID() const { return FTable->GetNextRecordID(); }
void TDataCursor::SetNextRecordID(Integer value) { FTable->SetNextRecordID(value); }
Integer TDataCursor::AllocRecordID() { return FTable->AllocRecordID(); }
void TDataCursor::SetLastAutoIncValue(Integer value) { FTable->SetLastAutoIncValue(value); }
Integer TDataCursor::AllocBlobID() { return FTable->AllocBlobID(); }
Integer TDataCursor::GetFreeRecordHead() const { return FTable->GetFreeRecordHead(); }
void TDataCursor::SetFreeRecordHead(Integer value) { FTable->SetFreeRecordHead(value); }
void TDataCursor::ReleaseRecord(TBuffer* buffer) {
  if (buffer) FTable->ReleaseRecord(buffer);
}
Integer TDataCursor::GetFreeBlockHead() const { return FTable->GetFreeBlockHead(); }
void TDataCursor::SetFreeBlockHead(Integer value) { FTable->SetFreeBlockHead(value); }
void TDataCursor::ReleaseBlobBlock(TBuffer* block) {
  if (block) FTable->ReleaseBlobBlock(block);
}

// Replaces the whole descriptor in the table. When it belongs to the index in use, that index is
// selected again so the cursor does not go on working from the old one.
void TDataCursor::SetIndexDesc(Integer number, const TIndexDesc& desc) {
  FTable->SetIndexDesc(number, desc);
  if (number == FView.IndexNo) SelectIndex(number);
}

// Differs from SetIndexDesc in passing the table only the descriptor's texts through
// SetIndexDescTexts. The index in use is reselected here too.
void TDataCursor::UpdateIndexDesc(Integer number, const TIndexDesc& desc) {
  FTable->SetIndexDescTexts(number, desc);
  if (number == FView.IndexNo) SelectIndex(number);
}

bool TDataCursor::IndexExists(const String& name) const { return FTable->IndexExists(name); }

// Unlike most forwarders here, this one may be asked without an open table and then answers 0.
Integer TDataCursor::GetPhysicalRecordCount() const { return FTable ? FTable->GetPhysicalRecordCount() : 0; }

// --- chains ------------------------------------------------------------------------------------------------

void TDataCursor::AllocateIndexPage(TPage*& page) {
  page = nullptr;
  // False means try again, so the loop ends only with a page or with an exception. The caller gets
  // page filled in and has to release it.
  while (!FTable->GetIndexFile()->AllocatePage(this, Byte(FView.IndexNo), page)) {
  }
}

void TDataCursor::AllocateTextIndexPage(TPage*& page) {
  page = nullptr;
  while (!FTable->GetIndexFile()->AllocatePage(this, Byte(TextIndexSlot), page)) {
  }
}

// Puts the page at the front of the free-page chain. The old head must go into the page before the
// page becomes the head, or the rest of the chain would be lost.
void TDataCursor::FreeIndexPage(TPage& page) {
  const Integer head = FTable->GetFreePageHead();
  // A head one past the last page stands for an empty chain and is stored as 0. With 20 pages,
  // head 21 gives a next page of 0, while head 8 gives 8.
  page.SetNextPage(head == FTable->GetIndexPageCount() + 1 ? 0 : head);
  page.SetKeyCount(0);
  page.SetModified(true);
  FTable->SetFreePageHead(page.GetNumber());
}

// Has three outcomes besides corruption. True gives a page the caller must release. False with
// retry off means the index has no root, and false with retry on means the page could not be had
// this time and the call should be repeated.
bool TDataCursor::LoadRootPage(TPage*& page, bool& retry) {
  page = nullptr;
  retry = false;
  const Integer root = GetRootPage();
  if (root == 0) return false;
  if (!ReadIndexPage(root, page)) {
    retry = true;
    return false;
  }
  // An index without keys is expected to have root 0, so an existing root page with no keys counts
  // as corruption, as does any page type but these two.
  if ((page->GetPageType() != 0 && page->GetPageType() != 3) || page->GetKeyCount() == 0) {
    // The page is released before the error is raised, because the caller never receives a pointer
    // it could release itself.
    ReleaseIndexPage(page);
    page = nullptr;
    Fail(ZDB_INDEXCORRUPT);
  }
  return true;
}

// Takes the first slot of the free chain and makes the slot's link the new head. With head 3
// linking to 7, the caller gets record 3 and the head becomes 7. A head of physical count + 1 asks
// for a slot just past the last record. The buffer comes back held and marked modified, to be
// given back through ReleaseRecord.
void TDataCursor::AllocateRecord(TBuffer*& buffer) {
  buffer = nullptr;
  const Integer physicalCount = FTable->GetPhysicalRecordCount();
  const Integer number = FTable->GetFreeRecordHead();
  // A chain that points outside the records is a corrupt file, not a place to read.
  if (number < 1 || number > physicalCount + 1) FTable->GetDataFile()->RaiseCorruptError();
  while (!FTable->GetRecord(this, number, false, BufferDirectionNone, buffer)) {
  }
  Byte* data = buffer->GetDataPtr();
  // Only a deleted record's link belongs to the free chain. In live records ReadRecord puts the
  // record's own number there, which must not be followed as a chain.
  const Integer link = ::GetRecordStatus(data) == RECORD_STATUS_DELETED ? ::GetRecordLink(data) : 0;
  // Link 0 ends the chain and is valid. A slot linking to itself would be handed out again on the
  // next call, so it is refused. The slot past the end is not a stored record yet and is not
  // checked.
  if (number <= physicalCount && (link < 0 || link > physicalCount || link == number)) {
    FTable->ReleaseRecord(buffer);
    buffer = nullptr;
    FTable->GetDataFile()->RaiseCorruptError();
  }
  FTable->SetFreeRecordHead(link);
  buffer->SetNumber(number);
  buffer->SetModified(true);
}

// Marks the record deleted and puts it at the front of the free chain, so the slot freed last is
// the first one AllocateRecord reuses. With 10 records and an empty chain (head 11), freeing 7
// stores link 0 and head 7; freeing 3 then stores link 7 and head 3.
void TDataCursor::FreeRecord(TBuffer& buffer) {
  Byte* data = buffer.GetDataPtr();
  ::SetRecordStatus(data, RECORD_STATUS_DELETED);
  buffer.SetModified(true);
  // In raw copy mode only the status changes. The link and the chain head stay as they are.
  if (FOptions.RawCopyMode) return;
  const Integer head = FTable->GetFreeRecordHead();
  ::SetRecordLink(data, head == FTable->GetPhysicalRecordCount() + 1 ? 0 : head);
  FTable->SetFreeRecordHead(buffer.GetNumber());
}

// False means the record could not be had this time, and SaveToStream simply repeats the call. A
// number outside 1 to the physical count raises the corrupt file error instead.
bool TDataCursor::ReadRecord(Integer number, Byte direction, bool setNumber, TBuffer*& buffer, bool readAhead) {
  buffer = nullptr;
  if (number < 1 || number > FTable->GetPhysicalRecordCount()) FTable->GetDataFile()->RaiseCorruptError();
  if (!FTable->GetRecord(this, number, readAhead, direction, buffer)) return false;
  Byte* data = buffer->GetDataPtr();
  // A live record does not need its link for the free chain, so the field carries the physical
  // number for the caller. A deleted record keeps its link, since overwriting it would break the
  // chain.
  if (setNumber && !FOptions.RawCopyMode && ::GetRecordStatus(data) != RECORD_STATUS_DELETED)
    ::SetRecordLink(data, number);
  return true;
}

// Hands a record image the caller already has to the data file. The offer is dropped silently when
// a condition fails, so callers must not count on it being taken.
void TDataCursor::OfferRecordImage(Integer physicalRecord, const Byte* image, Integer size) {
  // A trigger may change other records of the table between the read and the edit.
  if (FTable == nullptr || IsRemote() || !FTable->InTransaction() || FTable->GetEncrypted() ||
      size != FTable->GetDataFile()->GetDiskBufferSize() ||
      (!FOptions.NoTriggers && GetSession()->GetEngine()->HasTriggerHandler()))
    return;
  // No size is passed along, which is why the check above demands exactly the file's disk buffer
  // size.
  FTable->GetDataFile()->AdoptImage(0, physicalRecord, image);
}

void TDataCursor::AllocateBlock(TBlock*& block) {
  block = FTable->GetBlobFile()->AllocateBlock(this);
}

// Chains the block the way FreeIndexPage chains a page: a head one past the last block is stored
// as 0, and the block becomes the new head only after it holds the old one.
void TDataCursor::FreeBlock(TBlock& block) {
  const Integer head = FTable->GetFreeBlockHead();
  block.SetNextBlock(head == FTable->GetBlobBlockCount() + 1 ? 0 : head);
  block.SetModified(true);
  FTable->SetFreeBlockHead(block.GetNumber());
}

bool TDataCursor::ReadBlobBlock(Integer number, Byte direction, TBlock*& block, Integer blockCount) {
  block = nullptr;
  // The read-ahead count travels to the table through the cursor's switches, not as an argument,
  // so it must be set before GetBlobBlock. It stays set after the call.
  FSwitches.BlobReadAhead = blockCount;
  TBuffer* buffer = nullptr;
  if (!FTable->GetBlobBlock(this, number, true, direction, buffer)) return false;
  block = static_cast<TBlock*>(buffer);
  return true;
}

// --- record system fields --------------------------------------------------------------------------------

Byte TDataCursor::GetRecordStatus(const Byte* record) { return ::GetRecordStatus(record); }
void TDataCursor::SetRecordStatus(Byte* record, Byte status) { ::SetRecordStatus(record, status); }
Integer TDataCursor::GetRecordLink(const Byte* record) { return ::GetRecordLink(record); }
void TDataCursor::SetRecordLink(Byte* record, Integer value) { ::SetRecordLink(record, value); }
Integer TDataCursor::GetRecordID(const Byte* record) { return ::GetRecordID(record); }
void TDataCursor::SetRecordID(Byte* record, Integer value) { ::SetRecordID(record, value); }
TMD5Digest TDataCursor::GetRecordHash(const Byte* record) { return ::GetRecordHash(record); }
void TDataCursor::SetRecordHash(Byte* record, const TMD5Digest& hash) { ::SetRecordHash(record, hash); }

// The id lies 5 bytes into the field's place in the record. SetBlobId writes the same spot, so the
// two offsets must change together.
Integer TDataCursor::GetBlobId(Integer field, const Byte* record, bool tableDesc) {
  const TFieldDesc* desc = LookupField(field, tableDesc);
  return LoadI32(record + desc->Offset + 5);
}

void TDataCursor::SetBlobId(Integer field, Byte* record, bool tableDesc, Integer value) {
  const TFieldDesc* desc = LookupField(field, tableDesc);
  StoreI32(record + desc->Offset + 5, value);
}

// --- computed fields ----------------------------------------------------------------------------------------

void TDataCursor::ComputeFields(Byte* record) {
  // Computing is set while FieldValueForExpression fetches a column. Returning here then keeps a
  // field read from starting the computed fields over again.
  if (!FLayout.HasComputed || FLayout.Computing) return;
  for (size_t i = 0; i < FLayout.Descs.size(); ++i) {
    const TFieldDesc& field = FLayout.Descs[i];
    TExpToken* tree = field.Computed ? GetFieldExpression(field) : nullptr;
    if (!tree) continue;
    EvaluateExpression(tree, record, this, FLayout.Locale, &TDataCursor::FieldValueForExpression);
    if (tree->IsNull || tree->GetValue() == nullptr) {
      // Field numbers start at 1 while the descriptors are indexed from 0, hence i + 1. A null
      // result and a node without a value buffer both store null.
      SetFieldValue(Integer(i + 1), record, true, nullptr);
    } else {
      // The node's buffer may be shorter than the field (a short text): pad with zeros.
      std::vector<Byte> value(size_t(field.PhysicalSize) + 4, 0);
      // Copies no more than the smaller of the node's capacity and the local buffer, so neither is
      // overrun.
      const Integer count = std::min<Integer>(tree->GetValueCapacity(), Integer(value.size()));
      std::memcpy(value.data(), tree->GetValue(), size_t(count));
      if (field.DataType == FIELD_TYPE_STRING) {
        const Integer size = std::min<Integer>(tree->Size, Integer(value.size()));
        // The node's buffer can hold bytes beyond the current text. Everything from Size on is
        // cleared, so a result of size 4 leaves no remains after its fourth byte.
        std::fill(value.begin() + std::max<Integer>(size, 0), value.end(), Byte(0));
      }
      SetFieldValue(Integer(i + 1), record, true, value.data());
    }
  }
}

// Callback from EvaluateExpression that loads one column's value from the record into its
// expression node. The owner must be the TDataCursor passed to that call. Texts and memos get a
// closing zero byte that counts in the data size; other types are copied at their stored size.
void TDataCursor::FieldValueForExpression(void* owner, const Byte* record, TExpToken* column) {
  auto* cursor = static_cast<TDataCursor*>(owner);
  if (cursor->FLayout.Computing) return;
  // The scope guard below clears the flag on every way out, exceptions included. Left set, it
  // would turn off computed fields for this cursor.
  cursor->FLayout.Computing = true;
  TScopeExit computed([cursor] { cursor->FLayout.Computing = false; });

  const TFieldDesc* tableField = cursor->TableFieldByNumber(column->FieldNumber);
  if (!tableField) cursor->FailField(IntToStr(column->FieldNumber));
  if (tableField->DataType == FIELD_TYPE_BLOB) {
    const bool isNull = IsFieldNull(*tableField, record);
    // A null BLOB reaches the expression as an empty value, not as null: a memo becomes an empty
    // text of size 1, other BLOBs get size 0.
    column->IsNull = false;
    if (isNull) {
      if (tableField->SubType == FIELD_SUBTYPE_MEMO) {
        column->SetDataSize(1);
        column->GetValue()[0] = 0;
      } else {
        column->SetDataSize(0);
      }
      return;
    }
    TBlobBuffer blob(cursor);
    blob.FieldDesc = *tableField;
    blob.FirstBlock = GetBlobFirstBlock(*tableField, record);
    blob.BlobId = GetBlobFieldId(*tableField, record);
    while (blob.ReadFromFile(*cursor->FTable->GetBlobFile()) == TBlobReadResult::Retry) {
    }
    const bool memo = tableField->SubType == FIELD_SUBTYPE_MEMO;
    // A memo gets one byte more for its closing zero, so a memo of 10 bytes has data size 11 and
    // its zero at index 10.
    const Integer size = blob.GetSize() + (memo ? 1 : 0);
    column->SetValueCapacity(std::max<Integer>(size, 1));
    column->SetDataSize(size);
    if (blob.GetSize() > 0) column->SetValueBytes(blob.Data.data(), blob.GetSize());
    if (memo) column->GetValue()[size - 1] = 0;
    return;
  }
  // Filters name stored fields by their table numbers, also where the cursor shows a reshaped
  // field list (a live SQL result).
  const TFieldDesc* field = tableField;
  bool isNull = false;
  std::vector<Byte> value(size_t(field->PhysicalSize) + 1, 0);
  cursor->ReadField(*field, record, isNull, value.data());
  column->IsNull = isNull;
  if (field->DataType == FIELD_TYPE_STRING) {
    // The stored text need not end in a zero, so the search stops at the physical size. "abc" in a
    // 20-byte field gives length 3, with size and capacity 4.
    const size_t length = strnlen(reinterpret_cast<const char*>(value.data()), size_t(field->PhysicalSize));
    column->SetValueCapacity(Integer(length + 1));
    column->SetDataSize(Integer(length + 1));
    column->SetValueBytes(value.data(), Integer(length));
    column->GetValue()[length] = 0;
  } else {
    column->SetValueCapacity(std::max<Integer>(field->PhysicalSize, 1));
    column->SetDataSize(field->PhysicalSize);
    column->SetValueBytes(value.data(), field->PhysicalSize);
  }
}

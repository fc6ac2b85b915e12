/*
 * Holds an index file's header bytes and index descriptors in memory and passes out its pages
 * through the buffer cache of the base class. Opening reads the header first, because its index
 * count decides which descriptor slots are filled, and the page size is asked of the data file.
 * Roots, second page numbers and the free chain's head stay as integers inside the header bytes,
 * while descriptors sit in slots with a modified flag of their own. Methods that change either
 * raise the matching flag, and WriteIndexDescriptors later stores the descriptors. Slot 0 is the
 * primary index, slots 1 to the count are secondary ones and slot 31 is the text index.
 */
#include "engine/core/storage/IndexFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/FileVerify.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

namespace {

// The largest page the 16-bit used-bytes field can describe.
constexpr Integer MaxIndexPageSize = 65535 + PAGEH_ENTRIES;

}  // namespace

TIndexFile::TIndexFile(TBufferedTable* table, TDataFile* dataFile) : TBufferedFile(table), FDataFile(dataFile) {
  ClearDescriptors();
}

TIndexFile::TIndexFile(TBufferedTable* table, TDataFile* dataFile, TFileRegistry& registry)
    : TBufferedFile(table, registry), FDataFile(dataFile) {
  ClearDescriptors();
}

Integer TIndexFile::ClampSlot(Integer slot) {
  // A slot outside the descriptors is a caller's fault: quietly mapping it to another index
  // would read or change the wrong one.
  ZDB_ASSERT(slot >= 0 && slot < IndexSlotCount);
  // Should execution get past the assert, the clamp still keeps header offsets and slots in range:
  // 40 becomes 31 and -1 becomes 0.
  return slot < 0 ? 0 : slot >= IndexSlotCount ? IndexSlotCount - 1 : slot;
}

void TIndexFile::ClearDescriptors() {
  FDescs.ClearAll();
  FDescsModified = false;
}

// Raises both flags, since a descriptor change usually goes with a new root or index count in the
// header, and the two areas are written separately.
void TIndexFile::MarkModified() {
  NoteContentsChanged();
  FHeaderModified = true;
  FDescsModified = true;
}

void TIndexFile::SetHeaderInt(Integer offset, Integer value) {
  // Storing the value already there leaves the header unmodified and reports no change of
  // contents.
  if (LoadI32(FHeader.data() + offset) == value) return;
  NoteContentsChanged();
  StoreI32(FHeader.data() + offset, value);
  FHeaderModified = true;
}

// --- geometry ---------------------------------------------------------------------------

TBuffer* TIndexFile::CreateBuffer() { return new TPage(this); }

namespace {

// Leaves missed one after the other in file order (rows changed in the order of an index that
// was built by appends) are read this much at a time: one system read of 32 KB costs little more
// than one of a page.
constexpr Integer FileOrderReadBytes = 32768;

}  // namespace

Integer TIndexFile::GetFileOrderReadAhead() {
  // A page is decoded by the geometry of the index that asked for it, and nothing in a page tells
  // its index: only a file of one index may take in pages nobody asked for.
  if (GetIndexCount() > 0 || GetIndexDesc(TextIndexSlot).FieldCount > 0) return 1;
  // Without a data file the disk size is 0, and the floor of 1 keeps the division below defined.
  const Integer disk = std::max(GetDiskBufferSize(), 1);
  // Never more than a quarter of the cache: what is read on must not push out the pages above.
  return std::clamp(FileOrderReadBytes / disk, 1, std::max(GetCacheCapacity() / 4, 1));
}

void TIndexFile::RaiseCorruptError() { RaiseError(ZDB_INDEXCORRUPT); }

Integer TIndexFile::GetMaxCacheCount() {
  const TEngineLimits& limits = GetTable().GetLimits();
  // The dense runs are paid for out of the page cache's budget. The difference is held at 0 before
  // the cast, because a negative value would turn into a huge unsigned size.
  const Int64 size = std::max<Int64>(Int64(limits.MaxTableIndexBufferSize) - FDenseRuns.GetBytes(), 0);
  return CacheCountFor(Cardinal(size), limits.MaxTableIndexBufferCount, GetBufferDataSize(), 56);
}

TDenseLeafRuns* TIndexFile::GetDenseRuns() {
  ZDB_ASSERT(!HasChangedBuffers());
  const Int64 budget = Int64(GetTable().GetLimits().MaxTableIndexBufferSize) / 8 / TDenseLeafRuns::RunBytes;
  // A run per page, up to the budget (a larger file maps some onto the same place); a growing
  // file gets room again for twice its pages.
  const Int64 pages = std::max<Integer>(GetPhysicalCount(), 1);
  // The runs held are enough when they cover the pages or the whole budget. A file of 100 pages
  // asks for 200 runs and asks again only once it has outgrown them; with a budget of 150 it stops
  // at 150. A zero budget is met by no runs at all, and the result is nullptr.
  if (FDenseRuns.GetCount() >= std::min(budget, pages)) return FDenseRuns.Allocated() ? &FDenseRuns : nullptr;
  const Int64 count = std::min(budget, std::max<Int64>(pages * 2, 64));
  if (count < 1) return nullptr;
  FDenseRuns.Allocate(Integer(count));
  // The new runs have just lowered what GetMaxCacheCount allows, so the cache is cut down to it
  // now.
  TrimCache();
  return &FDenseRuns;
}

Integer TIndexFile::GetDiskBufferSize() { return FDataFile != nullptr ? FDataFile->GetIndexPageSize() : 0; }

Integer TIndexFile::GetBufferDataSize() {
  // The page header takes PAGEH_ENTRIES bytes of the disk page; without a data file the difference
  // would be negative and is reported as 0.
  const Integer size = GetDiskBufferSize() - PAGEH_ENTRIES;
  return size > 0 ? size : 0;
}

// --- header and descriptors ---------------------------------------------------------------

void TIndexFile::Open() { ReadHeader(); }

void TIndexFile::CreateFile() {
  TBufferedFile::CreateFile();
  ClearDescriptors();
  // ClearDescriptors has just lowered the flag. It is raised again so that the next unforced
  // WriteIndexDescriptors stores the descriptor area of the new file.
  FDescsModified = true;
}

void TIndexFile::ReadHeader() {
  // A file already open is not opened again, so this also serves to read the header afresh.
  if (!IsOpen()) TBufferedFile::Open();
  FHeader.fill(0);
  ClearDescriptors();
  ReloadHeader();
  CheckTableHeaderStamp(FHeader.data(), TEngineErrorContext{.Database = GetTable().GetDatabaseName(),
                                                            .Table = GetFileName()});
  const Integer pageSize = GetDiskBufferSize();
  // A count above 30 would run into slot 31, and a page must be larger than its own header yet
  // small enough for its used-bytes field. Both are checked before the descriptors are read by
  // that count.
  if (GetIndexCount() > MaxSecondaryIndexes || pageSize <= PAGEH_ENTRIES || pageSize > MaxIndexPageSize)
    RaiseError(ZDB_HEADERCORRUPT);
  ReadIndexDescriptors();
  // Cached pages were decoded with the geometry of the earlier descriptors, so they must go once
  // new ones are in place.
  ResetCache();
}

void TIndexFile::ReadIndexDescriptors() {
  // The read fills it whole or fails: no need to clear it first (every open of a table reads it).
  const auto buffer = std::make_unique_for_overwrite<Byte[]>(size_t(IndexDescAreaSize));
  Byte* const area = buffer.get();
  ReadAt(IndexHeaderSize, area, IndexDescAreaSize);
  if (GetEncrypted()) Decipher(area, IndexDescAreaSize);
  ClearDescriptors();
  const Integer count = std::min<Integer>(GetIndexCount(), MaxSecondaryIndexes);
  // The bound is inclusive because the count leaves out the primary index: a count of 2 fills
  // slots 0, 1 and 2. Slots above it up to 30 stay cleared, whatever the file holds there.
  for (Integer slot = 0; slot <= count; ++slot)
    FDescs.Set(slot, ReadIndexDesc(area + size_t(slot) * IndexDescSize));
  FDescs.Set(TextIndexSlot, ReadIndexDesc(area + size_t(TextIndexSlot) * IndexDescSize));
  FDescsModified = false;
}

bool TIndexFile::WriteIndexDescriptors(bool force) {
  if (!force && !FDescsModified) return false;
  // The stored form is built, and enciphered when needed, in a buffer of its own, so the
  // descriptors in memory stay readable. Slots above the count go out as zeros, which wipes what a
  // deleted index left in the file.
  std::vector<Byte> area(IndexDescAreaSize, 0);
  const Integer count = std::min<Integer>(GetIndexCount(), MaxSecondaryIndexes);
  for (Integer slot = 0; slot <= count; ++slot)
    WriteIndexDesc(FDescs.Get(slot), area.data() + size_t(slot) * IndexDescSize);
  WriteIndexDesc(FDescs.Get(TextIndexSlot), area.data() + size_t(TextIndexSlot) * IndexDescSize);
  if (GetEncrypted()) Encipher(area.data(), IndexDescAreaSize);
  WriteAt(IndexHeaderSize, area.data(), IndexDescAreaSize);
  if (GetForceBufferFlush()) Flush();
  GetTable().SetWritten();
  // Lowered only after the write, so an error raised on the way leaves the descriptors marked for
  // another try.
  FDescsModified = false;
  return true;
}

void TIndexFile::ReadRemoteHeader(const Byte* data, Integer size) {
  // The size is tested before the count byte is read, and both tests come before any member
  // changes, so a bad reply leaves the present header in place.
  if (size < IndexHeaderSize) RaiseError(ZDB_HEADERCORRUPT);
  const Integer count = data[IDXH_INDEXCOUNT];
  // The 2 stands for the primary and text descriptors: a count of 3 needs 512 + 5 * 768 = 4,352
  // bytes.
  if (count > MaxSecondaryIndexes || size < IndexHeaderSize + (count + 2) * IndexDescSize)
    RaiseError(ZDB_HEADERCORRUPT);
  std::memcpy(FHeader.data(), data, IndexHeaderSize);
  FHeaderModified = false;
  ClearDescriptors();
  const Byte* p = data + IndexHeaderSize;
  for (Integer slot = 0; slot <= count; ++slot, p += IndexDescSize) FDescs.Set(slot, ReadIndexDesc(p));
  // The loop has moved p past the last counted slot, and the text descriptor follows there
  // directly instead of at its place in the file.
  FDescs.Set(TextIndexSlot, ReadIndexDesc(p));
}

std::vector<Byte> TIndexFile::GetRemoteHeader() const {
  const Integer count = std::min<Integer>(GetIndexCount(), MaxSecondaryIndexes);
  std::vector<Byte> out(size_t(IndexHeaderSize + (count + 2) * IndexDescSize), 0);
  std::memcpy(out.data(), FHeader.data(), IndexHeaderSize);
  Byte* p = out.data() + IndexHeaderSize;
  for (Integer slot = 0; slot <= count; ++slot, p += IndexDescSize) WriteIndexDesc(FDescs.Get(slot), p);
  WriteIndexDesc(FDescs.Get(TextIndexSlot), p);
  return out;
}

void TIndexFile::VerifyHeader() { VerifyIndexFileHeader(*this); }

bool TIndexFile::RepairHeader(TBufferCursor* cursor, bool verifyOnly) {
  return RepairIndexFileHeader(*this, cursor, verifyOnly);
}

// The roots take bytes 34 to 161 and the second page numbers 162 to 289, 4 bytes for each of the
// 32 slots. They are zeroed because the pages they name are gone. The index count is kept along
// with the descriptors, so the same indexes exist afterwards, but empty.
void TIndexFile::EmptyFile() {
  TBufferedFile::EmptyFile();
  StoreI32(FHeader.data() + IDXH_CHANGECOUNT, 0);
  StoreI32(FHeader.data() + IDXH_FREEPAGE, 0);
  StoreI32(FHeader.data() + IDXH_NEXTPAGE, 1);
  std::memset(FHeader.data() + IDXH_ROOTS, 0, 4 * IndexSlotCount);
  std::memset(FHeader.data() + IDXH_SECONDPAGES, 0, 4 * IndexSlotCount);
  FHeaderModified = true;
}

// --- pages ------------------------------------------------------------------------------------

bool TIndexFile::AllocatePage(TBufferCursor* cursor, Byte slot, TPage*& page) {
  page = nullptr;
  const Integer head = GetFreePageHead();
  // A free page is reused before the file grows; with 12 pages and an empty chain the new page is
  // number 13.
  const Integer number = head != 0 ? head : GetPhysicalCount() + 1;
  if (head != 0 && !IsValidPageNumber(head)) RaiseCorruptError();
  TBuffer* buffer = nullptr;
  // On false the free chain has not been touched, so the caller can simply try again.
  if (!GetBuffer(cursor, slot, number, false, BufferDirectionNone, buffer)) return false;
  auto* result = static_cast<TPage*>(buffer);
  if (head != 0) {
    // The link is read before Clear prepares the page for its new use. With head 7 linking to 4,
    // page 7 is handed out and 4 becomes the head; a link of 0 ends the chain and is valid.
    const Integer next = result->GetNextPage();
    if (next == head || !IsValidPageNumber(next)) {
      // Raising the error does not return, so the pin has to be given back first.
      ReleaseBuffer(result);
      RaiseCorruptError();
    }
    SetFreePageHead(next);
  }
  result->Clear(slot);
  result->SetModified(true);
  page = result;
  return true;
}

void TIndexFile::FreePage(TPage* page) {
  page->SetKeyCount(0);
  page->SetPriorPage(0);
  // The free chain runs through the next-page links, last in first out: freeing 7 while the head
  // is 4 links 7 to 4 and makes 7 the head, which the next AllocatePage takes.
  page->SetNextPage(GetFreePageHead());
  page->SetModified(true);
  SetFreePageHead(page->GetNumber());
}

// --- descriptor operations ------------------------------------------------------------------

void TIndexFile::CheckKeyFields(const TIndexDesc& desc) {
  if (FDataFile == nullptr) return;
  // FieldCount is a byte and can say up to 255, but the array holds 128 numbers.
  const Integer count = std::min<Integer>(desc.FieldCount, MaxIndexKeyFields);
  for (Integer i = 0; i < count; ++i) {
    const SmallInt number = desc.FieldNumbers[size_t(i)];
    // The system fields have negative numbers and no field descriptor to find, so they are
    // accepted before the lookup.
    if (number == KEYFIELD_RECORDID || number == KEYFIELD_RECORDHASH) continue;
    const TFieldDesc* field = number > 0 ? FDataFile->FindFieldDesc(number) : nullptr;
    if (field == nullptr || field->DataType == FIELD_TYPE_BLOB) {
      // The primary index is stored without a name, so the error message gets a readable one.
      const String indexName = desc.IndexName.empty() ? String("Primary") : desc.IndexName;
      FRegistry.GetEngine().RaiseError(
          ZDB_SEARCHCOLREQD,
          TEngineErrorContext{.Database = GetTable().GetDatabaseName(),
                              .Table = GetFileName(),
                              .Field = field != nullptr ? field->FieldName : IntToStr(number),
                              .Index = indexName});
    }
  }
}

// Replaces the whole definition and drops the root, since pages built for the old key layout
// cannot be read by the new one. The index is empty until it is built again.
void TIndexFile::SetIndexDesc(Integer slot, const TIndexDesc& desc) {
  slot = ClampSlot(slot);
  TIndexDesc d = desc;
  if (d.IndexName.size() > size_t(MaxIndexNameLength)) d.IndexName.resize(MaxIndexNameLength);
  d.Changed = 0;
  // The repair mark belongs to the slot, not to the incoming definition, so it survives the
  // replacement.
  d.Removed = FDescs.Get(slot).Removed;
  FDescs.Set(slot, d);
  SetRoot(slot, 0);
  MarkModified();
}

// Unlike SetIndexDesc, this keeps the root, key length, field count and compression, so the
// existing pages still decode. Callers must pass only changes that leave the stored keys valid,
// such as a new name or renumbered fields.
void TIndexFile::UpdateIndexDesc(Integer slot, const TIndexDesc& desc) {
  TIndexDesc& d = FDescs.Edit(ClampSlot(slot));
  d.IndexName = desc.IndexName.substr(0, MaxIndexNameLength);
  d.FieldNumbers = desc.FieldNumbers;
  d.FieldDescending = desc.FieldDescending;
  MarkModified();
}

void TIndexFile::SetPrimaryIndex(const TIndexDesc& desc) {
  // A first field of 0 is a cleared slot and RecordID is the default key; anything else, the
  // record hash included, counts as a defined primary index.
  const SmallInt first = FDescs.Get(0).FieldNumbers[0];
  if (first != 0 && first != KEYFIELD_RECORDID) RaiseError(ZDB_PRIMARYKEYREDEFINE);
  // Has to be tested here, because CheckKeyFields looks at no more than the first 128 fields.
  if (desc.FieldCount > MaxIndexKeyFields) RaiseError(ZDB_INDEXLIMIT);
  CheckKeyFields(desc);
  TIndexDesc d = desc;
  d.IndexName.clear();
  d.Unique = true;
  d.Changed = 0;
  d.Removed = false;
  FDescs.Set(0, d);
  SetRoot(0, 0);
  SetTextParamPage(0, 0);
  MarkModified();
}

void TIndexFile::AddIndex(const TIndexDesc& desc) {
  const Integer count = GetIndexCount();
  if (count >= MaxSecondaryIndexes || desc.FieldCount > MaxIndexKeyFields) RaiseError(ZDB_INDEXLIMIT);
  const String name = Trim(desc.IndexName);
  const TEngineErrorContext context{
      .Database = GetTable().GetDatabaseName(), .Table = GetFileName(), .Index = desc.IndexName};
  if (name.empty()) RaiseError(ZDB_INDEXNAMEREQUIRED);
  if (!IsValidNameStart(name[0])) FRegistry.GetEngine().RaiseError(ZDB_INVALIDINDEXNAME, context);
  const String normal = NormalIndexName(name);
  // Starts at 1 because the primary index has no name. Names are compared trimmed and upper-cased,
  // so " byname" collides with "ByName".
  for (Integer slot = 1; slot <= count; ++slot)
    if (NormalIndexName(FDescs.Get(slot).IndexName) == normal)
      FRegistry.GetEngine().RaiseError(ZDB_INDEXEXISTS, context);
  CheckKeyFields(desc);
  const Integer slot = count + 1;
  // SetIndexDesc carries over the slot's Removed mark, so an old one must be cleared first. All
  // checks are done by now, and a refused index has changed nothing.
  FDescs.Clear(slot);
  SetIndexDesc(slot, desc);
  SetTextParamPage(slot, 0);
  // The count goes up last, once the new slot is filled.
  SetIndexCount(slot);
}

void TIndexFile::DeleteIndex(Integer slot, bool remove) {
  const Integer count = GetIndexCount();
  if (slot < 0 || slot >= IndexSlotCount) return;
  if (remove) {
    if (slot < 1 || slot > count || slot > MaxSecondaryIndexes) return;
    // Closes the gap by moving descriptor, root and second page number together: deleting slot 2
    // of 4 moves 3 to 2 and 4 to 3. Slot numbers above the deleted one are therefore stale
    // afterwards. The last copy is from 30 to 29, so the text index in slot 31 never moves down.
    for (Integer s = slot; s < MaxSecondaryIndexes; ++s) {
      FDescs.Set(s, FDescs.Get(s + 1));
      SetRoot(s, GetRoot(s + 1));
      SetTextParamPage(s, GetTextParamPage(s + 1));
    }
    FDescs.Clear(MaxSecondaryIndexes);
    SetRoot(MaxSecondaryIndexes, 0);
    SetTextParamPage(MaxSecondaryIndexes, 0);
    SetIndexCount(count - 1);
  } else {
    // Only the root is forgotten; the pages below it are not put on the free chain here.
    SetRoot(slot, 0);
    if (slot == 0 && !HasDefaultPrimary()) FDescs.Set(0, DefaultPrimaryIndexDesc());
  }
  MarkModified();
}

// Slot 0 is searched too, and its name is empty, so a blank name finds the primary index. The text
// index is not searched.
bool TIndexFile::IndexExists(const String& name) const {
  const String normal = NormalIndexName(name);
  const Integer count = std::min<Integer>(GetIndexCount(), MaxSecondaryIndexes);
  for (Integer slot = 0; slot <= count; ++slot)
    if (NormalIndexName(FDescs.Get(slot).IndexName) == normal) return true;
  return false;
}

bool TIndexFile::HasDefaultPrimary() const { return FDescs.Get(0).FieldNumbers[0] == KEYFIELD_RECORDID; }

// --- accessors ---------------------------------------------------------------------------------

const TIndexDesc& TIndexFile::GetIndexDesc(Integer slot) const { return FDescs.Get(ClampSlot(slot)); }

TIndexGeometry TIndexFile::GetIndexGeometry(Integer slot) const { return IndexGeometryOf(GetIndexDesc(slot)); }

Integer TIndexFile::GetRoot(Integer slot) const { return LoadI32(FHeader.data() + IDXH_ROOTS + 4 * ClampSlot(slot)); }

void TIndexFile::SetRoot(Integer slot, Integer page) { SetHeaderInt(IDXH_ROOTS + 4 * ClampSlot(slot), page); }

Integer TIndexFile::GetTextParamPage(Integer slot) const {
  return LoadI32(FHeader.data() + IDXH_SECONDPAGES + 4 * ClampSlot(slot));
}

void TIndexFile::SetTextParamPage(Integer slot, Integer page) {
  SetHeaderInt(IDXH_SECONDPAGES + 4 * ClampSlot(slot), page);
}

Integer TIndexFile::GetFreePageHead() const { return LoadI32(FHeader.data() + IDXH_FREEPAGE); }

// Only looks: neither the chain nor the header moves, and a second call gives the same number
// until a page is taken or freed.
Integer TIndexFile::GetNextFreePage() const {
  const Integer head = GetFreePageHead();
  return head != 0 ? head : LoadI32(FHeader.data() + IDXH_NEXTPAGE);
}

void TIndexFile::SetFreePageHead(Integer page) { SetHeaderInt(IDXH_FREEPAGE, page); }

Integer TIndexFile::GetIndexCount() const { return FHeader[IDXH_INDEXCOUNT]; }

// Changes the header byte alone; AddIndex and DeleteIndex mark the descriptors through
// MarkModified.
void TIndexFile::SetIndexCount(Integer count) {
  if (FHeader[IDXH_INDEXCOUNT] == Byte(count)) return;
  FHeader[IDXH_INDEXCOUNT] = Byte(count);
  FHeaderModified = true;
}

bool TIndexFile::IsValidPageNumber(Integer n) {
  // Pages are numbered from 1; 0 is let through because it stands for an empty root or the end of
  // a chain.
  if (n == 0) return true;
  const Integer pages = GetPhysicalCount();
  return pages > 0 && n >= 1 && n <= pages;
}

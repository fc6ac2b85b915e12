/*
 * Keeps the header, field descriptors and fixed-length records of a table's data file on top of a
 * buffered file in which one buffer is one record. Opening goes through ReadHeader, which loads
 * and checks the header, settles the password and then decodes the descriptors, because each step
 * needs the one before it. Header setters change the image in memory and flag it as modified; the
 * descriptors have a flag of their own and are written by WriteFieldDescriptors. Deleted records
 * form a chain that starts in the header: FreeRecord adds to its front and NewRecord takes from
 * it. Locks are single bytes or ranges counted downwards from one top offset.
 */
#include "engine/core/storage/DataFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/core/storage/BlobFileFormat.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/FileVerify.h"
#include "engine/core/text/LocaleCompare.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace detail {

// A block must be larger than its own header to hold any data, so a size equal to BlockHeaderSize
// is refused while MaxBlobBlockSize itself is accepted.
bool ValidBlockSize(Integer size) { return size > BlockHeaderSize && size <= MaxBlobBlockSize; }

}  // namespace detail

// The two pseudo-descriptors are built per file because GetFieldDesc and FindFieldDescByName hand
// out pointers to them that callers can write through.
TDataFile::TDataFile(TBufferedTable* table) : TBufferedFile(table) {
  FRecordIDDesc = RecordIDFieldDesc();
  FRecordHashDesc = RecordHashFieldDesc();
}

TDataFile::TDataFile(TBufferedTable* table, TFileRegistry& registry) : TBufferedFile(table, registry) {
  FRecordIDDesc = RecordIDFieldDesc();
  FRecordHashDesc = RecordHashFieldDesc();
}

TDataFile::~TDataFile() {
  // The table holds a bare pointer to FCipher, which goes away with this object. A cipher that the
  // table got elsewhere is left in place.
  if (GetTable().Cipher == &FCipher) GetTable().Cipher = nullptr;
}

TEngineErrorContext TDataFile::ErrorContext() const {
  TEngineErrorContext context;
  context.Database = GetTable().GetDatabaseName();
  context.Table = GetFileName();
  return context;
}

// --- opening ------------------------------------------------------------------------------------

void TDataFile::Open() { ReadHeader(); }

void TDataFile::Close() {
  TBufferedFile::Close();
  FFields.clear();
  // Descriptor changes still unwritten at this point are dropped.
  FDescriptorsModified = false;
}

void TDataFile::CreateFile() {
  TBufferedFile::CreateFile();
  FFields.clear();
  FDescriptorsModified = false;
}

// The image and the descriptor list are emptied before the read, so nothing from an earlier open
// mixes with the new header.
void TDataFile::ReadHeader(bool checkLayout) {
  if (!IsOpen()) TBufferedFile::Open();
  FHeader.fill(0);
  FFields.clear();
  FDescriptorsModified = false;
  ReloadHeader();
  if (checkLayout) {
    CheckDataHeader(Header(), ErrorContext());
  } else {
    CheckTableHeaderStamp(FHeader.data(), ErrorContext());
    // The field count sizes the read in ReadFieldDescriptors, so it has to be bounded even when
    // the rest of the layout goes unchecked.
    if (GetFieldCount() > MaxTableFieldCount) RaiseEngineError(ZDB_HEADERCORRUPT, ErrorContext());
  }
  GetTable().Encrypted = GetHeaderEncrypted();
  // This has to come before the descriptors are read: they are enciphered in an encrypted table,
  // and Decipher needs the cipher installed here.
  if (GetHeaderEncrypted()) CheckPassword();
  ReadFieldDescriptors();
  if (checkLayout) CheckFieldDescriptors(Header(), FFields, ErrorContext());
  // Buffer size and first record offset follow from the record length and field count just read,
  // so the cache starts afresh.
  ResetCache();
}

// After ReadHeader the list is empty and simply takes the new vector. On a direct call with an
// unchanged count the elements are overwritten where they are, so pointers from GetFieldDesc stay
// valid; a changed count makes them invalid.
void TDataFile::ReadFieldDescriptors() {
  const Integer count = GetFieldCount();
  std::vector<Byte> data(size_t(count) * FieldDescSize);
  if (!data.empty()) {
    ReadAt(TableHeaderSize, data.data(), Integer(data.size()));
    Decipher(data.data(), Integer(data.size()));
  }
  std::vector<TFieldDesc> fields = DecodeFieldDescriptors(data.data(), count);
  // In place while the count stands: callers keep descriptors of the table between reads.
  if (fields.size() == FFields.size())
    std::copy(fields.begin(), fields.end(), FFields.begin());
  else
    FFields = std::move(fields);
  FDescriptorsModified = false;
}

bool TDataFile::WriteFieldDescriptors() {
  if (!FDescriptorsModified) return false;
  std::vector<Byte> data = EncodeFieldDescriptors(FFields);
  if (!data.empty()) {
    // Only the encoded copy is enciphered; FFields stays readable in memory.
    Encipher(data.data(), Integer(data.size()));
    WriteAt(TableHeaderSize, data.data(), Integer(data.size()));
  }
  if (GetForceBufferFlush()) Flush();
  GetTable().SetWritten();
  FDescriptorsModified = false;
  return true;
}

// All checks run before the first assignment, so a refused list leaves the header and the old
// descriptors as they were.
void TDataFile::SetFieldDescriptors(const std::vector<TFieldDesc>& fields) {
  const Integer count = Integer(fields.size());
  if (count > MaxTableFieldCount) RaiseError(ZDB_RECTOOBIG);
  const Integer blobs = CountBlobFields(fields.data(), count);
  if (blobs > MaxTableBlobFields) RaiseError(ZDB_BLOBLIMIT);
  // A block size of 0 passes here, which lets the fields be set before SetHeaderInfo. That method
  // tests the size again once BLOB fields exist, so either order of the two calls ends with a
  // checked size.
  if (blobs > 0 && GetBlobBlockSize() != 0 && !detail::ValidBlockSize(GetBlobBlockSize())) RaiseError(ZDB_BLOBLIMIT);
  const Integer length = ComputeRecordLength(fields.data(), count);
  // The length goes into the header as a Word, so it is limited before the cast below could cut
  // it.
  if (length >= RecordLengthLimit) RaiseError(ZDB_RECTOOBIG);
  FFields = fields;
  Header().SetFieldCount(Word(count));
  Header().SetBlobFieldCount(Word(blobs));
  Header().SetRecordLength(Word(length));
  FHeaderModified = true;
  FDescriptorsModified = true;
}

void TDataFile::SetHeaderInfo(Cardinal localeId, Word userMajorVersion, Integer lastAutoInc, Integer blobBlockSize,
                              Integer indexPageSize, const String& description,
                              const TPasswordCheck& passwordCheck, bool encrypted, Word userMinorVersion) {
  if (GetBlobFieldCount() > 0 && !detail::ValidBlockSize(blobBlockSize)) RaiseError(ZDB_BLOBLIMIT);
  // This is a view onto FHeader, not a copy of the values: each setter changes the image directly.
  TDataHeader h = Header();
  h.SetLocaleId(localeId);
  h.SetUserMajorVersion(userMajorVersion);
  h.SetLastAutoInc(lastAutoInc);
  h.SetBlobBlockSize(blobBlockSize);
  h.SetIndexPageSize(indexPageSize);
  h.SetDescription(description);
  h.SetPasswordCheck(passwordCheck);
  h.SetEncrypted(encrypted);
  h.SetUserMinorVersion(userMinorVersion);
  GetTable().Encrypted = encrypted;
  FHeaderModified = true;
}

void TDataFile::EmptyFile() {
  TBufferedFile::EmptyFile();
  TDataHeader h = Header();
  h.SetChangeCount(0);
  // The free head and the next record number are reset together with the truncation. An old head
  // would lead NewRecord to a record that is gone; with 0 and 1 the next record taken is number 1.
  h.SetFreeHead(0);
  h.SetLastRecordID(0);
  h.SetLastAutoInc(0);
  h.SetRecordCount(0);
  h.SetNextRecord(1);
  FHeaderModified = true;
}

void TDataFile::VerifyHeader() { VerifyDataFileHeader(*this); }

bool TDataFile::RepairHeader(TBufferCursor* cursor, bool verifyOnly) {
  return RepairDataFileHeader(*this, cursor, verifyOnly);
}

// The descriptors are decoded as they arrive, without Decipher, so the caller must pass them in
// plain form even for an encrypted table. The password only installs the cipher for later use.
void TDataFile::ReadRemoteHeader(const Byte* header, const String* password, const Byte* descriptors,
                                 size_t descriptorBytes) {
  std::memcpy(FHeader.data(), header, TableHeaderSize);
  FFields.clear();
  CheckDataHeader(Header(), ErrorContext());
  GetTable().Encrypted = GetHeaderEncrypted();
  if (password != nullptr) InstallCipher(*password);
  const Integer count = GetFieldCount();
  // The exact size is required before decoding, which reads count descriptors from the bare
  // pointer: 3 fields need 3 × 768 = 2304 bytes.
  if (descriptors == nullptr || descriptorBytes != size_t(count) * FieldDescSize)
    RaiseEngineError(ZDB_HEADERCORRUPT, ErrorContext());
  std::vector<TFieldDesc> fields = DecodeFieldDescriptors(descriptors, count);
  CheckFieldDescriptors(Header(), fields, ErrorContext());
  FFields = std::move(fields);
  // The image mirrors the server's header, so there is nothing of it to write back.
  FHeaderModified = false;
  FDescriptorsModified = false;
}

void TDataFile::ReadRemoteCounters(Integer physicalCount, Integer lastAutoInc, TDateTime lastUpdated,
                                   Integer recordCount) {
  TDataHeader h = Header();
  // The header stores the number after the last record, so a count of 10 becomes 11. A negative
  // count, or INT_MAX, where adding 1 would overflow, gives 1, the value of an empty file.
  h.SetNextRecord(physicalCount < 0 || physicalCount == INT_MAX ? 1 : physicalCount + 1);
  h.SetLastAutoInc(lastAutoInc);
  // The stored time is shifted by the bias; GetLastUpdated adds it back.
  h.SetLastUpdatedRaw(lastUpdated - LastUpdatedBias);
  h.SetRecordCount(recordCount);
}

// --- password -----------------------------------------------------------------------------------------

void TDataFile::SetTablePassword(const String& password) { InstallCipher(password); }

// The table is given the address of the member, so installing another password replaces the cipher
// behind the same pointer.
void TDataFile::InstallCipher(const String& password) {
  const TMD5Digest key = TablePasswordKey(password);
  FCipher = FRegistry.GetEngine().InitCrypto(key.data(), Integer(key.size()));
  GetTable().Cipher = &FCipher;
}

void TDataFile::CheckPassword() {
  // A table that brings its own cipher has already found its password.
  TCryptoContext* cipher = GetTable().GetCipher();
  if (cipher != nullptr && cipher != &FCipher) return;
  // An own cipher from an earlier read is dropped and the password asked for again, so a failure
  // below leaves the table with no cipher instead of an outdated one.
  GetTable().Cipher = nullptr;
  String password;
  // The password must also fit the check value in the header. Without a handler, the table is
  // refused.
  if (OnTablePassword && OnTablePassword(*this, password) && PasswordFitsCheck(password, Header().GetPasswordCheck())) {
    InstallCipher(password);
    return;
  }
  RaiseError(ZDB_NOTSUFFTABLERIGHTS);
}

// --- header values ----------------------------------------------------------------------------------

Integer TDataFile::GetNextFreeRecord() const {
  // Only looks and takes nothing: the head of the free chain if there is one, otherwise the number
  // after the last record. NewRecord chooses the same way.
  const Integer head = GetFreeRecordHead();
  return head != 0 ? head : Header().GetNextRecord();
}

void TDataFile::SetFreeRecordHead(Integer value) {
  if (GetFreeRecordHead() == value) return;
  Header().SetFreeHead(value);
  FHeaderModified = true;
}

void TDataFile::SetRecordCount(Integer value) {
  if (GetRecordCount() == value) return;
  Header().SetRecordCount(value);
  FHeaderModified = true;
}

void TDataFile::IncRecordCount() {
  Header().SetRecordCount(GetRecordCount() + 1);
  FHeaderModified = true;
}

void TDataFile::DecRecordCount() {
  Header().SetRecordCount(GetRecordCount() - 1);
  FHeaderModified = true;
}

void TDataFile::SetLastRecordID(Integer value) {
  if (GetLastRecordID() == value) return;
  Header().SetLastRecordID(value);
  FHeaderModified = true;
}

Integer TDataFile::NextRecordID() {
  const Integer id = NextTableIdentifier(GetLastRecordID());
  // The identifier is stored in the header as it is handed out, so the next call continues from it
  // even if the record is not kept.
  SetLastRecordID(id);
  return id;
}

void TDataFile::SetLastAutoInc(Integer value) {
  if (GetLastAutoInc() == value) return;
  Header().SetLastAutoInc(value);
  FHeaderModified = true;
}

Integer TDataFile::NextBlobId() {
  const Integer id = NextTableIdentifier(GetLastBlobId());
  if (id != GetLastBlobId()) {
    Header().SetLastBlobId(id);
    FHeaderModified = true;
  }
  return id;
}

// Stamps the time into the image just before it is written, so the header carries the time of its
// own write.
void TDataFile::BeforeHeaderWrite() { Header().SetLastUpdatedRaw(Now() - LastUpdatedBias); }

// --- descriptors ---------------------------------------------------------------------------------------

TFieldDesc* TDataFile::GetFieldDesc(Integer number) {
  if (number == -1) return &FRecordIDDesc;
  if (number == -2) return &FRecordHashDesc;
  if (number < 1 || number > Integer(FFields.size())) return nullptr;
  return &FFields[size_t(number - 1)];
}

// Searches by the stored field number, unlike GetFieldDesc, which takes a slot. If slot 3 holds
// field number 7, this finds it for 7 and sets its Position to 3, while GetFieldDesc(7) looks at
// slot 7.
TFieldDesc* TDataFile::FindFieldDesc(Integer number) {
  for (size_t i = 0; i < FFields.size(); ++i) {
    if (FFields[i].FieldNo != number) continue;
    FFields[i].Position = Word(i + 1);
    return &FFields[i];
  }
  return nullptr;
}

TFieldDesc* TDataFile::FindFieldDescByName(const String& name) {
  if (AnsiSameText(name, RecordIDFieldName)) return &FRecordIDDesc;
  if (AnsiSameText(name, RecordHashFieldName)) return &FRecordHashDesc;
  const Cardinal locale = GetLocaleId();
  for (size_t i = 0; i < FFields.size(); ++i) {
    // Field names compare under the table's own locale. The pseudo names were tested first, so a
    // real field with one of those names cannot be found by name.
    if (LocaleCompareText(locale, name, FFields[i].FieldName, 0, true) != 0) continue;
    FFields[i].Position = Word(i + 1);
    return &FFields[i];
  }
  return nullptr;
}

Integer TDataFile::GetFieldNumber(const String& name) {
  // Answered before the lookup, so that −1 and −2 do not depend on the Position held in the
  // pseudo-descriptors.
  if (AnsiSameText(name, RecordIDFieldName)) return -1;
  if (AnsiSameText(name, RecordHashFieldName)) return -2;
  const TFieldDesc* desc = FindFieldDescByName(name);
  return desc != nullptr ? desc->Position : 0;
}

// Copies only what leaves the record layout alone; stored sizes and offsets are not taken over, so
// the header's record length still fits. Texts longer than their limit are cut, and a position
// outside the list is ignored.
void TDataFile::UpdateFieldDesc(Integer position, const TFieldDesc& desc) {
  if (position < 1 || position > Integer(FFields.size())) return;
  TFieldDesc& f = FFields[size_t(position - 1)];
  f.FieldNo = desc.FieldNo;
  f.FieldName = desc.FieldName.substr(0, 60);
  f.SubType = desc.SubType;
  f.Description = desc.Description.substr(0, 100);
  f.Required = desc.Required;
  f.MinValue = desc.MinValue.substr(0, 100);
  f.MaxValue = desc.MaxValue.substr(0, 100);
  f.DefaultValue = desc.DefaultValue.substr(0, 100);
  FDescriptorsModified = true;
}

// --- records --------------------------------------------------------------------------------------------

bool TDataFile::NewRecord(TBufferCursor* cursor, TBuffer*& record) {
  record = nullptr;
  const Integer head = GetFreeRecordHead();
  const Integer number = head != 0 ? head : Header().GetNextRecord();
  // The head is checked against the file before it is used as a record number to read.
  if (head != 0 && (head < 0 || head > GetPhysicalCount())) RaiseCorruptError();
  TBuffer* buffer = nullptr;
  // On false nothing has been taken: record stays null and the free chain is unchanged.
  if (!GetBuffer(cursor, 0, number, false, BufferDirectionNone, buffer)) return false;
  if (head != 0) {
    // A chain that leads to a live record or out of the file is corrupt.
    const Byte* data = buffer->GetDataPtr();
    const Integer link = GetRecordLink(data);
    // The link of a deleted record is the next free one, with 0 ending the chain. A record linking
    // to itself would be handed out again and again.
    if (!IsRecordDeleted(data) || link < 0 || link > GetPhysicalCount() || link == number) {
      ReleaseBuffer(buffer);
      RaiseCorruptError();
    }
    // Moves the head past the record taken: with head 5 and record 5 linking to 2, the caller gets
    // 5 and the head becomes 2.
    SetFreeRecordHead(link);
  }
  buffer->Clear(0);
  // A live record carries its own number in the link field, so the chain link must be read out
  // before this overwrites it.
  SetRecordLink(buffer->GetDataPtr(), number);
  buffer->SetModified(true);
  record = buffer;
  return true;
}

void TDataFile::FreeRecord(TBuffer* record) {
  Byte* data = record->GetDataPtr();
  SetRecordStatus(data, RECORD_STATUS_DELETED);
  // The old head has to go into the record before the head is changed, or the rest of the chain is
  // lost. With head 2, freeing record 5 makes 5 link to 2 and the head 5.
  SetRecordLink(data, GetFreeRecordHead());
  SetFreeRecordHead(record->GetNumber());
  record->SetModified(true);
}

bool TDataFile::ReadRecord(TBufferCursor* cursor, Integer number, Byte* dest) {
  if (number < 1 || number > GetPhysicalCount()) RaiseCorruptError();
  TBuffer* buffer = nullptr;
  if (!GetBuffer(cursor, 0, number, false, BufferDirectionNone, buffer)) return false;
  std::memcpy(dest, buffer->GetDataPtr(), size_t(GetRecordLength()));
  ReleaseBuffer(buffer);
  // A deleted record keeps its link as read, since there it is the next free record and not its
  // own number.
  if (!IsRecordDeleted(dest)) SetRecordLink(dest, number);
  return true;
}

TMD5Digest TDataFile::RecordHash(const Byte* record) const {
  return ComputeRecordHash(record, GetRecordLength(), FFields.data(), Integer(FFields.size()));
}

// --- locks ------------------------------------------------------------------------------------------------

Int64 TDataFile::LockTop() const {
  return GetTable().GetLimits().GetDataFileLockTop();
}

// Record n is the single byte at the top minus n. With a top of 10000, record 1 is byte 9999 and
// record 1000 is byte 9000.
bool TDataFile::LockRecord(Integer number) { return TryLockRegion(true, LockTop() - number, 1); }
bool TDataFile::UnlockRecord(Integer number) { return TryLockRegion(false, LockTop() - number, 1); }
bool TDataFile::LockTable() {
  const Int64 m = GetMaxRecordCount();
  // Covers the bytes of records 1 to m in one range, so it collides with a lock on any single
  // record. With a top of 10000 and m 1000 that is bytes 9000 to 9999.
  return TryLockRegion(true, LockTop() - m, m);
}
bool TDataFile::UnlockTable() {
  const Int64 m = GetMaxRecordCount();
  return TryLockRegion(false, LockTop() - m, m);
}
bool TDataFile::LockSemaphore(Integer number) {
  // Semaphores lie below the record range, so they collide with neither record nor table locks. In
  // the same example semaphore 1 is byte 8999; numbers must start at 1, as 0 would fall on the
  // last record's byte.
  return TryLockRegion(true, LockTop() - GetMaxRecordCount() - number, 1);
}
bool TDataFile::UnlockSemaphore(Integer number) {
  return TryLockRegion(false, LockTop() - GetMaxRecordCount() - number, 1);
}

// --- geometry ------------------------------------------------------------------------------------------------

TBuffer* TDataFile::CreateBuffer() { return new TRecord(this); }

void TDataFile::RaiseCorruptError() {
  RaiseError(ZDB_FILECORRUPT);
}

void TDataFile::CheckFileLimit() {
  // The record count is refused on reaching its limit, the size only on passing it, so a file may
  // be exactly the maximum size.
  if (GetPhysicalCount() >= GetMaxRecordCount() || GetEndOffset() > GetMaxFileSize()) RaiseError(ZDB_TABLEFULL);
}

Integer TDataFile::GetMaxCacheCount() {
  const TEngineLimits& limits = GetTable().GetLimits();
  return CacheCountFor(limits.MaxTableDataBufferSize, limits.MaxTableDataBufferCount, GetRecordLength(), 36);
}

// Half the cache at most, so one read does not replace all of it; a capacity of 0 or 1 still gives
// one record.
Integer TDataFile::GetReadAheadCount() { return std::max(GetCacheCapacity() / 2, 1); }

namespace {

// A system read of up to a memory page costs about what a read of one record does.
constexpr Integer FileOrderReadBytes = 4096;

}  // namespace

Integer TDataFile::GetFileOrderReadAhead() {
  // As many records as fit in 4096 bytes: 40 for a length of 100, and 1 for a length of 5000,
  // where the division gives 0. The record length must not be zero.
  return std::clamp(FileOrderReadBytes / GetDiskBufferSize(), 1, GetReadAheadLimit());
}

Integer TDataFile::GetReadAheadFor(TBufferCursor* cursor, Byte direction) {
  if (cursor == nullptr) return 1;
  // A lookup's leaf may run on for hundreds of records the read would not take.
  const Integer most = GetReadAheadLimit();
  // The limit is passed in to stop the count early, and a run of 0 becomes 1 so that the wanted
  // record itself is read.
  return std::clamp(cursor->CountPhysicalRun(most, direction), 1, most);
}

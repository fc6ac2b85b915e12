/*
 * Runs one table as a set of three buffered files: data, index and blob. Opening names and opens
 * the files, rebuilds an unreadable index, then reloads the headers under a table lock; closing
 * undoes this once no user or transaction holds the table. Reads go through the files' buffers,
 * and FlushBuffers writes changes back unless a transaction is running. Counters and sizes aren't
 * kept in members but read straight from the header bytes, so the data header must be loaded
 * before they mean anything. For a remote session the file work is skipped and the headers are
 * filled from the server's reply.
 */
#include "engine/core/DataTable.h"

#include <cstring>

#include "engine/core/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/FileRegistry.h"
#include "engine/core/LockFile.h"
#include "engine/core/PathRoutines.h"
#include "engine/core/TextRoutines.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Starting count for both the locked-record bitmap and the unlocked-in-transaction bitmap, which
// the constructor sets up alike.
constexpr Cardinal InitialLockBitmapCount = 8192;

}  // namespace
}  // namespace detail

// One set of hooks shared by all tables, built on the first call. The reference is writable, so
// the three factories can be filled in here before the first table is constructed; the other hooks
// may stay empty and are tested before each use.
TTableFileKinds& TDataTable::FileKinds() {
  static TTableFileKinds kinds;
  return kinds;
}

TDataTable::TDataTable(TDataDirectory* directory)
    : FDirectory(directory),
      FLockedRecords(detail::InitialLockBitmapCount),
      FUnlockedInTransaction(detail::InitialLockBitmapCount),
      FPassword(directory ? directory->GetSession() : nullptr) {
  // A table without a session takes its settings from the process's engine.
  const TDataEngine* engine = GetSession() ? GetSession()->GetEngine() : Engine();
  // A zero or negative MaxSemaphores counts as unset and gives 1024 slots.
  FLockedSemaphores.SetCount(Cardinal(engine->MaxSemaphores > 0 ? engine->MaxSemaphores : 1024));
  TTableFileKinds& kinds = FileKinds();
  if (!kinds.CreateDataFile || !kinds.CreateIndexFile || !kinds.CreateBlobFile)
    Engine()->RaiseError(ZDB_OSUNKNOWN, TEngineErrorContext{.Table = "table files"});
  FDataFile = kinds.CreateDataFile(this);
  FIndexFile = kinds.CreateIndexFile(this);
  FBlobFile = kinds.CreateBlobFile(this);
}

// An exception leaving a destructor would end the process, so a failing Close is swallowed. Close
// comes before the resets because it still works on all three files.
TDataTable::~TDataTable() {
  try {
    Close(true, false);
  } catch (...) {
  }
  FBlobFile.reset();
  FIndexFile.reset();
  FDataFile.reset();
}

// --- context ---------------------------------------------------------------------------------------

TDataSession* TDataTable::GetSession() const { return FDirectory ? FDirectory->GetSession() : Session; }

bool TDataTable::IsRemote() const {
  const TDataSession* session = GetSession();
  return session && session->GetRemote();
}

bool TDataTable::GetEncrypted() const { return FDataFile && FDataFile->GetHeader()[DataHeaderEncrypted] != 0; }

// Null tells the caller that no password has been taken on, so there is no cipher to use.
TCryptoContext* TDataTable::GetCipher() { return FPassword.Password.empty() ? nullptr : &FPassword.Cipher; }

String TDataTable::GetTableName() const { return DisplayName.empty() ? TableName : DisplayName; }

String TDataTable::GetDatabaseName() const { return FDirectory ? FDirectory->GetDisplayName() : DatabaseName; }

Integer TDataTable::ReadReplyItem(void* buffer, size_t capacity) { return GetSession()->ReadValue(buffer, capacity); }

// Raises the error with the display names of table and database where they are set. The password
// loops below rely on this call not returning.
void TDataTable::Fail(Word code) const {
  TEngineErrorContext context;
  context.Table = GetTableName();
  context.Database = GetDatabaseName();
  Engine()->RaiseError(code, context);
}

// Judged by the blob field count in the data header, not by what is on disk, so the data header
// has to be loaded or initialised first.
bool TDataTable::HasBlobFile() const { return GetBlobFieldCount() > 0; }

Integer TDataTable::GetLockSlot() const { return FLockEntry ? FLockEntry->Slot : 0; }

// --- life cycle -----------------------------------------------------------------------------------------

void TDataTable::SetFileNames(bool withTemporary) {
  const TDataEngine* e = GetSession()->GetEngine();
  const String dir = FDirectory ? FDirectory->GetDirectory() : String();
  const bool inMemory = FDirectory && FDirectory->IsMemory();
  // Each file name starts from the data file's name and swaps the extension. With a table Orders
  // and extensions .dat and .idx, Orders.dat would become Orders.idx for the index.
  const String base = TableName + e->TableDataExtension;
  struct {
    TBufferedFile* file;
    const String& normal;
    const String& temporary;
  } files[] = {{FDataFile.get(), e->TableDataExtension, e->TableDataTempExtension},
               {FIndexFile.get(), e->TableIndexExtension, e->TableIndexTempExtension},
               {FBlobFile.get(), e->TableBlobExtension, e->TableBlobTempExtension}};
  for (auto& f : files) {
    f.file->FileName = dir + ChangeTableFileExt(base, e->TableDataExtension, Temporary ? f.temporary : f.normal);
    f.file->Exclusive = Exclusive;
    f.file->ReadOnly = ReadOnly;
    f.file->InMemory = inMemory;
    // CreateFiles passes false here, so a temporary table gets its temporary extensions but its
    // file objects aren't marked temporary while they are created.
    f.file->Temporary = withTemporary && Temporary;
  }
}

// Opens the files, or just counts another user if they are open already. With noUser set the user
// count is left alone, and the caller must pair that with a Close that also has noUser set.
void TDataTable::Open(bool noUser, bool verify) {
  // Counted before the FOpen test, so that a second opener of an open table is recorded too and
  // its Close is balanced.
  if (!noUser) AddUser();
  if (FOpen) return;
  if (IsRemote()) {
    FOpen = true;
    return;
  }
  try {
    FIndexRecreated = false;
    // Set before the files are opened because Close returns at once when FOpen is false, and the
    // handler below calls Close to clean up.
    FOpen = true;
    SetFileNames(true);
    FDataFile->Open();
    try {
      FIndexFile->Open();
    } catch (const EZDBEngineError& e) {
      // Only a missing or an unreadable index leads to a rebuild. Other errors, such as a refused
      // access, go to the caller with the index file left as it is.
      if (e.EngineErrorCode != ZDB_OSENOENT && e.EngineErrorCode != ZDB_READERR) throw;
      FIndexRecreated = true;
      FIndexFile->Close();
      // An index file that exists but cannot be read is kept for repair.
      if (FIndexFile->Exists()) {
        const TDataEngine* engine = GetSession()->GetEngine();
        const String backup = ChangeTableFileExt(FIndexFile->FileName, Temporary ? engine->TableIndexTempExtension
                                                                                   : engine->TableIndexExtension,
                                                 engine->TableIndexBackupExtension);
        // An earlier backup makes way, so the newest unreadable index is the one that is kept.
        FileRegistry().DeleteFile(backup, FIndexFile->InMemory);
        FIndexFile->Rename(backup);
        // Names are set afresh after the rename, so that the file created next gets the index name
        // and not the backup's.
        SetFileNames(true);
      }
      FIndexFile->CreateFile();
      if (FileKinds().InitRecreatedIndex) FileKinds().InitRecreatedIndex(*FIndexFile);
      FIndexFile->WriteHeader(true);
      if (FileKinds().WriteDescriptors) FileKinds().WriteDescriptors(*FIndexFile, true);
      // Closing and reopening sends the new index through the same Open as one that was there from
      // the start, with header and descriptors already on disk.
      FIndexFile->Close();
      FIndexFile->Open();
    }
    // HasBlobFile reads the data header, so this can't move ahead of opening the data file.
    if (HasBlobFile()) FBlobFile->Open();
    bool readOnly = FDataFile->ReadOnly || FIndexFile->ReadOnly;
    bool readOnlyFiles = FDataFile->WriteRefused || FIndexFile->WriteRefused;
    if (HasBlobFile()) {
      readOnly = readOnly || FBlobFile->ReadOnly;
      readOnlyFiles = readOnlyFiles || FBlobFile->WriteRefused;
    }
    ReadOnlyFiles = readOnlyFiles;
    // Read-only spreads from one file to the whole table: if just the blob file refuses writing,
    // data and index aren't written either. The flag is only ever added here, so a table the
    // caller asked to be read-only stays so.
    ReadOnly = ReadOnly || readOnly || readOnlyFiles;
    // No shared locks are needed when the table is exclusive or its files can't be written; the
    // null entry then turns off locking below, and GetLockSlot answers 0.
    FLockEntry = (Exclusive || ReadOnlyFiles || !FDirectory || !FDirectory->GetLocks())
                     ? nullptr
                     : FDirectory->GetLocks()->GetTableLocks(TableName);
    // The result is kept so that the unlock runs only if the lock was really taken, on the normal
    // path and on the failing one alike.
    const bool locked = FLockEntry && FLockEntry->ReadLockTable();
    try {
      ReloadHeaders();
      if (verify) VerifyHeaders();
    } catch (...) {
      if (locked) FLockEntry->ReadUnlockTable();
      throw;
    }
    if (locked) FLockEntry->ReadUnlockTable();
  } catch (...) {
    // Errors from the cleanup are swallowed, so the final rethrow carries the error that made the
    // open fail.
    try {
      Close(true, true);
    } catch (...) {
    }
    FOpen = false;
    if (!noUser) ReleaseUser();
    throw;
  }
}

// Gives up one user and closes the files only if nothing else holds the table. discardTemporary
// lets an exclusive temporary table drop its changed buffers instead of writing them.
void TDataTable::Close(bool discardTemporary, bool noUser) {
  if (!FOpen) return;
  if (!noUser) ReleaseUser();
  // Tested after ReleaseUser, so the last user gets past this line. With two users the first Close
  // leaves the files open and the second goes on.
  if (FInTransaction || FUseCount > 0) return;
  // A directory may keep shared tables open for reuse after their last user. A Close with noUser
  // set ignores this and really closes, as does one on an exclusive table.
  if (FDirectory && FDirectory->KeepTablesOpen && !noUser && !Exclusive) return;
  if (IsRemote()) {
    UnlockAllRecords(false);
    FOpen = false;
    return;
  }
  try {
    if (Exclusive && !ReadOnly) {
      if (Temporary && discardTemporary)
        DiscardBuffers(true, false, false);
      else
        FlushBuffers(true, false, false, false, false);
    }
    UnlockAllRecords(false);
    UnlockAllSemaphores();
    EndRead();
    EndWrite();
  } catch (...) {
    // The same teardown as on the normal path, so a failed flush or unlock still leaves the table
    // closed with its flags reset, and the caller then gets the error.
    FIndexFile->Close();
    FBlobFile->Close();
    FDataFile->Close();
    FIndexRecreated = false;
    Written = false;
    FOpen = false;
    FLockEntry = nullptr;
    throw;
  }
  FIndexFile->Close();
  FBlobFile->Close();
  FDataFile->Close();
  FIndexRecreated = false;
  Written = false;
  FOpen = false;
  FLockEntry = nullptr;
}

// Creates and initialises the files and leaves the table open with one user added. If a step
// fails, the files made so far are removed and the user is released.
void TDataTable::CreateFiles(const TTableCreateParams& params) {
  AddUser();
  FOpen = true;
  if (IsRemote()) return;
  try {
    SetFileNames(false);
    FDataFile->CreateFile();
    // Stays all zero for a table that isn't encrypted.
    TPasswordCheck check{};
    if (params.Encrypted) {
      // The password joins the session first, so GetPasswordDigest can find it there instead of
      // asking for one.
      GetSession()->AddPassword(params.Password);
      GetPasswordDigest(params.Password, check.data());
    }
    // Must run before the HasBlobFile test below, which reads the blob field count out of the data
    // header.
    if (FileKinds().InitDataFile) FileKinds().InitDataFile(*this, params, check);
    FDataFile->WriteHeader(true);
    if (FileKinds().WriteDescriptors) FileKinds().WriteDescriptors(*FDataFile, true);
    FIndexFile->CreateFile();
    if (FileKinds().InitIndexFile) FileKinds().InitIndexFile(*this, params);
    FIndexFile->WriteHeader(true);
    if (FileKinds().WriteDescriptors) FileKinds().WriteDescriptors(*FIndexFile, true);
    if (HasBlobFile()) {
      FBlobFile->CreateFile();
      FBlobFile->WriteHeader(true);
    }
    FLockEntry = (Exclusive || !FDirectory || !FDirectory->GetLocks())
                     ? nullptr
                     : FDirectory->GetLocks()->GetTableLocks(TableName);
  } catch (...) {
    for (TBufferedFile* f : {FDataFile.get(), FIndexFile.get(), FBlobFile.get()}) {
      try {
        // Noted before Close, which would reset it. A file that wasn't open wasn't created by this
        // call, so it is not deleted. Each file has its own try, so trouble with one doesn't keep
        // the others from being removed.
        const bool existed = f->IsOpen();
        f->Close();
        if (existed) f->Delete();
      } catch (...) {
      }
    }
    FOpen = false;
    ReleaseUser();
    throw;
  }
}

void TDataTable::DeleteFiles() {
  if (IsRemote()) return;
  SetFileNames(true);
  FDataFile->Delete();
  FIndexFile->Delete();
  // Presence on disk decides, not the header's field count, because the data file is already gone
  // and the table needn't have been open.
  if (FBlobFile->Exists()) FBlobFile->Delete();
}

// Moves the files to another directory or name, or to backup names. Just the file name part of
// newName counts, with or without the data extension.
void TDataTable::RenameFiles(const String& targetDirectory, const String& newName, bool toBackup) {
  if (IsRemote()) return;
  SetFileNames(true);
  const TDataEngine* e = GetSession()->GetEngine();
  const String stem = RemoveFileExt(ExtractFileName(NormalizePathDelimiters(newName)), e->TableDataExtension) +
                      e->TableDataExtension;
  const String dir = AppendPathDelimiter(targetDirectory);
  struct {
    TBufferedFile* file;
    const String& extension;
    const String& backup;
  } files[] = {{FDataFile.get(), e->TableDataExtension, e->TableDataBackupExtension},
               {FIndexFile.get(), e->TableIndexExtension, e->TableIndexBackupExtension},
               {FBlobFile.get(), e->TableBlobExtension, e->TableBlobBackupExtension}};
  for (auto& f : files) {
    const String target = dir + ChangeTableFileExt(stem, e->TableDataExtension, toBackup ? f.backup : f.extension);
    // The old backup goes even if this table has no file of that kind. Otherwise a blob backup
    // from an earlier table could end up beside a newer data backup.
    if (toBackup && FileRegistry().FileExists(target, f.file->InMemory)) FileRegistry().DeleteFile(target, f.file->InMemory);
    if (!f.file->Exists()) continue;
    f.file->Rename(target);
  }
  // A backup rename leaves TableName alone, so the object still stands for the original name. It
  // changes last, after the files have moved.
  if (!toBackup) TableName = RemoveFileExt(stem, e->TableDataExtension);
}

void TDataTable::BackupIndexFile(const String& directory) {
  if (IsRemote()) return;
  // Buffered index changes are written first, because the copy is made from the file.
  FlushBuffers(false, false, false, false, false);
  const TDataEngine* e = GetSession()->GetEngine();
  FIndexFile->WriteCompressed(AppendPathDelimiter(directory) + TableName + e->TableIndexBackupExtension, 0);
}

// Reads the index back from its backup unless keepCurrent is set. Then the backup is either
// deleted or, if it lies in another directory, moved next to the table.
void TDataTable::RestoreIndexFile(const String& directory, bool keepCurrent, bool deleteBackup) {
  if (IsRemote()) return;
  const TDataEngine* e = GetSession()->GetEngine();
  const String backup = AppendPathDelimiter(directory) + TableName + e->TableIndexBackupExtension;
  const bool inMemory = FIndexFile->InMemory;
  if (!keepCurrent) FIndexFile->ReadCompressed(backup);
  if (deleteBackup) {
    if (FileRegistry().FileExists(backup, inMemory)) FileRegistry().DeleteFile(backup, inMemory);
    return;
  }
  const String own = FDirectory ? FDirectory->GetDirectory() : String();
  // The backup is already beside the table, and moving it would write a file onto itself and then
  // delete it. The comparison ignores case.
  if (AnsiSameText(AppendPathDelimiter(directory), own)) return;
  TEngineFile temp;
  temp.FileName = backup;
  temp.InMemory = inMemory;
  temp.Exclusive = true;
  if (!temp.Exists()) return;
  temp.Open();
  // Moving is a copy followed by a delete, and the source goes only after the copy has been
  // written without an exception.
  temp.WriteCompressed(own + TableName + e->TableIndexBackupExtension, 0);
  temp.Close();
  temp.Delete();
}

void TDataTable::EmptyFiles() {
  for (TBufferedFile* f : {FDataFile.get(), FIndexFile.get(), FBlobFile.get()})
    if (f->IsOpen()) f->EmptyFile();
}

void TDataTable::Empty() {
  EmptyFiles();
  // Buffers are dropped without being written, since they hold content from before the files were
  // emptied.
  DiscardBuffers(true, false, false);
}

void TDataTable::EmptyIndexes() {
  FIndexFile->EmptyFile();
  FIndexFile->FreeAllBuffers();
}

// --- buffers and headers ----------------------------------------------------------------------------------

void TDataTable::TouchHeaders(bool data, bool index, bool blob) {
  if (data && FDataFile->IsOpen()) FDataFile->TouchHeader();
  if (index && FIndexFile->IsOpen()) FIndexFile->TouchHeader();
  if (blob && FBlobFile->IsOpen()) FBlobFile->TouchHeader();
}

// Writes changed buffers, then header, then descriptors of each file. trim also shrinks the cache,
// the three header flags ask for a header write even when no buffer changed, and flushOS pushes
// the result through the operating system's cache.
void TDataTable::FlushBuffers(bool trim, bool dataHeader, bool indexHeader, bool blobHeader, bool flushOS) {
  if (ReadOnly || IsRemote()) return;
  // During a transaction nothing reaches the files; the requested headers are just touched so that
  // a later flush can pick them up.
  if (FInTransaction) {
    TouchHeaders(dataHeader, indexHeader, blobHeader);
    return;
  }
  const bool forceFlush = flushOS || (GetSession() && GetSession()->GetForceBufferFlush());
  auto flushOne = [&](TBufferedFile& file, bool header) {
    const bool buffers = file.FlushBuffers(false);
    // Written buffers force a header write too, so changed content doesn't go out under an old
    // header.
    const bool wroteHeader = file.WriteHeader(header || buffers);
    const bool descriptors = FileKinds().WriteDescriptors && FileKinds().WriteDescriptors(file, false);
    if ((buffers || wroteHeader || descriptors) && forceFlush) file.Flush();
    if (trim) file.TrimCache();
    return wroteHeader;
  };
  bool dataWritten = false, otherWritten = false;
  if (FDataFile->IsOpen()) dataWritten = flushOne(*FDataFile, dataHeader);
  // flushOne stands to the left of the || so that it always runs; the other way round, a true
  // otherWritten would skip the flush.
  if (FIndexFile->IsOpen()) otherWritten = flushOne(*FIndexFile, indexHeader) || otherWritten;
  if (HasBlobFile() && FBlobFile->IsOpen()) otherWritten = flushOne(*FBlobFile, blobHeader) || otherWritten;
  // Other processes poll only the data header's counter.
  if (FDataFile->IsOpen() && !dataWritten && otherWritten) {
    FDataFile->WriteHeader(true);
    if (forceFlush) FDataFile->Flush();
  }
}

// Throws away cached content, including changes not yet written. Index descriptors are reloaded
// last, after the index header they go with.
void TDataTable::DiscardBuffers(bool trim, bool reloadHeaders, bool reloadIndexDescs) {
  for (TBufferedFile* f : {FDataFile.get(), FIndexFile.get(), FBlobFile.get()}) {
    if (!f->IsOpen()) continue;
    f->FreeAllBuffers();
    if (trim) f->TrimCache();
    if (reloadHeaders) f->ReloadHeader();
  }
  if (reloadIndexDescs && FIndexFile->IsOpen() && FileKinds().ReloadIndexDescriptors)
    FileKinds().ReloadIndexDescriptors(*FIndexFile);
}

void TDataTable::FlushOSBuffers() {
  // With forced flushing on, FlushBuffers has already flushed each file it wrote, so there is
  // nothing to add here.
  if (ReadOnly || IsRemote() || (GetSession() && GetSession()->GetForceBufferFlush())) return;
  for (TBufferedFile* f : {FDataFile.get(), FIndexFile.get(), FBlobFile.get()})
    if (f->IsOpen()) f->Flush();
}

// Open calls this while holding the table's read lock, if there is one, so that the headers aren't
// read in the middle of another user's change.
void TDataTable::ReloadHeaders() {
  for (TBufferedFile* f : {FDataFile.get(), FIndexFile.get(), FBlobFile.get()})
    if (f->IsOpen()) {
      f->ReloadHeader();
      f->ResetCache();
    }
}

void TDataTable::VerifyHeaders() {
  FDataFile->VerifyHeader();
  // An index rebuilt by this Open is exempt; the flag is cleared again by Close and by the next
  // real Open.
  if (!FIndexRecreated) FIndexFile->VerifyHeader();
  if (FBlobFile->IsOpen()) FBlobFile->VerifyHeader();
}

bool TDataTable::GetRecord(TBufferCursor* cursor, Integer number, bool readAhead, Byte direction, TBuffer*& buffer) {
  return FDataFile->GetBuffer(cursor, 0, number, readAhead, direction, buffer);
}

bool TDataTable::GetIndexPage(TBufferCursor* cursor, Byte indexNumber, Integer pageNumber, TBuffer*& buffer) {
  return FIndexFile->GetBuffer(cursor, indexNumber, pageNumber, false, BufferDirectionNone, buffer);
}

bool TDataTable::GetBlobBlock(TBufferCursor* cursor, Integer number, bool readAhead, Byte direction,
                              TBuffer*& buffer) {
  return FBlobFile->GetBuffer(cursor, 0, number, readAhead, direction, buffer);
}

void TDataTable::ReleaseRecord(TBuffer* buffer) { FDataFile->ReleaseBuffer(buffer); }
void TDataTable::ReleaseIndexPage(TBuffer* buffer) { FIndexFile->ReleaseBuffer(buffer); }
void TDataTable::ReleaseBlobBlock(TBuffer* buffer) { FBlobFile->ReleaseBuffer(buffer); }

// --- password ------------------------------------------------------------------------------------------------

void TDataTable::CheckPassword(const Byte* storedValue) {
  TDataSession* session = GetSession();
  for (;;) {
    if (TDataPassword* entry = session->FindPasswordForDigest(storedValue)) {
      // The table works with its own copy, so its cipher doesn't hang on the session's entry
      // afterwards.
      FPassword.Assign(*entry);
      return;
    }
    if (!session->DoPassword()) Fail(ZDB_NOTSUFFTABLERIGHTS);
  }
}

// Produces the 16 bytes that MatchesDigest later recognises: the password's digest, enciphered
// with the key made from that same digest. value must have room for all 16.
void TDataTable::GetPasswordDigest(const String& password, Byte* value) {
  TDataSession* session = GetSession();
  for (;;) {
    if (TDataPassword* entry = session->FindPassword(password)) {
      FPassword.Assign(*entry);
      std::memcpy(value, entry->Digest.data(), 16);
      // Uses the cipher that Assign has just copied, so the two steps can't be swapped.
      session->GetEngine()->EncryptBuffer(FPassword.Cipher, value, 16);
      return;
    }
    if (!session->DoPassword()) Fail(ZDB_NOTSUFFTABLERIGHTS);
  }
}

// Works in place with the table's cipher, which is usable only after CheckPassword or
// GetPasswordDigest has filled FPassword.
void TDataTable::EncryptBuffer(Byte* buffer, Integer length) {
  GetSession()->GetEngine()->EncryptBuffer(FPassword.Cipher, buffer, length);
}

void TDataTable::DecryptBuffer(Byte* buffer, Integer length) {
  GetSession()->GetEngine()->DecryptBuffer(FPassword.Cipher, buffer, length);
}

// --- remote layout ----------------------------------------------------------------------------------------------

void TDataTable::LoadRemoteLayout() {
  // Values are taken from the reply in the order they were sent, so no read or hook can be moved
  // without shifting everything after it.
  TRemotePacket& reply = GetSession()->GetReply();
  ReadOnly = reply.ReadBool();
  ReadOnlyFiles = reply.ReadBool();
  // Keeps the rule that Open sets for local files: files that can't be written make the table
  // read-only.
  if (ReadOnlyFiles) ReadOnly = true;
  reply.ReadValue(FDataFile->GetHeader(), TableHeaderSize);
  if (FileKinds().LoadRemoteDataLayout) FileKinds().LoadRemoteDataLayout(*this);
  reply.ReadValue(FIndexFile->GetHeader(), TableHeaderSize);
  if (FileKinds().LoadRemoteIndexLayout) FileKinds().LoadRemoteIndexLayout(*this);
  reply.ReadValue(FBlobFile->GetHeader(), TableHeaderSize);
}

void TDataTable::LoadRemoteCounters() {
  TRemotePacket& reply = GetSession()->GetReply();
  Byte* h = FDataFile->GetHeader();
  // The reply carries a value one below the header's next record number: 41 in the reply is stored
  // as 42.
  StoreI32(h + DataHeaderNextRecord, reply.ReadInteger() + 1);
  StoreI32(h + DataHeaderLastAutoInc, reply.ReadInteger());
  // The header holds the date less a fixed bias, and GetLastUpdated adds the bias back.
  StoreDouble(h + DataHeaderLastUpdated, reply.ReadDouble() - LastUpdatedBias);
  StoreI32(h + DataHeaderRecordCount, reply.ReadInteger());
}

// --- header accessors ---------------------------------------------------------------------------------------------

namespace detail {
namespace {

void SetHeaderInt(TBufferedFile& file, Integer offset, Integer value, bool always = false) {
  Byte* h = file.GetHeader();
  // An unchanged value leaves the header unmarked and so saves a needless write. always skips this
  // test and marks the header in any case.
  if (!always && LoadI32(h + offset) == value) return;
  StoreI32(h + offset, value);
  file.SetHeaderModified(true);
}

Int64 EndOffsetOf(TBufferedFile& file) { return file.GetEndOffset(); }

}  // namespace
}  // namespace detail

Integer TDataTable::GetRecordCount() const { return LoadI32(FDataFile->GetHeader() + DataHeaderRecordCount); }
void TDataTable::SetRecordCount(Integer value) { detail::SetHeaderInt(*FDataFile, DataHeaderRecordCount, value); }
void TDataTable::IncRecordCount() { detail::SetHeaderInt(*FDataFile, DataHeaderRecordCount, GetRecordCount() + 1, true); }
void TDataTable::DecRecordCount() { detail::SetHeaderInt(*FDataFile, DataHeaderRecordCount, GetRecordCount() - 1, true); }
Integer TDataTable::GetFieldCount() const { return LoadU16(FDataFile->GetHeader() + DataHeaderFieldCount); }
Integer TDataTable::GetBlobFieldCount() const { return LoadU16(FDataFile->GetHeader() + DataHeaderBlobFieldCount); }
Integer TDataTable::GetRecordSize() const { return LoadU16(FDataFile->GetHeader() + DataHeaderRecordLength); }
Integer TDataTable::GetBlobBlockSize() const { return LoadI32(FDataFile->GetHeader() + DataHeaderBlobBlockSize); }
Integer TDataTable::GetIndexPageSize() const { return LoadI32(FDataFile->GetHeader() + DataHeaderIndexPageSize); }
Cardinal TDataTable::GetLocaleId() const { return LoadU32(FDataFile->GetHeader() + DataHeaderLocaleId); }
Word TDataTable::GetUserMajorVersion() const { return LoadU16(FDataFile->GetHeader() + DataHeaderUserMajor); }
Word TDataTable::GetUserMinorVersion() const { return LoadU16(FDataFile->GetHeader() + DataHeaderUserMinor); }
Byte TDataTable::GetTableVersion() const { return FDataFile->GetHeader()[TableHeaderVersionOffset]; }

String TDataTable::GetDescription() const {
  const Byte* h = FDataFile->GetHeader() + DataHeaderDescription;
  // The first byte is the length and the text follows it: with a length byte of 5, bytes 1 to 5
  // are returned. The cap keeps a damaged length byte from reading past the field.
  const size_t n = std::min<size_t>(h[0], MaxTableDescriptionLength);
  return String(reinterpret_cast<const char*>(h + 1), n);
}

TDateTime TDataTable::GetLastUpdated() const {
  return LoadDouble(FDataFile->GetHeader() + DataHeaderLastUpdated) + LastUpdatedBias;
}

Integer TDataTable::GetNextRecordID() const { return LoadI32(FDataFile->GetHeader() + DataHeaderLastRecordID); }
void TDataTable::SetNextRecordID(Integer value) { detail::SetHeaderInt(*FDataFile, DataHeaderLastRecordID, value); }

// The header field holds the ID handed out last, so it is raised first and then returned: from 41,
// the caller gets 42 and 42 is stored. AllocBlobID works the same way on its own counter.
Integer TDataTable::AllocRecordID() {
  const Integer next = IncrementWrap(GetNextRecordID());
  detail::SetHeaderInt(*FDataFile, DataHeaderLastRecordID, next, true);
  return next;
}

Integer TDataTable::GetLastAutoIncValue() const { return LoadI32(FDataFile->GetHeader() + DataHeaderLastAutoInc); }
void TDataTable::SetLastAutoIncValue(Integer value) { detail::SetHeaderInt(*FDataFile, DataHeaderLastAutoInc, value); }

Integer TDataTable::AllocBlobID() {
  const Integer next = IncrementWrap(LoadI32(FDataFile->GetHeader() + DataHeaderLastBlobId));
  detail::SetHeaderInt(*FDataFile, DataHeaderLastBlobId, next, true);
  return next;
}

Integer TDataTable::GetFreeRecordHead() const {
  const Integer head = LoadI32(FDataFile->GetHeader() + DataHeaderFreeHead);
  // Zero means the free list is empty; the answer is then the next record number, so a new record
  // goes there instead of into a freed slot.
  return head != 0 ? head : LoadI32(FDataFile->GetHeader() + DataHeaderNextRecord);
}
void TDataTable::SetFreeRecordHead(Integer value) { detail::SetHeaderInt(*FDataFile, DataHeaderFreeHead, value); }

Integer TDataTable::GetDataChangeCount() const { return FDataFile->GetChangeCount(); }
Integer TDataTable::GetIndexChangeCount() const { return FIndexFile->GetChangeCount(); }
// Without blob fields the blob file isn't opened, so zero is returned without asking it.
Integer TDataTable::GetBlobChangeCount() const { return HasBlobFile() ? FBlobFile->GetChangeCount() : 0; }
Integer TDataTable::GetPhysicalRecordCount() const { return FDataFile->GetPhysicalCount(); }
Integer TDataTable::GetIndexPageCount() const { return FIndexFile->GetPhysicalCount(); }
Integer TDataTable::GetBlobBlockCount() const { return FBlobFile->GetPhysicalCount(); }
Int64 TDataTable::GetDataFileSize() const { return detail::EndOffsetOf(*FDataFile); }
Int64 TDataTable::GetIndexFileSize() const { return detail::EndOffsetOf(*FIndexFile); }
Int64 TDataTable::GetBlobFileSize() const { return HasBlobFile() ? detail::EndOffsetOf(*FBlobFile) : 0; }
const Byte* TDataTable::GetDataHeader() const { return FDataFile->GetHeader(); }
const Byte* TDataTable::GetIndexHeader() const { return FIndexFile->GetHeader(); }
const Byte* TDataTable::GetBlobHeader() const { return HasBlobFile() ? FBlobFile->GetHeader() : nullptr; }

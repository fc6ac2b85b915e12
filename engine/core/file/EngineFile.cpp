/*
 * Turns the results of the registry, the file objects and the section routines into raised engine
 * errors, and gives a named file its open and closed states. Open or CreateFile obtains a file
 * object and a handle, later transfers go through that pair, and Close gives the handle back and
 * clears both. Other engine files of the same name may hold the same file object, so WriteAt and
 * GetSize take its lock while they depend on the position. Closing drops the registry's result,
 * and Seek and TryLockRegion report by return value instead of raising.
 */
#include "engine/core/file/EngineFile.h"

#include <memory>
#include <mutex>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/file/PhysicalFile.h"
#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Strings.h"

TEngineFile::TEngineFile() : TEngineFile(FileRegistry()) {}

TEngineFile::TEngineFile(TFileRegistry& registry) : FRegistry(registry) {}

TEngineFile::~TEngineFile() {
  // The result is dropped because an exception leaving a destructor ends the process. A handle
  // above 0 is the sign of an open file, so nothing is closed twice after Close.
  if (FHandle > 0) (void)FRegistry.CloseFile(FFile, FOpenOptions.InMemory, FHandle);
}

void TEngineFile::RaiseFileError(Word code) {
  TEngineErrorContext context;
  context.Table = GetFileName();
  FRegistry.GetEngine().RaiseError(code, context);
}

void TEngineFile::Open() {
  if (FOpen) return;
  // Asked only when the open fails: a file that is there opens without a look first.
  TFileResult<TOpenedFile> attempt = FRegistry.OpenFile(FileName, FOpenOptions);
  // A file that does exist keeps the registry's own code, for example ZDB_OSEACCES for an
  // exclusive conflict, and Check raises it on the next line.
  if (!attempt && !Exists()) RaiseFileError(MissingFileError());
  const TOpenedFile opened = Check(attempt);
  FFile = opened.File;
  FHandle = opened.Handle;
  // The access obtained replaces the one asked for, and Close leaves it there: a later Open asks
  // for read-only again unless SetOpenOptions or CreateFile has changed it.
  FOpenOptions.ReadOnly = opened.ReadOnly;
  WriteRefused = opened.WriteRefused;
  FOpen = true;
}

Word TEngineFile::MissingFileError() const {
  if (FOpenOptions.InMemory) return ZDB_OSENOENT;
  // A name the system could not look up is not a missing file: opening a table must not
  // make a new one over it.
  OsFileInfo info;
  // Here the lookup works although the open failed. A directory of that name counts as no file;
  // anything else is present and so gives the read error.
  if (OsGetFileInfo(Trim(FileName), info)) return info.IsDirectory ? ZDB_OSENOENT : ZDB_READERR;
  // Fetched directly after the failed lookup, since another system call could replace the code.
  const Cardinal error = OsGetLastError();
  return error == OS_ERROR_FILE_NOT_FOUND || error == OS_ERROR_PATH_NOT_FOUND ? ZDB_OSENOENT : ZDB_READERR;
}

void TEngineFile::Close() {
  // An object the registry no longer knows is already closed.
  if (FHandle > 0) (void)FRegistry.CloseFile(FFile, FOpenOptions.InMemory, FHandle);
  // Clearing the handle makes a second Close, and the destructor after it, do nothing.
  FHandle = 0;
  FFile = nullptr;
  FOpen = false;
}

void TEngineFile::CreateFile() {
  // The registry refuses to create a file that has an open handle, this object's own included, so
  // that handle goes first. If the creation then fails, the object stays closed.
  Close();
  TBaseFile* file = nullptr;
  const Integer handle =
      Check(FRegistry.CreateFile(FileName, {.InMemory = FOpenOptions.InMemory,
                                  .Temporary = FOpenOptions.Temporary,
                                  .Hidden = FOpenOptions.Hidden,
                                  .ExactName = FOpenOptions.ExactName}, file));
  FFile = file;
  FHandle = handle;
  FOpenOptions.ReadOnly = false;
  WriteRefused = false;
  FOpen = true;
}

// Refused with ZDB_OSEACCES while the registry's object has an open handle, so this file must be
// closed first.
void TEngineFile::Delete() { Check(FRegistry.DeleteFile(FileName, FOpenOptions.InMemory)); }

void TEngineFile::Rename(const String& newName) {
  Check(FRegistry.RenameFile(FileName, FOpenOptions.InMemory, newName));
  FileName = newName;
}

void TEngineFile::WriteCompressed(const String& targetName, Integer level, Word progressStep,
                                  TSectionProgress progress, void* progressData) {
  Check(CompressFileCopy(FRegistry, FFile, FHandle, progressStep, progress, progressData, level, targetName,
                         FOpenOptions.InMemory));
}

void TEngineFile::ReadCompressed(const String& sourceName, Word progressStep, TSectionProgress progress,
                                 void* progressData) {
  Check(DecompressFileCopy(FRegistry, FFile, FHandle, progressStep, progress, progressData, sourceName, FOpenOptions.InMemory));
}

void TEngineFile::CopyCompressedFrom(TEngineFile& source, Integer level, Word progressStep,
                                     TSectionProgress progress, void* progressData) {
  Check(CompressFileSection(FRegistry, source.FFile, source.FHandle, progressStep, progress, progressData, level,
                            FFile, FHandle));
}

void TEngineFile::CopyDecompressedTo(TEngineFile& target, Int64 expandedSize, Word progressStep,
                                     TSectionProgress progress, void* progressData) {
  Check(DecompressFileSection(FRegistry, target.FFile, target.FHandle, progressStep, progress, progressData,
                              expandedSize, FFile, FHandle));
}

void TEngineFile::SkipCompressed(Int64 expandedSize) { Check(SkipStreamSection(FRegistry, FFile, FHandle, expandedSize)); }

Integer TEngineFile::Read(void* buffer, Integer count, bool allowShort) {
  if (FFile == nullptr) RaiseFileError(ZDB_READERR);
  const TFileResult<Integer> got = FFile->Read(FHandle, buffer, count);
  if (!got || (got.Value() != count && !allowShort)) RaiseFileError(ZDB_READERR);
  return got.Value();
}

void TEngineFile::Write(const void* buffer, Integer count) {
  // A failed write becomes -1, which differs from a valid count, so one comparison covers both a
  // failure and a short write.
  if (FFile == nullptr || FFile->Write(FHandle, buffer, count).ValueOr(-1) != count) RaiseFileError(ZDB_WRITEERR);
}

Integer TEngineFile::ReadAt(Int64 offset, void* buffer, Integer count, bool allowShort) {
  if (FFile == nullptr) RaiseFileError(ZDB_READERR);
  const TFileResult<Integer> got = FFile->ReadAt(FHandle, offset, buffer, count);
  if (!got || (got.Value() != count && !allowShort)) RaiseFileError(ZDB_READERR);
  return got.Value();
}

void TEngineFile::WriteAt(Int64 offset, const void* buffer, Integer count) {
  if (FFile == nullptr) RaiseFileError(ZDB_WRITEERR);
  // Runs before the lock below is taken, so an override can raise or do its own work with nothing
  // to undo here.
  BeforeWrite(offset, count);
  // Seek and Write share a position, and another thread moving it between them would send the
  // bytes elsewhere. The lock is recursive, so a thread that holds it already may call this.
  std::lock_guard<std::recursive_mutex> guard(FFile->GetFileLock());
  if (Seek(offset, 0) != offset) RaiseFileError(ZDB_WRITEERR);
  Write(buffer, count);
}

void TEngineFile::Flush() {
  // Data that may not have reached the disk is a failed write.
  if (FFile == nullptr || !FFile->Flush()) RaiseFileError(ZDB_WRITEERR);
}

void TEngineFile::FlushAll(const std::vector<TEngineFile*>& files, OsFile* also, bool* alsoFlushed) {
  ZDB_ASSERT((also == nullptr) == (alsoFlushed == nullptr));
  // The caller's handles keep the files open: the syncs need no file lock.
  std::vector<OsFile*> system;
  std::vector<TEngineFile*> owners;
  for (TEngineFile* file : files) {
    // A null FFile casts to null as well and ends in Flush, which raises for it.
    auto* physical = dynamic_cast<TPhysicalFile*>(file->FFile);
    OsFile* os = physical != nullptr ? physical->GetSystemFile() : nullptr;
    if (os == nullptr) {
      file->Flush();
      continue;
    }
    system.push_back(os);
    owners.push_back(file);
  }
  // Placed last so that owners and flushed share their indexes: with two files and also,
  // flushed[0] and flushed[1] belong to the files and flushed[2] to also.
  if (also != nullptr) system.push_back(also);
  if (system.empty()) return;
  // A plain array, because std::vector<bool> has no bool pointer to hand over. It starts all
  // false, so an entry left unset counts as failed.
  std::unique_ptr<bool[]> flushed(new bool[system.size()]());
  OsFile::FlushAll(system.data(), system.size(), flushed.get());
  // Stored before the loop can raise, so the caller learns this result even when one of the files
  // failed.
  if (also != nullptr) *alsoFlushed = flushed[system.size() - 1];
  for (size_t i = 0; i < owners.size(); ++i)
    if (!flushed[i]) owners[i]->RaiseFileError(ZDB_WRITEERR);
}

Int64 TEngineFile::Seek(Int64 offset, Word origin) {
  return FFile != nullptr ? FFile->Seek(FHandle, origin, offset).ValueOr(-1) : 0;
}

Int64 TEngineFile::GetSize() {
  if (FFile == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> guard(FFile->GetFileLock());
  // The size is found by moving to the end and back. At position 100 of a 4,096-byte file the
  // three seeks go to 100, 4,096 and 100 again, and 4,096 is returned. The lock keeps other
  // holders from seeing the position in between.
  const Int64 position = Seek(0, 1);
  const Int64 size = Seek(0, 2);
  Seek(position, 0);
  return size;
}

bool TEngineFile::TryLockRegion(bool lock, Int64 offset, Int64 length) {
  if (FFile == nullptr) return false;
  return (lock ? FFile->LockRegion(length, offset) : FFile->UnlockRegion(length, offset)).Ok();
}

bool TEngineFile::Exists() {
  return FOpenOptions.ExactName ? FRegistry.MadeFileExists(FileName, FOpenOptions.InMemory)
                                : FRegistry.FileExists(FileName, FOpenOptions.InMemory);
}

// Does nothing without a file object, as Unlock does. The file must not be opened or closed
// between the two, or they would not pair up.
void TEngineFile::Lock() {
  if (FFile != nullptr) FFile->Lock();
}

void TEngineFile::Unlock() {
  if (FFile != nullptr) FFile->Unlock();
}

/*
 * Copies the listed tables of a database into one archive and expands them back, or passes the
 * request to the server when the database is remote. The archive is a plain sequence without an
 * index, so reader and writer must go through its fields in the same order. A backup holds the
 * all-table transaction lock while it opens and copies one table after another. A restore adds the
 * all-table write lock and gives each listed table a TTableRestore, which expands to temporary
 * files and then swaps them in. Inside, errors travel as exceptions and guards undo what was
 * begun; the local branches of the entry points turn them into false.
 */
#include "engine/core/storage/DatabaseBackup.h"

#include <algorithm>
#include <vector>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/EngineError.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/storage/TableJournal.h"
#include "engine/core/storage/TableSwap.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/StorageSession.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace detail {
namespace {

// The engine is reached through the session, so the directory must belong to one.
TDataEngine& EngineOf(const TDataDirectory& directory) { return *directory.GetStorageSession()->GetEngine(); }

// --- archive fields -------------------------------------------------------------------------------

void WriteShortString(TEngineFile& file, const String& text) {
  // The length is stored in one byte, so longer text is cut: a description of 300 characters comes
  // back as its first 255.
  const size_t length = std::min<size_t>(text.size(), 255);
  std::vector<Byte> bytes(1 + length);
  bytes[0] = Byte(length);
  std::copy_n(text.begin(), length, bytes.begin() + 1);
  file.Write(bytes.data(), Integer(bytes.size()));
}

void WriteI32(TEngineFile& file, Integer value) {
  Byte bytes[4];
  StoreI32(bytes, value);
  file.Write(bytes, 4);
}

void WriteI64(TEngineFile& file, Int64 value) {
  Byte bytes[8];
  StoreI64(bytes, value);
  file.Write(bytes, 8);
}

void WriteF64(TEngineFile& file, double value) {
  Byte bytes[8];
  StoreDouble(bytes, value);
  file.Write(bytes, 8);
}

String ReadShortString(TEngineFile& file) {
  Byte length = 0;
  file.Read(&length, 1);
  // Sized first so that the read fills it in place. An empty text is just its zero length byte,
  // with nothing more to read.
  String text(length, '\0');
  if (length > 0) file.Read(text.data(), length);
  return text;
}

Integer ReadI32(TEngineFile& file) {
  Byte bytes[4];
  file.Read(bytes, 4);
  return LoadI32(bytes);
}

Int64 ReadI64(TEngineFile& file) {
  Byte bytes[8];
  file.Read(bytes, 8);
  return LoadI64(bytes);
}

double ReadF64(TEngineFile& file) {
  Byte bytes[8];
  file.Read(bytes, 8);
  return LoadDouble(bytes);
}

// The name is whatever was found wrong, be it the archive, a table or a stored file name; it goes
// out in the error's table field.
[[noreturn]] void RaiseNotValid(TDataDirectory& directory, const String& name) {
  EngineOf(directory).RaiseError(ZDB_BADSIGNATURE,
                                 TEngineErrorContext{.Database = directory.GetDisplayName(), .Table = name});
}

// Filled in file order. A restore uses only the number of table names, while GetBackupInfo hands
// out everything but the version.
struct TBackupHeader {
  Int64 Version = 0;
  TDateTime DateTime = 0;
  String Description;
  std::vector<String> Tables;
};

// Checks the digest and reads the rest of the header; 12036 for a foreign file.
TBackupHeader ReadBackupHeader(TDataDirectory& directory, TEngineFile& archive, const String& fileName) {
  TMD5Digest digest{};
  // The count is compared so that a file of fewer than 16 bytes ends as not valid too.
  if (archive.Read(digest.data(), 16, true) != 16) RaiseNotValid(directory, fileName);
  // Static, so it is worked out once per process. An archive passes with either the engine's
  // configured digest or this default one.
  static const TMD5Digest defaultDigest = MD5DigestOfString("HDPEDL_TOX");
  if (!SameDigest(digest, EngineOf(directory).GetOptions().SignatureDigest) && !SameDigest(digest, defaultDigest))
    RaiseNotValid(directory, fileName);
  TBackupHeader header;
  header.Version = ReadI64(archive);
  header.DateTime = ReadF64(archive);
  header.Description = ReadShortString(archive);
  const Integer count = ReadI32(archive);
  // A negative count would otherwise pass for an empty list, since the loop below would not run at
  // all.
  if (count < 0) RaiseNotValid(directory, fileName);
  // Every name is at least its length byte, so a count beyond the file fails on reading.
  for (Integer i = 0; i < count; ++i) header.Tables.push_back(ReadShortString(archive));
  return header;
}

// --- names ------------------------------------------------------------------------------------------

// A table name that names a file of this database only: no delimiter, drive or parent step.
bool IsPlainTableName(const String& name) {
  if (Trim(name).empty()) return false;
  if (name.find_first_of("/\\:") != String::npos) return false;
  // Two dots in a row are refused wherever they stand, so a..b fails as well as a parent step.
  return name.find("..") == String::npos;
}

// Lists may name a table with or without its data extension, or with blanks around it; all come
// down to one bare name for comparing and storing.
String ListedName(const TDataEngine& engine, const String& name) {
  return RemoveFileExt(Trim(name), engine.GetOptions().TableDataExtension);
}

// Case does not count. An empty list matches nothing, so a restore given one skips every table in
// the archive.
bool IsListed(const TDataEngine& engine, const TStrings& tables, const String& tableName) {
  for (Integer i = 0; i < tables.Count(); ++i)
    if (AnsiSameText(ListedName(engine, tables[i]), tableName)) return true;
  return false;
}

// --- progress -------------------------------------------------------------------------------------------

// The label is fixed per file: a restore writes under a temporary name.
struct TProgressTarget {
  TDataDirectory* Directory;
  // Empty for a file whose extension is not one of the three table kinds; ReportProgress then
  // stays silent.
  String Text;
};

// The copy routines call this with the address of a TProgressTarget, which their caller keeps on
// its stack until the copy returns.
void ReportProgress(void* data, const String& fileName, Integer percent) {
  (void)fileName;
  auto* target = static_cast<TProgressTarget*>(data);
  if (!target->Text.empty()) target->Directory->DoProgress(target->Text, Word(percent));
}

String Stamp() { return DateTimeToStr(Now()); }

// --- locks -------------------------------------------------------------------------------------------------

// Holds one of the directory's all-table locks; a release that fails on the way out of an
// error is not allowed to replace that error.
class TAllTablesLock {
 public:
  using TAction = void (TDataDirectoryLocks::*)();
  // With null locks the object does nothing. If the take raises, the object was never constructed,
  // so its destructor does not run and nothing is released that was not obtained.
  TAllTablesLock(TDataDirectoryLocks* locks, TAction take, TAction release) : FLocks(locks), FRelease(release) {
    if (FLocks != nullptr) (FLocks->*take)();
  }
  ~TAllTablesLock() {
    try {
      Release();
    } catch (...) {
      ReportUnthrowable("Internal error releasing the table locks of a backup");
    }
  }
  // Normal paths call this themselves, so that a failing release raises and makes the operation
  // fail; from the destructor it could only be reported.
  void Release() {
    TDataDirectoryLocks* locks = FLocks;
    // Cleared before the call: if the release raises, the destructor finds null and does not
    // release a second time.
    FLocks = nullptr;
    if (locks != nullptr) (locks->*FRelease)();
  }
  TAllTablesLock(const TAllTablesLock&) = delete;
  TAllTablesLock& operator=(const TAllTablesLock&) = delete;

 private:
  TDataDirectoryLocks* FLocks;
  TAction FRelease;
};

// Closes a table the backup opened, whatever happens.
class TOpenTableGuard {
 public:
  TOpenTableGuard(TDataDirectory& directory, TDataTable* table) : FDirectory(directory), FTable(table) {}
  ~TOpenTableGuard() {
    try {
      Release();
    } catch (...) {
      ReportUnthrowable("Internal error closing a table after a backup");
    }
  }
  void Release() {
    TDataTable* table = FTable;
    // Cleared first here too, so the close is tried once even when it raises.
    FTable = nullptr;
    if (table != nullptr) FDirectory.CloseTable(table);
  }
  TOpenTableGuard(const TOpenTableGuard&) = delete;
  TOpenTableGuard& operator=(const TOpenTableGuard&) = delete;

 private:
  TDataDirectory& FDirectory;
  TDataTable* FTable;
};

// --- backup ------------------------------------------------------------------------------------------------

void BackupTableFile(TDataDirectory& directory, TEngineFile& archive, TEngineFile& file, const String& tableName,
                     const char* kind, Byte level, bool withName, Integer blobCount) {
  const String fileName = ExtractFileName(file.FileName);
  // Taken before anything is written, because the reader needs it ahead of the section as the byte
  // count to expand or skip.
  const Int64 size = file.GetSize();
  WriteShortString(archive, fileName);
  // Only the data file, a table's first, carries the BLOB field count. From it the reader learns
  // whether two or three sections follow.
  if (withName) WriteI32(archive, blobCount);
  WriteI64(archive, size);
  directory.DoMessage("Backing up table " + tableName + " " + kind + " " + IntToStr(size) + " bytes");
  TProgressTarget progress{&directory, BackupProgressText(EngineOf(directory), fileName)};
  archive.CopyCompressedFrom(file, level, Word(directory.GetProgressStep()), ReportProgress, &progress);
  // The size stands before the section: a file that changed under the copy would leave an
  // archive that restores out of step.
  if (file.GetSize() != size) EngineOf(directory).RaiseError(ZDB_READERR, TEngineErrorContext{.Table = fileName});
}

// The sections go out in the fixed order data, index, BLOBs, which the kinds array in RunRestore
// repeats. A table without BLOB fields gets no third section.
void BackupTable(TDataDirectory& directory, TEngineFile& archive, const String& tableName, Byte level) {
  directory.DoMessage("Starting backup of table " + tableName);
  if (!IsPlainTableName(tableName)) RaiseNotValid(directory, tableName);
  TDataTable* table = directory.OpenTable(tableName, "", {});
  TOpenTableGuard opened(directory, table);
  const Integer blobCount = table->GetBlobFieldCount();
  BackupTableFile(directory, archive, *table->GetDataFile(), tableName, "(data)", level, true, blobCount);
  BackupTableFile(directory, archive, *table->GetIndexFile(), tableName, "(index)", level, false, 0);
  if (blobCount > 0)
    BackupTableFile(directory, archive, *table->GetBlobFile(), tableName, "(BLOBs)", level, false, 0);
  // Closed here rather than by the destructor, so that a close that fails also fails the backup.
  opened.Release();
  directory.DoMessage("Backup of table " + tableName + " completed");
}

void RunBackup(TDataDirectory& directory, const String& backupFileName, const String& description, Byte compression,
               const TStrings& tables) {
  TDataEngine& engine = EngineOf(directory);
  const String display = directory.GetDisplayName();
  directory.CommitPendingTransaction();
  directory.DoMessage("Backup of database " + display + " started at " + Stamp());
  // Held from before the first table until after the last, so all of them are copied under one
  // lock.
  TAllTablesLock trans(directory.GetLocks(), &TDataDirectoryLocks::TransLockAll, &TDataDirectoryLocks::TransUnlockAll);
  // The header's list and the table sections both come from these names, which keeps their number
  // and order in step. A table listed twice is archived twice.
  std::vector<String> names;
  for (Integer i = 0; i < tables.Count(); ++i) names.push_back(ListedName(engine, tables[i]));

  TEngineFile archive;
  archive.FileName = backupFileName;
  bool created = false;
  // Runs on any exception before Dismiss, while the archive object and the lock still exist. The
  // file is closed first and then deleted.
  TScopeExit failed([&] {
    archive.Close();
    if (created) archive.Delete();
  });
  {
    archive.CreateFile();
    // Set only after CreateFile has returned: if creating fails, a file already standing under
    // that name is not this backup's to delete.
    created = true;
    directory.DoMessage("Backup file " + backupFileName + " created");
    // ReadBackupHeader takes these fields back in the same order, so a change here needs the same
    // change there.
    archive.Write(engine.GetOptions().SignatureDigest.data(), 16);
    WriteI64(archive, BackupFormatVersion);
    WriteF64(archive, Now());
    WriteShortString(archive, description);
    WriteI32(archive, Integer(names.size()));
    for (const String& name : names) WriteShortString(archive, name);
    // Levels above 9 count as 9, so a request for 12 is compressed at 9.
    for (const String& name : names) BackupTable(directory, archive, name, std::min<Byte>(compression, 9));
    // Flushed and closed while the failure handler is still armed, so an error at this late point
    // removes the archive as well.
    archive.Flush();
    archive.Close();
  }
  failed.Dismiss();
  directory.DoMessage("Backup of database " + display + " completed at " + Stamp());
  trans.Release();
}

// --- restore -------------------------------------------------------------------------------------------------

// One file of a table being restored: expanded under a temporary name, then moved into place.
struct TRestoredFile {
  // Both are paths in the database's directory; Commit strips them to bare names for the swap.
  String Target;
  String Temporary;
};

// Restores one table: Expand once for each of its files in archive order, then Commit. Up to
// Commit the table's present files are not touched, and an object destroyed without a successful
// Commit deletes its temporaries.
class TTableRestore {
 public:
  TTableRestore(TDataDirectory& directory, const String& tableName)
      : FDirectory(directory), FTableName(tableName), FInMemory(directory.IsMemory()) {}
  ~TTableRestore() {
    try {
      Discard();
    } catch (...) {
      ReportUnthrowable("Internal error discarding a partial restore");
    }
  }
  TTableRestore(const TTableRestore&) = delete;
  TTableRestore& operator=(const TTableRestore&) = delete;

  void Expand(TEngineFile& archive, const String& storedName, Int64 size, const String& label) {
    TFileRegistry& files = FileRegistry();
    TRestoredFile file;
    // The stored name is joined to the directory as it stands, so callers must put it through
    // CheckStoredName first.
    file.Target = FDirectory.GetDirectory() + storedName;
    // The name is recorded before CreateFile, so that a crash in between leaves at worst a record
    // without a file, not a file without a record.
    file.Temporary = files.MakeTempFileName(FDirectory.GetDirectory(), ".rst", FInMemory);
    // What a killed restore leaves goes at the next open of the database.
    if (FDirectory.RecordWorkFile(ExtractFileName(file.Temporary))) FRecorded.push_back(ExtractFileName(file.Temporary));
    TEngineFile target(files);
    target.FileName = file.Temporary;
    target.SetOpenOptions({.InMemory = FInMemory});
    target.CreateFile();
    // From here on Discard takes care of the file, even when the copy below breaks off halfway.
    FFiles.push_back(file);
    TProgressTarget progress{&FDirectory, label};
    archive.CopyDecompressedTo(target, size, Word(FDirectory.GetProgressStep()), ReportProgress, &progress);
    // The contents must be flushed and the file closed before Commit renames it.
    target.Flush();
    target.Close();
  }

  // Moves every file into place through the table's replacement journal: the files it
  // replaces step aside first, the data file comes in last, and a process that dies on
  // the way leaves the next opening to finish. A failure undoes the moves done.
  void Commit() {
    // The calls below line up the steps in order, and Run carries them out.
    TTableSwap swap(FDirectory.GetDirectory(), FTableName, FInMemory,
                    FDirectory.GetStorageSession()->GetOptions().ForceBufferFlush);
    std::vector<String> aside;
    for (const TRestoredFile& file : FFiles) {
      // The name for the old file is taken from the temporary's, so x.rst gives x.old and each
      // replaced file gets a name of its own.
      aside.push_back(ChangeFileExt(ExtractFileName(file.Temporary), ".old"));
      swap.Rename(ExtractFileName(file.Target), aside.back());
    }
    // Backwards, because the data file was expanded first: with three files the order in is BLOBs,
    // index, data.
    for (auto it = FFiles.rbegin(); it != FFiles.rend(); ++it)
      swap.Rename(ExtractFileName(it->Temporary), ExtractFileName(it->Target));
    // The old files go only after every new one is in place; until then they are what an undo
    // needs.
    for (const String& name : aside) swap.Delete(name);
    // What a dead writer left to roll back belongs to the files that step aside.
    swap.Delete(ExtractFileName(TTableJournal::NameFor(String(), FTableName)));
    swap.Run();
    // The temporaries now bear their final names, so Discard has nothing left to delete. If Run
    // raises, this is not reached and the destructor cleans up.
    FFiles.clear();
    Release();
  }

 private:
  void Discard() {
    TFileRegistry& files = FileRegistry();
    // A temporary may no longer be there, so it is looked for first. The result of the delete is
    // dropped, so that the remaining files still get their turn.
    for (auto it = FFiles.rbegin(); it != FFiles.rend(); ++it)
      if (files.FileExists(it->Temporary, FInMemory)) (void)files.DeleteFile(it->Temporary, FInMemory);
    FFiles.clear();
    Release();
  }

  // Called after the files are renamed or deleted. Giving the records up earlier would leave a
  // crash in between with files that nothing points to.
  void Release() {
    for (const String& name : FRecorded) FDirectory.ReleaseWorkFile(name);
    FRecorded.clear();
  }

  TDataDirectory& FDirectory;
  String FTableName;
  bool FInMemory;
  // In archive order with the data file first, which Commit relies on.
  std::vector<TRestoredFile> FFiles;
  // Bare names, and only those RecordWorkFile accepted, so no others are released.
  std::vector<String> FRecorded;
};

struct TFileKind {
  // A reference to a string held elsewhere, so an entry must not outlive that string.
  const String& Extension;
  const char* Label;
};

// The stored name of a listed table's file must be that table's file of this database.
void CheckStoredName(TDataDirectory& directory, const String& storedName, const String& tableName,
                     const String& extension) {
  // The table name was itself cut from a stored name in the archive, so comparing the two is not
  // enough: the plain-name test is what keeps a path out of the target.
  if (!IsPlainTableName(tableName) || !AnsiSameText(storedName, tableName + extension))
    RaiseNotValid(directory, storedName);
}

void RunRestore(TDataDirectory& directory, const String& backupFileName, const TStrings& tables) {
  TDataEngine& engine = EngineOf(directory);
  const String display = directory.GetDisplayName();
  directory.CommitPendingTransaction();
  directory.DoMessage("Restore of database " + display + " started at " + Stamp());
  TAllTablesLock trans(directory.GetLocks(), &TDataDirectoryLocks::TransLockAll, &TDataDirectoryLocks::TransUnlockAll);

  TEngineFile archive;
  archive.FileName = backupFileName;
  archive.SetOpenOptions({.ReadOnly = true});
  // Opened before the write lock is asked for, so an archive that cannot be opened ends the
  // restore without it.
  archive.Open();
  directory.DoMessage("Backup file " + backupFileName + " read");
  TAllTablesLock write(directory.GetLocks(), &TDataDirectoryLocks::WriteLockAllTables,
                       &TDataDirectoryLocks::WriteUnlockAllTables);
  const TBackupHeader header = ReadBackupHeader(directory, archive, backupFileName);

  // Indexed by the section's place within its table, so the order must be the one BackupTable
  // writes.
  const TFileKind kinds[] = {{engine.GetOptions().TableDataExtension, "(data)"},
                             {engine.GetOptions().TableIndexExtension, "(indexes)"},
                             {engine.GetOptions().TableBlobExtension, "(BLOBs)"}};
  // The header gives only the number of rounds. Which table a section belongs to is read from the
  // file name stored in front of it.
  for (size_t entry = 0; entry < header.Tables.size(); ++entry) {
    String storedName = ReadShortString(archive);
    const Integer blobCount = ReadI32(archive);
    Int64 size = ReadI64(archive);
    if (blobCount < 0 || size < 0) RaiseNotValid(directory, backupFileName);
    const String tableName = RemoveFileExt(storedName, engine.GetOptions().TableDataExtension);
    // BLOB fields share one file, so a count of 1 or of 5 both mean three sections, and 0 means
    // two.
    const size_t fileCount = blobCount > 0 ? 3 : 2;
    if (!IsListed(engine, tables, tableName)) {
      // Sections of an unlisted table must still be stepped over to reach the next one. The first
      // name and size are already read, so each round skips and then reads the next pair only if a
      // file remains: for two files that is skip, read, skip.
      for (size_t k = 0;; ++k) {
        archive.SkipCompressed(size);
        if (k + 1 == fileCount) break;
        ReadShortString(archive);
        size = ReadI64(archive);
        if (size < 0) RaiseNotValid(directory, backupFileName);
      }
      continue;
    }
    directory.DoMessage("Starting restore of table " + tableName);
    // Asked before any temporary is made, so a refusal costs no expanding.
    directory.CheckWritable(tableName);
    // Lives for one round of the loop: when anything below raises, its destructor clears away this
    // table's temporaries.
    TTableRestore restore(directory, tableName);
    for (size_t k = 0;; ++k) {
      // Each file is checked against the name taken from the data file, so another table's index
      // or BLOB file cannot end up in this set.
      CheckStoredName(directory, storedName, tableName, kinds[k].Extension);
      directory.DoMessage("Restoring table " + tableName + " " + kinds[k].Label + " " + IntToStr(size) + " bytes");
      restore.Expand(archive, storedName, size, BackupProgressText(engine, storedName));
      if (k + 1 == fileCount) break;
      storedName = ReadShortString(archive);
      size = ReadI64(archive);
      if (size < 0) RaiseNotValid(directory, backupFileName);
    }
    // Reached only when all the table's sections have been expanded.
    restore.Commit();
    directory.DoMessage("Restore of table " + tableName + " completed");
  }
  // The locks are given back in the reverse of the order they were taken.
  write.Release();
  archive.Close();
  directory.DoMessage("Restore of database " + display + " completed at " + Stamp());
  trans.Release();
}

// --- remote ----------------------------------------------------------------------------------------------------

TRemotePacket& BeginRemote(TDataDirectory& directory, Word code) {
  directory.BeginRemote(code);
  TRemotePacket& request = directory.GetStorageSession()->GetExchange().GetRequest();
  request.WriteCardinal(directory.RemoteHandle);
  return request;
}

// The count goes first, then the names just as the caller gave them, without the trimming of
// ListedName.
void WriteTableList(TRemotePacket& request, const TStrings& tables) {
  request.WriteInteger(tables.Count());
  for (Integer i = 0; i < tables.Count(); ++i) request.WriteText(tables[i]);
}

}  // namespace
}  // namespace detail

String BackupProgressText(const TDataEngine& engine, const String& fileName) {
  const String name = ExtractFileName(fileName);
  const String extension = ExtractFileExt(name);
  // The extension includes its dot: orders.xyz is 10 characters less 4, which leaves orders.
  // Without an extension the whole name stays.
  const String base = name.substr(0, name.size() - extension.size());
  if (AnsiSameText(extension, engine.GetOptions().TableDataExtension)) return base + " (data)";
  if (AnsiSameText(extension, engine.GetOptions().TableIndexExtension)) return base + " (indexes)";
  if (AnsiSameText(extension, engine.GetOptions().TableBlobExtension)) return base + " (BLOBs)";
  return String();
}

bool BackupDatabase(TDataDirectory& directory, const String& backupFileName, const String& description,
                    Byte compression, const TStrings& tables, bool sendProgress, bool sendMessages) {
  if (directory.IsRemote()) {
    // Held from before the request is begun until the reply has been read, because both packets
    // belong to the session and other calls use them too.
    TSessionLock lock(*directory.GetStorageSession());
    TRemotePacket& request = detail::BeginRemote(directory, REQUEST_BACKUP);
    request.WriteText(backupFileName);
    request.WriteText(description);
    request.WriteByte(compression);
    detail::WriteTableList(request, tables);
    // The two flags matter only to a remote database; the local run does not look at them.
    request.WriteBool(sendProgress);
    request.WriteBool(sendMessages);
    directory.FinishRemote();
    return directory.GetStorageSession()->GetExchange().GetReply().ReadBool();
  }
  try {
    detail::RunBackup(directory, backupFileName, description, compression, tables);
    return true;
  } catch (const std::exception& e) {
    directory.DoMessage("Error during backup of database " + directory.GetDisplayName() + " - " + e.what());
  }
  return false;
}

bool GetBackupInfo(TDataDirectory& directory, const String& backupFileName, String& description, TStrings& tables,
                   TDateTime& backupDateTime) {
  tables.Clear();
  if (directory.IsRemote()) {
    TSessionLock lock(*directory.GetStorageSession());
    TRemotePacket& request = detail::BeginRemote(directory, REQUEST_BACKUPINFO);
    request.WriteText(backupFileName);
    directory.FinishRemote();
    TRemotePacket& reply = directory.GetStorageSession()->GetExchange().GetReply();
    const bool result = reply.ReadBool();
    if (reply.AtEnd()) return result;  // a refusal may carry nothing more
    description = reply.ReadText();
    backupDateTime = reply.ReadDouble();
    const Integer count = reply.ReadInteger();
    // The end of the reply stops the loop as well as the count, so a count larger than the names
    // sent does not read past them.
    for (Integer i = 0; i < count && !reply.AtEnd(); ++i) tables.Add(reply.ReadText());
    return result;
  }
  try {
    TEngineFile archive;
    archive.FileName = backupFileName;
    archive.SetOpenOptions({.ReadOnly = true});
    archive.Open();
    // Read into a local as a whole, so a failure partway leaves the description and date as they
    // were. The table sections are not read: true speaks for the header only.
    const detail::TBackupHeader header = detail::ReadBackupHeader(directory, archive, backupFileName);
    description = header.Description;
    backupDateTime = header.DateTime;
    for (const String& name : header.Tables) tables.Add(name);
    return true;
  } catch (const std::exception&) {
    // Unreadable as a backup: the answer is false.
  }
  return false;
}

bool RestoreDatabase(TDataDirectory& directory, const String& backupFileName, const TStrings& tables,
                     bool sendProgress, bool sendMessages) {
  if (directory.IsRemote()) {
    TSessionLock lock(*directory.GetStorageSession());
    TRemotePacket& request = detail::BeginRemote(directory, REQUEST_RESTORE);
    request.WriteText(backupFileName);
    detail::WriteTableList(request, tables);
    request.WriteBool(sendProgress);
    request.WriteBool(sendMessages);
    directory.FinishRemote();
    return directory.GetStorageSession()->GetExchange().GetReply().ReadBool();
  }
  try {
    // Tables are committed one by one, so a failure at the third leaves the first two restored
    // although the answer is false.
    detail::RunRestore(directory, backupFileName, tables);
    return true;
  } catch (const std::exception& e) {
    directory.DoMessage("Error during restore of database " + directory.GetDisplayName() + " - " + e.what());
  }
  return false;
}

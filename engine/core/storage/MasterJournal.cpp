#include "engine/core/storage/MasterJournal.h"

#include <cstring>
#include <random>

#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/TableJournal.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Byte Magic[4] = {'Z', 'R', 'M', '1'};
constexpr size_t FileSize = 12;  // magic, id

UInt64 NewId() {
  // One generator per thread: server threads commit side by side.
  thread_local std::mt19937_64 random = [] {
    std::random_device device;
    return std::mt19937_64((UInt64(device()) << 32) ^ device());
  }();
  UInt64 id = 0;
  while (id == 0) id = random();
  return id;
}

[[noreturn]] void Fail(const String& name) {
  TEngineErrorContext context;
  context.Table = name;
  RaiseEngineError(ZDB_WRITEERR, context);
}

void Fill(Byte* bytes, UInt64 id) {
  std::memcpy(bytes, Magic, 4);
  StoreU64(bytes + 4, id);
}

// The file still says its transaction has not committed.
bool Holds(OsFile& file, UInt64 id) {
  Byte bytes[FileSize];
  return file.ReadAt(0, bytes, FileSize) == Int64(FileSize) && std::memcmp(bytes, Magic, 4) == 0 &&
         LoadU64(bytes + 4) == id;
}

// The id a master's own name carries (NameFor's), or 0.
UInt64 IdFromName(const String& name) {
  if (name.size() != 24 || name.compare(0, 4, "txn-") != 0 || name.compare(20, 4, ".rbm") != 0) return 0;
  UInt64 id = 0;
  for (size_t i = 4; i < 20; ++i) {
    const char c = name[i];
    if (c >= '0' && c <= '9')
      id = id << 4 | UInt64(c - '0');
    else if (c >= 'a' && c <= 'f')
      id = id << 4 | UInt64(c - 'a' + 10);
    else
      return 0;
  }
  return id;
}

}  // namespace

String TMasterJournal::NameFor(const String& directory, UInt64 id) {
  static constexpr char Digits[] = "0123456789abcdef";
  String hex(16, '0');
  for (int i = 15; i >= 0; --i, id >>= 4) hex[size_t(i)] = Digits[id & 15];
  return directory + "txn-" + hex + ".rbm";
}

TMasterJournal::TMasterJournal(const String& directory, bool forced) : FForced(forced) {
  auto file = std::make_unique<OsFile>();
  TTableJournal::Step();
  // Where the system makes a file before its share mode holds, another process's sweep may take
  // the new file for a dead one and remove it: this transaction then takes another id.
  for (int attempt = 0;; ++attempt) {
    FId = NewId();
    FName = NameFor(directory, FId);
    if (file->Open(FName, OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::DenyNone) && OsFileExists(FName))
      break;
    file->Close();
    if (attempt == 2) Fail(FName);
  }
  Byte bytes[FileSize];
  Fill(bytes, FId);
  TScopeExit failed([&] {
    file->Close();
    OsDeleteFile(FName);
  });
  // A journal naming a master the disk lost would count as committed.
  if (file->WriteAt(0, bytes, FileSize) != Int64(FileSize) ||
      (forced && (!file->Flush() || !OsSyncDirectory(directory))))
    Fail(FName);
  failed.Dismiss();
  FFile = std::move(file);
}

TMasterJournal::~TMasterJournal() {
  if (!FFile) return;
  FFile->Close();
  FFile.reset();
  if (FKeep) return;
  TTableJournal::Step();
  OsDeleteFile(FName);
}

void TMasterJournal::Commit() {
  TTableJournal::Step();
  if (!FFile->SetSize(0)) {
    // A cut that failed may still have happened: the master goes back whole.
    Byte bytes[FileSize];
    Fill(bytes, FId);
    if (FFile->WriteAt(0, bytes, FileSize) != Int64(FileSize)) FKeep = true;
    Fail(FName);
  }
  if (!FForced || FFile->Flush()) return;
  // The cut is in the system's cache: every process already sees the transaction committed.
  // Taken back, it fails as a whole; otherwise only its durability is in doubt.
  Byte bytes[FileSize];
  Fill(bytes, FId);
  if (FFile->WriteAt(0, bytes, FileSize) == Int64(FileSize)) {
    FFile->Flush();
    Fail(FName);
  }
  ReportLogLine("The transaction master " + FName + " could not be synced nor restored after its commit: " +
                "the transaction stays, and a power loss before the system writes its cache may take it back");
}

bool TMasterJournal::Live(const String& directory, UInt64 id) {
  OsFile file;
  return file.Open(NameFor(directory, id), OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone) &&
         Holds(file, id);
}

void TMasterJournal::ForgetIfUnused(const String& directory, UInt64 id) {
  std::vector<OsFileInfo> journals;
  OsListFolder(directory + "*.rbj", journals);
  for (const OsFileInfo& j : journals)
    if (TTableJournal::PendingMaster(directory + j.Name) == id) return;
  OsDeleteFile(NameFor(directory, id));
}

void TMasterJournal::RemoveOrphans(const String& directory) {
  std::vector<OsFileInfo> masters;
  OsListFolder(directory + "txn-*.rbm", masters);
  std::vector<OsFileInfo> journals;
  bool listed = false;
  for (const OsFileInfo& m : masters) {
    const UInt64 id = IdFromName(m.Name);
    if (m.IsDirectory || id == 0) continue;
    const String name = directory + m.Name;
    {
      OsFile file;
      // Its transaction holds it open from its making to its removal.
      if (!file.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::Exclusive)) continue;
      // Uncommitted, it stays while a table's journal still rolls back through it.
      if (Holds(file, id)) {
        if (!listed) OsListFolder(directory + "*.rbj", journals);
        listed = true;
        bool named = false;
        for (size_t j = 0; j < journals.size() && !named; ++j)
          named = TTableJournal::PendingMaster(directory + journals[j].Name) == id;
        if (named) continue;
      }
      // Removed under the hold where the system allows it: a maker that opens the file later
      // finds it gone.
      if (OsDeleteFile(name)) continue;
    }
    OsDeleteFile(name);
  }
}

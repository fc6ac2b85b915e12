#include "engine/core/file/FileRegistry.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/text/MatchPattern.h"
#include "engine/core/file/MemoryFile.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/file/PhysicalFile.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

int CompareFileNames(const String& a, const String& b) { return AnsiCompareText(Trim(a), Trim(b)); }

// The name without its folder; in-memory names may use either delimiter.
String NamePart(const String& name) {
  const size_t at = name.find_last_of("\\/");
  return at == String::npos ? name : name.substr(at + 1);
}

}  // namespace
}  // namespace detail

TFileRegistry::TFileRegistry(TDataEngine& engine) : FEngine(engine) {}

TFileRegistry::~TFileRegistry() {
  FreeDiskFiles();
  FreeMemoryFiles();
}

std::recursive_mutex& TFileRegistry::ListLock(bool inMemory) {
  return inMemory ? FEngine.MemoryFilesLock : FEngine.DiskFilesLock;
}

// Holds a name's entry and its lock for one operation; the list's lock only while the entry is
// found and let go.
class TFileRegistry::TNameGuard {
 public:
  TNameGuard(TFileRegistry& registry, TEntry* entry, bool inMemory)
      : FRegistry(registry), FEntry(entry), FInMemory(inMemory) {
    if (FEntry != nullptr) FEntry->Lock.lock();
  }
  TNameGuard(TFileRegistry& registry, const String& name, bool inMemory)
      : TNameGuard(registry, registry.Use(name, inMemory), inMemory) {}
  ~TNameGuard() {
    if (FEntry == nullptr) return;
    FEntry->Lock.unlock();
    FRegistry.Leave(FEntry, FInMemory);
  }
  TNameGuard(const TNameGuard&) = delete;
  TNameGuard& operator=(const TNameGuard&) = delete;
  TEntry* operator->() const { return FEntry; }
  TEntry& operator*() const { return *FEntry; }
  bool Held() const { return FEntry != nullptr; }

 private:
  TFileRegistry& FRegistry;
  TEntry* const FEntry;
  const bool FInMemory;
};

bool TFileRegistry::FindEntry(const String& name, bool inMemory, Integer& index) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  const TEntryList& list = List(inMemory).Entries;
  Integer low = 0;
  Integer high = Integer(list.size()) - 1;
  while (low <= high) {
    const Integer middle = (low + high) / 2;
    const int c = detail::CompareFileNames(list[size_t(middle)]->Name, name);
    if (c == 0) {
      index = middle;
      return true;
    }
    if (c < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  index = low;
  return false;
}

bool TFileRegistry::FindFile(const String& name, bool inMemory, Integer& index) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  return FindEntry(name, inMemory, index) && List(inMemory).Entries[size_t(index)]->File != nullptr;
}

TFileRegistry::TEntry* TFileRegistry::Use(const String& name, bool inMemory) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  TEntryList& list = List(inMemory).Entries;
  Integer index = 0;
  if (!FindEntry(name, inMemory, index)) {
    auto entry = std::make_unique<TEntry>();
    entry->Name = Trim(name);
    list.insert(list.begin() + index, std::move(entry));
  }
  TEntry* entry = list[size_t(index)].get();
  ++entry->Users;
  return entry;
}

TFileRegistry::TEntry* TFileRegistry::UseOwner(const TBaseFile* file, bool inMemory) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  const auto& owners = List(inMemory).Owners;
  const auto at = owners.find(file);
  if (at == owners.end()) return nullptr;
  ++at->second->Users;
  return at->second;
}

void TFileRegistry::Leave(TEntry* entry, bool inMemory) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  ZDB_ASSERT(entry->Users > 0);
  if (--entry->Users > 0 || entry->File != nullptr) return;
  TEntryList& list = List(inMemory).Entries;
  Integer index = 0;
  const bool found = FindEntry(entry->Name, inMemory, index);
  ZDB_ASSERT(found && list[size_t(index)].get() == entry);
  (void)found;
  list.erase(list.begin() + index);
}

void TFileRegistry::Adopt(TEntry& entry, std::unique_ptr<TBaseFile> file, bool inMemory) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  ZDB_ASSERT(entry.File == nullptr);
  List(inMemory).Owners[file.get()] = &entry;
  entry.File = std::move(file);
}

std::unique_ptr<TBaseFile> TFileRegistry::Drop(TEntry& entry, bool inMemory) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  List(inMemory).Owners.erase(entry.File.get());
  return std::move(entry.File);
}

bool TFileRegistry::FileExists(const String& name, bool inMemory) {
  Integer index = 0;
  if (FindFile(name, inMemory, index)) return true;
  return !inMemory && OsFileExists(Trim(name));
}

bool TFileRegistry::MadeFileExists(const String& name, bool inMemory) {
  Integer index = 0;
  if (FindFile(name, inMemory, index)) return true;
  return !inMemory && OsFileExistsExact(Trim(name));
}

void TFileRegistry::ListFiles(bool inMemory, const String& pattern, TStrings& list, bool withExtensions) {
  if (!inMemory) {
    ListDiskFiles(list, pattern, withExtensions);
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(ListLock(true));
  list.Clear();
  for (const auto& entry : FMemoryFiles.Entries) {
    if (entry->File == nullptr || !MatchPattern(entry->Name, pattern, 0, "", false)) continue;
    const String name = detail::NamePart(entry->Name);
    list.Add(withExtensions ? name : RemoveFileExt(name, ""));
  }
}

void TFileRegistry::ListMemoryFileNames(const String& pattern, TStrings& list) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(true));
  list.Clear();
  for (const auto& entry : FMemoryFiles.Entries)
    if (entry->File != nullptr && MatchPattern(entry->Name, pattern, 0, "", false)) list.Add(entry->Name);
}

String TFileRegistry::MakeTempFileName(const String& directory, const String& extension, bool inMemory) {
  const String prefix = IntToStr(std::llabs(static_cast<long long>(GetThreadIdValue()))).substr(0, 5);
  const String folder = AppendPathDelimiter(directory);
  for (Int64 n = 0;; ++n) {
    const String candidate = folder + prefix + IntToStr(n) + extension;
    if (!FileExists(candidate, inMemory)) return candidate;
  }
}

std::unique_ptr<TBaseFile> TFileRegistry::NewFile(const String& name, bool inMemory) {
  if (inMemory) return std::make_unique<TMemoryFile>(&FEngine, Trim(name));
  return std::make_unique<TPhysicalFile>(&FEngine, Trim(name));
}

TFileResult<Integer> TFileRegistry::CreateFile(const String& name, const TFileOpenOptions& options,
                                               TBaseFile*& file) {
  const bool inMemory = options.InMemory;
  TNameGuard entry(*this, name, inMemory);
  if (TBaseFile* existing = entry->File.get()) {
    if (existing->GetHandleCount() > 0) return TFileFailure{ZDB_OSEACCES};
    existing->Exclusive = true;
    existing->Temporary = options.Temporary;
    existing->Hidden = options.Hidden;
    existing->ExactName = options.ExactName;
    existing->ReadOnly = false;
    TFileResult<Integer> id = existing->CreateFile();
    if (id) file = existing;
    return id;
  }
  std::unique_ptr<TBaseFile> created = NewFile(name, inMemory);
  created->Exclusive = true;
  created->Temporary = options.Temporary;
  created->Hidden = options.Hidden;
  created->ExactName = options.ExactName;
  TFileResult<Integer> id = created->CreateFile();
  if (!id) return id;
  file = created.get();
  Adopt(*entry, std::move(created), inMemory);
  return id;
}

TFileResult<TOpenedFile> TFileRegistry::OpenFile(const String& name, const TFileOpenOptions& options) {
  const bool inMemory = options.InMemory;
  TNameGuard entry(*this, name, inMemory);
  TBaseFile* target = entry->File.get();
  std::unique_ptr<TBaseFile> created;
  if (target != nullptr) {
    if (target->GetHandleCount() > 0) {
      if (target->Exclusive || options.Exclusive) return TFileFailure{ZDB_OSEACCES};
      // The shared handle decides what this opener can do, not its request.
      target->ReadOnly = options.ReadOnly || target->AccessIsReadOnly();
    } else {
      target->Exclusive = options.Exclusive;
      target->Temporary = options.Temporary;
      target->Hidden = options.Hidden;
      target->ExactName = options.ExactName;
      target->ReadOnly = options.ReadOnly;
    }
  } else {
    if (inMemory) return TFileFailure{ZDB_OSENOENT};
    created = NewFile(name, false);
    created->Exclusive = options.Exclusive;
    created->Temporary = options.Temporary;
    created->Hidden = options.Hidden;
    created->ExactName = options.ExactName;
    created->ReadOnly = options.ReadOnly;
    target = created.get();
  }
  const TFileResult<Integer> opened = target->OpenFile();
  if (!opened) return opened.Failure();
  ZDB_ASSERT(opened.Value() > 0);
  if (created) Adopt(*entry, std::move(created), inMemory);
  return TOpenedFile{target, opened.Value(), target->ReadOnly, target->ForcedReadOnly};
}

TFileResult<void> TFileRegistry::CloseFile(TBaseFile* file, bool inMemory, Integer handle) {
  // Found by identity, so that a stale object pointer is refused without being touched.
  TNameGuard entry(*this, file == nullptr ? nullptr : UseOwner(file, inMemory), inMemory);
  if (!entry.Held() || entry->File.get() != file || file->GetHandleCount() == 0)
    return TFileFailure{ZDB_OSENOENT};
  file->Close(handle);
  if (file->GetHandleCount() > 0) return {};
  if (file->Temporary) {
    // The handle is closed whatever becomes of the name.
    (void)file->Delete();
    Drop(*entry, inMemory);
  } else if (!inMemory) {
    Drop(*entry, inMemory);
  }
  return {};
}

TFileResult<void> TFileRegistry::RenameFile(const String& oldName, bool inMemory, const String& newName) {
  TEntry* const from = Use(oldName, inMemory);
  TEntry* const to = Use(newName, inMemory);
  TScopeExit leave([&] {
    Leave(from, inMemory);
    Leave(to, inMemory);
  });
  std::unique_lock<std::mutex> fromLock(from->Lock, std::defer_lock);
  std::unique_lock<std::mutex> toLock(to->Lock, std::defer_lock);
  if (from == to)
    fromLock.lock();
  else
    std::lock(fromLock, toLock);
  if (to->File != nullptr) return TFileFailure{ZDB_OSEACCES};
  if (from->File != nullptr) {
    if (from->File->GetHandleCount() > 0) return TFileFailure{ZDB_OSEACCES};
    TFileResult<void> result = from->File->Rename(Trim(newName));
    if (result && from != to) Adopt(*to, Drop(*from, inMemory), inMemory);
    return result;
  }
  if (inMemory) return TFileFailure{ZDB_OSENOENT};
  TPhysicalFile transient(&FEngine, Trim(oldName));
  return transient.Rename(Trim(newName));
}

TFileResult<void> TFileRegistry::DeleteFile(const String& name, bool inMemory) {
  TNameGuard entry(*this, name, inMemory);
  if (entry->File != nullptr) {
    if (entry->File->GetHandleCount() > 0) return TFileFailure{ZDB_OSEACCES};
    TFileResult<void> result = entry->File->Delete();
    Drop(*entry, inMemory);
    return result;
  }
  if (inMemory) return TFileFailure{ZDB_OSENOENT};
  TPhysicalFile transient(&FEngine, Trim(name));
  return transient.Delete();
}

void TFileRegistry::FreeDiskFiles() {
  std::lock_guard<std::recursive_mutex> guard(ListLock(false));
  FDiskFiles.Owners.clear();
  for (auto& entry : FDiskFiles.Entries) entry->File.reset();
  std::erase_if(FDiskFiles.Entries, [](const auto& entry) { return entry->Users == 0; });
}

void TFileRegistry::FreeMemoryFiles() {
  std::lock_guard<std::recursive_mutex> guard(ListLock(true));
  FMemoryFiles.Owners.clear();
  for (auto& entry : FMemoryFiles.Entries) entry->File.reset();
  std::erase_if(FMemoryFiles.Entries, [](const auto& entry) { return entry->Users == 0; });
}

Integer TFileRegistry::FileCount(bool inMemory) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  return Integer(List(inMemory).Owners.size());
}

TFileRegistry& FileRegistry() {
  static TFileRegistry* const instance = [] {
    auto* registry = new TFileRegistry(*Engine());
    Engine()->FreeProcessFiles = [registry] {
      registry->FreeDiskFiles();
      registry->FreeMemoryFiles();
    };
    return registry;
  }();
  return *instance;
}

/*
 * Keeps one entry per file name and, through it, one file object shared by the openers of that
 * name. An operation finds or makes the entry, holds the entry's lock during the file work and
 * then leaves it; an entry stays listed while it has users or an object. Disk names are spread
 * over shards by hash, memory names form one list, and a second index leads from an object's
 * address to its entry so that a close can go by identity. Locks are taken in the order entry,
 * list, owner shard, and keeping to it prevents deadlock.
 */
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

// Both names trimmed already: the lists are searched under their lock, where a copy would wait
// on the allocator.
int CompareFileNames(const String& a, const String& b) { return AnsiCompareText(a, b); }

// The name without its folder; in-memory names may use either delimiter.
String NamePart(const String& name) {
  const size_t at = name.find_last_of("\\/");
  return at == String::npos ? name : name.substr(at + 1);
}

}  // namespace
}  // namespace detail

TFileRegistry::TFileRegistry(TDataEngine& engine) : FEngine(engine) {
  // Each list points to its lock instead of containing it, so the same code serves the shards,
  // which have their own locks, and the memory list, whose lock belongs to the engine.
  for (TDiskShard& shard : FDiskFiles) shard.List.Lock = &shard.Lock;
  FMemoryFiles.Lock = &engine.MemoryFilesLock;
}

TFileRegistry::~TFileRegistry() {
  FreeDiskFiles();
  FreeMemoryFiles();
}

TFileRegistry::TList& TFileRegistry::ListFor(const String& key, bool inMemory) {
  if (inMemory) return FMemoryFiles;
  size_t hash = 0;
  // Hashed in upper case because CompareFileNames ignores case: "ab" and "AB" both give 65 * 31 +
  // 66 = 2081 and meet in one shard. The key must be trimmed already, since a trailing space would
  // change the hash.
  for (const char c : key) hash = hash * 31 + static_cast<unsigned char>(UpCaseChar(c));
  return FDiskFiles[hash % kDiskShards].List;
}

TFileRegistry::TOwnerShard& TFileRegistry::OwnersOf(const TBaseFile* file) {
  // The low six bits are dropped because aligned addresses hardly differ there: 0x1000 and 0x1040
  // give 64 and 65.
  return FOwners[(reinterpret_cast<uintptr_t>(file) >> 6) % kOwnerShards];
}

// Holds a name's entry and its lock for one operation; the list's lock only while the entry is
// found and let go.
class TFileRegistry::TNameGuard {
 public:
  // Takes over a use that Use or UseOwner has already counted. Null is accepted, for an owner that
  // was not found, and Held then tells the caller.
  TNameGuard(TFileRegistry& registry, TEntry* entry) : FRegistry(registry), FEntry(entry) {
    if (FEntry != nullptr) FEntry->Lock.lock();
  }
  TNameGuard(TFileRegistry& registry, const String& name, bool inMemory)
      : TNameGuard(registry, registry.Use(name, inMemory)) {}
  ~TNameGuard() {
    if (FEntry == nullptr) return;
    // Unlocked before Leave, which may free the entry together with this mutex.
    FEntry->Lock.unlock();
    FRegistry.Leave(FEntry);
  }
  TNameGuard(const TNameGuard&) = delete;
  TNameGuard& operator=(const TNameGuard&) = delete;
  TEntry* operator->() const { return FEntry; }
  TEntry& operator*() const { return *FEntry; }
  bool Held() const { return FEntry != nullptr; }

 private:
  TFileRegistry& FRegistry;
  TEntry* const FEntry;
};

// Binary search over entries sorted by name; the caller holds the list's lock. On a miss, index is
// the place where the key belongs: among A, C, E a search for D looks at C, then E, and ends with
// index 2, so inserting there keeps the order.
bool TFileRegistry::FindEntry(TList& list, const String& key, Integer& index) {
  const TEntryList& entries = list.Entries;
  Integer low = 0;
  Integer high = Integer(entries.size()) - 1;
  while (low <= high) {
    const Integer middle = (low + high) / 2;
    const int c = detail::CompareFileNames(entries[size_t(middle)]->Name, key);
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
  const String key = Trim(name);
  TList& list = ListFor(key, inMemory);
  std::lock_guard<std::recursive_mutex> guard(*list.Lock);
  // An entry without an object is just a name some operation is using, not a file. The index may
  // be out of date once the lock is released, so callers should use the answer alone.
  return FindEntry(list, key, index) && list.Entries[size_t(index)]->File != nullptr;
}

TFileRegistry::TEntry* TFileRegistry::Use(const String& name, bool inMemory) {
  String key = Trim(name);
  TList& list = ListFor(key, inMemory);
  std::unique_ptr<TEntry> made;
  // At most two turns. The first finds the entry or goes on to allocate one; the second inserts
  // it, unless another thread has added the name meanwhile, in which case that entry is used and
  // the spare one is freed on return.
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> guard(*list.Lock);
      Integer index = 0;
      const bool found = FindEntry(list, key, index);
      if (found || made) {
        if (!found) {
          made->Name = std::move(key);
          made->Home = &list;
          list.Entries.insert(list.Entries.begin() + index, std::move(made));
        }
        TEntry* entry = list.Entries[size_t(index)].get();
        // Counted before the list's lock is released, otherwise a Leave in another thread could
        // remove the entry before the caller locks it.
        ++entry->Users;
        return entry;
      }
    }
    // Made outside the list's lock, then looked for again.
    made = std::make_unique<TEntry>();
  }
}

TFileRegistry::TEntry* TFileRegistry::UseOwner(const TBaseFile* file, bool inMemory) {
  TOwnerShard& owners = OwnersOf(file);
  for (;;) {
    TList* home = nullptr;
    {
      std::lock_guard<std::mutex> guard(owners.Lock);
      const auto at = owners.Map.find(file);
      // The pointer serves only as a key and is not dereferenced, so the address of an object
      // already freed is harmless here.
      if (at == owners.Map.end()) return nullptr;
      home = at->second->Home;
    }
    // The caller's flag must agree with the list the object is in.
    if ((home == &FMemoryFiles) != inMemory) return nullptr;
    // The users are counted under the list's lock, which goes first.
    std::lock_guard<std::recursive_mutex> listGuard(*home->Lock);
    std::lock_guard<std::mutex> guard(owners.Lock);
    const auto at = owners.Map.find(file);
    if (at == owners.Map.end()) return nullptr;
    if (at->second->Home != home) continue;  // dropped meanwhile and the object made again elsewhere
    ++at->second->Users;
    return at->second;
  }
}

void TFileRegistry::Leave(TEntry* entry) {
  std::unique_ptr<TEntry> gone;  // freed once the list's lock is let go
  TList& list = *entry->Home;
  std::lock_guard<std::recursive_mutex> guard(*list.Lock);
  ZDB_ASSERT(entry->Users > 0);
  // The last user removes the entry only when no object is left in it; a registered file keeps its
  // entry with no users at all.
  if (--entry->Users > 0 || entry->File != nullptr) return;
  Integer index = 0;
  const bool found = FindEntry(list, entry->Name, index);
  ZDB_ASSERT(found && list.Entries[size_t(index)].get() == entry);
  (void)found;
  gone = std::move(list.Entries[size_t(index)]);
  list.Entries.erase(list.Entries.begin() + index);
}

// Registers an object under an entry whose lock the caller holds. The list's lock covers both
// changes, so a search under that lock sees the object in the entry and in the owner map, or in
// neither.
void TFileRegistry::Adopt(TEntry& entry, std::unique_ptr<TBaseFile> file) {
  std::lock_guard<std::recursive_mutex> guard(*entry.Home->Lock);
  ZDB_ASSERT(entry.File == nullptr);
  TOwnerShard& owners = OwnersOf(file.get());
  {
    std::lock_guard<std::mutex> ownersGuard(owners.Lock);
    // Done before the move below, which empties file and would leave no address to use as the key.
    owners.Map[file.get()] = &entry;
  }
  entry.File = std::move(file);
}

// The reverse of Adopt: the object leaves both places and passes to the caller, and a caller that
// ignores the return value destroys it at once. The entry itself stays listed until its last user
// leaves.
std::unique_ptr<TBaseFile> TFileRegistry::Drop(TEntry& entry) {
  std::lock_guard<std::recursive_mutex> guard(*entry.Home->Lock);
  TOwnerShard& owners = OwnersOf(entry.File.get());
  {
    std::lock_guard<std::mutex> ownersGuard(owners.Lock);
    owners.Map.erase(entry.File.get());
  }
  return std::move(entry.File);
}

bool TFileRegistry::FileExists(const String& name, bool inMemory) {
  Integer index = 0;
  // The registry is asked first; for an in-memory name its answer is final, while a disk name may
  // also exist without being open here.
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
  std::lock_guard<std::recursive_mutex> guard(*FMemoryFiles.Lock);
  list.Clear();
  for (const auto& entry : FMemoryFiles.Entries) {
    // The pattern is matched against the whole stored name, folder included, although only the
    // part after the folder is listed.
    if (entry->File == nullptr || !MatchPattern(entry->Name, pattern, 0, "", false)) continue;
    const String name = detail::NamePart(entry->Name);
    list.Add(withExtensions ? name : RemoveFileExt(name, ""));
  }
}

void TFileRegistry::ListMemoryFileNames(const String& pattern, TStrings& list) {
  std::lock_guard<std::recursive_mutex> guard(*FMemoryFiles.Lock);
  list.Clear();
  for (const auto& entry : FMemoryFiles.Entries)
    if (entry->File != nullptr && MatchPattern(entry->Name, pattern, 0, "", false)) list.Add(entry->Name);
}

String TFileRegistry::MakeTempFileName(const String& directory, const String& extension, bool inMemory) {
  // Up to five leading digits of the thread's number: 1234567 gives "12345", and the first
  // candidate then ends in "123450" plus the extension. Threads with the same leading digits are
  // told apart only by the existence check.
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
  // An object without handles is reused. This is the usual case for a memory file, which stays
  // registered after its last close.
  if (TBaseFile* existing = entry->File.get()) {
    if (existing->GetHandleCount() > 0) return TFileFailure{ZDB_OSEACCES};
    // The creator has the file to itself: OpenFile refuses others until this handle is closed.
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
  // Nothing has been registered yet, so the new object is freed here and the guard then removes
  // the entry if nobody else uses it.
  if (!id) return id;
  file = created.get();
  Adopt(*entry, std::move(created));
  return id;
}

TFileResult<TOpenedFile> TFileRegistry::OpenFile(const String& name, const TFileOpenOptions& options) {
  const bool inMemory = options.InMemory;
  TNameGuard entry(*this, name, inMemory);
  TBaseFile* target = entry->File.get();
  std::unique_ptr<TBaseFile> created;
  if (target != nullptr) {
    if (target->GetHandleCount() > 0) {
      // Sharing needs both sides to agree: an exclusive holder refuses newcomers, and an exclusive
      // request is refused while a handle is open.
      if (target->Exclusive || options.Exclusive) return TFileFailure{ZDB_OSEACCES};
      // The shared handle decides what this opener can do, not its request.
      target->ReadOnly = options.ReadOnly || target->AccessIsReadOnly();
    } else {
      // With no handle left there is no first opener whose flags would have to be kept, so this
      // opener's flags replace them.
      target->Exclusive = options.Exclusive;
      target->Temporary = options.Temporary;
      target->Hidden = options.Hidden;
      target->ExactName = options.ExactName;
      target->ReadOnly = options.ReadOnly;
    }
  } else {
    // A memory file exists only as its object. For a disk name a new object is made, and its
    // OpenFile finds out whether the file is there.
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
  // TEngineFile takes a handle above 0 as the sign of an open file and would not close one of 0 or
  // less.
  ZDB_ASSERT(opened.Value() > 0);
  if (created) Adopt(*entry, std::move(created));
  return TOpenedFile{target, opened.Value(), target->ReadOnly, target->ForcedReadOnly};
}

TFileResult<void> TFileRegistry::CloseFile(TBaseFile* file, bool inMemory, Integer handle) {
  // Found by identity, so that a stale object pointer is refused without being touched.
  TNameGuard entry(*this, file == nullptr ? nullptr : UseOwner(file, inMemory));
  // The order of the tests matters: file is dereferenced only after the entry, now locked, still
  // proves to own it. A close in another thread may have dropped it between UseOwner and the lock.
  if (!entry.Held() || entry->File.get() != file || file->GetHandleCount() == 0)
    return TFileFailure{ZDB_OSENOENT};
  file->Close(handle);
  if (file->GetHandleCount() > 0) return {};
  // What follows the last close depends on the kind of file: a temporary one is deleted, another
  // disk file loses only its object, and another memory file stays registered because the object
  // holds its content.
  if (file->Temporary) {
    // The handle is closed whatever becomes of the name.
    (void)file->Delete();
    Drop(*entry);
  } else if (!inMemory) {
    Drop(*entry);
  }
  return {};
}

TFileResult<void> TFileRegistry::RenameFile(const String& oldName, bool inMemory, const String& newName) {
  TEntry* const from = Use(oldName, inMemory);
  TEntry* const to = Use(newName, inMemory);
  // Declared before the two locks, so it runs after they are released; Leave may free an entry,
  // and its mutex must not be held then.
  TScopeExit leave([&] {
    Leave(from);
    Leave(to);
  });
  std::unique_lock<std::mutex> fromLock(from->Lock, std::defer_lock);
  std::unique_lock<std::mutex> toLock(to->Lock, std::defer_lock);
  // Names that differ only in case or outer spaces share one entry, whose mutex cannot be locked
  // twice by one thread. For two entries std::lock avoids a deadlock between a rename of A to B
  // and one of B to A.
  if (from == to)
    fromLock.lock();
  else
    std::lock(fromLock, toLock);
  if (to->File != nullptr) return TFileFailure{ZDB_OSEACCES};
  if (from->File != nullptr) {
    if (from->File->GetHandleCount() > 0) return TFileFailure{ZDB_OSEACCES};
    TFileResult<void> result = from->File->Rename(Trim(newName));
    // Drop finishes before Adopt starts, so the locks of the two lists are never held together
    // here. The object keeps its address, and the owner map then leads to the new entry.
    if (result && from != to) Adopt(*to, Drop(*from));
    return result;
  }
  if (inMemory) return TFileFailure{ZDB_OSENOENT};
  // A disk file nobody has open has no object, so one on the stack does the renaming and is never
  // registered. Both entries stay locked, which keeps this registry from opening either name
  // meanwhile.
  TPhysicalFile transient(&FEngine, Trim(oldName));
  return transient.Rename(Trim(newName));
}

TFileResult<void> TFileRegistry::DeleteFile(const String& name, bool inMemory) {
  TNameGuard entry(*this, name, inMemory);
  if (entry->File != nullptr) {
    if (entry->File->GetHandleCount() > 0) return TFileFailure{ZDB_OSEACCES};
    TFileResult<void> result = entry->File->Delete();
    // The object goes whether or not the deletion succeeded; the caller gets the deletion's own
    // result.
    Drop(*entry);
    return result;
  }
  if (inMemory) return TFileFailure{ZDB_OSENOENT};
  TPhysicalFile transient(&FEngine, Trim(name));
  return transient.Delete();
}

void TFileRegistry::FreeFiles(TList& list) {
  // Each file goes under its name's lock, taken before the list's as everywhere: a close or an
  // open of it in another thread finishes first, or finds the object gone.
  std::vector<TEntry*> held;
  {
    std::lock_guard<std::recursive_mutex> guard(*list.Lock);
    for (auto& entry : list.Entries)
      if (entry->File != nullptr) {
        // The extra use keeps the entry alive after the list's lock is released. The pointer stays
        // good even when the vector shifts, since the list holds its entries by unique_ptr.
        ++entry->Users;
        held.push_back(entry.get());
      }
  }
  for (TEntry* entry : held) {
    std::unique_ptr<TBaseFile> gone;
    {
      std::lock_guard<std::mutex> nameGuard(entry->Lock);
      // Looked at again under the entry's lock, because a close may have dropped the object since
      // the list was read.
      if (entry->File != nullptr) gone = Drop(*entry);
    }
    // Destroyed with no lock held, so a slow close of the file does not stop work on other names.
    gone.reset();
    Leave(entry);
  }
}

void TFileRegistry::FreeDiskFiles() {
  for (TDiskShard& shard : FDiskFiles) FreeFiles(shard.List);
}

void TFileRegistry::FreeMemoryFiles() { FreeFiles(FMemoryFiles); }

Integer TFileRegistry::FileCount(bool inMemory) {
  Integer count = 0;
  for (TOwnerShard& owners : FOwners) {
    std::lock_guard<std::mutex> guard(owners.Lock);
    // The owner maps hold registered objects only, so names merely in use are not counted. The
    // shards are locked one after another, so the sum may mix moments while other threads open and
    // close files.
    for (const auto& [file, entry] : owners.Map) count += (entry->Home == &FMemoryFiles) == inMemory ? 1 : 0;
  }
  return count;
}

TFileRegistry& FileRegistry() {
  // Built once, on first use, even when threads arrive together. The registry is never deleted, so
  // an engine file destroyed late in the process still has one to call; the hook given to the
  // engine frees the files but not the registry.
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

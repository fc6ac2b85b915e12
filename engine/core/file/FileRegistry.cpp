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

void TFileRegistry::LockDiskFiles() { FEngine.DiskFilesLock.lock(); }
void TFileRegistry::UnlockDiskFiles() { FEngine.DiskFilesLock.unlock(); }
void TFileRegistry::LockMemoryFiles() { FEngine.MemoryFilesLock.lock(); }
void TFileRegistry::UnlockMemoryFiles() { FEngine.MemoryFilesLock.unlock(); }

bool TFileRegistry::FindFile(const String& name, bool inMemory, Integer& index) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  const TFileList& list = List(inMemory);
  Integer low = 0;
  Integer high = Integer(list.size()) - 1;
  while (low <= high) {
    const Integer middle = (low + high) / 2;
    const int c = detail::CompareFileNames(list[size_t(middle)]->GetName(), name);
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

bool TFileRegistry::FileExists(const String& name, bool inMemory) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  Integer index = 0;
  if (FindFile(name, inMemory, index)) return true;
  return !inMemory && OsFileExists(Trim(name));
}

void TFileRegistry::ListFiles(bool inMemory, const String& pattern, TStrings& list, bool withExtensions) {
  if (!inMemory) {
    ListDiskFiles(list, pattern, withExtensions);
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(ListLock(true));
  list.Clear();
  for (const auto& file : FMemoryFiles) {
    if (!MatchPattern(file->GetName(), pattern, 0, "", false)) continue;
    const String name = detail::NamePart(file->GetName());
    list.Add(withExtensions ? name : RemoveFileExt(name, ""));
  }
}

void TFileRegistry::ListMemoryFileNames(const String& pattern, TStrings& list) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(true));
  list.Clear();
  for (const auto& file : FMemoryFiles)
    if (MatchPattern(file->GetName(), pattern, 0, "", false)) list.Add(file->GetName());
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

void TFileRegistry::Insert(std::unique_ptr<TBaseFile> file, bool inMemory) {
  Integer index = 0;
  FindFile(file->GetName(), inMemory, index);
  TFileList& list = List(inMemory);
  list.insert(list.begin() + index, std::move(file));
}

TFileResult<Integer> TFileRegistry::CreateFile(const String& name, const TFileOpenOptions& options,
                                               TBaseFile*& file) {
  const bool inMemory = options.InMemory;
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  Integer index = 0;
  if (FindFile(name, inMemory, index)) {
    TBaseFile* existing = List(inMemory)[size_t(index)].get();
    if (existing->GetHandleCount() > 0) return TFileFailure{ZDB_OSEACCES};
    existing->Exclusive = true;
    existing->Temporary = options.Temporary;
    existing->Hidden = options.Hidden;
    existing->ReadOnly = false;
    TFileResult<Integer> id = existing->CreateFile();
    if (id) file = existing;
    return id;
  }
  std::unique_ptr<TBaseFile> created = NewFile(name, inMemory);
  created->Exclusive = true;
  created->Temporary = options.Temporary;
  created->Hidden = options.Hidden;
  TFileResult<Integer> id = created->CreateFile();
  if (!id) return id;
  file = created.get();
  Insert(std::move(created), inMemory);
  return id;
}

TFileResult<TOpenedFile> TFileRegistry::OpenFile(const String& name, const TFileOpenOptions& options) {
  const bool inMemory = options.InMemory;
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  Integer index = 0;
  TBaseFile* target = nullptr;
  std::unique_ptr<TBaseFile> created;
  if (FindFile(name, inMemory, index)) {
    target = List(inMemory)[size_t(index)].get();
    if (target->GetHandleCount() > 0) {
      if (target->Exclusive || options.Exclusive) return TFileFailure{ZDB_OSEACCES};
      // The shared handle decides what this opener can do, not its request.
      target->ReadOnly = options.ReadOnly || target->AccessIsReadOnly();
    } else {
      target->Exclusive = options.Exclusive;
      target->Temporary = options.Temporary;
      target->Hidden = options.Hidden;
      target->ReadOnly = options.ReadOnly;
    }
  } else {
    if (inMemory) return TFileFailure{ZDB_OSENOENT};
    created = NewFile(name, false);
    created->Exclusive = options.Exclusive;
    created->Temporary = options.Temporary;
    created->Hidden = options.Hidden;
    created->ReadOnly = options.ReadOnly;
    target = created.get();
  }
  const TFileResult<Integer> opened = target->OpenFile();
  if (!opened) return opened.Failure();
  ZDB_ASSERT(opened.Value() > 0);
  if (created) Insert(std::move(created), inMemory);
  return TOpenedFile{target, opened.Value(), target->ReadOnly, target->ForcedReadOnly};
}

TFileResult<void> TFileRegistry::CloseFile(TBaseFile* file, bool inMemory, Integer handle) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  // Found by identity, so that a stale object pointer is refused without being touched.
  TFileList& list = List(inMemory);
  auto at = std::find_if(list.begin(), list.end(), [file](const auto& f) { return f.get() == file; });
  if (file == nullptr || at == list.end() || file->GetHandleCount() == 0) return TFileFailure{ZDB_OSENOENT};
  const auto index = at - list.begin();
  file->Close(handle);
  if (file->GetHandleCount() > 0) return {};
  if (file->Temporary) {
    // The handle is closed whatever becomes of the name.
    (void)file->Delete();
    list.erase(list.begin() + index);
  } else if (!inMemory) {
    list.erase(list.begin() + index);
  }
  return {};
}

TFileResult<void> TFileRegistry::RenameFile(const String& oldName, bool inMemory, const String& newName) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  Integer index = 0;
  if (FindFile(newName, inMemory, index)) return TFileFailure{ZDB_OSEACCES};
  if (FindFile(oldName, inMemory, index)) {
    TFileList& list = List(inMemory);
    if (list[size_t(index)]->GetHandleCount() > 0) return TFileFailure{ZDB_OSEACCES};
    TFileResult<void> result = list[size_t(index)]->Rename(Trim(newName));
    if (result) {
      std::unique_ptr<TBaseFile> moved = std::move(list[size_t(index)]);
      list.erase(list.begin() + index);
      Insert(std::move(moved), inMemory);
    }
    return result;
  }
  if (inMemory) return TFileFailure{ZDB_OSENOENT};
  TPhysicalFile transient(&FEngine, Trim(oldName));
  return transient.Rename(Trim(newName));
}

TFileResult<void> TFileRegistry::DeleteFile(const String& name, bool inMemory) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  Integer index = 0;
  if (FindFile(name, inMemory, index)) {
    TFileList& list = List(inMemory);
    if (list[size_t(index)]->GetHandleCount() > 0) return TFileFailure{ZDB_OSEACCES};
    TFileResult<void> result = list[size_t(index)]->Delete();
    list.erase(list.begin() + index);
    return result;
  }
  if (inMemory) return TFileFailure{ZDB_OSENOENT};
  TPhysicalFile transient(&FEngine, Trim(name));
  return transient.Delete();
}

void TFileRegistry::FreeDiskFiles() {
  std::lock_guard<std::recursive_mutex> guard(ListLock(false));
  FDiskFiles.clear();
}

void TFileRegistry::FreeMemoryFiles() {
  std::lock_guard<std::recursive_mutex> guard(ListLock(true));
  FMemoryFiles.clear();
}

Integer TFileRegistry::FileCount(bool inMemory) {
  std::lock_guard<std::recursive_mutex> guard(ListLock(inMemory));
  return Integer(List(inMemory).size());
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

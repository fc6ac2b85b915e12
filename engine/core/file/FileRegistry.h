#pragma once
// The engine's open-file registries: one sorted list of disk files and one of
// in-memory files, so that every opening of a name in the process shares one file
// object. Failures are engine codes that the calling engine file raises.
// The lists are locked only while looked up or changed: the system calls of an
// operation run under a lock of the name alone, so that other names go on.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/core/file/BaseFile.h"
#include "engine/core/file/FileOpenOptions.h"
#include "engine/core/codec/BufferCompression.h"
#include "platform/rtl/Types.h"

class TDataEngine;
class TStrings;

// What an opening obtained: the shared file object, the handle and the access.
struct TOpenedFile {
  TBaseFile* File = nullptr;
  Integer Handle = 0;  // positive
  bool ReadOnly = false;
  bool WriteRefused = false;  // the file's read-only attribute forced ReadOnly
};

class TFileRegistry {
 public:
  explicit TFileRegistry(TDataEngine& engine);
  ~TFileRegistry();  // frees every file object
  TFileRegistry(const TFileRegistry&) = delete;
  TFileRegistry& operator=(const TFileRegistry&) = delete;

  TDataEngine& GetEngine() const { return FEngine; }
  // Hooks for compressed sections in place of the engine's (tests); none: the engine's.
  const TCompressionHooks* CompressionHooks = nullptr;

  // Index is the match or the insertion position in the name's list. Names compare without letter case
  // and surrounding blanks.
  bool FindFile(const String& name, bool inMemory, Integer& index);
  bool FileExists(const String& name, bool inMemory);
  // For a name the process made itself, as it spelt it: no search for another spelling.
  bool MadeFileExists(const String& name, bool inMemory);
  void ListFiles(bool inMemory, const String& pattern, TStrings& list, bool withExtensions);
  // The full names of the in-memory files matching the pattern.
  void ListMemoryFileNames(const String& pattern, TStrings& list);
  String MakeTempFileName(const String& directory, const String& extension, bool inMemory);

  // A positive handle id; a created file is exclusive whatever the options say.
  TFileResult<Integer> CreateFile(const String& name, const TFileOpenOptions& options, TBaseFile*& file);
  // A shared handle decides the access a later opener obtains, not its request.
  TFileResult<TOpenedFile> OpenFile(const String& name, const TFileOpenOptions& options);
  TFileResult<void> CloseFile(TBaseFile* file, bool inMemory, Integer handle);
  TFileResult<void> RenameFile(const String& oldName, bool inMemory, const String& newName);
  TFileResult<void> DeleteFile(const String& name, bool inMemory);

  void FreeDiskFiles();
  void FreeMemoryFiles();
  Integer FileCount(bool inMemory);

 private:
  struct TList;
  // A name with its file object, or one an operation is about to make or has just dropped.
  struct TEntry {
    String Name;  // trimmed
    std::mutex Lock;
    std::unique_ptr<TBaseFile> File;
    Integer Users = 0;  // operations holding the entry; it goes with the last when it has no file
    TList* Home = nullptr;  // the list it is in
  };
  class TNameGuard;
  using TEntryList = std::vector<std::unique_ptr<TEntry>>;
  // Names sorted; looked up and changed under Lock.
  struct TList {
    std::recursive_mutex* Lock = nullptr;
    TEntryList Entries;
  };
  // Disk files are split by name: sessions working on files of their own (a result table each)
  // don't wait on one another's list. In-memory files stay one list, listed in name order.
  static constexpr size_t kDiskShards = 32;
  struct alignas(64) TDiskShard {
    std::recursive_mutex Lock;
    TList List;
  };
  // Entries by file object, split by its address; locked after (never before) a list's lock.
  static constexpr size_t kOwnerShards = 32;
  struct alignas(64) TOwnerShard {
    std::mutex Lock;
    std::unordered_map<const TBaseFile*, TEntry*> Map;
  };
  TList& ListFor(const String& key, bool inMemory);
  TOwnerShard& OwnersOf(const TBaseFile* file);
  bool FindEntry(TList& list, const String& key, Integer& index);
  TEntry* Use(const String& name, bool inMemory);
  TEntry* UseOwner(const TBaseFile* file, bool inMemory);
  void Leave(TEntry* entry);
  void Adopt(TEntry& entry, std::unique_ptr<TBaseFile> file);
  std::unique_ptr<TBaseFile> Drop(TEntry& entry);
  void FreeFiles(TList& list);
  std::unique_ptr<TBaseFile> NewFile(const String& name, bool inMemory);

  TDataEngine& FEngine;
  TDiskShard FDiskFiles[kDiskShards];
  TList FMemoryFiles;
  TOwnerShard FOwners[kOwnerShards];
};

// The registry of the process's engine.
TFileRegistry& FileRegistry();

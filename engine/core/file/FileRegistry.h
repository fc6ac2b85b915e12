#pragma once
// The engine's open-file registries: one sorted list of disk files and one of
// in-memory files, so that every opening of a name in the process shares one file
// object. Failures are engine codes that the calling engine file raises.
#include <memory>
#include <mutex>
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

  void LockDiskFiles();
  void UnlockDiskFiles();
  void LockMemoryFiles();
  void UnlockMemoryFiles();

  // Index is the match or the insertion position. Names compare without letter case
  // and surrounding blanks.
  bool FindFile(const String& name, bool inMemory, Integer& index);
  bool FileExists(const String& name, bool inMemory);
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
  using TFileList = std::vector<std::unique_ptr<TBaseFile>>;
  std::recursive_mutex& ListLock(bool inMemory);
  TFileList& List(bool inMemory) { return inMemory ? FMemoryFiles : FDiskFiles; }
  std::unique_ptr<TBaseFile> NewFile(const String& name, bool inMemory);
  void Insert(std::unique_ptr<TBaseFile> file, bool inMemory);

  TDataEngine& FEngine;
  TFileList FDiskFiles;
  TFileList FMemoryFiles;
};

// The registry of the process's engine.
TFileRegistry& FileRegistry();

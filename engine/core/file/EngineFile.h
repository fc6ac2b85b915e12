#pragma once
// A named file of the engine reached through the open-file registry: the base of
// the table files. Failures are raised as engine errors that name the file.
//
// The one border of the file layer's error rules: the file objects, the registry and
// the compressed sections below give back a TFileResult; everything from here up
// raises, and Check is where a failed result becomes an error.
#include <vector>

#include "engine/core/file/BaseFile.h"
#include "engine/core/file/CompressedSections.h"
#include "engine/core/file/FileOpenOptions.h"
#include "platform/rtl/Types.h"

class OsFile;
class TFileRegistry;

class TEngineFile {
 public:
  TEngineFile();  // in the process's registry
  explicit TEngineFile(TFileRegistry& registry);
  virtual ~TEngineFile();  // closes an open file
  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  // The name error messages carry; table files give the table's name.
  virtual String GetFileName() const { return FileName; }
  // 11010 when the file does not exist; reports the access obtained in ReadOnly and
  // WriteRefused. An open file stays as it is.
  virtual void Open();
  virtual void Close();
  // Creates or empties the file and opens it.
  virtual void CreateFile();
  virtual void Delete();
  // The stored name changes only after success.
  virtual void Rename(const String& newName);
  // The whole file into a new file of that name (this file's in-memory flag) as one section.
  virtual void WriteCompressed(const String& targetName, Integer level, Word progressStep = 0,
                               TSectionProgress progress = nullptr, void* progressData = nullptr);
  // This file's content replaced from the named file (a section or plain bytes), from offset 0.
  virtual void ReadCompressed(const String& sourceName, Word progressStep = 0, TSectionProgress progress = nullptr,
                              void* progressData = nullptr);
  // The source appended at this file's position as one section.
  virtual void CopyCompressedFrom(TEngineFile& source, Integer level, Word progressStep = 0,
                                  TSectionProgress progress = nullptr, void* progressData = nullptr);
  // The section at this file's position expanded into the target from offset 0.
  virtual void CopyDecompressedTo(TEngineFile& target, Int64 expandedSize, Word progressStep = 0,
                                  TSectionProgress progress = nullptr, void* progressData = nullptr);
  virtual void SkipCompressed(Int64 expandedSize);
  // Raises 9217 when fewer bytes than asked arrive, unless allowShort.
  virtual Integer Read(void* buffer, Integer count, bool allowShort = false);
  // Raises 9218 unless the whole count is written; 0 ends the file at the position.
  virtual void Write(const void* buffer, Integer count);
  // The same at an offset. A read leaves the position alone and waits for no other reader; a
  // write holds the file object's lock from its seek to the end of the transfer; a seek that
  // fails is the write error.
  virtual Integer ReadAt(Int64 offset, void* buffer, Integer count, bool allowShort = false);
  void WriteAt(Int64 offset, const void* buffer, Integer count);
  virtual void Flush();
  // Flushes the files at once, each but the first on a thread of its own: the device then serves
  // their syncs together. Raises as Flush does for the first that failed, after all have ended.
  // The caller holds none of their file locks. also, when given, is synced with them (its own
  // result in *alsoFlushed): a journal that must reach the disk no earlier and no later.
  static void FlushAll(const std::vector<TEngineFile*>& files, OsFile* also = nullptr, bool* alsoFlushed = nullptr);

  // Origin 0 start, 1 current, 2 end; 0 without a file object, −1 when the system refuses the move.
  Int64 Seek(Int64 offset, Word origin);
  Int64 GetSize();
  bool TryLockRegion(bool lock, Int64 offset, Int64 length);
  bool Exists();
  void Lock();
  void Unlock();

  // How the file opens; changed only while it is closed. An open reports the access obtained
  // in ReadOnly.
  const TFileOpenOptions& GetOpenOptions() const { return FOpenOptions; }
  void SetOpenOptions(const TFileOpenOptions& options) { FOpenOptions = options; }
  bool IsInMemory() const { return FOpenOptions.InMemory; }
  bool IsReadOnly() const { return FOpenOptions.ReadOnly; }

  bool IsOpen() const { return FOpen; }
  TBaseFile* GetFile() const { return FFile; }
  Integer GetHandle() const { return FHandle; }
  TFileRegistry& GetRegistry() const { return FRegistry; }

  String FileName;
  bool WriteRefused = false;

 protected:
  // Why a file Exists() denies can't be opened: 11010 when it is not there, 9217 when the
  // system could not look it up.
  Word MissingFileError() const;
  // Raises the code naming this file; table files add their database.
  [[noreturn]] virtual void RaiseFileError(Word code);
  template <class T>
  const T& Check(const TFileResult<T>& result) {
    if (!result) RaiseFileError(result.Code());
    return result.Value();
  }
  void Check(const TFileResult<void>& result) {
    if (!result) RaiseFileError(result.Code());
  }
  // Runs before WriteAt transfers anything; count 0 cuts the file at offset.
  virtual void BeforeWrite(Int64 offset, Integer count) {
    (void)offset;
    (void)count;
  }

  TFileRegistry& FRegistry;
  TFileOpenOptions FOpenOptions;
  bool FOpen = false;
  TBaseFile* FFile = nullptr;
  Integer FHandle = 0;
};

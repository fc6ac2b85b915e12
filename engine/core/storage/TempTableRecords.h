#pragma once
// The work and result tables a database object is making, each recorded by a small file
// beside them that stays open, exclusively, while its table is in use: the system lets go
// of it when the process dies, so the next open of the database tells a leftover from a
// table still being made, and never touches a table that was not recorded. Work files (an
// index file's copy while an index is built, a file a restore expands) are recorded the same
// way, each by a record of its own name.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class OsFile;
struct OsFileInfo;
struct TEngineOptions;

class TTempTableRecords {
 public:
  // directory ends with a path delimiter.
  TTempTableRecords(const TEngineOptions& options, const String& directory);
  // Lets go of every record; those whose tables are gone are deleted, the others are left
  // for the next open.
  ~TTempTableRecords();
  TTempTableRecords(const TTempTableRecords&) = delete;
  TTempTableRecords& operator=(const TTempTableRecords&) = delete;

  // Before the table's files are made; false when the name is recorded already.
  bool TryRecord(const String& tableName);
  // A name recorded by TryRecord and not yet released: one the directory made.
  bool Holds(const String& tableName) const;
  // The record goes once the table's files are gone, or stays free for the next TryRecord of the
  // name while fewer than the kept number are; while the files are there it stays.
  void Release(const String& tableName);
  // How many records of gone tables stay for the next names (0 at first).
  void SetKeptFree(size_t count) { FKeptFree = count; }
  // Before a work file (a name inside the directory) is made; false when it is recorded already.
  bool TryRecordFile(const String& fileName);
  // Once the file is gone the record goes; while it is there it stays.
  void ReleaseFile(const String& fileName);
  // Deletes the recorded tables and work files no process holds, once no swap left
  // unfinished may need them.
  void RemoveLeftovers();

  static String RecordName(const String& directory, const String& tableName);
  static String FileRecordName(const String& directory, const String& fileName);

 private:
  bool TableFilesExist(const String& tableName, bool exactName) const;
  bool TableInUse(const String& tableName) const;
  bool DeleteTableFiles(const String& tableName) const;
  void RemoveFileLeftovers(const std::vector<OsFileInfo>& records);

  // The owning engine's extensions; that engine outlives the records.
  const TEngineOptions& FOptions;
  String FDirectory;
  struct THeld {
    String Name;  // of the table or the work file
    std::unique_ptr<OsFile> Record;
    // Its table is gone; the record is kept open for the next table of the name.
    bool Free = false;
  };
  using THeldMap = std::map<String, THeld>;
  THeldMap FHeld;       // by upper-case name
  THeldMap FHeldFiles;  // by upper-case file name
  size_t FFreeCount = 0;
  size_t FKeptFree = 0;
  // Creates and holds the record; false when it is there already.
  // flags: for the record's open (OS_FILE_EXACT_NAME for the directory's own names).
  static bool Hold(const String& recordName, THeldMap& into, const String& name, uint32_t flags);
};

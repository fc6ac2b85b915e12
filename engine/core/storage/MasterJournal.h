#pragma once
// The commit point of a transaction that writes several tables of a folder. The file is made
// before any table's journal names it; each table's rollback journal then carries its id. Once
// every table is written, the file is emptied (synced under a forced flush): from then on the
// tables' journals count as committed. A table journal whose master still holds its id rolls
// back; one whose master is empty or gone is cleared. An emptied file is removed afterwards;
// emptying rather than removing makes the commit point one file's sync, not its folder's.
#include <memory>

#include "platform/rtl/Types.h"

class OsFile;

class TMasterJournal {
 public:
  // directory ends with a path delimiter; forced: the file and its folder entry reach the disk.
  TMasterJournal(const String& directory, bool forced);
  // Removes the file unless Keep was called.
  ~TMasterJournal();
  TMasterJournal(const TMasterJournal&) = delete;
  TMasterJournal& operator=(const TMasterJournal&) = delete;

  UInt64 GetId() const { return FId; }
  // The commit point. Raises when it was not reached; a commit that reached the system but not
  // the disk and can't be taken back stands, and the log says so.
  void Commit();
  // A table could not be put back: its journal still names this master, which must stay.
  void Keep() { FKeep = true; }

  static String NameFor(const String& directory, UInt64 id);
  // The transaction of that id is still open (or died open): its tables roll back.
  static bool Live(const String& directory, UInt64 id);
  // After a table's journal of that master was rolled back: removes the master once no
  // journal of the folder names it any more.
  static void ForgetIfUnused(const String& directory, UInt64 id);
  // Removes the masters that no transaction holds any more and no table journal needs: those a
  // process left when it died before any table's journal named them, or after all were cleared.
  static void RemoveOrphans(const String& directory);

 private:
  String FName;
  UInt64 FId = 0;
  std::unique_ptr<OsFile> FFile;
  bool FForced;
  bool FKeep = false;
};

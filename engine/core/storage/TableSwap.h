#pragma once
// Putting one table's files in place of another's by renames. A journal beside the
// table lists the steps before the first rename, so that when the process dies between
// two renames, the next opening of the table completes them and the table is never
// missing under its name.
#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

struct TEngineOptions;

class TTableSwap {
 public:
  // Names are file names inside the directory. sync (a forced flush): the folder reaches the
  // disk after the journal is written and after each rename.
  TTableSwap(const String& directory, const String& tableName, bool inMemory, bool sync = false);
  ~TTableSwap();
  TTableSwap(const TTableSwap&) = delete;
  TTableSwap& operator=(const TTableSwap&) = delete;

  void Rename(const String& from, const String& to);
  // Runs after every rename; a file that is not there is skipped.
  void Delete(const String& name);
  // The table's files step aside to the backup (or upgrade) extensions and the work
  // table's files take their names: the data file goes first and comes in last.
  void ReplaceWith(const TEngineOptions& options, const String& workTable, bool upgrade);
  // Deletes the files the table stepped aside to.
  void DeleteAside(const TEngineOptions& options, bool upgrade);
  // A rename whose source is missing is dropped, a file standing in a target's way is
  // deleted, then the journal is written and the steps run. A failing rename undoes
  // the renames done; a failing delete leaves the journal for the next opening.
  void Run();

  // Completes a swap of that table interrupted by the death of its process; a swap
  // still running in this or another process is left alone. True when one was completed.
  static bool Recover(const String& directory, const String& tableName, bool inMemory);
  // The same for every table of the directory; false when a journal is still there (a swap
  // running, or one that could not be finished).
  static bool RecoverAll(const String& directory);
  static String JournalName(const String& directory, const String& tableName);

 private:
  struct TStep {
    bool Delete = false;
    String From, To;
  };
  static std::vector<Byte> Encode(const std::vector<TStep>& steps);
  static bool Decode(const std::vector<Byte>& bytes, std::vector<TStep>& steps);
  static void Forward(const String& directory, const std::vector<TStep>& steps, bool inMemory);

  String FDirectory;
  String FTableName;
  String FJournal;
  bool FInMemory;
  bool FSync;
  std::vector<TStep> FSteps;
};

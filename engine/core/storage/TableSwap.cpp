#include "engine/core/storage/TableSwap.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/StorageSeams.h"
#include "engine/core/text/PathRoutines.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* JournalExtension = ".jrn";
constexpr Byte Magic[4] = {'Z', 'S', 'W', '1'};
// Taken by a running swap; the operating system drops it when the process dies.
constexpr Int64 LiveLockOffset = 0x7FFFFFF0;

// Swaps running in this process, by journal name: range locks do not stop the own process.
std::mutex& ActiveLock() {
  static std::mutex m;
  return m;
}
std::set<String>& Active() {
  static std::set<String> s;
  return s;
}

struct TActiveEntry {
  String Name;
  explicit TActiveEntry(String name) : Name(std::move(name)) {
    std::lock_guard<std::mutex> guard(ActiveLock());
    Active().insert(Name);
  }
  ~TActiveEntry() {
    std::lock_guard<std::mutex> guard(ActiveLock());
    Active().erase(Name);
  }
};

bool Exists(const String& name, bool inMemory) { return FileRegistry().FileExists(name, inMemory); }

// Through the engine file, so that a failure names the file like every other file error.
void RenameFile(const String& from, bool inMemory, const String& to) {
  TEngineFile file;
  file.FileName = from;
  file.SetOpenOptions({.InMemory = inMemory});
  file.Rename(to);
}

void DeleteIfThere(const String& name, bool inMemory) {
  TEngineFile file;
  file.FileName = name;
  file.SetOpenOptions({.InMemory = inMemory});
  if (file.Exists()) file.Delete();
}

void SyncFolder(const String& directory) {
  if (!OsSyncDirectory(directory)) RaiseEngineError(ZDB_WRITEERR, {.Message = directory});
}

void PutName(std::vector<Byte>& out, const String& name) {
  const size_t at = out.size();
  out.resize(at + 2);
  StoreU16(out.data() + at, Word(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

TTableSwap::TTableSwap(const String& directory, const String& tableName, bool inMemory, bool sync)
    : FDirectory(AppendPathDelimiter(directory)),
      FTableName(tableName),
      FJournal(JournalName(directory, tableName)), FInMemory(inMemory), FSync(sync && !inMemory) {}

TTableSwap::~TTableSwap() = default;

String TTableSwap::JournalName(const String& directory, const String& tableName) {
  return AppendPathDelimiter(directory) + tableName + JournalExtension;
}

void TTableSwap::Rename(const String& from, const String& to) { FSteps.push_back({false, from, to}); }

void TTableSwap::Delete(const String& name) { FSteps.push_back({true, name, String()}); }

namespace {

struct TExtensions {
  const String* Current[3];
  const String* Aside[3];
};

TExtensions ExtensionsOf(const TEngineOptions& e, bool upgrade) {
  if (upgrade)
    return {{&e.TableDataExtension, &e.TableIndexExtension, &e.TableBlobExtension},
            {&e.TableDataUpgradeExtension, &e.TableIndexUpgradeExtension, &e.TableBlobUpgradeExtension}};
  return {{&e.TableDataExtension, &e.TableIndexExtension, &e.TableBlobExtension},
          {&e.TableDataBackupExtension, &e.TableIndexBackupExtension, &e.TableBlobBackupExtension}};
}

}  // namespace

void TTableSwap::ReplaceWith(const TEngineOptions& options, const String& workTable, bool upgrade) {
  const TExtensions x = ExtensionsOf(options, upgrade);
  for (size_t i = 0; i < 3; ++i) Rename(FTableName + *x.Current[i], FTableName + *x.Aside[i]);
  for (size_t i = 3; i-- > 0;) Rename(workTable + *x.Current[i], FTableName + *x.Current[i]);
}

void TTableSwap::DeleteAside(const TEngineOptions& options, bool upgrade) {
  for (const String* ext : ExtensionsOf(options, upgrade).Aside) Delete(FTableName + *ext);
}

std::vector<Byte> TTableSwap::Encode(const std::vector<TStep>& steps) {
  std::vector<Byte> out(Magic, Magic + 4);
  out.resize(6);
  StoreU16(out.data() + 4, Word(steps.size()));
  for (const TStep& s : steps) {
    out.push_back(s.Delete ? 1 : 0);
    PutName(out, s.From);
    PutName(out, s.To);
  }
  out.insert(out.end(), Magic, Magic + 4);
  return out;
}

bool TTableSwap::Decode(const std::vector<Byte>& bytes, std::vector<TStep>& steps) {
  // A journal cut short was being written when its process died: no rename had begun.
  if (bytes.size() < 10 || !std::equal(Magic, Magic + 4, bytes.begin())) return false;
  size_t at = 6;
  auto name = [&](String& into) {
    if (at + 2 > bytes.size()) return false;
    const size_t length = LoadU16(bytes.data() + at);
    at += 2;
    if (at + length > bytes.size()) return false;
    into.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
    return true;
  };
  const Integer count = LoadU16(bytes.data() + 4);
  steps.clear();
  for (Integer i = 0; i < count; ++i) {
    if (at >= bytes.size() || bytes[at] > 1) return false;
    TStep s;
    s.Delete = bytes[at++] == 1;
    if (!name(s.From) || !name(s.To)) return false;
    steps.push_back(s);
  }
  return at + 4 == bytes.size() && std::equal(Magic, Magic + 4, bytes.begin() + Integer(at));
}

// While the last rename is not done, every deleting step is still ahead, and a rename
// is still to do exactly when its source is there and its target not: the journal holds
// only renames whose targets were cleared. Once the last one is done the renames are over.
void TTableSwap::Forward(const String& directory, const std::vector<TStep>& steps, bool inMemory) {
  const auto last = std::find_if(steps.rbegin(), steps.rend(), [](const TStep& s) { return !s.Delete; });
  const bool renaming = last != steps.rend() && Exists(directory + last->From, inMemory);
  for (const TStep& s : steps) {
    const String from = directory + s.From;
    if (s.Delete) {
      DeleteIfThere(from, inMemory);
      continue;
    }
    const String to = directory + s.To;
    if (renaming && Exists(from, inMemory) && !Exists(to, inMemory))
      RenameFile(from, inMemory, to);
  }
}

void TTableSwap::Run() {
  std::vector<TStep> steps;
  for (const TStep& s : FSteps) {
    if (s.Delete) {
      steps.push_back(s);
      continue;
    }
    if (!Exists(FDirectory + s.From, FInMemory)) continue;
    const bool movedAway = std::any_of(steps.begin(), steps.end(), [&](const TStep& earlier) {
      return !earlier.Delete && AnsiSameText(earlier.From, s.To);
    });
    if (!movedAway) DeleteIfThere(FDirectory + s.To, FInMemory);
    steps.push_back(s);
  }

  TActiveEntry active(AnsiUpperCase(FJournal));
  // Memory files do not outlive the process: they need no journal.
  TEngineFile journal;
  journal.FileName = FJournal;
  if (!FInMemory) {
    journal.CreateFile();
    // A journal that did not reach the disk whole must not complete the swap at the next open:
    // the caller hears that it failed.
    TScopeExit unwritten([&] {
      journal.Close();
      journal.Delete();
    });
    if (!journal.TryLockRegion(true, LiveLockOffset, 1)) RaiseEngineError(ZDB_OSEACCES, {.Message = FJournal});
    const std::vector<Byte> bytes = Encode(steps);
    journal.Write(bytes.data(), Integer(bytes.size()));
    journal.Flush();
    if (FSync) SyncFolder(FDirectory);
    unwritten.Dismiss();
  }
  if (const auto& seam = StorageSeams().SwapStep) seam(0);

  size_t done = 0;
  bool deleting = false;
  // A failing rename takes the done ones back; once the deletes have begun the new
  // files stand, and the journal finishes the rest at the next opening. What cannot be
  // undone is left to the journal too.
  TScopeExit undo([&] {
    if (deleting) return;
    for (size_t i = done; i-- > 0;) {
      const String from = FDirectory + steps[i].From;
      const String to = FDirectory + steps[i].To;
      if (Exists(to, FInMemory) && !Exists(from, FInMemory)) RenameFile(to, FInMemory, from);
    }
    if (!FInMemory) {
      journal.Close();
      journal.Delete();
    }
  });
  while (done < steps.size()) {
    if (const auto& seam = StorageSeams().SwapStep) seam(Integer(done + 1));
    const TStep& s = steps[done];
    deleting = deleting || s.Delete;
    if (s.Delete)
      DeleteIfThere(FDirectory + s.From, FInMemory);
    else
      RenameFile(FDirectory + s.From, FInMemory, FDirectory + s.To);
    // Counted before its sync: a rename whose sync fails is taken back with the others.
    ++done;
    if (FSync && !s.Delete) SyncFolder(FDirectory);
  }
  undo.Dismiss();
  if (const auto& seam = StorageSeams().SwapStep) seam(Integer(steps.size() + 1));
  if (!FInMemory) {
    journal.Close();
    journal.Delete();
  }
}

bool TTableSwap::Recover(const String& directory, const String& tableName, bool inMemory) {
  if (inMemory) return false;
  const String name = JournalName(directory, tableName);
  if (!Exists(name, false)) return false;
  {
    std::lock_guard<std::mutex> guard(ActiveLock());
    if (Active().count(AnsiUpperCase(name))) return false;
  }
  TEngineFile journal;
  journal.FileName = name;
  // A running swap holds its journal: exclusively where the system enforces it, else by the lock.
  try {
    journal.Open();
  } catch (const EZDBEngineError& e) {
    if (e.EngineErrorCode != ZDB_OSEACCES) throw;
    return false;
  }
  if (!journal.TryLockRegion(true, LiveLockOffset, 1)) {
    journal.Close();
    return false;
  }
  std::vector<Byte> bytes(size_t(journal.GetSize()), 0);
  if (!bytes.empty()) journal.ReadAt(0, bytes.data(), Integer(bytes.size()));
  std::vector<TStep> steps;
  const bool whole = Decode(bytes, steps);
  if (whole) {
    Forward(AppendPathDelimiter(directory), steps, false);
    // Rare, and nobody's flush setting is known here: the renames reach the disk before the
    // journal that would redo them goes.
    SyncFolder(AppendPathDelimiter(directory));
  }
  journal.TryLockRegion(false, LiveLockOffset, 1);
  journal.Close();
  journal.Delete();
  return whole;
}

bool TTableSwap::RecoverAll(const String& directory) {
  TStringList tables;
  FileRegistry().ListFiles(false, AppendPathDelimiter(directory) + "*" + JournalExtension, tables, false);
  bool left = false;
  for (Integer i = 0; i < tables.Count(); ++i) {
    Recover(directory, tables[i], false);
    left = left || Exists(JournalName(directory, tables[i]), false);
  }
  return !left;
}

#include "engine/core/storage/TempTableRecords.h"

#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/TableJournal.h"
#include "engine/core/storage/TableSwap.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* RecordExtension = ".tmr";
constexpr const char* FileRecordExtension = ".tmf";

// A work table takes the ordinary extensions and a result table the temporary ones.
std::vector<String> FileNames(const TEngineOptions& e, const String& stem) {
  std::vector<String> names;
  for (const String* ext : {&e.TableDataExtension, &e.TableIndexExtension, &e.TableBlobExtension,
                            &e.TableDataTempExtension, &e.TableIndexTempExtension, &e.TableBlobTempExtension}) {
    const String name = stem + *ext;
    bool seen = false;
    for (const String& n : names) seen = seen || AnsiSameText(n, name);
    if (!seen) names.push_back(name);
  }
  return names;
}

// Deleted while still held where the system allows it: a removal of leftovers that takes the
// record once it is let go then finds its name gone (StillAtName), whoever made it again since.
void DropRecord(OsFile& record, const String& recordName) {
  if (OsDeleteFile(recordName)) {
    record.Close();
    return;
  }
  record.Close();
  OsDeleteFile(recordName);
}

}  // namespace

TTempTableRecords::TTempTableRecords(const TEngineOptions& options, const String& directory)
    : FOptions(options), FDirectory(directory) {}

TTempTableRecords::~TTempTableRecords() {
  for (auto& [key, held] : FHeld) {
    if (TableFilesExist(held.Name, true))
      held.Record->Close();
    else
      DropRecord(*held.Record, RecordName(FDirectory, held.Name));
  }
  for (auto& [key, held] : FHeldFiles) {
    if (OsFileExists(FDirectory + held.Name))
      held.Record->Close();
    else
      DropRecord(*held.Record, FileRecordName(FDirectory, held.Name));
  }
}

String TTempTableRecords::FileRecordName(const String& directory, const String& fileName) {
  return directory + fileName + FileRecordExtension;
}

String TTempTableRecords::RecordName(const String& directory, const String& tableName) {
  return directory + tableName + RecordExtension;
}

bool TTempTableRecords::Holds(const String& tableName) const {
  const auto it = FHeld.find(AnsiUpperCase(tableName));
  return it != FHeld.end() && !it->second.Free;
}

bool TTempTableRecords::TryRecord(const String& tableName) {
  const auto it = FHeld.find(AnsiUpperCase(tableName));
  if (it != FHeld.end()) {
    if (!it->second.Free) return false;
    it->second.Free = false;
    --FFreeCount;
    return true;
  }
  return Hold(RecordName(FDirectory, tableName), FHeld, tableName, OS_FILE_EXACT_NAME);
}

bool TTempTableRecords::TryRecordFile(const String& fileName) {
  return Hold(FileRecordName(FDirectory, fileName), FHeldFiles, fileName, 0);
}

bool TTempTableRecords::Hold(const String& recordName, THeldMap& into, const String& name, uint32_t flags) {
  auto record = std::make_unique<OsFile>();
  if (!record->Open(recordName, OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::Exclusive, flags)) {
    // Another session's name, though it may have let it go since: either way, the next name.
    // Held is taken too: another directory's removal of leftovers can open a record in the
    // moment between its creation and its maker's lock, then delete it.
    const uint32_t error = OsGetLastError();
    if (error == OS_ERROR_FILE_EXISTS || error == OS_ERROR_ALREADY_EXISTS || error == OS_ERROR_SHARING_VIOLATION ||
        OsFileExists(recordName))
      return false;
    RaiseEngineError(OsErrorToEngineError(error), {.Message = recordName});
  }
  // A removal of leftovers that took the new record before its lock deleted it: not ours.
  if (!record->StillAtName()) return false;
  into[AnsiUpperCase(name)] = {name, std::move(record)};
  return true;
}

void TTempTableRecords::ReleaseFile(const String& fileName) {
  const auto it = FHeldFiles.find(AnsiUpperCase(fileName));
  if (it == FHeldFiles.end() || OsFileExists(FDirectory + fileName)) return;
  DropRecord(*it->second.Record, FileRecordName(FDirectory, it->second.Name));
  FHeldFiles.erase(it);
}

void TTempTableRecords::Release(const String& tableName) {
  const auto it = FHeld.find(AnsiUpperCase(tableName));
  // The held names are the directory's own, spelt as it made them.
  if (it == FHeld.end() || it->second.Free || TableFilesExist(it->second.Name, true)) return;
  if (FFreeCount < FKeptFree) {
    it->second.Free = true;
    ++FFreeCount;
    return;
  }
  DropRecord(*it->second.Record, RecordName(FDirectory, it->second.Name));
  FHeld.erase(it);
}

bool TTempTableRecords::TableFilesExist(const String& tableName, bool exactName) const {
  for (const String& name : FileNames(FOptions, FDirectory + tableName))
    if (exactName ? OsFileExistsExact(name) : OsFileExists(name)) return true;
  return false;
}

// Every opener of a table has its data file open, which an exclusive open then refuses.
bool TTempTableRecords::TableInUse(const String& tableName) const {
  for (const String* ext : {&FOptions.TableDataExtension, &FOptions.TableDataTempExtension}) {
    const String name = FDirectory + tableName + *ext;
    OsFile probe;
    if (OsFileExists(name) && !probe.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::Exclusive))
      return true;
  }
  return false;
}

bool TTempTableRecords::DeleteTableFiles(const String& tableName) const {
  bool deleted = true;
  std::vector<String> names = FileNames(FOptions, FDirectory + tableName);
  names.push_back(TTableJournal::NameFor(FDirectory, tableName));
  for (const String& name : names)
    if (OsFileExists(name) && !OsDeleteFile(name)) deleted = false;
  return deleted;
}

void TTempTableRecords::RemoveFileLeftovers(const std::vector<OsFileInfo>& records) {
  const size_t extLength = String(FileRecordExtension).size();
  for (const OsFileInfo& entry : records) {
    if (entry.IsDirectory || entry.Name.size() <= extLength) continue;
    const String fileName = entry.Name.substr(0, entry.Name.size() - extLength);
    if (FHeldFiles.count(AnsiUpperCase(fileName))) continue;
    OsFile record;
    // Its maker holds it until the file is gone.
    if (!record.Open(FDirectory + entry.Name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::Exclusive) ||
        !record.StillAtName())
      continue;
    const bool deleted = !OsFileExists(FDirectory + fileName) || OsDeleteFile(FDirectory + fileName);
    record.Close();
    if (deleted) OsDeleteFile(FDirectory + entry.Name);
  }
}

void TTempTableRecords::RemoveLeftovers() {
  std::vector<OsFileInfo> records, files;
  OsListFolder(FDirectory + "*" + RecordExtension, records);
  OsListFolder(FDirectory + "*" + FileRecordExtension, files);
  if (records.empty() && files.empty()) return;
  // A swap a dead process left still needs its work table: it goes first, and while one is
  // left (still running, or failing) nothing is removed.
  bool swapsDone = false;
  try {
    swapsDone = TTableSwap::RecoverAll(FDirectory);
  } catch (const EZDBEngineError&) {
    // The open of that table reports it.
  }
  if (!swapsDone) return;
  RemoveFileLeftovers(files);
  const size_t extLength = String(RecordExtension).size();
  for (const OsFileInfo& entry : records) {
    if (entry.IsDirectory || entry.Name.size() <= extLength) continue;
    const String tableName = entry.Name.substr(0, entry.Name.size() - extLength);
    if (FHeld.count(AnsiUpperCase(tableName))) continue;
    OsFile record;
    // Its maker holds it until its table is gone.
    if (!record.Open(FDirectory + entry.Name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::Exclusive)) continue;
    // Released and deleted by its maker after the open: the name may already be made again.
    if (!record.StillAtName() || TableInUse(tableName)) continue;
    const bool deleted = DeleteTableFiles(tableName);
    record.Close();
    if (deleted) OsDeleteFile(FDirectory + entry.Name);
  }
}

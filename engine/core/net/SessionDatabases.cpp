// The databases a session has open: shared while their use count stays above 0.
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// A server at 41699 gets only the database name in the open request; one at 41700 gets the option
// flag after it.
constexpr Int64 OpenOptionVersion = 41700;

}  // namespace
}  // namespace detail

// A remote session matches open databases by name, a local one by folder. Each successful call
// adds one use, to be given back by one CloseDataDirectory.
TDataDirectory* TDataSession::OpenDataDirectory(const String& databaseName, const String& directory, bool option,
                                                bool noRequest, bool matchName) {
  // Compared as stored: a directory keeps only the first 60 characters of its name.
  const String name = Trim(databaseName.substr(0, MaxDatabaseNameLength));
  if (FRemote) {
    // Held beyond the exchange, because the reply is read from the shared link further down and
    // another thread's request would replace it.
    TSessionLock lock(FLink);
    if (!noRequest) {
      FLink.EnsureConnected();
      FLink.SetRequestCode(REQUEST_OPENDATADIR);
      FLink.ClearRequest();
      FLink.GetRequest().WriteText(databaseName);
      if (FLink.ServerVersion >= detail::OpenOptionVersion) FLink.GetRequest().WriteBool(option);
      FLink.FinishAndExchange();
    }
    for (TDataDirectory* d : FDatabases)
      if (AnsiSameText(Trim(d->GetDatabaseName()), name)) {
        ++d->UseCount;
        return d;
      }
    auto created = std::make_unique<TDataDirectory>(this, String(), databaseName);
    if (!noRequest) {
      // The reply is read in sequence: the handle first, then the read-only flag.
      // CloseDataDirectory later names the database to the server by this handle.
      created->RemoteHandle = FLink.GetReply().ReadCardinal();
      created->ReadOnly = FLink.GetReply().ReadBool();
    }
    created->UseCount = 1;
    created->KeepTablesOpen = option;
    FDatabases.push_back(created.release());
    return FDatabases.back();
  }
  String folder;
  // A memory database may keep an empty folder, while one on disk falls back to the current
  // directory.
  if (IsMemoryDatabase(name)) {
    if (!Trim(directory).empty()) folder = AppendPathDelimiter(NormalizePathDelimiters(Trim(directory)));
  } else {
    folder = AppendPathDelimiter(NormalizePathDelimiters(Trim(directory).empty() ? GetCurrentDir() : Trim(directory)));
  }
  // Say "Sales" is open on a folder and "Stock" is opened on the same one. Without matchName the
  // caller gets the "Sales" directory with its count at 2; with matchName a second directory is
  // created.
  for (TDataDirectory* d : FDatabases) {
    if (!AnsiSameText(d->GetDirectory(), folder)) continue;
    if (matchName && !AnsiSameText(Trim(d->GetDatabaseName()), name)) continue;
    ++d->UseCount;
    return d;
  }
  auto created = std::make_unique<TDataDirectory>(this, folder, databaseName);
  created->UseCount = 1;
  created->KeepTablesOpen = option;
  FDatabases.push_back(created.release());
  return FDatabases.back();
}

TDataDirectory* TDataSession::OpenResultDirectory() {
  // Result tables are placed in a local folder, so a remote session must not come here.
  ZDB_ASSERT(!FRemote);
  const String folder = AppendPathDelimiter(NormalizePathDelimiters(Trim(GetPrivateDir())));
  for (TDataDirectory* d : FDatabases)
    if (AnsiSameText(d->GetDirectory(), folder)) {
      // This use is counted like an opening, so the matching close only lowers the count. The kept
      // directory below is not counted: CloseDataDirectory does not find it in FDatabases and
      // leaves it alone.
      ++d->UseCount;
      return d;
    }
  if (!FResultDirectory || !AnsiSameText(FResultDirectory->GetDirectory(), folder)) {
    if (FResultDirectory) FFormerResultDirectories.push_back(std::move(FResultDirectory));
    FResultDirectory = std::make_unique<TDataDirectory>(this, folder, String());
    FResultDirectory->KeepTempRecordsForReuse();
    // SetHandlerOwner reaches only directories that exist when it is called, so one made later
    // takes the stored owner here.
    FResultDirectory->SetHandlerOwner(FHandlerOwner);
  }
  return FResultDirectory.get();
}

void TDataSession::CloseDataDirectory(TDataDirectory* directory, bool noRequest) {
  // The pointer is looked up before it is used, so one that is not in the list is compared but
  // never dereferenced.
  auto it = std::find(FDatabases.begin(), FDatabases.end(), directory);
  if (it == FDatabases.end() || directory->UseCount == 0) return;
  // With two uses the first close stops here at 1; the second reaches 0, tells the server and
  // frees the directory.
  if (--directory->UseCount > 0) return;
  if (FRemote && !noRequest) {
    try {
      TSessionLock lock(FLink);
      FLink.EnsureConnected();
      FLink.SetRequestCode(REQUEST_CLOSEDATADIR);
      FLink.ClearRequest();
      FLink.GetRequest().WriteCardinal(directory->RemoteHandle);
      FLink.FinishAndExchange();
    } catch (...) {
      // The server closes what is left open when the session ends.
    }
  }
  // Searched again instead of using the earlier iterator, which would be invalid if the list had
  // changed during the exchange.
  FDatabases.erase(std::find(FDatabases.begin(), FDatabases.end(), directory));
  delete directory;
}

// Use counts are ignored, so pointers callers still hold are dead afterwards.
void TDataSession::FreeDatabases() {
  FResultDirectory.reset();
  FFormerResultDirectories.clear();
  while (!FDatabases.empty()) {
    TDataDirectory* d = FDatabases.back();
    // Taken off the list before the delete, so the list does not show a half-destroyed directory.
    FDatabases.pop_back();
    delete d;
  }
}

void TDataSession::SetHandlerOwner(TObject* connectionThread) {
  // Remembered for a result directory that OpenResultDirectory creates later.
  FHandlerOwner = connectionThread;
  for (TDataDirectory* d : FDatabases) d->SetHandlerOwner(connectionThread);
  if (FResultDirectory) FResultDirectory->SetHandlerOwner(connectionThread);
  for (auto& d : FFormerResultDirectories) d->SetHandlerOwner(connectionThread);
}

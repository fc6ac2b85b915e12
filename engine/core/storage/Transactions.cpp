// Transactions of a database directory: over every table, or over listed tables, which are
// locked in ascending slot order so that two transactions never wait on each other in a cycle.
#include <algorithm>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Servers from this version on are sent the number of listed tables and their names; older ones
// get only the handle.
constexpr Int64 ListedTransactionVersion = 40600;

// Brings a listed name to the form used to find and open its table. Names of open tables are cut
// to the same length before they are compared with it, so a long name still matches.
String TransactionKey(const String& name, const String& dataExtension) {
  return RemoveFileExt(Trim(name), dataExtension).substr(0, MaxDatabaseNameLength);
}

}  // namespace
}  // namespace detail

void TDataDirectory::StartTransaction(bool noRequest, const std::vector<String>* tables) {
  // A start inside a running transaction does nothing: it neither nests nor adds tables to the
  // first.
  if (ReadOnly || FInTransaction) return;
  const bool listed = tables && !tables->empty();
  // The server is asked before anything changes here, so an exception from the request leaves the
  // local state as it was.
  if (IsRemote() && !noRequest) {
    TSessionLock lock(*FSession);
    BeginRemote(REQUEST_STARTTRANS);
    TRemotePacket& request = FSession->GetRequest();
    request.WriteCardinal(RemoteHandle);
    if (FSession->ServerVersion >= detail::ListedTransactionVersion) {
      request.WriteInteger(listed ? Integer(tables->size()) : 0);
      if (listed)
        for (const String& name : *tables) request.WriteText(name);
    }
    FinishRemote();
  }
  const String ext = FSession->GetEngine()->TableDataExtension;
  if (listed) {
    FRestrictedTransaction = true;
    std::vector<String> keys;
    for (const String& name : *tables) keys.push_back(detail::TransactionKey(name, ext));
    try {
      // Listed tables that are not open yet are opened now, because the transaction's list is
      // picked from FTables below.
      for (const String& key : keys)
        if (!FindTable(key)) {
          auto table = std::make_unique<TDataTable>(this);
          table->TableName = key;
          table->ReadOnly = ReadOnly;
          table->Open(true, false);
          InsertTable(std::move(table));
        }
    } catch (...) {
      FRestrictedTransaction = false;
      CloseUnusedTables();
      throw;
    }
    FTransactionTables.clear();
    // Goes through the open tables, not the names, so a table listed twice is still added once.
    for (const auto& t : FTables) {
      const bool isListed = std::any_of(keys.begin(), keys.end(), [&](const String& k) {
        return AnsiSameText(k, t->TableName.substr(0, MaxDatabaseNameLength));
      });
      if (isListed && !t->Temporary) FTransactionTables.push_back(t.get());
    }
    // Tables in slots 7, 2 and 5 start as 2, 5, 7; commit and rollback walk the list backwards, as
    // 7, 5, 2.
    std::stable_sort(FTransactionTables.begin(), FTransactionTables.end(),
                     [](const TDataTable* a, const TDataTable* b) { return a->GetLockSlot() < b->GetLockSlot(); });
    try {
      for (TDataTable* t : FTransactionTables) t->StartTransaction();
    } catch (...) {
      // Goes over the whole list, including tables whose start was not reached. Errors here are
      // swallowed so that the other tables get their turn and the caller sees the error that
      // stopped the start.
      for (TDataTable* t : FTransactionTables) {
        try {
          t->RollbackTransaction();
        } catch (...) {
        }
      }
      // The list holds plain pointers to tables that FTables owns, so it is emptied before unused
      // tables are closed.
      FTransactionTables.clear();
      FRestrictedTransaction = false;
      CloseUnusedTables();
      throw;
    }
  } else {
    FRestrictedTransaction = false;
    // Outside the try block: if this throws, no table has started and there is nothing to roll
    // back.
    if (!IsRemote()) FLocks->TransLockAll();
    try {
      for (const auto& t : FTables) t->StartTransaction();
    } catch (...) {
      for (const auto& t : FTables) {
        try {
          t->RollbackTransaction();
        } catch (...) {
        }
      }
      if (!IsRemote()) {
        try {
          FLocks->TransUnlockAll();
        } catch (...) {
        }
      }
      throw;
    }
  }
  // Set last, so a start that threw leaves no transaction for a commit or rollback to act on.
  FInTransaction = true;
}

void TDataDirectory::CommitTransaction(bool forceFlush, bool endTransaction, bool noRequest) {
  if (ReadOnly || !FInTransaction) return;
  if (IsRemote() && !noRequest) {
    TSessionLock lock(*FSession);
    BeginRemote(REQUEST_COMMITTRANS);
    TRemotePacket& request = FSession->GetRequest();
    request.WriteCardinal(RemoteHandle);
    request.WriteBool(endTransaction);
    request.WriteBool(forceFlush);
    FinishRemote();
  }
  // A listed transaction commits its own tables without the directory-wide write lock taken in the
  // other branch.
  if (FRestrictedTransaction) {
    for (auto it = FTransactionTables.rbegin(); it != FTransactionTables.rend(); ++it)
      (*it)->CommitTransaction(forceFlush, endTransaction);
  } else {
    if (!IsRemote()) FLocks->WriteLockAllTables();
    try {
      for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) (*it)->CommitTransaction(forceFlush, endTransaction);
    } catch (...) {
      if (!IsRemote()) {
        try {
          FLocks->WriteUnlockAllTables();
        } catch (...) {
        }
      }
      // Only the write lock was given back. The transaction lock and FInTransaction stay, so
      // RollbackTransaction can still follow.
      throw;
    }
    if (!IsRemote()) {
      FLocks->WriteUnlockAllTables();
      if (endTransaction) FLocks->TransUnlockAll();
    }
  }
  // Without endTransaction the transaction goes on after the commit: the flags, the table list
  // and, for a whole local directory, the transaction lock stay for the next one.
  if (endTransaction) {
    FInTransaction = false;
    FRestrictedTransaction = false;
    FTransactionTables.clear();
    CloseUnusedTables();
  }
}

void TDataDirectory::RollbackTransaction(bool noRequest) {
  if (ReadOnly || !FInTransaction) return;
  if (IsRemote() && !noRequest) {
    TSessionLock lock(*FSession);
    BeginRemote(REQUEST_ROLLBACKTRANS);
    FSession->GetRequest().WriteCardinal(RemoteHandle);
    FinishRemote();
  }
  if (FRestrictedTransaction) {
    for (auto it = FTransactionTables.rbegin(); it != FTransactionTables.rend(); ++it) (*it)->RollbackTransaction();
  } else {
    for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) (*it)->RollbackTransaction();
    // Let go only after the tables have rolled back, so nobody waiting for this lock gets it
    // halfway through.
    if (!IsRemote()) FLocks->TransUnlockAll();
  }
  FInTransaction = false;
  FRestrictedTransaction = false;
  FTransactionTables.clear();
  CloseUnusedTables();
}

void TDataDirectory::CommitPendingTransaction() {
  // Forces the flush, ends the transaction and, for a remote directory, sends the server the
  // commit as well.
  if (FInTransaction) CommitTransaction(true, true, false);
}

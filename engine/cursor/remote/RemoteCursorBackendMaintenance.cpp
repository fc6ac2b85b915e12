// The remote implementation's maintenance.
#include <algorithm>
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "engine/cursor/remote/RemoteTableMaintenance.h"
#include "engine/core/sys/SysWrappers.h"

// Hands table maintenance to TRemoteTableMaintenance, which builds the requests and reads the
// replies. Each method makes a temporary helper around this backend for one call, so the helper
// carries nothing from one operation to the next. Walking a BLOB chain has no request of its own
// and is refused.
bool TRemoteCursorBackend::RepairTable(const TRepairOptions& options) {
  return TRemoteTableMaintenance(*this).Repair(options);
}

void TRemoteCursorBackend::AlterTable(const TTableCreateParams& definition, const TTableCreateParams& params,
                                      const std::vector<TFieldDesc>& identity, bool dataLostWanted,
                                      bool progressWanted, bool noBackup, const TStrings* stopWords,
                                      const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                                      Integer lastAutoInc) {
  (void)params;
  (void)identity;
  // The params and identity arguments do not travel. Only the definition describes the new table,
  // and its field descriptors carry the numbers by which the server matches old fields to new
  // ones.
  TRemoteTableMaintenance(*this).Alter(definition, dataLostWanted, progressWanted, noBackup, stopWords, spaceChars,
                                         includeChars, lastAutoInc);
}

void TRemoteCursorBackend::OptimizeTable(const String& indexName, bool noBackup, bool progress) {
  TRemoteTableMaintenance(*this).Optimize(indexName, noBackup, progress);
}

void TRemoteCursorBackend::CopyTable(const String& databaseName, const String& tableName, bool progress,
                                     bool copyIndexes) {
  TRemoteTableMaintenance(*this).Copy(databaseName, tableName, progress, copyIndexes);
}

Integer TRemoteCursorBackend::TransferText(Word code, const String& fileName, char delimiter,
                                           std::vector<const TFieldDesc*> fields, const String& dateFormat,
                                           const String& timeFormat, char decimalSeparator, bool fieldNames,
                                           bool progress) {
  // The request code alone tells the server which transfer is meant; both the code and the field
  // list pass through unchanged, including null entries for skipped columns.
  return TRemoteTableMaintenance(*this).TextTransfer(code, fileName, delimiter, fields, dateFormat, timeFormat,
                                                       decimalSeparator, fieldNames, progress);
}

void TRemoteCursorBackend::UpgradeTable(bool steppedProgressWanted, bool logWanted) {
  TRemoteTableMaintenance(*this).Upgrade(steppedProgressWanted, logWanted);
}

// The server checks chains in its own repair; a client has no BLOB file to walk.
bool TRemoteCursorBackend::CheckBlobChain(bool, Integer&, bool, Integer, Integer, Integer) {
  // Reports the repair request as the unavailable one, because that is the operation the chain
  // check belongs to. The arguments are not looked at.
  RemoteNotAvailable(REQUEST_REPAIRTABLE);
}

// The cursor's table maintenance entry points: the checks every operation makes on the
// cursor, then the local operation's class or, on a remote cursor, the request.
#include <algorithm>

#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/LocalCursorBackend.h"
#include "engine/cursor/RemoteCursorBackend.h"
#include "engine/cursor/RemoteTableMaintenance.h"
#include "engine/cursor/TableCopy.h"
#include "engine/cursor/TableImportExport.h"
#include "engine/cursor/TableRepair.h"
#include "engine/cursor/TableRestructure.h"
#include "engine/cursor/TableUpgrade.h"
#include "engine/core/sys/SysWrappers.h"

bool TDataCursor::RepairTable(const TRepairOptions& options) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  if (!options.VerifyOnly) CheckWritable();
  return FBackend->RepairTable(options);
}

void TDataCursor::RepairHeaders(bool verifyOnly, Byte& dataResult, Byte& indexResult, Byte& blobResult) {
  CheckOpen();
  FTable->RepairHeaders(this, verifyOnly, dataResult, indexResult, blobResult);
}

bool TDataCursor::CheckBlobChain(bool verifyOnly, Integer& firstBlock, bool upgrade, Integer recordID,
                                 Integer physicalRecord, Integer blobId) {
  return TTableRepair(*this, verifyOnly, upgrade, false).CheckBlobChain(firstBlock, recordID, physicalRecord, blobId);
}

bool TDataCursor::FindRepairRecordID(Integer recordID, Integer& index) const {
  const std::vector<Integer>& list = *FRepairList;
  const auto at = std::lower_bound(list.begin(), list.end(), recordID);
  index = Integer(at - list.begin());
  return at != list.end() && *at == recordID;
}

void TDataCursor::AlterTable(const TTableCreateParams& definition, bool dataLostWanted, bool progressWanted,
                             bool noBackup, const TStrings* stopWords, const TTextCharSet& spaceChars,
                             const TTextCharSet& includeChars, Integer lastAutoInc) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  CheckWritable();
  // Field identity is the number the caller gave; the table is laid out by position.
  const std::vector<TFieldDesc> identity = definition.Fields;
  TTableCreateParams params = definition;
  params.IndexPageSize = RoundUpToMultiple(params.IndexPageSize, 8);
  params.BlobBlockSize = RoundUpToMultiple(params.BlobBlockSize, 8);
  RenumberFields(params);
  ValidateTableDefinition(params.LocaleId, params.Encrypted, params.Password, params.Fields, params.Indexes,
                          params.SecondaryCount, params.IndexPageSize, params.BlobBlockSize);
  FBackend->AlterTable(definition, params, identity, dataLostWanted, progressWanted, noBackup, stopWords, spaceChars,
                       includeChars, lastAutoInc);
}

void TDataCursor::OptimizeTable(const String& indexName, bool noBackup, bool progress) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  CheckWritable();
  FBackend->OptimizeTable(indexName, noBackup, progress);
}

void TDataCursor::CopyTable(const String& databaseName, const String& tableName, bool progress, bool copyIndexes) {
  CommitPendingTransaction();
  FBackend->CopyTable(databaseName, tableName, progress, copyIndexes);
}

Integer TDataCursor::ImportTable(const String& fileName, char delimiter, std::vector<const TFieldDesc*> fields,
                                 const String& dateFormat, const String& timeFormat, char decimalSeparator,
                                 bool fieldNames, bool progress) {
  return FBackend->TransferText(REQUEST_IMPORTTABLE, fileName, delimiter, std::move(fields), dateFormat, timeFormat,
                                decimalSeparator, fieldNames, progress);
}

Integer TDataCursor::ExportTable(const String& fileName, char delimiter, const std::vector<const TFieldDesc*>& fields,
                                 const String& dateFormat, const String& timeFormat, char decimalSeparator,
                                 bool fieldNames, bool progress) {
  return FBackend->TransferText(REQUEST_EXPORTTABLE, fileName, delimiter, fields, dateFormat, timeFormat,
                                decimalSeparator, fieldNames, progress);
}

void TDataCursor::UpgradeTable(bool steppedProgressWanted, bool logWanted) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  CheckWritable();
  FBackend->UpgradeTable(steppedProgressWanted, logWanted);
}

// --- on the table's files: one class per operation ---------------------------------------------------------

bool TLocalCursorBackend::RepairTable(const TRepairOptions& options) {
  return TTableRepair(FCursor, options.VerifyOnly, options.Upgrade, options.ForceRebuild).Run();
}

void TLocalCursorBackend::AlterTable(const TTableCreateParams& definition, const TTableCreateParams& params,
                                     const std::vector<TFieldDesc>& identity, bool dataLostWanted,
                                     bool progressWanted, bool noBackup, const TStrings* stopWords,
                                     const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                                     Integer lastAutoInc) {
  (void)definition;
  (void)dataLostWanted;
  (void)progressWanted;
  TTableRestructure(FCursor).Run(params, identity, noBackup, stopWords, spaceChars, includeChars, lastAutoInc);
}

void TLocalCursorBackend::OptimizeTable(const String& indexName, bool noBackup, bool progress) {
  (void)progress;
  TTableCopy(FCursor).Optimize(indexName, noBackup);
}

void TLocalCursorBackend::CopyTable(const String& databaseName, const String& tableName, bool progress,
                                    bool copyIndexes) {
  (void)progress;
  FCursor.CheckOpen();
  TTableCopy(FCursor).CopyTo(databaseName, tableName, copyIndexes);
}

Integer TLocalCursorBackend::TransferText(Word code, const String& fileName, char delimiter,
                                          std::vector<const TFieldDesc*> fields, const String& dateFormat,
                                          const String& timeFormat, char decimalSeparator, bool fieldNames,
                                          bool progress) {
  FCursor.CheckOpen();
  TTableImportExport transfer(FCursor);
  if (code == REQUEST_IMPORTTABLE)
    return transfer.Import(fileName, delimiter, std::move(fields), dateFormat, timeFormat, decimalSeparator,
                           fieldNames, progress);
  return transfer.Export(fileName, delimiter, fields, dateFormat, timeFormat, decimalSeparator, fieldNames, progress);
}

void TLocalCursorBackend::UpgradeTable(bool steppedProgressWanted, bool logWanted) {
  TTableUpgrade(FCursor).Run(steppedProgressWanted, logWanted);
}

// --- through the server: one request per operation ---------------------------------------------------------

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
  return TRemoteTableMaintenance(*this).TextTransfer(code, fileName, delimiter, fields, dateFormat, timeFormat,
                                                       decimalSeparator, fieldNames, progress);
}

void TRemoteCursorBackend::UpgradeTable(bool steppedProgressWanted, bool logWanted) {
  TRemoteTableMaintenance(*this).Upgrade(steppedProgressWanted, logWanted);
}

String TDataCursor::ConvertLegacyValueText(const String& text, Byte type) {
  return TTableUpgrade::ConvertLegacyValueText(text, type);
}

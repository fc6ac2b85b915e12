// The cursor's table maintenance entry points: the checks every operation makes on the
// cursor, then the local operation's class or, on a remote cursor, the request.
#include <algorithm>

#include "engine/core/net/RequestCodes.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/RemoteTableMaintenance.h"
#include "engine/cursor/TableCopy.h"
#include "engine/cursor/TableImportExport.h"
#include "engine/cursor/TableRepair.h"
#include "engine/cursor/TableRestructure.h"
#include "engine/cursor/TableUpgrade.h"
#include "engine/core/sys/SysWrappers.h"

bool TDataCursor::RepairTable(bool verifyOnly, bool upgrade, bool forceRebuild, bool steppedProgressWanted,
                              bool logWanted) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  if (!verifyOnly) CheckWritable();
  if (IsRemote())
    return TRemoteTableMaintenance(*this).Repair(verifyOnly, upgrade, forceRebuild, steppedProgressWanted, logWanted);
  return TTableRepair(*this, verifyOnly, upgrade, forceRebuild).Run();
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
  if (IsRemote())
    return TRemoteTableMaintenance(*this).Alter(definition, dataLostWanted, progressWanted, noBackup, stopWords,
                                                spaceChars, includeChars, lastAutoInc);
  TTableRestructure(*this).Run(params, identity, noBackup, stopWords, spaceChars, includeChars, lastAutoInc);
}

void TDataCursor::OptimizeTable(const String& indexName, bool noBackup, bool progress) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  CheckWritable();
  if (IsRemote()) return TRemoteTableMaintenance(*this).Optimize(indexName, noBackup, progress);
  TTableCopy(*this).Optimize(indexName, noBackup);
}

void TDataCursor::CopyTable(const String& databaseName, const String& tableName, bool progress, bool copyIndexes) {
  CommitPendingTransaction();
  if (IsRemote()) return TRemoteTableMaintenance(*this).Copy(databaseName, tableName, progress, copyIndexes);
  CheckOpen();
  TTableCopy(*this).CopyTo(databaseName, tableName, copyIndexes);
}

Integer TDataCursor::ImportTable(const String& fileName, char delimiter, std::vector<const TFieldDesc*> fields,
                                 const String& dateFormat, const String& timeFormat, char decimalSeparator,
                                 bool fieldNames, bool progress) {
  if (IsRemote())
    return TRemoteTableMaintenance(*this).TextTransfer(REQUEST_IMPORTTABLE, fileName, delimiter, fields, dateFormat,
                                                       timeFormat, decimalSeparator, fieldNames, progress);
  CheckOpen();
  return TTableImportExport(*this).Import(fileName, delimiter, std::move(fields), dateFormat, timeFormat,
                                          decimalSeparator, fieldNames, progress);
}

Integer TDataCursor::ExportTable(const String& fileName, char delimiter, const std::vector<const TFieldDesc*>& fields,
                                 const String& dateFormat, const String& timeFormat, char decimalSeparator,
                                 bool fieldNames, bool progress) {
  if (IsRemote())
    return TRemoteTableMaintenance(*this).TextTransfer(REQUEST_EXPORTTABLE, fileName, delimiter, fields, dateFormat,
                                                       timeFormat, decimalSeparator, fieldNames, progress);
  CheckOpen();
  return TTableImportExport(*this).Export(fileName, delimiter, fields, dateFormat, timeFormat, decimalSeparator,
                                          fieldNames, progress);
}

void TDataCursor::UpgradeTable(bool steppedProgressWanted, bool logWanted) {
  CommitPendingTransaction();
  CheckClosed();
  CheckExclusive();
  CheckWritable();
  if (IsRemote()) return TRemoteTableMaintenance(*this).Upgrade(steppedProgressWanted, logWanted);
  TTableUpgrade(*this).Run(steppedProgressWanted, logWanted);
}

String TDataCursor::ConvertLegacyValueText(const String& text, Byte type) {
  return TTableUpgrade::ConvertLegacyValueText(text, type);
}

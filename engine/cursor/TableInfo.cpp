#include "engine/cursor/TableInfo.h"

#include "engine/core/DataFileFormat.h"
#include "engine/core/DataTable.h"

Integer GetTablePhysicalRecordCount(const TDataTable& table) { return table.GetPhysicalRecordCount(); }

Integer GetTableIndexPageCount(const TDataTable& table) { return table.GetIndexPageCount(); }

Integer GetTableBlobBlockCount(const TDataTable& table) {
  // without BLOB fields the BLOB file is never opened and its header says nothing
  return table.GetBlobFieldCount() > 0 ? table.GetBlobBlockCount() : 0;
}

String GetTableDescription(const TTableInfoSource& source) {
  if (source.Table != nullptr) return source.Table->GetDescription();
  if (source.DataHeader != nullptr) return TDataHeader(source.DataHeader).GetDescription();
  return String();
}

TDateTime GetTableLastUpdated(const TTableInfoSource& source) {
  if (source.Table != nullptr) return source.Table->GetLastUpdated();
  if (source.DataHeader != nullptr) return TDataHeader(source.DataHeader).GetLastUpdatedRaw() + LastUpdatedBias;
  return 0;
}

bool GetTableEncrypted(const TTableInfoSource& source) {
  if (source.Table != nullptr) return source.Table->GetEncrypted();
  if (source.DataHeader != nullptr) return TDataHeader(source.DataHeader).GetEncrypted();
  return false;
}

String GetTablePassword(const TTableInfoSource& source) {
  if (source.Table != nullptr) return source.Table->GetPassword();
  return source.HeaderPassword;
}

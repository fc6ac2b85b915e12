/*
 * Answers table-level values from whichever source a cursor has. Each free function for a text,
 * date or flag tries the open table first, then the header, then gives an empty value. The
 * cursor's getters reach them through FromTableOrHeader, which builds the source, while the two
 * count getters give 0 without a table.
 */
#include "engine/cursor/TableInfo.h"

#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"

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
  // The header's raw value becomes a TDateTime only once the bias is added; the open table's value
  // is passed on unchanged.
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
  // The password is not looked for in the header bytes: GetDataHeader delivers it beside the
  // image.
  return source.HeaderPassword;
}

// --- the cursor's getters --------------------------------------------------------------------------

namespace {

// The header is read again for every closed-cursor value: the table may change on disk.
template <class Getter>
auto FromTableOrHeader(TDataCursor& cursor, Getter get) {
  if (const TDataTable* table = cursor.GetTable()) return get(TTableInfoSource{table, nullptr, String()});
  TTableHeaderImage image{};
  String password;
  cursor.GetDataHeader(image, password);
  // The source points into the local image, so get must return a value of its own and keep no
  // pointer into the header.
  return get(TTableInfoSource{nullptr, image.data(), password});
}

}  // namespace

Integer TDataCursor::GetIndexPageCount() const { return FTable ? GetTableIndexPageCount(*FTable) : 0; }

Integer TDataCursor::GetBlobBlockCount() const { return FTable ? GetTableBlobBlockCount(*FTable) : 0; }

String TDataCursor::GetDescription() {
  return FromTableOrHeader(*this, [](const TTableInfoSource& s) { return GetTableDescription(s); });
}

TDateTime TDataCursor::GetLastUpdated() {
  return FromTableOrHeader(*this, [](const TTableInfoSource& s) { return GetTableLastUpdated(s); });
}

bool TDataCursor::GetEncrypted() {
  return FromTableOrHeader(*this, [](const TTableInfoSource& s) { return GetTableEncrypted(s); });
}

String TDataCursor::GetPassword() {
  return FromTableOrHeader(*this, [](const TTableInfoSource& s) { return GetTablePassword(s); });
}

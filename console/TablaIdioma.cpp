/*
 * Wraps an engine table, set read-only, as the console's language table. The constructor only
 * names the table; Open must come before the rows are walked with First, Next and Eof, and the
 * field readers look at the current row.
 */
#include "console/TablaIdioma.h"

#include "engine/components/ZDBTable.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/Unthrowable.h"

TTablaIdioma::TTablaIdioma(const String& Folder, const String& TableName)
    : FTable(std::make_unique<TZDBTable>(nullptr)) {
  FTable->SetDatabaseName(Folder);
  FTable->SetTableName(TableName);
  FTable->SetReadOnly(true);
}

TTablaIdioma::~TTablaIdioma() {
  // A close that fails must not leave through the destructor.
  try {
    FTable->Close();
  } catch (...) {
    ReportUnthrowable("Error closing the language table");
  }
}

bool TTablaIdioma::GetActive() const { return FTable->GetActive(); }
void TTablaIdioma::Open() { FTable->Open(); }

// The expression is set before filtering is switched on, so that no older filter takes effect in
// between.
void TTablaIdioma::SetFilter(const String& Expression) {
  FTable->SetFilter(Expression);
  FTable->SetFiltered(true);
}

void TTablaIdioma::First() { FTable->First(); }
void TTablaIdioma::Next() { FTable->Next(); }
bool TTablaIdioma::Eof() const { return FTable->GetEof(); }
String TTablaIdioma::GetString(const String& FieldName) const { return FTable->FieldByName(FieldName)->GetAsString(); }
bool TTablaIdioma::IsNull(const String& FieldName) const { return FTable->FieldByName(FieldName)->IsNull(); }

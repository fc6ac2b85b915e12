#pragma once
// The console's language table "<program>_eng" beside the program, read
// through the engine's table component of the default session.
#include <memory>

#include "console/FormBase.h"

class TZDBTable;

class TTablaIdioma : public TLanguageTable {
 public:
  // Folder and table name; not opened yet.
  TTablaIdioma(const String& Folder, const String& TableName);
  ~TTablaIdioma() override;
  bool GetActive() const override;
  // Read-only; the engine's error when the table is missing or unreadable.
  void Open() override;
  void SetFilter(const String& Expression) override;
  void First() override;
  void Next() override;
  bool Eof() const override;
  String GetString(const String& FieldName) const override;
  bool IsNull(const String& FieldName) const override;

 private:
  std::unique_ptr<TZDBTable> FTable;
};

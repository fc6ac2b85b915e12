#pragma once
// A language table in memory: rows in index order, the sForm filter, and an
// open state a test can refuse.
#include <optional>
#include <vector>

#include "console/FormBase.h"

namespace console_test {

struct TLanguageRow {
  String Form, Control, Field;
  std::optional<String> Text;  // none: not translated yet
};

class TMemLanguageTable : public TLanguageTable {
 public:
  std::vector<TLanguageRow> Rows;
  bool Active = true;
  bool CanOpen = true;
  Integer Opens = 0;
  String Filter;

  bool GetActive() const override { return Active; }
  void Open() override {
    ++Opens;
    if (CanOpen) Active = true;
  }
  void SetFilter(const String& Expression) override {
    Filter = Expression;
    // "sForm = 'X'" with embedded quotes doubled.
    FFormName.clear();
    const size_t q = Expression.find('\'');
    for (size_t i = q + 1; q != String::npos && i + 1 < Expression.size(); ++i) {
      if (Expression[i] == '\'') ++i;
      FFormName += Expression[i];
    }
  }
  void First() override {
    FPos = 0;
    Skip();
  }
  void Next() override {
    ++FPos;
    Skip();
  }
  bool Eof() const override { return FPos >= Rows.size(); }
  String GetString(const String& FieldName) const override {
    const TLanguageRow& r = Rows.at(FPos);
    if (FieldName == "sForm") return r.Form;
    if (FieldName == "sControl") return r.Control;
    if (FieldName == "sCampo") return r.Field;
    return r.Text.value_or(String());
  }
  bool IsNull(const String& FieldName) const override {
    return FieldName == "sTraduccion" && !Rows.at(FPos).Text.has_value();
  }

 private:
  void Skip() {
    while (FPos < Rows.size() && Rows[FPos].Form != FFormName) ++FPos;
  }
  String FFormName;
  size_t FPos = 0;
};

}  // namespace console_test

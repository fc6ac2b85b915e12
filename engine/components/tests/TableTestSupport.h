#pragma once
// Table components on the folder database "Data" of the dataset tests, and a detail table
// "lines" (Id auto-increment, ItemId integer, Text string 10; index "ByItem" on ItemId) made
// through a table component.
#include <memory>
#include <vector>

#include "DataSetTestSupport.h"
#include "engine/components/ZDBTable.h"

using TZDBTablePtr = std::unique_ptr<TZDBTable, FreeObjectDeleter>;

struct TableTest : DataSetTest {
  void TearDown() override {
    // Details before their masters.
    while (!Tables.empty()) Tables.pop_back();
    DataSetTest::TearDown();
  }

  TZDBTable* NewTable(const String& tableName = "items", const String& databaseName = "Data") {
    Tables.emplace_back(new TZDBTable(nullptr));
    TZDBTable* table = Tables.back().get();
    table->SetSessionName("S");
    table->SetDatabaseName(databaseName);
    table->SetTableName(tableName);
    return table;
  }

  // Names and field numbers of the definitions.
  static void DefineLines(TZDBTable& t) {
    t.GetFieldDefs()->Add(0, "Id", ftAutoInc);
    t.GetFieldDefs()->Add(0, "ItemId", ftInteger);
    t.GetFieldDefs()->Add(0, "Text", ftString, 10);
    t.GetIndexDefs()->Add("ByItem", "ItemId", TIndexOptions());
  }

  void CreateLines(const std::vector<std::pair<Integer, String>>& rows) {
    TZDBTable* t = NewTable("lines");
    DefineLines(*t);
    t->CreateTable(0, 1, 0, false, "", "detail lines", 4096, 512, 0, "", nullptr, "", "");
    t->Open();
    for (const auto& [item, text] : rows) {
      t->Append();
      t->FieldByName("ItemId")->SetAsInteger(item);
      t->FieldByName("Text")->SetAsString(text);
      t->Post();
    }
    t->Close();
  }

  static std::vector<String> Column(TDataSet& ds, const String& field) {
    std::vector<String> values;
    for (ds.First(); !ds.GetEof(); ds.Next()) values.push_back(ds.FieldByName(field)->GetAsString());
    return values;
  }

  std::vector<TZDBTablePtr> Tables;
};

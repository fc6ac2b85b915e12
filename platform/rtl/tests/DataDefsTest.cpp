/*
 * Tests the field and index definitions that a dataset keeps, using an in-memory dataset whose
 * columns can be changed at will. Definitions are added by hand or loaded from the dataset, then
 * looked up, copied or turned into fields. Both kinds refuse duplicate names within one
 * collection, so copies under the same name go to a second dataset. Changes to definitions are
 * reported back to the dataset that holds them.
 */
#include "platform/rtl/DataDefs.h"

#include <gtest/gtest.h>

#include <memory>

#include "MemDataSet.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/StringList.h"

namespace {

class DataDefsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = std::make_unique<TComponent>(nullptr);
    ds = new TMemDataSet(owner.get());
    // The name is what error messages put in front, as in "Tbl: Field 'Other' not found".
    ds->SetName("Tbl");
  }
  std::unique_ptr<TComponent> owner;
  TMemDataSet* ds = nullptr;
};

TEST_F(DataDefsFixture, DataTypeGivesTheDefaultSize) {
  TFieldDef* def = ds->GetFieldDefs()->AddFieldDef();
  struct Case { TFieldType Type; Integer Size; } cases[] = {
      {ftString, 20}, {ftFixedChar, 20}, {ftWideString, 20}, {ftBytes, 16}, {ftVarBytes, 16},
      {ftBCD, 4},     {ftArray, 10},     {ftGuid, 38},       {ftInteger, 0}, {ftMemo, 0}};
  for (const Case& c : cases) {
    // A size no type has by default, so a type that failed to reset it would be noticed, including
    // those that expect 0.
    def->SetSize(99);
    def->SetDataType(c.Type);
    EXPECT_EQ(def->GetSize(), c.Size) << FieldTypeName(c.Type);
  }
  EXPECT_EQ(def->GetFieldNo(), 1) << "unnumbered: position + 1";
  def->SetFieldNo(7);
  EXPECT_EQ(def->GetFieldNo(), 7);
}

TEST_F(DataDefsFixture, AssignCopiesADefinitionWithItsParts) {
  TFieldDef* point = ds->GetFieldDefs()->AddFieldDef();
  point->SetName("Point");
  point->SetDataType(ftADT);
  point->GetChildDefs()->Add("X", ftInteger);
  point->GetChildDefs()->Add("Y", ftInteger);
  point->SetAttributes({faRequired});
  // A second dataset, because the copy takes over the name Point and would clash with the original
  // in the same collection.
  auto* other = new TMemDataSet(owner.get());
  TFieldDef* copy = other->GetFieldDefs()->AddFieldDef();
  copy->Assign(point);
  EXPECT_EQ(copy->GetName(), "Point");
  EXPECT_EQ(copy->GetDataType(), ftADT);
  EXPECT_TRUE(copy->GetRequired());
  ASSERT_TRUE(copy->HasChildDefs());
  EXPECT_EQ(copy->GetChildDefs()->Items(1)->GetName(), "Y");
  TFieldDef* flat = ds->GetFieldDefs()->AddFieldDef();
  flat->SetName("Flat");
  // Assigning replaces the parts instead of merging them: Flat has none, so X and Y disappear from
  // the copy.
  copy->Assign(flat);
  EXPECT_FALSE(copy->HasChildDefs());
}

TEST_F(DataDefsFixture, FieldDefsAreNamedUniquelyAndFoundWithoutCase) {
  TFieldDefs* defs = ds->GetFieldDefs();
  defs->Add("Name", ftString, 30, true);
  EXPECT_THROW(defs->Add("NAME", ftInteger), EDatabaseError);
  EXPECT_THROW(defs->Add("", ftInteger), EDatabaseError);
  // The two refused additions leave no half-made definition behind.
  EXPECT_EQ(defs->GetCount(), 1);
  EXPECT_TRUE(defs->FindDef("name")->GetRequired());
  try {
    defs->FindDef("Other");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Tbl: Field 'Other' not found");
  }
}

TEST_F(DataDefsFixture, UpdateLoadsDefinitionsFromAClosedDataset) {
  ds->Columns = {{"A", ftInteger}, {"B", ftString, 8}};
  TFieldDefs* defs = ds->GetFieldDefs();
  EXPECT_FALSE(defs->GetUpdated());
  // Reads the definitions without leaving the dataset open.
  defs->Update();
  EXPECT_TRUE(defs->GetUpdated());
  EXPECT_FALSE(ds->GetActive());
  ASSERT_EQ(defs->GetCount(), 2);
  EXPECT_EQ(defs->Items(1)->GetSize(), 8);
  ds->Columns.push_back({"C", ftBoolean});
  // A list marked as up to date is not read again, so column C stays unknown. The property change
  // event below withdraws the mark, and the next Update finds all three columns.
  defs->Update();
  EXPECT_EQ(defs->GetCount(), 2) << "still up to date";
  ds->DataEvent(dePropertyChange, 0);
  defs->Update();
  EXPECT_EQ(defs->GetCount(), 3);

  TStringList names;
  ds->GetFieldNames(&names);
  EXPECT_EQ(names.GetCount(), 3);
}

TEST_F(DataDefsFixture, FieldDefCreatesItsField) {
  TFieldDefs* defs = ds->GetFieldDefs();
  defs->Add("Code", ftFixedChar, 6, true);
  // The argument owns the field and will free it; the dataset it joins is the one the definition
  // belongs to.
  TField* f = defs->Items(0)->CreateField(owner.get());
  EXPECT_EQ(f->GetDataSet(), ds);
  EXPECT_EQ(f->GetSize(), 6);
  EXPECT_TRUE(f->GetRequired());
  EXPECT_EQ(f->GetDataType(), ftFixedChar);
  EXPECT_TRUE(static_cast<TStringField*>(f)->GetFixedChar());
  defs->Add("Cur", ftCursor);
  // A definition of this type can be added, but no field can be created from it.
  EXPECT_THROW(defs->Items(1)->CreateField(owner.get()), EDatabaseError);
}

TEST_F(DataDefsFixture, IndexDefsFindAnIndexForFields) {
  TIndexDefs* defs = ds->GetIndexDefs();
  // Marks the list as current, so the lookups below answer from the definitions added by hand.
  defs->SetUpdated(true);
  defs->Add("ByNameX", "NameX", {});
  defs->Add("ByNameCity", "Name;City", {});
  defs->Add("Desc", "Name", {ixDescending});
  // NameX merely starts with the same letters and is passed over; in "Name;City" the field ends at
  // the separator, so it matches as a leading part. Desc has the exact field but is descending,
  // and is passed over too.
  EXPECT_EQ(defs->GetIndexForFields("Name", false)->GetName(), "ByNameCity");
  defs->Add("ByName", "name", {ixCaseInsensitive});
  // Added last, yet it wins over ByNameCity because its fields match in full. Case-insensitive
  // indexes are accepted even when none is asked for.
  EXPECT_EQ(defs->GetIndexForFields("NAME", false)->GetName(), "ByName") << "exact match first";
  EXPECT_EQ(defs->GetIndexForFields("Name", true)->GetName(), "ByName");
  // City is in an index but does not lead it. This lookup answers null where FindIndexForFields
  // throws.
  EXPECT_EQ(defs->GetIndexForFields("City", false), nullptr);
  EXPECT_THROW(defs->FindIndexForFields("City"), EDatabaseError);
  EXPECT_THROW(defs->Add("byname", "X", {}), EDatabaseError);
  EXPECT_THROW(defs->FindDef("Nope"), EDatabaseError);
}

TEST_F(DataDefsFixture, IndexExpressionAndFieldsShareOneText) {
  TIndexDef* def = ds->GetIndexDefs()->AddIndexDef();
  // Both setters write the same text and the ixExpression option says which kind it is. The getter
  // of the other kind answers an empty string.
  def->SetExpression("UPPER(Name)");
  EXPECT_TRUE(def->GetOptions().Contains(ixExpression));
  EXPECT_EQ(def->GetFields(), "");
  EXPECT_EQ(def->GetExpression(), "UPPER(Name)");
  def->SetFields("Name");
  EXPECT_FALSE(def->GetOptions().Contains(ixExpression));
  EXPECT_EQ(def->GetExpression(), "");

  def->SetName("First");
  def->SetOptions({ixPrimary, ixUnique});
  def->SetDescFields("Name");
  auto* other = new TMemDataSet(owner.get());
  TIndexDef* copy = other->GetIndexDefs()->AddIndexDef();
  copy->Assign(def);
  EXPECT_EQ(copy->GetName(), "First");
  EXPECT_EQ(copy->GetFields(), "Name");
  EXPECT_EQ(copy->GetDescFields(), "Name");
  EXPECT_TRUE(copy->GetOptions() == TIndexOptions({ixPrimary, ixUnique}));
  TIndexDef* twin = ds->GetIndexDefs()->AddIndexDef();
  // The copied name already exists in this collection, unlike in the other dataset above.
  EXPECT_THROW(twin->Assign(def), EDatabaseError) << "a second First in one collection";
}

TEST_F(DataDefsFixture, DefinitionChangesReachTheDataset) {
  struct TWatching : TMemDataSet {
    using TMemDataSet::TMemDataSet;
    int Changes = 0;
    // Replaces the dataset's own reaction with a counter.
    void DefChanged(TObject*) override { ++Changes; }
  };
  auto* watched = new TWatching(owner.get());
  watched->GetFieldDefs()->Add("A", ftInteger);
  const int afterAdd = watched->Changes;
  // Compared as a growth, not as an exact number, since one addition may report more than one
  // change.
  EXPECT_GT(afterAdd, 0);
  watched->GetIndexDefs()->Add("I", "A", {});
  EXPECT_GT(watched->Changes, afterAdd);
}

}  // namespace

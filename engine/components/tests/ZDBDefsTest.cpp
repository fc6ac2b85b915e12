/*
 * Checks the rules that field and index definitions keep when they are added, changed, searched
 * and copied. Collections are built without an owner, items are created through Add, and the
 * setters are then called to see which values are derived, refused or left alone. Refusals are
 * compared by message text through one helper. The copying tests go from the class library's
 * definitions to the engine's, between two engine definitions, and back again, to show what each
 * direction carries over, keeps or resets.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/components/ZDBFieldDefs.h"
#include "engine/components/ZDBIndexDefs.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DataDefs.h"

namespace {

// Runs the call and returns the message of the database error it raised, or an empty string if it
// raised none. Comparing with "" therefore asserts success, and an exception of another type
// passes through and fails the test.
String ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return String();
}

TEST(ZDBFieldDefTest, SizesFollowTheType) {
  TZDBFieldDefs defs(nullptr);
  TZDBFieldDef* def = defs.Add(1, "Name", ftString);
  EXPECT_EQ(def->GetSize(), 0);  // Add gives the size after the type
  // Setting the type applies the type's default size even though the type is the same as before,
  // so the size goes from 0 to 20.
  def->SetDataType(ftString);
  EXPECT_EQ(def->GetSize(), 20);
  EXPECT_EQ(ErrorText([&] { def->SetSize(513); }), "Invalid field size");
  EXPECT_EQ(def->GetSize(), 20);  // a refused size is not kept
  def->SetSize(0);                // no check for 0
  EXPECT_EQ(def->GetSize(), 0);
  def->SetSize(512);
  EXPECT_EQ(def->GetSize(), 512);

  // Each row gives the size that SetDataType must set, one size that is accepted and one that is
  // refused. Where a type has a range, the values sit at its edges: for ftBCD the default is 4, 32
  // passes and 33 fails.
  struct Case {
    TFieldType Type;
    Integer DefaultSize;
    Integer Good;
    Integer Bad;
  };
  const Case cases[] = {
      {ftInteger, 0, 0, 4},   {ftBCD, 4, 32, 33},      {ftGuid, 38, 1, 513},   {ftBytes, 16, 1, -1},
      {ftVarBytes, 16, 512, 513}, {ftFixedChar, 20, 1, 600}, {ftWideString, 20, 512, 513}, {ftMemo, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.Type));
    // The field is added as ftUnknown so that its size can only come from the SetDataType call
    // below.
    TZDBFieldDef* d = defs.Add(2, String("F") + FieldTypeName(c.Type), ftUnknown);
    d->SetDataType(c.Type);
    EXPECT_EQ(d->GetSize(), c.DefaultSize);
    EXPECT_EQ(ErrorText([&] { d->SetSize(c.Bad); }), "Invalid field size");
    EXPECT_EQ(ErrorText([&] { d->SetSize(c.Good); }), "");
  }
  // An unknown type takes any size unchecked.
  TZDBFieldDef* unknown = defs.Add(3, "U", ftUnknown);
  unknown->SetSize(9999);
  EXPECT_EQ(unknown->GetSize(), 9999);
}

TEST(ZDBFieldDefTest, AddFindAndRefusals) {
  TZDBFieldDefs defs(nullptr);
  EXPECT_EQ(ErrorText([&] { defs.Add(1, "", ftString); }), "Field name missing");
  // An ftInteger field takes no size other than 0, so the 4 is refused after the name has been
  // accepted.
  EXPECT_EQ(ErrorText([&] { defs.Add(1, "Id", ftInteger, 4); }), "Invalid field size");
  EXPECT_EQ(defs.GetCount(), 0);  // the refused item is freed again

  TZDBFieldDef* def = defs.Add(7, "Amount", ftBCD, 2, true, "0", "-5", "5", "money", fcUpperCase, 3);
  // Find ignores case: "AMOUNT" returns the item added as "Amount". An unknown name raises an
  // error instead of returning null.
  EXPECT_EQ(defs.Find("AMOUNT"), def);
  EXPECT_EQ(ErrorText([&] { defs.Find("Nope"); }), "Field 'Nope' not found");
  EXPECT_EQ(def->GetFieldNo(), 7);
  EXPECT_TRUE(def->GetRequired());
  EXPECT_TRUE(def->GetAttributes().Contains(faRequired));
  EXPECT_EQ(def->GetDefaultValue(), "0");
  EXPECT_EQ(def->GetMaxValue(), "5");
  EXPECT_EQ(def->GetCharCase(), fcUpperCase);
  EXPECT_EQ(def->GetCompression(), 3);

  // The legacy stored "Required" flag is read into the attributes.
  EXPECT_STREQ(TZDBFieldDef::LegacyRequiredProperty, "Required");
  // The old flag and faRequired are one state, so reading false removes the attribute that Add had
  // set from its required argument.
  def->ReadLegacyRequired(false);
  EXPECT_FALSE(def->GetAttributes().Contains(faRequired));
}

TEST(ZDBFieldDefTest, AssignmentBothWaysWithTheClassLibrary) {
  TFieldDefs plain(nullptr);
  plain.Add("Name", ftString, 30, true);
  TFieldDef* source = plain.Items(0);
  source->SetFieldNo(4);

  TZDBFieldDefs defs(nullptr);
  // The starting values differ from the source in number, name, type and size, so each matching
  // value below must come from Assign.
  TZDBFieldDef* def = defs.Add(1, "Old", ftInteger, 0, false, "9", "", "", "described", fcLowerCase, 5);
  def->Assign(source);
  EXPECT_EQ(def->GetFieldNo(), 4);
  EXPECT_EQ(def->GetName(), "Name");
  EXPECT_EQ(def->GetDataType(), ftString);
  EXPECT_EQ(def->GetSize(), 30);
  EXPECT_TRUE(def->GetRequired());
  EXPECT_EQ(def->GetDescription(), "described");  // not in the class library's definition

  TZDBFieldDefs others(nullptr);
  TZDBFieldDef* copy = others.Add(2, "Copy", ftInteger);
  // Between two engine definitions the extra properties travel too: default value, description,
  // character case and compression.
  copy->Assign(def);
  EXPECT_EQ(copy->GetName(), "Name");
  EXPECT_EQ(copy->GetDefaultValue(), "9");
  EXPECT_EQ(copy->GetDescription(), "described");
  EXPECT_EQ(copy->GetCharCase(), fcLowerCase);
  EXPECT_EQ(copy->GetCompression(), 5);

  TFieldDefs back(nullptr);
  back.Add("X", ftFloat);
  TFieldDef* target = back.Items(0);
  // Precision, the calculated flag and a child definition are set first because the engine's
  // definition has nothing to give for them. Assign has to clear them, or the target would mix its
  // old state with the new field.
  target->SetPrecision(7);
  target->SetInternalCalcField(true);
  target->GetChildDefs()->Add("Child", ftInteger);
  target->Assign(copy);
  EXPECT_EQ(target->GetName(), "Name");
  EXPECT_EQ(target->GetFieldNo(), 4);
  EXPECT_EQ(target->GetDataType(), ftString);
  EXPECT_EQ(target->GetSize(), 30);
  EXPECT_EQ(target->GetPrecision(), 0);
  EXPECT_TRUE(target->GetRequired());
  EXPECT_FALSE(target->GetInternalCalcField());
  EXPECT_FALSE(target->HasChildDefs());
}

TEST(ZDBIndexDefTest, DescendingAndExpressionRules) {
  TZDBIndexDefs defs(nullptr);
  TZDBIndexDef* def = defs.Add("ByName", "Name;City", {});
  EXPECT_FALSE(def->GetOptions().Contains(ixDescending));
  // ixDescending and the descending fields are kept in step. Naming one descending field is enough
  // to set the option.
  def->SetDescFields("City");
  EXPECT_TRUE(def->GetOptions().Contains(ixDescending));

  TZDBIndexDef* all = defs.Add("ByAll", "A;B", {});
  // The other direction: setting the option without naming fields makes all the index's fields
  // descending, here "A;B".
  all->SetOptions({ixDescending});
  EXPECT_EQ(all->GetDescFields(), "A;B");

  // Descending fields given to Add keep ixDescending whatever the options say.
  TZDBIndexDef* added = defs.Add("Desc", "A", {ixUnique}, "A", icFull);
  EXPECT_TRUE(added->GetOptions().Contains(ixDescending));
  EXPECT_TRUE(added->GetOptions().Contains(ixUnique));
  EXPECT_EQ(added->GetCompression(), icFull);

  TZDBIndexDef* expr = defs.Add("Expr", "Upper(Name)", {ixExpression});
  // An expression index reports no fields, because its text is an expression and not a field list.
  // Assigning fields turns it back into a plain index.
  EXPECT_EQ(expr->GetFields(), "");
  expr->SetFields("Upper(Name)");  // the same text still drops ixExpression
  EXPECT_FALSE(expr->GetOptions().Contains(ixExpression));
  EXPECT_EQ(expr->GetFields(), "Upper(Name)");

  TZDBIndexDef* primary = defs.Add("", "Id", {ixPrimary});
  // The primary index may have an empty name, so the display name puts "<Primary>" in its place.
  // Other indexes show their own name.
  EXPECT_EQ(primary->GetDisplayName(), "<Primary>");
  EXPECT_EQ(def->GetDisplayName(), "ByName");

  EXPECT_EQ(ErrorText([&] { defs.Add("byname", "X", {}); }), "Duplicate index name 'byname'");
  EXPECT_EQ(defs.Find("BYNAME"), def);
  EXPECT_EQ(ErrorText([&] { defs.Find("Nope"); }), "Index 'Nope' not found");
}

TEST(ZDBIndexDefTest, IndexForFieldsTakesExactMatchesFirst) {
  TZDBIndexDefs defs(nullptr);
  defs.Add("NameX", "NameX", {});
  defs.Add("DescName", "Name", {ixDescending});
  defs.Add("NameCity", "Name;City", {});
  // "NameX" only shares leading letters and is not a match, and "DescName" is passed over because
  // it is descending. "NameCity" is chosen since its field list begins with the whole field
  // "Name".
  EXPECT_EQ(defs.GetIndexForFields("Name", false)->GetName(), "NameCity");
  EXPECT_EQ(defs.GetIndexForFields("name;city", false)->GetName(), "NameCity");
  EXPECT_EQ(defs.GetIndexForFields("Name", true), nullptr);  // none ignores case
  // "City" is in "Name;City" but not at its start, so that index cannot serve it.
  // FindIndexForFields raises an error where GetIndexForFields returns null.
  EXPECT_EQ(ErrorText([&] { defs.FindIndexForFields("City"); }), "No index for fields 'City'");

  defs.Add("Name", "Name", {ixCaseInsensitive});
  // The exact match wins over "NameCity", although it was added later. Its ignoring case does not
  // rule it out for a request that did not ask for that.
  EXPECT_EQ(defs.GetIndexForFields("Name", false)->GetName(), "Name");
  EXPECT_EQ(defs.FindIndexForFields("Name")->GetName(), "Name");
  EXPECT_EQ(defs.GetIndexForFields("Name", true)->GetName(), "Name");
}

TEST(ZDBIndexDefTest, AssignmentBothWaysWithTheClassLibrary) {
  TIndexDefs plain(nullptr);
  plain.Add("ByName", "Name;City", {ixUnique});
  TIndexDef* source = plain.Items(0);
  source->SetDescFields("City");

  TZDBIndexDefs defs(nullptr);
  TZDBIndexDef* def = defs.Add("Old", "X", {}, "", icTrailingByte);
  def->Assign(source);
  EXPECT_EQ(def->GetName(), "ByName");
  EXPECT_EQ(def->GetFields(), "Name;City");
  EXPECT_EQ(def->GetDescFields(), "City");
  EXPECT_TRUE(def->GetOptions().Contains(ixUnique));
  // The class library's definition has no such compression value, so the earlier icTrailingByte is
  // reset to icNone. A field's description, by contrast, survives the same kind of assignment.
  EXPECT_EQ(def->GetCompression(), icNone);

  def->SetCompression(icDuplicateByte);
  TZDBIndexDefs others(nullptr);
  TZDBIndexDef* copy = others.Add("Copy", "Y", {});
  copy->Assign(def);
  EXPECT_EQ(copy->GetName(), "ByName");
  EXPECT_EQ(copy->GetCompression(), icDuplicateByte);

  TIndexDefs back(nullptr);
  back.Add("Z", "Z", {});
  back.Items(0)->Assign(copy);
  EXPECT_EQ(back.Items(0)->GetName(), "ByName");
  EXPECT_EQ(back.Items(0)->GetFields(), "Name;City");
  EXPECT_EQ(back.Items(0)->GetDescFields(), "City");
  EXPECT_EQ(back.Items(0)->GetOptions(), copy->GetOptions());
}

}  // namespace

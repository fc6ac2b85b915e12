/*
 * Checks how parameters take on types and values, how parameter lists are searched, copied and
 * compared, and how values pass between parameters, dataset fields and streams. The parameters are
 * created through a TParams list that lives on the test's stack. The field test runs against an
 * in-memory dataset that must be open before its fields are looked up and in edit state before one
 * is assigned. The last test carries an object's text through a stream into a blob parameter.
 */
#include "platform/rtl/Params.h"

#include <gtest/gtest.h>

#include <memory>

#include "MemDataSet.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/StreamPersist.h"
#include "platform/rtl/Streams.h"

namespace {

TEST(Params, ValueGivesAnUnknownTypeItsType) {
  TParams params;
  // Each value goes into a fresh parameter whose type is not yet set, so the type read back comes
  // from the variant alone: an int16_t gives ftSmallint, a plain int ftInteger.
  struct Case { TVariant Value; TFieldType Type; } cases[] = {
      {TVariant(int16_t(1)), ftSmallint}, {TVariant(5), ftInteger},      {TVariant(2.5), ftFloat},
      {TVariant(Currency::FromScaled(1)), ftBCD}, {TVariant::FromDate(1.0), ftDateTime},
      {TVariant("x"), ftString},          {TVariant(true), ftBoolean},  {TVariant(int64_t(7)), ftLargeint}};
  for (const Case& c : cases) {
    TParam* p = params.AddParam();
    p->SetValue(c.Value);
    EXPECT_EQ(p->GetDataType(), c.Type) << VarTypeAsText(c.Value.VarType());
    EXPECT_TRUE(p->GetBound());
    EXPECT_EQ(p->GetParamType(), ptInput);
  }
  TParam* empty = params.AddParam();
  // An empty variant carries no value to bind: the parameter stays unbound and null, yet reading
  // it as an integer gives 0 rather than an error.
  empty->SetValue(TVariant());
  EXPECT_FALSE(empty->GetBound());
  EXPECT_TRUE(empty->IsNull());
  EXPECT_EQ(empty->GetAsInteger(), 0);
}

TEST(Params, TypedAccessAndTypeChanges) {
  TParams params;
  TParam* p = params.CreateParam(ftUnknown, "Flag", ptInput);
  p->SetAsBoolean(true);
  EXPECT_EQ(p->GetDataType(), ftBoolean);
  EXPECT_EQ(p->GetAsString(), "True");
  p->SetDataType(ftInteger);  // a new type drops the value
  EXPECT_TRUE(p->IsNull());
  p->SetAsMemo("text");
  EXPECT_EQ(p->GetDataType(), ftMemo);
  // Setting through a typed accessor replaces the memo type as well as the value. Comparing Scaled
  // checks the raw integer, so no rounding can hide a difference.
  p->SetAsBCD(Currency::FromScaled(12345));
  EXPECT_EQ(p->GetDataType(), ftBCD);
  EXPECT_EQ(p->GetAsCurrency().Scaled, 12345);
  EXPECT_EQ(p->GetDisplayName(), "Flag");
}

TEST(Params, LookupAssignmentAndComparison) {
  TParams a;
  a.CreateParam(ftInteger, "Id", ptInput)->SetAsInteger(3);
  a.CreateParam(ftString, "Name", ptInput)->SetAsString("x");
  // The parameter was created as "Name", so this lookup has to ignore case.
  EXPECT_EQ(a.ParamByName("NAME")->GetAsString(), "x");
  EXPECT_EQ(a.FindParam("none"), nullptr);
  try {
    a.ParamByName("none");
    // Reached only if no exception came; FAIL records the failure and returns from the test.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'none' not found");
  }

  TParams b;
  b.Assign(&a);
  EXPECT_TRUE(a.IsEqual(&b));
  // Assign made copies: changing Id to 4 in b leaves 3 in a, so the lists now differ.
  b.ParamByName("Id")->SetAsInteger(4);
  EXPECT_FALSE(a.IsEqual(&b));
  TParams c;
  c.CreateParam(ftInteger, "Id", ptInput);
  // Values are matched by name into parameters that already exist. Id takes 4 from b, while b's
  // Name has no counterpart in c and is not added, so the count stays 1.
  c.AssignValues(&b);
  EXPECT_EQ(c.ParamByName("Id")->GetAsInteger(), 4);
  EXPECT_EQ(c.GetCount(), 1);
}

TEST(Params, FieldsAndParamsExchangeValues) {
  auto owner = std::make_unique<TComponent>(nullptr);
  // The dataset belongs to owner, which frees it at the end of the test; the raw pointer must not
  // be deleted here.
  auto* ds = new TMemDataSet(owner.get());
  ds->Columns = {{"Code", ftFixedChar, 3}, {"Qty", ftInteger}};
  ds->Open();
  // "ab" is shorter than the column's size of 3, and must read back below without padding.
  ds->AppendRecord({TVariant("ab"), TVariant(9)});
  TParams params;
  TParam* code = params.AddParam();
  code->Assign(ds->FieldByName("Code"));
  EXPECT_EQ(code->GetName(), "Code");
  EXPECT_EQ(code->GetDataType(), ftFixedChar);
  EXPECT_TRUE(code->GetBound());
  EXPECT_EQ(code->GetAsString(), "ab");

  TParam* qty = params.CreateParam(ftInteger, "Qty", ptInput);
  qty->SetAsInteger(11);
  ds->Edit();
  ds->FieldByName("Qty")->Assign(qty);
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Qty")->GetAsInteger(), 11);
}

TEST(StreamPersist, ObjectsOfferTheirStreamsThroughTheInterface) {
  class TNote : public TInterfacedObject, public IStreamPersist {
   public:
    String Text;
    HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
      return InterfaceQuery<IStreamPersist>(this, IID, Obj);
    }
    // Both bases declare the reference counting methods, so these overrides send calls made
    // through either one to the same counter.
    Integer _AddRef() override { return TInterfacedObject::_AddRef(); }
    Integer _Release() override { return TInterfacedObject::_Release(); }
    void LoadFromStream(TStream* Stream) override { Text = static_cast<TStringStream*>(Stream)->DataString(); }
    void SaveToStream(TStream* Stream) override { Stream->WriteBuffer(Text.data(), static_cast<Int64>(Text.size())); }
  };
  TNote note;
  note.Text = "picture";
  // Passing a plain TObject pointer hides the static type, so the interface has to be found at run
  // time.
  IStreamPersist* persist = Supports<IStreamPersist>(static_cast<TObject*>(&note));
  ASSERT_NE(persist, nullptr);
  TStringStream stream;
  persist->SaveToStream(&stream);
  TParams params;
  // Kept in a variable so that begin and end below come from the same string.
  const String saved = stream.DataString();
  params.AddParam()->SetAsBlob(std::vector<Byte>(saved.begin(), saved.end()));
  EXPECT_EQ(params.Items(0)->GetAsString(), "picture");
}

}  // namespace

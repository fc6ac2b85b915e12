// Custom functions defined on the engine component: their engine definitions, the refusals
// while the engine is active, the result conversion of OnCustomFunction, and a call from an
// expression as a filter parses and evaluates it.
#include <cstring>
#include <vector>

#include "ComponentTestSupport.h"
#include "engine/components/ZDBFunctions.h"
#include "engine/components/ZDBParamTypes.h"
#include "engine/components/ZDBParams.h"
#include "engine/core/DataEngine.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/expr/testsupport/ExpEvalHelpers.h"
#include "platform/rtl/ByteIO.h"

namespace {

using ZDBCustomFunctionTest = ComponentsTest;

// Adds to the collection of the global engine component, where the engine picks the definition up
// at the next activation. Each listed type becomes one parameter, in the order given; ftUnknown
// can be passed to build an incomplete definition.
TZDBFunction* AddFunction(const String& name, TFieldType result, std::initializer_list<TFieldType> params = {}) {
  TZDBFunction* f = GetEngine()->GetFunctions()->AddFunction();
  f->SetName(name);
  f->SetResultType(result);
  for (TFieldType t : params) f->GetParams()->AddParam()->SetDataType(t);
  return f;
}

// Gives the text of the database error that the activation raises, so a refused definition can be
// compared by its message.
String ActivationError() {
  return DatabaseErrorText([] { GetEngine()->SetActive(true); });
}

TEST_F(ZDBCustomFunctionTest, DefinitionsReachTheEngineAtActivation) {
  // Longer than the 128 characters an engine definition keeps, so that the cut shows.
  const String longName(140, 'N');
  AddFunction(longName, ftMemo, {ftAutoInc, ftString, ftGraphic});
  AddFunction("Twin", ftCurrency, {ftDateTime});
  TZDBFunction* namesake = GetEngine()->GetFunctions()->AddFunction();
  // The name matches "Twin" without regard to case, which turns this entry into a reference to
  // that function: it takes over the existing spelling, result type and parameters.
  namesake->SetName("TWIN");
  // Written through the reference: the first Twin changes.
  namesake->SetResultType(ftInteger);
  EXPECT_EQ(GetEngine()->GetFunctions()->FindFunction("Twin")->GetResultType(), ftInteger);
  // Back to the original type, so that both entries reach the engine as money columns in the
  // checks below.
  namesake->SetResultType(ftCurrency);
  GetEngine()->SetActive(true);
  const TCustomFunctions& defs = Engine()->GetFunctions();
  ASSERT_EQ(defs.GetCount(), 3);
  const TCustomFunctionDef* first = defs.Items(0);
  EXPECT_EQ(first->Name, String(128, 'N'));
  EXPECT_EQ(first->ResultType, FIELD_TYPE_BLOB);
  EXPECT_EQ(first->ResultSubType, FIELD_SUBTYPE_MEMO);
  ASSERT_EQ(first->ParamCount, 3);
  EXPECT_EQ(first->Params[0].DataType, FIELD_TYPE_INTEGER);
  EXPECT_EQ(first->Params[0].SubType, FIELD_SUBTYPE_AUTOINC);
  EXPECT_EQ(first->Params[1].DataType, FIELD_TYPE_STRING);
  EXPECT_EQ(first->Params[2].SubType, FIELD_SUBTYPE_GRAPHIC);
  // The entry after the last parameter has type 0, so a reader can tell used entries from unused
  // ones.
  EXPECT_EQ(first->Params[3].DataType, 0);
  // The reference is not merged with its original: each entry gets its own engine definition with
  // the same content, which is why the count above is 3 and not 2.
  for (Integer i : {1, 2}) {
    EXPECT_EQ(defs.Items(i)->Name, "Twin");
    EXPECT_EQ(defs.Items(i)->ResultType, FIELD_TYPE_FLOAT);
    EXPECT_EQ(defs.Items(i)->ResultSubType, FIELD_SUBTYPE_MONEY);
    EXPECT_EQ(defs.Items(i)->ParamCount, 1);
  }
  EXPECT_EQ(GetEngine()->GetFunctions()->Items(2)->GetName(), "Twin");
  // The search ignores case and stops at the first match, so it gives entry 1 and not the
  // reference at 2.
  EXPECT_EQ(GetEngine()->GetFunctions()->FunctionByName("twin"), GetEngine()->GetFunctions()->Items(1));
  EXPECT_EQ(DatabaseErrorText([] { GetEngine()->GetFunctions()->FunctionByName("none"); }),
            "Function 'none' not found");
}

// Each part clears the collection before the next, because a bad definition left behind would fail
// the following activation with its own message.
TEST_F(ZDBCustomFunctionTest, DefinitionsWithoutTypesOrBeyondTheLimitsFailTheActivation) {
  AddFunction("NoResult", ftUnknown);
  EXPECT_EQ(ActivationError(), "No function result type for function 'NoResult'");
  EXPECT_FALSE(GetEngine()->GetActive());
  GetEngine()->GetFunctions()->Clear();

  AddFunction("NoParam", ftInteger, {ftInteger, ftUnknown});
  EXPECT_EQ(ActivationError(), "Function parameter data type missing for function 'NoParam'");
  EXPECT_FALSE(GetEngine()->GetActive());
  GetEngine()->GetFunctions()->Clear();

  TZDBFunction* wide = AddFunction("Wide", ftInteger);
  // One parameter more than the 64 allowed.
  for (Integer i = 0; i < 65; ++i) wide->GetParams()->AddParam()->SetDataType(ftInteger);
  EXPECT_EQ(ActivationError(), "Function 'Wide' has more than 64 parameters");
  GetEngine()->GetFunctions()->Clear();

  // F0 to F1023 are 1024 functions, so the last one, F1023, is the first beyond the limit of 1023
  // and the one named in the message.
  for (Integer i = 0; i < 1024; ++i) AddFunction("F" + std::to_string(i), ftInteger);
  EXPECT_EQ(ActivationError(), "Too many custom functions: function 'F1023' exceeds the limit of 1023");
  EXPECT_FALSE(GetEngine()->GetActive());
  // The 1023 definitions that would have fitted are not kept either: a failed activation leaves
  // the engine with none.
  EXPECT_EQ(Engine()->GetFunctions().GetCount(), 0);
}

TEST_F(ZDBCustomFunctionTest, AnActiveEngineRefusesChangesToTheDefinitions) {
  TZDBFunction* f = AddFunction("Calc", ftInteger, {ftString});
  GetEngine()->SetActive(true);
  const String refused = "Cannot perform this operation when the engine is active";
  // Setting the value a property already has passes even while the engine is active; only a real
  // change is refused, as the next group shows.
  EXPECT_EQ(DatabaseErrorText([f] { f->SetResultType(ftInteger); }), "");
  EXPECT_EQ(DatabaseErrorText([f] { f->SetName("Calc"); }), "");
  EXPECT_EQ(DatabaseErrorText([f] { f->GetParams()->Items(0)->SetDataType(ftString); }), "");
  EXPECT_EQ(DatabaseErrorText([f] { f->SetResultType(ftFloat); }), refused);
  EXPECT_EQ(DatabaseErrorText([f] { f->SetName("Other"); }), refused);
  EXPECT_EQ(DatabaseErrorText([f] { f->GetParams()->Items(0)->SetDataType(ftMemo); }), refused);
  // SetParams and Assign do not compare first: they are refused even when the source is the object
  // itself.
  EXPECT_EQ(DatabaseErrorText([f] { f->SetParams(f->GetParams()); }), refused);
  EXPECT_EQ(DatabaseErrorText([f] { f->Assign(f); }), refused);
  TZDBFunctions copy(nullptr);
  EXPECT_EQ(DatabaseErrorText([&] { GetEngine()->SetFunctions(&copy); }), refused);
  EXPECT_EQ(f->GetResultType(), ftInteger);

  // Adding is allowed; the engine learns of it at its next activation.
  TZDBFunction* late = GetEngine()->GetFunctions()->AddFunction();
  // The engine still knows only Calc. The new entry gets its name and type after the deactivation,
  // since an active engine would refuse those changes.
  EXPECT_EQ(Engine()->GetFunctions().GetCount(), 1);
  GetEngine()->SetActive(false);
  late->SetName("Late");
  late->SetResultType(ftInteger);
  GetEngine()->SetActive(true);
  EXPECT_NE(Engine()->FindFunction("Late"), nullptr);
}

TEST_F(ZDBCustomFunctionTest, CollectionsCopyWithTheirParameters) {
  AddFunction("A", ftString, {ftInteger, ftFloat});
  TZDBFunctions copy(nullptr);
  copy.Assign(GetEngine()->GetFunctions());
  ASSERT_EQ(copy.GetCount(), 1);
  EXPECT_EQ(copy.Items(0)->GetName(), "A");
  EXPECT_EQ(copy.Items(0)->GetResultType(), ftString);
  ASSERT_EQ(copy.Items(0)->GetParams()->GetCount(), 2);
  EXPECT_EQ(copy.Items(0)->GetParams()->Items(1)->GetDataType(), ftFloat);
  EXPECT_EQ(copy.Items(0)->GetDisplayName(), "A");
  // Restoring the engine defaults also empties the list of custom functions.
  GetEngine()->SetEngineDefaults();
  EXPECT_EQ(GetEngine()->GetFunctions()->GetCount(), 0);
}

// The result the engine receives for one OnCustomFunction answer.
struct TFunctionAnswer {
  // False when the engine received no bytes, which is how a NULL result arrives.
  bool HasValue = false;
  Integer Size = 0;
  std::vector<Byte> Bytes;
};

// Installs a handler that answers with the given value, then calls the engine's callback directly
// with no arguments, so neither an activation nor an expression is needed. The description array
// holds a null because the parameter count is 0. Size starts at -1, so a call that did not set it
// would show.
TFunctionAnswer Answer(const TVariant& result, TFieldType declared) {
  GetEngine()->SetOnCustomFunction([result](TObject*, const String&, TZDBParams*, TVariant& r) { r = result; });
  const Byte* descs[1] = {nullptr};
  Integer size = -1;
  std::optional<std::vector<Byte>> bytes;
  Engine()->DoCustomFunction("F", 0, descs, 0, nullptr, EngineTypeOfFieldType(declared).Type, size, bytes);
  TFunctionAnswer a;
  a.HasValue = bytes.has_value();
  a.Size = size;
  if (bytes) a.Bytes = *bytes;
  return a;
}

TEST_F(ZDBCustomFunctionTest, ResultsAreStoredAndConvertedToTheDeclaredType) {
  const TFunctionAnswer none = Answer(TVariant::Null(), ftInteger);
  EXPECT_FALSE(none.HasValue);
  EXPECT_EQ(none.Size, 0);
  // A variant never assigned counts as no value, just like the explicit NULL above.
  EXPECT_FALSE(Answer(TVariant(), ftMemo).HasValue);

  const TFunctionAnswer real = Answer(TVariant(2.5), ftFloat);
  ASSERT_TRUE(real.HasValue);
  EXPECT_EQ(real.Size, 8);
  EXPECT_EQ(LoadDouble(real.Bytes.data()), 2.5);

  const TFunctionAnswer memo = Answer(TVariant(String("hello")), ftMemo);
  ASSERT_TRUE(memo.HasValue);
  // Five characters and the terminator, which is stored and counted in the size.
  EXPECT_EQ(memo.Size, 6);
  EXPECT_EQ(String(reinterpret_cast<const char*>(memo.Bytes.data()), 6), String("hello\0", 6));
  EXPECT_FALSE(Answer(TVariant(int32_t(3)), ftMemo).HasValue);  // only text goes into a BLOB

  // Text that is not a number gives no value instead of raising an error, while "12" below is
  // converted to a 4-byte integer.
  EXPECT_FALSE(Answer(TVariant(String("abc")), ftInteger).HasValue);
  const TFunctionAnswer number = Answer(TVariant(String("12")), ftInteger);
  ASSERT_TRUE(number.HasValue);
  EXPECT_EQ(number.Size, 4);
  EXPECT_EQ(LoadI32(number.Bytes.data()), 12);

  const TFunctionAnswer widened = Answer(TVariant(int32_t(7)), ftFloat);
  ASSERT_TRUE(widened.HasValue);
  EXPECT_EQ(widened.Size, 8);
  EXPECT_EQ(LoadDouble(widened.Bytes.data()), 7.0);

  const TFunctionAnswer text = Answer(TVariant(int32_t(42)), ftString);
  ASSERT_TRUE(text.HasValue);
  // The number becomes the text "42", two characters plus the terminator.
  EXPECT_EQ(text.Size, 3);
  EXPECT_EQ(String(reinterpret_cast<const char*>(text.Bytes.data())), "42");

  const TFunctionAnswer flag = Answer(TVariant(true), ftBoolean);
  // A boolean takes two bytes and true is stored as 1.
  EXPECT_EQ(flag.Size, 2);
  EXPECT_EQ(LoadU16(flag.Bytes.data()), 1);

  // A long text is cut to what the buffer holds, with its terminator.
  const TFunctionAnswer longText = Answer(TVariant(String(700, 'x')), ftString);
  ASSERT_TRUE(longText.HasValue);
  // Of the 700 characters 512 are kept; with the terminator that makes 513 bytes, and the last
  // one, at index 512, is zero.
  EXPECT_EQ(longText.Size, 513);
  EXPECT_EQ(longText.Bytes.size(), 513u);
  EXPECT_EQ(longText.Bytes[512], 0);
}

TEST_F(ZDBCustomFunctionTest, AFunctionIsCalledFromAnExpressionWithItsArgumentsAsParameters) {
  AddFunction("Scaled", ftInteger, {ftInteger, ftString});
  String seenName;
  std::vector<String> seenParams;
  // The answer combines both arguments, ten times the first plus the length of the second, so a
  // lost or swapped argument would change the result.
  GetEngine()->SetOnCustomFunction([&](TObject*, const String& name, TZDBParams* params, TVariant& result) {
    seenName = name;
    seenParams.clear();
    for (Integer i = 0; i < params->GetCount(); ++i)
      seenParams.push_back(params->Items(i)->GetName() + "=" + params->Items(i)->GetAsString());
    result = TVariant(int32_t(params->Items(0)->GetAsInteger() * 10 + Integer(params->Items(1)->GetAsString().size())));
  });
  GetEngine()->SetActive(true);
  // Parsed after the activation, because that is what hands the definition of Scaled to the
  // engine.
  TExpTreePtr tree = expeval::Verified("Scaled(Qty, Name) = 42");
  // The trailing blanks of Name do not reach the handler: it sees "ab", so the result is 4 * 10 +
  // 2 = 42 and the comparison holds.
  expeval::TRow row{{"Qty", expval::Int(4)}, {"Name", expval::Str("ab  ")}};
  expeval::TTestOwner owner;
  expeval::Evaluate(tree.get(), &row, owner);
  EXPECT_NE(tree->GetValueWord(), 0);
  // The handler gets the function name in upper case. A parameter bound to a column is named after
  // that column and its position, counted from 1.
  EXPECT_EQ(seenName, "SCALED");
  EXPECT_EQ(seenParams, (std::vector<String>{"_Qty_1=4", "_Name_2=ab"}));
  // The same tree is evaluated again without parsing: 5 * 10 + 2 = 52, so the comparison is now
  // false. This shows that the function is called anew for each evaluation.
  row["Qty"] = expval::Int(5);
  expeval::Evaluate(tree.get(), &row, owner);
  EXPECT_EQ(tree->GetValueWord(), 0);
}

}  // namespace

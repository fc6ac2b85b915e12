/*
 * Checks the value types that carry values between variants, raw buffers, streams and display
 * text, and the list they register in. A test fills a buffer through StoreVariant or by writing
 * its bytes, then reads it back as a variant, compares it, or sends it through a stream into a
 * second buffer. Some kinds keep a pointer in the buffer, so whoever fills one must have the type
 * release it; TBuffer does that in its destructor. Apart from the registration test, the tests use
 * the shared instances directly and do not touch the list.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/Exceptions.h"
#include "uiDataStorage.h"
#include "uiVariants.h"

namespace {

// A value buffer that releases its value when it goes.
struct TBuffer {
  // The zero fill matters: a kind that stores a pointer starts with a null one, which counts as
  // having no value. The extra byte keeps the vector from being empty.
  explicit TBuffer(TuiValueTypeClass AType) : Type(AType), Bytes(static_cast<size_t>(AType->ValueSize()) + 1, 0) {}
  // The bytes are still alive here, since members go after the destructor body. A buffer owns what
  // its bytes point to, so a TBuffer must not be copied: both copies would release the same
  // pointer.
  ~TBuffer() { Type->ReleaseValue(Bytes.data()); }
  void* Data() { return Bytes.data(); }
  TVariant Load() const {
    TVariant v;
    Type->LoadVariant(Bytes.data(), v);
    return v;
  }
  TuiValueTypeClass Type;
  std::vector<Byte> Bytes;
};

}  // namespace

TEST(ValueTypes, RegisterInOrderAndLeaveAtShutDown) {
  InitializeDataStorageUnit();
  TuiValueTypeClassList* list = GetValueTypeClassList();
  const char* expected[] = {"String",   "WideString", "Smallint", "Integer",      "Word",    "Boolean", "Float",
                            "Currency", "DateTime",   "LargeInt", "FMTBcd", "SQLTimeStamp", "Variant", "Object"};
  // An ASSERT, because the loop below indexes up to 13 and must not run on a shorter list.
  ASSERT_EQ(list->GetCount(), 14);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(list->GetItem(i)->ShortTypeName(), expected[i]);
  list->Register(TuiStringValueType::Instance());  // already listed
  EXPECT_EQ(list->GetCount(), 14);
  // The pointer in list is not used after this call. The next line asks for the list again.
  FinalizeDataStorageUnit();
  EXPECT_EQ(GetValueTypeClassList()->GetCount(), 0);  // a fresh list
  EXPECT_EQ(TuiValueType::Instance()->ShortTypeName(), "");
}

TEST(ValueTypes, RoundTripThroughBuffersAndStreams) {
  TSQLTimeStamp ts;
  ts.Year = 2001; ts.Month = 2; ts.Day = 3; ts.Hour = 4; ts.Minute = 5; ts.Second = 6; ts.Fractions = 7;
  TBcd bcd;
  // The decimal separator is passed explicitly, so the parse does not hang on regional settings.
  ASSERT_TRUE(TryStrToBcd("-123.45", bcd, '.'));
  // The values sit where a wrong width or sign would show: negative small numbers, 65535 as the
  // top of an unsigned 16-bit range, and 1 << 40, which does not fit in 32 bits. The object kind
  // is absent because it writes nothing to a stream, as the next test shows, and so cannot
  // round-trip.
  const struct { TuiValueTypeClass type; TVariant value; } cases[] = {
      {TuiStringValueType::Instance(), TVariant("text")},
      {TuiWideStringValueType::Instance(), TVariant(WideString(u"\x4E2D\x6587"))},
      {TuiSmallintValueType::Instance(), TVariant(int16_t{-300})},
      {TuiIntegerValueType::Instance(), TVariant(int32_t{-70000})},
      {TuiWordValueType::Instance(), TVariant(uint16_t{65535})},
      {TuiBooleanValueType::Instance(), TVariant(true)},
      {TuiFloatValueType::Instance(), TVariant(0.1)},
      {TuiCurrencyValueType::Instance(), TVariant(Currency::FromScaled(-5))},
      {TuiDateTimeValueType::Instance(), TVariant::FromDate(36000.5)},
      {TuiLargeIntValueType::Instance(), TVariant(int64_t{1} << 40)},
      {TuiFMTBcdValueType::Instance(), TVariant(bcd)},
      {TuiSQLTimeStampValueType::Instance(), TVariant::FromDate(SQLTimeStampToDateTime(ts))},
      {TuiVariantValueType::Instance(), TVariant("anything")},
  };
  for (const auto& c : cases) {
    // The stream writes text in two forms, and each has to be read back by a stream in the same
    // mode.
    for (bool unicode : {false, true}) {
      TBuffer source(c.type), target(c.type);
      c.type->StoreVariant(source.Data(), c.value);
      EXPECT_TRUE(source.Load() == c.value) << c.type->ShortTypeName();
      TMemoryStream memory;
      TuiUnicodeTextStream stream(&memory, unicode);
      c.type->SaveValueToStream(source.Data(), &stream);
      stream.SetPosition(0);
      c.type->LoadValueFromStream(target.Data(), &stream);
      // Loading must consume exactly what saving wrote. One byte more or less would put every
      // later value in a shared stream at the wrong offset.
      EXPECT_EQ(stream.GetPosition(), stream.GetSize());
      EXPECT_EQ(c.type->CompareBuffers(source.Data(), target.Data()), 0) << c.type->ShortTypeName() << unicode;
      EXPECT_EQ(target.Load().VarType(), source.Load().VarType()) << c.type->ShortTypeName();
    }
  }
}

TEST(ValueTypes, StreamFormsOfTheInlineKinds) {
  // The bytes are little-endian: -2 is 0xFFFE and is written FE FF. A float goes out as a ten-byte
  // extended, where 1.0 has the leading mantissa bit 0x80 and the exponent 0x3FFF. A string is a
  // four-byte length followed by its characters, and an object reference writes no bytes at all.
  const struct { TuiValueTypeClass type; TVariant value; std::vector<Byte> bytes; } cases[] = {
      {TuiSmallintValueType::Instance(), TVariant(int16_t{-2}), {0xFE, 0xFF}},
      {TuiBooleanValueType::Instance(), TVariant(true), {1}},
      {TuiFloatValueType::Instance(), TVariant(1.0), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {TuiCurrencyValueType::Instance(), TVariant(Currency::FromScaled(1)), {1, 0, 0, 0, 0, 0, 0, 0}},
      {TuiObjectValueType::Instance(), TVariant(int64_t{0}), {}},
      {TuiStringValueType::Instance(), TVariant("ab"), {2, 0, 0, 0, 'a', 'b'}},
  };
  for (const auto& c : cases) {
    TBuffer b(c.type);
    c.type->StoreVariant(b.Data(), c.value);
    TMemoryStream s;
    c.type->SaveValueToStream(b.Data(), &s);
    EXPECT_EQ(std::vector<Byte>(s.Memory(), s.Memory() + s.GetSize()), c.bytes) << c.type->ShortTypeName();
  }
}

TEST(ValueTypes, EmptyPointerBuffersLoadAsNullAndSortFirst) {
  // The casts give the braced list one element type; without them the loop could not deduce it
  // from three different classes.
  for (TuiValueTypeClass type : {static_cast<TuiValueTypeClass>(TuiStringValueType::Instance()),
                                 static_cast<TuiValueTypeClass>(TuiWideStringValueType::Instance()),
                                 static_cast<TuiValueTypeClass>(TuiVariantValueType::Instance())}) {
    TBuffer empty(type), other(type), empty2(type);
    EXPECT_TRUE(empty.Load().IsNull()) << type->ShortTypeName();
    // An empty string is still a value. It loads as non-null and sorts after a buffer that holds
    // nothing, so the two must not be merged.
    type->StoreVariant(other.Data(), TVariant(""));
    EXPECT_LT(type->CompareBuffers(empty.Data(), other.Data()), 0);
    EXPECT_GT(type->CompareBuffers(other.Data(), empty.Data()), 0);
    EXPECT_EQ(type->CompareBuffers(empty.Data(), empty2.Data()), 0);
    TVariant fromData;
    // VariantFromData takes the data itself, not the buffer. For these kinds the buffer holds a
    // pointer, and DereferenceBuffer gets from one to the other.
    type->VariantFromData(type->DereferenceBuffer(other.Data()), fromData);
    EXPECT_FALSE(fromData.IsNull());
  }
}

TEST(ValueTypes, CompareDataNeverOverflows) {
  // Comparing by subtraction would compute 2147483647 - (-1), which does not fit in 32 bits and
  // could turn the sign round.
  const int32_t big = std::numeric_limits<int32_t>::max(), minusOne = -1;
  EXPECT_EQ(TuiIntegerValueType::Instance()->CompareData(&big, &minusOne), 1);
  EXPECT_EQ(TuiIntegerValueType::Instance()->CompareData(&minusOne, &big), -1);
  TSQLTimeStamp a, b;
  a.Fractions = 0xFFFFFFFF;
  b.Fractions = 0;
  TBuffer ba(TuiSQLTimeStampValueType::Instance()), bb(TuiSQLTimeStampValueType::Instance());
  // Raw stamps: the buffer is written field by field.
  ba.Bytes[12] = ba.Bytes[13] = ba.Bytes[14] = ba.Bytes[15] = 0xFF;
  // Bytes 12 to 15 hold the fraction. All ones must count as the unsigned 4294967295, which is
  // above 0; read as a signed -1 it would sort below.
  EXPECT_EQ(TuiSQLTimeStampValueType::Instance()->CompareData(ba.Data(), bb.Data()), 1);
  ba.Bytes[0] = 0xFF;  // year -1 against 0
  ba.Bytes[1] = 0xFF;
  // The year is weighed before the fraction: ba still has the larger fraction from above and sorts
  // first all the same.
  EXPECT_LT(TuiSQLTimeStampValueType::Instance()->CompareData(ba.Data(), bb.Data()), 0);
}

TEST(ValueTypes, ConformVariantAndDisplayText) {
  TVariant text("abc");
  // A failed conversion returns false and leaves the variant as it was, both in kind and in
  // content.
  EXPECT_FALSE(TuiIntegerValueType::Instance()->ConformVariant(text));
  EXPECT_EQ(text.VarType(), varString);
  EXPECT_EQ(text.AsString(), "abc");
  TVariant number("12");
  // On success the variant is changed in place: the text "12" becomes the integer 12.
  EXPECT_TRUE(TuiIntegerValueType::Instance()->ConformVariant(number));
  EXPECT_EQ(number.VarType(), varInteger);
  TVariant null = TVariant::Null();
  // Null passes the integer type's check although it is no number.
  EXPECT_TRUE(TuiIntegerValueType::Instance()->ConformVariant(null));
  TVariant anything(1.5);
  EXPECT_TRUE(TuiVariantValueType::Instance()->ConformVariant(anything));
  EXPECT_EQ(anything.VarType(), varDouble);

  TBuffer flag(TuiBooleanValueType::Instance());
  flag.Bytes[0] = 1;
  EXPECT_EQ(TuiBooleanValueType::Instance()->DisplayTextOf(flag.Data()), "True");
  TBuffer bcd(TuiFMTBcdValueType::Instance());
  TuiFMTBcdValueType::Instance()->StoreVariant(bcd.Data(), TVariant("2.50"));
  // The trailing zero of "2.50" is not shown.
  EXPECT_EQ(TuiFMTBcdValueType::Instance()->DisplayTextOf(bcd.Data()), "2.5");
  TBuffer stamp(TuiSQLTimeStampValueType::Instance());
  stamp.Bytes[2] = 13;  // month 13 of year 0: no date
  EXPECT_EQ(TuiSQLTimeStampValueType::Instance()->DisplayTextOf(stamp.Data()), "");
}

TEST(ValueTypes, ObjectReferencesAndTexts) {
  TBuffer ref(TuiObjectValueType::Instance());
  EXPECT_EQ(TuiObjectValueType::Instance()->ValueSize(), static_cast<Integer>(sizeof(void*)));
  TObject* object = new TObject();
  // The pointer travels as a 64-bit integer, going through uintptr_t so that the conversion is
  // lossless in both directions.
  TuiObjectValueType::Instance()->StoreVariant(ref.Data(), TVariant(static_cast<int64_t>(reinterpret_cast<uintptr_t>(object))));
  const TVariant v = ref.Load();
  EXPECT_EQ(v.VarType(), varInt64);
  EXPECT_EQ(reinterpret_cast<TObject*>(static_cast<uintptr_t>(v.AsInt64())), object);
  // ReleaseValue (by the buffer's destructor) frees the object; ASan checks it.

  String* text = nullptr;
  const TuiValueType* base = TuiValueType::Instance();
  // A null text pointer reads as an empty string and needs no check by the caller.
  EXPECT_EQ(base->LoadText(text), "");
  base->StoreText(text, "caf\xE9");
  for (bool unicode : {false, true}) {
    TMemoryStream memory;
    TuiUnicodeTextStream s(&memory, unicode);
    base->SaveTextToStream(text, &s);
    // Four length bytes, then four characters of one byte each, or of two bytes each in Unicode: 8
    // or 12 bytes in all.
    EXPECT_EQ(memory.GetSize(), unicode ? 4 + 8 : 4 + 4);
    s.SetPosition(0);
    String* back = nullptr;
    base->LoadTextFromStream(back, &s);
    EXPECT_EQ(base->LoadText(back), "caf\xE9");
    // The pointer is passed by reference and comes back null, so it cannot be released twice by
    // accident.
    base->ReleaseTextValue(back);
    EXPECT_EQ(back, nullptr);
  }
  // No TBuffer guards this text, so the test releases it by hand.
  base->ReleaseTextValue(text);
}

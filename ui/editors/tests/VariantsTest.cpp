#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "uiVariants.h"

namespace {

std::vector<Byte> Written(const TVariant& V) {
  TMemoryStream s;
  StreamWriteVariant(&s, V);
  return std::vector<Byte>(s.Memory(), s.Memory() + s.GetSize());
}

TVariant ReadBack(const std::vector<Byte>& Bytes) {
  TBytesStream s(Bytes);
  TVariant v;
  StreamReadVariant(&s, v);
  EXPECT_EQ(s.GetPosition(), s.GetSize());
  return v;
}

TVariant Array(std::initializer_list<TVariant> Items) {
  TVariant a = VarArrayCreate({0, static_cast<int>(Items.size()) - 1}, varVariant);
  int i = 0;
  for (const TVariant& v : Items) VarArrayPut(a, v, i++);
  return a;
}

// Runs F and answers the message of the EReadError it raises.
template <typename F>
String ReadErrorOf(F f) {
  try {
    f();
  } catch (const EReadError& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

TEST(TaggedVariant, IntegersTakeTheSmallestTag) {
  const struct { int64_t value; std::vector<Byte> bytes; TVarType readAs; } cases[] = {
      {127, {2, 0x7F}, varShortInt},
      {-128, {2, 0x80}, varShortInt},
      {128, {3, 0x80, 0x00}, varSmallint},
      {32768, {4, 0x00, 0x80, 0x00, 0x00}, varInteger},
      {int64_t{1} << 31, {19, 0, 0, 0, 0x80, 0, 0, 0, 0}, varInt64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written(TVariant(c.value)), c.bytes) << c.value;
    const TVariant back = ReadBack(c.bytes);
    EXPECT_EQ(back.VarType(), c.readAs);
    EXPECT_EQ(back.AsInt64(), c.value);
  }
  // The kind read follows the tag, not the kind written.
  EXPECT_EQ(ReadBack(Written(TVariant(int32_t{5}))).VarType(), varShortInt);
}

TEST(TaggedVariant, StringsSwitchToTheLongFormAbove255Bytes) {
  const std::vector<Byte> s255 = Written(TVariant(String(255, 'x')));
  ASSERT_EQ(s255.size(), 257u);
  EXPECT_EQ(s255[0], 6);
  EXPECT_EQ(s255[1], 255);
  const std::vector<Byte> s256 = Written(TVariant(String(256, 'y')));
  ASSERT_EQ(s256.size(), 261u);
  EXPECT_EQ(s256[0], 12);
  EXPECT_EQ((std::vector<Byte>(s256.begin() + 1, s256.begin() + 5)), (std::vector<Byte>{0, 1, 0, 0}));
  EXPECT_EQ(ReadBack(s256).AsString(), String(256, 'y'));
  EXPECT_EQ(ReadBack(s255).VarType(), varString);
}

TEST(TaggedVariant, FloatsAndOtherKindsRoundTrip) {
  EXPECT_EQ(Written(TVariant(1.0)), (std::vector<Byte>{5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
  const TVariant d = ReadBack(Written(TVariant(1.0)));
  EXPECT_EQ(d.VarType(), varDouble);
  EXPECT_EQ(d.AsDouble(), 1.0);
  EXPECT_EQ(ReadBack(Written(TVariant(0.1))).AsDouble(), 0.1);

  const TVariant f = ReadBack(Written(TVariant(2.5f)));
  EXPECT_EQ(f.VarType(), varSingle);
  EXPECT_EQ(f.AsDouble(), 2.5);

  const struct { TVariant v; Byte tag; TVarType readAs; } kinds[] = {
      {TVariant(), 13, varEmpty},
      {TVariant::Null(), 0, varNull},
      {TVariant(true), 9, varBoolean},
      {TVariant(false), 8, varBoolean},
      {TVariant(Currency::FromScaled(12345)), 16, varCurrency},
      {TVariant::FromDate(45000.25), 17, varDate},
      {TVariant(WideString(u"\x20AC!")), 18, varOleStr},
  };
  for (const auto& k : kinds) {
    const std::vector<Byte> bytes = Written(k.v);
    EXPECT_EQ(bytes[0], k.tag);
    const TVariant back = ReadBack(bytes);
    EXPECT_EQ(back.VarType(), k.readAs);
    EXPECT_TRUE(back == k.v);
  }
  TSQLTimeStamp ts;
  ts.Year = 2020; ts.Month = 1; ts.Day = 2;
  EXPECT_EQ(Written(TVariant(ts))[0], 17);  // a time stamp travels as a date
}

TEST(TaggedVariant, ArraysOfOneDimension) {
  const TVariant a = Array({TVariant(1), TVariant("two"), Array({TVariant(3)})});
  const std::vector<Byte> bytes = Written(a);
  EXPECT_EQ((std::vector<Byte>(bytes.begin(), bytes.begin() + 5)), (std::vector<Byte>{1, 2, 3, 2, 1}));
  const TVariant back = ReadBack(bytes);
  EXPECT_EQ(back.VarType(), varArray | varVariant);
  EXPECT_EQ(VarArrayHighBound(back, 1), 2);
  EXPECT_EQ(CompareVariants(back, a), 0);

  try {
    Written(VarArrayCreate({0, 1, 0, 1}, varVariant));
    FAIL() << "a two-dimensional array was written";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
}

TEST(TaggedVariant, BadInputRaisesTheStreamReadError) {
  for (Byte tag : {7, 10, 11, 14, 20, 255})
    EXPECT_EQ(ReadErrorOf([&] { ReadBack({tag}); }), "Stream read error") << int(tag);
  const std::vector<std::vector<Byte>> bad = {
      {},                                 // nothing at all
      {4, 1, 2},                          // integer cut short
      {6, 5, 'a', 'b'},                   // short string cut short
      {12, 0xFF, 0xFF, 0xFF, 0xFF},       // negative length
      {12, 0x00, 0x00, 0x00, 0x40, 'a'},  // length far beyond the stream
      {18, 0x00, 0x00, 0x00, 0x40},       // wide count far beyond the stream
      {18, 0xFE, 0xFF, 0xFF, 0xFF},       // negative wide count
      {1, 2, 0xFF},                       // negative element count
      {1, 4, 0x00, 0x00, 0x00, 0x10, 0},  // more elements than bytes
      {1, 5},                             // count without an integer tag
  };
  for (const auto& bytes : bad) EXPECT_EQ(ReadErrorOf([&] { ReadBack(bytes); }), "Stream read error") << bytes.size();

  // Arrays nested far deeper than any real value are refused, not recursed into.
  std::vector<Byte> deep;
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {1, 2, 1});
  deep.push_back(0);
  EXPECT_EQ(ReadErrorOf([&] { ReadBack(deep); }), "Stream read error");
}

TEST(PlainValues, StringsAreLengthChecked) {
  TMemoryStream s;
  StreamWriteAnsiString(&s, "abc");
  StreamWriteWideString(&s, u"d\x00E9");
  StreamWriteExtended(&s, -2.0);
  s.SetPosition(0);
  EXPECT_EQ(StreamReadAnsiString(&s), "abc");
  EXPECT_EQ(StreamReadWideString(&s), u"d\x00E9");
  EXPECT_EQ(StreamReadExtended(&s), -2.0);
  EXPECT_EQ(s.GetSize(), 4 + 3 + 4 + 4 + 10);

  TBytesStream negative(std::vector<Byte>{0xF6, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(ReadErrorOf([&] { StreamReadAnsiString(&negative); }), "Stream read error");
  TBytesStream tooLong(std::vector<Byte>{0x05, 0, 0, 0, 'a'});
  EXPECT_EQ(ReadErrorOf([&] { StreamReadAnsiString(&tooLong); }), "Stream read error");
}

TEST(CompareVariants, OrderOfKindsAndArrays) {
  const struct { TVariant a, b; int sign; } cases[] = {
      {TVariant(), TVariant(), 0},
      {TVariant(), TVariant::Null(), -1},
      {TVariant::Null(), TVariant(), 1},
      {TVariant::Null(), TVariant(-5), -1},
      {TVariant(), TVariant("a"), -1},
      {TVariant::Null(), TVariant::Null(), 0},
      {TVariant(3), TVariant(2.5), 1},
      {TVariant("a"), TVariant("b"), -1},
      {TVariant("abc"), TVariant(1), -1},  // cannot be ordered
      {Array({TVariant(1)}), TVariant(100), 1},
      {TVariant(100), Array({TVariant(1)}), -1},
      {Array({TVariant(1), TVariant(2)}), Array({TVariant(1), TVariant(2), TVariant(3)}), -1},
      {Array({TVariant(1), TVariant(3)}), Array({TVariant(1), TVariant(2)}), 1},
      {Array({}), Array({}), 0},
  };
  for (const auto& c : cases) {
    const Integer r = CompareVariants(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << VarToStr(c.a) << " / " << VarToStr(c.b);
  }
  // Arrays with different low bounds are walked each from its own.
  TVariant shifted = VarArrayCreate({5, 6}, varVariant);
  VarArrayPut(shifted, TVariant(1), 5);
  VarArrayPut(shifted, TVariant(2), 6);
  EXPECT_EQ(CompareVariants(shifted, Array({TVariant(1), TVariant(2)})), 0);
}

TEST(CompareVariants, SameVariantsAndKindTests) {
  EXPECT_TRUE(SameVariants(TVariant(true), TVariant("True")));
  EXPECT_FALSE(SameVariants(TVariant(true), TVariant("False")));
  EXPECT_TRUE(SameVariants(TVariant(1), TVariant(1.0)));
  EXPECT_TRUE(SameVariants(TVariant::Null(), TVariant::Null()));
  EXPECT_FALSE(SameVariants(TVariant::Null(), TVariant(false)));
  EXPECT_TRUE(VariantsEqual(TVariant("x"), TVariant(WideString(u"x"))));

  EXPECT_TRUE(IsDateVariant(TVariant::FromDate(1)));
  EXPECT_TRUE(IsDateVariant(TVariant(TSQLTimeStamp())));
  EXPECT_FALSE(IsDateVariant(TVariant(1.0)));
  EXPECT_TRUE(IsNumericVariant(TVariant(TBcd())));
  EXPECT_TRUE(IsNumericVariant(TVariant(Currency())));
  EXPECT_FALSE(IsNumericVariant(TVariant("1")));
  EXPECT_TRUE(IsBlankVariant(TVariant::Null()));
  EXPECT_TRUE(IsBlankVariant(TVariant("")));
  EXPECT_TRUE(IsBlankVariant(TVariant(WideString())));
  EXPECT_FALSE(IsBlankVariant(TVariant(" ")));
  EXPECT_FALSE(IsBlankVariant(TVariant()));
}

/*
 * Checks the value conversions at their edges: values that just fit, values that do not, and type
 * pairs without a rule. ConvertFieldValue converts in place in one buffer and returns false on
 * failure, ConvertNumberClamped writes to a separate target and clamps with an overflow flag, and
 * AssignConvertedValue works on whole nodes and turns a failure into NULL. Most cases are table
 * rows: a source node is converted, the resulting bytes are loaded into a node of the target type,
 * and its Describe text, a type letter and the value, is compared. An expression clock set by a
 * test stays in force after it, so the test that replaces it also resets it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/text/ValueText.h"
#include "engine/expr/ExpConvert.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/testsupport/ExpValueNodes.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"

using namespace expval;

namespace {

// Days are counted with 1 January of year 1 as day 1, so 2024-01-01 is 738886 and 29 February, 59
// days later, is 738945.
constexpr Integer kDay20240229 = 738945;
// Milliseconds since midnight: ((13 * 60 + 5) * 60 + 7) * 1000 + 250.
constexpr Integer kMs130507250 = 47107250;
constexpr Integer kMs1305 = 47100000;

// targetSize counts bytes, and for a string it includes the closing zero: size 4 keeps three
// letters of abcdef, and the ten characters of 2024-02-29 need 11. targetScale is the number of
// decimals of a BCD target, so 12.345 at scale 2 becomes 12.35.
struct ConvertCase {
  const char* name;
  NodePtr source;
  Byte targetType;
  Word targetSize;
  Byte targetScale;
  // The expected return value. The target value is compared on failure too, so a row also fixes
  // what a refused conversion leaves in the buffer.
  bool ok;
  String expected;  // Describe() of the target value
};

// Runs one conversion in a 513-byte buffer followed by guard bytes that must stay untouched.
String RunConversion(const ConvertCase& c, bool& ok) {
  constexpr size_t kGuard = 64;
  std::vector<Byte> buffer(ExpConvertBufferSize + kGuard, 0);
  // A source larger than the work buffer is cut here, so that the copy can't run into the guard
  // bytes.
  const auto held = static_cast<size_t>(std::min<Integer>(c.source->Size, ExpConvertBufferSize));
  // Source and result share the front of the buffer: the conversion reads the value here and
  // overwrites it.
  std::memcpy(buffer.data(), c.source->GetValue(), held);
  std::fill(buffer.begin() + ExpConvertBufferSize, buffer.end(), Byte{0xAB});
  // Only the work buffer's size is passed as capacity. The guard lies beyond it but inside the
  // vector, so an overrun shows up as a changed byte.
  ok = ConvertFieldValue(c.source->DataType, static_cast<Word>(c.source->Size), c.source->Scale, c.targetType,
                         c.targetSize, c.targetScale, buffer.data(), ExpConvertBufferSize);
  for (size_t i = ExpConvertBufferSize; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAB) << c.name;
  // A row with target size 0 would still get a node of one byte to read the result through.
  auto target = Typed(c.targetType, std::max<Integer>(c.targetSize, 1), c.targetScale);
  // The bytes are loaded whether or not the conversion succeeded. That is how a failed row shows a
  // cleared value: integer 5 to time has no rule and reads as M:0, not M:5.
  target->SetValueBytes(buffer.data(), ExpConvertBufferSize);
  return Describe(*target);
}

// Ranges are probed on both sides of a limit: -32768 fits a smallint and 32768 fails, leaving 0
// rather than a clamped value. A number converted to boolean sets all 16 bits (65535), while the
// text tRuE gives 1. Six raw bytes cut to a 4-byte integer keep three and a zero in the fourth,
// hence 0x00030201.
TEST(ConvertFieldValue, MatrixOfTypePairs) {
  // A timestamp is a double holding the day number times 86400000 plus the milliseconds of the
  // day. Whole numbers of this size are exact in a double, so the texts can be compared exactly.
  const double stamp20240229at1305 = kDay20240229 * 86400000.0 + kMs1305;
  // The date and time parts of a timestamp must round together. With 86399999.6 ms the time is 0.4
  // ms short of midnight and rounds to 86400000, so the date becomes 738946 and the time 0;
  // rounding only one of them would be a day off.
  const std::vector<ConvertCase> cases = {
      // From String.
      {"text to date", Str("2024-02-29"), FIELD_TYPE_DATE, 4, 0, true, "D:738945"},
      {"impossible date", Str("2024-02-30"), FIELD_TYPE_DATE, 4, 0, false, "D:693594"},
      {"text to boolean", Str("tRuE"), FIELD_TYPE_BOOLEAN, 2, 0, true, "L:1"},
      {"bad boolean", Str("yes"), FIELD_TYPE_BOOLEAN, 2, 0, false, "L:0"},
      {"text beyond smallint", Str("70000"), FIELD_TYPE_SMALLINT, 2, 0, false, "H:0"},
      {"negative text to word", Str("-2"), FIELD_TYPE_WORD, 2, 0, false, "W:0"},
      {"text to word", Str("65535"), FIELD_TYPE_WORD, 2, 0, true, "W:65535"},
      {"text to integer", Str("12"), FIELD_TYPE_INTEGER, 4, 0, true, "I:12"},
      {"decimal text to integer", Str("12.5"), FIELD_TYPE_INTEGER, 4, 0, false, "I:0"},
      {"letters to integer", Str("abc"), FIELD_TYPE_INTEGER, 4, 0, false, "I:0"},
      {"text to largeint", Str("-9000000000"), FIELD_TYPE_LARGEINT, 8, 0, true, "J:-9000000000"},
      {"text to float", Str("1.5"), FIELD_TYPE_FLOAT, 8, 0, true, "F:1.5"},
      {"bad float", Str("1,5x"), FIELD_TYPE_FLOAT, 8, 0, false, "F:0"},
      {"text to bcd", Str("12.345"), FIELD_TYPE_BCD, BcdSize, 2, true, "B:12.35/2"},
      {"bad bcd", Str("twelve"), FIELD_TYPE_BCD, BcdSize, 2, false, "B:0/0"},
      {"text to time", Str("13:05:07.250"), FIELD_TYPE_TIME, 4, 0, true, "M:47107250"},
      {"bad time", Str("25:00"), FIELD_TYPE_TIME, 4, 0, false, "M:0"},
      {"text to timestamp", Str("2024-02-29 13:05"), FIELD_TYPE_TIMESTAMP, 8, 0, true,
       "T:" + FloatToStr(stamp20240229at1305, '.')},
      {"bad timestamp", Str("soon"), FIELD_TYPE_TIMESTAMP, 8, 0, false, "T:" + FloatToStr(693594 * 86400000.0, '.')},
      {"text to bytes", Str("abc"), FIELD_TYPE_BYTES, 2, 0, true, "?"},
      {"text to blob", Str("abc"), FIELD_TYPE_BLOB, 8, 0, false, "S:"},
      {"string cut to a shorter string", Str("abcdef", 7), FIELD_TYPE_STRING, 4, 0, true, "S:abc"},
      // From Date.
      {"date to text", DateV(kDay20240229), FIELD_TYPE_STRING, 11, 0, true, "S:2024-02-29"},
      {"date text too long for target", DateV(kDay20240229), FIELD_TYPE_STRING, 5, 0, false, "S:"},
      {"invalid day to text", DateV(0), FIELD_TYPE_STRING, 11, 0, false, "S:"},
      {"date to timestamp", DateV(kDay20240229), FIELD_TYPE_TIMESTAMP, 8, 0, true,
       "T:" + FloatToStr(kDay20240229 * 86400000.0, '.')},
      {"date to integer has no rule", DateV(kDay20240229), FIELD_TYPE_INTEGER, 4, 0, false, "I:0"},
      // From Boolean.
      {"boolean to text", Bool(true), FIELD_TYPE_STRING, 10, 0, true, "S:True"},
      {"false to text", Bool(false), FIELD_TYPE_STRING, 10, 0, true, "S:False"},
      {"boolean to smallint", Bool(true), FIELD_TYPE_SMALLINT, 2, 0, true, "H:1"},
      {"boolean to largeint", Bool(true), FIELD_TYPE_LARGEINT, 8, 0, true, "J:1"},
      {"boolean to float", Bool(true), FIELD_TYPE_FLOAT, 8, 0, true, "F:1"},
      {"boolean to bcd", Bool(true), FIELD_TYPE_BCD, BcdSize, 2, true, "B:1/2"},
      {"boolean to date has no rule", Bool(true), FIELD_TYPE_DATE, 4, 0, false, "D:0"},
      // From the integer types.
      {"negative smallint to text", Small(-5), FIELD_TYPE_STRING, 10, 0, true, "S:-5"},
      {"integer to boolean is all bits", Int(7), FIELD_TYPE_BOOLEAN, 2, 0, true, "L:65535"},
      {"zero to boolean", Int(0), FIELD_TYPE_BOOLEAN, 2, 0, true, "L:0"},
      {"smallint sign-extends", Small(-1), FIELD_TYPE_INTEGER, 4, 0, true, "I:-1"},
      {"word zero-extends", WordV(65535), FIELD_TYPE_LARGEINT, 8, 0, true, "J:65535"},
      {"largeint beyond integer", Large(0x100000005LL), FIELD_TYPE_INTEGER, 4, 0, false, "I:0"},
      {"largeint below integer", Large(-2147483649LL), FIELD_TYPE_INTEGER, 4, 0, false, "I:0"},
      {"largeint at the integer minimum", Large(-2147483648LL), FIELD_TYPE_INTEGER, 4, 0, true, "I:-2147483648"},
      {"largeint beyond smallint", Large(32768), FIELD_TYPE_SMALLINT, 2, 0, false, "H:0"},
      {"largeint at the smallint minimum", Large(-32768), FIELD_TYPE_SMALLINT, 2, 0, true, "H:-32768"},
      {"largeint beyond word", Large(65536), FIELD_TYPE_WORD, 2, 0, false, "W:0"},
      {"negative integer to word", Int(-1), FIELD_TYPE_WORD, 2, 0, false, "W:0"},
      {"word beyond smallint", WordV(40000), FIELD_TYPE_SMALLINT, 2, 0, false, "H:0"},
      {"integer narrows to word", Int(65535), FIELD_TYPE_WORD, 2, 0, true, "W:65535"},
      {"integer to float", Int(5), FIELD_TYPE_FLOAT, 8, 0, true, "F:5"},
      {"integer to bcd", Int(5), FIELD_TYPE_BCD, BcdSize, 2, true, "B:5/2"},
      {"largeint beyond currency", Large(std::numeric_limits<Int64>::max()), FIELD_TYPE_BCD, BcdSize, 2, false,
       "B:0/0"},
      {"integer to time has no rule", Int(5), FIELD_TYPE_TIME, 4, 0, false, "M:0"},
      // From Float.
      {"float beyond smallint", Flt(70000.9), FIELD_TYPE_SMALLINT, 2, 0, false, "H:0"},
      {"float beyond integer", Flt(1e10), FIELD_TYPE_INTEGER, 4, 0, false, "I:0"},
      {"float truncates into smallint", Flt(-32768.9), FIELD_TYPE_SMALLINT, 2, 0, true, "H:-32768"},
      {"float truncates toward zero", Flt(-1.9), FIELD_TYPE_INTEGER, 4, 0, true, "I:-1"},
      {"float beyond 64 bits", Flt(1e19), FIELD_TYPE_LARGEINT, 8, 0, false, "J:0"},
      {"float to text", Flt(2.5), FIELD_TYPE_STRING, 20, 0, true, "S:2.5"},
      {"float text too long for target", Flt(70000.9), FIELD_TYPE_STRING, 4, 0, false, "S:"},
      {"float to boolean", Flt(0.0), FIELD_TYPE_BOOLEAN, 2, 0, true, "L:0"},
      {"float to bcd rounds at four decimals", Flt(1.23456), FIELD_TYPE_BCD, BcdSize, 4, true, "B:1.2346/4"},
      {"float beyond currency", Flt(1e300), FIELD_TYPE_BCD, BcdSize, 4, false, "B:0/0"},
      // From BCD.
      {"bcd to text", BcdV("12.5"), FIELD_TYPE_STRING, 20, 0, true, "S:12.5"},
      {"bcd to boolean", BcdV("0.5"), FIELD_TYPE_BOOLEAN, 2, 0, true, "L:65535"},
      {"bcd to integer truncates", BcdV("-12.5"), FIELD_TYPE_INTEGER, 4, 0, true, "I:-12"},
      {"bcd beyond smallint", BcdV("40000"), FIELD_TYPE_SMALLINT, 2, 0, false, "H:0"},
      {"bcd to float", BcdV("12.5"), FIELD_TYPE_FLOAT, 8, 0, true, "F:12.5"},
      {"bcd to date has no rule", BcdV("12.5"), FIELD_TYPE_DATE, 4, 0, false, "D:0"},
      // From Time and Timestamp.
      {"time to text with milliseconds", TimeV(kMs130507250), FIELD_TYPE_STRING, 20, 0, true, "S:13:05:07.250"},
      {"time to text without seconds", TimeV(kMs1305), FIELD_TYPE_STRING, 20, 0, true, "S:13:05"},
      {"timestamp to text", Stamp(stamp20240229at1305), FIELD_TYPE_STRING, 30, 0, true, "S:2024-02-29 13:05"},
      {"timestamp to date", Stamp(stamp20240229at1305), FIELD_TYPE_DATE, 4, 0, true, "D:738945"},
      {"timestamp to time", Stamp(stamp20240229at1305), FIELD_TYPE_TIME, 4, 0, true, "M:47100000"},
      {"timestamp rounds into the next day", Stamp(kDay20240229 * 86400000.0 + 86399999.6), FIELD_TYPE_DATE, 4, 0,
       true, "D:738946"},
      {"rounded timestamp at midnight", Stamp(kDay20240229 * 86400000.0 + 86399999.6), FIELD_TYPE_TIME, 4, 0, true,
       "M:0"},
      {"timestamp to float has no rule", Stamp(1.0), FIELD_TYPE_FLOAT, 8, 0, false, "F:0"},
      // Bytes and BLOBs.
      {"bytes to blob", Bytes("abcd"), FIELD_TYPE_BLOB, 4, 0, false, "S:"},
      {"bytes cut to a shorter integer", Bytes("\x01\x02\x03\x04\x05\x06"), FIELD_TYPE_INTEGER, 4, 0, true,
       "I:" + IntToStr(0x00030201)},
      {"blob stays as it is", Typed(FIELD_TYPE_BLOB, 8), FIELD_TYPE_INTEGER, 4, 0, true, "I:0"},
  };
  for (const ConvertCase& c : cases) {
    bool ok = false;
    const String got = RunConversion(c, ok);
    EXPECT_EQ(ok, c.ok) << c.name;
    // A question mark as the expected text means that only the return value is checked, as for the
    // bytes target.
    if (c.expected != "?") {
      EXPECT_EQ(got, c.expected) << c.name;
    }
  }
}

TEST(ConvertFieldValue, ValueBytesMoveUnchangedIntoBytes) {
  // The filler is neither zero nor part of the value, so the checks below can tell cleared bytes
  // from untouched ones.
  std::vector<Byte> buffer(16, 0xEE);
  StoreI32(buffer.data(), -2);
  // A 4-byte value goes into a 6-byte target: four bytes stay, two are zeroed, and the seventh
  // keeps its filler.
  EXPECT_TRUE(ConvertFieldValue(FIELD_TYPE_INTEGER, 4, 0, FIELD_TYPE_BYTES, 6, 0, buffer.data(), 16));
  EXPECT_EQ(LoadI32(buffer.data()), -2);
  EXPECT_EQ(buffer[4], 0);  // past the value: not part of it
  EXPECT_EQ(buffer[5], 0);
  EXPECT_EQ(buffer[6], 0xEE);
}

TEST(ConvertFieldValue, TimeToTimestampTakesToday) {
  std::vector<Byte> buffer(8, 0);
  StoreI32(buffer.data(), kMs1305);
  // Read before the conversion, so the day the conversion takes can't be earlier than this one.
  const double before = DateTimeToDayNumber(Date());
  EXPECT_TRUE(ConvertFieldValue(FIELD_TYPE_TIME, 4, 0, FIELD_TYPE_TIMESTAMP, 8, 0, buffer.data(), 8));
  // Dividing by the milliseconds of a day and dropping the fraction gives back the day number;
  // what remains after subtracting it must be exactly the time that went in.
  const double day = std::floor(LoadDouble(buffer.data()) / 86400000.0);
  EXPECT_GE(day, before);
  EXPECT_LE(day, before + 1);  // midnight may pass during the test
  EXPECT_EQ(LoadDouble(buffer.data()) - day * 86400000.0, kMs1305);

  // Today is the expression clock's, like CURRENT_DATE's.
  SetExpressionClock([] { return 45000.75; });
  // The first conversion overwrote the time with an 8-byte timestamp, so the source has to be
  // stored again.
  StoreI32(buffer.data(), kMs1305);
  EXPECT_TRUE(ConvertFieldValue(FIELD_TYPE_TIME, 4, 0, FIELD_TYPE_TIMESTAMP, 8, 0, buffer.data(), 8));
  // Resets the clock before the result is checked, so that later tests don't run on the fixed day.
  SetExpressionClock(nullptr);
  // Only the day of the clock counts. Its fraction .75 is 18:00, but the result carries the 13:05
  // of the source.
  EXPECT_EQ(LoadDouble(buffer.data()), DateTimeToDayNumber(45000.75) * 86400000.0 + kMs1305);
}

TEST(ConvertFieldValue, NeverWritesPastTheBuffer) {
  // A BCD target needs 34 bytes: a smaller buffer fails without touching what follows it.
  std::vector<Byte> buffer(40, 0xAB);
  StoreI32(buffer.data(), 5);
  // The capacity is given as 8 although the vector has 40 bytes, so a write past the stated end
  // would hit the filler and be seen.
  EXPECT_FALSE(ConvertFieldValue(FIELD_TYPE_INTEGER, 4, 0, FIELD_TYPE_BCD, BcdSize, 2, buffer.data(), 8));
  for (size_t i = 8; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAB);
  // With no buffer and a capacity of 0 the call must return false before it reads a source value.
  EXPECT_FALSE(ConvertFieldValue(FIELD_TYPE_INTEGER, 4, 0, FIELD_TYPE_STRING, 0, 0, nullptr, 0));
}

// overflow is the flag expected from the call, not its return value: a clamped number still counts
// as converted and returns true. No target size is needed because the function takes none.
struct ClampCase {
  const char* name;
  NodePtr source;
  Byte targetType;
  Byte targetScale;
  bool overflow;
  String expected;
};

TEST(ConvertNumberClamped, ClampsAndFlagsOverflow) {
  const std::vector<ClampCase> cases = {
      {"float to smallint", Flt(70000.9), FIELD_TYPE_SMALLINT, 0, true, "H:32767"},
      {"negative float to smallint", Flt(-70000.9), FIELD_TYPE_SMALLINT, 0, true, "H:-32768"},
      {"smallint to word", Small(-5), FIELD_TYPE_WORD, 0, true, "W:0"},
      {"word to smallint", WordV(40000), FIELD_TYPE_SMALLINT, 0, true, "H:32767"},
      {"integer fits smallint", Int(100), FIELD_TYPE_SMALLINT, 0, false, "H:100"},
      {"largeint to integer", Large(5000000000LL), FIELD_TYPE_INTEGER, 0, true, "I:2147483647"},
      {"float to integer", Flt(-1e10), FIELD_TYPE_INTEGER, 0, true, "I:-2147483648"},
      {"float truncates", Flt(-7.9), FIELD_TYPE_INTEGER, 0, false, "I:-7"},
      {"bcd truncates", BcdV("12.75"), FIELD_TYPE_INTEGER, 0, false, "I:12"},
      {"integer to word", Int(70000), FIELD_TYPE_WORD, 0, true, "W:65535"},
      {"integer to boolean", Int(3), FIELD_TYPE_BOOLEAN, 0, false, "L:1"},
      {"boolean to integer", Bool(true), FIELD_TYPE_INTEGER, 0, false, "I:1"},
      {"smallint widens", Small(-3), FIELD_TYPE_LARGEINT, 0, false, "J:-3"},
      {"float beyond 64 bits saturates", Flt(1e30), FIELD_TYPE_LARGEINT, 0, true,
       "J:" + IntToStr(std::numeric_limits<Int64>::max())},
      {"integer to float", Int(7), FIELD_TYPE_FLOAT, 0, false, "F:7"},
      {"bcd to float", BcdV("1.5"), FIELD_TYPE_FLOAT, 0, false, "F:1.5"},
      {"integer to bcd", Int(5), FIELD_TYPE_BCD, 2, false, "B:5/2"},
      {"float to bcd", Flt(1.23456), FIELD_TYPE_BCD, 4, false, "B:1.2346/4"},
      {"date to timestamp", DateV(kDay20240229), FIELD_TYPE_TIMESTAMP, 0, false,
       "T:" + FloatToStr(kDay20240229 * 86400000.0, '.')},
      {"timestamp to date", Stamp(kDay20240229 * 86400000.0 + 86399999.6), FIELD_TYPE_DATE, 0, false, "D:738946"},
  };
  for (const ClampCase& c : cases) {
    // Sized for the widest target type in the table, BCD, and zeroed so that bytes a narrower type
    // leaves alone read as zero.
    Byte target[BcdSize] = {};
    // Starts as the opposite of the expected flag, so a call that never sets it fails in either
    // direction.
    bool overflow = !c.overflow;
    EXPECT_TRUE(ConvertNumberClamped(c.source->DataType, c.source->GetValue(), c.targetType, overflow, target,
                                     c.targetScale))
        << c.name;
    EXPECT_EQ(overflow, c.overflow) << c.name;
    auto node = Typed(c.targetType, BcdSize, c.targetScale);
    node->SetValueBytes(target, BcdSize);
    EXPECT_EQ(Describe(*node), c.expected) << c.name;
  }
  // A pair without a rule must return false, reset the flag and leave the target alone. The flag
  // therefore starts true and the target starts with nonzero bytes.
  Byte target[8] = {1, 2, 3, 4};
  bool overflow = true;
  // The temporary date node lives until the end of this full expression, so its value pointer
  // stays valid during the call.
  EXPECT_FALSE(ConvertNumberClamped(FIELD_TYPE_DATE, DateV(1)->GetValue(), FIELD_TYPE_INTEGER, overflow, target, 0));
  EXPECT_FALSE(overflow);
  EXPECT_EQ(target[0], 1);
}

TEST(AssignConvertedValue, ConvertsIntoTheTargetsOwnType) {
  // The target node carries the type, size and scale to convert to, and it is also where the
  // result lands.
  struct Case {
    const char* name;
    NodePtr source;
    NodePtr target;
    String expected;
  };
  // The integer target starts at 99, so the row with 12.5 shows that a failed conversion gives
  // NULL and doesn't keep the old number. Unlike the raw conversion, 7 assigned to a boolean is
  // stored as 1.
  const std::vector<Case> cases = {
      {"string cut", Str("abcdef", 7), Str("", 4), "S:abc"},
      {"failed conversion is NULL", Str("12.5"), Int(99), "NULL"},
      {"integer to boolean normalises", Int(7), Bool(false), "L:1"},
      {"boolean to string", Bool(true), Str("", 10), "S:True"},
      {"float to bcd", Flt(1.23456), Typed(FIELD_TYPE_BCD, BcdSize, 4), "B:1.2346/4"},
      {"integer to float", Int(-3), Flt(0), "F:-3"},
  };
  for (const Case& c : cases) {
    // The row is const, but that covers only the pointer in it; the node it points to is changed.
    AssignConvertedValue(*c.target, *c.source);
    EXPECT_EQ(Describe(*c.target), c.expected) << c.name;
  }
}

TEST(AssignConvertedValue, NullSourceLeavesZeroedNullTarget) {
  // Each target starts with a nonzero value, so bytes that were not cleared would be noticed.
  for (const NodePtr& target : {Int(99), Str("stale", 10), BcdV("1.25"), Bool(true)}) {
    // Taken before the assignment, so all the old bytes are checked even if the call changes Size.
    const Integer size = target->Size;
    AssignConvertedValue(*target, *AsNull(Int(5)));
    EXPECT_TRUE(target->IsNull);
    for (Integer i = 0; i < size; ++i) EXPECT_EQ(target->GetValue()[i], 0) << Describe(*target);
  }
  // A BLOB has no fixed width: on NULL its size drops from 40 to 1 instead of being kept.
  auto blob = Typed(FIELD_TYPE_BLOB, 40);
  AssignConvertedValue(*blob, *Null());
  EXPECT_TRUE(blob->IsNull);
  EXPECT_EQ(blob->Size, 1);
}

TEST(AssignConvertedValue, BlobsMoveTheirBytes) {
  auto memo = Typed(FIELD_TYPE_BLOB, 7, 0);
  memo->SetValueText("abcdef");
  // Six letters and the closing zero; the size tells the assignment how many bytes the memo holds.
  memo->Size = 7;
  auto text = Str("", 4);
  AssignConvertedValue(*text, *memo);
  EXPECT_EQ(Describe(*text), "S:abc");

  auto blob = Typed(FIELD_TYPE_BLOB, 1);
  // The BLOB grows from 1 byte to the 4 bytes of the integer and takes them in their own order, so
  // reading it back as an integer gives the same number.
  AssignConvertedValue(*blob, *Int(0x01020304));
  EXPECT_EQ(blob->Size, 4);
  EXPECT_EQ(blob->GetValueInteger(), 0x01020304);
}

TEST(AssignConvertedValue, LongTextIsNotCutByTheWorkBuffer) {
  // 600 characters exceed the 513-byte work buffer but fit the 701-byte target, so a result that
  // went through that buffer would come back short.
  const String text(600, 'x');
  auto target = Str("", 701);
  AssignConvertedValue(*target, *Str(text));
  EXPECT_FALSE(target->IsNull);
  EXPECT_EQ(target->GetValueText(), text);
}

}  // namespace

/*
 * Pins down the exact text produced and accepted by the number, currency and Format routines,
 * mostly through tables of input and expected output. Calls that pass '.' are independent of the
 * process-wide FormatSettings(); the tests that change or rely on those settings hold a
 * SettingsGuard, so the next test finds them as they were. Expected values cover rounding of ties,
 * the limits of 64-bit currency and the errors for bad input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Restores the process-wide settings a test changes.
class SettingsGuard {
 public:
  // Takes a copy of the whole shared object, and the destructor assigns it back, which also
  // happens when a failed assertion leaves the test early.
  SettingsGuard() : saved_(FormatSettings()) {}
  ~SettingsGuard() { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

}  // namespace

TEST(FloatToStr, GeneralText) {
  const double inf = std::numeric_limits<double>::infinity();
  // The text has at most 15 significant digits and no trailing zeros, so 0.1 + 0.2 gives 0.3.
  // Plain notation runs from 0.0001 up to 15 integer digits: 999999999999999 is written out, while
  // 1e15 and 1e-5 take an exponent.
  const struct { double v; const char* text; } cases[] = {
      {0, "0"},
      {1, "1"},
      {-1, "-1"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {1e15, "1E15"},
      {9.99999999999999e14, "999999999999999"},
      {1e20, "1E20"},
      {1.5e-5, "1.5E-5"},
      {1e-5, "1E-5"},
      {0.0001, "0.0001"},
      {-2.25e17, "-2.25E17"},
      {123456789012345678.0, "1.23456789012346E17"},
      {123.456, "123.456"},
      {-0.5, "-0.5"},
      {1e-300, "1E-300"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {inf, "INF"},
      {-inf, "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v, '.'), c.text) << c.v;
}

TEST(FloatToStr, SeparatorFromSettings) {
  SettingsGuard guard;
  FormatSettings().DecimalSeparator = ',';
  // Without a separator argument the setting applies, and an explicit one overrides it. Scaled
  // 15000 is 1.5, as a currency counts in units of 1/10000.
  EXPECT_EQ(FloatToStr(1.5), "1,5");
  EXPECT_EQ(FloatToStr(1.5, '.'), "1.5");
  EXPECT_EQ(StrToFloat("2,25"), 2.25);
  EXPECT_EQ(StrToFloat("2.25", '.'), 2.25);
  EXPECT_EQ(CurrToStr(Currency::FromScaled(15000)), "1,5");
}

TEST(FloatToStrF, Formats) {
  // prec counts significant digits; digits means decimals, or the least number of exponent digits
  // for ffExponent. Ties that are exact in binary go away from zero (2.5 to 3, 0.125 to 0.13), and
  // a value that rounds to zero loses its sign. Under ffGeneral, 123456 has more integer digits
  // than the precision of 4, hence 1.235E05.
  const struct { double v; TFloatFormat f; int prec, digits; const char* text; } cases[] = {
      {1000, ffExponent, 15, 3, "1.00000000000000E+003"},
      {-0.00123, ffExponent, 4, 2, "-1.230E-03"},
      {0, ffExponent, 3, 2, "0.00E+00"},
      {3.14159, ffFixed, 15, 2, "3.14"},
      {-3.145, ffFixed, 15, 1, "-3.1"},
      {2.5, ffFixed, 15, 0, "3"},
      {0.125, ffFixed, 15, 2, "0.13"},
      {1.005, ffFixed, 15, 2, "1.00"},  // the binary value is just below 1.005
      {-0.001, ffFixed, 15, 2, "0.00"},
      {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
      {-999.5, ffNumber, 15, 0, "-1,000"},
      {1234.5, ffCurrency, 15, 2, "$1,234.50"},
      {-1234.5, ffCurrency, 15, 2, "($1,234.50)"},
      {1e20, ffGeneral, 15, 0, "1E20"},
      {123.456, ffGeneral, 4, 0, "123.5"},
      {123456, ffGeneral, 4, 2, "1.235E05"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStrF(c.v, c.f, c.prec, c.digits, '.'), c.text) << c.v;
}

TEST(FloatToStrF, CurrencyLayouts) {
  SettingsGuard guard;
  TFormatSettings fs;
  fs.CurrencyString = "EUR";
  // The negative layout places the symbol by itself and does not build on the positive one: pos 0
  // puts EUR in front, while neg 12 also adds a space and the sign after it.
  const struct { Byte pos, neg; const char* positive; const char* negative; } cases[] = {
      {0, 1, "EUR1.00", "-EUR1.00"}, {1, 5, "1.00EUR", "-1.00EUR"}, {2, 8, "EUR 1.00", "-1.00 EUR"},
      {3, 15, "1.00 EUR", "(1.00 EUR)"}, {0, 12, "EUR1.00", "EUR -1.00"}};
  for (const auto& c : cases) {
    fs.CurrencyFormat = c.pos;
    fs.NegCurrFormat = c.neg;
    EXPECT_EQ(FloatToStrF(1, ffCurrency, 15, 2, fs), c.positive);
    EXPECT_EQ(FloatToStrF(-1, ffCurrency, 15, 2, fs), c.negative);
  }
}

TEST(FormatFloat, Sections) {
  // A 0 forces a digit and a # shows one only where needed: 7 under 000 is 007, 0.5 under #.## is
  // .5. Sections split by semicolons serve positive, negative and zero values, and a negative
  // section brings its own sign, so -1.5 becomes (1.50). E- writes the exponent's sign only when
  // it is negative: 12300 gives 1.23E04.
  const struct { const char* fmt; double v; const char* text; } cases[] = {
      {"0.00", 3.14159, "3.14"},
      {"0.00", -3.14159, "-3.14"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", 0.5, "0.50"},
      {"#.##", 0.5, ".5"},
      {"0.##", 1, "1"},
      {"0.0#", 1.25, "1.25"},
      {"0.0#", 1.2, "1.2"},
      {"000", 7, "007"},
      {"#", 0, ""},
      {"0.###E+00", 12345, "1.235E+04"},
      {"0.00E-0", 0.000123, "1.23E-4"},
      {"0.00E-00", 12300, "1.23E04"},
      {"0.00;(0.00)", -1.5, "(1.50)"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"'Total: '0", 12, "Total: 12"},
      {"\"x\"0.0", 2, "x2.0"},
      {"", 1.5, "1.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.fmt, c.v, '.'), c.text) << c.fmt << " " << c.v;
}

TEST(CurrText, CurrToStrAndBack) {
  // INT64_MAX has 19 digits, more than a double can hold, so both directions have to work without
  // passing through one.
  const struct { int64_t scaled; const char* text; } cases[] = {
      {0, "0"}, {10000, "1"}, {-15000, "-1.5"}, {12345678, "1234.5678"}, {1, "0.0001"},
      {INT64_MAX, "922337203685477.5807"}, {INT64_MIN, "-922337203685477.5808"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CurrToStr(Currency::FromScaled(c.scaled), '.'), c.text);
    Currency back;
    ASSERT_TRUE(TryStrToCurr(c.text, back, '.')) << c.text;
    EXPECT_EQ(back.Scaled, c.scaled) << c.text;
  }
  Currency c;
  // 1.00005 is 10000.5 units; the tie goes away from zero, to 10001 or -10001.
  EXPECT_TRUE(TryStrToCurr("1.00005", c, '.'));
  EXPECT_EQ(c.Scaled, 10001);
  EXPECT_TRUE(TryStrToCurr("-1.00005", c, '.'));
  EXPECT_EQ(c.Scaled, -10001);
  EXPECT_TRUE(TryStrToCurr("1.5E2", c, '.'));
  EXPECT_EQ(c.Scaled, 1500000);
  // One unit above INT64_MAX is refused, not clamped or wrapped. The next case fails because a
  // comma is not the separator passed in.
  EXPECT_FALSE(TryStrToCurr("922337203685477.5808", c, '.'));
  EXPECT_FALSE(TryStrToCurr("1,5", c, '.'));
  EXPECT_THROW(StrToCurr("x", '.'), EConvertError);
}

TEST(CurrText, DoubleConversions) {
  // 0.03125 is exact in binary and makes 312.5 units, a true tie that goes to 313. 1e-5 is a tenth
  // of a unit and vanishes.
  const struct { double v; int64_t scaled; } cases[] = {
      {1.00005, 10001}, {-1.00005, -10001}, {0.03125, 313}, {-0.03125, -313}, {2.5, 25000}, {1e-5, 0}, {1234.56789, 12345679}};
  for (const auto& c : cases) EXPECT_EQ(DoubleToCurr(c.v).Scaled, c.scaled) << c.v;
  EXPECT_EQ(CurrToDouble(Currency::FromScaled(12345)), 1.2345);
  // 1e16 would need 1e20 units, beyond the 64-bit limit of about 9.22e18.
  EXPECT_THROW(DoubleToCurr(1e16), EConvertError);
  EXPECT_THROW(DoubleToCurr(std::nan("")), EConvertError);
}

TEST(StrToFloat, Parsing) {
  // Results are compared exactly, so the parser must return the same double the compiler makes
  // from the literal. Outer blanks and a missing digit group on one side of the point are fine;
  // 1e999 fails as it exceeds the range of a double.
  const struct { const char* text; bool ok; double v; } cases[] = {
      {"1.5", true, 1.5},   {"  -2.5E3 ", true, -2500}, {".5", true, 0.5},   {"5.", true, 5},
      {"1e-2", true, 0.01}, {"+7", true, 7},            {"", false, 0},      {"1.2.3", false, 0},
      {"1,5", false, 0},    {"e5", false, 0},           {"1e", false, 0},    {"1e999", false, 0},
      {"0.1", true, 0.1},   {"123456789012345678", true, 123456789012345678.0}};
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v, '.'), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.v) << c.text;
    }
  }
  // NaN equals nothing, not even itself, so these two texts cannot go through the table above.
  double v;
  EXPECT_TRUE(TryStrToFloat("INF", v, '.'));
  EXPECT_TRUE(std::isinf(v));
  EXPECT_TRUE(TryStrToFloat("NAN", v, '.'));
  EXPECT_TRUE(std::isnan(v));
  try {
    StrToFloat("abc", '.');
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
  }
}

TEST(Format, Directives) {
  // Needed because the end of this test swaps both separators.
  SettingsGuard guard;
  const String name = "table";
  EXPECT_EQ(Format("%d", 42), "42");
  EXPECT_EQ(Format("%5d|%-5d|", 42, 42), "   42|42   |");
  // On integers the precision is a least number of digits, filled with zeros and not counting the
  // sign.
  EXPECT_EQ(Format("%.4d", -42), "-0042");
  EXPECT_EQ(Format("%d", int64_t{-9000000000}), "-9000000000");
  // %u and %x keep the width of the argument: a 32-bit -1 gives 4294967295 and FFFFFFFF, while
  // int64_t -1 gives sixteen F digits.
  EXPECT_EQ(Format("%u", -1), "4294967295");
  EXPECT_EQ(Format("%u", uint64_t{18446744073709551615ull}), "18446744073709551615");
  EXPECT_EQ(Format("%x", 255), "FF");
  EXPECT_EQ(Format("%.4X", 255), "00FF");
  EXPECT_EQ(Format("%x", -1), "FFFFFFFF");
  EXPECT_EQ(Format("%x", int64_t{-1}), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Format("%s and %s", "a", name), "a and table");
  EXPECT_EQ(Format("%.3s", name), "tab");
  EXPECT_EQ(Format("%-8s|", name), "table   |");
  EXPECT_EQ(Format("%s", 'c'), "c");
  EXPECT_EQ(Format("%s", std::string_view("sv")), "sv");
  EXPECT_EQ(Format("100%%"), "100%");
  // Two decimals are the default for %f, and ties go away from zero, so 2.5 becomes 3 under %.0f.
  EXPECT_EQ(Format("%f", 3.14159), "3.14");
  EXPECT_EQ(Format("%.3f", 2.0), "2.000");
  EXPECT_EQ(Format("%.0f", 2.5), "3");
  EXPECT_EQ(Format("%e", 1000.0), "1.00000000000000E+003");
  // For %e the precision counts every mantissa digit, so 3 leaves two decimals.
  EXPECT_EQ(Format("%.3e", 1234.5), "1.23E+003");
  EXPECT_EQ(Format("%g", 0.5), "0.5");
  EXPECT_EQ(Format("%n", 1234567.891), "1,234,567.89");
  EXPECT_EQ(Format("%m", -5.0), "($5.00)");
  EXPECT_EQ(Format("%m", Currency::FromScaled(12345678)), "$1,234.57");
  // The amount has 19 digits, which a detour through double would not keep.
  EXPECT_EQ(Format("%f", Currency::FromScaled(922337203685477LL * 10000 + 5807)), "922337203685477.58");
  // Argument indexes start at 0, and a directive without one takes the argument after the last
  // used: after %0:s that is argument 1, "b".
  EXPECT_EQ(Format("%1:s %0:s %s", "a", "b"), "b a b");
  // A star takes the width or precision from the argument list, just ahead of the value: 4 then 7,
  // 3 then 8.
  EXPECT_EQ(Format("%*d|%-*d|", 4, 7, 3, 8), "   7|8  |");
  EXPECT_EQ(Format("%.*f", 1, 2.25), "2.3");
  EXPECT_EQ(Format("%p", static_cast<const void*>(nullptr)), String(sizeof(void*) * 2, '0'));
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  EXPECT_EQ(Format("%n", 1234.5), "1.234,50");
  EXPECT_EQ(Format("%f", 1.5), "1,50");
}

TEST(Format, Errors) {
  const String arg = "x";
  // With a single string argument these fail in turn for a wrong type, a missing second argument,
  // a lone percent sign, an unknown letter and two directives that end before their letter.
  const char* bad[] = {"%d", "%s %s", "%", "%q", "%5", "%-"};
  for (const char* f : bad) EXPECT_THROW(Format(f, arg), EConvertError) << f;
  EXPECT_THROW(Format("%d", "text"), EConvertError);
  // Nothing is converted between kinds: an integer suits neither %s nor %f, and a double does not
  // suit %d.
  EXPECT_THROW(Format("%s", 5), EConvertError);
  EXPECT_THROW(Format("%f", 5), EConvertError);
  EXPECT_THROW(Format("%d", 1.5), EConvertError);
  // Two arguments have the indexes 0 and 1, so 2 is out of range.
  EXPECT_THROW(Format("%2:d", 1, 2), EConvertError);
  EXPECT_THROW(Format("%*d", "x", 1), EConvertError);
  try {
    Format("%d %d", 1);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format '%d %d' invalid or incompatible with argument");
  }
}

// Float and currency text: FloatToStr and friends, FormatFloat, parsing.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/rtl/Compiler.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// A decimal value 0.d1d2d3... x 10^exp; no trailing zeros, no digits for zero.
struct Decimal {
  bool neg = false;
  bool nan = false;
  bool inf = false;
  String digits;
  // Counts the digits before the decimal point: 123.45 is "12345" with exp 3, and 0.001 is "1"
  // with exp -2.
  int exp = 0;
  // Also true for NaN and the infinities, which carry no digits, so those flags have to be tested
  // first.
  bool IsZero() const { return digits.empty(); }
};

// Dropping digits from the right leaves exp as it is, because the point is counted from the left:
// "1200" with exp 4 becomes "12" with exp 4. When no digit remains, the sign is cleared too, so a
// value that rounds to zero never prints as "-0".
void StripZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) {
    d.exp = 0;
    d.neg = false;
  }
}

// Rounds half up to `keep` significant digits.
void RoundTo(Decimal& d, int keep) {
  if (d.IsZero() || keep >= static_cast<int>(d.digits.size())) return;
  // The first digit lies at least one place below the last kept one, so the value is less than
  // half a unit and becomes zero.
  if (keep < 0) {
    d.digits.clear();
    StripZeros(d);
    return;
  }
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    // The carry runs left through the nines. 999.6 kept to 3 digits turns "999" into "000", then
    // gets a leading 1 and a higher exp, which makes it 1000.
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exp;
    }
  }
  StripZeros(d);
}

// 18 significant digits of the exact binary value, then rounded as asked
// (`maxDecimals` < 0: no limit on decimals).
Decimal ToDecimal(double v, int precision, int maxDecimals) {
  Decimal d;
  if (std::isnan(v)) {
    d.nan = true;
    return d;
  }
  if (std::isinf(v)) {
    d.inf = true;
    d.neg = v < 0;
    return d;
  }
  // Negative zero ends here as well and comes out without a sign.
  if (v == 0) return d;
  d.neg = v < 0;
  char buf[64];
  // One digit before the point and 17 after it make the 18 significant digits. The sign is already
  // in neg, so only the magnitude is printed.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
  *res.ptr = 0;
  d.digits += buf[0];
  const char* p = buf + 1;
  if (*p == '.') ++p;
  while (*p >= '0' && *p <= '9') d.digits += *p++;
  // The printed form has one digit before the point and Decimal has none, hence the 1 added:
  // 123.45 prints with e+02 and gets exp 3.
  d.exp = std::atoi(p + 1) + 1;  // p points at 'e'
  if (precision > 18) precision = 18;
  if (precision < 1) precision = 1;
  int keep = precision;
  // exp digits stand before the point, so exp + maxDecimals digits survive a limit on decimals.
  // 123.456 at 2 decimals keeps 5 digits, while 0.006 (exp -2) keeps 0 and 0.0006 keeps -1.
  if (maxDecimals >= 0 && d.exp + maxDecimals < keep) keep = d.exp + maxDecimals;
  if (keep == 0 && !d.digits.empty()) {
    // Rounds to zero or up to one unit of the last kept place.
    const bool up = d.digits[0] >= '5';
    // With no digit kept, the first digit alone decides. At 2 decimals 0.006 becomes "1" with exp
    // -1, which is 0.01, and 0.004 becomes zero.
    d.digits = up ? "1" : "";
    if (up) ++d.exp;
    StripZeros(d);
    return d;
  }
  RoundTo(d, keep);
  StripZeros(d);
  return d;
}

// Works on the scaled integer and never goes through a double, so all four decimals are exact.
Decimal CurrDecimal(Currency c, int maxDecimals) {
  Decimal d;
  if (c.Scaled == 0) return d;
  d.neg = c.Scaled < 0;
  // The negation is done unsigned because the magnitude of the lowest 64-bit value does not fit a
  // signed one.
  const uint64_t mag = d.neg ? 0ull - static_cast<uint64_t>(c.Scaled) : static_cast<uint64_t>(c.Scaled);
  d.digits = std::to_string(mag);
  // The last four digits are decimals: 1.5 is stored as 15000, five digits, so exp is 1; 0.0025 is
  // stored as 25 and gets exp -2.
  d.exp = static_cast<int>(d.digits.size()) - 4;
  if (maxDecimals >= 0 && maxDecimals < 4) {
    const int keep = d.exp + maxDecimals;
    if (keep <= 0) {
      const bool up = keep == 0 && d.digits[0] >= '5';
      d.digits = up ? "1" : "";
      if (up) ++d.exp;
    } else {
      RoundTo(d, keep);
    }
  }
  StripZeros(d);
  return d;
}

// Pads the exponent with zeros to minDigits, which is capped at 4; a longer exponent is written in
// full. For example, 5 with two digits and a plus sign gives "E+05".
String Exponent(int e, int minDigits, bool plusSign) {
  String r = "E";
  if (e < 0) r += '-';
  else if (plusSign) r += '+';
  String n = std::to_string(e < 0 ? -e : e);
  if (minDigits > 4) minDigits = 4;
  if (static_cast<int>(n.size()) < minDigits) n.insert(0, static_cast<size_t>(minDigits) - n.size(), '0');
  return r + n;
}

String GroupThousands(const String& intPart, char sep) {
  if (sep == 0) return intPart;
  String r;
  const size_t n = intPart.size();
  for (size_t i = 0; i < n; ++i) {
    // A separator goes in wherever the number of digits still to come is a multiple of three, so
    // "1234567" splits as 1, 234 and 567.
    if (i > 0 && (n - i) % 3 == 0) r += sep;
    r += intPart[i];
  }
  return r;
}

// Digits of a non-negative decimal as an integer part and `decimals` places.
void SplitFixed(const Decimal& d, int decimals, String& intPart, String& fracPart) {
  intPart.clear();
  fracPart.clear();
  // Places beyond the stored digits are zeros, so "12" with exp 4 gives "1200". Digits past the
  // requested decimals are cut, not rounded, so the caller must have rounded already.
  for (int i = 0; i < d.exp; ++i)
    intPart += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
  if (intPart.empty()) intPart = "0";
  for (int i = 0; i < decimals; ++i) {
    // The index is negative for zeros between the point and the first digit: 0.05 is "5" with exp
    // -1, so the first decimal reads index -1 and gives '0', the second reads index 0 and gives
    // '5'.
    const int at = d.exp + i;
    fracPart += (at >= 0 && at < static_cast<int>(d.digits.size())) ? d.digits[static_cast<size_t>(at)] : '0';
  }
}

String ExponentText(const Decimal& d, int precision, int minDigits, char dec) {
  String r = d.neg ? "-" : "";
  String digs = d.digits;
  if (digs.empty()) digs = "0";
  if (precision < 1) precision = 1;
  // The mantissa is filled up to precision but never shortened; 1500 with precision 4 and two
  // exponent digits reads "1.500E+03".
  if (static_cast<int>(digs.size()) < precision) digs.append(static_cast<size_t>(precision) - digs.size(), '0');
  r += digs[0];
  if (digs.size() > 1) {
    r += dec;
    r.append(digs, 1, String::npos);
  }
  return r + Exponent(d.IsZero() ? 0 : d.exp - 1, minDigits, true);
}

String NonFiniteText(const Decimal& d) {
  if (d.nan) return "NAN";
  return d.neg ? "-INF" : "INF";
}

// The amount comes in without a sign. The two format numbers only place the sign or parentheses,
// the symbol and the blanks around it; numbers not listed use the default layout.
String CurrencyText(const String& amount, bool neg, const TFormatSettings& fs) {
  const String& c = fs.CurrencyString;
  if (!neg) {
    switch (fs.CurrencyFormat) {
      case 1: return amount + c;
      case 2: return c + " " + amount;
      case 3: return amount + " " + c;
      default: return c + amount;
    }
  }
  switch (fs.NegCurrFormat) {
    case 1: return "-" + c + amount;
    case 2: return c + "-" + amount;
    case 3: return c + amount + "-";
    case 4: return "(" + amount + c + ")";
    case 5: return "-" + amount + c;
    case 6: return amount + "-" + c;
    case 7: return amount + c + "-";
    case 8: return "-" + amount + " " + c;
    case 9: return "-" + c + " " + amount;
    case 10: return amount + " " + c + "-";
    case 11: return c + " " + amount + "-";
    case 12: return c + " -" + amount;
    case 13: return amount + "- " + c;
    case 14: return "(" + c + " " + amount + ")";
    case 15: return "(" + amount + " " + c + ")";
    default: return "(" + c + amount + ")";
  }
}

// Text of an already-rounded decimal in one of the formats.
String DecimalToText(Decimal d, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  const char dec = fs.DecimalSeparator;
  if (d.nan || d.inf) return NonFiniteText(d);
  switch (format) {
    case ffExponent:
      return ExponentText(d, precision, digits, dec);
    case ffGeneral: {
      if (d.IsZero()) return "0";
      String r = d.neg ? "-" : "";
      // General format turns to an exponent when the integer part has more digits than precision,
      // or when more than three zeros follow the point: 0.0001 has exp -3 and stays as it is,
      // 0.00001 has exp -4 and becomes "1E-5".
      if (d.exp > precision || d.exp < -3) {
        r += d.digits[0];
        if (d.digits.size() > 1) {
          r += dec;
          r.append(d.digits, 1, String::npos);
        }
        return r + Exponent(d.exp - 1, digits, false);
      }
      String intPart, fracPart;
      // Just enough decimals to show every stored digit: "12345" with exp 3 needs 2. The result is
      // negative for whole numbers with trailing zeros, hence the clamp in the next call.
      const int decimals = static_cast<int>(d.digits.size()) - d.exp;
      SplitFixed(d, decimals > 0 ? decimals : 0, intPart, fracPart);
      r += intPart;
      if (!fracPart.empty()) r += dec + fracPart;
      return r;
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      if (digits < 0) digits = 0;
      if (digits > 18) digits = 18;
      // Too many integer digits for the precision would print made-up zeros, so the text switches
      // to an exponent: 1234567 with precision 5 gives "1.2346E+006".
      if (format != ffCurrency && d.exp > precision) return ExponentText(d, precision, 3, dec);
      String intPart, fracPart;
      SplitFixed(d, digits, intPart, fracPart);
      if (format != ffFixed) intPart = GroupThousands(intPart, fs.ThousandSeparator);
      String amount = intPart;
      if (digits > 0) amount += dec + fracPart;
      if (format == ffCurrency) return CurrencyText(amount, d.neg, fs);
      return d.neg ? "-" + amount : amount;
    }
  }
  return String();
}

String FloatText(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  if (precision > 18) precision = 18;
  if (precision < 1) precision = 1;
  int maxDec = -1;
  // Only these three formats limit decimals; for the others -1 leaves rounding to the significant
  // digits alone.
  if (format == ffFixed || format == ffNumber || format == ffCurrency) maxDec = digits < 0 ? 0 : (digits > 18 ? 18 : digits);
  // The precision passed in has no effect on currency text, which is rounded by its decimals up to
  // the full 18 digits.
  if (format == ffCurrency) precision = 18;
  return DecimalToText(ToDecimal(value, precision, maxDec), format, precision, digits, fs);
}

// ---- FormatFloat ----------------------------------------------------------

// Picks the section for the value: positive;negative;zero.
String PickSection(const String& fmt, int which) {
  // Quoted semicolons do not split. The quotes stay in the section text because FormatSectionText
  // still needs them to tell literals from placeholders.
  std::vector<String> parts(1);
  char quote = 0;
  for (char c : fmt) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  // A section that is absent or empty falls back on the first one.
  if (which < static_cast<int>(parts.size()) && !parts[static_cast<size_t>(which)].empty())
    return parts[static_cast<size_t>(which)];
  return parts[0];
}

// Has to treat quotes and semicolons just as PickSection does. Empty sections count as well, so
// "0;;" has three.
int SectionCount(const String& fmt) {
  int n = 1;
  char quote = 0;
  for (char c : fmt) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      ++n;
    }
  }
  return n;
}

struct Layout {
  int intPlaces = 0;      // '0' and '#' before the point
  int intZeros = 0;       // placeholders from the first '0' before the point
  int fracPlaces = 0;     // placeholders after the point
  int fracZeros = 0;      // places up to the last '0' after the point
  bool thousands = false;
  bool hasPoint = false;
  bool scientific = false;
  int expDigits = 0;
};

// Measures a section before any text is made. "#,##0.0#" gives intPlaces 4, intZeros 1, fracPlaces
// 2, fracZeros 1 and thousands set.
Layout Scan(const String& s) {
  Layout l;
  char quote = 0;
  bool afterPoint = false;
  bool seenIntZero = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    // The exponent's zeros were counted by the look-ahead below without moving i; without this
    // skip they would count again as digit places.
    if (l.scientific) continue;
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        break;
      case '0':
      case '#':
        if (afterPoint) {
          ++l.fracPlaces;
          if (c == '0') l.fracZeros = l.fracPlaces;
        } else {
          ++l.intPlaces;
          if (c == '0') seenIntZero = true;
          // Once a '0' has been seen, a following '#' demands a digit too, so "0##" prints 5 as
          // "005".
          if (seenIntZero) ++l.intZeros;
        }
        break;
      case '.':
        if (!afterPoint) {
          afterPoint = true;
          l.hasPoint = true;
        }
        break;
      case ',':
        if (!afterPoint) l.thousands = true;
        break;
      case 'E':
      case 'e':
        // An E without a sign after it is plain text.
        if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
          l.scientific = true;
          size_t j = i + 2;
          while (j < s.size() && s[j] == '0') {
            ++l.expDigits;
            ++j;
          }
        }
        break;
      default:
        break;
    }
  }
  return l;
}

// Works in two passes: the number is first rounded and split into integer, fraction and exponent
// text according to Scan, then the section is walked again and those pieces replace its
// placeholders.
String FormatSectionText(const String& sec, double value, bool showMinus, const TFormatSettings& fs) {
  const Layout l = Scan(sec);
  String intDigits, fracDigits, expText;
  bool neg = false;
  if (l.scientific) {
    const int intPlaces = l.intPlaces > 0 ? l.intPlaces : 1;
    Decimal d = ToDecimal(value, intPlaces + l.fracPlaces > 18 ? 18 : intPlaces + l.fracPlaces, -1);
    neg = d.neg;
    // The exponent makes up for the integer places shown. 12345 in "00.0E+0" rounds to "123" with
    // exp 5, so two integer digits leave an exponent of 3 and the text is "12.3E+3".
    const int e = d.IsZero() ? 0 : d.exp - intPlaces;
    for (int i = 0; i < intPlaces; ++i)
      intDigits += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
    for (int i = intPlaces; i < static_cast<int>(d.digits.size()); ++i) fracDigits += d.digits[static_cast<size_t>(i)];
    // Leading zeros of the integer places beyond the required ones go.
    while (intDigits.size() > 1 && intDigits[0] == '0' && static_cast<int>(intDigits.size()) > l.intZeros)
      intDigits.erase(0, 1);
    expText = std::to_string(e < 0 ? -e : e);
    if (static_cast<int>(expText.size()) < l.expDigits)
      expText.insert(0, static_cast<size_t>(l.expDigits) - expText.size(), '0');
    if (e < 0) expText.insert(0, "-");
    else expText.insert(0, "+");
  } else {
    Decimal d = ToDecimal(value, 18, l.fracPlaces);
    neg = d.neg;
    String ip, fp;
    SplitFixed(d, l.fracPlaces, ip, fp);
    // A lone zero is dropped so that the placeholders decide whether it shows: 0.5 gives ".50" in
    // "#.00" and "0.50" in "0.00".
    if (ip == "0") ip.clear();
    if (static_cast<int>(ip.size()) < l.intZeros) ip.insert(0, static_cast<size_t>(l.intZeros) - ip.size(), '0');
    intDigits = ip;
    fracDigits = fp;
  }
  // Trailing zeros beyond the last '0' placeholder are dropped.
  while (static_cast<int>(fracDigits.size()) > l.fracZeros && !fracDigits.empty() && fracDigits.back() == '0')
    fracDigits.pop_back();
  // Grouping follows the zero padding, so padded zeros are grouped too: 5 in "0,000" becomes 0005
  // and then 0,005 when the separator is a comma.
  if (l.thousands && !l.scientific) intDigits = GroupThousands(intDigits, fs.ThousandSeparator);

  String out;
  // The sign goes before any literal text, so -5 in "$0" gives "-$5". It comes from the rounded
  // value, so -0.001 in "0.00" has none.
  if (neg && showMinus) out += '-';
  char quote = 0;
  bool afterPoint = false;
  bool intDone = false;
  size_t fracAt = 0;
  for (size_t i = 0; i < sec.size(); ++i) {
    const char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out += c;
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        break;
      case '0':
      case '#':
        if (!afterPoint) {
          // The first integer placeholder writes all integer digits and later ones write nothing,
          // so no digit is lost when the number is longer than the format. Literals between
          // placeholders end up after the whole integer part.
          if (!intDone) {
            out += intDigits;
            intDone = true;
          }
        } else if (fracAt < fracDigits.size()) {
          out += fracDigits[fracAt++];
        }
        break;
      case '.':
        if (!afterPoint) {
          // A section such as ".00" has no integer placeholder, so the integer part is written
          // here: 12.5 gives "12.50".
          if (!intDone) {
            out += intDigits;
            intDone = true;
          }
          afterPoint = true;
          // Without remaining decimals the point is left out too, so 5 in "0.##" reads "5".
          if (!fracDigits.empty()) out += fs.DecimalSeparator;
        }
        break;
      case ',':
        break;
      case 'E':
      case 'e':
        if (l.scientific && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
          if (!intDone) {
            out += intDigits;
            intDone = true;
          }
          const bool always = sec[i + 1] == '+';
          String e = expText;
          // "E-" shows a sign for negative exponents only, "E+" shows one in both cases.
          if (!always && e[0] == '+') e.erase(0, 1);
          out += c;
          out += e;
          i += 2;
          while (i < sec.size() && sec[i] == '0') ++i;
          // Steps back by one because the loop's own increment follows.
          --i;
          afterPoint = true;
          // Marks the fraction as used up, so placeholders after the exponent write nothing.
          fracAt = fracDigits.size();
          break;
        }
        out += c;
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

// Parses sign, digits, separator and exponent into a decimal; false when the
// text (after trimming blanks) is not exactly a number.
bool ParseDecimal(const String& text, char dec, Decimal& d, bool allowNonFinite) {
  const String s = Trim(text);
  d = Decimal();
  size_t i = 0;
  const size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) d.neg = s[i++] == '-';
  if (allowNonFinite) {
    const String rest = AnsiUpperCase(s.substr(i));
    // NAN is accepted only without a sign, whereas the infinities keep theirs.
    if (rest == "NAN" && i == 0) {
      d.nan = true;
      return true;
    }
    if (rest == "INF" || rest == "INFINITY") {
      d.inf = true;
      return true;
    }
  }
  bool any = false;
  int intCount = 0;
  String digits;
  while (i < n && s[i] >= '0' && s[i] <= '9') {
    digits += s[i++];
    ++intCount;
    any = true;
  }
  if (i < n && s[i] == dec) {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      digits += s[i++];
      any = true;
    }
  }
  // At least one digit is needed on either side of the separator: "5." and ".5" pass, "." and "-"
  // do not.
  if (!any) return false;
  int e = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i >= n || s[i] < '0' || s[i] > '9') return false;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      // Stops growing far beyond the range of a double, which keeps a long exponent from
      // overflowing the int while its digits are still consumed.
      if (e < 100000) e = e * 10 + (s[i] - '0');
      ++i;
    }
    if (eneg) e = -e;
  }
  if (i != n) return false;
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  d.digits = digits.substr(lead);
  // Each leading zero removed moves the first digit one place to the right. "0.05" has one integer
  // digit and loses two zeros, so "5" gets exp -1.
  d.exp = intCount - static_cast<int>(lead) + e;
  const bool neg = d.neg;
  StripZeros(d);
  if (!d.IsZero()) d.neg = neg;
  return true;
}

bool DecimalToDouble(const Decimal& d, double& value) {
  if (d.nan) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (d.inf) {
    value = d.neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (d.IsZero()) {
    value = 0;
    return true;
  }
  // from_chars expects a '.' whatever the locale, so the text is rebuilt in that form instead of
  // reusing the caller's separator.
  const String text = "0." + d.digits + "e" + std::to_string(d.exp);
  double v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || std::isinf(v)) return false;  // out of range
  value = d.neg ? -v : v;
  return true;
}

// Half away from zero at 4 decimals; false when out of the currency range.
bool DecimalToCurr(Decimal d, Currency& value) {
  if (d.nan || d.inf) return false;
  const bool neg = d.neg;
  if (!d.IsZero()) {
    // Digits that remain at four decimals. 0.00005 (exp -4) keeps 0 and its 5 rounds up to 0.0001;
    // anything with exp below -4 becomes zero.
    const int keep = d.exp + 4;
    if (keep < 0) {
      d = Decimal();
    } else if (keep == 0) {
      const bool up = d.digits[0] >= '5';
      d.digits = up ? "1" : "";
      if (up) ++d.exp;
      StripZeros(d);
    } else {
      RoundTo(d, keep);
    }
  }
  if (d.IsZero()) {
    value = Currency();
    return true;
  }
  const int places = d.exp + 4;  // digits of the scaled integer
  // The largest signed 64-bit number has 19 digits. Longer values are refused here, which also
  // bounds the loop and keeps mag within 128 bits.
  if (places > 19) return false;
  UInt128 mag = 0;
  for (int i = 0; i < places; ++i) {
    // Missing places are filled with zeros: 12.5 is "125" with 6 places and becomes 125000.
    const int digit = i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] - '0' : 0;
    mag = mag * 10 + static_cast<unsigned>(digit);
  }
  // The negative side reaches one unit further than the positive one.
  const UInt128 limit = static_cast<UInt128>(std::numeric_limits<int64_t>::max()) + (neg ? 1 : 0);
  if (mag > limit) return false;
  // Negating as unsigned lets the lowest value through without signed overflow.
  value = Currency::FromScaled(neg ? static_cast<int64_t>(0ull - static_cast<uint64_t>(mag))
                                   : static_cast<int64_t>(static_cast<uint64_t>(mag)));
  return true;
}

[[noreturn]] void NotAFloat(const String& s) { throw EConvertError("'" + s + "' is not a valid floating point value"); }

TFormatSettings WithSeparator(char dec) {
  // Works on a copy, so the shared settings stay as they are; the thousand separator and the
  // currency layout still come from them.
  TFormatSettings fs = FormatSettings();
  fs.DecimalSeparator = dec;
  return fs;
}

}  // namespace

// Shared with Format.
String FloatArgText(long double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  // Digits beyond the precision of a double are dropped here.
  return FloatText(static_cast<double>(value), format, precision, digits, fs);
}

String CurrArgText(Currency value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  if (format == ffGeneral || format == ffExponent) {
    Decimal d = CurrDecimal(value, -1);
    // These two formats round by significant digits; the fixed ones below round by decimals
    // instead.
    RoundTo(d, precision);
    return DecimalToText(d, format, precision, digits, fs);
  }
  if (digits < 0) digits = 0;
  if (digits > 18) digits = 18;
  // A currency value has at most 15 integer digits, so a precision of 19 keeps fixed and number
  // text from turning to an exponent.
  return DecimalToText(CurrDecimal(value, digits), format, 19, digits, fs);
}

}  // namespace detail

String FloatToStr(double value) { return FloatToStr(value, FormatSettings().DecimalSeparator); }

String FloatToStr(double value, char decimalSeparator) {
  // Fifteen digits hide the tail of the binary value: 0.1 gives "0.1", although its first 18
  // digits read 0.100000000000000006.
  return detail::FloatText(value, ffGeneral, 15, 0, detail::WithSeparator(decimalSeparator));
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return detail::FloatText(value, format, precision, digits, FormatSettings());
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits, char decimalSeparator) {
  return detail::FloatText(value, format, precision, digits, detail::WithSeparator(decimalSeparator));
}

String FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings) {
  return detail::FloatText(value, format, precision, digits, settings);
}

String CurrToStrF(Currency value, TFloatFormat format, int digits) {
  return detail::CurrArgText(value, format, 19, digits, FormatSettings());
}

String CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings) {
  return detail::CurrArgText(value, format, 19, digits, settings);
}

String FormatFloat(const String& fmt, double value) { return FormatFloat(fmt, value, FormatSettings().DecimalSeparator); }

String FormatFloat(const String& fmt, double value, char decimalSeparator) {
  const TFormatSettings fs = detail::WithSeparator(decimalSeparator);
  // NaN and the infinities have no digits to lay out, so they skip the format and print as NAN,
  // INF or -INF.
  if (std::isnan(value) || std::isinf(value)) return detail::FloatText(value, ffGeneral, 15, 0, fs);
  if (fmt.empty()) return detail::FloatText(value, ffGeneral, 15, 0, fs);
  const int sections = detail::SectionCount(fmt);
  // Applies to an exact zero only. A small value that merely rounds to zero still uses the section
  // of its sign.
  if (value == 0 && sections >= 3) return detail::FormatSectionText(detail::PickSection(fmt, 2), 0, false, fs);
  if (value < 0 && sections >= 2) {
    const String sec = detail::PickSection(fmt, 1);
    return detail::FormatSectionText(sec, -value, sec == detail::PickSection(fmt, 0), fs);
  }
  return detail::FormatSectionText(detail::PickSection(fmt, 0), value, true, fs);
}

bool TryStrToFloat(const String& s, double& value) { return TryStrToFloat(s, value, FormatSettings().DecimalSeparator); }

bool TryStrToFloat(const String& s, double& value, char decimalSeparator) {
  detail::Decimal d;
  // On failure value keeps what it held before.
  return detail::ParseDecimal(s, decimalSeparator, d, true) && detail::DecimalToDouble(d, value);
}

double StrToFloat(const String& s) { return StrToFloat(s, FormatSettings().DecimalSeparator); }

double StrToFloat(const String& s, char decimalSeparator) {
  double v;
  if (!TryStrToFloat(s, v, decimalSeparator)) detail::NotAFloat(s);
  return v;
}

double StrToFloatDef(const String& s, double def) {
  double v;
  // The default also stands in for numbers too large for a double, but the texts for NaN and
  // infinity count as valid.
  return TryStrToFloat(s, v) ? v : def;
}

String CurrToStr(Currency value) { return CurrToStr(value, FormatSettings().DecimalSeparator); }

String CurrToStr(Currency value, char decimalSeparator) {
  const bool neg = value.Scaled < 0;
  const uint64_t mag = neg ? 0ull - static_cast<uint64_t>(value.Scaled) : static_cast<uint64_t>(value.Scaled);
  String r = (neg ? "-" : "") + std::to_string(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac != 0) {
    String f = std::to_string(frac);
    // Padding has to come before the zeros are stripped: 0.05 has the remainder 500, which becomes
    // "0500" and then "05". Without it the text would read 0.5.
    f.insert(0, 4 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    r += decimalSeparator + f;
  }
  return r;
}

bool TryStrToCurr(const String& s, Currency& value) { return TryStrToCurr(s, value, FormatSettings().DecimalSeparator); }

bool TryStrToCurr(const String& s, Currency& value, char decimalSeparator) {
  detail::Decimal d;
  // NaN and infinity texts are refused, since a currency has no value for them.
  return detail::ParseDecimal(s, decimalSeparator, d, false) && detail::DecimalToCurr(d, value);
}

Currency StrToCurr(const String& s) { return StrToCurr(s, FormatSettings().DecimalSeparator); }

Currency StrToCurr(const String& s, char decimalSeparator) {
  Currency c;
  if (!TryStrToCurr(s, c, decimalSeparator)) detail::NotAFloat(s);
  return c;
}

double CurrToDouble(Currency value) { return static_cast<double>(value.Scaled) / 10000.0; }

Currency DoubleToCurr(double value) {
  Currency c;
  // The limit on decimals is left off here because DecimalToCurr rounds to four decimals itself.
  // NaN, the infinities and values beyond the scaled 64-bit range raise the error.
  if (!detail::DecimalToCurr(detail::ToDecimal(value, 18, -1), c))
    throw EConvertError(FloatToStr(value, '.') + " is not a valid currency value");
  return c;
}

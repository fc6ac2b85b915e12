/*
 * Computes the value of one operator node from operands that are already evaluated. Each operand's
 * data type is reduced to a TOperandClass, and the pair of classes picks the rule that applies.
 * BCD values take part as 64-bit Currency units with 128-bit intermediates, so sums and products
 * cannot overflow before SetBcd checks their range. Results go through the small Set helpers,
 * which write the value and settle the NULL flag together. An arithmetic pair without a rule gives
 * NULL, while a comparison without one gives false. Nothing is kept between calls.
 */
#include "engine/expr/ExpOperators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/Compiler.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/text/LocaleCompare.h"
#include "engine/expr/ExpTree.h"

namespace {

// Turns a date, counted in days, into the milliseconds that timestamps are counted in.
constexpr double kMSecsPerDay = 86400000.0;
// 2 to the 63rd, which a double holds exactly. The largest Int64 has no exact double, so range
// tests use this as an exclusive upper bound.
constexpr double kTwo63 = 9223372036854775808.0;
// Currency units in one whole: 1.5 is held as 15000.
constexpr Int64 kUnit = Currency::Scale;
// A three-way result for values that have no order between them (a NaN).
constexpr int kUnordered = 2;

// How an operand takes part in arithmetic and comparisons.
enum TOperandClass { ocOther, ocNull, ocText, ocShort, ocLarge, ocFloat, ocBcd, ocDate, ocTime, ocStamp, ocBoolean, ocBytes };

// SMALLINT, INTEGER and WORD share a class because arithmetic among them stays in 32 bits; a
// single LARGEINT operand widens it to 64. Type 0 is an untyped NULL. A type that falls to ocOther
// has no rule in arithmetic or comparisons.
TOperandClass ClassOf(Byte type) {
  switch (type) {
    case 0:
      return ocNull;
    case FIELD_TYPE_STRING:
    case FIELD_TYPE_BLOB:
      return ocText;
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_WORD:
      return ocShort;
    case FIELD_TYPE_LARGEINT:
      return ocLarge;
    case FIELD_TYPE_FLOAT:
      return ocFloat;
    case FIELD_TYPE_BCD:
      return ocBcd;
    case FIELD_TYPE_DATE:
      return ocDate;
    case FIELD_TYPE_TIME:
      return ocTime;
    case FIELD_TYPE_TIMESTAMP:
      return ocStamp;
    case FIELD_TYPE_BOOLEAN:
      return ocBoolean;
    case FIELD_TYPE_BYTES:
    case FIELD_TYPE_VARBYTES:
      return ocBytes;
    default:
      return ocOther;
  }
}

// Booleans are left out on purpose of the rules: they compare with integers, but arithmetic on
// them gives NULL.
bool IsInteger(TOperandClass c) { return c == ocShort || c == ocLarge; }

// Widens to 64 bits through the accessor of the stored width, so a WORD of 65535 stays 65535. The
// default reads a full Int64, so callers test the operand's class first.
Int64 IntegerValue(const TExpToken& n) {
  switch (n.DataType) {
    case FIELD_TYPE_SMALLINT:
      return n.GetValueSmallInt();
    case FIELD_TYPE_WORD:
      return n.GetValueWord();
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_DATE:
    case FIELD_TYPE_TIME:
      return n.GetValueInteger();
    default:
      return n.GetValueInt64();
  }
}

// Currency units of a BCD operand; false for a malformed one.
bool BcdUnits(const TExpToken& n, Int64& units) {
  // A buffer shorter than a whole BCD is refused before BcdFromBytes reads from it.
  if (n.GetValueCapacity() < BcdSize) return false;
  Currency c;
  // units is written only on success. Arithmetic turns a false into NULL, and OrderOf turns it
  // into "no rule".
  if (!TryBcdToCurrency(BcdFromBytes(n.GetValue()), c)) return false;
  units = c.Scaled;
  return true;
}

// Grows the buffer when needed but does not shrink it. The count must not be negative, since it is
// cast to size_t.
void ZeroFill(TExpToken& n, Integer count) {
  if (n.GetValueCapacity() < count) n.SetValueCapacity(count);
  std::memset(n.GetValue(), 0, static_cast<size_t>(count));
}

// A NULL result never keeps a stale value.
void SetNull(TExpToken& result) {
  // Clears the declared size and at least the bytes of a BCD, so a fixed-width getter reads zero.
  // AND, OR and NOT read the value without testing IsNull; a NULL written here therefore counts as
  // false for them.
  ZeroFill(result, std::max<Integer>(result.Size, BcdSize));
  result.IsNull = true;
}

// Like the other setters for real values, this clears IsNull, so a node that was NULL from an
// earlier evaluation does not stay NULL.
void SetBoolean(TExpToken& result, bool value) {
  result.SetValueWord(value ? 1 : 0);
  result.IsNull = false;
}

// Takes the value unsigned because signed overflow is undefined in C++. Callers compute modulo
// 2^32, and the cast gives the wrapped signed result.
void SetInteger(TExpToken& result, uint32_t value) {
  result.SetValueInteger(static_cast<Integer>(value));
  result.IsNull = false;
}

void SetLarge(TExpToken& result, uint64_t value) {
  result.SetValueInt64(static_cast<Int64>(value));
  result.IsNull = false;
}

// Infinities and NaN are stored as they come; only the division rules filter a zero divisor
// beforehand.
void SetDouble(TExpToken& result, double value) {
  result.SetValueDouble(value);
  result.IsNull = false;
}

// The value made BCD with the given scale; a value the form cannot hold gives NULL.
void SetBcd(TExpToken& result, Int128 units, Byte scale) {
  TBcd bcd;
  // The range is tested before the cast to Int64. Casting first would wrap a too large result into
  // a plausible wrong amount.
  if (units > std::numeric_limits<Int64>::max() || units < std::numeric_limits<Int64>::min() ||
      !TryCurrencyToBcd(Currency::FromScaled(static_cast<Int64>(units)), bcd, 32, scale)) {
    SetNull(result);
    return;
  }
  Byte bytes[BcdSize];
  BcdToBytes(bcd, bytes);
  result.SetValueBytes(bytes, BcdSize);
  result.IsNull = false;
}

// num / den rounded to a whole unit, ties to even.
Int128 DivRoundEven(Int128 num, Int128 den) {
  // Truncates toward zero, and the remainder takes the sign of num. The divisor must not be zero,
  // which EvaluateDivision checks beforehand.
  Int128 q = num / den;
  const Int128 rem = num % den;
  const Int128 twice = (rem < 0 ? -rem : rem) * 2;
  const Int128 absDen = den < 0 ? -den : den;
  // With 25 / 10, q is 2 and twice the remainder equals 10; 2 is even and stays. With 35 / 10, q
  // is 3, odd, and becomes 4. The direction comes from the operands' signs and not from q, because
  // q can be 0: -7 / 10 has q 0 and must go to -1.
  if (twice > absDen || (twice == absDen && (q & 1) != 0)) q += ((num < 0) != (den < 0)) ? -1 : 1;
  return q;
}

// The zero-terminated text of a text operand; a value with no terminator in its buffer is
// copied so that the comparison routines never read past it.
const char* TextOf(const TExpToken& n, String& holder) {
  // The returned pointer refers either to the operand's buffer or to holder, so both must outlive
  // its use.
  const Integer capacity = n.GetValueCapacity();
  const Byte* value = n.GetValue();
  if (value == nullptr) return "";
  if (std::memchr(value, 0, static_cast<size_t>(capacity)) != nullptr) return reinterpret_cast<const char*>(value);
  holder.assign(reinterpret_cast<const char*>(value), static_cast<size_t>(capacity));
  return holder.c_str();
}

// Counts up to the first zero byte, or the whole capacity when there is none. The declared Size
// plays no part.
size_t TextLength(const TExpToken& n) {
  const Byte* value = n.GetValue();
  if (value == nullptr) return 0;
  const size_t capacity = static_cast<size_t>(n.GetValueCapacity());
  const void* end = std::memchr(value, 0, capacity);
  return end ? static_cast<size_t>(static_cast<const Byte*>(end) - value) : capacity;
}

// Built on < alone, so a NaN would come out as equal; OrderDoubles tests for NaN before calling
// it.
template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int OrderDoubles(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kUnordered;
  return Order(a, b);
}

// Exact: the integer takes part with all of its 64 bits.
int OrderIntegerDouble(Int64 i, double d) {
  if (std::isnan(d)) return kUnordered;
  // These two limits make the cast to Int64 below well defined. Exactly -2^63 passes the second
  // test, since an Int64 can hold it.
  if (d >= kTwo63) return -1;
  if (d < -kTwo63) return 1;
  const double whole = std::trunc(d);
  const auto w = static_cast<Int64>(whole);
  // Comparing as integers keeps every bit: as doubles, 9007199254740993 and 9007199254740992 would
  // look equal.
  if (i != w) return Order(i, w);
  const double fraction = d - whole;
  // The whole parts are equal here, so the fraction decides: 3 against 3.5 gives -1, and -3
  // against -3.5 gives 1.
  return fraction > 0 ? -1 : (fraction < 0 ? 1 : 0);
}

// Used when operands were passed swapped. kUnordered must stay as it is, because its negative
// would read as "less".
int Mirror(int order) { return order == kUnordered ? order : -order; }

// For a NaN only <> holds. The default branch stands for <=, so callers pass nothing but the six
// comparison codes.
bool Holds(Byte op, int order) {
  if (order == kUnordered) return op == opNotEqual;
  switch (op) {
    case opEqual:
      return order == 0;
    case opNotEqual:
      return order != 0;
    case opGreater:
      return order > 0;
    case opLess:
      return order < 0;
    case opGreaterEqual:
      return order >= 0;
    default:
      return order <= 0;
  }
}

// Separates = and <> from the ordering operators. Booleans and byte values have a rule for
// equality only.
bool IsEquality(Byte op) { return op == opEqual || op == opNotEqual; }

// A null right stands for the empty text, and a length of 0 compares the whole texts. The holders
// are locals of this call because TextOf may return pointers into them.
int CompareTexts(Cardinal locale, const TExpToken& left, const TExpToken* right, Integer length, bool ignoreCase) {
  String leftHolder, rightHolder;
  return LocaleCompareText(locale, TextOf(left, leftHolder), right ? TextOf(*right, rightHolder) : "", length,
                           ignoreCase);
}

// The order of two non-NULL operands; false for a pair that has no rule for this operator.
bool OrderOf(Byte op, const TExpToken& left, const TExpToken& right, Cardinal locale, int& order) {
  // order is written only when the function returns true, so a caller must not look at it after
  // false.
  const TOperandClass lc = ClassOf(left.DataType);
  const TOperandClass rc = ClassOf(right.DataType);
  Int64 lu = 0, ru = 0;
  if (lc == ocText && rc == ocText) {
    // Ordered comparisons with text on the left take their own path in EvaluateComparison; only =
    // and <> are served here.
    if (!IsEquality(op)) return false;
    order = CompareTexts(locale, left, &right, 0, false);
    return true;
  }
  if ((lc == ocBoolean && (rc == ocBoolean || IsInteger(rc))) || (IsInteger(lc) && rc == ocBoolean)) {
    if (!IsEquality(op)) return false;
    // Both sides are reduced to zero or not zero, so TRUE = 5 holds.
    const bool l = lc == ocBoolean ? left.GetValueWord() != 0 : IntegerValue(left) != 0;
    const bool r = rc == ocBoolean ? right.GetValueWord() != 0 : IntegerValue(right) != 0;
    // The 1 means only "different" and carries no order, which is why ordering operators were
    // refused just above.
    order = l == r ? 0 : 1;
    return true;
  }
  if (IsInteger(lc) && IsInteger(rc)) {
    order = Order(IntegerValue(left), IntegerValue(right));
    return true;
  }
  if (lc == ocFloat && rc == ocFloat) {
    order = OrderDoubles(left.GetValueDouble(), right.GetValueDouble());
    return true;
  }
  if (IsInteger(lc) && rc == ocFloat) {
    order = OrderIntegerDouble(IntegerValue(left), right.GetValueDouble());
    return true;
  }
  if (lc == ocFloat && IsInteger(rc)) {
    // The integer goes first in the call, so the answer is turned round: 2.5 against 2 asks for 2
    // against 2.5, gets -1 and yields 1.
    order = Mirror(OrderIntegerDouble(IntegerValue(right), left.GetValueDouble()));
    return true;
  }
  if (lc == ocBcd && rc == ocBcd) {
    if (!BcdUnits(left, lu) || !BcdUnits(right, ru)) return false;
    order = Order(lu, ru);
    return true;
  }
  if (lc == ocBcd && (IsInteger(rc) || rc == ocFloat)) {
    if (!BcdUnits(left, lu)) return false;
    // Both sides are compared in units: BCD 1.25 is 12500, and Float 1.25 becomes 12500.0. An
    // integer times kUnit can pass 64 bits, hence Int128 in the other branch.
    if (rc == ocFloat) order = OrderIntegerDouble(lu, right.GetValueDouble() * static_cast<double>(kUnit));
    else order = Order<Int128>(lu, static_cast<Int128>(IntegerValue(right)) * kUnit);
    return true;
  }
  if ((IsInteger(lc) || lc == ocFloat) && rc == ocBcd) {
    if (!BcdUnits(right, ru)) return false;
    if (lc == ocFloat) order = Mirror(OrderIntegerDouble(ru, left.GetValueDouble() * static_cast<double>(kUnit)));
    else order = Order<Int128>(static_cast<Int128>(IntegerValue(left)) * kUnit, ru);
    return true;
  }
  if ((lc == ocDate && rc == ocDate) || (lc == ocTime && rc == ocTime)) {
    order = Order(left.GetValueInteger(), right.GetValueInteger());
    return true;
  }
  if ((lc == ocDate || lc == ocStamp) && (rc == ocDate || rc == ocStamp)) {
    // A date stands for its midnight: day 2 becomes 172800000.0 milliseconds. The product is a
    // double, so a large day number does not overflow.
    const double l = lc == ocDate ? left.GetValueInteger() * kMSecsPerDay : left.GetValueDouble();
    const double r = rc == ocDate ? right.GetValueInteger() * kMSecsPerDay : right.GetValueDouble();
    order = OrderDoubles(l, r);
    return true;
  }
  if (lc == ocBytes && rc == ocBytes) {
    if (!IsEquality(op)) return false;
    // The capacities of both buffers bound the count, so neither is read past its end. The upper
    // limit matters because CompareBytes takes a Word: 65536 would be cut to 0 and everything
    // would match.
    const Integer count = std::clamp<Integer>(
        std::min({left.Size, left.GetValueCapacity(), right.GetValueCapacity()}), 0, 0xFFFF);
    order = CompareBytes(left.GetValue(), right.GetValue(), static_cast<Word>(count), false);
    return true;
  }
  return false;
}

void EvaluateComparison(Byte op, const TExpToken& left, const TExpToken& right, TExpToken& result,
                        Cardinal locale) {
  // Text on the left of an ordering operator is decided before the NULL test; all other pairs pass
  // that test first.
  const bool ordering = !IsEquality(op);
  bool outcome = false;
  if (ordering && ClassOf(left.DataType) == ocText) {
    // Decided by the buffers alone, as an index over the column would order them: a NULL text
    // holds the empty text, and an untyped NULL reads as one.
    const TOperandClass rc = ClassOf(right.DataType);
    if (rc == ocText) outcome = Holds(op, CompareTexts(locale, left, &right, 0, false));
    else if (rc == ocNull) outcome = Holds(op, CompareTexts(locale, left, nullptr, 0, false));
  } else if (left.IsNull || right.IsNull) {
    // There is no "unknown" result. NULL = NULL, NULL >= NULL and NULL <> 5 hold, while NULL > 5
    // and NULL <> NULL do not.
    const bool both = left.IsNull && right.IsNull;
    switch (op) {
      case opEqual:
        outcome = both;
        break;
      case opNotEqual:
        outcome = !both;
        break;
      case opGreaterEqual:
      case opLessEqual:
        outcome = both;
        break;
      default:
        outcome = false;
        break;
    }
  } else {
    int order = 0;
    // A pair without a rule leaves the outcome false, whichever operator was asked for.
    if (OrderOf(op, left, right, locale, order)) outcome = Holds(op, order);
  }
  SetBoolean(result, outcome);
}

// --- arithmetic -------------------------------------------------------------------------

Int128 ApplyInt128(Byte op, Int128 a, Int128 b) {
  // Two 64-bit factors give at most 2^126, so the product fits. Any code other than + and -
  // multiplies.
  return op == opAdd ? a + b : (op == opSubtract ? a - b : a * b);
}

// Unsigned arithmetic wraps by definition. The low 32 bits are also right for 32-bit operands, so
// the caller may simply cut the result down.
uint64_t ApplyWrapping(Byte op, uint64_t a, uint64_t b) {
  return op == opAdd ? a + b : (op == opSubtract ? a - b : a * b);
}

double ApplyDouble(Byte op, double a, double b) {
  switch (op) {
    case opAdd:
      return a + b;
    case opSubtract:
      return a - b;
    case opMultiply:
      return a * b;
    default:
      return a / b;
  }
}

// Only for integer and Float classes. Integers beyond 2^53 may lose their low bits here.
double AsDouble(const TExpToken& n, TOperandClass c) {
  return c == ocFloat ? n.GetValueDouble() : static_cast<double>(IntegerValue(n));
}

void Concatenate(const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const size_t leftLength = TextLength(left);
  const size_t rightLength = TextLength(right);
  size_t total = leftLength + rightLength;
  // Size includes the terminator: with Size 6, 'abc' + 'defg' is cut to 'abcde'. A Size of 0 sets
  // no limit.
  if (result.Size > 0) total = std::min(total, static_cast<size_t>(result.Size - 1));
  if (static_cast<size_t>(result.GetValueCapacity()) < total + 1)
    result.SetValueCapacity(static_cast<Integer>(total + 1));
  Byte* out = result.GetValue();
  const size_t fromLeft = std::min(leftLength, total);
  // The length tests also keep a null value pointer out of memcpy, where it would be undefined
  // even for zero bytes.
  if (fromLeft > 0) std::memcpy(out, left.GetValue(), fromLeft);
  if (total > fromLeft) std::memcpy(out + fromLeft, right.GetValue(), total - fromLeft);
  out[total] = 0;
  result.IsNull = false;
}

// Dates, times and timestamps with +/-; false when neither operand is one of them.
bool DateTimeArithmetic(Byte op, const TExpToken& left, TOperandClass lc, const TExpToken& right,
                        TOperandClass rc, TExpToken& result) {
  const bool leftDT = lc == ocDate || lc == ocTime || lc == ocStamp;
  const bool rightDT = rc == ocDate || rc == ocTime || rc == ocStamp;
  // False sends the caller on to plain numbers; true means the result is already written, possibly
  // as NULL.
  if (!leftDT && !rightDT) return false;
  if (op == opAdd) {
    // Addition works in either order, so the date or time is singled out first: 5 + date equals
    // date + 5.
    const TExpToken& dt = leftDT ? left : right;
    const TExpToken& other = leftDT ? right : left;
    const TOperandClass dc = leftDT ? lc : rc;
    if ((leftDT && rightDT) || !IsInteger(leftDT ? rc : lc)) {
      SetNull(result);
    } else if (dc == ocStamp) {
      // The integer counts milliseconds for a timestamp, so adding 1000 moves it by one second;
      // for a date it counts days.
      SetDouble(result, dt.GetValueDouble() + static_cast<double>(IntegerValue(other)));
    } else {
      // Wraps modulo 2^32 instead of overflowing, and uses only the low 32 bits of a LARGEINT.
      SetInteger(result, static_cast<uint32_t>(dt.GetValueInteger()) + static_cast<uint32_t>(IntegerValue(other)));
    }
    return true;
  }
  if (op != opSubtract || !leftDT) {
    // An integer minus a date or time has no meaning; neither has * or / of them.
    SetNull(result);
    return true;
  }
  if (IsInteger(rc)) {
    if (lc == ocStamp) SetDouble(result, left.GetValueDouble() - static_cast<double>(IntegerValue(right)));
    else SetInteger(result, static_cast<uint32_t>(left.GetValueInteger()) - static_cast<uint32_t>(IntegerValue(right)));
  } else if ((lc == ocDate && rc == ocDate) || (lc == ocTime && rc == ocTime)) {
    SetInteger(result, static_cast<uint32_t>(left.GetValueInteger()) - static_cast<uint32_t>(right.GetValueInteger()));
  } else if (lc == ocStamp || (lc == ocDate && rc == ocStamp)) {
    // Brings dates, times and timestamps to milliseconds so that they can be subtracted: timestamp
    // 864000500 minus day 10 gives 500.
    const auto msecs = [](const TExpToken& n, TOperandClass c) {
      if (c == ocDate) return n.GetValueInteger() * kMSecsPerDay;
      if (c == ocTime) return static_cast<double>(n.GetValueInteger());
      return n.GetValueDouble();
    };
    SetDouble(result, msecs(left, lc) - msecs(right, rc));
  } else {
    SetNull(result);
  }
  return true;
}

void EvaluateDivision(const TExpToken& left, TOperandClass lc, const TExpToken& right, TOperandClass rc,
                      TExpToken& result) {
  Int64 lu = 0, ru = 0;
  // Units are read before the zero test, so a malformed BCD on either side gives NULL. lu and ru
  // mean something only for a BCD side.
  if ((lc == ocBcd && !BcdUnits(left, lu)) || (rc == ocBcd && !BcdUnits(right, ru))) {
    SetNull(result);
    return;
  }
  // A zero divisor gives NULL. The integer divisions below would otherwise be undefined.
  const bool zeroDivisor = rc == ocBcd ? ru == 0 : (rc == ocFloat ? right.GetValueDouble() == 0.0 : IntegerValue(right) == 0);
  if (zeroDivisor) {
    SetNull(result);
    return;
  }
  if (lc != ocBcd && rc != ocBcd) {
    // Two integers also divide as doubles: 7 / 2 is 3.5.
    SetDouble(result, AsDouble(left, lc) / AsDouble(right, rc));
  } else if (lc == ocBcd && rc == ocBcd) {
    // Dividing units by units cancels the scale, so it is multiplied in first: 1 / 3 is 10000 *
    // 10000 / 30000, or 3333 units, which is 0.3333.
    SetBcd(result, DivRoundEven(static_cast<Int128>(lu) * kUnit, ru), result.Scale);
  } else if (lc == ocBcd && IsInteger(rc)) {
    // The units keep their scale when divided by a plain integer: 10 / 4 is 100000 / 4, or 25000
    // units.
    SetBcd(result, DivRoundEven(lu, IntegerValue(right)), result.Scale);
  } else if (IsInteger(lc) && rc == ocBcd) {
    // One kUnit turns the integer into units and the other replaces the scale that the division
    // cancels: 1 / 0.25 is 100000000 / 2500, or 40000 units.
    SetBcd(result, DivRoundEven(static_cast<Int128>(IntegerValue(left)) * kUnit * kUnit, ru), result.Scale);
  } else if (lc == ocFloat) {
    // Dividing by units makes the quotient kUnit times too small, so it is multiplied back: 5 /
    // 25000 * 10000 is 2, as for 5 / 2.5.
    SetDouble(result, left.GetValueDouble() / static_cast<double>(ru) * static_cast<double>(kUnit));
  } else {
    SetDouble(result, static_cast<double>(lu) / right.GetValueDouble() / static_cast<double>(kUnit));
  }
}

void EvaluateModulo(const TExpToken& left, TOperandClass lc, const TExpToken& right, TOperandClass rc,
                    TExpToken& result) {
  // Only integers have a remainder; this also turns MOD of a date into NULL, since MOD is handled
  // before the date rules.
  if (!IsInteger(lc) || !IsInteger(rc) || IntegerValue(right) == 0) {
    SetNull(result);
    return;
  }
  const Int64 a = IntegerValue(left);
  const Int64 b = IntegerValue(right);
  // Truncating division; the one quotient that overflows has remainder 0.
  if (lc == ocLarge || rc == ocLarge) {
    // The smallest Int64 % -1 is undefined in C++, so -1 is answered without dividing. The sign
    // follows the dividend: -7 MOD 3 is -1.
    SetLarge(result, static_cast<uint64_t>(b == -1 ? 0 : a % b));
  } else {
    const auto a32 = static_cast<Integer>(a);
    const auto b32 = static_cast<Integer>(b);
    SetInteger(result, static_cast<uint32_t>(b32 == -1 ? 0 : a32 % b32));
  }
}

void EvaluateArithmetic(Byte op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const TOperandClass lc = ClassOf(left.DataType);
  const TOperandClass rc = ClassOf(right.DataType);
  // Must come before the NULL test: concatenation works from the text buffers, so a NULL text
  // holding the empty text adds nothing.
  if (op == opAdd && lc == ocText && rc == ocText) {
    Concatenate(left, right, result);
    return;
  }
  if (left.IsNull || right.IsNull) {
    SetNull(result);
    return;
  }
  if (op == opMod) {
    EvaluateModulo(left, lc, right, rc, result);
    return;
  }
  if (DateTimeArithmetic(op, left, lc, right, rc, result)) return;
  const auto numeric = [](TOperandClass c) { return IsInteger(c) || c == ocFloat || c == ocBcd; };
  if (!numeric(lc) || !numeric(rc)) {
    SetNull(result);
    return;
  }
  if (op == opDivide) {
    EvaluateDivision(left, lc, right, rc, result);
    return;
  }
  // The result wraps in 32 bits: 2147483647 + 1 gives -2147483648.
  if (lc == ocShort && rc == ocShort) {
    const auto a = static_cast<uint32_t>(IntegerValue(left));
    const auto b = static_cast<uint32_t>(IntegerValue(right));
    SetInteger(result, static_cast<uint32_t>(ApplyWrapping(op, a, b)));
  } else if (IsInteger(lc) && IsInteger(rc)) {
    SetLarge(result, ApplyWrapping(op, static_cast<uint64_t>(IntegerValue(left)),
                                   static_cast<uint64_t>(IntegerValue(right))));
  } else if (lc != ocBcd && rc != ocBcd) {
    SetDouble(result, ApplyDouble(op, AsDouble(left, lc), AsDouble(right, rc)));
  } else if (lc == ocFloat || rc == ocFloat) {
    // BCD with a Float: a double, in the operands' written order.
    Int64 units = 0;
    if (!BcdUnits(lc == ocBcd ? left : right, units)) {
      SetNull(result);
      return;
    }
    const double bcdScaled = static_cast<double>(units);
    const double floatScaled = (lc == ocFloat ? left : right).GetValueDouble() * static_cast<double>(kUnit);
    const double a = lc == ocBcd ? bcdScaled : floatScaled;
    const double b = lc == ocBcd ? floatScaled : bcdScaled;
    const double unit = static_cast<double>(kUnit);
    // Only one factor is scaled here, so one division is enough: 2.5 * 4.0 is 25000 * 4 / 10000.
    // Sums scale both sides and divide once at the end.
    if (op == opMultiply) SetDouble(result, bcdScaled * (lc == ocFloat ? left : right).GetValueDouble() / unit);
    else SetDouble(result, ApplyDouble(op, a, b) / unit);
  } else {
    // Currency units: a BCD operand as its units, an integer as value × 10,000.
    Int64 lu = 0, ru = 0;
    if ((lc == ocBcd && !BcdUnits(left, lu)) || (rc == ocBcd && !BcdUnits(right, ru))) {
      SetNull(result);
      return;
    }
    // An integer stays unscaled at first, because a product needs only one scaled factor; + and -
    // scale it below.
    const Int128 a = lc == ocBcd ? Int128{lu} : static_cast<Int128>(IntegerValue(left));
    const Int128 b = rc == ocBcd ? Int128{ru} : static_cast<Int128>(IntegerValue(right));
    Int128 units;
    // A product of two unit values carries the scale twice: 1.5 * 2.5 is 15000 * 25000, divided by
    // 10000 gives 37500, or 3.75.
    if (op == opMultiply) units = (lc == ocBcd && rc == ocBcd) ? DivRoundEven(a * b, kUnit) : a * b;
    else units = ApplyInt128(op, lc == ocBcd ? a : a * kUnit, rc == ocBcd ? b : b * kUnit);
    SetBcd(result, units, result.Scale);
  }
}

}  // namespace

void EvaluateUnaryOperator(Byte code, const TExpToken& operand, TExpToken& result) {
  if (code == opNot) {
    // IsNull is not consulted: a NULL operand whose value was cleared to zero gives true.
    SetBoolean(result, operand.GetValueWord() == 0);
  } else if (code == opNegate || code == opPlusSign) {
    const bool negate = code == opNegate;
    if (operand.IsNull) {
      SetNull(result);
    } else {
      switch (ClassOf(operand.DataType)) {
        case ocShort:
          if (operand.DataType == FIELD_TYPE_INTEGER) {
            // Negating as unsigned makes the smallest Integer wrap to itself instead of
            // overflowing.
            const auto v = static_cast<uint32_t>(operand.GetValueInteger());
            SetInteger(result, negate ? 0u - v : v);
          } else {
            // SMALLINT and WORD share 16 bits: 5 becomes the pattern of -5 in a SMALLINT, and 1
            // becomes 65535 in a WORD.
            const Word v = operand.GetValueWord();
            result.SetValueWord(negate ? static_cast<Word>(0u - v) : v);
            result.IsNull = false;
          }
          break;
        case ocDate:
        case ocTime: {
          const auto v = static_cast<uint32_t>(operand.GetValueInteger());
          SetInteger(result, negate ? 0u - v : v);
          break;
        }
        case ocLarge: {
          const auto v = static_cast<uint64_t>(operand.GetValueInt64());
          SetLarge(result, negate ? 0u - v : v);
          break;
        }
        case ocFloat:
        case ocStamp:
          SetDouble(result, negate ? -operand.GetValueDouble() : operand.GetValueDouble());
          break;
        case ocBcd: {
          Int64 units = 0;
          // Negating in Int128 cannot overflow; if the smallest unit value is negated, SetBcd
          // finds it out of range and gives NULL.
          if (!BcdUnits(operand, units)) SetNull(result);
          else SetBcd(result, negate ? -Int128{units} : Int128{units}, operand.Scale);
          break;
        }
        default:
          SetNull(result);
          break;
      }
    }
  }
  if (result.DataType == FIELD_TYPE_BOOLEAN) result.SetValueWord(NormalizeBoolean(result.GetValueWord()));
}

void EvaluateBinaryOperator(Byte code, const TExpToken& left, const TExpToken& right, TExpToken& result,
                            Cardinal locale) {
  const Byte op = code & 0x7F;
  switch (op) {
    case opEqual:
    case opNotEqual:
    case opGreater:
    case opLess:
    case opGreaterEqual:
    case opLessEqual:
      EvaluateComparison(op, left, right, result, locale);
      break;
    case opAnd:
      // Reads the words without testing IsNull, so a NULL operand counts by the value left in its
      // buffer.
      SetBoolean(result, left.GetValueWord() != 0 && right.GetValueWord() != 0);
      break;
    case opOr:
      SetBoolean(result, left.GetValueWord() != 0 || right.GetValueWord() != 0);
      break;
    case opAdd:
    case opSubtract:
    case opMultiply:
    case opDivide:
    case opMod:
      EvaluateArithmetic(op, left, right, result);
      break;
    default:
      break;
  }
  if (result.DataType != FIELD_TYPE_BOOLEAN) return;
  // Most results are 0 or 1 already: written again only when they are not.
  const Word value = result.GetValueWord();
  if (value > 1) result.SetValueWord(NormalizeBoolean(value));
}

void EvaluateCompareOperator(Byte code, Integer prefixLength, bool caseInsensitive, const TExpToken& left,
                             const TExpToken& right, TExpToken& result, Cardinal locale) {
  // The prefix length and the case option apply only to = and <> with text on the left; otherwise
  // they are ignored.
  if ((code != opEqual && code != opNotEqual) || ClassOf(left.DataType) != ocText) {
    EvaluateBinaryOperator(code, left, right, result, locale);
    return;
  }
  const bool equal = code == opEqual;
  bool outcome = false;
  if (left.IsNull || right.IsNull) {
    // Two NULLs satisfy = and a single NULL satisfies <>, as in EvaluateComparison.
    outcome = (left.IsNull && right.IsNull) == equal;
  } else {
    const TOperandClass rc = ClassOf(right.DataType);
    if (rc == ocNull) {
      // An untyped right operand counts as different even when its NULL flag is not set.
      outcome = !equal;
    } else if (rc == ocText) {
      // A negative prefix length is taken as 0, so the whole texts are compared.
      const int order = CompareTexts(locale, left, &right, prefixLength > 0 ? prefixLength : 0, caseInsensitive);
      outcome = (order == 0) == equal;
    }
  }
  SetBoolean(result, outcome);
  if (result.DataType == FIELD_TYPE_BOOLEAN) result.SetValueWord(NormalizeBoolean(result.GetValueWord()));
}

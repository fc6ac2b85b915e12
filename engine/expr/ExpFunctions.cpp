// The built-in functions of expressions (function nodes, kind 8).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/Bcd.h"
#include "engine/core/text/Calendar.h"
#include "engine/core/codec/EngineRandom.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/text/LocaleCompare.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/core/text/ValueText.h"
#include "engine/expr/ExpConvert.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpOperators.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtils.h"

namespace {

constexpr double kDegreesPerRadian = 57.295779513082320877;
constexpr double kRadiansPerDegree = 0.017453292519943295769;
constexpr double kPi = 3.141592653589793;
// 2^63, which a double holds exactly. The largest Int64, 2^63 - 1, has no exact double and would
// round up to this value.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr Integer kMSecsPerDay = 86400000;
// Day number of 9999-12-31.
constexpr Integer kLastDayNumber = 3652059;

[[noreturn]] void RaiseArithmeticError() { throw EInvalidOp("Arithmetic overflow"); }

// A NULL result never keeps a stale value.
void SetNull(TExpToken& node) {
  // Clears at least 8 bytes even if Size is smaller, so that a reader of a wider numeric form
  // finds zeros too, but never more than the buffer holds: Size 2 with a capacity of 4 clears 4
  // bytes.
  const Integer n = std::clamp<Integer>(std::max<Integer>(node.Size, 8), 0, node.GetValueCapacity());
  if (n > 0) std::memset(node.GetValue(), 0, static_cast<size_t>(n));
  node.IsNull = true;
}

void SetInteger(TExpToken& node, Integer v) {
  node.SetValueInteger(v);
  node.IsNull = false;
}

void SetDouble(TExpToken& node, double v) {
  node.SetValueDouble(v);
  node.IsNull = false;
}

// The text of a value; a NULL one reads as empty.
String TextOf(const TExpToken* n) { return n == nullptr || n->IsNull ? String() : n->GetValueText(); }

// Stores the text with the given value size (at least its length + 1); empty gives NULL.
void StoreText(TExpToken& node, const String& text, Int64 size) {
  // A size too small for the text is raised: 5 characters with size 3 are stored with size 6. The
  // limit is tested in 64 bits, before the cast to Integer and before the node is resized.
  size = std::max<Int64>(size, static_cast<Int64>(text.size()) + 1);
  if (size > ExpMaxValueSize) RaiseArithmeticError();
  node.SetDataSize(static_cast<Integer>(size));
  node.SetValueBytes(reinterpret_cast<const Byte*>(text.c_str()), static_cast<Integer>(text.size()) + 1);
  // Text that is not empty leaves the flag alone; EvaluateExpression has cleared it before the
  // function runs.
  if (text.empty()) node.IsNull = true;
}

// Rewrites the text of a node that already holds its value, keeping its size.
void RewriteText(TExpToken& node, const String& text) {
  // Does not resize the node, so the text must fit the size already set. Trim meets this because
  // it only shortens the copied value.
  node.SetValueBytes(reinterpret_cast<const Byte*>(text.c_str()), static_cast<Integer>(text.size()) + 1);
  if (text.empty()) node.IsNull = true;
}

// A result from finite input that is undefined or infinite is an arithmetic error.
double Checked(double result, double in1, double in2 = 0.0) {
  // NaN input may return NaN and infinite input may return infinity without an error.
  // Single-operand callers leave in2 at 0.0, which passes both tests. The square root of -1 raises
  // the first error, 1e300 to the power 2 the second.
  if (std::isnan(result) && !std::isnan(in1) && !std::isnan(in2)) throw EInvalidOp("Invalid floating point operation");
  if (std::isinf(result) && std::isfinite(in1) && std::isfinite(in2)) throw EInvalidOp("Floating point overflow");
  return result;
}

// Test this before casting a double to Int64, since an out-of-range cast is undefined behaviour.
// The lower bound is included because -2^63 fits, the upper one excluded because 2^63 does not;
// NaN fails through isfinite.
bool InInt64Range(double v) { return std::isfinite(v) && v >= -kTwo63 && v < kTwo63; }

// False means the buffer is too small for a BCD or the value does not convert to Currency; the
// callers turn that into NULL.
bool ToCurrency(const TExpToken& n, Currency& c) {
  if (n.GetValueCapacity() < BcdSize) return false;
  return TryBcdToCurrency(BcdFromBytes(n.GetValue()), c);
}

void SetBcdResult(TExpToken& node, Currency c) {
  TBcd bcd;
  // The node's own Scale goes into the conversion, so it must be set before evaluation. A value
  // that does not convert gives NULL, not an error.
  if (!TryCurrencyToBcd(c, bcd, 32, node.Scale)) {
    SetNull(node);
    return;
  }
  Byte bytes[BcdSize];
  BcdToBytes(bcd, bytes);
  node.SetValueBytes(bytes, BcdSize);
  node.IsNull = false;
}

// One evaluation of one function node, created on the stack by EvaluateFunction. Run picks the
// method by the node's code, and the method evaluates its arguments through Eval, which recurses
// into EvaluateExpression. Argument values stay in the argument nodes, so they can be read until
// those nodes are evaluated again. Case, If, Coalesce and IfNull choose which arguments to
// evaluate; a method added here must keep that choice in mind.
class TFunctionWalk {
 public:
  TFunctionWalk(TExpToken* node, const Byte* record, void* owner, Cardinal locale, TExpColumnValueCallback callback)
      : FNode(*node), FRecord(record), FOwner(owner), FLocale(locale), FCallback(callback) {}

  void Run();

 private:
  // Fetches the argument without evaluating it, for constants, the CASE lists and the working node
  // of NullIf.
  TExpToken* Arg(Integer n) const { return FNode.GetArgument(n); }
  // Evaluates the argument; nil when the tree lacks it.
  TExpToken* Eval(Integer n) const {
    TExpToken* a = Arg(n);
    EvaluateExpression(a, FRecord, FOwner, FLocale, FCallback);
    return a;
  }
  // Evaluates the argument; true (node made NULL) when it is missing or NULL.
  bool NullIn(Integer n, TExpToken*& a) {
    a = Eval(n);
    if (a != nullptr && !a->IsNull) return false;
    SetNull(FNode);
    return true;
  }
  // Takes over the branch chosen by Case, If or IfNull. The branch may have another type than the
  // node, hence the converting assignment; a missing branch gives NULL.
  void Assign(TExpToken* source) {
    if (source == nullptr) SetNull(FNode);
    else AssignConvertedValue(FNode, *source);
  }

  void Substring();
  void Replace();
  void Trim();
  void LeftRight();
  void Repeat();
  void FromMSecs();
  void Abs();
  void RoundOrTruncate();
  void Math();
  void CeilingFloor();
  void TextSearch();
  void NullIf();
  void Case();
  void ChangeCase();
  void PositionOrOccurs();
  void Concat();
  void If();
  void Coalesce();
  void IfNull();
  void Rand();

  // Supplies the code and the arguments and also receives the result, so an argument must be read
  // before the result is written if both could share data.
  TExpToken& FNode;
  const Byte* FRecord;
  void* FOwner;
  Cardinal FLocale;
  TExpColumnValueCallback FCallback;
};

void TFunctionWalk::Substring() {
  TExpToken* s = Eval(0);
  TExpToken* p = Eval(1);
  if (s == nullptr || p == nullptr) return;
  const String text = TextOf(s);
  // Positions count from 1, and smaller ones are raised to 1. For "ABCDEF" from 3 with length 2,
  // the rest is 6 - 3 + 1 = 4, cut to 2, and substr(2, 2) gives "CD". From 9 the rest is -2,
  // raised to 0, which gives empty text and so NULL. A positive count implies that pos lies within
  // the text, so substr cannot throw.
  const Int64 pos = std::max<Integer>(ValueAsInteger(*p), 1);
  Int64 count = static_cast<Int64>(text.size()) - pos + 1;
  if (TExpToken* n = Eval(2)) count = std::min<Int64>(count, ValueAsInteger(*n));
  count = std::max<Int64>(count, 0);
  const String part = count > 0 ? text.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(count)) : String();
  StoreText(FNode, part, count + 1);
}

void TFunctionWalk::Replace() {
  TExpToken* s = Eval(2);
  TExpToken* b = Eval(1);
  TExpToken* a = Eval(0);
  if (s == nullptr || b == nullptr || a == nullptr) return;
  const String text = TextOf(s);
  const String oldText = TextOf(a);
  const String newText = TextOf(b);
  // An empty search text would match without moving the loop below forward, so the source is
  // returned unchanged. Equal old and new texts take the same short way.
  if (oldText.empty() || oldText == newText) {
    StoreText(FNode, text, static_cast<Int64>(text.size()) + 1);
    return;
  }
  // The length is known before anything is built, so a huge result is refused up front.
  const Int64 occurrences = CountOccurrences(oldText.c_str(), text.c_str());
  // Replacing "-" by "--" in "a-b-c" gives 5 + 2 * (2 - 1) = 7.
  const Int64 length = static_cast<Int64>(text.size()) +
                       occurrences * (static_cast<Int64>(newText.size()) - static_cast<Int64>(oldText.size()));
  if (length + 1 > ExpMaxValueSize) RaiseArithmeticError();
  String result;
  result.reserve(static_cast<size_t>(length));
  size_t from = 0;
  // The search resumes behind the match in the source text, so inserted text is never searched
  // again and the loop ends even if the new text contains the old one.
  for (size_t at = text.find(oldText); at != String::npos; at = text.find(oldText, from)) {
    result.append(text, from, at - from);
    result += newText;
    from = at + oldText.size();
  }
  result.append(text, from, String::npos);
  StoreText(FNode, result, length + 1);
}

void TFunctionWalk::Trim() {
  TExpToken* s = Eval(1);
  if (s == nullptr) return;
  // Copies the whole value first, which gives the node the contents that RewriteText then
  // shortens.
  FNode.AssignValue(*s);
  // The trimmed character is a constant: its value is read, not evaluated.
  const TExpToken* c = Arg(0);
  const char ch = c != nullptr && c->GetValue() != nullptr ? static_cast<char>(c->GetValue()[0]) : 0;
  String text = TextOf(s);
  // Without a trim character the text stays as it is. With "x", "xxabx" loses its right end and
  // becomes "xxab", then its left end and becomes "ab"; LTRIM skips the first step, RTRIM the
  // second.
  if (ch != 0) {
    if (FNode.Code != fnLTrim) {
      const size_t last = text.find_last_not_of(ch);
      // When the text consists of the trim character alone, nothing is found and everything is
      // erased. The empty text then becomes NULL in RewriteText. The min in the left step covers
      // the same case.
      text.erase(last == String::npos ? 0 : last + 1);
    }
    if (FNode.Code != fnRTrim) text.erase(0, std::min(text.find_first_not_of(ch), text.size()));
  }
  RewriteText(FNode, text);
}

void TFunctionWalk::LeftRight() {
  TExpToken* s = Eval(0);
  TExpToken* n = Eval(1);
  if (s == nullptr || n == nullptr) return;
  const String text = TextOf(s);
  // Negative counts are raised to 0 before the cast, which would otherwise make them huge, and
  // large ones are cut to the text length. RIGHT of "ABCDE" with 2 takes substr(5 - 2), "DE"; a
  // count of 0 gives NULL.
  const size_t count = std::min(static_cast<size_t>(std::max<Integer>(ValueAsInteger(*n), 0)), text.size());
  StoreText(FNode, FNode.Code == fnLeft ? text.substr(0, count) : text.substr(text.size() - count),
            static_cast<Int64>(count) + 1);
}

void TFunctionWalk::Repeat() {
  TExpToken* s = Eval(0);
  TExpToken* n = Eval(1);
  if (s == nullptr || n == nullptr) return;
  const String text = TextOf(s);
  const Int64 times = std::max<Integer>(ValueAsInteger(*n), 0);
  // The size follows the argument's declared size, not just its present text, so it does not
  // shrink with short values. Size 11 repeated 3 times gives 3 * 10 + 1 = 31, even if the text has
  // 2 characters and the result 6.
  const Int64 unit = std::max<Int64>({static_cast<Int64>(s->Size) - 1, static_cast<Int64>(text.size()), 0});
  // Both factors are below 2^31, so the product cannot overflow 64 bits.
  const Int64 size = times * unit + 1;
  // Refuses an oversized result before any memory is reserved for it.
  if (size > ExpMaxValueSize) RaiseArithmeticError();
  String result;
  result.reserve(static_cast<size_t>(times * static_cast<Int64>(text.size())));
  // The test for empty text saves up to about two billion idle rounds.
  for (Int64 i = 0; i < times && !text.empty(); ++i) result += text;
  StoreText(FNode, result, size);
}

void TFunctionWalk::FromMSecs() {
  TExpToken* x = nullptr;
  if (NullIn(0, x)) return;
  // Drops the fraction towards zero, so -1.5 counts as -1. NaN and values beyond Int64 fail the
  // range test and give NULL.
  const double v = std::trunc(ValueAsFloat(*x));
  if (!InInt64Range(v)) {
    SetNull(FNode);
    return;
  }
  const auto m = static_cast<Int64>(v);
  Int64 r = 0;
  switch (FNode.Code) {
    case fnYearsFromMSecs: r = YearsFromMSecs(m); break;
    case fnDaysFromMSecs: r = DaysFromMSecs(m); break;
    case fnHoursFromMSecs: r = HoursFromMSecs(m); break;
    case fnMinsFromMSecs: r = MinsFromMSecs(m); break;
    case fnSecsFromMSecs: r = SecsFromMSecs(m); break;
    default: r = MSecsFromMSecs(m); break;
  }
  SetInteger(FNode, static_cast<Integer>(r));
}

void TFunctionWalk::Abs() {
  TExpToken* x = nullptr;
  if (NullIn(0, x)) return;
  FNode.IsNull = false;
  // The result is written in the argument's own type; nothing is converted to the node's type
  // here.
  switch (x->DataType) {
    case FIELD_TYPE_SMALLINT: {
      const SmallInt v = x->GetValueSmallInt();
      // The lowest value has no positive counterpart in its type, so it is returned unchanged:
      // -32768 stays -32768. The Integer and LargeInt cases follow the same rule, where negating
      // would overflow.
      FNode.SetValueSmallInt(v == std::numeric_limits<SmallInt>::min() ? v : static_cast<SmallInt>(v < 0 ? -v : v));
      break;
    }
    case FIELD_TYPE_WORD:
      FNode.SetValueWord(x->GetValueWord());
      break;
    case FIELD_TYPE_INTEGER: {
      const Integer v = x->GetValueInteger();
      FNode.SetValueInteger(v == std::numeric_limits<Integer>::min() ? v : (v < 0 ? -v : v));
      break;
    }
    case FIELD_TYPE_LARGEINT: {
      const Int64 v = x->GetValueInt64();
      FNode.SetValueInt64(v == std::numeric_limits<Int64>::min() ? v : (v < 0 ? -v : v));
      break;
    }
    case FIELD_TYPE_FLOAT:
      FNode.SetValueDouble(std::fabs(x->GetValueDouble()));
      break;
    case FIELD_TYPE_BCD: {
      Currency c;
      // Unlike the integer kinds, the lowest scaled value gives NULL, as its negation would
      // overflow Int64.
      if (!ToCurrency(*x, c) || c.Scaled == std::numeric_limits<Int64>::min()) {
        SetNull(FNode);
        break;
      }
      SetBcdResult(FNode, Currency::FromScaled(c.Scaled < 0 ? -c.Scaled : c.Scaled));
      break;
    }
    default:
      SetNull(FNode);
      break;
  }
}

void TFunctionWalk::RoundOrTruncate() {
  TExpToken* x = nullptr;
  if (NullIn(0, x)) return;
  Integer places = 0;
  // Only the low byte counts, so places lies between 0 and 255 and -1 becomes 255. Without a
  // second argument it stays 0.
  if (TExpToken* n = Eval(1)) places = ValueAsInteger(*n) & 0xFF;
  const bool round = FNode.Code == fnRound;
  switch (x->DataType) {
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_LARGEINT:
      // Integer kinds have no fraction, so the value is copied whatever the number of places.
      FNode.AssignValue(*x);
      break;
    case FIELD_TYPE_FLOAT: {
      const double v = x->GetValueDouble();
      SetDouble(FNode, round ? RoundFloat(places, v) : TruncFloat(places, v));
      break;
    }
    case FIELD_TYPE_BCD: {
      Currency c;
      if (!ToCurrency(*x, c)) {
        SetNull(FNode);
        break;
      }
      SetBcdResult(FNode, round ? RoundCurrency(places, c) : TruncCurrency(places, c));
      break;
    }
    default:
      SetNull(FNode);
      break;
  }
}

void TFunctionWalk::CeilingFloor() {
  TExpToken* x = nullptr;
  if (NullIn(0, x)) return;
  const double v = ValueAsFloat(*x);
  const double r = FNode.Code == fnCeiling ? std::ceil(v) : std::floor(v);
  // The result is stored as LargeInt for every argument type, so it must fit Int64; otherwise it
  // is NULL. For -2.5, CEILING gives -2 and FLOOR gives -3.
  if (!InInt64Range(r)) {
    SetNull(FNode);
    return;
  }
  FNode.SetValueInt64(static_cast<Int64>(r));
  FNode.IsNull = false;
}

void TFunctionWalk::Math() {
  const Byte code = FNode.Code;
  if (code == fnPi) {
    SetDouble(FNode, kPi);
    return;
  }
  TExpToken* x = nullptr;
  // The two-operand functions are handled apart because either operand being NULL makes the result
  // NULL.
  if (code == fnATan2 || code == fnPower) {
    TExpToken* a = Eval(0);
    TExpToken* b = Eval(1);
    if (a == nullptr || b == nullptr || a->IsNull || b->IsNull) {
      SetNull(FNode);
      return;
    }
    const double va = ValueAsFloat(*a), vb = ValueAsFloat(*b);
    double r;
    // For POWER, an exponent of 0 gives 1 for every base, 0 included, and a base of 0 with a
    // positive exponent gives 0. A base of 0 with a negative exponent reaches pow, whose infinity
    // Checked reports as overflow.
    if (code == fnATan2) r = Checked(std::atan2(va, vb), va, vb);
    else if (vb == 0.0) r = 1.0;
    else if (va == 0.0 && vb > 0.0) r = 0.0;
    else r = Checked(std::pow(va, vb), va, vb);
    SetDouble(FNode, r);
    return;
  }
  if (NullIn(0, x)) return;
  const double v = ValueAsFloat(*x);
  // These turn any failure into NULL.
  auto orNull = [&](double r) {
    if (std::isfinite(r)) SetDouble(FNode, r);
    else SetNull(FNode);
  };
  // Two policies for a failed calculation meet here, and a new function must choose one. Through
  // orNull the result is NULL, as for ACOS(2) or COT(0), where 1 / tan(0) is infinite. Through
  // Checked the statement fails with an exception, as for SQRT(-1).
  switch (code) {
    case fnACos: orNull(std::acos(v)); break;
    case fnASin: orNull(std::asin(v)); break;
    case fnCot: orNull(1.0 / std::tan(v)); break;
    case fnExp: orNull(std::exp(v)); break;
    // Zero and negative input is mapped to NAN, which orNull turns into NULL; LOG10 does the same.
    case fnLog: orNull(v > 0.0 ? std::log(v) : NAN); break;
    case fnLog10: orNull(v > 0.0 ? std::log10(v) : NAN); break;
    case fnATan: SetDouble(FNode, Checked(std::atan(v), v)); break;
    case fnCos: SetDouble(FNode, Checked(std::cos(v), v)); break;
    case fnSin: SetDouble(FNode, Checked(std::sin(v), v)); break;
    case fnTan: SetDouble(FNode, Checked(std::tan(v), v)); break;
    case fnSqrt: SetDouble(FNode, Checked(std::sqrt(v), v)); break;
    case fnDegrees: SetDouble(FNode, Checked(v * kDegreesPerRadian, v)); break;
    case fnRadians: SetDouble(FNode, Checked(v * kRadiansPerDegree, v)); break;
    // NaN fails both comparisons and gives 0.
    case fnSign: SetInteger(FNode, v > 0.0 ? 1 : (v < 0.0 ? -1 : 0)); break;
    default: break;
  }
}

void TFunctionWalk::TextSearch() {
  TExpToken* words = Eval(0);
  TExpToken* column = Eval(1);
  const bool search = FNode.Code == fnTextSearch;
  // Just a plain column node can lead to a source that searches its text. Any other expression,
  // and a column without a source, gives 0.
  IExpColumnSource* source = column != nullptr && column->Kind == tkColumnName ? column->ColumnSource : nullptr;
  if (source == nullptr || words == nullptr) {
    if (search) FNode.SetValueWord(0);
    else FNode.SetValueInteger(0);
    return;
  }
  const String text = TextOf(words);
  if (search) {
    // The column was evaluated above, so its node holds the current value to pass on. The search
    // gets the declared length, Size less the terminator, while the count of occurrences gets the
    // actual text length. NULL search words are passed as empty text.
    FNode.SetValueWord(
        source->TextSearch(column->FieldNumber, column->ColumnName, column->Size - 1, column->GetValue(), text) ? 1 : 0);
  } else {
    const auto length = static_cast<Integer>(TextOf(column).size());
    FNode.SetValueInteger(source->TextOccurs(column->FieldNumber, column->ColumnName, length, column->GetValue(), text));
  }
}

void TFunctionWalk::NullIf() {
  TExpToken* a = Eval(0);
  TExpToken* b = Eval(1);
  if (a == nullptr || b == nullptr) return;
  // The verifier appends a Boolean working node; an unverified tree gets a local one.
  TExpToken local;
  local.DataType = FIELD_TYPE_BOOLEAN;
  local.Size = 2;
  // The comparison writes a Boolean, so it goes into a separate node and FNode stays free for the
  // value of the first argument. The local node gets size 2 to hold the word read below.
  TExpToken* work = Arg(2) != nullptr ? Arg(2) : &local;
  EvaluateBinaryOperator(opEqual, *a, *b, *work, FLocale);
  if (work->GetValueWord() != 0) {
    SetNull(FNode);
    return;
  }
  FNode.IsNull = false;
  // Reached when the comparison did not find the two arguments equal; the first one then becomes
  // the result without conversion.
  FNode.AssignValue(*a);
}

void TFunctionWalk::Case() {
  // The two list nodes are fetched, not evaluated, because evaluating a list would compute all its
  // entries. Result i belongs to condition i, and the entry after the last pair is the ELSE: with
  // two conditions the results are 0 and 1, and ELSE is 2.
  TExpToken* conditions = Arg(0);
  TExpToken* results = Arg(1);
  if (conditions == nullptr || results == nullptr) return;
  const Integer count = conditions->ArgumentCount();
  for (Integer i = 0; i < count; ++i) {
    TExpToken* condition = conditions->GetArgument(i);
    EvaluateExpression(condition, FRecord, FOwner, FLocale, FCallback);
    // The first true condition ends the search. Later conditions and the results not chosen are
    // not evaluated, so an error in them, such as an overflow, does not arise.
    if (condition != nullptr && condition->GetValueWord() != 0) {
      TExpToken* result = results->GetArgument(i);
      EvaluateExpression(result, FRecord, FOwner, FLocale, FCallback);
      Assign(result);
      return;
    }
  }
  TExpToken* otherwise = results->GetArgument(count);
  // No ELSE at all must not leave the previous record's value behind.
  EvaluateExpression(otherwise, FRecord, FOwner, FLocale, FCallback);
  Assign(otherwise);
}

void TFunctionWalk::ChangeCase() {
  TExpToken* x = Eval(0);
  if (x == nullptr) return;
  // The value is copied into the node first and then changed there, so the argument keeps its
  // original case.
  FNode.AssignValue(*x);
  String text = FNode.GetValueText();
  if (FNode.Code == fnUpper) LocaleUpperCase(FLocale, text);
  else LocaleLowerCase(FLocale, text);
  // Written directly and not through RewriteText, so empty text is not turned into NULL at this
  // point.
  FNode.SetValueBytes(reinterpret_cast<const Byte*>(text.c_str()), static_cast<Integer>(text.size()) + 1);
}

void TFunctionWalk::PositionOrOccurs() {
  TExpToken* a = Eval(0);
  TExpToken* s = Eval(1);
  if (a == nullptr || s == nullptr) return;
  const String part = TextOf(a), text = TextOf(s);
  // A NULL text to search gives 0, not NULL. A NULL search part is passed on as empty text.
  SetInteger(FNode, s->IsNull ? 0
                              : (FNode.Code == fnPosition ? TextPos(part.c_str(), text.c_str())
                                                          : CountOccurrences(part.c_str(), text.c_str())));
}

void TFunctionWalk::Concat() {
  TExpToken* a = Eval(0);
  TExpToken* b = Eval(1);
  if (a == nullptr || b == nullptr) return;
  // The same sizing as for text addition in EvaluateBinary, done before the operator writes: sizes
  // 5 and 4 give 8, for 4 + 3 characters and one terminator.
  const Int64 size = static_cast<Int64>(a->Size) + b->Size - 1;
  FNode.SetDataSize(static_cast<Integer>(std::clamp<Int64>(size, 1, ExpMaxValueSize)));
  FNode.Scale = 0;
  EvaluateBinaryOperator(opAdd, *a, *b, FNode, FLocale);
}

void TFunctionWalk::If() {
  TExpToken* c = Eval(0);
  if (c == nullptr) return;
  // Evaluates just the branch that is taken: argument 1 for a nonzero condition, argument 2
  // otherwise. An IF without the needed branch gives NULL through Assign.
  TExpToken* chosen = Eval(c->GetValueWord() != 0 ? 1 : 2);
  Assign(chosen);
}

void TFunctionWalk::Coalesce() {
  // Stops at the first value that is not NULL, so later arguments are not evaluated. Missing
  // arguments are skipped like NULL ones, and if nothing is left the result is NULL.
  for (Integer i = 0; i < FNode.ArgumentCount(); ++i) {
    TExpToken* x = Eval(i);
    if (x != nullptr && !x->IsNull) {
      AssignConvertedValue(FNode, *x);
      return;
    }
  }
  SetNull(FNode);
}

void TFunctionWalk::IfNull() {
  TExpToken* x = Eval(0);
  if (x == nullptr) return;
  // Works on three arguments: the first is just tested, the second is the result if it is NULL,
  // the third if it is not. The tested value is not returned itself, so a tree without a third
  // argument gives NULL for it.
  Assign(Eval(x->IsNull ? 1 : 2));
}

void TFunctionWalk::Rand() {
  TExpToken* n = Eval(0);
  // A missing or NULL argument selects the Random overload without a limit; otherwise the integer
  // result for the given limit is widened to Float.
  if (n == nullptr || n->IsNull) SetDouble(FNode, Random());
  else SetDouble(FNode, static_cast<double>(Random(ValueAsInteger(*n))));
}

void TFunctionWalk::Run() {
  const Byte code = FNode.Code;
  // Relies on the EXTRACT codes forming one unbroken range from year to millisecond; a new part
  // must be numbered inside it.
  if (code >= fnExtractYear && code <= fnExtractMSecond) {
    if (TExpToken* x = Eval(0)) ExtractDatePart(*x, FNode);
    return;
  }
  switch (code) {
    // Nothing is accumulated here: an aggregate node just takes the value of its argument for the
    // current record.
    case fnSum: case fnRunSum: case fnCount: case fnMin: case fnMax: case fnAvg: case fnStdDev:
      if (TExpToken* x = Eval(0)) FNode.AssignValue(*x);
      return;
    case fnUpper: case fnLower: ChangeCase(); return;
    case fnSubstring: Substring(); return;
    case fnReplace: Replace(); return;
    case fnPosition: case fnOccurs: PositionOrOccurs(); return;
    case fnLTrim: case fnRTrim: case fnAllTrim: Trim(); return;
    case fnLength: {
      TExpToken* s = Eval(0);
      // The length of a NULL text is 0, not NULL, because TextOf reads it as empty.
      if (s != nullptr) SetInteger(FNode, static_cast<Integer>(TextOf(s).size()));
      return;
    }
    case fnLeft: case fnRight: LeftRight(); return;
    case fnRepeat: Repeat(); return;
    case fnConcat: Concat(); return;
    case fnCast: {
      TExpToken* x = Eval(0);
      // The target type is the one already set in the node; AssignConvertedValue converts to it.
      if (x != nullptr) AssignConvertedValue(FNode, *x);
      return;
    }
    case fnYearsFromMSecs: case fnDaysFromMSecs: case fnHoursFromMSecs:
    case fnMinsFromMSecs: case fnSecsFromMSecs: case fnMSecsFromMSecs:
      FromMSecs();
      return;
    case fnIf: If(); return;
    case fnCoalesce: Coalesce(); return;
    case fnIfNull: IfNull(); return;
    case fnAbs: Abs(); return;
    case fnRound: case fnTruncate: RoundOrTruncate(); return;
    case fnMod: {
      TExpToken* a = Eval(0);
      TExpToken* b = Eval(1);
      if (a != nullptr && b != nullptr) EvaluateBinaryOperator(opMod, *a, *b, FNode, FLocale);
      return;
    }
    case fnCeiling: case fnFloor: CeilingFloor(); return;
    case fnACos: case fnASin: case fnATan: case fnATan2: case fnCos: case fnCot: case fnDegrees:
    case fnExp: case fnLog: case fnLog10: case fnPi: case fnPower: case fnRadians: case fnSign:
    case fnSin: case fnSqrt: case fnTan:
      Math();
      return;
    case fnRand: Rand(); return;
    case fnTextSearch: case fnTextOccurs: TextSearch(); return;
    case fnLastAutoInc:
    case fnIdentCurrent: {
      IExpColumnSource* source = FNode.ColumnSource;
      // Without a column source, or when the source is not a query source table, the result is 0
      // and not NULL.
      SetInteger(FNode, source != nullptr && source->IsQuerySourceTable() ? source->GetLastAutoIncValue() : 0);
      return;
    }
    case fnCustom:
      EvaluateCustomFunction(&FNode, FRecord, FOwner, FLocale, FCallback);
      return;
    // The three CURRENT functions store different forms: a day number, milliseconds of the day,
    // and a Float of timestamp milliseconds. Each node reads the clock for itself, so two of them
    // in one expression may see different moments unless a fixed clock is installed.
    case fnCurrentDate: SetInteger(FNode, DateTimeToDayNumber(ExpressionNow())); return;
    case fnCurrentTime: SetInteger(FNode, DateTimeToTimeMSecs(ExpressionNow())); return;
    case fnCurrentTimestamp: SetDouble(FNode, DateTimeToTimeStampMSecs(ExpressionNow())); return;
    case fnCurrentGuid: FNode.SetValueText(NewGuidText()); return;
    case fnNullIf: NullIf(); return;
    case fnCase: Case(); return;
    // Evaluates the entries for their own sake; the list node gets no value. Case does not come
    // through here, since it walks the lists itself to stop early.
    case fnCaseWhenList:
    case fnCaseThenList:
      for (Integer i = 0; i < FNode.ArgumentCount(); ++i) Eval(i);
      return;
    default:
      return;
  }
}

}  // namespace

// Does not reset the node's NULL flag or Converted mark; EvaluateExpression does that before
// calling, so a direct caller must do it too.
void EvaluateFunction(TExpToken* node, const Byte* recordBuffer, void* owner, Cardinal locale,
                      TExpColumnValueCallback callback) {
  if (node == nullptr) return;
  TFunctionWalk(node, recordBuffer, owner, locale, callback).Run();
}

void ExtractDatePart(const TExpToken& operand, TExpToken& node) {
  if (operand.IsNull) {
    SetNull(node);
    return;
  }
  // Records which halves the operand has. A part from a missing half gives 0, not NULL: HOUR of a
  // Date and YEAR of a Time are both 0.
  bool hasDate = false, hasTime = false;
  Integer day = 0;
  Int64 msecs = 0;
  switch (operand.DataType) {
    case FIELD_TYPE_DATE:
      hasDate = true;
      day = operand.GetValueInteger();
      break;
    case FIELD_TYPE_TIME:
      hasTime = true;
      msecs = operand.GetValueInteger();
      break;
    case FIELD_TYPE_TIMESTAMP: {
      // Rounds to whole milliseconds before splitting into days and time. For 176400000 the
      // division gives day 2 and a rest of 3600000, which is hour 1.
      const double v = std::round(operand.GetValueDouble());
      if (!InInt64Range(v)) {
        SetNull(node);
        return;
      }
      const auto whole = static_cast<Int64>(v);
      hasDate = hasTime = true;
      const Int64 days = whole / kMSecsPerDay;
      // Applies to time parts as well, so a timestamp outside the calendar gives NULL even for
      // HOUR. Negative timestamps end here too, which keeps msecs from being negative further
      // down.
      if (days < 1 || days > kLastDayNumber) {
        SetNull(node);
        return;
      }
      day = static_cast<Integer>(days);
      msecs = whole % kMSecsPerDay;
      break;
    }
    default:
      SetNull(node);
      return;
  }
  const Byte code = node.Code;
  // Depends on the order of the codes: the date parts must come up to and including
  // fnExtractDayOfYear, the time parts after it.
  const bool datePart = code <= fnExtractDayOfYear;
  Integer result = 0;
  if (datePart && hasDate) {
    // Day numbers outside the calendar have no year, month or week.
    if (day < 1 || day > kLastDayNumber) {
      SetNull(node);
      return;
    }
    const TDateTime date = DayNumberToDateTime(day);
    Word y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    switch (code) {
      case fnExtractYear: result = y; break;
      case fnExtractMonth: result = m; break;
      case fnExtractWeek: result = WeekOfYear(date); break;
      case fnExtractDay: result = d; break;
      case fnExtractDayOfWeek: result = IsoDayOfWeek(date); break;
      default: result = DayOfYear(date); break;
    }
  } else if (!datePart && hasTime) {
    // For 3723004 ms the hour is 1, the minute 62 % 60 = 2, the second 3723 % 60 = 3 and the
    // millisecond 4. The hour is not reduced modulo 24, so it relies on msecs staying within one
    // day.
    switch (code) {
      case fnExtractHour: result = static_cast<Integer>(msecs / 3600000); break;
      case fnExtractMinute: result = static_cast<Integer>(msecs / 60000 % 60); break;
      case fnExtractSecond: result = static_cast<Integer>(msecs / 1000 % 60); break;
      default: result = static_cast<Integer>(msecs % 1000); break;
    }
  }
  SetInteger(node, result);
}

/*
 * Checks an expression tree and fills in the type, subtype, size and scale of its nodes, changing
 * the tree in place. VerifyToken goes through the children first, because a parent's checks and
 * result type depend on theirs. Operators then pass through CheckOperands and ResultTypeOf, while
 * functions are looked up in a signature table before falling to rules of their own. On the way,
 * text constants next to dates become date values, and on request bare boolean or integer
 * conditions become comparisons with TRUE. A failed check ends in RaiseErrorAt, which raises the
 * engine error. A column resolver, if needed, must be set before Verify.
 */
#include "engine/expr/ExpVerifier.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/expr/ExpFieldTypes.h"
#include "engine/core/text/ValueText.h"
#include "platform/rtl/Strings.h"

namespace {

using Id = TExpTypeSetId;

constexpr size_t kMaxMessage = 255;
constexpr Integer kMaxCastLength = 512;
// The limit is also spelled out in kScaleMessage, so both must change together; the length limit
// is appended to its message at run time.
constexpr Byte kMaxCastScale = 4;
const char* const kLengthMessage = "Length argument must be greater than 0 and less than or equal to ";
const char* const kScaleMessage = "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0";

// SmallInt, Integer and Word: "integer type" in the result rules; LargeInt is named apart.
bool IsIntType(Byte t) { return t == tySmallInt || t == tyInteger || t == tyWord; }
bool IsIntOrLarge(Byte t) { return IsIntType(t) || t == tyLargeInt; }
bool IsNumericType(Byte t) { return IsIntOrLarge(t) || t == tyFloat || t == tyBcd; }
bool IsDateTimeType(Byte t) { return t == tyDate || t == tyTime || t == tyTimestamp; }
// A range test: it relies on the comparison codes being numbered consecutively from opEqual to
// opLessEqual.
bool IsComparison(Byte op) { return op >= opEqual && op <= opLessEqual; }

// Gives 0 for strings, byte types and the untyped 0, whose sizes must come from their operands or
// arguments.
Integer SizeOfType(Byte t) {
  switch (t) {
    case tyDate: case tyInteger: case tyTime: return 4;
    case tyBlob: case tyFloat: case tyTimestamp: case tyLargeInt: return 8;
    case tyBoolean: case tySmallInt: case tyWord: return 2;
    case tyBcd: return 34;
    default: return 0;
  }
}

// True only for a literal NULL; a column is not one, whatever it may hold at run time.
bool IsNullConstant(const TExpToken* node) { return node->Kind == tkConstant && node->IsNull; }

void TakeType(TExpToken* node, const TExpToken* from) {
  node->DataType = from->DataType;
  node->SubType = from->SubType;
  node->SetDataSize(from->Size);
  node->Scale = from->Scale;
}

// Resets subtype and scale as well, so nothing from an argument or an earlier pass survives in the
// result.
void SetType(TExpToken* node, Byte type, Integer size) {
  node->DataType = type;
  node->SubType = 0;
  node->SetDataSize(size);
  node->Scale = 0;
}

// The type of a string function's result: a BLOB argument gives a Memo.
void TakeStringType(TExpToken* node, const TExpToken* from) {
  node->DataType = from->DataType;
  node->SubType = from->DataType == tyBlob ? FIELD_SUBTYPE_MEMO : from->SubType;
  node->SetDataSize(from->Size);
  node->Scale = 0;
}

// The integer value of a constant; false for anything else.
bool IntegerConstant(const TExpToken* node, Int64& value) {
  // Leaves `value` untouched on failure, so a caller's starting value stays in place.
  if (node == nullptr || node->Kind != tkConstant || node->IsNull) return false;
  switch (node->DataType) {
    case tySmallInt: value = node->GetValueSmallInt(); return true;
    case tyWord: value = node->GetValueWord(); return true;
    case tyInteger: value = node->GetValueInteger(); return true;
    case tyLargeInt: value = node->GetValueInt64(); return true;
    default: return false;
  }
}

// Finds the token where an expression ends, for error positions. It goes to the right child first,
// then to the last non-null argument, then to the operand of a unary operator. For a + UPPER(b) it
// steps to UPPER and then to b.
const TExpToken* RightMost(const TExpToken* node) {
  for (;;) {
    if (node->Right != nullptr) {
      node = node->Right;
      continue;
    }
    const TExpToken* last = nullptr;
    for (auto it = node->Arguments.rbegin(); it != node->Arguments.rend() && last == nullptr; ++it) last = *it;
    if (last != nullptr) {
      node = last;
      continue;
    }
    if (node->Kind == tkUnaryOperator && node->Left != nullptr) {
      node = node->Left;
      continue;
    }
    return node;
  }
}

const char* KindName(Byte kind) {
  switch (kind) {
    case tkUnaryOperator: return "unary operator";
    case tkBinaryOperator: return "binary operator";
    case tkCompareOperator: return "compare operator";
    case tkExtendedOperator: return "extended binary operator";
    case tkColumnName: return "column name";
    case tkConstant: return "constant value";
    case tkFunction: return "function name";
    default: return nullptr;
  }
}

// Reads a text as a date, time or timestamp into the stored form; false when it does not.
bool TextToDateTimeValue(const String& text, Byte type, std::vector<Byte>& value) {
  // The conversion works in place, so the buffer must hold both the text with its closing zero and
  // a result of up to 8 bytes. A 10-character text gets 11 bytes, and a date result is then cut to
  // 4. Refilling the buffer on each call lets a caller try another type after a failure.
  value.assign(std::max<size_t>(text.size() + 1, 8), 0);
  std::copy(text.begin(), text.end(), value.begin());
  if (!TextToDateTimeField(value.data(), static_cast<Integer>(value.size()), type)) return false;
  value.resize(static_cast<size_t>(SizeOfType(type)));
  return true;
}

}  // namespace

// ErrorCode starts as the invalid-filter code and is read when an error is raised. Owner may be
// null; it is tested before it is asked for a source table.
TExpressionVerifier::TExpressionVerifier(IExpVerifierOwner* owner) : Owner(owner), ErrorCode(ZDB_INVALIDFILTER) {}

TExpressionVerifier::~TExpressionVerifier() = default;

// `data` is handed back as the first argument of each resolver call. With no resolver, column
// nodes keep the type they already carry.
void TExpressionVerifier::SetColumnResolver(void* data, TExpColumnResolver resolver) {
  FResolverData = data;
  FResolver = resolver;
}

void TExpressionVerifier::Verify(TExpToken* tree, bool allowNull, bool makeConditions) {
  // The root gets a null parent, which MakeBooleanCondition treats as a condition position.
  if (tree != nullptr) VerifyToken(tree, nullptr, allowNull, makeConditions);
}

// --- errors -------------------------------------------------------------------------------

void TExpressionVerifier::RaiseErrorAt(Integer line, Integer column, const String& message) {
  TEngineErrorContext context;
  // The names are refreshed just before use, so the error reports the names that ErrorNames
  // supplies at that moment.
  if (ErrorNames != nullptr) ErrorNames->GetErrorNames(DatabaseName, TableName);
  context.Database = DatabaseName;
  context.Table = TableName;
  // The cut comes after the context is appended, so a long message loses its context first.
  context.Message = (message + " in " + Context).substr(0, kMaxMessage);
  context.Line = line;
  context.Column = column;
  RaiseEngineError(ErrorCode, context);
}

void TExpressionVerifier::RaiseErrorAtToken(const TExpToken* node, const String& message) {
  // Reports the end of the expression rather than the node's own position, which suits something
  // missing after it. RaiseExpected uses the node itself.
  const TExpToken* at = RightMost(node);
  RaiseErrorAt(at->Line, at->Column, message);
}

void TExpressionVerifier::RaiseExpected(const TExpToken* node, const String& item) {
  RaiseErrorAt(node->Line, node->Column, "Expected " + item + " but instead found " + node->Text);
}

// `kinds` is a bit mask with one bit per kind number. Bits without a name are skipped, and two
// kinds are joined as "x, or y".
void TExpressionVerifier::RaiseExpectedKind(const TExpToken* node, Word kinds) {
  std::vector<String> names;
  for (Byte k = 0; k < 16; ++k)
    if ((kinds & (1u << k)) != 0 && KindName(k) != nullptr) names.push_back(KindName(k));
  String text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? ", or " : ", ";
    text += names[i];
  }
  RaiseExpected(node, text);
}

void TExpressionVerifier::RequireColumnName(const TExpToken* node) {
  if (node->Kind != tkColumnName) RaiseExpectedKind(node, ExpKindBit(tkColumnName));
}

void TExpressionVerifier::RequireConstant(const TExpToken* node) {
  if (node->Kind != tkConstant) RaiseExpectedKind(node, ExpKindBit(tkConstant));
}

void TExpressionVerifier::RequireColumnOrConstant(const TExpToken* node) {
  if (node->Kind != tkColumnName && node->Kind != tkConstant)
    RaiseExpectedKind(node, ExpKindBit(tkColumnName) | ExpKindBit(tkConstant));
}

// --- type checks --------------------------------------------------------------------------

void TExpressionVerifier::CheckArgumentType(const TExpToken* node, const TExpTypeSet& set, bool allowNull) {
  // Reads the node's type, so VerifyToken must have run on the node first; before that a column or
  // function may not have its type yet.
  if (!set.Contains(node->DataType, node->SubType, allowNull)) RaiseExpected(node, ExpTypeSetNames(set));
}

void TExpressionVerifier::CheckArgumentType(const TExpToken* node, TExpTypeSetId set, bool allowNull) {
  CheckArgumentType(node, ExpTypeSet(set), allowNull);
}

void TExpressionVerifier::CheckBlobArgument(const TExpToken* node, bool allowNull) {
  CheckArgumentType(node, Id::Blob, allowNull);
}

void TExpressionVerifier::CheckScalarArgument(const TExpToken* node, bool allowNull) {
  CheckArgumentType(node, Id::Scalar, allowNull);
}

void TExpressionVerifier::CheckBooleanOrIntegerArgument(const TExpToken* node, bool allowNull) {
  CheckArgumentType(node, Id::BooleanOrInteger, allowNull);
}

void TExpressionVerifier::CheckNumericArgument(const TExpToken* node, bool allowNull) {
  CheckArgumentType(node, Id::Numeric, allowNull);
}

void TExpressionVerifier::CheckNumericOrDateTimeArgument(const TExpToken* node, bool allowNull) {
  CheckArgumentType(node, Id::NumericOrDateTime, allowNull);
}

void TExpressionVerifier::CheckIntegerArgument(const TExpToken* node, bool allowNull) {
  CheckArgumentType(node, Id::Integer, allowNull);
}

void TExpressionVerifier::CheckDateTimeArgument(const TExpToken* node, bool allowNull) {
  CheckArgumentType(node, Id::DateTime, allowNull);
}

// Anything that is not a string is tested as a Memo, so a BLOB with another subtype is refused. An
// integer argument therefore reports "NULL, Memo expression" as the expected item.
void TExpressionVerifier::CheckStringArgument(const TExpToken* node, bool allowNull) {
  CheckArgumentType(node, node->DataType == tyString ? Id::String : Id::Memo, allowNull);
}

void TExpressionVerifier::CheckUnaryOperand(const TExpToken* node, bool allowNull) {
  if (node->Left == nullptr) RaiseExpected(node, "expression");
  // NOT takes a Boolean only, yet NOT IntColumn passes when conditions are being made: the column
  // has by then been rewritten as a comparison, which is Boolean.
  CheckArgumentType(node->Left, node->Code == opNot ? Id::Boolean : Id::Numeric, allowNull);
}

// Works in two steps: the operator alone limits the left side, then the left side's type picks the
// set for the right side. The rules are not symmetric, so the operands must not be swapped by a
// caller. An operator without a rule returns unchecked.
void TExpressionVerifier::CheckOperands(Byte op, const TExpToken* left, const TExpToken* right, bool allowNull) {
  Id leftSet;
  switch (op) {
    case opAnd: case opOr: leftSet = Id::Boolean; break;
    case opEqual: case opNotEqual: leftSet = Id::Any; break;
    case opGreater: case opLess: case opGreaterEqual: case opLessEqual: leftSet = Id::Ordered; break;
    case opAdd: leftSet = Id::Addable; break;
    case opSubtract: leftSet = Id::Subtractable; break;
    case opMultiply: case opDivide: leftSet = Id::Numeric; break;
    case opMod: leftSet = Id::Integer; break;
    default: return;
  }
  CheckArgumentType(left, leftSet, allowNull);

  const Byte lt = left->DataType;
  const bool memo = lt == tyBlob && left->SubType == FIELD_SUBTYPE_MEMO;
  // A string on the right is held to the string subtypes. Any other right side is tested against
  // the wider set, so the error message names BLOBs as well.
  const Id stringish = right->DataType == tyString ? Id::String : Id::StringOrBlob;
  const bool equality = op == opEqual || op == opNotEqual;
  // Turned off when the left type has no rule for the right side, as with an untyped NULL on the
  // left; the right operand is then accepted as it is.
  bool check = true;
  Id rightSet = Id::Nothing;
  switch (op) {
    case opAnd:
    case opOr:
      check = lt == tyBoolean;
      rightSet = Id::Boolean;
      break;
    case opEqual: case opNotEqual: case opGreater: case opLess: case opGreaterEqual: case opLessEqual:
      // The memo test must come before the general BLOB test. Other BLOBs get the Nothing set, so
      // only an untyped NULL can stand opposite them. Integers accept a Boolean only for equality:
      // IntColumn = TRUE passes and IntColumn > TRUE does not.
      if (lt == tyString || memo) rightSet = stringish;
      else if (lt == tyBlob) rightSet = Id::Nothing;
      else if (IsIntOrLarge(lt)) rightSet = equality ? Id::NumericOrBoolean : Id::Numeric;
      else if (lt == tyFloat || lt == tyBcd) rightSet = Id::Numeric;
      else if (lt == tyDate || lt == tyTimestamp) rightSet = Id::DateOrTimestamp;
      else if (lt == tyTime) rightSet = Id::Time;
      else if (lt == tyBoolean && equality) rightSet = Id::BooleanOrInteger;
      else if ((lt == tyBytes || lt == tyVarBytes) && equality) rightSet = Id::Bytes;
      else check = false;
      break;
    case opAdd:
      // An integer on the left may be added to a date, and a date on the left accepts integers
      // only. Date plus date and date plus float are therefore refused.
      if (lt == tyString || memo) rightSet = stringish;
      else if (lt == tyBlob) rightSet = Id::Nothing;
      else if (IsIntOrLarge(lt)) rightSet = Id::NumericOrDateTime;
      else if (lt == tyFloat || lt == tyBcd) rightSet = Id::Numeric;
      else if (IsDateTimeType(lt)) rightSet = Id::Integer;
      else check = false;
      break;
    case opSubtract:
      // A date minus an integer is accepted but an integer minus a date is not. ResultTypeOf does
      // not make that distinction, so this check has to come first.
      if (IsNumericType(lt)) rightSet = Id::Numeric;
      else if (lt == tyDate) rightSet = Id::IntegerOrDate;
      else if (lt == tyTime) rightSet = Id::IntegerOrTime;
      else if (lt == tyTimestamp) rightSet = Id::IntegerOrDateTime;
      else check = false;
      break;
    case opMultiply:
    case opDivide:
      rightSet = Id::Numeric;
      break;
    default:
      // Only opMod arrives here, since operators without a left set returned above.
      rightSet = Id::Integer;
      break;
  }
  if (check) CheckArgumentType(right, rightSet, allowNull);
}

// `declared` chooses the set and `actual` is tested against it. A declared Float refuses a Boolean
// where a declared Integer accepts one, so the direction matters. An untyped `declared`, if
// allowed at all, leaves `actual` unchecked.
void TExpressionVerifier::CheckComparable(const TExpToken* declared, const TExpToken* actual, bool allowNull) {
  CheckArgumentType(declared, Id::Any, allowNull);
  const Byte dt = declared->DataType;
  Id set;
  if (dt == tyString) set = actual->DataType == tyString ? Id::String : Id::StringOrBlob;
  else if (dt == tyDate || dt == tyTimestamp) set = Id::DateOrTimestamp;
  else if (dt == tyBlob && declared->SubType == FIELD_SUBTYPE_MEMO) set = actual->DataType == tyString ? Id::String : Id::Memo;
  else if (dt == tyBlob) set = Id::Blob;
  else if (dt == tyBoolean) set = Id::BooleanOrInteger;
  else if (IsIntOrLarge(dt)) set = Id::NumericOrBoolean;
  else if (dt == tyFloat || dt == tyBcd) set = Id::Numeric;
  else if (dt == tyBytes || dt == tyVarBytes) set = Id::Bytes;
  else if (dt == tyTime) set = Id::Time;
  else return;
  CheckArgumentType(actual, set, allowNull);
}

void TExpressionVerifier::CheckCastOperand(const TExpToken* operand, const TExpToken* cast, bool allowNull) {
  // The target type must be known even where NULLs are allowed, hence the fixed false. Strings,
  // BLOBs and byte types as targets then accept any operand, while the other targets exclude BLOBs
  // and strings of subtype 50.
  CheckArgumentType(cast, Id::Any, false);
  const Byte target = cast->DataType;
  TExpTypeSet set;
  if (target == tyDate)
    set = TExpTypeSet({tyString, tyDate, tyBytes, tyTimestamp, tyVarBytes}, {0, 31});
  else if (target == tyBoolean || IsNumericType(target))
    set = TExpTypeSet({tyString, tyBoolean, tySmallInt, tyInteger, tyFloat, tyBcd, tyBytes, tyWord, tyVarBytes, tyLargeInt}, {0, 21, 29, 31});
  else if (target == tyTime)
    set = TExpTypeSet({tyString, tyBytes, tyTime, tyTimestamp, tyVarBytes}, {0, 31});
  else if (target == tyTimestamp)
    set = TExpTypeSet({tyString, tyDate, tyBytes, tyTime, tyTimestamp, tyVarBytes}, {0, 31});
  else
    return;
  CheckArgumentType(operand, set, allowNull);
}

// --- result types -------------------------------------------------------------------------

namespace {

// Looks up the result for one order of operands, with 0 meaning no rule. The first matching line
// wins, so the narrower integer cases must stay above the wider ones that include LargeInt.
Byte ResultTypeOrdered(Byte op, Byte l, Byte r) {
  switch (op) {
    case opAdd:
      if (l == tyString && r == tyString) return tyString;
      if (l == tyString && r == tyBlob) return tyBlob;
      if (l == tyBlob && (r == tyString || r == tyBlob)) return tyBlob;
      if (l == tyDate && IsIntType(r)) return tyDate;
      if (IsIntType(l) && IsIntType(r)) return tyInteger;
      // The other operand's type wins over an integer. LargeInt plus LargeInt is left to the next
      // line, and SmallInt plus LargeInt gives LargeInt here.
      if (IsIntOrLarge(l) && (r == tyDate || r == tyFloat || r == tyBcd || r == tyTime || r == tyTimestamp || (r == tyLargeInt && IsIntType(l)))) return r;
      if (l == tyLargeInt && IsIntOrLarge(r)) return tyLargeInt;
      if (l == tyFloat && IsNumericType(r)) return tyFloat;
      if (l == tyBcd && (IsIntOrLarge(r) || r == tyBcd)) return tyBcd;
      if (l == tyBcd && r == tyFloat) return tyFloat;
      if (l == tyTime && IsIntOrLarge(r)) return tyTime;
      if (l == tyTimestamp && IsIntOrLarge(r)) return tyTimestamp;
      return 0;
    case opSubtract:
      // The difference of two dates, like that of two times further down, is an Integer, while a
      // timestamp minus any date or time type is a Float.
      if (l == tyDate && r == tyDate) return tyInteger;
      if (l == tyDate && IsIntOrLarge(r)) return tyDate;
      if (IsIntType(l) && IsIntType(r)) return tyInteger;
      if (IsIntType(l) && (r == tyFloat || r == tyBcd || r == tyLargeInt)) return r;
      if (l == tyFloat && IsNumericType(r)) return tyFloat;
      if (l == tyBcd && (IsIntOrLarge(r) || r == tyBcd)) return tyBcd;
      if (l == tyBcd && r == tyFloat) return tyFloat;
      if (l == tyTime && IsIntOrLarge(r)) return tyTime;
      if (l == tyTime && r == tyTime) return tyInteger;
      if (l == tyTimestamp && IsDateTimeType(r)) return tyFloat;
      if (l == tyTimestamp && IsIntOrLarge(r)) return tyTimestamp;
      if (l == tyLargeInt && IsIntOrLarge(r)) return tyLargeInt;
      if (l == tyLargeInt && (r == tyFloat || r == tyBcd)) return r;
      return 0;
    case opMultiply:
      // Integers multiply to Integer unless one side is LargeInt, which then decides the result.
      if (IsIntType(l) && IsIntType(r)) return tyInteger;
      if (IsIntOrLarge(l) && IsIntOrLarge(r)) return tyLargeInt;
      if (l == tyFloat && IsNumericType(r)) return tyFloat;
      if (l == tyBcd && (IsIntOrLarge(r) || r == tyBcd)) return tyBcd;
      if (l == tyBcd && r == tyFloat) return tyFloat;
      return 0;
    case opDivide:
      // Dividing two integers gives a Float, so 1 / 2 is not typed as an integer; with a BCD
      // divisor the result stays BCD.
      if (IsIntOrLarge(l) && (IsIntOrLarge(r) || r == tyFloat)) return tyFloat;
      if (IsIntOrLarge(l) && r == tyBcd) return tyBcd;
      if (l == tyFloat && IsNumericType(r)) return tyFloat;
      if (l == tyBcd && (IsIntOrLarge(r) || r == tyBcd)) return tyBcd;
      if (l == tyBcd && r == tyFloat) return tyFloat;
      return 0;
    case opMod:
      if (IsIntType(l) && IsIntType(r)) return tyInteger;
      if (IsIntType(l) && r == tyLargeInt) return tyLargeInt;
      if (l == tyLargeInt && IsIntOrLarge(r)) return tyLargeInt;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// Tries the operands as given and then swapped, so the table can list a pair once. Date plus
// LargeInt has no line of its own and is found as LargeInt plus Date. For subtraction the swap
// would also give integer minus date a type, so this relies on CheckOperands having refused it.
// Operands without a rule, such as an untyped NULL and an Integer, give type 0.
Byte TExpressionVerifier::ResultTypeOf(Byte op, Byte leftType, Byte rightType) {
  if (IsComparison(op) || op == opAnd || op == opOr) return tyBoolean;
  const Byte type = ResultTypeOrdered(op, leftType, rightType);
  return type != 0 ? type : ResultTypeOrdered(op, rightType, leftType);
}

Byte TExpressionVerifier::ResultSubtypeOf(Byte op, Byte leftType, Byte leftSubType, Byte rightType,
                                          Byte rightSubType) {
  if (op != opAdd && op != opSubtract && op != opMultiply && op != opDivide) return 0;
  // One money operand is enough, so money times Integer stays money. The right type is tested to
  // keep the subtype to numeric results.
  if ((leftSubType == FIELD_SUBTYPE_MONEY || rightSubType == FIELD_SUBTYPE_MONEY) && IsNumericType(rightType))
    return FIELD_SUBTYPE_MONEY;
  // Text joined with a BLOB becomes a Memo. String plus string falls through to 0, so a
  // fixed-length subtype is not carried into the sum.
  if (op == opAdd && ((leftType == tyString && rightType == tyBlob) || leftType == tyBlob)) return FIELD_SUBTYPE_MEMO;
  return 0;
}

// --- rewriting and sizes ------------------------------------------------------------------

void TExpressionVerifier::MakeBooleanCondition(TExpToken* node, bool makeConditions) {
  if (!makeConditions) return;
  const Byte t = node->DataType;
  if (t != tyBoolean && !IsIntOrLarge(t)) return;
  // A value is a condition at the root or under NOT, AND or OR. Under another operator, such as
  // the + in a + 1, the value itself is wanted and stays as it is.
  if (node->Parent != nullptr) {
    const Byte code = node->Parent->Code;
    if (code != opNot && code != opAnd && code != opOr) return;
  }
  // The node keeps its place in the tree, so the parent's links stay valid.
  TExpToken* copy = new TExpToken();
  copy->Assign(*node);
  copy->Line = node->Line;
  copy->Column = node->Column;
  copy->OuterSource = node->OuterSource;
  copy->Parent = node;
  // These children still name the original node as their parent, but that node is about to become
  // the comparison one level higher.
  for (TExpToken* child : {copy->Left, copy->Right})
    if (child != nullptr) child->Parent = copy;
  for (TExpToken* arg : copy->Arguments)
    if (arg != nullptr) arg->Parent = copy;

  TExpToken* trueValue = new TExpToken();
  trueValue->Kind = tkConstant;
  trueValue->Text = "TRUE";
  trueValue->DataType = tyBoolean;
  trueValue->SetDataSize(2);
  // A Boolean is stored in two bytes, matching the size set just above, with 1 for true.
  trueValue->SetValueWord(1);
  trueValue->Line = node->Line;
  trueValue->Column = node->Column;
  trueValue->Query = node->Query;
  trueValue->Parent = node;

  // From here the node itself is the comparison. What described the old column or function is
  // cleared, because it now belongs to the copy and would be wrong on an operator.
  node->Kind = tkBinaryOperator;
  node->Code = opEqual;
  node->Text = "=";
  node->ColumnName.clear();
  node->TableQualifier.clear();
  node->FieldNumber = 0;
  node->ColumnSource = nullptr;
  node->OuterSource = nullptr;
  node->IsNull = false;
  node->Arguments.clear();
  SetType(node, tyBoolean, 2);
  node->Left = copy;
  node->Right = trueValue;
}

// Works out the stored size of a CAST from its arguments: 0 is the operand, 1 the length and 2 the
// scale. Length and scale must be literals because the size is fixed now, before a record is read.
void TExpressionVerifier::SetCastSize(TExpToken* cast) {
  const TExpToken* operand = cast->GetArgument(0);
  const TExpToken* length = cast->GetArgument(1);
  auto lengthError = [&]() { RaiseErrorAt(cast->Line, cast->Column, kLengthMessage + IntToStr(kMaxCastLength)); };
  // The type is tested first, so a text length reports the expected types; an integer column
  // passes that test and then gets the length message.
  auto lengthValue = [&](Int64& value) {
    CheckIntegerArgument(length, false);
    if (!IntegerConstant(length, value)) lengthError();
  };
  switch (cast->DataType) {
    case tyString:
      if (cast->SubType == FIELD_SUBTYPE_GUID) {
        // A GUID has a fixed size, so a given length is ignored.
        cast->SetDataSize(39);
      } else if (length != nullptr) {
        Int64 n = 0;
        lengthValue(n);
        // The limit applies to bytes, and wide strings count two per character: length 256 gives
        // 512 and passes, 257 gives 514 and raises.
        const Int64 bytes = cast->SubType == FIELD_SUBTYPE_WIDE_STRING ? n * 2 : n;
        if (bytes < 1 || bytes > kMaxCastLength) lengthError();
        // A string's size is one more than its character count, so length 20 gives 21.
        // SizeRepeatByConstantCount and the string sums depend on this extra position.
        cast->SetDataSize(static_cast<Integer>(n) + 1);
      } else {
        cast->SetDataSize(operand != nullptr ? operand->Size : 10);
      }
      break;
    case tyBlob:
      cast->SetDataSize(operand != nullptr ? operand->Size : SizeOfType(tyBlob));
      break;
    case tyBcd: {
      cast->SetDataSize(34);
      const TExpToken* scale = cast->GetArgument(2);
      // The scale is read only when a length is given too; otherwise the node keeps the Scale it
      // came with.
      if (length != nullptr && scale != nullptr) {
        CheckIntegerArgument(scale, false);
        Int64 n = -1;
        // 4 passes and 5 raises. The error is placed on the scale argument, whereas length errors
        // point at the CAST itself.
        if (!IntegerConstant(scale, n) || n < 0 || n > kMaxCastScale) RaiseErrorAtToken(scale, kScaleMessage);
        cast->Scale = static_cast<Byte>(n);
      }
      break;
    }
    case tyBytes:
    case tyVarBytes: {
      // The operand's size is the default and an explicit length replaces it. Either way the
      // result must lie in 1 to 512, and no extra position is added as it is for strings.
      Int64 n = operand != nullptr ? operand->Size : 0;
      if (length != nullptr) lengthValue(n);
      if (n < 1 || n > kMaxCastLength) lengthError();
      cast->SetDataSize(static_cast<Integer>(n));
      break;
    }
    default:
      cast->SetDataSize(SizeOfType(cast->DataType));
      break;
  }
}

// Converts `other` when it is a text literal facing a date, time or timestamp. It works in one
// direction only, so callers call it twice with the operands swapped. In any other case it changes
// nothing.
void TExpressionVerifier::CoerceStringConstant(TExpToken* typed, TExpToken* other) {
  if (!IsDateTimeType(typed->DataType)) return;
  if (other->Kind != tkConstant || other->DataType != tyString || other->IsNull) return;
  std::vector<Byte> value;
  // On failure `other` is still a string, which the date check refuses by raising, so the lines
  // below run only with a converted value.
  if (!TextToDateTimeValue(other->GetValueText(), typed->DataType, value)) CheckDateTimeArgument(other, true);
  other->DataType = typed->DataType;
  other->SubType = typed->SubType;
  other->SetDataSize(static_cast<Integer>(value.size()));
  other->SetValueBytes(value.data(), static_cast<Integer>(value.size()));
  other->Scale = typed->Scale;
}

void TExpressionVerifier::ConvertDateTimeConstant(TExpToken* node) {
  // Only a literal can be read now; a column's text is unknown until a record is read.
  std::vector<Byte> value;
  if (node->Kind == tkConstant && !node->IsNull) {
    const String text = node->GetValueText();
    // The first type that can read the text wins, so the order matters: date, then time, then
    // timestamp.
    for (Byte type : {tyDate, tyTime, tyTimestamp}) {
      if (TextToDateTimeValue(text, type, value)) {
        node->DataType = type;
        node->SubType = 0;
        node->SetDataSize(static_cast<Integer>(value.size()));
        node->SetValueBytes(value.data(), static_cast<Integer>(value.size()));
        return;
      }
    }
  }
  // Reached with the node still a string, whether it is a column, a NULL or unreadable text, and
  // so raises the usual type error.
  CheckDateTimeArgument(node, true);
}

// Gives one common type to a list of alternatives, starting at argument `first` so that IF can
// leave out its condition. The arguments must already be verified. Literals are matched to their
// neighbours, the neighbours are compared, and the result type is taken last, when the conversions
// are done.
void TExpressionVerifier::VerifyCoalesce(TExpToken* node, const String& name, Integer first, bool makeConditions) {
  const Integer count = node->ArgumentCount();
  bool found = false;
  // Only literal NULLs count as missing. With an empty list nothing is found, and Arg then raises
  // before the message below is used.
  for (Integer i = first; i < count && !found; ++i) found = !IsNullConstant(Arg(node, i));
  if (!found)
    RaiseErrorAtToken(Arg(node, first), "At least one of the " + name + " expression " +
                                             "arguments must be a non-NULL value");
  for (Integer i = first + 1; i < count; ++i) {
    TExpToken* previous = Arg(node, i - 1);
    TExpToken* current = Arg(node, i);
    // Both directions are tried before the comparison, so a date column next to a text literal is
    // compared as two dates whichever comes first.
    CoerceStringConstant(previous, current);
    CoerceStringConstant(current, previous);
    CheckComparable(previous, current, true);
  }
  TakeType(node, Arg(node, first));
  // Starts from the first argument and moves on only for a larger size or scale. Strings of sizes
  // 11 and 21 give 21; equal sizes keep the earlier argument's type.
  for (Integer i = first; i < count; ++i) {
    const TExpToken* a = Arg(node, i);
    if (a->Size > node->Size || a->Scale > node->Scale) TakeType(node, a);
  }
  MakeBooleanCondition(node, makeConditions);
}

// --- the walk -----------------------------------------------------------------------------

TExpToken* TExpressionVerifier::Arg(TExpToken* node, Integer n) {
  // Turns a missing argument into an error placed at the last token present, so callers can use
  // the result without a null test. Some call it only for that effect.
  TExpToken* a = node->GetArgument(n);
  if (a == nullptr) RaiseErrorAtToken(node, "Expected expression but instead found " + RightMost(node)->Text);
  return a;
}

void TExpressionVerifier::VerifyArgs(TExpToken* node, bool allowNull, bool makeConditions) {
  for (Integer i = 0; i < node->ArgumentCount(); ++i) VerifyToken(Arg(node, i), node, allowNull, makeConditions);
}

void TExpressionVerifier::VerifyToken(TExpToken* node, TExpToken* parent, bool allowNull, bool makeConditions) {
  // Set before anything else because MakeBooleanCondition looks at the parent to decide whether
  // this node is a condition.
  node->Parent = parent;
  switch (node->Kind) {
    case tkUnaryOperator: {
      if (node->Left == nullptr) RaiseExpected(node, "expression");
      VerifyToken(node->Left, node, allowNull, makeConditions);
      CheckUnaryOperand(node, allowNull);
      TakeType(node, node->Left);
      // The result is Boolean even when the operand was an untyped NULL, whose type 0 was just
      // copied.
      if (node->Code == opNot) {
        node->DataType = tyBoolean;
        node->SubType = 0;
      }
      break;
    }
    case tkBinaryOperator:
    case tkCompareOperator: {
      if (node->Left == nullptr || node->Right == nullptr) RaiseExpected(node, "expression");
      // These pointers stay valid although verifying may rewrite a child as a comparison, because
      // the rewrite reuses the same node object.
      TExpToken* left = node->Left;
      TExpToken* right = node->Right;
      VerifyToken(left, node, allowNull, makeConditions);
      VerifyToken(right, node, allowNull, makeConditions);
      // Must come before CheckOperands: DateColumn = 'text' would otherwise be refused as a date
      // compared with a string.
      CoerceStringConstant(left, right);
      CoerceStringConstant(right, left);
      CheckOperands(node->Code, left, right, allowNull);
      node->DataType = ResultTypeOf(node->Code, left->DataType, right->DataType);
      node->SubType = ResultSubtypeOf(node->Code, left->DataType, left->SubType, right->DataType, right->SubType);
      const bool textual = (left->DataType == tyString || left->DataType == tyBlob) && (right->DataType == tyString || right->DataType == tyBlob);
      node->Scale = 0;
      if (node->Code == opAdd && textual) {
        // Each size includes one position beyond the characters and the sum needs only one, so 11
        // and 21 give 31.
        node->SetDataSize(left->Size + right->Size - 1);
      } else {
        // Non-text results have a size fixed by their type, and a type of 0 gives size 0. Only BCD
        // carries a scale, the larger of the two.
        node->SetDataSize(SizeOfType(node->DataType));
        if (node->DataType == tyBcd) node->Scale = std::max(left->Scale, right->Scale);
      }
      break;
    }
    case tkExtendedOperator:
      VerifyExtended(node, allowNull, makeConditions);
      break;
    case tkColumnName:
      // The name "*" stands for no single column, so it is not looked up. A resolver that returns
      // false means the name is unknown.
      if (node->ColumnName != "*" && FResolver != nullptr && !FResolver(FResolverData, node))
        RaiseExpectedKind(node, ExpKindBit(tkColumnName));
      MakeBooleanCondition(node, makeConditions);
      break;
    case tkConstant:
      // A literal can be a whole condition too: a bare 1 at the root becomes 1 = TRUE.
      MakeBooleanCondition(node, makeConditions);
      break;
    case tkFunction:
      VerifyFunction(node, allowNull, makeConditions);
      break;
    default:
      RaiseExpectedKind(node, ExpKindBit(tkUnaryOperator) | ExpKindBit(tkBinaryOperator) |
                                  ExpKindBit(tkCompareOperator) | ExpKindBit(tkExtendedOperator) |
                                  ExpKindBit(tkColumnName) | ExpKindBit(tkConstant) | ExpKindBit(tkFunction));
  }
}

void TExpressionVerifier::VerifyExtended(TExpToken* node, bool allowNull, bool makeConditions) {
  switch (node->Code) {
    case opLike:
    case opNotLike: {
      // Looks at two arguments, or three when a third is given. The lower bound of 2 in the loop
      // makes Arg raise when the second is missing.
      const Integer count = std::min<Integer>(node->ArgumentCount(), 3);
      for (Integer i = 0; i < std::max<Integer>(count, 2); ++i) {
        TExpToken* a = Arg(node, i);
        VerifyToken(a, node, allowNull, makeConditions);
        CheckStringArgument(a, allowNull);
      }
      break;
    }
    case opInList:
    case opNotInList:
    case opBetween:
    case opNotBetween:
    case opInSubQuery:
    case opNotInSubQuery: {
      TExpToken* tested = Arg(node, 0);
      VerifyToken(tested, node, allowNull, makeConditions);
      const bool subQuery = node->Code == opInSubQuery || node->Code == opNotInSubQuery;
      // The subquery forms have exactly one argument to compare with the tested value. The others
      // check each argument given, and at least one must follow the tested value.
      const Integer count = subQuery ? 2 : std::max<Integer>(node->ArgumentCount(), 2);
      for (Integer i = 1; i < count; ++i) {
        TExpToken* a = Arg(node, i);
        VerifyToken(a, node, allowNull, makeConditions);
        // The tested value may itself be converted: if it is a text literal and the first item is
        // a date, it becomes a date and later items are matched against that.
        CoerceStringConstant(tested, a);
        CoerceStringConstant(a, tested);
        // Lists and ranges alike use the rules of equality, whichever operator the node holds.
        CheckOperands(opEqual, tested, a, allowNull);
      }
      break;
    }
    default:
      RaiseExpected(node, "expression");
  }
  // All forms that pass give a Boolean, whatever their operands were.
  SetType(node, tyBoolean, 2);
}

namespace {

// The built-in functions whose checks are only "argument n is of kind k" and whose result is a
// fixed type or an argument's type. The others keep their own rules in VerifyFunction.
enum class TArgKind : Byte { None, String, Integer, Numeric, Any };
// ArgType copies the argument's type unchanged, while ArgStringType also turns a BLOB argument
// into a Memo result.
enum class TResultKind : Byte { Integer, LargeInt, Float, ArgType, ArgStringType };

struct TFunctionSignature {
  Byte Code;
  // Entries left out of a row are zero-initialised, which is None only as long as None is the
  // first enumerator.
  std::array<TArgKind, 3> Args;  // None ends the list
  Byte Required;                 // later arguments are checked only when given
  TResultKind Result;
  // Counts from 0: fnReplace uses 2, its third argument, and the trim functions use 1, their
  // second.
  Byte From = 0;  // the argument whose type the result takes
};

using A = TArgKind;
using R = TResultKind;
// A row here takes precedence over a case in VerifyFunctionOfItsOwn, because the table is tried
// first. In fnRound's row the Integer argument lies beyond Required, so it may be left out but is
// checked when given.
constexpr TFunctionSignature kSignatures[] = {
    {fnCount, {A::Any}, 1, R::Integer},
    {fnUpper, {A::String}, 1, R::ArgStringType},
    {fnLower, {A::String}, 1, R::ArgStringType},
    {fnSubstring, {A::String, A::Integer, A::Integer}, 2, R::ArgStringType},
    {fnReplace, {A::String, A::String, A::String}, 3, R::ArgStringType, 2},
    {fnPosition, {A::String, A::String}, 2, R::Integer},
    {fnOccurs, {A::String, A::String}, 2, R::Integer},
    {fnLength, {A::String}, 1, R::Integer},
    {fnLTrim, {A::String, A::String}, 2, R::ArgStringType, 1},
    {fnRTrim, {A::String, A::String}, 2, R::ArgStringType, 1},
    {fnAllTrim, {A::String, A::String}, 2, R::ArgStringType, 1},
    {fnLeft, {A::String, A::Integer}, 2, R::ArgStringType},
    {fnRight, {A::String, A::Integer}, 2, R::ArgStringType},
    {fnRepeat, {A::String, A::Integer}, 2, R::ArgStringType},
    {fnYearsFromMSecs, {A::Numeric}, 1, R::Integer},
    {fnDaysFromMSecs, {A::Numeric}, 1, R::Integer},
    {fnHoursFromMSecs, {A::Numeric}, 1, R::Integer},
    {fnMinsFromMSecs, {A::Numeric}, 1, R::Integer},
    {fnSecsFromMSecs, {A::Numeric}, 1, R::Integer},
    {fnMSecsFromMSecs, {A::Numeric}, 1, R::Integer},
    {fnSign, {A::Numeric}, 1, R::Integer},
    {fnAbs, {A::Numeric}, 1, R::ArgType},
    {fnRound, {A::Numeric, A::Integer}, 1, R::ArgType},
    {fnTruncate, {A::Numeric, A::Integer}, 1, R::ArgType},
    {fnACos, {A::Numeric}, 1, R::Float},
    {fnASin, {A::Numeric}, 1, R::Float},
    {fnATan, {A::Numeric}, 1, R::Float},
    {fnCos, {A::Numeric}, 1, R::Float},
    {fnCot, {A::Numeric}, 1, R::Float},
    {fnDegrees, {A::Numeric}, 1, R::Float},
    {fnExp, {A::Numeric}, 1, R::Float},
    {fnLog, {A::Numeric}, 1, R::Float},
    {fnLog10, {A::Numeric}, 1, R::Float},
    {fnRadians, {A::Numeric}, 1, R::Float},
    {fnSin, {A::Numeric}, 1, R::Float},
    {fnSqrt, {A::Numeric}, 1, R::Float},
    {fnTan, {A::Numeric}, 1, R::Float},
    {fnATan2, {A::Numeric, A::Numeric}, 2, R::Float},
    {fnPower, {A::Numeric, A::Numeric}, 2, R::Float},
    {fnCeiling, {A::Numeric}, 1, R::LargeInt},
    {fnFloor, {A::Numeric}, 1, R::LargeInt},
    {fnPi, {}, 0, R::Float},
    {fnRand, {A::Integer}, 0, R::Float},
};

// A null result is not an error; it sends the function on to its own rules.
const TFunctionSignature* FindSignature(Byte code) {
  for (const TFunctionSignature& s : kSignatures)
    if (s.Code == code) return &s;
  return nullptr;
}

}  // namespace

// Returns false with the node untouched when the code has no row. Otherwise it checks the
// arguments, sets the result type and returns true. The arguments must have been verified before,
// as their types are read here.
bool TExpressionVerifier::VerifyBySignature(TExpToken* node, bool allowNull) {
  const TFunctionSignature* signature = FindSignature(node->Code);
  if (signature == nullptr) return false;
  for (Integer i = 0; i < Integer(signature->Args.size()); ++i) {
    const TArgKind kind = signature->Args[size_t(i)];
    if (kind == TArgKind::None) break;
    // Stops quietly at an optional argument that is absent. A required one falls through to Arg,
    // which raises.
    if (i >= signature->Required && i >= node->ArgumentCount()) break;
    const TExpToken* arg = Arg(node, i);
    switch (kind) {
      case TArgKind::String: CheckStringArgument(arg, allowNull); break;
      case TArgKind::Integer: CheckIntegerArgument(arg, allowNull); break;
      case TArgKind::Numeric: CheckNumericArgument(arg, allowNull); break;
      case TArgKind::Any:
      case TArgKind::None: break;
    }
  }
  switch (signature->Result) {
    case TResultKind::Integer: SetType(node, tyInteger, 4); break;
    case TResultKind::LargeInt: SetType(node, tyLargeInt, 8); break;
    case TResultKind::Float: SetType(node, tyFloat, 8); break;
    case TResultKind::ArgType: TakeType(node, Arg(node, signature->From)); break;
    case TResultKind::ArgStringType: TakeStringType(node, Arg(node, signature->From)); break;
  }
  return true;
}

void TExpressionVerifier::VerifyFunction(TExpToken* node, bool allowNull, bool makeConditions) {
  const Byte code = node->Code;
  // A custom function verifies its arguments itself against its declared parameters, so it leaves
  // before VerifyArgs to avoid verifying them twice.
  if (code == fnCustom) {
    VerifyCustomFunction(node, allowNull, makeConditions);
    return;
  }
  if (code == fnNullIf) {
    // Must happen before the arguments are verified, or the slot from an earlier Verify would be
    // treated as a third value.
    DropNullIfWorkSlot(node);
    // Called only to raise when the second argument is missing.
    Arg(node, 1);
  }
  VerifyArgs(node, allowNull, makeConditions);
  // Relies on the extract codes being consecutive. A text literal is converted before the check,
  // so text that reads as a date is accepted.
  if (code >= fnExtractYear && code <= fnExtractMSecond) {
    TExpToken* from = Arg(node, 0);
    if (from->DataType == tyString) ConvertDateTimeConstant(from);
    CheckDateTimeArgument(from, allowNull);
    SetType(node, tyInteger, 4);
    return;
  }
  if (VerifyBySignature(node, allowNull)) {
    if (code == fnRepeat) SizeRepeatByConstantCount(node);
    return;
  }
  VerifyFunctionOfItsOwn(node, allowNull, makeConditions);
}

// The evaluator's working slot from an earlier pass is not an argument.
void TExpressionVerifier::DropNullIfWorkSlot(TExpToken* node) {
  if (node->ArgumentCount() <= 2) return;
  for (Integer i = 2; i < node->ArgumentCount(); ++i) {
    TExpToken* extra = node->Arguments[static_cast<size_t>(i)];
    // The list holds raw pointers, so the nodes must be freed before resize drops them.
    FreeExpTree(extra);
  }
  node->Arguments.resize(2);
}

void TExpressionVerifier::SizeRepeatByConstantCount(TExpToken* node) {
  Int64 count = 0;
  // A count that is not a literal is unknown here, so the node keeps the size taken from its text
  // argument.
  if (!IntegerConstant(Arg(node, 1), count)) return;
  // A negative or absurd count must neither overflow the size nor reserve memory the
  // evaluation will refuse anyway.
  const Int64 chars = std::min<Int64>(std::max<Int64>(count, 0), ExpMaxValueSize);
  // A text of size 11 has 10 characters, so three repeats give 10 * 3 + 1 = 31. The final clamp
  // also covers an argument of size 0, for which the formula would go below 1.
  const Int64 size = (static_cast<Int64>(Arg(node, 0)->Size) - 1) * chars + 1;
  node->SetDataSize(static_cast<Integer>(std::clamp<Int64>(size, 1, ExpMaxValueSize)));
}

// The functions outside the signature table, each typed by a rule of its own.
void TExpressionVerifier::VerifyFunctionOfItsOwn(TExpToken* node, bool allowNull, bool makeConditions) {
  // Runs after VerifyArgs, so the argument types are known. The helper `a` raises when an argument
  // is missing.
  const Byte code = node->Code;
  auto a = [&](Integer n) { return Arg(node, n); };
  switch (code) {
    case fnMin:
    case fnMax:
    case fnAvg:
    case fnSum:
    case fnRunSum:
    case fnStdDev:
      VerifyAggregate(node, allowNull);
      break;
    case fnConcat:
      VerifyConcat(node, allowNull);
      break;
    case fnCast:
      // A literal NULL may be cast to any type, even where untyped operands are otherwise refused.
      if (!IsNullConstant(a(0))) CheckCastOperand(a(0), node, allowNull);
      SetCastSize(node);
      MakeBooleanCondition(node, makeConditions);
      break;
    case fnIf:
      CheckBooleanOrIntegerArgument(a(0), allowNull);
      // Makes sure both branches exist, since VerifyCoalesce would be content with the first
      // alone. The condition at 0 is left out of the common type.
      a(2);
      VerifyCoalesce(node, "IF", 1, makeConditions);
      break;
    case fnIfNull:
      a(2);
      VerifyCoalesce(node, "IFNULL", 1, makeConditions);
      break;
    case fnNullIf:
      // Conditions are held back until the work slot is in place. Rewriting first would turn this
      // node into the comparison, and the slot would be added to that instead of to NULLIF.
      VerifyCoalesce(node, "NULLIF", 0, false);
      AddNullIfWorkSlot(node);
      MakeBooleanCondition(node, makeConditions);
      break;
    case fnCoalesce:
      VerifyCoalesce(node, "COALESCE", 0, makeConditions);
      break;
    case fnMod: {
      CheckIntegerArgument(a(0), allowNull);
      CheckIntegerArgument(a(1), allowNull);
      const Byte type = ResultTypeOf(opMod, a(0)->DataType, a(1)->DataType);
      // An untyped operand can leave the type at 0, and the size is then 0 too.
      SetType(node, type, type == tyLargeInt ? 8 : type == tyInteger ? 4 : type == 0 ? 0 : 2);
      break;
    }
    case fnTextSearch:
    case fnTextOccurs:
      VerifyTextSearch(node, allowNull, makeConditions);
      break;
    case fnLastAutoInc:
    case fnIdentCurrent:
      CheckStringArgument(a(0), allowNull);
      // The name must be a literal because the source table is created now. A table from an
      // earlier pass is kept, so verifying again does not create a second one.
      RequireConstant(a(0));
      if (node->ColumnSource == nullptr && Owner != nullptr)
        node->ColumnSource = Owner->CreateSourceTable(a(0)->GetValueText());
      SetType(node, tyInteger, 4);
      break;
    case fnCase:
      // Both lists were verified above as functions of their own.
      a(0);
      // The second list holds the results and was given their common type by the fnCaseThenList
      // rule, which has already run.
      TakeType(node, a(1));
      break;
    case fnCaseWhenList:
      for (Integer i = 0; i < node->ArgumentCount(); ++i) CheckBooleanOrIntegerArgument(a(i), allowNull);
      break;
    case fnCaseThenList:
      VerifyCoalesce(node, "CASE..THEN", 0, makeConditions);
      break;
    default:
      // CURRENT_DATE and the like were typed by the parser.
      break;
  }
}

// Sets the type an aggregate returns, which for sums and averages is often wider than its
// argument. The argument has been verified before this.
void TExpressionVerifier::VerifyAggregate(TExpToken* node, bool allowNull) {
  const Byte code = node->Code;
  TExpToken* x = Arg(node, 0);
  if (code == fnMin || code == fnMax) {
    CheckScalarArgument(x, allowNull);
    // An untyped NULL has no type to pass on, so Float is used.
    if (x->DataType == 0) {
      SetType(node, tyFloat, 8);
    } else {
      TakeType(node, x);
      // The smallest or largest of automatically numbered values is an ordinary number, so that
      // subtype is dropped.
      if (node->SubType == FIELD_SUBTYPE_AUTOINC) node->SubType = 0;
    }
    return;
  }
  if (code == fnAvg)
    CheckNumericOrDateTimeArgument(x, allowNull);
  else
    CheckNumericArgument(x, allowNull);
  // Widens small integers: SmallInt and Word give Integer, and Integer gives LargeInt. Averages
  // follow the same steps, so the average of an Integer is a LargeInt. Other types are kept,
  // except that a standard deviation is a Float.
  if (code == fnStdDev || x->DataType == 0)
    SetType(node, tyFloat, 8);
  else if (x->DataType == tySmallInt || x->DataType == tyWord)
    SetType(node, tyInteger, 4);
  else if (x->DataType == tyInteger)
    SetType(node, tyLargeInt, 8);
  else
    TakeType(node, x);
}

void TExpressionVerifier::VerifyConcat(TExpToken* node, bool allowNull) {
  const TExpToken* l = Arg(node, 0);
  const TExpToken* r = Arg(node, 1);
  CheckStringArgument(l, allowNull);
  CheckStringArgument(r, allowNull);
  // Typed like a + between the same two texts, so both spellings give the same type and size.
  node->DataType = ResultTypeOf(opAdd, l->DataType, r->DataType);
  node->SubType = ResultSubtypeOf(opAdd, l->DataType, l->SubType, r->DataType, r->SubType);
  node->SetDataSize(l->Size + r->Size - 1);
  node->Scale = 0;
}

// The slot the evaluator keeps NULLIF's comparison in.
void TExpressionVerifier::AddNullIfWorkSlot(TExpToken* node) {
  // Becomes argument 2, after the two compared values. DropNullIfWorkSlot removes whatever lies
  // past index 1, so nothing else may be appended there.
  TExpToken* work = new TExpToken();
  node->Arguments.push_back(work);
  work->Kind = tkConstant;
  work->DataType = tyBoolean;
  work->SetDataSize(2);
  work->Line = node->Line;
  work->Column = node->Column;
  work->Parent = node;
}

void TExpressionVerifier::VerifyTextSearch(TExpToken* node, bool allowNull, bool makeConditions) {
  CheckStringArgument(Arg(node, 0), allowNull);
  CheckStringArgument(Arg(node, 1), allowNull);
  // The type test alone would accept an expression or a literal; the second argument has to be a
  // column itself.
  RequireColumnName(Arg(node, 1));
  if (node->Code == fnTextSearch) {
    SetType(node, tyBoolean, 2);
    MakeBooleanCondition(node, makeConditions);
  } else {
    // The count stays an Integer here and is not turned into a condition, unlike the Boolean
    // result above.
    SetType(node, tyInteger, 4);
  }
}

void TExpressionVerifier::VerifyCustomFunction(TExpToken* node, bool allowNull, bool makeConditions) {
  // Custom functions are found by the text of the call, since they share the single code fnCustom.
  const TCustomFunctionDef* function = Engine()->FindFunction(node->Text);
  if (function == nullptr) RaiseExpectedKind(node, ExpKindBit(tkFunction));
  // A temporary node standing for the declared parameter. It takes the text and position of the
  // call, so an error about the declaration itself points at the function.
  TExpToken declared;
  declared.Text = node->Text;
  declared.Line = node->Line;
  declared.Column = node->Column;
  for (Integer n = 0; n < function->ParamCount; ++n) {
    TExpToken* actual = Arg(node, n);
    VerifyToken(actual, node, allowNull, makeConditions);
    declared.DataType = function->Params[static_cast<size_t>(n)].DataType;
    declared.SubType = function->Params[static_cast<size_t>(n)].SubType;
    // Passes true regardless of allowNull, so an untyped NULL is accepted as an argument.
    CheckComparable(&declared, actual, true);
  }
  // The decision uses the DataType already on the node, as the steps above do not set it.
  MakeBooleanCondition(node, makeConditions);
}

bool IsCaseFunction(const TExpToken* node) {
  return node != nullptr && node->Kind == tkFunction && (node->Code == fnUpper || node->Code == fnLower);
}

// True for UPPER(Name) and false for UPPER(a + b), because the argument must be the bare column.
// The null test happens inside IsCaseFunction.
bool IsCaseFunctionOfColumn(const TExpToken* node) {
  if (!IsCaseFunction(node) || node->ArgumentCount() != 1) return false;
  const TExpToken* arg = node->GetArgument(0);
  return arg != nullptr && arg->Kind == tkColumnName;
}

// Matches fnTextSearch only; fnTextOccurs shares its checks but returns a count, so it is not
// included.
bool IsTextSearchFunction(const TExpToken* node) {
  return node != nullptr && node->Kind == tkFunction && node->Code == fnTextSearch;
}

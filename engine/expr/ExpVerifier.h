#pragma once
// Type-checks a parsed expression tree: resolves its columns through the owner, checks every
// operand against the data-type sets, types every node and turns lone Boolean or integer
// operands of a condition into comparisons with TRUE.
#include "engine/expr/ExpOwner.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpTypeSets.h"
#include "platform/rtl/Types.h"

// Fills a column node's field number, data type, subtype, size and scale; false when no
// column has the node's name.
using TExpColumnResolver = bool (*)(void* data, TExpToken* column);

// Node kinds as a 16-bit set (bit n = kind n).
constexpr Word ExpKindBit(TExpTokenKind kind) { return static_cast<Word>(1u << kind); }

class TExpressionVerifier {
 public:
  explicit TExpressionVerifier(IExpVerifierOwner* owner);
  virtual ~TExpressionVerifier();
  TExpressionVerifier(const TExpressionVerifier&) = delete;
  TExpressionVerifier& operator=(const TExpressionVerifier&) = delete;

  IExpVerifierOwner* Owner = nullptr;
  Word ErrorCode;  // 10051 for filters, 11949 for SQL
  String DatabaseName;
  String TableName;
  String Context;
  // When set, DatabaseName and TableName are taken from it as an error is raised.
  const IExpErrorNames* ErrorNames = nullptr;

  // A nil resolver leaves columns untyped.
  void SetColumnResolver(void* data, TExpColumnResolver resolver);
  // The root gets no parent. Filters pass true for both flags.
  void Verify(TExpToken* tree, bool allowNull, bool makeConditions);

  // Raise the type error unless the node belongs to the set.
  void CheckArgumentType(const TExpToken* node, const TExpTypeSet& set, bool allowNull);
  void CheckArgumentType(const TExpToken* node, TExpTypeSetId set, bool allowNull);
  void CheckBlobArgument(const TExpToken* node, bool allowNull);
  void CheckScalarArgument(const TExpToken* node, bool allowNull);
  void CheckBooleanOrIntegerArgument(const TExpToken* node, bool allowNull);
  void CheckNumericArgument(const TExpToken* node, bool allowNull);
  void CheckNumericOrDateTimeArgument(const TExpToken* node, bool allowNull);
  void CheckIntegerArgument(const TExpToken* node, bool allowNull);
  void CheckDateTimeArgument(const TExpToken* node, bool allowNull);
  // String set for a String node, memo for any other.
  void CheckStringArgument(const TExpToken* node, bool allowNull);
  // NOT needs a Boolean operand, the signs a numeric one.
  void CheckUnaryOperand(const TExpToken* node, bool allowNull);
  void CheckOperands(Byte op, const TExpToken* left, const TExpToken* right, bool allowNull);
  void CheckComparable(const TExpToken* declared, const TExpToken* actual, bool allowNull);
  void CheckCastOperand(const TExpToken* operand, const TExpToken* cast, bool allowNull);

  void RequireColumnName(const TExpToken* node);
  void RequireConstant(const TExpToken* node);
  void RequireColumnOrConstant(const TExpToken* node);

  // Raise message, " in " and the context; the token form at the right-most node of the subtree.
  [[noreturn]] void RaiseErrorAt(Integer line, Integer column, const String& message);
  [[noreturn]] void RaiseErrorAtToken(const TExpToken* node, const String& message);
  // "Expected <item> but instead found <node text>" at the node.
  [[noreturn]] void RaiseExpected(const TExpToken* node, const String& item);
  [[noreturn]] void RaiseExpectedKind(const TExpToken* node, Word kinds);

  static Byte ResultTypeOf(Byte op, Byte leftType, Byte rightType);
  static Byte ResultSubtypeOf(Byte op, Byte leftType, Byte leftSubType, Byte rightType, Byte rightSubType);
  void MakeBooleanCondition(TExpToken* node, bool makeConditions);
  void SetCastSize(TExpToken* cast);
  // A String constant compared with a date, time or timestamp becomes a value of that type.
  void CoerceStringConstant(TExpToken* typed, TExpToken* other);
  void VerifyCoalesce(TExpToken* node, const String& name, Integer first, bool makeConditions);

 private:
  void VerifyToken(TExpToken* node, TExpToken* parent, bool allowNull, bool makeConditions);
  void VerifyExtended(TExpToken* node, bool allowNull, bool makeConditions);
  void VerifyFunction(TExpToken* node, bool allowNull, bool makeConditions);
  void DropNullIfWorkSlot(TExpToken* node);
  void SizeRepeatByConstantCount(TExpToken* node);
  void VerifyFunctionOfItsOwn(TExpToken* node, bool allowNull, bool makeConditions);
  void VerifyAggregate(TExpToken* node, bool allowNull);
  void VerifyConcat(TExpToken* node, bool allowNull);
  void AddNullIfWorkSlot(TExpToken* node);
  void VerifyTextSearch(TExpToken* node, bool allowNull, bool makeConditions);
  // The functions of the signature table; false for any other.
  bool VerifyBySignature(TExpToken* node, bool allowNull);
  void VerifyCustomFunction(TExpToken* node, bool allowNull, bool makeConditions);
  // The argument, or the kind error when a tree lacks it.
  TExpToken* Arg(TExpToken* node, Integer n);
  void VerifyArgs(TExpToken* node, bool allowNull, bool makeConditions);
  void ConvertDateTimeConstant(TExpToken* node);

  void* FResolverData = nullptr;
  TExpColumnResolver FResolver = nullptr;
};

// Tests the optimiser and the SQL engine use.
bool IsCaseFunction(const TExpToken* node);
bool IsCaseFunctionOfColumn(const TExpToken* node);
bool IsTextSearchFunction(const TExpToken* node);

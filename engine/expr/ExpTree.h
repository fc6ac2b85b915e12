#pragma once
// The expression tree node shared by filters, SQL expressions, defaults and constraints.
#include <array>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TExpToken;
class IExpColumnSource;
class IExpQuery;

// Node kinds. Kind 7 is never produced; legacy peers use other numbers on the wire.
enum TExpTokenKind : Byte {
  tkUnaryOperator = 1,
  tkBinaryOperator = 2,
  tkCompareOperator = 3,
  tkExtendedOperator = 4,
  tkColumnName = 5,
  tkConstant = 6,
  tkFunction = 8,
};

// Operator codes of kinds 1 to 4.
enum : Byte {
  opEqual = 3,  // also IS NULL
  opNotEqual = 4,  // also IS NOT NULL
  opGreater = 5,
  opLess = 6,
  opGreaterEqual = 7,
  opLessEqual = 8,
  opNot = 9,
  opAnd = 10,
  opOr = 11,
  opNegate = 15,
  opPlusSign = 16,
  opAdd = 17,  // also || concatenation
  opSubtract = 18,
  opMultiply = 19,
  opDivide = 20,
  opLike = 28,
  opInList = 29,
  opInSubQuery = 30,
  opBetween = 33,
  opNotBetween = 34,
  opNotLike = 35,
  opNotInList = 36,
  opNotInSubQuery = 37,
  opMod = 72,
};

// Function codes of kind 8.
enum : Byte {
  fnSum = 21,
  fnRunSum = 22,
  fnCount = 23,
  fnMin = 24,
  fnMax = 25,
  fnAvg = 26,
  fnStdDev = 27,
  fnUpper = 31,
  fnLower = 32,
  fnSubstring = 38,
  fnReplace = 39,
  fnPosition = 40,
  fnOccurs = 41,
  fnLTrim = 42,  // also TRIM(LEADING ...)
  fnRTrim = 43,  // also TRIM(TRAILING ...)
  fnAllTrim = 44,  // also TRIM(BOTH ...)
  fnLength = 45,
  fnLeft = 46,
  fnRight = 47,
  fnRepeat = 48,
  fnConcat = 49,
  fnCast = 50,
  fnExtractYear = 51,
  fnExtractMonth = 52,
  fnExtractWeek = 53,
  fnExtractDay = 54,
  fnExtractDayOfWeek = 55,
  fnExtractDayOfYear = 56,
  fnExtractHour = 57,
  fnExtractMinute = 58,
  fnExtractSecond = 59,
  fnExtractMSecond = 60,
  fnYearsFromMSecs = 61,
  fnDaysFromMSecs = 62,
  fnHoursFromMSecs = 63,
  fnMinsFromMSecs = 64,
  fnSecsFromMSecs = 65,
  fnMSecsFromMSecs = 66,
  fnIf = 67,
  fnCoalesce = 68,
  fnIfNull = 69,
  fnAbs = 70,
  fnRound = 71,
  fnMod = 72,
  fnACos = 73,
  fnASin = 74,
  fnATan = 75,
  fnATan2 = 76,
  fnCeiling = 77,
  fnCos = 78,
  fnCot = 79,
  fnDegrees = 80,
  fnExp = 81,
  fnFloor = 82,
  fnLog = 83,
  fnLog10 = 84,
  fnPi = 85,
  fnPower = 86,
  fnRadians = 87,
  fnRand = 88,
  fnSign = 89,
  fnSin = 90,
  fnSqrt = 91,
  fnTan = 92,
  fnTruncate = 93,
  fnTextSearch = 94,
  fnTextOccurs = 95,
  fnLastAutoInc = 96,
  fnIdentCurrent = 97,
  fnCustom = 98,
  fnCurrentDate = 99,
  fnCurrentTime = 100,
  fnCurrentTimestamp = 101,
  fnCurrentGuid = 102,
  fnNullIf = 105,
  fnCase = 106,
  fnCaseWhenList = 107,
  fnCaseThenList = 108,
};

// The smallest value buffer a live node keeps.
constexpr Integer ExpTokenMinValueCapacity = 1024;

// Texts that REPEAT and REPLACE build from user input stop here; beyond it they fail with
// the arithmetic error instead of allocating without bound.
inline constexpr Int64 ExpMaxValueSize = 64 * 1024 * 1024;

class TExpToken {
 public:
  TExpToken();
  // A node of that source text.
  explicit TExpToken(String text);
  virtual ~TExpToken();
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;

  // Operand references are copied, not the operands themselves; see CopyExpTree for a deep copy.
  void Assign(const TExpToken& source);
  // Copies the value with its flags, type, size and scale; returns the scale.
  Byte AssignValue(const TExpToken& source);

  // 1..1,024 gives exactly 1,024 bytes, a larger size grows (never shrinks), 0 frees.
  void SetValueCapacity(Integer capacity);
  Integer GetValueCapacity() const { return FUnwritten ? ExpTokenMinValueCapacity : static_cast<Integer>(FValue.size()); }
  // The minimum buffer of zeros is only allocated once it is written: most nodes of a parsed
  // tree are copied or freed without a value ever reaching them. A write of a few bytes waits in
  // the node itself until the buffer is asked for: most constants are only ever read as numbers.
  Byte* GetValue() { return FUnwritten ? Materialize() : FValue.empty() ? nullptr : FValue.data(); }
  const Byte* GetValue() const;
  // Copies the first min(count, capacity) bytes of the value to dest; returns how many.
  Integer CopyValuePrefix(Byte* dest, Integer count) const;
  // Sets the value size; the buffer is resized only when the size changes and never drops
  // below the minimum, so a live node always has a buffer to write into.
  void SetDataSize(Integer size);

  TExpToken* GetArgument(Integer n) const;
  void SetArgument(Integer n, TExpToken* node);
  Integer ArgumentCount() const { return static_cast<Integer>(Arguments.size()); }

  // How the value is handed to a custom function: long texts and BLOBs as a Memo whose
  // value is a 32-bit length followed by the address of the bytes.
  Byte GetValueType() const;
  Byte GetValueSubtype() const;
  Integer GetValueSize() const;
  // Writes GetValueSize() bytes to dest.
  void ReadValue(Byte* dest) const;

  // Little-endian typed access to the value buffer; each grows the buffer when it must.
  Word GetValueWord() const;
  void SetValueWord(Word v);
  SmallInt GetValueSmallInt() const { return static_cast<SmallInt>(GetValueWord()); }
  void SetValueSmallInt(SmallInt v) { SetValueWord(static_cast<Word>(v)); }
  Integer GetValueInteger() const;
  void SetValueInteger(Integer v);
  Int64 GetValueInt64() const;
  void SetValueInt64(Int64 v);
  Double GetValueDouble() const;
  void SetValueDouble(Double v);
  // The zero-terminated text of the value (bounded by size and capacity).
  String GetValueText() const;
  // Stores the text with its terminator and sets the size to length + 1.
  void SetValueText(const String& text);
  // Replaces the first `count` value bytes; size is left alone.
  void SetValueBytes(const Byte* data, Integer count);

  // Source text of the node as written.
  String Text;
  TExpTokenKind Kind = static_cast<TExpTokenKind>(0);
  Byte Code = 0;
  Byte OptimizationLevel = 0;
  Integer EstimatedRecords = 0;
  Int64 EstimatedCost = 0;
  Integer ChainDepth = 0;
  String ColumnName;  // short string
  SmallInt FieldNumber = 0;
  String TableQualifier;  // short string
  IExpColumnSource* ColumnSource = nullptr;  // not owned
  IExpQuery* Query = nullptr;  // not owned, except a sub-query node's (the SQL engine frees it)
  bool IsNull = false;
  bool Converted = false;
  Integer PrefixLength = 0;
  bool CaseInsensitive = false;
  Byte Reserved = 0;
  Byte DataType = 0;
  Byte SubType = 0;
  Integer Size = 0;
  Byte Scale = 0;
  Integer Line = 0;
  Integer Column = 0;
  TExpToken* Parent = nullptr;  // not owned
  TExpToken* Left = nullptr;  // owned by the tree
  TExpToken* Right = nullptr;  // owned by the tree
  TExpToken* OuterSource = nullptr;  // not owned
  std::vector<TExpToken*> Arguments;  // owned by the tree; entries may be null
  Integer LeftOffset = 0;
  Integer RightOffset = 0;
  Integer ArgumentsOffset = 0;
  Integer WritePosition = 0;
  Integer ReadPosition = 0;
  const void* CustomFunction = nullptr;  // engine's function entry, cached by the evaluator

 private:
  static constexpr Integer HeadSize = 8;
  // The buffer to write `bytes` into, grown (and allocated) as needed.
  Byte* Writable(Integer bytes);
  // The first `bytes` (at most HeadSize) of the value, to read.
  const Byte* Readable() const { return FUnwritten ? FHead.data() : FValue.empty() ? nullptr : FValue.data(); }
  Byte* Materialize() const;

  // Mutable: a reader may ask for the buffer of a value still held in FHead.
  mutable std::vector<Byte> FValue;
  // Until the buffer exists, the value's first bytes; the rest are zeros.
  std::array<Byte, HeadSize> FHead{};
  mutable bool FUnwritten = true;
  // FHead holds written bytes: whoever asks for the buffer gets them in it.
  bool FHeadWritten = false;
};

// Deep copy; nil gives nil.
TExpToken* CopyExpTree(const TExpToken* tree);
// Frees the whole tree, operands and arguments first, and sets the variable to nil.
void FreeExpTree(TExpToken*& tree);
// Structural equality used to match expressions.
bool SameExpTree(const TExpToken* a, const TExpToken* b);
bool SameExpToken(const TExpToken& a, const TExpToken& b);

// Owns a whole tree; frees it with FreeExpTree.
struct TExpTreeDeleter {
  void operator()(TExpToken* tree) const { FreeExpTree(tree); }
};
using TExpTreePtr = std::unique_ptr<TExpToken, TExpTreeDeleter>;

#pragma once
// The value of one operator node from the already computed values of its operands. The
// result node's type, size and scale were fixed by the verifier; these routines write the
// value, and the NULL flag where the result is NULL. They raise no errors of their own.
#include "platform/rtl/Types.h"

class TExpToken;

// NOT (9), unary minus (15) and unary plus (16).
void EvaluateUnaryOperator(Byte code, const TExpToken& operand, TExpToken& result);

// Comparisons (3 to 8), AND (10), OR (11), + (17, also concatenation), - (18), * (19), / (20)
// and MOD (72). Only the low seven bits of the code select the operator. The locale is used
// only by text comparisons.
void EvaluateBinaryOperator(Byte code, const TExpToken& left, const TExpToken& right, TExpToken& result,
                            Cardinal locale);

// The prepared text "=" (3) or "<>" (4): the first prefixLength characters when it is above 0,
// else the whole texts, optionally ignoring case. Other operands go to EvaluateBinaryOperator.
void EvaluateCompareOperator(Byte code, Integer prefixLength, bool caseInsensitive, const TExpToken& left,
                             const TExpToken& right, TExpToken& result, Cardinal locale);

// 0 and 1 unchanged, any other value 1.
inline Word NormalizeBoolean(Word value) { return value > 1 ? 1 : value; }

inline Integer SignOf(Integer value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

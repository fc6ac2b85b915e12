#pragma once
// Computes an expression tree for one record. The tree is its own working storage: every
// visited node keeps its value, so one tree serves one evaluation at a time.
#include <functional>

#include "engine/expr/ExpOwner.h"
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

// The node's value, NULL flag, type and size are the result. The record buffer and owner
// reach the callback untouched; the locale serves text comparisons, LIKE, UPPER and LOWER.
// A column met without a callback raises engine error 11949.
void EvaluateExpression(TExpToken* node, const Byte* recordBuffer, void* owner, Cardinal locale,
                        TExpColumnValueCallback callback);

// The function node (kind 8) by its code; called by EvaluateExpression.
void EvaluateFunction(TExpToken* node, const Byte* recordBuffer, void* owner, Cardinal locale,
                      TExpColumnValueCallback callback);

// A custom-function node (code 98): marshals its arguments into the engine's parameter block
// and calls the engine's custom-function hook. Any failure of the call gives NULL.
void EvaluateCustomFunction(TExpToken* node, const Byte* recordBuffer, void* owner, Cardinal locale,
                            TExpColumnValueCallback callback);

// Fills the EXTRACT node from its already evaluated operand (Date, Time or Timestamp).
void ExtractDatePart(const TExpToken& operand, TExpToken& node);

// SmallInt and Word widened, Integer as is, LargeInt's low 32 bits, anything else 0.
Integer ValueAsInteger(const TExpToken& node);
// The integer kinds converted, Float as is, BCD as its currency value, anything else 0.0.
Double ValueAsFloat(const TExpToken& node);

// CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP read this clock. An empty function puts
// back the local clock; tests install a fixed one.
using TExpClock = std::function<TDateTime()>;
void SetExpressionClock(TExpClock clock);
TDateTime ExpressionNow();

#pragma once
// Moving a value from one data type into another: CAST and the conditional functions of the
// evaluator, constant folding, and values copied between columns of different types.
#include "platform/rtl/Types.h"

class TExpToken;

// The work buffer of AssignConvertedValue: room for the longest text a CAST can give.
inline constexpr Integer ExpConvertBufferSize = 513;

// The buffer holds the source value on entry and the target value on return; nothing is
// written past its bufferSize bytes. False when the value did not convert, the buffer then
// holding the target type's failure value (zeros, the empty text, or for Date and Timestamp
// targets of a text the date-time zero). A String cut to a shorter String still succeeds;
// any other text that does not fit its target fails, and so does a number outside the range of
// an integer target. Never raises.
bool ConvertFieldValue(Byte sourceType, Word sourceSize, Byte sourceScale, Byte targetType, Word targetSize,
                       Byte targetScale, Byte* buffer, Integer bufferSize);

// The source node's value in the target node's own type, size and scale. A NULL source or a
// failed conversion leaves the target NULL with zeroed value bytes. The target's NULL flag is
// never cleared here: the evaluator clears it before each evaluation.
void AssignConvertedValue(TExpToken& target, const TExpToken& source);

// The numeric conversion of constant folding, between stored encodings (Boolean, SmallInt and
// Word 2 bytes, Integer, Date and Time 4, LargeInt, Float and Timestamp 8, BCD 34). Values
// outside the target's range are clamped and set overflow. False, with the target untouched,
// for a pair that has no rule.
bool ConvertNumberClamped(Byte sourceType, const Byte* sourceValue, Byte targetType, bool& overflow,
                          Byte* targetValue, Byte targetScale);

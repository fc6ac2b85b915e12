#pragma once
// Ordering, equality and kind tests of Variants, and the tagged binary form
// of Variants and plain values on a stream.
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

// Negative, zero or positive. Empty < Null < any value; an array is above
// any non-array; values the platform cannot order give -1.
Integer CompareVariants(const TVariant& V1, const TVariant& V2);
Integer CompareScalarVariants(const TVariant& V1, const TVariant& V2);
// Two arrays: the difference of their lengths, else the first element pair
// (each array walked from its own low bound) that differs.
Integer CompareVariantArrays(const TVariant& V1, const TVariant& V2);
bool VariantsEqual(const TVariant& V1, const TVariant& V2);
// VariantsEqual, except that with a Boolean involved (and no Null) both
// sides compare as their texts: True is the same as "True".
bool SameVariants(const TVariant& V1, const TVariant& V2);

bool IsDateVarType(TVarType VarType);
bool IsDateVariant(const TVariant& Value);
bool IsNumericVariant(const TVariant& Value);
bool IsBlankVariant(const TVariant& Value);

// Plain values, little-endian. A stream that ends early raises EReadError.
// Lengths and counts that are negative or beyond what the stream still holds
// raise EReadError "Stream read error" before anything is allocated.
String StreamReadAnsiString(TStream* Stream);
void StreamWriteAnsiString(TStream* Stream, const String& S);
WideString StreamReadWideString(TStream* Stream);
void StreamWriteWideString(TStream* Stream, const WideString& S);
Byte StreamReadByte(TStream* Stream);
void StreamWriteByte(TStream* Stream, Byte Value);
SmallInt StreamReadSmallint(TStream* Stream);
void StreamWriteSmallint(TStream* Stream, SmallInt Value);
Word StreamReadWord(TStream* Stream);
void StreamWriteWord(TStream* Stream, Word Value);
Integer StreamReadInteger(TStream* Stream);
void StreamWriteInteger(TStream* Stream, Integer Value);
Int64 StreamReadInt64(TStream* Stream);
void StreamWriteInt64(TStream* Stream, Int64 Value);
Currency StreamReadCurrency(TStream* Stream);
void StreamWriteCurrency(TStream* Stream, Currency Value);
TDateTime StreamReadDateTime(TStream* Stream);
void StreamWriteDateTime(TStream* Stream, TDateTime Value);
// 10-byte x87 extended on the stream, a double in memory.
double StreamReadExtended(TStream* Stream);
void StreamWriteExtended(TStream* Stream, double Value);

// One tag byte, then the payload. Unknown tags raise EReadError and arrays of
// more than one dimension EWriteError, with the data layer's texts.
void StreamReadVariant(TStream* Stream, TVariant& Value);
void StreamWriteVariant(TStream* Stream, const TVariant& Value);
